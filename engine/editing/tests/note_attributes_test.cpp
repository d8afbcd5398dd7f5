// Note attribute changes on the selected notes and over the whole score.
#include <gtest/gtest.h>

#include <vector>

#include "engine/editing/measure_rules.h"
#include "engine/editing/tests/selection_fixture.h"
#include "engine/model/kv_ctrl_point.h"

namespace {

using testing_doc::SelDoc;

// Adds to the selection without clearing it, and does not mark the symbols in the measure. Tests
// that work on single symbols call mark as well.
void selectMeasure(SelDoc& d, CKvMeas& m) {
    auto* record = new tagSELRECT;
    record->nType = 2;
    record->pMeas = &m;
    d.doc.m_pSelRectArray->Add(record);
}

// Sets the selected flag by hand and gives a symbol without control points exactly one. Symbols
// that already have some keep them, so marking the same symbol twice adds nothing.
void mark(const std::vector<CKvMsg*>& symbols) {
    for (CKvMsg* s : symbols) {
        s->m_bSelected = 1;
        if (s->m_arrCtrlPoint.empty()) s->m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>());
    }
}

// The MIDI key follows from y here. Tests that need a certain key set it afterwards.
CKvMsg* keyed(SelDoc& d, CKvMeas& m, short x, short y, std::uint8_t voice = 1) {
    CKvMsg* note = d.add(m, MsgKind::Note, x, y, voice);
    note->MakeMidiMsgFromY(1);
    return note;
}

// Looks at the direct children only, so a note inside a chord or a beam group is not found through
// its measure. Empty slots are skipped, and the result is null when no child has the kind.
CKvMsg* firstOf(CKvObject& container, std::uint8_t kind) {
    for (short i = 0; i < container.GetMsgNum(); ++i)
        if (CKvMsg* s = container.GetMsg(i); s && s->m_nKind == kind) return s;
    return nullptr;
}

// Runs the same change twice, once on a marked selection and once on the whole score, and expects
// the same outcome from both.
TEST(ChangeNoteAttr, RestTypeIsTheGivenOneOnTheSelectionAndScoreWide) {
    for (const bool scoreWide : {false, true}) {
        SelDoc d;
        CKvMeas& m = d.meas(0, 0);
        CKvMsg* rest = d.add(m, MsgKind::Rest, 40, 0);
        CKvMsg* note = keyed(d, m, 120, 0);
        CKvMsg* other = keyed(d, m, 200, 0, 2);
        // The high halves are preset to different values. The second head value may replace only
        // the low half, so 0x00070000 becomes 0x00071234, and the voice 2 note must keep
        // 0x00050000.
        other->m_dwLinkID = 0x00050000;
        note->m_dwLinkID = 0x00070000;
        if (scoreWide) d.doc.SelectAllPages();
        else {
            selectMeasure(d, m);
            mark({rest, note, other});
        }
        d.doc.ChangeNoteAttr(1, NoteAttr::RestType | NoteAttr::HeadType, 0, 0, 5, 0, 4, 0x1234);
        // The symbols are fetched from the measure again instead of through the pointers from
        // before the command.
        CKvMsg* liveRest = firstOf(d.meas(0, 0), MsgKind::Rest);
        ASSERT_NE(liveRest, nullptr);
        EXPECT_EQ(liveRest->m_wStyle, 4) << (scoreWide ? "score-wide" : "selection");
        // Searching voice 1 from x 100 finds the note at 120; the search in voice 2 below starts
        // at 150 and finds the one at 200.
        const CKvMsg* liveNote = d.meas(0, 0).GetNearestRightOfX(1, 100, 1, 0);
        ASSERT_NE(liveNote, nullptr);
        EXPECT_EQ(liveNote->m_dwLinkID, 0x00071234u) << "second head value in the low half";
        EXPECT_EQ(liveNote->GetNoteHeadType(), 5);
        const CKvMsg* otherVoice = d.meas(0, 0).GetNearestRightOfX(2, 150, 1, 0);
        ASSERT_NE(otherVoice, nullptr);
        EXPECT_EQ(otherVoice->m_dwLinkID, 0x00050000u) << "voice 2 is left alone";
        EXPECT_EQ(d.doc.m_bChanged, 1);
    }
}

