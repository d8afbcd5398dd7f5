#include "recognition/strokes/beams.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "platform/core/rounding.h"
#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/frame/stage_helpers.h"
#include "recognition/heads/note_heads.h"
#include "recognition/heads/templates.h"
#include "recognition/page/components.h"
#include "recognition/page/nearest_merge.h"
#include "recognition/page/probes.h"
#include "recognition/staff/ledger_lines.h"

namespace recognition {

namespace {

// Lengths are percentages of the page spacing S.
constexpr std::int32_t kMinBeamRunPercent = 30;        // a thinner run is a line, not a beam
constexpr std::int32_t kMaxBeamRunPercent = 80;        // plus 2 pixels: a taller run is a head or a blot
constexpr std::int32_t kMaxBeamRunExtra = 2;
constexpr std::int32_t kStackSlackPercent = 20;    // plus 2 pixels: ink this far off two beams' height is two beams
constexpr std::int32_t kRunSlackPercent = 5;       // first merger: 4 (s + 1)^2 with s = 5%
constexpr std::int32_t kCentreSumSlack = 2;        // neighbouring runs' y0 + y1 differ by at most this
constexpr std::int32_t kFirstWindowRows = 4;       // rows above and below the last run's centre
constexpr std::int32_t kFirstWindowColumns = 2;    // columns right of the last run
constexpr std::int32_t kJoinPercent = 1500;        // second merger threshold; + 1 rejects a pair
constexpr std::int32_t kBeamReachPercent = 400;        // second merger: columns searched right of a group
constexpr std::int32_t kRisePercent = 200;         // rows searched above and below a group's end runs
constexpr std::int32_t kHeightSlackPercent = 20;   // mean heights of joined pieces differ by at most this + 1
constexpr std::int32_t kDeviationLimit = 100;      // pixels off the joining line
constexpr std::int32_t kMinRunsPercent = 50;       // a group of fewer runs is no beam
constexpr std::int32_t kShortLengthPercent = 300;  // short beams are at most this long
constexpr std::int32_t kShortScoreLimit = 1199;
constexpr std::int32_t kOrdinaryLengthPercent = 125;  // ordinary beams are at least this long
constexpr std::int32_t kOrdinaryScoreLimit = 1399;
constexpr std::int32_t kScoreLengthPercent = 400;  // longer beams have their score scaled down
constexpr std::int32_t kEdgeLengthPercent = 300;   // edge counts beyond this length count half
constexpr std::int32_t kEdgeProbePercent = 5;      // the edge test looks this far across the edge
constexpr std::int32_t kEdgeTolerancePercent = 10; // plus the line thickness and 2012/1024 pixels
constexpr std::int32_t kEdgeToleranceExtra = 2012;
constexpr std::int32_t kEndBandPercent = 30;       // band half height at the ends, plus half the thickness
constexpr std::int32_t kEndReachPercent = 15;      // columns around each end
constexpr std::int32_t kEndStepPercent = 8;        // the rise and drop are measured over this step
constexpr double kFitSlopeWeight = 250.0;
constexpr double kFitResidualWeight = 75.0;
constexpr double kFitRunDecay = 0.05;
constexpr std::int32_t kFitNoisePercent = 5;
constexpr std::int64_t kWhiteWeight = 10000;
constexpr std::int32_t kGapMissWeight = 16;        // per non-ink sample across a gap
constexpr std::int32_t kGapSteepWeight = 49;       // per row of rise beyond one row per column
constexpr std::int32_t kBeamSlotsPerGroup = 2;
constexpr std::size_t kEdgeTableLimit = std::size_t{1} << 22;  // entries of the edge prefix table (16 MB)

std::int32_t clampDistance(std::int64_t d) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(d, kMergeNoDistance - 1));
}

std::int32_t roundY(double y) { return static_cast<std::int32_t>(platform::roundHalfAway(y)); }

// First merger: vertical runs of beam thickness chained column by column. Items are indexes into runs;
// group data lives with the group's first run, beside the x and y0 + y1 of its own run and of the group's
// last run, so that a search reads one record per group.
struct RunGroup {
    std::int32_t x = 0, c = 0;          // the run's x and y0 + y1
    std::int32_t lastX = 0, lastC = 0;  // the same of the group's last run
    std::int32_t count = 1;
    std::int32_t heightSum = 0;
};

struct RunGroups {
    std::vector<BeamRun> runs;
    std::vector<RunGroup> groups;
};

// Ink about two beams tall: two stacked beams whose white gap the scan's blur has filled. Where one of its
// edges lines up with a beam-thick run in the next column (or with ink already split there), it reads as two
// beams of that run's thickness, one at each of its edges. Splits are carried column to column both ways from
// an ordinary run, so that a short beam lying on a longer one keeps all its columns. Returns, per run of
// `cand`, the heights of its beam at the top (first) and at the bottom (second): the whole height for a run
// of beam thickness, 0 for ink that is no beam.
std::vector<std::pair<std::int32_t, std::int32_t>> stackedBeamParts(const std::vector<VerticalRun>& cand,
                                                                    std::int32_t minHeight, std::int32_t maxHeight,
                                                                    std::int32_t slack) {
    const std::size_t n = cand.size();
    std::vector<std::pair<std::int32_t, std::int32_t>> part(n, {0, 0});
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t h = cand[i].y1 - cand[i].y0;
        if (h <= maxHeight) part[i] = {h, h};
    }
    // Column starts, so that a run finds the runs of the columns beside it.
    std::vector<std::size_t> start(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) start[i] = (i > 0 && cand[i - 1].x == cand[i].x) ? start[i - 1] : i;
    auto split = [&](std::size_t i, std::size_t from, std::size_t to) {
        const VerticalRun& r = cand[i];
        const std::int32_t h = r.y1 - r.y0;
        for (std::size_t j = from; j < to; ++j) {
            const VerticalRun& o = cand[j];
            const auto [top, bottom] = part[j];
            auto fits = [&](std::int32_t beam) {
                return h - beam >= minHeight && h - beam <= maxHeight && std::abs(h - 2 * beam) <= slack;
            };
            if (bottom > 0 && std::abs(o.y1 - r.y1) <= 1 && fits(bottom))
                part[i] = {bottom, bottom};
            else if (top > 0 && std::abs(o.y0 - r.y0) <= 1 && fits(top))
                part[i] = {top, top};
            if (part[i].first > 0) return;
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (part[i].first > 0 || start[i] == 0) continue;
        const std::size_t prev = start[start[i] - 1];
        if (cand[prev].x + 1 == cand[i].x) split(i, prev, start[i]);
    }
    for (std::size_t i = n; i-- > 0;) {
        if (part[i].first > 0) continue;
        std::size_t next = i + 1;
        while (next < n && cand[next].x == cand[i].x) ++next;
        if (next == n || cand[next].x != cand[i].x + 1) continue;
        std::size_t end = next;
        while (end < n && cand[end].x == cand[next].x) ++end;
        split(i, next, end);
    }
    return part;
}

