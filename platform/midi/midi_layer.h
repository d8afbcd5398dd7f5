// The MIDI layer: the system's MIDI output, stream and input calls over a list of back ends.
//
// Device numbers: the output (and input) devices of the back ends in their order, counted once when the
// layer is made and fixed for its life. A device is open at most once (MMSYSERR_ALLOCATED otherwise),
// either as a plain output or as a stream; the output calls also take a stream's handle.
// Handles are numbers never reused in a layer: a stale handle gives MMSYSERR_INVALHANDLE.
//
// Threads: every call may come from any thread, also from the layer's own callbacks. Each open stream
// has a scheduler thread and each open input a delivery thread (midi_output.h, midi_input.h); both
// take part in the layer's clock. No callback of a device comes after its close returns.
//
// The program's layer (currentMidiLayer) has the back ends built-in synthesizer, ALSA ports, JACK ports,
// in that order; tests and the render mode install their own.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/midi/midi_backend.h"
#include "platform/midi/midi_input.h"
#include "platform/midi/midi_output.h"

namespace platform::midi {

class MidiLayer {
public:
    // The back ends are not owned and must outlive the layer.
    explicit MidiLayer(std::vector<MidiBackend*> backends, Clock& clock = steadyClock());
    // Closes what is still open (buffers still queued are not handed back) and ends every thread.
    ~MidiLayer();
    MidiLayer(const MidiLayer&) = delete;
    MidiLayer& operator=(const MidiLayer&) = delete;

    Clock& clock() const { return clock_; }

    UINT midiOutGetNumDevs() const { return static_cast<UINT>(outputs_.size()); }
    MMRESULT midiOutGetDevCaps(UINT id, MIDIOUTCAPS& caps) const;
    MMRESULT midiOutOpen(HMIDIOUT* handle, UINT id, MidiOutProc callback = nullptr, DWORD_PTR instance = 0);
    MMRESULT midiOutClose(HMIDIOUT handle);
    MMRESULT midiOutShortMsg(HMIDIOUT handle, DWORD message);
    // Hands back a stream's buffers and ends the notes still sounding.
    MMRESULT midiOutReset(HMIDIOUT handle);
    // Low 16 bits left, high 16 bits right (0xFFFF full); MMSYSERR_NOTSUPPORTED where the device has none.
    MMRESULT midiOutSetVolume(HMIDIOUT handle, DWORD volume);
    MMRESULT midiOutPrepareHeader(HMIDIOUT handle, MIDIHDR* header);
    MMRESULT midiOutUnprepareHeader(HMIDIOUT handle, MIDIHDR* header);

    // A stream opens paused, with tempo 500000 and division 96.
    MMRESULT midiStreamOpen(HMIDISTRM* handle, UINT id, MidiOutProc callback, DWORD_PTR instance);
    // MIDIERR_STILLPLAYING while the stream holds buffers.
    MMRESULT midiStreamClose(HMIDISTRM handle);
    MMRESULT midiStreamOut(HMIDISTRM handle, MIDIHDR* header);
    MMRESULT midiStreamPause(HMIDISTRM handle);
    MMRESULT midiStreamRestart(HMIDISTRM handle);
    // Pauses, hands back every buffer, ends the sounding notes and puts the position to 0.
    MMRESULT midiStreamStop(HMIDISTRM handle);
    MMRESULT midiStreamPosition(HMIDISTRM handle, MMTIME& time);
    MMRESULT midiStreamProperty(HMIDISTRM handle, MIDIPROPTEMPO& property, DWORD flags);
    MMRESULT midiStreamProperty(HMIDISTRM handle, MIDIPROPTIMEDIV& property, DWORD flags);

    UINT midiInGetNumDevs() const { return static_cast<UINT>(inputs_.size()); }
    MMRESULT midiInGetDevCaps(UINT id, MIDIINCAPS& caps) const;
    MMRESULT midiInOpen(HMIDIIN* handle, UINT id, MidiInProc callback, DWORD_PTR instance);
    MMRESULT midiInClose(HMIDIIN handle);
    MMRESULT midiInStart(HMIDIIN handle);
    MMRESULT midiInStop(HMIDIIN handle);
    MMRESULT midiInReset(HMIDIIN handle);

private:
    struct Device {
        MidiBackend* backend;
        std::size_t index;
    };
    struct OpenOutput {
        std::shared_ptr<OutputDevice> device;
        UINT id;
    };
    struct OpenInput {
        std::shared_ptr<InputDevice> device;
        UINT id;
    };

    std::shared_ptr<OutputDevice> output(HMIDIOUT handle) const;
    std::shared_ptr<InputDevice> input(HMIDIIN handle) const;
    MMRESULT openOutput(HMIDIOUT* handle, UINT id, bool stream, MidiOutProc callback, DWORD_PTR instance);
    // Frees the devices closed from their own callbacks whose threads have ended (mutex_ held).
    void reapLocked();

    Clock& clock_;
    std::vector<Device> outputs_;
    std::vector<Device> inputs_;

    mutable std::mutex mutex_;
    std::uint32_t nextHandle_ = 1;
    std::map<std::uint32_t, OpenOutput> openOutputs_;
    std::map<std::uint32_t, OpenInput> openInputs_;
    std::vector<bool> outputBusy_;
    std::vector<bool> inputBusy_;
    std::vector<std::shared_ptr<OutputDevice>> closingOutputs_;
    std::vector<std::shared_ptr<InputDevice>> closingInputs_;
};

// The layer's state: set by the program (SoundFont) and by tests or a render run (layer).
struct MidiContext {
    MidiLayer* layer = nullptr;  // not owned; null: the program's layer
    std::string soundFont;       // the General MIDI SoundFont the program names; empty: the system's

    void reset() { *this = MidiContext{}; }
};
MidiContext& midiContext();
// A shared library that carries its own copy of this layer (a component module the program loads) uses
// the program's state from here on: midiContext() answers with it, so the program's SoundFont and
// installed layer reach the module. Null goes back to the copy's own state.
void useProgramMidiContext(MidiContext* program);
// The installed layer, or the program's, made on first use (its device numbers then hold for the run).
MidiLayer& currentMidiLayer();

}  // namespace platform::midi
