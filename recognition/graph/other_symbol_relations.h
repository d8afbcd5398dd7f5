// Other-symbol relations (step 94): the symbols recognised at step 89 join the symbol graph's edges. Support
// edges where a symbol stands where its kind belongs (a dot right of a head or rest, an accidental left of a
// head, a mark above or below a head or at a stem end, a flag at a stem end, the two dots of a bar mark beside
// a bar line); conflict edges where a rest crosses a stem or bar line, or a symbol covers a chord-symbol
// character. Runs of sharps or flats become key-signature symbols, related to clefs and to one another.
//
// Lengths are pixels; s is the spacing of the staff nearest the symbol, p the page spacing.
#pragma once

#include <cstdint>

namespace recognition {

struct RecognitionContext;

// Step 94: the passes below in order.
void LinkOtherSymbols(RecognitionContext& ctx);

void LinkDots(RecognitionContext& ctx);
void LinkHeadMarks(RecognitionContext& ctx);
void LinkAccidentals(RecognitionContext& ctx);
void LinkBarMarks(RecognitionContext& ctx);
void LinkFlags(RecognitionContext& ctx);
void AddRestLineConflicts(RecognitionContext& ctx);
void AddSymbolCharacterConflicts(RecognitionContext& ctx);
// Groups chains of sharps (46) or flats (45) on one staff into key signatures 500 + n and 510 + n.
void BuildKeySignatures(RecognitionContext& ctx);
void LinkKeySignatures(RecognitionContext& ctx);

// Quality (0 best .. 1024 worst) of a key signature made of members with these qualities and middle xs.
std::int32_t KeySignatureQuality(const RecognitionContext& ctx, std::int32_t code, const std::int32_t* qualities,
                                 const std::int32_t* middles, std::int32_t count);

}  // namespace recognition
