// The program's page road on every page of ../shared/omr-dev at 300 dpi (clean pages and scans), one core,
// as the Recognition Wizard takes a page: the file decoded by the image kit and flattened onto white, then
// the wizard worker's own procedure: the preparation (resampling, one-bit reduction), the recognition engine
// (steps 0 to 99), the page-to-score builder into a recognition result and the engine's reset.
//
// FrontEnd/<piece>/<page>: one benchmark per page. Counters: the result (1 recognised) and the processor
// time of each part (t_decode, t_prepare, t_recognise with the reset, t_build, milliseconds, mean over the
// iterations).
//
// Prepare/<piece>/<page>: the preparation alone, of a page decoded once.
//
// WizardRow: every page once, in a row, in one process state as the wizard's runs leave it (the heap keeps
// what the page before freed; the pages of a piece go into one result). Counters over the pages: median and
// worst of the processor time of the thread for the whole page (cpu_*), for decoding and preparing (load_*,
// and png_load_* over the clean PNG pages alone) and for recognising and building (steps_*); the same of the
// whole process (proc_*, proc_load_*: a library's own worker threads are charged there); the wall time of a
// page (wall_*); the load average of the machine at the start and at the end (load_start, load_end). The
// worst page of each is printed; with WIZARD_ROW_PAGES set in the environment, every page's times too, with
// the page faults of the thread (minor and major) and its processor time in the system's own code.
//
// Without the folder or the pattern data no page benchmark is registered.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QGuiApplication>

#include <sys/resource.h>

#include "app/frontend/frontend_state.h"
#include "app/frontend/recognition_result.h"
#include "app/frontend/recognize_workers.h"
#include "bench/recognition/page_bench.h"
#include "platform/core/heap_reuse.h"
#include "platform/gdi/qt_font_engine.h"
#include "platform/image/image_file_types.h"
#include "platform/image/qt_image_file.h"
#include "recognition/tests/omr_pages.h"
#include "recognition/tests/pattern_file.h"
#include "tools/omr/page_pipeline.h"

namespace {

using namespace partivona;

using recognition::bench::PatternData;
using recognition::bench::ThreadMilliseconds;

double wallMilliseconds() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Processor time of the whole process: work a library hands to its own threads is charged too.
double processMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// The wizard's decoding of an image file: the image kit's reader by the file's extension, transparency
// flattened onto white.
std::optional<RecognitionImage> decodeAsWizard(const std::string& path) {
    std::string extension = platform::image::GetPathExtension(platform::image::FileNameOfPath(path));
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::optional<platform::image::LoadedImage> loaded =
        platform::image::LoadImageFileKeepingGrey(path, platform::image::ImageTypeFromExtension(extension), 0);
    if (!loaded) return std::nullopt;
    platform::image::flattenOntoWhite(loaded->image);
    RecognitionImage image;
    image.image = std::move(loaded->image);
    image.bitsPerPixel = loaded->bitsPerPixel;
    image.grey = std::move(loaded->grey);
    return image;
}

// The calling thread's page faults and its processor time spent in the system's own code so far.
struct ThreadFaults {
    long minor = 0, major = 0;
    double systemMilliseconds = 0;
};

ThreadFaults threadFaults() {
    ThreadFaults f;
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) != 0) return f;
    f.minor = usage.ru_minflt;
    f.major = usage.ru_majflt;
    f.systemMilliseconds =
        static_cast<double>(usage.ru_stime.tv_sec) * 1e3 + static_cast<double>(usage.ru_stime.tv_usec) / 1e3;
    return f;
}

struct PageTimes {
    double decode = 0, prepare = 0, recognise = 0, build = 0, wall = 0, process = 0, processLoad = 0;
    ThreadFaults faults;  // during the page
    int result = 0;
    double cpu() const { return decode + prepare + recognise + build; }
    double load() const { return decode + prepare; }
    double steps() const { return recognise + build; }
};

