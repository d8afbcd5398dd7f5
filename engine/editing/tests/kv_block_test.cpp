/*
 * Checks how a block turns measures and staves into column boundaries and row positions, and how
 * moves and point lookups use them. A test calls build first, adjusts header widths or endings on
 * the system's measures, then adds an empty block and gives it columns with AddMeas, which lays it
 * out from those values. The expected numbers come from a page 1000 wide with a line spacing of
 * 20, so rows of five lines have their bottom lines at 80, 220 and 360 inside the block.
 * Boundaries and row positions are relative to the block, while its rectangle is in page
 * coordinates.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/editing/tests/doc_fixture.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_page.h"

namespace {

// A page 1000 wide of a document with line spacing 20 and staff distance 3, and a system of `staves`
// staves of `measures` measures.
class BlockTest : public ::testing::Test {
protected:
    // Has to run before emptyBlock, which uses the page and system set up here. A failed ASSERT_EQ
    // leaves only this helper, and the test body goes on.
    void build(short staves, long measures) {
        testing_doc::setGeometry(doc);
        system.m_pDoc = &doc;
        ASSERT_EQ(system.Create(staves, measures, 1, 4, 4), 1);
        page.m_pDoc = &doc;
        page.Create(doc.m_pFileInfo);
    }
    // An empty block over the whole page width at (0, top).
    CKvBlock& emptyBlock(int top = 0) {
        auto* block = new CKvBlock;
        // The two zeros give the block no measures, so a test decides the columns itself through
        // AddMeas.
        block->Create(&page, POINT{0, top}, &system, 0, 0);
        page.AddBlock(block, 1);
        return *block;
    }
    static std::vector<int> bounds(const CKvBlock& block) {
        return std::vector<int>(block.m_arrMeasX.begin(), block.m_arrMeasX.end());
    }

    // The page and the system keep pointers to the document; declared first, it is destroyed last.
    CKvDoc doc;
    CKvSystem system;
    CKvPage page;
};

// The first column gets the header on top of an even share: (1000 - 60) / 3 = 313, so the
// boundaries are 373 and 686, and the last column takes the rounding rest. AddMeas answers the
// number of boundaries, one more than the measures. DeleteMeas takes a count: with two measures
// left the boundary is 60 + 940 / 2 = 530, and without measures just the right edge remains.
TEST_F(BlockTest, EvenLayoutLeavesRoomForTheHeader) {
    build(1, 3);
    system.GetMeas(0, 0)->m_nHeaderWidth = 60;
    CKvBlock& block = emptyBlock();
    EXPECT_EQ(block.AddMeas(3), 4);
    EXPECT_EQ(bounds(block), (std::vector<int>{0, 373, 686, 1000}));
    block.AdjustMeasWidth();
    EXPECT_EQ(bounds(block), (std::vector<int>{0, 352, 675, 1000}));
    block.DeleteMeas(1);
    EXPECT_EQ(bounds(block), (std::vector<int>{0, 530, 1000}));
    block.DeleteMeas(2);
    EXPECT_EQ(bounds(block), (std::vector<int>{1000}));
}

TEST_F(BlockTest, LayoutReachesTheMeasures) {
    build(2, 3);
    CKvBlock& block = emptyBlock(100);
    block.AddMeas(2);
    ASSERT_EQ(block.GetStaffNum(), 2);
    // Rows: bottom lines at (5 - 1) x 20 and 80 + (5 + 3 - 1) x 20.
    EXPECT_EQ(block.rowY(0), 80);
    EXPECT_EQ(block.rowY(1), 220);
    EXPECT_EQ(block.m_rcBlock.bottom, 100 + 220);
    const CKvMeas* upper = system.GetMeas(0, 1);
    const CKvMeas* lower = system.GetMeas(1, 1);
    EXPECT_EQ(upper->m_nLeftInset, 500);
    EXPECT_EQ(upper->m_nTop, 80);
    // The rectangle reaches one unit past the lines, to 80 + 1 below. Row 0 starts at 0, while the
    // lower row starts one above its top line of 140.
    EXPECT_EQ(upper->m_rcMeas, CRect(500, 0, 1000, 81));
    EXPECT_EQ(lower->m_rcMeas, CRect(500, 220 - 1 - 80, 1000, 221));
    // One inner boundary handle, the end handle and one handle per row.
    ASSERT_EQ(block.m_arrMeasCtrl.size(), 2u);
    EXPECT_EQ(block.m_arrMeasCtrl[0]->m_wCtrlType, BlockCtrl::Boundary);
    EXPECT_EQ(block.m_arrMeasCtrl[1]->m_wCtrlType, BlockCtrl::End);
    ASSERT_EQ(block.m_arrStaffCtrl.size(), 2u);
    // A row's handle spans its staff from top line to bottom line, two units to each side of the
    // block's left edge.
    EXPECT_EQ(*block.m_arrStaffCtrl[1], CRect(-2, 140, 2, 220));
}

// Rounds to the nearest multiple of 20 with halves going up, so 10 gives 20 and 30 gives 40;
// negative positions become 0.
TEST_F(BlockTest, QuantisesToTheLineSpacing) {
    build(1, 1);
    const CKvBlock& block = emptyBlock();
    const std::pair<int, int> cases[] = {{25, 20}, {30, 40}, {-25, 0}, {0, 0}, {9, 0}, {10, 20}};
    for (auto [in, out] : cases) EXPECT_EQ(block.GetQuantStaffPos(in), out) << in;
}

TEST_F(BlockTest, BoundaryMovesAreRefusedAcrossTheirNeighbours) {
    build(1, 3);
    system.GetMeas(0, 1)->m_nHeaderWidth = 40;
    CKvBlock& block = emptyBlock();
    block.AddMeas(3);  // 0 333 666 1000
    doc.m_bChanged = 0;
    EXPECT_EQ(block.SetMeasPos(1, POINT{40, 0}, 0), 0);   // not right of x[0] + header
    EXPECT_EQ(block.SetMeasPos(1, POINT{666, 0}, 0), 0);  // not left of x[2]
    EXPECT_EQ(doc.m_bChanged, 0);
    EXPECT_EQ(block.SetMeasPos(1, POINT{41, 0}, 0), 1);
    EXPECT_EQ(block.m_arrMeasX[1], 41);
    EXPECT_EQ(doc.m_bChanged, 1);
    // The end clamps to the page and rescales the inner boundaries.
    EXPECT_EQ(block.SetMeasPos(3, POINT{500, 0}, 0), 1);
    // Halving the width from 1000 to 500 halves the inner boundaries: 41 becomes 20.5, rounded to
    // 21, and 666 becomes 333.
    EXPECT_EQ(bounds(block), (std::vector<int>{0, 21, 333, 500}));
    EXPECT_EQ(block.m_rcBlock.right, 500);
    // Index -1 also means the end boundary, and 5000 is cut to the page width.
    EXPECT_EQ(block.SetMeasPos(-1, POINT{5000, 0}, 0), 1);
    EXPECT_EQ(block.m_arrMeasX[3], 1000);
}

TEST_F(BlockTest, RowMovesKeepTheOrderOfRows) {
    build(3, 1);
    CKvBlock& block = emptyBlock();
    block.AddMeas(1);
    EXPECT_EQ(block.SetStaffPosByDelta(0, 20, 0), 0);
    EXPECT_EQ(block.SetStaffPosByDelta(3, 20, 0), 0);
    // Row 2 stands at 360, so this move would put it at 160, above row 1 at 220.
    EXPECT_EQ(block.SetStaffPosByDelta(2, -200, 0), 0);  // row 2 above row 1
    const int before = block.rowY(2);
    // The distance of 25 is rounded to the line spacing, so the row moves by 20.
    EXPECT_EQ(block.SetStaffPosByDelta(2, 25, 0), 1);
    EXPECT_EQ(block.rowY(2), before + 20);
    EXPECT_EQ(block.rowY(1), 220);
}

// The near lookup picks the closest row and column for points outside the block too, and the exact
// midpoint between two rows goes to the upper one. The relative y counts from the row's bottom
// line. GetMeasFromPoint instead answers null outside, and its row and column outputs may be null.
TEST_F(BlockTest, NearestMeasureNeverMissesInsideARow) {
    build(2, 3);
    CKvBlock& block = emptyBlock(100);
    block.AddMeas(3);
    int row = -1;
    short col = -1;
    POINT rel{};
    EXPECT_EQ(block.GetNearMeasFromPoint(POINT{5000, 100 + 500}, &rel, &row, &col), system.GetMeas(1, 2));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 2);
    EXPECT_EQ(block.GetNearMeasFromPoint(POINT{-50, 100}, &rel, &row, &col), system.GetMeas(0, 0));
    EXPECT_EQ(rel.x, -50);
    EXPECT_EQ(rel.y, 100 - 100 - 80);
    // Halfway between row 0's bottom line (80) and row 1's top line (140) is 110.
    EXPECT_EQ(block.GetNearMeasFromPoint(POINT{10, 100 + 110}, &rel, &row, &col), system.GetMeas(0, 0));
    EXPECT_EQ(block.GetNearMeasFromPoint(POINT{10, 100 + 111}, &rel, &row, &col), system.GetMeas(1, 0));
    EXPECT_EQ(block.GetMeasFromPoint(POINT{400, 100 + 50}, &rel, &row, nullptr), system.GetMeas(0, 1));
    EXPECT_EQ(block.GetMeasFromPoint(POINT{400, 100 + 500}, &rel, nullptr, nullptr), nullptr);
}

TEST_F(BlockTest, RowOperations) {
    build(3, 1);
    auto* block = new CKvBlock;
    page.AddBlock(block, 1);
    block->m_pPage = &page;
    block->m_rcBlock = CRect(0, 0, 1000, 0);
    EXPECT_EQ(block->AddStaff(system.GetStaff(0)), 1);
    EXPECT_EQ(block->AddStaff(system.GetStaff(2)), 2);
    EXPECT_EQ(block->InsertStaff(1, system.GetStaff(1)), 1);
    EXPECT_EQ(block->GetStaff(1), system.GetStaff(1));
    EXPECT_EQ(block->rowY(1), 220);
    EXPECT_EQ(block->rowY(2), 360);
    EXPECT_EQ(block->GetChordDistance(system.GetStaff(0)), 20);
    // Asks for five rows from index 1, but two exist there, so two are removed and counted.
    EXPECT_EQ(block->DeleteStaff(1, 5), 2);
    EXPECT_EQ(block->GetStaffNum(), 1);
    EXPECT_THROW(block->GetStaff(1), quorbel::InvalidArgument);
}

// The ending's mark at 900 is pulled back to 490, ten short of the first column's right edge at
// 500. The second measure's header of 600 exceeds its 500 wide column, so its real width is
// cleared to 0.
TEST_F(BlockTest, LayoutLimitsEndingsAndClearsNarrowMeasures) {
    build(1, 2);
    CKvMeas* first = system.GetMeas(0, 0);
    CKvMeas* second = system.GetMeas(0, 1);
    first->m_byEndingPart = EndingPart::Single;
    first->m_dwMsgID = 900;  // the bracket end the renderer left
    second->m_nHeaderWidth = 600;
    second->m_nRealWidth = 77;
    CKvBlock& block = emptyBlock();
    block.AddMeas(2);  // 0 500 1000
    EXPECT_EQ(first->m_dwMsgID, 490u);
    EXPECT_EQ(second->m_nRealWidth, 0);
    first->m_nRealWidth = 5;
    block.UpdateMeasXY(1, 0, 1);
    EXPECT_EQ(first->m_nRealWidth, 5);  // left alone outside a conversion
    quorbel::engineContext().bEncConverting = true;
    block.UpdateMeasXY(1, 0, 1);
    // The flag lives in the shared engine context and this fixture does not reset it, so it is
    // cleared here before later tests run.
    quorbel::engineContext().bEncConverting = false;
    EXPECT_EQ(first->m_nRealWidth, 500);
}

TEST_F(BlockTest, OssiaBlockReachesBelowItsLastRow) {
    build(1, 1);
    CKvBlock& block = emptyBlock(10);
    // Set before AddMeas, because that call computes the bottom edge, which for this type lies
    // four line spaces below the last row: 10 + 80 + 80 = 170.
    block.m_nBlockType = CKvBlock::kOssiaBlock;
    block.AddMeas(1);
    EXPECT_EQ(block.m_rcBlock.bottom, 10 + 80 + 4 * 20);
}

}  // namespace
