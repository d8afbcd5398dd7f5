// Drawing of custom-symbol objects: the pens of the line styles, the shapes of the ten kinds, arrow heads,
// waves, brackets, bitmaps and texts; and the plain drawing for a pixel hit test.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/harmony/custom_symbol.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/text_helpers_dc.h"
#include "platform/core/rounding.h"
#include "platform/gdi/dc.h"

namespace {

// Draws custom-symbol objects into a device context. drawCustomSymbol shifts each object into
// place, calls DrawStroke and shifts it back; DrawStroke makes a pen from the object's style,
// selects a brush and passes control to the routine for the object's kind. DrawToMemoryDcForPoint
// is a second way in, with a plain solid pen, and shares the routines for curves, bands, brackets,
// waves and bitmaps. Objects with too few points either throw from pointAt or draw nothing.
// DcObjects guards put the pen, brush and background mode back after each drawing step that
// changes them.
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kDashUnitsPerWidth = 3;   // the dash unit u of the line styles, in pen widths
constexpr int kSideOffsetWidths = 4;    // arrow heads and waves reach 4 pen widths across the line
constexpr int kRoundCorner = 20;        // rounded rectangle corners, logical units
constexpr int kMirrorEndStyle = 16;     // end style of a bracket mirrored left to right
constexpr int kWhiteTextFill = 16;      // fill value of texts drawn in white
// The most arcs a wave draws: enough for a wave of a pen width of 1 across 65536 units, more than any page
// holds; a damaged record cannot make the loop run for billions of arcs.
constexpr std::int64_t kMaxWaveArcs = 65536 / 6 + 1;
constexpr char kMusicFace[] = "TessarinC";
constexpr int kMusicGlyphOffset = 256;  // music-font characters are addressed above 255
constexpr int kMusicPlainFirst = 241;   // characters 241 to 249 of the music font are used as they are
constexpr int kMusicPlainLast = 249;

enum class Side { First, Second };

CPoint pt(std::int64_t x, std::int64_t y) { return CPoint(clamp32(x), clamp32(y)); }

// Square root of the integer part of dx² + dy², truncated to an integer.
std::int64_t isqrtLength(std::int64_t dx, std::int64_t dy) {
    // The squares are taken in double because two 32-bit coordinates can lie almost 2^32 apart,
    // and the square of that no longer fits a signed 64-bit integer. For dx 2 and dy 3 the root of
    // 13 is cut to 3.
    const double squared = static_cast<double>(dx) * static_cast<double>(dx) + static_cast<double>(dy) * static_cast<double>(dy);
    return static_cast<std::int64_t>(std::sqrt(std::floor(squared)));
}

// The chosen end of the segment a-b moved 4w across it; the first side lies left of the direction of travel
// on a y-down screen. Equal ends give a.
CPoint sidePoint(CPoint a, CPoint b, std::int32_t w, bool atEnd, Side side) {
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    // Two equal points have no direction; without this test the divisions below would be by zero.
    if (dx == 0 && dy == 0) return a;
    const double length = std::sqrt(std::floor(dx * dx + dy * dy));
    const double ux = dx / length;
    const double uy = dy / length;
    const CPoint p = atEnd ? b : a;
    // The unit vector is turned by a quarter and stretched to 4w. For a = (0,0), b = (30,40) and w
    // = 2 the length is 50 and the reach 8, so the first side lies 6.4 right and 4.8 up, truncated
    // to (6,-4).
    const double reach = static_cast<double>(kSideOffsetWidths) * w;
    const double sx = side == Side::First ? reach * uy : -reach * uy;
    const double sy = side == Side::First ? -reach * ux : reach * ux;
    return pt(static_cast<std::int64_t>(p.x + sx), static_cast<std::int64_t>(p.y + sy));
}

// Saves and restores the pen, brush and background mode of a device context.
class DcObjects {
public:
    // The state is read at construction, so the guard must be declared before the first
    // SelectObject it is meant to undo. The destructor also runs when pointAt throws in the middle
    // of a drawing, and nested guards unwind from the inside out.
    explicit DcObjects(CDC* dc) : dc_(dc), pen_(dc->GetCurrentPen()), brush_(dc->GetCurrentBrush()), bkMode_(dc->GetBkMode()) {}
    ~DcObjects() {
        dc_->SelectObject(pen_);
        dc_->SelectObject(brush_);
        dc_->SetBkMode(bkMode_);
    }
    // A copy would restore the context a second time, at the end of its own life.
    DcObjects(const DcObjects&) = delete;
    DcObjects& operator=(const DcObjects&) = delete;

private:
    CDC* dc_;
    HPEN pen_;
    HBRUSH brush_;
    int bkMode_;
};

// A quadrilateral of width w along a-b, filled with a one-unit black pen and the black brush.
void drawFilledBar(CDC* dc, CPoint a, CPoint b, std::int32_t w) {
    const DcObjects keep(dc);
    dc->SelectObject(CreatePen(PS_SOLID, 1, kBlack));
    dc->SelectObject(GetStockBrush(BLACK_BRUSH));
    // Splitting the width this way loses no unit when it is odd: w = 5 gives 2 on one side and 3
    // on the other.
    const std::int64_t h = w / 2;
    const std::int64_t h2 = std::int64_t{w} - h;
    std::array<CPoint, 4> c;
    // A steep line is widened along x, a flat one or an exact diagonal along y. The bar therefore
    // ends in a level or an upright edge, and w is measured along that axis, not at right angles
    // to the line.
    if (std::llabs(std::int64_t{a.x} - b.x) < std::llabs(std::int64_t{a.y} - b.y))
        c = {pt(a.x - h, a.y), pt(a.x + h2, a.y), pt(b.x + h2, b.y), pt(b.x - h, b.y)};
    else
        c = {pt(a.x, a.y - h), pt(a.x, a.y + h2), pt(b.x, b.y + h2), pt(b.x, b.y - h)};
    dc->BeginPath();
    dc->MoveTo(c[0]);
    for (std::size_t i = 1; i < c.size(); ++i) dc->LineTo(c[i]);
    dc->CloseFigure();
    dc->EndPath();
    dc->FillPath();
}

// One cubic curve: its region (closed by the chord) filled with the current brush, then the open curve
// drawn with the pen.
void fillAndStrokeBezier(CDC* dc, const std::array<POINT, 4>& curve) {
    dc->BeginPath();
    dc->MoveTo(curve[0]);
    dc->PolyBezierTo(curve.data() + 1, 3);
    dc->EndPath();
    // FillPath uses up the path and draws no outline, so the curve has to be given again to
    // PolyBezier for the pen.
    dc->FillPath();
    dc->PolyBezier(curve.data(), 4);
}

// The dash array of a line style in multiples of u; empty for the styles without a pattern.
std::vector<DWORD> dashPattern(std::int32_t lineStyle, DWORD u) {
    // The entries alternate between dash and gap and begin with a dash. DrawStroke passes three
    // pen widths as u, so style 3 with a pen width of 2 has dashes of 6 and gaps of 6, before the
    // end caps are added.
    switch (lineStyle) {
    case 1: return {u, 0};
    case 2: return {0, u};
    case 3:
    case 4: return {u, u};
    case 5: return {u, 0, u};
    case 6: return {u, 0, u, 0, u};
    default: return {};
    }
}

bool isMusicFace(const LOGFONTA& lf) {
    // The loop includes the terminating zero, so a longer face name that merely begins with this
    // one does not match. The comparison is case-sensitive.
    for (std::size_t i = 0; i < sizeof kMusicFace; ++i)
        if (lf.lfFaceName[i] != kMusicFace[i]) return false;
    return true;
}

char16_t musicChar(char16_t c) {
    // Moves the low codes up by 256 and leaves the rest: 65 becomes 321, while 245 and 300 stay as
    // they are.
    if (c < kMusicGlyphOffset && (c < kMusicPlainFirst || c > kMusicPlainLast))
        return static_cast<char16_t>(c + kMusicGlyphOffset);
    return c;
}

}  // namespace

