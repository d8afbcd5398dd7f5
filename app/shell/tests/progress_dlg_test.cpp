// The batch recognition dialog and the re-recognition command: the display steps, a run with scripted
// stages (progress, cancel, failed pages, the error dialog's Cancel), the command's refusals, and the real
// engine on two omr-dev pages.
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/frontend/error_dlg.h"
#include "app/frontend/qt_recognition_events.h"
#include "app/frontend/tests/scripted_recognition.h"
#include "app/shell/dravel_view.h"
#include "app/shell/progress_dlg.h"
#include "app/shell/tests/thumb_fixture.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_system.h"
#include "recognition/frame/recognition_engine.h"
#include "recognition/tests/omr_pages.h"

namespace partivona::testing {
namespace {

using platform::ui::IDCANCEL;
using platform::ui::IDNO;
using platform::ui::IDYES;

// Drops the first three characters of the table's text, so what is left is what the status label
// is expected to show. A table entry shorter than that would make substr throw, and a step outside
// the table is not checked.
std::string stepText(int step) { return recognition::ProgressStepTexts()[static_cast<std::size_t>(step)].substr(3); }

// Goes through sendEvent rather than postEvent: the dialog has handled the step by the time this
// returns, so a test can check the labels on the next line, and the event may live on the stack
// because the queue never owns it.
void sendStep(CProgressDlg& dialog, std::intptr_t step) {
    RecognitionProgressEvent event(0, WM_RECOG_PROGRESS, 0, step);
    QCoreApplication::sendEvent(&dialog, &event);
}

// The overall range is 100 steps per page, so 3 pages give 300 and position 150 reads 50%. The
// percentage is cut, not rounded: 69999 of 70000 is 99.99% and must read "99%", leaving "100%" for
// the very end.
TEST(ProgressDialog, DisplayStepsUseTheWholeRange) {
    const struct {
        std::int32_t pages, position, maximum;
        const char* percent;
    } cases[] = {
        {3, 150, 300, "50%"},
        {700, 35000, 70000, "50%"},  // beyond the 16-bit range
        {700, 69999, 70000, "99%"},
        {1, 100, 100, "100%"},
        {0, 0, 0, "0%"},  // no pages: no division
    };
    for (const auto& c : cases) {
        CProgressDlg dialog;
        dialog.SetOverallRange(c.pages);
        EXPECT_EQ(dialog.overallMaximum(), c.maximum) << c.pages;
        EXPECT_EQ(dialog.overallProgress()->maximum(), c.maximum) << c.pages;
        EXPECT_EQ(dialog.pageProgress()->maximum(), 100);
        dialog.ShowOverallPosition(c.position);
        EXPECT_EQ(dialog.percentText()->text().toStdString(), c.percent) << c.pages;
        // Before a run the counter stands at the first page, so the label reads "(1/3)" for three
        // pages, and "(1/0)" when there are none.
        dialog.ShowFileName("/scans/p.png");
        EXPECT_EQ(dialog.fileNameText()->text().toStdString(), "/scans/p.png (1/" + std::to_string(c.pages) + ")");
    }
    // Without a frame nothing runs.
    CProgressDlg alone;
    EXPECT_EQ(alone.DoModal(), 0);
}

// Escape would normally reject a dialog, and the rejected result is 0 as well, so the visibility
// check is what catches a closed dialog; the result check catches one that was accepted.
TEST(ProgressDialog, EnterEscapeAndTheCloseButtonDoNotEndIt) {
    CProgressDlg dialog;
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QTest::keyClick(&dialog, Qt::Key_Return);
    dialog.close();  // not running: no question, still open
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
}

class ReRecognitionTest : public ThumbProgramTest {
protected:
    // The stages keep working on the script member itself, not on a copy: tests fill in the runs
    // after this point and read waiting and runsDone back from it. The base set-up comes first.
    void SetUp() override {
        ThumbProgramTest::SetUp();
        frontendState().stages = &ScriptedStages(script);
    }
    // The start's score with n page images, saved state (no question before the run).
    CDravelDoc* withImages(int n) {
        // A null return stands for a failed start. The ASSERT macros cannot be used in a function
        // that returns a value, so the callers assert on the pointer.
        if (!start()) return nullptr;
        CDravelDoc* doc = document();
        paths = addImages(*doc, n);
        // Both flags have to be cleared, the document's and the engine's. The engine's flag alone
        // is enough to bring up the save question, which would take an answer meant for something
        // else or stop the run before it begins.
        doc->SetModifiedFlag(false);
        doc->engine().m_bChanged = 0;
        frame()->resize(900, 700);
        settle();
        return doc;
    }
    // Runs command 62346; during runs at every tick of the dialog, error dialogs take the answers in turn
    // (then OK).
    void runCommand(const std::function<void(CProgressDlg&)>& during = {}) {
        // The command does not return until the dialog has ended, so the test can only act from
        // inside the modal loop. This timer fires there every 10 ms and looks at whichever modal
        // widget is on top.
        QTimer driver;
        driver.setInterval(10);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // While an error dialog is on top the during callback is not called. Every error
            // dialog uses up one answer: 2 presses Cancel, another value or an empty list presses
            // OK. With answers {2}, the first dialog is cancelled and a second one would get OK.
            if (auto* error = dynamic_cast<CErrorDlg*>(modal)) {
                const bool cancel = !errorAnswers.empty() && errorAnswers.front() == 2;
                if (!errorAnswers.empty()) errorAnswers.erase(errorAnswers.begin());
                ++errorDialogs;
                auto* box = error->findChild<QDialogButtonBox*>();
                box->button(cancel ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok)->click();
            } else if (auto* dialog = dynamic_cast<CProgressDlg*>(modal)) {
                ++dialogTicks;
                if (during) during(*dialog);
            }
        });
        driver.start();
        app->mainFrame()->OnCommand(ID_RERECOGNISE);
        driver.stop();
    }
    // The page of each image in document order; -1 marks an image that is tied to no page of the
    // score.
    std::vector<std::int32_t> imagePages(const CDravelDoc& doc) const {
        std::vector<std::int32_t> pages;
        for (const PageImageEntry& entry : doc.pageImages()) pages.push_back(entry.page);
        return pages;
    }

