// Commands on the selection: nudging, beaming, chords, grace notes, ties and slurs.
#include <gtest/gtest.h>

#include <vector>

#include "engine/editing/measure_rules.h"
#include "engine/editing/tests/selection_fixture.h"
#include "engine/model/engine_context.h"
#include "platform/core/rounding.h"

namespace {

using testing_doc::SelDoc;

// Appends a type 2 record straight to the array instead of calling AddSelRect. Nothing here marks
// symbols, so a test whose command goes by marks has to call mark() as well.
void selectMeasure(SelDoc& d, CKvMeas& m) {
    auto* record = new tagSELRECT;
    record->nType = 2;
    record->pMeas = &m;
    d.doc.m_pSelRectArray->Add(record);
}

// Marks exactly these symbols selected.
void mark(const std::vector<CKvMsg*>& symbols) {
    for (CKvMsg* s : symbols) s->m_bSelected = 1;
}

// Collects the symbols hanging on the note whose m_dwLinkID is the note's own id, which makes them
// the links that start here. The id of the note at the far end sits in the link's m_nStem, as the
// tie and slur tests below check.
std::vector<CKvMsg*> links(CKvMsg& note, std::uint8_t kind) {
    std::vector<CKvMsg*> out;
    for (short i = 0; i < note.GetMsgNum(); ++i)
        if (CKvMsg* m = note.GetMsg(i); m && m->m_nKind == kind && m->m_dwLinkID == note.m_dwMsgID) out.push_back(m);
    return out;
}

// The key is set after MakeMidiMsgFromY, so it replaces the one derived from the height. Tests can
// thus pair a y with an unrelated pitch, such as y -30 with key 127.
CKvMsg* keyed(SelDoc& d, CKvMeas& m, short x, short y, unsigned char key, std::uint8_t voice = 1) {
    CKvMsg* note = d.add(m, MsgKind::Note, x, y, voice);
    note->MakeMidiMsgFromY(1);
    note->SetMidiKey(key);
    return note;
}

// Gives the first chord among the measure's direct members, or nullptr when there is none, which
// is why callers assert on the result before using it.
CKvMsg* chordOf(CKvMeas& m) {
    for (short i = 0; i < m.GetMsgNum(); ++i)
        if (CKvMsg* s = m.GetMsg(i); s && s->m_nKind == MsgKind::Chord) return s;
    return nullptr;
}

TEST(SelCommands, NudgeLeftRightMovesChordNotesAndMarksByOneUnit) {
    SelDoc d;
    CKvMeas& m = d.meas(0, 0);
    CKvMsg* low = d.add(m, MsgKind::Note, 50, 0);
    CKvMsg* high = d.add(m, MsgKind::Note, 50, -40);
    m.MakeChord(1, 50, 50);
    CKvMsg* chord = chordOf(m);
    ASSERT_NE(chord, nullptr);
    chord->MakeMsgCtrlPoint();
    CKvMsg* dynamic = d.add(m, MsgKind::Dynamic, 100, -60);
    // Guarantees one control point whether or not MakeMsgCtrlPoint produced one for this kind.
    if (dynamic->m_arrCtrlPoint.empty()) dynamic->m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>());
    selectMeasure(d, m);
    mark({chord, low, high, dynamic});
    // The right end is set apart from the left (60 against 50), so the check for 61 shows that
    // m_nX2 is moved by the same unit and not copied from m_nX.
    chord->m_nX2 = 60;
    EXPECT_EQ(d.doc.DetailMsgMove(0, 2), 1);
    EXPECT_EQ(chord->m_nX, 51);
    EXPECT_EQ(chord->m_nX2, 61);
    EXPECT_EQ(low->m_nX, 51);
    EXPECT_EQ(high->m_nX, 51);
    EXPECT_EQ(dynamic->m_nX, 101);
    // A voice without symbols still answers 1, so the return value does not tell whether something
    // moved; the unchanged x of 101 does.
    EXPECT_EQ(d.doc.DetailMsgMove(2, 1), 1) << "voice 2 holds nothing";
    EXPECT_EQ(dynamic->m_nX, 101);
    EXPECT_EQ(d.doc.m_bChanged, 1);
}

