// The dispatch by symbol kind, left bar lines, the staff kinds, secondary brackets, shapes and handles,
// and the device state a whole page leaves behind, on screen and on paper.
#include <algorithm>
#include <memory>
#include <string>
#include <variant>

#include "engine/harmony/custom_symbol.h"
#include "engine/model/kv_ctrl_point.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_page.h"
#include "engine/render/tests/render_fixture.h"

namespace {

using platform::gdi::RecordedCall;
using render_test::addSymbol;
using render_test::RenderFixture;

class Furniture : public RenderFixture {
protected:
    void open(int dpi = 96, int printing = 0) {
        dc_ = recorder(dpi, printing ? DT_RASPRINTER : DT_RASDISPLAY);
        ASSERT_EQ(view().KvOpen(dc_.get(), doc_.get(), printing, 0), 1);
        log_->clear();
        debug_.clear();
    }
    void close() { view().KvClose(); }

    template <typename ShapeT>
    std::vector<const ShapeT*> shapes() const {
        std::vector<const ShapeT*> out;
        for (const RecordedCall& c : *log_)
            if (c.kind == RecordedCall::Kind::Shape)
                if (const auto* s = std::get_if<ShapeT>(&c.shape)) out.push_back(s);
        return out;
    }
    std::vector<const RecordedCall*> texts() const {
        std::vector<const RecordedCall*> out;
        for (const RecordedCall& c : *log_)
            if (c.kind == RecordedCall::Kind::Text) out.push_back(&c);
        return out;
    }

