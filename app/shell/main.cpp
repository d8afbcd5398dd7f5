// The program Partivona.
//
//   partivona [options] [file ...]
//
// Opens the files (a new score when none is named). A second start with the same data folder hands its
// files to the running program and ends.
//   --screenshot FILE   after the first idle pass, writes the screen (or, where the platform cannot grab the
//                       screen, the main window) to FILE as PNG and ends
//   --exit-after-idle   ends after the first idle pass
// With either switch every message box is answered by its default button and file dialogs are cancelled,
// so the program runs without a person (tests, a machine without a display under xvfb-run).

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QPixmap>
#include <QScreen>
#include <QTranslator>
#include <QWindow>

#include "app/editing/dialogs/drum_setup_dlg.h"
#include "app/editing/dialogs/editing_seams.h"
#include "app/editing/dialogs/register_dialogs.h"
#include "app/editing/chord_sel_dlg.h"
#include "app/editing/rtm_sel_dlg.h"
#include "app/editing/palette_panels.h"
#include "app/frontend/translation.h"
#include "app/editing/score_edit.h"
#include "app/editing/score_edit_ghosts.h"
#include "app/editing/part_panel.h"
#include "app/playback/enc_import/dlg_anc_to_kvc.h"
#include "app/playback/smf_import/register_midi_import.h"
#include "app/playback/smf_import/smf_import_seams.h"
#include "app/shell/app_context.h"
#include "app/shell/controls/frame_controls.h"
#include "app/shell/font_bar.h"
#include "app/shell/guarded_application.h"
#include "app/shell/view_footer.h"
#include "app/shell/dravel_app.h"
#include "app/shell/dravel_view.h"
#ifdef PARTIVONA_SANE_SCANNER
#include "app/frontend/sane_scanner.h"
#endif
#include "app/shell/dravel_doc.h"
#include "engine/editing/kv_doc.h"
#include "platform/core/heap_reuse.h"
#include "app/shell/file_chooser.h"
#include "app/shell/frame_windows.h"
#include "app/shell/rulers.h"
#include "app/shell/image_view.h"
#include "app/shell/rerecognition.h"
#include "app/shell/thumb_list.h"
#include "platform/core/ini_profile.h"
#include "platform/core/paths.h"
#include "platform/ui/message_box.h"
#if PARTIVONA_PLAYBACK
#include <filesystem>

#include "app/playback/melody_dialog.h"
#endif

