/*
 * Checks operations that work on a whole measure: stem directions, horizontal spacing, start
 * times, transposition, key changes, chord names, tie sides and moves between staves. Each test
 * lays out a few notes by x and y in a fresh score, calls one operation and compares the fields of
 * the notes. A smaller y is higher on the staff, so upward moves show as negative differences.
 * Pitch is held twice, as the y and as the MIDI key, and both must move together.
 */
#include <gtest/gtest.h>

#include "engine/editing/tests/rules_fixture.h"
#include "engine/editing/pitch.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_system.h"

using namespace testing_rules;

namespace {

TEST(MeasureOps, AutoUpDownAlternatesSimultaneousVoices) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    CKvMsg* v1 = f.add(m, 64, -40);
    CKvMsg* v2 = f.add(m, 64, -10);
    v2->m_nVoice = 2;
    CKvMsg* v3 = f.add(m, 64, 10);
    v3->m_nVoice = 3;
    CKvMsg* alone = f.add(m, 128, -10);
    // No other voice shares x 128, so this preset stem must come through unchanged.
    alone->m_nStem = 70;
    m.AutoUpDownNoteDir();
    EXPECT_LT(v1->m_nStem, 0);
    EXPECT_GT(v2->m_nStem, 0);
    EXPECT_LT(v3->m_nStem, 0);
    EXPECT_EQ(alone->m_nStem, 70);
}

TEST(MeasureOps, VoicePositionsAroundAMovedNote) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    CKvMsg* a = f.add(m, 64, -30);
    CKvMsg* b = f.add(m, 128, -30);
    CKvMsg* c = f.add(m, 192, -30);
    // The note goes from 128 to 64, and the left side shrinks in proportion: 64 * 64 / 128 = 32.
    // On the right, 192 was midway between 128 and 256, and 160 is midway between 64 and 256.
    m.SetPakPosByNote(1, 128, 64, 0);
    EXPECT_EQ(a->m_nX, 32);
    EXPECT_EQ(b->m_nX, 64);
    EXPECT_EQ(c->m_nX, 160);
    m.SetPakPosByNote(2, 64, 128, 0);  // mode 2 leaves the right side
    EXPECT_EQ(a->m_nX, 64);
    EXPECT_EQ(c->m_nX, 160);
}

TEST(MeasureOps, StartTimesFromXOnlyForOverfullVoices) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    const auto notes = lay(f, m, 4, 4, {n(3), n(3), n(3), n(3)});
    notes[1]->m_nX = 85;
    m.SetStartTimeByXPos();
    EXPECT_EQ(notes[1]->m_wStartTime, 240);  // the voice fits: left alone
    CKvMsg* extra = f.add(m, 250, -30);
    extra->CalcPlayTime();
    // Four quarters already fill the 960 ticks of the bar, so a note starting at 960 makes the
    // voice overfull, and now x decides the start times.
    extra->m_wStartTime = 960;
    m.SetStartTimeByXPos();
    EXPECT_EQ(notes[1]->m_wStartTime, 330);
    EXPECT_EQ(notes[1]->m_wOrgStartTime, 330);
}

TEST(MeasureOps, TransposeAnswersSemitones) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    CKvMsg* e = f.addKeyed(m, 10, 0, 64);     // E4 on the bottom line
    CKvMsg* b = f.addKeyed(m, 20, -40, 71);   // B4 on the middle line
    EXPECT_EQ(e->Transpose(1, 3, 2, 0, 0), 4);
    EXPECT_EQ(e->Transpose(0, 1, 4, 1, 0), -18);
    // With a second argument of 0 the steps follow the scale, so the semitones depend on the note:
    // E to G is 3, B to C is 1.
    EXPECT_EQ(e->Transpose(1, 0, 2, 0, 0), 3);
    EXPECT_EQ(b->Transpose(1, 0, 1, 0, 0), 1);
    EXPECT_EQ(e->m_nY, 0);  // without apply nothing moves
    // An interval that cannot be looked up answers 0.
    EXPECT_EQ(e->Transpose(1, 3, 9, 0, 0), 0);  // steps outside the table
    EXPECT_EQ(e->Transpose(1, 3, 2, 0, 1), 4);
    EXPECT_EQ(e->m_nY, -20);
    EXPECT_EQ(e->GetMidiKey(), 68);
    b->SetMidiKey(125);
    b->Transpose(1, 3, 7, 0, 1);
    EXPECT_EQ(b->GetMidiKey(), 127);  // clamped
}

