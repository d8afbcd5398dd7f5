#include "app/editing/dialogs/editing_seams.h"

#include <algorithm>

namespace partivona {

OctaveRoom clampedRoom(OctaveRoom room) { return {std::max(room.up, 0), std::max(room.down, 0)}; }

}  // namespace partivona
