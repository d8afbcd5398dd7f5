/*
 * Recognises a document's page images again and ties them to the resulting pages. The refusals
 * come first; then the rotations are recorded, the scroll positions brought into range and the
 * scanner source closed before the modal progress dialog runs. Only after a successful batch are
 * the images numbered and both views sent back to the first page. The registration function hangs
 * this on the frame's services and gives the views a way to ask whether recognition is busy.
 */
#include "app/shell/rerecognition.h"

#include <QScrollBar>

#include <algorithm>

#include "app/frontend/frontend_state.h"
#include "app/frontend/kv_wizard.h"
#include "app/shell/app_context.h"
#include "app/shell/doc_services.h"
#include "app/shell/dravel_app.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/engine_seams.h"
#include "app/shell/frame_windows.h"
#include "app/shell/image_view.h"
#include "app/shell/progress_dlg.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_ctrl_tool.h"

namespace partivona {

namespace {

// A scroll position outside its bar's range is brought back into it, the view scrolled by the difference.
template <typename View, typename ScrollTo>
void clampScrollPositions(View* view, ScrollTo scrollTo) {
    if (!view) return;
    for (const Qt::Orientation axis : {Qt::Horizontal, Qt::Vertical}) {
        QScrollBar* bar = view->scrollBar(axis);
        if (!bar) continue;
        const int inRange = std::clamp(bar->value(), bar->minimum(), bar->maximum());
        if (inRange != bar->value()) scrollTo(*view, axis, inRange);
    }
}

}  // namespace

bool ReRecognisePageImages(CChildFrame& frame, const std::function<void(CDravelView&)>& attachScoreEditor) {
    if (CKvCtrlTool::m_fPlaying) return false;
    CDravelDoc* doc = frame.GetDocument();
    if (!doc || doc->imageCount() == 0) return false;
    // A score that differs from its file may be saved first (the recognition replaces it).
    if ((doc->engine().m_bChanged != 0 || doc->IsModified()) && !doc->QuerySaveBeforeRecognition()) return false;

    // Done only after the refusals above, so a cancelled save question leaves the recorded
    // rotations and the link flag as they were.
    for (PageImageEntry& entry : doc->pageImages()) entry.rotatedAtRecognition = entry.rotated;
    doc->m_bImagesLinked = false;

    clampScrollPositions(doc->GetScoreView(), [](CDravelView& view, Qt::Orientation axis, int p) { view.ScrollTo(axis, p); });
    clampScrollPositions(doc->imageView(), [](CImageView& view, Qt::Orientation axis, int p) { view.ScrollBarTo(axis, p); });

    CDravelApp* app = appContext().app;
    if (app)
        if (WizardScanner* scanner = app->wizardScanner()) scanner->CloseSource();
    frontendState().engine.PatternBuffer = appContext().PatternBuffer();

    CProgressDlg dialog(app ? app->mainFrame() : nullptr);
    dialog.SetTarget(&frame);
    dialog.attachScoreEditor = attachScoreEditor;
    dialog.DoModal();
    // Leaving here skips the numbering and the jump below; the rotations recorded and the flag
    // cleared above are not put back.
    if (!dialog.batchRecognised()) return false;

    doc->SyncImageToScore(-1);
    doc->m_nImageTargetY = 0;
    doc->m_nScoreTargetX = 0;
    doc->m_nScoreTargetY = 0;
    const std::size_t pages = doc->builders().size();
    // Images and pages are paired by index, and an image beyond the last page gets -1: three
    // images with two builders are numbered 0, 1, -1.
    for (std::size_t i = 0; i < doc->pageImages().size(); ++i)
        doc->pageImages()[i].page = i < pages ? static_cast<std::int32_t>(i) : -1;
    engineOps().JumpToPage(doc->engine(), 0);
    doc->SelectPageImage(0);
    return true;
}

void registerReRecognition(DocServices& services, std::function<void(CDravelView&)> attachScoreEditor) {
    // The callback owns its copy of attachScoreEditor, since it runs long after this function has
    // returned.
    services.frame.reRecognisePages = [attach = std::move(attachScoreEditor)](CChildFrame& frame) {
        ReRecognisePageImages(frame, attach);
    };
    services.view.recognitionBusy = [] { return frontendState().RecognitionBusyFlag != 0; };
}

}  // namespace partivona
