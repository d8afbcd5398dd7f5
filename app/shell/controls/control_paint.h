// What the program's small controls share: their bitmaps by id from the resource bundle as GDI bitmaps,
// painting a widget through a device context on its image (tests draw the same code on a recording DC),
// block transfers, 3-D frames and edges in the system colours, and the colour and bitmap helpers
// DarkenColor, LightenColor and DuplicateBitmap.
#pragma once

#include <cstdint>
#include <functional>

#include <QImage>
#include <QRegion>

#include "platform/core/colorref.h"
#include "platform/core/rect.h"
#include "platform/gdi/dc.h"

class QWidget;

namespace platform::gdi {
class QtFontEngine;
}

namespace partivona {

inline constexpr COLORREF kWhite = RGB(255, 255, 255);
inline constexpr COLORREF kBlack = RGB(0, 0, 0);

// The font of the controls' own captions.
inline constexpr int kControlFontPoints = 8;
inline constexpr const char* kControlFontFace = "MS Shell Dlg";

// The font engine the controls draw their texts with (the application's, else one of their own).
platform::gdi::QtFontEngine& ControlFonts();

// A bitmap of the resource bundle by id as a 32-bit GDI bitmap; null when the bundle or the bitmap is
// missing (logged once per call, naming the id).
HBITMAP LoadBundleBitmap(std::uint32_t id);
// A 32-bit GDI bitmap with the image's pixels; null for a null image.
HBITMAP BitmapOfImage(const QImage& image);
// A copy of a bitmap's pixels as an image; null for a null bitmap.
QImage ImageOfBitmap(const HBITMAP& bitmap);

// Paints a widget: draw runs on a display DC over an image of the widget's size (filled with fill),
// which is then put on the widget.
void PaintThroughDC(QWidget& widget, COLORREF fill, const std::function<void(CDC&)>& draw);

// Copies width x height pixels of bitmap from (xSrc, ySrc) to (x, y) of dc with rop, through a memory DC
// (a recorded transfer on a recording DC). Nothing for a null bitmap.
void BlitBitmap(CDC& dc, const HBITMAP& bitmap, int x, int y, int width, int height, int xSrc = 0, int ySrc = 0,
                DWORD rop = SRCCOPY);
// The whole bitmap at (x, y).
inline void BlitBitmap(CDC& dc, const HBITMAP& bitmap, int x, int y) {
    if (bitmap) BlitBitmap(dc, bitmap, x, y, bitmap->width(), bitmap->height());
}

// One-pixel lines: top and left in topLeft, right and bottom in bottomRight (CDC::Draw3dRect).
void Draw3dRect(CDC& dc, const CRect& rect, COLORREF topLeft, COLORREF bottomRight);

// DrawEdge with BF_RECT: the edges a control uses, in the system colours.
enum class Edge : std::uint8_t {
    RaisedOuter,  // highlight top and left, dark shadow right and bottom
    SunkenInner,  // shadow top and left, highlight right and bottom
    Raised,       // raised outer and a raised inner ring (light, shadow)
    Sunken,       // sunken outer (shadow, highlight) and a sunken inner ring (dark shadow, light)
};
void DrawEdge(CDC& dc, const CRect& rect, Edge edge);

// The colour with red, green and blue multiplied by factor (clamped to 0..1) and truncated.
COLORREF DarkenColor(COLORREF color, double factor);
// The colour with red, green and blue multiplied by factor (at least 1), truncated and capped at 255.
COLORREF LightenColor(COLORREF color, double factor);
// A new bitmap of the same size and format holding a plain copy; null for null.
HBITMAP DuplicateBitmap(const HBITMAP& bitmap);

// The region of the black pixels of mask within a width x height window (a pixel outside the mask counts
// as not black): the window's rectangle less every pixel at which the mask is not black.
QRegion RegionFromMask(const HBITMAP& mask, int width, int height);

// A caption cut to at most maxBytes bytes of UTF-8 without splitting a character.
std::string CutUtf8(const std::string& text, std::size_t maxBytes);

}  // namespace partivona
