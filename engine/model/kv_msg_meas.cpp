// CKvMsg operations that look into the measure and staff that hold the symbol.
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"

namespace {

// The measure a symbol stands in, or null.
CKvMeas* parentMeasure(const CKvMsg& msg) {
    if (!msg.m_pParent || msg.m_pParent->m_nObjType != ObjType::Measure) return nullptr;
    return dynamic_cast<CKvMeas*>(msg.m_pParent);
}

}  // namespace

short CKvMsg::GetMeasIndex() const {
    if (m_nKind != MsgKind::Note && m_nKind != MsgKind::Beam && m_nKind != MsgKind::Chord) return -1;
    CKvMeas* meas = parentMeasure(*this);
    CKvStaff* staff = meas ? meas->staff() : nullptr;
    if (!staff) return -1;
    const auto& list = staff->measures();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == meas) return static_cast<short>(i);
    return -1;
}

// A note that is not under a measure ends its chain where the walk would start: the sum so far.
std::uint32_t CKvMsg::GetRealNoteDur() {
    NoteHead own;
    if (!GetNoteHead(own)) return 0;
    if (!(m_wFlags & MsgFlag::TieStart)) return own.length;
    CKvMeas* meas = parentMeasure(*this);
    if (!meas) return own.length;
    std::uint32_t sum = own.length;
    const CKvMsg* last = this;
    for (short i = 0; i < meas->GetMsgNum(); ++i) {
        CKvMsg* next = meas->GetMsg(i);
        if (!next) {
            --i;
            continue;
        }
        NoteHead head;
        if (next->m_nKind != MsgKind::Note || !next->GetNoteHead(head) || head.key != own.key) continue;
        if (next->m_nX <= last->m_nX) continue;
        sum += head.length;
        last = next;
        if (!(next->m_wFlags & MsgFlag::TieStart)) return sum;
    }
    return static_cast<std::uint32_t>(meas->m_nWholeCount - m_wOrgStartTime);
}
