// Chords drawn in the music font, read through the whole pipeline and the score assembly: every head of a
// chord stays on the chord's stem.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "recognition/frame/recognition_context.h"
#include "recognition/frame/recognition_engine.h"
#include "recognition/output/recognition_output.h"
#include "recognition/tests/assembled_groups.h"
#include "recognition/tests/music_page.h"
#include "recognition/tests/pattern_file.h"
#include "recognition/tests/symbol_pipeline.h"

namespace recognition::testing {
namespace {

constexpr char32_t kFilledHead = 0x1D9, kHalfHead = 0x1D8;

// A chord at column x: heads at the positions (half spaces, -4 top line), a stem of 3.5 spacings beyond the
// outer head, up from the heads' right edge or down from their left edge.
void drawChord(MusicPage& page, double x, const std::vector<int>& positions, char32_t head, int stem) {
    const auto [low, high] = std::minmax_element(positions.begin(), positions.end());
    QRectF box;
    for (const int p : positions) box = page.glyph(head, x, rowOf(p), MusicPage::Centre);
    if (stem > 0)
        page.rect(box.right() - 2, rowOf(*low) - 3.5 * kSpacing, 2, rowOf(*high) - rowOf(*low) + 3.5 * kSpacing);
    else
        page.rect(box.left(), rowOf(*low), 2, rowOf(*high) - rowOf(*low) + 3.5 * kSpacing);
}

// The head positions of each stemmed note group of the page, in x order.
std::vector<std::vector<int>> chordsOf(RecognitionContext& ctx) {
    std::vector<std::vector<int>> out;
    VisitAssembledNoteGroups(ctx, [&out](const MeasureItem& item, int) {
        std::vector<int> heads;
        for (int h = 0; h < item.words[kGroupHeadCount]; ++h) heads.push_back(item.words[HeadWord(h, kHeadPosition)]);
        std::sort(heads.begin(), heads.end());
        out.push_back(heads);
    });
    return out;
}

// Heads a third apart, drawn at the test's staff size and resampled to smaller and larger ones (scans at other
// resolutions): where the heads touch, each one's window holds slivers of its neighbours at every size.
TEST(ChordPages, EveryHeadOfAChordInClosePositionStays) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Case {
        const char* name;
        std::vector<int> positions;
        char32_t head;
        int stem;
    };
    const Case cases[] = {
        {"filled, three lines, stem up", {4, 2, 0}, kFilledHead, 1},
        {"filled, three spaces, stem up", {3, 1, -1}, kFilledHead, 1},
        {"filled, three lower lines, stem down", {4, 2, 0}, kFilledHead, -1},
        {"filled, three lines from the second, stem down", {2, 0, -2}, kFilledHead, -1},
        {"filled, three lines, stem down", {0, -2, -4}, kFilledHead, -1},
        {"filled, three spaces, stem down", {3, 1, -1}, kFilledHead, -1},
        {"filled, four lines, stem up", {4, 2, 0, -2}, kFilledHead, 1},
        {"filled, four spaces, stem down", {3, 1, -1, -3}, kFilledHead, -1},
        {"filled, two lines, stem down", {2, 0}, kFilledHead, -1},
        {"half, three lines, stem up", {4, 2, 0}, kHalfHead, 1},
        {"half, three spaces, stem up", {3, 1, -1}, kHalfHead, 1},
        {"half, three lines, stem down", {0, -2, -4}, kHalfHead, -1},
        {"half, three lower lines, stem down", {4, 2, 0}, kHalfHead, -1},
        {"half, two lines, stem up", {2, 0}, kHalfHead, 1},
        {"half, four spaces, stem down", {3, 1, -1, -3}, kHalfHead, -1},
    };
    for (const double size : {1.0, 0.8, 0.9, 1.1, 1.2, 1.3}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(size);
            MusicPage page;
            ASSERT_TRUE(page.valid());
            page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
            for (int k = 0; k < 4; ++k) drawChord(page, 300 + 220 * k, c.positions, c.head, c.stem);
            page.rect(1200, kStaffTop - 1, 3, 4 * kSpacing + 2);
            page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
            page.rescale(size);
            if (const char* dir = std::getenv("CHORD_SHOTS"))
                page.save(QString("%1/chord-%2-%3.png").arg(dir).arg(&c - cases).arg(size));

            RecognitionContext ctx;
            ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
            std::vector<int> want = c.positions;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(chordsOf(ctx), std::vector<std::vector<int>>(4, want));
        }
    }
}

// Heads a third apart on lines, with their stem, drawn a quarter pixel further right each time, with stems 2
// and 3 pixels wide, as printed and thickened, resampled to sizes where they touch: the stem runs past the middle
// head of three on to the far head (and beyond the bottom one of a stem down), and every head stays, also with a
// head a second beyond the stem. Beside them, notes whose stem also runs past a line or space a third from a
// head keep only their own heads: one head with a flag or an accidental or neither, heads a fourth or a fifth
// apart, seconds on both sides of the stem, and heavy chords of a third and a fourth reaching a ledger line.
TEST(ChordPages, HeadsInThirdsAlongTheirStemStayAtEveryPlacing) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    // A flag at the stem's end, a sharp before the top head, or the last (stem up) or first (stem down)
    // position drawn as a head a second from its neighbour, on the other side of the stem.
    enum Extra { kNothing, kFlag, kSharp, kSecond };
    struct Case {
        std::vector<int> positions;
        int stem;  // 1 up, -1 down
        Extra extra;
        double size, stemWidth, outline;
    };
    const Case cases[] = {
        {{0, -2, -4}, -1, kNothing, 0.8, 3, 1},
        {{2, 0, -2}, -1, kNothing, 0.8, 2, 1},
        {{4, 2, 0}, -1, kNothing, 0.8, 3, 1},
        {{4, 2, 0}, 1, kNothing, 0.85, 3, 0},
        {{2, 0, -2}, 1, kNothing, 0.85, 3, 0},
        {{0, -2, -4}, 1, kNothing, 0.95, 2, 0},
        {{4, 2, 0}, 1, kNothing, 0.95, 3, 0},
        {{0, -2, -4}, -1, kNothing, 1.05, 3, 0},
        {{2, 0, -2}, -1, kNothing, 1.05, 3, 1},
        {{4, 2, 0}, -1, kNothing, 1.05, 3, 1},
        {{2, 0, -2, -3}, 1, kSecond, 0.85, 3, 0},
        // One head: the stem passes where a head a third from it would stand.
        {{0}, 1, kFlag, 0.8, 3, 1},
        {{-2}, -1, kFlag, 1.05, 3, 1},
        {{2}, 1, kNothing, 0.95, 3, 0},
        {{-4}, -1, kNothing, 0.8, 3, 1},
        {{0}, -1, kSharp, 1.05, 3, 1},
        {{2}, 1, kSharp, 0.8, 3, 1},
        // A fourth and a fifth: the stem passes the empty line or space between the heads.
        {{2, -1}, -1, kNothing, 0.8, 3, 1},
        {{2, -1}, 1, kNothing, 1.05, 3, 1},
        {{4, 0}, 1, kNothing, 0.8, 3, 1},
        {{0, -4}, -1, kNothing, 1.05, 3, 1},
        // Seconds beside the stem.
        {{4, 2, 0, -1}, 1, kSecond, 0.8, 3, 1},
        {{4, 2, 0, -1}, 1, kSecond, 1.0, 3, 0},
        {{3, 1, -1, -2}, 1, kSecond, 0.8, 3, 1},
        {{3, 2, 0, -2}, -1, kSecond, 0.8, 3, 1},
        {{3, 2, 0, -2}, -1, kSecond, 1.0, 3, 0},
        // Heavy heads a third and a fourth apart, the top one beyond a ledger line.
        {{-2, -4, -7}, -1, kNothing, 1.0, 3, 2},
        {{-2, -4, -7}, -1, kNothing, 0.8, 3, 2},
        {{-2, -4, -7}, 1, kNothing, 1.0, 3, 3},
        {{2, 0, -3}, -1, kNothing, 1.0, 3, 3},
        {{4, 1, -1}, 1, kNothing, 1.0, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << (&c - cases) << ", size " << c.size);
        MusicPage page;
        ASSERT_TRUE(page.valid());
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
        const auto [low, high] = std::minmax_element(c.positions.begin(), c.positions.end());
        for (int k = 0; k < 4; ++k) {
            const double x = 300 + 220 * k + 0.25 * k;
            QRectF box;
            const bool secondLeft = c.extra == kSecond && c.stem < 0, secondRight = c.extra == kSecond && c.stem > 0;
            for (std::size_t i = secondLeft ? 1 : 0; i + (secondRight ? 1 : 0) < c.positions.size(); ++i)
                box = page.glyph(kFilledHead, x, rowOf(c.positions[i]), MusicPage::Centre, 1, c.outline);
            if (secondRight)
                page.glyph(kFilledHead, box.right() - c.stemWidth, rowOf(c.positions.back()), MusicPage::Centre, 1,
                           c.outline);
            if (secondLeft)
                page.glyph(kFilledHead, box.left() - box.width() + c.stemWidth, rowOf(c.positions.front()),
                           MusicPage::Centre, 1, c.outline);
            const double length = rowOf(*high) - rowOf(*low) + 3.5 * kSpacing;
            for (int ledger = -6; ledger >= *low; ledger -= 2)
                page.rect(box.left() - 6, rowOf(ledger) - 1, box.width() + 12, 2);
            if (c.stem > 0) {
                page.rect(box.right() - c.stemWidth, rowOf(*low) - 3.5 * kSpacing, c.stemWidth, length);
                if (c.extra == kFlag)
                    page.glyph(0x1BF, box.right() - c.stemWidth, rowOf(*low) - 3.5 * kSpacing, MusicPage::Top, 1,
                               c.outline);
            } else {
                page.rect(box.left(), rowOf(*low), c.stemWidth, length);
                if (c.extra == kFlag)
                    page.glyph(0x1C5, box.left(), rowOf(*high) + 3.5 * kSpacing, MusicPage::Bottom, 1, c.outline);
            }
            if (c.extra == kSharp) page.glyph(0x1A9, x - 1.6 * kSpacing, rowOf(*low), MusicPage::Centre, 1, c.outline);
        }
        page.rect(1200, kStaffTop - 1, 3, 4 * kSpacing + 2);
        page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
        page.rescale(c.size);
        if (const char* dir = std::getenv("CHORD_SHOTS")) page.save(QString("%1/stem-%2.png").arg(dir).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        std::vector<int> want = c.positions;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(chordsOf(ctx), std::vector<std::vector<int>>(4, want));
    }
}

