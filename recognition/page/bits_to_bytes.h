// A row of bits written out as bytes, one per pixel.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace recognition {

// Bits 0 to count - 1 of a row (bit c = column c, count <= 64) as bytes out[0 .. count - 1], 1 for a set bit
// and 0 for a clear one. Eight columns at a time: their byte of bits is copied into every byte of a word, byte
// j keeps bit j, and adding 0x7f to a byte sets its top bit exactly when it is not zero.
inline void BitsToBytes(std::uint64_t bits, std::int32_t count, std::uint8_t* out) {
    static_assert(std::endian::native == std::endian::little, "byte j of the word is out[j]");
    constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
    constexpr std::uint64_t kBitOfByte = 0x8040201008040201ull;  // bit j in byte j
    constexpr std::uint64_t kLowSeven = 0x7f7f7f7f7f7f7f7full;
    std::int32_t c = 0;
    for (; c + 8 <= count; c += 8) {
        const std::uint64_t spread = (((bits >> c) & 0xffu) * kEveryByte) & kBitOfByte;
        const std::uint64_t ones = ((spread + kLowSeven) >> 7) & kEveryByte;
        std::memcpy(out + c, &ones, sizeof ones);
    }
    for (; c < count; ++c) out[c] = static_cast<std::uint8_t>((bits >> c) & 1u);
}

}  // namespace recognition
