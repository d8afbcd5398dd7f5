// The dialog status and tool bars: places, sizing, tooltips, commands and the hover button.
#include <QTest>

#include "app/shell/controls/control_paint.h"
#include "app/shell/controls/dialog_bars.h"
#include "app/shell/controls/tests/controls_fixture.h"

namespace partivona {
namespace {

using testing::ControlsTest;

class BarsTest : public ControlsTest {};

// Expected top-left corner of every button of a table for a client width.
QPoint placeOf(const BarButtonRow& row, int width) { return QPoint(row.fromRight ? width - row.x : row.x, row.y); }

TEST_F(BarsTest, StatusBarPlacesItsControlsAndKeepsItsHeight) {
    CDialogStatusBar bar;
    const int tileHeight = LoadBundleBitmap(IDB_STATUS_BAR_TILE)->height();
    // Wider and then narrower again, so that both directions of a resize are checked; the height
    // of 60 asked for must not stick.
    for (int width : {600, 800, 640}) {
        bar.resize(width, 60);
        bar.show();
        // Lets the show and resize events run before places are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(bar.height(), tileHeight - 1) << width;
        // ASSERT, because the loop below indexes buttons() by table row.
        ASSERT_EQ(bar.buttons().size(), kStatusBarButtons.size());
        for (std::size_t i = 0; i < kStatusBarButtons.size(); ++i) {
            const BarButtonRow& row = kStatusBarButtons[i];
            EXPECT_EQ(bar.buttons()[i]->pos(), placeOf(row, width)) << row.command << " at " << width;
            EXPECT_EQ(bar.buttons()[i]->size(), QSize(row.width, row.height)) << row.command;
            EXPECT_EQ(bar.buttons()[i]->controlId(), row.command);
        }
        // Tied to the right edge: 90 in from it and 80 wide, so at 600 it covers 510 to 590.
        EXPECT_EQ(bar.zoomControl()->geometry(), QRect(width - 90, 3, 80, 20)) << width;
    }
    EXPECT_FALSE(bar.firstSize());
}

TEST_F(BarsTest, ToolBarPlacesItsControlsAndTheHoverButton) {
    CDialogToolBar bar;
    const int tileHeight = LoadBundleBitmap(IDB_TOOL_BAR_TILE)->height();
    for (int width : {700, 900}) {
        bar.resize(width, 10);
        bar.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(bar.height(), tileHeight - 1);
        for (std::size_t i = 0; i < kToolBarButtons.size(); ++i)
            EXPECT_EQ(bar.buttons()[i]->pos(), placeOf(kToolBarButtons[i], width)) << kToolBarButtons[i].command;
        // Also tied to the right: 660 for a width of 700, 860 for 900.
        EXPECT_EQ(bar.hoverButton()->geometry(), QRect(width - 40, 7, 30, 30)) << width;
    }
}

TEST_F(BarsTest, TooltipsComeFromTheStringTable) {
    CDialogStatusBar status;
    CDialogToolBar tool;
    const auto& strings = appContext().resources->strings();
    // Two empty strings would pass this comparison, so the next check demands some text; an absent
    // string turns into "?" and fails against an empty tooltip.
    EXPECT_EQ(status.button(60021)->toolTip().toStdString(), strings.find(60021).value_or("?"));
    EXPECT_FALSE(status.button(60021)->toolTip().isEmpty());
    EXPECT_EQ(tool.button(62347)->toolTip().toStdString(), strings.find(62347).value_or("?"));
    // Rows without a tooltip string have none.
    EXPECT_TRUE(tool.button(60000)->toolTip().isEmpty());
    EXPECT_TRUE(tool.button(25027)->toolTip().isEmpty());
}

TEST_F(BarsTest, ButtonsSendTheirCommandsAndFollowTheirState) {
    CDialogToolBar bar;
    bar.resize(700, 10);
    std::vector<CommandId> sent;
    bar.sendCommand = [&](CommandId id) { sent.push_back(id); };
    // Two commands are refused here, yet 26324 is still expected from the click below: the refusal
    // shows once UpdateControls has run.
    bar.commandEnabled = [](CommandId id) { return id != 25028 && id != 26324; };
    bar.show();
    QCoreApplication::processEvents();
    // The point lies well inside the button rather than at a corner, which a mask may cut off.
    QTest::mouseClick(bar.button(25027), Qt::LeftButton, {}, QPoint(15, 15));
    QTest::mouseClick(bar.hoverButton(), Qt::LeftButton, {}, QPoint(15, 15));
    EXPECT_EQ(sent, (std::vector<CommandId>{25027, 26324}));

    bar.UpdateControls();
    EXPECT_TRUE(bar.button(25027)->isEnabled());
    EXPECT_FALSE(bar.button(25028)->isEnabled());
    EXPECT_FALSE(bar.hoverButton()->isEnabled());
    // A disabled button shows its disabled image.
    EXPECT_EQ(ImageOfBitmap(bar.button(25028)->CurrentImage()), ImageOfBitmap(LoadBundleBitmap(385)));
    // Forgets the earlier two commands, so that the check covers the click on the disabled button
    // alone.
    sent.clear();
    QTest::mouseClick(bar.button(25028), Qt::LeftButton, {}, QPoint(15, 15));
    EXPECT_TRUE(sent.empty());
}

TEST_F(BarsTest, HoverButtonStates) {
    CHoverButton button;
    ASSERT_EQ(button.SetBitmaps(381, 463, 382, 62358), 1);
    const QImage normal = ImageOfBitmap(LoadBundleBitmap(381)), on = ImageOfBitmap(LoadBundleBitmap(463)),
                 pressed = ImageOfBitmap(LoadBundleBitmap(382)), off = ImageOfBitmap(LoadBundleBitmap(62358));
    button.resize(30, 30);
    button.show();
    struct Case {
        int state;
        bool held;
        const QImage* image;
        bool enabled;
    };
    // A held mouse picks the pressed image in states 0 and 1, state 2 overrides it with the
    // disabled image, and 3 and -1 behave as 0.
    const Case cases[] = {
        {0, false, &normal, true}, {0, true, &pressed, true}, {1, false, &on, true},
        {1, true, &pressed, true}, {2, false, &off, false},    {2, true, &off, false},
        {3, false, &normal, true}, {-1, true, &pressed, true},
    };
    for (const Case& c : cases) {
        // State 0 first, because a disabled button would not take the press; the state under test
        // is then set with the mouse already down.
        button.SetState(0);
        if (c.held) QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
        button.SetState(c.state);
        EXPECT_EQ(ImageOfBitmap(button.StateImage()), *c.image) << c.state << " held " << c.held;
        EXPECT_EQ(button.isEnabled(), c.enabled) << c.state;
        // Back to an enabled state before the release, so that the button receives it and no press
        // carries over into the next case.
        button.SetState(0);
        if (c.held) QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_FALSE(button.pressed());
    }
    // SetState returns the state before the change; any value but 1 and 2 is state 0.
    button.SetState(1);
    // The returned 1 is the old state; the 2 set further down returns 0, which shows that 3 was
    // stored as 0.
    EXPECT_EQ(button.SetState(3), 1);
    EXPECT_EQ(button.state(), 0);
    EXPECT_EQ(button.SetState(2), 0);
    EXPECT_EQ(button.SetState(0), 2);
}

TEST_F(BarsTest, HoverButtonBitmapsMustAllLoad) {
    CHoverButton button;
    EXPECT_EQ(button.SetBitmaps(1, 463), 0);           // the normal image missing
    // One failed load makes the whole call return 0, even if the normal image is there.
    EXPECT_EQ(button.SetBitmaps(381, 1), 0);           // a given image missing
    EXPECT_EQ(button.SetBitmaps(381), 1);              // absent images are not asked for
    EXPECT_EQ(button.SetBitmaps(381, 463, 382, 62358), 1);
}

}  // namespace
}  // namespace partivona
