/*
 * Reads and edits ink on the page bitmap: single pixels, vertical runs, straight lines and the
 * area covered by an outline. RasterizeOutline breaks triangles and columns into row spans and
 * hands each to applySpan, which erases, measures, copies or counts and gathers the outcome in an
 * OutlineResult. Separate helpers work out the rectangle around the staves and smooth a window of
 * byte pixels. For tests on bands of rows, BuildPageColumns makes a transposed copy of the page
 * that BandHasInkGaps reads; the copy does not follow later page edits and has to be rebuilt after
 * them.
 */
#include "recognition/page/probes.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "platform/core/rounding.h"
#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/page/components.h"

namespace recognition {

namespace {

constexpr std::int32_t kAreaMarginSpacings = 4;       // left and right of the staves
constexpr std::int32_t kAreaAboveSpacings = 10;       // above the first staff
constexpr std::int32_t kAreaAboveSpacingsWide = 20;   // above the first staff, wide rectangle
constexpr std::int32_t kAreaBelowSpacings = 8;        // below the last staff

// Applies one action to pixels firstX..endX-1 of a page row; an empty span changes nothing. Boxes
// and counts build up in result from call to call and are not reset here.
void applySpan(RecognitionContext& ctx, OutlineAction action, OutlineResult& result, std::int32_t row,
               std::int32_t firstX, std::int32_t endX) {
    if (endX <= firstX) return;
    switch (action) {
    case OutlineAction::Erase:
        EraseRowSpan(ctx, firstX, row, endX);
        return;
    case OutlineAction::WidenBox:
        // The first span sets the box outright, so the box fields need no meaningful value while
        // boxEmpty is true.
        if (result.boxEmpty) {
            result.boxTop = row;
            result.boxBottom = row + 1;
            result.boxLeft = firstX;
            result.boxRight = endX;
            result.boxEmpty = false;
        } else {
            result.boxTop = std::min(result.boxTop, row);
            result.boxBottom = std::max(result.boxBottom, row + 1);
            result.boxLeft = std::min(result.boxLeft, firstX);
            result.boxRight = std::max(result.boxRight, endX);
        }
        return;
    case OutlineAction::CopyErase: {
        CandidateBitmap* target = result.copyTarget;
        EngineCheck(target != nullptr, "outline copy without a target bitmap");
        // The bitmap has its own origin, so page coordinates are shifted by its y and x and the
        // span is clipped to its box.
        const std::int32_t r = row - target->y;
        const std::int32_t c0 = std::max(firstX, target->x);
        const std::int32_t c1 = std::min(endX, target->x + target->width);
        if (r >= 0 && r < target->height && c1 > c0) {
            EngineCheck(target->bits.size() >= CandidateBitmap::wordsFor(target->height, target->width),
                        "outline copy target without room for its box");
            // Bitmap rows are packed without padding, so row r starts at bit r * width. The copy
            // has to come before the erase, which would remove its source.
            CopyBits(static_cast<std::int64_t>(r) * target->width + (c0 - target->x), GetImageRow(ctx, row), c0,
                     target->bits.data(), c1 - c0);
        }
        // Takes the full span, so pixels outside the target's box are erased without being copied.
        EraseRowSpan(ctx, firstX, row, endX);
        return;
    }
    case OutlineAction::CountInMask: {
        const CandidateBitmap* mask = result.mask;
        EngineCheck(mask != nullptr, "outline count without a mask");
        // Counts the covered area, inked or not, before clipping to the mask. Where pieces of an
        // outline overlap, the shared pixels count once per piece.
        result.pixels += endX - firstX;
        const std::int32_t r = row - mask->y;
        const std::int32_t c0 = std::max(firstX, mask->x);
        const std::int32_t c1 = std::min(endX, mask->x + mask->width);
        if (r >= 0 && r < mask->height && c1 > c0) {
            EngineCheck(mask->bits.size() >= CandidateBitmap::wordsFor(mask->height, mask->width),
                        "outline mask without room for its box");
            // base turns a page column straight into a bit index: r = 2, width 20 and x = 100 give
            // -60, so column 105 is bit 45.
            const std::int64_t base = static_cast<std::int64_t>(r) * mask->width - mask->x;
            result.inMask += CountBits(base + c0, base + c1, mask->bits.data());
        }
        return;
    }
    }
    InternalFailure("unknown outline action");
}

// Rows a..b-1 of the triangle part between edges (ya,xa)-(yb,xb) and the long edge (y0,x0)-(y2,x2).
void fillTrianglePart(RecognitionContext& ctx, OutlineAction action, OutlineResult& result, const OutlinePoint& a,
                      const OutlinePoint& b, const OutlinePoint& l0, const OutlinePoint& l1) {
    const std::int32_t width = ctx.page.width;
    for (std::int32_t y = a.y; y < b.y; ++y) {
        if (y < 0 || y >= ctx.page.height) continue;
        // Edge xs on the row's centre line (y + 0.5), floor division.
        auto edgeX = [y](const OutlinePoint& p, const OutlinePoint& q) -> std::int64_t {
            // Keeps the division below away from zero.
            if (q.y == p.y) return p.x;
            // Doubling both sides keeps the half row in integers. Edge (0, 0)-(10, 4) gives x = 10
            // / 8 = 1 in row 0 and 30 / 8 = 3 in row 1.
            const std::int64_t num = static_cast<std::int64_t>(2 * y + 1 - 2 * p.y) * (q.x - p.x);
            return p.x + platform::floorDiv(num, 2 * static_cast<std::int64_t>(q.y - p.y));
        };
        std::int64_t xa = edgeX(a, b);
        std::int64_t xb = edgeX(l0, l1);
        // The long edge can lie on either side of the short one.
        if (xa > xb) std::swap(xa, xb);
        // Both ends are pulled onto the page, so a row part wholly beyond one side becomes the
        // single border column there.
        xa = std::clamp<std::int64_t>(xa, 0, width - 1);
        xb = std::clamp<std::int64_t>(xb, 0, width - 1);
        applySpan(ctx, action, result, y, static_cast<std::int32_t>(xa), static_cast<std::int32_t>(xb) + 1);
    }
}

}  // namespace

// Row access is strict where GetImagePixel is lenient: a row outside the page is an internal
// failure, while a pixel outside it reads as white.
const std::uint32_t* GetImageRow(const RecognitionContext& ctx, std::int32_t row) {
    EngineCheck(!ctx.page.empty() && row >= 0 && row < ctx.page.height, "image row outside the page");
    return ctx.page.row(row);
}

std::uint32_t* GetImageRowMutable(RecognitionContext& ctx, std::int32_t row) {
    EngineCheck(!ctx.page.empty() && row >= 0 && row < ctx.page.height, "image row outside the page");
    return ctx.page.row(row);
}

std::int32_t GetImagePixel(const RecognitionContext& ctx, std::int32_t y, std::int32_t x) {
    return ctx.page.blackAt(x, y) ? 1 : 0;
}

// Returns the topmost black row of the run through (x, y), going no higher than limit. The start
// must be black, which also proves it lies on the page, so the unchecked reads need only the y > 0
// test.
std::int32_t FindRunTop(const RecognitionContext& ctx, std::int32_t x, std::int32_t y, std::int32_t limit) {
    EngineCheck(GetImagePixel(ctx, y, x) == 1, "run top asked from a white pixel");
    while (y > limit && y > 0 && ctx.page.black(x, y - 1)) --y;
    return y;
}

// Returns the row after the run, or limit if that comes first. With rows 10 to 14 black, a start
// at 12 gives 15, where FindRunTop gives 10. A white start returns y itself, and the page bottom
// ends the run because outside reads as white.
std::int32_t FindRunBottom(const RecognitionContext& ctx, std::int32_t y, std::int32_t x, std::int32_t limit) {
    while (y < limit && GetImagePixel(ctx, y, x) == 1) ++y;
    return y;
}

// Returns the last white row before the ink, not the black row: with row 5 black and 6 to 12
// white, a start at 12 gives 6. If no ink is met, the result is limit or row 0, whichever is lower
// on the page.
std::int32_t FindBlackAbove(const RecognitionContext& ctx, std::int32_t y, std::int32_t x, std::int32_t limit) {
    EngineCheck(GetImagePixel(ctx, y, x) == 0, "black-above search from a black pixel");
    const std::int32_t stop = std::max(limit, 0);
    while (y > stop && GetImagePixel(ctx, y - 1, x) == 0) --y;
    return y;
}

// Returns the black row itself, unlike FindBlackAbove, and y unchanged when the start is already
// black.
std::int32_t FindBlackBelow(const RecognitionContext& ctx, std::int32_t y, std::int32_t x, std::int32_t limit) {
    const std::int32_t stop = std::min(limit, ctx.page.height - 1);
    while (y < stop && GetImagePixel(ctx, y, x) == 0) ++y;
    // Tells "no ink down to the page end" apart from a stop at limit: on a page of 100 rows
    // without ink, limit 200 gives 100, while limit 50 gives 50.
    if (y >= ctx.page.height - 1 && GetImagePixel(ctx, y, x) == 0) return ctx.page.height;
    return y;
}

void RasterizeOutline(RecognitionContext& ctx, const Outline& outline, std::int32_t actionCode,
                      OutlineResult& result) {
    EngineCheck(actionCode >= 0 && actionCode <= 3, "unknown outline action");
    EngineCheck(!ctx.page.empty(), "outline without a page image");
    const auto action = static_cast<OutlineAction>(actionCode);
    for (const OutlineTriangle& t : outline.triangles) {
        OutlinePoint p[3] = {t.p[0], t.p[1], t.p[2]};
        // Sorted by y, a triangle splits at its middle corner into two parts that share the long
        // edge p[0]-p[2]. Each part leaves out its end row, so corners at y 2, 5 and 9 give rows 2
        // to 4 and then 5 to 8, with no row done twice. A triangle with all corners in one row
        // covers nothing.
        std::stable_sort(p, p + 3, [](const OutlinePoint& a, const OutlinePoint& b) { return a.y < b.y; });
        fillTrianglePart(ctx, action, result, p[0], p[1], p[0], p[2]);
        fillTrianglePart(ctx, action, result, p[1], p[2], p[0], p[2]);
    }
    // Columns are one pixel wide and are clipped to the page here, since applySpan does not check
    // page bounds itself.
    for (const OutlineColumn& c : outline.columns) {
        if (c.x < 0 || c.x >= ctx.page.width) continue;
        for (std::int32_t y = std::max(c.firstRow, 0); y < std::min(c.endRow, ctx.page.height); ++y)
            applySpan(ctx, action, result, y, c.x, c.x + 1);
    }
}

void CountOutlineOverlap(RecognitionContext& ctx, const Outline& outline, const CandidateBitmap& mask,
                         std::int64_t& pixels, std::int64_t& inMask) {
    OutlineResult result;
    result.mask = &mask;
    RasterizeOutline(ctx, outline, static_cast<std::int32_t>(OutlineAction::CountInMask), result);
    pixels = result.pixels;
    inMask = result.inMask;
}

// Walks the line along its longer axis and counts the steps where a probe of three pixels finds no
// ink. The end with the larger coordinate on that axis is not sampled, so two equal points give 0.
std::int32_t CountWhiteAlongLine(const RecognitionContext& ctx, std::int32_t y1, std::int32_t x1, std::int32_t y2,
                                 std::int32_t x2) {
    const std::int32_t dx = x2 - x1;
    const std::int32_t dy = y2 - y1;
    std::int32_t white = 0;
    if (std::abs(dx) >= std::abs(dy)) {
        // Mostly horizontal: step along x, look at three rows.
        if (x1 > x2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const std::int32_t n = x2 - x1;
        for (std::int32_t i = 0; i < n; ++i) {
            // The row comes from the start point at each step, so rounding errors do not add up.
            // From (0, 0) to (6, 2) the rows are 0, 0, 1, 1, 1, 2.
            const auto y = static_cast<std::int32_t>(
                y1 + (n == 0 ? 0 : platform::divRoundHalfAway(static_cast<std::int64_t>(i) * (y2 - y1), n)));
            const std::int32_t x = x1 + i;
            if (!ctx.page.blackAt(x, y) && !ctx.page.blackAt(x, y + 1) && !ctx.page.blackAt(x, y + 2)) ++white;
        }
    } else {
        if (y1 > y2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        // Cannot be 0 here, because this branch needs |dy| above |dx|.
        const std::int32_t n = y2 - y1;
        for (std::int32_t i = 0; i < n; ++i) {
            const auto x = static_cast<std::int32_t>(
                x1 + platform::divRoundHalfAway(static_cast<std::int64_t>(i) * (x2 - x1), n));
            const std::int32_t y = y1 + i;
            // The probe lies across the walk: this column and the two to its right, as the other
            // branch takes the row and the two below.
            if (!ctx.page.blackAt(x, y) && !ctx.page.blackAt(x + 1, y) && !ctx.page.blackAt(x + 2, y)) ++white;
        }
    }
    return white;
}

namespace {

PageRect staffArea(const RecognitionContext& ctx, std::int32_t aboveSpacings) {
    PageRect r{0, 0, ctx.page.width, ctx.page.height};
    const auto& staves = ctx.StaffTable;
    // Without staves the whole page is the area.
    if (staves.empty()) return r;
    std::int64_t left = INT32_MAX;
    std::int64_t right = INT32_MIN;
    for (const StaffRecord& s : staves) {
        const std::int32_t sp = platform::fixed10Round(s.Spacing);
        // The side margins use each staff's own spacing: FirstX 200, EndX 1801 and a rounded
        // spacing of 20 give 120 and 1880. The widest reach over the staves wins.
        left = std::min<std::int64_t>(left, s.FirstX - kAreaMarginSpacings * sp);
        right = std::max<std::int64_t>(right, s.EndX - 1 + kAreaMarginSpacings * sp);
    }
    const StaffRecord& first = staves.front();
    const StaffRecord& last = staves.back();
    const auto count = static_cast<std::int32_t>(staves.size());
    // Only the first and last table entries set the top and bottom, so the table has to run from
    // the top staff to the bottom one. The heights are taken at the middle of each staff's x
    // range.
    const std::int32_t top = StaffLineAt(ctx, 0, (first.FirstX + first.EndX) / 2, 0) -
                             aboveSpacings * platform::fixed10Round(first.Spacing);
    const std::int32_t bottom = StaffLineAt(ctx, count - 1, (last.FirstX + last.EndX) / 2, 4) +
                                kAreaBelowSpacings * platform::fixed10Round(last.Spacing);
    r.left = static_cast<std::int32_t>(std::max<std::int64_t>(left, 0));
    r.right = static_cast<std::int32_t>(std::min<std::int64_t>(right, ctx.page.width));
    r.top = std::max(top, 0);
    r.bottom = std::min(bottom, ctx.page.height);
    return r;
}

}  // namespace

PageRect StaffAreaRect(const RecognitionContext& ctx) { return staffArea(ctx, kAreaAboveSpacings); }

// Differs from StaffAreaRect only in the top edge, and not at all when there are no staves.
PageRect StaffAreaRectWide(const RecognitionContext& ctx) { return staffArea(ctx, kAreaAboveSpacingsWide); }

// Works in place on one byte per pixel, nonzero being ink. The outer rows and columns are read but
// not changed, so a window under 3 pixels either way stays as it is.
void SmoothMajority3x3(std::uint8_t* pixels, std::int32_t rows, std::int32_t width) {
    EngineCheck(pixels != nullptr || rows * width == 0, "majority filter without a window");
    // In raster order, each pixel sees its upper and left neighbours already filtered. Row r - 1 is final
    // and row r + 1 untouched while row r is done, so their ink is summed per column and slid along.
    if (width < 3) return;
    auto ink = [](std::uint8_t v) { return v != 0 ? 1 : 0; };
    for (std::int32_t r = 1; r + 1 < rows; ++r) {
        const std::uint8_t* above = pixels + (r - 1) * width;
        std::uint8_t* row = pixels + r * width;
        const std::uint8_t* below = pixels + (r + 1) * width;
        // Sums of the pixels above and below, for the columns left of, at and right of c; sliding
        // them means only one new column is read per step.
        std::int32_t left = ink(above[0]) + ink(below[0]);
        std::int32_t middle = ink(above[1]) + ink(below[1]);
        for (std::int32_t c = 1; c + 1 < width; ++c) {
            const std::int32_t right = ink(above[c + 1]) + ink(below[c + 1]);
            const std::int32_t n = left + middle + right + ink(row[c - 1]) + ink(row[c + 1]);
            std::uint8_t& p = row[c];
            // Ink with at most one inked neighbour goes, and white with seven or eight is filled.
            // Since the left neighbour is already filtered, a lone horizontal run of three
            // vanishes from its left end: each pixel in turn sees at most the one to its right.
            if (p && n <= 1)
                p = 0;
            else if (!p && n > 6)
                p = 1;
            left = middle;
            middle = right;
        }
    }
}

namespace {

// In place: a[i] bit j becomes a[j] bit i.
void transpose32(std::uint32_t a[32]) {
    std::uint32_t mask = 0x0000FFFFu;
    // Swaps ever smaller blocks: 16 x 16 first, then 8, 4, 2 and 1. The mask follows the block
    // size, from 0x0000FFFF to 0x00FF00FF and on.
    for (std::int32_t j = 16; j != 0; j >>= 1, mask ^= mask << j) {
        // Visits just the k whose bit j is clear, so each pair k, k + j is swapped once; for j =
        // 16 that is 0 to 15.
        for (std::int32_t k = 0; k < 32; k = (k + j + 1) & ~j) {
            // An exclusive-or swap of the upper block of a[k] with the lower block of a[k + j],
            // which needs no second array.
            const std::uint32_t t = ((a[k] >> j) ^ a[k + j]) & mask;
            a[k] ^= t << j;
            a[k + j] ^= t;
        }
    }
}

}  // namespace

// Stores the page column by column: row y of column x is bit y mod 64 of that column's word y /
// 64, top row in the lowest bit. This lets BandHasInkGaps test 64 rows with one read per column.
void BuildPageColumns(const RecognitionContext& ctx, PageColumns& columns) {
    const PageImage& page = ctx.page;
    columns.width = std::max(page.width, 0);
    columns.height = std::max(page.height, 0);
    columns.wordsPerColumn = (columns.height + 63) / 64;
    // Old contents need no clearing, since the loops below write every word.
    columns.words.resize(static_cast<std::size_t>(columns.width) * static_cast<std::size_t>(columns.wordsPerColumn));
    // 32 columns at a time, 64 rows (two 32 x 32 blocks) per stored word, so that each column is written in
    // order.
    std::uint32_t low[32];
    std::uint32_t high[32];
    for (std::int32_t x0 = 0; x0 < columns.width; x0 += 32) {
        const std::int32_t count = std::min(32, columns.width - x0);
        const std::int32_t word = x0 >> 5;
        for (std::int32_t w = 0; w < columns.wordsPerColumn; ++w) {
            const std::int32_t y0 = w * 64;
            for (std::int32_t i = 0; i < 32; ++i) {
                // Rows past the page end read as 0, so the unused high bits of a column's last
                // word are white.
                low[i] = y0 + i < columns.height ? page.row(y0 + i)[word] : 0;
                high[i] = y0 + 32 + i < columns.height ? page.row(y0 + 32 + i)[word] : 0;
            }
            transpose32(low);
            transpose32(high);
            // Leaves out the padding columns of the last image word: width 70 gives count 6 for
            // the batch from column 64.
            for (std::int32_t j = 0; j < count; ++j)
                columns.words[static_cast<std::size_t>(x0 + j) * static_cast<std::size_t>(columns.wordsPerColumn) +
                              static_cast<std::size_t>(w)] = static_cast<std::uint64_t>(high[j]) << 32 | low[j];
        }
    }
}

// Tells whether the band of rows top..bottom-1, seen through columns left..right inclusive, is
// broken up by white. A row counts as inked if any of those columns is black there. True means a
// white run longer than maxRun, or white in at least a quarter of the rows. Rows off the page
// count as white, and an empty band gives false.
bool BandHasInkGaps(const PageColumns& columns, std::int32_t top, std::int32_t bottom, std::int32_t left,
                    std::int32_t right, std::int32_t maxRun) {
    const std::int32_t rows = bottom - top;
    if (rows <= 0) return false;
    left = std::max(left, 0);
    right = std::min(right, columns.width - 1);
    const std::int32_t y0 = std::max(top, 0);
    const std::int32_t y1 = std::min(bottom, columns.height);
    // With top = -3 and bottom = 10 the run starts at 3 and goes on into the first page rows.
    std::int32_t run = std::max(0, std::min(bottom, 0) - top);  // rows above the page
    std::int32_t inked = 0;
    if (run > maxRun) return true;
    if (y0 < y1) {
        for (std::int32_t w = y0 >> 6; w <= (y1 - 1) >> 6; ++w) {
            std::uint64_t ink = 0;
            for (std::int32_t x = left; x <= right; ++x) ink |= columns.column(x)[w];
            // The rows of this word inside y0..y1-1: `count` of them from bit `from` on.
            const std::int32_t from = w == y0 >> 6 ? y0 & 63 : 0;
            const std::int32_t end = w == (y1 - 1) >> 6 ? ((y1 - 1) & 63) + 1 : 64;
            std::int32_t count = end - from;
            ink >>= from;
            // A full word skips the mask, because shifting a 64-bit value by 64 is undefined.
            if (count < 64) ink &= (std::uint64_t{1} << count) - 1;
            while (count > 0) {
                if (ink == 0) {
                    // The rest of this word is white; the run carries on into the next word, so a
                    // gap across a word boundary is measured whole.
                    run += count;
                    break;
                }
                const std::int32_t white = std::countr_zero(ink);
                run += white;
                if (run > maxRun) return true;
                ink >>= white;
                const std::int32_t black = std::countr_one(ink);
                inked += black;
                run = 0;
                count -= white + black;
                // Same limit on shifts: a word that is all ink has black = 64 and is set to 0
                // instead.
                ink = black >= 64 ? 0 : ink >> black;
            }
            if (run > maxRun) return true;
        }
    }
    run += std::max(0, bottom - std::max(top, columns.height));  // rows below the page
    if (run > maxRun) return true;
    // With 20 rows, 15 inked ones give 4 * 5 >= 20 and so true, while 16 give 4 * 4 = 16 and
    // false.
    return 4 * (rows - inked) >= rows;
}

}  // namespace recognition
