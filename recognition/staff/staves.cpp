/*
 * Turns groups of staff pieces into staff records, sharpens their lines and arranges the staves
 * into systems. BuildStaffRecords sets the lines from a few candidate columns, RefitStaffLines
 * alternates three times between matching black runs to the lines and fitting a smooth common
 * curve, and FinishStaves sorts, thins out, trims and groups the result. They share
 * ctx.StaffTable, whose LineY values are in 22.10 while rows and columns are whole pixels. Reading
 * a line through lineValue fails on an unknown value, so code that moves FirstX or EndX has to
 * leave the columns between them filled.
 */
#include "recognition/staff/staves.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>

#include "recognition/frame/fixed_math.h"
#include "recognition/frame/profile_smoothing.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/frame/stage_helpers.h"
#include "recognition/page/components.h"
#include "recognition/page/probes.h"
#include "recognition/staff/staff_connections.h"
#include "recognition/staff/staff_lines.h"

namespace recognition {

namespace {

constexpr std::int32_t kUnknown = -1;
constexpr std::int32_t kMinLineRunColumns = 10;   // fewer columns with runs: the staff keeps its lines
constexpr std::int32_t kFirstRoundPercent = 8;    // run tolerance of the first round, % of the spacing
constexpr std::int32_t kLaterRoundPercent = 5;
constexpr std::int32_t kExtentBand = 20;          // % of the page spacing around a line or space middle
constexpr std::int32_t kExtentBlock = 16;         // columns per block when looking for the staff's centre
constexpr std::int32_t kEdgeReach = 200;          // % of the page spacing searched around a rough end
constexpr std::int32_t kEdgeOutside = 30;         // % of the page spacing: the outside probe column
constexpr std::int32_t kEdgeInside = 60;          // % of the page spacing: the inside probe column
constexpr std::int32_t kConnectBox = 50;          // % of the page spacing: ink boxes around the middle
constexpr std::int32_t kConnectWidth = 60;        // % of the page spacing: box width, top column window
constexpr std::int32_t kConnectNearStart = 100;   // % of the page spacing: longer gaps allowed near the start

std::vector<std::int32_t>& lineOf(StaffRecord& s, std::int32_t k) { return s.LineY[static_cast<std::size_t>(k)]; }

// Fills the unknown values between known ones linearly (integer steps).
void interpolateGaps(std::vector<std::int32_t>& line, std::int32_t first, std::int32_t end) {
    // Columns before the first known value and after the last one stay unknown; ExtendLineEnds
    // fills those. With 1000 at column 10 and 1300 at column 13, columns 11 and 12 become 1100 and
    // 1200.
    std::int32_t prev = -1;
    for (std::int32_t x = first; x < end; ++x) {
        const std::int32_t v = line[static_cast<std::size_t>(x)];
        if (v < 0) continue;
        if (prev >= 0 && x - prev > 1) {
            const std::int32_t a = line[static_cast<std::size_t>(prev)];
            const std::int64_t span = x - prev;
            for (std::int32_t i = prev + 1; i < x; ++i)
                line[static_cast<std::size_t>(i)] = a + static_cast<std::int32_t>(static_cast<std::int64_t>(v - a) * (i - prev) / span);
        }
        prev = x;
    }
}

// Strict read for code that needs complete lines: an unknown value (-1) is an internal failure
// here, as it would otherwise pass for a row just above the page.
std::int32_t lineValue(const StaffRecord& s, std::int32_t k, std::int32_t x) {
    const auto& line = s.LineY[static_cast<std::size_t>(k)];
    EngineCheck(x >= 0 && static_cast<std::size_t>(x) < line.size(), "staff column outside its line table");
    const std::int32_t v = line[static_cast<std::size_t>(x)];
    EngineCheck(v >= 0, "staff line without a value where it must be complete");
    return v;
}

// Line row in pixels at a column clamped into the staff.
std::int32_t rowAt(const StaffRecord& s, std::int32_t k, std::int32_t x) {
    // The clamp lets callers probe beyond the staff's ends, where the row at the nearest end is
    // used. The staff must have at least one column, since std::clamp needs its bounds in order.
    return fixedToPixel(lineValue(s, k, std::clamp(x, s.FirstX, s.EndX - 1)));
}

bool anyBlackInColumn(const PageImage& page, std::int32_t x, std::int32_t y0, std::int32_t y1) {
    for (std::int32_t y = y0; y <= y1; ++y)
        if (page.blackAt(x, y)) return true;
    return false;
}

// anyBlackInColumn read from the column-major copy of the page.
bool anyInkInColumn(const PageColumns& columns, std::int32_t x, std::int32_t y0, std::int32_t y1) {
    // A column is stored as words of 64 rows. Both end rows are included, and the parts of the
    // band off the page count as white. For rows 70 to 130 the first word is 1 and the last is 2:
    // fromBit drops the 6 rows before row 70, toBit keeps the bits 0 to 2 for rows 128 to 130.
    if (x < 0 || x >= columns.width) return false;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, columns.height - 1);
    if (y0 > y1) return false;
    const std::uint64_t* column = columns.column(x);
    const std::int32_t first = y0 >> 6;
    const std::int32_t last = y1 >> 6;
    const std::uint64_t fromBit = ~std::uint64_t{0} << (y0 & 63);
    const std::uint64_t toBit = ~std::uint64_t{0} >> (63 - (y1 & 63));
    if (first == last) return (column[first] & fromBit & toBit) != 0;
    if (column[first] & fromBit) return true;
    for (std::int32_t w = first + 1; w < last; ++w)
        if (column[w]) return true;
    return (column[last] & toBit) != 0;
}

// Counts the lines with no black pixel in the line's row or the rows directly above and below it.
// The result is 0 to 5 and serves as an index into kGapPenaltyTable, which therefore needs six
// entries.
std::int32_t linesWithoutInk(const RecognitionContext& ctx, const StaffRecord& s, std::int32_t x) {
    std::int32_t empty = 0;
    for (std::int32_t k = 0; k < kStaffLines; ++k) {
        const std::int32_t v = s.LineY[static_cast<std::size_t>(k)][static_cast<std::size_t>(x)];
        const std::int32_t top = (v >> 10) - 1;
        if (!anyBlackInColumn(ctx.page, x, top, top + 2)) ++empty;
    }
    return empty;
}

// Moves both ends outward while the summed gap penalty stays below half a spacing, so that short
// breaks in the lines are bridged and blank margin stops the walk. The columns from rewriteFirst
// up to rewriteEnd must hold fresh line values. When these limits equal the present ends, nothing
// moves.
void adjustStaffEnds(const RecognitionContext& ctx, StaffRecord& s, std::int32_t rewriteFirst, std::int32_t rewriteEnd) {
    const std::int32_t half = s.Spacing / 2;
    std::int32_t sum = 0;
    std::int32_t c = s.FirstX;
    std::int32_t last = s.FirstX;
    while (c > rewriteFirst && sum < half) {
        sum += kGapPenaltyTable[linesWithoutInk(ctx, s, c)];
        last = c;
        --c;
    }
    // FirstX becomes the last column tested, including the one whose penalty ended the walk. With
    // FirstX 100 and rewriteFirst 60 the columns 100 down to 61 can be tested, so 61 is the
    // furthest it gets.
    s.FirstX = last;
    sum = 0;
    c = s.EndX;
    last = s.EndX;
    while (c < rewriteEnd && sum < half) {
        sum += kGapPenaltyTable[linesWithoutInk(ctx, s, c)];
        last = c;
        ++c;
    }
    // EndX is exclusive, so here the last tested column stays outside the staff: from 500 with
    // rewriteEnd 540 it reaches 539 at most.
    s.EndX = last;
}

// Picks the smoothing routine by width: up to sigma 8 the plain one, above that the wide one with
// sigma held to 255. A sigma of 0, as RefitStaff gets from a spacing that rounds to 0 pixels,
// leaves the profile as it is.
void smooth(std::vector<std::int32_t>& profile, double sigma, bool mirror) {
    if (profile.empty() || sigma <= 0) return;
    const auto n = static_cast<std::int32_t>(profile.size());
    if (sigma <= 8)
        SmoothProfile(n, mirror, sigma, profile.data());
    else
        SmoothProfileWide(profile.data(), std::min(sigma, 255.0), mirror, n);
}

// Rates a staff by the number of line runs found on its five lines, divided by the square root of
// its spacing, so that widely spaced staves need more runs for the same rating. With 12800 places,
// a spacing of 16 pixels (16384, root 128) gives 10000 and one of 64 pixels (65536, root 256)
// gives 5000. FinishStaves uses it to choose between two staves that collide.
std::int32_t runQuality(const StaffRecord& s) {
    std::int64_t places = 0;
    for (std::int32_t k = 0; k < kStaffLines; ++k)
        for (const LineRunSpan& r : s.LineRun[static_cast<std::size_t>(k)])
            if (r.first >= 0) ++places;
    const auto root = static_cast<std::int64_t>(std::floor(std::sqrt(static_cast<double>(std::max(s.Spacing, 1)))));
    return RoundDiv(100 * places, std::max<std::int64_t>(root, 1));
}

// Space middle k (0..3) at a column, pixels.
std::int32_t spaceMiddle(const StaffRecord& s, std::int32_t k, std::int32_t x) {
    return (rowAt(s, k, x) + rowAt(s, k + 1, x)) / 2;
}

// Searches the columns around a rough end for the one that looks most like a staff end. A
// candidate is judged by three columns: one outside the staff, the candidate itself and one
// inside. Rows come from rowAt, so candidates beyond the staff's present ends use the line rows at
// those ends. If the search range is empty, the rough end is returned.
std::int32_t refineStaffEdge(const RecognitionContext& ctx, const PageColumns& page, const StaffRecord& s,
                             std::int32_t rough, bool leftEnd) {
    const std::int32_t g = ScaleFixed(kEdgeReach, ctx.PageSpacing);
    const std::int32_t b = ScaleFixed(kExtentBand, ctx.PageSpacing);
    const std::int32_t p30 = ScaleFixed(kEdgeOutside, ctx.PageSpacing);
    const std::int32_t p60 = ScaleFixed(kEdgeInside, ctx.PageSpacing);
    const std::int32_t from = std::max(0, rough - g);
    const std::int32_t to = std::min(rough + g, ctx.page.width - 1);
    std::int32_t best = rough;
    std::int32_t bestScore = -1;
    for (std::int32_t c = from; c < to; ++c) {
        // With a page spacing of 20 pixels the probe distances are 6 and 12, so for a left end at
        // column 100 the outside probe is column 94 and the inside probe is 100 + 12 - 6 + 1 =
        // 107. A right end mirrors this.
        const std::int32_t o = leftEnd ? c - p30 : c + p30;
        const std::int32_t n = leftEnd ? c + p60 - p30 + 1 : c - p60 + p30 - 1;
        std::int32_t lines[5];
        for (std::int32_t k = 0; k < 5; ++k) lines[k] = rowAt(s, k, c);
        // Points go to an outside column that is blank (45 over the four spaces and five lines),
        // to ink in the candidate column (up to 9) and to an inside column with blank spaces and
        // inked lines (20 and 40), 114 at best. An outside column off the page reads as blank, so
        // a staff cut by the page edge can still score in full.
        std::int32_t score = 0;
        for (std::int32_t k = 0; k < 4; ++k) {
            const std::int32_t m = (lines[k] + lines[k + 1]) / 2;
            if (!anyInkInColumn(page, o, m - b, m + b)) score += 5;
            if (anyInkInColumn(page, c, m - b, m + b)) score += 1;
            if (!anyInkInColumn(page, n, m - b, m + b)) score += 5;
        }
        for (std::int32_t k = 0; k < 5; ++k) {
            if (!anyInkInColumn(page, o, lines[k] - b, lines[k] + b)) score += 5;
            if (anyInkInColumn(page, c, lines[k] - b, lines[k] + b)) score += 1;
            if (anyInkInColumn(page, n, lines[k] - b, lines[k] + b)) score += 8;
        }
        // Ties go to the outer column at both ends: the left end keeps the first of equal scores,
        // the right end takes the last.
        if (leftEnd ? score > bestScore : score >= bestScore) {
            bestScore = score;
            best = c;
        }
    }
    return best;
}

// Finds the staff's left and right ends from the ink itself. Each column gets a score for how
// staff-like it is, a block of high scores gives a starting point inside the staff, and walks to
// both sides stop where the smoothed score falls to a threshold. refineStaffEdge then settles the
// exact columns. PageSpacing must be set before, because the probe bands and smoothing widths
// derive from it.
void findExtentsOf(RecognitionContext& ctx, const PageColumns& page, StaffRecord& s) {
    const std::int32_t b = ScaleFixed(kExtentBand, ctx.PageSpacing);
    const std::int32_t columns = s.EndX - s.FirstX;
    if (columns <= 0) return;
    std::vector<std::int32_t> score(static_cast<std::size_t>(columns));
    for (std::int32_t i = 0; i < columns; ++i) {
        const std::int32_t x = s.FirstX + i;
        std::int32_t c = 0;
        for (std::int32_t k = 0; k < 4; ++k) {
            const std::int32_t m = spaceMiddle(s, k, x);
            if (anyInkInColumn(page, x, m - b, m + b)) ++c;
        }
        for (std::int32_t k = 0; k < 5; ++k) {
            const std::int32_t r = rowAt(s, k, x);
            if (!anyInkInColumn(page, x, r - b, r + b)) c += 3;
        }
        // Ink in a space costs 60, a line without ink 180. Clean staff lines score 1000, a column
        // black from top to bottom 1000 - 4 * 60 = 760, blank paper 1000 - 15 * 60 = 100. Ink in
        // the spaces with no line hit would give -140, hence the floor of 0.
        score[static_cast<std::size_t>(i)] = std::max(0, 1000 - 60 * c);
    }
    const double spacingPx = ctx.PageSpacing / 1024.0;
    // The centre block.
    const std::int32_t blocks = (columns + kExtentBlock - 1) / kExtentBlock;
    std::vector<std::int32_t> blockAvg(static_cast<std::size_t>(blocks), 0);
    for (std::int32_t i = 0; i < columns; ++i) blockAvg[static_cast<std::size_t>(i / kExtentBlock)] += score[static_cast<std::size_t>(i)];
    // A last block with fewer than 16 columns is divided by 16 as well, so it rates lower: 4
    // columns of 1000 average to 250. This keeps a short remainder at the right end from easily
    // becoming the centre.
    for (auto& v : blockAvg) v /= kExtentBlock;
    smooth(blockAvg, spacingPx / 6.0, false);
    const auto bestBlock = static_cast<std::int32_t>(std::max_element(blockAvg.begin(), blockAvg.end()) - blockAvg.begin());
    // The offset of 8 is the middle of the 16-column block; the minimum matters when the best
    // block is a short last one.
    const std::int32_t centre = std::min(kExtentBlock * bestBlock + 8, columns - 1);
    // The span over pairs of columns.
    const std::int32_t pairs = columns / 2;
    if (pairs <= 0) return;
    std::vector<std::int32_t> pairAvg(static_cast<std::size_t>(pairs));
    for (std::int32_t i = 0; i < pairs; ++i)
        pairAvg[static_cast<std::size_t>(i)] = (score[static_cast<std::size_t>(2 * i)] + score[static_cast<std::size_t>(2 * i + 1)]) / 2;
    smooth(pairAvg, spacingPx / 12.0, false);
    // Thicker and more even lines raise the threshold. A line of 2.5 pixels (2560) with a spread
    // of 512 gives t = 1536 and a threshold of 300 + 512 / 4 = 428.
    const std::int32_t t = s.LineThickness - 2 * s.ThicknessSpread;
    // Read as: the threshold is 300 + (t - 1024) / 4 kept within 300..500 (blank paper scores 100, so a
    // threshold below 300 would let the walk run through the margins of thin-lined staves).
    const std::int32_t threshold = std::clamp(300 + (t - 1024) / 4, 300, 500);
    const std::int32_t centrePair = std::min(centre / 2, pairs - 1);
    // Both walks start at the centre and stop at the first pair that is not above the threshold,
    // or at the last pair on that side. If the centre pair itself is too low, both rough ends fall
    // on it and the refinement has to find the ends nearby.
    std::int32_t l = centrePair;
    while (l > 0 && pairAvg[static_cast<std::size_t>(l)] > threshold) --l;
    std::int32_t r = centrePair;
    while (r < pairs - 1 && pairAvg[static_cast<std::size_t>(r)] > threshold) ++r;
    // Converts a pair back to its second column: with FirstX 100, pair 5 covers columns 110 and
    // 111 and gives 111.
    const std::int32_t roughLeft = s.FirstX + 2 * l + 1;
    const std::int32_t roughRight = s.FirstX + 2 * r + 1;
    // Both ends are refined before either is stored, because rowAt clamps to the staff's present
    // ends and the lines may be unknown outside them.
    const std::int32_t left = refineStaffEdge(ctx, page, s, roughLeft, true);
    const std::int32_t right = refineStaffEdge(ctx, page, s, roughRight, false);
    if (right < left) return;  // nothing sensible found: keep the ends as they are
    // Decision: EndX stays one past the last column, so the right end found (the last staff column) + 1.
    s.FirstX = left;
    // The new ends can lie beyond the columns whose lines are known, so ExtendLineEnds has to
    // follow before the lines are read again.
    s.EndX = std::min(right + 1, ctx.page.width);
    ExtendLineEnds(ctx, s);
}

}  // namespace

