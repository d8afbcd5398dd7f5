// Device-independent bitmaps in memory: images of every depth a scanner may hand over, back and forth, and
// DIBs whose header, table or rows the bytes do not hold.
#include "platform/image/dib.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/core/byte_stream.h"

namespace {

using namespace platform::image;
using Bytes = std::vector<std::uint8_t>;

// Opaque pixels that are all different: the multiplier is odd, so its products do not repeat
// within 24 bits for fewer than 2^24 pixels, and swapped rows or columns show in a comparison.
// Pixel 0 is 0xFF102030.
Image colourPattern(int width, int height) {
    Image image = makeImage(width, height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = 0xFF000000u | ((static_cast<std::uint32_t>(i) * 0x2F3B17u + 0x102030u) & 0xFFFFFFu);
    return image;
}

// A DIB of the given header fields; the rows are written by `row` (bytes of one stored row, bottom first
// unless the height is negative).
Bytes makeDib(std::uint32_t headerSize, std::int32_t width, std::int32_t height, std::uint16_t bitCount,
              std::uint32_t compression, std::uint32_t coloursUsed, const Bytes& masksAndTable, const Bytes& rows) {
    platform::ByteWriter w;
    w.u32(headerSize);
    w.i32(width);
    w.i32(height);
    w.u16(1);
    w.u16(bitCount);
    w.u32(compression);
    w.u32(static_cast<std::uint32_t>(rows.size()));
    w.u32(2835);
    w.u32(2835);
    w.u32(coloursUsed);
    w.u32(0);
    // The fields above fill 40 bytes. A longer header without masks is padded to its full size
    // here, so that the colour table starts right after it; the test on headerSize also keeps the
    // unsigned subtraction from wrapping.
    if (headerSize > 40 && compression != 3) w.zeros(headerSize - 40);
    w.bytes(masksAndTable);
    // With compression 3 the three masks take bytes 40 to 51: after a 40-byte header, or inside a
    // longer one, which gets its remaining bytes here. A 124-byte header needs 124 - 52 = 72
    // zeros.
    if (headerSize > 52 && compression == 3) w.zeros(headerSize - 52);
    w.bytes(rows);
    return w.take();
}

Bytes le32(std::initializer_list<std::uint32_t> values) {
    platform::ByteWriter w;
    for (std::uint32_t v : values) w.u32(v);
    return w.take();
}

TEST(Dib, ImagesGoThereAndBack) {
    const Image colour = colourPattern(7, 5);  // 21 bytes a row, padded to 24
    const auto back = ImageFromDib(DibFromImage(colour));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->image, colour);
    EXPECT_EQ(back->bitsPerPixel, 24);
    // No colour table is stored for 24 bits: 40 bytes of header and 5 rows of 24 make 160.
    EXPECT_EQ(DibFromImage(colour).size(), 40u + 24 * 5);

    Image grey = makeImage(3, 2);
    grey.pixels = {0xFF000000u, 0xFF404040u, 0xFFFFFFFFu, 0xFF808080u, 0xFF010101u, 0xFFFEFEFEu};
    const auto grey8 = ImageFromDib(DibFromImage(grey, 8));
    ASSERT_TRUE(grey8);
    EXPECT_EQ(grey8->image, grey);
    EXPECT_EQ(grey8->bitsPerPixel, 8);

    Image page = makeImage(35, 2);  // bits past the first 32 pixels go to a second word
    // Pixel 34 of the top row and pixel 33 of the bottom one both lie in the second word; a row of
    // 35 bits takes 5 bytes, padded to 8.
    page.pixels[0] = page.pixels[34] = page.pixels[35 + 33] = 0xFF000000u;
    const auto bilevel = ImageFromDib(DibFromImage(page, 1));
    ASSERT_TRUE(bilevel);
    EXPECT_EQ(bilevel->image, page);
    EXPECT_EQ(bilevel->bitsPerPixel, 1);

    EXPECT_TRUE(DibFromImage(Image{}).empty());
    EXPECT_TRUE(DibFromImage(colour, 16).empty());
}

TEST(Dib, EveryStoredFormGivesItsPixels) {
    const std::uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu, white = 0xFFFFFFFFu;
    // In the 4-bit case the first stored byte, 0x21, is the bottom row, high half first: entries 2
    // and 1, blue and green. The 0x01 of the next row gives red and green on top. In the 8-bit
    // case index 9 lies past a table of one entry and reads as opaque black.
    const struct {
        const char* name;
        Bytes dib;
        std::vector<std::uint32_t> pixels;  // 2 x 2, top row first
        // The depth reported, not the stored one: 4 bits count as 8, and 16 and 32 as 24.
        int bitsPerPixel;
    } cases[] = {
        {"4 bits, a table of three", makeDib(40, 2, 2, 4, 0, 3, le32({0x00FF0000, 0x0000FF00, 0x000000FF}),
                                             {0x21, 0, 0, 0, 0x01, 0, 0, 0}),
         {red, green, blue, green}, 8},
        {"8 bits, an index past the table", makeDib(40, 2, 2, 8, 0, 1, le32({0x00FFFFFF}), {0, 9, 0, 0, 0, 0, 0, 0}),
         {white, white, white, 0xFF000000u}, 8},
        {"16 bits 5-5-5, top down", makeDib(40, 2, -2, 16, 0, 0, {}, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F}),
         {red, green, blue, white}, 24},
        {"16 bits 5-6-5 masks", makeDib(40, 2, 2, 16, 3, 0, le32({0xF800, 0x07E0, 0x001F}),
                                        {0x1F, 0x00, 0xFF, 0xFF, 0x00, 0xF8, 0xE0, 0x07}),
         {red, green, blue, white}, 24},
        {"32 bits with a table to skip", makeDib(40, 2, 2, 32, 0, 2, le32({0, 0}),
                                                 le32({0x000000FF, 0x00FFFFFF, 0x00FF0000, 0x0000FF00})),
         {red, green, blue, white}, 24},
        {"32 bits, masks in a long header", makeDib(124, 2, -2, 32, 3, 0, le32({0x0000FF00, 0x00FF0000, 0xFF000000}),
                                                    le32({0x0000FF00, 0x00FF0000, 0xFF000000, 0xFFFFFF00})),
         {red, green, blue, white}, 24},
    };
    for (const auto& c : cases) {
        const auto loaded = ImageFromDib(c.dib);
        ASSERT_TRUE(loaded) << c.name;
        EXPECT_EQ(loaded->image.width, 2) << c.name;
        EXPECT_EQ(loaded->image.pixels, c.pixels) << c.name;
        EXPECT_EQ(loaded->bitsPerPixel, c.bitsPerPixel) << c.name;
    }
}

