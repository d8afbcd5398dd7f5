/*
 * Runs the recognition of a document's page images on a worker thread while a modal dialog shows
 * how far it is. OnInitDialog collects the document, view and thumbnails, hooks the engine's
 * progress to the dialog and starts the worker; DoModal then runs the event loop. Engine steps
 * arrive as queued events and move the bars, while the worker's statuses change the shown page
 * and, at the end, remove the failed images. A cancel only sets flags: the dialog closes through
 * its own posted event, after which DoModal joins the worker and unhooks the engine.
 */
#include "app/shell/progress_dlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "app/frontend/error_dlg.h"
#include "app/frontend/frontend_state.h"
#include "app/frontend/qt_recognition_events.h"
#include "app/frontend/translation.h"
#include "app/shell/app_context.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/engine_seams.h"
#include "app/shell/frame_windows.h"
#include "app/shell/manual_reset_event.h"
#include "app/shell/thumb_list.h"
#include "app/shell/view_services.h"
#include "platform/ui/message_box.h"
#include "recognition/frame/recognition_engine.h"

namespace partivona {

namespace {

// An overall position is page x 100 + step, so step 40 of the second of 3 pages is 140 out of 300.
constexpr int kPageSteps = 100;  // the page bar's range and the overall steps of one page
// An entry no longer than the prefix, such as "100", has no text to show and clears the status
// line.
constexpr std::size_t kStepPrefix = 3;  // "00_" .. "99_", "100" before each step text
constexpr int kMinimumWidth = 420;

// A text of the dialog in the installed translation.
QString text(const char* source) { return QCoreApplication::translate("Progress", source); }

// The type is registered once and kept, so that the posting code and event() compare the same
// number.
QEvent::Type batchCloseEvent() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// A page image as the worker takes it: every pixel black or white makes a bilevel image.
RecognitionImage recognitionImageOf(const QImage& source) {
    // A fixed 32-bit format lets the loop below read each row as whole pixels, whatever the source
    // format was.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    RecognitionImage out;
    out.image.width = image.width();
    out.image.height = image.height();
    out.image.pixels.resize(static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()));
    bool bilevel = true;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        auto* to = out.image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width());
        for (int x = 0; x < image.width(); ++x) {
            // The alpha is forced to opaque before the test, so 0x80FFFFFF counts as white. One
            // pixel of another colour, such as 0xFF808080, is enough to make the whole image
            // 24-bit.
            to[x] = row[x] | 0xFF000000u;
            bilevel = bilevel && (to[x] == 0xFF000000u || to[x] == 0xFFFFFFFFu);
        }
    }
    out.bitsPerPixel = bilevel ? 1 : 24;
    return out;
}

}  // namespace

CProgressDlg::CProgressDlg(QWidget* parent) : QDialog(parent), ui_(std::make_unique<QtUiThreadCalls>()) {
    setObjectName(QString::number(IDD_PROGRESS_DIALOG));
    setWindowTitle(text("Recognise the Pages Again"));
    setModal(true);
    setMinimumWidth(kMinimumWidth);
    auto* layout = new QVBoxLayout(this);
    m_staticFileName = new QLabel(this);
    m_staticFileName->setObjectName(QString::number(IDC_PROGRESS_FILE));
    // Plain text keeps a file name that contains markup characters from being read as rich text.
    m_staticFileName->setTextFormat(Qt::PlainText);
    m_staticFileName->setWordWrap(true);
    layout->addWidget(m_staticFileName);
    auto* bars = new QGridLayout;
    bars->addWidget(new QLabel(text("Page:"), this), 0, 0);
    m_ctrlPageProgress = new QProgressBar(this);
    m_ctrlPageProgress->setObjectName(QString::number(IDC_PAGE_PROGRESS));
    m_ctrlPageProgress->setTextVisible(false);
    bars->addWidget(m_ctrlPageProgress, 0, 1);
    bars->addWidget(new QLabel(text("Overall:"), this), 1, 0);
    m_ctrlTotalProgress = new QProgressBar(this);
    m_ctrlTotalProgress->setObjectName(QString::number(IDC_TOTAL_PROGRESS));
    m_ctrlTotalProgress->setTextVisible(false);
    bars->addWidget(m_ctrlTotalProgress, 1, 1);
    m_staticPercent = new QLabel(this);
    m_staticPercent->setObjectName(QString::number(IDC_PROGRESS_PERCENT));
    // Room for the widest value, so that the bars do not change width as the percentage grows.
    m_staticPercent->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 4);
    m_staticPercent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bars->addWidget(m_staticPercent, 1, 2);
    layout->addLayout(bars);
    m_staticStatus = new QLabel(this);
    m_staticStatus->setObjectName(QString::number(IDC_PROGRESS_STATUS));
    m_staticStatus->setTextFormat(Qt::PlainText);
    layout->addWidget(m_staticStatus);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_btnCancel = new QPushButton(text("Cancel"), this);
    m_btnCancel->setObjectName(QString::number(IDC_CANCEL_RECOGNITION));
    // An auto-default button that has the focus clicks itself on Enter, before the dialog's
    // keyPressEvent could swallow the key.
    m_btnCancel->setAutoDefault(false);
    row->addWidget(m_btnCancel);
    layout->addLayout(row);
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { OnCancelRecognition(); });
}