// The wizard worker's posts and calls, timed on the thread: its first step post ends the preparation, its
// call of the builder is the build, its end post gives the result.
class WorkerClock : public recognition::ProgressSink, public UiThreadCalls {
public:
    void PostProgress(std::uintptr_t, std::uint32_t, std::uintptr_t wParam, std::intptr_t lParam) override {
        if (wParam == kWizardDone) result = static_cast<int>(lParam);
        else if (firstStep < 0) firstStep = ThreadMilliseconds(), firstProcess = processMilliseconds();
    }
    void callBlocking(const std::function<void()>& call) override {
        buildStart = ThreadMilliseconds();
        call();
        build += ThreadMilliseconds() - buildStart;
    }
    double firstStep = -1, firstProcess = 0, buildStart = 0, build = 0;
    int result = 0;
};

// One page through the wizard's road into state's current result (made when there is none): the file
// decoded as the wizard decodes it, then the wizard worker's own procedure on this thread.
PageTimes runWizardPage(FrontendState& state, const std::string& path) {
    PageTimes t;
    const double wall0 = wallMilliseconds();
    const double process0 = processMilliseconds();
    const ThreadFaults faults0 = threadFaults();
    const double t0 = ThreadMilliseconds();
    std::optional<RecognitionImage> image = decodeAsWizard(path);
    const double t1 = ThreadMilliseconds();
    if (!image) return t;
    if (!state.CurrentRecognitionResult) state.CurrentRecognitionResult = std::make_unique<RecognitionResult>();
    WorkerClock clock;
    WizardWorkerArgs args;
    args.sink = &clock;
    args.ownedImage = std::make_unique<RecognitionImage>(std::move(*image));
    image.reset();
    WizardRecognizeThread(state, args, clock);
    const double t2 = ThreadMilliseconds();
    const ThreadFaults faults2 = threadFaults();
    t.faults.minor = faults2.minor - faults0.minor;
    t.faults.major = faults2.major - faults0.major;
    t.faults.systemMilliseconds = faults2.systemMilliseconds - faults0.systemMilliseconds;
    t.wall = wallMilliseconds() - wall0;
    t.process = processMilliseconds() - process0;
    t.processLoad = clock.firstProcess - process0;
    const double stepsStart = clock.firstStep >= 0 ? clock.firstStep : t2;
    t.result = clock.result;
    t.decode = t1 - t0;
    t.prepare = stepsStart - t1;
    t.build = clock.build;
    t.recognise = t2 - stepsStart - clock.build;
    return t;
}

void runPage(const std::string& path, benchmark::State& bench) {
    PageTimes sum;
    int result = 0;
    for (auto _ : bench) {
        FrontendState state;
        state.engine.PatternBuffer = PatternData();
        const PageTimes t = runWizardPage(state, path);
        result = t.result;
        sum.decode += t.decode;
        sum.prepare += t.prepare;
        sum.recognise += t.recognise;
        sum.build += t.build;
    }
    const double n = static_cast<double>(bench.iterations());
    bench.counters["result"] = result;
    bench.counters["t_decode"] = sum.decode / n;
    bench.counters["t_prepare"] = sum.prepare / n;
    bench.counters["t_recognise"] = sum.recognise / n;
    bench.counters["t_build"] = sum.build / n;
}

// The preparation alone of a page decoded once, as the wizard worker prepares it.
void runPrepare(const std::string& path, benchmark::State& bench) {
    const std::optional<RecognitionImage> image = decodeAsWizard(path);
    if (!image) {
        bench.SkipWithError("image cannot be read");
        return;
    }
    for (auto _ : bench) benchmark::DoNotOptimize(PrepareRecognitionImage(*image, {}));
}

struct Spread {
    double median = 0, worst = 0;
    std::size_t worstAt = 0;
};

Spread spreadOf(const std::vector<double>& values) {
    Spread s;
    if (values.empty()) return s;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    s.median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    s.worstAt = static_cast<std::size_t>(std::max_element(values.begin(), values.end()) - values.begin());
    s.worst = values[s.worstAt];
    return s;
}

