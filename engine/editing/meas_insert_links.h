// What the multi-measure rests ask of the measure insertion and deletion of the document, which are built
// elsewhere: until they are connected, meas_insert_pending_links.cpp answers with a plain version that
// changes the staves, the blocks and the caret (no page removal, no tie repair, no reflow).
#pragma once

class CKvDoc;

namespace quorbel {

// CKvDoc::InsertMeasures(pos, count, flags, staves, staffFlags, backup): count measures after (flags bit 0)
// or before pos on each staff whose flag is 1, at the end of the others. 1 done, 0 refused.
int docInsertMeasures(CKvDoc& doc, int pos, int count, unsigned long flags, int staves, unsigned char* staffFlags,
                      int backup);
// CKvDoc::DeleteMeasure(from, to, unused): measures from..to of every staff; the count removed from the last
// staff, -2 when a staff ends before from.
int docDeleteMeasure(CKvDoc& doc, int from, int to);

}  // namespace quorbel
