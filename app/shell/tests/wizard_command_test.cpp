// The recognition wizard from the application's command to the opened score: image files through the
// wizard, recognised (scripted stages, or the real engine on the omr-dev pages), written, opened and drawn.
#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>

#include <cstdio>
#include <functional>

#include "app/frontend/frontend_state.h"
#include "app/frontend/kv_wizard.h"
#include "app/frontend/load_sem.h"
#include "app/frontend/tests/qt_test_environment.h"
#include "app/frontend/tests/scripted_recognition.h"
#include "app/shell/custom_splitter.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "app/shell/image_view.h"
#include "app/shell/score_file.h"
#include "app/shell/tests/program_fixture.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_system.h"
#include "platform/image/qt_image_file.h"
#include "platform/ui/command_ids.h"
#include "recognition/tests/omr_pages.h"

namespace partivona::testing {
namespace {

class WizardCommandTest : public ProgramTest {
protected:
    void TearDown() override {
        frontendState().stages = nullptr;
        ProgramTest::TearDown();
    }
    // Runs the wizard command over the files, as a user would: image files, Next to the target, Next to
    // the run, Finish when the run is complete. False when the wizard did not reach its last page.
    bool runWizard(const std::vector<std::string>& files) {
        chooser.answers.push_back(files);
        bool completed = false;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* wizard = dynamic_cast<CKvWizard*>(QApplication::activeModalWidget());
            if (!wizard) return;
            driver.stop();
            wizard->m_pageSource->filesButton->click();
            wizard->clickNext();
            wizard->clickNext();
            wizard->clickNext();
            completed = pumpUntil([&] { return wizard->activePage() == wizard->m_pageComplete; }, kHangSeconds);
            if (shots) wizard->grab().save(QString::fromUtf8(shots) + "/wizard_run_complete.png");
            if (completed) wizard->finishButton()->click();
            else wizard->clickCancel();
        });
        driver.start();
        app->DispatchCommand(platform::ui::ID_RECOGNITION_WIZARD);
        return completed;
    }
    CDravelDoc* openedDocument() const { return app->documents().empty() ? nullptr : app->documents().back().get(); }

    const char* shots = std::getenv("PARTIVONA_SHOTS");
};

TEST_F(WizardCommandTest, ScriptedRunOpensTheResultAndTheViewDrawsIt) {
    RecognitionScript script;
    script.systemsPerPage = {3};
    frontendState().stages = &ScriptedStages(script);
    ASSERT_TRUE(start());
    const std::string image = (root_ / "melody.png").string();
    platform::image::Image page = platform::image::makeImage(1240, 1754);
    for (int x = 0; x < 1240; ++x) page.pixels[static_cast<std::size_t>(200 * 1240 + x)] = 0xFF000000u;
    ASSERT_TRUE(platform::image::SaveImageFile(image, page, platform::image::ImageType::Png));

    const std::size_t before = app->documents().size();  // the start's new score
    ASSERT_TRUE(runWizard({image}));
    const std::string result = (root_ / "melody.zmf").string();
    EXPECT_EQ(app->m_strResultPath, result);
    EXPECT_EQ(app->m_astrSourceImages, (std::vector<std::string>{image}));
    EXPECT_EQ(app->m_anFrameIndexes, (std::vector<std::uint32_t>{0}));
    CDravelDoc* doc = openedDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetPathName(), result);
    EXPECT_EQ(doc->engine().GetPageNum(), 1);
    EXPECT_EQ(doc->engine().GetPage(0)->GetBlockNum(), 3);
    ASSERT_NE(doc->GetScoreView(), nullptr);
    doc->GetScoreView()->resize(900, 700);
    const QImage drawn = doc->GetScoreView()->grab().toImage();
    if (shots) drawn.save(QString::fromUtf8(shots) + "/wizard_scripted_score.png");
    int ink = 0;
    for (int y = 0; y < drawn.height(); y += 2)
        for (int x = 0; x < drawn.width(); x += 2) ink += qGray(drawn.pixel(x, y)) < 96;
    EXPECT_GT(ink, 200) << "the staves are drawn";

    // The score on screen is the file just written: after the idle passes, closing asks nothing.
    pumpUntil([] { return false; }, 1);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->engine().m_bChanged, 0);

    // A second run to the same folder writes melody_1.zmf; the open one is not touched.
    ASSERT_TRUE(runWizard({image}));
    EXPECT_EQ(app->m_strResultPath, (root_ / "melody_1.zmf").string());
    EXPECT_EQ(app->documents().size(), before + 2);
}

