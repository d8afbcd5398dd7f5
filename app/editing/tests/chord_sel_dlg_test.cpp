// The chord-symbol picker with the program's harmony files: the at-least-one rule, the point size, the
// bass numbers, the preview's origin and size, and the template following the preview.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

#include "app/editing/chord_sel_dlg.h"
#include "app/editing/tests/dialog_look.h"
#include "app/shell/app_context.h"
#include "engine/harmony/chord_root_bass.h"
#include "engine/harmony/fret_board.h"
#include "engine/model/engine_context.h"
#include "platform/gdi/recording_device.h"

namespace partivona {
namespace {

// Drives the chord picker through its own widgets and watches what reaches its host. The host's
// callbacks are replaced by lambdas that count calls, and the mirroring one copies the chord it is
// given into a Mirror. After a change, expectMirrored compares that copy with the picker's
// preview. The point size and the hover counter live in global contexts, which the tests read and
// set directly. The program folder must be set before a picker is built, which SetUp does.
struct Mirror {
    // Start values chosen so that a template never mirrored fails the comparison: size 0, for
    // instance, against 240 on opening.
    std::int16_t root = -1, bass = -1;
    std::int32_t showName = -1, showFret = -1;
    std::uint16_t instrument = 99;
    std::int16_t size = 0;
};

class ChordPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        quorbel::engineContext().globals.szCurDirectory = PARTIVONA_PROGRAM_DIR;
        // The result tells the picker whether a view was found, and with it whether the hover
        // counter is reset.
        host.hideGhosts = [this] {
            ++ghosts;
            return viewFound;
        };
        host.mirrorTemplate = [this](const CChordSymbol& c) {
            ++mirrors;
            // Filled by position, so this order must follow the fields of Mirror.
            last = {c.m_nRootNo, c.m_nBassNo, c.m_bShowName, c.m_bShowFret, c.m_FretBoard.m_wType, c.m_nFontSize};
        };
        host.parkTemplateDiagram = [this] { ++parks; };
        host.chooseChordTool = [this] {
            ++tools;
            return true;
        };
        host.viewHovered = [this] { return hovered; };
        host.activateFrame = [this] { ++activations; };
    }
    // The context is global and outlives the fixture, so the folder is taken out again.
    void TearDown() override { quorbel::engineContext().globals.szCurDirectory.clear(); }

    // The template equals the preview.
    void expectMirrored(const CDlgChordSel& picker) {
        // Compares with the latest copy only. A change that fails to mirror shows up because the
        // older copy no longer equals the preview; the number of calls is not checked here.
        const CChordSymbol& c = picker.preview();
        EXPECT_EQ(last.root, c.m_nRootNo);
        EXPECT_EQ(last.bass, c.m_nBassNo);
        EXPECT_EQ(last.showName, c.m_bShowName);
        EXPECT_EQ(last.showFret, c.m_bShowFret);
        EXPECT_EQ(last.instrument, c.m_FretBoard.m_wType);
        EXPECT_EQ(last.size, c.m_nFontSize);
    }

    ChordPickerHost host;
    int ghosts = 0, mirrors = 0, parks = 0, tools = 0, activations = 0;
    bool viewFound = true, hovered = false;
    Mirror last;
};

TEST_F(ChordPickerTest, Opening) {
    CDlgChordSel picker(host, nullptr);
    // The shared size is in tenths of a point: 240 is the 24 shown in the spin box.
    EXPECT_EQ(quorbel::engineContext().nChordFretPtSize, 240);
    EXPECT_EQ(picker.sizeSpin()->value(), 24);
    EXPECT_EQ(picker.rootBox()->currentIndex(), 1);
    EXPECT_EQ(picker.bassBox()->currentIndex(), 0);
    EXPECT_GT(picker.suffixList()->count(), 0);
    EXPECT_EQ(picker.suffixList()->currentRow(), 0);
    EXPECT_TRUE(picker.showName()->isChecked());
    EXPECT_FALSE(picker.showFret()->isChecked());
    EXPECT_EQ(picker.preview().m_nRootNo, procChordRtBsInfo.GetRootNoFromIndex(1));
    // Filling the controls while opening must not mirror once per control: one call in all.
    EXPECT_EQ(mirrors, 1);
    expectMirrored(picker);
}

