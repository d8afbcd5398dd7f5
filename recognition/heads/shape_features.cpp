#include "recognition/heads/shape_features.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "recognition/frame/pattern_data.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/heads/templates.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PARTIVONA_VECTOR_DISTANCE 1
#endif

namespace recognition {

namespace {

constexpr std::int32_t kGridFractionBits = 22;
constexpr std::int32_t kSmoothKernel[5] = {1, 4, 5, 4, 1};

struct Range {
    std::int32_t first;
    std::int32_t last;  // inclusive; last < first is empty
};

// Cell ranges of the block rows and columns; the fourth and fifth column blocks are empty.
constexpr Range kBlockRowCells[kShapeBlockRows] = {{0, 5}, {6, 9}, {10, 11}, {12, 14},
                                                   {15, 17}, {18, 19}, {20, 23}, {24, 29}};
constexpr Range kBlockColumnCells[kShapeBlockColumns] = {{0, 6}, {7, 9}, {10, 14}, {1, 0},
                                                         {1, 0}, {15, 19}, {20, 22}, {23, 29}};

// One pooled run of the vector: a bin pair and half, and the block-row and block-column groups.
struct PoolSpec {
    std::int32_t pair;
    bool second;  // high half (second shares)
    const Range* rows;
    std::int32_t rowCount;
    const Range* columns;
    std::int32_t columnCount;
};

constexpr Range kRows5[] = {{0, 0}, {1, 2}, {3, 4}, {5, 6}, {7, 7}};
constexpr Range kRows3[] = {{0, 1}, {2, 5}, {6, 7}};
constexpr Range kRows2[] = {{0, 3}, {4, 7}};
constexpr Range kCols3[] = {{0, 1}, {2, 5}, {6, 7}};
constexpr Range kCols4[] = {{0, 0}, {1, 2}, {5, 6}, {7, 7}};
constexpr Range kCols2[] = {{0, 3}, {4, 7}};

constexpr PoolSpec kFeaturePools[] = {
    {0, false, kRows5, 5, kCols3, 3}, {1, false, kRows5, 5, kCols3, 3},  // 0-14, 15-29
    {2, false, kRows3, 3, kCols4, 4}, {3, false, kRows3, 3, kCols4, 4},  // 30-41, 42-53
    {2, true, kRows3, 3, kCols3, 3},  {3, true, kRows3, 3, kCols3, 3},   // 54-62, 63-71
    {0, true, kRows3, 3, kCols3, 3},  {1, true, kRows3, 3, kCols3, 3},   // 72-80, 81-89
};
constexpr PoolSpec kSecondPools[] = {
    {0, false, kRows3, 3, kCols2, 2}, {1, false, kRows3, 3, kCols2, 2},  // 0-5, 6-11
    {2, false, kRows2, 2, kCols3, 3}, {3, false, kRows2, 2, kCols3, 3},  // 12-17, 18-23
    {2, true, kRows2, 2, kCols2, 2},  {3, true, kRows2, 2, kCols2, 2},   // 24-27, 28-31
    {0, true, kRows2, 2, kCols2, 2},  {1, true, kRows2, 2, kCols2, 2},   // 32-35, 36-39
};

template <std::size_t N>
void pool(const BlockSums& sums, const PoolSpec (&specs)[8], std::span<std::uint32_t, N> out) {
    std::size_t k = 0;
    for (const PoolSpec& spec : specs) {
        const std::int32_t shift = spec.second ? 16 : 0;
        for (std::int32_t rg = 0; rg < spec.rowCount; ++rg) {
            for (std::int32_t cg = 0; cg < spec.columnCount; ++cg) {
                std::uint32_t total = 0;
                for (std::int32_t br = spec.rows[rg].first; br <= spec.rows[rg].last; ++br)
                    for (std::int32_t bc = spec.columns[cg].first; bc <= spec.columns[cg].last; ++bc)
                        total += (sums[br][bc][spec.pair] >> shift) & 0xffffu;
                out[k++] = total;
            }
        }
    }
}

// The pooled groups of the block sums with all eight pair halves at once: block (br, bc) gives lanes 0-3 the
// first shares of pairs 0-3 and lanes 4-7 the second shares. Rows are summed per block column first, then
// the columns of each group; the same sums as pool, in far fewer steps.
using PairLanes = std::array<std::uint32_t, 2 * kShapeBinPairs>;
using GroupSums = std::array<std::array<PairLanes, 5>, 5>;  // [row group][column group]

void add(PairLanes& total, const PairLanes& part) {
    for (std::size_t l = 0; l < total.size(); ++l) total[l] += part[l];
}

void groupSums(const PairLanes (&blocks)[kShapeBlockRows][kShapeBlockColumns], const Range* rows, std::int32_t rowCount,
               const Range* columns, std::int32_t columnCount, GroupSums& out) {
    for (std::int32_t rg = 0; rg < rowCount; ++rg) {
        PairLanes byColumn[kShapeBlockColumns] = {};
        for (std::int32_t br = rows[rg].first; br <= rows[rg].last; ++br)
            for (std::int32_t bc = 0; bc < kShapeBlockColumns; ++bc) add(byColumn[bc], blocks[br][bc]);
        for (std::int32_t cg = 0; cg < columnCount; ++cg) {
            PairLanes total{};
            for (std::int32_t bc = columns[cg].first; bc <= columns[cg].last; ++bc) add(total, byColumn[bc]);
            out[static_cast<std::size_t>(rg)][static_cast<std::size_t>(cg)] = total;
        }
    }
}

// groupsOf(spec, groups) fills the groups of a spec's rows and columns.
template <std::size_t N, typename GroupsOf>
void fastPool(const PoolSpec (&specs)[8], std::span<std::uint32_t, N> out, const GroupsOf& groupsOf) {
    // Consecutive specs share their groups.
    GroupSums groups;
    const PoolSpec* summed = nullptr;
    std::size_t k = 0;
    for (const PoolSpec& spec : specs) {
        if (summed == nullptr || spec.rows != summed->rows || spec.columns != summed->columns) {
            groupsOf(spec, groups);
            summed = &spec;
        }
        const std::size_t lane = static_cast<std::size_t>(spec.pair) + (spec.second ? kShapeBinPairs : 0);
        for (std::int32_t rg = 0; rg < spec.rowCount; ++rg)
            for (std::int32_t cg = 0; cg < spec.columnCount; ++cg)
                out[k++] = groups[static_cast<std::size_t>(rg)][static_cast<std::size_t>(cg)][lane];
    }
}

void splitPairs(const BlockSums& sums, PairLanes (&blocks)[kShapeBlockRows][kShapeBlockColumns]) {
    for (std::int32_t br = 0; br < kShapeBlockRows; ++br)
        for (std::int32_t bc = 0; bc < kShapeBlockColumns; ++bc)
            for (std::int32_t p = 0; p < kShapeBinPairs; ++p) {
                blocks[br][bc][static_cast<std::size_t>(p)] = sums[br][bc][p] & 0xffffu;
                blocks[br][bc][static_cast<std::size_t>(p + kShapeBinPairs)] = sums[br][bc][p] >> 16;
            }
}

}  // namespace

void BuildCompressionTable(std::array<std::uint8_t, kCompressionEntries>& table) {
    for (std::size_t i = 0; i < kCompressionEntries; ++i) {
        const double v = std::round(0.5 * std::pow(static_cast<double>(i), 0.75));  // non-negative: half away
        table[i] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
    }
}

namespace {

// Clears the grid and returns its inner cell count with the sample points of the cells, or 0 when the
// bitmap or the inner cells are empty. Sample points are in 10.22 fixed point: the cell centre and a third of
// a cell step either side. A column outside the bitmap is width (it reads a zero byte kept after the row), a
// row outside it -1.
std::int32_t gridSamples(std::int32_t width, std::int32_t height, std::int32_t margin, std::int32_t widthLimit,
                         ShapeGrid& grid, std::int32_t* xs, std::int32_t* ys) {
    for (auto& row : grid) row.fill(0);
    const std::int32_t cells = kShapeGridSize - 2 * margin;
    if (width <= 0 || height <= 0 || cells <= 0) return 0;
    EngineCheck(width <= widthLimit && height <= kCharacterBitmapLimit, "bitmap too large for the grid");
    // Cell i samples its centre, i * step + step / 2, and the points a third of a step either side of it.
    const auto samples = [cells](std::int32_t size, std::int32_t outside, std::int32_t* out) {
        const std::int64_t step = (static_cast<std::int64_t>(size) << kGridFractionBits) / cells;
        const std::int64_t third = step / 3;
        const auto place = [size, outside](std::int64_t at) {
            const auto v = static_cast<std::int32_t>(at >> kGridFractionBits);
            return v >= 0 && v < size ? v : outside;
        };
        std::int64_t centre = step / 2;
        for (std::int32_t i = 0; i < cells; ++i, centre += step) {
            out[3 * i] = place(centre - third);
            out[3 * i + 1] = place(centre);
            out[3 * i + 2] = place(centre + third);
        }
    };
    samples(width, width, xs);
    samples(height, -1, ys);
    return cells;
}

}  // namespace

void NormaliseToGrid(const std::uint8_t* bitmap, std::int32_t width, std::int32_t height, std::int32_t margin,
                     ShapeGrid& grid) {
    std::int32_t xs[3 * kShapeGridSize], ys[3 * kShapeGridSize];
    const std::int32_t cells = gridSamples(width, height, margin, kCharacterBitmapLimit, grid, xs, ys);
    if (cells == 0) return;
    // Sample columns inside the bitmap are read from its row directly; otherwise from a copy of the row
    // with the zero byte after it.
    const bool xsInside = std::all_of(xs, xs + 3 * cells, [width](std::int32_t x) { return x < width; });
    // The sampled rows rise with the cell, and a bitmap row is often sampled more than once: each row's
    // column sums are computed once.
    std::uint8_t line[kCharacterBitmapLimit + 1];
    std::array<std::uint8_t, kShapeGridSize> rowSums{};  // by grid column; zero in the margin
    std::int32_t summedRow = -1;
    for (std::int32_t i = 0; i < cells; ++i) {
        std::uint8_t* out = grid[i + margin].data();
        for (std::int32_t k = 0; k < 3; ++k) {
            const std::int32_t y = ys[3 * i + k];
            if (y < 0) continue;
            if (y != summedRow) {
                const std::uint8_t* row = bitmap + static_cast<std::ptrdiff_t>(y) * width;
                if (xsInside) {
                    for (std::int32_t j = 0; j < cells; ++j)
                        rowSums[j + margin] = static_cast<std::uint8_t>((row[xs[3 * j]] != 0) + (row[xs[3 * j + 1]] != 0) +
                                                                        (row[xs[3 * j + 2]] != 0));
                } else {
                    for (std::int32_t x = 0; x < width; ++x) line[x] = row[x] != 0;
                    line[width] = 0;
                    for (std::int32_t j = 0; j < cells; ++j)
                        rowSums[j + margin] = static_cast<std::uint8_t>(line[xs[3 * j]] + line[xs[3 * j + 1]] + line[xs[3 * j + 2]]);
                }
                summedRow = y;
            }
            for (std::int32_t j = 0; j < kShapeGridSize; ++j) out[j] = static_cast<std::uint8_t>(out[j] + rowSums[j]);
        }
    }
}

namespace {

// The feature computation keeps its smoothed grid in 16 bits (grid counts up to 9 smooth to at most 2025),
// so that the direction pass works on eight cells per vector; SmoothGrid and BlockDirections give the same
// steps on 32-bit grids.
using SmoothedGrid16 = std::array<std::array<std::int16_t, kShapeGridSize>, kShapeGridSize>;

template <typename Smoothed>
void smoothGrid(const ShapeGrid& grid, Smoothed& smoothed) {
    // Vertical pass into a padded copy (two zero columns either side), then the horizontal pass. Grid counts
    // are at most 9, so both passes fit 16 bits (at most 9 * 15 * 15).
    constexpr std::int32_t kPad = 2;
    static constexpr std::array<std::uint8_t, kShapeGridSize> kZeroRow{};
    auto gridRow = [&grid](std::int32_t r) {
        return r >= 0 && r < kShapeGridSize ? grid[static_cast<std::size_t>(r)].data() : kZeroRow.data();
    };
    std::uint16_t vertical[kShapeGridSize + 2 * kPad] = {};
    smoothed[0].fill(0);
    smoothed[kShapeGridSize - 1].fill(0);
    for (std::int32_t r = 1; r < kShapeGridSize - 1; ++r) {
        const std::uint8_t* a = gridRow(r - 2);
        const std::uint8_t* b = gridRow(r - 1);
        const std::uint8_t* c = gridRow(r);
        const std::uint8_t* d = gridRow(r + 1);
        const std::uint8_t* e = gridRow(r + 2);
        std::uint16_t* v = vertical + kPad;
        for (std::int32_t x = 0; x < kShapeGridSize; ++x)
            v[x] = static_cast<std::uint16_t>(a[x] + 4 * b[x] + 5 * c[x] + 4 * d[x] + e[x]);
        auto* out = smoothed[r].data();
        for (std::int32_t x = 0; x < kShapeGridSize; ++x)
            out[x] = static_cast<std::uint16_t>(v[x - 2] + 4 * v[x - 1] + 5 * v[x] + 4 * v[x + 1] + v[x + 2]);
    }
}

template <typename Smoothed>
void blockDirections(const std::uint8_t* directionTable, const Smoothed& s, BlockSums& sums) {
    // A grid row at a time: each cell's table entry and the 16-bit lanes of its bin pairs (a loop the
    // compiler vectorises), then the table shares summed block by block. The pair of the nearer bin is
    // chosen by (v < 0) when a >= b, else by (h < 0); the farther bin's by both signs.
    using Value = std::remove_cvref_t<decltype(s[0][0])>;
    constexpr std::int32_t kCells = 30;
    // Entries and lanes in the width of the grid's values: a * 256 + b fits 16 bits unsigned.
    using Entry = std::conditional_t<sizeof(Value) == 2, std::uint16_t, std::int32_t>;
    using Lane = Value;
    for (std::int32_t br = 0; br < kShapeBlockRows; ++br) {
        // The four pairs' sums in 16-bit lanes: a block has at most 42 cells of 255, so no lane overflows.
        std::uint64_t first[kShapeBlockColumns] = {};
        std::uint64_t second[kShapeBlockColumns] = {};
        for (std::int32_t r = kBlockRowCells[br].first; r <= kBlockRowCells[br].last; ++r) {
            const Value* top = s[r].data();
            const Value* bottom = s[r + 2].data();
            Entry entry[kCells];
            Lane firstLane[kCells];
            Lane secondLane[kCells];
            auto cell = [&](std::int32_t c) {
                const auto v = static_cast<Value>(top[c] + top[c + 2] - bottom[c + 2] - bottom[c]);
                const auto h = static_cast<Value>(top[c] + bottom[c] - top[c + 2] - bottom[c + 2]);
                // Capped to stay inside the table; grid counts up to 9 keep both below 256.
                const auto a = static_cast<Value>(std::min(static_cast<std::int32_t>(static_cast<std::uint32_t>(std::abs(v)) >> 4), 255));
                const auto b = static_cast<Value>(std::min(static_cast<std::int32_t>(static_cast<std::uint32_t>(std::abs(h)) >> 4), 255));
                const Value vNegative = v < 0 ? 16 : 0;
                const Value hNegative = h < 0 ? 16 : 0;
                entry[c] = static_cast<Entry>(a * 256 + b);
                firstLane[c] = static_cast<Lane>(a < b ? 32 + hNegative : vNegative);
                secondLane[c] = static_cast<Lane>(vNegative + (vNegative == hNegative ? 32 : 0));
            };
            // A multiple of the vector width first, so that the compiler vectorises the loop.
            constexpr std::int32_t kVectorCells = kCells / (16 / sizeof(Value)) * (16 / sizeof(Value));
            for (std::int32_t c = 0; c < kVectorCells; ++c) cell(c);
            for (std::int32_t c = kVectorCells; c < kCells; ++c) cell(c);
            for (std::int32_t bc = 0; bc < kShapeBlockColumns; ++bc) {
                std::uint64_t f = first[bc];
                std::uint64_t g = second[bc];
                for (std::int32_t c = kBlockColumnCells[bc].first; c <= kBlockColumnCells[bc].last; ++c) {
                    const std::uint8_t* shares = directionTable + 2 * static_cast<std::size_t>(entry[c]);
                    f += static_cast<std::uint64_t>(shares[0]) << firstLane[c];
                    g += static_cast<std::uint64_t>(shares[1]) << secondLane[c];
                }
                first[bc] = f;
                second[bc] = g;
            }
        }
        for (std::int32_t bc = 0; bc < kShapeBlockColumns; ++bc)
            for (std::int32_t p = 0; p < kShapeBinPairs; ++p)
                sums[br][bc][p] = static_cast<std::uint32_t>((first[bc] >> (16 * p)) & 0xffffu) |
                                  static_cast<std::uint32_t>(((second[bc] >> (16 * p)) & 0xffffu) << 16);
    }
}

#ifdef PARTIVONA_VECTOR_DISTANCE
#define PARTIVONA_VECTOR_FEATURES __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))
// GCC 12 warns on the undefined pass-through values inside its own intrinsics.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// Widest bitmap of the vector grid: its rows fit two registers with byte 127 never ink.
constexpr std::int32_t kVectorGridWidth = 126;

// NormaliseToGrid for bitmaps up to kVectorGridWidth wide: a sampled row's ink flags are picked for all 32
// grid columns at once by three byte permutes (index 127, never ink, in the margin).
PARTIVONA_VECTOR_FEATURES void vectorNormaliseToGrid(const std::uint8_t* bitmap, std::int32_t width, std::int32_t height,
                                                     std::int32_t margin, ShapeGrid& grid) {
    std::int32_t xs[3 * kShapeGridSize], ys[3 * kShapeGridSize];
    const std::int32_t cells = gridSamples(width, height, margin, kVectorGridWidth, grid, xs, ys);
    if (cells == 0) return;
    alignas(64) std::uint8_t index[3][64];
    for (std::int32_t k = 0; k < 3; ++k) {
        std::fill(std::begin(index[k]), std::end(index[k]), std::uint8_t{127});
        for (std::int32_t j = 0; j < cells; ++j) index[k][j + margin] = static_cast<std::uint8_t>(xs[3 * j + k]);
    }
    const __m512i index0 = _mm512_load_si512(index[0]);
    const __m512i index1 = _mm512_load_si512(index[1]);
    const __m512i index2 = _mm512_load_si512(index[2]);
    const __mmask64 lowBytes = width >= 64 ? ~__mmask64{0} : (__mmask64{1} << width) - 1;
    const __mmask64 highBytes = width > 64 ? (__mmask64{1} << (width - 64)) - 1 : 0;
    const __m512i one = _mm512_set1_epi8(1);
    __m256i rowSums = _mm256_setzero_si256();
    std::int32_t summedRow = -1;
    for (std::int32_t i = 0; i < cells; ++i) {
        __m256i out = _mm256_setzero_si256();
        for (std::int32_t k = 0; k < 3; ++k) {
            const std::int32_t y = ys[3 * i + k];
            if (y < 0) continue;
            if (y != summedRow) {
                const std::uint8_t* row = bitmap + static_cast<std::ptrdiff_t>(y) * width;
                const __m512i low = _mm512_maskz_loadu_epi8(lowBytes, row);
                const __m512i lowInk = _mm512_maskz_mov_epi8(_mm512_test_epi8_mask(low, low), one);
                __m512i highInk = _mm512_setzero_si512();
                if (highBytes != 0) {
                    const __m512i high = _mm512_maskz_loadu_epi8(highBytes, row + 64);
                    highInk = _mm512_maskz_mov_epi8(_mm512_test_epi8_mask(high, high), one);
                }
                const __m512i sum = _mm512_add_epi8(_mm512_add_epi8(_mm512_permutex2var_epi8(lowInk, index0, highInk),
                                                                    _mm512_permutex2var_epi8(lowInk, index1, highInk)),
                                                    _mm512_permutex2var_epi8(lowInk, index2, highInk));
                rowSums = _mm512_castsi512_si256(sum);
                summedRow = y;
            }
            out = _mm256_add_epi8(out, rowSums);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(grid[i + margin].data()), out);
    }
}

PARTIVONA_VECTOR_FEATURES inline __m512i shiftLanes(__m512i v, __m512i index, __mmask32 inside) {
    return _mm512_maskz_permutexvar_epi16(inside, index, v);
}

PARTIVONA_VECTOR_FEATURES inline __m512i times4(__m512i v) { return _mm512_slli_epi16(v, 2); }

// Cells 8Q to 8Q + 7 of a grid row: the shares of each cell's table word, shifted into their pairs' bits.
template <std::int32_t Q>
PARTIVONA_VECTOR_FEATURES inline void addShares(const __m512i (&word)[2], __m512i firstShift, __m512i secondShift,
                                                __m512i (&first)[4], __m512i (&second)[4]) {
    const __m512i byte = _mm512_set1_epi64(0xff);
    const __m512i w = _mm512_cvtepu32_epi64(Q % 2 == 0 ? _mm512_castsi512_si256(word[Q / 2]) : _mm512_extracti64x4_epi64(word[Q / 2], 1));
    const __m512i firstBits = _mm512_cvtepu16_epi64(_mm512_extracti32x4_epi32(firstShift, Q));
    const __m512i secondBits = _mm512_cvtepu16_epi64(_mm512_extracti32x4_epi32(secondShift, Q));
    first[Q] = _mm512_add_epi64(first[Q], _mm512_sllv_epi64(_mm512_and_si512(w, byte), firstBits));
    second[Q] = _mm512_add_epi64(second[Q], _mm512_sllv_epi64(_mm512_and_si512(_mm512_srli_epi64(w, 8), byte), secondBits));
}

// smoothGrid and blockDirections on 16-bit lanes, a grid row to a register. Each cell's table entry is
// gathered as the aligned 32-bit word holding it; its shares, shifted into their pair's 16 bits of a 64-bit
// lane, are summed per cell over the block row and then per block.
PARTIVONA_VECTOR_FEATURES void vectorBlockDirections(const std::uint8_t* directionTable, const ShapeGrid& grid,
                                                     BlockSums& sums) {
    constexpr std::int32_t kPad = 2;
    __m512i rows[kShapeGridSize + 2 * kPad];
    for (std::int32_t r = 0; r < kPad; ++r) rows[r] = rows[kShapeGridSize + kPad + r] = _mm512_setzero_si512();
    for (std::int32_t r = 0; r < kShapeGridSize; ++r)
        rows[r + kPad] = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(grid[r].data())));
    // Lane x of a shifted row reads lane x + d, zero outside the row.
    alignas(64) std::int16_t shiftIndex[5][kShapeGridSize];
    std::uint32_t shiftMask[5] = {};
    for (std::int32_t d = -2; d <= 2; ++d)
        for (std::int32_t x = 0; x < kShapeGridSize; ++x) {
            shiftIndex[d + 2][x] = static_cast<std::int16_t>((x + d) & (kShapeGridSize - 1));
            if (x + d >= 0 && x + d < kShapeGridSize) shiftMask[d + 2] |= 1u << x;
        }
    __m512i shift[5];
    for (std::int32_t d = 0; d < 5; ++d) shift[d] = _mm512_load_si512(shiftIndex[d]);
    // The first and last rows stay zero.
    __m512i smoothed[kShapeGridSize];
    smoothed[0] = smoothed[kShapeGridSize - 1] = _mm512_setzero_si512();
    for (std::int32_t r = 1; r < kShapeGridSize - 1; ++r) {
        const __m512i* g = rows + r;
        const __m512i v = _mm512_add_epi16(_mm512_add_epi16(_mm512_add_epi16(g[0], g[4]), times4(_mm512_add_epi16(g[1], g[3]))),
                                           _mm512_add_epi16(g[2], times4(g[2])));
        const __m512i outer = _mm512_add_epi16(shiftLanes(v, shift[0], shiftMask[0]), shiftLanes(v, shift[4], shiftMask[4]));
        const __m512i inner = _mm512_add_epi16(shiftLanes(v, shift[1], shiftMask[1]), shiftLanes(v, shift[3], shiftMask[3]));
        const __m512i sides = _mm512_add_epi16(outer, times4(inner));
        smoothed[r] = _mm512_add_epi16(sides, _mm512_add_epi16(v, times4(v)));
    }
    const __m512i cap = _mm512_set1_epi16(255);
    const __m512i sixteen = _mm512_set1_epi16(16);
    const __m512i thirtyTwo = _mm512_set1_epi16(32);
    const __m512i one32 = _mm512_set1_epi32(1);
    const auto* words = reinterpret_cast<const int*>(directionTable);
    // Where every entry of a row is (0, 0) its word is the same for all cells.
    const std::uint32_t zeroWord = static_cast<std::uint32_t>(directionTable[0]) | static_cast<std::uint32_t>(directionTable[1]) << 8;
    for (std::int32_t br = 0; br < kShapeBlockRows; ++br) {
        __m512i first[4], second[4];  // cells 8q to 8q + 7
        for (std::int32_t q = 0; q < 4; ++q) first[q] = second[q] = _mm512_setzero_si512();
        for (std::int32_t r = kBlockRowCells[br].first; r <= kBlockRowCells[br].last; ++r) {
            // v = d[c] + d[c + 2] and h = u[c] - u[c + 2] with d = top - bottom, u = top + bottom.
            const __m512i d = _mm512_sub_epi16(smoothed[r], smoothed[r + 2]);
            const __m512i u = _mm512_add_epi16(smoothed[r], smoothed[r + 2]);
            const __m512i v = _mm512_add_epi16(d, shiftLanes(d, shift[4], shiftMask[4]));
            const __m512i h = _mm512_sub_epi16(u, shiftLanes(u, shift[4], shiftMask[4]));
            const __m512i a = _mm512_min_epu16(_mm512_srli_epi16(_mm512_abs_epi16(v), 4), cap);
            const __m512i b = _mm512_min_epu16(_mm512_srli_epi16(_mm512_abs_epi16(h), 4), cap);
            const __m512i entry = _mm512_or_si512(_mm512_slli_epi16(a, 8), b);
            const __mmask32 vNegative = _mm512_movepi16_mask(v);
            const __mmask32 hNegative = _mm512_movepi16_mask(h);
            const __m512i vShift = _mm512_maskz_mov_epi16(vNegative, sixteen);
            const __m512i firstShift = _mm512_mask_blend_epi16(_mm512_cmplt_epu16_mask(a, b), vShift,
                                                               _mm512_add_epi16(_mm512_maskz_mov_epi16(hNegative, sixteen), thirtyTwo));
            const __m512i secondShift = _mm512_add_epi16(vShift, _mm512_maskz_mov_epi16(~(vNegative ^ hNegative), thirtyTwo));
            __m512i word[2];
            if (_mm512_test_epi16_mask(entry, entry) == 0) {
                word[0] = word[1] = _mm512_set1_epi32(static_cast<int>(zeroWord));
            } else {
                const __m512i entries[2] = {_mm512_cvtepu16_epi32(_mm512_castsi512_si256(entry)),
                                            _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(entry, 1))};
                word[0] = _mm512_i32gather_epi32(_mm512_srli_epi32(entries[0], 1), words, 4);
                // Cells 30 and 31 belong to no block.
                word[1] = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0x3fff, _mm512_srli_epi32(entries[1], 1), words, 4);
                for (std::int32_t k = 0; k < 2; ++k)
                    word[k] = _mm512_srlv_epi32(word[k], _mm512_slli_epi32(_mm512_and_si512(entries[k], one32), 4));
            }
            addShares<0>(word, firstShift, secondShift, first, second);
            addShares<1>(word, firstShift, secondShift, first, second);
            addShares<2>(word, firstShift, secondShift, first, second);
            addShares<3>(word, firstShift, secondShift, first, second);
        }
        alignas(64) std::uint64_t firstCells[kShapeGridSize], secondCells[kShapeGridSize];
        for (std::int32_t q = 0; q < 4; ++q) {
            _mm512_store_si512(firstCells + 8 * q, first[q]);
            _mm512_store_si512(secondCells + 8 * q, second[q]);
        }
        for (std::int32_t bc = 0; bc < kShapeBlockColumns; ++bc) {
            std::uint64_t f = 0;
            std::uint64_t g = 0;
            for (std::int32_t c = kBlockColumnCells[bc].first; c <= kBlockColumnCells[bc].last; ++c) {
                f += firstCells[c];
                g += secondCells[c];
            }
            for (std::int32_t p = 0; p < kShapeBinPairs; ++p)
                sums[br][bc][p] = static_cast<std::uint32_t>((f >> (16 * p)) & 0xffffu) |
                                  static_cast<std::uint32_t>(((g >> (16 * p)) & 0xffffu) << 16);
        }
    }
}
#pragma GCC diagnostic pop
// smoothGrid and blockDirections with AVX2, on the 16-bit grid: a grid row is two registers of sixteen cells.
// The neighbours two cells over are read from padded copies of the rows. Each cell's table entry is gathered
// as the aligned 32-bit word holding it; its shares are shifted into their pair's half of two 32-bit lanes
// (pairs 0 and 1 in the low lane, 2 and 3 in the high one: a shift of 32 or more gives zero), summed per cell
// over the block row and then per block. A block holds at most 42 cells of 255, so no 16-bit half overflows.
#define PARTIVONA_WIDE_FEATURES __attribute__((target("avx2")))
PARTIVONA_WIDE_FEATURES inline __m256i loadCells(const std::int16_t* cells) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells));
}

