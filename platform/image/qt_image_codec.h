// The image kit's codec over Qt's image plugins (bmp, gif, ico, jpeg, mng, pbm/pgm/ppm, png, tga,
// tiff, wbmp), and the kit's own decoders for PCX, JPEG 2000, PGX and Sun raster (decoding only). WMF, SKA
// and camera raw fail cleanly.
#pragma once

#include "platform/image/image_kit.h"

namespace platform::image {

class QtImageCodec : public ImageCodec {
public:
    std::optional<Image> decode(std::span<const std::uint8_t> bytes, int type) const override;
    std::optional<std::vector<std::uint8_t>> encode(const Image& image, int type) const override;
};

// The Qt plugin name of a format number; null when Qt has none.
const char* qtFormatName(int type);

}  // namespace platform::image
