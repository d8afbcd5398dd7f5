// PNG files of 8-bit grey pixels, the form of most grey page images, decoded straight into their levels
// with libpng: no image plugins to load and no copy of the frame.
#pragma once

#include <optional>
#include <string>

#include "platform/image/image_kit.h"

namespace platform::image {

// True when the file at path begins with the PNG signature.
bool HasPngSignature(const std::string& path);

// The levels of a PNG file of 8-bit grey pixels, not interlaced and without a transparent level; nullopt for
// any other file, for one that is cut short or damaged and for one above kMaxImagePixels. Such files are for
// the general reader, which decides what can be made of them.
std::optional<GreyImage> ReadGreyPng(const std::string& path);

}  // namespace platform::image
