#include "platform/image/sun_raster_image.h"

#include <algorithm>
#include <vector>

#include "platform/core/byte_stream.h"

namespace platform::image {

namespace {

constexpr std::uint32_t kMagic = 0x59A66A95u;
// Kinds of raster data.
constexpr std::uint32_t kOldType = 0;
constexpr std::uint32_t kStandardType = 1;
constexpr std::uint32_t kByteEncodedType = 2;
constexpr std::uint32_t kRgbType = 3;  // colour samples in R, G, B order instead of B, G, R
// Kinds of colour map.
constexpr std::uint32_t kNoMap = 0;
constexpr std::uint32_t kEqualRgbMap = 1;  // all reds, then all greens, then all blues
constexpr std::uint32_t kRawMap = 2;       // bytes of no fixed meaning: skipped
constexpr std::uint8_t kRunEscape = 0x80;  // 0x80 0: one 0x80; 0x80 n v: n + 1 bytes v
constexpr std::uint64_t kLongestSunRun = 256;
constexpr std::size_t kMaxMapEntries = 256;

bool readMagic(ByteReader& in) { return in.u32be() == kMagic && in.ok(); }

std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }

// The raster bytes, decoded from byte runs where the file encodes them; runs go on across rows and a
// run longer than what is left is cut.
class RasterBytes {
public:
    RasterBytes(std::span<const std::uint8_t> data, bool encoded) : data_(data), encoded_(encoded) {}
    bool next(std::uint8_t& value) {
        if (!encoded_) {
            if (at_ >= data_.size()) return false;
            value = data_[at_++];
            return true;
        }
        if (runLeft_ == 0) {
            if (at_ >= data_.size()) return false;
            const std::uint8_t b = data_[at_++];
            if (b != kRunEscape) {
                value = b;
                return true;
            }
            if (at_ >= data_.size()) return false;
            const std::uint8_t count = data_[at_++];
            if (count == 0) {
                value = kRunEscape;
                return true;
            }
            if (at_ >= data_.size()) return false;
            runValue_ = data_[at_++];
            runLeft_ = std::size_t{count} + 1;
        }
        --runLeft_;
        value = runValue_;
        return true;
    }

private:
    std::span<const std::uint8_t> data_;
    bool encoded_;
    std::size_t at_ = 0;
    std::size_t runLeft_ = 0;
    std::uint8_t runValue_ = 0;
};

}  // namespace

bool LooksLikeSunRaster(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    return readMagic(in);
}

std::optional<LoadedImage> DecodeSunRaster(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    if (!readMagic(in)) return std::nullopt;
    const std::uint32_t width = in.u32be();
    const std::uint32_t height = in.u32be();
    const std::uint32_t depth = in.u32be();
    in.u32be();  // length of the raster data: 0 in old files, not needed
    const std::uint32_t type = in.u32be();
    const std::uint32_t mapType = in.u32be();
    const std::uint32_t mapLength = in.u32be();
    if (in.failed() || width == 0 || height == 0) return std::nullopt;
    if (depth != 1 && depth != 8 && depth != 24 && depth != 32) return std::nullopt;
    if (type != kOldType && type != kStandardType && type != kByteEncodedType && type != kRgbType) return std::nullopt;
    if (mapType != kNoMap && mapType != kEqualRgbMap && mapType != kRawMap) return std::nullopt;
    if (std::uint64_t{width} * height > static_cast<std::uint64_t>(kMaxImagePixels)) return std::nullopt;
    if (mapLength > in.remaining()) return std::nullopt;

    std::vector<std::uint32_t> map;
    const std::span<const std::uint8_t> mapBytes = in.view(mapLength);
    if (mapType == kEqualRgbMap && depth <= 8) {
        const std::size_t entries = std::min<std::size_t>(mapLength / 3, kMaxMapEntries);
        map.resize(entries);
        for (std::size_t i = 0; i < entries; ++i)
            map[i] = rgb(mapBytes[i], mapBytes[mapLength / 3 + i], mapBytes[2 * (mapLength / 3) + i]);
    }

    // Rows are padded to 16 bits; the data must be able to give them all before the image is made.
    const std::uint64_t rowBytes = (std::uint64_t{width} * depth + 15) / 16 * 2;
    const std::uint64_t total = rowBytes * height;
    const bool encoded = type == kByteEncodedType;
    const std::uint64_t deliverable = encoded ? std::uint64_t{in.remaining()} * kLongestSunRun / 3 + 2 : in.remaining();
    if (total > deliverable) return std::nullopt;

    LoadedImage out;
    out.bitsPerPixel = depth == 1 ? 1 : depth == 8 ? 8 : 24;
    out.image = makeImage(static_cast<int>(width), static_cast<int>(height));
    if (out.image.empty()) return std::nullopt;
    const auto colourOf = [&](std::uint8_t index) -> std::uint32_t {
        if (index < map.size()) return map[index];
        if (!map.empty()) return 0xFF000000u;
        if (depth == 1) return index ? 0xFF000000u : 0xFFFFFFFFu;  // a set bit is black
        return rgb(index, index, index);
    };

    RasterBytes raster(in.view(in.remaining()), encoded);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint8_t& b : row)
            if (!raster.next(b)) return std::nullopt;
        std::uint32_t* pixels = out.image.pixels.data() + static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x) {
            switch (depth) {
            case 1: pixels[x] = colourOf(static_cast<std::uint8_t>((row[x / 8] >> (7 - x % 8)) & 1)); break;
            case 8: pixels[x] = colourOf(row[x]); break;
            default: {
                const std::uint8_t* p = row.data() + x * (depth / 8) + (depth == 32 ? 1 : 0);  // 32 bits: a pad byte first
                pixels[x] = type == kRgbType ? rgb(p[0], p[1], p[2]) : rgb(p[2], p[1], p[0]);
                break;
            }
            }
        }
    }
    return out;
}

}  // namespace platform::image
