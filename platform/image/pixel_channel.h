// One 8-bit channel of an ARGB pixel, for the image sources.
#pragma once

#include <cstdint>

namespace platform::image {

// The channel at bit shift (0 blue, 8 green, 16 red, 24 alpha).
inline std::uint32_t channel(std::uint32_t argb, int shift) { return (argb >> shift) & 0xFFu; }

}  // namespace platform::image
