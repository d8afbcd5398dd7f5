// How well and how fast the pitch recogniser turns rendered one-line melodies into notes. Each melody
// is written as a Standard MIDI File and rendered by the fluidsynth program with the TimGM6mb soundfont
// (16 melodies), or rendered note by note by sox as plain tones (8 melodies), at 44.1 kHz 16-bit, then
// loaded and recognised the way a caller does: CKvWaveToMidi, LoadWaveFile, the start pitch set to the
// melody's first note, the tempo and the shortest note value set to the melody's, CalcRecogResult.
//
// A recognised note is correct when it has the written pitch and its onset lies within 50 ms (or
// 150 ms) of a written note's onset; matches are one to one. Prints precision, recall and F1 per
// melody, per renderer and over all notes, and the speed: seconds of audio per second of loading and
// recognising on one core, the median of the runs.
//
// Usage: wave_melody_bench [runs, default 5] [--notes] [--keep folder]
//   --notes  also prints the recognised notes (pitch@onset ms) of each melody
//   --keep   renders into the folder and leaves the files there (else a temporary folder)
// Needs the fluidsynth program, the soundfont and sox; melodies whose renderer is missing are skipped.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "wave/kv_wave_to_midi.h"
#include "wave/tests/signals.h"

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr int kTolerancesMs[] = {50, 150};

enum class Renderer { FluidSynth, Sox };

struct Melody {
    const char* name;
    Renderer renderer;
    int program;        // FluidSynth: General MIDI program, 0-based
    const char* tone;   // sox: the synth's wave form
    int tempo;          // quarter notes per minute
    int shortest;       // the shortest written value as a fraction of a whole note (8: eighths)
    int soundingPercent;
    std::vector<std::pair<int, int>> notes;  // pitch (0: a rest), length in sixteenths
};

