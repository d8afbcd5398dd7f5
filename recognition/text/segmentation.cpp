/*
 * Splits one text line into pieces of ink and finds the cheapest way to group neighbouring pieces
 * into characters. The work record carries the state through all steps: CollectBitmapRuns must
 * have filled its runs first, then SegmentLine measures columns, looks for thin places to cut,
 * labels the connected ink between the cuts as pieces, and tidies and orders those pieces. Links
 * between pieces remember how strongly the cuts held them together, and from them come the
 * crossing weights that make a character boundary through joined ink expensive. Spans of up to 14
 * pieces are then priced by gaps and width, and the best path is searched twice: a trial with the
 * default scales, whose mean character width corrects them, and the final one.
 */
#include "recognition/text/segmentation.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <limits>

#include "recognition/frame/engine_table.h"
#include "recognition/frame/fixed_math.h"
#include "recognition/frame/stage_helpers.h"

namespace recognition {

namespace {

// Profile smoothing: a symmetric 19-tap kernel, taps c / 128 columns apart; the weights sum to 256.
constexpr std::int64_t kSmoothTaps[10] = {26, 25, 23, 20, 16, 12, 8, 6, 3, 2};
constexpr std::int32_t kTapFractionBits = 12;
constexpr std::int32_t kTapDivisor = 128;

constexpr std::int64_t kThresholdInkFactor = 600;
constexpr std::int64_t kThresholdSizeFactor = 200;
constexpr std::int32_t kProfileStrengthShare = 64;  // of 1024
constexpr std::int32_t kFreeSpaceStrength = 400;     // per pixel of free space around a cut
constexpr std::size_t kMaxChain = 200;
constexpr std::int32_t kCutsPerCharacterSize = 10;
constexpr std::int32_t kRescaledStrength = 24;       // strength * 24 / c
constexpr std::int32_t kSmallPieceHeight = 400;      // of 1024 c
constexpr std::int32_t kSmallPieceWidth = 100;
constexpr std::int32_t kOrderWindow = 18;            // candidates after the position looked at
constexpr std::int32_t kOrderLinkedPieces = 10;
constexpr std::int32_t kNarrowWidth = 80;            // of 1024 c, plus the pass number
constexpr std::int32_t kNarrowHeight = 400;          // of 1024 c, plus 4 per pass
constexpr std::int32_t kPiecesPerCharacterSize = 5;
constexpr std::int32_t kStrokeGroupPieces = 5;
constexpr std::int32_t kEnvelopeRowsPerColumn = 3;
constexpr std::int32_t kCostTableSize = 100;         // gap and width tables; larger values are computed
constexpr std::int32_t kWidthKeys[6] = {0, 100, 600, 960, 1200, 3000};
constexpr std::int32_t kFinalWidthCosts[6] = {4000, 500, 0, 500, 4000, 40000};
// A tenth of the final costs at each key, so the trial path follows gaps and cuts more than width
// and its mean width still tells something about the text.
constexpr std::int32_t kTrialWidthCosts[6] = {400, 50, 0, 50, 400, 4000};
constexpr std::int32_t kTrialWidthTarget = 450;      // of 1024 c: mean width of the trial path's characters

// The ends are exclusive, so runs that only touch at a corner, such as rows 3..5 and 5..8, do not
// overlap; pieces therefore do not join diagonally.
bool overlaps(std::int32_t a0, std::int32_t a1, std::int32_t b0, std::int32_t b1) { return a0 < b1 && b0 < a1; }

std::int32_t overlapOf(const TextRun& a, const TextRun& b) {
    return std::max(0, std::min(a.y1, b.y1) - std::max(a.y0, b.y0));
}

// Runs of column x: [columnStart[x], columnStart[x + 1]); empty outside the bitmap.
std::pair<std::int32_t, std::int32_t> columnRuns(const RecogniserWork& w, std::int32_t x) {
    // The empty range lets callers ask for the columns beside the first and last one without a
    // test of their own.
    if (x < 0 || x >= w.width) return {0, 0};
    return {w.columnStart[static_cast<std::size_t>(x)], w.columnStart[static_cast<std::size_t>(x) + 1]};
}

Piece& pieceAt(RecogniserWork& w, std::int32_t i) { return w.pieces[static_cast<std::size_t>(i)]; }

// A repeated target adds to the existing weight, so several cuts between the same two pieces end
// as one link. Once the list is full a new target is dropped, while known targets still gain
// weight.
void addLink(Piece& p, std::int32_t target, std::int32_t weight) {
    for (std::int32_t i = 0; i < p.linkCount; ++i)
        if (p.links[static_cast<std::size_t>(i)].piece == target) {
            p.links[static_cast<std::size_t>(i)].weight += weight;
            return;
        }
    if (p.linkCount >= kMaxPieceLinks) return;
    p.links[static_cast<std::size_t>(p.linkCount++)] = PieceLink{target, weight};
}

void removeLink(Piece& p, std::int32_t target) {
    for (std::int32_t i = 0; i < p.linkCount; ++i)
        if (p.links[static_cast<std::size_t>(i)].piece == target) {
            // The later links move down one place, so the first linkCount entries stay without
            // holes and in their old order.
            for (std::int32_t j = i + 1; j < p.linkCount; ++j)
                p.links[static_cast<std::size_t>(j - 1)] = p.links[static_cast<std::size_t>(j)];
            --p.linkCount;
            return;
        }
}

// Merges piece `from` into piece `into` (indexes into w.pieces): runs, box and links; `from` is marked merged.
void mergePiece(RecogniserWork& w, std::int32_t into, std::int32_t from) {
    // The merged piece stays in the vector with linkCount -1, so indexes held by other pieces and
    // by callers remain valid until renumberPieces runs. The crossing weight and gap measure of
    // neither piece are updated here.
    Piece& a = pieceAt(w, into);
    Piece& b = pieceAt(w, from);
    // The run range of a piece may also hold runs of other pieces lying in the same columns, hence
    // the label test. The same goes for the widened range set below: whoever scans it must compare
    // labels.
    for (std::int32_t r = b.firstRun; r < b.endRun; ++r)
        if (w.runs[static_cast<std::size_t>(r)].label == b.label) w.runs[static_cast<std::size_t>(r)].label = a.label;
    a.firstRun = std::min(a.firstRun, b.firstRun);
    a.endRun = std::max(a.endRun, b.endRun);
    a.top = std::min(a.top, b.top);
    a.bottom = std::max(a.bottom, b.bottom);
    a.left = std::min(a.left, b.left);
    a.right = std::max(a.right, b.right);
    // Dropped before the links are taken over, and the opposite link is skipped in the loop, so
    // that the surviving piece does not link to itself.
    removeLink(a, from);
    for (std::int32_t i = 0; i < b.linkCount; ++i) {
        const PieceLink l = b.links[static_cast<std::size_t>(i)];
        if (l.piece == into) continue;
        // A neighbour of both pieces ends with one link holding the sum: if it had weight 3 to the
        // one and 5 to the other, both it and the surviving piece now record 8.
        Piece& other = pieceAt(w, l.piece);
        removeLink(other, from);
        addLink(other, into, l.weight);
        addLink(a, l.piece, l.weight);
    }
    b.linkCount = -1;
}

// Keeps the pieces that are not merged, in the given order, renumbers them 0..n-1 (labels, runs, links).
void renumberPieces(RecogniserWork& w, const std::vector<std::int32_t>& order) {
    // Old index to new index, with -1 for a piece that is not in the order. Links are translated
    // through this table, while runs go through labelPosition because they carry labels.
    std::vector<std::int32_t> position(w.pieces.size(), -1);
    for (std::size_t i = 0; i < order.size(); ++i) position[static_cast<std::size_t>(order[i])] = static_cast<std::int32_t>(i);
    std::vector<std::int32_t> labelPosition(w.pieces.size(), -1);
    for (std::size_t i = 0; i < w.pieces.size(); ++i) {
        const Piece& p = w.pieces[i];
        if (p.label >= 0 && static_cast<std::size_t>(p.label) < labelPosition.size() && p.linkCount >= 0)
            labelPosition[static_cast<std::size_t>(p.label)] = position[i];
    }
    // Runs without a piece (label -1, left over when the piece limit was reached) keep -1 and so
    // stay outside all pieces.
    for (TextRun& r : w.runs)
        r.label = r.label >= 0 && static_cast<std::size_t>(r.label) < labelPosition.size() ? labelPosition[static_cast<std::size_t>(r.label)] : -1;
    std::vector<Piece> kept;
    kept.reserve(order.size());
    for (std::int32_t old : order) {
        Piece p = w.pieces[static_cast<std::size_t>(old)];
        p.label = static_cast<std::int32_t>(kept.size());
        // The write index n is never ahead of the read index i, so links to dropped pieces can be
        // squeezed out in place.
        std::int32_t n = 0;
        for (std::int32_t i = 0; i < p.linkCount; ++i) {
            const std::int32_t target = position[static_cast<std::size_t>(p.links[static_cast<std::size_t>(i)].piece)];
            if (target < 0) continue;
            p.links[static_cast<std::size_t>(n++)] = PieceLink{target, p.links[static_cast<std::size_t>(i)].weight};
        }
        p.linkCount = n;
        kept.push_back(p);
    }
    w.pieces = std::move(kept);
}

std::int32_t pieceWidth(const Piece& p) { return p.right - p.left; }
std::int32_t pieceHeight(const Piece& p) { return p.bottom - p.top; }

// Joins neighbouring ordered pieces k and k + 1 into k.
void mergeNeighbours(RecogniserWork& w, std::int32_t k) {
    // Piece k keeps its index because the order stays ascending, while the pieces after k + 1 move
    // down by one. References into w.pieces are invalid afterwards, since renumbering replaces the
    // vector.
    mergePiece(w, k, k + 1);
    std::vector<std::int32_t> order;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(w.pieces.size()); ++i)
        if (w.pieces[static_cast<std::size_t>(i)].linkCount >= 0) order.push_back(i);
    // The crossing weight belongs to the boundary before a piece. The one before k still exists
    // after the merge, while the one between k and k + 1 disappears together with that boundary.
    const std::int32_t crossing = w.pieces[static_cast<std::size_t>(k)].crossingWeight;
    renumberPieces(w, order);
    w.pieces[static_cast<std::size_t>(k)].crossingWeight = crossing;
}

// Connection of two neighbouring pieces: 4 min(horizontal overlap, narrower width) - vertical gap.
std::int32_t connection(const Piece& a, const Piece& b) {
    // Negative when the boxes lie apart in x, which then counts against the connection. Columns
    // 10..16 and 14..20 with 3 empty rows between the boxes give 4 * 2 - 3 = 5; if the second box
    // began at column 20, the overlap would be -4 and the result -19.
    const std::int32_t overlap = std::min(a.right, b.right) - std::max(a.left, b.left);
    const std::int32_t narrower = std::min(pieceWidth(a), pieceWidth(b));
    const std::int32_t gap = std::max(0, std::max(a.top, b.top) - std::min(a.bottom, b.bottom));
    return 4 * std::min(overlap, narrower) - gap;
}

// Rounds towards minus infinity, where C++ division rounds towards zero: -4 gives -2, not -1.
// MeasureStrokes needs this because the widened envelopes can fall below zero.
std::int32_t floorDiv3(std::int32_t v) { return v >= 0 ? v / 3 : -((-v + 2) / 3); }

}  // namespace

