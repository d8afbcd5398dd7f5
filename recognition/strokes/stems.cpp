#include "recognition/strokes/stems.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "platform/core/rounding.h"
#include "recognition/frame/fixed_math.h"
#include "recognition/frame/profile_smoothing.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/frame/stage_helpers.h"
#include "recognition/page/ink_columns.h"
#include "recognition/page/nearest_merge.h"
#include "recognition/page/probes.h"
#include "recognition/staff/ledger_lines.h"
#include "recognition/staff/staff_records.h"

namespace recognition {

namespace {

// Lengths are percentages of the page spacing S.
constexpr std::int32_t kMaxStemRunPercent = 33;       // plus 1 pixel: a wider run is no stem
constexpr std::int32_t kMaxStemRunExtra = 1;
constexpr std::int32_t kFirstJoinPercent = 5000;  // the first merger's threshold in 1/1024 pixel: 5000% + 1600
constexpr std::int32_t kFirstJoinExtra = 1600;
constexpr std::int32_t kSecondJoin = 3072;        // 1024 x the largest joining cost
constexpr std::int32_t kSideReachPercent = 100;   // second merger: columns around the group
constexpr std::int32_t kDownReachPercent = 400;   // second merger: rows below the group
constexpr std::int32_t kProfileMarginPercent = 500;  // rows of the profile above and below a group
constexpr std::int32_t kSmoothPercent = 50;       // sigma of the profile smoothing
constexpr std::int32_t kMinRows = 4;              // a group of at most this many rows is no stem
constexpr std::int32_t kRejectScore = 1380;
constexpr double kShapeWeight = 739.0;
constexpr double kShapeSteepness = 4.0;
constexpr double kShapeMinSpacings = 0.75;
constexpr double kFillWeight = 1024.0;
constexpr double kLengthWeight = 1477.0;
constexpr double kLengthSteepness = 2.0;
constexpr double kLengthMinSpacings = 1.5;
constexpr std::int32_t kGapScale = 100;
constexpr std::int32_t kBandedColumns = 64;  // gap lines over fewer columns are read 64 rows at a time
constexpr std::int32_t kSeekRows = 8;        // more rows of a band to read one by one are stepped

// Cross-section: 11 samples, each 4 on ink; the cost of a difference 0..4 from a template value.
constexpr std::int32_t kSampleInk = 4;
constexpr std::array<std::int32_t, 5> kSampleCost = {20, 301, 693, 1347, 3912};
using Template = std::array<std::int32_t, 11>;
constexpr std::array<Template, 4> kTemplates = {{
    {0, 0, 1, 3, 4, 4, 4, 3, 1, 0, 0},   // stem
    {4, 4, 4, 4, 4, 4, 4, 3, 1, 0, 0},   // ink on the left
    {0, 0, 1, 3, 4, 4, 4, 4, 4, 4, 4},   // ink on the right
    {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},   // all ink
}};
constexpr std::array<std::int32_t, 4> kTemplateBias = {357 - 1344, 2302 - 782, 2302 - 782, 2302 - 220};
constexpr double kEvidenceCentre = 2302.0;
constexpr double kEvidenceScale = 1000.0;
constexpr double kEvidenceA = 1.167;
constexpr double kEvidenceB = 0.833;

// The page column of a deskewed x (22.10) at row y.
std::int32_t pageColumn(const RecognitionContext& ctx, std::int64_t xFx, std::int32_t y) {
    return static_cast<std::int32_t>((xFx - static_cast<std::int64_t>(ctx.PageSlope) * y) >> 10);
}

std::int32_t heightWeightedMean(std::int64_t xa, std::int64_t ha, std::int64_t xb, std::int64_t hb) {
    return static_cast<std::int32_t>(platform::divRoundHalfAway(xa * ha + xb * hb, ha + hb));
}

struct Segment {
    std::int32_t x = 0;       // 22.10, deskewed centre
    std::int32_t width = 0;   // 22.10
    std::int32_t firstRow = 0;
    std::int32_t endRow = 0;  // first row after the segment
    std::int32_t height = 0;  // rows; the group's total once joined
    std::int32_t ownHeight = 0;
};

struct RowSpan {
    std::int32_t x0, x1, firstRow, endRow;
};

// Steps 64 and 65: runs of stem width stacked into segments (runs with the same ends in consecutive rows),
// ordered by first x, then end x, then row.
std::vector<Segment> collectSegments(RecognitionContext& ctx) {
    const PageRect area = StaffAreaRect(ctx);
    const PageImage& page = ctx.page;
    const std::int32_t top = std::max(area.top, 0), bottom = std::min(area.bottom, page.height);
    const std::int32_t left = std::max(area.left, 0), right = std::min(area.right, page.width);
    // A heavy print's stems are about twice its staff-line thickness wide, and a blurred scan widens them
    // further: a run up to two line thicknesses wide is still taken as a stem row.
    const std::int32_t maxRun =
        std::max(pct(ctx, kMaxStemRunPercent) + kMaxStemRunExtra, (2 * ctx.LineThickness + 512) / 1024);
    std::vector<RowSpan> spans;
    std::vector<std::int32_t> open(static_cast<std::size_t>(std::max(right, 1)), -1);  // span ending above, by x0
    for (std::int32_t y = top; y < bottom; ++y) {
        const std::uint32_t* row = page.row(y);
        std::int32_t x = left;
        while (x < right) {
            const std::uint32_t word = row[x >> 5] >> (x & 31);
            if (word == 0) {
                x = ((x >> 5) + 1) << 5;
                continue;
            }
            if (!(word & 1u)) {
                x += __builtin_ctz(word);
                continue;
            }
            const std::int32_t first = x;
            while (x < right && ((row[x >> 5] >> (x & 31)) & 1u)) {
                const std::uint32_t ones = ~(row[x >> 5] >> (x & 31));
                x += ones == 0 ? 32 - (x & 31) : std::min<std::int32_t>(__builtin_ctz(ones), 32 - (x & 31));
            }
            x = std::min(x, right);
            if (x - first > maxRun) continue;
            std::int32_t& o = open[static_cast<std::size_t>(first)];
            if (o >= 0) {
                RowSpan& s = spans[static_cast<std::size_t>(o)];
                if (s.x1 == x && s.endRow == y) {
                    s.endRow = y + 1;
                    continue;
                }
            }
            o = static_cast<std::int32_t>(spans.size());
            spans.push_back({first, x, y, y + 1});
        }
    }
    ctx.postStep(64);
    std::sort(spans.begin(), spans.end(), [](const RowSpan& a, const RowSpan& b) {
        if (a.x0 != b.x0) return a.x0 < b.x0;
        if (a.x1 != b.x1) return a.x1 < b.x1;
        return a.firstRow < b.firstRow;
    });
    std::vector<Segment> segments;
    segments.reserve(spans.size());
    const std::int64_t q = ctx.PageSlope;
    for (const RowSpan& s : spans) {
        Segment g;
        g.x = static_cast<std::int32_t>((static_cast<std::int64_t>(s.x0 + s.x1) * 1024 + q * (s.firstRow + s.endRow)) / 2);
        g.width = (s.x1 - s.x0) * 1024;
        g.firstRow = s.firstRow;
        g.endRow = s.endRow;
        g.height = s.endRow - s.firstRow;
        g.ownHeight = g.height;
        segments.push_back(g);
    }
    return segments;
}

// The set bits of a word, computed in place (the baseline instruction set has no count instruction, and the
// library call costs more).
std::int32_t bitCount(std::uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<std::int32_t>((v * 0x0101010101010101ull) >> 56);
}

std::int32_t pixelOf(std::int32_t xFx) { return std::max(RoundDiv(xFx, 1024), 0); }

// Step 66: segments of neighbouring rows with matching width and x joined; every group becomes a segment.
std::vector<Segment> joinRows(RecognitionContext& ctx, std::vector<Segment> items) {
    const auto n = static_cast<std::int32_t>(items.size());
    if (n == 0) return {};
    StartMergeItems(ctx);
    for (std::int32_t i = 0; i < n; ++i) AddMergeItem(ctx, i);
    const auto& nodes = ctx.merge->MergeNodes;
    auto item = [&items](std::int32_t i) -> Segment& { return items[static_cast<std::size_t>(i)]; };
    const std::int32_t w = std::max(pct(ctx, kMaxStemRunPercent), (3 * ctx.LineThickness / 2 + 512) / 1024 + 1);
    auto distance = [&](std::int32_t a, std::int32_t b) -> std::int32_t {
        const Segment& last = item(nodes[static_cast<std::size_t>(a)].last);
        const Segment& ga = item(a);
        const Segment& gb = item(b);
        if (gb.firstRow != last.endRow) return kMergeNoDistance;
        const std::int64_t d = std::llabs(static_cast<std::int64_t>(ga.width) - gb.width) +
                               2 * std::llabs(static_cast<std::int64_t>(ga.x) - gb.x);
        return static_cast<std::int32_t>(std::min<std::int64_t>(d, kMergeNoDistance - 1));
    };
    auto reference = [&](std::int32_t head) { return GridPoint{pixelOf(item(head).x), item(head).firstRow}; };
    auto window = [&](std::int32_t head) {
        const Segment& last = item(nodes[static_cast<std::size_t>(head)].last);
        const std::int32_t x = RoundDiv(last.x, 1024);
        return GridRect{x - w, last.endRow, x + w + 1, last.endRow + 2};
    };
    auto join = [&](std::int32_t a, std::int32_t b) {
        Segment& ga = item(a);
        const Segment& gb = item(b);
        ga.x = heightWeightedMean(ga.x, ga.height, gb.x, gb.height);
        ga.width = heightWeightedMean(ga.width, ga.height, gb.width, gb.height);
        ga.height += gb.height;
    };
    RunMergeSetup(ctx, 8, distance, reference, window, 8);
    RunMerge(ctx, distance, join, window, nullptr, pct(ctx, kFirstJoinPercent) + kFirstJoinExtra);
    // The groups replace the items in place, in head order: first each head takes its chain's end row (a
    // head is no other chain's last), then the heads move to the front (the k-th head is item k or later).
    ForEachGroup(ctx, [&](std::int32_t head) { item(head).endRow = item(nodes[static_cast<std::size_t>(head)].last).endRow; });
    std::size_t groups = 0;
    ForEachGroup(ctx, [&](std::int32_t head) {
        Segment& g = items[groups++];
        g = item(head);
        g.ownHeight = g.height;
    });
    FreeMerge(ctx);
    items.resize(groups);
    return items;
}

// Second merger: segments chained across gaps into stem candidates, ordered by first row.
class SegmentChainer {
public:
    SegmentChainer(RecognitionContext& ctx, std::vector<Segment>& segments, const InkColumns& near)
        : ctx_(ctx), seg_(segments), near_(near) {
        const double s = ctx.PageSpacing;
        m_ = 0.02 * s + 500.0;
        m2_ = m_ * m_;
        inverseM_ = 1.0 / m_;
        o2_ = (0.01 * s + 250.0) * (0.01 * s + 250.0);
        gapLimit_ = 0.004 * s;
        whiteLimit_ = 0.0005 * s;
        sideReach_ = pct(ctx, kSideReachPercent);
        downReach_ = pct(ctx, kDownReachPercent);
        // Heights, of a segment or of a chain's segments together, stay within the page's rows.
        std::int32_t tallest = 1;
        for (const Segment& g : segments) tallest = std::max(tallest, g.height);
        const auto size = static_cast<std::size_t>(std::max(tallest, ctx.page.height)) + 1;
        recip_.assign(size, 0.0);
        lengthFactor_.assign(size, 0.0);
        for (std::size_t h = 1; h < size; ++h) {
            recip_[h] = 1.0 / static_cast<double>(h);
            lengthFactor_[h] = 3.0 / std::min(gapLimit_, 2.5 * static_cast<double>(h));
        }
    }

