/*
 * Drives the part list panel with simulated mouse and key events and checks where each gesture
 * lands: in the list's own rows, in the document's staves, or in the recorders behind the panel's
 * callbacks. The fixture builds a four-staff document, wires the panel to fakes and fills the list
 * with RefreshPartList, which a test must call again after it writes to the document directly.
 * Drawing is checked as text: a recording DC logs the calls, and the tests search the joined log
 * for substrings. Other tests check the shipped bitmaps, strings and device definition that the
 * panel depends on.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QButtonGroup>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "app/editing/dialogs/pitch_dlgs.h"
#include "app/editing/part_panel.h"
#include "app/editing/tests/dialog_look.h"
#include "engine/editing/tests/doc_fixture.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/recording_device.h"
#include "platform/core/ini_profile.h"
#include "platform/ui/string_table.h"

#include <QFile>
#include <QMouseEvent>

namespace partivona {
namespace {

using testing_dialogs::DialogTest;
using testing_dialogs::look;

// The exchanges the panel asks for, recorded.
class RecordingOps : public PartListOps {
public:
    // Only records the request and leaves the document alone. Names that change place after a drag
    // therefore come from the list reordering its own rows, not from reading the staves again.
    void MoveStaff(CKvDoc&, int a, int b, int mode) override { calls.push_back({a, b, mode}); }
    std::vector<std::array<int, 3>> calls;
};

// A silent sequencer. It keeps the flag of each SendProgramChanges call, so the size of the vector
// tells how often the panel asked for one.
class CountingSequencer : public ScoreSequencer {
public:
    void Attach(CKvDoc&, PlayControl*, int) override {}
    void SetTexts(const std::string&, const std::array<std::string, 6>&) override {}
    void Run(int, int) override {}
    void RequestStop() override {}
    void SendProgramChanges(bool now) override { sent.push_back(now); }
    std::vector<bool> sent;
};

// The pictures the program ships, read from the source tree.
QImage shippedBitmap(const std::string& name) {
    // The macro is a string literal, so the compiler joins it with the path after it. A file that
    // cannot be read gives a null QImage, which the tests that need a picture check for.
    return QImage(QString::fromStdString(PARTIVONA_SOURCE_DIR "/resources/bitmaps/" + name + ".png"));
}

// Puts each logged call on its own line, so that a test can look for part of a call and print the
// whole log when it is not there.
std::string recorded(const platform::gdi::CallLog& log) {
    std::string all;
    for (const auto& l : platform::gdi::lines(log)) all += l + "\n";
    return all;
}

// Four staves, the first two named; the panel shown on them.
class PartPanelTest : public DialogTest {
public:
    // The base class is set up before the panel exists, and the staves are named before
    // RefreshPartList reads them. Staves 2 and 3 stay unnamed, so the list has to make up a text
    // for them.
    void SetUp() override {
        DialogTest::SetUp();
        testing_doc::setGeometry(doc);
        ASSERT_EQ(doc.CreateDocument(4, 2, 1, 4, 4), 1);
        doc.m_bUndoOn = 1;
        std::strcpy(doc.GetStaff(0, 0)->m_szName, "Flute");
        std::strcpy(doc.GetStaff(1, 0)->m_szName, "Oboe");
        PartListHost host;
        // The callbacks capture the fixture and read its flags when they are called, so a test can
        // change playing or otherPlays after the panel has been built.
        host.playing = [this] { return playing; };
        // A null sequencer stands for a playback that belongs to someone else; the panel must then
        // skip the program change.
        host.sequencer = [this] { return otherPlays ? nullptr : &sequencer; };
        host.setKeyFlag = [this](bool on) { keyFlag = on; };
        host.bitmap = shippedBitmap;
        PartPanelFrame frame;
        frame.accelerator = [this](std::uint32_t command) { accelerated.push_back(command); };
        panel = std::make_unique<CDlgPartSetLite>(ops, &devices, host, frame, nullptr);
        panel->resize(560, 300);
        panel->show();
        panel->RefreshPartList(doc);
        QApplication::processEvents();
    }
    CTreeListLite& list() { return *panel->partList(); }
    // The middle of a line as it is displayed. Once a staff is expanded its voice lines count too,
    // so line and staff numbers differ below it.
    QPoint at(int line, int x) { return {x, line * kPartLineHeight + kPartLineHeight / 2}; }
    void click(int line, int x, Qt::KeyboardModifiers mods = {}) {
        QTest::mousePress(&list(), Qt::LeftButton, mods, at(line, x));
        QTest::mouseRelease(&list(), Qt::LeftButton, mods, at(line, x));
    }
    // The modifiers go with the press and the release only, because QTest::mouseMove has no
    // parameter for them. A test that needs Ctrl during the move has to build its own event.
    void drag(int from, int fromX, int to, int toX, Qt::KeyboardModifiers mods = {}) {
        QTest::mousePress(&list(), Qt::LeftButton, mods, at(from, fromX));
        QTest::mouseMove(&list(), at(to, toX));
        QTest::mouseRelease(&list(), Qt::LeftButton, mods, at(to, toX));
    }
    // Reads the list's model, not the document. Element 0 of an item's lines is the staff's own
    // line, and the voices follow it.
    std::string name(int staff) { return list().model().items()[static_cast<std::size_t>(staff)].lines[0].name; }

    // The device definition the program ships.
    platform::IniProfile devices{PARTIVONA_SOURCE_DIR "/resources/devices/DEV1.INI"};
    CKvDoc doc;
    RecordingOps ops;
    CountingSequencer sequencer;
    bool playing = false;
    bool otherPlays = false;
    bool keyFlag = true;
    std::vector<std::uint32_t> accelerated;
    // Declared last and so destroyed first, while the document, the recorders and the flags that
    // its callbacks refer to still exist.
    std::unique_ptr<CDlgPartSetLite> panel;
};

// One x position inside each column, for use with at(). The Key column lies right of the name: by
// the header widths checked further down the name ends at 41 + 63 = 104, so kNameX has to stay
// below that.
constexpr int kNumberX = 20, kNameX = 90, kChannelX = 175, kInstrumentX = 300;

// A plain drag carries the staff past its neighbours one swap at a time, so the staves between
// keep their order. With Ctrl the two end staves change places in a single swap. Both ends of a
// drag have to lie in the number or name column, though not in the same one.
TEST_F(PartPanelTest, DraggingInTheNumberAndNameColumnsMovesOrSwapsStaves) {
    // Supplies the text for unnamed staves, to which the list adds the staff number counted from
    // one: index 3 becomes "Part 4". The refresh after it reads the list again with this text in
    // place.
    platform::ui::uiContext().strings = [](std::uint32_t id) -> std::optional<std::string> {
        if (id == IDS_UNNAMED_STAFF) return "Part ";
        return std::nullopt;
    };
    panel->RefreshPartList(doc);
    EXPECT_EQ(name(3), "Part 4");
    // Flute, Oboe, Part 3, Part 4 becomes Flute, Oboe, Part 4, Part 3 after the first swap and
    // Flute, Part 4, Oboe, Part 3 after the second. The made-up names travel with their rows and
    // are not numbered anew.
    drag(3, kNumberX, 1, kNameX);
    EXPECT_EQ((std::vector<std::string>{name(0), name(1), name(2), name(3)}),
              (std::vector<std::string>{"Flute", "Part 4", "Oboe", "Part 3"}));
    ASSERT_EQ(ops.calls.size(), 2u);  // 3 <-> 2, then 2 <-> 1
    EXPECT_EQ(ops.calls[0], (std::array<int, 3>{3, 2, kMoveStaffSwap}));
    EXPECT_EQ(ops.calls[1], (std::array<int, 3>{2, 1, kMoveStaffSwap}));

    ops.calls.clear();
    // Rows 3 and 1 trade places directly and Oboe between them stays, so a single call with the
    // distant indices is expected.
    drag(3, kNameX, 1, kNumberX, Qt::ControlModifier);
    EXPECT_EQ((std::vector<std::string>{name(0), name(1), name(2), name(3)}),
              (std::vector<std::string>{"Flute", "Part 3", "Oboe", "Part 4"}));
    EXPECT_EQ(ops.calls, (std::vector<std::array<int, 3>>{{3, 1, kMoveStaffSwap}}));

    // Ending outside the drag columns changes nothing but the pressed staff.
    ops.calls.clear();
    drag(0, kNumberX, 2, kInstrumentX);
    // The other way round: this drag ends in the name column but was not pressed in a drag column.
    drag(0, kChannelX, 2, kNameX);
    EXPECT_TRUE(ops.calls.empty());
    EXPECT_EQ(name(0), "Flute");
}

// The slider's range runs from 5 pixels inside the left edge of the column to 5 pixels inside the
// right edge. A pointer in either margin is held to the nearest end, 0 or 127.
TEST_F(PartPanelTest, TheSliderFollowsThePointerWithinItsMargins) {
    const CRect volume = list().columns()[8];
    struct Case {
        int x;
        std::uint32_t volume;
    };
    const Case cases[] = {{volume.left + 5, 0}, {volume.left + 2, 0}, {volume.right - 5, 127}, {volume.right - 1, 127}};
    for (const Case& c : cases) {
        // The staff's own line has to follow while the button is still down. The voice lines and
        // the document are looked at only after the release.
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
    // Taken before the edit, so that the test can tell how many undo steps the typing added.
    const int steps = doc.closedStepCount();
    click(1, kNameX);
    QLineEdit* editor = panel->nameEdit();
    ASSERT_TRUE(editor->isVisible());
    // The key flag is off for as long as the name editor is open and on again once it has closed.
    EXPECT_FALSE(keyFlag);
    EXPECT_EQ(editor->text(), "Oboe");
    // With the whole text selected, the first key replaces "Oboe" instead of adding to it.
    editor->selectAll();
    QTest::keyClicks(editor, "Cor");
    EXPECT_STREQ(doc.GetStaff(1, 0)->m_szName, "Cor");  // applied as typed
    // Escape only closes the editor. Each keystroke has already reached the staff, so "Cor" stays
    // and undo is the way back to "Oboe".
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(keyFlag);
    EXPECT_STREQ(doc.GetStaff(1, 0)->m_szName, "Cor");
    EXPECT_EQ(name(1), "Cor");
    // Takes the edit back. The count read afterwards still includes the step that was undone, so
    // steps + 1 means that the three keystrokes were gathered into one.
    doc.MultiUndoStart();
    EXPECT_EQ(doc.closedStepCount(), steps + 1);  // the keystrokes of one edit are one step
    EXPECT_STREQ(doc.GetStaff(1, 0)->m_szName, "Oboe");
    // No editor while a playback runs, nor on another staff's line.
    playing = true;
    click(0, kNameX);
    EXPECT_FALSE(editor->isVisible());
}

// A choice made on a staff's own line goes to every voice of that staff, for channels as for
// instruments.
TEST_F(PartPanelTest, MenusSetChannelsAndInstruments) {
    click(2, kChannelX);
    EXPECT_EQ(list().menuStaff(), 2);
    // The list index counts from zero, so 4 is the fifth channel. The staff stores it as 4 as
    // well, and the mask keeps the upper three bits of the byte out of the comparison.
    QAction* five = list().channelMenu()->actions()[4];
    EXPECT_EQ(five->data().toInt(), 160);
    five->trigger();
    for (std::uint8_t c : doc.GetStaff(2, 0)->m_abyChannel) EXPECT_EQ(c & 0x1F, 4);

    // The expand button works on the current line, so the line has to be chosen first.
    list().setCurrentLine(0);
    panel->findChild<QPushButton*>(QString::number(CDlgPartSetLite::kExpandButton))->click();
    click(0, kInstrumentX);
    EXPECT_TRUE(list().instrumentMenu()->isVisible());
    // The number counts programs from one, and the name comes from the device definition under
    // that same number.
    EXPECT_EQ(list().model().InstrumentText(0, 3), "1:Acoustic Grand Piano");
    look(*panel, "part_panel");
    look(*list().instrumentMenu(), "part_panel_instruments");
    // The ninth entry of the menu. It stores 41, the number under which the device definition
    // holds "Violin".
    QAction* violin = list().instrumentMenu()->actions()[8];
    EXPECT_EQ(violin->text(), "Violin");
    violin->trigger();
    for (std::uint8_t p : doc.GetStaff(0, 0)->m_abyProgram) EXPECT_EQ(p, 41);
    // One request with the flag set, although the program of every voice in the staff was changed.
    EXPECT_EQ(sequencer.sent, std::vector<bool>{true});
    otherPlays = true;
    click(1, kInstrumentX);
    list().instrumentMenu()->actions()[8]->trigger();
    EXPECT_EQ(sequencer.sent.size(), 1u);
    list().instrumentMenu()->hide();
}

// A click in the Key column opens the transposition dialog on the staff's value; OK stores what it shows in
// the staff, Cancel keeps the value, and the column shows it signed.
TEST_F(PartPanelTest, TheKeyColumnSetsAStaffsTransposition) {
    const CRect key = list().columns()[kPartTransposeColumn];
    ASSERT_GT(key.Width(), 0);
    // The hit test has to agree with the column rectangles, or the clicks below would land in
    // another column.
    EXPECT_EQ(list().columnAt((key.left + key.right) / 2), kPartTransposeColumn);
    // The dialog as the click opens it: its values read, then the direction, octaves and semitones entered.
    struct Shown {
        bool down;
        QString octaves, semitones;
    };
    // The dialog is modal and runs its own event loop inside the click, so the click does not
    // return until the dialog has closed. The answer is therefore queued before the click and runs
    // inside that loop. It holds a copy of the entries but only a pointer to seen, which has to
    // live until the click returns.
    const auto answer = [](const Shown& enter, bool ok, Shown* seen) {
        QTimer::singleShot(0, [=] {
            auto* dialog = dynamic_cast<CDlgPartSet_Key*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            *seen = Shown{dialog->direction()->checkedId() == 1, dialog->octaves().edit->text(), dialog->semitones().edit->text()};
            // In the direction group button 0 is up and button 1 is down.
            dialog->direction()->button(enter.down ? 1 : 0)->click();
            dialog->octaves().edit->setText(enter.octaves);
            dialog->semitones().edit->setText(enter.semitones);
            if (ok)
                dialog->accept();
            else
                dialog->reject();
        });
    };
    struct Case {
        Shown enter;
        bool ok;
        Shown seen;  // what the dialog showed first
        int stored;
        const char* drawn;
    };
    // The cases build on each other: each dialog opens on the value the previous case left in the
    // staff. One octave and two semitones down are -(12 + 2) = -14, which the cancelled case
    // keeps. The last case gives 3 * 12 + 24 = 60.
    const Case cases[] = {
        {{true, "1", "2"}, true, {false, "0", "0"}, -14, "\"-14\""},
        {{false, "0", "5"}, false, {true, "1", "2"}, -14, "\"-14\""},  // cancelled
        {{false, "0", "0"}, true, {true, "1", "2"}, 0, "\"0\""},
        {{false, "3", "24"}, true, {false, "0", "0"}, 60, "\"+60\""},  // the most the dialog takes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Shown seen;
        answer(c.enter, c.ok, &seen);
        click(1, (key.left + key.right) / 2);
        EXPECT_EQ(seen.down, c.seen.down);
        EXPECT_EQ(seen.octaves, c.seen.octaves);
        EXPECT_EQ(seen.semitones, c.seen.semitones);
        EXPECT_EQ(doc.GetStaff(1, 0)->transposition_, c.stored);
        EXPECT_EQ(list().model().items()[1].lines[0].transposition, c.stored);
        // The neighbouring staff must not take the value.
        EXPECT_EQ(doc.GetStaff(0, 0)->transposition_, 0);

        platform::gdi::FixedFontEngine fonts;
        auto log = std::make_shared<platform::gdi::CallLog>();
        auto dc = platform::gdi::makeRecordingDC(fonts, log);
        list().DrawLine(*dc, 1, 0, false);
        // The expected text includes its quotation marks, so "0" cannot match inside "+60".
        EXPECT_NE(recorded(*log).find(std::string("text ") + c.drawn), std::string::npos) << recorded(*log);
    }
    // A voice line leaves the column empty, and its name, drawn after, runs on over it.
    list().setCurrentLine(1);
    panel->findChild<QPushButton*>(QString::number(CDlgPartSetLite::kExpandButton))->click();
    ASSERT_EQ(list().lines()[2].line, 1);
    {
        platform::gdi::FixedFontEngine fonts;
        auto log = std::make_shared<platform::gdi::CallLog>();
        auto dc = platform::gdi::makeRecordingDC(fonts, log);
        list().DrawLine(*dc, 2, 0, false);
        const std::string drawn = recorded(*log);
        // The Key cell of a voice line is filled but gets no text. The fill has to come earlier in
        // the log than the name, because a later fill would wipe out the part of the name that
        // runs into this column.
        const std::size_t fill = drawn.find("fillrect " + std::to_string(key.left) + ",0,");
        const std::size_t voice = drawn.find("text \"Voice 1\"");
        ASSERT_NE(fill, std::string::npos) << drawn;
        ASSERT_NE(voice, std::string::npos) << drawn;
        EXPECT_LT(fill, voice) << drawn;
    }
    // A list read again takes the staves' values.
    doc.GetStaff(2, 0)->transposition_ = 5;
    panel->RefreshPartList(doc);
    EXPECT_EQ(list().model().items()[2].lines[0].transposition, 5);
}

TEST_F(PartPanelTest, VoiceLinesAndTheirDrawing) {
    // Only the first voice's volume is changed, and the staff's own line is expected to draw its
    // slider from it.
    doc.GetStaff(0, 0)->m_abyVolume[0] = 64;
    // Starts too low for twelve lines, so the height checked below has to come from expanding the
    // staff.
    panel->resize(560, 150);
    list().setCurrentLine(0);
    panel->findChild<QPushButton*>(QString::number(CDlgPartSetLite::kExpandButton))->click();
    EXPECT_EQ(list().lines().size(), 4u + 8u);
    EXPECT_GE(list().height(), 12 * kPartLineHeight);  // the panel grew to show every line
    panel->RefreshPartList(doc);
    list().setCurrentLine(0);

    platform::gdi::FixedFontEngine fonts;
    auto log = std::make_shared<platform::gdi::CallLog>();
    auto dc = platform::gdi::makeRecordingDC(fonts, log);
    // The staff line goes to y 0 as the current line and its first voice to y 18. With both in one
    // log, the y values tell which line a call belongs to.
    list().DrawLine(*dc, 0, 0, true);
    list().DrawLine(*dc, 1, 18, false);
    const std::vector<std::string> drawn = platform::gdi::lines(*log);
    std::string all;
    for (const auto& l : drawn) all += l + "\n";
    const auto has = [&](const std::string& part) { return all.find(part) != std::string::npos; };
    EXPECT_TRUE(has("rect 0,0,39,18")) << all;                  // the number's box
    EXPECT_TRUE(has("brush #000080")) << all;                   // navy current line
    EXPECT_TRUE(has("text \"1\"")) << all;                      // "%u" staff number
    // The y of a text is its baseline, 14 below the top of the line: 14 here, and 18 + 14 = 32 for
    // the voice line.
    EXPECT_TRUE(has("text \"1:Acoustic Grand Piano\" at 214,14")) << all;            // "%u:%s"
    EXPECT_TRUE(has("roundrect 417,8,528,12")) << all;          // the groove
    // 111 * 64 / 128 is 55 in whole numbers, and 412 + 55 + 1 = 468. The thumb is 9 wide and 15
    // high, copied unscaled.
    EXPECT_TRUE(has("blt 468,2,477,17 from 0,0,9,15 rop 00CC0020")) << all;  // thumb at 412 + 111 * 64 / 128 + 1
    EXPECT_TRUE(has("text \"Voice 1\" at 81,32")) << all;       // indented 40
    EXPECT_TRUE(has("color #0000C0")) << all;  // dark blue voice name
    EXPECT_TRUE(has("polyline 0,18 39,18")) << all;             // voice 1's line along the top
}

// The keys count from 1 to 128, as the stored programs do. The section is asked for in both
// spellings, so its name has to be found whatever the case of its letters.
TEST_F(PartPanelTest, TheShippedDeviceDefinitionNamesEveryProgram) {
    EXPECT_EQ(devices.getString("DEVICE", "TITLE"), "General MIDI");
    for (int program = 1; program <= 128; ++program)
        EXPECT_FALSE(devices.getString("device", std::to_string(program)).empty()) << program;
    EXPECT_EQ(devices.getString("DEVICE", "41"), "Violin");
}

// This panel is neither resized nor filled, so its own starting size is what counts. Its host and
// frame carry no callbacks, and building it must work without them.
TEST_F(PartPanelTest, ThePanelOpensWideEnoughForTheVolumeColumn) {
    CDlgPartSetLite fresh(ops, &devices, PartListHost{}, PartPanelFrame{}, nullptr);
    EXPECT_GE(fresh.partList()->width(), fresh.partList()->columns()[kPartColumns - 1].right);
}

TEST_F(PartPanelTest, ThePanelKeepsItsWidthAndHidesInsteadOfClosing) {
    // Asks for less than the minimum width; the panel has to hold its minimum.
    panel->resize(300, 120);
    QApplication::processEvents();
    EXPECT_GE(panel->width(), CDlgPartSetLite::kMinWidth);
    EXPECT_GE(list().width() + 10, CDlgPartSetLite::kMinWidth);
    EXPECT_EQ(panel->header()->sectionSize(0), 41);
    EXPECT_EQ(panel->header()->sectionSize(1), 63);  // the name column gives its right end to the Key column
    EXPECT_EQ(panel->header()->sectionSize(4), 36);
    int sum = 0;
    for (int i = 0; i < CDlgPartSetLite::kHeaderItems; ++i) sum += panel->header()->sectionSize(i);
    EXPECT_EQ(sum, panel->header()->width());  // the last column reaches the right edge
    // Escape leaves the panel open, while close() hides it and empties the list. The object itself
    // lives on in the fixture.
    QTest::keyClick(panel.get(), Qt::Key_Escape);
    EXPECT_TRUE(panel->isVisible());
    panel->close();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(list().lines().empty());
}

// On the engine: a drag through the list moves the score's staff, and undo puts it back.
TEST_F(PartPanelTest, ADragOnTheEngineIsOneUndoStep) {
    // The real operations in place of the recorder, so this drag does change the document. They
    // are declared before the panel that refers to them and so outlive it.
    PartListOps engine;
    CDlgPartSetLite real(engine, &devices, PartListHost{}, PartPanelFrame{}, nullptr);
    real.resize(560, 300);
    real.show();
    real.RefreshPartList(doc);
    const auto names = [&] {
        std::vector<std::string> found;
        for (int i = 0; i < 4; ++i) found.push_back(doc.GetStaff(i, 0)->m_szName);
        return found;
    };
    // Gives the dragged staff a name to follow. The third staff's name stays empty in the
    // document, since the text for an unnamed staff exists only in the list.
    std::strcpy(doc.GetStaff(3, 0)->m_szName, "Horn");
    real.RefreshPartList(doc);
    const int steps = doc.closedStepCount();
    CTreeListLite& list = *real.partList();
    QTest::mousePress(&list, Qt::LeftButton, {}, at(3, kNumberX));
    QTest::mouseMove(&list, at(0, kNameX));
    QTest::mouseRelease(&list, Qt::LeftButton, {}, at(0, kNameX));
    EXPECT_EQ(names(), (std::vector<std::string>{"Horn", "Flute", "Oboe", ""}));
    EXPECT_EQ(list.model().items()[0].lines[0].name, "Horn");
    doc.MultiUndoStart();
    EXPECT_EQ(doc.closedStepCount(), steps + 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"Flute", "Oboe", "", "Horn"}));
}

// The drag tip while a staff is pressed: its own line, a voice line, another staff with and without Ctrl.
TEST_F(PartPanelTest, TheDragTipNamesWhatTheDropWouldDo) {
    // The form takes the staff number, the staff name and the voice number, in that order.
    platform::ui::uiContext().strings = [](std::uint32_t id) -> std::optional<std::string> {
        if (id == IDS_DRAG_VOICE_TIP) return "%d-%s: voice %d";
        return std::nullopt;
    };
    list().setCurrentLine(1);
    panel->findChild<QPushButton*>(QString::number(CDlgPartSetLite::kExpandButton))->click();  // Oboe's voices
    struct Case {
        int line;
        Qt::KeyboardModifiers mods;
        const char* tip;
    };
    const Case cases[] = {
        {1, {}, "2-Oboe"},
        {4, {}, "2-Oboe: voice 3"},
        {0, {}, "Oboe --> Flute"},
        {0, Qt::ControlModifier, "Oboe <-> Flute"},
    };
    for (const Case& c : cases) {
        QTest::mousePress(&list(), Qt::LeftButton, {}, at(1, kNumberX));
        // Built by hand because the tip depends on the modifiers held during the move. A move
        // event names no button of its own; the left button appears only among those held down.
        QMouseEvent move(QEvent::MouseMove, at(c.line, kNameX), list().mapToGlobal(at(c.line, kNameX)), Qt::NoButton,
                         Qt::LeftButton, c.mods);
        QApplication::sendEvent(&list(), &move);
        EXPECT_EQ(list().dragTip(), c.tip) << c.line;
        // Released where it was pressed: nothing moves, and the tip is gone.
        QTest::mouseRelease(&list(), Qt::LeftButton, {}, at(1, kNumberX));
        EXPECT_TRUE(list().dragTip().empty());
    }
    EXPECT_TRUE(ops.calls.empty());
}

// The instrument menu's items: 100 x 32, the group picture recoloured to the menu's or the highlight's
// colour at (2, 2), the name at (36, 10).
TEST_F(PartPanelTest, InstrumentItemsAreOwnerDrawnWithTheirGroupPictures) {
    // Without the pictures nothing would be copied and the checks on the blt calls below could not
    // hold.
    ASSERT_TRUE(list().hasGroupBitmaps());
    ASSERT_TRUE(list().hasThumb());
    // In order: background, text, highlighted background, highlighted text. The four values
    // differ, so a mix-up shows in the log.
    list().setMenuColours({RGB(0xF0, 0xF0, 0xF0), RGB(0, 0, 0), RGB(0x30, 0x60, 0x90), RGB(0xFF, 0xFF, 0xFF)});
    for (const bool selected : {false, true}) {
        platform::gdi::FixedFontEngine fonts;
        auto log = std::make_shared<platform::gdi::CallLog>();
        auto dc = platform::gdi::makeRecordingDC(fonts, log);
        // The item's top is at 32 and not 0, so positions that ignore the rectangle are caught.
        // The picture belongs at y 32 + 2 = 34 and the name's top at 32 + 10 = 42.
        list().DrawInstrumentItem(*dc, CRect(0, 32, 100, 64), 8, selected);
        const std::string all = recorded(*log);
        const auto has = [&](const std::string& part) { return all.find(part) != std::string::npos; };
        EXPECT_TRUE(has(selected ? "#306090" : "#F0F0F0")) << all;
        EXPECT_TRUE(has("blt 2,34,34,62 from 0,0,32,28 rop 00CC0020")) << all;
        EXPECT_TRUE(has("text \"Violin\" at 36,54")) << all;  // top 42, baseline 42 + ascent 12
        EXPECT_TRUE(has(selected ? "color #FFFFFF" : "color #000000")) << all;
    }
    // The picture's pure blue shows the menu's colour, drawn or highlighted.
    QImage shown(100, 32, QImage::Format_RGB32);
    for (const bool selected : {false, true}) {
        // Black is none of the expected colours, so a pixel that was left unpainted fails the
        // comparison.
        shown.fill(Qt::black);
        QPainter painter(&shown);
        list().PaintInstrumentItem(painter, shown.rect(), 8, selected);
        painter.end();
        // This pixel lies just inside the picture, whose corner is at (2, 2). The one checked
        // after it is the last pixel of the item and shows that the background fills the whole
        // rectangle.
        EXPECT_EQ(shown.pixel(3, 3), selected ? qRgb(0x30, 0x60, 0x90) : qRgb(0xF0, 0xF0, 0xF0));
        EXPECT_EQ(shown.pixel(99, 31), selected ? qRgb(0x30, 0x60, 0x90) : qRgb(0xF0, 0xF0, 0xF0));
    }
    QMenu& menu = *list().instrumentMenu();
    // popup() returns at once, where exec() would wait for a choice. The events are processed so
    // that the menu is laid out before its geometry is read.
    menu.popup(QPoint(0, 0));
    QApplication::processEvents();
    for (QAction* action : menu.actions()) {
        EXPECT_EQ(menu.actionGeometry(action).height(), kInstrumentItemHeight) << action->text().toStdString();
        EXPECT_GE(menu.actionGeometry(action).width(), kInstrumentItemWidth);
    }
    menu.hide();
}

TEST_F(PartPanelTest, ReplacingBlueTouchesOnlyPureBlue) {
    // One pixel of pure blue, one with the blue a single step lower, and one with a little red
    // added. Only the first may change.
    QImage picture(3, 1, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(0, 0, 255));
    picture.setPixel(1, 0, qRgb(0, 0, 254));
    picture.setPixel(2, 0, qRgb(10, 0, 255));
    struct Case {
        COLORREF colour;
        QRgb first;
    };
    // A COLORREF keeps red in its lowest byte while a QRgb keeps blue there. The red case would
    // turn out blue if the value were copied without converting it.
    for (const Case& c : {Case{RGB(0, 0, 255), qRgb(0, 0, 255)}, Case{RGB(255, 0, 0), qRgb(255, 0, 0)}}) {
        QImage copy = picture;
        // Works on the image it is given, so each case starts from a fresh copy.
        ReplaceBlueInBitmap(copy, c.colour);
        EXPECT_EQ(copy.pixel(0, 0), c.first);
        EXPECT_EQ(copy.pixel(1, 0), qRgb(0, 0, 254));
        EXPECT_EQ(copy.pixel(2, 0), qRgb(10, 0, 255));
    }
    // Every shipped group picture has a background to recolour and is no larger than its place.
    for (const InstrumentGroup& g : kInstrumentGroups) {
        const QImage shipped = shippedBitmap(std::to_string(g.bitmap));
        ASSERT_FALSE(shipped.isNull()) << g.bitmap;
        // The picture starts 2 pixels in and the name starts at 36, which leaves 34 pixels of
        // width. The height left is 32 - 2 * 2 = 28.
        EXPECT_LE(shipped.width(), kInstrumentNameX - kInstrumentBitmapInset) << g.bitmap;
        EXPECT_LE(shipped.height(), kInstrumentItemHeight - 2 * kInstrumentBitmapInset) << g.bitmap;
        EXPECT_EQ(shipped.pixel(0, 0), qRgb(0, 0, 255)) << g.bitmap;
    }
    const QImage thumb = shippedBitmap(kThumbBitmap);
    EXPECT_EQ(thumb.size(), QSize(kThumbWidth, kThumbHeight));
}

// The keys of the main frame's table reach the frame from the panel; Enter and Escape stay swallowed.
TEST_F(PartPanelTest, ThePanelPassesTheFramesAcceleratorsOn) {
    // Pairs a command number with the text of its key. The frame gets the number, not the key.
    panel->LoadAccelTable({{57643, "Ctrl+Z"}, {57632, "Del"}});
    list().setFocus();
    // Sent to the list and not to the panel, so the key has to be caught while a child has the
    // focus as well.
    QTest::keyClick(&list(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(panel.get(), Qt::Key_Delete);
    QTest::keyClick(panel.get(), Qt::Key_Return);
    // Ctrl+X is not in the table, so nothing may reach the frame. The exact comparison below also
    // proves that Return was not passed on.
    QTest::keyClick(panel.get(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(accelerated, (std::vector<std::uint32_t>{57643, 57632}));
    EXPECT_TRUE(panel->isVisible());
}

// The texts the list formats: the shipped table's forms take the arguments the list passes.
TEST_F(PartPanelTest, TheShippedTextsTakeTheListsArguments) {
    QFile file(PARTIVONA_SOURCE_DIR "/resources/strings/strings.txt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The table is parsed from a view into these bytes, so they are kept in a variable that lives
    // to the end of the test.
    const QByteArray bytes = file.readAll();
    const platform::ui::StringTable table =
        platform::ui::StringTable::parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    ASSERT_TRUE(table.ok()) << table.error();
    struct Case {
        std::uint32_t id;
        const char* kinds;
    };
    // One letter for each argument, in order: "isi" is a number, a text and a number, as the drag
    // tip passes them. The unnamed staff's text takes none, because its number is added behind it.
    for (const Case& c : {Case{IDS_VOICE_LINE, "i"}, Case{IDS_UNNAMED_STAFF, ""}, Case{IDS_DRAG_VOICE_TIP, "isi"}}) {
        const auto text = table.find(c.id);
        ASSERT_TRUE(text) << c.id;
        EXPECT_EQ(platform::ui::formatArgKinds(*text), std::string(c.kinds)) << c.id;
    }
    // The header texts lie on eight consecutive ids. Only their presence is checked, not their
    // wording.
    for (std::uint32_t id = CDlgPartSetLite::IDS_HEADER_FIRST; id < CDlgPartSetLite::IDS_HEADER_FIRST + 8; ++id)
        EXPECT_TRUE(table.find(id)) << id;
}

}  // namespace
}  // namespace partivona
