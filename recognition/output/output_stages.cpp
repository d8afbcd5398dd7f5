/*
 * Wraps the output steps as stage functions and enters them in the stage table; the stages pass
 * data only through the context, so chord names and dynamics go onto the score assembled before
 * them.
 */
#include "recognition/output/output_stages.h"

#include "recognition/output/output_texts.h"
#include "recognition/output/recognition_output.h"
#include "recognition/output/score_assembly.h"
#include "recognition/staff/staff_connections.h"

namespace recognition {

namespace {

StageResult outputStartStage(RecognitionContext& ctx, std::int32_t) {
    StartRecognitionOutput(ctx);
    FillRecognizedPage(ctx);
    return nullptr;
}

StageResult scoreAssemblyStage(RecognitionContext& ctx, std::int32_t) {
    AssembleScore(ctx);
    AttachSlurs(ctx);
    // Cuts a word standing under two notes by the note groups of the output staves, so the score
    // must be assembled first.
    AddLyrics(ctx);
    return nullptr;
}

StageResult outputFinishStage(RecognitionContext& ctx, std::int32_t) {
    AddChordNames(ctx);
    FreeChordNameTables(ctx);
    // The boxes of the placed names' characters outlive FreeChordNameTables, which clears the rest
    // of that state.
    if (ctx.extras) DropRegionsUnderChordNames(ctx, ctx.chordNames.usedCharacters);
    AddDynamics(ctx);
    return nullptr;
}

StageResult leftoverRegionsStage(RecognitionContext& ctx, std::int32_t) {
    if (ctx.extras) MergeLeftoverRegions(ctx);
    return nullptr;
}

}  // namespace

void FreeOutputTables(RecognitionContext& ctx) {
    FreeRecognitionOutput(ctx);
    FreeAssemblyTables(ctx);
    ctx.assembly = AssemblyState{};
    // Unlike FreeChordNameTables, this drops usedCharacters too.
    ctx.chordNames = ChordNameState{};
}

void AddOutputStages(RecognitionStages& stages) {
    stages[Stage::OutputStart] = {outputStartStage, FreeOutputTables};
    stages[Stage::ScoreAssembly] = {scoreAssemblyStage, FreeOutputTables};
    stages[Stage::OutputFinish] = {outputFinishStage, FreeOutputTables};
    stages[Stage::LeftoverRegions] = {leftoverRegionsStage, nullptr};
}

}  // namespace recognition
