/*
 * Checks staves that place notes by a drum table, the drum connection and voice colours of a
 * selection, and the split of one staff into two. The table array and its index are shared state,
 * set through SetDrumTable and SetDrumIndex. A staff given the percussion clef stores the index
 * and name in its head and is matched to its table through them. The tests therefore set the array
 * before the clef and clear the pointer before the array goes away. In meas(measure, staff) the
 * measure comes first.
 */
#include "engine/editing/drum_staves.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/editing/drum_table.h"
#include "engine/editing/pitch.h"
#include "engine/editing/tests/entry_fixture.h"
#include "engine/model/kv_doc_link.h"
#include "platform/core/codepage.h"

using testing_entry::ScoreFixture;
using testing_entry::membersOf;
namespace Clef = quorbel::Clef;
namespace Accidental = quorbel::Accidental;

namespace {

constexpr std::uint16_t kWritten = kDrumSoundingKeyBit;

// One drum table: key 38 at position 9 (y -40) with head 2 and written; key 42 at position 3 (y -100) with
// head 3, not written; position 13 (the bottom line) defaults to head 5, position 5 has no default.
std::unique_ptr<_DRUMTABLEITEM> makeKit(const char* name) {
    auto table = std::make_unique<_DRUMTABLEITEM>();
    std::strncpy(table->tableName, name, kDrumNameChars - 1);
    std::memset(table->keyMap, kDrumNone, sizeof table->keyMap);
    std::memset(table->defaultHeads, 4, sizeof table->defaultHeads);
    // kDrumNone is read back plus one like the other codes, which is where head type 256 comes
    // from.
    table->defaultHeads[5] = kDrumNone;
    // Heads are stored one lower than the type the methods return, so 1 means head 2. The low bits
    // hold the position, and y is (position - 13) * 10 at this spacing: position 9 gives -40.
    table->keyEntries[38] = static_cast<std::uint16_t>(kWritten | (1 << kDrumHeadShift) | 9);
    table->keyEntries[42] = static_cast<std::uint16_t>((2 << kDrumHeadShift) | 3);
    // keyMap goes the other way, from head and position to key, with the head again one lower.
    table->keyMap[1][9] = 38;   // head 2 at position 9
    table->keyMap[4][13] = 36;  // head 5 on the bottom line
    return table;
}

// A score whose first staff is a drum staff on table 1 ("Brushes"); line spacing 20 (step 10).
struct DrumFixture : ScoreFixture {
    DrumTableArray tables;
    DrumFixture() : ScoreFixture(4, 2) {
        tables.push_back(makeKit("Standard"));
        tables.push_back(makeKit("Brushes"));
        SetDrumTable(&tables);
        SetDrumIndex(1);
        // This has to come last, because SetClefType writes the staff's head from the current
        // table.
        staff(0).SetClefType(kPercussionClef);
    }
    // The destructor body runs before the tables member is destroyed, so the shared pointer does
    // not outlive the array.
    ~DrumFixture() { SetDrumTable(nullptr); }
};

TEST(DrumStaves, HeadTypeOfAPosition) {
    DrumFixture f;
    struct Case {
        const char* label;
        int y;
        unsigned short head;
    } const cases[] = {
        {"bottom line: default head code 4 plus one", 0, 5},
        {"position without a default head", -80, 256},
        {"above the table's positions", -140, 2},
        {"below the table's positions", 50, 2},
        {"lowest position", 40, 5},
    };
    // The position is 13 + y / 10. So -80 is position 5, which has no default, while -140 gives -1
    // and 50 gives 18; these two lie outside the table and fall back to head 2.
    for (const Case& c : cases) EXPECT_EQ(f.meas(0, 0).GetDrumHeadType(c.y), c.head) << c.label;
    EXPECT_EQ(f.meas(0, 1).GetDrumHeadType(0), 2) << "a staff without a drum head has no table";
    // Half a line space of 1 is 0 in whole numbers, and no position can be found by dividing by
    // it, so the fallback head is returned.
    f.doc.m_nLineSpace = 1;  // a staff step of 0
    EXPECT_EQ(f.meas(0, 0).GetDrumHeadType(0), 2);
}

TEST(DrumStaves, HeadAndPositionOfAKey) {
    DrumFixture f;
    struct Case {
        const char* label;
        int onlyMarked;
        int key;
        unsigned short head;
        int y;
    } const cases[] = {
        {"written key, always", 0, 38, 2, -40},
        {"written key, only marked", 1, 38, 2, -40},
        {"unwritten key, always", 0, 42, 3, -100},
        {"unwritten key, only marked: y untouched", 1, 42, 3, 777},
        {"key above 127 reads 127 (empty entry)", 0, 300, 1, -130},
        {"negative key reads 0", 0, -5, 1, -130},
    };
    for (const Case& c : cases) {
        // 777 is a value the table cannot give, so it shows whether y was written. An empty entry
        // is 0, which reads as head 1 at position 0 and so y -130.
        int y = 777;
        EXPECT_EQ(f.meas(0, 0).GetDrumHeadAndPosByMidi(c.onlyMarked, c.key, y), c.head) << c.label;
        EXPECT_EQ(y, c.y) << c.label;
    }
    int y = 777;
    EXPECT_EQ(f.meas(0, 1).GetDrumHeadAndPosByMidi(0, 38, y), 2);
    EXPECT_EQ(y, 777) << "no table: y untouched";
}

TEST(DrumStaves, NotesFromTheirKeysOrFromTheirPositions) {
    DrumFixture f;
    CKvMeas& m = f.meas(0, 0);
    CKvMsg* snare = f.addKeyed(m, 10, 0, 38, Accidental::Sharp);
    CKvMsg* hat = f.addKeyed(m, 100, 0, 42);
    CKvMsg* bare = f.add(m, 200, 30);  // no MIDI head: no key to place it by
    // Mode 0 goes from key to place: y and head come from the key's entry, and the sharp is
    // removed from the note.
    EXPECT_EQ(m.SetParamFromDrumTable(0), 1);
    EXPECT_EQ(snare->m_nY, -40);
    EXPECT_EQ(snare->m_wStyle, 2);
    EXPECT_EQ(snare->m_byAccidental & Accidental::CodeMask, Accidental::None);
    EXPECT_EQ(hat->m_nY, -100);
    EXPECT_EQ(hat->m_wStyle, 3);
    EXPECT_EQ(bare->m_nY, 30);

    // By position: the bottom line takes its default head 5, whose key there is 36.
    snare->m_nY = 0;
    // Mode 1 goes from place to key: y 0 is position 13, its default head is 5, and keyMap[4][13]
    // holds 36.
    EXPECT_EQ(m.SetParamFromDrumTable(1), 1);
    EXPECT_EQ(snare->m_wStyle, 5);
    EXPECT_EQ(snare->GetMidiKey(), 36);
    // A position without a default head gives head type 256, which names no key: the note keeps its key.
    hat->m_nY = -80;
    m.SetParamFromDrumTable(1);
    EXPECT_EQ(hat->m_wStyle, 256);
    EXPECT_EQ(hat->GetMidiKey(), 42);
}

TEST(DrumStaves, ClefEightMakesADrumStaffOnTheCurrentTable) {
    DrumFixture f;
    CKvStaff& drums = f.staff(0);
    EXPECT_EQ(drums.m_byClef, kPercussionClef);
    EXPECT_EQ(drums.m_byStaffType, 2);
    for (std::uint8_t channel : drums.m_abyChannel) EXPECT_EQ(channel, kPercussionChannel);
    for (const auto& meas : drums.measures()) EXPECT_EQ(meas->m_byClef, kPercussionClef);
    ASSERT_EQ(drums.headSize(), kDrumStaffHeadBytes);
    const auto head = drums.head();
    // The head begins with the table index in two bytes, low byte first, and the name follows from
    // byte 2.
    EXPECT_EQ(head[0] | (head[1] << 8), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(head.data() + 2), "Brushes");
    EXPECT_EQ(GetDrumTable(&drums), f.tables[1].get());

    // A drum staff added by the system carries the same head.
    ASSERT_GE(f.system().AddStaff(1, StaffCode::Drum), 0);
    CKvStaff* added = f.system().GetStaff(static_cast<short>(f.system().GetStaffNum() - 1));
    ASSERT_EQ(added->headSize(), kDrumStaffHeadBytes);
    // The size check above matters here, as this form of std::equal does not test the length of
    // the second range.
    EXPECT_TRUE(std::equal(head.begin(), head.end(), added->head().begin()));
}

TEST(DrumStaves, NotesAlreadyOnTheStaffTakeTheirDrumPlaces) {
    ScoreFixture f;
    DrumTableArray tables;
    tables.push_back(makeKit("Standard"));
    SetDrumTable(&tables);
    // The note stands at y 20 before the clef changes, so -40 can only come from the table's entry
    // for key 38.
    CKvMsg* snare = f.addKeyed(f.meas(0, 0), 10, 20, 38);
    f.staff(0).SetClefType(kPercussionClef);
    EXPECT_EQ(snare->m_nY, -40);
    EXPECT_EQ(snare->m_wStyle, 2);
    SetDrumTable(nullptr);
}

TEST(DrumStaves, LongTableNameIsCutBeforeAWholeCharacter) {
    DrumTableArray tables;
    auto table = std::make_unique<_DRUMTABLEITEM>();
    // The letters and one two-byte character fill the 64 bytes. Cutting at 63 to make room for a
    // NUL would leave the lead byte without its second half, so the name has to end after the 62
    // letters.
    std::memset(table->tableName, 'a', 62);
    table->tableName[62] = static_cast<char>(0x93);  // a CP932 lead byte filling the field without a NUL
    table->tableName[63] = static_cast<char>(0x40);
    tables.push_back(std::move(table));
    SetDrumTable(&tables);
    SetDrumIndex(0);
    // Set before the name is read, because the code page decides which bytes lead a two-byte
    // character.
    platform::setCodePage("CP932");
    EXPECT_EQ(quorbel::currentDrumTable().name, std::string(62, 'a'));
    SetDrumTable(nullptr);
    EXPECT_EQ(quorbel::currentDrumTable().name, "") << "no table array";
}

// ---- the drum connection and voice colours of the selection --------------------------------------------

void selectMeasure(CKvDoc& doc, CKvMeas& meas) {
    auto* record = new tagSELRECT;
    record->nType = 2;
    record->pMeas = &meas;
    doc.m_pSelRectArray->Add(record);
    doc.SetSelectedMsg();
}

TEST(DrumStaves, DrumConnectionAndVoiceColoursOfTheSelection) {
    ScoreFixture f;
    CKvMsg* one = f.addKeyed(f.meas(0, 0), 10, 0, 60);
    CKvMsg* two = f.addKeyed(f.meas(0, 0), 100, 0, 62);
    two->m_nVoice = 2;
    CKvMsg* rest = f.add(f.meas(0, 0), 200, 0, 0, MsgKind::Rest);
    CKvMsg* outside = f.addKeyed(f.meas(0, 1), 10, 0, 60);
    one->m_dwLinkID = 0x00030000;
    selectMeasure(f.doc, f.meas(0, 0));

    // Only the low 16 bits of a note's link are replaced, so 0x00030000 becomes 0x00031234. The
    // rest in the same selection is skipped.
    f.doc.SetDrumNoteConnect(0x1234);
    EXPECT_EQ(one->m_dwLinkID, 0x00031234u) << "the tuplet type above stays";
    EXPECT_EQ(two->m_dwLinkID & 0xFFFF, 0x1234u);
    EXPECT_EQ(rest->m_dwLinkID, 0u);
    EXPECT_EQ(outside->m_dwLinkID, 0u);

    // Colours are indexed by the voice number, enabled by the voice number less one. Voice 1 takes
    // colours[1] through enabled[0]; voice 2 has a colour, but enabled[1] is 0.
    const unsigned long colours[9] = {0, 0x0000FF, 0x00FF00, 0, 0, 0, 0, 0, 0};
    const int enabled[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    f.doc.m_bChanged = 0;
    f.doc.SetVoiceColor(colours, enabled);
    EXPECT_EQ(one->m_clrColor, 0x0000FFu);
    EXPECT_EQ(rest->m_clrColor, 0x0000FFu);
    EXPECT_EQ(two->m_clrColor, 0u) << "voice 2 not enabled";
    EXPECT_EQ(outside->m_clrColor, 0u);
    EXPECT_EQ(f.doc.m_bChanged, 1);
    f.doc.SetVoiceColor(nullptr, enabled);  // nothing to take the colours from
}

// ---- the split of a staff --------------------------------------------------------------------------------

struct Placed {
    std::uint8_t kind;
    short x;
    int key;  // -1 for a rest
    bool operator==(const Placed&) const = default;
};

// Reduces a measure to its notes and rests, so that other messages in it do not disturb the
// comparison.
std::vector<Placed> contentOf(CKvMeas& meas) {
    std::vector<Placed> out;
    for (CKvMsg* m : membersOf(meas))
        if (m->m_nKind == MsgKind::Note || m->m_nKind == MsgKind::Rest)
            out.push_back({m->m_nKind, m->m_nX, m->m_nKind == MsgKind::Note ? m->GetMidiKey() : -1});
    return out;
}

// Lets GoogleTest print readable values when two lists differ. It shares the namespace of Placed,
// so argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const Placed& p) {
    return os << "{" << int(p.kind) << " x" << p.x << " k" << p.key << "}";
}

// A note pasted onto a drum staff from an ordinary staff takes its head and key from where it stands; from
// another drum staff it keeps both. Either way it keeps its place (no pitch re-derivation on a drum staff).
TEST(DrumStaves, PastedNotesTakeHeadAndKeyFromTheirPlaceOnlyFromAnOrdinaryStaff) {
    struct Case {
        const char* label;
        std::uint8_t sourceType;
        unsigned short head;
        int key;
    } const cases[] = {
        {"from an ordinary staff", 1, 5, 36},
        {"from a drum staff", 2, 3, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScoreFixture source(2, 1);
        DrumFixture f;
        // The source staff gets the type but no drum head, so the type alone decides. From type 1
        // the note at y 0 falls on position 13 and takes head 5 and key 36.
        source.staff(0).m_byStaffType = c.sourceType;
        CKvMsg* original = source.addKeyed(source.meas(0), 0, 0, 42);
        original->m_wStyle = 3;
        ASSERT_EQ(f.staff(0).Paste(&source.staff(0), 0, 0, 0, 0, 0, 0), 1);
        std::vector<CKvMsg*> notes;
        for (CKvMsg* m : membersOf(f.meas(0, 0)))
            if (m->m_nKind == MsgKind::Note) notes.push_back(m);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0]->m_nY, 0);
        EXPECT_EQ(notes[0]->m_wStyle, c.head);
        EXPECT_EQ(notes[0]->GetMidiKey(), c.key);
        EXPECT_EQ(original->GetMidiKey(), 42) << "the source keeps its key";
    }
}

