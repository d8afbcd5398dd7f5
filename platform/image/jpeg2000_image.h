// JPEG 2000 images through libopenjp2: a JP2 box file or a bare code stream, told apart by their content.
// Grey, grey with alpha, colour (RGB, or YCC turned into RGB) and colour with alpha, at any precision
// (scaled to 8 bits) and with subsampled components.
#pragma once

#include <optional>
#include <span>

#include "platform/image/image_kit.h"

namespace platform::image {

// Whether the bytes start with the JP2 signature box.
bool LooksLikeJp2(std::span<const std::uint8_t> bytes);
// Whether the bytes start with a code stream (start of code stream, then the image size marker).
bool LooksLikeJpegCodeStream(std::span<const std::uint8_t> bytes);
// The first image of a JP2 file or code stream; nullopt for bytes that are neither, are cut short, hold
// more than four components or would exceed kMaxImagePixels.
std::optional<LoadedImage> DecodeJpeg2000(std::span<const std::uint8_t> bytes);

}  // namespace platform::image