// Cells 0 to 7 (K = 0) or 8 to 15 (K = 1) of a register in 32-bit lanes.
template <std::int32_t K>
PARTIVONA_WIDE_FEATURES inline __m256i widenHalf(__m256i x) {
    return _mm256_cvtepu16_epi32(K == 0 ? _mm256_castsi256_si128(x) : _mm256_extracti128_si256(x, 1));
}

// The shares of cells 8K to 8K + 7 of a register of sixteen entries and their shifts, added into those cells' lanes.
template <std::int32_t K>
PARTIVONA_WIDE_FEATURES inline void addWideShares(const int* words, __m256i entry, __m256i firstShift,
                                                  __m256i secondShift, __m256i& firstLow, __m256i& firstHigh,
                                                  __m256i& secondLow, __m256i& secondHigh) {
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i byte = _mm256_set1_epi32(0xff);
    const __m256i thirtyTwo = _mm256_set1_epi32(32);
    const __m256i e = widenHalf<K>(entry);
    const __m256i word = _mm256_srlv_epi32(_mm256_i32gather_epi32(words, _mm256_srli_epi32(e, 1), 4),
                                           _mm256_slli_epi32(_mm256_and_si256(e, one), 4));
    const __m256i firstShare = _mm256_and_si256(word, byte);
    const __m256i secondShare = _mm256_and_si256(_mm256_srli_epi32(word, 8), byte);
    const __m256i f = widenHalf<K>(firstShift);
    const __m256i g = widenHalf<K>(secondShift);
    firstLow = _mm256_add_epi32(firstLow, _mm256_sllv_epi32(firstShare, f));
    firstHigh = _mm256_add_epi32(firstHigh, _mm256_sllv_epi32(firstShare, _mm256_sub_epi32(f, thirtyTwo)));
    secondLow = _mm256_add_epi32(secondLow, _mm256_sllv_epi32(secondShare, g));
    secondHigh = _mm256_add_epi32(secondHigh, _mm256_sllv_epi32(secondShare, _mm256_sub_epi32(g, thirtyTwo)));
}

