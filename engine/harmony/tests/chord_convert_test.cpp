/*
 * Checks how imported chords and chords from old records become chord symbols with a root, bass,
 * suffix and steps. The fixture writes small suffix, conversion and fret files into the harmony
 * folder and loads the shared suffix table from there. A conversion reads fields set by hand on
 * the chord, looks names up in those files and overwrites the same fields with the result. Later
 * cases take away the table, the folder or parts of the record to pin down what remains.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/harmony/chord_root_bass.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/harmony/tests/fret_shapes.h"
#include "engine/harmony/tests/harmony_fixture.h"
#include "engine/harmony/tests/old_chord_names.h"

namespace {

using Steps = std::vector<std::uint8_t>;

// Order matters: m7 stands before m~7 and both have the short name "m7", so a search by short name
// stops at m7. The letter after the equals sign sets the fixed flag (C) or clears it (R); the
// digits are the steps.
constexpr const char* kSuffixes = "m7=C343\r\n(major)=C43\r\nsus4=C52\r\nmaj7=C434\r\nm7~(9,11)=C34343\r\nm~7=R343\r\n";
// An entry of the first section is a full name, optionally followed by a backslash and the steps:
// min7 gives "m~7" with 3, 4, 3. The other entries there leave out the name, the steps or both.
constexpr const char* kConversions =
    "[Enc4.1->Kvc2.2]\r\nmin7=m~7\\343\r\nmaj=\\\r\nsus=sus4\r\nnoSteps=m\\\r\n"
    "[ChordConv2.0->2.2]\r\nm7911=m7~(9,11)\r\nmadd=madd9\r\n";
// Guitar diagrams: C major and G major with the G as bass.
constexpr const char* kGuitar = "[~0(major)]\r\nC=154232,00000000,0\r\n[~0m7]\r\nA=120202,00000000,0\r\n";
constexpr const char* kUkulele = "[~0(major)]\r\nC=2225,0000000000,0\r\n";

class ChordConversion : public harmony_test::HarmonyFolder {
protected:
    void SetUp() override {
        HarmonyFolder::SetUp();
        place(quorbel::kDefaultSuffixFile, kSuffixes);
        place(quorbel::kDefaultChordConvertFile, kConversions);
        place(quorbel::kDefaultGuitarFretFile, kGuitar);
        place(quorbel::kDefaultUkuleleFretFile, kUkulele);
        // The table is shared, and two of the tests empty it, so it is read again for each test,
        // after its file has been placed.
        table().ReadSurfixInfos(quorbel::kDefaultHarmonyFolder, quorbel::kDefaultSuffixFile);
    }
    static CChordSurfixProc& table() { return quorbel::chordSurfixTable(); }
};

// Letters count from 0 for C to 6 for B; accidental 1 is sharp and 2 is flat. Spellings that fall
// on a white key come out as that key: C flat is 16 (B), E sharp is 7 (F). Accidental 3 is
// ignored, and letters outside 0 to 6 give 0, which is C.
TEST(ChordOldRoots, LetterAndAccidentalToRootNumber) {
    struct Case {
        int letter, accidental;
        std::int16_t root;
    };
    for (const Case& c : std::vector<Case>{{0, 0, 0}, {0, 2, 16}, {6, 1, 0}, {2, 1, 7}, {3, 2, 6}, {5, 2, 12},
                                           {1, 1, 4}, {6, 0, 16}, {4, 3, 10}, {7, 0, 0}, {-1, 1, 0}})
        EXPECT_EQ(CChordSymbol::RootNoFromOldVersion(c.letter, c.accidental), c.root) << c.letter << "/" << c.accidental;
}

// A key without an entry in the conversion file becomes the full name itself. Notes arrive as
// letter and accidental and leave as table numbers, where a bass is one higher than the same note
// as a root because 0 means no bass. For "sus", letter 4 is G, root 10, and letter 6 is B, root 16
// and so bass 17.
TEST_F(ChordConversion, ImportedChords) {
    struct Case {
        const char* key;
        int rootLetter, rootAccidental, bassLetter, bassAccidental, diagramWord;
        std::int16_t root, bass;
        const char* fullName;
        Steps steps;
        std::int16_t y;
    };
    // Steps missing from the entry become 4, 3 and are not taken from the suffix table: "sus4"
    // gets 4, 3 here although the table lists 5, 2.
    const std::vector<Case> cases = {
        {"min7", 5, 0, -1, 0, 0, 13, 0, "m~7", {3, 4, 3}, 100},
        {"unknown9", 0, 0, -1, 0, 0, 0, 0, "unknown9", {4, 3}, 100},     // the key itself, steps 4, 3
        {"", 0, 0, -1, 0, 0, 0, 0, "(major)", {4, 3}, 100},
        {"maj", 0, 0, -1, 0, 0, 0, 0, "(major)", {4, 3}, 100},          // empty full name
        {"sus", 4, 0, 6, 0, 0, 10, 17, "sus4", {4, 3}, 100},            // no steps given
        {"noSteps", 4, 0, 4, 0, 0, 10, 0, "m", {4, 3}, 100},            // bass equal to the root: none
        {"", 0, 0, 0, 1, 1, 0, 2, "(major)", {4, 3}, 76},               // shown diagram: 24 units up
        {"", 0, 0, -1, 0, 2, 0, 0, "(major)", {4, 3}, 100},             // only the word 1 shows it
        {"", 6, 1, 6, 2, 0, 0, 16, "(major)", {4, 3}, 100},             // B# is C; Bb as the bass
    };
    for (const Case& c : cases) {
        CChordSymbol chord;
        chord.m_nKind = MsgKind::Chord;
        chord.m_nY = 100;
        chord.m_nRootNo = static_cast<std::int16_t>(c.rootLetter);
        chord.m_nBassNo = static_cast<std::int16_t>(c.bassLetter);
        // The low byte carries the root's accidental and the high byte the bass's: sharp and flat
        // in the last row make 1 + 2 * 256 = 513.
        chord.m_wValue = static_cast<std::uint16_t>(c.rootAccidental | (c.bassAccidental << 8));
        chord.m_bShowFret = c.diagramWord;
        chord.m_pRhythm = std::make_unique<CRhythm>();
        EXPECT_EQ(chord.MakeFromEncChordSymbol(c.key), 1);
        EXPECT_EQ(chord.m_nKind, MsgKind::ChordSymbol) << c.key;
        EXPECT_EQ(chord.m_nRootNo, c.root) << c.key;
        EXPECT_EQ(chord.m_nBassNo, c.bass) << c.key;
        EXPECT_EQ(chord.m_Surfix.GetRealName(), c.fullName) << c.key;
        EXPECT_EQ(chord.m_Surfix.m_Info.steps(), c.steps) << c.key;
        EXPECT_EQ(chord.m_nY, c.y) << c.key;
        EXPECT_EQ(chord.m_bShowFret, c.diagramWord == 1 ? 1 : 0) << c.key;
        EXPECT_EQ(chord.m_bShowName, 1);
        EXPECT_EQ(chord.m_pRhythm, nullptr);
    }
    // The diagram of the chord comes from the guitar profile.
    CChordSymbol c;
    c.m_nBassNo = -1;
    c.MakeFromEncChordSymbol("");
    EXPECT_EQ(c.m_FretBoard.m_FretInfo, fret_shapes::cShape());
}

// Unlike the import by key, a suffix found in the table brings its own steps here, so sus4 gets 5,
// 2. Unknown text such as "maj7/9" stays as the name with steps 4, 3.
TEST_F(ChordConversion, OldChordNames) {
    struct Expected {
        std::int16_t root, bass;
        const char* fullName;
        Steps steps;
    };
    const std::vector<Expected> expected = {
        {1, 16, "m7~(9,11)", {3, 4, 3, 4, 3}},  // C#m7(9,11)/Bb: text "m7911", converted by the profile
        {13, 11, "m7", {3, 4, 3}},              // Am7/G
        {0, 0, "(major)", {4, 3}},              // a blank root and no text: " (major)"
        {0, 0, "maj7/9", {4, 3}},               // unknown: analysed, the steps of "(major)"
        {0, 0, "9", {4, 3}},                    // C(9
        {0, 0, "9", {4, 3}},                    // C(9,)
        {5, 16, "sus4", {5, 2}},                // Ebsus4/Bb
        {10, 0, "(major)", {4, 3}},             // G
    };
    const auto& names = old_chord_names::kind23Names();
    // Rows pair with the names by position, so a different count must stop the test before
    // expected[i] is read.
    ASSERT_EQ(names.size(), expected.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        CChordSymbol chord;
        old_chord_names::fill(chord, names[i]);
        EXPECT_EQ(chord.MakeFromOldChordSymbol(), 1);
        EXPECT_EQ(chord.m_nKind, MsgKind::ChordSymbol) << names[i].text;
        EXPECT_EQ(chord.m_nRootNo, expected[i].root) << names[i].text;
        EXPECT_EQ(chord.m_nBassNo, expected[i].bass) << names[i].text;
        EXPECT_EQ(chord.m_Surfix.GetRealName(), expected[i].fullName) << names[i].text;
        EXPECT_EQ(chord.m_Surfix.m_Info.steps(), expected[i].steps) << names[i].text;
        EXPECT_EQ(chord.m_bShowName, 1);
        EXPECT_EQ(chord.m_bShowFret, 0);
    }
}

// For this kind the head starts with the whole name as text, and m_dwLinkID holds its length,
// which keeps the rows behind it out of the name. The root is parsed off the front first. "G/B/D"
// then leaves "/B/D", which splits at its second slash into suffix "/B" and bass D, number 4.
TEST_F(ChordConversion, OldFretDataCarriesTheWholeName) {
    struct Case {
        const char* name;
        std::int16_t root, bass;
        const char* fullName;
    };
    const std::vector<Case> cases = {
        {"Am7/G", 13, 11, "m7"},
        {"C/", 0, 0, "/"},          // a slash at the end does not split
        {"C/G", 0, 0, "/G"},        // the rest's first character is not searched for the slash
        {"Dbm7/9", 2, 0, "m7/9"},   // a digit after the slash is no bass
        {"Hm", 0, 0, "Hm"},         // no root letter: the text stays whole
        {"G/B/D", 10, 4, "/B"},     // the first slash after the rest's first character splits
    };
    for (const Case& c : cases) {
        CChordSymbol chord;
        chord.m_nKind = MsgKind::FretData;
        const std::string name = c.name;
        std::vector<std::uint8_t> head(name.begin(), name.end());
        head.insert(head.end(), {1, 2, 4, 8, 0, 0, 0, 0});  // finger and arc rows
        chord.SetHead(static_cast<short>(head.size()), head.data());
        chord.m_dwLinkID = static_cast<std::uint32_t>(name.size());
        chord.MakeFromOldChordSymbol();
        EXPECT_EQ(chord.m_nRootNo, c.root) << c.name;
        EXPECT_EQ(chord.m_nBassNo, c.bass) << c.name;
        EXPECT_EQ(chord.m_Surfix.GetRealName(), c.fullName) << c.name;
        EXPECT_EQ(chord.m_bShowFret, 1) << c.name;
    }
    // Its diagram is read from the guitar profile: Am7 has one.
    CChordSymbol chord;
    chord.m_nKind = MsgKind::FretData;
    const std::uint8_t head[] = {'A', 'm', '7'};
    chord.SetHead(3, head);
    chord.m_dwLinkID = 3;
    chord.MakeFromOldChordSymbol();
    EXPECT_FALSE(chord.m_FretBoard.m_FretInfo.IsFretEmpty());
}

// The head holds the suffix text, then each tension as a length byte and its text, then the bass
// letter. Lengths and counts are cut to the bytes that remain: a tension length of 200 with one
// byte left yields "9", which joins "m7" as "m79".
TEST_F(ChordConversion, DamagedHeadsConvertWhatFits) {
    struct Case {
        const char* name;
        std::uint32_t suffixLength;
        std::int16_t tensions;
        std::int16_t bassAccidental;
        std::vector<std::uint8_t> head;
        const char* text;
        std::int16_t bass;
    };
    const std::vector<Case> cases = {
        {"suffix longer than the head", 1000, 0, 0, {'m', '7'}, "m7", 0},
        {"tension longer than the head", 2, 1, 0, {'m', '7', 200, '9'}, "m79", 0},
        {"more tensions than bytes", 0, 300, 0, {1, '9', 1}, "9", 0},
        {"no room for the bass letter", 2, 0, 1, {'m', '7'}, "m7", 0},
        {"bass letter beyond B names C, the root itself", 2, 0, 0, {'m', '7', 9}, "m7", 0},
        {"no head", 4, 2, 0, {}, "(major)", 0},
    };
    for (const Case& c : cases) {
        CChordSymbol chord;
        old_chord_names::fill(chord, {c.name, 0, 0, c.suffixLength, c.tensions, c.bassAccidental, c.head});
        EXPECT_EQ(chord.MakeFromOldChordSymbol(), 1) << c.name;
        EXPECT_EQ(chord.m_Surfix.GetShortName(), c.text) << c.name;
        EXPECT_EQ(chord.m_nBassNo, c.bass) << c.name;
    }
}

// Two groups in parentheses change places, and the one that came first gets a "~" in front:
// "7(-5)(b9)" becomes "7~(b9)~(-5)". Texts with "(major)" or "(Major)" end up empty, and
// unbalanced or reversed parentheses leave the text as it was.
TEST_F(ChordConversion, OldSuffixTexts) {
    struct Case {
        const char* old;
        const char* fullName;
    };
    for (const Case& c : std::vector<Case>{{"m7(b9)", "m7~(b9)"},
                                           {"7(+5)(9)", "7(9)~(+5)"},
                                           {"7(b9)(#11)", "7(#11)~(b9)"},
                                           {"7(-5)(b9)", "7~(b9)~(-5)"},
                                           {"(major)", ""},
                                           {"m(Major)7", ""},
                                           {"sus4", "sus4"},
                                           {"m7(b5", "m7(b5"},
                                           {"m7)(9", "m7)(9"}}) {
        CChordSymbol chord;
        chord.AnalyzeOldSurfixName(c.old);
        EXPECT_EQ(chord.m_Surfix.GetRealName(), c.fullName) << c.old;
    }
    CChordSymbol chord;
    std::string name = "m7911";
    // The string is changed in place. 1 reports an entry in the second section of the conversion
    // file; 0 leaves the string untouched.
    EXPECT_EQ(chord.ConvertSurfixFromOld(name), 1);
    EXPECT_EQ(name, "m7~(9,11)");
    name = "m7";
    EXPECT_EQ(chord.ConvertSurfixFromOld(name), 0);
    EXPECT_EQ(name, "m7");
}

// A match by short name wins over one by full name: "m~7" has an entry of its own, yet it turns
// into m7, which is listed earlier.
TEST_F(ChordConversion, SuffixRealignedWithTheTable) {
    struct Case {
        const char* name;
        const char* fullName;
        Steps steps;
    };
    for (const Case& c : std::vector<Case>{{"", "(major)", {4, 3}},
                                           {"m 7", "m7", {3, 4, 3}},
                                           {"m_7", "m7", {3, 4, 3}},        // found by its short name
                                           {"m~7", "m7", {3, 4, 3}},        // the first suffix with that short name
                                           {"add9", "add9", {9}}}) {        // unknown: steps stay
        CChordSymbol chord;
        chord.m_Surfix.SetRealName(c.name);
        // Step 9 marks the old steps, so it shows whether the table's steps replaced them.
        chord.m_Surfix.InfoFromString("9");
        chord.CorrectSufixInfo();
        EXPECT_EQ(chord.m_Surfix.GetRealName(), c.fullName) << c.name;
        EXPECT_EQ(chord.m_Surfix.m_Info.steps(), c.steps) << c.name;
    }
    // An empty table loads the default file on the full-name search.
    table().DeleteAllSurfixes();
    CChordSymbol chord;
    chord.m_Surfix.SetRealName("sus4");
    chord.CorrectSufixInfo();
    EXPECT_EQ(chord.m_Surfix.m_Info.steps(), (Steps{5, 2}));
}

TEST_F(ChordConversion, WithoutACurrentFolderNothingIsRead) {
    quorbel::engineContext().globals.szCurDirectory.clear();
    // The files still exist on disk, so a count of 0 at the end shows that the empty folder name
    // is what stops the loading.
    table().DeleteAllSurfixes();
    CChordSymbol chord;
    chord.m_nBassNo = -1;
    chord.m_bShowFret = 1;
    EXPECT_EQ(chord.MakeFromEncChordSymbol("min7"), 1);
    EXPECT_EQ(chord.m_Surfix.GetRealName(), "min7");
    EXPECT_TRUE(chord.m_FretBoard.m_FretInfo.IsFretEmpty());
    EXPECT_EQ(table().GetCount(), 0u);
    EXPECT_EQ(chord.fretProfilePath(), "");
}

TEST_F(ChordConversion, UkuleleDiagramsComeFromTheirOwnProfile) {
    CChordSymbol chord;
    // The type chooses both the profile path and the field that is filled. Both fret files have a
    // C entry in a section of the same name, so the compared shape tells which one was read.
    chord.m_FretBoard.m_wType = kFretUkulele;
    chord.m_Surfix.SetRealName("(major)");
    EXPECT_EQ(chord.ReadFretInfo(chord.fretProfilePath()), 1);
    EXPECT_EQ(chord.m_FretBoard.m_FretUkuleleInfo, fret_shapes::ukuleleC());
    EXPECT_TRUE(chord.m_FretBoard.m_FretInfo.IsFretEmpty());
}

}  // namespace