    RecognitionScript script;
    std::vector<std::string> paths;
    // Answers for the error dialogs in the order they open, used up from the front; see runCommand
    // for the values.
    std::vector<int> errorAnswers;
    int errorDialogs = 0;
    // Counts the driver's ticks that found the progress dialog on top; 0 after a command is how a
    // test tells that the dialog did not come up.
    int dialogTicks = 0;
    // Null unless the variable is set, and then no pictures are written. The folder it names is
    // used as it is and is not created here.
    const char* shots = std::getenv("PARTIVONA_SHOTS");
};

// The first page is recognised and the second blocks until it is told to stop, which holds the run
// at a known point while the dialog is examined. Without the confirmed cancel at the end, the run
// would not finish.
TEST_F(ReRecognitionTest, ProgressMidRunAndAConfirmedCancel) {
    script.runs = {ScriptedRun::Recognise, ScriptedRun::WaitForStop};
    CDravelDoc* doc = withImages(3);
    ASSERT_NE(doc, nullptr);
    bool checked = false;
    runCommand([&](CProgressDlg& dialog) {
        // The callback comes at every tick: it does nothing until the second page is waiting, and
        // checked keeps the sequence from running twice.
        if (checked || !script.waiting) return;
        checked = true;
        // Delivers the progress events still in the queue first; one arriving later would
        // overwrite the step sent by hand below.
        QCoreApplication::sendPostedEvents(&dialog, RecognitionProgressEvent::eventType());
        sendStep(dialog, 50);
        // One finished page counts 100 and the current one stands at 50, so the position is 150 of
        // 300, and the percentage happens to equal the page's own 50.
        EXPECT_EQ(dialog.overallPosition(), 150);
        EXPECT_EQ(dialog.overallProgress()->value(), 150);
        EXPECT_EQ(dialog.pageProgress()->value(), 50);
        EXPECT_EQ(dialog.percentText()->text(), QStringLiteral("50%"));
        EXPECT_EQ(dialog.statusText()->text().toStdString(), stepText(50));
        EXPECT_EQ(dialog.fileNameText()->text().toStdString(), paths[1] + " (2/3)");
        EXPECT_EQ(doc->currentImage(), 0) << "page 0 shown once done";
        if (shots) dialog.grab().save(QString::fromUtf8(shots) + "/progress_dialog_mid_run.png");
        // No: nothing changes. The window's close button asks the same question.
        presenter.answers = {IDNO, IDNO};
        // The button and the window's close each take one of the two No answers, hence exactly two
        // recorded messages below.
        dialog.cancelButton()->click();
        dialog.close();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.cancelButton()->isEnabled());
        EXPECT_EQ(dialog.run().cancelled, 0);
        EXPECT_EQ(dialog.statusText()->text().toStdString(), stepText(50));
        ASSERT_EQ(presenter.shown.size(), 2u);
        EXPECT_EQ(presenter.shown[0].text, kAskCancelRecognitionText);
        EXPECT_EQ(presenter.shown[0].caption, kProgressCaption);
        EXPECT_EQ(presenter.shown[0].style, platform::ui::MB_YESNO | platform::ui::MB_ICONINFORMATION);
        // Yes: cancelling; a later step only says so.
        presenter.answers = {IDYES};
        dialog.cancelButton()->click();
        EXPECT_FALSE(dialog.cancelButton()->isEnabled());
        EXPECT_EQ(dialog.statusText()->text().toStdString(), kProgressCancellingText);
        // Without the cancel this step would move the overall position to 170 and the page bar to
        // 70; both have to stay where they were.
        sendStep(dialog, 70);
        EXPECT_EQ(dialog.statusText()->text().toStdString(), kProgressCancellingText);
        EXPECT_EQ(dialog.overallPosition(), 150);
        EXPECT_EQ(dialog.pageProgress()->value(), 50);
    });
    // Guards against a run in which the second page never waited: the expectations in the callback
    // would then have been skipped without a failure.
    EXPECT_TRUE(checked);
    // The first page stays; the cancelled page and the one not tried keep their images on no page.
    EXPECT_EQ(doc->engine().GetPageNum(), 1);
    EXPECT_EQ(doc->imageCount(), 3);
    EXPECT_EQ(imagePages(*doc), (std::vector<std::int32_t>{0, -1, -1}));
    // The frontend state outlives the dialog, so a cancelled run must also clear the busy flag and
    // detach the progress sink.
    EXPECT_EQ(frontendState().RecognitionBusyFlag, 0);
    EXPECT_EQ(frontendState().engine.progressSink, nullptr);
}

