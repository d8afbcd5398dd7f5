/*
 * Smooths integer profiles with Gaussian-like kernels whose strength is set by sigma. Up to sigma
 * 8 a single table kernel is applied; above that, binomial passes at halving steps come first and
 * a kernel with widely spaced taps finishes the job. Both routes first shift the profile down
 * until its values are below 2^20, so that the convolution can run in 32-bit sums, and shift the
 * result back at the end. Samples beyond the ends are read either as zero or as a mirror image of
 * the profile. Invalid buffers, sizes or sigmas throw through EngineCheck.
 */
#include "recognition/frame/profile_smoothing.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/core/rounding.h"
#include "recognition/frame/engine_table.h"

namespace recognition {

namespace {

// With weights adding up to 2048 = 2^11, samples below 2^20 keep each sum below 2^31.
constexpr std::int64_t kNormalLimit = std::int64_t{1} << 20;

// Kernels 1-4, 19 and 20 are the system's own; the others are sampled Gaussians at the geometric middle of
// their band, normalised to 2048 through the centre weight and cut where the weights round to 0.
constexpr std::int32_t kKernelWeights[] = {
    1550, 248, 1, 0,                                                                                    // 1
    1206, 406, 15, 0,                                                                                   // 2
    930, 486, 70, 3, 0,                                                                                 // 3
    782, 494, 125, 13, 1, 0,                                                                            // 4
    718, 488, 153, 22, 2, 0,                                                                            // 5
    656, 476, 180, 36, 4, 0,                                                                            // 6
    602, 459, 203, 52, 8, 1, 0,                                                                         // 7
    554, 440, 221, 70, 14, 2, 0,                                                                        // 8
    510, 418, 235, 89, 23, 4, 0,                                                                        // 9
    466, 396, 243, 108, 35, 8, 1, 0,                                                                    // 10
    428, 372, 247, 125, 48, 14, 3, 1, 0,                                                                // 11
    394, 349, 247, 139, 63, 22, 6, 1, 0,                                                                // 12
    358, 326, 244, 151, 77, 32, 11, 3, 1, 0,                                                            // 13
    330, 303, 238, 159, 90, 43, 18, 6, 2, 0,                                                            // 14
    302, 282, 230, 163, 101, 55, 26, 11, 4, 1, 0,                                                       // 15
    276, 261, 220, 165, 111, 66, 35, 17, 7, 3, 1, 0,                                                    // 16
    254, 242, 209, 164, 117, 76, 45, 24, 12, 5, 2, 1, 0,                                                // 17
    232, 223, 198, 162, 122, 84, 54, 32, 17, 9, 4, 2, 1, 0,                                             // 18
    214, 206, 186, 157, 124, 91, 63, 40, 24, 13, 7, 3, 2, 1, 0,                                         // 19
    196, 190, 174, 151, 124, 96, 70, 48, 31, 19, 11, 6, 3, 2, 1, 0,                                     // 20
    182, 175, 163, 144, 122, 98, 75, 55, 38, 25, 16, 10, 6, 3, 2, 1, 0,                                 // 21
    166, 161, 152, 137, 119, 99, 79, 61, 45, 32, 22, 14, 9, 5, 3, 2, 1, 0,                              // 22
    154, 148, 141, 129, 115, 99, 82, 65, 51, 38, 27, 19, 13, 8, 5, 3, 2, 1, 1, 0,                       // 23
    138, 136, 131, 122, 110, 97, 83, 69, 55, 43, 33, 24, 18, 12, 8, 6, 4, 2, 1, 1, 0,                   // 24
    126, 124, 121, 114, 105, 94, 82, 70, 59, 48, 38, 30, 22, 17, 12, 8, 6, 4, 3, 2, 1, 1, 0,            // 25
    118, 115, 112, 106, 99, 90, 81, 71, 61, 51, 42, 34, 27, 21, 16, 12, 9, 6, 4, 3, 2, 1, 1, 1, 0,      // 26
    110, 106, 103, 99, 93, 86, 78, 70, 62, 53, 45, 38, 31, 25, 20, 16, 12, 9, 7, 5, 4, 2, 2, 1, 1, 1, 0, // 27
};

// Lower bound of kernels 2..27 (kernel 1 below the first).
constexpr double kKernelBounds[] = {
    0.595, 0.771, 1.0,   1.091, 1.189, 1.297, 1.414, 1.542, 1.682, 1.834, 2.0,   2.181, 2.378,
    2.594, 2.828, 3.084, 3.364, 3.668, 4.0,   4.362, 4.757, 5.187, 5.657, 6.169, 6.727, 7.336,
};
// Each kernel after the first needs a bound, otherwise SmoothingKernelFor could return a number
// without a row.
static_assert(std::size(kKernelBounds) == kSmoothingKernelCount - 1);

// Entry k is where kernel k + 1 starts, found at compile time by counting the closing zeros. The
// first row has its 0 at index 3, so entry 1 is 4.
constexpr std::array<std::int32_t, kSmoothingKernelCount + 1> kKernelOffsets = [] {
    std::array<std::int32_t, kSmoothingKernelCount + 1> offsets{};
    std::int32_t kernel = 0;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(std::size(kKernelWeights)); ++i)
        if (kKernelWeights[i] == 0) offsets[static_cast<std::size_t>(++kernel)] = i + 1;
    return offsets;
}();
// Fails to compile when the table has fewer rows than kSmoothingKernelCount, since the last offset
// would then stay 0.
static_assert(kKernelOffsets[kSmoothingKernelCount] == static_cast<std::int32_t>(std::size(kKernelWeights)));

// Index of the sample read for position j (which may lie outside 0..count-1), or -1 for a zero sample.
std::int64_t sampleIndex(std::int64_t j, std::int64_t count, bool mirror) {
    if (j >= 0 && j < count) return j;
    if (!mirror) return -1;
    // The mirror image repeats the end sample and has period 2 * count. With count 4, position -1
    // reads sample 0, 4 reads 3 and 5 reads 2; the modulo also covers positions several lengths
    // away.
    const std::int64_t period = 2 * count;
    std::int64_t m = j % period;
    if (m < 0) m += period;
    return m < count ? m : period - 1 - m;
}

std::int32_t sampleAt(const std::int32_t* source, std::int64_t j, std::int64_t count, bool mirror) {
    const std::int64_t i = sampleIndex(j, count, mirror);
    return i < 0 ? 0 : source[i];
}

// Multiplies by 2^e (e > 0, saturating) or divides by 2^-e (rounded half away from zero).
void scaleByPowerOfTwo(std::int32_t* profile, std::int32_t count, int e) {
    if (e == 0) return;
    for (std::int32_t i = 0; i < count; ++i) {
        // Widened to 64 bits so that the multiplication cannot overflow before clampTo limits it.
        const std::int64_t v = profile[i];
        profile[i] = e > 0 ? platform::clampTo<std::int32_t>(v * (std::int64_t{1} << e))
                           : static_cast<std::int32_t>(platform::divRoundHalfAway(v, std::int64_t{1} << -e));
    }
}

}  // namespace

