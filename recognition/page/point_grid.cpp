/*
 * Files items by a reference point into cells with power-of-two sides and finds those whose point
 * lies in a rectangle. CreatePointGrid sizes the cells and sets up the tables; GridInsert and
 * GridRemove then maintain one linked list per cell, all threaded through a single entry array.
 * Both also maintain an occupancy bit per cell, which GridQuery scans so that it walks only lists
 * with something in them. The position function is asked on insert and remove, while queries
 * compare the point stored at insert.
 */
#include "recognition/page/point_grid.h"

#include <algorithm>

#include "recognition/frame/recognition_context.h"

namespace recognition {

namespace {

std::int32_t shiftOf(std::int32_t size) {
    std::int32_t shift = 0;
    while ((1 << shift) < size) ++shift;
    return shift;
}

// Cells of one column are neighbours in the table: with both shifts 4 and 10 rows, point (70, 35)
// is in column 4, row 2, so its cell is 4 * 10 + 2 = 42.
std::int32_t cellIndex(const PointGrid& grid, GridPoint p) {
    return (p.x >> grid.CellShiftX) * grid.rows + (p.y >> grid.CellShiftY);
}

// The occupancy word of the cell of p, and the cell's bit in it.
std::uint64_t& occupancyWord(PointGrid& grid, GridPoint p, std::uint64_t& bit) {
    // Each column starts on a fresh word, so cell row 70 is bit 6 of its column's second word.
    const std::int32_t row = p.y >> grid.CellShiftY;
    bit = std::uint64_t{1} << (row & 63);
    return grid.occupied[static_cast<std::size_t>(p.x >> grid.CellShiftX) * static_cast<std::size_t>(grid.occupancyWords) +
                         static_cast<std::size_t>(row >> 6)];
}

}  // namespace

std::int32_t GridCellSize(std::int32_t hint, std::int32_t extent) {
    EngineCheck(hint > 0 && extent > 0, "non-positive grid hint");
    // A hint beyond the extent is replaced by half the extent, rounded up, which stays at least 1:
    // hint 500 on extent 101 goes on as 51.
    if (hint > extent) hint = (extent + 1) / 2;
    if (hint == 1) return 1;
    if (hint == 2) return 2;
    if (hint <= 5) return 4;
    // The chosen power of two can be below or above the hint: 23 gives least 16 and size 16, while
    // 24 gives least 17 and size 32.
    const std::int32_t least = (11 * hint + 8) / 16;
    std::int32_t size = 1;
    while (size < least) size <<= 1;
    return size;
}

void CreatePointGrid(RecognitionContext& ctx, std::int32_t cellHintA, std::int32_t cellHintB,
                     std::unique_ptr<PointGrid>& slot, GridPositionFunction positionOf, std::int32_t width,
                     std::int32_t height) {
    EngineCheck(!slot, "point grid created twice");
    EngineCheck(width > 0 && height > 0 && cellHintA > 0 && cellHintB > 0 && positionOf, "bad point grid");
    auto grid = std::make_unique<PointGrid>();
    grid->Width = width;
    grid->Height = height;
    grid->CellShiftX = shiftOf(GridCellSize(cellHintA, width));
    grid->CellShiftY = shiftOf(GridCellSize(cellHintB, height));
    // The last valid coordinate decides the count: width 96 with 16 pixel cells gives 95 >> 4 = 5,
    // so 6 columns and no unused seventh.
    grid->columns = ((width - 1) >> grid->CellShiftX) + 1;
    grid->rows = ((height - 1) >> grid->CellShiftY) + 1;
    const std::int64_t cells = static_cast<std::int64_t>(grid->columns) * grid->rows;
    // Checked in 64 bits before the narrowing below; the limit also keeps cellIndex within 32
    // bits.
    EngineCheck(cells < (std::int64_t{1} << 30), "point grid too large");
    grid->CellCount = static_cast<std::int32_t>(cells);
    grid->PositionOf = std::move(positionOf);
    try {
        grid->heads.assign(static_cast<std::size_t>(grid->CellCount), -1);
        grid->occupancyWords = (grid->rows + 63) / 64;
        grid->occupied.assign(static_cast<std::size_t>(grid->columns) * static_cast<std::size_t>(grid->occupancyWords), 0);
        grid->entries.reserve(kGrowGridEntries);
    } catch (const std::bad_alloc&) {
        if (ctx.GrowFailureHandler) ctx.GrowFailureHandler("point grid allocation failed");
        InternalFailure("point grid allocation failed");
    }
    slot = std::move(grid);
}

void GridReserve(RecognitionContext& ctx, PointGrid& grid, std::int32_t count) {
    if (count <= 0 || grid.entries.capacity() >= static_cast<std::size_t>(count)) return;
    try {
        grid.entries.reserve(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        if (ctx.GrowFailureHandler) ctx.GrowFailureHandler("point grid allocation failed");
        InternalFailure("point grid allocation failed");
    }
}

void GridInsert(RecognitionContext& ctx, std::int32_t item, PointGrid& grid) {
    const GridPoint p = grid.PositionOf(item);
    EngineCheck(p.x >= 0 && p.y >= 0 && p.x < grid.Width && p.y < grid.Height, "point outside the grid");
    // This reference stays valid through the append below, because that grows entries and not
    // heads.
    std::int32_t& head = grid.heads[static_cast<std::size_t>(cellIndex(grid, p))];
    std::uint64_t bit = 0;
    std::uint64_t& word = occupancyWord(grid, p, bit);  // sets bit, so it is read after
    word |= bit;
    // The new entry links to the old head and then becomes the head. Nothing looks for an earlier
    // entry of the same item, so filing it twice makes two.
    const PointGrid::Entry entry{item, head, p};
    if (grid.freeEntry >= 0) {
        const std::int32_t reused = grid.freeEntry;
        // Free entries are chained through next, so the chain has to advance before the slot is
        // overwritten.
        grid.freeEntry = grid.entries[static_cast<std::size_t>(reused)].next;
        grid.entries[static_cast<std::size_t>(reused)] = entry;
        head = reused;
        return;
    }
    const auto index = static_cast<std::int32_t>(grid.entries.size());
    AppendGrowing(ctx, grid.entries, entry, kGrowGridEntries);
    head = index;
}

void GridRemove(PointGrid& grid, std::int32_t item) {
    const GridPoint p = grid.PositionOf(item);
    if (p.x < 0 || p.y < 0 || p.x >= grid.Width || p.y >= grid.Height) return;
    // link is the place holding the current index, either the cell's head or the previous entry's
    // next, so one assignment unlinks in both cases. If the item's point has moved to another cell
    // since the insert, the entry is not found and stays filed.
    std::int32_t* link = &grid.heads[static_cast<std::size_t>(cellIndex(grid, p))];
    while (*link >= 0) {
        const std::int32_t index = *link;
        PointGrid::Entry& e = grid.entries[static_cast<std::size_t>(index)];
        if (e.item == item) {
            *link = e.next;
            e.next = grid.freeEntry;
            grid.freeEntry = index;
            // The bit may go only with the cell's last entry, since GridQuery takes a set bit to
            // mean a non-negative head.
            if (grid.heads[static_cast<std::size_t>(cellIndex(grid, p))] < 0) {
                std::uint64_t bit = 0;
                std::uint64_t& word = occupancyWord(grid, p, bit);  // sets bit, so it is read after
                word &= ~bit;
            }
            return;
        }
        link = &e.next;
    }
}

std::int32_t GridQuery(const PointGrid& grid, GridRect r, std::int32_t* buffer, std::int32_t size) {
    if (r.x0 >= r.x1 || r.y0 >= r.y1) return 0;
    // These limits apply before clipping: x0 = -1000 is still answered, but x0 = -1001 gives 0
    // even when the rectangle reaches over the grid.
    if (r.x0 < -kGridQueryMargin || r.y0 < -kGridQueryMargin) return 0;
    if (r.x1 > grid.Width + kGridQueryRightMargin || r.y1 > grid.Height + kGridQueryMargin) return 0;
    r.x0 = std::max(r.x0, 0);
    r.y0 = std::max(r.y0, 0);
    r.x1 = std::min(r.x1, grid.Width);
    r.y1 = std::min(r.y1, grid.Height);
    if (r.x0 >= r.x1 || r.y0 >= r.y1) return 0;
    std::int32_t found = 0;
    const std::int32_t c0 = r.x0 >> grid.CellShiftX;
    const std::int32_t c1 = (r.x1 - 1) >> grid.CellShiftX;
    const std::int32_t w0 = r.y0 >> grid.CellShiftY;
    const std::int32_t w1 = (r.y1 - 1) >> grid.CellShiftY;
    // As an unsigned number, a point left of x0 wraps to a huge difference, so one comparison with
    // the span tests both ends.
    const auto spanX = static_cast<std::uint32_t>(r.x1 - r.x0);
    const auto spanY = static_cast<std::uint32_t>(r.y1 - r.y0);
    const PointGrid::Entry* entries = grid.entries.data();
    // Per cell column, the cells that hold entries, from the occupancy bits; the tests are written without
    // branches where their outcome is hard to foresee.
    for (std::int32_t c = c0; c <= c1; ++c) {
        const std::int32_t* column = grid.heads.data() + static_cast<std::ptrdiff_t>(c) * grid.rows;
        const std::uint64_t* occupied = grid.occupied.data() + static_cast<std::ptrdiff_t>(c) * grid.occupancyWords;
        for (std::int32_t word = w0 >> 6; word <= w1 >> 6; ++word) {
            std::uint64_t cells = occupied[word];
            // Trims the first and last words to the wanted rows: w0 = 70 clears bits 0 to 5 of
            // word 1, and w1 = 70 shifts by 57 and keeps bits 0 to 6.
            if (word == w0 >> 6) cells &= ~std::uint64_t{0} << (w0 & 63);
            if (word == w1 >> 6) cells &= ~std::uint64_t{0} >> (63 - (w1 & 63));
            for (; cells != 0; cells &= cells - 1) {
                std::int32_t e = column[word * 64 + __builtin_ctzll(cells)];
                do {
                    const PointGrid::Entry& entry = entries[e];
                    e = entry.next;
                    const bool inside = (static_cast<std::uint32_t>(entry.point.x - r.x0) < spanX) &
                                        (static_cast<std::uint32_t>(entry.point.y - r.y0) < spanY);
                    // With a full buffer nothing more is written and the next hit ends the search.
                    if (found == size) {
                        if (inside) return size + 1;
                    } else {
                        // Stored before it is known to count: found moves on only for a hit, so
                        // the next candidate overwrites a miss. Slots from the returned count on
                        // may therefore hold items that do not match.
                        buffer[found] = entry.item;
                        found += inside ? 1 : 0;
                    }
                } while (e >= 0);
            }
        }
    }
    return found;
}

}  // namespace recognition
