// Pixel operations that prepare a page image for recognition: bilinear resampling, gamma correction and the
// reduction to one bit per pixel with a threshold chosen from the page's own grey levels.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/image/image_kit.h"

namespace platform::image {

// The image resampled to width x height (both at least 1) by bilinear interpolation of each channel
// (pixel centres aligned; edges clamped). Empty for an empty source or a size above kMaxImagePixels.
Image resampleBilinear(const Image& src, int width, int height);

// Gamma on each colour channel (alpha kept): v' = floor(255 x (v / 255)^(1 / gamma)), limited to 0..255.
// gamma must be above 0; other values leave the image unchanged.
void applyGamma(Image& image, double gamma);

// Grey level of a pixel: (299 R + 587 G + 114 B) / 1000, rounded down.
std::uint8_t greyLevel(std::uint32_t argb);

using GreyHistogram = std::array<std::uint32_t, 256>;
GreyHistogram greyHistogram(const Image& image);
GreyHistogram greyHistogram(const GreyImage& image);

// The level that splits the histogram into ink and paper with the largest between-class variance (Otsu);
// pixels below it are ink. 128 for a histogram with a single level.
int otsuThreshold(const GreyHistogram& histogram);

// The paper's level: the most frequent level from `from` up (255 when none of them occurs).
int paperLevel(const GreyHistogram& histogram, int from);

// How dark the page's thin lines print (staff lines, ledger lines, slurs): on every 16th column, the darkest
// level of each dark stretch at most four rows high (the rows darker than halfway from it to the paper)
// with paper on both sides; the median of those levels. -1 when the page shows too few such stretches.
int thinLineLevel(const Image& image, int paper);
int thinLineLevel(const GreyImage& image, int paper);

// One bit per pixel: rows top first, each (width + 31) / 32 x 4 bytes, the most significant bit the
// leftmost pixel; a set bit is ink (grey level below inkBelow). No error diffusion.
struct BitImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bits;

    static std::size_t rowBytes(int width) { return static_cast<std::size_t>((width + 31) / 32) * 4; }
    bool ink(int x, int y) const {
        return (bits[static_cast<std::size_t>(y) * rowBytes(width) + static_cast<std::size_t>(x >> 3)] >> (7 - (x & 7))) & 1;
    }
};
BitImage reduceToOneBit(const Image& image, int inkBelow);
BitImage reduceToOneBit(const GreyImage& image, int inkBelow);

// The 32-bit pixels of grey levels (red, green and blue each the level, opaque); empty for an empty image or
// one with fewer levels than pixels (as are the grey histogram and reduction).
Image expandGrey(const GreyImage& image);

}  // namespace platform::image