// The result is built with its systems and staves where the page has them, with room for what lies between
// them (lyrics, chord names); the opened score keeps them there after its drawing passes instead of spacing
// them again at the options' block and staff distances.
TEST_F(WizardCommandTest, TheOpenedResultKeepsItsSystemsWhereThePageHasThem) {
    RecognitionScript script;
    script.systemsPerPage = {3};
    frontendState().stages = &ScriptedStages(script);
    ASSERT_TRUE(start());
    const std::string image = (root_ / "systems.png").string();
    ASSERT_TRUE(
        platform::image::SaveImageFile(image, platform::image::makeImage(1240, 1754), platform::image::ImageType::Png));
    ASSERT_TRUE(runWizard({image}));
    CDravelDoc* doc = openedDocument();
    ASSERT_NE(doc, nullptr);
    doc->GetScoreView()->resize(900, 700);
    (void)doc->GetScoreView()->grab();
    pumpUntil([] { return false; }, 1);

    CKvDoc written;
    ScoreFileBlocks blocks;
    ASSERT_EQ(LoadScoreFile(app->m_strResultPath, blocks, written, ScoreFileType::Zmf), 1);
    const CKvPage* shown = doc->engine().GetPage(0);
    const CKvPage* file = written.GetPage(0);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(shown->GetBlockNum(), 3);
    ASSERT_EQ(file->GetBlockNum(), 3);
    for (short b = 0; b < 3; ++b) {
        SCOPED_TRACE(b);
        const CKvBlock& a = *shown->GetBlock(b);
        const CKvBlock& f = *file->GetBlock(b);
        EXPECT_EQ(a.m_rcBlock.top, f.m_rcBlock.top);
        EXPECT_EQ(a.m_rcBlock.bottom, f.m_rcBlock.bottom);
        EXPECT_EQ(a.m_arrStaffY, f.m_arrStaffY);
    }
}

TEST_F(WizardCommandTest, TwoImagesAreLinkedToTheirPagesWithTheirScales) {
    RecognitionScript script;
    script.systemsPerPage = {2, 3};
    frontendState().stages = &ScriptedStages(script);
    ASSERT_TRUE(start());
    std::vector<std::string> images;
    for (const int width : {1240, 2480}) {
        const std::string image = (root_ / ("page" + std::to_string(width) + ".png")).string();
        platform::image::Image page = platform::image::makeImage(width, width * 1754 / 1240);
        for (int x = 0; x < width; ++x) page.pixels[static_cast<std::size_t>(200 * width + x)] = 0xFF000000u;
        ASSERT_TRUE(platform::image::SaveImageFile(image, page, platform::image::ImageType::Png));
        images.push_back(image);
    }
    ASSERT_TRUE(runWizard(images));
    CDravelDoc* doc = openedDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->engine().GetPageNum(), 2);
    ASSERT_EQ(doc->imageCount(), 2);
    EXPECT_EQ(doc->builders().size(), 2u);
    const std::int32_t scales[] = {300000 / 1240, 100};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(doc->pageImages()[i].path, images[i]);
        EXPECT_EQ(doc->pageImages()[i].page, static_cast<std::int32_t>(i));
        EXPECT_EQ(doc->pageImages()[i].scale, scales[i]);
    }
    EXPECT_TRUE(doc->m_bImagesLinked);
    EXPECT_EQ(doc->currentImage(), 0);
    EXPECT_EQ(doc->loadedImage().width(), 1240);
}

