// The word recogniser's one-byte character codes: the property of every code, the characters the classifier
// may return, the single-character costs and the mark and sequence tables of the language costs.
//
// Codes 32..126 are printable ASCII; 126 ("~") stands for a position without any candidate; 144/145 are the
// single quotes, 148/149 the double quotes, 158/159 the ligatures "fi" and "fl"; the signs 162..247 follow the
// Latin-1 code page.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace recognition {

inline constexpr std::uint8_t kNoCandidateCode = 126;  // "~"

// Property bits.
enum CharacterProperty : std::uint32_t {
    kStartsLetterWord = 0x1,
    kEndsLetterWord = 0x2,
    kInsideLetterWord = 0x4,
    kStartsNumber = 0x8,
    kEndsNumber = 0x10,
    kInsideNumber = 0x20,
    kLetter = 0x100,
    kDigit = 0x200,
    kLetterOrDigitForStyle = 0x1000,
    kMayOpenWord = 0x4000,
    kMayCloseWord = 0x8000,
    kThinGlyph = 0x10000,
    kUpperCase = 0x20000,
    kLowerCase = 0x40000,
    kCheapOpeningMark = 0x80000,
    kCheapClosingMark = 0x100000,
};

// The property word of every code.
const std::array<std::uint32_t, 256>& CharacterProperties();
inline std::uint32_t CharacterPropertiesOf(std::uint8_t code) { return CharacterProperties()[code]; }
inline bool HasProperty(std::uint8_t code, std::uint32_t bits) { return (CharacterProperties()[code] & bits) != 0; }

// Whether the classifier may return the code: 33..126, the four quotes and the signs of the set.
bool IsAcceptedCharacter(std::uint8_t code);

// Cost of a one-character text by its code.
std::int32_t SingleCharacterCost(std::uint8_t code);

// The mark and sequence tables (byte strings of at most three characters).
bool IsOpeningMark(std::string_view text);   // compared on the first three characters
bool IsClosingMark(std::string_view text);   // compared on the first three characters
// Index of the first entry of the confusable-sequence table that occurs in text at position at, with its
// length; 0 when none does.
std::size_t ConfusableSequenceAt(std::string_view text, std::size_t at);
// Whether text holds an entry of the doubtful-text table.
bool ContainsDoubtfulText(std::string_view text);

// Case-pattern check: false once the state machine reaches its rejecting state.
bool CheckCasePattern(std::string_view text);
// One step of that state machine (start in kCaseStart; kCaseReject is final).
inline constexpr std::uint8_t kCaseStart = 0;
inline constexpr std::uint8_t kCaseReject = 7;
std::uint8_t CasePatternStep(std::uint8_t state, std::uint8_t code);

}  // namespace recognition
