/*
 * Recolours pure blue pixels in place; the bitmap form passes its whole pixel array to the span
 * form.
 */
#include "platform/image/bitmap_colours.h"

namespace platform::image {

namespace {
constexpr std::uint32_t kOpaque = 0xFF000000u;
constexpr std::uint32_t kBlue = 0x000000FFu;  // RGB(0, 0, 255) in 0xAARRGGBB, alpha left out
}  // namespace

void ReplaceBlueInPixels(std::span<std::uint32_t> pixels, std::uint32_t colorRef) {
    if (colorRef == kPureBlueColorRef) return;
    // A COLORREF has red in its lowest byte, a pixel has blue there, so the outer channels change
    // places: 0x00112233 becomes 0xFF332211.
    const std::uint32_t r = colorRef & 0xFFu;
    const std::uint32_t g = (colorRef >> 8) & 0xFFu;
    const std::uint32_t b = (colorRef >> 16) & 0xFFu;
    const std::uint32_t replacement = kOpaque | (r << 16) | (g << 8) | b;
    for (std::uint32_t& pixel : pixels)
        if ((pixel & ~kOpaque) == kBlue) pixel = replacement;
}

void ReplaceBlueInBitmap(Image& bitmap, std::uint32_t colorRef) {
    if (bitmap.empty()) return;
    ReplaceBlueInPixels(bitmap.pixels, colorRef);
}

}  // namespace platform::image
