// Blocks kept within their page's usable height after the rows and blocks are spaced again.
#pragma once

class CKvBlock;
class CKvDoc;
class CKvMeas;

namespace quorbel {

// Moves the blocks that end below their page's usable height (the last row with the verses under it) to the
// top of the next page, a new page where there is none, in order and with the gaps between them kept; the
// next page's own blocks follow them at the block distance. A page's first block stays where it is even
// where it alone does not fit; a page without a usable height, holding ossia blocks, or with a rectangle beyond
// the coordinates a score file holds is left as it is.
// Returns whether a block moved.
bool keepBlocksOnPages(CKvDoc& doc);

// How far what a block's last row holds reaches under its bottom line, in logical units: its notes with their
// stems, its other symbols and the verses under it (0 where nothing leaves the staff).
int reachUnderLastRow(const CKvBlock& block);

// How far the tallest chord name (typed or a chord symbol's, tension lines stacked) of an ending's measures reaches
// above the top line of their staff, in logical units of line space `sp` at `resolution` dots per inch: the measures
// from `first`, where the ending starts, to the one that closes it in that staff. 0 where no chord name reaches over
// it.
int chordNamesOverEnding(CKvMeas& first, int sp, int resolution);

}  // namespace quorbel
