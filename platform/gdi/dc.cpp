/*
 * Turns drawing calls in logical units into device shapes, text runs and block transfers, and
 * hands them to a backend. The attributes live in one value, s_, which SaveDC copies and RestoreDC
 * puts back; the path lies outside it. A shape call maps its points with toDevice and takes a
 * Paint from the current attributes, but between BeginPath and EndPath the line, curve and
 * rectangle calls collect figures that a later fill or stroke consumes. Text is measured in device
 * units and reported back in logical ones. Without a backend nothing is drawn.
 */
#include "platform/gdi/dc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>

#include "platform/core/codepage.h"
#include "platform/core/rounding.h"
#include "platform/gdi/raster.h"

using platform::divRoundHalfAway;
using platform::gdi::ArcShape;
using platform::gdi::DeviceBrush;
using platform::gdi::DeviceFont;
using platform::gdi::DevicePen;
using platform::gdi::EllipseShape;
using platform::gdi::FillRectShape;
using platform::gdi::FontMetrics;
using platform::gdi::Paint;
using platform::gdi::PathFigure;
using platform::gdi::PathSegment;
using platform::gdi::PathShape;
using platform::gdi::PolygonShape;
using platform::gdi::PolylineShape;
using platform::gdi::RectShape;
using platform::gdi::RoundRectShape;
using platform::gdi::TextRun;

namespace {

constexpr int kMaxSavedStates = 4096;   // deeper SaveDC nesting is a runaway caller
constexpr int kMaxPoints = 1 << 20;     // points in one call or one path

// Saturates instead of wrapping, so a coordinate far outside stays on its own side: 3000000000
// becomes 2147483647, not a negative number.
std::int32_t clamp32(std::int64_t v) { return platform::clampTo<std::int32_t>(v); }

// a * num / den rounded half away from zero; den != 0.
std::int64_t scale(std::int64_t a, std::int64_t num, std::int64_t den) { return divRoundHalfAway(a * num, den); }

// A mapping with one negative extent mirrors an axis and swaps the edges; shapes want left <=
// right and top <= bottom.
RECT normalized(RECT r) {
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    return r;
}

// Checked before the point arrays are allocated, so that a wild count costs no memory.
bool validCount(int count, int minimum) { return count >= minimum && count <= kMaxPoints; }

}  // namespace

CDC::CDC() { resetState(); }

// The backend must be in place before resetState() runs, which asks it for its selected bitmap.
CDC::CDC(std::unique_ptr<platform::gdi::DeviceBackend> backend) : backend_(std::move(backend)) { resetState(); }

CDC::~CDC() = default;

void CDC::resetState() {
    s_ = State{};
    s_.pen = GetStockPen(BLACK_PEN);
    s_.brush = GetStockBrush(WHITE_BRUSH);
    s_.font = GetStockFont(SYSTEM_FONT);
    s_.bitmap = backend_ ? backend_->selectedBitmap() : nullptr;
    saved_.clear();
    pathOpen_ = pathReady_ = false;
    path_.clear();
}

// The new backend is made before the old one is dropped, so a failure leaves this DC as it was. On
// success all attributes, saved states and the path start afresh.
BOOL CDC::CreateCompatibleDC(CDC* other) {
    if (!other || !other->backend_) return FALSE;
    auto made = other->backend_->createCompatible();
    if (!made) return FALSE;
    backend_ = std::move(made);
    resetState();
    return TRUE;
}

BOOL CDC::DeleteDC() {
    if (!backend_) return FALSE;
    // Dropped first, so that resetState() finds no backend and leaves no bitmap selected.
    backend_.reset();
    resetState();
    return TRUE;
}

platform::gdi::FontEngine* CDC::fontEngine() { return backend_ ? &backend_->fonts() : nullptr; }

int CDC::GetDeviceCaps(int index) const { return backend_ ? backend_->deviceCaps(index) : 0; }

// ---- mapping ----

int CDC::SetMapMode(int mode) {
    if (mode != MM_TEXT && mode != MM_ANISOTROPIC) return 0;
    const int previous = s_.mapMode;
    // MM_TEXT forces a 1:1 scale but leaves both origins alone. MM_ANISOTROPIC starts from the
    // extents in place until the caller sets new ones.
    if (mode == MM_TEXT) {
        s_.windowExt = SIZE{1, 1};
        s_.viewportExt = SIZE{1, 1};
    }
    s_.mapMode = mode;
    return previous;
}

CSize CDC::GetWindowExt() const { return s_.windowExt; }
CSize CDC::GetViewportExt() const { return s_.viewportExt; }

CSize CDC::SetWindowExt(int cx, int cy) {
    const CSize previous = s_.windowExt;
    // A zero extent would become a divisor in toDevice() or toLogical(). A refused call returns
    // the current extent just like an accepted one, so the caller cannot tell them apart by the
    // result.
    if (s_.mapMode == MM_TEXT || cx == 0 || cy == 0) return previous;
    s_.windowExt = SIZE{cx, cy};
    return previous;
}

CSize CDC::SetViewportExt(int cx, int cy) {
    const CSize previous = s_.viewportExt;
    if (s_.mapMode == MM_TEXT || cx == 0 || cy == 0) return previous;
    s_.viewportExt = SIZE{cx, cy};
    return previous;
}

CPoint CDC::SetWindowOrg(int x, int y) {
    const CPoint previous = s_.windowOrg;
    s_.windowOrg = POINT{x, y};
    return previous;
}