TEST(SplitStaff, ByPitchAtKey60) {
    ScoreFixture f;
    f.addKeyed(f.meas(0, 0), 10, 20, 60);    // C4 moves
    f.addKeyed(f.meas(0, 0), 80, 0, 64);     // E4 stays: a rest below at its x
    f.addKeyed(f.meas(0, 0), 150, 50, 57);   // A3 moves
    quorbel::SplitOptions options;
    options.splitKey = 60;
    options.clef = Clef::Bass;
    // Keys up to and including splitKey go to staff 1. A rest is put at the same x on the staff
    // that lacks the note, so x 10, 80 and 150 are filled on both.
    quorbel::splitStaffInto(f.doc, 0, 1, options);

    constexpr auto N = MsgKind::Note;
    constexpr auto R = MsgKind::Rest;
    EXPECT_EQ(contentOf(f.meas(0, 0)), (std::vector<Placed>{{R, 10, -1}, {N, 80, 64}, {R, 150, -1}}));
    EXPECT_EQ(contentOf(f.meas(0, 1)), (std::vector<Placed>{{N, 10, 60}, {R, 80, -1}, {N, 150, 57}}));
    // The moved notes stand where the bass clef puts their keys.
    EXPECT_EQ(membersOf(f.meas(0, 1))[0]->m_nY, -100);
    EXPECT_EQ(f.staff(1).m_byClef, Clef::Bass);
    EXPECT_EQ(f.meas(0, 1).m_byClef, Clef::Bass);
    EXPECT_EQ(contentOf(f.meas(1, 1)), std::vector<Placed>{}) << "an empty measure stays empty";
    EXPECT_EQ(f.doc.m_bChanged, 1);
}

