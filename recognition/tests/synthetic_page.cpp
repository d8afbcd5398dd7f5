/*
 * Draws staves, strokes, note heads, beams, arcs and hairpins into a one-byte-per-pixel surface
 * and copies the result into a recognition context. The shapes reach the surface through set(),
 * which ignores pixels off the page, so a shape may overhang an edge. Shapes only turn pixels on,
 * so their order is free, but noise flips what is there and belongs after the drawing and before
 * loadInto().
 */
#include "recognition/tests/synthetic_page.h"

#include <algorithm>
#include <cmath>

#include "recognition/page/page_image.h"

namespace recognition::testing {

// The same seed gives the same flips, so a second call with equal arguments restores the drawing.
void SyntheticPage::addNoise(double probability, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::bernoulli_distribution flip(probability);
    for (auto& p : pixels_)
        if (flip(rng)) p ^= 1;
}

void SyntheticPage::loadInto(RecognitionContext& ctx) const {
    ctx.page = PageImage{};
    if (!AllocBitImage(ctx, ctx.page, width_, height_)) return;
    for (std::int32_t y = 0; y < height_; ++y)
        for (std::int32_t x = 0; x < width_; ++x)
            if (pixels_[index(x, y)]) ctx.page.setBlack(x, y);
    // Comes after the copy, which may itself have set pixels at the edge.
    ClearPageBorder(ctx.page);
}

std::int32_t StaffSpec::lineTopRow(std::int32_t line, std::int32_t x) const {
    // Rounds the upper edge to the nearest row: centre 100 with thickness 3 gives floor(98.5 +
    // 0.5) = 99, so rows 99 to 101.
    return static_cast<std::int32_t>(std::floor(lineCentre(line, x) - thickness / 2.0 + 0.5));
}

void DrawStaff(SyntheticPage& page, const StaffSpec& staff) {
    for (std::int32_t x = staff.x0; x < staff.x1; ++x)
        for (std::int32_t line = 0; line < 5; ++line) {
            const std::int32_t top = staff.lineTopRow(line, x);
            for (std::int32_t r = 0; r < staff.thickness; ++r) page.set(x, top + r);
        }
}

void DrawVerticalStroke(SyntheticPage& page, std::int32_t x, std::int32_t width, std::int32_t y0, std::int32_t y1) {
    page.fillRect(x, y0, x + width, y1);
}

void DrawBarLine(SyntheticPage& page, const std::vector<StaffSpec>& staves, std::size_t first, std::size_t last,
                 std::int32_t x, std::int32_t width) {
    const std::int32_t y0 = staves[first].lineTopRow(0, x);
    // The end row is exclusive, so the stroke ends flush with the bottom line: top 100, spacing 20
    // and thickness 2 give rows 99 to 180.
    const std::int32_t y1 = staves[last].lineTopRow(4, x) + staves[last].thickness;
    DrawVerticalStroke(page, x, width, y0, y1);
}

void DrawNoteHead(SyntheticPage& page, double cx, double cy, double rx, double ry) {
    for (auto y = static_cast<std::int32_t>(cy - ry - 1); y <= static_cast<std::int32_t>(cy + ry + 1); ++y)
        for (auto x = static_cast<std::int32_t>(cx - rx - 1); x <= static_cast<std::int32_t>(cx + rx + 1); ++x) {
            // Tests the pixel's centre: with cx 10 and rx 5, column 5 gives -0.9 and is in, column
            // 4 gives -1.1 and is out.
            const double dx = (x + 0.5 - cx) / rx;
            const double dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1.0) page.set(x, y);
        }
}

void DrawBeam(SyntheticPage& page, std::int32_t x0, double y0, std::int32_t x1, double y1, std::int32_t thickness) {
    for (std::int32_t x = x0; x < x1; ++x) {
        const double t = x1 > x0 ? static_cast<double>(x - x0) / (x1 - x0) : 0.0;
        const auto top = static_cast<std::int32_t>(std::floor(y0 + (y1 - y0) * t + 0.5));
        page.fillRect(x, top, x + 1, top + thickness);
    }
}

void DrawArc(SyntheticPage& page, std::int32_t x0, std::int32_t x1, double yEnds, double sagitta,
             std::int32_t endThickness, std::int32_t middleThickness) {
    const double half = (x1 - x0) / 2.0;
    const double middle = (x0 + x1) / 2.0;
    const double s = std::abs(sagitta);
    // The circle through both ends and the middle point: radius (half^2 + s^2) / (2 s).
    const double radius = s > 0 ? (half * half + s * s) / (2 * s) : 0;
    for (std::int32_t x = x0; x <= x1; ++x) {
        const double dx = x - middle;
        // With half 50 and s 10 the radius is 130: the rise is 130 - 120 = 10 in the middle and
        // 120 - 120 = 0 at the ends. The max keeps rounding from putting a negative number under
        // the root.
        const double rise = s > 0 ? std::sqrt(std::max(radius * radius - dx * dx, 0.0)) - (radius - s) : 0;
        // Rows count downwards, so a positive sagitta is subtracted.
        const double centre = yEnds - (sagitta >= 0 ? rise : -rise);
        const double f = half > 0 ? 1 - std::abs(dx) / half : 1;
        const auto thickness = static_cast<std::int32_t>(std::floor(endThickness + (middleThickness - endThickness) * f + 0.5));
        const auto top = static_cast<std::int32_t>(std::floor(centre - thickness / 2.0 + 0.5));
        page.fillRect(x, top, x + 1, top + thickness);
    }
}

void DrawWedge(SyntheticPage& page, std::int32_t xApex, double yApex, std::int32_t xOpen, double opening,
               std::int32_t thickness) {
    const std::int32_t step = xOpen >= xApex ? 1 : -1;
    const std::int32_t length = std::abs(xOpen - xApex);
    for (std::int32_t i = 0; i <= length; ++i) {
        // Grows evenly from 0 at the apex to opening / 2 at the last column; a wedge of length 0
        // has no slope to divide by.
        const double spread = length > 0 ? opening / 2 * i / length : 0;
        const std::int32_t x = xApex + step * i;
        for (const double y : {yApex - spread, yApex + spread}) {
            const auto top = static_cast<std::int32_t>(std::floor(y + 0.5));
            page.fillRect(x, top, x + 1, top + thickness);
        }
    }
}

}  // namespace recognition::testing
