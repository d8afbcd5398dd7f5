// Renders the sample score through the engine's renderer: every page to PNG at 100 % and 200 % and
// every page to a PDF through the printer path.
//
//   render_sheet [output prefix] [seed folder]      (default ./render-sheet)
//
// With a seed folder it also writes the render-page fuzz seeds there (the documents below as engine
// streams, each after a selector byte).
//
// Writes <prefix>-p<page>-100.png, <prefix>-p<page>-200.png and <prefix>.pdf, the printer's drawing and
// close-ups (<prefix>-print-p1-200.png, <prefix>-detail-*.png), the benchmark's page
// (<prefix>-fullpage.png), the chord-symbol page (<prefix>-chords-*.png, <prefix>-chords.pdf), a melody with
// automatic chord names (<prefix>-autochords-*.png), the rest, beam, curve and line page (<prefix>-spanners-*),
// the measure edits page (<prefix>-measure-edits*.png), and prints the routines that draw nothing (from the
// renderer's debug log) with their counts.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <optional>
#include <vector>
#include <map>
#include <memory>
#include <string>

#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPdfWriter>

#include "engine/editing/drum_table.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/render/score_view.h"
#include "engine/render/score_view_options.h"
#include "platform/core/byte_stream.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"
#include "engine/editing/tests/public_ops_score.h"
#include "tools/rendersheet/chord_symbol_sheet.h"
#include "tools/rendersheet/cross_staff_sheet.h"
#include "tools/rendersheet/custom_symbol_sheet.h"
#include "tools/rendersheet/measure_edits_sheet.h"
#include "engine/model/kv_system.h"
#include "tools/rendersheet/sample_score.h"
#include "tools/rendersheet/spanner_sheet.h"

