#include "recognition/staff/staff_lines.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/page/column_chains.h"
#include "recognition/page/components.h"
#include "recognition/page/nearest_merge.h"

namespace recognition {

namespace {

constexpr std::int32_t kFar = kMergeNoDistance;

// Step 3: chains of vertical runs.
constexpr std::int32_t kRunWindowAbove = 8;       // rows above the last run's top searched in the next column
constexpr std::int32_t kRunWindowBelow = 7;       // rows below it
constexpr std::int32_t kRunJoinBelow = 4;         // |dy0| + |dy1| below this joins two runs
constexpr std::int32_t kMinChainRuns = 5;         // a line piece has more runs than 4
constexpr std::int32_t kFlatness = 20;            // run drift per 20 columns (plus 20) for a flat piece
constexpr std::int32_t kLengthBins = 16;

// Step 10: five-line candidates.
constexpr std::int32_t kHistogramColumnStep = 10;  // the counting pass looks at every tenth column
constexpr std::int32_t kOverlapLookBack = 50;      // rows: duplicates are looked for this far above
constexpr std::int32_t kMissingLineFloor = 2048;   // piece distance of a line missing in either candidate

// Step 11: candidates into pieces.
constexpr std::int32_t kPieceWindowAbove = 6;
constexpr std::int32_t kPieceWindowBelow = 5;
constexpr std::int32_t kPieceJoinBelow = 3276;
constexpr std::int32_t kMinPieceCandidates = 4;    // a piece has more than 3 candidates

// Step 13: pieces into staves.
constexpr std::int32_t kOverlappingPieces = 163840;
constexpr std::int32_t kMissingLineGap = 3276;
constexpr std::int32_t kGapPenaltyFrom = 16384;    // costs above this get no gap penalty
constexpr std::int32_t kNearJoinBelow = 2730;
constexpr std::int32_t kFarJoinBelow = 16384;
constexpr std::int32_t kFarWindowHalfHeights = 6;

constexpr std::int32_t kGapPenalty[6] = {15, 27, 50, 90, 165, 300};  // by lines without ink in a column

std::int32_t iabs(std::int32_t v) { return v < 0 ? -v : v; }

// Bits from .. to - 1 of a 32-bit word (0 <= from < to <= 32).
std::uint32_t columnBits(std::int32_t from, std::int32_t to) {
    const std::uint32_t below = to == 32 ? ~0u : (1u << to) - 1;
    return below & ~((1u << from) - 1);
}

// Heights agree within 10%.
bool heightsAgree(std::int64_t hp, std::int64_t hq) { return !(11 * hp < 10 * hq) && !(11 * hq < 10 * hp); }

std::int32_t heightScale(std::int64_t hp, std::int64_t hq) {
    const std::int64_t sum = hp + hq;
    if (sum <= 0) return 0;
    return static_cast<std::int32_t>(((std::int64_t{1} << 18) + sum / 2) / sum);
}

// --- step 3 ---------------------------------------------------------------------------------------------

struct RunChains {
    std::vector<std::int32_t> next;  // per run the next run of its chain, -1 at the end
    std::vector<Chain> chains;       // the chains still kept
};

template <typename Visit>
void forEachRun(const RunChains& chains, const Chain& chain, Visit visit) {
    for (std::int32_t r = chain.first; r >= 0; r = chains.next[static_cast<std::size_t>(r)]) visit(r);
}

template <typename Test>
void keepChains(RunChains& chains, const Test& test) {
    std::erase_if(chains.chains, [&](const Chain& c) { return !test(c); });
}

void measureThicknessOfChains(RecognitionContext& ctx, const RunChains& chains) {
    std::array<std::int32_t, kLengthBins> histogram{};
    for (const Chain& chain : chains.chains) {
        forEachRun(chains, chain, [&](std::int32_t item) {
            const VerticalRun& r = ctx.VerticalRuns[static_cast<std::size_t>(item)];
            const std::int32_t length = r.y1 - r.y0;
            if (length >= 1 && length <= kLengthBins) ++histogram[static_cast<std::size_t>(length - 1)];
        });
    }
    MeasureLineThickness(histogram, ctx.LineThickness, ctx.ThicknessSpread);
}

void estimatePageSlope(RecognitionContext& ctx, const RunChains& chains) {
    std::int64_t dy = 0;
    std::int64_t dx = 0;
    for (const Chain& chain : chains.chains) {
        const VerticalRun& r = ctx.VerticalRuns[static_cast<std::size_t>(chain.first)];
        const VerticalRun& s = ctx.VerticalRuns[static_cast<std::size_t>(chain.last)];
        dy += s.y0 + s.y1 - r.y0 - r.y1;
        dx += s.x - r.x;
    }
    ctx.PageSlope = dx == 0 ? 0 : RoundDiv(1024 * dy, 2 * dx);
}

// --- step 10 --------------------------------------------------------------------------------------------

struct ColumnRuns {
    std::int32_t count = 0;          // runs of the column
    std::vector<std::int32_t> y0, y1;
    std::vector<std::int32_t> t;     // y0 + y1 per run, then kEndOfColumn
    // nextLineRun results for the current spacing at distances 2s and 4s, for every run of the column
    // (next2 filled on its first use).
    std::vector<std::int32_t> next1, next2;
    bool next2Filled = false;
    std::int32_t spacing = 0;
};

// Closes the t list of a column: above every target and far from all of them.
constexpr std::int32_t kEndOfColumn = std::numeric_limits<std::int32_t>::max() / 2;

// Among the runs after run i, the one whose t is closest to t_i + distance; -1 when none is close enough.
// The runs of a column are disjoint and ordered, so t rises strictly: the closest run is the last one below
// the target or the first one at or above it (the earlier on a tie, as a scan from i + 1 that stops past
// target + 10 would find). `above` is the first run with t >= target (the end marker when none is).
inline std::int32_t closestRun(const std::int32_t* t, std::int32_t i, std::int32_t target, std::int32_t above,
                               std::int32_t tolerance) {
    const std::int32_t belowDev = above > i + 1 ? target - t[above - 1] : std::numeric_limits<std::int32_t>::max();
    const std::int32_t aboveDev = t[above] - target;  // huge at the end marker
    const bool takeAbove = aboveDev < belowDev;
    const std::int32_t dev = takeAbove ? aboveDev : belowDev;
    return dev < tolerance ? (takeAbove ? above : above - 1) : -1;
}

// closestRun for every run at once: the targets rise with i, so the first run at or above the target only
// moves forward.
void fillNextLineRuns(const ColumnRuns& col, std::int32_t distance, std::int32_t spacing,
                      std::vector<std::int32_t>& out) {
    const std::int32_t n = col.count;
    const std::int32_t* t = col.t.data();
    const std::int32_t tolerance = (2 * spacing + 12) / 8;
    out.resize(static_cast<std::size_t>(n));
    std::int32_t* next = out.data();
    std::int32_t above = 0;  // always after i since distance > 0
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t target = t[i] + distance;
        while (t[above] < target) ++above;
        next[i] = closestRun(t, i, target, above, tolerance);
    }
}

// Both distances in one pass: the same as fillNextLineRuns at 2s into next1 and at 4s into next2.
void fillBothNextLineRuns(ColumnRuns& col, std::int32_t spacing) {
    const std::int32_t n = col.count;
    const std::int32_t* t = col.t.data();
    const std::int32_t tolerance = (2 * spacing + 12) / 8;
    col.next1.resize(static_cast<std::size_t>(n));
    col.next2.resize(static_cast<std::size_t>(n));
    std::int32_t* out1 = col.next1.data();
    std::int32_t* out2 = col.next2.data();
    std::int32_t above1 = 0;
    std::int32_t above2 = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t target1 = t[i] + 2 * spacing;
        const std::int32_t target2 = t[i] + 4 * spacing;
        while (t[above1] < target1) ++above1;
        if (above2 < above1) above2 = above1;  // target2 > target1
        while (t[above2] < target2) ++above2;
        out1[i] = closestRun(t, i, target1, above1, tolerance);
        out2[i] = closestRun(t, i, target2, above2, tolerance);
    }
}

