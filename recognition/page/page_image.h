// The engine's 1-bit page image and the plain 1-bpp source image it is read from.
//
// Layout of a bit image table: a header of 19 32-bit words, then the rows, top row of the page first, each
// row `stride` words (the width rounded up to 32 pixels). Pixel (x, y) is bit (x mod 32) of word
// y * stride + x / 32 of the rows, bit 0 the least significant; 1 is black (ink), 0 white. Padding bits
// beyond the width are 0. After `ReadPageImage` the border (column 0, the last column, row 0 and the last
// row) holds no black pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "recognition/frame/engine_table.h"

namespace recognition {

struct RecognitionContext;

inline constexpr int kBitImageHeaderWords = 19;
inline constexpr std::int32_t kMaxPageWidth = 15000;   // pixels; wider pages are refused
inline constexpr std::int32_t kMaxPageHeight = 30000;  // rows; taller pages are refused

// Header words that the engine reads.
enum BitImageHeaderWord : int {
    kHeaderTotalBytes = 0,
    kHeaderTotalBytesAgain = 3,
    kHeaderTotalBytesLess16 = 4,
    kHeaderLastWordIndex = 8,   // words per row minus 1
    kHeaderLastRowIndex = 9,    // rows minus 1
    kHeaderLastBitIndex = 11,   // width - 1 - 32 * (words per row - 1)
};

// A 1-bit image in the engine's layout (the page and every bit image the stages make).
struct PageImage {
    EngineTable<std::uint32_t> table;  // header, then rows
    std::int32_t width = 0;            // PageWidth: pixels
    std::int32_t height = 0;           // PageHeight: rows
    std::int32_t stride = 0;           // PageStride: 32-bit words per row

    bool empty() const { return !table.allocated() || height <= 0; }
    // PageBits: the first word of row 0.
    std::uint32_t* bits() { return table.data() + kBitImageHeaderWords; }
    const std::uint32_t* bits() const { return table.data() + kBitImageHeaderWords; }
    std::uint32_t* row(std::int32_t y) { return bits() + static_cast<std::ptrdiff_t>(y) * stride; }
    const std::uint32_t* row(std::int32_t y) const { return bits() + static_cast<std::ptrdiff_t>(y) * stride; }
    std::span<std::uint32_t> rowSpan(std::int32_t y) { return {row(y), static_cast<std::size_t>(stride)}; }

    bool inside(std::int32_t x, std::int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // Unchecked pixel access; (x, y) must lie inside.
    bool black(std::int32_t x, std::int32_t y) const { return (row(y)[x >> 5] >> (x & 31)) & 1u; }
    // Checked read: outside the image is white.
    bool blackAt(std::int32_t x, std::int32_t y) const { return inside(x, y) && black(x, y); }
    void setBlack(std::int32_t x, std::int32_t y) { row(y)[x >> 5] |= 1u << (x & 31); }
    void setWhite(std::int32_t x, std::int32_t y) { row(y)[x >> 5] &= ~(1u << (x & 31)); }
};

// Reads "is any of the rows y .. y + rows - 1 black at column x" (outside the image is white) along a walk
// that mostly keeps its rows and moves a column at a time: the or of the rows' words is kept until the
// rows or the word change.
class RowBandReader {
public:
    RowBandReader(const PageImage& page, std::int32_t rows) : page_(page), rows_(rows) {}

    bool any(std::int32_t x, std::int32_t y) {
        if (x < 0 || x >= page_.width) return false;
        if (y != y_ || (x >> 5) != word_) {
            y_ = y;
            word_ = x >> 5;
            bits_ = 0;
            const std::int32_t first = y < 0 ? 0 : y;
            const std::int32_t end = y + rows_ > page_.height ? page_.height : y + rows_;
            for (std::int32_t r = first; r < end; ++r) bits_ |= page_.row(r)[word_];
        }
        return (bits_ >> (x & 31)) & 1u;
    }

private:
    const PageImage& page_;
    std::int32_t rows_;
    std::int32_t y_ = 0;
    std::int32_t word_ = -1;
    std::uint32_t bits_ = 0;
};

// Words per row of a bit image of the given width.
constexpr std::int32_t BitImageStride(std::int32_t width) { return (width + 31) / 32; }

// Allocates a cleared bit image into an empty slot and fills its header (InitBitImage on a new table).
// Returns false when the allocation failed (after calling the context's allocation failure handler).
// A non-positive size is an internal failure.
bool AllocBitImage(RecognitionContext& ctx, PageImage& image, std::int32_t width, std::int32_t height);
// Clears the header and all rows of an allocated table of this layout and fills the header.
void InitBitImage(PageImage& image, std::int32_t width, std::int32_t height);

// The 1-bpp source page handed to the engine (stands in for the image kit's bitmap): a bitmap header,
// a two-entry palette and the pixel rows, each padded to 32 bits, most significant bit leftmost.
struct SourcePaletteEntry {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

struct SourceImage {
    std::uint16_t bitCount = 1;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool bottomUp = true;                     // rows stored bottom row first (the bitmap default)
    SourcePaletteEntry palette[2];            // entry 0 is the colour of a 0 bit
    std::span<const std::uint8_t> pixels;     // height rows of ((width + 31) / 32) * 4 bytes
};

constexpr std::size_t SourceRowBytes(std::int32_t width) {
    return static_cast<std::size_t>((width + 31) / 32) * 4;
}

// Step 1: reads ctx.RecognitionSourceImage into ctx.page. Returns nullptr, or "error" for a missing,
// malformed, not 1-bit, too large or uncopyable image.
const char* ReadPageImage(RecognitionContext& ctx);

// Pixel counts on ctx.page; ranges are clipped to the page, empty or outside ranges count 0.
std::int32_t CountRowBlack(const RecognitionContext& ctx, std::int32_t endX, std::int32_t startX, std::int32_t row);
std::int32_t CountColumnBlack(const RecognitionContext& ctx, std::int32_t x, std::int32_t endY, std::int32_t startY);
std::int32_t CountRectBlack(const RecognitionContext& ctx, std::int32_t startY, std::int32_t startX,
                            std::int32_t endY, std::int32_t endX);
// Whether CountRectBlack would be above 0; stops at the first black pixel.
bool AnyRectBlack(const RecognitionContext& ctx, std::int32_t startY, std::int32_t startX, std::int32_t endY,
                  std::int32_t endX);

// Clears count bits from bit first of a row of words (a null row or a zero count is an internal failure).
void ClearBitSpan(std::int32_t first, std::int32_t count, std::uint32_t* row);
// Clears column 0, the last column and the padding of every row, then the first and last rows.
void ClearPageBorder(PageImage& image);

}  // namespace recognition
