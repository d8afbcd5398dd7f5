// Survival rules, beliefs and conflict resolution (steps 79, 95, 96 and 97): structural rules drop candidates
// that lost their support (a stem needs a head at an end, a head needs a stem, a beam needs stems at its
// ends, or at one end and inside when it runs on over a rest, ...); beliefs between 0 and 1 from each
// candidate's quality and its supporters rank the two sides of every conflict, and the clear losers are dropped
// in rounds.
//
// mode is the notify argument of DropSymbolNode: 1 tells the owning stage, 0 only hides the node.
#pragma once

#include <array>
#include <cstdint>

namespace recognition {

struct RecognitionContext;
struct NoteHead;

// Base belief from the prior weight W and the quality q (0 best .. 1024 worst): W / (W + W^(q / 1024)).
double BaseBelief(double priorWeight, std::int32_t quality);
// One supporter of belief r over an edge of weight t x 1024.
double SupportUpdate(double p, double r, double t);
// Two supporters.
double SupportUpdate2(double p, double r1, double t1, double r2, double t2);

std::int32_t GetCandidateQuality(const RecognitionContext& ctx, std::int32_t type, std::int32_t id);
double GetPriorWeight(const RecognitionContext& ctx, std::int32_t type, std::int32_t id);
double GetBaseBelief(RecognitionContext& ctx, std::int32_t node);
double GetBelief(RecognitionContext& ctx, std::int32_t node);

// A head neighbour of a stem.
struct StemHead {
    std::int32_t head = 0;      // item id
    std::int32_t node = 0;
    std::int32_t stemCode = 0;  // code at the stem's end (9 top, 10 bottom, 11 along)
    std::int32_t headCode = 0;  // code at the head's end (4 left edge, 6 right edge)
    std::int32_t weight = 0;
};
inline constexpr std::int32_t kMaxStemHeads = 30;
struct StemHeadList {
    std::array<StemHead, kMaxStemHeads> heads{};
    std::int32_t count = 0;
};
// Support neighbours of type head, at most 30, by head y ascending.
void ListStemHeads(RecognitionContext& ctx, std::int32_t stemNode, StemHeadList& out);
// Whether a head left of a stem and a head right of it are a second across the stem: the heads of one chord
// (the right one a position higher), a unison of two voices, or two voices a second apart in one column (the
// left head, the upper voice's, a position higher and above the right one).
bool SecondAcrossStem(const NoteHead& left, const NoteHead& right);
// Whether the stem carries beams at one end only, the open head `open` at its other end and the filled head
// `filled` along it on the same side, at least 1.5 spacings nearer the beams: a longer note (a held bass) whose
// stem the engraver drew on the line of the beamed note's stem, and the beamed note. Both heads stay.
bool HeldNoteOnBeamedStem(RecognitionContext& ctx, std::int32_t stemNode, const StemHead& open, const StemHead& filled);
// 1 when the stem carries the two heads of a second (no head at an end, heads on both sides); else 0.
std::int32_t StemCarriesSecond(RecognitionContext& ctx, std::int32_t stemId, std::int32_t stemNode);
// True when the stem's best end head sits at its bottom (it rises from there). With heads at both ends and beams
// meeting it at one end only, the heads at the other end decide.
bool StemRisesFromBottom(RecognitionContext& ctx, std::int32_t stemNode, std::int32_t headY, std::int32_t stemId);

// True when the rule of the node's type would drop it (types without a rule never fail).
bool FailsSurvivalRule(RecognitionContext& ctx, std::int32_t node);
// Applies the rule: drops the node with DropSymbolNode (node, mode) when it fails; returns whether it did.
bool ApplySurvivalRule(RecognitionContext& ctx, std::int32_t node, std::int32_t mode);
void RelaxSymbolGraph(RecognitionContext& ctx, std::int32_t mode);
// Returns the number of rounds that dropped nodes.
std::int32_t ResolveConflicts(RecognitionContext& ctx, std::int32_t mode);
void DropUnlikelyNodes(RecognitionContext& ctx);

}  // namespace recognition
