/*
 * Checks chord suffixes and the table that holds them. A suffix is defined by its full name, from
 * which the short name and the display parts are derived, and by a list of steps. The table reads
 * suffixes from definition text or a file, finds them by either name, remembers a current one and
 * writes them back in the same format. File cases run in the fixture's own folder and cover
 * missing, oversized and interrupted files.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/harmony/chord_list.h"
#include "engine/harmony/chord_surfix.h"
#include "engine/harmony/tests/harmony_fixture.h"
#include "engine/model/text_helpers.h"
#include "platform/core/byte_stream.h"
#include "platform/testing/file_size_limit.h"

namespace {

using Steps = std::vector<std::uint8_t>;

constexpr std::uint8_t kSharp = static_cast<std::uint8_t>(kGlyphSharp);
constexpr std::uint8_t kFlat = static_cast<std::uint8_t>(kGlyphFlat);
constexpr std::uint8_t kNatural = static_cast<std::uint8_t>(kGlyphNatural);

// Sets the name through SetRealName, so the derived parts are filled in as well.
CChordSurfix named(const std::string& name, const std::string& steps = {}) {
    CChordSurfix s;
    s.SetRealName(name);
    s.InfoFromString(steps);
    return s;
}

std::string tensionDigits(const CChordSurfix& s) {
    std::string out;
    for (int t = 0; t < s.m_nTensionNum; ++t) {
        const ChordTensionDigits& d = s.m_TensionDigits[static_cast<std::size_t>(t)];
        if (!out.empty()) out += ',';
        out += d.first;
        if (d.count == 2) out += d.second;
    }
    return out;
}

// In a full name "~" starts a raised piece and "_" goes back to the lower line; neither mark
// appears in the short name. "_m~7_sus4" gives lower "msus4" and upper "7". A raised piece that is
// a valid tension group goes to the tension text instead, while "~(b)" has no number and stays in
// the upper part.
TEST(ChordSurfix, FullNamesSplitIntoDisplayParts) {
    struct Case {
        const char* full;
        const char* shortName;
        const char* lower;
        const char* upper;
        const char* tension;
        int count;
        const char* digits;
        std::array<std::uint8_t, 3> accidentals;
    };
    // The tension text keeps the whole group, but digits and accidentals hold three entries at
    // most, so "15" in the second row is not counted. A name starting with "(major)" gets a short
    // name and no display parts.
    const std::vector<Case> cases = {
        {"7~(9,13)", "7(9,13)", "7", "", "(9,13)", 2, "9,13", {0, 0, 0}},
        {"~(b9,#11,13,15)", "(b9,#11,13,15)", "", "", "(b9,#11,13,15)", 3, "9,11,13", {kFlat, kSharp, 0}},
        {"m~7", "m7", "m", "7", "", 0, "", {0, 0, 0}},
        {"(major)", "(major)", "", "", "", 0, "", {0, 0, 0}},
        {"(major)~(9)", "(major)(9)", "", "", "", 0, "", {0, 0, 0}},
        {"~(b)", "(b)", "", "(b)", "", 0, "", {0, 0, 0}},
        {"maj~(9)~+5", "maj(9)+5", "maj", "+5", "(9)", 1, "9", {0, 0, 0}},
        {"~($13)", "($13)", "", "", "($13)", 1, "13", {kNatural, 0, 0}},
        {"_m~7_sus4", "m7sus4", "msus4", "7", "", 0, "", {0, 0, 0}},
        {"~~7", "7", "", "7", "", 0, "", {0, 0, 0}},
        {"m_~7", "m7", "m7", "", "", 0, "", {0, 0, 0}},  // a mark ending an empty piece changes nothing
        {"", "", "", "", "", 0, "", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const CChordSurfix s = named(c.full);
        EXPECT_EQ(s.GetShortName(), c.shortName) << c.full;
        EXPECT_EQ(s.m_strLower, c.lower) << c.full;
        EXPECT_EQ(s.m_strUpper, c.upper) << c.full;
        EXPECT_EQ(s.m_strTension, c.tension) << c.full;
        EXPECT_EQ(s.m_nTensionNum, c.count) << c.full;
        EXPECT_EQ(tensionDigits(s), c.digits) << c.full;
        EXPECT_EQ(s.m_byTensionAcci, c.accidentals) << c.full;
    }
    // Digit counts of "(9,13)".
    const CChordSurfix s = named("7~(9,13)");
    EXPECT_EQ(s.m_TensionDigits[0].count, 1);
    EXPECT_EQ(s.m_TensionDigits[1].count, 2);
}

TEST(ChordSurfix, TensionGroups) {
    const CChordSurfix s;
    // Each item between the commas is at most one accidental (b, # or $) and then at least one
    // digit. The number itself is not checked, so 99999 passes.
    for (const char* yes : {"(9)", "(9,13)", "(b9,#11)", "($13)", "(99999)"}) EXPECT_TRUE(s.IsTension(yes)) << yes;
    for (const char* no : {"(b)", "()", "(9,)", "(,9)", "9", "(9", "9)", "(x9)", "(#)", "(b#9)", "(9 )", ""})
        EXPECT_FALSE(s.IsTension(no)) << no;
}

// Digits stand for 0 to 9 and letters of either case for 10 to 35; "-" is stored as 255. GetAt
// also returns 255 outside the list, so that value alone does not tell a bad step from a missing
// one.
TEST(ChordSurfix, StepCharacters) {
    CChordSurfix s;
    s.InfoFromString("343A");
    EXPECT_EQ(s.m_Info.steps(), (Steps{3, 4, 3, 10}));
    s.InfoFromString("zZ-");
    EXPECT_EQ(s.m_Info.steps(), (Steps{35, 35, 255}));
    EXPECT_EQ(s.m_Info.GetAt(2), 255);
    EXPECT_EQ(s.m_Info.GetAt(3), 255);
    EXPECT_EQ(s.m_Info.GetAt(-1), 255);
    s.m_Info.Reset();
    for (std::uint8_t v : {3, 4, 10, 35, 36, 255}) s.m_Info.AddInfo(v);
    s.m_Info.InsertHead(0);
    // Values above 35 have no character and are written as "*": 10 is A, 35 is Z, 36 and 255 are
    // both "*".
    EXPECT_EQ(s.StringFromInfo(), "034AZ**");
    // Longer step texts are cut to what the record can hold.
    s.InfoFromString(std::string(300, '2'));
    EXPECT_EQ(s.m_Info.GetSize(), 255);
}

TEST(ChordSurfix, CopyKeepsFieldsAssignmentDerivesThem) {
    CChordSurfix src = named("m~7", "343");
    src.m_bFixed = 1;
    // No full name would derive this text from "m~7", so it shows whether the field was copied or
    // worked out again.
    src.m_strUpper = "stale";
    const CChordSurfix copied(src);
    EXPECT_EQ(copied.m_strUpper, "stale");
    CChordSurfix assigned;
    assigned = src;
    EXPECT_EQ(assigned.m_strUpper, "7");
    EXPECT_EQ(assigned.GetShortName(), "m7");
    EXPECT_EQ(assigned.m_Info.steps(), (Steps{3, 4, 3}));
    EXPECT_EQ(assigned.m_bFixed, 1);
    // Assigning a suffix to itself must not lose the name it is derived from.
    assigned = assigned;
    EXPECT_EQ(assigned.GetRealName(), "m~7");
}

// The record is a two-byte name length with the low byte first, the name, a one-byte step count
// and the steps. Reading replaces the name but appends the steps, so a suffix that already holds
// step 1 ends with 1, 4, 3, 3, 4.
TEST(ChordSurfix, RecordRoundTripAppendsSteps) {
    const CChordSurfix src = named("7~(9,13)", "4334");
    platform::ByteWriter out;
    ASSERT_EQ(src.WriteToMem(out), 1);
    const std::vector<std::uint8_t> expected = {8, 0, '7', '~', '(', '9', ',', '1', '3', ')', 4, 4, 3, 3, 4};
    EXPECT_EQ(out.buffer(), expected);

    CChordSurfix back;
    back.m_Info.AddInfo(1);
    platform::ByteReader in(out.buffer());
    ASSERT_EQ(back.ReadFromMem(in), 1);
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(back.GetShortName(), "7(9,13)");
    EXPECT_EQ(back.m_strTension, "(9,13)");
    EXPECT_EQ(back.m_Info.steps(), (Steps{1, 4, 3, 3, 4}));

    // Each shorter prefix of the record must fail, wherever the cut falls.
    for (std::size_t n = 0; n < expected.size(); ++n) {
        CChordSurfix cut;
        platform::ByteReader part(expected.data(), n);
        EXPECT_EQ(cut.ReadFromMem(part), 0) << n;
        EXPECT_TRUE(part.failed()) << n;
    }
    // The length is signed: FF FF is -1 and must be refused, not read as 65535.
    const std::vector<std::uint8_t> negative = {0xFF, 0xFF, 0};
    platform::ByteReader bad(negative);
    EXPECT_EQ(back.ReadFromMem(bad), 0);
}

// The step count has one byte. Uncut, 300 steps would be counted as 300 - 256 = 44, and the reader
// would take the remaining steps for the next record.
TEST(ChordSurfix, RecordCountsAtMost255Steps) {
    CChordSurfix many = named("x");
    for (int i = 0; i < 300; ++i) many.m_Info.AddInfo(static_cast<std::uint8_t>(i));
    platform::ByteWriter out;
    many.WriteToMem(out);
    out.u8(0xEE);  // whatever follows must stay in step
    EXPECT_EQ(out.size(), 2u + 1 + 1 + 255 + 1);
    platform::ByteReader in(out.buffer());
    CChordSurfix back;
    ASSERT_EQ(back.ReadFromMem(in), 1);
    EXPECT_EQ(back.m_Info.GetSize(), 255);
    EXPECT_EQ(in.u8(), 0xEE);
}

struct Defined {
    std::string name;
    int fixed;
    Steps steps;
};

// Walks the table in its own order; GetNextSurfix moves the position on and returns null after the
// last suffix.
std::vector<Defined> defined(CChordSurfixProc& table) {
    std::vector<Defined> out;
    auto pos = table.GetFirstSurfixPos();
    while (const CChordSurfix* s = table.GetNextSurfix(pos)) out.push_back({s->GetRealName(), s->m_bFixed, s->m_Info.steps()});
    return out;
}

// A definition is a name, "=", an optional C (fixed) or R (not fixed), and the steps up to a
// carriage return. Without that return the steps are dropped and reading stops.
TEST(ChordSurfixTable, DefinitionText) {
    struct Case {
        const char* text;
        std::vector<std::tuple<std::string, int, Steps>> expected;
    };
    // In the last row the first return ends the steps, and the second stays with its line feed at
    // the front of the next name.
    const std::vector<Case> cases = {
        {"m7=C343\r\n", {{"m7", 1, {3, 4, 3}}}},
        {"m7=C343", {{"m7", 1, {}}}},  // the last line without its end keeps no steps
        {"M7=R434\r\nm7=343\r\n7~(9,13)=C4334\r\n", {{"M7", 0, {4, 3, 4}}, {"m7", 0, {3, 4, 3}}, {"7~(9,13)", 1, {4, 3, 3, 4}}}},
        {"a=", {{"a", 0, {}}}},
        {"a=C", {{"a", 1, {}}}},
        {"a=C\r\nb=R\r\n", {{"a", 1, {}}, {"b", 0, {}}}},
        {"=43\r\n", {{"", 0, {4, 3}}}},
        {"no equals sign", {}},
        {"m7=C343\nM7=C434\n", {{"m7", 1, {}}}},  // without carriage returns the first suffix ends the reading
        {"m7=C343\r\r\nM7=C434\r\n", {{"m7", 1, {3, 4, 3}}, {"\r\nM7", 1, {4, 3, 4}}}},
    };
    for (const Case& c : cases) {
        CChordSurfixProc table;
        table.readDefinitionText(c.text);
        const auto got = defined(table);
        ASSERT_EQ(got.size(), c.expected.size()) << c.text;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, std::get<0>(c.expected[i])) << c.text;
            EXPECT_EQ(got[i].fixed, std::get<1>(c.expected[i])) << c.text;
            EXPECT_EQ(got[i].steps, std::get<2>(c.expected[i])) << c.text;
        }
    }
}

// m7 and M7 differ only in case, and "my chord" contains a blank; the searches below depend on
// both.
CChordSurfixProc sampleTable() {
    CChordSurfixProc table;
    table.readDefinitionText("m7=C343\r\nM7=C434\r\n7~(9,13)=C4334\r\n(major)=C43\r\nmy chord=R44\r\n");
    return table;
}

TEST(ChordSurfixTable, SearchesIgnoreBlanksButNotCase) {
    CChordSurfixProc table = sampleTable();
    // A position is false when nothing was found, so it is tested before GetAt uses it.
    const auto name = [&](const CChordSurfixProc::SurfixPos& pos) {
        return pos ? table.GetAt(pos)->GetRealName() : std::string("(none)");
    };
    EXPECT_EQ(name(table.FindSurfixShortName("m 7")), "m7");
    EXPECT_EQ(name(table.FindSurfixShortName("M7")), "M7");
    EXPECT_EQ(name(table.FindSurfixShortName(" 7(9,13) ")), "7~(9,13)");
    EXPECT_EQ(name(table.FindSurfixShortName("mychord")), "my chord");
    EXPECT_EQ(name(table.FindSurfixShortName("7~(9,13)")), "(none)");
    EXPECT_EQ(name(table.FindSurfixRealName("7~(9, 13)")), "7~(9,13)");
    EXPECT_EQ(name(table.FindSurfixRealName("maj7")), "(none)");

    // Without an M7 of its own, this table would return m7 if the search ignored case.
    CChordSurfixProc onlyMinor;
    onlyMinor.readDefinitionText("m7=C343\r\n");
    EXPECT_FALSE(onlyMinor.FindSurfixShortName("M7"));
    EXPECT_EQ(onlyMinor.FindShortAndSetCurSurfix("M7"), nullptr);
    EXPECT_EQ(onlyMinor.GetCurSurfix(), nullptr);
    ASSERT_NE(onlyMinor.FindRealAndSetCurSurfix("m7"), nullptr);
    EXPECT_EQ(onlyMinor.GetCurSurfix()->GetShortName(), "m7");
}

// The box shows short names in table order. Both selection functions return the item's index, or
// -1 when there is none.
TEST(ChordSurfixTable, ListBoxesAndTheCurrentSuffix) {
    CChordSurfixProc table = sampleTable();
    quorbel::MemoryListBox box;
    EXPECT_EQ(table.SetSurfixNamesToList(box), 1);
    EXPECT_EQ(box.items(), (std::vector<std::string>{"m7", "M7", "7(9,13)", "(major)", "my chord"}));

    // No current suffix: the first item is selected and becomes current.
    EXPECT_EQ(table.SetCurSurfixSelInList(box), 0);
    EXPECT_EQ(box.selection(), 0);
    ASSERT_NE(table.GetCurSurfix(), nullptr);
    EXPECT_EQ(table.GetCurSurfix()->GetRealName(), "m7");

    box.select(2);
    EXPECT_EQ(table.GetCurSurfixFromListSel(box), 2);
    EXPECT_EQ(table.GetCurSurfix()->GetRealName(), "7~(9,13)");
    // A box without a selection also clears the current suffix.
    box.select(-1);
    EXPECT_EQ(table.GetCurSurfixFromListSel(box), -1);
    EXPECT_EQ(table.GetCurSurfix(), nullptr);

    table.FindShortAndSetCurSurfix("M7");
    EXPECT_EQ(table.SetCurSurfixSelInList(box), 1);
    EXPECT_EQ(box.selection(), 1);
    quorbel::MemoryListBox other;
    other.add("m7");
    EXPECT_EQ(table.SetCurSurfixSelInList(other), -1);  // the exact text must be listed
    quorbel::MemoryListBox empty;
    // M7 is the current suffix here, so deleting it must reset the current one. An empty box then
    // offers no first item to fall back on.
    table.DeleteAt(table.FindSurfixShortName("M7"));
    EXPECT_EQ(table.GetCurSurfix(), nullptr);
    EXPECT_EQ(table.SetCurSurfixSelInList(empty), -1);
}

TEST(ChordSurfixTable, AssignmentCopiesSuffixesAndTheCurrentOne) {
    CChordSurfixProc table = sampleTable();
    table.FindShortAndSetCurSurfix("7(9,13)");
    CChordSurfixProc copy;
    copy.readDefinitionText("old=C4\r\n");
    copy = table;
    ASSERT_EQ(copy.GetCount(), 5u);
    ASSERT_NE(copy.GetCurSurfix(), nullptr);
    // The copy's current suffix must be its own object, or it would dangle once the source table
    // deletes it.
    EXPECT_NE(copy.GetCurSurfix(), table.GetCurSurfix());
    EXPECT_EQ(copy.GetCurSurfix()->GetRealName(), "7~(9,13)");
    EXPECT_EQ(copy.GetAt(copy.FindSurfixShortName("M7"))->m_Info.steps(), (Steps{4, 3, 4}));
    copy.DeleteAllSurfixes();
    EXPECT_EQ(copy.GetCount(), 0u);
    EXPECT_EQ(copy.GetCurSurfix(), nullptr);
    EXPECT_EQ(table.GetCount(), 5u);
}

using SurfixFiles = harmony_test::HarmonyFolder;

// Reading empties the table before it looks for the file, so each failed read leaves 0 suffixes
// and not the earlier ones.
TEST_F(SurfixFiles, ReadFromTheHarmonyFolder) {
    CChordSurfixProc table;
    table.readDefinitionText("stale=C4\r\n");
    // The folder does not exist yet: it is made and nothing is read.
    EXPECT_EQ(table.ReadSurfixInfos(quorbel::kDefaultHarmonyFolder, "suffixes.txt"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(harmonyFolder()));
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_EQ(table.ReadSurfixInfos(quorbel::kDefaultHarmonyFolder, "suffixes.txt"), 0);

    place("suffixes.txt", "m7=C343\r\nM7=R434\r\n");
    ASSERT_EQ(table.ReadSurfixInfos(quorbel::kDefaultHarmonyFolder, "suffixes.txt"), 1);
    EXPECT_EQ(table.GetCount(), 2u);

    // One byte over the limit is enough for the file to be refused.
    place("huge.txt", std::string(quorbel::kMaxHarmonyFileBytes + 1, '='));
    EXPECT_EQ(table.ReadSurfixInfos(quorbel::kDefaultHarmonyFolder, "huge.txt"), 0);
    EXPECT_EQ(table.GetCount(), 0u);

    // Without a current folder nothing is read, even a file beside the process.
    quorbel::engineContext().globals.szCurDirectory.clear();
    EXPECT_EQ(table.ReadSurfixInfos(quorbel::kDefaultHarmonyFolder, "suffixes.txt"), 0);
    EXPECT_EQ(table.WriteSurfixInfos(quorbel::kDefaultHarmonyFolder, "suffixes.txt"), 0);
}

TEST_F(SurfixFiles, WrittenFilesReadBack) {
    CChordSurfixProc table = sampleTable();
    // M7 was read as fixed, so its line has to change from C to R in the written text.
    table.GetAt(table.FindSurfixShortName("M7"))->m_bFixed = 0;
    ASSERT_EQ(table.WriteSurfixInfos("Written", "user.txt"), 1);
    EXPECT_EQ(read(root_ / "Written" / "user.txt"),
              "m7=C343\r\nM7=R434\r\n7~(9,13)=C4334\r\n(major)=C43\r\nmy chord=R44\r\n");
    // This variant writes C for each suffix, including the two whose flag is 0.
    ASSERT_EQ(table.WriteConstSurfixInfos("Written", "fixed.txt"), 1);
    CChordSurfixProc back;
    ASSERT_EQ(back.ReadSurfixInfos("Written", "fixed.txt"), 1);
    ASSERT_EQ(back.GetCount(), 5u);
    auto pos = back.GetFirstSurfixPos();
    while (const CChordSurfix* s = back.GetNextSurfix(pos)) EXPECT_EQ(s->m_bFixed, 1) << s->GetRealName();
}

// A write cut short (by the file size limit, after what a stream buffers) fails and keeps the old file.
TEST_F(SurfixFiles, FailedWriteKeepsTheOldFile) {
    constexpr rlim_t kLimitBytes = 16;  // less than the sample table's text
    const std::filesystem::path path = place("user.txt", "old=C4\r\n");
    const CChordSurfixProc table = sampleTable();
    for (const bool fixed : {false, true}) {
        // The limit is set up anew in each pass and ends with it, before the old file is read
        // back.
        platform::testing::FileSizeLimit limit(kLimitBytes);
        EXPECT_EQ(fixed ? table.WriteConstSurfixInfos(quorbel::kDefaultHarmonyFolder, "user.txt")
                        : table.WriteSurfixInfos(quorbel::kDefaultHarmonyFolder, "user.txt"),
                  0)
            << fixed;
    }
    EXPECT_EQ(read(path), "old=C4\r\n");
    // One entry in the folder means that the failed writes left no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(harmonyFolder()), {}), 1);
}

TEST_F(SurfixFiles, FullNameSearchLoadsTheDefaultFileIntoAnEmptyTable) {
    place(quorbel::kDefaultSuffixFile, "m7=C343\r\n");
    CChordSurfixProc table;
    EXPECT_TRUE(table.FindSurfixRealName("m7"));
    EXPECT_EQ(table.GetCount(), 1u);

    // The string table names the folder and the file.
    platform::ui::uiContext().strings = [](std::uint32_t id) -> std::optional<std::string> {
        if (id == quorbel::kHarmonyFolderStringId) return "Chords";
        if (id == quorbel::kSuffixFileStringId) return "mine.txt";
        return std::nullopt;
    };
    // Written by hand, because place puts its files into the default harmony folder.
    std::filesystem::create_directories(root_ / "Chords");
    std::ofstream(root_ / "Chords" / "mine.txt", std::ios::binary) << "sus4=C52\r\n";
    // A new table is needed, as the first one is no longer empty and would not load again. Missing
    // m7 afterwards shows that the default file was not read.
    CChordSurfixProc named;
    EXPECT_TRUE(named.FindSurfixRealName("sus4"));
    EXPECT_FALSE(named.FindSurfixRealName("m7"));
}

}  // namespace
