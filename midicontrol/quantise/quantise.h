// Quantisation of a song: every track's notes are put on a rhythmic grid so that the program can write
// them as notation, while the played times stay in the delays. Notes are split at bar lines, where
// notes overlap and at beat-group boundaries, triplets are found, and rest gaps are filled with type-16
// events (quantise_steps.h holds the steps and the form of their result).
//
// Each track reports "Converting the track %d ..." and the progress of its steps (0, 10, 20, 30, 40,
// 45, 48, 50, 60, 70, 80, 90, 100) to the receiver, pumping one message before each report; a track
// without notes reports 100 alone and pumps nothing. The stop request ends the conversion after the
// current step.
#pragma once

#include <atomic>
#include <cstdint>

class CScore;

namespace plindor {

class FileEvents;

struct QuantiseOptions {
    std::int32_t grid = 16;                    // note value: 4 quarter, 16 sixteenth
    bool triplets = true;
    FileEvents* events = nullptr;              // progress receiver; not owned
    const std::atomic<bool>* stop = nullptr;   // stop request
};

// Converts every track of the song. False when it stopped early (stop request) or would have made more
// events than one conversion may (quantise_steps.h, newEventBudget: by the events the song holds); the
// tracks then hold every event, partly converted.
bool ConvertSong(CScore& song, const QuantiseOptions& options);

// The last step of reading a file with post-processing: converts the song on its grid (m_nQuantNote)
// with triplets allowed, reporting to its receiver and stopped by its stop request. A conversion that
// would make too many events is refused with a message box that says so.
bool QuantiseSong(CScore& song);

// Pairs the notes of the play song (each note on gets the end and release of the event that ends it,
// duration 0), converts it on grid nQNote with triplets allowed and moves it into the file song; the
// play song is left empty. Progress goes to the file song's receiver and the file song's stop request
// (cleared first) ends the conversion; the song is moved either way. False when the conversion ended early.
bool ReQuantize(CScore& play, CScore& file, std::int16_t nQNote);

}  // namespace plindor
