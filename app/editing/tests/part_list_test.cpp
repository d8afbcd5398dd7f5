#include <gtest/gtest.h>

#include <cstring>

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "app/editing/part_panel.h"
#include "app/editing/tests/dialog_look.h"
#include "engine/editing/tests/doc_fixture.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/recording_device.h"
#include "platform/core/ini_profile.h"

namespace partivona {
namespace {

using testing_dialogs::DialogTest;
using testing_dialogs::look;

class OrderOps : public PartListOps {
public:
    void MoveStaff(CKvDoc&, int a, int b, int mode) override { calls.push_back({a, b, mode}); }
    std::vector<std::array<int, 3>> calls;
};

class CountingSequencer : public ScoreSequencer {
public:
    void Attach(CKvDoc&, PlayControl*, int) override {}
    void SetTexts(const std::string&, const std::array<std::string, 6>&) override {}
    void Run(int, int) override {}
    void RequestStop() override {}
    void SendProgramChanges(bool now) override { sent.push_back(now); }
    std::vector<bool> sent;
};

// Four staves, the first two named; the panel shown on them.
class PartPanelTest : public DialogTest {
public:
    void SetUp() override {
        DialogTest::SetUp();
        testing_doc::setGeometry(doc);
        ASSERT_EQ(doc.CreateDocument(4, 2, 1, 4, 4), 1);
        doc.m_bUndoOn = 1;
        std::strcpy(doc.GetStaff(0, 0)->m_szName, "Flute");
        std::strcpy(doc.GetStaff(1, 0)->m_szName, "Oboe");
        PartListHost host;
        host.playing = [this] { return playing; };
        host.sequencer = [this] { return otherPlays ? nullptr : &sequencer; };
        host.setKeyFlag = [this](bool on) { keyFlag = on; };
        panel = std::make_unique<CDlgPartSetLite>(ops, &devices, host, PartPanelFrame{}, nullptr);
        panel->resize(560, 300);
        panel->show();
        panel->RefreshPartList(doc);
        QApplication::processEvents();
    }
    CTreeListLite& list() { return *panel->partList(); }
    QPoint at(int line, int x) { return {x, line * kPartLineHeight + kPartLineHeight / 2}; }
    void click(int line, int x, Qt::KeyboardModifiers mods = {}) {
        QTest::mousePress(&list(), Qt::LeftButton, mods, at(line, x));
        QTest::mouseRelease(&list(), Qt::LeftButton, mods, at(line, x));
    }
    void drag(int from, int fromX, int to, int toX, Qt::KeyboardModifiers mods = {}) {
        QTest::mousePress(&list(), Qt::LeftButton, mods, at(from, fromX));
        QTest::mouseMove(&list(), at(to, toX));
        QTest::mouseRelease(&list(), Qt::LeftButton, mods, at(to, toX));
    }
    std::string name(int staff) { return list().model().items()[static_cast<std::size_t>(staff)].lines[0].name; }

