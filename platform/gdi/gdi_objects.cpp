/*
 * Creates the pens, brushes, fonts and bitmaps behind the GDI-named functions, and converts bitmap
 * pixels between their 32-bit form in memory and the packed rows that callers exchange. A function
 * that refuses its arguments returns a null handle, and the holder classes at the end forward to
 * these functions and mostly turn the handle into a BOOL. Both ways of creating a bitmap meet in
 * makeBitmap, and GetBitmapBits reverses the unpacking done there. Stock objects are built on
 * first request and shared from then on.
 */
#include "platform/gdi/gdi_objects.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gdi/dc.h"

namespace platform::gdi {
namespace {

constexpr DWORD kMaxUserStyles = 16;  // the most dash lengths a user-style pen takes

// Takes 64-bit sides so that the product cannot wrap: 65536 x 65536 would come out as 0 in 32 bits
// and pass. 8192 x 8192 is exactly kMaxPixels and is still allowed.
bool sizeAllowed(std::int64_t width, std::int64_t height) {
    return width >= 1 && height >= 1 && width * height <= GdiBitmap::kMaxPixels;
}

// A monochrome row is rounded up to whole 16-bit words: 16 pixels take 2 bytes, 17 take 4. Callers
// check the size first, which also keeps width * 4 inside an int.
int widthBytesFor(int width, int bitsPixel) {
    if (bitsPixel == 1) return ((width + 15) / 16) * 2;
    return width * 4;
}

// Fills a bitmap from bits in the GetBitmapBits layout (monochrome rows padded to 16 bits,
// colour pixels as B, G, R, unused).
void unpack(GdiBitmap& b, const std::uint8_t* bits) {
    const int stride = b.widthBytes();
    for (int y = 0; y < b.height(); ++y) {
        const std::uint8_t* in = bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        std::uint32_t* out = b.row(y);
        for (int x = 0; x < b.width(); ++x) {
            if (b.monochrome()) {
                // Pixel 10, for example, is in byte 1 under the mask 0x80 >> 2 = 0x20.
                out[x] = (in[x >> 3] & (0x80u >> (x & 7))) ? kWhitePixel : kBlackPixel;
            } else {
                const std::uint8_t* p = in + 4 * x;
                // The fourth byte of the input is ignored and the top byte forced to FF, so the
                // bytes 10 20 30 xx (hex) become 0xFF302010.
                out[x] = 0xFF000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
            }
        }
    }
}

// Cannot see how long bits is, so the caller must have made sure of widthBytes x height bytes.
// With null bits the bitmap stays black, as its constructor left it.
HBITMAP makeBitmap(int width, int height, int bitsPixel, const std::uint8_t* bits) {
    if (!sizeAllowed(width, height) || (bitsPixel != 1 && bitsPixel != 32)) return nullptr;
    try {
        auto b = std::make_shared<GdiBitmap>(width, height, bitsPixel == 1);
        if (bits) unpack(*b, bits);
        return b;
    } catch (const std::bad_alloc&) {
        // The largest allowed bitmap needs 256 MiB of pixels, so running out of memory is reported
        // as a null handle like any other refusal.
        return nullptr;
    }
}

std::shared_ptr<const GdiFont> stockFont(const char* face, std::int32_t height, std::int32_t weight) {
    GdiFont f;
    f.logFont.lfHeight = height;
    f.logFont.lfWeight = weight;
    f.logFont.lfCharSet = DEFAULT_CHARSET;
    f.logFont.setFaceName(face);
    return std::make_shared<const GdiFont>(f);
}

}  // namespace

// pixels_ is sized from width_ and height_, which works because the class declares it after them;
// members are initialised in declaration order.
GdiBitmap::GdiBitmap(int width, int height, bool monochrome)
    : width_(std::max(width, 1)), height_(std::max(height, 1)), monochrome_(monochrome),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), kBlackPixel) {}

int GdiBitmap::widthBytes() const { return widthBytesFor(width_, bitsPixel()); }

