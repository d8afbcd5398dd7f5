// The page's ink in column order, for reads down a column: per band of 64 rows one word per column (bit r
// holds row 64 x band + r), the columns of a band side by side, so that a walk down a column, or down a line
// leaning over a few columns, stays within a few cache lines. Spread, a column's bits hold the ink of the
// column and of the columns beside it (pixels x - 1, x, x + 1). Columns -1 and width are kept (spread, they
// see the edge columns); farther columns and rows outside the page read as white.
#pragma once

#include <cstdint>
#include <vector>

namespace recognition {

struct RecognitionContext;

class InkColumns {
public:
    // Reads ctx.page; an allocation failure goes to the context's handler and is an internal failure.
    InkColumns(RecognitionContext& ctx, bool spread);

    bool at(std::int32_t x, std::int32_t y) const { return y >= 0 && y < height_ && rowReader().at(x, y); }
    bool holdsRows(std::int32_t y0, std::int32_t y1) const { return y0 >= 0 && y1 <= height_; }
    // The rows of a band with ink in any of the columns x0 .. x1.
    std::uint64_t anyColumn(std::int32_t x0, std::int32_t x1, std::int32_t band) const;

    // The test of a page row, with the table's fields in locals for loops.
    struct RowReader {
        const std::uint64_t* bits;
        std::size_t columns;
        std::uint32_t lastColumn;  // width + 1
        bool at(std::int32_t x, std::int32_t y) const {
            const auto c = static_cast<std::uint32_t>(x + 1);
            return c <= lastColumn && ((bits[static_cast<std::size_t>(y >> 6) * columns + c] >> (y & 63)) & 1u);
        }
    };
    RowReader rowReader() const { return {bits_.data(), columns_, static_cast<std::uint32_t>(width_ + 1)}; }

private:
    std::int32_t width_ = 0, height_ = 0;
    std::size_t columns_ = 0;  // stored columns per band, column -1 first
    std::vector<std::uint64_t> bits_;
};

}  // namespace recognition
