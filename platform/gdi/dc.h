// CDC: a GDI-shaped device context. It keeps the GDI state (mapping mode, extents and origins,
// text alignment and colours, background and mix modes, selected objects, current position, an
// open path, saved states) and turns every call into device pixels before its back end draws
// or records it (device_backend.h).
//
// Decisions:
// - Coordinates: logical integers map to device pixels exactly, per axis,
//       device = (logical - window origin) * viewport extent / window extent + viewport origin,
//   with the division rounded to nearest, halves away from zero (as MulDiv rounds), from a
//   64-bit product. MM_TEXT is 1:1 with the origins. Shapes reach the back end in whole device
//   pixels. Device to logical is the inverse formula with the same rounding.
// - Pens: CreatePen with width 0 or 1 is a cosmetic pen, one device pixel at any scale. Wider
//   pens and geometric pens (ExtCreatePen) scale with the horizontal extents (rounded as
//   above, at least one pixel). A styled (dotted, dashed) pen wider than one pixel draws solid,
//   as in GDI, unless it is geometric. Geometric pens keep their end caps and joins.
// - Fonts: the LOGFONT height scales with the vertical extents, the width with the horizontal
//   ones, when the text is drawn or measured; text extents and metrics come back in logical
//   units. Escapement rotates the text; orientation is ignored (GDI's compatible mode).
// - Text alignment: the reference point is moved by the device extent (TA_RIGHT: the width,
//   TA_CENTER: half the width, truncated) and by the ascent (TA_TOP) or the descent
//   (TA_BOTTOM), along the rotated baseline.
// - Arcs are counter-clockwise in device space (AD_CLOCKWISE swaps the two rays).
// - Paths hold lines and Bezier curves (MoveTo, LineTo, Polyline, PolyBezier, PolyBezierTo,
//   Polygon, Rectangle, CloseFigure); other calls inside a path bracket fail.
// - Monochrome memory DCs show every colour as black or white (toMonochrome) and draw text
//   without anti-aliasing. No anti-aliasing is used for geometry anywhere, so any XOR drawing
//   done twice restores the picture.
// - Block transfers read pixels only from memory DCs; a printer or recording DC as a source
//   fails. Onto a device without pixels (printer) the destination reads as white.
// - SaveDC saves everything listed above plus the selected bitmap; RestoreDC puts it back.
//
// Threads: a CDC is used by one thread at a time.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/colorref.h"
#include "platform/core/logfont.h"
#include "platform/core/rect.h"
#include "platform/core/win_types.h"
#include "platform/gdi/device_backend.h"
#include "platform/gdi/gdi_defs.h"
#include "platform/gdi/gdi_objects.h"

inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;

class CDC {
public:
    // A context without a device: every call fails until CreateCompatibleDC.
    CDC();
    explicit CDC(std::unique_ptr<platform::gdi::DeviceBackend> backend);
    ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // Makes this a memory DC compatible with other, with a 1 x 1 monochrome bitmap selected.
    BOOL CreateCompatibleDC(CDC* other);
    BOOL DeleteDC();
    bool hasDevice() const { return backend_ != nullptr; }
    platform::gdi::DeviceBackend* backend() { return backend_.get(); }
    platform::gdi::FontEngine* fontEngine();

    int GetDeviceCaps(int index) const;

