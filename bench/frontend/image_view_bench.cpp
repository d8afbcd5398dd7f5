// The page image view taking a decoded 300-dpi page (2480 x 3508) beside an A4 score page at 100 %: the
// copy at display size that SetImage makes, and the same with the file's decoding before it. One core.
// Without ../shared/omr-dev the page is made in memory.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <QApplication>
#include <QImage>

#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "app/shell/image_view.h"
#include "recognition/tests/omr_pages.h"

namespace {

using namespace partivona;

std::string pagePath() {
    const std::string dev = recognition::testing::OmrDevDir();
    return dev.empty() ? std::string() : dev + "/d01_daisy_bell/page1.png";
}

// The page as the document loads it for its view (decoded, transparency onto white).
QImage decode(CDravelDoc& doc, const std::string& path) {
    if (path.empty()) {
        QImage page(2480, 3508, QImage::Format_RGB32);
        page.fill(Qt::white);
        return page;
    }
    doc.pageImages().assign(1, PageImageEntry{path});
    return doc.LoadPageImage(0);
}

struct Fixture {
    Fixture() {
        doc.OnNewDocument();
        frame = std::make_unique<CChildFrame>(&doc);
        view = new CImageView(*frame, frame.get());
        frame->resize(1000, 1300);
        view->resize(1000, 650);
        frame->GetScoreView()->resize(1000, 650);
        frame->GetScoreView()->UpdateScrollSizes(false, false);
    }
    CDravelDoc doc;
    std::unique_ptr<CChildFrame> frame;
    CImageView* view = nullptr;
};

void SetImageAt100(benchmark::State& state) {
    Fixture fixture;
    const QImage page = decode(fixture.doc, pagePath());
    for (auto _ : state) {
        fixture.view->SetImage(&page);
        benchmark::DoNotOptimize(fixture.view->displayCopy().constBits());
    }
    state.counters["display_width"] = fixture.view->displayWidth();
    state.counters["display_height"] = fixture.view->displayHeight();
}

void DecodeAndSetImageAt100(benchmark::State& state) {
    Fixture fixture;
    const std::string path = pagePath();
    for (auto _ : state) {
        const QImage page = decode(fixture.doc, path);
        fixture.view->SetImage(&page);
        benchmark::DoNotOptimize(fixture.view->displayCopy().constBits());
        fixture.view->SetImage(nullptr);
    }
}

}  // namespace

BENCHMARK(SetImageAt100)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true)->MeasureProcessCPUTime();
BENCHMARK(DecodeAndSetImageAt100)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true)->MeasureProcessCPUTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_THREAD_POOL_MAX", "1");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
