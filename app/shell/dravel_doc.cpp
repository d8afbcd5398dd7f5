#include "app/shell/dravel_doc.h"

#include <algorithm>
#include <filesystem>

#include "app/shell/app_context.h"
#include "app/shell/dravel_view.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_page.h"
#include "engine/render/score_view.h"
#include "platform/core/ascii.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {

// A new score: ten blocks of four measures a page, one staff of 40 measures in 4/4 under clef 1.
constexpr std::uint16_t kNewBlocksPerPage = 10;
constexpr std::uint16_t kNewMeasPerBlock = 4;
constexpr short kNewStaves = 1;
constexpr std::uint8_t kNewClef = 1;

}  // namespace

CDravelDoc::CDravelDoc() : engine_(std::make_unique<CKvDoc>()), renderer_(std::make_unique<CScoreView>()) {
    if (ManualResetEvent* changing = appContext().changingPage.get()) changing->set();
}

CDravelDoc::~CDravelDoc() {
    for (CDravelView* view : views_) view->DetachDocument();
}

bool CDravelDoc::OnNewDocument() {
    CKvDoc& doc = *engine_;
    doc.m_pFileInfo->measPerBlock_ = kNewMeasPerBlock;
    doc.m_pFileInfo->blocksPerPage_ = kNewBlocksPerPage;
    if (!doc.CreateDocument(kNewStaves, LONG{kNewBlocksPerPage} * kNewMeasPerBlock, kNewClef, 4, 4)) return false;
    blocks_ = ScoreFileBlocks();
    blocks_.scoreReady = true;
    doc.m_bUndoOn = 1;
    layOutBlocks();
    return true;
}

bool CDravelDoc::OnOpenDocument(const std::string& path) {
    const int type = FileTypeOf(path);
    if (type == 1 || type == 4 || type == 5) {
        // MIDI import, Encore import and the ".wdm" type have no reader here.
        platform::ui::showMessageText("This kind of file cannot be opened: " + path, platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
        return false;
    }
    if (LoadScoreFile(path, blocks_, *engine_, type) != 1) return false;
    engine_->m_bUndoOn = 1;
    layOutBlocks();
    return true;
}

void CDravelDoc::SetPathName(const std::string& path) {
    path_ = path;
    title_ = std::filesystem::path(path).filename().string();
}

void CDravelDoc::AddView(CDravelView* view) {
    if (std::find(views_.begin(), views_.end(), view) == views_.end()) views_.push_back(view);
}

void CDravelDoc::RemoveView(CDravelView* view) { views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end()); }

void CDravelDoc::UpdateAllViews() {
    for (CDravelView* view : views_) view->update();
}

int CDravelDoc::FileTypeOf(const std::string& path) {
    if (path.size() < 4) return ScoreFileType::Kvc;
    const std::string_view tail = std::string_view(path).substr(path.size() - 4);
    if (platform::equalNoCase(tail, ".mid") || platform::equalNoCase(tail, ".rmi")) return 1;
    if (platform::equalNoCase(tail, ".tpl")) return ScoreFileType::Template;
    if (platform::equalNoCase(tail, ".enc")) return 4;
    if (platform::equalNoCase(tail, ".wdm")) return 5;
    if (platform::equalNoCase(tail, ".zmf")) return ScoreFileType::Zmf;
    return ScoreFileType::Kvc;
}

void CDravelDoc::layOutBlocks() {
    CKvDoc& doc = *engine_;
    for (short p = 0; p < doc.GetPageNum(); ++p) {
        CKvPage* page = doc.GetPage(p);
        for (short b = 0; page && b < page->GetBlockNum(); ++b) renderer_->VirtualDrawBlock(*page->GetBlock(b), nullptr, 0);
    }
}

}  // namespace partivona