void CollectBitmapRuns(const PageImage& line, RecogniserWork& w) {
    w.width = line.width;
    w.height = line.height;
    w.runs.clear();
    w.columnStart.assign(static_cast<std::size_t>(std::max(line.width, 0)) + 1, 0);
    // Runs are stored column by column and from top to bottom within a column. Later steps rely on
    // this order: the extent is read off a column's first and last run, and cut candidates come
    // out sorted by x.
    for (std::int32_t x = 0; x < line.width; ++x) {
        w.columnStart[static_cast<std::size_t>(x)] = static_cast<std::int32_t>(w.runs.size());
        std::int32_t y = 0;
        while (y < line.height) {
            if (!line.black(x, y)) {
                ++y;
                continue;
            }
            const std::int32_t y0 = y;
            while (y < line.height && line.black(x, y)) ++y;
            w.runs.push_back(TextRun{x, y0, y, 0, false});
        }
    }
    // The extra entry after the last column lets columnRuns take the end of any column from the
    // next entry.
    w.columnStart[static_cast<std::size_t>(std::max(line.width, 0))] = static_cast<std::int32_t>(w.runs.size());
}

void MeasureColumns(RecogniserWork& w) {
    const auto width = static_cast<std::size_t>(w.width);
    w.extent.assign(width, 0);
    w.ink.assign(width, 0);
    w.profile.assign(width, 0);
    w.totalInk = 0;
    w.inkedColumns = 0;
    std::int32_t largest = 0;
    for (std::int32_t x = 0; x < w.width; ++x) {
        const auto [first, end] = columnRuns(w, x);
        if (first == end) continue;
        std::int32_t ink = 0;
        for (std::int32_t r = first; r < end; ++r) ink += w.runs[static_cast<std::size_t>(r)].y1 - w.runs[static_cast<std::size_t>(r)].y0;
        // Measured from the top of the first run to the end of the last, white rows between them
        // included, whereas ink counts black rows only.
        const std::int32_t extent = w.runs[static_cast<std::size_t>(end - 1)].y1 - w.runs[static_cast<std::size_t>(first)].y0;
        w.extent[static_cast<std::size_t>(x)] = extent;
        w.ink[static_cast<std::size_t>(x)] = ink;
        w.totalInk += ink;
        ++w.inkedColumns;
        largest = std::max(largest, extent);
        // Half of the ink goes to this column and half to the next, so profile[x] is the mean ink
        // of columns x - 1 and x in 1/1024 pixel. That is the ink around the boundary where a cut
        // at x would separate them.
        w.profile[static_cast<std::size_t>(x)] += std::int64_t{ink} * 512;
        if (x + 1 < w.width) w.profile[static_cast<std::size_t>(x) + 1] += std::int64_t{ink} * 512;
    }
    // An inked column guarantees that count below is at least 1, as the column with the largest
    // extent passes its own test. The later divisions by inkedColumns depend on it as well.
    EngineCheck(w.inkedColumns > 0, "text line without ink");
    std::int64_t sum = 0;
    std::int64_t count = 0;
    for (std::int32_t x = 0; x < w.width; ++x) {
        const std::int32_t e = w.extent[static_cast<std::size_t>(x)];
        // Columns below a quarter of the largest extent, such as those of dots and dashes, would
        // pull the mean down and are left out.
        if (w.ink[static_cast<std::size_t>(x)] > 0 && 4 * e >= largest) {
            sum += e;
            ++count;
        }
    }
    // Twice the mean extent. With extents 20, 24 and 3 the last is skipped (4 * 3 < 24) and c = 2
    // * 44 / 2 = 44. The minimum of 4 also keeps c usable as a divisor in the steps that follow.
    w.characterSize = std::max<std::int32_t>(4, static_cast<std::int32_t>(2 * sum / count));
}

