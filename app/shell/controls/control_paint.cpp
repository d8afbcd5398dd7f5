/*
 * Gives controls their drawing tools: device-context painting for widgets, conversion between
 * QImage and GDI bitmaps, frames, colour changes, mask regions and text cutting. PaintThroughDC
 * lets a control draw into an off-screen bitmap and puts the finished picture on the widget in one
 * step, so no half-drawn state is seen. A null bitmap is accepted by the functions that take one
 * and yields null, an empty result or no drawing.
 */
#include "app/shell/controls/control_paint.h"

#include <algorithm>
#include <memory>

#include <QPainter>
#include <QWidget>

#include "app/shell/app_context.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"
#include "platform/ui/resource_bundle.h"
#include "platform/ui/sys_colors.h"

namespace partivona {

using namespace platform::ui;

platform::gdi::QtFontEngine& ControlFonts() {
    // Asked on each call, so controls change over to the shared engine as soon as the context has
    // one.
    if (platform::gdi::QtFontEngine* fonts = appContext().fonts) return *fonts;
    // Before start-up filled the context (tests of single controls).
    static platform::gdi::QtFontEngine own;
    return own;
}

HBITMAP BitmapOfImage(const QImage& image) {
    if (image.isNull()) return nullptr;
    // One 32-bit word per pixel, so that each row can be copied word by word below.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    auto bitmap = std::make_shared<platform::gdi::GdiBitmap>(rgb.width(), rgb.height(), false);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(rgb.constScanLine(y));
        std::copy(line, line + rgb.width(), bitmap->row(y));
    }
    return bitmap;
}

QImage ImageOfBitmap(const HBITMAP& bitmap) {
    if (!bitmap) return {};
    // copy() gives the image its own pixels, so it does not depend on the bitmap's life.
    return platform::gdi::imageOf(*bitmap).copy();
}

HBITMAP LoadBundleBitmap(std::uint32_t id) {
    const ResourceBundle* bundle = appContext().resources.get();
    // Nothing is cached here: each call builds a new bitmap. No bundle and an unknown id both end
    // in null and a warning.
    HBITMAP bitmap = bundle ? BitmapOfImage(bundle->bitmap(id)) : nullptr;
    if (!bitmap) qWarning("bitmap %u is missing from the resource bundle", static_cast<unsigned>(id));
    return bitmap;
}

void PaintThroughDC(QWidget& widget, COLORREF fill, const std::function<void(CDC&)>& draw) {
    if (widget.width() <= 0 || widget.height() <= 0) return;
    auto image = std::make_shared<platform::gdi::GdiBitmap>(widget.width(), widget.height(), false);
    image->fill(fill);
    {
        // The block ends the device context before the picture is read from the image.
        const std::unique_ptr<CDC> dc = platform::gdi::makeImageDC(ControlFonts(), image);
        draw(*dc);
    }
    QPainter painter(&widget);
    painter.drawImage(0, 0, platform::gdi::imageOf(*image));
}

void BlitBitmap(CDC& dc, const HBITMAP& bitmap, int x, int y, int width, int height, int xSrc, int ySrc, DWORD rop) {
    CDC memory;
    if (!bitmap || width <= 0 || height <= 0 || !memory.CreateCompatibleDC(&dc)) return;
    const HBITMAP old = memory.SelectObject(bitmap);
    dc.BitBlt(x, y, width, height, &memory, xSrc, ySrc, rop);
    // Takes the caller's bitmap out again before the memory context is destroyed.
    memory.SelectObject(old);
}

void Draw3dRect(CDC& dc, const CRect& r, COLORREF topLeft, COLORREF bottomRight) {
    const int w = r.Width(), h = r.Height();
    // The top and left lines stop one pixel short, so the top-right and bottom-left corners take
    // the bottomRight colour. In a rectangle 10 wide the top line covers x 0 to 8.
    dc.FillSolidRect(r.left, r.top, w - 1, 1, topLeft);
    dc.FillSolidRect(r.left, r.top, 1, h - 1, topLeft);
    dc.FillSolidRect(r.left + w - 1, r.top, 1, h, bottomRight);
    dc.FillSolidRect(r.left, r.top + h - 1, w, 1, bottomRight);
}

void DrawEdge(CDC& dc, const CRect& rect, Edge edge) {
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW),
                   dark = GetSysColor(COLOR_3DDKSHADOW), midlight = GetSysColor(COLOR_3DLIGHT);
    CRect inner = rect;
    // The two-pixel edges draw a second frame here, just inside the first.
    inner.DeflateRect(1, 1);
    switch (edge) {
    case Edge::RaisedOuter: Draw3dRect(dc, rect, light, dark); break;
    case Edge::SunkenInner: Draw3dRect(dc, rect, shadow, light); break;
    case Edge::Raised:
        Draw3dRect(dc, rect, midlight, dark);
        Draw3dRect(dc, inner, light, shadow);
        break;
    case Edge::Sunken:
        Draw3dRect(dc, rect, shadow, light);
        Draw3dRect(dc, inner, dark, midlight);
        break;
    }
}

namespace {
std::uint8_t scaled(std::uint8_t channel, double factor) {
    // The limit keeps the cast in range: 200 * 1.5 = 300 becomes 255. Callers keep the factor from
    // being negative.
    return static_cast<std::uint8_t>(std::min(255.0, channel * factor));
}
}  // namespace

COLORREF DarkenColor(COLORREF color, double factor) {
    factor = std::clamp(factor, 0.0, 1.0);
    return RGB(scaled(GetRValue(color), factor), scaled(GetGValue(color), factor), scaled(GetBValue(color), factor));
}

COLORREF LightenColor(COLORREF color, double factor) {
    // A factor below 1 leaves the colour as it is; black stays black at any factor, as its
    // channels are 0.
    factor = std::max(factor, 1.0);
    return RGB(scaled(GetRValue(color), factor), scaled(GetGValue(color), factor), scaled(GetBValue(color), factor));
}

HBITMAP DuplicateBitmap(const HBITMAP& bitmap) {
    if (!bitmap) return nullptr;
    auto copy = std::make_shared<platform::gdi::GdiBitmap>(bitmap->width(), bitmap->height(), bitmap->monochrome());
    for (int y = 0; y < bitmap->height(); ++y) std::copy(bitmap->row(y), bitmap->row(y) + bitmap->width(), copy->row(y));
    return copy;
}

QRegion RegionFromMask(const HBITMAP& mask, int width, int height) {
    QRegion region;
    if (!mask) return region;
    // Only the overlap is scanned, so window pixels beyond a smaller mask are left out of the
    // region.
    const int w = std::min(width, mask->width()), h = std::min(height, mask->height());
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* row = mask->row(y);
        for (int x = 0; x < w;) {
            // The top byte is ignored; a pixel is black when its three colour bytes are 0.
            if ((row[x] & 0x00FFFFFFu) != 0) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < w && (row[x] & 0x00FFFFFFu) == 0) ++x;
            // Adds a whole run as one rectangle instead of single pixels: black, black, white,
            // black gives runs of 2 at x 0 and 1 at x 3.
            region += QRect(start, y, x - start, 1);
        }
    }
    return region;
}

std::string CutUtf8(const std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // text[end] is the first byte left out, and it exists because the text is longer than
    // maxBytes. For the bytes 61 C3 A9 and a limit of 2, A9 is a continuation byte, so end drops
    // to 1 and only 61 is kept.
    std::size_t end = maxBytes;
    // Back off continuation bytes (10xxxxxx) so that the cut falls before a character's first byte.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace partivona