// Widest bitmap of the AVX2 grid: a row fits eight 16-byte chunks, and every sample column below 128 is read
// by a chunk (the margin's index 0x80 and a column of 128 fall past the last one).
constexpr std::int32_t kWideGridWidth = 128;
constexpr std::int32_t kWideChunks = kWideGridWidth / 16;

// 1 for every non-zero byte of 32 and 0 for every zero one.
PARTIVONA_WIDE_FEATURES inline void inkFlags(const std::uint8_t* bytes, std::uint8_t* flags) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
    _mm256_store_si256(reinterpret_cast<__m256i*>(flags),
                       _mm256_andnot_si256(_mm256_cmpeq_epi8(v, zero), _mm256_set1_epi8(1)));
}

// NormaliseToGrid for bitmaps up to kWideGridWidth wide: a sampled row is copied into a zero-padded line, and
// its ink flags are picked for all 32 grid columns at once, a byte shuffle per chunk of the line (lanes of the
// margin take index 0x80, which the shuffle reads as zero).
PARTIVONA_WIDE_FEATURES void wideNormaliseToGrid(const std::uint8_t* bitmap, std::int32_t width, std::int32_t height,
                                                 std::int32_t margin, ShapeGrid& grid) {
    std::int32_t xs[3 * kShapeGridSize], ys[3 * kShapeGridSize];
    const std::int32_t cells = gridSamples(width, height, margin, kWideGridWidth, grid, xs, ys);
    if (cells == 0) return;
    const std::int32_t chunks = (width + 15) / 16;
    alignas(32) std::uint8_t index[3][kShapeGridSize];
    for (std::int32_t k = 0; k < 3; ++k) {
        std::fill(std::begin(index[k]), std::end(index[k]), std::uint8_t{0x80});
        for (std::int32_t j = 0; j < cells; ++j) index[k][j + margin] = static_cast<std::uint8_t>(xs[3 * j + k]);
    }
    __m256i indices[3], chunkOf[3][kWideChunks];
    for (std::int32_t k = 0; k < 3; ++k) {
        indices[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(index[k]));
        // Chunk c holds the lanes whose index is 16c to 16c + 15; margin lanes are in none.
        const __m256i chunk = _mm256_and_si256(_mm256_srli_epi16(indices[k], 4), _mm256_set1_epi8(0x0f));
        for (std::int32_t c = 0; c < chunks; ++c)
            chunkOf[k][c] = _mm256_cmpeq_epi8(chunk, _mm256_set1_epi8(static_cast<char>(c)));
    }
    alignas(32) std::uint8_t line[kWideGridWidth] = {};
    const __m256i zero = _mm256_setzero_si256();
    __m256i rowSums = zero;
    std::int32_t summedRow = -1;
    for (std::int32_t i = 0; i < cells; ++i) {
        __m256i out = zero;
        for (std::int32_t k = 0; k < 3; ++k) {
            const std::int32_t y = ys[3 * i + k];
            if (y < 0) continue;
            if (y != summedRow) {
                std::memcpy(line, bitmap + static_cast<std::ptrdiff_t>(y) * width, static_cast<std::size_t>(width));
                alignas(32) std::uint8_t ink[kWideGridWidth];
                inkFlags(line, ink);
                inkFlags(line + 32, ink + 32);
                if (chunks > 4) {
                    inkFlags(line + 64, ink + 64);
                    inkFlags(line + 96, ink + 96);
                }
                rowSums = zero;
                for (std::int32_t c = 0; c < chunks; ++c) {
                    const __m256i flags =
                        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(ink + 16 * c)));
                    for (std::int32_t s = 0; s < 3; ++s)
                        rowSums = _mm256_add_epi8(
                            rowSums, _mm256_and_si256(_mm256_shuffle_epi8(flags, indices[s]), chunkOf[s][c]));
                }
                summedRow = y;
            }
            out = _mm256_add_epi8(out, rowSums);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(grid[static_cast<std::size_t>(i + margin)].data()), out);
    }
}

