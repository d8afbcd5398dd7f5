/*
 * Answers system colour requests from the application palette, read afresh on each call, so a
 * palette change shows in the next answer. Colours come from the Active group, so they do not
 * change when a window loses the focus, except grey text, which comes from Disabled.
 */
#include "platform/ui/sys_colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace platform::ui {

COLORREF GetSysColor(int index) {
    const QPalette palette = QGuiApplication::palette();
    QColor c;
    switch (index) {
    case COLOR_WINDOW: c = palette.color(QPalette::Active, QPalette::Base); break;
    case COLOR_WINDOWTEXT: c = palette.color(QPalette::Active, QPalette::WindowText); break;
    case COLOR_BTNFACE: c = palette.color(QPalette::Active, QPalette::Button); break;
    case COLOR_BTNSHADOW: c = palette.color(QPalette::Active, QPalette::Dark); break;
    case COLOR_GRAYTEXT: c = palette.color(QPalette::Disabled, QPalette::WindowText); break;
    case COLOR_BTNTEXT: c = palette.color(QPalette::Active, QPalette::ButtonText); break;
    case COLOR_BTNHIGHLIGHT: c = palette.color(QPalette::Active, QPalette::Light); break;
    case COLOR_3DDKSHADOW: c = palette.color(QPalette::Active, QPalette::Shadow); break;
    case COLOR_3DLIGHT: c = palette.color(QPalette::Active, QPalette::Midlight); break;
    // Returned at once, since c is still an invalid colour here.
    default: return RGB(0, 0, 0);
    }
    return RGB(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
               static_cast<std::uint8_t>(c.blue()));
}

}  // namespace platform::ui
