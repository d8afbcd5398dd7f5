// Deleting what the selection records cover.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/editing/chords.h"
#include "engine/editing/measure_rules.h"
#include "engine/model/note_time.h"
#include "engine/editing/tests/selection_fixture.h"

namespace {

using testing_doc::SelDoc;

// Lists direct members only, in handle order and without null entries. A beam group with four
// members therefore shows as one Beam, and its notes appear only when the group itself is passed.
std::vector<std::uint8_t> memberKinds(CKvObject& container) {
    std::vector<std::uint8_t> out;
    for (short i = 0; i < container.GetMsgNum(); ++i)
        if (CKvMsg* m = container.GetMsg(i)) out.push_back(m->m_nKind);
    return out;
}

// Which fields matter depends on the type: the tests here give a page and rectangle for type 1, a
// measure for type 2 and a staff for type 4. The record goes in directly and no symbol is marked,
// so marks have to be set separately.
void addRecord(CKvDoc& doc, std::uint16_t type, CKvPage* page, RECT rc, CKvMeas* meas = nullptr,
               CKvStaff* staff = nullptr) {
    auto* record = new tagSELRECT;
    record->nType = type;
    record->pPage = page;
    record->pMeas = meas;
    record->pStaff = staff;
    record->rc = rc;
    doc.m_pSelRectArray->Add(record);
}

// Adds a symbol that already carries the selection mark. One without control points gets a 10 x 10
// box, so each symbol made here has at least one.
CKvMsg* selected(SelDoc& d, CKvObject& parent, std::uint8_t kind, short x, short y, std::uint8_t voice) {
    CKvMsg* m = d.add(parent, kind, x, y, voice);
    if (m->m_arrCtrlPoint.empty()) m->m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>(CRect(0, 0, 10, 10)));
    m->m_bSelected = 1;
    return m;
}

// The left edge and vertical middle of a note's box on the page, in a block at row and column.
CPoint boxLeftMiddle(CKvBlock& block, int row, int col, CKvMeas& meas, CKvMsg& note) {
    // The block is a parameter because SelDoc::placeOf searches normal blocks only and would not
    // find the place in an ossia block. The box is relative to the note, so it is shifted by the
    // block's corner, the column or row offset, and the note's own position.
    CRect box;
    note.ConvertRectByZoom(*note.m_arrCtrlPoint[0], box, 0);
    box.OffsetRect(block.m_rcBlock.left + block.m_arrMeasX[static_cast<std::size_t>(col)] + meas.GetRealPosX(&note),
                   block.m_rcBlock.top + block.m_arrStaffY[static_cast<std::size_t>(row)] + note.ConvertYbyZoom(note.m_nY));
    return CPoint(box.left, box.top + box.Height() / 2);
}

// Deleting voice 2 treats the kinds differently. The voice 2 note goes and the voice 1 note stays;
// the line goes although it is in voice 1, the octave line of voice 1 stays, and the clef stays
// although it is in voice 2.
TEST(SelRectDelete, VoiceRuleForNotesTextsLinesAndOctaveLines) {
    SelDoc d;
    CKvMeas& m = d.meas(0, 0);
    CKvMsg* note1 = selected(d, m, MsgKind::Note, 50, 0, 1);
    selected(d, m, MsgKind::Note, 80, -40, 2);
    CKvMsg* line = selected(d, m, MsgKind::Line, 100, -60, 1);
    CKvMsg* octave = selected(d, m, MsgKind::OctaveLine, 120, -80, 1);
    CKvMsg* clef = selected(d, m, MsgKind::Clef, 140, 0, 2);
    // A selected page symbol goes, an unselected one stays.
    auto* pageLine = new CKvMsg();
    pageLine->m_nKind = MsgKind::Line;
    pageLine->m_bSelected = 1;
    d.page(0).AddMsg(pageLine);
    auto* pageText = new CKvMsg();
    pageText->m_nKind = MsgKind::MultiLineText;
    d.page(0).AddMsg(pageText);
    // The record names a measure and no page, so the page line is removed on account of its mark,
    // while the unmarked page text remains as the one page symbol.
    addRecord(d.doc, 2, nullptr, RECT{}, &m);
    EXPECT_EQ(d.doc.DeleteMsgOnSelRect(2), 1);
    CKvMeas& now = d.meas(0, 0);
    EXPECT_EQ(memberKinds(now), (std::vector<std::uint8_t>{MsgKind::Note, MsgKind::OctaveLine, MsgKind::Clef}));
    EXPECT_EQ(now.GetMsg(0), note1);
    EXPECT_EQ(now.GetMsg(1), octave);
    EXPECT_EQ(now.GetMsg(2), clef);
    EXPECT_EQ(quorbel::handleIndexOf(now, *line), -1);
    EXPECT_EQ(d.page(0).GetMsgNum(), 1);
    EXPECT_EQ(d.doc.m_wCaretPos, 0);
    EXPECT_EQ(d.doc.m_bChanged, 1);
}