TEST(MeasureOps, KeyChangeTransposesOrKeepsTheNotes) {
    struct Case {
        const char* name;
        std::uint8_t type, count;
        unsigned long flags;
        short dy;
        int dk;
    };
    // Bit 0x01 moves the notes and 0x20 picks the upward way. C to G is four steps and 7 semitones
    // up, or three steps and 5 semitones down. For seven sharps the lower choice is C sharp on the
    // same step, one semitone up; the upper one is an octave above it, 13. A count of 9 is treated
    // as 7.
    const Case cases[] = {
        {"C to G up", 1, 1, 0x21, -4 * s / 2, 7},
        {"C to G down", 1, 1, 0x01, 3 * s / 2, -5},
        {"C to 7 sharps up", 1, 7, 0x21, -7 * s / 2, 13},
        {"C to 7 sharps down", 1, 7, 0x01, 0, 1},
        {"re-spell only", 1, 1, 0x00, 0, 0},
        {"damaged count", 1, 9, 0x21, -7 * s / 2, 13},
    };
    for (const Case& c : cases) {
        ScoreFixture f;
        CKvMeas& m = f.meas();
        CKvMsg* note = f.addKeyed(m, 64, 20, 60);  // C4
        const short y = note->m_nY;
        m.ChangeKeySignature(c.type, c.count, c.flags, 0);
        EXPECT_EQ(note->m_nY, y + c.dy) << c.name;
        EXPECT_EQ(note->GetMidiKey(), 60 + c.dk) << c.name;
    }
}

TEST(MeasureOps, ChordNamesFollowOnlyWhenAsked) {
    for (const int names : {0, 1}) {
        ScoreFixture f;
        CKvMeas& m = f.meas();
        f.addKeyed(m, 64, 20, 60);
        auto* chord = new CChordSymbol();
        chord->m_nKind = MsgKind::ChordSymbol;
        chord->m_nX = 64;
        chord->m_nRootNo = 0;
        // Bass numbers lie one above root numbers: G is 11 here but 10 as a root.
        chord->m_nBassNo = 11;  // G
        m.CKvObject::AddMsg(chord, 1, 1);
        m.ChangeKeySignature(1, 1, 0x21, names);
        EXPECT_EQ(chord->m_nRootNo, names ? 10 : 0);  // G
        EXPECT_EQ(chord->m_nBassNo, names ? 3 + 1 : 11);  // D
        m.TransposeChordName(1, 14);  // any count of semitones: modulo the octave
        // 14 modulo 12 leaves 2 semitones, which raise the number by 3, from 0 to 3 or from 10 to
        // 13, so these numbers do not count semitones.
        EXPECT_EQ(chord->m_nRootNo, names ? 13 : 3);
    }
}

TEST(MeasureOps, TieSidesOfAChord) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    CKvMsg* low = f.add(m, 64, 0);
    CKvMsg* high = f.add(m, 64, -40);
    m.MakeChord(1, 64, 64);
    for (CKvMsg* note : {low, high}) {
        note->m_wFlags |= MsgFlag::TieStart | 0x0100;
        auto* tie = new CKvMsg(note);
        tie->m_nKind = MsgKind::Tie;
        note->AddMsg(tie, 1, 1);
        tie->m_dwLinkID = note->m_dwMsgID;
        // Both ties start with the sign opposite to the one expected, so the test fails if
        // TieDirUpdate leaves them alone. The field is unsigned but carries signed values, hence
        // the casts.
        tie->m_wLayoutA = note == low ? static_cast<std::uint16_t>(-8) : 8;
    }
    m.TieDirUpdate(1, 12);
    const auto tieOf = [](CKvMsg* note) { return membersOf(*note).back(); };
    EXPECT_EQ(tieOf(low)->m_nY, 12);
    EXPECT_EQ(tieOf(low)->m_wLayoutA, 8);
    EXPECT_EQ(tieOf(high)->m_nY, -12);
    EXPECT_EQ(static_cast<std::int16_t>(tieOf(high)->m_wLayoutA), -8);
}

TEST(MeasureOps, CrossStaffMoveKeepsThePagePlace) {
    ScoreFixture f;
    CKvMeas& top = f.meas(0, 0);
    CKvMeas& bottom = f.meas(0, 1);
    top.m_nTop = 100;
    bottom.m_nTop = 300;
    CKvMsg* note = f.add(bottom, 64, -10);
    bottom.NoteBelongToUpDownStaffForCrossBeam(1, 1, 60, 70, &top);
    EXPECT_EQ(note->m_nY2, -10);
    // On the page the note stays at 300 - 10 = 290, which is 190 below the top measure's 100. The
    // y it had in its own staff is kept in m_nY2.
    EXPECT_EQ(note->m_nY, -10 + 300 - 100);
    EXPECT_NE(note->m_wFlags & MsgFlag::CrossUp, 0);
    EXPECT_EQ(quorbel::measureOfNote(*note), &top);
    // The note changes owner and is not copied: the lower measure ends up empty and the upper one
    // holds it once.
    EXPECT_TRUE(membersOf(bottom).empty());
    ASSERT_EQ(membersOf(top).size(), 1u);
}

}  // namespace