// White keys only: the recogniser places its notes on the C major scale.
const std::vector<Melody>& melodies() {
    static const std::vector<Melody> list = {
        {"piano, scale", Renderer::FluidSynth, 0, nullptr, 100, 8, 90,
         {{60, 2}, {62, 2}, {64, 2}, {65, 2}, {67, 2}, {69, 2}, {71, 2}, {72, 2}, {71, 2}, {69, 2}, {67, 2},
          {65, 2}, {64, 2}, {62, 2}, {60, 8}}},
        {"piano, one pitch x16", Renderer::FluidSynth, 0, nullptr, 100, 8, 90,
         {{67, 2}, {67, 2}, {67, 2}, {67, 2}, {67, 2}, {67, 2}, {67, 2}, {67, 2}, {67, 2}, {67, 2}, {67, 2},
          {67, 2}, {67, 2}, {67, 2}, {67, 2}, {67, 2}}},
        {"flute, repeated notes", Renderer::FluidSynth, 73, nullptr, 100, 8, 90,
         {{64, 2}, {64, 2}, {64, 2}, {64, 2}, {67, 4}, {67, 4}, {65, 2}, {65, 2}, {65, 4}, {62, 4}, {62, 4},
          {60, 8}}},
        {"violin, leaps", Renderer::FluidSynth, 40, nullptr, 90, 4, 90,
         {{55, 4}, {67, 4}, {60, 4}, {72, 4}, {64, 4}, {76, 4}, {71, 4}, {59, 4}, {62, 4}, {74, 4}, {67, 8}}},
        {"piano, high register", Renderer::FluidSynth, 0, nullptr, 100, 8, 90,
         {{84, 2}, {86, 2}, {88, 2}, {89, 2}, {91, 4}, {93, 2}, {91, 2}, {89, 2}, {88, 2}, {86, 4}, {96, 4},
          {91, 4}, {84, 8}}},
        {"flute, high register", Renderer::FluidSynth, 73, nullptr, 120, 8, 90,
         {{84, 4}, {88, 4}, {91, 4}, {96, 4}, {93, 2}, {91, 2}, {89, 2}, {88, 2}, {86, 4}, {84, 4}, {91, 8}}},
        {"clarinet, arpeggios", Renderer::FluidSynth, 71, nullptr, 120, 8, 90,
         {{60, 2}, {64, 2}, {67, 2}, {72, 2}, {67, 2}, {64, 2}, {60, 4}, {62, 2}, {65, 2}, {69, 2}, {74, 2},
          {69, 2}, {65, 2}, {62, 4}, {59, 2}, {62, 2}, {67, 2}, {71, 2}, {72, 8}}},
        {"trumpet, fanfare", Renderer::FluidSynth, 56, nullptr, 110, 16, 80,
         {{67, 1}, {67, 1}, {67, 2}, {72, 6}, {67, 2}, {72, 4}, {76, 4}, {76, 1}, {76, 1}, {76, 2}, {79, 6},
          {76, 2}, {72, 8}}},
        {"voice, wide range", Renderer::FluidSynth, 53, nullptr, 80, 8, 95,
         {{55, 4}, {60, 4}, {64, 4}, {67, 4}, {72, 8}, {71, 2}, {69, 2}, {67, 2}, {65, 2}, {64, 4}, {62, 4},
          {60, 8}}},
        {"organ, slow", Renderer::FluidSynth, 19, nullptr, 60, 4, 95,
         {{60, 8}, {64, 8}, {67, 4}, {65, 4}, {64, 8}, {62, 8}, {60, 16}}},
        {"violin, eighth runs", Renderer::FluidSynth, 40, nullptr, 140, 8, 90,
         {{60, 2}, {62, 2}, {64, 2}, {65, 2}, {67, 2}, {69, 2}, {71, 2}, {72, 2}, {74, 2}, {72, 2}, {71, 2},
          {69, 2}, {67, 2}, {65, 2}, {64, 2}, {62, 2}, {60, 8}}},
        {"alto sax, low register", Renderer::FluidSynth, 65, nullptr, 100, 8, 90,
         {{50, 4}, {52, 4}, {53, 2}, {55, 2}, {57, 4}, {55, 2}, {53, 2}, {52, 4}, {50, 8}, {48, 8}}},
        {"marimba, leaps", Renderer::FluidSynth, 12, nullptr, 100, 8, 90,
         {{60, 2}, {67, 2}, {72, 2}, {64, 2}, {69, 4}, {62, 4}, {71, 2}, {65, 2}, {74, 4}, {60, 8}}},
        {"oboe, dotted rhythm", Renderer::FluidSynth, 68, nullptr, 72, 16, 90,
         {{69, 3}, {71, 1}, {72, 4}, {71, 3}, {69, 1}, {67, 4}, {65, 3}, {64, 1}, {62, 4}, {64, 8}}},
        {"piano, sixteenths", Renderer::FluidSynth, 0, nullptr, 120, 16, 90,
         {{72, 1}, {71, 1}, {69, 1}, {67, 1}, {65, 1}, {64, 1}, {62, 1}, {60, 1}, {62, 1}, {64, 1}, {65, 1},
          {67, 1}, {69, 1}, {71, 1}, {72, 4}, {0, 4}, {67, 1}, {67, 1}, {67, 1}, {67, 1}, {72, 4}}},
        {"strings, legato", Renderer::FluidSynth, 48, nullptr, 90, 8, 100,
         {{64, 4}, {65, 4}, {67, 8}, {69, 4}, {67, 4}, {65, 4}, {64, 4}, {62, 8}, {60, 8}}},
        {"sine, scale at 100", Renderer::Sox, 0, "sine", 100, 8, 90,
         {{60, 4}, {62, 4}, {64, 4}, {65, 4}, {67, 2}, {69, 2}, {71, 2}, {72, 2}, {71, 4}, {67, 4}, {60, 8}}},
        {"sine, one pitch x16", Renderer::Sox, 0, "sine", 100, 8, 85,
         {{69, 2}, {69, 2}, {69, 2}, {69, 2}, {69, 2}, {69, 2}, {69, 2}, {69, 2}, {69, 2}, {69, 2}, {69, 2},
          {69, 2}, {69, 2}, {69, 2}, {69, 2}, {69, 2}}},
        {"sine, high register", Renderer::Sox, 0, "sine", 100, 8, 90,
         {{84, 2}, {88, 2}, {91, 2}, {96, 2}, {93, 4}, {89, 4}, {86, 2}, {88, 2}, {84, 8}}},
        {"square, leaps", Renderer::Sox, 0, "square", 100, 8, 90,
         {{57, 4}, {69, 4}, {60, 4}, {72, 4}, {65, 4}, {77, 4}, {62, 4}, {74, 8}}},
        {"triangle, fast", Renderer::Sox, 0, "triangle", 140, 8, 90,
         {{67, 2}, {69, 2}, {71, 2}, {72, 2}, {74, 2}, {72, 2}, {71, 2}, {69, 2}, {67, 4}, {72, 4}, {79, 8}}},
        {"sawtooth, slow", Renderer::Sox, 0, "sawtooth", 60, 4, 90,
         {{48, 4}, {52, 4}, {55, 4}, {60, 4}, {59, 8}, {55, 8}, {48, 16}}},
        {"pluck, arpeggio", Renderer::Sox, 0, "pluck", 100, 8, 90,
         {{60, 2}, {64, 2}, {67, 2}, {72, 2}, {76, 2}, {72, 2}, {67, 2}, {64, 2}, {65, 4}, {69, 4}, {72, 8}}},
        {"sine, legato steps", Renderer::Sox, 0, "sine", 100, 8, 100,
         {{64, 2}, {65, 2}, {67, 4}, {65, 2}, {64, 2}, {62, 4}, {64, 2}, {62, 2}, {60, 8}}},
    };
    return list;
}