// The rectangle ends exactly on the left edge of the note's box (beyond 0) or one unit past it
// (beyond 1). Touching is enough in a normal block; an ossia block needs the extra unit. Of the
// four cases, only ossia with beyond 0 keeps the note.
TEST(SelRectDelete, RectangleRightEdgeCountsInNormalBlocksOnly) {
    for (const bool ossia : {false, true}) {
        for (const int beyond : {0, 1}) {
            SelDoc d;
            CKvBlock* block = d.page(0).GetBlock(0);
            short index = 0;
            if (ossia) {
                auto owned = std::make_unique<CKvBlock>();
                ASSERT_EQ(owned->Create(&d.page(0), POINT{0, 0}, &d.system(), 6, 2), 1);
                owned->m_nBlockType = CKvBlock::kOssiaBlock;
                owned->m_rcBlock = CRect(0, 900, 1000, 1000);
                // The raw pointer is taken before release() passes the block to the page, because
                // it is still needed to compute the note's position.
                block = owned.get();
                d.page(0).AddOssiaBlock(owned.release());
                // Two blocks of three measures put measures 0 to 5 on page 0, so measure 6 can be
                // hit there only through the ossia block.
                index = 6;  // shown by the ossia block on page 0, by normal blocks only on page 1
            }
            CKvMeas& m = d.meas(0, index);
            CKvMsg* note = d.add(m, MsgKind::Note, 60, -20);
            const CPoint p = boxLeftMiddle(*block, 0, 0, m, *note);
            addRecord(d.doc, 1, &d.page(0), RECT{p.x - 40, p.y - 40, p.x + beyond, p.y + 40});
            EXPECT_EQ(d.doc.DeleteMsgOnSelRect(0), 1);
            const bool gone = quorbel::handleIndexOf(d.meas(0, index), *note) < 0 &&
                              memberKinds(d.meas(0, index)).empty();
            EXPECT_EQ(gone, !ossia || beyond == 1) << "ossia " << ossia << " beyond " << beyond;
        }
    }
}

// In the first measure the MIDI event at x 60 disappears together with the single note at 50, and
// the note at 150 remains. In the second the deleted note is one of three in a chord, so the event
// survives and the chord is left with two notes.
TEST(SelRectDelete, MidiEventsGoWithALoneNoteOnly) {
    SelDoc d;
    CKvMeas& m0 = d.meas(0, 0);
    CKvMsg* lone = d.add(m0, MsgKind::Note, 50, 0);
    d.add(m0, MsgKind::MidiShort, 60, 0);
    d.add(m0, MsgKind::Note, 150, 0);
    CKvMeas& m1 = d.meas(0, 1);
    d.add(m1, MsgKind::Note, 50, 0);
    CKvMsg* middle = d.add(m1, MsgKind::Note, 50, -40);
    d.add(m1, MsgKind::Note, 50, -80);
    m1.MakeChord(1, 50, 50);
    d.add(m1, MsgKind::MidiShort, 60, 0);
    addRecord(d.doc, 1, &d.page(0), d.around(m0, *lone, 6));
    // A reach of 6 gives a 12 x 12 rectangle round the middle head, which leaves out the chord
    // notes 40 above and below it.
    addRecord(d.doc, 1, &d.page(0), d.around(m1, *middle, 6));
    EXPECT_EQ(d.doc.DeleteMsgOnSelRect(0), 1);
    EXPECT_EQ(memberKinds(d.meas(0, 0)), (std::vector<std::uint8_t>{MsgKind::Note}));
    EXPECT_EQ(memberKinds(d.meas(0, 1)), (std::vector<std::uint8_t>{MsgKind::Chord, MsgKind::MidiShort}));
    EXPECT_EQ(d.meas(0, 1).GetMsg(0)->GetMsgNum(), 2);
    EXPECT_EQ(d.doc.m_pHitChord, nullptr);
}

