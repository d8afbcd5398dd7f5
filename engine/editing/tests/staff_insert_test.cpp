/*
 * Adds, removes, retypes and exchanges staves through the document and checks that everything
 * referring to a staff still agrees: the system's list, the rows of the blocks, the caret and the
 * selection records. Several tests record block positions or staff pointers first, make one edit
 * and compare, because staves keep their identity while their indices change. Blocks may show
 * fewer staves than the system has, so rows are compared by system index. The last test reaches
 * the same insertion code through a file import.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/editing/tests/structure_fixture.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/byte_stream.h"

namespace {

using StaffInsert = structure_fixture::ScoreDoc;

constexpr int kVersion = 8246;

// The last row's y is measured from the block itself, not from the page; otherwise the sums of
// growth in the tests would count each block's own move a second time.
struct BlockGeometry {
    int top;
    int lastRow;
};

std::vector<BlockGeometry> geometryOf(CKvPage& page) {
    std::vector<BlockGeometry> out;
    for (const auto& block : page.m_arrBlock) out.push_back({block->m_rcBlock.top, block->lastRowY()});
    return out;
}

// The system indices of a block's rows.
std::vector<int> rowsOf(const CKvBlock& block, const CKvSystem& system) {
    // Matches staves by pointer, row by row, so the result shows the order of the rows too. A row
    // whose staff is no longer in the system adds no entry and leaves the list short.
    std::vector<int> out;
    for (short r = 0; r < block.GetStaffNum(); ++r)
        for (short i = 0; i < system.GetStaffNum(); ++i)
            if (system.GetStaff(i) == block.GetStaff(r)) out.push_back(i);
    return out;
}

TEST_F(StaffInsert, BlocksBelowMoveDownByTheGrowthAbove) {
    make(2, 9, 3, 3);  // one page of three blocks
    CKvPage& page = *doc.GetPage(0);
    const std::vector<BlockGeometry> before = geometryOf(page);
    CKvStaff* old0 = staff(0);
    // The third argument picks the system, here -1, and the fourth the side: 0 inserts before the
    // given staff, 1 after it.
    ASSERT_EQ(doc.InsertStaves(0, 1, -1, 0, StaffCode::Ordinary, 5, 100), 1);
    ASSERT_EQ(system().GetStaffNum(), 3);
    EXPECT_EQ(staff(1), old0);
    const std::vector<BlockGeometry> after = geometryOf(page);
    int shift = 0;
    for (std::size_t b = 0; b < after.size(); ++b) {
        EXPECT_EQ(page.GetBlock(static_cast<short>(b))->GetStaff(0), staff(0)) << b;
        EXPECT_EQ(rowsOf(*page.GetBlock(static_cast<short>(b)), system()), (std::vector<int>{0, 1, 2})) << b;
        // Checked before this block's growth is added, so a block moves only by what those above
        // it gained: nothing for the first, one growth for the second, two for the third.
        EXPECT_EQ(after[b].top, before[b].top + shift) << b;
        const int growth = after[b].lastRow - before[b].lastRow;
        EXPECT_GT(growth, 0);
        shift += growth;
    }
    EXPECT_EQ(staff(0)->GetMeasNum(), 9);
    // The caret's staff pointer has to match its block and row numbers again after rows were
    // inserted.
    EXPECT_EQ(doc.m_pCurStaff, page.GetBlock(doc.m_nCurBlock)->GetStaff(doc.m_nCurStaff));
    EXPECT_EQ(doc.m_bChanged, 1);
}

TEST_F(StaffInsert, BracePairsAndInsertionAfterKeepSystemOrder) {
    make(2, 6, 2, 3);
    ASSERT_EQ(doc.InsertStaves(0, 1, -1, 1, StaffCode::BracePair, 5, 100), 1);
    EXPECT_EQ(system().GetStaffNum(), 4) << "a brace pair is two staves";
    // Staff 3 is the last of the four, so inserting after it appends.
    ASSERT_EQ(doc.InsertStaves(3, 1, -1, 1, StaffCode::Ordinary, 5, 100), 1);
    EXPECT_EQ(system().GetStaffNum(), 5);
    for (const auto& block : doc.GetPage(0)->m_arrBlock)
        EXPECT_EQ(rowsOf(*block, system()), (std::vector<int>{0, 1, 2, 3, 4}));
    // Valid positions are 0 to 4 now that there are five staves. A refused call returns 0 and
    // leaves the count alone.
    EXPECT_EQ(doc.InsertStaves(5, 1, -1, 1, StaffCode::Ordinary, 5, 100), 0) << "nPos at the staff count";
    EXPECT_EQ(doc.InsertStaves(0, 1, 3, 1, StaffCode::Ordinary, 5, 100), 0) << "no such system";
    EXPECT_EQ(system().GetStaffNum(), 5);
}

// A block that hides a staff gets the new one between the rows it shows, in system order.
TEST_F(StaffInsert, InsertionAfterIntoABlockThatHidesAStaff) {
    make(3, 3, 2, 3);
    CKvBlock& block = *doc.GetPage(0)->GetBlock(0);
    // The block now shows staves 0 and 2 only, while the system still has all three.
    block.DeleteStaff(1, 1);
    ASSERT_EQ(doc.InsertStaves(0, 1, -1, 1, StaffCode::Ordinary, 5, 100), 1);
    // The new staff becomes 1, which pushes the hidden one to 2 and the other shown one to 3.
    EXPECT_EQ(rowsOf(*doc.GetPage(0)->GetBlock(0), system()), (std::vector<int>{0, 1, 3}));
}

TEST_F(StaffInsert, DeletionMovesLaterBlocksUp) {
    make(3, 9, 3, 3);
    CKvPage& page = *doc.GetPage(0);
    const std::vector<BlockGeometry> before = geometryOf(page);
    CKvStaff* kept = staff(2);
    ASSERT_EQ(doc.DeleteStaves(1, 1, -1), 1);
    ASSERT_EQ(system().GetStaffNum(), 2);
    EXPECT_EQ(staff(1), kept);
    const std::vector<BlockGeometry> after = geometryOf(page);
    int shift = 0;
    for (std::size_t b = 0; b < after.size(); ++b) {
        EXPECT_EQ(rowsOf(*page.GetBlock(static_cast<short>(b)), system()), (std::vector<int>{0, 1})) << b;
        // The mirror of insertion: each block rises by the height lost in the blocks above it.
        EXPECT_EQ(after[b].top, before[b].top - shift) << b;
        shift += before[b].lastRow - after[b].lastRow;
    }
    EXPECT_GT(shift, 0);
    EXPECT_EQ(doc.DeleteStaves(0, 9, -1), -1) << "every staff: the score keeps one";
    EXPECT_EQ(system().GetStaffNum(), 2);
    EXPECT_EQ(doc.DeleteStaves(0, 0, 4), -1) << "no such system";
    // Two staves are left, so a range starting at 2 holds none. Refused deletions return -1, not
    // 0.
    EXPECT_EQ(doc.DeleteStaves(2, 1, -1), -1) << "an empty range";
    EXPECT_EQ(doc.IsUndoEnableStaffDel(0, 0, 0), 0);
}

TEST_F(StaffInsert, DeletionPastTheLastStaffStopsThere) {
    make(4, 3, 2, 3);
    // Nine are asked for from staff 2 on, but only two exist there; the result is the number
    // really deleted.
    EXPECT_EQ(doc.DeleteStaves(2, 9, -1), 2);
    EXPECT_EQ(system().GetStaffNum(), 2);
}

TEST_F(StaffInsert, ABlockLosingItsOnlyStaffGoesAndTheCaretIsCleared) {
    make(2, 3, 2, 3);
    CKvBlock& block = *doc.GetPage(0)->GetBlock(0);
    block.DeleteStaff(0, 1);  // the block shows staff 1 only
    doc.m_pCurBlock = &block;
    doc.m_nCurStaff = 0;
    // The page drops the block once its last row is gone, so the reference taken above must not be
    // used after this. The caret pointed into it, hence the null pointers and -1 below.
    ASSERT_EQ(doc.DeleteStaves(1, 1, -1), 1);
    EXPECT_EQ(doc.GetPage(0)->GetBlockNum(), 0);
    EXPECT_EQ(doc.m_pCurBlock, nullptr);
    EXPECT_EQ(doc.m_pCurStaff, nullptr);
    EXPECT_EQ(doc.m_pCurMeas, nullptr);
    EXPECT_EQ(doc.m_nCurBlock, -1);
    EXPECT_EQ(doc.m_nCurStaff, -1);
}

TEST_F(StaffInsert, SelectionRecordsOfADeletedStaffGo) {
    make(3, 3, 2, 3);
    auto* record = new tagSELRECT;
    record->nType = 4;
    // A record refers to its staff by pointer, so one that outlived the staff would dangle.
    record->pStaff = staff(1);
    doc.m_pSelRectArray->Add(record);
    auto* other = new tagSELRECT;
    other->nType = 4;
    other->pStaff = staff(2);
    doc.m_pSelRectArray->Add(other);
    ASSERT_EQ(doc.DeleteStaves(1, 1, -1), 1);
    ASSERT_EQ(doc.m_pSelRectArray->GetSize(), 1);
    // The second record survives: its staff was number 2 and moved up to 1 with the deletion.
    EXPECT_EQ(doc.m_pSelRectArray->GetAt(0)->pStaff, staff(1));
}

// An ossia block of two staves on page 0, made the current block.
CKvBlock* addOssiaBlock(CKvDoc& doc) {
    CKvSystem& system = *doc.mainSystem();
    // EXPECT, since a fatal assertion cannot be used in a function that returns a value.
    EXPECT_GE(system.InsertOssiaStaff(system.GetStaff(0), 0, 2, StaffCode::Ordinary, 5, 100), 0);
    CKvPage& page = *doc.GetPage(0);
    auto block = std::make_unique<CKvBlock>();
    block->Create(&page, POINT{10, 900}, nullptr, 0, 2);
    block->m_pSystem = &system;
    block->m_nBlockType = CKvBlock::kOssiaBlock;
    block->AddStaff(system.GetOssiaStaff(0));
    block->AddStaff(system.GetOssiaStaff(1));
    // Taken before the move, which leaves the unique pointer empty. The page owns the block from
    // then on, so the returned pointer lasts only as long as the page keeps it.
    CKvBlock* raw = block.get();
    page.m_arrOssiaBlock.push_back(std::move(block));
    doc.m_pCurPage = &page;
    doc.m_nCurPage = 0;
    // The ossia insertion works on the current block, so the caret must point here.
    doc.m_pCurBlock = raw;
    return raw;
}

TEST_F(StaffInsert, OssiaStavesInAndOut) {
    make(2, 6, 2, 3);
    CKvBlock* block = addOssiaBlock(doc);
    ASSERT_EQ(system().GetOssiaStaffNum(), 2);
    ASSERT_EQ(doc.InsertOssiaStaves(1, 1, -1, 1, StaffCode::Ordinary, 5, 100), 1);
    EXPECT_EQ(system().GetOssiaStaffNum(), 3);
    ASSERT_EQ(block->GetStaffNum(), 3);
    EXPECT_EQ(block->GetStaff(2), system().GetOssiaStaff(2));
    EXPECT_EQ(doc.InsertOssiaStaves(3, 1, -1, 1, StaffCode::Ordinary, 5, 100), 0) << "beyond the ossia staves";

    // The arguments are the first and last staff, not a start and a count as in DeleteStaves: 0 to
    // 2 removes all three.
    EXPECT_EQ(doc.DeleteOssiaStaves(0, 2, 0), 0);
    EXPECT_EQ(system().GetOssiaStaffNum(), 0);
    EXPECT_EQ(doc.GetPage(0)->GetOssiaBlockNum(), 0);
    // Only the address is compared, because the page has already dropped the block.
    EXPECT_NE(doc.m_pCurBlock, block);
    EXPECT_EQ(doc.m_pSelRectArray->GetSize(), 0);
    EXPECT_EQ(doc.InsertOssiaStaves(0, 1, -1, 1, StaffCode::Ordinary, 5, 100), 0) << "no ossia block selected";
}

TEST_F(StaffInsert, StaffTypeChanges) {
    make(2, 3, 2, 3);
    CKvStaff& s = *staff(1);
    doc.ChangeStaffType(1, StaffCode::Drum, 8, 5, 100);
    ASSERT_EQ(s.headSize(), 66u);
    EXPECT_EQ(s.m_byStaffType, 2);
    EXPECT_EQ(s.m_abyChannel[3], 9);
    EXPECT_EQ(meas(1, 2)->m_byClef, 8);
    // A mark in the head's bytes shows whether the second change to the same type builds the head
    // anew or keeps it.
    s.head()[10] = 0x55;
    doc.ChangeStaffType(1, StaffCode::Drum, 8, 5, 100);
    ASSERT_EQ(s.headSize(), 66u);
    EXPECT_EQ(s.head()[10], 0x55) << "the head made first is kept";
    // Going back to an ordinary staff drops the head, and the new clef must reach the staff's
    // measures as well as the staff.
    doc.ChangeStaffType(1, StaffCode::Ordinary, 2, 5, 100);
    EXPECT_EQ(s.headSize(), 0u);
    EXPECT_EQ(s.m_byStaffType, 1);
    EXPECT_EQ(s.m_byClef, 2);
    EXPECT_EQ(meas(1, 0)->m_byClef, 2);
    EXPECT_EQ(meas(1, 2)->m_byClef, 2);
    // The line count and the value are taken from the arguments, but the clef becomes 9 whatever
    // clef is passed.
    doc.ChangeStaffType(0, StaffCode::OwnLines, 1, 3, 80);
    EXPECT_EQ(staff(0)->m_byLines, 3);
    EXPECT_EQ(staff(0)->m_wValue, 80);
    EXPECT_EQ(staff(0)->m_byClef, 9);
    // Here the 3 and 80 passed in are not used: the staff returns to 5 lines and the value 100.
    doc.ChangeStaffType(0, StaffCode::Clef10, 1, 3, 80);
    EXPECT_EQ(staff(0)->m_byLines, 5) << "leaving type 5 restores five lines";
    EXPECT_EQ(staff(0)->m_wValue, 100);
    EXPECT_EQ(staff(0)->m_byClef, 10);
}

TEST_F(StaffInsert, MoveStaffExchangesTwoStavesEverywhere) {
    make(3, 6, 2, 3);
    CKvStaff* a = staff(0);
    CKvStaff* b = staff(1);
    CKvStaff* c = staff(2);
    // Copies of one measure's frame on each staff, taken before the exchange.
    const CRect rectA = meas(0, 4)->m_rcMeas;
    const CRect rectC = meas(2, 4)->m_rcMeas;
    ASSERT_EQ(doc.MoveStaff(0, 2, 10), 1);
    EXPECT_EQ(staff(0), c);
    EXPECT_EQ(staff(1), b);
    EXPECT_EQ(staff(2), a);
    for (const auto& block : doc.GetPage(0)->m_arrBlock) {
        EXPECT_EQ(block->GetStaff(0), c);
        EXPECT_EQ(block->GetStaff(1), b);
        EXPECT_EQ(block->GetStaff(2), a);
    }
    // The staves trade places but the frames belong to the rows, so each staff takes over the
    // frame the other had.
    EXPECT_EQ(a->GetMeas(4)->m_rcMeas, rectC);
    EXPECT_EQ(c->GetMeas(4)->m_rcMeas, rectA);
    EXPECT_EQ(doc.MoveStaff(0, 3, 20), 0);
    EXPECT_EQ(doc.MoveStaff(-1, 0, 20), 0);
}

// A brace over rows 0-1 and a bracket over rows 0-2 stay whole whichever two staves are exchanged.
TEST_F(StaffInsert, MoveStaffKeepsTheConnectionsOfTheRows) {
    struct Join {
        std::uint8_t begin, end, member;
        bool operator==(const Join&) const = default;
    };
    // Each bit is one connection. Bit 4 begins at row 0 and ends at row 1, the brace; bit 1 begins
    // at row 0 and ends at row 2, the bracket. Row 2 is therefore a member of bit 1 only.
    const Join rows[3] = {{4 | 1, 0, 4 | 1}, {0, 4, 4 | 1}, {0, 1, 1}};
    make(3, 4, 2, 2);
    for (short r = 0; r < 3; ++r) {
        staff(r)->m_byJoinBegin = rows[r].begin;
        staff(r)->m_byJoinEnd = rows[r].end;
        staff(r)->m_byJoinMember = rows[r].member;
    }
    // The moves follow one another on the same document without a reset, so an error in one
    // carries into the next.
    for (const auto& [from, to] : {std::pair{0, 2}, std::pair{0, 1}, std::pair{1, 2}, std::pair{2, 0}}) {
        ASSERT_EQ(doc.MoveStaff(from, to, 10), 1);
        for (short r = 0; r < 3; ++r) {
            const Join now{staff(r)->m_byJoinBegin, staff(r)->m_byJoinEnd, staff(r)->m_byJoinMember};
            EXPECT_TRUE(now == rows[r]) << "move " << from << "-" << to << ", row " << r;
        }
    }
}

// The system's import evens out the staff counts through the document's staff insertion.
TEST_F(StaffInsert, ImportOfScoresWithUnequalStaffCountsMerges) {
    // Both directions are tried, so that once the imported score and once the receiving one lacks
    // a staff.
    for (const auto& [here, there] : {std::pair{3, 2}, std::pair{2, 3}}) {
        CKvDoc source;
        testing_doc::setGeometry(source, 2, 3);
        ASSERT_EQ(source.CreateDocument(static_cast<short>(there), 4, 1, 4, 4), 1);
        platform::ByteWriter file;
        // The file info goes first and the score follows in the same stream, the layout the import
        // reads back.
        source.m_pFileInfo->Write(file);
        ASSERT_EQ(source.Save(file), 1);
        const auto bytes = file.take();

        CKvDoc target;
        testing_doc::setGeometry(target, 2, 3);
        ASSERT_EQ(target.CreateDocument(static_cast<short>(here), 3, 1, 4, 4), 1);
        target.m_bUndoOn = 1;
        platform::ByteReader in(bytes);
        ASSERT_EQ(target.ImportKVC(in, nullptr, 0, kVersion), 1) << here << "+" << there;
        CKvSystem& merged = *target.mainSystem();
        EXPECT_EQ(merged.GetStaffNum(), 3);
        // The measures are joined end to end, 3 + 4 = 7, also on the staff that had to be added to
        // one of the scores.
        for (short s = 0; s < merged.GetStaffNum(); ++s) EXPECT_EQ(merged.GetStaff(s)->GetMeasNum(), 7) << s;
        for (short p = 0; p < target.GetPageNum(); ++p)
            for (const auto& block : target.GetPage(p)->m_arrBlock) EXPECT_EQ(block->GetStaffNum(), 3);
    }
}

}  // namespace
