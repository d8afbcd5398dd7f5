/*
 * Checks the table that links root and bass numbers to names, semitones and list positions. Roots
 * run from 0 to 21; basses use the same notes shifted up by one, with 0 for no bass. List boxes
 * show the notes in another order, so a position has to go through the index functions before it
 * can serve as a number. The parser works on a caller's string and takes the note name off its
 * front.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/harmony/chord_list.h"
#include "engine/harmony/chord_root_bass.h"
#include "platform/ui/message_box.h"

namespace {

const CChordRtBsInfoProc& table = procChordRtBsInfo;

TEST(ChordRootBass, NamesPitchesAndListPositions) {
    // Bass 0 is no note; root 0 is C.
    EXPECT_EQ(table.GetBaseName(0), "");
    EXPECT_EQ(table.GetBaseMidiKey(0), -1);
    EXPECT_EQ(table.GetRootMidiKey(0), 0);
    EXPECT_EQ(table.GetRootName(0), "C");

    struct Position {
        int index;
        std::int16_t root;
        std::int16_t bass;
    };
    // Position 0 is B# in the root list (root 18) but "no bass" in the bass list, which is one
    // item longer. Position 22 is therefore past the end for roots and still H for basses.
    // Positions outside a list fall back to C: root 0, bass 1.
    for (const Position& p : std::vector<Position>{{0, 18, 0}, {1, 0, 19}, {21, 20, 18}, {22, 0, 21}, {-1, 0, 1}, {23, 0, 1}}) {
        EXPECT_EQ(table.GetRootNoFromIndex(p.index), p.root) << p.index;
        EXPECT_EQ(table.GetBaseNoFromIndex(p.index), p.bass) << p.index;
    }
    EXPECT_EQ(table.GetRootName(table.GetRootNoFromIndex(0)), "B#");
    EXPECT_EQ(table.GetBaseName(table.GetBaseNoFromIndex(22)), "H");

    struct Name {
        std::int16_t root;
        const char* name;
        const char* real;
        char accidental;
        int semitone;
    };
    // The real name turns a flat into the sharp of the same pitch, Db into C#, but Cb, Fb and E#
    // keep their own spelling.
    for (const Name& n : std::vector<Name>{{2, "Db", "C#", 'b', 1},
                                           {1, "C#", "C#", '#', 1},
                                           {5, "Eb", "D#", 'b', 3},
                                           {9, "Gb", "F#", 'b', 6},
                                           {12, "Ab", "G#", 'b', 8},
                                           {15, "Bb", "A#", 'b', 10},
                                           {17, "Cb", "Cb", 'b', 11},
                                           {21, "Fb", "Fb", 'b', 4},
                                           {20, "H", "H", '\0', 11},
                                           {19, "E#", "E#", '#', 5}}) {
        EXPECT_EQ(table.GetRootName(n.root), n.name);
        EXPECT_EQ(table.GetRealRootName(n.root), n.real) << n.name;
        EXPECT_EQ(table.GetRootTemp(n.root), n.accidental) << n.name;
        EXPECT_EQ(table.GetRootMidiKey(n.root), n.semitone) << n.name;
        // The same note as a bass.
        const auto bass = static_cast<std::int16_t>(n.root + 1);
        EXPECT_EQ(table.GetBaseName(bass), n.name);
        EXPECT_EQ(table.GetRealBaseName(bass), n.real) << n.name;
        EXPECT_EQ(table.GetBaseTemp(bass), n.accidental) << n.name;
        EXPECT_EQ(table.GetBaseMidiKey(bass), n.semitone) << n.name;
    }
}

TEST(ChordRootBass, NumbersOutsideTheTableNameNothing) {
    // 22 is the first invalid root, though it is a valid bass. At -32768, taking one off to turn a
    // bass into a root would leave the 16-bit range.
    for (std::int16_t root : {std::int16_t{-1}, std::int16_t{22}, std::int16_t{-32768}, std::int16_t{32767}}) {
        EXPECT_EQ(table.GetRootName(root), "") << root;
        EXPECT_EQ(table.GetRealRootName(root), "") << root;
        EXPECT_EQ(table.GetRootMidiKey(root), -1) << root;
        EXPECT_EQ(table.GetRootTemp(root), '\0') << root;
    }
    for (std::int16_t bass : {std::int16_t{-1}, std::int16_t{23}, std::int16_t{-32768}}) {
        EXPECT_EQ(table.GetBaseName(bass), "") << bass;
        EXPECT_EQ(table.GetRealBaseName(bass), "") << bass;
        EXPECT_EQ(table.GetBaseMidiKey(bass), -1) << bass;
        EXPECT_EQ(table.GetBaseTemp(bass), '\0') << bass;
    }
}

// The parser accepts capital C to G, A, B and X, and eats a following accidental. E# gives 8, the
// number of F, and not 20, the table's own E#. Text that does not start with such a letter is left
// whole, so "Hm" fails although the table has an H.
TEST(ChordRootBass, ParsingANoteNameFromTheFront) {
    struct Case {
        const char* text;
        std::int16_t bass;
        const char* rest;
    };
    const std::vector<Case> cases = {
        {"", 0, ""},         {"X", 0, ""},         {"Xq", 1, "q"},     {"Xb", 1, ""},
        {"C", 1, ""},        {"Cm", 1, "m"},       {"Cb", 1, ""},      {"B#", 1, ""},
        {"E#", 8, ""},       {"Fb", 7, ""},        {"Dbm7", 3, "m7"},  {"D#m", 5, "m"},
        {"Hm", 0, "Hm"},     {"cm", 0, "cm"},      {"G/B", 11, "/B"},  {"Bbmaj7", 16, "maj7"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(table.GetBaseNoFromStr(text), c.bass) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
        text = c.text;
        // A root of 0 stands for C as well as for no match; the remaining text tells "C" from
        // "Hm".
        EXPECT_EQ(table.GetRootNoFromStr(text), c.bass == 0 ? 0 : c.bass - 1) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

TEST(ChordRootBass, SemitoneTablesFollowTheEntries) {
    EXPECT_EQ(kRootSemitones[0], 0);    // C
    EXPECT_EQ(kRootSemitones[17], 11);  // Cb
    EXPECT_EQ(kRootSemitones[21], 4);   // Fb
    EXPECT_EQ(kBassSemitones[0], 0);    // no bass counts as C
    // The bass array has one extra entry in front. That entry is 0, whereas GetBaseMidiKey(0)
    // returns -1, so the loop compares basses from 1 upward.
    for (std::size_t r = 0; r < kChordRootCount; ++r) {
        EXPECT_EQ(kRootSemitones[r], table.GetRootMidiKey(static_cast<std::int16_t>(r))) << r;
        EXPECT_EQ(kBassSemitones[r + 1], kRootSemitones[r]) << r;
    }
}

TEST(ChordRootBass, BoxesHoldTheNamesInListOrder) {
    platform::ui::uiContext().reset();
    quorbel::MemoryListBox root;
    // Filling must clear the box first, or this item would make the count 23.
    root.add("stale");
    table.SetRootNamesToCombo(root);
    ASSERT_EQ(root.count(), 22);
    EXPECT_EQ(root.itemText(0), "B#");
    EXPECT_EQ(root.itemText(8), "E#");
    EXPECT_EQ(root.itemText(9), "Fb");
    EXPECT_EQ(root.itemText(21), "H");
    // Each position names the root GetRootNoFromIndex gives for it.
    for (int i = 0; i < root.count(); ++i) EXPECT_EQ(table.GetRootName(table.GetRootNoFromIndex(i)), root.itemText(i));

    quorbel::MemoryListBox bass;
    table.SetBaseNamesToList(bass);
    ASSERT_EQ(bass.count(), 23);
    EXPECT_EQ(bass.itemText(0), kDefaultNoBassText);
    EXPECT_EQ(bass.itemText(1), "B#");
    // Starts at 1 because item 0 shows a text for "no bass" while the name of bass 0 is empty.
    for (int i = 1; i < bass.count(); ++i) EXPECT_EQ(table.GetBaseName(table.GetBaseNoFromIndex(i)), bass.itemText(i));

    platform::ui::uiContext().strings = [](std::uint32_t id) -> std::optional<std::string> {
        if (id == kNoBassStringId) return "なし";
        return std::nullopt;
    };
    // The box is filled a second time, so the new first item also shows that the old items were
    // replaced. The UTF-8 text of the hook arrives as two double-byte characters.
    table.SetBaseNamesToCombo(bass);
    EXPECT_EQ(bass.itemText(0), "\x82\xC8\x82\xB5");  // code-page bytes, like every item
    platform::ui::uiContext().reset();
}

}  // namespace
