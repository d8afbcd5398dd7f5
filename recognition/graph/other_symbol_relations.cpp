#include "recognition/graph/other_symbol_relations.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/core/rounding.h"
#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/graph/other_symbol_codes.h"
#include "recognition/graph/stem_passes.h"
#include "recognition/graph/symbol_connection.h"

namespace recognition {

namespace {

constexpr std::int32_t kSupportCode = 11;
constexpr std::int32_t kBarMarkWeight = 1024;
constexpr std::int32_t kBarMarkBarWeight = 200;
constexpr std::int32_t kKeyRelationWeight = 400;
constexpr std::int32_t kMaxKeyMembers = 8;
constexpr std::int32_t kMaxKeyPosition = 5;  // half spaces from the middle line
// How far (in staff spacings) a stem-end mark may reach back along its stem.
constexpr double kStemMarkOverlap = 0.25;

double pageSpacing(const RecognitionContext& ctx) { return ctx.PageSpacing / 1024.0; }
double staffSpacing(const RecognitionContext& ctx, std::int32_t staff) { return StaffAt(ctx, staff).Spacing / 1024.0; }
double spacingNear(const RecognitionContext& ctx, std::int32_t y, std::int32_t x) {
    return StaffCount(ctx) > 0 ? staffSpacing(ctx, NearestStaff(ctx, y, x)) : pageSpacing(ctx);
}
std::int32_t floorOf(double v) { return static_cast<std::int32_t>(std::floor(v)); }
std::int32_t ceilOf(double v) { return static_cast<std::int32_t>(std::ceil(v)); }

struct Centre {
    std::int32_t x, y;
};
Centre centreOf(const OtherSymbol& s) { return {(s.x0 + s.x1) / 2, (s.y0 + s.y1) / 2}; }

std::int32_t nodeOfSymbol(RecognitionContext& ctx, std::int32_t index) {
    return FindSymbolNode(ctx, OtherSymbolAt(ctx, index).code, index);
}

void support(RecognitionContext& ctx, std::int32_t weight, std::int32_t symbol, std::int32_t type, std::int32_t id) {
    LinkSymbols(ctx, weight, OtherSymbolAt(ctx, symbol).code, symbol, kSupportCode, type, id, kSupportCode);
}

// Ids of the registry points of a kind inside x0 <= x < x1, y0 <= y < y1 (a copy: links may query again).
std::vector<std::int32_t> pointsIn(RecognitionContext& ctx, std::int32_t kind, double x0, double y0, double x1,
                                   double y1) {
    std::vector<std::int32_t>& found = ctx.graph.queryOuter;
    FindEndpoints(ctx, found, kind, floorOf(x0), floorOf(y0), ceilOf(x1), ceilOf(y1));
    return found;
}

// ---- head marks ----

// The way a head's stem runs from it: -1 up (the head at the stem's lower end), 1 down (at its upper end), 0 when
// it has no stem, or stems both ways, or sits inside a stem's run (a chord's inner head).
std::int32_t stemWayOf(RecognitionContext& ctx, std::int32_t head) {
    const std::int32_t node = LookupSymbolNode(ctx, kNodeHead, head);
    if (node < 0) return 0;
    bool up = false, down = false;
    for (const SymbolEdge& e : SymbolNodeAt(ctx, node).edges) {
        const SymbolNode& stem = SymbolNodeAt(ctx, e.target);
        if (e.weight <= 0 || stem.type != kNodeStem || stem.dropped != 0) continue;
        for (const SymbolEdge& back : stem.edges) {
            if (back.target != node || back.weight <= 0) continue;
            up = up || back.code == 10;
            down = down || back.code == 9;
        }
    }
    return up == down ? 0 : up ? -1 : 1;
}

std::int32_t headMarkCost(RecognitionContext& ctx, const OtherSymbol& m, std::int32_t head) {
    const NoteHead& h = NoteHeadAt(ctx, head);
    const Centre c = centreOf(m);
    const double d = staffSpacing(ctx, h.staff);
    const double f = std::abs((h.left + h.right) / 2.0 - c.x);
    const double above = std::abs(h.y - d - c.y), below = std::abs(h.y + d - c.y);
    // A mark beside its head stands on the side away from the stem; on the stem's side it stands beyond the
    // stem's end, as the stem's mark. Ink next to a head on its stem's side is someone else's: the dot of another
    // voice's note that the head stands displaced beside.
    const std::int32_t stemWay = stemWayOf(ctx, head);
    const double C = stemWay < 0 ? below : stemWay > 0 ? above : std::min(above, below);
    const double v = std::abs(StaffLineAt(ctx, h.staff, c.x, 0) - m.y1);
    const double u = std::abs(StaffLineAt(ctx, h.staff, c.x, 4) - m.y0);
    const std::int32_t near = WindowCost(ctx, d, 0.4 * d, C, f);
    const std::int32_t far = WindowCost(ctx, 2 * d, 0.4 * d, C, f);
    const std::int32_t vCost = WindowCost(ctx, 1.5 * d, 0.4 * d, v, f);
    const std::int32_t uCost = WindowCost(ctx, 1.5 * d, 0.4 * d, u, f);
    switch (m.code) {
    case 49:
    case 50: return near;
    case 51: return std::min({near, vCost, uCost});
    case 52: return std::min(far, vCost);
    case 81: return std::min(far, uCost);
    default: InternalFailure("not a head mark");
    }
}

// Whether a head is linked at the stem's lower end with the stem on its right (a stem standing up from its head),
// and none at its upper end with the stem on its left (a stem hanging down from a head).
bool standsUpFromHead(RecognitionContext& ctx, std::int32_t stem) {
    bool lower = false, upper = false;
    for (const SymbolEdge& e : SymbolNodeAt(ctx, FindSymbolNode(ctx, kNodeStem, stem)).edges) {
        if (e.weight <= 0 || SymbolNodeAt(ctx, e.target).type != kNodeHead) continue;
        lower = lower || e.code == 10;
        upper = upper || e.code == 9;
    }
    return lower && !upper;
}

void linkMarkToStem(RecognitionContext& ctx, std::int32_t mark, std::int32_t stem) {
    const OtherSymbol m = OtherSymbolAt(ctx, mark);
    const Stem s = StemAt(ctx, stem);
    const Centre c = centreOf(m);
    const double sp = spacingNear(ctx, (s.Top + s.Bottom) / 2, (s.TopX + s.BottomX) / 2);
    const double w = 1.5 * sp;
    double topX, bottomX, window;
    if (m.code == 49) {
        topX = s.TopX - c.x;
        bottomX = s.BottomX - c.x;
        window = 0.3 * sp;
    } else {
        topX = s.TopX - c.x - 0.75 * sp;
        bottomX = s.BottomX + 0.75 * sp - c.x;
        window = 0.4 * sp;
    }
    // A mark at a stem end lies beyond it: ink beside the stem (a dot right of a head) is no stem mark.
    const double beyond = kStemMarkOverlap * sp;
    const std::int32_t top = m.y1 <= s.Top + beyond ? WindowCost(ctx, w, window, std::abs(s.Top - m.y1), topX) : kNoRelation;
    // The lower end of a stem standing up is its head, where no stem mark stands: ink right of it and below is
    // the dot of a head under it (a lower voice's dotted note in the same column).
    const bool bottomIsTip = !standsUpFromHead(ctx, stem);
    const std::int32_t bottom = bottomIsTip && m.y0 >= s.Bottom - beyond
                                    ? WindowCost(ctx, w, window, std::abs(s.Bottom - m.y0), bottomX)
                                    : kNoRelation;
    if (top >= 1024 && bottom >= 1024) return;
    LinkSymbols(ctx, bottom < 1024 ? bottom : top, m.code, mark, 3, kNodeStem, stem, 1);
}

// ---- key signatures ----

struct KeyItem {
    std::int32_t symbol;
    std::int32_t code;
    std::int32_t staff;
    std::int32_t position;
};

bool keyStep(std::int32_t code, std::int32_t from, std::int32_t to) {
    // Positions grow downwards: sharps fall a fourth or climb a fifth, flats the other way round.
    if (code == kCodeSharp) return to == from + 3 || to == from - 4;
    return to == from - 3 || to == from + 4;
}

bool hasHeadNeighbour(RecognitionContext& ctx, std::int32_t node) {
    for (const SymbolEdge& e : SymbolNodeAt(ctx, node).edges)
        if (e.weight > 0 && SymbolNodeAt(ctx, e.target).type == kNodeHead) return true;
    return false;
}

void copyConflicts(RecognitionContext& ctx, std::int32_t fromNode, std::int32_t toNode) {
    const std::vector<SymbolEdge> edges = SymbolNodeAt(ctx, fromNode).edges;
    for (const SymbolEdge& e : edges)
        if (e.weight == kConflictWeight && e.target != toNode && SymbolNodeAt(ctx, e.target).dropped == 0)
            AddSymbolEdge(ctx, toNode, kConflictCode, e.target, kConflictWeight),
                AddSymbolEdge(ctx, e.target, kConflictCode, toNode, kConflictWeight);
}

void conflictNodes(RecognitionContext& ctx, std::int32_t a, std::int32_t b) {
    AddSymbolEdge(ctx, a, kConflictCode, b, kConflictWeight);
    AddSymbolEdge(ctx, b, kConflictCode, a, kConflictWeight);
}

// Whether a note head on a stem stands in the symbol's staff left of it with no bar line or clef between: the
// symbol then stands inside a measure, after a note. A key stands after a clef or a bar line, or at a system's
// start; signs after a note of their staff are accidentals, of a chord when they stand in columns.
bool stemmedHeadBeforeInMeasure(RecognitionContext& ctx, const OtherSymbol& s) {
    const std::int32_t staff = NearestStaff(ctx, (s.y0 + s.y1) / 2, (s.x0 + s.x1) / 2);
    std::int32_t headRight = -1;
    ForEachLiveNode(ctx, [&](std::int32_t n) {
        if (SymbolNodeAt(ctx, n).type != kNodeHead) return;
        const NoteHead& h = NoteHeadAt(ctx, SymbolNodeAt(ctx, n).id);
        if (h.staff != staff || h.right >= s.x0 || h.right <= headRight) return;
        for (const SymbolEdge& e : SymbolNodeAt(ctx, n).edges)
            if (e.weight > 0 && SymbolNodeAt(ctx, e.target).type == kNodeStem) headRight = h.right;
    });
    if (headRight < 0) return false;
    bool parted = false;
    ForEachLiveNode(ctx, [&](std::int32_t n) {
        const SymbolNode& node = SymbolNodeAt(ctx, n);
        if (parted) return;
        if (node.type == kNodeBarLine) {
            const BarLine& b = ctx.BarLines.at(static_cast<std::size_t>(node.id));
            parted = b.Staff == staff && b.LastX > headRight && b.FirstX < s.x0;
        } else if (node.type >= 58 && node.type <= 60) {
            const OtherSymbol& c = OtherSymbolAt(ctx, node.id);
            parted =
                c.x1 > headRight && c.x0 < s.x0 && NearestStaff(ctx, (c.y0 + c.y1) / 2, (c.x0 + c.x1) / 2) == staff;
        }
    });
    return !parted;
}

// A key signature of the first k members: its node.
std::int32_t makeKeySignature(RecognitionContext& ctx, const std::vector<KeyItem>& members, std::int32_t k) {
    std::int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    std::vector<std::int32_t> qualities, middles;
    for (std::int32_t i = 0; i < k; ++i) {
        const OtherSymbol& s = OtherSymbolAt(ctx, members[static_cast<std::size_t>(i)].symbol);
        x0 = std::min(x0, s.x0), y0 = std::min(y0, s.y0), x1 = std::max(x1, s.x1), y1 = std::max(y1, s.y1);
        qualities.push_back(s.quality);
        middles.push_back((s.x0 + s.x1) / 2);
    }
    const std::int32_t code = (members[0].code == kCodeSharp ? kCodeSharpKeys : kCodeFlatKeys) + k;
    const std::int32_t quality = KeySignatureQuality(ctx, members[0].code, qualities.data(), middles.data(), k);
    const std::int32_t referenceY = OtherSymbolAt(ctx, members[0].symbol).referenceY;
    const std::int32_t index = AddOtherSymbol(ctx, x0, y0, x1, y1, code, quality, referenceY);
    return AddSymbolNode(ctx, code, index);
}

// Builds the key signatures of a chain; their nodes are appended to `made`.
void buildKeyFromChain(RecognitionContext& ctx, const std::vector<KeyItem>& chain, std::vector<std::int32_t>& made) {
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(chain.size(), kMaxKeyMembers));
    std::vector<std::int32_t> nodes;
    for (std::int32_t i = 0; i < n; ++i) nodes.push_back(nodeOfSymbol(ctx, chain[static_cast<std::size_t>(i)].symbol));
    const std::int32_t lastNode = nodes[static_cast<std::size_t>(n - 1)];
    if (!hasHeadNeighbour(ctx, lastNode)) {
        const std::int32_t whole = makeKeySignature(ctx, chain, n);
        made.push_back(whole);
        for (std::int32_t node : nodes) copyConflicts(ctx, node, whole);
        for (std::int32_t node : nodes) DropSymbolNode(ctx, node, 1);
        return;
    }
    const std::int32_t whole = makeKeySignature(ctx, chain, n);
    made.push_back(whole);
    if (n > 1) {
        const std::int32_t shorter = makeKeySignature(ctx, chain, n - 1);
        made.push_back(shorter);
        conflictNodes(ctx, whole, shorter);
        for (std::int32_t i = 0; i < n - 1; ++i) {
            copyConflicts(ctx, nodes[static_cast<std::size_t>(i)], whole);
            copyConflicts(ctx, nodes[static_cast<std::size_t>(i)], shorter);
        }
        for (std::int32_t i = 0; i < n - 1; ++i) DropSymbolNode(ctx, nodes[static_cast<std::size_t>(i)], 1);
    }
    conflictNodes(ctx, lastNode, whole);
}

}  // namespace

