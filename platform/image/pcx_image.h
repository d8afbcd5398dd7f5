// PCX (ZSoft Paintbrush) images: 1-bit pages, 16-colour planes, 256-colour palettes and 24-bit colour,
// run-length encoded or stored.
#pragma once

#include <optional>
#include <span>

#include "platform/image/image_kit.h"

namespace platform::image {

// Whether the bytes start like a PCX file (header fields in range; the pixels are not looked at).
bool LooksLikePcx(std::span<const std::uint8_t> bytes);
// The image of a PCX file; nullopt for bytes that are not one, are cut short or would exceed kMaxImagePixels.
std::optional<LoadedImage> DecodePcx(std::span<const std::uint8_t> bytes);

}  // namespace platform::image
