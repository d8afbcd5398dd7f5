// The device context's GDI rules, seen through the recording device: mapping arithmetic,
// pen widths under zoom, text alignment, paths, saved states and block transfers.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/dc.h"
#include "platform/gdi/recording_device.h"

namespace platform::gdi {
namespace {

// Fixture that gives each test a fresh device context over its own call log. A drawing call leaves
// one text line in log_, which the tests compare, and for text the record's fields are read
// directly because they hold exact origins and colours.
class RecordingDc : public ::testing::Test {
protected:
    void SetUp() override { dc_ = makeRecordingDC(fonts_, log_); }

    // Zoom in percent as the renderer sets it: window 100 x 100, viewport zoom x zoom.
    void zoom(int percent) {
        // The mode has to be set first, because MM_TEXT ignores extents. At 400 one logical unit
        // then covers four pixels.
        dc_->SetMapMode(MM_ANISOTROPIC);
        dc_->SetWindowExt(100, 100);
        dc_->SetViewportExt(percent, percent);
    }
    // An empty log gives an empty string, so a test whose drawing call recorded nothing fails its
    // comparison instead of reading past the log.
    std::string last() const { return log_->empty() ? std::string() : log_->back().line; }
    // Unlike last(), this needs at least one recorded call.
    const RecordedCall& lastCall() const { return log_->back(); }

