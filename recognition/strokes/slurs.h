// Slur search (step 70, posting 71 to 73): thin vertical runs chained column by column; each long enough
// chain is traced further along its predicted curve, scored for being curved, thin and one-sided (or an S
// of two such arcs, drawn from staff to staff), and kept with its column table, its end points and the
// radius of its arc. Of overlapping slurs the longer stays; the kept ones file their start (kind 10) and end
// (kind 11) in the endpoint registry. Ties are found the same way.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace recognition {

struct RecognitionContext;
struct Outline;

struct SlurColumn {
    std::int32_t y0 = 0;
    std::int32_t y1 = 0;               // first row after the run
    std::uint8_t interpolated = 0;     // 1: no run of its own, filled between two traced columns
};

struct Slur {
    std::vector<SlurColumn> columns;  // one per column from StartX to EndX
    std::int32_t Radius = 0;          // pixels, between 9/8 and 8 half chords
    std::int32_t StartY = 0;          // centre of the first column, (y0 + y1) / 2 rounded down
    std::int32_t StartX = 0;
    std::int32_t EndY = 0;            // centre of the last column
    std::int32_t EndX = 0;            // the last column
    std::int32_t MinY0 = 0;           // smallest y0 and largest y1 over the columns
    std::int32_t MaxY1 = 0;
    std::int32_t Above = 0;           // 1 when the arc bulges upwards
    std::int32_t Dropped = 0;
    std::int32_t Score = 0;           // below 1024, lower is better
};

struct SlurState {
    bool allocated = false;  // the work tables exist (step 72 to the free-all)
    std::vector<Slur> slurs;  // grows by 100
    // The slur being traced: one entry per page column; the heights of its own runs and their number
    // (interpolated columns count in neither).
    std::vector<SlurColumn> work;
    std::int64_t heightSum = 0;
    std::int32_t filled = 0;
    std::vector<std::int64_t> centreSums;  // per page column (and one beyond each edge) while an end moves
};

// Step 70 (posts 71 to 73). Reads the vertical run index, the staves and the page; fills the slur list and
// files the slurs' ends. Needs the endpoint registry.
const char* FindSlurs(RecognitionContext& ctx, std::int32_t argument);

// The score of a traced curve (3000: too straight; at least 1023 up to 150% of the spacing long): its
// columns, the heights of its own runs and their number, and the page spacing (22.10).
std::int32_t SlurScore(std::span<const SlurColumn> columns, std::int64_t heightSum, std::int32_t filled,
                       std::int32_t spacingFx);
// Radius of an arc from its chord (dx columns, dy rows between the end centres) and sagitta, as StoreSlur
// computes it: (s^2 + h^2) / (2 s + 1) for the half chord h, kept within 9 h / 8 .. 8 h.
std::int32_t SlurRadius(std::int32_t dx, std::int32_t dy, std::int64_t sagittaSquared);
// Drops the shorter of two slurs that share ink in a column (the earlier on equal spans) and removes the
// dropped ones from the list, keeping the order of the others.
void DropOverlappingSlurs(RecognitionContext& ctx);

struct SlurEnd {
    std::int32_t y = 0;
    std::int32_t x = 0;
};
// Accessors; an index outside the list is an internal failure.
std::int32_t SlurCount(const RecognitionContext& ctx);
const Slur& SlurAt(const RecognitionContext& ctx, std::int32_t slur);
SlurEnd GetSlurStart(const RecognitionContext& ctx, std::int32_t slur);
SlurEnd GetSlurEnd(const RecognitionContext& ctx, std::int32_t slur);
std::int32_t GetSlurScore(const RecognitionContext& ctx, std::int32_t slur);
// Removes both ends of the slur from the endpoint registry.
void UnindexSlur(RecognitionContext& ctx, std::int32_t slur);
// The slur's own columns whose run holds a line of the staff nearest to the run, as pixel columns.
void SlurOutline(const RecognitionContext& ctx, std::int32_t slur, Outline& outline);

void FreeSlurs(RecognitionContext& ctx);

}  // namespace recognition
