// The recognition wizard offscreen: its pages, the run over real image files through the worker and the
// recognition frame with scripted stages (scripted_recognition.h), the result file, the thumbnail drawing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QDialogButtonBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QTreeWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/frontend/error_dlg.h"
#include "app/frontend/frontend_state.h"
#include "app/frontend/kv_wizard.h"
#ifdef PARTIVONA_SANE_SCANNER
#include "app/frontend/sane_scanner.h"
#include "platform/scan/tests/sane_test_config.h"
#endif
#include "app/frontend/recognition_result.h"
#include "app/frontend/tests/qt_test_environment.h"
#include "app/frontend/tests/scripted_recognition.h"
#include "app/frontend/thumb_list.h"
#include "app/frontend/translation.h"
#include "app/shell/score_file.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_page.h"
#include "engine/render/score_view.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"
#include "platform/image/image_kit.h"
#include "platform/image/qt_image_file.h"
#include "platform/ui/message_box.h"
#include "recognition/frame/pattern_data.h"

namespace {

using namespace partivona;
using partivona::testing::RecognitionScript;
using partivona::testing::ScriptedRun;

using QtEnvironment = partivona::testing::QtTestEnvironment<QApplication>;
// GoogleTest takes ownership of the environment, hence the bare new. The constant exists for its
// initialiser, which registers the environment before the tests are run.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment("app_wizard_tests"));

bool pumpUntil(const std::function<bool()>& done) {
    return partivona::testing::pumpUntil(done, partivona::testing::kHangSeconds);
}

// Answers every error dialog that opens with OK or Cancel, ticking its check box first when asked.
class ErrorDialogAnswers : public QObject {
public:
    // An error dialog is modal, so the test body cannot click it while it is open; the timer still
    // fires in the dialog's event loop and does the clicking there. The object has to be alive on
    // the GUI thread for as long as dialogs may open. A dialog is counted once because the button
    // click closes it before the next 20 ms tick.
    ErrorDialogAnswers() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = dynamic_cast<CErrorDlg*>(QApplication::activeModalWidget());
            if (!dialog) return;
            ++shown;
            // The box is ticked before the button is clicked, since the button ends the dialog and
            // its state is read by then.
            if (tick) dialog->suppressBox()->click();
            dialog->findChild<QDialogButtonBox*>()->button(cancel ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok)->click();
        });
        timer_.start();
    }
    int shown = 0;
    bool cancel = false;
    bool tick = false;

private:
    QTimer timer_;
};