PARTIVONA_WIDE_FEATURES void wideBlockDirections(const std::uint8_t* directionTable, const ShapeGrid& grid,
                                                 BlockSums& sums) {
    // Smoothed rows, with zero cells 32 to 47 read as the neighbours beyond the row's end. Rows 0 and 31 stay
    // zero; the passes below write cells 0 to 31 of the others, so only the rest is cleared here.
    constexpr std::int32_t kStride = 48;
    std::int16_t smoothed[kShapeGridSize][kStride];
    for (std::int32_t r : {0, kShapeGridSize - 1})
        for (std::int32_t c = 0; c < kStride; c += 16)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(&smoothed[r][c]), _mm256_setzero_si256());
    for (std::int32_t r = 1; r < kShapeGridSize - 1; ++r)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&smoothed[r][32]), _mm256_setzero_si256());
    {
        __m256i rows[kShapeGridSize + 4][2];
        for (std::int32_t r = 0; r < 2; ++r)
            for (std::int32_t h = 0; h < 2; ++h) rows[r][h] = rows[kShapeGridSize + 2 + r][h] = _mm256_setzero_si256();
        for (std::int32_t r = 0; r < kShapeGridSize; ++r) {
            const __m256i bytes =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(grid[static_cast<std::size_t>(r)].data()));
            rows[r + 2][0] = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes));
            rows[r + 2][1] = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1));
        }
        // The vertical pass into a row with two zero cells either side, then the horizontal pass.
        std::int16_t vertical[kShapeGridSize + 16] = {};
        std::int16_t* v = vertical + 8;
        for (std::int32_t r = 1; r < kShapeGridSize - 1; ++r) {
            for (std::int32_t h = 0; h < 2; ++h) {
                const __m256i* g = &rows[r][h];  // rows r - 2 to r + 2 of half h are g[0], g[2], ... g[8]
                const __m256i outer = _mm256_add_epi16(g[0], g[8]);
                const __m256i inner = _mm256_add_epi16(g[2], g[6]);
                const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(outer, _mm256_slli_epi16(inner, 2)),
                                                     _mm256_add_epi16(g[4], _mm256_slli_epi16(g[4], 2)));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + 16 * h), sum);
            }
            for (std::int32_t h = 0; h < 2; ++h) {
                const std::int16_t* c = v + 16 * h;
                const __m256i centre = loadCells(c);
                const __m256i outer = _mm256_add_epi16(loadCells(c - 2), loadCells(c + 2));
                const __m256i inner = _mm256_add_epi16(loadCells(c - 1), loadCells(c + 1));
                const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(outer, _mm256_slli_epi16(inner, 2)),
                                                     _mm256_add_epi16(centre, _mm256_slli_epi16(centre, 2)));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(&smoothed[r][16 * h]), sum);
            }
        }
    }
    const __m256i cap = _mm256_set1_epi16(255);
    const __m256i sixteen = _mm256_set1_epi16(16);
    const __m256i thirtyTwo = _mm256_set1_epi16(32);
    const auto* words = reinterpret_cast<const int*>(directionTable);
    for (std::int32_t br = 0; br < kShapeBlockRows; ++br) {
        // Per cell: pairs 0 and 1 (low) and 2 and 3 (high) of the first and the second shares.
        // A half row at a time over the block row, so that its eight sums stay in registers.
        __m256i firstLow[4], firstHigh[4], secondLow[4], secondHigh[4];
        for (std::int32_t h = 0; h < 2; ++h) {
            const std::int32_t q = 2 * h;  // cells 8q to 8q + 15
            __m256i firstLow0 = _mm256_setzero_si256(), firstHigh0 = firstLow0, secondLow0 = firstLow0,
                    secondHigh0 = firstLow0, firstLow1 = firstLow0, firstHigh1 = firstLow0, secondLow1 = firstLow0,
                    secondHigh1 = firstLow0;
            for (std::int32_t r = kBlockRowCells[br].first; r <= kBlockRowCells[br].last; ++r) {
                const __m256i top = loadCells(&smoothed[r][16 * h]), topNext = loadCells(&smoothed[r][16 * h + 2]);
                const __m256i bottom = loadCells(&smoothed[r + 2][16 * h]),
                              bottomNext = loadCells(&smoothed[r + 2][16 * h + 2]);
                const __m256i v =
                    _mm256_sub_epi16(_mm256_add_epi16(top, topNext), _mm256_add_epi16(bottomNext, bottom));
                const __m256i hz =
                    _mm256_sub_epi16(_mm256_add_epi16(top, bottom), _mm256_add_epi16(topNext, bottomNext));
                const __m256i a = _mm256_min_epu16(_mm256_srli_epi16(_mm256_abs_epi16(v), 4), cap);
                const __m256i b = _mm256_min_epu16(_mm256_srli_epi16(_mm256_abs_epi16(hz), 4), cap);
                const __m256i entry = _mm256_or_si256(_mm256_slli_epi16(a, 8), b);
                const __m256i vNegative = _mm256_srai_epi16(v, 15);
                const __m256i hNegative = _mm256_srai_epi16(hz, 15);
                const __m256i vShift = _mm256_and_si256(vNegative, sixteen);
                const __m256i hShift = _mm256_add_epi16(_mm256_and_si256(hNegative, sixteen), thirtyTwo);
                const __m256i aBelowB = _mm256_cmpgt_epi16(b, a);
                const __m256i firstShift = _mm256_blendv_epi8(vShift, hShift, aBelowB);
                const __m256i sameSigns = _mm256_cmpeq_epi16(vNegative, hNegative);
                const __m256i secondShift = _mm256_add_epi16(vShift, _mm256_and_si256(sameSigns, thirtyTwo));
                addWideShares<0>(words, entry, firstShift, secondShift, firstLow0, firstHigh0, secondLow0, secondHigh0);
                addWideShares<1>(words, entry, firstShift, secondShift, firstLow1, firstHigh1, secondLow1, secondHigh1);
            }
            firstLow[q] = firstLow0;
            firstHigh[q] = firstHigh0;
            secondLow[q] = secondLow0;
            secondHigh[q] = secondHigh0;
            firstLow[q + 1] = firstLow1;
            firstHigh[q + 1] = firstHigh1;
            secondLow[q + 1] = secondLow1;
            secondHigh[q + 1] = secondHigh1;
        }
        // Each cell's four lanes side by side (first low, first high, second low, second high), then summed
        // per block; a block's pair p is the low or high half of its first and second lanes.
        alignas(16) std::uint32_t cells[kShapeGridSize][4];
        for (std::int32_t q = 0; q < 4; ++q) {
            const __m256i firstPairs[2] = {_mm256_unpacklo_epi32(firstLow[q], firstHigh[q]),
                                           _mm256_unpackhi_epi32(firstLow[q], firstHigh[q])};
            const __m256i secondPairs[2] = {_mm256_unpacklo_epi32(secondLow[q], secondHigh[q]),
                                            _mm256_unpackhi_epi32(secondLow[q], secondHigh[q])};
            for (std::int32_t k = 0; k < 2; ++k) {
                const __m256i even = _mm256_unpacklo_epi64(firstPairs[k], secondPairs[k]);  // cells 2k and 2k + 4
                const __m256i odd = _mm256_unpackhi_epi64(firstPairs[k], secondPairs[k]);   // cells 2k + 1 and 2k + 5
                std::uint32_t* cell = cells[8 * q + 2 * k];
                _mm_store_si128(reinterpret_cast<__m128i*>(cell), _mm256_castsi256_si128(even));
                _mm_store_si128(reinterpret_cast<__m128i*>(cell + 4), _mm256_castsi256_si128(odd));
                _mm_store_si128(reinterpret_cast<__m128i*>(cell + 16), _mm256_extracti128_si256(even, 1));
                _mm_store_si128(reinterpret_cast<__m128i*>(cell + 20), _mm256_extracti128_si256(odd, 1));
            }
        }
        const __m128i lowHalves = _mm_set1_epi32(0xffff);
        // Unrolled, the block columns' cell ranges are constants: 30 additions without loop steps.
#pragma GCC unroll 8
        for (std::int32_t bc = 0; bc < kShapeBlockColumns; ++bc) {
            __m128i total = _mm_setzero_si128();
#pragma GCC unroll 8
            for (std::int32_t c = kBlockColumnCells[bc].first; c <= kBlockColumnCells[bc].last; ++c)
                total = _mm_add_epi32(total, _mm_load_si128(reinterpret_cast<const __m128i*>(cells[c])));
            const __m128i second = _mm_shuffle_epi32(total, _MM_SHUFFLE(3, 2, 3, 2));
            const __m128i low = _mm_or_si128(_mm_and_si128(total, lowHalves), _mm_slli_epi32(second, 16));
            const __m128i high = _mm_or_si128(_mm_srli_epi32(total, 16), _mm_andnot_si128(lowHalves, second));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sums[br][bc].data()), _mm_unpacklo_epi32(low, high));
        }
    }
}

