// Chord naming: the candidate tables, chord lookup, coverage, certainty marks and re-analysis of measures.
#include <algorithm>

#include "engine/harmony/auto_code_staff.h"
#include "engine/harmony/auto_code_tables.h"

using namespace quorbel::autocode;

namespace {

// Code lists end at the first 0; a list without one counts in full.
template <typename Codes>
std::uint8_t codeCount(const Codes& codes) {
    return static_cast<std::uint8_t>(std::find(codes.begin(), codes.end(), 0) - codes.begin());
}

// Pairs are stored in the given order only, so (a, b) does not answer a search for (b, a). A
// single note is looked up as the pair of the step with itself.
void makePairs(std::vector<std::unique_ptr<CAuto2CandCode>>& out, std::span<const PairCodes> pairs) {
    out.clear();
    for (const PairCodes& p : pairs) {
        auto entry = std::make_unique<CAuto2CandCode>();
        entry->m_nStep1 = p.first;
        entry->m_nStep2 = p.second;
        entry->m_nCodeNum = codeCount(p.codes);
        std::copy(p.codes.begin(), p.codes.end(), entry->m_aCode.begin());
        out.push_back(std::move(entry));
    }
}

// Stores each triple in all six orders, because search3 compares step by step and the candidate
// notes do not arrive sorted by pitch. Steps 1, 3, 5 are thus also found as 5, 1, 3, with the same
// codes.
void makeTriples(std::vector<std::unique_ptr<CAuto3CandCode>>& out, std::span<const TripleCodes> triples) {
    out.clear();
    for (const TripleCodes& t : triples) {
        const auto [a, b, c] = t.steps;
        const std::array<std::array<std::uint8_t, 3>, 6> orders = {{
            {a, b, c}, {a, c, b}, {b, a, c}, {b, c, a}, {c, a, b}, {c, b, a},
        }};
        for (const auto& order : orders) {
            auto entry = std::make_unique<CAuto3CandCode>();
            entry->m_aStep = order;
            entry->m_nCodeNum = codeCount(t.codes);
            std::copy(t.codes.begin(), t.codes.end(), entry->m_aCode.begin());
            out.push_back(std::move(entry));
        }
    }
}

// An entry without codes is still a hit here, unlike in search3. Callers that need codes must look
// at m_nCodeNum as well.
int search2(const std::vector<std::unique_ptr<CAuto2CandCode>>& table, int a, int b) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i]->m_nStep1 == a && table[i]->m_nStep2 == b) return static_cast<int>(i);
    return -1;
}

int search3(const std::vector<std::unique_ptr<CAuto3CandCode>>& table, int a, int b, int c) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& s = table[i]->m_aStep;
        // The first entry with these steps decides; if it has no codes, the triple counts as not
        // found and lookup goes on to its next third note.
        if (s[0] == a && s[1] == b && s[2] == c) return table[i]->m_nCodeNum > 0 ? static_cast<int>(i) : -1;
    }
    return -1;
}

// Appends to what the result already holds, which lets lookup join the codes of two pairs. Codes
// beyond kMaxCodes are dropped, and repeated codes are not filtered out.
template <typename Entry>
void takeCodes(tagCandCode& result, const Entry& entry) {
    for (int k = 0; k < entry.m_nCodeNum; ++k) {
        if (result.codeCount >= kMaxCodes) return;
        result.codes[result.codeCount++] = entry.m_aCode[at(k)];
    }
}

