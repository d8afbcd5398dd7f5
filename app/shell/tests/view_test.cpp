// The score view in the running program with the sample score: placement and scroll extents, zoom
// commands, scrolling by wheel, keys and panning, the caret, auto-save, following playback, the idle
// repaint, printing (a recording device as a 600-dpi printer, a PDF, the preview) and the child frame.
#include <QDialog>
#include <QImage>
#include <QPrinter>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <filesystem>
#include <fstream>

#include "app/shell/command_actions.h"
#include "app/shell/custom_splitter.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "app/shell/tests/doc_fakes.h"
#include "app/shell/tests/program_fixture.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_page.h"
#include "platform/core/byte_stream.h"
#include "platform/gdi/qt_font_engine.h"
#include "platform/gdi/recording_device.h"

namespace partivona::testing {
namespace {

// Playback state that a test sets by hand. SetUp puts its address into the view services, so a
// change to playing or index counts from the next query on.
class FakePlayPosition : public PlayPosition {
public:
    bool IsPlaying() const override { return playing; }
    bool IsOutputOpen() const override { return true; }
    int PlayingMeasureIndex() const override { return index; }
    int PlayingBeat() const override { return 1; }

    bool playing = false;
    // A position in the played list, not a measure number: with FakeSequencer's list, index 1
    // stands for measure 2.
    int index = 0;
};

// A sequencer that plays nothing. Its one real answer is PlayedMeasure, which turns a playback
// index into a measure number.
class FakeSequencer : public ScoreSequencer {
public:
    void Attach(CKvDoc&, PlayControl*, int) override {}
    void SetTexts(const std::string&, const std::array<std::string, 6>&) override {}
    void Run(int, int) override {}
    void RequestStop() override {}
    // An index outside the list gives -1 instead of reading past the vector: with {1, 2, 3}, index
    // 1 gives 2 and index 7 gives -1.
    long PlayedMeasure(int index) const override {
        return index >= 0 && index < static_cast<int>(played.size()) ? played[static_cast<std::size_t>(index)] : -1;
    }
    std::vector<long> played{1, 2, 3};
};

// The engine as it stands, with a playing caret the test chooses.
class PlayCaretOps : public EngineOps {
public:
    // Notes the measure asked for and answers with a fixed place and height, so a test can see
    // both whether the engine was asked and whether the caret moved.
    CPoint GetPlayCaretPos(CKvDoc&, long measure, int, int, int& height) override {
        asked.push_back(measure);
        height = 40;
        return CPoint(300, 400);
    }
    std::vector<long> asked;
};

// Starts the program on the sample score with a fake controller, sequencer and play position. The
// engine operations are the real ones except for the playing caret.
class ViewTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // The services are filled in before start, because starting with the sample opens the
        // document and its view, and those are built from these pointers and factories.
        services.engine = &ops;
        // The caller owns the controller. The raw pointer kept here lets a test look into it and
        // must not be used once the view has let it go.
        services.makeEditController = [this](CDravelView&) {
            auto controller = std::make_unique<FakeController>();
            controllers.push_back(controller.get());
            return controller;
        };
        services.makeSequencer = [](CDravelDoc&) { return std::make_unique<FakeSequencer>(); };
        services.view.playPosition = &play;
        // A failed start leaves SetUp here and the test body is not run, but TearDown still is,
        // which is why TearDown checks app first.
        ASSERT_TRUE(start({kSample.string()}));
        app->mainFrame()->show();
        settle();
        // A window smaller than the page, so that both axes scroll.
        sizeView(400, 300);
    }
    void TearDown() override {
        // A static member outlives the test, so without this reset a test that switches auto-save
        // on would leave it on for the next one.
        CKvCtrlTool::m_fAutoSave = 0;
        if (app && app->mainFrame()) {
            // The following test points the frame at its document and marks playback active. Both
            // are undone before the base class takes the program down, so the frame holds no
            // pointer to a document that is going away.
            app->mainFrame()->playingDocument = nullptr;
            app->mainFrame()->m_bPlayActive = 0;
        }
        ProgramTest::TearDown();
    }

    // Needs an open child window: neither the active child nor its document is checked for null.
    CDravelDoc& doc() { return *app->mainFrame()->MDIGetActive()->GetDocument(); }
    CDravelView& view() { return *doc().GetScoreView(); }
    CKvDoc& engine() { return doc().engine(); }
    FakeController& controller() { return *controllers.back(); }

