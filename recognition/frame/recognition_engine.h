// The recognition engine's frame: the two entry points, the fixed sequence of 100 progress steps that runs
// the stages, the progress and stop protocol, and the start, free-all and reset steps.
//
// Calling order for each page (on a worker thread): set RecognitionStopFlag to 0, set
// RecognitionSourceImage, ProgressWindow, ProgressMessage and progressSink, call RecognizeImage, read the
// output tables when it returned 1, and always call ResetRecognizer afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "recognition/frame/recognition_context.h"

namespace recognition {

// nullptr when the stage succeeded, otherwise the text that ends the run ("error", "UserStop").
using StageResult = const char*;
inline constexpr const char* kUserStop = "UserStop";
inline constexpr const char* kError = "error";

// A stage of the pipeline. `argument` is the row's argument (the survival pass mode; 0 elsewhere). Stages
// post the steps inside their range themselves (ctx.postStep) and throw RecognitionFailure on an internal
// failure.
using StageFunction = StageResult (*)(RecognitionContext& ctx, std::int32_t argument);
// Frees the tables a stage owns; freeing absent tables is harmless.
using StageFreeFunction = void (*)(RecognitionContext& ctx);

// The stages, in pipeline order. The first four run inside step 0 (InitRecognition).
enum class Stage : int {
    ShapeFeatures,         // step 0: shape-feature tables
    TemplateHeader,        // step 0: template header
    TemplateTables,        // step 0: template tables
    WordTables,            // step 0: word recogniser tables
    ReadPage,              // step 1
    VerticalRuns,          // step 2: vertical run index; "error" on a page without ink
    LinePieces,            // step 3 (posts 4-9)
    StaffCandidates,       // step 10 (posts 11-14)
    StaffRecords,          // step 15 (posts 16-18)
    StaffRefits,           // step 19 (posts 20-21)
    StaffFinish,           // step 22 (posts 23)
    PageSkew,              // step 24
    LedgerLines,           // step 25 (posts 26-28)
    BarLines,              // step 29 (posts 30-31)
    NoteHeads,             // step 32 (posts 33-39)
    PageComponents,        // step 32 (posts 40-41)
    TextLines,             // step 42
    SymbolGraph,           // step 52
    Hairpins,              // step 53
    FreeComponents,        // step 54
    Beams,                 // step 55 (posts 56-62)
    Stems,                 // step 63 (posts 64-69)
    Slurs,                 // step 70 (posts 71-73)
    SymbolConnection,      // step 74 (posts 75-78)
    SurvivalPass,          // steps 79 and 96, mode 1
    StaffRemoval,          // step 80 (posts 81-82)
    TrialPass,             // step 83 (posts 84-88)
    OtherSymbols,          // step 89 (posts 90-93)
    OtherSymbolRelations,  // step 94
    ConflictResolution,    // step 95
    DropUnlikelyNodes,     // step 96
    StemPasses,            // step 97
    OutputStart,           // step 98
    ScoreAssembly,         // step 98
    OutputFinish,          // step 99
    LeftoverRegions,       // step 99
    Count
};
inline constexpr int kStageCount = static_cast<int>(Stage::Count);

struct StageEntry {
    StageFunction run = nullptr;   // null: no function; the run ends with "error" when it gets here
    StageFreeFunction free = nullptr;
};

// The stage table the frame runs. Tests drive the frame with their own tables.
struct RecognitionStages {
    std::array<StageEntry, kStageCount> entries{};
    StageEntry& operator[](Stage s) { return entries[static_cast<std::size_t>(s)]; }
    const StageEntry& operator[](Stage s) const { return entries[static_cast<std::size_t>(s)]; }
};

// The stages built so far (defined in recognition_stages.cpp, the one place where a stage is plugged in).
const RecognitionStages& DefaultRecognitionStages();

// 1 when the page was recognised and the output tables are complete, 0 otherwise (stop requested, stopped
// during the run, or any failure, internal failures included).
int RecognizeImage(RecognitionContext& ctx);
int RecognizeImage(RecognitionContext& ctx, const RecognitionStages& stages);

// Frees every engine table and puts every engine value back to zero (failure handlers included); the
// interface values stay.
void ResetRecognizer(RecognitionContext& ctx);
void ResetRecognizer(RecognitionContext& ctx, const RecognitionStages& stages);

// Steps 0 to 99: nullptr on success, "UserStop" when stopped, or the text of the stage that failed.
// Internal failures propagate as RecognitionFailure.
StageResult RunRecognitionSteps(RecognitionContext& ctx, const RecognitionStages& stages);

// Step 0: failure handlers, function tables, shape features, template tables, word recogniser tables.
StageResult InitRecognition(RecognitionContext& ctx, const RecognitionStages& stages);

// Calls the free function of every stage, then frees the frame-level tables.
void FreeRecognitionTables(RecognitionContext& ctx, const RecognitionStages& stages);

inline constexpr int kProgressStepTextCount = 101;
// Texts of the progress steps: entry n is "nn_" and the text of the step's range; entry 100 is
// "100認識を完了しました。". Readers show an entry without its first three characters.
const std::array<std::string, kProgressStepTextCount>& ProgressStepTexts();

}  // namespace recognition
