/*
 * Wraps the symbol-graph passes in the engine's stage signature and enters them, with or without a
 * release function, in the stage table. The wrappers hand nothing to each other directly: what one
 * pass leaves for a later one stays in the context, and each wrapper returns a null result. Four
 * entries name FreeGraphTables as their release function and the other five name none.
 */
#include "recognition/graph/graph_stages.h"

#include "recognition/graph/other_symbol_recognition.h"
#include "recognition/output/output_texts.h"
#include "recognition/graph/other_symbol_relations.h"
#include "recognition/graph/other_symbols.h"
#include "recognition/graph/stem_passes.h"
#include "recognition/graph/symbol_regions.h"
#include "recognition/graph/trial_pass.h"
#include "recognition/graph/survival.h"
#include "recognition/graph/symbol_connection.h"
#include "recognition/graph/symbol_graph.h"

namespace recognition {

namespace {

StageResult symbolGraphStage(RecognitionContext& ctx, std::int32_t) {
    RegisterChordCharacters(ctx);
    // The page components name the characters of the chord-symbol groups; they are freed at step 54.
    KeepChordGroups(ctx);
    return nullptr;
}

StageResult connectionStage(RecognitionContext& ctx, std::int32_t) {
    ConnectSymbols(ctx);
    return nullptr;
}

// One table entry serves both runs of the survival pass, so the mode is handed on unchanged; the
// other wrappers ignore that argument.
StageResult survivalStage(RecognitionContext& ctx, std::int32_t mode) {
    RelaxSymbolGraph(ctx, mode);
    return nullptr;
}

StageResult conflictStage(RecognitionContext& ctx, std::int32_t) {
    ResolveConflicts(ctx, 1);
    return nullptr;
}

StageResult unlikelyStage(RecognitionContext& ctx, std::int32_t) {
    DropUnlikelyNodes(ctx);
    return nullptr;
}

StageResult trialPassStage(RecognitionContext& ctx, std::int32_t) {
    RunTrialPass(ctx);
    return nullptr;
}

StageResult otherSymbolsStage(RecognitionContext& ctx, std::int32_t) {
    FindOtherSymbols(ctx);
    return nullptr;
}

StageResult relationsStage(RecognitionContext& ctx, std::int32_t) {
    LinkOtherSymbols(ctx);
    return nullptr;
}

StageResult stemPassesStage(RecognitionContext& ctx, std::int32_t) {
    FinishStems(ctx);
    return nullptr;
}

}  // namespace

// Releases the whole group's tables, so a release through any one of the four stages that name it
// also takes away what the others built.
void FreeGraphTables(RecognitionContext& ctx) {
    FreeSymbolGraph(ctx);
    FreeGraphSnapshot(ctx);
    FreeOtherSymbols(ctx);
    FreeTrialPass(ctx);
    FreeSymbolRegions(ctx);
}

// Entries are assigned by stage key, so the order of these lines is free, and an entry already
// present for a stage is replaced.
void AddGraphStages(RecognitionStages& stages) {
    stages[Stage::SymbolGraph] = {symbolGraphStage, FreeGraphTables};
    stages[Stage::SymbolConnection] = {connectionStage, FreeGraphTables};
    stages[Stage::SurvivalPass] = {survivalStage, nullptr};
    stages[Stage::ConflictResolution] = {conflictStage, nullptr};
    stages[Stage::DropUnlikelyNodes] = {unlikelyStage, nullptr};
    stages[Stage::TrialPass] = {trialPassStage, FreeGraphTables};
    stages[Stage::OtherSymbols] = {otherSymbolsStage, FreeGraphTables};
    stages[Stage::OtherSymbolRelations] = {relationsStage, nullptr};
    stages[Stage::StemPasses] = {stemPassesStage, nullptr};
}

}  // namespace recognition
