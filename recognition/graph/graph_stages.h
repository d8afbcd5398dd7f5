// Plugs the symbol graph (step 52), the symbol connection (step 74), the survival pass (steps 79 and 96), the
// trial pass (step 83), the other symbols (step 89) and their relations (step 94), the conflict resolution
// (step 95), the drop of unlikely nodes (step 96) and the stem passes (step 97) into a stage table.
#pragma once

#include "recognition/frame/recognition_engine.h"

namespace recognition {

void AddGraphStages(RecognitionStages& stages);
// The pool, the snapshot, the pair table, the other-symbol table, the trial pairs and the regions.
void FreeGraphTables(RecognitionContext& ctx);

}  // namespace recognition