// Gives each test a fresh state, a script for the recognition stages, a temporary folder and
// canned answers for file dialogs and message boxes. A test fills script_ and fileAnswers first,
// drives the wizard through its pages and then reads handOver_, messages_ and the files in dir_.
// The run itself goes through a worker, so its outcome has to be awaited with pumpUntil.
class Wizard : public ::testing::Test {
protected:
    void SetUp() override {
        QtEnvironment::useForEngine();
        platform::ui::uiContext().presenter = &messages_;
        state_.reset();
        pattern_.assign(recognition::kPatternBufferBytes, 0);
        state_.engine.PatternBuffer = pattern_;
        // The stage table keeps a pointer to script_, so each test points it at its own fixture
        // before a run can start.
        state_.stages = &partivona::testing::ScriptedStages(script_);
        // The process id and the test name together keep apart the folders of tests that run at
        // the same time in several processes.
        dir_ = std::filesystem::temp_directory_path() /
               ("wizard-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        env_.documentsFolder = [this] { return dir_.string(); };
        env_.openImageFiles = [this](QWidget*, const std::string& title, const std::string&) {
            openTitles.push_back(title);
            std::vector<std::string> answer;
            // Answers are used up in order, one per opened dialog. With none left the list comes
            // back empty, which stands for a cancelled dialog.
            if (!fileAnswers.empty()) {
                answer = fileAnswers.front();
                fileAnswers.erase(fileAnswers.begin());
            }
            return answer;
        };
        // A test makes a target count as open by storing its path in openDocument, which is read
        // at the time of the call.
        env_.isDocumentOpen = [this](const std::string& path) { return path == openDocument; };
    }
    void TearDown() override {
        // The wizard goes first because it works on state_, which is reset next. The presenter and
        // the screen device factory belong to the whole process: messages_ dies with this fixture,
        // so the pointer to it has to be cleared before the next test.
        wizard_.reset();
        state_.reset();
        platform::ui::uiContext().presenter = nullptr;
        quorbel::engineContext().makeScreenDC = nullptr;
        std::filesystem::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // A page image file with some ink.
    std::string page(const std::string& name, int width = 1200, int height = 1600) {
        platform::image::Image image = platform::image::makeImage(width, height);
        // Black lines at every 50th row from row 100: the default height of 1600 gets 30 of them,
        // from 100 to 1550. A page of 8 by 8 stays without ink, which is enough for tests that do
        // not recognise it.
        for (int y = 100; y < height; y += 50)
            for (int x = 0; x < width; ++x) image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = 0xFF000000u;
        const std::string file = path(name);
        EXPECT_TRUE(platform::image::SaveImageFile(file, image, platform::image::ImageType::Png));
        return file;
    }
    CKvWizard& make() {
        // A second call builds the new wizard before the assignment destroys the old one, so
        // references to the old one end here.
        wizard_ = std::make_unique<CKvWizard>(state_, env_, handOver_);
        wizard_->show();
        return *wizard_;
    }
    // Source page -> files -> file page -> target page.
    CKvWizard& toTarget(const std::vector<std::string>& files) {
        CKvWizard& w = make();
        w.m_pageSource->filesButton->click();
        // The answer has to be queued before Next is clicked, because leaving the source page by
        // the files road opens the file dialog.
        fileAnswers.push_back(files);
        w.clickNext();
        // EXPECT is used here because the ASSERT macros return without a value and cannot stand in
        // a function that returns one.
        EXPECT_EQ(w.activePage(), w.m_pageFileSelect);
        w.clickNext();
        EXPECT_EQ(w.activePage(), w.m_pageTarget);
        return w;
    }
    bool runToEnd(CKvWizard& w) {
        // Next on the target page starts the run and returns at once; the pages move on only while
        // events are processed, and the complete page marks the end.
        w.clickNext();
        return pumpUntil([&] { return w.activePage() == w.m_pageComplete; });
    }

    FrontendState state_;
    RecognitionScript script_;
    std::vector<std::uint8_t> pattern_;
    platform::ui::RecordingMessagePresenter messages_;
    std::filesystem::path dir_;
    WizardEnvironment env_;
    WizardHandOver handOver_;
#ifdef PARTIVONA_SANE_SCANNER
    std::unique_ptr<SaneScanner> scannerHolder_;  // outlives the wizard
#endif
    std::unique_ptr<CKvWizard> wizard_;
    std::vector<std::vector<std::string>> fileAnswers;
    std::vector<std::string> openTitles;
    std::string openDocument;
};

TEST_F(Wizard, OneImageWritesTheResultAndHandsItOver) {
    // The source image and the documents folder are both in dir_, so the expected target is the
    // image's name there with the extension changed to .zmf.
    CKvWizard& w = toTarget({page("song.png")});
    EXPECT_EQ(w.m_pageTarget->targetEdit->text().toStdString(), path("song.zmf"));
    ASSERT_TRUE(runToEnd(w));
    EXPECT_EQ(w.m_pageProgress->m_strCounter, "1/1");
    EXPECT_EQ(w.m_nImagesDone, 1);
    EXPECT_EQ(w.m_nFilesWritten, 1);
    EXPECT_EQ(w.m_pageComplete->imagesLabel->text(), "1");
    EXPECT_TRUE(w.finishButton()->isVisible());
    EXPECT_EQ(handOver_.resultPath, path("song.zmf"));
    EXPECT_EQ(handOver_.imagePaths, (std::vector<std::string>{path("song.png")}));
    EXPECT_EQ(handOver_.frameIndexes, (std::vector<std::uint32_t>{0}));

    // The result is read back from disk, so the checks below cover the written file and not just
    // the wizard's own counters.
    ScoreFileBlocks blocks;
    CKvDoc loaded;
    ASSERT_EQ(LoadScoreFile(path("song.zmf"), blocks, loaded, ScoreFileType::Zmf), 1);
    EXPECT_EQ(blocks.headerVersion(), 8246);
    EXPECT_EQ(loaded.GetPageNum(), 1);
    // The script's default of two systems per page comes back as two blocks.
    EXPECT_EQ(loaded.GetPage(0)->GetBlockNum(), 2);
    EXPECT_EQ(openTitles, (std::vector<std::string>{"Open Image Files"}));
}

// Every text a person reads in a window: titles, labels, buttons, list headers, fields.
QStringList shownTexts(const QWidget& window) {
    // findChildren leaves out the window itself, so its title is put in first. It also returns
    // hidden widgets, so the pages that are not in front are read as well.
    QStringList texts{window.windowTitle()};
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        texts << w->windowTitle();
        if (const auto* label = qobject_cast<const QLabel*>(w)) texts << label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(w)) texts << button->text();
        if (const auto* edit = qobject_cast<const QLineEdit*>(w)) texts << edit->text();
        if (const auto* tree = qobject_cast<const QTreeWidget*>(w))
            for (int column = 0; column < tree->columnCount(); ++column) texts << tree->headerItem()->text(column);
    }
    return texts;
}