// ---- helpers of the object ---------------------------------------------------------------------------------

CPoint& CCustomSymbolObject::pointAt(std::size_t index) {
    // The exception is the signal for an object with too few points; drawCustomSymbol catches it
    // and goes on with the next object.
    if (index >= points_.size()) throw quorbel::InvalidArgument("CCustomSymbolObject: point index out of range");
    return points_[index];
}

void CCustomSymbolObject::drawPolyline(CDC* pDC, bool fillPath) {
    // Fetched before BeginPath, so that an empty object throws while no path is open on the
    // context.
    const CPoint first = pointAt(0);
    if (fillPath) pDC->BeginPath();
    pDC->MoveTo(first);
    // A stroke draws from point 0 (a single point is a dot), a polyline from point 1.
    const std::size_t from = kind_ == CustomObjectKind::Polyline ? 1 : 0;
    for (std::size_t i = from; i < points_.size(); ++i) pDC->LineTo(points_[i]);
    if (closed_ == 1) pDC->LineTo(first);
    if (fillPath) {
        pDC->EndPath();
        // The lines went into the path, and FillPath uses the brush alone, so a filled stroke or
        // polyline gets no pen outline.
        pDC->FillPath();
    }
}

void CCustomSymbolObject::drawBitmaps(CDC* pDC) {
    // position_ holds y at index 0 and x at index 1, hence the swapped order. Empty slots and
    // entries without an image are skipped.
    for (const auto& b : bitmaps_)
        if (b && b->hasImage()) b->DrawImage(pDC, b->position_[1], b->position_[0], 0, 0);
}

