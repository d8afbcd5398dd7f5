// Pens, brushes, fonts and bitmaps.
//
// A handle (HPEN, HBRUSH, HFONT, HBITMAP) shares ownership of its object, so an object lives as
// long as a handle to it or a device context that selected it: DeleteObject only gives up the
// caller's handle and can never leave a device context with a dangling object. Deleting a stock
// object is therefore a harmless no-op, as in GDI. Pens, brushes and fonts are immutable once
// created; a bitmap owns mutable pixels that a memory device context draws into.
//
// The MFC-like wrappers (CPen, CBrush, CFont, CBitmap) hold one handle each and convert to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/core/colorref.h"
#include "platform/core/logfont.h"
#include "platform/core/win_types.h"
#include "platform/gdi/gdi_defs.h"

namespace platform::gdi {

// The raster's opaque black and white pixels (ARGB).
inline constexpr std::uint32_t kBlackPixel = 0xFF000000u;
inline constexpr std::uint32_t kWhitePixel = 0xFFFFFFFFu;

struct GdiPen {
    int style = PS_SOLID;     // PS_* style with the PS_GEOMETRIC, end-cap and join bits
    int width = 0;            // logical units; 0 or 1 for a cosmetic pen means one device pixel
    COLORREF color = 0;
    // PS_USERSTYLE: dash, space, dash, ... in logical units; an odd count repeats with dash and space
    // swapped, a zero dash is a dot of the pen width.
    std::vector<std::uint32_t> userStyle;
    bool geometric() const { return (style & PS_TYPE_MASK) == PS_GEOMETRIC; }
    int lineStyle() const { return style & PS_STYLE_MASK; }
};

struct GdiBrush {
    UINT style = BS_SOLID;    // BS_SOLID or BS_NULL
    COLORREF color = 0;
};

struct GdiFont {
    LOGFONTA logFont;
};

// Pixels of a bitmap: 32-bit 0xFFRRGGBB, top row first. A monochrome bitmap holds only black
// (0xFF000000) and white (0xFFFFFFFF); its 1-bit form appears only in GetBitmapBits and
// CreateBitmap, where bit 7 of a byte is the leftmost pixel, 1 is white, and rows are padded to
// 16 bits, as in GDI.
class GdiBitmap {
public:
    // Largest bitmap we allocate (a 600-dpi page is about 35 M pixels).
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26;

    GdiBitmap(int width, int height, bool monochrome);  // black; width, height >= 1

    int width() const { return width_; }
    int height() const { return height_; }
    bool monochrome() const { return monochrome_; }
    int bitsPixel() const { return monochrome_ ? 1 : 32; }
    // Bytes per row in the GetBitmapBits form.
    int widthBytes() const;

    std::uint32_t* row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_); }
    const std::uint32_t* row(int y) const {
        return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    }
    std::uint32_t* data() { return pixels_.data(); }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    COLORREF pixel(int x, int y) const;   // CLR_INVALID outside
    void setPixel(int x, int y, COLORREF c);  // snapped to black or white when monochrome
    void fill(COLORREF c);

    // Counts the pixels that differ from another bitmap of the same size (-1 when sizes differ).
    std::int64_t countDifferences(const GdiBitmap& other) const;

private:
    int width_;
    int height_;
    bool monochrome_;
    std::vector<std::uint32_t> pixels_;
};

using HPEN = std::shared_ptr<const GdiPen>;
using HBRUSH = std::shared_ptr<const GdiBrush>;
using HFONT = std::shared_ptr<const GdiFont>;
using HBITMAP = std::shared_ptr<GdiBitmap>;

// 0xFFRRGGBB pixel <-> COLORREF.
constexpr std::uint32_t toPixel(COLORREF c) {
    return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}
constexpr COLORREF toColorRef(std::uint32_t p) {
    return RGB(static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p));
}
// The colour a monochrome surface shows for c: white when the mean of the three channels is
// at least 128, otherwise black.
constexpr COLORREF toMonochrome(COLORREF c) {
    return GetRValue(c) + GetGValue(c) + GetBValue(c) >= 3 * 128 ? RGB(255, 255, 255) : RGB(0, 0, 0);
}

}  // namespace platform::gdi

