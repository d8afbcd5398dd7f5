/*
 * Finds vertical strokes that cross whole staves and decides which of them are bar lines.
 * StaffBarSearch measures the ink of each column in the four spaces of one staff and appends
 * costed strokes to ctx.BarLines, the list the rest of the code shares. FindBarLines then links
 * strokes from staff to staff, rejects stems and costly strokes, and repeats until a pass rejects
 * nothing. Links and endpoint ids are indexes into that list, so it is linked once more after the
 * last sort and must keep its order from then on. The functions that take an index rely on this
 * finished list.
 */
#include "recognition/staff/bar_lines.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/staff/ledger_lines.h"

namespace recognition {

namespace {

constexpr std::int32_t kPeakCoverage = 74;      // coverage a peak must exceed
constexpr std::int32_t kEdgeReach = 20;         // % of the staff spacing searched around a stroke edge
// Higher than kMaxKeptCost so that a weak stroke stays long enough to be linked, which halves its
// cost; left unlinked, checkBarLine rejects it.
constexpr std::int32_t kMaxCandidateCost = 2048;
constexpr std::int32_t kMaxKeptCost = 1024;
constexpr std::int32_t kStemReach = 275;        // % of the staff spacing: where a stem's extension is looked at
constexpr std::int32_t kStemLength = 150;       // % of the staff spacing: rows looked at beyond the staff
constexpr std::int32_t kStemSideGap = 10;       // % of the staff spacing between the stroke and its side bands
constexpr std::int32_t kLinkSpacings = 10;      // page spacings of horizontal misfit allowed in a link
constexpr std::int32_t kLinkHeadReach = 60;     // % of the page spacing: ink this much wider than a link is no stroke

// Measurements of one page column. The ink counts are filled first for all columns, because
// coverage needs the average space height and edge needs the left neighbour.
struct SpaceCounts {
    std::array<std::int32_t, 4> ink{};
    // Ink of all four spaces as a percentage of one space's height, so a solid stroke gives about
    // 400. It is 0 when a single space has too little ink.
    std::int32_t coverage = 0;
    // Ink of the column to the left minus this column's: negative where a stroke begins, positive
    // on the first column past its end.
    std::int32_t edge = 0;
    std::int32_t sum() const { return ink[0] + ink[1] + ink[2] + ink[3]; }
};

std::int32_t pixelsOf(std::int32_t fixed) { return (fixed + 512) >> 10; }
// The slope is in 1/1024 column per row: 32 over 56 rows gives (1792 + 512) >> 10 = 2 columns.
std::int32_t slopeShift(std::int64_t slope, std::int64_t dy) { return static_cast<std::int32_t>((slope * dy + 512) >> 10); }

// Indexes from callers are checked here, so the -1 of a missing link fails the check instead of
// reading before the list.
const BarLine& barAt(const RecognitionContext& ctx, std::int32_t i) {
    EngineCheck(i >= 0 && static_cast<std::size_t>(i) < ctx.BarLines.size(), "bar-line index out of range");
    return ctx.BarLines[static_cast<std::size_t>(i)];
}

// Searches one staff and appends what it finds. Searches must run in ascending staff order,
// because linkBarLines expects the list grouped that way before it has been sorted.
class StaffBarSearch {
public:
    StaffBarSearch(RecognitionContext& ctx, std::int32_t staff) : ctx_(ctx), staff_(staff), s_(StaffAt(ctx, staff)) {}

