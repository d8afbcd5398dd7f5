// The splitter of the child frame: the profile value and its defaults, hiding and showing the image row,
// the bar's drag limit, the views of a row, and the frame's image-row command over it.
#include <QApplication>
#include <QMouseEvent>
#include <QSplitterHandle>
#include <QTest>

#include <filesystem>

#include "app/shell/custom_splitter.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "app/shell/tests/program_fixture.h"
#include "platform/core/ini_profile.h"

namespace partivona::testing {
namespace {

TEST(PaneSizesValue, ParsesFourIntegersElseDefaults) {
    struct Case {
        const char* text;
        PaneSizes expected;
    };
    const PaneSizes defaults;
    const Case cases[] = {
        {"-1 150 -1 150", defaults},
        {"-1 200 1 80", {-1, 200, 1, 80}},
        {"  7\t120  -1 90 and more", {7, 120, -1, 90}},
        {"-1 +40 -1 60", {-1, 40, -1, 60}},
        {"", defaults},
        {"-1 200 1", defaults},               // three integers
        {"-1 200 x 80", defaults},
        {"-1 200 0 80", defaults},            // the score row never hides
        {"-1 200 2 80", defaults},            // no such row
        {"-1 99999999999 -1 60", defaults},   // beyond an int
        {"-", defaults},
    };
    for (const Case& c : cases) {
        const PaneSizes got = ParsePaneSizes(c.text);
        EXPECT_EQ(got.reserved, c.expected.reserved) << c.text;
        EXPECT_EQ(got.row0, c.expected.row0) << c.text;
        EXPECT_EQ(got.hiddenRow, c.expected.hiddenRow) << c.text;
        EXPECT_EQ(got.row1, c.expected.row1) << c.text;
    }
    EXPECT_EQ(FormatPaneSizes(defaults), "-1 150 -1 150");
}

class SplitterTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "partivona-splitter-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        profile_ = (folder_ / "Partivona.ini").string();
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    // A splitter of two plain views in a window of 400 x 600.
    std::unique_ptr<QWidget> makeWindow(CCustomSplitterWnd*& splitter) {
        auto window = std::make_unique<QWidget>();
        window->resize(400, 600);
        splitter = new CCustomSplitterWnd(profile_, window.get());
        splitter->setGeometry(0, 0, 400, 600);
        for (int row = 0; row < 2; ++row) {
            const int index = splitter->AddView(row, [](QWidget* parent) {
                auto* view = new QWidget(parent);
                view->setFocusPolicy(Qt::StrongFocus);
                return view;
            });
            EXPECT_EQ(index, 0);
        }
        splitter->topMinimum = 100;
        splitter->LoadPaneSizes();
        return window;
    }

    std::string stored() const {
        return platform::IniProfile(profile_).getString(kSplitterSection, "Panes_0", "(none)");
    }
    void store(const std::string& value) { platform::IniProfile(profile_).writeString(kSplitterSection, "Panes_0", value); }

    std::filesystem::path folder_;
    std::string profile_;
};

// Without a kept value the score row takes most of the height, on every resize, and nothing is written
// until the user drags the bar; what the user set is kept and wins in the next splitter.
TEST_F(SplitterTest, NoEntryGivesTheScoreRowMostUntilTheUserDrags) {
    {
        CCustomSplitterWnd* splitter = nullptr;
        auto window = makeWindow(splitter);
        EXPECT_EQ(splitter->hiddenRow(), -1);
        EXPECT_EQ(splitter->rowCount(), 2);
        EXPECT_GE(splitter->sizes().value(0), 600 * 60 / 100);
        window->show();
        splitter->setGeometry(0, 0, 400, 900);
        EXPECT_GE(splitter->sizes().value(0), 900 * 60 / 100);
        EXPECT_GT(splitter->sizes().value(1), 0);
    }
    EXPECT_EQ(stored(), "(none)");

    {
        CCustomSplitterWnd* splitter = nullptr;
        auto window = makeWindow(splitter);
        window->show();
        QSplitterHandle* handle = splitter->handle(1);
        const QPoint from(50, handle->height() / 2);
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, from);
        const QPointF global = splitter->mapToGlobal(QPointF(50, 230));
        QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, handle->mapFromGlobal(global.toPoint()));
        ASSERT_NE(splitter->sizes().value(0), 600 * kFirstUseScorePercent / 100);
        splitter->setGeometry(0, 0, 400, 800);  // dragged: a resize keeps the score row's height
        EXPECT_LT(splitter->sizes().value(0), 400);
    }
    const PaneSizes saved = ParsePaneSizes(stored());
    EXPECT_LT(saved.row0, 400);
    EXPECT_EQ(saved.hiddenRow, -1);
    CCustomSplitterWnd* splitter = nullptr;
    auto window = makeWindow(splitter);
    EXPECT_EQ(splitter->sizes().value(0), saved.row0);
}