void runRow(const std::vector<recognition::testing::OmrPage>& pages, benchmark::State& bench) {
    std::vector<double> cpu, load, steps, wall, process, processLoad, pngLoad;
    std::vector<std::string> names, pngNames;
    int recognised = 0;
    double loadStart = 0, loadEnd = 0;
    const bool perPage = !qEnvironmentVariableIsEmpty("WIZARD_ROW_PAGES");
    for (auto _ : bench) {
        cpu.clear(), load.clear(), steps.clear(), wall.clear(), process.clear(), processLoad.clear(), names.clear();
        pngLoad.clear(), pngNames.clear();
        recognised = 0;
        loadStart = loadAverage();
        FrontendState state;
        state.engine.PatternBuffer = PatternData();
        std::string run;
        for (const recognition::testing::OmrPage& page : pages) {
            const std::string key = page.piece + (page.scan ? "/scan" : "/page");
            if (key != run) state.CurrentRecognitionResult.reset();
            run = key;
            const PageTimes t = runWizardPage(state, page.imagePath);
            recognised += t.result == 1 ? 1 : 0;
            cpu.push_back(t.cpu());
            load.push_back(t.load());
            steps.push_back(t.steps());
            wall.push_back(t.wall);
            process.push_back(t.process);
            processLoad.push_back(t.processLoad);
            names.push_back(key + std::to_string(page.number));
            if (!page.scan) pngLoad.push_back(t.load()), pngNames.push_back(names.back());
            if (perPage)
                std::printf(
                    "WizardRow page %s: cpu %.1f load %.1f steps %.1f build %.1f ms; faults %ld minor %ld major, "
                    "system %.1f ms\n",
                    names.back().c_str(), t.cpu(), t.load(), t.steps(), t.build, t.faults.minor, t.faults.major,
                    t.faults.systemMilliseconds);
        }
        loadEnd = loadAverage();
    }
    // values[i] belongs to page of[i].
    const auto put = [&](const char* name, const std::vector<double>& values, const std::vector<std::string>& of) {
        const Spread s = spreadOf(values);
        bench.counters[std::string(name) + "_median"] = s.median;
        bench.counters[std::string(name) + "_worst"] = s.worst;
        if (!values.empty()) std::printf("WizardRow: worst %s %.1f ms on %s\n", name, s.worst, of[s.worstAt].c_str());
    };
    put("cpu", cpu, names);
    put("load", load, names);
    put("steps", steps, names);
    put("wall", wall, names);
    put("proc", process, names);
    put("proc_load", processLoad, names);
    put("png_load", pngLoad, pngNames);
    bench.counters["pages"] = static_cast<double>(cpu.size());
    bench.counters["recognised"] = recognised;
    bench.counters["load_start"] = loadStart;
    bench.counters["load_end"] = loadEnd;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::KeepFreedHeapForReuse();  // as the program does: recognition works page after page
    QGuiApplication app(argc, argv);
    platform::gdi::QtFontEngine fonts;
    tools::InstallRenderServices(fonts, false);
    if (PatternData().size() >= recognition::kPatternBufferBytes) {
        static const std::vector<recognition::testing::OmrPage> pages =
            recognition::testing::ListOmrPages(recognition::testing::OmrDevDir());
        if (!pages.empty())
            benchmark::RegisterBenchmark("WizardRow", [](benchmark::State& s) { runRow(pages, s); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        for (const recognition::testing::OmrPage& page : pages) {
            const std::string name = "FrontEnd/" + page.piece + "/" + (page.scan ? "scan" : "page") + std::to_string(page.number);
            benchmark::RegisterBenchmark(name.c_str(), [path = page.imagePath](benchmark::State& s) { runPage(path, s); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
            benchmark::RegisterBenchmark(("Prepare" + name.substr(name.find('/'))).c_str(),
                                         [path = page.imagePath](benchmark::State& s) { runPrepare(path, s); })
                ->Unit(benchmark::kMillisecond)
                ->MeasureProcessCPUTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
