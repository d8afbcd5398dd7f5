// Re-laying notes, rests, chords and beam groups after an edit, the standard heights of rests and the paste
// of copied staves into a block.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/editing/chords.h"
#include "engine/editing/meas_ops_links.h"
#include "engine/editing/measure_rules.h"
#include "engine/editing/pitch.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/rounding.h"

using namespace quorbel;

namespace {

// Positions symbols inside a measure and removes or pastes score content. A measure's UpdatePos
// picks symbols by voice and x and calls each one's UpdatePos, which snaps notes, gives rests
// their standard height, or passes beams and chords on to their group layout. Stem directions are
// set for the picked symbols in a second pass, and spacing follows when x was computed
// automatically. Heights are in multiples of the line space, and negative y lies on the opposite
// side of zero from the lower voice's rests.
constexpr short kMeasCentre = 128;
constexpr std::int32_t kRestStem = -21;

// Entries after the index move down by one, so a caller that removes while counting forward must
// stay on the same index.
void removeHandleAt(CKvObject& container, short index, const char* who) {
    if (index < 0 || index >= container.GetMsgNum())
        throw InvalidArgument(std::string(who) + ": index " + std::to_string(index) + " outside the list");
    container.m_arrHandle.erase(container.m_arrHandle.begin() + index);
}

// The rest height of the voice below, by rest type.
int belowVoiceY(int t, int s) {
    if (t <= 2) return s;
    if (t <= 5) return 2 * s;
    return (t - 3) * s;  // 6: 3s, 7: 4s, 8: 5s
}

}  // namespace

void CKvMsg::RemoveAt(short index) { removeHandleAt(*this, index, "CKvMsg::RemoveAt"); }
void CKvMeas::RemoveAt(short index) { removeHandleAt(*this, index, "CKvMeas::RemoveAt"); }

void CKvMsg::UpdateRestPosY(int useVoice) {
    if (m_nKind != MsgKind::Rest || engineContext().bEncConverting) return;
    const int s = lineSpaceOf(*this);
    const int t = m_wType;
    int y = m_nY;
    if (useVoice) {
        if (t == 1) {
            CKvMeas* meas = measureOfNote(*this);
            m_nX = meas ? meas->AbsXToMeasX(static_cast<short>(meas->MeasXToAbsX(kMeasCentre, m_nKind) - s), m_nKind)
                        : kMeasCentre;
        }
        // These heights still pass through the snapping below. With a line space of 8, option 1
        // starts at -40, which stays -40 for most types but becomes -32 for type 1.
        const int option = voiceStemOption(m_nVoice);
        if (option == 1) y = -5 * s;
        if (option == 2) y = belowVoiceY(t, s);
    }
    int upper = -4 * s;
    m_nStem = kRestStem;
    if (t <= 8) {
        if (staffTypeOf(*this) == 3) {
            if (t == 1 && y > -2 * s && y <= -s) y = -s;
            if (y <= -2 * s) {
                y = t <= 1 ? -2 * s : t == 2 ? -(2 * s + s / 2) : -(3 * s + s / 2);
            } else {
                // Indexed by rest type 0 to 8, so the t <= 8 test above must stay in step with the
                // table size.
                const int below[9] = {-s / 2, -s / 2, -s, 0, -(s / 2 + s / 4), s / 2, s + s / 2, 2 * s + s / 2,
                                      4 * s - s / 2};
                y = below[t];
            }
        } else if (y < -4 * s) {
            // Integer division drops toward zero, so the sign of the half step matters. With s = 8
            // and y = -37, type 1 gives -33 / 8 * 8 = -32, while other types give -41 / 8 * 8 =
            // -40, the nearest line.
            y = t == 1 ? (y + s / 2) / s * s : (y - s / 2) / s * s;
        } else if (y <= 0) {
            y = t <= 4 ? -2 * s : t <= 6 ? -s : 0;
            upper = t >= 7 ? -(y + 5 * s) : -(y + 4 * s);
        } else {
            y = (y + s / 2) / s * s;
        }
    }
    // Types above 8 skip the snapping and keep their y, but still get the stem and layout value.
    // The negative upper value is stored in an unsigned word, so readers must cast it back to
    // signed.
    m_nY = platform::wrap16(y);
    m_wLayoutA = platform::wrapU16(upper);
}

