// Plugs the output steps into a stage table: the page record (step 98), the score assembly with slurs and
// lyrics (step 98), chord names and dynamics (step 99) and the leftover regions' final merge (step 99).
#pragma once

#include "recognition/frame/recognition_engine.h"

namespace recognition {

void AddOutputStages(RecognitionStages& stages);
// The output tree, the key changes, the assembly and chord-name tables.
void FreeOutputTables(RecognitionContext& ctx);

}  // namespace recognition
