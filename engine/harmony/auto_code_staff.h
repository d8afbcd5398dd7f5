// Working objects of one chord-naming run (auto_code_name.h). The staff owns its measures, segments,
// tables and rules; a measure owns its notes and, while held, an accompaniment pattern.
//
// Steps: 1..7 the major or natural minor scale, 8..12 the other pitch classes rising, 0 none.
// Areas: 0 the whole measure, 1 its first half, 2 its second half.
// Chord codes 1..15 name chords relative to the tonic (auto_code_tables.h).
// Modes: 0 minor, 1 major, 2 undecided, 3 no notes; every mode but 0 uses the major tables.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/colorref.h"

class CKvDoc;
class CKvMeas;
class CKvMsg;
class CChordSymbol;
class CRhythm;
class CKvAutoCodeName;
class CAutoStaff;
class CAutoMeas;

// The table index i (never negative where used).
inline std::size_t at(int i) { return static_cast<std::size_t>(i); }

namespace quorbel::autocode {
inline constexpr int kAreaCount = 3;
inline constexpr int kMaxCandidates = 12;
inline constexpr int kMaxCodes = 5;
inline constexpr int kBeatWeightCount = 6;
// Flags of an area's chord decision.
inline constexpr std::uint8_t kFixed = 0x01;      // a code has been chosen
inline constexpr std::uint8_t kByCadence = 0x10;  // a hard choice a progression rule must match exactly
inline constexpr std::uint8_t kByRule = 0x20;     // chosen by a progression rule
inline constexpr std::uint8_t kCovered = 0x40;    // coverage of at least the threshold
inline constexpr std::uint8_t kSingle = 0x80;     // exactly one code
inline constexpr int kCertainCoverage = 90;       // percent of the area's note duration
inline constexpr int kWeakFixLimit = 70;          // a fixed whole-measure chord at or below this is re-split
inline constexpr int kDominantShare = 20;         // percent of an area a dominant must cover
inline constexpr int kSecondHalfShare = 30;       // a second half at or below this percent is not a half
}  // namespace quorbel::autocode

// One step of a present list. Entry 0's step holds the number of entries 1..12 with a duration.
struct tagPresentNode {
    std::uint8_t step = 0;
    std::uint8_t count = 0;   // notes
    std::uint8_t weight = 0;  // sum of beat weights (8-bit, wraps)
    std::int64_t duration = 0;
};

// The ordered steps chords are looked up from; the first `centres` are centres (1 or 2).
struct tagCandidate {
    std::array<std::uint8_t, quorbel::autocode::kMaxCandidates> steps{};
    std::uint8_t count = 0;
    std::uint8_t centres = 0;
};

// The chords found for an area and the decision about them.
struct tagCandCode {
    std::uint8_t notesUsed = 0;  // leading candidate steps the lookup used, 0..3
    std::uint8_t codeCount = 0;
    std::array<std::uint8_t, quorbel::autocode::kMaxCodes> codes{};  // in preference order
    std::uint8_t coverage = 0;   // percent of the area's duration the used steps carry
    std::uint8_t flags = 0;      // quorbel::autocode::kFixed ...
    std::uint8_t fixedCode = 0;  // valid with kFixed
    std::uint8_t trialCode = 0;  // working value of the rule matching
};

// An element of a segment: a measure's area.
struct tagElement {
    std::int32_t meas = 0;
    std::uint8_t area = 0;
};

class CAuto2CandCode {
public:
    virtual ~CAuto2CandCode() = default;
    std::uint8_t m_nStep1 = 0;
    std::uint8_t m_nStep2 = 0;
    std::uint8_t m_nCodeNum = 0;
    std::array<std::uint8_t, 9> m_aCode{};
};

class CAuto3CandCode {
public:
    virtual ~CAuto3CandCode() = default;
    std::array<std::uint8_t, 3> m_aStep{};
    std::uint8_t m_nCodeNum = 0;
    std::array<std::uint8_t, 8> m_aCode{};
};

class CAutoKBRule {
public:
    virtual ~CAutoKBRule() = default;
    std::uint8_t m_nLength = 0;
    std::array<std::uint8_t, 10> m_aCode{};
};

// One melody note.
class CAutoNode {
public:
    explicit CAutoNode(CAutoMeas* pMeas) : m_pMeas(pMeas) {}
    virtual ~CAutoNode() = default;

    // Key, duration, half and beat weight from a note whose start time is start.
    void UpdateParm(const CKvMsg& note, int nStart);
    int DecideNonChord();

