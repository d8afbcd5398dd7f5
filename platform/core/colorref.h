// COLORREF as the system stores it: 0x00BBGGRR.
#pragma once

#include <cstdint>

using COLORREF = std::uint32_t;

// Packs and unpacks colours with red in the lowest byte: RGB(0x12, 0x34, 0x56) is 0x00563412. The
// Get functions mask to one byte, so they ignore the top byte.
constexpr COLORREF RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr std::uint8_t GetRValue(COLORREF c) { return static_cast<std::uint8_t>(c & 0xFF); }
constexpr std::uint8_t GetGValue(COLORREF c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
constexpr std::uint8_t GetBValue(COLORREF c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }
