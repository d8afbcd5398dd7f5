// Constant tables of the automatic chord naming: chord codes, tonics, step maps, beat weights, the two- and
// three-step candidate tables and the progression rules, each for major and minor.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace quorbel::autocode {

inline constexpr int kCodeCount = 15;  // chord codes 1..15
inline constexpr int kStepCount = 12;  // steps 1..12

// A chord code relative to the tonic: root offset in semitones and the suffix's full name (null: the
// symbol keeps the empty suffix it is created with, a major triad).
struct CodeName {
    std::uint8_t root;
    const char* suffix;
};
// Index 1..15; entry 0 is unused.
extern const std::array<CodeName, kCodeCount + 1> kMajorCodes;
extern const std::array<CodeName, kCodeCount + 1> kMinorCodes;

// Tonics (MIDI keys 60..71) by key-signature index: 0 none, 1..7 sharps, 8..14 flats.
inline constexpr int kKeyIndexCount = 15;
extern const std::array<std::uint8_t, kKeyIndexCount> kMajorTonic;
extern const std::array<std::uint8_t, kKeyIndexCount> kMinorTonic;

// Steps by distance in semitones from the tonic.
extern const std::array<std::uint8_t, 12> kMajorStep;
extern const std::array<std::uint8_t, 12> kMinorStep;

// Root numbers (chord_root_bass.h) of the pitch classes C..B, spelt with sharps or with flats.
extern const std::array<std::int16_t, 12> kSharpRoots;
extern const std::array<std::int16_t, 12> kFlatRoots;

// A candidate table entry: the steps and up to three codes (0 ends the list).
struct PairCodes {
    std::uint8_t first;
    std::uint8_t second;
    std::array<std::uint8_t, 3> codes;
};
struct TripleCodes {
    std::array<std::uint8_t, 3> steps;
    std::array<std::uint8_t, 2> codes;
};
// Two-step tables in table order: the 42 unequal pairs of steps 1..7, the equal pairs 1-1..7-7, then
// the further entries.
std::span<const PairCodes> majorPairs();
std::span<const PairCodes> minorPairs();
// Three-step triples; each is entered in its six orders.
std::span<const TripleCodes> majorTriples();
std::span<const TripleCodes> minorTriples();

// A progression rule: its codes in order (0 ends the rule).
using RuleCodes = std::array<std::uint8_t, 6>;
std::span<const RuleCodes> majorRules();
std::span<const RuleCodes> minorRules();

}  // namespace quorbel::autocode
