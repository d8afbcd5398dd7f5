/*
 * Checks how a page places its blocks, keeps its symbols and finds things from a point or a
 * measure. One system of 12 measures serves as the source, and blocks show runs of its measures,
 * given as a first measure and a count. Page coordinates and block coordinates differ by the
 * corner of the block, which for the first block is (1, 50). The margin tests rely on blocks being
 * resized in place when the page edge moves.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/editing/tests/doc_fixture.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_page.h"

namespace {

class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_doc::setGeometry(doc);
        system.m_pDoc = &doc;
        ASSERT_EQ(system.Create(1, 12, 1, 4, 4), 1);
        page.m_pDoc = &doc;
        page.Create(doc.m_pFileInfo);
    }
    static std::vector<int> widths(const CKvBlock& block) {
        std::vector<int> out;
        // m_arrMeasX holds one more entry than there are measures, so each width is the gap
        // between neighbours.
        for (std::size_t i = 1; i < block.m_arrMeasX.size(); ++i) out.push_back(block.m_arrMeasX[i] - block.m_arrMeasX[i - 1]);
        return out;
    }

    CKvDoc doc;
    CKvSystem system;
    CKvPage page;
};

TEST_F(PageTest, BlocksStackBelowEachOther) {
    CKvBlock* first = page.AddBlock(&system, 0, 3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_rcBlock.left, 1);
    EXPECT_EQ(first->m_rcBlock.top, 50);
    EXPECT_EQ(first->m_nMeasCapacity, 3);
    CKvBlock* second = page.AddBlock(&system, 3, 3);
    // last top + last row y + block distance x line spacing + 1
    EXPECT_EQ(second->m_rcBlock.top, 50 + 80 + 4 * 20 + 1);
    auto* moved = new CKvBlock;
    moved->Create(&page, POINT{7, 900}, &system, 6, 3);
    // Adding a finished block answers the new block count. The block keeps its own left of 7, but
    // its top of 900 is replaced by 211 + 80 + 80 = 371, without the extra 1 used above.
    EXPECT_EQ(page.AddBlock(moved, 0), 3);
    EXPECT_EQ(moved->m_rcBlock.top, second->m_rcBlock.top + 80 + 80);
    EXPECT_EQ(moved->m_rcBlock.left, 7);
    // The cast picks the overload that takes a block. A null block is ignored and the count stays
    // 3.
    EXPECT_EQ(page.AddBlock(static_cast<CKvBlock*>(nullptr), 0), 3);
    // An index past the end gives null, while a negative one throws; RemoveBlock below throws past
    // the end too.
    EXPECT_EQ(page.GetBlock(3), nullptr);
    EXPECT_THROW(page.GetBlock(-1), quorbel::InvalidArgument);
    EXPECT_EQ(page.RemoveBlock(1), 2);
    EXPECT_EQ(page.GetBlock(1), moved);
    EXPECT_THROW(page.RemoveBlock(2), quorbel::InvalidArgument);
}

TEST_F(PageTest, LeftMarginNarrowsTheMeasures) {
    struct Case {
        short d;
        std::vector<int> widths;
    };
    // The last measure takes what the equal widths leave over: for 10 the block shrinks to 390,
    // three measures get 98, and 390 - 294 = 96 remains. A negative margin widens the block.
    const Case cases[] = {{10, {98, 98, 98, 96}}, {3, {99, 99, 99, 100}}, {-3, {101, 101, 101, 100}}, {0, {100, 100, 100, 100}}};
    for (const auto& c : cases) {
        CKvPage fresh;
        fresh.m_pDoc = &doc;
        fresh.Create(doc.m_pFileInfo);
        CKvBlock* block = fresh.AddBlock(&system, 0, 4, POINT{0, 0}, 0);
        block->m_arrMeasX = {0, 100, 200, 300, 400};
        block->UpdateMeasXY(1, 0, 1);
        fresh.SetLeftMargin(c.d);
        EXPECT_EQ(widths(*block), c.widths) << c.d;
        EXPECT_EQ(fresh.m_rcPage.left, c.d);
        EXPECT_EQ(block->m_rcBlock.Width(), 400 - c.d);
    }
}

TEST_F(PageTest, FindsTheBlockOfAMeasureInOssiaBlocksToo) {
    page.AddBlock(&system, 0, 3);
    auto* ossia = new CKvBlock;
    ossia->Create(&page, POINT{0, 600}, &system, 5, 2);
    page.AddOssiaBlock(ossia);
    // Starts at neither expected result, so the checks prove that row is written on a hit and on a
    // miss.
    short row = -2;
    EXPECT_EQ(page.GetBlockOfMeas(system.GetMeas(0, 6), &row), ossia);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(page.GetBlockOfMeas(system.GetMeas(0, 9), &row), nullptr);
    EXPECT_EQ(row, -1);
    // The rectangle moves by the block's corner alone; the x of measure 1 inside the block is not
    // added.
    const CRect rc = page.MeasRectToPageRect(system.GetMeas(0, 1), CRect(0, 0, 10, 10));
    EXPECT_EQ(rc, CRect(1, 50, 11, 60));
    EXPECT_TRUE(page.MeasRectToPageRect(system.GetMeas(0, 9), CRect(0, 0, 10, 10)).IsRectEmpty());
}

TEST_F(PageTest, EmptinessCountsPageSymbols) {
    EXPECT_TRUE(page.IsNoStaffPage());
    EXPECT_TRUE(page.IsEmptyPage());
    auto* title = new CKvMsg;
    title->m_nKind = MsgKind::MultiLineText;
    EXPECT_EQ(page.AddMsg(title), 0);
    EXPECT_EQ(title->m_pPage, &page);
    EXPECT_EQ(title->m_nParentType, ObjType::PageSymbolParent);
    // A symbol makes the page non-empty but does not count as a staff.
    EXPECT_TRUE(page.IsNoStaffPage());
    EXPECT_FALSE(page.IsEmptyPage());
    EXPECT_THROW(page.GetMsg(1), quorbel::InvalidArgument);
    page.RemoveMsg(0);
    EXPECT_EQ(page.GetMsgNum(), 0);
}

TEST_F(PageTest, PointLookups) {
    CKvBlock* block = page.AddBlock(&system, 0, 3);
    POINT rel{};
    EXPECT_EQ(page.GetBlockFromPoint(POINT{500, 100}, &rel), block);
    EXPECT_EQ(rel.x, 499);
    EXPECT_EQ(rel.y, 50);
    EXPECT_EQ(page.GetBlockFromPoint(POINT{500, 10}, &rel), nullptr);
    // The block runs from x 1 to 1000, so 999 still falls in its last measure.
    EXPECT_EQ(page.GetMeasFromPoint(POINT{999, 100}, &rel), system.GetMeas(0, 2));
    short row = -1;
    EXPECT_EQ(page.GetCtrlPointedStaff(POINT{1, 50 + 40}, &row), block);
    EXPECT_EQ(row, 0);
    short meas = -1;
    // A point on the bar line at the end of measure 0 belongs to measure 0, not to the one that
    // starts there.
    EXPECT_EQ(page.GetCtrlPointedMeas(POINT{1 + block->m_arrMeasX[1], 50}, &meas, &row), block);
    EXPECT_EQ(meas, 0);
}

}  // namespace

namespace {

TEST_F(PageTest, TopAndBottomMarginsMoveTheEdges) {
    page.AddBlock(&system, 0, 3);
    const CRect before = page.m_rcPage;
    // Top and bottom values are added to the edges with their sign, so -20 raises the bottom; the
    // right margin is subtracted instead.
    page.SetMargin(10, -20, 0, 0);
    EXPECT_EQ(page.m_rcPage, CRect(before.left, before.top + 10, before.right, before.bottom - 20));
    page.SetRightMargin(8);
    EXPECT_EQ(page.m_rcPage.right, before.right - 8);
    EXPECT_EQ(page.GetBlock(0)->m_rcBlock.Width(), 999 - 8);
}

}  // namespace
