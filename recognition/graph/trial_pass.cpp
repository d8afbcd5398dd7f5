#include "recognition/graph/trial_pass.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/graph/stem_passes.h"
#include "recognition/graph/survival.h"
#include "recognition/graph/symbol_regions.h"
#include "recognition/heads/note_heads.h"
#include "recognition/page/page_image.h"
#include "recognition/staff/staff_records.h"

namespace recognition {

namespace {

constexpr double kDoubtfulHeadBelief = 0.9;       // a head's own belief below this is doubtful
constexpr std::int32_t kShortSlurPercent = 300;   // of the page spacing: a slur this short is doubtful
// Rows this far above or below a whole head's centre (percent of its staff's spacing) lie beyond its oval.
constexpr std::int32_t kRunOnNear = 70;
constexpr std::int32_t kRunOnFar = 120;
constexpr std::int32_t kStrokeShare = 50;  // a row's ink spanning less than this share of the head's columns is a stroke

struct MinimumSize {
    std::int32_t widthPixels;   // used when widthPercent is 0
    std::int32_t widthPercent;  // of the page spacing
    std::int32_t heightPercent;
};

MinimumSize minimumSizeOf(std::int32_t type) {
    switch (type) {
    case kNodeStem: return {1, 0, 100};
    case kNodeHead:
    case kNodeSlur: return {0, 40, 25};
    case kNodeBarLine: return {1, 0, 200};
    default: InternalFailure("no shape for this candidate type");
    }
}

// The head's outline runs around its centre: each segment and the centre make one triangle.
void headOutline(const RecognitionContext& ctx, std::int32_t id, Outline& outline) {
    HeadOutline h;
    BuildHeadOutline(ctx, id, h);
    outline.triangles.clear();
    outline.columns.clear();
    for (std::int32_t i = 0; i < h.segmentCount; ++i) {
        const auto& s = h.segments[static_cast<std::size_t>(i)];
        outline.triangles.push_back(OutlineTriangle{{{s[0], s[1]}, {s[2], s[3]}, {s[4], s[5]}}});
    }
}

// A whole head's ink ends with its oval: a stroke that runs on over its columns through every row from
// kRunOnNear to kRunOnFar above or below it makes it a loop of another symbol, as of the digit 9 of a time
// signature. Rows inked across the head's columns (staff and ledger lines, a neighbouring head of a chord)
// are no such stroke.
bool wholeHeadRunsOn(const RecognitionContext& ctx, const NoteHead& h) {
    if (h.kind != kHeadWhole || h.right <= h.left) return false;
    const std::int32_t spacing = StaffAt(ctx, h.staff).Spacing;
    const std::int32_t near = ScaleFixed(kRunOnNear, spacing), far = ScaleFixed(kRunOnFar, spacing);
    const std::int32_t width = h.right - h.left;
    for (const std::int32_t side : {-1, 1}) {
        bool inked = true, stroke = false;
        for (std::int32_t d = near; d <= far && inked; ++d) {
            const std::int32_t y = h.y + side * d;
            std::int32_t first = h.right, last = h.left - 1;
            for (std::int32_t x = h.left; x < h.right; ++x) {
                if (!ctx.page.blackAt(x, y)) continue;
                first = std::min(first, x);
                last = x;
            }
            inked = last >= first;
            stroke = stroke || (inked && (last - first + 1) * 100 < width * kStrokeShare);
        }
        if (inked && stroke) return true;
    }
    return false;
}

bool markDoubtful(RecognitionContext& ctx, std::int32_t node) {
    const SymbolNode& n = SymbolNodeAt(ctx, node);
    EngineCheck(n.type <= kNodeChordFirst, "other symbol in the graph before the trial pass");
    switch (n.type) {
    case kNodeHead:
        return GetBaseBelief(ctx, node) < kDoubtfulHeadBelief || wholeHeadRunsOn(ctx, NoteHeadAt(ctx, n.id));
    case kNodeSlur: {
        const Slur& s = SlurAt(ctx, n.id);
        return std::abs(s.EndX - s.StartX) <= ScaleFixed(kShortSlurPercent, ctx.PageSpacing);
    }
    case kNodeBarLine: return !BarLineHasLink(ctx, n.id);
    default: return false;
    }
}

void addRegion(RecognitionContext& ctx, CandidateBitmap&& shape, const SymbolNode& n, std::int32_t score,
               std::int32_t kind) {
    AddSymbolRegion(ctx, std::move(shape), n.type, n.id, score, kind);
}

// A slur's outline holds only its columns across staff lines. The rest of a confident slur's ink would stay
// on the page and join what it touches (a natural whose upright it crosses) into one component too long to
// be classified: all its traced columns are erased.
void eraseSlur(RecognitionContext& ctx, std::int32_t id) {
    const Slur& s = SlurAt(ctx, id);
    Outline outline;
    for (std::size_t i = 0; i < s.columns.size(); ++i) {
        const SlurColumn& c = s.columns[i];
        if (!c.interpolated) outline.columns.push_back({s.StartX + static_cast<std::int32_t>(i), c.y0, c.y1});
    }
    OutlineResult result;
    RasterizeOutline(ctx, outline, static_cast<std::int32_t>(OutlineAction::Erase), result);
}

void eraseConfident(RecognitionContext& ctx, std::int32_t node) {
    const SymbolNode n = SymbolNodeAt(ctx, node);
    if (n.doubt != 0) return;
    switch (n.type) {
    case kNodeStem:
    case kNodeHead:
    case kNodeBarLine: EraseCandidate(ctx, n.id, n.type); break;
    case kNodeSlur: eraseSlur(ctx, n.id); break;
    case kNodeBeam: EraseBeam(ctx, n.id); break;
    case kNodeLedger: EraseLedgerLine(ctx, n.id); break;
    default: break;  // chord-symbol characters stay on the page
    }
}

void markStemHeads(RecognitionContext& ctx, std::int32_t stemNode) {
    const std::int32_t kind = StemMainHeadKind(ctx, stemNode);
    const bool confident = StemIsConfident(ctx, stemNode);
    StemHeadList heads;
    ListStemHeads(ctx, stemNode, heads);
    for (std::int32_t i = 0; i < heads.count; ++i) {
        const StemHead& h = heads.heads[static_cast<std::size_t>(i)];
        if (NoteHeadAt(ctx, h.head).kind != kind) continue;
        if (confident) {
            SymbolNodeAt(ctx, h.node).doubt = 0;
            continue;
        }
        SymbolNodeAt(ctx, stemNode).doubt = 1;
        SymbolNodeAt(ctx, h.node).doubt = 1;
        if (ctx.trial.pairs.size() < ctx.trial.capacity) ctx.trial.pairs.push_back({stemNode, h.node});
    }
}

void enterTrialPair(RecognitionContext& ctx, const TrialPair& p) {
    const SymbolNode stem = SymbolNodeAt(ctx, p.stemNode);
    const SymbolNode head = SymbolNodeAt(ctx, p.headNode);
    CandidateBitmap stemShape = BuildCandidateShape(ctx, kNodeStem, stem.id);
    CandidateBitmap headShape = BuildCandidateShape(ctx, kNodeHead, head.id);
    const std::int32_t stemScore = GetStemScore(ctx, stem.id);
    const std::int32_t headQuality = GetHeadQuality(ctx, head.id);
    const bool hasStem = stemShape.width > 0, hasHead = headShape.width > 0;
    if (hasStem && hasHead) {
        const std::int32_t a = AddSymbolRegion(ctx, std::move(stemShape), stem.type, stem.id, kRegionPairScore, kRegionPairHalf);
        const std::int32_t b = AddSymbolRegion(ctx, std::move(headShape), head.type, head.id, kRegionPairScore, kRegionPairHalf);
        AddRegionPair(ctx, a, b, (headQuality + stemScore) / 2);
    } else if (hasStem) {
        addRegion(ctx, std::move(stemShape), stem, stemScore, kRegionCandidate);
    } else if (hasHead) {
        addRegion(ctx, std::move(headShape), head, headQuality, kRegionCandidate);
    }
}

void enterDoubtful(RecognitionContext& ctx, std::int32_t node) {
    const SymbolNode n = SymbolNodeAt(ctx, node);
    if (n.doubt == 0 || n.type == kNodeStem) return;
    if (n.type != kNodeHead && n.type != kNodeSlur && n.type != kNodeBarLine) return;
    // Ink too small for the candidate (a natural's or sharp's upright taken for a short bar line) stays on
    // the page: it joins the components that are classified as symbols.
    CandidateBitmap shape = BuildCandidateShape(ctx, n.type, n.id, SmallInk::Keep);
    if (shape.width == 0) return;
    const std::int32_t quality = GetCandidateQuality(ctx, n.type, n.id);
    if (n.type == kNodeHead) {
        CandidateBitmap left, right;
        if (SplitBitmapAtGap(shape, left, right)) {
            const std::int32_t a = AddSymbolRegion(ctx, std::move(left), n.type, n.id, kRegionPairScore, kRegionPairHalf);
            const std::int32_t b = AddSymbolRegion(ctx, std::move(right), n.type, n.id, kRegionPairScore, kRegionPairHalf);
            AddRegionPair(ctx, a, b, quality);
            return;
        }
    }
    addRegion(ctx, std::move(shape), n, quality, kRegionCandidate);
}

}  // namespace

void CandidateOutline(const RecognitionContext& ctx, std::int32_t type, std::int32_t id, Outline& outline) {
    outline.triangles.clear();
    outline.columns.clear();
    switch (type) {
    case kNodeStem: StemOutline(ctx, id, outline); return;
    case kNodeHead: headOutline(ctx, id, outline); return;
    case kNodeSlur: SlurOutline(ctx, id, outline); return;
    case kNodeBarLine: BarLineArea(ctx, outline, id); return;
    default: InternalFailure("no outline for this candidate type");
    }
}

void EraseCandidate(RecognitionContext& ctx, std::int32_t id, std::int32_t type) {
    Outline outline;
    CandidateOutline(ctx, type, id, outline);
    OutlineResult result;
    RasterizeOutline(ctx, outline, static_cast<std::int32_t>(OutlineAction::Erase), result);
}

CandidateBitmap BuildCandidateShape(RecognitionContext& ctx, std::int32_t type, std::int32_t id, SmallInk small) {
    const MinimumSize minimum = minimumSizeOf(type);
    Outline outline;
    CandidateOutline(ctx, type, id, outline);
    OutlineResult box;
    RasterizeOutline(ctx, outline, static_cast<std::int32_t>(OutlineAction::WidenBox), box);
    CandidateBitmap shape;
    shape.tag[0] = type;
    shape.tag[1] = id;
    if (box.boxEmpty || box.boxBottom <= box.boxTop || box.boxRight <= box.boxLeft) return shape;
    shape.y = box.boxTop;
    shape.x = box.boxLeft;
    shape.height = box.boxBottom - box.boxTop;
    shape.width = box.boxRight - box.boxLeft;
    shape.bits.assign(CandidateBitmap::wordsFor(shape.height, shape.width), 0);
    OutlineResult copy;
    copy.copyTarget = &shape;
    RasterizeOutline(ctx, outline, static_cast<std::int32_t>(OutlineAction::CopyErase), copy);
    TrimBitmap(shape);
    const std::int32_t minWidth =
        minimum.widthPercent > 0 ? ScaleFixed(minimum.widthPercent, ctx.PageSpacing) : minimum.widthPixels;
    const std::int32_t minHeight = ScaleFixed(minimum.heightPercent, ctx.PageSpacing);
    if (shape.width < minWidth || shape.height < minHeight || shape.width == 0) {
        if (small == SmallInk::Keep)
            for (std::int32_t r = 0; r < shape.height; ++r)
                for (std::int32_t c = 0; c < shape.width; ++c)
                    if (shape.black(r, c)) ctx.page.setBlack(shape.x + c, shape.y + r);
        shape.bits.clear();
        shape.width = 0;
        shape.height = 0;
    }
    return shape;
}

void RunTrialPass(RecognitionContext& ctx) {
    SaveSymbolGraph(ctx);
    ResolveConflicts(ctx, 0);
    ctx.postStep(84);
    ForEachLiveNode(ctx, [&](std::int32_t node) {
        SymbolNodeAt(ctx, node).doubt = markDoubtful(ctx, node) ? 1 : 0;
    });
    ctx.postStep(85);
    std::size_t stems = 0;
    ForEachLiveNode(ctx, [&](std::int32_t node) { stems += SymbolNodeAt(ctx, node).type == kNodeStem ? 1 : 0; });
    ctx.trial.pairs.clear();
    ctx.trial.pairs.reserve(stems);
    ctx.trial.capacity = stems;
    ctx.postStep(86);
    ForEachLiveNode(ctx, [&](std::int32_t node) {
        if (SymbolNodeAt(ctx, node).type == kNodeStem) markStemHeads(ctx, node);
    });
    ctx.postStep(87);
    ForEachLiveNode(ctx, [&](std::int32_t node) { eraseConfident(ctx, node); });
    for (const TrialPair& p : ctx.trial.pairs) enterTrialPair(ctx, p);
    ctx.postStep(88);
    ForEachLiveNode(ctx, [&](std::int32_t node) { enterDoubtful(ctx, node); });
    RestoreSymbolGraph(ctx);
}

void FreeTrialPass(RecognitionContext& ctx) { ctx.trial = TrialPassState{}; }

}  // namespace recognition