namespace {

CSize paperSize(const CKvDoc& doc) {
    const CKvFileInfo& info = *doc.m_pFileInfo;
    return CSize(info.leftMargin_ + info.usableWidth_ + info.rightMargin_,
                 info.topMargin_ + info.usableHeight_ + info.bottomMargin_);
}

// printing 1: the printer's drawing (glyph staff lines, no background or page frame) into the image.
bool renderPng(platform::gdi::QtFontEngine& fonts, CKvDoc& doc, short pageIndex, int zoom,
               const std::string& path, int printing = 0) {
    CScoreView& view = *doc.m_ScoreView;
    const CSize paper = paperSize(doc);
    auto bitmap = std::make_shared<platform::gdi::GdiBitmap>(paper.cx * zoom / 100, paper.cy * zoom / 100, false);
    bitmap->fill(RGB(255, 255, 255));
    auto dc = platform::gdi::makeImageDC(fonts, bitmap);
    if (view.KvOpen(dc.get(), &doc, printing, 0) != 1) return false;
    view.KvSetExpandTimes(static_cast<short>(zoom), static_cast<short>(zoom));
    view.KvSetOrgXY(0, 0);
    view.KvDrawPage(*doc.GetPage(pageIndex), CRect(0, 0, paper.cx, paper.cy), pageIndex);
    view.KvClose();
    return platform::gdi::imageOf(*bitmap).save(QString::fromStdString(path));
}

// The lyrics under the notes of a page's measures (the notes themselves are drawn by another part of the
// renderer): each measure's syllables from the measure's origin, inside an open pass.
void drawLyrics(CScoreView& view, CKvPage& page) {
    for (const auto& block : page.m_arrBlock)
        for (short r = 0; r < block->GetStaffNum(); ++r)
            for (int c = 0; c < block->m_nMeasNum; ++c) {
                CKvMeas* meas = block->GetStaff(r)->GetMeas(static_cast<long>(block->m_nFirstMeas) + c);
                if (!meas) continue;
                for (short i = 0; i < meas->GetMsgNum(); ++i) {
                    CKvMsg* note = meas->GetMsg(i);
                    if (!note || note->m_nKind != MsgKind::Note) continue;
                    for (short k = 0; k < note->GetMsgNum(); ++k) {
                        CKvMsg* lyric = note->GetMsg(k);
                        if (!lyric || lyric->m_nKind != MsgKind::Text) continue;
                        view.KvSetOrgXY(page.m_rcPage.left + block->m_rcBlock.left + meas->m_nLeftInset,
                                        page.m_rcPage.top + block->m_rcBlock.top + meas->m_nTop);
                        view.DrawTextMsg(*lyric);
                    }
                }
            }
}

bool renderTextPage(platform::gdi::QtFontEngine& fonts, CKvDoc& doc, int zoom,
                    const std::string& path) {
    CScoreView& view = *doc.m_ScoreView;
    const CSize paper = paperSize(doc);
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

// A close-up: the page region from (x, y), size w x h page units, at the zoom.
bool renderDetail(platform::gdi::QtFontEngine& fonts, CKvDoc& doc, short pageIndex, int zoom, int x,
                  int y, int w, int h, const std::string& path) {
    CScoreView& view = *doc.m_ScoreView;
    auto bitmap = std::make_shared<platform::gdi::GdiBitmap>(w * zoom / 100, h * zoom / 100, false);
    bitmap->fill(RGB(255, 255, 255));
    auto dc = platform::gdi::makeImageDC(fonts, bitmap);
    if (view.KvOpen(dc.get(), &doc, 0, 0) != 1) return false;
    view.KvSetExpandTimes(static_cast<short>(zoom), static_cast<short>(zoom));
    dc->SetViewportOrg(-x * zoom / 100, -y * zoom / 100);
    const CSize paper = paperSize(doc);
    view.KvDrawPage(*doc.GetPage(pageIndex), CRect(0, 0, paper.cx, paper.cy), pageIndex);
    view.KvClose();
    return platform::gdi::imageOf(*bitmap).save(QString::fromStdString(path));
}

bool renderPdf(platform::gdi::QtFontEngine& fonts, CKvDoc& doc, const std::string& path) {
    CScoreView& view = *doc.m_ScoreView;
    QPdfWriter pdf(QString::fromStdString(path));
    // The document's own resolution: the printer pass draws the staff lines and brackets from glyphs
    // without rescaling the document.
    pdf.setResolution(96);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    auto dc = platform::gdi::makePrinterDC(fonts, pdf);
    if (!dc) return false;
    for (short p = 0; p < doc.GetPageNum(); ++p) {
        if (p > 0) platform::gdi::StartPage(*dc);
        if (view.KvOpen(dc.get(), &doc, 1, 0) != 1) return false;
        view.KvSetExpandTimes(100, 100);
        view.KvSetOrgXY(0, 0);
        view.KvDrawPage(*doc.GetPage(p), CRect(0, 0, 32000, 32000), p);
        view.KvClose();
        platform::gdi::EndPage(*dc);
    }
    platform::gdi::EndDoc(*dc);
    return true;
}

// The custom-symbol sheet drawn object by object. dpi above 96: the drawing rescaled to that resolution
// first, as a printing pass rescales the document, and drawn 1:1; zoom: the screen's zoom by extents.
void drawCustomSheet(CDC& dc, int dpi, int zoom, int printing) {
    CCustomSymbol sheet;
    rendersheet::makeCustomSymbolSheet(sheet);
    if (dpi != 96) {
        for (auto& o : sheet.objects_) {
            o->penWidth_ = std::max(1, MulDiv(o->penWidth_, dpi, 96));
            o->ResizeObject(0, CPoint(dpi, dpi), CPoint(96, 96));
        }
    }
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(100, 100);
    dc.SetViewportExt(zoom, zoom);
    for (auto& o : sheet.objects_) {
        try {
            o->DrawStroke(&dc, 0, 0, printing);
        } catch (const std::exception&) {
        }
    }
}

bool renderCustomPng(platform::gdi::QtFontEngine& fonts, int dpi, int zoom, const std::string& path) {
    const int scale = dpi * zoom / 96;
    auto bitmap = std::make_shared<platform::gdi::GdiBitmap>(rendersheet::kCustomSheetWidth * scale / 100,
                                                             rendersheet::kCustomSheetHeight * scale / 100, false);
    bitmap->fill(RGB(255, 255, 255));
    auto dc = platform::gdi::makeImageDC(fonts, bitmap, dpi, dpi);
    drawCustomSheet(*dc, dpi, zoom, dpi != 96);
    return platform::gdi::imageOf(*bitmap).save(QString::fromStdString(path));
}

bool renderCustomPdf(platform::gdi::QtFontEngine& fonts, const std::string& path) {
    constexpr int kPrinterDpi = 600;
    QPdfWriter pdf(QString::fromStdString(path));
    pdf.setResolution(kPrinterDpi);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    auto dc = platform::gdi::makePrinterDC(fonts, pdf);
    if (!dc) return false;
    drawCustomSheet(*dc, kPrinterDpi, 100, 1);
    platform::gdi::EndPage(*dc);
    platform::gdi::EndDoc(*dc);
    return true;
}

// A fuzz seed: the selector byte, then the document's stream without its length word.
bool writeSeed(CKvDoc& doc, const std::string& path, std::uint8_t selector) {
    platform::ByteWriter out;
    if (doc.Save(out) != 1) return false;
    const std::vector<std::uint8_t> bytes = out.take();
    if (bytes.size() <= 4) return false;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.put(static_cast<char>(selector));
    file.write(reinterpret_cast<const char*>(bytes.data() + 4), static_cast<std::streamsize>(bytes.size() - 4));
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::string prefix = argc > 1 ? argv[1] : "render-sheet";

    platform::gdi::QtFontEngine fonts;
    std::map<std::string, int> pending;
    auto& services = quorbel::renderServices();
    services.fontEngine = &fonts;
    services.fontFolder = std::string(PARTIVONA_SOURCE_DIR) + "/resources/fonts";
    services.debugLog = [&](std::string_view m) { ++pending[std::string(m)]; };
    quorbel::engineContext().makeScreenDC = [&fonts] { return platform::gdi::makeScreenDC(fonts, 1920, 1080); };

    std::unique_ptr<CKvDoc> doc = rendersheet::makeSampleScore();
    if (!doc) {
        std::fprintf(stderr, "render_sheet: the sample score could not be made\n");
        return 1;
    }
    // Lay every block out once, as the host does after loading, then draw.
    for (short p = 0; p < doc->GetPageNum(); ++p)
        for (short b = 0; b < doc->GetPage(p)->GetBlockNum(); ++b) doc->m_ScoreView->VirtualDrawBlock(*doc->GetPage(p)->GetBlock(b), nullptr, 0);
    int failures = 0;
    for (short p = 0; p < doc->GetPageNum(); ++p) {
        for (int zoom : {100, 200}) {
            const std::string path = prefix + "-p" + std::to_string(p + 1) + "-" + std::to_string(zoom) + ".png";
            if (!renderPng(fonts, *doc, p, zoom, path)) ++failures;
            else std::printf("%s\n", path.c_str());
        }
    }
    // The printer's drawing of the first page, as an image.
    if (!renderPng(fonts, *doc, 0, 200, prefix + "-print-p1-200.png", 1)) ++failures;
    // Close-ups of the first system's start and of the second system's end (courtesy column).
    if (!renderDetail(fonts, *doc, 0, 400, 60, 120, 260, 200, prefix + "-detail-start.png")) ++failures;
    if (!renderDetail(fonts, *doc, 0, 400, 500, 380, 240, 200, prefix + "-detail-end.png")) ++failures;
    if (!renderPdf(fonts, *doc, prefix + ".pdf")) ++failures;
    else std::printf("%s.pdf\n", prefix.c_str());
    // The notes sheet: every value, head, chord, mark, clef, key and time form; numbered and tablature staves.
    if (std::unique_ptr<CKvDoc> notes = rendersheet::makeNotesSheet()) {
        for (short p = 0; p < notes->GetPageNum(); ++p)
            for (short b = 0; b < notes->GetPage(p)->GetBlockNum(); ++b)
                notes->m_ScoreView->VirtualDrawBlock(*notes->GetPage(p)->GetBlock(b), nullptr, 0);
        for (short p = 0; p < notes->GetPageNum(); ++p)
            for (int zoom : {100, 200})
                if (!renderPng(fonts, *notes, p, zoom,
                               prefix + "-notes-p" + std::to_string(p + 1) + "-" + std::to_string(zoom) + ".png"))
                    ++failures;
        if (!renderDetail(fonts, *notes, 0, 400, 60, 100, 330, 260, prefix + "-notes-detail.png")) ++failures;
        // The key changes of the second system under each cancellation style.
        for (int style : {0, 1, 2}) {
            services.adjustOptions = [style](quorbel::RenderOptions& o) { o.naturalSetting = style; };
            if (!renderDetail(fonts, *notes, 0, 200, 60, 440, 700, 130,
                              prefix + "-notes-cancel" + std::to_string(style) + ".png"))
                ++failures;
        }
        services.adjustOptions = nullptr;
        if (!renderPdf(fonts, *notes, prefix + "-notes.pdf")) ++failures;
        if (!renderPng(fonts, *notes, 0, 200, prefix + "-notes-print-200.png", 1)) ++failures;
    }
    if (std::unique_ptr<CKvDoc> dense = rendersheet::makeDensePage()) {
        for (short b = 0; b < dense->GetPage(0)->GetBlockNum(); ++b)
            dense->m_ScoreView->VirtualDrawBlock(*dense->GetPage(0)->GetBlock(b), nullptr, 0);
        services.adjustOptions = [](quorbel::RenderOptions& o) { o.measureNumbers = 1; };
        if (!renderPng(fonts, *dense, 0, 100, prefix + "-dense.png")) ++failures;
        services.adjustOptions = nullptr;
        // Framed measure numbers as the document's options give them: every second measure in ellipses
        // above, then every measure in triangles below, centred and farther away.
        CKvCtrlTool& options = dense->m_CtrlTool;
        options.slotByte_ = 1;
        options.fourValues_[0] = 0x00010001;  // left, above
        options.fourValues_[1] = 5;
        options.fourValues_[2] = 2;
        options.fourValues_[3] = (1u << 16) | quorbel::kMeasNumFramed;
        if (!renderPng(fonts, *dense, 0, 100, prefix + "-meas-numbers-ellipse.png")) ++failures;
        options.fourValues_[0] = 0x00020003;  // centred, below
        options.fourValues_[1] = 12;
        options.fourValues_[2] = 1;
        options.fourValues_[3] = (3u << 16) | quorbel::kMeasNumFramed;
        if (!renderPng(fonts, *dense, 0, 100, prefix + "-meas-numbers-triangle.png")) ++failures;
    }
    // The sample score after a brace pair is inserted above its first staff.
    if (std::unique_ptr<CKvDoc> braced = rendersheet::makeSampleScore()) {
        if (!braced->InsertStaves(0, 1, -1, 0, StaffCode::BracePair, 5, 100)) ++failures;
        for (short p = 0; p < braced->GetPageNum(); ++p)
            for (short b = 0; b < braced->GetPage(p)->GetBlockNum(); ++b)
                braced->m_ScoreView->VirtualDrawBlock(*braced->GetPage(p)->GetBlock(b), nullptr, 0);
        if (!renderPng(fonts, *braced, 0, 100, prefix + "-brace-pair.png")) ++failures;
    }
    // The page the render benchmark draws.
    if (std::unique_ptr<CKvDoc> full = rendersheet::makeFullPage()) {
        if (!renderPng(fonts, *full, 0, 100, prefix + "-fullpage.png")) ++failures;
        // The bracket over the first staff and the brace under it, close up.
        if (!renderDetail(fonts, *full, 0, 400, 60, 120, 200, 200, prefix + "-detail-bracket.png")) ++failures;
    }
    // Cross-staff notes: drawn on the other staff of a piano system, also after a row moved.
    if (std::unique_ptr<CKvDoc> cross = rendersheet::makeCrossStaffSheet()) {
        if (!renderPng(fonts, *cross, 0, 100, prefix + "-cross-staff.png")) ++failures;
        if (!renderDetail(fonts, *cross, 0, 300, 60, 100, 330, 260, prefix + "-cross-staff-detail.png")) ++failures;
    } else {
        ++failures;
    }
    // Endings, a multi-measure rest, a tempo mark, a drum staff and cross-staff notes, made by the commands.
    if (std::unique_ptr<CKvDoc> edits = rendersheet::makeMeasureEditsSheet()) {
        if (!renderPng(fonts, *edits, 0, 100, prefix + "-measure-edits.png")) ++failures;
        if (!renderDetail(fonts, *edits, 0, 200, 60, 80, 400, 300, prefix + "-measure-edits-detail.png")) ++failures;
    } else {
        ++failures;
    }
    SetDrumTable(nullptr);
    // Custom symbols: every kind of drawing object on screen at 100 % and 200 %, at 300 dpi and in a PDF at 600 dpi.
    fonts.addFontResource(std::string(PARTIVONA_SOURCE_DIR) + "/resources/fonts/TessarinC.ttf");
    for (int zoom : {100, 200})
        if (!renderCustomPng(fonts, 96, zoom, prefix + "-custom-" + std::to_string(zoom) + ".png")) ++failures;
    if (!renderCustomPng(fonts, 300, 100, prefix + "-custom-300dpi.png")) ++failures;
    if (!renderCustomPdf(fonts, prefix + "-custom.pdf")) ++failures;
    // Its record (the golden record of the custom-symbol tests).
    {
        CCustomSymbol sheet;
        rendersheet::makeCustomSymbolSheet(sheet);
        const std::optional<std::vector<std::uint8_t>> record = sheet.ToRecord();
        std::ofstream out(prefix + "-custom-symbol.bin", std::ios::binary);
        if (record) out.write(reinterpret_cast<const char*>(record->data()), static_cast<std::streamsize>(record->size()));
        if (!record || !out) ++failures;
    }
    if (argc > 2) {
        const std::string dir = argv[2];
        bool ok = true;
        if (auto d = rendersheet::makeNotesSheet()) {
            ok &= writeSeed(*d, dir + "/notes_sheet.bin", 0);
            ok &= writeSeed(*d, dir + "/notes_sheet_printed.bin", 32 | 64);
        }
        if (auto d = rendersheet::makeDensePage()) ok &= writeSeed(*d, dir + "/dense_page.bin", 4 | 128);
        if (auto d = rendersheet::makeSampleScore()) ok &= writeSeed(*d, dir + "/sample_score.bin", 16);
        if (auto d = rendersheet::makeSignsPage()) ok &= writeSeed(*d, dir + "/signs_sheet.bin", 8);
        if (auto d = rendersheet::makeCutSignsPage()) ok &= writeSeed(*d, dir + "/signs_sheet_cut.bin", 64 | 8);
        if (!ok) ++failures;
    }
    // Chord symbols: names, diagram and pattern name at 100 % and 200 % and in a PDF.
    if (std::unique_ptr<CKvDoc> chords = rendersheet::makeChordSymbolPage()) {
        for (short b = 0; b < chords->GetPage(0)->GetBlockNum(); ++b)
            chords->m_ScoreView->VirtualDrawBlock(*chords->GetPage(0)->GetBlock(b), nullptr, 0);
        for (int zoom : {100, 200})
            if (!renderPng(fonts, *chords, 0, zoom, prefix + "-chords-" + std::to_string(zoom) + ".png")) ++failures;
        if (!renderDetail(fonts, *chords, 0, 300, 40, 20, 560, 180, prefix + "-chords-detail.png")) ++failures;
        if (!renderPdf(fonts, *chords, prefix + "-chords.pdf")) ++failures;
    } else {
        ++failures;
    }
    // A melody named by the automatic chord naming.
    if (std::unique_ptr<CKvDoc> named = rendersheet::makeAutoChordPage()) {
        for (short b = 0; b < named->GetPage(0)->GetBlockNum(); ++b)
            named->m_ScoreView->VirtualDrawBlock(*named->GetPage(0)->GetBlock(b), nullptr, 0);
        for (int zoom : {100, 200})
            if (!renderPng(fonts, *named, 0, zoom, prefix + "-autochords-" + std::to_string(zoom) + ".png")) ++failures;
    } else {
        ++failures;
    }
    // Texts, lyrics, staff names, dynamics and metronome marks.
    if (std::unique_ptr<CKvDoc> texts = rendersheet::makeTextPage()) {
        for (short p = 0; p < texts->GetPageNum(); ++p)
            for (short b = 0; b < texts->GetPage(p)->GetBlockNum(); ++b)
                texts->m_ScoreView->VirtualDrawBlock(*texts->GetPage(p)->GetBlock(b), nullptr, 0);
        for (int zoom : {100, 200}) {
            const std::string path = prefix + "-texts-" + std::to_string(zoom) + ".png";
            if (!renderTextPage(fonts, *texts, zoom, path)) ++failures;
            else std::printf("%s\n", path.c_str());
        }
    } else {
        ++failures;
    }
    // Rests, beams, ties, slurs, tuplets, tremolos, lines and spanners.
    if (std::unique_ptr<CKvDoc> spanners = rendersheet::makeSpannerSheet()) {
        for (short b = 0; b < spanners->GetPage(0)->GetBlockNum(); ++b)
            spanners->m_ScoreView->VirtualDrawBlock(*spanners->GetPage(0)->GetBlock(b), nullptr, 0);
        for (int zoom : {100, 200})
            if (!renderPng(fonts, *spanners, 0, zoom, prefix + "-spanners-" + std::to_string(zoom) + ".png"))
                ++failures;
        // Close-ups of each system.
        if (!renderDetail(fonts, *spanners, 0, 400, 80, 300, 160, 80, prefix + "-spanners-tie.png")) ++failures;
        const int rows[] = {100, 200, 300, 400, 500};
        for (int i = 0; i < 5; ++i)
            if (!renderDetail(fonts, *spanners, 0, 200, 80, rows[i], 640, 120,
                              prefix + "-spanners-row" + std::to_string(i + 1) + ".png"))
                ++failures;
        if (!renderPdf(fonts, *spanners, prefix + "-spanners.pdf")) ++failures;
        if (!renderPng(fonts, *spanners, 0, 200, prefix + "-spanners-print-200.png", 1)) ++failures;
        if (argc > 2 && !writeSeed(*spanners, std::string(argv[2]) + "/spanner_sheet.bin", 0)) ++failures;
    } else {
        ++failures;
    }
    // Signs, chord names, measure numbers, endings, header and footer.
    if (std::unique_ptr<CKvDoc> signs = rendersheet::makeSignsPage()) {
        services.adjustOptions = [](quorbel::RenderOptions& o) {
            o.measureNumbers = 1;
            o.measureNumberInterval = -1;
            o.measureNumberFlags = quorbel::kMeasNumFramed;
        };
        for (short p = 0; p < signs->GetPageNum(); ++p)
            for (short b = 0; b < signs->GetPage(p)->GetBlockNum(); ++b)
                signs->m_ScoreView->VirtualDrawBlock(*signs->GetPage(p)->GetBlock(b), nullptr, 0);
        for (short p = 0; p < std::min<short>(2, signs->GetPageNum()); ++p)
            for (int zoom : {100, 200}) {
                const std::string path = prefix + "-signs-p" + std::to_string(p + 1) + "-" + std::to_string(zoom) + ".png";
                if (!renderPng(fonts, *signs, p, zoom, path)) ++failures;
            }
        if (!renderPdf(fonts, *signs, prefix + "-signs.pdf")) ++failures;
        services.adjustOptions = nullptr;
    } else {
        ++failures;
    }
    // A score built by the engine's operations alone; what its drawing leaves undrawn is listed apart.
    {
        const std::map<std::string, int> before = pending;
        auto built = std::make_unique<CKvDoc>();
        if (public_ops::buildScore(*built)) {
            for (short p = 0; p < built->GetPageNum(); ++p)
                for (short b = 0; b < built->GetPage(p)->GetBlockNum(); ++b)
                    built->m_ScoreView->VirtualDrawBlock(*built->GetPage(p)->GetBlock(b), nullptr, 0);
            for (short p = 0; p < built->GetPageNum(); ++p)
                if (!renderPng(fonts, *built, p, 100, prefix + "-public-ops-p" + std::to_string(p + 1) + ".png")) ++failures;
            if (!renderDetail(fonts, *built, 0, 200, 40, 60, 700, 520, prefix + "-public-ops-detail.png")) ++failures;
            if (!renderPdf(fonts, *built, prefix + "-public-ops.pdf")) ++failures;
            int undrawn = 0;
            for (const auto& [message, count] : pending) {
                const auto it = before.find(message);
                const int added = count - (it == before.end() ? 0 : it->second);
                if (added > 0) std::printf("  public-ops: %5d x %s\n", added, message.c_str());
                undrawn += std::max(added, 0);
            }
            std::printf("public-ops: %d messages while drawing\n", undrawn);
        } else {
            std::fprintf(stderr, "render_sheet: the public-operations score could not be made\n");
            ++failures;
        }
    }
    for (const auto& [message, count] : pending) std::printf("  %5d x %s\n", count, message.c_str());
    services = quorbel::RenderServices{};
    return failures ? 1 : 0;
}