// Tap i lies floor(i * c / 128) columns from the centre on either side (12-bit fixed point).
void SmoothColumnProfile(RecogniserWork& w) {
    w.smoothed.assign(static_cast<std::size_t>(w.width), 0);
    const std::int64_t step = (std::int64_t{w.characterSize} << kTapFractionBits) / kTapDivisor;
    std::int32_t offset[10];
    // Several taps can share a column when the text is small: for c = 40 taps 1 to 3 have offset 0
    // and tap 9 has offset 2. Up to c = 14 all offsets are 0 and the profile passes unchanged.
    for (std::int32_t i = 0; i < 10; ++i) offset[i] = static_cast<std::int32_t>((i * step) >> kTapFractionBits);
    for (std::int32_t x = 0; x < w.width; ++x) {
        std::int64_t sum = kSmoothTaps[0] * w.profile[static_cast<std::size_t>(x)];
        for (std::int32_t i = 1; i < 10; ++i) {
            const std::int32_t left = x - offset[i];
            const std::int32_t right = x + offset[i];
            // Taps beyond the line add nothing, yet the sum is still divided by the full weight of
            // 256, so the smoothed profile sinks towards both ends of the line.
            if (left >= 0) sum += kSmoothTaps[i] * w.profile[static_cast<std::size_t>(left)];
            if (right < w.width) sum += kSmoothTaps[i] * w.profile[static_cast<std::size_t>(right)];
        }
        w.smoothed[static_cast<std::size_t>(x)] = (sum + 128) / 256;
    }
    // The most overlap a cut may go through: about 0.6 of the mean ink per inked column, but not
    // less than about a fifth of c. With 1200 ink pixels in 100 columns and c = 32 the larger
    // value is 7200 (against 6400), which gives a threshold of 7 rows.
    std::int64_t t = std::max(w.totalInk * kThresholdInkFactor / w.inkedColumns, kThresholdSizeFactor * w.characterSize);
    t = (t + 512) / 1024;
    w.cutThreshold = static_cast<std::int32_t>(std::max<std::int64_t>(t, 1));
}

// A candidate is a run that shares at most cutThreshold rows with the column before it, and the
// cut would separate it from that column. A run that starts a stroke shares no rows and becomes a
// candidate of strength 0.
void FindCutCandidates(RecogniserWork& w) {
    w.cuts.clear();
    const std::int32_t margin = std::max(1, w.characterSize / 16);
    const std::size_t capacity = 2 * static_cast<std::size_t>(w.width);
    for (std::int32_t x = 1; x < w.width; ++x) {
        // No cuts within c / 16 columns of either end, where they would split off mere slivers;
        // the margin is at least one column.
        if (x < margin || x > w.width - 1 - margin) continue;
        const auto [first, end] = columnRuns(w, x);
        const auto [pFirst, pEnd] = columnRuns(w, x - 1);
        for (std::int32_t r = first; r < end; ++r) {
            const TextRun& run = w.runs[static_cast<std::size_t>(r)];
            std::int32_t h = 0;
            std::int32_t l = 0;
            for (std::int32_t q = pFirst; q < pEnd; ++q) {
                const std::int32_t o = overlapOf(run, w.runs[static_cast<std::size_t>(q)]);
                if (o > 0) {
                    h += o;
                    ++l;
                }
            }
            if (h > w.cutThreshold || w.cuts.size() >= capacity) continue;
            // Looks at the candidate stored last, whichever run it belongs to: directly after a
            // flagged candidate the next one is not flagged, even if it joins several runs too.
            const bool previousSeveral = !w.cuts.empty() && (w.cuts.back().flags & kCutSeveralAbove);
            // The strength starts as the shared rows in 1/1024 units. The flag marks a run where
            // several strokes of the previous column meet; ChainCuts does not continue a chain
            // into such a cut.
            w.cuts.push_back(CutCandidate{x, run.y0, run.y1, h * 1024, (l > 1 && !previousSeveral) ? kCutSeveralAbove : 0, r});
        }
    }
}

