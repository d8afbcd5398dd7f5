/*
 * Checks how new notes and rests enter a measure: what they replace, when they join into a chord
 * and when they are refused. A template symbol describes what is wanted, and the insert functions
 * return the symbol now in the measure, or null on refusal. Some outcomes are also left in the
 * shared engine context, such as the chord just made and whether the measure fits. Further tests
 * cover the symbol constructor, rest helpers, octave numbers and drum staves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "engine/editing/drum_table.h"
#include "engine/editing/note_insert.h"
#include "engine/editing/tests/entry_fixture.h"

using testing_entry::membersOf;
using testing_entry::ScoreFixture;

namespace {

constexpr std::uint16_t kQuarter = 3;
constexpr std::uint16_t kWhole = 1;

// The template names the measure as its parent but is not one of its symbols; only the insert
// functions put something there.
CKvMsg templateOf(CKvMeas& m, short x, short y, std::uint8_t kind = MsgKind::Note, std::uint16_t value = kQuarter,
                  std::uint8_t voice = 1) {
    return CKvMsg(&m, POINT{x, y}, kind, 1, value, voice, 0, 0, 0, 0, 0);
}

// The template lives only for this call, so the pointer returned is to a separate symbol. With
// autoPos 1 the insertion also checks that the value fits the measure.
CKvMsg* insert(CKvMeas& m, short x, short y, std::uint8_t kind = MsgKind::Note, std::uint16_t value = kQuarter,
               int autoPos = 0) {
    CKvMsg tmpl = templateOf(m, x, y, kind, value);
    return quorbel::insertNewNoteMsg(m, tmpl, 3, autoPos, 0, 1, 0, 0, 1);
}

TEST(NoteConstructor, FieldsFromArguments) {
    ScoreFixture f;
    // The value argument packs two things: 7 in the low byte is the note value and the 1 above it
    // is the dot count.
    CKvMsg note(&f.meas(), POINT{12, -30}, MsgKind::Note, 2, static_cast<unsigned short>(7 | (1 << 8)), 3, 0xFF, -70,
                0x0203, 0x00040000, 1);
    EXPECT_EQ(note.m_nX, 12);
    EXPECT_EQ(note.m_nY, -30);
    EXPECT_EQ(note.m_wType, 7);
    EXPECT_EQ(note.m_byDots, 1);
    EXPECT_EQ(note.m_nVoice, 3);
    EXPECT_EQ(note.m_wStyle, 2);
    EXPECT_EQ(note.m_nStem, -78);  // 64th: 8 longer
    EXPECT_EQ(note.m_wValue, 0x0203);
    EXPECT_EQ(note.m_dwLinkID, 0x00040000u);
    EXPECT_NE(note.m_wFlags & MsgFlag::Grace, 0);
    EXPECT_EQ(note.m_wSize, 12);
    EXPECT_EQ(note.m_byMark1, 79);
    EXPECT_EQ(note.m_pParent, &f.meas());
    EXPECT_EQ(note.m_nParentType, ObjType::Measure);
    EXPECT_EQ(note.m_wLayoutB, 3);
    EXPECT_EQ(note.m_wLayoutC, 4);
    CKvMsg rest(&f.meas(), POINT{0, 0}, MsgKind::Rest, 1, kQuarter, 1, 0, -70, 0, 0, 0);
    // A rest has no stem, so the -70 passed in is dropped.
    EXPECT_EQ(rest.m_nStem, 0);
    EXPECT_EQ(rest.m_wPlayTime, 240);
}

// A whole rest gives way to the new note even though they stand at different x, 128 and 0.
TEST(InsertNote, WholeRestMakesRoom) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    f.add(m, 128, -40, 0, MsgKind::Rest, kWhole);
    CKvMsg* note = insert(m, 0, 20);
    ASSERT_NE(note, nullptr);
    const auto left = membersOf(m);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], note);
    EXPECT_EQ(note->GetMidiKey(), 60);
    EXPECT_EQ(note->m_nStem, -70);  // below the middle line: up, the document's default length
    EXPECT_EQ(note->m_wLayoutA, static_cast<std::uint16_t>(-70));
}

TEST(InsertNote, CollisionsWithNotesAndRests) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    ASSERT_NE(insert(m, 0, 0), nullptr);
    EXPECT_EQ(insert(m, 0, 0), nullptr);  // same x and pitch
    CKvMsg* lower = insert(m, 0, 20);
    ASSERT_NE(lower, nullptr);
    CKvMsg* higher = insert(m, 0, -20);
    ASSERT_NE(higher, nullptr);
    // Three notes at one x leave a single chord in the measure, whose members are ordered from the
    // lowest pitch up, not by time of insertion.
    const auto top = membersOf(m);
    ASSERT_EQ(top.size(), 1u);
    ASSERT_EQ(top[0]->m_nKind, MsgKind::Chord);
    const auto members = membersOf(*top[0]);
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0], lower);
    EXPECT_EQ(members[2], higher);
    // A step is 10 units. From y 20, which is key 60, to y -20 is four steps up, from C to G, key
    // 67.
    EXPECT_EQ(higher->GetMidiKey(), 67);

    // A rest of the voice is replaced by a note; a rest on a note is refused.
    CKvMeas& n = f.meas(1);
    f.add(n, 64, -40, 0, MsgKind::Rest, kQuarter);
    CKvMsg* onRest = insert(n, 64, 0);
    ASSERT_NE(onRest, nullptr);
    const auto after = membersOf(n);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0], onRest);
    // Here the y differs from the note's; sharing its x is enough to refuse the rest.
    EXPECT_EQ(insert(n, 64, -40, MsgKind::Rest), nullptr);
    EXPECT_EQ(membersOf(n).size(), 1u);
}

TEST(InsertNote, FitChecks) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    // Four quarters fill the measure, so a fifth is refused whether it is a note or a rest.
    for (short x : {0, 64, 128, 192}) ASSERT_NE(insert(m, x, 0, MsgKind::Note, kQuarter, 1), nullptr);
    EXPECT_EQ(insert(m, 250, -10, MsgKind::Note, kQuarter, 1), nullptr);  // the voice is full
    EXPECT_FALSE(quorbel::engineContext().bMeasureFits);
    EXPECT_EQ(insert(m, 250, -10, MsgKind::Rest, kQuarter, 1), nullptr);
    // A whole rest into an empty measure always fits.
    EXPECT_NE(insert(f.meas(1), 0, -40, MsgKind::Rest, kWhole, 1), nullptr);
    // Without fit checking an overflowing note goes in.
    EXPECT_NE(insert(m, 250, -10, MsgKind::Note, kQuarter, 0), nullptr);
}

TEST(InsertNote, TablatureSnapsToLines) {
    const std::pair<short, short> cases[] = {{37, 0}, {-130, -100}, {-47, -40}, {-10, 0}};
    for (const auto& [y, expected] : cases) {
        ScoreFixture f;
        f.staff().m_byStaffType = 5;
        f.staff().m_byLines = 6;
        CKvMsg* note = insert(f.meas(), 0, y);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->m_nY, expected) << y;
        EXPECT_EQ(note->m_wStyle, 100);
    }
}

// Equal templates go into two empty measures, one through each function, and must end up with the
// same y, key and play time.
TEST(InsertNote, NumberedFormIsTheSame) {
    ScoreFixture f;
    CKvMsg a = templateOf(f.meas(0), 0, 10);
    CKvMsg b = templateOf(f.meas(1), 0, 10);
    CKvMsg* first = quorbel::insertNewNoteMsg(f.meas(0), a, 3, 1, 0, 1, 0, 0, 1);
    CKvMsg* second = quorbel::insertNewNumberNoteMsg(f.meas(1), b, 3, 1, 0, 1, 0, 0, 0, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->m_nY, second->m_nY);
    EXPECT_EQ(first->GetMidiKey(), second->GetMidiKey());
    EXPECT_EQ(first->m_wPlayTime, second->m_wPlayTime);
}

TEST(InsertNote, BuilderFormReportsTheChord) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    CKvMsg t1 = templateOf(m, 0, 0);
    ASSERT_NE(quorbel::insertNoteMsg(m, t1, 1, 0), nullptr);
    // A lone note makes no chord, so the pointer stays null until the second note at the same x
    // joins the first.
    EXPECT_EQ(quorbel::engineContext().pInsertedChord, nullptr);
    CKvMsg t2 = templateOf(m, 0, 20);
    CKvMsg* second = quorbel::insertNoteMsg(m, t2, 1, 0);
    ASSERT_NE(second, nullptr);
    CKvMsg* chord = quorbel::engineContext().pInsertedChord;
    ASSERT_NE(chord, nullptr);
    EXPECT_EQ(chord->m_nKind, MsgKind::Chord);
    EXPECT_EQ(second->m_pParent, chord);
    // The document's insertion pointers are given back as they were.
    EXPECT_EQ(f.doc.m_pHitChord, nullptr);
    // The pointer goes with the chord (an undo may free it before a deletion reads the pointer).
    m.m_pSystem->RemoveMsgFromMap(chord->m_dwMsgID);
    EXPECT_EQ(quorbel::engineContext().pInsertedChord, nullptr);
    // A multi-measure rest refuses everything.
    CKvMeas& n = f.meas(1);
    f.add(n, 0, 0, 0, MsgKind::MultiMeasRest)->m_wValue = 4;
    CKvMsg t3 = templateOf(n, 0, 0);
    EXPECT_EQ(quorbel::insertNoteMsg(n, t3, 1, 0), nullptr);
}

TEST(InsertNote, RestHelpers) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    // An empty measure counts as having only rests.
    EXPECT_EQ(quorbel::isOnlyRest(m), 1);
    f.add(m, 0, -40, 0, MsgKind::Rest);
    f.add(m, 64, -40, 0, MsgKind::Rest);
    EXPECT_EQ(quorbel::isOnlyRest(m), 1);
    f.add(m, 128, 0);
    EXPECT_EQ(quorbel::isOnlyRest(m), 0);
    quorbel::delRestMsg(m);
    EXPECT_EQ(m.GetMsgNum(), 1);
    f.add(m, 200, 0, 0, MsgKind::Clef);
    // Removes the remaining note but leaves the clef, which is not a note.
    quorbel::deleteAllNoteMsg(m);
    ASSERT_EQ(m.GetMsgNum(), 1);
    EXPECT_EQ(m.GetMsg(0)->m_nKind, MsgKind::Clef);
}

TEST(NumberedNotation, OctaveNumber) {
    ScoreFixture f;
    CKvMsg* note = f.addKeyed(f.meas(), 0, 0, 72);
    // Octaves count from key 60: (72 - 60) / 12 = 1. Key 59, just below it, still gives 0.
    EXPECT_EQ(note->GetNumberNoteOctavNum(0, 0), 1);
    note->SetMidiKey(59);
    EXPECT_EQ(note->GetNumberNoteOctavNum(0, 0), 0);
    note->SetMidiKey(71);
    EXPECT_EQ(note->GetNumberNoteOctavNum(1, 4), 0);   // A flat major: 71 - 8 - 60 = 3
    EXPECT_EQ(note->GetNumberNoteOctavNum(0, 9), 0);   // a count outside 0..7 uses no offset
}

}  // namespace

namespace {

TEST(InsertNote, DrumStaffHeadsAndKeysFromTheTable) {
    ScoreFixture f;
    DrumTableArray tables;
    tables.push_back(std::make_unique<_DRUMTABLEITEM>());
    _DRUMTABLEITEM& kit = *tables[0];
    std::snprintf(kit.tableName, sizeof kit.tableName, "Kit");
    // The map is filled as one flat run. Using sizeof as the number of entries holds only while an
    // entry is one byte.
    std::fill(&kit.keyMap[0][0], &kit.keyMap[0][0] + sizeof kit.keyMap, kDrumNone);
    std::fill(std::begin(kit.defaultHeads), std::end(kit.defaultHeads), kDrumNone);
    kit.defaultHeads[9] = 2;  // step 9 = y -40: head 3 by default
    kit.keyMap[2][9] = 38;
    // The entry for key 38 mirrors keyMap[2][9]: head index 2 in the upper bits and step 9 in the
    // lower. The note's style comes out as the head index plus one, 3.
    kit.keyEntries[38] = static_cast<std::uint16_t>((2 << kDrumHeadShift) | 9);
    SetDrumTable(&tables);
    CKvStaff& staff = f.staff();
    staff.m_byStaffType = 2;
    // The bytes from index 2 spell the table's name, which ties the staff to the kit above.
    const std::uint8_t head[8] = {0, 0, 'K', 'i', 't', 0, 0, 0};
    staff.SetHead(8, head);
    f.meas().m_byClef = 8;
    CKvMsg* note = insert(f.meas(), 0, -40);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->m_wStyle, 3);
    EXPECT_EQ(note->m_nY, -40);
    EXPECT_EQ(note->GetMidiKey(), 38);
    // The table array is a local of this test, so the global pointer to it is cleared before the
    // array goes away.
    SetDrumTable(nullptr);
}

}  // namespace
