// Preparation of a page image for the recognition engine: a width outside 2000..5000 pixels is resampled
// to 3000 (bilinear, aspect kept), the batch run darkens grey and colour scans with gamma 0.3, and the
// image is reduced to one bit per pixel without error diffusion.
//
// The reduction's threshold comes from the page's own grey levels (Otsu), raised by kInkThresholdLift:
// measured on the omr-dev pages (clean pages and scans) against fixed thresholds; see
// tools/omr/omr_page (--threshold). It is raised further on a page whose thin lines print faintly, so that
// its staff lines stay whole.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/image/image_kit.h"
#include "platform/image/image_prepare.h"
#include "recognition/page/page_image.h"

namespace partivona {

inline constexpr int kPrepareMinWidth = 2000;      // pixels; narrower pages are enlarged
inline constexpr int kPrepareMaxWidth = 5000;      // wider pages are reduced
inline constexpr int kPrepareTargetWidth = 3000;
inline constexpr int kPrepareScaleNumerator = 300000;  // scale = this / width, a percentage
inline constexpr double kBatchGamma = 0.3;
// Added to the Otsu level: scans are blurred, and thin lines (stems, staff lines) grey out above the split.
inline constexpr int kInkThresholdLift = 8;

// An image as the image kit holds it, with its bit depth (1 for a bilevel image, whose pixels are black or
// white). A grey page may come as its grey levels alone (grey filled, image empty).
struct RecognitionImage {
    platform::image::Image image;
    int bitsPerPixel = 24;
    platform::image::GreyImage grey;
};

// The prepared page: its bits and the engine's view of them.
struct PreparedImage {
    platform::image::BitImage bits;
    recognition::SourceImage source;  // points into bits
    std::int32_t scale = 100;         // percentage of the resampling (100: not resampled)
    int inkBelow = 0;                 // the grey level below which a pixel became ink
    bool gammaApplied = false;
};

// The resampling percentage of a page width: 100 inside 2000..5000, else 300000 / width.
std::int32_t PreparationScale(int width);

struct PreparationOptions {
    bool gamma = false;    // the batch run's gamma step
    int inkBelow = -1;     // a fixed threshold 1..256; -1: the Otsu level plus lift
    int lift = kInkThresholdLift;
};

// Null for an empty image or when the resampled image would be too large.
std::unique_ptr<PreparedImage> PrepareRecognitionImage(const RecognitionImage& input, const PreparationOptions& options);

}  // namespace partivona
