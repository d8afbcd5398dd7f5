/*
 * Turns a frame's placement into ten ':'-joined integers and back, and fits saved rectangles and
 * palette positions to the screens now present. On the way out, GetWindowPlacement reads the
 * widget and WriteWindowPlacement formats and stores the text. On the way in, ReadWindowPlacement
 * parses the text and SetWindowPlacement applies the rectangle through MoveOntoScreens. The screen
 * helpers take the first list entry as the primary screen, an order that PresentScreens sets up.
 */
#include "app/shell/main_frame_placement.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/core/ini_profile.h"

namespace partivona {

namespace {

constexpr const char* kSection = "Settings";
constexpr const char* kKey = "WindowPos";
constexpr int kFieldCount = 10;
constexpr int kPaletteMinLeft = 1;
constexpr int kPaletteMinTop = 75;  // below the menu and the dialog tool bar

// One "%i" conversion at text[pos]: leading white space, a sign, then base 0 digits. False when no digit.
bool scanInteger(std::string_view text, std::size_t& pos, int& value) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    // strtoll needs a terminated string, which a string_view does not promise, so up to 32
    // characters are copied. A number running past that window is cut there.
    const std::string rest(text.substr(pos, 32));
    if (rest.empty()) return false;
    const char* begin = rest.c_str();
    char* end = nullptr;
    errno = 0;
    // Base 0 reads "0x10" as 16 and "010" as 8. On overflow strtoll returns its limit, so a huge
    // positive number ends up as -1 once the low 32 bits are taken.
    const long long parsed = std::strtoll(begin, &end, 0);
    if (end == begin) return false;
    // "%i" into an int keeps the low 32 bits of what it read.
    value = static_cast<int>(static_cast<std::uint32_t>(static_cast<unsigned long long>(parsed)));
    pos += static_cast<std::size_t>(end - begin);
    return true;
}

int clampInt(int value, int low, int high) { return std::max(low, std::min(value, high)); }

}  // namespace

std::optional<WINDOWPLACEMENT> ParseWindowPlacement(std::string_view text) {
    std::array<int, kFieldCount> fields{};
    std::size_t pos = 0;
    for (int i = 0; i < kFieldCount; ++i) {
        if (i > 0) {
            // The colon must follow the digits directly, while white space after it is skipped by
            // scanInteger: "0: 1" goes on, "0 :1" fails.
            if (pos >= text.size() || text[pos] != ':') return std::nullopt;
            ++pos;
        }
        if (!scanInteger(text, pos, fields[static_cast<std::size_t>(i)])) return std::nullopt;
    }
    WINDOWPLACEMENT placement;
    placement.flags = fields[0];
    placement.showCmd = fields[1];
    placement.ptMinPosition = CPoint(fields[2], fields[3]);
    placement.ptMaxPosition = CPoint(fields[4], fields[5]);
    placement.rcNormalPosition = CRect(fields[6], fields[7], fields[8], fields[9]);
    return placement;
}

std::string FormatWindowPlacement(const WINDOWPLACEMENT& p) {
    const std::array<int, kFieldCount> fields = {p.flags,
                                                 p.showCmd,
                                                 p.ptMinPosition.x,
                                                 p.ptMinPosition.y,
                                                 p.ptMaxPosition.x,
                                                 p.ptMaxPosition.y,
                                                 p.rcNormalPosition.left,
                                                 p.rcNormalPosition.top,
                                                 p.rcNormalPosition.right,
                                                 p.rcNormalPosition.bottom};
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) text += ':';
        text += std::to_string(fields[i]);
    }
    return text;
}

bool ReadWindowPlacement(const platform::IniProfile& profile, WINDOWPLACEMENT& placement) {
    const std::optional<WINDOWPLACEMENT> read = ParseWindowPlacement(profile.getString(kSection, kKey));
    if (!read) return false;
    placement = *read;
    return true;
}

