// The palette's bitmap button, the menu button and the tool bar.
#include <QMenu>
#include <QTest>

#include "app/shell/controls/control_paint.h"
#include "app/shell/controls/menu_button.h"
#include "app/shell/controls/my_button.h"
#include "app/shell/controls/tests/controls_fixture.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"

namespace partivona {
namespace {

using testing::ControlsTest;
using platform::gdi::RecordedCall;

// A 4 x 1 image: white, black, pure green, red.
HBITMAP fixtureImage() {
    // The third argument asks for a colour bitmap; a monochrome one could not hold the green and
    // the red pixel.
    auto image = std::make_shared<platform::gdi::GdiBitmap>(4, 1, false);
    image->setPixel(0, 0, RGB(255, 255, 255));
    image->setPixel(1, 0, RGB(0, 0, 0));
    image->setPixel(2, 0, RGB(0, 255, 0));
    // Red is the odd one out: white, black and green are swapped for system colours in the
    // disabled image, while this pixel must come through unchanged.
    image->setPixel(3, 0, RGB(200, 0, 0));
    return image;
}

// Two ways of looking at a button: drawn() gives real pixels for colour checks, and the inherited
// recordingDC() gives the list of drawing calls for positions, raster operations and brushes.
class MyButtonTest : public ControlsTest {
protected:
    // The button drawn onto real pixels.
    QImage drawn(CMyButton& button) {
        // The bitmap takes the button's present size, so a test must call resize() before it calls
        // drawn().
        auto target = std::make_shared<platform::gdi::GdiBitmap>(button.width(), button.height(), false);
        {
            // The inner scope ends the device context first and then the font engine it was made
            // with, so both are gone before the bitmap is turned into an image.
            platform::gdi::QtFontEngine fonts;
            const auto dc = platform::gdi::makeImageDC(fonts, target);
            button.DrawItem(*dc);
        }
        return ImageOfBitmap(target);
    }
};

// No disabled image is set here, so the button has to derive one from its normal image: white
// becomes the face colour, black the shadow, pure green the highlight, and other colours stay.
TEST_F(MyButtonTest, DisabledImageIsMadeFromTheImage) {
    CMyButton button;
    button.resize(8, 5);
    button.setImage(fixtureImage());
    button.setEnabled(false);
    const QImage picture = drawn(button);
    // x = max(2, (8 - 4) / 2) = 2, y = max(2, (5 - 1) / 2) = 2; copied as it is (SRCCOPY).
    EXPECT_EQ(picture.pixelColor(2, 2), testing::qcolour(testing::kFace));
    EXPECT_EQ(picture.pixelColor(3, 2), testing::qcolour(testing::kShadow));
    EXPECT_EQ(picture.pixelColor(4, 2), testing::qcolour(testing::kHighlight));
    EXPECT_EQ(picture.pixelColor(5, 2), QColor(200, 0, 0));
}

// The button is 24 x 22 and the image 16 x 16, so the image starts at x = (24 - 16) / 2 = 4 and y
// = (22 - 16) / 2 = 3. The pressed look moves both by one.
TEST_F(MyButtonTest, ImageRopsAndColoursByState) {
    struct Case {
        const char* name;
        bool enabled, checked, sticky, disabledImage;
        DWORD rop;
        int offset;              // the pressed shift
        bool checkedFill;
    };
    // A normal image is combined with SRCAND. SRCCOPY is expected as soon as the button is
    // disabled or has a disabled image of its own, even while it is enabled. The shift needs
    // enabled, checked and sticky together, and the checked fill needs enabled and checked.
    const Case cases[] = {
        {"plain", true, false, false, false, SRCAND, 0, false},
        {"disabled", false, false, false, false, SRCCOPY, 0, false},
        {"checked, not sticky", true, true, false, false, SRCAND, 0, true},
        {"sticky checked: pressed", true, true, true, false, SRCAND, 1, true},
        {"enabled with a disabled image", true, false, false, true, SRCCOPY, 0, false},
        {"disabled sticky checked: no shift", false, true, true, false, SRCCOPY, 0, false},
    };
    for (const Case& c : cases) {
        CMyButton button;
        button.resize(24, 22);
        auto image = std::make_shared<platform::gdi::GdiBitmap>(16, 16, false);
        button.setImage(image);
        // Set in one case, to show that the mere presence of this image changes the raster
        // operation.
        if (c.disabledImage) button.setDisabledImage(std::make_shared<platform::gdi::GdiBitmap>(16, 16, false));
        button.setEnabled(c.enabled);
        button.setSticky(c.sticky);
        button.SetCheckState(c.checked);
        const auto dc = recordingDC();
        button.DrawItem(*dc);
        const auto blts = callsOf(RecordedCall::Kind::Blt);
        // ASSERT rather than EXPECT, because the lines below index blts[0] and would read past an
        // empty list.
        ASSERT_EQ(blts.size(), 1u) << c.name;
        EXPECT_EQ(blts[0].rop, c.rop) << c.name;
        EXPECT_EQ(blts[0].dest.left, 4 + c.offset) << c.name;
        EXPECT_EQ(blts[0].dest.top, 3 + c.offset) << c.name;
        // The target reaches the button's right edge in both positions: 4 + 20 = 24 unshifted, 5 +
        // 19 = 24 shifted. The width therefore shrinks by the same pixel that the left side gains.
        EXPECT_EQ(blts[0].dest.right - blts[0].dest.left, 20 - c.offset) << c.name;
        // The fill is recognised by shape and brush colour together; other rectangles the button
        // may draw do not count.
        bool filled = false;
        for (const RecordedCall& call : callsOf(RecordedCall::Kind::Shape))
            if (std::holds_alternative<platform::gdi::RectShape>(call.shape) && call.paint.brush.color == kMyButtonCheckedFill)
                filled = true;
        EXPECT_EQ(filled, c.checkedFill) << c.name;
    }
}

TEST_F(MyButtonTest, ColourReplacementIsExact) {
    auto image = fixtureImage();
    CMyButton::ReplaceColour(*image, RGB(0, 255, 0), RGB(1, 2, 3));
    // Old and new colour are the same here. The call must come to an end and leave the red pixel
    // as it was.
    CMyButton::ReplaceColour(*image, RGB(200, 0, 0), RGB(200, 0, 0));
    EXPECT_EQ(image->pixel(2, 0), RGB(1, 2, 3));
    EXPECT_EQ(image->pixel(3, 0), RGB(200, 0, 0));
    // A pixel that does not match the searched colour has to survive both calls.
    EXPECT_EQ(image->pixel(0, 0), RGB(255, 255, 255));
}

TEST_F(MyButtonTest, HoverInAndOutRepaintsTwice) {
    CMyButton button;
    button.resize(24, 22);
    button.setImage(fixtureImage());
    button.show();
    // The first paint after show() must be over before the counter is read, or it would be counted
    // as a hover repaint.
    QCoreApplication::processEvents();
    const int before = button.paints();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button.mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.hover());
    // Qt merges pending updates of a widget into one paint. Without this call between enter and
    // leave, the two repaints could arrive as one and the difference below would be 1.
    QCoreApplication::processEvents();
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.hover());
    QCoreApplication::processEvents();
    EXPECT_EQ(button.paints() - before, 2);
}

