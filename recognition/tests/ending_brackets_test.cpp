// Ending brackets over a staff drawn in the music font, read after the staff stages: the line with its hooks,
// open or closed, brackets of consecutive endings meeting or set a little apart, and lines that are no ending bracket.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "recognition/frame/recognition_context.h"
#include "recognition/output/ending_brackets.h"
#include "recognition/tests/music_page.h"
#include "recognition/tests/pattern_file.h"

namespace recognition::testing {
namespace {

constexpr double kLineY = kStaffTop - 2.5 * kSpacing;  // the bracket's line, two spaces and a half up

struct Line {
    double x0, x1;
    std::vector<double> hooks;  // columns of the hooks down from the line
    double hook;                // hook length in spacings
    bool toStaff = false;       // the hooks run down into the staff
};

TEST(EndingBrackets, ALineWithAHookOverTheStaffIsAnEnding) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Expected {
        double left, right;
        bool closed;
    };
    struct Case {
        const char* name;
        std::vector<Line> lines;
        std::vector<Expected> expected;
    };
    const Case cases[] = {
        {"closed", {{300, 700, {300, 698}, 2}}, {{300, 698, true}}},
        {"open", {{300, 700, {300}, 2}}, {{300, 700, false}}},
        {"two endings meeting", {{300, 1100, {300, 700, 1098}, 2}}, {{300, 700, true}, {700, 1098, true}}},
        {"a second ending a little after the first",
         {{300, 700, {300, 698}, 2}, {707, 1100, {707}, 2}},
         {{300, 698, true}, {707, 1100, false}}},
        {"a tuplet bracket: short, short hooks", {{300, 360, {300, 358}, 0.6}}, {}},
        {"hooks too short", {{300, 700, {300, 698}, 0.8}}, {}},
        {"strokes that reach the staff", {{300, 700, {300, 698}, 2.5, true}}, {}},
        {"a line without hooks", {{300, 700, {}, 0}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page;
        ASSERT_TRUE(page.valid());
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);  // G clef
        for (int x : {500, 900, 1200}) page.note(x, 0, 1);
        for (const Line& line : c.lines) {
            page.rect(line.x0, kLineY - 1, line.x1 - line.x0, 2);
            for (const double x : line.hooks)
                page.rect(x, kLineY - 1, 2, line.toStaff ? kStaffTop - kLineY + 2 : line.hook * kSpacing);
        }
        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        const std::vector<EndingBracket> found = FindEndingBrackets(ctx);
        ASSERT_EQ(found.size(), c.expected.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].system, 0);
            EXPECT_LE(std::abs(found[i].left - c.expected[i].left), 2) << found[i].left;
            EXPECT_LE(std::abs(found[i].right - c.expected[i].right), 2) << found[i].right;
            EXPECT_LE(std::abs(found[i].y - kLineY), 2) << found[i].y;
            EXPECT_EQ(found[i].closed, c.expected[i].closed);
        }
    }
}

}  // namespace
}  // namespace recognition::testing