void LinkDots(RecognitionContext& ctx) {
    const double p = pageSpacing(ctx);
    const std::vector<std::int32_t> partners = CollectOtherSymbols(ctx, SymbolClass::DotPartner);
    for (std::int32_t dot : CollectOtherSymbols(ctx, SymbolClass::Dot)) {
        const OtherSymbol d = OtherSymbolAt(ctx, dot);
        const Centre c = centreOf(d);
        const double s = spacingNear(ctx, c.y, c.x);
        for (std::int32_t head : pointsIn(ctx, kEndpointHeadLast, c.x - 4 * s, c.y - s, c.x, c.y + s)) {
            const NoteHead& h = NoteHeadAt(ctx, head);
            if (c.x < h.right) continue;
            // A dot stands clear of its head. A speck smaller than a dot that all but touches the head's right
            // edge above or below its middle is the tip of a tie leaving the head (thick ink cuts it off from
            // the thin arc).
            if (d.x0 - h.right < 0.25 * p && std::abs(h.y - c.y) > 0.3 * p &&
                std::max(d.x1 - d.x0, d.y1 - d.y0) + 1 < 0.4 * p)
                continue;
            // A dot stands in a space, of the staff or beyond it: a speck centred on a line's row (a staff line's
            // or a ledger line's) is a piece of a slur or tie that the line's removal cut off.
            if (StaffPositionOf(ctx, c.y, c.x, h.staff).position % 2 == 0) continue;
            const std::int32_t cost = WindowCost(ctx, 0.8 * p, 2 * p, h.y - c.y, h.right + 0.7 * p - c.x);
            if (cost <= 1024) support(ctx, cost, dot, kNodeHead, head);
        }
        // A dotted rest: the dot stands right of the rest, level with its middle or, on a rest of several
        // flags, in a space beside its top flag (over three quarters of a spacing from its top edge).
        for (std::int32_t partner : partners) {
            const OtherSymbol r = OtherSymbolAt(ctx, partner);
            if (d.x1 < r.x1) continue;
            const double dy = std::min<double>(std::abs(centreOf(r).y - c.y), std::abs(r.y0 + 0.75 * p - c.y));
            const std::int32_t cost = WindowCost(ctx, 0.75 * p, p, dy, d.x0 - r.x1);
            if (cost <= 1024) support(ctx, cost, dot, r.code, partner);
        }
    }
}

