// Drawing a dense piano page of notes, a page of 100 chord symbols, and one full A4 page of twelve staves with their furniture (staff lines, bar lines, brackets,
// braces, measure layout) into a 32-bit image at 100 %, through the Qt device.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <QGuiApplication>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_page.h"
#include "engine/render/score_view.h"
#include "engine/render/score_view_options.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"
#include "engine/model/kv_ctrl_tool.h"
#include "tools/rendersheet/chord_symbol_sheet.h"
#include "tools/rendersheet/sample_score.h"

namespace {

// Draws page 0 of a sample document at 100 % into a 32-bit image per iteration; layOutFirst lays every
// block out once before, as after loading.
void drawPage(benchmark::State& state, std::unique_ptr<CKvDoc> (*make)(), bool layOutFirst,
              bool measureNumbers = false) {
    platform::gdi::QtFontEngine fonts;
    auto& services = quorbel::renderServices();
    if (measureNumbers) services.adjustOptions = [](quorbel::RenderOptions& o) { o.measureNumbers = 1; };
    services.fontEngine = &fonts;
    services.fontFolder = std::string(PARTIVONA_SOURCE_DIR) + "/resources/fonts";
    std::unique_ptr<CKvDoc> doc = make();
    if (!doc) {
        state.SkipWithError("no document");
        services = quorbel::RenderServices{};
        return;
    }
    const CKvFileInfo& info = *doc->m_pFileInfo;
    const int width = info.leftMargin_ + info.usableWidth_ + info.rightMargin_;
    const int height = info.topMargin_ + info.usableHeight_ + info.bottomMargin_;
    auto bitmap = std::make_shared<platform::gdi::GdiBitmap>(width, height, false);
    auto dc = platform::gdi::makeImageDC(fonts, bitmap);
    CScoreView& view = *doc->m_ScoreView;
    if (layOutFirst) {
        for (short b = 0; b < doc->GetPage(0)->GetBlockNum(); ++b) {
            view.KvOpen(dc.get(), doc.get(), 0, 0);
            view.KvDrawBlock(*doc->GetPage(0)->GetBlock(b), 0);
            view.KvClose();
        }
    }
    for (auto _ : state) {
        view.KvOpen(dc.get(), doc.get(), 0, 0);
        view.KvSetExpandTimes(100, 100);
        view.KvDrawPage(*doc->GetPage(0), CRect(0, 0, width, height), 0);
        view.KvClose();
        benchmark::DoNotOptimize(bitmap->data());
    }
    services = quorbel::RenderServices{};
}

void BM_DrawFullPage(benchmark::State& state) { drawPage(state, rendersheet::makeFullPage, false); }
BENCHMARK(BM_DrawFullPage)->Unit(benchmark::kMillisecond);

// A dense piano page (600 heads, chords, accidentals, flags, key and time signatures, two lyric verses, chord
// names, dynamics, measure numbers), laid out once as after loading.
void BM_DrawDensePage(benchmark::State& state) { drawPage(state, rendersheet::makeDensePage, true, true); }
BENCHMARK(BM_DrawDensePage)->Unit(benchmark::kMillisecond);

// 100 chord symbols on a page (suffixes, tensions, basses; fonts are made for each symbol), against the same
// page with chord symbols hidden.
void BM_DrawHundredChordSymbols(benchmark::State& state) {
    CKvCtrlTool::m_bShowChordSymbol = static_cast<int>(state.range(0));
    drawPage(state, rendersheet::makeHundredChordsPage, true);
    CKvCtrlTool::m_bShowChordSymbol = 1;
}
BENCHMARK(BM_DrawHundredChordSymbols)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
