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

namespace {
CKvMeas* neighbour(CKvMeas& meas, int direction) {
    CKvStaff* staff = meas.staff();
    CKvSystem* system = staff ? staff->m_pSystem : nullptr;
    if (!staff || !system || staff->m_nObjType == ObjType::OssiaStaff) return nullptr;
    const short count = system->GetStaffNum();
    for (short i = 0; i < count; ++i) {
        if (system->GetStaff(i) != staff) continue;
        const int j = i + direction;
        if (j < 0 || j >= count) return nullptr;
        CKvStaff* other = system->GetStaff(static_cast<short>(j));
        const long index = meas.indexInStaff();
        return other && index >= 0 && index < other->GetMeasNum() ? other->GetMeas(index) : nullptr;
    }
    return nullptr;
}
}  // namespace

CKvMeas* upMeas(CKvMeas& meas) { return neighbour(meas, -1); }
CKvMeas* downMeas(CKvMeas& meas) { return neighbour(meas, 1); }

CKvMeas* measOf(const CKvMsg& msg) { return measureOfNote(msg); }

}  // namespace quorbel::seams
