// Steps 1 to 31 (page reading, staves and systems, skew, ledger lines, bar lines) on the engraved pages of
// ../shared/omr-dev at 300 dpi, one benchmark per page. Counters give what was found against the truth, the
// time of each group of steps (t_*, one extra run) and a digest of all results: a change made for speed
// must leave every page's digest as it was (compare the JSON output, --benchmark_format=json, before and
// after). Without the folder no page benchmark is registered.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "recognition/staff/page_skew.h"
#include "recognition/tests/omr_pages.h"
#include "recognition/tests/staff_pipeline.h"

namespace {

using namespace recognition;
using namespace recognition::testing;

// A loaded page as the 1-bpp source image the engine reads at step 1.
struct SourcePage {
    std::vector<std::uint8_t> pixels;
    SourceImage image;
    std::vector<TruthSystem> truth;
};

std::unique_ptr<SourcePage> makeSource(const OmrPage& page) {
    RecognitionContext ctx;
    if (!LoadOmrPage(page.imagePath, ctx)) return nullptr;
    auto source = std::make_unique<SourcePage>();
    const std::int32_t w = ctx.page.width, h = ctx.page.height;
    const std::size_t rowBytes = SourceRowBytes(w);
    source->pixels.assign(rowBytes * static_cast<std::size_t>(h), 0);
    for (std::int32_t y = 0; y < h; ++y) {
        std::uint8_t* row = source->pixels.data() + rowBytes * static_cast<std::size_t>(h - 1 - y);  // bottom-up
        for (std::int32_t x = 0; x < w; ++x)
            if (ctx.page.black(x, y)) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
    source->image.width = w;
    source->image.height = h;
    source->image.palette[0] = {255, 255, 255};
    source->image.palette[1] = {0, 0, 0};
    source->image.pixels = source->pixels;
    source->truth = ReadTruthSystems(page.truthPath);
    return source;
}

// FNV-1a over the results of steps 1 to 31, so that a change made for speed can be checked to leave them
// as they were (all records are made of 32-bit fields without padding).
class Digest {
public:
    template <typename T>
    void add(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
        for (std::size_t i = 0; i < sizeof(T); ++i) hash_ = (hash_ ^ bytes[i]) * 1099511628211ULL;
    }
    template <typename T>
    void addAll(const std::vector<T>& values) {
        add(values.size());
        for (const T& v : values) add(v);
    }
    // 48 bits: exact in a benchmark counter.
    double value() const { return static_cast<double>(hash_ >> 16); }

private:
    std::uint64_t hash_ = 14695981039346656037ULL;
};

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
        using Clock = std::chrono::steady_clock;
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
            const auto start = Clock::now();
            if (g.run(ctx) != nullptr) {
                state.SkipWithError("the page failed");
                return;
            }
            state.counters[g.counter] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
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

// Registers one benchmark per page while the process starts.
const int kRegistered = [] {
    static std::vector<std::unique_ptr<SourcePage>> sources;
    for (const OmrPage& page : ListOmrPages(OmrDevDir())) {
        auto source = makeSource(page);
        if (!source) continue;
        const SourcePage* p = source.get();
        sources.push_back(std::move(source));
        const std::string name = "StaffStages/" + page.piece + (page.scan ? "/scan" : "/page") + std::to_string(page.number);
        benchmark::RegisterBenchmark(name.c_str(), [p](benchmark::State& state) { runSteps1To31(*p, state); })
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

}  // namespace