TEST(SplitStaff, ByVoiceMovesOnlyTheVoicesOfTheMask) {
    ScoreFixture f;
    f.addKeyed(f.meas(0, 0), 10, 0, 64);
    CKvMsg* second = f.addKeyed(f.meas(0, 0), 10, 40, 55);
    second->m_nVoice = 2;
    CKvMsg* rest = f.add(f.meas(0, 0), 100, 0, 0, MsgKind::Rest);
    rest->m_nVoice = 2;
    quorbel::SplitOptions options;
    options.mode = 1;
    // Mode 1 chooses by voice, and bit 1 of the mask means voice 2. The rest of voice 2 ends up on
    // both staves.
    options.voiceMask = 0x02;
    options.clef = Clef::Treble;
    options.keep = 1;
    quorbel::splitStaffInto(f.doc, 0, 1, options);
    constexpr auto N = MsgKind::Note;
    constexpr auto R = MsgKind::Rest;
    EXPECT_EQ(contentOf(f.meas(0, 1)), (std::vector<Placed>{{N, 10, 55}, {R, 100, -1}}));
    EXPECT_EQ(contentOf(f.meas(0, 0)), (std::vector<Placed>{{N, 10, 55}, {N, 10, 64}, {R, 100, -1}}))
        << "keep: the moved note stays above too";
}

