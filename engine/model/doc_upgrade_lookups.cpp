// Small lookups that the engine exports with the upgrades of older documents.
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"

void CKvMsg::SetStartTime(short t) { m_wStartTime = t; }

short CKvMeas::GetMsgIndex(CKvMsg* pMsg) {
    for (short i = 0; i < GetMsgNum(); ++i) {
        CKvMsg* msg = GetMsg(i);
        if (!msg) {
            --i;  // the stale handle was dropped
            continue;
        }
        if (msg == pMsg) return i;
    }
    return -1;
}
