// A document's page images: the list and its commands, frames of multi-frame files, scans, the image view
// beside the score and the links between them, the batch path, saving before a re-recognition and reload.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScrollBar>
#include <QSplitter>
#include <QWheelEvent>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/frontend/frontend_state.h"
#include "app/frontend/load_sem.h"
#include "app/frontend/tests/scripted_recognition.h"
#include "app/shell/custom_splitter.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "app/shell/image_view.h"
#include "app/shell/tests/program_fixture.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_page.h"
#include "platform/image/qt_image_file.h"
#include "platform/ui/command_ids.h"

namespace partivona::testing {
namespace {

const std::string kTiff = std::string(PARTIVONA_IMAGE_TEST_DATA) + "/three_pages.tif";

// A thumbnail list that records what the document asks of it.
class RecordingThumbnails : public PageThumbnails {
public:
    void AddThumbnail(const std::string& path, const QImage&) override { items.push_back(path); }
    void RemoveThumbnail(int index) override { items.erase(items.begin() + index); }
    void SwapThumbnails(int a, int b) override { std::swap(items[static_cast<std::size_t>(a)], items[static_cast<std::size_t>(b)]); }
    void SelectThumbnail(int index) override { selected = index; }
    int FirstSelected() const override { return selected; }
    int Count() const override { return static_cast<int>(items.size()); }
    void RedrawThumbnail(int index, const QImage&) override { redrawn.push_back(index); }
    std::vector<std::string> items;
    int selected = -1;
    std::vector<int> redrawn;
};

class PageImagesTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        services.view.makeImageView = [](CChildFrame& frame) -> QWidget* { return new CImageView(frame); };
    }
    void TearDown() override {
        frontendState().RecognitionBusyFlag = 0;
        ProgramTest::TearDown();
    }
    CDravelDoc* document() const { return app->documents().empty() ? nullptr : app->documents().back().get(); }
    // A PNG of the size with a mark whose colour tells the file apart; its path.
    std::string writeImage(const std::string& name, int width, int height, QRgb mark = qRgb(200, 0, 0)) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        for (int y = 0; y < height / 4; ++y)
            for (int x = 0; x < width / 4; ++x) image.setPixel(x, y, mark);
        const std::string path = (root_ / name).string();
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }
    // A document with three images on pages 0, 1, 2.
    CDravelDoc* threeImages() {
        if (!start()) return nullptr;
        CDravelDoc* doc = document();
        doc->SetThumbnails(&thumbs);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(doc->AddPageImageFile(writeImage("p" + std::to_string(i) + ".png", 40, 60, qRgb(i * 100, 0, 0)), 0));
            doc->pageImages().back().page = i;
        }
        return doc;
    }
    RecordingThumbnails thumbs;
};

TEST_F(PageImagesTest, SelectionRemovalAndMovesKeepTheListConsistent) {
    CDravelDoc* doc = threeImages();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->imageCount(), 3);
    EXPECT_EQ(doc->currentImage(), 2);
    EXPECT_EQ(thumbs.items.size(), 3u);

    // Linked: by page; a page without an image changes nothing.
    EXPECT_EQ(doc->SelectPageImage(1), 1);
    EXPECT_EQ(doc->SelectPageImage(3), -1);
    EXPECT_EQ(doc->currentImage(), 1);
    // Unlinked: by index, clamped.
    doc->m_bImagesLinked = false;
    EXPECT_EQ(doc->SelectPageImage(7), 2);
    doc->m_bImagesLinked = true;

    // First up and last down do nothing; moves carry every entry with the image, linked or not.
    const std::vector<PageImageEntry> before = doc->pageImages();
    doc->OnMovePageImageDown();
    EXPECT_EQ(doc->pageImages(), before);
    doc->SetIndexAsGiven();
    doc->SelectPageImage(0);
    doc->OnMovePageImageUp();
    EXPECT_EQ(doc->pageImages(), before);
    for (const bool linked : {true, false}) {
        doc->m_bImagesLinked = linked;
        doc->pageImages()[0].scale = 150;
        doc->SetIndexAsGiven();
        doc->SelectPageImage(0);
        const PageImageEntry moved = doc->pageImages()[0];
        doc->OnMovePageImageDown();
        EXPECT_EQ(doc->currentImage(), 1) << linked;
        EXPECT_EQ(doc->pageImages()[1], moved) << linked;
        EXPECT_EQ(thumbs.items[1], moved.path) << linked;
        EXPECT_EQ(thumbs.selected, 1) << linked;
        doc->OnMovePageImageUp();
        EXPECT_EQ(doc->pageImages()[0], moved) << linked;
    }
    doc->m_bImagesLinked = true;

    // Removing the last of three makes the one before current; the only one leaves none.
    doc->SetIndexAsGiven();
    doc->SelectPageImage(2);
    doc->RemovePageImage();
    EXPECT_EQ(doc->imageCount(), 2);
    EXPECT_EQ(doc->currentImage(), 1);
    EXPECT_FALSE(doc->loadedImage().isNull());
    EXPECT_EQ(thumbs.items.size(), 2u);
    doc->RemovePageImage();
    doc->RemovePageImage();
    EXPECT_EQ(doc->imageCount(), 0);
    EXPECT_EQ(doc->currentImage(), -1);
    doc->RemovePageImage();
    EXPECT_EQ(doc->currentImage(), -1);
}

