// An opened input device of the layer: its port puts what arrives into a bounded queue, and a delivery
// thread hands each short message to the callback (MIM_DATA) while input is started. Input that arrives
// while stopped, system exclusive input (no input buffers are taken) and malformed input are dropped.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/core/clock.h"
#include "platform/midi/midi_backend.h"
#include "platform/midi/midi_output.h"

namespace platform::midi {

class InputDevice final : public MidiInputReceiver {
public:
    static constexpr std::size_t kMaxQueued = 65536;  // messages waiting for delivery; more are dropped

    InputDevice(Clock& clock, HMIDIIN handle, MidiInProc callback, DWORD_PTR instance);
    ~InputDevice() override;
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    MMRESULT open(MidiBackend& backend, std::size_t index);
    void receive(std::span<const std::uint8_t> message) override;
    MMRESULT start();
    MMRESULT stop();
    MMRESULT reset() { return stop(); }
    // No callback comes after this returns; called from the device's own callback, ownThread says the
    // caller must keep the device until finished().
    MMRESULT close(bool& ownThread);
    bool finished() const;

private:
    struct Arrived {
        DWORD message;
        ClockTime at;
    };

    void run();
    void dropPort();

    Clock& clock_;
    const HMIDIIN handle_;
    const MidiInProc callback_;
    const DWORD_PTR instance_;
    std::unique_ptr<MidiInPort> port_;  // set by open, dropped by close (outside mutex_)
    std::mutex portMutex_;

    mutable std::mutex mutex_;
    ClockCondition wake_;
    std::deque<Arrived> queue_;
    bool started_ = false;
    ClockTime startedAt_{0};
    bool closing_ = false;
    bool finished_ = false;
    ClockThread thread_;  // last member: starts after the rest
};

}  // namespace platform::midi
