// Standard MIDI File reading and writing: a file of about 1 MB that the writer made from a generated
// song (many measures of changing meters and tempos, eight parts of chords over bar lines), read
// from memory and from disk, and written again. Goal: the 1 MB read in 20 ms on one core. Each
// operation's own peak resident memory is reported as own_peak_mb; a failed read or write ends the
// benchmark with an error.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/peak_memory.h"
#include "midicontrol/files/midi_file.h"
#include "midicontrol/files/smf_reader.h"
#include "midicontrol/files/smf_writer.h"
#include "midicontrol/song/score.h"
#include "midicontrol/tests/random_song.h"
#include "platform/core/byte_stream.h"

namespace {

constexpr std::size_t kTargetBytes = 1 << 20;

const std::vector<std::uint8_t>& sampleFile() {
    static const std::vector<std::uint8_t> bytes = [] {
        plindor::PlindorContext& context = plindor::plindorContext();
        // A first song gives the bytes per measure; then as many measures as make 1 MB.
        for (std::size_t measures = 400;;) {
            context.reset();
            random_song::build(context.playSong(), context.stagingSong(), 2024,
                               {.measures = static_cast<int>(measures), .parts = 8, .notesPerMeasure = 6});
            platform::ByteWriter out;
            if (plindor::WriteSmf(context.playSong(), out) != 0 || out.size() == 0) return std::vector<std::uint8_t>{};
            if (out.size() >= kTargetBytes) return out.take();
            measures = measures * kTargetBytes / out.size() + measures / 20 + 1;
        }
    }();
    return bytes;
}

void setCounters(benchmark::State& state, const CScore& song) {
    std::int64_t events = 0;
    for (const auto& t : song.m_tracks) events += t->GetEventNum();
    state.counters["events"] = static_cast<double>(events);
    state.counters["measures"] = song.GetMeasNum();
    state.counters["file_bytes"] = static_cast<double>(sampleFile().size());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sampleFile().size()));
}

void BM_ReadFromMemory(benchmark::State& state) {
    const auto& bytes = sampleFile();
    CScore song;
    const bench::PeakMemory memory;
    for (auto _ : state) {
        CMidiFile file(bytes);
        if (plindor::LoadFile(song, file, false) != 0) {
            state.SkipWithError("read failed");
            return;
        }
        benchmark::ClobberMemory();
    }
    state.counters["own_peak_mb"] = memory.ownPeakMb();
    setCounters(state, song);
}
BENCHMARK(BM_ReadFromMemory)->Unit(benchmark::kMillisecond);

void BM_LoadFileFromDisk(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() / ("midi_file_bench_" + std::to_string(::getpid()) + ".mid");
    const auto& bytes = sampleFile();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    CScore song;
    const bench::PeakMemory memory;
    for (auto _ : state) {
        if (plindor::LoadFile(song, path.string(), false) != 0) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    state.counters["own_peak_mb"] = memory.ownPeakMb();
    std::filesystem::remove(path);
    setCounters(state, song);
}
BENCHMARK(BM_LoadFileFromDisk)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state) {
    const auto& bytes = sampleFile();
    CScore song;
    CMidiFile file(bytes);
    if (plindor::LoadFile(song, file, false) != 0) {
        state.SkipWithError("read failed");
        return;
    }
    const bench::PeakMemory memory;
    for (auto _ : state) {
        platform::ByteWriter out;
        if (plindor::WriteSmf(song, out) != 0) {
            state.SkipWithError("write failed");
            return;
        }
        benchmark::DoNotOptimize(out.buffer().data());
    }
    state.counters["own_peak_mb"] = memory.ownPeakMb();
    setCounters(state, song);
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
