// Seeded random songs played into the play song the way the program stages them, measure by measure:
// changing time signatures and tempos, chords and notes held over bar lines, lyrics, a 300-byte system
// exclusive message, and meta events as a file holds them. Used by the round-trip test, the fuzz
// seeds and the file benchmark.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "midicontrol/song/score.h"

namespace random_song {

// One note as the generator made it.
struct Note {
    int track;  // song track
    std::int32_t meas;
    std::int32_t tick;
    int channel;
    int key;
    int velocity;
    int release;
    std::int32_t duration;
};

struct Options {
    int measures = 12;
    int parts = 3;            // note tracks
    int notesPerMeasure = 6;  // chords per part and measure, at most
};

// The program's meta text record: type, byte count at 14-15, text from 18.
inline std::vector<std::uint8_t> textRecord(std::uint8_t type, const std::string& text) {
    std::vector<std::uint8_t> r(18 + text.size(), 0);
    r[0] = type;
    r[14] = static_cast<std::uint8_t>(text.size());
    r[15] = static_cast<std::uint8_t>(text.size() >> 8);
    std::copy(text.begin(), text.end(), r.begin() + 18);
    return r;
}

// Fills play (an empty play song) through staging; returns every note made.
inline std::vector<Note> build(CScore& play, CScore& staging, std::uint32_t seed, const Options& options = {}) {
    std::mt19937 rng(seed);
    const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    constexpr std::array<std::array<int, 2>, 6> kSignatures = {{{4, 4}, {3, 4}, {6, 8}, {2, 4}, {5, 8}, {2, 2}}};
    struct PendingOff {
        std::int64_t at;
        int part, channel, key, release;
    };
    std::vector<PendingOff> offs;
    std::vector<Note> notes;
    std::vector<std::vector<std::int64_t>> busyUntil(static_cast<std::size_t>(options.parts), std::vector<std::int64_t>(128, -1));
    std::int64_t start = 0;
    const int division = play.GetDivision();
    const auto& sig0 = kSignatures[static_cast<std::size_t>(pick(static_cast<int>(kSignatures.size())))];
    std::array<int, 2> signature = sig0;
    for (int m = 0; m < options.measures; ++m) {
        if (m == 0 || pick(4) == 0) signature = kSignatures[static_cast<std::size_t>(pick(static_cast<int>(kSignatures.size())))];
        const std::int32_t length = signature[0] * division * 4 / signature[1];
        play.SetPlayTimeToMeas(m, length);
        play.SetPakToMeas(m, static_cast<std::int16_t>(signature[0]), static_cast<std::int16_t>(signature[1]));
        staging.SelectMeas(0);
        if (m == 0 || pick(3) == 0)
            staging.AddMidiMsg(0, pick(length), tempoMsg(static_cast<std::uint32_t>(300000 + pick(600000))), {});
        if (pick(2) == 0) {
            const std::string word = "la" + std::to_string(m);
            const auto record = textRecord(5, word);
            staging.AddMidiMsg(0, pick(length), longMsgWord(static_cast<std::uint32_t>(record.size())), record);
        }
        if (m == 1) {
            std::vector<std::uint8_t> sysex(300);
            sysex[0] = 0xF0;
            for (std::size_t i = 1; i + 1 < sysex.size(); ++i) sysex[i] = static_cast<std::uint8_t>(rng() & 0x7F);
            sysex.back() = 0xF7;
            staging.AddMidiMsg(1, 0, longMsgWord(300), sysex);
        }
        for (int part = 0; part < options.parts; ++part) {
            const int channel = part == options.parts - 1 ? 9 : part;
            if (m == 0) staging.AddMidiMsg(static_cast<std::int16_t>(part), 0, packShortMsg(static_cast<std::uint8_t>(0xC0 | channel), static_cast<std::uint8_t>(pick(128)), 0), {});
            if (pick(3) == 0)
                staging.AddMidiMsg(static_cast<std::int16_t>(part), pick(length), packShortMsg(static_cast<std::uint8_t>(0xB0 | channel), 7, static_cast<std::uint8_t>(pick(128))), {});
            std::vector<std::int32_t> chordTicks;
            for (int c = pick(options.notesPerMeasure + 1); c > 0; --c) {
                const std::int32_t tick = pick(length / 60) * 60;
                // One chord per tick and track: note ons of one place keep the order of their lengths.
                if (std::find(chordTicks.begin(), chordTicks.end(), tick) != chordTicks.end()) continue;
                chordTicks.push_back(tick);
                // A chord: its notes in order of length, as the sequencer sends them.
                std::vector<std::int32_t> durations(static_cast<std::size_t>(1 + pick(3)));
                for (auto& d : durations) d = 30 + pick(3 * length);  // over bar lines
                std::sort(durations.begin(), durations.end());
                for (const std::int32_t duration : durations) {
                    const int key = 24 + pick(80);
                    auto& busy = busyUntil[static_cast<std::size_t>(part)][static_cast<std::size_t>(key)];
                    const std::int64_t on = start + tick;
                    if (busy >= on || m + 7 >= options.measures) continue;  // no overlapping key; ends in the song
                    busy = on + duration;
                    const int velocity = 1 + pick(127);
                    const int release = pick(4) == 0 ? pick(128) : 0;
                    staging.AddNoteOn(static_cast<std::int16_t>(part), static_cast<std::int16_t>(channel), tick, 0,
                                      static_cast<std::int16_t>(key), static_cast<std::int16_t>(velocity), duration);
                    offs.push_back({on + duration, part, channel, key, release});
                    notes.push_back({part + 1, m, tick, channel, key, velocity, release, duration});
                }
            }
        }
        // The releases that fall in this measure.
        std::stable_sort(offs.begin(), offs.end(), [](const PendingOff& a, const PendingOff& b) { return a.at < b.at; });
        while (!offs.empty() && offs.front().at < start + length) {
            const PendingOff off = offs.front();
            offs.erase(offs.begin());
            staging.AddNoteOff(static_cast<std::int16_t>(off.part), static_cast<std::int16_t>(off.channel),
                               static_cast<std::int32_t>(off.at - start), static_cast<std::int16_t>(off.key),
                               static_cast<std::int16_t>(off.release));
        }
        play.OneMeasToScore(staging, m);
        start += length;
    }
    // Meta events as a file holds them (key signature, sequencer data, port), in the conductor track.
    for (int m = 0; m < options.measures; m += 3) {
        CMidiEvent e;
        e.m_nType = MidiType::LongMsg;
        e.m_lMeasID = m;
        const std::vector<std::uint8_t> meta = m % 2 ? std::vector<std::uint8_t>{0x7F, 0x43, 0x7B, static_cast<std::uint8_t>(m)}
                                                     : std::vector<std::uint8_t>{0x59, static_cast<std::uint8_t>(m % 7), 0};
        e.SetLongMsg(meta, true);
        e.m_lShortMsg = longMsgWord(static_cast<std::uint32_t>(meta.size()));
        play.MakeTrack(0)->AddEvent(std::move(e));
    }
    return notes;
}

}  // namespace random_song