// Continues the five lines from their outermost known values to the staff's ends along Slope, kept
// on the page. With 20480 known first at column 100 and a slope of 8, column 90 gets 20480 - 10 *
// 8 = 20400. Unknown values between known ones are left alone, so a line with gaps needs
// interpolateGaps first. A line without a value inside the ends is an internal failure.
void ExtendLineEnds(RecognitionContext& ctx, StaffRecord& s) {
    const std::int32_t maxY = (ctx.page.height - 1) * 1024;
    for (std::int32_t k = 0; k < kStaffLines; ++k) {
        auto& line = lineOf(s, k);
        std::int32_t firstKnown = -1, lastKnown = -1;
        for (std::int32_t x = s.FirstX; x < s.EndX; ++x)
            if (line[static_cast<std::size_t>(x)] >= 0) {
                if (firstKnown < 0) firstKnown = x;
                lastKnown = x;
            }
        EngineCheck(firstKnown >= 0, "staff line without any value");
        const std::int32_t a = line[static_cast<std::size_t>(firstKnown)];
        for (std::int32_t x = s.FirstX; x < firstKnown; ++x)
            line[static_cast<std::size_t>(x)] =
                std::clamp<std::int32_t>(a - (firstKnown - x) * s.Slope, 0, maxY);
        const std::int32_t z = line[static_cast<std::size_t>(lastKnown)];
        for (std::int32_t x = lastKnown + 1; x < s.EndX; ++x)
            line[static_cast<std::size_t>(x)] = std::clamp<std::int32_t>(z + (x - lastKnown) * s.Slope, 0, maxY);
    }
}