// The shared lookup; area adds the half-measure fallback and appendix.
void lookup(const std::vector<std::unique_ptr<CAuto2CandCode>>& pairs,
            const std::vector<std::unique_ptr<CAuto3CandCode>>& triples, const tagCandidate& cand,
            tagCandCode& result, bool area) {
    // Only these three fields are reset. Flags, coverage and the fixed code keep their old values,
    // so callers clear the record with InitCandCodeValue beforehand.
    result.notesUsed = 0;
    result.codeCount = 0;
    result.codes = {};
    const int n = cand.count;
    const auto& s = cand.steps;
    auto pair = [&](int a, int b) { return search2(pairs, a, b); };
    auto takePair = [&](int index) {
        if (index >= 0) takeCodes(result, *pairs[at(index)]);
    };
    if (n == 0) return;
    if (n <= 2) {
        int index = -1;
        if (n == 2) {
            result.notesUsed = 2;
            index = pair(s[0], s[1]);
        }
        // Falls back to the first note alone, and notesUsed drops to 1 so that the coverage counts
        // only that note. This also handles an area with a single note. A pair found without codes
        // does not fall back and leaves the area empty.
        if (index < 0) {
            result.notesUsed = 1;
            index = pair(s[0], s[0]);
        }
        takePair(index);
        return;
    }
    result.notesUsed = 3;
    // The first two notes stay fixed and only the third varies, in list order. Steps 1, 3, 6, 5
    // try (1, 3, 6) and then (1, 3, 5).
    for (int i = 2; i < n; ++i) {
        const int index = search3(triples, s[0], s[1], s[at(i)]);
        if (index >= 0) {
            takeCodes(result, *triples[at(index)]);
            return;
        }
    }
    result.notesUsed = 2;
    // A plain lookup pairs the first note with each later one until a pair is found, and uses the
    // first note alone if none is.
    if (!area) {
        for (int i = 1; i < n; ++i) {
            const int index = pair(s[0], s[at(i)]);
            if (index >= 0) {
                takePair(index);
                return;
            }
        }
        result.notesUsed = 1;
        takePair(pair(s[0], s[0]));
        return;
    }
    // In a half measure only the second note is tried as a partner before the first note stands
    // alone. The pair of the first and third notes then adds its codes at the end, so they rank
    // lowest and notesUsed does not change for them.
    int index = pair(s[0], s[1]);
    if (index < 0) {
        result.notesUsed = 1;
        index = pair(s[0], s[0]);
    }
    takePair(index);
    const int extra = pair(s[0], s[2]);
    if (extra >= 0 && pairs[at(extra)]->m_nCodeNum > 0) takePair(extra);
}

}  // namespace

// ---- tables ---------------------------------------------------------------------------------------------------

void CAutoStaff::MakeChordCodeTable() {
    // Builds the tables for both modes, since the searches choose between them with IsMinor at the
    // time of the call. They must be filled before the first search, because an empty table finds
    // nothing.
    Make2DurCodeTable();
    Make3DurCodeTable();
    Make2MollCodeTable();
    Make3MollCodeTable();
    MakeDurKBRuleTable();
    MakeMollKBRuleTable();
}

void CAutoStaff::Make2DurCodeTable() { makePairs(m_a2DurCode, majorPairs()); }
void CAutoStaff::Make3DurCodeTable() { makeTriples(m_a3DurCode, majorTriples()); }
void CAutoStaff::Make2MollCodeTable() { makePairs(m_a2MollCode, minorPairs()); }
void CAutoStaff::Make3MollCodeTable() { makeTriples(m_a3MollCode, minorTriples()); }

int CAutoStaff::Search2DurCode(int a, int b) const { return search2(m_a2DurCode, a, b); }
int CAutoStaff::Search2MollCode(int a, int b) const { return search2(m_a2MollCode, a, b); }
int CAutoStaff::Search3DurCode(int a, int b, int c) const { return search3(m_a3DurCode, a, b, c); }
int CAutoStaff::Search3MollCode(int a, int b, int c) const { return search3(m_a3MollCode, a, b, c); }

void CAutoStaff::SearchDurCode(const tagCandidate& cand, tagCandCode& result) const {
    lookup(m_a2DurCode, m_a3DurCode, cand, result, false);
}
void CAutoStaff::SearchMollCode(const tagCandidate& cand, tagCandCode& result) const {
    lookup(m_a2MollCode, m_a3MollCode, cand, result, false);
}
// The last argument selects the half-measure fallback; the tables are the same as for the plain
// search.
void CAutoStaff::SearchDurAreaCode(const tagCandidate& cand, tagCandCode& result) const {
    lookup(m_a2DurCode, m_a3DurCode, cand, result, true);
}
void CAutoStaff::SearchMollAreaCode(const tagCandidate& cand, tagCandCode& result) const {
    lookup(m_a2MollCode, m_a3MollCode, cand, result, true);
}
void CAutoStaff::SearchCode(const tagCandidate& cand, tagCandCode& result) const {
    if (IsMinor()) SearchMollCode(cand, result);
    else SearchDurCode(cand, result);
}
void CAutoStaff::SearchAreaCode(const tagCandidate& cand, tagCandCode& result) const {
    if (IsMinor()) SearchMollAreaCode(cand, result);
    else SearchDurAreaCode(cand, result);
}

// The order of the steps matters, and a pair listed without codes does not fit.
bool CAutoStaff::PairFits(int a, int b) const {
    const auto& table = IsMinor() ? m_a2MollCode : m_a2DurCode;
    const int index = search2(table, a, b);
    return index >= 0 && table[at(index)]->m_nCodeNum > 0;
}