// nextLineRun at 2s (steps = 1) or 4s (steps = 2) for the column's current spacing.
std::int32_t nextLine(ColumnRuns& col, std::int32_t i, std::int32_t steps) {
    if (steps == 1) return col.next1[static_cast<std::size_t>(i)];
    if (!col.next2Filled) {
        fillNextLineRuns(col, 4 * col.spacing, col.spacing, col.next2);
        col.next2Filled = true;
    }
    return col.next2[static_cast<std::size_t>(i)];
}

// withNext2: fill the 4s lookups too (the pass that allows a covered line needs them for most runs).
void setSpacing(ColumnRuns& col, std::int32_t s, bool withNext2) {
    col.spacing = s;
    if (withNext2) {
        fillBothNextLineRuns(col, s);
        col.next2Filled = true;
        return;
    }
    fillNextLineRuns(col, 2 * s, s, col.next1);
    col.next2Filled = false;
}

struct Pattern {
    std::int32_t run[5] = {-1, -1, -1, -1, -1};
    std::int32_t missing = -1;  // 0-based line index, -1 none
};

// Finds the pattern with run i as top line; with variants allowed, one inner line may be covered.
bool findPattern(const RecognitionContext& ctx, ColumnRuns& col, std::int32_t x, std::int32_t i,
                 std::int32_t s, bool allowMissing, Pattern& p) {
    const std::int32_t d = 2 * s;
    const std::int32_t* t = col.t.data();
    // Every test is free of side effects, so the cheap run lookups go first and the pixel test of a covered
    // line last; the outcome is that of testing the lines top to bottom.
    auto fits = [&](std::int32_t missing, std::int32_t r1, std::int32_t r2, std::int32_t r3, std::int32_t r4) {
        const std::int32_t rows[5] = {t[i], r1 < 0 ? 0 : t[r1], r2 < 0 ? 0 : t[r2], r3 < 0 ? 0 : t[r3],
                                      r4 < 0 ? 0 : t[r4]};
        if (!FitsEvenSpacing(rows, missing, s)) return false;
        p.run[0] = i;
        p.run[1] = r1;
        p.run[2] = r2;
        p.run[3] = r3;
        p.run[4] = r4;
        p.missing = missing;
        return true;
    };
    // The covered line's expected centre, d/2 below the line above it, must be ink.
    auto inkBelow = [&](std::int32_t above) { return ctx.page.blackAt(x, (t[above] + d) / 2); };

    const std::int32_t j1 = nextLine(col, i, 1);
    const std::int32_t j2 = j1 < 0 ? -1 : nextLine(col, j1, 1);
    const std::int32_t j3 = j2 < 0 ? -1 : nextLine(col, j2, 1);
    const std::int32_t j4 = j3 < 0 ? -1 : nextLine(col, j3, 1);
    if (j4 >= 0 && fits(-1, j1, j2, j3, j4)) return true;
    if (!allowMissing) return false;
    // Line 2 covered: line 3 lies 4s below line 1.
    {
        const std::int32_t k2 = nextLine(col, i, 2);
        const std::int32_t k3 = k2 < 0 ? -1 : nextLine(col, k2, 1);
        const std::int32_t k4 = k3 < 0 ? -1 : nextLine(col, k3, 1);
        if (k4 >= 0 && inkBelow(i) && fits(1, -1, k2, k3, k4)) return true;
    }
    // Line 3 covered.
    if (j1 >= 0) {
        const std::int32_t k3 = nextLine(col, j1, 2);
        const std::int32_t k4 = k3 < 0 ? -1 : nextLine(col, k3, 1);
        if (k4 >= 0 && inkBelow(j1) && fits(2, j1, -1, k3, k4)) return true;
    }
    // Line 4 covered.
    if (j2 >= 0) {
        const std::int32_t k4 = nextLine(col, j2, 2);
        if (k4 >= 0 && inkBelow(j2) && fits(3, j1, j2, -1, k4)) return true;
    }
    return false;
}

