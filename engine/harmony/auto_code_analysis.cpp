// Chord naming: key, steps and sums, centres, chord tones, present lists and candidate steps.
#include <algorithm>

#include "engine/editing/kv_doc.h"
#include "engine/harmony/auto_code_staff.h"
#include "engine/harmony/auto_code_tables.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_staff.h"

using namespace quorbel::autocode;

namespace {

// Works out, measure by measure, which scale steps a chord can be built on. Preprocess finds key
// and mode and sums note durations and accents per step. DecideCenterLevel, ThinkHarmonyAB,
// DecideNonChordNode, RegisterPresentNode and ProduceCandNote then have to run in that order,
// since each reads what the ones before left in the measures. The per-area arrays share one index:
// 0 is the whole measure, 1 its first half and 2 its second half. The halves count only while
// m_bDivide is set, and several stages clear that flag when one chord is enough.
constexpr int kMaxKeyCount = 7;
constexpr std::uint8_t kSharps = 1;
constexpr std::uint8_t kFlats = 2;

// Tonic-table index of a key signature; a kind or count outside the tables counts as no accidentals.
int keyIndex(std::uint8_t kind, std::int32_t count) {
    if (count <= 0 || count > kMaxKeyCount || (kind != kSharps && kind != kFlats)) return 0;
    // Index 0 is no accidentals, 1 to 7 are sharps and 8 to 14 are flats; three flats give 7 * 2 +
    // 3 - 7 = 10.
    return kMaxKeyCount * kind + count - kMaxKeyCount;
}

}  // namespace

// ---- key and steps ------------------------------------------------------------------------------------------

void CAutoStaff::Preprocess(CKvDoc& doc) {
    MakeChordCodeTable();
    CalcuWeakMelody(doc);
    // The key must be settled before the steps, because CalcuStepInform measures each note from
    // m_nTonic and picks its table by mode.
    CalcuDurOrMoll();
    CalcuStepInform();
}

// The flag stays 0 when the document has no first staff or that staff has no first measure.
void CAutoStaff::CalcuWeakMelody(CKvDoc& doc) {
    m_bWeakMelody = 0;
    CKvStaff* staff = doc.GetStaff(0, 0);
    CKvMeas* first = staff ? staff->GetMeas(0) : nullptr;
    if (first && first->GetPeakupMeasTime(1) != 0) m_bWeakMelody = 1;
}

// Searches backwards, so the last measure that ends on its own tonic decides the key. Each measure
// tried overwrites the staff's mode, and stopping at the first hit keeps the right one.
void CAutoStaff::CalcuDurOrMoll() {
    m_nKeyMeas = 0;
    for (std::size_t i = m_aMeas.size(); i-- > 0;) {
        if (m_aMeas[i]->CalcuDurOrMoll()) {
            m_nKeyMeas = static_cast<std::int32_t>(i);
            return;
        }
    }
    // No measure ends on a tonic (modes 2 and 3): the major key of the first measure's signature, spelt
    // by its kind, with the major tables.
    if (!m_aMeas.empty()) {
        const CAutoMeas& first = *m_aMeas.front();
        m_nKeyType = first.m_nKeyType;
        m_nTonic = kMajorTonic[at(keyIndex(first.m_nKeyType, first.m_nKeyCount))];
    }
}

// Tests only the measure's last note against the tonics of the measure's own signature, major
// before minor. It writes the result into the staff: mode 1 is major, 0 minor, 2 neither, and 3 a
// measure without notes.
int CAutoMeas::CalcuDurOrMoll() {
    CAutoStaff& staff = *m_pStaff;
    if (m_aNode.empty()) {
        staff.m_nMode = 3;
        return 0;
    }
    staff.m_nKeyType = m_nKeyType;
    const int index = keyIndex(m_nKeyType, m_nKeyCount);
    const int last = m_aNode.back()->m_nKey;
    if (CAutoStaff::GetRelativity(kMajorTonic[at(index)], last) == 0) {
        staff.m_nMode = 1;
        staff.m_nTonic = kMajorTonic[at(index)];
        return 1;
    }
    if (CAutoStaff::GetRelativity(kMinorTonic[at(index)], last) == 0) {
        staff.m_nMode = 0;
        staff.m_nTonic = kMinorTonic[at(index)];
        return 1;
    }
    staff.m_nMode = 2;
    return 0;
}

void CAutoStaff::CalcuStepInform() {
    for (auto& meas : m_aMeas) meas->CalcuStepInform();
}

