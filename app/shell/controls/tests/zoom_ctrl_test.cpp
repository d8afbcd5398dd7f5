// The zoom control: its text, its menu with the zoom checked, and its clicks.
#include <QAction>
#include <QMenu>
#include <QTest>

#include "app/shell/controls/zoom_ctrl.h"
#include "app/shell/controls/tests/controls_fixture.h"

namespace partivona {
namespace {

using testing::ControlsTest;

class ZoomCtrlTest : public ControlsTest {
protected:
    // The order matters: Create gives the control its size and mask, and the callbacks must be in
    // place before the first paint asks for the zoom. The parent is shown and its events processed
    // so that the control is visible before a test clicks it.
    void SetUp() override {
        ControlsTest::SetUp();
        parent_.resize(200, 40);
        zoom_ = new CCustomZoomCtrl(&parent_);
        zoom_->Create(CRect(20, 3, 100, 23), &parent_);
        zoom_->sendCommand = [this](CommandId id) { sent_.push_back(id); };
        zoom_->activeZoom = [this] { return viewZoom_; };
        parent_.show();
        QCoreApplication::processEvents();
    }
    // Paints into a recording context and returns the last text drawn, or an empty string when
    // none was. DrawItem also stores the zoom it painted, so a test calls this before it looks at
    // shownZoom().
    std::string drawnText() {
        const auto dc = recordingDC();
        zoom_->DrawItem(*dc);
        const auto all = texts();
        return all.empty() ? std::string() : all.back();
    }