    FixedFontEngine fonts_;
    std::shared_ptr<CallLog> log_ = std::make_shared<CallLog>();
    // Declared last so that it is destroyed before the font engine and the log it was built on.
    std::unique_ptr<CDC> dc_;
};

// The rule under test is (logical - window origin) * viewport extent / window extent + viewport
// origin. In the row with origins on both sides, x is (12 - 10) * 400 / 100 + 5 = 13 and y is (21
// - 20) * 4 + 6 = 10.
TEST_F(RecordingDc, MapsLogicalToDeviceWithHalvesAwayFromZero) {
    struct Case {
        SIZE window, viewport;
        POINT windowOrg, viewportOrg;
        POINT logical, device;
    };
    // In the last row the product is 2^32, which does not fit in 32 bits; the result has to stop
    // at the limit of its sign, not wrap round to 0.
    const Case cases[] = {
        {{100, 100}, {100, 100}, {0, 0}, {0, 0}, {7, -7}, {7, -7}},
        {{100, 100}, {150, 150}, {0, 0}, {0, 0}, {1, 3}, {2, 5}},        // 1.5 -> 2, 4.5 -> 5
        {{100, 100}, {150, 150}, {0, 0}, {0, 0}, {-1, -3}, {-2, -5}},    // -1.5 -> -2, -4.5 -> -5
        {{3, 3}, {1, 1}, {0, 0}, {0, 0}, {1, 2}, {0, 1}},                // 1/3 -> 0, 2/3 -> 1
        {{400, 100}, {100, 400}, {0, 0}, {0, 0}, {2, 2}, {1, 8}},        // anisotropic: 0.5 -> 1
        {{100, 100}, {400, 400}, {10, 20}, {5, 6}, {12, 21}, {13, 10}},  // origins on both sides
        {{100, 100}, {100, 100}, {0, 0}, {-50, 30}, {0, 0}, {-50, 30}},
        {{100, -100}, {100, 100}, {0, 0}, {0, 0}, {3, 3}, {3, -3}},      // y up
        {{1, 1}, {65536, 65536}, {0, 0}, {0, 0}, {65536, -65536}, {INT32_MAX, INT32_MIN}},  // clamps
    };
    for (const Case& c : cases) {
        // Each pass sets the mode, both extents and both origins, so no row inherits a mapping
        // from the row before it.
        dc_->SetMapMode(MM_ANISOTROPIC);
        dc_->SetWindowExt(c.window);
        dc_->SetViewportExt(c.viewport);
        dc_->SetWindowOrg(c.windowOrg);
        dc_->SetViewportOrg(c.viewportOrg);
        // LPtoDP overwrites the point it is given, so the table's value is copied and stays
        // available for the failure message.
        POINT p = c.logical;
        dc_->LPtoDP(&p);
        EXPECT_EQ(p.x, c.device.x) << c.logical.x << " with " << c.window.cx << "->" << c.viewport.cx;
        EXPECT_EQ(p.y, c.device.y) << c.logical.y << " with " << c.window.cy << "->" << c.viewport.cy;
    }
}

// A round trip is exact when a logical unit covers whole pixels: at 400 percent -20 becomes -80
// and returns as -20. At 50 percent two logical units share a pixel, so odd values cannot survive.
TEST_F(RecordingDc, DeviceToLogicalInvertsWholeSteps) {
    zoom(400);
    for (int x = -20; x <= 20; ++x) {
        POINT p{x, 3 * x};
        dc_->LPtoDP(&p);
        dc_->DPtoLP(&p);
        EXPECT_EQ(p.x, x);
        EXPECT_EQ(p.y, 3 * x);
    }
    zoom(50);
    POINT p{7, 0};  // 3.5 device pixels -> 4 -> back to 8
    dc_->LPtoDP(&p);
    EXPECT_EQ(p.x, 4);
    dc_->DPtoLP(&p);
    EXPECT_EQ(p.x, 8);
}

TEST_F(RecordingDc, MapModeRules) {
    // The extent setters return the previous extents, which are 1 x 1 in MM_TEXT.
    EXPECT_EQ(dc_->SetWindowExt(100, 100), CSize(1, 1));  // ignored in MM_TEXT
    EXPECT_EQ(dc_->GetWindowExt(), CSize(1, 1));
    // A return of 0 means the mode was refused; the current mode stays as it was.
    EXPECT_EQ(dc_->SetMapMode(4 /* MM_LOENGLISH */), 0);
    EXPECT_EQ(dc_->GetMapMode(), MM_TEXT);
    EXPECT_EQ(dc_->SetMapMode(MM_ANISOTROPIC), MM_TEXT);
    dc_->SetWindowExt(100, 100);
    // An extent of zero would leave DPtoLP dividing by zero. The whole call is refused, so the
    // valid 5 for the other axis is not stored either.
    dc_->SetViewportExt(0, 5);  // refused
    EXPECT_EQ(dc_->GetViewportExt(), CSize(1, 1));
    dc_->SetViewportExt(200, 200);
    // Returning to MM_TEXT also puts the extents back to 1 x 1, so a later switch does not find
    // the old zoom.
    EXPECT_EQ(dc_->SetMapMode(MM_TEXT), MM_ANISOTROPIC);
    EXPECT_EQ(dc_->GetViewportExt(), CSize(1, 1));
    dc_->SetWindowOrg(-5, -5);  // origins still apply in MM_TEXT
    dc_->MoveTo(0, 0);
    dc_->LineTo(10, 0);
    // The window origin is subtracted, so 0 becomes 0 - (-5) = 5 and 10 becomes 15. The 13 is
    // R2_COPYPEN, the default mix mode.
    EXPECT_EQ(last(), "polyline 5,5 15,5 | pen solid 1 cosmetic #000000 | rop 13");
}

// A plain pen of width 0 or 1 stays one pixel at any zoom tested here. A wider one scales, rounds
// halves up and never gets thinner than one pixel, where it turns cosmetic.
TEST_F(RecordingDc, PenWidthsUnderZoom) {
    LOGBRUSH black{BS_SOLID, RGB(0, 0, 0), 0};
    struct Case {
        const char* name;
        HPEN pen;
        int zoom;
        const char* expected;
    };
    // Geometric pens follow a different rule: width 1 at 400 percent does grow to 4, and at one
    // pixel the pen keeps its end cap instead of turning cosmetic. Width 3 at 400 percent gives 3
    // * 4 = 12, and a dotted pen wider than one pixel loses its dots.
    const Case cases[] = {
        {"width 0 at 400", CreatePen(PS_SOLID, 0, 0), 400, "pen solid 1 cosmetic #000000"},
        {"width 1 at 400", CreatePen(PS_SOLID, 1, 0), 400, "pen solid 1 cosmetic #000000"},
        {"width 1 at 25", CreatePen(PS_SOLID, 1, 0), 25, "pen solid 1 cosmetic #000000"},
        {"width 3 at 400", CreatePen(PS_SOLID, 3, 0), 400, "pen solid 12 round #000000"},
        {"width 3 at 50", CreatePen(PS_SOLID, 3, 0), 50, "pen solid 2 round #000000"},   // 1.5 -> 2
        {"width 2 at 25", CreatePen(PS_SOLID, 2, 0), 25, "pen solid 1 cosmetic #000000"},  // 0.5 -> 1
        {"dotted 0", CreatePen(PS_DOT, 0, RGB(128, 128, 128)), 400, "pen dot 1 cosmetic #808080"},
        {"dotted 3 draws solid", CreatePen(PS_DOT, 3, 0), 100, "pen solid 3 round #000000"},
        {"geometric square 1 at 400", ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_SQUARE, 1, &black, 0, nullptr), 400,
         "pen solid 4 square #000000"},
        {"geometric 2 at 25", ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT, 2, &black, 0, nullptr), 25,
         "pen solid 1 flat #000000"},
        {"null", GetStockPen(NULL_PEN), 400, "pen null"},
    };
    for (const Case& c : cases) {
        // A null pen is not selected, so without this stop the line would be checked against the
        // pen that was there before.
        ASSERT_TRUE(c.pen) << c.name;
        zoom(c.zoom);
        const HPEN old = dc_->SelectObject(c.pen);
        dc_->MoveTo(0, 0);
        dc_->LineTo(100, 0);
        // Putting the old pen back keeps each row independent of the one before.
        dc_->SelectObject(old);
        const std::string line = last();
        // Only the pen's part of the line is searched for, because the coordinates in front of it
        // change with the zoom.
        EXPECT_NE(line.find(c.expected), std::string::npos) << c.name << ": " << line;
    }
}