    const Segment& at(std::int32_t i) const { return seg_[static_cast<std::size_t>(i)]; }
    Segment& at(std::int32_t i) { return seg_[static_cast<std::size_t>(i)]; }
    std::int32_t next(std::int32_t node) const { return nodes()[static_cast<std::size_t>(node)].next; }
    std::int32_t last(std::int32_t head) const { return nodes()[static_cast<std::size_t>(head)].last; }

    // 1024 x max(G, C + D) over the gaps where the two chains take turns; the largest integer when one
    // segment starts inside the other chain's. The cheap terms come first: once the cost reaches bound the
    // search cannot take this pair, and the partial cost (not below bound) is returned.
    std::int32_t distance(std::int32_t a, std::int32_t b, std::int32_t bound) const {
        const Segment& ga = at(a);
        const Segment& gb = at(b);
        if (gb.firstRow < ga.firstRow) return kMergeNoDistance;
        const double limit = bound - 0.5;
        auto reached = [limit](double cost) { return 1024.0 * cost >= limit; };
        const std::int32_t lastA = last(a);
        // The cost is the largest of its terms, whatever their order: the white rows come before the
        // logarithms, as on noisy pages they often reach the bound alone.
        double cost = 0;
        double c = -1e300;
        if (gb.firstRow >= at(lastA).endRow) {
            // b starts below the end of a's last segment: a's chain, then b's, one gap between them.
            const Segment& u = at(lastA);
            cost = gapLength(u, gb);
            if (reached(cost)) return scaled(cost);
            if (whiteCost(u, gb, cost, limit, cost)) return scaled(cost);
            c = gapAlignment(u, gb);
        } else {
            gaps_.clear();
            std::int32_t p = a, q = b, previous = -1;
            bool previousFromA = false;
            while (p >= 0 || q >= 0) {
                const bool takeA = q < 0 || (p >= 0 && at(p).firstRow <= at(q).firstRow);
                const std::int32_t current = takeA ? p : q;
                if (previous >= 0 && previousFromA != takeA) {
                    if (at(current).firstRow < at(previous).endRow) return kMergeNoDistance;
                    gaps_.push_back({previous, current, gapLength(at(previous), at(current))});
                }
                previous = current;
                previousFromA = takeA;
                if (takeA)
                    p = next(p);
                else
                    q = next(q);
            }
            for (const Gap& gap : gaps_) cost = std::max(cost, gap.length);
            if (reached(cost)) return scaled(cost);
            for (const Gap& gap : gaps_)
                if (whiteCost(at(gap.above), at(gap.below), gap.length, limit, cost)) return scaled(cost);
            for (const Gap& gap : gaps_) c = std::max(c, gapAlignment(at(gap.above), at(gap.below)));
        }
        const double t = m2_ + (recip(gb.height) + recip(ga.height)) * o2_;
        const double d = 0.5 * std::log(t / m2_) + (std::abs(static_cast<double>(ga.width) - gb.width) / 2) / std::sqrt(t);
        return scaled(std::max(cost, c + d));
    }

