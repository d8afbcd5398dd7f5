// System colours (GetSysColor) from the application palette, so that owner-drawn controls follow the
// desktop's colours and tests can fix them by setting the palette.
#pragma once

#include "platform/core/colorref.h"

namespace platform::ui {

inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;

// The colour of a system colour index from QGuiApplication's palette: button face = Button, shadow = Dark,
// highlight = Light, dark shadow = Shadow, 3-D light = Midlight, button text = ButtonText, window = Base,
// window text = WindowText, grey text = the disabled WindowText. Black for an unknown index.
COLORREF GetSysColor(int index);

}  // namespace platform::ui