TEST_F(WizardCommandTest, RefusedWhilePlaying) {
    ASSERT_TRUE(start());
    const std::size_t before = app->documents().size();
    CKvCtrlTool::m_fPlaying = 1;
    app->OnRecognitionWizard();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(app->documents().size(), before);
    CKvCtrlTool::m_fPlaying = 0;
}

// The real engine on engraved pages: the score opens with the truth's systems and staves.
TEST_F(WizardCommandTest, OmrDevPagesOpenWithTheirSystems) {
    const std::string dev = recognition::testing::OmrDevDir();
    if (dev.empty()) GTEST_SKIP() << "no omr-dev pages";
    ASSERT_TRUE(start());
    const struct {
        const char* piece;
        const char* image;
    } cases[] = {{"d01_daisy_bell", "page1.png"}, {"d06_wiegenlied", "scan1.jpg"}};
    for (const auto& c : cases) {
        const std::string folder = dev + "/" + c.piece;
        const std::string copy = (root_ / (std::string(c.piece) + "-" + c.image)).string();
        std::filesystem::copy_file(folder + "/" + c.image, copy);
        const std::vector<recognition::testing::TruthSystem> truth = recognition::testing::ReadTruthSystems(folder + "/truth-page1.json");
        ASSERT_FALSE(truth.empty()) << c.piece;
        ASSERT_TRUE(runWizard({copy})) << c.piece;
        CDravelDoc* doc = openedDocument();
        ASSERT_NE(doc, nullptr) << c.piece;
        ASSERT_EQ(doc->engine().GetPageNum(), 1) << c.piece;
        EXPECT_EQ(doc->engine().GetPage(0)->GetBlockNum(), static_cast<int>(truth.size())) << c.piece;
        EXPECT_EQ(doc->engine().mainSystem()->GetStaffNum(), truth.front().staves) << c.piece;
        doc->GetScoreView()->resize(1000, 1300);
        pumpUntil([] { return false; }, 1);
        EXPECT_FALSE(doc->IsModified()) << c.piece;
        EXPECT_EQ(doc->engine().m_bChanged, 0) << c.piece;
        if (shots) {
            doc->GetScoreView()->resize(1000, 1300);
            doc->GetScoreView()->grab().save(QString::fromUtf8(shots) + "/wizard_" + c.piece + ".png");
        }
    }
}

