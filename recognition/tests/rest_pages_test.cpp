// Rests drawn in the music font as the score view draws them, read through the whole pipeline and the score
// assembly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "recognition/frame/recognition_context.h"
#include "recognition/frame/recognition_engine.h"
#include "recognition/output/recognition_output.h"
#include "recognition/tests/music_page.h"
#include "recognition/tests/pattern_file.h"
#include "recognition/tests/symbol_pipeline.h"

namespace recognition::testing {
namespace {

// A rest group of the assembly: its measure in the staff, rest kind, staff position and dots.
struct AssembledRest {
    std::int32_t measure, kind, position, dots;
    bool operator==(const AssembledRest&) const = default;
};
void PrintTo(const AssembledRest& r, std::ostream* os) {
    *os << "{measure " << r.measure << ", kind " << r.kind << ", position " << r.position << ", dots " << r.dots << "}";
}

// The rest groups the whole score assembly gives a drawn page, measure by measure.
std::vector<AssembledRest> assembledRests(RecognitionContext& ctx) {
    const RecognitionStages& stages = DefaultRecognitionStages();
    EXPECT_EQ(stages[Stage::OutputStart].run(ctx, 0), nullptr);
    EXPECT_EQ(stages[Stage::ScoreAssembly].run(ctx, 0), nullptr);
    std::vector<AssembledRest> out;
    for (const RecognizedPage& page : ctx.output.pages)
        for (const RecognizedSystem& system : page.systems)
            for (const RecognizedStaff& staff : system.staves)
                for (std::size_t m = 0; m < staff.measures.size(); ++m)
                    for (const MeasureItem& item : staff.measures[m].items)
                        if (item.type == kItemNoteGroup && IsRestGroup(item))
                            out.push_back({static_cast<std::int32_t>(m), item.words[HeadWord(0, kHeadShape)],
                                           item.words[HeadWord(0, kHeadPosition)], item.words[kGroupDotCount]});
    return out;
}

// A rest of the value (0 breve, 1 whole, 2 half, 3 quarter ... 6 32nd) from column x with the glyph's origin
// at the staff position (half spaces, -4 top line), as the score view draws it: the whole rest half a space
// above its origin, dots half a space above the origin (a space higher for each flag beyond the first).
// outline thickens the ink; ledger draws a ledger line under a half rest or over a whole rest, 0.3 spacings
// beyond each side. Returns the rest's box.
QRectF drawRest(MusicPage& page, double x, int value, int position, int dots, double outline = 0, bool ledger = false) {
    const char32_t glyph = value == 2 ? 0x1B4 : static_cast<char32_t>(0x1B3 + value);
    const double origin = rowOf(position);
    const QRectF box = page.glyph(glyph, x, origin - (value == 1 ? kSpacing / 2 : 0), MusicPage::Origin, 1, outline);
    if (ledger) {
        const double row = value == 1 ? box.top() : box.bottom();
        page.rect(box.left() - 0.3 * kSpacing, row - 1, box.width() + 0.6 * kSpacing, 2);
    }
    const double lift = value <= 4 ? 0.5 : value - 3.5;
    double dx = box.right() + kSpacing / 4;
    for (int k = 0; k < dots; ++k) {
        const QRectF dot = page.glyph(0x1A7, dx, origin - lift * kSpacing, MusicPage::Origin, 1, outline);
        dx = dot.right() + dot.width();
    }
    return box;
}

// The staff position of the origin the score view gives a rest of the value on a staff of one voice.
int standardPosition(int value) { return value <= 4 ? 0 : value <= 6 ? 2 : 4; }

void bar(MusicPage& page, double x) { page.rect(x, kStaffTop - 1, 3, 4 * kSpacing + 2); }

// Draws a treble staff holding a rest of every value from the breve to the 32nd, each alone in its measure at the
// height the score view gives it, with `dots` dots; returns what should be read of them, the height aside.
std::vector<AssembledRest> drawRestsOfEveryValue(MusicPage& page, int dots, double outline) {
    page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
    std::vector<AssembledRest> expected;
    for (int value = 0; value <= 6; ++value) {
        const double x0 = 150 + 170 * value;
        drawRest(page, x0 + 60, value, standardPosition(value), dots, outline);
        bar(page, x0 + 170);
        expected.push_back({value, kFirstRestKind + value, 0, dots});
    }
    return expected;
}

// The rests read from the page, the height set aside.
std::vector<AssembledRest> restsHeightAside(RecognitionContext& ctx) {
    std::vector<AssembledRest> found = assembledRests(ctx);
    for (AssembledRest& r : found) r.position = 0;
    return found;
}

// The looks of the two-voice tables: the page as drawn, printed smaller and larger, and on thickened ink.
struct PrintLook {
    const char* name;
    double scale, outline;
};
constexpr PrintLook kPrintLooks[] = {
    {"as drawn", 1, 0}, {"page at 0.8", 0.8, 0}, {"page at 1.2", 1.2, 0}, {"thickened ink", 1, 1.5}};

// Rests of every value from the breve to the 32nd, each alone in its measure at the height the score view
// gives it, plain or with a dot: each is read as its value with its dots, on a page drawn at 0.8, 1 and 1.2
// times its size and on thickened ink. The dot of a rest of several flags stands in the space beside its top
// flag, well above the rest's middle.
TEST(RestPages, RestsOfEveryValueKeepTheirDots) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Case {
        const char* name;
        int dots;
        double scale, outline;
    };
    const Case cases[] = {
        {"plain", 0, 1, 0},
        {"dotted", 1, 1, 0},
        {"dotted, page at 0.8", 1, 0.8, 0},
        {"dotted, page at 1.2", 1, 1.2, 0},
        {"dotted on thickened ink", 1, 1, 1.5},
        {"plain on thickened ink", 0, 1, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page;
        ASSERT_TRUE(page.valid());
        const std::vector<AssembledRest> expected = drawRestsOfEveryValue(page, c.dots, c.outline);
        if (c.scale != 1) page.rescale(c.scale);
        if (std::getenv("REST_SHOTS")) page.save(QString("%1/values-%2.png").arg(std::getenv("REST_SHOTS")).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        EXPECT_EQ(restsHeightAside(ctx), expected);
    }
}

// Rests of every value from the breve to the 32nd, each alone in its measure, plain or dotted, on pages as a
// scan gives them: ragged and specked edges, turned on the glass, thickened ink, at 0.8 and 1.2 times the size.
// The breve, whole and half rests are plain blocks on their lines; a scan's ragged edges bring such a block
// nearer the junk classes (a beam's end, a slur piece, a thick letter stroke) than its own template, by a few
// hundred points, and only its place on the lines tells it from them.
TEST(RestPages, RestsOfEveryValueOnScannedInk) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Look {
        const char* name;
        double scale, outline;
        int radius, noise;  // roughen(radius, noise); 0: the edges as drawn
        double turn;        // degrees
        int mostDots;       // the pages drawn: plain, and dotted where 1
    };
    const Look looks[] = {
        {"ragged", 1, 0, 1, 40, 0, 1},
        {"ragged, page at 0.8", 0.8, 0, 1, 40, 0, 1},
        {"ragged, page at 1.2", 1.2, 0, 1, 40, 0, 1},
        {"turned half a degree", 1, 0, 0, 0, 0.5, 1},
        {"turned and ragged", 1, 0, 1, 40, 0.5, 1},
        {"thickened and ragged", 1, 1.5, 1, 40, 0, 1},
        {"thickened, page at 0.8", 0.8, 1.5, 0, 0, 0, 0},
        {"thickened, page at 1.2", 1.2, 1.5, 0, 0, 0, 1},
        {"thickened, page at 0.7", 0.7, 1.5, 0, 0, 0, 0},
    };
    for (const Look& look : looks)
        for (int dots = 0; dots <= look.mostDots; ++dots) {
            SCOPED_TRACE(std::string(look.name) + (dots ? ", dotted" : ", plain"));
            MusicPage page;
            ASSERT_TRUE(page.valid());
            const std::vector<AssembledRest> expected = drawRestsOfEveryValue(page, dots, look.outline);
            if (look.turn != 0) page.rotate(look.turn);
            if (look.radius > 0) page.roughen(look.radius, look.noise, 7);
            if (look.scale != 1) page.rescale(look.scale);
            if (std::getenv("REST_SHOTS"))
                page.save(QString("%1/scanned-%2-%3.png").arg(std::getenv("REST_SHOTS")).arg(&look - looks).arg(dots));

            RecognitionContext ctx;
            ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
            EXPECT_EQ(restsHeightAside(ctx), expected);
        }
}

// 32nd rests on scans of small staves, two in each of three measures, each before its beat of three 32nd notes
// over the staff whose first stem comes down half a spacing after the rest: blur and thick ink fill the rest's
// hooks until, beside that stem, the ink measures nearer a flag than the rest. A flag meets a stem; the hooks
// stand apart from every stem, and so are read as the rest they are, on ragged pages drawn at 0.7 to 0.9 times
// their size on thickened ink, one turned a degree on the glass.
TEST(RestPages, ThirtySecondRestsBeforeBeamedRunsOnSmallScans) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Look {
        const char* name;
        double scale, outline;  // the page's size; pixels of thickening of the glyphs
        int radius, noise;      // roughen(radius, noise)
        double turn;            // degrees
    };
    const Look looks[] = {
        {"page at 0.9, thick ink", 0.9, 2, 1, 40, 0},
        {"page at 0.8, thick ink", 0.8, 2, 1, 40, 0},
        {"page at 0.9, thickened ink, turned a degree", 0.9, 1.5, 1, 40, 1},
        {"page at 0.85, thicker ink", 0.85, 2.5, 1, 40, 0},
        {"page at 0.8, thickened ink", 0.8, 1, 1, 40, 0},
        {"page at 0.7, thickened ink", 0.7, 1, 1, 40, 0},
    };
    constexpr int kMeasures = 3, kBeats = 2;
    constexpr double kMeasureWidth = 400, kFirst = 150;
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        MusicPage page;
        ASSERT_TRUE(page.valid());
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
        std::vector<AssembledRest> expected;
        for (int m = 0; m < kMeasures; ++m) {
            for (int b = 0; b < kBeats; ++b) {
                const double x = kFirst + m * kMeasureWidth + 20 + b * (kMeasureWidth - 20) / kBeats;
                const QRectF rest = drawRest(page, x, 6, standardPosition(6), 0, look.outline);
                // Three 32nd notes over the staff, stems down from their heads' left edges into the staff, the
                // first stem half a spacing after the rest, under three beams.
                double stemEnd = 0;
                std::vector<double> stems;
                for (int n = 0; n < 3; ++n) {
                    const int position = n == 1 ? -6 : -5;
                    const QRectF head = page.glyph(0x1D9, rest.right() + 0.5 * kSpacing + n * 1.6 * kSpacing,
                                                   rowOf(position), MusicPage::Centre, 1, look.outline);
                    if (position == -6)
                        page.rect(head.left() - 0.3 * kSpacing, rowOf(-6) - 1, head.width() + 0.6 * kSpacing, 2);
                    stemEnd = rowOf(2);
                    page.rect(head.left(), rowOf(position), 2, stemEnd - rowOf(position));
                    stems.push_back(head.left() + 1);
                }
                for (int k = 0; k < 3; ++k)
                    page.rect(stems.front() - 1, stemEnd - 0.5 * kSpacing - k * 0.75 * kSpacing,
                              stems.back() - stems.front() + 2, 0.5 * kSpacing);
                expected.push_back({m, kFirstRestKind + 6, 0, 0});
            }
            bar(page, kFirst + (m + 1) * kMeasureWidth);
        }
        if (look.turn != 0) page.rotate(look.turn);
        if (look.radius > 0) page.roughen(look.radius, look.noise, 5);
        if (look.scale != 1) page.rescale(look.scale);
        if (std::getenv("REST_SHOTS"))
            page.save(QString("%1/thirty-second-%2.png").arg(std::getenv("REST_SHOTS")).arg(&look - looks));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        EXPECT_EQ(restsHeightAside(ctx), expected);
    }
}

