/*
 * Checks that a note's vertical place and accidental agree with its stored MIDI key, and that
 * signs appear only where the signature and earlier notes do not already imply them. The tests
 * build a fresh score, place notes with a position, a key and a sign, run one respelling call, and
 * then read m_nY and m_byAccidental back. Where GetMidiKeyFromPosY is called, it works the pitch
 * out again from the written form, so a respelling that looks right but sounds different fails.
 */
#include <gtest/gtest.h>

#include "engine/editing/pitch.h"
#include "engine/editing/tests/entry_fixture.h"

using testing_entry::ScoreFixture;
namespace Acc = quorbel::Accidental;

namespace {

// Treble staff, line spacing 20: C4 20, D4 10, E4 0, F4 -10, G4 -20, A4 -30, B4 -40, C5 -50.
struct RespellCase {
    const char* name;
    short y;
    std::uint8_t own;
    // The key the note should sound, which in some rows differs from what y and own spell.
    int storedKey;
    int simplify;
    int mayMove;
    // 1 in the rows where the written pitch differs from storedKey, 0 where both agree, even if
    // simplifying then moves the note.
    int result;
    short expectY;
    std::uint8_t expectAccidental;
};

class Respell : public ::testing::TestWithParam<RespellCase> {};

// Runs one table row on a single note in an otherwise plain measure.
TEST_P(Respell, OneNote) {
    const RespellCase c = GetParam();
    ScoreFixture f;
    CKvMsg* note = f.addKeyed(f.meas(), 10, c.y, static_cast<std::uint8_t>(c.storedKey), c.own);
    EXPECT_EQ(note->UpdateNoteKeySignature(c.simplify, c.mayMove), c.result) << c.name;
    EXPECT_EQ(note->m_nY, c.expectY) << c.name;
    EXPECT_EQ(note->m_byAccidental, c.expectAccidental) << c.name;
    // The one row that may not move with key 56 is the exception: no accidental takes C4 down four
    // semitones, so the note still reads 60. The other rows must read back their stored key.
    EXPECT_EQ(note->GetMidiKeyFromPosY(nullptr, nullptr), c.result && !c.mayMove && c.storedKey == 56 ? 60 : c.storedKey)
        << c.name;
}

// One staff step is 10 units, and a larger y is lower. For key 56 the note goes from C4 at 20 down
// two steps to A3 at 40, where a flat turns 57 into 56. For key 74 it goes from B4 to C5 at -50,
// and a double sharp turns 72 into 74.
INSTANTIATE_TEST_SUITE_P(
    Table, Respell,
    ::testing::Values(RespellCase{"agrees", 20, 0, 60, 0, 0, 0, 20, 0},
                      RespellCase{"C down 4 moves to A flat", 20, 0, 56, 0, 1, 1, 40, Acc::Flat},
                      RespellCase{"C down 4 without moving", 20, 0, 56, 0, 0, 1, 20, 0},
                      RespellCase{"C up 1 gets a sharp", 20, 0, 61, 0, 0, 1, 20, Acc::Sharp},
                      RespellCase{"F double flat down 1 lands on D natural", -10, Acc::DoubleFlat, 62, 1, 1, 1, 10,
                                  Acc::Natural},
                      RespellCase{"B flat up 3 moves up", -40, Acc::Flat, 73, 0, 1, 1, -50, Acc::Sharp},
                      RespellCase{"B flat up 4 moves up", -40, Acc::Flat, 74, 0, 1, 1, -50, Acc::DoubleSharp},
                      RespellCase{"E sharp simplified to F", 0, Acc::Sharp, 65, 1, 0, 0, -10, 0},
                      RespellCase{"C flat simplified to B", -50, Acc::Flat, 71, 1, 0, 0, -40, 0}));

// Height -80 is F5, key 77, so 78 needs a sharp that the two-sharp signature already gives. Only
// the note flagged as forced keeps its sign.
TEST(MeasureSigns, SignatureAndEarlierSignsMakeSignsRedundant) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    m.m_byKeyType = 1;
    m.m_byKeyCount = 2;
    CKvMsg* implied = f.addKeyed(m, 10, -80, 78, Acc::Sharp);
    CKvMsg* forced = f.addKeyed(m, 50, -80, 78, Acc::Sharp);
    forced->m_wFlags |= MsgFlag::AccidentalForced;
    quorbel::measUpdateNoteKeySignature(m, 0, 0, 1, 0);
    EXPECT_EQ(implied->m_byAccidental, 0);
    EXPECT_EQ(forced->m_byAccidental, Acc::Sharp);
}

// The first sharp holds for the second note, so that sign goes. The natural cancels it, and the
// third note has to show its sharp again.
TEST(MeasureSigns, RepeatedSharpDropsAfterNaturalStays) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    CKvMsg* first = f.addKeyed(m, 10, -10, 66, Acc::Sharp);
    CKvMsg* second = f.addKeyed(m, 50, -10, 66, Acc::Sharp);
    CKvMsg* natural = f.addKeyed(m, 90, -10, 65, Acc::Natural);
    CKvMsg* third = f.addKeyed(m, 130, -10, 66, Acc::Sharp);
    CKvMsg* tiedEnd = f.addKeyed(m, 170, -10, 66, Acc::Sharp);
    tiedEnd->m_wFlags |= MsgFlag::TieEnd;
    quorbel::measUpdateNoteKeySignature(m, 0, 0, 1, 0);
    EXPECT_EQ(first->m_byAccidental, Acc::Sharp);
    EXPECT_EQ(second->m_byAccidental, 0);
    EXPECT_EQ(natural->m_byAccidental, Acc::Natural);
    EXPECT_EQ(third->m_byAccidental, Acc::Sharp);
    EXPECT_EQ(tiedEnd->m_byAccidental, Acc::Sharp);  // tie ends are left alone
}

