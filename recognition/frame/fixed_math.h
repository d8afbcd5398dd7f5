// Fixed-point numeric helpers of the recognition engine.
//
// Engine lengths are 22.10 fixed point (the value times 1024); sizes are percentages of the staff-line
// spacing turned into whole pixels by ScaleFixed. Rounding is half away from zero throughout.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/core/rounding.h"

namespace recognition {

// percent% of the 22.10 value valueFx, in whole units, rounded half away from zero.
std::int32_t ScaleFixed(std::int32_t percent, std::int32_t valueFx);
// a / b rounded half away from zero; 0 when b is 0.
inline std::int32_t RoundDiv(std::int64_t a, std::int64_t b) {
    if (b == 0) return 0;
    return static_cast<std::int32_t>(platform::divRoundHalfAway(a, b));
}
std::int32_t RoundToInt(double x);
// Nearest integer to sqrt(n) for n up to 2^29; above that the integer part (the scaling has nothing left
// to round). 0 for n <= 0.
std::int32_t IntSqrtRounded(std::int64_t n);

// Direction of (x, y) in 1/1024 radian (-3217..3217).
std::int32_t FixedAngle(std::int32_t x, std::int32_t y);
// Direction of (x, y) in hundredths of a degree (-18000..18000).
std::int32_t FixedAngleDegrees(std::int32_t x, std::int32_t y);
// ln(u / 2^20) * 2^20. u = 0 is read as 1 (the smallest argument).
std::int32_t FixedLog(std::uint32_t u);
// e^(-x / 2^20) * 2^20 for x >= 0 (negative x is read as 0); 0 above 15263167.
std::int32_t FixedExpNegative(std::int32_t x);

// Value at x of a piecewise-linear table with ascending keys, clamped at both ends.
std::int32_t InterpolateTable(std::int32_t count, const std::int32_t* keys, std::int32_t x, const std::int32_t* values);

inline constexpr int kHistogramBins = 50;
// Peak position, in 1/1024 bin, of a 50-bin histogram searched over bins 10..49.
std::int32_t HistogramPeak(std::span<const std::int32_t, kHistogramBins> histogram);

// Sort order that moves records whose key is non-zero after those whose key is 0 (equal keys are equal).
constexpr bool CompareByFlag(std::int32_t keyA, std::int32_t keyB) { return keyA == 0 && keyB != 0; }

struct LineFit {
    double residual = 0;   // residual sum of squares
    double slope = 0;
    double intercept = 0;
    double count = 0;
};
// Least-squares line y = slope * x + intercept. count must be positive (internal failure otherwise). With
// one point, or when all x are equal, the slope is 0 and the line runs through the mean of y.
LineFit FitLine(const std::int32_t* ys, const std::int32_t* xs, std::int32_t count);

// The engine's fixed-point function tables: every entry the real value rounded half away from zero.
struct FixedFunctionTables {
    std::array<std::int32_t, 257> LogTable;            // ln((i + 256) / 256) * 2^22
    std::array<std::int32_t, 513> Pow2Table;           // 2^(-i / 512) * 2^22
    std::array<std::int32_t, 1025> AtanTable;          // atan(i / 1024) * 2048
    std::array<std::int32_t, 1025> AtanDegreeTable;    // atan(i / 1024) * 5729.578
    std::array<std::int32_t, 1025> QuarterSineTable;   // sin(i * 3.141592653 / 2048) * 2^20
    std::array<std::int32_t, 1610> SineTable;          // sin(i / 1024) * (1 + 2^-24) * 2^21
};
// The tables depend on nothing but the constants above, so they are computed once per process, on first
// use, and shared read-only by every run (in place of refilling them at every step 0).
const FixedFunctionTables& FunctionTables();

}  // namespace recognition