    CAutoMeas* m_pMeas;
    std::uint8_t m_nStep = 0;
    std::uint8_t m_nAccent = 0;
    std::uint8_t m_bFirstHalf = 1;
    std::uint8_t m_nKey = 0;
    std::uint32_t m_nDuration = 0;
    std::uint8_t m_bChordMeas = 1;
    std::uint8_t m_bChordArea = 1;

protected:
    void DecideNonChordMeas();
    void DecideNonChordArea();
};

// One measure of the melody.
class CAutoMeas {
public:
    explicit CAutoMeas(CAutoStaff* pStaff);
    virtual ~CAutoMeas();

    // Time and key signature, length and beat weights of the engine measure.
    void UpdateParm(const CKvMeas& meas);
    // A measure whose beats or length make no sense counts as empty: it gets no notes.
    bool IsUsable() const { return m_nBeats > 0 && m_nLength > 0; }

    // Key, steps and sums.
    int CalcuDurOrMoll();
    void CalcuStepInform();

    // Centres, chord tones, present lists and candidates.
    void DecideCenter(int nArea);
    int SetCenterValue(int nStep, int nArea);
    void ThinkHarmony();
    void AlterBArea();
    void DecideNonChordNode();
    void RegisterPresentNode();
    int AlterCenter();
    void ReCalcPresentNode();
    void AlterDevide();
    const tagPresentNode* GetSuperPresentNode() const;
    void ProduceCandidate();

    // Chord lookup and decisions.
    void ProduceCandCode();
    void CalcuCodeWeight();
    void SetTypeCode(int nThreshold);
    void SetFixedPoint();
    void DevideCode();
    void CombineCode();
    void ProduceCenterCode();
    int CalcuCodePercent(int nCode, int nArea) const;
    void SetFunctionCode(int nCode, int nArea);
    // The chosen code of an area: its fixed code when fixed, else its first code (0 without codes).
    int GetCode(int nArea) const;

    // Output.
    void SetCodeCordinate(CChordSymbol& symbol, const CKvMsg& note) const;
    void SetCodeColor(CChordSymbol& symbol, int nArea) const;
    void SetRhythm(CChordSymbol& symbol);

    CAutoStaff* m_pStaff;
    std::uint8_t m_bTriple = 0;
    std::unique_ptr<CRhythm> m_pRhythm;
    std::int32_t m_nKeyCount = 0;
    std::uint8_t m_nKeyType = 0;
    std::int32_t m_nLength = 0;
    std::int32_t m_nBeatLen = 0;
    std::uint8_t m_nBeats = 0;
    std::uint8_t m_nBeatUnit = 0;
    std::uint8_t m_bDivide = 1;
    std::vector<std::unique_ptr<CAutoNode>> m_aNode;
    std::uint8_t m_bOneChord = 1;
    std::array<std::uint8_t, quorbel::autocode::kBeatWeightCount> m_aBeatWeight{};
    std::array<std::uint8_t, quorbel::autocode::kAreaCount> m_nCenter{};
    std::uint8_t m_nCenterState = 0;
    // Per area and step 1..12; entry 0 the total. Weights are 8-bit sums; durations are kept in 64 bits.
    std::array<std::array<std::uint8_t, 13>, quorbel::autocode::kAreaCount> m_aAccent{};
    std::array<std::array<std::int64_t, 13>, quorbel::autocode::kAreaCount> m_aDuration{};
    std::array<std::array<tagPresentNode, 13>, quorbel::autocode::kAreaCount> m_aPresent{};
    std::array<tagCandidate, quorbel::autocode::kAreaCount> m_aCandidate{};
    std::array<tagCandCode, quorbel::autocode::kAreaCount> m_aCandCode{};

protected:
    void DecideCenterMeas() { DecideCenter(0); }
    void DecideCenterAArea() { DecideCenter(1); }
    void DecideCenterBArea() { DecideCenter(2); }
    void InitPresentValue();
    void SortPresentNode(int nArea);
    void CalcuPresentNodeNum(int nArea);
    void InitCandidateValue();
    void InitCandCodeValue();

private:
    bool Fits(int a, int b) const;
};

// A run of open areas between two fixed ones, both ends included.
class CAutoSegment {
public:
    explicit CAutoSegment(CAutoStaff* pStaff) : m_pStaff(pStaff) {}
    virtual ~CAutoSegment() = default;

    void SetNumber(int nCount);
    void AddElement(std::int32_t nMeas, std::uint8_t nArea);
    // 1 when a rule was applied to a window of the segment, else 0.
    int LinkCode(int nUnused);

    CAutoStaff* m_pStaff;
    // The number of elements; wider than the 8 bits of the stored form, so long open runs do not wrap.
    std::int32_t m_nElement = 0;
    std::vector<tagElement> m_aElement;

