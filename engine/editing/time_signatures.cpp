// Time signatures, bar lines and ending brackets of measures across the staves (kv_doc.h).
//
// Every measure is snapshotted in the open undo step before it changes (with recording off that costs
// nothing), the main staves and the neighbours of an ending bracket included, so that undo restores what
// these members change.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/editing/deletion.h"
#include "engine/editing/edit_support.h"
#include "engine/editing/engine_limits.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/selection_links.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_time.h"

namespace {

constexpr unsigned long kRemoveEnding = 0x4000;  // SetEndingRepeat flag: take the bracket away
// One byte fewer than the array holds, so that a text filling the buffer still ends in a zero.
constexpr std::size_t kEndingTextChars = sizeof(CKvMeas::m_szEndingText) - 1;

// Steps 1 to 5 of the simple time signature on one measure.
void setSimpleTime(CKvMeas& meas, std::uint8_t beats, std::uint8_t unit, int shown, int pickup, int restart) {
    meas.m_nBeats = beats;
    meas.m_nBeatUnit = unit;
    // The shown and hidden bits exclude each other: whichever is set, the other is cleared in the
    // same write, and the remaining display flags keep their values.
    if (shown)
        meas.m_byDisplayFlags =
            static_cast<std::uint8_t>((meas.m_byDisplayFlags | MeasDisplay::TimeShown) & ~MeasDisplay::TimeSetHidden);
    else
        meas.m_byDisplayFlags =
            static_cast<std::uint8_t>((meas.m_byDisplayFlags | MeasDisplay::TimeSetHidden) & ~MeasDisplay::TimeShown);
    meas.CalcWholeCount();
    meas.m_byTimeDisplay = 0;
    // Bit 0 alone carries the pickup mark and the other bits survive: 6 becomes 7 with a pickup
    // and stays 6 without.
    meas.m_wValue = static_cast<std::uint16_t>((meas.m_wValue & ~1u) | (pickup ? 1u : 0u));
    if (restart)
        for (int v = 1; v <= kVoiceCount; ++v) quorbel::updateStartTime(meas, static_cast<std::uint8_t>(v), false);
}

void showTime(CKvMeas& meas) {
    meas.m_byDisplayFlags =
        static_cast<std::uint8_t>((meas.m_byDisplayFlags | MeasDisplay::TimeShown) & ~MeasDisplay::TimeSetHidden);
}

// The staves of a selected ossia block, in order.
std::vector<CKvStaff*> ossiaStaves(CKvBlock& block) {
    // Null staves are skipped, so the result can be shorter than GetStaffNum().
    std::vector<CKvStaff*> out;
    for (short r = 0; r < block.GetStaffNum(); ++r)
        if (CKvStaff* staff = block.GetStaff(r)) out.push_back(staff);
    return out;
}

// Measure m must exist on each staff; checked before anything changes.
void requireMeasure(const std::vector<CKvStaff*>& staves, long m, const char* who) {
    // Throws before the first snapshot, so a bad measure number on one staff leaves the others
    // unchanged too. An empty list passes.
    for (const CKvStaff* staff : staves)
        if (m < 0 || m >= staff->GetMeasNum()) throw quorbel::InvalidArgument(std::string(who) + ": measure outside the score");
}

std::vector<CKvStaff*> mainStaves(const CKvSystem& system) {
    std::vector<CKvStaff*> out;
    for (short s = 0; s < system.GetStaffNum(); ++s) out.push_back(system.GetStaff(s));
    return out;
}

}  // namespace

// Sets the signature on one measure across the staves. A selected ossia block confines the change
// to its own staves; otherwise all main staves get it. Returns 0 when memory is short or there is
// no main system, and throws when a staff lacks the measure.
int CKvDoc::SetPakToMeas(LONG nMeas, std::uint8_t nBeats, std::uint8_t nUnit, int bShown, int bPickup,
                         int bRestart) {
    if (!CheckFreeMemory(kFreeBytesBeforeEdit)) return 0;
    if (CKvBlock* block = quorbel::docSelectedOssiaBlock(*this)) {
        const std::vector<CKvStaff*> staves = ossiaStaves(*block);
        requireMeasure(staves, nMeas, "CKvDoc::SetPakToMeas");
        for (CKvStaff* staff : staves) {
            // The edit goes through the pointer that snapshotOnce returns, after the old state has
            // been saved.
            CKvMeas* live = quorbel::snapshotOnce(*this, *staff->GetMeas(nMeas));
            setSimpleTime(*live, nBeats, nUnit, bShown, bPickup, bRestart);
        }
        m_bChanged = 1;
        return 1;
    }
    CKvSystem* system = mainSystem();
    if (!system) return 0;
    const std::vector<CKvStaff*> staves = mainStaves(*system);
    requireMeasure(staves, nMeas, "CKvDoc::SetPakToMeas");
    for (CKvStaff* staff : staves) {
        CKvMeas* live = quorbel::snapshotOnce(*this, *staff->GetMeas(nMeas));
        setSimpleTime(*live, nBeats, nUnit, bShown, bPickup, bRestart);
        // On the main staves a shown signature also turns on the display of the following
        // measure's, whose beats and unit stay as they are. With 10 measures, nMeas 9 has no
        // follower and the step is skipped.
        if (bShown && nMeas + 1 < staff->GetMeasNum()) showTime(*quorbel::snapshotOnce(*this, *staff->GetMeas(nMeas + 1)));
    }
    m_bChanged = 1;
    return 1;
}

