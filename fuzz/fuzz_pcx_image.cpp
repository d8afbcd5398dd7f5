// PCX files come from anywhere (scans saved by other programs): any bytes must fail cleanly or give a sound image.
#include <cstdint>
#include <span>

#include "fuzz/decoded_image_check.h"
#include "platform/image/pcx_image.h"
#include "platform/image/image_decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    platform::image::DetectOwnFormat(bytes);
    checkDecodedImage(platform::image::DecodePcx(bytes));
    return 0;
}