void AdjustCutStrengths(RecogniserWork& w) {
    // Free rows below the cut's top and above its bottom in a neighbouring column (0 outside the line).
    auto gaps = [&](std::int32_t x, std::int32_t t, std::int32_t b, std::int32_t& upper, std::int32_t& lower) {
        if (x < 0 || x >= w.width) {
            upper = lower = 0;
            return;
        }
        // An empty neighbouring column leaves both start values in place, so the whole height of
        // the cut counts as free above and below. For a cut over rows 10..14 and a neighbouring
        // run over 12..20, upper is 2 and lower is -6; values that are not positive earn no
        // reduction.
        std::int32_t smallestTop = b;
        std::int32_t largestEnd = t;
        const auto [first, end] = columnRuns(w, x);
        for (std::int32_t r = first; r < end; ++r) {
            const TextRun& q = w.runs[static_cast<std::size_t>(r)];
            if (q.y1 > t) smallestTop = std::min(smallestTop, q.y0);
            if (q.y0 < b) largestEnd = std::max(largestEnd, q.y1);
        }
        upper = smallestTop - t;
        lower = b - largestEnd;
    };
    // Strength is a cost, so a lower value means a better place to cut. A sixteenth of the
    // smoothed profile raises it where there is much ink around.
    for (CutCandidate& cut : w.cuts) {
        const auto x = static_cast<std::size_t>(cut.x);
        std::int64_t s = cut.strength + w.smoothed[x] * kProfileStrengthShare / 1024;
        if (cut.x >= 1 && cut.x + 1 < w.width) {
            const std::int64_t left = w.smoothed[x - 1];
            const std::int64_t centre = w.smoothed[x];
            const std::int64_t right = w.smoothed[x + 1];
            // In a valley of the profile the strength drops with the sharpness of the valley. The
            // limit of three quarters, here and for the free space below, leaves part of the
            // strength each time, so it cannot turn negative.
            if (left >= centre && right >= centre)
                s -= std::min(3 * s / 4, ((left + right - 2 * centre) * kProfileStrengthShare) / 1024);
        }
        std::int32_t u1, l1, u2, l2;
        // The boundary lies between columns x - 1 and x, so x - 2 and x + 1 are the columns one
        // step further out on either side of it.
        gaps(cut.x - 2, cut.top, cut.bottom, u1, l1);
        gaps(cut.x + 1, cut.top, cut.bottom, u2, l2);
        std::int64_t free = 0;
        // Room counts only as far as both sides have it, as at a thin bridge between two thicker
        // strokes. A cut 4 rows high with both columns empty gets 4 + 4 rows, which takes off up
        // to 3200.
        if (u1 > 0 && u2 > 0) free += std::min(u1, u2);
        if (l1 > 0 && l2 > 0) free += std::min(l1, l2);
        s -= std::min(3 * s / 4, kFreeSpaceStrength * free);
        cut.strength = static_cast<std::int32_t>(std::min<std::int64_t>(s, 0x7fffffff));
    }
}

// A thin stroke yields a candidate in column after column. These are followed as a chain through
// touching runs, and the local minima of strength survive, so that a long thin bridge is not cut
// into single columns.
void ChainCuts(RecogniserWork& w) {
    const std::size_t n = w.cuts.size();
    std::vector<bool> inChain(n, false);
    std::vector<std::size_t> chain;
    for (std::size_t start = 0; start < n; ++start) {
        if (inChain[start]) continue;
        chain.assign(1, start);
        inChain[start] = true;
        while (chain.size() < kMaxChain) {
            const CutCandidate& last = w.cuts[chain.back()];
            std::size_t next = n;
            // Candidates are sorted by x, so the search can stop at the first one beyond the next
            // column. The first that fits is taken, and one already in a chain is not used again.
            for (std::size_t j = chain.back() + 1; j < n && w.cuts[j].x <= last.x + 1; ++j) {
                const CutCandidate& c = w.cuts[j];
                if (c.x == last.x + 1 && !inChain[j] && !(c.flags & kCutSeveralAbove) &&
                    overlaps(c.top, c.bottom, last.top, last.bottom)) {
                    next = j;
                    break;
                }
            }
            if (next == n) break;
            chain.push_back(next);
            inChain[next] = true;
        }
        // Only the weakest members stay: a missing neighbour counts as stronger.
        for (std::size_t p = 0; p < chain.size(); ++p) {
            const std::int32_t s = w.cuts[chain[p]].strength;
            const bool hasPrevious = p > 0;
            const bool hasNext = p + 1 < chain.size();
            const std::int32_t previous = hasPrevious ? w.cuts[chain[p - 1]].strength : 0;
            const std::int32_t next = hasNext ? w.cuts[chain[p + 1]].strength : 0;
            const bool stronger = (hasPrevious && s > previous) || (hasNext && s > next);
            // Of a row of equal strengths only the ends can stay. In 9, 5, 5, 7 both fives remain,
            // while in 7, 5, 5, 5, 7 the middle five is dropped.
            const bool equalBoth = hasPrevious && hasNext && s == previous && s == next;
            if (stronger || equalBoth) w.cuts[chain[p]].flags |= kCutNotMinimum;
        }
    }
    // Removed only after all chains are done, because the chains hold indexes into this vector.
    std::erase_if(w.cuts, [](const CutCandidate& c) { return (c.flags & kCutNotMinimum) != 0; });
}

// Allows ten cuts per character size of inked columns: 200 inked columns with c = 40 keep at most
// 50, the weakest connections first. The stable sort prefers the left one among equals, and the
// survivors stay in order of x.
void LimitCuts(RecogniserWork& w) {
    const auto limit = static_cast<std::size_t>(std::max(0, roundDiv(std::int64_t{kCutsPerCharacterSize} * w.inkedColumns, w.characterSize)));
    if (w.cuts.size() > limit) {
        std::vector<std::size_t> byStrength(w.cuts.size());
        for (std::size_t i = 0; i < byStrength.size(); ++i) byStrength[i] = i;
        std::stable_sort(byStrength.begin(), byStrength.end(),
                         [&](std::size_t a, std::size_t b) { return w.cuts[a].strength < w.cuts[b].strength; });
        std::vector<bool> keep(w.cuts.size(), false);
        for (std::size_t i = 0; i < limit; ++i) keep[byStrength[i]] = true;
        std::vector<CutCandidate> kept;
        for (std::size_t i = 0; i < w.cuts.size(); ++i)
            if (keep[i]) kept.push_back(w.cuts[i]);
        w.cuts = std::move(kept);
    }
    // Only the runs of the cuts that stay separate their pieces.
    for (CutCandidate& cut : w.cuts) {
        // Strengths grow with the pixel size of the text; dividing by c makes them comparable
        // between lines. A strength of 2048 becomes 1024 at c = 48.
        cut.strength = static_cast<std::int32_t>(std::int64_t{cut.strength} * kRescaledStrength / w.characterSize);
        w.runs[static_cast<std::size_t>(cut.run)].onCut = true;
    }
}

