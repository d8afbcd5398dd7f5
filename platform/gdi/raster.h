// Raster operations on bitmap pixels: the binary mix modes of pens (ROP2), the ternary
// operations of block transfers (ROP3) and the block transfer itself with stretching and the
// GDI colour conversions between monochrome and colour bitmaps. Plain integer code, exact and
// deterministic, shared by every back end that has pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/colorref.h"
#include "platform/core/rect.h"
#include "platform/gdi/gdi_objects.h"

namespace platform::gdi {

// Pen or brush p mixed with destination d by mix mode rop2 (R2_BLACK .. R2_WHITE), bit by bit
// on the 24 colour bits; pixels are 0xFFRRGGBB. An unknown mode keeps d.
constexpr std::uint32_t applyRop2(int rop2, std::uint32_t p, std::uint32_t d) {
    if (rop2 < R2_BLACK || rop2 > R2_WHITE) return d;
    const unsigned table = static_cast<unsigned>(rop2 - 1);  // bit (P << 1 | D)
    std::uint32_t out = 0;
    for (unsigned i = 0; i < 4; ++i) {
        if (!(table & (1u << i))) continue;
        out |= ((i & 2) ? p : ~p) & ((i & 1) ? d : ~d);
    }
    return 0xFF000000u | (out & 0x00FFFFFFu);
}

// Ternary operation rop (the truth-table byte, bit (P << 2 | S << 1 | D)) on pattern p,
// source s and destination d.
constexpr std::uint32_t applyRop3(std::uint8_t rop, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
    std::uint32_t out = 0;
    for (unsigned i = 0; i < 8; ++i) {
        if (!(rop & (1u << i))) continue;
        out |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return 0xFF000000u | (out & 0x00FFFFFFu);
}

constexpr std::uint8_t rop3Code(DWORD rop) { return static_cast<std::uint8_t>((rop >> 16) & 0xFF); }
constexpr bool rop3UsesSource(std::uint8_t r) { return ((r >> 2) & 0x33) != (r & 0x33); }
constexpr bool rop3UsesDest(std::uint8_t r) { return ((r >> 1) & 0x55) != (r & 0x55); }

// One block transfer in device pixels. A negative width or height on one side only mirrors the
// image along that axis. Source pixels are converted to the destination's format: monochrome
// to colour gives the destination's text colour for black and its background colour for
// white; colour to monochrome gives white for the source's background colour and black for
// every other colour.
struct BltRequest {
    RECT dest;                      // left, top, right, bottom (right < left mirrors)
    RECT src;                       // ignored when the operation needs no source
    const GdiBitmap* source = nullptr;
    DWORD rop = SRCCOPY;
    COLORREF brush = 0;             // solid brush of the destination DC
    bool brushHollow = false;       // a hollow brush reads as black
    int stretchMode = BLACKONWHITE;
    COLORREF srcBkColor = RGB(255, 255, 255);
    COLORREF destTextColor = 0;
    COLORREF destBkColor = RGB(255, 255, 255);
};

// Transfers into a bitmap, clipped to it. Returns false when a needed source is missing.
bool bltToBitmap(GdiBitmap& dest, const BltRequest& request);

// Transfers onto a device without pixels (a printer): the destination reads as white. Fills
// image and mask with the pixels of the clipped destination rectangle (returned in placed);
// a pixel is set when the operation changes a white destination, or always when the
// operation ignores the destination. clip bounds the work (the device's size).
struct PlacedImage {
    std::unique_ptr<GdiBitmap> image;
    std::vector<bool> mask;    // row-major, image width x height
    RECT placed{};             // device rectangle the image covers
};
bool bltToImage(const BltRequest& request, const RECT& clip, PlacedImage& out);

}  // namespace platform::gdi