void LinkHeadMarks(RecognitionContext& ctx) {
    for (std::int32_t mark : CollectOtherSymbols(ctx, SymbolClass::HeadMark)) {
        const OtherSymbol m = OtherSymbolAt(ctx, mark);
        const Centre c = centreOf(m);
        const double s = spacingNear(ctx, c.y, c.x);
        const double x0 = c.x - 2 * s, x1 = c.x + 2 * s, y0 = c.y - 6 * s, y1 = c.y + 6 * s;
        for (std::int32_t head : pointsIn(ctx, kEndpointHeadFirst, x0, y0, x1, y1)) {
            const std::int32_t cost = headMarkCost(ctx, m, head);
            if (cost <= 1024) support(ctx, cost, mark, kNodeHead, head);
        }
        for (std::int32_t kind : {kEndpointStemFirst, kEndpointStemLast})
            for (std::int32_t stem : pointsIn(ctx, kind, x0, y0, x1, y1)) linkMarkToStem(ctx, mark, stem);
    }
}

namespace {

// How much of the room between an accidental's right edge and a head's left edge the accidentals of the head's
// chord fill: the columns of accidentals a chord's heads stack before it, each level with a head that stands
// within a head's width of this one, joined to the accidental and to each other by less than `join`.
double stackedAccidentalWidth(RecognitionContext& ctx, const std::vector<std::int32_t>& accidentals, std::int32_t self,
                              const NoteHead& head, double p) {
    const double join = 0.6 * p;
    double right = OtherSymbolAt(ctx, self).x1, filled = 0;
    for (bool grew = true; grew;) {
        grew = false;
        double best = right;
        for (std::int32_t other : accidentals) {
            if (other == self) continue;
            const OtherSymbol b = OtherSymbolAt(ctx, other);
            if (b.x0 > right + join || b.x1 <= best || b.x1 > head.left) continue;
            const double x0 = head.left - 1.5 * p, x1 = head.left + 1.5 * p, y = b.referenceY;
            if (pointsIn(ctx, kEndpointHeadFirst, x0, y - 0.3 * p, x1, y + 0.3 * p).empty()) continue;
            best = b.x1;
        }
        if (best > right) {
            filled += best - right;
            right = best;
            grew = true;
        }
    }
    return filled;
}

}  // namespace

