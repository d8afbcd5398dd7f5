/*
 * Exercises hiding staves from the blocks of a small score and bringing them back, with the
 * selection queries and view attribute bits that go along. A typical test builds a document, picks
 * staves through AddSelRect, the caret members or a byte mask, runs the call, then compares each
 * block's rows and top with what it expects. Block tops are read before the call because the
 * expected positions are offsets from them. Hiding a row also shifts the blocks further down the
 * page, so several tests check rows and tops together.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/editing/tests/selection_fixture.h"
#include "engine/model/kv_file_info.h"

using testing_doc::SelDoc;

namespace {

// The system indices of the rows a block shows.
std::vector<int> rows(SelDoc& d, CKvBlock& block) {
    // Staves are matched by pointer. The outer loop follows the block's rows, so the result shows
    // their order too: a row put back in the wrong place would give {0, 2, 1}, not {0, 1, 2}.
    std::vector<int> out;
    for (short r = 0; r < block.GetStaffNum(); ++r)
        for (short s = 0; s < d.system().GetStaffNum(); ++s)
            if (block.GetStaff(r) == d.system().GetStaff(s)) out.push_back(s);
    return out;
}

std::vector<int> tops(CKvPage& page) {
    std::vector<int> out;
    for (auto& block : page.m_arrBlock) out.push_back(block->m_rcBlock.top);
    return out;
}

// The tests using StaffHide() or a mask expect lifts in this gap of 60 alone. Those passing 0, 0
// and an empty mask expect 140, the gap plus a staff height of 80.
constexpr int kRowStep = 3 * 20;  // staff distance 3 line spaces of 20

// Three staves, three blocks on one page.
struct HideDoc : SelDoc {
    HideDoc() : SelDoc(3, 9, 3, 3) { doc.JumpToPage(0); }
    CKvBlock& block(short b) { return *page(0).GetBlock(b); }
};

TEST(StaffHide, SelectedStaffLeavesEveryBlockAndLiftsTheLaterOnes) {
    HideDoc d;
    const std::vector<int> before = tops(d.page(0));
    d.doc.AddSelRect(4, nullptr, nullptr, d.system().GetStaff(1), nullptr);
    d.doc.StaffHide();
    for (short b = 0; b < 3; ++b) EXPECT_EQ(rows(d, d.block(b)), (std::vector<int>{0, 2})) << b;
    // Lifts add up down the page: block 1 rises 60 for the row lost above it, block 2 rises 120
    // for two, and block 0 has nothing above it.
    EXPECT_EQ(tops(d.page(0)), (std::vector<int>{before[0], before[1] - kRowStep, before[2] - 2 * kRowStep}));
    EXPECT_EQ(d.doc.m_bChanged, 1);
}

TEST(StaffHide, WholeDocumentFormReadsTheMaskUpToItsFirstOtherByte) {
    struct Case {
        std::vector<std::uint8_t> mask;
        std::vector<int> shown;
    };
    // Byte i stands for staff i and 1 hides it. Reading ends at the first byte that is not 1, so
    // {1, 0, 1} hides only staff 0 and {0, 1} hides nothing.
    const std::vector<Case> cases{
        {{1, 0, 1}, {1, 2}},
        {{1}, {1, 2}},
        {{}, {0, 1, 2}},
        {{0, 1}, {0, 1, 2}},
        {{1, 1}, {2}},
        {{1, 1, 1}, {2}},  // a block keeps one row
    };
    for (const Case& c : cases) {
        HideDoc d;
        const std::vector<int> before = tops(d.page(0));
        d.doc.StaffHide(0, 1, c.mask);
        for (short b = 0; b < 3; ++b) EXPECT_EQ(rows(d, d.block(b)), c.shown) << c.mask.size() << " block " << b;
        // Counted from the rows still shown, since {1, 1, 1} hides two staves, not three. Two
        // blocks lie above block 2, so it then rises 2 * 2 * 60 = 240.
        const int hidden = 3 - static_cast<int>(c.shown.size());
        EXPECT_EQ(d.block(2).m_rcBlock.top, before[2] - 2 * hidden * kRowStep);
    }
}

TEST(StaffHide, SelectionFormNeverTakesABlocksLastRow) {
    SelDoc d(2, 6, 2, 3);
    d.doc.JumpToPage(0);
    d.doc.AddSelRect(4, nullptr, nullptr, d.system().GetStaff(0), nullptr);
    d.doc.AddSelRect(4, nullptr, nullptr, d.system().GetStaff(1), nullptr);
    const std::vector<int> before = tops(d.page(0));
    // Both staves are selected, yet only staff 0 goes: once it is hidden, staff 1 is the block's
    // last row and has to stay.
    d.doc.StaffHide(0, 0, {});
    for (auto& block : d.page(0).m_arrBlock) EXPECT_EQ(rows(d, *block), (std::vector<int>{1}));
    EXPECT_EQ(tops(d.page(0)), (std::vector<int>{before[0], before[1] - 140}));  // the first block's growth
}

TEST(StaffHide, CaretRowWithoutSelection) {
    HideDoc d;
    // With nothing selected, the caret's block and staff name the row to hide, so block 0 keeps
    // all three rows.
    d.doc.m_pCurBlock = &d.block(1);
    d.doc.m_pCurStaff = d.system().GetStaff(2);
    const int top2 = d.block(2).m_rcBlock.top;
    d.doc.StaffHide(0, 0, {});
    EXPECT_EQ(rows(d, d.block(0)), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(rows(d, d.block(1)), (std::vector<int>{0, 1}));
    EXPECT_EQ(d.block(2).m_rcBlock.top, top2 - 140);
}

TEST(StaffVisible, HiddenRowsComeBackInSystemOrder) {
    HideDoc d;
    // Kind 3 is given a block as well as a staff, which limits the hiding to block 0.
    d.doc.AddSelRect(3, nullptr, nullptr, d.system().GetStaff(1), &d.block(0));
    d.doc.StaffHide(0, 0, {});
    ASSERT_EQ(rows(d, d.block(0)), (std::vector<int>{0, 2}));
    EXPECT_EQ(d.block(0).m_arrStaffY, (std::vector<std::uint16_t>{80, 220}));
    const int top1 = d.block(1).m_rcBlock.top;
    d.doc.RemoveAllSelRect(1, 0);
    d.doc.m_pCurBlock = &d.block(0);
    d.doc.StaffVisible(0, 0, {});
    EXPECT_EQ(rows(d, d.block(0)), (std::vector<int>{0, 1, 2}));
    // The row goes back at the old place of the row now at its index; the rows after it move down by
    // the block distance (4 line spaces).
    EXPECT_EQ(d.block(0).m_arrStaffY, (std::vector<std::uint16_t>{80, 220, 300}));
    // Block 1 moves down by the same 80 that pushed the last row from 220 to 300.
    EXPECT_EQ(d.block(1).m_rcBlock.top, top1 + 80);
    EXPECT_EQ(d.block(0).m_arrChordPos.size(), 3u);

    SelDoc none(1, 3, 2, 3);
    // Without a system there are no staves to show, and the call must leave the changed flag
    // alone.
    none.doc.m_arrSystem.clear();
    none.doc.m_bChanged = 0;
    none.doc.StaffVisible();
    EXPECT_EQ(none.doc.m_bChanged, 0);
}

TEST(StaffVisible, ExportedFormRebuildsThePages) {
    HideDoc d;
    d.doc.StaffHide(0, 1, std::vector<std::uint8_t>{1});
    d.doc.StaffVisible();
    for (short b = 0; b < 3; ++b) EXPECT_EQ(rows(d, d.block(b)), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(d.doc.m_wCaretMeasNo, 1);
}

TEST(CKvBlockSelection, SelectedRowsAndHiddenRowsUnderTheSelection) {
    HideDoc d;
    CKvBlock& block = d.block(1);
    EXPECT_FALSE(block.IsStaffSelected(nullptr));
    d.doc.AddSelRect(3, nullptr, nullptr, d.system().GetStaff(2), &block);
    EXPECT_TRUE(block.IsStaffSelected(nullptr));
    EXPECT_TRUE(block.IsStaffSelected(d.system().GetStaff(2)));
    EXPECT_FALSE(block.IsStaffSelected(d.system().GetStaff(0)));
    EXPECT_FALSE(d.block(0).IsStaffSelected(nullptr));
    EXPECT_EQ(block.GetSelStaff(), d.system().GetStaff(2));
    // True means that the block has hidden staves to bring back, not that its staves are showing;
    // it turns true once staff 0 is deleted below.
    EXPECT_FALSE(block.IsStaffVisible());  // it hides nothing
    block.DeleteStaff(d.system().GetStaff(0));
    EXPECT_TRUE(block.IsStaffVisible());
    // A rectangle over the second row of block 0.
    d.doc.RemoveAllSelRect(1, 0);
    CKvBlock& first = d.block(0);
    // The rectangle covers the 10 units above the second row's bottom line, so it touches that row
    // and no other.
    RECT rc{first.m_rcBlock.left + 10, first.m_rcBlock.top + first.rowY(1) - 10, first.m_rcBlock.left + 20,
            first.m_rcBlock.top + first.rowY(1)};
    d.doc.AddSelRect(1, &rc, nullptr, nullptr, nullptr);
    EXPECT_EQ(first.GetSelStaff(), d.system().GetStaff(1));
}

TEST(IsEnableStaffHide, TheFirstBlockShowingTheStaffDecides) {
    SelDoc d(2, 6, 2, 3);
    d.doc.JumpToPage(0);
    CKvBlock& first = *d.page(0).GetBlock(0);
    ASSERT_EQ(first.DeleteStaff(d.system().GetStaff(0)), 1);
    EXPECT_EQ(d.doc.IsEnableStaffHide(), 0);  // nothing selected
    d.doc.AddSelRect(4, nullptr, nullptr, d.system().GetStaff(1), nullptr);
    EXPECT_EQ(d.doc.IsEnableStaffHide(), 0);  // block 0 shows it alone, block 1 would allow it
    d.doc.RemoveAllSelRect(1, 0);
    d.doc.AddSelRect(4, nullptr, nullptr, d.system().GetStaff(0), nullptr);
    // Block 0 no longer shows staff 0, so block 1 decides, and there staff 1 would remain.
    EXPECT_EQ(d.doc.IsEnableStaffHide(), 1);
}

TEST(CKvBlockDeleteStaff, RowNamePointAndChordRecordGoTogether) {
    HideDoc d;
    CKvBlock& block = d.block(0);
    // Each name point carries its row number as x, so the check after the deletion can tell that
    // entry 1 went and entry 2 moved up.
    for (int r = 0; r < 3; ++r) {
        block.m_arrStaffNamePt.push_back(std::make_unique<CPoint>(r, r));
        block.m_arrStaffNameCtrl.push_back(std::make_unique<CKvCtrlPoint>());
    }
    SelDoc other(1, 3, 2, 3);
    // A staff of another document is not in the block, so the result is 0 and nothing is removed.
    EXPECT_EQ(block.DeleteStaff(other.system().GetStaff(0)), 0);
    EXPECT_EQ(block.DeleteStaff(d.system().GetStaff(1)), 1);
    EXPECT_EQ(block.DeleteStaff(d.system().GetStaff(1)), 0);
    EXPECT_EQ(rows(d, block), (std::vector<int>{0, 2}));
    ASSERT_EQ(block.m_arrStaffNamePt.size(), 2u);
    EXPECT_EQ(block.m_arrStaffNamePt[1]->x, 2);
    EXPECT_EQ(block.m_arrStaffNameCtrl.size(), 2u);
    EXPECT_EQ(block.GetChordDistance(d.system().GetStaff(1)), -1);
    EXPECT_EQ(block.m_arrChordPos.size(), 2u);
}

TEST(GetSelStaff, TheHandleLeftOfTheFirstBoundary) {
    HideDoc d;
    CKvBlock& block = d.block(1);
    const int x0 = block.m_rcBlock.left + block.m_arrMeasX[0];
    const int y1 = block.m_rcBlock.top + block.rowY(1);
    CKvBlock* found = nullptr;
    EXPECT_EQ(d.doc.GetSelStaff(POINT{x0 - 5, y1 - 10}, &found), d.system().GetStaff(1));
    EXPECT_EQ(found, &block);
    // 21 units left of the boundary is beyond the handle, and a miss also resets the caller's
    // block pointer to null.
    EXPECT_EQ(d.doc.GetSelStaff(POINT{x0 - 21, y1 - 10}, &found), nullptr);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(d.doc.GetSelStaff(POINT{x0 - 5, y1}, nullptr), nullptr);  // the bottom line is outside
}

TEST(ViewAttributes, StaffAndMeasureBits) {
    SelDoc d(2, 6, 2, 3);
    d.doc.m_bUndoOn = 1;
    // Staff: a control bit lets its value bit through.
    d.doc.SetStaffViewAttr(1, 0x10 | 0x20 | 0x02, 0, 80);
    // Bits 4 and 5 of 0x32 open bits 0 and 1, which take the values 0 and 1 from the low half;
    // starting at 0x0F that gives 0x0E.
    EXPECT_EQ(d.system().GetStaff(1)->m_byVisible, 0x0E);
    EXPECT_EQ(d.system().GetStaff(1)->m_wValue, 80);
    int size = -1;
    EXPECT_EQ(d.doc.GetStaffViewAttr(1, size), 0x0E);
    EXPECT_EQ(size, -1);
    EXPECT_EQ(d.doc.GetStaffViewAttr(5, size), 0);
    EXPECT_EQ(d.doc.GetStaffViewAttr(-1, size), 0);  // no ossia
    d.doc.SetStaffViewAttr(7, 0xF0, 0, 50);          // past the last staff: nothing
    EXPECT_EQ(d.system().GetStaff(0)->m_byVisible, 0x0F);

    struct Case {
        std::uint8_t start, change, expected;
    };
    // Measures use the same control bits but also store them: the high half of the change replaces
    // the old one. So 0x0F with 0x80 clears bit 3 and keeps the 8, giving 0x87, while 0x1F with
    // 0x01 opens no bit and drops the old 1, giving 0x0F.
    for (const Case c : {Case{0x0F, 0x01, 0x0F}, Case{0x1F, 0x01, 0x0F}, Case{0x0F, 0x10, 0x1E}, Case{0x0E, 0x11, 0x1F},
                         Case{0x0F, 0x80, 0x87}, Case{0x0F, 0x00, 0x0F}}) {
        d.meas(0, 2).m_byDisplayFlags = c.start;
        d.doc.ResetBackup();
        d.doc.SetMeasViewAttr(0, 2, 2, c.change);
        EXPECT_EQ(d.doc.GetMeasViewAttr(0, 2), c.expected) << int(c.start) << " " << int(c.change);
    }
    d.doc.ResetBackup();
    d.doc.MultiUndoStart();  // each measure change is a snapshot
    EXPECT_EQ(d.doc.GetMeasViewAttr(0, 2), 0x0F);
    d.doc.SetMeasViewAttr(0, 4, 3, 0x10);  // first past last: none
    EXPECT_EQ(d.doc.GetMeasViewAttr(0, 3), 0x0F);
    EXPECT_EQ(d.doc.GetMeasViewAttr(0, 99), 0);
}

}  // namespace