    // Never above distance(a, b): when b starts below a's last segment the one gap between them gives G at
    // least its rows term, and C + D without the white rows. ln x >= 1 - 1 / x keeps the bound below the cost
    // without the logarithms; rounded down, it stays at or below the rounded cost whatever the last bits of
    // its arithmetic.
    std::int32_t lowerBound(std::int32_t a, std::int32_t b) const {
        const Segment& ga = at(a);
        const Segment& gb = at(b);
        if (gb.firstRow < ga.firstRow) return kMergeNoDistance;
        const Segment& lastA = at(last(a));
        if (gb.firstRow < lastA.endRow) {
            // b's first segment follows the last of a's that start above it, and must start below its end.
            std::int32_t before = a;
            for (std::int32_t n = next(a); n >= 0 && at(n).firstRow <= gb.firstRow; n = next(n)) before = n;
            return gb.firstRow < at(before).endRow ? kMergeNoDistance : 0;
        }
        const double g = (gb.firstRow - lastA.endRow) * lengthFactor(std::max(lastA.ownHeight, gb.ownHeight));
        // Both roots below are at least m, so c + d stays under 1 + (|width difference| / 2 + |x difference|)
        // / m: when g reaches that, the larger term is g and the roots are not needed.
        const double dw = std::abs(static_cast<double>(ga.width) - gb.width);
        const double dx = std::abs(static_cast<double>(lastA.x) - gb.x);
        if (g >= 1.0 + (0.5 * dw + dx) * inverseM_ + kBoundMargin) {
            const double v = 1024.0 * g;
            return v < kMergeNoDistance - 1.0 ? static_cast<std::int32_t>(v) : kMergeNoDistance - 1;
        }
        const double m2 = m2_;
        const double t = m2 + (recip(gb.height) + recip(ga.height)) * o2_;
        const double rt = 1.0 / std::sqrt(t);
        const double d = 0.5 * (1 - m2 * rt * rt) + dw * 0.5 * rt;
        const double centres = 0.5 * std::abs((gb.firstRow + gb.endRow) - (lastA.firstRow + lastA.endRow));
        const double j = 100.0 * centres * centres + (recip(lastA.ownHeight) + recip(gb.ownHeight)) * o2_ + m2;
        const double rj = 1.0 / std::sqrt(j);
        const double c = 0.5 * (1 - m2 * rj * rj) + dx * rj;
        const double v = 1024.0 * std::max(g, c + d);
        return v < kMergeNoDistance - 1.0 ? static_cast<std::int32_t>(v) : kMergeNoDistance - 1;
    }