// The real engine: the image view scrolled to a system's first staff brings that staff to the same row of
// the score view, within a staff space (the worst is printed), on a clean page and a skewed scan.
TEST_F(WizardCommandTest, OmrDevImageRowsBringTheirStavesToTheScoreRow) {
    const std::string dev = recognition::testing::OmrDevDir();
    if (dev.empty()) GTEST_SKIP() << "no omr-dev pages";
    services.view.makeImageView = [](CChildFrame& frame) -> QWidget* { return new CImageView(frame); };
    ASSERT_TRUE(start());
    const struct {
        const char* piece;
        const char* image;
    } cases[] = {{"d01_daisy_bell", "page1.png"}, {"d06_wiegenlied", "scan1.jpg"}};
    for (const auto& c : cases) {
        const std::string copy = (root_ / (std::string(c.piece) + "-" + c.image)).string();
        std::filesystem::copy_file(dev + "/" + c.piece + "/" + c.image, copy);
        ASSERT_TRUE(runWizard({copy})) << c.piece;
        CDravelDoc* doc = openedDocument();
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->builders().size(), 1u) << c.piece;
        CImageView* view = doc->imageView();
        ASSERT_NE(view, nullptr);
        CDravelView* score = doc->GetScoreView();
        score->resize(900, 500);
        view->resize(900, 500);
        score->UpdateScrollSizes(false, false);
        view->UpdateScrollBars(true, true);
        (void)view->render();
        const CLoadSem& builder = *doc->builders().front();
        const PageImageEntry& entry = doc->pageImages().front();
        const CKvPage* page = doc->engine().GetPage(0);
        const int zoom = score->zoom();
        const int ss = builder.m_nStaffSize;
        ASSERT_GT(ss, 0);
        double worst = 0;
        for (short b = 0; b < page->GetBlockNum(); ++b) {
            CKvBlock* block = page->GetBlock(b);
            // The staff's top line in the image, at display scale, brought to the image view's top row.
            const POINT image = builder.ScoreToImagePoint(b, 0, 0, 0, -4 * ss);
            const std::int64_t shown = std::int64_t{image.y} * view->displayWidth() * 100 /
                                       (std::int64_t{doc->loadedImage().width()} * entry.scale);
            doc->SyncScoreToImage(static_cast<int>(shown) + view->marginY());
            const double scoreTop = (doc->m_nScoreTargetY - score->mapping().originY) * 100.0 / zoom;
            const double staffTop = page->m_rcPage.top + block->m_rcBlock.top + block->rowY(0) - 4.0 * block->lineSpace();
            const double spaces = std::abs(scoreTop - staffTop) / block->lineSpace();
            worst = std::max(worst, spaces);
            EXPECT_LE(spaces, 1.0) << c.piece << " system " << b;
        }
        std::printf("%s: worst %.2f staff spaces over %d systems\n", c.piece, worst, page->GetBlockNum());
    }
}

// The real engine's pages beside their images, at 100 % and 150 % and scrolled to the middle of the page, a
// clean page and a scan (pictures for a person to look at; only with PARTIVONA_SHOTS).
TEST_F(WizardCommandTest, OmrDevPageBesideItsImage) {
    const std::string dev = recognition::testing::OmrDevDir();
    if (dev.empty() || !shots) GTEST_SKIP() << "no omr-dev pages or no picture folder";
    services.view.makeImageView = [](CChildFrame& frame) -> QWidget* { return new CImageView(frame); };
    ASSERT_TRUE(start());
    const struct {
        const char* piece;
        const char* image;
        const char* name;  // of the pictures
    } pages[] = {{"d01_daisy_bell", "page1.png", ""},
                 {"d16_gymnopedie1", "page1.png", "d16_page1_"},
                 {"d06_wiegenlied", "scan1.jpg", "d06_scan1_"}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.piece);
        const std::string copy = (root_ / (std::string(p.piece) + "-" + p.image)).string();
        std::filesystem::copy_file(dev + "/" + p.piece + "/" + p.image, copy);
        ASSERT_TRUE(runWizard({copy}));
        CDravelDoc* doc = openedDocument();
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->imageCount(), 1);
        CChildFrame* frame = app->mainFrame()->MDIGetActive();
        ASSERT_NE(frame, nullptr);
        frame->resize(1000, 1300);
        frame->splitter()->setSizes({650, 650});
        settle();
        const QString prefix = QString::fromUtf8(shots) + "/" + QString::fromUtf8(p.name);
        for (const int zoom : {100, 150}) {
            doc->GetScoreView()->SetZoom(zoom);
            settle();
            QScrollBar* bar = doc->GetScoreView()->scrollBar(Qt::Vertical);
            doc->GetScoreView()->ScrollTo(Qt::Vertical, bar->maximum() / 2);
            settle();
            frame->grab().save(prefix + "page_image_beside_score_" + QString::number(zoom) + ".png");
        }
        // The other way: the image scrolled to its middle, the score follows.
        CImageView* view = doc->imageView();
        ASSERT_NE(view, nullptr);
        view->ScrollBarTo(Qt::Vertical, view->scrollBar(Qt::Vertical)->maximum() / 2 + 40);
        settle();
        frame->grab().save(prefix + "score_following_page_image.png");
    }
}

}  // namespace
}  // namespace partivona::testing
