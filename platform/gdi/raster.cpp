/*
 * Computes block transfers pixel by pixel in integer arithmetic. Both entry points build a
 * Transfer from the request, cut its destination rectangle to the clip and ask it for each pixel
 * that remains. Transfer maps the destination index on each axis back to a source range, converts
 * and combines the source pixels found there, and mixes the result with brush and destination by
 * the ROP3 code. One entry point writes over the bitmap in place; the other builds a separate
 * picture with a mask of the pixels that count.
 */
#include "platform/gdi/raster.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace platform::gdi {
namespace {

constexpr std::uint32_t kRgbMask = 0x00FFFFFFu;

// One axis of a transfer: destination start and length, source start and length, mirrored.
struct Axis {
    std::int64_t destStart = 0;
    std::int64_t destLength = 0;
    std::int64_t srcStart = 0;
    std::int64_t srcLength = 0;
    bool mirror = false;
};

// Sorting the ends makes the start the lower edge, and mirror is set only when exactly one side is
// reversed: destination 10..0 with source 0..10 mirrors, while two reversed sides cancel out. The
// differences are taken in 64 bits because they may not fit in 32.
Axis makeAxis(std::int32_t d0, std::int32_t d1, std::int32_t s0, std::int32_t s1) {
    Axis a;
    a.destStart = std::min(d0, d1);
    a.destLength = std::abs(std::int64_t{d1} - d0);
    a.srcStart = std::min(s0, s1);
    a.srcLength = std::abs(std::int64_t{s1} - s0);
    a.mirror = (d1 < d0) != (s1 < s0);
    return a;
}

// Source range [lo, hi) for destination index i (0-based within the axis). Enlarging, an equal
// size and COLORONCOLOR take the one pixel under the destination pixel's centre; shrinking
// with the other modes takes every pixel the destination pixel covers.
void sourceSpan(const Axis& a, std::int64_t i, bool boxes, std::int64_t& lo, std::int64_t& hi) {
    const std::int64_t j = a.mirror ? a.destLength - 1 - i : i;
    if (!boxes || a.srcLength <= a.destLength) {
        // Sampling at the centre: source length 2 on destination length 4 gives offsets 2/8, 6/8,
        // 10/8 and 14/8, that is 0, 0, 1, 1. The division needs destLength above 0, which holds
        // because an empty axis leaves the callers no pixels to ask for.
        lo = a.srcStart + ((2 * j + 1) * a.srcLength) / (2 * a.destLength);
        hi = lo + 1;
        return;
    }
    // Neighbouring ranges share their boundary, so no source pixel is skipped or counted twice:
    // length 5 onto 2 gives [0, 2) and [2, 5).
    lo = a.srcStart + (j * a.srcLength) / a.destLength;
    hi = a.srcStart + ((j + 1) * a.srcLength) / a.destLength;
    if (hi <= lo) hi = lo + 1;
}

class Transfer {
public:
    Transfer(const BltRequest& r, bool destMono)
        : r_(r), code_(rop3Code(r.rop)), destMono_(destMono) {
        x_ = makeAxis(r.dest.left, r.dest.right, r.src.left, r.src.right);
        y_ = makeAxis(r.dest.top, r.dest.bottom, r.src.top, r.src.bottom);
        usesSource_ = rop3UsesSource(code_);
        COLORREF brush = r.brushHollow ? RGB(0, 0, 0) : r.brush;
        // Reduced before the mix, so that pattern, source and destination are all in the
        // destination's format.
        if (destMono_) brush = toMonochrome(brush);
        pattern_ = toPixel(brush);
        boxes_ = r.stretchMode != COLORONCOLOR;
    }

    // Must hold before pixel() is called, since combineSource() and convert() dereference the
    // source. PATCOPY (code F0) does not depend on the source and is valid without one.
    bool valid() const { return !usesSource_ || r_.source != nullptr; }
    bool usesDest() const { return rop3UsesDest(code_); }
    const Axis& x() const { return x_; }
    const Axis& y() const { return y_; }

    // The result for destination pixel (dx, dy) over destination value d; false when the
    // source pixel lies outside the source bitmap (the destination is then left alone).
    bool pixel(std::int64_t dx, std::int64_t dy, std::uint32_t d, std::uint32_t& out) const {
        std::uint32_t s = kBlackPixel;
        if (usesSource_) {
            std::int64_t x0, x1, y0, y1;
            sourceSpan(x_, dx - x_.destStart, boxes_, x0, x1);
            sourceSpan(y_, dy - y_.destStart, boxes_, y0, y1);
            if (!combineSource(x0, x1, y0, y1, s)) return false;
        }
        out = applyRop3(code_, pattern_, s, d);
        return true;
    }

private:
    std::uint32_t convert(std::uint32_t p) const {
        const bool srcMono = r_.source->monochrome();
        if (srcMono && !destMono_) return (p & kRgbMask) ? toPixel(r_.destBkColor) : toPixel(r_.destTextColor);
        // The top byte is masked out of the comparison, so only the 24 colour bits decide whether
        // a pixel is the background colour.
        if (!srcMono && destMono_) return ((p ^ toPixel(r_.srcBkColor)) & kRgbMask) == 0 ? kWhitePixel : kBlackPixel;
        return p;
    }

