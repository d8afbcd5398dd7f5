// Songs for the quantisation tests: measures of given signatures, notes as the file reader leaves them
// (end known, delays 0), and seeded random songs of chords, overlaps and notes over bar lines.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "midicontrol/song/score.h"

namespace quantise_test {

struct Signature {
    int numerator;
    int denominator;
};

// Replaces the song's measures by measures of these signatures (division as set).
inline void setMeasures(CScore& song, const std::vector<Signature>& signatures) {
    song.m_meases.clear();
    song.m_pCurMeas = nullptr;
    for (std::size_t i = 0; i < signatures.size(); ++i) {
        CMeas* meas = song.SelectMeas(static_cast<std::int32_t>(i));
        meas->SetTimeSign(static_cast<std::uint8_t>(signatures[i].numerator),
                          static_cast<std::uint8_t>(signatures[i].denominator), 24, true);
    }
}

// A note of channel 0 from m:t to em:et, its end known.
inline CMidiEvent note(std::int32_t m, std::int32_t t, std::int32_t em, std::int32_t et, int key = 60) {
    CMidiEvent e;
    e.m_nType = MidiType::NoteOn;
    e.m_lShortMsg = noteOnMsg(0, key, 100);
    e.m_lReleaseMsg = noteOffMsg(0, key, 0);
    e.m_lMeasID = m;
    e.m_lTime = t;
    e.m_lEndMeasID = em;
    e.m_lEndTime = et;
    e.m_nStatus = MidiStatus::EndKnown;
    return e;
}

// The measure and tick of an absolute tick; past the last measure, the last one's length repeats.
inline std::pair<std::int32_t, std::int32_t> place(const CScore& song, std::int64_t tick) {
    std::int32_t m = 0;
    for (;; ++m) {
        const CMeas* meas = song.GetMeas(std::min(m, song.GetMeasNum() - 1));
        if (tick < meas->m_lWholeCount) return {m, static_cast<std::int32_t>(tick)};
        tick -= meas->m_lWholeCount;
    }
}

// A random song: measures of 3/4, 4/4, 6/8, 7/8 and 12/8; in each of two tracks, chords of one to
// three notes at any tick, lasting from nothing to three measures (some over the song's end, left
// open), with their note offs, program changes and tempos between them.
inline void randomSong(CScore& song, std::uint32_t seed) {
    std::mt19937 rng(seed);
    const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    constexpr std::array<Signature, 5> kSignatures = {{{3, 4}, {4, 4}, {6, 8}, {7, 8}, {12, 8}}};
    song.ResetScore();
    song.SetTimeDiv(static_cast<std::int16_t>(pick(3) == 0 ? 96 : 480));
    std::vector<Signature> signatures(static_cast<std::size_t>(4 + pick(6)));
    for (Signature& s : signatures) s = kSignatures[static_cast<std::size_t>(pick(static_cast<int>(kSignatures.size())))];
    setMeasures(song, signatures);
    std::int64_t songLength = 0;
    for (const auto& meas : song.m_meases) songLength += meas->m_lWholeCount;
    const std::int64_t longest = 3 * song.m_meases.front()->m_lWholeCount;
    for (int t = 0; t < 2; ++t) {
        CTrack& track = *song.MakeTrack(t);
        for (int c = 4 + pick(20); c > 0; --c) {
            const std::int64_t at = rng() % static_cast<std::uint64_t>(songLength);
            const auto [m, tick] = place(song, at);
            if (pick(4) == 0) {
                CMidiEvent other;
                other.m_nType = pick(2) ? MidiType::Short : MidiType::Tempo;
                other.m_lShortMsg = other.m_nType == MidiType::Short ? packShortMsg(0xC0, static_cast<std::uint8_t>(pick(128)), 0)
                                                                      : tempoMsg(400000);
                other.m_lMeasID = m;
                other.m_lTime = tick;
                track.AddEvent(std::move(other));
            }
            for (int n = 1 + pick(3); n > 0; --n) {
                const std::int64_t length = pick(5) == 0 ? 0 : 1 + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(longest));
                const int key = 40 + pick(40);
                CMidiEvent e = note(m, tick, m, tick, key);
                if (at + length >= songLength) {
                    e.m_nStatus = 0;  // never released
                    e.m_lEndMeasID = 0;
                    e.m_lEndTime = 0;
                } else {
                    const auto [em, et] = place(song, at + length);
                    e.m_lEndMeasID = em;
                    e.m_lEndTime = et;
                    e.m_lDuration = static_cast<std::int32_t>(length);
                    CMidiEvent off;
                    off.m_nType = MidiType::NoteOff;
                    off.m_lShortMsg = noteOffMsg(0, key, 0);
                    off.m_lMeasID = em;
                    off.m_lTime = et;
                    track.AddEvent(std::move(off));
                }
                track.AddEvent(std::move(e));
            }
        }
        track.SortEvents();
    }
}

}  // namespace quantise_test