    GridPoint reference(std::int32_t head) const { return GridPoint{pixelOf(at(head).x), at(head).firstRow}; }

    GridRect window(std::int32_t head) const {
        const Segment& first = at(head);
        const Segment& lastSeg = at(last(head));
        const std::int32_t x = RoundDiv((static_cast<std::int64_t>(first.x) + lastSeg.x) / 2, 1024);
        return GridRect{x - sideReach_, first.firstRow, x + sideReach_ + 1, lastSeg.endRow + downReach_ + 1};
    }

    void join(std::int32_t a, std::int32_t b) {
        Segment& ga = at(a);
        const Segment& gb = at(b);
        ga.width = heightWeightedMean(ga.width, ga.height, gb.width, gb.height);
        ga.height += gb.height;
    }

    int order(std::int32_t a, std::int32_t b) const {
        const std::int32_t ra = at(a).firstRow, rb = at(b).firstRow;
        return ra < rb ? -1 : ra > rb ? 1 : 0;
    }

private:
    const std::vector<MergeState::Node>& nodes() const { return ctx_.merge->MergeNodes; }
    double recip(std::int32_t h) const { return recip_[static_cast<std::size_t>(h)]; }
    double lengthFactor(std::int32_t h) const { return lengthFactor_[static_cast<std::size_t>(h)]; }

    // 1024 x cost rounded, at most the largest integer less one.
    static std::int32_t scaled(double cost) {
        const double v = 1024.0 * cost;
        if (!(v < kMergeNoDistance - 1.0)) return kMergeNoDistance - 1;
        // Half away from zero; for the costs, never negative, the truncation of v + 0.5.
        return v >= 0 ? static_cast<std::int32_t>(v + 0.5) : static_cast<std::int32_t>(platform::roundHalfAway(v));
    }

    // How far the two segments' x differ for the length of the gap between them. The distance of their row
    // centres is in pixels, the x values and m, o in 1/1024 pixel, as the formula reads.
    double gapAlignment(const Segment& s1, const Segment& s2) const {
        const double centres = std::abs((s2.firstRow + s2.endRow) / 2.0 - (s1.firstRow + s1.endRow) / 2.0);
        const double j = (10.0 * centres) * (10.0 * centres) + (recip(s1.ownHeight) + recip(s2.ownHeight)) * o2_ + m2_;
        return 0.5 * std::log(j / m2_) + std::abs(static_cast<double>(s1.x) - s2.x) / std::sqrt(j);
    }

    // The gap's rows term: 3 g / min(0.004 S, 2.5 x the taller segment's height).
    double gapLength(const Segment& s1, const Segment& s2) const {
        const double larger = std::max(s1.ownHeight, s2.ownHeight);
        return 3.0 * (s2.firstRow - s1.endRow) / std::min(gapLimit_, 2.5 * larger);
    }