FiveLineCandidate makeCandidate(const RecognitionContext& ctx, const ColumnRuns& col, std::int32_t x,
                                const Pattern& p) {
    FiveLineCandidate c;
    c.x = x;
    for (std::int32_t k = 0; k < 5; ++k) {
        if (k == p.missing) continue;
        const auto r = static_cast<std::size_t>(p.run[k]);
        c.lines[static_cast<std::size_t>(k)] = {col.y0[r], col.y1[r], 0};
    }
    if (p.missing >= 0) {
        auto L = [&](std::int32_t k) -> std::int64_t { return c.lines[static_cast<std::size_t>(k)].top; };
        std::int32_t top = 0;
        switch (p.missing) {
        case 1: top = RoundDiv(9 * L(0) + 4 * L(2) + 4 * L(3) - L(4), 16); break;
        case 2: top = RoundDiv(L(0) + L(1) + L(3) + L(4), 4); break;
        case 3: top = RoundDiv(4 * L(1) + 4 * L(2) + 9 * L(4) - L(0), 16); break;
        case 0: top = RoundDiv(13 * L(1) + 3 * L(2) + 3 * L(3) - 7 * L(4), 12); break;
        case 4: top = RoundDiv(13 * L(3) + 3 * L(2) + 3 * L(1) - 7 * L(0), 12); break;
        default: InternalFailure("candidate with an impossible missing line");
        }
        const std::int32_t thickness = std::max(1, RoundDiv(ctx.LineThickness, 1024));
        c.lines[static_cast<std::size_t>(p.missing)] = {top, top + thickness, 1};
    }
    return c;
}

bool candidateRowsLess(const FiveLineCandidate& a, const FiveLineCandidate& b) {
    for (std::size_t k = 0; k < 5; ++k) {
        if (a.lines[k].top != b.lines[k].top) return a.lines[k].top < b.lines[k].top;
        if (a.lines[k].end != b.lines[k].end) return a.lines[k].end < b.lines[k].end;
    }
    return false;
}

// Drops duplicates among the candidates of one column (sorted by rows), pass after pass.
// Decision: only candidates of the same column are compared. Comparing across columns would drop every
// candidate whose neighbour in the previous column matches it, which leaves no chains to build staves from.
void dropDuplicates(std::vector<FiveLineCandidate>& column) {
    std::stable_sort(column.begin(), column.end(), candidateRowsLess);
    bool dropped = true;
    while (dropped) {
        dropped = false;
        for (std::size_t i = 0; i < column.size(); ++i) {
            FiveLineCandidate& ci = column[i];
            if (ci.removed) continue;
            for (std::size_t j = i; j-- > 0;) {
                FiveLineCandidate& cj = column[j];
                if (cj.removed) continue;
                const bool lastLook = cj.lines[0].top < ci.lines[0].top - kOverlapLookBack;
                if (CandidatesOverlap(cj, ci)) {
                    const bool iMissing = ci.hasMissing();
                    if (cj.hasMissing()) {
                        cj.removed = 1;
                        dropped = true;
                    }
                    if (iMissing) {
                        ci.removed = 1;
                        dropped = true;
                    }
                    if (!iMissing && !cj.removed) {
                        cj.removed = 1;
                        dropped = true;
                    }
                    break;
                }
                if (lastLook) break;
            }
        }
    }
    column.erase(std::remove_if(column.begin(), column.end(), [](const FiveLineCandidate& c) { return c.removed != 0; }),
                 column.end());
}