TEST_F(PageImagesTest, RotatingTwiceShowsThePixelsAsBefore) {
    CDravelDoc* doc = threeImages();
    ASSERT_NE(doc, nullptr);
    // Linked and the images on other pages than their indexes: rotate takes the selected thumbnail's index.
    doc->pageImages()[0].page = 2;
    doc->pageImages()[2].page = 0;
    thumbs.selected = 0;
    const QImage original = doc->LoadPageImage(0);
    doc->OnRotatePageImage();
    EXPECT_EQ(doc->currentImage(), 0);
    EXPECT_EQ(doc->pageImages()[0].rotated, 1);
    EXPECT_EQ(doc->loadedImage(), original.mirrored(true, true));
    EXPECT_EQ(doc->pageImages()[2].rotated, 0);
    doc->OnRotatePageImage();
    EXPECT_EQ(doc->loadedImage(), original);
    EXPECT_EQ(thumbs.redrawn, (std::vector<int>{0, 0}));
}

TEST_F(PageImagesTest, AnImageThatNoLongerLoadsIsRemovedUnlessRecognitionIsBusy) {
    CDravelDoc* doc = threeImages();
    ASSERT_NE(doc, nullptr);
    std::filesystem::remove(doc->pageImages()[0].path);
    frontendState().RecognitionBusyFlag = 1;
    EXPECT_EQ(doc->SelectPageImage(0), 0);
    EXPECT_EQ(doc->imageCount(), 3);
    frontendState().RecognitionBusyFlag = 0;
    presenter.shown.clear();
    doc->SelectPageImage(1);
    doc->SelectPageImage(0);
    EXPECT_EQ(doc->imageCount(), 2);
    EXPECT_EQ(doc->pageImages()[0].page, 1);
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{kImageUnreadableText}));
}