TEST_F(MyButtonTest, HoverLooks) {
    CMyButton button;
    button.resize(24, 22);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // sendEvent() delivers at once, so the hover state is set before DrawItem() runs, and the
    // button need not be shown. No image is set either, as the background shapes are what counts.
    QCoreApplication::sendEvent(&button, &enter);
    const auto dc = recordingDC();
    button.DrawItem(*dc);
    bool hoverFill = false, hoverFrame = false;
    for (const RecordedCall& call : callsOf(RecordedCall::Kind::Shape)) {
        // The fill must be a rectangle, while the frame is accepted from any shape whose brush has
        // the frame colour.
        if (std::holds_alternative<platform::gdi::RectShape>(call.shape) && call.paint.brush.color == kMyButtonHoverFill)
            hoverFill = true;
        if (call.paint.brush.color == kMyButtonHoverFrame) hoverFrame = true;
    }
    EXPECT_TRUE(hoverFill);
    EXPECT_TRUE(hoverFrame);
}

class MenuButtonTest : public ControlsTest {};

// Checks the arrow from two sides: the points that arrow() reports after drawing and the polygon
// that reached the device must agree. The second half clicks a button that was given no menu.
TEST_F(MenuButtonTest, ArrowIsDrawnAndNoMenuOpensWithoutOne) {
    QWidget parent;
    CMenuButtonCtrl button(&parent);
    button.setText(QStringLiteral("Voice"));
    button.setGeometry(0, 0, 80, 22);
    parent.show();
    const auto dc = recordingDC();
    button.DrawItem(*dc, false, false);
    const auto arrow = button.arrow();
    // x = right - width of "M" - 2 (the fixed font: 11 pixels high, "M" 6 wide).
    const int x = 80 - 6 - 2;
    // With x = 72 the points are 72 and 78 on the top edge and 75 for the tip, three pixels lower:
    // a triangle pointing down.
    EXPECT_EQ(arrow[0].x, x);
    EXPECT_EQ(arrow[1].x, x + 6);
    EXPECT_EQ(arrow[2].x, x + 3);
    EXPECT_EQ(arrow[1].y, arrow[0].y);
    EXPECT_EQ(arrow[2].y, arrow[0].y + 3);
    bool polygon = false;
    for (const RecordedCall& call : callsOf(RecordedCall::Kind::Shape))
        if (const auto* p = std::get_if<platform::gdi::PolygonShape>(&call.shape)) {
            polygon = true;
            // The point count must hold before points[0] and points[2] are read.
            ASSERT_EQ(p->points.size(), 3u);
            EXPECT_EQ(p->points[0].x, arrow[0].x);
            EXPECT_EQ(p->points[2].y, arrow[2].y);
            EXPECT_EQ(call.paint.brush.color, testing::kText);
        }
    EXPECT_TRUE(polygon);
    const auto run = callsOf(RecordedCall::Kind::Text);
    ASSERT_EQ(run.size(), 1u);
    // The recorded origin lies on the text's baseline, so taking off the ascent gives the top of
    // the text box; the arrow starts 5 pixels below it.
    EXPECT_EQ(arrow[0].y, run[0].text.origin.y - run[0].text.ascent + 5);  // t: the text box's top

    int menus = 0;
    // Takes the place of the real popup and counts its calls. With no menu set it must not be
    // reached at all.
    button.runMenu = [&](QMenu&, QPoint) -> std::optional<CommandId> {
        ++menus;
        return std::nullopt;
    };
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(menus, 0);
    EXPECT_EQ(button.menusShown(), 0);
}

