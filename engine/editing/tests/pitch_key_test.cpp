/*
 * Checks the conversions between a MIDI key and a note's written place, in both directions. A
 * place is a y offset from the staff's bottom line, negative upwards, with 10 units to a diatonic
 * step, plus an accidental. The tests go from plain clefs to key signatures, earlier accidentals,
 * ties, a transposing clef, enharmonic respelling and a drum staff, whose places come from a
 * registered table instead of the clef.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "engine/editing/drum_table.h"
#include "engine/editing/pitch.h"
#include "engine/editing/tests/entry_fixture.h"

using testing_entry::ScoreFixture;

namespace {

// One note is placed for a key and read back at once under the same clef. Keys 60 and 61 share y
// 20 under clef 1, so the round trip works only if the accidental is counted too.
TEST(PitchFromKey, EveryKeyReadsBackUnderClefsOneToSeven) {
    ScoreFixture f;
    CKvMsg* note = f.add(f.meas(), 10, 0);
    for (short clef = 1; clef <= 7; ++clef) {
        for (int key = 0; key <= 127; ++key) {
            note->SetParamFromMidiKey(clef, static_cast<unsigned char>(key), &f.staff());
            ASSERT_EQ(note->GetDoReMiFromPosY(clef, 0, 1), key) << "clef " << clef << " key " << key;
        }
    }
}

// Under clef 1, y 0 is E4 (key 64). Key 77, F5, lies eight steps higher, hence -80; under clef 2,
// y 0 is G2 (key 43) and key 60 lies ten steps up, at -100.
struct PlaceCase {
    short clef;
    int key;
    std::uint8_t keyType;  // of the measure
    int y;
    int accidental;
};

class PitchPlaces : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PitchPlaces, PositionAndSign) {
    const PlaceCase c = GetParam();
    ScoreFixture f;
    f.meas().m_byKeyType = c.keyType;
    // The key type decides the spelling of black keys: 61 becomes C sharp at y 20 without a
    // signature, but D flat at y 10 with key type 2.
    f.meas().m_byKeyCount = c.keyType ? 2 : 0;
    CKvMsg* note = f.add(f.meas(), 10, 0);
    note->SetParamFromMidiKey(c.clef, static_cast<unsigned char>(c.key), &f.staff());
    EXPECT_EQ(note->m_nY, c.y);
    EXPECT_EQ(note->m_byAccidental, c.accidental);
}

INSTANTIATE_TEST_SUITE_P(WorkedValues, PitchPlaces,
                         ::testing::Values(PlaceCase{1, 60, 0, 20, 0}, PlaceCase{1, 61, 0, 20, 1},
                                           PlaceCase{1, 61, 2, 10, 2}, PlaceCase{1, 64, 0, 0, 0},
                                           PlaceCase{1, 77, 0, -80, 0}, PlaceCase{2, 43, 0, 0, 0},
                                           PlaceCase{2, 60, 0, -100, 0}, PlaceCase{3, 60, 0, -40, 0},
                                           PlaceCase{4, 60, 0, -60, 0},
                                           // keys past 127 are read as 127 (G9 under treble)
                                           PlaceCase{1, 200, 0, -370, 0}));

// Places far off the staff are held to the range 0 to 127, and clef 0 reads like clef 1. For a
// rest the calls differ in what they return: 0, -1 or 255.
TEST(PitchFromPosition, LimitsAndNonNotes) {
    ScoreFixture f;
    CKvMsg* note = f.add(f.meas(), 10, -2000);
    EXPECT_EQ(note->GetDoReMiFromPosY(1, 0, 0), 127);
    note->m_nY = 2000;
    EXPECT_EQ(note->GetDoReMiFromPosY(1, 0, 0), 0);
    note->m_nY = 0;
    EXPECT_EQ(note->GetDoReMiFromPosY(2, 0, 0), 43);
    EXPECT_EQ(note->GetDoReMiFromPosY(0, 0, 0), 64);
    CKvMsg* rest = f.add(f.meas(), 40, 0, 0, MsgKind::Rest);
    EXPECT_EQ(rest->GetMidiKey(), 0);
    EXPECT_EQ(rest->GetMidiKeyFromPosY(nullptr, nullptr), -1);
    EXPECT_EQ(rest->GetDoReMiFromPosY(1, 0, 0), 255);
    EXPECT_EQ(rest->SetMidiKey(60), 0);
    EXPECT_EQ(quorbel::measMidiKeyFromPosY(f.meas(), 0, 20), 60);
}

// Two sharps raise F and C, so F5 at y -80 sounds 78 instead of 77. The step is counted from C as
// 0, which makes F 3.
TEST(SoundingKey, SignatureAndEarlierAccidentals) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    m.m_byKeyType = 1;
    m.m_byKeyCount = 2;
    CKvMsg* topF = f.add(m, 10, -80);
    short step = -1;
    short accidental = -1;
    EXPECT_EQ(topF->GetMidiKeyFromPosY(&step, &accidental), 78);
    EXPECT_EQ(step, 3);
    EXPECT_EQ(accidental, 1);

    // An F sharp (no signature) raises a later F of the same octave only.
    ScoreFixture g;
    CKvMeas& n = g.meas();
    g.add(n, 10, -10, quorbel::Accidental::Sharp);      // F4 sharp
    CKvMsg* sameOctave = g.add(n, 50, -10);             // F4
    CKvMsg* otherOctave = g.add(n, 90, -80);            // F5
    EXPECT_EQ(sameOctave->GetMidiKeyFromPosY(nullptr, nullptr), 66);
    EXPECT_EQ(otherOctave->GetMidiKeyFromPosY(nullptr, nullptr), 77);
    EXPECT_EQ(sameOctave->WhatIsAccidental(nullptr), quorbel::Accidental::Sharp);
    EXPECT_EQ(otherOctave->WhatIsAccidental(nullptr), 0);
    // A note made by a natural keeps its own sign.
    sameOctave->m_byAccidental = quorbel::Accidental::Natural;
    EXPECT_EQ(sameOctave->GetMidiKeyFromPosY(nullptr, nullptr), 65);
}

// The sharp on a tie's end does not carry on to later notes when the key is worked out, so the
// later F4 stays 65 and not 66.
TEST(SoundingKey, TieEndsSetNoAccidental) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    CKvMsg* tied = f.add(m, 10, -10, quorbel::Accidental::Sharp);
    tied->m_wFlags |= MsgFlag::TieEnd;
    CKvMsg* later = f.add(m, 50, -10);
    EXPECT_EQ(later->GetMidiKeyFromPosY(nullptr, nullptr), 65);
    // WhatIsAccidental counts tie ends.
    EXPECT_EQ(later->WhatIsAccidental(nullptr), quorbel::Accidental::Sharp);
}

TEST(MidiHead, TransposingClefAddsTheTonic) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    // Clef 10 makes MakeMidiMsgFromY add the tonic of the signature. Three flats have the tonic E
    // flat, 3 above C, so the written 60 becomes 63.
    m.m_byClef = 10;
    m.m_byKeyType = 2;
    m.m_byKeyCount = 3;
    CKvMsg* c4 = f.add(m, 10, 20);
    c4->MakeMidiMsgFromY(1);
    EXPECT_EQ(c4->GetMidiKey(), 63);
    EXPECT_EQ(c4->GetVelocity(), 100);
    NoteHead head;
    ASSERT_TRUE(c4->GetNoteHead(head));
    EXPECT_EQ(head.length, 240u);
    EXPECT_EQ(head.velocity2, 64);
    // The tonic added to a key near the top stays a MIDI key.
    m.m_byKeyType = 1;
    m.m_byKeyCount = 1;  // tonic +7
    // 127 plus 7 would be 134, beyond the MIDI range, so the key is held at 127.
    c4->m_nY = -370;     // G9 = 127
    c4->MakeMidiMsgFromY(0);
    EXPECT_EQ(c4->GetMidiKey(), 127);
    // The head bytes beyond the key are kept.
    c4->SetVelocity(33);
    c4->m_nY = 20;
    c4->UpdateMidiMsg();
    EXPECT_EQ(c4->GetMidiKey(), 60);  // only the written key: no tonic
    EXPECT_EQ(c4->GetVelocity(), 33);
}

// Both spellings stand for key 61: argument 0 asks for the flat and 1 for the sharp. A cross flag
// that points to a staff that does not exist is cleared on the way.
TEST(OtherSpelling, FlatSpellingAndMissingNeighbour) {
    ScoreFixture f(2, 1);
    CKvMsg* note = f.addKeyed(f.meas(), 10, 0, 61);
    note->m_wFlags |= MsgFlag::CrossUp;  // there is no staff above
    note->OtherSetParamFromMidiKey(0);
    EXPECT_EQ(note->m_wFlags & (MsgFlag::CrossUp | MsgFlag::CrossDown), 0);
    EXPECT_EQ(note->m_nY, 10);  // D flat
    EXPECT_EQ(note->m_byAccidental, quorbel::Accidental::Flat);
    note->OtherSetParamFromMidiKey(1);
    EXPECT_EQ(note->m_nY, 20);  // C sharp
    EXPECT_EQ(note->m_byAccidental, quorbel::Accidental::Sharp);
}

TEST(OtherSpelling, CrossStaffNoteMovesBothPositions) {
    ScoreFixture f;
    CKvMsg* note = f.addKeyed(f.meas(0, 1), 10, 100, 64);
    note->m_wFlags |= MsgFlag::CrossUp;
    note->m_nY2 = 30;  // its place on the staff above
    note->OtherSetParamFromMidiKey(1);
    // E4 moves m_nY2 from 30 to 0, a shift of -30, and the same shift takes m_nY from 100 to 70.
    EXPECT_EQ(note->m_nY2, 0);    // E4 on the treble staff above
    EXPECT_EQ(note->m_nY, 70);    // moved by as much
}

TEST(DrumStaff, KeyGivesHeadAndPlace) {
    ScoreFixture f;
    DrumTableArray tables;
    tables.push_back(std::make_unique<_DRUMTABLEITEM>());
    std::snprintf(tables[0]->tableName, sizeof tables[0]->tableName, "Kit");
    // The entry packs the head into the upper bits, counted from 0, and the step into the lower
    // ones. Stored head 2 therefore appears as m_wStyle 3.
    tables[0]->keyEntries[38] = static_cast<std::uint16_t>((2 << kDrumHeadShift) | 9);  // head 3, step 9
    // The fill length is a byte count, so it fits only while keyMap has one-byte entries.
    std::fill(&tables[0]->keyMap[0][0], &tables[0]->keyMap[0][0] + sizeof tables[0]->keyMap, kDrumNone);
    // keyMap is the way back, from head and step to the key; both directions must agree for the
    // read-back to give 38.
    tables[0]->keyMap[2][9] = 38;
    SetDrumTable(&tables);
    CKvStaff& staff = f.staff();
    staff.m_byStaffType = 2;
    // From the third byte on, the staff head carries the name given to the table above.
    const std::uint8_t head[8] = {0, 0, 'K', 'i', 't', 0, 0, 0};
    staff.SetHead(8, head);
    f.meas().m_byClef = 8;
    CKvMsg* note = f.addKeyed(f.meas(), 10, 0, 38);
    note->SetParamFromMidiKey(8, 38, &staff);
    EXPECT_EQ(note->m_wStyle, 3);
    EXPECT_EQ(note->m_nY, -40);
    EXPECT_EQ(note->GetDoReMiFromPosY(8, 0, 0), 38);
    short step = -1;
    short accidental = -1;
    EXPECT_EQ(note->GetMidiKeyFromPosY(&step, &accidental), 38);
    EXPECT_EQ(accidental, 0);
    EXPECT_EQ(note->WhatIsAccidental(nullptr), -1);
    // The table array is a local, so it is unregistered before it goes out of scope. The checks
    // above are EXPECTs, so a failing one still lets this line run.
    SetDrumTable(nullptr);
}

}  // namespace
