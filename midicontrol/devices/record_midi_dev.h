// The MIDI input device of the record song, and the record control's operations over it.
//
// Each short message that arrives (except active sensing) is echoed to the play song's first output
// device, stamped with the play control's playing measure and the tick within it, and appended to the
// record song's record track; the first note release after each arming is posted to the owner window
// (kWmRecordRelease, wParam 0, lParam the message). No input buffers are given: long input is not
// recorded.
//
// Threads: the operations run on the host's user-interface thread, the input callback on the layer's
// delivery thread. The record lock orders appending, reading and deleting; the echo runs under the play
// song's play lock, so a closing output device is never echoed to. No input callback runs after
// DevClose returns.
#pragma once

#include <atomic>
#include <cstdint>

#include "midicontrol/song/midi_event.h"
#include "platform/midi/midi_layer.h"

class CScore;

namespace RecordState {
inline constexpr std::uint8_t Closed = 0;
inline constexpr std::uint8_t Open = 240;
inline constexpr std::uint8_t Closing = 242;
inline constexpr std::uint8_t Resetting = 243;
}  // namespace RecordState

class CRecordMidiDev {
public:
    explicit CRecordMidiDev(CScore* pScore) : m_pScore(pScore) {}
    // Closes the input however many openings remain.
    virtual ~CRecordMidiDev();
    CRecordMidiDev(const CRecordMidiDev&) = delete;
    CRecordMidiDev& operator=(const CRecordMidiDev&) = delete;

    // Arms the notification: the next note release posts to the owner window again.
    void ReArm() { m_nNotified.store(0, std::memory_order_relaxed); }
    bool IsArmed() const { return m_nNotified.load(std::memory_order_relaxed) == 0; }
    bool IsOpen() const { return m_nState == RecordState::Open; }
    // Resets and closes the input, whatever the opening count; a close error is shown.
    void CloseInput();

    CScore* m_pScore = nullptr;                          // the owning song; not owned
    std::atomic<platform::midi::HMIDIIN> m_hMidiIn{};    // read by the stream's thread (starting input)
    std::int32_t m_nOpenCount = 0;
    std::atomic<std::uint8_t> m_nNotified{0};            // 0 armed, 1 fired (written by the input callback)
    std::atomic<std::uint8_t> m_nState{RecordState::Closed};
    std::int16_t m_nDeviceID = 0;                        // input device number
};

namespace plindor {

std::int16_t GetMidiInNumDevs();
// Opens input device nDevID (-1: the one opened last) for the record song, or counts one more opening;
// an error is shown in the error box. Always 0.
std::int16_t DevOpen(std::int16_t nDevID);
// Clears the owner window and releases one opening; the last one resets and closes the input. 0.
std::int16_t DevClose();
// Re-arms the notification and starts input when open.
void RecordStart();
void RecordStop();
std::int16_t RecordReset();
std::int16_t GetRecordEventNum();
// A copy of recorded event i; false when there is none.
bool GetRecordedEvent(std::int32_t i, CMidiEvent& event);
void SetOwnerWnd(std::uint32_t hWnd);

}  // namespace plindor
