// Steps 52, 74, 79, 95 and 96 (symbol graph, connection, survival pass, conflict resolution, unlikely nodes)
// on the engraved pages of ../shared/omr-dev at 300 dpi, one benchmark per page; LateSteps/...: steps 80 to 97
// (staff removal, trial pass, other symbols and their relations when table A holds templates, conflict
// resolution, unlikely nodes, stem passes) after steps 1 to 79, with the regions made and the clusters, subsets
// and partitions step 89 classified (t_83_97 sums steps 83 to 97). Every iteration first runs steps 1 to 73
// untimed (the graph's drops change the stages' lists, so each run starts from a fresh page).
// Counters: the time of each step (t_*, mean over the iterations, milliseconds of the thread's processor
// time), the nodes and edges made, the rounds of the conflict resolution, the heads alive at the end and a
// digest of the graph (LateSteps: also of the regions, their pairs and the other symbols): a change made for
// speed must leave every page's digest as it was. Without the folder or the generated pattern data no page
// benchmark is registered.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/recognition/page_bench.h"
#include "recognition/graph/other_symbol_recognition.h"
#include "recognition/graph/other_symbol_relations.h"
#include "recognition/graph/other_symbols.h"
#include "recognition/graph/stem_passes.h"
#include "recognition/graph/survival.h"
#include "recognition/graph/symbol_regions.h"
#include "recognition/graph/trial_pass.h"
#include "recognition/staff/staff_removal.h"
#include "recognition/graph/symbol_connection.h"
#include "recognition/graph/symbol_graph.h"
#include "recognition/heads/note_heads.h"
#include "recognition/heads/shape_features.h"
#include "recognition/heads/templates.h"
#include "recognition/text/word_recogniser.h"
#include "recognition/tests/omr_pages.h"
#include "recognition/tests/pattern_file.h"
#include "recognition/tests/stroke_pipeline.h"