CPoint CDC::SetViewportOrg(int x, int y) {
    const CPoint previous = s_.viewportOrg;
    s_.viewportOrg = POINT{x, y};
    return previous;
}

CPoint CDC::OffsetWindowOrg(int dx, int dy) {
    // Added in 64 bits and clamped, since the sum of two large ints could overflow.
    return SetWindowOrg(clamp32(std::int64_t{s_.windowOrg.x} + dx), clamp32(std::int64_t{s_.windowOrg.y} + dy));
}

CPoint CDC::OffsetViewportOrg(int dx, int dy) {
    return SetViewportOrg(clamp32(std::int64_t{s_.viewportOrg.x} + dx), clamp32(std::int64_t{s_.viewportOrg.y} + dy));
}

// Maps a logical point to the device: subtract the window origin, scale by viewport over window
// extent, add the viewport origin. With extents 96 and 254 and origins at zero, 1820 becomes
// 687.87 and rounds to 688.
POINT CDC::toDevice(std::int64_t x, std::int64_t y) const {
    // Clamped first, so that the products below stay inside 64 bits.
    x = clamp32(x);
    y = clamp32(y);
    const std::int64_t dx = scale(x - s_.windowOrg.x, s_.viewportExt.cx, s_.windowExt.cx) + s_.viewportOrg.x;
    const std::int64_t dy = scale(y - s_.windowOrg.y, s_.viewportExt.cy, s_.windowExt.cy) + s_.viewportOrg.y;
    return POINT{clamp32(dx), clamp32(dy)};
}

// The inverse of toDevice(), with window and viewport exchanged. Rounding makes a round trip
// inexact: at 96 to 254, logical 1821 maps to device 688, which maps back to 1820.
POINT CDC::toLogical(std::int64_t x, std::int64_t y) const {
    x = clamp32(x);
    y = clamp32(y);
    const std::int64_t lx = scale(x - s_.viewportOrg.x, s_.windowExt.cx, s_.viewportExt.cx) + s_.windowOrg.x;
    const std::int64_t ly = scale(y - s_.viewportOrg.y, s_.windowExt.cy, s_.viewportExt.cy) + s_.windowOrg.y;
    return POINT{clamp32(lx), clamp32(ly)};
}

void CDC::LPtoDP(POINT* points, int count) const {
    // A null pointer ends the loop before the first access, and a count of zero or less does
    // nothing.
    for (int i = 0; points && i < count; ++i) points[i] = toDevice(points[i].x, points[i].y);
}

