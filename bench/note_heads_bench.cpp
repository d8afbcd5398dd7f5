// Note heads: the feature vector of one head window, and steps 0 to 39 (pattern tables, page, staves, ledger
// and bar lines, note heads) per page of ../shared/omr-dev, with the note-head steps 32 to 39 apart.
// Without the folder or the generated pattern data only the feature benchmark runs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "recognition/frame/pattern_data.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/frame/recognition_engine.h"
#include "recognition/heads/note_heads.h"
#include "recognition/heads/shape_features.h"
#include "recognition/heads/templates.h"
#include "recognition/page/page_image.h"
#include "recognition/tests/omr_pages.h"
#include "recognition/tests/staff_pipeline.h"

namespace {

using namespace recognition;
using namespace recognition::testing;

// Reads the file once and keeps the bytes for the whole run. A file that cannot be opened gives an
// empty vector, which callers catch by comparing the size with kPatternBufferBytes.
const std::vector<std::uint8_t>& patternData() {
    static const std::vector<std::uint8_t> data = [] {
        std::ifstream in(PARTIVONA_PATTERN_FILE, std::ios::binary);
        return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    return data;
}

struct SourcePage {
    std::vector<std::uint8_t> pixels;
    SourceImage image;
};

// The page as the engine's 1-bpp source image, loaded on first use.
const SourcePage* sourceOf(const OmrPage& page) {
    // Entries are not erased, so a returned pointer stays good for the rest of the run. A page
    // that fails to load leaves its slot null, and the next call tries it again.
    static std::map<std::string, std::unique_ptr<SourcePage>> cache;
    auto& slot = cache[page.imagePath];
    if (slot) return slot.get();
    RecognitionContext ctx;
    if (!LoadOmrPage(page.imagePath, ctx)) return nullptr;
    slot = std::make_unique<SourcePage>();
    const std::int32_t w = ctx.page.width, h = ctx.page.height;
    const std::size_t rowBytes = SourceRowBytes(w);
    slot->pixels.assign(rowBytes * static_cast<std::size_t>(h), 0);
    for (std::int32_t y = 0; y < h; ++y) {
        // Rows are stored bottom up: with h = 100, page row 0 goes to stored row 99 and page row
        // 99 to stored row 0.
        std::uint8_t* row = slot->pixels.data() + rowBytes * static_cast<std::size_t>(h - 1 - y);
        for (std::int32_t x = 0; x < w; ++x)
            if (ctx.page.black(x, y)) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
    slot->image.width = w;
    slot->image.height = h;
    // A clear bit is white and a set bit black, which is why the zero-filled buffer starts as a
    // blank page and the loop sets black pixels alone. The leftmost pixel is the high bit: x = 10
    // sets 0x20 in byte 1.
    slot->image.palette[0] = {255, 255, 255};
    slot->image.palette[1] = {0, 0, 0};
    slot->image.pixels = slot->pixels;
    return slot.get();
}

// Steps 0 to 31, then (timed apart when headsOnly) steps 32 to 39.
bool runPage(RecognitionContext& ctx, const SourcePage& source, benchmark::State* pauseFor) {
    // The same context serves each iteration, so results of the previous run are cleared before
    // the inputs are set again.
    ResetRecognizer(ctx);
    ctx.RecognitionSourceImage = &source.image;
    ctx.PatternBuffer = patternData();
    ctx.AllocFailureHandler = EngineFailureHandler;
    ctx.GrowFailureHandler = EngineFailureHandler;
    ctx.SmallHeadSwitch = 1;
    ctx.HeadTemplateSet2Switch = 1;
    // The pattern buffer has to be in place by now. Success is a null pointer for the steps that
    // return one, but 0 for LoadTemplateTables.
    if (InitShapeFeatures(ctx) != nullptr) return false;
    ReadTemplateHeader(ctx);
    if (LoadTemplateTables(ctx) != 0) return false;
    if (ReadPageImage(ctx) != nullptr || RunThroughBarLines(ctx) != nullptr) return false;
    // Ends the pause that stepsThrough39 began, so with headsOnly the setup and steps 0 to 31 stay
    // out of the time and FindNoteHeads is measured alone.
    if (pauseFor) pauseFor->ResumeTiming();
    return FindNoteHeads(ctx, 0) == nullptr;
}

void stepsThrough39(const OmrPage& page, bool headsOnly, benchmark::State& state) {
    // Loaded ahead of the loop, so decoding the page is not part of the measured time.
    const SourcePage* source = sourceOf(page);
    if (!source || patternData().size() != kPatternBufferBytes) {
        state.SkipWithError("page or pattern data missing");
        return;
    }
    RecognitionContext ctx;
    for (auto _ : state) {
        if (headsOnly) state.PauseTiming();
        // A page can fail in two ways, by runPage returning false or by a thrown
        // RecognitionFailure; both end this benchmark with an error and let the others go on.
        try {
            if (!runPage(ctx, *source, headsOnly ? &state : nullptr)) {
                state.SkipWithError("the page failed");
                return;
            }
        } catch (const RecognitionFailure& e) {
            state.SkipWithError(e.what());
            return;
        }
        benchmark::DoNotOptimize(ctx.noteHeads.heads.data());
    }
    // Read before the final reset. Each run starts from a reset context, so this is the head count
    // of one pass, not a sum over the iterations.
    state.counters["heads"] = NoteHeadCount(ctx);
    ResetRecognizer(ctx);
}

void headFeatures(benchmark::State& state) {
    RecognitionContext ctx;
    ctx.PatternBuffer = patternData();
    if (patternData().size() != kPatternBufferBytes || InitShapeFeatures(ctx) != nullptr) {
        state.SkipWithError("pattern data missing");
        return;
    }
    std::vector<std::uint8_t> window(30 * 22);
    // Draws a filled ellipse centred on (15, 11), one byte per pixel, 1 inside. The half-axes are
    // 15 and 10 with the edge left out: row 11 is set from x = 1 to 29, column 15 from y = 2 to
    // 20.
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 30; ++x) window[y * 30 + x] = (x - 15) * (x - 15) * 4 + (y - 11) * (y - 11) * 9 < 900;
    std::uint8_t vector[kShapeFeatureBytes];
    for (auto _ : state) {
        HeadFeatures(ctx, 30, window.data(), 22, vector);
        benchmark::DoNotOptimize(vector);
    }
}
BENCHMARK(headFeatures);

// The initialiser registers the page benchmarks before main starts. The page list is static and
// complete before the loop because the lambdas keep references to its elements; growing it later
// would leave them dangling.
const int kRegistered = [] {
    static std::vector<OmrPage> pages;
    const std::string dir = OmrDevDir();
    if (!dir.empty()) pages = ListOmrPages(dir);
    for (const OmrPage& page : pages) {
        const std::string name = page.piece + (page.scan ? "/scan" : "/page") + std::to_string(page.number);
        // The count is fixed at three because the library otherwise repeats until enough timed
        // work has built up, and in the heads-only variant each repeat also runs the untimed steps
        // 0 to 31.
        benchmark::RegisterBenchmark(("Steps0To39/" + name).c_str(), [&page](benchmark::State& s) { stepsThrough39(page, false, s); })
            ->Unit(benchmark::kMillisecond)->Iterations(3);
        benchmark::RegisterBenchmark(("NoteHeadSteps32To39/" + name).c_str(), [&page](benchmark::State& s) { stepsThrough39(page, true, s); })
            ->Unit(benchmark::kMillisecond)->Iterations(3);
    }
    return 0;
}();

}  // namespace
