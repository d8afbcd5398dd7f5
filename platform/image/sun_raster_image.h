// Sun raster images: 1, 8, 24 and 32 bits per pixel, with or without a colour map, stored or
// byte-run encoded.
#pragma once

#include <optional>
#include <span>

#include "platform/image/image_kit.h"

namespace platform::image {

// Whether the bytes start with a Sun raster header (its magic number).
bool LooksLikeSunRaster(std::span<const std::uint8_t> bytes);
// The image of a Sun raster file; nullopt for bytes that are not one, are cut short or would exceed
// kMaxImagePixels.
std::optional<LoadedImage> DecodeSunRaster(std::span<const std::uint8_t> bytes);

}  // namespace platform::image
