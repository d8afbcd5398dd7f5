// Stem passes of the symbol graph: the confidence test the trial pass (step 83) asks of a stem, and step 97,
// which splits a stem shared by the two heads of a second, gives a head hanging between two stems to one of
// them, and then takes the last decisions in final mode.
#pragma once

#include <cstdint>

namespace recognition {

struct RecognitionContext;

// Kind of the stem's main head: the best-quality head at an end of the stem, else the best head overall.
// A live stem without heads is an internal failure.
std::int32_t StemMainHeadKind(RecognitionContext& ctx, std::int32_t stemNode);
// A stem carrying a second, or more than one head of its main kind, or one and an ordinary beam of positive
// weight, or whose belief with its first main head as supporter is above 0.9.
bool StemIsConfident(RecognitionContext& ctx, std::int32_t stemNode);

// Rates a flag (41..44, 68..71) against a stem at the flag's meeting y (box top for 41, 42, 68, 69, else box
// bottom): code 11 at the symbol, the stem end code at the stem; codeA 0 when they do not meet.
struct SymbolStemRating {
    std::int32_t symbolCode = 0;
    std::int32_t stemCode = 0;
    std::int32_t weight = 0;
};
SymbolStemRating RateSymbolStem(RecognitionContext& ctx, std::int32_t stem, std::int32_t symbol);

// Walk callbacks of step 97 (any node may be passed; only stems carrying a second, and heads with a best
// stem on each edge, are changed).
void SplitSharedStems(RecognitionContext& ctx, std::int32_t node);
// A beamed stem whose end away from the beam holds an open head, the other heads filled beside it along the stem:
// the open head is a longer note whose stem the engraver drew on the beamed note's stem line. The stem is cut
// at the filled head nearest the open one; the open head keeps the part from there to its end, unbeamed.
void SplitHeldNoteFromBeamedStem(RecognitionContext& ctx, std::int32_t node);
void BalanceHeadStems(RecognitionContext& ctx, std::int32_t node);
// Step 97: the three walks, final mode on, the last conflict resolution (mode 1).
void FinishStems(RecognitionContext& ctx);

}  // namespace recognition
