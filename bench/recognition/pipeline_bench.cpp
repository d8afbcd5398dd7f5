// The whole pipeline, steps 0 to 99 through RecognizeImage, on every engraved page of ../shared/omr-dev at
// 300 dpi (clean pages and scans), one benchmark per page, one core, each page recognised as the program
// recognises the pages of a run (see runPipeline). Counters: the result (1 recognised), the last step posted,
// the processor time of each step group (t_*, milliseconds, mean over the iterations: init 0, staves and bar
// lines 1-31, heads and components 32-41, text and graph 42-52, strokes 53-73, connection and trial pass
// 74-88, other symbols and stems 89-97, output 98-99), the processor time of a first page in a fresh process
// (cold_ms), the peak memory of a run over what was resident before it (MB), the measures and note groups of
// the output and a digest of every output record: a change made for speed must leave every page's digest as
// it was. Without the folder or the generated pattern data no page benchmark is registered.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/peak_memory.h"
#include "bench/recognition/page_bench.h"
#include "platform/core/heap_reuse.h"
#include "recognition/frame/recognition_engine.h"
#include "recognition/tests/omr_pages.h"
#include "recognition/tests/pattern_file.h"

namespace {

using namespace recognition;
using namespace recognition::testing;

using recognition::bench::PatternData;
using recognition::bench::ThreadMilliseconds;

constexpr std::array<int, 8> kGroupFirstStep = {0, 1, 32, 42, 53, 74, 89, 98};
constexpr std::array<const char*, 8> kGroupNames = {"t_init", "t_staff", "t_heads", "t_text_graph",
                                                    "t_strokes", "t_connect", "t_symbols", "t_output"};

// Charges the time since the last post to the group of the step that was running.
class StepClock : public ProgressSink {
public:
    void start() {
        last_ = ThreadMilliseconds();
        step_ = 0;
    }
    void PostProgress(std::uintptr_t, std::uint32_t, std::uintptr_t, std::intptr_t step) override {
        charge();
        step_ = static_cast<int>(step);
    }
    void charge() {
        const double now = ThreadMilliseconds();
        std::size_t group = 0;
        for (std::size_t g = 0; g < kGroupFirstStep.size(); ++g)
            if (step_ >= kGroupFirstStep[g]) group = g;
        totals[group] += now - last_;
        last_ = now;
    }
    int step() const { return step_; }
    std::array<double, 8> totals{};

private:
    double last_ = 0;
    int step_ = 0;
};

// Every word of the output tree; texts by their bytes.
double outputDigest(const RecognitionOutput& out) {
    recognition::bench::Digest d;
    d.add(out.pageCount);
    for (const RecognizedPage& p : out.pages) {
        d.add(p.width), d.add(p.height), d.add(p.slope), d.add(p.spacing);
        d.add(p.systems.size());
        for (const RecognizedSystem& s : p.systems) {
            d.add(s.top), d.add(s.left), d.add(s.width), d.add(s.height);
            d.addAll(s.slurs);
            d.add(s.staves.size());
            for (const RecognizedStaff& st : s.staves) {
                d.add(st.top), d.add(st.staffHeight);
                d.add(st.measures.size());
                for (const RecognizedMeasure& m : st.measures) d.addAll(m.items);
                d.add(st.lyricLines.size());
                for (const LyricLine& l : st.lyricLines) {
                    d.add(l.position), d.add(l.textSize), d.add(l.styleClass);
                    d.addAll(l.syllables);
                }
                d.addAll(st.chordNames);
                d.addAll(st.dynamics);
            }
        }
    }
    return d.value();
}

struct RunFigures {
    int result = 0;
    double measures = 0, groups = 0, digest = 0;
};

RunFigures recognise(RecognitionContext& ctx, const recognition::bench::SourcePage& source, StepClock& clock) {
    ctx.PatternBuffer = PatternData();
    ctx.RecognitionSourceImage = &source.image;
    ctx.progressSink = &clock;
    clock.start();
    RunFigures f;
    f.result = RecognizeImage(ctx);
    clock.charge();
    for (const RecognizedPage& p : ctx.output.pages)
        for (const RecognizedSystem& s : p.systems)
            for (const RecognizedStaff& st : s.staves) {
                f.measures += static_cast<double>(st.measures.size());
                for (const RecognizedMeasure& m : st.measures)
                    for (const MeasureItem& it : m.items) f.groups += it.type == kItemNoteGroup ? 1 : 0;
            }
    f.digest = outputDigest(ctx.output);
    ResetRecognizer(ctx);
    return f;
}

// The timed runs recognise the page as the program's worker recognises each page after the first: the heap
// keeps what the run before freed (the program's setting, platform::KeepFreedHeapForReuse). An untimed run
// before them, on a heap trimmed back to the system, gives the peak memory and the processor time of a first
// page in a fresh process (cold_ms), where every buffer page is touched for the first time.
void runPipeline(const recognition::bench::SourcePage& source, benchmark::State& state) {
    RecognitionContext ctx;
    StepClock cold;
    ::bench::PeakMemory memory;
    recognise(ctx, source, cold);
    const double peak = memory.ownPeakMb();
    double coldMs = 0;
    for (double t : cold.totals) coldMs += t;
    StepClock clock;
    RunFigures f;
    for (auto _ : state) f = recognise(ctx, source, clock);
    const auto n = static_cast<double>(state.iterations());
    for (std::size_t g = 0; g < kGroupNames.size(); ++g) state.counters[kGroupNames[g]] = clock.totals[g] / n;
    state.counters["cold_ms"] = coldMs;
    state.counters["result"] = f.result;
    state.counters["last_step"] = clock.step();
    state.counters["peak_mb"] = peak;
    state.counters["measures"] = f.measures;
    state.counters["note_groups"] = f.groups;
    state.counters["digest"] = f.digest;
}

const int kRegistered = [] {
    if (PatternData().empty()) return 0;
    platform::KeepFreedHeapForReuse();
    for (benchmark::internal::Benchmark* b : recognition::bench::RegisterSourcePages("Pipeline", runPipeline)) b->Iterations(1);
    return 0;
}();

}  // namespace