bool hasCjk(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Works on single UTF-16 units: the first range holds CJK punctuation, kana and the common
        // ideographs, the second the full-width and half-width forms. 認, U+8A8D, falls in the
        // first.
        if ((u >= 0x3000 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF)) return true;
    }
    return false;
}

// The wizard speaks English; under a Japanese locale the program's translation gives its Japanese texts,
// through every page, the progress of a run and the error dialog.
TEST_F(Wizard, TextsAreEnglishAndJapaneseUnderAJapaneseLocale) {
    struct Case {
        const char* locale;
        bool translated;
        const char* title;
        const char* filesButton;
        const char* errorTitle;
    };
    const Case cases[] = {
        {"C", false, "Recognition Wizard", "Load image files", "Recognition Error"},
        {"ja_JP", true, "認識ウィザード", "画像ファイルを読み込む", "認識エラー"},
    };
    for (const Case& c : cases) {
        QTranslator translator;
        // The plain C locale is expected to load nothing, so false is the right answer there and
        // the translator is not installed.
        ASSERT_EQ(LoadTranslation(translator, QLocale(QString::fromLatin1(c.locale))), c.translated) << c.locale;
        // The translator has to be in place before the wizard is built, so that the texts set
        // during construction pass through it.
        if (c.translated) QCoreApplication::installTranslator(&translator);
        CKvWizard& w = toTarget({page(std::string(c.locale) + ".png")});
        // Texts are collected twice, on the target page and after the run, because labels change
        // on the way; the list holds copies, so the first set survives the change.
        QStringList texts = shownTexts(w);
        ASSERT_TRUE(runToEnd(w)) << c.locale;
        texts << shownTexts(w) << QString::fromStdString(w.m_pageProgress->m_strStep);
        CErrorDlg error(&w, 1, nullptr);
        texts << shownTexts(error);
        // The translator is a local of this loop pass and is taken out before the next locale has
        // its turn. The checks below read widgets that already received their texts.
        QCoreApplication::removeTranslator(&translator);

        EXPECT_EQ(w.windowTitle(), QString::fromUtf8(c.title)) << c.locale;
        EXPECT_EQ(w.m_pageSource->filesButton->text(), QString::fromUtf8(c.filesButton)) << c.locale;
        EXPECT_EQ(error.windowTitle(), QString::fromUtf8(c.errorTitle)) << c.locale;
        // In English not a single text may hold a CJK character. In Japanese one character
        // anywhere is enough, because file names and counters stay in Latin letters; the three
        // exact texts above carry the finer check.
        if (!c.translated)
            for (const QString& text : texts) EXPECT_FALSE(hasCjk(text)) << text.toStdString();
        else
            EXPECT_TRUE(hasCjk(texts.join(QString()))) << c.locale;
    }
}

