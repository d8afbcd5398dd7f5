/*
 * Checks two ways of recomputing a score's layout. The reflow tests set block rectangles by hand,
 * call the automatic block placement and check tops, page membership and undo. The rescaling tests
 * change the resolution or the staff height and check that sizes in units follow, while positions
 * inside a measure, being fractions of it, stay. Expected values build on the line spacing, which
 * is 20 in the reflow tests and set explicitly in most of the rescaling ones.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "engine/editing/tests/doc_fixture.h"
#include "engine/harmony/custom_symbol.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_page.h"
#include "platform/core/rounding.h"

using testing_doc::newSymbol;
using testing_doc::setGeometry;

namespace quorbel {
// Declared by hand, so this line has to be kept in step with the function's definition.
int staffHeightForSize(int points, int dpiY);
}

namespace {

constexpr int kRowHeight = 80;  // one five-line staff at line spacing 20

// One staff, three blocks of three measures on page 0, laid out at explicit tops (each block 80 high).
struct ReflowDoc {
    CKvDoc doc;
    // Nine measures at three per block give the three blocks. The check is an EXPECT because an
    // ASSERT contains a return statement, which a constructor does not accept.
    explicit ReflowDoc(int blocksPerPage = 10, int measures = 9) {
        setGeometry(doc, blocksPerPage, 3);
        EXPECT_EQ(doc.CreateDocument(1, measures, 1, 4, 4), 1);
        doc.m_bUndoOn = 1;
    }
    CKvBlock& block(int page, int i) { return *doc.GetPage(static_cast<short>(page))->GetBlock(static_cast<short>(i)); }
    void place(int page, int i, int top) { block(page, i).m_rcBlock.SetRect(1, top, 1000, top + kRowHeight); }
};

struct GapCase {
    int distance;     // block distance in line spaces
    int secondTop;    // old top of the second block (the first ends at 130)
    int expectTop;    // its top after the reflow
};

class ReflowGap : public ::testing::TestWithParam<GapCase> {};

// The first block ends at 130. A second block at 170 leaves a gap of 40, which is kept whether the
// set distance is 20 or 200 units. At 130 or 100 there is no gap, so distance 4 gives 130 + 4 * 20
// = 210.
TEST_P(ReflowGap, KeepsTheOldGapOnOnePageElseStacksAtTheDistance) {
    const GapCase c = GetParam();
    ReflowDoc r;
    r.doc.m_pFileInfo->blockDistance_ = static_cast<std::uint16_t>(c.distance);
    ASSERT_EQ(r.doc.GetPage(0)->GetBlockNum(), 3);
    r.place(0, 0, 50);
    r.place(0, 1, c.secondTop);
    // The third block has no gap of its own, so it shows the distance in every case: with distance
    // 1 and the second block at 170 it lands at 170 + 80 + 20 = 270.
    r.place(0, 2, c.secondTop + kRowHeight);  // touching the second block: stacked at the distance
    r.doc.ResetBackup();
    r.doc.AutoSetBlockCount(0, -1);
    EXPECT_EQ(r.block(0, 0).m_rcBlock.top, 50);
    EXPECT_EQ(r.block(0, 1).m_rcBlock.top, c.expectTop);
    EXPECT_EQ(r.block(0, 1).m_rcBlock.Height(), kRowHeight);
    EXPECT_EQ(r.block(0, 2).m_rcBlock.top, c.expectTop + kRowHeight + c.distance * 20);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReflowGap,
                         ::testing::Values(GapCase{1, 170, 170},     // 40 units kept, distance smaller
                                           GapCase{10, 170, 170},    // 40 units kept, distance larger
                                           GapCase{4, 130, 50 + 80 + 80},  // touching: the distance
                                           GapCase{4, 100, 50 + 80 + 80}));  // overlapping: the distance

// Here the old gaps do not count. The distance of 30 is taken in units, not in line spaces, and
// one more unit is added: the tops become 50, 161 and 272.
TEST(Reflow, ByParameterStacksAtDistancePlusOne) {
    ReflowDoc r;
    r.place(0, 0, 50);
    r.place(0, 1, 400);
    r.place(0, 2, 900);
    r.doc.AutoSetBlockCountByParm(60, 30, 0, -1);
    EXPECT_EQ(r.block(0, 1).m_rcBlock.top, 50 + 80 + 30 + 1);
    EXPECT_EQ(r.block(0, 2).m_rcBlock.top, 161 + 80 + 30 + 1);
}

// The third block fits on page 0 once the blocks are stacked anew, so page 1 is left empty and
// removed.
TEST(Reflow, EmptiedPageLeavesAndUndoBringsItBack) {
    ReflowDoc r(2, 9);  // two blocks per page: page 1 holds the third block
    ASSERT_EQ(r.doc.GetPageNum(), 2);
    CKvPage* second = r.doc.GetPage(1);
    r.doc.ResetBackup();
    r.doc.AutoSetBlockCount(0, -1);
    ASSERT_EQ(r.doc.GetPageNum(), 1);
    EXPECT_EQ(r.doc.GetPage(0)->GetBlockNum(), 3);
    // A block that changes pages must have its back pointer changed with it.
    EXPECT_EQ(r.block(0, 2).m_pPage, r.doc.GetPage(0));
    r.doc.MultiUndoStart();
    ASSERT_EQ(r.doc.GetPageNum(), 2);
    // Undo brings back the very same page object, so a removed page has to stay alive as long as
    // undo can reach it.
    EXPECT_EQ(r.doc.GetPage(1), second);
    EXPECT_EQ(r.doc.GetPage(0)->GetBlockNum(), 2);
    r.doc.MultiRedoStart();
    EXPECT_EQ(r.doc.GetPageNum(), 1);
}

TEST(Reflow, BlocksThatNoLongerFitStartANewPage) {
    ReflowDoc small;
    // With the page bottom at 400 there is no room for all three blocks.
    small.doc.GetPage(0)->m_rcPage.bottom = 400;
    for (int i = 0; i < 3; ++i) small.block(0, i).m_rcBlock.SetRect(1, 50 + 250 * i, 1000, 50 + 250 * i + 200);
    small.doc.AutoSetBlockCount(0, -1);
    // The second block keeps its 50-unit gap at 180 (ends at 380); the third would end at 510.
    ASSERT_EQ(small.doc.GetPageNum(), 2);
    EXPECT_EQ(small.block(0, 1).m_rcBlock.top, 180);
    ASSERT_EQ(small.doc.GetPage(1)->GetBlockNum(), 1);
    // The first block of a new page starts at firstLength_; the gap it had to the block before it
    // no longer matters.
    EXPECT_EQ(small.block(1, 0).m_rcBlock.top, small.doc.m_pFileInfo->firstLength_);
    EXPECT_EQ(small.block(1, 0).m_pPage, small.doc.GetPage(1));
}

// The layout overflows just as in the test before, but with no free memory reported no new page
// can be made. The blocks must then all stay on page 0 rather than be lost between pages.
TEST(Reflow, OutOfMemoryForANewPageKeepsEveryBlockOnAPage) {
    ReflowDoc small;
    small.doc.GetPage(0)->m_rcPage.bottom = 400;
    for (int i = 0; i < 3; ++i) small.block(0, i).m_rcBlock.SetRect(1, 50 + 250 * i, 1000, 50 + 250 * i + 200);
    quorbel::engineContext().freeMemoryProbe = [] { return std::int64_t{0}; };
    small.doc.AutoSetBlockCount(0, -1);
    // The engine context outlives this test, so the probe is removed before the first ASSERT; a
    // failing ASSERT returns at once and would leave later tests with no memory.
    quorbel::engineContext().freeMemoryProbe = nullptr;
    ASSERT_EQ(small.doc.GetPageNum(), 1);
    ASSERT_EQ(small.doc.GetPage(0)->GetBlockNum(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(small.block(0, i).m_pPage, small.doc.GetPage(0));
}

// Measure 99 does not exist among the nine, so no block is found to start from and the hand-set
// top of 700 stays.
TEST(Reflow, MeasureBeyondTheScoreLeavesTheLayout) {
    ReflowDoc r;
    r.place(0, 1, 700);
    r.doc.AutoSetBlockCount(99, -1);
    EXPECT_EQ(r.block(0, 1).m_rcBlock.top, 700);
}

// Argument 1 sets the pages side by side: a width of 600 and a space of 50 give left edges 0, 650
// and 1300. Argument 0 puts them all back at left edge 0.
TEST(Reflow, ResetPagePosSpreadsOrStacksThePages) {
    ReflowDoc r(1, 9);
    r.doc.m_pFileInfo->usableWidth_ = 600;
    r.doc.m_pFileInfo->rightMargin_ = 0;
    ASSERT_EQ(r.doc.GetPageNum(), 3);
    for (short p = 0; p < 3; ++p) r.doc.GetPage(p)->m_rcPage.SetRect(0, 0, 600, 800);
    r.doc.ResetPagePos(1);
    EXPECT_EQ(r.doc.GetPage(0)->m_rcPage.left, 0);
    EXPECT_EQ(r.doc.GetPage(1)->m_rcPage.left, 650);
    EXPECT_EQ(r.doc.GetPage(2)->m_rcPage.left, 1300);
    r.doc.ResetPagePos(0);
    for (short p = 0; p < 3; ++p) EXPECT_EQ(r.doc.GetPage(p)->m_rcPage.left, 0);
}

// ---- rescaling -----------------------------------------------------------------------------------------------

TEST(Rescale, StaffHeightFromPointsAndResolution) {
    // A point is 1/72 inch, so 17 points at 96 dpi are 22.67 units, which become 24. Heights come
    // out as multiples of 8 and never below 8: 20 gives 24, 100 gives 104, and size 0 still gives
    // 8.
    struct Case {
        int points, dpi, height;
    };
    for (const Case c : {Case{17, 96, 24}, Case{20, 72, 24}, Case{1, 72, 8}, Case{0, 96, 8}, Case{12, 600, 104}})
        EXPECT_EQ(quorbel::staffHeightForSize(c.points, c.dpi), c.height) << c.points << "pt at " << c.dpi;
}

TEST(Rescale, UpdatePosLogicDotSetsSizesAndKeepsEverySymbol) {
    CKvDoc doc;
    setGeometry(doc);
    ASSERT_EQ(doc.CreateDocument(1, 2, 1, 4, 4), 1);
    // At 96 dpi a font size of 17 gives the staff height 24, and with it line spacing 6 and seven
    // eighths of the height, 21.
    doc.m_nScoreFontSize = 17;
    doc.m_nStaffHeight = 16;
    doc.m_nLineSpace = 4;
    CKvMeas& meas = *doc.mainSystem()->GetMeas(0, 0);
    CKvMsg* note = newSymbol(meas, MsgKind::Note, 3, 1, 100);
    note->m_nY = 6;  // three half spaces of 2
    meas.CKvObject::AddMsg(note, 1, 1);
    CKvMsg* hairpin = newSymbol(meas, MsgKind::Hairpin, 0, 1, 20);
    hairpin->m_nX2 = 72;
    meas.CKvObject::AddMsg(hairpin, 1, 1);
    const std::uint32_t noteId = note->m_dwMsgID;
    const int pageRight = doc.GetPage(0)->m_rcPage.right;

    // The first point is the old resolution and the second the new one, so plain lengths grow by
    // 96/72, as the hairpin's from 72 to 96.
    doc.UpdatePosLogicDot(POINT{72, 72}, POINT{96, 96});
    EXPECT_EQ(doc.m_nStaffHeight, 24);
    EXPECT_EQ(doc.m_nLineSpace, 6);
    EXPECT_EQ(doc.m_nStaffHeight78, 21);
    // The symbol is rescaled in place: its ID still leads to the same object.
    ASSERT_EQ(doc.mainSystem()->GetMsgFromMap(noteId), note);
    EXPECT_EQ(note->m_nKind, MsgKind::Note);
    EXPECT_EQ(note->m_nX, 100);  // positions in a measure are fractions
    EXPECT_EQ(note->m_nY, 9);    // 3 half spaces of 3
    EXPECT_EQ(hairpin->m_nKind, MsgKind::Hairpin);
    EXPECT_EQ(hairpin->m_nX2, 96);
    EXPECT_EQ(doc.GetPage(0)->m_rcPage.right, MulDiv(pageRight, 96, 72));
}

// A custom symbol on a page and one in a measure, rescaled to 600 dpi and back: their drawings and positions
// come back within the rounding of the two multiply-divides.
TEST(Rescale, CustomSymbolsFollowTheResolutionAndComeBack) {
    CKvDoc doc;
    setGeometry(doc);
    ASSERT_EQ(doc.CreateDocument(1, 2, 1, 4, 4), 1);
    CCustomSymbol drawing;
    auto rect = std::make_unique<CCustomSymbolObject>(3, 0, CustomObjectKind::Rectangle, 0, 0, 1, 0, 0, 0, 0);
    rect->points_ = {{0, 0}, {47, 31}};
    // The points are filled in before the stroke is finished, and only then does the object move
    // into the drawing.
    rect->FinishStroke();
    drawing.objects_.push_back(std::move(rect));
    auto texts = std::make_unique<CCustomSymbolObject>();
    texts->kind_ = CustomObjectKind::Texts;
    CCustomSymbolTextObject item;
    item.x_ = 5;
    item.y_ = 9;
    item.width_ = 20;
    item.height_ = 10;
    texts->texts_.push_back(item);
    texts->FinishStroke();
    drawing.objects_.push_back(std::move(texts));

    CKvMeas& meas = *doc.mainSystem()->GetMeas(0, 0);
    CKvMsg* inMeasure = newSymbol(meas, MsgKind::CustomSymbol, 0, 1, -20);
    doc.CreateCustomSymbolMsg(inMeasure, &drawing);
    inMeasure->m_nY = 33;
    meas.CKvObject::AddMsg(inMeasure, 1, 1);
    auto* onPage = new CKvMsg;
    onPage->m_pPage = doc.GetPage(0);
    onPage->m_nX = 301;
    onPage->m_nY = 207;
    CCustomSymbol again;
    // The page symbol is made from a copy of its own, so the two symbols do not share a drawing
    // object.
    again = drawing;
    doc.CreateCustomSymbolMsg(onPage, &again);
    doc.GetPage(0)->AddMsg(onPage);

    const auto drawingOf = [](const CKvMsg& m) { return CCustomSymbol::FromRecord(m.head()); };
    // The starting state is read back from the stored record, so both sides of the later
    // comparison have gone through the same format.
    const std::optional<CCustomSymbol> start = drawingOf(*inMeasure);
    ASSERT_TRUE(start);
    doc.UpdatePosLogicDot(POINT{96, 96}, POINT{600, 600});
    const std::optional<CCustomSymbol> big = drawingOf(*inMeasure);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->objects_[0]->points_[1], CPoint(294, 194)) << "47 x 600 / 96 and 31 x 600 / 96, rounded";
    // The pen scales as well: 3 * 600 / 96 is 18.75, rounded to 19, and on the way back 19 * 96 /
    // 600 is 3.04, which gives 3 again.
    EXPECT_EQ(big->objects_[0]->penWidth_, 19);
    // m_wType holds the record's size, so it must be renewed whenever the drawing is written
    // again.
    EXPECT_EQ(inMeasure->m_wType, inMeasure->headSize());
    EXPECT_EQ(onPage->m_nX, MulDiv(301, 600, 96));
    doc.UpdatePosLogicDot(POINT{600, 600}, POINT{96, 96});
    // Both symbols came from equal drawings, so the one starting state serves for both.
    for (const CKvMsg* m : {static_cast<const CKvMsg*>(inMeasure), static_cast<const CKvMsg*>(onPage)}) {
        const std::optional<CCustomSymbol> back = drawingOf(*m);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->objects_.size(), start->objects_.size());
        for (std::size_t i = 0; i < start->objects_.size(); ++i) {
            const CRect was = start->objects_[i]->GetBoundingRect(0);
            const CRect now = back->objects_[i]->GetBoundingRect(0);
            EXPECT_NEAR(now.left, was.left, 1) << i;
            EXPECT_NEAR(now.top, was.top, 1) << i;
            EXPECT_NEAR(now.right, was.right, 1) << i;
            EXPECT_NEAR(now.bottom, was.bottom, 1) << i;
        }
        EXPECT_EQ(back->objects_[0]->penWidth_, 3);
    }
    EXPECT_NEAR(inMeasure->m_nY, 33, 1);
    EXPECT_EQ(inMeasure->m_nX, -20) << "a measure position is a fraction of the measure";
    EXPECT_NEAR(onPage->m_nX, 301, 1);
    EXPECT_NEAR(onPage->m_nY, 207, 1);
}

// With line spacing 8 a half space is 4, and y 14 is 3.5 of them. It is cut to 3 whole ones, which
// at the new half space of 6 gives 18, where plain scaling would give 21. The stem is no staff
// position and simply grows by 48/32, from -32 to -48.
TEST(Rescale, UpdatePosYASnapsNotesToHalfSpaces) {
    CKvDoc doc;
    setGeometry(doc);
    ASSERT_EQ(doc.CreateDocument(1, 1, 1, 4, 4), 1);
    doc.m_nStaffHeight = 32;
    doc.m_nLineSpace = 8;
    CKvMeas& meas = *doc.mainSystem()->GetMeas(0, 0);
    CKvMsg* note = newSymbol(meas, MsgKind::Note, 3, 1, 10);
    note->m_nY = 14;
    note->m_nStem = -32;
    meas.CKvObject::AddMsg(note, 1, 1);
    doc.UpdatePosYA(48, 1);
    EXPECT_EQ(note->m_nY, 18);
    EXPECT_EQ(note->m_nStem, -48);
    EXPECT_EQ(doc.m_nStaffHeight, 48);
    EXPECT_EQ(doc.m_nLineSpace, 12);
    EXPECT_EQ(doc.m_bChanged, 1);
    doc.UpdatePosYA(48, 0);  // the same height changes nothing
    EXPECT_EQ(note->m_nY, 18);
}

TEST(Rescale, UndoOfAStaffHeightChangeRescalesBack) {
    CKvDoc doc;
    setGeometry(doc);
    ASSERT_EQ(doc.CreateDocument(1, 1, 1, 4, 4), 1);
    doc.m_bUndoOn = 1;
    doc.m_nStaffHeight = 32;
    doc.m_nLineSpace = 8;
    CKvMeas& meas = *doc.mainSystem()->GetMeas(0, 0);
    CKvMsg* note = newSymbol(meas, MsgKind::Note, 3, 1, 10);
    note->m_nY = 16;
    meas.CKvObject::AddMsg(note, 1, 1);
    doc.ResetBackup();
    // The backup is taken before the height changes, since undo returns to the state stored here.
    doc.ObjectBackup(1);
    doc.UpdatePosYA(48, 1);
    // After a backup the live note may be another object than the one first added, so the current
    // one is looked up from the old pointer.
    CKvMsg* live = CKvMeas::GetNewPtr2(note);
    // y 16 is four half spaces of 4, and four of 6 make 24.
    EXPECT_EQ(live->m_nY, 24);
    doc.MultiUndoStart();
    EXPECT_EQ(doc.m_nStaffHeight, 32);
    EXPECT_EQ(doc.m_nLineSpace, 8);
    // The note is fetched through the system again, because a pointer taken before the undo may no
    // longer be the live one.
    EXPECT_EQ(doc.mainSystem()->GetMeas(0, 0)->GetMsg(0)->m_nY, 16);
}

}  // namespace
