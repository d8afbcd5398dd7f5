// The trial pass (step 83, posting 84 to 88): on a saved copy of the symbol graph the conflicts are resolved
// without telling the stages; the candidates that stay doubtful hand their ink to the region table of the
// other-symbol stage, the ink of the confident ones is erased from the page, and the graph is restored.
// Afterwards the page holds only ink no confident candidate explains.
#pragma once

#include <cstdint>
#include <vector>

#include "recognition/page/packed_bits.h"
#include "recognition/page/probes.h"

namespace recognition {

struct RecognitionContext;

struct TrialPair {
    std::int32_t stemNode = 0;
    std::int32_t headNode = 0;
};
struct TrialPassState {
    std::vector<TrialPair> pairs;  // room for as many pairs as there were live stems
    std::size_t capacity = 0;
};

// The outline of a stem, head, slur or bar line; any other type is an internal failure.
void CandidateOutline(const RecognitionContext& ctx, std::int32_t type, std::int32_t id, Outline& outline);
// Erases the ink under the candidate's outline.
void EraseCandidate(RecognitionContext& ctx, std::int32_t id, std::int32_t type);
// What BuildCandidateShape does with ink narrower or lower than the type's minimum size.
enum class SmallInk : std::int32_t {
    Erase,  // erased with the rest
    Keep,   // left on the page
};
// Copies the ink under the outline into a bitmap cut to its ink, erasing it from the page. The bitmap has no
// bits (width 0) when the ink is narrower or lower than the type's minimum size.
CandidateBitmap BuildCandidateShape(RecognitionContext& ctx, std::int32_t type, std::int32_t id,
                                    SmallInk small = SmallInk::Erase);

void RunTrialPass(RecognitionContext& ctx);
void FreeTrialPass(RecognitionContext& ctx);

}  // namespace recognition