TEST_F(PageImagesTest, FramesOfAMultiFrameFileAreExtractedToTheWorkFolder) {
    ASSERT_TRUE(start());
    CDravelDoc* doc = document();
    const std::string copy = (root_ / "scan.tif").string();
    std::filesystem::copy_file(kTiff, copy);
    // A taken frame name gets a counter.
    struct Case {
        int frame;
        std::vector<QRgb> colours;  // of each image added, in order
    } cases[] = {{-1, {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)}}, {2, {qRgb(0, 0, 255)}}, {0, {qRgb(255, 0, 0)}}};
    for (const Case& c : cases) {
        const int first = doc->imageCount();
        ASSERT_TRUE(doc->AddPageImageFile(copy, c.frame)) << c.frame;
        ASSERT_EQ(doc->imageCount() - first, static_cast<int>(c.colours.size())) << c.frame;
        for (std::size_t i = 0; i < c.colours.size(); ++i) {
            const int index = first + static_cast<int>(i);
            const std::string& path = doc->pageImages()[static_cast<std::size_t>(index)].path;
            if (i > 0 || c.frame > 0) {
                EXPECT_EQ(std::filesystem::path(path).parent_path().string(), doc->workFolder()) << path;
            }
            const QImage loaded = doc->LoadPageImage(index);
            ASSERT_FALSE(loaded.isNull()) << path;
            EXPECT_EQ(loaded.pixel(3, 3), c.colours[i]) << path;
        }
    }
    const std::string folder = doc->workFolder();
    EXPECT_TRUE(std::filesystem::exists(folder + "/scan1.png"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/scan2.png"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/scan2_2.png"));

    // "(k)" names frame k only when k is digits below the frame count.
    struct Suffix {
        std::string path;
        bool loads;
    } suffixes[] = {{copy + "(1)", true}, {copy + "(3)", false}, {copy + "(-1)", false}, {copy + "(x)", false}, {copy + "()", false}};
    for (const Suffix& s : suffixes) {
        doc->pageImages().push_back(PageImageEntry{s.path});
        EXPECT_EQ(!doc->LoadPageImage(doc->imageCount() - 1).isNull(), s.loads) << s.path;
        doc->pageImages().pop_back();
    }

    // The work folder goes with the document.
    app->mainFrame()->CloseDocument(doc);
    settle();
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(PageImagesTest, ScansGoToTheDocumentsFolderWithoutClashingNames) {
    const char* home = std::getenv("HOME");
    const std::string oldHome = home ? home : "";
    ::setenv("HOME", root_.c_str(), 1);
    ::unsetenv("XDG_DOCUMENTS_DIR");
    ASSERT_TRUE(start());
    CDravelDoc* doc = document();
    const QString cwd = QDir::currentPath();
    QImage page(30, 40, QImage::Format_ARGB32);
    page.fill(qRgba(0, 0, 0, 0));  // transparent: white when shown
    doc->AddScannedPageImage(page);
    doc->AddScannedPageImage(page);
    ASSERT_EQ(doc->imageCount(), 2);
    const std::string first = doc->pageImages()[0].path;
    const std::string second = doc->pageImages()[1].path;
    EXPECT_EQ(std::filesystem::path(first).parent_path().filename(), "Partivona");
    EXPECT_NE(first, second);
    EXPECT_EQ(QDir::currentPath(), cwd);
    EXPECT_EQ(doc->LoadPageImage(1).pixel(5, 5), qRgb(255, 255, 255));
    // Within the same second the second name carries "-2" (a later second has a name of its own).
    if (first.substr(0, first.size() - 4) == second.substr(0, first.size() - 4)) {
        EXPECT_EQ(second.substr(first.size() - 4), "-2.png");
    }

    // A folder that cannot be written: the failure is reported and nothing is added.
    std::filesystem::remove_all(std::filesystem::path(first).parent_path());
    std::ofstream(std::filesystem::path(first).parent_path()) << "a file in the way";
    presenter.shown.clear();
    doc->AddScannedPageImage(page);
    EXPECT_EQ(doc->imageCount(), 2);
    EXPECT_EQ(presenter.shown.size(), 1u);
    ::setenv("HOME", oldHome.c_str(), 1);
}

// ---- the image view --------------------------------------------------------------------------------------

TEST_F(PageImagesTest, ImageViewShowsThePageAtTheScoreWidth) {
    // A page 794 pixels wide at 96 dpi.
    writeData("Partivona.ini", "[Page Format]\nSize X=2101\n");
    ASSERT_TRUE(start());
    CDravelDoc* doc = document();
    CDravelView* score = doc->GetScoreView();
    CImageView* view = doc->imageView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(score->zoom(), 100);
    ASSERT_EQ(score->pageWidth(), 794) ;
    QImage page(2480, 3508, QImage::Format_RGB32);
    page.fill(Qt::white);
    view->resize(900, 600);
    view->SetImage(&page);
    view->UpdateScrollBars(true, true);
    EXPECT_EQ(view->displayWidth(), 794);
    EXPECT_EQ(view->displayHeight(), 1123);
    EXPECT_EQ(view->rangeX(), 831);
    EXPECT_EQ(view->rangeY(), 1160);

    // Centred when the view is wider than the image and its margins, else 10 pixels in.
    const struct {
        int width;
        int marginX;
    } widths[] = {{900, (900 - 17 - 794) / 2}, {700, 10}};
    for (const auto& w : widths) {
        view->resize(w.width, 600);
        (void)view->render();
        EXPECT_EQ(view->marginX(), w.marginX) << w.width;
        view->UpdateScrollBars(true, true);
    }

    // The wheel: under a notch nothing, -240 two fifths of a page down.
    const int pageStep = view->scrollBar(Qt::Vertical)->pageStep();
    for (const auto& [delta, moved] : {std::pair{60, 0}, std::pair{-240, 2 * (pageStep / 5)}}) {
        const int before = view->scrollY();
        QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
        EXPECT_EQ(view->scrollY() - before, moved) << delta;
    }

    // Dragging 30 pixels to the left moves the horizontal position 30 to the right.
    const int before = view->scrollX();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(200, 200), QPointF(200, 200), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(170, 200), QPointF(170, 200), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(170, 200), QPointF(170, 200), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
    EXPECT_EQ(view->scrollX() - before, 30);
    EXPECT_FALSE(view->dragging());
}

