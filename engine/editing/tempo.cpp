// Timing data that playback reads from the score: tempo marks (kind 5), the tempo of each measure, and the
// per-note performance values of a note's MIDI head (velocity, sounding length, performance offset) that
// swing and velocity commands write.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "engine/editing/deletion.h"
#include "engine/editing/engine_limits.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/byte_stream.h"
#include "platform/core/rounding.h"

using namespace quorbel;

namespace {

// A beat unit of a tempo mark: the note value code it shows, its dot, and K, the microseconds per quarter
// note at one beat per minute (60,000,000 divided by the beat's length in quarters).
struct BeatUnit {
    std::uint16_t value;
    std::uint8_t dot;
    std::uint32_t k;
};
constexpr std::array<BeatUnit, 9> kBeatUnits = {{
    {1, 0, 15000000},   // whole
    {2, 0, 30000000},   // half
    {3, 0, 60000000},   // quarter
    {4, 0, 120000000},  // eighth
    {5, 0, 240000000},  // sixteenth
    {2, 1, 20000000},   // dotted half
    {3, 1, 40000000},   // dotted quarter
    {4, 1, 80000000},   // dotted eighth
    {5, 1, 160000000},  // dotted sixteenth
}};
constexpr BeatUnit kNoBeatUnit = {0, 0, 60000000};

const BeatUnit* beatUnitOf(int unit) {
    return unit >= 0 && unit < static_cast<int>(kBeatUnits.size()) ? &kBeatUnits[static_cast<std::size_t>(unit)]
                                                                    : nullptr;
}

constexpr std::uint8_t kShowNotes = 0x02;
constexpr std::uint8_t kStateBit = 0x04;
constexpr std::uint8_t kNumberSecond = 0x08;
constexpr unsigned long kBaseTempoStem = 0x01;
constexpr std::uint16_t kHiddenValue = 10;     // value code of a mark that shows no notes
constexpr std::uint16_t kNumberType = 0xFFFF;  // type word of a mark whose second part is a number
constexpr std::uint8_t kTempoVoice = 2;
constexpr int kDefaultTempo = 120;  // beats per minute when none is set or a value is out of range
constexpr int kMaxTempo = 400;
constexpr std::uint8_t kDefaultVelocity = 100;
constexpr int kNormalBlock = 1;

}  // namespace

// ---- Tempo marks ------------------------------------------------------------------------------------------

// A value below 1 beat per minute (a file's zero tempo) counts as 120, so that nothing divides by zero.
int CKvDoc::SetTempoSign(CKvMsg* pMark, int nUnit, int nBpm, int nSecond, const unsigned char* pHead, int nHeadLen,
                         unsigned char nOptions) {
    if (!pMark) return 0;
    CKvMsg& mark = *pMark;
    mark.m_wOrgStartTime = mark.m_nX;
    mark.m_wValue = 0;
    mark.m_wFlags = 1;
    mark.SetHead(static_cast<short>(std::clamp(nHeadLen, 0, 0x7FFF)), pHead);
    const BeatUnit first = beatUnitOf(nUnit) ? *beatUnitOf(nUnit) : kNoBeatUnit;
    mark.m_wStyle = first.value;
    mark.m_byAccidental = first.dot;
    const auto bpm = static_cast<std::uint32_t>(nBpm < 1 ? kDefaultTempo : nBpm);
    mark.m_nStem = static_cast<std::int32_t>(first.k / bpm);
    if (nOptions & kNumberSecond) {
        mark.m_wType = kNumberType;
        mark.m_dwLinkID = static_cast<std::uint32_t>(nSecond);
    } else {
        const BeatUnit second = beatUnitOf(nSecond) ? *beatUnitOf(nSecond) : kNoBeatUnit;
        mark.m_wType = second.value;
        mark.m_byDots = second.dot;
    }
    if (!(nOptions & kShowNotes)) {
        mark.m_wStyle = mark.m_wType = kHiddenValue;
        mark.m_byAccidental = mark.m_byDots = 0;
    }
    if (nOptions & kStateBit) mark.m_byState = 1;
    mark.m_nVoice = kTempoVoice;
    m_bChanged = 1;
    return 1;
}

int CKvDoc::SetBaseTempo(CKvMsg* pMark, int nUnit1, int nNumber, int nUnit2, const tagLYRICSUNIT& head,
                         unsigned long dwFlags) {
    if (!pMark) return 0;
    CKvMsg& mark = *pMark;
    mark.m_clrColor = head.dwColor;
    platform::ByteWriter record;
    record.u32(head.dwValue1);
    record.u32(head.dwValue2);
    record.u32(head.dwColor);
    record.u32(head.dwValue4);
    mark.SetHead(static_cast<short>(record.buffer().size()), record.buffer().data());
    mark.m_wOrgStartTime = 0;
    if (const BeatUnit* u = beatUnitOf(nUnit1)) {
        mark.m_wStyle = u->value;
        mark.m_byAccidental = u->dot;
    }
    mark.m_dwLinkID = static_cast<std::uint32_t>(nNumber);
    if (dwFlags & kShowNotes) {
        if (const BeatUnit* u = beatUnitOf(nUnit2)) {
            mark.m_wType = u->value;
            mark.m_byDots = u->dot;
        }
    } else {
        mark.m_wType = kNumberType;
    }
    if (dwFlags & kBaseTempoStem) mark.m_nStem = 1;
    if (dwFlags & kStateBit) mark.m_byState = 1;
    mark.m_nVoice = kTempoVoice;
    m_bChanged = 1;
    return 1;
}

