/*
 * Drives the page, staff and connection dialogs from code: a test builds a small score, fills a
 * dialog's controls, calls accept() or another entry point, and compares the result with fixed
 * expectations. The fixture owns the score and offers a text fingerprint of it, so "nothing
 * changed" and "undo restored it" become plain string comparisons. Messages the dialogs raise pile
 * up in the presenter, and tests that provoke several in a row clear it in between. The dialogs
 * also keep their last settings in static storage, which the fixture resets before a test runs. A
 * dialog works on the score it was built with, so make() has to come first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "app/editing/dialogs/page_layout_dlgs.h"
#include "app/editing/dialogs/staff_attr_dlgs.h"
#include "app/editing/dialogs/staff_ins_del_dlg.h"
#include "app/editing/tests/dialog_look.h"
#include "engine/editing/drum_table.h"
#include "engine/editing/tests/doc_fixture.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_page.h"
#include "platform/gdi/qt_font_engine.h"
#include "platform/gdi/recording_device.h"

namespace partivona {
namespace {

using testing_dialogs::DialogTest;

// A score of staves named "S1", "S2", ... laid out blocksPerPage systems of measPerBlock measures a page;
// the automatic block reflow off, undo on.
class StructureDialogs : public DialogTest {
public:
    // The remembered values outlive a dialog and even a test, so they are reset here; otherwise a
    // test that leaves a default untouched would depend on what ran before it. The automatic block
    // count is switched off so that the layout stays the one make() asked for.
    void SetUp() override {
        DialogTest::SetUp();
        savedAuto_ = CKvCtrlTool::m_fIsAutoBlockCount;
        CKvCtrlTool::m_fIsAutoBlockCount = 0;
        CDlgScoreType::remembered() = {};
        CDlgPageIns::remembered() = {};
        CDlgPageDel::rememberedMode() = 0;
        CDlgStaffIns::remembered() = {};
        CDlgStaffDel::rememberedMode() = 0;
        CDlgConnectStaves::rememberedKind() = 0;
    }
    // The drum table pointer is cleared because the tests hand over the address of a vector local
    // to their body, which is gone once the body returns. A later test must not find that pointer
    // still set.
    void TearDown() override {
        CKvCtrlTool::m_fIsAutoBlockCount = savedAuto_;
        SetDrumTable(nullptr);
        SetDrumIndex(0);
        DialogTest::TearDown();
    }
    // Geometry goes in before CreateDocument, so the score is laid out with it: 40 measures at 4
    // per system and 2 systems per page give 10 systems on 5 pages. Undo is switched on last, so
    // building and naming leave no step to count. A second call replaces doc and destroys the old
    // score; dialogs and staff pointers taken from that one must not be used again. A failed
    // ASSERT leaves only this function, not the calling test.
    void make(int staves, int measures, int blocksPerPage = 10, int measPerBlock = 4) {
        doc = std::make_unique<CKvDoc>();
        testing_doc::setGeometry(*doc, blocksPerPage, measPerBlock);
        ASSERT_EQ(doc->CreateDocument(static_cast<short>(staves), measures, 1, 4, 4), 1);
        for (int s = 0; s < staves; ++s) std::snprintf(staff(s)->m_szName, sizeof staff(s)->m_szName, "S%d", s + 1);
        doc->m_bUndoOn = 1;
    }
    // Looks the staff up in the current doc on each call. Fetch it again after an edit or a make()
    // instead of keeping the pointer.
    CKvStaff* staff(int s) { return doc->GetStaff(static_cast<short>(s), 0); }
    int staves() { return doc->GetStavesCount(0); }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (int s = 0; s < staves(); ++s) out.emplace_back(staff(s)->m_szName);
        return out;
    }
    // What the dialogs change: every staff's kind, lines, size word, view and join bytes, head and channel,
    // and the measures of every system, page by page.
    std::string fingerprint() {
        // Byte fields are cast to int because a stream would print them as characters. Only what
        // is written here can be compared: of the channels just the first is included, so an edit
        // to another one needs its own check.
        std::ostringstream out;
        for (int s = 0; s < staves(); ++s) {
            const CKvStaff* st = staff(s);
            out << st->m_szName << ":" << int(st->m_byStaffType) << "," << int(st->m_byClef) << "," << int(st->m_byLines)
                << "," << st->m_wValue << "," << int(st->m_byVisible) << "," << int(st->m_byJoinBegin) << ","
                << int(st->m_byJoinEnd) << "," << int(st->m_byJoinMember) << "," << st->headSize() << ","
                << int(st->m_abyChannel[0]) << "," << st->GetMeasNum() << "|";
        }
        // The slash is written once per page, before its systems, so that a page without systems
        // still shows. Two systems of 4 measures followed by a blank page read "/4 4 /".
        for (short p = 0; p < doc->GetPageNum(); ++p) {
            out << "/";
            for (short b = 0; b < doc->GetPage(p)->GetBlockNum(); ++b) out << doc->GetPage(p)->GetBlock(b)->m_nMeasNum << " ";
        }
        return out.str();
    }
    // Keeps the order of appearance and any repeats, so comparing with a one-element vector also
    // proves that no second message came up.
    std::vector<std::uint32_t> shownIds() const {
        std::vector<std::uint32_t> ids;
        for (const auto& m : presenter.shown) ids.push_back(m.stringId);
        return ids;
    }
    // Sets the text straight into the edit field, so values outside the range can be entered; the
    // dialog has to catch them later.
    static void type(const SpinEdit& edit, int value) { edit.edit->setText(QString::number(value)); }
    // The dialog OK leaves one undo step: undo gives the score before, redo the one after.
    void expectOneStep(const std::function<void()>& ok) {
        // Notes whether an undo was already available. If none was, a leftover second step would
        // show as 1 instead of 0 after the undo; if one was, the fingerprint comparison has to
        // reveal it. The final redo leaves the score in its edited state, so consecutive calls
        // build on one another.
        const std::string before = fingerprint();
        const int earlier = doc->IsMultiEnableUndo();
        ok();
        const std::string after = fingerprint();
        ASSERT_NE(after, before);
        ASSERT_EQ(doc->IsMultiEnableUndo(), 1);
        doc->MultiUndoStart();
        EXPECT_EQ(fingerprint(), before);
        EXPECT_EQ(doc->IsMultiEnableUndo(), earlier) << "one step only";
        doc->MultiRedoStart();
        EXPECT_EQ(fingerprint(), after);
    }

    // Null until make() runs, so staff(), names() and fingerprint() need a make() first.
    std::unique_ptr<CKvDoc> doc;
    // Value of the static flag before the test, put back in TearDown.
    int savedAuto_ = 0;
};

// ---- systems and pages ------------------------------------------------------------------------------------

TEST_F(StructureDialogs, SystemsPerPageKeepTheRowLimitInBothScopes) {
    // Rows are staves times systems per page: 8 x 17 = 136 is refused, 8 x 16 = 128 passes.
    make(8, 40);
    for (const int scope : {0, 1}) {
        presenter.shown.clear();
        {
            // The refused dialog lives in its own block, so it is gone before the accepted one is
            // built on the same score.
            CDlgScoreType dialog(*doc, nullptr, nullptr);
            dialog.scope()->button(scope)->setChecked(true);
            type(dialog.count(), 17);  // 136 rows
            const std::string before = fingerprint();
            dialog.accept();
            EXPECT_EQ(shownIds(), std::vector<std::uint32_t>{IDS_TOO_MANY_ROWS}) << scope;
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(fingerprint(), before);
            // Both scopes share one score, so the second pass starts with the undo step that the
            // first pass left by its accepted 16.
            EXPECT_EQ(doc->IsMultiEnableUndo(), scope == 0 ? 0 : 1) << "a refusal opens no step";
        }
        CDlgScoreType dialog(*doc, nullptr, nullptr);
        dialog.scope()->button(scope)->setChecked(true);
        type(dialog.count(), 16);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << scope;
        EXPECT_EQ(CDlgScoreType::remembered().count, 16);
        EXPECT_EQ(CDlgScoreType::remembered().scope, scope);
    }
    EXPECT_EQ(doc->m_pFileInfo->blocksPerPage_, 16);
}

TEST_F(StructureDialogs, MeasuresPerSystemReachTheScoreOrThirtyTwo) {
    // The maximum is the smaller of the measure count and 32: 20 gives 20, 50 gives 32, 2 gives 2.
    const struct {
        int measures, maximum;
    } cases[] = {{20, 20}, {50, 32}, {2, 2}};
    for (const auto& c : cases) {
        make(1, c.measures);
        CDlgMeasPerBlock dialog(*doc, nullptr, nullptr);
        EXPECT_EQ(dialog.maximum(), c.maximum) << c.measures;
        // One above the maximum is refused, and the same dialog then takes the maximum. A QDialog
        // that has not finished reports Rejected, which is why the refusal is tested as "not
        // Accepted".
        type(dialog.count(), c.maximum + 1);
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        presenter.shown.clear();
        dialog.scope()->button(1)->setChecked(true);
        type(dialog.count(), c.maximum);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // With 20 or 2 measures the first system now holds the whole score; with 50 it holds 32
        // and the rest moves on.
        EXPECT_EQ(doc->GetPage(0)->GetBlock(0)->m_nMeasNum, c.maximum) << c.measures;
    }
}

TEST_F(StructureDialogs, BlankPagesGoAfterTheTypedPage) {
    make(2, 40, 2, 4);  // five pages of two systems
    ASSERT_EQ(doc->GetPageNum(), 5);
    CDlgPageIns dialog(*doc, nullptr, nullptr);
    EXPECT_EQ(dialog.pages(), 5);
    type(dialog.count(), 2);
    // Position counts from 1, and side button 1 means after that page, so the new pages land
    // behind the third.
    type(dialog.position(), 3);
    dialog.side()->button(1)->setChecked(true);
    dialog.blank()->setChecked(true);
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(doc->GetPageNum(), 7);
    // Three old pages, two blank ones without a system, then the two remaining old pages.
    const int blocks[7] = {2, 2, 2, 0, 0, 2, 2};
    for (short p = 0; p < 7; ++p) EXPECT_EQ(doc->GetPage(p)->GetBlockNum(), blocks[p]) << p;
    EXPECT_EQ(CDlgPageIns::remembered().count, 2);
    EXPECT_TRUE(CDlgPageIns::remembered().blank);
}

TEST_F(StructureDialogs, PageInsertionRefusedByItsNumbersOpensNoStep) {
    // Eight measures at 4 per system and one system per page make 2 pages, so position 9 lies
    // outside the score.
    make(1, 8, 1, 4);
    CDlgPageIns dialog(*doc, nullptr, nullptr);
    type(dialog.position(), 9);
    const std::string before = fingerprint();
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(fingerprint(), before);
    EXPECT_EQ(doc->IsMultiEnableUndo(), 0);
}

TEST_F(StructureDialogs, PageDeletionKeepsAPage) {
    // The score has 5 pages. The ranges 1..5 and 5..1 both cover it and are refused; 4..2 counts
    // as 2..4 and removes three, leaving 2. The current-page case removes one page and leaves 4,
    // whatever the range fields hold.
    const struct {
        int mode, first, last;
        bool refused;
        int pagesAfter;
    } cases[] = {
        {CDlgPageDel::Range, 1, 5, true, 5},
        {CDlgPageDel::Range, 5, 1, true, 5},
        {CDlgPageDel::Range, 2, 5, false, 1},
        {CDlgPageDel::Range, 4, 2, false, 2},  // ends typed backwards
        {CDlgPageDel::CurrentPage, 0, 0, false, 4},
    };
    for (const auto& c : cases) {
        make(1, 40, 2, 4);
        presenter.shown.clear();
        CDlgPageDel dialog(*doc, nullptr, nullptr);
        dialog.setMode(static_cast<CDlgPageDel::Mode>(c.mode));
        type(dialog.first(), c.first);
        type(dialog.last(), c.last);
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, !c.refused) << c.first << ".." << c.last;
        EXPECT_EQ(shownIds(), c.refused ? std::vector<std::uint32_t>{IDS_DELETE_EVERYTHING} : std::vector<std::uint32_t>{});
        EXPECT_EQ(doc->GetPageNum(), c.pagesAfter) << c.first << ".." << c.last;
    }
    // Four measures fill a single system on a single page, so deleting the current page would
    // empty the score. The message list needs no clearing here because the last case above is an
    // accepted one; a refused case added at the end would break the comparison below.
    make(1, 4, 2, 4);
    ASSERT_EQ(doc->GetPageNum(), 1);
    CDlgPageDel dialog(*doc, nullptr, nullptr);
    dialog.accept();
    EXPECT_EQ(shownIds(), std::vector<std::uint32_t>{IDS_DELETE_EVERYTHING});
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

TEST_F(StructureDialogs, PageDeletionRangeControlsFollowTheMode) {
    make(1, 40, 2, 4);
    CDlgPageDel dialog(*doc, nullptr, nullptr);
    EXPECT_FALSE(dialog.first().edit->isEnabled());
    EXPECT_FALSE(controlById<QPushButton>(dialog, CDlgPageDel::IDC_GO_LAST)->isEnabled());
    // click() is used instead of setMode() to go through the button itself. The range has to be
    // chosen before the go-last button is pressed, since Qt ignores click() on a disabled button.
    controlById<QRadioButton>(dialog, CDlgPageDel::IDC_RANGE)->click();
    EXPECT_TRUE(dialog.last().edit->isEnabled());
    controlById<QPushButton>(dialog, CDlgPageDel::IDC_GO_LAST)->click();
    // 40 measures at 4 per system and 2 systems per page end on page 5.
    EXPECT_EQ(dialog.last().edit->text(), "5");
}

// ---- staves in and out ------------------------------------------------------------------------------------

TEST_F(StructureDialogs, StaffCountStopsAt127) {
    // One system per page keeps the row count equal to the staff count, so the limit of 127 staves
    // is what decides. 127 - 120 leaves room for 7 single staves.
    make(120, 1, 1, 1);
    CDlgStaffIns dialog(*doc, nullptr, {}, nullptr);
    EXPECT_EQ(dialog.maximum(), 7);
    dialog.kind()->setCurrentIndex(kKindPairs);
    // The count is in pairs here: 4 pairs would make 128 staves, while 3 make 126. The seventh
    // free place stays unused.
    type(dialog.count(), 4);
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted) << "pairs: at most 3";
    EXPECT_EQ(staves(), 120);
    presenter.shown.clear();
    type(dialog.count(), 3);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(staves(), 126);

    make(127, 1, 1, 1);
    presenter.shown.clear();
    CDlgStaffIns full(*doc, nullptr, {}, nullptr);
    EXPECT_FALSE(full.canInsert());
    // exec() has to return by itself when there is no room, since nothing in the test would close
    // the dialog. It reports Accepted although no staff was added, so callers cannot read an
    // insertion from the result; canInsert() tells the two apart.
    EXPECT_EQ(full.exec(), QDialog::Accepted);
    EXPECT_EQ(shownIds(), std::vector<std::uint32_t>{IDS_STAFF_LIMIT});
    EXPECT_EQ(staves(), 127);
}

TEST_F(StructureDialogs, StaffInsertionKeepsTheRowsOfAPage) {
    // Four measures fill just one system, yet the check counts the 5 systems a page is set up for:
    // 20 + 6 staves give 130 rows and are refused, 20 + 5 give 125 and pass.
    make(20, 4, 5, 4);
    {
        CDlgStaffIns dialog(*doc, nullptr, {}, nullptr);
        type(dialog.count(), 6);  // 26 x 5 = 130 rows
        const std::string before = fingerprint();
        dialog.accept();
        EXPECT_EQ(shownIds(), std::vector<std::uint32_t>{IDS_TOO_MANY_ROWS});
        EXPECT_EQ(fingerprint(), before);
        EXPECT_EQ(doc->IsMultiEnableUndo(), 0);
    }
    CDlgStaffIns dialog(*doc, nullptr, {}, nullptr);
    type(dialog.count(), 5);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(staves(), 25);
}

TEST_F(StructureDialogs, TablatureStavesTakeTheirLinesViewAndSpacing) {
    make(5, 4);
    CDlgStaffIns dialog(*doc, nullptr, {}, nullptr);
    // Combo index 2 is S3, and side button 1 puts the new staves after it, at indices 3 and 4.
    dialog.position()->setCurrentIndex(2);
    dialog.side()->button(1)->setChecked(true);
    dialog.kind()->setCurrentIndex(kKindTablature);
    EXPECT_TRUE(dialog.settings()->isEnabled());
    dialog.setTablature(6, 150);
    type(dialog.count(), 2);
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(staves(), 7);
    // Blank entries mark the two inserted staves; those are checked by their fields instead of by
    // name.
    const std::vector<std::string> expected = {"S1", "S2", "S3", "", "", "S4", "S5"};
    for (int s = 0; s < 7; ++s) {
        if (!expected[static_cast<std::size_t>(s)].empty()) EXPECT_EQ(staff(s)->m_szName, expected[static_cast<std::size_t>(s)]);
        else {
            EXPECT_EQ(staff(s)->m_byStaffType, 5) << s;
            EXPECT_EQ(staff(s)->m_byLines, 6) << s;
            // On a tablature staff m_wValue holds the line spacing; on an ordinary one the same
            // field holds the staff size.
            EXPECT_EQ(staff(s)->m_wValue, 150) << s;
            EXPECT_EQ(staff(s)->m_byVisible & 0x06, 0) << "key and time hidden on staff " << s;
            EXPECT_EQ(staff(s)->m_byVisible & 0x01, 1) << s;
        }
    }
    EXPECT_EQ(CDlgStaffIns::remembered().kind, kKindTablature);
}

TEST_F(StructureDialogs, TablatureSettingsAreChecked) {
    // Needs no score, so make() is not called. 301 is just past the upper end of the spacing range
    // and 300 is the end itself, which is allowed.
    CDlgTabSet tab(6, 100, nullptr);
    tab.spacingEdit()->setText("301");
    tab.accept();
    EXPECT_NE(tab.result(), QDialog::Accepted);
    EXPECT_EQ(shownTexts(), std::vector<std::string>{integerRangeMessage(100, 300)});
    tab.spacingEdit()->setText("300");
    tab.linesEdit()->setText("3");
    tab.accept();
    EXPECT_EQ(tab.result(), QDialog::Accepted);
    EXPECT_EQ(tab.lines(), 3);
    EXPECT_EQ(tab.spacing(), 300);
}

TEST_F(StructureDialogs, DrumStaffTakesTheChosenTable) {
    // Declared before the dialog and kept alive through accept(), because SetDrumTable receives
    // the address of this local array.
    DrumTableArray tables;
    for (const char* name : {"Standard", "Room", "Brush"}) {
        tables.push_back(std::make_unique<_DRUMTABLEITEM>());
        std::strcpy(tables.back()->tableName, name);
    }
    SetDrumTable(&tables);
    make(3, 4);
    int openedOn = -1;
    // The callback stands in for the drum table dialog: it notes the index it was opened on and
    // answers with table 2. openedOn starts at -1 so that a callback that never ran cannot pass
    // for one opened on table 0.
    CDlgStaffIns dialog(*doc, nullptr, [&](CKvDoc&, int index, bool second, QWidget*) {
        openedOn = index;
        EXPECT_FALSE(second);
        return std::optional<int>(2);
    }, nullptr);
    dialog.kind()->setCurrentIndex(kKindDrum);
    ASSERT_TRUE(dialog.settings()->isEnabled());
    dialog.settings()->click();
    EXPECT_EQ(openedOn, 0);
    EXPECT_EQ(dialog.drumTable(), 2);
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // Position and side were left alone, and the new staff lands behind the first, at index 1.
    const CKvStaff* drum = staff(1);
    ASSERT_EQ(drum->m_byStaffType, 2);
    ASSERT_GE(drum->headSize(), 2 + 5);
    // The head starts with the table index in two bytes, low byte first, and the table name
    // follows from byte 2. Index 2 is stored as 2, 0, and "Brush" adds five characters, hence the
    // minimum size of 2 + 5.
    EXPECT_EQ(drum->head()[0] | drum->head()[1] << 8, 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(drum->head().data() + 2), "Brush");
}

TEST_F(StructureDialogs, StaffDeletionByCheckListAndRange) {
    make(5, 4);
    {
        CDlgStaffDel dialog(*doc, nullptr, nullptr);
        // Items 1 and 3 are S2 and S4. The others are unchecked explicitly, so the outcome does
        // not rest on how the list opens.
        for (int i = 0; i < 5; ++i) dialog.staves()->item(i)->setCheckState(i == 1 || i == 3 ? Qt::Checked : Qt::Unchecked);
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"S1", "S3", "S5"}));
    // Three staves are left by now, so 1..3 and 3..1 both mean all of them. Checking nothing is
    // refused too, with a message of its own.
    const struct {
        int mode, first, last;
        bool checkAll;
        std::uint32_t message;
    } refusals[] = {
        {CDlgStaffDel::Checked, 1, 1, true, IDS_DELETE_EVERYTHING},
        {CDlgStaffDel::Checked, 1, 1, false, CDlgStaffDel::IDS_NO_STAFF_CHECKED},
        {CDlgStaffDel::Range, 1, 3, false, IDS_DELETE_EVERYTHING},
        {CDlgStaffDel::Range, 3, 1, false, IDS_DELETE_EVERYTHING},
    };
    for (const auto& c : refusals) {
        presenter.shown.clear();
        CDlgStaffDel dialog(*doc, nullptr, nullptr);
        dialog.setMode(static_cast<CDlgStaffDel::Mode>(c.mode));
        for (int i = 0; i < 3; ++i) dialog.staves()->item(i)->setCheckState(c.checkAll ? Qt::Checked : Qt::Unchecked);
        type(dialog.first(), c.first);
        type(dialog.last(), c.last);
        const std::string before = fingerprint();
        dialog.accept();
        EXPECT_EQ(shownIds(), std::vector<std::uint32_t>{c.message});
        EXPECT_EQ(fingerprint(), before);
    }
    CDlgStaffDel dialog(*doc, nullptr, nullptr);
    dialog.setMode(CDlgStaffDel::Range);
    // Of S1, S3 and S5, the backwards range 3..2 removes the last two. The numbers are positions
    // in the present score, not the digits in the names.
    type(dialog.first(), 3);
    type(dialog.last(), 2);
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(names(), (std::vector<std::string>{"S1"}));
    EXPECT_EQ(CDlgStaffDel::rememberedMode(), CDlgStaffDel::Range);
}

// ---- staff attributes -------------------------------------------------------------------------------------

TEST_F(StructureDialogs, KindAndClefFollowEachOther) {
    make(2, 4);
    // Nothing is accepted in this test; it only follows how the two combo boxes update each other.
    CDlgStaffViewAttr dialog(*doc, nullptr, {}, nullptr);
    EXPECT_EQ(dialog.kind()->currentIndex(), CDlgStaffViewAttr::Ordinary);
    dialog.setKind(CDlgStaffViewAttr::Tablature);
    EXPECT_EQ(dialog.clef()->currentIndex(), CDlgStaffViewAttr::kTabClefIndex);
    EXPECT_TRUE(dialog.settings()->isEnabled());
    // An ordinary clef turns a tablature staff back into an ordinary one.
    dialog.setClef(1);
    EXPECT_EQ(dialog.kind()->currentIndex(), CDlgStaffViewAttr::Ordinary);
    dialog.setClef(CDlgStaffViewAttr::kDrumClefIndex);
    EXPECT_EQ(dialog.kind()->currentIndex(), CDlgStaffViewAttr::Drum);
    dialog.setClef(3);
    EXPECT_EQ(dialog.clef()->currentIndex(), CDlgStaffViewAttr::kDrumClefIndex) << "a drum staff keeps clefs 2 and 8";
    // Clef index 1 is taken on a drum staff, where index 3 was just turned down and left the
    // selection as it was.
    dialog.setClef(1);
    EXPECT_EQ(dialog.clef()->currentIndex(), 1);
    // The kind goes back to ordinary first, because a drum staff accepts only its own two clefs.
    dialog.setKind(CDlgStaffViewAttr::Ordinary);
    dialog.setClef(CDlgStaffViewAttr::kClef10Index);
    EXPECT_EQ(dialog.kind()->currentIndex(), CDlgStaffViewAttr::Clef10);
    dialog.setKind(CDlgStaffViewAttr::Drum);
    EXPECT_EQ(dialog.clef()->currentIndex(), CDlgStaffViewAttr::kDrumClefIndex);
    dialog.setKind(CDlgStaffViewAttr::Ordinary);
    EXPECT_EQ(dialog.clef()->currentIndex(), 0) << "the percussion clef falls back";
}

TEST_F(StructureDialogs, KindChangesThatTheStaffCannotTakeAreRefused) {
    // Refusals run in both directions: a staff with type byte 6 cannot become tablature or either
    // drum kind, and staves with type bytes 2, 4 or 5 cannot become Clef10. The two directions
    // have separate messages.
    const struct {
        int typeByte, kind;
        std::uint32_t message;
    } cases[] = {
        {6, CDlgStaffViewAttr::Tablature, CDlgStaffViewAttr::IDS_CLEF10_STAFF},
        {6, CDlgStaffViewAttr::Drum, CDlgStaffViewAttr::IDS_CLEF10_STAFF},
        {6, CDlgStaffViewAttr::DrumOwnClef, CDlgStaffViewAttr::IDS_CLEF10_STAFF},
        {2, CDlgStaffViewAttr::Clef10, CDlgStaffViewAttr::IDS_CLEF10_REFUSED},
        {4, CDlgStaffViewAttr::Clef10, CDlgStaffViewAttr::IDS_CLEF10_REFUSED},
        {5, CDlgStaffViewAttr::Clef10, CDlgStaffViewAttr::IDS_CLEF10_REFUSED},
    };
    for (const auto& c : cases) {
        make(2, 4);
        presenter.shown.clear();
        // The type byte is written before the dialog is built, so the dialog opens on a staff of
        // that type. The fingerprint is taken after this write and therefore compares against the
        // altered staff.
        staff(0)->m_byStaffType = static_cast<std::uint8_t>(c.typeByte);
        CDlgStaffViewAttr dialog(*doc, nullptr, {}, nullptr);
        dialog.kind()->setCurrentIndex(c.kind);
        const std::string before = fingerprint();
        dialog.accept();
        EXPECT_EQ(shownIds(), std::vector<std::uint32_t>{c.message}) << c.typeByte << " " << c.kind;
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(fingerprint(), before);
    }
}

TEST_F(StructureDialogs, TablatureStaffBecomesOneAndKeepsItsSpacing) {
    make(2, 4);
    {
        CDlgStaffViewAttr dialog(*doc, nullptr, {}, nullptr);
        dialog.setKind(CDlgStaffViewAttr::Tablature);
        dialog.setTablature(4, 250);
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(staff(0)->m_byStaffType, 5);
    EXPECT_EQ(staff(0)->m_byLines, 4);
    EXPECT_EQ(staff(0)->m_wValue, 250);
    // Opened again and confirmed: the spacing stays.
    CDlgStaffViewAttr again(*doc, nullptr, {}, nullptr);
    EXPECT_EQ(again.tabSpacing(), 250);
    // Size and tablature spacing share m_wValue. Typing 60 as the size checks that confirming a
    // tablature staff writes the spacing back, not the size: the field must stay 250.
    type(again.size(), 60);
    again.accept();
    ASSERT_EQ(again.result(), QDialog::Accepted);
    EXPECT_EQ(staff(0)->m_wValue, 250);
    EXPECT_EQ(staff(0)->m_byLines, 4);
}

TEST_F(StructureDialogs, ViewOptionsAndSizeAreWritten) {
    make(2, 4);
    CDlgStaffViewAttr dialog(*doc, nullptr, {}, nullptr);
    dialog.staff()->setCurrentIndex(1);
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(dialog.option(k)->isChecked()) << "a new staff hides nothing";
    dialog.option(1)->setChecked(true);
    type(dialog.size(), 75);
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // A set bit means shown, a checked option means hidden. Option 1 clears bit 0x02, so the low
    // three bits go from 7 to 5.
    EXPECT_EQ(staff(1)->m_byVisible & 7, 5);
    EXPECT_EQ(staff(1)->m_wValue, 75);
    EXPECT_EQ(staff(0)->m_wValue, 100);
    // The same dialog is accepted a second time. Its result is still Accepted from the first time,
    // so the refusal is read from the last message instead.
    type(dialog.size(), 49);
    dialog.accept();
    EXPECT_EQ(shownTexts().back(), integerRangeMessage(50, 100));
}

TEST_F(StructureDialogs, ChosenDrumTableWritesHeadAndChannel) {
    // Both maps are filled with kDrumNone, so the two tables differ by name alone.
    DrumTableArray tables;
    for (const char* name : {"Standard", "Room"}) {
        tables.push_back(std::make_unique<_DRUMTABLEITEM>());
        std::strcpy(tables.back()->tableName, name);
        std::memset(tables.back()->keyMap, kDrumNone, sizeof tables.back()->keyMap);
        std::memset(tables.back()->defaultHeads, kDrumNone, sizeof tables.back()->defaultHeads);
    }
    SetDrumTable(&tables);
    make(2, 4);
    CDlgStaffViewAttr dialog(*doc, nullptr, {}, nullptr);
    dialog.setKind(CDlgStaffViewAttr::Drum);
    // Picks the table directly, as no chooser callback was passed to this dialog.
    dialog.chooseDrumTable(1);
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const CKvStaff* drum = staff(0);
    EXPECT_EQ(drum->m_byStaffType, 2);
    ASSERT_GE(drum->headSize(), 2 + 4);
    EXPECT_EQ(drum->head()[0] | drum->head()[1] << 8, 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(drum->head().data() + 2), "Room");
    // Checks the whole channel array, as fingerprint() looks at the first entry only.
    for (const std::uint8_t channel : drum->m_abyChannel) EXPECT_EQ(channel, 9);
}

TEST_F(StructureDialogs, ClefItemsAreCellsOfTheStrip) {
    platform::gdi::FixedFontEngine fonts;
    // The index picks a cell 17 pixels wide from the strip: index 3 is copied from x 51 to 68. In
    // an item 60 wide the cell is centred at (60 - 17) / 2, rounded down to 21. Selection alone
    // changes the background; the different raster operation appears only for the item that is
    // both selected and focused.
    const struct {
        int index;
        bool selected, focused;
        const char* rop;
    } cases[] = {{0, false, false, "00CC0020"}, {3, true, true, "00BB0226"}, {9, true, false, "00CC0020"}};
    for (const auto& c : cases) {
        auto log = std::make_shared<platform::gdi::CallLog>();
        auto dc = platform::gdi::makeRecordingDC(fonts, log);
        drawClefItem(*dc, CRect(0, 0, 60, kClefItemHeight), c.index, clefStrip(kClefStripGeneral), c.selected, c.focused);
        const std::vector<std::string> lines = platform::gdi::lines(*log);
        // Exactly two calls are expected, background first and cell second. The ASSERT stops the
        // test before a shorter log could be indexed out of range.
        ASSERT_EQ(lines.size(), 2u) << c.index;
        EXPECT_NE(lines[0].find(c.selected ? "#00007F" : "#FFFFFF"), std::string::npos) << lines[0];
        char blt[96];
        std::snprintf(blt, sizeof blt, "blt 21,1,38,18 from %d,0,%d,17 rop %s", c.index * 17, c.index * 17 + 17, c.rop);
        EXPECT_EQ(lines[1], blt);
    }
    EXPECT_EQ(clefStripFor(1003), kClefStripPercussion);
    EXPECT_EQ(clefStripFor(1005), kClefStripPercussion);
    EXPECT_EQ(clefStripFor(1004), kClefStripDrum);
    EXPECT_EQ(clefStripFor(1006), kClefStripGeneral);
}

// ---- connections ------------------------------------------------------------------------------------------

TEST_F(StructureDialogs, BraceConnectAndDisconnect) {
    make(5, 4);
    int reindented = 0;
    // The callback counts the calls for a new indent: one for Connect and one for Disconnect.
    CDlgConnectStaves dialog(*doc, nullptr, {[&] { ++reindented; }, {}}, nullptr);
    dialog.setKind(1);
    type(dialog.first(), 4);  // typed backwards
    type(dialog.last(), 2);
    ASSERT_TRUE(dialog.Connect());
    type(dialog.first(), 3);
    type(dialog.last(), 4);
    ASSERT_TRUE(dialog.Disconnect());
    // begin, end, inside bytes of staves 1..5
    const std::uint8_t expected[5][3] = {{0, 0, 0}, {4, 0, 4}, {0, 4, 0}, {0, 0, 0}, {0, 0, 0}};
    for (int s = 0; s < 5; ++s) {
        EXPECT_EQ(staff(s)->m_byJoinBegin, expected[s][0]) << s;
        EXPECT_EQ(staff(s)->m_byJoinEnd, expected[s][1]) << s;
        EXPECT_EQ(staff(s)->m_byJoinMember, expected[s][2]) << s;
    }
    EXPECT_EQ(reindented, 2);
    EXPECT_EQ(CDlgConnectStaves::rememberedKind(), 1);
}

TEST_F(StructureDialogs, SingleStaffConnectionSetsAllThreeBits) {
    // The bit is not simply 1 shifted by the kind: kinds 1 and 2 are swapped, so kind 1 uses 4 and
    // kind 2 uses 2.
    const struct {
        int kind;
        std::uint8_t bit;
        int reindent;
    } cases[] = {{0, 1, 0}, {1, 4, 1}, {2, 2, 1}, {3, 8, 1}};
    for (const auto& c : cases) {
        make(3, 4);
        int reindented = 0;
        CDlgConnectStaves dialog(*doc, nullptr, {[&] { ++reindented; }, {}}, nullptr);
        dialog.setKind(c.kind);
        type(dialog.first(), 2);
        type(dialog.last(), 2);
        ASSERT_TRUE(dialog.Connect());
        EXPECT_EQ(staff(1)->m_byJoinBegin, c.bit);
        EXPECT_EQ(staff(1)->m_byJoinEnd, c.bit);
        EXPECT_EQ(staff(1)->m_byJoinMember, c.bit);
        EXPECT_EQ(staff(0)->m_byJoinMember, 0);
        EXPECT_EQ(reindented, c.reindent) << "bar lines through need no indent";
    }
    make(3, 4);
    CDlgConnectStaves dialog(*doc, nullptr, {}, nullptr);
    // Only three staves exist, so 4 is refused before the score is touched. accept() then closes a
    // dialog that changed nothing.
    type(dialog.last(), 4);
    EXPECT_FALSE(dialog.Connect());
    EXPECT_EQ(shownTexts(), std::vector<std::string>{integerRangeMessage(1, 3)});
    dialog.accept();
    EXPECT_EQ(doc->IsMultiEnableUndo(), 0) << "a run without a change leaves no step";
}

// ---- one undo step each -----------------------------------------------------------------------------------

TEST_F(StructureDialogs, EachOkIsOneUndoStep) {
    // The steps build on one score: 24 measures at 4 per system and 2 systems per page start as 6
    // systems on 3 pages, and 2 measures per system turn them into 12 systems.
    make(4, 24, 2, 4);
    // The dialog lives inside the lambda, so it is destroyed before undo and redo are tried on the
    // score.
    expectOneStep([&] {
        CDlgMeasPerBlock dialog(*doc, nullptr, nullptr);
        dialog.scope()->button(1)->setChecked(true);
        type(dialog.count(), 2);
        dialog.accept();
    });
    expectOneStep([&] {
        CDlgScoreType dialog(*doc, nullptr, nullptr);
        dialog.scope()->button(1)->setChecked(true);
        type(dialog.count(), 3);
        dialog.accept();
    });
    expectOneStep([&] {
        CDlgPageIns dialog(*doc, nullptr, nullptr);
        type(dialog.position(), 1);
        dialog.accept();
    });
    expectOneStep([&] {
        CDlgPageDel dialog(*doc, nullptr, nullptr);
        dialog.setMode(CDlgPageDel::Range);
        type(dialog.first(), 2);
        type(dialog.last(), 2);
        dialog.accept();
    });
    expectOneStep([&] {
        CDlgStaffIns dialog(*doc, nullptr, {}, nullptr);
        dialog.kind()->setCurrentIndex(kKindTablature);
        dialog.setTablature(6, 200);
        type(dialog.count(), 2);
        dialog.accept();
    });
    // Two staves came in and two go out, so the score is back at four.
    expectOneStep([&] {
        CDlgStaffDel dialog(*doc, nullptr, nullptr);
        dialog.setMode(CDlgStaffDel::Range);
        type(dialog.first(), 2);
        type(dialog.last(), 3);
        dialog.accept();
    });
    expectOneStep([&] {
        CDlgStaffViewAttr dialog(*doc, nullptr, {}, nullptr);
        dialog.setKind(CDlgStaffViewAttr::Tablature);
        dialog.option(0)->setChecked(true);
        dialog.accept();
    });
    // Two connections made in one dialog count as a single step. accept() is not called, so the
    // step has to be complete once the dialog is destroyed.
    expectOneStep([&] {
        CDlgConnectStaves dialog(*doc, nullptr, {}, nullptr);
        dialog.setKind(1);
        type(dialog.first(), 1);
        type(dialog.last(), 3);
        dialog.Connect();
        dialog.setKind(2);
        dialog.Connect();
    });
}

TEST_F(StructureDialogs, DialogsLook) {
    // No dialog is accepted here, so all three are built on the same unchanged score.
    make(3, 8, 2, 4);
    CDlgMeasPerBlock perBlock(*doc, nullptr, nullptr);
    testing_dialogs::look(perBlock, "meas_per_block");
    CDlgStaffViewAttr attr(*doc, nullptr, {}, nullptr);
    testing_dialogs::look(attr, "staff_view_attr");
    CDlgConnectStaves connect(*doc, nullptr, {}, nullptr);
    connect.setKind(1);
    testing_dialogs::look(connect, "connect_staves");
}

}  // namespace
}  // namespace partivona
