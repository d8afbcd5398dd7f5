/*
 * Decodes a PCX file held in memory into opaque ARGB pixels. The header is read and range-checked
 * first, then a palette is chosen, and the size the header claims is weighed against the data
 * before memory is taken for it. Each scan line is unpacked into one buffer that holds its planes
 * one after another, and its pixels are built from there; the run state lives outside the line
 * loop. Data that ends early gives no image at all.
 */
#include "platform/image/pcx_image.h"

#include <algorithm>
#include <vector>

#include "platform/core/byte_stream.h"

namespace platform::image {

namespace {

constexpr std::uint8_t kManufacturer = 0x0A;
constexpr std::size_t kHeaderBytes = 128;
constexpr std::size_t kEgaPaletteOffset = 16;
constexpr std::size_t kEgaPaletteEntries = 16;
constexpr std::uint8_t kVgaPaletteMarker = 0x0C;
constexpr std::size_t kVgaPaletteBytes = 1 + 256 * 3;  // marker, then 256 RGB triples at the end of the file
constexpr std::uint8_t kRunFlag = 0xC0;                // a byte with both high bits is a run of (byte & 0x3F)
constexpr std::uint8_t kRunCountMask = 0x3F;
constexpr std::size_t kLongestPcxRun = 63;

struct PcxHeader {
    std::uint8_t version = 0;
    std::uint8_t encoding = 0;  // 1: run-length, 0: stored
    std::uint8_t bitsPerPixel = 0;
    int width = 0;
    int height = 0;
    std::uint8_t planes = 0;
    std::uint16_t bytesPerLine = 0;  // per plane
};

std::optional<PcxHeader> readPcxHeader(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    if (in.u8() != kManufacturer) return std::nullopt;
    PcxHeader h;
    h.version = in.u8();
    h.encoding = in.u8();
    h.bitsPerPixel = in.u8();
    const std::uint16_t xMin = in.u16();
    const std::uint16_t yMin = in.u16();
    const std::uint16_t xMax = in.u16();
    const std::uint16_t yMax = in.u16();
    in.skip(4 + 48 + 1);  // resolution, EGA palette, reserved
    h.planes = in.u8();
    h.bytesPerLine = in.u16();
    if (in.failed() || bytes.size() < kHeaderBytes) return std::nullopt;
    if (h.version > 5 || h.version == 1 || h.encoding > 1) return std::nullopt;
    if (xMax < xMin || yMax < yMin) return std::nullopt;
    // The limits are inclusive: 0 to 639 is 640 pixels. The subtraction is done in int, so even 0
    // to 65535 fits.
    h.width = xMax - xMin + 1;
    h.height = yMax - yMin + 1;
    const bool supported = (h.planes == 1 && (h.bitsPerPixel == 1 || h.bitsPerPixel == 2 || h.bitsPerPixel == 4 ||
                                              h.bitsPerPixel == 8)) ||
                           (h.bitsPerPixel == 1 && (h.planes == 2 || h.planes == 3 || h.planes == 4)) ||
                           (h.bitsPerPixel == 8 && (h.planes == 3 || h.planes == 4));
    if (!supported) return std::nullopt;
    // Whole bytes for one plane's row: 10 pixels of 1 bit need (10 + 7) / 8 = 2. A shorter
    // bytesPerLine would let the pixel loop read outside its plane; a longer one is padding.
    const std::size_t needed = (static_cast<std::size_t>(h.width) * h.bitsPerPixel + 7) / 8;
    if (h.bytesPerLine < needed) return std::nullopt;
    return h;
}

std::uint32_t rgbBytes(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return 0xFF000000u | std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
}

// Sample x of a packed plane row, most significant bits first.
unsigned sampleOf(const std::uint8_t* row, int x, int bits) {
    // bits must be 1, 2, 4 or 8, so that no sample straddles two bytes. For x = 5 at 2 bits, bit
    // is 10 and shift is 8 - 2 - 2 = 4, which selects bits 5 and 4 of byte 1.
    const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bits);
    const unsigned shift = 8 - static_cast<unsigned>(bits) - static_cast<unsigned>(bit % 8);
    return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

}  // namespace

// The format's mark is a single byte, so the whole header has to pass before the bytes count as
// PCX.
bool LooksLikePcx(std::span<const std::uint8_t> bytes) { return readPcxHeader(bytes).has_value(); }

std::optional<LoadedImage> DecodePcx(std::span<const std::uint8_t> bytes) {
    const std::optional<PcxHeader> header = readPcxHeader(bytes);
    if (!header) return std::nullopt;
    const PcxHeader& h = *header;
    if (std::int64_t{h.width} * h.height > kMaxImagePixels) return std::nullopt;

    std::span<const std::uint8_t> data = bytes.subspan(kHeaderBytes);
    // Entries that no branch below fills stay opaque black, so any index of up to 8 bits is valid.
    std::vector<std::uint32_t> palette(256, 0xFF000000u);
    const bool vgaPalette = h.planes == 1 && h.bitsPerPixel == 8;
    if (vgaPalette) {
        if (data.size() < kVgaPaletteBytes || data[data.size() - kVgaPaletteBytes] != kVgaPaletteMarker) return std::nullopt;
        const std::uint8_t* p = data.data() + data.size() - kVgaPaletteBytes + 1;
        for (std::size_t i = 0; i < 256; ++i) palette[i] = rgbBytes(p[i * 3], p[i * 3 + 1], p[i * 3 + 2]);
        // The palette is cut off, or the line loop could take its bytes for pixel data.
        data = data.first(data.size() - kVgaPaletteBytes);
    } else if (h.planes == 1 && h.bitsPerPixel == 1) {
        palette[1] = 0xFFFFFFFFu;  // a bilevel page: 0 black, 1 white
    } else {
        const std::uint8_t* p = bytes.data() + kEgaPaletteOffset;
        for (std::size_t i = 0; i < kEgaPaletteEntries; ++i) palette[i] = rgbBytes(p[i * 3], p[i * 3 + 1], p[i * 3 + 2]);
    }

    // The decoded size must be what the data can give before anything is allocated for it.
    const std::size_t lineBytes = std::size_t{h.bytesPerLine} * h.planes;
    const std::uint64_t total = std::uint64_t{lineBytes} * static_cast<std::uint64_t>(h.height);
    // Two bytes of run-length data give at most 63, so 100 bytes can yield no more than 100 x 63 /
    // 2 + 1 = 3151. Stored data yields just its own size.
    const std::uint64_t deliverable = h.encoding == 1 ? std::uint64_t{data.size()} * kLongestPcxRun / 2 + 1 : data.size();
    if (total > deliverable) return std::nullopt;

    LoadedImage out;
    out.bitsPerPixel = h.planes == 1 && h.bitsPerPixel == 1 ? 1 : (h.planes == 1 ? 8 : 24);
    out.image = makeImage(h.width, h.height);
    if (out.image.empty()) return std::nullopt;

    std::vector<std::uint8_t> line(lineBytes);
    std::size_t at = 0;
    std::size_t runLeft = 0;  // a run may go on into the next line
    std::uint8_t runValue = 0;
    for (int y = 0; y < h.height; ++y) {
        std::size_t i = 0;
        while (i < lineBytes) {  // every pass without output consumes data: the loop ends
            if (h.encoding == 0) {
                if (at >= data.size()) return std::nullopt;
                line[i++] = data[at++];
                continue;
            }
            if (runLeft == 0) {
                if (at >= data.size()) return std::nullopt;
                const std::uint8_t b = data[at++];
                if ((b & kRunFlag) == kRunFlag) {
                    if (at >= data.size()) return std::nullopt;
                    // 0xC5 0x20 gives five bytes of 0x20. A plain value of 0xC0 or more has to be
                    // written as a run of one, such as 0xC1 0xFF, since it would otherwise be read
                    // as a count.
                    runLeft = b & kRunCountMask;
                    runValue = data[at++];
                    if (runLeft == 0) continue;  // an empty run gives nothing
                } else {
                    // A plain byte becomes a run of one, so both kinds share the output step
                    // below.
                    runLeft = 1;
                    runValue = b;
                }
            }
            line[i++] = runValue;
            --runLeft;
        }
        std::uint32_t* row = out.image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(h.width);
        const std::uint8_t* planes = line.data();
        for (int x = 0; x < h.width; ++x) {
            const auto ux = static_cast<std::size_t>(x);
            if (h.bitsPerPixel == 8 && h.planes >= 3) {
                // The red, green and blue planes follow each other at bytesPerLine intervals; a
                // fourth plane is unpacked with the line but not used.
                row[x] = rgbBytes(planes[ux], planes[h.bytesPerLine + ux], planes[2 * std::size_t{h.bytesPerLine} + ux]);
            } else if (h.planes == 1) {
                row[x] = palette[sampleOf(planes, x, h.bitsPerPixel)];
            } else {
                unsigned index = 0;
                // Plane p supplies bit p of the index: a pixel set in planes 0 and 2 alone gets
                // index 1 + 4 = 5.
                for (unsigned p = 0; p < h.planes; ++p) index |= sampleOf(planes + p * h.bytesPerLine, x, 1) << p;
                row[x] = palette[index];
            }
        }
    }
    return out;
}

}  // namespace platform::image