// The returned span includes the closing 0, which ConvolveProfile needs because it receives a bare
// pointer.
std::span<const std::int32_t> SmoothingKernel(int kernel) {
    EngineCheck(kernel >= 1 && kernel <= kSmoothingKernelCount, "no such smoothing kernel");
    const auto first = static_cast<std::size_t>(kKernelOffsets[static_cast<std::size_t>(kernel - 1)]);
    const auto end = static_cast<std::size_t>(kKernelOffsets[static_cast<std::size_t>(kernel)]);
    return {kKernelWeights + first, end - first};
}

int SmoothingKernelFor(double sigma) {
    // Counts the bounds at or below sigma, which works because they ascend. Sigma 1.0 passes three
    // bounds and gets kernel 4; from 7.336 upwards it is kernel 27.
    int kernel = 1;
    for (double bound : kKernelBounds)
        if (sigma >= bound) ++kernel;
    return kernel;
}

// Shifts the profile down in place and returns the shift, which the caller must undo later. An
// all-zero or empty profile gives 0.
int NormaliseProfile(std::int32_t* profile, std::int32_t count) {
    EngineCheck(profile != nullptr || count <= 0, "missing profile");
    std::int64_t largest = 0;
    for (std::int32_t i = 0; i < count; ++i) largest = std::max<std::int64_t>(largest, std::llabs(profile[i]));
    int s = 0;
    while (platform::divRoundHalfAway(largest, std::int64_t{1} << s) >= kNormalLimit) ++s;
    scaleByPowerOfTwo(profile, count, -s);
    return s;
}