// Spacing is the mean over the staff's columns of a quarter of the distance from the top to the
// bottom line: lines at 10240 and 51200 give 10240, or 10 pixels. The lines must be complete, and
// a staff without columns gets 0.
void SetStaffSpacing(RecognitionContext& ctx) {
    for (StaffRecord& s : ctx.StaffTable) {
        std::int64_t sum = 0;
        const std::int32_t n = s.EndX - s.FirstX;
        for (std::int32_t x = s.FirstX; x < s.EndX; ++x) sum += (lineValue(s, 4, x) - lineValue(s, 0, x)) >> 2;
        s.Spacing = n > 0 ? RoundDiv(sum, n) : 0;
    }
}

// Replaces the five lines by parallel copies of one smooth curve. The mean of the five lines in
// each column gives the common shape, a straight line is fitted to it, and what remains is
// smoothed and added back. Each line then lies at its own constant offset from that curve, so
// noise in a single line cannot bend it alone. It also sets Slope and may move the ends. The lines
// must be complete and Spacing current.
void RefitStaff(RecognitionContext& ctx, std::int32_t staff, double factor, bool keepRange) {
    StaffRecord& s = ctx.StaffTable.at(static_cast<std::size_t>(staff));
    const std::int32_t n = s.EndX - s.FirstX;
    EngineCheck(n > 0, "refit of a staff without columns");
    const std::int32_t mid = (s.FirstX + s.EndX) / 2;
    // A reference height in the staff's middle, taken off the column means before the fit and
    // added back when the lines are written.
    const std::int32_t m = RoundDiv(static_cast<std::int64_t>(lineValue(s, 0, mid)) + lineValue(s, 4, mid), 2);
    std::vector<std::int32_t> profile(static_cast<std::size_t>(n));
    std::vector<std::int32_t> xs(static_cast<std::size_t>(n));
    std::int64_t offsetSum[5] = {0, 0, 0, 0, 0};
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t x = s.FirstX + i;
        std::int64_t sum = 0;
        for (std::int32_t k = 0; k < 5; ++k) sum += lineValue(s, k, x);
        const std::int32_t mean = RoundDiv(sum, 5);
        profile[static_cast<std::size_t>(i)] = mean - m;
        xs[static_cast<std::size_t>(i)] = i;
        for (std::int32_t k = 0; k < 5; ++k) offsetSum[k] += lineValue(s, k, x) - mean;
    }
    std::int32_t offset[5];
    for (std::int32_t k = 0; k < 5; ++k) offset[k] = RoundDiv(offsetSum[k], n);
    // The columns are in pixels and the profile in 22.10, so the fitted slope is already in the
    // unit of StaffRecord::Slope, 1/1024 pixel of y per pixel of x.
    const LineFit fit = FitLine(profile.data(), xs.data(), n);
    auto fitted = [&fit](std::int32_t i) { return RoundToInt(fit.slope * i + fit.intercept); };
    std::vector<std::int32_t> residual(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) residual[static_cast<std::size_t>(i)] = profile[static_cast<std::size_t>(i)] - fitted(i);
    // The smoothing width follows the spacing: 20 pixels with factor 2.0 give a sigma of 40, with
    // factor 0.5 a sigma of 10. A smaller factor lets the lines follow finer waves of the paper.
    const double sigma = fixedToPixel(s.Spacing) * factor;
    smooth(residual, sigma, true);
    std::int32_t first = s.FirstX;
    std::int32_t end = s.EndX;
    if (!keepRange) {
        // The lines are written two spacings beyond both ends, within the page, to give
        // adjustStaffEnds room to move the ends outward.
        const std::int32_t extend = 2 * fixedToPixel(s.Spacing);
        first = std::max(0, first - extend);
        end = std::min(ctx.page.width, end + extend);
    }
    const std::int32_t maxY = (ctx.page.height - 1) * 1024;
    for (std::int32_t x = first; x < end; ++x) {
        const std::int32_t i = x - s.FirstX;
        // Beyond the old ends there is no residual, so the lines go on straight along the fit.
        const std::int32_t r = (i >= 0 && i < n) ? residual[static_cast<std::size_t>(i)] : 0;
        for (std::int32_t k = 0; k < 5; ++k)
            lineOf(s, k)[static_cast<std::size_t>(x)] = std::clamp(m + offset[k] + fitted(i) + r, 0, maxY);
    }
    s.Slope = RoundToInt(fit.slope);
    // The second call starts from the moved ends with its penalty sum back at zero, so it can get
    // past a gap that stopped the first. With keepRange the limits equal the ends and neither call
    // changes anything.
    adjustStaffEnds(ctx, s, first, end);
    adjustStaffEnds(ctx, s, first, end);
}

