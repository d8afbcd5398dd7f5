// DIBs come from scanner back ends: any bytes must fail cleanly or give a sound image.
#include <cstdint>
#include <span>

#include "fuzz/decoded_image_check.h"
#include "platform/image/dib.h"
#include "platform/image/image_decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    platform::image::DetectOwnFormat(bytes);
    checkDecodedImage(platform::image::ImageFromDib(bytes));
    return 0;
}