// Heads a third apart on lines, beamed in groups of three, on a staff of thick lines (a heavier print, or a scan
// that thickens them): the line through the middle head of three makes it read worse than a lone head's, and it
// stays only as a head between two neighbours, which the stem running on past it to the far head shows it is.
// Each chord stands a sixth of a pixel further right than the one before. Beside them, notes whose stem runs
// past a line or space a third from a head on such a staff keep only their own heads: one head, and heads a
// fourth or a fifth apart.
TEST(ChordPages, HeadsInThirdsOnThickStaffLinesStay) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Case {
        std::vector<int> positions;
        int stem;  // 1 up, -1 down
        double line, outline, size;
    };
    const Case cases[] = {
        {{2, 0, -2}, 1, 3, 0, 0.8},
        {{2, 0, -2}, 1, 3, 0, 0.85},
        {{2, 0, -2}, 1, 3, 0, 0.95},
        {{2, 0, -2}, -1, 3, 0, 0.85},
        {{2, 0, -2}, -1, 3, 0, 0.95},
        {{2, 0, -2}, 1, 3.5, 1, 0.9},
        {{0, -2, -4}, 1, 3.5, 1, 0.8},
        {{0, -2, -4}, 1, 3.5, 1, 1.0},
        {{0, -2, -4}, -1, 3, 0, 0.85},
        {{4, 2, 0}, 1, 3, 0, 0.85},
        {{4, 2, 0}, -1, 3, 0, 0.95},
        {{4, 2, 0}, 1, 3.5, 1, 1.05},
        // One head, a fourth and a fifth: the stem passes the places a third from the heads.
        {{2}, 1, 3, 0, 0.85},
        {{-2}, -1, 3, 0, 0.95},
        {{0}, 1, 3.5, 1, 0.8},
        {{2, -1}, 1, 3, 0, 0.85},
        {{2, -1}, -1, 3.5, 1, 1.0},
        {{4, 0}, 1, 3, 0, 0.95},
        {{0, -4}, -1, 3, 0, 0.85},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << (&c - cases) << ", size " << c.size);
        MusicPage page;
        ASSERT_TRUE(page.valid());
        for (int k = 0; k < 5; ++k) page.rect(40, kStaffTop + k * kSpacing - c.line / 2, kWidth - 80, c.line);
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
        const auto [low, high] = std::minmax_element(c.positions.begin(), c.positions.end());
        const double length = rowOf(*high) - rowOf(*low) + 3.5 * kSpacing;
        for (int group = 0; group < 2; ++group) {
            double first = 0, last = 0;
            for (int k = 0; k < 3; ++k) {
                const double x = 300 + 400 * group + 2.6 * kSpacing * k + 0.17 * (3 * group + k);
                QRectF box;
                for (const int p : c.positions)
                    box = page.glyph(kFilledHead, x, rowOf(p), MusicPage::Centre, 1, c.outline);
                const double stemX = c.stem > 0 ? box.right() - 3 : box.left();
                page.rect(stemX, c.stem > 0 ? rowOf(*low) - 3.5 * kSpacing : rowOf(*low), 3, length);
                if (k == 0) first = stemX;
                last = stemX + 3;
            }
            const double beamY = c.stem > 0 ? rowOf(*low) - 3.5 * kSpacing : rowOf(*high) + 3 * kSpacing;
            page.rect(first, beamY, last - first, 0.5 * kSpacing);
        }
        page.rect(1200, kStaffTop - 1, 3, 4 * kSpacing + 2);
        page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
        page.rescale(c.size);
        if (const char* dir = std::getenv("CHORD_SHOTS"))
            page.save(QString("%1/thick-%2.png").arg(dir).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        std::vector<int> want = c.positions;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(chordsOf(ctx), std::vector<std::vector<int>>(6, want));
    }
}

