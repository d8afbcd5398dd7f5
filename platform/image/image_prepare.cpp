/*
 * Scales images, corrects their gamma, measures their grey levels and reduces them to one bit per
 * pixel. A histogram from greyHistogram feeds otsuThreshold and paperLevel; a paper level is what
 * thinLineLevel measures against, and a threshold fits reduceToOneBit directly, since both count
 * levels strictly below it as ink. Colour and grey images share the same templates through a small
 * level function, with colour pixels converted by greyOf. Grey images take a faster path in the
 * reduction where SSE2 is available.
 */
#include "platform/image/image_prepare.h"

#include <algorithm>
#include <array>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/image/pixel_channel.h"

namespace platform::image {

namespace {

constexpr int kFixedShift = 16;  // bilinear weights in 16.16
constexpr std::int64_t kFixedOne = std::int64_t{1} << kFixedShift;
constexpr int kLevels = 256;
constexpr int kSingleLevelThreshold = 128;

// Source coordinate of a destination pixel centre in 16.16, clamped to the first and last pixel.
std::int64_t sourceCoordinate(int d, int srcSize, int dstSize) {
    // Pixel centres are matched, (d + 0.5) x src / dst - 0.5, so the picture does not shift. From
    // 4 pixels to 2, d = 0 gives 0.5, halfway between pixels 0 and 1; from 2 to 4 it gives -0.25,
    // which is clamped to 0.
    const std::int64_t c = ((2 * std::int64_t{d} + 1) * srcSize * kFixedOne) / (2 * std::int64_t{dstSize}) - kFixedOne / 2;
    return std::clamp<std::int64_t>(c, 0, (std::int64_t{srcSize} - 1) * kFixedOne);
}

// greyLevel, with a grey pixel (red, green and blue alike, as every pixel of a grey page) taken at once: the
// three weights add up to 1000, so its level is its value.
inline std::uint8_t greyOf(std::uint32_t argb) {
    const std::uint32_t blue = argb & 0xFFu;
    // Bits 8 to 23 hold green and red, and blue x 0x0101 puts blue in both places, so one compare
    // tests all three channels. Alpha plays no part.
    if (((argb >> 8) & 0xFFFFu) == blue * 0x0101u) return static_cast<std::uint8_t>(blue);
    return greyLevel(argb);
}

}  // namespace

// Each result pixel blends the four source pixels around its mapped centre, whatever the scale, so
// shrinking to less than half leaves some source pixels unread. A bad size or an empty source
// gives an empty image.
Image resampleBilinear(const Image& src, int width, int height) {
    if (src.empty() || width < 1 || height < 1 || std::int64_t{width} * height > kMaxImagePixels) return {};
    Image dst = makeImage(width, height);
    if (dst.empty()) return {};
    // The columns map alike in every row, so their two source positions and weight are worked out
    // once.
    std::vector<int> x0(static_cast<std::size_t>(width)), x1(static_cast<std::size_t>(width));
    std::vector<std::int64_t> fx(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        const std::int64_t c = sourceCoordinate(x, src.width, width);
        const auto i = static_cast<std::size_t>(x);
        x0[i] = static_cast<int>(c >> kFixedShift);
        // In the last column there is no right neighbour; the clamped coordinate has fraction 0
        // there, so reading the same pixel twice changes nothing.
        x1[i] = std::min(x0[i] + 1, src.width - 1);
        fx[i] = c & (kFixedOne - 1);
    }
    for (int y = 0; y < height; ++y) {
        const std::int64_t cy = sourceCoordinate(y, src.height, height);
        const int y0 = static_cast<int>(cy >> kFixedShift);
        const int y1 = std::min(y0 + 1, src.height - 1);
        const std::int64_t fy = cy & (kFixedOne - 1);
        for (int x = 0; x < width; ++x) {
            const auto i = static_cast<std::size_t>(x);
            const std::uint32_t p00 = src.at(x0[i], y0), p10 = src.at(x1[i], y0);
            const std::uint32_t p01 = src.at(x0[i], y1), p11 = src.at(x1[i], y1);
            std::uint32_t out = 0;
            // Alpha is interpolated like the colour channels, which are not weighted by it.
            for (int shift = 0; shift < 32; shift += 8) {
                const std::int64_t top = channel(p00, shift) * (kFixedOne - fx[i]) + channel(p10, shift) * fx[i];
                const std::int64_t bottom = channel(p01, shift) * (kFixedOne - fx[i]) + channel(p11, shift) * fx[i];
                // The two 16-bit weights multiply to 32 fraction bits, hence 64-bit sums, half of
                // 2^32 for rounding and a shift by 32. Values 10 and 20 at fx = 32768 and fy = 0
                // give 15.
                const std::int64_t v = (top * (kFixedOne - fy) + bottom * fy + (kFixedOne * kFixedOne) / 2) >> (2 * kFixedShift);
                out |= static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, 255)) << shift;
            }
            dst.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + i] = out;
        }
    }
    return dst;
}