CProgressDlg::~CProgressDlg() {
    // A run always ends before the dialog goes (DoModal joins the worker); this is the last guard.
    if (worker_.joinable()) {
        // Both flags are set before the join so that the batch and the engine are each told to
        // stop. Destroying a std::thread that is still joinable would terminate the program.
        run_.cancelled = 1;
        frontendState().engine.RecognitionStopFlag = 1;
        worker_.join();
    }
}

// ---- initialisation and the run -------------------------------------------------------------------------------

bool CProgressDlg::OnInitDialog() {
    // A missing link leaves the later pointers null, so the one test below covers the whole chain:
    // a document found here also means that there is a view.
    m_pThumbBar = target_ ? dynamic_cast<CThumbListBar*>(target_->thumbnailBar()) : nullptr;
    m_pThumbList = m_pThumbBar ? m_pThumbBar->list() : nullptr;
    m_pView = target_ ? target_->GetScoreView() : nullptr;
    m_pDoc = m_pView ? m_pView->GetDocument() : nullptr;
    if (!m_pThumbList || !m_pDoc) return false;

    run_.pageCount = m_pThumbList->count();
    m_nTotalPos = 0;
    run_.currentPage = 0;
    m_nShownPage = 0;
    m_bBatchResult = false;
    finished_ = false;
    m_btnCancel->setEnabled(true);
    // The range comes first because ShowOverallPosition and ShowFileName both work from
    // m_nTotalMax.
    SetOverallRange(run_.pageCount);
    m_ctrlPageProgress->setValue(m_nTotalPos);
    ShowOverallPosition(0);
    m_strCurPath = m_pThumbList->GetItemPath(0);
    ShowFileName(m_strCurPath);
    ShowStatus(TranslatedText("Progress", kProgressPreparingText));
    if (run_.pageCount <= 0) {
        // Nothing to recognise: the run ends at once, as after its last page.
        finished_ = true;
        // Posted rather than called, because DoModal has not entered exec() yet; the event waits
        // until that loop runs and closes the dialog from there.
        QCoreApplication::postEvent(this, new QEvent(batchCloseEvent()));
        return true;
    }
    FrontendState& state = frontendState();
    sink_ = std::make_unique<QueuedProgressSink>(this);
    // The engine's progress fields are filled in before the thread starts, so the worker finds
    // them complete from its first step.
    state.engine.ProgressWindow = reinterpret_cast<std::uintptr_t>(this);
    state.engine.ProgressMessage = WM_RECOG_PROGRESS;
    state.engine.progressSink = sink_.get();
    worker_ = std::thread([this, &state] { BatchRecognizeThread(state, *this, run_, *ui_); });
    return true;
}

int CProgressDlg::DoModal() {
    if (!OnInitDialog()) return 0;
    const int result = exec();
    // The loop can end while the worker is still returning from its last status. The sink may be
    // in use until the worker has gone, so the join comes before the unhooking.
    if (worker_.joinable()) worker_.join();
    FrontendState& state = frontendState();
    // Unhooks only this dialog's own sink and leaves one installed by someone else in place.
    if (state.engine.progressSink == sink_.get()) {
        state.engine.progressSink = nullptr;
        state.engine.ProgressWindow = 0;
    }
    // Steps the engine posted that the run's loop did not take.
    QCoreApplication::removePostedEvents(this, RecognitionProgressEvent::eventType());
    return result;
}

// ---- display steps --------------------------------------------------------------------------------------------

void CProgressDlg::SetOverallRange(std::int32_t count) {
    // The product is taken in 64 bits and capped, so a huge count cannot overflow; a negative
    // count becomes 0. Three pages give 300.
    const std::int64_t maximum = std::clamp<std::int64_t>(std::int64_t{std::max(count, 0)} * kPageSteps, 0, INT32_MAX);
    m_ctrlTotalProgress->setRange(0, static_cast<int>(maximum));
    m_ctrlPageProgress->setRange(0, kPageSteps);
    m_nTotalMin = 0;
    m_nTotalMax = static_cast<std::int32_t>(maximum);
}

