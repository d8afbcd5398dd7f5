#include "recognition/strokes/slurs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/core/rounding.h"
#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/frame/stage_helpers.h"
#include "recognition/page/column_chains.h"
#include "recognition/page/components.h"
#include "recognition/page/probes.h"
#include "recognition/staff/ledger_lines.h"
#include "recognition/staff/staff_records.h"

namespace recognition {

namespace {

// Lengths are percentages of the page spacing S.
constexpr std::int32_t kMinSlurRunPercent = 10;     // runs thinner than this are noise
constexpr std::int32_t kMaxSlurRunPercent = 120;    // runs taller than this are no slur
constexpr std::int32_t kChainSlackPercent = 10; // neighbouring runs: |dy0| + |dy1| below this + 2
constexpr std::int32_t kChainSlackExtra = 2;
constexpr std::int32_t kChainRows = 16;         // rows searched above and below the last run's top
constexpr std::int32_t kMinChainPercent = 100;  // chains of at most this many runs are not traced
constexpr std::int32_t kSlopePercent = 133;     // columns that give the slope at an end
constexpr std::int32_t kCurvePercent = 300;     // columns that give the curvature at an end
constexpr std::int32_t kAnchorPercent = 50;     // columns whose mean centre the predicted line passes through
constexpr std::int32_t kSlurReachPercent = 100;     // columns looked at beyond an end
constexpr std::int32_t kOffLinePercent = 40;    // a run's centre lies at most this far from the prediction
constexpr std::int32_t kShortPercent = 150;     // up to this length a slur scores at least 1023
constexpr std::int32_t kBlendPercent = 400;     // up to this length a good score is blended towards 1023
constexpr std::int32_t kStraightPercent = 15;   // in hundredths of S: the straightness bound for long curves
constexpr double kStraightPerColumn = 0.02;
constexpr std::int32_t kTooStraight = 3000;
constexpr std::int32_t kAcceptLimit = 1024;
constexpr std::int32_t kShortScore = 1023;
constexpr std::int32_t kThicknessWeight = 2500;
constexpr std::int32_t kThicknessAllowance = 250;
constexpr std::int32_t kSidedWeight = 2000;
constexpr std::size_t kSlurGrowth = 100;

// Sums of y0 + y1 over the traced columns while one end is extended: from the fixed end up to each column,
// so that the mean centre of any stretch next to the moving end is a difference of two sums.
class CentreSums {
public:
    CentreSums(const SlurState& st, std::vector<std::int64_t>& sums, std::int32_t fixedEnd, std::int32_t end, std::int32_t dir)
        : st_(st), sums_(sums), dir_(dir) {
        at(fixedEnd - dir) = 0;
        for (std::int32_t x = fixedEnd; x != end + dir; x += dir) extend(x);
    }
    // Adds column x, the next one beyond the current end.
    void extend(std::int32_t x) {
        const SlurColumn& c = st_.work[static_cast<std::size_t>(x)];
        at(x) = at(x - dir_) + c.y0 + c.y1;
    }