    // Mapping.
    int SetMapMode(int mode);          // previous mode; 0 for an unsupported mode
    int GetMapMode() const { return s_.mapMode; }
    CSize SetWindowExt(int cx, int cy);    // previous extent; ignored in MM_TEXT; 0 extents refused
    CSize SetWindowExt(SIZE s) { return SetWindowExt(s.cx, s.cy); }
    CSize GetWindowExt() const;
    CSize SetViewportExt(int cx, int cy);
    CSize SetViewportExt(SIZE s) { return SetViewportExt(s.cx, s.cy); }
    CSize GetViewportExt() const;
    CPoint SetWindowOrg(int x, int y);
    CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
    CPoint GetWindowOrg() const { return s_.windowOrg; }
    CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
    CPoint GetViewportOrg() const { return s_.viewportOrg; }
    CPoint OffsetWindowOrg(int dx, int dy);
    CPoint OffsetViewportOrg(int dx, int dy);
    void LPtoDP(POINT* points, int count = 1) const;
    void LPtoDP(RECT* rect) const;
    void DPtoLP(POINT* points, int count = 1) const;
    void DPtoLP(RECT* rect) const;
    // Lengths: logical to device and back along one axis (signs follow the extents).
    int lengthToDeviceX(int logical) const;
    int lengthToDeviceY(int logical) const;

    // Attributes; each setter returns the previous value.
    UINT SetTextAlign(UINT flags);
    UINT GetTextAlign() const { return s_.textAlign; }
    COLORREF SetTextColor(COLORREF c);
    COLORREF GetTextColor() const { return s_.textColor; }
    COLORREF SetBkColor(COLORREF c);
    COLORREF GetBkColor() const { return s_.bkColor; }
    int SetBkMode(int mode);           // 0 for an unknown mode
    int GetBkMode() const { return s_.bkMode; }
    int SetROP2(int mode);             // 0 for an unknown mode
    int GetROP2() const { return s_.rop2; }
    int SetPolyFillMode(int mode);
    int GetPolyFillMode() const { return s_.fillMode; }
    int SetStretchBltMode(int mode);
    int GetStretchBltMode() const { return s_.stretchMode; }
    int SetArcDirection(int direction);
    int GetArcDirection() const { return s_.arcDirection; }
    CPoint SetBrushOrg(int x, int y);

    // Objects. Selecting returns the previous object (null when the selection failed).
    HPEN SelectObject(const HPEN& pen);
    HBRUSH SelectObject(const HBRUSH& brush);
    HFONT SelectObject(const HFONT& font);
    HBITMAP SelectObject(const HBITMAP& bitmap);   // memory DCs only
    HPEN SelectObject(const CPen* pen) { return SelectObject(pen ? pen->handle() : HPEN{}); }
    HBRUSH SelectObject(const CBrush* brush) { return SelectObject(brush ? brush->handle() : HBRUSH{}); }
    HFONT SelectObject(const CFont* font) { return SelectObject(font ? font->handle() : HFONT{}); }
    HBITMAP SelectObject(const CBitmap* bitmap) { return SelectObject(bitmap ? bitmap->handle() : HBITMAP{}); }
    const HPEN& GetCurrentPen() const { return s_.pen; }
    const HBRUSH& GetCurrentBrush() const { return s_.brush; }
    const HFONT& GetCurrentFont() const { return s_.font; }
    const HBITMAP& GetCurrentBitmap() const { return s_.bitmap; }
    // A bitmap in this DC's format (the selected bitmap's on a memory DC, colour otherwise);
    // a zero size gives a 1 x 1 monochrome bitmap, as in GDI.
    HBITMAP CreateCompatibleBitmapHandle(int width, int height);

    // Saved states. SaveDC returns the new depth (0 on failure); RestoreDC takes a depth or,
    // negative, a count back from the top, and drops every state above the one restored.
    int SaveDC();
    BOOL RestoreDC(int saved);

