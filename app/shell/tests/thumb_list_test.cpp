// The child frame's thumbnail bar: the list's operations, its pictures, the bar's size, selection from a
// click or a key, and the document's page image operations in step with the real list.
#include <QScrollBar>
#include <QTest>

#include <random>

#include "app/frontend/tests/scripted_recognition.h"
#include "app/frontend/thumb_list.h"
#include "app/shell/custom_splitter.h"
#include "app/shell/dravel_view.h"
#include "app/shell/tests/thumb_fixture.h"
#include "engine/editing/kv_doc.h"
#include "platform/image/bitmap_colours.h"

namespace partivona::testing {
namespace {

QImage filled(QRgb colour, int width = 60, int height = 80) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The list alone, with thumbnails of the colours captioned "a", "b", ...
class ThumbListAlone : public ::testing::Test {
protected:
    void fill(const std::vector<QRgb>& colours) {
        for (std::size_t i = 0; i < colours.size(); ++i)
            list.AddThumbnail(filled(colours[i]), std::string(1, static_cast<char>('a' + i)), nullptr);
    }
    QRgb middle(int item) const { return list.thumbnailImage(list.itemImage(item)).pixel(50, 60); }
    CThumbListCtrl list;
};

TEST_F(ThumbListAlone, RemoveSwapAndReplaceKeepEachPathWithItsPicture) {
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255), grey = qRgb(90, 90, 90);
    fill({red, green, blue});
    ASSERT_EQ(list.count(), 3);
    ASSERT_EQ(list.imageCount(), 3);

    // Removing the middle one: two items with images 0 and 1, each still with its own picture.
    list.RemoveThumbnail(1);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.imageCount(), 2);
    EXPECT_EQ(list.itemImage(0), 0);
    EXPECT_EQ(list.itemImage(1), 1);
    EXPECT_EQ(list.GetItemPath(1), "c");
    EXPECT_EQ(middle(1), blue);

    // A swap moves the paths and their pictures together.
    list.SwapThumbnails(0, 1);
    EXPECT_EQ(list.GetItemPath(0), "c");
    EXPECT_EQ(middle(0), blue);
    EXPECT_EQ(list.GetItemPath(1), "a");
    EXPECT_EQ(middle(1), red);
    EXPECT_EQ(list.imageCount(), 2);
    // After a swap the item with the higher image goes first: removing it lowers the other's index only
    // when it was above.
    list.RemoveThumbnail(0);
    EXPECT_EQ(list.itemImage(0), 0);
    EXPECT_EQ(middle(0), red);

    // Without a selection the replacement goes to item 0; with one, to the selected item.
    fill({green});
    list.clearSelection();
    list.ReplaceThumbnail(filled(grey));
    EXPECT_EQ(middle(0), grey);
    EXPECT_EQ(middle(1), green);
    EXPECT_EQ(list.imageCount(), list.count());
    list.SelectThumbnail(1);
    list.ReplaceThumbnail(filled(blue));
    EXPECT_EQ(middle(0), grey);
    EXPECT_EQ(middle(1), blue);
    EXPECT_EQ(list.imageCount(), 2);

    // Out of range: nothing.
    list.RemoveThumbnail(5);
    list.SwapThumbnails(0, 7);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.GetItemPath(9), "");
    list.DeleteAllThumbnails();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.imageCount(), 0);
    fill({red});
    EXPECT_EQ(list.itemImage(0), 0) << "the next thumbnail after clearing gets image 0";
}

TEST_F(ThumbListAlone, PathsAreKeptWholeThroughSwaps) {
    const std::string longPath = "/" + std::string(300, 'x') + "/ページ.png";
    list.AddThumbnail(filled(qRgb(1, 2, 3)), longPath, nullptr);
    list.AddThumbnail(filled(qRgb(4, 5, 6)), "/short.png", nullptr);
    list.SwapThumbnails(0, 1);
    EXPECT_EQ(list.GetItemPath(1), longPath);
}

TEST_F(ThumbListAlone, OneThumbnailIsAWhitePageWithFrameAndShadow) {
    // A portrait page 248 x 351: the picture 70 wide from x 15, 116 high from y 1.
    list.AddThumbnail(filled(qRgb(200, 0, 0), 248, 351), "p", nullptr);
    const QImage& cell = list.thumbnailImage(0);
    ASSERT_EQ(cell.size(), QSize(100, 120));
    EXPECT_EQ(ThumbnailTarget(248, 351, kPageListThumbnails), QRect(15, 1, 70, 116));
    const struct {
        int x, y;
        QRgb colour;
        const char* what;
    } pixels[] = {
        {0, 50, qRgb(0, 0, 0), "frame, left"},           {97, 50, qRgb(0, 0, 0), "frame, right"},
        {50, 0, qRgb(0, 0, 0), "frame, top"},            {2, 50, qRgb(255, 255, 255), "page left of the picture"},
        {90, 60, qRgb(255, 255, 255), "page right of it"}, {50, 60, qRgb(200, 0, 0), "the picture"},
        {98, 50, qRgb(0, 0, 0), "shadow, right"},        {99, 50, qRgb(0, 0, 0), "shadow, right outer"},
        {50, 118, qRgb(0, 0, 0), "shadow, bottom"},      {50, 119, qRgb(0, 0, 0), "shadow, bottom outer"},
        {99, 1, qRgb(210, 210, 210), "cell above the shadow"}, {1, 119, qRgb(210, 210, 210), "cell left of it"},
    };
    for (const auto& p : pixels) EXPECT_EQ(cell.pixel(p.x, p.y), p.colour) << p.what;
}

