// Note names and the master volume, for the playback control dialog.
#pragma once

#include <cstdint>
#include <string_view>

namespace partivona {

inline constexpr std::uint8_t kNotANoteName = 255;

// The MIDI key of a note name: a letter A-G (either case), an optional "#", an optional "-" and one octave
// digit 0-8 (after "-" the octave is negative), looked up among the twelve pitch names of strings 42777 to
// 42788 (C, C#, D ... B when the table has none): octave x 12 + 12 + pitch index. 255 for anything else, an
// octave below -2 or a key outside 0..127. "C4" is 60, "C-1" is 0.
std::uint8_t NoteNameToMidiKey(std::string_view name);

// Measures the master volume into the application's value: the average of the channels of the system
// mixer's speaker volume. Without a mixer, or when the mixer fails, the value is kept.
void ReadMasterVolume();

}  // namespace partivona