TEST(SelCommands, TablatureStepsStayOnTheStaff) {
    SelDoc d;
    d.system().GetStaff(0)->m_byStaffType = 5;
    CKvMsg* note = d.add(d.meas(0, 0), MsgKind::Note, 50, 0);
    struct Case {
        short y;
        int up;
        short expected;
    };
    // With a line spacing of 20, a note on a line moves a whole space (-40 up gives -60), while
    // one between lines goes to the next line in that direction (-30 up gives -40, -10 down gives
    // 0). The outer lines at -80 and 0 hold the note.
    for (const Case& c : {Case{-80, 1, -80}, Case{-30, 1, -40}, Case{-40, 1, -60}, Case{-10, 0, 0}, Case{0, 0, 0},
                          Case{-20, 0, 0}}) {
        note->m_nY = c.y;
        d.doc.SetTabNoteParamsAfterMove(note, c.up);
        EXPECT_EQ(note->m_nY, c.expected) << c.y << (c.up ? " up" : " down");
    }
    // Another staff type, and no line spacing: nothing moves.
    d.doc.m_nLineSpace = 0;
    // The same call took -30 to -40 in the table; with a spacing of 0 the note keeps its height.
    note->m_nY = -30;
    d.doc.SetTabNoteParamsAfterMove(note, 1);
    EXPECT_EQ(note->m_nY, -30);
}

// A tie joins equal keys, so the link's kind has to follow the pitches: 64 and 64 are tied, 64 and
// 65 are slurred, and returning to 64 restores the tie. In each state exactly one link starts at
// the first note.
TEST(SelCommands, SemitoneNudgeTurnsATieIntoASlurAndBackAndKeepsKeysInRange) {
    SelDoc d;
    CKvMeas& m = d.meas(0, 0);
    CKvMsg* a = keyed(d, m, 40, 0, 64);  // E4 on the bottom line of the treble staff
    CKvMsg* b = keyed(d, m, 160, 0, 64);
    ASSERT_EQ(d.doc.BindNoteByTie(a, b, 10, -4, 14, 1, 0, 0), 1);
    ASSERT_EQ(links(*a, MsgKind::Tie).size(), 1u);
    selectMeasure(d, m);
    mark({b});
    EXPECT_EQ(d.doc.DetailMsgMoveUpDown(0, 3), 1);
    EXPECT_EQ(b->GetMidiKey(), 65);
    EXPECT_EQ(links(*a, MsgKind::Slur).size(), 1u);
    EXPECT_TRUE(links(*a, MsgKind::Tie).empty());
    EXPECT_EQ(d.doc.DetailMsgMoveUpDown(0, 4), 1);
    EXPECT_EQ(b->GetMidiKey(), 64);
    EXPECT_EQ(links(*a, MsgKind::Tie).size(), 1u);

    // The record of the first measure stays in the array, so b loses its mark to keep it out of
    // the nudges that follow.
    b->m_bSelected = 0;
    // The two notes sit on the limits of the MIDI key range. A step up from 127 and a step down
    // from 0 must leave the key where it is rather than wrap round.
    CKvMsg* top = keyed(d, d.meas(0, 1), 40, -30, 127);
    CKvMsg* bottom = keyed(d, d.meas(0, 1), 140, -30, 0);
    selectMeasure(d, d.meas(0, 1));
    mark({top});
    d.doc.DetailMsgMoveUpDown(0, 3);
    EXPECT_EQ(top->GetMidiKey(), 127);
    top->m_bSelected = 0;
    mark({bottom});
    d.doc.DetailMsgMoveUpDown(0, 4);
    EXPECT_EQ(bottom->GetMidiKey(), 0);
}