    struct Mean {
        double centre = 0;
        double column = 0;
    };
    // Mean centre and mean column of `count` columns from `from` back towards the fixed end.
    Mean meanOver(std::int32_t from, std::int32_t count) const {
        const std::int64_t sum = (at(from) - at(from - dir_ * count)) * dir_ * dir_;
        const std::int64_t columns = static_cast<std::int64_t>(count) * from - dir_ * static_cast<std::int64_t>(count) * (count - 1) / 2;
        return {static_cast<double>(sum) / 2.0 / count, static_cast<double>(columns) / count};
    }

private:
    // Sums are kept one column past each page edge: column x at index x + 1.
    std::int64_t& at(std::int32_t x) const { return sums_[static_cast<std::size_t>(x + 1)]; }
    const SlurState& st_;
    std::vector<std::int64_t>& sums_;
    std::int32_t dir_;
};

// The line predicted beyond an end: slope from the two halves of the last columns, bent by the curvature
// of the last quarters, through the mean centre of the columns next to the end. Decision: the curvature is
// the second difference of the mean centres of the three quarters of the span next to the end (a quarter
// apart), so that 4 / span^2 x span turns it into the change of slope over a quarter.
struct EndLine {
    double slope = 0;
    CentreSums::Mean anchor;
    double at(std::int32_t x) const { return anchor.centre + slope * (x - anchor.column); }
};

EndLine endLine(const RecognitionContext& ctx, const CentreSums& sums, std::int32_t end, std::int32_t dir, std::int32_t span) {
    EndLine line;
    const std::int32_t slopeSpan = std::min(pct(ctx, kSlopePercent), span);
    const std::int32_t half = slopeSpan / 2;
    if (half >= 1) {
        const CentreSums::Mean nearHalf = sums.meanOver(end, half);
        const CentreSums::Mean farHalf = sums.meanOver(end - dir * half, slopeSpan - half);
        if (nearHalf.column != farHalf.column)
            line.slope = (nearHalf.centre - farHalf.centre) / (nearHalf.column - farHalf.column);
    }
    const std::int32_t curveSpan = std::min(pct(ctx, kCurvePercent), span);
    const std::int32_t quarter = curveSpan / 4;
    if (quarter >= 1) {
        const double q1 = sums.meanOver(end, quarter).centre;
        const double q2 = sums.meanOver(end - dir * quarter, quarter).centre;
        const double q3 = sums.meanOver(end - dir * 2 * quarter, quarter).centre;
        const double second = q1 - 2 * q2 + q3;
        line.slope += dir * second * 4.0 / (static_cast<double>(curveSpan) * curveSpan) * curveSpan;
    }
    line.anchor = sums.meanOver(end, std::max(std::min(pct(ctx, kAnchorPercent), span), 1));
    return line;
}

bool inkAcross(const RecognitionContext& ctx, std::int32_t x, std::int32_t t) {
    return ctx.page.blackAt(x, t - 1) || ctx.page.blackAt(x, t) || ctx.page.blackAt(x, t + 1);
}

// Extends the traced columns beyond `end` in direction dir while a run continues the predicted curve;
// returns the new end.
std::int32_t extendSlur(RecognitionContext& ctx, SlurState& st, std::int32_t end, std::int32_t other, std::int32_t dir) {
    const std::int32_t reach = pct(ctx, kSlurReachPercent);
    const std::int32_t offLine = pct(ctx, kOffLinePercent);
    const std::int32_t width = ctx.page.width;
    CentreSums sums(st, st.centreSums, other, end, dir);
    for (;;) {
        const std::int32_t span = std::abs(end - other) + 1;
        const EndLine line = endLine(ctx, sums, end, dir, span);
        const double mean = static_cast<double>(st.heightSum) / st.filled;
        const std::int32_t low = RoundToInt(2.0 * mean / 3.0), high = RoundToInt(5.0 * mean / 4.0);
        bool accepted = false;
        for (std::int32_t i = 1; i < reach; ++i) {
            const std::int32_t x = end + dir * i;
            if (x < 0 || x >= width) return end;
            const std::int32_t t = RoundToInt(line.at(x));
            const std::int32_t run = ctx.page.blackAt(x, t) ? FindVerticalRun(ctx, x, t) : -1;
            if (run >= 0) {
                const VerticalRun& r = ctx.VerticalRuns[static_cast<std::size_t>(run)];
                const std::int32_t h = r.y1 - r.y0;
                if (!r.OnLine && h >= low && h <= high && std::abs((r.y0 + r.y1) / 2.0 - t) <= offLine) {
                    const SlurColumn& from = st.work[static_cast<std::size_t>(end)];
                    for (std::int32_t k = 1; k < i; ++k) {
                        SlurColumn& c = st.work[static_cast<std::size_t>(end + dir * k)];
                        c.y0 = from.y0 + RoundDiv(static_cast<std::int64_t>(r.y0 - from.y0) * k, i);
                        c.y1 = from.y1 + RoundDiv(static_cast<std::int64_t>(r.y1 - from.y1) * k, i);
                        c.interpolated = 1;
                    }
                    st.work[static_cast<std::size_t>(x)] = {r.y0, r.y1, 0};
                    for (std::int32_t k = 1; k <= i; ++k) sums.extend(end + dir * k);
                    st.heightSum += h;
                    ++st.filled;
                    end = x;
                    accepted = true;
                    break;
                }
            }
            auto emptyAt = [&](std::int32_t k) {
                const std::int32_t xk = end + dir * k;
                return !inkAcross(ctx, xk, RoundToInt(line.at(xk)));
            };
            if (emptyAt(i) && emptyAt(2 * i) && emptyAt(3 * i)) return end;
        }
        if (!accepted) return end;
    }
}

// A slur drawn from one staff to another bends both ways: an S that crosses the line between its ends once,
// in the middle half of its columns. Such a curve scores as the worse of its two arcs, split at the crossing
// nearest the middle, when both are long arcs (scoring below kShortScore); any other curve scores
// kTooStraight here.
std::int32_t sCurveScore(std::span<const SlurColumn> columns, std::int64_t heightSum, std::int32_t filled,
                         std::int32_t spacingFx) {
    const auto n = static_cast<std::int32_t>(columns.size());
    if (n < 8) return kTooStraight;
    const auto centre = [&](std::int32_t i) {
        const SlurColumn& c = columns[static_cast<std::size_t>(i)];
        return static_cast<std::int64_t>(c.y0) + c.y1;
    };
    // Side of column i against the chord, in units that keep the sums exact.
    const std::int64_t first = centre(0), last = centre(n - 1);
    const auto side = [&](std::int32_t i) {
        const std::int64_t d = centre(i) * (n - 1) - (first * (n - 1 - i) + last * i);
        return (d > 0) - (d < 0);
    };
    // Crossings: where the side changes; a stretch of columns on the chord between the sides splits in its
    // middle.
    std::int32_t split = -1, lastSide = 0, lastSideAt = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t now = side(i);
        if (now == 0) continue;
        const std::int32_t crossing = (lastSideAt + i + 1) / 2;
        if (lastSide != 0 && now != lastSide && crossing > n / 4 && crossing <= 3 * n / 4 &&
            (split < 0 || std::abs(2 * crossing - n) < std::abs(2 * split - n)))
            split = crossing;
        lastSide = now;
        lastSideAt = i;
    }
    if (split < 0) return kTooStraight;
    // Half of the own runs' heights and count to each arc.
    const std::int32_t leftScore = SlurScore(columns.first(static_cast<std::size_t>(split)), heightSum / 2,
                                             std::max(filled / 2, 1), spacingFx);
    const std::int32_t rightScore = SlurScore(columns.subspan(static_cast<std::size_t>(split - 1)), heightSum / 2,
                                              std::max(filled / 2, 1), spacingFx);
    const std::int32_t score = std::max(leftScore, rightScore);
    return score < kShortScore ? score : kTooStraight;
}

void storeSlur(RecognitionContext& ctx, SlurState& st, std::int32_t left, std::int32_t right) {
    const std::span<const SlurColumn> columns(st.work.data() + left, static_cast<std::size_t>(right - left + 1));
    std::int32_t score = SlurScore(columns, st.heightSum, st.filled, ctx.PageSpacing);
    if (score >= kAcceptLimit) score = std::min(score, sCurveScore(columns, st.heightSum, st.filled, ctx.PageSpacing));
    if (score >= kAcceptLimit) return;
    Slur slur;
    slur.columns.assign(columns.begin(), columns.end());
    slur.Score = score;
    slur.StartX = left;
    slur.EndX = right;
    const SlurColumn& first = columns.front();
    const SlurColumn& last = columns.back();
    slur.StartY = (first.y0 + first.y1) / 2;
    slur.EndY = (last.y0 + last.y1) / 2;
    slur.MinY0 = first.y0;
    slur.MaxY1 = first.y1;
    for (const SlurColumn& c : columns) {
        slur.MinY0 = std::min(slur.MinY0, c.y0);
        slur.MaxY1 = std::max(slur.MaxY1, c.y1);
    }
    // Sums y0 + y1 keep the half pixels of the centres.
    const std::int32_t middle = (left + right) / 2;
    const SlurColumn& mid = st.work[static_cast<std::size_t>(middle)];
    const std::int64_t dx = right - left;
    const std::int64_t ys = first.y0 + first.y1, ye = last.y0 + last.y1, ym = mid.y0 + mid.y1;
    slur.Above = dx > 0 && ym * dx < ys * dx + (ye - ys) * (middle - left) ? 1 : 0;
    const std::int64_t midY = (mid.y0 + mid.y1) / 2;
    const std::int64_t sx = 2 * static_cast<std::int64_t>(middle) - left - right;
    const std::int64_t sy = 2 * midY - slur.StartY - slur.EndY;
    slur.Radius = SlurRadius(right - left, slur.EndY - slur.StartY, platform::divRoundHalfAway(sx * sx + sy * sy, 4));
    AppendGrowing(ctx, st.slurs, std::move(slur), kSlurGrowth);
}

// Traces one chain of runs (columns first..last) further and stores it when it scores well.
void traceSlur(RecognitionContext& ctx, SlurState& st, const std::vector<std::int32_t>& next, const Chain& chain) {
    st.heightSum = 0;
    st.filled = 0;
    std::int32_t left = 0, right = 0;
    for (std::int32_t i = chain.first; i >= 0; i = next[static_cast<std::size_t>(i)]) {
        const VerticalRun& r = ctx.VerticalRuns[static_cast<std::size_t>(i)];
        st.work[static_cast<std::size_t>(r.x)] = {r.y0, r.y1, 0};
        st.heightSum += r.y1 - r.y0;
        ++st.filled;
        if (i == chain.first) left = r.x;
        right = r.x;
    }
    right = extendSlur(ctx, st, right, left, 1);
    left = extendSlur(ctx, st, left, right, -1);
    storeSlur(ctx, st, left, right);
}

Slur& slurAt(RecognitionContext& ctx, std::int32_t slur) {
    EngineCheck(slur >= 0 && static_cast<std::size_t>(slur) < ctx.slurs.slurs.size(), "slur index out of range");
    return ctx.slurs.slurs[static_cast<std::size_t>(slur)];
}

}  // namespace