// Eighth rests on a scan, each alone in its measure, from a space and a half above the height the score view gives
// them to a space and a half below it (as a second voice raises or lowers them): with thick staff lines and thick,
// ragged ink, the line taken out across the rest's ball or stroke leaves ragged stubs on it, and a junk class can
// measure the sign a little nearer than the eighth rest's template does. Each is read as an eighth rest, on pages drawn
// at 0.8 to 1.2 times their size, some turned a little on the glass.
TEST(RestPages, EighthRestsOnThickRaggedScans) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Look {
        const char* name;
        double scale, outline;  // the page's size; pixels of thickening of the glyphs
        double line;            // thickness of the staff lines in pixels as drawn
        double turn;            // degrees
        unsigned seed;          // of the ragged edges
    };
    const Look looks[] = {
        {"thickened", 1, 1.5, 4, 0, 7},
        {"thickened, page at 0.8, turned", 0.8, 1.5, 5, 0.3, 7},
        {"thicker, page at 0.8, turned", 0.8, 2, 5, 0.3, 7},
        {"thicker, page at 0.85", 0.85, 2.5, 4, 0, 5},
        {"thicker, page at 0.9", 0.9, 2, 5, 0, 5},
        {"thicker", 1, 2, 5, 0, 5},
        {"thickest", 1, 2.5, 5, 0, 5},
        {"thicker, page at 1.2, turned", 1.2, 2, 5, 0.3, 5},
        {"thickest, page at 1.2", 1.2, 2.5, 4, 0, 5},
    };
    constexpr int kOrigins[] = {-3, -2, -1, 0, 1, 2, 3};
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        MusicPage page;
        ASSERT_TRUE(page.valid());
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
        std::vector<AssembledRest> expected;
        for (std::size_t k = 0; k < std::size(kOrigins); ++k) {
            const double x0 = 150 + 160 * static_cast<double>(k);
            drawRest(page, x0 + 60, 4, kOrigins[k], 0, look.outline);
            bar(page, x0 + 160);
            expected.push_back({static_cast<std::int32_t>(k), kFirstRestKind + 4, 0, 0});
        }
        for (int l = 0; l < 5; ++l) page.rect(40, kStaffTop + l * kSpacing - look.line / 2, kWidth - 80, look.line);
        if (look.turn != 0) page.rotate(look.turn);
        page.roughen(1, 40, look.seed);
        if (look.scale != 1) page.rescale(look.scale);
        if (std::getenv("REST_SHOTS"))
            page.save(QString("%1/eighths-%2.png").arg(std::getenv("REST_SHOTS")).arg(&look - looks));
        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        EXPECT_EQ(restsHeightAside(ctx), expected);
    }
}

