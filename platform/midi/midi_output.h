// An opened output device of the layer: a plain output, or a stream with its scheduler thread and its
// callback thread.
//
// The scheduler walks the queued buffers' events in order, waits on the layer's clock until each is
// due (from the tempo and division in force) and sends it to the port. After a buffer's last event the
// callback thread hands it back through the done callback, in order, holding no lock of the layer: the
// callback may queue buffers, reset, read the position or close the stream, and the scheduler goes on
// with the buffers it holds meanwhile.
//
// Reset and stop hand back every queued buffer (after the callback in progress, in order) and end the
// notes still sounding; stop also pauses the stream and puts its position to 0. A stream opens paused.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/core/clock.h"
#include "platform/midi/midi_backend.h"
#include "platform/midi/stream_timeline.h"

namespace platform::midi {

enum class HMIDIOUT : std::uint32_t {};
using HMIDISTRM = HMIDIOUT;  // a stream is also an output: the output calls take its handle
enum class HMIDIIN : std::uint32_t {};

// Called on the layer's threads (MOM_DONE: param1 is the MIDIHDR*).
using MidiOutProc = void (*)(HMIDIOUT handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
// MIM_DATA: param1 the message (status, data 1 << 8, data 2 << 16), param2 the milliseconds since start.
using MidiInProc = void (*)(HMIDIIN handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);

// True while the calling thread runs a callback of the layer (a buffer handed back, input arriving).
bool inMidiCallback();

// Asks for real-time scheduling of the calling thread (the layer's threads are time-critical, as the
// system's multimedia threads are); where the process may not have it, the thread stays as it is. A
// higher rank preempts a lower one: a stream's scheduler outranks the callbacks that feed it. Its timed
// waits end at their deadline without the kernel's default slack.
void makeThisThreadTimeCritical(int rank);

// Marks the calling thread as running a callback while it lives.
class CallbackScope {
public:
    CallbackScope();
    ~CallbackScope();
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;
};

class OutputDevice {
public:
    OutputDevice(Clock& clock, std::unique_ptr<MidiOutPort> port, HMIDIOUT handle, bool stream, MidiOutProc callback,
                 DWORD_PTR instance);
    ~OutputDevice();  // closes (the port goes, no callback afterwards)
    OutputDevice(const OutputDevice&) = delete;
    OutputDevice& operator=(const OutputDevice&) = delete;

    bool isStream() const { return stream_; }
    MMRESULT shortMsg(DWORD message);
    MMRESULT reset();
    MMRESULT setVolume(DWORD volume);
    MMRESULT prepare(MIDIHDR* header) const;
    MMRESULT unprepare(MIDIHDR* header) const;

    MMRESULT out(MIDIHDR* header);
    MMRESULT pause();
    MMRESULT restart();
    MMRESULT stop();
    MMRESULT position(MMTIME& time);
    MMRESULT tempo(MIDIPROPTEMPO& property, DWORD flags);
    MMRESULT timeDiv(MIDIPROPTIMEDIV& property, DWORD flags);

    // MIDIERR_STILLPLAYING while buffers are queued or waiting to be handed back; a callback running on
    // the stream's thread is waited for. Otherwise the device is closed: no call succeeds and no callback
    // comes after. Called from the device's own callback, the scheduler ends when that callback returns:
    // ownThread then says the caller must keep the device until finished().
    MMRESULT close(bool& ownThread);
    bool finished() const;

private:
    struct Queued {
        MIDIHDR* header;
        std::size_t offset = 0;  // next event in the buffer
    };

    void schedule();
    void deliver();
    // With the lock held. Sends and counts the notes it starts and ends.
    void sendLocked(ClockTime due, std::span<const std::uint8_t> message);
    void endSoundingNotesLocked();
    // Hands every queued buffer back (or keeps them, for a port that keeps buffers).
    void returnAllLocked();
    void finishFrontLocked();
    void reportHeldLocked();
    bool openLocked() const { return !closing_; }

    Clock& clock_;
    std::unique_ptr<MidiOutPort> port_;
    const HMIDIOUT handle_;
    const bool stream_;
    const MidiOutProc callback_;
    const DWORD_PTR instance_;

    mutable std::mutex mutex_;
    ClockCondition wake_;
    std::deque<Queued> queue_;           // being played, in order
    std::deque<MIDIHDR*> done_;          // to hand back, in order
    std::deque<MIDIHDR*> kept_;          // finished, kept by a port that keeps buffers
    MIDIHDR* delivering_ = nullptr;      // its callback is running
    bool closing_ = false;
    int running_ = 0;                    // threads not yet ended
    StreamTimeline timeline_;
    std::int64_t eventTick_ = 0;         // tick of the last event walked
    std::array<std::uint16_t, 16 * 128> sounding_{};  // notes on, by channel x 128 + key
    // Streams only; last members: they start after the rest.
    ClockThread scheduler_;
    ClockThread deliverer_;              // runs the callbacks
};

}  // namespace platform::midi
