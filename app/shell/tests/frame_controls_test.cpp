// The frame's small controls in the running program: the bitmap-drawn bars following their commands, the
// zoom control and the hover button, the colour bar with its panel and pen sample, the rulers' unit button.
#include <QLabel>
#include <QMdiArea>
#include <QTest>

#include "app/shell/controls/colour_controls.h"
#include "app/shell/controls/dialog_bars.h"
#include "app/shell/controls/frame_controls.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "app/shell/main_frame_status.h"
#include "app/shell/tests/program_fixture.h"
#include "engine/editing/kv_doc.h"

namespace partivona::testing {
namespace {

class FrameControlsTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        registerFrameControls(
            services, [this] { return app ? app->mainFrame() : nullptr; },
            [this](CommandId id) { app->DispatchCommand(id); });
        services.frame.makeTransportPanel = [](QWidget& frame) { return new QWidget(&frame, Qt::Tool); };
        ASSERT_TRUE(start({kSample.string()}));
        app->mainFrame()->show();
        settle();
    }

    CMainFrame& frame() { return *app->mainFrame(); }
    CDialogStatusBar& status() { return *frame().dialogStatusBarControls(); }
    CDialogToolBar& tool() { return *frame().dialogToolBarControls(); }
    CDravelView& view() { return *frame().ActiveScoreView(); }
};

TEST_F(FrameControlsTest, BarsFollowTheActiveScore) {
    ASSERT_NE(frame().dialogStatusBarControls(), nullptr);
    ASSERT_NE(frame().dialogToolBarControls(), nullptr);
    // The plain panes live on the status bar.
    EXPECT_EQ(frame().statusPane(ID_PANE_OCTAVE)->parentWidget(), &status());
    CCustomZoomCtrl& zoom = *status().zoomControl();
    EXPECT_TRUE(zoom.isEnabled());
    EXPECT_TRUE(status().button(ID_HAND_OVER)->isEnabled());
    EXPECT_EQ(tool().hoverButton()->state(), CHoverButton::kNormal);
    EXPECT_TRUE(tool().button(ID_PLAY)->isEnabled());

    // The main part of the zoom control toggles the view's zoom.
    const int before = view().zoom();
    QTest::mouseClick(&zoom, Qt::LeftButton, {}, QPoint(30, 10));
    settle();
    EXPECT_NE(view().zoom(), before);
    zoom.grab();
    EXPECT_EQ(zoom.shownZoom(), view().zoom());

    // The transport panel shown: the hover button is on.
    app->DispatchCommand(ID_VIEW_TRANSPORT);
    settle();
    EXPECT_EQ(tool().hoverButton()->state(), CHoverButton::kOn);

    // No score: the zoom control, the hand-over and the hover button off.
    frame().mdiArea()->closeAllSubWindows();
    settle();
    EXPECT_FALSE(zoom.isEnabled());
    EXPECT_FALSE(status().button(ID_HAND_OVER)->isEnabled());
    EXPECT_EQ(tool().hoverButton()->state(), CHoverButton::kOff);
    EXPECT_FALSE(tool().hoverButton()->isEnabled());
    EXPECT_FALSE(tool().button(ID_PLAY)->isEnabled());
}

TEST_F(FrameControlsTest, ColourBarFollowsTheDocument) {
    CColourBar* bar = frame().colourBarControls();
    ASSERT_NE(bar, nullptr);
    CKvDoc& engine = frame().MDIGetActive()->GetDocument()->engine();
    engine.m_CtrlTool.currentColor_ = RGB(10, 20, 30);
    app->DispatchCommand(ID_VIEW_COLORBAR);
    settle();
    EXPECT_EQ(bar->currentColour()->color(), RGB(10, 20, 30));
    EXPECT_EQ(bar->panel()->document(), &engine);
    EXPECT_EQ(bar->panel()->colours()[5], engine.m_CtrlTool.palette_[5]);
    EXPECT_TRUE(bar->penWidth()->enabledLook());
    EXPECT_EQ(bar->penWidth()->selectedRow(), 1);

    // A click on a swatch makes its colour the current colour.
    QTest::mouseClick(bar->panel()->swatch(5), Qt::LeftButton, {}, QPoint(4, 4));
    settle();
    EXPECT_EQ(engine.m_CtrlTool.currentColor_, engine.m_CtrlTool.palette_[5]);
    EXPECT_EQ(bar->currentColour()->color(), engine.m_CtrlTool.palette_[5]);

    // A click on a row of the pen sample makes its width (in points; the dotted row a hairline) the width of
    // new lines and shapes.
    CWndPenWidth& pen = *bar->penWidth();
    const auto rowPoint = [&pen](int row) {
        int y = 0;
        while (y < pen.height() && pen.RowAt(y) != row) ++y;
        return QPoint(pen.width() / 2, y + 1);
    };
    for (int row : {3, 0, 5, 1}) {
        QTest::mouseClick(&pen, Qt::LeftButton, {}, rowPoint(row));
        settle();
        EXPECT_EQ(engine.m_CtrlTool.currentLineWidth_, row);
        EXPECT_EQ(pen.selectedRow(), row);
    }
    QTest::mouseClick(&pen, Qt::LeftButton, {}, rowPoint(4));
    settle();

    frame().mdiArea()->closeAllSubWindows();
    settle();
    EXPECT_FALSE(bar->penWidth()->enabledLook());
    EXPECT_EQ(bar->penWidth()->selectedRow(), CWndPenWidth::kNoRow);
    QTest::mouseClick(&pen, Qt::LeftButton, {}, rowPoint(2));
    EXPECT_EQ(bar->penWidth()->selectedRow(), CWndPenWidth::kNoRow) << "no score: the sample takes no click";
}

TEST_F(FrameControlsTest, UnitButtonIsAShapedBitmapButton) {
    UnitButton* unit = frame().MDIGetActive()->unitButton();
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->NormalImage(), kUnitImagesMode1[0]);
    QWidget* button = unit->widget();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->size(), QSize(17, 16));
    EXPECT_FALSE(button->mask().isEmpty());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(button->toolTip().isEmpty());
}

}  // namespace
}  // namespace partivona::testing