    std::unique_ptr<CDC> dc_;
};

// Every kind byte goes to its routine; kinds without one draw nothing and log nothing.
TEST_F(Furniture, SymbolsAreDispatchedByKind) {
    struct Case {
        std::uint8_t kind;
        const char* routine;  // in the debug log of a routine the renderer does not hold; "" for none
        bool draws;           // records a call itself (texts without head bytes and lyrics outside a note draw nothing)
    };
    const Case cases[] = {
        {1, "", true},        {3, "", true},         {4, "", false},
        {5, "", true},   {6, "", false},    {8, "", false},
        {12, "", false},       {13, "", true}, {16, "", true},
        {17, "", true},   {18, "", false},  {19, "", true},
        {20, "", false},       {21, "", false},     {22, "", true},
        {23, "", true},  {24, "", true},     {25, "", false},
        {27, "", true},    {31, "", false},        {33, "", true},
        {35, "", false},    {37, "", false},       {38, "", true},
        {39, "", true},                {40, "", true},                 {41, "", true},
        {42, "", true}, {43, "", true},               {44, "", true},
        {46, "", true},       {47, "", true},  {48, "", true},
        {52, "", true}, {53, "", true},  {54, "", false},
        {58, "", true}, {60, "", true},  {62, "", true},
        {66, "", false}, {68, "", true}, {69, "", false},
        {80, "", false}, {82, "", false},
        // Nothing: the kinds no routine draws.
        {0, "", false}, {2, "", false}, {7, "", false}, {9, "", false}, {10, "", false}, {11, "", false},
        {14, "", false}, {26, "", false}, {45, "", false}, {49, "", false}, {59, "", false}, {63, "", false},
        {67, "", false}, {70, "", false}, {79, "", false}, {81, "", false}, {83, "", false}, {255, "", false},
    };
    makeScore(1, 4, 1, 4);
    CKvMeas& meas = *system().GetMeas(0, 0);
    CKvCtrlTool::m_bShowChordSymbol = 1;
    open();
    for (const Case& c : cases) {
        // Held by the test, not by the measure: the map keeps no symbol of an unknown kind.
        auto msg = std::make_unique<CKvMsg>(&meas);
        msg->m_nKind = c.kind;
        msg->m_nVoice = 1;
        msg->m_nX = 10;
        msg->m_nX2 = 40;
        msg->m_nY2 = 40;
        msg->m_wSize = 16;
        log_->clear();
        debug_.clear();
        long ox = 0, oy = 0;
        view().KvSetOrgXY(7, 9);
        EXPECT_EQ(view().KvDrawMsg(*msg, 0), 1) << int(c.kind);
        view().KvGetOrgXY(ox, oy);
        EXPECT_EQ(ox, 7) << "origin put back, kind " << int(c.kind);
        EXPECT_EQ(oy, 9) << "origin put back, kind " << int(c.kind);
        if (*c.routine) {
            ASSERT_EQ(debug_.size(), 1u) << int(c.kind);
            EXPECT_NE(debug_[0].find(c.routine), std::string::npos) << int(c.kind) << ": " << debug_[0];
        } else {
            EXPECT_TRUE(debug_.empty()) << int(c.kind) << ": " << (debug_.empty() ? "" : debug_[0]);
        }
        EXPECT_EQ(!log_->empty(), c.draws) << int(c.kind);
    }
    close();
}

// A custom symbol draws its record at its place on the current page, unscaled, whatever staff holds it; its
// handles and stored box follow the origin. A damaged record still draws the objects read whole.
struct CustomSymbolCase {
    bool onMeasure;  // held by a measure, else by the page
    CRect page;      // the current page's area
    bool damaged;
};

class CustomSymbols : public Furniture, public ::testing::WithParamInterface<CustomSymbolCase> {};

TEST_P(CustomSymbols, DrawAtThePagePlaceWithHandlesAtTheOrigin) {
    const CustomSymbolCase c = GetParam();
    makeScore(1, 4, 1, 4);
    CKvMeas& meas = *system().GetMeas(0, 0);
    CCustomSymbol drawing;
    auto box = std::make_unique<CCustomSymbolObject>(1, 0u, CustomObjectKind::Rectangle, 0, 0, 9, 0, 0, 0, 0);
    box->points_ = {{0, 0}, {20, 10}};
    box->FinishStroke();
    drawing.objects_.push_back(std::move(box));
    auto broken = std::make_unique<CCustomSymbolObject>(1, 0u, CustomObjectKind::Line, 0, 0, 9, 0, 0, 0, 0);
    broken->points_ = {{5, 5}};
    drawing.objects_.push_back(std::move(broken));
    std::vector<std::uint8_t> record = *drawing.ToRecord();
    if (c.damaged) std::fill(record.end() - 4, record.end(), std::uint8_t{0xFF});  // a bitmap count beyond it
    CKvPage& pg = page(0);
    auto msg = c.onMeasure ? std::make_unique<CKvMsg>(&meas) : std::make_unique<CKvMsg>();  // else a page symbol
    msg->m_nKind = MsgKind::CustomSymbol;
    msg->m_nX = 10;
    msg->m_nY = 30;
    msg->m_nX2 = 20;
    msg->m_nY2 = 10;
    msg->SetHead(static_cast<short>(record.size()), record.data());
    pg.m_rcPage = c.page;
    open();
    view().KvDrawPage(pg, CRect(0, 0, 4000, 4000), 0);
    log_->clear();
    debug_.clear();
    view().KvSetOrgXY(7, 9);
    EXPECT_EQ(view().KvDrawMsg(*msg, 0), 1);
    close();
    const auto rects = shapes<platform::gdi::RectShape>();
    ASSERT_EQ(rects.size(), 1u) << "the line of one point draws nothing";
    EXPECT_EQ(rects[0]->rect.left, c.page.left + 10);
    EXPECT_EQ(rects[0]->rect.top, c.page.top + 30);
    EXPECT_EQ(rects[0]->rect.right, c.page.left + 30);
    EXPECT_EQ(rects[0]->rect.bottom, c.page.top + 40);
    const int x = 7 + (c.onMeasure ? meas.GetRealPosX(msg.get()) : 10);
    EXPECT_EQ(msg->m_rcDraw, CRect(x, 39, x + 20, 49));
    EXPECT_TRUE(debug_.empty());
}

INSTANTIATE_TEST_SUITE_P(Places, CustomSymbols,
                         ::testing::Values(CustomSymbolCase{true, CRect(0, 0, 800, 1000), false},
                                           CustomSymbolCase{true, CRect(40, 25, 840, 1025), false},
                                           CustomSymbolCase{false, CRect(40, 25, 840, 1025), false},
                                           CustomSymbolCase{true, CRect(40, 25, 840, 1025), true}));

// A custom symbol without head bytes draws nothing and says so.
TEST_F(Furniture, CustomSymbolWithoutRecordDrawsNothing) {
    makeScore(1, 4, 1, 4);
    auto msg = std::make_unique<CKvMsg>(system().GetMeas(0, 0));
    msg->m_nKind = MsgKind::CustomSymbol;
    open();
    EXPECT_EQ(view().DrawCustomSymbolMsg(*msg), 0);
    close();
    EXPECT_TRUE(shapes<platform::gdi::RectShape>().empty());
}

// Left bars at x = 100, bottom line y = 100; staff space 4, thin line 1, thick line 2, height 16.
struct LeftBarCase {
    std::uint8_t type;
    std::vector<std::pair<int, int>> rects;  // left and right edges of the bars
    std::vector<POINT> dots;                 // baseline points of the repeat dots
    int dashes;
};

class LeftBars : public Furniture, public ::testing::WithParamInterface<LeftBarCase> {};

TEST_P(LeftBars, LeftBarTypesDrawTheirShapes) {
    const LeftBarCase c = GetParam();
    makeScore(1, 4, 1, 4);
    open();  // the pass lays the rows out; the geometry below stands for a layout
    CKvMeas& meas = *system().GetMeas(0, 0);
    meas.m_byLeftBar = c.type;
    meas.m_byRightBar = 0;
    meas.m_nLeftInset = 100;
    meas.m_nTop = 100;
    view().DrawBarLine(meas, 100, 1, 300);
    close();
    std::vector<std::pair<int, int>> got;
    for (const auto* r : shapes<platform::gdi::RectShape>()) {
        got.emplace_back(r->rect.left, r->rect.right);
        EXPECT_EQ(r->rect.top, 84);
        EXPECT_EQ(r->rect.bottom, 100);
    }
    EXPECT_EQ(got, c.rects);
    const auto t = texts();
    ASSERT_EQ(t.size(), c.dots.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i]->text.text, std::u16string(1, u'\u01A7'));
        EXPECT_EQ(t[i]->text.origin.x, c.dots[i].x) << i;
        EXPECT_EQ(t[i]->text.origin.y, c.dots[i].y) << i;
    }
    EXPECT_EQ(static_cast<int>(shapes<platform::gdi::PolylineShape>().size()), c.dashes);
}

