// The document's life, the new score, its views and the playback entry points.
#include "app/shell/dravel_doc.h"

#include <algorithm>
#include <filesystem>

#include "app/frontend/load_sem.h"
#include "app/shell/app_context.h"
#include "app/shell/dravel_app.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "app/shell/image_view.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/render/score_view.h"
#include "platform/core/ini_profile.h"
#include "platform/ui/command_ids.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {

// Used twice: as the font size of each new engine document and as the staff size newPlainScore
// puts in the options.
constexpr short kScoreFontSize = 6;
constexpr std::uint32_t kProgramVersion = 8246;
// A new score: pages of ten blocks of four measures (five while the page geometry is set), one staff of
// 40 measures in 4/4 under staff kind 1.
constexpr std::uint16_t kStartBlocksPerPage = 5;
constexpr std::uint16_t kNewBlocksPerPage = 10;
constexpr std::uint16_t kNewMeasPerBlock = 4;
constexpr short kNewStaves = 1;
constexpr std::uint8_t kNewStaffKind = 1;
constexpr std::uint16_t kNewVoiceMask = 0x409F;
constexpr int kMidiChannels = 16;
// All four elements, the zero included, are copied over the first four of the summary block.
constexpr char kSummaryMagic[4] = {'K', 'V', 'C', '\0'};
constexpr const char* kPageFormatSection = "Page Format";

}  // namespace

// Fills the paper, margin and page values of the options. The margins go in as left, top, right,
// bottom, the order newPlainScore reads them back in to build a RECT. The staff size comes from
// the caller; format.staffSize is not looked at here.
void ApplyPageFormat(CKvCtrlTool& options, const PageFormat& format, std::uint16_t staffSize) {
    options.paperWidth_ = format.sizeX;
    options.paperHeight_ = format.sizeY;
    options.margins_[0] = format.marginLeft;
    options.margins_[1] = format.marginTop;
    options.margins_[2] = format.marginRight;
    options.margins_[3] = format.marginBottom;
    options.pageValues_[0] = 0;
    // A negative indent survives the unsigned slot: -5 is stored as 65531, and newPlainScore's
    // cast to short gives -5 again.
    options.pageValues_[1] = static_cast<std::uint16_t>(format.topIndent);
    options.pageValues_[2] = staffSize;
}

// Each field's initial value is passed as the fallback for its key. With no application object the
// initial values are returned untouched.
PageFormat ReadPageFormat() {
    PageFormat format;
    const CDravelApp* app = appContext().app;
    if (!app) return format;
    auto read = [app](const char* key, std::int32_t fallback) { return app->GetProfileInt(kPageFormatSection, key, fallback); };
    format.sizeX = read("Size X", format.sizeX);
    format.sizeY = read("Size Y", format.sizeY);
    // The profile's keys are spelled so.
    format.marginLeft = read("Magin Left", format.marginLeft);
    format.marginTop = read("Magin Top", format.marginTop);
    format.marginRight = read("Magin Right", format.marginRight);
    format.marginBottom = read("Magin Bottom", format.marginBottom);
    format.topIndent = read("Top Indent", format.topIndent);
    format.staffSize = read("Staff Size", format.staffSize);
    return format;
}

// Spreads count staves over 16 channels in unbroken runs, the first runs one staff longer when the
// division leaves a remainder. For 20 staves each is 1 and wider is 4, so staves 0 to 7 share
// channels 0 to 3 in pairs and staves 8 to 19 take channels 4 to 15 singly. With 16 staves or
// fewer, staff i gets channel i.
std::uint8_t SpreadChannel(int count, int i) {
    if (count <= 0 || i < 0) return 0;
    const int each = count / kMidiChannels;
    const int wider = count % kMidiChannels;  // channels taking each + 1 staves
    const int widerStaves = wider * (each + 1);
    // Below 16 staves each is 0, and an i at or past count reaches the second branch; the max
    // keeps that from dividing by zero.
    const int channel = i < widerStaves ? i / (each + 1) : wider + (i - widerStaves) / std::max(each, 1);
    // The limit matters only for an i past the last staff: count 20 and i 25 give 21, cut to 15.
    return static_cast<std::uint8_t>(std::min(channel, kMidiChannels - 1));
}

// ---- life ----------------------------------------------------------------------------------------------

