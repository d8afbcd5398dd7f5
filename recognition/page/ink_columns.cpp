#include "recognition/page/ink_columns.h"

#include <algorithm>
#include <new>

#include "recognition/frame/recognition_context.h"

namespace recognition {

namespace {

// Bit c of word r becomes bit r of word c.
void transpose(std::uint64_t* a) {
    std::uint64_t m = 0x00000000FFFFFFFFull;
    for (int j = 32; j != 0; j >>= 1, m ^= m << j) {
        for (int k = 0; k < 64; k = ((k | j) + 1) & ~j) {
            const std::uint64_t t = ((a[k] >> j) ^ a[k | j]) & m;
            a[k] ^= t << j;
            a[k | j] ^= t;
        }
    }
}

}  // namespace

InkColumns::InkColumns(RecognitionContext& ctx, bool spread) : width_(ctx.page.width), height_(ctx.page.height) {
    const PageImage& page = ctx.page;
    if (page.empty() || width_ <= 0) {
        width_ = height_ = 0;
        return;
    }
    const std::int32_t bands = (height_ + 63) / 64;
    const std::int32_t chunks = (width_ + 2 + 63) / 64;  // 64 stored columns each
    columns_ = static_cast<std::size_t>(chunks) * 64;
    try {
        bits_.assign(columns_ * static_cast<std::size_t>(bands), 0);
    } catch (const std::bad_alloc&) {
        if (ctx.AllocFailureHandler) ctx.AllocFailureHandler("ink column allocation failed");
        InternalFailure("ink column allocation failed");
    }
    for (std::int32_t band = 0; band < bands; ++band) {
        std::uint64_t* out = bits_.data() + columns_ * static_cast<std::size_t>(band);
        const std::int32_t rows = std::min(64, height_ - band * 64);
        // Word r of block k first holds row r of the band, stored columns 64k .. 64k + 63. Stored column i is
        // page column i - 1: bit i holds ink at page column i - 1, spread at i - 2, i - 1 or i.
        for (std::int32_t r = 0; r < rows; ++r) {
            const std::uint32_t* row = page.row(band * 64 + r);
            std::uint64_t previous = 0;
            for (std::int32_t k = 0; k < chunks; ++k) {
                const std::int32_t w = 2 * k;
                std::uint64_t word = w < page.stride ? row[w] : 0;
                if (w + 1 < page.stride) word |= static_cast<std::uint64_t>(row[w + 1]) << 32;
                std::uint64_t bits = (word << 1) | (previous >> 63);
                if (spread) bits |= word | (word << 2) | (previous >> 62);
                out[static_cast<std::size_t>(k) * 64 + static_cast<std::size_t>(r)] = bits;
                previous = word;
            }
        }
        for (std::int32_t k = 0; k < chunks; ++k) {
            std::uint64_t* block = out + static_cast<std::size_t>(k) * 64;
            if (std::any_of(block, block + 64, [](std::uint64_t v) { return v != 0; })) transpose(block);
        }
    }
}

std::uint64_t InkColumns::anyColumn(std::int32_t x0, std::int32_t x1, std::int32_t band) const {
    if (x1 < -1 || x0 > width_) return 0;
    const auto first = static_cast<std::size_t>(std::max(x0, -1) + 1);
    const auto last = static_cast<std::size_t>(std::min(x1, width_) + 1);
    const std::uint64_t* words = bits_.data() + static_cast<std::size_t>(band) * columns_;
    // Four words at a time into separate sums, so that the loads do not wait on one another.
    std::uint64_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
    std::size_t c = first;
    for (; c + 3 <= last; c += 4) {
        a0 |= words[c];
        a1 |= words[c + 1];
        a2 |= words[c + 2];
        a3 |= words[c + 3];
    }
    for (; c <= last; ++c) a0 |= words[c];
    return (a0 | a1) | (a2 | a3);
}

}  // namespace recognition
