/*
 * Checks the packed-bit helpers, the candidate bitmaps and the symbol features against
 * independently worked expectations. The bit tests share the convention written down in bitAt,
 * lowest bit first within 32-bit words, and compare each helper with a loop over single bits at
 * positions that touch or cross word boundaries. The bitmap tests pack a text drawing with
 * bitmapOf, run an operation and read the result back with rowsOf. The feature tests use numbers
 * worked out by hand, and input outside a helper's domain has to raise RecognitionFailure.
 */
#include "recognition/page/packed_bits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "recognition/frame/engine_table.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/page/bits_to_bytes.h"
#include "recognition/page/symbol_features.h"

namespace recognition {
namespace {

// Needs i >= 0. Position 37 is word 1, bit 5. The expectations are built on this reading, so a
// change here moves them along with it.
bool bitAt(const std::uint32_t* row, std::int64_t i) { return (row[i >> 5] >> (i & 31)) & 1u; }

// A fixed irregular pattern over 4 words.
std::vector<std::uint32_t> patternRow() { return {0x8F3C00A5u, 0xFFFF0001u, 0x12345678u, 0xC0000003u}; }

TEST(PackedBits, ReadBitsAcrossWords) {
    const auto row = patternRow();
    // Position 28 with n = 7 crosses a boundary: the top four bits of word 0 (1000) become the low
    // bits of the result and the low three of word 1 (001) follow, giving 8 + 16 = 24.
    for (std::int64_t position : {0, 5, 28, 31, 32, 60, 90}) {
        for (std::int32_t n : {0, 1, 7, 31, 32}) {
            if (position + n > 128) continue;
            // Stays 0 for n = 0, so an empty read must return 0 and not whatever the word holds
            // there.
            std::uint32_t expected = 0;
            for (std::int32_t i = 0; i < n; ++i) expected |= static_cast<std::uint32_t>(bitAt(row.data(), position + i)) << i;
            EXPECT_EQ(ReadBits(position, row.data(), n), expected) << position << "+" << n;
        }
    }
    // The result is a single 32-bit word, so 33 bits cannot be returned and the call has to fail.
    EXPECT_THROW(ReadBits(0, row.data(), 33), RecognitionFailure);
    EXPECT_THROW(ReadBits(0, nullptr, 3), RecognitionFailure);
}

// Every count from 0 to 64 (whole bytes and a tail of each length) over rows of irregular bits, all clear and
// all set: each byte is its bit, and no byte past the count is written.
TEST(PackedBits, BitsToBytesWritesEachBitAsAByte) {
    for (const std::uint64_t bits :
         {0x0ull, ~0x0ull, 0x8F3C00A5FFFF0001ull, 0x123456789ABCDEF0ull, 0x8000000000000001ull}) {
        for (std::int32_t count = 0; count <= 64; ++count) {
            // Eight bytes longer than the largest count, so a write that runs over by up to eight
            // bytes stays inside the array and is seen.
            std::uint8_t out[72];
            std::memset(out, 0xcc, sizeof out);
            BitsToBytes(bits, count, out);
            for (std::int32_t c = 0; c < count; ++c)
                ASSERT_EQ(out[c], (bits >> c) & 1u)
                    << std::hex << bits << std::dec << " count " << count << " column " << c;
            for (std::int32_t c = count; c < 72; ++c) ASSERT_EQ(out[c], 0xcc) << "count " << count << " column " << c;
        }
    }
}

TEST(PackedBits, CopyBitsOrsAtAnyAlignment) {
    const auto source = patternRow();
    struct Case {
        std::int64_t target, sourcePos, n;
    };
    const Case cases[] = {{5, 30, 40}, {0, 0, 128}, {31, 1, 1}, {33, 64, 64}, {7, 3, 90}};
    for (const Case& c : cases) {
        // Bits 8 and 95 are set beforehand to tell OR from overwriting. In the first case target
        // bit 8 receives source bit 30 + 8 - 5 = 33, which is clear, and must still be set
        // afterwards.
        std::vector<std::uint32_t> target = {0x00000100u, 0, 0x80000000u, 0, 0};
        const auto before = target;
        CopyBits(c.target, source.data(), c.sourcePos, target.data(), c.n);
        for (std::int64_t i = 0; i < 160; ++i) {
            bool expected = bitAt(before.data(), i);
            if (i >= c.target && i < c.target + c.n) expected = expected || bitAt(source.data(), c.sourcePos + i - c.target);
            EXPECT_EQ(bitAt(target.data(), i), expected) << "case " << c.target << "/" << c.sourcePos << "/" << c.n << " bit " << i;
        }
    }
    std::uint32_t word = 0;
    // A copy of no bits is refused rather than ignored, so a caller has to rule out an empty
    // length first.
    EXPECT_THROW(CopyBits(0, source.data(), 0, &word, 0), RecognitionFailure);
}

TEST(PackedBits, CountAndClearMatchBitByBit) {
    const auto row = patternRow();
    const std::int64_t ranges[][2] = {{0, 1}, {3, 17}, {30, 34}, {31, 97}, {0, 128}, {64, 96}, {95, 96}};
    for (const auto& r : ranges) {
        std::int64_t expected = 0;
        for (std::int64_t i = r[0]; i < r[1]; ++i) expected += bitAt(row.data(), i);
        EXPECT_EQ(CountBits(r[0], r[1], row.data()), expected) << r[0] << ".." << r[1];

        auto cleared = row;
        // CountBits takes start and end, ClearBits start and length. The return value is the index
        // of the last word touched: 64..96 gives 95 / 32 = 2, although the range ends on a word
        // boundary.
        const std::int64_t stoppedAt = ClearBits(r[0], r[1] - r[0], cleared.data());
        EXPECT_EQ(stoppedAt, (r[1] - 1) / 32);
        for (std::int64_t i = 0; i < 128; ++i)
            EXPECT_EQ(bitAt(cleared.data(), i), i >= r[0] && i < r[1] ? false : bitAt(row.data(), i)) << i;
    }
    EXPECT_THROW(CountBits(5, 5, row.data()), RecognitionFailure);
}

// Needs at least one row, because the width comes from rows[0], and no row may be shorter than
// that.
CandidateBitmap bitmapOf(const std::vector<std::string>& rows, std::int32_t y, std::int32_t x) {
    CandidateBitmap b;
    b.y = y;
    b.x = x;
    b.height = static_cast<std::int32_t>(rows.size());
    b.width = static_cast<std::int32_t>(rows[0].size());
    b.bits.assign(CandidateBitmap::wordsFor(b.height, b.width), 0u);
    for (std::int32_t r = 0; r < b.height; ++r)
        for (std::int32_t c = 0; c < b.width; ++c)
            if (rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '#') {
                // Rows follow each other without padding to a word: in a drawing 7 wide, row 2
                // column 4 is bit 2 * 7 + 4 = 18.
                const std::int64_t i = static_cast<std::int64_t>(r) * b.width + c;
                b.bits[static_cast<std::size_t>(i >> 5)] |= 1u << (i & 31);
            }
    return b;
}

std::vector<std::string> rowsOf(const CandidateBitmap& b) {
    std::vector<std::string> rows;
    for (std::int32_t r = 0; r < b.height; ++r) {
        std::string row;
        for (std::int32_t c = 0; c < b.width; ++c) row += b.black(r, c) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

TEST(CandidateBitmaps, TrimToTheInk) {
    CandidateBitmap one = bitmapOf({".......", ".......", "....#..", "......."}, 100, 50);
    TrimBitmap(one);
    EXPECT_EQ(one.y, 102);
    EXPECT_EQ(one.x, 54);
    EXPECT_EQ(rowsOf(one), (std::vector<std::string>{"#"}));

    CandidateBitmap wide = bitmapOf({"..........", "..#.......", ".......#..", "...##....."}, 0, 0);
    TrimBitmap(wide);
    EXPECT_EQ(wide.y, 1);
    EXPECT_EQ(wide.x, 2);
    // The box is taken over the rows together, here rows 1 to 3 and columns 2 to 7, so blank cells
    // inside it remain.
    EXPECT_EQ(rowsOf(wide), (std::vector<std::string>{"#.....", ".....#", ".##..."}));

    CandidateBitmap blank = bitmapOf({"....", "...."}, 5, 5);
    TrimBitmap(blank);
    EXPECT_EQ(blank.y, -1);
    EXPECT_EQ(blank.x, -1);
    EXPECT_EQ(blank.height, 0);
    EXPECT_EQ(blank.width, 0);
    EXPECT_TRUE(blank.bits.empty());
}

TEST(CandidateBitmaps, SplitAtAGapNearTheMiddle) {
    CandidateBitmap left, right;
    // Empty column 5 (the middle of 11): split there.
    const CandidateBitmap two = bitmapOf({"####..###..", "#.##..#.###"}, 10, 100);
    ASSERT_TRUE(SplitBitmapAtGap(two, left, right));
    EXPECT_EQ(left.x, 100);
    EXPECT_EQ(right.x, 106);
    EXPECT_EQ(left.y, 10);
    EXPECT_EQ(right.height, 2);
    // The split column belongs to neither half, so the right one starts at 100 + 5 + 1. The halves
    // are not trimmed: the left keeps its empty column 4.
    EXPECT_EQ(rowsOf(left), (std::vector<std::string>{"####.", "#.##."}));
    EXPECT_EQ(rowsOf(right), (std::vector<std::string>{"###..", "#.###"}));
    EXPECT_EQ(right.tag[0], -1);

    // Ink only left of the middle: no split.
    EXPECT_FALSE(SplitBitmapAtGap(bitmapOf({"###.......", "##........"}, 0, 0), left, right));
    // No empty column within 3/8 of the width: no split.
    EXPECT_FALSE(SplitBitmapAtGap(bitmapOf({"#.########", "##########"}, 0, 0), left, right));
    // The first empty column is tried right of the middle before left of it.
    ASSERT_TRUE(SplitBitmapAtGap(bitmapOf({"####.#.###"}, 0, 0), left, right));
    // Columns 4 and 6 are both empty and one step from the middle. Cutting at 6 leaves columns 0
    // to 5; cutting at 4 would give a width of 4.
    EXPECT_EQ(left.width, 6);
}

TEST(SymbolFeatures, StackedTimeSignatureCodes) {
    // The accepted codes fit 1000 + 10 * (first - 400) + log2(second - 400): 406 and 408 give 1000
    // + 60 + 3.
    EXPECT_EQ(StackedTimeSignatureCode(404, 404), 1042);
    EXPECT_EQ(StackedTimeSignatureCode(406, 408), 1063);
    EXPECT_EQ(StackedTimeSignatureCode(412, 416), 1124);
    EXPECT_EQ(StackedTimeSignatureCode(402, 402), 1021);
    EXPECT_THROW(StackedTimeSignatureCode(408, 404), RecognitionFailure);
    EXPECT_THROW(StackedTimeSignatureCode(404, 403), RecognitionFailure);
}

TEST(SymbolFeatures, ProportionFeatureBytes) {
    std::uint8_t out[4] = {9, 9, 9, 9};
    ProportionFeature(10, out, 10, 10);  // 45 degrees
    EXPECT_EQ(out[0], 127);              // 29 * 4500 / 1024 = 127.4
    EXPECT_EQ(out[1], out[2]);           // a and b equal
    EXPECT_EQ(out[3], 0);
    ProportionFeature(0, out, 10, 10);
    EXPECT_EQ(out[0], 0);
    ProportionFeature(10, out, 0, 10);
    // The angle byte is rounded to the nearest value, unlike the log bytes below, which drop their
    // fraction.
    EXPECT_EQ(out[0], 255);              // 90 degrees: 254.9
    ProportionFeature(10, out, -5, 10);
    EXPECT_EQ(out[2], 0);
    // A larger a gives a larger log ratio.
    std::uint8_t small[4], large[4];
    // The large d keeps the scaled logarithms within a byte; with a = d = 10 the same formula
    // gives about 532.
    ProportionFeature(5, small, 5, 40000);
    ProportionFeature(50, large, 5, 40000);
    // (ln((4096 a + d) / (4 d)) + ln 4) * 64, floored.
    EXPECT_EQ(small[1], 26);   // a = 5: ln 0.378 + ln 4 = 0.415
    EXPECT_EQ(large[1], 115);  // a = 50: ln 1.530 + ln 4 = 1.811
    EXPECT_EQ(large[2], small[1]);  // b = 5 in both
}

TEST(SymbolFeatures, TemplateSizeFitsWithinBothRanges) {
    RecognitionContext ctx;
    ctx.TemplateSizeTable = {{100, 200, 50, 80}, {}, {100, 200, 50, 80}};
    // Kind 0: a * 102400 within [b * 100, b * 200] and d * 102400 within [b * 50, b * 80], b = 10240.
    EXPECT_TRUE(TemplateSizeFits(ctx, 10, 10240, 0, 5));
    EXPECT_TRUE(TemplateSizeFits(ctx, 20, 10240, 0, 8));   // bounds included
    EXPECT_FALSE(TemplateSizeFits(ctx, 21, 10240, 0, 8));
    EXPECT_FALSE(TemplateSizeFits(ctx, 10, 10240, 0, 4));
    // Kind 2 widens both by 4.
    EXPECT_TRUE(TemplateSizeFits(ctx, 6, 10240, 2, 1));
    // The 4 is added to the sizes before the comparison: 6 + 4 = 10 and 1 + 4 = 5 just reach the
    // lower bounds, while 17 + 4 = 21 passes the upper bound of 20.
    EXPECT_FALSE(TemplateSizeFits(ctx, 17, 10240, 2, 1));
    EXPECT_THROW(TemplateSizeFits(ctx, 6, 10240, 3, 1), RecognitionFailure);
}

}  // namespace
}  // namespace recognition
