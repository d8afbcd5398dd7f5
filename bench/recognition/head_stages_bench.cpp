// Note heads and page components, steps 32 to 41 (with the leftover regions that follow them), on the engraved
// pages of ../shared/omr-dev at 300 dpi, one benchmark per page; steps 0 to 31 run untimed before each
// iteration. Counters: the processor time of each part (t_*, milliseconds, mean over the iterations) between
// the progress posts: t_bands 32 (row runs, scan bands), t_edges 33 (edge strengths and pairs), t_score 34
// (features and template distances), t_sort 35, t_calib 36, t_list 37-38, t_ends 39 (endpoints), t_save
// 40 (page saved), t_find 41 (components found), t_rest (tiny components dropped, page restored, leftover
// regions); the heads and components found, and a digest of every head and component record: a change made
// for speed must leave every page's digest as it was. Without the folder or the generated pattern data no
// page benchmark is registered.
#include <benchmark/benchmark.h>

#include <array>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/recognition/page_bench.h"
#include "recognition/frame/pattern_data.h"
#include "recognition/frame/recognition_engine.h"
#include "recognition/heads/note_heads.h"
#include "recognition/heads/shape_features.h"
#include "recognition/heads/templates.h"
#include "recognition/page/components.h"
#include "recognition/tests/omr_pages.h"
#include "recognition/tests/pattern_file.h"
#include "recognition/tests/staff_pipeline.h"

namespace {

using namespace recognition;
using namespace recognition::testing;
using recognition::bench::Digest;
using recognition::bench::SourcePage;

using recognition::bench::PatternData;
using recognition::bench::ThreadMilliseconds;

constexpr std::size_t kParts = 10;
constexpr std::array<const char*, kParts> kPartNames = {"t_bands", "t_edges", "t_score", "t_sort", "t_calib",
                                                        "t_list",  "t_ends",  "t_save",  "t_find", "t_rest"};

// Part of the time after a post of the step.
std::size_t partOfStep(std::intptr_t step) {
    switch (step) {
    case 33: return 1;
    case 34: return 2;
    case 35: return 3;
    case 36: return 4;
    case 37:
    case 38: return 5;
    case 39: return 6;
    case 40: return 8;
    case 41: return 9;
    default: return 0;
    }
}

// Charges the time since the last mark to the running part.
class PartClock : public ProgressSink {
public:
    void start(std::size_t part) {
        last_ = ThreadMilliseconds();
        part_ = part;
    }
    void PostProgress(std::uintptr_t, std::uint32_t, std::uintptr_t, std::intptr_t step) override {
        charge();
        part_ = partOfStep(step);
    }
    void charge() {
        const double now = ThreadMilliseconds();
        totals[part_] += now - last_;
        last_ = now;
    }
    std::array<double, kParts> totals{};

private:
    double last_ = 0;
    std::size_t part_ = 0;
};

double resultDigest(const RecognitionContext& ctx) {
    Digest d;
    const NoteHeadState& st = ctx.noteHeads;
    for (const CandidateList& list : st.lists) {
        d.addAll(list.items);
        d.add(list.penaltyTotal);
    }
    d.add(st.strengths);
    d.add(st.bands.size());
    for (const ScanBand& b : st.bands) {
        d.add(b.firstX), d.add(b.lastX), d.add(b.staff), d.add(b.position), d.add(b.fixed), d.add(b.y);
    }
    d.add(st.heads.size());
    for (const NoteHead& h : st.heads) {
        d.add(h.left), d.add(h.right), d.add(h.y), d.add(h.staff), d.add(h.position), d.add(h.kind);
        d.add(h.score), d.add(h.accidental), d.add(h.accidentalOffset), d.add(h.dotsAbove), d.add(h.dotsBelow);
        d.add(h.dotsMax), d.add(h.markers), d.add(h.flags);
    }
    d.addAll(ctx.endpoints.records);
    const ComponentList& list = ctx.components;
    d.add(list.items.size());
    for (const PageComponent& c : list.items) {
        d.add(c.top), d.add(c.left), d.add(c.height), d.add(c.width), d.add(c.state), d.add(c.number);
        d.addAll(c.bits);
    }
    d.add(list.boxTop), d.add(list.boxLeft), d.add(list.boxBottom), d.add(list.boxRight);
    d.add(list.tooManyRuns);
    for (const std::uint32_t word : ctx.page.table) d.add(word);
    if (ctx.extras) {
        d.add(ctx.extras->regions.size());
        for (const LeftoverRegion& r : ctx.extras->regions) {
            d.add(r.left), d.add(r.top), d.add(r.bitmap.width), d.add(r.bitmap.height);
            d.addAll(r.bitmap.bytes);
        }
    }
    return d.value();
}

// Step 0 (the tables the heads need) and steps 1 to 31.
bool prepare(RecognitionContext& ctx, const SourcePage& source) {
    ResetRecognizer(ctx);
    ctx.RecognitionSourceImage = &source.image;
    ctx.PatternBuffer = PatternData();
    ctx.AllocFailureHandler = EngineFailureHandler;
    ctx.GrowFailureHandler = EngineFailureHandler;
    ctx.HeadTemplateSet1Switch = 0;
    ctx.HeadTemplateSet2Switch = 1;
    ctx.SmallHeadSwitch = 1;
    if (InitShapeFeatures(ctx) != nullptr || LoadTemplateTables(ctx) != 0 || !FillTemplateSizeTable(ctx)) return false;
    return ReadPageImage(ctx) == nullptr && RunThroughBarLines(ctx) == nullptr;
}

void runHeadStages(const SourcePage& source, benchmark::State& state) {
    RecognitionContext ctx;
    PartClock clock;
    double heads = 0, components = 0, digest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ctx.progressSink = nullptr;
        try {
            if (!prepare(ctx, source)) {
                state.SkipWithError("the page failed before step 32");
                return;
            }
        } catch (const RecognitionFailure& e) {
            state.SkipWithError(e.what());
            return;
        }
        ctx.progressSink = &clock;
        state.ResumeTiming();
        try {
            clock.start(0);
            FindNoteHeads(ctx, 0);
            clock.charge();
            clock.start(7);
            ExtractPageComponents(ctx);
            clock.charge();
        } catch (const RecognitionFailure& e) {
            state.SkipWithError(e.what());
            return;
        }
        state.PauseTiming();
        heads = NoteHeadCount(ctx);
        components = static_cast<double>(ctx.components.items.size());
        digest = resultDigest(ctx);
        state.ResumeTiming();
    }
    const auto n = static_cast<double>(state.iterations());
    for (std::size_t p = 0; p < kParts; ++p) state.counters[kPartNames[p]] = clock.totals[p] / n;
    state.counters["heads"] = heads;
    state.counters["components"] = components;
    state.counters["digest"] = digest;
    ResetRecognizer(ctx);
}

const int kRegistered = [] {
    if (PatternData().size() != kPatternBufferBytes) return 0;
    for (benchmark::internal::Benchmark* b : recognition::bench::RegisterSourcePages("HeadStages", runHeadStages)) b->Iterations(3);
    return 0;
}();

}  // namespace