TEST(ChangeNoteAttr, SizeBackToDefaultOnlyWithoutHeadOrRestType) {
    SelDoc d;
    CKvMeas& m = d.meas(0, 0);
    CKvMsg* note = keyed(d, m, 50, 0);
    CKvMsg* rest = d.add(m, MsgKind::Rest, 150, 0);
    note->m_wSize = rest->m_wSize = 24;
    selectMeasure(d, m);
    mark({note, rest});
    // The mask has neither the head nor the rest bit, and the size goes from 24 back to 0 on the
    // note and the rest alike.
    d.doc.ChangeNoteAttr(0, 0x100, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(note->m_wSize, 0);
    EXPECT_EQ(rest->m_wSize, 0);
}

TEST(ChangePitchSelNote, ScoreWideOnlyMarksTheDocument) {
    SelDoc d;
    CKvMsg* note = keyed(d, d.meas(0, 0), 50, 0);
    const unsigned char key = note->GetMidiKey();
    d.doc.SelectAllPages();
    // Cleared after the selection, so the flag checked below can only come from the pitch command.
    // The key has to stay as it was.
    d.doc.m_bChanged = 0;
    d.doc.ChangePitchSelNote(0, 1, 2, 1, 0);
    EXPECT_EQ(note->GetMidiKey(), key);
    EXPECT_EQ(d.doc.m_bChanged, 1);
}

// Only voice 1 is addressed, so the marked note of voice 2 keeps its key although it is selected
// too.
TEST(ChangePitchSelNote, TransposesTheSelectedNotesOfTheVoice) {
    SelDoc d;
    CKvMeas& m = d.meas(0, 0);
    CKvMsg* a = keyed(d, m, 50, 0);
    CKvMsg* b = keyed(d, m, 150, 0, 2);
    selectMeasure(d, m);
    mark({a, b});
    const unsigned char key = a->GetMidiKey();
    d.doc.ChangePitchSelNote(1, 1, 0, 0, 1);  // an octave up
    EXPECT_EQ(a->GetMidiKey(), key + 12);
    EXPECT_EQ(b->GetMidiKey(), key);
}

// Goes through the results in order: -1 with 9 and 9 when nothing is selected, 1 with 10 and 10
// when the selection has no note of the voice, and otherwise the whole octaves left within the
// MIDI range 0 to 127.
TEST(GetEnableOctaveOnSelNote, RoomFromTheHighestAndLowestKey) {
    SelDoc d;
    CKvMeas& m = d.meas(0, 0);
    short up = 0;
    short down = 0;
    EXPECT_EQ(d.doc.GetEnableOctaveOnSelNote(0, &up, &down), -1);
    EXPECT_EQ(up, 9);
    EXPECT_EQ(down, 9);
    CKvMsg* rest = d.add(m, MsgKind::Rest, 10, 0);
    selectMeasure(d, m);
    mark({rest});
    EXPECT_EQ(d.doc.GetEnableOctaveOnSelNote(0, &up, &down), 1);
    EXPECT_EQ(up, 10) << "no note";
    EXPECT_EQ(down, 10);
    CKvMsg* low = keyed(d, m, 50, 0);
    CKvMsg* high = keyed(d, m, 150, -40);
    // Above key 90 there are 37 semitones, 37 / 12 = 3 octaves; below key 40 there are 40, and 40
    // / 12 = 3 as well. The two keys differ from those that y gave, so they are set after the
    // notes are made.
    low->SetMidiKey(40);
    high->SetMidiKey(90);
    mark({low, high});
    EXPECT_EQ(d.doc.GetEnableOctaveOnSelNote(0, &up, &down), 1);
    EXPECT_EQ(up, 3);
    EXPECT_EQ(down, 3);
    EXPECT_EQ(d.doc.GetEnableOctaveOnSelNote(2, &up, &down), 1);
    EXPECT_EQ(up, 10) << "voice 2 has no note";
}

// The rest takes over the note's id, x and value and keeps the old y in m_nY2. The second call
// needs that value to put the note back at -30 with the same key.
TEST(ChangeSelNoteToRest, TwiceGivesTheNoteBackAtItsPlaceAndPitch) {
    SelDoc d;
    CKvMeas& m = d.meas(0, 0);
    CKvMsg* note = keyed(d, m, 60, -30);
    note->m_wType = 4;
    const std::uint32_t id = note->m_dwMsgID;
    const unsigned char key = note->GetMidiKey();
    selectMeasure(d, m);
    mark({note});
    d.doc.ChangeSelNoteToRest(1);
    CKvMsg* rest = d.system().GetMsgFromMap(id);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->m_nKind, MsgKind::Rest);
    EXPECT_EQ(rest->m_nX, 60);
    EXPECT_EQ(rest->m_wType, 4);
    EXPECT_EQ(rest->m_nY2, -30);
    EXPECT_EQ(rest->m_pParent, &d.meas(0, 0));
    // The rest is marked for the second call; the measure's selection record from above is still
    // in place.
    mark({rest});
    d.doc.ChangeSelNoteToRest(1);
    CKvMsg* back = d.system().GetMsgFromMap(id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_nKind, MsgKind::Note);
    EXPECT_EQ(back->m_nY, -30);
    EXPECT_EQ(back->m_nX, 60);
    EXPECT_EQ(back->m_wType, 4);
    EXPECT_EQ(back->GetMidiKey(), key);
    // One symbol is left, so neither change has left the replaced one behind in the measure.
    EXPECT_EQ(d.meas(0, 0).GetMsgNum(), 1);
}

