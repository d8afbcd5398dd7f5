// Steps 53 to 73 (hairpins, freeing the page components, beams, stems, slurs) on the engraved pages of
// ../shared/omr-dev at 300 dpi, one benchmark per page; steps 1 to 41 run untimed before each run (the note
// heads left out: no stroke stage reads them). Counters give the time of each stage (t_*, one extra run, in
// milliseconds of the thread's processor time), the pages of memory each stage touched first (f_*, page
// faults of that run: each costs the kernel time), the memory that run added at its peak (own_peak_mb), what
// was found and a digest of every record the stages make: a change made for speed must leave every page's
// digest as it was. Without the folder no page benchmark is registered.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <ctime>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/peak_memory.h"
#include "bench/recognition/page_bench.h"
#include "recognition/tests/omr_pages.h"
#include "recognition/tests/stroke_pipeline.h"

namespace {

using namespace recognition;
using namespace recognition::testing;
using recognition::bench::Digest;
using recognition::bench::SourcePage;

double strokeDigest(const RecognitionContext& ctx) {
    Digest d;
    d.addAll(ctx.hairpins);
    d.addAll(ctx.beams.beams);
    d.addAll(ctx.stems.stems);
    d.add(ctx.slurs.slurs.size());
    for (const Slur& s : ctx.slurs.slurs) {
        d.add(s.columns.size());
        for (const SlurColumn& c : s.columns) {
            d.add(c.y0);
            d.add(c.y1);
            d.add(c.interpolated);
        }
        for (std::int32_t v : {s.Radius, s.StartY, s.StartX, s.EndY, s.EndX, s.MinY0, s.MaxY1, s.Above, s.Dropped, s.Score})
            d.add(v);
    }
    d.addAll(ctx.endpoints.records);
    return d.value();
}

double threadPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_minflt);
}

using recognition::bench::ThreadMilliseconds;

bool prepare(const SourcePage& source, RecognitionContext& ctx) {
    ctx.reset();
    ctx.RecognitionSourceImage = &source.image;
    return ReadPageImage(ctx) == nullptr && RunThroughComponents(ctx) == nullptr;
}

void runSteps53To73(const SourcePage& source, benchmark::State& state) {
    RecognitionContext ctx;
    for (auto _ : state) {
        state.PauseTiming();
        if (!prepare(source, ctx)) {
            state.SkipWithError("the page failed before step 53");
            return;
        }
        state.ResumeTiming();
        if (RunStrokeStages(ctx) != nullptr) {
            state.SkipWithError("a stroke stage failed");
            return;
        }
        benchmark::DoNotOptimize(ctx.slurs.slurs.data());
    }
    // One more run timed stage by stage: t_* counters in milliseconds of the thread's processor time (less
    // disturbed than wall time on a shared machine).
    if (!prepare(source, ctx)) return;
    struct Group {
        const char* counter;
        const char* faultCounter;
        const char* (*run)(RecognitionContext&);
    };
    static constexpr Group kGroups[] = {
        {"t_hairpins", "f_hairpins",
         [](RecognitionContext& c) {
             const char* r = FindHairpins(c, 0);
             FreeComponents(c);
             return r;
         }},
        {"t_beams", "f_beams", [](RecognitionContext& c) { return FindBeams(c, 0); }},
        {"t_stems", "f_stems", [](RecognitionContext& c) { return FindStems(c, 0); }},
        {"t_slurs", "f_slurs", [](RecognitionContext& c) { return FindSlurs(c, 0); }},
    };
    double total = 0;
    const ::bench::PeakMemory memory;
    for (const Group& g : kGroups) {
        const double faults = threadPageFaults();
        const double start = ThreadMilliseconds();
        if (g.run(ctx) != nullptr) {
            state.SkipWithError("a stroke stage failed");
            return;
        }
        const double ms = ThreadMilliseconds() - start;
        state.counters[g.counter] = ms;
        state.counters[g.faultCounter] = threadPageFaults() - faults;
        total += ms;
    }
    state.counters["t_total"] = total;
    state.counters["own_peak_mb"] = memory.ownPeakMb();
    state.counters["digest"] = strokeDigest(ctx);
    state.counters["hairpins"] = static_cast<double>(ctx.hairpins.size());
    state.counters["beams"] = BeamCount(ctx);
    state.counters["stems"] = StemCount(ctx);
    state.counters["slurs"] = SlurCount(ctx);
}

const int kRegistered = [] {
    recognition::bench::RegisterSourcePages("StrokeStages", runSteps53To73);
    return 0;
}();

}  // namespace