// Runs the whole path from click to command: the button opens its menu through runMenu, gets the
// chosen id back and hands it to sendCommand. It has to work the same with and without
// dropOnPress.
TEST_F(MenuButtonTest, MenuCommandsReachTheParent) {
    for (bool dropOnPress : {false, true}) {
        QWidget parent;
        CMenuButtonCtrl button(&parent);
        button.setGeometry(0, 0, 80, 22);
        button.setDropOnPress(dropOnPress);
        QMenu menu;
        menu.addAction(QStringLiteral("Voice 2"))->setData(25911);
        button.setMenu(&menu);
        std::vector<CommandId> sent;
        button.sendCommand = [&](CommandId id) { sent.push_back(id); };
        QPoint shownAt;
        // Stands in for the popup and answers as if the entry had been chosen. It runs while the
        // menu would be open, which is why tracking() must be true inside it and false again after
        // the click.
        button.runMenu = [&](QMenu& shown, QPoint at) -> std::optional<CommandId> {
            EXPECT_EQ(&shown, &menu);
            EXPECT_TRUE(button.tracking());
            shownAt = at;
            return 25911;
        };
        parent.show();
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
        // mouseClick() sends a press and a release. Whichever of them opens the menu, the other
        // must not open it a second time, so exactly one command and one menu are expected.
        EXPECT_EQ(sent, std::vector<CommandId>{25911}) << dropOnPress;
        EXPECT_EQ(button.menusShown(), 1) << dropOnPress;
        // The menu hangs from the button's last pixel row: height 22, so y = 21, at the left edge.
        EXPECT_EQ(shownAt, button.mapToGlobal(QPoint(0, 21)));
        EXPECT_FALSE(button.tracking());
        EXPECT_FALSE(button.isDown());
    }
}

TEST_F(MenuButtonTest, SpaceKeyDropsTheMenu) {
    for (bool dropOnPress : {false, true}) {
        QWidget parent;
        CMenuButtonCtrl button(&parent);
        button.setGeometry(0, 0, 80, 22);
        button.setFocusPolicy(Qt::StrongFocus);
        button.setDropOnPress(dropOnPress);
        QMenu menu;
        button.setMenu(&menu);
        std::vector<CommandId> sent;
        button.sendCommand = [&](CommandId id) { sent.push_back(id); };
        button.runMenu = [](QMenu&, QPoint) -> std::optional<CommandId> { return 25912; };
        parent.show();
        button.setFocus();
        // keyClick() sends both press and release of the key, so this also shows that one
        // keystroke opens the menu once in either mode and leaves the button up.
        QTest::keyClick(&button, Qt::Key_Space);
        EXPECT_EQ(button.menusShown(), 1) << dropOnPress;
        EXPECT_EQ(sent, std::vector<CommandId>{25912}) << dropOnPress;
        EXPECT_FALSE(button.isDown());
    }
}

// The four margins differ from each other and none is zero, so each side of the bar should give
// one filled strip.
TEST_F(MenuButtonTest, ToolBarFramesInTheButtonFace) {
    CMyToolBar bar;
    bar.resize(100, 30);
    bar.setContentsMargins(3, 2, 4, 5);  // the frame strips round the contents
    const auto dc = recordingDC();
    bar.DrawNonClient(*dc);
    int strips = 0;
    for (const RecordedCall& call : callsOf(RecordedCall::Kind::Shape))
        if (std::holds_alternative<platform::gdi::FillRectShape>(call.shape)) {
            EXPECT_EQ(call.paint.brush.color, testing::kFace);
            ++strips;
        }
    EXPECT_EQ(strips, 4);
}

}  // namespace
}  // namespace partivona
