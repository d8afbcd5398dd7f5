// Quantisation of a read Standard MIDI File: a file of about 1 MB that the writer made from a generated
// song of 16 parts (chords of up to three notes, many held over bar lines and over each other, changing
// meters and tempos), read from memory with post-processing (merge and quantisation on a sixteenth
// grid) and, for comparison, without. Goal: the read with post-processing in 100 ms on one core. Each
// operation's own peak resident memory is reported as own_peak_mb; a failed read ends the benchmark
// with an error.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/peak_memory.h"
#include "midicontrol/files/midi_file.h"
#include "midicontrol/files/smf_reader.h"
#include "midicontrol/files/smf_writer.h"
#include "midicontrol/quantise/quantise.h"
#include "midicontrol/song/score.h"
#include "midicontrol/tests/random_song.h"
#include "platform/core/byte_stream.h"

namespace {

constexpr std::size_t kTargetBytes = 1 << 20;

const std::vector<std::uint8_t>& sampleFile() {
    static const std::vector<std::uint8_t> bytes = [] {
        plindor::PlindorContext& context = plindor::plindorContext();
        for (std::size_t measures = 100;;) {
            context.reset();
            random_song::build(context.playSong(), context.stagingSong(), 51,
                               {.measures = static_cast<int>(measures), .parts = 16, .notesPerMeasure = 6});
            platform::ByteWriter out;
            if (plindor::WriteSmf(context.playSong(), out) != 0 || out.size() == 0) return std::vector<std::uint8_t>{};
            if (out.size() >= kTargetBytes) return out.take();
            measures = measures * kTargetBytes / out.size() + measures / 20 + 1;
        }
    }();
    return bytes;
}

void setCounters(benchmark::State& state, const CScore& song, const bench::PeakMemory& memory) {
    std::int64_t events = 0;
    std::int64_t notes = 0;
    for (const auto& t : song.m_tracks) {
        events += t->GetEventNum();
        for (const CMidiEvent& e : t->m_events) notes += e.IsNoteOn();
    }
    state.counters["own_peak_mb"] = memory.ownPeakMb();
    state.counters["events"] = static_cast<double>(events);
    state.counters["note_pieces"] = static_cast<double>(notes);
    state.counters["tracks"] = song.GetTrackCount();
    state.counters["measures"] = song.GetMeasNum();
    state.counters["file_bytes"] = static_cast<double>(sampleFile().size());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sampleFile().size()));
}

void read(benchmark::State& state, bool postProcess) {
    const auto& bytes = sampleFile();
    CScore song;
    const bench::PeakMemory memory;
    for (auto _ : state) {
        CMidiFile file(bytes);
        if (plindor::LoadFile(song, file, postProcess) != 0) {
            state.SkipWithError("read failed");
            return;
        }
        benchmark::ClobberMemory();
    }
    setCounters(state, song, memory);
}

void BM_ReadWithPostProcessing(benchmark::State& state) { read(state, true); }
BENCHMARK(BM_ReadWithPostProcessing)->Unit(benchmark::kMillisecond);

void BM_ReadWithout(benchmark::State& state) { read(state, false); }
BENCHMARK(BM_ReadWithout)->Unit(benchmark::kMillisecond);

// The conversion alone, on the merged song (its read is not timed).
void BM_ConvertOnly(benchmark::State& state) {
    const auto& bytes = sampleFile();
    CScore song;
    const bench::PeakMemory memory;
    for (auto _ : state) {
        state.PauseTiming();
        CMidiFile file(bytes);
        if (plindor::LoadFile(song, file, false) != 0) {
            state.SkipWithError("read failed");
            return;
        }
        plindor::MergeConductor(song);
        state.ResumeTiming();
        if (!plindor::ConvertSong(song, {16, true})) {
            state.SkipWithError("conversion failed");
            return;
        }
    }
    setCounters(state, song, memory);
}
BENCHMARK(BM_ConvertOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
