// The row of one staff line at every column of its staff, read once for the walks that ask for it column
// after column along the whole staff.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "recognition/page/page_image.h"
#include "recognition/staff/staff_records.h"

namespace recognition {

// at(x) is StaffLineAt(ctx, staff, x, line) for every x: a column beyond the staff takes the row at its
// nearer end. The staff must have columns (StaffLineAt's check fails on one without).
class StaffLineRows {
public:
    StaffLineRows(const RecognitionContext& ctx, std::int32_t staff, std::int32_t line) {
        const StaffRecord& s = StaffAt(ctx, staff);
        first_ = s.FirstX;
        rows_.push_back(StaffLineAt(ctx, staff, s.FirstX, line));
        for (std::int32_t x = s.FirstX + 1; x < s.EndX; ++x) rows_.push_back(StaffLineAt(ctx, staff, x, line));
        last_ = first_ + static_cast<std::int32_t>(rows_.size()) - 1;
        stretchEnd_.resize(rows_.size());
        std::size_t next = rows_.size();
        for (std::size_t i = rows_.size(); i-- > 0;) {
            if (i + 1 < rows_.size() && rows_[i + 1] != rows_[i]) next = i + 1;
            stretchEnd_[i] = next;
        }
    }

    std::int32_t at(std::int32_t x) const {
        return rows_[static_cast<std::size_t>(std::clamp(x, first_, last_) - first_)];
    }

    // The first column c of from..end-1 where one of the rows at(c) + offset - spread .. at(c) + offset +
    // spread of the page is black (outside the page is white), or end: page.blackAt asked column by column,
    // read a word of 32 columns at a time wherever the line keeps its row.
    std::int32_t nextInk(const PageImage& page, std::int32_t from, std::int32_t end, std::int32_t offset,
                         std::int32_t spread) const {
        const std::int32_t stop = std::min(end, page.width);
        for (std::int32_t c = std::max(from, 0); c < stop;) {
            const std::int32_t stretchStop = std::min(stop, endOfStretch(c));
            const std::int32_t row = at(c) + offset;
            const std::int32_t top = std::max(row - spread, 0), bottom = std::min(row + spread, page.height - 1);
            for (std::int32_t word = c >> 5; top <= bottom && word <= (stretchStop - 1) >> 5; ++word) {
                std::uint32_t bits = 0;
                for (std::int32_t r = top; r <= bottom; ++r) bits |= page.row(r)[word];
                if (word == c >> 5) bits &= ~0u << (c & 31);
                if (word == stretchStop >> 5) bits &= (1u << (stretchStop & 31)) - 1;
                if (bits) return (word << 5) + std::countr_zero(bits);
            }
            c = stretchStop;
        }
        return end;
    }

private:
    // One past the last column that has the row of column x.
    std::int32_t endOfStretch(std::int32_t x) const {
        if (x > last_) return std::numeric_limits<std::int32_t>::max();
        const std::size_t end = stretchEnd_[static_cast<std::size_t>(std::max(x, first_) - first_)];
        if (end == rows_.size()) return std::numeric_limits<std::int32_t>::max();
        return first_ + static_cast<std::int32_t>(end);
    }

    std::vector<std::int32_t> rows_;       // by column from first_
    std::vector<std::size_t> stretchEnd_;  // by column from first_: the index of the next different row
    std::int32_t first_ = 0, last_ = 0;
};

}  // namespace recognition
