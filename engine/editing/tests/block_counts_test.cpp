/*
 * Checks how a document divides its measures into blocks, and its blocks into pages, when either
 * count changes. The tests build a score with make (staves, measures, blocks per page, measures
 * per block), call a setter that returns 1 or 0, and compare the outcome with a Layout: a list of
 * pages, each a list of blocks written as {first measure, measure count}. The last test reads the
 * count back through the selection instead.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/editing/tests/structure_fixture.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_msg.h"

using structure_fixture::Layout;
using structure_fixture::layoutOf;

namespace {

using BlockCounts = structure_fixture::ScoreDoc;

// Inserts a page that holds one Line message and no blocks, which layoutOf shows as an empty page.
// The page goes into the document's page array and is not deleted here.
void addTitlePage(CKvDoc& doc, int at) {
    auto* page = new CKvPage;
    page->m_pDoc = &doc;
    page->Create(doc.m_pFileInfo);
    auto* text = new CKvMsg();
    text->m_nKind = MsgKind::Line;
    page->AddMsg(text);
    doc.m_pPageArray->InsertAt(at, page);
}

TEST_F(BlockCounts, AllBlocksTakeTheNewCount) {
    make(1, 24, 3, 4);
    ASSERT_EQ(layoutOf(doc), (Layout{{{0, 4}, {4, 4}, {8, 4}}, {{12, 4}, {16, 4}, {20, 4}}}));
    ASSERT_EQ(doc.SetAllBlockMeasCount(6), 1);
    // 24 measures at 6 each fill four blocks; a page still takes three, so the fourth opens page
    // 1.
    EXPECT_EQ(layoutOf(doc), (Layout{{{0, 6}, {6, 6}, {12, 6}}, {{18, 6}}}));
    EXPECT_EQ(doc.m_pFileInfo->measPerBlock_, 6);
    EXPECT_EQ(doc.m_bChanged, 1);
}

TEST_F(BlockCounts, MeasuresBehindTheLastBlockAreLaidOut) {
    make(1, 10, 4, 4);
    ASSERT_EQ(layoutOf(doc), (Layout{{{0, 4}, {4, 4}, {8, 2}}}));
    ASSERT_EQ(doc.SetAllBlockMeasCount(3), 1);
    // Three blocks of 3 hold only 9 of the 10 measures, so a fourth block has to be made for the
    // last one.
    EXPECT_EQ(layoutOf(doc), (Layout{{{0, 3}, {3, 3}, {6, 3}, {9, 1}}}));
}

TEST_F(BlockCounts, TheCaretBlockTakesTheCountAndTheLastBlockItsCapacity) {
    make(1, 12, 3, 4);
    doc.m_nCurPage = 0;
    doc.m_nCurBlock = 0;
    doc.m_pCurPage = doc.GetPage(0);
    doc.m_pCurBlock = doc.GetPage(0)->GetBlock(0);
    ASSERT_EQ(doc.SetSelBlockMeasCount(5), 1);
    EXPECT_EQ(layoutOf(doc), (Layout{{{0, 5}, {5, 4}, {9, 3}}}));
    // The last block held 3 measures after the first call, yet it takes 4 again: its capacity
    // counts, not its momentary content.
    ASSERT_EQ(doc.SetSelBlockMeasCount(4), 1);
    EXPECT_EQ(layoutOf(doc), (Layout{{{0, 4}, {4, 4}, {8, 4}}}));
    // Block 1 gives up two measures. The last block is full at 4, and the page already has its
    // three blocks, so measures 10 and 11 go to a new page.
    ASSERT_EQ(doc.SetAnyBlockMeasCount(0, 1, 2), 1);
    EXPECT_EQ(layoutOf(doc), (Layout{{{0, 4}, {4, 2}, {6, 4}}, {{10, 2}}}));
    EXPECT_EQ(doc.SetAnyBlockMeasCount(2, 0, 2), 0) << "no such page";
    EXPECT_EQ(doc.SetAnyBlockMeasCount(0, 4, 2), 0) << "no such block";
}

TEST_F(BlockCounts, BlocksPerPage) {
    make(1, 15, 5, 3);
    ASSERT_EQ(layoutOf(doc), (Layout{{{0, 3}, {3, 3}, {6, 3}, {9, 3}, {12, 3}}}));
    const CRect firstBlock = doc.GetPage(0)->GetBlock(0)->m_rcBlock;
    ASSERT_EQ(doc.SetAllPageBlockCount(2), 1);
    EXPECT_EQ(layoutOf(doc), (Layout{{{0, 3}, {3, 3}}, {{6, 3}, {9, 3}}, {{12, 3}}}));
    EXPECT_EQ(doc.m_pFileInfo->blocksPerPage_, 2);
    EXPECT_EQ(doc.GetPage(0)->GetBlock(0)->m_rcBlock.TopLeft(), firstBlock.TopLeft());
    EXPECT_EQ(doc.GetPage(1)->GetBlock(0)->m_pPage, doc.GetPage(1));
    ASSERT_EQ(doc.SetAllPageBlockCount(5), 1);
    EXPECT_EQ(layoutOf(doc), (Layout{{{0, 3}, {3, 3}, {6, 3}, {9, 3}, {12, 3}}})) << "emptied pages go";
}

TEST_F(BlockCounts, FromTheCaretPageOnLaterPagesKeepTheirCounts) {
    make(1, 18, 2, 3);  // three pages of two blocks
    doc.m_nCurPage = 1;
    doc.m_pCurPage = doc.GetPage(1);
    ASSERT_EQ(doc.SetSelPageBlockCount(1), 1);
    // Only page 1 shrinks to one block. The block it gives up moves on, page 2 keeps two, and the
    // overflow makes a fourth page.
    EXPECT_EQ(layoutOf(doc), (Layout{{{0, 3}, {3, 3}}, {{6, 3}}, {{9, 3}, {12, 3}}, {{15, 3}}}));
    EXPECT_EQ(doc.m_pFileInfo->blocksPerPage_, 2) << "left as it was";
}

TEST_F(BlockCounts, ATitlePageSurvives) {
    make(1, 12, 2, 3);
    addTitlePage(doc, 0);
    ASSERT_EQ(doc.SetAllBlockMeasCount(4), 1);
    EXPECT_EQ(layoutOf(doc), (Layout{{}, {{0, 4}, {4, 4}}, {{8, 4}}}));
    ASSERT_EQ(doc.SetAllPageBlockCount(3), 1);
    EXPECT_EQ(layoutOf(doc), (Layout{{}, {{0, 4}, {4, 4}, {8, 4}}}));
}

TEST_F(BlockCounts, CountsBelowOneAreRefused) {
    make(1, 6, 2, 3);
    const Layout before = layoutOf(doc);
    EXPECT_EQ(doc.SetAllBlockMeasCount(0), 0);
    EXPECT_EQ(doc.SetSelBlockMeasCount(-1), 0);
    EXPECT_EQ(doc.SetAnyBlockMeasCount(0, 0, 0), 0);
    EXPECT_EQ(doc.SetAllPageBlockCount(0), 0);
    EXPECT_EQ(doc.SetSelPageBlockCount(0), 0);
    EXPECT_EQ(layoutOf(doc), before);
    EXPECT_EQ(doc.m_pFileInfo->measPerBlock_, 3);
}

TEST_F(BlockCounts, MeasureCountOfTheFirstSelectedBlock) {
    make(2, 8, 3, 3);
    doc.SetAllBlockMeasCount(3);
    EXPECT_EQ(doc.GetMeasCountOnSelBlock(), 3) << "nothing selected: the geometry";
    // 7 matches no block in the score, so a result of 7 below can only come from this field and a
    // 2 only from the block itself.
    doc.m_pFileInfo->measPerBlock_ = 7;
    auto* staffRecord = new tagSELRECT;
    staffRecord->nType = 4;
    staffRecord->pStaff = staff(1);
    doc.m_pSelRectArray->Add(staffRecord);
    doc.GetPage(0)->GetBlock(0)->DeleteMeas(1);
    EXPECT_EQ(doc.GetMeasCountOnSelBlock(), 2) << "the first block on the first page";
    doc.RemoveAllSelRect(1, 0);
    auto* measRecord = new tagSELRECT;
    measRecord->nType = 2;
    measRecord->pMeas = meas(0, 3);
    doc.m_pSelRectArray->Add(measRecord);
    EXPECT_EQ(doc.GetMeasCountOnSelBlock(), 7) << "single measures are not considered";
}

}  // namespace
