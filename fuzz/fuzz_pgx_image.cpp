// PGX files come from anywhere: any bytes must fail cleanly or give an image within the kit's pixel limit whose size matches its
// pixels.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/image/pgx_image.h"
#include "platform/image/image_decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    platform::image::DetectOwnFormat(bytes);
    if (const auto loaded = platform::image::DecodePgx(bytes)) {
        const platform::image::Image& image = loaded->image;
        if (image.empty() || std::int64_t{image.width} * image.height > platform::image::kMaxImagePixels ||
            image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
            std::abort();
    }
    return 0;
}
