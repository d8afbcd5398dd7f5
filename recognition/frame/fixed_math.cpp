/*
 * Computes scaling, roots, angles, logarithms, exponentials, table interpolation, histogram peaks
 * and line fits, mostly in integer fixed point. The angle, logarithm and exponential functions
 * read tables that are built with floating-point math on first use and are constant afterwards.
 * Products are formed in 64 bits and brought back to 32 bits with rounding at the end.
 * Interpolation and line fitting reject empty input through EngineCheck, which throws and so ends
 * the page.
 */
#include "recognition/frame/fixed_math.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/core/rounding.h"
#include "recognition/frame/engine_table.h"

namespace recognition {

namespace {

constexpr std::int32_t kHalfPiAtan = 3217;       // pi/2 in 1/2048 radian
constexpr std::int32_t kRightAngleDegrees = 9000;  // 90 degrees in hundredths
constexpr std::int64_t kLn2Q22 = 2907270;         // ln 2 * 2^22
constexpr std::int32_t kExpZeroAbove = 15263167;  // e^(-x/2^20) * 2^20 rounds to 0 beyond this
constexpr std::int64_t kLog2eQ20 = 1512775;       // log2(e) * 2^20
constexpr std::int32_t kScaleFixedSmall = 20480;  // below this percentage the product fits

std::int32_t roundEntry(double v) { return static_cast<std::int32_t>(platform::roundHalfAway(v)); }

FixedFunctionTables buildTables() {
    // The log and power tables have one entry more than their 256 and 512 steps, so that
    // interpolation can read index + 1 in the last step too.
    FixedFunctionTables t{};
    for (std::size_t i = 0; i < t.LogTable.size(); ++i)
        t.LogTable[i] = roundEntry(std::log((static_cast<double>(i) + 256.0) / 256.0) * 4194304.0);
    for (std::size_t i = 0; i < t.Pow2Table.size(); ++i)
        t.Pow2Table[i] = roundEntry(std::exp2(-static_cast<double>(i) / 512.0) * 4194304.0);
    // One loop fills three tables because they all have 1025 entries.
    for (std::size_t i = 0; i < t.AtanTable.size(); ++i) {
        const double a = std::atan(static_cast<double>(i) / 1024.0);
        t.AtanTable[i] = roundEntry(a * 2048.0);
        t.AtanDegreeTable[i] = roundEntry(a * 5729.578);
        t.QuarterSineTable[i] = roundEntry(std::sin(static_cast<double>(i) * 3.141592653 / 2048.0) * 1048576.0);
    }
    for (std::size_t i = 0; i < t.SineTable.size(); ++i)
        t.SineTable[i] = roundEntry(std::sin(static_cast<double>(i) / 1024.0) * (1.0 + std::ldexp(1.0, -24)) * 2097152.0);
    return t;
}

// Shared body of the two angle helpers: the table angle u and the quadrant term k.
template <typename Table>
std::pair<std::int32_t, std::int32_t> angleParts(std::int32_t x, std::int32_t y, const Table& table,
                                                 std::int32_t rightAngle) {
    std::int64_t xs = x;
    // For y < 0 the point is turned by 180 degrees into the upper half-plane; the -2 in k takes
    // that half turn off again. For (-1, -1) in hundredths of a degree, u is 4500 and k is -2,
    // which gives -13500.
    if (y < 0) xs = -xs;
    const std::int64_t ay = std::llabs(static_cast<long long>(y));
    const std::int64_t p = xs >= 0 ? xs : ay;
    const std::int64_t q = xs >= 0 ? ay : -xs;
    // Smaller over larger keeps the index within 0..1024. For (0, 0) RoundDiv returns 0, so the
    // angle comes out as 0.
    const std::int32_t t = table[static_cast<std::size_t>(RoundDiv(1024 * std::min(p, q), std::max(p, q)))];
    // Beyond 45 degrees the table holds the complement, so it is subtracted from the right angle.
    const std::int32_t u = p < q ? rightAngle - t : t;
    std::int32_t k;
    if (y >= 0)
        k = xs >= 0 ? 0 : 1;
    else
        k = xs >= 0 ? -2 : -1;
    return {u, k};
}

}  // namespace

const FixedFunctionTables& FunctionTables() {
    // C++ initialises a local static once even when several threads arrive together.
    static const FixedFunctionTables tables = buildTables();
    return tables;
}

std::int32_t ScaleFixed(std::int32_t percent, std::int32_t valueFx) {
    // Rounding works on the magnitude of the percentage and the sign returns at the end, so
    // percent and -percent give opposite results.
    const std::int64_t m = std::llabs(static_cast<long long>(percent));
    std::int64_t r;
    if (m < kScaleFixedSmall) {
        // 102400 is 100 for the percent times 1024 for the fixed point. 50 percent of 20480 (20
        // units) is (1024000 + 51200) / 102400 = 10.
        const std::int64_t product = m * valueFx;
        r = (product + (product < 0 ? -51200 : 51200)) / 102400;
    } else {
        // Whole multiples first, so that large percentages do not overflow.
        const std::int64_t product = (m + 50) / 100 * valueFx;
        // The percentage is already a whole multiple, so just the 1024 remains. 20480 percent
        // counts as 205 times the value, not 204.8.
        r = (product + (product < 0 ? -512 : 512)) / 1024;
    }
    return static_cast<std::int32_t>(percent < 0 ? -r : r);
}

std::int32_t RoundToInt(double x) { return static_cast<std::int32_t>(platform::roundHalfAway(x)); }

std::int32_t IntSqrtRounded(std::int64_t n) {
    if (n <= 0) return 0;
    // Scale by powers of 4 above 2^29, take the integer root, scale back with rounding.
    int k = 0;
    std::uint64_t v = static_cast<std::uint64_t>(n);
    // Each factor of 4 in v is a factor of 2 in the root, so k ends up as the number of extra root
    // bits to round off. For n = 3, k is 14 and the root 28377, and (28377 + 8192) >> 14 = 2.
    while (v <= (1u << 29)) {
        v <<= 2;
        ++k;
    }
    // The floating-point root may be off by one, so the two loops settle it on the exact integer
    // part.
    std::uint64_t root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(v)));
    while (root * root > v) --root;
    while ((root + 1) * (root + 1) <= v) ++root;
    if (k > 0) root = (root + (std::uint64_t{1} << (k - 1))) >> k;
    return static_cast<std::int32_t>(root);
}