// The pooled groups with AVX2, from the block sums' integral: entry (r, c) holds the lanes of the blocks above
// row r and left of column c, a block's eight lanes (the low halves of its four words, then the high ones) in
// one register. A group is then four entries; the lanes wrap in 32 bits, and so come out exact.
using BlockIntegral = std::array<std::array<PairLanes, kShapeBlockColumns + 1>, kShapeBlockRows + 1>;

PARTIVONA_WIDE_FEATURES inline __m256i loadLanes(const PairLanes& lanes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes.data()));
}

PARTIVONA_WIDE_FEATURES inline void storeLanes(PairLanes& lanes, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes.data()), v);
}

PARTIVONA_WIDE_FEATURES void wideIntegral(const BlockSums& sums, BlockIntegral& integral) {
    const __m128i lowHalf = _mm_set1_epi32(0xffff);
    for (PairLanes& lanes : integral[0]) storeLanes(lanes, _mm256_setzero_si256());
    for (std::size_t br = 0; br < kShapeBlockRows; ++br) {
        __m256i row = _mm256_setzero_si256();
        storeLanes(integral[br + 1][0], row);
        for (std::size_t bc = 0; bc < kShapeBlockColumns; ++bc) {
            const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums[br][bc].data()));
            row = _mm256_add_epi32(row, _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_and_si128(words, lowHalf)),
                                                                _mm_srli_epi32(words, 16), 1));
            storeLanes(integral[br + 1][bc + 1], _mm256_add_epi32(loadLanes(integral[br][bc + 1]), row));
        }
    }
}

