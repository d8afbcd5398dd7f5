// Plugs the staff and bar-line stages (steps 2 to 31, the page components of steps 40 and 41, the freeing of
// step 54 and the staff-line removal of step 80) into a stage table of the pipeline.
#pragma once

#include "recognition/frame/recognition_engine.h"

namespace recognition {

void AddStaffAndBarLineStages(RecognitionStages& stages);

// Frees every table of these stages (part of the engine's free-all).
void FreeStaffAndBarLineTables(RecognitionContext& ctx);

}  // namespace recognition