// The lengths alternate between dash and space, starting with a dash. They scale with the zoom for
// geometric pens and stay in pixels for cosmetic ones.
TEST_F(RecordingDc, UserStylePens) {
    const LOGBRUSH black{BS_SOLID, 0, 0};
    // Builds a pen from a list of lengths; the defaults give a geometric pen two units wide. The
    // count passed on is the list's own size, so the refusals below are triggered by the list
    // alone.
    const auto user = [&](std::vector<DWORD> lengths, DWORD width = 2, int style = PS_GEOMETRIC) {
        return ExtCreatePen(static_cast<DWORD>(style | PS_USERSTYLE), width, &black, static_cast<DWORD>(lengths.size()),
                            lengths.data());
    };
    struct Case {
        const char* name;
        HPEN pen;
        int zoom;
        const char* expected;
    };
    // An odd list is written out twice to make the alternation come out even: 6,0,6 is dash 6,
    // space 0, dash 6, and then space 6, dash 0, space 6.
    const Case cases[] = {
        {"even array", user({6, 3}), 100, "pen user 6,3 2 round"},
        {"scaled like the width", user({6, 3}), 200, "pen user 12,6 4 round"},
        {"odd array: dash and space swapped on the second pass", user({6, 0, 6}), 100, "pen user 6,0,6,6,0,6 2 round"},
        {"a cosmetic style counts pixels", user({2, 1}, 1, PS_COSMETIC), 400, "pen user 2,1 1 cosmetic"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.pen) << c.name;
        zoom(c.zoom);
        const HPEN old = dc_->SelectObject(c.pen);
        dc_->MoveTo(0, 0);
        dc_->LineTo(100, 0);
        dc_->SelectObject(old);
        EXPECT_NE(last().find(c.expected), std::string::npos) << c.name << ": " << last();
    }
    EXPECT_FALSE(user({0, 0})) << "nothing but zero lengths";
    EXPECT_FALSE(user({}));
    // Seventeen lengths, one more than the limit.
    EXPECT_FALSE(user(std::vector<DWORD>(17, 1))) << "at most 16 lengths";
    // The temporary vector lives until the end of the full expression, so its pointer is valid for
    // the whole call.
    EXPECT_FALSE(ExtCreatePen(PS_GEOMETRIC | PS_DASH, 2, &black, 1, std::vector<DWORD>{3}.data())) << "lengths only for user styles";
}

TEST_F(RecordingDc, CosmeticPenStaysOnePixelAndLinesScale) {
    zoom(400);
    dc_->MoveTo(2, 5);
    dc_->LineTo(12, 5);
    // Coordinates are multiplied by four (2 to 8, 12 to 48) while the pen stays at one pixel. The
    // current position below is still reported in logical units.
    EXPECT_EQ(last(), "polyline 8,20 48,20 | pen solid 1 cosmetic #000000 | rop 13");
    EXPECT_EQ(dc_->GetCurrentPosition(), CPoint(12, 5));
}

// The recorded origin is the left end of the baseline, whatever the alignment, so the alignment
// has to be turned into an offset before the text reaches the device.
TEST_F(RecordingDc, TextAlignment) {
    // Character height 20: ascent 16, descent 4, 10 per character; "abcd" is 40 wide.
    LOGFONTA lf;
    // A negative height asks for the character height, a positive one would ask for the height of
    // the cell.
    lf.lfHeight = -20;
    lf.setFaceName("Arial");
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    dc_->SelectObject(&font);
    struct Case {
        UINT align;
        POINT origin;
    };
    // Top alignment moves the baseline down by the ascent, 100 + 16 = 116, and bottom alignment
    // moves it up by the descent, 100 - 4 = 96. Right alignment subtracts the full width, 100 - 40
    // = 60, and centring half of it, 100 - 20 = 80.
    const Case cases[] = {
        {TA_LEFT | TA_TOP, {100, 116}},
        {TA_BASELINE, {100, 100}},
        {TA_BASELINE | TA_RIGHT, {60, 100}},
        {TA_BASELINE | TA_CENTER, {80, 100}},
        {TA_BOTTOM | TA_LEFT, {100, 96}},
        {TA_TOP | TA_CENTER, {80, 116}},
        {TA_BOTTOM | TA_RIGHT, {60, 96}},
    };
    for (const Case& c : cases) {
        dc_->SetTextAlign(c.align);
        ASSERT_TRUE(dc_->TextOutA(100, 100, "abcd"));
        EXPECT_EQ(lastCall().text.origin.x, c.origin.x) << "align " << c.align;
        EXPECT_EQ(lastCall().text.origin.y, c.origin.y) << "align " << c.align;
    }
}