// Records for each staff, line and column the black run that fits the line there, with a tolerance
// of percent of the staff's spacing. MeasureStaffThicknessSpread and LinesFromRuns work from these
// runs, and FinishStaves rates colliding staves by them. It needs VerticalRuns grouped by column
// and sorted by first row within a column, as the search relies on both.
void FindLineRuns(RecognitionContext& ctx, std::int32_t percent) {
    const std::int32_t count = StaffCount(ctx);
    struct Search {
        std::int32_t margin;
        std::int64_t reach;
        std::int32_t columnsWithRun[5];
    };
    std::vector<Search> searches(static_cast<std::size_t>(count));
    // These start values make the column loop empty when there are no staves.
    std::int32_t firstX = std::numeric_limits<std::int32_t>::max();
    std::int32_t endX = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        StaffRecord& s = ctx.StaffTable[static_cast<std::size_t>(i)];
        // Cleared over the whole page width and not just between the ends, since runQuality counts
        // the entries of all columns and the ends may have moved since the last round.
        for (auto& runs : s.LineRun) std::fill(runs.begin(), runs.end(), LineRunSpan{-1, -1});
        Search& search = searches[static_cast<std::size_t>(i)];
        // For a spacing of 20 pixels (20480), 5 percent is 1024, a tolerance of one pixel.
        search.margin = RoundDiv(static_cast<std::int64_t>(percent) * s.Spacing, 100);
        search.reach = s.LineThickness / 2 + 2 * static_cast<std::int64_t>(s.ThicknessSpread) + search.margin;
        std::fill(std::begin(search.columnsWithRun), std::end(search.columnsWithRun), 0);
        firstX = std::min(firstX, s.FirstX);
        endX = std::max(endX, s.EndX);
    }
    // Column by column, so that the runs of a column are read once for all staves.
    const auto& runs = ctx.VerticalRuns;
    for (std::int32_t x = firstX; x < endX; ++x) {
        const auto columnBegin = runs.begin() + FirstRunOfColumn(ctx, x);
        const auto columnEnd = runs.begin() + FirstRunOfColumn(ctx, x + 1);
        for (std::int32_t i = 0; i < count; ++i) {
            StaffRecord& s = ctx.StaffTable[static_cast<std::size_t>(i)];
            if (x < s.FirstX || x >= s.EndX) continue;
            Search& search = searches[static_cast<std::size_t>(i)];
            std::int32_t line[5];
            for (std::int32_t k = 0; k < 5; ++k) line[k] = lineValue(s, k, x);
            // Only runs starting near the staff can fit a line: skip to them by their first row.
            const std::int64_t lowest = (line[0] - search.reach) >> 10;
            auto it = std::lower_bound(columnBegin, columnEnd, lowest,
                                       [](const VerticalRun& r, std::int64_t y) { return r.y0 < y; });
            // Runs that start more than two rows below the bottom line's row are not looked at:
            // for a bottom line at 51200 (row 50) the last first row considered is 52.
            const std::int64_t highest = (line[4] >> 10) + 2;
            for (; it != columnEnd && it->y0 <= highest; ++it) {
                const VerticalRun& run = *it;
                for (std::int32_t k = 0; k < 5; ++k) {
                    if (RunFitsLine(run.y0, run.y1, line[k], s.LineThickness, s.ThicknessSpread, search.margin)) {
                        // A run goes to the topmost line it fits. If a second run of the column
                        // fits the same line, it replaces the first, but the column is counted
                        // once.
                        LineRunSpan& slot = s.LineRun[static_cast<std::size_t>(k)][static_cast<std::size_t>(x)];
                        if (slot.first < 0) ++search.columnsWithRun[k];
                        slot = {run.y0, run.y1};
                        break;
                    }
                }
            }
        }
    }
    for (std::int32_t i = 0; i < count; ++i) {
        StaffRecord& s = ctx.StaffTable[static_cast<std::size_t>(i)];
        // Decided anew in each round. One poorly covered line is enough to flag the staff, and
        // LinesFromRuns then leaves all five of its lines unchanged.
        s.FewLineRuns = 0;
        for (std::int32_t k = 0; k < 5; ++k)
            if (searches[static_cast<std::size_t>(i)].columnsWithRun[k] < kMinLineRunColumns) s.FewLineRuns = 1;
    }
}

