// The steps of converting one track's notes. They work on Note records made from the track's note
// ons (type 2) and keep every note's played times (tick + delay, end tick + end delay, measured from
// the song's start) while they move ticks, split notes into pieces and add fillers.
//
// After the measure-line split every note lies in one measure: start and end measure equal, and
// 0 <= tick < end tick <= the measure's length. The pieces of a split note come from the same event
// (its serial number and source); every piece but the last has status 0x01, every piece but the
// first 0x02, and each piece's played end is the next piece's played start.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "midicontrol/song/midi_event.h"
#include "midicontrol/song/score.h"

class CScore;

namespace plindor::quantise {

// The song's measures as the conversion sees them. length() is at least 1 tick; a measure past the
// song's last one takes the last one's length and numerator (4 x division and 4 when the song has
// none). start() is the measure's absolute tick as the writer counts it (the lengths as held).
class MeasureMap {
public:
    explicit MeasureMap(const CScore& song);
    std::int32_t length(std::int32_t m) const;
    std::int64_t start(std::int32_t m) const;
    int numerator(std::int32_t m) const;
    // The song's last measure (0 when it has none).
    std::int32_t lastMeasure() const { return lengths_.empty() ? 0 : static_cast<std::int32_t>(lengths_.size()) - 1; }

private:
    std::vector<std::int32_t> lengths_;
    std::vector<std::int64_t> starts_;  // one more than lengths_: the end of the last measure
    std::vector<std::uint8_t> numerators_;
    std::int32_t pastLength_ = 1920;
    std::int64_t pastRawLength_ = 1920;
    int pastNumerator_ = 4;
};

inline constexpr std::uint32_t kNoSource = std::numeric_limits<std::uint32_t>::max();

// A note, a piece of one or a filler while a track is converted: the fields of its event that the
// steps read and write. source: index of the note's event in the list the conversion began with.
struct Note {
    std::int32_t m = 0;
    std::int32_t tick = 0;
    std::int32_t delay = 0;
    std::int32_t endM = 0;
    std::int32_t endTick = 0;
    std::int32_t endDelay = 0;
    std::uint32_t serial = 0;
    MidiShortMsg msg = 0;
    std::uint16_t status = 0;
    std::int16_t type = MidiType::NoteOn;
    std::uint32_t source = kNoSource;

    std::int64_t played() const { return static_cast<std::int64_t>(tick) + delay; }
    bool inOneMeasure() const { return endM == m; }
};

// The notes of a list of note ons, in its order, each its own source (into out, emptied first).
void notesOf(std::span<const CMidiEvent> noteOns, std::vector<Note>& out);

// Events one conversion of a song may add (pieces and fillers): a few notes held over thousands of
// measures, or chords of hundreds of notes with distinct ends, would otherwise grow without bound. The
// budget follows the events the song holds: kNewEventsPerEvent for each, at least kMinNewEvents (two
// notes held over every measure a song can hold), at most kMaxNewEvents.
inline constexpr std::size_t kMaxNewEvents = std::size_t{1} << 21;
inline constexpr std::size_t kMinNewEvents = std::size_t{1} << 17;
inline constexpr std::size_t kNewEventsPerEvent = 64;
std::size_t newEventBudget(std::size_t events);

// One conversion: its grid, its triplet flag and what it may still add.
struct Pass {
    Pass(const MeasureMap& measureMap, std::int32_t step, bool allowTriplets)
        : measures(measureMap), s(step), triplets(allowTriplets) {}

    const MeasureMap& measures;
    std::int32_t s;  // grid step in ticks, at least 1
    bool triplets;
    std::size_t budget = kMaxNewEvents;
    bool overBudget = false;
    std::vector<Note> scratch;  // reused by the steps that rebuild the list
    std::vector<std::int32_t> ticks;