TEST_F(RecordingDc, TextUnderZoomAndRotation) {
    LOGFONTA lf;
    lf.lfHeight = -20;
    CFont font;
    font.CreateFontIndirect(&lf);
    dc_->SelectObject(&font);
    // The font was selected before the zoom was set, so its device size has to follow the mapping
    // in force when the text is drawn.
    zoom(200);
    dc_->SetTextAlign(TA_TOP | TA_RIGHT);
    dc_->TextOutA(50, 50, "abcd");  // device (100, 100); font 40: ascent 32, 20 per character
    EXPECT_EQ(lastCall().text.font.logFont.lfHeight, -40);
    // Four characters of 20 pixels put the left end 80 pixels before the reference point, and the
    // ascent of 32 puts the baseline below it.
    EXPECT_EQ(lastCall().text.origin.x, 100 - 80);
    EXPECT_EQ(lastCall().text.origin.y, 100 + 32);
    SIZE s;
    // Measurements are not in the device's pixels: 80 x 40 pixels at twice the size come back as
    // 40 x 20, the same as without zoom. The metrics below follow the same rule.
    ASSERT_TRUE(dc_->GetTextExtentPoint32A("abcd", 4, &s));
    EXPECT_EQ(s.cx, 40);  // logical
    EXPECT_EQ(s.cy, 20);
    TEXTMETRICA tm;
    ASSERT_TRUE(dc_->GetTextMetricsA(&tm));
    EXPECT_EQ(tm.tmAscent, 16);
    EXPECT_EQ(tm.tmHeight, 20);

    // Rotated a quarter turn counter-clockwise: the top of the text faces left.
    lf.lfEscapement = 900;
    CFont rotated;
    rotated.CreateFontIndirect(&lf);
    dc_->SelectObject(&rotated);
    // Back to one to one, so the ascent is 16 pixels again in the values below.
    zoom(100);
    dc_->SetTextAlign(TA_TOP | TA_LEFT);
    dc_->TextOutA(100, 100, "ab");
    // With the text running upwards, the offset by the ascent acts along x and not y: 100 + 16 =
    // 116, while y stays at 100.
    EXPECT_EQ(lastCall().text.origin.x, 116);
    EXPECT_EQ(lastCall().text.origin.y, 100);
    EXPECT_EQ(lastCall().text.escapement, 900);
}

TEST_F(RecordingDc, TextTakesCodePageBytes) {
    dc_->SetBkMode(TRANSPARENT);
    // The literal is split because a hex escape takes as many hex digits as follow; written in one
    // piece, the A would become part of the escape. The length counts bytes, so it is 3 for two
    // characters.
    ASSERT_TRUE(dc_->TextOutA(0, 0, "\x82\xA0" "A", 3));  // HIRAGANA A, then A
    EXPECT_EQ(lastCall().text.text, u"\u3042A");
    EXPECT_NE(last().find("transparent"), std::string::npos);
    SIZE s;
    dc_->GetTextExtentPoint32A("\x82\xA0" "A", 3, &s);
    EXPECT_EQ(s.cx, 2 * 8);  // two characters of the 16-pixel system font
    // The wide form takes UTF-16 directly, so the character arrives without any conversion through
    // a code page.
    ASSERT_TRUE(dc_->TextOutW(0, 0, u"\u0161", 1));
    EXPECT_EQ(lastCall().text.text, u"\u0161");
    // A negative length is refused; it does not mean that the text ends at its terminating zero.
    EXPECT_FALSE(dc_->TextOutA(0, 0, "x", -1));
}