// The dots are centred on x + s (the fixed font's dot is 8 wide), at 1.5 and 2.5 spaces below the top.
INSTANTIATE_TEST_SUITE_P(Types, LeftBars,
                         ::testing::Values(LeftBarCase{1, {{99, 100}}, {}, 0},
                                           LeftBarCase{2, {{98, 100}, {101, 102}}, {{100, 90}, {100, 94}}, 0},
                                           LeftBarCase{3, {{98, 100}, {101, 102}}, {}, 0},
                                           LeftBarCase{4, {{100, 101}, {102, 103}}, {}, 0},
                                           LeftBarCase{5, {}, {}, 0}, LeftBarCase{6, {}, {}, 3},
                                           LeftBarCase{7, {}, {}, 0}, LeftBarCase{15, {}, {}, 0},
                                           LeftBarCase{16, {{99, 100}}, {}, 0}));

TEST_F(Furniture, EndRepeatDotsStandBeforeTheThinLine) {
    makeScore(1, 4, 1, 4);
    open();  // the pass lays the rows out; the geometry below stands for a layout
    CKvMeas& meas = *system().GetMeas(0, 0);
    meas.m_byLeftBar = 0;
    meas.m_byRightBar = 2;
    meas.m_nTop = 100;
    view().DrawBarLine(meas, 100, 1, 200);
    close();
    const auto t = texts();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0]->text.origin.x, 200 - 6 - 4);  // centred on x - 1.5 s
    EXPECT_EQ(t[0]->text.origin.y, 90);
    EXPECT_EQ(t[1]->text.origin.y, 94);
}

