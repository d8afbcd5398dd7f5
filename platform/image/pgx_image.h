// PGX images: one grey component of 1 to 32 bits per sample, signed or not, in either byte order (the test
// image format of JPEG 2000). Samples are scaled to 8-bit grey.
#pragma once

#include <optional>
#include <span>

#include "platform/image/image_kit.h"

namespace platform::image {

// Whether the bytes start like a PGX header ("PG", then the byte order).
bool LooksLikePgx(std::span<const std::uint8_t> bytes);
// The image of a PGX file; nullopt for bytes that are not one, are cut short or would exceed kMaxImagePixels.
std::optional<LoadedImage> DecodePgx(std::span<const std::uint8_t> bytes);

}  // namespace platform::image
