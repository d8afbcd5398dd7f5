#include "midicontrol/quantise/quantise.h"

#include <algorithm>
#include <compare>
#include <utility>
#include <new>
#include <string>
#include <vector>

#include "midicontrol/files/left_out.h"
#include "midicontrol/quantise/quantise_steps.h"
#include "midicontrol/song/score.h"
#include "platform/ui/message_box.h"

namespace plindor {
namespace {

using namespace quantise;

class Converter {
public:
    Converter(const QuantiseOptions& options, Pass& pass) : options_(options), pass_(pass) {}

    // The note pipeline on one track's notes; false when stopped or over budget. Where a step only
    // needs the notes grouped by measure and tick they are sorted by place alone, and sorts that could
    // only reorder the notes of one place are left out: no step depends on that order, and the track
    // is put in the event order at the end.
    bool run(std::vector<Note>& notes) {
        if (!report(0)) return false;
        snapNotes(notes, pass_);
        if (!report(10)) return false;
        sortByPlace(notes, pass_);
        if (!report(20)) return false;
        trim(notes);
        if (!report(30)) return false;
        splitAtMeasureLines(notes, pass_);
        if (!report(40)) return false;
        sortByPlace(notes, pass_);
        trim(notes);
        if (!report(45) || !report(48)) return false;
        splitOverlaps(notes, pass_);
        if (!report(50)) return false;
        quantiseDurations(notes, pass_);
        if (!report(60)) return false;
        sortByPlace(notes, pass_);
        trim(notes);
        if (!report(70) || !report(80)) return false;
        addFillers(notes, pass_);
        if (!report(90)) return false;
        splitAtBeatGroups(notes, pass_);
        return report(100);
    }

    bool stopped() const { return options_.stop && options_.stop->load(); }

    // A track without notes has no steps to run: it reports its end alone, pumping no message, so that
    // a file of thousands of empty tracks costs what they hold.
    bool finishedAlone() {
        if (options_.events) options_.events->UpdateProgress(100);
        return !stopped() && !pass_.overBudget;
    }

private:
    bool report(std::int16_t percent) {
        if (options_.events) {
            options_.events->pumpOneMessage();
            options_.events->UpdateProgress(percent);
        }
        return !stopped() && !pass_.overBudget;
    }