namespace {

using namespace recognition;
using namespace recognition::testing;
using recognition::bench::Digest;

using recognition::bench::PatternData;
using recognition::bench::ThreadMilliseconds;

// Steps 0 to 42 and 53 to 73 (step 52 is timed).
bool prepare(const OmrPage& page, RecognitionContext& ctx) {
    ctx.reset();
    ctx.PatternBuffer = PatternData();
    ctx.SmallHeadSwitch = 1;
    ctx.HeadTemplateSet2Switch = 1;
    ctx.AllocFailureHandler = EngineFailureHandler;
    ctx.GrowFailureHandler = EngineFailureHandler;
    if (!LoadOmrPage(page.imagePath, ctx) || InitShapeFeatures(ctx) != nullptr || InitTextRecogniser(ctx) != nullptr)
        return false;
    LoadTemplateTables(ctx);
    if (!FillTemplateSizeTable(ctx)) return false;
    if (RunThroughBarLines(ctx) != nullptr || FindNoteHeads(ctx, 0) != nullptr) return false;
    ExtractPageComponents(ctx);
    return FindTextLines(ctx, 1, 1) == nullptr;
}

double graphDigest(const RecognitionContext& ctx) {
    Digest d;
    d.add(ctx.graph.nodes.size());
    for (const SymbolNode& n : ctx.graph.nodes) {
        for (const std::int32_t v : {n.type, n.id, n.dropped}) d.add(v);
        d.add(n.edges.size());
        for (const SymbolEdge& e : n.edges)
            for (const std::int32_t v : {e.target, e.code, e.weight}) d.add(v);
    }
    return d.value();
}

double lateDigest(const RecognitionContext& ctx) {
    Digest d;
    d.add(graphDigest(ctx));
    d.add(ctx.regions.regions.size());
    for (const SymbolRegion& r : ctx.regions.regions) {
        for (const std::int32_t v : {r.top, r.left, r.height, r.width, r.type, r.id, r.score, r.kind, r.index}) d.add(v);
        d.addAll(r.bits);
    }
    d.add(ctx.regions.pairs.size());
    for (const RegionPair& p : ctx.regions.pairs)
        for (const std::int32_t v : {p.first, p.second, p.value}) d.add(v);
    d.addAll(ctx.otherSymbols.symbols);
    return d.value();
}

void runGraphSteps(const OmrPage& page, benchmark::State& state) {
    RecognitionContext ctx;
    double t52 = 0, t74 = 0, t79 = 0, t95 = 0, t96 = 0;
    std::int32_t rounds = 0;
    double edges = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool ready = prepare(page, ctx);
        state.ResumeTiming();
        if (!ready) {
            state.SkipWithError("the page failed before step 52");
            return;
        }
        double t = ThreadMilliseconds();
        RegisterChordCharacters(ctx);
        t52 += ThreadMilliseconds() - t;
        state.PauseTiming();
        const char* strokes = RunStrokeStages(ctx);
        state.ResumeTiming();
        if (strokes != nullptr) {
            state.SkipWithError("a stroke stage failed");
            return;
        }
        t = ThreadMilliseconds();
        ConnectSymbols(ctx);
        t74 += ThreadMilliseconds() - t;
        edges = 0;
        for (const SymbolNode& n : ctx.graph.nodes) edges += static_cast<double>(n.edges.size());
        t = ThreadMilliseconds();
        RelaxSymbolGraph(ctx, 1);
        t79 += ThreadMilliseconds() - t;
        t = ThreadMilliseconds();
        rounds = ResolveConflicts(ctx, 1);
        t95 += ThreadMilliseconds() - t;
        t = ThreadMilliseconds();
        DropUnlikelyNodes(ctx);
        RelaxSymbolGraph(ctx, 1);
        t96 += ThreadMilliseconds() - t;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["t_52"] = t52 / n;
    state.counters["t_74"] = t74 / n;
    state.counters["t_79"] = t79 / n;
    state.counters["t_95"] = t95 / n;
    state.counters["t_96"] = t96 / n;
    state.counters["t_total"] = (t52 + t74 + t79 + t95 + t96) / n;
    state.counters["nodes"] = SymbolNodeCount(ctx);
    state.counters["edges"] = edges;
    state.counters["rounds"] = rounds;
    std::int32_t heads = 0;
    for (const SymbolNode& node : ctx.graph.nodes) heads += node.type == kNodeHead && !node.dropped;
    state.counters["heads_alive"] = heads;
    state.counters["digest"] = graphDigest(ctx);
}

void runLateSteps(const OmrPage& page, benchmark::State& state) {
    RecognitionContext ctx;
    double t80 = 0, t83 = 0, t89 = 0, t94 = 0, t95 = 0, t96 = 0, t97 = 0;
    double regions = 0, heads = 0, digest = 0;
    OtherSymbolCounts counts;
    for (auto _ : state) {
        state.PauseTiming();
        bool ready = prepare(page, ctx);
        if (ready) {
            RegisterChordCharacters(ctx);
            ready = RunStrokeStages(ctx) == nullptr;
        }
        if (ready) {
            ConnectSymbols(ctx);
            RelaxSymbolGraph(ctx, 1);
        }
        state.ResumeTiming();
        if (!ready) {
            state.SkipWithError("the page failed before step 80");
            return;
        }
        double t = ThreadMilliseconds();
        SavePageImage(ctx);
        RemoveStaffLines(ctx, 0);
        t80 += ThreadMilliseconds() - t;
        t = ThreadMilliseconds();
        RunTrialPass(ctx);
        t83 += ThreadMilliseconds() - t;
        regions = SymbolRegionCount(ctx);
        if (OtherSymbolTemplateCount(ctx) > 0) {
            t = ThreadMilliseconds();
            counts = {};
            FindOtherSymbols(ctx, &counts);
            t89 += ThreadMilliseconds() - t;
            regions = SymbolRegionCount(ctx);
            t = ThreadMilliseconds();
            LinkOtherSymbols(ctx);
            t94 += ThreadMilliseconds() - t;
        }
        t = ThreadMilliseconds();
        ResolveConflicts(ctx, 1);
        t95 += ThreadMilliseconds() - t;
        t = ThreadMilliseconds();
        DropUnlikelyNodes(ctx);
        RelaxSymbolGraph(ctx, 1);
        t96 += ThreadMilliseconds() - t;
        t = ThreadMilliseconds();
        FinishStems(ctx);
        t97 += ThreadMilliseconds() - t;
        heads = 0;
        for (const SymbolNode& node : ctx.graph.nodes) heads += node.type == kNodeHead && !node.dropped;
        digest = lateDigest(ctx);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["t_80"] = t80 / n;
    state.counters["t_83"] = t83 / n;
    state.counters["t_89"] = t89 / n;
    state.counters["t_94"] = t94 / n;
    state.counters["t_95"] = t95 / n;
    state.counters["t_96"] = t96 / n;
    state.counters["t_97"] = t97 / n;
    state.counters["t_total"] = (t80 + t83 + t89 + t94 + t95 + t96 + t97) / n;
    state.counters["t_83_97"] = (t83 + t89 + t94 + t95 + t96 + t97) / n;
    state.counters["regions"] = regions;
    state.counters["clusters"] = static_cast<double>(counts.clusters);
    state.counters["subsets"] = static_cast<double>(counts.subsets);
    state.counters["partitions"] = static_cast<double>(counts.partitions);
    state.counters["trial_pairs"] = static_cast<double>(ctx.trial.pairs.size());
    state.counters["other_symbols"] = OtherSymbolCount(ctx);
    state.counters["heads_alive"] = heads;
    state.counters["digest"] = digest;
}

const int kRegistered = [] {
    if (PatternData().empty()) return 0;
    static std::vector<OmrPage> pages = ListOmrPages(OmrDevDir());
    for (const OmrPage& page : pages) {
        const std::string name = recognition::bench::PageBenchmarkName("GraphSteps", page);
        const OmrPage* p = &page;
        benchmark::RegisterBenchmark(name.c_str(), [p](benchmark::State& state) { runGraphSteps(*p, state); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        const std::string late = recognition::bench::PageBenchmarkName("LateSteps", page);
        benchmark::RegisterBenchmark(late.c_str(), [p](benchmark::State& state) { runLateSteps(*p, state); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    return 0;
}();

}  // namespace
