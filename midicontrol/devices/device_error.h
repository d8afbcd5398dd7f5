// The error box of the MIDI devices: the text of the layer's result code (at most kMaxErrorText
// characters), captioned with the device's product name, or "MIDI OUTPUT" / "MIDI INPUT" when its
// capabilities cannot be read; an OK box, shown only when the host has a main window. An error that
// arises on a thread of the layer is shown on the user-interface thread. When the failing call had an
// open device, its output (or input) is reset after the box is shown or handed on.
#pragma once

#include <cstddef>

#include "platform/midi/midi_defs.h"
#include "platform/midi/midi_input.h"
#include "platform/midi/midi_output.h"

namespace plindor {

inline constexpr std::size_t kMaxErrorText = 400;

enum class MidiDirection { Output, Input };

void ShowMidiError(MMRESULT code, UINT deviceId, MidiDirection direction);
void ShowMidiError(MMRESULT code, UINT deviceId, platform::midi::HMIDIOUT open);
void ShowMidiError(MMRESULT code, UINT deviceId, platform::midi::HMIDIIN open);

}  // namespace plindor
