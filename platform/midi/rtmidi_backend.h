// ALSA sequencer ports or JACK MIDI ports through RtMidi. The ports are listed once, when the back end is
// made; none when the system is missing: ALSA without its sequencer device, JACK when no server answers
// (RtMidi's JACK ports are not made without one). A port is found again by its name when it is opened.
#pragma once

#include <string>
#include <vector>

#include "platform/midi/midi_backend.h"

namespace platform::midi {

enum class RtMidiSystem { Alsa, Jack };

bool alsaSequencerPresent();

class RtMidiBackend final : public MidiBackend {
public:
    explicit RtMidiBackend(RtMidiSystem system, std::string clientName = "Partivona");

    std::size_t outputCount() const override { return outputs_.size(); }
    std::size_t inputCount() const override { return inputs_.size(); }
    MMRESULT outputCaps(std::size_t index, MIDIOUTCAPS& caps) const override;
    MMRESULT inputCaps(std::size_t index, MIDIINCAPS& caps) const override;
    MMRESULT openOutput(std::size_t index, std::unique_ptr<MidiOutPort>& port) override;
    MMRESULT openInput(std::size_t index, MidiInputReceiver& receiver, std::unique_ptr<MidiInPort>& port) override;

private:
    RtMidiSystem system_;
    std::string clientName_;
    std::vector<std::string> outputs_;  // port names
    std::vector<std::string> inputs_;
};

}  // namespace platform::midi