// Two voices a second apart in one column: the upper voice's heads on the left with their stem up from the
// heads' right edge, the lower voice's heads on the right with their stem down from that same column (the lower
// head of a second in the lower voice stands on the left, under the upper voice). Each voice
// keeps its own stem and heads.
TEST(ChordPages, TwoVoicesASecondApartInOneColumnKeepTheirStems) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Case {
        const char* name;
        std::vector<int> upper;  // positions of the upper voice, its lowest head first
        std::vector<int> lower;  // positions of the lower voice, its highest head first (one below the upper's lowest)
        char32_t head;
        std::vector<int> lowerLeft = {};  // heads of the lower voice left of the column (the lower note of a second)
    };
    const Case cases[] = {
        {"filled, line over space", {0}, {1}, kFilledHead},
        {"filled, space over line", {-1}, {0}, kFilledHead},
        {"filled, low in the staff", {3}, {4}, kFilledHead},
        {"filled, high in the staff", {-3}, {-2}, kFilledHead},
        {"half, line over space", {2}, {3}, kHalfHead},
        {"half, space over line", {-1}, {0}, kHalfHead},
        {"filled, a third below in the lower voice", {-1}, {0, 2}, kFilledHead},
        {"filled, a third below in the lower voice, spaces", {0}, {1, 3}, kFilledHead},
        {"filled, a third above in the upper voice", {1, -1}, {2}, kFilledHead},
        {"filled, a second in the lower voice", {-1}, {0}, kFilledHead, {1}},
        {"filled, a second in the lower voice, spaces", {-2}, {-1}, kFilledHead, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page;
        ASSERT_TRUE(page.valid());
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
        const int upperTop = *std::min_element(c.upper.begin(), c.upper.end());
        std::vector<int> lower = c.lower;
        lower.insert(lower.end(), c.lowerLeft.begin(), c.lowerLeft.end());
        std::sort(lower.begin(), lower.end());
        const int lowerBottom = lower.back();
        for (int k = 0; k < 4; ++k) {
            const double x = 300 + 220 * k;
            QRectF up;
            for (const int p : c.upper) up = page.glyph(c.head, x, rowOf(p), MusicPage::Centre);
            const double column = up.right() - 2;
            // The stems meet: one stroke runs down the column from the upper voice's top to the lower's bottom.
            page.rect(column, rowOf(upperTop) - 3.5 * kSpacing, 2, rowOf(c.lower.front()) - rowOf(upperTop) + 3.5 * kSpacing);
            for (const int p : c.lower) page.glyph(c.head, column, rowOf(p), MusicPage::Centre);
            for (const int p : c.lowerLeft) page.glyph(c.head, x, rowOf(p), MusicPage::Centre);
            page.rect(column, rowOf(c.lower.front()), 2, rowOf(lowerBottom) - rowOf(c.lower.front()) + 3.5 * kSpacing);
        }
        page.rect(1200, kStaffTop - 1, 3, 4 * kSpacing + 2);
        page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
        if (const char* dir = std::getenv("CHORD_SHOTS")) page.save(QString("%1/voices-%2.png").arg(dir).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        std::vector<int> upper = c.upper;
        std::sort(upper.begin(), upper.end());
        std::vector<std::vector<int>> want;
        for (int k = 0; k < 4; ++k) want.push_back(upper), want.push_back(lower);
        std::vector<std::vector<int>> got = chordsOf(ctx);
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

// Two voices a third apart in one column: the upper voice's head with its stem up from its right edge, the lower
// voice's head a third below with its stem down from its left edge. With both heads filled and on lines, the
// lower head touches the upper one's window, and at the smaller sizes the open templates match the upper head as
// well as the filled ones do. Each head keeps its kind: filled heads read as quarters, open ones as halves, on
// lines and in spaces.
TEST(ChordPages, TwoVoicesAThirdApartInOneColumnKeepTheirHeadKinds) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Case {
        const char* name;
        int upper;  // the upper voice's position; the lower voice's is two below
        char32_t head;
    };
    const Case cases[] = {
        {"filled, top line over the second", -4, kFilledHead},
        {"filled, second line over the middle one", -2, kFilledHead},
        {"filled, middle line over the fourth", 0, kFilledHead},
        {"filled, fourth line over the bottom one", 2, kFilledHead},
        {"filled, spaces", -1, kFilledHead},
        {"filled, spaces, low", 1, kFilledHead},
        {"half, middle line over the fourth", 0, kHalfHead},
        {"half, second line over the middle one", -2, kHalfHead},
        {"half, spaces", -1, kHalfHead},
    };
    const int shape = 3;  // kHeadShape of a filled head; an open head's is one less
    for (const double size : {1.0, 0.8, 0.82, 0.85, 0.87, 0.88, 0.89, 0.9, 0.95, 1.2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(size);
            MusicPage page;
            ASSERT_TRUE(page.valid());
            page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
            for (int k = 0; k < 4; ++k) {
                const double x = 300 + 220 * k;
                const QRectF up = page.glyph(c.head, x, rowOf(c.upper), MusicPage::Centre);
                page.rect(up.right() - 2, rowOf(c.upper) - 3.5 * kSpacing, 2, 3.5 * kSpacing);
                const QRectF down = page.glyph(c.head, x, rowOf(c.upper + 2), MusicPage::Centre);
                page.rect(down.left(), rowOf(c.upper + 2), 2, 3.5 * kSpacing);
            }
            page.rect(1200, kStaffTop - 1, 3, 4 * kSpacing + 2);
            page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
            page.rescale(size);
            if (const char* dir = std::getenv("CHORD_SHOTS"))
                page.save(QString("%1/voices-third-%2-%3.png").arg(dir).arg(&c - cases).arg(size));

            RecognitionContext ctx;
            ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
            const int want = c.head == kFilledHead ? shape : shape - 1;
            std::vector<std::vector<int>> got;
            VisitAssembledNoteGroups(ctx, [&got](const MeasureItem& item, int) {
                std::vector<int> group;
                for (int h = 0; h < item.words[kGroupHeadCount]; ++h)
                    group.insert(group.end(),
                                 {item.words[HeadWord(h, kHeadPosition)], item.words[HeadWord(h, kHeadShape)]});
                got.push_back(group);
            });
            std::vector<std::vector<int>> expected;
            for (int k = 0; k < 4; ++k) expected.insert(expected.end(), {{c.upper, want}, {c.upper + 2, want}});
            std::sort(got.begin(), got.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(got, expected);
        }
    }
}

// Flagged eighth chords in thirds. A stem down from the heads' left edge ends in a flag whose curl rises back
// towards the lowest head; where the stem is shortened (engravers shorten stems that point away from the staff)
// the curl touches that head, and the heads above it touch each other. Every head of each chord stays, at the
// engraved sizes and resampled ones; a stem up carries its flag away from the heads.
TEST(ChordPages, EveryHeadOfAFlaggedChordStays) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Case {
        const char* name;
        std::vector<int> positions;
        int stem;
        double length;  // of the stem beyond the outer head, in spacings
    };
    const Case cases[] = {
        {"three lines, stem down", {2, 0, -2}, -1, 3.5},
        {"three lines, stem down, shortened", {2, 0, -2}, -1, 3.25},
        {"three lines, stem down, shortened more", {2, 0, -2}, -1, 3.0},
        {"two lines, stem down, shortened more", {2, 0}, -1, 3.0},
        {"three lines high in the staff, stem down", {0, -2, -4}, -1, 3.5},
        {"three lines high in the staff, stem down, shortened", {0, -2, -4}, -1, 3.25},
        {"three spaces, stem down, shortened more", {3, 1, -1}, -1, 3.0},
        {"one line, stem down, shortened more", {2}, -1, 3.0},
        {"three lines, stem up", {4, 2, 0}, 1, 3.5},
        {"three spaces, stem up", {3, 1, -1}, 1, 3.5},
    };
    for (const double size : {1.0, 0.8, 0.85, 0.9, 0.94, 1.1, 1.2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(size);
            MusicPage page;
            ASSERT_TRUE(page.valid());
            page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
            const auto [low, high] = std::minmax_element(c.positions.begin(), c.positions.end());
            const double length = c.length * kSpacing;
            for (int k = 0; k < 4; ++k) {
                QRectF head;
                for (const int p : c.positions)
                    head = page.glyph(kFilledHead, 300 + 220 * k, rowOf(p), MusicPage::Centre);
                if (c.stem > 0) {
                    page.rect(head.right() - 2, rowOf(*low) - length, 2, rowOf(*high) - rowOf(*low) + length);
                    page.glyph(0x1BF, head.right() - 2, rowOf(*low) - length);
                } else {
                    page.rect(head.left(), rowOf(*low), 2, rowOf(*high) - rowOf(*low) + length);
                    page.glyph(0x1C5, head.left(), rowOf(*high) + length, MusicPage::Bottom);
                }
            }
            page.rect(1200, kStaffTop - 1, 3, 4 * kSpacing + 2);
            page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
            page.rescale(size);
            if (const char* dir = std::getenv("CHORD_SHOTS"))
                page.save(QString("%1/flagged-%2-%3.png").arg(dir).arg(&c - cases).arg(size));

            RecognitionContext ctx;
            ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
            std::vector<int> want = c.positions;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(chordsOf(ctx), std::vector<std::vector<int>>(4, want));
        }
    }
}

// Two-note chords a third apart on lines, stem down, as an engraver sets them at staff sizes 16-19 at 300 dpi:
// the heads sit a little above their lines (a pixel at the drawing's size), and touch. Each head's window holds
// the other's ink, and neither head passes alone, so no accepted head of the chord admits the other. Both heads
// stay, also with a thick ledger line and with larger, heavier heads.
TEST(ChordPages, BothHeadsOfATwoNoteChordInThirdsStay) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Case {
        const char* name;
        std::vector<int> positions;
        double ledger = 2;    // thickness of a ledger line, pixels before resampling
        double headSize = 1;  // of the head glyph
        double outline = 0;   // ink added around the heads, pixels
    };
    const Case cases[] = {
        {"fourth and middle lines", {2, 0}},
        {"middle and second lines", {0, -2}},
        {"second and top lines", {-2, -4}},
        {"top line and a thick ledger line above", {-4, -6}, 3},
        {"top line and a thick ledger line above, larger heavier heads", {-4, -6}, 3, 1.1, 1},
        {"middle and second lines, larger heavier heads", {0, -2}, 2, 1.1, 1},
        {"top line and a thin ledger line above", {-4, -6}},
        {"spaces", {-1, -3}},
    };
    for (const double size : {0.83, 0.885, 0.94}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(size);
            MusicPage page;
            ASSERT_TRUE(page.valid());
            page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
            const auto [low, high] = std::minmax_element(c.positions.begin(), c.positions.end());
            for (int k = 0; k < 4; ++k) {
                QRectF box;
                for (const int p : c.positions)
                    box =
                        page.glyph(kFilledHead, 300 + 220 * k, rowOf(p) - 1, MusicPage::Centre, c.headSize, c.outline);
                for (int line = -6; line >= *low; line -= 2)
                    page.rect(box.left() - 5, rowOf(line) - c.ledger / 2, box.width() + 10, c.ledger);
                page.rect(box.left(), rowOf(*low), 2, rowOf(*high) - rowOf(*low) + 3.5 * kSpacing);
            }
            page.rect(1200, kStaffTop - 1, 3, 4 * kSpacing + 2);
            page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
            page.rescale(size);
            if (const char* dir = std::getenv("CHORD_SHOTS"))
                page.save(QString("%1/thirds-%2-%3.png").arg(dir).arg(&c - cases).arg(size));

            RecognitionContext ctx;
            ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
            std::vector<int> want = c.positions;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(chordsOf(ctx), std::vector<std::vector<int>>(4, want));
        }
    }
}

