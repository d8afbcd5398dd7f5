// The pitch recogniser on a minute of melody (harmonic tones, C major, eighths to halves at tempo
// 100), from 8 kHz 16-bit stereo and from 44.1 kHz 24-bit mono: CalcRecogResult, conversion included.
// "x_realtime" is seconds of audio analysed per second on one core.
#include <benchmark/benchmark.h>

#include <random>

#include "wave/kv_wave_to_midi.h"
#include "wave/tests/signals.h"

namespace {

constexpr int kSeconds = 60;
constexpr int kEighthMs = 300;

std::vector<wavetest::Note> melody() {
    const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
    std::mt19937 rng(11);
    std::vector<wavetest::Note> notes;
    for (int ms = 0; ms < kSeconds * 1000;) {
        const int eighths = 1 << (rng() % 3);  // 1, 2 or 4
        const int length = std::min(eighths * kEighthMs, kSeconds * 1000 - ms);
        notes.push_back({scale[rng() % 8], length});
        ms += length;
    }
    return notes;
}

class Loaded : public CKvWaveToMidi {
public:
    explicit Loaded(const WAVEFORMATEX& format) {
        Initialize();
        const auto signal = wavetest::render(melody(), wavetest::Timbre::Harmonic, format.nSamplesPerSec);
        const auto bytes = wavetest::encode(signal, format);
        CKvWaveData* data = m_pDevice->GetWaveData();
        data->SetFormat(format);
        data->Append(bytes.data(), static_cast<DWORD>(bytes.size()));
    }
};

void run(benchmark::State& state, const WAVEFORMATEX& format) {
    Loaded recogniser(format);
    for (auto _ : state) {
        if (recogniser.CalcRecogResult() != 1 || recogniser.m_arrMidiBlock.empty()) {
            state.SkipWithError("no notes recognised");
            break;
        }
        benchmark::DoNotOptimize(recogniser.m_arrMidiBlock.data());
    }
    state.counters["x_realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["notes"] = static_cast<double>(recogniser.m_arrMidiBlock.size());
}

void CalcRecogResult_8kHzStereo16(benchmark::State& state) { run(state, wavetest::pcmFormat(2, 8000, 16)); }
void CalcRecogResult_44kHzMono24(benchmark::State& state) { run(state, wavetest::pcmFormat(1, 44100, 24)); }

}  // namespace

BENCHMARK(CalcRecogResult_8kHzStereo16)->Unit(benchmark::kMillisecond);
BENCHMARK(CalcRecogResult_44kHzMono24)->Unit(benchmark::kMillisecond);
