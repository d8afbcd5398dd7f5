// Staff detection, first half (steps 3 to 14): line thickness and page slope from short horizontal line
// pieces, per-column five-line candidates, chains of candidates (staff pieces) and pieces joined into staves.
// The joined staves are left in ctx.StaffGroups for the staff records.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace recognition {

struct RecognitionContext;

inline constexpr std::int32_t kMinStaffSpacing = 10;  // pixels; closer lines are never a staff
inline constexpr std::int32_t kMaxStaffSpacing = 49;  // pixels; wider spacings are never searched
inline constexpr std::int32_t kSpacingBins = 50;

// One line of a five-line candidate: its rows and whether they were estimated.
struct CandidateLine {
    std::int32_t top = 0;      // first row
    std::int32_t end = 0;      // first row after the line
    std::int32_t missing = 0;  // 1: not found, rows estimated
};

struct FiveLineCandidate {
    std::int32_t removed = 0;
    std::int32_t x = 0;
    std::array<CandidateLine, 5> lines;

    std::int32_t height() const { return lines[4].top + lines[4].end - lines[0].top - lines[0].end; }
    bool hasMissing() const {
        for (const CandidateLine& l : lines)
            if (l.missing) return true;
        return false;
    }
};

// A chain of candidates in consecutive columns.
struct StaffPiece {
    std::int32_t first = 0;         // candidate index
    std::int32_t last = 0;          // candidate index
    std::int32_t count = 0;         // candidates in the chain
    std::int32_t missingCount = 0;  // of them with a missing line
};

// The pieces of one joined staff, in column order.
struct StaffGroup {
    std::vector<std::int32_t> pieces;
};

// Step 3 (posts 4 to 9): LineThickness, ThicknessSpread and PageSlope of the page.
const char* DetectStaffLinePieces(RecognitionContext& ctx, std::int32_t argument);
// Step 10 (posts 11 to 14): candidates, staff pieces, joined and filtered staves.
const char* FindStaffCandidates(RecognitionContext& ctx, std::int32_t argument);

// Thickness and spread (22.10) from a histogram of run lengths 0..15.
void MeasureLineThickness(const std::array<std::int32_t, 16>& histogram, std::int32_t& thickness,
                          std::int32_t& spread);
// Whether the sums t (twice the line centres) of the found lines are evenly spaced; missingLine is 1..3
// (0-based line 1, 2 or 3) or -1 when all five are found.
bool FitsEvenSpacing(const std::int32_t* t, std::int32_t missingLine, std::int32_t spacing);
bool CandidatesOverlap(const FiveLineCandidate& a, const FiveLineCandidate& b);

void FreeStaffLineTables(RecognitionContext& ctx);

}  // namespace recognition
