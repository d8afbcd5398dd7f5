// The stroke stages together: plugged into the pipeline at their steps, and ending cleanly on hostile ink.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "recognition/frame/recognition_engine.h"
#include "recognition/tests/pattern_file.h"
#include "recognition/tests/stroke_pipeline.h"
#include "recognition/tests/synthetic_page.h"
#include "recognition/tests/test_pages.h"

namespace recognition::testing {
namespace {

// Keeps the last argument of each PostProgress call, the step, in order of arrival and ignores the
// other three, so a test can compare the whole sequence of a run.
class RecordingSink : public ProgressSink {
public:
    void PostProgress(std::uintptr_t, std::uint32_t, std::uintptr_t, std::intptr_t step) override {
        steps.push_back(static_cast<int>(step));
    }
    std::vector<int> steps;
};

// A staff with a beamed pair of stems, a slur over it and a hairpin under it.
SyntheticPage strokePage() {
    SyntheticPage page(1400, 700);
    const StaffSpec staff{250, 20, 2, 60, 1340, 0};
    DrawStaff(page, staff);
    for (const std::int32_t x : {500, 600}) {
        DrawNoteHead(page, x - 10, 290, 11, 8);
        DrawVerticalStroke(page, x, 2, 210, 290);
    }
    // The stems start at row 210, within the 10 rows of a beam starting at 205, so the ink joins.
    // The beam's end at 602 takes in both columns, 600 and 601, of the second stem.
    DrawBeam(page, 500, 205, 602, 205, 10);
    DrawArc(page, 480, 640, 180, 30, 2, 4);
    DrawWedge(page, 450, 400, 700, 30, 2);
    return page;
}

TEST(StrokeStages, RunAtTheirStepsInThePipeline) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    // The text reader's tables and lines and the symbol graph set-up are stood in for by stages that do
    // nothing; the run then
    // ends at the first stage not built after the slurs.
    RecognitionStages stages = DefaultRecognitionStages();
    // Checked on the default table before any entry is replaced, so a stroke stage that is not
    // plugged in fails here and not as a shorter list of steps.
    ASSERT_NE(stages[Stage::Hairpins].run, nullptr);
    ASSERT_NE(stages[Stage::Beams].run, nullptr);
    ASSERT_NE(stages[Stage::Stems].run, nullptr);
    ASSERT_NE(stages[Stage::Slurs].run, nullptr);
    // A null result means success, so the run goes on to the next stage.
    auto nothing = [](RecognitionContext&, std::int32_t) -> StageResult { return nullptr; };
    stages[Stage::WordTables].run = nothing;
    stages[Stage::TextLines].run = nothing;
    stages[Stage::SymbolGraph].run = nothing;
    // A stage without a run function ends the run. Clearing this one fixes the end point, whatever
    // the default table holds for it.
    stages[Stage::SymbolConnection].run = nullptr;