TEST_F(RecordingDc, TextUpdatesCurrentPosition) {
    dc_->SetTextAlign(TA_UPDATECP | TA_BASELINE);
    dc_->MoveTo(10, 50);
    // With TA_UPDATECP the coordinates passed in are ignored, which the 999s make visible. Three
    // characters of 8 then move the position from 10 to 34, and y stays.
    dc_->TextOutA(999, 999, "abc");  // 8 per character with the system font
    EXPECT_EQ(lastCall().text.origin.x, 10);
    EXPECT_EQ(lastCall().text.origin.y, 50);
    EXPECT_EQ(dc_->GetCurrentPosition(), CPoint(34, 50));
}

TEST_F(RecordingDc, ShapesAreNormalisedAndArcsGoCounterClockwise) {
    zoom(200);
    // The corners arrive in reverse order and have to be recorded with left and top first; 10
    // becomes 20 at this zoom.
    dc_->Rectangle(10, 10, 0, 0);
    EXPECT_EQ(last(), "rect 0,0,20,20 | pen solid 1 cosmetic #000000 | brush #FFFFFF | rop 13");
    dc_->SelectObject(GetStockBrush(HOLLOW_BRUSH));
    dc_->Ellipse(0, 0, 10, 5);
    EXPECT_EQ(last(), "ellipse 0,0,20,10 | pen solid 1 cosmetic #000000 | brush hollow | rop 13");
    dc_->RoundRect(0, 0, 10, 10, 3, 4);
    EXPECT_EQ(last(), "roundrect 0,0,20,20 corner 6,8 | pen solid 1 cosmetic #000000 | brush hollow | rop 13");
    dc_->Arc(0, 0, 10, 10, 10, 5, 0, 5);
    EXPECT_EQ(last(), "arc 0,0,20,20 from 20,10 to 0,10 | pen solid 1 cosmetic #000000 | rop 13");
    dc_->SetArcDirection(AD_CLOCKWISE);
    dc_->Arc(0, 0, 10, 10, 10, 5, 0, 5);
    // A clockwise arc is recorded with its ends exchanged, so the same curve can still be drawn
    // counter-clockwise.
    EXPECT_EQ(last(), "arc 0,0,20,20 from 0,10 to 20,10 | pen solid 1 cosmetic #000000 | rop 13");
    const POINT tri[] = {{0, 0}, {5, 0}, {0, 5}};
    dc_->SetROP2(R2_NOTXORPEN);
    dc_->Polygon(tri, 3);
    // The 10 is R2_NOTXORPEN, set just above.
    EXPECT_EQ(last(), "polygon 0,0 10,0 0,10 | pen solid 1 cosmetic #000000 | brush hollow | rop 10");
    // One point is too few for a polygon or a polyline.
    EXPECT_FALSE(dc_->Polygon(tri, 1));
    EXPECT_FALSE(dc_->Polyline(tri, 1));
}

// Unlike Rectangle, FillRect does not put reversed corners in order: it draws nothing for them.
// Its recorded line carries no mix mode either.
TEST_F(RecordingDc, FillRectIgnoresMixModeAndReversedRectangles) {
    dc_->SetROP2(R2_NOTXORPEN);
    const RECT r{1, 2, 5, 6};
    dc_->FillRect(&r, GetStockBrush(BLACK_BRUSH));
    EXPECT_EQ(last(), "fillrect 1,2,5,6 | brush #000000");
    // The count is taken before the second call, since an unchanged last line alone would not
    // prove that nothing was added.
    const std::size_t count = log_->size();
    const RECT reversed{5, 6, 1, 2};
    dc_->FillRect(&reversed, GetStockBrush(BLACK_BRUSH));
    EXPECT_EQ(log_->size(), count);
}

TEST_F(RecordingDc, BezierPathFilled) {
    zoom(200);
    // A Bezier sequence needs one starting point and three more for each curve, so seven points
    // make two curves.
    const POINT brace[] = {{0, 0}, {3, 1}, {3, 4}, {6, 5}, {3, 6}, {3, 9}, {0, 10}};
    ASSERT_TRUE(dc_->BeginPath());
    ASSERT_TRUE(dc_->PolyBezier(brace, 7));
    EXPECT_FALSE(dc_->FillPath());  // the bracket is still open
    // Ellipses are refused while a path is being recorded.
    EXPECT_FALSE(dc_->Ellipse(0, 0, 1, 1));
    ASSERT_TRUE(dc_->EndPath());
    // The path holds only geometry, so a brush selected after EndPath is the one that fills it.
    dc_->SelectObject(GetStockBrush(BLACK_BRUSH));
    ASSERT_TRUE(dc_->FillPath());
    // Coordinates are recorded already doubled by the zoom, and filling closes the open figure,
    // hence the Z.
    EXPECT_EQ(last(), "path M 0,0 C 6,2 6,8 12,10 C 6,12 6,18 0,20 Z | fill brush #000000 | rop 13");
    EXPECT_FALSE(dc_->FillPath());  // filling used the path up
    // Six points are not one plus a multiple of three.
    EXPECT_FALSE(dc_->PolyBezier(brace, 6));
    // Outside a bracket the curve is drawn at once, as a path that is stroked and not filled. The
    // first 20 characters compared below end after the second control point.
    ASSERT_TRUE(dc_->PolyBezier(brace, 7));
    EXPECT_EQ(last().substr(0, 20), "path M 0,0 C 6,2 6,8");
    EXPECT_NE(last().find("| stroke pen solid 1"), std::string::npos);
}