// Floods from run to run through neighbouring columns with shared rows and stops at the cuts, so
// LimitCuts must have set onCut before. Seeds are taken in run order, which makes the pieces come
// out by their left edge, with the label equal to the index.
void LabelPieces(RecogniserWork& w) {
    w.pieces.clear();
    for (TextRun& r : w.runs) r.label = -1;
    std::deque<std::int32_t> queue;  // grows as needed: no entry is ever dropped
    for (std::int32_t seed = 0; seed < static_cast<std::int32_t>(w.runs.size()); ++seed) {
        if (w.runs[static_cast<std::size_t>(seed)].label >= 0) continue;
        // Runs not reached by now keep the label -1, which later steps test for before they use a
        // label as an index.
        if (static_cast<std::int32_t>(w.pieces.size()) >= kMaxPieces) break;
        const auto label = static_cast<std::int32_t>(w.pieces.size());
        Piece p;
        p.label = label;
        p.firstRun = seed;
        p.endRun = seed + 1;
        const TextRun& s = w.runs[static_cast<std::size_t>(seed)];
        p.top = s.y0;
        p.bottom = s.y1;
        p.left = s.x;
        p.right = s.x + 1;
        w.runs[static_cast<std::size_t>(seed)].label = label;
        queue.push_back(seed);
        while (!queue.empty()) {
            const std::int32_t r = queue.front();
            queue.pop_front();
            const TextRun run = w.runs[static_cast<std::size_t>(r)];
            p.firstRun = std::min(p.firstRun, r);
            p.endRun = std::max(p.endRun, r + 1);
            p.top = std::min(p.top, run.y0);
            p.bottom = std::max(p.bottom, run.y1);
            p.left = std::min(p.left, run.x);
            p.right = std::max(p.right, run.x + 1);
            // A run on a cut is not joined to the column before it.
            for (const std::int32_t dx : {-1, 1}) {
                if (dx < 0 && run.onCut) continue;
                const auto [first, end] = columnRuns(w, run.x + dx);
                for (std::int32_t q = first; q < end; ++q) {
                    TextRun& other = w.runs[static_cast<std::size_t>(q)];
                    if (other.label >= 0 || !overlaps(run.y0, run.y1, other.y0, other.y1)) continue;
                    // The same barrier seen from the left side. Both tests are needed, otherwise
                    // the flood would cross a cut in one direction and the pieces would depend on
                    // the seed.
                    if (dx > 0 && other.onCut) continue;
                    other.label = label;
                    queue.push_back(q);
                }
            }
        }
        w.pieces.push_back(p);
    }
}

// Turns each remaining cut into links between the pieces on its two sides, with the strength
// divided by shared rows. A strength of 900 over runs sharing 2 and 1 rows gives 600 and 300.
void AssignCutsToPieces(RecogniserWork& w) {
    for (const CutCandidate& cut : w.cuts) {
        const TextRun& run = w.runs[static_cast<std::size_t>(cut.run)];
        if (run.label < 0) continue;
        const auto [first, end] = columnRuns(w, cut.x - 1);
        std::int64_t total = 0;
        for (std::int32_t q = first; q < end; ++q) total += overlapOf(run, w.runs[static_cast<std::size_t>(q)]);
        if (total == 0) continue;
        for (std::int32_t q = first; q < end; ++q) {
            const TextRun& other = w.runs[static_cast<std::size_t>(q)];
            const std::int32_t o = overlapOf(run, other);
            // The two sides of a cut can still be one piece when the ink is joined by another way,
            // as around a ring. That share is dropped and not given to the other runs, as total
            // includes it.
            if (o == 0 || other.label < 0 || other.label == run.label) continue;
            const auto share = static_cast<std::int32_t>(std::int64_t{cut.strength} * o / total);
            addLink(pieceAt(w, run.label), other.label, share);
            addLink(pieceAt(w, other.label), run.label, share);
        }
    }
}

void MergeSmallPieces(RecogniserWork& w) {
    const std::int64_t c = w.characterSize;
    // Repeated because a merge can leave the neighbour with a single link, which makes it a
    // candidate in turn.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(w.pieces.size()); ++i) {
            const Piece& p = w.pieces[static_cast<std::size_t>(i)];
            // Exactly one link is required: a piece without links, such as a dot, stands on its
            // own, and a piece with several could belong to either side. Merged pieces have -1 and
            // are passed over here too.
            if (p.linkCount != 1) continue;
            // Both limits must hold. For c = 40 a piece may be at most 15 rows high and 3 columns
            // wide.
            if (std::int64_t{pieceHeight(p)} * 1024 > kSmallPieceHeight * c || std::int64_t{pieceWidth(p)} * 1024 > kSmallPieceWidth * c)
                continue;
            mergePiece(w, p.links[0].piece, i);
            merged = true;
        }
    }
}

