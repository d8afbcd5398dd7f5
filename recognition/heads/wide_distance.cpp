/*
 * Computes the weighted distance between a feature vector and a template in runs of 16 features,
 * with a way out after each run. MakeWideTemplate prepares a template once by replacing weight
 * classes with multipliers, and WideBoundedDistance then compares vectors against it without a
 * table lookup. An AVX2 body or a plain loop is chosen at compile time, and both apply the same
 * formula. Callers ask WideDistanceUsable first, since the AVX2 body cannot run on a processor
 * without those instructions.
 */
#include "recognition/heads/wide_distance.h"

#include <algorithm>

#include "recognition/frame/engine_table.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PARTIVONA_WIDE_SUMS 1
#endif

namespace recognition {

bool WideDistanceUsable(const LinearCostRows& rows) {
    return rows.fitted && WideFeaturesSupported();
}

// Places from n up to the end of the last run keep multiplier 0 and add nothing to the sum. A
// vector must be given in the same order as the template.
WideTemplate MakeWideTemplate(const LinearCostRows& rows, std::size_t n, const std::uint8_t* templateFeature,
                              const std::uint8_t* order) {
    EngineCheck(n <= kWideFeatures, "wide template longer than its registers");
    WideTemplate t;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t f = order ? order[k] : k;
        EngineCheck(f < n, "wide template order outside the template");
        const std::uint8_t weightClass = templateFeature[2 * f + 1];
        EngineCheck(weightClass < kCostClasses, "template weight class outside the cost table");
        t.value[k] = templateFeature[2 * f];
        t.multiplier[k] = rows.multiplier[weightClass];
    }
    // Rounds up to full runs: 90 features give 105 / 16 = 6 runs, 16 features give 1.
    t.runs = (n + 15) / 16;
    return t;
}

#ifdef PARTIVONA_WIDE_SUMS
// Sixteen features a run: their differences widened to two registers of eight 32-bit lanes. The fit bounds
// each multiplier so that 255 * m + 2^15 stays inside 32 bits.
__attribute__((target("avx2"))) std::int32_t WideBoundedDistance(const std::uint8_t* value,
                                                                 const std::uint32_t* multiplier, std::size_t runs,
                                                                 const std::uint8_t* vector, std::int32_t limit) {
    static_assert(kWideFeatures % 16 == 0);
    // Half of 2^16, so the shift rounds to nearest: a difference of 3 at multiplier 98304 is 4.5,
    // and (294912 + 32768) >> 16 gives 5.
    const __m256i half = _mm256_set1_epi32(1 << 15);
    const __m256i most = _mm256_set1_epi32(255);
    __m256i sums = _mm256_setzero_si256();
    std::int32_t total = 0;
    for (std::size_t i = 0; i < 16 * runs; i += 16) {
        // Loads whole runs, so a vector of 90 features still needs 96 readable bytes.
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vector + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value + i));
        // Larger minus smaller gives the absolute difference in unsigned bytes, with no wrap below
        // zero.
        const __m128i diff = _mm_sub_epi8(_mm_max_epu8(a, b), _mm_min_epu8(a, b));
        const __m256i d0 = _mm256_cvtepu8_epi32(diff);
        // The widening takes only the low eight bytes, so the upper eight are shifted down first.
        const __m256i d1 = _mm256_cvtepu8_epi32(_mm_srli_si128(diff, 8));
        const __m256i m0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(multiplier + i));
        const __m256i m1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(multiplier + i + 8));
        const __m256i c0 =
            _mm256_min_epu32(_mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(d0, m0), half), 16), most);
        const __m256i c1 =
            _mm256_min_epu32(_mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(d1, m1), half), 16), most);
        sums = _mm256_add_epi32(sums, _mm256_add_epi32(c0, c1));
        // Folds the eight lanes into one number: upper half onto lower, then pairs, then
        // neighbours. The lanes keep adding up over the runs, so total covers the features so far.
        __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
        s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
        total = _mm_cvtsi128_si32(s);
        // A sum equal to the limit goes on; only a larger one stops early.
        if (total > limit) return total;
    }
    return total;
}
#else
std::int32_t WideBoundedDistance(const std::uint8_t* value, const std::uint32_t* multiplier, std::size_t runs,
                                 const std::uint8_t* vector, std::int32_t limit) {
    std::int32_t total = 0;
    for (std::size_t i = 0; i < 16 * runs; i += 16) {
        // The limit is tested after a full run, as in the AVX2 body, so both stop at the same
        // place with the same value.
        for (std::size_t k = i; k < i + 16; ++k) {
            const std::uint32_t d = vector[k] > value[k] ? vector[k] - value[k] : value[k] - vector[k];
            total += static_cast<std::int32_t>(std::min<std::uint32_t>(255, (d * multiplier[k] + (1u << 15)) >> 16));
        }
        if (total > limit) return total;
    }
    return total;
}
#endif

}  // namespace recognition