void LinkAccidentals(RecognitionContext& ctx) {
    const double p = pageSpacing(ctx);
    const std::vector<std::int32_t> accidentals = CollectOtherSymbols(ctx, SymbolClass::Accidental);
    for (std::int32_t acc : accidentals) {
        const OtherSymbol a = OtherSymbolAt(ctx, acc);
        const Centre c = centreOf(a);
        const double s = spacingNear(ctx, c.y, c.x);
        for (std::int32_t head : pointsIn(ctx, kEndpointHeadFirst, c.x, c.y - s, c.x + 8 * s, c.y + s)) {
            const NoteHead& h = NoteHeadAt(ctx, head);
            // The room another column of the chord's accidentals takes is no gap.
            double gap = h.left - a.x1;
            if (gap > 3 * p) gap -= stackedAccidentalWidth(ctx, accidentals, acc, h, p);
            const double dy = h.y - a.referenceY;
            if (gap < -0.25 * p || gap > 3 * p || std::abs(dy) > 0.3 * p) continue;
            const std::int32_t cost = WindowCost(ctx, 0.3 * p, 3 * p, dy, gap - 0.7 * p);
            if (cost <= 1024) support(ctx, cost, acc, kNodeHead, head);
        }
    }
}

void LinkBarMarks(RecognitionContext& ctx) {
    const double p = pageSpacing(ctx);
    const std::vector<std::int32_t> marks = CollectOtherSymbols(ctx, SymbolClass::BarMark);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const OtherSymbol m = OtherSymbolAt(ctx, marks[i]);
        const Centre c = centreOf(m);
        for (std::size_t j = 0; j < i; ++j) {
            const Centre o = centreOf(OtherSymbolAt(ctx, marks[j]));
            const double sp = spacingNear(ctx, (c.y + o.y) / 2, (c.x + o.x) / 2);
            const double dy = std::abs(c.y - o.y), dx = std::abs(c.x - o.x);
            if (dy >= 0.75 * sp && dy <= 1.25 * sp && dx <= 0.2 * sp)
                LinkSymbols(ctx, kBarMarkWeight, kCodeBarMark, marks[i], kSupportCode, kCodeBarMark, marks[j], kSupportCode);
        }
        const double s = spacingNear(ctx, c.y, c.x);
        for (std::int32_t bar : pointsIn(ctx, kEndpointBarTop, c.x - 2 * s, c.y - 4 * s, c.x + 2 * s, c.y)) {
            const BarLine& b = ctx.BarLines[static_cast<std::size_t>(bar)];
            if (std::abs(c.x - b.FirstX) <= 1.2 * p || std::abs(c.x - b.LastX) <= 1.2 * p)
                support(ctx, kBarMarkBarWeight, marks[i], kNodeBarLine, bar);
        }
    }
}

