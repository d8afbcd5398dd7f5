// The tremolo clean-up of kv_doc_io.h.
#include "engine/editing/kv_doc.h"
#include "engine/editing/kv_doc_io.h"
#include "engine/model/kv_system.h"

namespace quorbel {

// Clears both tremolo bits on the notes of the main system's id map and leaves their other flags
// alone. Empty map slots are skipped; the beam offset is reset for whatever message a slot holds.
void docEraseAllTremoloFlag(CKvDoc& doc) {
    CKvSystem* system = doc.mainSystem();
    if (!system) return;
    for (std::uint32_t id = 1; id < system->GetMapSize(); ++id) {
        CKvMsg* msg = system->GetMsgFromMap(id);
        if (!msg) continue;
        if (msg->m_nKind == MsgKind::Note)
            msg->m_wFlags = static_cast<std::uint16_t>(msg->m_wFlags & ~(MsgFlag::TremoloStart | MsgFlag::TremoloEnd));
        msg->ResetBeamOffset();
    }
}

}  // namespace quorbel