void appendCandidate(RecognitionContext& ctx, const FiveLineCandidate& c) {
    try {
        ctx.FiveLineCandidates.push_back(c);
    } catch (const std::bad_alloc&) {
        if (ctx.GrowFailureHandler) ctx.GrowFailureHandler("candidate table growth failed");
        InternalFailure("candidate table growth failed");
    }
}

void findFiveLineCandidates(RecognitionContext& ctx) {
    const std::int32_t lo = ctx.LineThickness - 3 * ctx.ThicknessSpread;
    const std::int32_t minLength = lo >> 10;
    const std::int32_t maxLength = (ctx.LineThickness + 3 * ctx.ThicknessSpread + 1024) >> 10;
    const std::int32_t width = ctx.page.width;
    ColumnRuns col;
    auto loadColumn = [&](std::int32_t x) {
        col.y0.clear();
        col.y1.clear();
        col.t.clear();
        const std::int32_t end = FirstRunOfColumn(ctx, x + 1);
        for (std::int32_t r = FirstRunOfColumn(ctx, x); r < end; ++r) {
            const VerticalRun& run = ctx.VerticalRuns[static_cast<std::size_t>(r)];
            const std::int32_t length = run.y1 - run.y0;
            if (length < minLength || length > maxLength) continue;
            col.y0.push_back(run.y0);
            col.y1.push_back(run.y1);
            col.t.push_back(run.y0 + run.y1);
        }
        col.count = static_cast<std::int32_t>(col.y0.size());
        col.t.push_back(kEndOfColumn);
    };
    ctx.SpacingHistogram.fill(0);
    Pattern p;
    for (std::int32_t x = 0; x < width; x += kHistogramColumnStep) {
        loadColumn(x);
        const std::int32_t n = col.count;
        if (n < 5) continue;  // a pattern without a covered line takes five runs
        for (std::int32_t s = kMinStaffSpacing; s <= kMaxStaffSpacing; ++s) {
            setSpacing(col, s, false);
            for (std::int32_t i = 0; i + 4 < n; ++i)  // four runs must follow the top line
                if (col.next1[static_cast<std::size_t>(i)] >= 0 && findPattern(ctx, col, x, i, s, false, p))
                    ++ctx.SpacingHistogram[static_cast<std::size_t>(s)];
        }
    }
    std::vector<std::int32_t> spacings;
    for (std::int32_t s = kMinStaffSpacing; s <= kMaxStaffSpacing; ++s)
        if (10 * ctx.SpacingHistogram[static_cast<std::size_t>(s)] >= 4 * s) spacings.push_back(s);
    ctx.FiveLineCandidates.clear();
    if (spacings.empty()) return;
    std::vector<FiveLineCandidate> column;
    for (std::int32_t x = 0; x < width; ++x) {
        loadColumn(x);
        column.clear();
        const std::int32_t n = col.count;
        if (n < 4) continue;  // every pattern takes at least four runs
        for (std::int32_t s : spacings) {
            setSpacing(col, s, true);
            // Every pattern takes the next line at 2s or at 4s below its top line.
            for (std::int32_t i = 0; i + 3 < n; ++i)  // at least three runs must follow the top line
                if ((col.next1[static_cast<std::size_t>(i)] >= 0 || col.next2[static_cast<std::size_t>(i)] >= 0) &&
                    findPattern(ctx, col, x, i, s, true, p))
                    column.push_back(makeCandidate(ctx, col, x, p));
        }
        if (column.empty()) continue;
        dropDuplicates(column);
        for (const FiveLineCandidate& c : column) appendCandidate(ctx, c);
    }
}

// --- steps 11 and 12 ------------------------------------------------------------------------------------

std::int32_t candidateDistance(const FiveLineCandidate& p, const FiveLineCandidate& q) {
    if (q.x != p.x + 1) return kFar;
    const std::int64_t hp = p.height();
    const std::int64_t hq = q.height();
    if (!heightsAgree(hp, hq)) return kFar;
    const std::int64_t k = heightScale(hp, hq);
    std::int64_t worst = 0;
    for (std::size_t l = 0; l < 5; ++l) {
        std::int64_t d = k * (iabs(p.lines[l].top - q.lines[l].top) + iabs(p.lines[l].end - q.lines[l].end));
        if (p.lines[l].missing || q.lines[l].missing) d = std::max<std::int64_t>(d, kMissingLineFloor);
        worst = std::max(worst, d);
    }
    return static_cast<std::int32_t>(std::min<std::int64_t>(worst, kFar - 1));
}