// A piano system: the page's staff and a bass staff at bassTop, their clefs, and bar lines through both staves
// at the start, in the middle and at the end (two measures a staff).
void drawPianoSystem(MusicPage& page, double bassTop) {
    page.staff(bassTop);
    page.glyph(0x126, 60, rowIn(kStaffTop, 0), MusicPage::Centre);
    page.glyph(0x124, 60, rowIn(bassTop, -4), MusicPage::Top);
    for (const double bx : {40.0, 700.0, kWidth - 42.0})
        page.rect(bx, kStaffTop - 1, 3, bassTop + 4 * kSpacing + 2 - kStaffTop);
}

// The number of measures of each staff of the page, after the output stages.
std::vector<std::size_t> measuresOfEachStaff(RecognitionContext& ctx) {
    const RecognitionStages& stages = DefaultRecognitionStages();
    EXPECT_EQ(stages[Stage::OutputStart].run(ctx, 0), nullptr);
    EXPECT_EQ(stages[Stage::ScoreAssembly].run(ctx, 0), nullptr);
    std::vector<std::size_t> got;
    for (const RecognizedPage& p : ctx.output.pages)
        for (const RecognizedSystem& system : p.systems)
            for (const RecognizedStaff& staff : system.staves) got.push_back(staff.measures.size());
    return got;
}

