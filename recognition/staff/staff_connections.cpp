/*
 * Works out which staves of a system are tied together by bar lines or by strokes at their left,
 * and collects the ink that other stages left unexplained. FindStaffConnections comes first
 * because it creates the record in ctx.extras that the collecting and dropping functions fill and
 * thin out. Leftover components outside the staves become bitmap regions, the Drop functions
 * remove those that belong to recognised symbols, and MergeLeftoverRegions joins what lies close
 * together. Region order carries no meaning, since removal moves the last entry into the gap.
 */
#include "recognition/staff/staff_connections.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>

#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/frame/stage_helpers.h"
#include "recognition/page/components.h"
#include "recognition/page/probes.h"
#include "recognition/staff/staves.h"

namespace recognition {

namespace {

constexpr std::int32_t kBarRangeStart = 400;   // % of the spacing right of the staves' start
constexpr std::int32_t kBarRangeEnd = 100;     // % of the spacing right of the staves' end
constexpr std::int32_t kBarWindowPerStaff = 60;  // % of the spacing per staff between the two
constexpr std::int32_t kBarBoxHeight = 50;     // % of the spacing: ink boxes around the middle point
constexpr std::int32_t kBarMissRun = 50;       // % of the spacing: longest gap in a bar line
constexpr std::int32_t kBarMissRunAtEnd = 100; // the same beyond the lower staff's end
constexpr std::int32_t kBraceReach = 400;      // % of the spacing left of the staves searched
constexpr std::int32_t kBraceStraight = 10;    // % of the spacing: mean deviation of a straight stroke
constexpr std::int32_t kBandStart = 50;        // % of the spacing right of the staff's first x
constexpr std::int32_t kBandReach = 250;       // % of the spacing searched for the band
constexpr std::int32_t kBandMinWidth = 50;     // % of the spacing
constexpr std::int32_t kCloseX = 60;           // % of the spacing: regions this close horizontally merge
constexpr std::int32_t kCloseY = 40;           // % of the spacing: ... and vertically
constexpr std::int32_t kSmallRegion = 60;      // % of the spacing: smaller regions that merge with none go
constexpr std::int32_t kWordGap = 75;          // % of the taller word's height: words this close are one line
constexpr std::int32_t kWordHeights = 40;      // % of the taller word's height the lower one has at least
constexpr std::int32_t kOpeningReach = 600;    // % of the spacing right of a staff's start: its clef and key
constexpr std::int32_t kThinMin = 40, kThinMax = 80, kThinMinHeight = 350;  // thin strokes, % of the spacing

std::int32_t lineRow(const RecognitionContext& ctx, std::int32_t staff, std::int32_t x, std::int32_t line) {
    return StaffLineAt(ctx, staff, x, line);
}

// Fails unless FindStaffConnections has run, as nothing else here creates the record.
RecognitionExtras& extrasOf(RecognitionContext& ctx) {
    EngineCheck(ctx.extras != nullptr, "extras record missing");
    return *ctx.extras;
}

// Spacing units: 2 x round(8192 d / S).
std::int32_t toSpacingUnits(const RecognitionContext& ctx, std::int64_t d) {
    EngineCheck(d >= -131070 && d <= 131070, "distance too large for spacing units");
    EngineCheck(ctx.PageSpacing > 0, "spacing units without a page spacing");
    // One spacing comes to 16 units: 20 pixels at a page spacing of 20480 give 8192 * 20 / 20480 =
    // 8, doubled. Doubling after the rounding makes every result even.
    return 2 * RoundDiv(8192 * d, ctx.PageSpacing);
}

// Fills the gap with the last region, so removal is cheap but changes the order. Loops that remove
// while walking must go from the back, or look at the same index again. The test avoids moving an
// element onto itself.
void removeRegion(RecognitionExtras& extras, std::size_t i) {
    if (i + 1 != extras.regions.size()) extras.regions[i] = std::move(extras.regions.back());
    extras.regions.pop_back();
}

struct Rect {
    std::int32_t left, top, right, bottom;  // right and bottom exclusive
};

Rect regionRect(const LeftoverRegion& r) {
    return {r.left, r.top, r.left + r.bitmap.width, r.top + r.bitmap.height};
}

bool contains(const Rect& r, std::int32_t x, std::int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Tries the farthest staff first, so each connection is as long as possible, and goes on after its
// last staff. With four staves where only 0 and 1 are joined, it records 0 to 1 and continues at
// 2. Staff numbers in the record count from the system's first staff.
void connectByBarLines(RecognitionContext& ctx, std::int32_t system, std::int32_t first, std::int32_t count,
                       const PageColumns* columns) {
    std::int32_t c = 0;
    while (c < count - 1) {
        std::int32_t next = c + 1;
        for (std::int32_t j = count - 1; j > c; --j)
            if (JoinedByBarLine(ctx, first + c, first + j, columns)) {
                ctx.extras->connections.push_back({system, 0, 1, c, j});
                next = j + 1;
                break;
            }
        c = next;
    }
}

// Works like connectByBarLines, but j may equal c, so a stroke beside a single staff is recorded
// too.
void connectByBrace(RecognitionContext& ctx, std::int32_t system, std::int32_t first, std::int32_t count) {
    std::int32_t c = 0;
    while (c < count) {
        std::int32_t next = c + 1;
        for (std::int32_t j = count - 1; j >= c; --j) {
            const std::int32_t kind = BraceKind(ctx, first + c, first + j);
            if (kind != 0) {
                ctx.extras->connections.push_back({system, kind, 0, c, j});
                next = j + 1;
                break;
            }
        }
        c = next;
    }
}

}  // namespace

void MonoBitmap::create(std::int32_t w, std::int32_t h) {
    width = w;
    height = h;
    // Rows are padded to whole 16-bit units: a width of 17 takes 4 bytes.
    bytesPerRow = ((w + 15) / 16) * 2;
    // Set bits stand for blank, so a new bitmap is empty and callers only mark the ink. A height
    // of zero or less gives no storage.
    bytes.assign(static_cast<std::size_t>(bytesPerRow) * static_cast<std::size_t>(std::max(h, 0)), 0xFF);
}

// Looks for a nearly vertical line from the upper staff's top line to the lower staff's bottom
// line, going from right to left and stopping at the first one. Cheap ink tests come before the
// probes, which try many top columns for every bottom column.
bool JoinedByBarLine(const RecognitionContext& ctx, std::int32_t upper, std::int32_t lower,
                     const PageColumns* columns) {
    const StaffRecord& U = StaffAt(ctx, upper);
    const StaffRecord& L = StaffAt(ctx, lower);
    EngineCheck(upper < lower, "bar-line join asked upside down");
    // Bottom columns less than four spacings from the staves' start are left out, so a line at the
    // very beginning of the system does not count here.
    const std::int32_t x0 = std::max(0, std::min(U.FirstX, L.FirstX) + pct(ctx, kBarRangeStart));
    const std::int32_t x1 = std::min(ctx.page.width, std::max(U.EndX, L.EndX) + pct(ctx, kBarRangeEnd)) - 1;
    if (x1 <= x0) return false;
    // The sideways tolerance grows with the number of staves crossed: at a spacing of 20 pixels it
    // is 12 pixels for neighbours and 24 with one staff between.
    const std::int32_t d = (lower - upper) * pct(ctx, kBarWindowPerStaff);
    const std::int32_t meanX = (U.FirstX + U.EndX + L.FirstX + L.EndX) / 4;
    const std::int32_t h = lineRow(ctx, lower, meanX, 4) - lineRow(ctx, upper, meanX, 0);
    // On a skewed page the line's top is displaced from its foot. A slope of 10 over 300 rows
    // gives (3000 + 512) >> 10 = 3 columns.
    const std::int32_t shift = static_cast<std::int32_t>((static_cast<std::int64_t>(ctx.PageSlope) * h + 512) >> 10);
    const std::int32_t box = pct(ctx, kBarBoxHeight);
    // The longer gaps are allowed from one spacing before the lower staff's end onward.
    const std::int32_t lastForLongGaps = L.EndX - pct(ctx, kBarRangeEnd);
    for (std::int32_t x = x1 - 1; x >= x0; --x) {
        const std::int32_t xs = x + shift;
        const std::int32_t yb = lineRow(ctx, lower, x, 4);
        const std::int32_t yt = lineRow(ctx, upper, xs, 0);
        const std::int32_t my = (yt + yb) / 2;
        const std::int32_t mx = (x + xs) / 2;
        // A line through the middle leaves ink just below and just above the midpoint, so a column
        // with either box empty is passed over without probing.
        if (!AnyRectBlack(ctx, my, mx, my + box, mx + d)) continue;
        if (!AnyRectBlack(ctx, my - box, mx, my, mx + d)) continue;
        const std::int32_t missRun = x > lastForLongGaps ? pct(ctx, kBarMissRunAtEnd) : pct(ctx, kBarMissRun);
        const std::int32_t first = std::max(0, xs - d);
        const std::int32_t end = std::min(ctx.page.width, xs + d);
        // The probes only visit the columns from their top column to x and the column left of those.
        if (columns != nullptr && BandHasInkGaps(*columns, yt, yb, std::min(first, x) - 1, std::max(end - 1, x), missRun))
            continue;
        // The foot stays at x while the top moves through the tolerance around the displaced
        // column, which allows for lines that lean differently from the page.
        for (std::int32_t top = first; top < end; ++top)
            if (HasVerticalLine(ctx, yt, top, yb, x, missRun)) return true;
    }
    return false;
}

// Follows up to two strokes left of the staves, row by row, and classifies them by shape: 0 for
// none, 1 when the first stroke is not straight, 2 for one straight stroke, and 3 for two straight
// ones.
std::int32_t BraceKind(const RecognitionContext& ctx, std::int32_t upper, std::int32_t lower) {
    const StaffRecord& U = StaffAt(ctx, upper);
    const StaffRecord& L = StaffAt(ctx, lower);
    const std::int32_t x0 = (U.FirstX + L.FirstX) / 2;
    const std::int32_t limit = std::max(0, x0 - pct(ctx, kBraceReach));
    const std::int32_t y0 = lineRow(ctx, upper, x0, 0);
    const std::int32_t y1 = lineRow(ctx, lower, x0, 4);
    const std::int32_t maxEmpty = pct(ctx, kBraceReach);
    std::vector<std::int32_t> first, second;
    std::int32_t empty = 0;
    std::int32_t rows = 0;
    const PageImage& page = ctx.page;
    for (std::int32_t y = y0; y <= y1; ++y) {
        ++rows;
        std::int32_t x = x0;
        while (x >= limit && page.blackAt(x, y)) --x;
        while (x >= limit && !page.blackAt(x, y)) --x;
        // No stroke in this row. Gaps are tolerated until more than four spacings of consecutive
        // rows are empty.
        if (x < limit) {
            if (++empty > maxEmpty) return 0;
            continue;
        }
        empty = 0;
        // The ink touching x0 has been passed, so this is the first separate stroke. After the
        // next loop x is one column left of it: a stroke from 40 to 43 leaves x at 39, and (43 +
        // 39 + 1) / 2 gives the centre 41.
        const std::int32_t right = x;
        while (x >= limit && page.blackAt(x, y)) --x;
        first.push_back((right + x + 1) / 2);
        while (x >= limit && !page.blackAt(x, y)) --x;
        if (x < limit) continue;
        const std::int32_t right2 = x;
        while (x >= limit && page.blackAt(x, y)) --x;
        second.push_back((right2 + x + 1) / 2);
    }
    // A stroke must show in at least half the rows to count.
    if (2 * static_cast<std::int32_t>(first.size()) < rows) return 0;
    // Compares the mean distance from the average column with 10% of the spacing. At 20 pixels the
    // limit is 2, so 100 rows whose deviations add up to 200 or more are not straight. Multiplying
    // the limit by the row count avoids a rounding division.
    auto deviates = [&ctx](const std::vector<std::int32_t>& v) {
        std::int64_t sum = 0;
        for (std::int32_t c : v) sum += c;
        const std::int64_t mean = sum / static_cast<std::int64_t>(v.size());
        std::int64_t dev = 0;
        for (std::int32_t c : v) dev += std::llabs(c - mean);
        return dev >= static_cast<std::int64_t>(pct(ctx, kBraceStraight)) * static_cast<std::int64_t>(v.size());
    };
    if (deviates(first)) return 1;
    // A second stroke that is too sparse or not straight leaves the verdict at a single straight
    // stroke.
    if (2 * static_cast<std::int32_t>(second.size()) < rows) return 2;
    return deviates(second) ? 2 : 3;
}

std::int32_t FindStaffConnections(RecognitionContext& ctx, const PageColumns* columns) {
    const std::int32_t n = StaffCount(ctx);
    EngineCheck(n > 0, "staff connections without staves");
    // Replaces any earlier record, so bands, strokes and regions collected before this call are
    // lost.
    ctx.extras = std::make_unique<RecognitionExtras>();
    // Enough for the worst case: one left-hand stroke per staff, one bar connection per two
    // staves, and the closing entry. Five staves need 5 + 2 + 1 = 8.
    ctx.extras->connections.reserve(static_cast<std::size_t>(n + n / 2 + 1));
    std::int32_t first = 0;
    while (first < n) {
        const std::int32_t system = StaffSystemOf(ctx, first);
        const std::int32_t count = SystemStaffCount(ctx, system);
        if (count > 1) connectByBarLines(ctx, system, first, count, columns);
        connectByBrace(ctx, system, first, count);
        // The step relies on the staves of a system standing next to each other in the staff
        // table.
        first += count;
    }
    // An entry with system -1 marks the end of the list.
    ctx.extras->connections.push_back({-1, 0, 0, 0, 0});
    return ctx.extras->connectionCount();
}

// Looks near each staff's start for a thick band that fills the height from the second to the
// fourth line. Only the outermost solid columns are sought, and the columns between them are not
// checked.
void FindStaffItems(RecognitionContext& ctx) {
    RecognitionExtras& extras = extrasOf(ctx);
    const PageImage& page = ctx.page;
    for (std::int32_t staff = 0; staff < StaffCount(ctx); ++staff) {
        const StaffRecord& s = StaffAt(ctx, staff);
        const std::int32_t x0 = s.FirstX + pct(ctx, kBandStart);
        const std::int32_t x1 = x0 + pct(ctx, kBandReach);
        const std::int32_t top = lineRow(ctx, staff, x0, 1);
        const std::int32_t bottom = lineRow(ctx, staff, x0, 3);
        auto solid = [&](std::int32_t x) {
            for (std::int32_t y = top; y <= bottom; ++y)
                if (!page.blackAt(x, y)) return false;
            return true;
        };
        std::int32_t left = -1, right = -1;
        for (std::int32_t x = x0; x <= x1; ++x)
            if (solid(x)) {
                left = x;
                break;
            }
        for (std::int32_t x = x1; x >= x0; --x)
            if (solid(x)) {
                right = x;
                break;
            }
        // Without a solid column both ends stay at -1. At a spacing of 20 pixels the outer columns
        // must be more than 10 apart, so a single vertical line does not pass.
        if (left < 0 || right < 0 || right - left <= pct(ctx, kBandMinWidth)) continue;
        extras.bands.push_back({s.SystemNumber, StaffIndexInSystem(ctx, staff), toSpacingUnits(ctx, left)});
    }
}

void BuildLeftoverRegions(RecognitionContext& ctx) {
    RecognitionExtras& extras = extrasOf(ctx);
    for (const PageComponent& c : ctx.components.items) {
        if (c.state == -2) continue;
        const std::int32_t xs[2] = {c.left, c.left + c.width - 1};
        const std::int32_t ys[2] = {c.top, c.top + c.height - 1};
        // Every corner off the nearest staff's lines, with the component's left edge over that staff: a text
        // set flush with the page's right margin (a composer's name) may overhang the last bar line.
        bool outside = true;
        for (std::int32_t cy : ys)
            for (std::int32_t cx : xs) {
                const std::int32_t staff = NearestStaff(ctx, cy, cx);
                const StaffRecord& s = StaffAt(ctx, staff);
                // The nearest staff is looked up for each corner, so a component between two
                // staves has to satisfy both. One failing corner rules it out.
                if (!(c.left > s.FirstX && c.left < s.EndX - 1)) outside = false;
                if (!(cy < lineRow(ctx, staff, cx, 0) || cy > lineRow(ctx, staff, cx, 4))) outside = false;
            }
        if (!outside) continue;
        LeftoverRegion region;
        region.left = c.left;
        region.top = c.top;
        region.bitmap.create(c.width, c.height);
        // Ink is copied relative to the component's corner. The component is asked by row and
        // column, but the bitmap takes the column first.
        for (std::int32_t r = 0; r < c.height; ++r)
            for (std::int32_t col = 0; col < c.width; ++col)
                if (c.ink(r, col)) region.bitmap.setInk(col, r);
        extras.regions.push_back(std::move(region));
    }
}

// Collects by size alone, wherever the component lies: at a spacing of 20 pixels, 8 to 16 wide and
// at least 70 high. A component may therefore be both a stroke and a region.
void CollectThinStrokes(RecognitionContext& ctx) {
    RecognitionExtras& extras = extrasOf(ctx);
    const std::int32_t minW = pct(ctx, kThinMin), maxW = pct(ctx, kThinMax), minH = pct(ctx, kThinMinHeight);
    for (const PageComponent& c : ctx.components.items)
        if (c.state != -2 && c.width >= minW && c.width <= maxW && c.height >= minH)
            extras.strokes.push_back({c.left, c.top, c.height});
}

// Drops the regions whose box contains both points; a region merely lying between the points
// stays.
void DropCoveredRegions(RecognitionContext& ctx, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    RecognitionExtras& extras = extrasOf(ctx);
    // Going backwards, the region moved into the gap by removeRegion has already been tested.
    for (std::size_t i = extras.regions.size(); i-- > 0;) {
        const Rect r = regionRect(extras.regions[i]);
        if (contains(r, x1, y1) && contains(r, x2, y2)) removeRegion(extras, i);
    }
}

// Drops regions that lie wholly within the columns x1 to x2, both inclusive, and are crossed by
// row y.
void DropRegionsInSpan(RecognitionContext& ctx, std::int32_t x1, std::int32_t x2, std::int32_t y) {
    RecognitionExtras& extras = extrasOf(ctx);
    for (std::size_t i = extras.regions.size(); i-- > 0;) {
        const Rect r = regionRect(extras.regions[i]);
        if (r.left >= x1 && r.right - 1 <= x2 && y >= r.top && y < r.bottom) removeRegion(extras, i);
    }
}

// Drops regions that probably belong to a note, going by their place relative to its stem. Any one
// test is enough. The tests that depend on headMark look at columns already within reach of the
// general one, so they only extend the search farther up and down.
void DropStemRegions(RecognitionContext& ctx, const StemRegionQuery& stem) {
    RecognitionExtras& extras = extrasOf(ctx);
    const std::int32_t line1 = lineRow(ctx, stem.staff, stem.x, 0);
    const std::int32_t line5 = lineRow(ctx, stem.staff, stem.x, 4);
    const bool above = stem.bottom <= line1;
    const bool below = stem.top >= line5;
    const std::int32_t p50 = pct(ctx, 50), p60 = pct(ctx, 60), p100 = pct(ctx, 100), p200 = pct(ctx, 200),
                       p300 = pct(ctx, 300);
    for (std::size_t i = extras.regions.size(); i-- > 0;) {
        const Rect r = regionRect(extras.regions[i]);
        const std::int32_t cx = (r.left + r.right) / 2;
        const std::int32_t cy = (r.top + r.bottom) / 2;
        const bool headSide = stem.headSide >= 0 ? (cx >= stem.x && cx <= stem.x + p100)
                                                 : (cx <= stem.x && cx >= stem.x - p100);
        // The points are taken two pixels inside the stem's ends, so a box that barely misses the
        // tips still counts as holding the stem.
        bool drop = contains(r, stem.x, stem.top + 2) && contains(r, stem.x, stem.bottom - 2);
        if (!drop && (above || below) && stem.x >= r.left && stem.x < r.right) {
            // Between the stem's inner end and the staff.
            if (above && r.top >= stem.bottom && r.bottom <= line1) drop = true;
            if (below && r.bottom <= stem.top && r.top >= line5) drop = true;
        }
        // The region's centre is what counts here, so a large region that merely reaches into this
        // area is kept.
        if (!drop && cx >= stem.x - p300 && cx <= stem.x + p300 && cy >= stem.top - p50 && cy <= stem.bottom + p50)
            drop = true;
        // For mark 0 only small regions on the head's side go, within two spacings of the stem's
        // ends.
        if (!drop && stem.headMark == 0 && r.right - r.left < p60 && r.bottom - r.top < p60 && headSide &&
            cy >= stem.top - p200 && cy <= stem.bottom + p200)
            drop = true;
        if (!drop && stem.headMark == 3 && headSide) {
            // The range covers both the stem and the whole staff, so a stem far above the staff
            // also takes in what lies down to three spacings below the staff.
            const std::int32_t lo = std::min(stem.top, line1) - p300;
            const std::int32_t hi = std::max(stem.bottom, line5) + p300;
            if (cy >= lo && cy <= hi) drop = true;
        }
        if (!drop && stem.headMark == 2 && cx >= stem.x - p100 && cx <= stem.x + p100 &&
            cy >= std::min(stem.top, line1) - p300 && cy <= std::max(stem.bottom, line5) + p300)
            drop = true;
        if (drop) removeRegion(extras, i);
    }
}

// Passes opposite corners of each character box, moved in by two pixels. A region must contain
// both and so cover nearly the whole character; slight differences at the edges do not matter.
void DropRegionsUnderChordNames(RecognitionContext& ctx, const std::vector<RegionBox>& usedCharacters) {
    for (const RegionBox& b : usedCharacters) DropCoveredRegions(ctx, b.left + 2, b.top + 2, b.right - 2, b.bottom - 2);
}

void MergeLeftoverRegions(RecognitionContext& ctx) {
    RecognitionExtras& extras = extrasOf(ctx);
    const std::int32_t closeX = pct(ctx, kCloseX), closeY = pct(ctx, kCloseY), small = pct(ctx, kSmallRegion);
    const std::int32_t opening = pct(ctx, kOpeningReach);
    // A region that starts over a staff's clef and key, where the score has its own. The answer depends on the
    // region's top left corner alone and is asked for every pair of regions: it is kept by corner.
    std::unordered_map<std::uint64_t, bool> openingByCorner;
    auto overOpening = [&](const Rect& r) {
        // The casts to unsigned keep a negative coordinate from spreading its sign bits into the
        // other half of the key.
        const std::uint64_t corner =
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(r.left)) << 32 | static_cast<std::uint32_t>(r.top);
        const auto known = openingByCorner.find(corner);
        if (known != openingByCorner.end()) return known->second;
        const bool over = r.left < StaffAt(ctx, NearestStaff(ctx, r.top, r.left)).FirstX + opening;
        openingByCorner.emplace(corner, over);
        return over;
    };
    auto close = [&](const Rect& a, const Rect& b) {
        // Gaps are negative where the boxes overlap in that direction. With columns ending at 50
        // and starting at 58 the gap is 8, below the 12 allowed at a spacing of 20 pixels.
        const std::int32_t gx = std::max(a.left, b.left) - std::min(a.right, b.right);
        const std::int32_t gy = std::max(a.top, b.top) - std::min(a.bottom, b.bottom);
        if (gx <= closeX && gy <= closeY) return true;
        // Words of one line of text (a title, a composer's name): side by side, level with each other and a
        // word space apart, which grows with the type's size. Kept as one picture, they keep their spaces
        // wherever the line is set. A word over a staff's opening stays apart: the score drops what lies
        // there, and the words after it stay.
        if (overOpening(a) || overOpening(b)) return false;
        const std::int32_t ha = a.bottom - a.top, hb = b.bottom - b.top;
        const std::int32_t taller = std::max(ha, hb), lower = std::min(ha, hb);
        const std::int32_t overlap = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
        // For heights of 40 and 20, the lower word passes the 40% limit, the two must share at
        // least 10 rows, and the gap between them may be up to 30 columns.
        return 100 * lower >= kWordHeights * taller && 2 * overlap >= lower && 100 * gx <= kWordGap * taller;
    };
    std::size_t i = 0;
    while (i < extras.regions.size()) {
        const Rect a = regionRect(extras.regions[i]);
        std::size_t j = i + 1;
        while (j < extras.regions.size() && !close(a, regionRect(extras.regions[j]))) ++j;
        if (j < extras.regions.size()) {
            const Rect b = regionRect(extras.regions[j]);
            const Rect u{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                         std::max(a.bottom, b.bottom)};
            // The union is drawn into a new bitmap because both sources are still needed for
            // copying; each source's ink is shifted from its own corner to the union's.
            LeftoverRegion merged;
            merged.left = u.left;
            merged.top = u.top;
            merged.bitmap.create(u.right - u.left, u.bottom - u.top);
            for (const LeftoverRegion* src : {&extras.regions[i], &extras.regions[j]})
                for (std::int32_t y = 0; y < src->bitmap.height; ++y)
                    for (std::int32_t x = 0; x < src->bitmap.width; ++x)
                        if (src->bitmap.ink(x, y)) merged.bitmap.setInk(src->left + x - u.left, src->top + y - u.top);
            extras.regions[i] = std::move(merged);
            // As j is greater than i, filling the gap at j cannot disturb the merged region at i.
            removeRegion(extras, j);
            // The larger box may now be close to regions that were too far from the old one, so
            // the scan for i starts over.
            continue;  // examined again
        }
        const bool last = i + 1 == extras.regions.size();
        // Nothing is close to this region. If it is small both ways it goes, and i stays put
        // because another region has taken its place.
        if (!last && a.right - a.left < small && a.bottom - a.top < small) {
            removeRegion(extras, i);
            continue;
        }
        ++i;
    }
}

// After this the functions that need the record fail until FindStaffConnections runs again.
void FreeRecognitionExtras(RecognitionContext& ctx) { ctx.extras.reset(); }

}  // namespace recognition