COLORREF GdiBitmap::pixel(int x, int y) const {
    if (!contains(x, y)) return CLR_INVALID;
    return toColorRef(row(y)[x]);
}

void GdiBitmap::setPixel(int x, int y, COLORREF c) {
    if (!contains(x, y)) return;
    // On a monochrome bitmap RGB(200, 100, 100) is stored as white, since its channels add up to
    // 400 and the threshold is 384.
    row(y)[x] = toPixel(monochrome_ ? toMonochrome(c) : c);
}

void GdiBitmap::fill(COLORREF c) {
    std::fill(pixels_.begin(), pixels_.end(), toPixel(monochrome_ ? toMonochrome(c) : c));
}

// The exclusive or leaves bits set where two pixels differ, and the mask drops the top byte, so
// only differences in red, green or blue count.
std::int64_t GdiBitmap::countDifferences(const GdiBitmap& other) const {
    if (other.width_ != width_ || other.height_ != height_) return -1;
    std::int64_t n = 0;
    for (std::size_t i = 0; i < pixels_.size(); ++i)
        if ((pixels_[i] ^ other.pixels_[i]) & 0x00FFFFFFu) ++n;
    return n;
}

// The size is checked before the byte count is worked out, so that widthBytesFor cannot overflow.
// A monochrome 17 x 3 bitmap needs 4 x 3 = 12 bytes: 11 are refused, and bytes beyond the twelfth
// are ignored.
HBITMAP createBitmapFromBits(int width, int height, int bitsPixel, std::span<const std::uint8_t> bits) {
    if (!sizeAllowed(width, height) || (bitsPixel != 1 && bitsPixel != 32)) return nullptr;
    const std::int64_t need = std::int64_t{widthBytesFor(width, bitsPixel)} * height;
    if (static_cast<std::int64_t>(bits.size()) < need) return nullptr;
    return makeBitmap(width, height, bitsPixel, bits.data());
}

}  // namespace platform::gdi

using platform::gdi::GdiBitmap;
using platform::gdi::GdiBrush;
using platform::gdi::GdiFont;
using platform::gdi::GdiPen;

HPEN CreatePen(int style, int width, COLORREF color) {
    // Type, cap and join bits are dropped here, so geometric() is false for every pen made by this
    // call. PS_USERSTYLE is refused, as there are no dash lengths to go with it.
    const int lineStyle = style & PS_STYLE_MASK;
    if (lineStyle > PS_INSIDEFRAME) return nullptr;
    GdiPen pen;
    pen.style = lineStyle;
    pen.width = std::max(width, 0);
    pen.color = color;
    return std::make_shared<const GdiPen>(pen);
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles) {
    if (!brush || brush->lbStyle != BS_SOLID) return nullptr;
    const int s = static_cast<int>(style);
    const int lineStyle = s & PS_STYLE_MASK;
    GdiPen pen;
    if (lineStyle == PS_USERSTYLE) {
        // The count is bounded before the array is read, so assign copies at most 16 lengths.
        if (styleCount == 0 || styleCount > platform::gdi::kMaxUserStyles || !styles) return nullptr;
        pen.userStyle.assign(styles, styles + styleCount);
        // Nothing but zero lengths has no pattern to repeat.
        if (std::all_of(pen.userStyle.begin(), pen.userStyle.end(), [](std::uint32_t v) { return v == 0; }))
            return nullptr;
    } else if (lineStyle > PS_INSIDEFRAME || styleCount != 0) {
        return nullptr;
    }
    const bool geometric = (s & PS_TYPE_MASK) == PS_GEOMETRIC;
    // A cosmetic pen made this way is always one pixel wide.
    if (!geometric && width != 1) return nullptr;
    // Unlike CreatePen, this keeps the whole style word, because geometric() and the cap and join
    // choices are read from it later.
    pen.style = s;
    // A width above the int range is capped, as the cast could otherwise make it negative.
    pen.width = static_cast<int>(std::min<DWORD>(width, 0x7FFFFFFF));
    pen.color = brush->lbColor;
    return std::make_shared<const GdiPen>(std::move(pen));
}

