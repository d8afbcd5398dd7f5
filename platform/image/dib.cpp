/*
 * Converts between device-independent bitmaps held in memory and 0xAARRGGBB images. Reading checks
 * the header, then takes the colour masks or skips to the end of the header, loads the colour
 * table and unpacks the rows; these steps share one reader, so each relies on the position the
 * step before it left. Input that is malformed or too large gives no image. Writing produces
 * uncompressed rows with a grey table where one is needed. Both directions use the same row length
 * rule.
 */
#include "platform/image/dib.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "platform/core/byte_stream.h"
#include "platform/image/image_prepare.h"

namespace platform::image {

namespace {

constexpr std::uint32_t kPlainRgb = 0;   // no compression
constexpr std::uint32_t kBitFields = 3;  // 16 or 32 bits with three colour masks
constexpr std::size_t kMaskedHeaderBytes = 52;  // later headers carry the masks themselves
constexpr std::size_t kMaxDibHeaderBytes = 4096;
constexpr std::size_t kTableEntryBytes = 4;  // blue, green, red, reserved
constexpr int kBlackBelow = 128;

// One colour field of a pixel, described by its mask. For 0x7C00 the shift is 10 and the largest
// value 31.
struct Mask {
    std::uint32_t bits = 0;
    int shift = 0;
    std::uint32_t top = 0;  // the largest value of the field

    explicit Mask(std::uint32_t m = 0) : bits(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        top = m >> shift;
    }
    // Stretches the field to 0..255 with rounding: 16 out of 31 gives (16 * 255 + 15) / 31 = 132.
    // The product is taken in 64 bits because a wide mask would overflow 32. An empty mask gives
    // 0, which also avoids dividing by zero.
    std::uint32_t channel(std::uint32_t v) const {
        if (top == 0) return 0;
        const std::uint32_t field = (v & bits) >> shift;
        return static_cast<std::uint32_t>((std::uint64_t{field} * 255 + top / 2) / top);
    }
};

// Rows are padded to a multiple of four bytes: 3 pixels of 24 bits are 72 bits, so (72 + 31) / 32
// * 4 = 12 bytes.
std::size_t rowBytesFor(std::uint64_t width, unsigned bitCount) {
    return static_cast<std::size_t>((width * bitCount + 31) / 32 * 4);
}

}  // namespace

std::optional<LoadedImage> ImageFromDib(std::span<const std::uint8_t> dib) {
    ByteReader in(dib);
    const std::uint32_t headerSize = in.u32();
    const std::int32_t width = in.i32();
    const std::int32_t signedHeight = in.i32();
    const std::uint16_t planes = in.u16();
    const std::uint16_t bitCount = in.u16();
    const std::uint32_t compression = in.u32();
    in.skip(12);  // image size, resolutions
    const std::uint32_t coloursUsed = in.u32();
    in.u32();  // important colours
    // The fields are read first and judged here together, so none of them may be used above this
    // line.
    if (in.failed() || headerSize < kDibHeaderBytes || headerSize > kMaxDibHeaderBytes || headerSize > dib.size()) return std::nullopt;
    // The smallest 32-bit height is refused because its magnitude, 2^31, does not fit the int
    // passed to makeImage.
    if (planes != 1 || width <= 0 || signedHeight == 0 || signedHeight == std::numeric_limits<std::int32_t>::min())
        return std::nullopt;
    const bool paletted = bitCount == 1 || bitCount == 4 || bitCount == 8;
    if (!paletted && bitCount != 16 && bitCount != 24 && bitCount != 32) return std::nullopt;
    if (compression != kPlainRgb && !(compression == kBitFields && (bitCount == 16 || bitCount == 32))) return std::nullopt;
    const bool topDown = signedHeight < 0;
    const std::int64_t height = topDown ? -std::int64_t{signedHeight} : signedHeight;
    // Multiplied in 64 bits and limited before anything is allocated for the pixels.
    if (std::int64_t{width} * height > kMaxImagePixels) return std::nullopt;

    // The default layouts when no masks are given: five bits per channel for 16-bit pixels, a byte
    // per channel for 32.
    Mask red(bitCount == 16 ? 0x7C00u : 0xFF0000u);
    Mask green(bitCount == 16 ? 0x03E0u : 0x00FF00u);
    Mask blue(bitCount == 16 ? 0x001Fu : 0x0000FFu);
    if (compression == kBitFields) {
        // The masks follow the base header: inside a later header, after a short one.
        in.seek(kDibHeaderBytes);
        red = Mask(in.u32());
        green = Mask(in.u32());
        blue = Mask(in.u32());
        if (in.failed()) return std::nullopt;
        // With a short header the reader is already behind the masks, where the table or the rows
        // begin. With a later one it is still inside the header and has to move to its end.
        if (headerSize >= kMaskedHeaderBytes) in.seek(headerSize);
    } else {
        in.seek(headerSize);
    }

    // The table: coloursUsed entries, every index's entry when none is given.
    const std::uint64_t tableEntries = coloursUsed != 0 ? coloursUsed : paletted ? std::uint64_t{1} << bitCount : 0;
    // Dividing the remaining bytes avoids an overflowing product and keeps a huge count from
    // running the loop below.
    if (tableEntries > in.remaining() / kTableEntryBytes) return std::nullopt;
    // The table has a slot for each index a pixel can hold, so the lookups below stay in range.
    // Slots the data does not supply remain opaque black.
    std::vector<std::uint32_t> table(paletted ? std::size_t{1} << bitCount : 0, 0xFF000000u);
    for (std::uint64_t i = 0; i < tableEntries; ++i) {
        const std::uint32_t b = in.u8();
        const std::uint32_t g = in.u8();
        const std::uint32_t r = in.u8();
        in.u8();
        // Entries beyond the table are still read, because the rows start after them.
        if (i < table.size()) table[static_cast<std::size_t>(i)] = 0xFF000000u | r << 16 | g << 8 | b;
    }

    const std::size_t rowBytes = rowBytesFor(static_cast<std::uint64_t>(width), bitCount);
    if (static_cast<std::uint64_t>(rowBytes) * static_cast<std::uint64_t>(height) > in.remaining()) return std::nullopt;
    const std::span<const std::uint8_t> rows = in.view(rowBytes * static_cast<std::size_t>(height));

    LoadedImage out;
    // Only three depths are reported: 4-bit images count as 8, and 16 and 32-bit ones as 24.
    out.bitsPerPixel = bitCount == 1 ? 1 : paletted ? 8 : 24;
    out.image = makeImage(width, static_cast<int>(height));
    if (out.image.empty()) return std::nullopt;
    for (std::int64_t y = 0; y < height; ++y) {
        // Rows are stored from the bottom unless the height was negative: with 10 rows, image row
        // 0 comes from stored row 9.
        const std::uint8_t* src = rows.data() + static_cast<std::size_t>(topDown ? y : height - 1 - y) * rowBytes;
        std::uint32_t* dst = out.image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            switch (bitCount) {
            // The leftmost pixel is in the highest bit, so x = 0 shifts by 7 and x = 7 by 0. With
            // 4 bits the even x takes the upper half of the byte.
            case 1: dst[x] = table[(src[x / 8] >> (7 - x % 8)) & 1]; break;
            case 4: dst[x] = table[(src[x / 2] >> (x % 2 ? 0 : 4)) & 0xF]; break;
            case 8: dst[x] = table[src[x]]; break;
            case 24: dst[x] = 0xFF000000u | std::uint32_t{src[x * 3 + 2]} << 16 | std::uint32_t{src[x * 3 + 1]} << 8 | src[x * 3]; break;
            default: {
                const std::uint8_t* p = src + x * (bitCount / 8);
                const std::uint32_t v = bitCount == 16 ? std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8
                                                       : std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                                             std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
                // Alpha is set to opaque; a fourth byte in the pixel counts only if a mask covers
                // it.
                dst[x] = 0xFF000000u | red.channel(v) << 16 | green.channel(v) << 8 | blue.channel(v);
                break;
            }
            }
        }
    }
    return out;
}

