// Constants and packing of the MIDI events that several parts of the score sequencer write.
#pragma once

#include <cstdint>

#include "engine/model/kv_staff.h"

namespace partivona::playback {

constexpr std::int32_t kDefaultTempo = 500000;       // microseconds per quarter: 120 bpm
constexpr std::int32_t kTempoTag = 0x01000000;       // top byte of a packed tempo
constexpr std::int32_t kMicrosPerMinute = 60000000;
constexpr int kRepairedBpm = 120;                    // a measure tempo of 0 plays at this

// A short message (status and two data bytes) in the control's packed form.
inline std::int32_t packShort(int status, int d1, int d2) {
    return static_cast<std::int32_t>((status & 0xFF) | ((d1 & 0x7F) << 8) | ((d2 & 0x7F) << 16));
}

}  // namespace partivona::playback
