// Imports an Encore file through the program's Encore route into a native score, saves it as a score
// file, reads that back and saves it again, and draws every page to PNG.
//
//   enc_import <file.enc> <out.zmf> [png prefix]
//
// Without a prefix no PNG is written; with one, <prefix>-p<page>-100.png and -200.png. The import leaves
// what a read of its save holds, so the save read back and saved again gives the same bytes, and so once
// more; the tool checks both. Exit status 0 when everything held.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>

#include "app/shell/encore_import.h"
#include "app/shell/score_file.h"
#include "app/shell/tests/score_record_diff.h"
#include "engine/editing/kv_doc.h"
#include "engine/import/load_progress.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_page.h"
#include "engine/render/score_view.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"

namespace {

// An unreadable file and an empty one both give an empty vector, so callers that compare results
// must test for that first.
std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct PrintProgress : quorbel::LoadProgress {
    void OnLoadProgress(int percent, const char* text) override {
        // Steps that carry no text are not printed.
        if (text) std::printf("%3d%% %s\n", percent, text);
    }
};

// Draws one page, counted from 0, at a zoom in percent. It returns false when the view cannot be
// opened or the PNG cannot be written.
bool renderPng(platform::gdi::QtFontEngine& fonts, CScoreView& view, CKvDoc& doc, short page, int zoom,
               const std::string& path) {
    const CKvFileInfo& info = *doc.m_pFileInfo;
    const CSize paper(info.leftMargin_ + info.usableWidth_ + info.rightMargin_,
                      info.topMargin_ + info.usableHeight_ + info.bottomMargin_);
    // The paper is the usable area plus its margins. Multiplying before dividing keeps the
    // precision: a width of 2100 becomes 4200 at 200 percent. The bitmap is filled with white
    // before the page is drawn over it.
    auto bitmap = std::make_shared<platform::gdi::GdiBitmap>(paper.cx * zoom / 100, paper.cy * zoom / 100, false);
    bitmap->fill(RGB(255, 255, 255));
    auto dc = platform::gdi::makeImageDC(fonts, bitmap);
    if (view.KvOpen(dc.get(), &doc, 0, 0) != 1) return false;
    view.KvSetExpandTimes(static_cast<short>(zoom), static_cast<short>(zoom));
    view.KvSetOrgXY(0, 0);
    // The rectangle is in unzoomed paper units, since the view already holds the zoom.
    view.KvDrawPage(*doc.GetPage(page), CRect(0, 0, paper.cx, paper.cy), 0);
    // The same view is opened again for the next picture, so each successful open is paired with a
    // close.
    view.KvClose();
    return platform::gdi::imageOf(*bitmap).save(QString::fromStdString(path));
}

// Reads one score file into a fresh document, saves it under another name and returns the bytes of
// that save, or nothing when a step fails. The blocks filled by the load are passed on to the
// save, so the file's other contents travel with the score.
std::vector<unsigned char> reloadAndSave(const std::string& from, const std::string& to) {
    partivona::ScoreFileBlocks blocks;
    CKvDoc doc;
    // Answers no to the page rebuild question, so a difference in the bytes cannot come from
    // rebuilt pages.
    doc.askRebuildPages_ = [] { return false; };
    if (partivona::LoadScoreFile(from, blocks, doc, partivona::ScoreFileType::Zmf) != 1) return {};
    if (!partivona::SaveScoreFile(to, partivona::ScoreFileType::Zmf, blocks, doc)) return {};
    return readFile(to);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: enc_import FILE.enc OUT.zmf [PNG-PREFIX]\n");
        return 2;
    }
    // Qt picks its platform when the application object is built, so this must come first. A
    // platform already set by the caller is kept; otherwise the tool runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::string input = argv[1];
    const std::string output = argv[2];

