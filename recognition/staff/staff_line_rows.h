// The row of one staff line at every column of its staff, read once for the walks that ask for it column
// after column along the whole staff.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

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
    }

    std::int32_t at(std::int32_t x) const {
        return rows_[static_cast<std::size_t>(std::clamp(x, first_, last_) - first_)];
    }

private:
    std::vector<std::int32_t> rows_;  // by column from first_
    std::int32_t first_ = 0, last_ = 0;
};

}  // namespace recognition