    // A range that is partly outside the source is combined from its inside part alone; only a
    // range with nothing inside returns false.
    bool combineSource(std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1, std::uint32_t& s) const {
        const GdiBitmap& src = *r_.source;
        x0 = std::max<std::int64_t>(x0, 0);
        y0 = std::max<std::int64_t>(y0, 0);
        x1 = std::min<std::int64_t>(x1, src.width());
        y1 = std::min<std::int64_t>(y1, src.height());
        if (x0 >= x1 || y0 >= y1) return false;
        if (x1 - x0 == 1 && y1 - y0 == 1) {
            s = convert(src.row(static_cast<int>(y0))[x0]);
            return true;
        }
        std::uint32_t all = kRgbMask;
        std::uint32_t any = 0;
        std::uint64_t sum[3] = {0, 0, 0};
        std::uint64_t n = 0;
        for (std::int64_t y = y0; y < y1; ++y) {
            const std::uint32_t* row = src.row(static_cast<int>(y));
            for (std::int64_t x = x0; x < x1; ++x) {
                // Conversion comes before combining, so AND, OR and the sums work on colours of
                // the destination's format.
                const std::uint32_t p = convert(row[x]);
                all &= p;
                any |= p;
                sum[0] += (p >> 16) & 0xFF;
                sum[1] += (p >> 8) & 0xFF;
                sum[2] += p & 0xFF;
                ++n;
            }
        }
        switch (r_.stretchMode) {
        case WHITEONBLACK:
            s = 0xFF000000u | (any & kRgbMask);
            break;
        case HALFTONE: {
            // Adding n / 2 rounds to nearest: 0 and 255 give (255 + 1) / 2 = 128. n is at least 1
            // because empty ranges have already returned.
            auto avg = [&](std::uint64_t v) { return static_cast<std::uint32_t>((v + n / 2) / n); };
            s = 0xFF000000u | (avg(sum[0]) << 16) | (avg(sum[1]) << 8) | avg(sum[2]);
            // The average of black and white pixels can be grey, so it is reduced to monochrome
            // again.
            if (destMono_) s = toPixel(toMonochrome(toColorRef(s)));
            break;
        }
        default:  // BLACKONWHITE and anything unknown
            s = 0xFF000000u | (all & kRgbMask);
            break;
        }
        return true;
    }

    // Held by reference, so the request must outlive the Transfer.
    const BltRequest& r_;
    std::uint8_t code_;
    bool destMono_;
    bool usesSource_ = false;
    bool boxes_ = true;
    std::uint32_t pattern_ = kBlackPixel;
    Axis x_;
    Axis y_;
};

// Destination pixels of the transfer inside clip (exclusive right and bottom).
RECT clipped(const Transfer& t, const RECT& clip) {
    RECT c;
    c.left = static_cast<std::int32_t>(std::max<std::int64_t>(t.x().destStart, clip.left));
    c.top = static_cast<std::int32_t>(std::max<std::int64_t>(t.y().destStart, clip.top));
    c.right = static_cast<std::int32_t>(std::min<std::int64_t>(t.x().destStart + t.x().destLength, clip.right));
    c.bottom = static_cast<std::int32_t>(std::min<std::int64_t>(t.y().destStart + t.y().destLength, clip.bottom));
    return c;
}

}  // namespace

bool bltToBitmap(GdiBitmap& dest, const BltRequest& request) {
    // A transfer within one bitmap reads a copy, so that overlapping areas are not read after
    // they were written.
    std::unique_ptr<GdiBitmap> copy;
    // A local copy, so that its source can be redirected without changing the caller's request; it
    // also lives as long as the Transfer that refers to it.
    BltRequest r = request;
    if (r.source == &dest) {
        try {
            copy = std::make_unique<GdiBitmap>(dest);
        } catch (const std::bad_alloc&) {
            return false;
        }
        r.source = copy.get();
    }
    const Transfer t(r, dest.monochrome());
    if (!t.valid()) return false;
    const RECT c = clipped(t, RECT{0, 0, dest.width(), dest.height()});
    for (std::int32_t y = c.top; y < c.bottom; ++y) {
        std::uint32_t* row = dest.row(y);
        for (std::int32_t x = c.left; x < c.right; ++x) {
            std::uint32_t out;
            if (t.pixel(x, y, row[x], out)) row[x] = out;
        }
    }
    return true;
}

bool bltToImage(const BltRequest& request, const RECT& clip, PlacedImage& out) {
    const Transfer t(request, false);
    if (!t.valid()) return false;
    const RECT c = clipped(t, clip);
    // Reset before the early returns: an empty clipped area succeeds with a null image and an
    // empty mask, so callers must check image before using it.
    out = PlacedImage{};
    out.placed = c;
    if (c.right <= c.left || c.bottom <= c.top) return true;
    const std::int64_t w = c.right - c.left;
    const std::int64_t h = c.bottom - c.top;
    if (w * h > GdiBitmap::kMaxPixels) return false;
    try {
        out.image = std::make_unique<GdiBitmap>(static_cast<int>(w), static_cast<int>(h), false);
        out.mask.assign(static_cast<std::size_t>(w * h), false);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const bool always = !t.usesDest();
    for (std::int32_t y = c.top; y < c.bottom; ++y) {
        std::uint32_t* row = out.image->row(y - c.top);
        for (std::int32_t x = c.left; x < c.right; ++x) {
            std::uint32_t p;
            if (!t.pixel(x, y, kWhitePixel, p)) continue;
            row[x - c.left] = p;
            // With SRCAND a white result equals the assumed white destination and stays unmasked;
            // with SRCCOPY white pixels are masked too, because they must cover whatever lies
            // below.
            if (always || (p & kRgbMask) != kRgbMask)
                out.mask[static_cast<std::size_t>((y - c.top) * w + (x - c.left))] = true;
        }
    }
    return true;
}

}  // namespace platform::gdi
