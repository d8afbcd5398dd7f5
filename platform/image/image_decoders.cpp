/*
 * Ties format numbers to the kit's own decoder functions and works out a number from the first
 * bytes of data that comes without one. The same five formats appear in all three functions, so a
 * number that DetectOwnFormat finds can go straight to DecodeOwnFormat.
 */
#include "platform/image/image_decoders.h"

#include "platform/image/jpeg2000_image.h"
#include "platform/image/pcx_image.h"
#include "platform/image/pgx_image.h"
#include "platform/image/sun_raster_image.h"

namespace platform::image {

bool HasOwnDecoder(int type) {
    return type == ImageType::Pcx || type == ImageType::Jp2 || type == ImageType::Jpc || type == ImageType::Pgx ||
           type == ImageType::Ras;
}

int DetectOwnFormat(std::span<const std::uint8_t> bytes) {
    if (LooksLikeJp2(bytes)) return ImageType::Jp2;
    if (LooksLikeJpegCodeStream(bytes)) return ImageType::Jpc;
    if (LooksLikeSunRaster(bytes)) return ImageType::Ras;
    if (LooksLikePgx(bytes)) return ImageType::Pgx;
    // PCX comes last: its test is the weakest, and run earlier it could claim bytes that carry
    // another format's signature.
    if (LooksLikePcx(bytes)) return ImageType::Pcx;
    return ImageType::Unknown;
}

std::optional<LoadedImage> DecodeOwnFormat(std::span<const std::uint8_t> bytes, int type) {
    switch (type) {
    case ImageType::Pcx: return DecodePcx(bytes);
    case ImageType::Jp2:
    case ImageType::Jpc: return DecodeJpeg2000(bytes);
    case ImageType::Pgx: return DecodePgx(bytes);
    case ImageType::Ras: return DecodeSunRaster(bytes);
    default: return std::nullopt;
    }
}

}  // namespace platform::image
