#include "midicontrol/quantise/quantise.h"

namespace plindor {

// Stand-in until quantisation exists: refuses every request, so that a read with post-processing fails
// instead of handing out notes that are not on the grid.
bool QuantiseSong(CScore&) { return false; }

}  // namespace plindor