void LinkFlags(RecognitionContext& ctx) {
    const double p = pageSpacing(ctx);
    for (std::int32_t flag : CollectOtherSymbols(ctx, SymbolClass::LinkedFlag)) {
        const OtherSymbol f = OtherSymbolAt(ctx, flag);
        const bool atTop = f.code == 41 || f.code == 42 || f.code == 68;
        const std::int32_t meet = atTop ? f.y0 : f.y1;
        const std::int32_t kind = atTop ? kEndpointStemFirst : kEndpointStemLast;
        for (std::int32_t stem : pointsIn(ctx, kind, f.x0 - p, meet - 2 * p, f.x0 + p, meet + 2 * p)) {
            const SymbolStemRating r = RateSymbolStem(ctx, stem, flag);
            if (r.symbolCode != 0) LinkSymbols(ctx, r.weight, f.code, flag, r.symbolCode, kNodeStem, stem, r.stemCode);
        }
    }
}

void AddRestLineConflicts(RecognitionContext& ctx) {
    const std::int32_t widen = ScaleFixed(60, ctx.PageSpacing);
    for (std::int32_t rest : CollectOtherSymbols(ctx, SymbolClass::LineCheckedRest)) {
        const OtherSymbol r = OtherSymbolAt(ctx, rest);
        AddCrossingLineConflictsAt(ctx, r.code, rest, (r.y0 + r.y1) / 2, r.x0 - widen, r.x1 + widen, true);
    }
}