    // The white rows' term of the gap from u to v (rows with no ink at or beside the gap line): cost becomes
    // max(cost, length + 3 w / min(0.0005 S, the smaller segment's height)) for w white rows, or true is
    // returned as soon as that reaches the bound (cost then holds a value that reaches it). The rows are
    // walked up to an estimate of the count that reaches the bound, then one white row at a time.
    bool whiteCost(const Segment& u, const Segment& v, double length, double limit, double& cost) const {
        const std::int32_t rows = v.firstRow - u.endRow;
        if (rows <= 0) return false;
        const double smaller = std::min(u.ownHeight, v.ownHeight);
        const double divisor = std::min(whiteLimit_, smaller);
        auto costAfter = [&](std::int32_t w) { return std::max(cost, length + 3.0 * w / divisor); };
        const double estimate = (limit * (1.0 / 1024.0) - length) * divisor * (1.0 / 3.0);
        std::int32_t stop = estimate < rows ? std::max(static_cast<std::int32_t>(estimate) - 1, 1) : rows + 1;
        GapLine line(u, v, ctx_.PageSlope);
        const std::int32_t y1 = v.firstRow;
        // The line's column stays within one of its ends' columns (its x is rounded once per row): rows
        // without ink near any column of that range are white, 64 rows read at a time.
        const std::int32_t c0 = line.columnAt(u.endRow), c1 = line.columnAt(y1 - 1);
        const std::int32_t low = std::min(c0, c1) - 1, high = std::max(c0, c1) + 1;
        const bool banded = near_.holdsRows(u.endRow, y1) && high - low < kBandedColumns;
        const InkColumns::RowReader reader = near_.rowReader();
        std::int32_t y = u.endRow, white = 0;
        for (;;) {
            if (banded) {
                while (y < y1 && white < stop) {
                    const std::int32_t end = std::min(y1, (y | 63) + 1);
                    const std::uint64_t rowsMask = (~std::uint64_t{0} << (y & 63)) & (~std::uint64_t{0} >> (63 - ((end - 1) & 63)));
                    std::uint64_t inked = near_.anyColumn(low, high, y >> 6) & rowsMask;
                    const std::int32_t sure = end - y - bitCount(inked);
                    if (white + sure >= stop) {
                        // Enough white rows whatever the other rows hold.
                        const double after = costAfter(white + sure);
                        if (1024.0 * after >= limit) {
                            cost = after;
                            return true;
                        }
                    }
                    white += sure;
                    if (end - y - sure > kSeekRows) {
                        line.seek(y);
                        for (; y < end; ++y, line.next()) white += inked >> (y & 63) & 1u && !reader.at(line.column(), y) ? 1 : 0;
                    } else {
                        const std::int32_t base = y & ~63;
                        for (; inked != 0; inked &= inked - 1) {
                            const std::int32_t r = base + __builtin_ctzll(inked);
                            white += reader.at(line.columnAt(r), r) ? 0 : 1;
                        }
                        y = end;
                    }
                }
            } else {
                for (; y < y1 && white < stop; ++y, line.next())
                    if (!near_.at(line.column(), y)) ++white;
            }
            if (white == 0) return false;
            const double after = costAfter(white);
            if (1024.0 * after >= limit) {
                cost = after;
                return true;
            }
            if (y >= y1) {
                cost = after;
                return false;
            }
            stop = white + 1;
        }
    }

    // The line through a gap, row by row from the first gap row. Decision: it runs from the last row of the
    // segment above to the first row of the one below, its x interpolated between theirs (s1.x + (s2.x - s1.x)
    // k / (gap + 1) at the k-th gap row, rounded half away from zero) and turned into a page column with the
    // slope at each row. The rounded quotient is stepped with its remainder.
    class GapLine {
    public:
        GapLine(const Segment& s1, const Segment& s2, std::int32_t slope)
            : divisor_(s2.firstRow - s1.endRow + 1), x0_(s1.x), sign_(s2.x >= s1.x ? 1 : -1),
              step_(std::llabs(static_cast<std::int64_t>(s2.x) - s1.x)), slope_(slope), firstRow_(s1.endRow) {
            std::int64_t quotient = divide(step_);
            stepRest_ = step_ - quotient * divisor_;
            carry_ = sign_;
            stepPosition_ = sign_ * quotient - slope;
            // The first row's quotient: (step + divisor / 2) / divisor, from step's quotient and remainder.
            rest_ = stepRest_ + divisor_ / 2;
            if (rest_ >= divisor_) {
                rest_ -= divisor_;
                ++quotient;
            }
            position_ = x0_ + sign_ * quotient - static_cast<std::int64_t>(slope) * s1.endRow;
        }
        // Moves to gap row y.
        void seek(std::int32_t y) {
            const std::int64_t n = (y - firstRow_ + 1) * step_ + divisor_ / 2;
            const std::int64_t quotient = divide(n);
            rest_ = n - quotient * divisor_;
            position_ = x0_ + sign_ * quotient - slope_ * y;
        }
        // The column at gap row y, computed afresh: the k-th gap row's quotient is (k step + divisor / 2) /
        // divisor.
        std::int32_t columnAt(std::int32_t y) const {
            const std::int64_t k = y - firstRow_ + 1;
            const std::int64_t quotient = divide(k * step_ + divisor_ / 2);
            return static_cast<std::int32_t>((x0_ + sign_ * quotient - slope_ * y) >> 10);
        }
        std::int32_t column() const { return static_cast<std::int32_t>(position_ >> 10); }
        // The remainder's carry comes at no pattern a branch could follow: it is masked in.
        void next() {
            rest_ += stepRest_;
            const std::int64_t over = -static_cast<std::int64_t>(rest_ >= divisor_);
            rest_ -= divisor_ & over;
            position_ += stepPosition_ + (carry_ & over);
        }

    private:
        // n / divisor for n >= 0, in 32 bits when n fits.
        std::int64_t divide(std::int64_t n) const {
            if (n <= std::numeric_limits<std::uint32_t>::max())
                return static_cast<std::uint32_t>(n) / static_cast<std::uint32_t>(divisor_);
            return n / divisor_;
        }

        std::int64_t divisor_;
        std::int64_t x0_, sign_, step_, slope_;
        std::int32_t firstRow_;
        std::int64_t rest_ = 0, stepRest_ = 0, carry_ = 0, position_ = 0, stepPosition_ = 0;
    };

