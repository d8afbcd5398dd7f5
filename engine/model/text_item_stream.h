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