    // The view at that size, as after a resize of its window.
    void sizeView(int w, int h) {
        // The old size is read before the resize, because the event carries both. Sending the
        // event directly makes the view handle it before the scroll sizes are recomputed and
        // before the test goes on.
        const QSize old = view().size();
        view().resize(w, h);
        QResizeEvent event(QSize(w, h), old);
        QCoreApplication::sendEvent(&view(), &event);
        view().UpdateScrollSizes(false, false);
    }
    // The delta is in Qt's angle units, where 120 is one notch. Negative values scroll down the
    // page.
    void wheel(int delta) {
        QWheelEvent event(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&view(), &event);
    }
    // Serializes the score to memory, so that two calls can be compared byte for byte to show
    // whether anything that Save writes has changed.
    std::vector<std::uint8_t> engineStream() {
        platform::ByteWriter out;
        engine().Save(out);
        return out.take();
    }

    // These are fixture members, not locals of a test, because the services hold their addresses
    // from SetUp until the program is taken down.
    PlayCaretOps ops;
    FakePlayPosition play;
    std::vector<FakeController*> controllers;
};

TEST_F(ViewTest, NarrowWindowKeepsTheMarginAndWideOneCentres) {
    const int pageW = ZoomedLength(view().pageWidth(), 100);
    // Guards the premise of the next checks: a page narrower than this could fit into the
    // 400-pixel view and be centred.
    ASSERT_GT(pageW, 300);
    EXPECT_EQ(view().mapping().originX, 10);
    // The 38 is the 10-pixel margin on both sides plus 18, the same sum as in the centred case
    // below.
    EXPECT_EQ(view().extentX(), pageW + 38);
    sizeView(pageW + 600, 300);
    // What is left beside the page and the 17-pixel bar is halved: (600 - 17) / 2 = 291. The
    // extent then is pageW + 2 * 291 + 18 = pageW + 600, exactly the width of the view, so there
    // is nothing to scroll sideways.
    const int origin = (pageW + 600 - pageW - 17) / 2;
    EXPECT_EQ(view().mapping().originX, origin);
    EXPECT_EQ(view().extentX(), pageW + 2 * origin + 18);
    // The bars and the size box share the 17-pixel band.
    EXPECT_EQ(view().scrollBar(Qt::Vertical)->geometry(), QRect(pageW + 600 - 17, 0, 17, 300 - 17));
    EXPECT_EQ(view().scrollBar(Qt::Horizontal)->geometry(), QRect(0, 300 - 17, pageW + 600 - 17, 17));
}

TEST_F(ViewTest, ZoomCommandsStepsAndRefusals) {
    ASSERT_TRUE(app->DispatchCommand(ID_ZOOM_75));
    EXPECT_EQ(view().zoom(), 75);
    EXPECT_EQ(app->UpdateCommand(ID_ZOOM_75).checked(), 1);
    EXPECT_EQ(app->UpdateCommand(ID_ZOOM_100).checked(), 0);
    view().SetZoom(100);
    view().SetZoom(75);  // the percentage is its command
    EXPECT_EQ(view().zoom(), 75);
    // A percentage without a command of its own is accepted too. It has to reach the stored
    // options and the editing controller as well as the view, or the three would work at different
    // scales.
    view().SetZoom(120);
    EXPECT_EQ(view().zoom(), 120);
    EXPECT_EQ(view().zoomOptions().percent, 120);
    EXPECT_FALSE(view().zoomOptions().fitWidth);
    EXPECT_EQ(controller().zoom, 120);

    // From 120 the toggle first goes to 100, then climbs to 200 and comes back. At 150 the next
    // step depends on the direction: the first time it leads to 200, the second time to 100.
    std::vector<int> toggled;
    for (int i = 0; i < 5; ++i) {
        app->DispatchCommand(ID_ZOOM_TOGGLE);
        toggled.push_back(view().zoom());
    }
    EXPECT_EQ(toggled, (std::vector<int>{100, 150, 200, 150, 100}));

    // A step in or out is a factor of 1.3: 400 * 1.3 = 520 and 38 / 1.3 = 29. A step beyond the
    // limits leaves the zoom as it is instead of stopping at the limit.
    view().SetZoom(400);
    app->DispatchCommand(ID_ZOOM_IN);  // 520 refused
    EXPECT_EQ(view().zoom(), 400);
    view().SetZoom(38);
    app->DispatchCommand(ID_ZOOM_OUT);  // 29 refused
    EXPECT_EQ(view().zoom(), 38);
    app->DispatchCommand(ID_ZOOM_LAST);  // no zoom of its own
    EXPECT_EQ(view().zoom(), 38);
    EXPECT_EQ(view().zoomOptions().percent, 38);
}

TEST_F(ViewTest, FitWidthTruncatesOnTheCommandAndRoundsOnResize) {
    sizeView(1000, 600);
    app->DispatchCommand(ID_ZOOM_FIT_WIDTH);
    // The command and the resize have separate formulas, and the two must not be merged: they can
    // differ by one percent for the same width.
    EXPECT_EQ(view().zoom(), FitWidthZoomOnCommand(1000, view().pageWidth(), 0));
    sizeView(900, 600);
    EXPECT_EQ(view().zoom(), FitWidthZoomOnResize(900, view().pageWidth(), 0));
    // A zoom command ends fit width.
    app->DispatchCommand(ID_ZOOM_100);
    // If the command had left fit width on, this resize would compute a new percentage from the
    // 800 pixels.
    sizeView(800, 600);
    EXPECT_EQ(view().zoom(), 100);
}

