/*
 * Drives one page through a table of stages. Step 0 prepares the tables, then the rows of kSteps
 * run in order, each posting its step number before its stages work. A null result lets the run go
 * on, while a text ends it at once; RecognizeImage folds such texts and the exceptions it catches
 * into 0. Stages are handed just the context and the row's argument. A run that ends early frees
 * nothing here, so its tables stay until ResetRecognizer.
 */
#include "recognition/frame/recognition_engine.h"

#include <cstdio>
#include <initializer_list>
#include <exception>

#include "recognition/frame/fixed_math.h"
#include "recognition/frame/pattern_data.h"

namespace recognition {

namespace {

// One row of the pipeline: the step posted, whether the stop flag is tested after posting, the stages
// that do the work (in order), and a second stop test after the work.
struct StepRow {
    std::int32_t step;
    bool stopTest;
    Stage first;
    Stage second;  // Stage::Count: none
    // Passed to both stages of the row, so at step 96 DropUnlikelyNodes receives 1 as well as
    // SurvivalPass.
    std::int32_t argument;
    // Set for step 22 alone: rows 24 and 25 have no stop test, so without it this loop would next
    // look at the flag at step 29.
    bool stopTestAfter;
};

// One past the last real stage and so no valid index into the entries; it must be compared before
// runStage is called.
constexpr Stage kNone = Stage::Count;
constexpr std::int32_t kSurvivalModeOne = 1;

// Steps 1 to 99 (step 0 is InitRecognition). Steps missing here are posted by the stages; 43 to 51 are
// never posted.
constexpr StepRow kSteps[] = {
    {1, false, Stage::ReadPage, kNone, 0, false},
    {2, true, Stage::VerticalRuns, kNone, 0, false},
    {3, true, Stage::LinePieces, kNone, 0, false},
    {10, true, Stage::StaffCandidates, kNone, 0, false},
    {15, true, Stage::StaffRecords, kNone, 0, false},
    {19, true, Stage::StaffRefits, kNone, 0, false},
    {22, true, Stage::StaffFinish, kNone, 0, true},
    {24, false, Stage::PageSkew, kNone, 0, false},
    {25, false, Stage::LedgerLines, kNone, 0, false},
    {29, true, Stage::BarLines, kNone, 0, false},
    {32, true, Stage::NoteHeads, Stage::PageComponents, 0, false},
    {42, true, Stage::TextLines, kNone, 0, false},
    {52, true, Stage::SymbolGraph, kNone, 0, false},
    {53, false, Stage::Hairpins, kNone, 0, false},
    {54, true, Stage::FreeComponents, kNone, 0, false},
    {55, true, Stage::Beams, kNone, 0, false},
    {63, true, Stage::Stems, kNone, 0, false},
    {70, true, Stage::Slurs, kNone, 0, false},
    {74, true, Stage::SymbolConnection, kNone, 0, false},
    {79, false, Stage::SurvivalPass, kNone, kSurvivalModeOne, false},
    {80, true, Stage::StaffRemoval, kNone, 0, false},
    {83, true, Stage::TrialPass, kNone, 0, false},
    {89, true, Stage::OtherSymbols, kNone, 0, false},
    {94, true, Stage::OtherSymbolRelations, kNone, 0, false},
    {95, false, Stage::ConflictResolution, kNone, 0, false},
    {96, false, Stage::DropUnlikelyNodes, Stage::SurvivalPass, kSurvivalModeOne, false},
    {97, false, Stage::StemPasses, kNone, 0, false},
    {98, true, Stage::OutputStart, Stage::ScoreAssembly, 0, false},
    {99, false, Stage::OutputFinish, Stage::LeftoverRegions, 0, false},
};

// A stage without a function ends the run as failed, never as a success.
StageResult runStage(RecognitionContext& ctx, const RecognitionStages& stages, Stage stage, std::int32_t argument) {
    const StageEntry& entry = stages[stage];
    if (entry.run == nullptr) return kError;
    return entry.run(ctx, argument);
}

struct StepTextRange {
    int first;
    int last;
    const char* text;
};

// The ranges include both ends and together cover 0 to 99 without a gap; a step left out would
// keep an empty text.
constexpr StepTextRange kStepTexts[] = {
    {0, 0, "Initialising."},
    {1, 9, "Reading the image."},
    {10, 12, "Measuring the staff-line spacing."},
    {13, 13, "Looking for possible staves."},
    {14, 14, "Removing what is not a staff."},
    {15, 16, "Building the staff structure."},
    {17, 17, "Setting the mean spacing between staves."},
    {18, 21, "Adding the staff information."},
    {22, 23, "Removing what is not staff lines."},
    {24, 24, "Measuring the slant of the staves."},
    {25, 28, "Dividing the image into parts."},
    {29, 30, "Looking for bar lines."},
    {31, 38, "Adding the measure information."},
    {39, 41, "Adding the header information."},
    {42, 54, "Recognising chord symbols."},
    {55, 62, "Looking for notes."},
    {63, 69, "Looking for rests."},
    {70, 73, "Looking for slurs."},
    {74, 88, "Connecting the symbols."},
    {89, 97, "Looking for other music symbols."},
    {98, 99, "Building the whole score."},
};

std::array<std::string, kProgressStepTextCount> buildStepTexts() {
    std::array<std::string, kProgressStepTextCount> texts;
    for (const StepTextRange& range : kStepTexts) {
        for (int step = range.first; step <= range.last; ++step) {
            // Exactly two digits, an underscore and the ending null, so step 7 gives "07_".
            // Readers drop three characters, so this width must not change.
            char number[4];
            std::snprintf(number, sizeof number, "%02d_", step);
            texts[static_cast<std::size_t>(step)] = std::string(number) + range.text;
        }
    }
    // The third digit takes the underscore's place, which keeps the prefix at three characters.
    texts[100] = "100Recognition is complete.";
    return texts;
}

}  // namespace

const std::array<std::string, kProgressStepTextCount>& ProgressStepTexts() {
    // Built once, on the first call, so the returned reference stays valid for later calls.
    static const std::array<std::string, kProgressStepTextCount> texts = buildStepTexts();
    return texts;
}

StageResult InitRecognition(RecognitionContext& ctx, const RecognitionStages& stages) {
    // Installed before any stage runs because a reset clears both slots; with an empty slot
    // AllocEngineTable would only return false instead of ending the page.
    ctx.AllocFailureHandler = EngineFailureHandler;
    ctx.GrowFailureHandler = EngineFailureHandler;
    FunctionTables();
    // Every table read below comes from the pattern data: without all of it the page cannot be read.
    if (!PatternDataUsable(ctx.PatternBuffer)) return kError;
    for (Stage stage : {Stage::ShapeFeatures, Stage::TemplateHeader, Stage::TemplateTables, Stage::WordTables})
        if (StageResult r = runStage(ctx, stages, stage, 0)) return r;
    return nullptr;
}

StageResult RunRecognitionSteps(RecognitionContext& ctx, const RecognitionStages& stages) {
    ctx.postStep(0);
    if (ctx.stopRequested()) return kUserStop;
    if (StageResult r = InitRecognition(ctx, stages)) return r;
    for (const StepRow& row : kSteps) {
        ctx.postStep(row.step);
        // Tested after the post, so a stopped run has already announced the step whose stages it
        // skips.
        if (row.stopTest && ctx.stopRequested()) return kUserStop;
        if (StageResult r = runStage(ctx, stages, row.first, row.argument)) return r;
        if (row.second != kNone)
            if (StageResult r = runStage(ctx, stages, row.second, row.argument)) return r;
        if (row.stopTestAfter && ctx.stopRequested()) return kUserStop;
    }
    return nullptr;
}

// The switches are written again on each run because ResetRecognizer zeroes them. A stop flag
// already set returns 0 before anything is posted or changed, and the flag itself is never cleared
// here.
int RecognizeImage(RecognitionContext& ctx, const RecognitionStages& stages) {
    if (ctx.stopRequested()) return 0;
    // No check of the process command line: the page alone decides.
    ctx.ChordSymbolSwitchA = 1;
    ctx.ChordSymbolSwitchB = 1;
    ctx.HeadTemplateSet1Switch = 0;
    ctx.HeadTemplateSet2Switch = 1;
    ctx.SmallHeadSwitch = 1;
    ctx.BeamRunHeightSwitch = 0;
    try {
        // The result is inverted: null means no failure text and becomes 1.
        return RunRecognitionSteps(ctx, stages) == nullptr ? 1 : 0;
    } catch (const RecognitionFailure&) {
        // Tables filled before the throw are still in the context, which is why the caller must
        // reset after a failure too.
        return 0;
    } catch (const std::exception&) {
        // A failed allocation or any other fault inside a stage fails the page, never the program.
        return 0;
    }
}

int RecognizeImage(RecognitionContext& ctx) { return RecognizeImage(ctx, DefaultRecognitionStages()); }

void FreeRecognitionTables(RecognitionContext& ctx, const RecognitionStages& stages) {
    for (const StageEntry& entry : stages.entries)
        if (entry.free) entry.free(ctx);
    // The default table gives ReadPage no free function, so the page's table is released here.
    ctx.page.table.free();
    // Clearing alone would keep the vector's capacity; the shrink request after it asks for that
    // memory back.
    ctx.StaffTable.clear();
    ctx.StaffTable.shrink_to_fit();
}

void ResetRecognizer(RecognitionContext& ctx, const RecognitionStages& stages) {
    // The free functions need the old state to find their tables, so they run before the context
    // is overwritten with a fresh one.
    FreeRecognitionTables(ctx, stages);
    ctx.reset();
}

void ResetRecognizer(RecognitionContext& ctx) { ResetRecognizer(ctx, DefaultRecognitionStages()); }

}  // namespace recognition
