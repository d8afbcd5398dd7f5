#include "recognition/staff/staff_removal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"

namespace recognition {

namespace {

constexpr std::uint8_t kMarkBlack = 0xE0;  // not a line pixel, keep, value 32
constexpr std::uint8_t kMarkWhite = 0x40;
constexpr std::int32_t kFullCrossing = 32;
constexpr double kKernelSigmaPerThickness = 0.0004;  // of the 22.10 thickness: about 0.41 pixels per pixel

// Steps from the start row along (rowStep, columnStep) while the pixels are black, at most limit of them;
// outside the page is white.
inline std::int32_t walk(const PageImage& page, std::int32_t row, std::int32_t column, std::int32_t rowStep,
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

// The scaled reach of a walk of distance u (1 .. limit + 1).
inline std::int64_t walkScale(std::int32_t u, std::int32_t limit) {
    return RoundDiv(64 * static_cast<std::int64_t>(u) - 32, 2 * limit + 2);
}

inline std::int32_t crossingValue(std::int64_t U, std::int64_t V) {
    const std::int64_t p = U * V;
    const std::int64_t value = (p + (p < 0 ? -16 : 16)) / 32;
    return static_cast<std::int32_t>(std::min<std::int64_t>(kFullCrossing, value));
}

inline std::int32_t crossingExtent(const PageImage& page, std::int32_t row, std::int32_t column,
                                   std::int32_t direction, std::int32_t limit) {
    const std::int32_t u = walk(page, row, column, -1, -direction, limit);
    const std::int32_t v = walk(page, row, column, +1, +direction, limit);
    return crossingValue(walkScale(u, limit), walkScale(v, limit));
}

// crossingExtent with the scaled reaches of one staff's limit worked out once.
class CrossingMeter {
public:
    CrossingMeter(const PageImage& page, std::int32_t limit) : page_(page), limit_(limit) {
        for (std::int32_t u = 1; u <= std::max(limit + 1, 1); ++u) scale_.push_back(walkScale(u, limit));
    }
    std::int32_t operator()(std::int32_t row, std::int32_t column, std::int32_t direction) const {
        std::int32_t u, v;
        if (row > limit_ && column > limit_ && row + limit_ < page_.height - 1 && column + limit_ < page_.width - 1) {
            u = walkInside(row, column, -1, -direction);
            v = walkInside(row, column, +1, +direction);
        } else {
            u = walk(page_, row, column, -1, -direction, limit_);
            v = walk(page_, row, column, +1, +direction, limit_);
        }
        return crossingValue(scale_[static_cast<std::size_t>(u - 1)], scale_[static_cast<std::size_t>(v - 1)]);
    }

private:
    // walk for a start at least limit + 1 pixels inside the page: no test of the page's edges.
    std::int32_t walkInside(std::int32_t row, std::int32_t column, std::int32_t rowStep, std::int32_t columnStep) const {
        const std::uint32_t* bits = page_.row(row);
        const std::ptrdiff_t rowWords = static_cast<std::ptrdiff_t>(rowStep) * page_.stride;
        std::int32_t x = column;
        std::int32_t k = 0;
        for (; k < limit_; ++k) {
            bits += rowWords;
            x += columnStep;
            if (((bits[x >> 5] >> (x & 31)) & 1u) == 0) break;
        }
        return k + 1;
    }

    const PageImage& page_;
    std::int32_t limit_;
    std::vector<std::int64_t> scale_;
};

// Per group of 8 pixels (a byte of a row word, bit 0 leftmost) their 8 marks, first pixel in the low byte.
constexpr std::array<std::uint64_t, 256> kByteMarks = [] {
    std::array<std::uint64_t, 256> t{};
    for (std::uint32_t b = 0; b < 256; ++b)
        for (std::uint32_t j = 0; j < 8; ++j)
            t[b] |= static_cast<std::uint64_t>((b >> j) & 1 ? kMarkBlack : kMarkWhite) << (8 * j);
    return t;
}();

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
    return crossingExtent(ctx.page, row, column, direction, limit);
}

const char* RemoveStaffLines(RecognitionContext& ctx, std::int32_t) {
    PageImage& page = ctx.page;
    EngineCheck(!page.empty(), "staff removal without a page image");
    const std::int32_t w = page.width;
    const std::int32_t h = page.height;
    const DiscKernel kernel = BuildDiscKernel(ctx.LineThickness * kKernelSigmaPerThickness);
    std::int32_t radius = 0;
    for (const DiscKernelEntry& e : kernel.entries) radius = std::max({radius, std::abs(e.dy), std::abs(e.dx)});

    // Marks are kept only for the rows of the staves' line bands and the kernel's reach around them: every
    // pixel the sums below read lies there. The kept rows are stored one after the other, so that the rows
    // around a band pixel are neighbours in the store too.
    std::vector<std::int32_t> markRow(static_cast<std::size_t>(h), -1);
    for (std::int32_t staff = 0; staff < StaffCount(ctx); ++staff) {
        const StaffRecord& s = StaffAt(ctx, staff);
        const std::int64_t reach = s.LineThickness / 2 + 2 * static_cast<std::int64_t>(s.ThicknessSpread);
        for (std::int32_t k = 0; k < kStaffLines; ++k)
            for (std::int32_t x = std::max(s.FirstX, 0); x < std::min(s.EndX, w); ++x) {
                const std::int64_t c = s.LineY[static_cast<std::size_t>(k)][static_cast<std::size_t>(x)];
                const auto y0 = static_cast<std::int32_t>((c - reach + 512) >> 10);
                const auto y1 = static_cast<std::int32_t>((c + reach + 512) >> 10);
                if (std::max(y0, 0) >= std::min(y1, h)) continue;
                for (std::int32_t y = std::max(y0 - radius, 0); y < std::min(y1 + radius, h); ++y)
                    markRow[static_cast<std::size_t>(y)] = 0;
            }
    }
    std::size_t keptRows = 0;
    for (std::int32_t& r : markRow)
        if (r == 0) r = static_cast<std::int32_t>(keptRows++);
    std::unique_ptr<std::uint8_t[]> mark(new (std::nothrow) std::uint8_t[std::max<std::size_t>(keptRows, 1) * static_cast<std::size_t>(w)]);
    if (!mark) {
        if (ctx.AllocFailureHandler) ctx.AllocFailureHandler("pixel mark allocation failed");
        InternalFailure("pixel mark allocation failed");
    }
    auto markIndex = [&](std::int32_t x, std::int32_t y) {
        return static_cast<std::size_t>(markRow[static_cast<std::size_t>(y)]) * static_cast<std::size_t>(w) +
               static_cast<std::size_t>(x);
    };
    for (std::int32_t y = 0; y < h; ++y) {
        if (markRow[static_cast<std::size_t>(y)] < 0) continue;
        std::uint8_t* out = mark.get() + markIndex(0, y);
        const std::uint32_t* bits = page.row(y);
        std::int32_t x = 0;
        for (; x + 8 <= w; x += 8) {
            const std::uint64_t marks = kByteMarks[(bits[x >> 5] >> (x & 31)) & 0xFF];
            std::memcpy(out + x, &marks, sizeof marks);
        }
        for (; x < w; ++x) out[x] = page.black(x, y) ? kMarkBlack : kMarkWhite;
    }

    ctx.postStep(81);
    for (std::int32_t staff = 0; staff < StaffCount(ctx); ++staff) {
        const StaffRecord& s = StaffAt(ctx, staff);
        const std::int64_t reach = s.LineThickness / 2 + 2 * static_cast<std::int64_t>(s.ThicknessSpread);
        const std::int32_t limit = static_cast<std::int32_t>((s.Spacing / 10 + 2 * static_cast<std::int64_t>(s.ThicknessSpread) + 512) >> 10);
        const CrossingMeter crossing(page, limit);
        for (std::int32_t k = 0; k < kStaffLines; ++k)
            for (std::int32_t x = std::max(s.FirstX, 0); x < std::min(s.EndX, w); ++x) {
                const std::int64_t c = s.LineY[static_cast<std::size_t>(k)][static_cast<std::size_t>(x)];
                const auto y0 = static_cast<std::int32_t>((c - reach + 512) >> 10);
                const auto y1 = static_cast<std::int32_t>((c + reach + 512) >> 10);
                for (std::int32_t y = std::max(y0, 0); y < std::min(y1, h); ++y) {
                    if (!page.black(x, y)) continue;
                    std::int32_t v = 0;
                    for (std::int32_t dir = -1; dir <= 1 && v < kFullCrossing; ++dir)
                        v = std::max(v, crossing(y, x, dir));
                    EngineCheck(v >= 0 && v <= kMarkValueMask, "line-crossing value outside six bits");
                    mark[markIndex(x, y)] = static_cast<std::uint8_t>(v);
                }
            }
    }

    ctx.postStep(82);
    // The kernel as rows of weights over a run of columns each (zeros inside kept), with each row's start as
    // an offset in the mark store, for pixels whose whole disc lies on the page.
    struct KernelRow {
        std::int32_t dy = 0;
        std::ptrdiff_t offset = 0;
        std::size_t first = 0;  // into weights
        std::size_t count = 0;
    };
    std::vector<KernelRow> kernelRows;
    std::vector<std::int32_t> weights;
    for (std::int32_t dy = -radius; dy <= radius; ++dy) {
        std::int32_t dx0 = radius + 1, dx1 = -radius - 1;
        for (const DiscKernelEntry& e : kernel.entries)
            if (e.dy == dy) dx0 = std::min(dx0, e.dx), dx1 = std::max(dx1, e.dx);
        if (dx0 > dx1) continue;
        KernelRow row{dy, static_cast<std::ptrdiff_t>(dy) * w + dx0, weights.size(), static_cast<std::size_t>(dx1 - dx0 + 1)};
        weights.resize(weights.size() + row.count, 0);
        for (const DiscKernelEntry& e : kernel.entries)
            if (e.dy == dy) weights[row.first + static_cast<std::size_t>(e.dx - dx0)] += e.weight;
        kernelRows.push_back(row);
    }
    // Rows nearest the centre first, with what the rows after each one can add at most (every mark value is
    // at most kFullCrossing): most sums are decided before the outer rows.
    std::stable_sort(kernelRows.begin(), kernelRows.end(), [&](const KernelRow& a, const KernelRow& b) {
        return std::abs(a.dy) < std::abs(b.dy);
    });
    std::vector<std::int64_t> restMost(kernelRows.size(), 0);
    for (std::size_t k = kernelRows.size(); k-- > 1;) {
        std::int64_t rowWeight = 0;
        for (std::size_t i = 0; i < kernelRows[k].count; ++i) rowWeight += weights[kernelRows[k].first + i];
        restMost[k - 1] = restMost[k] + kFullCrossing * rowWeight;
    }
    const std::int64_t half = kFullCrossing * kernel.total;  // kept when twice the sum is above
    // The band pixels are the marks below kMarkNotLine; every other mark has that bit.
    constexpr std::uint64_t kNotLineBytes = 0x0101010101010101ull * kMarkNotLine;
    auto forEachBandPixel = [&](auto visit) {
        for (std::int32_t y = 0; y < h; ++y) {
            if (markRow[static_cast<std::size_t>(y)] < 0) continue;
            std::uint8_t* row = mark.get() + markIndex(0, y);
            std::int32_t x = 0;
            while (x < w) {
                if (x + 8 <= w) {
                    std::uint64_t marks;
                    std::memcpy(&marks, row + x, sizeof marks);
                    if ((marks & kNotLineBytes) == kNotLineBytes) {
                        x += 8;
                        continue;
                    }
                }
                if (!(row[x] & kMarkNotLine)) visit(x, y, row + x);
                ++x;
            }
        }
    };
    std::vector<std::uint8_t*> keep;
    forEachBandPixel([&](std::int32_t x, std::int32_t y, std::uint8_t* at) {
        std::int64_t sum = 0;
        if (y >= radius && x >= radius && y + radius < h && x + radius < w) {
            for (std::size_t k = 0; k < kernelRows.size(); ++k) {
                const KernelRow& row = kernelRows[k];
                const std::uint8_t* values = at + row.offset;
                const std::int32_t* rowWeights = weights.data() + row.first;
                std::int32_t rowSum = 0;  // at most 63 times the row's weights, each at most 1024
                for (std::size_t i = 0; i < row.count; ++i) rowSum += rowWeights[i] * (values[i] & kMarkValueMask);
                sum += rowSum;
                if (2 * sum > half || 2 * (sum + restMost[k]) <= half) break;  // decided
            }
        } else {
            for (const DiscKernelEntry& e : kernel.entries) {
                const std::int32_t yy = y + e.dy, xx = x + e.dx;
                if (yy < 0 || xx < 0 || yy >= h || xx >= w) continue;
                sum += static_cast<std::int64_t>(e.weight) * (mark[markIndex(xx, yy)] & kMarkValueMask);
            }
        }
        if (2 * sum > half) keep.push_back(at);
    });
    // The keep flags are set after all sums, so that a kept pixel does not change its neighbours' sums.
    for (std::uint8_t* at : keep) *at |= kMarkKeep;
    forEachBandPixel([&](std::int32_t x, std::int32_t y, const std::uint8_t* at) {
        if (!(*at & kMarkKeep)) page.setWhite(x, y);
    });
    return nullptr;
}

}  // namespace recognition
