/*
 * Builds small scores with SelDoc and checks page layout, block rows, chord and caret positions,
 * dragging of a selection and the undo that goes with it. The layout tests set geometry or spacing
 * fields directly, call a method and compare the page, block and caret state it leaves. The drag
 * tests follow a longer path: AddSelRect marks a measure, SelRectMouseDrag fills m_dragSelection
 * from it, and SelRectMouseDrop reads that buffer at the caret and empties it. In meas(staff,
 * measure) both count from 0, while caret measure numbers start at 1.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/editing/tests/selection_fixture.h"
#include "engine/model/kv_file_info.h"

using testing_doc::SelDoc;

namespace {

// Gives the number of measures in each block, in page order; the length of the result is the
// page's block count.
std::vector<int> blockCounts(CKvPage& page) {
    std::vector<int> out;
    for (auto& block : page.m_arrBlock) out.push_back(block->m_nMeasNum);
    return out;
}

// Counts direct members of the measure only; notes held inside a group are not visited.
int noteCount(CKvMeas& meas) {
    int n = 0;
    for (short i = 0; i < meas.GetMsgNum(); ++i)
        if (CKvMsg* m = meas.GetMsg(i); m && m->m_nKind == MsgKind::Note) ++n;
    return n;
}

TEST(UpdatePage, GeometryLaysOutEveryPageAndDropsTheRest) {
    SelDoc d(1, 23, 2, 3);  // 8 blocks, two a page: four pages
    ASSERT_EQ(d.doc.GetPageNum(), 4);
    d.doc.m_pFileInfo->blocksPerPage_ = 5;
    // The current page is one that the new layout drops, so UpdatePage has to move the caret state
    // to a page that remains.
    d.doc.m_pCurPage = d.doc.GetPage(3);
    d.doc.m_nCurPage = 3;
    d.doc.UpdatePage(1);
    ASSERT_EQ(d.doc.GetPageNum(), 2);
    EXPECT_EQ(blockCounts(d.page(0)), (std::vector<int>{3, 3, 3, 3, 3}));
    EXPECT_EQ(blockCounts(d.page(1)), (std::vector<int>{3, 3, 2}));
    EXPECT_EQ(d.page(1).GetBlock(0)->m_nFirstMeas, 15);
    EXPECT_EQ(d.doc.m_wCaretMeasNo, 1);
    EXPECT_EQ(d.doc.m_pCurPage, d.doc.GetPage(0));
    EXPECT_EQ(d.doc.m_pCurBlock, d.page(0).GetBlock(0));
    EXPECT_EQ(d.doc.m_pCurMeas, &d.meas(0, 0));
}

TEST(UpdatePage, WithoutGeometryPagesThatExistKeepPageZerosBlockCount) {
    SelDoc d(1, 30, 4, 3);  // blocks 4, 4, 2 on three pages
    ASSERT_EQ(d.doc.GetPageNum(), 3);
    d.doc.m_pFileInfo->blocksPerPage_ = 2;
    d.doc.m_pFileInfo->measPerBlock_ = 2;
    d.doc.UpdatePage(0);  // 15 blocks of 2 (the last 2 too)
    ASSERT_EQ(d.doc.GetPageNum(), 5);
    // Page 2 also grows to 4 blocks although it held 2. That places 12 of the 15 blocks, and the 3
    // left go to new pages at the geometry's 2 a page.
    for (short p = 0; p < 3; ++p) EXPECT_EQ(d.page(p).GetBlockNum(), 4) << p;
    EXPECT_EQ(d.page(3).GetBlockNum(), 2);
    EXPECT_EQ(d.page(4).GetBlockNum(), 1);
}

TEST(UpdatePage, CountsBelowOneInTheGeometryStillLayOutEveryMeasure) {
    SelDoc d(1, 5, 2, 3);
    d.doc.m_pFileInfo->blocksPerPage_ = 0;
    d.doc.m_pFileInfo->measPerBlock_ = 0;
    d.doc.UpdatePage(1);
    long shown = 0;
    for (short p = 0; p < d.doc.GetPageNum(); ++p)
        for (auto& block : d.page(p).m_arrBlock) shown += block->m_nMeasNum;
    EXPECT_EQ(shown, 5);
}

TEST(BlockRows, LeftIndentAndRowSpacing) {
    SelDoc d(3, 4, 2, 4);
    CKvBlock& block = *d.page(0).GetBlock(0);
    block.m_rcBlock.left = 0;
    block.m_rcBlock.right = 600;
    for (short s = 0; s < 3; ++s) d.meas(s, 0).m_nHeaderWidth = 0;
    block.UpdateStaffLeftIndent(30);
    EXPECT_EQ(block.m_rcBlock.left, 30);
    // The indent leaves a width of 570, and 570 / 4 gives 142. The last entry is the right edge
    // itself, so the last measure takes the remainder and is 144 wide.
    EXPECT_EQ(block.m_arrMeasX, (std::vector<std::uint16_t>{0, 142, 284, 426, 570}));

    d.doc.m_nLineSpace = 8;
    block.StaffSpaceOrder(0);
    // A staff is 4 line spaces high, 32 here, so with a gap of 0 the bottom lines lie 32 apart.
    EXPECT_EQ(block.m_arrStaffY, (std::vector<std::uint16_t>{32, 64, 96}));
    block.StaffOrder();  // staff distance 3: each row 7 spaces below the one before
    EXPECT_EQ(block.m_arrStaffY, (std::vector<std::uint16_t>{32, 88, 144}));
}

TEST(GetChordPos, FromTheRecordOfTheMeasuresStaff) {
    SelDoc d(2, 3, 2, 3);
    d.doc.m_nLineSpace = 8;
    CKvBlock& block = *d.page(0).GetBlock(0);
    block.m_arrChordPos[0]->nDistance = 10;
    // Four spaces of 8 reach the top line, and the distance of 10 goes on top: -(32 + 10).
    EXPECT_EQ(d.doc.GetChordPos(&block, &d.meas(0, 1)), -42);
    d.system().GetStaff(0)->m_wValue = 50;
    // m_wValue scales the staff in percent: half of 32 is 16, and the unscaled 10 makes it -26.
    EXPECT_EQ(d.doc.GetChordPos(&block, &d.meas(0, 1)), -26);
    ASSERT_EQ(block.DeleteStaff(d.system().GetStaff(1)), 1);  // its record goes with the row
    EXPECT_EQ(d.doc.GetChordPos(&block, &d.meas(1, 1)), -1);
    EXPECT_EQ(d.doc.GetChordPos(nullptr, &d.meas(0, 1)), -1);
}

TEST(GetPlayCaretPos, CaretToTheMeasureOnTheLastRow) {
    SelDoc d(2, 12, 2, 3);
    CPoint pt;
    const int height = d.doc.GetPlayCaretPos(4, 4, 0, pt);  // measure 5: page 0, block 1
    EXPECT_EQ(d.doc.m_wCaretMeasNo, 5);
    EXPECT_EQ(d.doc.m_pCurBlock, d.page(0).GetBlock(1));
    EXPECT_EQ(d.doc.m_nCurStaff, 1);
    EXPECT_EQ(pt, d.doc.m_ptCaret);
    CKvBlock& block = *d.page(0).GetBlock(1);
    // From the first staff's top line to the last staff's bottom line.
    EXPECT_EQ(height, block.lastRowY() - (block.rowY(0) - 4 * d.doc.m_nLineSpace));
    d.system().GetStaff(0)->m_wValue = 150;
    // At 150 percent the first staff is 6 line spaces high instead of 4, so its top line lies 2
    // spaces higher.
    EXPECT_EQ(d.doc.GetPlayCaretPos(4, 4, 0, pt), height + 2 * d.doc.m_nLineSpace);

    SelDoc empty(1, 0, 2, 3);
    empty.doc.m_pCurBlock = nullptr;
    EXPECT_EQ(empty.doc.GetPlayCaretPos(0, 4, 0, pt), 0);
}

// The caret on measure m of the first staff, at its start.
void caretTo(SelDoc& d, short m) {
    d.doc.JumpToMeas(m + 1);
    d.doc.m_nCurStaff = 0;
    d.doc.m_wCaretPos = 0;
}

TEST(SelRectMouseDrag, MoveOneMeasureIntoAnotherIsOneUndoStep) {
    SelDoc d(1, 6, 2, 3);
    d.doc.m_bUndoOn = 1;
    d.add(d.meas(0, 1), MsgKind::Note, 20, 0);
    d.add(d.meas(0, 1), MsgKind::Note, 120, 20);
    d.doc.AddSelRect(2, nullptr, &d.meas(0, 1), d.system().GetStaff(0), d.page(0).GetBlock(0));
    // The first argument picks a voice, with 0 taking notes of any voice; the 1 in second place
    // also removes them from the source.
    ASSERT_EQ(d.doc.SelRectMouseDrag(0, 1), 1);
    EXPECT_FALSE(d.doc.m_dragSelection.empty());
    EXPECT_EQ(noteCount(d.meas(0, 1)), 0);
    // The buffer holds its own copy, so the drop needs no selection, only the caret.
    d.doc.RemoveAllSelRect(1, 0);
    caretTo(d, 4);
    ASSERT_EQ(d.doc.SelRectMouseDrop(0, 0, 0), 1);
    EXPECT_TRUE(d.doc.m_dragSelection.empty());
    EXPECT_EQ(noteCount(d.meas(0, 4)), 2);
    d.doc.ResetBackup();
    // A single undo must refill the source and empty the target with no step left over, which
    // shows that drag and drop share one step.
    d.doc.MultiUndoStart();
    EXPECT_EQ(noteCount(d.meas(0, 1)), 2);
    EXPECT_EQ(noteCount(d.meas(0, 4)), 0);
    EXPECT_FALSE(d.doc.IsMultiEnableUndo());
}

TEST(SelRectMouseDrag, CopyKeepsTheSourceAndNothingToDragIsRefused) {
    SelDoc d(1, 6, 2, 3);
    EXPECT_EQ(d.doc.SelRectMouseDrag(0, 0), 0);  // no selection
    d.add(d.meas(0, 0), MsgKind::Note, 20, 0, 2);
    d.doc.AddSelRect(2, nullptr, &d.meas(0, 0), d.system().GetStaff(0), d.page(0).GetBlock(0));
    // The only note is in voice 2. The call still returns 1, so that result does not promise a
    // filled buffer.
    EXPECT_EQ(d.doc.SelRectMouseDrag(1, 0), 1);  // nothing of voice 1: the buffer stays empty
    EXPECT_TRUE(d.doc.m_dragSelection.empty());
    ASSERT_EQ(d.doc.SelRectMouseDrag(0, 0), 1);
    EXPECT_EQ(noteCount(d.meas(0, 0)), 1);
    const std::vector<std::uint8_t>& buffer = d.doc.m_dragSelection;
    ASSERT_GE(buffer.size(), 8u);
    // The first four bytes give the size of the whole buffer, themselves included, low byte first.
    // The cast keeps a top byte of 128 or more out of an int's sign bit.
    EXPECT_EQ(buffer[0] | buffer[1] << 8 | buffer[2] << 16 | static_cast<std::size_t>(buffer[3]) << 24, buffer.size());
    EXPECT_EQ(std::string(buffer.begin() + 4, buffer.begin() + 8), "STAF");
}

TEST(SelRectMouseDrop, WithoutADragOrWithADamagedBufferNothingChanges) {
    SelDoc d(1, 6, 2, 3);
    d.doc.m_bUndoOn = 1;
    d.doc.m_bChanged = 0;
    EXPECT_EQ(d.doc.SelRectMouseDrop(0, 0, 0), 0);
    EXPECT_EQ(d.doc.m_bChanged, 0);
    // The three buffers are too short for the size field, shorter than the size they state, and
    // right in size and tag but followed by unusable data. Each is emptied, so a later drop cannot
    // read it again.
    for (const std::vector<std::uint8_t>& bad : {std::vector<std::uint8_t>{1, 2}, std::vector<std::uint8_t>{200, 0, 0, 0, 'S'},
                                                 std::vector<std::uint8_t>{12, 0, 0, 0, 'S', 'T', 'A', 'F', 9, 9, 9, 9}}) {
        d.doc.m_dragSelection = bad;
        EXPECT_EQ(d.doc.SelRectMouseDrop(0, 0, 0), 0);
        EXPECT_TRUE(d.doc.m_dragSelection.empty());
    }
    EXPECT_EQ(d.doc.m_bChanged, 0);
    EXPECT_EQ(d.doc.closedStepCount(), 0);
}

TEST(ScoreOrder, BlockCenterFitOfTheCurrentPage) {
    SelDoc d(2, 12, 2, 3);
    d.doc.m_bUndoOn = 1;
    for (auto& block : d.page(0).m_arrBlock) block->m_rcBlock.OffsetRect(37, 0);
    EXPECT_EQ(d.doc.ScoreOrder(0), 1);
    for (auto& block : d.page(0).m_arrBlock) EXPECT_EQ(block->m_rcBlock.left, 1);
    d.doc.ResetBackup();
    d.doc.MultiUndoStart();  // the blocks' step
    // The blocks stood at 1 before the shift of 37, so 38 is the position from just before
    // ScoreOrder.
    for (auto& block : d.page(0).m_arrBlock) EXPECT_EQ(block->m_rcBlock.left, 38);

    SelDoc none(1, 0, 2, 3);
    none.doc.m_arrSystem.clear();
    EXPECT_EQ(none.doc.ScoreOrder(0), 0);
}

TEST(CKvPage, UpdateBlockPosRemakesTheBlocksInOrder) {
    SelDoc d(2, 12, 2, 3);
    CKvPage& page = d.page(1);
    // Kept only to compare addresses: the blocks are remade, so pointers taken before
    // UpdateBlockPos must not be used after it.
    const CKvBlock* old = page.GetBlock(0);
    const int firstMeas = page.GetBlock(1)->m_nFirstMeas;
    page.UpdateBlockPos();
    ASSERT_EQ(page.GetBlockNum(), 2);
    EXPECT_NE(page.GetBlock(0), old);
    EXPECT_EQ(page.GetBlock(1)->m_nFirstMeas, firstMeas);
    EXPECT_GT(page.GetBlock(1)->m_rcBlock.top, page.GetBlock(0)->m_rcBlock.top);
}

TEST(CKvSystem, TestSystemStructKeepsOnlyNotesRestsAndChordsInGroups) {
    SelDoc d(2, 3, 2, 3);
    CKvMsg* group = d.add(d.meas(1, 2), MsgKind::Beam, 10, 0);
    d.add(*group, MsgKind::Note, 10, 0);
    // The dynamic lies between the two members that stay, so the check also covers their order
    // after a removal from the middle.
    d.add(*group, MsgKind::Dynamic, 40, 0);
    d.add(*group, MsgKind::Rest, 80, 0);
    d.system().TestSystemStruct();
    std::vector<std::uint8_t> kinds;
    for (short i = 0; i < group->GetMsgNum(); ++i) kinds.push_back(group->GetMsg(i)->m_nKind);
    EXPECT_EQ(kinds, (std::vector<std::uint8_t>{MsgKind::Note, MsgKind::Rest}));
}

}  // namespace