// Counted first, so that both lists are allocated once at their size.
void collectRuns(RecognitionContext& ctx, RunGroups& g) {
    const PageRect area = StaffAreaRect(ctx);
    const std::int32_t minHeight = BeamMinRunHeight(ctx);
    const std::int32_t maxHeight = pct(ctx, kMaxBeamRunPercent) + kMaxBeamRunExtra;
    const auto& all = ctx.VerticalRuns;
    const auto begin = static_cast<std::size_t>(FirstRunOfColumn(ctx, std::max(area.left, 0)));
    auto kept = [&](const VerticalRun& r) {
        if (r.y0 < area.top && r.y1 < area.top) return false;
        if (r.y0 > area.bottom || r.y1 > area.bottom) return false;
        if (r.OnLine) return false;
        const std::int32_t h = r.y1 - r.y0;
        return h >= minHeight && h <= 2 * maxHeight;
    };
    std::vector<VerticalRun> cand;
    for (std::size_t i = begin; i < all.size() && all[i].x < area.right; ++i)
        if (kept(all[i])) cand.push_back(all[i]);
    const auto part = stackedBeamParts(cand, minHeight, maxHeight, pct(ctx, kStackSlackPercent) + 2);
    std::size_t count = 0;
    for (std::size_t i = 0; i < cand.size(); ++i) {
        const std::int32_t h = cand[i].y1 - cand[i].y0;
        count += part[i].first == 0 ? 0 : (part[i].first == h ? 1 : 2);
    }
    g.runs.reserve(count);
    g.groups.reserve(count);
    auto add = [&](std::int32_t x, std::int32_t y0, std::int32_t y1, std::uint8_t startsOnLine,
                   std::uint8_t endsOnLine) {
        g.runs.push_back({x, y0, y1, startsOnLine, endsOnLine});
        g.groups.push_back({x, y0 + y1, x, y0 + y1, 1, y1 - y0});
    };
    for (std::size_t i = 0; i < cand.size(); ++i) {
        const VerticalRun& r = cand[i];
        const auto [top, bottom] = part[i];
        if (top == 0) continue;
        if (top == r.y1 - r.y0) {
            add(r.x, r.y0, r.y1, r.StartsOnLine, r.EndsOnLine);
            continue;
        }
        add(r.x, r.y0, r.y0 + top, r.StartsOnLine, 0);
        add(r.x, r.y1 - bottom, r.y1, 0, r.EndsOnLine);
    }
}

// Puts runs[order[i]] at i for every i, in place (order is a permutation; it is used up).
void gatherRuns(std::vector<BeamRun>& runs, std::vector<std::int32_t>& order) {
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] < 0) continue;
        // The cycle through i: each place takes the run from the next, the last the one saved from i.
        const BeamRun saved = runs[i];
        std::size_t to = i;
        for (;;) {
            const auto from = static_cast<std::size_t>(order[to]);
            order[to] = -1;
            if (from == i) {
                runs[to] = saved;
                break;
            }
            runs[to] = runs[from];
            to = from;
        }
    }
}

// Steps 56 and 57: the first merger; its groups become the beam pieces.
void buildPieces(RecognitionContext& ctx, BeamState& st) {
    RunGroups g;
    collectRuns(ctx, g);
    const auto n = static_cast<std::int32_t>(g.runs.size());
    StartMergeItems(ctx);
    for (std::int32_t i = 0; i < n; ++i) AddMergeItem(ctx, i);
    const auto& nodes = ctx.merge->MergeNodes;
    auto group = [&g](std::int32_t i) -> RunGroup& { return g.groups[static_cast<std::size_t>(i)]; };
    auto distance = [&](std::int32_t a, std::int32_t b) -> std::int32_t {
        const RunGroup& p = group(a);
        const RunGroup& q = group(b);
        if (q.x != p.lastX + 1 || std::abs(p.lastC - q.c) > kCentreSumSlack) return kMergeNoDistance;
        const std::int64_t d = std::llabs(static_cast<std::int64_t>(16) * p.heightSum / p.count -
                                          static_cast<std::int64_t>(16) * q.heightSum / q.count);
        return clampDistance(platform::divRoundHalfAway(4 * d * d, 256));
    };
    auto reference = [&](std::int32_t head) {
        const RunGroup& r = group(head);
        return GridPoint{r.x, r.c / 2};
    };
    auto window = [&](std::int32_t head) {
        const RunGroup& r = group(head);
        const std::int32_t c = r.lastC / 2;
        return GridRect{r.lastX, c - kFirstWindowRows, r.lastX + kFirstWindowColumns + 1, c + kFirstWindowRows + 1};
    };
    // The chains are appended: the group's last run becomes b's.
    auto join = [&](std::int32_t a, std::int32_t b) {
        RunGroup& ga = group(a);
        const RunGroup& gb = group(b);
        ga.count += gb.count;
        ga.heightSum += gb.heightSum;
        ga.lastX = gb.lastX;
        ga.lastC = gb.lastC;
    };
    const std::int32_t s = pct(ctx, kRunSlackPercent);
    if (n > 0) {
        RunMergeSetup(ctx, 8, distance, reference, window, 8);
        RunMerge(ctx, distance, join, window, nullptr, 4 * (s + 1) * (s + 1));
    }
    ctx.postStep(57);
    // The pieces' runs in chain order, piece after piece: the run lists are reordered in place once the
    // merger is freed, so that no second copy of them is made.
    st.pieces.clear();
    st.pieces.reserve(static_cast<std::size_t>(CountGroups(ctx)));
    std::vector<std::int32_t> order;
    order.reserve(g.runs.size());
    ForEachGroup(ctx, [&](std::int32_t head) {
        BeamPiece piece;
        piece.runCount = group(head).count;
        piece.heightSum = group(head).heightSum;
        piece.first = static_cast<std::int32_t>(order.size());
        for (std::int32_t node = head; node >= 0; node = nodes[static_cast<std::size_t>(node)].next) order.push_back(node);
        piece.end = static_cast<std::int32_t>(order.size());
        st.pieces.push_back(piece);
    });
    FreeMerge(ctx);
    g.groups = {};
    gatherRuns(g.runs, order);
    st.runs = std::move(g.runs);
}