void CKvMsg::UpdatePos(int autoPos) {
    CKvMeas* meas = measureOfNote(*this);
    const bool laidOut = m_nKind == MsgKind::Note || m_nKind == MsgKind::Rest || m_nKind == MsgKind::Chord;
    if (!laidOut && m_nKind != MsgKind::Beam) return;
    // A measure of length 0 gives no x.
    if (autoPos && laidOut && meas && meas->m_nWholeCount > 0)
        m_nX = platform::wrap16(MulDiv(m_wStartTime, kMeasXUnits, meas->m_nWholeCount));
    if (m_nKind == MsgKind::Note) {
        const int h = lineSpaceOf(*this) / 2;
        // Drops toward zero to a half line space: with h = 4, -14 becomes -12. The h > 0 test
        // prevents a division by zero.
        if (h > 0) m_nY = platform::wrap16(m_nY / h * h);
        if (staffTypeOf(*this) == 4) m_nY = platform::wrap16(-2 * lineSpaceOf(*this));
        ChangeNoteDirection(3, 0);
        return;
    }
    if (m_nKind == MsgKind::Rest) {
        const bool useVoice = autoPos && meas && !meas->m_arrIter.empty();
        if (autoPos && m_wType < 2 && meas && meas->GetMsgNum() == 1) m_nX = kMeasCentre;
        UpdateRestPosY(useVoice ? 1 : 0);
        return;
    }
    if (m_nKind == MsgKind::Beam) {
        BeamDirection(autoPos, 1, 1, 1);
        return;
    }
    std::vector<CKvMsg*> members = symbolsOf(*this);
    if (members.size() < 2) return;
    // Members take the chord's x first and are updated with autoPos 0, so their own start times
    // cannot pull them apart again. layChord needs their final heights and so runs last.
    for (CKvMsg* m : members) {
        m->m_nX = m_nX;
        m->UpdatePos(0);
    }
    layChord(*this);
}

void CKvMeas::UpdatePos(unsigned char voice, short direction, int autoPos, short x) {
    std::vector<CKvMsg*> touched;
    for (CKvMsg* m : symbolsOf(*this)) {
        if (voice != 0 && m->m_nVoice != voice) continue;
        const bool take = m->isNoteRestChord() ? m->m_nX >= x
                                               : m->m_nKind == MsgKind::Beam && (m->m_nX >= x || m->m_nX2 >= x);
        if (!take) continue;
        m->UpdatePos(autoPos);
        touched.push_back(m);
    }
    // Directions wait until every picked symbol has its new position.
    for (CKvMsg* m : touched) m->ChangeNoteDirection(direction, 0);
    if (autoPos) NoteSpaceOrder(voice, 1, 0, 1);
}

void CKvMeas::SingleStaffProc(short) {}

short CKvBlock::Paste(CKvSystem* source, unsigned char voice, short x, short firstStaff, short firstMeas, int cut,
                      int beam, int snapshot) {
    const short count = GetStaffNum();
    if (firstStaff < 0 || firstStaff >= count) return -1;
    if (!source) return 1;
    // Staves that would fall below the block are dropped: 2 source staves pasted at staff 3 of 4
    // give n = 1.
    const short n = std::min<short>(source->GetStaffNum(), static_cast<short>(count - firstStaff));
    for (short i = 0; i < n; ++i) {
        CKvStaff* from = source->GetStaff(i);
        CKvStaff* to = GetStaff(static_cast<short>(firstStaff + i));
        if (from && to) staffPaste(*to, *from, voice, x, firstMeas, cut, beam, snapshot);
    }
    return 1;
}
