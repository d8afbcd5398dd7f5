// The document's file routes: the type of a path, reading by type (native files, MIDI import, Encore
// import), the staff-name indent, saving with backups, Save, Save As and the close prompt.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/shell/app_context.h"
#include "app/shell/doc_services.h"
#include "app/shell/dravel_app.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/encore_import.h"
#include "app/shell/engine_seams.h"
#include "app/shell/file_chooser.h"
#include "app/shell/frame_windows.h"
#include "engine/editing/kv_doc.h"
#include "engine/import/enc_doc.h"
#include "engine/import/load_progress.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_system.h"
#include "engine/model/text_helpers_dc.h"
#include "engine/render/score_view.h"
#include "platform/core/ascii.h"
#include "platform/core/atomic_file.h"
#include "platform/core/byte_stream.h"
#include "platform/core/codepage.h"
#include "platform/core/rounding.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/ui/message_box.h"
#include "platform/ui/string_table.h"

namespace partivona {
namespace {

using namespace platform::ui;

// A score file larger than this is not read (it cannot be a score, and reading it would take the memory).
constexpr std::uintmax_t kMaxScoreFileBytes = 256u << 20;
constexpr const char* kDefaultSaveFilter =
    "Partivona scores (*.zmf)|*.zmf|Scores of earlier versions (*.kvc)|*.kvc|Templates (*.tpl)|*.tpl|"
    "Standard MIDI files (*.mid)|*.mid|All files (*.*)|*.*||";
constexpr const char* kPathOpenElsewhereFormat = "%s\n(%s)";
constexpr const char* kAskToSaveBuiltIn = "Save changes to %s?";
constexpr int kTenthsPerInch = 254;
constexpr short kLargeMidiStaffSize = 5;
// The staff unit in points of a staff size in millimetres: the integer part of size x 2.83 + 0.5.
constexpr std::int16_t staffUnitOf(short size) { return static_cast<std::int16_t>(size * 283 / 100 + (size * 283 % 100 >= 50 ? 1 : 0)); }
static_assert(staffUnitOf(5) == 14 && staffUnitOf(6) == 17);
constexpr int kMidiStavesPerPage = 8;
constexpr int kMinMidiSpacing = 8;
constexpr int kMetaTitle = 5;  // the meta event that carries the title
constexpr std::uint32_t kMidiTitleFontStringId = 62132;

// The engine operations each route needs; a route that misses one changes nothing.
constexpr EngineOp kMidiImportOps[] = {EngineOp::UpdatePage,           EngineOp::SetAllPageBlockCount,
                                       EngineOp::MakeAllPageStaffName, EngineOp::GetStaffName,
                                       EngineOp::ShiftToRight,         EngineOp::StaffNameOptions,
                                       EngineOp::SetImportedFromMidi};

template <std::size_t N>
bool allAvailable(const EngineOp (&ops)[N]) {
    EngineOps& engine = engineOps();
    return std::all_of(std::begin(ops), std::end(ops), [&](EngineOp op) { return engine.available(op); });
}

void notAvailable() { showMessage(kMsgNotAvailable, MB_OK | MB_ICONEXCLAMATION); }

std::string lowerTail(const std::string& path, std::size_t n) {
    std::string tail = path.size() >= n ? path.substr(path.size() - n) : path;
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail;
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Read-only as the file's mode says (no write bit at all), or not writable for this process.
bool isReadOnly(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    return ::access(path.c_str(), W_OK) != 0;
}

// The whole file; false when it cannot be opened, is too large or a read fails (ioError then set).
bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, bool& ioError) {
    ioError = false;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxScoreFileBytes) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) {
        ioError = true;
        return false;
    }
    return true;
}

void showFileError() { showMessageText(kFileErrorText, MB_OK | MB_ICONEXCLAMATION); }

// The brace width of a block, measured by the renderer on the screen.
int braceWidth(CScoreView& renderer, CKvDoc& doc, CKvBlock& block) {
    const auto& makeScreen = quorbel::engineContext().makeScreenDC;
    std::unique_ptr<CDC> screen = makeScreen ? makeScreen() : nullptr;
    if (!screen || renderer.KvOpen(screen.get(), &doc, 0, 0) != 1) return 0;
    const int width = renderer.GetDispXByBrace(block);
    renderer.KvClose();
    return width;
}

}  // namespace