namespace {

constexpr int kExposeWaitMs = 3000;

// Answers every box with its default button and shows it on the standard error stream.
class DefaultAnswerPresenter : public platform::ui::MessagePresenter {
public:
    int present(const platform::ui::Message& message) override {
        std::fprintf(stderr, "%s: %s\n", message.caption.c_str(), message.text.c_str());
        return platform::ui::defaultAnswer(message.style);
    }
};

bool saveScreenshot(partivona::CMainFrame* frame, const QString& path) {
    if (!frame) return false;
    // Wait (bounded) until the window is on the screen and painted.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kExposeWaitMs && !(frame->windowHandle() && frame->windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    QPixmap picture;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        if (QScreen* screen = frame->screen()) picture = screen->grabWindow(0);
    if (picture.isNull()) picture = frame->grab();
    return !picture.isNull() && picture.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
    platform::KeepFreedHeapForReuse();  // recognition works page after page
    partivona::GuardedApplication qapp(argc, argv);
    // The texts are English; a Japanese locale shows them in Japanese.
    QTranslator translation;
    if (partivona::LoadTranslation(translation, QLocale())) QCoreApplication::installTranslator(&translation);
    QString screenshot;
    bool exitAfterIdle = false;
    std::vector<std::string> arguments;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--screenshot") && i + 1 < args.size()) {
            screenshot = args[++i];
        } else if (args[i] == QLatin1String("--exit-after-idle")) {
            exitAfterIdle = true;
        } else {
            arguments.push_back(args[i].toStdString());
        }
    }

    partivona::AppEnvironment env = partivona::AppEnvironment::forProcess(arguments);
    DefaultAnswerPresenter unattended;
    partivona::RecordingFileChooser noFiles;
    const bool headless = exitAfterIdle || !screenshot.isEmpty();
    if (headless) {
        env.presenter = &unattended;
        env.chooser = &noFiles;
    }
    int code = 0;
    partivona::CDravelApp* appPointer = nullptr;
    if (headless) {
        env.afterFirstIdle = [&] {
            if (!screenshot.isEmpty()) {
                if (saveScreenshot(appPointer ? appPointer->mainFrame() : nullptr, screenshot)) {
                    std::printf("%s\n", qPrintable(screenshot));
                } else {
                    std::fprintf(stderr, "partivona: the screenshot could not be written to %s\n", qPrintable(screenshot));
                    code = 1;
                }
            }
            QCoreApplication::exit(code);
        };
    }
    // What the editing dialogs and the part panel use, made before the application so that it outlives their
    // windows.
    const platform::IniProfile devices(platform::joinPath(env.programFolder, "DEVICES/DEV1.INI"));
    partivona::PitchOps pitchOps;
    partivona::PartListOps partOps;
    partivona::SmfImportOps smfImportOps;
    partivona::ScoreGhostTemplates ghostTemplates;
    partivona::CDravelApp app(std::move(env));
    appPointer = &app;

    partivona::DocServices& services = partivona::appContext().services;
    partivona::EditingDialogHost editingHost;
    editingHost.profilePath = [&app] { return app.profilePath(); };
    editingHost.help = [&app] { return app.helpOpener(); };
    // Staves of open scores follow their tables when the drum map editor moves them.
    auto repoint = [&app](const std::vector<int>& moved) {
        for (const auto& doc : app.documents())
            if (doc) partivona::repointDrumStaves(doc->engine(), moved, app.drumTables.tables());
    };
    // The drum map editor for one drum staff, and for every table from the main frame.
    editingHost.drumTables = [&app, repoint](CKvDoc& doc, int table, bool second, QWidget* owner) -> std::optional<int> {
        partivona::CDlgDrumSetup dialog(&doc, 0, app.drumTables, app.drumTables.settings, owner);
        dialog.tablesMoved = repoint;
        dialog.setHelp(app.helpOpener());
        dialog.setFileChooser(&app.fileChooser());
        dialog.setCurrentTable(table);
        dialog.setSecondKind(second);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.currentTable();
    };
    services.frame.runDrumSetup = [&app, repoint] {
        partivona::CDlgDrumSetup dialog(nullptr, 1, app.drumTables, app.drumTables.settings, nullptr);
        dialog.tablesMoved = repoint;
        dialog.setHelp(app.helpOpener());
        dialog.setFileChooser(&app.fileChooser());
        dialog.exec();
    };
    partivona::registerEditingDialogs(services, pitchOps, editingHost);
    partivona::registerScoreEdit(services);
    services.frame.dragTemplates = &ghostTemplates;
    partivona::registerMidiImport(services, smfImportOps, [&app]() -> QWidget* { return app.mainFrame(); });
    partivona::registerEncoreProgress(services, [&app]() -> QWidget* { return app.mainFrame(); });
    partivona::registerFrameControls(
        services, [&app] { return app.mainFrame(); }, [&app](partivona::CommandId id) { app.DispatchCommand(id); });
    services.view.makeRuler = partivona::makeRulerBar;
    partivona::registerViewFooter(services);
    partivona::registerFontBar(services, [&app] { return app.mainFrame(); });
    partivona::registerPalette(services, [&app] { return app.mainFrame(); });
    partivona::registerChordPicker(services, [&app] { return app.mainFrame(); });
    partivona::registerRhythmPicker(services, [&app] { return app.mainFrame(); });
    auto activeDocument = [&app]() -> partivona::CDravelDoc* {
        const partivona::CMainFrame* frame = app.mainFrame();
        const partivona::CChildFrame* child = frame ? frame->MDIGetActive() : nullptr;
        return child ? child->GetDocument() : nullptr;
    };
    services.frame.makePartPanel = [&](QWidget& frame) -> std::unique_ptr<partivona::PartPanel> {
        partivona::PartPanelFrame panelFrame;
        panelFrame.activeDocument = activeDocument;
        panelFrame.command = [activeDocument](std::uint32_t command) {
            if (partivona::CDravelDoc* doc = activeDocument()) doc->OnCommand(command);
        };
        panelFrame.accelerator = [&app](std::uint32_t command) { app.DispatchCommand(command); };
        // The document that plays, when one does.
        auto playing = [&app]() -> partivona::CDravelDoc* {
            const partivona::CMainFrame* main = app.mainFrame();
            partivona::CDravelDoc* doc = main ? main->playingDocument : nullptr;
            return doc && doc->sequencerRunning() ? doc : nullptr;
        };
        partivona::PartListHost host;
        host.playing = [playing] { return playing() != nullptr; };
        host.sequencer = [activeDocument, playing]() -> partivona::ScoreSequencer* {
            partivona::CDravelDoc* doc = activeDocument();
            partivona::CDravelDoc* other = playing();
            return doc && (!other || other == doc) ? doc->sequencer() : nullptr;
        };
        host.scoreChanged = [activeDocument](bool namesChanged) {
            partivona::CDravelDoc* doc = activeDocument();
            if (!doc) return;
            if (namesChanged) doc->IndentForStaffNames();
            doc->UpdateScoreView(true);
        };
        return std::make_unique<partivona::CDlgPartSetLite>(partOps, &devices, std::move(host), panelFrame, &frame);
    };
    // The page image view in the splitter's second row, and scanned pages to the document.
    services.view.makeImageView = [](partivona::CChildFrame& frame) -> QWidget* { return new partivona::CImageView(frame); };
    // The thumbnail bar of every child frame, and re-recognition of the page images it shows.
    partivona::registerThumbnailBar(services);
    // A page added by a batch rebinds the view's score editor.
    partivona::registerReRecognition(services, [](partivona::CDravelView& view) {
        if (auto* edit = dynamic_cast<partivona::CScoreEdit*>(view.editController())) edit->Attach(&view);
    });
    services.view.showPageImage = [](partivona::CDravelDoc& document, int page) {
        if (document.m_bImagesLinked) document.SelectPageImageWithThumbnail(page);
    };
    services.frame.addScannedPageImage = [](partivona::CDravelDoc& doc, const QImage& image) { doc.AddScannedPageImage(image); };
    // Automatic chord naming: one undo step for the whole run.
    services.frame.autoChordNaming = [](partivona::CDravelDoc& doc, int variant) {
        CKvDoc& engine = doc.engine();
        engine.ResetBackup();
        engine.ObjectBackup(0);
        engine.m_AutoCodeName.Open(&engine);
        engine.m_AutoCodeName.Process(variant);
        engine.m_AutoCodeName.Close();
    };