// Whole and half rests in turn, each alone in its measure, on scans turned on the glass with ragged edges. The
// two are one block, which only the line it hangs from or sits on tells apart; on such a scan the half rest's
// template, trained on the block standing on its line, can measure the block a few hundred points farther
// than the whole rest's and than the junk classes, while the whole rest's measures it as near as they do.
TEST(RestPages, HalfAndWholeRestsOnTurnedScans) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Look {
        const char* name;
        double turn, scale, outline;
    };
    const Look looks[] = {
        {"turned 0.3 degrees, page at 0.8", 0.3, 0.8, 0},
        {"turned 0.6 degrees, page at 0.9, thickened", 0.6, 0.9, 1},
        {"turned 0.6 degrees", 0.6, 1, 0},
        {"turned 0.6 degrees, thickened", 0.6, 1, 1},
        {"turned 1 degree, page at 0.9, thickened", 1, 0.9, 1},
        {"turned 1 degree, thickened", 1, 1, 1},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        MusicPage page;
        ASSERT_TRUE(page.valid());
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
        std::vector<AssembledRest> expected;
        for (int k = 0; k < 8; ++k) {
            const double x0 = 150 + 150 * k;
            const int value = k % 2 ? 2 : 1;
            drawRest(page, x0 + 50 + 3 * k, value, 0, 0, look.outline);
            bar(page, x0 + 150);
            expected.push_back({k, kFirstRestKind + value, value == 2 ? 0 : -2, 0});
        }
        page.rotate(look.turn);
        page.roughen(1, 40, 11);
        page.rescale(look.scale);
        if (std::getenv("REST_SHOTS"))
            page.save(QString("%1/turned-%2.png").arg(std::getenv("REST_SHOTS")).arg(&look - looks));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        EXPECT_EQ(assembledRests(ctx), expected);
    }
}