PARTIVONA_WIDE_FEATURES void wideGroupSums(const BlockIntegral& integral, const Range* rows, std::int32_t rowCount,
                                           const Range* columns, std::int32_t columnCount, GroupSums& out) {
    for (std::int32_t rg = 0; rg < rowCount; ++rg) {
        const auto& top = integral[static_cast<std::size_t>(rows[rg].first)];
        const auto& bottom = integral[static_cast<std::size_t>(rows[rg].last + 1)];
        for (std::int32_t cg = 0; cg < columnCount; ++cg) {
            const auto left = static_cast<std::size_t>(columns[cg].first);
            const auto right = static_cast<std::size_t>(columns[cg].last + 1);
            const __m256i total = _mm256_add_epi32(_mm256_sub_epi32(loadLanes(bottom[right]), loadLanes(top[right])),
                                                   _mm256_sub_epi32(loadLanes(top[left]), loadLanes(bottom[left])));
            storeLanes(out[static_cast<std::size_t>(rg)][static_cast<std::size_t>(cg)], total);
        }
    }
}
#endif

}  // namespace

void SmoothGrid(const ShapeGrid& grid, SmoothedGrid& smoothed) { smoothGrid(grid, smoothed); }

void BlockDirections(const std::uint8_t* directionTable, const SmoothedGrid& s, BlockSums& sums) {
    blockDirections(directionTable, s, sums);
}