TEST_F(RecordingDc, PathOfLinesAndFigures) {
    dc_->BeginPath();
    dc_->MoveTo(0, 0);
    dc_->LineTo(10, 0);
    dc_->LineTo(10, 10);
    dc_->CloseFigure();
    // In a path a rectangle becomes a closed figure of its own, starting at the top left corner,
    // and leaves the triangle before it untouched.
    dc_->Rectangle(20, 20, 30, 30);
    dc_->EndPath();
    dc_->StrokeAndFillPath();
    EXPECT_EQ(last(),
              "path M 0,0 L 10,0 L 10,10 Z M 20,20 L 30,20 L 30,30 L 20,30 Z | fill brush #FFFFFF | stroke pen "
              "solid 1 cosmetic #000000 | rop 13");
}

TEST_F(RecordingDc, RestoreDcPutsBackEveryAttribute) {
    CPen red(PS_SOLID, 0, RGB(255, 0, 0));
    // SaveDC returns the depth of the saved state, counted from 1, which RestoreDC accepts later
    // as an absolute level.
    const int depth = dc_->SaveDC();
    EXPECT_EQ(depth, 1);
    // From here on attributes are moved away from their defaults, so that one missing from the
    // saved state shows up in the checks at the end.
    zoom(300);
    dc_->SetWindowOrg(4, 5);
    dc_->SetViewportOrg(6, 7);
    dc_->SetTextAlign(TA_BASELINE | TA_CENTER);
    dc_->SetTextColor(RGB(1, 2, 3));
    dc_->SetBkColor(RGB(4, 5, 6));
    dc_->SetBkMode(TRANSPARENT);
    dc_->SetROP2(R2_NOTXORPEN);
    dc_->SelectObject(&red);
    dc_->SelectObject(GetStockBrush(HOLLOW_BRUSH));
    dc_->MoveTo(3, 3);
    EXPECT_EQ(dc_->SaveDC(), 2);
    dc_->SetTextColor(RGB(9, 9, 9));
    // A negative argument counts back from the newest state: -1 undoes only the change to 9, 9, 9
    // and leaves the first state saved.
    ASSERT_TRUE(dc_->RestoreDC(-1));
    EXPECT_EQ(dc_->GetTextColor(), RGB(1, 2, 3));
    ASSERT_TRUE(dc_->RestoreDC(depth));
    EXPECT_FALSE(dc_->RestoreDC(1));  // used up
    EXPECT_EQ(dc_->GetMapMode(), MM_TEXT);
    EXPECT_EQ(dc_->GetWindowOrg(), CPoint(0, 0));
    EXPECT_EQ(dc_->GetViewportOrg(), CPoint(0, 0));
    EXPECT_EQ(dc_->GetTextAlign(), TA_LEFT | TA_TOP);
    EXPECT_EQ(dc_->GetTextColor(), RGB(0, 0, 0));
    EXPECT_EQ(dc_->GetBkColor(), RGB(255, 255, 255));
    EXPECT_EQ(dc_->GetBkMode(), OPAQUE);
    EXPECT_EQ(dc_->GetROP2(), R2_COPYPEN);
    EXPECT_EQ(dc_->GetCurrentPen(), GetStockPen(BLACK_PEN));
    EXPECT_EQ(dc_->GetCurrentBrush(), GetStockBrush(WHITE_BRUSH));
    EXPECT_EQ(dc_->GetCurrentPosition(), CPoint(0, 0));
    // Level 0 names no state, and -1 has nothing to go back to once the stack is empty.
    EXPECT_FALSE(dc_->RestoreDC(0));
    EXPECT_FALSE(dc_->RestoreDC(-1));
}

