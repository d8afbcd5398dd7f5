// Chord naming: cadence steps at the start and end, segments of open areas and the progression rules.
#include <algorithm>

#include "engine/harmony/auto_code_staff.h"
#include "engine/harmony/auto_code_tables.h"

using namespace quorbel::autocode;

namespace {

// Shorter windows are not tried: in a segment built by SetSegment both ends are fixed, so three
// elements are the least that can hold an open one.
constexpr int kMinWindow = 3;        // rules of length 2 never match
constexpr int kFullCoverage = 100;
constexpr int kFullNotes = 3;

// Only the first codeCount entries count as candidates, so an area without codes contains nothing,
// whatever its array still holds.
bool contains(const tagCandCode& code, int c) {
    return std::find(code.codes.begin(), code.codes.begin() + code.codeCount, c) != code.codes.begin() + code.codeCount;
}
// Coverage is a truncated percentage, so 100 means that the counted notes fill the area's whole
// duration. Three notes must also have been used, so a single long note does not qualify.
bool full(const tagCandCode& code) { return code.coverage == kFullCoverage && code.notesUsed >= kFullNotes; }
// Needs at least one candidate. kByCadence stays unset, which is the difference from fixDominant:
// FindRules may still match such an area by another of its candidates, and LinkBybTemp then
// replaces fixedCode.
void fix(tagCandCode& code) {
    code.fixedCode = code.codes[0];
    code.flags |= kFixed;
}
bool isDominant(int code) { return code == 5 || code == 12; }
// Fixes an area to its dominant first code as a hard choice.
void fixDominant(tagCandCode& code, int c) {
    // With kByCadence set, FindRules accepts this area only when the rule asks for exactly this
    // code. codeCount is not raised here, unlike in SetFunctionCode, so the area must already have
    // a candidate.
    code.fixedCode = static_cast<std::uint8_t>(c);
    code.codes[0] = static_cast<std::uint8_t>(c);
    code.flags |= kFixed | kByCadence;
}
// Scans from the back, so of several dominants the last listed wins: candidates 1, 5, 12 give 12.
// The result 0 can stand for none because codes are nonzero; the tables use 0 as their terminator.
int lastDominant(const tagCandCode& code) {
    for (int k = code.codeCount; k-- > 0;)
        if (isDominant(code.codes[at(k)])) return code.codes[at(k)];
    return 0;
}

// Keeps the order of the table, which matters because FindRules takes the first rule that fits. A
// rule shorter than its array ends at the first 0, so codes 1, 5, 1, 0 give length 3.
void makeRules(std::vector<std::unique_ptr<CAutoKBRule>>& out, std::span<const RuleCodes> rules) {
    out.clear();
    for (const RuleCodes& r : rules) {
        auto rule = std::make_unique<CAutoKBRule>();
        for (std::uint8_t c : r) {
            if (c == 0) break;
            rule->m_aCode[rule->m_nLength++] = c;
        }
        out.push_back(std::move(rule));
    }
}

}  // namespace

void CAutoStaff::MakeDurKBRuleTable() { makeRules(m_aDurKBRule, majorRules()); }
void CAutoStaff::MakeMollKBRuleTable() { makeRules(m_aMollKBRule, minorRules()); }

// SetTypeCode has to come first because SetFixedPoint reads its kSingle and kCovered marks. The
// loop ends because each match covers at least one open area and fixes it, so the open areas run
// out; after each round the segments are cut anew around the new fixed points.
void CAutoStaff::LinkCandCode(int nVariant) {
    SetTypeCode();
    MakeSegment();
    while (LinkCode(nVariant) != 0) SetSegment();
}

// The order matters. The step before the end acts only if SetEndMeasCode has fixed the end to code
// 1, SetFixedPoint leaves areas alone that the cadence steps have fixed, and the segments are cut
// last because the earlier steps can split or join measures.
void CAutoStaff::MakeSegment() {
    SetStartMeasCode();
    SetEndMeasCode();
    SetBeforeEndMeasCode();
    SetFixedPoint();
    AlterFixedPointByWeight(kWeakFixLimit);
    SetSegment();
}

// ---- cadence steps -----------------------------------------------------------------------------------------------