CDravelDoc::CDravelDoc() {
    // Comes first because the sequencer below is attached to the engine document this call
    // creates.
    CreateEngineDocument();
    if (const CDravelApp* app = appContext().app) {
        m_nDisplayDpiX = app->displayDpiX;
        m_nDisplayDpiY = app->displayDpiY;
        m_nPrinterDpiX = app->printerDpiX;
        m_nPrinterDpiY = app->printerDpiY;
    }
    const DocServices& services = docServices();
    // Both the factory and its result may be null; the document then works without playback, and
    // the play methods test sequencer_ before using it.
    if (services.makeSequencer) {
        sequencer_ = services.makeSequencer(*this);
        if (sequencer_) sequencer_->Attach(*engine_, services.playControl, services.midiOutputPort);
    }
    if (ManualResetEvent* changing = appContext().changingPage.get()) changing->set();
    registerEditCommands();
    registerImageCommands();
}

// The order matters: playback stops while the sequencer, views and engine still exist, the
// sequencer goes before the engine it is attached to, and the views let go of the document before
// the engine is freed. The views are only detached, not deleted, since the document does not own
// them.
CDravelDoc::~CDravelDoc() {
    if (running_) StopPlayback();
    sequencer_.reset();
    for (CDravelView* view : views_) view->DetachDocument();
    views_.clear();
    ClearTranscriptionLists();
    if (imageView_) imageView_->DetachDocument();
    imageView_ = nullptr;
    builders_.clear();
    DeleteWorkFolder();
    FreeEngineDocument();
}

// Valid only while the engine document exists, that is between CreateEngineDocument and
// FreeEngineDocument; there is no null check.
CScoreView& CDravelDoc::renderer() { return *engine_->m_ScoreView; }

void CDravelDoc::CreateEngineDocument() {
    blocks_ = ScoreFileBlocks();
    running_ = 0;
    stopping_ = 0;
    engine_ = std::make_unique<CKvDoc>();
    engineOps().SetScoreFontSize(*engine_, kScoreFontSize);
    // The engine document embeds its first option object; the second is the program's.
    optionsCopy_ = std::make_unique<CKvCtrlTool>();
    // The engine gets a plain pointer while optionsCopy_ keeps ownership, so FreeEngineDocument
    // has to clear it before the object goes.
    engine_->m_pCtrlToolCopy = optionsCopy_.get();
}

void CDravelDoc::FreeEngineDocument() {
    // Cleared first because the options object is destroyed before the engine, which must not be
    // left pointing at it. Calling this again with no engine does nothing.
    if (engine_) engine_->m_pCtrlToolCopy = nullptr;
    optionsCopy_.reset();
    engine_.reset();
}

// ---- new score -----------------------------------------------------------------------------------------