TEST_F(ThumbListAlone, SelectingTheSelectedItemDoesNotScroll) {
    fill({qRgb(1, 1, 1), qRgb(2, 2, 2), qRgb(3, 3, 3), qRgb(4, 4, 4), qRgb(5, 5, 5), qRgb(6, 6, 6), qRgb(7, 7, 7)});
    list.resize(150, 300);
    list.show();
    QApplication::processEvents();
    QScrollBar* bar = list.verticalScrollBar();
    list.SelectThumbnail(6);
    QApplication::processEvents();
    EXPECT_EQ(list.FirstSelected(), 6);
    EXPECT_GT(bar->value(), 0) << "scrolled into view";
    bar->setValue(0);
    list.SelectThumbnail(6);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
    list.SelectThumbnail(5);
    QApplication::processEvents();
    EXPECT_EQ(list.FirstSelected(), 5);
    EXPECT_EQ(list.selectedItems().size(), 1);
    EXPECT_GT(bar->value(), 0);
}

// ---- in the program --------------------------------------------------------------------------------------

class ThumbBarTest : public ThumbProgramTest {
protected:
    // A score of three recognised pages with one image on each.
    CDravelDoc* threePages() {
        if (!start()) return nullptr;
        CDravelDoc* doc = document();
        FrontendState& state = frontendState();
        for (int i = 0; i < 3; ++i) {
            WriteScriptedPage(state.engine, 2, 2, false);
            doc->AppendRecognizedPage(1);
            state.engine.output = {};
        }
        addImages(*doc, 3);
        for (int i = 0; i < 3; ++i) doc->pageImages()[static_cast<std::size_t>(i)].page = i;
        frame()->resize(900, 700);
        settle();
        return doc;
    }
    QPoint centreOf(int item) const { return list()->visualItemRect(list()->item(item)).center(); }
};

TEST_F(ThumbBarTest, TheBarOpens150WideWithTheListFillingItAndFollowsTheSetting) {
    ASSERT_TRUE(start());
    CChildFrame* child = frame();
    ASSERT_NE(bar(), nullptr);
    child->resize(800, 600);
    settle();
    app->mainFrame()->show();  // the bar and the list take their sizes once shown
    settle();
    EXPECT_EQ(bar()->geometry(), QRect(0, 0, 150, child->height()));
    EXPECT_EQ(list()->geometry(), QRect(0, 0, 150, child->height()));
    EXPECT_EQ(list()->objectName(), QStringLiteral("1"));
    EXPECT_GE(child->splitter()->x(), 150) << "the splitter starts right of the bar";
    EXPECT_FALSE(list()->backgroundPicture().isNull()) << "bitmap 264 from the bundle";
    EXPECT_EQ(list()->backgroundPosition(), QPoint((list()->viewport()->width() - 96) / 5, (list()->viewport()->height() - 96) / 5));
    EXPECT_EQ(document()->imageCount(), 0);

    // 60003 hides it (the splitter takes the room) and shows it again; the setting follows.
    app->mainFrame()->OnCommand(ID_VIEW_THUMBBAR);
    EXPECT_TRUE(bar()->isHidden());
    EXPECT_EQ(app->mainFrame()->m_bThumbBarShown, 0);
    EXPECT_LT(child->splitter()->x(), 150);
    // A frame made now starts hidden.
    app->OnFileNew();
    settle();
    EXPECT_TRUE(bar()->isHidden());
    app->mainFrame()->OnCommand(ID_VIEW_THUMBBAR);
    EXPECT_FALSE(bar()->isHidden());
    EXPECT_EQ(app->mainFrame()->m_bThumbBarShown, 1);
}