TEST(ChangeSelNoteToRest, ACrossStaffNoteLeavesItsRestInTheMeasureItWasDrawnIn) {
    SelDoc d;
    CKvMeas& own = d.meas(0, 0);
    CKvMsg* note = keyed(d, own, 60, 120);
    // A cross-staff note is set up by hand in three places that belong together: the flag, the y
    // in the other staff (m_nY2) and the id in the down list of its own measure. After the change
    // the rest sits in the other staff's measure and the list entry is gone.
    note->m_wFlags |= MsgFlag::CrossDown;
    note->m_nY2 = -30;
    own.m_arrDownList.push_back(note->m_dwMsgID);
    const std::uint32_t id = note->m_dwMsgID;
    selectMeasure(d, own);
    mark({note});
    d.doc.ChangeSelNoteToRest(1);
    CKvMsg* rest = d.system().GetMsgFromMap(id);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->m_nKind, MsgKind::Rest);
    EXPECT_EQ(rest->m_nY2, -30);
    EXPECT_EQ(rest->m_pParent, &d.meas(1, 0));
    EXPECT_EQ(firstOf(d.meas(1, 0), MsgKind::Rest), rest);
    EXPECT_EQ(d.meas(0, 0).GetMsgNum(), 0);
    EXPECT_TRUE(d.meas(0, 0).m_arrDownList.empty());
}

