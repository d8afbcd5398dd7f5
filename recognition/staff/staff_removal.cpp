#include "recognition/staff/staff_removal.h"

#include <algorithm>
#include <cmath>

#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"

namespace recognition {

namespace {

constexpr std::uint8_t kMarkBlack = 0xE0;  // not a line pixel, keep, value 32
constexpr std::uint8_t kMarkWhite = 0x40;
constexpr std::int32_t kFullCrossing = 32;
constexpr double kKernelSigmaPerThickness = 0.0004;  // of the 22.10 thickness: about 0.41 pixels per pixel

std::int32_t walk(const PageImage& page, std::int32_t row, std::int32_t column, std::int32_t rowStep,
                  std::int32_t columnStep, std::int32_t limit) {
    std::int32_t k = 0;
    std::int32_t y = row + rowStep;
    std::int32_t x = column + columnStep;
    while (k < limit && page.blackAt(x, y)) {
        ++k;
        y += rowStep;
        x += columnStep;
    }
    return k + 1;  // distance from the start row to the row where the walk stopped
}

}  // namespace

DiscKernel BuildDiscKernel(double sigma) {
    DiscKernel kernel;
    if (sigma <= 0) return kernel;
    const auto R = static_cast<std::int32_t>(3 * sigma);
    const double norm = sigma * std::sqrt(2 * 3.14159265358979323846);
    for (std::int32_t i = -R; i <= R; ++i)
        for (std::int32_t j = -R; j <= R; ++j) {
            const auto w = static_cast<std::int32_t>(
                std::floor(1024.0 * std::exp(-(i * i + j * j) / (2 * sigma * sigma)) / norm + 0.5));
            if (w == 0) continue;
            kernel.entries.push_back({i, j, w});
            kernel.total += w;
        }
    return kernel;
}

std::int32_t CrossingExtent(const RecognitionContext& ctx, std::int32_t row, std::int32_t column,
                            std::int32_t direction, std::int32_t limit) {
    const std::int32_t u = walk(ctx.page, row, column, -1, -direction, limit);
    const std::int32_t v = walk(ctx.page, row, column, +1, +direction, limit);
    const std::int32_t e = 2 * limit + 2;
    const std::int64_t U = RoundDiv(64 * static_cast<std::int64_t>(u) - 32, e);
    const std::int64_t V = RoundDiv(64 * static_cast<std::int64_t>(v) - 32, e);
    const std::int64_t p = U * V;
    const std::int64_t value = (p + (p < 0 ? -16 : 16)) / 32;
    return static_cast<std::int32_t>(std::min<std::int64_t>(kFullCrossing, value));
}

const char* RemoveStaffLines(RecognitionContext& ctx, std::int32_t) {
    PageImage& page = ctx.page;
    EngineCheck(!page.empty(), "staff removal without a page image");
    const std::int32_t w = page.width;
    const std::int32_t h = page.height;
    std::vector<std::uint8_t> mark;
    try {
        mark.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    } catch (const std::bad_alloc&) {
        if (ctx.AllocFailureHandler) ctx.AllocFailureHandler("pixel mark allocation failed");
        InternalFailure("pixel mark allocation failed");
    }
    auto markAt = [&](std::int32_t x, std::int32_t y) -> std::uint8_t& {
        return mark[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
    };
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) markAt(x, y) = page.black(x, y) ? kMarkBlack : kMarkWhite;

    ctx.postStep(81);
    std::vector<std::int32_t> marked;  // pixel indexes of the band pixels
    for (std::int32_t staff = 0; staff < StaffCount(ctx); ++staff) {
        const StaffRecord& s = StaffAt(ctx, staff);
        const std::int64_t reach = s.LineThickness / 2 + 2 * static_cast<std::int64_t>(s.ThicknessSpread);
        const std::int32_t limit = static_cast<std::int32_t>((s.Spacing / 10 + 2 * static_cast<std::int64_t>(s.ThicknessSpread) + 512) >> 10);
        for (std::int32_t k = 0; k < kStaffLines; ++k)
            for (std::int32_t x = std::max(s.FirstX, 0); x < std::min(s.EndX, w); ++x) {
                const std::int64_t c = s.LineY[static_cast<std::size_t>(k)][static_cast<std::size_t>(x)];
                const auto y0 = static_cast<std::int32_t>((c - reach + 512) >> 10);
                const auto y1 = static_cast<std::int32_t>((c + reach + 512) >> 10);
                for (std::int32_t y = std::max(y0, 0); y < std::min(y1, h); ++y) {
                    if (!page.black(x, y)) continue;
                    std::int32_t v = 0;
                    for (std::int32_t dir = -1; dir <= 1; ++dir) v = std::max(v, CrossingExtent(ctx, y, x, dir, limit));
                    EngineCheck(v >= 0 && v <= kMarkValueMask, "line-crossing value outside six bits");
                    markAt(x, y) = static_cast<std::uint8_t>(v);
                    marked.push_back(y * w + x);
                }
            }
    }

    ctx.postStep(82);
    const DiscKernel kernel = BuildDiscKernel(ctx.LineThickness * kKernelSigmaPerThickness);
    std::vector<std::int32_t> keep;
    for (std::int32_t index : marked) {
        const std::int32_t y = index / w;
        const std::int32_t x = index % w;
        if (markAt(x, y) & kMarkNotLine) continue;
        std::int64_t sum = 0;
        for (const DiscKernelEntry& e : kernel.entries) {
            const std::int32_t yy = y + e.dy, xx = x + e.dx;
            if (yy < 0 || xx < 0 || yy >= h || xx >= w) continue;
            sum += static_cast<std::int64_t>(e.weight) * (markAt(xx, yy) & kMarkValueMask);
        }
        if (2 * sum > kFullCrossing * kernel.total) keep.push_back(index);
    }
    // The keep flags are set after all sums, so that a kept pixel does not change its neighbours' sums.
    for (std::int32_t index : keep) mark[static_cast<std::size_t>(index)] |= kMarkKeep;
    for (std::int32_t index : marked) {
        const std::int32_t y = index / w;
        const std::int32_t x = index % w;
        if (markAt(x, y) < kMarkNotLine) page.setWhite(x, y);
    }
    return nullptr;
}

}  // namespace recognition
