/*
 * Checks the smoothing of integer profiles with fixed-point kernels that weigh 2048 in total. A
 * sigma picks a kernel number, the number gives the weights, and ConvolveProfile applies them from
 * one array to another; SmoothProfile does the whole job in place for sigmas up to 8, and
 * SmoothProfileWide takes larger ones below 256. BinomialPass and NormaliseProfile are tested on
 * their own, the first for its weights and the second for the scaling that keeps sums within 32
 * bits.
 */
#include "recognition/frame/profile_smoothing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/core/rounding.h"
#include "recognition/frame/engine_table.h"

namespace recognition {
namespace {

// A kernel holds the centre weight, then one side, then a closing 0. Kernel 4 shows the fixed
// total: 782 + 2 * (494 + 125 + 13 + 1) = 2048.
TEST(SmoothingKernels, QuotedKernelsAndSums) {
    const std::vector<std::vector<std::int32_t>> quoted = {
        {1550, 248, 1, 0},                                                   // 1
        {1206, 406, 15, 0},                                                  // 2
        {930, 486, 70, 3, 0},                                                // 3
        {782, 494, 125, 13, 1, 0},                                           // 4
    };
    for (std::size_t k = 0; k < quoted.size(); ++k) {
        const auto kernel = SmoothingKernel(static_cast<int>(k) + 1);
        EXPECT_EQ(std::vector<std::int32_t>(kernel.begin(), kernel.end()), quoted[k]) << "kernel " << k + 1;
    }
    const auto k19 = SmoothingKernel(19);
    EXPECT_EQ(std::vector<std::int32_t>(k19.begin(), k19.end()),
              (std::vector<std::int32_t>{214, 206, 186, 157, 124, 91, 63, 40, 24, 13, 7, 3, 2, 1, 0}));
    const auto k20 = SmoothingKernel(20);
    EXPECT_EQ(std::vector<std::int32_t>(k20.begin(), k20.end()),
              (std::vector<std::int32_t>{196, 190, 174, 151, 124, 96, 70, 48, 31, 19, 11, 6, 3, 2, 1, 0}));
    std::size_t previousLength = 0;
    for (int k = 1; k <= kSmoothingKernelCount; ++k) {
        const auto kernel = SmoothingKernel(k);
        std::int32_t sum = kernel[0];
        // Side weights count twice because they apply to the left and the right. The bound leaves
        // out the closing 0, which would fail the test for positive weights.
        for (std::size_t i = 1; i + 1 < kernel.size(); ++i) {
            sum += 2 * kernel[i];
            EXPECT_GT(kernel[i], 0) << "kernel " << k;
            EXPECT_LE(kernel[i], kernel[i - 1]) << "kernel " << k;  // falls away from the centre
        }
        EXPECT_EQ(kernel.back(), 0);
        EXPECT_EQ(sum, kKernelWeightSum) << "kernel " << k;
        EXPECT_GE(kernel.size(), previousLength) << "kernel " << k;  // wider sigma, longer kernel
        previousLength = kernel.size();
    }
    EXPECT_THROW(SmoothingKernel(28), RecognitionFailure);
}

TEST(SmoothingKernels, ChosenBySigma) {
    struct Case {
        double sigma;
        int kernel;
    };
    // The pairs sit on both sides of the switching points, and a switching sigma belongs to the
    // wider kernel: 0.594 gives kernel 1 and 0.595 gives 2. Very small sigmas also get kernel 1.
    const Case cases[] = {{0.1, 1}, {0.594, 1}, {0.595, 2}, {0.77, 2}, {0.771, 3}, {0.999, 3}, {1.0, 4},
                          {1.09, 4}, {1.091, 5}, {1.834, 11}, {1.99, 11}, {2.0, 12}, {3.668, 19}, {3.99, 19},
                          {4.0, 20}, {4.361, 20}, {7.336, 27}, {8.0, 27}};
    for (const Case& c : cases) EXPECT_EQ(SmoothingKernelFor(c.sigma), c.kernel) << c.sigma;
}

TEST(ConvolveProfile, SpikeEdgesAndMirror) {
    // A spike smoothed with sigma 1 spreads over 4 samples each side with the weights of kernel 4.
    std::vector<std::int32_t> spike(21, 0);
    // The spike equals the total weight, so dividing by 2048 gives back the kernel weights
    // themselves, with no rounding.
    spike[10] = 2048;
    SmoothProfile(21, false, 1.0, spike.data());
    EXPECT_EQ(spike, (std::vector<std::int32_t>{0, 0, 0, 0, 0, 0, 1, 13, 125, 494, 782, 494, 125, 13, 1, 0, 0, 0, 0, 0, 0}));

    // Without mirror the ends fall off; with mirror a constant stays constant everywhere.
    std::vector<std::int32_t> flat(10, 1000), out(10);
    ConvolveProfile(out.data(), SmoothingKernel(4).data(), flat.data(), 10, 1, false);
    // Kernel 4 reaches 4 samples each way, so at index 5 it reads samples 1 to 9, all inside the
    // profile.
    EXPECT_EQ(out[5], 1000);
    EXPECT_EQ(out[0], 691);  // only the centre and the right side: 1415 * 1000 / 2048 = 690.9
    ConvolveProfile(out.data(), SmoothingKernel(4).data(), flat.data(), 10, 1, true);
    EXPECT_EQ(out, flat);

    // Mirrored reads at a step: index -1 reads 0, -2 reads 1; count reads count - 1.
    const std::int32_t ramp[] = {0, 2048, 4096};
    // The kernel is passed without a length and its end is the closing 0. The centre may itself be
    // 0, as here, so the search for the end has to start at index 1.
    const std::int32_t two[] = {0, 1024, 0};  // out[i] = (s[i - 1] + s[i + 1]) / 2
    std::int32_t r[3];
    ConvolveProfile(r, two, ramp, 3, 1, true);
    EXPECT_EQ(r[0], 1024);   // s[-1] = s[0] = 0, s[1] = 2048
    EXPECT_EQ(r[2], 3072);   // s[1] = 2048, s[3] = s[2] = 4096
    ConvolveProfile(r, two, ramp, 3, 2, true);
    EXPECT_EQ(r[0], 3072);   // s[-2] = s[1] = 2048, s[2] = 4096
    // Source and destination must be different arrays, since a sample written early is still
    // needed by its neighbours. A step of 0 is refused as well.
    EXPECT_THROW(ConvolveProfile(r, two, r, 3, 1, true), RecognitionFailure);
    EXPECT_THROW(ConvolveProfile(r, two, ramp, 3, 0, true), RecognitionFailure);
}

// Every sample against a plain 64-bit sum: profiles whose sums fit 32 bits and profiles that pass them,
// negative values, steps, both edge rules, and profiles shorter than the kernel's reach.
TEST(ConvolveProfile, MatchesWideSums) {
    struct Case {
        std::int32_t count, step, kernel, magnitude;
    };
    // Sums fit 32 bits up to a magnitude of 2^20 - 1 (kernels weigh 2048).
    const Case cases[] = {{200, 1, 27, (1 << 20) - 1}, {200, 3, 12, (1 << 20) - 1}, {200, 1, 27, 1 << 20},
                          {200, 2, 4, 1 << 30},         {30, 4, 27, 1000},           {5, 1, 27, 1 << 20},
                          {1, 1, 1, 7}};
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        // The unsigned product wraps, which is well defined, and the shift leaves 24 bits. With a
        // magnitude of 2^30 the values therefore stay close to -2^30, and their weighted sums go
        // far past 32 bits.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const Case& c : cases) {
        std::vector<std::int32_t> source(static_cast<std::size_t>(c.count));
        for (std::int32_t& v : source)
            v = static_cast<std::int32_t>(static_cast<std::int64_t>(next()) % (2 * std::int64_t{c.magnitude}) - c.magnitude);
        // Puts the full magnitude into each profile, whatever the draws were.
        source[0] = -c.magnitude;
        const std::int32_t* kernel = SmoothingKernel(c.kernel).data();
        for (bool mirror : {false, true}) {
            std::vector<std::int32_t> out(source.size());
            ConvolveProfile(out.data(), kernel, source.data(), c.count, c.step, mirror);
            for (std::int32_t i = 0; i < c.count; ++i) {
                auto at = [&](std::int64_t j) -> std::int64_t {
                    if (j >= 0 && j < c.count) return source[static_cast<std::size_t>(j)];
                    if (!mirror) return 0;
                    const std::int64_t period = 2 * std::int64_t{c.count};
                    // The remainder of a negative index is negative, so the period is added before
                    // the second one. With count 5, index -1 becomes 9 and reads sample 0; index
                    // -12 becomes 8 and reads sample 1.
                    const std::int64_t m = (j % period + period) % period;  // mirrored at both ends, repeating
                    return source[static_cast<std::size_t>(m < c.count ? m : period - 1 - m)];
                };
                std::int64_t sum = kernel[0] * at(i);
                for (std::int64_t k = 1; kernel[k] != 0; ++k)
                    sum += kernel[k] * (at(i - k * c.step) + at(i + k * c.step));
                ASSERT_EQ(out[static_cast<std::size_t>(i)], platform::divRoundHalfAway(sum, 2048))
                    << c.count << " " << c.step << " " << c.magnitude << " " << mirror << " at " << i;
            }
        }
    }
}

TEST(BinomialPass, Weights) {
    const std::int32_t s[] = {1, 10, 100, 1000};
    std::int32_t d[4];
    // The weights are 1, 2, 1 and the sum is not divided, so a level profile comes out four times
    // as high away from unmirrored ends. The first argument is the distance to the neighbours.
    BinomialPass(1, d, s, 4, false);
    EXPECT_EQ(d[0], 2 + 10);
    EXPECT_EQ(d[1], 20 + 1 + 100);
    EXPECT_EQ(d[3], 2000 + 100);
    BinomialPass(1, d, s, 4, true);
    EXPECT_EQ(d[0], 2 + 1 + 10);
    EXPECT_EQ(d[3], 2000 + 100 + 1000);
    BinomialPass(2, d, s, 4, false);
    EXPECT_EQ(d[1], 20 + 1000);
}

TEST(NormaliseProfile, ShiftsBelowTwoToTheTwenty) {
    std::vector<std::int32_t> p = {1 << 20, -(1 << 21), 3};
    // One shift would leave the largest magnitude at 2^20, which is not below the limit, so it
    // takes two. The shift is returned, so a caller can scale the result back.
    EXPECT_EQ(NormaliseProfile(p.data(), 3), 2);
    EXPECT_EQ(p, (std::vector<std::int32_t>{1 << 18, -(1 << 19), 1}));  // 0.75 rounds to 1
    std::vector<std::int32_t> small = {5, -7};
    EXPECT_EQ(NormaliseProfile(small.data(), 2), 0);
    EXPECT_EQ(small, (std::vector<std::int32_t>{5, -7}));
}

TEST(SmoothProfile, LargeValuesDoNotOverflow) {
    std::vector<std::int32_t> p(50, 2147483647);
    // Mirroring keeps a constant profile level up to its ends, so a low result can come only from
    // overflow or lost precision. The bound leaves room for low bits lost in scaling.
    SmoothProfile(50, true, 2.5, p.data());
    for (std::int32_t v : p) EXPECT_GT(v, 2147000000);
    std::vector<std::int32_t> q(50, -2147483647 - 1);
    SmoothProfile(50, true, 0.5, q.data());
    for (std::int32_t v : q) EXPECT_LT(v, -2147000000);
    EXPECT_THROW(SmoothProfile(50, true, 8.01, q.data()), RecognitionFailure);
}

TEST(SmoothProfileWide, KeepsLevelAndSpreadsLikeAGaussian) {
    for (double sigma : {10.0, 20.0, 40.0, 100.0, 200.0}) {
        const std::int32_t n = 1200;
        std::vector<std::int32_t> flat(static_cast<std::size_t>(n), 5000);
        SmoothProfileWide(flat.data(), sigma, true, n);
        for (std::int32_t v : flat) EXPECT_NEAR(v, 5000, 2) << sigma;

        std::vector<std::int32_t> spike(static_cast<std::size_t>(n), 0);
        // The spike is high so that rounding stays small once it is spread out. At sigma 200 the
        // ends are 3 sigmas away, where a Gaussian loses about 0.3% of its mass, within the 1%
        // allowed.
        spike[600] = 1 << 24;
        SmoothProfileWide(spike.data(), sigma, false, n);
        // Mass is kept and the spread is about sigma.
        double mass = 0, second = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            mass += spike[static_cast<std::size_t>(i)];
            second += spike[static_cast<std::size_t>(i)] * double(i - 600) * double(i - 600);
        }
        EXPECT_NEAR(mass, double(1 << 24), double(1 << 24) * 0.01) << sigma;
        EXPECT_NEAR(std::sqrt(second / mass), sigma, sigma * 0.12) << sigma;
    }
    std::vector<std::int32_t> p(10, 1);
    // Both ends of the range are refused: 8.0 still belongs to SmoothProfile, and 256.0 is already
    // too large.
    EXPECT_THROW(SmoothProfileWide(p.data(), 8.0, true, 10), RecognitionFailure);
    EXPECT_THROW(SmoothProfileWide(p.data(), 256.0, true, 10), RecognitionFailure);
}

}  // namespace
}  // namespace recognition