void ConvolveProfile(std::int32_t* destination, const std::int32_t* kernel, const std::int32_t* source,
                     std::int32_t count, std::int32_t step, bool mirror) {
    // Source and destination must differ, since later samples still need the unsmoothed neighbours
    // of earlier ones.
    EngineCheck(destination != nullptr && kernel != nullptr && source != nullptr && destination != source,
                "bad convolution buffers");
    EngineCheck(count >= 1 && step >= 1, "bad convolution size");
    std::int64_t taps = 1;
    while (kernel[taps] != 0) ++taps;
    // Distance from the centre to the outermost tap: kernel 1 has 3 taps, so at step 4 it reaches
    // 8 samples each way.
    const std::int64_t reach = (taps - 1) * step;
    auto convolveAt = [&](std::int32_t i) {
        // 64-bit sums, so that this path also holds for profiles that were not normalised.
        std::int64_t sum = static_cast<std::int64_t>(kernel[0]) * source[i];
        if (i - reach >= 0 && i + reach < count) {
            for (std::int64_t k = 1; k < taps; ++k) {
                const std::int64_t offset = k * step;
                sum += kernel[k] * (static_cast<std::int64_t>(source[i - offset]) + source[i + offset]);
            }
        } else if (!mirror) {
            // Samples outside the profile are 0.
            for (std::int64_t k = 1; k < taps; ++k) {
                const std::int64_t offset = k * step;
                const std::int64_t left = i - offset >= 0 ? source[i - offset] : 0;
                const std::int64_t right = i + offset < count ? source[i + offset] : 0;
                sum += kernel[k] * (left + right);
            }
        } else {
            for (std::int64_t k = 1; k < taps; ++k) {
                const std::int64_t offset = k * step;
                sum += kernel[k] * (static_cast<std::int64_t>(sampleAt(source, i - offset, count, mirror)) +
                                    sampleAt(source, i + offset, count, mirror));
            }
        }
        destination[i] = static_cast<std::int32_t>(platform::divRoundHalfAway(sum, kKernelWeightSum));
    };
    // Samples inner0 .. inner1 - 1 have all their taps inside the profile and need no edge rule.
    const auto inner0 = static_cast<std::int32_t>(std::min<std::int64_t>(reach, count));
    // For a profile shorter than the kernel the max keeps the inner run empty and the edge loops
    // from overlapping. With count 3 and reach 2, samples 0 and 1 go to the first loop and 2 to
    // the second.
    const auto inner1 = static_cast<std::int32_t>(std::max<std::int64_t>(count - reach, inner0));
    for (std::int32_t i = 0; i < inner0; ++i) convolveAt(i);
    for (std::int32_t i = inner1; i < count; ++i) convolveAt(i);
    std::int64_t largest = 0;
    for (std::int32_t i = 0; i < count; ++i) largest = std::max<std::int64_t>(largest, std::llabs(source[i]));
    // The smoothing functions below normalise first and so pass this test; other callers may hand
    // in larger values, which take the 64-bit route.
    if (largest >= kNormalLimit) {
        for (std::int32_t i = inner0; i < inner1; ++i) convolveAt(i);
        return;
    }
    // The weights add up to 2048, so with every sample below 2^20 each sum fits 32 bits: the inner sums are
    // built in destination a tap at a time over the whole run.
    std::int32_t* out = destination + inner0;
    const std::int32_t* in = source + inner0;
    const std::int32_t n = inner1 - inner0;
    const std::int32_t centre = kernel[0];
    for (std::int32_t i = 0; i < n; ++i) out[i] = centre * in[i];
    for (std::int64_t k = 1; k < taps; ++k) {
        const std::int32_t weight = kernel[k];
        // The inner run starts at least reach samples into the profile, so for a non-empty run
        // these shifted pointers stay inside source.
        const std::int32_t* left = in - k * step;
        const std::int32_t* right = in + k * step;
        for (std::int32_t i = 0; i < n; ++i) out[i] += weight * (left[i] + right[i]);
    }
    for (std::int32_t i = 0; i < n; ++i)
        out[i] = static_cast<std::int32_t>(platform::divRoundHalfAway(out[i], kKernelWeightSum));
}