TEST(SplitStaff, MaskZeroCopiesRestsOnlyAndBassJoinsTheStaves) {
    ScoreFixture f;
    f.addKeyed(f.meas(0, 0), 10, 0, 64);
    f.add(f.meas(0, 0), 100, 0, 0, MsgKind::Rest);
    f.staff(0).m_byVisible = 5;
    f.staff(0).m_abyChannel[3] = 7;
    quorbel::SplitOptions options;
    options.mode = 1;
    options.voiceMask = 0;
    // This flag wins over clef: the lower staff becomes a bass staff although treble is asked for
    // below. It also joins the staves, with the join bits checked at the beginning of the upper
    // staff and the end of the lower one.
    options.bass = 1;
    options.clef = Clef::Treble;
    quorbel::splitStaffInto(f.doc, 0, 1, options);
    EXPECT_EQ(contentOf(f.meas(0, 0)).size(), 2u);
    EXPECT_EQ(contentOf(f.meas(0, 1)), std::vector<Placed>{}) << "a measure without notes loses its rests";
    EXPECT_EQ(f.staff(1).m_byClef, Clef::Bass);
    EXPECT_EQ(f.staff(0).m_byJoinBegin & 5, 5);
    EXPECT_EQ(f.staff(1).m_byJoinEnd & 5, 5);
    EXPECT_EQ(f.staff(1).m_byVisible, 5);
    EXPECT_EQ(f.staff(1).m_abyChannel[3], 7);
}