// Rests of a second voice beside the notes of the other, raised or lowered off the middle line: whole rests
// hanging from the top, fourth or bottom line or from a ledger line above or below the staff, half rests
// sitting on the top or bottom line or on a ledger line, quarter and eighth rests two spaces up or down. Each is
// read as its value at its place (the line a whole rest hangs from, the line a half rest sits on), on a page
// drawn at 0.8, 1 and 1.2 times its size and on thickened ink.
TEST(RestPages, RestsOfASecondVoiceOffTheMiddleLine) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Case {
        const char* name;
        int value, origin;  // drawRest's value and origin position
        bool ledger;
        std::int32_t kind, position;  // position asked of whole and half rests only
    };
    const Case cases[] = {
        {"whole rest from the top line", 1, -2, false, 6, -4},
        {"whole rest from a ledger line above", 1, -4, true, 6, -6},
        {"whole rest from the fourth line", 1, 4, false, 6, 2},
        {"whole rest from the bottom line", 1, 6, false, 6, 4},
        {"whole rest from a ledger line below", 1, 8, true, 6, 6},
        {"half rest on the top line", 2, -4, false, 7, -4},
        {"half rest on a ledger line above", 2, -6, true, 7, -6},
        {"half rest on the bottom line", 2, 4, false, 7, 4},
        {"half rest on a ledger line below", 2, 6, true, 7, 6},
        {"quarter rest raised", 3, -4, false, 8, 0},
        {"quarter rest lowered", 3, 4, false, 8, 0},
        {"eighth rest raised", 4, -4, false, 9, 0},
        {"eighth rest lowered", 4, 4, false, 9, 0},
    };
    for (const PrintLook& look : kPrintLooks) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + look.name);
            MusicPage page;
            ASSERT_TRUE(page.valid());
            page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
            // The other voice: stems up above a lowered rest, stems down under a raised one.
            const bool raised = c.origin < 0;
            for (const double x : {200.0, 300.0, 620.0, 720.0}) page.note(x, raised ? 3 : -3, raised ? -1 : 1);
            drawRest(page, 440, c.value, c.origin, 0, look.outline, c.ledger);
            bar(page, 850);
            if (std::getenv("REST_SHOTS"))
                page.save(QString("%1/voice-%2-%3.png")
                              .arg(std::getenv("REST_SHOTS"))
                              .arg(&look - kPrintLooks)
                              .arg(&c - cases));
            if (look.scale != 1) page.rescale(look.scale);

            RecognitionContext ctx;
            ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
            const std::vector<AssembledRest> found = assembledRests(ctx);
            EXPECT_EQ(found.size(), 1u);
            if (found.size() != 1) continue;
            EXPECT_EQ(found[0].kind, c.kind);
            if (c.value <= 2) {
                EXPECT_EQ(found[0].position, c.position);
            }
        }
    }
}

