// The application started in process, headless: a temporary data folder (and, when a test asks, a program
// folder of its own with chosen bundles), a recording message presenter, file chooser and help opener; the
// frame is never shown.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <QCoreApplication>
#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include "app/shell/app_context.h"
#include "app/shell/dravel_app.h"
#include "app/shell/command_actions.h"
#include "app/shell/file_chooser.h"
#include "app/shell/frame_windows.h"
#include "app/shell/help_opener.h"
#include "engine/model/kv_ctrl_tool.h"
#include "platform/ui/message_box.h"

namespace partivona::testing {

namespace fs = std::filesystem;

inline const fs::path kProgramDir = PARTIVONA_PROGRAM_DIR;
inline const fs::path kSample = kProgramDir / "Sample" / "Minuet.zmf";
inline const fs::path kTemplate = kProgramDir / "Template" / "Piano.tpl";

// The whole content of a file (empty when it cannot be read).
inline std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "partivona-program-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        data_ = root_ / "data";
        fs::create_directories(data_);
        program_ = kProgramDir;
    }

    void TearDown() override {
        stop();
        CKvCtrlTool::m_fPlaying = 0;
        CKvCtrlTool::m_fAutoLoad = 0;
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // New, empty folders (for a table of starts in one test).
    void freshFolders() {
        TearDown();
        SetUp();
        presenter.shown.clear();
    }

    AppEnvironment environment(std::vector<std::string> arguments) {
        AppEnvironment env;
        env.programFolder = program_.string();
        env.dataFolder = data_.string();
        env.programFile = (kProgramDir / "partivona").string();
        env.arguments = std::move(arguments);
        env.presenter = &presenter;
        env.chooser = &chooser;
        env.help = &help;
        env.printSetup = [this](QPrinter&, QWidget*) {
            ++printSetups;
            return true;
        };
        env.printDialog = [this](QPrinter&, QWidget*) {
            ++printDialogs;
            return false;
        };
        // The preview runs and is closed as soon as it has drawn its pages.
        env.previewShown = [this](QDialog& dialog) {
            ++previewed;
            QTimer::singleShot(0, &dialog, &QDialog::accept);
        };
        env.showWindow = false;
        env.services = services;
        return env;
    }

    bool start(std::vector<std::string> arguments = {}) {
        app = std::make_unique<CDravelApp>(environment(std::move(arguments)));
        return app->InitInstance();
    }

    void stop() {
        if (!app) return;
        app->ExitInstance();
        app.reset();
    }

    // A program folder whose bundles are the given files (name, source), beside the real folder's other parts.
    void useProgramFolder(const std::vector<std::pair<std::string, fs::path>>& bundles) {
        program_ = root_ / "program";
        fs::create_directories(program_);
        for (const char* part : {"fonts", "Drum", "Sample", "Template"}) fs::create_directory_symlink(kProgramDir / part, program_ / part);
        for (const auto& [name, source] : bundles) fs::create_symlink(source, program_ / name);
    }

    void writeData(const std::string& relative, const std::string& text) {
        fs::create_directories((data_ / relative).parent_path());
        std::ofstream(data_ / relative, std::ios::binary) << text;
    }

    // Lets the event loop run its turns (idle passes included).
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            // Windows closed in the turn go as the loop would let them.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Opens the main frame's menu of that title and clicks the command's item, as a person does (the frame
    // is shown).
    void clickMenuItem(const QString& title, CommandId id) {
        CMainFrame& frame = *app->mainFrame();
        QMenu* menu = nullptr;
        for (QAction* entry : frame.menuBar()->actions())
            if (entry->menu() && entry->text() == title) menu = entry->menu();
        ASSERT_NE(menu, nullptr) << title.toStdString();
        QAction* item = app->actions().action(id);
        menu->popup(frame.mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        ASSERT_TRUE(item->isEnabled()) << id;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        settle();
    }

    std::vector<std::string> shownTexts() const {
        std::vector<std::string> texts;
        for (const auto& m : presenter.shown) texts.push_back(m.text);
        return texts;
    }

    fs::path root_;
    fs::path data_;
    fs::path program_;
    platform::ui::RecordingMessagePresenter presenter;
    RecordingFileChooser chooser;
    RecordingHelpOpener help;
    DocServices services;  // what the documents reach through their seams
    int printSetups = 0;
    int printDialogs = 0;
    int previewed = 0;
    std::unique_ptr<CDravelApp> app;
};

}  // namespace partivona::testing