bool WriteWindowPlacement(platform::IniProfile& profile, const WINDOWPLACEMENT& placement) {
    return profile.writeString(kSection, kKey, FormatWindowPlacement(placement));
}

WINDOWPLACEMENT GetWindowPlacement(const QWidget& frame) {
    WINDOWPLACEMENT placement;
    const QRect normal = frame.normalGeometry().isValid() ? frame.normalGeometry() : frame.geometry();
    // Right and bottom are one past the last pixel, computed from the size because QRect::right()
    // is left + width - 1. Left 100 and width 800 give right 900.
    placement.rcNormalPosition = CRect(normal.left(), normal.top(), normal.left() + normal.width(), normal.top() + normal.height());
    // Minimised is tested first because a Qt window can be minimised and maximised at once. Such a
    // frame gets the minimised command plus the restore flag, which ShowsMaximized reads as
    // maximised.
    if (frame.isMinimized()) placement.showCmd = SW_SHOWMINIMIZED;
    else if (frame.isMaximized()) placement.showCmd = SW_SHOWMAXIMIZED;
    if (frame.isMaximized()) placement.flags |= WPF_RESTORETOMAXIMIZED;
    return placement;
}

bool ShowsMaximized(const WINDOWPLACEMENT& placement) {
    return placement.showCmd == SW_SHOWMAXIMIZED ||
           (placement.showCmd == SW_SHOWMINIMIZED && (placement.flags & WPF_RESTORETOMAXIMIZED) != 0);
}

void SetWindowPlacement(QWidget& frame, const WINDOWPLACEMENT& placement) {
    CRect rect = placement.rcNormalPosition;
    // Stored edges may be swapped. They are put in order first, so that the width and height used
    // below are not negative.
    rect.NormalizeRect();
    rect = MoveOntoScreens(rect, PresentScreens());
    if (rect.IsRectEmpty()) return;
    frame.setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
}

CRect MoveOntoScreens(const CRect& rect, const std::vector<CRect>& screens) {
    if (screens.empty()) return rect;
    for (const CRect& screen : screens) {
        CRect common;
        // Any overlap with a screen, however small, leaves the rectangle as it is.
        if (common.IntersectRect(rect, screen)) return rect;
    }
    const CRect& primary = screens.front();
    const int width = std::min(rect.Width(), primary.Width());
    const int height = std::min(rect.Height(), primary.Height());
    // The width was cut to the primary's, so the upper limit is not below the lower one. On a
    // primary of 0 to 1920, an 800 wide frame at left 3000 moves to 1120.
    const int left = clampInt(rect.left, primary.left, primary.right - width);
    const int top = clampInt(rect.top, primary.top, primary.bottom - height);
    return CRect(left, top, left + width, top + height);
}

CPoint ClampPalettePosition(CPoint position, CSize palette, const std::vector<CRect>& screens) {
    CRect screen(0, 0, 0, 0);
    if (!screens.empty()) {
        screen = screens.front();
        for (const CRect& candidate : screens)
            if (candidate.PtInRect(position)) {
                screen = candidate;
                break;
            }
    }
    int left = std::max(position.x, screen.left + kPaletteMinLeft);
    // The far edge is applied last and wins over the minimum. On a screen 1080 high, a palette
    // 1040 high asked for top 10 is raised to 75, then set to 40.
    left = std::min(left, screen.right - palette.cx);
    int top = std::max(position.y, screen.top + kPaletteMinTop);
    top = std::min(top, screen.bottom - palette.cy);
    return CPoint(left, top);
}

std::vector<CRect> PresentScreens() {
    std::vector<CRect> screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    auto add = [&screens](const QScreen* screen) {
        const QRect g = screen->geometry();
        screens.emplace_back(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
    };
    // Qt reports a null primary when there is no screen. The loop below skips the primary so that
    // it is not listed twice.
    if (primary) add(primary);
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != primary) add(screen);
    return screens;
}

}  // namespace partivona
