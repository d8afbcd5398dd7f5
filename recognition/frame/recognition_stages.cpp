// The stage table of the pipeline: the one place where a stage is plugged in at its step. A stage that is
// not listed here ends every run with "error" when the pipeline reaches it.
#include "recognition/frame/recognition_engine.h"
#include "recognition/graph/graph_stages.h"
#include "recognition/heads/note_heads.h"
#include "recognition/output/output_stages.h"
#include "recognition/page/page_image.h"
#include "recognition/staff/page_skew.h"
#include "recognition/staff/staff_stages.h"
#include "recognition/strokes/stroke_stages.h"
#include "recognition/text/text_lines.h"

namespace recognition {

namespace {

StageResult readPageStage(RecognitionContext& ctx, std::int32_t) { return ReadPageImage(ctx); }

StageResult pageSkewStage(RecognitionContext& ctx, std::int32_t) {
    SetPageSkew(ctx);
    return nullptr;
}

RecognitionStages buildStages() {
    RecognitionStages stages;
    stages[Stage::ReadPage] = {readPageStage, nullptr};
    stages[Stage::PageSkew] = {pageSkewStage, nullptr};
    AddStaffAndBarLineStages(stages);
    AddNoteHeadStages(stages);
    AddStrokeStages(stages);
    AddTextStages(stages);
    AddGraphStages(stages);
    AddOutputStages(stages);
    return stages;
}

}  // namespace

const RecognitionStages& DefaultRecognitionStages() {
    static const RecognitionStages stages = buildStages();
    return stages;
}

}  // namespace recognition