// Builds the reading order greedily: the first piece stays, then each place takes the cheapest of
// the next 19 pieces at most. This brings a dot or a cut-off part next to the pieces it belongs
// to, which matters because a span can only hold consecutive pieces.
void OrderPieces(RecogniserWork& w) {
    std::vector<std::int32_t> order;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(w.pieces.size()); ++i)
        if (w.pieces[static_cast<std::size_t>(i)].linkCount >= 0) order.push_back(i);
    const std::int64_t c = w.characterSize;
    auto centreX = [&](std::int32_t i) { return (w.pieces[static_cast<std::size_t>(i)].left + w.pieces[static_cast<std::size_t>(i)].right) / 2; };
    auto centreY = [&](std::int32_t i) { return (w.pieces[static_cast<std::size_t>(i)].top + w.pieces[static_cast<std::size_t>(i)].bottom) / 2; };
    const auto n = static_cast<std::int32_t>(order.size());
    for (std::int32_t j = 1; j < n; ++j) {
        const std::int32_t previous = order[static_cast<std::size_t>(j - 1)];
        auto cost = [&](std::int32_t candidate) {
            std::int64_t linked = 0;
            const Piece& p = w.pieces[static_cast<std::size_t>(candidate)];
            for (std::int32_t q = std::max(0, j - kOrderLinkedPieces); q < j; ++q)
                for (std::int32_t l = 0; l < p.linkCount; ++l)
                    if (p.links[static_cast<std::size_t>(l)].piece == order[static_cast<std::size_t>(q)]) linked += p.links[static_cast<std::size_t>(l)].weight;
            // Distance to the right counts seven times as much as a vertical step, and links to
            // the last ten placed pieces lower the cost. With dx = 5, dy = 10, linked = 1024 and c
            // = 40 this is 256 * 45 - 4000 = 7520.
            return 256 * (7 * std::int64_t{centreX(candidate) - centreX(previous)} + std::abs(centreY(candidate) - centreY(previous))) -
                   linked * c * 100 / 1024;
        };
        std::int32_t best = j;
        std::int64_t bestCost = cost(order[static_cast<std::size_t>(j)]);
        for (std::int32_t q = j + 1; q < n && q <= j + kOrderWindow; ++q) {
            const std::int64_t c2 = cost(order[static_cast<std::size_t>(q)]);
            if (c2 < bestCost) {
                bestCost = c2;
                best = q;
            }
        }
        // Moves the chosen piece to place j and shifts the skipped ones back by one, so these keep
        // their order among themselves.
        std::rotate(order.begin() + j, order.begin() + best, order.begin() + best + 1);
    }
    // Crossing weights: a link adds its weight to every piece after its target up to the linking piece.
    std::vector<std::int32_t> position(w.pieces.size(), -1);
    for (std::int32_t i = 0; i < n; ++i) position[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])] = i;
    std::vector<std::int64_t> crossing(static_cast<std::size_t>(n), 0);
    for (std::int32_t i = 0; i < n; ++i) {
        const Piece& p = w.pieces[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
        for (std::int32_t l = 0; l < p.linkCount; ++l) {
            const std::int32_t target = position[static_cast<std::size_t>(p.links[static_cast<std::size_t>(l)].piece)];
            // Both ends normally record a link, so it is counted from its later end only. A link
            // of weight 300 between places 2 and 5 adds 300 to places 3, 4 and 5: the weight a
            // boundary before any of them would break.
            if (target < 0 || target >= i) continue;
            for (std::int32_t k = target + 1; k <= i; ++k) crossing[static_cast<std::size_t>(k)] += p.links[static_cast<std::size_t>(l)].weight;
        }
    }
    // The sums were gathered through the old indexes; after this call piece i is the one at place
    // i, so they can be written straight back.
    renumberPieces(w, order);
    for (std::int32_t i = 0; i < n; ++i)
        w.pieces[static_cast<std::size_t>(i)].crossingWeight =
            static_cast<std::int32_t>(std::clamp<std::int64_t>(crossing[static_cast<std::size_t>(i)], -0x3fffffff, 0x3fffffff));
}

// Reduces the number of pieces towards five per character size of inked columns, since fewer
// pieces let a span of 14 reach further. Slim, low pieces join the neighbour they are held to more
// strongly, and the limits widen with each pass.
void MergeNarrowPieces(RecogniserWork& w) {
    const std::int32_t c = w.characterSize;
    const std::int32_t wanted = std::min(kMaxPieces, roundDiv(std::int64_t{kPiecesPerCharacterSize} * w.inkedColumns, c));
    auto boundary = [&](std::int32_t k) -> std::int64_t {  // between pieces k - 1 and k
        const Piece& a = w.pieces[static_cast<std::size_t>(k - 1)];
        const Piece& b = w.pieces[static_cast<std::size_t>(k)];
        // Nearness of the boxes, scaled by 1 / (2c), plus a fifth of the link weight broken at
        // this boundary. Held at 0, so that a wide gap counts as no connection and not as a
        // negative one.
        return std::max<std::int64_t>(0, roundDiv(std::int64_t{connection(a, b)} * 1024, 2 * std::int64_t{c}) + b.crossingWeight / 5);
    };
    for (std::int32_t pass = 0;; ++pass) {
        const std::int32_t narrow = roundDiv(std::int64_t{kNarrowWidth} * c, 1024) + pass;
        const std::int32_t low = roundDiv(std::int64_t{kNarrowHeight} * c, 1024) + 4 * pass;
        // Ends the passes once the width limit reaches an eighth of c, even if too many pieces
        // remain. For c = 40 the limits are 3 and 4 columns, and the third pass, with 5, does not
        // run.
        if (8 * narrow >= c) break;
        if (static_cast<std::int32_t>(w.pieces.size()) <= wanted) break;
        for (std::int32_t k = 0; k < static_cast<std::int32_t>(w.pieces.size());) {
            if (static_cast<std::int32_t>(w.pieces.size()) <= wanted) return;
            const Piece& p = w.pieces[static_cast<std::size_t>(k)];
            const auto count = static_cast<std::int32_t>(w.pieces.size());
            if (count < 2 || pieceWidth(p) > narrow || pieceHeight(p) > low) {
                ++k;
                continue;
            }
            // The bigger the piece, the stronger the connection it needs. At c = 40 a piece 1 wide
            // and 5 high has size 256; with 400 on the right and 200 on the left it joins the
            // right one, as 256 < 400 - 100.
            const std::int64_t size = roundDiv((5 * std::int64_t{pieceWidth(p)} + pieceHeight(p)) * 1024, c);
            const bool hasLeft = k > 0;
            const bool hasRight = k + 1 < count;
            const std::int64_t m = hasLeft ? boundary(k) : 0;
            const std::int64_t o = hasRight ? boundary(k + 1) : 0;
            if (hasRight && (!hasLeft || o > m) && size < o - m / 2) {
                // k stays where it is, and in the left case steps back, so that the enlarged piece
                // is examined again. The loop still ends because every merge removes a piece.
                mergeNeighbours(w, k);
            } else if (hasLeft && (!hasRight || o <= m) && size < m - o / 2) {
                mergeNeighbours(w, k - 1);
                --k;
            } else {
                ++k;
            }
        }
    }
}