std::int32_t FixedAngle(std::int32_t x, std::int32_t y) {
    const auto [u, k] = angleParts(x, y, FunctionTables().AtanTable, kHalfPiAtan);
    // The table and kHalfPiAtan are in 1/2048 radian; halving gives the 1/1024 radian of the
    // result.
    return (u + kHalfPiAtan * k) / 2;
}

std::int32_t FixedAngleDegrees(std::int32_t x, std::int32_t y) {
    const auto [u, k] = angleParts(x, y, FunctionTables().AtanDegreeTable, kRightAngleDegrees);
    return u + kRightAngleDegrees * k;
}

std::int32_t FixedLog(std::uint32_t u) {
    if (u == 0) u = 1;
    const int shift = std::countl_zero(u);
    const std::uint32_t n = u << shift;  // top bit set: n / 2^31 in [1, 2)
    const auto& table = FunctionTables().LogTable;
    const std::uint32_t index = (n >> 23) - 256;  // top 9 bits
    const std::int64_t fraction = (n >> 14) & 511;  // next 9 bits
    const std::int64_t low = table[index];
    const std::int64_t step = table[index + 1] - low;
    // u has 20 fraction bits, so a value of 1.0 has 11 leading zeros and adds no octave. For u =
    // 2^21 the shift is 10 and the table part 0, which leaves ln 2.
    const std::int64_t q22 = low + ((step * fraction + 256) >> 9) + (11 - shift) * kLn2Q22;
    return static_cast<std::int32_t>(platform::divRoundHalfAway(q22, 4));
}

std::int32_t FixedExpNegative(std::int32_t x) {
    if (x < 0) x = 0;
    if (x > kExpZeroAbove) return 0;
    // e^(-x) = 2^(-z) with z = x * log2(e), both in 1/2^20.
    const std::int64_t z = (static_cast<std::int64_t>(x) * kLog2eQ20 + (1 << 19)) >> 20;
    const std::int64_t octaves = z >> 20;
    // For x = 2^20, z is 1512775: one octave and 464199 within it, so index 226 and fraction 1351.
    const std::int64_t within = z & 0xFFFFF;
    const auto& table = FunctionTables().Pow2Table;
    const std::size_t index = static_cast<std::size_t>(within >> 11);  // 512 steps per octave
    const std::int64_t fraction = within & 2047;
    const std::int64_t low = table[index];
    const std::int64_t q22 = low + (((table[index + 1] - low) * fraction + 1024) >> 11);
    const int drop = static_cast<int>(octaves) + 2;  // 2^22 -> 2^20, then the octaves
    return static_cast<std::int32_t>((q22 + (std::int64_t{1} << (drop - 1))) >> drop);
}

