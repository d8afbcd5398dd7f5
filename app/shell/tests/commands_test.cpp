// Command routing, the application's commands, the idle pass and the key pre-translation.
#include <QAction>
#include <QDialog>
#include <QKeyEvent>
#include <QMdiArea>
#include <QTest>
#include <QTimer>

#include "app/shell/command_actions.h"
#include "app/shell/command_target.h"
#include "app/shell/controls/frame_controls.h"
#include "app/shell/font_bar.h"
#include "app/shell/rulers.h"
#include "app/shell/view_footer.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "app/shell/tests/program_fixture.h"
#include "platform/ui/command_ids.h"

namespace partivona::testing {
namespace {

using namespace platform::ui;

// A target whose tables a test fills, recording what ran.
class Target : public CCmdTarget {
public:
    explicit Target(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
    void handles(CommandId first, CommandId last) {
        onCommandRange(first, last, [this](CommandId id) { log_->push_back(name_ + ":" + std::to_string(id)); });
    }
    void updates(CommandId id, bool enable, int check = 0) {
        onUpdate(id, [enable, check](CCmdUI& ui) {
            ui.Enable(enable);
            ui.SetCheck(check);
        });
    }

private:
    std::string name_;
    std::vector<std::string>* log_;
};

TEST(CommandRouting, FirstHandlerAlongTheRouteRunsFirstUpdaterDecides) {
    std::vector<std::string> log;
    Target view("view", &log), doc("doc", &log), child("child", &log), frame("frame", &log), app("app", &log);
    view.handles(10, 10);
    doc.handles(10, 20);
    app.handles(10, 30);
    frame.updates(20, false);
    child.updates(30, true, 1);
    app.updates(20, true);
    const CommandRoute route = {&view, &doc, nullptr, &child, &frame, &app};

    struct Case {
        CommandId id;
        bool routed;
        std::string ranBy;
        bool enabled;
        int checked;
    };
    const Case cases[] = {
        {10, true, "view:10", true, 0},   // handled by the first target, no updater: enabled
        {15, true, "doc:15", true, 0},    // a range entry
        {20, true, "doc:20", false, 0},   // the frame's updater comes before the application's
        {30, true, "app:30", true, 1},    // an updater on the way, the handler at the end
        {40, false, "", false, 0},        // nobody handles it: disabled
    };
    for (const Case& c : cases) {
        log.clear();
        EXPECT_EQ(RouteCommand(route, c.id), c.routed) << c.id;
        EXPECT_EQ(log.empty() ? std::string() : log.front(), c.ranBy) << c.id;
        const CCmdUI ui = RouteUpdate(route, c.id);
        EXPECT_EQ(ui.enabled(), c.enabled) << c.id;
        EXPECT_EQ(ui.checked(), c.checked) << c.id;
    }
    // Without the document on the route, 15 has no handler left.
    EXPECT_FALSE(RouteUpdate({&view, &child, &frame}, 15).enabled());
}

TEST(CommandRouting, AHandlerMayEndItsOwnTarget) {
    // A command that closes what handles it (a document closing itself).
    class Closing : public CCmdTarget {
    public:
        explicit Closing(std::unique_ptr<Closing>* owner) {
            onCommand(5, [owner](CommandId) { owner->reset(); });
        }
    };
    std::unique_ptr<Closing> target;
    target = std::make_unique<Closing>(&target);
    EXPECT_TRUE(RouteCommand({target.get()}, 5));
    EXPECT_EQ(target, nullptr);
}

using AppCommandTest = ProgramTest;

TEST_F(AppCommandTest, OneActionPerCommandUpdatedByTheIdlePass) {
    ASSERT_TRUE(start());
    CommandActions& actions = app->actions();
    EXPECT_EQ(actions.action(ID_FILE_OPEN), actions.action(ID_FILE_OPEN));
    settle();
    struct Case {
        CommandId id;
        bool enabled;
        bool enabledWhilePlaying;
    };
    const Case cases[] = {
        {ID_APP_ABOUT, true, true},         {ID_OPEN_TEMPLATE, true, false}, {ID_HELP_CONTENTS, true, true},
        {ID_NEW_SCORE, true, true},         {ID_FILE_NEW, true, true},       {ID_FILE_OPEN, true, false},
        {ID_FILE_PRINT_SETUP, true, true},
        {ID_LOAD_PAGE_IMAGES, true, true},    // refused by its handler while playing
        {ID_RECOGNITION_WIZARD, true, true},  // refused by its handler while playing
    };
    for (const Case& c : cases) EXPECT_EQ(actions.action(c.id)->isEnabled(), c.enabled) << c.id;
    // Playback starts (something happens in the loop): the next pass disables what playing forbids.
    CKvCtrlTool::m_fPlaying = 1;
    QCoreApplication::postEvent(app->mainFrame(), new QEvent(QEvent::User));
    settle();
    for (const Case& c : cases) EXPECT_EQ(actions.action(c.id)->isEnabled(), c.enabledWhilePlaying) << c.id;
    // A disabled command is not run, from a menu or a key.
    EXPECT_FALSE(app->DispatchCommand(ID_FILE_OPEN));
    EXPECT_TRUE(chooser.requests.empty());
}

TEST_F(AppCommandTest, IdlePassOncePerTurnOfTheLoop) {
    ASSERT_TRUE(start());
    settle();
    IdleDriver& idle = *app->idleDriver();
    const int before = idle.passes();
    QObject target;
    for (int i = 0; i < 10; ++i) QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(idle.passes(), before + 1);
    // Nothing happens: no pass.
    QCoreApplication::processEvents();
    EXPECT_EQ(idle.passes(), before + 1);
    // The pass found the active score view.
    EXPECT_EQ(appContext().pCurScoreView, app->mainFrame()->MDIGetActive()->GetScoreView());
}

// The program with the bars a person sees (tool, status, colour and font bars, rulers, footer), shown.
class IdleWindowTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        registerFrameControls(
            services, [this] { return app ? app->mainFrame() : nullptr; },
            [this](CommandId id) { app->DispatchCommand(id); });
        registerFontBar(services, [this] { return app ? app->mainFrame() : nullptr; });
        registerViewFooter(services);
        services.view.makeRuler = makeRulerBar;
        ASSERT_TRUE(start({kSample.string()}));
        app->mainFrame()->resize(1000, 700);
        app->mainFrame()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainFrame()));
        settle();
    }
};