// The 5 samples across a gap column: the line's row and +-h/2, +-h/4 of the smallest run height h.
std::int32_t gapMisses(const RecognitionContext& ctx, std::int32_t x, std::int32_t y, std::int32_t minHeight) {
    const PageImage& page = ctx.page;
    const std::int32_t half = minHeight / 2, quarter = minHeight / 4;
    if (x < 0 || x >= page.width || y - half < 0 || y + half >= page.height) {
        const std::int32_t offsets[5] = {0, half, -half, quarter, -quarter};
        std::int32_t misses = 0;
        for (std::int32_t o : offsets) misses += ink(ctx, x, y + o) ? 0 : 1;
        return misses;
    }
    const std::uint32_t* column = page.bits() + (x >> 5);
    const std::uint32_t bit = 1u << (x & 31);
    const auto stride = static_cast<std::ptrdiff_t>(page.stride);
    auto white = [&](std::int32_t row) { return (column[row * stride] & bit) == 0 ? 1 : 0; };
    return white(y) + white(y + half) + white(y - half) + white(y + quarter) + white(y - quarter);
}

// Second merger: pieces joined along straight lines into beam candidates.
class BeamPieceJoiner {
public:
    BeamPieceJoiner(RecognitionContext& ctx, BeamState& st) : ctx_(ctx), st_(st) {
        reject_ = pct(ctx, kJoinPercent) + 1;
        unit_ = std::max(pct(ctx, 100), 1);
        heightSlack_ = (pct(ctx, kHeightSlackPercent) + 1) * 16;
        minHeight_ = BeamMinRunHeight(ctx);
        rise_ = pct(ctx, kRisePercent);
        reach_ = pct(ctx, kBeamReachPercent);
        count_.reserve(st.pieces.size());
        heightSum_.reserve(st.pieces.size());
        mean16_.reserve(st.pieces.size());
        ends_.reserve(st.pieces.size());
        for (const BeamPiece& p : st.pieces) {
            count_.push_back(p.runCount);
            heightSum_.push_back(p.heightSum);
            mean16_.push_back(static_cast<std::int64_t>(16) * p.heightSum / p.runCount);
            const BeamRun& first = st.runs[static_cast<std::size_t>(p.first)];
            const BeamRun& last = st.runs[static_cast<std::size_t>(p.end - 1)];
            ends_.push_back({first.x, first.y0 + first.y1, last.x, last.y0 + last.y1});
        }
        // The line and height costs of every deviation and height difference that can join.
        lineCostOf_.resize(2 * kDeviationLimit * kDeviationLimit + 1);
        for (std::size_t sq = 0; sq < lineCostOf_.size(); ++sq)
            lineCostOf_[sq] = static_cast<std::int32_t>(platform::divRoundHalfAway(static_cast<std::int64_t>(sq) * 100, unit_));
        heightCostOf_.resize(static_cast<std::size_t>(heightSlack_) + 1);
        for (std::size_t d = 0; d < heightCostOf_.size(); ++d)
            heightCostOf_[d] = platform::divRoundHalfAway(4 * static_cast<std::int64_t>(d * d), 16 * static_cast<std::int64_t>(unit_));
    }

    const BeamRun& firstRun(std::int32_t piece) const { return st_.runs[static_cast<std::size_t>(pieceAt(piece).first)]; }
    const BeamRun& lastRun(std::int32_t piece) const { return st_.runs[static_cast<std::size_t>(pieceAt(piece).end - 1)]; }
    std::int32_t lastPiece(std::int32_t head) const { return nodes()[static_cast<std::size_t>(head)].last; }
    std::int32_t nextPiece(std::int32_t node) const { return nodes()[static_cast<std::size_t>(node)].next; }
    std::int32_t groupRuns(std::int32_t head) const { return count_[static_cast<std::size_t>(head)]; }

    // Line, height and gap costs; the largest integer for a pair that cannot join. Once the sum reaches
    // bound the search cannot take this pair, and the partial sum (not below bound) is returned.
    std::int32_t distance(std::int32_t a, std::int32_t b, std::int32_t bound) const {
        std::int64_t total = fixedCost(a, b);
        if (total >= kMergeNoDistance) return kMergeNoDistance;
        if (total >= bound) return clampDistance(total);
        // Gaps at every switch between a's pieces and b's pieces, taken together in order of first x.
        std::int32_t p = a, q = b, previous = -1;
        bool previousFromA = false;
        while (p >= 0 || q >= 0) {
            const bool takeA = q < 0 || (p >= 0 && firstRun(p).x <= firstRun(q).x);
            const std::int32_t piece = takeA ? p : q;
            if (previous >= 0 && previousFromA != takeA) {
                total += gapCost(lastRun(previous), firstRun(piece), bound - total);
                if (total >= bound) return clampDistance(total);
            }
            previous = piece;
            previousFromA = takeA;
            if (takeA)
                p = nextPiece(p);
            else
                q = nextPiece(q);
        }
        return clampDistance(total);
    }

    // Never above distance(a, b): the line and height costs, and when b starts right of a's last run the
    // one gap between them without its missing ink.
    std::int32_t lowerBound(std::int32_t a, std::int32_t b) const {
        const std::int64_t fixed = fixedCost(a, b);
        if (fixed >= kMergeNoDistance) return kMergeNoDistance;
        const BeamRun& before = lastRun(lastPiece(a));
        const BeamRun& after = firstRun(b);
        const std::int64_t gap = after.x > before.x ? shapeCost(before, after) : 0;
        return clampDistance(fixed + gap);
    }

    GridPoint reference(std::int32_t piece) const {
        const BeamRun& r = firstRun(piece);
        return GridPoint{r.x, (r.y0 + r.y1) / 2};
    }

