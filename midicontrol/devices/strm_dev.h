// A MIDI output stream device of the play song and its queue of buffers.
//
// CMidiDev holds one stream of the MIDI layer and the buffers queued on it: the first ones handed to the
// layer (at most two at a time while sending), then those waiting. CStrmDev adds the stream properties,
// the offset and previous time its events' deltas count from, and the conversion of the song's events
// into stream events (stream_playback.h drives both).
//
// Threads: the buffer queue, the counts and the offsets are changed under the owning song's play lock,
// on the user-interface thread or on the stream's thread when a buffer comes back. The count of buffers
// with the driver may be read without the lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <span>
#include <vector>

#include "midicontrol/song/midi_event.h"
#include "platform/core/byte_stream.h"
#include "platform/midi/midi_layer.h"

class CScore;

namespace DeviceState {
inline constexpr std::int16_t Closed = 0;
inline constexpr std::int16_t Open = 3;
inline constexpr std::int16_t Closing = 5;
inline constexpr std::int16_t ClosePending = 6;  // closed while buffers were with the driver
}  // namespace DeviceState

// Bytes of the work buffer that events are gathered in before they are queued.
inline constexpr std::size_t kWorkBufferBytes = 1024;
// At most this many buffers are with the driver at once.
inline constexpr std::int32_t kMaxBuffersAtDriver = 2;

class CMidiPlayer {
public:
    virtual ~CMidiPlayer() = default;
};

class CMidiDev : public CMidiPlayer {
public:
    CMidiDev(CScore* pScore, std::int16_t nDeviceID);
    // Closes the stream however many openings remain and frees the buffers (those the layer still holds
    // when the stream cannot close are left to it, never freed under it).
    ~CMidiDev() override;
    CMidiDev(const CMidiDev&) = delete;
    CMidiDev& operator=(const CMidiDev&) = delete;

    // One more opening of an open device; otherwise opens the stream (opening count 1, state open).
    // -1 when there is no output device at all, or on an error (shown in the error box).
    std::int16_t Open();
    // Resets the output, frees the queued buffers and closes the stream (state closed). A close error is
    // shown; the result is the layer's.
    MMRESULT CloseStream();

    // Copies the bytes into a new buffer (length rounded up to 4): right after the next buffer to send
    // when ahead and there is one, else at the end. -1 unless the device is open; 0 for no bytes.
    std::int32_t QueueBuffer(std::span<const std::uint8_t> bytes, bool ahead);
    // Hands buffers to the layer while sending and while fewer than kMaxBuffersAtDriver are there;
    // before the last queued buffer goes, the song is fed one step.
    void SendBuffers();
    // The first buffer not yet handed over becomes the next to send, sending starts, and buffers are
    // handed over while the next one has a successor, at most kMaxBuffersAtDriver.
    void StartSending();
    // A buffer came back from the layer: unprepares and frees it. False when it is not one of these.
    bool BufferDone(MIDIHDR* header);
    // Frees the buffers not with the driver (those still with it are freed as they come back).
    void FreeBuffers();
    bool IsOpen() const { return m_nState == DeviceState::Open; }

    std::atomic<std::int32_t> m_nBufferAtDriver{0};  // handed to the layer, not yet back
    std::int32_t m_nQueuedCount = 0;                 // buffers queued since playing started
    platform::midi::HMIDISTRM m_hStrm{};
    bool m_fSending = false;
    bool m_fStream = true;                           // opened as a stream (the only mode used)
    std::atomic<std::int16_t> m_nState{DeviceState::Closed};
    std::int16_t m_nDeviceID = -1;                   // output device number
    std::int32_t m_nOpenCount = 0;
    CScore* m_pScore = nullptr;                      // the owning song; not owned

private:
    struct StreamBuffer {
        MIDIHDR header;
        std::vector<std::uint8_t> data;
        bool atDriver = false;
    };
    using Queue = std::list<std::unique_ptr<StreamBuffer>>;

    // The buffer handed over; false when the layer refused it (shown in the error box).
    bool handOver(StreamBuffer& buffer);

    Queue buffers_;
    Queue::iterator nextToSend_ = buffers_.end();
    std::uint64_t freed_ = 0;  // counts FreeBuffers, so a feed that stopped the song is noticed
};

class CStrmDev : public CMidiDev {
public:
    CStrmDev(CScore* pScore, std::int16_t nDeviceID);

    // Sets the stream's time division or tempo property (kept in the fields below as well).
    MMRESULT SetTimeDiv(std::int32_t division);
    MMRESULT SetTempo(std::uint32_t tempo);
    // Writes the stream events of one event of a track of volume `volume` into out; the bytes written.
    // Tick mode turns a beat marker into the metronome's click (or nothing, off the clicked beats). A long
    // message is written only when it is system exclusive (an F7 is added when it lacks one); a delta
    // below 0 becomes 0.
    std::size_t ConvertEvent(const CMidiEvent& e, std::int16_t volume, bool tickMode, platform::ByteWriter& out);
    // The tick of an event as it plays: its tick cut to its measure's length, plus its delay.
    std::int64_t PlayedTick(const CMidiEvent& e) const;

    MIDIPROPTEMPO m_propTempo{8, 500000};
    MIDIPROPTIMEDIV m_propTimeDiv{8, 240};
    std::int32_t m_lTickOffset = 0;  // added to the next event's delta: the length of the measure just queued
    std::int64_t m_lPrevTime = 0;    // played tick within its measure of the last event put into a buffer

private:
    int soundingClick_ = -1;  // key of the metronome note still sounding on this device; -1 none
};
