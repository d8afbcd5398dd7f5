// The calls of selection_links.h whose rules the library does not hold: each answers "none".
#include "engine/editing/selection_links.h"

namespace quorbel {

bool docCtrlStaffName(CKvDoc&, POINT) { return false; }
bool docSelStaff(CKvDoc&, POINT) { return false; }
CKvBlock* docSelectedOssiaBlock(CKvDoc&) { return nullptr; }

}  // namespace quorbel
