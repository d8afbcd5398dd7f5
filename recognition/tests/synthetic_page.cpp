#include "recognition/tests/synthetic_page.h"

#include <cmath>

#include "recognition/page/page_image.h"

namespace recognition::testing {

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
    ClearPageBorder(ctx.page);
}

std::int32_t StaffSpec::lineTopRow(std::int32_t line, std::int32_t x) const {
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
    const std::int32_t y1 = staves[last].lineTopRow(4, x) + staves[last].thickness;
    DrawVerticalStroke(page, x, width, y0, y1);
}

void DrawNoteHead(SyntheticPage& page, double cx, double cy, double rx, double ry) {
    for (auto y = static_cast<std::int32_t>(cy - ry - 1); y <= static_cast<std::int32_t>(cy + ry + 1); ++y)
        for (auto x = static_cast<std::int32_t>(cx - rx - 1); x <= static_cast<std::int32_t>(cx + rx + 1); ++x) {
            const double dx = (x + 0.5 - cx) / rx;
            const double dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1.0) page.set(x, y);
        }
}

}  // namespace recognition::testing