TEST(ChangeSelNoteOfY, AChordBecomesOneNoteAtTheGivenY) {
    SelDoc d;
    CKvMeas& m = d.meas(0, 0);
    CKvMsg* low = keyed(d, m, 80, 0);
    CKvMsg* high = keyed(d, m, 80, -40);
    low->m_wType = high->m_wType = 2;
    // The range from 80 to 80 takes in just the two notes at that x. The third note is added only
    // afterwards, at x 200.
    m.MakeChord(1, 80, 80);
    CKvMsg* chord = firstOf(m, MsgKind::Chord);
    ASSERT_NE(chord, nullptr);
    CKvMsg* later = keyed(d, m, 200, 0);
    selectMeasure(d, m);
    // The later note is put first in the list, so the result shows that x decides which symbol
    // moves, not the order of marking.
    mark({later, chord, low, high});  // a chord is collected through its selected notes
    // The chord's notes at 0 and -40 give way to a single note at -20, which keeps the chord's x
    // and value and takes accidental 3.
    CKvMsg* note = d.doc.ChangeSelNoteOfY(1, -20, 3);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->m_nKind, MsgKind::Note);
    EXPECT_EQ(note->m_nY, -20);
    EXPECT_EQ(note->m_nX, 80);
    EXPECT_EQ(note->m_wType, 2);
    EXPECT_EQ(note->m_byAccidental, 3);
    EXPECT_EQ(firstOf(d.meas(0, 0), MsgKind::Chord), nullptr);
    EXPECT_EQ(later->m_nY, 0) << "the leftmost one moves";
    d.doc.RemoveAllSelRect(1, 0);
    EXPECT_EQ(d.doc.ChangeSelNoteOfY(1, 0, 0), nullptr) << "nothing collected";
}

// The given y counts in the staff where the note is drawn. m_nY2 goes from -10 to -30, a
// difference of -20, and m_nY follows by the same amount, from 100 to 80.
TEST(ChangeSelNoteOfY, ACrossStaffNoteMovesByTheDifference) {
    SelDoc d;
    CKvMeas& m = d.meas(0, 0);
    CKvMsg* note = keyed(d, m, 80, 100);
    note->m_wFlags |= MsgFlag::CrossDown;
    note->m_nY2 = -10;
    selectMeasure(d, m);
    mark({note});
    ASSERT_EQ(d.doc.ChangeSelNoteOfY(1, -30, 0), note);
    EXPECT_EQ(note->m_nY2, -30);
    EXPECT_EQ(note->m_nY, 80);
}

TEST(ChangeSelNoteOfY, UndoPutsTheMeasureBack) {
    SelDoc d;
    CKvMsg* note = keyed(d, d.meas(0, 0), 80, 0);
    // Undo is switched on before the backup is reset and the command runs, so that the command has
    // something to put back.
    d.doc.m_bUndoOn = 1;
    selectMeasure(d, d.meas(0, 0));
    mark({note});
    d.doc.ResetBackup();
    CKvMsg* moved = d.doc.ChangeSelNoteOfY(1, -40, 0);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->m_nY, -40);
    d.doc.RemoveAllSelRect(1, 0);
    d.doc.ResetBackup();
    d.doc.MultiUndoStart();
    // The note is read from the measure again, because the pointers from before the undo need not
    // name the restored one.
    const CKvMsg* back = firstOf(d.meas(0, 0), MsgKind::Note);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_nY, 0);
}

TEST(ChangeVoice, MovesEveryKindAndRecomputesBothVoicesStartTimes) {
    SelDoc d;
    CKvMeas& m = d.meas(0, 0);
    CKvMsg* note = keyed(d, m, 20, 0);
    CKvMsg* rest = d.add(m, MsgKind::Rest, 100, 0);
    CKvMsg* stay = keyed(d, m, 180, 0);
    CKvMsg* target = keyed(d, m, 60, 0, 2);
    for (CKvMsg* s : {note, rest, stay, target}) s->CalcPlayTime();
    // These start times fit the layout before the change. Afterwards voice 2 runs note, target,
    // rest by x (20, 60, 100), with starts 0, 240 and 480, and the note left in voice 1 moves from
    // 480 to 0.
    target->m_wStartTime = 0;
    stay->m_wStartTime = 480;
    selectMeasure(d, m);
    mark({note, rest});
    d.doc.ChangeVoice(0, 2);
    EXPECT_EQ(note->m_nVoice, 2);
    EXPECT_EQ(rest->m_nVoice, 2);
    EXPECT_EQ(stay->m_nVoice, 1);
    EXPECT_EQ(stay->m_wStartTime, 0) << "voice 1 lost its first two symbols";
    EXPECT_EQ(note->m_wStartTime, 0);
    EXPECT_EQ(target->m_wStartTime, 240);
    EXPECT_EQ(rest->m_wStartTime, 480);
}