// The whole command, staff insertion included: one undo step.
TEST(SplitStaff, OneUndoStepThroughTheStaffInsertion) {
    ScoreFixture f(4, 1);
    f.doc.m_bUndoOn = 1;
    f.addKeyed(f.meas(0, 0), 10, 20, 60);
    f.addKeyed(f.meas(0, 0), 80, 0, 64);
    // Read just before the command, so the comparison counts only the step that SplitStaff makes.
    const int steps = f.doc.closedStepCount();
    f.doc.SplitStaff(0, 0, 60, Clef::Bass, 0, 0, 0, nullptr);
    // Closes the open step, so that it shows in the count and the undo below takes it back.
    f.doc.ResetBackup();
    ASSERT_EQ(f.system().GetStaffNum(), 2) << "the staff inserted below";
    EXPECT_EQ(f.doc.closedStepCount(), steps + 1);
    EXPECT_EQ(contentOf(*f.system().GetMeas(1, 0)).size(), 2u);
    f.doc.MultiUndoStart();
    EXPECT_EQ(f.system().GetStaffNum(), 1);
    // While the staff is split, key 60 is gone from x 10 and a rest is there. A note in first
    // place shows that the move was undone along with the staff insertion.
    EXPECT_EQ(contentOf(*f.system().GetMeas(0, 0))[0].kind, MsgKind::Note);
}

}  // namespace