void buildStaffPieces(RecognitionContext& ctx) {
    const auto& cands = ctx.FiveLineCandidates;
    ctx.StaffPieces.clear();
    if (cands.empty()) return;
    auto cand = [&](std::int32_t i) -> const FiveLineCandidate& { return cands[static_cast<std::size_t>(i)]; };
    // Candidates are filed under (x, line 1 top clamped to row 0) and searched from the chain's last one in
    // the rows top - 6 .. top + 5 of the next column; within a column they are sorted by line 1 top.
    const std::vector<std::int32_t> next = ChainNeighbourColumns(
        static_cast<std::int32_t>(cands.size()), [&](std::int32_t i) { return cand(i).x; },
        [&](std::int32_t i) { return std::max(cand(i).lines[0].top, 0); },
        [&](std::int32_t p) {
            const std::int32_t top = cand(p).lines[0].top;
            return std::pair<std::int32_t, std::int32_t>{top - kPieceWindowAbove, top + kPieceWindowBelow};
        },
        [&](std::int32_t p, std::int32_t q) { return candidateDistance(cand(p), cand(q)); }, kPieceJoinBelow);
    for (const Chain& chain : ChainsOf(next)) {
        if (chain.count < kMinPieceCandidates) continue;
        StaffPiece piece;
        piece.first = chain.first;
        piece.last = chain.last;
        piece.count = chain.count;
        for (std::int32_t i = chain.first; i >= 0; i = next[static_cast<std::size_t>(i)])
            piece.missingCount += cand(i).hasMissing() ? 1 : 0;
        ctx.StaffPieces.push_back(piece);
    }
}

// --- step 13 --------------------------------------------------------------------------------------------

class PieceJoiner {
public:
    explicit PieceJoiner(RecognitionContext& ctx) : ctx_(ctx), cands_(ctx.FiveLineCandidates), pieces_(ctx.StaffPieces) {
        groups_.resize(pieces_.size());
        for (std::size_t i = 0; i < pieces_.size(); ++i) groups_[i].push_back(static_cast<std::int32_t>(i));
    }

    void run() {
        if (pieces_.empty()) return;
        StartMergeItems(ctx_);
        for (std::size_t i = 0; i < pieces_.size(); ++i) AddMergeItem(ctx_, static_cast<std::int32_t>(i));
        auto distance = [this](std::int32_t a, std::int32_t b, std::int32_t bound) { return groupDistance(a, b, bound); };
        auto reference = [this](std::int32_t head) {
            const FiveLineCandidate& f = firstCand(groups_[static_cast<std::size_t>(head)].front());
            return GridPoint{f.x, std::max(f.lines[0].top, 0)};
        };
        auto nearWindow = [this](std::int32_t head) { return window(head, 1); };
        auto farWindow = [this](std::int32_t head) { return window(head, kFarWindowHalfHeights); };
        auto join = [this](std::int32_t a, std::int32_t b) {
            auto& ga = groups_[static_cast<std::size_t>(a)];
            auto& gb = groups_[static_cast<std::size_t>(b)];
            std::vector<std::int32_t> merged;
            merged.reserve(ga.size() + gb.size());
            std::merge(ga.begin(), ga.end(), gb.begin(), gb.end(), std::back_inserter(merged),
                       [this](std::int32_t p, std::int32_t q) { return firstCand(p).x < firstCand(q).x; });
            ga = std::move(merged);
            gb.clear();
        };
        auto order = [this](std::int32_t p, std::int32_t q) { return firstCand(p).x - firstCand(q).x; };
        RunMergeSetup(ctx_, 32, distance, reference, nearWindow, 32);
        RunMerge(ctx_, distance, join, nearWindow, order, kNearJoinBelow);
        RecomputeCandidates(ctx_, distance, farWindow);
        RunMerge(ctx_, distance, join, farWindow, order, kFarJoinBelow);
        ctx_.postStep(14);
        KeepGroups(ctx_, [this](std::int32_t head) { return keepStaff(groups_[static_cast<std::size_t>(head)]); });
        ctx_.StaffGroups.clear();
        ForEachGroup(ctx_, [this](std::int32_t head) {
            ctx_.StaffGroups.push_back(StaffGroup{groups_[static_cast<std::size_t>(head)]});
        });
        FreeMerge(ctx_);
    }

private:
    const FiveLineCandidate& firstCand(std::int32_t piece) const {
        return cands_[static_cast<std::size_t>(pieces_[static_cast<std::size_t>(piece)].first)];
    }
    const FiveLineCandidate& lastCand(std::int32_t piece) const {
        return cands_[static_cast<std::size_t>(pieces_[static_cast<std::size_t>(piece)].last)];
    }
    std::int64_t groupHeight(const std::vector<std::int32_t>& g) const {
        return (static_cast<std::int64_t>(firstCand(g.front()).height()) + lastCand(g.back()).height()) / 2;
    }

