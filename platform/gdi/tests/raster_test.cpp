// Pixel arithmetic of mix modes, raster operations and block transfers, without a device.
#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/raster.h"

namespace platform::gdi {
namespace {

// Checks how colours combine bit by bit, first for single pixels with the two-operand pen modes
// and the three-operand block operations, then for whole copies between small bitmaps. Those
// copies take a request with rectangles, source, colours and stretch mode, and the results are
// read back pixel by pixel. Further tests cover the packing of bitmap bits into bytes and back,
// the refusal of impossible descriptions, and the rules for stock objects and pens. Most sources
// are drawn as rows of '#' and '.', so the expected pixels can be read off the text.
constexpr std::uint32_t kBlackPixel = 0xFF000000u;
constexpr std::uint32_t kWhitePixel = 0xFFFFFFFFu;

TEST(Rop2, TruthTablesOfTheModesInUse) {
    struct Case {
        int rop;
        // Pen, destination and result. The top byte is FF throughout, so it must survive
        // operations such as NOT and XOR that would clear it: 0xFFFF00FF XOR 0xFF0F0F0F is
        // expected as 0xFFF00FF0, not 0x00F00FF0.
        std::uint32_t p, d, expected;
    };
    const Case cases[] = {
        {R2_COPYPEN, 0xFF123456, 0xFFABCDEF, 0xFF123456},
        {R2_NOTXORPEN, 0xFF000000, 0xFFFFFFFF, 0xFF000000},  // black pen on white: black
        {R2_NOTXORPEN, 0xFF000000, 0xFF000000, 0xFFFFFFFF},  // black pen on black: white
        {R2_NOTXORPEN, 0xFFFF0000, 0xFFFFFFFF, 0xFFFF0000},  // a colour on white shows as itself
        {R2_XORPEN, 0xFFFF00FF, 0xFF0F0F0F, 0xFFF00FF0},
        {R2_NOT, 0xFF123456, 0xFF00FF00, 0xFFFF00FF},
        {R2_NOP, 0xFF123456, 0xFFABCDEF, 0xFFABCDEF},
        {R2_BLACK, 0xFF123456, 0xFFABCDEF, 0xFF000000},
        {R2_WHITE, 0xFF123456, 0xFFABCDEF, 0xFFFFFFFF},
        {R2_MASKPEN, 0xFF0F0F0F, 0xFF00FFFF, 0xFF000F0F},
        {0, 0xFF123456, 0xFFABCDEF, 0xFFABCDEF},  // unknown mode keeps the destination
    };
    for (const Case& c : cases)
        EXPECT_EQ(applyRop2(c.rop, c.p, c.d), c.expected) << "rop2 " << c.rop;
}

TEST(Rop2, NotXorTwiceRestoresEveryColour) {
    const std::array<std::uint32_t, 5> pens{0xFF000000, 0xFF0000FF, 0xFF808080, 0xFFFFFFFF, 0xFF12AB34};
    for (std::uint32_t p : pens)
        for (std::uint32_t d = 0xFF000000; d < 0xFF000000 + 0x01000000; d += 0x00012345)
            EXPECT_EQ(applyRop2(R2_NOTXORPEN, p, applyRop2(R2_NOTXORPEN, p, d)), d);
}

TEST(Rop3, OperationsOfTheEngine) {
    struct Case {
        DWORD rop;
        // Brush, source, destination and result. Where the operation ignores an operand, a value
        // that would show up in the result stands in several of the rows.
        std::uint32_t p, s, d, expected;
    };
    const Case cases[] = {
        {SRCCOPY, 0xFF000000, 0xFF123456, 0xFFFFFFFF, 0xFF123456},
        {SRCAND, 0xFF000000, 0xFF00FF00, 0xFF0F0F0F, 0xFF000F00},
        {kRopDstXnorSrc, 0xFF000000, kWhitePixel, 0xFF123456, 0xFF123456},  // white source keeps
        {kRopDstXnorSrc, 0xFF000000, kBlackPixel, 0xFF123456, 0xFFEDCBA9},  // black source inverts
        {kRopBrushXnorDstWhereSrcBlack, 0xFF000000, kWhitePixel, 0xFF123456, 0xFF123456},
        {kRopBrushXnorDstWhereSrcBlack, 0xFF000000, kBlackPixel, 0xFF123456, 0xFFEDCBA9},
        {kRopBrushXnorDstWhereSrcBlack, 0xFFFF0000, kBlackPixel, 0xFFFFFFFF, 0xFFFF0000},
        {PATCOPY, 0xFF445566, 0xFF000000, 0xFFFFFFFF, 0xFF445566},
        {DSTINVERT, 0xFF000000, 0xFF000000, 0xFF00FF00, 0xFFFF00FF},
        {BLACKNESS, 0xFF445566, 0xFF123456, 0xFFFFFFFF, 0xFF000000},
        {WHITENESS, 0xFF445566, 0xFF123456, 0xFF000000, 0xFFFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(applyRop3(rop3Code(c.rop), c.p, c.s, c.d), c.expected) << std::hex << c.rop;
    // These answers tell whether an operand is needed at all. PATCOPY needs no source, which is
    // why MissingSourceFails expects it to work without one.
    EXPECT_TRUE(rop3UsesSource(rop3Code(SRCAND)));
    EXPECT_FALSE(rop3UsesSource(rop3Code(PATCOPY)));
    EXPECT_FALSE(rop3UsesDest(rop3Code(SRCCOPY)));
    EXPECT_TRUE(rop3UsesDest(rop3Code(kRopDstXnorSrc)));
}

// A monochrome bitmap from rows of '#' (black) and '.' (white).
HBITMAP monoFrom(const std::vector<const char*>& rows) {
    // The first row sets the width, so there must be at least one row and none may be shorter than
    // the first.
    const int w = static_cast<int>(std::char_traits<char>::length(rows[0]));
    HBITMAP b = CreateBitmap(w, static_cast<int>(rows.size()), 1, 1, nullptr);
    for (int y = 0; y < b->height(); ++y)
        for (int x = 0; x < w; ++x) b->setPixel(x, y, rows[static_cast<std::size_t>(y)][x] == '#' ? 0 : 0xFFFFFF);
    return b;
}

TEST(Blt, MonochromeSourceTakesTheDestinationColours) {
    const HBITMAP src = monoFrom({"#.", ".#"});
    GdiBitmap dest(2, 2, false);
    dest.fill(RGB(255, 255, 255));
    BltRequest r;
    r.dest = RECT{0, 0, 2, 2};
    r.src = RECT{0, 0, 2, 2};
    r.source = src.get();
    r.rop = SRCAND;
    // A monochrome source has no colours of its own: black pixels become the destination's text
    // colour and white ones its background colour before the AND. On a white destination the
    // result is that colour unchanged.
    r.destTextColor = RGB(255, 0, 0);
    r.destBkColor = RGB(255, 255, 255);
    ASSERT_TRUE(bltToBitmap(dest, r));
    EXPECT_EQ(dest.pixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(dest.pixel(1, 0), RGB(255, 255, 255));
    EXPECT_EQ(dest.pixel(1, 1), RGB(255, 0, 0));
}

TEST(Blt, ColourToMonochromeKeysOnTheSourceBackground) {
    GdiBitmap src(3, 1, false);
    src.setPixel(0, 0, RGB(10, 20, 30));
    src.setPixel(1, 0, RGB(255, 255, 255));
    src.setPixel(2, 0, RGB(200, 200, 200));
    GdiBitmap dest(3, 1, true);
    BltRequest r;
    r.dest = r.src = RECT{0, 0, 3, 1};
    r.source = &src;
    // Going to one bit, a pixel equal to this colour becomes white and the others black, however
    // light they are. That is why the dark (10, 20, 30) ends up white.
    r.srcBkColor = RGB(10, 20, 30);
    ASSERT_TRUE(bltToBitmap(dest, r));
    EXPECT_EQ(dest.pixel(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(dest.pixel(1, 0), RGB(0, 0, 0));  // white, but not the background colour
    EXPECT_EQ(dest.pixel(2, 0), RGB(0, 0, 0));
}

TEST(Blt, StretchModesWhenShrinking) {
    // Each destination pixel covers two source pixels: one black, one white.
    const HBITMAP src = monoFrom({"#.#.", "#.#."});
    struct Case {
        int mode;
        bool monoDest;
        COLORREF expected;
    };
    // BLACKONWHITE lets black win within a pair and WHITEONBLACK lets white win. COLORONCOLOR
    // keeps one pixel and drops the other, and HALFTONE averages: (0 + 255) / 2 is 127.5, rounded
    // to 128.
    const Case cases[] = {
        {BLACKONWHITE, true, RGB(0, 0, 0)},
        {WHITEONBLACK, true, RGB(255, 255, 255)},
        {COLORONCOLOR, false, RGB(255, 255, 255)},  // the pixel under the centre (x = 1)
        {HALFTONE, false, RGB(128, 128, 128)},
    };
    for (const Case& c : cases) {
        GdiBitmap dest(2, 2, c.monoDest);
        BltRequest r;
        r.dest = RECT{0, 0, 2, 2};
        r.src = RECT{0, 0, 4, 2};
        r.source = src.get();
        r.stretchMode = c.mode;
        ASSERT_TRUE(bltToBitmap(dest, r));
        EXPECT_EQ(dest.pixel(0, 0), c.expected) << "mode " << c.mode;
        EXPECT_EQ(dest.pixel(1, 1), c.expected) << "mode " << c.mode;
    }
}

TEST(Blt, EnlargesAndMirrors) {
    const HBITMAP src = monoFrom({"#.."});
    GdiBitmap dest(6, 2, true);
    dest.fill(RGB(255, 255, 255));
    BltRequest r;
    r.dest = RECT{6, 0, 0, 2};  // reversed: mirrored along x
    r.src = RECT{0, 0, 3, 1};
    r.source = src.get();
    ASSERT_TRUE(bltToBitmap(dest, r));
    // Three pixels become six, two for each. Unmirrored, the black one would cover x = 0 and 1;
    // with left and right exchanged it covers 4 and 5. Row 1 is read to show that the single
    // source row was doubled as well.
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(dest.pixel(x, 1), x >= 4 ? RGB(0, 0, 0) : RGB(255, 255, 255)) << x;
}

TEST(Blt, ClipsToBothBitmaps) {
    GdiBitmap src(4, 4, false);
    src.fill(RGB(1, 2, 3));
    GdiBitmap dest(4, 4, false);
    dest.fill(RGB(9, 9, 9));
    BltRequest r;
    // Nothing is scaled, as both rectangles are 8 by 8: destination (x, y) reads source (x + 2, y
    // - 2). Pixel (1, 3) reads (3, 1), the last column there is, while (2, 2) would need column 4.
    // Pixel (0, 0) lies above the rectangle.
    r.dest = RECT{-2, 2, 6, 10};
    r.src = RECT{0, 0, 8, 8};  // the source is only half there
    r.source = &src;
    ASSERT_TRUE(bltToBitmap(dest, r));
    EXPECT_EQ(dest.pixel(0, 2), RGB(1, 2, 3));
    EXPECT_EQ(dest.pixel(1, 3), RGB(1, 2, 3));
    EXPECT_EQ(dest.pixel(2, 2), RGB(9, 9, 9));  // source x = 6 is outside: left alone
    EXPECT_EQ(dest.pixel(0, 0), RGB(9, 9, 9));
}

TEST(Blt, MissingSourceFails) {
    GdiBitmap dest(2, 2, false);
    BltRequest r;
    r.dest = RECT{0, 0, 2, 2};
    r.rop = SRCCOPY;
    // SRCCOPY needs a source and none is set, so the call reports failure.
    EXPECT_FALSE(bltToBitmap(dest, r));
    r.rop = PATCOPY;
    r.brush = RGB(7, 8, 9);
    EXPECT_TRUE(bltToBitmap(dest, r));
    EXPECT_EQ(dest.pixel(1, 1), RGB(7, 8, 9));
}

TEST(Blt, OntoADeviceWithoutPixelsMasksWhatAWhitePageWouldNotShow) {
    const HBITMAP src = monoFrom({"#.", ".."});
    BltRequest r;
    r.dest = RECT{10, 10, 12, 12};
    r.src = RECT{0, 0, 2, 2};
    r.source = src.get();
    r.rop = SRCAND;
    PlacedImage out;
    ASSERT_TRUE(bltToImage(r, RECT{0, 0, 100, 100}, out));
    ASSERT_TRUE(out.image);
    EXPECT_EQ(out.placed.left, 10);
    // One entry per pixel, row by row. AND with white paper gives the source back, so its white
    // pixels would leave the page as it is and are masked out; only the black one at (0, 0) is
    // kept.
    EXPECT_EQ(out.mask, (std::vector<bool>{true, false, false, false}));
    r.rop = SRCCOPY;
    ASSERT_TRUE(bltToImage(r, RECT{0, 0, 100, 100}, out));
    // SRCCOPY replaces what is below, so white pixels count too. The same result object is filled
    // again, and its mask must be renewed, not extended.
    EXPECT_EQ(out.mask, (std::vector<bool>{true, true, true, true}));
}

TEST(BitmapBits, MonochromeRowsArePaddedToSixteenBits) {
    const HBITMAP b = monoFrom({"#...............#", ".################"});
    BITMAP info;
    ASSERT_EQ(GetObject(b, sizeof(BITMAP), &info), static_cast<int>(sizeof(BITMAP)));
    // 17 pixels need 3 bytes, and rounding up to 16-bit units makes 4.
    EXPECT_EQ(info.bmWidthBytes, 4);
    EXPECT_EQ(info.bmBitsPixel, 1);
    std::vector<std::uint8_t> bits(8);
    ASSERT_EQ(GetBitmapBits(b, 8, bits.data()), 8);
    // The leftmost pixel is the highest bit and black is 0. The first row is 0, fifteen ones and
    // 0, giving 7F FF 00, and the second is a one and sixteen zeros, giving 80 00 00; each ends
    // with a zero padding byte.
    EXPECT_EQ(bits, (std::vector<std::uint8_t>{0x7F, 0xFF, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00}));
    const HBITMAP back = createBitmapFromBits(17, 2, 1, bits);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->countDifferences(*b), 0);
    // A short read stops at the count.
    std::vector<std::uint8_t> few(3, 0xAA);
    EXPECT_EQ(GetBitmapBits(b, 3, few.data()), 3);
}

TEST(BitmapBits, ColourPixelsRoundTrip) {
    const std::vector<std::uint8_t> bits{1, 2, 3, 0, 4, 5, 6, 0};  // B, G, R, unused
    const HBITMAP b = createBitmapFromBits(2, 1, 32, bits);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->pixel(0, 0), RGB(3, 2, 1));
    std::vector<std::uint8_t> out(8);
    EXPECT_EQ(GetBitmapBits(b, 8, out.data()), 8);
    EXPECT_EQ(out, bits);
}

TEST(BitmapBits, RefusesBadDescriptions) {
    const std::vector<std::uint8_t> bits(8, 0);
    // Two rows of 4 bytes need 8, so every shorter buffer, the empty one included, has to be
    // refused.
    for (std::size_t n = 0; n < bits.size(); ++n)
        EXPECT_FALSE(createBitmapFromBits(17, 2, 1, std::span(bits).first(n))) << "cut at " << n;
    EXPECT_TRUE(createBitmapFromBits(17, 2, 1, bits));
    EXPECT_FALSE(createBitmapFromBits(0, 2, 1, bits));
    EXPECT_FALSE(createBitmapFromBits(2, -1, 1, bits));
    EXPECT_FALSE(createBitmapFromBits(1, 1, 24, bits));
    // 2 to the power 40 pixels: a size worked out in 32 bits would wrap round and could look small
    // enough to accept.
    EXPECT_FALSE(createBitmapFromBits(1 << 20, 1 << 20, 1, bits));
    EXPECT_FALSE(CreateBitmap(100000, 100000, 1, 32, nullptr));
    // Two colour planes are refused.
    EXPECT_FALSE(CreateBitmap(4, 4, 2, 1, nullptr));
}

TEST(StockObjects, DeletingAStockObjectIsHarmless) {
    HBRUSH white = GetStockBrush(WHITE_BRUSH);
    EXPECT_TRUE(DeleteObject(white));
    // Deleting empties the caller's handle only; the stock brush can still be fetched afterwards.
    EXPECT_FALSE(white);
    ASSERT_TRUE(GetStockBrush(WHITE_BRUSH));
    EXPECT_EQ(GetStockBrush(WHITE_BRUSH)->color, RGB(255, 255, 255));
    EXPECT_EQ(GetStockBrush(HOLLOW_BRUSH)->style, BS_NULL);
    // A brush index asked for as a pen gives an empty handle, not an object of the wrong kind.
    EXPECT_FALSE(GetStockPen(WHITE_BRUSH));
    CFont system;
    ASSERT_TRUE(system.CreateStockObject(SYSTEM_FONT));
    EXPECT_TRUE(system.DeleteObject());
    EXPECT_TRUE(GetStockFont(SYSTEM_FONT));
}

TEST(Pens, CreationRules) {
    EXPECT_FALSE(CreatePen(9, 1, 0));
    LOGBRUSH solid{BS_SOLID, RGB(1, 2, 3), 0};
    const HPEN geo = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_SQUARE, 5, &solid, 0, nullptr);
    ASSERT_TRUE(geo);
    EXPECT_TRUE(geo->geometric());
    // The colour of an extended pen comes from its brush description.
    EXPECT_EQ(geo->color, RGB(1, 2, 3));
    EXPECT_FALSE(ExtCreatePen(PS_COSMETIC | PS_SOLID, 3, &solid, 0, nullptr));  // cosmetic pens are 1 wide
    LOGBRUSH hollow{BS_NULL, 0, 0};
    // A hollow brush has no colour to draw with, so no pen is made from it.
    EXPECT_FALSE(ExtCreatePen(PS_GEOMETRIC, 5, &hollow, 0, nullptr));
}

}  // namespace
}  // namespace platform::gdi
