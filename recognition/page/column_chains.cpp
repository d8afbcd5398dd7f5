/*
 * Turns a successor table into chains by following the links from each item that is no other
 * item's successor.
 */
#include "recognition/page/column_chains.h"

namespace recognition {

std::vector<Chain> ChainsOf(const std::vector<std::int32_t>& next) {
    std::vector<std::uint8_t> hasPrevious(next.size(), 0);
    for (std::int32_t n : next)
        if (n >= 0) hasPrevious[static_cast<std::size_t>(n)] = 1;
    std::vector<Chain> chains;
    for (std::size_t i = 0; i < next.size(); ++i) {
        // With next = {2, -1, -1}, items 0 and 1 start chains; item 2 is reached from 0.
        if (hasPrevious[i]) continue;
        Chain c{static_cast<std::int32_t>(i), static_cast<std::int32_t>(i), 1};
        while (next[static_cast<std::size_t>(c.last)] >= 0) {
            c.last = next[static_cast<std::size_t>(c.last)];
            ++c.count;
        }
        chains.push_back(c);
    }
    return chains;
}

}  // namespace recognition