// The range is inclusive and may be given in either order: 7 and 3 cover measures 3 to 7. A
// negative nSystem means the current system.
int CKvDoc::SetMeasBarTypeEx(int nFirst, int nLast, int nType, int bLeft, int nSystem) {
    if (!CheckFreeMemory(kFreeBytesBeforeEdit)) return 0;
    if (nFirst > nLast) std::swap(nFirst, nLast);
    const int system = nSystem < 0 ? m_nCurSystem : nSystem;
    const int staves = GetStavesCount(0);
    // Both ends are looked up on each staff before the first write, so a bad range throws with no
    // bar line changed.
    for (int s = 0; s < staves; ++s)
        for (int m : {nFirst, nLast})
            if (!GetMeasure(m, s, system))
                throw quorbel::InvalidArgument("CKvDoc::SetMeasBarTypeEx: measure outside the score");
    const auto type = static_cast<std::uint8_t>(nType & 0xFF);
    for (int s = 0; s < staves; ++s) {
        for (int m = nFirst; m <= nLast; ++m) {
            CKvMeas* live = quorbel::snapshotOnce(*this, *GetMeasure(m, s, system));
            (bLeft ? live->m_byLeftBar : live->m_byRightBar) = type;
        }
    }
    m_bChanged = 1;
    return 1;
}

// Works on a single staff: the current one, or the first staff of a selected ossia block. A
// reversed range is not swapped; it skips the range check and the loop does not run.
int CKvDoc::SetEndingRepeat(int nFirst, int nLast, unsigned long dwFlags, const char* pszText, unsigned long dwOption) {
    CKvStaff* staff = m_pCurStaff;
    if (CKvBlock* block = quorbel::docSelectedOssiaBlock(*this); block && block->GetStaffNum() > 0)
        staff = block->GetStaff(0);
    if (!CheckFreeMemory(kFreeBytesBeforeEdit)) return 0;
    if (!staff) return 0;
    if (nFirst <= nLast && (nFirst < 0 || nLast >= staff->GetMeasNum()))
        throw quorbel::InvalidArgument("CKvDoc::SetEndingRepeat: measure outside the staff");
    for (int i = nFirst; i <= nLast; ++i) {
        CKvMeas* live = quorbel::snapshotOnce(*this, *staff->GetMeas(i));
        // An older bracket that the new range cuts into must be closed before it. This reads the
        // measure's old part, so it has to come before the part is overwritten below. With an old
        // bracket on 2 to 5 and a new one on 4 to 6, measure 3 turns from Middle to Last.
        if (i == nFirst && nFirst >= 1 && live->m_byEndingPart != EndingPart::None) {
            CKvMeas* prev = quorbel::snapshotOnce(*this, *staff->GetMeas(i - 1));
            if (prev->m_byEndingPart == EndingPart::First) prev->m_byEndingPart = EndingPart::Single;
            else if (prev->m_byEndingPart == EndingPart::Middle) prev->m_byEndingPart = EndingPart::Last;
        }
        // The mirror case after the range: removing measure 3 from a bracket on 2 to 5 makes 2
        // Single and 4 First, while 5 stays Last.
        if (i == nLast && i + 1 < staff->GetMeasNum() && live->m_byEndingPart != EndingPart::None) {
            CKvMeas* next = quorbel::snapshotOnce(*this, *staff->GetMeas(i + 1));
            if (next->m_byEndingPart == EndingPart::Last) next->m_byEndingPart = EndingPart::Single;
            else if (next->m_byEndingPart == EndingPart::Middle) next->m_byEndingPart = EndingPart::First;
        }
        if (dwFlags & kRemoveEnding) {
            live->DeleteEnding();
            continue;
        }
        live->m_byEndingNo = static_cast<std::uint8_t>(dwFlags & 0xFF);
        // Tested first, because in a one-measure range i equals both nFirst and nLast.
        if (nFirst == nLast) live->m_byEndingPart = EndingPart::Single;
        else if (i == nFirst) live->m_byEndingPart = EndingPart::First;
        else if (i == nLast) live->m_byEndingPart = EndingPart::Last;
        else live->m_byEndingPart = EndingPart::Middle;
        live->m_byEndingOption = static_cast<std::uint8_t>(dwOption & 0xFF);
        // Clearing the whole buffer supplies the final zero that strncpy may not write, and leaves
        // the text empty when pszText is null.
        std::memset(live->m_szEndingText, 0, sizeof live->m_szEndingText);
        if (pszText) std::strncpy(live->m_szEndingText, pszText, kEndingTextChars);
    }
    m_bChanged = 1;
    return 1;
}

int CKvDoc::SetEndingRepeat(int nFirst, int nLast, unsigned long dwFlags, const std::string& text,
                            unsigned long dwOption) {
    return SetEndingRepeat(nFirst, nLast, dwFlags, text.c_str(), dwOption);
}
