// Staff records of a page and their accessors.
//
// Geometry is fixed point with 10 fraction bits (22.10: the value times 1024). Accessors check the staff
// index against the staff table and the line index against 0..4 (a violation is an internal failure) and
// clamp a column to FirstX..EndX - 1 first.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace recognition {

struct RecognitionContext;

inline constexpr int kStaffLines = 5;

// The black run forming a staff line in one column: first row and the first row after it; negative where
// the line has no run in that column.
struct LineRunSpan {
    std::int32_t first = -1;
    std::int32_t end = -1;
};

struct StaffRecord {
    // Per line (0 top .. 4 bottom) and image column: y of the line's centre in 22.10, -1 where not known.
    std::array<std::vector<std::int32_t>, kStaffLines> LineY;
    // Per line and image column: the black run forming the line there.
    std::array<std::vector<LineRunSpan>, kStaffLines> LineRun;
    std::int32_t Slope = 0;            // 1/1024 pixel of y per pixel of x
    std::int32_t LineThickness = 0;    // 22.10
    std::int32_t ThicknessSpread = 0;  // 22.10, at least 512
    std::int32_t Spacing = 0;          // 22.10, distance between neighbouring lines
    std::int32_t FirstX = 0;           // first column
    std::int32_t EndX = 0;             // one past the last column
    std::int32_t SystemNumber = 0;     // 0 for the top system; a system's staves are consecutive
    std::int32_t FewLineRuns = 0;      // 1: some line has runs in fewer than 10 columns; kept as built
};

// Result of StaffPositionOf.
struct StaffPlace {
    std::int32_t staff = 0;
    std::int32_t position = 0;   // half spaces, -4 top line .. 4 bottom line
    std::int32_t remainder = 0;  // pixels from the position's row
};

// Corner points of a system or a staff row; y in pixels, rounded.
struct SystemCornerPoints {
    std::int32_t topLeftY = 0, topLeftX = 0;
    std::int32_t bottomLeftY = 0, bottomLeftX = 0;
    std::int32_t topRightY = 0, topRightX = 0;        // x is the staff's EndX
    std::int32_t bottomRightY = 0, bottomRightX = 0;  // x is the staff's EndX
};

std::int32_t StaffCount(const RecognitionContext& ctx);
const StaffRecord& StaffAt(const RecognitionContext& ctx, std::int32_t staff);  // checked

// y of line 0..4 at column x, in pixels ((value + 512) >> 10).
std::int32_t StaffLineAt(const RecognitionContext& ctx, std::int32_t staff, std::int32_t x, std::int32_t line);
std::int32_t StaffMiddleAt(const RecognitionContext& ctx, std::int32_t staff, std::int32_t x);
// y in 22.10 of a staff position (half spaces, -4 top line .. 4 bottom line, beyond by half spacings).
std::int32_t StaffPositionY(const RecognitionContext& ctx, std::int32_t staff, std::int32_t position, std::int32_t x);
StaffPlace StaffPositionOf(const RecognitionContext& ctx, std::int32_t y, std::int32_t x, std::int32_t staff);
// The last staff whose middle line at x lies above y, or -1.
std::int32_t LastStaffAbove(const RecognitionContext& ctx, std::int32_t y, std::int32_t x);
// Of the last staff above y and the next one, the nearer (the lower on a tie); 0 when none lies above.
std::int32_t NearestStaff(const RecognitionContext& ctx, std::int32_t y, std::int32_t x);
std::int32_t StaffSystemOf(const RecognitionContext& ctx, std::int32_t staff);
std::int32_t SystemStaffCount(const RecognitionContext& ctx, std::int32_t system);
std::int32_t StaffIndexInSystem(const RecognitionContext& ctx, std::int32_t staff);
std::int32_t SystemFirstStaff(const RecognitionContext& ctx, std::int32_t system, std::int32_t offset);
SystemCornerPoints SystemCorners(const RecognitionContext& ctx, std::int32_t system);
SystemCornerPoints SystemStaffCorners(const RecognitionContext& ctx, std::int32_t system, std::int32_t row);

// percent% of the staff's spacing in whole pixels (ScaleFixed).
std::int32_t StaffPercent(const RecognitionContext& ctx, std::int32_t staff, std::int32_t percent);
std::int32_t StaffPercentAt(const RecognitionContext& ctx, std::int32_t y, std::int32_t x, std::int32_t percent);

}  // namespace recognition
