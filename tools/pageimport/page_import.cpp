// Converts one page-data buffer (the envelope the converter takes) through both passes into a native
// score, saves it as a score file, reads that back and saves it again, and draws the page to PNG.
//
//   page_import <buffer file> [output prefix]     (default prefix: page-import)
//
// Without a buffer file it takes the two-row page of the fuzz corpus (fuzz/corpus/page_data/two_rows.page).
// Writes <prefix>.zmf (the conversion), <prefix>-reloaded.zmf (read back and saved), <prefix>-100.png and
// <prefix>-200.png. A score file numbers its symbols in file order when it is read, so the first save and
// the second differ in the symbol ids only; from the second save on the bytes are fixed, which the tool
// checks by reading and saving once more. Exit status 0 when everything held.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>

#include "app/shell/score_file.h"
#include "engine/editing/kv_doc.h"
#include "engine/import/page_convert.h"
#include "engine/import/page_data.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/kv_page.h"
#include "engine/render/score_view.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"

namespace {

std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The lyrics under the notes (drawn by another part of the renderer than the page pass): each measure's
// syllables from the measure's origin.
void drawLyrics(CScoreView& view, CKvPage& page) {
    for (const auto& block : page.m_arrBlock)
        for (short r = 0; r < block->GetStaffNum(); ++r)
            for (int c = 0; c < block->m_nMeasNum; ++c) {
                CKvMeas* meas = block->GetStaff(r)->GetMeas(static_cast<long>(block->m_nFirstMeas) + c);
                if (!meas) continue;
                std::vector<CKvMsg*> notes;
                for (short i = 0; i < meas->GetMsgNum(); ++i) {
                    CKvMsg* m = meas->GetMsg(i);
                    if (!m) continue;
                    if (m->m_nKind == MsgKind::Note) notes.push_back(m);
                    if (m->m_nKind == MsgKind::Beam || m->m_nKind == MsgKind::Chord)
                        for (short k = 0; k < m->GetMsgNum(); ++k)
                            if (CKvMsg* n = m->GetMsg(k); n && n->m_nKind == MsgKind::Note) notes.push_back(n);
                }
                for (CKvMsg* note : notes)
                    for (short k = 0; k < note->GetMsgNum(); ++k) {
                        CKvMsg* lyric = note->GetMsg(k);
                        if (!lyric || lyric->m_nKind != MsgKind::Text) continue;
                        view.KvSetOrgXY(page.m_rcPage.left + block->m_rcBlock.left + meas->m_nLeftInset,
                                        page.m_rcPage.top + block->m_rcBlock.top + meas->m_nTop);
                        view.DrawTextMsg(*lyric);
                    }
            }
}

bool renderPng(platform::gdi::QtFontEngine& fonts, CScoreView& view, CKvDoc& doc, int zoom, const std::string& path) {
    const CKvFileInfo& info = *doc.m_pFileInfo;
    const CSize paper(info.leftMargin_ + info.usableWidth_ + info.rightMargin_,
                      info.topMargin_ + info.usableHeight_ + info.bottomMargin_);
    auto bitmap = std::make_shared<platform::gdi::GdiBitmap>(paper.cx * zoom / 100, paper.cy * zoom / 100, false);
    bitmap->fill(RGB(255, 255, 255));
    auto dc = platform::gdi::makeImageDC(fonts, bitmap);
    if (view.KvOpen(dc.get(), &doc, 0, 0) != 1) return false;
    view.KvSetExpandTimes(static_cast<short>(zoom), static_cast<short>(zoom));
    view.KvSetOrgXY(0, 0);
    view.KvDrawPage(*doc.GetPage(0), CRect(0, 0, paper.cx, paper.cy), 0);
    drawLyrics(view, *doc.GetPage(0));
    view.KvClose();
    return platform::gdi::imageOf(*bitmap).save(QString::fromStdString(path));
}

// Reads a score file into a fresh document and saves it to `to`; the saved bytes, empty on failure.
std::vector<unsigned char> reloadAndSave(const std::string& from, const std::string& to) {
    partivona::ScoreFileBlocks blocks;
    CKvDoc doc;
    doc.askRebuildPages_ = [] { return false; };
    if (partivona::LoadScoreFile(from, blocks, doc, partivona::ScoreFileType::Zmf) != 1) return {};
    if (!partivona::SaveScoreFile(to, partivona::ScoreFileType::Zmf, blocks, doc)) return {};
    return readFile(to);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::string input =
        argc > 1 ? argv[1] : std::string(PARTIVONA_SOURCE_DIR) + "/fuzz/corpus/page_data/two_rows.page";
    const std::string prefix = argc > 2 ? argv[2] : "page-import";

    platform::gdi::QtFontEngine fonts;
    auto& services = quorbel::renderServices();
    services.fontEngine = &fonts;
    services.fontFolder = std::string(PARTIVONA_SOURCE_DIR) + "/resources/fonts";
    quorbel::engineContext().makeScreenDC = [&fonts] { return platform::gdi::makeScreenDC(fonts, 1920, 1080); };

    std::vector<unsigned char> buffer = readFile(input);
    auto doc = std::make_unique<CKvDoc>();
    // As the program prepares a document: the symbol sizes from the music font, and font number 0 (which
    // the converted lyrics name) in the font table.
    doc->SetSymbolSize();
    const char kLyricFace[] = "DejaVu Sans";
    doc->m_FontDatas.AddNewFont(0, kLyricFace, static_cast<unsigned char>(sizeof kLyricFace - 1));
    CUPage page;
    if (FirstConvertPendrixToKvc(*doc, nullptr, buffer.data(), buffer.size(), &page) != 1) {
        std::fprintf(stderr, "page_import: %s is not a page-data buffer\n", input.c_str());
        return 1;
    }
    // The host lays the blocks out between the passes: a clef left of a measure's header width then becomes
    // the measure's clef instead of a clef change inside it.
    CScoreView& view = *doc->m_ScoreView;
    const auto layOut = [&] {
        for (short b = 0; b < doc->GetPage(0)->GetBlockNum(); ++b)
            view.VirtualDrawBlock(*doc->GetPage(0)->GetBlock(b), nullptr, 0);
    };
    layOut();
    SecondConvertPendrixToKvc(*doc, nullptr, &page);
    std::printf("%d staff rows, %d blocks, %d measures\n", page.m_pStaffList->GetCount(),
                doc->GetPage(0)->GetBlockNum(), doc->GetMeasCount(0, 0));

    int failures = 0;
    const std::string converted = prefix + ".zmf";
    const std::string reloaded = prefix + "-reloaded.zmf";
    partivona::ScoreFileBlocks blocks;
    if (!partivona::SaveScoreFile(converted, partivona::ScoreFileType::Zmf, blocks, *doc)) {
        std::fprintf(stderr, "page_import: %s could not be written\n", converted.c_str());
        return 1;
    }
    const std::vector<unsigned char> first = readFile(converted);
    const std::vector<unsigned char> second = reloadAndSave(converted, reloaded);
    const std::vector<unsigned char> third = reloadAndSave(reloaded, prefix + "-again.zmf");
    std::printf("%s: %zu bytes; read back and saved: %zu bytes; once more: %s\n", converted.c_str(), first.size(),
                second.size(), !second.empty() && third == second ? "same bytes" : "DIFFERENT");
    if (second.empty() || second.size() != first.size() || third != second) ++failures;

    layOut();
    for (int zoom : {100, 200}) {
        const std::string path = prefix + "-" + std::to_string(zoom) + ".png";
        if (!renderPng(fonts, view, *doc, zoom, path)) ++failures;
        else std::printf("%s\n", path.c_str());
    }
    return failures == 0 ? 0 : 1;
}