int CDravelDoc::FileTypeOf(const std::string& path) {
    if (path.size() < 4) return DocType::Kvc;
    if (EndsWithNoCase(path, ".mid") || EndsWithNoCase(path, ".midi") || EndsWithNoCase(path, ".rmi")) return DocType::Midi;
    if (EndsWithNoCase(path, ".tpl")) return DocType::Template;
    if (EndsWithNoCase(path, ".enc")) return DocType::Encore;
    if (EndsWithNoCase(path, ".wdm")) return DocType::Wdm;
    if (EndsWithNoCase(path, ".zmf")) return DocType::Zmf;
    return DocType::Kvc;
}

// ---- reading -------------------------------------------------------------------------------------------

bool CDravelDoc::OnOpenDocument(const std::string& path) {
    CDravelView* view = GetScoreView();
    if (view) view->SetReady(false);
    if (ScoreEditController* edit = editController()) edit->EndInPlaceEdit();
    curPath_ = path;
    backedUp_.clear();
    DeleteWorkFolder();
    if (FileTypeOf(path) == DocType::Wdm) {
        showMessage(kMsgWdmRefused, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }

    // The framework's open: the file's bytes, then the serialisation.
    std::vector<std::uint8_t> bytes;
    bool ioError = false;
    if (!readWholeFile(path, bytes, ioError)) {
        engine_->Initialize();
        if (ioError) showFileError();
        else showMessage(kMsgScoreFileDamaged);
        return false;
    }
    platform::ByteReader in(bytes);
    openedModified_ = false;
    if (!Serialize(false, &in, nullptr) || appContext().loadFlag == 0) return false;
    SetModifiedFlag(openedModified_);
    if (keepPageLayout_) engine_->spacingApplied_ = 1;

    CKvDoc& doc = *engine_;
    doc.m_nCurMeasNo = 1;
    const CKvPage* first = doc.GetPageNum() > 0 ? doc.GetPage(0) : nullptr;
    if (!first || first->IsNoStaffPage()) engineOps().JumpToPage(doc, 0);
    else engineOps().JumpToMeas(doc, doc.m_nCurMeasNo);
    if (view) view->SetReady(true);
    layOutBlocks();
    // The open's own layout pass places what the file holds; that is no edit, so the score opens unmodified
    // (an import included) unless the read kept only a part of the file.
    engine_->m_bChanged = openedModified_ ? 1 : 0;
    SetModifiedFlag(openedModified_);
    return true;
}

bool CDravelDoc::Serialize(bool storing, platform::ByteReader* in, platform::ByteWriter* out) {
    fileType_ = FileTypeOf(curPath_);
    if (!storing) {
        const int read = ReadScoreFile(*in, curPath_, fileType_);
        appContext().loadFlag = read;
        if (read) {
            sendScoreLoaded();
            refreshPartPanel();
        }
        return read != 0;
    }
    if (CKvCtrlTool::m_fIsMultiPage)
        if (CDravelView* view = GetScoreView()) view->LeaveMultiPage();
    return WriteScoreFile(fileType_, blocks_, *engine_, *out) == 1;
}

int CDravelDoc::ReadScoreFile(platform::ByteReader& file, const std::string& path, int type) {
    CKvDoc& doc = *engine_;
    doc.Initialize();
    fileType_ = type;
    int read = 0;
    switch (type) {
    case DocType::Template:
    case DocType::Kvc:
    case DocType::Zmf:
        read = partivona::ReadScoreFile(blocks_, doc, file, type);
        break;
    case DocType::Midi:
        read = readMidiFile(path);
        break;
    case DocType::Encore:
        read = readEncoreFile(file);
        break;
    case DocType::Wdm:
        // The type holds nothing readable: refused rather than an empty score reported as read.
        showMessage(kMsgWdmRefused, MB_OK | MB_ICONEXCLAMATION);
        break;
    default:
        break;
    }
    if (read != 1) return 0;
    blocks_.scoreReady = true;
    doc.m_bUndoOn = 1;
    return 1;
}

int CDravelDoc::ReadScoreFromPath(const std::string& path, int type) {
    std::vector<std::uint8_t> bytes;
    bool ioError = false;
    if (!readWholeFile(path, bytes, ioError)) return 0;
    platform::ByteReader in(bytes);
    curPath_ = path;
    if (ReadScoreFile(in, path, type) != 1) return 0;
    CKvCtrlTool::m_bShowRhythm = 1;
    return 1;
}

int CDravelDoc::CreateDefaultScore() {
    CKvDoc& doc = *engine_;
    const CKvCtrlTool& options = doc.m_CtrlTool;
    const POINT paper{options.paperWidth_, options.paperHeight_};
    const RECT margins{options.margins_[0], options.margins_[1], options.margins_[2], options.margins_[3]};
    doc.m_pFileInfo->SetLogicPageInfo(paper, margins, static_cast<short>(options.pageValues_[1]),
                                      static_cast<short>(options.pageValues_[0]),
                                      static_cast<short>(doc.m_pFileInfo->blockDistance_),
                                      static_cast<short>(doc.m_pFileInfo->staffDistance_),
                                      POINT{m_nDisplayDpiX, m_nDisplayDpiY});
    return doc.CreateDocument(1, 1, 1, 4, 4);
}

int CDravelDoc::readMidiFile(const std::string& path) {
    const DocServices& services = docServices();
    if (!services.runMidiImport || !allAvailable(kMidiImportOps)) {
        notAvailable();
        return 0;
    }
    EngineOps& ops = engineOps();
    CKvDoc& doc = *engine_;
    if (!CreateDefaultScore()) return 0;
    // The import reads the file by its path through the MIDI file control.
    if (services.runMidiImport(*this, path, CKvCtrlTool::m_nRecordNoteKind, CKvCtrlTool::m_nChannelToStaff) != IDOK)
        return 0;
    doc.m_bUndoOn = 0;
    ops.UpdatePage(doc, 0);

    const int staves = doc.mainSystem() ? doc.mainSystem()->GetStaffNum() : 0;
    int blocksPerPage = staves > 0 ? kMidiStavesPerPage / staves : 1;
    if (blocksPerPage == 0) {
        // More than eight staves: smaller staves, one block a page.
        doc.m_CtrlTool.pageValues_[2] = static_cast<std::uint16_t>(kLargeMidiStaffSize);
        doc.m_nScoreFontSize = staffUnitOf(kLargeMidiStaffSize);
        int spacing = MulDiv(doc.m_nScoreFontSize, m_nDisplayDpiY, kPointsPerInch);
        spacing = (spacing + 2) / 4 * 4;
        if (spacing == 0) spacing = kMinMidiSpacing;
        doc.UpdatePosYA(spacing, 0);
        blocksPerPage = 1;
    }
    const std::string face = platform::utf8ToCodePage(loadString(kMidiTitleFontStringId));
    doc.m_FontDatas.AddNewFont(1, face.c_str(), static_cast<unsigned char>(std::min<std::size_t>(face.size(), 255)));
    ops.SetAllPageBlockCount(doc, blocksPerPage);
    IndentForStaffNames();
    doc.m_bUndoOn = 1;
    ops.SetImportedFromMidi(doc);
    return 1;
}

int CDravelDoc::readEncoreFile(platform::ByteReader& file) {
    const DocServices& services = docServices();
    std::unique_ptr<quorbel::LoadProgress> progress = services.makeEncoreProgress ? services.makeEncoreProgress(*this) : nullptr;
    std::uint16_t version = 0;
    EncoreLeftOut leftOut;
    const EncoreImport result =
        importEncore(*engine_, *engine_->m_ScoreView, file.view(file.remaining()), progress.get(), &version, &leftOut);
    if (result == EncoreImport::Converted) {
        if (const std::string text = encoreLeftOutText(leftOut); !text.empty())
            showMessageText(text, MB_OK | MB_ICONEXCLAMATION);
        return 1;
    }
    if (result == EncoreImport::UnsupportedVersion) {
        showMessageText(unsupportedEncoreVersionText(version), MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    showMessage(kMsgScoreFileDamaged);
    if (result != EncoreImport::SymbolsFailed) return 0;
    // The converted part opens, modified (the engine's flag too, which the idle pass copies).
    engine_->m_bChanged = 1;
    openedModified_ = true;
    return 1;
}

void CDravelDoc::IndentForStaffNames() {
    EngineOps& ops = engineOps();
    CKvDoc& doc = *engine_;

    // The widest staff name of the first page in the staff-name font, plus one spacing unit.
    int nameWidth = 0;
    if (const LOGFONTA* named = ops.staffNameFont(doc)) {
        const auto& makeScreen = quorbel::engineContext().makeScreenDC;
        if (std::unique_ptr<CDC> screen = makeScreen ? makeScreen() : nullptr) {
            LOGFONTA font = *named;
            font.lfHeight = -MulDiv(named->lfHeight, screen->GetDeviceCaps(LOGPIXELSY), kPointsPerInch);
            CFont handle;
            if (handle.CreateFontIndirect(&font)) {
                const HFONT previous = screen->SelectObject(handle.handle());
                const short staves = doc.mainSystem() ? doc.mainSystem()->GetStaffNum() : 0;
                for (short i = 0; i < staves; ++i) {
                    const std::string name = platform::utf8ToCodePage(ops.GetStaffName(doc, i));
                    SIZE size{};
                    if (!name.empty() && screen->GetTextExtentPoint32A(name.c_str(), static_cast<int>(name.size()), &size))
                        nameWidth = std::max<int>(nameWidth, size.cx);
                }
                screen->SelectObject(previous);
            }
        }
    }
    if (nameWidth > 0) nameWidth += doc.m_nLineSpace;

    const StaffNameOptions names = ops.staffNameOptions(doc);
    bool firstWithBlocks = true;
    for (short p = 0; p < doc.GetPageNum(); ++p) {
        CKvPage* page = doc.GetPage(p);
        if (!page || page->GetBlockNum() == 0) continue;
        CKvBlock& block = *page->GetBlock(0);
        const int brace = braceWidth(*doc.m_ScoreView, doc, block);
        int dx = brace;
        if (names.shown) {
            if (firstWithBlocks || !names.firstPageOnly) dx += nameWidth;
        } else if (firstWithBlocks) {
            dx += doc.m_pFileInfo->secondLength_;
        }
        ops.ShiftToRight(block, dx);
        firstWithBlocks = false;
    }
    ops.MakeAllPageStaffName(doc);
    doc.m_bChanged = 1;
}

// ---- saving --------------------------------------------------------------------------------------------

// The backup holds a file as it was before the first save over it since the score was opened: auto-save
// and later saves never replace the state the user last opened.
void CDravelDoc::makeBackup(const std::string& path) {
    if (!CKvCtrlTool::m_fIsMakeBackFile || !EndsWithNoCase(path, ".zmf") || backedUp_ == path) return;
    const std::string extension(CKvCtrlTool::m_szBackExt, strnlen(CKvCtrlTool::m_szBackExt, sizeof CKvCtrlTool::m_szBackExt));
    // The extension comes from the profile: it names a file beside the score, never another folder.
    if (extension.find('/') != std::string::npos) return;
    const std::string backup = path.substr(0, path.size() - 3) + extension;
    backedUp_ = path;
    if (!fileExists(path)) return;
    std::error_code ec;
    // A failed copy does not stop the save.
    std::filesystem::copy_file(path, backup, std::filesystem::copy_options::overwrite_existing, ec);
}

bool CDravelDoc::OnSaveDocument(const std::string& path) {
    makeBackup(path);
    // Types the native save cannot write (MIDI, Encore, ".wdm") and the older ".kvc" go through Save As:
    // nothing is ever written over such a file.
    const int type = FileTypeOf(path);
    if (type == DocType::Midi || type == DocType::Encore || type == DocType::Wdm || EndsWithNoCase(path, ".kvc"))
        return SaveScoreAs(path.substr(0, path.find_last_of('.')));  // the name without its extension
    curPath_ = path;
    if (!fileExists(path)) {
        showMessage(kMsgSaveCannotCreate, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (isReadOnly(path)) {
        showMessage(kMsgSaveOverReadOnly, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return frameworkSave(path);
}

// The framework's save: the serialisation into memory, then the file replaced whole. A failure leaves the
// previous file and the modified flag as they were.
bool CDravelDoc::frameworkSave(const std::string& path) {
    platform::ByteWriter out;
    const bool written = Serialize(true, nullptr, &out) && platform::writeFileAtomically(path, out.buffer());
    engine_->ResetBackup();
    if (!written) {
        showFileError();
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

int CDravelDoc::SaveScoreByType(const std::string& path, int type) {
    if (type == DocType::Midi) return exportMidi(path);
    if (fileExists(path) && isReadOnly(path)) {
        showMessage(kMsgSaveReadOnly, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // Types 4 and 5 write nothing; the file is not touched.
    if (type != DocType::Template && type != DocType::Kvc && type != DocType::Zmf) return 0;
    platform::ByteWriter out;
    if (WriteScoreFile(type, blocks_, *engine_, out) != 1) {
        showFileError();
        return 0;
    }
    if (!platform::writeFileAtomically(path, out.buffer())) {
        showMessage(kMsgSaveCannotCreate, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    engine_->ResetBackup();
    return 1;
}

int CDravelDoc::exportMidi(const std::string& path) {
    PlayControl* control = docServices().playControl;
    if (!sequencer_ || !control) {
        notAvailable();
        return 0;
    }
    playMode_ = 0;
    CKvDoc& doc = *engine_;
    const std::int32_t measure = doc.m_nCurMeasNo;
    doc.m_nCurMeasNo = 1;
    sequencer_->Attach(doc, control, docServices().midiOutputPort);
    std::array<std::string, 6> texts;
    for (int i = 0; i < 6; ++i) texts[static_cast<std::size_t>(i)] = blocks_.text(static_cast<HeaderText>(i));
    sequencer_->SetTexts(blocks_.documentText, texts);
    sequencer_->Run(0, 0);
    control->AddMetaEvent(kMetaTitle, platform::utf8ToCodePage(texts[0]));
    doc.m_nCurMeasNo = measure;
    // A file the control could not write is a failed export, not a success.
    if (!control->SaveFile(path)) {
        showMessage(kMsgSaveCannotCreate, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return 1;
}

bool CDravelDoc::SaveScoreAs(const std::string& proposedName) {
    if (ScoreEditController* edit = editController()) edit->EndInPlaceEdit();
    CDravelApp* app = appContext().app;
    if (!app) return false;
    FileRequest request;
    request.mode = FileRequest::Mode::Save;
    request.filter = findString(kSaveFilterId).value_or(kDefaultSaveFilter);
    request.defaultExtension = "zmf";
    request.fileName = proposedName;
    request.overwritePrompt = true;
    const std::vector<std::string> chosen = app->fileChooser().choose(request, app->mainFrame());
    if (chosen.empty()) return false;
    const std::string& path = chosen.front();
    if (app->OtherDocumentHasPath(this, path)) {
        showMessageText(formatText(kPathOpenElsewhereFormat, {loadString(kMsgPathOpenElsewhere), path}),
                        MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (FileTypeOf(path) == DocType::Wdm) {
        showMessage(kMsgWdmRefused, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    const std::string tail = lowerTail(path, 3);
    if (tail == "mid") return SaveScoreByType(path, DocType::Midi) == 1;
    const int written = SaveScoreByType(path, tail == "zmf" ? DocType::Zmf : DocType::Kvc);
    if (written != 1) return false;
    SetPathName(path);
    SetModifiedFlag(false);
    if (CMainFrame* frame = app->mainFrame()) frame->OnDocumentTitleChanged(this);
    return true;
}

std::string CDravelDoc::ProposedSaveName() const {
    if (path_.empty()) return title_;
    const std::size_t slash = path_.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path_.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart) return path_;
    return path_.substr(0, dot);
}

void CDravelDoc::OnFileSave() {
    if (ScoreEditController* edit = editController()) edit->EndInPlaceEdit();
    if (!path_.empty()) saveResult_ = OnSaveDocument(path_) ? 1 : 0;
    else OnFileSaveAs();
}

void CDravelDoc::OnFileSaveAs() { saveResult_ = SaveScoreAs(ProposedSaveName()) ? 1 : 0; }

bool CDravelDoc::DoFileSave() {
    OnFileSave();
    return saveResult_ != 0;
}

bool CDravelDoc::SaveModified() {
    // The engine's flag too: an edit since the last idle pass has not reached the framework's flag yet.
    if (!IsModified() && !engine_->m_bChanged) return true;
    const std::string text = formatString(kMsgAskToSave, kAskToSaveBuiltIn, {title_});
    switch (showMessageText(text, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDYES:
        return DoFileSave();
    case IDNO:
        return true;
    default:
        return false;
    }
}

}  // namespace partivona