// The context must hold on to what it needs from a selected pen, because here the pen is deleted
// and out of scope before the line is drawn.
TEST_F(RecordingDc, SelectedObjectsOutliveTheirHandles) {
    {
        CPen blue(PS_SOLID, 0, RGB(0, 0, 255));
        dc_->SelectObject(&blue);
        blue.DeleteObject();
    }
    dc_->MoveTo(0, 0);
    dc_->LineTo(1, 1);
    EXPECT_NE(last().find("#0000FF"), std::string::npos);
    // The refusal leaves the current pen in place, so there is still one to draw with.
    EXPECT_FALSE(dc_->SelectObject(HPEN{}));  // a null object is not selected
    EXPECT_NE(dc_->GetCurrentPen(), nullptr);
}

TEST_F(RecordingDc, MemoryDcsAndBlockTransfers) {
    CDC mem;
    // A context without a device refuses to draw, even when the source is valid.
    EXPECT_FALSE(mem.BitBlt(0, 0, 1, 1, dc_.get(), 0, 0, SRCCOPY));
    ASSERT_TRUE(mem.CreateCompatibleDC(dc_.get()));
    EXPECT_EQ(mem.GetDeviceCaps(BITSPIXEL), 1);  // a fresh memory DC holds a 1 x 1 monochrome bitmap
    EXPECT_EQ(mem.GetDeviceCaps(LOGPIXELSX), 96);
    CBitmap mono;
    // The new bitmap takes its depth from what mem holds now, the initial monochrome one. Done
    // after a colour bitmap is selected, the same call would not give a monochrome bitmap.
    ASSERT_TRUE(mono.CreateCompatibleBitmap(&mem, 8, 8));
    EXPECT_TRUE(mono.handle()->monochrome());
    CBitmap colour;
    ASSERT_TRUE(colour.CreateCompatibleBitmap(dc_.get(), 20, 10));
    EXPECT_FALSE(colour.handle()->monochrome());
    // Selecting returns the bitmap that was selected before, here the initial one of width 1.
    const HBITMAP initial = mem.SelectObject(&colour);
    ASSERT_TRUE(initial);
    EXPECT_EQ(initial->width(), 1);
    EXPECT_FALSE(dc_->SelectObject(colour.handle()));  // not a memory DC

    // Memory DC at 200 %: logical (5, 2) is the bitmap's pixel (10, 4).
    mem.SetMapMode(MM_ANISOTROPIC);
    mem.SetWindowExt(100, 100);
    mem.SetViewportExt(200, 200);
    // At 200 percent these 10 x 5 logical units cover the whole bitmap of 20 x 10 pixels.
    const RECT all{0, 0, 10, 5};
    mem.FillRect(&all, GetStockBrush(WHITE_BRUSH));
    mem.SetPixel(5, 2, RGB(0, 0, 0));
    EXPECT_EQ(colour.handle()->pixel(10, 4), RGB(0, 0, 0));
    EXPECT_EQ(mem.GetPixel(5, 2), RGB(0, 0, 0));
    RECT clip;
    // The clip box is the bitmap's area in logical units, so 20 x 10 pixels are reported as 10 x
    // 5.
    EXPECT_EQ(mem.GetClipBox(&clip), SIMPLEREGION);
    EXPECT_EQ(CRect(clip), CRect(0, 0, 10, 5));

    zoom(200);
    // Source and target are each mapped by their own context. The target runs from 1 * 2 = 2 to (1
    // + 10) * 2 = 22, and the source covers 20 x 10 pixels; equal sizes on both sides mean no
    // stretch is recorded.
    ASSERT_TRUE(dc_->BitBlt(1, 1, 10, 5, &mem, 0, 0, kRopDstXnorSrc));
    const RecordedCall& blt = (*log_)[log_->size() - 1];
    EXPECT_EQ(blt.line, "blt 2,2,22,12 from 0,0,20,10 rop 00990066");
    EXPECT_EQ(blt.device, 0);
    ASSERT_TRUE(dc_->StretchBlt(0, 0, 20, 10, &mem, 0, 0, 10, 5, SRCAND));
    EXPECT_EQ(last(), "blt 0,0,40,20 from 0,0,20,10 rop 008800C6 stretch");
    EXPECT_FALSE(mem.BitBlt(0, 0, 1, 1, dc_.get(), 0, 0, SRCCOPY));  // no pixels to read

    // The selected bitmap comes back with RestoreDC.
    const int saved = mem.SaveDC();
    mem.SelectObject(&mono);
    EXPECT_EQ(mem.GetDeviceCaps(BITSPIXEL), 1);
    mem.RestoreDC(saved);
    EXPECT_EQ(mem.GetDeviceCaps(BITSPIXEL), 32);
    EXPECT_EQ(mem.GetCurrentBitmap(), colour.handle());
}