    void run() {
        const std::int32_t spacingPx = pixelsOf(s_.Spacing);
        // Margin that keeps a staff line's own ink out of the space counts. With a 2 pixel line
        // and 16 pixel spacing it is (1024 + 1024 + 512) >> 10 = 2 rows.
        c_ = (s_.LineThickness / 2 + s_.Spacing / 16 + 512) >> 10;
        // The range reaches one spacing past both staff ends, so a stroke standing right at an end
        // still has columns beside it to show its edges.
        first_ = std::max(0, s_.FirstX - spacingPx);
        end_ = std::min(ctx_.page.width, s_.EndX + spacingPx);
        if (end_ - first_ < 3) return;
        measure();
        for (std::int32_t x = first_; x < end_; ++x) {
            const std::int32_t cov = at(x).coverage;
            if (cov <= kPeakCoverage) continue;
            // Strict on the left and loose on the right, so a flat top yields one peak: in 80, 90,
            // 90, 80 only the first 90 passes.
            if (x > first_ && cov <= at(x - 1).coverage) continue;
            if (x + 1 < end_ && cov < at(x + 1).coverage) continue;
            addCandidate(x);
        }
    }

private:
    SpaceCounts& at(std::int32_t x) { return columns_[static_cast<std::size_t>(x - first_)]; }
    // Zero outside the range lets the edge searches and sums run past first_ and end_ without
    // their own bounds tests.
    std::int32_t edgeAt(std::int32_t x) { return x >= first_ && x < end_ ? at(x).edge : 0; }
    std::int32_t coverageAt(std::int32_t x) { return x >= first_ && x < end_ ? at(x).coverage : 0; }

    void measure() {
        const std::int32_t h = ScaleFixed(50, s_.Spacing);
        const PageImage& page = ctx_.page;
        columns_.assign(static_cast<std::size_t>(end_ - first_), SpaceCounts{});
        std::int64_t heightSum = 0, heightCount = 0;
        for (std::int32_t x = first_; x < end_; ++x) {
            SpaceCounts& col = at(x);
            for (std::int32_t k = 0; k < 4; ++k) {
                // h is half a staff spacing, so h * (2k + 1) is the depth of the middle of space k
                // below the top line. Shifting the column by the slope at that depth keeps the
                // four samples on one leaning stroke.
                const std::int32_t xs = x - slopeShift(ctx_.PageSlope, static_cast<std::int64_t>(h) * (2 * k + 1));
                const std::int32_t y0 = StaffLineAt(ctx_, staff_, xs, k) + c_;
                const std::int32_t y1 = StaffLineAt(ctx_, staff_, xs, k + 1) - c_;
                std::int32_t n = 0;
                if (xs >= 0 && xs < page.width)
                    for (std::int32_t y = std::max(y0, 0); y < std::min(y1, page.height); ++y) n += page.black(xs, y);
                col.ink[static_cast<std::size_t>(k)] = n;
                // A negative height, where the margins overlap, counts as 0. Columns off the page
                // add no ink but still enter the average.
                heightSum += std::max(y1 - y0, 0);
                ++heightCount;
            }
        }
        // The average needs all columns, hence the second loop below; the floor of 1 keeps it
        // usable as a divisor.
        a_ = std::max<std::int32_t>(1, RoundDiv(heightSum, std::max<std::int64_t>(heightCount, 1)));
        // About a sixteenth of a space plus a little: a height of 20 gives 700 / 400, rounded to 2
        // pixels.
        const std::int32_t minInk = RoundDiv(25 * static_cast<std::int64_t>(a_) + 200, 400);
        for (std::int32_t x = first_; x < end_; ++x) {
            SpaceCounts& col = at(x);
            col.edge = (x > first_ ? at(x - 1).sum() : 0) - col.sum();
            // Each space must hold ink on its own, so a note head or beam that fills only some of
            // the spaces cannot form a peak however dark it is.
            bool all = true;
            for (std::int32_t v : col.ink)
                if (v < minInk) all = false;
            col.coverage = all ? RoundDiv(100 * static_cast<std::int64_t>(col.sum()), a_) : 0;
        }
    }

