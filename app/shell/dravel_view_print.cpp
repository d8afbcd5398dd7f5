// Printing and the print preview of the score view: one score page per sheet, scaled to the paper's
// width or height, centred horizontally, its top at the paper's top.
#include <algorithm>

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include "app/shell/app_context.h"
#include "app/shell/doc_services.h"
#include "app/shell/dravel_app.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "app/shell/view_services.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_page.h"
#include "engine/render/score_view.h"
#include "platform/gdi/qt_device.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {


}  // namespace

// The print dialog offers pages 1 to maxPage, so a missing document or one without pages still
// reports 1 rather than an empty range.
bool CDravelView::OnPreparePrinting(CPrintInfo& info) {
    info.maxPage = doc_ ? std::max<int>(doc_->engine().GetPageNum(), 1) : 1;
    return true;
}

void CDravelView::OnBeginPrinting(CDC& dc, CPrintInfo& info) {
    printing_ = true;
    if (!doc_) return;
    CKvDoc& engine = doc_->engine();
    // OnPrint compares the document's resolution with this copy after each sheet, so it must be
    // taken before the renderer first opens the document.
    savedResolution_ = POINT{static_cast<LONG>(engine.m_CtrlTool.resolutionX_), static_cast<LONG>(engine.m_CtrlTool.resolutionY_)};
    for (ViewRuler* ruler : {topRuler_, leftRuler_})
        if (ruler) ruler->SetVisible(false);
    // Rhythm-pattern marks are not printed.
    CKvCtrlTool::m_bShowRhythm = 0;
    POINT size{dc.GetDeviceCaps(PHYSICALWIDTH), dc.GetDeviceCaps(PHYSICALHEIGHT)};
    dc.DPtoLP(&size);
    paperWidth_ = PaperLengthFromDevice(size.x, dc.GetDeviceCaps(LOGPIXELSX));
    paperHeight_ = PaperLengthFromDevice(size.y, dc.GetDeviceCaps(LOGPIXELSY));
    if (info.preview) info.currentPage = engine.GetCurrentPageNum() + 1;
}

void CDravelView::OnPrint(CDC& dc, CPrintInfo& info) {
    if (edit_) edit_->EndInPlaceEdit();
    if (!doc_) return;
    doc_->ArrangePages(false);
    if (!doc_->fileBlocks().scoreReady) return;
    CKvDoc& engine = doc_->engine();
    const int dpiX = std::max(dc.GetDeviceCaps(LOGPIXELSX), 1);
    const int dpiY = std::max(dc.GetDeviceCaps(LOGPIXELSY), 1);
    // The product is formed in 64 bits and divided last: this avoids int overflow at high
    // resolutions and keeps the fraction that dividing first would lose.
    const int paperPixelsX = static_cast<int>(std::int64_t{dpiX} * paperWidth_ / kHundredthsPerInch);
    const int paperPixelsY = static_cast<int>(std::int64_t{dpiY} * paperHeight_ / kHundredthsPerInch);
    int offsetX = dc.GetDeviceCaps(PHYSICALOFFSETX);
    const int offsetY = dc.GetDeviceCaps(PHYSICALOFFSETY);

    CScoreView& renderer = doc_->renderer();
    // There is no early return from here to KvClose, so a successful open is matched by a close; a
    // new exit in between must close the renderer too.
    if (renderer.KvOpen(&dc, &engine, 1, 0) != 1) return;
    const CKvCtrlTool& options = engine.m_CtrlTool;
    const PrintScale scale = ComputePrintScale(options.paperWidth_, options.paperHeight_, paperWidth_, paperHeight_);
    // The zoom is a percentage passed as a short: the clamp stops a large scale from wrapping
    // negative and a zero scale from collapsing the page.
    const auto zoom = static_cast<short>(std::clamp(scale.zoom, 1, 0x7FFF));
    renderer.KvSetExpandTimes(zoom, zoom);
    // The centring margin is subtracted because the viewport origin negates the offset. At zoom
    // 100, with a printer offset of 50 pixels and a margin worth 200, offsetX becomes -150 and the
    // origin moves 150 pixels to the right.
    offsetX -= static_cast<int>(std::int64_t{scale.margin} * dpiX / kHundredthsPerInch);
    dc.SetViewportOrg(-zoom * offsetX / 100, -zoom * offsetY / 100);
    CRect drawing(0, 0, paperPixelsX, paperPixelsY);
    drawing.OffsetRect(offsetX, offsetY);
    const int index = info.currentPage - 1;
    // A page beyond the last prints an empty sheet.
    if (index >= 0 && index < engine.GetPageNum())
        if (CKvPage* page = engine.GetPage(static_cast<short>(index))) renderer.KvDrawPage(*page, drawing, index);
    renderer.KvClose();

    if (CMainFrame* frame = appContext().app ? appContext().app->mainFrame() : nullptr) frame->m_nStatusPage = info.currentPage;
    // The renderer scaled the document back when it closed; only a document left at the printer's
    // resolution (which would be a fault) is brought back here, never scaled twice.
    const POINT now{static_cast<LONG>(options.resolutionX_), static_cast<LONG>(options.resolutionY_)};
    if (now.x != savedResolution_.x || now.y != savedResolution_.y) {
        engine.UpdatePosLogicDot(now, savedResolution_);
        engine.m_CtrlTool.resolutionX_ = static_cast<std::uint32_t>(savedResolution_.x);
        engine.m_CtrlTool.resolutionY_ = static_cast<std::uint32_t>(savedResolution_.y);
    }
    UpdateScrollSizes(false, false);
}

