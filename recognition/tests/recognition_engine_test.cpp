#include "recognition/frame/recognition_engine.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "recognition/frame/pattern_data.h"
#include "recognition/page/nearest_merge.h"
#include "test_pages.h"

namespace recognition {
namespace {

using testing::TestPage;

// Keeps the step numbers in the order they are posted. The step travels in lParam, and window 77
// has to match the value the fixture puts into the context.
class RecordingSink : public ProgressSink {
public:
    void PostProgress(std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
        EXPECT_EQ(window, 77u);
        EXPECT_EQ(message, kProgressMessageWizard);
        EXPECT_EQ(wParam, 0u);
        steps.push_back(static_cast<int>(lParam));
    }
    std::vector<int> steps;
};

// Both ends are included. The step just before first is posted by the run itself, so a failing
// stage leaves that one as the last step.
struct InnerSteps {
    Stage stage;
    int first;
    int last;
};
// The steps each stage posts itself.
constexpr InnerSteps kInnerSteps[] = {
    {Stage::LinePieces, 4, 9},       {Stage::StaffCandidates, 11, 14}, {Stage::StaffRecords, 16, 18},
    {Stage::StaffRefits, 20, 21},    {Stage::StaffFinish, 23, 23},     {Stage::LedgerLines, 26, 28},
    {Stage::BarLines, 30, 31},       {Stage::NoteHeads, 33, 39},       {Stage::PageComponents, 40, 41},
    {Stage::Beams, 56, 62},          {Stage::Stems, 64, 69},           {Stage::Slurs, 71, 73},
    {Stage::SymbolConnection, 75, 78}, {Stage::StaffRemoval, 81, 82},  {Stage::TrialPass, 84, 88},
    {Stage::OtherSymbols, 90, 93},
};

// Stops the run from inside a stage (as the user-interface thread would while it runs).
Stage gStopInside = Stage::Count;
// Stages receive just the context and an argument, so the tests count calls and request stops
// through globals, which SetUp resets.
int gSurvivalCalls = 0;

// Stands in for stage S: it posts the inner steps, checks what the run must have prepared, and
// returns nullptr for success. The few stages that other tests depend on do some work of their
// own.
template <Stage S>
StageResult testStage(RecognitionContext& ctx, std::int32_t argument) {
    for (const InnerSteps& inner : kInnerSteps)
        if (inner.stage == S)
            for (int step = inner.first; step <= inner.last; ++step) ctx.postStep(step);
    if constexpr (S == Stage::SurvivalPass) {
        EXPECT_EQ(argument, 1);
        ++gSurvivalCalls;
    }
    if constexpr (S == Stage::TextLines) {
        EXPECT_EQ(ctx.ChordSymbolSwitchA, 1);
        EXPECT_EQ(ctx.ChordSymbolSwitchB, 1);
    }
    if constexpr (S == Stage::VerticalRuns) {
        // A page without ink fails here, so the fixture page needs its two black pixels.
        if (CountRectBlack(ctx, 0, 0, ctx.page.height, ctx.page.width) == 0) return kError;
    }
    if constexpr (S == Stage::StaffRecords) {
        // Builds tables the reset must free.
        StaffRecord staff;
        for (auto& line : staff.LineY) line.assign(static_cast<std::size_t>(ctx.page.width), 0);
        for (auto& line : staff.LineRun) line.assign(static_cast<std::size_t>(ctx.page.width), {});
        staff.EndX = ctx.page.width;
        AppendGrowing(ctx, ctx.StaffTable, std::move(staff), kGrowRecords);
        // Leaves ctx.merge set, so that nothingAllocated() can tell whether the reset has freed
        // it.
        StartMergeItems(ctx);
        for (std::int32_t i = 0; i < 50; ++i) AddMergeItem(ctx, i);
    }
    // The flag is raised last, after the inner steps are posted, and the stage still reports
    // success. Ending the run is left to the next stop test.
    if (S == gStopInside) ctx.RecognitionStopFlag = 1;
    return nullptr;
}

template <std::size_t... I>
RecognitionStages allTestStages(std::index_sequence<I...>) {
    RecognitionStages stages;
    ((stages.entries[I].run = testStage<static_cast<Stage>(I)>), ...);
    stages[Stage::ReadPage] = DefaultRecognitionStages()[Stage::ReadPage];
    stages[Stage::PageSkew] = DefaultRecognitionStages()[Stage::PageSkew];
    return stages;
}

RecognitionStages testStages() { return allTestStages(std::make_index_sequence<kStageCount>{}); }

// Steps 43 to 51 are not posted in a full run, which leaves 43 + 48 = 91 steps. Step 100 has a
// text but is not posted either.
std::vector<int> successfulSteps() {
    std::vector<int> steps;
    for (int s = 0; s <= 42; ++s) steps.push_back(s);
    for (int s = 52; s <= 99; ++s) steps.push_back(s);
    return steps;
}

class RecognitionEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        gStopInside = Stage::Count;
        gSurvivalCalls = 0;
        page.set(20, 20);
        page.set(21, 20);
        ctx.RecognitionSourceImage = &page.image;
        ctx.ProgressWindow = 77;
        ctx.ProgressMessage = kProgressMessageWizard;
        ctx.progressSink = &sink;
        ctx.PatternBuffer = pattern;
    }
    bool nothingAllocated() const {
        // The capacity is tested too, because a cleared vector is empty but still holds its
        // memory.
        return !ctx.page.table.allocated() && ctx.StaffTable.empty() && ctx.StaffTable.capacity() == 0 &&
               ctx.merge == nullptr && ctx.AllocFailureHandler == nullptr && ctx.GrowFailureHandler == nullptr;
    }