// ---- DrawStroke --------------------------------------------------------------------------------------------

int CCustomSymbolObject::DrawStroke(CDC* pDC, int bDotted, int bErase, int bNoSelColor) {
    if (!pDC) return 0;
    const COLORREF colour = selected_ && !bNoSelColor ? CKvCtrlTool::m_clrSelected : kBlack;
    HPEN pen;
    bool penMade = true;
    if (bErase) {
        pen = CreatePen(PS_SOLID, clamp32(2 * std::int64_t{penWidth_}), kWhite);
    } else if (bDotted) {
        // The width is fixed at 1 because GDI draws the dotted style of CreatePen only for pens of
        // that width.
        pen = CreatePen(PS_DOT, 1, colour);
    } else if (lineStyle_ >= 1 && lineStyle_ <= 6) {
        // The product is formed in 64 bits and limited, so a huge pen width cannot wrap around and
        // a negative one gives dashes of 0.
        const DWORD u = static_cast<DWORD>(std::clamp<std::int64_t>(kDashUnitsPerWidth * std::int64_t{penWidth_}, 0, 0x7FFFFFFF));
        const std::vector<DWORD> dashes = dashPattern(lineStyle_, u);
        const LOGBRUSH brush{BS_SOLID, colour, 0};
        const int caps = endStyle_ == 2 ? PS_ENDCAP_SQUARE : PS_ENDCAP_ROUND;
        pen = ExtCreatePen(static_cast<DWORD>(PS_GEOMETRIC | PS_USERSTYLE | PS_JOIN_MITER | caps),
                           static_cast<DWORD>(std::max(penWidth_, 0)), &brush, static_cast<DWORD>(dashes.size()),
                           dashes.data());
    } else if (lineStyle_ == 7) {
        pen = CreatePen(PS_SOLID, penWidth_, colour);
    } else {
        // Styles outside 1 to 7 create no pen. The flag keeps this case apart from a failed
        // creation, which ends the drawing below before the context has been touched.
        penMade = false;  // the context's current pen
    }
    if (penMade && !pen) return 0;

    const DcObjects keep(pDC);
    if (pen) pDC->SelectObject(pen);
    // Decision: an erased filled shape is filled with white, so that erasing leaves no black behind.
    pDC->SelectObject(GetStockBrush(fill_ ? (bErase ? WHITE_BRUSH : BLACK_BRUSH) : NULL_BRUSH));
    const bool filled = fill_ != 0;
    switch (kind_) {
    case CustomObjectKind::Freehand:
    case CustomObjectKind::Polyline:
        drawPolyline(pDC, filled);
        break;
    case CustomObjectKind::Line: {
        const CPoint a = pointAt(0);
        const CPoint b = pointAt(1);
        // End style 3 wins over every line style: the bar brings its own pen and brush, so the
        // dashes chosen above have no effect on it.
        if (endStyle_ == 3) drawFilledBar(pDC, a, b, penWidth_);
        else if (lineStyle_ == 7) DrawWaterLine(pDC);
        else {
            pDC->MoveTo(a);
            pDC->LineTo(b);
        }
        // Runs for every line; DrawArrow itself decides from arrowHead_ and arrowEnd_ whether
        // there is a head to draw.
        DrawArrow(pDC);
        break;
    }
    case CustomObjectKind::Rectangle:
    case CustomObjectKind::Ellipse:
    case CustomObjectKind::Bezier:
    case CustomObjectKind::Band:
        drawShape(pDC, filled, bErase != 0);
        break;
    case CustomObjectKind::Bracket:
        // The corners are passed unsorted on purpose of the callee's test: DrawBow reads a top
        // below the bottom as a request to mirror, so normalising the rectangle here would lose
        // that.
        DrawBow(pDC, CRect(pointAt(0).x, pointAt(0).y, pointAt(1).x, pointAt(1).y), pointAt(0), bErase);
        break;
    case CustomObjectKind::Bitmaps:
        drawBitmaps(pDC);
        break;
    case CustomObjectKind::Texts:
        pDC->SetBkMode(TRANSPARENT);
        for (CCustomSymbolTextObject& t : texts_) {
            DrawTextA(pDC, customTruncToInt(t.x_), customTruncToInt(t.y_),
                      static_cast<int>(t.text_.size()), t.text_.c_str(), t.font_, CRect(), 0, 0, 0, bNoSelColor);
        }
        break;
    default:
        break;
    }
    // Returned even when the kind is unknown or a shape had the wrong number of points; 0 stands
    // only for a missing context or a pen that could not be made.
    return 1;
}