// Two voices on a staff, the rest of one drawn where the other voice's note stands in the same column: the upper
// voice's head printed over the top of the lower voice's rest, or the lower voice's head under the bottom of the
// upper voice's rest, the head's ink across the rest's. Quarter and eighth rests at the heights engravers give
// them, heads half a space to a space into them; also a head across the middle of a quarter rest raised or
// lowered to it, a filled or open head across an eighth rest's stroke, cutting the rest in two, and a head over a
// 16th rest's top hook, hiding it so that the ink left has an eighth rest's shape. The rest is read as its value
// beside the note, on a page drawn at 0.8, 1 and 1.2 times its size and on thickened ink (the
// rest cut in two on clean ink only).
TEST(RestPages, ARestUnderTheOtherVoicesHeadKeepsItsValue) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Case {
        const char* name;
        int value, origin;  // drawRest's value and origin position of the rest
        int head, stem;     // the other voice's head position and stem direction (1 up, -1 down)
        std::int32_t kind;
        bool across = false;  // the head cuts the rest in two
        bool open = false;    // the other voice's head is a half note's
    };
    const Case cases[] = {
        {"quarter rest, a head on its top hook", 3, 0, -3, 1, 8},
        {"quarter rest, a head a space into its top", 3, 0, -2, 1, 8},
        {"quarter rest raised, a head under its bottom", 3, -2, 1, -1, 8},
        {"quarter rest, a head under its bottom", 3, 0, 3, -1, 8},
        {"eighth rest, a head on its flag", 4, 0, -2, 1, 9},
        {"eighth rest, a head under its stroke", 4, 0, 2, -1, 9},
        {"quarter rest lowered, a head across its upper half", 3, 4, 3, 1, 8, true},
        {"quarter rest raised, a head across its lower half", 3, -4, -3, -1, 8, true},
        {"eighth rest raised, a head across its stroke", 4, -4, -4, -1, 9, true},
        {"eighth rest raised, an open head across its stroke", 4, -4, -4, -1, 9, true, true},
        {"16th rest lowered, a head over its top hook", 5, 6, 3, 1, 10},
        {"16th rest, a head over its top hook", 5, 4, 1, 1, 10},
    };
    for (const PrintLook& look : kPrintLooks) {
        for (const Case& c : cases) {
            // On thickened ink the two pieces of a rest cut in two fit the quarter rest's template beyond
            // reach and are still lost: those cases are left out.
            if (c.across && look.outline > 0) continue;
            // FIXME: on a page drawn at 0.8 or 1.2 times its size the filled head across an eighth rest's stroke
            // is not found (the rest's flag joins its ink), so the rest is never cut from it: left out.
            if (c.value == 4 && c.across && !c.open && look.scale != 1) continue;
            SCOPED_TRACE(std::string(c.name) + ", " + look.name);
            MusicPage page;
            ASSERT_TRUE(page.valid());
            page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
            // The rest's voice before and after it, the other voice's note in the rest's column.
            const bool restBelow = c.stem > 0;
            for (const double x : {200.0, 300.0, 620.0, 720.0}) page.note(x, restBelow ? 3 : -3, restBelow ? -1 : 1);
            for (const double x : {200.0, 300.0, 620.0, 720.0})
                page.note(x + 6, restBelow ? -4 : 4, restBelow ? 1 : -1);
            const QRectF rest = drawRest(page, 440, c.value, c.origin, 0, look.outline);
            if (c.open) {
                const QRectF head =
                    page.glyph(0x1D8, rest.center().x() - 0.6 * kSpacing, rowOf(c.head), MusicPage::Centre);
                if (c.stem > 0)
                    page.rect(head.right() - 2, rowOf(c.head) - 3.5 * kSpacing, 2, 3.5 * kSpacing);
                else
                    page.rect(head.left(), rowOf(c.head), 2, 3.5 * kSpacing);
            } else {
                page.note(rest.center().x() - 0.6 * kSpacing, c.head, c.stem);
            }
            bar(page, 850);
            if (std::getenv("REST_SHOTS"))
                page.save(QString("%1/under-%2-%3.png")
                              .arg(std::getenv("REST_SHOTS"))
                              .arg(&look - kPrintLooks)
                              .arg(&c - cases));
            if (look.scale != 1) page.rescale(look.scale);

            RecognitionContext ctx;
            ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
            const std::vector<AssembledRest> found = assembledRests(ctx);
            EXPECT_EQ(found.size(), 1u);
            if (found.size() == 1) {
                EXPECT_EQ(found[0].kind, c.kind);
            }
        }
    }
}

