/*
 * Runs whole systems through building, adding, inserting and removing staves, through measure
 * edits that reach every staff, and through merging one system into another. Symbols refer to each
 * other by ids in the system's map, so the import tests check ids and links as well as pointers.
 * addTo puts real symbols into measures, and the test of the staff codes runs from a table with
 * one row for each code. A refused staff or measure call returns -1, a refused import 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/tests/model_fixture.h"

namespace quorbel::test {
namespace {

// Adds an owned symbol to a real measure.
CKvMsg* addTo(CKvMeas& meas, std::uint8_t kind, std::int16_t x = 0, std::int16_t y = 0) {
    CKvMsg* msg = TreeFixture::make(kind, x, y);
    meas.AddMsg(msg, 1, 1);
    return msg;
}

TEST(SystemCreate, BuildsStavesAndDropsTheFirstBarOfASingleMeasure) {
    CKvSystem one;
    ASSERT_EQ(one.Create(2, 1, 2, 3, 4), 1);
    ASSERT_EQ(one.GetStaffNum(), 2);
    EXPECT_EQ(one.GetMeasNum(), 1);
    // With a single measure only the top staff loses its left bar; the second staff keeps it, and
    // so does the system of four measures below.
    EXPECT_EQ(one.GetMeas(0, 0)->m_byLeftBar, 0);
    EXPECT_NE(one.GetMeas(1, 0)->m_byLeftBar, 0);
    EXPECT_EQ(one.GetStaff(1)->m_pParent, &one);
    EXPECT_EQ(one.GetStaff(1)->m_nObjType, ObjType::Staff);
    EXPECT_EQ(one.GetStaff(0)->m_byClef, 2);
    EXPECT_EQ(one.GetMeas(0, 0)->m_nWholeCount, 720);  // 3/4

    CKvSystem many;
    ASSERT_EQ(many.Create(1, 4, 1, 4, 4), 1);
    EXPECT_NE(many.GetMeas(0, 0)->m_byLeftBar, 0);
    EXPECT_EQ(many.GetMeas(0, 3)->m_byRightBar, BarType::Final);
    EXPECT_EQ(many.GetStaff(1), nullptr);
    EXPECT_EQ(many.GetStaff(-1), nullptr);
    EXPECT_EQ(many.GetMeas(3, 0), nullptr);
    EXPECT_EQ(many.m_nTimeBase, 240u);
}

TEST(SystemStaves, RemoveStaffRangeMustFit) {
    CKvSystem system;
    ASSERT_EQ(system.Create(3, 2, 1, 4, 4), 1);
    CKvStaff* second = system.GetStaff(1);
    // 1 + 3 runs past the 3 staves, so nothing is removed. The range is not cut to fit, unlike in
    // RemoveMeas of a staff.
    EXPECT_EQ(system.RemoveStaff(1, 3), -1);
    EXPECT_EQ(system.GetStaffNum(), 3);
    EXPECT_EQ(system.GetStaff(1), second);
    EXPECT_EQ(system.RemoveStaff(-1, 1), -1);
    // Two staves go but 1 comes back, so the result is not the number removed.
    EXPECT_EQ(system.RemoveStaff(1, 2), 1);
    EXPECT_EQ(system.GetStaffNum(), 1);
    EXPECT_EQ(system.RemoveStaff(1, 0), 1);
}

TEST(SystemStaves, MeasureOperationsApplyToEveryStaff) {
    CKvSystem system;
    ASSERT_EQ(system.Create(2, 3, 1, 4, 4), 1);
    // The staves go from 3 measures to 5, 6 and then 4. Both are checked, since one measure index
    // has to fit all staves of the system.
    EXPECT_EQ(system.AddMeas(2), 2);
    EXPECT_EQ(system.GetMeasNum(), 5);
    EXPECT_EQ(system.GetStaff(1)->GetMeasNum(), 5);
    EXPECT_EQ(system.InsertMeas(0, 1), 1);
    EXPECT_EQ(system.GetStaff(1)->GetMeasNum(), 6);
    EXPECT_EQ(system.RemoveMeas(4, 2), 2);
    EXPECT_EQ(system.GetStaff(0)->GetMeasNum(), 4);
    EXPECT_EQ(system.RemoveMeas(9, 1), -1);
}

// One staff code and what it must produce. clefs and staffTypes run in parallel, and the length of
// clefs tells how many staves the code makes.
struct AddCase {
    std::string name;
    short code;
    std::vector<std::uint8_t> clefs;  // of the staves made
    std::vector<std::uint8_t> staffTypes;
    bool drumHead;
    std::uint8_t channel;  // of every voice of the first staff made
};

class SystemAddStaff : public ::testing::TestWithParam<AddCase> {};

TEST_P(SystemAddStaff, GivesEachCodeItsSettings) {
    const AddCase& c = GetParam();
    CKvSystem system;
    ASSERT_EQ(system.Create(1, 2, 2, 3, 4), 1);  // reference staff on clef 2 in 3/4
    CKvMeas* refMeas = system.GetMeas(0, 1);
    // Bar and beats text are set to unusual values, so that finding them in the new staff proves
    // they were taken from the reference.
    refMeas->m_byRightBar = 4;
    std::strcpy(refMeas->m_szBeatsText, "2+1");
    const short made = static_cast<short>(c.clefs.size());
    // The result is the new number of staves, for example 1 + 2 = 3 for the brace pair.
    ASSERT_EQ(system.AddStaff(1, c.code), 1 + made);
    for (short i = 0; i < made; ++i) {
        CKvStaff* staff = system.GetStaff(static_cast<short>(1 + i));
        SCOPED_TRACE(i);
        EXPECT_EQ(staff->m_byClef, c.clefs[static_cast<std::size_t>(i)]);
        EXPECT_EQ(staff->m_byStaffType, c.staffTypes[static_cast<std::size_t>(i)]);
        EXPECT_EQ(staff->headSize(), c.drumHead ? 66 : 0);
        ASSERT_EQ(staff->GetMeasNum(), 2);
        CKvMeas* meas = staff->GetMeas(1);
        // The clef follows the new staff, while meter, bar and beats text below come from the
        // reference measure.
        EXPECT_EQ(meas->m_byClef, staff->m_byClef);
        EXPECT_EQ(meas->m_nBeats, 3);
        EXPECT_EQ(meas->m_nWholeCount, 720);
        EXPECT_EQ(meas->m_byRightBar, 4);
        EXPECT_STREQ(meas->m_szBeatsText, "2+1");
    }
    for (std::uint8_t channel : system.GetStaff(1)->m_abyChannel) EXPECT_EQ(channel, c.channel);
}

// Codes 1002 and 1003 and the unknown 1234 take clef 2 from the reference; the other rows bring
// their own clefs. An unknown code gives the same result as 1002.
INSTANTIATE_TEST_SUITE_P(
    Table, SystemAddStaff,
    // The reference staff plays on channel 1 (channel 0 counts as taken), so a new one gets 2.
    ::testing::Values(AddCase{"BracePair", 1001, {1, 2}, {1, 1}, false, 2},
                      AddCase{"Ordinary", 1002, {2}, {1}, false, 2},
                      AddCase{"DrumOwnClef", 1003, {2}, {4}, true, 9},
                      AddCase{"Drum", 1004, {8}, {2}, true, 9},
                      AddCase{"Drum3", 1005, {8}, {3}, true, 9},
                      AddCase{"OwnLines", 1006, {9}, {5}, false, 2},
                      AddCase{"Clef10", 1007, {10}, {6}, false, 2},
                      AddCase{"UnknownCode", 1234, {2}, {1}, false, 2}),
    [](const auto& info) { return info.param.name; });

TEST(SystemAddStaff, PairIsJoinedByABraceAndNeedsAReference) {
    CKvSystem system;
    EXPECT_EQ(system.AddStaff(1, 1002), -1);
    EXPECT_EQ(system.AddOssiaStaff(1, 1002), -1);
    ASSERT_EQ(system.Create(1, 1, 1, 4, 4), 1);
    // Two pairs join the one staff, 1 + 2 * 2 = 5. In each pair the upper staff opens the brace
    // and the lower one closes it.
    ASSERT_EQ(system.AddStaff(2, 1001), 5);
    EXPECT_EQ(system.GetStaff(1)->m_byJoinBegin, 4);
    EXPECT_EQ(system.GetStaff(2)->m_byJoinEnd, 4);
    EXPECT_EQ(system.GetStaff(3)->m_byJoinBegin, 4);
    EXPECT_EQ(system.GetStaff(4)->m_byJoinEnd, 4);
}

TEST(SystemAddStaff, CopiesAWholeMeasureRest) {
    CKvSystem system;
    ASSERT_EQ(system.Create(1, 1, 1, 4, 4), 1);
    CKvMsg* rest = addTo(*system.GetMeas(0, 0), MsgKind::MultiMeasRest);
    rest->m_wValue = 6;
    ASSERT_EQ(system.AddStaff(1, 1002), 2);
    CKvMeas* copy = system.GetMeas(1, 0);
    ASSERT_EQ(copy->GetMsgNum(), 1);
    CKvMsg* copied = copy->GetMsg(0);
    // The copy has to be a symbol of its own with its own id, because a symbol has one parent and
    // holds one slot in the map.
    EXPECT_NE(copied, rest);
    EXPECT_NE(copied->m_dwMsgID, rest->m_dwMsgID);
    EXPECT_EQ(copied->m_wValue, 6);
    EXPECT_EQ(copied->m_pParent, copy);
}

TEST(SystemInsertStaff, InsertsAtThePositionWithTheTypeSettings) {
    CKvSystem system;
    ASSERT_EQ(system.Create(2, 2, 2, 4, 4), 1);
    CKvStaff* top = system.GetStaff(0);
    CKvStaff* bottom = system.GetStaff(1);
    ASSERT_EQ(system.InsertStaff(1, 1, 1006, 3, 80), 3);
    CKvStaff* inserted = system.GetStaff(1);
    EXPECT_EQ(system.GetStaff(0), top);
    EXPECT_EQ(system.GetStaff(2), bottom);
    EXPECT_EQ(inserted->m_byClef, 9);
    EXPECT_EQ(inserted->m_byStaffType, 5);
    EXPECT_EQ(inserted->m_byLines, 3);
    EXPECT_EQ(inserted->m_wValue, 80);
    EXPECT_EQ(inserted->GetMeas(1)->m_byClef, 9);
    EXPECT_EQ(inserted->GetMeas(1)->m_pParent, inserted);

    ASSERT_EQ(system.InsertStaff(40, 1, 1001, 5, 100), 5);  // beyond the end: appended, upper first
    EXPECT_EQ(system.GetStaff(3)->m_byClef, 1);
    EXPECT_EQ(system.GetStaff(4)->m_byClef, 2);
    ASSERT_EQ(system.InsertStaff(0, 1, 1002, 5, 100), 6);
    // Clef 1 comes with the inserted staff although its neighbour has clef 2. AddStaff, in
    // contrast, gives code 1002 the clef of the reference.
    EXPECT_EQ(system.GetStaff(0)->m_byClef, 1);
    EXPECT_EQ(system.GetStaff(1), top);
}

TEST(SystemInsertStaff, OssiaStavesCopyTheirReference) {
    CKvSystem system;
    ASSERT_EQ(system.Create(1, 2, 2, 4, 4), 1);
    // 75 differs from the 100 passed below, which shows that an ossia staff takes this value from
    // its reference and not from the argument.
    system.GetStaff(0)->m_wValue = 75;
    EXPECT_EQ(system.InsertOssiaStaff(0, 1, 1002, 5, 100), -1);  // no ossia staff to model on
    // This overload names its reference staff, so it works before the first ossia staff exists.
    // Clef and lines still follow the code and the argument.
    ASSERT_EQ(system.InsertOssiaStaff(system.GetStaff(0), 0, 1, 1007, 4, 100), 1);
    CKvStaff* ossia = system.GetOssiaStaff(0);
    EXPECT_EQ(ossia->m_nObjType, ObjType::OssiaStaff);
    EXPECT_EQ(ossia->m_byClef, 10);
    EXPECT_EQ(ossia->m_byLines, 4);
    EXPECT_EQ(ossia->m_wValue, 75);
    for (std::uint8_t channel : ossia->m_abyChannel) EXPECT_EQ(channel, 0);
    EXPECT_EQ(ossia->GetMeasNum(), 2);
    ASSERT_EQ(system.AddOssiaStaff(1, 1004), 2);
    EXPECT_EQ(system.GetOssiaStaff(1)->m_byClef, 8);
    EXPECT_EQ(system.RemoveOssiaStaff(0, 1), 1);
    EXPECT_EQ(system.GetOssiaStaff(0)->m_byClef, 8);
}

// ---- maintenance ----------------------------------------------------------------------------------------

TEST(SystemMaintenance, UpdateOtherMsgPosMarksLinksIntoTheStaff) {
    CKvSystem system;
    ASSERT_EQ(system.Create(2, 1, 1, 4, 4), 1);
    CKvMsg* noteTop = addTo(*system.GetMeas(0, 0), MsgKind::Note, 10);
    CKvMsg* noteBottom = addTo(*system.GetMeas(1, 0), MsgKind::Note, 10);
    CKvMsg* tieTop = TreeFixture::make(MsgKind::Tie);
    // Links are ids and not pointers, so the notes have to be in the system before a link can be
    // set.
    tieTop->m_dwLinkID = noteTop->m_dwMsgID;
    noteTop->AddMsg(tieTop, 1, 1);
    CKvMsg* slurBottom = TreeFixture::make(MsgKind::Slur);
    slurBottom->m_dwLinkID = noteBottom->m_dwMsgID;
    noteBottom->AddMsg(slurBottom, 1, 1);
    // Only links that lead into staff 1 are marked. The tie points to a note of staff 0 and keeps
    // its state 0.
    system.UpdateOtherMsgPos(system.GetStaff(1));
    EXPECT_EQ(tieTop->m_byState, 0);
    EXPECT_EQ(slurBottom->m_byState, 1);
}

TEST(SystemMaintenance, Clef10BaseKeyTable) {
    struct Case {
        std::uint8_t key, keyType, keyCount, accidental, expected;
    };
    // The result is the key minus the tonic offset minus the accidental's shift, which is 1 for a
    // sharp, -1 for a flat, 2 and -2 for the double ones. Two sharps and a sharp give 62 - 2 - 1 =
    // 59. In the 8-bit row 1 - 2 - 2 = -3 wraps to 253.
    const std::vector<Case> cases = {
        {62, 1, 2, 0, 60},   // two sharps: D major, tonic offset 2
        {62, 1, 5, 0, 63},   // five sharps: the offset 11 is kept as -1
        {62, 2, 2, 0, 64},   // two flats: the offset 10 is kept as -2
        {62, 2, 3, 0, 59},   // three flats: offset 3
        {62, 0, 4, 0, 62},   // no signature
        {62, 1, 2, 1, 59},   // and a sharp
        {62, 1, 2, 2, 61},   // a flat
        {62, 1, 2, 3, 60},   // a natural changes nothing
        {62, 1, 2, 4, 58},   // double sharp
        {62, 1, 2, 5, 62},   // double flat
        {62, 1, 2, 0x09, 59},  // bracketed sharp: the low three bits count
        {1, 1, 2, 4, 253},   // 8-bit arithmetic
        {62, 1, 9, 0, 62},   // a count beyond the tables is ignored
    };
    for (const Case& c : cases)
        EXPECT_EQ(clef10BaseKey(c.key, c.keyType, c.keyCount, c.accidental), c.expected)
            << int(c.key) << " " << int(c.keyType) << " " << int(c.keyCount) << " " << int(c.accidental);
}

// ---- symbols that look into their measure ------------------------------------------------------------

TEST(SystemSymbols, MeasIndexOfNotesBeamsAndChords) {
    CKvSystem system;
    ASSERT_EQ(system.Create(1, 3, 1, 4, 4), 1);
    CKvMsg* note = addTo(*system.GetMeas(0, 2), MsgKind::Note);
    CKvMsg* beam = addTo(*system.GetMeas(0, 1), MsgKind::Beam);
    CKvMsg* clef = addTo(*system.GetMeas(0, 1), MsgKind::Clef);
    // The clef below stands in measure 1 like the beam but yields -1, so the kind of symbol
    // decides and not only its place.
    EXPECT_EQ(note->GetMeasIndex(), 2);
    EXPECT_EQ(beam->GetMeasIndex(), 1);
    EXPECT_EQ(clef->GetMeasIndex(), -1);
}

CKvMsg* tiedNote(CKvMeas& meas, std::int16_t x, std::uint8_t key, std::uint32_t length, bool tied) {
    CKvMsg* note = addTo(meas, MsgKind::Note, x);
    note->SetHead(static_cast<short>(kNoteHeadBytes), nullptr);
    NoteHead head;
    head.key = key;
    head.length = length;
    note->SetNoteHead(head);
    if (tied) note->m_wFlags |= MsgFlag::TieStart;
    return note;
}

TEST(SystemSymbols, RealNoteDurFollowsTiesOfTheSameKey) {
    CKvSystem system;
    ASSERT_EQ(system.Create(1, 1, 1, 4, 4), 1);  // whole count 960
    CKvMeas& meas = *system.GetMeas(0, 0);
    CKvMsg* first = tiedNote(meas, 10, 60, 200, true);
    first->m_wOrgStartTime = 120;
    tiedNote(meas, 20, 64, 1000, false);  // another key: not in the chain
    CKvMsg* second = tiedNote(meas, 30, 60, 220, true);
    CKvMsg* third = tiedNote(meas, 40, 60, 230, false);
    // 200 + 220 + 230 = 650. The note of key 64 lies in between and is passed over; its length of
    // 1000 would stand out in the sum. The chain starts at the note asked, so the second gives 220
    // + 230 = 450.
    EXPECT_EQ(first->GetRealNoteDur(), 650u);
    EXPECT_EQ(second->GetRealNoteDur(), 450u);
    EXPECT_EQ(third->GetRealNoteDur(), 230u);
    third->m_wFlags |= MsgFlag::TieStart;  // the chain runs to the measure end
    // Without an untied note to close it, the chain lasts from the first note's start to the end
    // of the measure: 960 - 120 = 840, not 650.
    EXPECT_EQ(first->GetRealNoteDur(), 840u);
    CKvMsg headless;
    headless.m_nKind = MsgKind::Note;
    EXPECT_EQ(headless.GetRealNoteDur(), 0u);
}

// ---- import --------------------------------------------------------------------------------------------

struct ImportFixture {
    CKvSystem here;
    CKvSystem other;
    // Equal staff counts let Import work without a document. The two measures here put the moved
    // one at index 2.
    ImportFixture() {
        here.Create(2, 2, 1, 4, 4);
        other.Create(2, 1, 1, 4, 4);
    }
};

TEST(SystemImport, MovesSymbolsAndKeepsTheirLinks) {
    ImportFixture f;
    addTo(*f.here.GetMeas(0, 0), MsgKind::Rest);
    // Read before the import, because Import adds this number to the ids of the moved symbols and
    // the map grows.
    const std::uint32_t offset = f.here.GetMapSize();
    CKvMeas& src = *f.other.GetMeas(1, 0);
    CKvMsg* start = addTo(src, MsgKind::Note, 10);
    CKvMsg* end = addTo(src, MsgKind::Note, 50);
    CKvMsg* tie = TreeFixture::make(MsgKind::Tie);
    start->AddMsg(tie, 1, 1);
    // The tie is listed by both notes but owned by start alone, so end passes 0 here.
    end->AddMsg(tie, 0, 1);
    tie->m_dwLinkID = start->m_dwMsgID;
    // For this tie m_nStem holds the id of the end note, so Import has to renumber it together
    // with m_dwLinkID.
    tie->m_nStem = static_cast<std::int32_t>(end->m_dwMsgID);
    const std::uint32_t startOld = start->m_dwMsgID;

    ASSERT_EQ(f.here.Import(&f.other, nullptr, 0), 1);
    EXPECT_EQ(f.other.GetMapSize(), 1u);
    EXPECT_EQ(f.here.GetMeasNum(), 3);
    EXPECT_EQ(f.other.GetMeasNum(), 0);
    EXPECT_EQ(start->m_dwMsgID, startOld + offset);
    EXPECT_EQ(start->m_pSystem, &f.here);
    CKvMeas* moved = f.here.GetMeas(1, 2);
    // The same pointer shows that the measure itself moves behind the two already in the staff.
    EXPECT_EQ(moved, &src);
    EXPECT_EQ(moved->m_pSystem, &f.here);
    EXPECT_EQ(members(*moved), (std::vector<CKvMsg*>{start, end}));
    EXPECT_EQ(f.here.GetMsgFromMap(tie->m_dwLinkID), start);
    EXPECT_EQ(f.here.GetMsgFromMap(static_cast<std::uint32_t>(tie->m_nStem)), end);
    EXPECT_EQ(members(*start), (std::vector<CKvMsg*>{tie}));
    EXPECT_EQ(members(*end), (std::vector<CKvMsg*>{tie}));
    // The old last measure loses its final bar line; the new last one has it.
    EXPECT_EQ(f.here.GetMeas(0, 1)->m_byRightBar, BarType::Normal);
    EXPECT_EQ(f.here.GetMeas(0, 2)->m_byRightBar, BarType::Final);
    // New symbols keep getting fresh ids after the merge.
    const std::uint32_t next = f.here.GetMapSize();
    EXPECT_EQ(f.here.AddMsgToMap(TreeFixture::make(MsgKind::Rest)), next);
}

TEST(SystemImport, RenumbersFontsOfTexts) {
    ImportFixture f;
    CKvMeas& src = *f.other.GetMeas(0, 0);
    CKvMsg* lyric = addTo(src, MsgKind::Text);
    const std::uint8_t lyricHead[4] = {3, 0, 1, 0};
    lyric->SetHead(4, lyricHead);
    CKvMsg* unknownLyric = addTo(src, MsgKind::Text, 5);
    const std::uint8_t unknownHead[2] = {9, 0};
    unknownLyric->SetHead(2, unknownHead);
    CKvMsg* text = addTo(src, MsgKind::MultiLineText, 10);
    // align, font 7 (unknown: 0), style, run "ab", font 3 (-> 5), font 8 (unknown after a match: kept),
    // then a font item cut short
    const std::vector<std::uint8_t> runs = {1, 0xFE, 0xFF, 2, 7, 0, 3, 1, 6, 2, 0, 'a', 'b',
                                            2, 3, 0,    2,    8, 0, 5, 1, 2, 3, 4, 2, 3};
    // Each item starts with its kind, which fixes its size: 1 has two more bytes, 2 a two-byte
    // font, 3 one byte, 5 four bytes, and 6 a two-byte length and that many characters. With a
    // wrong size the walk would take text for font items.
    text->SetHead(static_cast<short>(runs.size()), runs.data());
    // Pairs of old and new font: 3 becomes 5 and 4 becomes 6. The count given to Import is in
    // pairs, not in bytes.
    const std::uint8_t fontMap[4] = {3, 5, 4, 6};

    ASSERT_EQ(f.here.Import(&f.other, fontMap, 2), 1);
    EXPECT_EQ(lyric->head()[0], 5);
    EXPECT_EQ(lyric->head()[2], 1);
    EXPECT_EQ(unknownLyric->head()[0], 0);
    const std::vector<std::uint8_t> expected = {1, 0xFE, 0xFF, 2, 0, 0, 3, 1, 6, 2, 0, 'a', 'b',
                                                2, 5, 0,    2,    8, 0, 5, 1, 2, 3, 4, 2, 3};
    // Font 7 comes before the first match and turns into 0, while font 8 comes after it and stays.
    // The last item lacks its second font byte and is left as it was.
    EXPECT_EQ(std::vector<std::uint8_t>(text->head().begin(), text->head().end()), expected);
}

// Imports every prefix of one item sequence, from 0 to 35 bytes, so each item is also cut in its
// middle. The last item claims 0xFFFF characters and has none.
TEST(SystemImport, TextRunsCutAnywhereAreWalkedSafely) {
    const std::vector<std::uint8_t> runs = {3, 1, 6, 5, 0, 'a', 'b', 'c', 'd', 'e', 2, 3, 0, 5, 1, 2, 3, 4,
                                            7, 0, 0, 0, 0, 9, 1, 0, 4, 12, 0, 2, 4, 0, 6, 0xFF, 0xFF};
    const std::uint8_t fontMap[2] = {3, 5};
    for (std::size_t n = 0; n <= runs.size(); ++n) {
        ImportFixture f;
        CKvMsg* text = addTo(*f.other.GetMeas(0, 0), MsgKind::MultiLineText);
        text->SetHead(static_cast<short>(n), runs.data());
        ASSERT_EQ(f.here.Import(&f.other, fontMap, 1), 1) << n;
        EXPECT_EQ(text->headSize(), n);
        // The first font item fills bytes 10 to 12, so from 13 bytes on it is whole and its font 3
        // becomes 5.
        if (n >= 13) {
            EXPECT_EQ(text->head()[11], 5) << n;
        }
        // Byte 30 is the low byte of font 4, which this one-pair map does not list.
        if (n >= 31) {
            EXPECT_EQ(text->head()[30], 4) << n;  // unmatched after a match: kept
        }
    }
}

TEST(SystemImport, MovesOssiaStaves) {
    ImportFixture f;
    ASSERT_EQ(f.other.InsertOssiaStaff(f.other.GetStaff(0), 0, 1, 1002, 5, 100), 1);
    CKvStaff* ossia = f.other.GetOssiaStaff(0);
    CKvMsg* note = addTo(*ossia->GetMeas(0), MsgKind::Note);
    ASSERT_EQ(f.here.Import(&f.other, nullptr, 0), 1);
    EXPECT_EQ(f.other.GetOssiaStaffNum(), 0);
    ASSERT_EQ(f.here.GetOssiaStaff(0), ossia);
    EXPECT_EQ(ossia->GetMeas(0)->m_pSystem, &f.here);
    EXPECT_EQ(members(*ossia->GetMeas(0)), (std::vector<CKvMsg*>{note}));
}

TEST(SystemImport, UnequalStaffCountsNeedTheDocument) {
    CKvSystem here;
    CKvSystem other;
    here.Create(3, 1, 1, 4, 4);
    other.Create(2, 1, 1, 4, 4);
    CKvMsg* note = addTo(*other.GetMeas(0, 0), MsgKind::Note);
    // Without a document no staff can be inserted: nothing is merged.
    EXPECT_EQ(here.Import(&other, nullptr, 0), 0);
    // The refusal has to come before anything moves: the note is still found under its old id, and
    // the target keeps its one measure.
    EXPECT_EQ(other.GetMsgFromMap(note->m_dwMsgID), note);
    EXPECT_EQ(here.GetMeasNum(), 1);
}

}  // namespace
}  // namespace quorbel::test
