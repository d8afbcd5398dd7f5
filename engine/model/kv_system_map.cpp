// The message map of a system: registration, lookup, removal, and the symbol half of Import.
#include <new>
#include <string>

#include "engine/model/engine_error.h"
#include "engine/model/kv_doc_link.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_system.h"
#include "engine/model/text_item_stream.h"
#include "platform/core/byte_stream.h"

namespace {

constexpr std::size_t kMapGrowSlots = 2048;  // the map grows in steps of this many slots
// Highest id a placed symbol may take: ids come from files and memory records, and a hostile id must
// not make the map allocate without bound (4 194 303 symbols is far beyond any score).
constexpr std::uint32_t kMaxPlacedMsgId = (1u << 22) - 1;

void growFor(std::vector<CKvMsg*>& map, std::size_t size) {
    if (size <= map.capacity()) return;
    map.reserve((size + kMapGrowSlots - 1) / kMapGrowSlots * kMapGrowSlots);
}

}  // namespace

std::uint32_t CKvSystem::appendSlot(CKvMsg* pMsg) {
    growFor(m_arrMsgMap, m_arrMsgMap.size() + 1);
    m_arrMsgMap.push_back(pMsg);
    return static_cast<std::uint32_t>(m_arrMsgMap.size() - 1);
}

void CKvSystem::releaseSlot(CKvMsg* pMsg) {
    if (pMsg->mapSlot_ < m_arrMsgMap.size() && m_arrMsgMap[pMsg->mapSlot_] == pMsg)
        m_arrMsgMap[pMsg->mapSlot_] = nullptr;
    pMsg->mapOwner_ = nullptr;
    pMsg->mapSlot_ = 0;
}

// A symbol sits in one slot of one map: taking a new slot releases the one it held.
void CKvSystem::placeInSlot(std::uint32_t slot, CKvMsg* pMsg) {
    if (pMsg->mapOwner_ && !(pMsg->mapOwner_ == this && pMsg->mapSlot_ == slot)) pMsg->mapOwner_->releaseSlot(pMsg);
    m_arrMsgMap[slot] = pMsg;
    pMsg->mapOwner_ = this;
    pMsg->mapSlot_ = slot;
    pMsg->m_dwMsgID = slot;
    pMsg->m_pSystem = this;
}

// An id that names a slot beyond the map is treated like one whose slot holds something else: the
// symbol gets a new slot (the stale id of a symbol from elsewhere is no caller error).
std::uint32_t CKvSystem::AddMsgToMap(CKvMsg* pMsg) {
    const std::uint32_t id = pMsg->m_dwMsgID;
    const bool ownSlot = id != 0 && id < m_arrMsgMap.size() && m_arrMsgMap[id] == pMsg;
    std::uint32_t slot = id;
    if (!ownSlot) {
        slot = appendSlot(nullptr);
    }
    placeInSlot(slot, pMsg);
    if (ownSlot || id == 0) pMsg->MakeMsgCtrlPoint();
    quorbel::docSetChanged(m_pDoc);
    return slot;
}

// Id 0 is the reserved slot: such a symbol is registered at a new slot instead. Ids above the placing
// limit are refused with 0 and the symbol stays unregistered.
std::uint32_t CKvSystem::AddMsgToMap(std::uint32_t nID, CKvMsg* pMsg, int bMakeCtrl) {
    if (nID > kMaxPlacedMsgId) return 0;
    if (nID == 0) {
        nID = appendSlot(nullptr);
    } else if (nID >= m_arrMsgMap.size()) {
        growFor(m_arrMsgMap, std::size_t{nID} + 1);
        m_arrMsgMap.resize(std::size_t{nID} + 1, nullptr);
    } else if (CKvMsg* old = m_arrMsgMap[nID]; old && old != pMsg) {
        releaseSlot(old);
        delete old;
    }
    placeInSlot(nID, pMsg);
    if (bMakeCtrl) pMsg->MakeMsgCtrlPoint();
    return nID;
}

CKvMsg* CKvSystem::GetMsgFromMap(std::uint32_t nID) {
    if (nID >= m_arrMsgMap.size()) return nullptr;
    CKvMsg* msg = m_arrMsgMap[nID];
    if (msg && !msg->IsValidMsg(this)) {
        // A symbol that moved to another system belongs there now; one of this system whose record
        // is no longer valid (a damaged kind) is still owned by this map and goes with its slot.
        releaseSlot(msg);
        if (msg->m_pSystem == this) delete msg;
        return nullptr;
    }
    return msg;
}

