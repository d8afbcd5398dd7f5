// The item stream of a rich-text symbol's head: a tag byte, then its operands. Font items carry a
// 16-bit font number that imports renumber in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorbel {

inline constexpr std::uint8_t kTextTagAlign = 1;    // 2 bytes
inline constexpr std::uint8_t kTextTagFont = 2;     // u16 font number
inline constexpr std::uint8_t kTextTagStyle = 3;    // 1 byte
inline constexpr std::uint8_t kTextTagSize = 4;     // 2 bytes
inline constexpr std::uint8_t kTextTagColour = 5;   // 4 bytes
inline constexpr std::uint8_t kTextTagRun = 6;      // u16 length, then that many bytes
inline constexpr std::uint8_t kTextTagFour = 7;     // 4 bytes, not used here
inline constexpr std::uint8_t kTextTagSpacing = 9;  // 2 bytes
inline constexpr std::uint8_t kTextTagLineBreak = 10;  // no operand
inline constexpr std::size_t kRunTrailerBytes = 8;   // zeros, then character set and pitch-and-family

// Operand bytes of a tag other than a run (a run: u16 n, then n bytes); unknown tags have none.
constexpr std::size_t textItemOperandBytes(std::uint8_t tag) {
    switch (tag) {
    case kTextTagAlign:
    case kTextTagFont:
    case kTextTagSize:
    case kTextTagSpacing: return 2;
    case kTextTagStyle: return 1;
    case kTextTagColour:
    case kTextTagFour: return 4;
    default: return 0;
    }
}

// A run's bytes carry the 8-byte trailer when there are more than 8 and bytes n - 8 to n - 3 are zero.
inline bool runHasTrailer(std::span<const std::uint8_t> run) {
    if (run.size() <= kRunTrailerBytes) return false;
    for (std::size_t i = run.size() - kRunTrailerBytes; i < run.size() - 2; ++i)
        if (run[i] != 0) return false;
    return true;
}

// Replaces each font number f of the stream by map(f), in stream order. A truncated item ends the walk;
// unknown tags are single bytes.
template <typename Map>
void rewriteTextFonts(std::span<std::uint8_t> head, Map&& map) {
    std::size_t pos = 0;
    const auto fits = [&](std::size_t n) { return pos + n <= head.size(); };
    while (pos < head.size()) {
        switch (head[pos++]) {
        case kTextTagAlign:
        case kTextTagSize:
        case kTextTagSpacing:
            pos += 2;
            break;
        case kTextTagFont: {
            if (!fits(2)) return;
            const auto f = static_cast<std::uint16_t>(head[pos] | (head[pos + 1] << 8));
            const std::uint16_t result = map(f);
            head[pos] = static_cast<std::uint8_t>(result & 0xFF);
            head[pos + 1] = static_cast<std::uint8_t>(result >> 8);
            pos += 2;
            break;
        }
        case kTextTagStyle:
            pos += 1;
            break;
        case kTextTagColour:
        case kTextTagFour:
            pos += 4;
            break;
        case kTextTagRun:
            if (!fits(2)) return;
            pos += 2 + static_cast<std::size_t>(head[pos] | (head[pos + 1] << 8));
            break;
        default:
            break;
        }
    }
}

}  // namespace quorbel
