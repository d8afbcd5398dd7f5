// The kit's own decoders, for the formats that Qt has no plugin for: PCX (8), JPEG 2000 as a JP2 file (11) or
// a code stream (12), PGX (13) and Sun raster (15). Each is bounded by kMaxImagePixels and the bytes given.
#pragma once

#include <optional>
#include <span>

#include "platform/image/image_kit.h"

namespace platform::image {

// Whether a format number is read by the decoders here.
bool HasOwnDecoder(int type);
// The format number of bytes that one of the decoders here recognises by their start; 0 for none.
// PCX has no magic number and is told by its header fields only.
int DetectOwnFormat(std::span<const std::uint8_t> bytes);
// The image of the bytes read as format `type`; the two JPEG 2000 numbers both take either form. nullopt
// for other formats and for bytes the decoder refuses.
std::optional<LoadedImage> DecodeOwnFormat(std::span<const std::uint8_t> bytes, int type);

}  // namespace platform::image