void CKvSystem::RemoveMsgFromMap(std::uint32_t nID) {
    CKvMsg* msg = GetMsgFromMap(nID);
    if (!msg) return;
    releaseSlot(msg);
    delete msg;
}

void CKvSystem::RemoveMsgAll() {
    // Deleting a symbol deletes what it owns through this map; slots are cleared before each delete.
    for (std::size_t i = 1; i < m_arrMsgMap.size(); ++i) {
        CKvMsg* msg = m_arrMsgMap[i];
        if (!msg) continue;
        releaseSlot(msg);
        delete msg;
    }
    m_arrMsgMap.assign(1, nullptr);
}

void CKvSystem::AddDeleteMsg(std::uint32_t nID) { quorbel::docAddDeleteMsg(m_pDoc, nID); }

void CKvSystem::AddDeleteMeas(CKvMeas* pMeas) { quorbel::docAddDeleteMeas(m_pDoc, pMeas); }

namespace {

// The new number of font f, or -1 when the map has no entry for it.
int mapFont(std::uint16_t f, const std::uint8_t* fontMap, std::uint8_t count) {
    if (!fontMap) return -1;
    for (std::uint8_t i = 0; i < count; ++i)
        if (fontMap[2 * i] == (f & 0xFF)) return fontMap[2 * i + 1];
    return -1;
}

// Renumbers the fonts of a rich-text item stream in place. Until one font item is found in the map,
// unmatched ones become 0; after that they keep their number. A truncated stream stops the walk.
void renumberTextRuns(std::span<std::uint8_t> head, const std::uint8_t* fontMap, std::uint8_t count) {
    bool matched = false;
    quorbel::rewriteTextFonts(head, [&](std::uint16_t f) {
        const int mapped = mapFont(f, fontMap, count);
        if (mapped >= 0) {
            matched = true;
            return static_cast<std::uint16_t>(mapped);
        }
        return matched ? f : std::uint16_t{0};
    });
}

}  // namespace

// Moves every symbol of pOther's map to this map at (old id + N), N being this map's size before.
// Returns N.
std::uint32_t CKvSystem::importSymbols(CKvSystem* pOther, const std::uint8_t* pFontMap, std::uint8_t nFontMap) {
    const std::uint32_t offset = GetMapSize();
    std::vector<CKvMsg*> moved;
    moved.swap(pOther->m_arrMsgMap);
    pOther->m_arrMsgMap.assign(1, nullptr);
    growFor(m_arrMsgMap, m_arrMsgMap.size() + moved.size());
    for (std::size_t oldId = 0; oldId < moved.size(); ++oldId) {
        CKvMsg* msg = moved[oldId];
        const std::uint32_t newId = offset + static_cast<std::uint32_t>(oldId);
        m_arrMsgMap.push_back(nullptr);
        if (!msg) continue;
        msg->mapOwner_ = nullptr;  // its old slot is gone with the swap
        switch (msg->m_nKind) {
        case MsgKind::MultiLineText:
            renumberTextRuns(msg->head(), pFontMap, nFontMap);
            break;
        case MsgKind::Tie:
        case MsgKind::Slur:
        case MsgKind::MeasTuplet:
            msg->m_dwLinkID += offset;
            msg->m_nStem = static_cast<std::int32_t>(static_cast<std::uint32_t>(msg->m_nStem) + offset);
            break;
        case MsgKind::Text:
            if (msg->headSize() >= 2) {
                auto head = msg->head();
                const int mapped = mapFont(static_cast<std::uint16_t>(head[0] | (head[1] << 8)), pFontMap, nFontMap);
                const auto font = static_cast<std::uint16_t>(mapped >= 0 ? mapped : 0);
                head[0] = static_cast<std::uint8_t>(font & 0xFF);
                head[1] = static_cast<std::uint8_t>(font >> 8);
            }
            break;
        default:
            break;
        }
        for (tagKvHANDLE& handle : msg->m_arrHandle) handle.id += offset;
        placeInSlot(newId, msg);
    }
    return offset;
}