    QWidget parent_;
    // Owned by parent_ through the Qt parent link, so the fixture does not delete it.
    CCustomZoomCtrl* zoom_ = nullptr;
    std::vector<CommandId> sent_;
    std::optional<int> viewZoom_;
};

TEST_F(ZoomCtrlTest, ShowsTheActiveZoom) {
    EXPECT_EQ(zoom_->size(), QSize(80, 20));
    EXPECT_FALSE(zoom_->mask().isEmpty());
    struct Case {
        std::optional<int> zoom;
        bool enabled;
        const char* text;
        int shown;
    };
    // Without a view the text falls back to 100%. The last case is disabled: it shows 100%
    // although the view's zoom is 75.
    const Case cases[] = {
        {std::nullopt, true, "100%", 100}, {75, true, "75%", 75}, {120, true, "120%", 120}, {75, false, "100%", 100},
    };
    for (const Case& c : cases) {
        viewZoom_ = c.zoom;
        zoom_->setEnabled(c.enabled);
        EXPECT_EQ(drawnText(), c.text);
        EXPECT_EQ(zoom_->shownZoom(), c.shown);
        const auto run = callsOf(platform::gdi::RecordedCall::Kind::Text);
        ASSERT_FALSE(run.empty());
        EXPECT_EQ(run.back().text.color, c.enabled ? testing::kText : testing::kGreyText);
        EXPECT_EQ(run.back().text.bkMode, TRANSPARENT);
    }
}

TEST_F(ZoomCtrlTest, MenuChecksTheZoomOfTheView) {
    struct Case {
        int zoom;
        CommandId checked;  // 0: none
    };
    // 120 and 0 are not in the zoom table, so their command is 0 and no item may be checked.
    const Case cases[] = {{200, 25002}, {150, 25003}, {100, 25004}, {75, 25005}, {50, 25006}, {120, 0}, {0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(CCustomZoomCtrl::ZoomMenuCommand(c.zoom), c.checked) << c.zoom;
        QMenu menu;
        zoom_->FillZoomMenu(menu, c.zoom);
        int items = 0;
        for (QAction* action : menu.actions()) {
            // Separators carry no command and would spoil the count of six.
            if (action->isSeparator()) continue;
            ++items;
            EXPECT_EQ(action->isChecked(), action->data().toUInt() == c.checked) << c.zoom << " " << action->data().toUInt();
        }
        EXPECT_EQ(items, 6) << c.zoom;
    }
}

TEST_F(ZoomCtrlTest, DropPartOpensTheMenuAndSendsItsCommand) {
    viewZoom_ = 75;
    int menus = 0;
    // Stands in for the blocking menu. It runs inside the mouse press, so menuOpen() must still be
    // true here.
    zoom_->runMenu = [&](QMenu& menu, QPoint corner) -> std::optional<CommandId> {
        ++menus;
        EXPECT_TRUE(zoom_->menuOpen());
        // The control is 80 wide and the menu's edge lies 5 further right, which gives x = 85 at
        // the control's top.
        EXPECT_EQ(corner, zoom_->mapToGlobal(QPoint(85, 0)));
        for (QAction* action : menu.actions()) {
            EXPECT_EQ(action->isChecked(), action->data().toUInt() == 25005u);
        }
        return 25003;
    };
    // The drop part begins at 80 - 16 = 64, so x = 72 hits it.
    QTest::mouseClick(zoom_, Qt::LeftButton, {}, QPoint(72, 10));
    QCoreApplication::processEvents();
    EXPECT_EQ(menus, 1);
    EXPECT_FALSE(zoom_->menuOpen());
    // Just the menu's command arrives: the release that ends the click finds the main part not
    // pressed and adds nothing.
    EXPECT_EQ(sent_, std::vector<CommandId>{25003});
}

TEST_F(ZoomCtrlTest, DropPartWhileTheMenuShowsClosesItWithoutACommand) {
    zoom_->runMenu = [&](QMenu&, QPoint) -> std::optional<CommandId> {
        // The click that reaches the control while its menu shows.
        QTest::mousePress(zoom_, Qt::LeftButton, {}, QPoint(72, 10));
        EXPECT_FALSE(zoom_->menuOpen());
        QTest::mouseRelease(zoom_, Qt::LeftButton, {}, QPoint(72, 10));
        return std::nullopt;
    };
    QTest::mouseClick(zoom_, Qt::LeftButton, {}, QPoint(72, 10));
    QCoreApplication::processEvents();
    EXPECT_TRUE(sent_.empty());
    EXPECT_FALSE(zoom_->menuOpen());
    // The nested press returned before it could arm the main part, so neither release queues a
    // command.
    EXPECT_FALSE(zoom_->pressedFlag());
}

TEST_F(ZoomCtrlTest, MainPartSendsItsCommandOnceWhenReleasedInside) {
    zoom_->runMenu = [](QMenu&, QPoint) -> std::optional<CommandId> {
        ADD_FAILURE() << "no menu from the main part";
        return std::nullopt;
    };
    // Pressed inside, moved out and released outside: nothing.
    QTest::mousePress(zoom_, Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_TRUE(zoom_->pressedFlag());
    QTest::mouseMove(zoom_, QPoint(120, 30));
    // Sent straight to the control with the left button held, so the move handler has run when the
    // flag is checked. (120, 30) is outside the 80 by 20 area.
    QMouseEvent move(QEvent::MouseMove, QPointF(120, 30), zoom_->mapToGlobal(QPointF(120, 30)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zoom_, &move);
    EXPECT_FALSE(zoom_->pressedFlag());
    QTest::mouseRelease(zoom_, Qt::LeftButton, {}, QPoint(120, 30));
    QCoreApplication::processEvents();
    EXPECT_TRUE(sent_.empty());
    // Released outside without a move in between: nothing either.
    QTest::mousePress(zoom_, Qt::LeftButton, {}, QPoint(30, 10));
    QTest::mouseRelease(zoom_, Qt::LeftButton, {}, QPoint(300, 10));
    // The command is queued, so the events must run first; otherwise the empty list would prove
    // nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sent_.empty());
    // Inside: the command once.
    QTest::mouseClick(zoom_, Qt::LeftButton, {}, QPoint(30, 10));
    QCoreApplication::processEvents();
    EXPECT_EQ(sent_, std::vector<CommandId>{ID_ZOOM_CONTROL});
}

}  // namespace
}  // namespace partivona
