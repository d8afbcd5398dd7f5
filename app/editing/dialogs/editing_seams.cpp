/*
 * Passes the pitch dialog's calls straight to the engine document and raises negative octave room
 * to zero.
 */
#include "app/editing/dialogs/editing_seams.h"

#include <algorithm>

#include "engine/editing/kv_doc.h"

namespace partivona {

OctaveRoom clampedRoom(OctaveRoom room) { return {std::max(room.up, 0), std::max(room.down, 0)}; }

OctaveRoom PitchOps::GetEnableOctaveOnSelNote(CKvDoc& doc, int voice) {
    short up = 0;
    short down = 0;
    doc.GetEnableOctaveOnSelNote(voice, &up, &down);
    return {up, down};
}

// The engine takes steps before quality, the reverse of this signature; both are ints, so a mix-up
// would still compile.
void PitchOps::ChangePitchSelNote(CKvDoc& doc, int voice, bool up, int quality, int steps, int octaves) {
    doc.ChangePitchSelNote(voice, up ? 1 : 0, steps, quality, octaves);
}

}  // namespace partivona
