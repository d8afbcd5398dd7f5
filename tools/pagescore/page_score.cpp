// Recognises one page image (steps 0 to 99), builds a page of a new score from the result with the
// page-to-score builder, saves the score as a native score file and draws the page to PNG.
//
//   page_score <page image> [output prefix] [pattern data]      (default prefix: page-score)
//
// The image is read, prepared, recognised and built as the Recognition Wizard does. Writes <prefix>.zmf and
// <prefix>.png (100 %) and prints what the recognition and the builder found. Exit status 0 when the page
// was recognised, built, saved and drawn.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>

#include "app/frontend/frontend_state.h"
#include "app/frontend/load_sem.h"
#include "app/frontend/recognition_result.h"
#include "app/shell/score_file.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/gdi/qt_font_engine.h"
#include "tools/omr/page_pipeline.h"

namespace {

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: page_score <page image> [output prefix] [pattern data]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::string image = argv[1];
    const std::string prefix = argc > 2 ? argv[2] : "page-score";
    const std::vector<std::uint8_t> pattern = readFile(argc > 3 ? argv[3] : PARTIVONA_PATTERN_FILE);

    platform::gdi::QtFontEngine fonts;
    partivona::tools::InstallRenderServices(fonts, true);

    // The program's own road: the image read and prepared as the Recognition Wizard does, recognised, and
    // built into the recognition result's score.
    partivona::FrontendState& state = partivona::frontendState();
    state.engine.PatternBuffer = pattern;
    partivona::RecognitionImage input;
    if (!partivona::tools::ReadRecognitionImage(image, input)) {
        std::fprintf(stderr, "page_score: %s cannot be read\n", image.c_str());
        return 1;
    }
    if (partivona::tools::RecognizeAndBuild(state, input, {}) != 1 || !state.CurrentRecognitionResult ||
        state.CurrentRecognitionResult->builders().empty()) {
        std::fprintf(stderr, "page_score: the recognition of %s failed\n", image.c_str());
        return 1;
    }
    CKvDoc* doc = state.CurrentRecognitionResult->document();
    const CLoadSem& sem = *state.CurrentRecognitionResult->builders().back();
    std::printf("recognised: %zu systems;", sem.m_Output.pages.empty() ? 0 : sem.m_Output.pages.front().systems.size());
    if (!sem.m_Output.pages.empty())
        for (const SEM_SYSTEM& s : sem.m_Output.pages.front().systems)
            std::printf(" %zux%zu", s.staves.size(), s.staves.empty() ? 0 : s.staves[0].measures.size());
    std::printf(" (staves x engine measures)\n");
    std::printf("built: scale %d, staff size %d, paper height %d\n", sem.m_nScale, sem.m_nStaffSize,
                sem.m_nPaperHeight);
    if (!doc || doc->GetPageNum() < 1) {
        std::fprintf(stderr, "page_score: no page was built\n");
        return 1;
    }
    doc->SetSymbolSize();
    CKvPage& page = *doc->GetPage(0);
    std::printf("document: %d blocks, %d staves, %d measures per staff\n", page.GetBlockNum(),
                doc->mainSystem()->GetStaffNum(), doc->GetMeasCount(0, 0));

    for (short b = 0; b < page.GetBlockNum(); ++b) {
        const CKvBlock& block = *page.GetBlock(b);
        std::printf("  block %d: top %d left %d right %d bottom %d, rows", b, block.m_rcBlock.top, block.m_rcBlock.left,
                    block.m_rcBlock.right, block.m_rcBlock.bottom);
        for (std::uint16_t y : block.m_arrStaffY) std::printf(" %u", y);
        std::printf(", %d measures\n", block.m_nMeasNum);
    }
    partivona::ScoreFileBlocks blocks;
    const std::string zmf = prefix + ".zmf";
    if (!partivona::SaveScoreFile(zmf, partivona::ScoreFileType::Zmf, blocks, *doc)) {
        std::fprintf(stderr, "page_score: %s could not be written\n", zmf.c_str());
        return 1;
    }
    const std::string png = prefix + ".png";
    if (!partivona::tools::RenderPagePng(fonts, *doc, doc->GetPageNum() - 1, png)) {
        std::fprintf(stderr, "page_score: %s could not be drawn\n", png.c_str());
        return 1;
    }
    std::printf("%s\n%s\n", zmf.c_str(), png.c_str());
    state.engine.PatternBuffer = {};
    state.reset();
    return 0;
}