std::int32_t InterpolateTable(std::int32_t count, const std::int32_t* keys, std::int32_t x, const std::int32_t* values) {
    EngineCheck(count > 0 && keys != nullptr && values != nullptr, "empty interpolation table");
    if (x <= keys[0]) return values[0];
    if (x >= keys[count - 1]) return values[count - 1];
    // keys[lo] < x < keys[hi] after the search, unless x hits a key.
    std::int32_t lo = 0;
    std::int32_t hi = count - 1;
    while (hi - lo > 1) {
        const std::int32_t mid = (lo + hi) / 2;
        if (keys[mid] == x) return values[mid];
        if (keys[mid] < x)
            lo = mid;
        else
            hi = mid;
    }
    const std::int64_t span = static_cast<std::int64_t>(keys[hi]) - keys[lo];
    // With keys 0 and 10 and values 0 and 5, x = 3 gives 15 / 10, rounded to 2.
    return values[lo] + RoundDiv((static_cast<std::int64_t>(values[hi]) - values[lo]) * (x - keys[lo]), span);
}

std::int32_t HistogramPeak(std::span<const std::int32_t, kHistogramBins> h) {
    constexpr int kFirst = 10;
    constexpr int kLast = kHistogramBins - 1;
    const auto at = [&](int bin) -> std::int64_t { return h[static_cast<std::size_t>(bin)]; };
    int peak = kFirst;
    for (int b = kFirst + 1; b <= kLast; ++b)
        if (at(b) > at(peak)) peak = b;
    int plateauEnd = peak;
    while (plateauEnd < kLast && at(plateauEnd + 1) == at(peak)) ++plateauEnd;
    const int c = (peak + plateauEnd) / 2;
    // At either end of the search range there is no neighbour within it on one side, so the bin is
    // returned without refinement.
    if (c == kFirst || c == kLast) return c * 1024;
    std::int64_t e = at(c);
    std::int64_t f = at(c + 1);
    std::int64_t g = at(c - 1);
    if (std::llabs(e) >= 2097151) {
        e /= 1024;
        f /= 1024;
        g /= 1024;
    }
    // Three equal counts have no curvature; the division above can also level counts that were
    // close.
    if (e == f && e == g) return c * 1024;
    // Vertex of the parabola through the three counts. If bins 20 and 21 tie above bin 19, c is 20
    // and the offset is half a bin, so the result is 20.5 * 1024 = 20992.
    return c * 1024 + RoundDiv((f - g) * 1024, 2 * (2 * e - f - g));
}

LineFit FitLine(const std::int32_t* ys, const std::int32_t* xs, std::int32_t count) {
    EngineCheck(count > 0 && ys != nullptr && xs != nullptr, "line fit without points");
    std::int64_t sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int64_t x = xs[i];
        const std::int64_t y = ys[i];
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        syy += y * y;
    }
    const double n = count;
    LineFit fit;
    fit.count = n;
    // These are the centred sums times count, which keeps them in integers until the conversion.
    // For the points (0,0), (1,1), (2,1) they are 6, 3 and 2, giving slope 0.5 and intercept 1/6.
    const double dxx = static_cast<double>(count * sxx - sx * sx);
    const double dxy = static_cast<double>(count * sxy - sx * sy);
    const double dyy = static_cast<double>(count * syy - sy * sy);
    if (count == 1 || dxx == 0) {
        // A vertical set of points has no slope: the mean of y, with its spread as the residual.
        fit.intercept = static_cast<double>(sy) / n;
        fit.residual = count == 1 ? 0.0 : dyy / n;
        return fit;
    }
    fit.slope = dxy / dxx;
    fit.intercept = (static_cast<double>(sy) - fit.slope * static_cast<double>(sx)) / n;
    // Dividing by n undoes the extra factor of count, leaving the sum of squared distances: (2 -
    // 9/6) / 3 = 1/6 for the same points.
    fit.residual = (dyy - dxy * dxy / dxx) / n;
    return fit;
}

}  // namespace recognition