void CAutoStaff::SetStartMeasCode() {
    std::size_t start = 0;
    // With codeCount 0 the first measure drops out of the segments and gets no symbol, and the
    // second measure takes over the role of the start.
    if (m_bWeakMelody && !m_aMeas.empty()) {
        for (tagCandCode& code : m_aMeas.front()->m_aCandCode) code.codeCount = 0;
        start = 1;
    }
    if (start >= m_aMeas.size()) return;
    CAutoMeas& meas = *m_aMeas[start];
    auto& cand = meas.m_aCandCode;
    if (!meas.m_bDivide) {
        if (cand[0].codeCount == 0) return;
        if (full(cand[0])) return fix(cand[0]);
        if (contains(cand[0], 1)) return meas.SetFunctionCode(1, 0);
        // Splitting is the last resort in the search for code 1. It is not tried for a triple
        // measure, which has no halves, nor for a whole measure with fewer than three candidate
        // notes.
        if (meas.m_aCandidate[0].count < 3 || meas.m_bTriple) return;
    } else {
        if (cand[1].codeCount == 0) return;
        if (full(cand[1])) return fix(cand[1]);
        if (contains(cand[1], 1)) return meas.SetFunctionCode(1, 1);
        if (meas.m_bTriple) return;
    }
    // This also serves a measure that is already divided: DevideCode looks its halves up again
    // with SearchAreaCode, whose extra pair codes may bring in the code 1 that was missing before.
    meas.DevideCode();
    // A first half whose used notes fill it completely keeps its own candidates, even if code 1 is
    // among them.
    if (cand[1].codeCount == 0 || cand[1].coverage == kFullCoverage) return;
    if (contains(cand[1], 1)) meas.SetFunctionCode(1, 1);
}

// A nonzero m_nKeyMeas is taken as the index of the closing measure; 0 selects the last one, so 8
// measures give 7. An empty staff would give -1, which is why the callers test m_aMeas first.
int CAutoStaff::EndMeasIndex() const {
    return m_nKeyMeas != 0 ? m_nKeyMeas : static_cast<int>(m_aMeas.size()) - 1;
}

// Mirrors the start step, but a divided measure is judged by its second half, where the piece
// closes. SetBeforeEndMeasCode builds on the result.
void CAutoStaff::SetEndMeasCode() {
    if (m_aMeas.empty()) return;
    CAutoMeas& meas = *m_aMeas[at(EndMeasIndex())];
    auto& cand = meas.m_aCandCode;
    if (meas.m_bDivide) {
        if (cand[2].codeCount == 0) return;
        if (full(cand[2])) return fix(cand[2]);
        if (contains(cand[2], 1)) return meas.SetFunctionCode(1, 2);
        meas.DevideCode();
        if (cand[2].codeCount == 0 || cand[2].coverage == kFullCoverage) return;
        if (contains(cand[2], 1)) meas.SetFunctionCode(1, 2);
        return;
    }
    if (cand[0].codeCount == 0) return;
    if (full(cand[0])) return fix(cand[0]);
    if (contains(cand[0], 1)) return meas.SetFunctionCode(1, 0);
    if (meas.m_aCandidate[0].count < 3 || meas.m_bTriple) return;
    meas.DevideCode();
    if (cand[2].codeCount == 0) return;
    if (contains(cand[2], 1)) return meas.SetFunctionCode(1, 2);
    // Without code 1 in the second half the split has gained nothing, so the measure is analysed
    // as a whole again. This differs from the start step, which leaves the measure divided.
    meas.CombineCode();
}

// The steps counted for code 12 are those for code 5 plus step 4, so code 12 wins only if step 4
// adds at least one whole percent. Shares of 60 and 70 lead to the test of 70 against
// kDominantShare; equal shares lead to code 5. Below the limit the area stays as it was.
void CAutoStaff::ApplyDominantShares(CAutoMeas& meas, int nArea) {
    const int s5 = meas.CalcuCodePercent(5, nArea);
    const int s12 = meas.CalcuCodePercent(12, nArea);
    if (s5 < s12) {
        if (s12 >= kDominantShare) meas.SetFunctionCode(12, nArea);
    } else if (s5 >= kDominantShare) {
        meas.SetFunctionCode(5, nArea);
    }
}