    // The device definition the program ships.
    platform::IniProfile devices{PARTIVONA_SOURCE_DIR "/resources/devices/DEV1.INI"};
    CKvDoc doc;
    OrderOps ops;
    CountingSequencer sequencer;
    bool playing = false;
    bool otherPlays = false;
    bool keyFlag = true;
    std::unique_ptr<CDlgPartSetLite> panel;
};

constexpr int kNumberX = 20, kNameX = 90, kChannelX = 175, kInstrumentX = 300;

TEST_F(PartPanelTest, DraggingInTheNumberAndNameColumnsMovesOrSwapsStaves) {
    platform::ui::uiContext().strings = [](std::uint32_t id) -> std::optional<std::string> {
        if (id == IDS_UNNAMED_STAFF) return "Part ";
        return std::nullopt;
    };
    panel->RefreshPartList(doc);
    EXPECT_EQ(name(3), "Part 4");
    drag(3, kNumberX, 1, kNameX);
    EXPECT_EQ((std::vector<std::string>{name(0), name(1), name(2), name(3)}),
              (std::vector<std::string>{"Flute", "Part 4", "Oboe", "Part 3"}));
    ASSERT_EQ(ops.calls.size(), 2u);  // 3 <-> 2, then 2 <-> 1
    EXPECT_EQ(ops.calls[0], (std::array<int, 3>{3, 2, kMoveStaffSwap}));
    EXPECT_EQ(ops.calls[1], (std::array<int, 3>{2, 1, kMoveStaffSwap}));

    ops.calls.clear();
    drag(3, kNameX, 1, kNumberX, Qt::ControlModifier);
    EXPECT_EQ((std::vector<std::string>{name(0), name(1), name(2), name(3)}),
              (std::vector<std::string>{"Flute", "Part 3", "Oboe", "Part 4"}));
    EXPECT_EQ(ops.calls, (std::vector<std::array<int, 3>>{{3, 1, kMoveStaffSwap}}));

    // Ending outside the drag columns changes nothing but the pressed staff.
    ops.calls.clear();
    drag(0, kNumberX, 2, kInstrumentX);
    drag(0, kChannelX, 2, kNameX);
    EXPECT_TRUE(ops.calls.empty());
    EXPECT_EQ(name(0), "Flute");
}

TEST_F(PartPanelTest, TheSliderFollowsThePointerWithinItsMargins) {
    const CRect volume = list().columns()[8];
    struct Case {
        int x;
        std::uint32_t volume;
    };
    const Case cases[] = {{volume.left + 5, 0}, {volume.left + 2, 0}, {volume.right - 5, 127}, {volume.right - 1, 127}};
    for (const Case& c : cases) {
        QTest::mousePress(&list(), Qt::LeftButton, {}, at(1, c.x));
        EXPECT_EQ(list().model().items()[1].lines[0].volume, c.volume) << c.x;
        QTest::mouseRelease(&list(), Qt::LeftButton, {}, at(1, c.x));
        for (const PartRow& r : list().model().items()[1].lines) EXPECT_EQ(r.volume, c.volume);
        for (std::uint8_t v : doc.GetStaff(1, 0)->m_abyVolume) EXPECT_EQ(v, c.volume);
    }
    // Outside the list's lines nothing happens.
    QTest::mouseClick(&list(), Qt::LeftButton, {}, QPoint(volume.left + 50, 10 * kPartLineHeight));
    EXPECT_EQ(list().model().items()[1].lines[0].volume, 127u);
}

TEST_F(PartPanelTest, NamesApplyAsTypedAndEscapeKeepsThem) {
    const int steps = doc.closedStepCount();
    click(1, kNameX);
    QLineEdit* editor = panel->nameEdit();
    ASSERT_TRUE(editor->isVisible());
    EXPECT_FALSE(keyFlag);
    EXPECT_EQ(editor->text(), "Oboe");
    editor->selectAll();
    QTest::keyClicks(editor, "Cor");
    EXPECT_STREQ(doc.GetStaff(1, 0)->m_szName, "Cor");  // applied as typed
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(keyFlag);
    EXPECT_STREQ(doc.GetStaff(1, 0)->m_szName, "Cor");
    EXPECT_EQ(name(1), "Cor");
    doc.MultiUndoStart();
    EXPECT_EQ(doc.closedStepCount(), steps + 1);  // the keystrokes of one edit are one step
    EXPECT_STREQ(doc.GetStaff(1, 0)->m_szName, "Oboe");
    // No editor while a playback runs, nor on another staff's line.
    playing = true;
    click(0, kNameX);
    EXPECT_FALSE(editor->isVisible());
}

TEST_F(PartPanelTest, MenusSetChannelsAndInstruments) {
    click(2, kChannelX);
    EXPECT_EQ(list().menuStaff(), 2);
    QAction* five = list().channelMenu()->actions()[4];
    EXPECT_EQ(five->data().toInt(), 160);
    five->trigger();
    for (std::uint8_t c : doc.GetStaff(2, 0)->m_abyChannel) EXPECT_EQ(c & 0x1F, 4);

    list().setCurrentLine(0);
    panel->findChild<QPushButton*>(QString::number(CDlgPartSetLite::kExpandButton))->click();
    click(0, kInstrumentX);
    EXPECT_TRUE(list().instrumentMenu()->isVisible());
    EXPECT_EQ(list().model().InstrumentText(0, 3), "1:Acoustic Grand Piano");
    look(*panel, "part_panel");
    look(*list().instrumentMenu(), "part_panel_instruments");
    QAction* violin = list().instrumentMenu()->actions()[8];
    EXPECT_EQ(violin->text(), "Violin");
    violin->trigger();
    for (std::uint8_t p : doc.GetStaff(0, 0)->m_abyProgram) EXPECT_EQ(p, 41);
    EXPECT_EQ(sequencer.sent, std::vector<bool>{true});
    otherPlays = true;
    click(1, kInstrumentX);
    list().instrumentMenu()->actions()[8]->trigger();
    EXPECT_EQ(sequencer.sent.size(), 1u);
    list().instrumentMenu()->hide();
}

TEST_F(PartPanelTest, VoiceLinesAndTheirDrawing) {
    doc.GetStaff(0, 0)->m_abyVolume[0] = 64;
    list().setCurrentLine(0);
    panel->findChild<QPushButton*>(QString::number(CDlgPartSetLite::kExpandButton))->click();
    EXPECT_EQ(list().lines().size(), 4u + 8u);
    panel->RefreshPartList(doc);
    list().setCurrentLine(0);

    platform::gdi::FixedFontEngine fonts;
    auto log = std::make_shared<platform::gdi::CallLog>();
    auto dc = platform::gdi::makeRecordingDC(fonts, log);
    list().DrawLine(*dc, 0, 0, true);
    list().DrawLine(*dc, 1, 18, false);
    const std::vector<std::string> drawn = platform::gdi::lines(*log);
    std::string all;
    for (const auto& l : drawn) all += l + "\n";
    const auto has = [&](const std::string& part) { return all.find(part) != std::string::npos; };
    EXPECT_TRUE(has("rect 0,0,39,18")) << all;                  // the number's box
    EXPECT_TRUE(has("brush #000080")) << all;                   // navy current line
    EXPECT_TRUE(has("text \"1\"")) << all;                      // "%u" staff number
    EXPECT_TRUE(has("text \"1:Acoustic Grand Piano\" at 214,14")) << all;            // "%u:%s"
    EXPECT_TRUE(has("roundrect 417,8,528,12")) << all;          // the groove
    EXPECT_TRUE(has("rect 468,2,477,17")) << all;               // thumb at 412 + 111 * 64 / 128 + 1
    EXPECT_TRUE(has("text \"Voice 1\" at 81,32")) << all;       // indented 40
    EXPECT_TRUE(has("color #0000C0")) << all;  // dark blue voice name
    EXPECT_TRUE(has("polyline 0,18 39,18")) << all;             // voice 1's line along the top
}

TEST_F(PartPanelTest, TheShippedDeviceDefinitionNamesEveryProgram) {
    EXPECT_EQ(devices.getString("DEVICE", "TITLE"), "General MIDI");
    for (int program = 1; program <= 128; ++program)
        EXPECT_FALSE(devices.getString("device", std::to_string(program)).empty()) << program;
    EXPECT_EQ(devices.getString("DEVICE", "41"), "Violin");
}

TEST_F(PartPanelTest, ThePanelKeepsItsWidthAndHidesInsteadOfClosing) {
    panel->resize(300, 120);
    QApplication::processEvents();
    EXPECT_GE(panel->width(), CDlgPartSetLite::kMinWidth);
    EXPECT_GE(list().width() + 10, CDlgPartSetLite::kMinWidth);
    EXPECT_EQ(panel->header()->sectionSize(0), 41);
    EXPECT_EQ(panel->header()->sectionSize(1), 99);
    int sum = 0;
    for (int i = 0; i < CDlgPartSetLite::kHeaderItems; ++i) sum += panel->header()->sectionSize(i);
    EXPECT_EQ(sum, panel->header()->width());  // the last column reaches the right edge
    QTest::keyClick(panel.get(), Qt::Key_Escape);
    EXPECT_TRUE(panel->isVisible());
    panel->close();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(list().lines().empty());
}

}  // namespace
}  // namespace partivona
