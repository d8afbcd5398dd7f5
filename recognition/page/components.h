// The page's vertical black runs, its 8-connected components, and small page-image services that several
// stages share: saving and restoring the page, byte cut-outs, erasing a row span, run boundaries in a row.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "recognition/page/page_image.h"
#include "recognition/page/point_grid.h"

namespace recognition {

struct RecognitionContext;

// One maximal vertical black run of a column: rows y0..y1-1. Flags are set by the staff stage.
struct VerticalRun {
    std::int32_t x = 0;
    std::int32_t y0 = 0;
    std::int32_t y1 = 0;            // first white row after the run
    std::uint8_t OnLine = 0;        // the whole run lies on a staff line
    std::uint8_t EndsOnLine = 0;    // the run ends within a staff line
    std::uint8_t StartsOnLine = 0;  // the run starts within a staff line
};

// An 8-connected black object of the page with its own bitmap: bit r * width + c for row r and column c,
// least significant bit of each word first, no padding between rows.
struct PageComponent {
    std::int32_t top = 0;
    std::int32_t left = 0;
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::vector<std::uint32_t> bits;
    std::int32_t state = -1;   // -1 kept, -2 dropped
    std::int32_t number = 0;   // objects found before it that stayed under the run limit

    bool ink(std::int32_t r, std::int32_t c) const {
        const std::int64_t i = static_cast<std::int64_t>(r) * width + c;
        return (bits[static_cast<std::size_t>(i >> 5)] >> (i & 31)) & 1u;
    }
};

struct ComponentList {
    bool created = false;
    std::vector<PageComponent> items;
    // Bounding box of the members; a fresh list has the largest integer for the smallest values.
    std::int32_t boxTop = 0, boxLeft = 0, boxBottom = 0, boxRight = 0;
    std::int32_t maxWidth = 0, maxHeight = 0, runLimit = 0;  // limits of the current extraction
    bool tooManyRuns = false;
    // While a filter predicate runs: the components filed by their top-left corner (relative to the bounding
    // box, cells of 32 pixels) and a scratch buffer for the predicate.
    std::unique_ptr<PointGrid> grid;
    std::vector<std::uint8_t> scratch;
};

inline constexpr std::int32_t kFilterGridCell = 32;       // pixels
inline constexpr std::size_t kFilterScratchBytes = 400;

// A rectangle cut out of the page, one byte (0 or 1) per pixel.
struct ByteImage {
    std::int32_t top = 0;
    std::int32_t left = 0;
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::vector<std::uint8_t*> rowPointers;
    std::vector<std::uint8_t> pixels;
};

inline constexpr std::int32_t kRunQueueCapacity = 2000;  // runs; also the largest run limit

// Step 2: the vertical runs of the page, column by column from the left, within a column from the top.
// A run reaching the last row is not listed. Returns "error" when no run is listed.
const char* VerticalRunIndex(RecognitionContext& ctx);
// Index of the run of column x that contains row y, or -1.
std::int32_t FindVerticalRun(const RecognitionContext& ctx, std::int32_t x, std::int32_t y);
// Index of the first run of column x (or of the first later column); VerticalRuns.size() past the end.
std::int32_t FirstRunOfColumn(const RecognitionContext& ctx, std::int32_t x);

// Steps 40 and 41 (then the leftover regions).
void ExtractPageComponents(RecognitionContext& ctx);
void InitComponentList(RecognitionContext& ctx);
// Fills (and erases) every object met by the seed scan; records those that fit the limits.
void FindComponents(RecognitionContext& ctx, std::int32_t maxWidth, std::int32_t maxHeight, std::int32_t runLimit);
// Drops every component the predicate answers true for, moves the dropped ones behind the kept ones (kept
// order is kept), frees them and shortens the list.
using ComponentPredicate = std::function<bool(const RecognitionContext&, const PageComponent&)>;
void FilterComponents(RecognitionContext& ctx, const ComponentPredicate& dropIt);
bool IsTinyComponent(const RecognitionContext& ctx, const PageComponent& component);
void FreeComponents(RecognitionContext& ctx);

void SavePageImage(RecognitionContext& ctx);
void RestorePageImage(RecognitionContext& ctx);

void ExtractByteImage(const RecognitionContext& ctx, std::int32_t left, std::int32_t top, std::uint8_t* buffer,
                      std::int32_t rows, std::int32_t columns);
void BuildByteImage(const RecognitionContext& ctx, ByteImage& image);
void EraseRowSpan(RecognitionContext& ctx, std::int32_t firstX, std::int32_t row, std::int32_t endX);
// First white column at or after x in the row, at most limit.
std::int32_t FindRunEnd(const RecognitionContext& ctx, std::int32_t limit, std::int32_t x, std::int32_t row);
// First black column at or after x in the row, at most limit (capped at the page width).
std::int32_t FindNextBlackPixel(const RecognitionContext& ctx, std::int32_t limit, std::int32_t x, std::int32_t row);

}  // namespace recognition
