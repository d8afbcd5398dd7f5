// Recording transcription: 20 000 recorded events (10 000 notes, chords and held notes among them) over
// 2 000 measures of 4/4 on a sixteenth grid, the passes on the plain list. Goal: 1 s on one core.
#include <benchmark/benchmark.h>

#include <random>

#include "app/playback/transcription.h"

namespace {

using partivona::tagGuessItem;

// The fixed seed and plain remainders give the same events on every run; adding, dropping or
// reordering a random() call changes all that follow.
std::vector<tagGuessItem> recordedEvents() {
    constexpr int kMeasures = 2000;
    constexpr int kNotes = 10000;
    constexpr int kTicks = 1920;
    std::mt19937 random(7);
    std::vector<tagGuessItem> events;
    events.reserve(2 * kNotes);
    std::int64_t position = 0;
    // 2000 * 1920 / 10000 = 384 ticks. Even if every note advances, the last starts by 9999 * 384
    // + 39 = 3839655, inside the final measure.
    const std::int64_t step = std::int64_t{kMeasures} * kTicks / kNotes;
    for (int i = 0; i < kNotes; ++i) {
        const std::int64_t start = position + static_cast<std::int64_t>(random() % 40);
        const std::int64_t length = 60 + static_cast<std::int64_t>(random() % 700);
        const int key = 48 + static_cast<int>(random() % 36);
        tagGuessItem on;
        // Status in the low byte, then key, then velocity: key 60 gives 0x503C90.
        on.message = 0x90 | (key << 8) | (80 << 16);
        // Measures count from 1 and ticks from 0: start 4000 becomes measure 3, tick 160.
        on.measure = static_cast<std::int32_t>(1 + start / kTicks);
        on.start = static_cast<std::int32_t>(start % kTicks);
        tagGuessItem off = on;
        // The clamp keeps a late release at measure 2000, tick 1919 at most.
        const std::int64_t end = std::min<std::int64_t>(start + length, std::int64_t{kMeasures} * kTicks - 1);
        off.message = 0x80 | (key << 8);
        off.measure = static_cast<std::int32_t>(1 + end / kTicks);
        off.start = static_cast<std::int32_t>(end % kTicks);
        events.push_back(on);
        events.push_back(off);
        if (random() % 4) position += step;  // every fourth note sounds with the next one
    }
    // Releases were pushed right after their own notes, so the list is not yet in time order.
    // Stability keeps events on the same tick in the order they were generated.
    std::stable_sort(events.begin(), events.end(), [](const tagGuessItem& a, const tagGuessItem& b) {
        return std::make_pair(a.measure, a.start) < std::make_pair(b.measure, b.start);
    });
    return events;
}

void BM_TranscribeEvents(benchmark::State& state) {
    const std::vector<tagGuessItem> events = recordedEvents();
    partivona::TranscriptionSetup setup;
    setup.noteKind = 5;
    // Four quarters of 480 make the 1920 ticks per measure used by recordedEvents; change them
    // together, and likewise last with its measure count.
    setup.ticksPerQuarter = 480;
    setup.first = 1;
    setup.last = 2000;
    setup.signature = [](std::int32_t) { return partivona::MeasureSignature{4, 4}; };
    std::size_t written = 0;
    for (auto _ : state) {
        partivona::TranscribedEvents result = partivona::TranscribeEvents(events, setup);
        written = result.notes.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["events"] = static_cast<double>(events.size());
    state.counters["written"] = static_cast<double>(written);
}
BENCHMARK(BM_TranscribeEvents)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
