// The integer arithmetic of the system, one helper per rule, so that every stored value is
// computed the same way everywhere.
//  - MulDiv: 64-bit product, rounded to nearest with halves away from zero, -1 on a zero
//    divisor or a result outside 32 bits.
//  - roundHalfAway: round to nearest, halves away from zero.
//  - floorShift: `>>` on a signed value, which rounds towards minus infinity.
//  - truncDiv: C division, which rounds towards zero.
//  - Fixed point with 10 fraction bits (the recognition engine's lengths).
//  - wrap8 / wrap16 and their unsigned forms: what a value becomes when stored in a field of that width.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

std::int32_t MulDiv(std::int32_t number, std::int32_t numerator, std::int32_t denominator);

namespace platform {

inline std::int64_t roundHalfAway(double v) {
    return static_cast<std::int64_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

// Integer division a / b rounded to nearest, halves away from zero; b must not be 0.
constexpr std::int64_t divRoundHalfAway(std::int64_t a, std::int64_t b) {
    const bool negative = (a < 0) != (b < 0);
    const std::uint64_t ua = a < 0 ? 0 - static_cast<std::uint64_t>(a) : static_cast<std::uint64_t>(a);
    const std::uint64_t ub = b < 0 ? 0 - static_cast<std::uint64_t>(b) : static_cast<std::uint64_t>(b);
    const std::uint64_t q = (ua + ub / 2) / ub;
    return negative ? -static_cast<std::int64_t>(q) : static_cast<std::int64_t>(q);
}

constexpr std::int32_t floorShift(std::int32_t v, int shift) { return v >> shift; }
constexpr std::int64_t floorShift64(std::int64_t v, int shift) { return v >> shift; }

// Division that rounds towards minus infinity; b must not be 0.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

constexpr std::int64_t truncDiv(std::int64_t a, std::int64_t b) { return a / b; }

inline constexpr int kFixedFractionBits = 10;
inline constexpr std::int32_t kFixedOne = 1 << kFixedFractionBits;

constexpr std::int32_t toFixed10(std::int32_t v) { return v * kFixedOne; }
// Nearest integer of a 10-bit fixed-point value, halves away from zero.
constexpr std::int32_t fixed10Round(std::int32_t f) {
    return static_cast<std::int32_t>(divRoundHalfAway(f, kFixedOne));
}
constexpr std::int32_t fixed10Floor(std::int32_t f) { return f >> kFixedFractionBits; }

constexpr std::int8_t wrap8(std::int64_t v) { return static_cast<std::int8_t>(static_cast<std::uint8_t>(v & 0xFF)); }
constexpr std::uint8_t wrapU8(std::int64_t v) { return static_cast<std::uint8_t>(v & 0xFF); }
constexpr std::int16_t wrap16(std::int64_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF)); }
constexpr std::uint16_t wrapU16(std::int64_t v) { return static_cast<std::uint16_t>(v & 0xFFFF); }

// Clamps to the range of T (for values the system bounds instead of wrapping).
template <typename T>
constexpr T clampTo(std::int64_t v) {
    if (v < std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
    if (v > std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

}  // namespace platform
