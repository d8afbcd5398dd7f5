/*
 * Checks staff line measurements at two levels. Three tests hand made-up inputs to the thickness,
 * spacing and overlap helpers. The other two draw a page, load it into a context, run
 * VerticalRunIndex before DetectStaffLinePieces and read the results from that context, where 1024
 * stands for one pixel.
 */
#include <gtest/gtest.h>

#include "recognition/tests/staff_pipeline.h"
#include "recognition/tests/synthetic_page.h"

namespace recognition::testing {
namespace {

TEST(LineThickness, MeanAndSpreadOfThePeakRegion) {
    std::array<std::int32_t, 16> h{};
    h[1] = 100;  // length 2
    h[2] = 100;  // length 3
    h[12] = 1000;  // the peak (length 13): bins 0..14 are used, all three count
    std::int32_t t = 0, s = 0;
    MeasureLineThickness(h, t, s);
    EXPECT_EQ(t, 11520);  // (2 * 100 + 3 * 100 + 13 * 1000) / 1200
    // Without the peak, lengths 2 and 3 remain with equal counts: the mean is 2.5 * 1024 = 2560,
    // and both lie 0.5 from it.
    h[12] = 0;
    MeasureLineThickness(h, t, s);
    EXPECT_EQ(t, 2560);                  // mean of 2 and 3
    EXPECT_EQ(s, 512);                   // spread 0.5 pixel
    h = {};
    h[0] = 10;
    MeasureLineThickness(h, t, s);
    EXPECT_EQ(t, 1024);
    EXPECT_EQ(s, 512) << "at least half a pixel";
}

TEST(EvenSpacing, FiveAndFourLinePatterns) {
    struct Case {
        const char* name;
        // Doubling keeps a centre between two rows an integer: at spacing 20 neighbours are 40
        // apart, and 284 instead of 280 is 2 pixels off.
        std::array<std::int32_t, 5> t;  // twice the line centres
        std::int32_t missing;
        std::int32_t spacing;
        bool fits;
    };
    const Case cases[] = {
        {"exact", {200, 240, 280, 320, 360}, -1, 20, true},
        {"one line off by 2 px", {200, 240, 284, 320, 360}, -1, 20, true},
        {"one line off by 5 px", {200, 240, 290, 320, 360}, -1, 20, false},
        {"line 2 missing", {200, 0, 280, 320, 360}, 1, 20, true},
        {"line 3 missing", {200, 240, 0, 320, 360}, 2, 20, true},
        {"line 4 missing", {200, 240, 280, 0, 360}, 3, 20, true},
        {"line 4 missing, uneven", {200, 240, 300, 0, 360}, 3, 20, false},
    };
    for (const Case& c : cases) EXPECT_EQ(FitsEvenSpacing(c.t.data(), c.missing, c.spacing), c.fits) << c.name;
    const std::int32_t t[5] = {0, 0, 0, 0, 0};
    // The index of the missing line counts from 0; 4, the last line, throws instead of returning
    // false.
    EXPECT_THROW(FitsEvenSpacing(t, 4, 20), RecognitionFailure);
}

TEST(CandidateOverlap, WithinAQuarterOfTheHeight) {
    FiveLineCandidate a;
    for (std::int32_t k = 0; k < 5; ++k) a.lines[static_cast<std::size_t>(k)] = {100 + 20 * k, 102 + 20 * k, 0};
    FiveLineCandidate b = a;
    for (auto& l : b.lines) {
        l.top += 10;
        l.end += 10;
    }
    EXPECT_TRUE(CandidatesOverlap(a, b));  // height 160, o = 40, offsets 20 each end
    // Adds to the first shift: 21 rows in all, 42 in doubled units, just over the limit of 40.
    for (auto& l : b.lines) {
        l.top += 11;
        l.end += 11;
    }
    EXPECT_FALSE(CandidatesOverlap(a, b));
}

TEST(LinePieces, ShortLinesDoNotCountForTheThickness) {
    // Only four-column dashes of 5 rows and a long thin line: the thickness comes from the long line.
    SyntheticPage page(600, 200);
    for (std::int32_t x = 20; x < 580; x += 10) page.fillRect(x, 50, x + 4, 55);
    // 560 columns of 2 rows against 224 dash columns of 5: counting both would give about 2.86
    // pixels, not 2.
    page.fillRect(20, 120, 580, 122);
    RecognitionContext ctx;
    page.loadInto(ctx);
    ASSERT_EQ(VerticalRunIndex(ctx), nullptr);
    ASSERT_EQ(DetectStaffLinePieces(ctx, 0), nullptr);
    EXPECT_EQ(ctx.LineThickness, 2048);
    EXPECT_EQ(ctx.PageSlope, 0);
}

TEST(LinePieces, SlopeOfTiltedLines) {
    SyntheticPage page(1200, 300);
    DrawStaff(page, StaffSpec{100, 20, 2, 50, 1150, 0.01});
    RecognitionContext ctx;
    page.loadInto(ctx);
    ASSERT_EQ(VerticalRunIndex(ctx), nullptr);
    ASSERT_EQ(DetectStaffLinePieces(ctx, 0), nullptr);
    EXPECT_NEAR(ctx.PageSlope, 10, 2);  // 0.01 pixel per pixel is about 10 / 1024
}

}  // namespace
}  // namespace recognition::testing
