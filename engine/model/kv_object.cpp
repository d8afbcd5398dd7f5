#include "engine/model/kv_object.h"

#include <algorithm>
#include <new>
#include <string>

#include "engine/model/engine_error.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_system.h"
#include "platform/core/rounding.h"

namespace {

// Margins of the note pick rectangle: the top grows by 3, the right and bottom by 2.
constexpr int kPickTop = 3;
constexpr int kPickRightBottom = 2;
constexpr int kNormalSize = 16;  // symbol size in sixteenths

const CKvMsg* asMsg(const CKvObject* object) { return dynamic_cast<const CKvMsg*>(object); }

// Whether holder owns the symbol id, directly or inside what it owns.
bool ownsSymbol(CKvSystem& system, const CKvObject& holder, std::uint32_t id, int depth) {
    if (depth > 16) return false;
    for (const tagKvHANDLE& handle : holder.m_arrHandle) {
        if (handle.flag != 1) continue;
        if (handle.id == id) return true;
        if (const CKvMsg* child = system.GetMsgFromMap(handle.id); child && ownsSymbol(system, *child, id, depth + 1))
            return true;
    }
    return false;
}

// The symbols a removed symbol owns stop naming the container it left: a chord's notes and a tuplet symbol
// name the measure, not their holder.
void dropParentLinks(CKvSystem& system, CKvMsg& removed, const CKvObject* container, int depth) {
    if (depth > 16) return;
    for (const tagKvHANDLE& handle : removed.m_arrHandle) {
        CKvMsg* child = handle.flag == 1 ? system.GetMsgFromMap(handle.id) : nullptr;
        if (!child || child == &removed) continue;
        if (child->m_pParent == container) child->m_pParent = nullptr;
        dropParentLinks(system, *child, container, depth + 1);
    }
}

}  // namespace

CKvObject::CKvObject() = default;

CKvObject::~CKvObject() { RemoveAllMsg(); }

CKvObject& CKvObject::operator=(const CKvObject& src) {
    if (this == &src) return *this;
    m_nObjType = src.m_nObjType;
    m_wValue = src.m_wValue;
    m_dwLinkID = src.m_dwLinkID;
    SetHead(static_cast<short>(src.head_.size()), src.head_.data());
    m_pSystem = src.m_pSystem;
    m_pParent = src.m_pParent;
    m_nParentType = src.m_nParentType;
    m_nCtrlIndex = src.m_nCtrlIndex;
    m_nCtrlNum = src.m_nCtrlNum;
    m_pPage = src.m_pPage;
    pageMark_ = src.pageMark_;
    if (!src.m_arrCtrlPoint.empty()) {
        m_arrCtrlPoint.clear();
        try {
            m_arrCtrlPoint.reserve(src.m_arrCtrlPoint.size());
            for (const auto& point : src.m_arrCtrlPoint)
                m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>(*point));
        } catch (const std::bad_alloc&) {
            ReportEngineError(kEngineErrorOutOfMemory);
        }
    }
    return *this;
}

void CKvObject::Initialize(CKvSystem* pSystem, short nType) {
    m_pSystem = pSystem;
    m_nObjType = static_cast<std::uint8_t>(nType);
}

void CKvObject::SetObjectType(short nType) { m_nObjType = static_cast<std::uint8_t>(nType); }