void CDC::LPtoDP(RECT* rect) const {
    if (!rect) return;
    // The two corners are mapped independently and not put in order, so a mirrored axis leaves
    // right < left. deviceRect() is the variant that sorts them.
    const POINT a = toDevice(rect->left, rect->top);
    const POINT b = toDevice(rect->right, rect->bottom);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

void CDC::DPtoLP(POINT* points, int count) const {
    for (int i = 0; points && i < count; ++i) points[i] = toLogical(points[i].x, points[i].y);
}

void CDC::DPtoLP(RECT* rect) const {
    if (!rect) return;
    const POINT a = toLogical(rect->left, rect->top);
    const POINT b = toLogical(rect->right, rect->bottom);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

// Lengths use the ratio alone, without the origins. The sign survives a negative extent, so
// callers that need a size take the absolute value.
int CDC::lengthToDeviceX(int logical) const { return clamp32(scale(logical, s_.viewportExt.cx, s_.windowExt.cx)); }
int CDC::lengthToDeviceY(int logical) const { return clamp32(scale(logical, s_.viewportExt.cy, s_.windowExt.cy)); }

RECT CDC::deviceRect(int left, int top, int right, int bottom) const {
    const POINT a = toDevice(left, top);
    const POINT b = toDevice(right, bottom);
    return normalized(RECT{a.x, a.y, b.x, b.y});
}

// ---- attributes ----

UINT CDC::SetTextAlign(UINT flags) {
    const UINT previous = s_.textAlign;
    // Stored unchecked; TextOutW() masks out the horizontal, vertical and update bits when it
    // needs them.
    s_.textAlign = flags;
    return previous;
}

COLORREF CDC::SetTextColor(COLORREF c) {
    const COLORREF previous = s_.textColor;
    // Only the three colour bytes are kept.
    s_.textColor = c & 0x00FFFFFFu;
    return previous;
}

namespace {

// The mode setters: the new value is stored only when valid; the previous one is returned, 0 when refused.
int exchangeMode(int& field, int value, bool valid) { return valid ? std::exchange(field, value) : 0; }

}  // namespace

COLORREF CDC::SetBkColor(COLORREF c) {
    const COLORREF previous = s_.bkColor;
    s_.bkColor = c & 0x00FFFFFFu;
    return previous;
}

int CDC::SetBkMode(int mode) { return exchangeMode(s_.bkMode, mode, mode == TRANSPARENT || mode == OPAQUE); }

int CDC::SetROP2(int mode) { return exchangeMode(s_.rop2, mode, mode >= R2_BLACK && mode <= R2_WHITE); }

int CDC::SetPolyFillMode(int mode) { return exchangeMode(s_.fillMode, mode, mode == ALTERNATE || mode == WINDING); }

int CDC::SetStretchBltMode(int mode) {
    return exchangeMode(s_.stretchMode, mode, mode >= BLACKONWHITE && mode <= HALFTONE);
}

int CDC::SetArcDirection(int direction) {
    return exchangeMode(s_.arcDirection, direction, direction == AD_COUNTERCLOCKWISE || direction == AD_CLOCKWISE);
}

CPoint CDC::SetBrushOrg(int x, int y) {
    const CPoint previous = s_.brushOrg;
    s_.brushOrg = POINT{x, y};
    return previous;
}

// ---- objects ----

HPEN CDC::SelectObject(const HPEN& pen) {
    // Null is refused because devicePen() dereferences the selected pen without a check. The same
    // holds for the brush in paint() and the font in deviceFont().
    if (!pen) return nullptr;
    HPEN previous = s_.pen;
    s_.pen = pen;
    return previous;
}

HBRUSH CDC::SelectObject(const HBRUSH& brush) {
    if (!brush) return nullptr;
    HBRUSH previous = s_.brush;
    s_.brush = brush;
    return previous;
}

HFONT CDC::SelectObject(const HFONT& font) {
    if (!font) return nullptr;
    HFONT previous = s_.font;
    s_.font = font;
    return previous;
}

HBITMAP CDC::SelectObject(const HBITMAP& bitmap) {
    // Only a backend that draws on a bitmap surface can take another bitmap.
    if (!bitmap || !backend_ || !backend_->surface()) return nullptr;
    HBITMAP previous = backend_->selectBitmap(bitmap);
    // Null from the backend means it refused, so s_.bitmap must not change. The two would
    // otherwise disagree about the drawing target.
    if (!previous) return nullptr;
    s_.bitmap = bitmap;
    return previous;
}

HBITMAP CDC::CreateCompatibleBitmapHandle(int width, int height) {
    // An empty size yields a 1 by 1 monochrome bitmap rather than null, so the result can still be
    // selected.
    if (width == 0 || height == 0) return CreateBitmap(1, 1, 1, 1, nullptr);
    const bool mono = isMono();
    // A colour DC gets 32 bits a pixel whatever depth its device reports.
    return CreateBitmap(width, height, 1, mono ? 1 : 32, nullptr);
}

// ---- saved states ----

int CDC::SaveDC() {
    // The number returned is the depth after the push, 1 for the first save, and is what
    // RestoreDC() accepts as an absolute level. Zero means failure.
    if (!backend_ || saved_.size() >= kMaxSavedStates) return 0;
    saved_.push_back(s_);
    return static_cast<int>(saved_.size());
}

BOOL CDC::RestoreDC(int saved) {
    const int depth = static_cast<int>(saved_.size());
    // Negative numbers count back from the newest state: at depth 3, -1 is level 3 and -3 is level
    // 1. Zero and -4 fall outside 1..3 and are refused.
    const int level = saved < 0 ? depth + 1 + saved : saved;
    if (level < 1 || level > depth) return FALSE;
    const HBITMAP before = s_.bitmap;
    // Copied before the resize, which destroys that entry. The restored level goes away together
    // with all newer ones, so each saved state can be restored once.
    s_ = saved_[static_cast<std::size_t>(level - 1)];
    saved_.resize(static_cast<std::size_t>(level - 1));
    // The backend keeps its own selection and knows nothing of s_, so it must be told when the
    // restored state names another bitmap.
    if (backend_ && s_.bitmap && s_.bitmap != before) backend_->selectBitmap(s_.bitmap);
    return TRUE;
}

// ---- resolution of pens, brushes and fonts ----

bool CDC::isMono() const { return backend_ && backend_->monochrome(); }

// On a monochrome target each colour is reduced before it reaches the backend, so drawn and
// reported colours agree.
COLORREF CDC::shown(COLORREF c) const { return isMono() ? platform::gdi::toMonochrome(c) : c; }

// The dash array of a user-style pen on the device: an odd array twice, so that its second pass swaps
// dash and space; geometric lengths scale like the width.
std::vector<int> CDC::userDashes(const platform::gdi::GdiPen& pen, bool scaled) const {
    std::vector<int> out;
    // A style of 4, 2, 1 becomes 4, 2, 1, 4, 2, 1: the first 4 is a dash, the second a space. An
    // even array already ends on a space and repeats as it is.
    const int passes = pen.userStyle.size() % 2 ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (std::uint32_t length : pen.userStyle) {
            // Capped to the largest int, because a greater unsigned length would turn negative in
            // the cast.
            const int logical = static_cast<int>(std::min<std::uint32_t>(length, 0x7FFFFFFF));
            out.push_back(scaled ? std::abs(lengthToDeviceX(logical)) : logical);
        }
    }
    return out;
}

// Resolves the selected pen for the device. A geometric pen scales and keeps its caps and joins;
// any other pen takes the simpler rules below, where a thin one stays a single pixel at every
// scale.
DevicePen CDC::devicePen() const {
    DevicePen d;
    const platform::gdi::GdiPen& pen = *s_.pen;
    d.color = shown(pen.color);
    d.style = pen.lineStyle();
    // A mirrored x axis gives a negative length, which is no use as a width.
    const int scaled = std::abs(lengthToDeviceX(pen.width));
    if (pen.geometric()) {
        d.width = std::max(scaled, 1);
        d.cosmetic = false;
        d.endCap = pen.style & PS_ENDCAP_MASK;
        d.join = pen.style & PS_JOIN_MASK;
        if (d.style == PS_USERSTYLE) d.dashes = userDashes(pen, true);
        return d;
    }
    // Width 0 or 1 means one pixel at any scale. A wider pen scales but does not vanish: width 3
    // at 96 to 254 is 1.13, so it becomes one pixel and counts as cosmetic below.
    d.width = pen.width <= 1 ? 1 : std::max(scaled, 1);
    d.cosmetic = d.width == 1;
    if (d.style == PS_USERSTYLE) d.dashes = userDashes(pen, false);  // a cosmetic style counts in pixels
    // Dashes are kept only for one-pixel pens here. PS_NULL has to survive because it draws
    // nothing, and PS_INSIDEFRAME because Rectangle() still looks for it.
    if (d.width > 1 && d.style != PS_NULL && d.style != PS_INSIDEFRAME) d.style = PS_SOLID;
    return d;
}

// Built anew for each call from the current attributes, so a later change of pen or mode does not
// reach shapes already handed over.
Paint CDC::paint() const {
    Paint p;
    p.pen = devicePen();
    p.brush = DeviceBrush{s_.brush->style == BS_NULL, shown(s_.brush->color)};
    p.rop2 = s_.rop2;
    p.bkMode = s_.bkMode;
    p.bkColor = shown(s_.bkColor);
    p.fillMode = s_.fillMode;
    return p;
}

DeviceFont CDC::deviceFont() const {
    DeviceFont f;
    f.logFont = s_.font->logFont;
    // Zero stays zero because it asks the font mapper for a default size. The sign is kept because
    // a negative lfHeight means character height and a positive one cell height. Other values
    // shrink to 1 at the least: -1 scaled by 1/10 rounds to 0 and becomes -1.
    auto scaleAxis = [](std::int32_t v, std::int32_t num, std::int32_t den) -> std::int32_t {
        if (v == 0) return 0;
        const std::int64_t m =
            std::abs(scale(std::abs(std::int64_t{v}), std::abs(std::int64_t{num}), std::abs(std::int64_t{den})));
        const std::int32_t magnitude = clamp32(std::max<std::int64_t>(m, 1));
        return v < 0 ? -magnitude : magnitude;
    };
    f.logFont.lfHeight = scaleAxis(f.logFont.lfHeight, s_.viewportExt.cy, s_.windowExt.cy);
    f.logFont.lfWidth = scaleAxis(f.logFont.lfWidth, s_.viewportExt.cx, s_.windowExt.cx);
    // Smoothed edges need shades between the two colours, which a monochrome target does not have.
    f.antialias = !isMono();
    return f;
}

// ---- shapes ----

bool CDC::drawShape(const platform::gdi::Shape& shape, const Paint& p) {
    if (!backend_) return false;
    backend_->draw(shape, p);
    return true;
}

CPoint CDC::MoveTo(int x, int y) {
    const CPoint previous = s_.current;
    s_.current = POINT{x, y};
    // Each move inside a path starts a figure, even when no line follows. PolyBezier() therefore
    // has to cope with figures that have no segments.
    if (inPath()) {
        PathFigure f;
        f.start = toDevice(x, y);
        path_.push_back(f);
    }
    return previous;
}

// Returns the open figure, or starts one at the given point when the path is empty or its last
// figure is closed. The reference points into path_ and is good only until the next figure is
// added.
PathFigure& CDC::figureAt(POINT devicePoint) {
    if (path_.empty() || path_.back().closed) {
        PathFigure f;
        f.start = devicePoint;
        path_.push_back(f);
    }
    return path_.back();
}

BOOL CDC::LineTo(int x, int y) {
    if (!backend_) return FALSE;
    // The start must be mapped before the current position is overwritten two lines down.
    const POINT from = toDevice(s_.current.x, s_.current.y);
    const POINT to = toDevice(x, y);
    s_.current = POINT{x, y};
    if (inPath()) {
        figureAt(from).segments.push_back(PathSegment{false, {}, {}, to});
        return TRUE;
    }
    return drawShape(PolylineShape{{from, to}}, paint());
}

BOOL CDC::Polyline(const POINT* points, int count) {
    // Neither this call nor Polygon() reads or moves the current position, unlike LineTo().
    if (!backend_ || !points || !validCount(count, 2)) return FALSE;
    std::vector<POINT> d(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) d[static_cast<std::size_t>(i)] = toDevice(points[i].x, points[i].y);
    if (inPath()) {
        PathFigure f;
        f.start = d[0];
        for (std::size_t i = 1; i < d.size(); ++i) f.segments.push_back(PathSegment{false, {}, {}, d[i]});
        // Added as a figure of its own, even when the one before it is still open.
        path_.push_back(std::move(f));
        return TRUE;
    }
    return drawShape(PolylineShape{std::move(d)}, paint());
}

BOOL CDC::Polygon(const POINT* points, int count) {
    if (!backend_ || !points || !validCount(count, 2)) return FALSE;
    std::vector<POINT> d(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) d[static_cast<std::size_t>(i)] = toDevice(points[i].x, points[i].y);
    if (inPath()) {
        PathFigure f;
        f.start = d[0];
        for (std::size_t i = 1; i < d.size(); ++i) f.segments.push_back(PathSegment{false, {}, {}, d[i]});
        // The edge back to the start is not stored as a segment; the flag stands for it.
        f.closed = true;
        path_.push_back(std::move(f));
        return TRUE;
    }
    return drawShape(PolygonShape{std::move(d)}, paint());
}

BOOL CDC::PolyBezier(const POINT* points, int count) {
    // One start point plus three per curve, so 4, 7 or 10 points are accepted and 5 or 6 are not.
    if (!backend_ || !points || !validCount(count, 4) || (count - 1) % 3 != 0) return FALSE;
    PathFigure f;
    f.start = toDevice(points[0].x, points[0].y);
    for (int i = 1; i + 2 < count; i += 3) {
        // Stores two control points and an end point; the next curve starts at that end. Seven
        // points give two segments, from i = 1 and i = 4.
        f.segments.push_back(PathSegment{true, toDevice(points[i].x, points[i].y),
                                         toDevice(points[i + 1].x, points[i + 1].y),
                                         toDevice(points[i + 2].x, points[i + 2].y)});
    }
    if (inPath()) {
        // Continues the open figure when it ends where the curve starts.
        const bool continues = !path_.empty() && !path_.back().closed &&
                               [&] {
                                   const PathFigure& last = path_.back();
                                   // A figure fresh from MoveTo() has no segments and ends where
                                   // it starts. The comparison is in device units, so two logical
                                   // points that round to the same pixel count as joined.
                                   const POINT end = last.segments.empty() ? last.start : last.segments.back().to;
                                   return end.x == f.start.x && end.y == f.start.y;
                               }();
        if (continues) {
            for (auto& seg : f.segments) path_.back().segments.push_back(seg);
        } else {
            path_.push_back(std::move(f));
        }
        return TRUE;
    }
    PathShape shape;
    shape.figures.push_back(std::move(f));
    shape.stroke = true;
    return drawShape(shape, paint());
}

BOOL CDC::PolyBezierTo(const POINT* points, int count) {
    // The array holds no start point, as the current position serves for it; the count is
    // therefore a plain multiple of three.
    if (!backend_ || !points || !validCount(count, 3) || count % 3 != 0) return FALSE;
    const POINT from = toDevice(s_.current.x, s_.current.y);
    std::vector<PathSegment> segs;
    for (int i = 0; i + 2 < count; i += 3) {
        segs.push_back(PathSegment{true, toDevice(points[i].x, points[i].y),
                                   toDevice(points[i + 1].x, points[i + 1].y),
                                   toDevice(points[i + 2].x, points[i + 2].y)});
    }
    // The position moves to the last end point in logical units, as given, without a rounding trip
    // through the device.
    s_.current = points[count - 1];
    if (inPath()) {
        PathFigure& f = figureAt(from);
        for (auto& seg : segs) f.segments.push_back(seg);
        return TRUE;
    }
    PathShape shape;
    shape.figures.push_back(PathFigure{from, std::move(segs), false});
    shape.stroke = true;
    return drawShape(shape, paint());
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
    if (!backend_) return FALSE;
    RECT r = deviceRect(left, top, right, bottom);
    if (inPath()) {
        PathFigure f;
        f.start = POINT{r.left, r.top};
        // Three edges are enough, since closing the figure supplies the fourth.
        f.segments = {PathSegment{false, {}, {}, POINT{r.right, r.top}},
                      PathSegment{false, {}, {}, POINT{r.right, r.bottom}},
                      PathSegment{false, {}, {}, POINT{r.left, r.bottom}}};
        f.closed = true;
        path_.push_back(std::move(f));
        return TRUE;
    }
    Paint p = paint();
    if (p.pen.style == PS_INSIDEFRAME && p.pen.width > 1) {
        // The whole pen stays inside the box.
        const int half = p.pen.width / 2;
        // A pen is centred on its line, so the box shrinks by half the width. With a pen of 5,
        // half is 2 and a box from 0 to 20 becomes 2 to 18.
        r = RECT{clamp32(std::int64_t{r.left} + half), clamp32(std::int64_t{r.top} + half),
                 clamp32(std::int64_t{r.right} - half), clamp32(std::int64_t{r.bottom} - half)};
        // The shrunken box already does the work of the style, so the backend gets an ordinary
        // solid pen.
        p.pen.style = PS_SOLID;
    }
    return drawShape(RectShape{r}, p);
}

BOOL CDC::RoundRect(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
    // Inside an open path this shape is refused, not drawn at once. Ellipse(), Arc() and
    // TextOutW() do the same.
    if (!backend_ || inPath()) return FALSE;
    const RECT r = deviceRect(left, top, right, bottom);
    return drawShape(RoundRectShape{r, std::abs(lengthToDeviceX(cornerWidth)), std::abs(lengthToDeviceY(cornerHeight))},
                paint());
}

BOOL CDC::Ellipse(int left, int top, int right, int bottom) {
    if (!backend_ || inPath()) return FALSE;
    return drawShape(EllipseShape{deviceRect(left, top, right, bottom)}, paint());
}

BOOL CDC::Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
    if (!backend_ || inPath()) return FALSE;
    POINT start = toDevice(xStart, yStart);
    POINT end = toDevice(xEnd, yEnd);
    // A clockwise arc from start to end is the same curve as a counterclockwise one from end to
    // start, so swapping the points lets the backend handle one direction only.
    if (s_.arcDirection == AD_CLOCKWISE) std::swap(start, end);
    return drawShape(ArcShape{deviceRect(left, top, right, bottom), start, end}, paint());
}

