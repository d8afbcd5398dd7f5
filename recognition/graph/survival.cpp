#include "recognition/graph/survival.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <vector>

#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/frame/stage_helpers.h"
#include "recognition/graph/other_symbol_codes.h"
#include "recognition/graph/other_symbols.h"
#include "recognition/graph/symbol_connection.h"
#include "recognition/graph/symbol_graph.h"
#include "recognition/heads/note_heads.h"
#include "recognition/staff/staff_records.h"
#include "recognition/strokes/stems.h"

namespace recognition {

namespace {

constexpr double kBeliefFloor = 0.0001;
constexpr double kBeliefCeiling = 0.9999;
// Of the staff spacing: a 16th's two flags on a stem of the shortest length reach this far from its free end.
constexpr std::int32_t kFlagLoopReachPercent = 275;
constexpr double kStemPrior = 2.5;  // ln W of stems, ledger lines and unlinked bar lines
// Of the staff spacing: a held note's open head at least this far from the beamed note's head on its stem line.
constexpr std::int32_t kHeldNoteApartPercent = 150;

bool isOther(std::int32_t type) { return type >= kNodeOtherFirst && type <= kNodeOtherLast; }

bool inList(std::int32_t type, std::initializer_list<std::int32_t> list) {
    return std::find(list.begin(), list.end(), type) != list.end();
}

// The flag codes: one to four flags, on rising and on falling stems.
bool isFlagCode(std::int32_t type) {
    return inList(type, {41, 42, 43, 44, 68, 69, 70, 71});
}

const SymbolNode& nodeOf(RecognitionContext& ctx, std::int32_t node) { return SymbolNodeAt(ctx, node); }

// The code the target's edge back to `node` carries.
std::int32_t backCode(RecognitionContext& ctx, std::int32_t node, const SymbolEdge& e) {
    for (const SymbolEdge& b : SymbolNodeAt(ctx, e.target).edges)
        if (b.target == node) return b.code;
    InternalFailure("edge without its back edge");
}

// The stem reaches one spacing (of its heads' staff) beyond its outermost heads at one end or the other. A
// stem without heads does not: it supports no head or beam belief.
bool stemReachesBeyondHeads(RecognitionContext& ctx, std::int32_t stemNode) {
    StemHeadList heads;
    ListStemHeads(ctx, stemNode, heads);
    if (heads.count == 0) return false;
    const Stem& s = StemAt(ctx, nodeOf(ctx, stemNode).id);
    const NoteHead& first = NoteHeadAt(ctx, heads.heads[0].head);
    const std::int32_t highest = first.y;
    const std::int32_t lowest = GetHeadY(ctx, heads.heads[at(heads.count - 1)].head);
    const std::int32_t d = StaffPercent(ctx, first.staff, 100);
    return !(std::abs(s.Top - highest) < d && std::abs(s.Bottom - lowest) < d);
}

// Largest single update of p over support neighbours accepted by `accept`; p when none. The supporter's
// belief is its base belief.
template <typename Accept>
double bestUpdate(RecognitionContext& ctx, std::int32_t node, double p, Accept accept) {
    double best = -1;
    const std::vector<SymbolEdge>& edges = nodeOf(ctx, node).edges;
    for (const SymbolEdge& e : edges) {
        if (e.weight <= 0 || !accept(e)) continue;
        best = std::max(best, SupportUpdate(p, GetBaseBelief(ctx, e.target), e.weight / 1024.0));
    }
    return best < 0 ? p : best;
}

double bestHeadUpdate(RecognitionContext& ctx, std::int32_t node, double p) {
    return bestUpdate(ctx, node, p, [&](const SymbolEdge& e) { return nodeOf(ctx, e.target).type == kNodeHead; });
}

double bestStemUpdate(RecognitionContext& ctx, std::int32_t node, double p) {
    return bestUpdate(ctx, node, p, [&](const SymbolEdge& e) { return nodeOf(ctx, e.target).type == kNodeStem; });
}

template <typename InA, typename InB>
double BestTwoSupports(RecognitionContext& ctx, std::int32_t node, double p, InA inA, InB inB) {
    double vA = -1, tA = 1, vB = -1, tB = 1;
    const std::vector<SymbolEdge>& edges = nodeOf(ctx, node).edges;
    for (const SymbolEdge& e : edges) {
        if (e.weight <= 0) continue;
        const std::int32_t type = nodeOf(ctx, e.target).type;
        const bool a = inA(type), b = inB(type);
        if (!a && !b) continue;
        const double t = e.weight / 1024.0;
        const double u = SupportUpdate(p, GetBaseBelief(ctx, e.target), t);
        if (a && u > vA) {
            vA = u;
            tA = t;
        }
        if (b && u > vB) {
            vB = u;
            tB = t;
        }
    }
    if (vA < 0) vA = p, tA = 1;
    if (vB < 0) vB = p, tB = 1;
    return SupportUpdate2(p, vA, tA, vB, tB);
}

// Of several stems at one end the one with the best (lowest) edge weight counts; "no stem at an end at all"
// means no support edge of that end code, reaching or not.
double BeamBelief(RecognitionContext& ctx, std::int32_t node, double p0) {
    const Beam b = BeamAt(ctx, nodeOf(ctx, node).id);
    struct EndStem {
        bool any = false;   // a stem at this end at all
        bool found = false; // one that reaches beyond its heads
        double r = 0, t = 0;
        std::int32_t weight = 0, stemCode = 0;
    } left, right;
    const std::vector<SymbolEdge>& edges = nodeOf(ctx, node).edges;
    for (const SymbolEdge& e : edges) {
        if (e.weight <= 0 || nodeOf(ctx, e.target).type != kNodeStem || (e.code != 4 && e.code != 6)) continue;
        EndStem& end = e.code == 4 ? left : right;
        end.any = true;
        if (!stemReachesBeyondHeads(ctx, e.target)) continue;
        if (end.found && e.weight >= end.weight) continue;
        end.found = true;
        end.weight = e.weight;
        end.t = e.weight / 1024.0;
        end.r = BaseBelief(std::exp(kStemPrior), GetStemScore(ctx, nodeOf(ctx, e.target).id));
        end.stemCode = backCode(ctx, node, e);
    }
    if (b.Short != 0) {
        if (right.found && !left.any) return SupportUpdate(p0, right.r, right.t);
        if (left.found && !right.any) return SupportUpdate(p0, left.r, left.t);
        return p0;
    }
    if (left.found && right.found &&
        (left.stemCode == right.stemCode || b.RightX - b.LeftX > ScaleFixed(240, ctx.PageSpacing)))
        return SupportUpdate2(p0, right.r, right.t, left.r, left.t);
    return p0;
}

double staffStartBelief(RecognitionContext& ctx, const OtherSymbol& s, double p0) {
    const std::int32_t staff = NearestStaff(ctx, (s.y0 + s.y1) / 2, (s.x0 + s.x1) / 2);
    const StaffRecord& r = StaffAt(ctx, staff);
    const double d = std::abs(s.x0 - (r.FirstX + StaffPercent(ctx, staff, 100)));
    const double f = d / StaffPercent(ctx, staff, 500) + 0.2;
    if (f * f < 1) return p0 / (p0 + f * f * (1 - p0));
    return p0;
}

// A clef inside a staff (a change of clef, printed smaller) stands at its kind's height (ClefHeightOffset). Ink that
// only resembles a clef has no reason to stand so; a clef that does is believed more, the less it is off.
double clefPlacementBelief(RecognitionContext& ctx, const OtherSymbol& s, double p0) {
    const std::int32_t cx = (s.x0 + s.x1) / 2;
    const std::int32_t staff = NearestStaff(ctx, (s.y0 + s.y1) / 2, cx);
    const double spacing = StaffAt(ctx, staff).Spacing / 1024.0;
    if (spacing <= 0) return p0;
    const std::int32_t middle = StaffMiddleAt(ctx, staff, cx);
    const double f = ClefHeightOffset(s.code, (s.y0 - middle) / spacing, (s.y1 - middle) / spacing) / 0.5 + 0.2;
    if (f * f < 1) return p0 / (p0 + f * f * (1 - p0));
    return p0;
}

// Whether a live note head on a stem stands right against the symbol's right side, level with it: its left
// within half a spacing of the symbol's right, its middle between the symbol's top and bottom.
bool stemmedHeadAgainstRight(RecognitionContext& ctx, const OtherSymbol& s) {
    const std::int32_t staff = NearestStaff(ctx, (s.y0 + s.y1) / 2, (s.x0 + s.x1) / 2);
    const double reach = 0.5 * StaffAt(ctx, staff).Spacing / 1024.0;
    bool found = false;
    ForEachLiveNode(ctx, [&](std::int32_t n) {
        if (found || nodeOf(ctx, n).type != kNodeHead) return;
        const NoteHead& h = NoteHeadAt(ctx, nodeOf(ctx, n).id);
        if (h.left < s.x1 || h.left - s.x1 > reach || h.y < s.y0 || h.y > s.y1) return;
        for (const SymbolEdge& e : nodeOf(ctx, n).edges)
            if (e.weight > 0 && nodeOf(ctx, e.target).type == kNodeStem) found = true;
    });
    return found;
}

double otherBelief(RecognitionContext& ctx, std::int32_t node, std::int32_t code, double p0) {
    double p = p0;
    if (code == 48) return bestHeadUpdate(ctx, node, p0);
    if (inList(code, {49, 50, 51, 52, 81})) return std::max(bestHeadUpdate(ctx, node, p0), bestStemUpdate(ctx, node, p0));
    if (code >= 58 && code <= 60) {
        const OtherSymbol& s = OtherSymbolAt(ctx, nodeOf(ctx, node).id);
        const double atStart = staffStartBelief(ctx, s, p0);
        return atStart != p0 ? atStart : clefPlacementBelief(ctx, s, p0);
    }
    if (code == 118)
        return BestTwoSupports(ctx, node, p0, [](std::int32_t t) { return t == kNodeBarLine; },
                               [](std::int32_t t) { return t == 118; });
    if (inList(code, {45, 46, 47, 73, 74, 101, 102})) p = bestHeadUpdate(ctx, node, p0);
    // A flag hanging from a stem's end is believed more than its fit alone says: thick ink fills the gaps
    // between a 16th's flags on a small staff, and the templates then fit them poorly.
    if (isFlagCode(code)) p = bestStemUpdate(ctx, node, p0);
    if (isKeySignature(code)) {
        // A key stands after a clef, after a bar line or at a system's end, apart from the next note. Signs
        // that no clef or other staff's key supports and that stand right against a note are a chord's
        // accidentals in columns. Where both hands strike chords together, each staff's accidentals stand at
        // the same x as the other's: another staff's "key" that stands right against a note of its own is
        // such a column too, and supports nothing.
        if (code != kCodeNatural && stemmedHeadAgainstRight(ctx, OtherSymbolAt(ctx, nodeOf(ctx, node).id))) {
            bool supported = false;
            for (const SymbolEdge& e : nodeOf(ctx, node).edges) {
                if (supported || e.weight <= 0) continue;
                const std::int32_t t = nodeOf(ctx, e.target).type;
                supported =
                    (t >= 58 && t <= 60) ||
                    (isKeySignature(t) && !stemmedHeadAgainstRight(ctx, OtherSymbolAt(ctx, nodeOf(ctx, e.target).id)));
            }
            if (!supported) return kBeliefFloor;
        }
        p = BestTwoSupports(ctx, node, p, [](std::int32_t t) { return t >= 58 && t <= 60; }, isKeySignature);
    }
    return p;
}

// The head test for a head on the wrong side of a stem: another head on the stem, attached at `headCode`,
// one staff position away, or on the same position while the stem carries a second.
bool secondBesideHead(RecognitionContext& ctx, std::int32_t headNode, std::int32_t stemId, std::int32_t headCode) {
    const std::int32_t stemNode = FindSymbolNode(ctx, kNodeStem, stemId);
    const NoteHead& h = NoteHeadAt(ctx, nodeOf(ctx, headNode).id);
    StemHeadList heads;
    ListStemHeads(ctx, stemNode, heads);
    for (std::int32_t i = 0; i < heads.count; ++i) {
        const StemHead& o = heads.heads[at(i)];
        if (o.node == headNode || o.headCode != headCode) continue;
        const std::int32_t position = NoteHeadAt(ctx, o.head).position;
        if (std::abs(position - h.position) == 1) return true;
        if (position == h.position && StemCarriesSecond(ctx, stemId, stemNode) != 0) return true;
    }
    return false;
}

// A flag hangs right of its stem, curls back to it and closes loops of paper against it, which on thickened ink
// read as hollow heads. A hollow head right of an unbeamed stem, along it, whose end head is filled and within a
// flag's reach of the stem's free end, is such a loop: a chord's heads keep a stem's length from that end, and
// are all of one kind. The thickened flags of a 16th may also read as short beams on the stem; a stem that
// carries a flag as well counts as unbeamed here, since flag and beams are then readings of the same ink.
bool flagLoopOnStem(RecognitionContext& ctx, std::int32_t headNode, std::int32_t stemNode) {
    const SymbolNode& head = nodeOf(ctx, headNode);
    const NoteHead& h = NoteHeadAt(ctx, head.id);
    StemHeadList heads;
    ListStemHeads(ctx, stemNode, heads);
    bool along = false, filledTop = false, filledBottom = false;
    for (std::int32_t i = 0; i < heads.count; ++i) {
        const StemHead& o = heads.heads[at(i)];
        if (o.node == headNode) {
            along = o.stemCode == 11;
        } else if (NoteHeadAt(ctx, o.head).kind == kHeadFilled) {
            filledTop = filledTop || o.stemCode == 9;
            filledBottom = filledBottom || o.stemCode == 10;
        }
    }
    if (!along || filledTop == filledBottom) return false;
    bool beamed = false, flagged = false;
    for (const SymbolEdge& e : nodeOf(ctx, stemNode).edges) {
        if (e.weight <= 0) continue;
        const std::int32_t type = nodeOf(ctx, e.target).type;
        beamed = beamed || type == kNodeBeam;
        flagged = flagged || isFlagCode(type);
    }
    if (beamed && !flagged) return false;
    const std::int32_t stemId = nodeOf(ctx, stemNode).id;
    const Stem& s = StemAt(ctx, stemId);
    if (h.left + h.right <= 2 * StemXAt(ctx, stemId, h.y)) return false;
    const std::int32_t freeEnd = filledTop ? s.Bottom : s.Top;
    return std::abs(h.y - freeEnd) <= StaffPercentAt(ctx, h.y, (s.TopX + s.BottomX) / 2, kFlagLoopReachPercent);
}

bool headFails(RecognitionContext& ctx, std::int32_t node) {
    const std::int32_t id = nodeOf(ctx, node).id;
    const NoteHead h = NoteHeadAt(ctx, id);
    if (h.kind != kHeadFilled && h.kind != kHeadOpen && h.kind != kHeadSmall) return false;
    if (h.kind == kHeadOpen)
        for (const SymbolEdge& e : nodeOf(ctx, node).edges)
            if (e.weight > 0 && nodeOf(ctx, e.target).type == kNodeStem && flagLoopOnStem(ctx, node, e.target))
                return true;
    const std::int32_t left = FindBestNeighbour(ctx, id, kNodeHead, kNodeStem, 4);
    const std::int32_t right = FindBestNeighbour(ctx, id, kNodeHead, kNodeStem, 6);
    if (left < 0 && right < 0) return true;
    // A stem that carries a second across its column holds two voices until it is split; which way its part
    // beside this head runs is not known before then.
    auto twoVoices = [&](std::int32_t stem) { return StemCarriesSecond(ctx, stem, FindSymbolNode(ctx, kNodeStem, stem)) != 0; };
    if (left >= 0 && StemRisesFromBottom(ctx, FindSymbolNode(ctx, kNodeStem, left), h.y, left) && !twoVoices(left)) {
        if (h.kind == kHeadSmall || !secondBesideHead(ctx, node, left, 6)) return true;
    }
    if (right < 0) return false;
    if (StemRisesFromBottom(ctx, FindSymbolNode(ctx, kNodeStem, right), h.y, right) || twoVoices(right)) return false;
    return h.kind == kHeadSmall || !secondBesideHead(ctx, node, right, 4);
}

bool stemHasCode(RecognitionContext& ctx, std::int32_t stemNode, std::int32_t c1, std::int32_t c2) {
    for (const SymbolEdge& e : nodeOf(ctx, stemNode).edges)
        if (e.weight > 0 && (e.code == c1 || e.code == c2)) return true;
    return false;
}

bool stemHasFreeEnd(RecognitionContext& ctx, std::int32_t stemNode) {
    if (StemAt(ctx, nodeOf(ctx, stemNode).id).LongestGap > 15) return false;
    return !stemHasCode(ctx, stemNode, 1, 9) || !stemHasCode(ctx, stemNode, 3, 10);
}

constexpr std::int32_t kChainLevels = 4;

// Whether the short beam lies on a filled head that the stem holds at one of its ends: its middle inside the
// head's columns and within `reach` of the head's row. A hook stands on the stem between the beams and the
// head, never on the head itself; a filled head just under the end of a thick beam reads as such a hook.
bool shortBeamOnEndHead(RecognitionContext& ctx, const Beam& b, std::int32_t stemNode, std::int32_t reach) {
    const std::int32_t cx = (b.LeftX + b.RightX) / 2, cy = (b.LeftY + b.RightY) / 2;
    StemHeadList heads;
    ListStemHeads(ctx, stemNode, heads);
    for (std::int32_t i = 0; i < heads.count; ++i) {
        const StemHead& sh = heads.heads[at(i)];
        if (sh.stemCode != 9 && sh.stemCode != 10) continue;
        const NoteHead& h = NoteHeadAt(ctx, sh.head);
        if (h.kind == kHeadFilled && cx >= h.left && cx <= h.right && std::abs(cy - h.y) < reach) return true;
    }
    return false;
}

// A short beam's end on a stem is chained when another beam on that stem lies 50% to 150% of the page
// spacing from the end, at the stem's mean x, and is ordinary or itself chained; a short beam lying on the
// stem's end head chains to nothing on that stem.
bool beamChained(RecognitionContext& ctx, std::int32_t beamNode, std::int32_t level) {
    const Beam b = BeamAt(ctx, nodeOf(ctx, beamNode).id);
    const std::int32_t s50 = ScaleFixed(50, ctx.PageSpacing), s80 = ScaleFixed(80, ctx.PageSpacing);
    const std::int32_t s150 = ScaleFixed(150, ctx.PageSpacing);
    const std::vector<SymbolEdge>& edges = nodeOf(ctx, beamNode).edges;
    for (const SymbolEdge& e : edges) {
        if (e.weight <= 0 || nodeOf(ctx, e.target).type != kNodeStem || (e.code != 4 && e.code != 6)) continue;
        const Stem& s = StemAt(ctx, nodeOf(ctx, e.target).id);
        const std::int32_t mx = (s.TopX + s.BottomX) / 2;
        const std::int32_t endX = e.code == 4 ? b.LeftX : b.RightX, endY = e.code == 4 ? b.LeftY : b.RightY;
        if (std::abs(endX - mx) > s80 || shortBeamOnEndHead(ctx, b, e.target, s50)) continue;
        const std::vector<SymbolEdge>& stemEdges = nodeOf(ctx, e.target).edges;
        for (const SymbolEdge& o : stemEdges) {
            if (o.weight <= 0 || o.target == beamNode || nodeOf(ctx, o.target).type != kNodeBeam) continue;
            const std::int32_t other = nodeOf(ctx, o.target).id;
            const std::int32_t gap = std::abs(BeamYAt(ctx, other, mx) - endY);
            if (gap < s50 || gap > s150) continue;
            if (BeamAt(ctx, other).Short == 0 || (level < kChainLevels && beamChained(ctx, o.target, level + 1))) return true;
        }
    }
    return false;
}

// The code at `node` of its support edge to `target` (0: none).
std::int32_t supportCodeTo(RecognitionContext& ctx, std::int32_t node, std::int32_t target) {
    for (const SymbolEdge& e : nodeOf(ctx, node).edges)
        if (e.weight > 0 && e.target == target) return e.code;
    return 0;
}

// Whether the stem of the beam's edge e, which the beam meets away from the stem's ends, is a shorter copy of
// another stem that holds the beam at the same place: that stem stands in the same columns (within a quarter
// spacing), covers the copy's rows, ends at the beam and has both ends held. A stem that crosses a staff line
// on its way to a beam below or above the staff is found whole and also cut at the line; the cut copy stops
// short of the beam, and its free end tells nothing about the beam.
bool stemCopyOfBeamStem(RecognitionContext& ctx, std::int32_t beamNode, const SymbolEdge& e) {
    if (supportCodeTo(ctx, e.target, beamNode) != 11) return false;
    const std::int32_t copyId = nodeOf(ctx, e.target).id;
    const Stem copy = StemAt(ctx, copyId);
    const std::int32_t s25 = ScaleFixed(25, ctx.PageSpacing);
    const std::int32_t midRow = (copy.Top + copy.Bottom) / 2;
    for (const SymbolEdge& o : nodeOf(ctx, beamNode).edges) {
        if (o.weight <= 0 || o.target == e.target || o.code != e.code || nodeOf(ctx, o.target).type != kNodeStem)
            continue;
        const std::int32_t code = supportCodeTo(ctx, o.target, beamNode);
        if (code != 1 && code != 3) continue;
        const std::int32_t wholeId = nodeOf(ctx, o.target).id;
        const Stem& whole = StemAt(ctx, wholeId);
        if (copy.Top < whole.Top - s25 || copy.Bottom > whole.Bottom + s25) continue;
        if (std::abs(StemXAt(ctx, copyId, midRow) - StemXAt(ctx, wholeId, midRow)) > s25) continue;
        if (!stemHasFreeEnd(ctx, o.target)) return true;
    }
    return false;
}

// Of the page spacing: how far a beam runs on past its last stem over a rest at the end of its group (a note's
// room); heavy ink overshooting a stem reaches less far, a slur merged with a beam farther.
constexpr std::int32_t kBeamOverRestLeastPercent = 100;
constexpr std::int32_t kBeamOverRestMostPercent = 350;
// A beam from a rest's place to one note spans the whole of the note's room, from the rest's stem side to its stem:
// longer than the short straight pieces a flag or a slur's end can leave beside a stem.
constexpr std::int32_t kBeamFromRestLeastPercent = 200;
constexpr std::int32_t kBeamFromRestMostPercent = 500;
constexpr std::int32_t kRestUnderFreeEndPercent = 400;  // of the page spacing: a stem's length from the free end

constexpr std::int32_t kBeamStackPercent = 250;  // of the page spacing: the farthest beam of a group from its outer one

// Whether the stem holds the beam at one of its ends, or holds there another beam of the same group: the inner
// beams of a group meet the stems along their length.
bool stemEndsAtBeams(RecognitionContext& ctx, std::int32_t beamNode, const SymbolEdge& e) {
    if (backCode(ctx, beamNode, e) != 11) return true;
    const std::int32_t stem = nodeOf(ctx, e.target).id;
    const Beam& b = BeamAt(ctx, nodeOf(ctx, beamNode).id);
    const std::int32_t x = StemXAt(ctx, stem, b.LeftY);
    const std::int32_t y = BeamYAt(ctx, nodeOf(ctx, beamNode).id, x);
    for (const SymbolEdge& o : nodeOf(ctx, e.target).edges) {
        if (o.weight <= 0 || o.target == beamNode || nodeOf(ctx, o.target).type != kNodeBeam || o.code == 11) continue;
        if (std::abs(BeamYAt(ctx, nodeOf(ctx, o.target).id, x) - y) <= ScaleFixed(kBeamStackPercent, ctx.PageSpacing))
            return true;
    }
    return false;
}

// An ordinary beam with a stem at one end only runs on over a rest at the start or end of its group: it lives when
// stems inside its span stand on it as on a beam of theirs and its free end lies a note's room past the last of them,
// or, where the group is a rest and then one note (an after-beat note or chord), when that note's stem at its right
// end is its only stem and the rest's place lies a note's room to the left. A lone stem's beam running on to the
// right is not taken: a flag reads the same way.
bool beamRunsOnOverRest(RecognitionContext& ctx, std::int32_t node, bool leftStem) {
    const Beam b = BeamAt(ctx, nodeOf(ctx, node).id);
    bool inner = false;
    std::int32_t last = leftStem ? b.LeftX : b.RightX, side = 0, lastStem = -1, endStem = -1, endStems = 0;
    for (const SymbolEdge& e : nodeOf(ctx, node).edges) {
        if (e.weight <= 0 || nodeOf(ctx, e.target).type != kNodeStem) continue;
        // The stems of such a group stand on one side of the beam; a beam between the staves has them on both.
        const std::int32_t end = backCode(ctx, node, e);
        if (end != 11 && side != 0 && end != side) return false;
        if (end != 11) side = end;
        if (e.code != 11) {
            endStem = e.target;
            ++endStems;
            continue;
        }
        if (!stemEndsAtBeams(ctx, node, e)) return false;
        inner = true;
        const std::int32_t x = StemXAt(ctx, nodeOf(ctx, e.target).id, leftStem ? b.RightY : b.LeftY);
        if (leftStem ? x >= last : x <= last) lastStem = e.target;
        last = leftStem ? std::max(last, x) : std::min(last, x);
    }
    // Ink read as another beam as well (a piece of a longer beam, a slur along a beam) is no beam over a rest.
    for (const SymbolEdge& e : nodeOf(ctx, node).edges)
        if (e.weight < 0 && nodeOf(ctx, e.target).type == kNodeBeam) return false;
    // A rest and a note under one beam: the beam's one stem ends at it and stands at its right end.
    const bool lone = !leftStem && !inner && endStems == 1 && side != 0;
    if (lone) {
        lastStem = endStem;
        last = StemXAt(ctx, nodeOf(ctx, endStem).id, b.RightY);
    }
    const std::int32_t room = leftStem ? b.RightX - last : last - b.LeftX;
    if ((!inner && !lone) || lastStem < 0 ||
        room < ScaleFixed(lone ? kBeamFromRestLeastPercent : kBeamOverRestLeastPercent, ctx.PageSpacing) ||
        room > ScaleFixed(lone ? kBeamFromRestMostPercent : kBeamOverRestMostPercent, ctx.PageSpacing))
        return false;
    // Before the other symbols are read the beam stays on its stems alone. Once they are, a rest stands on the
    // stems' side of the beam within a stem's length of the free end; without one the free end is a note whose
    // head and stem were missed (a note on ledger lines, or of the other staff on a beam between the staves).
    if (OtherSymbolCount(ctx) == 0) return true;
    const std::int32_t freeX = leftStem ? b.RightX : b.LeftX, freeY = leftStem ? b.RightY : b.LeftY;
    const Stem& stem = StemAt(ctx, nodeOf(ctx, lastStem).id);
    const bool below = stem.Top + stem.Bottom > 2 * freeY;
    const std::int32_t x0 = freeX - room / 2, x1 = freeX + room / 2;
    const std::int32_t reach = ScaleFixed(kRestUnderFreeEndPercent, ctx.PageSpacing);
    for (std::int32_t i = 0; i < OtherSymbolCount(ctx); ++i) {
        const OtherSymbol& s = OtherSymbolAt(ctx, i);
        if (s.dropped || !isRestCode(s.code) || s.x1 < x0 || s.x0 > x1) continue;
        const std::int32_t gap = below ? s.y0 - freeY : freeY - s.y1;
        if (gap >= -ScaleFixed(50, ctx.PageSpacing) && gap <= reach) return true;
    }
    return false;
}

bool beamFails(RecognitionContext& ctx, std::int32_t node) {
    const Beam b = BeamAt(ctx, nodeOf(ctx, node).id);
    bool left = false, right = false;
    const std::vector<SymbolEdge>& edges = nodeOf(ctx, node).edges;
    for (const SymbolEdge& e : edges) {
        if (e.weight <= 0 || nodeOf(ctx, e.target).type != kNodeStem) continue;
        left = left || e.code == 4;
        right = right || e.code == 6;
        const std::int32_t stemId = nodeOf(ctx, e.target).id;
        if (StemCarriesSecond(ctx, stemId, e.target) == 0 && stemHasFreeEnd(ctx, e.target) &&
            !stemCopyOfBeamStem(ctx, node, e))
            return true;
    }
    if (b.Short == 0) return !(left && right) && !(left != right && beamRunsOnOverRest(ctx, node, left));
    if (!left && !right) return true;
    return !beamChained(ctx, node, 1);
}

bool hasNeighbour(RecognitionContext& ctx, std::int32_t node, std::int32_t type) {
    for (const SymbolEdge& e : nodeOf(ctx, node).edges)
        if (e.weight > 0 && nodeOf(ctx, e.target).type == type) return true;
    return false;
}

// Whether a head and a bar line in conflict share their ink through a stem of the head: a stem that crosses the
// staff reads as a bar line too. The stem's own conflict with the bar line decides which reading stands; the
// head meets the bar line only when its stem is gone.
bool headOnStemOfBar(RecognitionContext& ctx, std::int32_t headNode, std::int32_t barNode) {
    for (const SymbolEdge& e : nodeOf(ctx, headNode).edges) {
        if (e.weight <= 0) continue;
        const SymbolNode& stem = nodeOf(ctx, e.target);
        if (stem.type != kNodeStem || stem.dropped) continue;
        for (const SymbolEdge& c : stem.edges)
            if (c.code == kConflictCode && c.target == barNode) return true;
    }
    return false;
}

bool ledgerFails(RecognitionContext& ctx, std::int32_t node) {
    for (const SymbolEdge& e : nodeOf(ctx, node).edges) {
        if (e.weight <= 0) continue;
        const std::int32_t type = nodeOf(ctx, e.target).type;
        if (type == kNodeHead || (type == kNodeLedger && e.code == 7)) return false;
    }
    return true;
}

// Some of the head's stems rise from their bottom and others do not.
bool hangsBothWays(RecognitionContext& ctx, std::int32_t headNode) {
    const std::int32_t y = GetHeadY(ctx, nodeOf(ctx, headNode).id);
    bool up = false, down = false;
    const std::vector<SymbolEdge>& edges = nodeOf(ctx, headNode).edges;
    for (const SymbolEdge& e : edges) {
        if (e.weight <= 0 || nodeOf(ctx, e.target).type != kNodeStem) continue;
        (StemRisesFromBottom(ctx, e.target, y, nodeOf(ctx, e.target).id) ? up : down) = true;
    }
    return up && down;
}

// Beliefs by node while ResolveConflicts gathers a round's pairs (the graph does not change meanwhile): a
// node in several pairs is rated once. NaN: not yet rated. Null: no memo.
using BeliefMemo = std::vector<double>;

double beliefOf(RecognitionContext& ctx, std::int32_t node, BeliefMemo* memo) {
    if (memo == nullptr) return GetBelief(ctx, node);
    double& b = (*memo)[at(node)];
    if (std::isnan(b)) b = GetBelief(ctx, node);
    return b;
}

void addConflictPair(RecognitionContext& ctx, std::int32_t a, std::int32_t b, BeliefMemo* memo,
                     std::int32_t loser = -1) {
    const double ba = beliefOf(ctx, a, memo), bb = beliefOf(ctx, b, memo);
    auto logit = [](double p) { return std::log(1 / std::clamp(p, kBeliefFloor, kBeliefCeiling) - 1); };
    const std::int32_t drop = loser >= 0 ? loser : ba < bb ? a : b;
    AppendGrowing(ctx, ctx.graph.pairs, ConflictPair{drop, std::abs(logit(ba) - logit(bb))}, kGraphGrowNodes);
}

constexpr std::int32_t kBeamTakeInReachPercent = 50;  // of the staff spacing: how far a taken-in beam may stick out

// Whether `outer` and `inner`, two ordinary beams read from the same ink, are one beam read whole and a piece of
// it: the inner one lies within the outer one's columns, every stem it meets the outer one meets too, and the
// outer one meets more. The piece stops where the beam merges with a staff line or loses ink on a rough print;
// beside the stems both ends have, its fit at the ends can rate its end stems a little better than the whole
// beam's, and the stem beyond the piece would lose its beam.
bool beamTakesIn(RecognitionContext& ctx, std::int32_t outer, std::int32_t inner) {
    const Beam& o = BeamAt(ctx, nodeOf(ctx, outer).id);
    const Beam& i = BeamAt(ctx, nodeOf(ctx, inner).id);
    if (o.Short != 0 || i.Short != 0) return false;
    const std::int32_t reach = pct(ctx, kBeamTakeInReachPercent);
    if (i.LeftX < o.LeftX - reach || i.RightX > o.RightX + reach) return false;
    auto stemsOf = [&](std::int32_t node) {
        std::vector<std::int32_t> stems;
        for (const SymbolEdge& e : nodeOf(ctx, node).edges)
            if (e.weight > 0 && nodeOf(ctx, e.target).type == kNodeStem) stems.push_back(e.target);
        std::sort(stems.begin(), stems.end());
        stems.erase(std::unique(stems.begin(), stems.end()), stems.end());
        return stems;
    };
    const std::vector<std::int32_t> outerStems = stemsOf(outer), innerStems = stemsOf(inner);
    return outerStems.size() > innerStems.size() &&
           std::includes(outerStems.begin(), outerStems.end(), innerStems.begin(), innerStems.end());
}

// Two overlapping beams: a piece of a beam read whole gives way to the whole beam; otherwise the one believed less.
void addBeamConflictPair(RecognitionContext& ctx, std::int32_t a, std::int32_t b, BeliefMemo* memo) {
    if (beamTakesIn(ctx, a, b))
        addConflictPair(ctx, a, b, memo, b);
    else if (beamTakesIn(ctx, b, a))
        addConflictPair(ctx, a, b, memo, a);
    else
        addConflictPair(ctx, a, b, memo);
}

// Whether a head of the stem besides `self` and `other`, of the given kind, at the place of `self` (its
// position, overlapping columns), is believed at least as well as `self`: `self` is better read as that kind.
bool betterReadAs(RecognitionContext& ctx, const StemHeadList& heads, std::int32_t self, std::int32_t other,
                  std::int32_t kind, BeliefMemo* memo) {
    const StemHead& s = heads.heads[at(self)];
    const NoteHead& h = NoteHeadAt(ctx, s.head);
    for (std::int32_t k = 0; k < heads.count; ++k) {
        if (k == self || k == other) continue;
        const StemHead& r = heads.heads[at(k)];
        const NoteHead& o = NoteHeadAt(ctx, r.head);
        if (o.kind == kind && o.position == h.position && o.left < h.right && h.left < o.right &&
            beliefOf(ctx, r.node, memo) >= beliefOf(ctx, s.node, memo))
            return true;
    }
    return false;
}

void addStemConflictPairs(RecognitionContext& ctx, std::int32_t stemNode, BeliefMemo* memo) {
    const std::int32_t stemId = nodeOf(ctx, stemNode).id;
    StemHeadList heads;
    ListStemHeads(ctx, stemNode, heads);
    const bool carries = StemCarriesSecond(ctx, stemId, stemNode) != 0;
    for (std::int32_t i = 0; i < heads.count; ++i) {
        for (std::int32_t j = i + 1; j < heads.count; ++j) {
            const StemHead& a = heads.heads[at(i)];
            const StemHead& b = heads.heads[at(j)];
            const std::int32_t ka = NoteHeadAt(ctx, a.head).kind, kb = NoteHeadAt(ctx, b.head).kind;
            const bool filledWithSmall = (ka == kHeadFilled && kb == kHeadSmall) || (ka == kHeadSmall && kb == kHeadFilled);
            bool clash = (a.stemCode == 9 && b.stemCode == 10) || (a.stemCode == 10 && b.stemCode == 9);
            if (clash) {
                addConflictPair(ctx, a.node, b.node, memo);
                continue;
            }
            if (ka == kb || filledWithSmall || (!ctx.graph.finalMode && carries)) continue;
            if (hangsBothWays(ctx, a.node) || hangsBothWays(ctx, b.node)) continue;
            // Heads of two kinds at two places of one stem clash, unless one of them is read at its place as
            // the other's kind at least as well: that reading decides the place first.
            const NoteHead& ha = NoteHeadAt(ctx, a.head);
            const NoteHead& hb = NoteHeadAt(ctx, b.head);
            const bool samePlace = ha.position == hb.position && ha.left < hb.right && hb.left < ha.right;
            if (!samePlace &&
                (betterReadAs(ctx, heads, i, j, kb, memo) || betterReadAs(ctx, heads, j, i, ka, memo)))
                continue;
            if (HeldNoteOnBeamedStem(ctx, stemNode, a, b) || HeldNoteOnBeamedStem(ctx, stemNode, b, a)) continue;
            addConflictPair(ctx, a.node, b.node, memo);
        }
    }
    constexpr std::int32_t kMaxBeams = 10;
    std::int32_t beams[kMaxBeams];
    const std::int32_t beamCount = CollectNeighbours(ctx, stemId, kNodeStem, kNodeBeam, beams, kMaxBeams);
    const Stem& s = StemAt(ctx, stemId);
    const std::int32_t mx = (s.TopX + s.BottomX) / 2;
    for (std::int32_t k = 0; k < beamCount; ++k) {
        const std::int32_t by = BeamYAt(ctx, beams[k], mx);
        const std::int32_t beamNode = FindSymbolNode(ctx, kNodeBeam, beams[k]);
        for (std::int32_t i = 0; i < heads.count; ++i) {
            const NoteHead& h = NoteHeadAt(ctx, heads.heads[at(i)].head);
            if (std::abs(h.y - by) < StaffPercent(ctx, h.staff, 125)) addConflictPair(ctx, beamNode, heads.heads[at(i)].node, memo);
        }
    }
}

void addHeadConflictPairs(RecognitionContext& ctx, std::int32_t headNode, BeliefMemo* memo) {
    struct HeadStem {
        std::int32_t node, code, top, bottom;
    };
    std::vector<HeadStem> stems;
    for (const SymbolEdge& e : nodeOf(ctx, headNode).edges) {
        if (stems.size() >= at(kMaxStemHeads)) break;
        if (e.weight <= 0 || nodeOf(ctx, e.target).type != kNodeStem) continue;
        const Stem& s = StemAt(ctx, nodeOf(ctx, e.target).id);
        stems.push_back({e.target, e.code, s.Top, s.Bottom});
    }
    bool allPairs = false;
    if (ctx.graph.finalMode && stems.size() > 1) {
        allPairs = true;
        for (const HeadStem& s : stems) {
            StemHeadList heads;
            ListStemHeads(ctx, s.node, heads);
            for (std::int32_t i = 0; i < heads.count; ++i)
                if (heads.heads[at(i)].node != headNode) allPairs = false;
        }
    }
    // A stem rising from the head's right edge and one hanging from its left edge are two voices sharing the
    // head (a unison): both stay.
    const NoteHead& head = NoteHeadAt(ctx, nodeOf(ctx, headNode).id);
    const std::int32_t reach = StaffPercent(ctx, head.staff, 50);
    const auto rises = [&](const HeadStem& s) { return s.code == 6 && s.bottom <= head.y + reach && s.top < head.y - 2 * reach; };
    const auto hangs = [&](const HeadStem& s) { return s.code == 4 && s.top >= head.y - reach && s.bottom > head.y + 2 * reach; };
    for (std::size_t i = 0; i < stems.size(); ++i)
        for (std::size_t j = i + 1; j < stems.size(); ++j) {
            const HeadStem& a = stems[i];
            const HeadStem& b = stems[j];
            const bool sameEdgeOverlap = a.code == b.code && a.top <= b.bottom && b.top <= a.bottom;
            const bool unison = (rises(a) && hangs(b)) || (hangs(a) && rises(b));
            if ((allPairs && !unison) || sameEdgeOverlap) addConflictPair(ctx, a.node, b.node, memo);
        }
}

}  // namespace

void AddConflictPair(RecognitionContext& ctx, std::int32_t a, std::int32_t b) { addConflictPair(ctx, a, b, nullptr); }
void AddStemConflictPairs(RecognitionContext& ctx, std::int32_t stemNode) { addStemConflictPairs(ctx, stemNode, nullptr); }
void AddHeadConflictPairs(RecognitionContext& ctx, std::int32_t headNode) { addHeadConflictPairs(ctx, headNode, nullptr); }

double BaseBelief(double priorWeight, std::int32_t quality) {
    return priorWeight / (priorWeight + std::pow(priorWeight, quality / 1024.0));
}

double SupportUpdate(double p, double r, double t) { return p * ((1 - r) + r / (p + t * (1 - p))); }

double SupportUpdate2(double p, double r1, double t1, double r2, double t2) {
    return p * (r1 * r2 / (p + (1 - p) * t1 * t2) + r1 * (1 - r2) / (p + (1 - p) * t1) + r2 * (1 - r1) / (p + (1 - p) * t2) +
                (1 - r1) * (1 - r2));
}

std::int32_t GetCandidateQuality(const RecognitionContext& ctx, std::int32_t type, std::int32_t id) {
    switch (type) {
    case kNodeStem: return GetStemScore(ctx, id);
    case kNodeHead: return GetHeadQuality(ctx, id);
    case kNodeBeam: return BeamAt(ctx, id).Quality;
    case kNodeSlur: return GetSlurScore(ctx, id);
    case kNodeBarLine: return BarLineCost(ctx, id);
    case kNodeLedger:
        EngineCheck(id >= 0 && at(id) < ctx.LedgerLines.size(), "ledger line index out of range");
        return ctx.LedgerLines[at(id)].Weight;
    case kNodeChordSecond: return GetTextItemScore(ctx, TextList::Components, id);
    case kNodeChordFirst: return GetTextItemScore(ctx, TextList::Clusters, id);
    default: break;
    }
    if (isOther(type)) return OtherSymbolAt(ctx, id).quality;
    InternalFailure("quality of an unknown node type");
}

double GetPriorWeight(const RecognitionContext& ctx, std::int32_t type, std::int32_t id) {
    const double s = ScaleFixed(100, ctx.PageSpacing);
    auto boxPrior = [s](double w, double h) { return 4 * std::pow((w / s) * (h / s), 0.25); };
    double v = 0;
    switch (type) {
    case kNodeStem: v = kStemPrior; break;
    case kNodeHead: v = 4.5; break;
    case kNodeBeam: {
        const Beam& b = BeamAt(ctx, id);
        v = 3 * std::pow((b.RightX - b.LeftX) / s, 0.25);
        break;
    }
    case kNodeSlur: {
        const SlurEnd a = GetSlurStart(ctx, id), b = GetSlurEnd(ctx, id);
        v = 3 * std::pow(std::abs(b.x - a.x) / s, 0.25);
        break;
    }
    case kNodeBarLine: v = BarLineHasLink(ctx, id) ? 6.0 : kStemPrior; break;
    case kNodeLedger: v = kStemPrior; break;
    case kNodeChordSecond:
    case kNodeChordFirst: {
        const TextBox b = GetLineWordBox(ctx, type == kNodeChordFirst ? TextList::Clusters : TextList::Components, id);
        v = boxPrior(b.right - b.left, b.bottom - b.top);
        break;
    }
    default:
        if (!isOther(type)) InternalFailure("prior of an unknown node type");
        const OtherSymbol& o = OtherSymbolAt(ctx, id);
        v = boxPrior(o.x1 - o.x0, o.y1 - o.y0);
        break;
    }
    return std::exp(v);
}

double GetBaseBelief(RecognitionContext& ctx, std::int32_t node) {
    const SymbolNode& n = SymbolNodeAt(ctx, node);
    return BaseBelief(GetPriorWeight(ctx, n.type, n.id), GetCandidateQuality(ctx, n.type, n.id));
}

double GetBelief(RecognitionContext& ctx, std::int32_t node) {
    const double p0 = GetBaseBelief(ctx, node);
    const std::int32_t type = SymbolNodeAt(ctx, node).type;
    switch (type) {
    case kNodeStem:
        if (!stemReachesBeyondHeads(ctx, node)) return p0;
        return BestTwoSupports(
            ctx, node, p0, [](std::int32_t t) { return t == kNodeHead; },
            [](std::int32_t t) { return t == kNodeBeam || isFlagCode(t); });
    case kNodeHead:
        return bestUpdate(ctx, node, p0, [&](const SymbolEdge& e) {
            return nodeOf(ctx, e.target).type == kNodeStem && stemReachesBeyondHeads(ctx, e.target);
        });
    case kNodeBeam: return BeamBelief(ctx, node, p0);
    case kNodeChordSecond:
    case kNodeChordFirst: {
        const std::int32_t id = SymbolNodeAt(ctx, node).id;
        const std::int32_t n = GetLineWordCount(ctx, type == kNodeChordFirst ? TextList::Clusters : TextList::Components,
                                                id / kTextItemFactor);
        return n > 0 ? std::pow(p0, 1.0 / n) : p0;
    }
    default: break;
    }
    if (isOther(type)) return otherBelief(ctx, node, type, p0);
    return p0;
}

void ListStemHeads(RecognitionContext& ctx, std::int32_t stemNode, StemHeadList& out) {
    out.count = 0;
    for (const SymbolEdge& e : SymbolNodeAt(ctx, stemNode).edges) {
        if (out.count >= kMaxStemHeads) break;
        const SymbolNode& t = ctx.graph.nodes[at(e.target)];
        if (e.weight <= 0 || t.type != kNodeHead) continue;
        out.heads[at(out.count++)] = {t.id, e.target, e.code, backCode(ctx, stemNode, e), e.weight};
    }
    // By y, equal ones in edge order: an insertion sort on the few heads, without a sort buffer.
    if (out.count < 2) return;
    std::array<std::int32_t, kMaxStemHeads> y{};
    for (std::int32_t i = 0; i < out.count; ++i) {
        const StemHead head = out.heads[at(i)];
        const std::int32_t headY = GetHeadY(ctx, head.head);
        std::int32_t j = i;
        for (; j > 0 && headY < y[at(j - 1)]; --j) {
            out.heads[at(j)] = out.heads[at(j - 1)];
            y[at(j)] = y[at(j - 1)];
        }
        out.heads[at(j)] = head;
        y[at(j)] = headY;
    }
}

// The right head of a second is the higher note: one step higher in pitch is one less in the engine's staff
// positions, which grow downwards.
bool SecondAcrossStem(const NoteHead& left, const NoteHead& right) {
    if (right.position == left.position || right.position == left.position - 1) return true;
    return right.position == left.position + 1 && left.y < right.y;
}

std::int32_t StemCarriesSecond(RecognitionContext& ctx, std::int32_t stemId, std::int32_t stemNode) {
    StemHeadList heads;
    ListStemHeads(ctx, stemNode, heads);
    for (std::int32_t i = 0; i < heads.count; ++i)
        if (heads.heads[at(i)].stemCode == 9 || heads.heads[at(i)].stemCode == 10) return 0;
    const Stem& s = StemAt(ctx, stemId);
    const std::int32_t twiceMeanX = s.TopX + s.BottomX;
    for (std::int32_t i = 0; i < heads.count; ++i) {
        const NoteHead& a = NoteHeadAt(ctx, heads.heads[at(i)].head);
        if (a.left + a.right >= twiceMeanX) continue;  // a: left of the stem
        for (std::int32_t j = 0; j < heads.count; ++j) {
            const NoteHead& b = NoteHeadAt(ctx, heads.heads[at(j)].head);
            if (b.left + b.right <= twiceMeanX) continue;  // b: right of the stem
            if (SecondAcrossStem(a, b)) return 1;
        }
    }
    return 0;
}

bool HeldNoteOnBeamedStem(RecognitionContext& ctx, std::int32_t stemNode, const StemHead& open,
                          const StemHead& filled) {
    bool beamAtTop = false, beamAtBottom = false;
    for (const SymbolEdge& e : nodeOf(ctx, stemNode).edges) {
        if (e.weight <= 0 || nodeOf(ctx, e.target).type != kNodeBeam) continue;
        beamAtTop = beamAtTop || e.code == 1;
        beamAtBottom = beamAtBottom || e.code == 3;
    }
    if (beamAtTop == beamAtBottom) return false;
    const NoteHead& o = NoteHeadAt(ctx, open.head);
    const NoteHead& f = NoteHeadAt(ctx, filled.head);
    if (o.kind != kHeadOpen || f.kind != kHeadFilled || open.stemCode != (beamAtTop ? 10 : 9) ||
        filled.stemCode != 11 || filled.headCode != open.headCode)
        return false;
    return (beamAtTop ? o.y - f.y : f.y - o.y) >= StaffPercent(ctx, o.staff, kHeldNoteApartPercent);
}

bool StemRisesFromBottom(RecognitionContext& ctx, std::int32_t stemNode, std::int32_t headY, std::int32_t stemId) {
    StemHeadList heads;
    ListStemHeads(ctx, stemNode, heads);
    bool top = false, bottom = false;
    std::int32_t bestTop = 0, bestBottom = 0;
    for (std::int32_t i = 0; i < heads.count; ++i) {
        const StemHead& h = heads.heads[at(i)];
        if (h.stemCode != 9 && h.stemCode != 10) continue;
        const std::int32_t q = GetHeadQuality(ctx, h.head);
        if (h.stemCode == 9) {
            bestTop = top ? std::min(bestTop, q) : q;
            top = true;
        } else {
            bestBottom = bottom ? std::min(bestBottom, q) : q;
            bottom = true;
        }
    }
    if (top && bottom) {
        // Beams meet a stem at the end away from its heads: where they meet it at one end only, ink read as a
        // head at that end is the beams' join with the stem, and the heads at the other end hold it.
        bool beamAtTop = false, beamAtBottom = false;
        for (const SymbolEdge& e : nodeOf(ctx, stemNode).edges) {
            if (e.weight <= 0 || nodeOf(ctx, e.target).type != kNodeBeam) continue;
            beamAtTop = beamAtTop || e.code == 1;
            beamAtBottom = beamAtBottom || e.code == 3;
        }
        if (beamAtTop != beamAtBottom) return beamAtTop;
        return bestBottom < bestTop;
    }
    if (bottom) return true;
    if (top) return false;
    const Stem& s = StemAt(ctx, stemId);
    return s.Top + s.Bottom < 2 * headY;
}

// Whether a live stem runs through or along the symbol's box: its columns within a sixth of a spacing of the
// box's, its rows meeting the box's.
bool stemAlongBox(RecognitionContext& ctx, const OtherSymbol& s) {
    const std::int32_t staff = NearestStaff(ctx, (s.y0 + s.y1) / 2, (s.x0 + s.x1) / 2);
    const std::int32_t reach = StaffAt(ctx, staff).Spacing / 1024 / 6 + 1;
    bool found = false;
    ForEachLiveNode(ctx, [&](std::int32_t n) {
        if (found || nodeOf(ctx, n).type != kNodeStem) return;
        const Stem& stem = StemAt(ctx, nodeOf(ctx, n).id);
        const std::int32_t left = std::min(stem.TopX, stem.BottomX), right = std::max(stem.TopX, stem.BottomX);
        found = right >= s.x0 - reach && left <= s.x1 + reach && stem.Bottom >= s.y0 && stem.Top <= s.y1;
    });
    return found;
}

bool FailsSurvivalRule(RecognitionContext& ctx, std::int32_t node) {
    const std::int32_t type = SymbolNodeAt(ctx, node).type, id = SymbolNodeAt(ctx, node).id;
    switch (type) {
    case kNodeStem: {
        StemHeadList heads;
        ListStemHeads(ctx, node, heads);
        for (std::int32_t i = 0; i < heads.count; ++i)
            if (heads.heads[at(i)].stemCode == 9 || heads.heads[at(i)].stemCode == 10) return false;
        return StemCarriesSecond(ctx, id, node) == 0;
    }
    case kNodeHead: return headFails(ctx, node);
    case kNodeBeam: return beamFails(ctx, node);
    case kNodeLedger: return ledgerFails(ctx, node);
    case 48:
        return FindBestNeighbourBy(ctx, id, type, [](std::int32_t t) {
                   return t == kNodeHead || inList(t, {53, 54, 55, 56, 57, 82, 106, 109});
               }).id < 0;
    case 118: return !hasNeighbour(ctx, node, kNodeBarLine) || !hasNeighbour(ctx, node, 118);
    // A flat or sharp that no key signature took stands before a head; one with none (the flat of a chord name
    // above the staff) is no accidental. A natural may stand alone: a key change's
    // naturals cancel the key before it.
    case kCodeFlat:
    case kCodeSharp: return !hasNeighbour(ctx, node, kNodeHead);
    case 49:
    case 50:
    case 51:
    case 52:
    case 81: return !hasNeighbour(ctx, node, kNodeHead) && !hasNeighbour(ctx, node, kNodeStem);
    // A flag hangs from a stem's end; one that no stem meets or runs along is other ink (a rest's hooks on a
    // scan, standing apart from the next note's stem).
    case 41:
    case 42:
    case 43:
    case 44:
    case 68:
    case 69:
    case 70:
    case 71:
        return !hasNeighbour(ctx, node, kNodeStem) && !stemAlongBox(ctx, OtherSymbolAt(ctx, id));
    default: return false;
    }
}

bool ApplySurvivalRule(RecognitionContext& ctx, std::int32_t node, std::int32_t mode) {
    if (!FailsSurvivalRule(ctx, node)) return false;
    DropSymbolNode(ctx, node, mode);
    return true;
}

void RelaxSymbolGraph(RecognitionContext& ctx, std::int32_t mode) {
    bool changed = true;
    while (changed) {
        changed = false;
        ForEachLiveNode(ctx, [&](std::int32_t node) {
            if (ApplySurvivalRule(ctx, node, mode)) changed = true;
        });
    }
}

std::int32_t ResolveConflicts(RecognitionContext& ctx, std::int32_t mode) {
    SymbolGraphState& g = ctx.graph;
    std::int32_t rounds = 0;
    BeliefMemo memo;
    auto sharesStemInk = [&](std::int32_t a, std::int32_t b) {
        const std::int32_t ta = g.nodes[at(a)].type, tb = g.nodes[at(b)].type;
        if (ta == kNodeHead && tb == kNodeBarLine) return headOnStemOfBar(ctx, a, b);
        if (ta == kNodeBarLine && tb == kNodeHead) return headOnStemOfBar(ctx, b, a);
        return false;
    };
    for (;;) {
        RelaxSymbolGraph(ctx, mode);
        g.pairs.clear();
        memo.assign(g.nodes.size(), std::numeric_limits<double>::quiet_NaN());
        ForEachLiveNode(ctx, [&](std::int32_t node) {
            const std::vector<SymbolEdge>& edges = g.nodes[at(node)].edges;
            for (const SymbolEdge& e : edges)
                if (e.code == kConflictCode && CompareSymbolNodes(g.nodes[at(e.target)], g.nodes[at(node)]) &&
                    !sharesStemInk(e.target, node)) {
                    if (g.nodes[at(node)].type == kNodeBeam && g.nodes[at(e.target)].type == kNodeBeam)
                        addBeamConflictPair(ctx, e.target, node, &memo);
                    else
                        addConflictPair(ctx, e.target, node, &memo);
                }
        });
        ForEachLiveNode(ctx, [&](std::int32_t node) {
            if (g.nodes[at(node)].type == kNodeStem) addStemConflictPairs(ctx, node, &memo);
        });
        ForEachLiveNode(ctx, [&](std::int32_t node) {
            if (g.nodes[at(node)].type == kNodeHead) addHeadConflictPairs(ctx, node, &memo);
        });
        if (g.pairs.empty()) break;
        std::stable_sort(g.pairs.begin(), g.pairs.end(), [](const ConflictPair& a, const ConflictPair& b) { return a.gap > b.gap; });
        const double threshold = 0.9 * g.pairs.front().gap - 0.1;
        for (SymbolNode& n : g.nodes) n.touched = 0;
        for (const ConflictPair& p : g.pairs) {
            if (p.gap < threshold) break;
            if (g.nodes[at(p.drop)].touched || g.nodes[at(p.drop)].dropped) continue;
            for (const SymbolEdge& e : g.nodes[at(p.drop)].edges) g.nodes[at(e.target)].touched = 1;
            DropSymbolNode(ctx, p.drop, mode);
        }
        ++rounds;
    }
    g.lastRounds = rounds;
    return rounds;
}

void DropUnlikelyNodes(RecognitionContext& ctx) {
    // A bar-line candidate at an accidental's upright stays through the trial pass, where its ink is offered to the
    // symbol classifier apart from what touches the accidental; once the symbols are read it is no bar line.
    ForEachLiveNode(ctx, [&ctx](std::int32_t node) {
        const SymbolNode& n = SymbolNodeAt(ctx, node);
        if (GetBelief(ctx, node) < 0.5 || (n.type == kNodeBarLine && BarLineIsBrokenStroke(ctx, n.id)))
            DropSymbolNode(ctx, node, 1);
    });
}

}  // namespace recognition