// Sets ThicknessSpread to the root mean square distance between the run edges and the edges
// expected from the line's centre and thickness. With a centre of 20480 and a thickness of 2048, a
// run of rows 18 to 20 (end 21) is off by 1024 at the top and 0 at the bottom, which gives 724. It
// must run before LinesFromRuns, which moves the centres onto the runs and would hide the
// deviation.
void MeasureStaffThicknessSpread(RecognitionContext& ctx, std::int32_t staff) {
    StaffRecord& s = ctx.StaffTable.at(static_cast<std::size_t>(staff));
    double sum = 0;
    std::int64_t n = 0;
    for (std::int32_t k = 0; k < 5; ++k)
        for (std::int32_t x = s.FirstX; x < s.EndX; ++x) {
            const LineRunSpan& r = s.LineRun[static_cast<std::size_t>(k)][static_cast<std::size_t>(x)];
            if (r.first < 0) continue;
            const double c = lineValue(s, k, x);
            const double a = c - s.LineThickness / 2.0 - r.first * 1024.0;
            const double b = c + s.LineThickness / 2.0 - r.end * 1024.0;
            sum += a * a + b * b;
            n += 2;
        }
    // Without runs the earlier spread stays in force.
    if (n == 0) return;
    const std::int32_t spread = RoundToInt(std::sqrt(sum / static_cast<double>(n)));
    // The floors keep the later line bands from closing on very regular lines: for a spacing of
    // 20480 the spread is at least 640, and never below half a pixel.
    s.ThicknessSpread = std::max({spread, s.Spacing / 32, s.LineThickness / 8, 512});
}

// Replaces the lines by the centres of their runs, fills the gaps and extends them to the ends
// along the slope of the last refit. Staves flagged FewLineRuns are skipped. The others have at
// least 10 columns with a run on each line, so ExtendLineEnds finds a value to start from.
void LinesFromRuns(RecognitionContext& ctx) {
    for (StaffRecord& s : ctx.StaffTable) {
        if (s.FewLineRuns) continue;
        for (std::int32_t k = 0; k < 5; ++k) {
            auto& line = lineOf(s, k);
            std::fill(line.begin(), line.end(), kUnknown);
            for (std::int32_t x = s.FirstX; x < s.EndX; ++x) {
                const LineRunSpan& r = s.LineRun[static_cast<std::size_t>(k)][static_cast<std::size_t>(x)];
                // The end row is exclusive, so half the sum is the centre: rows 19 and 20 (first
                // 19, end 21) give 40 * 512 = 20480, or 20.0 pixels.
                if (r.first >= 0) line[static_cast<std::size_t>(x)] = (r.first + r.end) * 512;
            }
            interpolateGaps(line, s.FirstX, s.EndX);
        }
        ExtendLineEnds(ctx, s);
    }
}

