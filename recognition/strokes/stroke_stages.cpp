#include "recognition/strokes/stroke_stages.h"

#include "recognition/strokes/beams.h"
#include "recognition/strokes/hairpins.h"
#include "recognition/strokes/octave_lines.h"
#include "recognition/strokes/slurs.h"
#include "recognition/strokes/stems.h"

namespace recognition {

namespace {

// Step 53 reads the wedges and the octave lines, both long thin marks beside the staves.
const char* findLineMarks(RecognitionContext& ctx, std::int32_t argument) {
    if (const char* error = FindHairpins(ctx, argument)) return error;
    FindOctaveLines(ctx);
    return nullptr;
}

void freeLineMarks(RecognitionContext& ctx) {
    FreeHairpins(ctx);
    FreeOctaveLines(ctx);
}

}  // namespace

void AddStrokeStages(RecognitionStages& stages) {
    stages[Stage::Hairpins] = {findLineMarks, freeLineMarks};
    stages[Stage::Beams] = {FindBeams, FreeBeams};
    stages[Stage::Stems] = {FindStems, FreeStems};
    stages[Stage::Slurs] = {FindSlurs, FreeSlurs};
}

}  // namespace recognition