#ifdef PARTIVONA_SANE_SCANNER
    // The scanner of the frame's scan commands (the wizard's, over SANE): each page goes to the active score.
    struct FrameScanner : partivona::ScannerSource {
        partivona::CDravelApp& app;
        explicit FrameScanner(partivona::CDravelApp& a) : app(a) {}
        bool IsEnabled() const override {
            auto* scanner = dynamic_cast<partivona::SaneScanner*>(app.wizardScanner());
            return scanner && scanner->IsEnabled();
        }
    };
    static FrameScanner frameScanner(app);
    services.frame.scanner = &frameScanner;
    services.frame.chooseScanner = [&app] {
        if (partivona::WizardScanner* scanner = app.wizardScanner()) scanner->ChooseSource();
    };
    services.frame.beginScan = [&app] {
        partivona::WizardScanner* scanner = app.wizardScanner();
        if (!scanner) return false;
        scanner->onImageReceived = [&app](const platform::image::Image& image) {
            if (partivona::CMainFrame* frame = app.mainFrame())
                frame->OnImageReceived(QImage(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height,
                                              image.width * 4, QImage::Format_ARGB32)
                                           .copy());
        };
        return scanner->BeginAcquire();
    };
#endif
#if PARTIVONA_PLAYBACK
    // The MIDI controls: the module beside the program, else the one this build made.
    {
        std::string module = platform::joinPath(app.environment().programFolder, "libplindor.so");
#ifdef PARTIVONA_PLINDOR_MODULE
        if (!std::filesystem::exists(module)) module = PARTIVONA_PLINDOR_MODULE;
#endif
        partivona::EnsureMidiControlsRegistered(module);
    }
    partivona::InstallProgramPlayback(services);
#endif
    if (!app.InitInstance()) {
        app.ExitInstance();
        return app.exitCode();
    }
    const int loop = qapp.exec();
    const int exit = app.ExitInstance();
    return loop != 0 ? loop : exit;
}
