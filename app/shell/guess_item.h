// One recorded MIDI event of the recording transcription (the document's recorded-event list).
#pragma once

#include <cstdint>

namespace partivona {

// Flags of tagGuessItem::flags.
inline constexpr std::uint16_t kGuessTiedToNext = 0x01;
inline constexpr std::uint16_t kGuessTiedFromPrevious = 0x02;
inline constexpr std::uint16_t kGuessTriplet = 0x10;
inline constexpr std::uint16_t kGuessRest = 0x40;

struct tagGuessItem {
    // Short message: status in bits 0-7, key in 8-15, velocity in 16-23.
    std::int32_t message = 0;
    // For a paired note: the message that ended it.
    std::int32_t noteOffMessage = 0;
    // Tick of the start within its measure; recorded start = start + startError.
    std::int32_t start = 0;
    std::int32_t startError = 0;
    // Recorded end = end + endError.
    std::int32_t endError = 0;
    // Measure number (1-based) of the start and of the end; end is the tick within the end measure.
    std::int32_t measure = 0;
    std::int32_t end = 0;
    std::int32_t endMeasure = 0;
    std::uint16_t flags = 0;
    // 1 when the event is a complete note or a rest.
    std::int32_t paired = 0;

    bool operator==(const tagGuessItem&) const = default;
};

}  // namespace partivona
