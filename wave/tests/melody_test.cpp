// Realistic melodies: small MIDI files rendered by the fluidsynth program with the TimGM6mb
// soundfont (reverb and chorus off), recognised, and matched note for note against the score.
// Skipped when the program or the soundfont is missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "wave/kv_wave_to_midi.h"
#include "wave/tests/signals.h"

using namespace wavetest;

namespace {

constexpr int kTempo = 100;
constexpr int kEighthMs = 300;         // at tempo 100
constexpr int kOnsetToleranceMs = 150; // a recognised note matches a written one within this
struct Melody {
    const char* name;
    int program;  // General MIDI program, 0-based
    std::vector<std::pair<int, int>> notes;  // pitch, length in eighths
    // Floors from the last measurement: the lower figure of the two rates, less 0.1.
    double precisionFloor;
    double recallFloor;
};

const Melody kMelodies[] = {
    {"flute, steps", 73, {{64, 2}, {64, 2}, {65, 2}, {67, 2}, {67, 2}, {65, 2}, {64, 2}, {62, 2},
                          {60, 2}, {60, 2}, {62, 2}, {64, 2}, {64, 3}, {62, 1}, {62, 4}}, 0.83, 0.83},
    {"violin, eighth runs", 40, {{60, 1}, {62, 1}, {64, 1}, {65, 1}, {67, 2}, {67, 2}, {69, 1}, {67, 1},
                                 {65, 1}, {64, 1}, {62, 2}, {60, 2}, {64, 1}, {65, 1}, {67, 4}}, 0.9, 0.9},
    {"piano, leaps", 0, {{67, 2}, {72, 2}, {71, 1}, {69, 1}, {67, 2}, {64, 2}, {65, 1}, {67, 1}, {69, 2},
                         {62, 4}, {60, 4}}, 0.9, 0.9},
    {"voice, wide range", 53, {{55, 2}, {60, 2}, {64, 2}, {67, 2}, {72, 4}, {71, 1}, {69, 1}, {67, 1},
                               {65, 1}, {64, 2}, {62, 2}, {60, 4}}, 0.9, 0.9},
};

struct Score {
    int matched = 0;
    int recognised = 0;
    int written = 0;
    double precision() const { return recognised ? static_cast<double>(matched) / recognised : 0; }
    double recall() const { return written ? static_cast<double>(matched) / written : 0; }
};

// One to one, in time order: a recognised note matches the first unmatched written note of its pitch
// whose onset lies within the tolerance.
Score match(const Melody& m, const std::vector<MIDI_BLOCK>& notes) {
    Score s;
    std::vector<std::pair<int, int>> written;  // pitch, onset ms
    int t = 0;
    for (const auto& [pitch, eighths] : m.notes) {
        written.emplace_back(pitch, t);
        t += eighths * kEighthMs;
    }
    s.written = static_cast<int>(written.size());
    std::vector<bool> used(written.size(), false);
    for (const MIDI_BLOCK& n : notes) {
        if (n.nPitch == 0) continue;
        ++s.recognised;
        for (std::size_t i = 0; i < written.size(); ++i) {
            if (used[i] || written[i].first != n.nPitch || std::abs(written[i].second - n.nStartTime) > kOnsetToleranceMs)
                continue;
            used[i] = true;
            ++s.matched;
            break;
        }
    }
    return s;
}

}  // namespace

TEST(RealisticMelody, RenderedInstrumentsAreRecognised) {
    if (!haveProgram("fluidsynth") || !haveProgram("timeout") || !std::filesystem::exists(kSoundFont))
        GTEST_SKIP() << "needs the fluidsynth program and " << kSoundFont;
    TempDir dir;
    for (const Melody& m : kMelodies) {
        std::vector<Note> notes;
        for (const auto& [pitch, eighths] : m.notes) notes.push_back({pitch, eighths * kEighthMs});
        writeFile(dir.file("m.mid"), midiFile(notes, kTempo, m.program));
        for (const int rate : {8000, 44100}) {
            SCOPED_TRACE(testing::Message() << m.name << " at " << rate << " Hz");
            const std::string wav = dir.file("m" + std::to_string(rate) + ".wav");
            ASSERT_TRUE(renderWithFluidSynth(dir.file("m.mid"), wav, static_cast<std::uint32_t>(rate)));
            CKvWaveToMidi r;
            r.Initialize();
            r.SetStartPitch(m.notes.front().first);
            ASSERT_EQ(r.LoadWaveFile(wav), 1);
            ASSERT_EQ(r.CalcRecogResult(), 1);
            const Score s = match(m, r.m_arrMidiBlock);
            std::string got;
            for (const auto& n : r.m_arrMidiBlock) got += std::to_string(n.nPitch) + "@" + std::to_string(n.nStartTime) + " ";
            std::printf("melody %-20s %5d Hz: precision %.2f (%d/%d) recall %.2f (%d/%d)\n  %s\n", m.name, rate,
                        s.precision(), s.matched, s.recognised, s.recall(), s.matched, s.written, got.c_str());
            EXPECT_GE(s.precision(), m.precisionFloor);
            EXPECT_GE(s.recall(), m.recallFloor);
        }
    }
}