TEST_F(Wizard, ThreePageTiffIsOneImageOfThreePages) {
    const std::string tiff = path("three.tif");
    std::filesystem::copy_file(std::string(PARTIVONA_SOURCE_DIR) + "/platform/image/tests/data/three_pages.tif", tiff);
    CKvWizard& w = toTarget({tiff});
    // Every bar value with the frame it was shown for, and the counter at each frame's end.
    std::vector<std::pair<int, int>> bars;
    // valueChanged is emitted only when the value really changes, so a repeated value leaves no
    // entry. The frame number is read in the same moment and tells which third of the bar the
    // value has to lie in.
    QObject::connect(w.m_pageProgress->m_wndImageBar, &QProgressBar::valueChanged,
                     [&](int v) { bars.emplace_back(w.m_nNextFrame, v); });
    std::vector<std::string> counters;
    QObject::connect(w.m_pageProgress->m_wndTotalBar, &QProgressBar::valueChanged,
                     [&](int) { counters.push_back(w.m_pageProgress->m_strCounter); });
    ASSERT_TRUE(runToEnd(w));
    EXPECT_EQ(handOver_.frameIndexes, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(handOver_.imagePaths.size(), 3u);
    EXPECT_EQ(w.m_nImagesDone, 1);
    EXPECT_EQ(w.m_pageProgress->m_strCounter, "1/1");
    for (const std::string& c : counters) EXPECT_EQ(c, "0/1") << "the counter moves only after the third frame";
    ASSERT_FALSE(bars.empty());
    for (const auto& [frame, value] : bars) {
        // Each frame owns 33 points of the bar: frame 1 may show 33 to 66, frame 2 66 to 99. A
        // negative frame number is counted as frame 0.
        const int f = std::max(frame, 0);
        EXPECT_GE(value, 33 * f) << frame;
        EXPECT_LE(value, 33 * f + 33) << frame;
    }
    // The last frame's full share, 99 / 3 = 33, on top of the 66 points of the two frames before
    // it, gives 99.
    EXPECT_EQ(bars.back().second, 99 / 3 + 66);
    ScoreFileBlocks blocks;
    CKvDoc loaded;
    ASSERT_EQ(LoadScoreFile(handOver_.resultPath, blocks, loaded, ScoreFileType::Zmf), 1);
    // One image in the counter, but three pages in the one result file.
    EXPECT_EQ(loaded.GetPageNum(), 3);
}

TEST_F(Wizard, FailedFirstImageShowsTheErrorAndTheSecondIsRecognised) {
    // The entries are used up in the order of the images: a.png fails, b.png is recognised.
    script_.runs = {ScriptedRun::Fail, ScriptedRun::Recognise};
    ErrorDialogAnswers answers;
    CKvWizard& w = toTarget({page("a.png"), page("b.png")});
    ASSERT_TRUE(runToEnd(w));
    EXPECT_EQ(answers.shown, 1);
    // Icon 3 marks the failed row and icon 2 the recognised one.
    EXPECT_EQ(w.m_pageProgress->rowIcon(0), 3);
    EXPECT_EQ(w.m_pageProgress->rowIcon(1), 2);
    EXPECT_EQ(handOver_.imagePaths, (std::vector<std::string>{path("b.png")}));
    EXPECT_EQ(w.m_nImagesDone, 1);
    CKvDoc loaded;
    ScoreFileBlocks blocks;
    // The file keeps the name of the first image in the list although that image failed, and holds
    // only the page of the second.
    ASSERT_EQ(LoadScoreFile(path("a.zmf"), blocks, loaded, ScoreFileType::Zmf), 1);
    EXPECT_EQ(loaded.GetPageNum(), 1);
}

TEST_F(Wizard, SuppressedErrorsStayQuietForTheRestOfTheRunOnly) {
    // The first three entries serve the first wizard and the fourth serves the second, since the
    // run counter in script_ goes on across both.
    script_.runs = {ScriptedRun::Fail, ScriptedRun::Fail, ScriptedRun::Recognise, ScriptedRun::Fail};
    ErrorDialogAnswers answers;
    answers.tick = true;
    CKvWizard& w = toTarget({page("1.png"), page("2.png"), page("3.png")});
    ASSERT_TRUE(runToEnd(w));
    // Two of the three images failed, but the box ticked in the first dialog kept the second
    // failure quiet.
    EXPECT_EQ(answers.shown, 1);
    EXPECT_EQ(handOver_.imagePaths, (std::vector<std::string>{path("3.png")}));
    // The first wizard is destroyed before the result left in the state is dropped, and the second
    // run starts without either.
    wizard_.reset();
    state_.CurrentRecognitionResult.reset();

    // A new wizard shows the dialog again.
    handOver_ = {};
    answers.tick = false;
    CKvWizard& second = toTarget({page("4.png")});
    ASSERT_TRUE(runToEnd(second));
    // The answers object counts across both wizards, so 2 means exactly one more dialog in the
    // second run.
    EXPECT_EQ(answers.shown, 2);
    // The only image failed, so there was no page to write and nothing was handed over.
    EXPECT_TRUE(handOver_.resultPath.empty());
}

TEST_F(Wizard, LastImageFailingStillWritesThePagesBefore) {
    script_.runs = {ScriptedRun::Recognise, ScriptedRun::Fail};
    ErrorDialogAnswers answers;
    CKvWizard& w = toTarget({page("x1.png"), page("x2.png")});
    ASSERT_TRUE(runToEnd(w));
    // Writing must not depend on the last image succeeding: the page of x1.png was recognised
    // before the failure and still has to reach the file.
    EXPECT_EQ(w.m_nFilesWritten, 1);
    EXPECT_EQ(handOver_.resultPath, path("x1.zmf"));
    EXPECT_EQ(w.m_pageProgress->rowIcon(1), 3);
}

TEST_F(Wizard, ErrorDialogCancelSkipsTheRestAndWritesWhatWasRecognised) {
    script_.runs = {ScriptedRun::Recognise, ScriptedRun::Fail, ScriptedRun::Recognise};
    ErrorDialogAnswers answers;
    answers.cancel = true;
    CKvWizard& w = toTarget({page("y1.png"), page("y2.png"), page("y3.png")});
    ASSERT_TRUE(runToEnd(w));
    // The third entry stays unused: after Cancel in the dialog for y2.png, the image y3.png does
    // not reach the recognition stages.
    EXPECT_EQ(script_.runsDone, 2);
    EXPECT_EQ(handOver_.imagePaths.size(), 1u);
    EXPECT_EQ(handOver_.resultPath, path("y1.zmf"));
}

TEST_F(Wizard, UnknownAndUnreadableFilesFailAndTheRunGoesOn) {
    ErrorDialogAnswers answers;
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the wizard opens it.
    std::ofstream(path("shot.nef")) << "raw";
    std::ofstream(path("broken.png")) << "not a png";
    CKvWizard& w = toTarget({path("shot.nef"), path("broken.png"), page("good.png")});
    ASSERT_TRUE(runToEnd(w));
    EXPECT_EQ(answers.shown, 2);
    // Two dialogs but one run: both bad files fail while being loaded, before the stages start,
    // and so take no entry from the script.
    EXPECT_EQ(script_.runsDone, 1);
    EXPECT_EQ(handOver_.imagePaths, (std::vector<std::string>{path("good.png")}));
    // The target is named after the first file in the list, even though that one could not be
    // read.
    EXPECT_EQ(handOver_.resultPath, path("shot.zmf"));
}

TEST_F(Wizard, CancelAnsweredNoGoesOnAndYesClosesAfterTheWorker) {
    // The scripted stage holds the worker until a stop is requested, for ten seconds at most, so
    // both answers below have to be given within that time.
    script_.runs = {ScriptedRun::WaitForStop};
    CKvWizard& w = toTarget({page("c.png")});
    w.clickNext();
    // Cancel is clicked only once the worker is known to be inside the stage; the flag is atomic
    // because the worker thread sets it.
    ASSERT_TRUE(pumpUntil([&] { return script_.waiting.load(); }));
    messages_.answers = {platform::ui::IDNO};
    w.clickCancel();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.m_bCancel, 0);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].text, kCancelRunText);
    EXPECT_EQ(messages_.shown[0].caption, kWizardMessageCaption);
    // After No the stop flag must still be clear, otherwise the waiting stage would end and the
    // run with it.
    EXPECT_EQ(state_.engine.RecognitionStopFlag, 0);

    messages_.answers = {platform::ui::IDYES};
    w.clickCancel();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);
    // No events are pumped between the click and this check, so clickCancel itself has to wait for
    // the worker.
    EXPECT_EQ(state_.RecognitionBusyFlag, 0) << "the worker ended before the wizard closed";
    // try_to_lock probes without blocking: if the worker still held the lock, the check would fail
    // instead of hanging.
    std::unique_lock<std::mutex> lock(state_.RecognitionLock, std::try_to_lock);
    EXPECT_TRUE(lock.owns_lock());
    lock.unlock();
    // Delivers events the worker may have queued before it ended; none of them may write the file
    // or fill the hand-over after the cancel.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(handOver_.resultPath.empty());
    EXPECT_FALSE(std::filesystem::exists(path("c.zmf")));
}

