// The ossia calls of clef_key_links.h until the ossia blocks exist: no ossia block is ever selected.
#include "engine/editing/clef_key_links.h"

namespace quorbel {

CKvBlock* pageSelOssiaBlock(CKvPage*) { return nullptr; }
int docIsOssiaSelected(CKvDoc&) { return 0; }

}  // namespace quorbel
