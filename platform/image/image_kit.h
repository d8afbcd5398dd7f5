// The image kit: an image in memory, the system's image format numbers, the pixel operations that
// pictures need (light, quarter turn, mirror) and the codec interface that turns encoded bytes of a
// format into an image and back. No Qt here: a back end (qt_image_codec.h) implements the codec, and
// the program installs it where a module asks for one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform::image {

// Format numbers of the image kit (0: no format). Kept as the system numbers them.
namespace ImageType {
inline constexpr int Unknown = 0;
inline constexpr int Bmp = 1;
inline constexpr int Gif = 2;
inline constexpr int Jpeg = 3;
inline constexpr int Png = 4;
inline constexpr int Ico = 5;
inline constexpr int Tiff = 6;
inline constexpr int Tga = 7;
inline constexpr int Pcx = 8;
inline constexpr int Wbmp = 9;
inline constexpr int Wmf = 10;
inline constexpr int Jp2 = 11;
inline constexpr int Jpc = 12;
inline constexpr int Pgx = 13;
inline constexpr int Pnm = 14;
inline constexpr int Ras = 15;
inline constexpr int Mng = 17;
inline constexpr int Ska = 18;
inline constexpr int Raw = 19;
}  // namespace ImageType

// Largest image a decoder may produce (a 600-dpi page is about 35 M pixels).
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 26;

// Pixels 0xAARRGGBB, top row first, width x height of them. An image with no pixels is empty.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool empty() const { return width <= 0 || height <= 0 || pixels.empty(); }
    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
    bool operator==(const Image&) const = default;
};

// Grey levels 0 (black) to 255, top row first, width x height of them. Empty without levels.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> levels;

    bool empty() const { return width <= 0 || height <= 0 || levels.empty(); }
    bool operator==(const GreyImage&) const = default;
};

// An image as loaded, with the bit depth of the file's pixels (1 for a bilevel page, 8 for grey or a
// palette, 24 otherwise). A grey frame loaded to be kept grey has its levels in grey and no pixels in image.
struct LoadedImage {
    Image image;
    int bitsPerPixel = 24;
    GreyImage grey;
};

// A white image of that size; empty for a size that is not positive or above kMaxImagePixels.
Image makeImage(int width, int height, std::uint32_t fill = 0xFFFFFFFFu);

// Brightness -255..255 and contrast -100..100 applied to each colour channel; alpha kept.
// v' = clamp((v - 128) x (100 + contrast) / 100 + 128 + brightness), rounded half away from zero.
Image adjustLight(const Image& src, int brightness, int contrast);
// A quarter turn clockwise: width and height exchange.
Image rotateQuarter(const Image& src);
// Left and right exchanged.
Image mirror(const Image& src);

// Transparency flattened onto white: every pixel blended onto RGB(255, 255, 255) by its alpha, alpha
// becoming opaque. c' = (c x a + 255 x (255 - a)) / 255, rounded half up.
void flattenOntoWhite(Image& image);
// Twenty-four bits per pixel: the alpha of every pixel dropped (made opaque).
void dropAlpha(Image& image);

// Decodes and encodes by format number. Both fail (nullopt) on data they cannot handle; a decoder
// never produces more than kMaxImagePixels pixels and never reads past the bytes it is given.
class ImageCodec {
public:
    virtual ~ImageCodec() = default;
    // type 0 (or a type whose decoder refuses the bytes) lets the codec detect the format.
    virtual std::optional<Image> decode(std::span<const std::uint8_t> bytes, int type) const = 0;
    virtual std::optional<std::vector<std::uint8_t>> encode(const Image& image, int type) const = 0;
};

}  // namespace platform::image