int CDC::FillRect(const RECT* rect, const HBRUSH& brush) {
    if (!backend_ || !rect || !brush) return FALSE;
    // Starts from a default Paint and not from paint(), so the DC's selected pen, brush and raster
    // mode play no part.
    Paint p;
    p.pen.style = PS_NULL;
    p.brush = DeviceBrush{brush->style == BS_NULL, shown(brush->color)};
    const POINT a = toDevice(rect->left, rect->top);
    const POINT b = toDevice(rect->right, rect->bottom);
    // FillRect draws nothing for a rectangle whose edges are reversed.
    if (b.x <= a.x || b.y <= a.y) return TRUE;
    return drawShape(FillRectShape{RECT{a.x, a.y, b.x, b.y}}, p);
}

void CDC::FillSolidRect(const RECT* rect, COLORREF color) {
    if (!rect) return;
    // The brush lives only for this call and is never selected, so the DC's own brush stays in
    // place.
    const HBRUSH brush = CreateSolidBrush(color);
    FillRect(rect, brush);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    const RECT r{x, y, clamp32(std::int64_t{x} + cx), clamp32(std::int64_t{y} + cy)};
    FillSolidRect(&r, color);
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
    if (!backend_) return CLR_INVALID;
    const POINT d = toDevice(x, y);
    const COLORREF c = shown(color & 0x00FFFFFFu);
    // Only a bitmap surface has bounds to test here; other backends are sent the pixel wherever it
    // falls.
    if (platform::gdi::GdiBitmap* s = backend_->surface(); s && !s->contains(d.x, d.y)) return CLR_INVALID;
    Paint p;
    p.pen.style = PS_NULL;
    p.brush = DeviceBrush{false, c};
    backend_->draw(FillRectShape{RECT{d.x, d.y, d.x + 1, d.y + 1}}, p);
    // The colour drawn, which on a monochrome target can differ from the one asked for.
    return c;
}