    // Lines and shapes.
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    CPoint GetCurrentPosition() const { return s_.current; }
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    BOOL Polyline(const POINT* points, int count);
    BOOL Polygon(const POINT* points, int count);
    BOOL PolyBezier(const POINT* points, int count);     // count = 1 + 3n
    BOOL PolyBezierTo(const POINT* points, int count);   // count = 3n, from the current position
    BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL Rectangle(const RECT* r) { return r && Rectangle(r->left, r->top, r->right, r->bottom); }
    BOOL RoundRect(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight);
    BOOL Ellipse(int left, int top, int right, int bottom);
    BOOL Ellipse(const RECT* r) { return r && Ellipse(r->left, r->top, r->right, r->bottom); }
    BOOL Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
    int FillRect(const RECT* rect, const HBRUSH& brush);
    void FillSolidRect(const RECT* rect, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    COLORREF SetPixel(int x, int y, COLORREF color);    // the colour set, CLR_INVALID outside
    COLORREF GetPixel(int x, int y) const;               // CLR_INVALID without pixels or outside

    // Paths.
    BOOL BeginPath();
    BOOL EndPath();
    BOOL AbortPath();
    BOOL CloseFigure();
    BOOL FillPath();
    BOOL StrokePath();
    BOOL StrokeAndFillPath();

    // Text. The A forms take code-page bytes (platform/core/codepage.h).
    BOOL TextOutA(int x, int y, const char* text, int count);
    BOOL TextOutA(int x, int y, std::string_view text);
    BOOL TextOutW(int x, int y, const char16_t* text, int count);
    BOOL TextOutW(int x, int y, std::u16string_view text);
    BOOL GetTextExtentPoint32A(const char* text, int count, SIZE* size);
    BOOL GetTextExtentPoint32W(const char16_t* text, int count, SIZE* size);
    CSize GetTextExtent(std::string_view codePageText);
    BOOL GetTextMetricsA(TEXTMETRICA* metrics);
    BOOL GetTextMetrics(TEXTMETRICA* metrics) { return GetTextMetricsA(metrics); }
    // Calls proc with a LOGFONT of each installed family (family null) or of the one named
    // family, until proc returns 0; returns the last value proc returned (1 when not called).
    int EnumFontFamiliesA(const char* family, const std::function<int(const LOGFONTA&)>& proc);

    // Block transfers (raster.h).
    BOOL BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop);
    BOOL StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth,
                    int srcHeight, DWORD rop);
    BOOL PatBlt(int x, int y, int width, int height, DWORD rop);
    // The device's area in logical units; SIMPLEREGION, or 0 without a device.
    int GetClipBox(RECT* rect) const;

private:
    struct State {
        int mapMode = MM_TEXT;
        SIZE windowExt{1, 1};
        SIZE viewportExt{1, 1};
        POINT windowOrg{};
        POINT viewportOrg{};
        UINT textAlign = TA_LEFT | TA_TOP;
        COLORREF textColor = RGB(0, 0, 0);
        COLORREF bkColor = RGB(255, 255, 255);
        int bkMode = OPAQUE;
        int rop2 = R2_COPYPEN;
        int fillMode = ALTERNATE;
        int stretchMode = BLACKONWHITE;
        int arcDirection = AD_COUNTERCLOCKWISE;
        POINT brushOrg{};
        POINT current{};
        HPEN pen;
        HBRUSH brush;
        HFONT font;
        HBITMAP bitmap;
    };

    void resetState();
    POINT toDevice(std::int64_t x, std::int64_t y) const;
    POINT toLogical(std::int64_t x, std::int64_t y) const;
    RECT deviceRect(int left, int top, int right, int bottom) const;
    bool isMono() const;
    COLORREF shown(COLORREF c) const;
    platform::gdi::Paint paint() const;
    platform::gdi::DevicePen devicePen() const;
    std::vector<int> userDashes(const platform::gdi::GdiPen& pen, bool scaled) const;
    platform::gdi::DeviceFont deviceFont() const;
    bool drawShape(const platform::gdi::Shape& shape, const platform::gdi::Paint& p);
    bool measure(std::u16string_view text, SIZE& deviceExtent, platform::gdi::FontMetrics& m);
    bool inPath() const { return pathOpen_; }
    platform::gdi::PathFigure& figureAt(POINT devicePoint);
    bool finishPath(bool fill, bool stroke);

    std::unique_ptr<platform::gdi::DeviceBackend> backend_;
    State s_;
    std::vector<State> saved_;
    bool pathOpen_ = false;
    bool pathReady_ = false;
    std::vector<platform::gdi::PathFigure> path_;
};
