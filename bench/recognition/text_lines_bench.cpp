// Step 42 (text lines: pass 1 over clusters of components, pass 2 over every component) on the engraved
// pages of ../shared/omr-dev, one benchmark per page. Steps 1 to 41 run once before the timed runs (the
// page's staves and components); each timed run reads the page's text again from those components.
// Counters: pass-1 clusters, pass-2 components read, words sent to the hard search, lines of both lists.
// Without the folder or the generated pattern data no benchmark is registered.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "recognition/heads/shape_features.h"
#include "recognition/page/components.h"
#include "recognition/tests/omr_pages.h"
#include "recognition/tests/pattern_file.h"
#include "recognition/tests/staff_pipeline.h"
#include "recognition/text/text_lines.h"
#include "recognition/text/word_recogniser.h"

namespace {

using namespace recognition;
using namespace recognition::testing;

const std::vector<std::uint8_t>& pattern() {
    static const std::vector<std::uint8_t> data = LoadPatternFile();
    return data;
}

void clearTextLines(RecognitionContext& ctx) {
    FreeTextLines(ctx);
    for (TextLineList& l : ctx.text.lists) l.members.clear();
    ctx.text.listsSet = false;
}

void readText(const OmrPage& page, benchmark::State& state) {
    RecognitionContext ctx;
    ctx.PatternBuffer = pattern();
    ctx.AllocFailureHandler = EngineFailureHandler;
    ctx.GrowFailureHandler = EngineFailureHandler;
    if (!LoadOmrPage(page.imagePath, ctx) || InitShapeFeatures(ctx) != nullptr || InitTextRecogniser(ctx) != nullptr ||
        RunThroughBarLines(ctx) != nullptr) {
        state.SkipWithError("the page failed before step 42");
        return;
    }
    ExtractPageComponents(ctx);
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
}

const int kRegistered = [] {
    if (pattern().empty()) return 0;
    static std::vector<OmrPage> pages = ListOmrPages(OmrDevDir());
    for (const OmrPage& page : pages) {
        const std::string name = "TextLines/" + page.piece + (page.scan ? "/scan" : "/page") + std::to_string(page.number);
        const OmrPage* p = &page;
        benchmark::RegisterBenchmark(name.c_str(), [p](benchmark::State& state) { readText(*p, state); })->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

}  // namespace
