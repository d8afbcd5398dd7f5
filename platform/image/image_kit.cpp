/*
 * Creates images and changes their light, orientation and transparency, one 0xAARRGGBB pixel at a
 * time. The light, turn and mirror functions return a new image and leave the source as it was,
 * whereas flattenOntoWhite and dropAlpha work in place.
 */
#include "platform/image/image_kit.h"

#include <algorithm>

#include "platform/core/rounding.h"
#include "platform/image/pixel_channel.h"

namespace platform::image {

namespace {

constexpr int kMidLevel = 128;
constexpr int kPercent = 100;

}  // namespace

Image makeImage(int width, int height, std::uint32_t fill) {
    Image image;
    // The product is taken in 64 bits, since two large int sizes could overflow before the limit
    // is tested.
    if (width <= 0 || height <= 0 || std::int64_t{width} * height > kMaxImagePixels) return image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
    return image;
}

Image adjustLight(const Image& src, int brightness, int contrast) {
    std::uint8_t table[256];
    for (int v = 0; v < 256; ++v) {
        // The result depends on the channel value alone, so 256 table entries serve all pixels.
        // With contrast 50 and brightness 10, level 200 gives 72 x 150 / 100 = 108, then 108 + 128
        // + 10 = 246.
        const int scaled = static_cast<int>(platform::divRoundHalfAway((v - kMidLevel) * (kPercent + contrast), kPercent));
        table[v] = static_cast<std::uint8_t>(std::clamp(scaled + kMidLevel + brightness, 0, 255));
    }
    Image out = src;
    for (std::uint32_t& p : out.pixels) {
        p = (p & 0xFF000000u) | (std::uint32_t{table[channel(p, 16)]} << 16) |
            (std::uint32_t{table[channel(p, 8)]} << 8) | table[channel(p, 0)];
    }
    return out;
}

Image rotateQuarter(const Image& src) {
    if (src.empty()) return src;
    Image out;
    out.width = src.height;
    out.height = src.width;
    out.pixels.resize(src.pixels.size());
    // Source (x, y) goes to (height - 1 - y, x).
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x)
            out.pixels[static_cast<std::size_t>(x) * static_cast<std::size_t>(out.width) +
                       static_cast<std::size_t>(src.height - 1 - y)] = src.at(x, y);
    return out;
}

Image mirror(const Image& src) {
    Image out = src;
    for (int y = 0; y < out.height; ++y) {
        auto row = out.pixels.begin() + static_cast<std::ptrdiff_t>(y) * out.width;
        std::reverse(row, row + out.width);
    }
    return out;
}

void flattenOntoWhite(Image& image) {
    for (std::uint32_t& p : image.pixels) {
        const std::uint32_t a = p >> 24;
        // Opaque pixels would come out unchanged, so they skip the blend.
        if (a == 0xFF) continue;
        std::uint32_t out = 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8) {
            const std::uint32_t c = (p >> shift) & 0xFF;
            // Adding 127 before the division rounds to nearest: black at alpha 128 gives (0 +
            // 32385 + 127) / 255 = 127.
            const std::uint32_t blended = (c * a + 255 * (255 - a) + 127) / 255;
            out |= blended << shift;
        }
        p = out;
    }
}

void dropAlpha(Image& image) {
    // The colour stays as stored, with no blending, so a fully transparent pixel shows whatever
    // colour it held.
    for (std::uint32_t& p : image.pixels) p |= 0xFF000000u;
}

}  // namespace platform::image