bool CDravelDoc::OnNewDocument() {
    CDravelApp* app = appContext().app;
    // The counter moves before anything can fail, so a new document that is refused still uses up
    // its number.
    const int number = app ? ++app->untitledCount : 1;
    SetTitle(platform::ui::findString(platform::ui::IDS_UNTITLED).value_or(kDefaultUntitled) + std::to_string(number));

    CKvDoc& doc = *engine_;
    if (app && app->partExtraction.pending) {
        PartExtraction& request = app->partExtraction;
        // Cleared before the checks, so a refused or failed extraction does not turn the next File
        // New into another one.
        request.pending = false;
        EngineOps& ops = engineOps();
        if (!ops.available(EngineOp::ExtractPart) || !request.source) {
            platform::ui::showMessage(kMsgNotAvailable, platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
            return false;
        }
        doc.m_FontDatas = request.fonts;
        ops.Open(doc);
        if (!ops.ExtractPart(request.source->engine(), doc, 1, request.values)) return false;
    } else if (!newPlainScore()) {
        return false;
    }

    std::copy(std::begin(kSummaryMagic), std::end(kSummaryMagic), blocks_.summary.begin());
    blocks_.scoreReady = true;
    // Reached only once the score has been built; the failure returns above leave this flag as it
    // was.
    doc.m_bUndoOn = 1;
    if (CDravelView* view = GetScoreView()) view->SetReady(true);
    doc.m_CtrlTool.SetHalvexMusicVersion(kProgramVersion);
    sendScoreLoaded();
    refreshPartPanel();
    // Measure widths are adjusted before the layout pass, so that layOutBlocks works on the
    // adjusted blocks.
    adjustMeasureWidths();
    layOutBlocks();
    return true;
}

bool CDravelDoc::newPlainScore() {
    if (CDravelApp* app = appContext().app) app->newScoreFlag = 0;
    CKvDoc& doc = *engine_;
    CKvFileInfo& info = *doc.m_pFileInfo;
    info.blocksPerPage_ = kStartBlocksPerPage;
    info.measPerBlock_ = kNewMeasPerBlock;

    // The page format; the staff size is read and then set to 6, and the second indent cleared.
    const PageFormat format = ReadPageFormat();
    CKvCtrlTool& options = doc.m_CtrlTool;
    ApplyPageFormat(options, format, static_cast<std::uint16_t>(kScoreFontSize));
    // Paper, margins and resolution are taken back from the options, so the page geometry and the
    // stored options agree.
    const POINT paper{options.paperWidth_, options.paperHeight_};
    const RECT margins{options.margins_[0], options.margins_[1], options.margins_[2], options.margins_[3]};
    const POINT dpi{static_cast<LONG>(options.resolutionX_), static_cast<LONG>(options.resolutionY_)};
    // The indent from pageValues_[0] is 0 here, as ApplyPageFormat has just cleared it. Both
    // distances are passed at twice their stored proportion.
    info.SetLogicPageInfo(paper, margins, static_cast<short>(options.pageValues_[1]),
                          static_cast<short>(options.pageValues_[0]),
                          static_cast<short>(2 * options.proportions_[CKvCtrlTool::kBlockDistance]),
                          static_cast<short>(2 * options.proportions_[CKvCtrlTool::kStaffDistance]), dpi);

    // Has to stand between the two calls: the geometry above was set with 5 blocks, while the
    // measure count below is 10 * 4 = 40. Left at 5, the score would get only 20 measures.
    info.blocksPerPage_ = kNewBlocksPerPage;
    if (!doc.CreateDocument(kNewStaves, LONG{info.blocksPerPage_} * info.measPerBlock_, kNewStaffKind, 4, 4))
        return false;
    if (CKvSystem* system = doc.mainSystem()) {
        const short count = system->GetStaffNum();
        for (short i = 0; i < count; ++i) {
            CKvStaff* staff = system->GetStaff(i);
            // All voices of a staff share one channel; the single staff of a new score gets
            // SpreadChannel(1, 0), which is 0.
            std::fill(staff->m_abyChannel, staff->m_abyChannel + kVoiceCount, SpreadChannel(count, i));
        }
    }
    engineOps().SetVoiceMask(doc, kNewVoiceMask);
    return true;
}

void CDravelDoc::adjustMeasureWidths() {
    CKvDoc& doc = *engine_;
    for (short p = 0; p < doc.GetPageNum(); ++p) {
        CKvPage* page = doc.GetPage(p);
        // The page test in the loop condition makes a null page count as one without blocks.
        for (short b = 0; page && b < page->GetBlockNum(); ++b) page->GetBlock(b)->AdjustMeasWidth();
    }
}

void CDravelDoc::layOutBlocks() {
    CKvDoc& doc = *engine_;
    for (short p = 0; p < doc.GetPageNum(); ++p) {
        CKvPage* page = doc.GetPage(p);
        for (short b = 0; page && b < page->GetBlockNum(); ++b) doc.m_ScoreView->VirtualDrawBlock(*page->GetBlock(b), nullptr, 0);
    }
}

void CDravelDoc::refreshPartPanel() {
    // A hidden panel is skipped, so its list is not brought up to date here.
    if (PartPanel* panel = docServices().partPanel; panel && panel->IsVisible()) panel->RefreshPartList(*this);
}

void CDravelDoc::sendScoreLoaded() {
    // The controller is reached through the score view, so without a view nobody is told.
    if (ScoreEditController* edit = editController()) edit->OnScoreLoaded();
}

// ---- path, title, views --------------------------------------------------------------------------------

void CDravelDoc::SetPathName(const std::string& path, bool addToRecent) {
    // The path is kept as given, and the title becomes its last part with the extension:
    // "/scores/a.xyz" gives "a.xyz".
    path_ = path;
    title_ = std::filesystem::path(path).filename().string();
    if (addToRecent)
        if (CDravelApp* app = appContext().app) app->AddToRecentFileList(path);
}

void CDravelDoc::AddView(CDravelView* view) {
    // A view added twice is kept once, so it is detached and invalidated once. The pointers are
    // not owned: a view must be removed before it is destroyed.
    if (std::find(views_.begin(), views_.end(), view) == views_.end()) views_.push_back(view);
}

void CDravelDoc::RemoveView(CDravelView* view) { views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end()); }

