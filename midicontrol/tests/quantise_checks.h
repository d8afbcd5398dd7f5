// What a converted song must satisfy, checked against copies of its tracks taken before the
// conversion: used by the quantisation tests and by the MIDI file fuzz target.
//  - every note piece lies in one measure: 0 <= tick < end tick <= the measure's length;
//  - the pieces of a note (its serial number) chain in played time from the note's played start to
//    its played end, every piece but the last marked 0x01 and every piece but the first 0x02;
//  - fillers lie in one measure and never overlap a note of their measure;
//  - every other event is kept once, at its played time and before its measure's end;
//  - without triplets no note is marked 0x10.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "midicontrol/quantise/quantise_steps.h"
#include "midicontrol/song/score.h"

namespace quantise_checks {

using Tracks = std::vector<std::vector<CMidiEvent>>;

inline Tracks copyTracks(const CScore& song) {
    Tracks tracks;
    for (const auto& t : song.m_tracks) tracks.push_back(t->m_events);
    return tracks;
}

inline std::string describe(const CMidiEvent& e) {
    std::ostringstream s;
    s << "type " << e.m_nType << " serial " << e.m_nSerial << " at " << e.m_lMeasID << ":" << e.m_lTime << "+" << e.m_lDelay
      << " to " << e.m_lEndMeasID << ":" << e.m_lEndTime << "+" << e.m_lEndDelay << " status 0x" << std::hex << e.m_nStatus;
    return s.str();
}

// An empty string when the song converted from `before` keeps every rule above; else the first fault.
inline std::string checkConverted(const CScore& song, const Tracks& before, bool triplets) {
    const plindor::quantise::MeasureMap measures(song);
    const auto playedStart = [&](const CMidiEvent& e) { return measures.start(e.m_lMeasID) + e.m_lTime + e.m_lDelay; };
    const auto playedEnd = [&](const CMidiEvent& e) { return measures.start(e.m_lEndMeasID) + e.m_lEndTime + e.m_lEndDelay; };
    if (static_cast<std::size_t>(song.GetTrackCount()) != before.size()) return "track count changed";
    for (std::size_t i = 0; i < before.size(); ++i) {
        const std::vector<CMidiEvent>& after = song.m_tracks[i]->m_events;
        std::map<std::uint32_t, std::vector<const CMidiEvent*>> pieces;
        std::map<std::uint32_t, const CMidiEvent*> others;
        std::map<std::int32_t, std::vector<std::pair<std::int32_t, std::int32_t>>> notesByMeasure;
        std::vector<const CMidiEvent*> fillers;
        for (const CMidiEvent& e : after) {
            const bool note = e.IsNoteOn();
            if (note || e.m_nType == MidiType::Filler) {
                if (e.m_lEndMeasID != e.m_lMeasID || e.m_lTime < 0 || e.m_lTime >= e.m_lEndTime ||
                    e.m_lEndTime > measures.length(e.m_lMeasID))
                    return "not within one measure: " + describe(e);
            }
            if (note) {
                if (!(e.m_nStatus & MidiStatus::EndKnown)) return "end not known: " + describe(e);
                if (!triplets && (e.m_nStatus & MidiStatus::Triplet)) return "triplet without the flag: " + describe(e);
                pieces[e.m_nSerial].push_back(&e);
                notesByMeasure[e.m_lMeasID].push_back({e.m_lTime, e.m_lEndTime});
            } else if (e.m_nType == MidiType::Filler) {
                if (e.m_nStatus != MidiStatus::Filler) return "filler status: " + describe(e);
                fillers.push_back(&e);
            } else if (!others.emplace(e.m_nSerial, &e).second) {
                return "event twice: " + describe(e);
            }
        }
        for (const CMidiEvent& e : before[i]) {
            if (!e.IsNoteOn()) {
                const auto it = others.find(e.m_nSerial);
                if (it == others.end()) return "event lost: " + describe(e);
                if (playedStart(*it->second) != playedStart(e)) return "event moved: " + describe(*it->second);
                if (it->second->m_lTime != e.m_lTime && it->second->m_lTime >= measures.length(e.m_lMeasID))
                    return "event past its measure: " + describe(*it->second);
                continue;
            }
            auto it = pieces.find(e.m_nSerial);
            if (it == pieces.end()) return "note lost: " + describe(e);
            std::vector<const CMidiEvent*>& ps = it->second;
            std::stable_sort(ps.begin(), ps.end(), [&](const CMidiEvent* a, const CMidiEvent* b) {
                if (a->m_lMeasID != b->m_lMeasID) return a->m_lMeasID < b->m_lMeasID;
                if (a->m_lTime != b->m_lTime) return a->m_lTime < b->m_lTime;
                return playedStart(*a) < playedStart(*b);
            });
            // A note whose end was not known ends at the end of the song's last measure.
            const std::int64_t end = (e.m_nStatus & MidiStatus::EndKnown)
                                         ? playedEnd(e)
                                         : measures.start(measures.lastMeasure()) + measures.length(measures.lastMeasure());
            if (playedStart(*ps.front()) != playedStart(e)) return "played start moved: " + describe(*ps.front());
            if (playedEnd(*ps.back()) != end) return "played end moved: " + describe(*ps.back());
            for (std::size_t k = 0; k < ps.size(); ++k) {
                const bool tied = ps[k]->m_nStatus & MidiStatus::TiedOn;
                const bool continues = ps[k]->m_nStatus & MidiStatus::Continues;
                if (tied != (k + 1 < ps.size())) return "0x01 wrong: " + describe(*ps[k]);
                if (continues != (k > 0)) return "0x02 wrong: " + describe(*ps[k]);
                if (k + 1 < ps.size() && playedEnd(*ps[k]) != playedStart(*ps[k + 1]))
                    return "pieces do not abut: " + describe(*ps[k]) + " / " + describe(*ps[k + 1]);
            }
        }
        // Fillers against the notes of their measure: the longest end among notes starting before the filler ends.
        std::map<std::int32_t, std::vector<std::int32_t>> longestEnd;
        for (auto& [m, spans] : notesByMeasure) {
            std::sort(spans.begin(), spans.end());
            std::vector<std::int32_t>& ends = longestEnd[m];
            for (const auto& span : spans) ends.push_back(std::max(span.second, ends.empty() ? span.second : ends.back()));
        }
        for (const CMidiEvent* f : fillers) {
            const auto it = notesByMeasure.find(f->m_lMeasID);
            if (it == notesByMeasure.end()) return "filler in a measure without notes: " + describe(*f);
            const auto& spans = it->second;
            const auto past = std::lower_bound(spans.begin(), spans.end(), std::pair{f->m_lEndTime, INT32_MIN});
            if (past != spans.begin() && longestEnd[f->m_lMeasID][static_cast<std::size_t>(past - spans.begin()) - 1] > f->m_lTime)
                return "filler over a note: " + describe(*f);
        }
    }
    return {};
}

}  // namespace quantise_checks