COLORREF CDC::GetPixel(int x, int y) const {
    if (!backend_) return CLR_INVALID;
    const platform::gdi::GdiBitmap* s = backend_->surface();
    // A backend without a surface keeps no pixels that could be read back.
    if (!s) return CLR_INVALID;
    const POINT d = toDevice(x, y);
    return s->pixel(d.x, d.y);
}

// ---- paths ----

BOOL CDC::BeginPath() {
    if (!backend_) return FALSE;
    // A path already open or ready is thrown away, so paths do not nest.
    path_.clear();
    pathOpen_ = true;
    pathReady_ = false;
    return TRUE;
}

BOOL CDC::EndPath() {
    if (!pathOpen_) return FALSE;
    pathOpen_ = false;
    pathReady_ = true;
    return TRUE;
}

BOOL CDC::AbortPath() {
    pathOpen_ = pathReady_ = false;
    path_.clear();
    return TRUE;
}

BOOL CDC::CloseFigure() {
    // Closing leaves the current position alone. The next LineTo() starts a new figure there
    // through figureAt().
    if (!pathOpen_ || path_.empty() || path_.back().closed) return FALSE;
    path_.back().closed = true;
    return TRUE;
}

// Draws the finished path and uses it up, so a second fill needs a new BeginPath() and EndPath().
// A path still open is refused and kept. Pen and brush are those selected now, not while the path
// was built.
bool CDC::finishPath(bool fill, bool stroke) {
    if (!pathReady_ || !backend_) return false;
    PathShape shape;
    shape.figures = std::move(path_);
    shape.fill = fill;
    shape.stroke = stroke;
    if (fill)
        for (auto& f : shape.figures) f.closed = true;  // filling closes every open figure
    // The move above leaves the vector in an unspecified state, so it is emptied explicitly.
    path_.clear();
    pathReady_ = false;
    return drawShape(shape, paint());
}