    GridRect window(std::int32_t head, std::int32_t halfHeights) const {
        const auto& g = groups_[static_cast<std::size_t>(head)];
        const FiveLineCandidate& f = firstCand(g.front());
        const FiveLineCandidate& last = lastCand(g.back());
        const std::int32_t h = f.height() + last.height();
        const std::int32_t right = std::min(ctx_.page.width, last.x + halfHeights * (h / 2));
        const std::int32_t top = std::min(f.lines[0].top, last.lines[0].top) - h / 8;
        const std::int32_t bottom = std::max(f.lines[0].top, last.lines[0].top) + h / 8;
        return GridRect{f.x, top, right, bottom};
    }

    // Stops at any value not below bound once the distance cannot come out below it: the gap penalty only
    // adds, so it is not worked out for a pair whose line distances already reach the bound.
    std::int32_t groupDistance(std::int32_t a, std::int32_t b, std::int32_t bound) const {
        const auto& ga = groups_[static_cast<std::size_t>(a)];
        const auto& gb = groups_[static_cast<std::size_t>(b)];
        const std::int32_t bx = firstCand(gb.front()).x;
        if (!(firstCand(ga.front()).x < bx)) return kFar;
        const std::int64_t ha = groupHeight(ga);
        const std::int64_t hb = groupHeight(gb);
        if (!heightsAgree(ha, hb)) return kFar;
        const std::int32_t k = heightScale(ha, hb);
        // Where b's head piece would sit in a's chain (b's own chain is merged in order when joined).
        const auto at = std::upper_bound(ga.begin(), ga.end(), bx,
                                         [this](std::int32_t x, std::int32_t piece) { return x < firstCand(piece).x; });
        const std::size_t pos = static_cast<std::size_t>(at - ga.begin());
        std::int64_t cost = PieceGapCost(ga[pos - 1], gb.front(), k, bound);
        if (pos < ga.size() && cost < bound) cost = std::max(cost, PieceGapCost(gb.front(), ga[pos], k, bound));
        return static_cast<std::int32_t>(std::min<std::int64_t>(cost, kFar - 1));
    }

    // The cost of the gap from piece left to piece right, or any value not below bound once it cannot be
    // below it.
    std::int64_t PieceGapCost(std::int32_t left, std::int32_t right, std::int32_t k, std::int64_t bound) const {
        const FiveLineCandidate& L = lastCand(left);
        const FiveLineCandidate& R = firstCand(right);
        const std::int32_t g = R.x - L.x;
        if (g <= 0) return kOverlappingPieces;
        const std::int32_t d = static_cast<std::int32_t>((static_cast<std::int64_t>(ctx_.PageSlope) * g + 512) >> 10);
        std::int64_t cost = 0;
        for (std::size_t l = 0; l < 5; ++l) {
            std::int64_t c;
            if (L.lines[l].missing || R.lines[l].missing)
                c = kMissingLineGap;
            else
                c = static_cast<std::int64_t>(k) *
                    (iabs(L.lines[l].top + d - R.lines[l].top) + iabs(L.lines[l].end + d - R.lines[l].end));
            cost = std::max(cost, c);
        }
        if (cost <= kGapPenaltyFrom && cost < bound)
            cost += static_cast<std::int64_t>(k) * gapPenalty(left, right, L, R) / 1024;
        return cost;
    }

