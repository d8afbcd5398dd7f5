// The score view's arithmetic, apart from its widgets: page units to client pixels and back, where the
// page sits in the window, the scroll extents, the zoom steps and the scale of a printed page. Page units
// are the engine document's logical dots; a page unit shows as zoom / 100 pixels. Every division comes
// after its product and truncates, as the view's drawing and hit tests expect.
#pragma once

#include <cstdint>

#include "platform/core/rect.h"

namespace partivona {

// Pixels of the band at the right and bottom of the view that holds the scroll bars and the footer.
inline constexpr int kScrollBand = 17;
// The page's distance from the window's edges when the window is narrower than the page.
inline constexpr int kPageMargin = 10;
// Hundredths of a millimetre per inch.
inline constexpr int kHundredthsPerInch = 2540;
// The pixels fit width leaves free when the zoom command asks for it (34 = 2 x (margin + band / 2)).
inline constexpr int kFitWidthSlack = 34;

// The zoom commands and the percentages of the first five.
inline constexpr std::uint32_t ID_ZOOM_200 = 25002;
inline constexpr std::uint32_t ID_ZOOM_150 = 25003;
inline constexpr std::uint32_t ID_ZOOM_100 = 25004;
inline constexpr std::uint32_t ID_ZOOM_75 = 25005;
inline constexpr std::uint32_t ID_ZOOM_50 = 25006;
inline constexpr std::uint32_t ID_ZOOM_FIT_WIDTH = 25007;
inline constexpr std::uint32_t ID_ZOOM_LAST = 25008;  // routed to the view, no zoom of its own
inline constexpr std::uint32_t ID_ZOOM_IN = 60008;
inline constexpr std::uint32_t ID_ZOOM_OUT = 60009;
inline constexpr std::uint32_t ID_ZOOM_TOGGLE = 62351;

struct ViewMapping {
    int zoom = 100;     // percent, at least 1
    int originX = kPageMargin;  // client position of the page's top-left corner before scrolling
    int originY = kPageMargin;
    int scrollX = 0;
    int scrollY = 0;

    CPoint DocToClientPoint(CPoint page) const;
    CRect DocToClientRect(const CRect& page) const;
    CPoint ClientToDocPoint(CPoint client) const;
    CRect ClientToDocRect(const CRect& client) const;
};

// Clamps a page point to 0..width and 0..height.
CPoint ClampToPage(CPoint point, int pageWidth, int pageHeight);

// A page dimension in pixels at a zoom (truncated).
int ZoomedLength(int pageUnits, int zoom);
// The page's client origin on one axis: centred in the client length less the band, at least the margin.
int CentredOrigin(int clientLength, int zoomedPage);
// The scroll extent of one axis: zoomed page + twice the origin + 18; 0 without a page.
int ScrollExtent(int pageUnits, int zoom, int origin);
// The largest scroll position of a bar with range 0..extent and that page size (as the system's bars).
int ScrollLimit(int extent, int page);

// What a zoom request stores: the percentage and the fit-width flag of the view options. A value of 50,
// 75, 100, 150 or 200 is its command; 25002..25006 store their percentage, 25007 sets fit width, 25008
// (which has no zoom) changes nothing, any other value is a percentage. False when nothing is stored.
struct ZoomOptions {
    int percent = 100;
    bool fitWidth = false;
};
bool ApplyZoomRequest(ZoomOptions& options, int value);
// The zoom shown: the fit-width zoom of the client width (command: less 34 pixels, truncated; resize:
// rounded), else the stored percentage; never below 1. Without a page width fit width keeps the current zoom.
int FitWidthZoomOnCommand(int clientWidth, int pageWidth, int current);
int FitWidthZoomOnResize(int clientWidth, int pageWidth, int current);
// The zoom steps: 0 when the step is refused (in above 500, out below 30).
int ZoomInStep(int zoom);
int ZoomOutStep(int zoom);
// The toggle 100 -> 150 -> 200 -> 150 -> 100; upward is the remembered direction, updated here.
int ZoomToggleStep(int zoom, bool& upward);
// Whether a zoom command shows its check mark: at exactly its percentage.
bool ZoomCommandChecked(std::uint32_t command, int zoom);

// A printed page: the score's paper (0.1 mm) on the printer's paper (0.01 mm).
struct PrintScale {
    int zoom = 100;    // percent
    int margin = 0;    // horizontal centring margin, 0.01 mm
};
PrintScale ComputePrintScale(int scoreWidth, int scoreHeight, int paperWidth, int paperHeight);
// A device length (pixels at dpi) in 0.01 mm, rounded to whole millimetres.
int PaperLengthFromDevice(int devicePixels, int dpi);

}  // namespace partivona