// The sums are added to what the arrays already hold, so a second run over the same measure would
// count its notes twice.
void CAutoMeas::CalcuStepInform() {
    const CAutoStaff& staff = *m_pStaff;
    const auto& map = staff.IsMinor() ? kMinorStep : kMajorStep;
    for (auto& node : m_aNode) {
        node->m_nStep = map[at(CAutoStaff::GetRelativity(staff.m_nTonic, node->m_nKey))];
        auto add = [&](int area) {
            auto& dur = m_aDuration[at(area)];
            auto& acc = m_aAccent[at(area)];
            dur[node->m_nStep] += node->m_nDuration;
            // Slot 0 holds the total over all steps; AlterBArea compares these totals.
            dur[0] += node->m_nDuration;
            acc[node->m_nStep] = static_cast<std::uint8_t>(acc[node->m_nStep] + node->m_nAccent);
            acc[0] = static_cast<std::uint8_t>(acc[0] + node->m_nAccent);
        };
        add(0);
        if (m_bDivide) add(node->m_bFirstHalf ? 1 : 2);
    }
}

// ---- centres ------------------------------------------------------------------------------------------------

void CAutoStaff::DecideCenterLevel() {
    for (auto& meas : m_aMeas) {
        meas->DecideCenter(0);
        if (meas->m_bDivide) {
            meas->DecideCenter(1);
            meas->DecideCenter(2);
        }
    }
}

// The centre is the step that sounds longest in the area. Equal durations go to the larger accent
// sum, and if that is equal too the lower step stays. With steps 1 and 5 both at 480 and accents 2
// and 3, step 5 wins. An area without sounding notes gets centre 0.
void CAutoMeas::DecideCenter(int nArea) {
    const auto& dur = m_aDuration[at(nArea)];
    const auto& acc = m_aAccent[at(nArea)];
    int best = 0;
    for (int s = 1; s <= kStepCount; ++s) {
        if (dur[at(s)] == 0) continue;
        if (best == 0 || dur[at(s)] > dur[at(best)] || (dur[at(s)] == dur[at(best)] && acc[at(s)] > acc[at(best)]))
            best = s;
    }
    SetCenterValue(best, nArea);
}

int CAutoMeas::SetCenterValue(int nStep, int nArea) {
    if (nArea < 0 || nArea > 2 || nStep < 0 || nStep > kStepCount) return 0;
    m_nCenter[at(nArea)] = static_cast<std::uint8_t>(nStep);
    return 1;
}

bool CAutoMeas::Fits(int a, int b) const { return m_pStaff->PairFits(a, b); }

void CAutoStaff::ThinkHarmonyAB() {
    for (auto& meas : m_aMeas) {
        if (!meas->m_bDivide) continue;
        meas->ThinkHarmony();
        // ThinkHarmony may just have cleared the division, so the flag is read again.
        if (meas->m_bDivide) meas->AlterBArea();
    }
}

void CAutoMeas::ThinkHarmony() {
    const int a = m_nCenter[1];
    const int b = m_nCenter[2];
    // A half without a centre cannot carry its own chord, so the measure falls back to one area.
    if (a == 0 || b == 0) {
        m_bDivide = 0;
    } else if (a == b) {
        m_bOneChord = 1;
    } else {
        m_bOneChord = Fits(a, b) ? 1 : 0;
    }
}

void CAutoMeas::AlterBArea() {
    const std::int64_t whole = m_aDuration[0][0];
    // A damaged measure without duration has no second half worth a chord.
    if (whole <= 0 || 100 * m_aDuration[2][0] / whole <= kSecondHalfShare) m_bDivide = 0;
}

// ---- chord tones --------------------------------------------------------------------------------------------

void CAutoStaff::DecideNonChordNode() {
    for (auto& meas : m_aMeas) meas->DecideNonChordNode();
}

void CAutoMeas::DecideNonChordNode() {
    for (auto& node : m_aNode) node->DecideNonChord();
}

int CAutoNode::DecideNonChord() {
    DecideNonChordMeas();
    // m_bChordArea is written only for divided measures, and RegisterPresentNode reads it only for
    // those.
    if (m_pMeas->m_bDivide) DecideNonChordArea();
    return m_bChordMeas;
}

