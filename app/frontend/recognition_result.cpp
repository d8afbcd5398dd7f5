/*
 * Collects recognised pages in an engine document and saves it as a score file. AddRecognizedPage
 * fills the current result one page per call; the first page of a run replaces the document
 * through ResetForRecognition, and later ones extend it. The paper width and the first-page flag
 * carry over from call to call. WriteRecognitionResult then saves the document and reports the
 * outcome in ResultWrittenFlag and, on failure, in a message.
 */
#include "app/frontend/recognition_result.h"

#include <sys/stat.h>

#include <algorithm>
#include <new>

#include "app/frontend/frontend_state.h"
#include "app/frontend/load_sem.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_file_info.h"
#include "platform/ui/message_box.h"

namespace partivona {

namespace {

constexpr short kResultScoreFontSize = 6;
// Holds only until the first page's own system count replaces it.
constexpr std::uint16_t kFreshBlocksPerPage = 10;
constexpr unsigned long kProgramVersion = 8246;
constexpr const char* kPageFormatSection = "Page Format";

struct PageFormatKey {
    const char* key;
    std::int32_t fallback;
};
// The profile spells the margins so.
constexpr PageFormatKey kSizeX{"Size X", 2100}, kSizeY{"Size Y", 2970}, kLeft{"Magin Left", 220},
    kTop{"Magin Top", 200}, kRight{"Magin Right", 220}, kBottom{"Magin Bottom", 250}, kIndent{"Top Indent", 200},
    kStaffSize{"Staff Size", 6};

void showResultMessage(const char* text) {
    platform::ui::showMessageText(text, platform::ui::MB_OK, kResultCaption);
}

// Read-only on this system: a regular file whose owner may not write it.
bool isReadOnlyFile(const std::string& path) {
    // A path that stat cannot read, such as a file not yet created, counts as writable. The test
    // looks at the owner's write bit alone: mode 0444 is read-only, 0644 is not.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

}  // namespace

// No settings are at hand here; the page format is read when the first page resets the document.
RecognitionResult::RecognitionResult() {
    InitFileBlocks();
    newDocument();
}

// The explicit call matters: members are destroyed in reverse order, which would free the option
// copy while the document still points to it.
RecognitionResult::~RecognitionResult() { freeDocument(); }

void RecognitionResult::InitFileBlocks() { m_Blocks = ScoreFileBlocks(); }

void RecognitionResult::newDocument() {
    doc_ = std::make_unique<CKvDoc>();
    doc_->SetScoreFontSize(kResultScoreFontSize);
    optionsCopy_ = std::make_unique<CKvCtrlTool>();
    // The document gets a plain pointer; optionsCopy_ keeps the ownership.
    doc_->m_pCtrlToolCopy = optionsCopy_.get();
}

void RecognitionResult::freeDocument() {
    // Cleared first, so that the document is never destroyed holding a pointer to a freed option
    // object.
    if (doc_) doc_->m_pCtrlToolCopy = nullptr;
    optionsCopy_.reset();
    doc_.reset();
}

// Settings flow from the profile into the new document's options, and from there into its file
// info, so the options must be filled before SetLogicPageInfo reads them.
void RecognitionResult::ResetForRecognition(FrontendState& state) {
    freeDocument();
    newDocument();
    RecognitionAppLinks& app = state.appLinks();
    app.clearNewScoreFlag();
    const auto read = [&app](const PageFormatKey& k) { return app.profileInt(kPageFormatSection, k.key, k.fallback); };

    CKvCtrlTool& options = doc_->m_CtrlTool;
    options.paperWidth_ = read(kSizeX);
    options.paperHeight_ = read(kSizeY);
    options.margins_[0] = read(kLeft);
    options.margins_[1] = read(kTop);
    options.margins_[2] = read(kRight);
    options.margins_[3] = read(kBottom);
    options.pageValues_[1] = static_cast<std::uint16_t>(read(kIndent));
    options.pageValues_[2] = static_cast<std::uint16_t>(read(kStaffSize));
    options.pageValues_[0] = 0;

    CKvFileInfo& info = *doc_->m_pFileInfo;
    const POINT paper{options.paperWidth_, options.paperHeight_};
    // The margins keep the order left, top, right, bottom, in which they were stored above.
    const RECT margins{options.margins_[0], options.margins_[1], options.margins_[2], options.margins_[3]};
    const POINT dpi{static_cast<LONG>(options.resolutionX_), static_cast<LONG>(options.resolutionY_)};
    info.SetLogicPageInfo(paper, margins, static_cast<short>(options.pageValues_[1]),
                          static_cast<short>(options.pageValues_[0]),
                          static_cast<short>(2 * options.proportions_[CKvCtrlTool::kBlockDistance]),
                          static_cast<short>(2 * options.proportions_[CKvCtrlTool::kStaffDistance]), dpi);
    info.blocksPerPage_ = kFreshBlocksPerPage;
    options.SetHalvexMusicVersion(kProgramVersion);
    doc_->m_nCurPage = static_cast<std::int16_t>(doc_->m_nCurPage + 1);
    // Starting width for the first page's builder: 2100 by default, which is 210 mm.
    m_nPaperWidth = options.paperWidth_;
}

void AddRecognizedPage(FrontendState& state, std::int32_t scale) {
    RecognitionResult* result = state.CurrentRecognitionResult.get();
    if (!result) return;
    // Tells the handler whether the array holds a pointer to a builder that is about to be
    // destroyed.
    CLoadSem* pending = nullptr;  // in the result's array but not yet the application's
    try {
        if (result->m_bFirstPage) {
            // The result's array never owns its builders; the application deletes them.
            result->builders_.clear();
            result->ResetForRecognition(state);
        }
        // Taken after the reset, which deletes the previous document.
        CKvDoc& doc = *result->doc_;
        auto builder = std::make_unique<CLoadSem>(&doc);
        builder->m_pEngine = &state.engine;
        builder->m_nPageNumber = doc.GetPageNum();
        // The builder works at 100 percent; the image's resampling percentage goes to the
        // application along with the finished page.
        builder->m_nScale = 100;
        builder->m_nEffectiveScale = 100;
        builder->m_nPaperWidth = result->m_nPaperWidth;
        builder->m_nStaffSize = 0;
        builder->m_nPaperHeight = 0;
        builder->m_bAddLeftover = 1;
        // Making room first means push_back cannot throw, so pending is set whenever the pointer
        // has entered the array.
        result->builders_.reserve(result->builders_.size() + 1);
        result->builders_.push_back(builder.get());
        pending = builder.get();
        builder->ConvertRecognizedPage();

        CKvFileInfo& info = *doc.m_pFileInfo;
        const auto systems = static_cast<std::int16_t>(builder->m_nSystemCount);
        // The first page sets the count and later pages can only raise it: pages of 4, 6 and 5
        // systems give 4, 6 and 6.
        if (result->m_bFirstPage) {
            info.blocksPerPage_ = static_cast<std::uint16_t>(systems);
        } else {
            const auto current = static_cast<std::int16_t>(info.blocksPerPage_);
            info.blocksPerPage_ = static_cast<std::uint16_t>(std::max(current, systems));
        }
        // The width the builder ends with becomes the starting width of the next page.
        result->m_nPaperWidth = builder->m_nPaperWidth;
        // Cleared only after the conversion: if memory runs out on the first page, the flag stays
        // set and the next call starts again with a fresh document.
        result->m_bFirstPage = 0;
        // Ownership passes to the application here; the result's array keeps its plain pointer.
        state.appLinks().adoptRecognizedPage(std::move(builder), scale);
    } catch (const std::bad_alloc&) {
        // That page is lost: its builder went with the exception, so the result forgets it.
        if (pending) std::erase(result->builders_, pending);
    }
}

void WriteRecognitionResult(FrontendState& state, const std::string& path) {
    RecognitionResult* result = state.CurrentRecognitionResult.get();
    // Tested before anything else, so a read-only target gets its own message even when there is
    // no result. The file's own mode would not stop a save that renames a new file over it.
    if (isReadOnlyFile(path)) {
        showResultMessage(kResultReadOnlyText);
        state.ResultWrittenFlag = 0;
        return;
    }
    bool written = false;
    if (result && result->document()) {
        try {
            written = SaveScoreFile(path, ScoreFileType::Zmf, result->m_Blocks, *result->document());
        } catch (const std::bad_alloc&) {
            // Running out of memory is treated like any other failed save and ends in the message
            // below.
            written = false;
        }
    }
    if (!written) {
        showResultMessage(kResultOpenFailedText);
        state.ResultWrittenFlag = 0;
        return;
    }
    state.ResultWrittenFlag = 1;
}

}  // namespace partivona