    void addCandidate(std::int32_t peak) {
        const std::int32_t n = std::max(1, ScaleFixed(kEdgeReach, s_.Spacing));
        // Walks out to the nearest column without coverage on each side. These may be first_ - 1
        // and end_, just outside the measured range.
        std::int32_t zl = peak;
        while (zl >= first_ && coverageAt(zl) != 0) --zl;
        std::int32_t zr = peak;
        while (zr < end_ && coverageAt(zr) != 0) ++zr;
        // Left edge: a local minimum of the edge value near zl; right edge: a local maximum near zr.
        std::int32_t left = zl, right = zr;
        std::int32_t best = INT32_MIN;
        for (std::int32_t i = 0; i < n; ++i)
            for (std::int32_t x : {zl - i, zl + i}) {
                const std::int32_t e = edgeAt(x);
                if (e > edgeAt(x - 1) || e > edgeAt(x + 1)) continue;
                // A steep rise in ink makes e strongly negative and raises the score, while each
                // column of distance from zl costs one point. On a tie the column tried first, the
                // nearer one, stays.
                const std::int32_t score = n - e - i;
                if (score > best) {
                    best = score;
                    left = x;
                }
            }
        best = INT32_MIN;
        bool foundRight = false;
        for (std::int32_t i = 0; i < n; ++i)
            for (std::int32_t x : {zr - i, zr + i}) {
                const std::int32_t e = edgeAt(x);
                if (e < edgeAt(x - 1) || e < edgeAt(x + 1)) continue;
                const std::int32_t score = e + n - i;
                if (score > best) {
                    best = score;
                    right = x;
                    foundRight = true;
                }
            }
        // Decision: the edge value peaks on the first white column after the stroke; LastX is the last
        // column of the stroke itself.
        if (foundRight) right -= 1;
        // A one-column stroke at 50 with white around it gets left = 50 and right = 51 - 1 = 50,
        // so it falls back to the white columns beside it, 49 to 51.
        if (left >= right) {
            left = zl;
            right = zr;
        }
        const std::int32_t edge = edgeCost(left, right);
        const std::int32_t cost = edge + gapCost(left, right, false);
        if (cost >= kMaxCandidateCost) return;
        auto& bars = ctx_.BarLines;
        // Several peaks inside one stroke can settle on the same edges. Peaks come from left to
        // right, so comparing with the last entry catches repeats that follow each other.
        if (!bars.empty() && bars.back().Staff == staff_ && bars.back().FirstX == left && bars.back().LastX == right)
            return;
        BarLine b;
        b.Staff = staff_;
        b.FirstX = left;
        b.LastX = right;
        b.Below = -1;
        b.Cost = cost;
        // Shares the edge cost, so the two costs differ only in which rows count as gaps.
        b.ThinCost = edge + gapCost(left, right, true);
        AppendGrowing(ctx_, bars, b, kGrowRecords);
    }

    std::int32_t edgeCost(std::int32_t left, std::int32_t right) {
        // Half-width of the window summed around each edge, which gathers a blurred or slanted
        // edge spread over several columns. With a page spacing of 25 pixels and right - left = 4
        // it is min((6 + 4 + 6) / 6, 2 + 1) = 2.
        const std::int32_t m = std::min((ScaleFixed(24, ctx_.PageSpacing) + right - left + 6) / 6,
                                        ScaleFixed(8, ctx_.PageSpacing) + 1);
        std::int64_t L = 0, R = 0;
        for (std::int32_t x = left - m; x <= left + m; ++x) L -= std::min(edgeAt(x), 0);
        for (std::int32_t x = right - m; x <= right + m; ++x) R += std::max(edgeAt(x), 0);
        const std::int64_t a = a_;
        // An edge is free of cost once its ink change reaches one space's height, and the third
        // term asks more of both together. With a = 20, L = 15 and R = 10 the terms are 512, 1024
        // and 1152, so the cost is 1152.
        const std::int64_t c = std::max({RoundDiv(2048 * (a - L), a), RoundDiv(2048 * (a - R), a),
                                         RoundDiv(3072 * (2 * a - L - R), 2 * a)});
        return static_cast<std::int32_t>(std::max<std::int64_t>(c, 0));
    }

