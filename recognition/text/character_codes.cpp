/*
 * Answers questions about one-byte character codes and short texts from fixed tables. Two range
 * lists are expanded on first use into arrays indexed by code, one of property bits and one of
 * costs. The mark, sequence and doubtful-text lists are searched linearly as byte strings. The
 * case-pattern check runs a small state machine over a text, and its transitions depend on the
 * property bits, so a change to a property row can also change which words pass.
 */
#include "recognition/text/character_codes.h"

#include <algorithm>
#include <initializer_list>

namespace recognition {

namespace {

// Both ends are inclusive. They are int rather than a byte so that a loop up to 255 can end: a
// byte counter would wrap to 0 and never exceed last.
struct CodeRange {
    int first;
    int last;
};

struct PropertyRow {
    std::uint32_t value;
    std::initializer_list<CodeRange> codes;
};

// Expands the rows into one word per code. The ranges must stay disjoint, since a later row
// overwrites an earlier one instead of adding its bits. A code with one extra property therefore
// needs its own row: "1" (49) has 0x40013238 where the other digits have 0x40003238, the
// difference being kThinGlyph.
std::array<std::uint32_t, 256> buildProperties() {
    const PropertyRow rows[] = {
        {0xc000, {{0, 32}, {94, 94}, {96, 96}, {124, 124}, {126, 128}, {131, 132}, {135, 142}, {146, 147},
                  {151, 151}, {153, 153}, {156, 157}, {160, 162}, {164, 187}, {191, 191}, {215, 215}, {247, 247}}},
        {0x1c000, {{150, 150}}},
        {0x40c000, {{188, 190}}},
        {0x40003238, {{48, 48}, {50, 57}}},
        {0x40013238, {{49, 49}}},
        {0x4000a228, {{43, 43}}},
        {0x4000c000, {{35, 35}, {60, 60}, {62, 62}, {64, 64}, {92, 92}}},
        {0x4000c020, {{42, 42}}},
        {0x4000c420, {{47, 47}}},
        {0x4000f000, {{38, 38}}},
        {0x40018c2c, {{45, 45}}},
        {0x4001c000, {{95, 95}, {143, 143}}},
        {0x4001c800, {{152, 152}}},
        {0x4001e020, {{61, 61}}},
        {0x40023107, {{65, 72}, {74, 90}, {129, 129}, {133, 133}, {154, 154}, {192, 214}, {216, 223}}},
        {0x40033107, {{73, 73}}},
        {0x40043107, {{97, 104}, {106, 107}, {109, 122}, {130, 130}, {134, 134}, {155, 155}, {158, 159}, {224, 246},
                      {248, 255}}},
        {0x40053107, {{105, 105}, {108, 108}}},
        {0x4020f000, {{36, 36}, {163, 163}}},
        {0x4028c000, {{40, 40}, {91, 91}, {123, 123}}},
        {0x4029c000, {{144, 144}, {148, 148}}},
        {0x4040c000, {{37, 37}}},
        {0x4050c000, {{41, 41}, {63, 63}, {93, 93}, {125, 125}}},
        {0x4051c000, {{59, 59}, {149, 149}}},
        {0x4051c020, {{44, 44}, {46, 46}, {58, 58}}},
        {0x4051f000, {{33, 33}}},
        {0x4059c000, {{145, 145}}},
        {0x4079c000, {{34, 34}}},
        {0x4079c004, {{39, 39}}},
    };
    std::array<std::uint32_t, 256> table{};
    for (const PropertyRow& row : rows)
        for (const CodeRange& r : row.codes)
            for (int c = r.first; c <= r.last; ++c) table[static_cast<std::size_t>(c)] = row.value;
    return table;
}

constexpr std::uint8_t kAcceptedSigns[] = {144, 145, 148, 149, 162, 163, 165, 167, 168, 171, 172, 175, 176,
                                           177, 181, 182, 183, 184, 187, 215, 247};

struct CostRow {
    std::uint8_t cost;
    std::initializer_list<CodeRange> codes;
};

// The rows cover all of 0..255. A code dropped from them would keep the initial 0 and so become
// one of the cheapest characters. Costs must fit a byte, 255 being the largest.
std::array<std::uint8_t, 256> buildSingleCosts() {
    const CostRow rows[] = {
        {0, {{20, 23}, {25, 27}, {29, 31}, {127, 127}, {160, 160}}},
        {21, {{24, 24}}},
        {42, {{28, 28}}},
        {63, {{32, 32}}},
        {80, {{38, 38}, {64, 64}}},
        {90, {{42, 43}, {45, 45}, {47, 57}, {143, 143}, {151, 153}, {247, 247}}},
        {110, {{35, 35}, {61, 61}, {65, 90}, {96, 122}, {129, 130}, {133, 134}, {169, 170}, {177, 177}, {188, 190},
               {192, 246}, {248, 255}}},
        {130, {{33, 34}, {36, 37}, {39, 41}, {44, 44}, {46, 46}, {58, 60}, {62, 63}, {91, 95}, {123, 126}, {128, 128},
               {135, 135}, {140, 142}, {144, 150}, {154, 159}, {161, 168}, {171, 176}, {178, 187}, {191, 191}}},
        {150, {{131, 132}, {136, 139}}},
        {172, {{4, 4}}},
        {193, {{8, 8}}},
        {206, {{0, 0}}},
        {214, {{12, 12}}},
        {235, {{16, 16}}},
        {255, {{1, 3}, {5, 7}, {9, 11}, {13, 15}, {17, 19}}},
    };
    std::array<std::uint8_t, 256> table{};
    for (const CostRow& row : rows)
        for (const CodeRange& r : row.codes)
            for (int c = r.first; c <= r.last; ++c) table[static_cast<std::size_t>(c)] = row.cost;
    return table;
}

// Entries as byte strings; "\x22" is the double quote, "\x27" the apostrophe.
constexpr std::string_view kOpeningMarks[] = {
    "\x22", "\x22\x27", "\x22(", "\x27", "\x27\x22", "\x27(", "(", "(\x22", "(\x22\x27", "(\x27",
    "(\x27\x22", "((", "((\x22", "((\x27", "([", "[", "[\x22", "[\x27", "[(", "{",
};

constexpr std::string_view kClosingMarks[] = {
    "!", "!!", "!!!", "!\x22", "!\x22,", "!\x27", "!\x27,", "!)", "!?", "\x22", "\x22!", "\x22\x27", "\x22\x27,",
    "\x22\x27.", "\x22)", "\x22))", "\x22).", "\x22,", "\x22.", "\x22.)", "\x22?", "\x22]", "\x27", "\x27!",
    "\x27\x22", "\x27\x22)", "\x27\x22,", "\x27\x22.", "\x27)", "\x27))", "\x27).", "\x27,", "\x27.", "\x27?",
    "\x27]", ")", ")!", ")\x22", ")\x27", "))", ")).", "),", ").", "):", ");", ")?", ")]", ",", ",\x22", ",\x27",
    ",)", ".", ".\x22", ".\x22\x27", ".\x22)", ".\x27", ".\x27\x22", ".\x27)", ".)", ".))", ".,", "...", ":",
    ":-", ";", "?", "?!", "?\x22", "?\x22,", "?\x27", "?\x27,", "?)", "??", "???", "]", "])", "],", "].", "}",
};

// Character 132 is the recogniser's low double quote.
constexpr std::string_view kConfusableSequences[] = {
    "!\x84", "\x27\x27", "\x27T", "\x27m", "\x27\x84", "()", "(]", ",\x84", "-\x84", ".\x84", "1)", "1,", "1\x84",
    "7o", ":\x84", ";\x84", "I)", "I,", "IJ", "IN", "IV", "I\x84", "LI", "NI", "T\x27", "VV", "V\x84", "[)", "[)",
    "[]", "cl", "d", "f\x84", "i\x84", "j\x84", "l)", "l,", "l\x84", "m", "n\x84", "rn", "t\x27", "t\x84", "v\x84",
    "\x84!", "\x84\x27", "\x84,", "\x84-", "\x84.", "\x84" "1", "\x84:", "\x84;", "\x84I", "\x84V", "\x84" "f",
    "\x84i", "\x84j", "\x84l", "\x84n", "\x84t", "\x84v", "\x9e", "\x9f",
};

constexpr std::string_view kDoubtfulTexts[] = {"IJ", "IN", "IV", "LI", "NI", "U", "cl", "d", "m", "rn", "t\x27", "w"};

// Compares whole prefixes, not just the length of the entry: the text "(a" does not match the
// entry "(", while "...." matches "..." because its fourth character is cut off. An empty text
// matches no entry, as none is empty.
bool matchesFirstThree(std::string_view text, std::string_view entry) {
    return text.substr(0, 3) == entry.substr(0, 3);
}

}  // namespace

// The table is built on the first call and lives until the program ends, so the returned reference
// may be kept. Initialization of a local static is also safe when several threads make the first
// call.
const std::array<std::uint32_t, 256>& CharacterProperties() {
    static const std::array<std::uint32_t, 256> table = buildProperties();
    return table;
}

// The space (32) is refused, and "~" (126) is accepted although it also marks a position without
// candidates. Accented letters such as 233 carry letter properties but are not accepted here.
bool IsAcceptedCharacter(std::uint8_t code) {
    if (code >= 33 && code <= 126) return true;
    return std::find(std::begin(kAcceptedSigns), std::end(kAcceptedSigns), code) != std::end(kAcceptedSigns);
}

std::int32_t SingleCharacterCost(std::uint8_t code) {
    static const std::array<std::uint8_t, 256> table = buildSingleCosts();
    return table[code];
}

bool IsOpeningMark(std::string_view text) {
    for (std::string_view e : kOpeningMarks)
        if (matchesFirstThree(text, e)) return true;
    return false;
}

bool IsClosingMark(std::string_view text) {
    for (std::string_view e : kClosingMarks)
        if (matchesFirstThree(text, e)) return true;
    return false;
}

// The result is the length of the matching entry, so a caller can step over it: "corner" at 2
// gives 2 for "rn". The first match in table order wins, so an entry must stand before any shorter
// entry that is its prefix. The position may equal the text's size, which gives 0, but a larger
// one makes substr throw. In the table, literals such as "\x84" "1" are split because a hex escape
// would swallow the following digit.
std::size_t ConfusableSequenceAt(std::string_view text, std::size_t at) {
    for (std::string_view e : kConfusableSequences)
        if (text.substr(at, e.size()) == e) return e.size();
    return 0;
}

// Matches anywhere in the text and respects case: "burn" is doubtful through "rn", "BURN" through
// "U".
bool ContainsDoubtfulText(std::string_view text) {
    for (std::string_view e : kDoubtfulTexts)
        if (text.find(e) != std::string_view::npos) return true;
    return false;
}

// The enumerators must keep their order, because callers pass the state as a plain byte and
// kCaseStart and kCaseReject repeat the values 0 and 7. A state above 7 is rejected after the
// switch.
std::uint8_t CasePatternStep(std::uint8_t state, std::uint8_t code) {
    enum State : std::uint8_t { kStart, kCapital, kNumber, kLowerWord, kAfterNumber, kAfterCapitalWord, kAfterLowerWord, kReject };
    const std::uint32_t p = CharacterPropertiesOf(code);
    const bool digit = (p & kDigit) != 0;
    const bool letter = (p & kLetter) != 0;
    const bool lower = (p & kLowerCase) != 0;
    const bool upper = (p & kUpperCase) != 0;
    switch (static_cast<State>(state)) {
    case kStart:
        // Only a leading "~" rejects at once; other codes that are neither digit nor letter leave
        // the state at kStart, so opening marks are skipped.
        if (code == kNoCandidateCode) return kReject;
        if (digit) return kNumber;
        if (letter) return lower ? kLowerWord : kCapital;
        return kStart;
    case kCapital:
        // Capitals may be followed by lower case but not the reverse: "ABc" passes, "aB" is
        // rejected. The apostrophe has kInsideLetterWord without being a letter, so "it's" stays
        // one word.
        if (p & kInsideLetterWord) return lower ? kLowerWord : digit ? kReject : kCapital;
        return kAfterCapitalWord;
    case kNumber:
        if (p & kInsideNumber) return letter ? kReject : kNumber;
        // The character that ends the number is itself accepted, whatever it is; only what follows
        // is tested. So "12a" passes and "12ab" is rejected.
        return kAfterNumber;
    case kLowerWord:
        if (p & kInsideLetterWord) return (digit || upper) ? kReject : kLowerWord;
        return kAfterLowerWord;
    case kAfterNumber:
        return (digit && !letter) ? kAfterNumber : kReject;
    case kAfterCapitalWord:
        // A lower-case letter is still allowed after a capital word was interrupted: "A1b" passes
        // and "A1B" is rejected.
        return lower ? kAfterLowerWord : (digit && !letter) ? kAfterCapitalWord : kReject;
    case kAfterLowerWord:
        return upper ? kReject : (digit && !letter) ? kAfterLowerWord : kReject;
    case kReject:
        return kReject;
    }
    return kReject;
}

// Stops at the first rejection, since that state is never left. Any other final state passes, so
// an empty text is accepted.
bool CheckCasePattern(std::string_view text) {
    std::uint8_t state = kCaseStart;
    for (char ch : text) {
        state = CasePatternStep(state, static_cast<std::uint8_t>(ch));
        if (state == kCaseReject) return false;
    }
    return true;
}

}  // namespace recognition
