// CDravelApp: the application object. It lives beside the QApplication (which it does not replace, so that
// tests start and stop it many times in one process): InitInstance starts the program in the order the
// start-up prescribes, ExitInstance releases what it took; between them the event loop runs, with an idle
// pass after each turn and the key pre-translation as an application event filter.
//
// Everything outside the process that the program meets comes in through AppEnvironment (folders, the
// command line, the message presenter, the file chooser, the help opener, the print setup), so tests run it
// headless with their own data folder and answer every box and dialog.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "app/shell/command_target.h"
#include "app/shell/doc_services.h"
#include "app/shell/drum_tables.h"
#include "app/shell/settings.h"
#include "engine/model/font_datas.h"
#include "platform/core/logfont.h"

class QDialog;
class QEvent;
class QKeyEvent;
class QPrinter;
class QWidget;

namespace platform::gdi {
class QtFontEngine;
}
namespace platform::ui {
class MessagePresenter;
}

namespace partivona {

class CChildFrame;
class CDravelDoc;
class CDravelView;
class CMainFrame;
class CommandActions;
class FileChooser;
class HelpOpener;
class IdleDriver;
class InstanceGuard;

// Bundle file names, tried in this order in the program folder.
inline constexpr const char* kBundleCandidates[] = {"PartivonaResJ.rcc", "PartivonaRes.rcc"};
// The message and caption when no bundle loads.
inline constexpr const char* kNoBundleMessage =
    "The resource file cannot be opened. Please install the program again.";
inline constexpr const char* kStartCaption = "Partivona 2.1";
// The message of a failed allocation.
inline constexpr const char* kOutOfMemoryText = "Out of Memory !!!";
// The message when the bundle's pattern data is missing, of the wrong size or not deciphered by the key.
inline constexpr const char* kBadPatternMessage =
    "The recognition pattern data of the resource file is missing or damaged, or the pattern key setting "
    "does not fit it. Please install the program again.";

struct AppEnvironment {
    std::string programFolder;   // the executable's folder: bundle, fonts, samples, templates, defaults
    std::string dataFolder;      // per-user data folder
    std::string programFile;     // the executable (the About box shows its time)
    std::vector<std::string> arguments;  // the command line after the program name
    platform::ui::MessagePresenter* presenter = nullptr;  // not owned; null: the standard error stream
    FileChooser* chooser = nullptr;                        // not owned; null: Qt's file dialog
    HelpOpener* help = nullptr;                            // not owned; null: the bundle's pages in a browser
    // Print setup on the application's printer; null: Qt's page setup dialog. True when confirmed.
    std::function<bool(QPrinter&, QWidget* parent)> printSetup;
    // The print dialog on the application's printer; null: Qt's print dialog. True when confirmed.
    std::function<bool(QPrinter&, QWidget* parent)> printDialog;
    // Sees the print preview before it runs (tests close it); null: nothing.
    std::function<void(QDialog&)> previewShown;
    // Runs once after the first idle pass (the program's screenshot and exit switches).
    std::function<void()> afterFirstIdle;
    bool singleInstance = true;
    bool showWindow = true;  // tests keep the frame hidden
    // What documents use of the program's other parts (engine operations, controller, dialogs, playback).
    DocServices services;

    // The running process's folders (platform::programDir, platform::dataDir) and arguments.
    static AppEnvironment forProcess(std::vector<std::string> arguments);
};

// A pending request to make the next new document a part of another one.
struct PartExtraction {
    bool pending = false;
    CDravelDoc* source = nullptr;  // not owned
    CFontDatas fonts;
    std::array<std::int32_t, 5> values{};
};

// The recent-file commands: one id per entry of the list.
inline constexpr std::uint32_t ID_FILE_MRU_FIRST = 57616;
inline constexpr std::uint32_t ID_FILE_MRU_LAST = ID_FILE_MRU_FIRST + 15;

class RecognitionAppLinks;
class WizardScanner;

class CDravelApp : public CCmdTarget {
public:
    explicit CDravelApp(AppEnvironment environment);
    ~CDravelApp() override;

    // Start-up; false ends the program with exitCode() (0 when a running instance took the command line).
    bool InitInstance();
    // Shutdown; returns the program's exit code. Safe after a failed start (only what was taken is freed;
    // the settings are written only when they were read).
    int ExitInstance();
    int exitCode() const { return exitCode_; }

    // The idle step: the active child frame's score view repaints what waits. Returns false (no more idle
    // work wanted).
    bool OnIdle(long count);
    // The key pre-translation (the application's event filter calls it); true when the event is consumed.
    // A key for the score view is translated against the main frame's accelerator table (resource 125)
    // with the accelerator-pass flag at 0; a key that dispatched a command there is consumed (going on would
    // dispatch it a second time), any other goes on to the frame's own accelerators with the flag at 1.
    bool PreTranslateMessage(QObject* target, QEvent* event);

