#include "app/shell/dravel_app.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <span>

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWindow>

#include "app/frontend/frontend_state.h"
#include "app/frontend/kv_wizard.h"
#include "app/frontend/pattern_data.h"
#include "app/frontend/translation.h"
#include "app/shell/about_dlg.h"
#include "app/shell/app_context.h"
#include "app/shell/command_actions.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/file_chooser.h"
#include "app/shell/frame_windows.h"
#include "app/shell/help_opener.h"
#include "app/shell/instance_guard.h"
#include "app/shell/qt_font_source.h"
#include "app/shell/qt_message_presenter.h"
#include "engine/editing/kv_doc.h"
#include "engine/harmony/harmony_files.h"
#include "engine/harmony/rtm_data.h"
#include "engine/harmony/rtm_grp_info.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/render/score_view.h"
#include "platform/core/ascii.h"
#include "platform/core/ini_profile.h"
#include "platform/core/paths.h"
#include "platform/core/rounding.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"
#include "platform/image/qt_image_codec.h"
#include "platform/ui/command_ids.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resource_bundle.h"

// What the renderer reports of itself (routines it does not hold, pictures it skips); shown with
// QT_LOGGING_RULES="partivona.render.debug=true".
Q_LOGGING_CATEGORY(lcRender, "partivona.render", QtWarningMsg)

namespace partivona {
namespace {

using namespace platform::ui;

constexpr const char* kTemplateFolder = "Template";
constexpr const char* kSampleFolder = "Sample";
constexpr const char* kFontFolder = "fonts";
constexpr const char* kHelpFolder = "Help";
constexpr const char* kDeviceDefinition = "DEVICES/DEV1.INI";
// Built-in forms of the file filters (the string table's are used when it has them).
constexpr const char* kDefaultOpenFilter =
    "Scores (*.zmf;*.kvc;*.tpl)|*.zmf;*.kvc;*.tpl|Partivona scores (*.zmf)|*.zmf|Templates (*.tpl)|*.tpl|"
    "All files (*.*)|*.*||";
constexpr const char* kDefaultTemplateFilter = "Templates (*.tpl)|*.tpl|All files (*.*)|*.*||";
constexpr const char* kDefaultRecentFile = "Recent File";
constexpr std::uint32_t IDS_RECENT_FILE = 57616;

// The harmony files that start-up seeds into the data folder (their folder is string 130).
struct HarmonyFile {
    std::uint32_t stringId;
    const char* fallback;
};
constexpr HarmonyFile kHarmonyFiles[] = {
    {quorbel::kSuffixFileStringId, quorbel::kDefaultSuffixFile},
    {quorbel::kChordConvertFileStringId, quorbel::kDefaultChordConvertFile},
    {quorbel::kGuitarFretFileStringId, quorbel::kDefaultGuitarFretFile},
    {quorbel::kUkuleleFretFileStringId, quorbel::kDefaultUkuleleFretFile},
};

// Seeds every file of a program folder into the same folder of the data folder; a file already there,
// whatever its case, is kept.
void seedDataFolder(const ShellFolders& folders, const std::string& folder) {
    if (folders.dataFolder.empty() || folders.programFolder.empty()) return;
    const std::optional<std::string> shipped = platform::resolveNoCase(folders.programFolder, folder);
    if (!shipped) return;
    std::error_code ec;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(*shipped, ec))
        if (entry.is_regular_file(ec)) seedDataFile(folders, platform::joinPath(folder, entry.path().filename().string()));
}

std::string absolutePath(const std::string& path) { return QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString(); }

std::string canonicalOrAbsolute(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    const QString canonical = info.canonicalFilePath();
    return (canonical.isEmpty() ? info.absoluteFilePath() : canonical).toStdString();
}

// The paths of a command line: every argument that is not an option.
std::vector<std::string> commandLinePaths(const std::vector<std::string>& arguments) {
    std::vector<std::string> paths;
    for (const std::string& argument : arguments)
        if (!argument.empty() && argument.front() != '-') paths.push_back(absolutePath(argument));
    return paths;
}

// Keys whose Windows key code is below 32 (the space).
bool keyBelowSpace(int key) {
    switch (key) {
    case Qt::Key_Backspace: case Qt::Key_Tab: case Qt::Key_Backtab: case Qt::Key_Return: case Qt::Key_Enter:
    case Qt::Key_Escape: case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_Pause:
    case Qt::Key_CapsLock: case Qt::Key_Clear:
        return true;
    default:
        return false;
    }
}

// The application's key pre-translation as an event filter.
class KeyFilter : public QObject {
public:
    explicit KeyFilter(CDravelApp& app) : app_(app) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        return event->type() == QEvent::KeyPress && app_.PreTranslateMessage(watched, event);
    }

private:
    CDravelApp& app_;
};

}  // namespace

