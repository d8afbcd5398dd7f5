/*
 * Checks the fret diagrams of guitar and ukulele in each form they take: a text line, string
 * pitches, a 16-byte record and an entry in an ini profile. The profile tests build on the line
 * form, since the stored value is that line, filed under a section made from the chord's suffix
 * name and a key made from its root and bass. Many cases fill the target with other values first,
 * because the readers differ in what they leave behind: a partial line keeps the fields it lacks,
 * a short record changes nothing, and a chord that is not found empties the diagram.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/harmony/fret_info.h"
#include "engine/harmony/tests/fret_shapes.h"
#include "engine/harmony/tests/harmony_fixture.h"
#include "platform/core/byte_stream.h"
#include "platform/core/ini_profile.h"

namespace {

using namespace fret_shapes;

// A line holds marks, barres and base fret, one character per value: digits, then letters from A =
// 10, and * for what lies beyond. Marks are stored plus 2 in a byte, so nothing (254) becomes 0,
// not played (255) becomes 1 and an open string 2. The C shape 255, 3, 2, 0, 1, 0 thus gives
// 154232. Barre ends and base fret are written as they are.
TEST(FretInfo, LineForm) {
    struct Case {
        const char* name;
        CFretInfo diagram;
        const char* line;
        bool notEmpty;
    };
    CFretInfo notPlayedOnly;
    // A diagram with nothing but not-played marks counts as empty: the result is 0, although the
    // line does show the mark.
    notPlayedOnly.m_byString[2] = kFretNotPlayed;
    CFretInfo high;
    high.m_byString[0] = 34;  // 36 and 0x24: beyond the digits and letters
    high.m_nBaseFret = 0x124;
    const std::vector<Case> cases = {
        {"empty", CFretInfo(), "000000,00000000,0", false},
        {"C shape", cShape(), "154232,00000000,0", true},
        {"barred F", barredF(), "355433,05000000,0", true},
        {"5fr.", fifthFret(), "153332,14000000,4", true},
        {"not played only", notPlayedOnly, "001000,00000000,0", false},
        {"marks beyond the letters", high, "*00000,00000000,*", true},
    };
    for (const Case& c : cases) {
        // Filled beforehand to show that the line is replaced, not appended to.
        std::string line = "stale";
        EXPECT_EQ(c.diagram.FretInfoToLineString(line), c.notEmpty ? 1 : 0) << c.name;
        EXPECT_EQ(line, c.line) << c.name;
    }
    std::string line;
    EXPECT_EQ(ukuleleC().FretInfoToLineString(line), 1);
    EXPECT_EQ(line, "2225,0000000000,0");
    EXPECT_EQ(CFretUkuleleInfo().FretInfoToLineString(line), 0);
    EXPECT_EQ(line, "0000,0000000000,0");

    // Every shape reads back from its line.
    for (const CFretInfo& shape : {cShape(), barredF(), fifthFret()}) {
        shape.FretInfoToLineString(line);
        CFretInfo back;
        EXPECT_EQ(back.LineStringToFretInfo(line), 1) << line;
        EXPECT_EQ(back, shape) << line;
    }
}

// The result is 1 only when the third field holds a character, whatever the other two contain.
// Surplus marks are skipped up to the comma, and a barre is stored only when both its digits are
// there: "050" sets the first barre and leaves the second at (7, 7). An unreadable character
// counts as -1, which gives mark 253 after the 2 is taken off.
TEST(FretInfo, ReadingPartialLines) {
    struct Case {
        const char* line;
        int result;
        std::array<std::uint8_t, 6> marks;
        std::array<std::uint8_t, 2> firstBarre;
        std::array<std::uint8_t, 2> secondBarre;
        std::int16_t base;
    };
    // The diagram starts as marks 9, barres (7, 7) and base fret 9: what a line lacks stays.
    const std::vector<Case> cases = {
        {"154232,05000000,4", 1, {255, 3, 2, 0, 1, 0}, {0, 5}, {0, 0}, 4},
        {"154232,05000000", 0, {255, 3, 2, 0, 1, 0}, {0, 5}, {0, 0}, 9},
        {"154232,05000000,", 0, {255, 3, 2, 0, 1, 0}, {0, 5}, {0, 0}, 9},
        {"154232,050", 0, {255, 3, 2, 0, 1, 0}, {0, 5}, {7, 7}, 9},
        {"1542", 0, {255, 3, 2, 0, 9, 9}, {7, 7}, {7, 7}, 9},
        {"15423277,,C", 1, {255, 3, 2, 0, 1, 0}, {7, 7}, {7, 7}, 12},
        {",,", 0, {9, 9, 9, 9, 9, 9}, {7, 7}, {7, 7}, 9},
        {"#", 0, {253, 9, 9, 9, 9, 9}, {7, 7}, {7, 7}, 9},
        {"", 0, {9, 9, 9, 9, 9, 9}, {7, 7}, {7, 7}, 9},
    };
    for (const Case& c : cases) {
        CFretInfo diagram;
        diagram.m_byString.fill(9);
        for (auto& b : diagram.m_byBarre) b = {7, 7};
        diagram.m_nBaseFret = 9;
        EXPECT_EQ(diagram.LineStringToFretInfo(c.line), c.result) << c.line;
        EXPECT_EQ(diagram.m_byString, c.marks) << c.line;
        EXPECT_EQ(diagram.m_byBarre[0], c.firstBarre) << c.line;
        EXPECT_EQ(diagram.m_byBarre[1], c.secondBarre) << c.line;
        EXPECT_EQ(diagram.m_nBaseFret, c.base) << c.line;
    }
    // The ukulele takes four marks and five barres.
    CFretUkuleleInfo ukulele;
    // The surplus 77 and the final 13 are skipped, so the fifth barre comes from the ninth and
    // tenth digits and stays (0, 0).
    EXPECT_EQ(ukulele.LineStringToFretInfo("222577,000000000013,2"), 1);
    EXPECT_EQ(ukulele.m_byString, (std::array<std::uint8_t, 4>{0, 0, 0, 3}));
    EXPECT_EQ(ukulele.m_byBarre[4], (std::array<std::uint8_t, 2>{0, 0}));
    EXPECT_EQ(ukulele.m_nBaseFret, 2);
}

// A pitch is the open string plus the mark plus the base fret, with the open guitar strings at 4,
// 9, 14, 19, 23 and 28. Strings without a sounding note, and string numbers out of range, give -1.
TEST(FretInfo, PitchOfEachString) {
    struct Case {
        const char* name;
        CFretInfo diagram;
        std::array<int, 6> keys;
    };
    CFretInfo fifth;
    // With base fret 2, mark 5 on the first string gives 4 + 5 + 2 = 11. The open fifth string
    // stays at 23, as the base fret is not added to mark 0, and mark 6 gives -1.
    fifth.m_byString = {5, 4, 254, 255, 0, 6};
    fifth.m_nBaseFret = 2;
    const std::vector<Case> cases = {
        {"C shape", cShape(), {-1, 12, 16, 19, 24, 28}},
        {"barred F", barredF(), {5, 12, 17, 21, 24, 29}},
        {"marks 5 and 4 above base fret 2", fifth, {11, 15, -1, -1, 23, -1}},
    };
    for (const Case& c : cases)
        for (int i = 0; i < 6; ++i) EXPECT_EQ(c.diagram.GetMidiKeyOfString(i), c.keys[static_cast<std::size_t>(i)]) << c.name << " " << i;
    EXPECT_EQ(cShape().GetMidiKeyOfString(-1), -1);
    EXPECT_EQ(cShape().GetMidiKeyOfString(6), -1);
    // The ukulele is tuned G4 C4 E4 A4 in the same numbering.
    const CFretUkuleleInfo c = ukuleleC();
    // Only the last string is fretted: its open pitch 33 plus mark 3 makes 36.
    EXPECT_EQ((std::array<int, 4>{c.GetMidiKeyOfString(0), c.GetMidiKeyOfString(1), c.GetMidiKeyOfString(2),
                                  c.GetMidiKeyOfString(3)}),
              (std::array<int, 4>{31, 24, 28, 36}));
    EXPECT_EQ(c.GetMidiKeyOfString(4), -1);
}

TEST(FretInfo, RecordsOfSixteenBytes) {
    platform::ByteWriter out;
    fifthFret().WriteToMem(out);
    ukuleleC().WriteToMem(out);
    // The base fret takes two bytes, low byte first. Six marks and four barres, or four marks and
    // five barres, fill the other 14, so both instruments have records of the same size.
    const std::vector<std::uint8_t> expected = {
        4, 0, 0xFF, 3, 1, 1, 1, 0, 1, 4, 0, 0, 0, 0, 0, 0,          // guitar: base, marks, barres
        0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,             // ukulele
    };
    EXPECT_EQ(out.buffer(), expected);
    platform::ByteReader in(out.buffer());
    CFretInfo guitar;
    CFretUkuleleInfo ukulele;
    ASSERT_EQ(guitar.ReadFromMem(in), 1);
    ASSERT_EQ(ukulele.ReadFromMem(in), 1);
    EXPECT_EQ(guitar, fifthFret());
    EXPECT_EQ(ukulele, ukuleleC());
    // A record that is cut short must leave the diagram as it was, with no field half replaced.
    for (std::size_t n = 0; n < kFretRecordBytes; ++n) {
        platform::ByteReader cut(expected.data(), n);
        CFretInfo kept = cShape();
        EXPECT_EQ(kept.ReadFromMem(cut), 0) << n;
        EXPECT_EQ(kept, cShape()) << n;
    }
}

TEST(FretProfile, SectionsAndKeys) {
    struct Section {
        const char* name;
        const char* section;
    };
    // The digit after ~ flags capitals among the first four characters, worth 8, 4, 2 and 1: MAJ7
    // gives 8 + 4 + 2 = E. That keeps m7 and M7 apart even where case is ignored. Spaces are
    // dropped, and "(Major)" is treated as "(major)".
    for (const Section& s : std::vector<Section>{{"m7", "~0m7"},
                                                 {"M7", "~8M7"},
                                                 {"m 7", "~0m7"},
                                                 {"(Major)", "~0(major)"},
                                                 {"(major)", "~0(major)"},
                                                 {"MAJ7", "~EMAJ7"},
                                                 {"mAJ7", "~6mAJ7"},
                                                 {"ABCDE", "~FABCDE"},
                                                 {"7(9,13)", "~07(9,13)"}})
        EXPECT_EQ(quorbel::fretProfileSection(s.name), s.section) << s.name;

    struct Key {
        std::int16_t root, bass;
        const char* key;
    };
    // Bass numbers run one above root numbers, because 0 means no bass: root 2 and bass 3 are the
    // same note, and a bass equal to the root is left out of the key. Flats such as root 2 share
    // the key of their sharp, but root 17 keeps its own name, Cb.
    for (const Key& k : std::vector<Key>{{0, 0, "C"}, {2, 0, "C#"}, {0, 1, "C"}, {2, 3, "C#"}, {1, 13, "C#/G#"},
                                         {16, 3, "B/C#"}, {17, 21, "Cb/H"}, {12, 16, "G#/A#"}})
        EXPECT_EQ(quorbel::fretProfileKey(k.root, k.bass), k.key) << k.root << "/" << k.bass;
}

using FretProfiles = harmony_test::HarmonyFolder;

TEST_F(FretProfiles, StoreAndFindPerChord) {
    const std::string path = (harmonyFolder() / "guitar.ini").string();
    std::filesystem::create_directories(harmonyFolder());
    ASSERT_EQ(cShape().WriteInfoToProfile(0, 0, "(Major)", path), 1);
    ASSERT_EQ(barredF().WriteInfoToProfile(7, 0, "M7", path), 1);
    ASSERT_EQ(fifthFret().WriteInfoToProfile(7, 0, "m7", path), 1);
    ASSERT_EQ(fifthFret().WriteInfoToProfile(2, 10, "m7", path), 1);  // Db/Gb: keyed by the sharp names
    const platform::IniProfile written(path);
    EXPECT_EQ(written.getString("~0(major)", "C"), "154232,00000000,0");
    EXPECT_EQ(written.getString("~8M7", "F"), "355433,05000000,0");
    EXPECT_EQ(written.getString("~0m7", "F"), "153332,14000000,4");
    EXPECT_EQ(written.getString("~0m7", "C#/F#"), "153332,14000000,4");

    CFretInfo found;
    EXPECT_EQ(found.ReadInfoFromProfile(7, 0, "M7", path), 1);
    EXPECT_EQ(found, barredF());
    // m7 and M7 on the same root must stay two separate entries.
    EXPECT_EQ(found.ReadInfoFromProfile(7, 0, "m7", path), 1);
    EXPECT_EQ(found, fifthFret());
    // Changed on purpose, since found already holds the shape expected next.
    found = cShape();
    EXPECT_EQ(found.ReadInfoFromProfile(1, 9, "m 7", path), 1);  // C#/F# finds Db/Gb's diagram
    EXPECT_EQ(found, fifthFret());

    // An empty suffix name reads nothing; an unknown chord gives the empty diagram.
    EXPECT_EQ(found.ReadInfoFromProfile(0, 0, "", path), 0);
    EXPECT_EQ(found, fifthFret());
    EXPECT_EQ(found.ReadInfoFromProfile(3, 0, "m7", path), 0);
    EXPECT_EQ(found, CFretInfo());

    // Storing an empty diagram deletes the key; an empty name stores nothing.
    EXPECT_EQ(CFretInfo().WriteInfoToProfile(7, 0, "M7", path), 1);
    // Opened anew, because the profile object above was made before the deletion.
    EXPECT_FALSE(platform::IniProfile(path).hasKey("~8M7", "F"));
    EXPECT_EQ(cShape().WriteInfoToProfile(0, 0, "", path), 0);
}

TEST_F(FretProfiles, ValuesAreCutAndNothingStaysFromThePreviousChord) {
    const std::filesystem::path path = place("ukulele.ini", "[~0m]\r\nA=2000,00000000120000000000000,3\r\n");
    CFretUkuleleInfo ukulele = ukuleleC();
    // Gives the fifth barre a value that would show if the read left it alone.
    ukulele.m_byBarre[4] = {0, 3};
    // A chord without a stored diagram comes out empty, the fifth barre included.
    EXPECT_EQ(ukulele.ReadInfoFromProfile(0, 0, "(major)", path.string()), 0);
    EXPECT_EQ(ukulele, CFretUkuleleInfo());
    // 23 characters are kept: the line loses its third field.
    EXPECT_EQ(ukulele.ReadInfoFromProfile(13, 0, "m", path.string()), 1);
    EXPECT_EQ(ukulele.m_byString, (std::array<std::uint8_t, 4>{0, 254, 254, 254}));
    EXPECT_EQ(ukulele.m_byBarre[4], (std::array<std::uint8_t, 2>{1, 2}));
    // The 3 in the file is behind the cut, so the base fret is 0.
    EXPECT_EQ(ukulele.m_nBaseFret, 0);
}

}  // namespace