    // Takes one new event from the budget; false (and overBudget) once it is spent.
    bool take() {
        if (budget == 0) overBudget = true;
        if (overBudget) return false;
        --budget;
        return true;
    }
};

// Grid step for the grid note value q (4 quarter, 16 sixteenth): division x 4 / q, at least 1 tick;
// a value of 0 or below quantises to single ticks.
std::int32_t gridStep(std::int32_t division, std::int32_t q);

// Beat groupings of a measure with numerator n: for durations and for splitting.
int durationGrouping(int n);
int splitGrouping(int n);

// Moves a start or an end, keeping its played time (the difference goes to the delay).
void moveStart(Note& n, std::int32_t m, std::int32_t tick, const MeasureMap& measures);
void moveEnd(Note& n, std::int32_t m, std::int32_t tick, const MeasureMap& measures);

// Orders notes by measure, then the notes of each measure by `before` (stable): counting by measure
// when the measures lie in 0 .. kMaxMeasures - 1, as they do in a song.
template <typename Less>
void sortByMeasure(std::vector<Note>& notes, Pass& pass, Less before) {
    const auto inOrder = [&](const Note& a, const Note& b) { return a.m != b.m ? a.m < b.m : before(a, b); };
    if (std::is_sorted(notes.begin(), notes.end(), inOrder)) return;
    const auto [low, high] = std::minmax_element(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.m < b.m; });
    if (low->m < 0 || high->m >= kMaxMeasures) return std::stable_sort(notes.begin(), notes.end(), inOrder);
    std::vector<std::uint32_t> starts(static_cast<std::size_t>(high->m) + 2, 0);
    for (const Note& n : notes) ++starts[static_cast<std::size_t>(n.m) + 1];
    for (std::size_t m = 1; m < starts.size(); ++m) starts[m] += starts[m - 1];
    pass.scratch.resize(notes.size());
    for (const Note& n : notes) pass.scratch[starts[static_cast<std::size_t>(n.m)]++] = n;
    notes.swap(pass.scratch);
    for (std::size_t lo = 0; lo < notes.size();) {
        std::size_t hi = lo + 1;
        while (hi < notes.size() && notes[hi].m == notes[lo].m) ++hi;
        if (hi - lo > 32) {
            std::stable_sort(notes.begin() + static_cast<std::ptrdiff_t>(lo), notes.begin() + static_cast<std::ptrdiff_t>(hi), before);
        } else {
            for (std::size_t k = lo + 1; k < hi; ++k)
                for (std::size_t j = k; j > lo && before(notes[j], notes[j - 1]); --j) std::swap(notes[j], notes[j - 1]);
        }
        lo = hi;
    }
}

// Orders notes by measure and tick only (stable): what trimming and the fillers need.
void sortByPlace(std::vector<Note>& notes, Pass& pass);

// Every note on without a known end ends at the end of the song's last measure, released by its own
// key at velocity 0, with duration 0x7FFFFFFF.
void closeOpenNotes(std::vector<CMidiEvent>& noteOns, const MeasureMap& measures);
// Start and end to the nearest grid point, a remainder of at least s - 2s/3 rounding up; a snapped
// time never passes its measure's end. A note whose start and end meet (same measure and tick) is
// widened by a step: the start goes down when it moved further than the end, else the end goes up,
// never out of the measure. A note ending on a later bar line is not widened.
void snapNotes(std::vector<Note>& notes, const Pass& pass);
// The other events of a track: only their tick is snapped, and only when it stays before the
// measure's end.
void snapOthers(std::vector<CMidiEvent>& events, const Pass& pass);
// notes sorted by place: the notes of each onset that end in the next onset's measure after its
// tick end there.
void trim(std::vector<Note>& notes);
// Splits every note at the bar lines it crosses (see the file header for the form of the pieces). A
// note on a bar line that goes on starts the next measure; an end on a bar line ends the measure
// before it; an end at most a step into the next measure ends the note's measure (into the end delay).
void splitAtMeasureLines(std::vector<Note>& notes, Pass& pass);
// notes grouped by measure, each in one measure: every note is cut at each start and end of the
// measure's notes that lies strictly inside it, so notes that sound together share starts and ends.
// The first piece keeps the note's start delay, the last its end delay; the cuts have delays 0.
void splitOverlaps(std::vector<Note>& notes, Pass& pass);
// notes grouped by measure: ends on the beat grid of each measure, triplets where allowed.
void quantiseDurations(std::vector<Note>& notes, Pass& pass);
// notes sorted by place: type-16 rest gaps between the onsets of each measure that holds any
// (appended; each takes the next serial number of the module). An onset's gap begins after its
// longest note.
void addFillers(std::vector<Note>& notes, Pass& pass);
// Splits notes at beat-group boundaries (not triplet notes, not in measures of numerator 3, nor where
// the grouping is 5 or more, which gives no group length).
void splitAtBeatGroups(std::vector<Note>& notes, Pass& pass);

// The triplet test of window [a, b) over one measure's notes (false when triplets are not allowed).
// On success the notes of each third (by played time) are placed on it and marked 0x10.
bool tripletTest(std::span<Note> measureNotes, std::int32_t a, std::int32_t b, const Pass& pass);

}  // namespace plindor::quantise