// Must follow each OnBeginPrinting, or the rulers stay hidden and printing_ stays set; PrintPages
// has no return between the two.
void CDravelView::OnEndPrinting() {
    for (ViewRuler* ruler : {topRuler_, leftRuler_})
        if (ruler) ruler->SetVisible(true);
    if (doc_) CKvCtrlTool::m_bShowRhythm = 1;
    printing_ = false;
}

// Runs the whole job for both paper and preview. False means that no font engine, document or
// device context was available, before any print state was changed; a sheet that OnPrint leaves
// undrawn does not alter the result.
bool CDravelView::PrintPages(QPrinter& printer, int first, int last, bool preview) {
    platform::gdi::QtFontEngine* fonts = appContext().fonts;
    if (!fonts || !doc_) return false;
    auto dc = platform::gdi::makePrinterDC(*fonts, printer);
    if (!dc) return false;
    CPrintInfo info;
    info.preview = preview;
    OnPreparePrinting(info);
    OnBeginPrinting(*dc, info);
    // At least one sheet is printed: a first page of 0 becomes 1, and a last page before the first
    // is raised to it, so 5 to 3 prints page 5 alone.
    first = std::max(first, 1);
    last = std::max(last, first);
    for (int n = first; n <= last; ++n) {
        if (n > first) platform::gdi::StartPage(*dc);
        info.currentPage = n;
        OnPrint(*dc, info);
        platform::gdi::EndPage(*dc);
    }
    platform::gdi::EndDoc(*dc);
    OnEndPrinting();
    return true;
}

void CDravelView::OnFilePrint() {
    CDravelApp* app = appContext().app;
    if (!app || !doc_) return;
    QPrinter& printer = app->printer();
    const int pages = std::max<int>(doc_->engine().GetPageNum(), 1);
    CPrintInfo info;
    OnPreparePrinting(info);
    int first = 1;
    int last = pages;
    // A dialog supplied by the environment replaces the Qt one. Either way the chosen range is
    // read back from the printer below, and a refusal prints nothing.
    if (const auto& choose = app->environment().printDialog) {
        if (!choose(printer, this)) return;
    } else {
        QPrintDialog dialog(&printer, this);
        dialog.setMinMax(1, info.maxPage);
        if (dialog.exec() != QDialog::Accepted) return;
    }
    // Qt reports page 0 when no range is set, which leaves the whole score selected. With 10
    // pages, a choice of 8 to 20 prints 8 to 10.
    if (printer.fromPage() > 0) {
        first = printer.fromPage();
        last = std::min(printer.toPage(), pages);
    }
    PrintPages(printer, first, last, false);
}

void CDravelView::OnFilePrintPreview() {
    CDravelApp* app = appContext().app;
    if (!app || !doc_ || !appContext().fonts) {
        platform::ui::showMessage(kMsgPreviewFailed, platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
        return;
    }
    QPrintPreviewDialog preview(&app->printer(), window());
    const int pages = std::max<int>(doc_->engine().GetPageNum(), 1);
    bool started = true;
    // Qt asks for a repaint when the paper settings change, so this can run several times.
    // PrintPages stands first in the expression so that it runs even after an earlier failure,
    // while one failure keeps started false.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [this, pages, &started](QPrinter* printer) {
        started = PrintPages(*printer, 1, pages, true) && started;
    });
    // The preview opens on the current page.
    if (auto* widget = preview.findChild<QPrintPreviewWidget*>()) {
        const int current = doc_->engine().GetCurrentPageNum() + 1;
        // Without the single shot, a later rebuild of the preview would jump back from the page
        // the user has turned to.
        QObject::connect(widget, &QPrintPreviewWidget::previewChanged, widget, [widget, current] {
            if (widget->currentPage() != current && current <= widget->pageCount()) widget->setCurrentPage(current);
        }, Qt::SingleShotConnection);
    }
    if (const auto& hook = app->environment().previewShown) hook(preview);
    preview.exec();
    if (!started) platform::ui::showMessage(kMsgPreviewFailed, platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
}

}  // namespace partivona
