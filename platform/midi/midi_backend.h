// What a MIDI back end gives the layer: a fixed list of output and input devices, and ports opened on
// them. The layer numbers the devices of its back ends in order and runs the streams and the input
// delivery itself; a port only sends bytes or receives them.
//
// Back ends: the built-in synthesizer (fluidsynth_backend.h), ALSA and JACK ports (rtmidi_backend.h), and
// the fakes of platform/testing (fake_midi.h).
#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "platform/core/clock.h"
#include "platform/midi/midi_defs.h"

namespace platform::midi {

// An opened output device. Calls come from one thread at a time (the layer serialises them).
class MidiOutPort {
public:
    virtual ~MidiOutPort() = default;
    // One complete message: a short message of 1-3 bytes, or a system exclusive message F0 ... F7.
    // due: when the message was to sound on the layer's clock (now, for messages sent at once).
    virtual void send(ClockTime due, std::span<const std::uint8_t> message) = 0;
    virtual MMRESULT setVolume(DWORD volume) {
        (void)volume;
        return MMSYSERR_NOTSUPPORTED;
    }
    // A driver that keeps finished stream buffers instead of handing them back (only a test fake does).
    virtual bool keepsBuffers() const { return false; }
    // The number of stream buffers the layer holds for this port, each time it changes.
    virtual void buffersHeld(std::size_t count) { (void)count; }
};

// Where an opened input port puts what arrives. Any thread; never blocks for long.
class MidiInputReceiver {
public:
    virtual ~MidiInputReceiver() = default;
    // One complete message as it arrived.
    virtual void receive(std::span<const std::uint8_t> message) = 0;
};

// An opened input device; it stops calling its receiver when destroyed.
class MidiInPort {
public:
    virtual ~MidiInPort() = default;
};

class MidiBackend {
public:
    virtual ~MidiBackend() = default;
    // The counts never change once the layer has asked for them.
    virtual std::size_t outputCount() const = 0;
    virtual std::size_t inputCount() const = 0;
    virtual MMRESULT outputCaps(std::size_t index, MIDIOUTCAPS& caps) const = 0;
    virtual MMRESULT inputCaps(std::size_t index, MIDIINCAPS& caps) const = 0;
    virtual MMRESULT openOutput(std::size_t index, std::unique_ptr<MidiOutPort>& port) = 0;
    // The receiver outlives the port.
    virtual MMRESULT openInput(std::size_t index, MidiInputReceiver& receiver, std::unique_ptr<MidiInPort>& port) = 0;
};

}  // namespace platform::midi