TEST_F(Furniture, BarLinesJoinedToTheStaffAboveRunUpToIt) {
    makeScore(1, 4, 1, 4);
    open();  // the pass lays the rows out; the geometry below stands for a layout
    CKvMeas& meas = *system().GetMeas(0, 0);
    meas.m_byLeftBar = 0;
    meas.m_byRightBar = 4;
    meas.m_nTop = 100;
    view().setBarTop(30);
    view().DrawBarLine(meas, 100, 1, 200);
    view().setBarTop(-1);
    close();
    const auto rects = shapes<platform::gdi::RectShape>();
    ASSERT_EQ(rects.size(), 2u);
    for (const auto* r : rects) EXPECT_EQ(r->rect.top, 30);
}

// The left bar that a measure opens a repeat with in mid-system: its width goes into the column's
// prefix. Staff space 14 (40 points at 96 dpi): w = 14 / 20 rounded = 1, s / 2 = 7.
TEST_F(Furniture, LeftBarInMidSystemReturnsItsWidth) {
    struct Case {
        std::uint8_t type;
        int width;
        int rects;
        int dots;
        int lines;
    };
    const Case cases[] = {{1, 1, 1, 0, 0}, {16, 1, 1, 0, 0}, {2, 7, 2, 2, 0}, {3, 7, 2, 0, 0},
                          {4, 9, 2, 0, 0}, {6, 9, 0, 0, 1}, {5, 0, 0, 0, 0}, {9, 0, 0, 0, 0}};
    makeScore(1, 4, 1, 4);
    doc_->m_nScoreFontSize = 40;
    open();
    ASSERT_EQ(view().staffSpace(), 14);
    CKvMeas& meas = *system().GetMeas(0, 1);
    view().KvSetOrgXY(100, 200);
    for (const Case& c : cases) {
        meas.m_byLeftBar = c.type;
        log_->clear();
        EXPECT_EQ(view().DrawMeasLeftBarA(&meas, 10), c.width) << int(c.type);
        EXPECT_EQ(static_cast<int>(shapes<platform::gdi::RectShape>().size()), c.rects) << int(c.type);
        EXPECT_EQ(static_cast<int>(texts().size()), c.dots) << int(c.type);
        const auto lines = shapes<platform::gdi::PolylineShape>();
        EXPECT_EQ(static_cast<int>(lines.size()), c.lines) << int(c.type);
        if (c.type == 6 && !lines.empty()) {
            EXPECT_EQ(lines[0]->points.front().x, 110);
            EXPECT_EQ(log_->back().paint.pen.style, PS_DOT);
        }
        for (const auto* r : shapes<platform::gdi::RectShape>()) {
            EXPECT_EQ(r->rect.top, 200 - 56) << int(c.type);
            EXPECT_EQ(r->rect.bottom, 200) << int(c.type);
        }
    }
    close();
}