    // The length is what counts here, as the stages that would read the content are replaced. The
    // context is declared last and so is destroyed before the page, sink and pattern it refers to.
    std::vector<std::uint8_t> pattern = std::vector<std::uint8_t>(kPatternBufferBytes);
    TestPage page{64, 48};
    RecordingSink sink;
    RecognitionContext ctx;
};

TEST_F(RecognitionEngineTest, SuccessfulRunPostsEveryStepOnce) {
    EXPECT_EQ(RecognizeImage(ctx, testStages()), 1);
    EXPECT_EQ(sink.steps, successfulSteps());
    EXPECT_EQ(gSurvivalCalls, 2);  // steps 79 and 96
    EXPECT_EQ(ctx.HeadTemplateSet2Switch, 1);
    EXPECT_EQ(ctx.SmallHeadSwitch, 1);
    // A finished run keeps its page table and failure handlers, so results can be read until the
    // reset. The reset then drops them but leaves the source image and window.
    EXPECT_EQ(ctx.AllocFailureHandler, &EngineFailureHandler);
    EXPECT_TRUE(ctx.page.table.allocated());
    ResetRecognizer(ctx, testStages());
    EXPECT_TRUE(nothingAllocated());
    EXPECT_EQ(ctx.RecognitionSourceImage, &page.image);  // interface values stay
    EXPECT_EQ(ctx.ProgressWindow, 77u);
}

TEST_F(RecognitionEngineTest, StopBeforeTheCallPostsNothing) {
    ctx.RecognitionStopFlag = 1;
    EXPECT_EQ(RecognizeImage(ctx, testStages()), 0);
    EXPECT_TRUE(sink.steps.empty());
    // No reset is needed here, since a run stopped in advance allocates nothing.
    EXPECT_TRUE(nothingAllocated());
}

TEST_F(RecognitionEngineTest, StopDuringARunEndsAtTheNextStopTest) {
    struct Case {
        Stage stopInside;
        int lastStep;
    };
    const Case cases[] = {
        {Stage::ReadPage, 2},          // step 1 has no stop test; step 2 has
        {Stage::LinePieces, 10},       // right after step 10 is posted
        {Stage::StaffFinish, 23},      // the second stop test of step 22
        {Stage::PageSkew, 29},         // steps 24 and 25 have no stop test
        {Stage::Hairpins, 54},
        {Stage::SurvivalPass, 80},
        {Stage::ConflictResolution, 98},
    };
    for (const Case& c : cases) {
        sink.steps.clear();
        // A flag still set would end the run before step 0.
        ctx.RecognitionStopFlag = 0;
        RecognitionStages stages = testStages();
        gStopInside = c.stopInside;
        // The real page reader does not look at gStopInside, so the stage before it raises the
        // flag. Step 1 is still posted and the run ends at step 2.
        if (c.stopInside == Stage::ReadPage) gStopInside = Stage::WordTables;  // the stage that runs just before
        if (c.stopInside == Stage::PageSkew) {
            gStopInside = Stage::Count;
            stages[Stage::PageSkew].run = [](RecognitionContext& context, std::int32_t) -> StageResult {
                context.RecognitionStopFlag = 1;
                return nullptr;
            };
        }
        EXPECT_EQ(RecognizeImage(ctx, stages), 0);
        ASSERT_FALSE(sink.steps.empty());
        EXPECT_EQ(sink.steps.back(), c.lastStep) << static_cast<int>(c.stopInside);
        ResetRecognizer(ctx, stages);
        EXPECT_TRUE(nothingAllocated());
    }
}

