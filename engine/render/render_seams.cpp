// Calls into the editing engine's chord, note and neighbouring-measure rules, at one place each until
// the engine answers them itself.
#include <cstdlib>

#include "engine/editing/kv_doc.h"
#include "engine/editing/pitch.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/render/note_roles.h"

namespace quorbel::seams {

bool chordHasReverseNote(CKvMsg& chord) {
    const int space = lineSpaceOf(chord);
    const CKvMsg* previous = nullptr;
    for (short i = 0; i < chord.GetMsgNum(); ++i) {
        CKvMsg* note = chord.GetMsg(i);
        if (!note) {
            --i;
            continue;
        }
        if (previous && std::abs(note->m_nY - previous->m_nY) * 2 <= space) return true;
        previous = note;
    }
    return false;
}

bool isValidNote(CKvMsg& note) {
    if (note.m_nKind != MsgKind::Note) return true;
    return measureOfNote(note) != nullptr;
}

CKvMeas* upMeas(CKvMeas& meas) { return meas.GetUpMeas(); }
CKvMeas* downMeas(CKvMeas& meas) { return meas.GetDownMeas(); }

CKvMeas* measOf(const CKvMsg& msg) { return measureOfNote(msg); }

}  // namespace quorbel::seams