    GridRect window(std::int32_t head) const {
        const BeamRun& first = firstRun(head);
        const BeamRun& last = lastRun(lastPiece(head));
        return GridRect{first.x, std::min(first.y0, last.y0) - rise_, last.x + reach_ + 1,
                        std::max(first.y1, last.y1) + rise_ + 1};
    }

    void join(std::int32_t a, std::int32_t b) {
        const auto i = static_cast<std::size_t>(a);
        count_[i] += count_[static_cast<std::size_t>(b)];
        heightSum_[i] += heightSum_[static_cast<std::size_t>(b)];
        mean16_[i] = static_cast<std::int64_t>(16) * heightSum_[i] / count_[i];
    }

    int order(std::int32_t a, std::int32_t b) const {
        const std::int32_t xa = firstRun(a).x, xb = firstRun(b).x;
        return xa < xb ? -1 : xa > xb ? 1 : 0;
    }

private:
    const std::vector<MergeState::Node>& nodes() const { return ctx_.merge->MergeNodes; }
    const BeamPiece& pieceAt(std::int32_t i) const { return st_.pieces[static_cast<std::size_t>(i)]; }
    // x and y0 + y1 of a piece's first and last runs.
    struct PieceEnds {
        std::int32_t firstX, firstC, lastX, lastC;
    };
    const PieceEnds& endsOf(std::int32_t piece) const { return ends_[static_cast<std::size_t>(piece)]; }

    // a / b rounded half away from zero (b > 0), in 32 bits when both fit.
    static std::int64_t roundedQuotient(std::int64_t a, std::int64_t b) {
        constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max() / 2;
        if (a > -kLimit && a < kLimit && b < kLimit) {
            const auto ua = static_cast<std::uint32_t>(a < 0 ? -a : a), ub = static_cast<std::uint32_t>(b);
            const std::int64_t q = (ua + ub / 2) / ub;
            return a < 0 ? -q : q;
        }
        return platform::divRoundHalfAway(a, b);
    }

    // Deviation in pixels of a run's centre (x, c = y0 + y1) from the line through two run centres. Decision:
    // rounded half away from zero to whole pixels before it is squared; sums y0 + y1 keep the half pixels
    // until then.
    static std::int64_t deviation(std::int64_t fromX, std::int64_t fromC, std::int64_t toX, std::int64_t toC,
                                  std::int64_t x, std::int64_t c) {
        const std::int64_t dx = toX - fromX;
        return roundedQuotient((c - fromC) * dx - (toC - fromC) * (x - fromX), 2 * dx);
    }

    std::int64_t lineCost(std::int32_t a, std::int32_t b) const {
        const PieceEnds& from = endsOf(a);
        const PieceEnds& to = endsOf(lastPiece(b));
        if (to.lastX <= from.firstX) return reject_;
        const PieceEnds& aLast = endsOf(lastPiece(a));
        const PieceEnds& bFirst = endsOf(b);
        const std::int64_t d1 = deviation(from.firstX, from.firstC, to.lastX, to.lastC, aLast.lastX, aLast.lastC);
        const std::int64_t d2 = deviation(from.firstX, from.firstC, to.lastX, to.lastC, bFirst.firstX, bFirst.firstC);
        if (std::llabs(d1) > kDeviationLimit || std::llabs(d2) > kDeviationLimit) return reject_;
        return lineCostOf_[static_cast<std::size_t>(d1 * d1 + d2 * d2)];
    }

    // The line cost and the cost of the mean heights' difference; the largest integer when b does not start
    // right of a or the heights differ too much.
    std::int64_t fixedCost(std::int32_t a, std::int32_t b) const {
        if (endsOf(b).firstX <= endsOf(a).firstX) return kMergeNoDistance;
        const std::int64_t d = std::llabs(mean16_[static_cast<std::size_t>(a)] - mean16_[static_cast<std::size_t>(b)]);
        if (d > heightSlack_) return kMergeNoDistance;
        return lineCost(a, b) + heightCostOf_[static_cast<std::size_t>(d)];
    }

    // The gap's length and rise: e + f while the rise f is at most the length e, steeper gaps much more.
    static std::int64_t shapeCost(const BeamRun& before, const BeamRun& after) {
        const std::int64_t e = after.x - before.x;
        const std::int64_t f = platform::divRoundHalfAway(std::llabs((after.y0 + after.y1) - (before.y0 + before.y1)), 2);
        return f <= e ? f + e : kGapSteepWeight * f - (kGapSteepWeight - 1) * e + e;
    }

    // From the end of one piece to the start of the next: its shape, plus the ink missing along the straight
    // line between them. Stops counting once the cost reaches `enough`.
    std::int64_t gapCost(const BeamRun& before, const BeamRun& after, std::int64_t enough) const {
        const std::int64_t xa = before.x, xb = after.x;
        if (xb <= xa) return reject_;
        std::int64_t cost = shapeCost(before, after);
        // The line's row at x is (ca (xb - x) + cb (x - xa)) / (2 (xb - xa)) rounded half away from zero (all
        // terms are positive): kept as a quotient and remainder that move by cb - ca each column.
        const std::int64_t ca = before.y0 + before.y1, cb = after.y0 + after.y1;
        const std::int64_t d = 2 * (xb - xa);
        const std::int64_t n = ca * (xb - xa - 1) + cb + d / 2;  // the numerator at xa + 1, plus half the divisor
        std::int64_t y = n / d, r = n % d;
        const std::int64_t move = cb - ca;
        const std::int64_t moveRows = move >= 0 ? move / d : -((-move + d - 1) / d);
        const std::int64_t moveRest = move - moveRows * d;
        for (std::int64_t x = xa + 1; x < xb && cost < enough; ++x) {
            cost += kGapMissWeight * gapMisses(ctx_, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), minHeight_);
            y += moveRows;
            r += moveRest;
            if (r >= d) {
                r -= d;
                ++y;
            }
        }
        return cost;
    }

    RecognitionContext& ctx_;
    BeamState& st_;
    std::vector<std::int32_t> count_;
    std::vector<std::int32_t> heightSum_;
    std::vector<std::int64_t> mean16_;  // per group: 16 x its mean run height
    std::vector<PieceEnds> ends_;
    std::vector<std::int32_t> lineCostOf_;    // by d1^2 + d2^2 (at most 2 x 10^6)
    std::vector<std::int64_t> heightCostOf_;  // by the mean heights' difference
    std::int32_t reject_ = 0;
    std::int32_t unit_ = 1;
    std::int64_t heightSlack_ = 0;
    std::int32_t minHeight_ = 0;
    std::int32_t rise_ = 0;   // rows searched above and below a group's end runs
    std::int32_t reach_ = 0;  // columns searched right of a group
};