TEST_F(ChordPickerTest, AtLeastOneOfNameAndDiagram) {
    CDlgChordSel picker(host, nullptr);
    picker.showName()->click();  // off while the diagram is off: back on
    EXPECT_TRUE(picker.showName()->isChecked());
    EXPECT_EQ(picker.preview().m_bShowName, 1);
    picker.showFret()->click();  // on
    // Parking goes with switching the diagram on. The count is still 1 at the end, so neither
    // hiding the name nor the refused attempt to switch the diagram off parks again.
    EXPECT_EQ(parks, 1);
    picker.showName()->click();  // off: the diagram stays
    EXPECT_FALSE(picker.showName()->isChecked());
    EXPECT_EQ(picker.preview().m_bShowName, 0);
    picker.showFret()->click();  // off while the name is off: back on
    EXPECT_TRUE(picker.showFret()->isChecked());
    EXPECT_EQ(picker.preview().m_bShowFret, 1);
    EXPECT_EQ(parks, 1);
    expectMirrored(picker);
}

TEST_F(ChordPickerTest, PointSizeClampedAndShared) {
    CDlgChordSel picker(host, nullptr);
    const struct {
        const char* typed;
        // Limits are 16 and 48 points: 10 is raised to 16, 60 lowered to 48, and 30 passes.
        int size;
    } cases[] = {{"10", 16}, {"60", 48}, {"30", 30}};
    for (const auto& c : cases) {
        picker.sizeEdit()->setText(c.typed);
        // QLineEdit::setText does not emit textEdited, so the signal of real typing is sent by
        // hand.
        emit picker.sizeEdit()->textEdited(c.typed);
        EXPECT_EQ(picker.sizeSpin()->value(), c.size) << c.typed;
        EXPECT_EQ(quorbel::engineContext().nChordFretPtSize, c.size * 10) << c.typed;
        EXPECT_EQ(picker.preview().m_nFontSize, c.size * 10);
        expectMirrored(picker);
    }
    // A step of the arrows: the value after the step counts.
    picker.sizeSpin()->stepUp();
    // Continues from the last case: 30 points plus one step is 31, stored as 310.
    EXPECT_EQ(quorbel::engineContext().nChordFretPtSize, 310);
    expectMirrored(picker);
}

TEST_F(ChordPickerTest, BassNumbers) {
    CDlgChordSel picker(host, nullptr);
    // Index 5 is used below, so a shorter list has to stop the test here.
    ASSERT_GT(picker.bassBox()->count(), 5);
    for (int index : {0, 1, 2, 5, picker.bassBox()->count() - 1}) {
        picker.bassBox()->setCurrentIndex(index);
        // Index 0 gives bass number 0. The other entries are one place behind the root list and
        // their numbers one higher: index 1 gives the root number of index 0, plus 1.
        const std::int16_t expected = index == 0 ? 0 : static_cast<std::int16_t>(procChordRtBsInfo.GetRootNoFromIndex(index - 1) + 1);
        EXPECT_EQ(picker.preview().m_nBassNo, expected) << index;
        EXPECT_EQ(BassNoFromIndex(index), expected);
        expectMirrored(picker);
    }
}