int CKvObject::AddMsg(CKvMsg* pMsg, std::uint8_t bOwner, int bParentIsThis) {
    if (!m_pSystem || !pMsg) return -1;
    ClearPageWord();
    if (pMsg->m_nVoice == 0) pMsg->m_nVoice = 1;
    try {
        pMsg->m_pSystem = m_pSystem;
        if (pMsg->m_dwMsgID == 0 || bOwner) pMsg->m_dwMsgID = m_pSystem->AddMsgToMap(pMsg);
        if (bParentIsThis) {
            pMsg->m_pParent = this;
            pMsg->m_nParentType = m_nObjType;
        } else {
            pMsg->m_pParent = m_pParent;
            pMsg->m_nParentType = m_pParent ? m_pParent->m_nObjType : 0;
        }
        m_arrHandle.push_back(tagKvHANDLE{pMsg->m_dwMsgID, bOwner});
        sortHandles();
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    return 1;
}

// Unresolved handles stay where they are (they compare equal to everything, and GetMsg drops them);
// the resolved ones are ordered by x ascending, then y descending, equal positions keeping their order.
void CKvObject::sortHandles() {
    if (m_arrHandle.size() < 2 || !m_pSystem) return;
    struct Entry {
        tagKvHANDLE handle;
        std::int16_t x;
        std::int16_t y;
    };
    std::vector<std::size_t> liveSlots;
    std::vector<Entry> live;
    liveSlots.reserve(m_arrHandle.size());
    live.reserve(m_arrHandle.size());
    for (std::size_t i = 0; i < m_arrHandle.size(); ++i) {
        const CKvMsg* msg = m_pSystem->GetMsgFromMap(m_arrHandle[i].id);
        if (!msg) continue;
        liveSlots.push_back(i);
        live.push_back(Entry{m_arrHandle[i], msg->m_nX, msg->m_nY});
    }
    std::stable_sort(live.begin(), live.end(), [](const Entry& a, const Entry& b) {
        if (a.x != b.x) return a.x < b.x;
        return a.y > b.y;
    });
    for (std::size_t k = 0; k < live.size(); ++k) m_arrHandle[liveSlots[k]] = live[k].handle;
}

// An index beyond the end appends, a negative one inserts at the front (the list has no holes).
short CKvObject::InsertMsg(short nIndex, CKvMsg* pMsg, std::uint8_t bOwner, int bParentIsThis) {
    if (!m_pSystem || !pMsg) return -1;
    try {
        pMsg->m_pSystem = m_pSystem;
        if (pMsg->m_dwMsgID == 0) pMsg->m_dwMsgID = m_pSystem->AddMsgToMap(pMsg);
        if (bParentIsThis) {
            pMsg->m_pParent = this;
            pMsg->m_nParentType = m_nObjType;
        } else {
            pMsg->m_pParent = m_pParent;
            pMsg->m_nParentType = m_pParent ? m_pParent->m_nObjType : 0;
        }
        const auto at = std::clamp<std::ptrdiff_t>(nIndex, 0, static_cast<std::ptrdiff_t>(m_arrHandle.size()));
        m_arrHandle.insert(m_arrHandle.begin() + at, tagKvHANDLE{pMsg->m_dwMsgID, bOwner});
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return -1;
    }
    return nIndex;
}

int CKvObject::TemporaryMsg(CKvMsg* pMsg) {
    if (!pMsg) return GetMsgNum();
    try {
        m_arrHandle.push_back(tagKvHANDLE{pMsg->m_dwMsgID, 0});
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    return GetMsgNum();
}

CKvMsg* CKvObject::GetMsg(short nIndex) {
    if (nIndex < 0 || nIndex >= GetMsgNum()) return nullptr;
    CKvMsg* msg = m_pSystem ? m_pSystem->GetMsgFromMap(m_arrHandle[static_cast<std::size_t>(nIndex)].id) : nullptr;
    if (!msg) m_arrHandle.erase(m_arrHandle.begin() + nIndex);
    return msg;
}

void CKvObject::RemoveMsgAt(short nIndex) {
    if (nIndex < 0) throw quorbel::InvalidArgument("CKvObject::RemoveMsgAt: negative index " + std::to_string(nIndex));
    if (nIndex >= GetMsgNum()) return;
    const tagKvHANDLE handle = m_arrHandle[static_cast<std::size_t>(nIndex)];
    m_arrHandle.erase(m_arrHandle.begin() + nIndex);
    if (handle.flag != 1 || !m_pSystem) return;
    m_pSystem->AddDeleteMsg(handle.id);
    // A symbol waiting on the deleted-symbol list no longer names this container as its parent; the
    // container may be freed first (an undo step dropped), and walks over the map that climb from a symbol
    // to its measure would reach freed memory. A member of a chord or beam group names the group's measure
    // (unless the measure still holds it elsewhere), and so do what a removed symbol owns.
    CKvMsg* msg = m_pSystem->GetMsgFromMap(handle.id);
    if (!msg || !msg->m_pParent) return;
    CKvObject* home = msg->m_pParent;
    const bool stoodHere =
        home == this || (asMsg(this) && m_pParent == home && !ownsSymbol(*m_pSystem, *home, handle.id, 0));
    if (!stoodHere) return;
    msg->m_pParent = nullptr;
    dropParentLinks(*m_pSystem, *msg, home, 0);
}

void CKvObject::RemoveAllMsg() {
    // Deleting a symbol empties its own lists in turn; work on a detached copy of ours.
    std::vector<tagKvHANDLE> handles;
    handles.swap(m_arrHandle);
    if (m_pSystem) {
        for (const tagKvHANDLE& handle : handles)
            if (handle.flag == 1) m_pSystem->RemoveMsgFromMap(handle.id);
    }
    m_arrCtrlPoint.clear();
}

short CKvObject::SetHead(short nSize, const std::uint8_t* pData) {
    // The new bytes are copied before the old head goes: pData may point into it (a head cut shorter).
    std::vector<std::uint8_t> next;
    if (nSize >= 1) {
        try {
            if (pData)
                next.assign(pData, pData + nSize);
            else
                next.assign(static_cast<std::size_t>(nSize), 0);
        } catch (const std::bad_alloc&) {
            head_ = {};
            ReportEngineError(kEngineErrorOutOfMemory);
            return 0;
        }
    }
    head_ = std::move(next);
    return nSize;
}

short CKvObject::GetHead(std::uint8_t** ppData) {
    if (ppData) *ppData = head_.empty() ? nullptr : head_.data();
    return static_cast<short>(head_.size());
}

int CKvObject::staffScale() const {
    const CKvObject* source = nullptr;
    switch (m_nParentType) {
    case 1:
        if (m_pParent && m_pParent->m_pParent) source = m_pParent->m_pParent->m_pParent;
        break;
    case 2:
        if (m_pParent) source = m_pParent->m_pParent;
        break;
    case 3:
        source = this;
        break;
    default:
        break;
    }
    return source ? source->m_wValue : -1;
}

short CKvObject::ConvertYbyZoom(short y) const {
    const int scale = staffScale();
    if (scale < 0) return y;
    const CKvMsg* msg = asMsg(this);
    if (m_nObjType == ObjType::Symbol && msg && msg->m_nKind != MsgKind::Note) {
        const int factor = (msg->m_wSize * 100 / kNormalSize) * scale / 100;
        return platform::wrap16(MulDiv(y, factor, 100));
    }
    return platform::wrap16(MulDiv(y, scale, 100));
}

// A zero scale or size divides by zero in MulDiv, which answers -1.
short CKvObject::InvertYbyZoom(short y) const {
    const int scale = staffScale();
    if (scale < 0) return y;
    std::int32_t result = MulDiv(y, 100, scale);
    const CKvMsg* msg = asMsg(this);
    if (m_nParentType == 1 && msg) result = MulDiv(result, kNormalSize, msg->m_wSize);
    return platform::wrap16(result);
}

void CKvObject::ConvertRectByZoom(const CRect& in, CRect& out, short nCtrlIndex) const {
    out = in;
    if (m_nParentType != 1 && m_nParentType != 2) return;
    const int scale = staffScale();
    const CKvMsg* msg = asMsg(this);
    if (scale < 0 || !msg) return;
    const auto scaleTopBottomBySize = [&] {
        if (msg->m_wSize == kNormalSize) return;
        out.top = MulDiv(in.top, msg->m_wSize, kNormalSize);
        out.bottom = MulDiv(in.bottom, msg->m_wSize, kNormalSize);
    };
    switch (msg->m_nKind) {
    case MsgKind::Metronome:
    case MsgKind::Hairpin:
    case MsgKind::Line:
    case MsgKind::Ellipse:
    case MsgKind::Rectangle:
    case MsgKind::RoundRect:
    case MsgKind::ShapeN:
    case MsgKind::ShapeInvertedM:
    case MsgKind::FreeSlur:
    case MsgKind::CurvedLine:
    case MsgKind::Bitmap: {
        const std::int32_t centre = in.top + (in.bottom - in.top) / 2;
        if (centre != 0) out.OffsetRect(0, MulDiv(centre, scale, 100) - centre);
        break;
    }
    case MsgKind::MultiLineText:
    case MsgKind::OctaveLine:
    case MsgKind::MeasTuplet:
    case MsgKind::Beam:
    case MsgKind::Text:
    case MsgKind::CustomSymbol:
        break;
    case MsgKind::RolledChord:
        out.top = MulDiv(in.top, scale, 100);
        out.bottom = MulDiv(in.bottom, scale, 100);
        scaleTopBottomBySize();
        break;
    case MsgKind::ChordSymbol: {
        const auto* chord = dynamic_cast<const CChordSymbol*>(msg);
        if (!chord) break;
        const int d = scale * msg->m_wSize / kNormalSize - 100;
        if (nCtrlIndex == 1) out.OffsetRect(0, MulDiv(chord->m_FretBoard.m_nY, d, 100));
        if (nCtrlIndex == 2 && chord->m_pRhythm) out.OffsetRect(0, MulDiv(chord->m_pRhythm->m_nY, d, 100));
        break;
    }
    default:
        if (nCtrlIndex == 0) {
            out.top = MulDiv(in.top, scale, 100);
            out.bottom = MulDiv(in.bottom, scale, 100);
        }
        scaleTopBottomBySize();
        break;
    }
}

CKvMsg* CKvObject::GetPointedNoteMsg(RECT rc) {
    if (m_nParentType != 2 || !m_pParent) return nullptr;
    for (short i = 0; i < GetMsgNum(); ++i) {
        CKvMsg* sub = GetMsg(i);
        if (!sub) {
            --i;
            continue;
        }
        if (CKvMsg* hit = sub->GetPointedNoteMsg(rc)) return hit;
    }
    CKvMsg* self = dynamic_cast<CKvMsg*>(this);
    if (!self || (self->m_nKind != MsgKind::Note && self->m_nKind != MsgKind::Rest)) return nullptr;
    const CRect pick(rc.left, rc.top - kPickTop, rc.right + kPickRightBottom, rc.bottom + kPickRightBottom);
    return pick.PtInRect(POINT{self->m_nX, self->m_nY}) ? self : nullptr;
}
