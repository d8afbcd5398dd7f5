// Steps 1 to 31 (page reading, staves and systems, skew, ledger lines, bar lines) on the engraved pages of
// ../shared/omr-dev at 300 dpi, one benchmark per page. Counters give what was found against the truth, the
// processor time of each group of steps (t_*, one extra run) and a digest of all results: a change made for speed
// must leave every page's digest as it was (compare the JSON output, --benchmark_format=json, before and
// after). Without the folder no page benchmark is registered.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/recognition/page_bench.h"
#include "recognition/staff/page_skew.h"
#include "recognition/tests/omr_pages.h"
#include "recognition/tests/staff_pipeline.h"

namespace {

using namespace recognition;
using namespace recognition::testing;
using recognition::bench::Digest;
using recognition::bench::SourcePage;

using recognition::bench::ThreadMilliseconds;

double resultDigest(const RecognitionContext& ctx) {
    Digest d;
    d.add(ctx.LineThickness);
    d.add(ctx.ThicknessSpread);
    d.add(ctx.PageSlope);
    d.add(ctx.PageSpacing);
    d.addAll(ctx.FiveLineCandidates);
    d.addAll(ctx.StaffPieces);
    d.add(ctx.StaffGroups.size());
    for (const StaffGroup& g : ctx.StaffGroups) d.addAll(g.pieces);
    d.add(ctx.StaffTable.size());
    for (const StaffRecord& s : ctx.StaffTable) {
        for (const auto& line : s.LineY) d.addAll(line);
        for (const auto& line : s.LineRun) d.addAll(line);
        d.add(s.Slope);
        d.add(s.LineThickness);
        d.add(s.ThicknessSpread);
        d.add(s.Spacing);
        d.add(s.FirstX);
        d.add(s.EndX);
        d.add(s.SystemNumber);
        d.add(s.FewLineRuns);
    }
    d.addAll(ctx.LedgerLines);
    d.addAll(ctx.BarLines);
    return d.value();
}

void runSteps1To31(const SourcePage& source, benchmark::State& state) {
    RecognitionContext ctx;
    for (auto _ : state) {
        state.PauseTiming();
        ctx.reset();
        ctx.RecognitionSourceImage = &source.image;
        state.ResumeTiming();
        if (ReadPageImage(ctx) != nullptr || RunThroughBarLines(ctx) != nullptr) {
            state.SkipWithError("the page failed");
            return;
        }
        benchmark::DoNotOptimize(ctx.BarLines.data());
    }
    // One more run timed step by step: t_* counters in milliseconds per group of steps.
    {
        ctx.reset();
        ctx.RecognitionSourceImage = &source.image;
        struct Group {
            const char* counter;
            const char* (*run)(RecognitionContext&);
        };
        static constexpr Group kGroups[] = {
            {"t_read", [](RecognitionContext& c) { return ReadPageImage(c); }},
            {"t_runs", [](RecognitionContext& c) { return VerticalRunIndex(c); }},
            {"t_pieces", [](RecognitionContext& c) { return DetectStaffLinePieces(c, 0); }},
            {"t_cand", [](RecognitionContext& c) { return FindStaffCandidates(c, 0); }},
            {"t_staves",
             [](RecognitionContext& c) {
                 if (const char* r = BuildStaffRecords(c, 0)) return r;
                 if (const char* r = RefitStaffLines(c, 0)) return r;
                 return FinishStaves(c, 0);
             }},
            {"t_ledger",
             [](RecognitionContext& c) {
                 SetPageSkew(c);
                 return FindLedgerLines(c, 0);
             }},
            {"t_bars", [](RecognitionContext& c) { return FindBarLines(c, 0); }},
        };
        for (const Group& g : kGroups) {
            const double start = ThreadMilliseconds();
            if (g.run(ctx) != nullptr) {
                state.SkipWithError("the page failed");
                return;
            }
            state.counters[g.counter] = ThreadMilliseconds() - start;
        }
    }
    // What the last run found, per system: staves and bar lines linked into the bottom staff from above
    // (without the system's start line) against the truth's staves and measures.
    std::int32_t systems = 0, staffMismatch = 0, barMismatch = 0;
    for (std::int32_t i = 0; i < StaffCount(ctx); ++i) {
        const StaffRecord& s = StaffAt(ctx, i);
        const bool bottom = i + 1 == StaffCount(ctx) || StaffAt(ctx, i + 1).SystemNumber != s.SystemNumber;
        if (!bottom) continue;
        const std::int32_t staves = SystemStaffCount(ctx, s.SystemNumber);
        std::int32_t bars = 0;
        for (const BarLine& b : ctx.BarLines)
            if (b.Staff == i && (staves == 1 || b.HasAbove) && b.FirstX > s.FirstX + (s.Spacing >> 10)) ++bars;
        if (static_cast<std::size_t>(systems) < source.truth.size()) {
            const TruthSystem& t = source.truth[static_cast<std::size_t>(systems)];
            if (t.staves != staves) ++staffMismatch;
            if (t.measures != bars) ++barMismatch;
        }
        ++systems;
    }
    state.counters["digest"] = resultDigest(ctx);
    state.counters["thickness"] = ctx.LineThickness;
    state.counters["spread"] = ctx.ThicknessSpread;
    state.counters["systems"] = systems;
    state.counters["truth_systems"] = static_cast<double>(source.truth.size());
    state.counters["staff_mismatch"] = staffMismatch;
    state.counters["bar_mismatch"] = barMismatch;
    state.counters["bar_lines"] = static_cast<double>(ctx.BarLines.size());
    state.counters["ledgers"] = static_cast<double>(ctx.LedgerLines.size());
}

const int kRegistered = [] {
    recognition::bench::RegisterSourcePages("StaffStages", runSteps1To31);
    return 0;
}();

}  // namespace