// A row hidden for the moment (a score without page images) is not the user's choice: the profile keeps
// what it had, and the row shows again when asked for the moment, but a row the user hid stays hidden.
TEST_F(SplitterTest, ARowHiddenForNowLeavesTheKeptValue) {
    store("-1 220 -1 150");
    {
        CCustomSplitterWnd* splitter = nullptr;
        auto window = makeWindow(splitter);
        splitter->HideRowForNow(1);
        EXPECT_EQ(splitter->hiddenRow(), 1);
        EXPECT_TRUE(splitter->widget(1)->isHidden());
        splitter->ShowRowHiddenForNow();
        EXPECT_EQ(splitter->hiddenRow(), -1);
        EXPECT_EQ(splitter->sizes().value(0), 220);
        splitter->HideRowForNow(1);
    }
    EXPECT_EQ(ParsePaneSizes(stored()).hiddenRow, -1);
    EXPECT_EQ(ParsePaneSizes(stored()).row0, 220);

    CCustomSplitterWnd* splitter = nullptr;
    auto window = makeWindow(splitter);
    splitter->HideRow(1);
    splitter->ShowRowHiddenForNow();
    EXPECT_EQ(splitter->hiddenRow(), 1);
}

TEST_F(SplitterTest, AHiddenImageRowStaysHiddenInTheNextFrame) {
    store("-1 220 -1 150");
    {
        CCustomSplitterWnd* splitter = nullptr;
        auto window = makeWindow(splitter);
        EXPECT_EQ(splitter->sizes().value(0), 220);
        QWidget* image = splitter->pane(1);
        splitter->HideRow(1);
        EXPECT_EQ(splitter->hiddenRow(), 1);
        EXPECT_EQ(splitter->rowCount(), 1);
        EXPECT_EQ(splitter->pane(1), nullptr);
        EXPECT_TRUE(image->isHidden());
        // Hiding again, or another row while one is hidden, changes nothing.
        const auto heights = splitter->rowHeights();
        splitter->HideRow(1);
        splitter->HideRow(0);
        EXPECT_EQ(splitter->hiddenRow(), 1);
        EXPECT_EQ(splitter->rowHeights(), heights);
        EXPECT_FALSE(splitter->pane(0)->isHidden());
    }
    const PaneSizes saved = ParsePaneSizes(stored());
    EXPECT_EQ(saved.hiddenRow, 1);
    EXPECT_EQ(saved.row0, 220);  // the heights of the moment it was hidden

    CCustomSplitterWnd* splitter = nullptr;
    auto window = makeWindow(splitter);
    EXPECT_EQ(splitter->hiddenRow(), 1);
    EXPECT_TRUE(splitter->widget(1)->isHidden());
    // Shown again, it comes back with the heights it had.
    splitter->ShowRow();
    EXPECT_EQ(splitter->hiddenRow(), -1);
    EXPECT_FALSE(splitter->widget(1)->isHidden());
    EXPECT_EQ(splitter->sizes().value(0), 220);
    splitter->ShowRow();  // nothing hidden: nothing to show
    EXPECT_EQ(splitter->rowCount(), 2);
}

TEST_F(SplitterTest, DamagedValuesGiveTheDefaults) {
    for (const char* value : {"-1 40 1", "-1 40 0 50", "junk"}) {
        store(value);
        CCustomSplitterWnd* splitter = nullptr;
        auto window = makeWindow(splitter);
        EXPECT_EQ(splitter->hiddenRow(), -1) << value;
        EXPECT_GE(splitter->sizes().value(0), 600 * 60 / 100) << value;
    }
}

TEST_F(SplitterTest, HidingTheActiveRowActivatesTheScoreRow) {
    CCustomSplitterWnd* splitter = nullptr;
    auto window = makeWindow(splitter);
    window->show();
    QApplication::setActiveWindow(window.get());
    splitter->pane(1)->setFocus();
    ASSERT_EQ(window->focusWidget(), splitter->pane(1));
    splitter->HideRow(1);
    EXPECT_EQ(window->focusWidget(), splitter->pane(0));
}