TEST_F(PageImagesTest, ImageViewFollowsTheScoreUnlessRotated) {
    CDravelDoc* doc = threeImages();
    ASSERT_NE(doc, nullptr);
    CImageView* view = doc->imageView();
    CDravelView* score = doc->GetScoreView();
    ASSERT_NE(view, nullptr);
    score->resize(900, 300);
    view->resize(900, 200);
    QImage tall(400, 2000, QImage::Format_RGB32);
    tall.fill(Qt::white);
    view->SetImage(&tall);
    view->UpdateScrollBars(true, true);
    score->UpdateScrollSizes(false, false);
    const int scoreLimit = score->scrollBar(Qt::Vertical)->maximum();
    ASSERT_GT(scoreLimit, 0);
    ASSERT_GT(view->scrollBar(Qt::Vertical)->maximum(), 0);

    const struct {
        int rotated;
        int atRecognition;
        bool follows;
    } cases[] = {{0, 0, true}, {1, 0, false}, {1, 1, true}};
    for (const auto& c : cases) {
        for (PageImageEntry& entry : doc->pageImages()) {
            entry.rotated = c.rotated;
            entry.rotatedAtRecognition = c.atRecognition;
        }
        score->ScrollTo(Qt::Vertical, 0);
        view->ScrollBarTo(Qt::Vertical, 0);
        score->ScrollTo(Qt::Vertical, scoreLimit);
        doc->m_nImageTargetY = -1;
        doc->UpdateAllViews(kHintImageTarget);
        EXPECT_EQ(view->scrollY() == view->scrollBar(Qt::Vertical)->maximum(), c.follows) << c.rotated << c.atRecognition;
        // The follow does not swallow the next scroll of the user.
        EXPECT_FALSE(view->suppressSync());
    }
}

// One scroll on either side moves the other once, and nothing comes back.
TEST_F(PageImagesTest, OneScrollOnEitherSideMovesTheOtherOnce) {
    CDravelDoc* doc = threeImages();
    ASSERT_NE(doc, nullptr);
    CImageView* view = doc->imageView();
    CDravelView* score = doc->GetScoreView();
    score->resize(900, 300);
    view->resize(900, 300);
    doc->pageImages()[static_cast<std::size_t>(doc->currentImage())].page = 0;
    QImage tall(794, 3000, QImage::Format_RGB32);
    tall.fill(Qt::white);
    view->SetImage(&tall);
    view->UpdateScrollBars(true, true);
    score->UpdateScrollSizes(false, false);
    score->SetReady(true);

    // The score scrolls: without a builder the image comes to the same row.
    ASSERT_TRUE(score->ScrollTo(Qt::Vertical, 210));
    EXPECT_EQ(doc->m_nImageTargetY, 200);
    EXPECT_EQ(view->scrollY(), 210);
    EXPECT_EQ(score->mapping().scrollY, 210);
    // The image scrolls: the score comes to the same row, and the image stays.
    ASSERT_TRUE(view->ScrollBarTo(Qt::Vertical, 110));
    EXPECT_EQ(doc->m_nScoreTargetY, 110);
    EXPECT_EQ(score->mapping().scrollY, 110);
    EXPECT_EQ(view->scrollY(), 110);
    // The next user scroll of the score is passed on again.
    ASSERT_TRUE(score->ScrollTo(Qt::Vertical, 160));
    EXPECT_EQ(view->scrollY(), 160);
    // Unlinked: nothing follows.
    doc->m_bImagesLinked = false;
    ASSERT_TRUE(score->ScrollTo(Qt::Vertical, 60));
    EXPECT_EQ(view->scrollY(), 160);
}

// ---- the batch path --------------------------------------------------------------------------------------