// Rectangles, ellipses, curves and bands in the pen and brush already selected (bands select their own).
void CCustomSymbolObject::drawShape(CDC* pDC, bool fillPath, bool erase) {
    switch (kind_) {
    case CustomObjectKind::Rectangle:
    case CustomObjectKind::Ellipse: {
        // A wrong number of points ends the shape quietly here, unlike the routines that go
        // through pointAt and throw.
        if (points_.size() != 2) return;
        const CPoint a = points_[0];
        const CPoint b = points_[1];
        const bool round = kind_ == CustomObjectKind::Rectangle && endStyle_ == 1;
        if (fillPath) {
            // Filled without an outline: the shape drawn with no pen.
            const HPEN pen = pDC->GetCurrentPen();
            pDC->SelectObject(GetStockPen(NULL_PEN));
            if (kind_ == CustomObjectKind::Ellipse) pDC->Ellipse(a.x, a.y, b.x, b.y);
            else if (round) pDC->RoundRect(a.x, a.y, b.x, b.y, kRoundCorner, kRoundCorner);
            else {
                pDC->BeginPath();
                pDC->Rectangle(a.x, a.y, b.x, b.y);
                pDC->EndPath();
                pDC->FillPath();
            }
            pDC->SelectObject(pen);
        } else if (kind_ == CustomObjectKind::Ellipse) {
            // An arc whose start and end are the same point runs all the way round, which gives
            // the outline without touching the interior.
            pDC->Arc(a.x, a.y, b.x, b.y, a.x, a.y, a.x, a.y);
        } else if (round) {
            // RoundRect and Rectangle also paint the interior with the current brush. It stays
            // open because DrawStroke selects the null brush whenever fill_ is 0.
            pDC->RoundRect(a.x, a.y, b.x, b.y, kRoundCorner, kRoundCorner);
        } else {
            pDC->Rectangle(a.x, a.y, b.x, b.y);
        }
        return;
    }
    case CustomObjectKind::Bezier: {
        if (points_.size() != 4) return;
        // The points are stored as start, end, first control, second control, while GDI wants the
        // end last. An unfilled curve passes through the same call, since the null brush fills
        // nothing.
        fillAndStrokeBezier(pDC, {points_[0], points_[2], points_[3], points_[1]});
        return;
    }
    case CustomObjectKind::Band: {
        if (points_.size() != 6) return;
        // The band has its own pen and brush: one black unit, two white units when erasing.
        pDC->SelectObject(erase ? CreatePen(PS_SOLID, 2, kWhite) : CreatePen(PS_SOLID, 1, kBlack));
        pDC->SelectObject(GetStockBrush(erase ? WHITE_BRUSH : BLACK_BRUSH));
        // The path runs from point 0 to point 1 over the controls 2 and 3, then back to point 0
        // over 5 and 4. The inner controls are reversed because that side is travelled backwards;
        // in stored order the band would cross itself.
        const std::array<POINT, 3> outer{points_[2], points_[3], points_[1]};
        const std::array<POINT, 3> inner{points_[5], points_[4], points_[0]};
        pDC->BeginPath();
        pDC->MoveTo(points_[0]);
        pDC->PolyBezierTo(outer.data(), 3);
        pDC->PolyBezierTo(inner.data(), 3);
        pDC->CloseFigure();
        pDC->EndPath();
        if (fillPath) pDC->StrokeAndFillPath();
        else pDC->StrokePath();
        return;
    }
    default:
        return;
    }
}

