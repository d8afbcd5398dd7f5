#include "recognition/strokes/stroke_stages.h"

#include "recognition/strokes/beams.h"
#include "recognition/strokes/hairpins.h"
#include "recognition/strokes/slurs.h"
#include "recognition/strokes/stems.h"

namespace recognition {

void AddStrokeStages(RecognitionStages& stages) {
    stages[Stage::Hairpins] = {FindHairpins, FreeHairpins};
    stages[Stage::Beams] = {FindBeams, FreeBeams};
    stages[Stage::Stems] = {FindStems, FreeStems};
    stages[Stage::Slurs] = {FindSlurs, FreeSlurs};
}

}  // namespace recognition