TEST_F(SplitterTest, DragsStopAtTheTopMinimum) {
    CCustomSplitterWnd* splitter = nullptr;
    auto window = makeWindow(splitter);
    window->show();
    QSplitterHandle* handle = splitter->handle(1);
    ASSERT_NE(handle, nullptr);
    auto send = [&](QEvent::Type type, int splitterY, Qt::MouseButtons buttons) {
        const QPointF global = splitter->mapToGlobal(QPointF(50, splitterY));
        QMouseEvent event(type, handle->mapFromGlobal(global), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    struct Case {
        int to;
        int expected;
    };
    for (const Case c : {Case{40, 100}, Case{0, 100}, Case{230, 230}, Case{99, 100}}) {
        const int from = handle->y();  // pressed on the handle's first pixel
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, c.to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, c.to, Qt::NoButton);
        EXPECT_EQ(splitter->sizes().value(0), c.expected) << "drag to " << c.to;
    }
    // Setting the heights (as a window resize does) is not a drag: no minimum.
    splitter->setSizes({60, 540});
    EXPECT_EQ(splitter->sizes().value(0), 60);
}

TEST_F(SplitterTest, AddingAViewKeepsTheOldOneListed) {
    CCustomSplitterWnd* splitter = nullptr;
    auto window = makeWindow(splitter);
    QWidget* first = splitter->pane(1);
    QWidget* second = nullptr;
    EXPECT_EQ(splitter->AddView(1, [&](QWidget* parent) { return second = new QWidget(parent); }), 1);
    EXPECT_EQ(splitter->pane(1), second);
    EXPECT_EQ(splitter->views(1).size(), 2u);
    EXPECT_EQ(splitter->currentView(1), 1);
    EXPECT_TRUE(first->isHidden());
    EXPECT_EQ(splitter->count(), 2);
    EXPECT_EQ(splitter->AddView(1, [](QWidget*) { return nullptr; }), -1);
    EXPECT_EQ(splitter->AddView(2, [](QWidget* parent) { return new QWidget(parent); }), -1);
    EXPECT_EQ(splitter->pane(1), second);
}

// The image-row command of the main frame on the frame's splitter, kept across frames.
class ImageRowTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        services.view.makeImageView = [](CChildFrame&) { return new QWidget; };
        ASSERT_TRUE(start({kSample.string()}));
    }
    CChildFrame& child() { return *app->mainFrame()->MDIGetActive(); }
};

TEST_F(ImageRowTest, CommandHidesAndShowsAndTheNextFrameFollows) {
    CCustomSplitterWnd& splitter = *child().splitter();
    EXPECT_EQ(splitter.topMinimum, kScoreRowMinHeight);
    EXPECT_EQ(splitter.pane(0), child().GetScoreView());
    // The sample has no page images: its image row opens hidden.
    EXPECT_EQ(splitter.hiddenRow(), 1);
    EXPECT_EQ(app->UpdateCommand(ID_VIEW_IMAGEROW).checked(), 0);
    ASSERT_TRUE(app->DispatchCommand(ID_VIEW_IMAGEROW));
    EXPECT_EQ(splitter.hiddenRow(), -1);
    EXPECT_EQ(app->UpdateCommand(ID_VIEW_IMAGEROW).checked(), 1);
    ASSERT_TRUE(app->DispatchCommand(ID_VIEW_IMAGEROW));
    EXPECT_EQ(splitter.hiddenRow(), 1);
    EXPECT_EQ(splitter.topMinimum, kScoreRowMinHeight);  // hiding took the row's minimum, the command sets it again
    EXPECT_EQ(app->UpdateCommand(ID_VIEW_IMAGEROW).checked(), 0);
    app->DispatchCommand(ID_VIEW_IMAGEROW);
    EXPECT_EQ(splitter.hiddenRow(), -1);
    EXPECT_EQ(app->UpdateCommand(ID_VIEW_IMAGEROW).checked(), 1);

    app->DispatchCommand(ID_VIEW_IMAGEROW);
    ASSERT_TRUE(app->mainFrame()->CloseDocument(child().GetDocument()));
    settle();
    EXPECT_EQ(ParsePaneSizes(platform::IniProfile(app->profilePath()).getString(kSplitterSection, "Panes_0")).hiddenRow, 1);
    ASSERT_NE(app->OpenDocumentFile(kSample.string()), nullptr);
    settle();
    EXPECT_EQ(child().splitter()->hiddenRow(), 1);
    EXPECT_EQ(app->UpdateCommand(ID_VIEW_IMAGEROW).checked(), 0);
}

}  // namespace
}  // namespace partivona::testing