void applyGamma(Image& image, double gamma) {
    // Written as a negation so that NaN is turned away along with zero and negative values; the
    // image then stays unchanged.
    if (!(gamma > 0.0)) return;
    std::array<std::uint32_t, kLevels> table{};
    for (int v = 0; v < kLevels; ++v) {
        // A gamma above 1 lightens the middle levels while 0 and 255 stay put. With gamma 2, level
        // 64 becomes 255 x sqrt(64 / 255) = 127.7, cut to 127.
        const double level = std::floor(255.0 * std::pow(v / 255.0, 1.0 / gamma));
        table[static_cast<std::size_t>(v)] = static_cast<std::uint32_t>(std::clamp(level, 0.0, 255.0));
    }
    for (std::uint32_t& p : image.pixels) {
        std::uint32_t out = p & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) out |= table[channel(p, shift)] << shift;
        p = out;
    }
}

std::uint8_t greyLevel(std::uint32_t argb) {
    // The division cuts the fraction: pure red gives 299 x 255 / 1000 = 76. Code that takes a
    // shortcut for grey pixels, as greyOf does, relies on the weights adding up to exactly 1000.
    return static_cast<std::uint8_t>((299 * channel(argb, 16) + 587 * channel(argb, 8) + 114 * channel(argb, 0)) / 1000);
}

GreyHistogram greyHistogram(const Image& image) {
    GreyHistogram h{};
    // Alpha is ignored, so a transparent pixel counts by its stored colour unless it was flattened
    // first.
    for (std::uint32_t p : image.pixels) ++h[greyOf(p)];
    return h;
}

// Four histograms take the levels in turn and are summed at the end: a page is mostly paper, and counts of one
// level one after the other would each wait for the count before.
GreyHistogram greyHistogram(const GreyImage& image) {
    std::array<GreyHistogram, 4> part{};
    const std::uint8_t* levels = image.levels.data();
    const std::size_t n = image.levels.size();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        ++part[0][levels[i]];
        ++part[1][levels[i + 1]];
        ++part[2][levels[i + 2]];
        ++part[3][levels[i + 3]];
    }
    // Up to three levels remain after the groups of four; with 10 levels, two groups take 8 and
    // this loop takes 2.
    for (; i < n; ++i) ++part[0][levels[i]];
    GreyHistogram h{};
    for (std::size_t v = 0; v < h.size(); ++v) h[v] = part[0][v] + part[1][v] + part[2][v] + part[3][v];
    return h;
}

// Otsu's method: tries every split of the levels in two and keeps the one whose halves differ
// most, measured by their pixel counts times the squared distance of their means.
int otsuThreshold(const GreyHistogram& histogram) {
    double total = 0, sum = 0;
    for (int v = 0; v < kLevels; ++v) {
        total += histogram[static_cast<std::size_t>(v)];
        sum += static_cast<double>(v) * histogram[static_cast<std::size_t>(v)];
    }
    double below = 0, sumBelow = 0, best = -1;
    int threshold = kSingleLevelThreshold;
    // Splitting before level t: ink is 0 .. t-1.
    for (int t = 1; t < kLevels; ++t) {
        // Running sums move one level at a time from the upper part to the lower, so each split
        // costs no new pass over the histogram.
        below += histogram[static_cast<std::size_t>(t - 1)];
        sumBelow += static_cast<double>(t - 1) * histogram[static_cast<std::size_t>(t - 1)];
        const double above = total - below;
        // An empty side has no mean and would divide by zero. When all pixels share one level, or
        // there are none, every split is skipped and the starting threshold of 128 stands.
        if (below == 0 || above == 0) continue;
        const double meanBelow = sumBelow / below, meanAbove = (sum - sumBelow) / above;
        const double between = below * above * (meanBelow - meanAbove) * (meanBelow - meanAbove);
        // The strict compare keeps the lowest of equal splits. With pixels only at 50 and 200,
        // splits 51 to 200 score alike and 51 is returned, making 50 ink and 200 paper.
        if (between > best) {
            best = between;
            threshold = t;
        }
    }
    return threshold;
}