// The bar is set from m_nTotalPos and the percentage from position, so a caller updates
// m_nTotalPos first and passes the same value. Position 140 of 300 shows 46%, rounded down, and an
// empty range shows 0%.
void CProgressDlg::ShowOverallPosition(std::int32_t position) {
    m_ctrlTotalProgress->setValue(m_nTotalPos);
    const std::int64_t range = std::int64_t{m_nTotalMax} - m_nTotalMin;
    const std::int64_t percent = range > 0 ? std::int64_t{position} * 100 / range : 0;
    m_staticPercent->setText(QString::number(percent) + QStringLiteral("%"));
}

void CProgressDlg::ShowFileName(const std::string& path) {
    char counter[48];
    // The page total is recovered from the overall range: 300 / 100 gives " (1/3)" for the first
    // page.
    std::snprintf(counter, sizeof counter, " (%d/%d)", m_nShownPage + 1, m_nTotalMax / kPageSteps);
    m_staticFileName->setText(QString::fromStdString(path + counter));
}

void CProgressDlg::ShowStatus(const std::string& status) { m_staticStatus->setText(QString::fromStdString(status)); }

// ---- messages ---------------------------------------------------------------------------------------------------

bool CProgressDlg::event(QEvent* event) {
    if (event->type() == RecognitionProgressEvent::eventType()) {
        const auto* progress = static_cast<RecognitionProgressEvent*>(event);
        // A progress event with another message or a non-zero wParam is consumed without effect.
        if (progress->message == WM_RECOG_PROGRESS && progress->wParam == 0) OnRecogProgress(progress->lParam);
        return true;
    }
    if (event->type() == batchCloseEvent()) {
        OnBatchClose();
        return true;
    }
    return QDialog::event(event);
}

// Accepting the key without passing it on keeps QDialog from treating Escape as a rejection or
// Enter as a click on a default button.
void CProgressDlg::keyPressEvent(QKeyEvent* event) { event->accept(); }

void CProgressDlg::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open in every case. The question is asked only while the
    // worker runs and no cancel is pending, so further clicks do nothing.
    event->ignore();
    if (running() && run_.cancelled == 0) OnCancelRecognition();
}

void CProgressDlg::OnRecogProgress(std::intptr_t step) {
    // Steps queued before the engine stops still arrive after a cancel; they must not move the
    // bars or replace the cancelling text.
    if (run_.cancelled) {
        ShowStatus(TranslatedText("Progress", kProgressCancellingText));
        return;
    }
    const auto& texts = recognition::ProgressStepTexts();
    // The step also indexes the text table, so it is held inside the table's bounds.
    const auto s = static_cast<std::int32_t>(std::clamp<std::intptr_t>(step, 0, static_cast<std::intptr_t>(texts.size()) - 1));
    m_nTotalPos = m_nShownPage * kPageSteps + s;
    m_ctrlPageProgress->setValue(s);
    const std::string& entry = texts[static_cast<std::size_t>(s)];
    ShowStatus(entry.size() > kStepPrefix ? TranslatedText("Recognition", entry.substr(kStepPrefix).c_str()) : std::string());
    ShowOverallPosition(m_nTotalPos);
}

void CProgressDlg::showPageImage(int index) {
    if (m_pThumbList) m_pThumbList->SelectThumbnail(index);
    // SetIndexAsGiven comes directly before SelectPageImage here and at the end of the run; keep
    // the two together.
    m_pDoc->SetIndexAsGiven();
    m_pDoc->SelectPageImage(index);
}

