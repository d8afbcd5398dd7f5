// Device-independent bitmaps in memory, the form in which a scanner hands over a page: a bitmap information
// header (40 bytes, or one of the longer later headers), the bit masks of a bit-field bitmap, the colour table
// and then the pixel rows, bottom row first unless the height is negative, each padded to 4 bytes.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "platform/image/image_kit.h"

namespace platform::image {

inline constexpr std::size_t kDibHeaderBytes = 40;

// An image made from a copy of the DIB: 1, 4 and 8 bits through the colour table, 16 and 32 bits plain
// (5-5-5 and 8-8-8) or with bit masks, 24 bits. nullopt for a compressed or cut DIB, a size that is not
// positive or above kMaxImagePixels, and a table or rows the bytes do not hold.
std::optional<LoadedImage> ImageFromDib(std::span<const std::uint8_t> dib);

// The image as a DIB of 24 bits (alpha dropped), 8 bits (a grey table of 256 entries) or 1 bit (black and
// white, a pixel of grey level below 128 black); empty for an empty image or another depth.
std::vector<std::uint8_t> DibFromImage(const Image& image, int bitsPerPixel = 24);

}  // namespace platform::image
