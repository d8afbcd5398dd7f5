// The application's recognition wizard command: the front end's links to the application (settings, the
// new-score flag, the recognised pages), the wizard run, and the result file opened as a new document.
#include <QApplication>

#include <algorithm>

#include "app/frontend/frontend_state.h"
#include "app/frontend/kv_wizard.h"
#include "app/frontend/load_sem.h"
#ifdef PARTIVONA_SANE_SCANNER
#include "app/frontend/sane_scanner.h"
#endif
#include "app/shell/app_context.h"
#include "app/shell/dravel_app.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/file_chooser.h"
#include "app/shell/frame_windows.h"
#include "engine/model/kv_ctrl_tool.h"
#include "platform/image/image_file_types.h"
#include "platform/ui/resource_bundle.h"

namespace partivona {

namespace {

// The application's side of the front end. The recognised pages' builders stay here until the document of
// the result file takes them for its page images.
class AppRecognitionLinks : public RecognitionAppLinks {
public:
    explicit AppRecognitionLinks(CDravelApp& app) : app_(app) {}
    std::int32_t profileInt(const std::string& section, const std::string& key, std::int32_t fallback) const override {
        return app_.GetProfileInt(section, key, fallback);
    }
    void clearNewScoreFlag() override { app_.newScoreFlag = 0; }
    void adoptRecognizedPage(std::unique_ptr<CLoadSem> page, std::int32_t scale) override {
        pages_.push_back(std::move(page));
        scales_.push_back(scale);
    }
    // The pages go to the document of the result file.
    std::vector<std::unique_ptr<CLoadSem>> takePages() { return std::move(pages_); }
    std::vector<std::int32_t> takeScales() { return std::move(scales_); }

private:
    CDravelApp& app_;
    std::vector<std::unique_ptr<CLoadSem>> pages_;
    std::vector<std::int32_t> scales_;
};

// The system's '|' filter form of the image kit's NUL-separated filter.
std::string barFilter(const std::string& nulFilter) {
    std::string filter = nulFilter;
    std::replace(filter.begin(), filter.end(), '\0', '|');
    return filter + "|";
}

// The open dialog's filter row of an image type: the first row with it, the first row (all image files)
// when none has it.
int imageFilterIndexOf(int type) {
    constexpr int kMaxRows = 64;
    for (int n = 1; n < kMaxRows; ++n) {
        const int rowType = platform::image::ImageTypeFromFilterIndex(n);
        if (rowType == -1) break;
        if (rowType == type) return n;
    }
    return 0;
}

}  // namespace

WizardScanner* CDravelApp::wizardScanner() {
#ifdef PARTIVONA_SANE_SCANNER
    if (!scanner_) scanner_ = std::make_unique<SaneScanner>(mainFrame_.get());
#endif
    return scanner_.get();
}

void CDravelApp::OnRecognitionWizard() {
    if (CKvCtrlTool::m_fPlaying) return;
    FrontendState& state = frontendState();
    // The pages of the run before go (their document's page images do not hold them yet).
    recognitionLinks_ = std::make_unique<AppRecognitionLinks>(*this);
    state.app = recognitionLinks_.get();
    state.engine.PatternBuffer = appContext().PatternBuffer();

    WizardEnvironment env;
    env.isDocumentOpen = [this](const std::string& path) { return IsDocumentOpen(path); };
    env.scannerFolder = [this] { return settings.m_strScannerPath; };
    env.setScannerFolder = [this](const std::string& folder) { settings.m_strScannerPath = folder; };
    env.openImageFiles = [this](QWidget* parent, const std::string& title, const std::string& filter) {
        FileRequest request;
        request.mode = FileRequest::Mode::OpenMany;
        request.title = title;
        request.filter = barFilter(filter);
        request.defaultExtension = "bmp";
        return fileChooser().choose(request, parent);
    };
    env.saveTarget = [this](QWidget* parent, const std::string& initial) {
        FileRequest request;
        request.mode = FileRequest::Mode::Save;
        request.filter = "Score files (*.zmf)|*.zmf||";
        request.defaultExtension = "zmf";
        request.fileName = initial;
        request.overwritePrompt = true;
        const std::vector<std::string> chosen = fileChooser().choose(request, parent);
        return chosen.empty() ? std::string() : chosen.front();
    };
    if (const auto& resources = appContext().resources) env.stateIcons = resources->bitmap(IDB_WIZARD_STATE_ICONS);
    env.scanner = wizardScanner();

    m_strResultPath.clear();
    WizardHandOver handOver;
    {
        CKvWizard wizard(state, std::move(env), handOver, mainFrame_.get());
        wizard.exec();
    }
    m_strResultPath = handOver.resultPath;
    m_astrSourceImages = std::move(handOver.imagePaths);
    m_anFrameIndexes = std::move(handOver.frameIndexes);
    if (m_strResultPath.empty() || IsDocumentOpen(m_strResultPath) || !state.ResultWrittenFlag) return;
    // The result's blocks stand where the pages have their systems and staves, lyrics and chord names
    // between them: the opened score keeps them there.
    CDravelDoc* doc = openDocument(m_strResultPath, true);
    if (!doc) return;
    // The source images beside the score, only the last one shown while they load.
    const std::size_t count = m_astrSourceImages.size();
    for (std::size_t i = 0; i < count; ++i) {
        doc->m_bNoImageViewUpdate = i > 0 && i + 1 < count;
        const std::uint32_t frame = i < m_anFrameIndexes.size() ? m_anFrameIndexes[i] : 0;
        doc->AddPageImageFile(m_astrSourceImages[i], static_cast<int>(frame));
    }
    doc->m_bNoImageViewUpdate = false;
    auto* links = static_cast<AppRecognitionLinks*>(recognitionLinks_.get());
    doc->TakeRecognizedPages(links->takePages(), links->takeScales());
}

bool CDravelApp::OnLoadPageImages() {
    if (CKvCtrlTool::m_fPlaying) return false;
    FileRequest request;
    request.mode = FileRequest::Mode::OpenMany;
    request.title = "Open Image Files";
    request.filter = barFilter(platform::image::BuildImageOpenFilter());
    request.defaultExtension = "bmp";
    request.filterIndex = imageFilterIndexOf(lastImageType_);
    int filter = request.filterIndex;
    request.chosenFilter = &filter;
    const std::vector<std::string> chosen = fileChooser().choose(request, mainFrame_.get());
    if (mainFrame_) mainFrame_->update();
    if (chosen.empty()) return false;
    lastImageType_ = platform::image::ImageTypeFromFilterIndex(filter);
    m_astrSourceImages = chosen;
    if (!mainFrame_ || !mainFrame_->MDIGetActive()) OnFileNew();
    CChildFrame* child = mainFrame_ ? mainFrame_->MDIGetActive() : nullptr;
    CDravelDoc* doc = child ? child->GetDocument() : nullptr;
    if (!doc) return true;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        doc->m_bNoImageViewUpdate = i + 1 < chosen.size();
        doc->AddPageImageFile(chosen[i], -1);
    }
    doc->m_bNoImageViewUpdate = false;
    return true;
}

}  // namespace partivona
