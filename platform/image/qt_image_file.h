// Image files by format number and frame over Qt's image plugins: load (a frame of a multi-frame file),
// count frames, save. PCX, Sun raster, PGX and JPEG 2000 go to the kit's own decoders
// (image_decoders.h); formats without a decoder fail cleanly.
#pragma once

#include <optional>
#include <string>

#include "platform/image/image_kit.h"

namespace platform::image {

// Frame `frame` (0-based) of the file at path, read as format `type`; when the file is not of that format
// its content decides. nullopt when it cannot be read, has no such frame or is larger than kMaxImagePixels.
std::optional<LoadedImage> LoadImageFile(const std::string& path, int type, int frame = 0);
// As LoadImageFile, but a frame of 8-bit grey pixels comes as its levels alone (LoadedImage::grey, the
// image left empty): a quarter of the memory of 32-bit pixels.
std::optional<LoadedImage> LoadImageFileKeepingGrey(const std::string& path, int type, int frame = 0);
// Frames of the file (1 for a single image); 0 when it cannot be read.
int ImageFrameCount(const std::string& path, int type);
// Writes the image in format type (bmp, jpeg, png, tiff ...); false when it could not be written.
bool SaveImageFile(const std::string& path, const Image& image, int type);

}  // namespace platform::image
