// The staff part of a clipboard buffer read into a temporary system, with the repair of the links that
// the copy cut: references to symbols that did not travel, ties and slurs without one of their notes.
#include <algorithm>
#include <cstring>

#include "engine/editing/edit_support.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/handle_walk.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/memory_records.h"
#include "platform/core/byte_stream.h"

namespace {

bool isTieOrSlur(std::uint8_t kind) { return kind == MsgKind::Tie || kind == MsgKind::Slur; }
bool keptReference(std::uint8_t kind) { return isTieOrSlur(kind) || kind == MsgKind::MeasTuplet; }

void dropHandlesOf(CKvMsg* note, std::uint32_t id) {
    if (!note) return;
    std::erase_if(note->m_arrHandle, [id](const tagKvHANDLE& h) { return h.id == id; });
}

// Repairs the links of a system read from a clipboard buffer.
void repairLinks(CKvSystem& system) {
    // A note keeps what it owns and its references to ties, slurs and measure tuplets.
    for (std::uint32_t id = 1; id < system.GetMapSize(); ++id) {
        CKvMsg* msg = system.GetMsgFromMap(id);
        if (!msg || msg->m_nKind != MsgKind::Note) continue;
        std::erase_if(msg->m_arrHandle, [&](const tagKvHANDLE& h) {
            if (h.flag) return false;
            const CKvMsg* target = system.GetMsgFromMap(h.id);
            return !target || !keptReference(target->m_nKind);
        });
    }
    // A tie or slur needs both its notes; it becomes a tie when they can be tied, else a slur.
    for (std::uint32_t id = 1; id < system.GetMapSize(); ++id) {
        CKvMsg* msg = system.GetMsgFromMap(id);
        if (!msg || !isTieOrSlur(msg->m_nKind)) continue;
        CKvMsg* start = system.GetMsgFromMap(msg->m_dwLinkID);
        CKvMsg* end = msg->m_nStem > 0 ? system.GetMsgFromMap(static_cast<std::uint32_t>(msg->m_nStem)) : nullptr;
        if (!start || !end || start->m_nKind != MsgKind::Note || end->m_nKind != MsgKind::Note || start == end) {
            // The note left over carries no tie any more.
            if (start) start->m_wFlags &= static_cast<std::uint16_t>(~MsgFlag::TieStart);
            if (end) end->m_wFlags &= static_cast<std::uint16_t>(~MsgFlag::TieEnd);
            dropHandlesOf(start, id);
            dropHandlesOf(end, id);
            system.RemoveMsgFromMap(id);
            continue;
        }
        // The reader drops an end note's reference to a tie read after it (an end note on an earlier staff).
        if (std::none_of(end->m_arrHandle.begin(), end->m_arrHandle.end(), [id](const tagKvHANDLE& h) { return h.id == id; }))
            end->m_arrHandle.push_back(tagKvHANDLE{id, 0});
        const bool tie = system.m_pDoc ? system.m_pDoc->IsEnableBindByTie(start, end, 0) != 0
                                       : start->GetMidiKey() == end->GetMidiKey();
        msg->m_nKind = tie ? MsgKind::Tie : MsgKind::Slur;
        start->m_wFlags &= static_cast<std::uint16_t>(~MsgFlag::TieStart);
        end->m_wFlags &= static_cast<std::uint16_t>(~MsgFlag::TieEnd);
        if (tie) {
            start->m_wFlags |= MsgFlag::TieStart;
            end->m_wFlags |= MsgFlag::TieEnd;
        }
    }
}

}  // namespace

short CKvSystem::Construct(std::span<const std::uint8_t> buffer, unsigned long& nPos, unsigned long) {
    if (buffer.size() < kLengthWordBytes + kTagBytes ||
        std::memcmp(buffer.data() + kLengthWordBytes, kStaffTag, kTagBytes) != 0) {
        nPos += kLengthWordBytes;
        return 1;
    }
    platform::ByteReader in(buffer);
    in.seek(kLengthWordBytes + kTagBytes);
    quorbel::RecordReadContext ctx;
    ctx.doc = m_pDoc;
    if (!Read(in, ctx, 0) || in.failed()) return -1;
    nPos = static_cast<unsigned long>(in.position());
    repairLinks(*this);
    // References resolved after a measure was read, and those the repair adds, can close a loop that the
    // readers' per-measure check could not see; every walk of such a tree would not end.
    for (CBackupPtrArray<CKvStaff>* list : {m_pStaffArray, m_pOssiaArray})
        for (CKvStaff* staff : list->items()) {
            if (!quorbel::handlesFormATree(*staff, GetMapSize())) return -1;
            for (const auto& meas : staff->measures())
                if (!quorbel::handlesFormATree(*meas, GetMapSize())) return -1;
        }
    return 1;
}