struct PieceDistance {
    const BeamPieceJoiner* joiner;
    std::int32_t operator()(std::int32_t a, std::int32_t b, std::int32_t bound) const { return joiner->distance(a, b, bound); }
    std::int32_t lowerBound(std::int32_t a, std::int32_t b) const { return joiner->lowerBound(a, b); }
};

// Whether at least 4 of the 5 samples across the line at column x are ink.
bool lineInk(const RecognitionContext& ctx, std::int32_t x, double y, std::int32_t sixth, std::int32_t third) {
    const std::int32_t c = roundY(y);
    const std::int32_t rows[5] = {c, c + sixth, c + third, c - sixth, c - third};
    std::int32_t hits = 0;
    for (std::int32_t r : rows) hits += ink(ctx, x, r) ? 1 : 0;
    return hits >= 4;
}

void storeBeam(BeamState& st, const Beam& beam) {
    EngineCheck(st.beams.size() < st.capacity, "more beams than beam slots");
    st.beams.push_back(beam);
}

// Candidate of one group: fit, ends, score; stored short, ordinary or both.
void makeBeam(RecognitionContext& ctx, BeamState& st, BeamPieceJoiner& joiner, std::int32_t head) {
    const std::int32_t n = joiner.groupRuns(head);
    const BeamRun& first = joiner.firstRun(head);
    const BeamRun& last = joiner.lastRun(joiner.lastPiece(head));
    if (n <= pct(ctx, kMinRunsPercent) || 2 * static_cast<std::int64_t>(n) < last.x - first.x) return;
    st.fitX.clear();
    st.fitY.clear();
    std::int64_t heights = 0;
    for (std::int32_t p = head; p >= 0; p = joiner.nextPiece(p)) {
        const BeamPiece& piece = st.pieces[static_cast<std::size_t>(p)];
        for (std::int32_t i = piece.first; i < piece.end; ++i) {
            const BeamRun& r = st.runs[static_cast<std::size_t>(i)];
            st.fitX.push_back(r.x);
            st.fitY.push_back(r.y0 + r.y1);
            heights += r.y1 - r.y0;
        }
    }
    const auto runs = static_cast<std::int32_t>(st.fitX.size());
    EngineCheck(runs == n, "beam group run count does not match its runs");
    const LineFit lf = FitLine(st.fitY.data(), st.fitX.data(), runs);
    BeamFit fit;
    fit.slope = lf.slope * 0.5;
    fit.intercept = lf.intercept * 0.5;
    fit.residual = lf.residual * 0.25;
    fit.runs = runs;
    auto lineAt = [&fit](std::int32_t x) { return fit.slope * x + fit.intercept; };

    Beam beam;
    beam.Thickness = RoundDiv(heights * 1024, runs);
    const std::int32_t sixth = RoundDiv(beam.Thickness, 6 * 1024);
    const std::int32_t third = RoundDiv(beam.Thickness, 3 * 1024);
    std::int32_t left = first.x;
    for (std::int32_t x = first.x - 1; x >= 0 && lineInk(ctx, x, lineAt(x), sixth, third); --x) left = x;
    std::int32_t right = last.x;
    while (right < ctx.page.width && lineInk(ctx, right, lineAt(right), sixth, third)) ++right;
    beam.LeftX = left;
    beam.RightX = right;
    const double leftY = std::trunc(lineAt(left - 1));
    const double rightY = std::trunc(lineAt(right));
    // Ends off the page (a steep line through a few runs) cannot be filed: no beam.
    if (!(leftY >= 0 && leftY < ctx.page.height && rightY >= 0 && rightY < ctx.page.height)) return;
    if (right >= ctx.page.width) return;
    beam.LeftY = static_cast<std::int32_t>(leftY);
    beam.RightY = static_cast<std::int32_t>(rightY);

    const std::int32_t score = BeamScore(ctx, fit, beam);
    const std::int32_t length = beam.RightX - beam.LeftX + 1;
    if (length <= pct(ctx, kShortLengthPercent) && score <= kShortScoreLimit) {
        beam.Short = 1;
        storeBeam(st, beam);
    }
    if (length >= pct(ctx, kOrdinaryLengthPercent) && score <= kOrdinaryScoreLimit) {
        beam.Short = 0;
        storeBeam(st, beam);
    }
}

// Two thick beams stacked close together enclose a white sliver that the head search can read as an open
// head. An open head that an ordinary beam, more than twice as long as the head is wide and spanning its
// whole width, crosses within one staff spacing of its centre both above and below is that sliver, not a
// head: it is taken out of the endpoint registry so that it cannot take the beams' stems.
void dropOpenHeadsBetweenBeams(RecognitionContext& ctx, const BeamState& st) {
    const double spacing = ctx.PageSpacing / 1024.0;
    for (std::size_t i = 0; i < ctx.noteHeads.heads.size(); ++i) {
        const NoteHead& h = ctx.noteHeads.heads[i];
        if (h.kind != kHeadOpen) continue;
        const double x = (h.left + h.right) / 2.0;
        bool above = false, below = false;
        for (const Beam& b : st.beams) {
            if (b.Short != 0 || h.left < b.LeftX || h.right >= b.RightX) continue;
            if (b.RightX - b.LeftX < 2 * (h.right - h.left)) continue;
            const double y = b.LeftY + static_cast<double>(b.RightY - b.LeftY) * (x - b.LeftX) / (b.RightX - b.LeftX);
            above = above || (y < h.y && h.y - y < spacing);
            below = below || (y > h.y && y - h.y < spacing);
        }
        if (above && below) UnindexNoteHead(ctx, static_cast<std::int32_t>(i));
    }
}

std::int32_t fitScore(const RecognitionContext& ctx, const BeamFit& fit) {
    const double n = fit.runs;
    const double e = std::exp(-kFitRunDecay * n);
    const double m = pct(ctx, kFitNoisePercent) > 0 ? kFitNoisePercent / 100.0 * ctx.PageSpacing / 1024.0 : 0.0;
    const double spread = m > 0 && n > 0 ? (fit.residual / n) / (m * m) : 0.0;
    return RoundToInt(kFitSlopeWeight * std::abs(fit.slope)) + RoundToInt(kFitResidualWeight * (e + spread * (1 - e)));
}