void AddSymbolCharacterConflicts(RecognitionContext& ctx) {
    const std::vector<std::int32_t> symbols = CollectOtherSymbols(ctx, SymbolClass::ChordOverlap);
    ForEachChordCharacter(ctx, [&](std::int32_t type, std::int32_t item, const TextBox& b) {
        const std::int32_t node = LookupSymbolNode(ctx, type, item);
        if (node < 0 || SymbolNodeAt(ctx, node).dropped != 0) return;
        for (std::int32_t sym : symbols) {
            const OtherSymbol s = OtherSymbolAt(ctx, sym);
            const std::int64_t r = std::min(b.right, s.x1) - std::max(b.left, s.x0);
            const std::int64_t t = std::min(b.bottom, s.y1) - std::max(b.top, s.y0);
            // Boxes that only touch share no ink.
            if (r <= 0 || t <= 0) continue;
            const std::int64_t a1 = static_cast<std::int64_t>(b.right - b.left) * (b.bottom - b.top);
            const std::int64_t a2 = static_cast<std::int64_t>(s.x1 - s.x0) * (s.y1 - s.y0);
            const std::int64_t overlap = r * t;
            if (4 * overlap > 3 * std::min(a1, a2) || 4 * overlap > std::max(a1, a2))
                LinkSymbols(ctx, kConflictWeight, type, item, kConflictCode, s.code, sym, kConflictCode);
        }
    });
}