TEST(SelCommands, BeamingNeedsTheExactVoiceAndGroupsEachMeasure) {
    SelDoc d;
    for (short i = 0; i < 2; ++i)
        for (const short x : {short{0}, short{40}, short{80}}) d.add(d.meas(0, i), MsgKind::Note, x, -30, 1, 4);
    selectMeasure(d, d.meas(0, 0));
    selectMeasure(d, d.meas(0, 1));
    // Counts the beam groups that are direct members of measure i. The counts cannot be negative,
    // so a sum of 0 over both measures means that neither has a group.
    const auto groups = [&](short i) {
        int n = 0;
        for (short k = 0; k < d.meas(0, i).GetMsgNum(); ++k) n += d.meas(0, i).GetMsg(k)->m_nKind == MsgKind::Beam;
        return n;
    };
    // Neither voice 2, which has no notes here, nor voice 0 makes a group. Voice 0 therefore does
    // not stand for all voices in this command, as it does in DetailMsgMove above.
    d.doc.BindByBeamGroup(2, 0);
    d.doc.BindByBeamGroup(0, 0);
    EXPECT_EQ(groups(0) + groups(1), 0);
    d.doc.BindByBeamGroup(1, 0);
    EXPECT_EQ(groups(0), 1);
    EXPECT_EQ(groups(1), 1);
    d.doc.DisAssembleBeam(1);
    EXPECT_EQ(groups(0) + groups(1), 0);
}

TEST(SelCommands, TiesChainEqualNotesAndSplitAChordsTies) {
    SelDoc d;
    CKvMeas& m = d.meas(0, 0);
    CKvMsg* q1 = keyed(d, m, 20, -30, 64);
    CKvMsg* q2 = keyed(d, m, 100, -30, 64);
    CKvMsg* q3 = keyed(d, m, 180, -30, 64);
    selectMeasure(d, m);
    // The command answers 0 although it makes two ties, so the test reads the links themselves: q1
    // to q2, q2 to q3, and none starting at q3.
    EXPECT_EQ(d.doc.BindByTie(1, 10, -4, 14, 0), 0);
    ASSERT_EQ(links(*q1, MsgKind::Tie).size(), 1u);
    ASSERT_EQ(links(*q2, MsgKind::Tie).size(), 1u);
    EXPECT_EQ(static_cast<std::uint32_t>(links(*q1, MsgKind::Tie)[0]->m_nStem), q2->m_dwMsgID);
    EXPECT_EQ(static_cast<std::uint32_t>(links(*q2, MsgKind::Tie)[0]->m_nStem), q3->m_dwMsgID);
    EXPECT_TRUE(links(*q3, MsgKind::Tie).empty());

    // Two chords of four notes: the ties of the two lower notes curve below, the upper two above.
    SelDoc e;
    const short ys[] = {0, -20, -40, -60};
    const unsigned char keys[] = {64, 65, 67, 69};
    for (short i = 0; i < 2; ++i) {
        // The first chord stands at x 200 in its measure and the second at x 20 in the next, so
        // they are neighbours across the bar line with equal keys at equal heights.
        for (int k = 0; k < 4; ++k) keyed(e, e.meas(0, i), i == 0 ? 200 : 20, ys[k], keys[k]);
        e.meas(0, i).MakeChord(1, i == 0 ? 200 : 20, i == 0 ? 200 : 20);
    }
    // One page rectangle over both measures: a tie pairs notes of one record.
    CRect both = e.cellRect(e.meas(0, 0));
    both.UnionRect(both, e.cellRect(e.meas(0, 1)));
    both.InflateRect(0, 200);
    auto* record = new tagSELRECT;
    record->nType = 1;
    record->pPage = &e.page(0);
    record->rc = both;
    e.doc.m_pSelRectArray->Add(record);
    CKvMsg* chord = chordOf(e.meas(0, 0));
    ASSERT_NE(chord, nullptr);
    e.doc.BindByTie(1, 10, -4, 14, 0);
    std::vector<int> signs;
    for (short k = 0; k < chord->GetMsgNum(); ++k) {
        const auto ties = links(*chord->GetMsg(k), MsgKind::Tie);
        ASSERT_EQ(ties.size(), 1u) << k;
        // The layout word is unsigned in storage; reading it as a 16-bit signed number brings the
        // sign back, so 0xFFFC counts as -4. Chord members run from the lowest note up, which
        // gives two positive values and then two negative ones.
        const int layout = static_cast<std::int16_t>(ties[0]->m_wLayoutA);
        signs.push_back(layout > 0 ? 1 : layout < 0 ? -1 : 0);
        EXPECT_EQ(ties[0]->m_wLayoutB, ties[0]->m_wLayoutA);
    }
    EXPECT_EQ(signs, (std::vector<int>{1, 1, -1, -1}));
}

