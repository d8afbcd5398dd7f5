// The re-fit of a block's first measure to the header (clef, key and time signature) it is drawn with.
#pragma once

class CKvBlock;

namespace quorbel {

// Re-fits the block's first measure once its header is known to be newHeader wide where it was oldHeader: the
// first measure's note area is made at least as wide as the other measures' average note area (each of those
// starts otherStart from its left edge); a header that shrank gives back its room down to that width. The
// other measures keep their proportions within the rest of the block, and the far ends of the hairpins and octave
// lines of its measures keep their places in the measures they fall in. True when a boundary moved
// (engine/editing/kv_doc_spacing.cpp).
bool fitFirstMeasure(CKvBlock& block, int oldHeader, int newHeader, int otherStart);

}  // namespace quorbel