// The edge count of one line, column by column (see bestEdge).
std::int32_t edgeCount(const RecognitionContext& ctx, std::int32_t x0, std::int32_t x1, std::int32_t yl, std::int32_t yr,
                       std::int32_t probe, bool aboveInk, bool belowInk) {
    const std::int64_t span = x1 - x0;
    std::int32_t count = 0;
    for (std::int32_t x = x0; x < x1; ++x) {
        const auto y = static_cast<std::int32_t>(yl + platform::divRoundHalfAway(static_cast<std::int64_t>(yr - yl) * (x - x0), span));
        if (ink(ctx, x, y - probe) == aboveInk && ink(ctx, x, y + 1) == belowInk) ++count;
    }
    return count;
}

// Bits of page row y for columns x0 .. x0 + n - 1, 32 to a word, the first column in bit 0 (outside the page:
// no ink).
void readRowBits(const PageImage& page, std::int32_t y, std::int32_t x0, std::int32_t n, std::vector<std::uint32_t>& out) {
    std::fill(out.begin(), out.end(), 0u);
    if (y < 0 || y >= page.height) return;
    const std::uint32_t* row = page.row(y);
    const std::int32_t from = std::max(x0, 0), to = std::min(x0 + n, page.width);
    for (std::int32_t x = from; x < to;) {
        // Up to 32 columns at once: from x to the end of its output word or of the range.
        const std::int32_t k = x - x0;
        const std::int32_t count = std::min(32 - (k & 31), to - x);
        const std::int32_t shift = x & 31;
        std::uint64_t bits = row[x >> 5] >> shift;
        if (shift + count > 32) bits |= static_cast<std::uint64_t>(row[(x >> 5) + 1]) << (32 - shift);
        bits &= count == 32 ? 0xFFFFFFFFull : (std::uint64_t{1} << count) - 1;
        out[static_cast<std::size_t>(k >> 5)] |= static_cast<std::uint32_t>(bits << (k & 31));
        x += count;
    }
}

// Per byte, the number of its set bits among bits 0..j for each j.
constexpr std::array<std::array<std::uint8_t, 8>, 256> kRunningCounts = [] {
    std::array<std::array<std::uint8_t, 8>, 256> t{};
    for (std::size_t b = 0; b < 256; ++b) {
        std::uint8_t c = 0;
        for (std::size_t j = 0; j < 8; ++j) {
            c = static_cast<std::uint8_t>(c + ((b >> j) & 1u));
            t[b][j] = c;
        }
    }
    return t;
}();

// bestEdge without its tables, for candidates too long and steep to tabulate.
std::int32_t bestEdgeDirect(const RecognitionContext& ctx, const Beam& b, std::int32_t offset, std::int32_t t,
                            std::int32_t probe, bool aboveInk, bool belowInk) {
    std::int32_t best = 0;
    for (std::int32_t yl = b.LeftY + offset - t; yl <= b.LeftY + offset + t; ++yl)
        for (std::int32_t yr = b.RightY + offset - t; yr <= b.RightY + offset + t; ++yr)
            best = std::max(best, edgeCount(ctx, b.LeftX, b.RightX, yl, yr, probe, aboveInk, belowInk));
    return best;
}

