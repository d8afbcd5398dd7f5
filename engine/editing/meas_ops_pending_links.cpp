// The calls of meas_ops_links.h whose rules the library does not hold: each answers "nothing to do".
#include "engine/editing/meas_ops_links.h"

#include "engine/editing/chords.h"
#include "engine/model/kv_meas.h"

namespace quorbel {


}  // namespace quorbel