TEST(Dib, CutAndHostileDibsFail) {
    const Bytes good = DibFromImage(colourPattern(5, 3), 8);
    for (std::size_t n = 0; n < good.size(); ++n) EXPECT_FALSE(ImageFromDib(std::span(good).first(n))) << "cut at " << n;
    const Bytes row4 = {0, 0, 0, 0};
    // A 24-bit row of one pixel is 3 bytes padded to 4, so row4 exactly fills a 1 x 1 DIB and
    // cannot itself be the reason such a case fails. In 32-bit arithmetic 65536 x 65536 wraps to
    // 0, and the most negative height has no positive counterpart. Byte 3 is the top byte of the
    // header size, byte 12 the low byte of the plane count.
    const struct {
        const char* name;
        Bytes dib;
    } cases[] = {
        {"short header", makeDib(12, 1, 1, 24, 0, 0, {}, row4)},
        {"header longer than the bytes", [&] { Bytes b = makeDib(40, 1, 1, 24, 0, 0, {}, row4); b[3] = 0x7F; return b; }()},
        {"zero width", makeDib(40, 0, 1, 24, 0, 0, {}, row4)},
        {"negative width", makeDib(40, -1, 1, 24, 0, 0, {}, row4)},
        {"height of the most negative number", makeDib(40, 1, INT32_MIN, 24, 0, 0, {}, row4)},
        {"65536 x 65536", makeDib(40, 65536, 65536, 24, 0, 0, {}, row4)},
        {"rows the bytes do not hold", makeDib(40, 1000, 1000, 24, 0, 0, {}, row4)},
        {"a table of 2^32 - 1 entries", makeDib(40, 1, 1, 8, 0, 0xFFFFFFFFu, {}, row4)},
        {"run-length compression", makeDib(40, 1, 1, 8, 1, 1, row4, row4)},
        {"bit masks of 24 bits", makeDib(40, 1, 1, 24, 3, 0, le32({1, 2, 4}), row4)},
        {"two planes", [&] { Bytes b = makeDib(40, 1, 1, 24, 0, 0, {}, row4); b[12] = 2; return b; }()},
        {"masks cut", Bytes(makeDib(40, 1, 1, 32, 3, 0, {}, {}))},
    };
    for (const auto& c : cases) EXPECT_FALSE(ImageFromDib(c.dib)) << c.name;
}

}  // namespace