HBRUSH CreateSolidBrush(COLORREF color) { return std::make_shared<const GdiBrush>(GdiBrush{BS_SOLID, color}); }

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
    if (!brush || (brush->lbStyle != BS_SOLID && brush->lbStyle != BS_NULL)) return nullptr;
    return std::make_shared<const GdiBrush>(GdiBrush{brush->lbStyle, brush->lbColor});
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
    if (!font) return nullptr;
    return std::make_shared<const GdiFont>(GdiFont{*font});
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPixel, const void* bits) {
    if (planes != 1) return nullptr;
    return platform::gdi::makeBitmap(width, height, static_cast<int>(bitsPixel), static_cast<const std::uint8_t*>(bits));
}

// Packs one full row at a time into a scratch buffer and then copies as much of it as still fits,
// so count may end in the middle of a row. For a monochrome 17 x 3 bitmap and count 6, it copies
// the 4 bytes of row 0 and the first 2 of row 1, and returns 6.
LONG GetBitmapBits(const HBITMAP& bitmap, LONG count, void* bits) {
    if (!bitmap || !bits || count <= 0) return 0;
    const GdiBitmap& b = *bitmap;
    const int stride = b.widthBytes();
    const std::int64_t total = std::int64_t{stride} * b.height();
    const std::int64_t n = std::min<std::int64_t>(count, total);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(stride));
    auto* out = static_cast<std::uint8_t*>(bits);
    std::int64_t written = 0;
    for (int y = 0; y < b.height() && written < n; ++y) {
        // Monochrome bits are or-ed in, so bits of the previous row must go first. Clearing also
        // makes the padding and the unused fourth byte of colour pixels zero.
        std::fill(row.begin(), row.end(), std::uint8_t{0});
        const std::uint32_t* in = b.row(y);
        for (int x = 0; x < b.width(); ++x) {
            const auto ux = static_cast<std::size_t>(x);
            if (b.monochrome()) {
                if (in[x] & 0x00FFFFFFu) row[ux >> 3] |= static_cast<std::uint8_t>(0x80u >> (ux & 7));
            } else {
                row[4 * ux] = static_cast<std::uint8_t>(in[x]);
                row[4 * ux + 1] = static_cast<std::uint8_t>(in[x] >> 8);
                row[4 * ux + 2] = static_cast<std::uint8_t>(in[x] >> 16);
            }
        }
        const std::int64_t take = std::min<std::int64_t>(stride, n - written);
        std::memcpy(out + written, row.data(), static_cast<std::size_t>(take));
        written += take;
    }
    // written never exceeds count, which arrived as a LONG, so the cast loses nothing.
    return static_cast<LONG>(written);
}

int GetObject(const HBITMAP& bitmap, int size, BITMAP* out) {
    if (!bitmap || !out || size < static_cast<int>(sizeof(BITMAP))) return 0;
    *out = BITMAP{};
    // bmBits keeps the null of the fresh BITMAP; the pixels are to be had through GetBitmapBits.
    out->bmWidth = bitmap->width();
    out->bmHeight = bitmap->height();
    out->bmWidthBytes = bitmap->widthBytes();
    out->bmPlanes = 1;
    out->bmBitsPixel = static_cast<WORD>(bitmap->bitsPixel());
    return static_cast<int>(sizeof(BITMAP));
}

// The first call builds all three pens, whichever index it asks for, and C++ initialises such
// statics only once even when threads race. The caller gets a copy of the handle, so the static
// one keeps the pen alive.
HPEN GetStockPen(int index) {
    // Immutable objects shared by every caller.
    static const HPEN white = CreatePen(PS_SOLID, 0, RGB(255, 255, 255));
    static const HPEN black = CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
    static const HPEN none = CreatePen(PS_NULL, 0, RGB(0, 0, 0));
    switch (index) {
    case WHITE_PEN: return white;
    case BLACK_PEN: return black;
    case NULL_PEN: return none;
    default: return nullptr;
    }
}

