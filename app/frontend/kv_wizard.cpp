/*
 * Runs the recognition wizard: a sheet steps through a changeable list of pages, and its run gives
 * one image or frame at a time to a worker thread. StartNextImage loads an image and starts the
 * worker; progress posts return through event() to OnProgress, which moves the bars or, on the end
 * post, joins the thread, records the page and starts the next one. A failure goes through the
 * progress page, whose error dialog decides whether the run goes on. m_nNextImage, m_nNextFrame
 * and m_nLastFrame hold the position between these calls.
 */
#include "app/frontend/kv_wizard.h"

#include <QApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cstdio>

#include "app/frontend/error_dlg.h"
#include "app/frontend/frontend_state.h"
#include "app/frontend/qt_recognition_events.h"
#include "app/frontend/recognition_result.h"
#include "app/frontend/recognize_workers.h"
#include "app/frontend/thumb_list.h"
#include "app/frontend/translation.h"
#include "app/frontend/wizard_text.h"
#include "platform/image/image_file_types.h"
#include "platform/image/qt_image_file.h"
#include "platform/ui/message_box.h"
#include "recognition/frame/recognition_engine.h"

namespace partivona {

namespace {

constexpr const char* kDefaultCaption = "Recognition Wizard";
constexpr int kStateIconWidth = 15;

std::string counterText(int done, int count) {
    // Two ints of at most 11 characters, the slash and the closing NUL need 24 bytes, so nothing
    // is cut off.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d/%d", done, count);
    return buffer;
}

// Plain state icons when the bitmap is missing: grey, blue, green, red squares.
std::vector<QIcon> stateIconsFrom(const QImage& strip) {
    std::vector<QIcon> icons;
    const QRgb plain[] = {0xFF808080u, 0xFF2060C0u, 0xFF209020u, 0xFFC02020u};
    for (int i = 0; i < 4; ++i) {
        QImage icon;
        // Each icon is decided separately: icon i needs (i + 1) * 15 columns. A strip 40 pixels
        // wide supplies icons 0 and 1, while icons 2 and 3, which need 45 and 60, are drawn as
        // squares.
        if (!strip.isNull() && strip.width() >= (i + 1) * kStateIconWidth) {
            icon = strip.copy(i * kStateIconWidth, 0, kStateIconWidth, strip.height()).convertToFormat(QImage::Format_ARGB32);
            // White is the strip's background colour. The mask ignores alpha, and writing 0 makes
            // the pixel fully transparent, which needs the ARGB32 format chosen above.
            for (int y = 0; y < icon.height(); ++y)
                for (int x = 0; x < icon.width(); ++x)
                    if ((icon.pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu) icon.setPixel(x, y, 0);
        } else {
            icon = QImage(kStateIconWidth, kStateIconWidth, QImage::Format_ARGB32);
            icon.fill(0);
            QPainter painter(&icon);
            painter.fillRect(3, 3, 9, 9, QColor::fromRgb(plain[i]));
        }
        icons.emplace_back(QPixmap::fromImage(icon));
    }
    return icons;
}

}  // namespace

QEvent::Type WizardMessageEvent::eventType() {
    // The static registers one event number on the first call and returns the same one afterwards,
    // so senders and receivers agree on it.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Fills only the empty callbacks, so those the caller supplied stay in force and the wizard can
// call each of them without a test. The scanner gets no default and may stay null.
void FillDefaultWizardEnvironment(WizardEnvironment& env) {
    if (!env.isDocumentOpen) env.isDocumentOpen = [](const std::string&) { return false; };
    if (!env.scannerFolder) env.scannerFolder = [] { return std::string(); };
    if (!env.setScannerFolder) env.setScannerFolder = [](const std::string&) {};
    if (!env.documentsFolder)
        env.documentsFolder = [] {
            return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
        };
    if (!env.openImageFiles)
        env.openImageFiles = [](QWidget* parent, const std::string& title, const std::string& filter) {
            // The system's filter: description NUL patterns NUL, per row.
            QStringList filters;
            std::size_t pos = 0;
            // Each turn takes one row. The text "Bitmap (*.bmp)", NUL, "*.bmp;*.dib", NUL becomes
            // "Bitmap  (*.bmp *.dib)", because Qt separates patterns with spaces. An extra NUL at
            // the end has no partner, so the loop stops there.
            while (pos < filter.size()) {
                const std::size_t descEnd = filter.find('\0', pos);
                if (descEnd == std::string::npos) break;
                const std::size_t patEnd = filter.find('\0', descEnd + 1);
                if (patEnd == std::string::npos) break;
                QString patterns = QString::fromStdString(filter.substr(descEnd + 1, patEnd - descEnd - 1));
                patterns.replace(';', ' ');
                QString description = QString::fromStdString(filter.substr(pos, descEnd - pos));
                // The description's own bracket is cut off and replaced by the real patterns.
                // Without a bracket indexOf gives -1, and left(-1) keeps the whole text.
                description = description.left(description.indexOf('(')) + " (" + patterns + ")";
                filters << description;
                pos = patEnd + 1;
            }
            QFileDialog dialog(parent, QString::fromStdString(title));
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.setFileMode(QFileDialog::ExistingFiles);
            dialog.setNameFilters(filters);
            dialog.setOption(QFileDialog::ReadOnly, false);
            std::vector<std::string> chosen;
            if (dialog.exec() == QDialog::Accepted)
                for (const QString& file : dialog.selectedFiles()) chosen.push_back(file.toStdString());
            return chosen;
        };
    if (!env.saveTarget)
        env.saveTarget = [](QWidget* parent, const std::string& initial) {
            QFileDialog dialog(parent);
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setNameFilter(WizardText("Score files (*.zmf)"));
            dialog.setDefaultSuffix("zmf");
            dialog.selectFile(QString::fromStdString(initial));
            // An empty string tells the caller that the user cancelled.
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
            return dialog.selectedFiles().front().toStdString();
        };
    if (!env.pickFolder)
        env.pickFolder = [](QWidget* parent, const std::string& title, const std::string& start) {
            return QFileDialog::getExistingDirectory(parent, QString::fromStdString(title), QString::fromStdString(start),
                                                     QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog)
                .toStdString();
        };
}

// ---- pages ---------------------------------------------------------------------------------------------------

CKvWizardPage::CKvWizardPage(CKvWizard& sheet, int dialogId) : QWidget(nullptr), sheet_(sheet), dialogId_(dialogId) {
    setObjectName(QString::number(dialogId));
}

// ---- the sheet -----------------------------------------------------------------------------------------------

CKvWizard::CKvWizard(FrontendState& state, WizardEnvironment env, WizardHandOver& handOver, QWidget* parent)
    : QDialog(parent), state_(state), env_(std::move(env)), handOver_(handOver) {
    FillDefaultWizardEnvironment(env_);
    setWindowTitle(WizardText(platform::ui::findString(IDS_WIZARD_CAPTION).value_or(kDefaultCaption).c_str()));
    auto* layout = new QVBoxLayout(this);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_, 1);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    layout->addWidget(rule);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    back_ = new QPushButton(WizardText("< &Back"), this);
    next_ = new QPushButton(WizardText("&Next >"), this);
    finish_ = new QPushButton(WizardText("Finish"), this);
    cancel_ = new QPushButton(WizardText("Cancel"), this);
    // A focused auto-default button would take over the Enter key; with this off, Enter stays with
    // the default button, Next.
    for (QPushButton* b : {back_, next_, finish_, cancel_}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    next_->setDefault(true);
    finish_->hide();
    layout->addLayout(buttons);
    connect(back_, &QPushButton::clicked, this, [this] { clickBack(); });
    connect(next_, &QPushButton::clicked, this, [this] { clickNext(); });
    connect(finish_, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { clickCancel(); });
    resize(560, 420);

    // StartWorker lends both objects to each worker, so they must exist before the first run and
    // outlast the last thread. The destructor joins the thread before the members go.
    sink_ = std::make_unique<QueuedProgressSink>(this);
    ui_ = std::make_unique<QtUiThreadCalls>();
    // The callback captures this sheet, so the destructor has to clear it: the scanner belongs to
    // the environment and may live longer.
    if (env_.scanner) env_.scanner->onImageReceived = [this](const platform::image::Image& image) { OnImageReceived(image); };

    m_pageSource = new CKvWizardSource(*this);
    m_pageScan = new CKvWizardScan(*this);
    m_pageFileSelect = new CKvWizardFileSelect(*this);
    m_pageTarget = new CKvWizardTarget(*this);
    m_pageProgress = new CKvWizardProgress(*this);
    m_pageComplete = new CKvWizardComplete(*this);
    // The pages are created without a parent. Making them children of the sheet lets Qt delete
    // those too that never enter the stack.
    for (CKvWizardPage* page : std::initializer_list<CKvWizardPage*>{m_pageSource, m_pageScan, m_pageFileSelect,
                                                                      m_pageTarget, m_pageProgress, m_pageComplete})
        page->setParent(this), page->hide();
    state_.CurrentRecognitionResult = std::make_unique<RecognitionResult>();
    // Only the first page is in the sequence at the start; the others stay hidden children until
    // AddPage appends them.
    AddPage(m_pageSource);
    SetActivePage(m_pageSource);
}

CKvWizard::~CKvWizard() {
    // Set before events are pumped below: from here on progress posts are swallowed, queued Next
    // presses do nothing and StartNextImage refuses to load more.
    closing_ = true;
    if (worker_.joinable()) {
        // A running worker holds the lock and may wait on this thread: let it finish.
        state_.engine.RecognitionStopFlag = 1;
        WaitForRecognitionLock(state_, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
    }
    joinWorker();
    if (env_.scanner) {
        env_.scanner->onImageReceived = nullptr;
        env_.scanner->UnloadSourceManager();
    }
    m_astrImagePaths.clear();
    // The thread has been joined, so no worker can still be using the result.
    state_.CurrentRecognitionResult.reset();
    m_apFrames.clear();
}

void CKvWizard::joinWorker() {
    // Joining a thread that is not joinable throws. The test lets callers join freely, also when
    // no worker was started or it was joined already.
    if (worker_.joinable()) worker_.join();
}

void CKvWizard::AddPage(CKvWizardPage* page) {
    if (HasPage(page)) return;
    pages_.push_back(page);
    stack_->addWidget(page);
}

void CKvWizard::RemovePage(CKvWizardPage* page) {
    const auto it = std::find(pages_.begin(), pages_.end(), page);
    if (it == pages_.end()) return;
    const int index = static_cast<int>(it - pages_.begin());
    pages_.erase(it);
    stack_->removeWidget(page);
    // removeWidget leaves the page a child of the stack, so it is given back to the sheet and
    // hidden, ready to be added again.
    page->setParent(this);
    page->hide();
    // Keeps active_ on the same page: with page 2 active, removing page 0 makes it page 1.
    if (active_ > index) --active_;
}

bool CKvWizard::HasPage(const CKvWizardPage* page) const {
    return std::find(pages_.begin(), pages_.end(), page) != pages_.end();
}

CKvWizardPage* CKvWizard::activePage() const {
    return active_ >= 0 && active_ < pageCount() ? pages_[static_cast<std::size_t>(active_)] : nullptr;
}

void CKvWizard::SetActivePage(CKvWizardPage* page) {
    const auto it = std::find(pages_.begin(), pages_.end(), page);
    if (it != pages_.end()) goTo(static_cast<int>(it - pages_.begin()));
}

// Makes a page current. OnInitDialog runs once, before the page is first shown, and OnSetActive
// runs on each visit, after it is shown. An index outside the list is ignored, so Back on the
// first page and Next on the last do nothing.
void CKvWizard::goTo(int index) {
    if (index < 0 || index >= pageCount()) return;
    active_ = index;
    CKvWizardPage* page = pages_[static_cast<std::size_t>(index)];
    if (!page->initialised) {
        // Set before the call, so that a nested goTo to the same page cannot initialise it twice.
        page->initialised = true;
        page->OnInitDialog();
    }
    stack_->setCurrentWidget(page);
    page->OnSetActive();
}

void CKvWizard::SetWizardButtons(int flags) {
    back_->setEnabled((flags & PSWIZB_BACK) != 0);
    const bool finish = (flags & PSWIZB_FINISH) != 0;
    next_->setVisible(!finish);
    finish_->setVisible(finish);
    next_->setEnabled((flags & PSWIZB_NEXT) != 0);
    finish_->setEnabled(finish);
}

void CKvWizard::PressNext() {
    // Queued, so the page changes only after the caller's own handler has returned. The wizard may
    // close in between, hence the test at delivery.
    QMetaObject::invokeMethod(this, [this] {
        if (!closing_) clickNext();
    }, Qt::QueuedConnection);
}

void CKvWizard::SetCancelToClose() { cancel_->setText(WizardText("Close")); }

void CKvWizard::clickNext() {
    CKvWizardPage* page = activePage();
    // A page answers -1 to keep the user where they are.
    if (!page || page->OnWizardNext() == -1) return;
    // The page may have removed pages before it: look for it again.
    const auto it = std::find(pages_.begin(), pages_.end(), page);
    // If the page was at index 3 and removed one before it, it is now at 2 and Next goes to 3. A
    // page that removed itself is not found, and nothing moves.
    if (it != pages_.end()) goTo(static_cast<int>(it - pages_.begin()) + 1);
}

void CKvWizard::clickBack() {
    CKvWizardPage* page = activePage();
    if (!page || page->OnWizardBack() == -1) return;
    const auto it = std::find(pages_.begin(), pages_.end(), page);
    if (it != pages_.end()) goTo(static_cast<int>(it - pages_.begin()) - 1);
}

void CKvWizard::clickCancel() {
    CKvWizardPage* page = activePage();
    if (page && !page->OnQueryCancel()) return;
    // Set only once the page has agreed; a refusal leaves the run untouched. The base class is
    // named outright because this class's reject() leads back here.
    closing_ = true;
    QDialog::reject();
}

// Escape and the window's close button arrive here, so they ask the page just as the Cancel button
// does.
void CKvWizard::reject() { clickCancel(); }

bool CKvWizard::ChooseSource() {
    // Refuses a second call while the first is still open, which can happen if the scanner's
    // dialog lets events through. The guard is cleared whatever the user chose.
    if (ScanGuard) return false;
    ScanGuard = 1;
    const bool chosen = env_.scanner && env_.scanner->ChooseSource();
    ScanGuard = 0;
    return chosen;
}

void CKvWizard::OnImageReceived(const platform::image::Image& image) {
    // A scan that arrives after the user has left the scan page is dropped, as is an empty image.
    if (image.empty() || activePage() != m_pageScan) return;
    m_pageScan->m_apImages.push_back(image);
    char caption[16];
    // The image is already in the list, so the numbering starts at "001".
    std::snprintf(caption, sizeof caption, "%03d", static_cast<int>(m_pageScan->m_apImages.size()));
    m_pageScan->m_wndThumbs->AddThumbnail(image, QString::fromLatin1(caption));
    SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
}

// ---- the run ---------------------------------------------------------------------------------------------------

bool CKvWizard::event(QEvent* e) {
    if (e->type() == RecognitionProgressEvent::eventType()) {
        const auto* p = static_cast<RecognitionProgressEvent*>(e);
        // While the wizard is closing the event is still consumed but has no effect.
        if (p->message == WM_WIZARD_PROGRESS && !closing_) OnProgress(p->wParam, p->lParam);
        return true;
    }
    return QDialog::event(e);
}

// Handles two kinds of post. With kWizardDone, lParam is nonzero for success and zero for failure;
// otherwise lParam is a step, used both as a percentage and as an index into the step texts.
void CKvWizard::OnProgress(std::uintptr_t wParam, std::intptr_t lParam) {
    CKvWizardProgress& progress = *m_pageProgress;
    const int count = static_cast<int>(m_astrImagePaths.size());
    if (wParam == kWizardDone) {
        joinWorker();  // the end post is the worker's last act
        // After a cancel even a page that succeeded is not recorded; the wizard only moves on.
        if (m_bCancel) {
            PressNext();
            return;
        }
        const bool success = lParam != 0;
        // m_nNextFrame is the index of the frame that has just ended. In a file of three frames
        // m_nLastFrame is 2, so the posts for frames 0 and 1 leave the file incomplete.
        const bool complete = !m_bMultiFrame || m_nNextFrame == m_nLastFrame;
        if (success) {
            ++progress.m_nPageNumber;
            // m_nNextImage was advanced when the file was loaded, so the current file is one
            // before it. Paths and frame indexes get one entry each per recognised page and must
            // stay in step.
            handOver_.imagePaths.push_back(m_astrImagePaths[static_cast<std::size_t>(m_nNextImage - 1)]);
            handOver_.frameIndexes.push_back(m_bMultiFrame ? static_cast<std::uint32_t>(m_nNextFrame) : 0u);
            if (complete) ++m_nImagesDone;
            if (m_nNextImage == count && complete) WriteResult();
        } else {
            // Posted rather than called, so the row and counter below are updated before the
            // dialog opens. The progress page then calls StartNextImage itself, which is why this
            // method does so only on success.
            QCoreApplication::postEvent(&progress, new WizardMessageEvent(WM_WIZARD_ERROR));
        }
        if (progress.m_wndList->currentRow() + 1 < progress.m_wndList->count())
            progress.m_wndList->setCurrentRow(progress.m_wndList->currentRow() + 1);
        if (count > 1 && complete) {
            // Icon 2 marks a finished file, 3 a failed one and 1 the one now running. After the
            // last file the second call names a row past the end, which SetRowIcon ignores.
            progress.SetRowIcon(m_nNextImage - 1, success ? 2 : 3);
            progress.SetRowIcon(m_nNextImage, 1);
        }
        const bool framesRemain = m_bMultiFrame && m_nNextFrame < m_nLastFrame;
        // A file counts only when its last frame is through: the second of five files shows "1/5"
        // while frames remain, then "2/5".
        progress.m_strCounter = counterText(framesRemain ? m_nNextImage - 1 : m_nNextImage, count);
        progress.UpdateData();
        if (success) StartNextImage();
        return;
    }
    // A pipeline step.
    const int s = static_cast<int>(lParam);
    int p = s;
    if (m_bMultiFrame && m_nLastFrame >= 0) {
        // n is a double so that the divisions keep their fractions until each term is cut. At step
        // 50 of frame 1 in a three-frame file, p is 16 + 33 = 49. The terms are cut separately, so
        // step 100 of the last frame gives 33 + 66 = 99.
        const double n = m_nLastFrame + 1;
        p = static_cast<int>(s / n) + static_cast<int>(100.0 * m_nNextFrame / n);
    }
    const double images = count > 0 ? count : 1;
    // The same scaling over all files: with p = 49 in the second of four files, r is 12 + 25 = 37.
    const int r = static_cast<int>(p / images) + static_cast<int>(100.0 * (m_nNextImage - 1) / images);
    progress.m_wndImageBar->setValue(std::clamp(p, 0, 100));
    progress.m_wndTotalBar->setValue(std::clamp(r, 0, 100));
    const auto& texts = recognition::ProgressStepTexts();
    if (s >= 0 && s < static_cast<int>(texts.size())) {
        const std::string& step = texts[static_cast<std::size_t>(s)];
        // The first three characters of a step text are not shown, and a text no longer than that
        // gives an empty line. A step outside the table keeps the previous text.
        progress.m_strStep = step.size() > 3 ? TranslatedText("Recognition", step.substr(3).c_str()) : std::string();
    }
    progress.UpdateData();
}

void CKvWizard::WriteResult() {
    // Both OnProgress and StartNextImage call this at the end of a run; m_bFinished turns the
    // second call into nothing. A cancelled run or one without recognised pages writes no file.
    if (m_bFinished || m_bCancel || !state_.CurrentRecognitionResult) return;
    if (state_.CurrentRecognitionResult->builders().empty()) return;
    WriteRecognitionResult(state_, m_strTarget);
    // A fresh result replaces the used one whether or not the file was written, so the pointer
    // stays valid for the wizard's life.
    state_.CurrentRecognitionResult = std::make_unique<RecognitionResult>();
    if (state_.ResultWrittenFlag) {
        ++m_nFilesWritten;
        ++m_pageProgress->m_nFilesWritten;
        handOver_.resultPath = m_strTarget;
    }
    m_pageProgress->m_nPageNumber = 1;
    m_bFinished = 1;
}

// Picks the next piece of work: first the remaining frames of the current file, then the next
// file, then the end of the run.
void CKvWizard::StartNextImage() {
    if (closing_) return;
    const auto fail = [this] {
        // Sends the same end post as a failed worker, so an unreadable file takes the usual error
        // path. Posting also avoids calling OnProgress from within itself.
        QCoreApplication::postEvent(this, new RecognitionProgressEvent(0, WM_WIZARD_PROGRESS, kWizardDone, 0));
    };
    if (m_bMultiFrame) {
        if (m_nNextFrame < m_nLastFrame) {
            // m_apFrames starts with the file's second frame, so the old m_nNextFrame is the right
            // index: entry 0 is frame 1. It must be read before the increment.
            std::unique_ptr<RecognitionImage> frame = std::move(m_apFrames[static_cast<std::size_t>(m_nNextFrame)]);
            ++m_nNextFrame;
            StartWorker(std::move(frame));
            return;
        }
        m_apFrames.clear();
        m_bMultiFrame = 0;
        m_nNextFrame = -1;
        m_nLastFrame = -1;
    }
    if (m_nNextImage >= static_cast<int>(m_astrImagePaths.size())) {
        // The run is over: pages recognised before a failed last image or a stop are written too.
        WriteResult();
        PressNext();
        return;
    }
    const std::string path = m_astrImagePaths[static_cast<std::size_t>(m_nNextImage)];
    // Advanced before anything can fail, so a bad file is not tried again and OnProgress finds the
    // current file at m_nNextImage - 1.
    ++m_nNextImage;
    std::string extension = platform::image::GetPathExtension(platform::image::FileNameOfPath(path));
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char may hold for non-ASCII letters.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const int type = platform::image::ImageTypeFromExtension(extension);
    if (extension.empty() || type == 0) return fail();
    const auto load = [&](int frame) -> std::unique_ptr<RecognitionImage> {
        std::optional<platform::image::LoadedImage> loaded = platform::image::LoadImageFileKeepingGrey(path, type, frame);
        if (!loaded) return nullptr;
        platform::image::flattenOntoWhite(loaded->image);
        auto image = std::make_unique<RecognitionImage>();
        image->image = std::move(loaded->image);
        image->bitsPerPixel = loaded->bitsPerPixel;
        image->grey = std::move(loaded->grey);
        return image;
    };
    std::unique_ptr<RecognitionImage> first = load(0);
    // If the first frame cannot be read the whole file fails, and its other frames are not tried.
    if (!first) return fail();
    const int frames = platform::image::ImageFrameCount(path, type);
    if (frames > 1) {
        m_bMultiFrame = 1;
        m_nNextFrame = 0;
        m_nLastFrame = frames - 1;
        // Frames 2 to n, in order; one that cannot be read stays as an empty image and fails its turn.
        for (int f = 1; f < frames; ++f) {
            std::unique_ptr<RecognitionImage> frame = load(f);
            // The placeholder keeps entry k equal to frame k + 1; leaving a gap out would shift
            // the later frames.
            m_apFrames.push_back(frame ? std::move(frame) : std::make_unique<RecognitionImage>());
        }
    }
    StartWorker(std::move(first));
}

void CKvWizard::StartWorker(std::unique_ptr<RecognitionImage> image) {
    // The previous thread must be joined first, since assigning to a std::thread that is still
    // joinable ends the program.
    joinWorker();
    WizardWorkerArgs args;
    args.window = reinterpret_cast<std::uintptr_t>(this);
    args.sink = sink_.get();
    // The worker's arguments take over the image, so the sheet keeps no reference to it during the
    // run.
    args.ownedImage = std::move(image);
    worker_ = StartWizardWorker(state_, std::move(args), *ui_);
}

// ---- progress page ---------------------------------------------------------------------------------------------

CKvWizardProgress::CKvWizardProgress(CKvWizard& sheet) : CKvWizardPage(sheet, 30753) {
    auto* layout = new QVBoxLayout(this);
    m_wndList = new QListWidget(this);
    m_wndList->setObjectName("260");
    layout->addWidget(m_wndList, 1);
    auto* form = new QFormLayout;
    counter_ = new QLabel(this);
    counter_->setObjectName("250");
    files_ = new QLabel(this);
    files_->setObjectName("439");
    target_ = new QLabel(this);
    target_->setObjectName("256");
    target_->setWordWrap(true);
    step_ = new QLabel(this);
    step_->setObjectName("438");
    m_wndTotalBar = new QProgressBar(this);
    m_wndTotalBar->setObjectName("242");
    m_wndImageBar = new QProgressBar(this);
    m_wndImageBar->setObjectName("245");
    form->addRow(WizardText("Image:"), counter_);
    form->addRow(WizardText("Overall:"), m_wndTotalBar);
    form->addRow(WizardText("This image:"), m_wndImageBar);
    form->addRow(WizardText("Step:"), step_);
    form->addRow(WizardText("Save to:"), target_);
    form->addRow(WizardText("Files written:"), files_);
    layout->addLayout(form);
}

void CKvWizardProgress::OnInitDialog() {
    icons_ = stateIconsFrom(sheet_.environment().stateIcons);
    m_wndList->setIconSize(QSize(kStateIconWidth, kStateIconWidth));
    m_bNoErrorDialog = 0;
}

void CKvWizardProgress::SetRowIcon(int row, int icon) {
    // Callers may pass a row past the end or an icon that does not exist; both are ignored.
    if (row < 0 || row >= m_wndList->count() || icon < 0 || icon >= static_cast<int>(icons_.size())) return;
    QListWidgetItem* item = m_wndList->item(row);
    item->setIcon(icons_[static_cast<std::size_t>(icon)]);
    // The number is stored beside the icon because a QIcon cannot be asked which state it shows;
    // rowIcon reads it back.
    item->setData(Qt::UserRole, icon);
}

int CKvWizardProgress::rowIcon(int row) const {
    if (row < 0 || row >= m_wndList->count()) return -1;
    return m_wndList->item(row)->data(Qt::UserRole).toInt();
}

void CKvWizardProgress::OnSetActive() {
    sheet_.SetWizardButtons(PSWIZB_NONE);
    if (WizardScanner* scanner = sheet_.environment().scanner) scanner->UnloadSourceManager();
    m_wndList->clear();
    // Rows are added in the order of m_astrImagePaths, so a row number is also an index into the
    // paths.
    for (const std::string& path : sheet_.m_astrImagePaths) {
        m_wndList->addItem(QString::fromStdString(platform::image::FileNameOfPath(path)));
        SetRowIcon(m_wndList->count() - 1, 0);
    }
    sheet_.m_nNextImage = 0;
    m_strStep = TranslatedText("Wizard", "Preparing...");
    m_strTargetText = sheet_.m_strTarget;
    m_strCounter = counterText(0, static_cast<int>(sheet_.m_astrImagePaths.size()));
    UpdateData();
    m_wndTotalBar->setRange(0, 100);
    m_wndImageBar->setRange(0, 100);
    m_wndTotalBar->setValue(0);
    m_wndImageBar->setValue(0);
    if (m_wndList->count() > 0) m_wndList->setCurrentRow(0);
    SetRowIcon(0, 1);
    // The run starts from the event loop, after goTo has finished activating this page, and not in
    // the middle of the page change.
    QCoreApplication::postEvent(this, new WizardMessageEvent(WM_WIZARD_RUN_START));
}

void CKvWizardProgress::UpdateData() {
    counter_->setText(QString::fromStdString(m_strCounter));
    files_->setText(QString::number(m_nFilesWritten));
    target_->setText(QString::fromStdString(m_strTargetText));
    step_->setText(QString::fromStdString(m_strStep));
}

bool CKvWizardProgress::event(QEvent* e) {
    if (e->type() != WizardMessageEvent::eventType()) return CKvWizardPage::event(e);
    const auto message = static_cast<WizardMessageEvent*>(e)->message;
    if (message == WM_WIZARD_RUN_START) {
        // Posted before StartNextImage, so step 0 is handled ahead of a failure post from the
        // first file.
        QCoreApplication::postEvent(&sheet_, new RecognitionProgressEvent(0, WM_WIZARD_PROGRESS, 0, 0));
        sheet_.StartNextImage();
    } else if (message == WM_WIZARD_ERROR) {
        OnRecognitionError();
    }
    return true;
}

void CKvWizardProgress::OnRecognitionError() {
    if (!m_bNoErrorDialog) {
        // The dialog writes its check box straight into m_bNoErrorDialog, so later failures skip
        // the question and the run simply goes on.
        CErrorDlg dialog(this, 1, &m_bNoErrorDialog);
        if (dialog.DoModal() == 2) {
            // Moves the position past the last file and the last frame. StartNextImage below then
            // loads nothing more, writes the pages recognised so far and leaves this page.
            sheet_.m_nNextImage = static_cast<std::int32_t>(sheet_.m_astrImagePaths.size());
            sheet_.m_nNextFrame = sheet_.m_nLastFrame;
        }
    }
    sheet_.StartNextImage();
}

bool CKvWizardProgress::OnQueryCancel() {
    // The run has already been cancelled once, so the wizard may close without asking again.
    if (sheet_.m_bCancel) return true;
    const int answer = platform::ui::showMessageText(TranslatedText("Wizard", kCancelRunText), platform::ui::MB_YESNO | platform::ui::MB_ICONINFORMATION,
                                                     kWizardMessageCaption);
    if (answer != platform::ui::IDYES) return false;
    // Must be set before events are pumped below: the worker's end post can arrive during the
    // wait, and OnProgress must then neither record the page nor start another.
    sheet_.m_bCancel = 1;
    sheet_.SetCancelToClose();
    sheet_.state().engine.RecognitionStopFlag = 1;
    {
        // Waits until the worker has let go of the lock, handling events meanwhile because the
        // worker may be waiting on this thread. The lock is only a signal here and is released at
        // the end of the block.
        std::unique_lock<std::mutex> lock =
            WaitForRecognitionLock(sheet_.state(), [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
    }
    return true;
}

// ---- complete page ---------------------------------------------------------------------------------------------

CKvWizardComplete::CKvWizardComplete(CKvWizard& sheet) : CKvWizardPage(sheet, 108) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(WizardText("Recognition is done. Press [Finish] to open the score."), this));
    auto* form = new QFormLayout;
    imagesLabel = new QLabel(this);
    imagesLabel->setObjectName("470");
    filesLabel = new QLabel(this);
    filesLabel->setObjectName("330");
    form->addRow(WizardText("Images recognised:"), imagesLabel);
    form->addRow(WizardText("Files written:"), filesLabel);
    layout->addLayout(form);
    layout->addStretch(1);
}

void CKvWizardComplete::OnSetActive() {
    sheet_.SetWizardButtons(PSWIZB_FINISH);
    sheet_.SetCancelToClose();
    // Counts files whose last frame succeeded, so a file of several frames adds one, however many
    // pages it gave.
    imagesLabel->setText(QString::number(sheet_.m_nImagesDone));
    filesLabel->setText(QString::number(sheet_.m_nFilesWritten));
}

}  // namespace partivona