// Looks for a dominant in the area just before the final code 1. That is the first half of a
// divided last measure, otherwise the second half or the whole of the measure before it. If the
// end was not fixed to code 1, nothing is changed.
void CAutoStaff::SetBeforeEndMeasCode() {
    if (m_aMeas.empty()) return;
    const int end = EndMeasIndex();
    CAutoMeas& last = *m_aMeas[at(end)];
    auto fixedTo = [](const tagCandCode& code, int c) { return (code.flags & kFixed) && code.fixedCode == c; };
    if (last.m_bDivide) {
        if (!fixedTo(last.m_aCandCode[2], 1)) return;
        tagCandCode& first = last.m_aCandCode[1];
        // A dominant in first place is tested before full(), because fix() would name the same
        // code without kByCadence and so leave it open to change by a rule.
        if (first.codeCount > 0 && isDominant(first.codes[0])) return fixDominant(first, first.codes[0]);
        if (first.codeCount == 0) return;
        if (full(first)) return fix(first);
        if (const int d = lastDominant(first)) return fixDominant(first, d);
        return ApplyDominantShares(last, 1);
    }
    // A first measure as the end has no measure before it.
    if (!fixedTo(last.m_aCandCode[0], 1) || end == 0) return;
    CAutoMeas& before = *m_aMeas[at(end - 1)];
    auto& cand = before.m_aCandCode;
    if (before.m_bDivide) {
        if (cand[2].codeCount > 0 && isDominant(cand[2].codes[0])) return fixDominant(cand[2], cand[2].codes[0]);
        if (cand[2].codeCount == 0) return;
        if (full(cand[2])) return fix(cand[2]);
        if (const int d = lastDominant(cand[2])) return before.SetFunctionCode(d, 2);
        // Joining comes first because an undivided measure is read through area 0 by the segments
        // and the output; a dominant set there while m_bDivide is on would have no effect.
        before.CombineCode();
        return ApplyDominantShares(before, 0);
    }
    if (cand[0].codeCount == 0) return;
    if (isDominant(cand[0].codes[0])) return fixDominant(cand[0], cand[0].codes[0]);
    if (full(cand[0])) return fix(cand[0]);
    // The lookup is repeated with the centre notes alone, which can bring up a dominant the full
    // list did not. full() has to be tested before this, since the coverage is reset and not
    // computed again.
    before.ProduceCenterCode();
    if (const int d = lastDominant(cand[0])) return before.SetFunctionCode(d, 0);
    if (before.m_bTriple) return ApplyDominantShares(before, 0);
    // The whole measure and its second half compete: the larger dominant share wins (code 5 on a tie).
    auto best = [&](int area, int& code) {
        const int s5 = before.CalcuCodePercent(5, area);
        const int s12 = before.CalcuCodePercent(12, area);
        code = s12 > s5 ? 12 : 5;
        return std::max(s5, s12);
    };
    int wCode = 5;
    int hCode = 5;
    const int w = best(0, wCode);
    const int h = best(2, hCode);
    // On equal shares the second half is taken: 60 against 60 splits the measure. The share must
    // exceed kDominantShare here, whereas ApplyDominantShares also accepts the limit itself.
    if (w > h) {
        if (w > kDominantShare) before.SetFunctionCode(wCode, 0);
    } else if (h > kDominantShare) {
        // The split has to precede SetFunctionCode because DevideCode clears the codes and flags
        // of all areas.
        before.DevideCode();
        before.SetFunctionCode(hCode, 2);
    }
}

// ---- segments ---------------------------------------------------------------------------------------------------

void CAutoStaff::SetSegment() {
    m_aSegment.clear();
    // One flat list of areas in time order. Areas without candidates are left out, so a segment
    // can run across an empty measure, and a divided measure contributes its halves but not area
    // 0.
    std::vector<tagElement> elements;
    for (std::size_t i = 0; i < m_aMeas.size(); ++i) {
        const CAutoMeas& meas = *m_aMeas[i];
        const auto index = static_cast<std::int32_t>(i);
        if (!meas.m_bDivide) {
            if (meas.m_aCandCode[0].codeCount > 0) elements.push_back({index, 0});
        } else {
            if (meas.m_aCandCode[1].codeCount > 0) elements.push_back({index, 1});
            if (meas.m_aCandCode[2].codeCount > 0) elements.push_back({index, 2});
        }
    }
    auto fixed = [&](const tagElement& e) {
        return (m_aMeas[at(e.meas)]->m_aCandCode[e.area].flags & kFixed) != 0;
    };
    std::size_t open = elements.size();  // the fixed element a run of open ones starts from
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (!fixed(elements[i])) continue;
        // A distance of 2 means at least one open element in between. With fixed elements at 0 and
        // 3 the distance is 3, and the segment takes the four elements 0 to 3, both ends included.
        // Open areas before the first or after the last fixed one join no segment and keep their
        // first candidate.
        if (open < elements.size() && i - open >= 2) {
            auto segment = std::make_unique<CAutoSegment>(this);
            segment->SetNumber(static_cast<int>(i - open + 1));
            for (std::size_t k = open; k <= i; ++k) segment->AddElement(elements[k].meas, elements[k].area);
            m_aSegment.push_back(std::move(segment));
        }
        // The closing element also opens the next run, so neighbouring segments share it. A match
        // in the earlier segment can therefore change or freeze the border that the later one
        // sees.
        open = i;
    }
}

// Counts the segments in which a rule matched; 0 tells LinkCandCode to stop.
int CAutoStaff::LinkCode(int nUnused) {
    int linked = 0;
    for (auto& segment : m_aSegment) linked += segment->LinkCode(nUnused);
    return linked;
}

void CAutoSegment::SetNumber(int nCount) {
    m_nElement = 0;
    m_aElement.clear();
    m_aElement.reserve(static_cast<std::size_t>(std::max(nCount, 0)));
}