    // The cost of the rows of the staff where the stroke's columns hold less ink than about half its width. With
    // `thin`, a row where they hold none is a gap for every width: a stroke no wider than three pixels (an
    // accidental's upright, a thin stem) has gaps too.
    std::int32_t gapCost(std::int32_t left, std::int32_t right, bool thin) {
        const std::int32_t spacingPx = std::max(1, pixelsOf(s_.Spacing));
        const std::int32_t middle = (left + right) / 2;
        // Without thin, need is 0 while right - left is below 4, so no row of such a stroke is a
        // gap. At right - left = 10 a row needs 4 black pixels.
        const std::int32_t need = std::max(thin ? 1 : 0, (right - left) / 2 - 1);
        const std::int32_t top = StaffLineAt(ctx_, staff_, middle, 0);
        const std::int32_t bottom = StaffLineAt(ctx_, staff_, middle, 4);
        std::int64_t cost = 0;
        std::int32_t gap = 0;
        // The squared term makes one long gap dearer than several short ones: at a spacing of 20,
        // a gap of 5 rows costs 250 + 625 = 875, but five gaps of one row cost 75 each, 375 in
        // all.
        auto closeGap = [&] {
            if (gap > 0)
                cost += RoundDiv(1000 * static_cast<std::int64_t>(gap), spacingPx) +
                        RoundDiv(10000 * static_cast<std::int64_t>(gap) * gap,
                                 static_cast<std::int64_t>(spacingPx) * spacingPx);
            gap = 0;
        };
        for (std::int32_t y = top; y <= bottom; ++y) {
            std::int32_t n = 0;
            for (std::int32_t x = left; x <= right; ++x) n += ctx_.page.blackAt(x, y);
            if (n < need)
                ++gap;
            else
                closeGap();
        }
        // A gap that reaches the bottom line has no inked row after it to close it.
        closeGap();
        return static_cast<std::int32_t>(std::min<std::int64_t>(cost, INT32_MAX));
    }