// ---- Measure tempo ----------------------------------------------------------------------------------------

// Decision: a range that reaches past a staff's last measure is refused before anything changes (the
// framework's invalid-argument error), so that no staff is left half changed.
void CKvDoc::SetTempo(int nFirst, int nLast, int nA, int nB, int nMode) {
    CKvSystem* system = mainSystem();
    if (!system) return;
    if (!CheckFreeMemory(kFreeBytesBeforeEdit)) return;
    if (nFirst > nLast) std::swap(nFirst, nLast);
    const short staves = system->GetStaffNum();
    for (short s = 0; s < staves; ++s) {
        const CKvStaff* staff = system->GetStaff(s);
        if (nFirst < 0 || (staff && nLast >= staff->GetMeasNum()))
            throw InvalidArgument("CKvDoc::SetTempo: measure index out of range");
    }
    const int span = nLast - nFirst;
    for (int m = nFirst, k = 0; m <= nLast; ++m, ++k) {
        for (short s = 0; s < staves; ++s) {
            CKvStaff* staff = system->GetStaff(s);
            CKvMeas* meas = staff ? staff->GetMeas(m) : nullptr;
            if (!meas) continue;
            meas = snapshotOnce(*this, *meas);
            int tempo = meas->m_nTempo < 0 ? kDefaultTempo : meas->m_nTempo;
            switch (nMode) {
            case 0: tempo = nA; break;
            case 1: tempo = span > 0 ? nA + MulDiv(k, nB - nA, span) : nA; break;
            case 2: tempo = MulDiv(tempo, nA, 100); break;
            case 3: tempo = std::clamp<int>(platform::wrap16(tempo + nA), 0, kMaxTempo); break;
            case 4: meas->m_nTempo = -1; continue;
            default: continue;
            }
            if (tempo < 0) tempo = kDefaultTempo;
            meas->m_nTempo = static_cast<std::int16_t>(std::min(tempo, kMaxTempo));
        }
    }
    m_bChanged = 1;
}

// The measures are snapshotted before they change, so that an open undo step restores them.
void CKvDoc::ChangeTempo(int nTempo, int /*nUnused*/) {
    CKvSystem* system = mainSystem();
    if (m_pCurBlock && m_pCurBlock->m_nBlockType == kNormalBlock && m_pCurMeas && system) {
        const long index = m_pCurMeas->indexInStaff();
        for (short s = 0; index >= 0 && s < system->GetStaffNum(); ++s) {
            CKvStaff* staff = system->GetStaff(s);
            CKvMeas* meas = staff ? staff->GetMeas(index) : nullptr;
            if (!meas) continue;
            snapshotOnce(*this, *meas)->m_nTempo = platform::wrap16(nTempo);
        }
    }
    m_bChanged = 1;
}

// ---- Swing and velocity -----------------------------------------------------------------------------------

// Decision: a grid exponent so large that the grid unit is 0 ticks counts as off the grid.
int CKvMsg::IsInBeforeBeat(int n) {
    if (m_nKind != MsgKind::Note) return -1;
    const std::uint32_t ticks = m_pSystem ? m_pSystem->m_nTimeBase : 240;
    const std::uint32_t unit = n >= 0 && n < 32 ? (ticks * 16) >> n : 0;
    if (unit == 0) return 0;
    return static_cast<std::int64_t>(m_wStartTime) % static_cast<std::int64_t>(unit) == 0 ? 1 : 0;
}

void CKvMsg::SwingSet(float p, int n) {
    const int grid = IsInBeforeBeat(n);
    if (grid == -1) return;
    NoteHead h;
    if (!GetNoteHead(h)) return;
    const double d = GetPlayTime();
    const double percent = p;
    const auto ticks = [](double v) { return static_cast<std::uint32_t>(static_cast<std::int64_t>(std::trunc(v))); };
    if (grid == 1) {
        h.length = ticks(d * percent / 50.0);
    } else {
        h.offset = ticks(d * (percent - 50.0) / 100.0);
        h.length = ticks(d * (100.0 - percent) / 50.0);
    }
    SetNoteHead(h);
}

void CKvMsg::SwingReset() {
    if (m_nKind != MsgKind::Note) return;
    NoteHead h;
    if (!GetNoteHead(h)) return;
    h.length = static_cast<std::uint32_t>(static_cast<std::int32_t>(GetPlayTime()));
    h.offset = 0;
    SetNoteHead(h);
}

void CKvDoc::ResetVelocity(int nVoice) {
    ResetBackup();
    if (!SelMeasBackup(1)) return;
    for (CKvMsg* m : liveSelectedSymbols(*this))
        if (m->m_nKind == MsgKind::Note && nVoice != 0 && m->m_nVoice == nVoice) m->SetVelocity(kDefaultVelocity);
    m_bChanged = 1;
}
