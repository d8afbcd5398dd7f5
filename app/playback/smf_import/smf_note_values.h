// The note values of the MIDI file import: the duration table of a file's time division, the shortest
// value the quantisation allows, and the choice of one notated piece for a remaining length. No Qt.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace partivona {

// Value codes of the table: 1 whole, 2 half, 3 quarter, ... 9 a 256th.
inline constexpr int kSmfWholeCode = 1;
inline constexpr int kSmfQuarterCode = 3;
inline constexpr int kSmfValueCodes = 9;

// The durations in ticks of one division (ticks per quarter note), in 32 bits from the division itself
// (a whole note of a large division does not wrap), each at least one tick.
struct SmfDurations {
    std::array<std::int32_t, kSmfValueCodes> ticks{};  // [code - 1]
    std::int32_t minimum = 1;                          // the shortest value the quantisation allows
    std::int32_t of(int code) const { return ticks[static_cast<std::size_t>(code - 1)]; }
};

// quantCode: the quantisation note code (1 whole ... 9), clamped to that range.
SmfDurations makeSmfDurations(std::int32_t division, int quantCode);

// One notated piece of a note or rest.
struct SmfPiece {
    int code = kSmfQuarterCode;  // table code (1 whole ... 9)
    bool dotted = false;
    bool triplet = false;        // a triplet value (2/3 of the code's value)
    std::int32_t length = 0;     // ticks the piece takes; at least 1
    std::int32_t rest = 0;       // ticks left for the following pieces
};

// The piece for a remaining length r (> 0). triplet: the event was moved by triplet detection;
// numerator/denominator: the measure's time signature (12/8 and 9/8 write a half-note length as a dotted
// quarter and the rest). The rest is always below r, so that repeated choices end.
SmfPiece chooseSmfPiece(const SmfDurations& table, std::int32_t r, bool triplet, int numerator, int denominator);

// The (measure, tick) that lies ticks after the start of measure meas, carried over the following
// measures of the lengths (a measure of length 0 is passed over); nullopt beyond the last measure.
std::optional<std::pair<std::int32_t, std::int32_t>> carryOverMeasures(std::span<const std::int32_t> lengths,
                                                                       std::int32_t meas, std::int64_t ticks);

}  // namespace partivona