    const SyntheticPage drawn = strokePage();
    // RecognizeImage starts from a source image, not from a page loaded into the context, so the
    // drawing is copied pixel by pixel. The context keeps pointers to this image and to the sink;
    // both are declared before it and so outlive it.
    TestPage page(drawn.width(), drawn.height());
    for (std::int32_t y = 0; y < drawn.height(); ++y)
        for (std::int32_t x = 0; x < drawn.width(); ++x)
            if (drawn.black(x, y)) page.set(x, y);
    RecordingSink sink;
    RecognitionContext ctx;
    ctx.RecognitionSourceImage = &page.image;
    ctx.PatternBuffer = pattern;
    ctx.progressSink = &sink;
    EXPECT_EQ(RecognizeImage(ctx, stages), 0);
    std::vector<int> expected;
    // Steps 43 to 51 are not expected, which leaves 43 + 23 = 66 reports. Comparing whole lists
    // also catches a step that is repeated or out of order.
    for (int s = 0; s <= 42; ++s) expected.push_back(s);
    for (int s = 52; s <= 74; ++s) expected.push_back(s);
    EXPECT_EQ(sink.steps, expected);
    EXPECT_EQ(ctx.hairpins.size(), 1u);
    EXPECT_FALSE(ctx.components.created) << "step 54 frees the page components";
    // Lower bounds leave room for extra beam and stem candidates, while the single hairpin and
    // slur must be matched exactly.
    EXPECT_GE(BeamCount(ctx), 1);
    EXPECT_GE(StemCount(ctx), 2);
    EXPECT_EQ(SlurCount(ctx), 1);
    ResetRecognizer(ctx, stages);
    EXPECT_EQ(BeamCount(ctx), 0);
    EXPECT_EQ(StemCount(ctx), 0);
    EXPECT_EQ(SlurCount(ctx), 0);
    EXPECT_TRUE(ctx.hairpins.empty());
}

TEST(StrokeStages, SecondRunOfAStageIsAnInternalFailure) {
    RecognitionContext ctx;
    strokePage().loadInto(ctx);
    ASSERT_EQ(RunThroughComponents(ctx), nullptr);
    // The first pass must succeed, so that the exceptions below can only come from running a stage
    // again on a context that already holds its results.
    ASSERT_EQ(RunStrokeStages(ctx), nullptr);
    EXPECT_THROW(FindBeams(ctx, 0), RecognitionFailure);
    EXPECT_THROW(FindStems(ctx, 0), RecognitionFailure);
    EXPECT_THROW(FindSlurs(ctx, 0), RecognitionFailure);
}

// Ink that is no music around a staff: every stroke stage must end, with whatever candidates it finds.
TEST(StrokeStages, HostileInkEndsCleanly) {
    struct Case {
        const char* name;
        // A plain function pointer takes only lambdas without captures, so the generator is passed
        // in as an argument.
        bool (*ink)(std::int32_t x, std::int32_t y, std::mt19937& rng);
    };
    // The patterns repeat at stroke-like sizes: stripes are 3 rows black and 3 white, columns 2
    // and 2, the checkerboard has squares of 4, and diagonals blacken 2 pixels of every 7. For
    // example, row 21 gives 21 / 3 = 7, which is odd, so it stays white.
    const Case cases[] = {
        {"all black", [](std::int32_t, std::int32_t, std::mt19937&) { return true; }},
        {"half noise", [](std::int32_t, std::int32_t, std::mt19937& rng) { return (rng() & 1u) != 0; }},
        {"stripes", [](std::int32_t, std::int32_t y, std::mt19937&) { return (y / 3) % 2 == 0; }},
        {"columns", [](std::int32_t x, std::int32_t, std::mt19937&) { return (x / 2) % 2 == 0; }},
        {"checkerboard", [](std::int32_t x, std::int32_t y, std::mt19937&) { return ((x / 4) + (y / 4)) % 2 == 0; }},
        {"diagonals", [](std::int32_t x, std::int32_t y, std::mt19937&) { return (x + y) % 7 < 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticPage page(1000, 600);
        // A fixed seed, set anew for each case, gives the same noise in every run, whatever the
        // order of the cases.
        std::mt19937 rng(11);
        for (std::int32_t y = 20; y < 280; ++y)
            for (std::int32_t x = 20; x < 980; ++x)
                if (c.ink(x, y, rng)) page.set(x, y);
        // The ink ends at row 279 and the staff starts at row 400, so the pattern does not touch
        // the staff lines.
        DrawStaff(page, StaffSpec{400, 20, 2, 60, 940, 0});
        RecognitionContext ctx;
        ctx.AllocFailureHandler = EngineFailureHandler;
        ctx.GrowFailureHandler = EngineFailureHandler;
        page.loadInto(ctx);
        if (RunThroughComponents(ctx) != nullptr) continue;  // no staff left to work on: nothing to test
        EXPECT_EQ(RunStrokeStages(ctx), nullptr);
        // The number of candidates is left open; what must hold is that each beam's right end and
        // each stem's bottom lie on the page.
        for (std::int32_t i = 0; i < BeamCount(ctx); ++i) EXPECT_TRUE(ctx.page.inside(GetBeamRightEnd(ctx, i).x, GetBeamRightEnd(ctx, i).y));
        for (std::int32_t i = 0; i < StemCount(ctx); ++i) EXPECT_TRUE(ctx.page.inside(GetStemBottom(ctx, i).x, GetStemBottom(ctx, i).y));
    }
}

}  // namespace
}  // namespace recognition::testing