    // Ink missing along the straight lines from piece left to piece right; it does not depend on the
    // height scale, so it is worked out once per pair of pieces.
    std::int64_t gapPenalty(std::int32_t left, std::int32_t right, const FiveLineCandidate& L,
                            const FiveLineCandidate& R) const {
        const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(left)) << 32) |
                                  static_cast<std::uint32_t>(right);
        const auto found = penalties_.find(key);
        if (found != penalties_.end()) return found->second;
        const std::int32_t g = R.x - L.x;
        const std::int32_t x0 = std::max(L.x + 1, 0);
        const std::int32_t x1 = std::min(R.x, ctx_.page.width);
        // Per line the row a + (b - a) * (x - L.x) / g (the division truncating toward zero); the lines are
        // worked out 32 columns at a time as masks of the columns where rows row .. row + 2 hold no ink.
        std::int32_t start[5], sign[5], rise[5];
        for (std::size_t l = 0; l < 5; ++l) {
            const std::int32_t a = (L.lines[l].top + L.lines[l].end - 3) / 2;
            const std::int32_t b = (R.lines[l].top + R.lines[l].end - 3) / 2;
            start[l] = a;
            sign[l] = b < a ? -1 : 1;
            rise[l] = iabs(b - a);
        }
        auto emptyMask = [&](std::size_t l, std::int32_t from, std::int32_t to) {
            std::uint32_t mask = 0;
            const std::int32_t word = from >> 5;
            std::int32_t x = from;
            while (x < to) {
                // The row holds from x until the quotient rise * (x - L.x) / g next grows.
                const std::int64_t q = static_cast<std::int64_t>(rise[l]) * (x - L.x) / g;
                std::int32_t end = to;
                if (rise[l] > 0) {
                    const std::int64_t next = L.x + ((q + 1) * g + rise[l] - 1) / rise[l];
                    if (next < end) end = static_cast<std::int32_t>(next);
                }
                const std::int64_t row = start[l] + sign[l] * q;
                std::uint32_t ink = 0;
                for (std::int64_t r = std::max<std::int64_t>(row, 0); r < std::min<std::int64_t>(row + 3, ctx_.page.height); ++r)
                    ink |= ctx_.page.row(static_cast<std::int32_t>(r))[word];
                mask |= ~ink & columnBits(x & 31, ((end - 1) & 31) + 1);
                x = end;
            }
            return mask;
        };
        std::int64_t penalty = 0;
        for (std::int32_t from = x0; from < x1;) {
            const std::int32_t to = std::min(x1, ((from >> 5) + 1) << 5);
            // Per column the number of empty lines, as three bit planes.
            std::uint32_t planes[3] = {0, 0, 0};
            for (std::size_t l = 0; l < 5; ++l) {
                std::uint32_t carry = emptyMask(l, from, to);
                for (std::uint32_t& plane : planes) {
                    const std::uint32_t next = plane & carry;
                    plane ^= carry;
                    carry = next;
                }
            }
            const std::uint32_t columns = columnBits(from & 31, ((to - 1) & 31) + 1);
            for (std::int32_t empty = 0; empty <= 5; ++empty) {
                std::uint32_t match = columns;
                for (std::int32_t bit = 0; bit < 3; ++bit)
                    match &= (empty >> bit) & 1 ? planes[bit] : ~planes[bit];
                penalty += static_cast<std::int64_t>(std::popcount(match)) * kGapPenalty[empty];
            }
            from = to;
        }
        penalties_.emplace(key, penalty);
        return penalty;
    }

    // A staff runs at least four staff heights (a is twice the height: candidate heights add the tops and ends of
    // the lines), sixteen spacings: a last system holding one short measure after its clef is about that long.
    // At least two staff heights of its columns have all five lines.
    bool keepStaff(const std::vector<std::int32_t>& g) const {
        const FiveLineCandidate& f = firstCand(g.front());
        const FiveLineCandidate& l = lastCand(g.back());
        const std::int64_t a = (static_cast<std::int64_t>(f.height()) + l.height()) / 2;
        std::int64_t complete = 0;
        for (std::int32_t p : g) {
            const StaffPiece& piece = pieces_[static_cast<std::size_t>(p)];
            complete += piece.count - piece.missingCount;
        }
        return l.x - f.x >= 2 * a && complete >= a;
    }

    RecognitionContext& ctx_;
    const std::vector<FiveLineCandidate>& cands_;
    const std::vector<StaffPiece>& pieces_;
    std::vector<std::vector<std::int32_t>> groups_;  // per head node: its pieces in column order
    mutable std::unordered_map<std::uint64_t, std::int64_t> penalties_;  // gap penalty by (left, right) piece
};

}  // namespace

void MeasureLineThickness(const std::array<std::int32_t, 16>& histogram, std::int32_t& thickness,
                          std::int32_t& spread) {
    std::int32_t peak = 0;
    for (std::int32_t j = 1; j < 15; ++j)
        if (histogram[static_cast<std::size_t>(j)] > histogram[static_cast<std::size_t>(peak)]) peak = j;
    const std::int32_t d = peak + 1;
    const std::int32_t e = std::min(15, (3 * d + 4) / 2);
    double n = 0, sum = 0, sumSq = 0;
    for (std::int32_t j = 0; j < e; ++j) {
        const double c = histogram[static_cast<std::size_t>(j)];
        const double v = j + 1;
        n += c;
        sum += c * v;
        sumSq += c * v * v;
    }
    if (n <= 0) {
        thickness = 1024;
        spread = 512;
        return;
    }
    const double mean = sum / n;
    const double variance = std::max(0.0, sumSq / n - mean * mean);
    thickness = RoundToInt(mean * 1024.0);
    spread = RoundToInt(std::sqrt(variance) * 1024.0);
    spread = std::max({spread, thickness / 8, 512});
}