void PoolDirections(const BlockSums& sums, std::span<std::uint32_t, kShapeFeatureBytes> pooled,
                    std::span<std::uint32_t, kShapeSecondBytes> second) {
    pool(sums, kFeaturePools, pooled);
    pool(sums, kSecondPools, second);
}

void ComputeShapeFeatures(const ShapeFeatureTables& tables, const std::uint8_t* bitmap, std::int32_t width,
                          std::int32_t height, std::int32_t margin, std::uint8_t* vector, std::uint8_t* second,
                          std::uint8_t* third) {
    EngineCheck(tables.direction.size() >= kDirectionTableBytes, "shape features without a direction table");
    ShapeGrid grid;
    BlockSums sums;
#ifdef PARTIVONA_VECTOR_DISTANCE
    if (tables.vectorFeatures) {
        if (width <= kVectorGridWidth)
            vectorNormaliseToGrid(bitmap, width, height, margin, grid);
        else
            NormaliseToGrid(bitmap, width, height, margin, grid);
        vectorBlockDirections(tables.direction.data(), grid, sums);
    } else if (tables.wideFeatures) {
        if (width <= kWideGridWidth)
            wideNormaliseToGrid(bitmap, width, height, margin, grid);
        else
            NormaliseToGrid(bitmap, width, height, margin, grid);
        wideBlockDirections(tables.direction.data(), grid, sums);
    } else
#endif
    {
        SmoothedGrid16 smoothed;
        NormaliseToGrid(bitmap, width, height, margin, grid);
        smoothGrid(grid, smoothed);
        blockDirections(tables.direction.data(), smoothed, sums);
    }
    // The pooling on AVX2 wherever a vector path made the sums.
    std::array<std::uint32_t, kShapeSecondBytes> pooledSecond;
    const auto pool = [&](const auto& groupsOf) {
        std::array<std::uint32_t, kShapeFeatureBytes> pooled;
        fastPool(kFeaturePools, std::span<std::uint32_t, kShapeFeatureBytes>(pooled), groupsOf);
        for (std::size_t i = 0; i < kShapeFeatureBytes; ++i)
            vector[i] = pooled[i] >= kCompressionEntries ? 255 : tables.compression[pooled[i]];
        if (second != nullptr)
            fastPool(kSecondPools, std::span<std::uint32_t, kShapeSecondBytes>(pooledSecond), groupsOf);
    };
#ifdef PARTIVONA_VECTOR_DISTANCE
    if (tables.vectorFeatures || tables.wideFeatures) {
        BlockIntegral integral;
        wideIntegral(sums, integral);
        pool([&](const PoolSpec& spec, GroupSums& groups) {
            wideGroupSums(integral, spec.rows, spec.rowCount, spec.columns, spec.columnCount, groups);
        });
    } else
#endif
    {
        PairLanes blocks[kShapeBlockRows][kShapeBlockColumns];
        splitPairs(sums, blocks);
        pool([&](const PoolSpec& spec, GroupSums& groups) {
            groupSums(blocks, spec.rows, spec.rowCount, spec.columns, spec.columnCount, groups);
        });
    }
    if (second == nullptr) return;
    for (std::size_t i = 0; i < kShapeSecondBytes; ++i)
        second[i] = pooledSecond[i] >= 8160 ? 255 : static_cast<std::uint8_t>(pooledSecond[i] / 32);
    if (third == nullptr) return;
    for (std::size_t k = 0; k < 6; ++k) {
        third[k] = static_cast<std::uint8_t>((second[k] + second[6 + k]) / 2);
        third[6 + k] = static_cast<std::uint8_t>((second[12 + k] + second[18 + k]) / 2);
    }
}

std::int32_t ShapeDistance(const std::uint8_t* costTable, std::int32_t n, const std::uint8_t* vector,
                           const std::uint8_t* templateFeature) {
    EngineCheck(n >= 0 && n % 2 == 0, "shape distance over an odd length");
    EngineCheck(costTable != nullptr, "shape distance without a cost table");
    // A weight class beyond the table fails the call after the loop; the reads stay inside the table.
    constexpr std::int32_t kLastClass = static_cast<std::int32_t>(kCostClasses) - 1;
    std::int32_t total = 0;
    std::int32_t largestClass = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t value = templateFeature[2 * i];
        const std::int32_t weightClass = templateFeature[2 * i + 1];
        largestClass = std::max(largestClass, weightClass);
        total += costTable[std::min(weightClass, kLastClass) * 256 + std::abs(vector[i] - value)];
    }
    EngineCheck(largestClass <= kLastClass, "template weight class outside the cost table");
    return total;
}

std::int32_t BoundedShapeDistance(const std::uint8_t* costTable, std::int32_t n, const std::uint8_t* vector,
                                  const std::uint8_t* templateFeature, std::int32_t limit) {
    EngineCheck(n >= 0 && n % 2 == 0, "shape distance over an odd length");
    EngineCheck(costTable != nullptr, "shape distance without a cost table");
    // Costs are never negative: the sum is looked at after each run of 16 features.
    constexpr std::int32_t kRun = 16;
    std::int32_t total = 0;
    for (std::int32_t first = 0; first < n; first += kRun) {
        const std::int32_t end = std::min(n, first + kRun);
        for (std::int32_t i = first; i < end; ++i)
            total += costTable[templateFeature[2 * i + 1] * 256 + std::abs(vector[i] - templateFeature[2 * i])];
        if (total > limit) return total;
    }
    return total;
}

bool WeightClassesInside(std::int32_t n, const std::uint8_t* templateFeature) {
    for (std::int32_t i = 0; i < n; ++i)
        if (templateFeature[2 * i + 1] >= kCostClasses) return false;
    return true;
}