    platform::gdi::QtFontEngine fonts;
    auto& services = quorbel::renderServices();
    // The services keep a pointer to the font engine and the screen device function a reference to
    // it. Both are set before the document exists, and the engine, declared earlier, outlives it.
    services.fontEngine = &fonts;
    services.fontFolder = std::string(PARTIVONA_SOURCE_DIR) + "/resources/fonts";
    quorbel::engineContext().makeScreenDC = [&fonts] { return platform::gdi::makeScreenDC(fonts, 1920, 1080); };

    const std::vector<unsigned char> bytes = readFile(input);
    auto doc = std::make_unique<CKvDoc>();
    // The view belongs to the document and serves both the import and the drawing.
    CScoreView& view = *doc->m_ScoreView;
    PrintProgress progress;
    std::uint16_t version = 0;
    const partivona::EncoreImport result = partivona::importEncore(*doc, view, bytes, &progress, &version);
    if (result == partivona::EncoreImport::UnsupportedVersion) {
        std::fprintf(stderr, "enc_import: %s\n", partivona::unsupportedEncoreVersionText(version).c_str());
        return 1;
    }
    if (result == partivona::EncoreImport::ReadFailed || result == partivona::EncoreImport::StructureFailed) {
        std::fprintf(stderr, "enc_import: %s could not be converted\n", input.c_str());
        return 1;
    }
    // A failed symbol pass does not end the run: the score is still saved, compared and drawn, but
    // the exit status will be 1.
    if (result == partivona::EncoreImport::SymbolsFailed) std::fprintf(stderr, "enc_import: the symbol pass failed\n");
    int blocks = 0;
    for (short p = 0; p < doc->GetPageNum(); ++p) blocks += doc->GetPage(p)->GetBlockNum();
    std::printf("%d pages, %d blocks, %d measures\n", doc->GetPageNum(), blocks, doc->GetMeasCount(0, 0));

    int failures = result == partivona::EncoreImport::Converted ? 0 : 1;
    partivona::ScoreFileBlocks fileBlocks;
    if (!partivona::SaveScoreFile(output, partivona::ScoreFileType::Zmf, fileBlocks, *doc)) {
        std::fprintf(stderr, "enc_import: %s could not be written\n", output.c_str());
        return 1;
    }
    // The chain is import to OUT, OUT to OUT.reloaded.zmf, and that to OUT.again.zmf. The two
    // extra files stay on disk.
    const std::string reloaded = output + ".reloaded.zmf";
    const std::vector<unsigned char> first = readFile(output);
    const std::vector<unsigned char> second = reloadAndSave(output, reloaded);
    const std::vector<unsigned char> third = reloadAndSave(reloaded, output + ".again.zmf");
    // The empty test matters when reading back fails: second and third would then both be empty
    // and would pass as the same bytes.
    std::printf("%s: %zu bytes; read back and saved: %s; once more: %s\n", output.c_str(), first.size(),
                !second.empty() && second == first ? "same bytes" : "DIFFERENT",
                !second.empty() && third == second ? "same bytes" : "DIFFERENT");
    if (second.empty() || second != first || third != second) ++failures;
    // Loads the first save again to list, record by record, where it departs from the imported
    // score still in memory.
    if (second != first) {
        partivona::ScoreFileBlocks readBlocks;
        CKvDoc loaded;
        loaded.askRebuildPages_ = [] { return false; };
        if (partivona::LoadScoreFile(output, readBlocks, loaded, partivona::ScoreFileType::Zmf) == 1)
            for (const std::string& line : scorediff::recordDifferences(*doc, loaded)) std::printf("  %s\n", line.c_str());
    }

    if (argc > 3) {
        // Pages are counted from 0 here and from 1 in the names: prefix a gives a-p1-100.png
        // first. A picture that fails is counted and the loop goes on.
        for (short p = 0; p < doc->GetPageNum(); ++p)
            for (int zoom : {100, 200}) {
                const std::string path = std::string(argv[3]) + "-p" + std::to_string(p + 1) + "-" + std::to_string(zoom) + ".png";
                if (!renderPng(fonts, view, *doc, p, zoom, path)) ++failures;
                else std::printf("%s\n", path.c_str());
            }
    }
    return failures == 0 ? 0 : 1;
}