    RecognitionContext& ctx_;
    std::vector<Segment>& seg_;
    const InkColumns& near_;
    double m_ = 0, m2_ = 0, inverseM_ = 0, o2_ = 0, gapLimit_ = 0, whiteLimit_ = 0;
    static constexpr double kBoundMargin = 1e-6;  // above the rounding of the terms compared
    std::int32_t sideReach_ = 0, downReach_ = 0;
    struct Gap {
        std::int32_t above, below;
        double length;
    };
    mutable std::vector<Gap> gaps_;  // reused by every distance
    std::vector<double> recip_;         // 1 / h for the heights of the page
    std::vector<double> lengthFactor_;  // 3 / min(0.004 S, 2.5 h), the rows term's factor
};

struct ChainDistance {
    const SegmentChainer* chain;
    std::int32_t operator()(std::int32_t a, std::int32_t b, std::int32_t bound) const { return chain->distance(a, b, bound); }
    std::int32_t lowerBound(std::int32_t a, std::int32_t b) const { return chain->lowerBound(a, b); }
};

// Smooths count profile values with the Gaussian of sigma pixels. Decision: sigma is 50% of the spacing in
// whole pixels, as engine lengths are; no mirroring (rows beyond the profile read the mean).
void smoothProfile(std::int32_t* profile, std::int32_t count, double sigma) {
    constexpr double kNarrowLimit = 8.0;
    constexpr double kWideLimit = 255.0;
    if (count < 1 || sigma <= 0) return;
    if (sigma <= kNarrowLimit)
        SmoothProfile(count, false, sigma, profile);
    else
        SmoothProfileWide(profile, std::min(sigma, kWideLimit), false, count);
}

// How far the smoothing with sigma spreads a value: a profile that is zero beyond `reach` rows of its ink
// stays zero there. Measured on the largest value the smoothing takes without scaling it down (every
// weight of a kernel is at least 1, so nothing within the kernels' reach rounds away); -1 when it spreads
// beyond the test profile.
std::int32_t smoothingReach(double sigma) {
    constexpr std::int32_t kHalf = 1024;
    constexpr std::int32_t kImpulse = (1 << 20) - 1;
    std::vector<std::int32_t> probe(2 * kHalf + 1, 0);
    probe[kHalf] = kImpulse;
    smoothProfile(probe.data(), static_cast<std::int32_t>(probe.size()), sigma);
    if (probe.front() != 0 || probe.back() != 0) return -1;
    std::int32_t reach = 0;
    for (std::int32_t d = 1; d <= kHalf; ++d)
        if (probe[static_cast<std::size_t>(kHalf - d)] != 0 || probe[static_cast<std::size_t>(kHalf + d)] != 0) reach = d;
    return reach;
}

// The cross-section's 11 sample positions relative to the stem's x (22.10), for a stem of width widthFx.
using SampleOffsets = std::array<std::int64_t, 11>;
SampleOffsets sampleOffsets(const RecognitionContext& ctx, std::int32_t widthFx) {
    const std::int64_t a = widthFx / 2;
    const std::int64_t c = (static_cast<std::int64_t>(widthFx) + ctx.PageSpacing / 3) / 2;
    const std::int64_t side = c - a;
    return {-a - platform::divRoundHalfAway(5 * side, 6), -a - platform::divRoundHalfAway(3 * side, 6),
            -a - platform::divRoundHalfAway(side, 6),     -platform::divRoundHalfAway(4 * a, 5),
            -platform::divRoundHalfAway(2 * a, 5),        0,
            platform::divRoundHalfAway(2 * a, 5),         platform::divRoundHalfAway(4 * a, 5),
            a + platform::divRoundHalfAway(side, 6),      a + platform::divRoundHalfAway(3 * side, 6),
            a + platform::divRoundHalfAway(5 * side, 6)};
}

// The evidence of each of the 2^11 ink patterns of the samples (bit i: sample i is ink): the best template's
// cost, biased, through the evidence curve. Computed once; each value as the row's own computation gives it.
const std::array<double, 2048>& evidenceByPattern() {
    static const std::array<double, 2048> table = [] {
        std::array<double, 2048> t{};
        for (std::size_t pattern = 0; pattern < t.size(); ++pattern) {
            std::int32_t best = std::numeric_limits<std::int32_t>::max();
            for (std::size_t k = 0; k < kTemplates.size(); ++k) {
                std::int32_t sum = kTemplateBias[k];
                for (std::size_t i = 0; i < 11; ++i) {
                    const std::int32_t sample = (pattern >> i) & 1u ? kSampleInk : 0;
                    sum += kSampleCost[static_cast<std::size_t>(std::abs(sample - kTemplates[k][i]))];
                }
                best = std::min(best, sum);
            }
            t[pattern] = 1.0 / (kEvidenceA * std::exp(-(kEvidenceCentre - best) / kEvidenceScale) + kEvidenceB);
        }
        return t;
    }();
    return table;
}

double maxEvidence() {
    static const double most = *std::max_element(evidenceByPattern().begin(), evidenceByPattern().end());
    return most;
}

double rowEvidence(const RecognitionContext& ctx, const SampleOffsets& offsets, std::int32_t xFx, std::int32_t y) {
    std::size_t pattern = 0;
    for (std::size_t i = 0; i < offsets.size(); ++i)
        pattern |= static_cast<std::size_t>(ink(ctx, pageColumn(ctx, xFx + offsets[i], y), y)) << i;
    return evidenceByPattern()[pattern];
}

void fileStem(RecognitionContext& ctx, std::int32_t index) {
    const Stem& s = ctx.stems.stems[static_cast<std::size_t>(index)];
    AddEndpoint(ctx, s.TopX, s.Top, kEndpointStemFirst, index);
    AddEndpoint(ctx, s.BottomX, s.Bottom, kEndpointStemLast, index);
}

// One candidate: profile, evidence, ends, scores; stored when both scores pass.
void makeStem(RecognitionContext& ctx, SegmentChainer& chain, const InkColumns& near, std::int32_t head) {
    const Segment& g = chain.at(head);
    if (g.height <= kMinRows) return;
    const std::int32_t first = g.firstRow;
    const std::int32_t end = chain.at(chain.last(head)).endRow;
    std::int64_t sum = 0, weight = 0;
    for (std::int32_t n = head; n >= 0; n = chain.next(n)) {
        sum += static_cast<std::int64_t>(chain.at(n).x) * chain.at(n).ownHeight;
        weight += chain.at(n).ownHeight;
    }
    const auto mean = static_cast<std::int32_t>(platform::divRoundHalfAway(sum, weight));
    const std::int32_t middle = (first + end) / 2;
    const std::int32_t staff = NearestStaff(ctx, middle, pageColumn(ctx, mean, middle));
    const double s = StaffAt(ctx, staff).Spacing / 1024.0;
    if (!(s > 0)) return;
    const double rows = end - first;
    // A row's evidence is at most the best pattern's: when even that much leaves the shape score (whose
    // first term falls as the evidence grows, its second never below 0) a point beyond the rejection, the
    // group needs no profile.
    const double most = rows * maxEvidence() * (1 + 1e-9);
    if (kShapeWeight * std::log(std::exp(-kShapeSteepness * (most / s - kShapeMinSpacings)) + 1) >= kRejectScore + 1) return;
    const std::int32_t margin = pct(ctx, kProfileMarginPercent);
    const std::int32_t pf = std::max(first - margin, 0);
    const std::int32_t pe = std::min(end + margin, ctx.page.height);
    std::vector<std::int32_t>& profile = ctx.stems.profile;
    std::fill(profile.begin() + pf, profile.begin() + pe, 0);
    bool straight = true;  // every segment at the mean: the profile is zero and stays so when smoothed
    for (std::int32_t n = head; n >= 0; n = chain.next(n)) {
        const Segment& s = chain.at(n);
        straight = straight && s.x == mean;
        for (std::int32_t y = std::max(s.firstRow, pf); y < std::min(s.endRow, pe); ++y)
            profile[static_cast<std::size_t>(y)] = s.x - mean;
    }
    // Rows farther than the smoothing's reach from the group stay at 0: only the rows near it are smoothed.
    const std::int32_t reach = ctx.stems.smoothingReach;
    const std::int32_t sf = reach < 0 ? pf : std::max(pf, first - reach);
    const std::int32_t se = reach < 0 ? pe : std::min(pe, end + reach);
    if (!straight) smoothProfile(profile.data() + sf, se - sf, pct(ctx, kSmoothPercent));
    for (std::int32_t y = pf; y < pe; ++y) profile[static_cast<std::size_t>(y)] += mean;
    auto xAt = [&](std::int32_t y) { return profile[static_cast<std::size_t>(y)]; };

    double evidence = 0;
    const SampleOffsets offsets = sampleOffsets(ctx, g.width);
    for (std::int32_t y = first; y < end; ++y) evidence += rowEvidence(ctx, offsets, xAt(y), y);
    const std::int32_t shape = RoundToInt(kShapeWeight * std::log(std::exp(-kShapeSteepness * (evidence / s - kShapeMinSpacings)) + 1) +
                                          kFillWeight * (1 - evidence / rows) * (1 - evidence / rows));
    if (shape >= kRejectScore) return;

    std::int32_t top = first;
    while (top - 1 >= pf && near.at(pageColumn(ctx, xAt(top - 1), top - 1), top - 1)) --top;
    std::int32_t bottom = end - 1;
    while (bottom + 1 < pe && near.at(pageColumn(ctx, xAt(bottom + 1), bottom + 1), bottom + 1)) ++bottom;
    std::int32_t score = RoundToInt(kLengthWeight * std::log(std::exp(-kLengthSteepness * ((bottom - top) / s - kLengthMinSpacings)) + 1));
    score = std::max(score, shape);
    if (score >= kRejectScore) return;

    std::int32_t longest = 0, run = 0;
    for (std::int32_t y = top; y <= bottom; ++y) {
        run = near.at(pageColumn(ctx, xAt(y), y), y) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    Stem stem;
    stem.Top = top;
    stem.TopX = pageColumn(ctx, xAt(top), top);
    stem.Bottom = bottom;
    stem.BottomX = pageColumn(ctx, xAt(bottom), bottom);
    stem.Width = g.width;
    stem.Score = score;
    stem.LongestGap = static_cast<std::int32_t>(kGapScale * longest / s);
    // A stem whose ends lie off the page (a profile pulled out by its smoothing) cannot be filed.
    if (!ctx.page.inside(stem.TopX, stem.Top) || !ctx.page.inside(stem.BottomX, stem.Bottom)) return;
    AppendGrowing(ctx, ctx.stems.stems, stem, kGrowRecords);
    fileStem(ctx, static_cast<std::int32_t>(ctx.stems.stems.size() - 1));
}

Stem& stemAt(RecognitionContext& ctx, std::int32_t stem) {
    EngineCheck(stem >= 0 && static_cast<std::size_t>(stem) < ctx.stems.stems.size(), "stem index out of range");
    return ctx.stems.stems[static_cast<std::size_t>(stem)];
}

}  // namespace

double StemRowEvidence(const RecognitionContext& ctx, std::int32_t xFx, std::int32_t y, std::int32_t widthFx) {
    return rowEvidence(ctx, sampleOffsets(ctx, widthFx), xFx, y);
}

const char* FindStems(RecognitionContext& ctx, std::int32_t) {
    StemState& st = ctx.stems;
    EngineCheck(!st.allocated, "stem list allocated twice");
    std::vector<Segment> segments = collectSegments(ctx);
    ctx.postStep(65);
    segments = joinRows(ctx, std::move(segments));
    ctx.postStep(66);

    const InkColumns near(ctx, true);
    SegmentChainer chain(ctx, segments, near);
    const auto count = static_cast<std::int32_t>(segments.size());
    StartMergeItems(ctx);
    for (std::int32_t i = 0; i < count; ++i) AddMergeItem(ctx, i);
    const ChainDistance distance{&chain};
    auto reference = [&chain](std::int32_t head) { return chain.reference(head); };
    auto window = [&chain](std::int32_t head) { return chain.window(head); };
    auto join = [&chain](std::int32_t a, std::int32_t b) { chain.join(a, b); };
    auto order = [&chain](std::int32_t a, std::int32_t b) { return chain.order(a, b); };
    if (count > 0) {
        RunMergeSetup(ctx, 8, distance, reference, window, 8);
        RunMerge(ctx, distance, join, window, order, kSecondJoin);
    }
    ctx.postStep(67);

    st.allocated = true;
    st.smoothingReach = smoothingReach(pct(ctx, kSmoothPercent));
    try {
        st.stems.reserve(static_cast<std::size_t>(CountGroups(ctx)));
        st.profile.assign(static_cast<std::size_t>(std::max(ctx.page.height, 1)), 0);
    } catch (const std::bad_alloc&) {
        if (ctx.AllocFailureHandler) ctx.AllocFailureHandler("stem list allocation failed");
        InternalFailure("stem list allocation failed");
    }
    ctx.postStep(68);
    ForEachGroup(ctx, [&](std::int32_t head) { makeStem(ctx, chain, near, head); });
    ctx.postStep(69);
    FreeMerge(ctx);
    st.profile = {};
    st.stems.shrink_to_fit();
    return nullptr;
}

std::int32_t StemCount(const RecognitionContext& ctx) { return static_cast<std::int32_t>(ctx.stems.stems.size()); }

const Stem& StemAt(const RecognitionContext& ctx, std::int32_t stem) {
    EngineCheck(stem >= 0 && static_cast<std::size_t>(stem) < ctx.stems.stems.size(), "stem index out of range");
    return ctx.stems.stems[static_cast<std::size_t>(stem)];
}

StemEnd GetStemTop(const RecognitionContext& ctx, std::int32_t stem) {
    const Stem& s = StemAt(ctx, stem);
    return {s.Top, s.TopX};
}

StemEnd GetStemBottom(const RecognitionContext& ctx, std::int32_t stem) {
    const Stem& s = StemAt(ctx, stem);
    return {s.Bottom, s.BottomX};
}

std::int32_t GetStemScore(const RecognitionContext& ctx, std::int32_t stem) { return StemAt(ctx, stem).Score; }

void UnindexStem(RecognitionContext& ctx, std::int32_t stem) {
    stemAt(ctx, stem);
    RemoveEndpoint(ctx, kEndpointStemFirst, stem);
    RemoveEndpoint(ctx, kEndpointStemLast, stem);
}

std::pair<std::int32_t, std::int32_t> SplitStem(RecognitionContext& ctx, std::int32_t stem, std::int32_t row) {
    const Stem old = stemAt(ctx, stem);
    EngineCheck(row >= old.Top && row < old.Bottom, "stem split outside the stem");
    const std::int64_t rows = old.Bottom - old.Top;
    auto xAt = [&](std::int32_t y) {
        return old.TopX + static_cast<std::int32_t>(
                              platform::divRoundHalfAway(static_cast<std::int64_t>(old.BottomX - old.TopX) * (y - old.Top), rows));
    };
    Stem upper = old, lower = old;
    upper.Bottom = row;
    upper.BottomX = xAt(row);
    lower.Top = row + 1;
    lower.TopX = xAt(row + 1);
    // The list was shrunk to its count after step 69: it grows here.
    AppendGrowing(ctx, ctx.stems.stems, upper, kGrowRecords);
    const auto first = static_cast<std::int32_t>(ctx.stems.stems.size() - 1);
    AppendGrowing(ctx, ctx.stems.stems, lower, kGrowRecords);
    const auto second = first + 1;
    fileStem(ctx, first);
    fileStem(ctx, second);
    return {first, second};
}

void StemOutline(const RecognitionContext& ctx, std::int32_t stem, Outline& outline) {
    const Stem& s = StemAt(ctx, stem);
    const std::int32_t half = RoundDiv(s.Width, 2048) + 1;
    const OutlinePoint topLeft{s.Top - 1, s.TopX - half}, topRight{s.Top - 1, s.TopX + half};
    const OutlinePoint bottomLeft{s.Bottom + 1, s.BottomX - half}, bottomRight{s.Bottom + 1, s.BottomX + half};
    outline.triangles.push_back({{topLeft, topRight, bottomRight}});
    outline.triangles.push_back({{topLeft, bottomRight, bottomLeft}});
}

void FreeStems(RecognitionContext& ctx) { ctx.stems = StemState{}; }

}  // namespace recognition