// Flags notes that fit the centre without being a centre themselves; ProduceCandidate enters the
// centres separately. In a divided measure both centres are left out, and any other note is tested
// against the centre of its own half.
void CAutoNode::DecideNonChordMeas() {
    const CAutoMeas& meas = *m_pMeas;
    const CAutoStaff& staff = *meas.m_pStaff;
    if (!meas.m_bDivide) {
        const int c0 = meas.m_nCenter[0];
        m_bChordMeas = m_nStep != c0 && staff.PairFits(c0, m_nStep) ? 1 : 0;
        return;
    }
    if (m_nStep == meas.m_nCenter[1] || m_nStep == meas.m_nCenter[2]) {
        m_bChordMeas = 0;
        return;
    }
    const int c = m_bFirstHalf ? meas.m_nCenter[1] : meas.m_nCenter[2];
    m_bChordMeas = staff.PairFits(c, m_nStep) ? 1 : 0;
}

// Here only the half's own centre is left out, so a note on the other half's centre can still be
// flagged.
void CAutoNode::DecideNonChordArea() {
    const CAutoMeas& meas = *m_pMeas;
    const int c = m_bFirstHalf ? meas.m_nCenter[1] : meas.m_nCenter[2];
    m_bChordArea = m_nStep != c && meas.m_pStaff->PairFits(c, m_nStep) ? 1 : 0;
}

// ---- present lists ------------------------------------------------------------------------------------------

void CAutoStaff::RegisterPresentNode() {
    for (auto& meas : m_aMeas) meas->RegisterPresentNode();
}

void CAutoMeas::InitPresentValue() {
    for (auto& list : m_aPresent)
        for (int i = 0; i <= kStepCount; ++i) list[at(i)] = tagPresentNode{static_cast<std::uint8_t>(i), 0, 0, 0};
}

// While notes are added, an entry's position equals its step. Sorting ends that, so all notes must
// be in first, and later readers must take the step from the entry.
void CAutoMeas::RegisterPresentNode() {
    InitPresentValue();
    auto add = [](tagPresentNode& entry, const CAutoNode& node) {
        entry.count = static_cast<std::uint8_t>(entry.count + 1);
        entry.weight = static_cast<std::uint8_t>(entry.weight + node.m_nAccent);
        entry.duration += node.m_nDuration;
    };
    for (const auto& node : m_aNode) {
        if (node->m_nStep < 1 || node->m_nStep > kStepCount) continue;
        if (node->m_bChordMeas) add(m_aPresent[0][node->m_nStep], *node);
        if (m_bDivide && node->m_bChordArea) add(m_aPresent[node->m_bFirstHalf ? 1 : 2][node->m_nStep], *node);
    }
    SortPresentNode(0);
    CalcuPresentNodeNum(0);
    if (m_bDivide) {
        for (int area = 1; area <= 2; ++area) {
            SortPresentNode(area);
            CalcuPresentNodeNum(area);
        }
    }
}

// Longest duration first; among equals the step with fewer notes, then the one with more accent.
// One note of 960 goes before two of 480. Slot 0 is kept out because it holds the list's length.
void CAutoMeas::SortPresentNode(int nArea) {
    auto& list = m_aPresent[at(nArea)];
    // Equal entries keep step order.
    std::stable_sort(list.begin() + 1, list.end(), [](const tagPresentNode& a, const tagPresentNode& b) {
        if (a.duration != b.duration) return a.duration > b.duration;
        if (a.count != b.count) return a.count < b.count;
        return a.weight > b.weight;
    });
}

void CAutoMeas::CalcuPresentNodeNum(int nArea) {
    auto& list = m_aPresent[at(nArea)];
    std::uint8_t n = 0;
    for (int i = 1; i <= kStepCount; ++i)
        if (list[at(i)].duration != 0) ++n;
    // With the used entries sorted to the front, readers can walk positions 1 to this number.
    list[0].step = n;
}

// ---- centres moved, division, candidates ---------------------------------------------------------------------

void CAutoStaff::ProduceCandNote() {
    // The order matters: moved centres decide whether the division holds, and AlterDevide sets the
    // m_nCenterState that ProduceCandidate depends on.
    AlterCenterNode();
    AlterDevide();
    for (auto& meas : m_aMeas) meas->ProduceCandidate();
}

void CAutoStaff::AlterCenterNode() {
    for (auto& meas : m_aMeas)
        if (meas->m_bDivide && meas->AlterCenter()) meas->ReCalcPresentNode();
}

void CAutoStaff::AlterDevide() {
    for (auto& meas : m_aMeas) meas->AlterDevide();
}