// ---- codes per measure -------------------------------------------------------------------------------------------

void CAutoStaff::ProduceCandCode() {
    for (auto& meas : m_aMeas) {
        // The codes come first because the weight needs notesUsed, which the lookup sets.
        meas->ProduceCandCode();
        meas->CalcuCodeWeight();
    }
}

// Clears all three areas completely, including flags and fixed codes, so every later re-analysis
// also forgets earlier decisions about the measure.
void CAutoMeas::InitCandCodeValue() {
    for (auto& cand : m_aCandCode) cand = tagCandCode{};
}

void CAutoMeas::ProduceCandCode() {
    InitCandCodeValue();
    m_pStaff->SearchCode(m_aCandidate[0], m_aCandCode[0]);
    // Area 0 is looked up in any case; the halves stay empty unless the measure is divided. Here
    // they use the plain search, while DevideCode uses the area search.
    if (m_bDivide) {
        m_pStaff->SearchCode(m_aCandidate[1], m_aCandCode[1]);
        m_pStaff->SearchCode(m_aCandidate[2], m_aCandCode[2]);
    }
}

// Coverage is the share of an area's duration taken by its first notesUsed candidate notes. Notes
// of 480 and 240 in an area of 960 give 75; fractions are cut off, so two thirds give 66.
void CAutoMeas::CalcuCodeWeight() {
    for (int area = 0; area < kAreaCount; ++area) {
        tagCandCode& code = m_aCandCode[at(area)];
        if (code.codeCount == 0) continue;
        const auto& dur = m_aDuration[at(area)];
        const tagCandidate& cand = m_aCandidate[at(area)];
        std::int64_t sum = 0;
        // The second bound keeps the sum inside the candidate list if it is shorter than
        // notesUsed.
        for (int k = 0; k < code.notesUsed && k < cand.count; ++k) sum += dur[cand.steps[at(k)]];
        // An area without duration (a damaged measure) has coverage 0.
        code.coverage = dur[0] > 0 ? static_cast<std::uint8_t>(100 * sum / dur[0]) : 0;
    }
}

void CAutoStaff::SetTypeCode() {
    for (auto& meas : m_aMeas) meas->SetTypeCode(kCertainCoverage);
}

// Only adds marks, and skips areas without codes. SetFixedPoint reads them, so they have to be set
// before it runs.
void CAutoMeas::SetTypeCode(int nThreshold) {
    for (tagCandCode& code : m_aCandCode) {
        if (code.codeCount == 0) continue;
        if (code.coverage >= nThreshold) code.flags |= kCovered;
        if (code.codeCount == 1) code.flags |= kSingle;
    }
}

void CAutoStaff::SetFixedPoint() {
    for (auto& meas : m_aMeas) meas->SetFixedPoint();
}

// Fixes areas whose name is clear without their neighbours; these become the borders of the
// segments. kByCadence stays unset, so a progression rule can still pick another candidate.
void CAutoMeas::SetFixedPoint() {
    auto fix = [](tagCandCode& code) {
        code.fixedCode = code.codes[0];
        code.flags |= kFixed;
    };
    // A sole candidate is enough when it rests on at least two notes. If it comes from one note,
    // that note must also fill kCertainCoverage percent of the area.
    auto certain = [](const tagCandCode& code) {
        return (code.flags & kSingle) && (code.notesUsed > 1 || code.coverage >= kCertainCoverage);
    };
    tagCandCode& whole = m_aCandCode[0];
    if (!(whole.flags & kFixed) && whole.codeCount > 0) {
        if (whole.flags & kSingle) {
            // Several candidates are accepted only for a whole measure ruled by one long note, and
            // the first of them is then taken. Halves get no such exception.
            if (certain(whole)) fix(whole);
        } else if ((whole.flags & kCovered) && whole.notesUsed == 1) {
            fix(whole);
        }
    }
    for (int area = 1; area <= 2; ++area) {
        tagCandCode& half = m_aCandCode[at(area)];
        if (!(half.flags & kFixed) && half.codeCount > 0 && certain(half)) fix(half);
    }
}

// ---- re-analysis ---------------------------------------------------------------------------------------------------

void CAutoMeas::DevideCode() {
    // Switches the measure to halves and analyses it afresh. All marks and fixed codes are lost,
    // so a caller that wants to set a code must do it afterwards.
    m_bDivide = 1;
    ProduceCandidate();
    InitCandCodeValue();
    m_pStaff->SearchCode(m_aCandidate[0], m_aCandCode[0]);
    // The halves use the area search, which can offer more candidates from few notes.
    // CalcuCodeWeight follows the lookups because it depends on their notesUsed.
    m_pStaff->SearchAreaCode(m_aCandidate[1], m_aCandCode[1]);
    m_pStaff->SearchAreaCode(m_aCandidate[2], m_aCandCode[2]);
    CalcuCodeWeight();
}

