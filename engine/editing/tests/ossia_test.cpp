/*
 * Checks ossias, short alternative staves that copy a range of measures and stand in a block of
 * their own on the page. The ossia staff hangs on the system and its block on the page, so
 * inserting, resizing, deleting and undoing must keep both in step. Insertion leaves the caret in
 * the ossia, and that alone makes it the target of later calls, such as those for time signatures
 * and attributes. Deletion has to clear the caret, cursor and selection references to what is
 * removed, above all with undo recording off, when the objects are freed at once.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/editing/tests/selection_fixture.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_file_info.h"

using testing_doc::SelDoc;

namespace {

// Looks at the measure's direct children, so notes inside a chord or beam are not returned; a null
// child is skipped.
std::vector<CKvMsg*> notesOf(CKvMeas& meas) {
    std::vector<CKvMsg*> out;
    for (short i = 0; i < meas.GetMsgNum(); ++i)
        if (CKvMsg* m = meas.GetMsg(i); m && m->m_nKind == MsgKind::Note) out.push_back(m);
    return out;
}

// The start note owns the tie through AddMsg, while the end note just refers to it through
// TemporaryMsg. The tie names its notes by id, the start in m_dwLinkID and the end in m_nStem, so
// copying the notes means rewriting both ids.
CKvMsg* tie(CKvMsg& from, CKvMsg& to) {
    auto* t = new CKvMsg(&from);
    t->m_nKind = MsgKind::Tie;
    from.AddMsg(t, 1, 1);
    t->m_dwLinkID = from.m_dwMsgID;
    t->m_nStem = static_cast<std::int32_t>(to.m_dwMsgID);
    to.TemporaryMsg(t);
    return t;
}

// Flag 0 marks a handle that refers to a symbol without owning it, which is how the end note holds
// a tie.
bool lists(CKvMsg& note, std::uint32_t tieId) {
    for (const tagKvHANDLE& h : note.m_arrHandle)
        if (h.id == tieId && h.flag == 0) return true;
    return false;
}

CKvMsg* ownedTie(CKvMsg& note) {
    // Handles and children run in parallel, so the handle at i tells whether the child at i is
    // owned (flag 1).
    for (short i = 0; i < note.GetMsgNum(); ++i)
        if (note.m_arrHandle[static_cast<std::size_t>(i)].flag == 1)
            if (CKvMsg* m = note.GetMsg(i); m && m->m_nKind == MsgKind::Tie) return m;
    return nullptr;
}

// A score of two staves and six measures with undo recording on and the caret on the first page.
struct OssiaDoc : SelDoc {
    OssiaDoc() : SelDoc(2, 6, 2, 3) {
        doc.m_bUndoOn = 1;
        doc.JumpToPage(0);
    }
    CKvBlock* ossiaBlock() { return page(0).GetOssiaBlock(0); }
    CKvStaff* ossiaStaff() { return system().GetOssiaStaff(0); }
};

TEST(InsertOssia, CopiesTheRangeIntoABlockOfItsOwnWithTheCaretInIt) {
    OssiaDoc d;
    d.add(d.meas(0, 1), MsgKind::Note, 20, 0);
    d.add(d.meas(0, 2), MsgKind::Note, 40, 10);
    // Measures are counted from one here and both ends are included: 2 to 3 means the measures
    // that meas() gives for 1 and 2.
    ASSERT_EQ(d.doc.InsertOssia(POINT{300, 400}, 0, 0, 2, 3, 0x05, 0, 60), 1);
    ASSERT_EQ(d.system().GetOssiaStaffNum(), 1);
    CKvStaff* ossia = d.ossiaStaff();
    EXPECT_EQ(ossia->m_nObjType, ObjType::OssiaStaff);
    EXPECT_EQ(ossia->GetMeasNum(), 2);
    EXPECT_EQ(ossia->m_byVisible, 0x05);
    EXPECT_EQ(ossia->m_wValue, 60);
    ASSERT_EQ(notesOf(*ossia->GetMeas(0)).size(), 1u);
    // Copied notes get ids of their own; with shared ids a lookup by id could return the score's
    // note for the ossia's.
    EXPECT_NE(notesOf(*ossia->GetMeas(0))[0]->m_dwMsgID, notesOf(d.meas(0, 1))[0]->m_dwMsgID);
    EXPECT_EQ(notesOf(*ossia->GetMeas(0))[0]->m_pParent, ossia->GetMeas(0));
    EXPECT_EQ(notesOf(*ossia->GetMeas(1))[0]->m_nY, 10);

    CKvBlock* block = d.ossiaBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->isOssia());
    EXPECT_EQ(block->m_rcBlock.left, 300);
    EXPECT_EQ(block->m_rcBlock.top, 400);
    EXPECT_EQ(block->m_nMeasNum, 2);
    // Boundaries are running sums of the source widths starting from 0, so there is one more entry
    // than there are measures.
    const int w1 = d.meas(0, 1).m_rcMeas.Width();
    const int w2 = d.meas(0, 2).m_rcMeas.Width();
    EXPECT_EQ(block->m_arrMeasX, (std::vector<std::uint16_t>{0, static_cast<std::uint16_t>(w1),
                                                              static_cast<std::uint16_t>(w1 + w2)}));
    EXPECT_EQ(block->m_arrStaffY, (std::vector<std::uint16_t>{160}));  // 2 x 4 line spaces
    EXPECT_EQ(block->GetChordDistance(ossia), 20);

    EXPECT_EQ(d.doc.m_pCurBlock, block);
    EXPECT_EQ(d.doc.m_pCurStaff, ossia);
    EXPECT_EQ(d.doc.m_pCurMeas, ossia->GetMeas(0));
    EXPECT_EQ(d.doc.IsOssiaSelected(), 1);  // the caret is in it, nothing is selected
    EXPECT_EQ(d.doc.GetMeasCountInOssia(), 2);

    // One undo step takes the ossia away.
    d.doc.ResetBackup();
    d.doc.MultiUndoStart();
    EXPECT_EQ(d.system().GetOssiaStaffNum(), 0);
    EXPECT_EQ(d.page(0).GetOssiaBlockNum(), 0);
}

TEST(InsertOssia, WiderThanThePageIsSqueezedIntoIt) {
    OssiaDoc d;
    d.doc.m_pFileInfo->usableWidth_ = 500;
    d.page(0).m_rcPage.right = d.page(0).m_rcPage.left + 500;
    // Three measures of 300 ask for 900 where 500 are to be had. Each width is rounded by itself,
    // so the last boundary comes to 501, one more than the page width.
    for (short m = 0; m < 3; ++m) d.meas(0, m).m_rcMeas.SetRect(0, 0, 300, 50);
    ASSERT_EQ(d.doc.InsertOssia(POINT{0, 0}, 0, 0, 1, 3, 15, 0, 100), 1);
    // Each measure MulDiv(500, 300, 900) = 167.
    EXPECT_EQ(d.ossiaBlock()->m_arrMeasX, (std::vector<std::uint16_t>{0, 167, 334, 501}));
}

TEST(InsertOssia, RangeAndSystemAreCheckedBeforeAnyChange) {
    OssiaDoc d;
    struct Case {
        int staff, first, last;
    };
    // In turn: a first measure below 1, a first after the last, a last beyond the sixth measure, a
    // staff beyond the second and a negative staff.
    for (const Case c : {Case{0, 0, 2}, Case{0, 3, 2}, Case{0, 5, 7}, Case{2, 1, 1}, Case{-1, 1, 1}}) {
        EXPECT_EQ(d.doc.InsertOssia(POINT{0, 0}, 0, c.staff, c.first, c.last, 15, 0, 100), 0)
            << c.staff << " " << c.first << ".." << c.last;
    }
    EXPECT_EQ(d.system().GetOssiaStaffNum(), 0);
    // A refused call must not leave an undo step behind, or the next undo would appear to do
    // nothing.
    EXPECT_EQ(d.doc.closedStepCount(), 0);
    // A bad second argument is reported by an exception, unlike the bad ranges above, which return
    // 0.
    EXPECT_THROW(d.doc.InsertOssia(POINT{0, 0}, 1, 0, 1, 1, 15, 0, 100), quorbel::InvalidArgument);
}

TEST(InsertOssia, TiesComeAlongOnlyWithBothOfTheirNotes) {
    OssiaDoc d;
    CKvMsg* a = d.add(d.meas(0, 1), MsgKind::Note, 200, 0);
    CKvMsg* b = d.add(d.meas(0, 2), MsgKind::Note, 10, 0);
    CKvMsg* c = d.add(d.meas(0, 2), MsgKind::Note, 200, 0);
    CKvMsg* e = d.add(d.meas(0, 3), MsgKind::Note, 10, 0);
    // The first tie joins two notes within the copied range 2 to 3; the second ends in measure 4,
    // outside it.
    CKvMsg* inside = tie(*a, *b);
    CKvMsg* leaving = tie(*c, *e);
    ASSERT_EQ(d.doc.InsertOssia(POINT{0, 0}, 0, 0, 2, 3, 15, 0, 100), 1);
    CKvMsg* a2 = notesOf(*d.ossiaStaff()->GetMeas(0))[0];
    const std::vector<CKvMsg*> second = notesOf(*d.ossiaStaff()->GetMeas(1));
    ASSERT_EQ(second.size(), 2u);
    CKvMsg* t = ownedTie(*a2);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t->m_dwMsgID, inside->m_dwMsgID);
    // The copied tie has to name the copied notes at both ends. With the old ids the ossia would
    // be bound to the score's notes.
    EXPECT_EQ(t->m_dwLinkID, a2->m_dwMsgID);
    EXPECT_EQ(static_cast<std::uint32_t>(t->m_nStem), second[0]->m_dwMsgID);
    EXPECT_TRUE(lists(*second[0], t->m_dwMsgID));
    // The copy of b must not carry over the reference that b holds to the score's tie.
    EXPECT_FALSE(lists(*second[0], inside->m_dwMsgID));
    EXPECT_EQ(ownedTie(*second[1]), nullptr);  // its end note stays outside the ossia
    // The score's own ties are untouched.
    EXPECT_TRUE(lists(*b, inside->m_dwMsgID));
    EXPECT_TRUE(lists(*e, leaving->m_dwMsgID));
    EXPECT_EQ(ownedTie(*c), leaving);
}

TEST(OssiaMeasures, InsertAndDeleteFollowTheBlock) {
    OssiaDoc d;
    ASSERT_EQ(d.doc.InsertOssia(POINT{0, 0}, 0, 0, 1, 2, 15, 0, 100), 1);
    CKvBlock* block = d.ossiaBlock();
    const std::vector<std::uint16_t> x = block->m_arrMeasX;
    // The two new measures take the width of the first one, so the old end boundary and the
    // block's right edge both move by 2 * w.
    const int w = x[1] - x[0];
    const int right = block->m_rcBlock.right;
    ASSERT_EQ(d.doc.InsertMeasuresInOssia(0, 2, 0x01), 1);
    EXPECT_EQ(d.ossiaStaff()->GetMeasNum(), 4);
    EXPECT_EQ(block->m_nMeasNum, 4);
    EXPECT_EQ(block->m_arrMeasX, (std::vector<std::uint16_t>{0, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(2 * w),
                                                              static_cast<std::uint16_t>(3 * w), static_cast<std::uint16_t>(x[2] + 2 * w)}));
    EXPECT_EQ(block->m_rcBlock.right, right + 2 * w);
    EXPECT_EQ(d.ossiaStaff()->GetMeas(3)->m_byRightBar, BarType::Normal);
    EXPECT_EQ(d.doc.InsertMeasuresInOssia(9, 1, 0), 0);  // outside the ossia

    // The range 2, 1 is read as 1 to 2. The block shrinks with the staff, so the last boundary
    // equals its width again.
    ASSERT_EQ(d.doc.DeleteMeasuresInOssia(2, 1), 1);  // either order
    EXPECT_EQ(d.ossiaStaff()->GetMeasNum(), 2);
    EXPECT_EQ(block->m_nMeasNum, 2);
    EXPECT_EQ(block->m_arrMeasX.size(), 3u);
    EXPECT_EQ(block->m_arrMeasX.back(), block->m_rcBlock.Width());
    // After this call the block has left the page, so the local pointer to it is not read again.
    ASSERT_EQ(d.doc.DeleteMeasuresInOssia(0, 1), 1);  // every measure: the block goes
    EXPECT_EQ(d.page(0).GetOssiaBlockNum(), 0);
    EXPECT_EQ(d.doc.m_pCurBlock, nullptr);
    EXPECT_EQ(d.doc.IsOssiaSelected(), 0);
    EXPECT_EQ(d.doc.DeleteMeasuresInOssia(0, 0), 0);
}

TEST(DeleteOssia, TakesStaffAndBlockAndOneUndoBringsThemBack) {
    OssiaDoc d;
    ASSERT_EQ(d.doc.InsertOssia(POINT{50, 60}, 0, 1, 1, 2, 15, 0, 100), 1);
    // This separates the insertion from the deletion; in a single step the undo would not stop at
    // the state with the ossia in place.
    d.doc.ResetBackup();
    d.doc.ObjectBackup(1);
    d.doc.DeleteOssia();
    EXPECT_EQ(d.system().GetOssiaStaffNum(), 0);
    EXPECT_EQ(d.page(0).GetOssiaBlockNum(), 0);
    EXPECT_EQ(d.doc.m_pCurBlock, d.page(0).GetBlock(0));  // the caret at the block's corner
    EXPECT_FALSE(d.doc.IsSelected());
    d.doc.ResetBackup();
    d.doc.MultiUndoStart();
    EXPECT_EQ(d.system().GetOssiaStaffNum(), 1);
    ASSERT_EQ(d.doc.GetPage(0)->GetOssiaBlockNum(), 1);
    // Bringing back the two objects is not enough: the restored block must also refer to the staff
    // that now hangs on the system.
    EXPECT_EQ(d.doc.GetPage(0)->GetOssiaBlock(0)->GetStaff(0), d.system().GetOssiaStaff(0));
}

TEST(DeleteOssia, WithRecordingOffNothingNamesTheRemovedObjects) {
    OssiaDoc d;
    d.doc.m_bUndoOn = 0;  // from the start: no step may name what is freed
    ASSERT_EQ(d.doc.InsertOssia(POINT{0, 0}, 0, 0, 1, 2, 15, 0, 100), 1);
    CKvStaff* ossia = d.ossiaStaff();
    // The cursor fields are a second set of pointers beside the caret's m_pCur fields, and both
    // sets have to let go of the ossia.
    d.doc.m_pCursorStaff = ossia;
    d.doc.m_pCursorMeas = ossia->GetMeas(1);
    d.doc.m_pCursorBlock = d.ossiaBlock();
    d.doc.DeleteOssia();  // the staff and the block are freed at once
    EXPECT_EQ(d.system().GetOssiaStaffNum(), 0);
    // The pointer is compared as a value but not followed, since the staff is already freed.
    EXPECT_NE(d.doc.m_pCurStaff, ossia);
    EXPECT_EQ(d.doc.m_pCursorStaff, nullptr);
    EXPECT_EQ(d.doc.m_pCursorMeas, nullptr);
    EXPECT_EQ(d.doc.m_pCursorBlock, nullptr);
    EXPECT_FALSE(d.doc.m_pCurBlock && d.doc.m_pCurBlock->isOssia());
    int height = 0;
    // Asking for the caret position would follow any caret pointer left on a freed object.
    d.doc.GetCaretPos(height);

    ASSERT_EQ(d.doc.InsertOssia(POINT{0, 0}, 0, 1, 1, 2, 15, 0, 100), 1);
    // The selection record names the ossia's second measure directly, so deleting that measure
    // must drop the record, and the caret moves to the measure that remains.
    d.doc.AddSelRect(2, nullptr, d.ossiaStaff()->GetMeas(1), nullptr, d.ossiaBlock());
    ASSERT_EQ(d.doc.DeleteMeasuresInOssia(1, 1), 1);
    EXPECT_FALSE(d.doc.IsSelected());  // the record named the removed measure
    EXPECT_EQ(d.doc.m_pCurMeas, d.ossiaStaff()->GetMeas(0));
}

TEST(InsertOssia, DrumStavesBringTheirHead) {
    OssiaDoc d;
    CKvStaff* source = d.system().GetStaff(1);
    source->m_byStaffType = 3;
    std::vector<std::uint8_t> head(66);
    // The bytes run from 1 to 66, so the value 66 at index 65 shows that the head was copied up to
    // its last byte.
    for (std::size_t i = 0; i < head.size(); ++i) head[i] = static_cast<std::uint8_t>(i + 1);
    source->SetHead(66, head.data());
    ASSERT_EQ(d.doc.InsertOssia(POINT{0, 0}, 0, 1, 1, 1, 15, 0, 100), 1);
    EXPECT_EQ(d.ossiaStaff()->m_byStaffType, 3);
    ASSERT_EQ(d.ossiaStaff()->headSize(), 66);
    EXPECT_EQ(d.ossiaStaff()->head()[65], 66);
    EXPECT_EQ(d.ossiaStaff()->m_byClef, source->m_byClef);
}

TEST(OssiaSelection, TimeSignatureAndAttributeGoToTheSelectedOssia) {
    OssiaDoc d;
    ASSERT_EQ(d.doc.InsertOssia(POINT{0, 0}, 0, 0, 1, 2, 15, 0, 100), 1);
    // The caret is still in the ossia, so measure 1 is looked up there and the score's measure
    // keeps its 4 beats. The same call further down, made with the caret outside, changes the
    // score.
    ASSERT_EQ(d.doc.SetPakToMeas(1, 0, 3, 4, "3", "4", 1, 0, 0, 1), 1);
    EXPECT_EQ(d.ossiaStaff()->GetMeas(1)->m_nBeats, 3);
    EXPECT_EQ(d.meas(0, 1).m_nBeats, 4);
    // The visibility comes from the top byte of the attribute: 0x0A000000 gives 0x0A.
    EXPECT_EQ(d.doc.SetSelOssiaAttr(0x0A000000u), 1);
    EXPECT_EQ(d.ossiaStaff()->m_byVisible, 0x0A);

    d.doc.JumpToPage(0);  // the caret leaves the ossia: nothing is selected
    EXPECT_EQ(d.doc.IsOssiaSelected(), 0);
    EXPECT_EQ(d.doc.SetSelOssiaAttr(0), 0);
    // With no ossia selected the count is -1, which cannot be mistaken for a number of measures.
    EXPECT_EQ(d.doc.GetMeasCountInOssia(), -1);
    ASSERT_EQ(d.doc.SetPakToMeas(1, 0, 2, 4, "2", "4", 1, 0, 0, 1), 1);
    EXPECT_EQ(d.meas(0, 1).m_nBeats, 2);
    // A rectangle over the ossia block selects it again.
    RECT all{0, 0, 2000, 2000};
    d.doc.AddSelRect(1, &all, nullptr, nullptr, nullptr);
    EXPECT_EQ(d.doc.IsOssiaSelected(), 1);
}

}  // namespace