// Counts the paint events of every widget.
class PaintCounter : public QObject {
public:
    PaintCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST_F(IdleWindowTest, AnUntouchedWindowRunsAFewIdlePassesAndPaintsLittle) {
    // The frame's timer (300 ms) and the caret's blink (700 ms) run an idle pass each; nothing else happens.
    constexpr int kWatchMs = 2000;
    constexpr int kMostPasses = 20;
    constexpr int kMostPaints = 60;
    QTest::qWait(300);  // what start-up left to draw
    IdleDriver& idle = *app->idleDriver();
    const int before = idle.passes();
    PaintCounter counter;
    QTest::qWait(kWatchMs);
    EXPECT_LE(idle.passes() - before, kMostPasses);
    EXPECT_LE(counter.paints, kMostPaints);
    // Input still brings a pass that updates the commands.
    const int settled = idle.passes();
    QTest::keyClick(app->mainFrame()->ActiveScoreView(), Qt::Key_Tab);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_GT(idle.passes(), settled);
}

TEST_F(AppCommandTest, FileOpenAndTemplateOpenKeepTheirFolders) {
    ASSERT_TRUE(start());
    const fs::path mixed = root_ / "My Scores" / "Mixed";
    fs::create_directories(mixed);
    fs::copy_file(kSample, mixed / "a.ZMF");
    fs::copy_file(kSample, mixed / "b.zmf");
    chooser.answers.push_back({(mixed / "a.ZMF").string(), (mixed / "b.zmf").string()});
    EXPECT_TRUE(app->DispatchCommand(ID_FILE_OPEN));
    ASSERT_EQ(chooser.requests.size(), 1u);
    const FileRequest& open = chooser.requests[0];
    EXPECT_EQ(open.mode, FileRequest::Mode::OpenMany);
    EXPECT_EQ(open.filter, findString(IDS_OPEN_FILTER));
    EXPECT_EQ(open.defaultExtension, "zmf");
    EXPECT_EQ(open.folder, (kProgramDir / "Sample").string());
    EXPECT_EQ(app->documents().size(), 3u);  // the new score and both files
    EXPECT_EQ(app->m_strSampleDir, mixed.string());  // never changed in case
    EXPECT_TRUE(app->IsDocumentOpen((mixed / "a.ZMF").string()));
    EXPECT_FALSE(app->IsDocumentOpen((mixed / "A.zmf").string()));
    // Opening an open path again brings its document back instead of a second one.
    EXPECT_EQ(app->OpenDocumentFile((mixed / "b.zmf").string()), app->documents().back().get());
    EXPECT_EQ(app->documents().size(), 3u);

    chooser.answers.push_back({kTemplate.string()});
    EXPECT_TRUE(app->DispatchCommand(ID_OPEN_TEMPLATE));
    ASSERT_EQ(chooser.requests.size(), 2u);
    EXPECT_EQ(chooser.requests[1].folder, (kProgramDir / "Template").string());
    EXPECT_EQ(chooser.requests[1].defaultExtension, "tpl");
    EXPECT_EQ(chooser.requests[1].filter, findString(IDS_TEMPLATE_FILTER));
    EXPECT_TRUE(app->documents().back()->GetPathName().empty());  // a template opens untitled
    // The template folder is its own: File Open did not move it.
    chooser.answers.push_back({});
    app->DispatchCommand(ID_OPEN_TEMPLATE);
    EXPECT_EQ(chooser.requests[2].folder, (kProgramDir / "Template").string());
    EXPECT_EQ(app->documents().size(), 4u);  // a cancelled dialog opens nothing
}

TEST_F(AppCommandTest, HelpNewScorePrintSetupAndExit) {
    ASSERT_TRUE(start());
    app->newScoreFlag = 0;
    EXPECT_TRUE(app->DispatchCommand(ID_HELP_CONTENTS));
    EXPECT_EQ(help.topics, std::vector<std::string>{"partivona.htm"});
    app->newScoreFlag = 5;
    EXPECT_TRUE(app->DispatchCommand(ID_NEW_SCORE));
    EXPECT_EQ(app->newScoreFlag, 0);  // raised by the command, taken by the plain new score
    EXPECT_EQ(app->documents().size(), 2u);
    EXPECT_EQ(app->documents().back()->GetTitle(), "Score2");
    EXPECT_TRUE(app->DispatchCommand(ID_FILE_PRINT_SETUP));
    EXPECT_EQ(printSetups, 1);
    CKvCtrlTool::m_fPlaying = 1;  // the wizard is refused while playing: nothing opens
    EXPECT_TRUE(app->DispatchCommand(ID_RECOGNITION_WIZARD));
    CKvCtrlTool::m_fPlaying = 0;
    EXPECT_EQ(app->documents().size(), 2u);
    EXPECT_TRUE(app->DispatchCommand(ID_APP_EXIT));
    settle();
    EXPECT_TRUE(app->documents().empty());
}

TEST_F(AppCommandTest, AboutBoxRunsModally) {
    ASSERT_TRUE(start());
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = true;
        box->accept();
    });
    EXPECT_TRUE(app->DispatchCommand(ID_APP_ABOUT));
    EXPECT_TRUE(seen);
    EXPECT_EQ(appContext().aboutText, findString(IDS_ABOUT_TEXT));
}

