// What the part extraction asks of the block-count rules built beside it. A call whose rule the library
// does not hold is answered by a plain stand-in (parts_pending_links.cpp).
#pragma once

class CKvDoc;

namespace quorbel {

// CKvDoc::SetAllPageBlockCount(count): every page holds count blocks (the blocks keep their measures).
void docSetAllPageBlockCount(CKvDoc& doc, int count);

}  // namespace quorbel