std::int32_t KeySignatureQuality(const RecognitionContext& ctx, std::int32_t code, const std::int32_t* qualities,
                                 const std::int32_t* middles, std::int32_t count) {
    EngineCheck(count > 0, "key signature without members");
    double mean = 0;
    for (std::int32_t i = 0; i < count; ++i) mean += qualities[i];
    mean /= count;
    if (count == 1) return static_cast<std::int32_t>(platform::roundHalfAway(mean));
    const double p = pageSpacing(ctx);
    std::vector<double> gaps;
    for (std::int32_t i = 1; i < count; ++i) {
        const double gap = middles[i] - middles[i - 1];
        EngineCheck(gap >= 0, "key signature members out of order");
        gaps.push_back(gap);
    }
    double factor;
    if (count == 2) {
        const double g0 = (code == kCodeSharp ? 1.2 : 1.0) * p;
        factor = 0.7 + 0.3 * std::abs(gaps[0] - g0) / g0;
    } else {
        double meanGap = 0;
        for (double g : gaps) meanGap += g;
        meanGap /= static_cast<double>(gaps.size());
        double spread = 0;
        for (double g : gaps) spread += std::abs(g - meanGap);
        factor = 1 / std::sqrt(static_cast<double>(count)) + spread / ((count - 1) * p);
    }
    return static_cast<std::int32_t>(platform::roundHalfAway(mean * factor));
}

void BuildKeySignatures(RecognitionContext& ctx) {
    std::vector<KeyItem> items;
    for (std::int32_t code : {kCodeFlat, kCodeSharp})
        for (std::int32_t i = 0; i < OtherSymbolCount(ctx); ++i) {
            const OtherSymbol& s = OtherSymbolAt(ctx, i);
            if (s.dropped != 0 || s.code != code) continue;
            const OtherSymbolPlace place = GetOtherSymbolPlace(ctx, i);
            if (place.staff < 0 || std::abs(place.position) > kMaxKeyPosition) continue;
            items.push_back({i, code, place.staff, place.position});
        }
    if (items.empty()) return;
    std::stable_sort(items.begin(), items.end(), [&](const KeyItem& a, const KeyItem& b) {
        return OtherSymbolAt(ctx, a.symbol).x0 < OtherSymbolAt(ctx, b.symbol).x0;
    });
    const double p = pageSpacing(ctx);
    std::vector<std::int32_t> first(items.size()), last(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) first[i] = last[i] = static_cast<std::int32_t>(i);
    auto item = [&](std::int32_t k) -> const KeyItem& { return items[static_cast<std::size_t>(k)]; };
    auto box = [&](std::int32_t k) -> const OtherSymbol& { return OtherSymbolAt(ctx, item(k).symbol); };
    auto distance = [&](std::int32_t a, std::int32_t b) -> std::int32_t {
        const KeyItem& tail = item(last[static_cast<std::size_t>(a)]);
        const KeyItem& lead = item(first[static_cast<std::size_t>(b)]);
        if (tail.code != lead.code || tail.staff != lead.staff) return kMergeNoDistance;
        const double gap = box(first[static_cast<std::size_t>(b)]).x0 - box(last[static_cast<std::size_t>(a)]).x1;
        if (gap < -0.2 * p || gap > p) return kMergeNoDistance;
        return keyStep(tail.code, tail.position, lead.position) ? 0 : kMergeNoDistance;
    };
    auto reference = [&](std::int32_t k) {
        const OtherSymbol& s = box(k);
        return GridPoint{(s.x0 + s.x1) / 2, (s.y0 + s.y1) / 2};
    };
    auto window = [&](std::int32_t head) {
        const OtherSymbol& s = box(last[static_cast<std::size_t>(head)]);
        return GridRect{s.x0 + floorOf(0.2 * p), s.y0 - ceilOf(5 * p), s.x1 + ceilOf(2 * p), s.y1 + ceilOf(5 * p)};
    };
    auto join = [&](std::int32_t a, std::int32_t b) { last[static_cast<std::size_t>(a)] = last[static_cast<std::size_t>(b)]; };
    StartMergeItems(ctx);
    for (std::size_t i = 0; i < items.size(); ++i) AddMergeItem(ctx, static_cast<std::int32_t>(i));
    RunMergeSetup(ctx, 32, distance, reference, window, 32);
    RunMerge(ctx, distance, join, window, nullptr, 1);
    std::vector<std::vector<KeyItem>> chains;
    ForEachGroup(ctx, [&](std::int32_t head) {
        std::vector<KeyItem> chain;
        for (std::int32_t k : MergeGroupItems(ctx, head)) chain.push_back(item(k));
        chains.push_back(std::move(chain));
    });
    FreeMerge(ctx);
    std::vector<std::int32_t> made;
    for (const std::vector<KeyItem>& chain : chains)
        if (!stemmedHeadBeforeInMeasure(ctx, OtherSymbolAt(ctx, chain.front().symbol)))
            buildKeyFromChain(ctx, chain, made);
    // The same ink read as flats and as sharps gives two keys. The members of the first key built are dropped
    // before the second is, so no conflict reaches the second through them: keys on one staff whose columns
    // overlap are set against each other here, and the one believed better stays.
    for (std::size_t i = 0; i < made.size(); ++i)
        for (std::size_t j = i + 1; j < made.size(); ++j) {
            const std::int32_t a = SymbolNodeAt(ctx, made[i]).id, b = SymbolNodeAt(ctx, made[j]).id;
            const OtherSymbol& sa = OtherSymbolAt(ctx, a);
            const OtherSymbol& sb = OtherSymbolAt(ctx, b);
            if (sa.x1 <= sb.x0 || sb.x1 <= sa.x0) continue;
            if (GetOtherSymbolPlace(ctx, a).staff != GetOtherSymbolPlace(ctx, b).staff) continue;
            bool already = false;
            for (const SymbolEdge& e : SymbolNodeAt(ctx, made[i]).edges)
                already = already || (e.target == made[j] && e.weight == kConflictWeight);
            if (!already) conflictNodes(ctx, made[i], made[j]);
        }
}

