// The caret and pointer record, the beat readouts, and the counts and selection ranges of the document.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/editing/tests/selection_fixture.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_system.h"

using testing_doc::SelDoc;

namespace {

TEST(Caret, PositionIsKeptInsideTheMeasure) {
    SelDoc d;
    d.doc.JumpToPage(0);
    int height = 0;
    struct Case {
        short pos, stored;
    };
    // Positions are held within 0 to 254. The case that needs no correction comes last, because
    // the check of the x coordinate below relies on 128 still being stored.
    for (const Case c : {Case{300, 254}, Case{-5, 0}, Case{128, 128}}) {
        d.doc.m_wCaretPos = c.pos;
        d.doc.GetCaretPos(height);
        EXPECT_EQ(d.doc.m_wCaretPos, c.stored) << c.pos;
    }
    EXPECT_EQ(height, 20 * 100 / 25) << "four spaces of a full-size staff";
    const CKvBlock& block = *d.doc.m_pCurBlock;
    const CKvMeas& m = *d.doc.m_pCurMeas;
    // The staff and measure offsets are relative to the block's corner. Within the measure the
    // caret runs over the width behind the header, in 256ths: 128 is the middle.
    EXPECT_EQ(d.doc.m_ptCaret.y, block.m_rcBlock.top + block.m_arrStaffY[0]);
    EXPECT_EQ(d.doc.m_ptCaret.x,
              block.m_rcBlock.left + block.m_arrMeasX[0] + m.m_nHeaderWidth + (m.m_nRealWidth * 128 >> 8));
    // Indices beyond the block are repaired to its last row and column.
    d.doc.m_nCurStaff = 9;
    d.doc.m_nCurMeas = 9;
    d.doc.GetCaretPos(height);
    EXPECT_EQ(d.doc.m_nCurStaff, 1);
    EXPECT_EQ(d.doc.m_nCurMeas, 2);
    EXPECT_EQ(d.doc.m_wCaretMeasNo, 3);
}

// 18 measures make three pages of two blocks with three measures each. Measure numbers passed to
// JumpToMeas count from 1, while page, block and column indices count from 0: measure 5 is index
// 4, so block 1, column 1.
TEST(Caret, JumpsToPagesAndMeasures) {
    SelDoc d(2, 18);
    d.doc.JumpToPage(99);
    EXPECT_EQ(d.doc.m_nCurPage, 2);
    EXPECT_EQ(d.doc.m_wCaretMeasNo, 13);
    d.doc.JumpToPage(-1);
    EXPECT_EQ(d.doc.m_nCurPage, 0);
    RECT rc{};
    d.doc.AddSelRect(4, &rc, nullptr, d.system().GetStaff(0), nullptr);
    EXPECT_EQ(d.doc.JumpToMeas(5), 1);
    EXPECT_EQ(d.doc.m_pSelRectArray->GetSize(), 1) << "same page: records kept";
    EXPECT_EQ(d.doc.m_nCurBlock, 1);
    EXPECT_EQ(d.doc.m_nCurMeas, 1);
    EXPECT_EQ(d.doc.m_pCurMeas, &d.meas(0, 4));
    // The return value tells how far the caret went: 1 for the same page, 2 for another page, -1
    // for a number out of range. OneStepMeas below answers in the same way.
    EXPECT_EQ(d.doc.JumpToMeas(8), 2);
    EXPECT_EQ(d.doc.m_nCurPage, 1);
    EXPECT_EQ(d.doc.m_pSelRectArray->GetSize(), 0) << "another page: records removed";
    EXPECT_EQ(d.doc.OneStepMeas(1), 1);
    EXPECT_EQ(d.doc.m_wCaretMeasNo, 7);
    EXPECT_EQ(d.doc.OneStepMeas(1), 2);
    EXPECT_EQ(d.doc.m_wCaretMeasNo, 6);
    // A refused number still moves the caret, here to the last page. That is why the jump to
    // measure 18 afterwards returns 1 and not 2.
    EXPECT_EQ(d.doc.JumpToMeas(0), -1);
    EXPECT_EQ(d.doc.m_nCurPage, 2) << "out of range: the last page";
    EXPECT_EQ(d.doc.JumpToMeas(18), 1);
    EXPECT_EQ(d.doc.OneStepMeas(2), -1);
}

// The directions of OneStep are 1 up, 2 down, 3 left and 4 right; another value gives -1. A step
// returns 0 inside the measure, 1 when it reaches another measure or row on the page, and 2 when
// it changes the page.
TEST(Caret, StepsLeftRightUpAndDown) {
    SelDoc d(2, 18);
    d.doc.JumpToMeas(18);
    d.doc.m_wCaretPos = 250;
    EXPECT_EQ(d.doc.OneStep(4), -1) << "nothing right of the score's end";
    EXPECT_EQ(d.doc.m_wCaretMeasNo, 18);
    EXPECT_EQ(d.doc.m_wCaretPos, 250);

    CKvMeas& fourth = d.meas(0, 3);
    d.add(fourth, MsgKind::Note, 40, 0);
    d.add(fourth, MsgKind::Note, 180, 0);
    d.doc.JumpToMeas(5);
    EXPECT_EQ(d.doc.OneStep(3), 1);
    EXPECT_EQ(d.doc.m_pCurMeas, &fourth);
    // Measure 5 has no messages, so the step left enters measure 4 at its rightmost position.
    // Asking from 256, beyond the largest position, finds that same place.
    EXPECT_EQ(d.doc.m_wCaretPos, fourth.GetMsgOfLeftPos(256));
    EXPECT_EQ(d.doc.OneStep(3), 0) << "to the next position on the left";
    EXPECT_LT(d.doc.m_wCaretPos, fourth.GetMsgOfLeftPos(256));
    EXPECT_EQ(d.doc.OneStep(9), -1);

    // Down through the rows, into the next block, onto the next page; and back up.
    d.doc.JumpToMeas(5);
    d.doc.m_nCurStaff = 0;
    // Setting the index alone does not move the caret pointers; the second jump brings them in
    // line with row 0.
    d.doc.JumpToMeas(5);
    EXPECT_EQ(d.doc.OneStep(2), 1);
    EXPECT_EQ(d.doc.m_nCurStaff, 1);
    EXPECT_EQ(d.doc.OneStep(2), 2);
    EXPECT_EQ(d.doc.m_nCurPage, 1);
    EXPECT_EQ(d.doc.m_nCurStaff, 0);
    EXPECT_EQ(d.doc.OneStep(1), 2);
    EXPECT_EQ(d.doc.m_nCurPage, 0);
    EXPECT_EQ(d.doc.m_nCurBlock, 1);
    // One step up already leaves block 1, so crossing back to page 0 put the caret on row 0 of
    // that block, not on its last row. It also stands in column 0 by now, although the walk began
    // in column 1.
    EXPECT_EQ(d.doc.OneStep(1), 1);
    EXPECT_EQ(d.doc.m_nCurBlock, 0);
    EXPECT_EQ(d.doc.m_nCurStaff, 1) << "the last row of the block above";
    EXPECT_EQ(d.doc.m_wCaretMeasNo, 1) << "the same column";
    EXPECT_EQ(d.doc.OneStep(1), 1);
    EXPECT_EQ(d.doc.m_nCurStaff, 0);
    EXPECT_EQ(d.doc.OneStep(1), -1) << "the top of the score";
}

TEST(Caret, BeatsTicksAndThePointerRecord) {
    SelDoc d;
    d.doc.JumpToPage(0);
    CKvMeas& m = *d.doc.m_pCurMeas;
    m.m_nBeats = 3;
    m.m_nBeatUnit = 4;
    m.m_nWholeCount = 720;
    struct Case {
        short pos;
        int beat, ticks;
    };
    // The values agree with a beat width of 256 / 3 = 85 positions and 720 / 3 = 240 ticks per
    // beat. Position 100 is in beat 2, and 100 * 720 / 256 = 281 less 240 leaves 41. Position 170
    // starts beat 3, where 478 - 480 would be negative and 0 is expected. Position 255 would be
    // beat 4 by its width and is held at 3.
    for (const Case c : {Case{100, 2, 41}, Case{170, 3, 0}, Case{0, 1, 0}, Case{255, 3, 237}}) {
        d.doc.m_wCaretPos = c.pos;
        EXPECT_EQ(d.doc.GetCusorPak(0), c.beat) << c.pos;
        EXPECT_EQ(d.doc.GetCusorTicks(0), c.ticks) << c.pos;
    }
    // No beats, and more beats than positions, divide by nothing.
    m.m_nBeats = 0;
    d.doc.m_wCaretPos = 200;
    EXPECT_EQ(d.doc.GetCusorPak(0), 1);
    // 256 / 300 is 0 in whole numbers, so a beat has to be at least one position wide: position
    // 200 is then beat 201.
    m.m_nBeats = 300;
    EXPECT_EQ(d.doc.GetCusorPak(0), 201);
    EXPECT_GE(d.doc.GetCusorTicks(0), 0);
    m.m_nBeats = -1;  // 0xFFFF: from the text
    std::strcpy(m.m_szBeatsText, "3+2+2");
    d.doc.m_wCaretPos = 255;
    EXPECT_EQ(d.doc.GetCusorPak(0), 7);
    EXPECT_EQ(d.doc.GetCusorPak(1), 0) << "no pointer record yet";

    const SelDoc::Place at = d.placeOf(m);
    const int bottom = at.block->m_rcBlock.top + at.block->m_arrStaffY[0];
    const int x = at.block->m_rcBlock.left + at.block->m_arrMeasX[0] + 30;
    // Positive offsets go to the nearest step, with 5 rounding up to 10. Negative ones lose their
    // remainder towards zero, so -7 gives 0 and -12 gives -10.
    for (const auto& [dy, snapped] : {std::pair{7, 10}, std::pair{-7, 0}, std::pair{-12, -10}, std::pair{4, 0}, std::pair{5, 10}, std::pair{0, 0}}) {
        d.doc.SetCusorInfo(POINT{x, bottom + dy});
        EXPECT_EQ(d.doc.m_pCursorMeas, &m);
        EXPECT_EQ(d.doc.m_nCursorY, snapped) << dy << " with half spaces of 10";
    }
    d.system().GetStaff(0)->m_wValue = 0;  // no half space: steps of 6
    for (const auto& [dy, snapped] : {std::pair{7, 6}, std::pair{-7, -6}}) {
        d.doc.SetCusorInfo(POINT{x, bottom + dy});
        EXPECT_EQ(d.doc.m_nCursorY, snapped) << dy;
    }
    short num = 0, den = 0;
    // Measure index 1 is the neighbour of the measure changed above, whose beat count is -1 by
    // now, so the 4 shows that indices count from 0 here.
    EXPECT_EQ(d.doc.GetMeasPak(1, &num, &den), 1);
    EXPECT_EQ(num, 4);
    EXPECT_EQ(d.doc.GetMeasPak(99, &num, &den), 0);
}

TEST(Counts, MeasuresStavesAndTheCaretPage) {
    SelDoc d(2, 20);
    CKvMsg* rest = d.add(d.meas(0, 4), MsgKind::MultiMeasRest, 0, 0);
    rest->m_wValue = 8;
    EXPECT_EQ(d.doc.GetMeasCount(-1, 0), 20);
    // With the second argument set, the measure with the rest counts as the 8 it stands for: 20 -
    // 1 + 8 = 27.
    EXPECT_EQ(d.doc.GetMeasCount(-1, 1), 27);
    EXPECT_EQ(d.doc.GetMeasCount(3, 0), -1);
    EXPECT_EQ(d.doc.GetMeasCountInOssia(), -1);
    EXPECT_EQ(d.doc.GetStavesCount(0), 2);
    EXPECT_EQ(d.doc.GetStaffSelStatus(2, 0), 0);
    EXPECT_EQ(d.doc.GetStaffSelStatus(-1, 0), 0);
    EXPECT_EQ(d.doc.InsertNewMsg(0, 4, rest), nullptr) << "a compressed measure takes nothing";

    d.doc.JumpToPage(3);
    EXPECT_EQ(d.doc.GetCurrentPageNum(), 3);
    // A stale index is pulled back to the last page, and the page pointer is renewed with it. It
    // is spoiled again below because GetCurrentPage has to make the same repair by itself.
    d.doc.m_nCurPage = 9;  // the last pages went
    EXPECT_EQ(d.doc.GetCurrentPageNum(), d.doc.GetPageNum() - 1);
    EXPECT_EQ(d.doc.m_pCurPage, &d.page(static_cast<short>(d.doc.GetPageNum() - 1)));
    d.doc.m_nCurPage = 9;
    EXPECT_EQ(d.doc.GetCurrentPage(), &d.page(static_cast<short>(d.doc.GetPageNum() - 1))) << "repaired, no throw";
    d.doc.JumpToMeas(5);
    EXPECT_EQ(d.doc.GetCurrentMeasNum(), 4);
    d.doc.m_nCurStaff = 1;
    d.doc.JumpToMeas(5);
    EXPECT_EQ(d.doc.GetCurrentStaffNum(), 1);
    EXPECT_EQ(d.doc.GetBlockCountOnCurrentPage(), 2);
    EXPECT_EQ(d.doc.GetMeasCountOnCurrentBlock(), 3);

    EXPECT_EQ(d.doc.GetStaff(2, 0), nullptr);
    EXPECT_EQ(d.doc.GetMeasure(20, 0, 0), nullptr);
    // Measure 3 and staff 1 both exist, so it is the third index that yields null.
    EXPECT_EQ(d.doc.GetMeasure(3, 1, 1), nullptr);
    EXPECT_EQ(d.doc.SetClefToMeas(0, 25, 2), 0) << "mended: a missing measure";
    EXPECT_EQ(d.doc.SetClefToMeas(0, 2, 2), 1);
    EXPECT_EQ(d.meas(0, 2).m_byClef, 2);
    d.doc.SetTimbre(1, 2, 41);
    EXPECT_EQ(d.system().GetStaff(1)->m_abyProgram[2], 41);
    d.doc.SetTimbre(1, 8, 41);
    std::strcpy(d.system().GetStaff(1)->m_szName, "Viola");
    EXPECT_EQ(d.doc.GetStaffName(1, 0), "Viola");
    EXPECT_EQ(d.doc.GetStaffName(5, 0), "");
}

TEST(Counts, SelectionRanges) {
    SelDoc d(2, 40, 2, 10);
    // Distinct start values show that a call returning -1 leaves both outputs alone.
    int first = 77, last = 78;
    EXPECT_EQ(d.doc.GetSelMeasNumRange(first, last), -1);
    EXPECT_EQ(first, 77);
    EXPECT_EQ(last, 78) << "untouched";
    EXPECT_EQ(d.doc.GetSelMeasCount(), -1);
    EXPECT_EQ(d.doc.GetSelStavesCount(0), -1);

    // A rectangle over measures 3 to 5 of both staves.
    d.doc.JumpToPage(0);
    CRect rc = d.cellRect(d.meas(0, 3));
    rc.UnionRect(rc, d.cellRect(d.meas(1, 5)));
    // Drawn in by 2 on each side, the rectangle stays clear of the neighbouring cells. It covers
    // three measures on two staves, hence the count of 6.
    rc.DeflateRect(2, 2);
    d.doc.AddSelRect(1, &rc, nullptr, nullptr, nullptr);
    EXPECT_EQ(d.doc.GetSelMeasCount(), 6);
    EXPECT_EQ(d.doc.GetSelMeasNumRange(first, last), 0);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 5);
    EXPECT_EQ(d.doc.GetSelMeasNumRangeInOssia(first, last), -1);
    EXPECT_EQ(d.doc.GetSelStaffNumRange(first, last), -1) << "no row wholly inside";

