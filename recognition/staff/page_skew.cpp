/*
 * Derives one page slope, in 1/1024 pixel per pixel, from the staves and uses it to map page
 * points into a level frame; SetPageSkew has to run before DeskewPoint.
 */
#include "recognition/staff/page_skew.h"

#include "recognition/frame/recognition_context.h"

namespace recognition {

std::int32_t SetPageSkew(RecognitionContext& ctx) {
    double weighted = 0;
    double width = 0;
    for (const StaffRecord& staff : ctx.StaffTable) {
        const double w = static_cast<double>(staff.EndX) - staff.FirstX;
        weighted += static_cast<double>(staff.Slope) * w;
        width += w;
    }
    double mean = width != 0 ? weighted / width : 0.0;
    // Rounds half away from zero, since the cast truncates: -2.6 becomes -3.
    mean += mean >= 0 ? 0.5 : -0.5;
    ctx.PageSlope = static_cast<std::int32_t>(mean);
    return ctx.PageSlope;
}

DeskewedPoint DeskewPoint(const RecognitionContext& ctx, std::int32_t x, std::int32_t y) {
    const std::int64_t s = ctx.PageSlope;
    const std::int64_t w = ctx.page.width;
    const std::int64_t h = ctx.page.height;
    DeskewedPoint p;
    // With slope 10 and width 2000, column 500 adds (15000 + 512) >> 10 = 15 rows.
    p.y = static_cast<std::int32_t>(y + (((s > 0 ? s * w : 0) - s * x + 512) >> 10));
    p.x = static_cast<std::int32_t>(x + ((s * y + (s <= 0 ? -s * h : 0) + 512) >> 10));
    EngineCheck(p.x >= 0 && p.y >= 0, "deskewed point outside the page");
    return p;
}

}  // namespace recognition