TEST(SelCommands, SlurOverFourPitchesTieOverTwoEqual) {
    SelDoc d;
    CKvMeas& m = d.meas(0, 0);
    std::vector<CKvMsg*> notes;
    const short ys[] = {0, -20, -40, -10};
    const unsigned char keys[] = {64, 67, 71, 65};
    for (int i = 0; i < 4; ++i) notes.push_back(keyed(d, m, static_cast<short>(20 + 60 * i), ys[i], keys[i]));
    selectMeasure(d, m);
    // Four different pitches get a single slur whose m_nStem names the last note. The inner notes
    // and the last one start no slur of their own.
    EXPECT_EQ(d.doc.BindBySlur(1, 10, -4, 14, 0), 1);
    ASSERT_EQ(links(*notes[0], MsgKind::Slur).size(), 1u);
    EXPECT_EQ(static_cast<std::uint32_t>(links(*notes[0], MsgKind::Slur)[0]->m_nStem), notes[3]->m_dwMsgID);
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(links(*notes[static_cast<std::size_t>(i)], MsgKind::Slur).empty());

    SelDoc e;
    CKvMsg* a = keyed(e, e.meas(0, 0), 40, -30, 64);
    keyed(e, e.meas(0, 0), 160, -30, 64);
    selectMeasure(e, e.meas(0, 0));
    // The slur command falls back to a tie when its two notes have the same key, here 64 and 64.
    e.doc.BindBySlur(0, 10, -4, 14, 0);
    EXPECT_EQ(links(*a, MsgKind::Tie).size(), 1u);
    EXPECT_TRUE(links(*a, MsgKind::Slur).empty());
}

TEST(SelCommands, GraceOnThreeBeamedEighths) {
    SelDoc d;
    CKvMeas& m = d.meas(0, 0);
    std::vector<CKvMsg*> notes;
    for (const short x : {short{0}, short{40}, short{80}}) notes.push_back(d.add(m, MsgKind::Note, x, -30, 1, 4));
    CKvMsg* group = m.BindGroupByBeam(1, 0, 80, 0);
    ASSERT_NE(group, nullptr);
    group->MakeMsgCtrlPoint();
    selectMeasure(d, m);
    mark({group, notes[0], notes[1], notes[2]});
    d.doc.ChangeToGrace(0);
    for (CKvMsg* n : notes) EXPECT_TRUE(n->m_wFlags & MsgFlag::Grace);
    EXPECT_LT(group->m_nStem, 0) << "stems up";
    // One line space expressed in the measure's x units. Grace notes are packed at this distance
    // from the first note instead of keeping their 40 units, and the group's right end has to
    // follow the last note.
    const int step = MulDiv(d.doc.m_nLineSpace, kMeasXUnits, m.m_nRealWidth);
    EXPECT_EQ(notes[1]->m_nX, notes[0]->m_nX + step);
    EXPECT_EQ(notes[2]->m_nX, notes[1]->m_nX + step);
    EXPECT_EQ(group->m_nX2, notes[2]->m_nX);
}

TEST(SelCommands, ChordYOrderSortsOnlyChordsAndKeepsTheHitChord) {
    SelDoc d;
    CKvMeas& m = d.meas(0, 0);
    d.add(m, MsgKind::Note, 50, -40);
    d.add(m, MsgKind::Note, 50, 0);
    m.MakeChord(1, 50, 50);
    CKvMsg* chord = chordOf(m);
    ASSERT_NE(chord, nullptr);
    // Swapping the handles puts the upper note first, so the sort has work to do; afterwards the
    // note at y 0 must lead again.
    std::swap(chord->m_arrHandle[0], chord->m_arrHandle[1]);
    CKvMsg other;
    d.doc.m_pHitChord = &other;
    chord->ChordYOrder();
    EXPECT_EQ(chord->GetMsg(0)->m_nY, 0);
    EXPECT_EQ(d.doc.m_pHitChord, &other);
    // The hit chord points to a local symbol that is destroyed before d, so the pointer is cleared
    // while the symbol still exists.
    d.doc.m_pHitChord = nullptr;
}

}  // namespace