// Moves a half's centre to the leading step of its present list when that step sounds longer over
// the whole measure, say 600 against 480. The second half is checked against the possibly new
// first centre, so a move never makes the two equal.
int CAutoMeas::AlterCenter() {
    int changed = 0;
    const auto& whole = m_aDuration[0];
    if (m_aPresent[1][0].step > 0) {
        const int s = m_aPresent[1][1].step;
        if (s != m_nCenter[2] && whole[at(s)] > whole[m_nCenter[1]]) {
            m_nCenter[1] = static_cast<std::uint8_t>(s);
            changed = 1;
        }
    }
    if (m_aPresent[2][0].step > 0) {
        const int s = m_aPresent[2][1].step;
        if (s != m_nCenter[1] && whole[at(s)] > whole[m_nCenter[2]]) {
            m_nCenter[2] = static_cast<std::uint8_t>(s);
            changed = 1;
        }
    }
    return changed;
}

// Chord-tone flags and lists were made for the old centres, so both are rebuilt, flags first.
void CAutoMeas::ReCalcPresentNode() {
    ThinkHarmony();
    DecideNonChordNode();
    RegisterPresentNode();
}

// Returns the first listed step that is neither centre. The first half's list goes first, even if
// the second holds a longer one. The pointer refers into m_aPresent and lasts until the lists are
// rebuilt.
const tagPresentNode* CAutoMeas::GetSuperPresentNode() const {
    for (int area = 1; area <= 2; ++area) {
        const auto& list = m_aPresent[at(area)];
        for (int i = 1; i <= list[0].step && i <= kStepCount; ++i)
            if (list[at(i)].step != m_nCenter[1] && list[at(i)].step != m_nCenter[2]) return &list[at(i)];
    }
    return nullptr;
}

void CAutoMeas::AlterDevide() {
    if (!m_bDivide) {
        m_nCenterState = m_nCenter[0] ? 1 : 0;
        return;
    }
    const int a = m_nCenter[1];
    const int b = m_nCenter[2];
    if (a == b) {
        m_nCenterState = 1;
        m_bDivide = 0;
        return;
    }
    m_nCenterState = 2;
    const tagPresentNode* super = GetSuperPresentNode();
    if (!super) {
        m_bDivide = m_bOneChord ? 0 : 1;
        return;
    }
    const auto& whole = m_aDuration[0];
    const std::int64_t d = whole[super->step];
    // The division holds only if the centres need separate chords and the extra step outlasts
    // neither of them. With centres at 960 and 720, an extra step of 840 ends it, while
    // m_nCenterState stays 2.
    m_bDivide = (!m_bOneChord && d <= whole[at(a)] && d <= whole[at(b)]) ? 1 : 0;
}

void CAutoMeas::InitCandidateValue() {
    for (auto& cand : m_aCandidate) cand = tagCandidate{};
}

void CAutoMeas::ProduceCandidate() {
    InitCandidateValue();
    if (m_nCenterState == 0) return;
    auto push = [](tagCandidate& cand, int step) {
        // Steps beyond kMaxCandidates are dropped, so the centres are pushed first.
        if (cand.count < kMaxCandidates) cand.steps[cand.count++] = static_cast<std::uint8_t>(step);
    };
    auto pushPresent = [&](tagCandidate& cand, int area, int skipA, int skipB) {
        const auto& list = m_aPresent[at(area)];
        for (int i = 1; i <= list[0].step && i <= kStepCount; ++i) {
            const int s = list[at(i)].step;
            if (s != skipA && s != skipB) push(cand, s);
        }
    };
    const int a = m_nCenter[1];
    const int b = m_nCenter[2];
    // Two centres whose division was dropped still share one list. The half lists are usable here
    // because AlterDevide clears the flag without touching them.
    if (m_bDivide || m_nCenterState == 2) {
        tagCandidate& whole = m_aCandidate[0];
        push(whole, a);
        push(whole, b);
        whole.centres = 2;
        pushPresent(whole, 1, a, b);
        pushPresent(whole, 2, a, b);
        if (m_bDivide) {
            tagCandidate& first = m_aCandidate[1];
            push(first, a);
            first.centres = 1;
            pushPresent(first, 1, a, a);
            tagCandidate& second = m_aCandidate[2];
            push(second, b);
            second.centres = 1;
            pushPresent(second, 2, b, b);
        }
        return;
    }
    tagCandidate& whole = m_aCandidate[0];
    push(whole, m_nCenter[0]);
    whole.centres = 1;
    pushPresent(whole, 0, m_nCenter[0], m_nCenter[0]);
}
