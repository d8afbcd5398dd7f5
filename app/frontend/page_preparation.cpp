#include "app/frontend/page_preparation.h"

#include <algorithm>
#include <new>

namespace partivona {

namespace {

constexpr int kBilevelInkBelow = 128;  // a bilevel image: black is ink
constexpr int kMaxInkBelow = 256;

}  // namespace

std::int32_t PreparationScale(int width) {
    if (width <= 0) return 100;
    if (width < kPrepareMinWidth || width > kPrepareMaxWidth) return kPrepareScaleNumerator / width;
    return 100;
}

std::unique_ptr<PreparedImage> PrepareRecognitionImage(const RecognitionImage& input, const PreparationOptions& options) {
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
            prepared->inkBelow = options.inkBelow > 0
                                     ? std::min(options.inkBelow, kMaxInkBelow)
                                     : std::clamp(platform::image::otsuThreshold(platform::image::greyHistogram(*image)) +
                                                      options.lift,
                                                  1, kMaxInkBelow);
        }
        prepared->bits = platform::image::reduceToOneBit(*image, prepared->inkBelow);
        recognition::SourceImage& source = prepared->source;
        source.bitCount = 1;
        source.width = prepared->bits.width;
        source.height = prepared->bits.height;
        source.bottomUp = false;
        source.palette[0] = {255, 255, 255};  // a clear bit is paper
        source.palette[1] = {0, 0, 0};
        source.pixels = prepared->bits.bits;
        return prepared;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace partivona