    RecognitionContext& ctx_;
    std::int32_t staff_;
    const StaffRecord& s_;
    // Rows left out on each side of a staff line.
    std::int32_t c_ = 0;
    // The searched page columns are first_ to end_ - 1, and columns_[0] belongs to first_.
    std::int32_t first_ = 0;
    std::int32_t end_ = 0;
    // Average height in pixels of a space without its margins, the unit for coverage and edge
    // cost.
    std::int32_t a_ = 1;
    std::vector<SpaceCounts> columns_;  // SpaceInk of the staff's searched columns
};

// Link cost of l continuing u, or -1 when they do not continue.
std::int32_t continues(const RecognitionContext& ctx, std::int32_t lower, std::int32_t upper) {
    // Requires the list to be in staff order, where a lower staff has the higher index.
    EngineCheck(lower > upper, "bar-line link asked upside down");
    const BarLine& l = barAt(ctx, lower);
    const BarLine& u = barAt(ctx, upper);
    if (l.Rejected || u.Rejected) return -1;
    if (l.Staff != u.Staff + 1 || StaffSystemOf(ctx, l.Staff) != StaffSystemOf(ctx, u.Staff)) return -1;
    const std::int32_t cu = (u.FirstX + u.LastX) / 2;
    const std::int32_t cl = (l.FirstX + l.LastX) / 2;
    const std::int32_t y0 = StaffLineAt(ctx, u.Staff, cu, 4);
    const std::int32_t y1 = StaffLineAt(ctx, l.Staff, cl, 0);
    const std::int32_t d = y1 - y0;
    // Also protects the divisions by d below.
    if (d <= 0) return -1;
    const std::int32_t e = RoundDiv(static_cast<std::int64_t>(ctx.PageSlope) * d, 1024);
    // f and g are both at least 0 when the two strokes overlap after the slope's drift e is taken
    // out, and half their difference is the distance between the centres. Upper 100 to 103, lower
    // 98 to 101 and e = 2 give f = g = 3 and a link cost of 0.
    const std::int32_t f = u.LastX - e - l.FirstX;
    const std::int32_t g = l.LastX + e - u.FirstX;
    const std::int32_t linkCost = std::abs(f - g) / 2;
    // A negative value is the sideways gap between the strokes. The limit is a tenth of the page
    // spacing, a hundredth of d and one pixel: with spacing 20 and d = 100, a gap of 4 passes and
    // 5 fails.
    const std::int32_t worst = std::min(f, g);
    if (worst < 0 && 100 * static_cast<std::int64_t>(-worst) > kLinkSpacings * pixelsOf(ctx.PageSpacing) + d + 100)
        return -1;
    // A row counts when the stroke's column has ink there and that ink is not much wider than the stroke: a
    // chord's heads beside its stem between the staves are no bar line.
    const std::int32_t wide =
        std::max(u.LastX - u.FirstX, l.LastX - l.FirstX) + 1 + ScaleFixed(kLinkHeadReach, ctx.PageSpacing);
    std::int32_t counted = 0;
    for (std::int32_t y = y0; y < y1; ++y) {
        // Follows the straight line between the two centres, then looks from two columns left to
        // one column right of it for ink.
        const std::int32_t x = cu + RoundDiv(static_cast<std::int64_t>(cl - cu) * (y - y0), d);
        std::int32_t ink = -1;
        for (std::int32_t xx = x - 2; xx < x + 2 && ink < 0; ++xx)
            if (ctx.page.blackAt(xx, y)) ink = xx;
        if (ink < 0) continue;
        std::int32_t left = ink, right = ink;
        while (right - left < wide && ctx.page.blackAt(left - 1, y)) --left;
        while (right - left < wide && ctx.page.blackAt(right + 1, y)) ++right;
        // Widening stops at wide, so a run that reached it is too broad to be the stroke and the
        // row is left out.
        if (right - left < wide) ++counted;
    }
    // Three quarters of the rows between the staves must show the stroke: 75 of 100.
    return 4 * counted >= 3 * d ? linkCost : -1;
}

void linkBarLines(RecognitionContext& ctx) {
    auto& bars = ctx.BarLines;
    // Old links are wiped first, since erasing and sorting have moved the indexes they hold.
    for (BarLine& b : bars) {
        b.HasAbove = 0;
        b.HasBelow = 0;
        b.Below = -1;
    }
    for (std::size_t u = 0; u < bars.size(); ++u) {
        std::int32_t best = -1, bestCost = INT32_MAX;
        // Stops at the first entry more than one staff down, which is correct only while the list
        // is grouped by ascending staff. Entries of the same staff are turned away by continues.
        for (std::size_t l = u + 1; l < bars.size() && bars[l].Staff <= bars[u].Staff + 1; ++l) {
            const std::int32_t cost = continues(ctx, static_cast<std::int32_t>(l), static_cast<std::int32_t>(u));
            if (cost >= 0 && cost < bestCost) {
                bestCost = cost;
                best = static_cast<std::int32_t>(l);
            }
        }
        if (best >= 0) {
            // Each stroke takes its cheapest continuation, the earliest on a tie. Two upper
            // strokes may choose the same lower one, which records only that something above
            // reaches it.
            bars[u].Below = best;
            bars[u].HasBelow = 1;
            bars[static_cast<std::size_t>(best)].HasAbove = 1;
        }
    }
}

// Rows of the f rows beyond the staff whose ink lies in the stroke's columns more than beside them.
std::int32_t strokeRows(const RecognitionContext& ctx, const BarLine& b, std::int32_t firstRow, std::int32_t rows,
                        std::int32_t shift, std::int32_t g) {
    // The side bands are as wide as the stroke and g columns away from it: for 100 to 102 and g =
    // 2 they are 95 to 97 and 105 to 107. A blank row does not count, as 0 is not more than 0.
    const std::int32_t w = b.LastX - b.FirstX + 1;
    const std::int32_t x0 = b.FirstX + shift;
    const std::int32_t x1 = b.LastX + shift;
    std::int32_t counted = 0;
    for (std::int32_t y = firstRow; y < firstRow + rows; ++y) {
        std::int32_t in = 0, side = 0;
        for (std::int32_t x = x0; x <= x1; ++x) in += ctx.page.blackAt(x, y);
        for (std::int32_t x = x0 - g - w; x < x0 - g; ++x) side += ctx.page.blackAt(x, y);
        for (std::int32_t x = x1 + g + 1; x <= x1 + g + w; ++x) side += ctx.page.blackAt(x, y);
        if (in > side) ++counted;
    }
    return counted;
}

// Needs current links and costs, so it runs after linkBarLines and the halving.
void checkBarLine(RecognitionContext& ctx, BarLine& b) {
    const StaffRecord& s = StaffAt(ctx, b.Staff);
    const std::int32_t d = ScaleFixed(kStemReach, s.Spacing);
    const std::int32_t f = ScaleFixed(kStemLength, s.Spacing);
    const std::int32_t g = ScaleFixed(kStemSideGap, s.Spacing);
    const std::int32_t z = slopeShift(ctx.PageSlope, d);
    const std::int32_t c = (s.LineThickness / 2 + s.Spacing / 16 + 512) >> 10;
    const std::int32_t middle = (b.FirstX + b.LastX) / 2;
    // The margin c starts the rows beyond the outer staff line's own ink, and z moves the columns
    // along the page slope, to one side above and the other below.
    const std::int32_t top = StaffLineAt(ctx, b.Staff, middle + z, 0) - c;
    const std::int32_t bottom = StaffLineAt(ctx, b.Staff, middle - z, 4) + c;
    const std::int32_t above = strokeRows(ctx, b, top - f, f, z, g);
    const std::int32_t below = strokeRows(ctx, b, bottom, f, -z, g);
    const bool linked = b.HasAbove || b.HasBelow;
    // An unlinked stroke that runs on for half of the examined rows is taken as a stem; with f =
    // 30, 15 rows are enough. The first staff of a system is exempt.
    if (StaffIndexInSystem(ctx, b.Staff) != 0 && !linked && (2 * above >= f || 2 * below >= f)) b.Rejected = 1;
    // A bar line drawn through the system ends on the bottom line of its lowest staff. A stroke linked to the
    // staff above that runs on below its own staff is stems in line from staff to staff (a chord's stem down
    // in one staff meeting the stem of a chord in the next), not a bar line. Above the top staff a bar line
    // may meet a volta bracket's leg, so that side is not asked.
    if (linked && !b.HasBelow && 2 * below >= f) b.Rejected = 1;
    if (b.Cost > kMaxKeptCost) b.Rejected = 1;
}

void sortBarLines(std::vector<BarLine>& bars) {
    // Staff comes first because linkBarLines depends on it; the columns then give a left to right
    // order within a staff.
    std::stable_sort(bars.begin(), bars.end(), [](const BarLine& a, const BarLine& b) {
        if (a.Staff != b.Staff) return a.Staff < b.Staff;
        if (a.FirstX != b.FirstX) return a.FirstX < b.FirstX;
        return a.LastX < b.LastX;
    });
}

}  // namespace

const char* FindBarLines(RecognitionContext& ctx, std::int32_t) {
    ctx.BarLines.clear();
    ctx.BarLines.reserve(kGrowRecords);
    for (std::int32_t staff = 0; staff < StaffCount(ctx); ++staff) {
        StaffBarSearch search(ctx, staff);
        search.run();
    }
    ctx.postStep(30);
    auto& bars = ctx.BarLines;
    // Removing a stroke can leave its partner unlinked and open to rejection, so linking and
    // checking start over. Another pass happens only after at least one removal, so the loop ends.
    for (;;) {
        linkBarLines(ctx);
        // Halving must come before the check: candidates cost at most 2047, so a linked one falls
        // to 1023 or less and stays within kMaxKeptCost.
        for (BarLine& b : bars)
            if (b.HasAbove || b.HasBelow) b.Cost /= 2;
        bool rejected = false;
        // Strokes are only marked here and erased afterwards, so the whole list is judged by the
        // same links.
        for (BarLine& b : bars) {
            checkBarLine(ctx, b);
            if (b.Rejected) rejected = true;
        }
        bars.erase(std::remove_if(bars.begin(), bars.end(), [](const BarLine& b) { return b.Rejected != 0; }), bars.end());
        sortBarLines(bars);
        if (!rejected) break;
    }
    // The links point at indexes of the final order.
    linkBarLines(ctx);
    ctx.postStep(31);
    // The endpoint id is the list index, so erasing or reordering entries later would make the
    // registry point at the wrong bar lines. Clamping keeps ends that fall off the page inside it.
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const auto id = static_cast<std::int32_t>(i);
        const BarEnd top = BarTopEnd(ctx, id);
        const BarEnd bottom = BarBottomEnd(ctx, id);
        AddEndpoint(ctx, std::clamp(top.x, 0, ctx.page.width - 1), std::clamp(top.y, 0, ctx.page.height - 1),
                    kEndpointBarTop, id);
        AddEndpoint(ctx, std::clamp(bottom.x, 0, ctx.page.width - 1), std::clamp(bottom.y, 0, ctx.page.height - 1),
                    kEndpointBarBottom, id);
    }
    return nullptr;
}