TEST_F(Furniture, StaffKindsDrawTheirLines) {
    open();
    view().Draw5Line(0, 300, 100, 0, 3, 16, 100, 5);  // one line, at the middle line
    auto lines = shapes<platform::gdi::PolylineShape>();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->points[0].y, 92);
    log_->clear();
    view().Draw5Line(0, 300, 100, 0, 5, 16, 100, 6);  // its own line count
    lines = shapes<platform::gdi::PolylineShape>();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines.front()->points[0].y, 80);
    EXPECT_EQ(lines.back()->points[0].y, 100);
    log_->clear();
    view().Draw5Line(0, 300, 100, 0, 1, 16, 75, 5);  // a small staff: scaled space 3
    lines = shapes<platform::gdi::PolylineShape>();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines.front()->points[0].y, 88);
    close();

    // On paper the kind-5 staff keeps its pen lines, the one-line staff is a glyph strip.
    open(600, 1);
    const int space = view().staffSpace();
    view().Draw5Line(0, 3000, 1000, 0, 5, 16, 100, 3);
    EXPECT_EQ(shapes<platform::gdi::PolylineShape>().size(), 3u);
    EXPECT_TRUE(texts().empty());
    log_->clear();
    view().Draw5Line(0, 3000, 1000, 0, 3, 16, 100, 1);
    EXPECT_TRUE(shapes<platform::gdi::PolylineShape>().empty());
    const auto t = texts();
    ASSERT_FALSE(t.empty());
    for (const RecordedCall* c : t) {
        EXPECT_EQ(c->text.text, std::u16string(1, u'\u013C'));
        EXPECT_EQ(c->text.origin.y, 1000 - 2 * space);
    }
    log_->clear();
    // A staff at 75 % prints with a font three quarters of the staff height.
    view().Draw5Line(0, 3000, 1000, 0, 1, 16, 75, 5);
    ASSERT_FALSE(texts().empty());
    const int full = -view().staffHeight();
    const int small = texts().front()->text.font.logFont.lfHeight;
    EXPECT_NEAR(small, full * 3 / 4, 2);
    close();
}

TEST_F(Furniture, SecondaryBracketIsAPenLineOnScreenAndGlyphsOnPaper) {
    open();
    view().DrawDoubleBracket(50, 100, 180, RGB(0, 0, 0));
    const auto lines = shapes<platform::gdi::PolylineShape>();
    std::vector<POINT> path;
    for (const auto* l : lines)
        for (const POINT& p : l->points)
            if (path.empty() || path.back().x != p.x || path.back().y != p.y) path.push_back(p);
    ASSERT_EQ(path.size(), 4u);
    EXPECT_EQ(path[0].x, 58);  // two staff spaces to the right
    EXPECT_EQ(path[0].y, 100);
    EXPECT_EQ(path[1].x, 50);
    EXPECT_EQ(path[2].y, 180);
    EXPECT_EQ(path[3].x, 58);
    EXPECT_TRUE(texts().empty());
    close();

    open(600, 1);
    view().DrawDoubleBracket(500, 1000, 1500, RGB(0, 0, 0));
    EXPECT_TRUE(shapes<platform::gdi::PolylineShape>().empty());
    const auto t = texts();
    ASSERT_GE(t.size(), 4u);
    EXPECT_EQ(t[t.size() - 2]->text.text, std::u16string(1, u'\u01CB'));  // top end
    EXPECT_EQ(t[t.size() - 2]->text.origin.y, 1000);
    EXPECT_EQ(t.back()->text.origin.y, 1500);                             // bottom end
    EXPECT_EQ(t.front()->text.text, std::u16string(1, u'\u013E'));       // body
    close();
}

TEST_F(Furniture, BraceInsideASecondaryBracketStandsFurtherLeft) {
    makeScore(3, 4, 1, 4);
    system().GetStaff(0)->m_byJoinBegin = 8 | 4;
    system().GetStaff(1)->m_byJoinEnd = 4;
    system().GetStaff(1)->m_byJoinMember = 8;
    system().GetStaff(2)->m_byJoinEnd = 8;
    CKvBlock& b = block(0, 0);
    open();
    view().KvSetOrgXY(0, 0);
    // w0 = w1 = 8, s = 4: B = 10, S = w1 + s / 2 + B = 20; the brace's room s / 2 + S = 22.
    EXPECT_EQ(view().GetDispXByBrace(b), 22);
    view().DrawConnect(b, 1);
    close();
    const int x0 = b.m_arrMeasX[0];
    const auto paths = shapes<platform::gdi::PathShape>();
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(paths[0]->figures[0].start.x, x0 - 22);
    EXPECT_EQ(paths[2]->figures[0].segments[0].to.y, b.rowY(1));  // the brace ends at its own group
    int secondaryX = -1000;
    int secondaryBottom = -1;
    for (const auto* l : shapes<platform::gdi::PolylineShape>())
        for (const POINT& p : l->points)
            if (p.x == x0 - 20) secondaryX = p.x, secondaryBottom = std::max(secondaryBottom, static_cast<int>(p.y));
    EXPECT_EQ(secondaryX, x0 - 20);
    EXPECT_EQ(secondaryBottom, b.rowY(2));
}

