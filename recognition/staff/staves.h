// Staff detection, second half (steps 15 to 23): staff records with a line centre for every column, refits,
// line runs, overlapping staves removed, the page spacing, exact staff ends, systems and the run flags.
#pragma once

#include <cstdint>

namespace recognition {

struct RecognitionContext;
struct StaffRecord;
struct PageColumns;

// Lines without ink in a column -> penalty (shared with the piece joining of step 13).
inline constexpr std::int32_t kGapPenaltyTable[6] = {15, 27, 50, 90, 165, 300};

// Step 15 (posts 16 to 18): records, spacing, first refit.
const char* BuildStaffRecords(RecognitionContext& ctx, std::int32_t argument);
// Step 19 (posts 20 and 21): three rounds of line runs and refits.
const char* RefitStaffLines(RecognitionContext& ctx, std::int32_t argument);
// Step 22 (posts 23): overlaps, page spacing, ends, systems, connections, run flags; "error" without staves.
const char* FinishStaves(RecognitionContext& ctx, std::int32_t argument);

void SetStaffSpacing(RecognitionContext& ctx);
void RefitStaff(RecognitionContext& ctx, std::int32_t staff, double factor, bool keepRange);
// Per staff and line the run that fits the line in each column (every staff at once, column by column).
void FindLineRuns(RecognitionContext& ctx, std::int32_t percent);
void MeasureStaffThicknessSpread(RecognitionContext& ctx, std::int32_t staff);
void LinesFromRuns(RecognitionContext& ctx);
// Columns of the staff's range before the first and after the last known value follow the nearest known
// value along the staff's slope, clamped to the page.
void ExtendLineEnds(RecognitionContext& ctx, StaffRecord& staff);
std::int32_t EstimatePageSpacing(const RecognitionContext& ctx);
void FindStaffExtents(RecognitionContext& ctx, const PageColumns& columns);
// With the page's columns given, probes that cannot find a line are skipped (the outcome is the same).
void AssignSystems(RecognitionContext& ctx, const PageColumns* columns = nullptr);
bool StavesConnected(const RecognitionContext& ctx, std::int32_t lower, std::int32_t upper,
                     const PageColumns* columns = nullptr);
bool HasVerticalLine(const RecognitionContext& ctx, std::int32_t topRow, std::int32_t topColumn,
                     std::int32_t bottomRow, std::int32_t bottomColumn, std::int32_t maxMissRun);
void AlignSystemEdges(RecognitionContext& ctx);
void MarkStaffRuns(RecognitionContext& ctx);
// Whether the rows y0..y1-1 fit a line of centre y (22.10) with the staff's thickness and spread plus m.
inline bool RunFitsLine(std::int32_t y0, std::int32_t y1, std::int32_t centre, std::int32_t thickness,
                        std::int32_t spread, std::int32_t margin) {
    const std::int64_t top = static_cast<std::int64_t>(y0) * 1024;
    const std::int64_t end = static_cast<std::int64_t>(y1) * 1024;
    const std::int64_t reach = thickness / 2 + 2 * static_cast<std::int64_t>(spread) + margin;
    return top <= centre + 1024 && top >= centre - reach && end <= centre + reach && end >= centre - 1024;
}

void FreeStaffTables(RecognitionContext& ctx);

}  // namespace recognition
