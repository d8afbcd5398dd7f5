/*
 * Answers geometry questions about the finished staff table: where a line or staff position lies
 * at a column, which staff and position a point belongs to, and which staves form a system. Row
 * lookups go through one clamped read of the per-column line tables, which hold 22.10 values, and
 * most callers get whole pixels from it. The system queries scan the table for the first staff
 * with a given system number and count on from there. They therefore need the staves of a system
 * to be adjacent, and the point queries need staves ordered from top to bottom. Nothing here
 * changes the context.
 */
#include "recognition/staff/staff_records.h"

#include <algorithm>

#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/frame/stage_helpers.h"

namespace recognition {

namespace {

constexpr std::int32_t kTopLine = 0;
constexpr std::int32_t kMiddleLine = 2;
constexpr std::int32_t kBottomLine = 4;

// EndX is exclusive, so the last usable column is EndX - 1. A column outside the staff gets the
// row of the nearest end, which extends each line horizontally past its ends.
std::int32_t clampColumn(const StaffRecord& s, std::int32_t x) {
    EngineCheck(s.EndX > s.FirstX, "staff without columns");
    return std::clamp(x, s.FirstX, s.EndX - 1);
}

// y of a line at a column in 22.10.
std::int32_t lineFixedAt(const StaffRecord& s, std::int32_t x, std::int32_t line) {
    EngineCheck(line >= 0 && line < kStaffLines, "staff line index out of range");
    const std::vector<std::int32_t>& ys = s.LineY[static_cast<std::size_t>(line)];
    // The line table is indexed by page column, not by distance from FirstX.
    const std::int32_t column = clampColumn(s, x);
    EngineCheck(column >= 0 && static_cast<std::size_t>(column) < ys.size(), "staff column outside its line table");
    return ys[static_cast<std::size_t>(column)];
}

// First staff of the system, or -1.
std::int32_t firstStaffOfSystem(const RecognitionContext& ctx, std::int32_t system) {
    const std::int32_t count = StaffCount(ctx);
    for (std::int32_t i = 0; i < count; ++i)
        if (ctx.StaffTable[static_cast<std::size_t>(i)].SystemNumber == system) return i;
    return -1;
}

// Top corners come from the top line of one staff and bottom corners from the bottom line of the
// other; both may be the same staff.
SystemCornerPoints cornersOf(const RecognitionContext& ctx, std::int32_t top, std::int32_t bottom) {
    const StaffRecord& a = StaffAt(ctx, top);
    const StaffRecord& b = StaffAt(ctx, bottom);
    SystemCornerPoints c;
    c.topLeftX = a.FirstX;
    c.topLeftY = StaffLineAt(ctx, top, a.FirstX, kTopLine);
    c.bottomLeftX = b.FirstX;
    c.bottomLeftY = StaffLineAt(ctx, bottom, b.FirstX, kBottomLine);
    c.topRightX = a.EndX;
    // The corner x is the exclusive EndX, but the row is read one column earlier, in the last
    // column the staff has.
    c.topRightY = StaffLineAt(ctx, top, a.EndX - 1, kTopLine);
    c.bottomRightX = b.EndX;
    c.bottomRightY = StaffLineAt(ctx, bottom, b.EndX - 1, kBottomLine);
    return c;
}

}  // namespace

std::int32_t StaffCount(const RecognitionContext& ctx) { return static_cast<std::int32_t>(ctx.StaffTable.size()); }

const StaffRecord& StaffAt(const RecognitionContext& ctx, std::int32_t staff) {
    EngineCheck(staff >= 0 && staff < StaffCount(ctx), "staff index out of range");
    return ctx.StaffTable[static_cast<std::size_t>(staff)];
}

std::int32_t StaffLineAt(const RecognitionContext& ctx, std::int32_t staff, std::int32_t x, std::int32_t line) {
    return fixedToPixel(lineFixedAt(StaffAt(ctx, staff), x, line));
}

std::int32_t StaffMiddleAt(const RecognitionContext& ctx, std::int32_t staff, std::int32_t x) {
    return StaffLineAt(ctx, staff, x, kMiddleLine);
}

// Positions count half spacings from the middle line, downwards positive: -4 is the top line, 0
// the middle, 4 the bottom. The result stays in 22.10, unlike the pixel rows of StaffLineAt.
std::int32_t StaffPositionY(const RecognitionContext& ctx, std::int32_t staff, std::int32_t position, std::int32_t x) {
    const StaffRecord& s = StaffAt(ctx, staff);
    // Beyond the outer lines the position is extrapolated with the staff's spacing; 6, for
    // example, is one full spacing below the bottom line. Multiplying before halving keeps the odd
    // half steps.
    if (position < -4) return lineFixedAt(s, x, kTopLine) + (position + 4) * s.Spacing / 2;
    if (position > 4) return lineFixedAt(s, x, kBottomLine) + (position - 4) * s.Spacing / 2;
    const std::int32_t half = position + 4;  // 0..8
    if (half % 2 == 0) return lineFixedAt(s, x, half / 2);
    return (lineFixedAt(s, x, half / 2) + lineFixedAt(s, x, half / 2 + 1)) / 2;
}

StaffPlace StaffPositionOf(const RecognitionContext& ctx, std::int32_t y, std::int32_t x, std::int32_t staff) {
    const StaffRecord& s = StaffAt(ctx, staff);
    const std::int32_t h = ScaleFixed(50, s.Spacing);
    // A point above the staff keeps the top line as reference, so steps turns negative and the
    // position can fall below -4.
    std::int32_t reference = kTopLine;
    for (std::int32_t line = kTopLine; line < kStaffLines; ++line)
        if (StaffLineAt(ctx, staff, x, line) <= y) reference = line;
    const std::int32_t referenceRow = StaffLineAt(ctx, staff, x, reference);
    const std::int32_t steps = RoundDiv(y - referenceRow, h);
    StaffPlace place;
    place.staff = staff;
    place.position = reference * 2 - 4 + steps;
    place.remainder = y - referenceRow - h * steps;
    return place;
}

// The comparison is strict, so a point exactly on a middle line does not count as below that
// staff. Returns -1 when no staff qualifies.
std::int32_t LastStaffAbove(const RecognitionContext& ctx, std::int32_t y, std::int32_t x) {
    std::int32_t last = -1;
    const std::int32_t count = StaffCount(ctx);
    for (std::int32_t i = 0; i < count; ++i)
        if (StaffMiddleAt(ctx, i, x) < y) last = i;
    return last;
}

// Only the two staves around the point are compared, by distance to their middle lines. Above the
// first middle line the answer is staff 0, which is also returned for an empty table.
std::int32_t NearestStaff(const RecognitionContext& ctx, std::int32_t y, std::int32_t x) {
    const std::int32_t above = LastStaffAbove(ctx, y, x);
    if (above < 0) return 0;
    const std::int32_t below = above + 1;
    if (below >= StaffCount(ctx)) return above;
    const std::int32_t up = y - StaffMiddleAt(ctx, above, x);
    const std::int32_t down = StaffMiddleAt(ctx, below, x) - y;
    // A tie goes to the lower staff: middles at 100 and 200 with y = 150 give the second one.
    return down <= up ? below : above;
}

std::int32_t StaffSystemOf(const RecognitionContext& ctx, std::int32_t staff) {
    return StaffAt(ctx, staff).SystemNumber;
}

std::int32_t SystemStaffCount(const RecognitionContext& ctx, std::int32_t system) {
    const std::int32_t first = firstStaffOfSystem(ctx, system);
    EngineCheck(first >= 0, "system without staves");
    // Counting stops at the first staff with another system number.
    std::int32_t n = 0;
    while (first + n < StaffCount(ctx) && ctx.StaffTable[static_cast<std::size_t>(first + n)].SystemNumber == system) ++n;
    return n;
}

std::int32_t StaffIndexInSystem(const RecognitionContext& ctx, std::int32_t staff) {
    const std::int32_t first = firstStaffOfSystem(ctx, StaffSystemOf(ctx, staff));
    return staff - first;
}

// An unknown system starts at StaffCount, so with offset 0 the result is one past the last staff,
// an index StaffAt rejects.
std::int32_t SystemFirstStaff(const RecognitionContext& ctx, std::int32_t system, std::int32_t offset) {
    const std::int32_t first = firstStaffOfSystem(ctx, system);
    return (first >= 0 ? first : StaffCount(ctx)) + offset;
}

SystemCornerPoints SystemCorners(const RecognitionContext& ctx, std::int32_t system) {
    const std::int32_t first = firstStaffOfSystem(ctx, system);
    EngineCheck(first >= 0, "system without staves");
    return cornersOf(ctx, first, first + SystemStaffCount(ctx, system) - 1);
}

// row counts staves from 0 at the top of the system.
SystemCornerPoints SystemStaffCorners(const RecognitionContext& ctx, std::int32_t system, std::int32_t row) {
    const std::int32_t staff = SystemFirstStaff(ctx, system, row);
    return cornersOf(ctx, staff, staff);
}

std::int32_t StaffPercent(const RecognitionContext& ctx, std::int32_t staff, std::int32_t percent) {
    return ScaleFixed(percent, StaffAt(ctx, staff).Spacing);
}

// The percentage is taken of the spacing of the staff nearest the point, so the same percent can
// give different lengths on staves of different size.
std::int32_t StaffPercentAt(const RecognitionContext& ctx, std::int32_t y, std::int32_t x, std::int32_t percent) {
    return StaffPercent(ctx, NearestStaff(ctx, y, x), percent);
}

}  // namespace recognition
