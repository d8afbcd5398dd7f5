// Helpers shared by the measure, staff, page and block-count edits of the engine document.
#pragma once

#include <functional>

class CKvDoc;
class CKvPage;
class CKvStaff;
class CKvSystem;

namespace quorbel {

// The whole-score snapshot an insertion takes before it changes the tree. True when it was taken, and
// when recording is off (import, MIDI reading, a new document: nothing to record); false only when free
// memory is short or the snapshot fails.
bool structureSnapshot(CKvDoc& doc);

// Caret re-validation after the blocks or pages changed: the page index clamped to the last page, the
// block index to the page's last block, the staff index to the block's last row, a measure offset beyond
// the block's last measure becomes 0, and the pointers are taken again. With raiseNegative a negative page
// or block index becomes 0. False when the page has no block (its block, staff and measure are cleared).
bool revalidateCaret(CKvDoc& doc, bool raiseNegative);

// After a structure edit: the caret pointers re-taken from their indices (a caret on a freed object is
// cleared), the hit context dropped and selection records naming a removed object removed.
void structureEditDone(CKvDoc& doc);

// Takes page index out of the page list: the open undo step keeps it, else it is freed.
void removePageAt(CKvDoc& doc, int index);
// A new page made from the page geometry, recorded as added (record) and inserted at index (appended
// when index is at or beyond the page count); null after the out-of-memory report.
CKvPage* insertNewPageAt(CKvDoc& doc, int index, bool record);

// Before measures from..to of a staff leave the score: ties and slurs between a note there and a note
// outside are cut (the flags of both notes cleared, the outside note's handle removed); the link stays
// under the note that goes, which takes over its ownership, so it goes with the measure.
void cutLinksLeaving(CKvSystem& system, CKvStaff& staff, long from, long to);

// Measures per block and blocks per page of the geometry; at least 1 each.
int geometryMeasPerBlock(const CKvDoc& doc);
int geometryBlocksPerPage(const CKvDoc& doc);

// Lays count measures from first into blocks of the geometry's size on page: with topUp the page's last
// block is filled first; a full page continues on the page nextPage gives. False when nextPage gives null
// or a block cannot be made.
bool fillPageBlocks(CKvDoc& doc, CKvSystem& system, CKvPage* page, long first, long count, bool topUp,
                    const std::function<CKvPage*()>& nextPage);

}  // namespace quorbel
