#include "app/frontend/page_preparation.h"

#include <algorithm>
#include <new>

namespace partivona {

namespace {

constexpr int kBilevelInkBelow = 128;  // a bilevel image: black is ink
constexpr int kMaxInkBelow = 256;
constexpr int kThinLineShare = 8;  // of the levels from a thin line's darkest pixels to the paper

// The Otsu level plus the lift, raised where the page's thin lines print so faintly that they would break up
// at it: the typical darkest level of a thin line stays an eighth of the way from it to the paper below the
// threshold. Otsu splits the solid ink from the paper, and a blurred or small print leaves its thin lines far
// lighter than its heads and beams.
template <typename Page>
int inkThreshold(const Page& page, const PreparationOptions& options) {
    if (options.inkBelow > 0) return std::min(options.inkBelow, kMaxInkBelow);
    const platform::image::GreyHistogram histogram = platform::image::greyHistogram(page);
    const int otsu = platform::image::otsuThreshold(histogram);
    int threshold = otsu + options.lift;
    const int paper = platform::image::paperLevel(histogram, otsu);
    const int thin = platform::image::thinLineLevel(page, paper);
    if (thin >= 0) threshold = std::max(threshold, thin + (paper - thin + kThinLineShare - 1) / kThinLineShare);
    return std::clamp(threshold, 1, kMaxInkBelow);
}

// The engine's view of the prepared bits.
void describeSource(PreparedImage& prepared) {
    recognition::SourceImage& source = prepared.source;
    source.bitCount = 1;
    source.width = prepared.bits.width;
    source.height = prepared.bits.height;
    source.bottomUp = false;
    source.palette[0] = {255, 255, 255};  // a clear bit is paper
    source.palette[1] = {0, 0, 0};
    source.pixels = prepared.bits.bits;
}

// A grey page of a width kept as it is, without gamma: the threshold and the reduction from its levels.
std::unique_ptr<PreparedImage> prepareGrey(const platform::image::GreyImage& grey, int bitsPerPixel,
                                           const PreparationOptions& options) {
    try {
        auto prepared = std::make_unique<PreparedImage>();
        prepared->inkBelow =
            bitsPerPixel <= 1 ? kBilevelInkBelow : inkThreshold(grey, options);
        prepared->bits = platform::image::reduceToOneBit(grey, prepared->inkBelow);
        if (prepared->bits.bits.empty()) return nullptr;
        describeSource(*prepared);
        return prepared;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

std::int32_t PreparationScale(int width) {
    if (width <= 0) return 100;
    if (width < kPrepareMinWidth || width > kPrepareMaxWidth) return kPrepareScaleNumerator / width;
    return 100;
}

std::unique_ptr<PreparedImage> PrepareRecognitionImage(const RecognitionImage& input, const PreparationOptions& options) {
    if (!input.grey.empty()) {
        const int width = input.grey.width;
        // Resampling and gamma work on 32-bit pixels; a grey page needing neither is reduced from its levels.
        if (width < kPrepareMinWidth || width > kPrepareMaxWidth || (options.gamma && input.bitsPerPixel > 1)) {
            RecognitionImage expanded;
            expanded.bitsPerPixel = input.bitsPerPixel;
            try {
                expanded.image = platform::image::expandGrey(input.grey);
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
            return PrepareRecognitionImage(expanded, options);
        }
        return prepareGrey(input.grey, input.bitsPerPixel, options);
    }
    if (input.image.empty()) return nullptr;
    try {
        auto prepared = std::make_unique<PreparedImage>();
        const platform::image::Image* image = &input.image;
        platform::image::Image work;
        const int width = input.image.width;
        if (width < kPrepareMinWidth || width > kPrepareMaxWidth) {
            prepared->scale = PreparationScale(width);
            const std::int64_t height = std::int64_t{input.image.height} * kPrepareTargetWidth / width;
            if (height < 1 || height > platform::image::kMaxImagePixels / kPrepareTargetWidth) return nullptr;
            work = platform::image::resampleBilinear(input.image, kPrepareTargetWidth, static_cast<int>(height));
            if (work.empty()) return nullptr;
            image = &work;
        }
        const bool bilevel = input.bitsPerPixel <= 1;
        if (bilevel) {
            prepared->inkBelow = kBilevelInkBelow;
        } else {
            if (options.gamma) {
                if (image != &work) work = input.image;
                platform::image::applyGamma(work, kBatchGamma);
                image = &work;
                prepared->gammaApplied = true;
            }
            prepared->inkBelow = inkThreshold(*image, options);
        }
        prepared->bits = platform::image::reduceToOneBit(*image, prepared->inkBelow);
        describeSource(*prepared);
        return prepared;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace partivona
