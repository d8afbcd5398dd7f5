// MIDI devices for tests, where the machine has none.
//
// FakeMidiSink: output devices that record what reaches them (device, time, bytes). It can refuse opens,
// fail to give a device's name, keep stream buffers like a driver that never hands them back, and
// records the most stream buffers the layer held for one port at once.
//
// FakeMidiInput: input devices that play scripted input on the clock (a thread of the clock sends each
// message at its time) or send a message at once from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/midi/midi_backend.h"

namespace platform::midi {

class FakeMidiSink final : public MidiBackend {
public:
    struct Sent {
        std::size_t device;
        ClockTime at;   // when it arrived
        ClockTime due;  // when the layer meant it to
        std::vector<std::uint8_t> bytes;
    };

    explicit FakeMidiSink(Clock& clock, std::vector<std::string> names = {"Fake MIDI Out"});
    ~FakeMidiSink() override;

    std::size_t outputCount() const override { return names_.size(); }
    std::size_t inputCount() const override { return 0; }
    MMRESULT outputCaps(std::size_t index, MIDIOUTCAPS& caps) const override;
    MMRESULT inputCaps(std::size_t, MIDIINCAPS&) const override { return MMSYSERR_BADDEVICEID; }
    MMRESULT openOutput(std::size_t index, std::unique_ptr<MidiOutPort>& port) override;
    MMRESULT openInput(std::size_t, MidiInputReceiver&, std::unique_ptr<MidiInPort>&) override {
        return MMSYSERR_BADDEVICEID;
    }

    std::vector<Sent> sent() const;
    void clearSent();
    // Every open fails with code until this is called with MMSYSERR_NOERROR.
    void refuseOpens(MMRESULT code) { refuse_ = code; }
    // The device's name cannot be read.
    void failCaps(std::size_t index);
    // Streams keep the buffers they finish (not even a reset hands them back) until this is switched off
    // again; a reset or stop then hands them back.
    void keepBuffers(bool keep) { keep_ = keep; }
    // The most stream buffers held for one port at once.
    std::size_t mostBuffersHeld() const { return mostHeld_; }
    int openPorts() const { return openPorts_; }
    std::vector<DWORD> volumes() const;

private:
    class Port;

    Clock& clock_;
    std::vector<std::string> names_;
    mutable std::mutex mutex_;
    std::vector<Sent> sent_;
    std::set<std::size_t> capsFail_;
    std::vector<DWORD> volumes_;
    std::atomic<MMRESULT> refuse_{MMSYSERR_NOERROR};
    std::atomic<bool> keep_{false};
    std::atomic<std::size_t> mostHeld_{0};
    std::atomic<int> openPorts_{0};
};

class FakeMidiInput final : public MidiBackend {
public:
    struct Scripted {
        ClockTime after;  // from the call of play()
        std::vector<std::uint8_t> bytes;
    };

    explicit FakeMidiInput(Clock& clock, std::vector<std::string> names = {"Fake MIDI In"});
    ~FakeMidiInput() override;  // ends a script still playing

    std::size_t outputCount() const override { return 0; }
    std::size_t inputCount() const override { return names_.size(); }
    MMRESULT outputCaps(std::size_t, MIDIOUTCAPS&) const override { return MMSYSERR_BADDEVICEID; }
    MMRESULT inputCaps(std::size_t index, MIDIINCAPS& caps) const override;
    MMRESULT openOutput(std::size_t, std::unique_ptr<MidiOutPort>&) override { return MMSYSERR_BADDEVICEID; }
    MMRESULT openInput(std::size_t index, MidiInputReceiver& receiver, std::unique_ptr<MidiInPort>& port) override;

    // Plays the script on the device (replacing one still playing); what arrives while the device is
    // not open is lost, as on a cable.
    void play(std::size_t device, std::vector<Scripted> script);
    bool scriptDone() const;
    // One message now.
    void send(std::size_t device, std::span<const std::uint8_t> bytes);
    void refuseOpens(MMRESULT code) { refuse_ = code; }
    void failCaps(std::size_t index);
    int openPorts() const;

private:
    class Port;
    void stopScript();

    Clock& clock_;
    std::vector<std::string> names_;
    mutable std::mutex mutex_;
    std::vector<Port*> ports_;
    std::set<std::size_t> capsFail_;
    std::atomic<MMRESULT> refuse_{MMSYSERR_NOERROR};

    std::mutex scriptMutex_;
    ClockCondition scriptWake_;
    bool scriptStop_ = false;
    std::atomic<bool> scriptDone_{true};
    ClockThread script_;
};

}  // namespace platform::midi