// Makes one record per staff group. The first and last candidate column of each piece fix the
// lines, the columns between them are interpolated, and a first refit smooths the result. The
// table is rebuilt from empty.
const char* BuildStaffRecords(RecognitionContext& ctx, std::int32_t) {
    const std::int32_t width = ctx.page.width;
    const auto& cands = ctx.FiveLineCandidates;
    const auto& pieces = ctx.StaffPieces;
    ctx.StaffTable.clear();
    ctx.StaffTable.reserve(ctx.StaffGroups.size());
    for (const StaffGroup& g : ctx.StaffGroups) {
        StaffRecord s;
        for (std::int32_t k = 0; k < 5; ++k) {
            // The tables cover the page width, so the ends can move later without resizing them.
            s.LineY[static_cast<std::size_t>(k)].assign(static_cast<std::size_t>(width), kUnknown);
            s.LineRun[static_cast<std::size_t>(k)].assign(static_cast<std::size_t>(width), LineRunSpan{-1, -1});
        }
        std::int32_t firstX = INT32_MAX, lastX = INT32_MIN;
        auto setColumn = [&](const FiveLineCandidate& c) {
            firstX = std::min(firstX, c.x);
            lastX = std::max(lastX, c.x);
            std::int64_t found = 0;
            std::int32_t missing = -1;
            for (std::int32_t k = 0; k < 5; ++k) {
                const CandidateLine& l = c.lines[static_cast<std::size_t>(k)];
                if (l.missing) {
                    EngineCheck(missing < 0, "candidate with more than one missing line");
                    missing = k;
                } else {
                    const std::int32_t centre = (l.top + l.end) * 512;
                    lineOf(s, k)[static_cast<std::size_t>(c.x)] = centre;
                    found += centre;
                }
            }
            if (missing >= 0) {
                static constexpr std::int32_t kJ[5] = {-10, -5, 0, 5, 10};
                const std::int64_t u =
                    static_cast<std::int64_t>((c.lines[4].top + c.lines[4].end) - (c.lines[0].top + c.lines[0].end)) * 1024 / 8;
                lineOf(s, missing)[static_cast<std::size_t>(c.x)] = static_cast<std::int32_t>((found + kJ[missing] * u) / 4);
            }
        };
        for (std::int32_t p : g.pieces) {
            const StaffPiece& piece = pieces.at(static_cast<std::size_t>(p));
            setColumn(cands.at(static_cast<std::size_t>(piece.first)));
            setColumn(cands.at(static_cast<std::size_t>(piece.last)));
        }
        s.FirstX = firstX;
        s.EndX = lastX + 1;
        for (std::int32_t k = 0; k < 5; ++k) interpolateGaps(lineOf(s, k), s.FirstX, s.EndX);
        // Start values taken from the whole page; the spread is later measured per staff in
        // RefitStaffLines.
        s.LineThickness = ctx.LineThickness;
        s.ThicknessSpread = ctx.ThicknessSpread + 512;
        ctx.StaffTable.push_back(std::move(s));
    }
    ctx.postStep(16);
    // What the candidates and pieces had to give is now copied into the records; they are not read
    // after this call.
    FreeStaffLineTables(ctx);
    ctx.postStep(17);
    // RefitStaff derives its smoothing width and its extension from Spacing, so the spacing comes
    // first.
    SetStaffSpacing(ctx);
    ctx.postStep(18);
    for (std::int32_t i = 0; i < StaffCount(ctx); ++i) RefitStaff(ctx, i, 2.0, false);
    return nullptr;
}

// Tightens the lines in three rounds. Each round matches runs to the present lines, measures the
// spread against them, takes the lines from the runs, updates the spacing and refits. The order
// matters, as each part uses what the one before it stored.
const char* RefitStaffLines(RecognitionContext& ctx, std::int32_t) {
    struct Round {
        std::int32_t percent;
        double factor;
        bool keepRange;
    };
    // The run tolerance falls from 8 to 5 percent and the smoothing from 2 spacings to half of
    // one, so the lines may bend more as the matches become more reliable. The last round keeps
    // the ends.
    static constexpr Round kRounds[3] = {{kFirstRoundPercent, 2.0, false},
                                         {kLaterRoundPercent, 1.0, false},
                                         {kLaterRoundPercent, 0.5, true}};
    for (std::int32_t round = 0; round < 3; ++round) {
        if (round == 1) ctx.postStep(20);
        if (round == 2) ctx.postStep(21);
        const Round& r = kRounds[round];
        FindLineRuns(ctx, r.percent);
        for (std::int32_t i = 0; i < StaffCount(ctx); ++i) MeasureStaffThicknessSpread(ctx, i);
        LinesFromRuns(ctx);
        SetStaffSpacing(ctx);
        for (std::int32_t i = 0; i < StaffCount(ctx); ++i) RefitStaff(ctx, i, r.factor, r.keepRange);
    }
    return nullptr;
}

// Takes the page's spacing from a histogram of the staves' spacings in whole pixels, so one odd
// staff does not shift it as it would a mean. A staff adds 100, not 1, which leaves the integer
// smoothing something to spread over neighbouring bins. Spacings outside the bins are left out.
std::int32_t EstimatePageSpacing(const RecognitionContext& ctx) {
    std::array<std::int32_t, kHistogramBins> histogram{};
    for (const StaffRecord& s : ctx.StaffTable) {
        const std::int32_t bin = fixedToPixel(s.Spacing);
        if (bin >= 0 && bin < kHistogramBins) histogram[static_cast<std::size_t>(bin)] += 100;
    }
    SmoothProfile(kHistogramBins, false, 1.0, histogram.data());
    return HistogramPeak(histogram);
}

void FindStaffExtents(RecognitionContext& ctx, const PageColumns& columns) {
    for (StaffRecord& s : ctx.StaffTable) findExtentsOf(ctx, columns, s);
}

// Follows a straight, possibly slanted line from the top point to the bottom point and tells
// whether it is inked. A row counts as hit when the pixel on the line or the one to its left is
// black; rows off the page are misses. A run of more than maxMissRun misses ends the test at once.
// The bottom row itself is not tested.
bool HasVerticalLine(const RecognitionContext& ctx, std::int32_t topRow, std::int32_t topColumn,
                     std::int32_t bottomRow, std::int32_t bottomColumn, std::int32_t maxMissRun) {
    const std::int32_t rows = bottomRow - topRow;
    if (rows <= 0) return false;
    const PageImage& page = ctx.page;
    // The column of row y is topColumn + (bottomColumn - topColumn) * (y - topRow) / rows, truncated toward
    // zero: stepped row by row as a whole part and a remainder of |bottomColumn - topColumn| / rows.
    const std::int32_t delta = bottomColumn - topColumn;
    // Stepping avoids a division per row: for a delta of -7 over 3 rows, whole is 2 and part is 1,
    // so the columns shift by 0, -2 and -4. The remainder stays below rows, hence one carry per
    // row is enough.
    const std::int32_t sign = delta < 0 ? -1 : 1;
    const std::int32_t whole = (delta < 0 ? -delta : delta) / rows;
    const std::int32_t part = (delta < 0 ? -delta : delta) % rows;
    std::int32_t offset = 0;
    std::int32_t remainder = 0;
    std::int32_t misses = 0;
    std::int32_t run = 0;
    for (std::int32_t y = topRow; y < bottomRow; ++y) {
        const std::int32_t x = topColumn + sign * offset;
        bool hit = false;
        if (y >= 0 && y < page.height) {
            if (x >= 1 && x < page.width) {
                const std::uint32_t* row = page.row(y);
                hit = ((row[x >> 5] >> (x & 31)) | (row[(x - 1) >> 5] >> ((x - 1) & 31))) & 1u;
            } else {
                hit = page.blackAt(x, y) || page.blackAt(x - 1, y);
            }
        }
        if (!hit) {
            ++misses;
            if (++run > maxMissRun) return false;
        } else {
            run = 0;
        }
        offset += whole;
        remainder += part;
        if (remainder >= rows) {
            remainder -= rows;
            ++offset;
        }
    }
    // Less than a quarter of the rows may be misses: of 40 rows, 9 misses pass and 10 do not.
    return 4 * misses < rows;
}

