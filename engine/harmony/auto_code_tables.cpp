/*
 * Supplies the fixed data that chord naming reads, such as chord names, tonics, step maps,
 * candidate codes and progression rules, with separate major and minor versions. The two-step
 * candidates are written as 7 by 7 grids plus short lists of further pairs, which pairTable
 * flattens at compile time. Readers get spans over static arrays, so they own nothing and need no
 * set-up call.
 */
#include "engine/harmony/auto_code_tables.h"

namespace quorbel::autocode {

// Offsets are added to the tonic: in D major (62), code 5 gives 62 + 7 = 69, an A major chord.
const std::array<CodeName, kCodeCount + 1> kMajorCodes = {{
    {0, nullptr},
    {0, nullptr}, {2, "m"}, {4, "m"}, {5, nullptr}, {7, nullptr}, {9, "m"}, {11, "m"}, {2, nullptr},
    {4, nullptr}, {9, nullptr}, {11, nullptr}, {7, "7"}, {0, "7"}, {7, "m"}, {7, "m"},
}};
// Codes 14 and 15 produce the same name as 5 but stay distinct numbers, and no minor rule below
// contains them.
const std::array<CodeName, kCodeCount + 1> kMinorCodes = {{
    {0, nullptr},
    {0, "m"}, {2, nullptr}, {3, nullptr}, {5, "m"}, {7, nullptr}, {8, nullptr}, {10, nullptr}, {2, nullptr},
    {3, nullptr}, {8, nullptr}, {10, "7"}, {7, "7"}, {0, "m7"}, {7, nullptr}, {7, nullptr},
}};

const std::array<std::uint8_t, kKeyIndexCount> kMajorTonic = {60, 67, 62, 69, 64, 71, 66, 61,
                                                              65, 70, 63, 68, 61, 66, 71};
// Each tonic lies 3 semitones below the major one of the same index, raised by 12 if it would drop
// under 60: 60 gives 57, stored as 69.
const std::array<std::uint8_t, kKeyIndexCount> kMinorTonic = {69, 64, 71, 66, 61, 68, 63, 70,
                                                              62, 67, 60, 65, 70, 63, 68};

const std::array<std::uint8_t, 12> kMajorStep = {1, 8, 2, 9, 3, 4, 10, 5, 11, 6, 12, 7};
// The natural seventh (10 semitones) is step 7 here, while the raised seventh (11) is step 12.
const std::array<std::uint8_t, 12> kMinorStep = {1, 8, 2, 3, 9, 4, 10, 5, 6, 11, 7, 12};

const std::array<std::int16_t, 12> kSharpRoots = {0, 1, 3, 4, 6, 7, 8, 10, 11, 13, 14, 16};
// Differs from the sharp spelling only at the five black keys: pitch class 1 is root 2 here and
// root 1 there.
const std::array<std::int16_t, 12> kFlatRoots = {0, 2, 3, 5, 6, 7, 9, 10, 12, 13, 15, 16};

namespace {

using Cell = std::array<std::uint8_t, 3>;
using Grid = std::array<std::array<Cell, 7>, 7>;  // [first - 1][second - 1]

// Order matters: 1 then 6 lists codes 6, 4, but 6 then 1 lists 4, 6. An empty cell still becomes a
// table entry, one without codes.
constexpr Grid kMajorGrid = {{
    {{{1, 6}, {}, {1, 6}, {4}, {1}, {6, 4}, {}}},
    {{{}, {5, 2}, {}, {2, 12}, {5}, {2}, {5}}},
    {{{1}, {}, {1, 3}, {}, {1, 3}, {6, 4}, {3, 13, 9}}},
    {{{4}, {2, 12}, {}, {4}, {}, {4, 2}, {12}}},
    {{{1}, {5}, {1, 3}, {}, {5, 3}, {}, {5, 3}}},
    {{{4, 6}, {2}, {6}, {4, 2}, {}, {4, 6}, {}}},
    {{{}, {5}, {3, 13, 9}, {12}, {5, 3}, {}, {5}}},
}};
constexpr Grid kMinorGrid = {{
    {{{1}, {}, {1, 6}, {4}, {1}, {6, 4}, {}}},
    {{{}, {5, 7}, {}, {7, 12}, {5}, {11}, {7}}},
    {{{1}, {}, {1, 3}, {}, {1, 3}, {6, 4}, {3}}},
    {{{4}, {7, 12}, {}, {4}, {}, {4, 11}, {7}}},
    {{{1}, {5}, {1, 3}, {}, {3, 5}, {}, {3}}},
    {{{4, 6}, {11}, {6}, {4, 11}, {}, {4, 6}, {}}},
    {{{}, {7}, {3}, {7}, {3}, {}, {7, 5}}},
}};

// Unequal pairs need both orders written out, as with 2-10 and 10-2.
constexpr std::array<PairCodes, 11> kMajorFurther = {{
    {8, 8, {10}}, {11, 11, {9}}, {2, 10, {8}}, {10, 2, {8}}, {10, 10, {8}}, {9, 9, {}},
    {12, 12, {}}, {3, 11, {9}}, {11, 3, {9}}, {7, 11, {9}}, {11, 7, {9}},
}};
constexpr std::array<PairCodes, 15> kMinorFurther = {{
    {12, 12, {5}}, {11, 11, {8}}, {10, 2, {8}}, {2, 10, {8}}, {11, 2, {8}}, {2, 11, {8}}, {11, 10, {8}},
    {10, 11, {8}}, {1, 11, {8}}, {11, 1, {8}}, {1, 10, {8}}, {10, 1, {8}}, {9, 9, {}}, {10, 10, {}},
    {8, 8, {}},
}};

// The fill writes exactly 42 + 7 + N entries, matching the array size; changing a loop range means
// changing the 49 as well.
template <std::size_t N>
constexpr std::array<PairCodes, 49 + N> pairTable(const Grid& grid, const std::array<PairCodes, N>& further) {
    std::array<PairCodes, 49 + N> out{};
    std::size_t k = 0;
    // The byte-sized counters let a and b go into the braces without a narrowing conversion.
    for (std::uint8_t a = 1; a <= 7; ++a)
        for (std::uint8_t b = 1; b <= 7; ++b)
            if (a != b) out[k++] = {a, b, grid[a - 1][b - 1]};
    for (std::uint8_t a = 1; a <= 7; ++a) out[k++] = {a, a, grid[a - 1][a - 1]};
    for (const PairCodes& p : further) out[k++] = p;
    return out;
}

constexpr auto kMajorPairs = pairTable(kMajorGrid, kMajorFurther);
constexpr auto kMinorPairs = pairTable(kMinorGrid, kMinorFurther);

// Steps are listed in rising number, not rising pitch: 2, 6, 10 is D, A, F sharp in C major.
constexpr std::array<TripleCodes, 14> kMajorTriples = {{
    {{1, 3, 5}, {1}}, {{1, 4, 6}, {4}}, {{2, 5, 7}, {5}}, {{2, 4, 5}, {12}}, {{2, 4, 7}, {12}},
    {{4, 5, 7}, {12}}, {{2, 4, 6}, {2, 12}}, {{3, 5, 7}, {3, 13}}, {{1, 3, 6}, {6, 4}}, {{3, 7, 11}, {9}},
    {{3, 6, 8}, {10}}, {{2, 6, 10}, {8}}, {{1, 2, 10}, {8}}, {{1, 2, 6}, {8}},
}};
constexpr std::array<TripleCodes, 16> kMinorTriples = {{
    {{1, 3, 5}, {1}}, {{1, 4, 6}, {4}}, {{2, 5, 7}, {14}}, {{4, 5, 7}, {7, 15}}, {{2, 5, 12}, {5}},
    {{2, 4, 5}, {12}}, {{2, 4, 12}, {12}}, {{4, 5, 12}, {12}}, {{2, 4, 6}, {11, 12}}, {{3, 5, 7}, {3, 13}},
    {{1, 3, 6}, {6, 4}}, {{2, 4, 7}, {7, 15}}, {{2, 10, 11}, {8}}, {{1, 2, 10}, {8}}, {{1, 10, 11}, {8}},
    {{1, 2, 11}, {8}},
}};

// Longer rules come before shorter ones. A six-code rule fills the array and has no closing 0, so
// a reader must also stop at the array's end.
constexpr std::array<RuleCodes, 25> kMajorRules = {{
    {1, 6, 3, 4, 5, 1}, {1, 6, 3, 4, 12, 1}, {1, 6, 3, 4, 5}, {1, 6, 3, 4, 12}, {1, 3, 2, 5, 1},
    {1, 3, 2, 12, 1}, {1, 4, 5, 1}, {1, 4, 12, 1}, {1, 2, 5, 1}, {1, 2, 12, 1},
    {1, 6, 3, 4}, {1, 4, 3, 1}, {4, 5, 1}, {4, 12, 1}, {2, 5, 1},
    {1, 2, 5}, {2, 12, 1}, {1, 2, 12}, {1, 6, 4}, {2, 8, 5},
    {1, 9, 6}, {8, 5}, {4, 5}, {5, 1}, {12, 1},
}};
constexpr std::array<RuleCodes, 17> kMinorRules = {{
    {1, 4, 6, 7, 3}, {6, 7, 3, 1}, {4, 6, 7, 3}, {1, 4, 7, 3}, {1, 4, 5, 1}, {1, 4, 12, 1},
    {1, 2, 5, 1}, {1, 2, 12, 1}, {1, 5, 1}, {1, 4, 1}, {4, 5, 1}, {4, 12, 1},
    {6, 7, 3}, {5, 1}, {12, 1}, {7, 3}, {6, 7},
}};

}  // namespace

// The span refers to static storage and stays valid for the whole run.
std::span<const PairCodes> majorPairs() { return kMajorPairs; }
std::span<const PairCodes> minorPairs() { return kMinorPairs; }
std::span<const TripleCodes> majorTriples() { return kMajorTriples; }
std::span<const TripleCodes> minorTriples() { return kMinorTriples; }
std::span<const RuleCodes> majorRules() { return kMajorRules; }
std::span<const RuleCodes> minorRules() { return kMinorRules; }

}  // namespace quorbel::autocode