TEST_F(Furniture, ShapesRefuseWhatIsTooSmall) {
    makeScore(1, 4, 1, 4);
    CKvMeas& meas = *system().GetMeas(0, 0);
    CKvMsg* ellipse = addSymbol(meas, MsgKind::Ellipse, 1, 0, 0);
    ellipse->m_nParentType = ObjType::PageSymbolParent;
    ellipse->m_wSize = 16;
    ellipse->m_dwReserved = 3;  // three points thick: at least six units wide and high
    ellipse->m_nX2 = 5;
    ellipse->m_nY2 = 40;
    CKvMsg* notch = addSymbol(meas, MsgKind::ShapeInvertedM, 1, 0, 0);
    notch->m_nParentType = ObjType::PageSymbolParent;
    notch->m_wSize = 16;
    notch->m_nX = 10;
    notch->m_nY = 50;
    notch->m_nX2 = 20;  // the middle
    notch->m_nY2 = 1;   // the width
    open();
    EXPECT_EQ(view().DrawEllipse(*ellipse), -1);
    EXPECT_EQ(view().DrawInversM(*notch), -1);
    EXPECT_TRUE(log_->empty());
    ellipse->m_nX2 = 6;
    EXPECT_EQ(view().DrawEllipse(*ellipse), 1);
    ASSERT_EQ(shapes<platform::gdi::EllipseShape>().size(), 1u);
    EXPECT_EQ(log_->back().paint.pen.width, MulDiv(3, 96, 72));
    log_->clear();
    notch->m_nY2 = 40;
    EXPECT_EQ(view().DrawInversM(*notch), 1);
    const auto poly = shapes<platform::gdi::PolylineShape>();
    ASSERT_EQ(poly.size(), 1u);
    const std::vector<POINT> expected = {{10, 46}, {10, 50}, {26, 50}, {30, 46}, {34, 50}, {50, 50}, {50, 46}};
    ASSERT_EQ(poly[0]->points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(poly[0]->points[i].x, expected[i].x) << i;
        EXPECT_EQ(poly[0]->points[i].y, expected[i].y) << i;
    }
    close();
}

TEST_F(Furniture, ParallelStrokesAreFilledOnlyWhenThick) {
    open();
    view().DrawPararellLine(0, 10.0, 40, 20.0, 0, 40, 0.0, 2.0, RGB(0, 0, 0));
    // Thickness 2 at a precision of 4: a polygon from the base line down by 2 units.
    const auto polygons = shapes<platform::gdi::PolygonShape>();
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0]->points[0].y, 10);
    EXPECT_EQ(polygons[0]->points[3].y, 20);
    EXPECT_EQ(dc_->GetMapMode(), MM_TEXT) << "precision put back";
    log_->clear();
    view().DrawPararellLine(0, 10.0, 40, 20.0, 0, 40, 0.0, 0.25, RGB(0, 0, 0));
    EXPECT_TRUE(shapes<platform::gdi::PolygonShape>().empty());
    EXPECT_EQ(shapes<platform::gdi::PolylineShape>().size(), 1u);
    close();
}