AppEnvironment AppEnvironment::forProcess(std::vector<std::string> arguments) {
    AppEnvironment env;
    env.programFolder = platform::programDir();
    env.dataFolder = platform::dataDir();
    std::error_code ec;
    env.programFile = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    env.arguments = std::move(arguments);
    return env;
}

CDravelApp::CDravelApp(AppEnvironment environment) : env_(std::move(environment)) {
    appContext().reset();
    appContext().app = this;
    appContext().services = env_.services;
    registerCommands();
}

CDravelApp::~CDravelApp() {
    if (!exited_) ExitInstance();
    appContext().app = nullptr;
}

void CDravelApp::registerCommands() {
    onCommand(ID_APP_ABOUT, [this](CommandId) {
        CAboutDlg dialog(env_.programFile, mainFrame_.get());
        dialog.exec();
    });
    onCommand(ID_OPEN_TEMPLATE, [this](CommandId) {
        onFileOpen(IDS_TEMPLATE_FILTER, "tpl", m_strTemplateDir);
    });
    onUpdate(ID_OPEN_TEMPLATE, [](CCmdUI& ui) { ui.Enable(!CKvCtrlTool::m_fPlaying); });
    onCommand(ID_HELP_CONTENTS, [this](CommandId) {
        if (help_) help_->open(kHelpContentsTopic, nullptr);
    });
    onCommand(ID_NEW_SCORE, [this](CommandId) {
        newScoreFlag = 1;
        DispatchCommand(ID_FILE_NEW);
    });
    onCommand(ID_FILE_NEW, [this](CommandId) { OnFileNew(); });
    onCommand(ID_FILE_OPEN, [this](CommandId) { onFileOpen(IDS_OPEN_FILTER, "zmf", m_strSampleDir); });
    onUpdate(ID_FILE_OPEN, [](CCmdUI& ui) { ui.Enable(!CKvCtrlTool::m_fPlaying); });
    onCommand(ID_FILE_PRINT_SETUP, [this](CommandId) {
        if (env_.printSetup) env_.printSetup(printer(), mainFrame_.get());
        else QPageSetupDialog(&printer(), mainFrame_.get()).exec();
    });
    onCommand(ID_APP_EXIT, [this](CommandId) {
        if (mainFrame_) mainFrame_->close();
    });
    // The recent-file list: an entry per command; the first shows greyed while the list is empty.
    onCommandRange(ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST, [this](CommandId id) { OpenRecentFile(id - ID_FILE_MRU_FIRST); });
    onUpdateRange(ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST, [this](CCmdUI& ui) {
        const std::size_t index = ui.m_nID - ID_FILE_MRU_FIRST;
        const std::vector<std::string>& files = recentFiles.files;
        if (index < files.size()) {
            ui.SetText("&" + std::to_string(index + 1) + " " + files[index]);
            ui.Enable(!CKvCtrlTool::m_fPlaying);
        } else {
            ui.SetText(findString(IDS_RECENT_FILE).value_or(kDefaultRecentFile));
            ui.Enable(false);
            ui.SetVisible(index == 0 && files.empty() && recentFiles.capacity > 0);
        }
    });
    onCommand(ID_RECOGNITION_WIZARD, [this](CommandId) { OnRecognitionWizard(); });
    onCommand(ID_LOAD_PAGE_IMAGES, [this](CommandId) { OnLoadPageImages(); });
}

// ---- start-up ----------------------------------------------------------------------------------------------

bool CDravelApp::InitInstance() {
    try {
        return startUp();
    } catch (const std::bad_alloc&) {
        showMessageText(kOutOfMemoryText, MB_OK | MB_ICONSTOP, kStartCaption);
        exitCode_ = 1;
        return false;
    }
}

