// The program's page road on every page of ../shared/omr-dev at 300 dpi (clean pages and scans), one
// benchmark per page, one core: a decoded image through the preparation (resampling, one-bit reduction),
// the recognition engine (steps 0 to 99) and the page-to-score builder into a recognition result.
// Counters: the result (1 recognised) and the processor time of each part (t_prepare, t_recognise,
// t_build, milliseconds, mean over the iterations). Without the folder or the pattern data no page
// benchmark is registered.
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "app/frontend/frontend_state.h"
#include "bench/recognition/page_bench.h"
#include "platform/gdi/qt_font_engine.h"
#include "recognition/tests/omr_pages.h"
#include "recognition/tests/pattern_file.h"
#include "tools/omr/page_pipeline.h"

namespace {

using namespace partivona;

using recognition::bench::PatternData;
using recognition::bench::ThreadMilliseconds;

void runPage(const std::string& path, benchmark::State& bench) {
    RecognitionImage image;
    if (!tools::ReadRecognitionImage(path, image)) {
        bench.SkipWithError("image cannot be read");
        return;
    }
    double prepare = 0, recognise = 0, build = 0;
    int result = 0;
    for (auto _ : bench) {
        FrontendState state;
        state.engine.PatternBuffer = PatternData();
        state.CurrentRecognitionResult = std::make_unique<RecognitionResult>();
        double t0 = ThreadMilliseconds();
        std::unique_ptr<PreparedImage> prepared = PrepareRecognitionImage(image, {});
        const std::int32_t scale = prepared ? prepared->scale : 100;
        state.setInputImage(std::move(prepared));
        double t1 = ThreadMilliseconds();
        result = recognition::RecognizeImage(state.engine, state.recognitionStages());
        double t2 = ThreadMilliseconds();
        if (result == 1) AddRecognizedPage(state, scale);
        double t3 = ThreadMilliseconds();
        recognition::ResetRecognizer(state.engine, state.recognitionStages());
        prepare += t1 - t0;
        recognise += t2 - t1;
        build += t3 - t2;
    }
    const double n = static_cast<double>(bench.iterations());
    bench.counters["result"] = result;
    bench.counters["t_prepare"] = prepare / n;
    bench.counters["t_recognise"] = recognise / n;
    bench.counters["t_build"] = build / n;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    platform::gdi::QtFontEngine fonts;
    tools::InstallRenderServices(fonts, false);
    if (PatternData().size() >= recognition::kPatternBufferBytes) {
        for (const recognition::testing::OmrPage& page : recognition::testing::ListOmrPages(recognition::testing::OmrDevDir())) {
            const std::string name = "FrontEnd/" + page.piece + "/" + (page.scan ? "scan" : "page") + std::to_string(page.number);
            benchmark::RegisterBenchmark(name.c_str(), [path = page.imagePath](benchmark::State& s) { runPage(path, s); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
