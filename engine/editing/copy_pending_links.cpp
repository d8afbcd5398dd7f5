// Stand-ins for the calls of copy_links.h whose rules the library does not hold yet.
#include "engine/editing/copy_links.h"

#include <algorithm>

#include "engine/editing/insert_links.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/measure_rules.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_iterator.h"

namespace quorbel {
namespace {

// Takes a note, rest or chord out of the measure or the beam group that holds it, its ties and slurs cut
// first (recorded for undo) and its tuplet marks handed on; the symbol goes to the document's deleted list.
void removeTimed(CKvMeas& meas, CKvMsg& msg) {
    CKvDoc* doc = meas.m_pSystem ? meas.m_pSystem->m_pDoc : nullptr;
    // The measures at the other ends of the note's ties and slurs lose a handle: they are snapshotted first,
    // so that undo gives it back.
    if (doc && meas.m_pSystem) {
        std::vector<CKvMsg*> notes{&msg};
        if (msg.m_nKind == MsgKind::Chord) notes = symbolsOf(msg);
        std::vector<CKvMeas*> others;
        for (CKvMsg* note : notes)
            for (CKvMsg* link : symbolsOf(*note)) {
                if (link->m_nKind != MsgKind::Tie && link->m_nKind != MsgKind::Slur) continue;
                for (const std::uint32_t id : {link->m_dwLinkID, static_cast<std::uint32_t>(link->m_nStem)}) {
                    CKvMsg* end = meas.m_pSystem->GetMsgFromMap(id);
                    auto* other = end ? dynamic_cast<CKvMeas*>(end->m_pParent) : nullptr;
                    if (other && other != &meas && std::find(others.begin(), others.end(), other) == others.end())
                        others.push_back(other);
                }
            }
        for (CKvMeas* other : others) measObjectBackup(*other, 1, 1);
    }
    if (doc) {
        doc->TupletMsgDelProc(&msg);
        if (msg.m_nKind == MsgKind::Chord) {
            for (CKvMsg* member : symbolsOf(msg))
                if (member->m_nKind == MsgKind::Note) doc->TieSlurMsgDelProc(member);
        } else {
            doc->TieSlurMsgDelProc(&msg);
        }
    }
    const auto removeFrom = [&](CKvObject& container) {
        for (std::size_t i = 0; i < container.m_arrHandle.size(); ++i)
            if (container.m_arrHandle[i].id == msg.m_dwMsgID) {
                container.RemoveMsgAt(static_cast<short>(i));
                return true;
            }
        return false;
    };
    if (removeFrom(meas)) return;
    for (CKvMsg* group : symbolsOf(meas))
        if (group->m_nKind == MsgKind::Beam && removeFrom(*group)) return;
}

}  // namespace

// The selection is left as it is.
int docDeleteMsgOnSelRect(CKvDoc&, int) { return 1; }

void measDeleteMsgByTime(CKvMeas& meas, std::uint8_t voice) {
    resetIteration(meas, 1, 1, 0, 0);
    std::vector<CKvMsg*> over;
    std::int32_t sum = 0;
    for (short index = 0; index < static_cast<short>(meas.m_arrIter.size());) {
        CKvMsg* msg = nextIterated(meas, index);
        if (!msg || !msg->isNoteRestChord() || (msg->m_wFlags & MsgFlag::Grace)) continue;
        if (voice != 0 && msg->m_nVoice != voice) continue;
        sum += msg->GetPlayTime();
        if (sum > meas.m_nWholeCount) over.push_back(msg);
    }
    for (CKvMsg* msg : over) removeTimed(meas, *msg);
}

}  // namespace quorbel