bool CDravelApp::startUp() {
    AppContext& ctx = appContext();
    UiContext& ui = uiContext();

    // Numbers are read and written with a point whatever the user's locale (the application object of the
    // toolkit has just set every category from the environment).
    std::setlocale(LC_NUMERIC, "C");
    ui.reset();
    if (!env_.presenter) ownPresenter_ = std::make_unique<QtMessagePresenter>();
    ui.presenter = env_.presenter ? env_.presenter : ownPresenter_.get();
    ui.applicationTitle = kStartCaption;
    if (!env_.chooser) ownChooser_ = std::make_unique<QtFileChooser>();
    chooser_ = env_.chooser ? env_.chooser : ownChooser_.get();

    // "ChangingPage": set while no worker replaces the pages of a document.
    ctx.changingPage = std::make_unique<ManualResetEvent>(false);

    // Folders. Nothing changes the current directory and no folder is changed in case.
    ctx.programFolder = env_.programFolder;
    folders_ = ShellFolders{env_.programFolder, env_.dataFolder};
    if (!env_.dataFolder.empty()) platform::ensureDir(env_.dataFolder);
    ctx.tempFolder = env_.dataFolder.empty() ? std::string() : platform::joinPath(env_.dataFolder, "Temp");
    if (!ctx.tempFolder.empty()) platform::ensureDir(ctx.tempFolder);

    // One program per user and data folder: a running one takes this command line.
    const std::vector<std::string> paths = commandLinePaths(env_.arguments);
    if (env_.singleInstance && !env_.dataFolder.empty()) {
        instance_ = std::make_unique<InstanceGuard>();
        const auto role = instance_->start(env_.dataFolder, paths, [this](const std::vector<std::string>& handed) { handOverPaths(handed); });
        if (role == InstanceGuard::Role::HandedOver) {
            instance_.reset();
            exitCode_ = 0;
            return false;
        }
        if (role == InstanceGuard::Role::Alone) instance_.reset();
    }

    ctx.dataFolderText = env_.dataFolder;
    m_strTemplateDir = platform::joinPath(env_.programFolder, kTemplateFolder);
    m_strSampleDir = platform::joinPath(env_.programFolder, kSampleFolder);
    profilePath_ = settingsProfilePath(folders_);

    // The resource bundle.
    for (const char* name : kBundleCandidates) {
        if (auto bundle = ResourceBundle::load(platform::joinPath(env_.programFolder, name))) {
            ctx.resources = std::move(bundle);
            break;
        }
    }
    if (!ctx.resources) {
        showMessageText(TranslatedText("Program", kNoBundleMessage), MB_OK | MB_ICONSTOP, kStartCaption);
        exitCode_ = 1;
        return false;
    }
    ui.strings = [](std::uint32_t id) -> std::optional<std::string> {
        const ResourceBundle* bundle = appContext().resources.get();
        return bundle ? bundle->strings().find(id) : std::nullopt;
    };

    // The pattern data, deciphered with the key of the profile (by default the build's).
    {
        const platform::IniProfile profile(profilePath_);
        const std::string key = profile.getString(kPatternKeySection, kPatternKeyEntry, defaultPatternKeyText());
        const std::optional<QByteArray> resource = ctx.resources->data(kPatternResourceType, kPatternResourceId);
        std::optional<std::span<const std::uint8_t>> bytes;
        if (resource)
            bytes = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(resource->constData()),
                                                  static_cast<std::size_t>(resource->size()));
        PatternData pattern = loadPatternData(bytes, key);
        if (pattern.status != PatternStatus::Ok) {
            showMessageText(kBadPatternMessage, MB_OK | MB_ICONSTOP, kStartCaption);
            exitCode_ = 1;
            return false;
        }
        ctx.patternBuffer = std::move(pattern.buffer);
    }

    // Title and the instrument file until the settings name one.
    ui.applicationTitle = findString(AFX_IDS_APP_TITLE)
                              .value_or(std::filesystem::path(env_.programFile.empty() ? "partivona" : env_.programFile)
                                            .filename()
                                            .string());
    settings.m_strInstrumentFile = findString(kInstrumentFileStringId).value_or(kDefaultInstrumentFile);
    ctx.commonControlsLevel = 2;
    ctx.richEditLevel = 2;

    // The default printer's resolution (360 while there is none) and the display's.
    if (const QPrinterInfo info = QPrinterInfo::defaultPrinter(); !info.isNull()) {
        const QPrinter printer(info, QPrinter::HighResolution);
        if (printer.resolution() > 0) printerDpiX = printerDpiY = printer.resolution();
    }
    // Display resolution and the GUI font's size in points.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        displayDpiX = static_cast<int>(std::lround(screen->logicalDotsPerInchX()));
        displayDpiY = static_cast<int>(std::lround(screen->logicalDotsPerInchY()));
    }
    {
        const QFont font = QApplication::font();
        guiFont = LOGFONTA{};
        guiFont.setFaceName(font.family().toStdString());
        const int points = font.pointSize() > 0 ? font.pointSize() : MulDiv(std::abs(font.pixelSize()), 72, displayDpiY);
        guiFont.lfHeight = points;
        guiFont.lfWeight = font.bold() ? FW_BOLD : FW_NORMAL;
    }

    // The engine: fonts, drawing services and the program's hooks.
    fonts_ = std::make_unique<platform::gdi::QtFontEngine>();
    ctx.fonts = fonts_.get();
    libraryAttached_ = quorbel::attachLibrary(QtFontDatabaseSource()) != 0;
    quorbel::RenderServices& services = quorbel::renderServices();
    services.fontEngine = fonts_.get();
    services.fontFolder = platform::joinPath(env_.programFolder, kFontFolder);
    services.debugLog = [](std::string_view message) {
        qCDebug(lcRender, "%.*s", static_cast<int>(message.size()), message.data());
    };
    quorbel::EngineContext& engine = quorbel::engineContext();
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize size = screen ? screen->size() : QSize(1920, 1080);
        platform::gdi::QtFontEngine* fonts = fonts_.get();
        const int dpiX = displayDpiX;
        const int dpiY = displayDpiY;
        engine.makeScreenDC = [fonts, size, dpiX, dpiY] {
            return platform::gdi::makeScreenDC(*fonts, size.width(), size.height(), dpiX, dpiY);
        };
    }
    // The engine's out-of-memory report: the operation has failed and says so; the program goes on (ending
    // it here would lose every open score).
    engine.errorReporter = [](int) { showMessageText(kOutOfMemoryText, MB_OK | MB_ICONSTOP); };
    static const platform::image::QtImageCodec imageCodec;
    engine.imageCodec = &imageCodec;
    engine.globals.szCurDirectory = env_.dataFolder;

    // Device definitions, found without regard to case in the data folder, then the program folder.
    ctx.deviceDefinitionPath = platform::resolveNoCase(env_.dataFolder, kDeviceDefinition)
                                   .value_or(platform::resolveNoCase(env_.programFolder, kDeviceDefinition)
                                                 .value_or(platform::joinPath(env_.dataFolder, kDeviceDefinition)));
    // The harmony files the chord symbols read and write live in the data folder: seeded from the program's.
    const std::string harmonyFolder = quorbel::harmonyName(quorbel::kHarmonyFolderStringId, quorbel::kDefaultHarmonyFolder);
    if (!env_.dataFolder.empty()) {
        platform::ensureDir(platform::joinPath(env_.dataFolder, harmonyFolder));
        for (const HarmonyFile& file : kHarmonyFiles)
            seedDataFile(folders_, platform::joinPath(harmonyFolder, quorbel::harmonyName(file.stringId, file.fallback)));
        // The accompaniment patterns and their groups, which the rhythm-pattern picker lists from there.
        seedDataFolder(folders_, quorbel::harmonyName(kRhythmFolderStringId, kDefaultRhythmFolder));
        seedDataFolder(folders_, quorbel::harmonyName(kRhythmGroupFolderStringId, kDefaultRhythmGroupFolder));
    }

    // Help: the bundle's pages.
    ctx.helpFilePath = ctx.resources->path();
    if (!env_.help)
        ownHelp_ = std::make_unique<BundleHelpOpener>(*ctx.resources, platform::joinPath(ctx.tempFolder, kHelpFolder));
    help_ = env_.help ? env_.help : ownHelp_.get();

    // Settings and the recent-file list.
    {
        platform::IniProfile profile(profilePath_);
        LoadSettings(profile, folders_, settings, drumTables.settings);
        settingsLoaded_ = true;
        recentFiles = loadRecentFileList(profile, CKvCtrlTool::m_nWorkFileList);
    }

    // The main frame with its menus, commands, idle pass and key pre-translation.
    actionOwner_ = std::make_unique<QObject>();
    actions_ = std::make_unique<CommandActions>(
        actionOwner_.get(), [this](CommandId id) { return DispatchCommand(id); },
        [this](CommandId id) { return UpdateCommand(id); });
    mainFrame_ = std::make_unique<CMainFrame>(*this);
    if (!mainFrame_->LoadFrame(IDR_MAINFRAME)) {
        exitCode_ = 1;
        return false;
    }
    eventFilter_ = std::make_unique<KeyFilter>(*this);
    QCoreApplication::instance()->installEventFilter(eventFilter_.get());
    idle_ = std::make_unique<IdleDriver>([this] { idlePass(); });

    drumTables.LoadDrumTables({}, folders_);

    // No automation here: switches are not files. The command line's files, or a new score.
    if (!processCommandLine() && CKvCtrlTool::m_fAutoLoad == 0) {
        exitCode_ = 1;
        return false;
    }
    if (env_.showWindow) mainFrame_->RestorePlacementAndShow();
    return true;
}

