/*
 * Pure integer arithmetic with no state beyond its arguments and the ViewMapping fields. The
 * mapping methods scale by zoom and then shift by origin and scroll, or undo those steps in
 * reverse. On each axis the values build on one another: ZoomedLength gives the size CentredOrigin
 * places, that origin goes into ScrollExtent, and the extent into ScrollLimit. The zoom functions
 * return or store percentages, which the caller has to put into the mapping.
 */
#include "app/shell/view_mapping.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/core/rounding.h"

namespace partivona {
namespace {

constexpr int kExtentPad = 18;        // the band plus one pixel
constexpr int kZoomInLimit = 500;     // zoom in is applied below this
constexpr int kZoomOutLimit = 30;     // zoom out is applied above this

struct ZoomCommand {
    std::uint32_t id;
    int percent;
};
constexpr std::array<ZoomCommand, 5> kZoomCommands = {{
    {ID_ZOOM_200, 200}, {ID_ZOOM_150, 150}, {ID_ZOOM_100, 100}, {ID_ZOOM_75, 75}, {ID_ZOOM_50, 50},
}};

// Raises 0 and negative zooms to 1, so ClientToDocPoint can divide by the result.
int safeZoom(int zoom) { return std::max(zoom, 1); }

}  // namespace

CPoint ViewMapping::DocToClientPoint(CPoint page) const {
    const int z = safeZoom(zoom);
    // The 64-bit product cannot overflow before the division, which truncates toward zero: at zoom
    // 50, page x 3 and -3 become 1 and -1.
    return CPoint(static_cast<int>(std::int64_t{page.x} * z / 100) + originX - scrollX,
                  static_cast<int>(std::int64_t{page.y} * z / 100) + originY - scrollY);
}

CRect ViewMapping::DocToClientRect(const CRect& page) const {
    const CPoint topLeft = DocToClientPoint(CPoint(page.left, page.top));
    const CPoint bottomRight = DocToClientPoint(CPoint(page.right, page.bottom));
    return CRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
}

CPoint ViewMapping::ClientToDocPoint(CPoint client) const {
    const int z = safeZoom(zoom);
    // Origin and scroll come off before scaling. A round trip can lose units: at zoom 75, page 3
    // maps to pixel 2 and back to 2.
    return CPoint(static_cast<int>(std::int64_t{client.x + scrollX - originX} * 100 / z),
                  static_cast<int>(std::int64_t{client.y + scrollY - originY} * 100 / z));
}

CRect ViewMapping::ClientToDocRect(const CRect& client) const {
    const CPoint topLeft = ClientToDocPoint(CPoint(client.left, client.top));
    const CPoint bottomRight = ClientToDocPoint(CPoint(client.right, client.bottom));
    return CRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
}

CPoint ClampToPage(CPoint point, int pageWidth, int pageHeight) {
    // std::clamp needs its upper bound at or above the lower, hence the floor of 0 for negative
    // page sizes.
    return CPoint(std::clamp(point.x, 0, std::max(pageWidth, 0)), std::clamp(point.y, 0, std::max(pageHeight, 0)));
}

int ZoomedLength(int pageUnits, int zoom) { return static_cast<int>(std::int64_t{pageUnits} * safeZoom(zoom) / 100); }

int CentredOrigin(int clientLength, int zoomedPage) {
    return std::max(kPageMargin, (clientLength - zoomedPage - kScrollBand) / 2);
}

int ScrollExtent(int pageUnits, int zoom, int origin) {
    if (pageUnits <= 0) return 0;
    return std::max(0, ZoomedLength(pageUnits, zoom) + 2 * origin + kExtentPad);
}

int ScrollLimit(int extent, int page) { return std::max(0, extent - std::max(page - 1, 0)); }

bool ApplyZoomRequest(ZoomOptions& options, int value) {
    // Turns a listed percentage into its command id, so the next loop handles both forms: 150
    // becomes 25003, which stores 150.
    for (const ZoomCommand& command : kZoomCommands)
        if (value == command.percent) value = static_cast<int>(command.id);
    for (const ZoomCommand& command : kZoomCommands)
        if (value == static_cast<int>(command.id)) {
            options.percent = command.percent;
            options.fitWidth = false;
            return true;
        }
    if (value == static_cast<int>(ID_ZOOM_FIT_WIDTH)) {
        options.fitWidth = true;
        return true;
    }
    // 25008 names no zoom; a percentage of 0 or less would divide by zero in the mappings.
    if (value == static_cast<int>(ID_ZOOM_LAST) || value <= 0) return false;
    options.percent = value;
    options.fitWidth = false;
    return true;
}

int FitWidthZoomOnCommand(int clientWidth, int pageWidth, int current) {
    if (pageWidth <= 0) return current;
    // A client narrower than the slack gives a zero or negative quotient, which safeZoom lifts to
    // 1.
    return safeZoom(static_cast<int>((std::int64_t{clientWidth} * 100 - kFitWidthSlack * 100) / pageWidth));
}

int FitWidthZoomOnResize(int clientWidth, int pageWidth, int current) {
    if (pageWidth <= 0) return current;
    // Adding half the divisor rounds to nearest: client 836 on page 1000 gives 84, not 83.
    return safeZoom(static_cast<int>((std::int64_t{clientWidth} * 100 + pageWidth / 2) / pageWidth));
}

int ZoomInStep(int zoom) {
    const int next = static_cast<int>(zoom * 1.3);
    // A result of exactly 500 is refused: 384 steps to 499, but 385 gives 500 and returns 0.
    return next < kZoomInLimit ? next : 0;
}

int ZoomOutStep(int zoom) {
    const int next = static_cast<int>(zoom / 1.3);
    return next > kZoomOutLimit ? next : 0;
}

int ZoomToggleStep(int zoom, bool& upward) {
    switch (zoom) {
    case 100:
        upward = true;
        return 150;
    case 150:
        // Only at 150 does the remembered direction decide the step.
        return upward ? 200 : 100;
    case 200:
        upward = false;
        return 150;
    default:
        upward = true;
        return 100;
    }
}

bool ZoomCommandChecked(std::uint32_t command, int zoom) {
    for (const ZoomCommand& entry : kZoomCommands)
        if (entry.id == command) return entry.percent == zoom;
    return false;
}

PrintScale ComputePrintScale(int scoreWidth, int scoreHeight, int paperWidth, int paperHeight) {
    PrintScale scale;
    if (scoreWidth <= 0 || scoreHeight <= 0) return scale;
    // Cross-multiplying compares the aspect ratios without division; the tighter dimension sets
    // the zoom. Score 2100 x 2970 on paper 29700 x 21000 is limited by height: zoom 70, margin
    // (29700 - 14700) / 2 = 7500.
    if (std::int64_t{scoreWidth} * paperHeight > std::int64_t{scoreHeight} * paperWidth)
        scale.zoom = static_cast<int>(std::int64_t{paperWidth} * 10 / scoreWidth);
    else
        scale.zoom = static_cast<int>(std::int64_t{paperHeight} * 10 / scoreHeight);
    scale.margin = static_cast<int>((paperWidth - std::int64_t{scoreWidth} * scale.zoom / 10) / 2);
    return scale;
}

int PaperLengthFromDevice(int devicePixels, int dpi) {
    const int hundredths = MulDiv(devicePixels, kHundredthsPerInch, dpi > 0 ? dpi : 1);
    // 2480 pixels at 300 dpi give 20997, rounded here to 21000.
    return (hundredths + 50) / 100 * 100;
}

}  // namespace partivona