bool FitsEvenSpacing(const std::int32_t* t, std::int32_t missingLine, std::int32_t spacing) {
    static constexpr std::int32_t kW5[5] = {-8, -4, 0, 4, 8};
    static constexpr std::int32_t kW2[5] = {-9, 0, -1, 3, 7};   // line 2 (index 1) missing
    static constexpr std::int32_t kW3[5] = {-8, -4, 0, 4, 8};   // line 3 (index 2) missing
    static constexpr std::int32_t kW4[5] = {-7, -3, 1, 0, 9};   // line 4 (index 3) missing
    const std::int32_t* w = kW5;
    std::int64_t D = 160;
    if (missingLine == 1) {
        w = kW2;
        D = 140;
    } else if (missingLine == 2) {
        w = kW3;
    } else if (missingLine == 3) {
        w = kW4;
        D = 140;
    } else if (missingLine != -1) {
        InternalFailure("even-spacing test with an impossible missing line");
    }
    const std::int64_t n = missingLine < 0 ? 5 : 4;
    std::int64_t sumT = 0;
    for (std::int32_t k = 0; k < 5; ++k)
        if (k != missingLine) sumT += t[k];
    std::int64_t sumV2 = 0, sumWV = 0;
    for (std::int32_t k = 0; k < 5; ++k) {
        if (k == missingLine) continue;
        const std::int64_t v = n * t[k] - sumT;
        sumV2 += v * v;
        sumWV += w[k] * v;
    }
    const std::int64_t R = sumV2 - (sumWV * sumWV) / D;
    const std::int64_t s2 = static_cast<std::int64_t>(2 * spacing) * (2 * spacing);
    if (n == 5) return 8 * R < s2 * 5;
    return 25 * R / 2 < s2 * 4;
}

bool CandidatesOverlap(const FiveLineCandidate& a, const FiveLineCandidate& b) {
    const std::int32_t m = std::max(a.height(), b.height());
    const std::int32_t o = RoundDiv(m, 4);
    return iabs(a.lines[0].top - b.lines[0].top) + iabs(a.lines[0].end - b.lines[0].end) <= o &&
           iabs(a.lines[4].top - b.lines[4].top) + iabs(a.lines[4].end - b.lines[4].end) <= o;
}

const char* DetectStaffLinePieces(RecognitionContext& ctx, std::int32_t) {
    const auto& runs = ctx.VerticalRuns;
    ctx.LineThickness = 1024;
    ctx.ThicknessSpread = 512;
    ctx.PageSlope = 0;
    if (runs.empty()) return nullptr;

    auto run = [&](std::int32_t i) -> const VerticalRun& { return runs[static_cast<std::size_t>(i)]; };
    RunChains chains;
    chains.next = ChainNeighbourColumns(
        static_cast<std::int32_t>(runs.size()), [&](std::int32_t i) { return run(i).x; },
        [&](std::int32_t i) { return run(i).y0; },
        [&](std::int32_t p) {
            return std::pair<std::int32_t, std::int32_t>{run(p).y0 - kRunWindowAbove, run(p).y0 + kRunWindowBelow};
        },
        [&](std::int32_t p, std::int32_t q) { return iabs(run(p).y0 - run(q).y0) + iabs(run(p).y1 - run(q).y1); },
        kRunJoinBelow);
    chains.chains = ChainsOf(chains.next);

    ctx.postStep(4);
    keepChains(chains, [&](const Chain& c) {
        if (c.count < kMinChainRuns) return false;
        const VerticalRun& r = run(c.first);
        const VerticalRun& s = run(c.last);
        const std::int32_t reach = s.x - r.x + kFlatness;
        return reach >= kFlatness * iabs(s.y0 - r.y0) && reach >= kFlatness * iabs(s.y1 - r.y1);
    });

    ctx.postStep(5);
    measureThicknessOfChains(ctx, chains);

    ctx.postStep(6);
    const std::int32_t thick = (ctx.LineThickness + 3 * ctx.ThicknessSpread + 1024) >> 10;
    keepChains(chains, [&](const Chain& c) {
        std::int32_t thickRuns = 0;
        forEachRun(chains, c, [&](std::int32_t item) {
            const VerticalRun& r = run(item);
            if (r.y1 - r.y0 > thick) ++thickRuns;
        });
        return 3 * thickRuns < c.count;
    });

    ctx.postStep(7);
    estimatePageSlope(ctx, chains);

    ctx.postStep(8);
    keepChains(chains, [&](const Chain& c) {
        const VerticalRun& r = run(c.first);
        const VerticalRun& s = run(c.last);
        const std::int64_t dx = s.x - r.x;
        const std::int64_t e = (s.y0 + s.y1) - ((2 * static_cast<std::int64_t>(ctx.PageSlope) * dx + 512) >> 10) -
                               r.y0 - r.y1;
        return 50 * (e < 0 ? -e : e) < 2 * dx + 200;
    });
    measureThicknessOfChains(ctx, chains);

    ctx.postStep(9);
    estimatePageSlope(ctx, chains);
    return nullptr;
}

const char* FindStaffCandidates(RecognitionContext& ctx, std::int32_t) {
    findFiveLineCandidates(ctx);
    ctx.postStep(11);
    buildStaffPieces(ctx);
    ctx.postStep(12);
    ctx.postStep(13);
    PieceJoiner joiner(ctx);
    if (ctx.StaffPieces.empty()) {
        ctx.postStep(14);
        ctx.StaffGroups.clear();
        return nullptr;
    }
    joiner.run();
    return nullptr;
}

void FreeStaffLineTables(RecognitionContext& ctx) {
    ctx.FiveLineCandidates = {};
    ctx.StaffPieces = {};
    ctx.StaffGroups = {};
}

}  // namespace recognition