TEST_F(PageImagesTest, RecognisedPagesReplaceTheScoreAndAppend) {
    ASSERT_TRUE(start());
    CDravelDoc* doc = document();
    doc->SetModifiedFlag(false);
    const CKvDoc* oldEngine = &doc->engine();
    FrontendState& state = frontendState();
    const int systems[] = {4, 6, 5};
    for (int i = 0; i < 3; ++i) {
        WriteScriptedPage(state.engine, systems[i], 2, false);
        state.RecognitionBusyFlag = 1;
        doc->AppendRecognizedPage(1);
        state.engine.output = {};
        if (i == 0) {
            EXPECT_NE(&doc->engine(), oldEngine) << "a new engine document";
            EXPECT_TRUE(doc->firstBatchPageDone());
        }
    }
    EXPECT_EQ(doc->engine().GetPageNum(), 3);
    EXPECT_EQ(doc->builders().size(), 3u);
    EXPECT_EQ(doc->engine().m_pFileInfo->blocksPerPage_, 6);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(doc->engine().GetPage(static_cast<short>(i))->GetBlockNum(), systems[i]);
    EXPECT_EQ(doc->m_nCarriedPaperWidth, doc->builders().back()->m_nPaperWidth);
    EXPECT_EQ(doc->m_nCarriedStaffSize, doc->builders().back()->m_nStaffSize);
    EXPECT_TRUE(doc->IsModified());
    // The idle pass keeps the recognised score modified, so closing asks to save it.
    app->mainFrame()->OnIdleUpdateCmdUI();
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(doc->scoreReady());
    EXPECT_EQ(state.RecognitionBusyFlag, 0);
}

// A score row goes to the image row of the same staff and back within 2 pixels at display scale, on a level
// and on a skewed page, at scales 100 and 120 of the image.
TEST_F(PageImagesTest, ScoreRowsAndImageRowsMapBothWays) {
    ASSERT_TRUE(start());
    CDravelDoc* doc = document();
    WriteScriptedPage(frontendState().engine, 3, 2, false);
    doc->AppendRecognizedPage(1);
    frontendState().engine.output = {};
    ASSERT_EQ(doc->builders().size(), 1u);
    CLoadSem& builder = *doc->builders().front();
    CDravelView* score = doc->GetScoreView();
    CImageView* view = doc->imageView();
    score->resize(900, 500);
    view->resize(900, 500);
    score->UpdateScrollSizes(false, false);
    const std::string path = writeImage("page.png", 2480, 3508);
    doc->pageImages().push_back(PageImageEntry{path, 0});
    doc->SetIndexAsGiven();
    ASSERT_EQ(doc->SelectPageImage(0), 0);
    (void)view->render();
    CKvPage* page = doc->engine().GetPage(0);
    ASSERT_GT(page->GetBlockNum(), 1);
    int worst = 0;
    for (const int slope : {0, 40}) {
        builder.m_Output.pages.front().slope = slope;
        for (const int scale : {100, 120}) {
            doc->pageImages()[0].scale = scale;
            for (short b = 0; b < page->GetBlockNum(); ++b) {
                const int row = ZoomedLength(page->m_rcPage.top + page->GetBlock(b)->m_rcBlock.top + 20, score->zoom());
                doc->SyncImageToScore(row);
                const int imageRow = doc->m_nImageTargetY;
                ASSERT_GE(imageRow, 0);
                doc->SyncScoreToImage(imageRow + view->marginY());
                const int back = doc->m_nScoreTargetY - score->mapping().originY;
                worst = std::max(worst, std::abs(back - row));
                EXPECT_LE(std::abs(back - row), 2) << "slope " << slope << " scale " << scale << " block " << b;
            }
        }
    }
    std::printf("worst round trip: %d px\n", worst);

    // Nothing moves unlinked, without an image page, or without a current image.
    const struct {
        bool linked;
        int page;
    } idle[] = {{false, 0}, {true, -1}};
    for (const auto& c : idle) {
        doc->m_bImagesLinked = c.linked;
        doc->pageImages()[0].page = c.page;
        doc->m_nScoreTargetY = doc->m_nImageTargetY = 12345;
        doc->SyncScoreToImage(100);
        doc->SyncImageToScore(100);
        EXPECT_EQ(doc->m_nScoreTargetY, 12345);
        EXPECT_EQ(doc->m_nImageTargetY, 12345);
    }
}

// ---- saving before a re-recognition, reload --------------------------------------------------------------