TEST_F(RecognitionEngineTest, BlankPageFailsAtStepTwo) {
    TestPage blank(64, 48);
    ctx.RecognitionSourceImage = &blank.image;
    EXPECT_EQ(RecognizeImage(ctx, testStages()), 0);
    // A step is posted before its stage runs, so the failing step 2 is in the list.
    EXPECT_EQ(sink.steps, (std::vector<int>{0, 1, 2}));

    // The same with the stages built so far: step 0's readers stubbed, the run index not built yet.
    ResetRecognizer(ctx, testStages());
    sink.steps.clear();
    RecognitionStages built = DefaultRecognitionStages();
    for (Stage s : {Stage::ShapeFeatures, Stage::TemplateHeader, Stage::TemplateTables, Stage::WordTables})
        built[s] = testStages()[s];
    EXPECT_EQ(RecognizeImage(ctx, built), 0);
    EXPECT_EQ(sink.steps, (std::vector<int>{0, 1, 2}));
}

TEST_F(RecognitionEngineTest, MissingStageFailsTheRunAtItsStep) {
    RecognitionStages stages = testStages();
    // An entry without a function counts as a failure, not as a stage to skip. Step 55 is posted
    // first, and the inner steps 56 to 62 are missing.
    stages[Stage::Beams] = {};
    EXPECT_EQ(RecognizeImage(ctx, stages), 0);
    EXPECT_EQ(sink.steps.back(), 55);
    ResetRecognizer(ctx, stages);
    // The stages built so far do not make a whole pipeline: the run fails, never a fake success, and
    // posts a prefix of the steps.
    sink.steps.clear();
    EXPECT_EQ(RecognizeImage(ctx), 0);
    const std::vector<int> all = successfulSteps();
    ASSERT_FALSE(sink.steps.empty());
    // Besides ruling out a full run, the shorter length keeps std::equal from reading past the end
    // of all.
    ASSERT_LT(sink.steps.size(), all.size());
    EXPECT_TRUE(std::equal(sink.steps.begin(), sink.steps.end(), all.begin()));
}

TEST_F(RecognitionEngineTest, StageTextEndsTheRun) {
    RecognitionStages stages = testStages();
    stages[Stage::BarLines].run = [](RecognitionContext&, std::int32_t) -> StageResult { return "error"; };
    // RunRecognitionSteps hands back the stage's own text, which RecognizeImage reduces to 0.
    EXPECT_STREQ(RunRecognitionSteps(ctx, stages), "error");
    EXPECT_EQ(sink.steps.back(), 29);
}

TEST_F(RecognitionEngineTest, PatternDataMustBeComplete) {
    ctx.PatternBuffer = {};
    EXPECT_EQ(RecognizeImage(ctx, testStages()), 0);
    EXPECT_EQ(sink.steps, (std::vector<int>{0}));
    ResetRecognizer(ctx, testStages());
    // One byte short is refused just like an empty buffer.
    ctx.PatternBuffer = std::span(pattern).first(kPatternBufferBytes - 1);
    EXPECT_EQ(RecognizeImage(ctx, testStages()), 0);
}

