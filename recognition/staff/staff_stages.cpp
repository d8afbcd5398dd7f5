/*
 * Connects the staff and bar-line functions to the stage table, whose entries pair a function that
 * runs a step with one that frees its results. Small wrappers adapt functions with another
 * signature or put the page save in front. FreeStaffAndBarLineTables calls the free functions
 * directly, without going through the table.
 */
#include "recognition/staff/staff_stages.h"

#include "recognition/page/components.h"
#include "recognition/staff/bar_lines.h"
#include "recognition/staff/ledger_lines.h"
#include "recognition/staff/staff_connections.h"
#include "recognition/staff/staff_lines.h"
#include "recognition/staff/staff_removal.h"
#include "recognition/staff/staves.h"

namespace recognition {

namespace {

StageResult verticalRunsStage(RecognitionContext& ctx, std::int32_t) { return VerticalRunIndex(ctx); }

void freeRuns(RecognitionContext& ctx) {
    ctx.VerticalRuns = {};
    ctx.RunColumnStart = {};
}

StageResult componentsStage(RecognitionContext& ctx, std::int32_t) {
    ExtractPageComponents(ctx);
    return nullptr;
}

StageResult freeComponentsStage(RecognitionContext& ctx, std::int32_t) {
    FreeComponents(ctx);
    return nullptr;
}

// Unlike freeComponentsStage this also resets pageBackup, so it suits teardown and not a step that
// runs between saving the page and restoring it.
void freeComponents(RecognitionContext& ctx) {
    FreeComponents(ctx);
    ctx.pageBackup = PageImage{};
}

// The page with its lines is saved first: step 89 puts it back after collecting the ink left by step 83.
StageResult staffRemovalStage(RecognitionContext& ctx, std::int32_t argument) {
    SavePageImage(ctx);
    return RemoveStaffLines(ctx, argument);
}

}  // namespace

void AddStaffAndBarLineStages(RecognitionStages& stages) {
    stages[Stage::VerticalRuns] = {verticalRunsStage, freeRuns};
    stages[Stage::LinePieces] = {DetectStaffLinePieces, FreeStaffLineTables};
    stages[Stage::StaffCandidates] = {FindStaffCandidates, FreeStaffLineTables};
    stages[Stage::StaffRecords] = {BuildStaffRecords, FreeStaffTables};
    // No free function: the refit changes the records in StaffTable, which the StaffRecords entry
    // already frees.
    stages[Stage::StaffRefits] = {RefitStaffLines, nullptr};
    stages[Stage::StaffFinish] = {FinishStaves, FreeRecognitionExtras};
    stages[Stage::LedgerLines] = {FindLedgerLines, FreeLedgerTables};
    stages[Stage::BarLines] = {FindBarLines, FreeBarLineTables};
    stages[Stage::PageComponents] = {componentsStage, freeComponents};
    stages[Stage::FreeComponents] = {freeComponentsStage, freeComponents};
    stages[Stage::StaffRemoval] = {staffRemovalStage, freeComponents};
}

// FreeStaffLineTables is not named here because FreeStaffTables calls it.
void FreeStaffAndBarLineTables(RecognitionContext& ctx) {
    freeRuns(ctx);
    FreeStaffTables(ctx);
    FreeLedgerTables(ctx);
    FreeBarLineTables(ctx);
    freeComponents(ctx);
    FreeRecognitionExtras(ctx);
}

}  // namespace recognition