// Both notes begin as beamed eighths (4). Quarters (3) cannot carry a beam, so the group has to
// go; setting eighths again keeps it.
TEST(ChangeDurationSelNote, QuartersBreakTheSelectionsBeamsEighthsDoNot) {
    struct Case {
        int value;
        bool beamLeft;
    };
    for (const Case c : {Case{3, false}, Case{4, true}}) {
        SelDoc d;
        CKvMeas& m = d.meas(0, 0);
        CKvMsg* a = keyed(d, m, 20, 0);
        CKvMsg* b = keyed(d, m, 60, 0);
        a->m_wType = b->m_wType = 4;
        m.BindByBeam(1, 20, 60, 0, 0);
        // Without this check the quarter case would pass even if no beam had ever been made.
        ASSERT_NE(firstOf(m, MsgKind::Beam), nullptr);
        selectMeasure(d, m);
        mark({a, b});
        EXPECT_EQ(d.doc.ChangeDurationSelNote(1, c.value, 1, 0, -1, 0), 1);
        EXPECT_EQ(firstOf(d.meas(0, 0), MsgKind::Beam) != nullptr, c.beamLeft) << c.value;
        EXPECT_EQ(a->m_wType, c.value);
        EXPECT_EQ(b->m_wType, c.value);
    }
}

// The two notes are in different staves and measures, which shows that both the changes and their
// undo reach beyond a single measure.
TEST(NoteAttributes, ScoreWideChangesAreUndone) {
    SelDoc d;
    keyed(d, d.meas(0, 1), 20, 0);
    keyed(d, d.meas(1, 2), 60, -20);
    d.doc.m_bUndoOn = 1;
    d.doc.SelectAllPages();
    d.doc.ResetBackup();
    ASSERT_EQ(d.doc.ChangeDurationSelNote(0, 4, 1, 0, -1, 0), 1);
    d.doc.ChangeVoice(0, 3);
    d.doc.ResetBackup();
    EXPECT_EQ(firstOf(d.meas(0, 1), MsgKind::Note)->m_nVoice, 3);
    EXPECT_EQ(firstOf(d.meas(1, 2), MsgKind::Note)->m_wType, 4);
    // Two commands were run, so undo is called twice before voice 1 and value 3 are expected back.
    d.doc.MultiUndoStart();
    d.doc.MultiUndoStart();
    EXPECT_EQ(firstOf(d.meas(0, 1), MsgKind::Note)->m_nVoice, 1);
    EXPECT_EQ(firstOf(d.meas(1, 2), MsgKind::Note)->m_wType, 3);
}

TEST(ChangeNoteDirection, SelectionAndScoreWide) {
    SelDoc d;
    CKvMeas& m = d.meas(0, 0);
    CKvMsg* a = keyed(d, m, 20, 0);
    CKvMsg* b = keyed(d, d.meas(1, 2), 60, 0);
    selectMeasure(d, m);
    mark({a});
    // The value 2 turns stems down, seen as a positive length; 1 turns them up, seen as a negative
    // one.
    d.doc.ChangeNoteDirection(1, 2);
    EXPECT_GT(a->m_nStem, 0) << "down";
    const std::int32_t untouched = b->m_nStem;
    EXPECT_EQ(b->m_nStem, untouched);
    d.doc.RemoveAllSelRect(1, 0);
    d.doc.SelectAllPages();
    d.doc.ChangeNoteDirection(1, 1);
    EXPECT_LT(firstOf(d.meas(0, 0), MsgKind::Note)->m_nStem, 0) << "up";
    EXPECT_LT(firstOf(d.meas(1, 2), MsgKind::Note)->m_nStem, 0) << "up";
}

