// Runs the stages before the strokes on the page already in the context (steps 2 to 31 and the page
// components of steps 40 and 41; the note heads are left out), then the stroke stages of steps 53 to 73.
#pragma once

#include "recognition/page/components.h"
#include "recognition/strokes/beams.h"
#include "recognition/strokes/hairpins.h"
#include "recognition/strokes/slurs.h"
#include "recognition/strokes/stems.h"
#include "recognition/tests/staff_pipeline.h"

namespace recognition::testing {

inline const char* RunThroughComponents(RecognitionContext& ctx) {
    if (const char* r = RunThroughBarLines(ctx)) return r;
    ExtractPageComponents(ctx);
    return nullptr;
}

inline const char* RunStrokeStages(RecognitionContext& ctx) {
    if (const char* r = FindHairpins(ctx, 0)) return r;
    FreeComponents(ctx);
    if (const char* r = FindBeams(ctx, 0)) return r;
    if (const char* r = FindStems(ctx, 0)) return r;
    return FindSlurs(ctx, 0);
}

}  // namespace recognition::testing