void LinkKeySignatures(RecognitionContext& ctx) {
    const double p = pageSpacing(ctx);
    const std::vector<std::int32_t> keys = CollectOtherSymbols(ctx, SymbolClass::KeySignature);
    const std::vector<std::int32_t> clefs = CollectOtherSymbols(ctx, SymbolClass::Clef);
    const double slope = ctx.PageSlope / 1024.0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const OtherSymbol a = OtherSymbolAt(ctx, keys[i]);
        const OtherSymbolPlace pa = GetOtherSymbolPlace(ctx, keys[i]);
        if (pa.staff < 0) continue;
        const Centre ca = centreOf(a);
        for (std::size_t j = i + 1; j < keys.size(); ++j) {
            const OtherSymbol b = OtherSymbolAt(ctx, keys[j]);
            if (a.code != b.code) continue;
            const OtherSymbolPlace pb = GetOtherSymbolPlace(ctx, keys[j]);
            if (pb.staff < 0 || StaffSystemOf(ctx, pa.staff) != StaffSystemOf(ctx, pb.staff)) continue;
            const Centre cb = centreOf(b);
            // Centres compared along the skewed page: x corrected by the slope times the vertical distance.
            const double dx = (cb.x - ca.x) + slope * (cb.y - ca.y);
            if (std::abs(dx) <= p) LinkSymbols(ctx, kKeyRelationWeight, a.code, keys[i], kSupportCode, b.code, keys[j], kSupportCode);
        }
        for (std::int32_t clef : clefs) {
            const OtherSymbol c = OtherSymbolAt(ctx, clef);
            if (GetOtherSymbolPlace(ctx, clef).staff != pa.staff) continue;
            const double offset = c.x1 - a.x0;
            if (offset > p || offset < -6 * p) continue;
            if (KeyFitsClef(a.code, pa.position, c.code, GetClefReferenceLine(ctx, clef)))
                LinkSymbols(ctx, kKeyRelationWeight, a.code, keys[i], kSupportCode, c.code, clef, kSupportCode);
        }
    }
}

void LinkOtherSymbols(RecognitionContext& ctx) {
    LinkDots(ctx);
    LinkHeadMarks(ctx);
    LinkAccidentals(ctx);
    LinkBarMarks(ctx);
    LinkFlags(ctx);
    AddRestLineConflicts(ctx);
    AddSymbolCharacterConflicts(ctx);
    BuildKeySignatures(ctx);
    LinkKeySignatures(ctx);
}

}  // namespace recognition
