// A score played through the real play control into the built-in synthesizer's render mode: the control
// module is registered in a data folder, its play control made by class id, and the song rendered on a
// manual clock into a WAV file. Optionally the export of the same score is written as a MIDI file.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class CKvDoc;

namespace playscore {

struct RenderResult {
    bool ok = false;
    std::string error;        // why it failed
    double seconds = 0;       // length rendered
    std::int64_t leadInUs = 0;  // when the score's time 0 sounds in the WAV (microseconds)
};

// The SoundFont: named, else the system's General MIDI one. dataDir is where the module is registered
// (the caller's PARTIVONA_DATA_DIR). texts: title, writer, composer, editor, copyright, sixth text.
RenderResult renderScore(CKvDoc& doc, const std::array<std::string, 6>& texts, const std::string& wavPath,
                         const std::string& midPath, const std::string& soundFont = {});

}  // namespace playscore
