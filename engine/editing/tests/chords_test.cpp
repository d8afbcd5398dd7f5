#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/editing/chords.h"
#include "engine/editing/pitch.h"
#include "engine/editing/tests/entry_fixture.h"

using testing_entry::membersOf;
using testing_entry::ScoreFixture;
namespace Acc = quorbel::Accidental;

namespace {

// The chords of the measure in list order.
std::vector<CKvMsg*> chordsOf(CKvMeas& m) {
    std::vector<CKvMsg*> out;
    for (CKvMsg* s : membersOf(m))
        if (s->m_nKind == MsgKind::Chord) out.push_back(s);
    return out;
}

// A chord of notes at x 10 with the given positions and accidentals.
CKvMsg* makeChordOf(ScoreFixture& f, std::initializer_list<std::pair<short, std::uint8_t>> notes) {
    for (const auto& [y, acc] : notes) f.add(f.meas(), 10, y, acc);
    quorbel::makeChord(f.meas(), 1, 10, 10);
    const auto chords = chordsOf(f.meas());
    return chords.empty() ? nullptr : chords.front();
}

TEST(ChordMaking, MembersLowestFirstAndRefusals) {
    ScoreFixture f;
    CKvMsg* chord = makeChordOf(f, {{0, 0}, {20, 0}, {-20, 0}});
    ASSERT_NE(chord, nullptr);
    ASSERT_EQ(f.meas().GetMsgNum(), 1);
    const auto members = membersOf(*chord);
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0]->m_nY, 20);
    EXPECT_EQ(members[1]->m_nY, 0);
    EXPECT_EQ(members[2]->m_nY, -20);
    EXPECT_EQ(members[0]->m_pParent, chord);
    CKvMsg* same = new CKvMsg(&f.meas());
    same->m_nKind = MsgKind::Note;
    same->m_nY = 0;
    EXPECT_EQ(chord->AddMsgToChord(same), -2);
    delete same;
    // A rest cannot become a chord; a chord is its own chord.
    CKvMsg* rest = f.add(f.meas(2), 10, 0, 0, MsgKind::Rest);
    EXPECT_EQ(rest->CreateChord(), nullptr);
    EXPECT_EQ(chord->CreateChord(), chord);
}

TEST(ChordMaking, RangesAndDissolving) {
    ScoreFixture f;
    f.add(f.meas(), 10, 0);
    quorbel::makeChord(f.meas(), 1, 20, 10);  // x2 < x1
    EXPECT_TRUE(chordsOf(f.meas()).empty());
    quorbel::makeChord(f.meas(), 1, 0, 30);
    ASSERT_EQ(chordsOf(f.meas()).size(), 1u);
    EXPECT_EQ(chordsOf(f.meas()).front()->GetMsgNum(), 1);
    EXPECT_EQ(quorbel::disAssembleChord(f.meas(), 1, 0, 5), 0);
    EXPECT_EQ(quorbel::disAssembleChord(f.meas(), 1, 0, 30), 1);
    const auto left = membersOf(f.meas());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->m_nKind, MsgKind::Note);
    EXPECT_EQ(left[0]->m_pParent, &f.meas());
}

// A measure holding a multi-measure rest refuses the new chord: its notes come back to the measure, each with
// the measure as its parent, not the chord that goes.
TEST(ChordMaking, RefusedChordGivesItsNotesBack) {
    ScoreFixture f;
    f.add(f.meas(), 0, 0, 0, MsgKind::MultiMeasRest);
    CKvMsg* low = f.add(f.meas(), 10, 20);
    CKvMsg* high = f.add(f.meas(), 10, -20);
    quorbel::makeChord(f.meas(), 1, 10, 10);
    EXPECT_TRUE(chordsOf(f.meas()).empty());
    for (CKvMsg* note : {low, high}) {
        EXPECT_EQ(note->m_pParent, &f.meas());
        EXPECT_GE(f.meas().GetMsgIndex(note), 0);
        EXPECT_FALSE(note->m_wFlags & MsgFlag::InChord);
    }
}

TEST(ChordMaking, AutoBindJoinsRunsAtOneX) {
    ScoreFixture f;
    for (short x : {10, 10, 20, 20, 30}) f.add(f.meas(), x, static_cast<short>(x == 10 ? 0 : -10 * (x / 10)));
    // Make the second note of each pair a different pitch.
    const auto notes = membersOf(f.meas());
    notes[1]->m_nY = 20;
    notes[3]->m_nY = 20;
    quorbel::autoBindByChord(f.meas(), 1);
    const auto result = membersOf(f.meas());
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0]->m_nKind, MsgKind::Chord);
    EXPECT_EQ(result[0]->m_nX, 10);
    EXPECT_EQ(result[0]->GetMsgNum(), 2);
    EXPECT_EQ(result[1]->m_nKind, MsgKind::Chord);
    EXPECT_EQ(result[1]->m_nX, 20);
    EXPECT_EQ(result[2]->m_nKind, MsgKind::Note);
    EXPECT_EQ(result[2]->m_nX, 30);
}

struct DotCase {
    int stem;
    bool cShifted, dShifted, eShifted;
};

class ClusterDots : public ::testing::TestWithParam<DotCase> {};