std::int32_t SlurScore(std::span<const SlurColumn> columns, std::int64_t heightSum, std::int32_t filled,
                       std::int32_t spacingFx) {
    const auto n = static_cast<std::int32_t>(columns.size());
    const std::int32_t length = n - 1;
    if (length <= 0 || filled <= 0) return kTooStraight;
    std::vector<std::int32_t> xs(static_cast<std::size_t>(n)), ys(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        xs[static_cast<std::size_t>(i)] = i;
        ys[static_cast<std::size_t>(i)] = columns[static_cast<std::size_t>(i)].y0 + columns[static_cast<std::size_t>(i)].y1;
    }
    const LineFit fit = FitLine(ys.data(), xs.data(), n);
    const double rms = std::sqrt(std::max(fit.residual, 0.0) / n) / 2;
    const double straight = std::min(kStraightPerColumn * length, kStraightPercent / 100.0 * ScaleFixed(100, spacingFx));
    if (rms < straight) return kTooStraight;

    const std::int32_t o = RoundDiv(static_cast<std::int64_t>(kThicknessWeight) * heightSum, static_cast<std::int64_t>(filled) * length);
    const double y0 = ys.front(), y1 = ys.back();
    double above = 0, below = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const double d = ys[static_cast<std::size_t>(i)] - (y0 + (y1 - y0) * i / length);
        if (d > 0)
            above += d;
        else
            below -= d;
    }
    const std::int64_t c = platform::roundHalfAway(kSidedWeight * std::min(above, below) / length);
    const std::int64_t f = c + std::max(0, o - kThicknessAllowance);
    const std::int32_t shortLength = ScaleFixed(kShortPercent, spacingFx);
    const std::int32_t blendLength = ScaleFixed(kBlendPercent, spacingFx);
    if (length <= shortLength) return static_cast<std::int32_t>(std::max<std::int64_t>(f, kShortScore));
    if (length < blendLength && f < kAcceptLimit && blendLength > 0)
        return RoundDiv((static_cast<std::int64_t>(blendLength) + shortLength - length) * kShortScore +
                            static_cast<std::int64_t>(length - shortLength) * f,
                        blendLength);
    return static_cast<std::int32_t>(std::min<std::int64_t>(f, kTooStraight * 1000));
}