// Both ends are taken at the stroke's middle column, so they share one x even on a sloping page.
BarEnd BarTopEnd(const RecognitionContext& ctx, std::int32_t index) {
    const BarLine& b = barAt(ctx, index);
    const std::int32_t x = (b.FirstX + b.LastX) / 2;
    return {x, StaffLineAt(ctx, b.Staff, x, 0)};
}

BarEnd BarBottomEnd(const RecognitionContext& ctx, std::int32_t index) {
    const BarLine& b = barAt(ctx, index);
    const std::int32_t x = (b.FirstX + b.LastX) / 2;
    return {x, StaffLineAt(ctx, b.Staff, x, 4)};
}

bool BarLineHasLink(const RecognitionContext& ctx, std::int32_t index) {
    const BarLine& b = barAt(ctx, index);
    return b.HasAbove || b.HasBelow;
}

std::int32_t BarLineCost(const RecognitionContext& ctx, std::int32_t index) { return barAt(ctx, index).Cost; }

// ThinCost is never halved. With spacing 20 and no edge cost, one blank stretch of 6 rows costs
// 300 + 900 = 1200 and exceeds 1024, while 5 rows cost 875 and do not.
bool BarLineIsBrokenStroke(const RecognitionContext& ctx, std::int32_t index) {
    const BarLine& b = barAt(ctx, index);
    return !b.HasAbove && !b.HasBelow && b.ThinCost > kMaxKeptCost;
}

