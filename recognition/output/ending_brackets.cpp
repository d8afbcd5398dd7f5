#include "recognition/output/ending_brackets.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/frame/recognition_context.h"
#include "recognition/staff/staff_line_rows.h"

namespace recognition {

namespace {

// Pixels of ink going down from row y at column x, over gaps of one row.
std::int32_t inkBelow(const PageImage& page, std::int32_t x, std::int32_t y, std::int32_t limit) {
    std::int32_t last = -1;
    for (std::int32_t k = 0; k < limit; ++k) {
        if (page.blackAt(x, y + k)) last = k;
        else if (k - last > 1) break;
    }
    return last + 1;
}

// Rows of ink through row y at column x, up and down (the line's thickness there).
std::int32_t inkThrough(const PageImage& page, std::int32_t x, std::int32_t y, std::int32_t limit) {
    if (!page.blackAt(x, y)) return 0;
    std::int32_t up = 0, down = 0;
    while (up < limit && page.blackAt(x, y - up - 1)) ++up;
    while (down < limit && page.blackAt(x, y + down + 1)) ++down;
    return up + down + 1;
}

struct Hook {
    bool found = false;
    std::int32_t x = 0;
};

// A hook down from the line's row y in columns from..to: a thin stroke of at least `least` pixels that stops
// short of the staff's top line (at row staffTop, less `gap` pixels) and ends in no wider ink (a stem ends at
// its head).
Hook hookAt(const PageImage& page, std::int32_t from, std::int32_t to, std::int32_t y, std::int32_t least,
            std::int32_t staffTop, std::int32_t gap, std::int32_t thin) {
    Hook best;
    std::int32_t bestLength = 0;
    for (std::int32_t c = from; c <= to; ++c) {
        std::int32_t start = -1;
        for (std::int32_t r = y - 2; r <= y + 2; ++r)
            if (page.blackAt(c, r)) {
                start = r;
                break;
            }
        if (start < 0) continue;
        const std::int32_t length = inkBelow(page, c, start, staffTop - start);
        if (length < least || start + length > staffTop - gap) continue;
        std::int32_t wide = 0;
        for (std::int32_t k = -2 * thin; k <= 2 * thin; ++k) wide += page.blackAt(c + k, start + length - 2) ? 1 : 0;
        if (wide > thin) continue;
        if (length > bestLength) {
            bestLength = length;
            best = Hook{true, c};
        }
    }
    return best;
}

// No ink beside the line's end at column x, on the far side (step -1 left, +1 right), from a few pixels
// out to `reach` pixels, within `rows` rows of the line's row y: the line ends there.
bool endsClear(const PageImage& page, std::int32_t x, std::int32_t step, std::int32_t y, std::int32_t near,
               std::int32_t reach, std::int32_t rows) {
    for (std::int32_t k = near; k <= reach; ++k)
        for (std::int32_t r = y - rows; r <= y + rows; ++r)
            if (page.blackAt(x + step * k, r)) return false;
    return true;
}

}  // namespace

std::vector<EndingBracket> FindEndingBrackets(const RecognitionContext& ctx) {
    std::vector<EndingBracket> found;
    const PageImage& page = ctx.page;
    if (page.empty()) return found;
    const std::int32_t staves = StaffCount(ctx);
    for (std::int32_t s = 0; s < staves; ++s) {
        const StaffRecord& staff = StaffAt(ctx, s);
        const bool systemTop = s == 0 || StaffSystemOf(ctx, s - 1) != staff.SystemNumber;
        if (!systemTop) continue;
        const std::int32_t sp = (staff.Spacing + 512) >> 10;
        const std::int32_t thick = std::max(1, (staff.LineThickness + 512) >> 10);
        const std::int32_t first = std::max(staff.FirstX, 1), end = std::min(staff.EndX + sp, page.width - 1);
        const std::int32_t previousBottomStaff = s - 1;  // the last staff of the system above, or -1
        if (sp < 4 || end - first < 8 * sp) continue;
        const StaffLineRows top(ctx, s, 0);
        const auto topAt = [&](std::int32_t x) { return top.at(x); };
        // The band searched: from a staff space and a half above the top line up to eight spaces, and at least
        // three spaces below the staff above.
        std::int32_t far = 8 * sp;
        if (previousBottomStaff >= 0) {
            const std::int32_t mid = (first + end) / 2;
            far = std::min(far, topAt(mid) - StaffLineAt(ctx, previousBottomStaff, mid, 4) - 3 * sp);
        }
        const std::int32_t near = 3 * sp / 2;
        const std::int32_t gapAllowed = std::max(2, sp / 4);
        const std::int32_t thin = std::max(2 * thick + 2, sp / 4);
        std::vector<EndingBracket> system;
        for (std::int32_t d = near; d <= far; ++d) {
            std::int32_t runStart = -1, lastInk = -1;
            std::int32_t closedAt = -1;  // where the line of the last closed bracket this row found ends, or -1
            const auto close = [&](std::int32_t runEnd) {
                if (runStart < 0) return;
                const std::int32_t from = runStart;
                runStart = -1;
                const std::int32_t length = runEnd - from + 1;
                if (length < 4 * sp) return;
                // Thin: nearly every column of the run crosses the line in a few rows.
                std::int32_t thickColumns = 0;
                for (std::int32_t x = from; x <= runEnd; ++x)
                    if (inkThrough(page, x, topAt(x) - d, sp) > thin) ++thickColumns;
                if (thickColumns * 5 > length) return;
                const std::int32_t y = topAt(from) - d;
                const std::int32_t least = 3 * sp / 2, gap = thick + 1, rows = std::max(2, sp / 3);
                const Hook left = hookAt(page, from - 1, from + thick + 2, y, least, topAt(from), gap, thin);
                // Ink just left of the hook is none, or the closing hook of the ending before, printed less than a
                // space apart from this one.
                if (!left.found) return;
                const bool after = closedAt >= 0 && left.x - closedAt <= sp;
                if (!after && !endsClear(page, left.x, -1, y, thick + 2, sp / 2, rows)) return;
                // Hooks inside the line split it: brackets of consecutive endings meet.
                std::int32_t start = left.x;
                for (std::int32_t x = left.x + sp; x < runEnd - sp; ++x) {
                    const std::int32_t row = topAt(x) - d;
                    const Hook inner = hookAt(page, x, x, row, least, topAt(x), gap, thin);
                    if (!inner.found) continue;
                    system.push_back(EndingBracket{staff.SystemNumber, start, inner.x, topAt(start) - d, true});
                    start = inner.x;
                    x += sp;
                }
                const std::int32_t ry = topAt(runEnd) - d;
                const Hook right = hookAt(page, runEnd - thick - 2, runEnd + 1, ry, least, topAt(runEnd), gap, thin);
                if (runEnd - start < 3 * sp) return;
                system.push_back(EndingBracket{staff.SystemNumber, start, right.found ? right.x : runEnd,
                                               topAt(start) - d, right.found});
                closedAt = right.found ? runEnd : -1;
            };
            // Ink in the line's row or a row beside it; a run closes at its first column of white more than
            // gapAllowed columns past its last ink.
            for (std::int32_t x = first; x < end;) {
                const std::int32_t ink = top.nextInk(page, x, end, -d, 1);
                if (runStart >= 0 && ink > x && ink - 1 - lastInk > gapAllowed) close(lastInk);
                if (ink == end) break;
                if (runStart < 0) runStart = ink;
                lastInk = ink;
                x = ink + 1;
            }
            close(lastInk);
        }
        // One bracket per line: of the rows that found one line, the longest.
        std::sort(system.begin(), system.end(), [](const EndingBracket& a, const EndingBracket& b) {
            return a.right - a.left > b.right - b.left;
        });
        std::vector<EndingBracket> kept;
        for (const EndingBracket& b : system) {
            const bool same = std::any_of(kept.begin(), kept.end(), [&](const EndingBracket& k) {
                return b.left < k.right && k.left < b.right && std::abs(b.y - k.y) <= sp;
            });
            if (!same) kept.push_back(b);
        }
        std::sort(kept.begin(), kept.end(), [](const EndingBracket& a, const EndingBracket& b) { return a.left < b.left; });
        found.insert(found.end(), kept.begin(), kept.end());
    }
    return found;
}

}  // namespace recognition