// A piano system, a chord on each staff at the same column with both stems down: the upper chord's stem runs on
// below its staff and meets the lower chord's, whose top head stands on ledger lines above its staff, so the two
// stems make one stroke from staff to staff that ends in heads at the top and runs below the system. The
// stroke is no bar line: each staff keeps its two measures, at several sizes and as a scan.
TEST(ChordPages, StemsInLineFromStaffToStaffLeaveTheMeasuresWhole) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    constexpr double kBassTop = kStaffTop + 9 * kSpacing;
    const auto chordOn = [](MusicPage& page, double top, double x, const std::vector<int>& positions, int stem) {
        const auto [low, high] = std::minmax_element(positions.begin(), positions.end());
        QRectF box;
        for (const int p : positions) {
            box = page.glyph(kFilledHead, x, rowIn(top, p), MusicPage::Centre);
            for (int l = -6; l >= p; l -= 2) page.rect(box.left() - 5, rowIn(top, l) - 1, box.width() + 10, 2);
        }
        if (stem > 0)
            page.rect(box.right() - 2, rowIn(top, *low) - 3.5 * kSpacing, 2,
                      rowIn(top, *high) - rowIn(top, *low) + 3.5 * kSpacing);
        else
            page.rect(box.left(), rowIn(top, *low), 2, rowIn(top, *high) - rowIn(top, *low) + 3.5 * kSpacing);
    };
    struct Case {
        const char* name;
        double size;
        bool scan;
    };
    const Case cases[] = {
        {"clean", 1.0, false}, {"clean, smaller", 0.8, false}, {"clean, larger", 1.2, false},
        {"scan", 1.0, true},   {"scan, smaller", 0.9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page(static_cast<int>(kBassTop + 8 * kSpacing + 100));
        ASSERT_TRUE(page.valid());
        drawPianoSystem(page, kBassTop);
        for (const double x : {250.0, 850.0}) {
            chordOn(page, kStaffTop, x, {-4, -2, 1}, -1);
            chordOn(page, kBassTop, x, {-9, -4, 0}, -1);
            chordOn(page, kStaffTop, x + 220, {-3, -1, 1}, -1);
            chordOn(page, kBassTop, x + 220, {-2, 0, 2}, 1);
        }
        page.rescale(c.size);
        if (c.scan) page.roughen(1, 40, 5);
        if (const char* dir = std::getenv("CHORD_SHOTS"))
            page.save(QString("%1/stems-in-line-%2.png").arg(dir).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        EXPECT_EQ(measuresOfEachStaff(ctx), (std::vector<std::size_t>{2, 2}));
    }
}

// A piano system whose staves stand close, a chord on each staff in one column with both stems down: the upper
// chord's heads on and above its top line, its stem ending a spacing below its staff; the lower chord's heads
// on ledger lines above its staff, its stem crossing the staff to its bottom line. In the gap the stroke runs
// through the lower chord's heads, not beside them, so it is no bar line through the system: each staff keeps
// its two measures and every head, with thin and heavy stems, at several sizes and as a scan.
TEST(ChordPages, StemsMeetingHeadsBetweenTheStavesLeaveTheMeasuresWhole) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    constexpr double kBassTop = kStaffTop + 10 * kSpacing;
    // Heads at the positions with their ledger lines above the staff, a stem of `width` pixels down from the
    // heads' left edge to position `end` or up from their right edge.
    const auto chordOn = [](MusicPage& page, double top, double x, const std::vector<int>& positions, int stem,
                            double width, int end) {
        QRectF box;
        for (const int p : positions) {
            box = page.glyph(kFilledHead, x, rowIn(top, p), MusicPage::Centre);
            for (int l = -6; l >= p; l -= 2) page.rect(box.left() - 5, rowIn(top, l) - 1, box.width() + 10, 2);
        }
        const auto [low, high] = std::minmax_element(positions.begin(), positions.end());
        if (stem > 0)
            page.rect(box.right() - width, rowIn(top, end), width, rowIn(top, *high) - rowIn(top, end));
        else
            page.rect(box.left(), rowIn(top, *low), width, rowIn(top, end) - rowIn(top, *low));
    };
    struct Case {
        const char* name;
        double stem;  // stem width in pixels at the drawn size
        double size;
        bool scan;
    };
    const Case cases[] = {
        {"thin stems", 2, 1.0, false},           {"thin stems, smaller", 2, 0.8, false},
        {"thin stems, scan", 2, 1.0, true},      {"heavy stems", 5, 1.0, false},
        {"heavy stems, smaller", 5, 0.8, false}, {"heavy stems, larger", 5, 1.2, false},
        {"heavy stems, scan", 5, 1.0, true},     {"heavy stems, scan, smaller", 5, 0.9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page(static_cast<int>(kBassTop + 8 * kSpacing + 100));
        ASSERT_TRUE(page.valid());
        drawPianoSystem(page, kBassTop);
        for (const auto& [plain, meeting] : {std::pair{250.0, 470.0}, std::pair{1070.0, 850.0}}) {
            chordOn(page, kStaffTop, plain, {-3, -1, 1}, -1, c.stem, 6);
            chordOn(page, kBassTop, plain, {-2, 0, 2}, 1, c.stem, -5);
            chordOn(page, kStaffTop, meeting, {-6, -4, -2}, -1, c.stem, 6);
            chordOn(page, kBassTop, meeting, {-11, -9, -6}, -1, c.stem, 4);
        }
        page.rescale(c.size);
        if (c.scan) page.roughen(1, 40, 5);
        if (const char* dir = std::getenv("CHORD_SHOTS"))
            page.save(QString("%1/stems-meeting-heads-%2.png").arg(dir).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        EXPECT_EQ(measuresOfEachStaff(ctx), (std::vector<std::size_t>{2, 2}));
    }
}

// A heavy print's stems are about twice its staff lines' thickness wide, and a scan's blur widens them further;
// at a small staff size they come out wider than a third of the spacing. They stay stems: each quarter keeps
// its stem, and no stem is read as a bar line that splits the measure.
TEST(ChordPages, WideStemsOfAHeavyPrintStayStems) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Case {
        const char* name;
        double line;  // staff line thickness in pixels at the drawn size
        double stem;  // stem width in pixels at the drawn size
        double size;
        bool scan;
    };
    const Case cases[] = {
        {"default look", 2, 2.5, 0.75, false},      {"default look, scan", 2, 2.5, 1.0, true},
        {"heavy, small", 5, 9, 0.75, false},        {"heavy, small, scan", 5, 9, 0.75, true},
        {"heavy, smaller, scan", 5, 9, 0.65, true}, {"heavy, scan", 5, 9, 1.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page;
        ASSERT_TRUE(page.valid());
        for (int k = 0; k < 5; ++k) page.rect(40, kStaffTop + k * kSpacing - c.line / 2, kWidth - 80, c.line);
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre, 1, c.line / 2);
        for (const double bx : {40.0, 720.0, kWidth - 44.0})
            page.rect(bx, kStaffTop - c.line / 2, c.stem, 4 * kSpacing + c.line);
        const int positions[] = {-3, 1, -5, 3, 2, -2, 0, -4};
        for (int i = 0; i < 8; ++i) {
            const int p = positions[i];
            const double x = (i < 4 ? 200 : 860) + (i % 4) * 130;
            const QRectF head = page.glyph(kFilledHead, x, rowOf(p), MusicPage::Centre, 1, c.line / 4);
            if (p >= 0)
                page.rect(head.right() - c.stem, rowOf(p) - 3.5 * kSpacing, c.stem, 3.5 * kSpacing);
            else
                page.rect(head.left(), rowOf(p), c.stem, 3.5 * kSpacing);
        }
        page.rescale(c.size);
        if (c.scan) page.roughen(1, 40, 5);
        if (const char* dir = std::getenv("CHORD_SHOTS"))
            page.save(QString("%1/wide-stems-%2.png").arg(dir).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        const RecognitionStages& stages = DefaultRecognitionStages();
        ASSERT_EQ(stages[Stage::OutputStart].run(ctx, 0), nullptr);
        ASSERT_EQ(stages[Stage::ScoreAssembly].run(ctx, 0), nullptr);
        std::size_t measures = 0, stemmed = 0;
        for (const RecognizedPage& p : ctx.output.pages)
            for (const RecognizedSystem& system : p.systems)
                for (const RecognizedStaff& staff : system.staves)
                    for (const RecognizedMeasure& measure : staff.measures) {
                        ++measures;
                        for (const MeasureItem& item : measure.items)
                            if (item.type == kItemNoteGroup && item.words[kGroupStemless] == 0) ++stemmed;
                    }
        EXPECT_EQ(measures, 2u);
        EXPECT_EQ(stemmed, 8u);
    }
}


// A row of three chords, each in its own columns: stems down from the heads' left edge, beamed (2.6 spacings
// apart), as quarters, or flagged on a stem shortened to 3 spacings past the lowest head.
enum class ChordStems { Beamed, Quarters, Flagged };
struct ChordRow {
    std::vector<int> positions;
    ChordStems stems;
    double line, stem;  // widths of the staff lines and the stems, pixels before resampling
    double shift;       // of the heads from their lines, pixels before resampling (up is negative)
    double size;
};

// The head positions of each chord of the row, drawn and read.
std::vector<std::vector<int>> readChordRow(const ChordRow& c, const std::vector<std::uint8_t>& pattern,
                                           const QString& shot) {
    MusicPage page;
    if (!page.valid()) return {};
    for (int k = 0; k < 5; ++k) page.rect(40, kStaffTop + k * kSpacing - c.line / 2, kWidth - 80, c.line);
    page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
    const auto [low, high] = std::minmax_element(c.positions.begin(), c.positions.end());
    const double length = (c.stems == ChordStems::Flagged ? 3.0 : 3.5) * kSpacing;
    double first = 0, last = 0;
    for (int k = 0; k < 3; ++k) {
        const double x = 300 + (c.stems == ChordStems::Beamed ? 2.6 * kSpacing : 220) * k + 0.17 * k;
        QRectF box;
        for (const int p : c.positions) box = page.glyph(kFilledHead, x, rowOf(p) + c.shift, MusicPage::Centre);
        page.rect(box.left(), rowOf(*low), c.stem, rowOf(*high) - rowOf(*low) + length);
        if (c.stems == ChordStems::Flagged) page.glyph(0x1C5, box.left(), rowOf(*high) + length, MusicPage::Bottom);
        if (k == 0) first = box.left();
        last = box.left() + c.stem;
    }
    if (c.stems == ChordStems::Beamed) page.rect(first, rowOf(*high) + 3 * kSpacing, last - first, 0.5 * kSpacing);
    page.rect(1200, kStaffTop - 1, 3, 4 * kSpacing + 2);
    page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
    page.rescale(c.size);
    if (const char* dir = std::getenv("CHORD_SHOTS")) page.save(QString("%1/%2").arg(dir, shot));
    RecognitionContext ctx;
    if (page.readThroughStems(ctx, pattern) != nullptr) return {};
    return chordsOf(ctx);
}

// Three-note chords in thirds on lines, as a heavier print or an engraver's placing a pixel above the lines sets
// them: every head's window holds its neighbours' ink, so no filled head of the chord passes alone, and the pair
// of the top two fails for the lowest head's ink under the middle one. Each chord keeps its three heads, beamed
// or as quarters; a fifth with its stem past the middle place gains no head there.
TEST(ChordPages, ThreeHeadsInThirdsNoneOfWhichPassesAloneStay) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    using enum ChordStems;
    const ChordRow rows[] = {
        {{2, 0, -2}, Beamed, 2, 2, -1, 0.8},
        {{2, 0, -2}, Beamed, 2, 4, -1, 0.9},
        {{2, 0, -2}, Beamed, 2, 2, -1, 1.1},
        {{2, 0, -2}, Beamed, 3, 4, 0, 1.0},
        {{0, -2, -4}, Quarters, 2, 4, -1, 0.8},
        {{0, -2, -4}, Quarters, 2, 6, -1, 1.1},
        {{0, -2, -4}, Quarters, 3, 2, 0, 1.0},
        {{2, 0, -2}, Quarters, 2, 4, -1, 0.9},
        {{2, 0, -2}, Quarters, 3, 6, 0, 1.0},
        // Chords that read before: centred heads on thin lines, and fifths whose stem passes the middle place.
        {{2, 0, -2}, Beamed, 2, 2, 0, 1.0},
        {{0, -2, -4}, Quarters, 2, 4, 0, 0.85},
        {{2, -2}, Quarters, 2, 2, 0, 1.0},
        {{2, -2}, Beamed, 3, 4, 0, 0.9},
        {{2, -2}, Quarters, 2, 4, 0, 0.85},
        {{4, 0}, Beamed, 3, 6, 0, 1.1},
    };
    for (const ChordRow& c : rows) {
        SCOPED_TRACE(::testing::Message() << "row " << (&c - rows) << ", size " << c.size);
        std::vector<int> want = c.positions;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(readChordRow(c, pattern, QString("three-%1.png").arg(&c - rows)),
                  std::vector<std::vector<int>>(3, want));
    }
}

// Chords in thirds whose middle or lowest head passes only with a chord's allowance (heavy stems and lines, a
// flag's curl, heads a little off their lines), while the place between two of its heads, in a space, holds a
// candidate that matches a lone head well: the chord keeps its heads, not the place between them.
TEST(ChordPages, HeadsKeptWithAChordsAllowanceOutweighThePlacesBetweenThem) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    using enum ChordStems;
    const ChordRow rows[] = {
        {{2, 0, -2}, Beamed, 2, 2, -1, 1.0},
        {{2, 0, -2}, Beamed, 2, 6, -1, 1.1},
        {{2, 0, -2}, Beamed, 3, 2, 0, 0.94},
        {{2, 0, -2}, Quarters, 3, 4, 0, 0.8},
        {{2, 0, -2}, Quarters, 2, 4, -1, 1.1},
        {{0, -2, -4}, Quarters, 3, 4, 0, 0.9},
        {{0, -2, -4}, Quarters, 2, 2, -1, 1.0},
        {{2, 0, -2}, Flagged, 2, 4, 0, 0.85},
        {{2, 0, -2}, Flagged, 2, 6, 0, 1.0},
        {{2, 0, -2}, Flagged, 3, 2, 0, 0.94},
        {{2, 0, -2}, Flagged, 3, 6, 0.5, 1.1},
        {{2, 0, -3}, Flagged, 2, 6, 0.5, 0.9},
        // Chords that read before: thin stems on thin lines, and a chord in spaces.
        {{2, 0, -2}, Flagged, 2, 2, 0, 1.0},
        {{2, 0, -2}, Quarters, 2, 2, 0, 0.9},
        {{3, 1, -1}, Quarters, 3, 4, 0, 0.9},
        {{3, 1, -1}, Flagged, 2, 4, 0, 1.0},
    };
    for (const ChordRow& c : rows) {
        SCOPED_TRACE(::testing::Message() << "row " << (&c - rows) << ", size " << c.size);
        std::vector<int> want = c.positions;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(readChordRow(c, pattern, QString("allowance-%1.png").arg(&c - rows)),
                  std::vector<std::vector<int>>(3, want));
    }
}