bool FitLinearCostRows(const std::uint8_t* costTable, LinearCostRows& rows) {
    rows = LinearCostRows{};
    // Entry d of a row is min(255, (d * m + 2^15) >> 16): each entry bounds m from below and (below 255) from
    // above, and the products must stay inside 32 bits.
    constexpr std::int64_t kOne = 65536;
    constexpr std::int64_t kHalf = kOne / 2;
    for (std::size_t k = 0; k < kCostClasses; ++k) {
        const std::uint8_t* row = costTable + k * 256;
        if (row[0] != 0) return false;
        std::int64_t low = 0;
        std::int64_t high = (std::int64_t{1} << 32) / 255 - kHalf;
        for (std::int64_t d = 1; d < 256; ++d) {
            const std::int64_t c = row[d];
            low = std::max(low, (c * kOne - kHalf + d - 1) / d);
            if (c < 255) high = std::min(high, ((c + 1) * kOne - kHalf - 1) / d);
        }
        if (low > high) return false;
        for (std::int64_t d = 0; d < 256; ++d)
            if (std::min<std::int64_t>(255, (d * low + kHalf) >> 16) != row[d]) return false;
        rows.multiplier[k] = static_cast<std::uint32_t>(low);
    }
    rows.fitted = true;
    rows.vectorPath = VectorDistanceSupported();
    return true;
}

bool VectorDistanceSupported() {
#ifdef PARTIVONA_VECTOR_DISTANCE
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}

bool WideFeaturesSupported() {
#ifdef PARTIVONA_VECTOR_DISTANCE
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool VectorFeaturesSupported() {
#ifdef PARTIVONA_VECTOR_DISTANCE
    return VectorDistanceSupported() && __builtin_cpu_supports("avx512vbmi");
#else
    return false;
#endif
}

#ifdef PARTIVONA_VECTOR_DISTANCE
// GCC 12 warns on the undefined pass-through values inside its own intrinsics.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// Sixteen features a lane each: the (value, class) pair, |vector - value|, the class's multiplier from the
// padded table (classes 0-31 by a two-register permute, 32-47 by a second one) and the rounded product capped
// at 255. Every sum runs to the end: an early stop costs more in mispredicted branches than it saves.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void VectorShapeDistances(
    const LinearCostRows& rows, std::int32_t n, const std::uint8_t* vector, const std::uint8_t* firstFeature,
    std::size_t stride, std::int32_t count, std::int32_t* distances) {
    const __m512i multipliers0 = _mm512_loadu_si512(rows.multiplier.data());
    const __m512i multipliers1 = _mm512_loadu_si512(rows.multiplier.data() + 16);
    const __m512i multipliers2 = _mm512_loadu_si512(rows.multiplier.data() + 32);
    const __m512i lowByte = _mm512_set1_epi32(0xff);
    const __m512i half = _mm512_set1_epi32(0x8000);
    const __m512i cap = _mm512_set1_epi32(255);
    const __m512i highClasses = _mm512_set1_epi32(32);
    for (std::int32_t r = 0; r < count; ++r) {
        const std::uint8_t* feature = firstFeature + static_cast<std::size_t>(r) * stride;
        __m512i sum = _mm512_setzero_si512();
        for (std::int32_t first = 0; first < n; first += 16) {
            // A short last run reads only its own lanes; the others are zero on both sides and cost nothing.
            const auto lanes = static_cast<__mmask16>(n - first >= 16 ? 0xffff : (1u << (n - first)) - 1);
            const __m512i v = _mm512_cvtepu8_epi32(_mm_maskz_loadu_epi8(lanes, vector + first));
            const __m512i pair = _mm512_cvtepu16_epi32(_mm256_maskz_loadu_epi16(lanes, feature + 2 * first));
            const __m512i value = _mm512_and_si512(pair, lowByte);
            const __m512i weightClass = _mm512_srli_epi32(pair, 8);
            const __m512i d = _mm512_abs_epi32(_mm512_sub_epi32(v, value));
            __m512i m = _mm512_permutex2var_epi32(multipliers0, weightClass, multipliers1);
            m = _mm512_mask_permutexvar_epi32(m, _mm512_cmpge_epu32_mask(weightClass, highClasses), weightClass, multipliers2);
            const __m512i c = _mm512_min_epu32(_mm512_srli_epi32(_mm512_add_epi32(_mm512_mullo_epi32(d, m), half), 16), cap);
            sum = _mm512_add_epi32(sum, c);
        }
        distances[r] = _mm512_reduce_add_epi32(sum);
    }
}
#pragma GCC diagnostic pop
#else
void VectorShapeDistances(const LinearCostRows&, std::int32_t, const std::uint8_t*, const std::uint8_t*, std::size_t,
                          std::int32_t, std::int32_t*) {
    InternalFailure("vector distance path without the instructions");
}
#endif

const char* InitShapeFeatures(RecognitionContext& ctx) {
    ShapeFeatureTables& t = ctx.shapeTables;
    EngineCheck(!t.direction.allocated(), "shape features initialised twice");
    const auto direction = PatternSection(ctx.PatternBuffer, kPatternDirectionTableOffset, kDirectionTableBytes);
    const auto cost = PatternSection(ctx.PatternBuffer, kPatternCostTableOffset, kCostTableBytes);
    if (direction.empty() || cost.empty()) return "error";
    auto directionData = EngineTable<std::uint8_t>::allocateZeroed(kDirectionTableBytes);
    auto costData = EngineTable<std::uint8_t>::allocateZeroed(kCostTableBytes);
    if (!directionData || !costData) return "error";
    for (std::size_t i = 0; i < kDirectionTableBytes; ++i) directionData[i] = direction[i] ^ kPatternKeyTable[i % 64];
    for (std::size_t i = 0; i < kCostTableBytes; ++i) costData[i] = cost[i] ^ kPatternKeyTable[i % 64];
    t.direction.adopt(std::move(directionData), kDirectionTableBytes);
    t.cost.adopt(std::move(costData), kCostTableBytes);
    BuildCompressionTable(t.compression);
    t.vectorFeatures = VectorFeaturesSupported();
    t.wideFeatures = WideFeaturesSupported();
    FitLinearCostRows(t.cost.data(), t.linearCost);
    return nullptr;
}

void HeadFeatures(RecognitionContext& ctx, std::int32_t width, const std::uint8_t* bitmap, std::int32_t height,
                  std::uint8_t* vector) {
    EngineCheck(width <= kHeadBitmapLimit && height <= kHeadBitmapLimit, "head bitmap too large");
    ComputeShapeFeatures(ctx.shapeTables, bitmap, width, height, 0, vector, nullptr, nullptr);
}

void CharacterFeatures(RecognitionContext& ctx, std::int32_t width, std::int32_t height, const std::uint8_t* bitmap,
                       std::uint8_t* vector, std::uint8_t* second, std::uint8_t* third) {
    EngineCheck(width < kCharacterBitmapLimit && height < kCharacterBitmapLimit, "character bitmap too large");
    ComputeShapeFeatures(ctx.shapeTables, bitmap, width, height, 3, vector, second, second ? third : nullptr);
}

std::int32_t ShapeDistance(const RecognitionContext& ctx, std::int32_t n, const std::uint8_t* vector,
                           const std::uint8_t* templateFeature) {
    EngineCheck(ctx.shapeTables.cost.size() >= kCostTableBytes, "shape distance without a cost table");
    return ShapeDistance(ctx.shapeTables.cost.data(), n, vector, templateFeature);
}

void FreeShapeFeatures(RecognitionContext& ctx) {
    ctx.shapeTables.direction.free();
    ctx.shapeTables.cost.free();
    ctx.shapeTables.linearCost = LinearCostRows{};
    ctx.shapeTables.vectorFeatures = false;
    ctx.shapeTables.wideFeatures = false;
}

}  // namespace recognition
