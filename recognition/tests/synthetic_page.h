// Synthetic score pages drawn in plain C++ for the staff and bar-line tests.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "recognition/frame/recognition_context.h"

namespace recognition::testing {

// A 1-bit drawing surface; put into a context with loadInto().
class SyntheticPage {
public:
    SyntheticPage(std::int32_t width, std::int32_t height)
        : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, 0) {}

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    bool black(std::int32_t x, std::int32_t y) const {
        return x >= 0 && y >= 0 && x < width_ && y < height_ && pixels_[index(x, y)];
    }
    void set(std::int32_t x, std::int32_t y, bool on = true) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[index(x, y)] = on ? 1 : 0;
    }
    void fillRect(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, bool on = true) {
        for (std::int32_t y = y0; y < y1; ++y)
            for (std::int32_t x = x0; x < x1; ++x) set(x, y, on);
    }
    // Salt-and-pepper noise: each pixel flipped with the given probability.
    void addNoise(double probability, std::uint32_t seed);

    // Copies the drawing into ctx.page (border cleared as step 1 leaves it).
    void loadInto(RecognitionContext& ctx) const;

private:
    std::size_t index(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }
    std::int32_t width_;
    std::int32_t height_;
    std::vector<std::uint8_t> pixels_;
};

// One staff to draw: lines y = top + k * spacing + slope * (x - x0).
struct StaffSpec {
    double top = 0;             // centre row of the top line at x0
    double spacing = 20;        // pixels between line centres
    std::int32_t thickness = 2; // rows per line
    std::int32_t x0 = 100;
    std::int32_t x1 = 1900;     // end column, exclusive
    double slope = 0;           // pixels of y per pixel of x

    double lineCentre(std::int32_t line, std::int32_t x) const { return top + line * spacing + slope * (x - x0); }
    // First row drawn for a line at x (the drawn centre is that plus thickness / 2).
    std::int32_t lineTopRow(std::int32_t line, std::int32_t x) const;
    double drawnCentre(std::int32_t line, std::int32_t x) const { return lineTopRow(line, x) + thickness / 2.0; }
};

void DrawStaff(SyntheticPage& page, const StaffSpec& staff);
// A vertical stroke from row y0 to y1 (exclusive) over columns x..x+width-1.
void DrawVerticalStroke(SyntheticPage& page, std::int32_t x, std::int32_t width, std::int32_t y0, std::int32_t y1);
// A bar line through the staves first..last (indices into the list) at column x.
void DrawBarLine(SyntheticPage& page, const std::vector<StaffSpec>& staves, std::size_t first, std::size_t last,
                 std::int32_t x, std::int32_t width);
// A filled ellipse note head centred at (cx, cy).
void DrawNoteHead(SyntheticPage& page, double cx, double cy, double rx, double ry);

// A beam: columns x0..x1-1, each `thickness` rows from the top edge, which runs from y0 at x0 to y1 at x1.
void DrawBeam(SyntheticPage& page, std::int32_t x0, double y0, std::int32_t x1, double y1, std::int32_t thickness);
// A circular arc over columns x0..x1 (inclusive) whose ends' centres lie on row yEnds and whose middle lies
// `sagitta` rows above them (below for a negative sagitta). Each column is one run, `endThickness` rows at
// the ends growing to `middleThickness` in the middle.
void DrawArc(SyntheticPage& page, std::int32_t x0, std::int32_t x1, double yEnds, double sagitta,
             std::int32_t endThickness, std::int32_t middleThickness);
// A hairpin: two straight lines of `thickness` rows from the apex (xApex, yApex) to the open end at column
// xOpen, where their top rows lie opening / 2 above and below the apex's. xOpen < xApex draws a wedge that
// opens to the left.
void DrawWedge(SyntheticPage& page, std::int32_t xApex, double yApex, std::int32_t xOpen, double opening,
               std::int32_t thickness);

}  // namespace recognition::testing