TEST(SelRectDelete, StaffRecordEmptiesItsStaffOnEveryPageOnce) {
    SelDoc d;
    d.add(d.meas(0, 0), MsgKind::Note, 50, 0);
    // Measure 8 is on the second page, as each page shows six measures, and its note is in voice
    // 2. Voice 0 with a staff record must reach both, while the second staff keeps its note.
    d.add(d.meas(0, 8), MsgKind::Note, 50, 0, 2);
    d.add(d.meas(1, 0), MsgKind::Note, 50, 0);
    addRecord(d.doc, 4, nullptr, RECT{}, nullptr, d.system().GetStaff(0));
    EXPECT_EQ(d.doc.DeleteMsgOnSelRect(0), 1);
    EXPECT_TRUE(memberKinds(d.meas(0, 0)).empty());
    EXPECT_TRUE(memberKinds(d.meas(0, 8)).empty());
    EXPECT_EQ(memberKinds(d.meas(1, 0)).size(), 1u);
}

TEST(SelRectDelete, GroupKeepsItsNotesAndLosesItsRestsAndUndoBringsThemBack) {
    SelDoc d;
    d.doc.m_bUndoOn = 1;
    CKvMeas& m = d.meas(0, 0);
    d.add(m, MsgKind::Rest, 0, -20, 1, 4);
    CKvMsg* a = d.add(m, MsgKind::Note, 40, 0, 1, 4);
    d.add(m, MsgKind::Note, 80, 0, 1, 4);
    d.add(m, MsgKind::Rest, 120, -20, 1, 4);
    CKvMsg* group = m.BindGroupByBeam(1, 0, 120, 3);
    ASSERT_NE(group, nullptr);
    // The rests join the group at its ends.
    for (short i = 0; i < m.GetMsgNum(); ++i) {
        CKvMsg* rest = m.GetMsg(i);
        if (rest->m_nKind != MsgKind::Rest) continue;
        // Detaching closes the gap in the handle list, so the index steps back; without that the
        // member after the rest would be skipped.
        quorbel::detachHandle(m, i--);
        quorbel::addMember(*group, rest, 1, 1);
    }
    ASSERT_EQ(memberKinds(m), (std::vector<std::uint8_t>{MsgKind::Beam}));
    ASSERT_EQ(memberKinds(*group), (std::vector<std::uint8_t>{MsgKind::Rest, MsgKind::Note, MsgKind::Note, MsgKind::Rest}));
    const std::size_t members = static_cast<std::size_t>(m.GetMsg(0)->GetMsgNum());
    // Closes the undo step of the set-up, so that the undo below returns to the finished beam
    // group and not to a state before it.
    d.doc.ResetBackup();
    // Both notes: the rests return to the measure and the group goes.
    RECT both = d.around(m, *a, 6);
    // The right side is stretched to take in the second note, 40 units further on. The rests lie
    // outside the rectangle, so they outlive the group that held them.
    both.right += 60;
    addRecord(d.doc, 1, &d.page(0), both);
    EXPECT_EQ(d.doc.DeleteMsgOnSelRect(1), 1);
    d.doc.ResetBackup();
    EXPECT_EQ(memberKinds(d.meas(0, 0)), (std::vector<std::uint8_t>{MsgKind::Rest, MsgKind::Rest}));
    d.doc.MultiUndoStart();
    EXPECT_EQ(memberKinds(d.meas(0, 0)), (std::vector<std::uint8_t>{MsgKind::Beam}));
    // The group must come back whole, with two rests and two notes. It is read through the
    // document again, since the earlier pointers belong to the state before the deletion.
    EXPECT_EQ(static_cast<std::size_t>(d.meas(0, 0).GetMsg(0)->GetMsgNum()), members);
}

}  // namespace
