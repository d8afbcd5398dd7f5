// A grid of cells over reference points that finds the items whose point lies in a rectangle.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace recognition {

struct RecognitionContext;

struct GridPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// x0 <= x < x1, y0 <= y < y1.
struct GridRect {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
};

using GridPositionFunction = std::function<GridPoint(std::int32_t item)>;

struct PointGrid {
    std::int32_t Width = 0;   // every point lies in 0..Width-1 x 0..Height-1
    std::int32_t Height = 0;
    std::int32_t CellShiftX = 0;  // cells are 2^shift pixels wide and high
    std::int32_t CellShiftY = 0;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::int32_t CellCount = 0;
    GridPositionFunction PositionOf;
    // Per cell (column-major: cell = column * rows + row) the newest entry, -1 when empty; then the entries
    // {item, next entry or -1, the item's point when filed}, which grow by 10000 when full. Removed entries
    // are unlinked and go to a free list that later inserts take first.
    std::vector<std::int32_t> heads;
    struct Entry {
        std::int32_t item;
        std::int32_t next;
        GridPoint point;
    };
    std::vector<Entry> entries;
    std::int32_t freeEntry = -1;
    // Per cell column, a bit per cell that holds an entry, 64 cells to a word (column c's words from
    // c * occupancyWords on), so that queries visit only the cells that hold entries.
    std::int32_t occupancyWords = 0;
    std::vector<std::uint64_t> occupied;
};

inline constexpr std::int32_t kGridQueryMargin = 1000;       // left, above and below the grid
inline constexpr std::int32_t kGridQueryRightMargin = 2500;  // right of the grid

// Cell size in pixels for a hint (1, 2, 4, then the smallest power of two >= (11n + 8) / 16).
std::int32_t GridCellSize(std::int32_t hint, std::int32_t extent);

// Creates a grid into an empty slot; the hints set the cell width (hintA) and the cell height (hintB).
// An allocated slot or a non-positive size is an internal failure.
void CreatePointGrid(RecognitionContext& ctx, std::int32_t cellHintA, std::int32_t cellHintB,
                     std::unique_ptr<PointGrid>& slot, GridPositionFunction positionOf, std::int32_t width,
                     std::int32_t height);
// Makes room for count entries at once (as many inserts then need no growth).
void GridReserve(RecognitionContext& ctx, PointGrid& grid, std::int32_t count);
// Files the item under its reference point (outside the grid: internal failure). An item's point must
// not change while it is filed: queries test the point it was filed under.
void GridInsert(RecognitionContext& ctx, std::int32_t item, PointGrid& grid);
// Unlinks the item's entry from the cell of its current reference point, when found.
void GridRemove(PointGrid& grid, std::int32_t item);
// Items whose point lies in the rectangle, in cell order (cell columns left to right, cells top to bottom,
// the most recently filed first). Returns size + 1 as soon as more than size are found (the buffer then
// holds the first size). Rectangles that are empty or reach far outside the grid give 0.
std::int32_t GridQuery(const PointGrid& grid, GridRect rect, std::int32_t* buffer, std::int32_t size);

}  // namespace recognition
