// The MIDI input device of a song (its record device). Only what the song model uses is declared
// here: the owner and the one-shot release notification that deleting recorded events re-arms.
// Opening, the input callback and the device states belong to the recording.
#pragma once

#include <atomic>
#include <cstdint>

class CScore;

class CRecordMidiDev {
public:
    explicit CRecordMidiDev(CScore* pScore) : m_pScore(pScore) {}
    virtual ~CRecordMidiDev() = default;
    CRecordMidiDev(const CRecordMidiDev&) = delete;
    CRecordMidiDev& operator=(const CRecordMidiDev&) = delete;

    // Arms the notification: the next note release posts to the owner window again.
    void ReArm() { m_nNotified.store(0, std::memory_order_relaxed); }
    bool IsArmed() const { return m_nNotified.load(std::memory_order_relaxed) == 0; }

    CScore* m_pScore = nullptr;          // the owning song; not owned
    std::atomic<std::uint8_t> m_nNotified{0};  // 0 armed, 1 fired (written by the input callback)
};
