#include "engine/model/glyph_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

TEST(MusicGlyphChar, CodesFrom241To249AreUsedAsTheyAre) {
    for (int code = 0; code <= 255; ++code) {
        const char16_t expected = (code >= 241 && code <= 249) ? char16_t(code) : char16_t(0x100 + code);
        EXPECT_EQ(musicGlyphChar(std::uint8_t(code)), expected) << "code " << code;
    }
    static_assert(musicGlyphChar(0xF1) == u'\u00F1' && musicGlyphChar(0xF9) == u'\u00F9');
    static_assert(musicGlyphChar(0xF0) == u'\u01F0' && musicGlyphChar(0xFA) == u'\u01FA');
}

TEST(TableAt, IndexOutsideTheTableGivesNoGlyph) {
    struct Case {
        long index;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {0, 0xD6}, {8, 0xD9}, {9, 0x00}, {10, kNoGlyph}, {-1, kNoGlyph},
        {std::numeric_limits<long>::min(), kNoGlyph}, {std::numeric_limits<long>::max(), kNoGlyph},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tableAt(codeStdHead, c.index), c.expected) << "index " << c.index;

    EXPECT_EQ(tableAt(codeBoardUkulele, 2), 0x0023);
    EXPECT_EQ(tableAt(codeBoardUkulele, 4), 0);
}

TEST(TableAt, NestedAndRecordTablesFallBackToEmpty) {
    EXPECT_EQ(tableAt(tableAt(codeBracket, 1), 0), 0x3E);
    EXPECT_EQ(tableAt(tableAt(codeBracket, 2), 0), kNoGlyph);   // no bracket kind 2
    EXPECT_EQ(tableAt(tableAt(codeBarLine, 1), 7), kNoGlyph);   // no bar type 7
    const STMARK none = tableAt(ClefTB, 12);
    EXPECT_EQ(none.mainCode, kNoGlyph);
    EXPECT_EQ(none.secondCode, kNoGlyph);
    EXPECT_EQ(tableAt(MarkTB, -3).mainCode, kNoGlyph);
    EXPECT_EQ(tableAt(tableAt(tableAt(nKeyPos, 0), 8), 0), 0);  // clef type 9 has no key row
}

// The drawing routines' choices, read through the tables as they read them.
TEST(GlyphTables, NoteHeadsFlagsAndClefsAsTheRoutinesPickThem) {
    // Whole note: head D7, no flag. Eighth with stem up: head D9, flag BF; stem down: C5.
    EXPECT_EQ(tableAt(codeStdHead, 1), 0xD7);
    EXPECT_EQ(tableAt(codeUpTail, 1), kNoGlyph);
    EXPECT_EQ(tableAt(codeStdHead, 4), 0xD9);
    EXPECT_EQ(tableAt(codeUpTail, 4), 0xBF);
    EXPECT_EQ(tableAt(codeDownTail, 4), 0xC5);
    EXPECT_EQ(tableAt(codeUpTail, 2), kNoGlyph);  // half notes never get a flag

    // Treble clef an octave higher: the treble glyph and the small 8 above it; clef type 0 draws nothing.
    const STMARK octave = tableAt(ClefTB, 5);
    EXPECT_EQ(octave.mainCode, 0x26);
    EXPECT_EQ(octave.secondCode, 0x87);
    EXPECT_EQ(octave.yOffset, -46);
    EXPECT_EQ(tableAt(ClefTB, 0).mainCode, kNoGlyph);
    EXPECT_EQ(tableAt(ClefTB, 4).yOffset, -8);  // tenor C one space above alto C

    // The small 8 of the octave clefs is the tuplet digit 8; fingering marks are the small digits.
    EXPECT_EQ(octave.secondCode, tableAt(codeTuplet, 8));
    for (int digit = 0; digit <= 5; ++digit)
        EXPECT_EQ(tableAt(MarkTB, 41 + digit).mainCode, tableAt(codeSmallDigit, digit)) << digit;
}

TEST(GlyphTables, KeySignaturePositions) {
    struct Case {
        int kind;  // 1 sharps, 2 flats
        int clef;
        std::array<std::int16_t, 3> firstThree;
    };
    const Case cases[] = {
        {2, 2, {-2, -5, -1}},  // three flats, bass clef
        {1, 1, {-8, -5, -9}},  // three sharps, treble clef
        {1, 4, {-2, -6, -3}},  // tenor sharps start low
        {2, 8, {-4, -7, -3}},  // percussion keeps the treble places
    };
    for (const Case& c : cases)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(nKeyPos[c.kind - 1][c.clef - 1][i], c.firstThree[i]) << c.kind << "/" << c.clef << "/" << i;
}

TEST(GlyphTables, CodesListIsDistinctAndExcludesNonGlyphs) {
    const std::vector<std::uint8_t> codes = tableGlyphCodes();
    ASSERT_FALSE(codes.empty());
    for (std::size_t i = 1; i < codes.size(); ++i)
        EXPECT_LT(codes[i - 1], codes[i]);
    EXPECT_EQ(codes.front(), 0x20);  // the blank of the grace-slash table
    // Every dynamic, including the codes 241..249 addressed as themselves, is listed.
    for (int type = 1; type <= 16; ++type)
        EXPECT_TRUE(std::binary_search(codes.begin(), codes.end(), tableAt(CodeDyn, type))) << type;
}

}  // namespace
