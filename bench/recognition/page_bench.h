// Shared by the page benchmarks: the engraved pages of ../shared/omr-dev as 1-bpp source images, and a
// digest of result records so that a change made for speed can be checked to leave them as they were.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "recognition/frame/recognition_context.h"
#include "recognition/tests/omr_pages.h"

namespace recognition::bench {

// A loaded page as the 1-bpp source image the engine reads at step 1.
struct SourcePage {
    std::vector<std::uint8_t> pixels;
    SourceImage image;
    std::vector<testing::TruthSystem> truth;
};

inline std::unique_ptr<SourcePage> MakeSource(const testing::OmrPage& page) {
    RecognitionContext ctx;
    if (!testing::LoadOmrPage(page.imagePath, ctx)) return nullptr;
    auto source = std::make_unique<SourcePage>();
    const std::int32_t w = ctx.page.width, h = ctx.page.height;
    const std::size_t rowBytes = SourceRowBytes(w);
    source->pixels.assign(rowBytes * static_cast<std::size_t>(h), 0);
    for (std::int32_t y = 0; y < h; ++y) {
        std::uint8_t* row = source->pixels.data() + rowBytes * static_cast<std::size_t>(h - 1 - y);  // bottom-up
        for (std::int32_t x = 0; x < w; ++x)
            if (ctx.page.black(x, y)) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
    source->image.width = w;
    source->image.height = h;
    source->image.palette[0] = {255, 255, 255};
    source->image.palette[1] = {0, 0, 0};
    source->image.pixels = source->pixels;
    source->truth = testing::ReadTruthSystems(page.truthPath);
    return source;
}

// FNV-1a over records made of 32-bit fields without padding.
class Digest {
public:
    template <typename T>
    void add(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
        for (std::size_t i = 0; i < sizeof(T); ++i) hash_ = (hash_ ^ bytes[i]) * 1099511628211ULL;
    }
    template <typename T>
    void addAll(const std::vector<T>& values) {
        add(values.size());
        for (const T& v : values) add(v);
    }
    // 48 bits: exact in a benchmark counter.
    double value() const { return static_cast<double>(hash_ >> 16); }

private:
    std::uint64_t hash_ = 14695981039346656037ULL;
};

}  // namespace recognition::bench
