/*
 * Checks the low-level ink queries on small generated pages, from run and gap searches to outline
 * filling, line sampling and staff areas. Tests with drawn ink fill a SyntheticPage, load it into
 * a RecognitionContext and query that context, so drawing has to come before loading. The noise
 * tests instead set pixels in the loaded page and compare the packed column words, the band test
 * and the row-band reader with plain pixel reads. Drawing takes x before y, while GetImagePixel
 * and CountRectBlack take the row first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "recognition/page/page_image.h"
#include "recognition/page/probes.h"
#include "recognition/tests/synthetic_page.h"

namespace recognition::testing {
namespace {

TEST(PixelProbes, RunsAndGapsInAColumn) {
    SyntheticPage page(20, 50);
    page.fillRect(5, 10, 6, 20);
    RecognitionContext ctx;
    page.loadInto(ctx);
    EXPECT_EQ(GetImagePixel(ctx, 15, 5), 1);
    EXPECT_EQ(GetImagePixel(ctx, -1, 5), 0);
    // FindRunTop takes the column before the row, unlike the calls around it. It returns the first
    // black row, while FindRunBottom returns the row after the last black one.
    EXPECT_EQ(FindRunTop(ctx, 5, 15, 0), 10);
    EXPECT_EQ(FindRunTop(ctx, 5, 15, 12), 12) << "not above the limit";
    EXPECT_EQ(FindRunBottom(ctx, 15, 5, 49), 20);
    EXPECT_EQ(FindRunBottom(ctx, 15, 5, 17), 17);
    // Searching up from white row 30 gives 20, the row just under the ink and not black row 19;
    // searching down gives the black row itself.
    EXPECT_EQ(FindBlackAbove(ctx, 30, 5, 0), 20);
    EXPECT_EQ(FindBlackBelow(ctx, 0, 5, 49), 10);
    EXPECT_EQ(FindBlackBelow(ctx, 25, 5, 100), 50) << "white to the last row gives the page height";
    EXPECT_EQ(FindBlackBelow(ctx, 25, 5, 30), 30);
    // FindRunTop needs a black start pixel and FindBlackAbove a white one; row 5 is white and row
    // 15 black, so both calls throw.
    EXPECT_THROW(FindRunTop(ctx, 5, 5, 0), RecognitionFailure);
    EXPECT_THROW(FindBlackAbove(ctx, 15, 5, 0), RecognitionFailure);
    EXPECT_THROW(GetImageRow(ctx, 50), RecognitionFailure);
}

TEST(Outlines, RectangleOfTwoTrianglesIsErasedAndColumnsToo) {
    SyntheticPage page(60, 60);
    page.fillRect(0, 0, 60, 60);
    RecognitionContext ctx;
    page.loadInto(ctx);
    Outline o;
    o.triangles.push_back({{{10, 10}, {10, 30}, {30, 30}}});
    o.triangles.push_back({{{10, 10}, {30, 30}, {30, 10}}});
    o.columns.push_back({45, 5, 15});
    OutlineResult box;
    RasterizeOutline(ctx, o, 1, box);
    EXPECT_FALSE(box.boxEmpty);
    EXPECT_EQ(box.boxTop, 5);
    EXPECT_EQ(box.boxBottom, 30);
    const std::int32_t before = CountRectBlack(ctx, 0, 0, 60, 60);
    OutlineResult erase;
    RasterizeOutline(ctx, o, 0, erase);
    EXPECT_EQ(CountRectBlack(ctx, 10, 10, 30, 31), 0);
    EXPECT_EQ(CountRectBlack(ctx, 5, 45, 15, 46), 0);
    // Triangles fill rows 10 to 29 but columns 10 to 30 with both ends included, so 20 * 21 = 420
    // pixels go, plus 10 from the column strip. Measuring with mode 1 earlier left the ink alone.
    EXPECT_EQ(before - CountRectBlack(ctx, 0, 0, 60, 60), 20 * 21 + 10);
    OutlineResult bad;
    EXPECT_THROW(RasterizeOutline(ctx, o, 4, bad), RecognitionFailure);
}

TEST(Outlines, TriangleOnOneRowGivesNoSpan) {
    SyntheticPage page(40, 40);
    RecognitionContext ctx;
    page.loadInto(ctx);
    Outline o;
    // Corners are row, column pairs, all on row 10 here. The last row of a triangle is exclusive,
    // so no row remains and the box stays empty.
    o.triangles.push_back({{{10, 5}, {10, 20}, {10, 30}}});
    OutlineResult box;
    RasterizeOutline(ctx, o, 1, box);
    EXPECT_TRUE(box.boxEmpty);
}

TEST(Outlines, OverlapWithAMaskAndCopyIntoABitmap) {
    SyntheticPage page(40, 40);
    page.fillRect(10, 0, 11, 6);  // column 10, rows 0..5
    RecognitionContext ctx;
    page.loadInto(ctx);
    Outline o;
    o.columns.push_back({10, 0, 10});
    CandidateBitmap mask;
    mask.y = 5;
    mask.x = 8;
    mask.height = 10;
    mask.width = 4;
    mask.bits.assign(CandidateBitmap::wordsFor(mask.height, mask.width), 0);
    for (std::int32_t r = 0; r < 3; ++r) {
        // Mask bits run row after row without padding, lowest bit first in each 32-bit word. Bits
        // 2, 6 and 10 are set, which are page rows 5 to 7 of column 10.
        const std::int64_t i = static_cast<std::int64_t>(r) * mask.width + 2;  // column 10
        mask.bits[static_cast<std::size_t>(i >> 5)] |= 1u << (i & 31);
    }
    std::int64_t pixels = 0, inMask = 0;
    CountOutlineOverlap(ctx, o, mask, pixels, inMask);
    // All 10 outline pixels count although the page has ink under just 6 of them: the outline is
    // compared with the mask, not with the ink.
    EXPECT_EQ(pixels, 10);
    EXPECT_EQ(inMask, 3);

    CandidateBitmap copy;
    copy.y = 2;
    copy.x = 9;
    copy.height = 6;
    copy.width = 3;
    copy.bits.assign(CandidateBitmap::wordsFor(copy.height, copy.width), 0);
    OutlineResult result;
    result.copyTarget = &copy;
    // Mode 2 must copy the ink before erasing it. The target starts at row 2, column 9, so ink in
    // page rows 2 to 5 lands in its rows 0 to 3 at column 1.
    RasterizeOutline(ctx, o, 2, result);
    EXPECT_EQ(CountColumnBlack(ctx, 10, 40, 0), 0) << "copied spans are erased";
    for (std::int32_t r = 0; r < copy.height; ++r)
        EXPECT_EQ(copy.black(r, 1), r + 2 <= 5) << "row " << r + 2;
    EXPECT_FALSE(copy.black(0, 0));
}

TEST(Lines, WhiteStepsAlongALine) {
    SyntheticPage page(50, 50);
    page.fillRect(10, 10, 20, 13);  // three rows of ink over ten columns
    RecognitionContext ctx;
    page.loadInto(ctx);
    // The arguments are row, column, row, column: row 10 from column 0 to 30. That makes 30 steps,
    // of which 10 fall on ink.
    EXPECT_EQ(CountWhiteAlongLine(ctx, 10, 0, 10, 30), 20);
    EXPECT_EQ(CountWhiteAlongLine(ctx, 10, 30, 10, 0), 20) << "the same both ways";
    EXPECT_EQ(CountWhiteAlongLine(ctx, -20, 0, -20, 40), 40) << "outside the page is white";
}

TEST(Majority3x3, WorksInPlace) {
    // An isolated pixel goes; a hole in a block is filled; the in-place order shows at the chain.
    std::vector<std::uint8_t> w = {
        0, 0, 0, 0, 0, 0,  //
        0, 1, 0, 1, 1, 1,  //
        0, 0, 0, 1, 0, 1,  //
        0, 0, 0, 1, 1, 1,  //
        0, 0, 0, 0, 0, 0,  //
    };
    SmoothMajority3x3(w.data(), 5, 6);
    EXPECT_EQ(w[1 * 6 + 1], 0) << "isolated pixel cleared";
    EXPECT_EQ(w[2 * 6 + 4], 1) << "hole with 8 set neighbours filled";
}

TEST(StaffArea, ClippedToThePageAndWiderAbove) {
    SyntheticPage page(1000, 1000);
    RecognitionContext ctx;
    page.loadInto(ctx);
    StaffRecord s;
    for (std::int32_t k = 0; k < 5; ++k) {
        // Line heights are stored per page column in units of 1/1024 pixel, as is the spacing, so
        // the five lines lie 20 rows apart from 150 to 230.
        s.LineY[static_cast<std::size_t>(k)].assign(1000, (150 + 20 * k) * 1024);
        s.LineRun[static_cast<std::size_t>(k)].assign(1000, LineRunSpan{});
    }
    s.FirstX = 100;
    s.EndX = 900;
    s.Spacing = 20 * 1024;
    ctx.StaffTable.push_back(s);
    const PageRect r = StaffAreaRect(ctx);
    EXPECT_EQ(r.top, 0) << "150 - 10 spacings is clipped to row 0";
    // The sides reach 4 spacings past the staff: 100 - 80 = 20, and since EndX is exclusive, 899 +
    // 80 = 979.
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.right, 979);
    EXPECT_EQ(r.bottom, 230 + 160);
    ctx.StaffTable[0].LineY[0].assign(1000, 500 * 1024);
    EXPECT_EQ(StaffAreaRect(ctx).top, 300);
    EXPECT_EQ(StaffAreaRectWide(ctx).top, 100);
}

// A noisy page whose size is no multiple of the word sizes, with ink on its border too.
void loadNoisyPage(RecognitionContext& ctx, std::int32_t width, std::int32_t height, double density, std::uint32_t seed) {
    SyntheticPage drawn(width, height);
    drawn.loadInto(ctx);
    std::mt19937 random(seed);
    std::bernoulli_distribution ink(density);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            if (ink(random)) ctx.page.setBlack(x, y);
}

TEST(PageColumns, EveryPixelInItsColumn) {
    for (const auto& [width, height] : {std::pair{77, 150}, std::pair{32, 64}, std::pair{1, 1}, std::pair{65, 33}}) {
        RecognitionContext ctx;
        loadNoisyPage(ctx, width, height, 0.5, 5);
        PageColumns columns;
        BuildPageColumns(ctx, columns);
        ASSERT_EQ(columns.wordsPerColumn, (height + 63) / 64);
        for (std::int32_t x = 0; x < width; ++x)
            for (std::int32_t y = 0; y < columns.wordsPerColumn * 64; ++y)
                ASSERT_EQ((columns.column(x)[y >> 6] >> (y & 63)) & 1, y < height && ctx.page.black(x, y) ? 1u : 0u)
                    << width << "x" << height << " at " << x << "," << y;
    }
}

// The band test against its definition, on bands inside, across and outside the page.
TEST(PageColumns, InkGapsInABand) {
    RecognitionContext ctx;
    loadNoisyPage(ctx, 90, 200, 0.12, 9);
    PageColumns columns;
    BuildPageColumns(ctx, columns);
    auto expected = [&](std::int32_t top, std::int32_t bottom, std::int32_t left, std::int32_t right, std::int32_t maxRun) {
        const std::int32_t rows = bottom - top;
        // A band excludes its bottom row but includes its right column. It has gaps when more than
        // maxRun rows in a row lack ink, or when at least a quarter of all its rows do.
        if (rows <= 0) return false;
        std::int32_t run = 0, empty = 0;
        for (std::int32_t y = top; y < bottom; ++y) {
            bool any = false;
            for (std::int32_t x = left; x <= right && !any; ++x) any = ctx.page.blackAt(x, y);
            run = any ? 0 : run + 1;
            empty += any ? 0 : 1;
            if (run > maxRun) return true;
        }
        return 4 * empty >= rows;
    };
    std::mt19937 random(4);
    std::int32_t gaps = 0, none = 0;
    for (std::int32_t i = 0; i < 5000; ++i) {
        // The casts come before the subtractions because the draws are unsigned and small ones
        // would wrap. Right can be left - 1, which leaves no column, so each row then counts as
        // empty.
        const auto top = static_cast<std::int32_t>(random() % 260) - 30;
        const auto bottom = top + static_cast<std::int32_t>(random() % 150) - 5;
        const auto left = static_cast<std::int32_t>(random() % 110) - 10;
        const auto right = left + static_cast<std::int32_t>(random() % 12) - 1;
        const auto maxRun = static_cast<std::int32_t>(random() % 8);
        const bool want = expected(top, bottom, left, right, maxRun);
        (want ? gaps : none) += 1;
        ASSERT_EQ(BandHasInkGaps(columns, top, bottom, left, right, maxRun), want)
            << top << ".." << bottom << " x " << left << ".." << right << " run " << maxRun;
    }
    EXPECT_GT(gaps, 200);  // both outcomes are well represented
    EXPECT_GT(none, 200);
}

// The row-band reader against pixel reads, on walks that keep their rows, change them and leave the page.
TEST(PageColumns, RowBandReaderFollowsThePixels) {
    RecognitionContext ctx;
    loadNoisyPage(ctx, 100, 70, 0.1, 2);
    std::mt19937 random(8);
    for (std::int32_t rows : {1, 3}) {
        // One reader serves all 20000 steps, so anything it keeps from an earlier band and fails
        // to refresh gives a wrong answer here.
        RowBandReader reader(ctx.page, rows);
        std::int32_t y = 10;
        for (std::int32_t step = 0; step < 20000; ++step) {
            const auto x = static_cast<std::int32_t>(random() % 110) - 5;
            if (random() % 4 == 0) y = static_cast<std::int32_t>(random() % 80) - 5;
            bool want = false;
            for (std::int32_t r = y; r < y + rows; ++r) want = want || ctx.page.blackAt(x, r);
            ASSERT_EQ(reader.any(x, y), want) << x << "," << y << " rows " << rows;
        }
    }
}

}  // namespace
}  // namespace recognition::testing