TEST_F(Wizard, GoingBackAndForthKeepsFiveLaterPages) {
    CKvWizard& w = make();
    // Six pages: source, scan, file list, target, progress and complete. The files road takes out
    // the scan page, which leaves five.
    EXPECT_EQ(w.pageCount(), 6);
    w.m_pageSource->filesButton->click();
    fileAnswers.push_back({page("p.png")});
    w.clickNext();
    EXPECT_EQ(w.pageCount(), 5) << "no scan page on the image-files road";
    w.clickBack();
    EXPECT_EQ(w.activePage(), w.m_pageSource);
    EXPECT_EQ(w.pageCount(), 6) << "the source page offers both roads again";
    // Each pass forward from the source page opens the file dialog again, so a second answer is
    // needed; the image itself is already on disk.
    fileAnswers.push_back({path("p.png")});
    w.clickNext();
    EXPECT_EQ(w.activePage(), w.m_pageFileSelect);
    EXPECT_EQ(w.pageCount(), 5);
    EXPECT_FALSE(w.HasPage(w.m_pageScan));

    // Target, back to the files, forward again: one name after the folder, never two.
    w.clickNext();
    EXPECT_EQ(w.m_strTarget, path("p.zmf"));
    w.clickBack();
    w.clickNext();
    EXPECT_EQ(w.m_strTarget, path("p.zmf"));

    // A cancelled file dialog keeps the source page.
    w.clickBack();
    w.clickBack();
    EXPECT_EQ(w.activePage(), w.m_pageSource);
    // No answer is queued now, so the dialog returns an empty list, as a cancelled one does.
    w.clickNext();
    EXPECT_EQ(w.activePage(), w.m_pageSource);
}

TEST_F(Wizard, ScannerRoadWithoutScannerStaysOnTheSourcePage) {
    CKvWizard& w = make();
    EXPECT_TRUE(w.m_pageSource->scannerButton->isChecked());
    w.clickNext();
    EXPECT_EQ(w.activePage(), w.m_pageSource);
    // Next has been refused, yet the scan folder is already there under the documents folder; its
    // stored name ends with a slash.
    EXPECT_EQ(w.m_strScanFolder, path("Partivona") + "/");
    EXPECT_TRUE(std::filesystem::is_directory(path("Partivona")));
}