int sixteenthMs(const Melody& m) { return 15000 / m.tempo; }

std::vector<wavetest::Note> timedNotes(const Melody& m) {
    std::vector<wavetest::Note> notes;
    for (const auto& [pitch, sixteenths] : m.notes) notes.push_back({pitch, sixteenths * sixteenthMs(m)});
    return notes;
}

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// One sox file per note (the tone for the sounding share with 10 ms fades, then silence), joined.
bool renderWithSox(const Melody& m, const std::filesystem::path& dir, const std::string& wav) {
    std::string join = "sox";
    int i = 0;
    for (const wavetest::Note& n : timedNotes(m)) {
        const std::string part = (dir / ("part" + std::to_string(i++) + ".wav")).string();
        const double length = n.ms / 1000.0;
        const double sounding = n.pitch > 0 ? length * m.soundingPercent / 100.0 : 0.0;
        std::string command = "sox -n -r " + std::to_string(kRate) + " -b 16 -c 1 " + quoted(part) + " synth ";
        if (n.pitch > 0)
            command += std::to_string(sounding) + " " + m.tone + " " + std::to_string(wavetest::midiFrequency(n.pitch)) +
                       " vol 0.5 fade q 0.01 " + std::to_string(sounding) + " 0.01 pad 0 " +
                       std::to_string(length - sounding);
        else
            command += std::to_string(length) + " sine 0 vol 0";
        if (!run(command)) return false;
        join += " " + quoted(part);
    }
    return run(join + " " + quoted(wav));
}

struct Counts {
    int written = 0;
    int recognised = 0;
    int matched[std::size(kTolerancesMs)] = {};
    Counts& operator+=(const Counts& o) {
        written += o.written;
        recognised += o.recognised;
        for (std::size_t t = 0; t < std::size(kTolerancesMs); ++t) matched[t] += o.matched[t];
        return *this;
    }
};

// One to one, in time order: a recognised note takes the nearest unmatched written note of its pitch
// whose onset lies within the tolerance.
int matchNotes(const std::vector<std::pair<int, int>>& written, const std::vector<MIDI_BLOCK>& found, int tolerance) {
    std::vector<bool> used(written.size(), false);
    int matched = 0;
    for (const MIDI_BLOCK& n : found) {
        if (n.nPitch == 0) continue;
        int best = -1;
        for (std::size_t i = 0; i < written.size(); ++i) {
            const int d = std::abs(written[i].second - n.nStartTime);
            if (used[i] || written[i].first != n.nPitch || d > tolerance) continue;
            if (best < 0 || d < std::abs(written[static_cast<std::size_t>(best)].second - n.nStartTime)) best = static_cast<int>(i);
        }
        if (best >= 0) {
            used[static_cast<std::size_t>(best)] = true;
            ++matched;
        }
    }
    return matched;
}

Counts score(const Melody& m, const std::vector<MIDI_BLOCK>& found) {
    std::vector<std::pair<int, int>> written;  // pitch, onset ms
    int t = 0;
    for (const wavetest::Note& n : timedNotes(m)) {
        if (n.pitch > 0) written.emplace_back(n.pitch, t);
        t += n.ms;
    }
    Counts c;
    c.written = static_cast<int>(written.size());
    for (const MIDI_BLOCK& n : found) c.recognised += n.nPitch != 0 ? 1 : 0;
    for (std::size_t k = 0; k < std::size(kTolerancesMs); ++k) c.matched[k] = matchNotes(written, found, kTolerancesMs[k]);
    return c;
}