// The reverse of DevideCode. Both halves end up without codes, and the measure is open again until
// a later step fixes it.
void CAutoMeas::CombineCode() {
    m_bDivide = 0;
    ProduceCandidate();
    InitCandCodeValue();
    m_pStaff->SearchCode(m_aCandidate[0], m_aCandCode[0]);
    CalcuCodeWeight();
}

// Limits the lookup to the leading centre notes of area 0, on a copy so that m_aCandidate stays
// complete. If there are no centre notes, the measure is left without candidates. The coverage is
// not computed, and a divided measure is not touched.
void CAutoMeas::ProduceCenterCode() {
    if (m_bDivide) return;
    InitCandCodeValue();
    tagCandidate centres = m_aCandidate[0];
    centres.count = std::min(centres.count, centres.centres);
    m_pStaff->SearchCode(centres, m_aCandCode[0]);
}

// Gives the share of an area that belongs to the steps of code 5 or 12; in minor, step 12 replaces
// step 7. With step 2 at 240, step 5 at 480 and step 4 at 120 of 960, code 5 gets 75 and code 12
// gets 87. Other codes, bad areas and areas without duration give 0.
int CAutoMeas::CalcuCodePercent(int nCode, int nArea) const {
    if (nArea < 0 || nArea >= kAreaCount) return 0;
    static constexpr std::array<std::uint8_t, 3> kMajor5 = {2, 5, 7};
    static constexpr std::array<std::uint8_t, 4> kMajor12 = {2, 4, 5, 7};
    static constexpr std::array<std::uint8_t, 3> kMinor5 = {2, 5, 12};
    static constexpr std::array<std::uint8_t, 4> kMinor12 = {2, 4, 5, 12};
    std::span<const std::uint8_t> steps;
    const bool minor = m_pStaff->IsMinor();
    if (nCode == 5) steps = minor ? std::span<const std::uint8_t>(kMinor5) : std::span<const std::uint8_t>(kMajor5);
    else if (nCode == 12) steps = minor ? std::span<const std::uint8_t>(kMinor12) : std::span<const std::uint8_t>(kMajor12);
    else return 0;
    const auto& dur = m_aDuration[at(nArea)];
    if (dur[0] <= 0) return 0;
    std::int64_t sum = 0;
    for (std::uint8_t s : steps) sum += dur[s];
    return static_cast<int>(100 * sum / dur[0]);
}

// Sets the code whether or not it was a candidate, and overwrites the first candidate with it. The
// flags make FindRules treat it as binding.
void CAutoMeas::SetFunctionCode(int nCode, int nArea) {
    tagCandCode& code = m_aCandCode[at(nArea)];
    code.flags |= kFixed | kByCadence;
    code.codes[0] = static_cast<std::uint8_t>(nCode);
    code.fixedCode = static_cast<std::uint8_t>(nCode);
    // An area that had no candidates needs a count of 1, or SetSegment and InsertChordCode would
    // pass over it.
    if (code.codeCount == 0) code.codeCount = 1;
}

// Reopens measures whose fixed name rests on thin coverage. It has to run after SetFixedPoint,
// which would otherwise fix them again. The first and last measures are left out, so fewer than
// three measures leave nothing to do.
void CAutoStaff::AlterFixedPointByWeight(int nLimit) {
    const std::size_t n = m_aMeas.size();
    if (n < 3) return;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        CAutoMeas& meas = *m_aMeas[i];
        if (meas.m_bDivide || meas.m_bTriple) continue;
        const tagCandCode& whole = meas.m_aCandCode[0];
        const bool fixed = (whole.flags & kFixed) != 0;
        // The measure before the last keeps its fixed name, which may be the dominant that leads
        // to the close.
        if (i == n - 2 && fixed) continue;
        if (fixed && whole.coverage <= nLimit && meas.m_nCenter[1] && meas.m_nCenter[2]) {
            meas.DevideCode();
            // Halves with the same first code, or two empty ones, do not justify a split. Either
            // way the old fix is gone, and the measure goes into SetSegment as open.
            if (meas.m_aCandCode[1].codes[0] == meas.m_aCandCode[2].codes[0]) meas.CombineCode();
        }
    }
}
