// Page pixel probes, outline rasterizing, white counts along a line, the staves' working rectangles, the
// 3 x 3 majority filter of a byte window and a column-major copy of the page. None of these keep state of
// their own.
#pragma once

#include <cstdint>
#include <vector>

#include "recognition/page/packed_bits.h"

namespace recognition {

struct RecognitionContext;

// Pixel probes on ctx.page.
// The row's first word; a row outside the page is an internal failure.
const std::uint32_t* GetImageRow(const RecognitionContext& ctx, std::int32_t row);
std::uint32_t* GetImageRowMutable(RecognitionContext& ctx, std::int32_t row);
// 0 outside the page, else the bit.
std::int32_t GetImagePixel(const RecognitionContext& ctx, std::int32_t y, std::int32_t x);
// From a black pixel: the topmost row of its black run that is not above limit.
std::int32_t FindRunTop(const RecognitionContext& ctx, std::int32_t x, std::int32_t y, std::int32_t limit);
// From y downwards: the first row that is white or equals limit.
std::int32_t FindRunBottom(const RecognitionContext& ctx, std::int32_t y, std::int32_t x, std::int32_t limit);
// From a white pixel upwards: the first row whose pixel above is black, stopping at max(limit, 0).
std::int32_t FindBlackAbove(const RecognitionContext& ctx, std::int32_t y, std::int32_t x, std::int32_t limit);
// From y downwards: the first black row, stopping at min(limit, height - 1); the page height when it
// stops on the last row.
std::int32_t FindBlackBelow(const RecognitionContext& ctx, std::int32_t y, std::int32_t x, std::int32_t limit);

// A point of an outline corner, in page pixels.
struct OutlinePoint {
    std::int32_t y = 0;
    std::int32_t x = 0;
};
struct OutlineTriangle {
    OutlinePoint p[3];
};
struct OutlineColumn {
    std::int32_t x = 0;
    std::int32_t firstRow = 0;
    std::int32_t endRow = 0;
};
struct Outline {
    std::vector<OutlineTriangle> triangles;
    std::vector<OutlineColumn> columns;
};

enum class OutlineAction : std::int32_t {
    Erase = 0,        // erase the span from the page image
    WidenBox = 1,     // widen a bounding box
    CopyErase = 2,    // copy the span's pixels into a bitmap, then erase it
    CountInMask = 3,  // count the span's pixels and those set in a mask
};

// What the actions write.
struct OutlineResult {
    std::int32_t boxTop = 0, boxLeft = 0, boxBottom = 0, boxRight = 0;  // action 1; bottom/right exclusive
    bool boxEmpty = true;
    CandidateBitmap* copyTarget = nullptr;  // action 2: spans are copied into its box (outside it: dropped)
    const CandidateBitmap* mask = nullptr;  // action 3
    std::int64_t pixels = 0;                // action 3
    std::int64_t inMask = 0;                // action 3
};

// Rasterizes triangles then columns and applies the action to every row span. An action outside 0..3 is
// an internal failure.
void RasterizeOutline(RecognitionContext& ctx, const Outline& outline, std::int32_t action, OutlineResult& result);
// Pixels of the outline and how many of them are set in the mask.
void CountOutlineOverlap(RecognitionContext& ctx, const Outline& outline, const CandidateBitmap& mask,
                         std::int64_t& pixels, std::int64_t& inMask);

// Steps along the digital line between two points (the end excluded) counting the steps whose three pixels
// across the line are all white; outside the page is white.
std::int32_t CountWhiteAlongLine(const RecognitionContext& ctx, std::int32_t y1, std::int32_t x1, std::int32_t y2,
                                 std::int32_t x2);

// Working rectangles of the page's staves; right and bottom are exclusive-style limits (image width and
// height at most).
struct PageRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};
PageRect StaffAreaRect(const RecognitionContext& ctx);
PageRect StaffAreaRectWide(const RecognitionContext& ctx);

// The page image column by column, for probes that walk down columns: bit (y & 63) of word y >> 6 of
// column x is the pixel (x, y). A copy: it does not follow later changes of the page.
struct PageColumns {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t wordsPerColumn = 0;
    std::vector<std::uint64_t> words;

    const std::uint64_t* column(std::int32_t x) const {
        return words.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(wordsPerColumn);
    }
};
void BuildPageColumns(const RecognitionContext& ctx, PageColumns& columns);

// Over the rows top..bottom-1 (rows outside the page have no ink), taking a row as inked when any of the
// columns left..right (clipped to the page) is black in it: whether more than maxRun rows in a row, or a
// quarter of the rows or more, are without ink.
bool BandHasInkGaps(const PageColumns& columns, std::int32_t top, std::int32_t bottom, std::int32_t left,
                    std::int32_t right, std::int32_t maxRun);

// 3 x 3 majority filter of a byte window (1 = ink), in place over its interior.
void SmoothMajority3x3(std::uint8_t* pixels, std::int32_t rows, std::int32_t width);

}  // namespace recognition
