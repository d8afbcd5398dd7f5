// The calls of meas_ops_links.h whose rules the library does not hold: each answers "nothing to do".
#include "engine/editing/meas_ops_links.h"

#include "engine/editing/chords.h"
#include "engine/model/kv_meas.h"

namespace quorbel {

// Until the measure's removal exists the handle goes without deleting the symbol, which is what the only
// caller (a move to another measure) needs.
void measDeleteMsg(CKvMeas& meas, CKvMsg* msg, int) {
    for (short i = 0; i < meas.GetMsgNum(); ++i)
        if (meas.m_arrHandle[static_cast<std::size_t>(i)].id == msg->m_dwMsgID) {
            detachHandle(meas, i);
            return;
        }
}
void addUpDownMsgArray(CKvMeas&, CKvMsg&, int) {}
short staffPaste(CKvStaff&, CKvStaff&, unsigned char, short, short, int, int, int) { return 0; }

}  // namespace quorbel
