// Runs the staff stages of the pipeline (steps 2 to 23) on the page already in the context.
#pragma once

#include "recognition/frame/recognition_context.h"
#include "recognition/page/components.h"
#include "recognition/staff/bar_lines.h"
#include "recognition/staff/ledger_lines.h"
#include "recognition/staff/page_skew.h"
#include "recognition/staff/staff_lines.h"
#include "recognition/staff/staves.h"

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