// Weights 1-2-1 at distance step. The sum is not divided, so a constant mirrored profile comes out
// 4 times as high, and the caller has to take that factor out.
void BinomialPass(std::int32_t step, std::int32_t* destination, const std::int32_t* source, std::int32_t count,
                  bool mirror) {
    EngineCheck(destination != nullptr && source != nullptr && destination != source, "bad binomial buffers");
    EngineCheck(count >= 1 && step >= 1, "bad binomial size");
    for (std::int32_t i = 0; i < count; ++i) {
        if (i - step >= 0 && i + step < count)
            destination[i] = 2 * source[i] + source[i - step] + source[i + step];
        else
            destination[i] = 2 * source[i] + sampleAt(source, static_cast<std::int64_t>(i) - step, count, mirror) +
                             sampleAt(source, static_cast<std::int64_t>(i) + step, count, mirror);
    }
}

void SmoothProfile(std::int32_t count, bool mirror, double sigma, std::int32_t* profile) {
    EngineCheck(profile != nullptr && sigma <= 8.0, "bad smoothing call");
    EngineCheck(count >= 1, "empty profile");
    const int s = NormaliseProfile(profile, count);
    // ConvolveProfile cannot work in place, so the normalised profile is copied and read from the
    // copy.
    const std::vector<std::int32_t> copy(profile, profile + count);
    ConvolveProfile(profile, SmoothingKernel(SmoothingKernelFor(sigma)).data(), copy.data(), count, 1, mirror);
    scaleByPowerOfTwo(profile, count, s);
}

void SmoothProfileWide(std::int32_t* profile, double sigma, bool mirror, std::int32_t count) {
    EngineCheck(profile != nullptr && sigma > 8.0 && sigma < 256.0, "bad wide smoothing call");
    EngineCheck(count >= 1, "empty profile");
    const int s1 = NormaliseProfile(profile, count);
    // Binomial passes at halving steps; each raises the level by 4, all of them by l^2.
    int firstStep;
    // Picks the step so that sigma / l ends up above 4 and at most 8, the range of the widest
    // kernels. Sigma 20 gives firstStep 2 and l = 4, leaving 5.0 for the final kernel, which
    // selects kernel 22.
    if (sigma > 128)
        firstStep = 16;
    else if (sigma > 64)
        firstStep = 8;
    else if (sigma > 32)
        firstStep = 4;
    else if (sigma > 16)
        firstStep = 2;
    else
        firstStep = 1;
    const std::int32_t l = 2 * firstStep;
    // l is a power of two, so this finds its exact logarithm, 5 at most.
    int lExponent = 0;
    while ((1 << lExponent) < l) ++lExponent;

    std::vector<std::int32_t> scratch(profile, profile + count);
    std::int32_t* from = profile;
    std::int32_t* to = scratch.data();
    // At most five passes run (16, 8, 4, 2, 1). Starting below 2^20 and growing by 4 each time,
    // the values stay below 2^30 and fit 32 bits.
    for (int step = firstStep; step >= 1; step /= 2) {
        BinomialPass(step, to, from, count, mirror);
        // The two buffers change roles, so the next pass reads what this one wrote.
        std::swap(from, to);
    }
    // `from` holds the passes' result; normalise it, then the last band's kernel at step l.
    const int s2 = NormaliseProfile(from, count);
    ConvolveProfile(to, SmoothingKernel(SmoothingKernelFor(sigma / l)).data(), from, count, l, mirror);
    // After an odd number of passes `to` is the profile itself; after an even number, as for sigma
    // 20, the result lies in scratch and must be copied back.
    if (to != profile) std::copy(to, to + count, profile);
    // Undoes both shifts and the gain l^2 = 2^(2 * lExponent) in one step, so this correction
    // rounds at most once. With sigma 20, a mirrored constant 1000 rises to 16000 in the passes,
    // and the exponent 0 + 0 - 4 brings it back to 1000.
    scaleByPowerOfTwo(profile, count, s1 + s2 - 2 * lExponent);
}

}  // namespace recognition
