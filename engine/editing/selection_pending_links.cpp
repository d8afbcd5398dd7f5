// The calls of selection_links.h whose rules the library does not hold: each answers "none". The staff
// handles and the ossia selection are answered by hidden_staves.cpp and ossia.cpp.
#include "engine/editing/selection_links.h"

namespace quorbel {

bool docCtrlStaffName(CKvDoc&, POINT) { return false; }

}  // namespace quorbel