BOOL CDC::FillPath() { return finishPath(true, false); }
BOOL CDC::StrokePath() { return finishPath(false, true); }
BOOL CDC::StrokeAndFillPath() { return finishPath(true, true); }

// ---- text ----

bool CDC::measure(std::u16string_view text, SIZE& deviceExtent, FontMetrics& m) {
    if (!backend_) return false;
    const DeviceFont f = deviceFont();
    m = backend_->fonts().metrics(f);
    // Empty text has no width but still the height of a line, so callers can lay out blank lines.
    deviceExtent = text.empty() ? SIZE{0, m.height} : backend_->fonts().extent(f, text);
    return true;
}

BOOL CDC::TextOutA(int x, int y, const char* text, int count) {
    if (!text || count < 0) return FALSE;
    return TextOutA(x, y, std::string_view(text, static_cast<std::size_t>(count)));
}

// The count was in bytes; after conversion all text takes the UTF-16 route, where a double-byte
// character is one unit.
BOOL CDC::TextOutA(int x, int y, std::string_view text) { return TextOutW(x, y, platform::codePageToUtf16(text)); }

BOOL CDC::TextOutW(int x, int y, const char16_t* text, int count) {
    if (!text || count < 0) return FALSE;
    return TextOutW(x, y, std::u16string_view(text, static_cast<std::size_t>(count)));
}

