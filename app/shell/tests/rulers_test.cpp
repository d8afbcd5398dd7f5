// The rulers: scale and labels on a recording device, hot zones, the drop limits, moving margins with
// undo, and the bars in a running frame (idle repaints, the guide, dragging a marker).
#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <memory>
#include <regex>

#include "app/shell/doc_commands.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "app/shell/rulers.h"
#include "app/shell/tests/program_fixture.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_page.h"
#include "platform/gdi/recording_device.h"

namespace partivona::testing {
namespace {

using platform::gdi::CallLog;
using platform::gdi::RecordedCall;

// ---- scale and drawing ---------------------------------------------------------------------------------------

TEST(RulerScale, DoublesUntilAUnitIsWideEnough) {
    struct Case {
        int mode, zoom, dpiAlong, dpiVertical;
        double pixels;
        int multiplier;
    };
    const Case cases[] = {
        {kRulerMillimetres, 25, 96, 96, 25 * 96 / 2540.0 * 4, 4},   // 0.945 -> 1.89 -> 3.78
        {kRulerMillimetres, 100, 96, 96, 100 * 96 / 2540.0, 1},     // 3.78
        {kRulerTenthInches, 100, 96, 96, 9.6, 1},
        {kRulerTenthInches, 25, 96, 96, 4.8, 2},
        {kRulerTenthInches, 100, 120, 96, 12.0, 1},                 // tenths follow the ruler's own axis
        {kRulerMillimetres, 100, 120, 96, 100 * 96 / 2540.0, 1},    // millimetres the vertical resolution
        {kRulerMillimetres, 0, 96, 96, 0, 1},                       // no zoom: no scale, no endless doubling
    };
    for (const Case& c : cases) {
        const RulerScale s = ComputeRulerScale(c.mode, c.zoom, c.dpiAlong, c.dpiVertical);
        EXPECT_NEAR(s.pixelsPerUnit, c.pixels, 1e-9) << c.mode << " " << c.zoom;
        EXPECT_EQ(s.multiplier, c.multiplier) << c.mode << " " << c.zoom;
    }
}

struct Drawn {
    std::vector<std::string> labels;
    std::vector<int> labelRight;           // right edge of each label along the ruler (top ruler)
    std::vector<std::string> lines;
};

Drawn draw(const RulerPaint& paint, int guide = -1) {
    platform::gdi::FixedFontEngine fonts;
    auto log = std::make_shared<CallLog>();
    {
        auto dc = platform::gdi::makeRecordingDC(fonts, log);
        LOGFONTA font{};
        font.setFaceName("DejaVu Sans");
        DrawRuler(*dc, paint, font);
        if (guide >= 0) DrawRulerGuide(*dc, paint, guide);
    }
    Drawn out;
    for (const RecordedCall& call : *log) {
        if (call.kind == RecordedCall::Kind::Text) {
            out.labels.emplace_back(call.text.text.begin(), call.text.text.end());
            out.labelRight.push_back(static_cast<int>(call.text.origin.x + call.text.extent.cx));
        }
        out.lines.push_back(call.line);
    }
    return out;
}

bool hasLine(const Drawn& d, const std::string& start) {
    return std::any_of(d.lines.begin(), d.lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

RulerPaint topPaint(int zoom, int mode) {
    RulerPaint p;
    p.top = true;
    p.geometry = {10, 100, 500, 700};
    p.scale = ComputeRulerScale(mode, zoom, 96, 96);
    p.shift = 0;
    p.across = 3;
    return p;
}

TEST(RulerDrawing, TopLabelsEndBeforeTheirTicks) {
    const RulerPaint p = topPaint(25, kRulerMillimetres);
    const Drawn d = draw(p);
    ASSERT_GE(d.labels.size(), 3u);
    EXPECT_EQ(d.labels[0], "0");
    EXPECT_EQ(d.labels[1], "4");
    EXPECT_EQ(d.labels[2], "8");
    EXPECT_EQ(d.labels[3], "12");
    // Labels at ticks 10, 20, 30: each ends one pixel before its tick.
    for (int n = 1; n <= 3; ++n) {
        const int tick = p.geometry.origin + static_cast<int>(n * 10 * p.scale.pixelsPerUnit);
        EXPECT_EQ(d.labelRight[static_cast<std::size_t>(n)], tick - 1) << n;
        EXPECT_TRUE(hasLine(d, "polyline " + std::to_string(tick) + ",13 " + std::to_string(tick) + ",18")) << n;
    }
    // Ticks run to trunc(length / d) + 1: the last label is that of tick 180.
    EXPECT_EQ(d.labels.back(), std::to_string(180 * 4 / 10));
    // The page's first edge shows: no edge line at the view's edge.
    EXPECT_FALSE(hasLine(d, "polyline 0,2 0,15"));
    // A page far longer than the ruler is drawn only as far as the ruler reaches.
    RulerPaint huge = p;
    huge.geometry.paperLength = 1 << 30;
    huge.extent = 800;
    const Drawn cut = draw(huge);
    EXPECT_LT(cut.lines.size(), 1000u);
    ASSERT_FALSE(cut.labelRight.empty());
    EXPECT_LE(cut.labelRight.back(), 800 + 64);
    // Tenths of an inch at 100 %: labels every inch, every 96 pixels.
    const Drawn inches = draw(topPaint(100, kRulerTenthInches));
    ASSERT_GE(inches.labels.size(), 3u);
    EXPECT_EQ(inches.labels[1], "1");
    EXPECT_EQ(inches.labelRight[1], 10 + 96 - 1);
}

TEST(RulerDrawing, LeftScaleStartsAtTheFirstVisibleTickAndMarksTheEdge) {
    RulerPaint p;
    p.top = false;
    p.geometry = {-90, 100, 500, 700};  // page origin 10, scrolled by 100
    p.scroll = 100;
    p.scale = ComputeRulerScale(kRulerMillimetres, 25, 96, 96);
    p.shift = 22;
    const Drawn d = draw(p);
    // The first tick is trunc(100 / 3.78) + 1 = 27 (a short one), at origin + trunc(27 d) below the shift.
    const int y27 = p.geometry.origin + static_cast<int>(27 * p.scale.pixelsPerUnit) + p.shift;
    const int y26 = p.geometry.origin + static_cast<int>(26 * p.scale.pixelsPerUnit) + p.shift;
    EXPECT_TRUE(hasLine(d, "polyline 14," + std::to_string(y27) + " 15," + std::to_string(y27)));
    EXPECT_FALSE(hasLine(d, "polyline 14," + std::to_string(y26) + " "));
    // The first label is tick 30's (30 x 4 / 10), above its tick.
    ASSERT_FALSE(d.labels.empty());
    EXPECT_EQ(d.labels.front(), "12");
    // The paper's edge is scrolled out: the view's edge is marked.
    EXPECT_TRUE(hasLine(d, "polyline 2,22 15,22"));
    // Without a view (or a top ruler) only the background.
    p.hasView = false;
    EXPECT_TRUE(draw(p).lines.empty());
}

TEST(RulerDrawing, GuideInvertsOnThePaperOnly) {
    const RulerPaint p = topPaint(100, kRulerMillimetres);
    const Drawn on = draw(p, 300);
    ASSERT_FALSE(on.lines.empty());
    EXPECT_TRUE(std::regex_search(on.lines.back(), std::regex("^polyline 300,7 300,20 .*#FF0000.*rop 10")));
    for (const int outside : {10, 712}) {
        const Drawn off = draw(p, outside);
        EXPECT_EQ(off.lines.size(), draw(p).lines.size()) << outside;
    }
    EXPECT_TRUE(GuideOnPaper(p.geometry, 11));
    EXPECT_TRUE(GuideOnPaper(p.geometry, 711));
}

TEST(RulerDrawing, PensFollowTheSystemColours) {
    const QPalette saved = QGuiApplication::palette();
    QPalette changed = saved;
    changed.setColor(QPalette::Dark, QColor(0x12, 0x34, 0x56));
    QGuiApplication::setPalette(changed);
    const Drawn d = draw(topPaint(100, kRulerMillimetres));
    QGuiApplication::setPalette(saved);
    const Drawn plain = draw(topPaint(100, kRulerMillimetres));
    const auto shadowed = [](const Drawn& drawn) {
        return std::any_of(drawn.lines.begin(), drawn.lines.end(), [](const std::string& l) { return l.find("#123456") != std::string::npos; });
    };
    EXPECT_TRUE(shadowed(d));
    EXPECT_FALSE(shadowed(plain));
}

// ---- hot zones and limits ---------------------------------------------------------------------------------

TEST(RulerMarkers, HotZonesAroundTheMarginLines) {
    const RulerGeometry g{10, 100, 500, 700};
    struct Case {
        bool top;
        int shift;
        CPoint point;
        int expected;
    };
    const Case cases[] = {
        // Top ruler: the line at shift + 110; the zone from two pixels before it, three wide, y 2..15.
        {true, 0, {108, 8}, 0},
        {true, 0, {110, 8}, 0},
        {true, 0, {111, 8}, -1},
        {true, 0, {107, 8}, -1},
        {true, 2, {110, 8}, 0},   // the zone when the view sits 2 px in: origin + margin .. + 3
        {true, 2, {112, 8}, 0},
        {true, 0, {509, 2}, 1},
        {true, 0, {509, 15}, 1},
        {true, 0, {509, 1}, -1},
        {true, 0, {509, 16}, -1},
        // Left ruler: the line at shift + 110; the zone from one pixel before it, x 2..15.
        {false, 22, {8, 131}, 0},
        {false, 22, {8, 133}, 0},
        {false, 22, {8, 134}, -1},
        {false, 22, {8, 130}, -1},
        {false, 22, {16, 132}, -1},
        {false, 22, {2, 532}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RulerMarkerAt(c.top, g, c.shift, c.point), c.expected)
            << (c.top ? "top " : "left ") << c.shift << " " << c.point.x << "," << c.point.y;
    // Margins on the same pixel: the first zone wins.
    EXPECT_EQ(RulerMarkerAt(true, RulerGeometry{0, 50, 50, 700}, 0, CPoint(50, 8)), 0);
}

TEST(RulerMarkers, DropLimits) {
    const RulerGeometry g{10, 100, 500, 700};
    struct Case {
        int marker, delta, zoom;
        bool allowed;
    };
    const Case cases[] = {
        {0, 50, 100, true},
        {0, -99, 100, true},
        {0, -100, 100, false},   // onto the paper's edge
        {0, 199, 100, true},     // 299 < 500 - 200
        {0, 200, 100, false},    // within the gap of 200 units
        {0, 250, 50, true},      // at 50 % the gap is 100 pixels: 350 < 400
        {0, 300, 50, false},
        {1, 100, 100, true},
        {1, 199, 100, true},
        {1, 200, 100, false},    // onto the paper's far edge
        {1, -199, 100, true},    // 100 < 301 - 200
        {1, -200, 100, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarginDropAllowed(c.marker, g, c.delta, c.zoom), c.allowed) << c.marker << " " << c.delta << " " << c.zoom;
}

// ---- the rulers in the running program -----------------------------------------------------------------------

class RulerProgramTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        services.view.makeRuler = makeRulerBar;
        ASSERT_TRUE(start({kSample.string()}));
        app->mainFrame()->resize(1000, 800);
        app->mainFrame()->show();
        settle();
    }
    CChildFrame& child() { return *app->mainFrame()->MDIGetActive(); }
    CRulerBar& top() { return static_cast<CRulerBar&>(*child().topRuler()); }
    CRulerBar& left() { return static_cast<CRulerBar&>(*child().leftRuler()); }
    CKvDoc& engine() { return child().GetDocument()->engine(); }
    CDravelView& view() { return *child().GetScoreView(); }
    void idle() { app->mainFrame()->OnIdleUpdateCmdUI(); }

    // Five pages, page 3 current.
    void fivePages() {
        CKvDoc& doc = engine();
        if (doc.GetPageNum() < 5) doc.InsertPage(doc.GetPageNum() - 1, 5 - doc.GetPageNum(), 3);
        ASSERT_EQ(doc.GetPageNum(), 5);
        doc.m_nCurPage = 2;
        doc.ResetBackup();
        settle();
        idle();
    }
    std::vector<CRect> pageRects() {
        std::vector<CRect> rects;
        for (short i = 0; i < engine().GetPageNum(); ++i) rects.push_back(engine().GetPage(i)->m_rcPage);
        return rects;
    }
    // A drag along a ruler from a point to another, with modifiers at the release.
    static void drag(CRulerBar& ruler, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseMove(&ruler, from);
        QTest::mousePress(&ruler, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, ruler.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&ruler, &move);
        QTest::mouseRelease(&ruler, Qt::LeftButton, modifiers, to);
    }
};

TEST_F(RulerProgramTest, GeometryFollowsTheViewAndIdleRepaintsOnlyChanges) {
    idle();
    const RulerGeometry g = top().geometry();
    const CKvPage& page = *engine().GetPage(engine().m_nCurPage);
    EXPECT_EQ(g.origin, view().mapping().originX - view().mapping().scrollX);
    EXPECT_EQ(g.firstMargin, page.m_rcPage.left * view().zoom() / 100);
    EXPECT_EQ(g.paperLength, engine().GetOnePageScreenSize().cx * view().zoom() / 100);
    // The view's client area starts where the top ruler does; the left ruler starts at the frame's top.
    EXPECT_EQ(top().shift(), 0);
    EXPECT_EQ(left().shift(), kRulerThickness);
    EXPECT_EQ(left().geometry().origin, view().mapping().originY - view().mapping().scrollY);

    const int before = top().repaintRequests() + left().repaintRequests();
    idle();
    idle();
    EXPECT_EQ(top().repaintRequests() + left().repaintRequests(), before);
    // A zoom changes both.
    app->DispatchCommand(ID_ZOOM_150);
    settle();
    EXPECT_EQ(top().zoom(), 150);
    idle();
    EXPECT_EQ(top().geometry().paperLength, engine().GetOnePageScreenSize().cx * 150 / 100);
    const int afterZoom = top().repaintRequests();
    idle();
    EXPECT_EQ(top().repaintRequests(), afterZoom);
    // Without a current page the document's paper and default margins.
    const std::int16_t current = engine().m_nCurPage;
    engine().m_nCurPage = static_cast<std::int16_t>(engine().GetPageNum());
    const CKvFileInfo& info = *engine().m_pFileInfo;
    for (const bool isTop : {true, false}) {
        RulerInputs in;
        in.top = isTop;
        in.pageOrigin = 10;
        in.scroll = 4;
        in.zoom = 50;
        in.clientHeight = 100000;
        const RulerGeometry d = ComputeRulerGeometry(engine(), in);
        const int paper = (isTop ? engine().GetOnePageScreenSize().cx : engine().GetOnePageScreenSize().cy) * 50 / 100;
        EXPECT_EQ(d.origin, 6);
        EXPECT_EQ(d.paperLength, paper);
        EXPECT_EQ(d.firstMargin, (isTop ? info.leftMargin_ : info.topMargin_) * 50 / 100);
        EXPECT_EQ(d.secondMargin, paper - (isTop ? info.rightMargin_ : info.bottomMargin_) * 50 / 100);
        // The left ruler's paper ends above the view's bottom band.
        in.clientHeight = 300;
        if (!isTop) {
            EXPECT_EQ(ComputeRulerGeometry(engine(), in).paperLength, 300 - 18 - 6);
        }
    }
    engine().m_nCurPage = current;
    // Scrolling: the left ruler takes the view's offset.
    ASSERT_TRUE(view().ScrollTo(Qt::Vertical, 120));
    EXPECT_EQ(left().scrollOffset(), 120);
    EXPECT_EQ(left().geometry().origin, view().mapping().originY - 120);
}

TEST_F(RulerProgramTest, GuideFollowsTheMouseUntilAnyOtherRepaint) {
    idle();
    const RulerGeometry g = top().geometry();
    top().MoveMarker(g.origin + 50);
    EXPECT_EQ(top().guide(), g.origin + 50);
    top().repaint(QRect(top().shift() + g.origin + 50, 0, 1, top().height()));  // the guide's own column
    EXPECT_EQ(top().guide(), g.origin + 50);
    top().repaint();  // anything else forgets it
    EXPECT_EQ(top().guide(), -1);
    // The left ruler's pointer comes 22 pixels down.
    left().MoveMarker(200 + kLeftRulerPointerShift);
    EXPECT_EQ(left().guide(), 200);
    // A palette change repaints both rulers with the new colours.
    const int before = top().repaintRequests() + left().repaintRequests();
    const QPalette saved = QApplication::palette();
    QPalette changed = saved;
    changed.setColor(QPalette::Button, QColor(0xC0, 0xD0, 0xE0));
    QApplication::setPalette(changed);
    settle();
    EXPECT_GE(top().repaintRequests() + left().repaintRequests(), before + 2);
    QApplication::setPalette(saved);
}

TEST_F(RulerProgramTest, DraggingTheLeftMarginMovesTheCurrentPageWithUndo) {
    fivePages();
    const int z = view().zoom();
    const RulerGeometry g = top().geometry();
    const std::vector<CRect> before = pageRects();
    const int x = top().shift() + g.origin + g.firstMargin;
    drag(top(), QPoint(x, 8), QPoint(x + 30, 8));
    std::vector<CRect> after = pageRects();
    EXPECT_EQ(after[2].left, before[2].left + 30 * 100 / z);
    EXPECT_EQ(after[2].right, before[2].right);
    for (int i : {0, 1, 3, 4}) EXPECT_EQ(after[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(i)]) << i;
    EXPECT_FALSE(top().markerHot());
    ASSERT_TRUE(app->DispatchCommand(DocCmd::Undo));
    EXPECT_EQ(pageRects(), before);
}

TEST_F(RulerProgramTest, AltDragMovesTheRestOfThePagesInOneStep) {
    fivePages();
    // Pages with different margins: each later page ends at the current page's margin + the move.
    engine().GetPage(3)->m_rcPage.bottom -= 40;
    engine().GetPage(1)->m_rcPage.bottom -= 20;
    idle();
    const int z = view().zoom();
    const RulerGeometry g = left().geometry();
    const std::vector<CRect> before = pageRects();
    const int y = left().shift() + g.origin + g.secondMargin;
    ASSERT_GT(y, kRulerThickness);
    drag(left(), QPoint(8, y), QPoint(8, y - 40), Qt::AltModifier);
    const std::vector<CRect> after = pageRects();
    const int target = before[2].bottom - 40 * 100 / z;
    for (int i : {2, 3, 4}) EXPECT_EQ(after[static_cast<std::size_t>(i)].bottom, target) << i;
    for (int i : {0, 1}) EXPECT_EQ(after[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(i)]) << i;
    ASSERT_TRUE(app->DispatchCommand(DocCmd::Undo));
    EXPECT_EQ(pageRects(), before);
}

TEST_F(RulerProgramTest, PagesSideBySideShowAndMoveTheirMarginsInTheirOwnColumns) {
    struct SideBySide {
        SideBySide() { CKvCtrlTool::m_fIsMultiPage = 1; }
        ~SideBySide() { CKvCtrlTool::m_fIsMultiPage = 0; }
    } sideBySide;
    fivePages();
    engine().m_nCurPage = 1;  // the second page, in the second column
    app->DispatchCommand(ID_ZOOM_50);
    settle();
    view().repaint();  // the paint lays the pages out side by side
    idle();
    const int z = view().zoom();
    ASSERT_EQ(z, 50);
    const auto column = [&](short i) { return static_cast<int>(engine().GetPageScreenPos(engine().GetPage(i)).left); };
    ASSERT_GT(column(1), 0);
    // Page 3's own left margin differs.
    engine().GetPage(2)->m_rcPage.left += 20;
    const std::vector<CRect> before = pageRects();
    ASSERT_EQ(before[1].left, column(1) + before[0].left) << "page 2 stands in the second column";
    const RulerGeometry g = top().geometry();
    EXPECT_EQ(g.origin, view().mapping().originX - view().mapping().scrollX + column(1) * z / 100);
    EXPECT_EQ(g.firstMargin, (before[1].left - column(1)) * z / 100);
    EXPECT_EQ(g.secondMargin, (before[1].right - column(1)) * z / 100);
    EXPECT_EQ(g.paperLength, engine().GetOnePageScreenSize().cx * z / 100);

    // With Alt every page from the second on gets the second page's margin moved by 30 pixels.
    const int x = top().shift() + g.origin + g.firstMargin;
    ASSERT_LT(x, top().width());
    drag(top(), QPoint(x, 8), QPoint(x + 30, 8), Qt::AltModifier);
    const std::vector<CRect> after = pageRects();
    for (short i : {1, 2, 3, 4})
        EXPECT_EQ(after[static_cast<std::size_t>(i)].left - column(i), before[1].left - column(1) + 30 * 100 / z) << i;
    EXPECT_EQ(after[0], before[0]);
}

TEST_F(RulerProgramTest, DropsOutsideTheLimitsChangeNothing) {
    fivePages();
    const RulerGeometry g = top().geometry();
    const std::vector<CRect> before = pageRects();
    const int steps = engine().closedStepCount();
    const int gap = 200 * view().zoom() / 100;
    const int x = top().shift() + g.origin + g.firstMargin;
    // Into the gap before the right margin, and off the paper's edge.
    drag(top(), QPoint(x, 8), QPoint(x + (g.secondMargin - gap - g.firstMargin), 8));
    drag(top(), QPoint(x, 8), QPoint(x - g.firstMargin, 8));
    // A click on the marker moves nothing.
    drag(top(), QPoint(x, 8), QPoint(x, 8));
    EXPECT_EQ(pageRects(), before);
    engine().ResetBackup();
    EXPECT_EQ(engine().closedStepCount(), steps);
    EXPECT_FALSE(top().dragging());
}

}  // namespace
}  // namespace partivona::testing