TEST_F(ThumbBarTest, AClickOrAnArrowKeyShowsThatImageAndItsPageOnceAProgramSelectionDoesNot) {
    CDravelDoc* doc = threePages();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(list()->count(), 3);
    EXPECT_EQ(list()->FirstSelected(), 2) << "the last added is selected";
    EXPECT_EQ(doc->currentImage(), 2);
    ASSERT_EQ(doc->engine().GetPageNum(), 3);

    // A selection by the program: the image stays, the score stays.
    const int pageBefore = doc->engine().m_nCurPage;
    list()->SelectThumbnail(1);
    settle();
    EXPECT_EQ(doc->currentImage(), 2);
    EXPECT_EQ(doc->engine().m_nCurPage, pageBefore);
    EXPECT_EQ(footerImageJumps, 0);

    // A click on thumbnail 0: image 0 current, the score on page 0, one footer jump.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, centreOf(0));
    settle();
    EXPECT_EQ(doc->currentImage(), 0);
    EXPECT_EQ(doc->engine().m_nCurPage, 0);
    EXPECT_EQ(list()->FirstSelected(), 0);
    EXPECT_EQ(footerImageJumps, 1);
    EXPECT_TRUE(list()->hasFocus() || QApplication::focusWidget() == nullptr);
    // A click on the selected thumbnail changes nothing.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, centreOf(0));
    settle();
    EXPECT_EQ(footerImageJumps, 1);

    // The arrow key: the next image and its page.
    QTest::keyClick(list(), Qt::Key_Down);
    settle();
    EXPECT_EQ(list()->FirstSelected(), 1);
    EXPECT_EQ(doc->currentImage(), 1);
    EXPECT_EQ(doc->engine().m_nCurPage, 1);
    EXPECT_EQ(footerImageJumps, 2);

    // Unlinked: the image becomes current by index, the score stays.
    doc->m_bImagesLinked = false;
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, centreOf(2));
    settle();
    EXPECT_EQ(doc->currentImage(), 2);
    EXPECT_EQ(doc->engine().m_nCurPage, 1);
    EXPECT_EQ(footerImageJumps, 2);
    // Linked but the image on no page: the same.
    doc->m_bImagesLinked = true;
    doc->pageImages()[0].page = -1;
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, centreOf(0));
    settle();
    EXPECT_EQ(doc->currentImage(), 0);
    EXPECT_EQ(doc->engine().m_nCurPage, 1);
}

TEST_F(ThumbBarTest, AClickOnAnImageThatNoLongerLoadsRemovesItSafely) {
    CDravelDoc* doc = threePages();
    ASSERT_NE(doc, nullptr);
    std::filesystem::remove(doc->pageImages()[1].path);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, centreOf(1));
    settle();
    EXPECT_EQ(doc->imageCount(), 2);
    EXPECT_EQ(list()->count(), 2);
    EXPECT_EQ(listPaths(), docPaths(*doc));
    EXPECT_EQ(list()->imageCount(), 2);
    EXPECT_EQ(list()->selectedItems().size(), 1);
}

// Random sequences of the document's page image operations: the list keeps one item and one image per
// page image, in the document's order, each thumbnail of its own picture.
TEST_F(ThumbBarTest, RandomOperationsKeepTheListInStepWithTheDocument) {
    ASSERT_TRUE(start());
    CDravelDoc* doc = document();
    frame()->resize(900, 700);
    settle();
    std::vector<std::string> files;
    std::vector<QRgb> colours;
    for (int i = 0; i < 6; ++i) {
        colours.push_back(colourOf(i));
        files.push_back(writeImage("r" + std::to_string(i) + ".png", colours.back()));
    }
    std::mt19937 random(20261214);
    for (int step = 0; step < 300; ++step) {
        const int n = doc->imageCount();
        const int op = static_cast<int>(random() % 8);
        switch (op) {
        case 0:
        case 1:
            doc->AddPageImageFile(files[random() % files.size()], 0);
            break;
        case 2:
            if (n > 0) {
                doc->SetIndexAsGiven();
                doc->SelectPageImage(static_cast<int>(random() % static_cast<unsigned>(n)));
                doc->RemovePageImage();
            }
            break;
        case 3:
            doc->OnMovePageImageUp();
            break;
        case 4:
            doc->OnMovePageImageDown();
            break;
        case 5:
            doc->OnRotatePageImage();
            break;
        case 6:
            if (n > 0) list()->SelectThumbnail(static_cast<int>(random() % static_cast<unsigned>(n)));
            break;
        case 7:
            if (n > 0) {
                const int item = static_cast<int>(random() % static_cast<unsigned>(n));
                list()->scrollToItem(list()->item(item));
                QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(list()->item(item)).center());
            }
            break;
        }
        ASSERT_EQ(list()->count(), doc->imageCount()) << "step " << step << " op " << op;
        ASSERT_EQ(list()->imageCount(), list()->count()) << "step " << step << " op " << op;
        ASSERT_EQ(listPaths(), docPaths(*doc)) << "step " << step << " op " << op;
        for (int i = 0; i < list()->count(); ++i) {
            const std::string& path = doc->pageImages()[static_cast<std::size_t>(i)].path;
            const auto k = static_cast<std::size_t>(std::find(files.begin(), files.end(), path) - files.begin());
            ASSERT_EQ(thumbnailColour(i), colours[k]) << "step " << step << " item " << i;
        }
    }
}

}  // namespace
}  // namespace partivona::testing