#ifdef PARTIVONA_SANE_SCANNER
// The scanner road on SANE's "test" backend (skipped without it).
TEST_F(Wizard, ThreeScansAreSavedAsNumberedPagesInADatedFolder) {
    platform::scan::testing::UseSaneTestBackend();
    // Skipping, not failing, keeps this test usable on machines where SANE's test backend is
    // absent.
    if (!platform::scan::testing::SaneTestBackendInstalled()) GTEST_SKIP() << "SANE's test backend is not installed";
    scannerHolder_ = std::make_unique<SaneScanner>(nullptr);
    SaneScanner& scanner = *scannerHolder_;
    int choices = 0;
    scanner.chooseDevice = [&](QWidget*, const QStringList& devices, int current) {
        ++choices;
        EXPECT_GE(devices.size(), 1);
        EXPECT_EQ(current, 0);
        return -1;  // cancelled: the default source still counts
    };
    env_.scanner = &scanner;
    CKvWizard& w = make();
    w.clickNext();
    ASSERT_EQ(w.activePage(), w.m_pageScan);
    EXPECT_EQ(choices, 1);
    EXPECT_EQ(scanner.chosenDevice(), "test:0");
    ASSERT_TRUE(pumpUntil([&] { return scanner.IsEnabled(); })) << "the scan starts by itself";
    // Next stays disabled until a page has arrived, since the later pages would have nothing to
    // work on.
    EXPECT_FALSE(w.nextButton()->isEnabled());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(scanner.ScanOnce());
        // Each image is awaited before the next scan is asked for, so the count rises by one at a
        // time and the order is fixed.
        ASSERT_TRUE(pumpUntil([&] { return static_cast<int>(w.m_pageScan->m_apImages.size()) == i + 1; }));
    }
    EXPECT_EQ(w.m_pageScan->m_wndThumbs->count(), 3);
    EXPECT_EQ(w.m_pageScan->m_wndThumbs->item(2)->text(), "003");
    EXPECT_TRUE(w.nextButton()->isEnabled());

    w.clickNext();
    ASSERT_EQ(w.activePage(), w.m_pageFileSelect);
    // Leaving the scan page has to close the source as well as its dialog, so the device is free
    // while the run goes on.
    EXPECT_FALSE(scanner.IsSourceOpen());
    EXPECT_FALSE(scanner.IsEnabled());
    // The stored subfolder ends with a slash, so parent_path only strips that slash; the folder's
    // own name is then the last part.
    const std::filesystem::path folder = std::filesystem::path(w.m_strScanSubfolder).parent_path();
    EXPECT_EQ(folder.parent_path(), dir_ / "Partivona");
    const std::string stamp = folder.filename().string();
    // The folder name is eight digits, a dash and six digits: 8 + 1 + 6 = 15 characters.
    ASSERT_EQ(stamp.size(), 15u);
    EXPECT_EQ(stamp[8], '-');
    EXPECT_TRUE(IsAllDigits(stamp.substr(0, 8)) && IsAllDigits(stamp.substr(9)));
    ASSERT_EQ(w.m_astrImagePaths.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const std::string expected = (folder / ("00" + std::to_string(i + 1) + ".png")).string();
        EXPECT_EQ(w.m_astrImagePaths[static_cast<std::size_t>(i)], expected);
        const auto loaded = platform::image::LoadImageFile(expected, 4);
        ASSERT_TRUE(loaded);
        // PNG is lossless, so the loaded image has to equal the scanned one pixel for pixel.
        EXPECT_EQ(loaded->image, w.m_pageScan->m_apImages[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(w.m_pageFileSelect->m_wndList->topLevelItemCount(), 3);

    // Back to the source page and forward: the scanner road keeps its scan page; the folder is reused.
    const std::string subfolder = w.m_strScanSubfolder;
    w.clickBack();
    w.clickBack();
    ASSERT_EQ(w.activePage(), w.m_pageSource);
    w.clickNext();
    EXPECT_EQ(w.activePage(), w.m_pageScan);
    EXPECT_EQ(w.pageCount(), 6);
    ASSERT_TRUE(pumpUntil([&] { return scanner.IsEnabled(); }));
    // Closing the scan dialog is the source's close request: the host closes the source.
    ASSERT_TRUE(scanner.dialog());
    scanner.dialog()->closeButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return !scanner.IsEnabled(); }));
    EXPECT_FALSE(scanner.IsSourceOpen());
    w.clickNext();
    EXPECT_EQ(w.m_strScanSubfolder, subfolder);
}
#endif