// The most columns x0..x1-1 along a line from (x0, yl) to (x1, yr), yl within t of the left end's row and yr
// within t of the right end's (both moved by offset), where the pixel `probe` rows above the line has ink
// `aboveInk` and the pixel one row below it ink `belowInk`; the line's row at x is yl + (yr - yl)(x - x0) /
// (x1 - x0) rounded half away from zero. Every pair of rows is tried: per row a prefix sum of the columns
// that pass, and per rise the stretches of columns where the line keeps its row, give each pair's count.
std::int32_t bestEdge(const RecognitionContext& ctx, BeamState& st, const Beam& b, std::int32_t offset, std::int32_t t,
                      std::int32_t probe, bool aboveInk, bool belowInk) {
    const std::int32_t x0 = b.LeftX, span = b.RightX - b.LeftX;
    if (span <= 0) return 0;
    const std::int32_t leftLow = b.LeftY + offset - t, rightLow = b.RightY + offset - t;
    const std::int32_t rowMin = std::min(leftLow, rightLow);
    const std::int32_t rows = std::abs(b.RightY - b.LeftY) + 2 * t + 1;
    const auto stride = static_cast<std::size_t>(span) + 1;
    if (static_cast<std::size_t>(rows) * stride > kEdgeTableLimit) return bestEdgeDirect(ctx, b, offset, t, probe, aboveInk, belowInk);
    std::vector<std::int32_t>& prefix = st.edgePrefix;
    // Every entry but each row's first is written below.
    prefix.resize(static_cast<std::size_t>(rows) * stride);
    // A row's passing columns, 32 to a word, from the two probed rows' words.
    const auto words = static_cast<std::size_t>((span + 31) / 32);
    std::vector<std::uint32_t>& above = st.edgeAbove;
    std::vector<std::uint32_t>& below = st.edgeBelow;
    above.resize(words);
    below.resize(words);
    const std::uint32_t flipAbove = aboveInk ? 0u : ~0u, flipBelow = belowInk ? 0u : ~0u;
    for (std::int32_t r = 0; r < rows; ++r) {
        std::int32_t* p = prefix.data() + static_cast<std::size_t>(r) * stride;
        p[0] = 0;
        const std::int32_t y = rowMin + r;
        readRowBits(ctx.page, y - probe, x0, span, above);
        readRowBits(ctx.page, y + 1, x0, span, below);
        for (std::size_t w = 0; w < words; ++w) {
            std::uint32_t pass = (above[w] ^ flipAbove) & (below[w] ^ flipBelow);
            const std::int32_t first = static_cast<std::int32_t>(w) * 32;
            const std::int32_t n = std::min(32, span - first);
            // Eight columns at a time: the byte's running counts from a table.
            std::int32_t base = p[first];
            for (std::int32_t k = 0; k < n; k += 8, pass >>= 8) {
                const std::array<std::uint8_t, 8>& counts = kRunningCounts[pass & 0xFFu];
                std::int32_t* out = p + first + k + 1;
                if (n - k >= 8) {
                    for (std::size_t j = 0; j < 8; ++j) out[j] = base + counts[j];
                    base += counts[7];
                } else {
                    for (std::int32_t j = 0; j < n - k; ++j) out[j] = base + counts[static_cast<std::size_t>(j)];
                }
            }
        }
    }
    std::int32_t best = 0;
    std::vector<std::int32_t>& stretch = st.edgeStretches;  // first column and row offset of each stretch
    std::vector<std::ptrdiff_t>& ends = st.edgeStretchEnds;
    for (std::int32_t dy = rightLow - leftLow - 2 * t; dy <= rightLow - leftLow + 2 * t; ++dy) {
        stretch.clear();
        // The row offset dy k / span rounded half away from zero: (|dy| k + span / 2) / span with dy's sign.
        const std::int32_t rise = std::abs(dy), sign = dy < 0 ? -1 : 1;
        if (rise < span) {
            // It grows by at most one a column: the j-th stretch starts at the first k where |dy| k + span / 2
            // reaches j span.
            stretch.push_back(0);
            stretch.push_back(0);
            for (std::int32_t j = 1; rise > 0; ++j) {
                const std::int64_t n = static_cast<std::int64_t>(j) * span - span / 2 + rise - 1;
                const std::int64_t k = n <= std::numeric_limits<std::uint32_t>::max()
                                           ? static_cast<std::uint32_t>(n) / static_cast<std::uint32_t>(rise)
                                           : n / rise;
                if (k >= span) break;
                stretch.push_back(static_cast<std::int32_t>(k));
                stretch.push_back(sign * j);
            }
        } else {
            const std::int32_t riseQuotient = rise / span, riseRest = rise % span;
            std::int32_t quotient = 0, rest = span / 2;
            for (std::int32_t k = 0; k < span; ++k) {
                const std::int32_t o = sign * quotient;
                if (stretch.empty() || stretch.back() != o) {
                    stretch.push_back(k);
                    stretch.push_back(o);
                }
                quotient += riseQuotient;
                rest += riseRest;
                if (rest >= span) {
                    rest -= span;
                    ++quotient;
                }
            }
        }
        // Each stretch as the table positions of its end and start, relative to the row of yl.
        ends.clear();
        for (std::size_t i = 0; i < stretch.size(); i += 2) {
            const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(stretch[i + 1]) * static_cast<std::ptrdiff_t>(stride);
            const std::int32_t to = i + 2 < stretch.size() ? stretch[i + 2] : span;
            ends.push_back(row + to);
            ends.push_back(row + stretch[i]);
        }
        const std::int32_t ylFirst = std::max(leftLow, rightLow - dy), ylLast = std::min(leftLow, rightLow - dy) + 2 * t;
        const std::int32_t* table = prefix.data();
        const std::ptrdiff_t* position = ends.data();
        const std::size_t positions = ends.size();
        for (std::int32_t yl = ylFirst; yl <= ylLast; ++yl) {
            const std::ptrdiff_t rowStart = static_cast<std::ptrdiff_t>(yl - rowMin) * static_cast<std::ptrdiff_t>(stride);
            std::int32_t count = 0;
            for (std::size_t i = 0; i < positions; i += 2) count += table[rowStart + position[i]] - table[rowStart + position[i + 1]];
            best = std::max(best, count);
        }
    }
    return best;
}

std::int32_t edgeScore(const RecognitionContext& ctx, BeamState& st, const Beam& b) {
    const std::int32_t t = (ctx.PageSpacing / kEdgeTolerancePercent + ctx.LineThickness + kEdgeToleranceExtra) >> 10;
    const std::int32_t c = RoundDiv(b.Thickness, 2048);
    const std::int32_t probe = pct(ctx, kEdgeProbePercent);
    const std::int32_t top = bestEdge(ctx, st, b, -c, t, probe, false, true);
    const std::int32_t bottom = bestEdge(ctx, st, b, c, t, probe, true, false);
    std::int64_t l = 2 * static_cast<std::int64_t>(b.RightX - b.LeftX);
    const std::int32_t limit = pct(ctx, kEdgeLengthPercent);
    if (l > limit) l = (l + limit) / 2;
    const std::int64_t counts = top + bottom;
    if (l <= 0 || counts >= l) return 0;
    const std::int64_t q = (l - counts) * 1024 / l;
    return static_cast<std::int32_t>(2 * q * q / 1024);
}

// Ink of column x in rows y - b .. y + b.
std::int32_t bandInk(const RecognitionContext& ctx, std::int32_t x, std::int32_t y, std::int32_t b) {
    std::int32_t n = 0;
    for (std::int32_t r = y - b; r <= y + b; ++r) n += ink(ctx, x, r) ? 1 : 0;
    return n;
}

std::int32_t endScore(const RecognitionContext& ctx, const Beam& beam) {
    const std::int32_t c = RoundDiv(beam.Thickness, 2048);
    const std::int32_t band = pct(ctx, kEndBandPercent) + c;
    const std::int32_t reach = pct(ctx, kEndReachPercent);
    const std::int32_t step = pct(ctx, kEndStepPercent);
    const std::int32_t k = RoundDiv(beam.Thickness, 1024);
    std::int32_t rise = 0, drop = 0;
    for (std::int32_t x = beam.LeftX - reach; x <= beam.LeftX + reach; ++x)
        rise = std::max(rise, bandInk(ctx, x, beam.LeftY, band) - bandInk(ctx, x - step, beam.LeftY, band));
    for (std::int32_t x = beam.RightX - reach; x <= beam.RightX + reach; ++x)
        drop = std::max(drop, bandInk(ctx, x, beam.RightY, band) - bandInk(ctx, x + step, beam.RightY, band));
    std::int64_t score = 0;
    for (std::int32_t value : {rise, drop}) {
        if (k <= 0 || value >= k) continue;
        const std::int64_t q = static_cast<std::int64_t>(k - value) * 1024 / k;
        score += q * q / 1024;
    }
    return clampDistance(score);
}

Beam& beamAt(RecognitionContext& ctx, std::int32_t beam) {
    EngineCheck(beam >= 0 && static_cast<std::size_t>(beam) < ctx.beams.beams.size(), "beam index out of range");
    return ctx.beams.beams[static_cast<std::size_t>(beam)];
}

}  // namespace