ScoreEditController* CDravelDoc::editController() const {
    const CDravelView* view = GetScoreView();
    return view ? view->editController() : nullptr;
}

// Moves pages horizontally into one column or into a row, keeping each page's width and its offset
// within its column. With a page width of 800 the pitch is 850: page 2 with left 900 folds to 50,
// then lands at 50, or at 50 + 2 * 850 = 1750 side by side. Folding first removes any earlier
// column shift, so repeated calls give the same places.
void CDravelDoc::ArrangePages(bool sideBySide) {
    constexpr int kPageGap = 50;
    CKvDoc& doc = *engine_;
    if (!doc.m_pFileInfo) return;
    const int pitch = static_cast<int>(doc.GetOnePageScreenSize().cx) + kPageGap;
    // The pitch is the divisor below, so zero must not get through.
    if (pitch <= 0) return;
    for (short i = 0; i < doc.GetPageNum(); ++i) {
        CKvPage* page = doc.GetPage(i);
        if (!page) continue;
        CRect& rect = page->m_rcPage;
        // The second remainder brings negative positions into range: -100 with pitch 850 gives
        // 750.
        const int folded = ((rect.left % pitch) + pitch) % pitch;
        const int shift = folded - rect.left + (sideBySide ? i * pitch : 0);
        rect.left += shift;
        rect.right += shift;
    }
}

void CDravelDoc::UpdateAllViews() {
    for (CDravelView* view : views_) view->InvalidatePage();
}

// ---- playback ------------------------------------------------------------------------------------------

void CDravelDoc::startSequencer(int play, int click) {
    const DocServices& services = docServices();
    // Attached again at each start, so the play control and output port in force now are used, not
    // those of construction time. Callers have checked that sequencer_ exists.
    sequencer_->Attach(*engine_, services.playControl, services.midiOutputPort);
    // Set before Run, so code called from Run already finds the document marked as running.
    running_ = 1;
    sequencer_->Run(play, click);
}

void CDravelDoc::PlayScore(int mode) {
    playMode_ = mode;
    // Without a sequencer nothing plays.
    if (sequencer_) startSequencer(1, 0);
}

void CDravelDoc::PlayWithTick(const std::array<std::int16_t, 5>& ticks) {
    playMode_ = 0;
    // The tick values go in before the sequencer starts; the five given fill the first places and
    // the last two are 0.
    if (PlayControl* control = docServices().playControl)
        control->SetTickParam({ticks[0], ticks[1], ticks[2], ticks[3], ticks[4], 0, 0});
    if (sequencer_) startSequencer(1, CKvCtrlTool::m_fIsMidiPlayPak);
}

void CDravelDoc::StopPlayback() {
    stopping_ = 1;
    if (sequencer_) sequencer_->RequestStop();
    const DocServices& services = docServices();
    if (PlayControl* control = services.playControl) {
        running_ = 0;
        CMainFrame* frame = appContext().app ? appContext().app->mainFrame() : nullptr;
        // The play control is shared between documents, so it is stopped and reset only when the
        // frame names this document as the playing one.
        if (frame && frame->playingDocument == this) {
            control->PlayStop();
            control->ResetBuffer();
            // Runs after the play control has stopped and before recordingRun is cleared, since
            // that flag decides whether there is a recording to transcribe.
            if (frame->recordingRun && services.transcribeRecording) services.transcribeRecording(*this);
            frame->recordingRun = 0;
            frame->playingDocument = nullptr;
        }
    }
    CKvCtrlTool::m_fPlaying = 0;
    CKvCtrlTool::m_fRecording = 0;
    // The caret is updated after the playing and recording flags are cleared, so the view sees the
    // stopped state.
    if (CDravelView* view = GetScoreView()) view->UpdateCaret();
    stopping_ = 0;
}

void CDravelDoc::ClearTranscriptionLists() {
    guessItems_.clear();
    tieList_.clear();
}

}  // namespace partivona