    // Opens a document; null when the path cannot be opened (its message shown). ".tpl" and ".enc" paths
    // (any case) become untitled.
    CDravelDoc* OpenDocumentFile(const std::string& path);
    // A document of that path is open (paths compared as canonical paths, case kept: Linux names differ by
    // case).
    bool IsDocumentOpen(const std::string& path) const;
    // File New; the new document or null.
    CDravelDoc* OnFileNew();
    // Whether a document other than doc has that path (canonical paths compared exactly).
    bool OtherDocumentHasPath(const CDravelDoc* doc, const std::string& path) const;
    // Puts path first in the recent-file list (once; the list keeps its capacity).
    void AddToRecentFileList(const std::string& path);
    // Opens entry index of the recent-file list; an entry that cannot be opened leaves the list.
    CDravelDoc* OpenRecentFile(std::size_t index);
    // The recognition wizard (refused while playing); afterwards the result file opens as a new document.
    void OnRecognitionWizard();
    // Page images from files (60001) for the active document (a new one when none); whether OK was chosen.
    bool OnLoadPageImages();
    // The scanner the wizard and the frame use; null when the machine has none.
    WizardScanner* wizardScanner();
    // A value of the settings profile.
    std::int32_t GetProfileInt(const std::string& section, const std::string& key, std::int32_t fallback) const;

    // Runs a command through the route when it is enabled; false when it is disabled or nobody handles it.
    bool DispatchCommand(CommandId id);
    // The command's state along the route.
    CCmdUI UpdateCommand(CommandId id);
    CommandRoute commandRoute();

    CMainFrame* mainFrame() const { return mainFrame_.get(); }
    CommandActions& actions() { return *actions_; }
    IdleDriver* idleDriver() const { return idle_.get(); }
    const std::vector<std::unique_ptr<CDravelDoc>>& documents() const { return documents_; }
    const AppEnvironment& environment() const { return env_; }
    FileChooser& fileChooser() { return *chooser_; }
    QPrinter& printer();

    // Called by a child frame as it goes: its document goes with it.
    void OnChildFrameDestroyed(CChildFrame* frame);

    // Application members (7.101 data model).
    AppSettings settings;
    // The settings profile (Partivona.ini in the data folder).
    const std::string& profilePath() const { return profilePath_; }
    // The help opener in use once InitInstance ran (null before).
    HelpOpener* helpOpener() const { return help_; }
    DrumTables drumTables;
    RecentFileList recentFiles;
    // The sample and template folders ship read-only in the program folder (the data folder is per user).
    std::string m_strSampleDir;
    std::string m_strTemplateDir;
    std::string m_strResultPath;
    // What the last wizard run recognised: the source image of each page and its frame index.
    std::vector<std::string> m_astrSourceImages;
    // The image type of the filter the page image command's dialog last ended on (-1: all image files);
    // the dialog opens on it again.
    int lastImageType_ = -1;
    std::vector<std::uint32_t> m_anFrameIndexes;
    int newScoreFlag = 1;
    int displayDpiX = 72;
    int displayDpiY = 72;
    int printerDpiX = 360;
    int printerDpiY = 360;
    LOGFONTA guiFont;         // lfHeight holds the size in points after start-up
    int untitledCount = 0;    // the document template's untitled counter
    PartExtraction partExtraction;

private:
    bool startUp();
    void registerCommands();
    // File Open and template open: a multi-select open dialog starting in folder; the folder of the last
    // chosen file becomes folder.
    void onFileOpen(std::uint32_t filterId, const char* defaultExt, std::string& folder);
    void handOverPaths(const std::vector<std::string>& paths);
    CDravelDoc* addDocument(std::unique_ptr<CDravelDoc> doc);
    // OpenDocumentFile; with keepPageLayout the score's blocks and staves keep the places the file gives
    // them (a recognition result, built where its pages have their systems and staves).
    CDravelDoc* openDocument(const std::string& givenPath, bool keepPageLayout);
    void idlePass();
    bool processCommandLine();
    void releaseAll();

    AppEnvironment env_;
    ShellFolders folders_;
    std::string profilePath_;
    std::unique_ptr<platform::ui::MessagePresenter> ownPresenter_;
    std::unique_ptr<FileChooser> ownChooser_;
    std::unique_ptr<HelpOpener> ownHelp_;
    FileChooser* chooser_ = nullptr;
    HelpOpener* help_ = nullptr;
    std::unique_ptr<platform::gdi::QtFontEngine> fonts_;
    std::unique_ptr<QObject> eventFilter_;
    std::unique_ptr<QObject> actionOwner_;
    std::unique_ptr<CommandActions> actions_;
    std::unique_ptr<IdleDriver> idle_;
    std::unique_ptr<InstanceGuard> instance_;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<CMainFrame> mainFrame_;
    std::vector<std::unique_ptr<CDravelDoc>> documents_;
    std::unique_ptr<RecognitionAppLinks> recognitionLinks_;
    std::unique_ptr<WizardScanner> scanner_;
    bool libraryAttached_ = false;
    bool settingsLoaded_ = false;
    bool firstIdleDone_ = false;
    bool exited_ = false;
    int exitCode_ = 0;
};

}  // namespace partivona