    d.doc.RemoveAllSelRect(1, 0);
    RECT none{};
    CKvMeas& seventh = d.meas(0, 7);
    d.doc.AddSelRect(2, &none, &seventh, nullptr, d.placeOf(seventh).block);
    EXPECT_EQ(d.doc.GetSelMeasNumRange(first, last), 0);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(last, 7);
    // A record of type 2, a single measure, gives a range but no count.
    EXPECT_EQ(d.doc.GetSelMeasCount(), -1);

    d.doc.AddSelRect(4, &none, nullptr, d.system().GetStaff(1), nullptr);
    EXPECT_EQ(d.doc.GetSelMeasNumRange(first, last), 0);
    EXPECT_EQ(first, 7) << "the first record decides";
    d.doc.RemoveAllSelRect(1, 0);
    d.doc.AddSelRect(4, &none, nullptr, d.system().GetStaff(1), nullptr);
    EXPECT_EQ(d.doc.GetSelMeasNumRange(first, last), 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 39);
    EXPECT_EQ(d.doc.GetSelMeasCount(), 40);
    ASSERT_EQ(d.doc.GetPageNum(), 2);
    // One staff record covers the staff on both pages and yields an entry for each, so the valid
    // indices for GetSelStaffNum are 0 and 1, and 2 throws.
    EXPECT_EQ(d.doc.GetSelStavesCount(0), 2) << "once per page";
    EXPECT_EQ(d.doc.GetSelStaffNum(1), 1);
    EXPECT_THROW(d.doc.GetSelStaffNum(2), quorbel::InvalidArgument);
    EXPECT_EQ(d.doc.GetSelStaffNumRange(first, last), 0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(d.doc.GetStaffSelStatus(1, 0), 1);
    EXPECT_EQ(d.doc.IsStaffVisible(), 0);
    d.doc.GetPage(1)->GetBlock(0)->DeleteStaff(0, 1);
    // The result turns from 0 to 1 once a block has lost a staff row, so 1 goes with a hidden
    // staff.
    EXPECT_EQ(d.doc.IsStaffVisible(), 1) << "a covered block hides a staff";

    // A staff of one block: its measures.
    d.doc.RemoveAllSelRect(1, 0);
    CKvBlock& second = *d.page(0).GetBlock(1);
    // Type 3 needs the block as well as the staff: the selection ends with that block's ten
    // measures, where type 4 takes the staff through the whole score.
    d.doc.AddSelRect(3, &none, nullptr, d.system().GetStaff(0), &second);
    EXPECT_EQ(d.doc.GetSelMeasCount(), 10);
    EXPECT_EQ(d.doc.GetSelMeasNumRange(first, last), 0);
    EXPECT_EQ(first, second.m_nFirstMeas);
    EXPECT_EQ(last, second.m_nFirstMeas + 9);

    // The whole current page.
    d.doc.SelectCurrentPage();
    // The record of type 3 was still in the list, so selecting the page replaces the selection and
    // does not add to it.
    EXPECT_EQ(d.doc.m_pSelRectArray->GetSize(), 1);
    EXPECT_EQ(d.doc.GetSelMeasCount(), 40) << "both staves of the page's 20 measures";
    EXPECT_EQ(d.doc.IsSelected(), 1);
}

TEST(Counts, WholeStaffOnThreePages) {
    SelDoc d(2, 18);
    ASSERT_EQ(d.doc.GetPageNum(), 3);
    RECT none{};
    d.doc.AddSelRect(4, &none, nullptr, d.system().GetStaff(1), nullptr);
    // Has to hold before the loop runs, since GetSelStaffNum throws for an index past the count.
    ASSERT_EQ(d.doc.GetSelStavesCount(-1), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d.doc.GetSelStaffNum(i), 1);
}

}  // namespace