// ---- arrow heads, waves, brackets ----------------------------------------------------------------------------

void CCustomSymbolObject::DrawArrow(CDC* pDC) {
    if (kind_ != CustomObjectKind::Line || (arrowHead_ != 1 && arrowHead_ != 2)) return;
    const CPoint p0 = pointAt(0);
    const CPoint p1 = pointAt(1);
    const std::int64_t dx = std::int64_t{p1.x} - p0.x;
    const std::int64_t dy = std::int64_t{p1.y} - p0.y;
    const std::int64_t half = isqrtLength(dx, dy) / 2;
    // half is the divisor below, so lines shorter than 2 units get no head.
    if (half == 0) return;
    const CPoint a = sidePoint(p0, p1, penWidth_, false, Side::First);
    const CPoint c = sidePoint(p0, p1, penWidth_, false, Side::Second);
    const CPoint b = sidePoint(p0, p1, penWidth_, true, Side::First);
    const CPoint d = sidePoint(p0, p1, penWidth_, true, Side::Second);
    // k is half the distance between the two side points, about 4 pen widths, and the tip lies
    // about 2k beyond the line's end. For (0,0) to (100,0) with a width of 2, half is 50, k is 8
    // and lx is 16: a head at the far end has its tip at (116,0) and its corners at (100,-8) and
    // (100,8).
    const std::int64_t k = isqrtLength(std::int64_t{a.x} - c.x, std::int64_t{a.y} - c.y) / 2;
    const std::int64_t lx = k * dx / half;
    const std::int64_t ly = k * dy / half;
    CPoint tip;
    CPoint left;
    CPoint right;
    CPoint base;
    if (arrowEnd_ == 0) {
        tip = pt(p0.x - lx, p0.y - ly);
        left = a;
        right = c;
        base = p0;
    } else if (arrowEnd_ == 1) {
        tip = pt(p1.x + lx, p1.y + ly);
        left = b;
        right = d;
        base = p1;
    } else {
        return;
    }
    const DcObjects keep(pDC);
    pDC->SelectObject(CreatePen(PS_SOLID, 1, kBlack));
    pDC->SelectObject(GetStockBrush(BLACK_BRUSH));
    // Head 1 is open: two barbs and a piece of shaft that joins the tip to the line's end. Head 2
    // is the filled triangle below.
    if (arrowHead_ == 1) {
        pDC->MoveTo(tip);
        pDC->LineTo(left);
        pDC->MoveTo(tip);
        pDC->LineTo(right);
        pDC->MoveTo(tip);
        pDC->LineTo(base);
        return;
    }
    pDC->BeginPath();
    pDC->MoveTo(tip);
    pDC->LineTo(left);
    pDC->LineTo(right);
    pDC->CloseFigure();
    pDC->EndPath();
    pDC->FillPath();
    pDC->MoveTo(tip);
    pDC->LineTo(left);
    pDC->LineTo(right);
}

void CCustomSymbolObject::DrawWaterLine(CDC* pDC) {
    // The raised width is written to the object and stays there after drawing. A width of 0 would
    // make the step, a divisor below, zero.
    if (penWidth_ < 1) penWidth_ = 1;
    const CPoint p0 = pointAt(0);
    const CPoint p1 = pointAt(1);
    const std::int64_t step = 2 * std::int64_t{penWidth_};
    const std::int64_t dx = std::int64_t{p1.x} - p0.x;
    const std::int64_t dy = std::int64_t{p1.y} - p0.y;
    const std::int64_t length = isqrtLength(dx, dy);
    const std::int64_t steps = length / step;
    if (length == 0 || steps == 0) return;
    const CPoint a = sidePoint(p0, p1, penWidth_, false, Side::First);
    const CPoint c = sidePoint(p0, p1, penWidth_, false, Side::Second);
    const std::int64_t sx = dx * step;
    const std::int64_t sy = dy * step;
    // Each position is computed from the base point and not from the one before, so rounding
    // errors do not add up, and an arc starts exactly where the last one ended.
    const auto along = [&](CPoint base, std::int64_t t) { return pt(base.x + t * sx / length, base.y + t * sy / length); };
    // An arc covers three steps, and the count is rounded up. A line of length 100 with a width of
    // 2 has a step of 4, 25 steps and 9 arcs; these span 108 units, so the last arc may run beyond
    // the end point.
    const std::int64_t arcs = std::min((steps - 1) / 3 + 1, kMaxWaveArcs);
    for (std::int64_t j = 0; j < arcs; ++j) {
        const std::int64_t t = 3 * j;
        // The two control points lie on opposite sides of the line, which bends each piece into
        // one full swing.
        fillAndStrokeBezier(pDC, {along(p0, t), along(a, t + 1), along(c, t + 2), along(p0, t + 3)});
    }
}

