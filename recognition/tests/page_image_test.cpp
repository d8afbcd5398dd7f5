/*
 * Checks how a 1-bit source image becomes the packed page in the context, and how pixels are then
 * counted and cleared. Each test builds a TestPage, points the context at its image and calls
 * ReadPageImage, which returns null on success and the text "error" for a source it refuses. A
 * successful read settles ink polarity from the palette, puts the top row first and clears the
 * outermost rows and columns. The counting tests then compare word-based counts with a pixel loop
 * over the page that was read.
 */
#include "recognition/page/page_image.h"

#include <gtest/gtest.h>

#include "recognition/frame/recognition_context.h"
#include "test_pages.h"

namespace recognition {
namespace {

using testing::kBlack;
using testing::kWhite;
using testing::TestPage;

TEST(ReadPageImage, SizeLimits) {
    struct Case {
        std::int32_t width;
        std::int32_t height;
        bool accepted;
    };
    const Case cases[] = {
        {kMaxPageWidth, 3, true},
        {kMaxPageWidth + 1, 3, false},
        {3, kMaxPageHeight, true},
        {3, kMaxPageHeight + 1, false},
        {0, 3, false},
        {3, 0, false},
    };
    for (const Case& c : cases) {
        // A fresh context for each case, because a page that was read successfully makes the next
        // read throw.
        RecognitionContext ctx;
        // The storage is built at the requested size, at least 1 x 1, and the header is set
        // afterwards. An oversized case therefore has its pixels present and is refused for its
        // dimensions alone.
        TestPage page(std::max(c.width, 1), std::max(c.height, 1));
        page.image.width = c.width;
        page.image.height = c.height;
        ctx.RecognitionSourceImage = &page.image;
        const char* result = ReadPageImage(ctx);
        if (c.accepted) {
            EXPECT_EQ(result, nullptr) << c.width << "x" << c.height;
            EXPECT_EQ(ctx.page.width, c.width);
            EXPECT_EQ(ctx.page.height, c.height);
        } else {
            EXPECT_STREQ(result, "error") << c.width << "x" << c.height;
            EXPECT_FALSE(ctx.page.table.allocated());
        }
    }
}

TEST(ReadPageImage, RefusesMalformedSources) {
    TestPage page(40, 10);
    // One context serves the whole sequence: a refused read must leave it able to take the good
    // read at the end.
    RecognitionContext ctx;
    EXPECT_STREQ(ReadPageImage(ctx), "error");  // no source

    ctx.RecognitionSourceImage = &page.image;
    page.image.bitCount = 8;
    EXPECT_STREQ(ReadPageImage(ctx), "error");

    page.image.bitCount = 1;
    // A header that promises the largest page over a few bytes of pixels.
    page.image.width = kMaxPageWidth;
    page.image.height = kMaxPageHeight;
    EXPECT_STREQ(ReadPageImage(ctx), "error");
    page.image.width = -40;
    EXPECT_STREQ(ReadPageImage(ctx), "error");
    page.image.width = 40;
    page.image.height = 10;

    // Every truncation of the pixel rows is refused before anything is allocated.
    for (std::size_t n = 0; n < page.bytes.size(); ++n) {
        page.image.pixels = std::span(page.bytes).first(n);
        EXPECT_STREQ(ReadPageImage(ctx), "error") << "cut at byte " << n;
        EXPECT_FALSE(ctx.page.table.allocated());
    }
    page.image.pixels = page.bytes;
    EXPECT_EQ(ReadPageImage(ctx), nullptr);
    // The page is read once per run: a second read before the reset is an internal failure.
    EXPECT_THROW(ReadPageImage(ctx), RecognitionFailure);
}

TEST(ReadPageImage, PaletteDecidesWhatIsInk) {
    struct Case {
        SourcePaletteEntry p0;
        SourcePaletteEntry p1;
        bool setBitIsBlack;
    };
    const Case cases[] = {
        {kWhite, kBlack, true},                  // not inverted
        {kBlack, kWhite, false},                 // entry 0 darker: inverted
        {{0, 0, 0}, {0, 0, 0}, false},           // all zero: inverted
        {{200, 0, 0}, {0, 0, 0}, true},          // both green 0, entry 0 red: not inverted
        {{0, 100, 0}, {0, 100, 0}, true},        // equal, green not 0: not inverted
    };
    for (const Case& c : cases) {
        TestPage page = TestPage::fromRows({
            "........",
            "..#.....",
            "........",
            "........",
        });
        page.image.palette[0] = c.p0;
        page.image.palette[1] = c.p1;
        RecognitionContext ctx;
        ctx.RecognitionSourceImage = &page.image;
        ASSERT_EQ(ReadPageImage(ctx), nullptr);
        // Pixel (2, 1) is the one set bit of the source and (3, 1) a clear neighbour. Checking
        // both shows that inversion flips the whole interior and not just the set bits.
        EXPECT_EQ(ctx.page.black(2, 1), c.setBitIsBlack);
        EXPECT_EQ(ctx.page.black(3, 1), !c.setBitIsBlack);
        EXPECT_EQ(CountRectBlack(ctx, 0, 0, 4, 8), c.setBitIsBlack ? 1 : 6 * 2 - 1);  // inner 6 x 2 only
    }
}

TEST(ReadPageImage, LayoutAndBorder) {
    // 33 pixels wide: two words per row; column 32 is the last column and must be cleared.
    TestPage page(33, 4);
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 33; ++x) page.set(x, y);
    // Padding bits of the source rows are set too; they must not survive.
    for (std::size_t i = 0; i < page.bytes.size(); ++i) page.bytes[i] = 0xFF;
    RecognitionContext ctx;
    ctx.RecognitionSourceImage = &page.image;
    ASSERT_EQ(ReadPageImage(ctx), nullptr);
    const PageImage& img = ctx.page;
    EXPECT_EQ(img.stride, 2);
    for (std::int32_t y = 0; y < 4; ++y) {
        // The last column is 32, which is bit 0 of the second word. Clearing it and dropping the
        // padding leaves that word empty.
        EXPECT_EQ(img.row(y)[1], 0u) << y;  // column 32 and the padding
        EXPECT_FALSE(img.black(0, y));
    }
    EXPECT_EQ(img.row(0)[0], 0u);
    EXPECT_EQ(img.row(3)[0], 0u);
    // Column 0 is the lowest bit of the word, so clearing the left border turns 0xFFFFFFFF into
    // 0xFFFFFFFE.
    EXPECT_EQ(img.row(1)[0], 0xFFFFFFFEu);  // columns 1..31
    // Header words that the engine reads.
    const std::uint32_t* h = img.table.data();
    // The header words plus 2 words for each of 4 rows, times 4 bytes per word.
    const std::uint32_t total = (kBitImageHeaderWords + 2 * 4) * 4;
    EXPECT_EQ(h[kHeaderTotalBytes], total);
    EXPECT_EQ(h[kHeaderTotalBytesAgain], total);
    EXPECT_EQ(h[kHeaderTotalBytesLess16], total - 16);
    EXPECT_EQ(h[kHeaderLastWordIndex], 1u);
    EXPECT_EQ(h[kHeaderLastRowIndex], 3u);
    // The bit of the last column within its word: (33 - 1) % 32 = 0.
    EXPECT_EQ(h[kHeaderLastBitIndex], 0u);
}

TEST(ReadPageImage, RowOrderAndBitOrder) {
    // The drawing has no symmetry, so a page read upside down or mirrored cannot match. The mark
    // in column 9 lies on the border and has to disappear.
    const std::vector<std::string> rows = {
        "..........",
        ".#.......#",
        "..##......",
        "....#.....",
        "..........",
    };
    for (bool bottomUp : {true, false}) {
        TestPage page = TestPage::fromRows(rows);
        if (!bottomUp) {
            // The same page stored top row first.
            const std::size_t rb = SourceRowBytes(page.image.width);
            std::vector<std::uint8_t> flipped(page.bytes.size());
            for (std::size_t r = 0; r < 5; ++r)
                std::copy_n(page.bytes.begin() + static_cast<std::ptrdiff_t>((4 - r) * rb), rb,
                            flipped.begin() + static_cast<std::ptrdiff_t>(r * rb));
            page.bytes = flipped;
            // Assigning to the vector may move its storage, so the view of the pixels is taken
            // again.
            page.image.pixels = page.bytes;
            page.image.bottomUp = false;
        }
        RecognitionContext ctx;
        ctx.RecognitionSourceImage = &page.image;
        ASSERT_EQ(ReadPageImage(ctx), nullptr);
        for (std::int32_t y = 0; y < 5; ++y)
            for (std::int32_t x = 0; x < 10; ++x) {
                const bool border = x == 0 || x == 9 || y == 0 || y == 4;
                EXPECT_EQ(ctx.page.black(x, y), !border && rows[y][x] == '#') << x << "," << y;
            }
    }
}

// Pixel counts against counting pixel by pixel, on a page with a pattern that crosses word boundaries.
TEST(PixelCounts, MatchPixelByPixel) {
    TestPage page(100, 12);
    for (std::int32_t y = 0; y < 12; ++y)
        for (std::int32_t x = 0; x < 100; ++x)
            if ((x * 7 + y * 3) % 5 < 2) page.set(x, y);
    RecognitionContext ctx;
    ctx.RecognitionSourceImage = &page.image;
    ASSERT_EQ(ReadPageImage(ctx), nullptr);
    // Plain loops define the edge cases: a reversed or empty range counts 0. Coordinates off the
    // page also pass through here, so it uses blackAt.
    auto brute = [&](std::int32_t y0, std::int32_t x0, std::int32_t y1, std::int32_t x1) {
        std::int32_t n = 0;
        for (std::int32_t y = y0; y < y1; ++y)
            for (std::int32_t x = x0; x < x1; ++x) n += ctx.page.blackAt(x, y) ? 1 : 0;
        return n;
    };
    // The spans include one inside a word, some across boundaries, two that overhang the page (-20
    // and 500), an empty one and a reversed one.
    const std::int32_t spans[][2] = {{0, 100}, {3, 9}, {30, 34}, {31, 97}, {-20, 40}, {60, 500}, {50, 50}, {70, 20}};
    for (const auto& s : spans) {
        for (std::int32_t y : {-1, 0, 5, 11, 12}) {
            // The end comes before the start in CountRowBlack and CountColumnBlack, while
            // CountRectBlack takes top, left, bottom, right. Swapped arguments would form a
            // reversed span, which counts 0 without failing.
            EXPECT_EQ(CountRowBlack(ctx, s[1], s[0], y), brute(y, s[0], y + 1, s[1])) << s[0] << ".." << s[1];
        }
        EXPECT_EQ(CountRectBlack(ctx, 2, s[0], 9, s[1]), brute(2, s[0], 9, s[1]));
        // Dividing by 5 turns the spans into row ranges that still overhang the 12 rows: -20..40
        // becomes -4..8 and 0..100 becomes 0..20.
        EXPECT_EQ(CountColumnBlack(ctx, 33, s[1] / 5, s[0] / 5), brute(s[0] / 5, 33, s[1] / 5, 34));
    }
    EXPECT_EQ(CountColumnBlack(ctx, 100, 12, 0), 0);
    EXPECT_EQ(CountColumnBlack(ctx, -1, 12, 0), 0);
}

TEST(ClearBitSpan, ClearsExactlyTheSpan) {
    // Start and length, not start and end: {31, 65} clears bits 31 to 95, the last bit of the
    // first word and both words after it.
    const std::int32_t spans[][2] = {{0, 1}, {5, 20}, {30, 4}, {31, 65}, {64, 32}, {0, 96}};
    for (const auto& s : spans) {
        std::uint32_t row[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        ClearBitSpan(s[0], s[1], row);
        for (std::int32_t bit = 0; bit < 96; ++bit) {
            const bool cleared = bit >= s[0] && bit < s[0] + s[1];
            EXPECT_EQ(((row[bit / 32] >> (bit % 32)) & 1u) == 0, cleared) << s[0] << "+" << s[1] << " bit " << bit;
        }
    }
    std::uint32_t word = 0;
    // An empty span is an error, so callers have to skip it themselves.
    EXPECT_THROW(ClearBitSpan(0, 0, &word), RecognitionFailure);
    EXPECT_THROW(ClearBitSpan(0, 4, nullptr), RecognitionFailure);
}

}  // namespace
}  // namespace recognition
