// Gaussian smoothing of a one-dimensional profile of 32-bit integers.
//
// The 27 kernels are symmetric discrete Gaussians stored as the centre weight, then the weights for
// distances 1, 2, ..., ended by 0; the centre plus twice the other weights is 2048. The smoothing scale
// sigma is in samples.
#pragma once

#include <cstdint>
#include <span>

namespace recognition {

inline constexpr int kSmoothingKernelCount = 27;
inline constexpr std::int32_t kKernelWeightSum = 2048;

// Kernel 1..27, with its ending 0.
std::span<const std::int32_t> SmoothingKernel(int kernel);
// The kernel number chosen for sigma (1..27).
int SmoothingKernelFor(double sigma);

// In place, for sigma <= 8 (internal failure above, and for a null profile or a count below 1).
void SmoothProfile(std::int32_t count, bool mirror, double sigma, std::int32_t* profile);
// In place, for 8 < sigma < 256 (internal failure outside).
void SmoothProfileWide(std::int32_t* profile, double sigma, bool mirror, std::int32_t count);
// destination[i] = (sum of weights x samples at i and i +- k * step) / 2048, rounded half away from zero.
// Samples outside are 0, or with mirror the samples mirrored at the ends (-1 reads 0, count reads count - 1).
void ConvolveProfile(std::int32_t* destination, const std::int32_t* kernel, const std::int32_t* source,
                     std::int32_t count, std::int32_t step, bool mirror);
// destination[i] = 2 source[i] + source[i - step] + source[i + step], outside samples as above.
void BinomialPass(std::int32_t step, std::int32_t* destination, const std::int32_t* source, std::int32_t count,
                  bool mirror);
// Divides every value by 2^s (rounded half away from zero) for the smallest s that brings the largest
// magnitude below 2^20; returns s (0 when it already is).
int NormaliseProfile(std::int32_t* profile, std::int32_t count);

}  // namespace recognition