// Without a natural the sharp at x 10 would carry over and the second note would read 66 instead
// of 65.
TEST(MeasureSigns, ChangedKeyAfterSharpShowsNatural) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    f.addKeyed(m, 10, -10, 66, Acc::Sharp);
    CKvMsg* plain = f.addKeyed(m, 50, -10, 65);  // reads F sharp, stored F
    quorbel::measUpdateNoteKeySignature(m, 0, 0, 1, 0);
    EXPECT_EQ(plain->m_byAccidental, Acc::Natural);
    EXPECT_EQ(plain->GetMidiKeyFromPosY(nullptr, nullptr), 65);
}

// Here the stored key wins over the written place: key 64 moves the first note from C4 at 20 to E4
// at 0. Of the two F sharps only the first keeps its sign, because it still holds for the second.
TEST(MeasureFromKeys, NotesFollowTheirKeys) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    CKvMsg* moved = f.addKeyed(m, 10, 20, 64);  // stored E4, written C4
    CKvMsg* implied = f.addKeyed(m, 50, -10, 66, Acc::Sharp);
    CKvMsg* again = f.addKeyed(m, 90, -10, 66, Acc::Sharp);
    EXPECT_EQ(quorbel::measSetParamFromMidiKey(m), 1);
    EXPECT_EQ(moved->m_nY, 0);
    EXPECT_EQ(implied->m_byAccidental, Acc::Sharp);
    EXPECT_EQ(again->m_byAccidental, 0);
}

TEST(ConventionalSpelling, SharpsBecomeFlatsWhereUsual) {
    struct Case {
        int key;
        std::uint8_t keyType;
        short y;
        std::uint8_t accidental;
    };
    // Key 61 stays C sharp, while 63 and 70 become E flat and B flat. Key 66 under a signature of
    // type 2 becomes G flat at -20, and 60 needs no sign.
    const Case cases[] = {{61, 0, 20, Acc::Sharp}, {63, 0, 0, Acc::Flat}, {70, 0, -40, Acc::Flat},
                          {66, 2, -20, Acc::Flat}, {60, 0, 20, 0}};
    for (const Case& c : cases) {
        ScoreFixture f;
        f.meas().m_byKeyType = c.keyType;
        f.meas().m_byKeyCount = c.keyType ? 1 : 0;
        CKvMsg* note = f.addKeyed(f.meas(), 10, 0, static_cast<std::uint8_t>(c.key));
        // SetParamFromMidiKey first gives the note a spelling for the key; CorrectKeySign then
        // works on that spelling and must leave the pitch alone.
        note->SetParamFromMidiKey(1, static_cast<unsigned char>(c.key), &f.staff());
        note->CorrectKeySign();
        EXPECT_EQ(note->m_nY, c.y) << c.key;
        EXPECT_EQ(note->m_byAccidental, c.accidental) << c.key;
        EXPECT_EQ(note->GetMidiKeyFromPosY(nullptr, nullptr), c.key);
    }
}

// One sharp in the signature covers F, so the sign on key 66 is redundant, while key 65 at the
// same place needs a natural.
TEST(ImpliedSigns, RegulAccidants) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    m.m_byKeyType = 1;
    m.m_byKeyCount = 1;
    CKvMsg* implied = f.addKeyed(m, 10, -10, 66, Acc::Sharp);
    CKvMsg* needsNatural = f.addKeyed(m, 50, -10, 65);
    quorbel::regulAccidants(m);
    EXPECT_EQ(implied->m_byAccidental, 0);
    EXPECT_EQ(needsNatural->m_byAccidental, Acc::Natural);
}

TEST(OtherName, Modes) {
    struct Case {
        unsigned char mode;
        short y;
        std::uint8_t own;
        int key;
        short expectY;
        std::uint8_t expectAccidental;
    };
    // Each row keeps its key while the name changes. C double flat is 60 - 2 = 58, the same as B3
    // with a flat, 59 - 1, one step lower at y 30. The row whose spelling stays put also expects a
    // return of 1.
    const Case cases[] = {
        {3, 20, Acc::DoubleFlat, 58, 30, Acc::Flat},  // C double flat -> B flat below
        {1, -40, Acc::Flat, 70, -30, Acc::Sharp},     // B flat -> A sharp
        {1, 20, Acc::Sharp, 61, 20, Acc::Sharp},      // mode 1 leaves sharps alone
        {2, 0, Acc::Sharp, 65, -10, Acc::Natural},    // E sharp -> F natural
        {3, 10, 0, 62, 20, Acc::DoubleSharp},         // D -> C double sharp
    };
    for (const Case& c : cases) {
        ScoreFixture f;
        CKvMsg* note = f.addKeyed(f.meas(), 10, c.y, static_cast<std::uint8_t>(c.key), c.own);
        EXPECT_EQ(note->ChangeOtherName(c.mode), 1);
        EXPECT_EQ(note->m_nY, c.expectY) << int(c.mode) << " " << c.key;
        EXPECT_EQ(note->m_byAccidental, c.expectAccidental) << int(c.mode) << " " << c.key;
        EXPECT_EQ(note->GetMidiKeyFromPosY(nullptr, nullptr), c.key);
    }
    // A rest has no pitch to rename, so the call reports 0.
    ScoreFixture f;
    CKvMsg* rest = f.add(f.meas(), 10, 0, 0, MsgKind::Rest);
    EXPECT_EQ(rest->ChangeOtherName(3), 0);
}

}  // namespace
