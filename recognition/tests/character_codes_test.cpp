// The word recogniser's code tables, case pattern, language costs and the fixed-point tables it reads.
#include <gtest/gtest.h>

#include <string>

#include "recognition/text/character_codes.h"
#include "recognition/text/classification.h"
#include "recognition/text/text_lines.h"
#include "recognition/text/word_decoding.h"

namespace recognition {
namespace {

// Compares whole property words, so one changed bit fails. Near neighbours can differ: 1, I, i and
// l carry the bit 0x10000 that the other digits and letters listed lack, and 215 breaks the run of
// letter codes that 216 belongs to.
TEST(CharacterCodes, PropertiesFollowTheTable) {
    struct Case {
        // An int, so that a failure prints the code as a number; a std::uint8_t would be streamed
        // as a character.
        int code;
        std::uint32_t value;
    };
    // The first and last code of every row of the property table, and codes between ranges.
    const Case cases[] = {
        {0, 0xc000},       {32, 0xc000},       {94, 0xc000},       {128, 0xc000},      {247, 0xc000},
        {150, 0x1c000},    {188, 0x40c000},    {190, 0x40c000},    {48, 0x40003238},   {50, 0x40003238},
        {57, 0x40003238},  {49, 0x40013238},   {43, 0x4000a228},   {92, 0x4000c000},   {42, 0x4000c020},
        {47, 0x4000c420},  {38, 0x4000f000},   {45, 0x40018c2c},   {143, 0x4001c000},  {152, 0x4001c800},
        {61, 0x4001e020},  {65, 0x40023107},   {72, 0x40023107},   {74, 0x40023107},   {223, 0x40023107},
        {73, 0x40033107},  {97, 0x40043107},   {106, 0x40043107},  {109, 0x40043107},  {255, 0x40043107},
        {105, 0x40053107}, {108, 0x40053107},  {163, 0x4020f000},  {123, 0x4028c000},  {148, 0x4029c000},
        {37, 0x4040c000},  {125, 0x4050c000},  {149, 0x4051c000},  {58, 0x4051c020},   {33, 0x4051f000},
        {145, 0x4059c000}, {34, 0x4079c000},   {39, 0x4079c004},   {215, 0xc000},      {216, 0x40023107},
    };
    for (const Case& c : cases) EXPECT_EQ(CharacterPropertiesOf(static_cast<std::uint8_t>(c.code)), c.value) << "code " << c.code;
}

TEST(CharacterCodes, AcceptedSetAndSingleCosts) {
    // The counter is an int because an 8-bit one would wrap before reaching 256. Every code is
    // checked both ways, so a wrongly accepted code fails as surely as a missing one.
    for (int c = 0; c < 256; ++c) {
        const bool sign = c == 144 || c == 145 || c == 148 || c == 149 || c == 162 || c == 163 || c == 165 || c == 167 ||
                          c == 168 || c == 171 || c == 172 || c == 175 || c == 176 || c == 177 || c == 181 || c == 182 ||
                          c == 183 || c == 184 || c == 187 || c == 215 || c == 247;
        EXPECT_EQ(IsAcceptedCharacter(static_cast<std::uint8_t>(c)), (c >= 33 && c <= 126) || sign) << c;
    }
    // Codes 20, 24, 28 and 32 climb by 21 from 0, and 4, 8, 12 and 16 climb by 21 from 172, while
    // 1 and 19 cost the full 255.
    const std::pair<int, int> costs[] = {{20, 0}, {24, 21}, {28, 42}, {32, 63}, {38, 80}, {64, 80}, {42, 90}, {247, 90},
                                         {35, 110}, {255, 110}, {33, 130}, {191, 130}, {131, 150}, {139, 150}, {4, 172},
                                         {8, 193}, {0, 206}, {12, 214}, {16, 235}, {1, 255}, {19, 255}, {127, 0}, {160, 0}};
    for (const auto& [code, cost] : costs) EXPECT_EQ(SingleCharacterCost(static_cast<std::uint8_t>(code)), cost) << code;
}

TEST(CharacterCodes, CasePatternIsATransitionTable) {
    struct Case {
        const char* text;
        bool accepted;
    };
    // Acceptance depends on the order of characters, not just on which occur: "1a" passes but
    // "12th" fails, "x4" passes but "x4y" fails, and "~" fails alone but passes after "ab". Empty
    // text is accepted.
    const Case cases[] = {
        {"Cmaj7", true},  {"F#m7", true},  {"word", true},   {"Word", true},   {"WORD", true},   {"1999", true},
        {"12th", false},   {"3.5", true},   {"(word)", true}, {"word.", true},  {"wOrd", false},  {"w0rd", false},
        {"1a", true},    {"~", false},    {"ab~", true},    {"A1", true},    {"Bb/D", false},  {"a-b", true},
        {"Ab-C", false},  {"x4", true},    {"x4y", false},   {"'tis", true},   {"", true},       {"12A", true},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckCasePattern(c.text), c.accepted) << c.text;
}

TEST(CharacterCodes, MarkTables) {
    EXPECT_TRUE(IsOpeningMark("(\"'"));
    EXPECT_TRUE(IsOpeningMark("["));
    EXPECT_FALSE(IsOpeningMark(")"));
    EXPECT_TRUE(IsClosingMark("...\""));  // compared on the first three characters
    EXPECT_TRUE(IsClosingMark(":-"));
    EXPECT_FALSE(IsClosingMark("(("));
    // The result is 0 where no confusable sequence starts at the index; "rn" at index 2 of "barn"
    // gives 2 and the single "d" gives 1.
    EXPECT_EQ(ConfusableSequenceAt("barn", 2), 2u);
    EXPECT_EQ(ConfusableSequenceAt("dam", 0), 1u);
    EXPECT_EQ(ConfusableSequenceAt("xyz", 0), 0u);
    EXPECT_TRUE(ContainsDoubtfulText("corn"));
    EXPECT_FALSE(ContainsDoubtfulText("ABC"));
}

TEST(LanguageCost, ByModeAndLength) {
    for (const char* letter : {"a", "Q", "7", "%"}) EXPECT_EQ(LanguageCost(letter, 1), 5100) << letter;
    // In mode 1 seven letters still cost the same as one; the per-letter formula used further down
    // would give (40 * 7 + 10) * 102 = 29580.
    EXPECT_EQ(LanguageCost("abcdefg", 1), 5100);
    // The same formula written out: 4080 is 40 * 102 and 1020 is 10 * 102.
    EXPECT_EQ(LanguageCost("word", 2), 4080 * 4 + 1020);
    // From 32 characters the cost is flat in both modes. In mode 2 this is a drop, from 127500 at
    // 31 letters to 71400.
    EXPECT_EQ(LanguageCost(std::string(32, 'a'), 1), 71400);
    EXPECT_EQ(LanguageCost(std::string(32, 'a'), 2), 71400);
    EXPECT_EQ(LanguageCost(std::string(31, 'a'), 2), 4080 * 31 + 1020);
    // The ligatures count as two letters: 30 letters and one ligature are 32 characters.
    EXPECT_EQ(LanguageCost(std::string(30, 'a') + "\x9e", 2), 71400);
    // Lower-case, capitalised and upper-case words and numbers: (punctuation + 40 core + 10) * 102.
    EXPECT_EQ(LanguageCost("somewhere", 1), (40 * 9 + 10) * 102);
    EXPECT_EQ(LanguageCost("Somewhere", 1), (40 * 9 + 10) * 102);
    EXPECT_EQ(LanguageCost("SOMEWHERE", 1), (40 * 9 + 10) * 102);
    EXPECT_EQ(LanguageCost("123456789", 1), (40 * 9 + 10) * 102);
    // One opening and two closing marks at 20 each join the nine core letters: (20 + 40 + 360 +
    // 10) * 102 = 43860.
    EXPECT_EQ(LanguageCost("(somewhere),", 1), (20 * 1 + 20 * 2 + 40 * 9 + 10) * 102);
    // Mixed case is class 4: the length cost of the core.
    EXPECT_EQ(LanguageCost("someWhere", 1), (60 * 9 + 90) * 102);
}

TEST(LanguageCost, PunctuationInBothTablesCostsTwentyEach) {
    EXPECT_EQ(PunctuationCost("(\"", "\")"), 4 * 20);
    EXPECT_EQ(PunctuationCost("", ""), 0);
    // Not in a table: cheap marks 60 each, then 80 from the first that is not cheap.
    EXPECT_EQ(PunctuationCost("", ",\x27("), 60 + 60 + 80);
}

TEST(FixedTables, GaussianAndLikelihood) {
    std::array<std::uint8_t, 1024> g{};
    BuildGaussianTable(g);
    EXPECT_EQ(g[0], 255);
    // 155 is 255 * e^-0.5 rounded, so 256 steps are one standard deviation; at 1023, almost four
    // of them, the value rounds to 0.
    EXPECT_EQ(g[256], 155);
    EXPECT_EQ(g[1023], 0);
    EXPECT_EQ(LikelihoodOfCost(0), 10);
    EXPECT_EQ(LikelihoodOfCost(3000), 46);
    // Midway between the two costs above, and the mean of their results: (10 + 46) / 2 = 28.
    EXPECT_EQ(LikelihoodOfCost(1500), 28);
    EXPECT_EQ(LikelihoodOfCost(72000), 58289);
    // "No candidates" (96000) and negative inputs are held at the ends of the table.
    EXPECT_EQ(LikelihoodOfCost(96000), 58289);
    EXPECT_EQ(LikelihoodOfCost(-5), 10);
}

TEST(CandidateCost, HeldInsideTheRange) {
    // A template whose bias exceeds the distance gives cost 0, never a negative cost.
    EXPECT_EQ(CandidateCostOf(Candidate{100, 0, 5000, 'a', 0}), 0);
    // The first two numbers add up and the bias is taken off: 1000 + 200 - 100 = 1100, then scaled
    // by 9.
    EXPECT_EQ(CandidateCostOf(Candidate{1000, 200, 100, 'a', 0}), 1100 * 9);
    // The sum is held at 3072 before scaling, so 9000 costs 27648.
    EXPECT_EQ(CandidateCostOf(Candidate{9000, 0, 0, 'a', 0}), 3072 * 9);
}

TEST(TextCleanUp, QuotesAndLigatures) {
    // The literals are split because a hex escape takes every hex digit that follows: "\x90a"
    // would be read as one escape that is too large for a char.
    EXPECT_EQ(CleanRecognisedText("\x90" "a\x91"), "'a'");
    EXPECT_EQ(CleanRecognisedText("\x94q\x95"), "\"q\"");
    EXPECT_EQ(CleanRecognisedText("\x9e" "ne \x9f" "ag"), "fine flag");
    // Code 0x8f is dropped without leaving a space.
    EXPECT_EQ(CleanRecognisedText("a\x8f" "b"), "ab");
}

TEST(TextLineRecords, StyleClassAndWordCost) {
    std::array<std::int64_t, kStyleBits> sums{};
    sums.fill(100);
    EXPECT_EQ(StyleClassOf(sums), 0);  // first on ties
    // The index of the smallest sum is mapped to a class: 3 and 7 keep their own number, 8 and 9
    // share class 4, and 10 and 11 share class 6.
    for (const auto& [smallest, style] : {std::pair{3, 3}, {7, 7}, {8, 4}, {9, 4}, {10, 6}, {11, 6}}) {
        // Without the refill the 50 from an earlier round would stay and tie with the new one, and
        // the tie would go to the lower index.
        sums.fill(100);
        sums[static_cast<std::size_t>(smallest)] = 50;
        EXPECT_EQ(StyleClassOf(sums), style) << smallest;
    }
    EXPECT_EQ(TextWordCost(300, "a"), 300);
    EXPECT_EQ(TextWordCost(300, "word"), 198);   // 300 * 4^-0.3
    // Five characters count, so 300 * 5^-0.3 is about 185; without the digit it would equal the
    // four-letter result, 198.
    EXPECT_EQ(TextWordCost(300, "Cmaj7"), 185);  // digits count too
    EXPECT_EQ(TextWordCost(300, "--"), 600);     // without letters or digits: doubled
}

}  // namespace
}  // namespace recognition