TEST_F(ViewTest, ScrollPositionsFollowTheZoom) {
    view().ScrollTo(Qt::Vertical, 300);
    ASSERT_EQ(view().mapping().scrollY, 300);
    // The position is scaled with the zoom, 300 * 200 / 100 = 600, so the same part of the page
    // stays at the top. The bar has to show the same value as the mapping that the drawing uses.
    view().SetZoom(200);
    EXPECT_EQ(view().mapping().scrollY, 600);
    EXPECT_EQ(view().scrollBar(Qt::Vertical)->value(), 600);
    // A damaged page width: fit width keeps the zoom and nothing divides by zero.
    engine().m_pFileInfo->leftMargin_ = 0;
    engine().m_pFileInfo->usableWidth_ = 0;
    engine().m_pFileInfo->rightMargin_ = 0;
    // SetZoom takes a command id as well as a percentage. With the three widths at zero there is
    // no page width to fit to, so the request has to leave 200 standing.
    view().SetZoom(ID_ZOOM_FIT_WIDTH);
    EXPECT_EQ(view().zoom(), 200);
    // Draws the page of zero width. There is no value to compare here; the check is that painting
    // gets through.
    view().repaint();
}

TEST_F(ViewTest, WheelScrollsEighthsOfThePage) {
    // One notch is an eighth of the 300-pixel view in whole pixels, 300 / 8 = 37, so two notches
    // give 74, not 75. One notch back leaves 37, and two more would go to -37 and stop at 0.
    wheel(-240);
    EXPECT_EQ(view().mapping().scrollY, 2 * (300 / 8));
    wheel(120);
    EXPECT_EQ(view().mapping().scrollY, 300 / 8);
    wheel(240);  // clamped at the top
    EXPECT_EQ(view().mapping().scrollY, 0);
}

TEST_F(ViewTest, OnlyCtrlWithTheLeftButtonPans) {
    // Shift added to Ctrl makes it an ordinary press: the controller gets it, with the client
    // point converted to document coordinates and clamped to the page.
    QTest::mousePress(&view(), Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, QPoint(100, 100));
    EXPECT_FALSE(view().panning());
    ASSERT_EQ(controller().downs.size(), 1u);
    EXPECT_EQ(controller().downs[0], view().ClampToPage(view().ClientToDocPoint(CPoint(100, 100))));
    QTest::mouseRelease(&view(), Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, QPoint(100, 100));

    QTest::mousePress(&view(), Qt::LeftButton, Qt::ControlModifier, QPoint(200, 200));
    EXPECT_TRUE(view().panning());
    // The page follows the pointer, so the scroll position moves the opposite way: 200 - 150 = 50
    // across and 200 - 160 = 40 down.
    QTest::mouseMove(&view(), QPoint(150, 160));
    EXPECT_EQ(view().mapping().scrollX, 50);
    EXPECT_EQ(view().mapping().scrollY, 40);
    QTest::mouseRelease(&view(), Qt::LeftButton, Qt::ControlModifier, QPoint(150, 160));
    EXPECT_FALSE(view().panning());
    // Still the one press from the first half: a press that starts panning must not reach the
    // controller, or dragging the page would also edit or select.
    EXPECT_EQ(controller().downs.size(), 1u);
}