// Three-note chords in thirds on lines, their heads set half a pixel or a pixel above the lines as a heavier
// print or an engraver's placing sets them, with stems and staff lines of every weight: where two heads meet is
// then as far off half a spacing from the lines, and a window cut there keeps a sliver of the neighbour and
// loses the head's own edge. Each chord keeps its three heads, beamed or as quarters. Beside them, chords that
// read before: centred heads, chords in spaces set off their lines, and fifths whose stem passes the middle
// place, which gains no head.
TEST(ChordPages, ChordHeadsSetOffTheirLinesStay) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    using enum ChordStems;
    const ChordRow rows[] = {
        {{2, 0, -2}, Beamed, 2, 2, -1, 0.85},
        {{2, 0, -2}, Beamed, 2, 4, -1, 1.0},
        {{2, 0, -2}, Beamed, 2, 6, -0.5, 0.94},
        {{2, 0, -2}, Beamed, 3, 2, -0.5, 1.1},
        {{2, 0, -2}, Beamed, 3, 2, -1, 0.9},
        {{2, 0, -2}, Beamed, 3, 4, -0.5, 1.0},
        {{2, 0, -2}, Beamed, 3, 6, -1, 1.1},
        {{2, 0, -2}, Beamed, 3, 6, -0.5, 0.85},
        {{0, -2, -4}, Quarters, 2, 2, -1, 0.94},
        {{0, -2, -4}, Quarters, 2, 4, -1, 0.85},
        {{0, -2, -4}, Quarters, 2, 6, -1, 1.0},
        {{0, -2, -4}, Quarters, 3, 2, -0.5, 0.85},
        {{0, -2, -4}, Quarters, 3, 4, -1, 0.9},
        {{0, -2, -4}, Quarters, 3, 4, -0.5, 1.1},
        {{0, -2, -4}, Quarters, 3, 6, -0.5, 0.94},
        {{0, -2, -4}, Quarters, 3, 6, -1, 0.8},
        // Chords that read before.
        {{2, 0, -2}, Beamed, 2, 4, 0, 1.0},
        {{0, -2, -4}, Quarters, 3, 6, 0, 0.9},
        {{2, 0, -2}, Quarters, 2, 4, -1, 0.9},
        {{3, 1, -1}, Quarters, 3, 4, -1, 1.0},
        {{3, 1, -1}, Quarters, 2, 6, -0.5, 0.85},
        {{2, -2}, Beamed, 2, 2, -1, 0.9},
        {{2, -2}, Beamed, 3, 6, -0.5, 1.1},
    };
    for (const ChordRow& c : rows) {
        SCOPED_TRACE(::testing::Message() << "row " << (&c - rows) << ", size " << c.size);
        std::vector<int> want = c.positions;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(readChordRow(c, pattern, QString("off-lines-%1.png").arg(&c - rows)),
                  std::vector<std::vector<int>>(3, want));
    }
}

// Three-note chords in thirds on lines a pixel above them, with thick stems on thick staff lines: no head of the
// chord passes alone, and the lowest one, touched by the middle head above and by the stem running on below,
// fails cut towards the middle head only. Each chord keeps its three heads, beamed or as quarters.
TEST(ChordPages, ChordsOfThreeWithTheStemRunningPastTheLowestHeadStay) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    using enum ChordStems;
    const ChordRow rows[] = {
        {{2, 0, -2}, Beamed, 3, 4, -1, 0.85},    {{2, 0, -2}, Beamed, 3, 4, -1, 1.0},
        {{2, 0, -2}, Beamed, 3, 6, -1, 0.9},     {{2, 0, -2}, Beamed, 3, 6, -1, 1.0},
        {{0, -2, -4}, Quarters, 3, 4, -1, 0.94}, {{0, -2, -4}, Quarters, 3, 4, -1, 1.1},
        {{0, -2, -4}, Quarters, 3, 6, -1, 0.85}, {{0, -2, -4}, Quarters, 3, 6, -1, 1.0},
        {{2, 0, -2}, Quarters, 3, 4, -1, 1.0},   {{2, 0, -2}, Quarters, 3, 6, -1, 0.9},
    };
    for (const ChordRow& c : rows) {
        SCOPED_TRACE(::testing::Message() << "row " << (&c - rows) << ", size " << c.size);
        std::vector<int> want = c.positions;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(readChordRow(c, pattern, QString("stem-past-%1.png").arg(&c - rows)),
                  std::vector<std::vector<int>>(3, want));
    }
}

