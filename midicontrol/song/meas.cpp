/*
 * Keeps a measure's tick length and beat length in step with its time signature, taking the
 * division from the owning song, or kDefaultDivision when there is none.
 */
#include "midicontrol/song/meas.h"

#include <algorithm>

#include "midicontrol/song/score.h"

CMeas::CMeas(CScore* pScore) : m_pScore(pScore) {
    m_lWholeCount = 4 * division();
    m_lBeatCount = division();
}

std::int32_t CMeas::division() const { return m_pScore ? m_pScore->GetDivision() : kDefaultDivision; }

bool CMeas::SetTimeSign(std::uint8_t nPakUp, std::uint8_t nPakDown, std::uint8_t nClocks, bool recompute) {
    if (nPakUp == 0 || (recompute && nPakDown == 0)) return false;
    m_byPakUp = nPakUp;
    m_byPakDown = nPakDown;
    m_byClockPerMtr = nClocks;
    if (recompute) {
        // The 64-bit product cannot overflow before the clamp: 6/8 at division 480 gives 6 * 480 *
        // 4 / 8 = 1440 ticks, and the beat below becomes 1440 / 6 = 240.
        const std::int64_t length = static_cast<std::int64_t>(nPakUp) * division() * 4 / nPakDown;
        m_lWholeCount = static_cast<std::int32_t>(std::clamp<std::int64_t>(length, 1, INT32_MAX));
    }
    m_lBeatCount = std::max(1, m_lWholeCount / nPakUp);
    return true;
}

void CMeas::CopySignature(const CMeas& src) {
    m_byMi = src.m_byMi;
    m_chKeySign = src.m_chKeySign;
    m_byClockPerMtr = src.m_byClockPerMtr;
    m_byPakDown = src.m_byPakDown;
    m_byPakUp = src.m_byPakUp;
    m_lWholeCount = src.m_lWholeCount;
}