TEST_F(RecognitionEngineTest, InternalFailureFailsThePageAndTheEngineGoesOn) {
    RecognitionStages stages = testStages();
    stages[Stage::Stems].run = [](RecognitionContext& context, std::int32_t) -> StageResult {
        EngineTable<std::uint32_t> table;
        AllocEngineTable(context, 10, table);
        AllocEngineTable(context, 10, table);  // allocated twice: an internal failure
        return nullptr;
    };
    // The failure raised inside the stage must not leave RecognizeImage, which returns 0 instead.
    // After a reset the same context has to complete a normal run.
    EXPECT_EQ(RecognizeImage(ctx, stages), 0);
    EXPECT_EQ(sink.steps.back(), 63);
    ResetRecognizer(ctx, stages);
    EXPECT_TRUE(nothingAllocated());
    sink.steps.clear();
    EXPECT_EQ(RecognizeImage(ctx, testStages()), 1);
    EXPECT_EQ(sink.steps, successfulSteps());
}

TEST_F(RecognitionEngineTest, PagesInARowDoNotShareState) {
    TestPage other(300, 200);
    for (std::int32_t x = 10; x < 290; ++x) other.set(x, 100);
    const RecognitionStages stages = testStages();

    // A fresh context gives the expected result. It has no progress sink, so a run must also work
    // without one.
    RecognitionContext alone;
    alone.RecognitionSourceImage = &page.image;
    alone.PatternBuffer = pattern;
    ASSERT_EQ(RecognizeImage(alone, stages), 1);

    // The first page is larger than the second, so a size or table kept from it would differ from
    // the fresh context.
    ctx.RecognitionSourceImage = &other.image;
    ASSERT_EQ(RecognizeImage(ctx, stages), 1);
    ResetRecognizer(ctx, stages);
    ctx.RecognitionSourceImage = &page.image;
    ASSERT_EQ(RecognizeImage(ctx, stages), 1);
    EXPECT_EQ(ctx.page.width, alone.page.width);
    EXPECT_EQ(ctx.page.height, alone.page.height);
    EXPECT_EQ(ctx.StaffTable.size(), alone.StaffTable.size());
    EXPECT_EQ(std::memcmp(ctx.page.table.data(), alone.page.table.data(), ctx.page.table.size() * 4), 0);
}

TEST_F(RecognitionEngineTest, RepeatedRunsDoNotGrowMemory) {
    TestPage big(1200, 800);
    for (std::int32_t y = 100; y < 700; y += 10)
        for (std::int32_t x = 50; x < 1150; ++x) big.set(x, y);
    ctx.RecognitionSourceImage = &big.image;
    // A recording sink would grow its own list on each run and spoil the memory count.
    ctx.progressSink = nullptr;
    const RecognitionStages stages = testStages();
    std::size_t afterFirstRuns = 0;
    for (int run = 0; run < 100; ++run) {
        ASSERT_EQ(RecognizeImage(ctx, stages), 1);
        ResetRecognizer(ctx, stages);
        // The baseline is taken after ten runs, when memory allocated once and then kept is
        // already included. Later runs may not leave more bytes in use than that.
        if (run == 9) afterFirstRuns = mallinfo2().uordblks;
    }
    EXPECT_LE(mallinfo2().uordblks, afterFirstRuns);
    EXPECT_TRUE(nothingAllocated());
}

TEST(ProgressStepTexts, AsTheProgressDialogShowsThem) {
    const auto& texts = ProgressStepTexts();
    EXPECT_EQ(texts[0], "00_Initialising.");
    EXPECT_EQ(texts[13], "13_Looking for possible staves.");
    EXPECT_EQ(texts[31], "31_Adding the measure information.");
    EXPECT_EQ(texts[99], "99_Building the whole score.");
    // Here the number fills all three places and there is no underscore, so cutting three
    // characters gives the plain text for this entry too. The loop below stops before it because
    // its format differs.
    EXPECT_EQ(texts[100], "100Recognition is complete.");
    EXPECT_EQ(texts[100].substr(3), "Recognition is complete.");
    for (int step = 0; step < 100; ++step) {
        ASSERT_GT(texts[static_cast<std::size_t>(step)].size(), 3u) << step;
        char prefix[4];
        std::snprintf(prefix, sizeof prefix, "%02d_", step);
        EXPECT_EQ(texts[static_cast<std::size_t>(step)].substr(0, 3), prefix);
    }
}

}  // namespace
}  // namespace recognition