void CCustomSymbolObject::DrawBow(CDC* pDC, CRect box, CPoint origin, int bErase) {
    // Both extents keep their sign. With a negative height the bracket grows upwards from the
    // origin.
    const std::int64_t w = std::int64_t{box.right} - box.left;
    const std::int64_t h = std::int64_t{box.bottom} - box.top;
    // (numerator of W, numerator of H, absolute x) over the denominators 5 and 15 or 6.
    struct Frac {
        std::int64_t x;
        std::int64_t y;
    };
    std::vector<Frac> shape;
    const auto W = [&](std::int64_t n, std::int64_t d) { return n * w / d; };
    const auto H = [&](std::int64_t n, std::int64_t d) { return n * h / d; };
    // The two reasons to mirror are joined by "or", so a box that is upside down and also has the
    // mirror end style is mirrored once, not turned back.
    bool mirror = box.top > box.bottom;
    switch (bracketStyle_) {
    case 1:
        // Thirteen points: a start and four curves of three points each. The curves run down one
        // edge and back up the other, ending at the start. The x value -2 is in plain units and
        // does not scale with the box.
        shape = {{W(3, 5), 0},         {0, H(1, 6)},       {W(1, 1), H(2, 5)}, {0, H(1, 2)},       {W(1, 1), H(3, 5)},
                 {0, H(5, 6)},         {W(3, 5), H(1, 1)}, {W(-1, 5), H(5, 6)}, {W(4, 5), H(3, 5)}, {-2, H(1, 2)},
                 {W(4, 5), H(2, 5)},   {W(-1, 5), H(1, 6)}, {W(3, 5), 0}};
        mirror = mirror || endStyle_ == kMirrorEndStyle;
        break;
    case 2:
        // Nineteen points: a start and six curves. Doubled points are control points placed on an
        // end, which makes those curves straight. The stem runs from x 0 to x 5 in plain units,
        // whatever the width of the box.
        shape = {{W(4, 5), 0},          {W(4, 5), H(1, 15)},  {W(2, 5), H(2, 15)},  {0, H(2, 15)},       {0, H(2, 15)},
                 {0, H(13, 15)},        {0, H(13, 15)},       {W(2, 5), H(13, 15)}, {W(4, 5), H(14, 15)}, {W(4, 5), H(1, 1)},
                 {W(4, 5), H(14, 15)},  {W(2, 5), H(13, 15)}, {5, H(13, 15)},       {5, H(13, 15)},      {5, H(2, 15)},
                 {5, H(2, 15)},         {W(2, 5), H(2, 15)},  {W(4, 5), H(1, 15)},  {W(4, 5), 0}};
        mirror = mirror || endStyle_ == kMirrorEndStyle;
        break;
    case 3:
        // The first corner is repeated at the end because the path is not closed with CloseFigure.
        shape = {{W(2, 5), 0}, {W(2, 5), H(1, 1)}, {W(3, 5), H(1, 1)}, {W(3, 5), 0}, {W(2, 5), 0}};
        break;
    default:
        return;
    }
    std::vector<POINT> points;
    points.reserve(shape.size());
    // Mirroring is done inside the box before the origin is added: with w = 20 an x of 12 becomes
    // 8.
    for (const Frac& f : shape) points.push_back(pt((mirror ? w - f.x : f.x) + origin.x, f.y + origin.y));

    const DcObjects keep(pDC);
    pDC->SelectObject(bErase ? CreatePen(PS_SOLID, 2, kWhite) : CreatePen(PS_SOLID, 1, kBlack));
    pDC->SelectObject(GetStockBrush(bErase ? WHITE_BRUSH : BLACK_BRUSH));
    pDC->BeginPath();
    pDC->MoveTo(points.front());
    if (bracketStyle_ == 3) {
        for (std::size_t i = 1; i < points.size(); ++i) pDC->LineTo(points[i]);
    } else {
        // PolyBezierTo needs a multiple of three points after the start, so a change to the curve
        // tables above must keep that count.
        pDC->PolyBezierTo(points.data() + 1, static_cast<int>(points.size() - 1));
    }
    pDC->EndPath();
    if (fill_) pDC->StrokeAndFillPath();
    else pDC->StrokePath();
}

