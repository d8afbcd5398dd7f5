/*
 * Lists the ports of one MIDI system through RtMidi and opens them as port objects. The
 * constructor reads the names with two short-lived clients. An index given later selects one of
 * those names, and opening makes a new client and looks the name up again, because port numbers
 * may have shifted since. RtMidi's errors set a flag belonging to the client, which is checked
 * along with the port's state before a port is handed out. Failures come back as result codes, and
 * the port argument is assigned only on success.
 */
#include "platform/midi/rtmidi_backend.h"

#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <atomic>
#include <exception>

#include "platform/midi/jack_probe.h"

namespace platform::midi {
namespace {

constexpr const char* kAlsaSequencer = "/dev/snd/seq";

RtMidi::Api apiOf(RtMidiSystem system) {
    return system == RtMidiSystem::Alsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

bool systemPresent(RtMidiSystem system) {
    return system == RtMidiSystem::Alsa ? alsaSequencerPresent() : jackServerAnswers();
}

// RtMidi reports through this instead of printing or throwing; an error marks the object failed.
void noteError(RtMidiError::Type type, const std::string&, void* failed) {
    // Warnings leave the flag alone, so they fail neither a listing nor an open.
    if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING)
        static_cast<std::atomic<bool>*>(failed)->store(true);
}

template <class Midi>
std::vector<std::string> portNames(Midi& midi) {
    std::vector<std::string> names;
    const unsigned count = midi.getPortCount();
    for (unsigned i = 0; i < count; ++i) names.push_back(midi.getPortName(i));
    return names;
}

// The index of the port with this name now; -1 when it is gone.
template <class Midi>
long findPort(Midi& midi, const std::string& name) {
    // With duplicate names the lowest index wins: two ports of the same name at 0 and 2 both give
    // 0.
    const unsigned count = midi.getPortCount();
    for (unsigned i = 0; i < count; ++i)
        if (midi.getPortName(i) == name) return static_cast<long>(i);
    return -1;
}

class OutPort final : public MidiOutPort {
public:
    explicit OutPort(std::unique_ptr<RtMidiOut> midi, std::unique_ptr<std::atomic<bool>> failed)
        : midi_(std::move(midi)), failed_(std::move(failed)) {}
    void send(ClockTime, std::span<const std::uint8_t> message) override {
        // The due time is not used: the message goes out when the call is made, so the caller has
        // to do the waiting.
        midi_->sendMessage(message.data(), message.size());
    }

private:
    std::unique_ptr<RtMidiOut> midi_;
    std::unique_ptr<std::atomic<bool>> failed_;  // the error callback's flag; outlives midi_
};

class InPort final : public MidiInPort {
public:
    InPort(std::unique_ptr<RtMidiIn> midi, std::unique_ptr<std::atomic<bool>> failed)
        : midi_(std::move(midi)), failed_(std::move(failed)) {}
    ~InPort() override {
        // Closed while the callback is still set; in the other order, a message arriving in
        // between would go to RtMidi's own queue instead of the receiver.
        midi_->closePort();
        midi_->cancelCallback();
    }