std::int32_t SlurRadius(std::int32_t dx, std::int32_t dy, std::int64_t sagittaSquared) {
    const std::int32_t chord = IntSqrtRounded(static_cast<std::int64_t>(dy) * dy + static_cast<std::int64_t>(dx) * dx);
    const std::int64_t h = chord / 2;
    const std::int64_t s = IntSqrtRounded(sagittaSquared);
    std::int64_t r = platform::divRoundHalfAway(s * s + h * h, 2 * s + 1);
    r = std::max(r, 9 * h / 8);
    r = std::min(r, 8 * h);
    return static_cast<std::int32_t>(r);
}

void DropOverlappingSlurs(RecognitionContext& ctx) {
    std::vector<Slur>& list = ctx.slurs.slurs;
    auto shareInk = [](const Slur& a, const Slur& b) {
        if (a.EndX < b.StartX || b.EndX < a.StartX) return false;
        if (a.MaxY1 <= b.MinY0 || b.MaxY1 <= a.MinY0) return false;
        for (std::int32_t x = std::max(a.StartX, b.StartX); x <= std::min(a.EndX, b.EndX); ++x) {
            const SlurColumn& ca = a.columns[static_cast<std::size_t>(x - a.StartX)];
            const SlurColumn& cb = b.columns[static_cast<std::size_t>(x - b.StartX)];
            if (ca.y0 < cb.y1 && cb.y0 < ca.y1) return true;
        }
        return false;
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
        // A slur once dropped takes no other with it.
        for (std::size_t j = 0; j < i && !list[i].Dropped; ++j) {
            if (list[j].Dropped || !shareInk(list[j], list[i])) continue;
            if (list[i].EndX - list[i].StartX < list[j].EndX - list[j].StartX)
                list[i].Dropped = 1;
            else
                list[j].Dropped = 1;
        }
    }
    // Dropped slurs last, the others in their order.
    const auto kept = std::stable_partition(list.begin(), list.end(), [](const Slur& s) { return !s.Dropped; });
    list.erase(kept, list.end());
}

