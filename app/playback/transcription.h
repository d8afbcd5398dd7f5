// The recording transcription: the MIDI events recorded into a range of measures become notes, rests and
// ties on the recording staff.
//
// TranscribeEvents runs the passes on a plain event list (control events set apart, notes paired, start and
// end quantised to the grid, split at bar lines and beat groups, triplets found, durations made regular,
// gaps filled with rests). TranscribeRecording then writes the result into the engine document.
//
// Decisions: a note-off without its note-on starts at tick 0 of the recorded range's first measure; the
// chord alignment treats every onset group (each group is aligned to the end of its first event and a tied
// event is split where the next group starts). A measure played again keeps its first pass. No Qt.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/shell/guess_item.h"

class CKvDoc;
class CKvMsg;

namespace partivona {

struct MeasureSignature {
    int beats = 4;  // numerator
    int unit = 4;   // denominator
};

struct TranscriptionSetup {
    int noteKind = 3;          // grid: 1 whole ... 8 (m_nRecordNoteKind)
    int ticksPerQuarter = 480; // T, the time division of the score
    std::int32_t first = -1;   // recorded range, measure numbers
    std::int32_t last = -1;
    // The time signature of a measure number.
    std::function<MeasureSignature(std::int32_t measure)> signature;
};

struct TranscribedEvents {
    std::vector<tagGuessItem> notes;     // notes and rests (flag 0x40), in the order they are written
    std::vector<tagGuessItem> controls;  // events that are not notes, as recorded
};

// Grid step q = 4T / 2^(k - 1) (k clamped to 1..8), at least 1.
std::int32_t GridStep(int noteKind, int ticksPerQuarter);
// Ticks of measure with that signature: T * n * 4 / u.
std::int32_t MeasureTicks(int ticksPerQuarter, MeasureSignature signature);

// The passes, steps 3 to 19. An empty recorded range gives nothing.
TranscribedEvents TranscribeEvents(std::vector<tagGuessItem> events, const TranscriptionSetup& setup);

// The stable order of the passes: measure, start, recorded start, recorded end.
bool CompareRecordedEvents(const tagGuessItem& a, const tagGuessItem& b);
void SortRecordedEvents(std::vector<tagGuessItem>& events);

// The single passes (sorted input where the pass needs it).
void QuantiseEvents(std::vector<tagGuessItem>& events, std::int32_t q);
void TrimOverlaps(std::vector<tagGuessItem>& events);
void AlignChordNotes(std::vector<tagGuessItem>& events);

// One written value of a remaining length.
struct NoteValue {
    int index = 0;            // 1 whole, 2 half, 3 quarter ... 9 (1/256)
    bool dotted = false;
    std::int32_t length = 0;  // ticks the value takes of the remaining length
};
// The next value for remaining (which drops by it, and to 0 when less than q is left); nullopt when no
// value fits (the event then ends).
std::optional<NoteValue> NoteValueForLength(std::int32_t q, std::int32_t& remaining, bool triplet,
                                            MeasureSignature signature, int ticksPerQuarter);

// What the engine part needs of the program document.
struct RecordingTarget {
    CKvDoc& doc;
    std::vector<tagGuessItem>& events;
    std::vector<CKvMsg*>& ties;  // inserted notes that start a tie (not owned)
    std::int32_t& first;         // recorded range
    std::int32_t& last;
    int staff = -1;              // the recording staff's place in its system
    int voice = 1;               // the current voice (0 means 1)
    std::array<int, 3> tieOptions{};  // the score's tie shape options
};

// Deletes the voice's notes, rests, beams and chords (and removes its MIDI message symbols) of measures
// from..to of the staff, each measure with its undo copy, and widens the recorded range.
void ClearRecordedMeasures(RecordingTarget& target, std::int32_t from, std::int32_t to);
// The whole transcription into the engine document; nothing when the range is empty. The events and the
// tie list are emptied. Returns whether the score changed.
bool TranscribeRecording(RecordingTarget& target, int noteKind);

}  // namespace partivona
