// Recolouring of bitmaps whose background is drawn in pure blue RGB(0, 0, 255): the pictures of lists and
// menus are drawn on that colour and take the background of the control that shows them.
#pragma once

#include <cstdint>
#include <span>

#include "platform/image/image_kit.h"

namespace platform::image {

// A colour as the system stores it: 0x00BBGGRR.
inline constexpr std::uint32_t kPureBlueColorRef = 0x00FF0000u;

// Every pixel (0xAARRGGBB) of the row that is exactly pure blue, whatever its alpha, becomes the colour
// (opaque); pure blue itself changes nothing.
void ReplaceBlueInPixels(std::span<std::uint32_t> pixels, std::uint32_t colorRef);
// The same over every row of the bitmap.
void ReplaceBlueInBitmap(Image& bitmap, std::uint32_t colorRef);

}  // namespace platform::image
