/*
 * Changes the duration of a note or rest, or of the members of a chord, and renews what depends on
 * it. The play time is recomputed first, then the start times in the measure, then a note's stored
 * length or a rest's height, and last the mark controls.
 */
#include <cstdint>

#include "engine/model/kv_doc_link.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/note_time.h"

namespace {

// The measure of a note or rest standing in it directly or through a chord or beam group.
CKvMeas* owningMeasure(const CKvMsg& msg) {
    // Three steps up cover the deepest nesting: note, chord, beam group, measure.
    const CKvObject* at = msg.m_pParent;
    for (int depth = 0; at && depth < 3; ++depth) {
        if (auto* meas = dynamic_cast<CKvMeas*>(const_cast<CKvObject*>(at))) return meas;
        at = at->m_pParent;
    }
    return nullptr;
}

}  // namespace

int CKvMsg::ChangeDurationSelNote(int value, int setValue, unsigned long dots, int percent) {
    const bool note = m_nKind == MsgKind::Note;
    const bool rest = m_nKind == MsgKind::Rest;
    if (!note && !rest && m_nKind != MsgKind::Chord) return 0;
    // A negative value keeps type and dots, so only the derived values are renewed.
    if (value >= 0) {
        m_byDots = static_cast<std::uint8_t>(dots);
        if (setValue) m_wType = static_cast<std::uint16_t>(value);
    }
    if (m_nKind == MsgKind::Chord) {
        for (short i = 0; i < GetMsgNum(); ++i) {
            CKvMsg* member = GetMsg(i);
            // GetMsg erases a handle that no longer resolves, so the next member has moved into
            // this index.
            if (!member) {
                --i;
                continue;
            }
            member->ChangeDurationSelNote(value, setValue, dots, percent);
        }
        return 0;
    }
    CalcPlayTime();
    if (CKvMeas* meas = owningMeasure(*this)) quorbel::updateStartTime(*meas, m_nVoice, false);
    if (note) {
        NoteHead head;
        if (GetNoteHead(head)) {
            // 64-bit product; the stored length keeps its 32 bits.
            const std::int64_t length =
                percent >= 0 ? static_cast<std::int64_t>(m_wPlayTime) * percent / 100 : m_wPlayTime;
            head.length = static_cast<std::uint32_t>(length);
            SetNoteHead(head);
        }
    } else {
        UpdateRestPosY(0);
    }
    MakeNoteMarkCtrl();
    return 1;
}
