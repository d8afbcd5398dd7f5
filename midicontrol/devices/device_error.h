// The error box of the MIDI devices: the text of the layer's result code (at most kMaxErrorText
// characters), captioned with the device's product name, or "MIDI OUTPUT" / "MIDI INPUT" when its
// capabilities cannot be read; an OK box, shown only when the host has a main window. An error that
// arises on a thread of the layer is shown on the user-interface thread.
#pragma once

#include <cstddef>

#include "platform/midi/midi_defs.h"

namespace plindor {

inline constexpr std::size_t kMaxErrorText = 400;

enum class MidiDirection { Output, Input };

void ShowMidiError(MMRESULT code, UINT deviceId, MidiDirection direction);

}  // namespace plindor
