// Table A of the pattern data: symbol templates trained from the music fonts. Glyphs are drawn on synthetic
// staves, degraded, passed through the engine's own staff detection and line removal, and cut as the
// other-symbol stage cuts components; their feature vectors are clustered per code into templates.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "recognition/heads/shape_features.h"
#include "recognition/heads/templates.h"

namespace patterns {

struct SymbolTraining {
    std::vector<recognition::OtherSymbolTemplate> templates;
    std::string report;  // manifest lines
    std::string error;   // set when a font is missing or the table does not fit
};

// shape: the direction, compression and cost tables the engine will read. At most maxRecords templates.
SymbolTraining TrainSymbolTemplates(const std::string& sourceDir, const recognition::ShapeFeatureTables& shape,
                                    std::size_t maxRecords);

}  // namespace patterns
