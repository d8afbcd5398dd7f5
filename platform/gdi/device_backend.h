// What a device context hands to its back end: shapes, text and block transfers in device
// pixels with pens, brushes and fonts already resolved for the device. CDC does every GDI rule
// that does not depend on the output (mapping modes, alignment, pen widths, paths, saved
// states); a back end only puts pixels or records the call.
//
// Back ends: RecordingBackend (recording_device.h, no Qt) and the Qt back ends of
// platform_gdi_qt (qt_device.h): QImage surfaces for screen and memory DCs, QPainter on a
// printer or PDF writer for printer DCs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/colorref.h"
#include "platform/core/logfont.h"
#include "platform/core/rect.h"
#include "platform/gdi/gdi_objects.h"

namespace platform::gdi {

// A pen in device pixels.
struct DevicePen {
    int style = PS_SOLID;   // PS_SOLID .. PS_INSIDEFRAME (PS_NULL draws nothing)
    int width = 1;          // device pixels, at least 1
    bool cosmetic = true;   // one-pixel line: GDI end-point rules, no caps
    int endCap = PS_ENDCAP_ROUND;
    int join = PS_JOIN_ROUND;
    COLORREF color = 0;
    // PS_USERSTYLE: dash, space, ... in device pixels (scaled like the width), an even count (an odd
    // array is given twice, so that the second pass swaps dash and space); 0 is a dot of the width.
    std::vector<int> dashes;
    bool drawsNothing() const { return style == PS_NULL; }
};

struct DeviceBrush {
    bool hollow = false;
    COLORREF color = 0;
};

// Everything a shape needs besides its geometry.
struct Paint {
    DevicePen pen;
    DeviceBrush brush;
    int rop2 = R2_COPYPEN;
    int bkMode = OPAQUE;           // fills the gaps of styled pens when OPAQUE
    COLORREF bkColor = RGB(255, 255, 255);
    int fillMode = ALTERNATE;
};

// Shapes, device pixels. Rectangle-based shapes follow GDI: the outline covers left .. right - 1
// and top .. bottom - 1.
struct PolylineShape { std::vector<POINT> points; };
struct PolygonShape { std::vector<POINT> points; };
struct RectShape { RECT rect; };
struct RoundRectShape { RECT rect; int cornerWidth = 0; int cornerHeight = 0; };
struct EllipseShape { RECT rect; };
// The part of the ellipse in rect from the ray through start to the ray through end, going
// counter-clockwise on the device (y down); the whole ellipse when both rays coincide.
struct ArcShape { RECT rect; POINT start; POINT end; };
// Brush only, no pen: left .. right - 1, top .. bottom - 1.
struct FillRectShape { RECT rect; };
struct PathSegment {
    bool bezier = false;
    POINT c1, c2;    // control points of a cubic segment
    POINT to;
};
struct PathFigure {
    POINT start;
    std::vector<PathSegment> segments;
    bool closed = false;
};
// A path closed by EndPath; fill and stroke tell what to do with it.
struct PathShape {
    std::vector<PathFigure> figures;
    bool fill = false;
    bool stroke = false;
};
using Shape = std::variant<PolylineShape, PolygonShape, RectShape, RoundRectShape, EllipseShape, ArcShape,
                           FillRectShape, PathShape>;

// A font realised for a device: sizes in device pixels with GDI's signs (negative height: the
// character height, positive: the cell height, 0: the default size).
struct DeviceFont {
    LOGFONTA logFont;        // the selected LOGFONT with height and width scaled to the device
    bool antialias = true;   // off on monochrome surfaces
};

struct FontMetrics {
    int height = 0;          // ascent + descent
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;
    int externalLeading = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
    int weight = FW_NORMAL;
};

// Text drawn with its baseline starting at origin (the aligned reference point), rotated by
// escapement tenths of a degree counter-clockwise; box is the cell in device pixels when the
// text is not rotated.
struct TextRun {
    std::u16string text;
    DeviceFont font;
    POINT origin;
    int escapement = 0;
    COLORREF color = 0;
    int bkMode = OPAQUE;
    COLORREF bkColor = RGB(255, 255, 255);
    SIZE extent;             // advance width and cell height
    int ascent = 0;
};

// Measuring, enumerating and registering fonts. One engine serves all device contexts of a
// process (its registrations are process-wide, as font resources are).
class FontEngine {
public:
    virtual ~FontEngine() = default;
    virtual FontMetrics metrics(const DeviceFont& font) = 0;
    // Advance width and cell height of text in device pixels.
    virtual SIZE extent(const DeviceFont& font, std::u16string_view text) = 0;
    // Installed family names (UTF-8); the enumeration of EnumFontFamilies.
    virtual std::vector<std::string> families() = 0;
    // Registers the fonts of a file; returns the number of faces added (0 on failure).
    virtual int addFontResource(const std::string& path) = 0;
    virtual bool removeFontResource(const std::string& path) = 0;
};

// The output of a device context.
class DeviceBackend {
public:
    virtual ~DeviceBackend() = default;

    virtual int deviceCaps(int index) const = 0;
    virtual FontEngine& fonts() = 0;
    // A memory back end compatible with this one: same resolution and fonts, a 1 x 1
    // monochrome bitmap selected. Null when the device cannot make one.
    virtual std::unique_ptr<DeviceBackend> createCompatible() = 0;

    // Memory back ends draw into their selected bitmap and return the one they gave up; others
    // return null and ignore the selection.
    virtual HBITMAP selectBitmap(const HBITMAP& bitmap) { (void)bitmap; return nullptr; }
    virtual HBITMAP selectedBitmap() const { return nullptr; }
    virtual GdiBitmap* surface() { return nullptr; }
    bool monochrome() { GdiBitmap* s = surface(); return s && s->monochrome(); }

    virtual void draw(const Shape& shape, const Paint& paint) = 0;
    virtual void drawText(const TextRun& run) = 0;
    // Puts an image whose pixels were computed by a raster operation: opaque pixels only where
    // mask (same size, may be empty for all) is set. Used where the device has no surface.
    virtual void putImage(const RECT& dest, const GdiBitmap& image, const std::vector<bool>& mask) = 0;
    // Called once per block transfer onto this device, before the pixels are written, so that a
    // recording back end sees the call (dest and src in device pixels of each side).
    virtual void noteBlt(const RECT& dest, const RECT& src, DWORD rop, bool stretched) {
        (void)dest; (void)src; (void)rop; (void)stretched;
    }
};

}  // namespace platform::gdi
