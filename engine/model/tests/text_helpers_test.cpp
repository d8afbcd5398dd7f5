/*
 * Checks the text helpers that need no device: character codes, searches, length-prefixed strings
 * in memory, file names and default fonts. Several of them report through two channels, a return
 * value and an in-out argument such as a position or the text itself. The tables therefore check
 * both, including what the argument holds after a failure.
 */
#include "engine/model/text_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Digits map to 0 to 9 and letters of either case to 10 to 35; other characters give 255. The way
// back yields capitals only, and '*' from 36 upwards.
TEST(TextHelpers, CharacterConversions) {
    struct Case {
        char c;
        unsigned char value;
    };
    for (const Case& k : {Case{'0', 0}, Case{'9', 9}, Case{'A', 10}, Case{'a', 10}, Case{'z', 35}, Case{'Z', 35},
                          Case{'#', 255}, Case{'\0', 255}})
        EXPECT_EQ(AsciiToBYTE(k.c), k.value) << k.c;
    EXPECT_EQ(BYTEToAscii(0), '0');
    EXPECT_EQ(BYTEToAscii(10), 'A');
    EXPECT_EQ(BYTEToAscii(35), 'Z');
    EXPECT_EQ(BYTEToAscii(36), '*');
    EXPECT_EQ(BYTEToAscii(255), '*');
    // Only '#', lower-case 'b' and '$' become accidentals; a capital 'B' passes through, so a note
    // name is not taken for a flat.
    EXPECT_EQ(AsciiToAcci('#'), kGlyphSharp);
    EXPECT_EQ(AsciiToAcci('b'), kGlyphFlat);
    EXPECT_EQ(AsciiToAcci('$'), kGlyphNatural);
    EXPECT_EQ(AsciiToAcci('B'), 'B');
    // The first two calls each add 1 and the last two add 0: the digit is not lower case either.
    EXPECT_EQ(IsUpperCase('Q') + IsLowerCase('q') + IsUpperCase('q') + IsLowerCase('1'), 2);
    // Codes move up by 256, so 0x26 becomes 0x126. Of the values tried, 245 alone keeps its code.
    EXPECT_EQ(musicGlyphChar(0x26), 0x126);
    EXPECT_EQ(musicGlyphChar(245), 245);
    EXPECT_EQ(musicGlyphChar(240), 240 + 256);
    EXPECT_EQ(musicGlyphChar(250), 250 + 256);
}

// The search starts at pos and moves it to the match: in "7sus4(b9)" the bracket is at index 5.
// Without a match, or with a start outside the text, the result is 0 and pos is left as it was.
TEST(TextHelpers, FindFirstMatchChar) {
    struct Case {
        std::string text, set;
        int pos;
        char result;
        int posAfter;
    };
    const Case cases[] = {
        {"7sus4(b9)", "(#b", 0, '(', 5},
        {"7sus4(b9)", "b(", 6, 'b', 6},
        {"C7", "#b", 0, 0, 0},
        {"", "#", 0, 0, 0},
        {"C#", "", 0, 0, 0},
        {"C#", "#", 5, 0, 5},
        {"C#", "#", -1, 0, -1},
    };
    for (const Case& c : cases) {
        int pos = c.pos;
        EXPECT_EQ(FindFirstMatchChar(c.text, c.set, pos), c.result) << c.text << " " << c.pos;
        EXPECT_EQ(pos, c.posAfter) << c.text;
    }
}

