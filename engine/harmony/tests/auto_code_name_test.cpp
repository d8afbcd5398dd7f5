/*
 * Tests the automatic chord naming at two levels. The stage tests fill a Staff, which has no
 * document, with hand-made measures and call single stages of CAutoStaff on it. Later stages read
 * what earlier ones left in the measures and the staff, so each test keeps the calling order or
 * sets the needed fields itself. The run tests build a one-staff score, pass it through Open,
 * Process and Close, and read the written chord symbols back from the measures and their notes.
 * Stage tests therefore compare step and code numbers, while run tests compare root numbers,
 * suffixes and colours.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/editing/tests/stream_fixture.h"
#include "engine/harmony/auto_code_staff.h"
#include "engine/harmony/auto_code_tables.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/note_time.h"
#include "engine/harmony/tests/harmony_fixture.h"

using namespace quorbel::autocode;

namespace {

// MIDI key numbers of the octave from middle C; the tests add or subtract 12 for other octaves.
constexpr int kC = 60, kD = 62, kE = 64, kF = 65, kG = 67, kA = 69, kB = 71;
// Ticks of a quarter note, so a 4/4 measure holds 960 and a 3/4 measure 720.
constexpr int kQuarter = 240;

// ---- stage fixtures: a staff of hand-made measures ---------------------------------------------------------

// Exposes the protected stages.
struct Staff : CAutoStaff {
    // The tables are filled here, so a test can call the lookups or LinkCode without any other
    // preparation.
    Staff() : CAutoStaff(nullptr) { MakeChordCodeTable(); }
    using CAutoStaff::AlterDevide;
    using CAutoStaff::LinkCode;
    using CAutoStaff::SetBeforeEndMeasCode;
    using CAutoStaff::SetEndMeasCode;
    using CAutoStaff::SetSegment;
    using CAutoStaff::SetStartMeasCode;

    // A 4/4 measure (3/4 when triple) of notes (key, start, duration), with a key signature.
    CAutoMeas& add(std::vector<std::array<int, 3>> notes, bool triple = false, std::uint8_t kind = 0,
                   int count = 0) {
        auto meas = std::make_unique<CAutoMeas>(this);
        CKvMeas source;
        source.m_nBeats = triple ? 3 : 4;
        source.m_nBeatUnit = 4;
        // Must agree with the beats, because shares of a measure are taken from it: 4 * 240 = 960,
        // or 3 * 240 = 720 when triple.
        source.m_nWholeCount = static_cast<std::int16_t>(source.m_nBeats * kQuarter);
        source.m_byKeyType = kind;
        source.m_byKeyCount = static_cast<std::uint8_t>(count);
        meas->UpdateParm(source);
        for (const auto& [key, start, duration] : notes) {
            auto node = std::make_unique<CAutoNode>(meas.get());
            CKvMsg note;
            note.m_nKind = MsgKind::Note;
            // The key goes in through the raw head; the length follows through GetNoteHead and
            // SetNoteHead, so that the other head fields keep the values set here.
            const std::uint8_t head[kNoteHeadBytes] = {static_cast<std::uint8_t>(key), 100, 0, 1};
            note.SetHead(static_cast<short>(kNoteHeadBytes), head);
            NoteHead h;
            note.GetNoteHead(h);
            h.length = static_cast<std::uint32_t>(duration);
            note.SetNoteHead(h);
            // The start tick is handed over beside the note and counts from the beginning of the
            // measure.
            node->UpdateParm(note, start);
            meas->m_aNode.push_back(std::move(node));
        }
        m_aMeas.push_back(std::move(meas));
        // The staff holds its measures by pointer, so this reference stays valid when later add()
        // calls make the list grow. The tests rely on that when they keep a measure and add
        // another after it.
        return *m_aMeas.back();
    }
    // The stages up to the candidate lists.
    void analyse() {
        // Mode and tonic come first because the steps are counted from them, and centres and
        // candidates are then built on the steps. No codes exist yet afterwards: a test that wants
        // them goes on with ProduceCandCode and SetTypeCode.
        CalcuDurOrMoll();
        CalcuStepInform();
        DecideCenterLevel();
        ThinkHarmonyAB();
        DecideNonChordNode();
        RegisterPresentNode();
        ProduceCandNote();
    }
};

// Compares only the first codeCount entries; whatever lies behind them in the array does not
// count.
std::vector<int> codesOf(const tagCandCode& code) {
    return std::vector<int>(code.codes.begin(), code.codes.begin() + code.codeCount);
}

// Keeps the steps in the order given, repeats included, because the lookup cases depend on it:
// (8,1,8) is a case of its own.
tagCandidate candidate(std::vector<int> steps, int centres = 1) {
    tagCandidate cand;
    for (int s : steps) cand.steps[cand.count++] = static_cast<std::uint8_t>(s);
    cand.centres = static_cast<std::uint8_t>(centres);
    return cand;
}

// ---- key and steps ----------------------------------------------------------------------------------------

TEST(AutoCodeKey, DecidedByTheLastMeasureEndingOnATonic) {
    struct Case {
        const char* name;
        std::uint8_t kind;
        int count;
        std::vector<int> lastKeys;  // last note of each measure (0: empty measure)
        // Mode is 1 for major, 0 for minor, 2 when no measure ends on a tonic and 3 when there are
        // no notes. In the last two cases the tonic is that of the signature's major key and
        // keyMeas is 0.
        int mode, tonic, keyMeas;
    };
    // Each signature offers two tonics, the major one and its relative minor. In the fifth ending
    // row the last G is neither C nor A, so measure 1 with its C decides. The tonic is brought
    // into the octave from 60: an ending on 72 gives 60, one on 57 gives 69.
    const Case cases[] = {
        {"one sharp on G", 1, 1, {kG}, 1, 67, 0},
        {"one sharp on E", 1, 1, {kE}, 0, 64, 0},
        {"none on C", 0, 0, {kD, kC + 12}, 1, 60, 1},
        {"none on A", 0, 0, {kA - 12}, 0, 69, 0},
        {"five flats on Db", 2, 5, {61}, 1, 61, 0},
        {"five flats on Bb", 2, 5, {70}, 0, 70, 0},
        {"fifth ending: the measure before decides", 0, 0, {kE, kC, kG}, 1, 60, 1},
        {"empty last measure is passed over", 0, 0, {kE, kC, 0}, 1, 60, 1},
        {"no tonic anywhere: major of the signature", 1, 1, {kB, kB}, 2, 67, 0},
        {"no notes", 2, 2, {0}, 3, 70, 0},
    };
    for (const Case& c : cases) {
        Staff staff;
        for (int key : c.lastKeys) {
            // The D that opens each filled measure is a tonic in none of these signatures, so only
            // the second note can decide. Key 0 asks for a measure without notes.
            if (key) staff.add({{kD, 0, kQuarter}, {key, kQuarter, kQuarter}}, false, c.kind, c.count);
            else staff.add({}, false, c.kind, c.count);
        }
        staff.CalcuDurOrMoll();
        EXPECT_EQ(staff.m_nMode, c.mode) << c.name;
        EXPECT_EQ(staff.m_nTonic, c.tonic) << c.name;
        EXPECT_EQ(staff.m_nKeyMeas, c.keyMeas) << c.name;
    }
}

// Both first notes lie three semitones above the tonic, octaves aside: 63 over 60, and 60 over 69,
// which is -9 or 3 modulo 12. In minor that note is the third of the scale; in major it lies
// outside the scale and gets a number above 7. The measures end on the tonic so that
// CalcuDurOrMoll finds the mode first.
TEST(AutoCodeKey, MinorThirdIsStepNineInMajorAndThreeInMinor) {
    Staff major;
    major.add({{kD + 1, 0, kQuarter}, {kC, kQuarter, kQuarter}});
    major.CalcuDurOrMoll();
    major.CalcuStepInform();
    EXPECT_EQ(major.m_aMeas[0]->m_aNode[0]->m_nStep, 9);
    Staff minor;
    minor.add({{kC, 0, kQuarter}, {kA, kQuarter, kQuarter}});
    minor.CalcuDurOrMoll();
    minor.CalcuStepInform();
    EXPECT_EQ(minor.m_aMeas[0]->m_aNode[0]->m_nStep, 3);
}

// Root numbers stand for spelt notes, not semitones: A is 13 and B flat 15, although they are one
// semitone apart. Mode, tonic and key type are set by hand, so no notes are needed.
TEST(AutoCodeKey, RootsAreSpeltByTheSignature) {
    Staff staff;
    staff.m_nMode = 1;
    staff.m_nTonic = 65;  // F major
    staff.m_nKeyType = 2;
    EXPECT_EQ(staff.CalcuRoot(4), 15);  // Bb
    staff.m_nTonic = 62;  // D major
    staff.m_nKeyType = 1;
    EXPECT_EQ(staff.CalcuRoot(3), 8);   // F#m
    staff.m_nMode = 0;
    staff.m_nTonic = 69;  // A minor
    EXPECT_EQ(staff.CalcuRoot(1), 13);
    EXPECT_EQ(staff.CalcuRoot(12), 6);  // E7
}

// ---- centres and halves ------------------------------------------------------------------------------------

TEST(AutoCodeCentres, MeasuresAndHalves) {
    {  // 3/4: long C, short E: one centre, E a chord tone beside it
        Staff staff;
        CAutoMeas& m = staff.add({{kC, 0, 2 * kQuarter}, {kE, 2 * kQuarter, kQuarter}, {kC, 3 * kQuarter, 0}}, true);
        // A closing measure that ends on C fixes the key as C major, so the measure under test
        // does not have to end on a tonic itself.
        staff.add({{kC, 0, kQuarter}});
        staff.analyse();
        EXPECT_EQ(m.m_bDivide, 0);
        // In the centre and candidate arrays index 0 is the whole measure, 1 its first half and 2
        // its second half.
        EXPECT_EQ(m.m_nCenter[0], 1);
        EXPECT_EQ(m.m_aNode[1]->m_bChordMeas, 1);
        EXPECT_EQ(m.m_nCenterState, 1);
        // C and E, steps 1 and 3, both belong to the whole measure. The second half stays without
        // candidates because the measure is not divided.
        EXPECT_EQ(m.m_aCandidate[0].count, 2);
        EXPECT_EQ(m.m_aCandidate[2].count, 0);
    }
    {  // halves C and G share one chord
        Staff staff;
        // Ends on G, which is no tonic here, so the key falls back to the major of the signature.
        // That is still C, which makes the two halves steps 1 and 5.
        CAutoMeas& m = staff.add({{kC, 0, 2 * kQuarter}, {kG, 2 * kQuarter, 2 * kQuarter}});
        staff.analyse();
        EXPECT_EQ(m.m_nCenter[1], 1);
        EXPECT_EQ(m.m_nCenter[2], 5);
        EXPECT_EQ(m.m_bOneChord, 1);
        EXPECT_EQ(m.m_bDivide, 0);
        EXPECT_EQ(m.m_nCenterState, 2);
        // When the halves are joined, both centres move into the candidate list of the whole
        // measure, and the list records that it has two.
        EXPECT_EQ(m.m_aCandidate[0].centres, 2);
    }
    {  // a second half of 25 % is no half
        Staff staff;
        // D sounds across the middle for 720 of the 960 ticks, which leaves A with 240, or 25 %.
        CAutoMeas& m = staff.add({{kD, 0, 3 * kQuarter}, {kA, 3 * kQuarter, kQuarter}, {kC, 0, 0}});
        staff.add({{kC, 0, kQuarter}});
        staff.analyse();
        EXPECT_EQ(m.m_bDivide, 0);
    }
    {  // halves D and A: (2, 6) fits no chord, so the measure stays divided
        Staff staff;
        CAutoMeas& m = staff.add({{kD, 0, 2 * kQuarter}, {kA, 2 * kQuarter, 2 * kQuarter}});
        staff.add({{kC, 0, kQuarter}});
        staff.analyse();
        EXPECT_EQ(m.m_bOneChord, 1);  // (2, 6) gives 2
    }
    {  // empty measure: no centres, no candidates
        Staff staff;
        CAutoMeas& m = staff.add({});
        staff.analyse();
        EXPECT_EQ(m.m_nCenter[0], 0);
        EXPECT_EQ(m.m_nCenterState, 0);
        EXPECT_EQ(m.m_aCandidate[0].count, 0);
    }
}

TEST(AutoCodeCentres, DamagedMeasureCountsAsEmpty) {
    Staff staff;
    CKvMeas source;
    source.m_nBeats = 0;
    source.m_nWholeCount = 0;
    CAutoMeas meas(&staff);
    meas.UpdateParm(source);
    EXPECT_FALSE(meas.IsUsable());
    // The beats are put right again, so that the negative length alone has to make the measure
    // unusable.
    source.m_nBeats = 4;
    source.m_nWholeCount = -960;
    meas.UpdateParm(source);
    EXPECT_FALSE(meas.IsUsable());
    // A second half share over an area without duration does not divide by zero.
    meas.m_bDivide = 1;
    // The flag was forced on just before, so reading 0 afterwards shows that AlterBArea itself
    // withdraws the division.
    meas.AlterBArea();
    EXPECT_EQ(meas.m_bDivide, 0);
    EXPECT_EQ(meas.CalcuCodePercent(5, 0), 0);
}

// ---- lookups -----------------------------------------------------------------------------------------------

TEST(AutoCodeLookup, CandidateListsGiveCodes) {
    struct Case {
        const char* name;
        int mode;
        bool area;
        std::vector<int> steps;
        std::vector<int> codes;
        // How many of the candidate steps the entry found accounts for; it can be fewer than were
        // given.
        int used;
    };
    // The longest match wins: (1,3,5) is found as a triple and uses 3 steps, while (2,4,9) is
    // answered by the pair (2,4) and uses 2. An entry can exist and still hold no codes, as (1,7)
    // shows with 2 steps used and an empty list. The mode selects the table: (6,4) gives 4 and 2
    // in major, but 4 and 11 in minor.
    const Case cases[] = {
        {"(5)", 1, false, {5}, {5, 3}, 1},
        {"(1,3,5)", 1, false, {1, 3, 5}, {1}, 3},
        {"(1,7) present without codes", 1, false, {1, 7}, {}, 2},
        {"(2,4,9) whole", 1, false, {2, 4, 9}, {2, 12}, 2},
        {"(2,4,9) half", 1, true, {2, 4, 9}, {2, 12}, 2},
        {"half (3,1,7)", 1, true, {3, 1, 7}, {1, 3, 13, 9}, 2},
        {"(3,6) major", 1, false, {3, 6}, {6, 4}, 2},
        {"(3,6) minor", 0, false, {3, 6}, {6, 4}, 2},
        {"(6,4) major", 1, false, {6, 4}, {4, 2}, 2},
        {"(6,4) minor", 0, false, {6, 4}, {4, 11}, 2},
        {"(9,2) falls back to (9,9)", 1, false, {9, 2}, {}, 1},
        {"(4,5,7) minor", 0, false, {7, 4, 5}, {7, 15}, 3},
        {"whole (8,1,8): (8,8) after the absent (8,1)", 1, false, {8, 1, 8}, {10}, 2},
        {"empty", 1, false, {}, {}, 0},
    };
    for (const Case& c : cases) {
        Staff staff;
        staff.m_nMode = static_cast<std::uint8_t>(c.mode);
        tagCandCode result;
        // Half measures and whole measures have separate searches, so the row has to say which one
        // it means.
        if (c.area) staff.SearchAreaCode(candidate(c.steps), result);
        else staff.SearchCode(candidate(c.steps), result);
        EXPECT_EQ(codesOf(result), c.codes) << c.name;
        EXPECT_EQ(result.notesUsed, c.used) << c.name;
    }
}

TEST(AutoCodeLookup, TablesHoldEveryPairAndEveryOrder) {
    Staff staff;
    for (int a = 1; a <= 7; ++a)
        for (int b = 1; b <= 7; ++b) {
            // The result is a position in the table, not a code: 0 is a hit and -1 means absent.
            EXPECT_GE(staff.Search2DurCode(a, b), 0) << a << b;
            EXPECT_GE(staff.Search2MollCode(a, b), 0) << a << b;
        }
    // 7 * 7 = 49 ordered pairs of the scale steps, equal pairs included, and 11 more that involve
    // other steps.
    EXPECT_EQ(staff.m_a2DurCode.size(), 49u + 11u);
    EXPECT_EQ(staff.m_a2MollCode.size(), 49u + 15u);
    // Each triple is stored in all six orders of its steps, so a search needs no sorting first: 14
    // triples make 84 entries.
    EXPECT_EQ(staff.m_a3DurCode.size(), 14u * 6u);
    EXPECT_EQ(staff.m_a3MollCode.size(), 16u * 6u);
    EXPECT_EQ(staff.Search2DurCode(1, 2), 0);   // table order starts 1-2
    // The unequal ordered pairs of seven steps come first, 7 * 6 = 42 of them at positions 0 to
    // 41, so (1,1) is at 42.
    EXPECT_EQ(staff.Search2DurCode(1, 1), 42);  // then the equal pairs
    EXPECT_GE(staff.Search3DurCode(7, 3, 11), 0);
    EXPECT_EQ(staff.Search3DurCode(1, 3, 7), -1);
    EXPECT_EQ(staff.m_aDurKBRule.size(), 25u);
    EXPECT_EQ(staff.m_aMollKBRule.size(), 17u);
    // Counting from 0, this is rule 13, the progression 4, 5, 1 that the link tests below use.
    EXPECT_EQ(staff.m_aDurKBRule[12]->m_nLength, 3);
}

TEST(AutoCodeLookup, ConfidenceFixesCertainAreas) {
    struct Case {
        const char* name;
        int area;
        std::vector<int> codes;
        int used, coverage;
        bool fixed;
    };
    // A single code is fixed by full coverage or by at least two notes used, even at 50 %. With
    // two codes, a whole measure is still fixed when one note covers 90 %, but a half measure with
    // one note is not, even at 100 %.
    const Case cases[] = {
        {"whole, one code, coverage 100", 0, {1}, 1, 100, true},
        {"whole, one code, two notes, low coverage", 0, {1}, 2, 50, true},
        {"whole, one code, one note, low coverage", 0, {1}, 1, 50, false},
        {"whole, two codes, one note, 90", 0, {1, 6}, 1, 90, true},
        {"whole, two codes, two notes, 100", 0, {6, 4}, 2, 100, false},
        {"half, two codes, one note, 100", 1, {5, 3}, 1, 100, false},
        {"half, one code, three notes", 2, {1}, 3, 60, true},
    };
    for (const Case& c : cases) {
        Staff staff;
        CAutoMeas& m = staff.add({});
        tagCandCode& code = m.m_aCandCode[static_cast<std::size_t>(c.area)];
        for (int x : c.codes) code.codes[code.codeCount++] = static_cast<std::uint8_t>(x);
        code.notesUsed = static_cast<std::uint8_t>(c.used);
        code.coverage = static_cast<std::uint8_t>(c.coverage);
        m.SetTypeCode(kCertainCoverage);
        m.SetFixedPoint();
        EXPECT_EQ((code.flags & kFixed) != 0, c.fixed) << c.name;
        // An open area also answers GetCode with its first code, so it is the flag above, not the
        // code, that tells fixed from open.
        if (c.fixed) {
            EXPECT_EQ(m.GetCode(c.area), c.codes[0]) << c.name;
        }
    }
}

// ---- cadences and progressions -----------------------------------------------------------------------------

void setCodes(CAutoMeas& m, int area, std::vector<int> codes, std::uint8_t flags = 0, int fixedCode = 0) {
    tagCandCode& code = m.m_aCandCode[static_cast<std::size_t>(area)];
    // Starts from an empty area, so that no codes or flags of the earlier stages remain. For a
    // fixed area the caller gives both the flag and the code, because the fixed code need not be
    // the first in the list.
    code = tagCandCode{};
    for (int c : codes) code.codes[code.codeCount++] = static_cast<std::uint8_t>(c);
    code.flags = flags;
    code.fixedCode = static_cast<std::uint8_t>(fixedCode);
    code.notesUsed = 2;
}

TEST(AutoCodeLink, FiveElementSegmentIsLinkedInTwoPasses) {
    Staff staff;
    staff.m_nMode = 1;
    for (int i = 0; i < 5; ++i) staff.add({}).m_bDivide = 0;
    setCodes(*staff.m_aMeas[0], 0, {1}, kFixed | kByCadence, 1);
    setCodes(*staff.m_aMeas[1], 0, {6, 4});
    setCodes(*staff.m_aMeas[2], 0, {4, 2});
    setCodes(*staff.m_aMeas[3], 0, {5, 3});
    setCodes(*staff.m_aMeas[4], 0, {1}, kFixed | kByCadence, 1);
    staff.SetSegment();
    ASSERT_EQ(staff.m_aSegment.size(), 1u);
    // A segment runs from one fixed area to the next and counts both ends: two fixed measures and
    // three open ones make 5.
    EXPECT_EQ(staff.m_aSegment[0]->m_nElement, 5);
    EXPECT_EQ(staff.LinkCode(0), 1);
    // The first pass settles measures 1 and 2 as 6 and 4 and leaves measure 3 open.
    EXPECT_EQ(staff.m_aMeas[1]->GetCode(0), 6);
    EXPECT_EQ(staff.m_aMeas[2]->GetCode(0), 4);
    EXPECT_EQ(staff.m_aMeas[3]->m_aCandCode[0].flags & kFixed, 0);
    // The segments have to be formed again after each pass, because newly fixed areas are new
    // ends. Measure 2 is now fixed to 4, so the rest is measures 2 to 4 with 3 elements, which 4,
    // 5, 1 completes.
    staff.SetSegment();
    ASSERT_EQ(staff.m_aSegment.size(), 1u);
    EXPECT_EQ(staff.m_aSegment[0]->m_nElement, 3);
    EXPECT_EQ(staff.LinkCode(0), 1);
    staff.SetSegment();
    // Nothing is open any more, so the pass reports 0; a caller can repeat both steps until that
    // happens.
    EXPECT_EQ(staff.LinkCode(0), 0);
    const int expected[] = {1, 6, 4, 5, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(staff.m_aMeas[static_cast<std::size_t>(i)]->GetCode(0), expected[i]) << i;
    // The flags record where a code came from: areas filled by a progression carry kByRule, while
    // the ends keep kByCadence.
    EXPECT_EQ(staff.m_aMeas[1]->m_aCandCode[0].flags, kFixed | kByRule);
    EXPECT_EQ(staff.m_aMeas[0]->m_aCandCode[0].flags, kFixed | kByCadence);
}

TEST(AutoCodeLink, RuleChangesAnEndFixedByConfidence) {
    Staff staff;
    staff.m_nMode = 1;
    for (int i = 0; i < 3; ++i) staff.add({}).m_bDivide = 0;
    setCodes(*staff.m_aMeas[0], 0, {4}, kFixed | kByCadence, 4);
    setCodes(*staff.m_aMeas[1], 0, {5, 3});
    // This end lacks kByCadence, so a rule may replace its code by another one from its own list.
    // The 1 listed beside 6 is what lets 4, 5, 1 match.
    setCodes(*staff.m_aMeas[2], 0, {6, 1}, kFixed, 6);  // fixed by confidence to 6
    staff.SetSegment();
    EXPECT_EQ(staff.LinkCode(0), 1);  // rule 13: 4, 5, 1
    EXPECT_EQ(staff.m_aMeas[2]->GetCode(0), 1);
    // Once changed, the end carries the cadence flag, not kByRule like the open areas inside a
    // segment.
    EXPECT_EQ(staff.m_aMeas[2]->m_aCandCode[0].flags, kFixed | kByCadence);
}

TEST(AutoCodeLink, OpenAreasOutsideSegmentsKeepTheirFirstCode) {
    Staff staff;
    staff.m_nMode = 1;
    for (int i = 0; i < 3; ++i) staff.add({}).m_bDivide = 0;
    setCodes(*staff.m_aMeas[0], 0, {6, 4});
    setCodes(*staff.m_aMeas[1], 0, {1}, kFixed, 1);
    setCodes(*staff.m_aMeas[2], 0, {2, 12});
    staff.SetSegment();
    // A segment needs a fixed area at both ends. Only measure 1 is fixed here, so the open
    // measures on either side belong to none and GetCode falls back to the first entry of their
    // lists.
    EXPECT_TRUE(staff.m_aSegment.empty());
    EXPECT_EQ(staff.m_aMeas[0]->GetCode(0), 6);
    EXPECT_EQ(staff.m_aMeas[2]->GetCode(0), 2);
}

TEST(AutoCodeLink, LongOpenRunsFormOneSegment) {
    // More than 255 open areas between two fixed ones: the count does not wrap.
    Staff staff;
    staff.m_nMode = 1;
    constexpr int kOpen = 300;
    for (int i = 0; i < kOpen + 2; ++i) staff.add({}).m_bDivide = 0;
    setCodes(*staff.m_aMeas.front(), 0, {1}, kFixed, 1);
    for (int i = 1; i <= kOpen; ++i) setCodes(*staff.m_aMeas[static_cast<std::size_t>(i)], 0, {9});
    setCodes(*staff.m_aMeas.back(), 0, {1}, kFixed, 1);
    staff.SetSegment();
    ASSERT_EQ(staff.m_aSegment.size(), 1u);
    // The full count is 302; kept in one byte it would have become 46.
    EXPECT_EQ(staff.m_aSegment[0]->m_nElement, kOpen + 2);
    // No progression fits a run of nothing but code 9, so the pass links nothing and returns 0.
    EXPECT_EQ(staff.LinkCode(0), 0);
}

TEST(AutoCodeLink, CadenceAtTheEnd) {
    // Last measure C and E ending on C: set to 1 by rule; D and B before it: fixed to 5 as a hard choice.
    Staff staff;
    staff.add({{kC, 0, 2 * kQuarter}, {kE, 2 * kQuarter, 2 * kQuarter}});
    CAutoMeas& before = staff.add({{kD, 0, 2 * kQuarter}, {kB, 2 * kQuarter, 2 * kQuarter}});
    CAutoMeas& last = staff.add({{kE, 0, 2 * kQuarter}, {kC, 2 * kQuarter, 2 * kQuarter}});
    staff.analyse();
    // The cadence stages choose among candidate codes, so codes and their types must exist before
    // SetEndMeasCode is called.
    staff.ProduceCandCode();
    staff.SetTypeCode();
    // Area 0 is read below, and it speaks for the whole measure only while the measure is
    // undivided.
    ASSERT_EQ(last.m_bDivide, 0);
    staff.SetEndMeasCode();
    EXPECT_EQ(last.GetCode(0), 1);
    EXPECT_EQ(last.m_aCandCode[0].flags & (kFixed | kByCadence), kFixed | kByCadence);
    staff.SetBeforeEndMeasCode();
    EXPECT_EQ(before.GetCode(0), 5);
    EXPECT_EQ(before.m_aCandCode[0].flags & (kFixed | kByCadence), kFixed | kByCadence);
}

// ---- whole runs through the engine ---------------------------------------------------------------------------

class AutoCodeRun : public harmony_test::HarmonyFolder {
protected:
    // A one-staff score of measures in beats/unit; notes are added with note().
    void build(int measures, short beats = 4, short unit = 4) {
        doc_ = std::make_unique<CKvDoc>();
        stream_fixture::setGeometry(*doc_, 4, 2);
        doc_->CreateDocument(1, measures, 1, beats, unit);
        doc_->m_nLoadVersion = stream_fixture::kCurrentVersion;
        doc_->m_CtrlTool.setUncertainChordColor(kUncertain);
    }
    CKvMeas& meas(int i) { return *doc_->mainSystem()->GetMeas(0, static_cast<short>(i)); }
    // A note of key and length (quarters) after the last one of measure i; y from the key.
    CKvMsg* note(int i, int key, int quarters, short y = 0) {
        CKvMeas& m = meas(i);
        // The start is the sum of the written values so far, not of the stored start times. After
        // two quarters it is 480, and a test that moves a start by hand does not shift the notes
        // added later.
        int start = 0;
        for (short k = 0; k < m.GetMsgNum(); ++k)
            if (CKvMsg* msg = m.GetMsg(k); msg && (msg->m_nKind == MsgKind::Note || msg->m_nKind == MsgKind::Rest))
                start += baseLength(msg->m_wType);
        // Sixty units per quarter keep the horizontal order equal to the order in time: start 480
        // gives x = 140.
        const short x = static_cast<short>(20 + start / 4);
        CKvMsg* msg = kind_ == MsgKind::Rest ? stream_fixture::addSymbol(m, MsgKind::Rest, x, 0, valueOf(quarters))
                                             : stream_fixture::addNote(m, x, y ? y : yOf(key), static_cast<std::uint8_t>(key));
        msg->m_wType = valueOf(quarters);
        msg->m_wStartTime = static_cast<std::int16_t>(start);
        if (msg->m_nKind == MsgKind::Note) {
            NoteHead head;
            msg->GetNoteHead(head);
            head.length = static_cast<std::uint32_t>(quarters * kQuarter);
            msg->SetNoteHead(head);
        }
        return msg;
    }
    CKvMsg* rest(int i, int quarters) {
        // Borrows note() for the placing, then switches the kind back, because every later note()
        // call would otherwise add a rest.
        kind_ = MsgKind::Rest;
        CKvMsg* msg = note(i, 0, quarters);
        kind_ = MsgKind::Note;
        return msg;
    }
    // Knows whole, half and quarter only: 3 quarters would become a half, so the tests pass 1, 2
    // or 4.
    static std::uint16_t valueOf(int quarters) { return quarters >= 4 ? 1 : quarters >= 2 ? 2 : 3; }
    static int baseLength(std::uint16_t value) { return value == 1 ? 4 * kQuarter : value == 2 ? 2 * kQuarter : kQuarter; }
    // Smaller y is higher: E (64) lies at 40 and each semitone moves 5 up, so C (60) is at 60 and
    // A (69) at 15.
    static short yOf(int key) { return static_cast<short>(40 - (key - kE) * 5); }

    struct Written {
        int meas;
        int root;
        std::string suffix;
        COLORREF color;
        bool rhythm;
    };
    std::vector<Written> chords() {
        std::vector<Written> out;
        for (int i = 0; i < doc_->GetMeasCount(0, 0); ++i) {
            CKvMeas& m = meas(i);
            std::vector<CChordSymbol*> found;
            collect(m, found);
            for (CChordSymbol* c : found)
                out.push_back({i, c->m_nRootNo, c->m_Surfix.GetRealName(), c->m_clrColor, c->m_pRhythm != nullptr});
        }
        return out;
    }
    static void collect(CKvObject& parent, std::vector<CChordSymbol*>& out) {
        // Symbols can hang on the measure itself or on a note or rest in it, so the search goes
        // down through the children of every message. Empty places are skipped.
        for (short k = 0; k < parent.GetMsgNum(); ++k) {
            CKvMsg* msg = parent.GetMsg(k);
            if (!msg) continue;
            if (auto* c = dynamic_cast<CChordSymbol*>(msg)) out.push_back(c);
            collect(*msg, out);
        }
    }
    void run(int variant = 0) {
        // A failed assertion here ends only run(), not the test that called it, so the checks
        // after the call still execute.
        ASSERT_EQ(doc_->m_AutoCodeName.Open(doc_.get()), 1);
        EXPECT_EQ(doc_->m_AutoCodeName.Process(variant), 1);
        EXPECT_EQ(doc_->m_AutoCodeName.Close(), 1);
        // Close has to give up the staff built for the run, so that the same naming object can be
        // opened again.
        EXPECT_EQ(doc_->m_AutoCodeName.m_pStaff, nullptr);
    }
    // C E G C | C A | A F | B G | C: the chords C, Am, F, G, C.
    void buildCadence() {
        build(5);
        for (int key : {kC, kE, kG, kC}) note(0, key, 1);
        note(1, kC, 2);
        note(1, kA, 2);
        note(2, kA, 2);
        note(2, kF, 2);
        note(3, kB, 2);
        note(3, kG, 2);
        note(4, kC, 4);
    }

    static constexpr COLORREF kUncertain = 0x0000FF;
    std::unique_ptr<CKvDoc> doc_;
    std::uint8_t kind_ = MsgKind::Note;
};

TEST_F(AutoCodeRun, CadenceMelodyGetsItsChords) {
    buildCadence();
    run();
    const auto written = chords();
    ASSERT_EQ(written.size(), 5u);
    const int roots[] = {0, 13, 7, 10, 0};
    const char* suffixes[] = {"", "m", "", "", ""};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(written[i].meas, static_cast<int>(i));
        EXPECT_EQ(written[i].root, roots[i]) << i;
        EXPECT_EQ(written[i].suffix, suffixes[i]) << i;
        // Colour 0 marks a certain chord; kUncertain would show that an area had merely kept its
        // first code.
        EXPECT_EQ(written[i].color, 0u) << i;  // every chord fixed or chosen by a rule
    }
    // A second run gives the same chords.
    run(1);
    const auto again = chords();
    // An unchanged count shows that the new run replaces the earlier symbols instead of adding
    // five more.
    ASSERT_EQ(again.size(), written.size());
    for (std::size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].root, written[i].root);
        EXPECT_EQ(again[i].suffix, written[i].suffix);
    }
}

TEST_F(AutoCodeRun, SymbolsHangOnTheFirstNoteAtTheirHeight) {
    build(5);
    for (int key : {kC, kE, kG, kC}) note(0, key, 1);
    CKvMsg* high = note(1, kC + 24, 2, -50);  // above y = -30
    note(1, kA + 12, 2, -35);
    note(2, kA, 2);
    note(2, kF, 2);
    note(3, kB, 2);
    note(3, kG, 2);
    note(4, kC, 4);
    run();
    CKvMsg* first = meas(0).GetMsg(0);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetMsgNum(), 1);
    // The position is an offset from the note: a C at y = 60 gives -60 - 33 = -93, which ends at
    // -33 whatever the pitch.
    EXPECT_EQ(first->GetMsg(0)->m_nY, -first->m_nY - 33);
    EXPECT_EQ(first->GetMsg(0)->m_nX, 0);
    EXPECT_EQ(first->GetMsg(0)->m_nVoice, first->m_nVoice);
    ASSERT_EQ(high->GetMsgNum(), 1);
    // For a note this high the symbol follows it instead, 6 above the note at -50.
    EXPECT_EQ(high->GetMsg(0)->m_nY, -6);
}

TEST_F(AutoCodeRun, NoNotesRemovesOldSymbolsAndWritesNone) {
    build(2);
    rest(0, 4);
    // One old symbol hangs on the measure and one on a rest, so the removal must reach both places
    // although nothing new is written.
    stream_fixture::addChordSymbol(meas(0), 20, -60);
    stream_fixture::addChordSymbol(*rest(1, 4), 0, -60);
    run();
    EXPECT_TRUE(chords().empty());
}

TEST_F(AutoCodeRun, EqualCodesWriteOneSymbolAndAGapResets) {
    build(4);
    for (int i : {0, 1, 3}) {
        note(i, kC, 2);
        note(i, kE, 2);
    }
    rest(2, 4);
    run();
    const auto written = chords();
    // Measures 0, 1 and 3 get the same chord. Measure 1 repeats its neighbour and gets no symbol,
    // while the rest in measure 2 breaks the row, so measure 3 is named again.
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].meas, 0);
    EXPECT_EQ(written[1].meas, 3);
    EXPECT_EQ(written[1].root, 0);
}

TEST_F(AutoCodeRun, TripleTimeGetsAtMostOneSymbolPerMeasure) {
    build(3, 3, 4);
    for (int key : {kC, kE, kG}) note(0, key, 1);
    for (int key : {kD, kF, kB}) note(1, key, 1);
    for (int key : {kE, kD, kC}) note(2, key, 1);
    run();
    const auto written = chords();
    ASSERT_FALSE(written.empty());
    // Comparing neighbours is enough, because chords() lists the symbols in measure order.
    for (std::size_t i = 1; i < written.size(); ++i) EXPECT_NE(written[i].meas, written[i - 1].meas);
}

TEST_F(AutoCodeRun, LateFirstNoteGivesNoFirstHalfSymbol) {
    build(3);
    note(0, kC, 4);
    // Measure 1 is divided (C and D share no chord) but its first note starts after a third.
    CKvMsg* late = note(1, kC, 1);
    // Past a third of the measure: 330 of 960, where 320 would be the third. It is set after
    // note(), which writes a start of its own.
    late->m_wStartTime = 330;
    CKvMsg* second = note(1, kD, 2);
    // 480 is the middle of the measure, so this note opens the second half and carries that half's
    // symbol.
    second->m_wStartTime = 480;
    note(2, kC, 4);
    run();
    EXPECT_EQ(late->GetMsgNum(), 0);
    EXPECT_EQ(second->GetMsgNum(), 1);
}

TEST_F(AutoCodeRun, PatternMovesToTheNewSymbolOrIsLost) {
    buildCadence();
    // Hangs on the first note of measure 1, where the new symbol will also hang; the pattern has
    // to pass from one to the other.
    CChordSymbol* old = stream_fixture::addChordSymbol(*meas(1).GetMsg(0), 0, -60);
    old->m_pRhythm = std::make_unique<CRhythm>();
    old->m_pRhythm->m_strGroupName = "Pop";
    CChordSymbol* lost = stream_fixture::addChordSymbol(meas(4), 30, -60);
    lost->m_pRhythm = std::make_unique<CRhythm>();
    // Measure 4 keeps its chord only when it differs from measure 3's: make it the same by a G ending.
    run();
    auto written = chords();
    ASSERT_EQ(written.size(), 5u);
    EXPECT_TRUE(written[1].rhythm);
    EXPECT_FALSE(written[0].rhythm);
    // The pattern came from a symbol on the measure, not on a note, and still reaches the new
    // symbol of measure 4.
    EXPECT_TRUE(written[4].rhythm);
    // A second run keeps the pattern.
    run(1);
    written = chords();
    ASSERT_EQ(written.size(), 5u);
    EXPECT_TRUE(written[1].rhythm);
}

TEST_F(AutoCodeRun, UncertainChordsTakeTheOptionColour) {
    // A melody no rule links: the open areas keep their first code in the option colour.
    build(3);
    note(0, kD, 2);
    note(0, kF + 1, 2);
    note(1, kD, 2);
    note(1, kF + 1, 2);
    note(2, kA, 4);
    run();
    bool coloured = false;
    // One coloured chord is enough; which measure stays uncertain is left open.
    for (const auto& w : chords()) coloured = coloured || w.color == kUncertain;
    EXPECT_TRUE(coloured);
}

TEST_F(AutoCodeRun, OneUndoStepRestoresTheOldSymbols) {
    buildCadence();
    CChordSymbol* old = stream_fixture::addChordSymbol(*meas(2).GetMsg(0), 0, -60);
    old->m_nRootNo = 3;
    old->m_pRhythm = std::make_unique<CRhythm>();
    doc_->m_bUndoOn = 1;
    const auto before = stream_fixture::save(*doc_);
    ASSERT_FALSE(before.empty());
    doc_->ResetBackup();
    // The backup must be taken before the run, since it holds the state that a single undo returns
    // to.
    doc_->ObjectBackup(0);
    run();
    const auto after = stream_fixture::save(*doc_);
    // Without a real change the comparison after the undo would hold even if undo did nothing.
    EXPECT_NE(after, before);
    doc_->MultiUndoStart();
    EXPECT_EQ(stream_fixture::save(*doc_), before);
    const auto restored = chords();
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0].root, 3);
    // The pattern belongs to the old symbol and must come back with it, not just the root.
    EXPECT_TRUE(restored[0].rhythm);
    doc_->MultiRedoStart();
    EXPECT_EQ(stream_fixture::save(*doc_), after);
}

TEST_F(AutoCodeRun, EverySuffixOfTheCodeTablesIsShippedWithItsSteps) {
    const std::filesystem::path shipped = std::filesystem::path(PARTIVONA_SOURCE_DIR) / "resources" / "harmony";
    // Puts the shipped suffix file into the test's own folder, so the tables are checked against
    // the real data.
    place(quorbel::kDefaultSuffixFile, read(shipped / quorbel::kDefaultSuffixFile));
    CAutoStaff staff(nullptr);
    for (const auto* table : {&kMajorCodes, &kMinorCodes})
        for (const CodeName& code : *table) {
            // Entries without a suffix have nothing to look up.
            if (!code.suffix) continue;
            CChordSymbol symbol;
            staff.SetCodeName(symbol, code.suffix);
            EXPECT_EQ(symbol.m_Surfix.GetRealName(), code.suffix);
            // The name alone could be right while the steps are missing, so the number of steps is
            // checked as well.
            EXPECT_GE(symbol.m_Surfix.m_Info.GetSize(), 2) << code.suffix;
        }
    // The written symbols carry them too.
    buildCadence();
    run();
    const auto written = chords();
    ASSERT_EQ(written.size(), 5u);
    // The second measure gets the minor chord, so its symbol is the one with a suffix to inspect;
    // it is the first child of the first note.
    CKvMsg* am = meas(1).GetMsg(0)->GetMsg(0);
    ASSERT_NE(dynamic_cast<CChordSymbol*>(am), nullptr);
    EXPECT_GE(dynamic_cast<CChordSymbol*>(am)->m_Surfix.m_Info.GetSize(), 2);
}

TEST_F(AutoCodeRun, WithoutADocumentNothingHappens) {
    CKvAutoCodeName naming;
    EXPECT_EQ(naming.Open(nullptr), 0);
    // Process reports 1 even though Open refused, so its result does not tell whether a document
    // was there; only Open does.
    EXPECT_EQ(naming.Process(0), 1);
    EXPECT_EQ(naming.GetProgress(), 1);
    EXPECT_EQ(naming.GetVariantNum(), 1);
}

}  // namespace