    const QuantiseOptions& options_;
    Pass& pass_;
};

// The first keys of the event order (SortEvents): measure, tick, played time, beat markers first,
// serial number. Note ons at one place then go by their ends (endOrder).
struct PlaceKey {
    std::int32_t m;
    std::int32_t tick;
    std::int64_t played;
    bool notMarker;
    std::uint32_t serial;
    auto operator<=>(const PlaceKey&) const = default;
};

PlaceKey keyOf(const CMidiEvent& e) { return {e.m_lMeasID, e.m_lTime, e.playedTime(), !e.IsBeatMarker(), e.m_nSerial}; }
PlaceKey keyOf(const Note& n) { return {n.m, n.tick, n.played(), true, n.serial}; }

// Orders notes by the first keys of the event order.
void sortByKey(std::vector<Note>& notes, Pass& pass) {
    sortByMeasure(notes, pass, [](const Note& a, const Note& b) { return keyOf(a) < keyOf(b); });
}

// (end measure, end tick + end delay); an end not known comes last.
std::pair<std::int64_t, std::int64_t> endKey(const CMidiEvent& e) {
    if (!(e.m_nStatus & MidiStatus::EndKnown)) return {INT64_MAX, INT64_MAX};
    return {e.m_lEndMeasID, static_cast<std::int64_t>(e.m_lEndTime) + e.m_lEndDelay};
}

// The track's events again, in the event order: the other events (moved) and the converted notes, each
// piece a copy of its source event. Two events never share the first keys (a serial number is shared
// only by the pieces of one note, and those lie apart), so merging by them is the stable sort.
void assemble(CTrack& track, std::vector<CMidiEvent>& others, const std::vector<CMidiEvent>& sources, std::vector<Note>& notes,
              Pass& pass) {
    const auto byKey = [](const CMidiEvent& a, const CMidiEvent& b) { return keyOf(a) < keyOf(b); };
    if (!std::is_sorted(others.begin(), others.end(), byKey)) std::stable_sort(others.begin(), others.end(), byKey);
    sortByKey(notes, pass);
    CMidiEvent filler;
    filler.m_nType = MidiType::Filler;
    std::vector<CMidiEvent> events;
    events.reserve(others.size() + notes.size());
    std::size_t i = 0;
    for (const Note& n : notes) {
        const PlaceKey key = keyOf(n);
        while (i < others.size() && keyOf(others[i]) < key) events.push_back(std::move(others[i++]));
        CMidiEvent& e = events.emplace_back(n.source == kNoSource ? filler : sources[n.source]);
        e.m_lMeasID = n.m;
        e.m_lTime = n.tick;
        e.m_lDelay = n.delay;
        e.m_lEndMeasID = n.endM;
        e.m_lEndTime = n.endTick;
        e.m_lEndDelay = n.endDelay;
        e.m_nStatus = n.status;
        e.m_nSerial = n.serial;
    }
    while (i < others.size()) events.push_back(std::move(others[i++]));
    // Runs of note ons at one place go by their ends (stable).
    const auto samePlace = [](const CMidiEvent& a, const CMidiEvent& b) {
        return b.IsNoteOn() && a.m_lMeasID == b.m_lMeasID && a.m_lTime == b.m_lTime && a.m_lDelay == b.m_lDelay;
    };
    for (std::size_t run = 0; run + 1 < events.size(); ++run) {
        if (!events[run].IsNoteOn() || !samePlace(events[run], events[run + 1])) continue;
        std::size_t end = run + 2;
        while (end < events.size() && samePlace(events[run], events[end])) ++end;
        for (std::size_t k = run + 1; k < end; ++k)  // runs are chords: few notes
            for (std::size_t j = k; j > run && endKey(events[j]) < endKey(events[j - 1]); --j) std::swap(events[j], events[j - 1]);
        run = end - 1;
    }
    track.m_events = std::move(events);
}

// Pairing without timing: each note on gets the end and release of the event that ends it.
void pairNotes(CTrack& track) {
    track.SortEvents();
    NoteWorkTable& table = track.noteTable();
    table.pending.fill(0);
    for (std::size_t i = 0; i < track.m_events.size(); ++i) {
        const CMidiEvent& e = track.m_events[i];
        if (e.m_nType != MidiType::NoteOn && e.m_nType != MidiType::NoteOff) continue;
        const int channel = msgChannel(e.m_lShortMsg);
        const int key = msgData1(e.m_lShortMsg);
        const std::size_t slot = NoteWorkTable::slot(channel, key);
        if (table.pending[slot]) {
            CMidiEvent& on = track.m_events[static_cast<std::size_t>(table.eventIndex[slot])];
            on.m_lReleaseMsg = e.m_nType == MidiType::NoteOff ? e.m_lShortMsg : noteOffMsg(channel, key, 0);
            on.m_lEndMeasID = e.m_lMeasID;
            on.m_lEndTime = e.m_lTime;
            on.m_lEndDelay = e.m_lDelay;
            on.m_lDuration = 0;
            on.m_nStatus |= MidiStatus::EndKnown;
            table.pending[slot] = 0;
        }
        if (e.m_nType == MidiType::NoteOn) {
            table.pending[slot] = 1;
            table.eventIndex[slot] = static_cast<std::int32_t>(i);
        }
    }
}

std::size_t eventCount(const CScore& song) {
    std::size_t events = 0;
    for (const auto& track : song.m_tracks) events += track->m_events.size();
    return events;
}

}  // namespace

bool ConvertSong(CScore& song, const QuantiseOptions& options) {
    const MeasureMap measures(song);
    Pass pass{measures, gridStep(song.GetDivision(), options.grid), options.triplets};
    pass.budget = newEventBudget(eventCount(song));
    Converter converter(options, pass);
    std::vector<CMidiEvent> sources;  // kept from track to track with their room
    std::vector<CMidiEvent> others;
    std::vector<Note> notes;
    for (std::int32_t i = 0; i < song.GetTrackCount(); ++i) {
        if (options.events) options.events->OutMsg("Converting the track " + std::to_string(i + 1) + " ...");
        if (converter.stopped()) return false;
        CTrack& track = *song.GetTrack(i);
        track.m_lQuantFirstMeas = 0;
        track.m_lQuantLastMeas = song.GetMeasNum();
        sources.clear();
        others.clear();
        for (CMidiEvent& e : track.m_events) (e.IsNoteOn() ? sources : others).push_back(std::move(e));
        snapOthers(others, pass);
        closeOpenNotes(sources, measures);
        notesOf(sources, notes);
        const bool done = notes.empty() ? converter.finishedAlone() : converter.run(notes);
        assemble(track, others, sources, notes, pass);
        track.m_lQuantFirstMeas = -1;
        track.m_lQuantLastMeas = -1;
        if (!done) return false;
    }
    return true;
}

bool QuantiseSong(CScore& song) {
    std::size_t budget = 0;
    try {
        budget = newEventBudget(eventCount(song));
        if (ConvertSong(song, {song.m_nQuantNote, true, song.m_pEventCtrl, &song.m_fStop})) return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!song.m_fStop.load())
        platform::ui::showMessageText("The file is not read: its notes would have to be split into more than " + grouped(budget) +
                                          " pieces at bar lines and beats (notes held over thousands of measures).",
                                      platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
    return false;
}

bool ReQuantize(CScore& play, CScore& file, std::int16_t nQNote) {
    bool done = false;
    try {
        file.m_fStop.store(false);
        play.m_nQuantNote = nQNote;
        for (auto& track : play.m_tracks) pairNotes(*track);
        done = ConvertSong(play, {nQNote, true, file.m_pEventCtrl, &file.m_fStop});
    } catch (const std::bad_alloc&) {
        done = false;
    }
    file.MoveSong(play);
    return done;
}

}  // namespace plindor