TEST_F(Wizard, FileListCommands) {
    CKvWizard& w = make();
    w.m_pageSource->filesButton->click();
    fileAnswers.push_back({page("10.png", 8, 8), page("9.png", 8, 8), page("2.png", 8, 8)});
    w.clickNext();
    CKvWizardFileSelect& files = *w.m_pageFileSelect;
    // The stems are plain numbers and are ordered by value; as text, "10" would come before "2".
    files.OnSort();
    const auto names = [&] {
        std::vector<std::string> n;
        for (const std::string& p : files.rowPaths()) n.push_back(std::filesystem::path(p).filename().string());
        return n;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"2.png", "9.png", "10.png"}));

    files.m_wndList->setCurrentItem(files.m_wndList->topLevelItem(0));
    // Moving the first row up, and below the last row down, changes nothing and does not wrap
    // round.
    files.OnMoveUp();
    EXPECT_EQ(names(), (std::vector<std::string>{"2.png", "9.png", "10.png"}));
    files.m_wndList->setCurrentItem(files.m_wndList->topLevelItem(2));
    files.OnMoveDown();
    EXPECT_EQ(names(), (std::vector<std::string>{"2.png", "9.png", "10.png"}));
    files.OnMoveUp();
    EXPECT_EQ(names(), (std::vector<std::string>{"2.png", "10.png", "9.png"}));
    // The selection follows the moved row to index 1, so the removal below takes out 10.png and
    // not the row now at the old place.
    EXPECT_EQ(files.m_wndList->indexOfTopLevelItem(files.m_wndList->currentItem()), 1);
    files.OnRemove();
    EXPECT_EQ(names(), (std::vector<std::string>{"2.png", "9.png"}));
    // Column 1 is the size in whole kilobytes; an image of 8 by 8 pixels is smaller than one.
    EXPECT_EQ(files.m_wndList->topLevelItem(0)->text(1), "0 KB");
    // Two rows are left and three removals follow, so at least one of them finds the list empty
    // and has to do nothing.
    files.OnRemove();
    files.OnRemove();
    files.OnRemove();
    EXPECT_FALSE(w.nextButton()->isEnabled()) << "nothing to recognise";

    // Add keeps the rows there and appends.
    fileAnswers.push_back({page("z.png", 8, 8)});
    ASSERT_TRUE(files.AddImageFiles());
    EXPECT_TRUE(w.nextButton()->isEnabled());
    // Adding files alone gives no target name: it is the bare folder until the target page is
    // entered.
    EXPECT_EQ(w.m_strTarget, dir_.string() + "/");
}

TEST_F(Wizard, OpenTargetIsRefusedAndBrowseGivesAScoreName) {
    CKvWizard& w = toTarget({page("s.png")});
    w.environment().saveTarget = [this](QWidget*, const std::string& initial) {
        // The dialog is offered the current target without its extension, and the answer's own
        // extension is replaced by .zmf below.
        EXPECT_EQ(initial, path("s"));
        return path("score.txt");
    };
    w.m_pageTarget->OnBrowse();
    EXPECT_EQ(w.m_strTarget, path("score.zmf"));
    // The name is marked as open only now, so the browse above succeeds and the refusal comes from
    // Next.
    openDocument = path("score.zmf");
    w.clickNext();
    EXPECT_EQ(w.activePage(), w.m_pageTarget);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].text, platform::ui::loadString(IDS_TARGET_OPEN) + "\n(" + path("score.zmf") + ")");
}

TEST(WizardNames, SortOrder) {
    // Folders and extensions do not decide first: stems made of digits compare by value, so 2
    // precedes 10, while p10 and p9 compare as text, where 1 precedes 9. Stems of equal value, as
    // 01 and 1, still get a fixed order, and letter case makes no difference.
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"/x/2.png", "/y/10.png", -1}, {"9.png", "10.png", -1}, {"p10.png", "p9.png", -1},
        {"01.png", "1.tif", -1},       {"1.TIF", "01.png", 1},   {"A.png", "a.png", 0},
        {".png", "a.png", -1},         {"12", "3", 1},
    };
    for (const auto& c : cases) {
        const int r = CompareImageNames(c.a, c.b);
        // Only the sign of the result counts: -7 gives 0 - 1 = -1, and 0 gives 0.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b;
    }
    EXPECT_TRUE(IsAllDigits(""));
    EXPECT_TRUE(IsAllDigits("0123"));
    EXPECT_FALSE(IsAllDigits("12a"));
    EXPECT_FALSE(IsAllDigits("\xEF\xBC\x91"));  // a full-width digit
}

