// Staff-line removal (step 80, posting 81 and 82): erases the staff lines from the page image and keeps the
// pixels where a stem, a bar line, a note head or other ink crosses a line.
#pragma once

#include <cstdint>
#include <vector>

namespace recognition {

struct RecognitionContext;

// Mark bits of a page pixel while the lines are removed.
inline constexpr std::uint8_t kMarkNotLine = 0x40;  // not a line pixel
inline constexpr std::uint8_t kMarkKeep = 0x80;     // a line pixel that stays
inline constexpr std::uint8_t kMarkValueMask = 0x3F; // line-crossing value 0..32

struct DiscKernelEntry {
    std::int32_t dy = 0;
    std::int32_t dx = 0;
    std::int32_t weight = 0;
};
struct DiscKernel {
    std::vector<DiscKernelEntry> entries;
    std::int64_t total = 0;
};

DiscKernel BuildDiscKernel(double sigma);
// How far ink reaches through a line pixel in one direction pair (-1, 0, +1 columns per row), 0..32.
std::int32_t CrossingExtent(const RecognitionContext& ctx, std::int32_t row, std::int32_t column,
                            std::int32_t direction, std::int32_t limit);
// Step 80 (the stage table saves the page image before, for step 89 to restore).
const char* RemoveStaffLines(RecognitionContext& ctx, std::int32_t argument);

}  // namespace recognition
