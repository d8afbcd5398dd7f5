/*
 * Judges stems in the symbol graph and rewires them where one stem, or one head between two stems,
 * was read for two voices. The two splitting passes list the stem's heads, cut the stem at a row,
 * replace its node by two new ones and rate the old neighbours afresh against the halves. The
 * balancing pass then unlinks shared heads and trims the stems to their end heads. Throughout, a
 * head meets a stem's top with code 9, its bottom with 10 and its length with 11, the stem stands
 * at the head's right edge with 6 and left with 4, and lower weights are better.
 */
#include "recognition/graph/stem_passes.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/frame/stage_helpers.h"
#include "recognition/graph/survival.h"
#include "recognition/graph/symbol_connection.h"

namespace recognition {

namespace {

constexpr double kConfidentBelief = 0.9;
constexpr std::int32_t kSplitMarginPercent = 25;    // of the staff spacing: a head this near the split y is shared
constexpr std::int32_t kBalanceReachPercent = 150;  // of the page spacing: a stem this short beyond its heads stays
constexpr std::int32_t kEndCodeReachPercent = 100;  // of the staff spacing: a meeting this near a stem end is at it
constexpr std::int32_t kSymbolGapFactor = 2;

bool meetsAtBoxTop(std::int32_t code) { return code == 41 || code == 42 || code == 68 || code == 69; }
// The same eight codes as isFlagCode in survival.cpp, written as ranges. The two must agree, or a
// flag that supports a stem's belief would not be carried over when the stem is split.
bool isFlag(std::int32_t code) { return (code >= 41 && code <= 44) || (code >= 68 && code <= 71); }

// Searches by head id, not by node. The result points into the list itself, null when absent;
// BalanceHeadStems compares that address with the list's last entry, so a copy would not do.
const StemHead* findHead(const StemHeadList& list, std::int32_t head) {
    for (std::int32_t i = 0; i < list.count; ++i)
        if (list.heads[at(i)].head == head) return &list.heads[at(i)];
    return nullptr;
}

// The rating decides the codes and the weight anew. A zero code leaves the pair unlinked, so a
// head that does not meet its new stem may end up without one.
void linkHead(RecognitionContext& ctx, std::int32_t head, std::int32_t stem) {
    const RelationRating r = RateHeadStem(ctx, head, stem);
    if (r.codeA != 0) LinkSymbols(ctx, r.weight, kNodeHead, head, r.codeA, kNodeStem, stem, r.codeB);
}

void linkBeam(RecognitionContext& ctx, std::int32_t beam, std::int32_t stem) {
    const RelationRating r = RateBeamStem(ctx, beam, stem);
    if (r.codeA != 0) LinkSymbols(ctx, r.weight, kNodeBeam, beam, r.codeA, kNodeStem, stem, r.codeB);
}

void linkFlag(RecognitionContext& ctx, std::int32_t type, std::int32_t symbol, std::int32_t stem) {
    const SymbolStemRating r = RateSymbolStem(ctx, stem, symbol);
    if (r.symbolCode != 0) LinkSymbols(ctx, r.weight, type, symbol, r.symbolCode, kNodeStem, stem, r.stemCode);
}

}  // namespace

std::int32_t StemMainHeadKind(RecognitionContext& ctx, std::int32_t stemNode) {
    StemHeadList heads;
    ListStemHeads(ctx, stemNode, heads);
    EngineCheck(heads.count > 0, "live stem without heads");
    std::int32_t bestEnd = -1, bestAny = -1, endQuality = 0, anyQuality = 0;
    for (std::int32_t i = 0; i < heads.count; ++i) {
        const StemHead& h = heads.heads[at(i)];
        // Lower quality values are better. An end head of 300 still beats a head of 100 along the
        // stem, and of equal heads the upper one stays, since the list runs from top to bottom.
        const std::int32_t q = GetHeadQuality(ctx, h.head);
        if (bestAny < 0 || q < anyQuality) bestAny = h.head, anyQuality = q;
        if ((h.stemCode == 9 || h.stemCode == 10) && (bestEnd < 0 || q < endQuality)) bestEnd = h.head, endQuality = q;
    }
    return NoteHeadAt(ctx, bestEnd >= 0 ? bestEnd : bestAny).kind;
}

bool StemIsConfident(RecognitionContext& ctx, std::int32_t stemNode) {
    const std::int32_t stemId = SymbolNodeAt(ctx, stemNode).id;
    const std::int32_t kind = StemMainHeadKind(ctx, stemNode);
    if (StemCarriesSecond(ctx, stemId, stemNode) != 0) return true;
    StemHeadList heads;
    ListStemHeads(ctx, stemNode, heads);
    const StemHead* first = nullptr;
    std::int32_t ofKind = 0;
    for (std::int32_t i = 0; i < heads.count; ++i) {
        if (NoteHeadAt(ctx, heads.heads[at(i)].head).kind != kind) continue;
        // The uppermost head of the main kind, not the best one; when it is the only such head, it
        // is the supporter in the belief test below.
        if (first == nullptr) first = &heads.heads[at(i)];
        ++ofKind;
    }
    EngineCheck(first != nullptr, "live stem without a head of its main kind");
    if (ofKind > 1) return true;
    for (const SymbolEdge& e : SymbolNodeAt(ctx, stemNode).edges) {
        const SymbolNode& n = SymbolNodeAt(ctx, e.target);
        if (e.weight > 0 && n.type == kNodeBeam && BeamAt(ctx, n.id).Short == 0) return true;
    }
    // With p 0.8, r 0.9 and weight 256 (t 0.25) the update gives 0.8 * (0.1 + 0.9 / 0.85), about
    // 0.93, which is confident; weight 512 gives only 0.88.
    const double p = GetBaseBelief(ctx, stemNode);
    const double r = GetBaseBelief(ctx, first->node);
    return SupportUpdate(p, r, first->weight / 1024.0) > kConfidentBelief;
}

SymbolStemRating RateSymbolStem(RecognitionContext& ctx, std::int32_t stem, std::int32_t symbol) {
    const OtherSymbol o = OtherSymbolAt(ctx, symbol);
    const Stem s = StemAt(ctx, stem);
    const std::int32_t meetY = meetsAtBoxTop(o.code) ? o.y0 : o.y1;
    // The stem's row nearest the flag's meeting row: a flag beyond an end is measured to that end
    // point.
    const std::int32_t py = std::clamp(meetY, s.Top, s.Bottom);
    const std::int32_t px = py == s.Top ? s.TopX : py == s.Bottom ? s.BottomX : StemXAt(ctx, stem, py);
    // A box starting left of the stem counts as having no sideways gap: x0 98 against a stem at
    // 100 gives 100, while x0 106 leaves a gap of 6.
    const std::int32_t x = std::max(o.x0, px);
    const std::int32_t weight = GapWeight(InkGapCost(ctx, kSymbolGapFactor, meetY, x, py, px));
    // At 1024 the factor t is 1 and SupportUpdate returns p unchanged, so such an edge would
    // support nothing. The empty rating has symbolCode 0, which linkFlag tests.
    if (weight >= 1024) return {};
    const std::int32_t reach = StaffPercentAt(ctx, (s.Top + s.Bottom) / 2, s.TopX, kEndCodeReachPercent);
    // The top is tested first: on a stem from 100 to 130 with reach 20, a meeting at 115 is near
    // both ends and gets code 1.
    const std::int32_t stemCode = std::abs(meetY - s.Top) <= reach ? 1 : std::abs(s.Bottom - meetY) <= reach ? 3 : 11;
    return {11, stemCode, weight};
}

void SplitSharedStems(RecognitionContext& ctx, std::int32_t node) {
    if (SymbolNodeAt(ctx, node).type != kNodeStem) return;
    const std::int32_t stemId = SymbolNodeAt(ctx, node).id;
    // StemCarriesSecond is 0 as soon as a head sits at an end of the stem, so from here on all the
    // heads lie along it.
    if (StemCarriesSecond(ctx, stemId, node) == 0) return;
    StemHeadList heads;
    ListStemHeads(ctx, node, heads);
    const Stem s = StemAt(ctx, stemId);
    // Kept doubled so that it compares directly with a head's left + right, without halving and
    // rounding either side.
    const std::int32_t twiceMeanX = s.TopX + s.BottomX;
    // The split lies between the heads of a second across the stem. Two voices a second apart (the left head
    // above the right one) mark the split before a second inside one voice's chord.
    bool found = false, betweenVoices = false;
    std::int32_t splitY = 0;
    for (std::int32_t i = 0; i < heads.count; ++i) {
        const NoteHead& a = NoteHeadAt(ctx, heads.heads[at(i)].head);
        if (a.left + a.right >= twiceMeanX) continue;
        for (std::int32_t j = 0; j < heads.count; ++j) {
            const NoteHead& b = NoteHeadAt(ctx, heads.heads[at(j)].head);
            if (b.left + b.right <= twiceMeanX || !SecondAcrossStem(a, b)) continue;
            // Positions grow downwards: left head at 4 and right head at 5 means the left one is
            // higher.
            const bool voices = b.position == a.position + 1;
            // A pair of two voices can only be replaced by another such pair. Between pairs of the
            // same rank the last visited wins, which is the one with the lowest left head, as the
            // heads are sorted by y.
            if (betweenVoices && !voices) continue;
            found = true;
            betweenVoices = voices;
            splitY = (a.y + b.y) / 2;
        }
    }
    // A pair whose mean row is not inside the stem leaves nothing to split.
    if (!found || splitY < s.Top || splitY >= s.Bottom) return;
    const std::int32_t d = StaffPercentAt(ctx, splitY, s.TopX, kSplitMarginPercent);
    // Copied while the node is still live, because dropping it and linking the halves change the
    // graph these edges belong to.
    const std::vector<SymbolEdge> oldEdges = SymbolNodeAt(ctx, node).edges;
    const auto [upper, lower] = SplitStem(ctx, stemId, splitY);
    DropSymbolNode(ctx, node, 0);
    // LinkSymbols names its ends by type and id, so both halves get their nodes before anything is
    // linked to them.
    AddSymbolNode(ctx, kNodeStem, upper);
    AddSymbolNode(ctx, kNodeStem, lower);
    for (std::int32_t i = 0; i < heads.count; ++i) {
        const StemHead& h = heads.heads[at(i)];
        const std::int32_t y = NoteHeadAt(ctx, h.head).y;
        // Near the split the row cannot tell the voices apart, so the side of the head decides.
        // With splitY 200 and d 5, heads down to 195 go to the upper stem and those from 205 to
        // the lower; from 196 to 204 a head with the stem at its right edge goes up, the others
        // down.
        const bool toUpper = y <= splitY - d || (y < splitY + d && h.headCode == 6);
        linkHead(ctx, h.head, toUpper ? upper : lower);
    }
    for (const SymbolEdge& e : oldEdges) {
        if (e.weight <= 0) continue;
        const SymbolNode target = SymbolNodeAt(ctx, e.target);
        if (target.dropped != 0) continue;
        // Beams and flags are offered to both halves, and the rating keeps the links where they
        // really meet.
        if (target.type == kNodeBeam) {
            linkBeam(ctx, target.id, upper);
            linkBeam(ctx, target.id, lower);
        } else if (isFlag(target.type)) {
            linkFlag(ctx, target.type, target.id, upper);
            linkFlag(ctx, target.type, target.id, lower);
        }
    }
}

void SplitHeldNoteFromBeamedStem(RecognitionContext& ctx, std::int32_t node) {
    if (SymbolNodeAt(ctx, node).type != kNodeStem) return;
    const std::int32_t stemId = SymbolNodeAt(ctx, node).id;
    StemHeadList heads;
    ListStemHeads(ctx, node, heads);
    if (heads.count < 2) return;
    // The open head is the one farthest from the beam; the filled head next to it ends the beamed part.
    const Stem s = StemAt(ctx, stemId);
    // The lowest head at the bottom end suggests a beam at the top. Otherwise the top head is
    // merely assumed to be the open one; HeldNoteOnBeamedStem checks the beam's end and the end
    // head's code, so a wrong guess returns below without a change.
    const bool beamAtTop = heads.heads[at(heads.count - 1)].stemCode == 10;
    const std::int32_t endIndex = beamAtTop ? heads.count - 1 : 0, nearIndex = beamAtTop ? endIndex - 1 : 1;
    const StemHead end = heads.heads[at(endIndex)];
    for (std::int32_t i = 0; i < heads.count; ++i)
        if (i != endIndex && !HeldNoteOnBeamedStem(ctx, node, end, heads.heads[at(i)])) return;
    const std::int32_t filledY = NoteHeadAt(ctx, heads.heads[at(nearIndex)].head).y;
    // The filled head's own row must stay on the beamed side of the cut. For a filled head at 240
    // the split is 240 with the beam at the top and 239 with the beam at the bottom.
    const std::int32_t splitY = beamAtTop ? filledY : filledY - 1;
    if (splitY < s.Top || splitY >= s.Bottom) return;
    const std::vector<SymbolEdge> oldEdges = SymbolNodeAt(ctx, node).edges;
    const auto [upper, lower] = SplitStem(ctx, stemId, splitY);
    const std::int32_t beamed = beamAtTop ? upper : lower, held = beamAtTop ? lower : upper;
    DropSymbolNode(ctx, node, 0);
    AddSymbolNode(ctx, kNodeStem, upper);
    AddSymbolNode(ctx, kNodeStem, lower);
    for (std::int32_t i = 0; i < heads.count; ++i)
        linkHead(ctx, heads.heads[at(i)].head, i == endIndex ? held : beamed);
    // Unlike in SplitSharedStems, beams and flags are offered to the beamed half only, even if
    // they would also rate against the held one.
    for (const SymbolEdge& e : oldEdges) {
        if (e.weight <= 0) continue;
        const SymbolNode target = SymbolNodeAt(ctx, e.target);
        if (target.dropped != 0) continue;
        if (target.type == kNodeBeam)
            linkBeam(ctx, target.id, beamed);
        else if (isFlag(target.type))
            linkFlag(ctx, target.type, target.id, beamed);
    }
}

void BalanceHeadStems(RecognitionContext& ctx, std::int32_t node) {
    if (SymbolNodeAt(ctx, node).type != kNodeHead) return;
    const std::int32_t headId = SymbolNodeAt(ctx, node).id;
    const std::int32_t right = FindBestNeighbour(ctx, headId, kNodeHead, kNodeStem, 6);
    const std::int32_t left = FindBestNeighbour(ctx, headId, kNodeHead, kNodeStem, 4);
    // Only a head with two different stems, one at each edge, is a case for balancing.
    if (right < 0 || left < 0 || right == left) return;
    const std::int32_t rightNode = FindSymbolNode(ctx, kNodeStem, right);
    const std::int32_t leftNode = FindSymbolNode(ctx, kNodeStem, left);
    StemHeadList onRight, onLeft;
    ListStemHeads(ctx, rightNode, onRight);
    ListStemHeads(ctx, leftNode, onLeft);
    // When neither stem holds a second head there is no chord to sort out, and the head keeps both
    // stems.
    if (onRight.count <= 1 && onLeft.count <= 1) return;
    if (onRight.count == 0 || onLeft.count == 0) return;
    const std::int32_t reach = ScaleFixed(kBalanceReachPercent, ctx.PageSpacing);
    const Stem r = StemAt(ctx, right), l = StemAt(ctx, left);
    // The right stem must rise clearly above its highest head, and the left one hang clearly below
    // its lowest. With a reach of 30 and the highest head at 200, a top at 165 passes and one at
    // 170 stops the pass.
    if (NoteHeadAt(ctx, onRight.heads[0].head).y - r.Top <= reach) return;
    if (l.Bottom - NoteHeadAt(ctx, onLeft.heads[at(onLeft.count - 1)].head).y <= reach) return;

    // Stays true only if no head on either stem prefers some third stem. Otherwise shared heads
    // are settled by weight alone and the stems' ends are left as they are.
    bool consistent = true;
    for (const StemHeadList* list : {&onRight, &onLeft})
        for (std::int32_t i = 0; i < list->count; ++i) {
            const std::int32_t h = list->heads[at(i)].head;
            const std::int32_t br = FindBestNeighbour(ctx, h, kNodeHead, kNodeStem, 6);
            const std::int32_t bl = FindBestNeighbour(ctx, h, kNodeHead, kNodeStem, 4);
            if ((br >= 0 && br != right) || (bl >= 0 && bl != left)) consistent = false;
        }

    for (std::int32_t i = 0; i < onRight.count; ++i) {
        const StemHead& hr = onRight.heads[at(i)];
        const StemHead* hl = findHead(onLeft, hr.head);
        if (hl == nullptr) continue;
        const bool lastOnLeft = hl == &onLeft.heads[at(onLeft.count - 1)];
        // In the consistent case the right stem keeps its top head and the left stem its bottom
        // head, the right one winning if they are the same head. Other shared heads stay with the
        // lower weight, ties going right: 300 on the right against 400 on the left unlinks the
        // left.
        const bool fromLeft = consistent ? (i == 0 || (!lastOnLeft && hr.weight <= hl->weight)) : hr.weight <= hl->weight;
        UnlinkFromStem(ctx, kNodeHead, hr.head, fromLeft ? left : right);
    }
    if (!consistent) return;

    StemHeadList remaining;
    // Listed again, since the earlier lists still hold the links just removed.
    ListStemHeads(ctx, rightNode, remaining);
    if (remaining.count > 0) {
        const StemHead lowest = remaining.heads[at(remaining.count - 1)];
        UnlinkFromStem(ctx, kNodeHead, lowest.head, right);
        // The link is made again with the same weight but as an end meeting: a stem survives by a
        // head at one of its ends, and StemRisesFromBottom reads the direction from these codes.
        LinkSymbols(ctx, lowest.weight, kNodeHead, lowest.head, 6, kNodeStem, right, 10);
        const std::int32_t y = NoteHeadAt(ctx, lowest.head).y;
        Stem& s = ctx.stems.stems[static_cast<std::size_t>(right)];
        // The end keeps its column on the stem's line.
        if (y > s.Top && y < s.Bottom) s.BottomX = StemXAt(ctx, right, y), s.Bottom = y;
    }
    ListStemHeads(ctx, leftNode, remaining);
    if (remaining.count > 0) {
        // The mirror case: the left stem hangs from its highest remaining head, which becomes its
        // top end.
        const StemHead highest = remaining.heads[0];
        UnlinkFromStem(ctx, kNodeHead, highest.head, left);
        LinkSymbols(ctx, highest.weight, kNodeHead, highest.head, 4, kNodeStem, left, 9);
        const std::int32_t y = NoteHeadAt(ctx, highest.head).y;
        Stem& s = ctx.stems.stems[static_cast<std::size_t>(left)];
        // TopX is set before Top so that StemXAt still sees the untrimmed stem. A head at or
        // beyond an end moves nothing.
        if (y > s.Top && y < s.Bottom) s.TopX = StemXAt(ctx, left, y), s.Top = y;
    }
}

void FinishStems(RecognitionContext& ctx) {
    // Shared stems go first: a stem carrying a second has no head at an end, which the held-note
    // test requires, so only its halves can qualify in the next walk.
    ForEachLiveNode(ctx, [&](std::int32_t node) { SplitSharedStems(ctx, node); });
    ForEachLiveNode(ctx, [&](std::int32_t node) { SplitHeldNoteFromBeamedStem(ctx, node); });
    ForEachLiveNode(ctx, [&](std::int32_t node) { BalanceHeadStems(ctx, node); });
    // Must be set before the conflicts are resolved: heads of different kinds are then no longer
    // spared on a stem that still carries a second, and several stems holding just the same single
    // head compete unless they form a unison.
    ctx.graph.finalMode = true;
    ResolveConflicts(ctx, 1);
}

}  // namespace recognition