TEST_F(ViewTest, UpOnTheFirstStaffScrollsToTheTopAndKeepsTheCaret) {
    // The premise: the caret is on the first staff of the first block, so Up has no staff to go to
    // and moves the page instead.
    ASSERT_EQ(engine().m_nCurBlock, 0);
    ASSERT_EQ(engine().m_nCurStaff, 0);
    view().ScrollTo(Qt::Vertical, 300);
    ASSERT_EQ(view().mapping().scrollY, 300);
    const auto measure = engine().m_wCaretMeasNo;
    QTest::keyClick(&view(), Qt::Key_Up);
    EXPECT_EQ(view().mapping().scrollY, 0);
    EXPECT_EQ(engine().m_nCurStaff, 0);
    EXPECT_EQ(engine().m_nCurBlock, 0);
    EXPECT_EQ(engine().m_wCaretMeasNo, measure);
    // Tab steps a measure, Shift+Tab back.
    QTest::keyClick(&view(), Qt::Key_Tab);
    EXPECT_EQ(engine().m_wCaretMeasNo, measure + 1);
    QTest::keyClick(&view(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(engine().m_wCaretMeasNo, measure);
    // The octave keys stay within -1..7.
    for (int i = 0; i < 10; ++i) QTest::keyClick(&view(), Qt::Key_BracketRight);
    EXPECT_EQ(view().keyboardOctave(), 7);
    for (int i = 0; i < 10; ++i) QTest::keyClick(&view(), Qt::Key_BracketLeft);
    EXPECT_EQ(view().keyboardOctave(), -1);
}

TEST_F(ViewTest, CaretHidesAndShowsNested) {
    app->mainFrame()->activateWindow();
    // The caret depends on keyboard focus, and some platforms never activate a window. The test is
    // skipped there instead of failing.
    if (!QTest::qWaitForWindowActive(app->mainFrame())) GTEST_SKIP() << "the platform activates no window";
    view().setFocus();
    QTest::qWait(20);
    ASSERT_TRUE(view().hasFocus());
    view().UpdateCaret(true);
    ASSERT_TRUE(view().caretVisible());
    EXPECT_EQ(view().caretRect().width(), 2);  // zoom / 50
    // Hides are counted: after two of them one show is not enough and the second brings the caret
    // back.
    view().HideCaret();
    view().HideCaret();
    view().ShowCaret();
    EXPECT_FALSE(view().caretVisible());
    view().ShowCaret();
    EXPECT_TRUE(view().caretVisible());
    // Were the surplus show counted, the single hide after it would leave the caret visible.
    view().ShowCaret();  // one show too many is not saved up
    view().HideCaret();
    EXPECT_FALSE(view().caretVisible());
}

TEST_F(ViewTest, AutoSaveWritesNativeAndShortExtensionsOnly) {
    struct Case {
        const char* name;
        bool saved;
    };
    // The extension decides, in any case of letters: the native one and the two-letter one are
    // saved, the other three-letter ones are not. The empty name stands for a document that has no
    // path yet.
    const Case cases[] = {{"A.ZMF", true}, {"score.ab", true}, {"score.kvc", false}, {"score.mid", false}, {"", false}};
    CKvCtrlTool::m_fAutoSave = 1;
    // The idle repaint is where the view picks up the static flag, so both switching auto-save on
    // and switching it off take effect after the next call.
    view().IdleRepaint();
    EXPECT_TRUE(view().autoSaveRunning());
    for (const Case& c : cases) {
        // Saving goes over the document's own file.
        const fs::path path = root_ / c.name;
        if (*c.name) {
            // The file starts out empty, so a size above zero afterwards proves that the auto-save
            // wrote it.
            std::ofstream(path, std::ios::binary).flush();
            doc().SetPathName(path.string(), false);
        } else {
            doc().ClearPathName();
        }
        doc().SetModifiedFlag(true);
        // The handler is called directly, so the test does not wait for the timer's interval.
        view().OnAutoSaveTimer();
        // With an empty name the path is the folder itself. The test on the name comes first, so
        // that file_size is not asked about a folder.
        EXPECT_EQ(*c.name && fs::file_size(path) > 0, c.saved) << c.name;
        EXPECT_EQ(doc().IsModified(), !c.saved) << c.name;
    }
    // The refused cases must stay silent: auto-save runs while the user works, so it may not put
    // up a message.
    EXPECT_TRUE(presenter.shown.empty());
    CKvCtrlTool::m_fAutoSave = 0;
    view().IdleRepaint();
    EXPECT_FALSE(view().autoSaveRunning());
}

// The caret stands on the staff the renderer draws (the engine measures from the page's content corner,
// the page is drawn from the paper's), and a click there puts the caret into the measure clicked.
TEST_F(ViewTest, CaretStandsOnTheDrawnStaffAndAClickMovesItThere) {
    app->mainFrame()->activateWindow();
    if (!QTest::qWaitForWindowActive(app->mainFrame())) GTEST_SKIP() << "the platform activates no window";
    view().setFocus();
    QTest::qWait(20);
    ASSERT_TRUE(view().hasFocus());
    CKvPage& page = *engine().m_pCurPage;
    CKvBlock& block = *page.GetBlock(0);
    CRect drawn = block.m_rcBlock;
    // The block's rectangle is relative to its page, so the page's corner is added before the
    // conversion to client pixels.
    drawn.OffsetRect(page.m_rcPage.left, page.m_rcPage.top);
    const CRect client = view().DocToClientRect(drawn);
    view().UpdateCaret(true);
    const QRect caret = view().caretRect();
    // The centre is tested, not the whole rectangle, so the caret may reach beyond the staff at
    // either end.
    EXPECT_TRUE(QRect(client.left, client.top, client.Width(), client.Height()).contains(caret.center()))
        << caret.x() << "," << caret.y() << " outside " << client.left << "," << client.top;
    ASSERT_GE(block.m_nMeasNum, 2);
    // Four units into the measure at index 1, clear of its left edge. Caret measures count from
    // one and this index from zero, hence the + 2 below: a block with m_nFirstMeas 0 gives measure
    // 2.
    const int measX = drawn.left + block.m_arrMeasX[1] + 4;
    const CPoint at = view().DocToClientPoint(CPoint(measX, drawn.top + 4));
    QTest::mouseClick(&view(), Qt::LeftButton, Qt::NoModifier, QPoint(at.x, at.y));
    EXPECT_EQ(engine().m_wCaretMeasNo, block.m_nFirstMeas + 2);
}

TEST_F(ViewTest, FollowingLeavesTheCaretAtAnIndexBeyondThePlayedList) {
    CMainFrame& frame = *app->mainFrame();
    doc().PlayScore(0);
    frame.playingDocument = &doc();
    frame.m_bPlayActive = 1;
    play.playing = true;
    // The sequencer answers -1 for this index. The view has to stop there, without asking the
    // engine for a position and without moving the caret.
    play.index = 7;  // the list holds three measures
    const QRect before = view().caretRect();
    view().FollowPlayPosition(false);
    EXPECT_TRUE(ops.asked.empty());
    EXPECT_EQ(view().caretRect(), before);
    // Index 1 gives measure 2, the one number the engine is asked for. Its fixed answer then moves
    // the caret.
    play.index = 1;
    view().FollowPlayPosition(false);
    EXPECT_EQ(ops.asked, (std::vector<long>{2}));
    EXPECT_NE(view().caretRect(), before);
}

TEST_F(ViewTest, IdleRepaintDrawsOnceMoreAndStops) {
    settle();
    view().repaint();
    ASSERT_TRUE(view().idleRepaintPending());
    // The count is taken after the direct repaint, so the checks below measure what the idle
    // passes add.
    const int draws = view().drawCount();
    app->idleDriver()->runPass();
    QCoreApplication::processEvents();
    EXPECT_EQ(view().drawCount(), draws + 1);  // the idle pass's draw
    EXPECT_FALSE(view().idleRepaintPending());  // which leaves nothing pending
    // Further passes must draw nothing. If the idle draw marked itself as pending again, the view
    // would repaint without end.
    for (int i = 0; i < 3; ++i) {
        app->idleDriver()->runPass();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(view().drawCount(), draws + 1);
}

// A redraw of the page asked while a repaint of the same pixels for the editing controller's overlay is pending
// (the frame's timer hides the symbol ghosts over the whole view) is drawn: the two come as one paint, which
// shows the last image again only when nothing but the overlay or the caret asked for it.
TEST_F(ViewTest, AskedRedrawIsDrawnWhenAnOverlayRepaintOfTheSamePixelsIsPending) {
    enum class Ask { Nothing, WholePage, PartOfThePage };
    struct Case {
        const char* what;
        Ask ask;
        bool overlayFirst;
        bool draws;
    };
    const Case cases[] = {
        {"the overlay alone", Ask::Nothing, true, false},
        {"the whole page, then the overlay", Ask::WholePage, false, true},
        {"the overlay, then the whole page", Ask::WholePage, true, true},
        {"a part of the page, then the overlay", Ask::PartOfThePage, false, true},
    };
    for (const Case& c : cases) {
        view().repaint();
        settle();
        // Counted after settling, so a draw left over from the repaint or the previous case is not
        // taken for this one's.
        const int draws = view().drawCount();
        const auto ask = [&] {
            if (c.ask == Ask::WholePage) view().InvalidateAll();
            if (c.ask == Ask::PartOfThePage) view().InvalidateClientRect(CRect(20, 20, 60, 60));
        };
        // The two requests are made in either order with no event processing between them, so Qt
        // merges them into one paint event. The answer must not depend on which came last.
        if (!c.overlayFirst) ask();
        view().ShowWindowImage(CRect(0, 0, view().width(), view().height()));
        if (c.overlayFirst) ask();
        settle();
        // Tested as more than before and not as an exact number, because a draw can be followed by
        // one more from the idle repaint.
        EXPECT_EQ(view().drawCount() > draws, c.draws) << c.what;
    }
}

TEST_F(ViewTest, PaintShowsTheLastImageWhilePagesChange) {
    view().repaint();
    const int draws = view().drawCount();
    // QImage shares its pixels until one copy is written to, so this copy keeps the old picture
    // even if the view draws into its own image.
    const QImage last = view().pageImage();
    // While this event is reset the pages count as changing. A paint must neither wait for it nor
    // read the pages.
    appContext().changingPage->reset();
    view().repaint();  // returns at once
    EXPECT_EQ(view().drawCount(), draws);
    EXPECT_EQ(view().pageImage(), last);
    appContext().changingPage->set();
    // No repaint is asked for here: the view has to notice by itself that the pages are ready and
    // draw again within two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view().drawCount() > draws; }, 2000));
}

TEST_F(ViewTest, PageFrameShadowAndDeskAtEachZoom) {
    const char* shots = std::getenv("PARTIVONA_VIEW_SHOTS");
    struct Case {
        int zoom;
        int width;
        const char* name;
    };
    const Case cases[] = {{100, 900, "view-100.png"}, {200, 900, "view-200.png"}, {100, 1600, "view-wide.png"}, {50, 900, "view-50.png"}};
    for (const Case& c : cases) {
        view().SetZoom(c.zoom);
        sizeView(c.width, 700);
        // Resizing and zooming can leave the view scrolled. At zero the mapping's origin is the
        // page's corner in the image, which the pixel positions below rely on.
        view().ScrollTo(Qt::Vertical, 0);
        view().ScrollTo(Qt::Horizontal, 0);
        view().repaint();
        const QImage image = view().pageImage();
        ASSERT_FALSE(image.isNull()) << c.name;
        const int x = view().mapping().originX;
        const int y = view().mapping().originY;
        const int w = ZoomedLength(view().pageWidth(), c.zoom);
        EXPECT_EQ(image.pixelColor(x - 2, y + 20), QColor(0x80, 0x80, 0x80)) << c.name;  // desk
        EXPECT_EQ(image.pixelColor(x, y + 20), QColor(Qt::black)) << c.name;            // frame
        EXPECT_EQ(image.pixelColor(x + 3, y + 20), QColor(Qt::white)) << c.name;        // paper
        // The right edge can be looked at only where it lies in the view and clear of the scroll
        // band. At a large zoom the page is wider than the window and the shadow is outside the
        // image.
        if (x + w + kScrollBand < c.width) {
            EXPECT_EQ(image.pixelColor(x + w + 2, y + 20), QColor(Qt::black)) << c.name;  // shadow
            // The shadow begins lower than the page's top edge, so two pixels down there is still
            // desk beside the page.
            EXPECT_EQ(image.pixelColor(x + w + 2, y + 2), QColor(0x80, 0x80, 0x80)) << c.name;
        }
        if (shots) view().grab().save(QString::fromUtf8(shots) + QLatin1Char('/') + QLatin1String(c.name));
    }
}

TEST_F(ViewTest, LandscapeScoreOnPortraitA4At600Dpi) {
    // In tenths of a millimetre: A4 lying on its side, 297 by 210 mm. The device below is A4
    // upright, 4961 / 600 * 25.4 = 210 mm wide.
    engine().m_CtrlTool.paperWidth_ = 2970;
    engine().m_CtrlTool.paperHeight_ = 2100;
    // Printing works at the printer's resolution in the same engine object. It has to put the
    // screen's value back, or the view would be laid out at 600 dpi afterwards.
    const std::uint32_t screenResolution = engine().m_CtrlTool.resolutionX_;
    auto log = std::make_shared<platform::gdi::CallLog>();
    platform::gdi::RecordingCaps caps;
    caps.dpiX = caps.dpiY = 600;
    caps.width = caps.physicalWidth = 4961;
    caps.height = caps.physicalHeight = 7016;
    caps.technology = DT_RASPRINTER;
    auto dc = platform::gdi::makeRecordingDC(*appContext().fonts, log, caps);
    CPrintInfo info;
    ASSERT_TRUE(view().OnPreparePrinting(info));
    EXPECT_EQ(info.maxPage, engine().GetPageNum());
    view().OnBeginPrinting(*dc, info);
    EXPECT_TRUE(view().printing());
    EXPECT_EQ(view().paperWidth(), 21000);
    EXPECT_EQ(view().paperHeight(), 29700);
    info.currentPage = 1;
    view().OnPrint(*dc, info);
    // Zoom 70, margin 105 (0.01 mm): 24 printer pixels left of the page, scaled by the zoom; top at the top.
    EXPECT_EQ(dc->GetViewportOrg(), CPoint(70 * 24 / 100, 0));
    EXPECT_FALSE(log->empty());
    EXPECT_EQ(engine().m_CtrlTool.resolutionX_, screenResolution);
    EXPECT_EQ(app->mainFrame()->m_nStatusPage, 1);
    // A page beyond the last prints an empty sheet.
    log->clear();
    info.currentPage = engine().GetPageNum() + 1;
    view().OnPrint(*dc, info);
    EXPECT_TRUE(log->empty());
    view().OnEndPrinting();
    EXPECT_FALSE(view().printing());
    EXPECT_EQ(CKvCtrlTool::m_bShowRhythm, 1);
}

TEST_F(ViewTest, PdfAndPreviewLeaveTheScoreAsItWas) {
    // The state before printing, as bytes and as counters. The counters are compared too, because
    // an undo step or a modified mark could be added without changing the saved bytes.
    const std::vector<std::uint8_t> stream = engineStream();
    const int steps = engine().closedStepCount();
    const int undo = engine().m_nUndoCount;
    const bool modified = doc().IsModified();
    const int changed = engine().m_bChanged;

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const fs::path pdf = root_ / "sample.pdf";
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    ASSERT_TRUE(view().PrintPages(printer, 1, engine().GetPageNum(), false));
    std::ifstream file(pdf, std::ios::binary);
    std::string head(4, '\0');
    file.read(head.data(), 4);
    EXPECT_EQ(head, "%PDF");
    if (const char* shots = std::getenv("PARTIVONA_VIEW_SHOTS")) fs::copy_file(pdf, fs::path(shots) / "sample.pdf", fs::copy_options::overwrite_existing);

    // Cleared because the PDF run uses the same field. The value found after the preview then
    // comes from the preview, and equal to the page count it shows that the last page was reached.
    app->mainFrame()->m_nStatusPage = 0;
    previewed = 0;
    ASSERT_TRUE(app->DispatchCommand(ID_FILE_PRINT_PREVIEW));
    EXPECT_EQ(previewed, 1);
    EXPECT_EQ(app->mainFrame()->m_nStatusPage, engine().GetPageNum());
    EXPECT_TRUE(presenter.shown.empty());

    EXPECT_EQ(engineStream(), stream);
    EXPECT_EQ(engine().closedStepCount(), steps);
    EXPECT_EQ(engine().m_nUndoCount, undo);
    EXPECT_EQ(doc().IsModified(), modified);
    EXPECT_EQ(engine().m_bChanged, changed);
}

TEST_F(ViewTest, PagesFoldIntoOneColumnOrSideBySide) {
    CKvPage& first = *engine().GetPage(0);
    const int pitch = static_cast<int>(engine().GetOnePageScreenSize().cx) + 50;
    const int width = first.m_rcPage.Width();
    // Three pages to the right and 5 further. Folding into one column keeps the remainder within
    // the pitch: with a pitch of 650, 1955 becomes 5. The right edge moves along, so the width
    // stays.
    first.m_rcPage.left = 3 * pitch + 5;
    first.m_rcPage.right = first.m_rcPage.left + width;
    doc().ArrangePages(false);
    EXPECT_EQ(first.m_rcPage.left, 5);
    EXPECT_EQ(first.m_rcPage.Width(), width);
    first.m_rcPage.left = 0;
    first.m_rcPage.right = width;
    doc().ArrangePages(true);
    // Side by side, page i starts at i times the pitch. Folding again brings them all back to
    // zero, so the two arrangements undo each other.
    for (short i = 0; i < engine().GetPageNum(); ++i) EXPECT_EQ(engine().GetPage(i)->m_rcPage.left, i * pitch);
    doc().ArrangePages(false);
    for (short i = 0; i < engine().GetPageNum(); ++i) EXPECT_EQ(engine().GetPage(i)->m_rcPage.left, 0);
}

TEST_F(ViewTest, BarsAbsentDisableTheirCommands) {
    // This fixture supplies no ruler or unit button factory. The commands that need those bars
    // must then be disabled, while printing does not depend on them.
    EXPECT_FALSE(app->UpdateCommand(ID_VIEW_RULERS).enabled());
    EXPECT_FALSE(app->UpdateCommand(ID_RULER_UNIT).enabled());
    EXPECT_TRUE(app->UpdateCommand(ID_FILE_PRINT).enabled());
}

// ---- the child frame ----------------------------------------------------------------------------------------

struct BarLog {
    int rulersAlive = 0;
    std::vector<int> destroyedFlagSeen;  // the main frame's flag as each ruler went
};

// A ruler without a widget that remembers what it was told. It reports its creation and
// destruction to the shared BarLog, which must outlive it.
class FakeRuler : public ViewRuler {
public:
    // flag: the main frame's destroyed-child flag at the moment (-1 without a frame).
    FakeRuler(BarLog& log, std::function<int()> flag) : log_(log), flag_(std::move(flag)) { ++log_.rulersAlive; }
    ~FakeRuler() override {
        --log_.rulersAlive;
        // The flag is read through the callback at this very moment, since the order of the two
        // events is what the test is about.
        log_.destroyedFlagSeen.push_back(flag_());
    }
    QWidget* widget() override { return nullptr; }
    bool IsVisible() const override { return visible; }
    void SetVisible(bool v) override { visible = v; }
    int UnitMode() const override { return mode; }
    void SetUnitMode(int m) override { mode = m; }
    void SetZoom(int z) override { zoom = z; }
    void SetScrollPos(int p) override { position = p; }
    void MoveMarker(int) override {}
    void Repaint() override { ++repaints; }

    bool visible = false;
    int mode = 1;
    int zoom = 100;
    int position = 0;
    int repaints = 0;

private:
    BarLog& log_;
    std::function<int()> flag_;
};

class FakeUnitButton : public UnitButton {
public:
    QWidget* widget() override { return nullptr; }
    void SetImages(int normal, int pressed) override { images = {normal, pressed}; }
    int NormalImage() const override { return images.first; }
    // The normal image first, then the pressed one.
    std::pair<int, int> images{0, 0};
};

// Starts the program with fake rulers and a fake unit button, so that tests can watch what the
// child frame passes on to its bars.
class ChildFrameTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        services.view.makeRuler = [this](CChildFrame&, bool) -> std::unique_ptr<ViewRuler> {
            return std::make_unique<FakeRuler>(bars, [this] {
                // A ruler can go while the program is being taken down, when there may be no frame
                // left to ask. It then records -1.
                CMainFrame* frame = app ? app->mainFrame() : nullptr;
                return frame ? frame->m_bChildDestroyed : -1;
            });
        };
        services.view.makeUnitButton = [](CChildFrame&) -> std::unique_ptr<UnitButton> { return std::make_unique<FakeUnitButton>(); };
        ASSERT_TRUE(start({kSample.string()}));
    }
    CChildFrame& child() { return *app->mainFrame()->MDIGetActive(); }
    // The cast is unchecked and holds because the factory above makes every ruler a FakeRuler. The
    // child must have its rulers by then.
    FakeRuler& top() { return static_cast<FakeRuler&>(*child().topRuler()); }
    FakeRuler& left() { return static_cast<FakeRuler&>(*child().leftRuler()); }
    FakeUnitButton& button() { return static_cast<FakeUnitButton&>(*child().unitButton()); }

    BarLog bars;
};

TEST_F(ChildFrameTest, MinimumSizeAndZoomForwarding) {
    EXPECT_EQ(child().minimumSize(), QSize(kChildMinWidth, kChildMinHeight));
    EXPECT_EQ(child().splitter()->topMinimum, kScoreRowMinHeight);
    // One command has to reach the view and both rulers, or the scales would no longer match the
    // page.
    app->DispatchCommand(ID_ZOOM_150);
    EXPECT_EQ(child().GetScoreView()->zoom(), 150);
    EXPECT_EQ(top().zoom, 150);
    EXPECT_EQ(left().zoom, 150);
}

TEST_F(ChildFrameTest, UnitButtonTwiceRestores) {
    const auto first = button().images;
    // Unit mode 1 goes with the image pair 398 and 400, mode 2 with 452 and 454. The command swaps
    // the mode of both rulers and the images together.
    EXPECT_EQ(first, std::make_pair(398, 400));
    ASSERT_TRUE(app->DispatchCommand(ID_RULER_UNIT));
    EXPECT_EQ(top().mode, 2);
    EXPECT_EQ(left().mode, 2);
    EXPECT_EQ(button().images, std::make_pair(452, 454));
    ASSERT_TRUE(app->DispatchCommand(ID_RULER_UNIT));
    EXPECT_EQ(top().mode, 1);
    EXPECT_EQ(left().mode, 1);
    EXPECT_EQ(button().images, first);
    top().mode = left().mode = 3;  // any other mode: nothing
    app->DispatchCommand(ID_RULER_UNIT);
    EXPECT_EQ(button().images, first);
}

TEST_F(ChildFrameTest, RulersCommandFollowsTheTopRuler) {
    ASSERT_TRUE(top().visible);
    EXPECT_EQ(app->UpdateCommand(ID_VIEW_RULERS).checked(), 1);
    // The two rulers disagree now, and the top one decides: the command reads as unchecked and its
    // next use shows both instead of hiding the left one.
    top().visible = false;  // only the left one shows
    EXPECT_EQ(app->UpdateCommand(ID_VIEW_RULERS).checked(), 0);
    app->DispatchCommand(ID_VIEW_RULERS);
    EXPECT_TRUE(top().visible);
    EXPECT_TRUE(left().visible);
    app->DispatchCommand(ID_VIEW_RULERS);
    EXPECT_FALSE(top().visible);
    EXPECT_FALSE(left().visible);
}

TEST_F(ChildFrameTest, DestroyedFlagComesBeforeTheBarsGo) {
    // Cleared first, so that a 1 seen by a ruler can come only from this closing.
    app->mainFrame()->m_bChildDestroyed = 0;
    ASSERT_EQ(bars.rulersAlive, 2);
    ASSERT_TRUE(app->mainFrame()->CloseDocument(&child().GetDocument()[0]));
    settle();
    EXPECT_EQ(bars.rulersAlive, 0);
    // One entry for each ruler. A 0 would mean that the ruler went before the frame had raised its
    // flag.
    EXPECT_EQ(bars.destroyedFlagSeen, (std::vector<int>{1, 1}));
}

}  // namespace
}  // namespace partivona::testing