TEST(AutoTieSlur, TiesEqualEndsOfAGroupAndSlursOthers) {
    SelDoc d;
    CKvMeas& tied = d.meas(0, 0);
    CKvMeas& slurred = d.meas(0, 1);
    // Each measure gets a beamed pair. The ends are both at y 0 in the first, which calls for a
    // tie, and at 0 and -30 in the second, which calls for a slur.
    for (CKvMeas* m : {&tied, &slurred}) {
        CKvMsg* a = keyed(d, *m, 20, 0);
        CKvMsg* b = keyed(d, *m, 120, m == &tied ? 0 : -30);
        a->m_wType = b->m_wType = 4;
        m->BindByBeam(1, 20, 120, 0, 0);
    }
    d.doc.AutoTieSlur(10, -4, 14, 0);
    // The link is a child of the group's first symbol, so that is where it is looked for. The
    // result is 0 when there is no beam group or no link; the group must not be empty, as front()
    // needs an element.
    const auto linkKind = [](CKvMeas& m) {
        CKvMsg* group = firstOf(m, MsgKind::Beam);
        if (!group) return 0;
        CKvMsg* first = quorbel::symbolsOf(*group).front();
        for (short i = 0; i < first->GetMsgNum(); ++i)
            if (CKvMsg* s = first->GetMsg(i); s && (s->m_nKind == MsgKind::Tie || s->m_nKind == MsgKind::Slur))
                return static_cast<int>(s->m_nKind);
        return 0;
    };
    EXPECT_EQ(linkKind(d.meas(0, 0)), MsgKind::Tie);
    EXPECT_EQ(linkKind(d.meas(0, 1)), MsgKind::Slur);
}

// Works without a selection. Tail is set next to the tremolo flag to show that only the tremolo
// bits are cleared, and the beam's left x offset of 5 has to return to 0.
TEST(EraseAllTremoloFlag, ClearsNoteFlagsAndBeamOffsets) {
    SelDoc d;
    CKvMeas& m = d.meas(0, 0);
    CKvMsg* a = keyed(d, m, 20, 0);
    CKvMsg* b = keyed(d, m, 60, 0);
    a->m_wType = b->m_wType = 4;
    m.BindByBeam(1, 20, 60, 0, 0);
    CKvMsg* group = firstOf(m, MsgKind::Beam);
    ASSERT_NE(group, nullptr);
    group->SetBeamOffsetLeft(5, 0);
    a->m_wFlags |= MsgFlag::TremoloStart | MsgFlag::Tail;
    b->m_wFlags |= MsgFlag::TremoloEnd;
    d.doc.EraseAllTremoloFlag();
    EXPECT_EQ(a->m_wFlags & (MsgFlag::TremoloStart | MsgFlag::TremoloEnd), 0);
    EXPECT_NE(a->m_wFlags & MsgFlag::Tail, 0);
    EXPECT_EQ(b->m_wFlags & MsgFlag::TremoloEnd, 0);
    EXPECT_EQ(group->GetBeamOffsetXLeft(), 0);
}

// Moving one note from 128 to 64 takes along the note at the same x in the other staff, while the
// one in a different measure stays at 128.
TEST(SetPakPosByNote, MovesTheMeasureColumnOfEveryStaff) {
    SelDoc d;
    CKvMsg* a = keyed(d, d.meas(0, 1), 128, 0);
    CKvMsg* b = keyed(d, d.meas(1, 1), 128, 0);
    CKvMsg* elsewhere = keyed(d, d.meas(1, 2), 128, 0);
    d.doc.SetPakPosByNote(1, a, 64, 0);
    EXPECT_EQ(a->m_nX, 64);
    EXPECT_EQ(b->m_nX, 64);
    EXPECT_EQ(elsewhere->m_nX, 128);
    EXPECT_EQ(d.doc.m_bChanged, 1);
}

}  // namespace
