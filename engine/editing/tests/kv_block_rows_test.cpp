#include <gtest/gtest.h>

#include <vector>

#include "engine/editing/tests/doc_fixture.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_page.h"

// Row moves by position, the selection test of a row and the x shift of grouped symbols.
namespace {

// A page of a document with line spacing 20 holding two blocks of a three-staff system.
struct Scene {
    Scene() {
        testing_doc::setGeometry(doc);
        system.m_pDoc = &doc;
        system.Create(3, 6, 1, 4, 4);
        page.m_pDoc = &doc;
        page.Create(doc.m_pFileInfo);
        first = page.AddBlock(&system, 0, 3);
        second = page.AddBlock(&system, 3, 3);
    }
    // The union of the shown measure rectangles of row r, relative to the block.
    CRect rowRect(const CKvBlock& block, short r) const {
        CRect all;
        for (short j = 0; j < block.m_nMeasNum; ++j)
            all.UnionRect(all, system.GetMeas(r, block.m_nFirstMeas + j)->m_rcMeas);
        return all;
    }

    CKvDoc doc;
    CKvSystem system;
    CKvPage page;
    CKvBlock* first = nullptr;
    CKvBlock* second = nullptr;
};

class BlockRowsTest : public ::testing::Test, protected Scene {
protected:
    void SetUp() override {
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
    }
};

TEST_F(BlockRowsTest, SetStaffPosPlacesTheTopLineOfARow) {
    // Rows: bottom lines at 80, 220, 360 (4 lines + 3 line spaces apart, line spacing 20).
    ASSERT_EQ(first->rowY(1), 220);
    struct Case {
        const char* name;
        short row;
        int y;           // the new top line asked for
        int row1, row2;  // bottom lines after the move
        int shift;       // how far the block's bottom and the later block move
    };
    const Case cases[] = {
        {"row 1 down", 1, 170, 250, 390, 30},
        {"row 1 up", 1, 120, 200, 340, -20},
        {"not above row 0's bottom line", 1, 10, 160, 300, -60},
        {"row 2 alone", 2, 300, 220, 380, 20},
    };
    for (const Case& c : cases) {
        Scene s;
        const int bottom = s.first->m_rcBlock.bottom;
        const int laterTop = s.second->m_rcBlock.top;
        const int firstTop = s.first->m_rcBlock.top;
        ASSERT_EQ(s.first->SetStaffPos(c.row, POINT{0, c.y}, 0), 1) << c.name;
        EXPECT_EQ(s.first->rowY(0), 80) << c.name;
        EXPECT_EQ(s.first->rowY(1), c.row1) << c.name;
        EXPECT_EQ(s.first->rowY(2), c.row2) << c.name;
        EXPECT_EQ(s.first->m_rcBlock.top, firstTop) << c.name;
        EXPECT_EQ(s.first->m_rcBlock.bottom, bottom + c.shift) << c.name;
        EXPECT_EQ(s.second->m_rcBlock.top, laterTop + c.shift) << c.name;
    }
}

TEST_F(BlockRowsTest, SetStaffPosOfRowZeroMovesTheBlockAndItsFollowers) {
    const CRect before = first->m_rcBlock;
    const int laterTop = second->m_rcBlock.top;
    doc.m_bChanged = 0;
    ASSERT_EQ(first->SetStaffPos(0, POINT{0, 15}, 0), 1);
    EXPECT_EQ(first->m_rcBlock, CRect(before.left, before.top + 15, before.right, before.bottom + 15));
    EXPECT_EQ(first->rowY(1), 220);  // rows keep their place inside the block
    EXPECT_EQ(second->m_rcBlock.top, laterTop + 15);
    EXPECT_EQ(doc.m_bChanged, 1);
    // Rows outside the block are refused and move nothing.
    EXPECT_EQ(first->SetStaffPos(3, POINT{0, 15}, 0), 0);
    EXPECT_EQ(first->SetStaffPos(-1, POINT{0, 15}, 0), 0);
    EXPECT_EQ(second->m_rcBlock.top, laterTop + 15);
}

TEST_F(BlockRowsTest, MoveBlockOnlyMovesItsOwnBlocks) {
    CKvPage other;
    other.m_pDoc = &doc;
    other.Create(doc.m_pFileInfo);
    const CRect before = first->m_rcBlock;
    EXPECT_EQ(other.MoveBlock(first, 0, POINT{0, 10}), 0);
    EXPECT_EQ(first->m_rcBlock, before);
    EXPECT_EQ(page.MoveBlock(nullptr, 0, POINT{0, 10}), 0);
}

// Row 0 moves the block once inside SetStaffPos and once more in MoveBlock, and the later blocks twice as
// well: the documented behaviour of the call, which no command of the program uses (dragging a block and
// the block layout commands move blocks through SetStaffPos and the rectangles themselves).
TEST_F(BlockRowsTest, MoveBlockOfRowZeroMovesTheBlockTwice) {
    const CRect before = first->m_rcBlock;
    const int laterTop = second->m_rcBlock.top;
    ASSERT_EQ(page.MoveBlock(first, 0, POINT{0, 10}), 1);
    CKvBlock& moved = *page.GetBlock(0);
    EXPECT_EQ(moved.m_rcBlock.top, before.top + 20);
    EXPECT_EQ(moved.m_rcBlock.left, before.left);
    EXPECT_EQ(page.GetBlock(1)->m_rcBlock.top, laterTop + 20);
    // A lower row moves inside the block; the block stays and the later blocks follow the row twice.
    const CRect block = moved.m_rcBlock;
    const int row1 = moved.rowY(1);
    const int later = page.GetBlock(1)->m_rcBlock.top;
    ASSERT_EQ(page.MoveBlock(&moved, 1, POINT{0, row1 + 6}), 1);
    EXPECT_EQ(page.GetBlock(0)->m_rcBlock.top, block.top);
    const int shift = page.GetBlock(0)->rowY(1) - row1;
    EXPECT_EQ(page.GetBlock(1)->m_rcBlock.top, later + shift + row1 + 6);
}

TEST_F(BlockRowsTest, IsStaffSelectedNeedsTheWholeRowInside) {
    const CRect row0 = rowRect(*first, 0);
    const CRect row1 = rowRect(*first, 1);
    ASSERT_FALSE(row0.IsRectEmpty());
    auto onPage = [&](CRect r) {
        r.OffsetRect(first->m_rcBlock.left, first->m_rcBlock.top);
        return r;
    };
    CRect tight0 = onPage(row0);
    CRect cut0 = tight0;
    cut0.right -= 1;
    CRect both = onPage(row0);
    both.UnionRect(both, onPage(row1));
    const CRect farAway(5000, 5000, 5100, 5100);
    CKvStaff* s0 = system.GetStaff(0);
    CKvStaff* s1 = system.GetStaff(1);
    CKvStaff stranger;
    struct Case {
        const char* name;
        CKvStaff* staff;
        CRect rc;
        BOOL expected;
    };
    const Case cases[] = {
        {"row 0 exactly", s0, tight0, TRUE},
        {"row 0 cut by one", s0, cut0, FALSE},
        {"row 1 not covered", s1, tight0, FALSE},
        {"both rows", s1, both, TRUE},
        {"any row", nullptr, tight0, TRUE},
        {"any row, none whole", nullptr, cut0, FALSE},
        {"not a row of the block", &stranger, both, FALSE},
        {"outside the block", s0, farAway, FALSE},
    };
    for (const Case& c : cases) EXPECT_EQ(first->IsStaffSelected(c.staff, &c.rc), c.expected) << c.name;
    EXPECT_EQ(first->IsStaffSelected(s0, nullptr), FALSE);
}

TEST(OffsetMsgX, MovesGroupsWithTheirMembers) {
    CKvDoc doc;
    testing_doc::setGeometry(doc);
    CKvSystem system;
    system.m_pDoc = &doc;
    ASSERT_EQ(system.Create(1, 1, 1, 4, 4), 1);
    CKvMeas& meas = *system.GetMeas(0, 0);
    struct Case {
        std::uint8_t kind;
        bool secondX;   // m_nX2 moves too
        bool members;   // its members move
    };
    const Case cases[] = {
        {MsgKind::Note, false, false}, {MsgKind::Rest, false, false}, {MsgKind::Beam, true, true},
        {MsgKind::Tremolo, true, false}, {MsgKind::Chord, false, true}, {MsgKind::Tie, false, false},
    };
    for (const Case& c : cases) {
        CKvMsg* group = testing_doc::newSymbol(meas, c.kind, 3, 1, 100);
        group->m_nX2 = 150;
        ASSERT_GE(meas.AddMsg(group, 1, 1), 0);
        CKvMsg* member = testing_doc::newSymbol(*group, MsgKind::Note, 3, 1, 100);
        ASSERT_GE(group->AddMsg(member, 1, 1), 0);
        quorbel::offsetMsgX(*group, 7);
        EXPECT_EQ(group->m_nX, 107) << int(c.kind);
        EXPECT_EQ(group->m_nX2, c.secondX ? 157 : 150) << int(c.kind);
        EXPECT_EQ(member->m_nX, c.members ? 107 : 100) << int(c.kind);
    }
}

}  // namespace
