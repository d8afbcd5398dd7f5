// The main frame's window placement as the profile keeps it (section "Settings", key "WindowPos": ten
// ':'-joined integers), and the palette position clamped to a screen. Placements and positions from the
// profile are brought onto a screen that is present: the screens may have changed since they were saved.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/rect.h"

class QWidget;

namespace platform {
class IniProfile;
}

namespace partivona {

// The show commands and the flag of a placement.
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int WPF_RESTORETOMAXIMIZED = 2;

// The fields of a window placement record after its length field, in their stored order.
struct WINDOWPLACEMENT {
    int flags = 0;
    int showCmd = SW_SHOWNORMAL;
    CPoint ptMinPosition{-1, -1};
    CPoint ptMaxPosition{-1, -1};
    CRect rcNormalPosition;  // the restored frame's geometry, screen pixels

    bool operator==(const WINDOWPLACEMENT&) const = default;
};

// The text yields exactly ten integers ("%i" each: decimal, 0x hex or 0 octal, with a sign) joined by ':';
// what follows the tenth is ignored.
std::optional<WINDOWPLACEMENT> ParseWindowPlacement(std::string_view text);
std::string FormatWindowPlacement(const WINDOWPLACEMENT& placement);

// Reads "Settings"/"WindowPos"; false (placement unchanged) unless it yields ten integers.
bool ReadWindowPlacement(const platform::IniProfile& profile, WINDOWPLACEMENT& placement);
bool WriteWindowPlacement(platform::IniProfile& profile, const WINDOWPLACEMENT& placement);

// The frame's placement now: its normal geometry, the maximised flag added when it is maximised.
WINDOWPLACEMENT GetWindowPlacement(const QWidget& frame);
// Applies a placement (not shown yet: the caller shows the frame as showMaximized() tells). A normal
// rectangle on none of the screens is moved onto the primary one.
void SetWindowPlacement(QWidget& frame, const WINDOWPLACEMENT& placement);
// Whether a frame with this placement is shown maximised: the show command says so, or it was minimised
// from a maximised frame.
bool ShowsMaximized(const WINDOWPLACEMENT& placement);

// A rectangle (screen pixels) moved onto the screen area that holds its centre, or the first of screens
// when none does, keeping its size where it fits. screens[0] is the primary screen.
CRect MoveOntoScreens(const CRect& rect, const std::vector<CRect>& screens);
// The palette's top-left: left at least 1 and at most the screen's width - the palette's width, top at least
// 75 and at most the screen's height - the palette's height, relative to the screen that holds the position
// (the primary one when none does).
CPoint ClampPalettePosition(CPoint position, CSize palette, const std::vector<CRect>& screens);
// The geometries of the screens present, the primary one first.
std::vector<CRect> PresentScreens();

}  // namespace partivona