// Every file of the command line is opened (a ".kvc", ".mid" or ".midi" one marked as such); the command line fails
// when one of them cannot be opened. Without files, a new score.
bool CDravelApp::processCommandLine() {
    const std::vector<std::string> paths = commandLinePaths(env_.arguments);
    if (paths.empty()) return OnFileNew() != nullptr;
    bool all = true;
    for (const std::string& path : paths) {
        CDravelDoc* doc = OpenDocumentFile(path);
        if (!doc) {
            all = false;
            continue;
        }
        if (EndsWithNoCase(path, ".kvc") || EndsWithNoCase(path, ".mid") || EndsWithNoCase(path, ".midi"))
            doc->m_bCommandLine = 1;
    }
    return all;
}

// ---- shutdown ----------------------------------------------------------------------------------------------

void CDravelApp::releaseAll() {
    AppContext& ctx = appContext();
    if (eventFilter_) QCoreApplication::instance()->removeEventFilter(eventFilter_.get());
    eventFilter_.reset();
    idle_.reset();
    // The frames go first: each takes its document with it.
    mainFrame_.reset();
    documents_.clear();
    actions_.reset();
    actionOwner_.reset();
    ctx.pCurScoreView = nullptr;
    ctx.patternBuffer.clear();
    ctx.patternBuffer.shrink_to_fit();
    ctx.changingPage.reset();
    drumTables.FreeDrumTables();
}