// A chord with a second: heads on the stem's usual side, the heads of the second on the other side of the stem.
struct SecondChord {
    const char* name;
    std::vector<int> stemSide;  // heads on the stem's usual side
    std::vector<int> beyond;    // heads of a second on the other side of the stem
    int stem;                   // 1 up, -1 down
};

// The places of all the chord's heads, in order.
std::vector<int> headsOf(const SecondChord& c) {
    std::vector<int> all = c.stemSide;
    all.insert(all.end(), c.beyond.begin(), c.beyond.end());
    std::sort(all.begin(), all.end());
    return all;
}

// Draws the chord at x, its heads `dy` pixels off their places: the heads, the ledger lines beyond the staff
// (`thickness` pixels thick, from and to the columns `extent` gives for the box of a head on the stem's side and
// the centre of the head beyond) and the stem. Returns the box of a head on the stem's side.
QRectF drawSecondChord(MusicPage& page, const SecondChord& c, double x, double dy, double thickness,
                       const std::function<std::pair<double, double>(const QRectF&, double)>& extent) {
    const std::vector<int> all = headsOf(c);
    QRectF box;
    for (const int p : c.stemSide) box = page.glyph(kFilledHead, x, rowOf(p) + dy, MusicPage::Centre);
    const double beyondX = c.stem > 0 ? x + box.width() - 2 : x - box.width() + 2;
    for (const int p : c.beyond) page.glyph(kFilledHead, beyondX, rowOf(p) + dy, MusicPage::Centre);
    const auto [from, to] = extent(box, beyondX);
    for (int line = -6; line >= all.front(); line -= 2)
        page.rect(from, rowOf(line) - thickness / 2, to - from, thickness);
    for (int line = 6; line <= all.back(); line += 2)
        page.rect(from, rowOf(line) - thickness / 2, to - from, thickness);
    const double length = rowOf(all.back()) - rowOf(all.front()) + 3.5 * kSpacing;
    if (c.stem > 0)
        page.rect(box.right() - 2, rowOf(all.front()) - 3.5 * kSpacing, 2, length);
    else
        page.rect(box.left(), rowOf(all.front()), 2, length);
    return box;
}

// Chords with a second, its two heads on either side of the stem: stem down, the lower head of the second left
// of the stem; stem up, the upper head right of it. Each touches its neighbour and the stem at its near edge and
// stands between lines (a ledger line and the staff's outer line, or two lines of the staff). Heads are drawn
// centred on their places and one pixel higher, as engraved heads stand at these sizes. Every head of each
// chord stays. Beside them, the same stems without the head beyond keep only their own heads.
TEST(ChordPages, BothHeadsOfASecondBesideTheStemStay) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    const SecondChord cases[] = {
        {"a third and a second over a ledger line, stem down", {-3, -6}, {-5}, -1},
        {"a second over a ledger line, stem down", {-6}, {-5}, -1},
        {"a second in the staff, stem down", {-2}, {-1}, -1},
        {"a second under a ledger line, stem up", {6}, {5}, 1},
        {"a second in the staff, stem up", {2}, {1}, 1},
        {"a fourth over a ledger line, stem down", {-3, -6}, {}, -1},
        {"one head on a ledger line, stem down", {-6}, {}, -1},
        {"one head on a ledger line, stem up", {6}, {}, 1},
        {"one head in the staff, stem up", {2}, {}, 1},
    };
    for (const double dy : {0.0, -1.0}) {
        for (const double size : {0.83, 0.885, 0.94, 1.0}) {
            for (const SecondChord& c : cases) {
                SCOPED_TRACE(::testing::Message() << c.name << ", size " << size << ", " << dy << " px");
                MusicPage page;
                ASSERT_TRUE(page.valid());
                page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
                for (int k = 0; k < 4; ++k)
                    // Ledger lines reach 6 px beyond the heads on both sides.
                    drawSecondChord(page, c, 300 + 220 * k, dy, 2, [](const QRectF& box, double beyondX) {
                        return std::make_pair(std::min(box.left(), beyondX - box.width() / 2) - 6,
                                              std::max(box.right(), beyondX + box.width() / 2) + 6);
                    });
                page.rect(1200, kStaffTop - 1, 3, 4 * kSpacing + 2);
                page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
                page.rescale(size);
                if (const char* dir = std::getenv("CHORD_SHOTS"))
                    page.save(QString("%1/second-%2-%3-%4.png").arg(dir).arg(&c - cases).arg(size).arg(dy));

                RecognitionContext ctx;
                ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
                EXPECT_EQ(chordsOf(ctx), std::vector<std::vector<int>>(4, headsOf(c)));
            }
        }
    }
}

// In a chord with a second beside a ledger line, the ledger line is all but hidden: the head on the line covers
// its middle, the head of the second on the other side of the stem sits against it from the staff side and
// covers its end there, and the free end reaches only a pixel or two beyond the head on the line where the next
// chord stands close (its own line, further away from any neighbour, reaches a quarter of a spacing). The few
// columns that show the line alone are too few to be its outline; the heads on both sides show it is there.
TEST(ChordPages, ALedgerLineHiddenByTheHeadsOfASecondStays) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    const SecondChord cases[] = {
        {"a third and a second over a ledger line, stem down", {-3, -6}, {-5}, -1},
        {"a second over a ledger line, stem down", {-6}, {-5}, -1},
        {"a second under a ledger line, stem up", {6}, {5}, 1},
    };
    for (const double dy : {0.0, -1.0}) {
        for (const double size : {0.83, 0.885, 0.94, 1.0}) {
            for (const SecondChord& c : cases) {
                SCOPED_TRACE(::testing::Message() << c.name << ", size " << size << ", " << dy << " px");
                MusicPage page;
                ASSERT_TRUE(page.valid());
                page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
                const double reach = 0.25 * kSpacing;
                double x = 260;
                for (int k = 0; k < 4; ++k) {
                    // Two pairs of chords; between the chords of a pair, the free end of the line reaches 2 px.
                    const bool first = k % 2 == 0;
                    const double free = (c.stem < 0 ? first : !first) ? 2 : reach;
                    // The line, 3.5 px thick, reaches a quarter of a spacing under the head of the second and
                    // 2 px (toward the other chord of the pair) or a quarter of a spacing beyond the head on the line.
                    const QRectF box = drawSecondChord(page, c, x, dy, 3.5, [&](const QRectF& head, double) {
                        return c.stem > 0 ? std::make_pair(head.left() - free, head.right() + reach)
                                          : std::make_pair(head.left() - reach, head.right() + free);
                    });
                    // The chords of a pair stand 12 px apart.
                    x += first ? 2 * box.width() + 12 : 220;
                }
                page.rect(1200, kStaffTop - 1, 3, 4 * kSpacing + 2);
                page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
                page.rescale(size);
                if (const char* dir = std::getenv("CHORD_SHOTS"))
                    page.save(QString("%1/hidden-%2-%3-%4.png").arg(dir).arg(&c - cases).arg(size).arg(dy));

                RecognitionContext ctx;
                ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
                EXPECT_EQ(chordsOf(ctx), std::vector<std::vector<int>>(4, headsOf(c)));
            }
        }
    }
}