// No bitmap is selected here, so mem still draws on its initial monochrome one, and colours are
// reduced to black or white before they are recorded. Its calls go to the same log as the
// fixture's, under device number 1.
TEST_F(RecordingDc, MonochromeDcsShowBlackOrWhite) {
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(dc_.get()));
    CPen grey(PS_SOLID, 0, RGB(100, 100, 100));
    CPen light(PS_SOLID, 0, RGB(200, 150, 140));
    mem.SelectObject(&grey);
    mem.LineTo(1, 1);
    EXPECT_NE(log_->back().line.find("#000000"), std::string::npos);
    mem.SelectObject(&light);
    mem.LineTo(2, 2);
    EXPECT_NE(log_->back().line.find("#FFFFFF"), std::string::npos);
    EXPECT_EQ(log_->back().device, 1);
    // Pure blue counts as dark although one of its channels is full, so the text comes out black.
    mem.SetTextColor(RGB(0, 0, 255));
    mem.TextOutA(0, 0, "a");
    EXPECT_EQ(log_->back().text.color, RGB(0, 0, 0));
    EXPECT_FALSE(log_->back().text.font.antialias);
}

TEST_F(RecordingDc, FontFamiliesAndResources) {
    int seen = 0;
    // A callback returning 0 ends the enumeration: the first family gives 1 and continues, the
    // second gives 0.
    dc_->EnumFontFamiliesA(nullptr, [&](const LOGFONTA&) { return ++seen < 2 ? 1 : 0; });
    EXPECT_EQ(seen, 2);  // stopped by the callback

    LOGFONTA found;
    // Because it returns 0, the enumeration's result shows whether it was called at all: 1 when no
    // family matched, 0 when one did.
    auto find = [&](const LOGFONTA& lf) {
        found = lf;
        return 0;
    };
    EXPECT_EQ(dc_->EnumFontFamiliesA("TessarinC", find), 1);  // not there: never called
    ASSERT_EQ(dc_->fontEngine()->addFontResource("/some/where/TessarinC.TTF"), 1);
    // Family names are matched without regard to case, and the added family is named after the
    // file without its directory and extension.
    EXPECT_EQ(dc_->EnumFontFamiliesA("tessarinc", find), 0);
    EXPECT_EQ(found.faceName(), "TessarinC");
    EXPECT_TRUE(dc_->fontEngine()->removeFontResource("/some/where/TessarinC.TTF"));
    EXPECT_FALSE(dc_->fontEngine()->removeFontResource("/some/where/TessarinC.TTF"));
}

TEST_F(RecordingDc, NoDeviceNoDrawing) {
    // With no device attached, each call has to report its own failure value and not reach for a
    // device.
    CDC empty;
    EXPECT_FALSE(empty.LineTo(1, 1));
    EXPECT_FALSE(empty.TextOutA(0, 0, "a"));
    EXPECT_EQ(empty.GetDeviceCaps(LOGPIXELSX), 0);
    EXPECT_EQ(empty.GetPixel(0, 0), CLR_INVALID);
    EXPECT_FALSE(empty.CreateCompatibleDC(nullptr));
}

// Mode setters return the previous mode; a value outside the mode's range is refused with 0 and changes
// nothing.
TEST_F(RecordingDc, ModeSettersReturnThePreviousModeAndRefuseBadOnes) {
    struct Case {
        const char* name;
        // A pointer to member lets one loop run the same four calls on setters that share this
        // signature.
        int (CDC::*set)(int);
        int first, second, bad;
    };
    const Case cases[] = {
        {"background", &CDC::SetBkMode, TRANSPARENT, OPAQUE, 3},
        {"raster operation", &CDC::SetROP2, R2_NOTXORPEN, R2_BLACK, R2_WHITE + 1},
        {"fill", &CDC::SetPolyFillMode, WINDING, ALTERNATE, 0},
        {"stretch", &CDC::SetStretchBltMode, HALFTONE, BLACKONWHITE, HALFTONE + 1},
        {"arc direction", &CDC::SetArcDirection, AD_CLOCKWISE, AD_COUNTERCLOCKWISE, 0},
    };
    for (const Case& c : cases) {
        (*dc_.*c.set)(c.first);
        // The order of the calls matters: the second value returns the first, the bad one returns
        // 0, and the last call returns the second value, which proves that the refusal stored
        // nothing.
        EXPECT_EQ((*dc_.*c.set)(c.second), c.first) << c.name;
        EXPECT_EQ((*dc_.*c.set)(c.bad), 0) << c.name;
        EXPECT_EQ((*dc_.*c.set)(c.first), c.second) << c.name << ": the bad value was not kept";
    }
}

}  // namespace
}  // namespace platform::gdi