// Sets for each piece the white space before it, as the gap between the ink on both sides. Pieces
// held together by links across the boundary keep 0, as does the first piece.
void MeasureStrokes(RecogniserWork& w) {
    const auto n = static_cast<std::int32_t>(w.pieces.size());
    for (Piece& p : w.pieces) p.gapMeasure = 0;
    const std::int32_t height = w.height;
    std::vector<std::int32_t> rightmost(static_cast<std::size_t>(height)), leftmost(static_cast<std::size_t>(height));
    constexpr std::int32_t kNone = -1;
    for (std::int32_t k = 1; k < n; ++k) {
        if (w.pieces[static_cast<std::size_t>(k)].crossingWeight > 0) continue;
        // The pieces before the boundary (up to five) and the pieces after it (up to five): a stroke's dot or
        // accent is a piece of its own, so the envelopes take the neighbours whatever their links.
        const std::int32_t leftFirst = std::max(0, k - kStrokeGroupPieces);
        const std::int32_t rightEnd = std::min(n, k + kStrokeGroupPieces);
        std::fill(rightmost.begin(), rightmost.end(), kNone);
        std::fill(leftmost.begin(), leftmost.end(), kNone);
        std::int32_t top = height, bottom = 0;
        auto collect = [&](std::int32_t first, std::int32_t end, bool left) {
            for (std::int32_t i = first; i < end; ++i) {
                const Piece& p = w.pieces[static_cast<std::size_t>(i)];
                top = std::min(top, p.top);
                bottom = std::max(bottom, p.bottom);
                for (std::int32_t r = p.firstRun; r < p.endRun; ++r) {
                    const TextRun& run = w.runs[static_cast<std::size_t>(r)];
                    // Valid because renumbering made label and index equal. The range can hold
                    // runs of other pieces, which must not enter this side's envelope.
                    if (run.label != i) continue;
                    for (std::int32_t y = run.y0; y < run.y1; ++y) {
                        std::int32_t& v = left ? rightmost[static_cast<std::size_t>(y)] : leftmost[static_cast<std::size_t>(y)];
                        if (left)
                            v = std::max(v, run.x);
                        else if (v == kNone || run.x < v)
                            v = run.x;
                    }
                }
            }
        };
        collect(leftFirst, k, true);
        collect(k, rightEnd, false);
        if (top >= bottom) continue;
        // Envelopes widened by one column every three rows: diagonal measures 3x -+ |dy|.
        std::int64_t sum = 0;
        std::int32_t smallest = 0x7fffffff;
        std::int32_t rows = 0;
        for (std::int32_t y = top; y < bottom; ++y) {
            std::int32_t right3 = std::numeric_limits<std::int32_t>::min();
            std::int32_t left3 = std::numeric_limits<std::int32_t>::max();
            for (std::int32_t yy = top; yy < bottom; ++yy) {
                const std::int32_t dy = std::abs(y - yy);
                if (rightmost[static_cast<std::size_t>(yy)] != kNone)
                    right3 = std::max(right3, kEnvelopeRowsPerColumn * rightmost[static_cast<std::size_t>(yy)] - dy);
                if (leftmost[static_cast<std::size_t>(yy)] != kNone)
                    left3 = std::min(left3, kEnvelopeRowsPerColumn * leftmost[static_cast<std::size_t>(yy)] + dy);
            }
            if (right3 == std::numeric_limits<std::int32_t>::min() || left3 == std::numeric_limits<std::int32_t>::max()) continue;
            // White columns strictly between the envelopes: the left one rounded down, the right
            // one rounded up, less one. Ink at columns 10 and 15 in the same row gives 15 - 10 - 1
            // = 4; if the left ink lies two rows away, 28 / 3 rounds down to 9 and the result is
            // 5. Overlapping envelopes give a negative value.
            const std::int32_t white = -floorDiv3(-left3) - floorDiv3(right3) - 1;
            sum += white;
            smallest = std::min(smallest, white);
            ++rows;
        }
        if (rows == 0) continue;
        const std::int64_t mean = sum / rows;
        // The narrowest row weighs 15 times as much as the mean, so strokes that nearly touch
        // somewhere count as close. With c = 40, mean 9 and smallest 5 the measure is (5 + 75) / 8
        // = 10.
        const std::int64_t measure = (std::max<std::int64_t>(0, mean - w.characterSize / 10) + 15 * std::max(0, smallest)) / 8;
        w.pieces[static_cast<std::size_t>(k)].gapMeasure = static_cast<std::int32_t>(std::min<std::int64_t>(measure, 0x3fffffff));
    }
}

// Row p holds the spans starting at piece p, with length len at p * 14 + len - 1. Entries that
// would run past the last piece stay empty. The boxes depend on the pieces, so the table must be
// built after the last merge, and SpanCosts fills in the prices later.
void BuildSpanTable(RecogniserWork& w) {
    const auto n = static_cast<std::int32_t>(w.pieces.size());
    w.spans.assign(static_cast<std::size_t>(n) * kMaxSpanPieces, Span{});
    for (std::int32_t p = 0; p < n; ++p) {
        Span s;
        s.first = p;
        s.top = w.pieces[static_cast<std::size_t>(p)].top;
        s.bottom = w.pieces[static_cast<std::size_t>(p)].bottom;
        s.left = w.pieces[static_cast<std::size_t>(p)].left;
        s.right = w.pieces[static_cast<std::size_t>(p)].right;
        for (std::int32_t len = 1; len <= kMaxSpanPieces && p + len <= n; ++len) {
            const Piece& q = w.pieces[static_cast<std::size_t>(p + len - 1)];
            s.top = std::min(s.top, q.top);
            s.bottom = std::max(s.bottom, q.bottom);
            s.left = std::min(s.left, q.left);
            s.right = std::max(s.right, q.right);
            s.end = p + len;
            w.spans[static_cast<std::size_t>(p) * kMaxSpanPieces + static_cast<std::size_t>(len - 1)] = s;
        }
    }
}

