// The word recogniser's character tables (section 0 and the model block of section 3 of the pattern data),
// trained from rendered text: words in free fonts (Liberation and FreeFont sans, serif and mono, four styles
// each), sharps and flats of the music fonts, at 12 to 60 pixels to the em, clean and degraded, cut exactly
// as the recogniser's segmenter cuts them.
#pragma once

#include <string>

#include "recognition/heads/shape_features.h"
#include "recognition/text/character_tables.h"

namespace patterns {

struct CharacterTraining {
    recognition::CharacterTableSet tables;
    std::string report;  // manifest lines
    std::string error;   // set when a needed font is missing or the tables do not fit
};

// shape: the direction, compression and cost tables the engine will read.
CharacterTraining TrainCharacterTables(const std::string& sourceDir, const recognition::ShapeFeatureTables& shape);

}  // namespace patterns