void CProgressDlg::OnBatchStatus(std::int32_t code) {
    // The worker waits while its status is handled: its page counter is safe to read now.
    m_nShownPage = run_.currentPage;
    switch (code) {
    case BATCH_PAGE_START: {
        // The image shown trails the worker by one: when page 3 starts, the finished page 2 is
        // shown. Only page 0 is shown at its own start.
        const std::int32_t c = m_nShownPage;
        if (c == 0) {
            showPageImage(0);
            break;
        }
        // The page just finished, unless it failed.
        const std::int32_t p = c - 1;
        // Looking at the last entry alone is enough as long as failures are recorded in page
        // order.
        if (!run_.failedPages.empty() && run_.failedPages.back() == p) break;
        showPageImage(p);
        break;
    }
    case BATCH_PAGE_ADDED:
        if (m_pView) {
            if (ViewFooter* footer = m_pView->footer()) footer->Refresh();
            // The editor is bound before the caret is updated, because the first added page
            // replaces the engine document it was bound to.
            if (attachScoreEditor) attachScoreEditor(*m_pView);
            m_pView->UpdateCaret(true);
        }
        m_pDoc->UpdateScoreView(true);
        break;
    case BATCH_FINISHED: {
        finished_ = true;
        {
            // The failed images go by index: an image that no longer loads is not removed on its own
            // meanwhile (that would shift the indexes still to come).
            std::atomic<std::int32_t>& busy = frontendState().RecognitionBusyFlag;
            // The earlier value is kept and put back afterwards, so a flag that was already set
            // stays set.
            const std::int32_t wasBusy = busy.exchange(1);
            for (std::size_t k = 0; k < run_.failedPages.size(); ++k) {
                // Each removal moves the later images down by one, hence the - k. With failed
                // pages 1 and 3, image 1 goes first and the former image 3 is then removed at
                // index 2. This needs the list in ascending order.
                m_pDoc->SetCurrentImage(run_.failedPages[k] - static_cast<std::int32_t>(k));
                m_pDoc->RemovePageImage();
            }
            busy = wasBusy;
        }
        // With no page added there is no first page to go to, and m_bBatchResult stays false for
        // the command to read.
        if (run_.addedCount == 0) {
            QCoreApplication::postEvent(this, new QEvent(batchCloseEvent()));
            break;
        }
        // Engine page, document image and thumbnail are all brought back to the first page, so
        // that the three agree when the dialog closes.
        engineOps().JumpToPage(m_pDoc->engine(), 0);
        m_pDoc->SetIndexAsGiven();
        m_pDoc->SelectPageImage(0);
        if (m_pThumbList && m_pThumbList->count() > 0 && m_pThumbList->FirstSelected() != 0) m_pThumbList->SelectThumbnail(0);
        m_pDoc->m_bImagesLinked = true;
        m_bBatchResult = true;
        // Posting lets this handler return to the waiting worker before the dialog closes.
        QCoreApplication::postEvent(this, new QEvent(batchCloseEvent()));
        break;
    }
    // These statuses only refresh m_nShownPage; the dialog stays open until BATCH_FINISHED posts
    // the close event.
    case BATCH_ERROR_STOP:
    case BATCH_CANCELLED:
    default:
        break;
    }
}

void CProgressDlg::OnCancelRecognition() {
    const int answer = platform::ui::showMessageText(TranslatedText("Progress", kAskCancelRecognitionText),
                                                     platform::ui::MB_YESNO | platform::ui::MB_ICONINFORMATION, kProgressCaption);
    // Any answer but Yes leaves the run untouched.
    if (answer != platform::ui::IDYES) return;
    m_btnCancel->setEnabled(false);
    // cancelled is the batch's flag, also read by OnRecogProgress and closeEvent, and
    // RecognitionStopFlag is the engine's. Neither closes the dialog, which still waits for the
    // worker's final status.
    run_.cancelled = 1;
    frontendState().engine.RecognitionStopFlag = 1;
    ShowStatus(TranslatedText("Progress", kProgressCancellingText));
}

// Makes exec() return 1; reject() is overridden to do nothing and could not end the loop.
void CProgressDlg::OnBatchClose() { done(1); }

// ---- the worker's calls ---------------------------------------------------------------------------------------

void CProgressDlg::clearFirstBatchPageDone() { m_pDoc->ClearFirstBatchPageDone(); }

// The index stays valid for the whole batch because failed images are removed only at
// BATCH_FINISHED. An image that does not load is returned as nullopt.
std::optional<RecognitionImage> CProgressDlg::LoadPageImage(std::int32_t page) {
    const QImage image = m_pDoc->LoadPageImage(page);
    if (image.isNull()) return std::nullopt;
    return recognitionImageOf(image);
}

std::string CProgressDlg::thumbnailPath(std::int32_t page) { return m_pThumbList ? m_pThumbList->GetItemPath(page) : std::string(); }

void CProgressDlg::setFileNameText(const std::string& fileName) {
    // The text is shown as the worker gives it, without the page counter that ShowFileName
    // appends.
    m_strCurPath = fileName;
    m_staticFileName->setText(QString::fromStdString(fileName));
}

void CProgressDlg::setChangingPage(bool signalled) {
    // Once set, the event stays signalled until a call with false resets it; without an event the
    // call does nothing.
    ManualResetEvent* changing = appContext().changingPage.get();
    if (!changing) return;
    if (signalled) changing->set();
    else changing->reset();
}

void CProgressDlg::AppendRecognizedPage(std::int32_t addLeftover) { m_pDoc->AppendRecognizedPage(addLeftover); }

void CProgressDlg::setImageScale(std::int32_t page, std::int32_t scale) {
    // The range is tested before the cast, which would turn a negative page into a huge index. A
    // page outside the list is ignored.
    if (page >= 0 && page < m_pDoc->imageCount()) m_pDoc->pageImages()[static_cast<std::size_t>(page)].scale = scale;
}

int CProgressDlg::showErrorDialog(BatchRun& run) {
    // The dialog gets the address of the run's own flag, so run has to outlive the modal call.
    CErrorDlg dialog(this, 0, &run.suppressError);
    return dialog.DoModal();
}

}  // namespace partivona