// ---- texts -------------------------------------------------------------------------------------------------

void CCustomSymbolObject::DrawTextA(CDC* pDC, int x, int y, int nLength, const char16_t* pText, LOGFONTA lf, CRect,
                                    int, int, short, int bNoSelColor) {
    if (!pDC || !pText || nLength <= 0) return;
    LOGFONTA font = lf;
    const int h = MulDiv(lf.lfHeight, pDC->GetDeviceCaps(LOGPIXELSY), kPointsPerInch);
    // Rounds the size to the nearest multiple of 4 and makes it negative, which GDI reads as
    // character height instead of cell height. An h of 13 gives -12 and 14 gives -16; below 2 the
    // result is 0, GDI's default height.
    font.lfHeight = clamp32(-4 * ((std::llabs(std::int64_t{h}) + 2) / 4));
    font.lfFaceName[LF_FACESIZE - 1] = '\0';
    const bool music = isMusicFace(lf);
    if (music) font.lfCharSet = DEFAULT_CHARSET;
    const HFONT made = CreateFontIndirectA(&font);
    if (!made) return;
    const HFONT oldFont = pDC->SelectObject(made);
    const COLORREF oldColour = pDC->GetTextColor();
    const int oldBk = pDC->GetBkMode();
    const UINT oldAlign = pDC->GetTextAlign();
    pDC->SetBkMode(TRANSPARENT);
    // The white fill value wins over the selection colour, so such a text stays white even when
    // selected.
    pDC->SetTextColor(fill_ == kWhiteTextFill ? kWhite : selected_ && !bNoSelColor ? CKvCtrlTool::m_clrSelected : kBlack);
    if (!music) {
        pDC->TextOutW(x, y, pText, nLength);
    } else if (nLength == 1) {
        // A single music character goes out as its low byte, so 65 and 321 reach the same glyph;
        // longer texts take the wide route with shifted codes.
        const char low = static_cast<char>(pText[0] & 0xFF);
        MyDrawTextOut(pDC, x, y, &low, 1);
    } else {
        // Works on a copy, because the characters belong to the caller and are read-only here.
        std::u16string glyphs(pText, static_cast<std::size_t>(nLength));
        for (char16_t& c : glyphs) c = musicChar(c);
        pDC->TextOutW(x, y, glyphs);
    }
    pDC->SetTextAlign(oldAlign);
    pDC->SetBkMode(oldBk);
    pDC->SetTextColor(oldColour);
    pDC->SelectObject(oldFont);
}

short CCustomSymbolObject::GetTextBaseLine(CDC* pDC) {
    if (!pDC) return 0;
    std::int32_t ascent = 0;
    for (const CCustomSymbolTextObject& t : texts_) {
        const HFONT font = CreateFontIndirectA(&t.font_);
        // One font that cannot be made gives 0 for the whole object, even if earlier texts had an
        // ascent. An object without texts also gives 0.
        if (!font) return 0;
        const HFONT old = pDC->SelectObject(font);
        TEXTMETRICA metrics{};
        if (pDC->GetTextMetricsA(&metrics)) ascent = std::max<std::int32_t>(ascent, metrics.tmAscent);
        pDC->SelectObject(old);
    }
    return platform::wrap16(ascent);
}

// ---- the plain drawing of the hit test ------------------------------------------------------------------------