// Keys: the accelerators of the main frame, with the pass flag at 0 while the score view's key is dispatched.
class KeyTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_TRUE(start());
        frame = app->mainFrame();
        frame->show();
        QApplication::setActiveWindow(frame);
        view = frame->MDIGetActive()->GetScoreView();
        settle();
    }
    // The pass flag while File Open's dialog is asked for.
    int passDuringOpen(QWidget* focus) {
        focus->setFocus();
        settle();
        int pass = -1;
        chooser.answers.clear();
        const std::size_t before = chooser.requests.size();
        QTimer probe;
        QTest::keyClick(focus, Qt::Key_O, Qt::ControlModifier);
        if (chooser.requests.size() == before + 1) pass = lastPass;
        EXPECT_LE(chooser.requests.size(), before + 1) << "a key dispatched twice";
        return pass;
    }

    CMainFrame* frame = nullptr;
    CDravelView* view = nullptr;
    int lastPass = -1;
};

class PassRecordingChooser : public FileChooser {
public:
    explicit PassRecordingChooser(RecordingFileChooser& inner, int& pass) : inner_(inner), pass_(pass) {}
    std::vector<std::string> choose(const FileRequest& request, QWidget* parent) override {
        pass_ = appContext().acceleratorPass;
        return inner_.choose(request, parent);
    }

private:
    RecordingFileChooser& inner_;
    int& pass_;
};

TEST_F(KeyTest, ScoreViewKeysGoThroughTheAcceleratorPassOnce) {
    stop();
    PassRecordingChooser recorder(chooser, lastPass);
    AppEnvironment env = environment({});
    env.chooser = &recorder;
    app = std::make_unique<CDravelApp>(std::move(env));
    ASSERT_TRUE(app->InitInstance());
    frame = app->mainFrame();
    frame->show();
    QApplication::setActiveWindow(frame);
    view = frame->MDIGetActive()->GetScoreView();
    settle();

    EXPECT_EQ(passDuringOpen(view), 0);
    EXPECT_EQ(chooser.requests.size(), 1u);
    EXPECT_EQ(passDuringOpen(frame->mdiArea()), 1);
    EXPECT_EQ(chooser.requests.size(), 2u);
    EXPECT_EQ(appContext().acceleratorPass, 1);
    // Ctrl+Alt+A belongs to the main frame: taken, nothing else happens.
    const std::size_t documents = app->documents().size();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(app->documents().size(), documents);
    // Ctrl+N makes a new score.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(app->documents().size(), documents + 1);
}

TEST_F(KeyTest, ExitClosesTheFrameWithItsDocuments) {
    app->OnFileNew();
    EXPECT_EQ(app->documents().size(), 2u);
    EXPECT_TRUE(app->DispatchCommand(ID_APP_EXIT));
    settle();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(app->documents().empty());
}

TEST_F(KeyTest, F1InADialogAsksTheDialogForHelp) {
    class HelpDialog : public QDialog, public ContextHelpTarget {
    public:
        void OnHelpCommand() override { ++asked; }
        int asked = 0;
    };
    HelpDialog dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    dialog.setFocus();
    settle();
    QTest::keyClick(&dialog, Qt::Key_F1);
    EXPECT_EQ(dialog.asked, 1);
    // F1 in the main frame opens nothing here.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F1);
    EXPECT_TRUE(help.topics.empty());
}

}  // namespace
}  // namespace partivona::testing
