/*
 * Stands in for MIDI hardware in tests: one half records what is sent to it, the other feeds
 * messages to receivers. Opening a device makes a port object that refers back to its owner, so
 * the owner must outlive its ports. Output ports append messages and volumes to lists that tests
 * copy out under a mutex. Input ports register with their owner, and a message, sent directly or
 * by the script thread, goes to the receiver of every port open on that device.
 */
#include "platform/testing/fake_midi.h"

#include <algorithm>

namespace platform::midi {

class FakeMidiSink::Port final : public MidiOutPort {
public:
    Port(FakeMidiSink& owner, std::size_t device) : owner_(owner), device_(device) { ++owner_.openPorts_; }
    ~Port() override { --owner_.openPorts_; }

    void send(ClockTime due, std::span<const std::uint8_t> message) override {
        // Read before the mutex is taken, so that waiting for another port's send does not shift
        // the time. Entries of ports that send at once may therefore be stored out of time order.
        const ClockTime at = owner_.clock_.now();
        std::lock_guard lock(owner_.mutex_);
        owner_.sent_.push_back(Sent{device_, at, due, {message.begin(), message.end()}});
    }
    MMRESULT setVolume(DWORD volume) override {
        std::lock_guard lock(owner_.mutex_);
        owner_.volumes_.push_back(volume);
        return MMSYSERR_NOERROR;
    }
    bool keepsBuffers() const override { return owner_.keep_; }
    void buffersHeld(std::size_t count) override {
        std::size_t most = owner_.mostHeld_.load();
        // Raises the shared maximum without a lock. A failed exchange reloads most: with 3 stored
        // and a count of 5, another port that stores 6 first makes the exchange fail, most becomes
        // 6 and the loop ends.
        while (count > most && !owner_.mostHeld_.compare_exchange_weak(most, count)) {
        }
    }

private:
    FakeMidiSink& owner_;
    std::size_t device_;
};

FakeMidiSink::FakeMidiSink(Clock& clock, std::vector<std::string> names) : clock_(clock), names_(std::move(names)) {}

FakeMidiSink::~FakeMidiSink() = default;

MMRESULT FakeMidiSink::outputCaps(std::size_t index, MIDIOUTCAPS& caps) const {
    if (index >= names_.size()) return MMSYSERR_BADDEVICEID;
    std::lock_guard lock(mutex_);
    if (capsFail_.count(index)) return MMSYSERR_NODRIVER;
    caps = MIDIOUTCAPS{};
    caps.szPname = names_[index];
    return MMSYSERR_NOERROR;
}

MMRESULT FakeMidiSink::openOutput(std::size_t index, std::unique_ptr<MidiOutPort>& port) {
    if (index >= names_.size()) return MMSYSERR_BADDEVICEID;
    // Read once, so that the code tested is the code returned even if a test changes it meanwhile.
    if (const MMRESULT refused = refuse_) return refused;
    port = std::make_unique<Port>(*this, index);
    return MMSYSERR_NOERROR;
}

std::vector<FakeMidiSink::Sent> FakeMidiSink::sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

void FakeMidiSink::clearSent() {
    std::lock_guard lock(mutex_);
    sent_.clear();
}

void FakeMidiSink::failCaps(std::size_t index) {
    std::lock_guard lock(mutex_);
    capsFail_.insert(index);
}

std::vector<DWORD> FakeMidiSink::volumes() const {
    std::lock_guard lock(mutex_);
    return volumes_;
}

class FakeMidiInput::Port final : public MidiInPort {
public:
    Port(FakeMidiInput& owner, std::size_t device, MidiInputReceiver& receiver)
        : owner_(owner), device_(device), receiver_(receiver) {
        std::lock_guard lock(owner_.mutex_);
        owner_.ports_.push_back(this);
    }
    ~Port() override {
        // Waits for a send() in progress, so a receiver is not called once its port is gone. The
        // mutex is not recursive: a receiver must not open or close a port of this owner from
        // within receive().
        std::lock_guard lock(owner_.mutex_);
        std::erase(owner_.ports_, this);
    }

    std::size_t device() const { return device_; }
    MidiInputReceiver& receiver() const { return receiver_; }

private:
    FakeMidiInput& owner_;
    std::size_t device_;
    MidiInputReceiver& receiver_;
};

FakeMidiInput::FakeMidiInput(Clock& clock, std::vector<std::string> names)
    : clock_(clock), names_(std::move(names)), scriptWake_(clock) {}

FakeMidiInput::~FakeMidiInput() { stopScript(); }

MMRESULT FakeMidiInput::inputCaps(std::size_t index, MIDIINCAPS& caps) const {
    if (index >= names_.size()) return MMSYSERR_BADDEVICEID;
    std::lock_guard lock(mutex_);
    if (capsFail_.count(index)) return MMSYSERR_NODRIVER;
    caps = MIDIINCAPS{};
    caps.szPname = names_[index];
    return MMSYSERR_NOERROR;
}

MMRESULT FakeMidiInput::openInput(std::size_t index, MidiInputReceiver& receiver, std::unique_ptr<MidiInPort>& port) {
    if (index >= names_.size()) return MMSYSERR_BADDEVICEID;
    if (const MMRESULT refused = refuse_) return refused;
    port = std::make_unique<Port>(*this, index, receiver);
    return MMSYSERR_NOERROR;
}

void FakeMidiInput::send(std::size_t device, std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);  // a port closing waits for its receiver to return
    for (Port* port : ports_)
        if (port->device() == device) port->receiver().receive(bytes);
}

void FakeMidiInput::stopScript() {
    {
        // Without the mutex the flag could be set between the script thread's check and its wait,
        // and the wake would be missed.
        std::lock_guard lock(scriptMutex_);
        scriptStop_ = true;
    }
    scriptWake_.notifyAll();
    // Joined without holding scriptMutex_, which the thread needs in order to see the flag.
    if (script_.joinable()) script_.join();
    std::lock_guard lock(scriptMutex_);
    scriptStop_ = false;
}

void FakeMidiInput::play(std::size_t device, std::vector<Scripted> script) {
    stopScript();
    scriptDone_ = false;
    // Entries count from here, not from each other: with a start of 1000 ms, entries after 100 and
    // 250 ms go out at 1100 and 1250 ms.
    const ClockTime start = clock_.now();
    script_ = ClockThread(clock_, [this, device, start, script = std::move(script)] {
        for (const Scripted& s : script) {
            std::unique_lock lock(scriptMutex_);
            while (!scriptStop_ && clock_.now() < start + s.after) scriptWake_.waitUntil(lock, start + s.after);
            if (scriptStop_) break;
            // Released so that stopScript() can raise the flag while a receiver is busy.
            lock.unlock();
            send(device, s.bytes);
        }
        // Reached after a stop as well as after the last entry.
        scriptDone_ = true;
    });
}

bool FakeMidiInput::scriptDone() const { return scriptDone_; }

void FakeMidiInput::failCaps(std::size_t index) {
    std::lock_guard lock(mutex_);
    capsFail_.insert(index);
}

int FakeMidiInput::openPorts() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(ports_.size());
}

}  // namespace platform::midi