// Chords in thirds on lines, beamed in groups of three, with the heads of an engraver's heavier look: larger
// than the font's and thickened, on thick staff lines, a thick stem at their edge. Two heads a third apart fill
// the space between them, and a candidate there matches a lone head better than either head does: each chord
// keeps its heads on the lines, not the space between them, also in a chord reaching a ledger line below the
// staff. Beside them, heads in spaces and lone heads keep their places.
TEST(ChordPages, HeadsInThirdsOnLinesOutweighTheSpaceBetweenThem) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Case {
        std::vector<int> positions;
        int stem;                     // 1 up, -1 down
        double line, headSize, size;  // staff and ledger line thickness in pixels before resampling
    };
    const Case cases[] = {
        {{4, 2}, 1, 3, 1.2, 0.8},
        {{4, 2}, 1, 3, 1.2, 0.94},
        {{4, 2}, 1, 4, 1.1, 0.8},
        {{4, 2}, 1, 4, 1.2, 0.88},
        {{4, 2}, -1, 4, 1.2, 0.88},
        {{2, 0}, 1, 3, 1.1, 0.88},
        {{2, 0}, 1, 4, 1.2, 0.94},
        {{2, 0}, -1, 4, 1.2, 0.88},
        {{6, 4, 2}, 1, 3, 1.1, 0.8},
        {{6, 4, 2}, -1, 3, 1.2, 0.88},
        {{4, 2, 0}, 1, 3, 1.2, 0.88},
        {{4, 2, 0}, -1, 2, 1.2, 0.88},
        {{4, 2, 0}, 1, 4, 1.2, 0.8},
        // Heads in spaces and lone heads, which read before.
        {{3, 1}, 1, 4, 1.2, 0.88},
        {{3, 1}, -1, 3, 1.2, 0.94},
        {{4}, 1, 4, 1.2, 0.88},
        {{3}, 1, 3, 1.2, 0.94},
        {{3}, -1, 4, 1.1, 0.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << (&c - cases) << ", size " << c.size);
        MusicPage page;
        ASSERT_TRUE(page.valid());
        for (int k = 0; k < 5; ++k) page.rect(40, kStaffTop + k * kSpacing - c.line / 2, kWidth - 80, c.line);
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
        const auto [low, high] = std::minmax_element(c.positions.begin(), c.positions.end());
        constexpr double kStem = 6;
        double first = 0, last = 0;
        for (int k = 0; k < 3; ++k) {
            const double x = 300 + 2.6 * kSpacing * k + 0.17 * k;
            QRectF box;
            for (const int p : c.positions)
                box = page.glyph(kFilledHead, x, rowOf(p), MusicPage::Centre, c.headSize, 0.5);
            for (int line = 6; line <= *high; line += 2)
                page.rect(box.left() - 5, rowOf(line) - c.line / 2, box.width() + 10, c.line);
            const double stemX = c.stem > 0 ? box.right() - kStem : box.left();
            page.rect(stemX, c.stem > 0 ? rowOf(*low) - 3.5 * kSpacing : rowOf(*low), kStem,
                      rowOf(*high) - rowOf(*low) + 3.5 * kSpacing);
            if (k == 0) first = stemX;
            last = stemX + kStem;
        }
        page.rect(first, c.stem > 0 ? rowOf(*low) - 3.5 * kSpacing : rowOf(*high) + 3 * kSpacing, last - first,
                  0.5 * kSpacing);
        page.rect(1200, kStaffTop - 1, 3, 4 * kSpacing + 2);
        page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
        page.rescale(c.size);
        if (const char* dir = std::getenv("CHORD_SHOTS"))
            page.save(QString("%1/space-between-%2.png").arg(dir).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        std::vector<int> want = c.positions;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(chordsOf(ctx), std::vector<std::vector<int>>(3, want));
    }
}

// Chords with a second in a heavier print: thick staff lines, and stems wider than the overlap of the head beyond
// the stem, so that the stem stands out past that head's near edge and the head's edge pair reaches the stem's far
// side. Seven such chords stand on a line with thirds between them; every head of each chord stays.
TEST(ChordPages, HeadsOfASecondBesideAWideStemStay) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Case {
        std::vector<int> stemSide;  // heads on the stem's usual side
        std::vector<int> beyond;    // the head of a second on the other side of the stem
        int stem;                   // 1 up, -1 down
        double line, stemWidth;     // pixels before resampling
        double size;
    };
    const Case cases[] = {
        // Stem down, the lower head of the second left of the stem.
        {{-1, -3}, {0}, -1, 4, 6, 0.95},
        {{-1, -4}, {0}, -1, 3, 5, 0.9},
        {{-1, -3}, {0}, -1, 4, 5, 1.1},
        {{-2, -4}, {-1}, -1, 4, 6, 0.95},
        // Stem up, the upper head of the second right of the stem.
        {{1, 3}, {0}, 1, 4, 6, 0.95},
        // Chords that read before: the same at other sizes, a stem as wide as the overlap, and chords without a
        // second.
        {{-1, -3}, {0}, -1, 4, 6, 1.0},
        {{2, 4}, {1}, 1, 3, 6, 1.0},
        {{0, 2}, {-1}, 1, 4, 5, 0.9},
        {{-1, -3}, {0}, -1, 2, 2, 1.0},
        {{0, -2, -4}, {}, -1, 4, 6, 0.95},
        {{1, 3}, {}, 1, 4, 6, 0.95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case " << (&c - cases) << ", size " << c.size);
        MusicPage page;
        ASSERT_TRUE(page.valid());
        for (int k = 0; k < 5; ++k) page.rect(40, kStaffTop + k * kSpacing - c.line / 2, kWidth - 80, c.line);
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
        std::vector<int> all = c.stemSide;
        all.insert(all.end(), c.beyond.begin(), c.beyond.end());
        const auto [low, high] = std::minmax_element(all.begin(), all.end());
        const double length = rowOf(*high) - rowOf(*low) + 3.5 * kSpacing;
        for (int k = 0; k < 14; ++k) {
            const double x = 160 + 82 * k;
            if (k % 2 == 1) {
                // A third between the chords, stem up.
                QRectF head;
                for (const int p : {3, 1}) head = page.glyph(kFilledHead, x, rowOf(p), MusicPage::Centre);
                page.rect(head.right() - c.stemWidth, rowOf(1) - 3.5 * kSpacing, c.stemWidth, 4.5 * kSpacing);
                continue;
            }
            QRectF box;
            for (const int p : c.stemSide) box = page.glyph(kFilledHead, x, rowOf(p), MusicPage::Centre);
            const double beyondX = c.stem > 0 ? x + box.width() - 2 : x - box.width() + 2;
            for (const int p : c.beyond) page.glyph(kFilledHead, beyondX, rowOf(p), MusicPage::Centre);
            if (c.stem > 0)
                page.rect(box.right() - c.stemWidth, rowOf(*low) - 3.5 * kSpacing, c.stemWidth, length);
            else
                page.rect(box.left(), rowOf(*low), c.stemWidth, length);
        }
        page.rect(kWidth - 42, kStaffTop - c.line / 2, 3, 4 * kSpacing + c.line);
        page.rescale(c.size);
        if (const char* dir = std::getenv("CHORD_SHOTS"))
            page.save(QString("%1/wide-second-%2.png").arg(dir).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        std::sort(all.begin(), all.end());
        std::vector<std::vector<int>> want;
        for (int k = 0; k < 14; ++k) want.push_back(k % 2 == 0 ? all : std::vector<int>{1, 3});
        EXPECT_EQ(chordsOf(ctx), want);
    }
}

}  // namespace
}  // namespace recognition::testing