// Tells whether a vertical line joins the top line of the upper staff to the bottom line of the
// lower one. The columns from left to right serve as the line's foot, and its top may lie within a
// window around the column the page slope predicts. Cheap tests for ink come before the row-by-row
// probes. The columns copy is optional and is used just to skip feet early.
bool StavesConnected(const RecognitionContext& ctx, std::int32_t lower, std::int32_t upper,
                     const PageColumns* columns) {
    const StaffRecord& L = StaffAt(ctx, lower);
    const StaffRecord& U = StaffAt(ctx, upper);
    const std::int32_t e = ScaleFixed(kConnectBox, ctx.PageSpacing);
    const std::int32_t d = ScaleFixed(kConnectWidth, ctx.PageSpacing);
    const std::int32_t f = ScaleFixed(kConnectNearStart, ctx.PageSpacing);
    const std::int32_t meanX = (U.FirstX + U.EndX + L.FirstX + L.EndX) / 4;
    const std::int32_t H = rowAt(L, 4, meanX) - rowAt(U, 0, meanX);
    // Sideways shift of the line between its foot and its top due to the page slope: a slope of 16
    // over a height of 640 rows gives 10 columns.
    const std::int32_t z = static_cast<std::int32_t>((static_cast<std::int64_t>(ctx.PageSlope) * H + 512) >> 10);
    const std::int32_t from = std::max(0, std::min(U.FirstX, L.FirstX) - e);
    const std::int32_t to = std::min(ctx.page.width, std::max(U.EndX, L.EndX) + e);
    for (std::int32_t x = from; x < to; ++x) {
        const std::int32_t T = rowAt(U, 0, std::clamp(x + z, 0, ctx.page.width - 1));
        const std::int32_t B = rowAt(L, 4, x);
        const std::int32_t M = (T + B) / 2;
        const std::int32_t t = (x + z - d + x) / 2;
        // A joining line must pass the middle between its ends, so a foot is dropped unless there
        // is ink in a box just below the middle and in one just above it. The boxes are centred on
        // the slanted line's column there.
        if (!AnyRectBlack(ctx, M, t, M + e, t + d)) continue;
        if (!AnyRectBlack(ctx, M - e, t, M, t + d)) continue;
        // Near the lower staff's left end longer breaks in the line are accepted, a full spacing
        // instead of half of one.
        const std::int32_t n = x < L.FirstX + f ? f : e;
        const std::int32_t k0 = std::max(0, x + z - d);
        const std::int32_t k1 = std::min(ctx.page.width, x + z + d);
        // The probes only visit the columns from their top column to x and the column left of those.
        if (columns != nullptr && BandHasInkGaps(*columns, T, B, std::min(k0, x) - 1, std::max(k1 - 1, x), n)) continue;
        for (std::int32_t k = k0; k < k1; ++k)
            if (HasVerticalLine(ctx, T, k, B, x, n)) return true;
    }
    return false;
}

// Numbers the systems from 0 downward. A staff joins the system of the staff above it when the two
// are connected, and otherwise starts a new one. Just direct neighbours are compared, so the
// staves must be sorted from top to bottom.
void AssignSystems(RecognitionContext& ctx, const PageColumns* columns) {
    std::int32_t system = 0;
    for (std::int32_t i = 0; i < StaffCount(ctx); ++i) {
        if (i > 0 && !StavesConnected(ctx, i, i - 1, columns)) ++system;
        ctx.StaffTable[static_cast<std::size_t>(i)].SystemNumber = system;
    }
}

// Gives the staves of a system common left and right ends, allowing for the page slope. With a
// slope of 16, staves whose middle lines are at rows 100 and 740 have slope terms 2 and 12. If
// they start at columns 50 and 42, the mean is (52 + 54) / 2 = 53, and the new starts are 51 and
// 41.
void AlignSystemEdges(RecognitionContext& ctx) {
    const std::int32_t count = StaffCount(ctx);
    std::int32_t i = 0;
    auto slopeTerm = [&ctx](std::int32_t y) {
        return static_cast<std::int32_t>((static_cast<std::int64_t>(ctx.PageSlope) * y + 512) >> 10);
    };
    while (i < count) {
        // The staves from i up to j form one system; this relies on a system's staves being
        // consecutive in the table.
        std::int32_t j = i;
        while (j < count && ctx.StaffTable[static_cast<std::size_t>(j)].SystemNumber ==
                                ctx.StaffTable[static_cast<std::size_t>(i)].SystemNumber)
            ++j;
        std::int64_t sumFirst = 0, sumEnd = 0;
        std::vector<std::int32_t> m0(static_cast<std::size_t>(j - i)), m1(static_cast<std::size_t>(j - i));
        for (std::int32_t k = i; k < j; ++k) {
            const StaffRecord& s = ctx.StaffTable[static_cast<std::size_t>(k)];
            m0[static_cast<std::size_t>(k - i)] = rowAt(s, 2, s.FirstX);
            m1[static_cast<std::size_t>(k - i)] = rowAt(s, 2, s.EndX - 1);
            sumFirst += s.FirstX + slopeTerm(m0[static_cast<std::size_t>(k - i)]);
            sumEnd += s.EndX + slopeTerm(m1[static_cast<std::size_t>(k - i)]);
        }
        const std::int32_t meanFirst = RoundDiv(sumFirst, j - i);
        const std::int32_t meanEnd = RoundDiv(sumEnd, j - i);
        for (std::int32_t k = i; k < j; ++k) {
            StaffRecord& s = ctx.StaffTable[static_cast<std::size_t>(k)];
            const std::int32_t a = std::clamp(meanFirst - slopeTerm(m0[static_cast<std::size_t>(k - i)]), 0, ctx.page.width - 1);
            const std::int32_t b = std::clamp(meanEnd - slopeTerm(m1[static_cast<std::size_t>(k - i)]), 0, ctx.page.width - 1);
            // A staff whose averaged ends would leave it without columns keeps its own.
            if (b <= a) continue;
            s.FirstX = a;
            s.EndX = b;
            ExtendLineEnds(ctx, s);
        }
        i = j;
    }
}

