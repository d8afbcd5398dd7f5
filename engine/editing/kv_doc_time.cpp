// Note values and time signatures of the engine document.
#include <cstring>

#include "engine/editing/deletion.h"
#include "engine/editing/edit_support.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/selection_links.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_time.h"
#include "engine/model/note_values.h"

namespace {

constexpr std::uint32_t kDefaultQuarter = 240;
constexpr std::size_t kTimeTextBytes = 16;
constexpr std::size_t kFirstGroupBytes = 6;  // the first group of a composite time-signature text

// Copies a caller's text into a 16-byte field. A composite signature's texts are whole 16-byte fields (the
// parts follow the first text's terminator) and are copied whole; any other text up to its terminator, at
// most 15 characters, the rest zero.
void copyTimeText(char (&field)[kTimeTextBytes], const char* text, bool wholeField) {
    std::memset(field, 0, kTimeTextBytes);
    if (!text) return;
    if (wholeField) std::memcpy(field, text, kTimeTextBytes);
    else std::memcpy(field, text, ::strnlen(text, kTimeTextBytes - 1));
}

struct TimeSignature {
    std::uint8_t display = 0;
    std::uint8_t beats = 4;
    std::uint8_t unit = 4;
    const char* num = nullptr;
    const char* den = nullptr;
    bool composite = false;
};

void applyTimeSignature(CKvMeas& meas, const TimeSignature& ts, int bShown, int bBit0, int bRestart,
                        std::size_t clearBytes) {
    meas.m_byTimeDisplay = ts.display;
    meas.m_nBeats = ts.beats;
    meas.m_nBeatUnit = ts.unit;
    if (bShown) {
        meas.m_byDisplayFlags = static_cast<std::uint8_t>((meas.m_byDisplayFlags | MeasDisplay::TimeShown) &
                                                          ~MeasDisplay::TimeSetHidden);
    } else {
        meas.m_byDisplayFlags = static_cast<std::uint8_t>((meas.m_byDisplayFlags | MeasDisplay::TimeSetHidden) &
                                                          ~MeasDisplay::TimeShown);
    }
    meas.CalcWholeCount();
    copyTimeText(meas.m_szBeatsText, ts.num, ts.composite);
    copyTimeText(meas.m_szUnitText, ts.den, ts.composite);
    if (!ts.composite) {
        std::memset(meas.m_szBeatsText, 0, clearBytes);
        std::memset(meas.m_szUnitText, 0, clearBytes);
    }
    meas.m_wValue = static_cast<std::uint16_t>((meas.m_wValue & ~1u) | (bBit0 ? 1u : 0u));
    if (bRestart) {
        for (int v = 1; v <= kVoiceCount; ++v) quorbel::updateStartTime(meas, static_cast<std::uint8_t>(v), false);
    }
}

}  // namespace

void CKvDoc::GetNoteKind(int nLength, int& nValue, int& nDots) const {
    const CKvSystem* system = mainSystem();
    quorbel::noteKindForLength(nLength, system ? system->m_nTimeBase : kDefaultQuarter, nValue, nDots);
}

int CKvDoc::SetPakToMeas(LONG nMeas, std::uint8_t nDisplay, std::uint8_t nBeats, std::uint8_t nUnit,
                         const char* pszNum, const char* pszDen, int bShown, int bBit0, int bRestart,
                         int bAllStaves) {
    return SetPakToMeas(nMeas, -1, nDisplay, nBeats, nUnit, pszNum, pszDen, bShown, bBit0, bRestart, bAllStaves);
}

// nStaff < 0: the staff of the caret (the form without a staff index, which clears whole texts).
int CKvDoc::SetPakToMeas(LONG nMeas, short nStaff, std::uint8_t nDisplay, std::uint8_t nBeats, std::uint8_t nUnit,
                         const char* pszNum, const char* pszDen, int bShown, int bBit0, int bRestart,
                         int bAllStaves) {
    // The selected ossia block's staves when one is selected, else the first system's.
    std::vector<CKvStaff*> staves;
    if (CKvBlock* ossia = quorbel::docSelectedOssiaBlock(*this)) {
        for (short r = 0; r < ossia->GetStaffNum(); ++r) staves.push_back(ossia->GetStaff(r));
    } else if (CKvSystem* system = mainSystem()) {
        staves = system->m_pStaffArray->items();
    } else {
        return 0;
    }
    if (nMeas < 0) return 0;
    if (!pszNum || !*pszNum) return -1;
    const TimeSignature ts{nDisplay, nBeats, nUnit, pszNum, pszDen, std::strchr(pszNum, '+') != nullptr};
    const std::size_t clearBytes = nStaff < 0 ? kTimeTextBytes : kFirstGroupBytes;
    for (std::size_t s = 0; s < staves.size(); ++s) {
        CKvStaff* staff = staves[s];
        if (!bAllStaves) {
            const bool chosen = nStaff < 0 ? staff == m_pCurStaff : static_cast<std::size_t>(nStaff) == s;
            if (!chosen) continue;
        }
        // Each measure joins the open undo step before it changes.
        if (CKvMeas* meas = staff->GetMeas(nMeas))
            applyTimeSignature(*quorbel::snapshotOnce(*this, *meas), ts, bShown, bBit0, bRestart, clearBytes);
    }
    m_bChanged = 1;
    return 1;
}

int CKvDoc::SetPakToMeas(LONG nMeas, std::uint16_t wValue1, std::uint16_t wValue2, std::uint8_t nDisplay,
                         std::uint8_t nBeats, std::uint8_t nUnit, const char* pszNum, const char* pszDen) {
    CKvSystem* system = mainSystem();
    if (!system || nMeas < 0) return 0;
    for (short s = 0; s < system->GetStaffNum(); ++s) {
        CKvMeas* meas = system->GetStaff(s)->GetMeas(nMeas);
        if (!meas) continue;
        meas = quorbel::snapshotOnce(*this, *meas);
        // Decision: the two words are, in member order, the spacing mode's low word and the own tempo.
        meas->m_nSpaceMode = (meas->m_nSpaceMode & 0xFFFF0000u) | wValue1;
        meas->m_nTempo = static_cast<std::int16_t>(wValue2);
        meas->m_byTimeDisplay = nDisplay;
        meas->m_nBeats = nBeats;
        meas->m_nBeatUnit = nUnit;
        const bool composite = pszNum && std::strchr(pszNum, '+') != nullptr;
        copyTimeText(meas->m_szBeatsText, pszNum, composite);
        copyTimeText(meas->m_szUnitText, pszDen, composite);
    }
    return 1;
}
