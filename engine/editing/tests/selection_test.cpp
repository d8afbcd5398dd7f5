// Selection records and marks, the redraw rectangle, and the collections of selected symbols.
#include <gtest/gtest.h>

#include <vector>

#include "engine/editing/tests/selection_fixture.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_system.h"

using testing_doc::SelDoc;

namespace {

std::vector<CKvMsg*> listed(CKvDoc& doc) { return doc.m_arrSelMsg; }

// Keeps the order of the arguments. The comparisons with m_arrSelElementID are by position, so
// callers name the symbols in the order in which they expect them listed.
std::vector<std::uint32_t> ids(std::initializer_list<const CKvMsg*> msgs) {
    std::vector<std::uint32_t> out;
    for (const CKvMsg* m : msgs) out.push_back(m->m_dwMsgID);
    return out;
}

TEST(Selection, MeasureRecordsAreKeptOnceAndGiveWayToStaffRecords) {
    SelDoc d;
    CKvMeas& m0 = d.meas(0, 0);
    SelDoc::Place at = d.placeOf(m0);
    RECT rc{};
    d.doc.AddSelRect(2, &rc, &m0, nullptr, at.block);
    EXPECT_EQ(d.doc.IsSelChanged(), 0) << "the first selection after an empty one";
    // Clearing the word first makes a write visible: adding the same measure again must leave both
    // the record count of 1 and this 0 alone.
    d.doc.m_nSelWord = 0;
    d.doc.AddSelRect(2, &rc, &m0, nullptr, at.block);
    EXPECT_EQ(d.doc.m_pSelRectArray->GetSize(), 1);
    EXPECT_EQ(d.doc.m_nSelWord, 0) << "no change reported";
    EXPECT_EQ(d.doc.IsSelChanged(), 0);
    d.doc.AddSelRect(2, &rc, &d.meas(0, 1), nullptr, at.block);
    EXPECT_EQ(d.doc.IsSelChanged(), 1);
    EXPECT_EQ(d.doc.IsStaffSelected(0), 0) << "measure records never count";

    // A staff record of the block replaces the staff's measure records.
    d.doc.AddSelRect(3, &rc, &m0, d.system().GetStaff(0), at.block);
    // Two measure records were held before; the staff record of the block takes the place of both,
    // which leaves one.
    ASSERT_EQ(d.doc.m_pSelRectArray->GetSize(), 1);
    EXPECT_EQ(d.doc.m_pSelRectArray->GetAt(0)->nType, 3);
    EXPECT_EQ(d.doc.IsStaffSelected(0), 1);
    EXPECT_EQ(d.doc.IsStaffSelected(1), 0);
    EXPECT_EQ(d.doc.IsStaffSelected(-1), 0) << "65535";
    // A staff record of another block, then the whole staff: one record left.
    CKvMeas& later = d.meas(0, 4);
    d.doc.AddSelRect(3, &rc, &later, d.system().GetStaff(0), d.placeOf(later).block);
    EXPECT_EQ(d.doc.m_pSelRectArray->GetSize(), 2);
    d.doc.AddSelRect(4, &rc, &m0, d.system().GetStaff(0), nullptr);
    ASSERT_EQ(d.doc.m_pSelRectArray->GetSize(), 1);
    EXPECT_EQ(d.doc.m_pSelRectArray->GetAt(0)->nType, 4);
    EXPECT_EQ(d.doc.m_pSelRectArray->GetAt(0)->pPage, nullptr);
    // A measure of a wholly selected staff adds nothing.
    d.doc.AddSelRect(2, &rc, &d.meas(0, 7), nullptr, d.placeOf(d.meas(0, 7)).block);
    EXPECT_EQ(d.doc.m_pSelRectArray->GetSize(), 1);

    d.doc.RemoveAllSelRect(1, 0);
    EXPECT_EQ(d.doc.m_pSelRectArray->GetSize(), 0);
    EXPECT_EQ(d.doc.m_bSelected, 0);
}

// The rectangle joins the first and last cells of the row and grows by one unit on each side, so
// the cells lie strictly inside it. Staff 1 then counts as selected although no staff record was
// added, and staff 0 does not.
TEST(Selection, RectangleSelectsTheStavesItCovers) {
    SelDoc d;
    // The whole row of staff 2 in the first block.
    const SelDoc::Place at = d.placeOf(d.meas(1, 0));
    CRect rc = d.cellRect(d.meas(1, 0));
    rc.UnionRect(rc, d.cellRect(d.meas(1, static_cast<short>(at.block->m_nMeasNum - 1))));
    rc.left -= 1;
    rc.top -= 1;
    rc.right += 1;
    rc.bottom += 1;
    d.doc.AddSelRect(1, &rc, nullptr, nullptr, nullptr);
    EXPECT_EQ(d.doc.m_bSelected, 1);
    EXPECT_EQ(d.doc.IsStaffSelected(1), 1);
    EXPECT_EQ(d.doc.IsStaffSelected(0), 0);
    EXPECT_EQ(d.doc.m_pCurMeas, &d.meas(1, 0)) << "the caret goes to the rectangle's corner";
}

TEST(Selection, RemovingAllClearsMarksAndWorksWithoutASystem) {
    SelDoc d;
    CKvMsg* n = d.add(d.meas(0, 0), MsgKind::Note, 100, 0);
    RECT rc = d.around(d.meas(0, 0), *n);
    d.doc.AddSelRect(1, &rc, nullptr, nullptr, nullptr);
    EXPECT_EQ(n->m_bSelected, 1u);
    // With 0 and 1 the call clears the marks and the list of symbols but keeps the records and the
    // document's selected flag. The calls with 1 and 0 elsewhere in these tests drop the records
    // too.
    d.doc.RemoveAllSelRect(0, 1);
    EXPECT_EQ(n->m_bSelected, 0u);
    EXPECT_EQ(d.doc.m_pSelRectArray->GetSize(), 1) << "records kept";
    EXPECT_EQ(d.doc.m_bSelected, 1);
    EXPECT_TRUE(d.doc.m_arrSelMsg.empty());

    // This document never went through CreateDocument, so it has no system, and the record's
    // pointers are all null. Removal has to manage without either and still clear the all-selected
    // flag.
    CKvDoc empty;
    empty.m_pSelRectArray->Add(new tagSELRECT{4, nullptr, nullptr, nullptr, nullptr, RECT{}});
    empty.m_bAllSelected = 1;
    empty.RemoveAllSelRect(1, 0);
    EXPECT_EQ(empty.m_pSelRectArray->GetSize(), 0);
    EXPECT_EQ(empty.m_bAllSelected, 0);
}

TEST(Selection, RedrawRectangleCoversTheCaretMeasureOnScreen) {
    SelDoc d;
    d.doc.GetInvalidateRect(nullptr);
    // Multi-page display is a static setting shared by all documents. It is switched on so that
    // the second page starts to the right of the screen's origin, and switched off before the
    // checks so that later tests do not inherit it.
    CKvCtrlTool::m_fIsMultiPage = 1;
    d.doc.JumpToPage(1);
    d.doc.m_nCurStaff = 1;
    d.doc.JumpToMeas(d.doc.m_pCurBlock->m_nFirstMeas + 2);
    d.doc.GetReDrawRect();
    RECT rc{};
    d.doc.GetInvalidateRect(&rc);
    const CRect screen = d.doc.GetPageScreenPos(d.doc.m_pCurPage);
    CKvCtrlTool::m_fIsMultiPage = 0;
    EXPECT_EQ(d.doc.m_bRedraw, 1);
    CRect cell = d.cellRect(*d.doc.m_pCurMeas);
    // If the page began at 0, page and screen coordinates would agree horizontally and the checks
    // below could not tell whether the rectangle had been shifted.
    EXPECT_GT(screen.left, 0);
    cell.OffsetRect(screen.left, screen.top);
    CRect meet;
    // The intersection equals the cell exactly when the whole cell lies inside the redraw
    // rectangle; a cell cut off at one side would give a smaller result.
    meet.IntersectRect(cell, CRect(rc));
    EXPECT_EQ(meet, cell) << "the measure lies inside the redraw rectangle";
    CRect block = d.doc.m_pCurBlock->m_rcBlock;
    block.OffsetRect(screen.left, screen.top);
    meet.IntersectRect(block, CRect(rc));
    EXPECT_EQ(meet, block) << "the block moved to the screen before the union";
}

// ---- collections ------------------------------------------------------------------------------------------

TEST(SelectedSymbols, ChordIsListedBeforeItsSelectedNote) {
    SelDoc d;
    CKvMeas& m = d.meas(0, 0);
    CKvMsg* chord = d.add(m, MsgKind::Chord, 100, 0);
    CKvMsg* low = d.add(*chord, MsgKind::Note, 100, 0);
    CKvMsg* high = d.add(*chord, MsgKind::Note, 100, -60);
    // The rectangle reaches just the upper head, yet the chord is listed as well, ahead of its
    // note. The lower note stays unmarked.
    RECT rc = d.around(m, *high);
    d.doc.AddSelRect(1, &rc, nullptr, nullptr, nullptr);
    EXPECT_EQ(listed(d.doc), (std::vector<CKvMsg*>{chord, high}));
    EXPECT_EQ(high->m_bSelected, 1u);
    EXPECT_EQ(low->m_bSelected, 0u);
    EXPECT_EQ(d.doc.GetSelMsgCount(), 2);
    EXPECT_EQ(d.doc.m_arrSelElementID, ids({chord, high}));
    EXPECT_EQ(d.doc.GetSelNote(1, 0), high);
    // Indexes start at 0, so with two symbols index 1 is the last and index 2 throws. An unusable
    // second argument, as in the next line, gives nullptr instead.
    EXPECT_THROW(d.doc.GetSelNote(2, 0), quorbel::InvalidArgument);
    EXPECT_EQ(d.doc.GetSelNote(0, 5), nullptr);
    // Geometric form of the one record: the chord's note is flagged as a chord member.
    EXPECT_EQ(d.doc.GetSelMsgCount(0), 2);
    EXPECT_TRUE(high->m_wFlags & MsgFlag::InChord);
    // There is no record 5: the count is 0, and the id list filled by the previous call is emptied
    // rather than left standing.
    EXPECT_EQ(d.doc.GetSelMsgCount(5), 0);
    EXPECT_TRUE(d.doc.m_arrSelElementID.empty());
}

TEST(SelectedSymbols, TwoNotesOfABeamGroupCountThree) {
    SelDoc d;
    CKvMeas& m = d.meas(0, 0);
    CKvMsg* beam = d.add(m, MsgKind::Beam, 20, 0, 1, 4);
    std::vector<CKvMsg*> notes;
    for (short i = 0; i < 4; ++i) notes.push_back(d.add(*beam, MsgKind::Note, static_cast<short>(20 + 60 * i), 0, 1, 4));
    RECT a = d.around(m, *notes[1]);
    const RECT b = d.around(m, *notes[2]);
    // Stretches the first rectangle to the right edge of the second, which covers the two inner
    // notes of the group and leaves out the outer ones.
    a.right = b.right;
    d.doc.AddSelRect(1, &a, nullptr, nullptr, nullptr);
    // The count includes the beam group, but the list holds only the two notes. After
    // SetSelectedMsg the ids hold all three, with the group in front.
    EXPECT_EQ(d.doc.GetSelectedMsg(), 3);
    EXPECT_EQ(listed(d.doc), (std::vector<CKvMsg*>{notes[1], notes[2]}));
    d.doc.SetSelectedMsg();
    EXPECT_EQ(d.doc.GetSelMsgCount(), 3);
    EXPECT_EQ(d.doc.m_arrSelElementID, ids({beam, notes[1], notes[2]}));
    CKvMsg* found = nullptr;
    EXPECT_EQ(d.doc.IsBeamOnSel(0, 0, &found), 1);
    EXPECT_EQ(found, beam);
    EXPECT_EQ(d.doc.IsNoteOnSel(0, 2, &found), 0) << "voice 2 has none";
    // One record is held, so a first argument of 3 throws, whereas a voice without notes is an
    // ordinary 0.
    EXPECT_THROW(d.doc.IsNoteOnSel(3, 0, &found), quorbel::InvalidArgument);
}

TEST(SelectedSymbols, SubSymbolsFollowTheirNote) {
    SelDoc d;
    CKvMeas& m = d.meas(0, 0);
    CKvMsg* note = d.add(m, MsgKind::Note, 100, 0);
    CKvMsg* mark = d.add(*note, MsgKind::Mark, 0, -30);
    CKvMsg* lyric = d.add(*note, MsgKind::Text, 0, 0);
    RECT rc = d.around(m, *note);
    d.doc.AddSelRect(1, &rc, nullptr, nullptr, nullptr);
    // The mark was added before the text but is listed after it, so the order of the calls above
    // does not decide the order of the list.
    EXPECT_EQ(listed(d.doc), (std::vector<CKvMsg*>{note, lyric, mark})) << "in the note's handle order";
    EXPECT_EQ(mark->m_bSelected, 1u);
}

TEST(SelectedSymbols, CurrentVoiceFiltersAndAMeasureRecordTakesItsStaffOnly) {
    SelDoc d;
    CKvMeas& m = d.meas(0, 0);
    CKvMsg* one = d.add(m, MsgKind::Note, 60, -40, 1);
    CKvMsg* two = d.add(m, MsgKind::Note, 60, -20, 2);
    CKvMsg* below = d.add(d.meas(1, 0), MsgKind::Note, 60, 0, 1);
    CKvMsg* rest = d.add(m, MsgKind::Rest, 160, -40, 1);
    // With voice 2 current, the rectangle over the whole cell picks up one of its three symbols.
    // Setting the voice back to 0 lifts the filter for the second half of the test.
    d.doc.m_CtrlTool.currentVoice_ = 2;
    CRect rc = d.cellRect(m);
    d.doc.AddSelRect(1, &rc, nullptr, nullptr, nullptr);
    EXPECT_EQ(listed(d.doc), (std::vector<CKvMsg*>{two}));
    d.doc.RemoveAllSelRect(1, 0);
    d.doc.m_CtrlTool.currentVoice_ = 0;
    RECT none{};
    // The rectangle is empty because a type 2 record finds its symbols through the measure
    // pointer. The note of the staff below stands at the same x and must stay unmarked.
    d.doc.AddSelRect(2, &none, &m, nullptr, d.placeOf(m).block);
    EXPECT_EQ(listed(d.doc), (std::vector<CKvMsg*>{two, one, rest}));
    EXPECT_EQ(below->m_bSelected, 0u);
    // Two records over the same notes: each id once.
    d.doc.AddSelRect(1, &rc, nullptr, nullptr, nullptr);
    // The measure record and the rectangle cover the same three symbols, so counting per record
    // would give 6.
    EXPECT_EQ(d.doc.GetSelMsgCount(), 3);
    EXPECT_EQ(d.doc.m_arrSelElementID, ids({two, one, rest}));
}

TEST(SelectedSymbols, NothingInsideAndRestsOnly) {
    SelDoc d;
    CKvMeas& m = d.meas(0, 0);
    d.add(m, MsgKind::Rest, 100, 0);
    RECT far{-400, -400, -300, -300};
    d.doc.AddSelRect(1, &far, nullptr, nullptr, nullptr);
    // A record that covers nothing gives -1, unlike the 0 for a record that does not exist.
    EXPECT_EQ(d.doc.GetSelectedMsg(), -1);
    EXPECT_TRUE(d.doc.m_arrSelMsg.empty());
    EXPECT_EQ(d.doc.GetSelMsgCount(), -1);
    d.doc.RemoveAllSelRect(1, 0);
    CRect rc = d.cellRect(m);
    d.doc.AddSelRect(1, &rc, nullptr, nullptr, nullptr);
    // An address that no symbol can have serves as a marker and is never dereferenced. If it is
    // still there after the call, a negative answer has left the output pointer alone.
    CKvMsg* p = reinterpret_cast<CKvMsg*>(&d);
    EXPECT_EQ(d.doc.IsNoteOnSel(0, 0, &p), 0);
    EXPECT_EQ(p, reinterpret_cast<CKvMsg*>(&d)) << "untouched";
    EXPECT_EQ(d.doc.IsRestOnSel(0, 0, &p), 1);
}

// When all pages are selected, the count is the size of the system's map and no ids are listed.
// The index given to GetSelNote is then a symbol's id, valid from 0 to count - 1; the count itself
// throws.
TEST(SelectedSymbols, ScoreWideSelectionAnswersMapSlots) {
    SelDoc d;
    CKvMsg* n = d.add(d.meas(0, 0), MsgKind::Note, 100, 0);
    d.doc.SelectAllPages();
    const int count = d.doc.GetSelMsgCount();
    EXPECT_EQ(count, static_cast<int>(d.system().GetMapSize()));
    EXPECT_TRUE(d.doc.m_arrSelElementID.empty());
    EXPECT_EQ(d.doc.GetSelNote(static_cast<int>(n->m_dwMsgID), 0), n);
    EXPECT_EQ(d.doc.GetSelNote(0, 0), nullptr) << "slot 0 stays empty";
    EXPECT_THROW(d.doc.GetSelNote(count, 0), quorbel::InvalidArgument);
}

}  // namespace

TEST(Selection, TupletCommandMakesOneRunPerRectangle) {
    // Two rectangles over the first and the last of four eighths: the note between them stays as it is.
    SelDoc d;
    CKvMeas& m = d.meas(0, 0);
    std::vector<CKvMsg*> notes;
    for (short x : {0, 64, 128, 192}) notes.push_back(d.add(m, MsgKind::Note, x, 0, 1, 4));
    RECT first = d.around(m, *notes[0]);
    RECT last = d.around(m, *notes[3]);
    d.doc.AddSelRect(1, &first, nullptr, nullptr, nullptr);
    d.doc.AddSelRect(1, &last, nullptr, nullptr, nullptr);
    d.doc.SetSelectedMsg();
    // The tuplet word packs 3 into the low byte and 2 into the high byte, giving 515. A single run
    // from the first to the last note would write it to the two in between, so their 0 shows that
    // the rectangles were handled apart.
    d.doc.SetTuplet(1, 3 | (2 << 8), 0, 0);
    EXPECT_EQ(notes[1]->m_wValue, 0);
    EXPECT_EQ(notes[2]->m_wValue, 0);
}