const char* FindSlurs(RecognitionContext& ctx, std::int32_t) {
    SlurState& st = ctx.slurs;
    EngineCheck(!st.allocated, "slur tables allocated twice");
    const PageRect area = StaffAreaRect(ctx);
    const std::int32_t minHeight = pct(ctx, kMinSlurRunPercent), maxHeight = pct(ctx, kMaxSlurRunPercent);
    std::vector<std::int32_t> items;
    const auto& runs = ctx.VerticalRuns;
    for (std::size_t i = static_cast<std::size_t>(FirstRunOfColumn(ctx, std::max(area.left, 0))); i < runs.size(); ++i) {
        const VerticalRun& r = runs[i];
        if (r.x >= area.right) break;
        if (r.y0 < area.top || r.y1 > area.bottom || r.OnLine) continue;
        const std::int32_t h = r.y1 - r.y0;
        if (h >= minHeight && h <= maxHeight) items.push_back(static_cast<std::int32_t>(i));
    }
    // Each run continues at most one chain, from the column before it: the chains of the nearest-pair merger
    // over these runs (their distance depends on the chain's last run alone).
    auto run = [&](std::int32_t k) -> const VerticalRun& { return runs[static_cast<std::size_t>(items[static_cast<std::size_t>(k)])]; };
    const std::vector<std::int32_t> itemNext = ChainNeighbourColumns(
        static_cast<std::int32_t>(items.size()), [&](std::int32_t k) { return run(k).x; },
        [&](std::int32_t k) { return run(k).y0; },
        [&](std::int32_t k) { return std::pair<std::int32_t, std::int32_t>{run(k).y0 - kChainRows, run(k).y0 + kChainRows}; },
        [&](std::int32_t p, std::int32_t q) { return std::abs(run(p).y0 - run(q).y0) + std::abs(run(p).y1 - run(q).y1); },
        pct(ctx, kChainSlackPercent) + kChainSlackExtra);
    const std::vector<Chain> chains = ChainsOf(itemNext);
    ctx.postStep(71);

    st.allocated = true;
    try {
        st.work.assign(static_cast<std::size_t>(std::max(ctx.page.width, 1)), SlurColumn{});
        st.centreSums.assign(static_cast<std::size_t>(std::max(ctx.page.width, 1)) + 2, 0);
    } catch (const std::bad_alloc&) {
        if (ctx.AllocFailureHandler) ctx.AllocFailureHandler("slur work table allocation failed");
        InternalFailure("slur work table allocation failed");
    }
    ctx.postStep(72);
    // The chains in terms of run indexes.
    std::vector<std::int32_t> next(runs.size(), -1);
    for (std::size_t k = 0; k < items.size(); ++k)
        if (itemNext[k] >= 0) next[static_cast<std::size_t>(items[k])] = items[static_cast<std::size_t>(itemNext[k])];
    const std::int32_t minChain = pct(ctx, kMinChainPercent);
    for (const Chain& c : chains) {
        if (c.count <= minChain) continue;
        traceSlur(ctx, st, next, Chain{items[static_cast<std::size_t>(c.first)], items[static_cast<std::size_t>(c.last)], c.count});
    }
    ctx.postStep(73);
    DropOverlappingSlurs(ctx);
    for (std::size_t i = 0; i < st.slurs.size(); ++i) {
        const Slur& s = st.slurs[i];
        AddEndpoint(ctx, s.StartX, s.StartY, kEndpointSlurStart, static_cast<std::int32_t>(i));
        AddEndpoint(ctx, s.EndX, s.EndY, kEndpointSlurEnd, static_cast<std::int32_t>(i));
    }
    return nullptr;
}