BOOL CDC::TextOutW(int x, int y, std::u16string_view text) {
    if (!backend_ || inPath()) return FALSE;
    if (text.empty()) return TRUE;
    SIZE ext;
    FontMetrics m;
    measure(text, ext, m);
    const bool updateCp = (s_.textAlign & TA_UPDATECP) != 0;
    // With TA_UPDATECP the x and y passed in are ignored and the current position is the reference
    // point.
    const POINT ref = updateCp ? toDevice(s_.current.x, s_.current.y) : toDevice(x, y);

    // along and down lead from the reference point to the left end of the baseline, measured in
    // the text's own directions. A width of 101, centred, gives -50.
    std::int64_t along = 0;
    switch (s_.textAlign & kTaHorizontalMask) {
    case TA_RIGHT: along = -ext.cx; break;
    case TA_CENTER: along = -(ext.cx / 2); break;
    default: break;
    }
    std::int64_t down = 0;
    // The origin is on the baseline: bottom alignment lifts it by the descent, top alignment
    // lowers it by the ascent.
    switch (s_.textAlign & kTaVerticalMask) {
    case TA_BASELINE: break;
    case TA_BOTTOM: down = -m.descent; break;
    default: down = m.ascent; break;  // TA_TOP
    }
    const int escapement = s_.font->logFont.lfEscapement;
    POINT origin{clamp32(ref.x + along), clamp32(ref.y + down)};
    // Whole turns skip the trigonometry and keep the exact integer origin.
    if (escapement % 3600 != 0) {
        // Tenths of a degree, counterclockwise, while device y grows downwards. At 900,
        // right-aligned text 40 wide on the baseline has along = -40, so its origin lies 40 below
        // the reference and the text runs up to it.
        const double a = escapement / 10.0 * std::numbers::pi / 180.0;
        const double c = std::cos(a), s = std::sin(a);
        origin.x = clamp32(ref.x + platform::roundHalfAway(static_cast<double>(along) * c + static_cast<double>(down) * s));
        origin.y = clamp32(ref.y + platform::roundHalfAway(-static_cast<double>(along) * s + static_cast<double>(down) * c));
    }

    TextRun run;
    run.text = std::u16string(text);
    run.font = deviceFont();
    run.origin = origin;
    run.escapement = escapement;
    run.color = shown(s_.textColor);
    run.bkMode = s_.bkMode;
    run.bkColor = shown(s_.bkColor);
    run.extent = ext;
    run.ascent = m.ascent;
    backend_->drawText(run);

    if (updateCp) {
        // The current position moves past the text: right after left-aligned text, to its
        // left end after right-aligned text; centred text leaves it.
        const UINT horizontal = s_.textAlign & kTaHorizontalMask;
        if (horizontal == TA_LEFT || horizontal == TA_RIGHT) {
            const std::int64_t x = horizontal == TA_LEFT ? std::int64_t{ref.x} + ext.cx : std::int64_t{ref.x} - ext.cx;
            // Only x is taken, even for turned text. The sum is made in device units, so the new
            // position is rounded to the logical grid.
            s_.current.x = toLogical(x, ref.y).x;
        }
    }
    return TRUE;
}

BOOL CDC::GetTextExtentPoint32A(const char* text, int count, SIZE* size) {
    if (!text || count < 0 || !size) return FALSE;
    const std::u16string wide = platform::codePageToUtf16(std::string_view(text, static_cast<std::size_t>(count)));
    // The length passed on is that of the converted text, since the byte count would be too large
    // for double-byte characters.
    return GetTextExtentPoint32W(wide.data(), static_cast<int>(wide.size()), size);
}

BOOL CDC::GetTextExtentPoint32W(const char16_t* text, int count, SIZE* size) {
    if (!backend_ || !text || count < 0 || !size) return FALSE;
    SIZE ext;
    FontMetrics m;
    measure(std::u16string_view(text, static_cast<std::size_t>(count)), ext, m);
    // Device to logical, so window over viewport: 100 pixels at 96 to 254 are 264.58 and give 265.
    // The absolute value hides a mirrored axis.
    size->cx = clamp32(std::abs(scale(ext.cx, s_.windowExt.cx, s_.viewportExt.cx)));
    size->cy = clamp32(std::abs(scale(ext.cy, s_.windowExt.cy, s_.viewportExt.cy)));
    return TRUE;
}

CSize CDC::GetTextExtent(std::string_view codePageText) {
    // Zeroed because this is also the answer when measuring fails.
    SIZE s{};
    GetTextExtentPoint32A(codePageText.data(), static_cast<int>(codePageText.size()), &s);
    return s;
}

BOOL CDC::GetTextMetricsA(TEXTMETRICA* tm) {
    if (!backend_ || !tm) return FALSE;
    const FontMetrics m = backend_->fonts().metrics(deviceFont());
    // Heights follow the vertical ratio and widths the horizontal one. Each value is rounded by
    // itself, so ascent plus descent can differ slightly from the height.
    auto ly = [&](int v) { return clamp32(std::abs(scale(v, s_.windowExt.cy, s_.viewportExt.cy))); };
    auto lx = [&](int v) { return clamp32(std::abs(scale(v, s_.windowExt.cx, s_.viewportExt.cx))); };
    const LOGFONTA& lf = s_.font->logFont;
    *tm = TEXTMETRICA{};
    tm->tmHeight = ly(m.height);
    tm->tmAscent = ly(m.ascent);
    tm->tmDescent = ly(m.descent);
    tm->tmInternalLeading = ly(m.internalLeading);
    tm->tmExternalLeading = ly(m.externalLeading);
    tm->tmAveCharWidth = lx(m.aveCharWidth);
    tm->tmMaxCharWidth = lx(m.maxCharWidth);
    tm->tmWeight = m.weight;
    tm->tmDigitizedAspectX = GetDeviceCaps(LOGPIXELSX);
    tm->tmDigitizedAspectY = GetDeviceCaps(LOGPIXELSY);
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = lf.lfItalic ? 0xFF : 0;
    tm->tmUnderlined = lf.lfUnderline ? 0xFF : 0;
    tm->tmStruckOut = lf.lfStrikeOut ? 0xFF : 0;
    tm->tmPitchAndFamily = lf.lfPitchAndFamily;
    tm->tmCharSet = lf.lfCharSet;
    return TRUE;
}