TEST_F(PageImagesTest, SaveBeforeRecognitionWritesTheSaveBytes) {
    ASSERT_TRUE(start({kSample.string()}));
    CDravelDoc* doc = document();
    const std::string path = (root_ / "copy.zmf").string();
    const std::string saved = (root_ / "saved.zmf").string();
    ASSERT_EQ(doc->SaveScoreByType(saved, DocType::Zmf), 1);
    doc->engine().m_bChanged = 1;
    ASSERT_TRUE(doc->WriteNativeFileTo(path));
    EXPECT_EQ(doc->engine().m_bChanged, 0);
    auto bytes = [](const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(bytes(path), bytes(saved));

    // The question: Cancel stops, No goes on unsaved, Yes writes; a failed write stops too.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    struct Case {
        int answer;
        bool result;
    } cases[] = {{platform::ui::IDCANCEL, false}, {platform::ui::IDNO, true}, {platform::ui::IDYES, false}};
    doc->SetPathName(path, false);
    for (const Case& c : cases) {
        presenter.answers = {c.answer, platform::ui::IDOK};
        EXPECT_EQ(doc->QuerySaveBeforeRecognition(), c.result) << c.answer;
    }
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    presenter.answers = {platform::ui::IDYES};
    EXPECT_TRUE(doc->QuerySaveBeforeRecognition());

    // Reload: a file that no longer reads keeps the score.
    const short pages = doc->engine().GetPageNum();
    std::ofstream(path, std::ios::binary) << "not a score";
    CKvDoc* before = &doc->engine();
    presenter.shown.clear();
    doc->OnReloadFile();
    EXPECT_EQ(&doc->engine(), before);
    EXPECT_EQ(doc->engine().GetPageNum(), pages);
    EXPECT_FALSE(presenter.shown.empty());
    std::filesystem::copy_file(saved, path, std::filesystem::copy_options::overwrite_existing);
    doc->OnReloadFile();
    EXPECT_NE(&doc->engine(), before);
    EXPECT_EQ(doc->engine().GetPageNum(), pages);
}

// ---- the application's commands --------------------------------------------------------------------------

TEST_F(PageImagesTest, PageImageCommandAddsEveryFrameAndShowsTheLast) {
    ASSERT_TRUE(start());
    // A new score has no page images: the image row is hidden until the first one arrives.
    CCustomSplitterWnd& splitter = *app->mainFrame()->MDIGetActive()->splitter();
    EXPECT_EQ(splitter.hiddenRow(), 1);
    const std::string png = writeImage("a.png", 50, 70);
    const std::string tif = (root_ / "b.tif").string();
    std::filesystem::copy_file(kTiff, tif);
    chooser.answers.push_back({png, tif});
    ASSERT_TRUE(app->OnLoadPageImages());
    CDravelDoc* doc = document();
    ASSERT_EQ(doc->imageCount(), 4);
    EXPECT_EQ(splitter.hiddenRow(), -1);
    EXPECT_FALSE(doc->imageView()->isHidden());
    EXPECT_EQ(doc->pageImages()[0].path, png);
    EXPECT_EQ(doc->pageImages()[1].path, tif);
    // The image view shows the last file's first frame, the one loaded last.
    ASSERT_NE(doc->imageView(), nullptr);
    EXPECT_EQ(doc->imageView()->displayCopy().isNull(), false);
    EXPECT_EQ(doc->loadedImage().pixel(3, 3), qRgb(255, 0, 0));
    EXPECT_EQ(chooser.requests.back().title, "Open Image Files");
    // Cancelled: nothing.
    chooser.answers.push_back({});
    EXPECT_FALSE(app->OnLoadPageImages());
    EXPECT_EQ(doc->imageCount(), 4);
}

// The page image command's dialog opens on the image type its last accepted choice ended on; a cancelled
// dialog leaves the remembered type.
TEST_F(PageImagesTest, PageImageCommandOpensOnTheLastUsedImageType) {
    ASSERT_TRUE(start());
    const std::string png = writeImage("a.png", 20, 20);
    chooser.answers = {{png}, {}, {png}, {png}};
    chooser.chosenFilters = {4, 7, 5};  // PNG, then TIFF (cancelled), then MNG
    for (const int expected : {0, 4, 4, 5}) {
        app->OnLoadPageImages();
        EXPECT_EQ(chooser.requests.back().filterIndex, expected) << chooser.requests.size();
    }
}

}  // namespace
}  // namespace partivona::testing