TEST(WizardNames, TargetNames) {
    const auto dir = std::filesystem::temp_directory_path() / ("wizard-names-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string folder = dir.string() + "/";
    EXPECT_EQ(MakeTargetName("/img/a.tif", folder), folder + "a.zmf");
    // The files are created between the calls because a name is passed over only if it exists:
    // a.zmf leads to a_1.zmf, and both together to a_2.zmf.
    std::ofstream(folder + "a.zmf") << "x";
    // An old target may be passed in place of a folder; its file name is dropped and only the
    // folder part is kept.
    EXPECT_EQ(MakeTargetName("/img/a.tif", folder + "old.zmf"), folder + "a_1.zmf");
    std::ofstream(folder + "a_1.zmf") << "x";
    EXPECT_EQ(MakeTargetName("/img/a.tif", folder), folder + "a_2.zmf");
    EXPECT_EQ(MakeTargetName("/img/noext", folder), folder + "noext.zmf");
    std::filesystem::remove_all(dir);

    // The dot in the folder name my.scores must not be taken for the start of an extension.
    EXPECT_EQ(TargetWithScoreExtension("/d/my.scores/score"), "/d/my.scores/score.zmf");
    EXPECT_EQ(TargetWithScoreExtension("/d/score.txt"), "/d/score.zmf");
    EXPECT_EQ(TargetWithScoreExtension("/d/a.b.zmf"), "/d/a.b.zmf");
}

// ---- thumbnails ------------------------------------------------------------------------------------------

TEST(Thumbnails, PagesAreFittedIntoTheCell) {
    // The expected width of 113 is 160 * 2480 / 3508 cut to a whole number, and the left edge of
    // 23 is half of the remaining 47. The landscape page has the same numbers with the axes
    // exchanged.
    const struct {
        int w, h;
        QRect target;
    } cases[] = {
        {2480, 3508, QRect(23, 1, 113, 156)},
        {3508, 2480, QRect(1, 23, 156, 113)},
        {500, 500, QRect(0, 0, 160, 160)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ThumbnailTarget(c.w, c.h, kWizardThumbnails), c.target) << c.w << "x" << c.h;
        // Drawn: a grey page (200) inside the black page fill.
        platform::image::Image image = platform::image::makeImage(c.w / 10, c.h / 10, 0xFFC8C8C8u);
        const QImage cell = DrawThumbnail(image, kWizardThumbnails);
        ASSERT_EQ(cell.size(), QSize(160, 160));
        const QRect t = c.target;
        EXPECT_EQ(cell.pixel(t.center()), 0xFFC8C8C8u);
        EXPECT_EQ(cell.pixel(t.left(), t.top() + t.height() / 2), 0xFFC8C8C8u);
        // QRect::right() is left + width - 1, here 23 + 113 - 1 = 135, so it is still inside the
        // image and right() + 1 is the first column outside.
        EXPECT_EQ(cell.pixel(t.right(), t.top() + t.height() / 2), 0xFFC8C8C8u);
        // Only the portrait page leaves room at the sides; the others start at column 0 or 1.
        if (t.left() > 2) {
            EXPECT_EQ(cell.pixel(t.left() - 1, 80), 0xFF000000u) << "black page beside the image";
            EXPECT_EQ(cell.pixel(t.right() + 1, 80), 0xFF000000u);
        }
    }
    // The cell's grey, frame and shadow round a page.
    const QImage cell = DrawThumbnail(platform::image::makeImage(10, 20), kWizardThumbnails);
    // The top right corner is still background while the same column is black at row 100, so the
    // dark edge starts below the corner.
    EXPECT_EQ(cell.pixel(159, 0), kThumbCellBackground);
    EXPECT_EQ(cell.pixel(159, 100), 0xFF000000u);
    EXPECT_EQ(cell.pixel(100, 158), 0xFF000000u);
    const QImage list = DrawThumbnail(platform::image::makeImage(2480, 3508, 0xFFC8C8C8u), kPageListThumbnails);
    EXPECT_EQ(list.size(), QSize(100, 120));
    EXPECT_EQ(list.pixel(0, 0), 0xFF000000u) << "the page list's frame is black";
}

TEST(Thumbnails, ListKeepsOneImagePerItem) {
    CKvWThumbListCtrl list;
    list.AddThumbnail(platform::image::makeImage(30, 40), "001");
    list.AddThumbnail(platform::image::makeImage(40, 30), "002");
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.imageCount(), 2);
    EXPECT_EQ(list.item(1)->text(), "002");
    list.DeleteAllThumbnails();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.imageCount(), 0);
    list.AddThumbnail(platform::image::makeImage(30, 40), "001");
    // The number stored in the item starts again at 0 after the list was cleared, instead of going
    // on from the two deleted entries.
    EXPECT_EQ(list.item(0)->data(Qt::UserRole).toInt(), 0);
}

}  // namespace
