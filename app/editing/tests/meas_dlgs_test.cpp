/*
 * Exercises the dialogs for inserting and deleting measures, time signature, key, tempo and
 * measure numbers, together with the helper rules and preview drawings behind them. A typical test
 * builds a small score, sets the controls directly, calls accept() and reads the document back;
 * messages land in the presenter instead of on screen. The recurring difficulty is that a
 * multi-measure rest is one stored measure but several displayed ones, so typed numbers and stored
 * indices drift apart after it. The dialogs also remember choices in static state, which has to be
 * reset before a test starts. Drawings are checked as text lines from a recording device.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <cstring>
#include <functional>
#include <sstream>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "app/editing/dialogs/key_tempo_dlg.h"
#include "app/editing/dialogs/meas_dlg_support.h"
#include "app/editing/dialogs/meas_ins_del_dlg.h"
#include "app/editing/dialogs/meas_num_dlg.h"
#include "app/editing/dialogs/time_sign_dlg.h"
#include "app/editing/tests/dialog_look.h"
#include "engine/editing/tests/doc_fixture.h"
#include "engine/model/kv_ctrl_tool.h"
#include "platform/core/ini_profile.h"
#include "platform/gdi/recording_device.h"

namespace partivona {
namespace {

using testing_dialogs::DialogTest;

// staves x measures; a multi-measure rest of restCount at restIndex (0: none). Each measure's tempo word
// tags it with its original index, so that moves and insertions show.
class MeasureDialogs : public DialogTest {
public:
    // The remembered choices are static and outlive a dialog, so without this reset a test would
    // open with whatever an earlier one had accepted and its result would depend on the run order.
    void SetUp() override {
        DialogTest::SetUp();
        CDlgMeasIns::remembered() = {};
        CDlgMeasDel::rememberedAllStaves() = true;
        CDlgTempoSet::remembered() = {};
        CDlgKeySign::remembered() = {};
    }
    // A negative restIndex gives a score without a rest. Call it on a fresh document; tests that
    // need a second score rebuild doc first. A failed ASSERT in here leaves only this helper, and
    // the calling test runs on.
    void make(int staves, int measures, int restIndex = -1, int rest = 0) {
        testing_doc::setGeometry(doc, 10, 4);
        ASSERT_EQ(doc.CreateDocument(static_cast<short>(staves), measures, 1, 4, 4), 1);
        doc.m_bUndoOn = 1;
        for (int s = 0; s < staves; ++s)
            for (int m = 0; m < measures; ++m) meas(s, m)->m_nTempo = static_cast<std::int16_t>(1000 + m);
        if (restIndex >= 0)
            for (int s = 0; s < staves; ++s) {
                // The rest goes into the same index of all staves, so they agree on the displayed
                // numbers. Its m_wValue holds how many measures it stands for.
                CKvMsg* msg = testing_doc::newSymbol(*meas(s, restIndex), MsgKind::MultiMeasRest, 0, 1, 10);
                msg->m_wValue = static_cast<std::uint16_t>(rest);
                // The qualified name picks the base class's AddMsg directly, whatever CKvMeas
                // itself may provide under that name.
                meas(s, restIndex)->CKvObject::AddMsg(msg, 1, 1);
            }
    }
    CKvMeas* meas(int s, int m) { return doc.GetStaff(s, 0)->GetMeas(m); }
    int count(int s = 0) { return static_cast<int>(doc.GetStaff(s, 0)->GetMeasNum()); }
    int tag(int s, int m) { return meas(s, m)->m_nTempo; }
    // Measure counts, tags and rest counts of every staff.
    std::string fingerprint() {
        // A 4/4 measure tagged 1010 with a rest of 4 reads "1010:4:4/4 ", and "|" starts a staff.
        // Comparing two such strings shows moved, added, lost or re-timed measures at once, but
        // not a changed key or display flag.
        std::ostringstream out;
        for (int s = 0; s < doc.GetStavesCount(0); ++s) {
            out << "|";
            for (int m = 0; m < count(s); ++m) out << tag(s, m) << ":" << restCount(meas(s, m)) << ":"
                                                   << int(meas(s, m)->m_nBeats) << "/" << int(meas(s, m)->m_nBeatUnit)
                                                   << " ";
        }
        return out.str();
    }
    // Sets the text without stepping the spin control, so a test can enter values such as 0 or 17
    // and see how accept() judges them.
    static void type(const SpinEdit& edit, int value) { edit.edit->setText(QString::number(value)); }
    // Ids come in the order the messages were shown and pile up until presenter.shown is cleared,
    // so a test with several refusals must clear it or look at the last one.
    std::vector<std::uint32_t> shownIds() const {
        std::vector<std::uint32_t> ids;
        for (const auto& m : presenter.shown) ids.push_back(m.stringId);
        return ids;
    }

    CKvDoc doc;
};

// ---- displayed numbers ------------------------------------------------------------------------------------

TEST_F(MeasureDialogs, DisplayedNumbersCountTheMeasuresOfARest) {
    // Forty stored measures, one of them standing for four, display as 40 - 1 + 4 = 43. Index 10
    // covers the numbers 11 to 14, so 14 still maps to 10, 15 is index 11, and from there on the
    // index is the number minus 4.
    make(1, 40, 10, 4);
    EXPECT_EQ(displayedMaximum(doc), 43);
    const struct {
        int displayed, index;
    } cases[] = {{1, 0}, {10, 9}, {11, 10}, {14, 10}, {15, 11}, {20, 16}, {43, 39}};
    for (const auto& c : cases) EXPECT_EQ(indexFromDisplayed(doc, c.displayed), c.index) << c.displayed;
    // The way back yields the first number of a rest, 11 here, so going from 14 to an index and
    // back does not return 14.
    EXPECT_EQ(displayedFromIndex(doc, 10), 11);
    EXPECT_EQ(displayedFromIndex(doc, 11), 15);
    EXPECT_EQ(displayedFromIndex(doc, 5), 6);
}

// ---- insertion --------------------------------------------------------------------------------------------

TEST_F(MeasureDialogs, InsertionWalksTheRest) {
    // Side 0 inserts before the position, side 1 after it. A point inside the rest (before 12,
    // after 13) adds no stored measure but raises the count from 4 to 6. At its edges (before 11,
    // after 14) the rest keeps its 4 and two new measures are stored beside it.
    const struct {
        int position, side;
        int rest;        // the rest's count afterwards
        int insertedAt;  // index of the first new measure, -1 none
    } cases[] = {{20, 0, 4, 16}, {12, 0, 6, -1}, {13, 1, 6, -1}, {11, 0, 4, 10}, {14, 1, 4, 11}};
    for (const auto& c : cases) {
        // Rebuilds the document in place so that the fixture's member can be used again by make().
        // The dialog of the previous round refers to doc, and it is already gone because it lives
        // inside the loop body.
        doc.~CKvDoc();
        new (&doc) CKvDoc();
        make(2, 40, 10, 4);
        CDlgMeasIns dialog(doc, nullptr, nullptr);
        EXPECT_EQ(dialog.positionMaximum(), 43);
        type(dialog.position(), c.position);
        type(dialog.count(), 2);
        dialog.side()->button(c.side)->setChecked(true);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.position;
        // Two measures inserted at or before index 10 push the rest to 12; an insertion further on
        // leaves it at 10.
        const int rest = c.insertedAt >= 0 && c.insertedAt <= 10 ? 12 : 10;
        EXPECT_EQ(restCount(meas(0, rest)), c.rest) << c.position;
        EXPECT_EQ(restCount(meas(1, rest)), c.rest) << c.position;
        EXPECT_EQ(count(), c.insertedAt >= 0 ? 42 : 40) << c.position;
        // The measure that stood at the insertion index now follows the two new ones.
        if (c.insertedAt >= 0) {
            // The tags prove the place and not just the count. For position 20 the new measures
            // take 16 and 17, so tag 1016 must now stand at 18 while 1015 stays at 15.
            EXPECT_EQ(tag(0, c.insertedAt + 2), 1000 + c.insertedAt) << c.position;
            EXPECT_EQ(tag(1, c.insertedAt + 2), 1000 + c.insertedAt) << c.position;
            EXPECT_EQ(tag(0, c.insertedAt - 1), 1000 + c.insertedAt - 1) << c.position;
        }
    }
}

// Staves must keep equal lengths. When only the middle one takes the new measure before number 2,
// the other two each get one at their end, so all three reach 7 and the untouched staves keep
// their tags in place.
TEST_F(MeasureDialogs, InsertionIntoSomeStavesAppendsToTheOthers) {
    make(3, 6);
    // Has to be set before the dialog is built, because the constructor takes its opening state
    // from here; with all staves chosen the list would be disabled.
    CDlgMeasIns::remembered().allStaves = false;
    CDlgMeasIns dialog(doc, nullptr, nullptr);
    EXPECT_TRUE(dialog.staves()->isEnabled());
    ASSERT_EQ(dialog.staves()->count(), 3);
    for (int i = 0; i < 3; ++i) dialog.staves()->item(i)->setCheckState(i == 1 ? Qt::Checked : Qt::Unchecked);
    type(dialog.position(), 2);
    dialog.side()->button(0)->setChecked(true);
    dialog.accept();
    for (int s = 0; s < 3; ++s) EXPECT_EQ(count(s), 7);
    EXPECT_EQ(tag(1, 2), 1001);  // moved by the new measure
    EXPECT_EQ(tag(0, 1), 1001);  // the others gain theirs at the end
    EXPECT_EQ(tag(2, 5), 1005);
    EXPECT_FALSE(CDlgMeasIns::remembered().allStaves);
    EXPECT_EQ(CDlgMeasIns::remembered().side, 0);
}

TEST_F(MeasureDialogs, InsertionRefusesNoStaffAndKeepsTheDialogOpen) {
    make(2, 6);
    CDlgMeasIns::remembered().allStaves = false;
    CDlgMeasIns dialog(doc, nullptr, nullptr);
    for (int i = 0; i < 2; ++i) dialog.staves()->item(i)->setCheckState(Qt::Unchecked);
    const std::string before = fingerprint();
    dialog.accept();
    EXPECT_EQ(shownIds(), std::vector<std::uint32_t>{IDS_NO_STAFF_CHOSEN});
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(fingerprint(), before);
    // Choosing all staves makes the list irrelevant, so it is disabled although its items are
    // still unchecked.
    dialog.allStaves()->setChecked(true);
    EXPECT_FALSE(dialog.staves()->isEnabled());
}

// The limit is 32000 measures, and the largest count offered is what remains: 32000 - 31950 = 50.
// With nothing left the dialog cannot insert at all.
TEST_F(MeasureDialogs, TheMeasureLimitBoundsTheCount) {
    make(1, 31950);
    {
        CDlgMeasIns dialog(doc, nullptr, nullptr);
        EXPECT_EQ(dialog.countMaximum(), 50);
    }
    // The first dialog was closed off in its own scope because it refers to doc and must be
    // destroyed before the document is.
    doc.~CKvDoc();
    new (&doc) CKvDoc();
    make(1, 32000);
    CDlgMeasIns dialog(doc, nullptr, nullptr);
    EXPECT_FALSE(dialog.canInsert());
    // With no room left exec() shows the message and returns at once without waiting for input;
    // the document is unchanged even though the result is Accepted.
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(shownIds(), std::vector<std::uint32_t>{IDS_NO_MORE_MEASURES});
    EXPECT_EQ(count(), 32000);
}

// ---- deletion ---------------------------------------------------------------------------------------------

TEST_F(MeasureDialogs, DeletionShortensTheRestAndDeletesTheRest) {
    make(2, 40, 10, 4);
    CDlgMeasDel dialog(doc, nullptr, nullptr);
    EXPECT_EQ(dialog.maximum(), 43);
    type(dialog.first(), 20);  // reversed ends are ordered
    type(dialog.last(), 12);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(count(0), 34);
    EXPECT_EQ(count(1), 34);
    EXPECT_EQ(restCount(meas(0, 10)), 1);
    EXPECT_EQ(restCount(meas(1, 10)), 1);
    EXPECT_EQ(tag(0, 11), 1017);  // displayed 15..20 = indices 11..16 are gone
}

// The refusal has to come before the first change, since a range over the rest is worked off in
// parts and a late refusal would leave the score half edited with an undo entry.
TEST_F(MeasureDialogs, DeletionOfEveryMeasureIsRefusedBeforeAnyStep) {
    make(1, 40, 10, 4);
    const std::string before = fingerprint();
    {
        CDlgMeasDel dialog(doc, nullptr, nullptr);
        type(dialog.first(), 1);
        type(dialog.last(), 43);
        dialog.accept();
        EXPECT_EQ(shownIds(), std::vector<std::uint32_t>{IDS_DELETE_EVERY_MEASURE});
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(fingerprint(), before);
        EXPECT_EQ(doc.IsMultiEnableUndo(), 0);  // no step that undoes nothing
    }
    CDlgMeasDel dialog(doc, nullptr, nullptr);
    type(dialog.first(), 1);
    // One number less is allowed: only displayed 43, the last stored measure, survives, so the
    // maximum falls to 1.
    type(dialog.last(), 42);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(displayedMaximum(doc), 1);
}

TEST_F(MeasureDialogs, DeletionWithoutAStaffIsRefused) {
    make(2, 6);
    // Opens the dialog with the staff list in force, so that unchecking the items really leaves no
    // target.
    CDlgMeasDel::rememberedAllStaves() = false;
    CDlgMeasDel dialog(doc, nullptr, nullptr);
    for (int i = 0; i < 2; ++i) dialog.staves()->item(i)->setCheckState(Qt::Unchecked);
    const std::string before = fingerprint();
    dialog.accept();
    EXPECT_EQ(shownIds(), std::vector<std::uint32_t>{IDS_NO_STAFF_CHOSEN});
    EXPECT_EQ(fingerprint(), before);
    EXPECT_EQ(doc.IsMultiEnableUndo(), 0);
}

TEST_F(MeasureDialogs, EachOkIsOneUndoStep) {
    make(2, 40, 10, 4);
    // Runs one edit and demands that a single undo brings back the old fingerprint and a single
    // redo the new one. It ends in the redone state, so the next step starts from the edited
    // score. An edit that changed nothing would fail at the first ASSERT, as undoing it could
    // prove nothing.
    const auto step = [&](const std::function<void()>& ok) {
        const std::string before = fingerprint();
        ok();
        const std::string after = fingerprint();
        ASSERT_NE(after, before);
        ASSERT_EQ(doc.IsMultiEnableUndo(), 1);
        doc.MultiUndoStart();
        EXPECT_EQ(fingerprint(), before);
        doc.MultiRedoStart();
        EXPECT_EQ(fingerprint(), after);
    };
    step([&] {
        CDlgMeasIns dialog(doc, nullptr, nullptr);
        // Number 12 lies inside the rest, so this edit just raises the rest's count to 5. The next
        // one, at 30, adds a stored measure.
        type(dialog.position(), 12);
        dialog.accept();
    });
    step([&] {
        CDlgMeasIns dialog(doc, nullptr, nullptr);
        type(dialog.position(), 30);
        dialog.accept();
    });
    step([&] {
        CDlgMeasDel dialog(doc, nullptr, nullptr);
        // The rest now covers 11 to 15, so this range shortens it by four and deletes five stored
        // measures. Both parts must come back with one undo.
        type(dialog.first(), 12);
        type(dialog.last(), 20);
        dialog.accept();
    });
    step([&] {
        // Declared before the dialog so that it outlives it, as the dialog is handed the profile
        // at construction.
        platform::IniProfile profile((std::filesystem::path(::testing::TempDir()) / "undo_time.ini").string());
        CDlgTimeSign dialog(doc, profile, nullptr, nullptr);
        type(dialog.first(), 1);
        type(dialog.last(), 3);
        dialog.numerator()->setText("3");
        // Without reflow the number of measures stays the same, and the step shows in the
        // fingerprint through the beats alone.
        dialog.box(CDlgTimeSign::IDC_REFLOW)->setChecked(false);
        dialog.accept();
    });
}

// ---- time signature ---------------------------------------------------------------------------------------

TEST(TimeSignRules, Numerators) {
    // The sum of the parts must lie between 1 and 255, so 200+56 = 256 is refused even though both
    // parts fit. Signs without a number on both sides are refused too. Zero can stand for a
    // refusal in this table because it is never a valid result.
    const struct {
        const char* text;
        int beats;  // 0: refused
    } cases[] = {{"3+2+2", 7}, {"3+2+", 0}, {"3a", 0}, {"", 0}, {"0", 0}, {"256", 0}, {"255", 255},
                 {"+3", 0},    {"3++2", 0}, {"4", 4},  {"200+56", 0}, {"1+1", 2}};
    for (const auto& c : cases) EXPECT_EQ(parseNumerator(c.text).value_or(0), c.beats) << c.text;
    // A numerator with plus signs gives kind 3. Kinds 1 and 2 need the symbol switched on and
    // exactly 4/4 or 2/2; the other cases fall back to 0.
    EXPECT_EQ(timeKind("3+2+2", 8, false), 3);
    EXPECT_EQ(timeKind("4", 4, true), 1);
    EXPECT_EQ(timeKind("2", 2, true), 2);
    EXPECT_EQ(timeKind("4", 8, true), 0);
    EXPECT_EQ(timeKind("4", 4, false), 0);
}

TEST(TimeSignRules, CompositeParts) {
    using P = std::array<CompositePart, 3>;
    // The parts must add up to the signature as fractions, with differing denominators allowed:
    // 3/4 + 4/8 equals 5/4, while 3/8 + 2/8 falls short of 7/8.
    EXPECT_TRUE(compositeMatches(7, 8, P{{{"3", 8}, {"2", 8}, {"2", 8}}}));
    EXPECT_TRUE(compositeMatches(5, 4, P{{{"3", 4}, {"4", 8}, {"", 4}}}));
    EXPECT_FALSE(compositeMatches(7, 8, P{{{"3", 8}, {"2", 8}, {"", 4}}}));
    // Parts that are blank or zero count as no composite being given, which fits whatever the
    // signature is. Text that is not a number still fails.
    EXPECT_TRUE(compositeMatches(7, 8, P{{{"", 4}, {"0", 4}, {"", 4}}}));
    EXPECT_FALSE(compositeMatches(7, 8, P{{{"3a", 8}, {"", 4}, {"", 4}}}));
    EXPECT_TRUE(compositeMatches(7, 8, P{{{"7", 8}, {"5", 0}, {"", 4}}}));  // a part without a denominator
    // Large values stay exact in 64 bits.
    EXPECT_TRUE(compositeMatches(255, 128, P{{{"255", 128}, {"", 4}, {"", 4}}}));
}

TEST(TimeSignRules, FlagsAndBuffers) {
    // The kind sits in the low three bits. Two of the five booleans are true, yet three bits above
    // the kind are set, so not every bit has the same sense as its field.
    const TimeDisplay d{3, false, false, true, true, false};
    EXPECT_EQ(timeFlags(d), 0x03 | 0x08 | 0x10 | 0x40);
    const TimeDisplay back = timeDisplayOf(timeFlags(d));
    EXPECT_EQ(timeFlags(back), timeFlags(d));
    // The 16 bytes are six for the whole numerator, three for each of the three parts and one left
    // at zero. memcmp is needed because zeros stand between the texts.
    const TimeBuffer b = timeBuffer("3+2+2", {"3", "2", "2"});
    const char expected[16] = {'3', '+', '2', '+', '2', 0, '3', 0, 0, '2', 0, 0, '2', 0, 0, 0};
    EXPECT_EQ(std::memcmp(b.data(), expected, 16), 0);
    // Text that is too long is cut to its slot: six characters of "1234567", then three of "1234".
    // A full slot has no terminating zero, so the next line reads a fixed nine bytes.
    const TimeBuffer cut = timeBuffer("1234567", {"1234", "", ""});
    EXPECT_EQ(std::string(cut.data(), 9), "123456123");
}

// Adds a profile file to the measure fixture, because the time signature dialog keeps its reflow
// choice on disk and not in static state.
class TimeSignDialog : public MeasureDialogs {
public:
    void SetUp() override {
        MeasureDialogs::SetUp();
        // The running test's name goes into the file name, so tests of this fixture do not see
        // each other's stored choices.
        path = (std::filesystem::path(::testing::TempDir()) /
                (std::string("time_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini"))
                   .string();
        // A file left by an earlier run would change the opening state; once it is removed, reflow
        // starts out checked.
        std::filesystem::remove(path);
        profile = std::make_unique<platform::IniProfile>(path);
    }
    std::string path;
    std::unique_ptr<platform::IniProfile> profile;
};

TEST_F(TimeSignDialog, RefusalsFocusTheNumerator) {
    make(1, 8);
    for (const char* text : {"3+2+", "3a", "", "0", "256"}) {
        presenter.shown.clear();
        CDlgTimeSign dialog(doc, *profile, nullptr, nullptr);
        dialog.show();
        dialog.numerator()->setText(text);
        dialog.accept();
        ASSERT_EQ(presenter.shown.size(), 1u) << text;
        EXPECT_EQ(presenter.shown[0].stringId, CDlgTimeSign::IDS_BAD_NUMERATOR);
        EXPECT_EQ(presenter.shown[0].caption, platform::ui::loadString(CDlgTimeSign::IDS_CAPTION));
        // Asks the dialog for its own focus child, which Qt keeps even when the window is not
        // active, so no activation is needed here.
        EXPECT_EQ(dialog.focusWidget(), dialog.numerator()) << text;
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
    CDlgTimeSign dialog(doc, *profile, nullptr, nullptr);
    dialog.numerator()->setText("3+2+2");
    dialog.denominator()->setCurrentIndex(3);
    for (int i = 0; i < 3; ++i) dialog.partNumerator(i)->setText(i == 0 ? "3" : "2");
    // List index 3 is the denominator 8 and index 2 is 4. The parts add up to 3/8 + 2/8 + 4/8 =
    // 9/8 against a signature of 7/8, so the sum is refused.
    for (int i = 0; i < 3; ++i) dialog.partDenominator(i)->setCurrentIndex(i == 2 ? 2 : 3);  // 3/8 + 2/8 + 2/4
    dialog.accept();
    // The message of the last round in the loop is still recorded, so just the newest id counts.
    EXPECT_EQ(shownIds().back(), CDlgTimeSign::IDS_COMPOSITE_MISMATCH);
    // Turning the last part into 2/8 gives 7/8, and the same dialog now accepts. The measure gets
    // the summed beats, 7, with kind 3 recording that it is written as a sum.
    dialog.partDenominator(2)->setCurrentIndex(3);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(meas(0, 0)->m_nBeats, 7);
    EXPECT_EQ(meas(0, 0)->m_nBeatUnit, 8);
    EXPECT_EQ(meas(0, 0)->m_byTimeDisplay & 0x07, 3);
}

TEST_F(TimeSignDialog, TheSymbolFollowsTheSignature) {
    make(1, 4);
    CDlgTimeSign dialog(doc, *profile, nullptr, nullptr);
    // Preset 0 is 4/4 with its symbol on. Changing the denominator to 8 leaves no symbol to show,
    // so the box has to be both cleared and disabled, or a stale tick would survive.
    dialog.applyPreset(0);
    EXPECT_TRUE(dialog.symbol()->isEnabled());
    EXPECT_TRUE(dialog.symbol()->isChecked());
    EXPECT_EQ(dialog.preview().display.kind, 1);
    dialog.denominator()->setCurrentIndex(3);  // 8
    EXPECT_FALSE(dialog.symbol()->isEnabled());
    EXPECT_FALSE(dialog.symbol()->isChecked());
    // Command 32 brings 2/2 with kind 2, although the step before had cleared the symbol box: a
    // preset sets the symbol itself and does not rely on the box's last state.
    dialog.onCommand(32);
    EXPECT_EQ(dialog.numerator()->text(), "2");
    EXPECT_EQ(dialog.denominator()->currentText(), "2");
    EXPECT_EQ(dialog.preview().display.kind, 2);
    dialog.onCommand(36);
    EXPECT_EQ(dialog.numerator()->text(), "6");
    EXPECT_EQ(dialog.denominator()->currentText(), "8");
}

TEST_F(TimeSignDialog, TheFlagsByteReachesTheMeasureWhole) {
    make(1, 4);
    CDlgTimeSign dialog(doc, *profile, nullptr, nullptr);
    dialog.numerator()->setText("3");
    dialog.box(CDlgTimeSign::IDC_REFLOW)->setChecked(false);
    dialog.box(CDlgTimeSign::IDC_MAIN_PAREN)->setChecked(true);
    dialog.box(CDlgTimeSign::IDC_COMPOSITE_PAREN)->setChecked(true);
    dialog.box(CDlgTimeSign::IDC_COMPOSITE_SHOWN)->setChecked(false);
    dialog.box(CDlgTimeSign::IDC_CHECK_42028)->setChecked(false);
    dialog.accept();
    // The four display bits have to arrive together in one byte. The low three bits are 0 because
    // a plain 3 is neither a sum nor one of the signatures with a symbol.
    EXPECT_EQ(meas(0, 0)->m_byTimeDisplay, 0x08 | 0x20 | 0x40 | 0x80);
    // Opening again reads the flags back.
    CDlgTimeSign again(doc, *profile, nullptr, nullptr);
    EXPECT_TRUE(again.box(CDlgTimeSign::IDC_MAIN_PAREN)->isChecked());
    EXPECT_FALSE(again.box(CDlgTimeSign::IDC_COMPOSITE_SHOWN)->isChecked());
    EXPECT_FALSE(again.box(CDlgTimeSign::IDC_CHECK_42028)->isChecked());
    EXPECT_EQ(again.numerator()->text(), "3");
}

// With reflow the notes are dealt out again: four whole notes make 16 beats, which need six
// measures of 3, the last one not full. Without reflow the measures keep their number and just
// take the new signature.
TEST_F(TimeSignDialog, ReflowAddsMeasuresAndTheChoiceSurvivesARestart) {
    make(1, 4);
    for (int m = 0; m < 4; ++m)
        meas(0, m)->CKvObject::AddMsg(testing_doc::newSymbol(*meas(0, m), MsgKind::Note, 1, 1, 10), 1, 1);  // whole notes
    {
        CDlgTimeSign dialog(doc, *profile, nullptr, nullptr);
        EXPECT_TRUE(dialog.box(CDlgTimeSign::IDC_REFLOW)->isChecked());
        type(dialog.first(), 1);
        type(dialog.last(), 4);
        dialog.numerator()->setText("3");
        dialog.accept();
    }
    ASSERT_EQ(count(), 6);  // 16 beats in measures of 3
    for (int m = 0; m < 6; ++m) EXPECT_EQ(meas(0, m)->m_nBeats, 3) << m;
    {
        CDlgTimeSign dialog(doc, *profile, nullptr, nullptr);
        dialog.box(CDlgTimeSign::IDC_REFLOW)->setChecked(false);
        type(dialog.first(), 1);
        type(dialog.last(), 6);
        dialog.numerator()->setText("2");
        dialog.accept();
    }
    EXPECT_EQ(count(), 6);  // the signatures only
    for (int m = 0; m < 6; ++m) EXPECT_EQ(meas(0, m)->m_nBeats, 2) << m;
    // A second profile object on the same path stands in for a restart, so the value must have
    // reached the file when the dialog was accepted. The default of 1 passed here differs from the
    // expected 0, so a missing key would fail.
    platform::IniProfile restarted(path);
    EXPECT_EQ(restarted.getInt(CDlgTimeSign::kSection, CDlgTimeSign::kMoveNoteKey, 1), 0);
    CDlgTimeSign dialog(doc, restarted, nullptr, nullptr);
    EXPECT_FALSE(dialog.box(CDlgTimeSign::IDC_REFLOW)->isChecked());
}

// Checks positions against calculated baselines: the parenthesis cell starts at y -13 and 38 of
// ascent give 25, the glyph cell starts at 16 and 19 give 35.
TEST(TimeSignPreview, ParenthesesAndTheCommonTimeGlyph) {
    platform::gdi::FixedFontEngine fonts({"TessarinC"});
    auto log = std::make_shared<platform::gdi::CallLog>();
    auto dc = platform::gdi::makeRecordingDC(fonts, log);
    TimePreview p;
    p.display.kind = 1;
    p.display.mainParen = true;
    p.numerator = "4";
    p.denominator = "4";
    drawTimePreview(*dc, p);
    std::string all;
    for (const auto& l : platform::gdi::lines(*log)) all += l + "\n";
    // Cells of 36 and 18 points are 48 and 24 pixels; the log gives baselines, the fixed engine's ascent
    // being 4/5 of the cell (38 and 19).
    EXPECT_NE(all.find(" at 3,25 | font \"TessarinC\" 48"), std::string::npos) << all;   // "(" at (3, -13)
    EXPECT_NE(all.find(" at 9,35 | font \"TessarinC\" 24"), std::string::npos) << all;   // glyph 59 at (9, 16)
    // Character code 59 is ";", so this pins down which glyph stands at the position found just
    // before.
    EXPECT_NE(all.find("text \";\" at 9,35"), std::string::npos) << all;
}

// ---- key and tempo ----------------------------------------------------------------------------------------

TEST(KeyRules, IndexAndEngineForm) {
    // Index 7 means no accidentals. Below it the kind is 1 and the count 7 - index, so 5 gives 2;
    // above it the kind is 2 and the count index - 7, so 14 gives 7. Both directions are checked
    // because the dialog reads a key and writes one.
    const struct {
        int index, kind, count;
    } cases[] = {{0, 1, 7}, {5, 1, 2}, {6, 1, 1}, {7, 0, 0}, {8, 2, 1}, {14, 2, 7}};
    for (const auto& c : cases) {
        EXPECT_EQ(engineKeyOf(c.index), (EngineKey{c.kind, c.count})) << c.index;
        EXPECT_EQ(keyIndexOf(c.kind, c.count), c.index) << c.index;
    }
}

TEST(KeyRules, GlyphsSitOnTheTable) {
    platform::gdi::FixedFontEngine fonts({"TessarinC"});
    // Listed are the first and last glyph tops of a key. For index 0 seven glyphs run from x 28 to
    // 76 in steps of 8; for index 14 they run from 28 to 70 in steps of 7.
    const struct {
        int index;
        std::vector<std::string> at;
    } cases[] = {{5, {"28,-8", "36,1"}}, {0, {"28,-8", "76,5"}}, {7, {}}, {14, {"28,5", "70,14"}}};
    // The log gives baselines: the glyph tops plus the fixed engine's ascent at 26 pixels (20).
    const auto baseline = [](const std::string& at) {
        // Turns a glyph top into the logged baseline by adding 20 to the part after the comma:
        // "28,-8" becomes "28,12".
        const std::size_t comma = at.find(',');
        return at.substr(0, comma + 1) + std::to_string(std::stoi(at.substr(comma + 1)) + 20);
    };
    for (const auto& c : cases) {
        auto log = std::make_shared<platform::gdi::CallLog>();
        auto dc = platform::gdi::makeRecordingDC(fonts, log);
        drawKeyPicture(*dc, c.index);
        std::string all;
        int texts = 0;
        for (const auto& l : platform::gdi::lines(*log)) {
            all += l + "\n";
            if (l.rfind("text", 0) == 0) ++texts;
        }
        // One text line is expected per accidental, which is the distance from index 7, so the
        // picture for index 7 draws none.
        EXPECT_EQ(texts, std::abs(c.index - 7)) << c.index << all;
        // The blank after the position keeps "28,12" from matching the start of a longer number
        // such as "28,120".
        for (const auto& at : c.at) EXPECT_NE(all.find(" at " + baseline(at) + " "), std::string::npos) << c.index << " " << at << all;
    }
}

// Kind 1 with count 2 in the first measure must open as index 5. A remembered scope of 1 needs a
// selection; there is none, so the dialog falls back to 0 and disables that button instead of
// opening on a choice it cannot carry out.
TEST_F(MeasureDialogs, KeyOpensAtTheMeasuresKeyAndAppliesToTheScope) {
    make(3, 8);
    meas(0, 0)->m_byKeyType = 1;
    meas(0, 0)->m_byKeyCount = 2;
    CDlgKeySign::remembered().scope = 1;  // no selection: opens as 0
    CDlgKeySign dialog(doc, nullptr);
    EXPECT_EQ(dialog.keyIndex(), 5);
    EXPECT_EQ(dialog.scope(), 0);
    EXPECT_FALSE(dialog.scopes()->button(1)->isEnabled());
    dialog.setKeyIndex(14);
    dialog.scopes()->button(2)->setChecked(true);
    // Numbers 6 and 3 are put in order and cover indices 2 to 5. Scope 2 reaches all three staves,
    // so both ends of the range are checked in each.
    type(dialog.first(), 6);  // reversed ends equal ordered ones
    type(dialog.last(), 3);
    dialog.accept();
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(meas(s, 2)->m_byKeyType, 2) << s;
        EXPECT_EQ(meas(s, 2)->m_byKeyCount, 7) << s;
        EXPECT_EQ(meas(s, 5)->m_byKeyCount, 7) << s;
    }
    EXPECT_EQ(CDlgKeySign::remembered().scope, 2);
}

TEST_F(MeasureDialogs, TempoModesAndTheirRefusals) {
    make(1, 10);
    // Replaces the tags from make(), because m_nTempo is the very field under test here. With -1
    // in the measures the fixed value opens at 120.
    for (int m = 0; m < 10; ++m) meas(0, m)->m_nTempo = -1;
    {
        CDlgTempoSet dialog(doc, nullptr, nullptr);
        EXPECT_EQ(dialog.valueEdit(CDlgTempoSet::IDC_FIXED_VALUE)->text(), "120");
        // Switching the mode enables that mode's own edits and disables the others, so accept()
        // has one set of values to read.
        dialog.setMode(CDlgTempoSet::Ramp);
        EXPECT_FALSE(dialog.valueEdit(CDlgTempoSet::IDC_FIXED_VALUE)->isEnabled());
        EXPECT_TRUE(dialog.valueEdit(CDlgTempoSet::IDC_RAMP_END)->isEnabled());
        dialog.valueEdit(CDlgTempoSet::IDC_RAMP_START)->setText("60");
        dialog.valueEdit(CDlgTempoSet::IDC_RAMP_END)->setText("120");
        type(dialog.first(), 5);
        type(dialog.last(), 8);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // Displayed 5 to 8 are indices 4 to 7. The ramp reaches its two given values exactly at the
    // ends, and the measure before the range stays at -1.
    EXPECT_EQ(meas(0, 4)->m_nTempo, 60);
    EXPECT_EQ(meas(0, 7)->m_nTempo, 120);
    EXPECT_EQ(meas(0, 3)->m_nTempo, -1);
    EXPECT_EQ(CDlgTempoSet::remembered().mode, CDlgTempoSet::Ramp);

    // The message depends on the mode, and the focus goes back to the edit holding the bad value.
    // These rows show that the listed values are refused, not where exactly the accepted range
    // begins.
    const struct {
        int mode, id;
        const char* value;
        std::uint32_t message;
    } refusals[] = {{CDlgTempoSet::Fixed, CDlgTempoSet::IDC_FIXED_VALUE, "19", CDlgTempoSet::IDS_TEMPO_RANGE},
                    {CDlgTempoSet::Fixed, CDlgTempoSet::IDC_FIXED_VALUE, "401", CDlgTempoSet::IDS_TEMPO_RANGE},
                    {CDlgTempoSet::Percent, CDlgTempoSet::IDC_PERCENT_VALUE, "9", CDlgTempoSet::IDS_PERCENT_RANGE},
                    {CDlgTempoSet::Percent, CDlgTempoSet::IDC_PERCENT_VALUE, "1000", CDlgTempoSet::IDS_PERCENT_RANGE},
                    {CDlgTempoSet::Add, CDlgTempoSet::IDC_ADD_VALUE, "-401", CDlgTempoSet::IDS_ADD_RANGE}};
    for (const auto& r : refusals) {
        presenter.shown.clear();
        CDlgTempoSet dialog(doc, nullptr, nullptr);
        dialog.show();
        dialog.setMode(r.mode);
        dialog.valueEdit(r.id)->setText(r.value);
        dialog.accept();
        ASSERT_EQ(presenter.shown.size(), 1u) << r.value;
        EXPECT_EQ(presenter.shown[0].stringId, r.message) << r.value;
        EXPECT_EQ(presenter.shown[0].caption, platform::ui::loadString(CDlgTempoSet::IDS_CAPTION));
        EXPECT_EQ(dialog.focusWidget(), dialog.valueEdit(r.id)) << r.value;
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
    presenter.shown.clear();
    CDlgTempoSet dialog(doc, nullptr, nullptr);
    // The accepted ramp above was remembered and could decide how this dialog opens, so the mode
    // is chosen explicitly.
    dialog.setMode(CDlgTempoSet::Fixed);
    type(dialog.first(), 0);
    dialog.accept();
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].stringId, CDlgTempoSet::IDS_MEASURE_RANGE);
    // The message must carry the limits of this score, 1 and 10, filled in when it is shown.
    EXPECT_NE(presenter.shown[0].text.find("1 to 10"), std::string::npos) << presenter.shown[0].text;
}

// The rest at index 5 covers numbers 6 to 9, so number 10 belongs to index 6. Index 9 is checked
// as well because that is where the tempo would land if the number were simply reduced by one.
TEST_F(MeasureDialogs, ACaretBeforeARestDoesNotShiftARangeAfterIt) {
    make(1, 20, 5, 4);
    for (int m = 0; m < 20; ++m) meas(0, m)->m_nTempo = -1;
    CDlgTempoSet dialog(doc, nullptr, nullptr);
    dialog.valueEdit(CDlgTempoSet::IDC_FIXED_VALUE)->setText("90");
    type(dialog.first(), 10);  // displayed 10 = index 6 (the rest covers 6..9)
    type(dialog.last(), 10);
    dialog.accept();
    EXPECT_EQ(meas(0, 6)->m_nTempo, 90);
    EXPECT_EQ(meas(0, 5)->m_nTempo, -1);
    EXPECT_EQ(meas(0, 9)->m_nTempo, -1);
}

// ---- measure numbers --------------------------------------------------------------------------------------

TEST_F(MeasureDialogs, MeasureNumberOptionsRoundTripThroughTheDialog) {
    make(1, 4);
    const struct {
        MeasNumOptions in;
        MeasNumOptions out;
    } cases[] = {
        {{1, 2, 2, 30, 4, 0x0F, 2, {}}, {1, 2, 2, 30, 4, 0x0F, 2, {}}},
        {{0, 3, 1, 5, -1, 0x01, 3, {}}, {0, 3, 1, 5, -1, 0x01, 3, {}}},  // hidden: kept too
        {{1, 1, 1, 5, 0, 0, 1, {}}, {1, 1, 1, 5, 1, 0, 1, {}}},          // interval 0 opens as 1
        {{1, 7, 9, 300, 4, 0, 9, {}}, {1, 3, 2, 100, 4, 0, 3, {}}},      // outside: the nearest item
    };
    for (const auto& c : cases) {
        MeasNumOptions in = c.in;
        // The table leaves the font empty, so the document's own is filled in; it has to pass
        // through the dialog with its height unchanged.
        in.font = doc.m_CtrlTool.measureNumberFont_;
        writeMeasNumOptions(doc.m_CtrlTool, in);
        CDlgMeasNum dialog(doc, nullptr, nullptr);
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        const MeasNumOptions got = readMeasNumOptions(doc.m_CtrlTool);
        EXPECT_EQ(got.shown, c.out.shown);
        EXPECT_EQ(got.horizontal, c.out.horizontal);
        EXPECT_EQ(got.vertical, c.out.vertical);
        EXPECT_EQ(got.distance, c.out.distance);
        EXPECT_EQ(got.interval, c.out.interval);
        EXPECT_EQ(got.flags, c.out.flags);
        EXPECT_EQ(got.shape, c.out.shape);
        EXPECT_EQ(got.font.lfHeight, in.font.lfHeight);
    }
}

// Some controls depend on others: the first flag box blocks the second, the shape needs the frame,
// and the interval stays disabled while it is stored as -1. Hiding the numbers overrides all this
// and disables the listed controls at once.
TEST_F(MeasureDialogs, MeasureNumberEnablingRules) {
    make(1, 4);
    writeMeasNumOptions(doc.m_CtrlTool, {1, 1, 1, 5, -1, 0x01, 0, doc.m_CtrlTool.measureNumberFont_});
    CDlgMeasNum dialog(doc, nullptr, nullptr);
    const auto enabled = [&](int id) { return controlById<QWidget>(dialog, id)->isEnabled(); };
    EXPECT_FALSE(enabled(CDlgMeasNum::IDC_FLAG1));  // 43012 on
    EXPECT_FALSE(enabled(CDlgMeasNum::IDC_SHAPE));  // frame off
    EXPECT_FALSE(enabled(CDlgMeasNum::IDC_INTERVAL));
    controlById<QCheckBox>(dialog, CDlgMeasNum::IDC_FLAG0)->setChecked(false);
    controlById<QCheckBox>(dialog, CDlgMeasNum::IDC_FRAME)->setChecked(true);
    EXPECT_TRUE(enabled(CDlgMeasNum::IDC_FLAG1));
    EXPECT_TRUE(enabled(CDlgMeasNum::IDC_SHAPE));
    // The two radio buttons have consecutive ids, so the one after IDC_SHOWN is the choice to hide
    // the numbers.
    controlById<QAbstractButton>(dialog, CDlgMeasNum::IDC_SHOWN + 1)->click();
    for (const int id : {CDlgMeasNum::IDC_FONT, CDlgMeasNum::IDC_HORIZONTAL, CDlgMeasNum::IDC_DISTANCE, CDlgMeasNum::IDC_FLAG1,
                         CDlgMeasNum::IDC_SHAPE, CDlgMeasNum::IDC_EVERY, CDlgMeasNum::IDC_FRAME})
        EXPECT_FALSE(enabled(id)) << id;
    // The shape is stored with the frame off.
    controlById<QAbstractButton>(dialog, CDlgMeasNum::IDC_SHOWN)->click();
    // The shape must be picked while the frame is on, because its list is disabled otherwise.
    // Removing the frame then clears the flag but leaves the chosen shape stored, ready for when
    // the frame returns.
    controlById<QComboBox>(dialog, CDlgMeasNum::IDC_SHAPE)->setCurrentIndex(2);
    controlById<QCheckBox>(dialog, CDlgMeasNum::IDC_FRAME)->setChecked(false);
    dialog.accept();
    EXPECT_EQ(readMeasNumOptions(doc.m_CtrlTool).shape, 2);
    EXPECT_EQ(readMeasNumOptions(doc.m_CtrlTool).flags & kMeasNumFramed, 0);
}

TEST(MeasNumPreviewDrawing, LinesBarsTextAndShapes) {
    platform::gdi::FixedFontEngine fonts;
    for (int shape = 0; shape < 4; ++shape) {
        auto log = std::make_shared<platform::gdi::CallLog>();
        auto dc = platform::gdi::makeRecordingDC(fonts, log);
        MeasNumPreview p;
        p.framed = true;
        p.shape = shape;
        p.distance = 8;
        p.font.lfHeight = -10;
        drawMeasNumPreview(*dc, CRect(0, 0, 150, 80), p);
        std::string all;
        for (const auto& l : platform::gdi::lines(*log)) all += l + "\n";
        for (const char* line : {"30 145,30", "35 145,35", "40 145,40", "45 145,45", "50 145,50", "15,30 15,50", "135,30 135,50"})
            EXPECT_NE(all.find(line), std::string::npos) << line << "\n" << all;
        // Above: y = 40 - 10 - 10 - 10 = 10 (baseline 18); text width 5, height 10 -> square x 15 + 2 - 5.
        EXPECT_NE(all.find("text \"2\" at 15,18"), std::string::npos) << all;
        // The number's 5 by 10 cell is widened to a square of side 10, from x 12 to 22, and three
        // shapes fill it exactly. The triangle has the same width and height but sits 3 higher,
        // from y 7 to 17.
        const char* shapes[] = {"rect 12,10,22,20", "ellipse 12,10,22,20", "roundrect 12,10,22,20", "polygon 12,17 22,17 17,7"};
        EXPECT_NE(all.find(shapes[shape]), std::string::npos) << shapes[shape] << "\n" << all;
    }
}

}  // namespace
}  // namespace partivona

namespace partivona {
namespace {

// With an ossia selected the dialog works on its two measures and not on the score: positions end
// at 2 and the staff choice is disabled. Seventeen new measures are refused; sixteen bring it to
// 18 while the score keeps its 6.
TEST_F(MeasureDialogs, InsertionIntoAnOssiaTakesAtMostSixteen) {
    make(2, 6);
    doc.JumpToPage(0);
    ASSERT_EQ(doc.InsertOssia(POINT{300, 400}, 0, 0, 2, 3, 0x05, 0, 60), 1);
    // Checked before the dialog is built, because the expectations that follow hold just for a
    // selected ossia.
    ASSERT_EQ(doc.IsOssiaSelected(), 1);
    CDlgMeasIns dialog(doc, nullptr, nullptr);
    EXPECT_EQ(dialog.positionMaximum(), 2);
    EXPECT_FALSE(dialog.staves()->isEnabled());
    EXPECT_FALSE(dialog.allStaves()->isEnabled());
    ASSERT_EQ(dialog.staves()->count(), 1);
    type(dialog.count(), 17);
    dialog.accept();
    EXPECT_EQ(shownIds(), std::vector<std::uint32_t>{IDS_OSSIA_INSERT_LIMIT});
    EXPECT_EQ(doc.GetMeasCountInOssia(), 2);
    type(dialog.count(), 16);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(doc.GetMeasCountInOssia(), 18);
    EXPECT_EQ(count(), 6);
    EXPECT_EQ(CDlgMeasIns::remembered().count, 1);  // not stored for an ossia
}

TEST_F(MeasureDialogs, MeasureNumberOptionsSurviveSaveLoadAndUndo) {
    make(1, 4);
    // Taken before the dialog runs, as the values that undo must bring back at the end.
    const MeasNumOptions before = readMeasNumOptions(doc.m_CtrlTool);
    {
        CDlgMeasNum dialog(doc, nullptr, nullptr);
        controlById<QAbstractButton>(dialog, CDlgMeasNum::IDC_SHOWN)->click();
        // This list counts from 0 but the stored value from 1, so item 2 is stored as 3. The shape
        // list below has no such shift: item 3 is stored as 3.
        controlById<QComboBox>(dialog, CDlgMeasNum::IDC_HORIZONTAL)->setCurrentIndex(2);
        controlById<QAbstractButton>(dialog, CDlgMeasNum::IDC_BELOW)->click();
        controlById<QLineEdit>(dialog, CDlgMeasNum::IDC_DISTANCE)->setText("17");
        controlById<QAbstractButton>(dialog, CDlgMeasNum::IDC_EVERY)->click();
        controlById<QLineEdit>(dialog, CDlgMeasNum::IDC_INTERVAL)->setText("5");
        controlById<QCheckBox>(dialog, CDlgMeasNum::IDC_FRAME)->setChecked(true);
        controlById<QComboBox>(dialog, CDlgMeasNum::IDC_SHAPE)->setCurrentIndex(3);
        dialog.accept();
    }
    EXPECT_EQ(doc.m_CtrlTool.slotByte_, 1);
    // Two options share a word in the first and last values. 0x00020003 is vertical 2 in the high
    // half and horizontal 3 in the low half; 0x00030008 is shape 3 above the flags, with 8 being
    // the frame flag. Saved data uses this packing, so the halves must not change places.
    EXPECT_EQ(doc.m_CtrlTool.fourValues_[0], 0x00020003u);
    EXPECT_EQ(doc.m_CtrlTool.fourValues_[1], 17u);
    EXPECT_EQ(doc.m_CtrlTool.fourValues_[2], 5u);
    EXPECT_EQ(doc.m_CtrlTool.fourValues_[3], 0x00030008u);

    platform::ByteWriter out;
    doc.m_CtrlTool.Write(out);
    // Reading into a new object makes sure that the values compared below come from the written
    // bytes and not from the tool the dialog edited.
    CKvCtrlTool loaded;
    platform::ByteReader in(out.buffer());
    ASSERT_GT(loaded.Read(in, kOptionsVersionBlockC), 0);
    const MeasNumOptions back = readMeasNumOptions(loaded);
    EXPECT_EQ(back.shown, 1);
    EXPECT_EQ(back.horizontal, 3);
    EXPECT_EQ(back.vertical, 2);
    EXPECT_EQ(back.distance, 17);
    EXPECT_EQ(back.interval, 5);
    EXPECT_EQ(back.flags, kMeasNumFramed);
    EXPECT_EQ(back.shape, 3);

    // The options must have been recorded as an undo step by the dialog's OK, although no measure
    // changed. Undo brings back the values taken at the start, and redo the distance of 17.
    ASSERT_EQ(doc.IsMultiEnableUndo(), 1);
    doc.MultiUndoStart();
    const MeasNumOptions undone = readMeasNumOptions(doc.m_CtrlTool);
    EXPECT_EQ(undone.shown, before.shown);
    EXPECT_EQ(undone.horizontal, before.horizontal);
    EXPECT_EQ(undone.distance, before.distance);
    EXPECT_EQ(undone.interval, before.interval);
    EXPECT_EQ(undone.shape, before.shape);
    doc.MultiRedoStart();
    EXPECT_EQ(readMeasNumOptions(doc.m_CtrlTool).distance, 17);
}

}  // namespace
}  // namespace partivona