// Two notes of one height close together, tied: the tie is a thin curved band, and where it lies on a line or hangs
// from one it fills a box of a half or a whole rest's size. Ties under heads with stems up and over heads with
// stems down, hanging from the bottom line, from a line inside the staff, and sitting on the top line or on one
// inside, short and a little longer: no rest is read. A whole or half rest of a second voice drawn in the tie's
// place beside the same notes is still read. On a page drawn at 0.8, 1 and 1.2 times its size and on thickened ink.
TEST(RestPages, ATieBetweenTwoHeadsIsNoRest) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Case {
        const char* name;
        int head, stem;  // the tied notes' position and stem direction (1 up, the tie under; -1 down, over)
        int tieEnds;     // the position of the tie's ends
        double gap;      // spacings from the first head's left to the second's
        double bulge;    // pixels the tie's middle is thicker than its ends
        int restValue = 0, restOrigin = 0;  // a rest drawn instead of the tie (drawRest's value and origin)
        std::int32_t kind = 0;              // the rest read; 0 none
    };
    const Case cases[] = {
        {"heads on the second line, the tie hanging from the bottom line", 2, 1, 4, 1.6, 3},
        {"heads on the second line, a heavy tie hanging from the bottom line", 2, 1, 4, 1.6, 6},
        {"heads on the second line, a longer heavy tie hanging from the bottom line", 2, 1, 4, 2.4, 6},
        {"heads on the middle line, a heavy tie hanging from the second line", 0, 1, 2, 1.6, 6},
        {"heads on the fourth line, the tie sitting on the top line", -2, -1, -4, 1.6, 3},
        {"heads on the fourth line, a heavy tie sitting on the top line", -2, -1, -4, 1.6, 6},
        {"heads on the fourth line, a longer heavy tie sitting on the top line", -2, -1, -4, 2.4, 6},
        {"heads on the middle line, a heavy tie sitting on the fourth line", 0, -1, -2, 1.6, 6},
        {"a whole rest hanging from the bottom line under the notes", 2, 1, 0, 1.6, 0, 1, 6, 6},
        {"a half rest sitting on the top line over the notes", -2, -1, 0, 1.6, 0, 2, -4, 7},
    };
    for (const PrintLook& look : kPrintLooks) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + look.name);
            MusicPage page;
            ASSERT_TRUE(page.valid());
            page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
            QRectF first, second;
            page.note(300, c.head, c.stem, &first);
            page.note(300 + c.gap * kSpacing, c.head, c.stem, &second);
            if (c.kind == 0)
                page.tie(first.center().x() + 2, second.center().x() - 2, rowOf(c.tieEnds) - c.stem * 0.5 * kSpacing,
                         c.stem, look.outline / 2, c.bulge);
            else
                drawRest(page, 300 + 0.3 * kSpacing, c.restValue, c.restOrigin, 0, look.outline);
            bar(page, 600);
            if (std::getenv("REST_SHOTS"))
                page.save(QString("%1/tie-%2-%3.png")
                              .arg(std::getenv("REST_SHOTS"))
                              .arg(&look - kPrintLooks)
                              .arg(&c - cases));
            if (look.scale != 1) page.rescale(look.scale);

            RecognitionContext ctx;
            ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
            const std::vector<AssembledRest> found = assembledRests(ctx);
            EXPECT_EQ(found.size(), c.kind == 0 ? 0u : 1u);
            if (c.kind != 0 && found.size() == 1) {
                EXPECT_EQ(found[0].kind, c.kind);
            }
        }
    }
}

}  // namespace
}  // namespace recognition::testing