// Writes an uncompressed bitmap of 1, 8 or 24 bits; another depth or an empty image gives an empty
// vector. Colour survives only at 24 bits, as the other two store grey levels.
std::vector<std::uint8_t> DibFromImage(const Image& image, int bitsPerPixel) {
    if (image.empty() || (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24)) return {};
    const auto bitCount = static_cast<unsigned>(bitsPerPixel);
    const std::size_t rowBytes = rowBytesFor(static_cast<std::uint64_t>(image.width), bitCount);
    const std::uint32_t tableEntries = bitCount == 24 ? 0 : 1u << bitCount;
    ByteWriter out;
    out.u32(kDibHeaderBytes);
    out.i32(image.width);
    out.i32(image.height);  // bottom row first
    out.u16(1);
    out.u16(static_cast<std::uint16_t>(bitCount));
    out.u32(kPlainRgb);
    out.u32(static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(image.height)));
    out.u32(0);
    out.u32(0);
    out.u32(tableEntries);
    out.u32(0);
    for (std::uint32_t i = 0; i < tableEntries; ++i) {
        // The table is a grey ramp, so at 8 bits a pixel's index is its grey level. At 1 bit the
        // two entries are 0 and 255.
        const auto level = static_cast<std::uint8_t>(bitCount == 1 ? i * 255 : i);
        out.u8(level);
        out.u8(level);
        out.u8(level);
        out.u8(0);
    }
    std::vector<std::uint8_t> row(rowBytes);
    for (int y = image.height - 1; y >= 0; --y) {
        // The row buffer is reused, and the 1-bit case only ever sets bits, so old ones have to be
        // cleared. This also keeps the padding at zero.
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.at(x, y);
            const auto ux = static_cast<std::size_t>(x);
            if (bitCount == 24) {
                row[ux * 3] = static_cast<std::uint8_t>(p);
                row[ux * 3 + 1] = static_cast<std::uint8_t>(p >> 8);
                row[ux * 3 + 2] = static_cast<std::uint8_t>(p >> 16);
            } else if (bitCount == 8) {
                row[ux] = greyLevel(p);
            } else if (greyLevel(p) >= kBlackBelow) {
                row[ux / 8] = static_cast<std::uint8_t>(row[ux / 8] | 0x80u >> (ux % 8));  // 1: white
            }
        }
        out.bytes(row);
    }
    return out.take();
}

}  // namespace platform::image
