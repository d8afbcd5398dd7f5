#include "midicontrol/quantise/quantise.h"

namespace plindor {

// FIXME: quantisation is not built yet; until it is, every request is refused.
bool QuantiseSong(CScore&) { return false; }

}  // namespace plindor
