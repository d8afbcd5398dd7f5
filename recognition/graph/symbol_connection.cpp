/*
 * Builds the graph in which page symbols support or exclude one another. ConnectSymbols runs the
 * stages in order: nodes are registered, then heads are linked to stems, beams to stems, and
 * ledger lines to each other and to heads, and last come the conflicts between overlapping
 * symbols. The Rate functions turn geometry and the ink of a gap into a weight and a code for each
 * side, where code 0 means no relation. Later stages read earlier links: the beam stage asks
 * whether a head sits at a stem's end, and the stem trimming needs both head and beam links. All
 * loops share two scratch lists in ctx.graph, one for outer and one for inner queries.
 */
#include "recognition/graph/symbol_connection.h"

#include <functional>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/frame/stage_helpers.h"
#include "recognition/graph/symbol_graph.h"
#include "recognition/page/probes.h"

namespace recognition {

namespace {

// Distances from here use the spacing of the whole page and mostly size search windows;
// StaffPercent takes the spacing of one staff and decides most of the closer tests on heads.
std::int32_t pagePercent(const RecognitionContext& ctx, std::int32_t percent) { return ScaleFixed(percent, ctx.PageSpacing); }

// Ids of the live registry points of a kind in x0 <= x < x1, y0 <= y < y1.
std::vector<std::int32_t>& query(RecognitionContext& ctx, std::vector<std::int32_t>& out, std::int32_t kind, std::int32_t x0,
                                 std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    // The result is the caller's own vector, so a loop over it must not start another query into
    // the same vector. Nested loops therefore use queryOuter outside and queryInner inside.
    FindEndpoints(ctx, out, kind, x0, y0, x1, y1);
    return out;
}

std::vector<std::int32_t>& wholePage(RecognitionContext& ctx, std::vector<std::int32_t>& out, std::int32_t kind) {
    // The margins extend the window past the page borders, so that points lying slightly off the
    // page are found too.
    return query(ctx, out, kind, -kGridQueryMargin, -kGridQueryMargin, ctx.page.width + kGridQueryRightMargin,
                 ctx.page.height + kGridQueryMargin);
}

void conflict(RecognitionContext& ctx, std::int32_t typeA, std::int32_t idA, std::int32_t typeB, std::int32_t idB) {
    // Both sides get the same code, so a conflict reads the same from either node, unlike a
    // support link, whose two codes say where the symbols touch.
    LinkSymbols(ctx, kConflictWeight, typeA, idA, kConflictCode, typeB, idB, kConflictCode);
}

const LedgerLine& ledgerAt(const RecognitionContext& ctx, std::int32_t line) {
    EngineCheck(line >= 0 && at(line) < ctx.LedgerLines.size(), "ledger line index out of range");
    return ctx.LedgerLines[at(line)];
}

// A straight stroke with a width (22.10): stems and bar lines.
struct Stroke {
    GraphPoint top;
    GraphPoint bottom;
    std::int32_t widthFx = 0;
};

Stroke stemStroke(const RecognitionContext& ctx, std::int32_t stem) {
    const Stem& s = StemAt(ctx, stem);
    return {{s.Top, s.TopX}, {s.Bottom, s.BottomX}, s.Width};
}

Stroke barStroke(const RecognitionContext& ctx, std::int32_t bar) {
    const BarEnd t = BarTopEnd(ctx, bar), b = BarBottomEnd(ctx, bar);
    const BarLine& line = ctx.BarLines.at(at(bar));
    // The columns are whole pixels while a stroke's width has 10 fraction bits: columns 200 to 204
    // give 4 * 1024 = 4096, the same unit as a stem's Width.
    return {{t.y, t.x}, {b.y, b.x}, (line.LastX - line.FirstX) * 1024};
}

std::int32_t strokeXAt(const Stroke& s, std::int32_t y) {
    // A stroke of no height has no slope to follow, and dividing by its height would fail. Rows
    // outside the stroke are extrapolated along its line, not clamped; stemPointNear does the
    // clamping where it is needed.
    if (s.bottom.y == s.top.y) return s.top.x;
    return s.top.x + RoundDiv(std::int64_t{y - s.top.y} * (s.bottom.x - s.top.x), s.bottom.y - s.top.y);
}

bool LinesOverlap(const Stroke& a, const Stroke& b) {
    if (a.bottom.y < b.top.y || b.bottom.y < a.top.y) return false;
    // The distances run from the two ends of b to the line through a, and one near end is enough,
    // so strokes that only touch at a slant still count. The row test above comes first because
    // that line has no ends.
    const std::int32_t d1 = std::abs(SignedLineDistance(b.top, a.bottom, a.top));
    const std::int32_t d2 = std::abs(SignedLineDistance(b.bottom, a.bottom, a.top));
    // Dividing the sum of the widths by 2048 halves it and drops the 10 fraction bits. Widths of 3
    // and 5 pixels, 3072 + 5120, give 4: centre lines up to 4 pixels apart overlap.
    return std::min(d1, d2) <= RoundDiv(std::int64_t{a.widthFx} + b.widthFx, 2048);
}

// The stem point nearest to row y: its top above it, its bottom below it, else the stem at y.
GraphPoint stemPointNear(const RecognitionContext& ctx, std::int32_t stem, std::int32_t y) {
    const Stem& s = StemAt(ctx, stem);
    if (y < s.Top) return {s.Top, s.TopX};
    if (y > s.Bottom) return {s.Bottom, s.BottomX};
    return {y, StemXAt(ctx, stem, y)};
}

enum class Edge { Left, Right };

std::int32_t RateHeadStemGap(RecognitionContext& ctx, std::int32_t stem, Edge edge, GraphPoint head) {
    const GraphPoint p = stemPointNear(ctx, stem, head.y);
    // A left edge lying left of the stem means that the stem runs through the head. The edge is
    // moved onto the stem's column so that this overlap costs nothing and only a real gap, or a
    // row beyond the stem's end, is rated. The right edge is the mirror case.
    if (edge == Edge::Left && head.x < p.x) head.x = p.x;
    if (edge == Edge::Right && head.x > p.x) head.x = p.x;
    return GapWeight(InkGapCost(ctx, 8, head.y, head.x, p.y, p.x));
}

// The gap from a beam's end to the stem's near edge (half the stem's width from its centre line).
std::int32_t RateBeamStemGap(RecognitionContext& ctx, std::int32_t stem, Edge edge, GraphPoint end) {
    GraphPoint p = stemPointNear(ctx, stem, end.y);
    const std::int32_t half = RoundDiv(StemAt(ctx, stem).Width, 2048);
    if (edge == Edge::Left) {
        if (end.x < p.x) end.x = p.x;
        // The near edge may not pass the beam's end, or a touching pair would get a gap again.
        // With a half width of 3 and the stem at 100, an end at 102 leaves no gap, and an end at
        // 105 leaves 2 pixels from 103.
        p.x = std::min(p.x + half, end.x);
    }
    if (edge == Edge::Right) {
        if (end.x > p.x) end.x = p.x;
        p.x = std::max(p.x - half, end.x);
    }
    return GapWeight(InkGapCost(ctx, 4, end.y, end.x, p.y, p.x));
}

std::int32_t beamYAt(const Beam& b, std::int32_t x) {
    if (b.RightX == b.LeftX) return b.LeftY;
    return b.LeftY + RoundDiv(std::int64_t{x - b.LeftX} * (b.RightY - b.LeftY), b.RightX - b.LeftX);
}

bool BeamsOverlap(const RecognitionContext& ctx, const Beam& a, const Beam& b) {
    const std::int32_t x0 = std::max(a.LeftX, b.LeftX), x1 = std::min(a.RightX, b.RightX);
    // Beams that share no column follow one another in a row and never exclude each other, however
    // close their ends are.
    if (x0 >= x1) return false;
    const std::int32_t my = (a.LeftY + a.RightY + b.LeftY + b.RightY) / 4;
    const std::int32_t mx = (a.LeftX + a.RightX + b.LeftX + b.RightX) / 4;
    // The limit is half the summed thickness but at most half a staff spacing, so that two thick
    // beams of one group, stacked a little apart, are not taken for the same beam. Falling below
    // it at either end of the shared columns is enough.
    const std::int32_t u = std::min(StaffPercentAt(ctx, my, mx, 50), RoundDiv(std::int64_t{a.Thickness} + b.Thickness, 2048));
    return std::abs(beamYAt(a, x0) - beamYAt(b, x0)) < u || std::abs(beamYAt(a, x1) - beamYAt(b, x1)) < u;
}

bool SlurCoversHead(const RecognitionContext& ctx, const Slur& s, const NoteHead& h) {
    // First case: the whole slur fits in the head's width, with a fifth of a spacing to spare on
    // each side, and both ends are near its row. Such a slur is made of the head's own outline.
    const std::int32_t d20 = StaffPercent(ctx, h.staff, 20), d70 = StaffPercent(ctx, h.staff, 70);
    if (s.StartX >= h.left - d20 && s.EndX <= h.right + d20 && std::abs(s.StartY - h.y) <= d70 &&
        std::abs(s.EndY - h.y) <= d70)
        return true;
    // Second case: a slur of at most four spacings may stick out of the head and still run through
    // it. Longer ones are kept from this test, since a real slur can pass close to a head.
    if (s.EndX - s.StartX > StaffPercent(ctx, h.staff, 400)) return false;
    const std::int32_t d50 = StaffPercent(ctx, h.staff, 50);
    std::int32_t inside = 0;
    for (std::size_t k = 0; k < s.columns.size(); ++k) {
        // Entry k of columns belongs to the pixel column StartX + k, so the list must start at the
        // slur's left end and have no holes.
        const std::int32_t x = s.StartX + static_cast<std::int32_t>(k);
        if (x < h.left || x > h.right) continue;
        const std::int32_t middle = (s.columns[k].y0 + s.columns[k].y1) / 2;
        if (std::abs(middle - h.y) <= d50) ++inside;
    }
    // More than half of the head's width must be covered: a head from 100 to 120 needs 11 columns
    // whose middle is within half a spacing of its row.
    return inside * 2 > h.right - h.left;
}

// Stems or bar lines whose tops lie in the band of a stroke, from the page top to its bottom.
void strokeBandConflicts(RecognitionContext& ctx, std::int32_t type, std::int32_t id, const Stroke& s) {
    // Width rounded to whole pixels. The window is widened by all of it and one pixel more on each
    // side, because a neighbour's top may stand beside this stroke's centre line and still touch
    // it.
    const std::int32_t w = (s.widthFx + 512) >> 10;
    const std::int32_t x0 = std::min(s.top.x, s.bottom.x) - w - 1, x1 = std::max(s.top.x, s.bottom.x) + w + 1;
    std::vector<std::int32_t>& found = ctx.graph.queryInner;
    if (type == kNodeStem) {
        // The window starts at row 0, since a stroke that begins far above can reach down into
        // this one, and ends at the bottom, since one that begins below it cannot overlap. Taking
        // only higher ids links each pair of stems once.
        for (std::int32_t other : query(ctx, found, kEndpointStemFirst, x0, 0, x1, s.bottom.y))
            if (other > id && LinesOverlap(s, stemStroke(ctx, other))) conflict(ctx, kNodeStem, id, kNodeStem, other);
    }
    // A stem is compared with every bar line found, but a bar line does not look for stems, so
    // that mixed pair also arises once. Between two bar lines the higher id decides, as for stems.
    for (std::int32_t bar : query(ctx, found, kEndpointBarTop, x0, 0, x1, s.bottom.y)) {
        if (type == kNodeBarLine && bar <= id) continue;
        if (LinesOverlap(s, barStroke(ctx, bar))) conflict(ctx, type, id, kNodeBarLine, bar);
    }
}

void headConflicts(RecognitionContext& ctx, std::int32_t id) {
    const NoteHead h = NoteHeadAt(ctx, id);
    const std::int32_t s180 = pagePercent(ctx, 180), s80 = pagePercent(ctx, 80);
    const std::int32_t d50 = StaffPercent(ctx, h.staff, 50), d75 = StaffPercent(ctx, h.staff, 75);
    for (std::int32_t other : query(ctx, ctx.graph.queryInner, kEndpointHeadFirst, h.left - s180 - 1, h.y - s80 - 1,
                                    h.left + s180 + 1, h.y + s80 + 1)) {
        if (other <= id) continue;
        const NoteHead& o = NoteHeadAt(ctx, other);
        // The shared width is the smaller of the two reaches. At a spacing of 20, heads at 100 to
        // 124 and 110 to 134 share 14 columns, more than 10, and conflict when their rows are less
        // than 15 apart. The heads of a second, side by side at 100 to 124 and 124 to 148, share
        // none and both stay.
        const std::int32_t overlap = std::min(h.right - o.left, o.right - h.left);
        if (overlap > d50 && std::abs(h.y - o.y) < d75) conflict(ctx, kNodeHead, id, kNodeHead, other);
    }
    AddCrossingLineConflicts(ctx, id);
}

void beamConflicts(RecognitionContext& ctx, std::int32_t id) {
    const Beam b = BeamAt(ctx, id);
    const std::int32_t yMin = std::min(b.LeftY, b.RightY), yMax = std::max(b.LeftY, b.RightY);
    std::vector<std::int32_t>& found = ctx.graph.queryInner;
    const std::int32_t s400 = pagePercent(ctx, 400);
    // The search is by start point, and a beam that starts well to the left can still reach over
    // this one, so the window opens ten spacings to the left but ends at the right end.
    for (std::int32_t other : query(ctx, found, kEndpointBeamStart, b.LeftX - pagePercent(ctx, 1000), yMin - s400, b.RightX,
                                    yMax + s400))
        if (other > id && BeamsOverlap(ctx, b, BeamAt(ctx, other))) conflict(ctx, kNodeBeam, id, kNodeBeam, other);
    const std::int32_t halfThickness = RoundDiv(b.Thickness, 2048);
    const std::int32_t s40 = pagePercent(ctx, 40), s80 = pagePercent(ctx, 80);
    for (std::int32_t head : query(ctx, found, kEndpointHeadFirst, b.LeftX - pagePercent(ctx, 250) - 1,
                                   yMin - s80 - halfThickness - 1, b.RightX + pagePercent(ctx, 50) + 1,
                                   yMax + s80 + halfThickness + 1)) {
        const NoteHead& h = NoteHeadAt(ctx, head);
        // The head must reach more than 40% of a spacing into the beam's columns. Without this, a
        // head just beyond an end would be measured against the beam's extended line and conflict
        // with it.
        if (b.RightX <= h.left + s40 || b.LeftX >= h.right - s40) continue;
        const GraphPoint centre{h.y, (h.left + h.right) / 2};
        const std::int32_t d = std::abs(SignedLineDistance(centre, {b.LeftY, b.LeftX}, {b.RightY, b.RightX}));
        // For a beam 10 pixels thick at a spacing of 20 the limit is 5 + 8 = 13 pixels between the
        // head's centre and the beam's middle line.
        if (d < halfThickness + s40) conflict(ctx, kNodeBeam, id, kNodeHead, head);
    }
}

void slurConflicts(RecognitionContext& ctx, std::int32_t id) {
    const Slur& s = SlurAt(ctx, id);
    const std::int32_t s200 = pagePercent(ctx, 200);
    const std::int32_t left = std::min(s.StartX, s.EndX), right = std::max(s.StartX, s.EndX);
    const std::int32_t yMin = std::min(s.StartY, s.EndY), yMax = std::max(s.StartY, s.EndY);
    // The window is generous, as heads are found by one point only; SlurCoversHead makes the
    // decision. Heads do not look for slurs or beams, so these pairs are made from this side
    // alone.
    for (std::int32_t head : query(ctx, ctx.graph.queryInner, kEndpointHeadFirst, left - pagePercent(ctx, 250) - 1,
                                   yMin - s200, right + pagePercent(ctx, 50) + 1, yMax + s200))
        if (SlurCoversHead(ctx, SlurAt(ctx, id), NoteHeadAt(ctx, head))) conflict(ctx, kNodeSlur, id, kNodeHead, head);
}

}  // namespace

// Position of p along the segment, as 0 at a and 1024 at b, negative before a and above 1024 past
// b. From row 200 to row 100, a point at row 150 gives 50 * 100 * 1024 / 10000 = 512. Products are
// 64 bits wide because squared page lengths can exceed 32 bits.
std::int32_t ProjectOnSegment(GraphPoint a, GraphPoint b, GraphPoint p) {
    const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
    const std::int64_t length2 = dx * dx + dy * dy;
    // For a segment of no length the value lies outside 0 to 1024, so callers that test this range
    // find no relation.
    if (length2 == 0) return INT32_MAX;
    const std::int64_t dot = std::int64_t{p.x - a.x} * dx + std::int64_t{p.y - a.y} * dy;
    return RoundDiv(dot * 1024, length2);
}

// For a line going up the page from a to b, the result is positive when p lies to its left and
// negative to its right; swapping a and b flips the sign. RateHeadStem depends on this, while
// callers that want a plain distance take the absolute value.
std::int32_t SignedLineDistance(GraphPoint p, GraphPoint a, GraphPoint b) {
    const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
    const std::int32_t length = RoundToInt(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    if (length == 0) {
        // With no direction there is no side either, so this is the plain distance to the point
        // and is never negative.
        const std::int64_t px = p.x - a.x, py = p.y - a.y;
        return RoundToInt(std::sqrt(static_cast<double>(px * px + py * py)));
    }
    const std::int64_t cross = std::int64_t{a.x - p.x} * (a.y - b.y) - std::int64_t{a.x - b.x} * (a.y - p.y);
    return RoundDiv(cross, length);
}

std::int32_t StemXAt(const RecognitionContext& ctx, std::int32_t stem, std::int32_t y) {
    return strokeXAt(stemStroke(ctx, stem), y);
}

std::int32_t BeamYAt(const RecognitionContext& ctx, std::int32_t beam, std::int32_t x) { return beamYAt(BeamAt(ctx, beam), x); }

std::int32_t StemOffset(const RecognitionContext& ctx, std::int32_t stem, std::int32_t y, std::int32_t x) {
    return x - StemXAt(ctx, stem, y);
}

double InkGapCost(const RecognitionContext& ctx, std::int32_t factor, std::int32_t y1, std::int32_t x1, std::int32_t y2,
                  std::int32_t x2) {
    const double s = ctx.PageSpacing / 1024.0;
    const double dx = std::abs(x1 - x2), dy = std::abs(y1 - y2);
    // The factor stretches the horizontal part: a head (8) or a beam end (4) that misses a stem
    // sideways costs far more than one that misses it by as many rows.
    const double length = std::sqrt(factor * dx * factor * dx + dy * dy);
    // A stretched length of two spacings or more is capped at 2.0 before any pixel is read.
    // GapWeight turns that into 1948, far above the limit of 1024 that the raters accept.
    if (length / 2 >= s) return 2.0;
    if (length == 0) return 0;
    const std::int32_t white = CountWhiteAlongLine(ctx, y1, x1, y2, x2);
    const double g = std::max(dx, dy);
    // White pixels weigh more than distance, and length / g turns their count into stretched
    // length. At a spacing of 20 with factor 8, a 2 pixel sideways gap has length 16: fully inked,
    // m = 8 / 20 = 0.4, and with 2 white pixels m = 28.8 / 20 = 1.44. g is not zero here because a
    // length of 0 has already returned.
    const double m = (length / 2 + 1.3 * white * length / g) / s;
    return m * std::sqrt(m);
}

std::int32_t GapWeight(double cost) { return RoundToInt(924 * cost) + 100; }

// The right edge is tried whenever the left edge gives no relation, by its geometry or by its gap weight.
RelationRating RateHeadStem(RecognitionContext& ctx, std::int32_t head, std::int32_t stem) {
    const NoteHead h = NoteHeadAt(ctx, head);
    // Heads of other kinds get no stem here; AddCrossingLineConflicts uses the same three kinds
    // and makes a stem through such other heads a conflict.
    if (h.kind != kHeadFilled && h.kind != kHeadOpen && h.kind != kHeadSmall) return {};
    const Stem& s = StemAt(ctx, stem);
    const std::int32_t d = StaffPercent(ctx, h.staff, 100);
    // How far the stem may stand inside the head from its edge: 35% of a spacing, but at most a
    // third of the head's width, so that a stem through the middle of a narrow head does not count
    // as touching its edge. f is the smaller reach outside the head.
    const std::int32_t e = std::min(StaffPercent(ctx, h.staff, 35), (h.right - h.left) / 3);
    const std::int32_t f = StaffPercent(ctx, h.staff, 18);
    const std::int32_t u = StaffPercent(ctx, h.staff, 150);
    const std::int32_t d90 = StaffPercent(ctx, h.staff, 90);
    // A stem so short that the head is within 1.5 spacings of both its ends cannot be told apart
    // from a part of the head, nor can one say which end the head is at.
    if (std::abs(h.y - s.Top) < u && std::abs(h.y - s.Bottom) < u) return {};

    const GraphPoint leftPoint{h.y, h.left};
    const GraphPoint bottom{s.Bottom, s.BottomX}, top{s.Top, s.TopX};
    // Each line is lengthened by one spacing at the end where that edge's head sits: above the top
    // for a head right of the stem, below the bottom for one left of it. The stem's ink may stop
    // short of the head's centre row there, but not at the opposite end.
    const GraphPoint aboveTop{s.Top - d, s.TopX}, belowBottom{s.Bottom + d, s.BottomX};
    std::int32_t p = ProjectOnSegment(bottom, aboveTop, leftPoint);
    std::int32_t sd = SignedLineDistance(leftPoint, bottom, aboveTop);
    // Both lines go upwards, so a positive distance means that the edge lies left of the stem and
    // the stem inside the head. For the right edge the same sign means a gap, which is why the
    // limits e and f change places below.
    if (p >= 0 && p <= 1024 && sd >= -f && sd <= e) {
        const std::int32_t w = RateHeadStemGap(ctx, stem, Edge::Left, leftPoint);
        // A head more than 90% of a spacing below the top is met along the stem. With the top at
        // row 100 and a spacing of 20, a head at row 112 gets code 9 and one at row 130 gets code
        // 11.
        if (w <= 1024) return {4, h.y > s.Top + d90 ? 11 : 9, w};
    }
    const GraphPoint rightPoint{h.y, h.right};
    p = ProjectOnSegment(belowBottom, top, rightPoint);
    sd = SignedLineDistance(rightPoint, belowBottom, top);
    if (p >= 0 && p <= 1024 && sd >= -e && sd <= f) {
        const std::int32_t w = RateHeadStemGap(ctx, stem, Edge::Right, rightPoint);
        if (w <= 1024) return {6, s.Bottom > h.y + d90 ? 11 : 10, w};
    }
    return {};
}

namespace {

// Whether a stem other than `stem` stands at the beam's end (the left one or the right one) as the end's own
// stem does: its column within 30% of the spacing outside and 50% inside the end, its ink reaching the end's row.
bool otherStemAtBeamEnd(const RecognitionContext& ctx, std::int32_t stem, const Beam& b, bool left) {
    const std::int32_t s30 = pagePercent(ctx, 30), s50 = pagePercent(ctx, 50);
    const std::int32_t x = left ? b.LeftX : b.RightX, y = left ? b.LeftY : b.RightY;
    for (std::int32_t k = 0; k < StemCount(ctx); ++k) {
        if (k == stem) continue;
        const Stem& s = StemAt(ctx, k);
        if (s.Top > y + s50 || s.Bottom < y - s50) continue;
        // StemOffset is the end's column minus the stem's, so it is negated at the left end. In
        // both cases a positive value is then a stem inside the beam and a negative one a stem
        // beyond its end.
        const std::int32_t inward = left ? -StemOffset(ctx, k, y, x) : StemOffset(ctx, k, y, x);
        if (inward >= -s30 && inward <= s50) return true;
    }
    return false;
}

// Whether a head is linked to the stem at its top end (code 9) or its bottom end (code 10).
bool headAtStemEnd(RecognitionContext& ctx, std::int32_t stem, std::int32_t code) {
    // This reads the links made by LinkHeadsToStems, so it is meaningful only after that step. A
    // stem without a node has no heads.
    const std::int32_t node = LookupSymbolNode(ctx, kNodeStem, stem);
    if (node < 0) return false;
    for (const SymbolEdge& e : SymbolNodeAt(ctx, node).edges)
        if (e.weight > 0 && e.code == code && SymbolNodeAt(ctx, e.target).type == kNodeHead) return true;
    return false;
}

// Whether a stem stands at the beam's end (the left one or the right one) as otherStemAtBeamEnd finds one,
// with its top (else its bottom) within `reach` rows of the end's row.
bool stemEndsAtBeamEnd(const RecognitionContext& ctx, const Beam& b, bool left, bool top, std::int32_t reach) {
    const std::int32_t s30 = pagePercent(ctx, 30), s50 = pagePercent(ctx, 50);
    const std::int32_t x = left ? b.LeftX : b.RightX, y = left ? b.LeftY : b.RightY;
    for (std::int32_t k = 0; k < StemCount(ctx); ++k) {
        const Stem& s = StemAt(ctx, k);
        if (std::abs((top ? s.Top : s.Bottom) - y) > reach) continue;
        const std::int32_t inward = left ? -StemOffset(ctx, k, y, x) : StemOffset(ctx, k, y, x);
        if (inward >= -s30 && inward <= s50) return true;
    }
    return false;
}

}  // namespace

RelationRating RateBeamStem(RecognitionContext& ctx, std::int32_t beam, std::int32_t stem) {
    const Beam b = BeamAt(ctx, beam);
    const Stem& s = StemAt(ctx, stem);
    const std::int32_t staff = NearestStaff(ctx, (s.Top + s.Bottom) / 2, s.TopX);
    const std::int32_t t = StaffPercent(ctx, staff, 100);
    auto stemCode = [&](std::int32_t y) {
        // Code 1 is the stem's top, 3 its bottom and 11 a point between. With rows 100 to 170 and
        // a spacing of 20, row 110 gives 1, row 160 gives 3 and row 135 gives 11. The top wins on
        // a stem so short that both ends are near.
        if (std::abs(y - s.Top) <= t) return 1;
        return std::abs(s.Bottom - y) > t ? 11 : 3;
    };
    const std::int32_t s25 = pagePercent(ctx, 25), s30 = pagePercent(ctx, 30), s50 = pagePercent(ctx, 50),
                       s75 = pagePercent(ctx, 75);
    const std::int32_t o = StemOffset(ctx, stem, b.LeftY, b.LeftX);
    const std::int32_t o2 = StemOffset(ctx, stem, b.RightY, b.RightX);
    // A stem that ends at the beam's row, with no head on that end, may stand with its edge, not its centre line,
    // up to 30% of the spacing outside the end when the stem at the beam's other end meets it at the same end: a
    // thick stem ends a beam whose ink the end search stopped short of.
    // `inward`: how far the stem stands inside the end. The graph is asked only for a stem in the extra reach.
    auto nearEnd = [&](std::int32_t inward, bool left) {
        // Outer limit of the extra reach: at a spacing of 20, a stem 8 pixels wide may stand 6 + 4
        // = 10 pixels outside the end instead of 6. Stems within the normal reach are accepted on
        // the next line without asking the graph.
        if (inward > s50 || inward < -(s30 + RoundDiv(s.Width, 2048))) return false;
        if (inward >= -s30) return true;
        const std::int32_t code = stemCode(left ? b.LeftY : b.RightY);
        // A beam at the stem's top rules out a head there, so code 1 is checked against head code
        // 9 and code 3 against 10. The last test looks at the beam's other end for a stem that
        // ends on the same side.
        return code != 11 && !headAtStemEnd(ctx, stem, code == 1 ? 9 : 10) &&
               stemEndsAtBeamEnd(ctx, b, !left, code == 1, t);
    };
    const bool nearLeft = nearEnd(-o, true);
    // On a very short beam a stem can be near both ends; the left one then wins and the right one
    // is not tried, even if the left gap turns out too wide.
    const bool nearRight = !nearLeft && nearEnd(o2, false);
    if (nearLeft) {
        const std::int32_t w = RateBeamStemGap(ctx, stem, Edge::Left, {b.LeftY, b.LeftX});
        if (w < 1024) return {4, stemCode(b.LeftY), w};
    } else if (nearRight) {
        const std::int32_t w = RateBeamStemGap(ctx, stem, Edge::Right, {b.RightY, b.RightX});
        if (w < 1024) return {6, stemCode(b.RightY), w};
    }
    // A stem inside the beam's span meets it along its length; so does one standing closer to an end than that
    // beside the end's own stem (on a beam between two staves the stem from the other side of the beam).
    const bool besideEndStem = (-o < s75 && otherStemAtBeamEnd(ctx, stem, b, true)) ||
                               (o2 < s75 && otherStemAtBeamEnd(ctx, stem, b, false));
    // At a spacing of 20 a stem counts as inside from 15 pixels off both ends, or from 5 pixels
    // when another stem holds the nearer end. One 12 pixels inside with no such neighbour gets no
    // relation. A stem that was near an end but whose gap was too wide can still pass here.
    if ((-o >= s75 && o2 >= s75) || (-o >= s25 && o2 >= s25 && besideEndStem)) {
        const std::int32_t xs = StemXAt(ctx, stem, b.LeftY);
        const std::int32_t yb = beamYAt(b, xs);
        // The stem need not reach the beam: for a beam row above its top or below its bottom, the
        // gap is rated from that end.
        const GraphPoint p = stemPointNear(ctx, stem, yb);
        const std::int32_t w = GapWeight(InkGapCost(ctx, 4, yb, xs, p.y, p.x));
        if (w < 1024) return {11, stemCode(yb), w};
    }
    return {};
}

RelationRating RateLedgerPair(const RecognitionContext& ctx, std::int32_t line, std::int32_t other) {
    const LedgerLine& a = ledgerAt(ctx, line);
    const LedgerLine& b = ledgerAt(ctx, other);
    if (a.Staff != b.Staff) return {};
    // Both lines must lie on the same side of the staff. Position 0 belongs to neither side and
    // never pairs.
    if ((a.Position < 0) != (b.Position < 0) || a.Position == 0 || b.Position == 0) return {};
    if (a.FirstX >= b.EndX || b.FirstX >= a.EndX) return {};
    // Positions count half spacings, so neighbouring ledger lines differ by 2: -2 pairs with -4,
    // but not with -6, which needs the line between as its support.
    if (std::abs(a.Position - b.Position) != 2) return {};
    // The line nearer the staff gets 7 and the outer one 8, whichever of them was passed first, so
    // each end of the link tells which line it is.
    const bool aInner = std::abs(a.Position) < std::abs(b.Position);
    return aInner ? RelationRating{7, 8, 1024} : RelationRating{8, 7, 1024};
}

RelationRating RateLedgerHead(const RecognitionContext& ctx, std::int32_t line, std::int32_t head) {
    const LedgerLine& l = ledgerAt(ctx, line);
    const NoteHead& h = NoteHeadAt(ctx, head);
    // The head must lie within the line's columns, with 3 pixels of tolerance at each end.
    if (h.left < l.FirstX - 3 || h.right >= l.EndX + 3) return {};
    const std::int32_t d75 = StaffPercent(ctx, l.Staff, 75), d25 = StaffPercent(ctx, l.Staff, 25);
    // The band reaches 75% of a spacing away from the staff and only 25% towards it: a head sits
    // on the ledger line or just outside it, while one further in is carried by the next inner
    // line or the staff.
    const bool inside = l.Position < 0 ? (h.y > l.Row - d75 && h.y < l.Row + d25) : (h.y > l.Row - d25 && h.y < l.Row + d75);
    return inside ? RelationRating{11, 11, 1024} : RelationRating{};
}

void RegisterGraphNodes(RecognitionContext& ctx) {
    constexpr std::int32_t kinds[] = {kEndpointHeadFirst, kEndpointBeamStart, kEndpointLedgerLeft,
                                      kEndpointStemFirst, kEndpointBarTop, kEndpointSlurStart};
    constexpr std::int32_t types[] = {kNodeHead, kNodeBeam, kNodeLedger, kNodeStem, kNodeBarLine, kNodeSlur};
    // The two lists run in parallel, so an endpoint kind and its node type must keep the same
    // place in both. Characters of the text lists are not registered here.
    for (std::size_t k = 0; k < std::size(kinds); ++k)
        for (std::int32_t id : wholePage(ctx, ctx.graph.queryOuter, kinds[k])) AddSymbolNode(ctx, types[k], id);
}

void LinkHeadsToStems(RecognitionContext& ctx) {
    const std::int32_t s50 = pagePercent(ctx, 50), s1000 = pagePercent(ctx, 1000);
    for (std::int32_t head : wholePage(ctx, ctx.graph.queryOuter, kEndpointHeadFirst)) {
        const NoteHead h = NoteHeadAt(ctx, head);
        // Searching by both stem ends finds a long stem when just one end is within ten spacings
        // of the head. When both are, the same pair is rated and passed to LinkSymbols twice with
        // the same values.
        for (std::int32_t kind : {kEndpointStemFirst, kEndpointStemLast}) {
            for (std::int32_t stem : query(ctx, ctx.graph.queryInner, kind, h.left - s50 - 1, h.y - s1000 - 1,
                                           h.right + s50 + 1, h.y + s1000 + 1)) {
                const RelationRating r = RateHeadStem(ctx, head, stem);
                if (r.codeA != 0) LinkSymbols(ctx, r.weight, kNodeHead, head, r.codeA, kNodeStem, stem, r.codeB);
            }
        }
    }
}

void LinkBeamsToStems(RecognitionContext& ctx) {
    const std::int32_t s50 = pagePercent(ctx, 50), s500 = pagePercent(ctx, 500);
    for (std::int32_t beam : wholePage(ctx, ctx.graph.queryOuter, kEndpointBeamStart)) {
        // A copy, with the rows sorted because a slanting beam may rise or fall; the window must
        // cover the rows of both ends.
        const Beam b = BeamAt(ctx, beam);
        const std::int32_t yMin = std::min(b.LeftY, b.RightY), yMax = std::max(b.LeftY, b.RightY);
        for (std::int32_t kind : {kEndpointStemFirst, kEndpointStemLast}) {
            for (std::int32_t stem : query(ctx, ctx.graph.queryInner, kind, b.LeftX - s50 - 1, yMin - s500 - 1,
                                           b.RightX + s50 + 1, yMax + s500 + 1)) {
                const RelationRating r = RateBeamStem(ctx, beam, stem);
                if (r.codeA != 0) LinkSymbols(ctx, r.weight, kNodeBeam, beam, r.codeA, kNodeStem, stem, r.codeB);
            }
        }
    }
}

namespace {

constexpr std::int32_t kOvershootPercent = 200;  // of the staff spacing: the most ink a beamed stem may run on

}  // namespace

// Shortens a beamed stem whose ink runs on past its last head, and turns that head's link from
// along the stem to at its end. Without it the stem would have a beam at one end and nothing at
// the other. It must follow both link steps, since it reads their codes.
void TrimBeamedStemsToTheirHeads(RecognitionContext& ctx) {
    for (std::int32_t node = 0; node < SymbolNodeCount(ctx); ++node) {
        const SymbolNode& n = SymbolNodeAt(ctx, node);
        if (n.type != kNodeStem || n.dropped) continue;
        bool beamAtTop = false, beamAtBottom = false, headAtEnd = false;
        std::int32_t lowest = -1, highest = -1;  // heads met inside the stem, beside it on the side the stem has
        std::int32_t lowestWeight = 0, highestWeight = 0;
        for (const SymbolEdge& e : n.edges) {
            if (e.weight <= 0) continue;
            const SymbolNode& t = SymbolNodeAt(ctx, e.target);
            if (t.type == kNodeBeam) {
                beamAtTop = beamAtTop || e.code == 1;
                beamAtBottom = beamAtBottom || e.code == 3;
            } else if (t.type == kNodeHead) {
                // A head already at an end means that the stem ends properly, and it is then left
                // alone altogether.
                if (e.code == 9 || e.code == 10) headAtEnd = true;
                if (e.code != 11) continue;
                std::int32_t headCode = 0;
                // An edge holds only the code of its own side, so the side on which the head
                // touches has to be read from the head's edge back to this stem.
                for (const SymbolEdge& back : t.edges)
                    if (back.target == node && back.weight > 0) headCode = back.code;
                const std::int32_t y = NoteHeadAt(ctx, t.id).y;
                // Right edge on the stem means a head left of it, as on a stem going up to its
                // beam, and there the lowest head ends the stem. Left edge means a stem going
                // down, ended by its highest head.
                if (headCode == 6 && (lowest < 0 || y > NoteHeadAt(ctx, lowest).y)) lowest = t.id, lowestWeight = e.weight;
                if (headCode == 4 && (highest < 0 || y < NoteHeadAt(ctx, highest).y)) highest = t.id, highestWeight = e.weight;
            }
        }
        // Beams at both ends, or at neither, do not tell which end is the free one.
        if (headAtEnd || beamAtTop == beamAtBottom) continue;
        const std::int32_t stemId = n.id;
        Stem& stem = ctx.stems.stems[at(stemId)];
        if (beamAtTop && lowest >= 0) {
            const NoteHead h = NoteHeadAt(ctx, lowest);
            // At a spacing of 20, a stem from row 100 to 190 with its lowest head at row 165 runs
            // on by 25, within the limit of 40, and its bottom moves to 165. A longer run stays as
            // it is, and a head at or above the top would leave a stem of no length.
            if (stem.Bottom - h.y > StaffPercent(ctx, h.staff, kOvershootPercent) || h.y <= stem.Top) continue;
            // The column has to be taken before the row is changed, because StemXAt reads the
            // stem's current ends; afterwards it would just return the old BottomX.
            stem.BottomX = StemXAt(ctx, stemId, h.y);
            stem.Bottom = h.y;
            // The old link with code 11 goes first, so that the new one with code 10 replaces it.
            // The weight is kept because the gap between head and stem is unchanged.
            UnlinkFromStem(ctx, kNodeHead, lowest, stemId);
            LinkSymbols(ctx, lowestWeight, kNodeHead, lowest, 6, kNodeStem, stemId, 10);
        } else if (beamAtBottom && highest >= 0) {
            const NoteHead h = NoteHeadAt(ctx, highest);
            if (h.y - stem.Top > StaffPercent(ctx, h.staff, kOvershootPercent) || h.y >= stem.Bottom) continue;
            stem.TopX = StemXAt(ctx, stemId, h.y);
            stem.Top = h.y;
            UnlinkFromStem(ctx, kNodeHead, highest, stemId);
            LinkSymbols(ctx, highestWeight, kNodeHead, highest, 4, kNodeStem, stemId, 9);
        }
    }
}

void LinkLedgerLines(RecognitionContext& ctx) {
    const std::int32_t s25 = pagePercent(ctx, 25), s100 = pagePercent(ctx, 100), s125 = pagePercent(ctx, 125);
    for (std::int32_t line : wholePage(ctx, ctx.graph.queryOuter, kEndpointLedgerLeft)) {
        const LedgerLine l = ledgerAt(ctx, line);
        const std::int32_t x0 = l.FirstX - s25, y0 = l.Row - s125, x1 = l.EndX - s100, y1 = l.Row + s125;
        // The window is not symmetric, so a pair may be found from one line only; that is why both
        // directions are tried and just the line itself is skipped. Found twice, it gets matching
        // codes, 7 and 8 seen from one line and 8 and 7 from the other.
        for (std::int32_t other : query(ctx, ctx.graph.queryInner, kEndpointLedgerLeft, x0, y0, x1, y1)) {
            if (other == line) continue;
            const RelationRating r = RateLedgerPair(ctx, line, other);
            if (r.codeA != 0) LinkSymbols(ctx, r.weight, kNodeLedger, line, r.codeA, kNodeLedger, other, r.codeB);
        }
        for (std::int32_t head : query(ctx, ctx.graph.queryInner, kEndpointHeadFirst, x0, y0, x1, y1)) {
            const RelationRating r = RateLedgerHead(ctx, line, head);
            if (r.codeA != 0) LinkSymbols(ctx, r.weight, kNodeLedger, line, r.codeA, kNodeHead, head, r.codeB);
        }
    }
}

void AddCrossingLineConflicts(RecognitionContext& ctx, std::int32_t head) {
    const NoteHead h = NoteHeadAt(ctx, head);
    // Filled, open and small heads may have a stem of their own, so a stem through them is no
    // contradiction. For other kinds it is one. Bar lines conflict with every kind.
    const bool stems = h.kind != kHeadFilled && h.kind != kHeadOpen && h.kind != kHeadSmall;
    AddCrossingLineConflictsAt(ctx, kNodeHead, head, h.y, h.left, h.right, stems);
}

void AddCrossingLineConflictsAt(RecognitionContext& ctx, std::int32_t type, std::int32_t id, std::int32_t y,
                                std::int32_t left, std::int32_t right, bool withStems) {
    const std::int32_t s100 = pagePercent(ctx, 100);
    // Lines are found by their tops, and one that crosses row y must start at or above it. The
    // search goes ten spacings up and the exact test is left to crosses.
    const std::int32_t x0 = left - s100, x1 = right + s100, y0 = y - pagePercent(ctx, 1000), y1 = y;
    auto crosses = [&](const Stroke& s) {
        if (y < s.top.y || y > s.bottom.y) return false;
        const std::int32_t x = strokeXAt(s, y);
        return x >= left && x <= right;
    };
    std::vector<std::int32_t>& found = ctx.graph.queryInner;
    if (withStems)
        for (std::int32_t stem : query(ctx, found, kEndpointStemFirst, x0, y0, x1, y1))
            if (crosses(stemStroke(ctx, stem))) conflict(ctx, type, id, kNodeStem, stem);
    for (std::int32_t bar : query(ctx, found, kEndpointBarTop, x0, y0, x1, y1))
        if (crosses(barStroke(ctx, bar))) conflict(ctx, type, id, kNodeBarLine, bar);
}

void AddOverlapConflicts(RecognitionContext& ctx) {
    // Each mixed pair of types is looked for from one side: stems look for bar lines, beams and
    // slurs for heads, and heads for the lines that cross them. Ledger lines and other types start
    // no conflicts here.
    ForEachLiveNode(ctx, [&ctx](std::int32_t node) {
        const SymbolNode& n = SymbolNodeAt(ctx, node);
        const std::int32_t type = n.type, id = n.id;
        switch (type) {
        case kNodeStem: strokeBandConflicts(ctx, kNodeStem, id, stemStroke(ctx, id)); break;
        case kNodeHead: headConflicts(ctx, id); break;
        case kNodeBeam: beamConflicts(ctx, id); break;
        case kNodeSlur: slurConflicts(ctx, id); break;
        case kNodeBarLine: strokeBandConflicts(ctx, kNodeBarLine, id, barStroke(ctx, id)); break;
        default: break;
        }
    });
}

void AddCharacterConflicts(RecognitionContext& ctx, std::int32_t type, std::int32_t id, std::int32_t x0, std::int32_t y0,
                           std::int32_t x1, std::int32_t y1) {
    const std::int32_t s100 = pagePercent(ctx, 100), s200 = pagePercent(ctx, 200);
    std::vector<std::int32_t>& found = ctx.graph.queryInner;
    for (std::int32_t head : query(ctx, found, kEndpointHeadFirst, x0 - pagePercent(ctx, 250), y0 - s100, x1, y1 + s100)) {
        const NoteHead& h = NoteHeadAt(ctx, head);
        // A head must share more than a full spacing of width with the character and have its
        // centre row inside the box, so that a neighbouring note touching the box does not compete
        // with it.
        const std::int32_t overlap = std::min(h.right - x0, x1 - h.left);
        if (overlap > s100 && h.y >= y0 && h.y < y1) conflict(ctx, type, id, kNodeHead, head);
    }
    for (std::int32_t slur : query(ctx, found, kEndpointSlurStart, x0 - pagePercent(ctx, 300), y0 - s200, x1, y1 + s200)) {
        const Slur& s = SlurAt(ctx, slur);
        // Only a slur lying entirely in the box can be a stroke of the character; one that passes
        // through or leaves it is kept out of the conflict.
        const bool inside = s.StartX >= x0 && s.EndX <= x1 && s.StartY >= y0 && s.StartY <= y1 && s.EndY >= y0 &&
                            s.EndY <= y1;
        if (inside) conflict(ctx, type, id, kNodeSlur, slur);
    }
}

void ForEachChordCharacter(RecognitionContext& ctx, const std::function<void(std::int32_t type, std::int32_t item, const TextBox& box)>& f) {
    // Before the text lists exist there is nothing to visit, and callers need no check of their
    // own.
    if (!ctx.text.listsSet) return;
    for (const auto& [list, type] : {std::pair{TextList::Clusters, kNodeChordFirst}, std::pair{TextList::Components, kNodeChordSecond}}) {
        const std::int32_t lines = GetLineCount(ctx, list);
        for (std::int32_t j = 0; j < lines; ++j) {
            const std::int32_t words = GetLineWordCount(ctx, list, j);
            for (std::int32_t k = 0; k < words; ++k) {
                // Line and word share one number, which serves both as the node's id and as the
                // key for the box. It stays unique only while a line has fewer words than the
                // factor.
                const std::int32_t item = j * kTextItemFactor + k;
                f(type, item, GetLineWordBox(ctx, list, item));
            }
        }
    }
}

namespace {

// Whether head h is linked to a stem that runs, with the head, from the top of box b to its bottom, or with
// `above` from its top to no further than its bottom.
bool stemmedHeadSpans(RecognitionContext& ctx, std::int32_t head, const TextBox& b, bool above = false) {
    const std::int32_t s25 = pagePercent(ctx, 25), s50 = pagePercent(ctx, 50);
    const NoteHead& h = NoteHeadAt(ctx, head);
    const std::int32_t node = FindSymbolNode(ctx, kNodeHead, head);
    if (node < 0) return false;
    for (const SymbolEdge& e : SymbolNodeAt(ctx, node).edges) {
        if (e.weight <= 0 || SymbolNodeAt(ctx, e.target).type != kNodeStem) continue;
        const Stem& st = StemAt(ctx, SymbolNodeAt(ctx, e.target).id);
        // The head reaches half a spacing above and below its centre, beyond a stem that ends at
        // that centre. At a spacing of 20, a stem from 100 to 165 with a head at row 165 spans 100
        // to 175, and the box may differ from this by 5 rows at either end.
        const std::int32_t top = std::min(st.Top, h.y - s50), bottom = std::max(st.Bottom, h.y + s50);
        if (std::abs(top - b.top) <= s25 && bottom <= b.bottom + s25 && (above || bottom >= b.bottom - s25))
            return true;
    }
    return false;
}

// Whether the character's box holds nothing but notes: a head at its left edge and one at its right edge (with
// their stems and the ledger lines through them, which reach at most half a spacing beyond them on each side),
// each linked to a stem that runs with it from the box's top, and one of them down to the box's bottom. A quarter
// standing clear of the staff between lines of words (a tenor's head on a ledger line with its stem up, under the
// lyrics) is a glyph like an i or a b to the text reader, and two such notes beamed together, on the same ledger
// line or not, a word of two; a letter of a word is no head linked to a stem.
bool noteAsCharacter(RecognitionContext& ctx, const TextBox& b) {
    const std::int32_t s25 = pagePercent(ctx, 25), s50 = pagePercent(ctx, 50), s100 = pagePercent(ctx, 100);
    std::vector<std::int32_t>& found = ctx.graph.queryInner;
    std::vector<std::int32_t> first;
    for (std::int32_t head :
         query(ctx, found, kEndpointHeadFirst, b.left - s25, b.top, b.left + s50 + 1, b.bottom + 1)) {
        const NoteHead& h = NoteHeadAt(ctx, head);
        if (h.right > b.right + s25 || !stemmedHeadSpans(ctx, head, b, true)) continue;
        // A single note fills the box: it may be at most one spacing wider than the head, half for
        // each side, and the note must reach its bottom. Otherwise the head is kept as a possible
        // first of two.
        if (b.right - b.left <= h.right - h.left + s100 && stemmedHeadSpans(ctx, head, b)) return true;
        first.push_back(head);
    }
    if (first.empty()) return false;
    // Two beamed notes start at the same top, but only the lower one need reach the bottom of the
    // box, so it is enough when either the first or the second does.
    const bool firstReaches =
        std::any_of(first.begin(), first.end(), [&](std::int32_t head) { return stemmedHeadSpans(ctx, head, b); });
    const auto spans = query(ctx, found, kEndpointHeadFirst, b.left + s50, b.top, b.right + 1, b.bottom + 1);
    return std::any_of(spans.begin(), spans.end(), [&](std::int32_t head) {
        const NoteHead& h = NoteHeadAt(ctx, head);
        return h.right >= b.right - s50 && h.right <= b.right + s25 && stemmedHeadSpans(ctx, head, b, true) &&
               (firstReaches || stemmedHeadSpans(ctx, head, b));
    });
}

}  // namespace

void AddChordCharacterConflicts(RecognitionContext& ctx) {
    ForEachChordCharacter(ctx, [&ctx](std::int32_t type, std::int32_t item, const TextBox& b) {
        if (noteAsCharacter(ctx, b)) {
            // Mode 1 also tells the text stage that the character is gone. No conflicts are added
            // after that, so the notes do not have to compete with a character that is only their
            // own picture.
            DropSymbolNode(ctx, FindSymbolNode(ctx, type, item), 1);
            return;
        }
        AddCharacterConflicts(ctx, type, item, b.left, b.top, b.right, b.bottom);
    });
}

void ConnectSymbols(RecognitionContext& ctx) {
    RegisterGraphNodes(ctx);
    ctx.postStep(75);
    LinkHeadsToStems(ctx);
    ctx.postStep(76);
    LinkBeamsToStems(ctx);
    // Trimming comes before the overlap step, which compares the stems by their current ends; an
    // untrimmed stem could conflict with a bar line or stem that only its surplus ink touches.
    TrimBeamedStemsToTheirHeads(ctx);
    ctx.postStep(77);
    LinkLedgerLines(ctx);
    ctx.postStep(78);
    AddOverlapConflicts(ctx);
    // Last, because noteAsCharacter recognises notes by their head and stem links and by stem ends
    // that may just have been trimmed.
    AddChordCharacterConflicts(ctx);
}

}  // namespace recognition