void CCustomSymbolObject::DrawToMemoryDcForPoint(CDC* pDC) {
    if (!pDC) return;
    const DcObjects keep(pDC);
    pDC->SelectObject(CreatePen(PS_SOLID, penWidth_, kBlack));
    const std::int32_t selected = selected_;
    selected_ = 0;
    // The cases leave by break and not by return, because selected_ is put back after the switch.
    switch (kind_) {
    case CustomObjectKind::Freehand:
        pDC->MoveTo(pointAt(0));
        for (const CPoint& p : points_) pDC->LineTo(p);
        break;
    case CustomObjectKind::Line:
        if (lineStyle_ == 3) drawFilledBar(pDC, pointAt(0), pointAt(1), penWidth_);
        else if (lineStyle_ == 7) DrawWaterLine(pDC);
        else {
            pDC->MoveTo(pointAt(0));
            pDC->LineTo(pointAt(1));
        }
        break;
    case CustomObjectKind::Rectangle:
        if (points_.size() != 2) break;
        // These shapes are painted with whatever brush the caller has selected, so that brush
        // decides whether the interior counts as drawn; fill_ is not consulted.
        if (endStyle_ == 1)
            pDC->RoundRect(points_[0].x, points_[0].y, points_[1].x, points_[1].y, kRoundCorner, kRoundCorner);
        else pDC->Rectangle(points_[0].x, points_[0].y, points_[1].x, points_[1].y);
        break;
    case CustomObjectKind::Ellipse:
        if (points_.size() == 2) pDC->Ellipse(points_[0].x, points_[0].y, points_[1].x, points_[1].y);
        break;
    case CustomObjectKind::Polyline: {
        const CPoint first = pointAt(0);
        // A polyline that ends on its first point becomes a polygon and covers its interior with
        // the current brush. closed_ plays no part in this test.
        if (first == points_.back()) {
            std::vector<POINT> corners(points_.begin(), points_.end());
            pDC->Polygon(corners.data(), static_cast<int>(corners.size()));
        } else {
            for (std::size_t i = 1; i < points_.size(); ++i) {
                pDC->MoveTo(points_[i - 1]);
                pDC->LineTo(points_[i]);
            }
        }
        break;
    }
    case CustomObjectKind::Bezier:
        drawShape(pDC, fill_ != 0, false);
        break;
    case CustomObjectKind::Band:
        pDC->SelectObject(GetStockBrush(BLACK_BRUSH));
        drawShape(pDC, fill_ != 0, false);
        break;
    case CustomObjectKind::Bracket:
        DrawBow(pDC, CRect(pointAt(0).x, pointAt(0).y, pointAt(1).x, pointAt(1).y), pointAt(0), 0);
        break;
    case CustomObjectKind::Bitmaps:
        drawBitmaps(pDC);
        break;
    default:
        break;
    }
    selected_ = selected;
}

// ---- a whole drawing ----------------------------------------------------------------------------------------

void drawCustomSymbol(CCustomSymbol& drawing, CDC* dc, POINT offset, int selected, int bNoSelColor) {
    if (!dc) return;
    // The negation is done in 64 bits because the smallest 32-bit value has no positive
    // counterpart.
    const POINT back{clamp32(-std::int64_t{offset.x}), clamp32(-std::int64_t{offset.y})};
    for (auto& object : drawing.objects_) {
        if (!object) continue;
        object->OffsetStroke(offset);
        POINT textShift{};
        if (!object->texts_.empty()) {
            // The first text alone sets the shift for all texts of the object. It is stored so
            // that exactly the same amount can be taken back after drawing.
            const CCustomSymbolTextObject& first = object->texts_.front();
            textShift = POINT{clamp32(-std::int64_t{customTruncToInt(first.boxOffsetX_)}),
                              clamp32(-std::int64_t{customTruncToInt(first.boxOffsetY_)})};
        }
        object->OffsetText(textShift);
        // Text positions are meant as the top left corner, so the alignment is set for each object
        // and restored after it.
        const UINT align = dc->SetTextAlign(TA_LEFT | TA_TOP);
        // This overwrites the object's own flag, and the value remains after drawing.
        object->selected_ = selected;
        try {
            // Thrown errors about missing points must be caught here, or the shifts made above
            // would stay in the object.
            object->DrawStroke(dc, 0, 0, bNoSelColor);
        } catch (const quorbel::InvalidArgument&) {
            // An object with too few points draws nothing; the others are drawn.
        }
        dc->SetTextAlign(align);
        object->OffsetText(POINT{clamp32(-std::int64_t{textShift.x}), clamp32(-std::int64_t{textShift.y})});
        object->OffsetStroke(back);
    }
}