// Cuts the first bracketed part, brackets included, out of the text. Reversed or unclosed brackets
// return 0 and leave the text whole, and a second pair stays for a later call.
TEST(TextHelpers, GetStringInBracket) {
    struct Case {
        std::string text;
        int result;
        std::string out, rest;
    };
    const Case cases[] = {
        {"7(b9)sus", 1, "(b9)", "7sus"},
        {"7)b9(", 0, "", "7)b9("},
        {"7(b9", 0, "", "7(b9"},
        {"(a)(b)", 1, "(a)", "(b)"},
    };
    for (const Case& c : cases) {
        std::string text = c.text, out;
        EXPECT_EQ(GetStringInBracket(out, text), c.result) << c.text;
        EXPECT_EQ(out, c.out) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

// Texts follow one another in one buffer, and the position moves past each one read. The
// 300-character text does not fit a one-byte length, and the empty one must read as a success.
TEST(TextHelpers, MemoryTextsRoundTripAndRefuseTruncation) {
    platform::ByteWriter out;
    unsigned long written = 0;
    const std::string longText(300, 'x');
    WriteCStringToMem(out, &written, "abc");
    WriteCStringToMem(out, &written, longText);
    WriteCStringToMem(out, &written, "");
    EXPECT_EQ(written, out.size());
    const std::vector<std::uint8_t> bytes = out.take();

    unsigned long pos = 0;
    std::string text;
    EXPECT_EQ(ReadCStringFromMem(bytes, &pos, text), 1);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(ReadCStringFromMem(bytes, &pos, text), 1);
    EXPECT_EQ(text, longText);
    EXPECT_EQ(ReadCStringFromMem(bytes, &pos, text), 1);
    EXPECT_EQ(text, "");
    EXPECT_EQ(pos, bytes.size());
    // At the end of the buffer the read fails, which tells it apart from an empty text.
    EXPECT_EQ(ReadCStringFromMem(bytes, &pos, text), 0);

    // "abc" takes 5 bytes, 2 for the length and 3 for the text, so cuts of 0 to 4 are all too
    // short. The position must not move on failure.
    for (std::size_t cut = 0; cut < 5; ++cut) {
        unsigned long p = 0;
        EXPECT_EQ(ReadCStringFromMem(std::span(bytes).first(cut), &p, text), 0) << cut;
        EXPECT_EQ(p, 0u);
    }
    // The length is signed: these two bytes read as -1 and are refused.
    const std::vector<std::uint8_t> negative = {0xFF, 0xFF, 'a'};
    unsigned long p = 0;
    EXPECT_EQ(ReadCStringFromMem(negative, &p, text), 0);
}

// Both searches begin after the given index and compare whole strings, so "Pian" finds nothing.
// The case-sensitive one stops at the end; the other goes round and may return the start index
// itself.
TEST(TextHelpers, ListSearches) {
    const std::vector<std::string> items = {"Piano", "piano", "Violin", "Piano"};
    EXPECT_EQ(FindStringWithCase(items, -5, "Piano"), 0);
    EXPECT_EQ(FindStringWithCase(items, 0, "Piano"), 3);
    EXPECT_EQ(FindStringWithCase(items, -1, "piano"), 1);
    EXPECT_EQ(FindStringWithCase(items, 3, "Piano"), -1);
    EXPECT_EQ(FindStringWithCase(items, -1, "Pian"), -1);
    EXPECT_EQ(FindStringExactNoCase(items, -1, "VIOLIN"), 2);
    EXPECT_EQ(FindStringExactNoCase(items, 2, "violin"), 2);  // wraps round to the start
    EXPECT_EQ(FindStringExactNoCase(items, 0, "PIANO"), 1);
    EXPECT_EQ(FindStringExactNoCase({}, -1, "x"), -1);
}

// The base folder is matched without regard to case, and the separator after it is dropped. Both
// slash styles work.
TEST(TextHelpers, FileNames) {
    std::string path = "C:\\A\\B\\x.kvc";
    EXPECT_EQ(GetRelativeFileName(path, "c:\\a"), 1);
    EXPECT_EQ(path, "B\\x.kvc");

    path = "/home/u/Scores/song.kvc";
    EXPECT_EQ(GetRelativeFileName(path, "/home/u"), 1);
    EXPECT_EQ(path, "Scores/song.kvc");

    // A path outside the folder, or one equal to it, returns 0 and also empties the path, so
    // callers must keep a copy if they still need it.
    path = "C:\\Other\\x.kvc";
    EXPECT_EQ(GetRelativeFileName(path, "c:\\a"), 0);
    EXPECT_EQ(path, "");
    path = "C:\\";
    EXPECT_EQ(GetRelativeFileName(path, "C:\\"), 0);
    EXPECT_EQ(path, "");

    // Returns the folder with its closing separator and leaves only the name in the argument;
    // without a folder the result is empty.
    path = "song.kvc";
    EXPECT_EQ(AnalyzeFileName(path), "");
    EXPECT_EQ(path, "song.kvc");
    path = "C:\\A\\song.kvc";
    EXPECT_EQ(AnalyzeFileName(path), "C:\\A\\");
    EXPECT_EQ(path, "song.kvc");
    path = "/tmp/a/song.kvc";
    EXPECT_EQ(AnalyzeFileName(path), "/tmp/a/");
    EXPECT_EQ(path, "song.kvc");
}

// Sizes are tenths of a point and their sign does not matter: 120 at 96 dpi gives -16, and -100 at
// 72 dpi gives -10. Flags 0x8 and 0x1 together mean bold italic, 0x6 means underline and
// strike-out with the light weight 300.
TEST(TextHelpers, DefaultLogFont) {
    LOGFONTA lf;
    EXPECT_EQ(GetDefaultLogFont(lf, 120, "TessarinC", 0x8 | 0x1, 96), 1);
    EXPECT_EQ(lf.lfHeight, -16);  // 12 points at 96 dpi
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfUnderline, 0);
    EXPECT_EQ(lf.lfCharSet, 1);
    EXPECT_EQ(lf.lfPitchAndFamily, 16);
    EXPECT_EQ(lf.faceName(), "TessarinC");
    GetDefaultLogFont(lf, -100, "x", 0x6, 72);
    EXPECT_EQ(lf.lfHeight, -10);
    EXPECT_EQ(lf.lfWeight, 300);
    EXPECT_EQ(lf.lfStrikeOut, 1);
    EXPECT_EQ(lf.lfUnderline, 1);
}

}  // namespace