int CDravelApp::ExitInstance() {
    if (exited_) return exitCode_;
    exited_ = true;
    scanner_.reset();  // closes the scanner before the frame goes
    if (frontendState().app == recognitionLinks_.get()) frontendState().app = nullptr;
    recognitionLinks_.reset();
    releaseAll();
    if (settingsLoaded_) {
        platform::IniProfile profile(profilePath_);
        SaveSettings(profile, settings, drumTables.settings);
        saveRecentFileList(profile, recentFiles);
    }
    AppContext& ctx = appContext();
    // The engine and the bundle last: nothing draws or looks up a string any more.
    quorbel::renderServices() = quorbel::RenderServices{};
    quorbel::EngineContext& engine = quorbel::engineContext();
    engine.makeScreenDC = nullptr;
    engine.errorReporter = nullptr;
    engine.imageCodec = nullptr;
    engine.globals.szCurDirectory.clear();
    if (libraryAttached_) quorbel::detachLibrary();
    libraryAttached_ = false;
    ctx.fonts = nullptr;
    fonts_.reset();
    help_ = nullptr;
    ownHelp_.reset();
    uiContext().reset();
    ctx.resources.reset();
    instance_.reset();
    return exitCode_;
}

// ---- idle pass, key pre-translation ------------------------------------------------------------------------

bool CDravelApp::OnIdle(long) {
    AppContext& ctx = appContext();
    CChildFrame* child = mainFrame_ ? mainFrame_->MDIGetActive() : nullptr;
    ctx.pCurScoreView = child ? child->GetScoreView() : nullptr;
    if (ctx.pCurScoreView) ctx.pCurScoreView->IdleRepaint();
    return false;
}