void RemoveBarEndpoints(RecognitionContext& ctx, std::int32_t index) {
    // Called only for its range check, before the registry is touched.
    barAt(ctx, index);
    RemoveEndpoint(ctx, kEndpointBarTop, index);
    RemoveEndpoint(ctx, kEndpointBarBottom, index);
}

// Appends to out without clearing it. The stroke's box, one pixel larger on each side, is split
// along its diagonal into two triangles.
void BarLineArea(const RecognitionContext& ctx, Outline& out, std::int32_t index) {
    const BarLine& b = barAt(ctx, index);
    const BarEnd top = BarTopEnd(ctx, index);
    const BarEnd bottom = BarBottomEnd(ctx, index);
    const std::int32_t x0 = b.FirstX - 1, x1 = b.LastX + 1;
    const std::int32_t y0 = top.y - 1, y1 = bottom.y + 1;
    out.triangles.push_back({{{y0, x0}, {y0, x1}, {y1, x1}}});
    out.triangles.push_back({{{y0, x0}, {y1, x1}, {y1, x0}}});
    if (b.HasBelow && b.Below >= 0) {
        const BarLine& l = barAt(ctx, b.Below);
        const BarEnd lt = BarTopEnd(ctx, b.Below);
        // The connecting piece starts one row above this stroke's bottom end and finishes one row
        // below the next one's top, so it overlaps both boxes and leaves no seam. The lower
        // stroke's own box is not added here.
        const std::int32_t ya = bottom.y - 1, yb = lt.y + 1;
        const std::int32_t ua = b.FirstX - 1, ub = b.LastX + 1, la = l.FirstX - 1, lb = l.LastX + 1;
        out.triangles.push_back({{{ya, ua}, {ya, ub}, {yb, lb}}});
        out.triangles.push_back({{{ya, ua}, {yb, lb}, {yb, la}}});
    }
}

// After this each index fails the check in barAt, so the functions that take one must not be
// called again until FindBarLines has refilled the list.
void FreeBarLineTables(RecognitionContext& ctx) { ctx.BarLines = {}; }

}  // namespace recognition