std::int32_t SlurCount(const RecognitionContext& ctx) { return static_cast<std::int32_t>(ctx.slurs.slurs.size()); }

const Slur& SlurAt(const RecognitionContext& ctx, std::int32_t slur) {
    EngineCheck(slur >= 0 && static_cast<std::size_t>(slur) < ctx.slurs.slurs.size(), "slur index out of range");
    return ctx.slurs.slurs[static_cast<std::size_t>(slur)];
}

SlurEnd GetSlurStart(const RecognitionContext& ctx, std::int32_t slur) {
    const Slur& s = SlurAt(ctx, slur);
    return {s.StartY, s.StartX};
}

SlurEnd GetSlurEnd(const RecognitionContext& ctx, std::int32_t slur) {
    const Slur& s = SlurAt(ctx, slur);
    return {s.EndY, s.EndX};
}

std::int32_t GetSlurScore(const RecognitionContext& ctx, std::int32_t slur) { return SlurAt(ctx, slur).Score; }

void UnindexSlur(RecognitionContext& ctx, std::int32_t slur) {
    slurAt(ctx, slur);
    RemoveEndpoint(ctx, kEndpointSlurStart, slur);
    RemoveEndpoint(ctx, kEndpointSlurEnd, slur);
}

void SlurOutline(const RecognitionContext& ctx, std::int32_t slur, Outline& outline) {
    const Slur& s = SlurAt(ctx, slur);
    for (std::size_t i = 0; i < s.columns.size(); ++i) {
        const SlurColumn& c = s.columns[i];
        if (c.interpolated) continue;
        const std::int32_t x = s.StartX + static_cast<std::int32_t>(i);
        const std::int32_t staff = NearestStaff(ctx, (c.y0 + c.y1) / 2, x);
        for (std::int32_t line = 0; line < kStaffLines; ++line) {
            const std::int32_t y = StaffLineAt(ctx, staff, x, line);
            if (y >= c.y0 && y < c.y1) {
                outline.columns.push_back({x, c.y0, c.y1});
                break;
            }
        }
    }
}

void FreeSlurs(RecognitionContext& ctx) { ctx.slurs = SlurState{}; }

}  // namespace recognition
