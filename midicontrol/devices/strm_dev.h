// A MIDI output stream device of the play song. Only what the song model holds is declared here:
// the song owns its open devices and each track names the device it plays on. The stream, its
// buffers and its states belong to the stream output.
#pragma once

#include <cstdint>

class CScore;

class CStrmDev {
public:
    CStrmDev(CScore* pScore, std::int16_t nDeviceID) : m_pScore(pScore), m_nDeviceID(nDeviceID) {}
    virtual ~CStrmDev() = default;
    CStrmDev(const CStrmDev&) = delete;
    CStrmDev& operator=(const CStrmDev&) = delete;

    CScore* m_pScore = nullptr;     // the owning song; not owned
    std::int16_t m_nDeviceID = -1;  // output device number
};