TEST_F(Furniture, MeasureHandlesFollowTheHandleOptions) {
    makeScore(1, 4, 1, 4);
    CKvMeas& meas = *system().GetMeas(0, 0);
    meas.m_arrCtrlPoint.clear();
    for (int i = 0; i < 3; ++i) meas.m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>(RECT{i * 10, 0, i * 10 + 4, 4}));
    struct Case {
        int visible;
        int printing;
        std::size_t outlines;
    };
    for (const Case c : {Case{1, 0, 3}, Case{0, 0, 0}, Case{1, 1, 0}}) {
        CKvCtrlTool::m_fControlVisible = c.visible;
        open(96, c.printing);
        view().KvSetOrgXY(100, 50);
        view().DrawCtrlRectOfMeas(&meas);
        const auto lines = shapes<platform::gdi::PolylineShape>();
        EXPECT_EQ(lines.size(), c.outlines * 4) << c.visible << c.printing;
        if (!lines.empty()) {
            EXPECT_EQ(lines[0]->points[0].x, 100);
            EXPECT_EQ(lines[0]->points[0].y, 50 - 16);  // a staff height above the origin
            EXPECT_EQ(log_->front().paint.pen.color, RGB(0, 0, 255));
        }
        close();
    }
}

TEST_F(Furniture, OneCharacterInATextFontIsTheCharacterItself) {
    open();
    CFont text;
    LOGFONTA lf{};
    lf.lfHeight = -12;
    lf.setFaceName("Liberation Sans");
    text.CreateFontIndirect(&lf);
    const char c = 'C';
    view().DrawTextOut(10, 20, &c, 1, 0);  // the music font: a glyph
    HFONT old = dc_->SelectObject(text.handle());
    view().DrawTextOut(10, 20, &c, 1, 0);
    view().DrawTextOut(10, 20, &c, -1, 0);
    EXPECT_EQ(view().GetTextExtent(c).cx, 6);
    dc_->SelectObject(old);
    const auto t = texts();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0]->text.text, std::u16string(1, u'\u0143'));
    EXPECT_EQ(t[1]->text.text, u"C");
    EXPECT_EQ(t[2]->text.text, u"C");
    close();
}

// Damaged model data (rows without positions, missing handles) is skipped, never read past.
TEST_F(Furniture, DamagedLayoutsAreSkipped) {
    makeScore(2, 4, 1, 4);
    open();  // the pass lays the rows out; the geometry below stands for a layout
    system().GetStaff(0)->m_byJoinBegin = 4;
    system().GetStaff(1)->m_byJoinEnd = 4;
    CKvBlock& b = block(0, 0);
    b.m_arrStaffY.resize(1);
    EXPECT_EQ(view().KvDrawBlock(b, 0), -1);
    EXPECT_EQ(view().DrawConnect(b, 1), 1);
    EXPECT_TRUE(log_->empty());

    CKvMsg* shape = addSymbol(*system().GetMeas(0, 0), MsgKind::FourPointShape, 1, 0, 0);
    shape->m_arrCtrlPoint.clear();
    for (int i = 0; i < 4; ++i)
        shape->m_arrCtrlPoint.push_back(i == 2 ? nullptr : std::make_unique<CKvCtrlPoint>(RECT{i, i, i + 4, i + 4}));
    shape->m_nCtrlNum = 4;
    CKvCtrlTool::m_fControlVisible = 1;
    view().DrawCtrlRectOfMsg(shape, 0, 0);
    EXPECT_EQ(shapes<platform::gdi::PolylineShape>().size(), 3u * 4u) << "three outlines, no joining lines";
    close();
}