// The width tables hold widths below 100 pixels; a wider span takes the curve's value at its own width (the
// curve is flat beyond 3 character sizes), so wide characters of large text are not priced as 200 pixels.
std::int32_t SpanWidthCost(std::int32_t width, std::int32_t characterSize, bool trial) {
    // The width in 1/1024 of the character size, which is the unit of the keys. A span of 20
    // pixels at c = 40 gives 512, between the keys 100 and 600, where the final cost falls from
    // 500 to 0.
    const std::int64_t x = std::int64_t{width} * 1024 / std::max(characterSize, 1);
    return interpolate(kWidthKeys, trial ? kTrialWidthCosts : kFinalWidthCosts, 6, x);
}

// Prices the spans anew with the current gapScale and cutScale and clears extra, so it must run
// again whenever a scale changes, and any penalties added before are lost.
void SpanCosts(RecogniserWork& w, bool trial) {
    const std::int64_t c = w.characterSize;
    const std::int64_t g = w.gapScale;
    std::int64_t gapTable[kCostTableSize];
    gapTable[0] = 0;
    // Any gap costs a fixed tenth of g besides its part by size: with g = 2560 and c = 40 a gap
    // measure of 10 costs 640 + 256 = 896, and a measure of 0 is free.
    for (std::int32_t i = 1; i < kCostTableSize; ++i) gapTable[i] = i * g / c + g / 10;
    std::int32_t widthTable[kCostTableSize];
    for (std::int32_t i = 0; i < kCostTableSize; ++i) widthTable[i] = SpanWidthCost(i, w.characterSize, trial);
    auto gapCost = [&](std::int64_t i) { return i <= 0 ? 0 : i < kCostTableSize ? gapTable[i] : i * g / c + g / 10; };
    const auto n = static_cast<std::int32_t>(w.pieces.size());
    for (std::int32_t p = 0; p < n; ++p) {
        const std::int32_t crossing = w.pieces[static_cast<std::size_t>(p)].crossingWeight;
        // A span pays for the links broken at its left boundary only. Along a path each boundary
        // is the left side of one span, so no cut is charged twice.
        std::int64_t accumulated = crossing > 0 ? std::int64_t{crossing} * w.cutScale / 1024 : 0;
        for (std::int32_t len = 1; len <= kMaxSpanPieces && p + len <= n; ++len) {
            // White space inside the span is charged, the gap before its first piece is not:
            // separating characters at a gap is free, bridging it costs.
            if (len > 1) accumulated += gapCost(w.pieces[static_cast<std::size_t>(p + len - 1)].gapMeasure);
            Span& s = w.spans[static_cast<std::size_t>(p) * kMaxSpanPieces + static_cast<std::size_t>(len - 1)];
            const std::int32_t width = s.right - s.left;
            s.gapCost = accumulated;
            s.widthCost = width < kCostTableSize ? widthTable[width] : SpanWidthCost(width, w.characterSize, trial);
            s.extra = 0;
        }
    }
}

const Span& SpanOf(const RecogniserWork& w, std::int32_t first, std::int32_t end) {
    const std::int32_t len = end - first;
    EngineCheck(first >= 0 && len >= 1 && len <= kMaxSpanPieces && end <= static_cast<std::int32_t>(w.pieces.size()),
                "span outside the piece table");
    return w.spans[static_cast<std::size_t>(first) * kMaxSpanPieces + static_cast<std::size_t>(len - 1)];
}

Span& SpanOf(RecogniserWork& w, std::int32_t first, std::int32_t end) {
    // The cast is sound because the record passed in is not const; the range check stays in one
    // place.
    return const_cast<Span&>(SpanOf(static_cast<const RecogniserWork&>(w), first, end));
}

std::int64_t SpanPathCost(const Span& s) { return s.gapCost + s.widthCost + s.extra; }

// The path room is 300 spans, so the 800-character cap of the line never binds.
std::vector<std::int32_t> BestCharacterPath(const RecogniserWork& w) {
    const auto n = static_cast<std::int32_t>(w.pieces.size());
    const auto paths = FindBestPaths(n, kMaxSpanPieces, 1, kLinePathSteps,
                                     [&](std::int32_t a, std::int32_t b) { return SpanPathCost(SpanOf(w, a, b)); });
    if (paths.empty()) return {};
    return paths[0].boundaries;
}

bool SegmentLine(RecogniserWork& w) {
    MeasureColumns(w);
    SmoothColumnProfile(w);
    FindCutCandidates(w);
    AdjustCutStrengths(w);
    ChainCuts(w);
    LimitCuts(w);
    LabelPieces(w);
    AssignCutsToPieces(w);
    MergeSmallPieces(w);
    OrderPieces(w);
    MergeNarrowPieces(w);
    MeasureStrokes(w);
    BuildSpanTable(w);
    if (w.pieces.empty()) return false;

    // The scales may still hold the values of an earlier line, and the correction below starts
    // from these defaults.
    w.gapScale = 2560;
    w.cutScale = 1024;
    SpanCosts(w, true);
    w.trialPath = BestCharacterPath(w);
    if (w.trialPath.empty()) return false;
    std::int64_t widths = 0;
    std::int64_t count = 0;
    for (std::size_t i = 0; i + 1 < w.trialPath.size(); ++i) {
        const Span& s = SpanOf(w, w.trialPath[i], w.trialPath[i + 1]);
        // Spans of at most a quarter of the character size in height, such as dots and dashes, say
        // little about letter width and are left out. If none remains, the default scales stay.
        if (4 * (s.bottom - s.top) > w.characterSize) {
            widths += s.right - s.left;
            ++count;
        }
    }
    if (count > 0) {
        const std::int64_t a = widths * 1024 / (std::int64_t{w.characterSize} * count);
        // Characters too narrow make gaps cheaper to bridge: a mean of 300 sets gapScale to 300 *
        // 2560 / 450 = 1706. Characters too wide make cuts cheaper: a mean of 600 sets cutScale to
        // 300 * 1024 / 450 = 682, held at 256 or more so that breaking joined ink keeps a price.
        if (a < kTrialWidthTarget)
            w.gapScale = static_cast<std::int32_t>(a * w.gapScale / kTrialWidthTarget);
        else if (a > kTrialWidthTarget)
            w.cutScale = static_cast<std::int32_t>(std::max<std::int64_t>(256, (2 * kTrialWidthTarget - a) * w.cutScale / kTrialWidthTarget));
    }
    // Uses the corrected scales and the full width curve; the span boxes are unchanged and only
    // the prices are replaced.
    SpanCosts(w, false);
    w.path = BestCharacterPath(w);
    return !w.path.empty();
}

}  // namespace recognition
