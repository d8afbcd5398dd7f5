// Bitmap buttons, their shapes and the bars' background tiling; every bitmap of the bars in the bundle.
#include <QSignalSpy>
#include <QTest>

#include "app/shell/controls/bitmap_button.h"
#include "app/shell/controls/control_paint.h"
#include "app/shell/controls/dialog_bars.h"
#include "app/shell/controls/tests/controls_fixture.h"

namespace partivona {
namespace {

using testing::ControlsTest;
using platform::gdi::RecordedCall;

struct BitmapSize {
    std::uint32_t id;
    int width, height;
};

// Every button image and mask of the bars, the zoom control, the hover button and the unit button.
std::vector<BitmapSize> barBitmapSizes() {
    // A mask is listed with the size of its button's images, because RegionFromMask treats the
    // part of a window beyond the mask as outside.
    std::vector<BitmapSize> out;
    for (const BarButtonRow& row : kStatusBarButtons) {
        out.push_back({row.mask, row.width, row.height});
        // Status bar rows go in without a test for 0, so each of them must name every image; tool
        // bar rows may leave images out as 0.
        for (std::uint32_t id : row.images) out.push_back({id, row.width, row.height});
    }
    for (const BarButtonRow& row : kToolBarButtons) {
        out.push_back({row.mask, row.width, row.height});
        for (std::uint32_t id : row.images)
            if (id) out.push_back({id, row.width, row.height});
    }
    for (std::uint32_t id : kHoverImages) out.push_back({id, 30, 30});
    for (std::uint32_t id : {IDB_ZOOM_NORMAL, IDB_ZOOM_PRESSED, IDB_ZOOM_MASK, IDB_ZOOM_DISABLED}) out.push_back({id, 80, 20});
    for (std::uint32_t id : {398u, 399u, 400u, 452u, 454u}) out.push_back({id, 17, 16});
    return out;
}

class BitmapButtonTest : public ControlsTest {};

TEST_F(BitmapButtonTest, EveryBarBitmapIsInTheBundleAtItsSize) {
    for (const BitmapSize& expected : barBitmapSizes()) {
        const HBITMAP bitmap = LoadBundleBitmap(expected.id);
        // ASSERT stops the test before a null bitmap would be dereferenced.
        ASSERT_TRUE(bitmap) << expected.id;
        EXPECT_EQ(bitmap->width(), expected.width) << expected.id;
        EXPECT_EQ(bitmap->height(), expected.height) << expected.id;
    }
    for (std::uint32_t tile : {IDB_STATUS_BAR_TILE, IDB_STATUS_BAR_END, IDB_TOOL_BAR_TILE})
        EXPECT_TRUE(LoadBundleBitmap(tile)) << tile;
}

TEST_F(BitmapButtonTest, MasksAreBlackAndWhiteWithAShape) {
    for (std::uint32_t mask : {185u, 498u, 489u, 168u, 425u, 462u, 20443u, 441u, 62356u, 399u}) {
        const HBITMAP bitmap = LoadBundleBitmap(mask);
        ASSERT_TRUE(bitmap) << mask;
        // other counts shades that are neither pure black nor pure white; it has to stay 0 so that
        // the shape has no doubtful pixels.
        int black = 0, other = 0;
        for (int y = 0; y < bitmap->height(); ++y)
            for (int x = 0; x < bitmap->width(); ++x) {
                const COLORREF c = bitmap->pixel(x, y);
                if (c == RGB(0, 0, 0)) ++black;
                else if (c != RGB(255, 255, 255)) ++other;
            }
        EXPECT_EQ(other, 0) << mask;
        // Black marks the visible part, so more than half must be black: over 270 of 540 pixels
        // for a 27 by 20 mask.
        EXPECT_GT(black, bitmap->width() * bitmap->height() / 2) << mask;
        // The corners are cut off; the middle shows.
        EXPECT_EQ(bitmap->pixel(0, 0), RGB(255, 255, 255)) << mask;
        EXPECT_EQ(bitmap->pixel(bitmap->width() / 2, bitmap->height() / 2), RGB(0, 0, 0)) << mask;
    }
}

// White marks what is cut away, black what stays. A 20 by 10 mask with border 2 is black from x 2
// to 17 and y 2 to 7, that is 16 by 6; border 0 gives all black.
HBITMAP maskWithBorder(int width, int height, int border) {
    auto mask = std::make_shared<platform::gdi::GdiBitmap>(width, height, false);
    mask->fill(RGB(255, 255, 255));
    for (int y = border; y < height - border; ++y)
        for (int x = border; x < width - border; ++x) mask->setPixel(x, y, RGB(0, 0, 0));
    return mask;
}

TEST_F(BitmapButtonTest, RegionFromMask) {
    struct Case {
        const char* name;
        int maskWidth, maskHeight, border;
        int windowWidth, windowHeight;
        QRect expected;
    };
    const Case cases[] = {
        {"all black: the rectangle", 20, 10, 0, 20, 10, QRect(0, 0, 20, 10)},
        {"white border", 20, 10, 2, 20, 10, QRect(2, 2, 16, 6)},
        {"window wider than the mask: outside is not black", 10, 10, 0, 20, 10, QRect(0, 0, 10, 10)},
        {"window smaller than the mask", 20, 10, 0, 5, 5, QRect(0, 0, 5, 5)},
    };
    for (const Case& c : cases) {
        // The region is the black pixels that fall inside the window, in the window's coordinates:
        // a 10 wide mask leaves the right half of a 20 wide window out.
        const QRegion region = RegionFromMask(maskWithBorder(c.maskWidth, c.maskHeight, c.border), c.windowWidth, c.windowHeight);
        EXPECT_EQ(region, QRegion(c.expected)) << c.name;
    }
    // A null mask is accepted and gives an empty region.
    EXPECT_TRUE(RegionFromMask(nullptr, 5, 5).isEmpty());
}

TEST_F(BitmapButtonTest, AClickOnTheMaskedBorderDoesNothing) {
    QWidget parent;
    parent.resize(100, 100);
    CCustomBmpButton button(&parent);
    button.setGeometry(10, 10, 20, 10);
    button.setControlId(4711);
    // The clickable part is x 2 to 17 and y 2 to 7; the three points below lie outside it on the
    // left, right and bottom.
    button.setMask(RegionFromMask(maskWithBorder(20, 10, 2), 20, 10));
    std::vector<CommandId> sent;
    button.sendCommand = [&](CommandId id) { sent.push_back(id); };
    parent.show();
    // (0, 0) would be taken for the centre by QTest.
    for (const QPoint border : {QPoint(0, 1), QPoint(19, 5), QPoint(10, 9)}) {
        QTest::mouseClick(&button, Qt::LeftButton, {}, border);
        EXPECT_TRUE(sent.empty()) << border.x() << "," << border.y();
        // Keeps one failing point from failing the points after it.
        sent.clear();
    }
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_EQ(sent, std::vector<CommandId>{4711});
}

TEST_F(BitmapButtonTest, CreatedButtonIsSizedToItsImageOrKeepsItsTableSize) {
    QWidget parent;
    CCustomBmpButton shaped;
    CRect rect(43, 2, 43 + 27, 2 + 20);
    EXPECT_TRUE(CreateCustomBmpButton(rect, shaped, &parent, 60023, 185, 194));
    EXPECT_EQ(shaped.geometry(), QRect(43, 2, 27, 20));
    EXPECT_EQ(shaped.backgroundId(), 194);
    EXPECT_EQ(shaped.controlId(), 60023u);
    EXPECT_FALSE(shaped.mask().isEmpty());

    // A missing image leaves the control the size it was given, not a control of no size.
    CCustomBmpButton missing;
    CRect table(10, 2, 10 + 27, 2 + 20);
    // The mask id is in the bundle and the image id 1 is not, so the call returns false, yet the
    // size from the table stands.
    EXPECT_FALSE(CreateCustomBmpButton(table, missing, &parent, 60022, 185, 1));
    EXPECT_EQ(missing.size(), QSize(27, 20));
    // A missing mask leaves the window rectangular, not empty.
    CCustomBmpButton noMask;
    CRect other(0, 0, 27, 20);
    CreateCustomBmpButton(other, noMask, &parent, 60022, 1, 201);
    // QWidget::mask() is empty when no mask is set; the size check shows that the button did not
    // shrink either.
    EXPECT_TRUE(noMask.mask().isEmpty());
    EXPECT_EQ(noMask.size(), QSize(27, 20));
}

TEST_F(BitmapButtonTest, ImageFollowsTheState) {
    QWidget parent;
    CCustomBmpButton button;
    CRect rect(0, 0, 27, 20);
    CreateCustomBmpButton(rect, button, &parent, 60021, 185, 228);
    // 228 serves as both the first and third image, so the checks below tell apart just the
    // normal, pressed and disabled ones.
    button.LoadBitmaps(228, 20446, 228, 231);
    const HBITMAP normal = LoadBundleBitmap(228), pressed = LoadBundleBitmap(20446), disabled = LoadBundleBitmap(231);
    EXPECT_EQ(ImageOfBitmap(button.CurrentImage()), ImageOfBitmap(normal));
    button.setDown(true);
    EXPECT_EQ(ImageOfBitmap(button.CurrentImage()), ImageOfBitmap(pressed));
    // Released before disabling, so that the disabled image is chosen by the enabled state alone.
    button.setDown(false);
    button.setEnabled(false);
    EXPECT_EQ(ImageOfBitmap(button.CurrentImage()), ImageOfBitmap(disabled));
}

TEST_F(BitmapButtonTest, BarBackgroundTiling) {
    struct Case {
        const char* name;
        // 1 places copies from the left edge, 2 from the right.
        int direction;
        bool tile;
        int clientWidth, clientHeight;
        std::vector<std::pair<int, int>> copies;  // top-left corners of the copies
    };
    // The bitmap is 8 x 5.
    const Case cases[] = {
        {"narrower bar, from the left: the left part", 1, true, 6, 5, {{0, 0}}},
        {"narrower bar, from the right: the right part at the edge", 2, true, 6, 5, {{-2, 0}}},
        {"tiled rightward, rows down", 1, true, 20, 7, {{0, 0}, {8, 0}, {16, 0}, {0, 5}, {8, 5}, {16, 5}}},
        {"tiled leftward", 2, true, 20, 5, {{12, 0}, {4, 0}, {-4, 0}}},
        {"once per row", 2, false, 20, 7, {{12, 0}, {12, 5}}},
    };
    // Eight wide in a client of 20, direction 2 starts at 20 - 8 = 12 and steps to 4 and -4, where
    // the left edge is covered; at 7 high, a second row starts at 5.
    auto bitmap = std::make_shared<platform::gdi::GdiBitmap>(8, 5, false);
    for (const Case& c : cases) {
        const auto dc = recordingDC();
        PaintBarBackground(c.direction, c.clientWidth, c.clientHeight, *dc, bitmap, c.tile);
        std::vector<std::pair<int, int>> copies;
        for (const RecordedCall& call : callsOf(RecordedCall::Kind::Blt)) {
            if (call.device != 0) continue;
            copies.emplace_back(call.dest.left, call.dest.top);
            // Copies stay whole even past an edge: at -2 the full 8 columns are sent, and what
            // lies outside the device is cut off there.
            EXPECT_EQ(call.src.left, 0) << c.name;
            EXPECT_EQ(call.dest.right - call.dest.left, 8) << c.name;
        }
        // The order of the copies counts as well as their places.
        EXPECT_EQ(copies, c.copies) << c.name;
    }
}

}  // namespace
}  // namespace partivona