void CDravelApp::idlePass() {
    OnIdle(0);
    if (actions_) actions_->updateAll();
    if (mainFrame_) mainFrame_->OnIdleUpdateCmdUI();
    // A file opened at start-up may run a modal dialog (an import) whose loop passes idle first: the first
    // idle pass is the first one with no modal dialog open, so its hook ends the main loop, not the dialog's.
    if (!firstIdleDone_ && !QApplication::activeModalWidget()) {
        firstIdleDone_ = true;
        if (env_.afterFirstIdle) env_.afterFirstIdle();
    }
}

bool CDravelApp::PreTranslateMessage(QObject* target, QEvent* event) {
    if (!mainFrame_ || event->type() != QEvent::KeyPress) return false;
    // While the scanner source is enabled it has the frame's keys: no accelerator acts.
    if (const ScannerSource* scanner = docServices().frame.scanner; scanner && scanner->IsEnabled()) return false;
    auto* widget = qobject_cast<QWidget*>(target);
    // A key travels from the focus widget up through its parents: take it once, where it starts.
    if (!widget || (QApplication::focusWidget() ? widget != QApplication::focusWidget() : !widget->isWindow()))
        return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    AppContext& ctx = appContext();

    // 1. Ctrl+Alt+A and Ctrl+Alt+S belong to the main frame.
    if (modifiers == (Qt::ControlModifier | Qt::AltModifier) && (key.key() == Qt::Key_A || key.key() == Qt::Key_S))
        return true;

    // 2. F1 in a dialog asks the dialog for its help.
    QWidget* window = widget->window();
    if (key.key() == Qt::Key_F1 && window != mainFrame_.get())
        if (auto* help = dynamic_cast<ContextHelpTarget*>(window)) help->OnHelpCommand();

    // 3. Keys for the score view are translated against the main accelerators with the pass flag at 0.
    CChildFrame* child = mainFrame_->MDIGetActive();
    if (child && window == mainFrame_.get()) {
        CDravelView* view = child->GetScoreView();
        CDravelDoc* doc = child->GetDocument();
        const bool partEditorOpen = doc && doc->PartListEditorOpen();
        if (!partEditorOpen) {
            if (view && (widget == view || view->isAncestorOf(widget))) {
                ctx.acceleratorPass = 0;
                const bool dispatched = mainFrame_->TranslateAccelerator(key);
                ctx.acceleratorPass = 1;
                if (dispatched) return true;
            }
        } else if (key.key() != Qt::Key_F2) {
            // An editor of the part list has the keys: typed keys and Enter reach it as they are.
            if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || !keyBelowSpace(key.key())) return false;
        }
    }

    // 4. The frame's own accelerators.
    return window == mainFrame_.get() && mainFrame_->TranslateAccelerator(key);
}

// ---- commands ----------------------------------------------------------------------------------------------

CommandRoute CDravelApp::commandRoute() {
    CChildFrame* child = mainFrame_ ? mainFrame_->MDIGetActive() : nullptr;
    CDravelView* view = child ? child->GetScoreView() : nullptr;
    CDravelDoc* doc = view && view->GetDocument() ? view->GetDocument() : child ? child->GetDocument() : nullptr;
    return {view, doc, child, mainFrame_.get(), this};
}

CCmdUI CDravelApp::UpdateCommand(CommandId id) { return RouteUpdate(commandRoute(), id); }

bool CDravelApp::DispatchCommand(CommandId id) {
    // A command disabled in the meantime is not run (as from a stale menu or an accelerator).
    if (!UpdateCommand(id).enabled()) return false;
    return RouteCommand(commandRoute(), id);
}

void CDravelApp::onFileOpen(std::uint32_t filterId, const char* defaultExt, std::string& folder) {
    FileRequest request;
    request.mode = FileRequest::Mode::OpenMany;
    request.filter = findString(filterId).value_or(filterId == IDS_TEMPLATE_FILTER ? kDefaultTemplateFilter : kDefaultOpenFilter);
    request.defaultExtension = defaultExt;
    request.folder = folder;
    const std::vector<std::string> chosen = chooser_->choose(request, mainFrame_.get());
    if (chosen.empty()) return;
    for (const std::string& path : chosen) OpenDocumentFile(path);
    folder = std::filesystem::path(chosen.back()).parent_path().string();
}

