// Runs the staff stages of the pipeline (steps 2 to 23) on the page already in the context.
#pragma once

#include "recognition/bar_lines.h"
#include "recognition/components.h"
#include "recognition/ledger_lines.h"
#include "recognition/page_skew.h"
#include "recognition/recognition_context.h"
#include "recognition/staff_lines.h"
#include "recognition/staves.h"

namespace recognition::testing {

inline const char* RunStaffDetection(RecognitionContext& ctx) {
    if (const char* r = VerticalRunIndex(ctx)) return r;
    if (const char* r = DetectStaffLinePieces(ctx, 0)) return r;
    if (const char* r = FindStaffCandidates(ctx, 0)) return r;
    if (const char* r = BuildStaffRecords(ctx, 0)) return r;
    if (const char* r = RefitStaffLines(ctx, 0)) return r;
    return FinishStaves(ctx, 0);
}

// Steps 2 to 31: staves, skew, ledger lines and bar lines.
inline const char* RunThroughBarLines(RecognitionContext& ctx) {
    if (const char* r = RunStaffDetection(ctx)) return r;
    SetPageSkew(ctx);
    if (const char* r = FindLedgerLines(ctx, 0)) return r;
    return FindBarLines(ctx, 0);
}

}  // namespace recognition::testing
