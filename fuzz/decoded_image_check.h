// The check of the image decoders' fuzz targets: an image, when one comes out, lies within the kit's pixel
// limit and its pixels match its size.
#pragma once

#include <cstdlib>
#include <optional>

#include "platform/image/image_kit.h"

inline void checkDecodedImage(const std::optional<platform::image::LoadedImage>& loaded) {
    if (!loaded) return;
    const platform::image::Image& image = loaded->image;
    if (image.empty() || std::int64_t{image.width} * image.height > platform::image::kMaxImagePixels ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        std::abort();
}