    // RtMidi hands back the bare pointer given to setCallback, so the receiver must live as long
    // as the port. The time since the previous message is dropped.
    static void arrived(double, std::vector<unsigned char>* message, void* receiver) {
        if (message) static_cast<MidiInputReceiver*>(receiver)->receive(*message);
    }

private:
    std::unique_ptr<RtMidiIn> midi_;
    std::unique_ptr<std::atomic<bool>> failed_;
};

}  // namespace

// A device that exists but that this user may not both read and write counts as missing.
bool alsaSequencerPresent() { return ::access(kAlsaSequencer, R_OK | W_OK) == 0; }

RtMidiBackend::RtMidiBackend(RtMidiSystem system, std::string clientName)
    : system_(system), clientName_(std::move(clientName)) {
    // Both lists then stay empty, and each index is refused with MMSYSERR_BADDEVICEID.
    if (!systemPresent(system_)) return;
    try {
        // Declared before the two clients, so it is destroyed after them and their pointer to it
        // stays valid.
        std::atomic<bool> failed{false};
        RtMidiOut out(apiOf(system_), clientName_);
        out.setErrorCallback(noteError, &failed);
        outputs_ = portNames(out);
        RtMidiIn in(apiOf(system_), clientName_);
        in.setErrorCallback(noteError, &failed);
        inputs_ = portNames(in);
        // An error in either listing empties both, so a partial list is not offered.
        if (failed) {
            outputs_.clear();
            inputs_.clear();
        }
    } catch (const std::exception&) {
        outputs_.clear();
        inputs_.clear();
    }
}

MMRESULT RtMidiBackend::outputCaps(std::size_t index, MIDIOUTCAPS& caps) const {
    if (index >= outputs_.size()) return MMSYSERR_BADDEVICEID;
    caps = MIDIOUTCAPS{};
    caps.szPname = outputs_[index];
    caps.wTechnology = MOD_MIDIPORT;
    caps.dwSupport = MIDICAPS_STREAM;
    return MMSYSERR_NOERROR;
}

MMRESULT RtMidiBackend::inputCaps(std::size_t index, MIDIINCAPS& caps) const {
    if (index >= inputs_.size()) return MMSYSERR_BADDEVICEID;
    caps = MIDIINCAPS{};
    caps.szPname = inputs_[index];
    return MMSYSERR_NOERROR;
}

MMRESULT RtMidiBackend::openOutput(std::size_t index, std::unique_ptr<MidiOutPort>& port) {
    if (index >= outputs_.size()) return MMSYSERR_BADDEVICEID;
    // The system may have gone since the ports were listed: a listed port that can't be reached
    // now gives MIDIERR_NODEVICE, an index outside the list MMSYSERR_BADDEVICEID.
    if (!systemPresent(system_)) return MIDIERR_NODEVICE;
    try {
        // On the heap because RtMidi keeps its address, which must not change when ownership moves
        // into the port object.
        auto failed = std::make_unique<std::atomic<bool>>(false);
        auto midi = std::make_unique<RtMidiOut>(apiOf(system_), clientName_);
        midi->setErrorCallback(noteError, failed.get());
        const long at = findPort(*midi, outputs_[index]);
        if (at < 0) return MIDIERR_NODEVICE;
        midi->openPort(static_cast<unsigned>(at), clientName_ + " out");
        // With an error callback set, RtMidi does not throw, so a failed open shows only here.
        if (*failed || !midi->isPortOpen()) return MMSYSERR_ERROR;
        port = std::make_unique<OutPort>(std::move(midi), std::move(failed));
        return MMSYSERR_NOERROR;
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so its handler has to come before the general one.
        return MMSYSERR_NOMEM;
    } catch (const std::exception&) {
        return MMSYSERR_ERROR;
    }
}

MMRESULT RtMidiBackend::openInput(std::size_t index, MidiInputReceiver& receiver, std::unique_ptr<MidiInPort>& port) {
    if (index >= inputs_.size()) return MMSYSERR_BADDEVICEID;
    if (!systemPresent(system_)) return MIDIERR_NODEVICE;
    try {
        auto failed = std::make_unique<std::atomic<bool>>(false);
        auto midi = std::make_unique<RtMidiIn>(apiOf(system_), clientName_);
        midi->setErrorCallback(noteError, failed.get());
        const long at = findPort(*midi, inputs_[index]);
        if (at < 0) return MIDIERR_NODEVICE;
        // RtMidi also drops timing and active sensing by default; the two false arguments let them
        // through.
        midi->ignoreTypes(true, false, false);  // system exclusive input is not taken
        // Set before the port opens, so that the first messages reach the receiver and are not
        // queued inside RtMidi.
        midi->setCallback(InPort::arrived, &receiver);
        midi->openPort(static_cast<unsigned>(at), clientName_ + " in");
        if (*failed || !midi->isPortOpen()) return MMSYSERR_ERROR;
        port = std::make_unique<InPort>(std::move(midi), std::move(failed));
        return MMSYSERR_NOERROR;
    } catch (const std::bad_alloc&) {
        return MMSYSERR_NOMEM;
    } catch (const std::exception&) {
        return MMSYSERR_ERROR;
    }
}

}  // namespace platform::midi
