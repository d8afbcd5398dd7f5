// One measure of a song: its length in ticks, its beat length and its time and key signature.
#pragma once

#include <cstdint>

class CScore;

class CMeas {
public:
    // A measure of a song takes the song's division: length 4 x division, beat length = division.
    explicit CMeas(CScore* pScore = nullptr);
    virtual ~CMeas() = default;
    CMeas(const CMeas&) = delete;
    CMeas& operator=(const CMeas&) = delete;

    // Sets numerator, denominator and MIDI clocks per click. Refused (false, nothing changes) when the
    // numerator is 0, or when the length is to be recomputed and the denominator is 0. With recompute,
    // length = numerator x division x 4 / denominator, at least 1. The beat length becomes
    // length / numerator, at least 1.
    bool SetTimeSign(std::uint8_t nPakUp, std::uint8_t nPakDown, std::uint8_t nClocks, bool recompute);
    // Sets only the length; the beat length stays.
    void SetLength(std::int32_t lWholeCount) { m_lWholeCount = lWholeCount; }
    // The signature bytes and the length of src; the beat length stays.
    void CopySignature(const CMeas& src);

    std::int32_t division() const;

    std::int32_t m_lWholeCount = 1920;  // length in ticks
    std::int32_t m_lBeatCount = 480;    // beat length in ticks
    std::uint8_t m_byMi = 0;            // 1 minor; nothing fills it from files
    std::int8_t m_chKeySign = 0;        // sharps (negative: flats)
    std::uint8_t m_byClockPerMtr = 12;  // MIDI clocks per metronome click
    std::uint8_t m_byPakDown = 4;       // denominator
    std::uint8_t m_byPakUp = 4;         // numerator
    CScore* m_pScore = nullptr;         // owning song; not owned
};