void CAutoSegment::AddElement(std::int32_t nMeas, std::uint8_t nArea) {
    m_aElement.push_back({nMeas, nArea});
    m_nElement = static_cast<std::int32_t>(m_aElement.size());
}

// A segment stores only indices, so writing through this reference changes the staff's own record
// even though the method is const. A bad index throws std::out_of_range, which ends the run in
// CKvAutoCodeName::Process.
tagCandCode& CAutoSegment::Cand(int nElement) const {
    const tagElement& e = m_aElement.at(at(nElement));
    return m_pStaff->m_aMeas.at(at(e.meas))->m_aCandCode.at(e.area);
}

// Returns a position in the candidate list, where 0 is a valid hit, so callers must compare with
// -1 or test for at least 0.
int CAutoSegment::FindCode(int nElement, int nCode) const {
    const tagCandCode& code = Cand(nElement);
    for (int k = 0; k < code.codeCount; ++k)
        if (code.codes[at(k)] == nCode) return k;
    return -1;
}
int CAutoSegment::GetTemp(int nElement) const { return Cand(nElement).trialCode; }
// Takes a position in the candidate list, while SetTempCode takes the code itself.
void CAutoSegment::SetTemp(int nElement, int nPosition) {
    tagCandCode& code = Cand(nElement);
    code.trialCode = code.codes[at(nPosition)];
}
void CAutoSegment::SetTempCode(int nElement, int nCode) { Cand(nElement).trialCode = static_cast<std::uint8_t>(nCode); }
int CAutoSegment::GetFunctionCode(int nElement) const { return Cand(nElement).fixedCode; }
int CAutoSegment::IsSystemMask(int nElement) const { return (Cand(nElement).flags & kByCadence) != 0; }

void CAutoSegment::InitTempValue() {
    for (int e = 0; e < m_nElement; ++e) SetTempCode(e, 0);
}

// Tries windows from the segment's start, longest first, then shorter ones that end at its last
// element. Five elements give start and length 0/5, 0/4, 0/3, 1/4, 2/3; a window touching neither
// end is not tried. The first hit ends the call, and the argument has no influence.
int CAutoSegment::LinkCode(int) {
    const int n = m_nElement;
    auto tryWindow = [&](int start, int length) {
        const int found = m_pStaff->IsMinor() ? FindMollKBRules(start, length) : FindDurKBRules(start, length);
        if (!found) return false;
        // FindRules leaves the matched codes in the trial fields, so they must be taken over
        // before InitTempValue clears them.
        LinkBybTemp(start, length);
        InitTempValue();
        return true;
    };
    for (int length = n; length >= kMinWindow; --length)
        if (tryWindow(0, length)) return 1;
    for (int start = 1; start <= n - kMinWindow; ++start)
        if (tryWindow(start, n - start)) return 1;
    return 0;
}

int CAutoSegment::FindDurKBRules(int nStart, int nLength) { return FindRules(m_pStaff->m_aDurKBRule, nStart, nLength); }
int CAutoSegment::FindMollKBRules(int nStart, int nLength) {
    return FindRules(m_pStaff->m_aMollKBRule, nStart, nLength);
}

// The first rule of exactly this length that fits every element wins, and its codes stay in the
// trial fields for LinkBybTemp. The rule 1, 5, 1 fits candidates {1}, {2, 5}, {1}: the middle area
// offers 5 in second place.
int CAutoSegment::FindRules(const std::vector<std::unique_ptr<CAutoKBRule>>& rules, int nStart, int nLength) {
    for (const auto& rule : rules) {
        if (rule->m_nLength != nLength) continue;
        InitTempValue();
        bool all = true;
        for (int k = 0; k < nLength; ++k) {
            const int e = nStart + k;
            const int c = rule->m_aCode[at(k)];
            // An area set by a cadence step, or already confirmed by a rule, must carry the rule's
            // code. Others, even those fixed by SetFixedPoint, may match by any of their
            // candidates.
            if (IsSystemMask(e)) {
                if (GetFunctionCode(e) == c) SetTempCode(e, c);
            } else if (FindCode(e, c) >= 0) {
                SetTempCode(e, c);
            }
            // A trial code of 0 means that the element did not match, which is why the fields are
            // cleared before each rule.
            if (GetTemp(e) == 0) all = false;
        }
        if (all) return 1;
    }
    return 0;
}

void CAutoSegment::LinkBybTemp(int nStart, int nLength) {
    for (int e = nStart; e < nStart + nLength; ++e) {
        tagCandCode& code = Cand(e);
        code.fixedCode = code.trialCode;
        // An area that was already fixed is frozen by kByCadence once a rule has confirmed or
        // changed it. An open one becomes fixed without that mark, so as a border in a later round
        // it can still change once.
        code.flags |= (code.flags & kFixed) ? kByCadence : static_cast<std::uint8_t>(kFixed | kByRule);
    }
}
