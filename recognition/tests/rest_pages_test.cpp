// Rests drawn in the music font as the score view draws them, read through the whole pipeline and the score
// assembly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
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
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
        std::vector<AssembledRest> expected;
        for (int value = 0; value <= 6; ++value) {
            const double x0 = 150 + 170 * value;
            drawRest(page, x0 + 60, value, standardPosition(value), c.dots, c.outline);
            bar(page, x0 + 170);
            expected.push_back({value, kFirstRestKind + value, 0, c.dots});
        }
        if (c.scale != 1) page.rescale(c.scale);
        if (std::getenv("REST_SHOTS")) page.save(QString("%1/values-%2.png").arg(std::getenv("REST_SHOTS")).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        std::vector<AssembledRest> found = assembledRests(ctx);
        for (AssembledRest& r : found) r.position = 0;  // the height is not asked about here
        EXPECT_EQ(found, expected);
    }
}

}  // namespace
}  // namespace recognition::testing
