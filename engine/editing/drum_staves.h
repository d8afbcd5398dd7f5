// Drum staves and the split of a staff (drum_staves.cpp); the CKvMeas, CKvStaff and CKvDoc members are
// declared with their classes.
#pragma once

#include <cstdint>

class CKvDoc;
class CKvMeas;
class CKvMsg;

namespace quorbel {

// The staff type code the split asks the staff insertion for: an ordinary staff.
inline constexpr int kSplitStaffCode = 1002;

// A note takes its head type and position from its stored MIDI key (CKvMeas::GetDrumHeadAndPosByMidi with
// 0); a note without a MIDI head keeps both.
void setDrumHeadAndPosByKey(CKvMeas& meas, CKvMsg& note);

// What CKvDoc::SplitStaff moves to the new staff.
struct SplitOptions {
    int mode = 0;                  // 1 by voice, anything else by pitch
    std::uint8_t splitKey = 60;    // by pitch: notes at or below it move
    std::uint8_t clef = 2;         // clef of the lower staff (without bass)
    std::uint32_t voiceMask = 0;   // by voice: bit v-1 moves voice v; 0 copies the rests only
    int bass = 0;                  // 1: the lower staff is a bass staff joined to the upper by a brace
    int keep = 0;                  // 1: moved notes stay in the upper staff too
};
// The split proper, once the lower staff exists (directly below upper in system 0): the lower staff takes
// the upper's display and MIDI settings and the clef, then each of its measures the moved notes and the
// rests; the upper measures keep the rest. Runs inside the caller's undo step.
void splitStaffInto(CKvDoc& doc, short upperIndex, short lowerIndex, const SplitOptions& options);

}  // namespace quorbel