// Finds the most frequent level from the given one up to 255. The search starts with 255 as the
// answer and needs a strictly higher count to change it, so an empty range gives 255 and other
// ties go to the lower level.
int paperLevel(const GreyHistogram& histogram, int from) {
    int paper = kLevels - 1;
    for (int v = std::clamp(from, 0, kLevels - 1); v < kLevels; ++v)
        if (histogram[static_cast<std::size_t>(v)] > histogram[static_cast<std::size_t>(paper)]) paper = v;
    return paper;
}

namespace {

constexpr int kThinLineColumnStep = 16;
constexpr int kThinLineRows = 4;       // a dark stretch this high or less is a thin line across the column
constexpr int kThinLineContrast = 48;  // levels below the paper for a line's darkest pixel
constexpr std::size_t kMinThinLines = 64;

// level(x, y) is the grey level of a pixel.
template <typename Level>
int thinLineLevelOf(int width, int height, int paper, Level level) {
    // Walks down every sixteenth column looking for short dark dips, as a thin horizontal stroke
    // makes, and collects the darkest level of each. The result is their median, or -1 when too
    // few were found.
    std::vector<int> darkest;
    std::vector<int> column(static_cast<std::size_t>(height));
    for (int x = 0; x < width; x += kThinLineColumnStep) {
        // The column is copied once because the steps below read the same rows repeatedly, and
        // neighbours in a column lie a full row apart in the image.
        for (int y = 0; y < height; ++y) column[static_cast<std::size_t>(y)] = level(x, y);
        auto at = [&](int y) { return column[static_cast<std::size_t>(y)]; };
        for (int y = 2; y + 2 < height; ++y) {
            const int v = at(y);
            // Takes a local minimum well below the paper. The uneven compares make a flat bottom
            // count once, at its last row: in 200, 90, 90, 200 only the second 90 passes.
            if (v > paper - kThinLineContrast || v > at(y - 1) || v >= at(y + 1)) continue;
            // The stretch darker than halfway to the paper, and the paper level a line is bordered by.
            const int half = (v + paper) / 2;
            // For paper 240 and v = 80, half is 160 and clear is 200. The column 240, 240, 150,
            // 80, 150, 240, 240 then has a stretch of three rows with clear paper beyond, so 80 is
            // recorded.
            const int clear = paper - (paper - v) / 4;
            int top = y, bottom = y;
            while (top > 0 && at(top - 1) < half) --top;
            while (bottom + 1 < height && at(bottom + 1) < half) ++bottom;
            // The rows tested for paper are two away from the stretch, leaving one row on each
            // side for a blurred edge. The range tests must come first, as they guard the reads in
            // at().
            if (bottom - top + 1 <= kThinLineRows && top >= 2 && bottom + 2 < height && at(top - 2) >= clear &&
                at(bottom + 2) >= clear)
                darkest.push_back(v);
            // Together with the loop's own step this resumes at bottom + 2, so one stretch is not
            // examined twice.
            y = bottom + 1;
        }
    }
    if (darkest.size() < kMinThinLines) return -1;
    const auto middle = darkest.begin() + static_cast<std::ptrdiff_t>(darkest.size() / 2);
    // Only the middle element needs its sorted place, so a full sort is avoided; with an even
    // count it is the upper of the two middle values.
    std::nth_element(darkest.begin(), middle, darkest.end());
    return *middle;
}

}  // namespace

int thinLineLevel(const Image& image, int paper) {
    if (image.empty()) return -1;
    const std::uint32_t* pixels = image.pixels.data();
    const auto width = static_cast<std::size_t>(image.width);
    return thinLineLevelOf(image.width, image.height, paper, [pixels, width](int x, int y) {
        return greyOf(pixels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)]);
    });
}

int thinLineLevel(const GreyImage& image, int paper) {
    // The level count is checked because the lambda below reads through a bare pointer with no
    // bounds test.
    if (image.empty() || image.levels.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        return -1;
    const std::uint8_t* levels = image.levels.data();
    const auto width = static_cast<std::size_t>(image.width);
    return thinLineLevelOf(image.width, image.height, paper, [levels, width](int x, int y) {
        return static_cast<int>(levels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)]);
    });
}