QPrinter& CDravelApp::printer() {
    if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

// ---- documents ---------------------------------------------------------------------------------------------

CDravelDoc* CDravelApp::addDocument(std::unique_ptr<CDravelDoc> doc) {
    CDravelDoc* raw = doc.get();
    documents_.push_back(std::move(doc));
    if (mainFrame_) mainFrame_->AddChildFrame(new CChildFrame(raw));
    return raw;
}

CDravelDoc* CDravelApp::OnFileNew() {
    auto doc = std::make_unique<CDravelDoc>();
    if (!doc->OnNewDocument()) return nullptr;
    return addDocument(std::move(doc));
}

CDravelDoc* CDravelApp::OpenDocumentFile(const std::string& givenPath) {
    return openDocument(givenPath, false);
}

CDravelDoc* CDravelApp::openDocument(const std::string& givenPath, bool keepPageLayout) {
    const std::string path = absolutePath(givenPath);
    const std::string key = canonicalOrAbsolute(path);
    for (const auto& open : documents_)
        if (!open->GetPathName().empty() && canonicalOrAbsolute(open->GetPathName()) == key) {
            if (mainFrame_) mainFrame_->ActivateDocument(open.get());
            return open.get();
        }
    auto doc = std::make_unique<CDravelDoc>();
    if (keepPageLayout) doc->keepPageLayout();
    if (!doc->OnOpenDocument(path)) return nullptr;
    doc->SetPathName(path);
    if (EndsWithNoCase(path, ".tpl") || EndsWithNoCase(path, ".enc")) {
        // Opened as a new score: saving asks for a name.
        doc->ClearPathName();
        doc->SetTitle(findString(IDS_UNTITLED).value_or(kDefaultUntitled) + std::to_string(++untitledCount));
    }
    return addDocument(std::move(doc));
}

bool CDravelApp::IsDocumentOpen(const std::string& path) const { return OtherDocumentHasPath(nullptr, path); }

bool CDravelApp::OtherDocumentHasPath(const CDravelDoc* doc, const std::string& path) const {
    const std::string key = canonicalOrAbsolute(path);
    for (const auto& open : documents_)
        if (open.get() != doc && !open->GetPathName().empty() && canonicalOrAbsolute(open->GetPathName()) == key)
            return true;
    return false;
}

void CDravelApp::AddToRecentFileList(const std::string& path) {
    if (recentFiles.capacity == 0 || path.empty()) return;
    std::vector<std::string>& files = recentFiles.files;
    files.erase(std::remove(files.begin(), files.end(), path), files.end());
    files.insert(files.begin(), path);
    if (files.size() > recentFiles.capacity) files.resize(recentFiles.capacity);
}

CDravelDoc* CDravelApp::OpenRecentFile(std::size_t index) {
    if (index >= recentFiles.files.size()) return nullptr;
    const std::string path = recentFiles.files[index];
    CDravelDoc* doc = OpenDocumentFile(path);
    // The file could not be opened (its message has been shown): the entry goes.
    if (!doc) {
        std::vector<std::string>& files = recentFiles.files;
        files.erase(std::remove(files.begin(), files.end(), path), files.end());
    }
    return doc;
}

std::int32_t CDravelApp::GetProfileInt(const std::string& section, const std::string& key, std::int32_t fallback) const {
    if (profilePath_.empty()) return fallback;
    return platform::IniProfile(profilePath_).getInt(section, key, fallback);
}

void CDravelApp::OnChildFrameDestroyed(CChildFrame* frame) {
    CDravelDoc* doc = frame->GetDocument();
    frame->DetachDocument();
    for (auto it = documents_.begin(); it != documents_.end(); ++it)
        if (it->get() == doc) {
            documents_.erase(it);
            break;
        }
    if (mainFrame_) mainFrame_->OnUpdateFrameTitle();
}

void CDravelApp::handOverPaths(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) OpenDocumentFile(path);
    if (!mainFrame_) return;
    mainFrame_->setWindowState((mainFrame_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    mainFrame_->raise();
    mainFrame_->activateWindow();
}

}  // namespace partivona
