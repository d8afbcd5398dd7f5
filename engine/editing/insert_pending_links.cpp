// The calls of insert_links.h whose rules the library does not hold: each answers "nothing to do".
#include "engine/editing/chords.h"
#include "engine/editing/insert_links.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"

namespace quorbel {

void crossStaffPlace(CKvMsg&) {}
long docMeasActedBy8va(CKvDoc&, CKvMsg&, short&) { return -1; }
long docMeasActedByCrescendo(CKvDoc&, CKvMsg&, short&) { return -1; }


}  // namespace quorbel