// A whole page, on screen and on paper, with a small staff, every bar type, brackets, braces,
// secondary brackets, shapes and handles, leaves every setting of the device as it found it.
TEST_F(Furniture, DrawingAPageLeavesEveryDeviceSettingAsItWas) {
    makeScore(4, 12, 3, 4);
    CKvSystem& sys = system();
    sys.GetStaff(0)->m_byJoinBegin = 8 | 2 | 1;
    sys.GetStaff(1)->m_byJoinEnd = 2 | 1;
    sys.GetStaff(2)->m_byJoinBegin = 4 | 1;
    sys.GetStaff(2)->m_wValue = 75;
    sys.GetStaff(3)->m_byJoinEnd = 8 | 4 | 1;
    const std::uint8_t bars[] = {1, 2, 3, 4, 6, 16, 5, 2};
    for (short j = 0; j < 8; ++j)
        for (short s = 0; s < 4; ++s) {
            sys.GetMeas(s, j)->m_byRightBar = bars[j];
            sys.GetMeas(s, j + 1)->m_byLeftBar = bars[(j + 3) % 8];
        }
    for (short s = 0; s < 4; ++s) sys.GetMeas(s, 4)->m_byKeyType = 1, sys.GetMeas(s, 4)->m_byKeyCount = 3;
    CKvMsg* ellipse = addSymbol(*sys.GetMeas(2, 1), MsgKind::Ellipse, 1, 30, -20);
    ellipse->m_nX2 = 30;
    ellipse->m_nY2 = 20;
    ellipse->m_wSize = 16;
    CKvMsg* notch = addSymbol(*sys.GetMeas(2, 2), MsgKind::ShapeInvertedM, 1, 30, -20);
    notch->m_nX2 = 20;
    notch->m_nY2 = 40;
    notch->m_wSize = 12;
    CKvCtrlTool::m_fControlVisible = 1;
    for (int printing : {0, 1}) {
        SCOPED_TRACE(printing);
        open(printing ? 600 : 96, printing);
        view().KvSetExpandTimes(150, 150);
        dc_->SetWindowOrg(3, 4);
        dc_->SetViewportOrg(5, 6);
        dc_->SetTextColor(RGB(1, 2, 3));
        dc_->SetPolyFillMode(WINDING);
        CPen pen(PS_SOLID, 2, RGB(9, 9, 9));
        CBrush brush(RGB(7, 7, 7));
        dc_->SelectObject(pen.handle());
        dc_->SelectObject(brush.handle());
        const HFONT font = dc_->GetCurrentFont();
        const UINT align = dc_->GetTextAlign();
        const int bk = dc_->GetBkMode(), rop = dc_->GetROP2();
        const CSize window = dc_->GetWindowExt(), viewport = dc_->GetViewportExt();
        for (short p = 0; p < doc_->GetPageNum(); ++p)
            view().KvDrawPage(page(p), CRect(0, 0, 4000, 4000), p);
        EXPECT_GT(log_->size(), 50u);
        EXPECT_EQ(dc_->GetCurrentFont(), font);
        EXPECT_EQ(dc_->GetCurrentPen(), pen.handle());
        EXPECT_EQ(dc_->GetCurrentBrush(), brush.handle());
        EXPECT_EQ(dc_->GetTextAlign(), align);
        EXPECT_EQ(dc_->GetTextColor(), RGB(1, 2, 3));
        EXPECT_EQ(dc_->GetBkMode(), bk);
        EXPECT_EQ(dc_->GetROP2(), rop);
        EXPECT_EQ(dc_->GetPolyFillMode(), WINDING);
        EXPECT_EQ(dc_->GetMapMode(), MM_ANISOTROPIC);
        EXPECT_EQ(dc_->GetWindowExt(), window);
        EXPECT_EQ(dc_->GetViewportExt(), viewport);
        EXPECT_EQ(dc_->GetWindowOrg(), CPoint(3, 4));
        EXPECT_EQ(dc_->GetViewportOrg(), CPoint(5, 6));
        long ox = 1, oy = 1;
        view().KvGetOrgXY(ox, oy);
        EXPECT_EQ(ox, 0);
        EXPECT_EQ(oy, 0);
        EXPECT_EQ(view().staffHeight(), doc_->m_nStaffHeight);
        EXPECT_EQ(view().sizePercent(), 100);
        close();
    }
}

}  // namespace