std::int32_t BeamMinRunHeight(const RecognitionContext& ctx) {
    if (ctx.BeamRunHeightSwitch) return RoundDiv(ctx.LineThickness, 1024);
    return std::max(pct(ctx, kMinBeamRunPercent), (ctx.PageSpacing / 10 + ctx.LineThickness + 512) / 1024);
}

// Decision: the length that divides the white steps and scales long beams is the x length RightX - LeftX
// (the length of the short/ordinary test is one more).
std::int32_t BeamScore(RecognitionContext& ctx, const BeamFit& fit, const Beam& beam) {
    const std::int32_t length = beam.RightX - beam.LeftX;
    const std::int32_t white = CountWhiteAlongLine(ctx, beam.LeftY, beam.LeftX, beam.RightY, beam.RightX);
    const double r = length > 0 ? static_cast<double>(white) / length : 0.0;
    std::int64_t score = static_cast<std::int64_t>(fitScore(ctx, fit)) + edgeScore(ctx, ctx.beams, beam) + endScore(ctx, beam) +
                         static_cast<std::int64_t>(static_cast<double>(kWhiteWeight) * r * r);
    const std::int32_t limit = pct(ctx, kScoreLengthPercent);
    if (length > limit) score = score * limit / length;
    return clampDistance(score);
}

const char* FindBeams(RecognitionContext& ctx, std::int32_t) {
    BeamState& st = ctx.beams;
    EngineCheck(!st.allocated, "beam list allocated twice");
    ctx.postStep(56);
    buildPieces(ctx, st);
    ctx.postStep(58);

    BeamPieceJoiner joiner(ctx, st);
    StartMergeItems(ctx);
    const auto pieceCount = static_cast<std::int32_t>(st.pieces.size());
    for (std::int32_t i = 0; i < pieceCount; ++i) AddMergeItem(ctx, i);
    const PieceDistance distance{&joiner};
    auto reference = [&joiner](std::int32_t head) { return joiner.reference(head); };
    auto window = [&joiner](std::int32_t head) { return joiner.window(head); };
    auto join = [&joiner](std::int32_t a, std::int32_t b) { joiner.join(a, b); };
    auto order = [&joiner](std::int32_t a, std::int32_t b) { return joiner.order(a, b); };
    if (pieceCount > 0) {
        RunMergeSetup(ctx, 8, distance, reference, window, 8);
        RunMerge(ctx, distance, join, window, order, pct(ctx, kJoinPercent));
    }
    ctx.postStep(59);

    const std::int32_t longEnough = pct(ctx, kMinRunsPercent);
    std::size_t slots = 0;
    ForEachGroup(ctx, [&](std::int32_t head) {
        if (joiner.groupRuns(head) > longEnough) slots += kBeamSlotsPerGroup;
    });
    ctx.postStep(60);
    st.allocated = true;
    st.capacity = slots;
    try {
        st.beams.reserve(slots);
    } catch (const std::bad_alloc&) {
        if (ctx.AllocFailureHandler) ctx.AllocFailureHandler("beam list allocation failed");
        InternalFailure("beam list allocation failed");
    }
    ctx.postStep(61);
    ForEachGroup(ctx, [&](std::int32_t head) { makeBeam(ctx, st, joiner, head); });
    ctx.postStep(62);
    dropOpenHeadsBetweenBeams(ctx, st);
    for (std::size_t i = 0; i < st.beams.size(); ++i) {
        const Beam& b = st.beams[i];
        AddEndpoint(ctx, b.LeftX, b.LeftY, kEndpointBeamStart, static_cast<std::int32_t>(i));
        AddEndpoint(ctx, b.RightX, b.RightY, kEndpointBeamEnd, static_cast<std::int32_t>(i));
    }
    FreeMerge(ctx);
    st.pieces = {};
    st.runs = {};
    st.fitX = {};
    st.fitY = {};
    st.edgePrefix = {};
    st.edgeStretches = {};
    st.edgeStretchEnds = {};
    return nullptr;
}

std::int32_t BeamCount(const RecognitionContext& ctx) { return static_cast<std::int32_t>(ctx.beams.beams.size()); }

const Beam& BeamAt(const RecognitionContext& ctx, std::int32_t beam) {
    EngineCheck(beam >= 0 && static_cast<std::size_t>(beam) < ctx.beams.beams.size(), "beam index out of range");
    return ctx.beams.beams[static_cast<std::size_t>(beam)];
}

BeamEnd GetBeamLeftEnd(const RecognitionContext& ctx, std::int32_t beam) {
    const Beam& b = BeamAt(ctx, beam);
    return {b.LeftY, b.LeftX};
}

BeamEnd GetBeamRightEnd(const RecognitionContext& ctx, std::int32_t beam) {
    const Beam& b = BeamAt(ctx, beam);
    return {b.RightY, b.RightX};
}

void UnindexBeam(RecognitionContext& ctx, std::int32_t beam) {
    beamAt(ctx, beam);
    RemoveEndpoint(ctx, kEndpointBeamStart, beam);
    RemoveEndpoint(ctx, kEndpointBeamEnd, beam);
}

void BeamBand(const RecognitionContext& ctx, std::int32_t beam, Outline& outline) {
    constexpr std::int32_t kBandColumns = 2;
    constexpr std::int32_t kBandRows = 4;
    const Beam& b = BeamAt(ctx, beam);
    const std::int32_t half = RoundDiv(b.Thickness, 2048) + kBandRows;
    const std::int32_t x0 = b.LeftX - kBandColumns, x1 = b.RightX + kBandColumns;
    const OutlinePoint topLeft{b.LeftY - half, x0}, topRight{b.RightY - half, x1};
    const OutlinePoint bottomLeft{b.LeftY + half, x0}, bottomRight{b.RightY + half, x1};
    outline.triangles.push_back({{topLeft, topRight, bottomRight}});
    outline.triangles.push_back({{topLeft, bottomRight, bottomLeft}});
}

void EraseBeam(RecognitionContext& ctx, std::int32_t beam) {
    Outline outline;
    BeamBand(ctx, beam, outline);
    OutlineResult result;
    RasterizeOutline(ctx, outline, static_cast<std::int32_t>(OutlineAction::Erase), result);
}

void FreeBeams(RecognitionContext& ctx) { ctx.beams = BeamState{}; }

}  // namespace recognition