void printRates(const Counts& c) {
    for (std::size_t k = 0; k < std::size(kTolerancesMs); ++k) {
        const double p = c.recognised ? static_cast<double>(c.matched[k]) / c.recognised : 0;
        const double r = c.written ? static_cast<double>(c.matched[k]) / c.written : 0;
        const double f = p + r > 0 ? 2 * p * r / (p + r) : 0;
        std::printf("  %4.2f %4.2f %4.2f", p, r, f);
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Result {
    Counts counts;
    double audioSeconds = 0;
    double medianSeconds = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    bool showNotes = false;
    std::filesystem::path keep;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--notes") == 0) showNotes = true;
        else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) keep = argv[++i];
        else runs = std::max(1, std::atoi(argv[i]));
    }
    const bool fluid = wavetest::haveProgram("fluidsynth") && wavetest::haveProgram("timeout") &&
                       std::filesystem::exists(wavetest::kSoundFont);
    const bool sox = wavetest::haveProgram("sox");
    if (!fluid) std::printf("fluidsynth or %s missing: its melodies are skipped\n", wavetest::kSoundFont);
    if (!sox) std::printf("sox missing: its melodies are skipped\n");

    wavetest::TempDir temp;
    const std::filesystem::path dir = keep.empty() ? temp.path() : keep;
    std::filesystem::create_directories(dir);

    std::printf("%-24s %5s %5s   %-16s  %-16s  %s\n", "melody", "notes", "found", "50 ms: P    R    F1",
                "150 ms: P    R    F1", "x real time");
    Counts bySource[2];
    double audioBySource[2] = {};
    double timeBySource[2] = {};
    int index = 0;
    for (const Melody& m : melodies()) {
        const bool isFluid = m.renderer == Renderer::FluidSynth;
        if ((isFluid && !fluid) || (!isFluid && !sox)) continue;
        const std::string stem = (dir / ("melody" + std::to_string(index++))).string();
        const std::string wav = stem + ".wav";
        bool rendered = false;
        if (isFluid) {
            wavetest::writeFile(stem + ".mid", wavetest::midiFile(timedNotes(m), m.tempo, m.program, m.soundingPercent));
            rendered = wavetest::renderWithFluidSynth(stem + ".mid", wav, kRate);
        } else {
            rendered = renderWithSox(m, dir, wav);
        }
        if (!rendered) {
            std::printf("%-24s could not be rendered\n", m.name);
            continue;
        }
        Result result;
        std::vector<double> seconds;
        std::vector<MIDI_BLOCK> found;
        for (int r = 0; r < runs; ++r) {
            const auto start = std::chrono::steady_clock::now();
            CKvWaveToMidi recogniser;
            recogniser.Initialize();
            recogniser.SetStartPitch(m.notes.front().first);
            recogniser.SetTempo(m.tempo);
            recogniser.SetMinLength(m.shortest);
            const bool ok = recogniser.LoadWaveFile(wav) == 1 && recogniser.CalcRecogResult() == 1;
            seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            if (!ok) {
                std::printf("%-24s could not be recognised\n", m.name);
                break;
            }
            found = recogniser.m_arrMidiBlock;
            const CKvWaveData* data = recogniser.m_pDevice->GetWaveData();
            result.audioSeconds = static_cast<double>(data->GetSize()) / data->GetFormat().nAvgBytesPerSec;
        }
        result.counts = score(m, found);
        result.medianSeconds = median(seconds);
        const int s = isFluid ? 0 : 1;
        bySource[s] += result.counts;
        audioBySource[s] += result.audioSeconds;
        timeBySource[s] += result.medianSeconds;
        std::printf("%-24s %5d %5d", m.name, result.counts.written, result.counts.recognised);
        printRates(result.counts);
        std::printf("  %6.0f\n", result.medianSeconds > 0 ? result.audioSeconds / result.medianSeconds : 0);
        if (showNotes) {
            std::string text;
            for (const MIDI_BLOCK& n : found)
                if (n.nPitch != 0) text += std::to_string(n.nPitch) + "@" + std::to_string(n.nStartTime) + " ";
            std::printf("    %s\n", text.c_str());
        }
    }
    std::printf("\n");
    Counts all;
    const char* names[] = {"all FluidSynth", "all sox"};
    for (int s = 0; s < 2; ++s) {
        all += bySource[s];
        std::printf("%-24s %5d %5d", names[s], bySource[s].written, bySource[s].recognised);
        printRates(bySource[s]);
        std::printf("  %6.0f\n", timeBySource[s] > 0 ? audioBySource[s] / timeBySource[s] : 0);
    }
    std::printf("%-24s %5d %5d", "all", all.written, all.recognised);
    printRates(all);
    const double audio = audioBySource[0] + audioBySource[1];
    const double time = timeBySource[0] + timeBySource[1];
    std::printf("  %6.0f\n", time > 0 ? audio / time : 0);
    std::printf("(x real time: audio seconds / median seconds of LoadWaveFile + CalcRecogResult over %d runs)\n", runs);
    return 0;
}