// Images 1 and 3 fail, so images 0, 2 and 4 become pages 0, 1 and 2. The system counts go to the
// recognised pages in order, not to the images: the fifth image is the third page and gets 4
// systems.
TEST_F(ReRecognitionTest, FailedPagesAreRemovedAndTheRestTiedToTheNewPages) {
    script.runs = {ScriptedRun::Recognise, ScriptedRun::Fail, ScriptedRun::Recognise, ScriptedRun::Fail, ScriptedRun::Recognise};
    script.systemsPerPage = {2, 3, 4};
    CDravelDoc* doc = withImages(5);
    ASSERT_NE(doc, nullptr);
    // Kept for its address only. A successful run gives the document another engine, so this
    // pointer is compared afterwards but not read through.
    const CKvDoc* oldEngine = &doc->engine();
    std::vector<std::string> shownDuringRun;
    const QMetaObject::Connection watch = QObject::connect(list()->selectionModel(), &QItemSelectionModel::selectionChanged, [&] {
        if (list()->FirstSelected() >= 0) shownDuringRun.push_back(list()->GetItemPath(list()->FirstSelected()));
    });
    // Set on the third image, which moves to index 1 once the failed second image is removed; the
    // check on rotatedAtRecognition below looks there.
    doc->pageImages()[2].rotated = 1;
    runCommand();
    // Has to come before the page jump below, which changes the selection again, and before
    // shownDuringRun goes out of scope, since the lambda holds a reference to it.
    QObject::disconnect(watch);
    EXPECT_EQ(errorDialogs, 2);
    // A failed page never became the shown image.
    for (const std::string& shown : shownDuringRun) {
        EXPECT_NE(shown, paths[1]);
        EXPECT_NE(shown, paths[3]);
    }
    EXPECT_EQ(docPaths(*doc), (std::vector<std::string>{paths[0], paths[2], paths[4]}));
    EXPECT_EQ(listPaths(), docPaths(*doc));
    EXPECT_EQ(imagePages(*doc), (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_NE(&doc->engine(), oldEngine);
    ASSERT_EQ(doc->engine().GetPageNum(), 3);
    for (short p = 0; p < 3; ++p) EXPECT_EQ(doc->engine().GetPage(p)->GetBlockNum(), p + 2);
    EXPECT_EQ(doc->engine().m_nCurPage, 0);
    EXPECT_EQ(doc->currentImage(), 0);
    EXPECT_EQ(list()->FirstSelected(), 0);
    EXPECT_EQ(list()->selectedItems().size(), 1);
    EXPECT_TRUE(doc->m_bImagesLinked);
    EXPECT_EQ(doc->pageImages()[1].rotatedAtRecognition, 1) << "rotations recorded before the run";
    EXPECT_EQ(doc->pageImages()[0].rotatedAtRecognition, 0);
    EXPECT_EQ(doc->m_nScoreTargetY, 0);

    // Afterwards the image view follows the score: the footer's page jump shows that page's image.
    ASSERT_NE(doc->GetScoreView()->footer(), nullptr);
    doc->GetScoreView()->footer()->JumpToPage(2);
    EXPECT_EQ(doc->currentImage(), 2);
    EXPECT_EQ(list()->FirstSelected(), 2);
}

// Five images but four scripted runs: the deleted file never reaches the stages and raises no
// error dialog. The second run therefore belongs to image 1, and the third to image 3. Images 1
// and 2 go, and 0, 3 and 4 become pages 0 to 2.
TEST_F(ReRecognitionTest, AnUnreadableImageDoesNotShiftWhichFailedImagesGo) {
    script.runs = {ScriptedRun::Recognise, ScriptedRun::Fail, ScriptedRun::Recognise, ScriptedRun::Recognise};
    CDravelDoc* doc = withImages(5);
    ASSERT_NE(doc, nullptr);
    std::filesystem::remove(paths[2]);
    runCommand();
    EXPECT_EQ(errorDialogs, 1);
    EXPECT_EQ(docPaths(*doc), (std::vector<std::string>{paths[0], paths[3], paths[4]}));
    EXPECT_EQ(listPaths(), docPaths(*doc));
    EXPECT_EQ(doc->engine().GetPageNum(), 3);
    EXPECT_EQ(imagePages(*doc), (std::vector<std::int32_t>{0, 1, 2}));
}

// With no page recognised there is nothing to replace the score with: the same engine object stays
// with its pages and the document is not marked modified, though its images are gone and no longer
// linked.
TEST_F(ReRecognitionTest, NothingRecognisedRemovesTheFailedImagesAndKeepsTheScore) {
    script.runs = {ScriptedRun::Fail, ScriptedRun::Fail};
    CDravelDoc* doc = withImages(2);
    ASSERT_NE(doc, nullptr);
    const CKvDoc* oldEngine = &doc->engine();
    const int pages = doc->engine().GetPageNum();
    runCommand();
    EXPECT_EQ(errorDialogs, 2);
    EXPECT_EQ(doc->imageCount(), 0);
    EXPECT_EQ(list()->count(), 0);
    EXPECT_EQ(&doc->engine(), oldEngine);
    EXPECT_EQ(doc->engine().GetPageNum(), pages);
    EXPECT_FALSE(doc->m_bImagesLinked);
    EXPECT_FALSE(doc->IsModified());
}

// OK in the error dialog removes the failed image, but Cancel keeps it along with those not yet
// tried. The page recognised before the cancel still becomes the new score, so only image 0 has a
// page.
TEST_F(ReRecognitionTest, CancelInTheErrorDialogKeepsTheImagesNotTried) {
    script.runs = {ScriptedRun::Recognise, ScriptedRun::Fail};
    errorAnswers = {2};
    CDravelDoc* doc = withImages(4);
    ASSERT_NE(doc, nullptr);
    runCommand();
    EXPECT_EQ(errorDialogs, 1);
    EXPECT_EQ(doc->engine().GetPageNum(), 1);
    EXPECT_EQ(docPaths(*doc), paths);
    EXPECT_EQ(imagePages(*doc), (std::vector<std::int32_t>{0, -1, -1, -1}));
    EXPECT_EQ(doc->currentImage(), 0);
}

TEST_F(ReRecognitionTest, RefusedWhilePlayingWithoutImagesOrWhenTheSaveQuestionIsCancelled) {
    struct Case {
        const char* name;
        int images;
        bool playing;
        bool modified;
    };
    const Case cases[] = {{"playing", 2, true, false}, {"no images", 0, false, false}, {"save cancelled", 2, false, true}};
    for (const Case& c : cases) {
        // Runs the overridden SetUp as well, so the scripted stages are installed again, and
        // clears the recorded messages, which the count of one below depends on. The script is
        // left alone, hence the reset of runsDone.
        freshFolders();
        script.runsDone = 0;
        CDravelDoc* doc = withImages(c.images);
        ASSERT_NE(doc, nullptr) << c.name;
        if (c.modified) {
            doc->engine().m_bChanged = 1;
            presenter.answers = {IDCANCEL};
        }
        // The flag is static and shared by the whole process, so it is cleared again right after
        // the command and cannot leak into the next case.
        CKvCtrlTool::m_fPlaying = c.playing ? 1 : 0;
        const CKvDoc* engine = &doc->engine();
        runCommand();
        CKvCtrlTool::m_fPlaying = 0;
        EXPECT_EQ(dialogTicks, 0) << c.name;
        EXPECT_EQ(script.runsDone, 0) << c.name;
        EXPECT_EQ(&doc->engine(), engine) << c.name;
        EXPECT_EQ(doc->imageCount(), c.images) << c.name;
        // A refused command leaves the link as it was, even with no images, unlike a run that
        // recognises nothing, which clears it.
        EXPECT_TRUE(doc->m_bImagesLinked) << c.name;
        if (c.modified) {
            ASSERT_EQ(presenter.shown.size(), 1u);
            EXPECT_NE(presenter.shown[0].text.find(kAskSavePrefix), std::string::npos);
        }
        stop();
    }
}

// The real engine on a clean page and a scan: two pages with the truth's systems and staves; a click on the
// second thumbnail shows page 2 and its image. Pictures of the dialog mid-run and the frame afterwards with
// PARTIVONA_SHOTS.
TEST_F(ReRecognitionTest, OmrDevPagesAreRecognisedAgain) {
    const std::string dev = recognition::testing::OmrDevDir();
    if (dev.empty()) GTEST_SKIP() << "no omr-dev pages";
    // Takes out the scripted stages that SetUp installed, so that the run uses the real engine.
    frontendState().stages = nullptr;
    const struct {
        const char* piece;
        const char* image;
    } cases[] = {{"d01_daisy_bell", "page1.png"}, {"d06_wiegenlied", "scan1.jpg"}};
    ASSERT_TRUE(start());
    CDravelDoc* doc = document();
    std::vector<recognition::testing::TruthSystem> truths[2];
    for (int i = 0; i < 2; ++i) {
        const std::string folder = dev + "/" + cases[i].piece;
        // The piece is part of the name to keep the copies apart. Working on copies in the
        // temporary folder leaves the source pages untouched, and TearDown removes them.
        const std::string copy = (root_ / (std::string(cases[i].piece) + "-" + cases[i].image)).string();
        std::filesystem::copy_file(folder + "/" + cases[i].image, copy);
        truths[i] = recognition::testing::ReadTruthSystems(folder + "/truth-page1.json");
        ASSERT_FALSE(truths[i].empty());
        ASSERT_TRUE(doc->AddPageImageFile(copy, 0));
    }
    doc->SetModifiedFlag(false);
    doc->engine().m_bChanged = 0;
    app->mainFrame()->resize(1400, 1000);
    frame()->resize(1300, 900);
    settle();
    bool shot = false;
    runCommand([&](CProgressDlg& dialog) {
        // Waits until one page has been added and the next is at 30 or more, then takes a single
        // picture.
        if (shot || dialog.run().addedCount < 1 || dialog.pageProgress()->value() < 30) return;
        shot = true;
        if (shots) dialog.grab().save(QString::fromUtf8(shots) + "/rerecognition_dialog_mid_run.png");
    });
    ASSERT_EQ(doc->engine().GetPageNum(), 2);
    for (short p = 0; p < 2; ++p) {
        const CKvPage* page = doc->engine().GetPage(p);
        EXPECT_EQ(page->GetBlockNum(), static_cast<int>(truths[p].size())) << cases[p].piece;
        // Bounded by both counts, so a wrong number of systems is reported by the check above and
        // does not index past the truth.
        for (short b = 0; b < page->GetBlockNum() && b < static_cast<short>(truths[p].size()); ++b)
            EXPECT_EQ(page->GetBlock(b)->GetStaffNum(), truths[p][static_cast<std::size_t>(b)].staves) << cases[p].piece << " " << b;
    }
    EXPECT_EQ(imagePages(*doc), (std::vector<std::int32_t>{0, 1}));
    // The item's rectangle is in viewport coordinates, so the click has to go to the viewport and
    // not to the list itself.
    const QRect second = list()->visualItemRect(list()->item(1));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, second.center());
    settle();
    EXPECT_EQ(doc->engine().m_nCurPage, 1);
    EXPECT_EQ(doc->currentImage(), 1);
    EXPECT_EQ(doc->loadedImage().width(), QImage(QString::fromStdString(doc->pageImages()[1].path)).width());
    if (shots) {
        settle();
        frame()->grab().save(QString::fromUtf8(shots) + "/rerecognition_frame_after.png");
    }
}

}  // namespace
}  // namespace partivona::testing
