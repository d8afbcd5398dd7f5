#include "recognition/output/tuplet_brackets.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/frame/recognition_context.h"
#include "recognition/staff/staff_line_rows.h"

namespace recognition {

namespace {

// A straight run of thin ink traced along its columns: its ends and its row in every column between them.
struct BracketPiece {
    std::int32_t x0 = 0, x1 = 0;
    std::vector<std::int32_t> rows;  // by column from x0
    std::int32_t rowAt(std::int32_t x) const { return rows[static_cast<std::size_t>(std::clamp(x, x0, x1) - x0)]; }
};

// Rows of ink through row y at column x, up and down (the line's thickness there).
std::int32_t rowsOfInkThrough(const PageImage& page, std::int32_t x, std::int32_t y, std::int32_t limit) {
    if (!page.blackAt(x, y)) return 0;
    std::int32_t up = 0, down = 0;
    while (up < limit && page.blackAt(x, y - up - 1)) ++up;
    while (down < limit && page.blackAt(x, y + down + 1)) ++down;
    return up + down + 1;
}

// Follows the ink from (x, y) in steps of one column (step -1 left, +1 right), a row up or down at most per
// column, over gaps of up to `gap` columns; the rows of the columns reached, nearest first.
std::vector<std::int32_t> traceLine(const PageImage& page, std::int32_t x, std::int32_t y, std::int32_t step,
                                    std::int32_t gap) {
    std::vector<std::int32_t> rows;
    std::int32_t row = y, missed = 0;
    std::vector<std::int32_t> pending;  // rows of the gap's columns, kept when the ink goes on
    for (std::int32_t c = x + step; c >= 0 && c < page.width; c += step) {
        std::int32_t next = -1;
        for (const std::int32_t r : {row, row - 1, row + 1})
            if (page.blackAt(c, r)) {
                next = r;
                break;
            }
        if (next < 0) {
            if (++missed > gap) break;
            pending.push_back(row);
            continue;
        }
        rows.insert(rows.end(), pending.begin(), pending.end());
        pending.clear();
        missed = 0;
        row = next;
        rows.push_back(row);
    }
    return rows;
}

// The length of a hook from the line's row y toward the staff (dir +1 down, -1 up) in columns from..to: the
// longest thin stroke that stops at least `clear` rows short of the staff's outer line at row `staffRow` and
// ends in no wider ink (a stem ends at its head); 0 when there is none.
std::int32_t hookTowardStaff(const PageImage& page, std::int32_t from, std::int32_t to, std::int32_t y,
                             std::int32_t dir, std::int32_t staffRow, std::int32_t clear, std::int32_t thin) {
    std::int32_t best = 0;
    for (std::int32_t c = from; c <= to; ++c) {
        std::int32_t start = -1;
        for (std::int32_t k = 2; k >= -2; --k)
            if (page.blackAt(c, y - dir * k)) {
                start = y - dir * k;
                break;
            }
        if (start < 0) continue;
        const std::int32_t limit = std::abs(staffRow - start);
        std::int32_t last = -1;
        for (std::int32_t k = 0; k < limit; ++k) {
            if (page.blackAt(c, start + dir * k))
                last = k;
            else if (k - last > 1)
                break;
        }
        const std::int32_t length = last + 1;
        if (length <= 0 || length > limit - clear) continue;
        std::int32_t wide = 0;
        const std::int32_t end = start + dir * (length - 2);
        for (std::int32_t k = -2 * thin; k <= 2 * thin; ++k) wide += page.blackAt(c + k, end) ? 1 : 0;
        if (wide > thin) continue;
        best = std::max(best, length);
    }
    return best;
}

}  // namespace

std::vector<TupletBracket> FindTupletBrackets(const RecognitionContext& ctx) {
    std::vector<TupletBracket> found;
    const PageImage& page = ctx.page;
    if (page.empty()) return found;
    const std::int32_t staves = StaffCount(ctx);
    for (std::int32_t s = 0; s < staves; ++s) {
        const StaffRecord& staff = StaffAt(ctx, s);
        const std::int32_t sp = (staff.Spacing + 512) >> 10;
        const std::int32_t thick = std::max(1, (staff.LineThickness + 512) >> 10);
        const std::int32_t first = std::max(staff.FirstX, 1), end = std::min(staff.EndX + sp, page.width - 1);
        if (sp < 4 || end - first < 8 * sp) continue;
        const std::int32_t mid = (first + end) / 2;
        const std::int32_t thin = std::max(2 * thick + 2, sp / 4);
        const std::int32_t gapAllowed = std::max(2, sp / 4);
        std::vector<TupletBracket> ofStaff;
        for (const bool above : {true, false}) {
            const std::int32_t dir = above ? -1 : 1;  // away from the staff
            const StaffLineRows outer(ctx, s, above ? 0 : 4);
            const auto outerAt = [&](std::int32_t x) { return outer.at(x); };
            // The band searched: from a staff space beyond the outer line to seven, and at most half way to the
            // next staff on that side.
            std::int32_t far = 7 * sp;
            const std::int32_t neighbour = above ? s - 1 : s + 1;
            if (neighbour >= 0 && neighbour < staves) {
                const std::int32_t other = StaffLineAt(ctx, neighbour, mid, above ? 4 : 0);
                far = std::min(far, std::abs(outerAt(mid) - other) / 2);
            }
            std::vector<BracketPiece> segments;
            // Band rows (by distance d from the outer line) and columns already traced.
            const std::int32_t width = end - first;
            std::vector<bool> covered(static_cast<std::size_t>(std::max(0, far + 1) * width), false);
            const auto cover = [&](const BracketPiece& g) {
                for (std::int32_t x = std::max(g.x0, first); x <= std::min(g.x1, end - 1); ++x) {
                    const std::int32_t at = (g.rowAt(x) - outerAt(x)) * dir;
                    for (std::int32_t d = std::max(0, at - thin); d <= std::min(far, at + thin); ++d)
                        covered[static_cast<std::size_t>(d * width + x - first)] = true;
                }
            };
            for (std::int32_t d = sp; d <= far; ++d) {
                for (std::int32_t x = first; x < end; ++x) {
                    x = outer.nextInk(page, x, end, dir * d, 0);
                    if (x == end) break;
                    const std::int32_t row = outerAt(x) + dir * d;
                    if (covered[static_cast<std::size_t>(d * width + x - first)]) continue;
                    const std::vector<std::int32_t> left = traceLine(page, x, row, -1, gapAllowed);
                    const std::vector<std::int32_t> right = traceLine(page, x, row, 1, gapAllowed);
                    BracketPiece g;
                    g.x0 = x - static_cast<std::int32_t>(left.size());
                    g.x1 = x + static_cast<std::int32_t>(right.size());
                    g.rows.assign(left.rbegin(), left.rend());
                    g.rows.push_back(row);
                    g.rows.insert(g.rows.end(), right.begin(), right.end());
                    cover(g);
                    x = g.x1;
                    segments.push_back(std::move(g));
                }
            }
            // Straight, thin and level or gently sloped: a piece of a bracket's line.
            const auto straight = [&](const BracketPiece& g) {
                const std::int32_t length = g.x1 - g.x0;
                if (length < sp / 2 || length > 32 * sp) return false;
                const std::int32_t y0 = g.rows.front(), y1 = g.rows.back();
                if (2 * std::abs(y1 - y0) > length) return false;
                std::int32_t thickColumns = 0;
                for (std::int32_t x = g.x0; x <= g.x1; ++x) {
                    const std::int32_t onLine = y0 + (y1 - y0) * (x - g.x0) / std::max(1, length);
                    if (std::abs(g.rowAt(x) - onLine) > thick + 1) return false;
                    if (rowsOfInkThrough(page, x, g.rowAt(x), sp) > thin) ++thickColumns;
                }
                return thickColumns * 5 <= length;
            };
            std::vector<BracketPiece> lines;
            for (BracketPiece& g : segments)
                if (straight(g)) lines.push_back(std::move(g));
            std::sort(lines.begin(), lines.end(),
                      [](const BracketPiece& a, const BracketPiece& b) { return a.x0 < b.x0; });
            // A hook toward the staff at a line's end; the line's own thickness does not count.
            const auto hooked = [&](const BracketPiece& g, bool atLeft) {
                const std::int32_t x = atLeft ? g.x0 : g.x1;
                const std::int32_t y = g.rowAt(x);
                const std::int32_t lineRows = rowsOfInkThrough(page, (g.x0 + g.x1) / 2, g.rowAt((g.x0 + g.x1) / 2), sp);
                // The line's edge nearest the staff.
                const std::int32_t from = atLeft ? x - 1 : x - thick - 2, to = atLeft ? x + thick + 2 : x + 1;
                const std::int32_t length = hookTowardStaff(page, from, to, y, -dir, outerAt(x), thick + 1, thin);
                return length >= lineRows + sp / 4 && length >= sp / 3 && length <= 3 * sp / 2;
            };
            const auto add = [&](const BracketPiece& a, const BracketPiece& b) {
                const std::int32_t length = b.x1 - a.x0;
                if (length < 2 * sp || length > 32 * sp) return;
                ofStaff.push_back(
                    TupletBracket{staff.SystemNumber, StaffIndexInSystem(ctx, s), a.x0, b.x1, a.rowAt(a.x0), above});
            };
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const BracketPiece& a = lines[i];
                if (!hooked(a, true)) continue;
                if (hooked(a, false)) {
                    add(a, a);
                    continue;
                }
                // A line broken by the number: a piece as long, a little way on along the same line (the number
                // stands in the middle); of such pieces the one nearest in length.
                const BracketPiece* best = nullptr;
                std::int32_t bestDifference = 0;
                const std::int32_t run = std::max(1, a.x1 - a.x0);
                for (std::size_t j = i + 1; j < lines.size(); ++j) {
                    const BracketPiece& b = lines[j];
                    const std::int32_t gap = b.x0 - a.x1;
                    if (gap < sp / 2) continue;
                    if (gap > 4 * sp) break;
                    const std::int32_t expected = a.rowAt(a.x1) + (a.rowAt(a.x1) - a.rowAt(a.x0)) * gap / run;
                    if (std::abs(b.rowAt(b.x0) - expected) > std::max(3, sp / 3)) continue;
                    const std::int32_t difference = std::abs((b.x1 - b.x0) - run);
                    if (difference > std::max(sp, (b.x1 - b.x0 + run) / 4)) continue;
                    if (!hooked(b, false) || hooked(b, true)) continue;
                    if (!best || difference < bestDifference) {
                        best = &b;
                        bestDifference = difference;
                    }
                }
                if (best) add(a, *best);
            }
        }
        std::sort(ofStaff.begin(), ofStaff.end(),
                  [](const TupletBracket& a, const TupletBracket& b) { return a.left < b.left; });
        found.insert(found.end(), ofStaff.begin(), ofStaff.end());
    }
    return found;
}

}  // namespace recognition