using platform::gdi::HBITMAP;
using platform::gdi::HBRUSH;
using platform::gdi::HFONT;
using platform::gdi::HPEN;

// Object creation with the GDI names. A failure gives a null handle.
HPEN CreatePen(int style, int width, COLORREF color);
// Geometric or cosmetic pen; only solid brushes are supported for geometric pens. PS_USERSTYLE takes
// 1 to 16 lengths of which at least one is nonzero; other styles take none.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
HFONT CreateFontIndirectA(const LOGFONTA* font);
// bitsPixel 1 (monochrome) or 32; planes must be 1. bits (GetBitmapBits layout) may be null.
// The caller guarantees that bits hold widthBytes x height bytes; use createBitmapFromBits for
// data from outside.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPixel, const void* bits);
// Copies at most count bytes in the GetBitmapBits layout; returns the bytes copied.
LONG GetBitmapBits(const HBITMAP& bitmap, LONG count, void* bits);
// GetObject for a bitmap: fills the description, returns sizeof(BITMAP) or 0.
int GetObject(const HBITMAP& bitmap, int size, BITMAP* out);
// Gives up the handle; the object is freed when nothing uses it. FALSE for a null handle.
template <typename Handle>
BOOL DeleteObject(Handle& handle) {
    if (!handle) return FALSE;
    handle.reset();
    return TRUE;
}
// Stock objects (the windowsx.h forms of GetStockObject); null for an index of another kind.
HPEN GetStockPen(int index);
HBRUSH GetStockBrush(int index);
HFONT GetStockFont(int index);

namespace platform::gdi {
// A bitmap from bits of outside data: null when bits hold fewer than widthBytes x height
// bytes, when the size is not positive or too large, or bitsPixel is neither 1 nor 32.
HBITMAP createBitmapFromBits(int width, int height, int bitsPixel, std::span<const std::uint8_t> bits);
}  // namespace platform::gdi

// MFC-like holders of one handle.
class CPen {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color);
    BOOL CreatePen(int style, int width, const LOGBRUSH* brush, int styleCount = 0, const DWORD* styles = nullptr);
    BOOL DeleteObject() { return ::DeleteObject(handle_); }
    BOOL Attach(HPEN h) { handle_ = std::move(h); return handle_ != nullptr; }
    HPEN Detach() { return std::move(handle_); }
    const HPEN& handle() const { return handle_; }
    operator const HPEN&() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HPEN handle_;
};

class CBrush {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color);
    BOOL CreateStockObject(int index);
    BOOL DeleteObject() { return ::DeleteObject(handle_); }
    BOOL Attach(HBRUSH h) { handle_ = std::move(h); return handle_ != nullptr; }
    HBRUSH Detach() { return std::move(handle_); }
    const HBRUSH& handle() const { return handle_; }
    operator const HBRUSH&() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HBRUSH handle_;
};

class CFont {
public:
    BOOL CreateFontIndirect(const LOGFONTA* font);
    BOOL CreateStockObject(int index);
    BOOL DeleteObject() { return ::DeleteObject(handle_); }
    BOOL Attach(HFONT h) { handle_ = std::move(h); return handle_ != nullptr; }
    HFONT Detach() { return std::move(handle_); }
    int GetLogFont(LOGFONTA* out) const;
    const HFONT& handle() const { return handle_; }
    operator const HFONT&() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HFONT handle_;
};

class CDC;
class CBitmap {
public:
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPixel, const void* bits);
    // A bitmap in the format of the bitmap selected into dc (monochrome for a fresh memory DC).
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    BOOL DeleteObject() { return ::DeleteObject(handle_); }
    BOOL Attach(HBITMAP h) { handle_ = std::move(h); return handle_ != nullptr; }
    HBITMAP Detach() { return std::move(handle_); }
    LONG GetBitmapBits(LONG count, void* bits) const { return ::GetBitmapBits(handle_, count, bits); }
    int GetBitmap(BITMAP* out) const { return ::GetObject(handle_, sizeof(BITMAP), out); }
    const HBITMAP& handle() const { return handle_; }
    operator const HBITMAP&() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HBITMAP handle_;
};