TEST_F(ChordPickerTest, ChangesMirrorAndResetTheHoverCounter) {
    CDlgChordSel picker(host, nullptr);
    // An arbitrary nonzero value, so that a reset to 0 can be told from a counter left alone.
    appContext().nCursorInViewTicks = 5;
    picker.rootBox()->setCurrentIndex(4);
    EXPECT_EQ(appContext().nCursorInViewTicks, 0);
    expectMirrored(picker);
    viewFound = false;
    appContext().nCursorInViewTicks = 5;
    picker.ukulele()->click();
    EXPECT_EQ(appContext().nCursorInViewTicks, 5);  // no view: the counter stays
    EXPECT_EQ(picker.preview().m_FretBoard.m_wType, kFretUkulele);
    // Mirroring does not depend on a view being found; only the counter does.
    expectMirrored(picker);
    // A new suffix chooses the chord tool once a view was under the mouse.
    picker.suffixList()->setCurrentRow(1);
    EXPECT_EQ(tools, 0);
    hovered = true;
    // Another row than before, because the list signals a change only when the current row really
    // changes.
    picker.suffixList()->setCurrentRow(2);
    EXPECT_EQ(tools, 1);
    expectMirrored(picker);
    // The counter is global, so it is put back for the tests that follow.
    appContext().nCursorInViewTicks = 0;
}

TEST_F(ChordPickerTest, PreviewOriginAndSize) {
    CChordSymbol chord;
    // In an area of 140 by 120, showing the diagram moves the origin up from 72 to 36, and the
    // instrument then decides the horizontal place: 51 for guitar, 61 for ukulele.
    const struct {
        int fret;
        std::uint16_t instrument;
        CPoint at;
    } cases[] = {{0, kFretGuitar, {60, 72}}, {1, kFretGuitar, {51, 36}}, {1, kFretUkulele, {61, 36}}};
    for (const auto& c : cases) {
        chord.m_bShowFret = c.fret;
        chord.m_FretBoard.m_wType = c.instrument;
        EXPECT_EQ(ChordPreviewOrigin(chord, 140, 120), c.at) << c.fret << " " << c.instrument;
    }
    // Drawn at 35 pt whatever the chosen size, which is kept: the drawing is the same at 16 and 48 points.
    CDlgChordSel picker(host, nullptr);
    picker.showFret()->click();
    platform::gdi::FixedFontEngine fonts({"TessarinC", "Liberation Sans"});
    auto drawn = [&](int size) {
        picker.sizeSpin()->setValue(size);
        // A new log for each drawing, so that the returned text holds the calls of this one alone.
        auto log = std::make_shared<platform::gdi::CallLog>();
        auto dc = platform::gdi::makeRecordingDC(fonts, log);
        picker.DrawPreview(*dc, 140, 120);
        std::string all;
        for (const auto& l : platform::gdi::lines(*log)) all += l + "\n";
        return all;
    };
    const std::string small = drawn(16);
    // Makes sure something was drawn; otherwise two empty logs would pass as equal.
    EXPECT_NE(small.find("TessarinC"), std::string::npos) << small;
    EXPECT_EQ(drawn(48), small);
    // The size chosen last, 48 points in tenths, survives the drawing at the fixed preview size.
    EXPECT_EQ(picker.preview().m_FretBoard.m_nGlyphSize, 480);
}

TEST_F(ChordPickerTest, KeysAndActivation) {
    CDlgChordSel picker(host, nullptr);
    picker.show();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&picker, &enter);
    // Return must leave the picker open, since it stays up while chords are being placed.
    EXPECT_TRUE(picker.isVisible());
    QKeyEvent ctrlTab(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    QApplication::sendEvent(&picker, &ctrlTab);
    EXPECT_EQ(activations, 1);
    // An activation without a press only moves the focus.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&picker, &activate);
    EXPECT_EQ(tools, 0);
}

TEST_F(ChordPickerTest, Look) {
    QFontDatabase::addApplicationFont(PARTIVONA_PROGRAM_DIR "/fonts/TessarinC.ttf");
    CDlgChordSel picker(host, nullptr);
    // Looked up by its text, so the picture keeps showing G even if the order of the roots
    // changes.
    picker.rootBox()->setCurrentIndex(picker.rootBox()->findText("G"));
    picker.suffixList()->setCurrentRow(2);
    // Switches the diagram on beside the name, so the layout check and the picture cover both.
    picker.showFret()->click();
    testing_dialogs::look(picker, "chord_picker_diagram");
}

}  // namespace
}  // namespace partivona