TEST_P(ClusterDots, SecondGoesToTheOtherSide) {
    const DotCase c = GetParam();
    ScoreFixture f;
    CKvMsg* chord = makeChordOf(f, {{20, 0}, {10, 0}, {0, 0}});
    ASSERT_NE(chord, nullptr);
    chord->m_nStem = c.stem;
    chord->m_byDots = 1;
    chord->ChordDotOrder();
    const auto m = membersOf(*chord);
    EXPECT_EQ((m[0]->m_wFlags & MsgFlag::DotShifted) != 0, c.cShifted);
    EXPECT_EQ((m[1]->m_wFlags & MsgFlag::DotShifted) != 0, c.dShifted);
    EXPECT_EQ((m[2]->m_wFlags & MsgFlag::DotShifted) != 0, c.eShifted);
}

INSTANTIATE_TEST_SUITE_P(StemSides, ClusterDots,
                         ::testing::Values(DotCase{-70, true, false, true}, DotCase{70, false, true, false}));

TEST(AccidentalColumns, ThirdsStemUp) {
    for (int gap : {0, 3}) {
        ScoreFixture f;
        quorbel::engineContext().accidentalGap = static_cast<std::int16_t>(gap);
        CKvMsg* chord = makeChordOf(f, {{20, Acc::Sharp}, {0, Acc::Sharp}, {-20, Acc::Sharp}});
        ASSERT_NE(chord, nullptr);
        chord->m_nStem = -70;
        chord->ChordKeyOrder();
        const int step = 20 * 2 / 3 + gap;
        const auto m = membersOf(*chord);
        EXPECT_EQ(m[2]->m_wLayoutD, gap);             // G
        EXPECT_EQ(m[0]->m_wLayoutD, gap + step);      // C
        EXPECT_EQ(m[1]->m_wLayoutD, gap + 2 * step);  // E
    }
}

TEST(AccidentalColumns, DisplacedHeadWithSign) {
    ScoreFixture f;
    // C-D with sharps, stem down: walking from the top, D is the normal (right) head and C the displaced
    // (left) one. The bottom C is placed one column out, the near top D clears the left column's heads.
    CKvMsg* chord = makeChordOf(f, {{20, Acc::Sharp}, {10, Acc::Sharp}});
    ASSERT_NE(chord, nullptr);
    chord->m_nStem = 70;
    chord->ChordKeyOrder();
    const auto m = membersOf(*chord);
    const int c = 13;
    EXPECT_EQ(m[1]->m_wLayoutD, c);  // D: g + c
    EXPECT_EQ(m[0]->m_wLayoutD, c);  // C: g + step
    // Stem up, the second goes the other way: C normal (left), D displaced (right).
    chord->m_nStem = -70;
    chord->ChordKeyOrder();
    EXPECT_EQ(m[1]->m_wLayoutD, c);      // D, top of the right column: g + c
    EXPECT_EQ(m[0]->m_wLayoutD, c);      // C, bottom: g + step
}

TEST(SetSymbol, TogglesBracketsAndForcing) {
    ScoreFixture f;
    CKvMsg* note = f.add(f.meas(), 10, 20);
    EXPECT_EQ(note->SetSymbol(Acc::Sharp, 0, 5), 1);
    EXPECT_EQ(note->m_byAccidental, Acc::Sharp);
    EXPECT_EQ(note->GetMidiKey(), 61);
    EXPECT_EQ(note->m_wLayoutD, 5);
    EXPECT_EQ(note->SetSymbol(Acc::Sharp, 0, 0), 1);
    EXPECT_EQ(note->m_byAccidental, 0);
    EXPECT_EQ(note->GetMidiKey(), 60);
    EXPECT_EQ(note->SetSymbol(Acc::Flat, 3, 0), 1);
    EXPECT_EQ(note->m_byAccidental, Acc::Flat | Acc::Bracketed);
    EXPECT_NE(note->m_wFlags & MsgFlag::AccidentalForced, 0);
    EXPECT_EQ(note->SetSymbol(Acc::Natural, 0, 0), 1);
    EXPECT_EQ(note->m_wFlags & MsgFlag::AccidentalForced, 0);
    CKvMsg* rest = f.add(f.meas(1), 10, 0, 0, MsgKind::Rest);
    EXPECT_EQ(rest->SetSymbol(Acc::Sharp, 0, 0), 0);
}

TEST(ChordCopy, TakesTheSourceDuration) {
    ScoreFixture f;
    CKvMsg* note = f.add(f.meas(), 10, 20);
    note->m_byDots = 1;
    note->CalcPlayTime();
    CKvMsg copy(note);
    EXPECT_EQ(copy.m_wPlayTime, 360);
    EXPECT_EQ(copy.m_dwMsgID, 0u);
    EXPECT_EQ(copy.m_pParent, &f.meas());
    note->m_wFlags |= MsgFlag::Grace;
    CKvMsg graceCopy(note);
    EXPECT_EQ(graceCopy.m_wPlayTime, 0);
    CKvMsg* pair[2] = {&copy, note};
    copy.m_nY = 30;
    EXPECT_LT(quorbel::CompareNoteY(&pair[0], &pair[1]), 0);
}

}  // namespace

namespace {

TEST(SetSymbolCommand, NoNoteUnderThePoint) {
    ScoreFixture f;
    EXPECT_EQ(quorbel::docSetSymbol(f.doc, 1, POINT{5, 5}, Acc::Sharp, 0, 4), 0);
    EXPECT_EQ(quorbel::engineContext().accidentalGap, 4);
    EXPECT_EQ(f.doc.m_bChanged, 0);
}

}  // namespace