    // Element accessors.
    int FindCode(int nElement, int nCode) const;
    int GetTemp(int nElement) const;
    void SetTemp(int nElement, int nPosition);
    void SetTempCode(int nElement, int nCode);
    int GetFunctionCode(int nElement) const;
    int IsSystemMask(int nElement) const;

protected:
    int FindDurKBRules(int nStart, int nLength);
    int FindMollKBRules(int nStart, int nLength);
    void LinkBybTemp(int nStart, int nLength);
    void InitTempValue();

private:
    int FindRules(const std::vector<std::unique_ptr<CAutoKBRule>>& rules, int nStart, int nLength);
    tagCandCode& Cand(int nElement) const;
};

// The melody of the first staff.
class CAutoStaff {
public:
    explicit CAutoStaff(CKvAutoCodeName* pOwner);
    virtual ~CAutoStaff();

    // Reading the score and writing the result (auto_code_name.cpp).
    void Preprocess1(CKvDoc& doc);
    void DeleteChordCode(CKvDoc& doc);
    void InsertChordCode(CKvDoc& doc);
    std::int16_t CalcuRoot(int nCode) const;
    void SetCodeName(CChordSymbol& symbol, const std::string& name) const;

    // Key and steps (auto_code_analysis.cpp).
    void Preprocess(CKvDoc& doc);
    void MakeChordCodeTable();
    void CalcuWeakMelody(CKvDoc& doc);
    void CalcuDurOrMoll();
    void CalcuStepInform();
    // Centres, chord tones and candidates.
    void DecideCenterLevel();
    void ThinkHarmonyAB();
    void DecideNonChordNode();
    void RegisterPresentNode();
    void ProduceCandNote();

    // Lookups (auto_code_lookup.cpp). The two-step searches count an entry without codes as found; the
    // three-step searches do not.
    int Search2DurCode(int a, int b) const;
    int Search2MollCode(int a, int b) const;
    int Search3DurCode(int a, int b, int c) const;
    int Search3MollCode(int a, int b, int c) const;
    void SearchDurCode(const tagCandidate& cand, tagCandCode& result) const;
    void SearchMollCode(const tagCandidate& cand, tagCandCode& result) const;
    void SearchDurAreaCode(const tagCandidate& cand, tagCandCode& result) const;
    void SearchMollAreaCode(const tagCandidate& cand, tagCandCode& result) const;
    // By the mode: the minor tables in mode 0, else the major ones.
    void SearchCode(const tagCandidate& cand, tagCandCode& result) const;
    void SearchAreaCode(const tagCandidate& cand, tagCandCode& result) const;
    // A pair of steps can stand in one chord: its two-step entry exists and has codes.
    bool PairFits(int a, int b) const;
    void ProduceCandCode();
    void SetTypeCode();
    void SetFixedPoint();
    void AlterFixedPointByWeight(int nLimit);

    // Cadences and progressions (auto_code_link.cpp).
    void LinkCandCode(int nVariant);
    void MakeDurKBRuleTable();
    void MakeMollKBRuleTable();

    static int GetRelativity(int a, int b);
    bool IsMinor() const { return m_nMode == 0; }

    CKvAutoCodeName* m_pOwner;
    std::int32_t m_nKeyMeas = 0;
    std::uint8_t m_nMode = 2;
    std::uint8_t m_nTonic = 60;
    std::uint8_t m_nKeyType = 0;
    std::vector<std::unique_ptr<CAutoSegment>> m_aSegment;
    std::vector<std::unique_ptr<CAutoMeas>> m_aMeas;
    std::vector<std::unique_ptr<CAuto2CandCode>> m_a2DurCode, m_a2MollCode;
    std::vector<std::unique_ptr<CAuto3CandCode>> m_a3DurCode, m_a3MollCode;
    std::vector<std::unique_ptr<CAutoKBRule>> m_aDurKBRule, m_aMollKBRule;
    std::uint8_t m_bWeakMelody = 0;
    COLORREF uncertainColor_ = 0;  // the document's colour for chords neither fixed nor chosen by a rule

protected:
    void AlterCenterNode();
    void AlterDevide();
    void MakeSegment();
    void SetStartMeasCode();
    void SetEndMeasCode();
    void SetBeforeEndMeasCode();
    void SetSegment();
    // The number of segments a rule was applied to (wider than the stored 8 bits).
    int LinkCode(int nUnused);

    void Make2DurCodeTable();
    void Make3DurCodeTable();
    void Make2MollCodeTable();
    void Make3MollCodeTable();

private:
    int EndMeasIndex() const;
    void ApplyDominantShares(CAutoMeas& meas, int nArea);
};