int CDC::EnumFontFamiliesA(const char* family, const std::function<int(const LOGFONTA&)>& proc) {
    if (!backend_ || !proc) return 0;
    // The caller's name is in the code page and the engine's names are UTF-8, so it is converted
    // before comparing. A null family lists them all.
    const std::string wanted = family ? platform::codePageToUtf8(family) : std::string();
    // Folds ASCII letters only; the bytes of other UTF-8 characters pass unchanged and must match
    // exactly.
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    // Returned as it stands when no family matches. Otherwise the result is the last callback's,
    // and zero from it stops the listing.
    int result = 1;
    for (const std::string& name : backend_->fonts().families()) {
        if (family && lower(name) != lower(wanted)) continue;
        LOGFONTA lf;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.setFaceName(platform::utf8ToCodePage(name));
        result = proc(lf);
        if (result == 0) break;
    }
    return result;
}

// ---- block transfers ----

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth, int srcHeight,
                     DWORD rop) {
    if (!backend_) return FALSE;
    const std::uint8_t code = platform::gdi::rop3Code(rop);
    platform::gdi::BltRequest r;
    // An operation that uses no source, such as a plain fill, may come with a null src; PatBlt()
    // depends on this.
    const bool needSource = platform::gdi::rop3UsesSource(code);
    if (needSource) {
        if (!src || !src->backend_ || !src->backend_->surface()) return FALSE;
        r.source = src->backend_->surface();
        // Source coordinates go through the source DC's own mapping, which can differ from this
        // one's.
        const POINT a = src->toDevice(xSrc, ySrc);
        const POINT b = src->toDevice(std::int64_t{xSrc} + srcWidth, std::int64_t{ySrc} + srcHeight);
        r.src = RECT{a.x, a.y, b.x, b.y};
        r.srcBkColor = src->s_.bkColor;
    }
    const POINT a = toDevice(x, y);
    // Summed in 64 bits, as x plus width can exceed an int; toDevice() clamps the result.
    const POINT b = toDevice(std::int64_t{x} + width, std::int64_t{y} + height);
    // The edges stay unsorted: a negative width leaves right < left, which is why the sizes below
    // are compared by absolute value.
    r.dest = RECT{a.x, a.y, b.x, b.y};
    // A transfer that covers nothing counts as success and is not reported to the backend.
    if (r.dest.left == r.dest.right || r.dest.top == r.dest.bottom) return TRUE;
    if (needSource && (r.src.left == r.src.right || r.src.top == r.src.bottom)) return TRUE;
    r.rop = rop;
    r.brush = s_.brush->color;
    r.brushHollow = s_.brush->style == BS_NULL;
    r.stretchMode = s_.stretchMode;
    r.destTextColor = s_.textColor;
    r.destBkColor = s_.bkColor;
    // Compared in device pixels, so equal logical sizes still count as stretched when the two DCs
    // scale differently.
    const bool stretched = needSource && (std::abs(std::int64_t{r.dest.right} - r.dest.left) !=
                                              std::abs(std::int64_t{r.src.right} - r.src.left) ||
                                          std::abs(std::int64_t{r.dest.bottom} - r.dest.top) !=
                                              std::abs(std::int64_t{r.src.bottom} - r.src.top));
    backend_->noteBlt(r.dest, r.src, rop, stretched);
    // A bitmap surface is changed in place. Any other backend gets a finished image instead,
    // limited to the device area.
    if (platform::gdi::GdiBitmap* surface = backend_->surface()) return platform::gdi::bltToBitmap(*surface, r);
    platform::gdi::PlacedImage placed;
    const RECT clip{0, 0, backend_->deviceCaps(HORZRES), backend_->deviceCaps(VERTRES)};
    if (!platform::gdi::bltToImage(r, clip, placed)) return FALSE;
    // Success without an image means there is nothing to place.
    if (placed.image) backend_->putImage(placed.placed, *placed.image, placed.mask);
    return TRUE;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop) {
    return StretchBlt(x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

BOOL CDC::PatBlt(int x, int y, int width, int height, DWORD rop) {
    // There is no source DC to read from, so operations that need one are refused up front.
    if (platform::gdi::rop3UsesSource(platform::gdi::rop3Code(rop))) return FALSE;
    return StretchBlt(x, y, width, height, nullptr, 0, 0, 0, 0, rop);
}

int CDC::GetClipBox(RECT* rect) const {
    if (!backend_ || !rect) return 0;
    RECT r{0, 0, backend_->deviceCaps(HORZRES), backend_->deviceCaps(VERTRES)};
    // A bitmap's own size takes precedence over the device's reported resolution.
    if (const platform::gdi::GdiBitmap* s = backend_->surface())
        r = RECT{0, 0, s->width(), s->height()};
    // The caller expects logical units. A mirrored axis would swap the edges here, so they are
    // sorted afterwards.
    DPtoLP(&r);
    *rect = normalized(r);
    return SIMPLEREGION;
}