// Flags each vertical run by how it meets a staff line: lying on it, ending on it or starting on
// it. The run's centre picks the staff and then the line. The flags depend on the final lines and
// ends, so this comes after AlignSystemEdges.
void MarkStaffRuns(RecognitionContext& ctx) {
    const std::int32_t count = StaffCount(ctx);
    if (count == 0) return;
    // The runs come column by column: the staves' line values are read once per column that has runs.
    struct Bounds {
        std::int64_t top, bottom;  // the staff's reach: half a spacing beyond its outer lines
        std::int32_t line[5];
    };
    std::vector<Bounds> bounds(static_cast<std::size_t>(count));
    std::int32_t column = -1;
    for (VerticalRun& run : ctx.VerticalRuns) {
        if (run.x != column) {
            column = run.x;
            for (std::int32_t i = 0; i < count; ++i) {
                const StaffRecord& s = ctx.StaffTable[static_cast<std::size_t>(i)];
                // Runs left or right of a staff are compared with its lines at the nearer end.
                const std::int32_t x = std::clamp(column, s.FirstX, s.EndX - 1);
                Bounds& b = bounds[static_cast<std::size_t>(i)];
                for (std::int32_t k = 0; k < 5; ++k) b.line[k] = lineValue(s, k, x);
                b.top = b.line[0] - s.Spacing / 2;
                b.bottom = b.line[4] + s.Spacing / 2;
            }
        }
        const std::int64_t centre = static_cast<std::int64_t>(run.y0 + run.y1) * 512;
        // A run outside the reach of all staves is measured against the first one, so its flags
        // are still set.
        std::int32_t staff = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            const Bounds& b = bounds[static_cast<std::size_t>(i)];
            if (centre >= b.top && centre <= b.bottom) {
                staff = i;
                break;
            }
        }
        const StaffRecord& s = ctx.StaffTable[static_cast<std::size_t>(staff)];
        const Bounds& b = bounds[static_cast<std::size_t>(staff)];
        std::int32_t line = 4;
        for (std::int32_t k = 0; k < 5; ++k)
            if (b.line[k] + s.Spacing / 2 >= centre) {
                line = k;
                break;
            }
        const std::int32_t c = b.line[line];
        // The same half width that RemoveStaffLines uses for the band around a line.
        const std::int64_t reach = s.LineThickness / 2 + 2 * static_cast<std::int64_t>(s.ThicknessSpread);
        const std::int64_t top = static_cast<std::int64_t>(run.y0) * 1024;
        const std::int64_t end = static_cast<std::int64_t>(run.y1) * 1024;
        run.OnLine = RunFitsLine(run.y0, run.y1, c, s.LineThickness, s.ThicknessSpread, 0) ? 1 : 0;
        // A run ends on the line when its lower edge lies between one pixel above the line's
        // centre and the far side of the band. The start test below is the mirror image.
        run.EndsOnLine = (end >= c - 1024 && end <= c + reach) ? 1 : 0;
        run.StartsOnLine = (top >= c - reach && top <= c + 1024) ? 1 : 0;
    }
}

// Completes the staff table: sorts the staves from top to bottom, removes colliding ones, then
// finds ends, systems and connections and flags the runs. The sort comes first because the
// collision test and AssignSystems compare neighbours in the table.
const char* FinishStaves(RecognitionContext& ctx, std::int32_t) {
    auto& staves = ctx.StaffTable;
    auto topAtMiddle = [](const StaffRecord& s) { return rowAt(s, 0, (s.FirstX + s.EndX) / 2); };
    std::stable_sort(staves.begin(), staves.end(),
                     [&](const StaffRecord& a, const StaffRecord& b) { return topAtMiddle(a) < topAtMiddle(b); });
    // Each removal makes new neighbours and invalidates the references, so the scan starts over
    // until a pass removes nothing.
    for (;;) {
        bool removed = false;
        for (std::size_t i = 0; i + 1 < staves.size(); ++i) {
            const StaffRecord& u = staves[i];
            const StaffRecord& l = staves[i + 1];
            // The gap from the upper staff's bottom line to the next top line must be at least
            // both spacings together: with a bottom line at row 140 and two spacings of 20, a top
            // line above row 180 is a collision.
            const std::int32_t limit =
                rowAt(u, 4, (u.FirstX + u.EndX) / 2) + fixedToPixel(u.Spacing) + fixedToPixel(l.Spacing);
            if (topAtMiddle(l) < limit) {
                // The staff with the lower run rating goes; on a tie it is the upper one.
                const bool removeUpper = runQuality(l) >= runQuality(u);
                staves.erase(staves.begin() + static_cast<std::ptrdiff_t>(removeUpper ? i : i + 1));
                removed = true;
                break;
            }
        }
        if (!removed) break;
    }
    ctx.postStep(23);
    // The rest of the step, such as the spacing estimate, works on at least one staff.
    if (staves.empty()) return "error";
    ctx.PageSpacing = EstimatePageSpacing(ctx);
    ctx.StaffRightEdge = 0;
    // Taken before FindStaffExtents and AlignSystemEdges move the ends, so it is the right edge as
    // the refits left it.
    for (const StaffRecord& s : staves) ctx.StaffRightEdge = std::max(ctx.StaffRightEdge, s.EndX);
    PageColumns columns;  // the page does not change until the end of this step
    BuildPageColumns(ctx, columns);
    // The order is needed: the extents use PageSpacing, AssignSystems searches between the ends
    // found, and AlignSystemEdges averages over the systems just numbered.
    FindStaffExtents(ctx, columns);
    AssignSystems(ctx, &columns);
    FindStaffConnections(ctx, &columns);
    FindStaffItems(ctx);
    AlignSystemEdges(ctx);
    MarkStaffRuns(ctx);
    return nullptr;
}

void FreeStaffTables(RecognitionContext& ctx) {
    ctx.StaffTable = {};
    FreeStaffLineTables(ctx);
}

}  // namespace recognition
