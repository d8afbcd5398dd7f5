// The calls of insert_links.h whose rules the library does not hold: each answers "nothing to do".
#include "engine/editing/chords.h"
#include "engine/editing/insert_links.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"

namespace quorbel {

void setParamFromDrumTable(CKvMeas&, int) {}
void crossStaffPlace(CKvMsg&) {}
std::vector<CKvMsg*> tieChainOf(CKvMsg& note) { return {&note}; }
void switchTieSlur(CKvMeas&) {}


}  // namespace quorbel
