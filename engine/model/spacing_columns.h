// The scratch state of horizontal spacing: the time columns of one column of measures, shared by every
// document (one width computation at a time) and kept in the engine context.
#pragma once

#include <cstdint>
#include <vector>

// One time column: 16 bytes as the spacing keeps it.
struct _INFO_BY_TIME {
    std::int32_t nStartTime = 0;
    std::int32_t nPlayTime = 0;   // the proportional spacing overwrites it with the time to the next column
    std::uint16_t wLeftWidth = 0;   // logical units
    std::uint16_t wRightWidth = 0;
    std::int16_t nX = kUnplaced;  // 1/256 of the measure once placed
    static constexpr std::int16_t kUnplaced = -1;  // 0xFFFF
};

namespace quorbel {

struct SpacingScratch {
    std::vector<_INFO_BY_TIME> columns;   // in time order
    std::int32_t longest = 0;             // longest measure length of the current column (ticks)
    std::vector<std::uint16_t> slotCounts;  // columns per beat slot
    std::vector<std::uint16_t> slotWidths;  // logical units per beat slot

    void clear() {
        columns.clear();
        longest = 0;
        slotCounts.clear();
        slotWidths.clear();
    }
};

}  // namespace quorbel
