// Step 42 (text lines: pass 1 over clusters of components, pass 2 over every component) on the engraved
// pages of ../shared/omr-dev, one benchmark per page, each page prepared as the program prepares it (the
// page road of tools/omr). Steps 1 to 41 run once before the timed runs (the page's staves, note heads and
// components); each timed run reads the page's text again from those components.
// Counters: pass-1 clusters, pass-2 components read, words sent to the hard search, lines of both lists, and
// a digest of both lists (lines, words with boxes, costs and texts, member components): a change made for
// speed must leave every page's digest as it was. Without the folder or the generated pattern data no
// benchmark is registered.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/recognition/page_bench.h"
#include "recognition/tests/omr_pages.h"
#include "recognition/tests/pattern_file.h"
#include "recognition/tests/symbol_pipeline.h"
#include "recognition/text/text_lines.h"
#include "tools/omr/page_pipeline.h"

namespace {

using namespace recognition;
using namespace recognition::testing;
using recognition::bench::Digest;

using recognition::bench::PatternData;

void clearTextLines(RecognitionContext& ctx) {
    FreeTextLines(ctx);
    for (TextLineList& l : ctx.text.lists) l.members.clear();
    ctx.text.listsSet = false;
}

double textDigest(const RecognitionContext& ctx) {
    Digest d;
    for (const TextLineList& list : ctx.text.lists) {
        d.add(list.lines.size());
        for (const TextLine& line : list.lines) {
            for (const std::int32_t v : {line.startX, line.startY, line.endX, line.endY, line.sizeValue, line.styleClass}) d.add(v);
            d.add(line.words.size());
            for (const TextWord& w : line.words) {
                for (const std::int32_t v : {w.left, w.top, w.right, w.bottom, w.cost}) d.add(v);
                d.add(w.text.size());
                for (const char c : w.text) d.add(c);
            }
        }
        d.add(list.members.size());
        for (const std::vector<std::int32_t>& m : list.members) d.addAll(m);
    }
    return d.value();
}

void readText(const OmrPage& page, benchmark::State& state) {
    RecognitionContext ctx;
    ctx.PatternBuffer = PatternData();
    ctx.AllocFailureHandler = EngineFailureHandler;
    ctx.GrowFailureHandler = EngineFailureHandler;
    std::unique_ptr<partivona::PreparedImage> prepared;
    if (!partivona::tools::LoadPreparedPage(page.imagePath, ctx, prepared) || InitSymbolTables(ctx) != nullptr ||
        RunThroughPageComponents(ctx) != nullptr) {
        state.SkipWithError("the page failed before step 42");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        clearTextLines(ctx);
        state.ResumeTiming();
        if (FindTextLines(ctx, 1, 1) != nullptr) {
            state.SkipWithError("step 42 failed");
            return;
        }
        benchmark::DoNotOptimize(ctx.text.lists.data());
    }
    state.counters["clusters"] = ctx.text.counts.clusters;
    state.counters["components"] = ctx.text.counts.components;
    state.counters["hard_words"] = ctx.text.counts.hardWords;
    state.counters["lines_1"] = GetLineCount(ctx, TextList::Clusters);
    state.counters["lines_2"] = GetLineCount(ctx, TextList::Components);
    state.counters["digest"] = textDigest(ctx);
}

const int kRegistered = [] {
    if (PatternData().empty()) return 0;
    static std::vector<OmrPage> pages = ListOmrPages(OmrDevDir());
    for (const OmrPage& page : pages) {
        const std::string name = recognition::bench::PageBenchmarkName("TextLines", page);
        const OmrPage* p = &page;
        benchmark::RegisterBenchmark(name.c_str(), [p](benchmark::State& state) { readText(*p, state); })->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

}  // namespace
