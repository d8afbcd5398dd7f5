// Colours the Qt device tests paint with and read back.
#pragma once

#include "platform/core/colorref.h"

namespace platform::gdi::test_colours {

inline constexpr COLORREF kWhite = RGB(255, 255, 255);
inline constexpr COLORREF kBlack = RGB(0, 0, 0);

}  // namespace platform::gdi::test_colours