HBRUSH GetStockBrush(int index) {
    static const HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    static const HBRUSH ltgray = CreateSolidBrush(RGB(192, 192, 192));
    static const HBRUSH gray = CreateSolidBrush(RGB(128, 128, 128));
    static const HBRUSH dkgray = CreateSolidBrush(RGB(64, 64, 64));
    static const HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    // Built directly, because CreateSolidBrush would give it the style BS_SOLID. HOLLOW_BRUSH has
    // the same value as NULL_BRUSH, so one case below serves both.
    static const HBRUSH hollow = std::make_shared<const GdiBrush>(GdiBrush{BS_NULL, 0});
    switch (index) {
    case WHITE_BRUSH: return white;
    case LTGRAY_BRUSH: return ltgray;
    case GRAY_BRUSH: return gray;
    case DKGRAY_BRUSH: return dkgray;
    case BLACK_BRUSH: return black;
    case NULL_BRUSH: return hollow;
    default: return nullptr;
    }
}

HFONT GetStockFont(int index) {
    // The system font is a 16-pixel bold sans face; the others are its lighter relatives.
    static const HFONT system = platform::gdi::stockFont("System", 16, FW_BOLD);
    static const HFONT ansiVar = platform::gdi::stockFont("MS Sans Serif", 13, FW_NORMAL);
    static const HFONT ansiFixed = platform::gdi::stockFont("Courier", 13, FW_NORMAL);
    // In GDI a negative height asks for the character height without internal leading, a positive
    // one for the height of the whole cell.
    static const HFONT gui = platform::gdi::stockFont("MS Shell Dlg", -11, FW_NORMAL);
    switch (index) {
    case SYSTEM_FONT: return system;
    case ANSI_VAR_FONT: return ansiVar;
    case ANSI_FIXED_FONT: return ansiFixed;
    case DEFAULT_GUI_FONT: return gui;
    default: return nullptr;
    }
}

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
    // The old handle is replaced even when creation fails, leaving this holder empty. The leading
    // :: is needed, since the plain name would find the member function.
    handle_ = ::CreatePen(style, width, color);
    return handle_ != nullptr;
}

BOOL CPen::CreatePen(int style, int width, const LOGBRUSH* brush, int styleCount, const DWORD* styles) {
    // Negative values are raised to 0 before the cast, because -1 would turn into 4294967295.
    // ExtCreatePen then refuses a zero width for a cosmetic pen and a zero count for PS_USERSTYLE.
    handle_ = ::ExtCreatePen(static_cast<DWORD>(style), static_cast<DWORD>(std::max(width, 0)), brush,
                             static_cast<DWORD>(std::max(styleCount, 0)), styles);
    return handle_ != nullptr;
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
    handle_ = ::CreateSolidBrush(color);
    // There is no failure to report: the function accepts any colour, and make_shared throws when
    // memory runs out.
    return TRUE;
}

BOOL CBrush::CreateStockObject(int index) {
    handle_ = GetStockBrush(index);
    return handle_ != nullptr;
}

BOOL CFont::CreateFontIndirect(const LOGFONTA* font) {
    handle_ = ::CreateFontIndirectA(font);
    return handle_ != nullptr;
}

BOOL CFont::CreateStockObject(int index) {
    handle_ = GetStockFont(index);
    return handle_ != nullptr;
}

int CFont::GetLogFont(LOGFONTA* out) const {
    if (!handle_ || !out) return 0;
    *out = handle_->logFont;
    return static_cast<int>(sizeof(LOGFONTA));
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPixel, const void* bits) {
    handle_ = ::CreateBitmap(width, height, planes, bitsPixel, bits);
    return handle_ != nullptr;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    // A null dc empties the holder, just as a failed creation does.
    handle_ = dc ? dc->CreateCompatibleBitmapHandle(width, height) : nullptr;
    return handle_ != nullptr;
}