namespace {

// Eight pixels to a byte, the leftmost in the top bit; a set bit where level(x, y) is below inkBelow.
template <typename Level>
BitImage reduce(int width, int height, int inkBelow, Level level) {
    BitImage out;
    out.width = width;
    out.height = height;
    const std::size_t stride = BitImage::rowBytes(width);
    out.bits.assign(stride * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = out.bits.data() + static_cast<std::size_t>(y) * stride;
        for (int x0 = 0; x0 < width; x0 += 8) {
            const int end = std::min(x0 + 8, width);
            std::uint32_t byte = 0;
            // The leftmost pixel lands in 0x80. With width 10, the second byte uses only 0x80 and
            // 0x40 for pixels 8 and 9, and its other bits stay 0.
            for (int x = x0; x < end; ++x) byte |= (level(x, y) < inkBelow ? 0x80u : 0u) >> (x - x0);
            row[x0 >> 3] = static_cast<std::uint8_t>(byte);
        }
    }
    return out;
}

#if defined(__SSE2__)
// The byte with its bits in the opposite order.
constexpr std::array<std::uint8_t, 256> kReversedBits = [] {
    std::array<std::uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        int r = 0;
        for (int k = 0; k < 8; ++k) r |= ((b >> k) & 1) << (7 - k);
        table[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(r);
    }
    return table;
}();

// reduce for grey levels, sixteen levels to a compare: a level is below inkBelow where it is at most inkBelow - 1.
// The last levels of a row that fill no sixteen go the plain way.
BitImage reduceLevels(const std::uint8_t* levels, int width, int height, int inkBelow) {
    BitImage out;
    out.width = width;
    out.height = height;
    const std::size_t stride = BitImage::rowBytes(width);
    out.bits.assign(stride * static_cast<std::size_t>(height), 0);
    // Holds only for inkBelow from 1 to 255, which the caller ensures; the value minus one must
    // fit an unsigned byte.
    const __m128i highestInk = _mm_set1_epi8(static_cast<char>(inkBelow - 1));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = levels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        std::uint8_t* row = out.bits.data() + static_cast<std::size_t>(y) * stride;
        int x0 = 0;
        for (; x0 + 16 <= width; x0 += 16) {
            // An unaligned load is needed because rows follow each other without padding, so a row
            // may start at any address.
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x0));
            // SSE2 has no unsigned "less than" for bytes, so a level is ink when the minimum of it
            // and the limit is the level itself. For inkBelow 128 the limit is 127: level 127
            // passes, 128 does not.
            const auto ink = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, highestInk), v)));
            row[x0 >> 3] = kReversedBits[ink & 0xFFu];  // bit k of the mask is pixel x0 + k
            row[(x0 >> 3) + 1] = kReversedBits[ink >> 8];
        }
        // x0 is a multiple of 16 here, so the remaining pixels start on a fresh output byte and
        // fill at most two.
        for (; x0 < width; x0 += 8) {
            const int end = std::min(x0 + 8, width);
            std::uint32_t byte = 0;
            for (int x = x0; x < end; ++x) byte |= (in[x] < inkBelow ? 0x80u : 0u) >> (x - x0);
            row[x0 >> 3] = static_cast<std::uint8_t>(byte);
        }
    }
    return out;
}
#endif

}  // namespace

BitImage reduceToOneBit(const Image& image, int inkBelow) {
    if (image.empty()) return {};
    const std::uint32_t* pixels = image.pixels.data();
    const auto width = static_cast<std::size_t>(image.width);
    return reduce(image.width, image.height, inkBelow, [pixels, width](int x, int y) {
        return greyOf(pixels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)]);
    });
}

BitImage reduceToOneBit(const GreyImage& image, int inkBelow) {
    if (image.empty() || image.levels.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        return {};
    const std::uint8_t* levels = image.levels.data();
#if defined(__SSE2__)
    // Other thresholds take the plain loop, which compares as int: 0 or less gives no ink and 256
    // or more gives all ink. In the byte version, 0 would wrap to a limit of 255 and turn every
    // pixel to ink.
    if (inkBelow >= 1 && inkBelow <= 255) return reduceLevels(levels, image.width, image.height, inkBelow);
#endif
    const auto width = static_cast<std::size_t>(image.width);
    return reduce(image.width, image.height, inkBelow, [levels, width](int x, int y) {
        return levels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
    });
}

Image expandGrey(const GreyImage& image) {
    if (image.empty() || image.levels.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        return {};
    Image out = makeImage(image.width, image.height);
    if (out.empty()) return out;
    // The multiplication copies the level into red, green and blue: 0x40 becomes 0xFF404040.
    // greyOf turns such a pixel back into the same level.
    for (std::size_t i = 0; i < out.pixels.size(); ++i) out.pixels[i] = 0xFF000000u | image.levels[i] * 0x010101u;
    return out;
}

}  // namespace platform::image
