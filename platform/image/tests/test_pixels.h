// Opaque black and white as the 32-bit pixels (0xAARRGGBB) of an image.
#pragma once

#include <cstdint>

namespace platform::image::test_pixels {

inline constexpr std::uint32_t kBlack = 0xFF000000u;
inline constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

}  // namespace platform::image::test_pixels
