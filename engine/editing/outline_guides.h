// The outline guides of the graphic symbols, by which their outline (not a handle) is grabbed: each guide is
// the stroke the symbol's outline would leave on a one-pixel probe under the pointer, tested by its exact
// geometry instead of by drawing. A point is painted when it lies within half the pen's width of the
// guide's path (wide pens have round ends and joins); ellipses are the ring between the ellipses half a pen
// inside and outside the outline.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/core/rect.h"

class CCustomSymbolObject;
class CKvMsg;

namespace quorbel {

struct GuideResult {
    int index = -1;        // control point that grabbing the outline selects; -1: the guide drew nothing
    bool painted = false;  // the probe pixel under the pointer
};

// Whether a kind is grabbed by its outline when no control point is hit.
bool hasOutlineGuide(std::uint8_t kind);

// The guide of msg around the drawing point q (the pointer in the renderer's page coordinates); dpiX and
// dpiY are the probe's resolution.
GuideResult outlineGuide(CKvMsg& msg, POINT q, int dpiX, int dpiY);

// Pen widths on the probe in device pixels: a line thickness in points, and the thin pen of hairpins and
// the N and inverted-M shapes.
int thicknessPenWidth(int points, int dpi);
int thinPenWidth(int dpi);

// One object of a custom symbol drawn on the probe whose pixel lies at the origin (the object already moved
// there): nullopt when it draws nothing, else whether the pixel is painted.
std::optional<bool> customObjectOnProbe(const CCustomSymbolObject& object);

}  // namespace quorbel
