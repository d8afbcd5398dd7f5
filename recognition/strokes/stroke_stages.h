// Plugs the hairpin stage (step 53) and the beam, stem and slur stages (steps 55, 63 and 70) into a stage
// table of the pipeline.
#pragma once

#include "recognition/frame/recognition_engine.h"

namespace recognition {

void AddStrokeStages(RecognitionStages& stages);

}  // namespace recognition
