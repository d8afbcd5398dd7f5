#include "recognition/strokes/octave_lines.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/frame/recognition_context.h"
#include "recognition/frame/stage_helpers.h"
#include "recognition/page/components.h"
#include "recognition/staff/staff_records.h"

namespace recognition {

namespace {

// Lengths in percent of the page spacing.
constexpr std::int32_t kDashMaxHeight = 35;  // a dash is a thin stroke ...
constexpr std::int32_t kDashMinWidth = 15;   // ... at least this long and twice its height ...
constexpr std::int32_t kDashMaxWidth = 130;  // ... and at most this long
constexpr std::int32_t kDashBreak = 10;      // a break within a dash (at least one pixel)
constexpr std::int32_t kDashMaxGap = 150;    // the white between two dashes, the last dash and the hook
constexpr std::int32_t kMinDashes = 3;       // dashes before the hook
constexpr std::int32_t kFineMaxPiece = 3;    // dashes a pixel apart that a scan joins: at most this many a piece
constexpr std::int32_t kMinLength = 200;     // from the first dash to the hook
constexpr std::int32_t kHookMinHeight = 35;  // the hook's tick, from the line's row
constexpr std::int32_t kHookMaxHeight = 220;
constexpr std::int32_t kHookGap = 40;         // the breaks of a dashed hook
constexpr std::int32_t kHookColumns = 3;      // pixels: the hook stands in the last columns of the line
constexpr std::int32_t kMarkMaxGap = 150;     // from the marking's right edge to the first dash
constexpr std::int32_t kLetterGap = 50;       // between the marking's letters
constexpr std::int32_t kMarkMaxWidth = 450;   // "8va" read as one piece or as its letters
constexpr std::int32_t kEightMinHeight = 70;  // the "8"
constexpr std::int32_t kEightMaxHeight = 260;
constexpr std::int32_t kRowInMark = 50;            // the line's row lies within the marking's height, give or take
constexpr std::int32_t kMaxStaffDistance = 700;    // the line's row from the staff's outer line
constexpr std::int32_t kBeyondStaffEnd = 50;       // a line broken at the system's end stops at the staff's end ...
constexpr std::int32_t kContinuationReach = 1500;  // ... and goes on with a marking this near the next one's start

struct Box {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom: first column and row after
    std::int32_t area = 0;
};

// The white regions of the component that do not reach its box's border (4-connected), by their boxes.
std::vector<Box> holesOf(const PageComponent& c) {
    const std::int32_t w = c.width, h = c.height;
    std::vector<std::int32_t> label(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), -1);
    const auto at = [&](std::int32_t r, std::int32_t col) -> std::int32_t& {
        return label[static_cast<std::size_t>(r) * static_cast<std::size_t>(w) + static_cast<std::size_t>(col)];
    };
    std::vector<Box> holes;
    std::vector<std::pair<std::int32_t, std::int32_t>> stack;
    for (std::int32_t r = 0; r < h; ++r)
        for (std::int32_t col = 0; col < w; ++col) {
            if (c.ink(r, col) || at(r, col) >= 0) continue;
            const auto region = static_cast<std::int32_t>(holes.size());
            Box b{col, r, col + 1, r + 1, 0};
            bool border = false;
            stack.assign(1, {r, col});
            at(r, col) = region;
            while (!stack.empty()) {
                const auto [y, x] = stack.back();
                stack.pop_back();
                ++b.area;
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x + 1);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y + 1);
                border = border || y == 0 || x == 0 || y == h - 1 || x == w - 1;
                constexpr std::int32_t dy[] = {-1, 1, 0, 0}, dx[] = {0, 0, -1, 1};
                for (int k = 0; k < 4; ++k) {
                    const std::int32_t ny = y + dy[k], nx = x + dx[k];
                    if (ny < 0 || nx < 0 || ny >= h || nx >= w || c.ink(ny, nx) || at(ny, nx) >= 0) continue;
                    at(ny, nx) = region;
                    stack.emplace_back(ny, nx);
                }
            }
            holes.push_back(border ? Box{0, 0, 0, 0, 0} : b);
        }
    std::erase_if(holes, [](const Box& b) { return b.area < 3; });
    return holes;
}

// Whether the component begins with an "8": two holes, one above the other, in its left part.
bool startsWithEight(const RecognitionContext& ctx, const PageComponent& c) {
    if (c.height < pct(ctx, kEightMinHeight) || c.height > pct(ctx, kEightMaxHeight)) return false;
    const std::vector<Box> holes = holesOf(c);
    for (const Box& a : holes)
        for (const Box& b : holes) {
            if (a.bottom > b.top + 1) continue;  // a above b
            const bool overlap = std::min(a.right, b.right) > std::max(a.left, b.left);
            const bool left = std::max(a.left, b.left) < c.height;  // within the first glyph's width or so
            if (overlap && left && b.bottom - a.top >= c.height / 3) return true;
        }
    return false;
}

// The staff of a line at (x, y) that shifts by `shift`: the staff below an up line, above a down line, not
// farther than kMaxStaffDistance from its outer line; -1 when none.
std::int32_t staffOfLine(const RecognitionContext& ctx, std::int32_t x, std::int32_t y, std::int32_t shift) {
    const std::int32_t above = LastStaffAbove(ctx, y, x);
    const std::int32_t staff = shift > 0 ? above + 1 : above;
    if (staff < 0 || staff >= StaffCount(ctx)) return -1;
    const std::int32_t distance = shift > 0 ? StaffLineAt(ctx, staff, x, 0) - y : y - StaffLineAt(ctx, staff, x, 4);
    return distance > 0 && distance <= pct(ctx, kMaxStaffDistance) ? staff : -1;
}

// The right edge of the marking that begins with the piece: the pieces beside it at least half its height (its
// other letters, not the dashes) that follow one another with gaps up to kLetterGap.
std::int32_t markingEnd(const RecognitionContext& ctx, const PageComponent& eight) {
    std::int32_t reach = eight.left + eight.width;
    // A marking grown past kMarkMaxWidth is no octave marking (a row of figures or words): the walk stops there.
    for (bool grown = true; grown && reach - eight.left <= pct(ctx, kMarkMaxWidth);) {
        grown = false;
        for (const PageComponent& c : ctx.components.items) {
            const std::int32_t right = c.left + c.width;
            if (c.state == -2 || c.left <= eight.left || right <= reach || c.left - reach > pct(ctx, kLetterGap) ||
                c.top >= eight.top + eight.height || c.top + c.height <= eight.top || 2 * c.height < eight.height ||
                c.height > eight.height + eight.height / 3)
                continue;
            reach = right;
            grown = true;
        }
    }
    return reach;
}

struct DashedLine {
    std::int32_t y = 0;
    std::int32_t end = 0;        // the hook's column + 1
    std::int32_t direction = 0;  // the hook: 1 down, -1 up
};

// Reads a dashed line along row y from the first ink within kMarkMaxGap right of x: dashes (thin runs of ink
// kDashMinWidth..kDashMaxWidth long, kDashMaxGap apart at most, the row followed up to a pixel up or down as
// the line goes on) up to the hook, ink running on from the row at the line's end down or up. Dashes drawn a
// pixel or two apart read as runs with breaks: a run longer than a dash whose breaks cut it into pieces no longer
// than a dash on average (a scan joins a few of them) is part of such a finely dashed line, its pieces dashes.
bool readDashedLine(const RecognitionContext& ctx, std::int32_t x, std::int32_t y, DashedLine& line) {
    const std::int32_t thin = std::max(pct(ctx, kDashMaxHeight), 2);
    const std::int32_t width = ctx.page.width;
    const auto run = [&](std::int32_t cx, std::int32_t cy) -> const VerticalRun* {
        if (cx < 0 || cx >= width || cy < 0 || cy >= ctx.page.height) return nullptr;
        const std::int32_t i = FindVerticalRun(ctx, cx, cy);
        return i >= 0 ? &ctx.VerticalRuns[static_cast<std::size_t>(i)] : nullptr;
    };
    // The ink at column x on the row or, moving the row with it, on a neighbouring row (a line a little
    // askew steps from row to row).
    const auto inkAt = [&]() -> const VerticalRun* {
        for (const std::int32_t dy : {0, -1, 1})
            if (const VerticalRun* r = run(x, y + dy)) {
                y += dy;
                return r;
            }
        return nullptr;
    };
    // The first ink after a gap of at most `gap` columns.
    const auto next = [&](std::int32_t gap) {
        for (const std::int32_t limit = std::min(x + gap, width); x < limit; ++x)
            if (inkAt()) return true;
        return false;
    };
    // The hook at columns first..last: the ink that runs on from the row, with breaks up to kHookGap (a dashed
    // hook), kHookMinHeight..kHookMaxHeight down (1) or up (-1) while the other way it stays within the line.
    const auto hookAt = [&](std::int32_t first, std::int32_t last) {
        const std::int32_t longest = pct(ctx, kHookMaxHeight), gap = std::max(pct(ctx, kHookGap), 1);
        std::int32_t down = 0, up = 0;
        for (std::int32_t cx = first; cx <= last; ++cx)
            for (const std::int32_t step : {1, -1}) {
                std::int32_t reached = 0;
                for (std::int32_t d = 1; d <= longest + gap && d - reached <= gap; ++d)
                    if (run(cx, y + step * d)) reached = d;
                (step > 0 ? down : up) = std::max(step > 0 ? down : up, reached);
            }
        const std::int32_t hook = pct(ctx, kHookMinHeight);
        if (down >= hook && down <= longest && up <= thin) return 1;
        if (up >= hook && up <= longest && down <= thin) return -1;
        return 0;
    };
    if (!next(pct(ctx, kMarkMaxGap))) return false;
    // Strokes of letters (the bars and tails of an italic "ff") are not dashes, hook and line: the line runs
    // kMinLength at least.
    const std::int32_t first = x;
    const auto finish = [&](std::int32_t end) {
        line.y = y;
        line.end = end;
        return end - first >= pct(ctx, kMinLength);
    };
    std::int32_t dashes = 0;
    while (true) {
        const std::int32_t run0 = x;
        std::int32_t pieceFrom = x, longest = 0, pieces = 1;
        const VerticalRun* r = inkAt();
        for (; r && r->y1 - r->y0 <= thin; r = inkAt()) {
            ++x;
            // A break of up to kDashBreak columns (a scan's) does not end the dash.
            const std::int32_t resume = x;
            if (next(std::max(pct(ctx, kDashBreak), 1) + 1)) {
                if (x > resume) {
                    longest = std::max(longest, resume - pieceFrom);
                    pieceFrom = x;
                    ++pieces;
                }
                continue;
            }
            x = resume;
        }
        longest = std::max(longest, x - pieceFrom);
        // On a finely dashed line the pieces before the last count as dashes; the last (its last dash's length,
        // where a scan joined it to others) is the dash the checks below look at.
        const bool fine = x - run0 > pct(ctx, kDashMaxWidth) && pieces > 1 &&
                          x - run0 <= pieces * pct(ctx, kDashMaxWidth) &&
                          longest <= kFineMaxPiece * pct(ctx, kDashMaxWidth);
        if (fine) dashes += pieces - 1;
        const std::int32_t from = fine ? std::max(pieceFrom, x - pct(ctx, kDashMaxWidth)) : run0;
        // A tall stroke met on the line ends it: the hook when it starts at the row; the line's last piece ends
        // at the hook, however short.
        if (r) {
            line.direction = dashes >= kMinDashes && x - from <= pct(ctx, kDashMaxWidth) ? hookAt(x, x) : 0;
            if (line.direction == 0) return false;
            while (run(x, y) && run(x, y)->y1 - run(x, y)->y0 > thin) ++x;
            return finish(x);
        }
        if (dashes >= kMinDashes && x - from <= pct(ctx, kDashMaxWidth)) {
            line.direction = hookAt(std::max(from, x - kHookColumns), x - 1);
            if (line.direction != 0) return finish(x);
        }
        if (x - from > pct(ctx, kDashMaxWidth)) return false;
        // A piece shorter than a dash may only be the line's last (the rest of a dash period).
        const bool speck = x - from < std::max(pct(ctx, kDashMinWidth), 3);
        if (!speck) ++dashes;
        // No ink after the last dash: the line may go on in the next system (the caller checks that it runs to
        // the staff's end and goes on there); it has no hook and so no direction of its own.
        const std::int32_t dashEnd = x;
        if (!next(pct(ctx, kDashMaxGap))) {
            if (dashes < kMinDashes) return false;
            line.direction = 0;
            return finish(dashEnd);
        }
        if (speck) return false;
    }
}

}  // namespace

void FindOctaveLines(RecognitionContext& ctx) {
    if (ctx.VerticalRuns.empty()) return;
    std::vector<OctaveLine> lines, open;
    for (const PageComponent& c : ctx.components.items) {
        if (c.state == -2 || !startsWithEight(ctx, c)) continue;
        const std::int32_t reach = markingEnd(ctx, c);
        if (reach - c.left > pct(ctx, kMarkMaxWidth)) continue;
        // The line's row lies within the marking's height, give or take kRowInMark; a line with its hook is
        // preferred to one read without.
        const std::int32_t slack = pct(ctx, kRowInMark);
        DashedLine line, read;
        for (std::int32_t y = c.top - slack; y <= c.top + c.height + slack && line.direction == 0; ++y)
            if (readDashedLine(ctx, reach, y, read) && (read.direction != 0 || line.end == 0)) line = read;
        if (line.end == 0) continue;
        if (line.direction != 0) {
            const std::int32_t staff = staffOfLine(ctx, c.left, line.y, line.direction);
            if (staff >= 0) lines.push_back(OctaveLine{staff, line.direction, line.y, c.left, line.end});
            continue;
        }
        // Without a hook the line may shift the staff under it up or the staff over it down: its part in the next
        // system tells which. A line lifted over high notes, or lowered under low ones, can stand nearer the
        // other staff, so both are kept, the side of the nearest staff first.
        const std::int32_t nearest = NearestStaff(ctx, line.y, c.left);
        if (nearest < 0 || nearest >= StaffCount(ctx)) continue;
        const std::int32_t nearShift = line.y < StaffMiddleAt(ctx, nearest, c.left) ? 1 : -1;
        for (const std::int32_t shift : {nearShift, -nearShift}) {
            const std::int32_t staff = staffOfLine(ctx, c.left, line.y, shift);
            if (staff < 0) continue;
            // It must run to the staff's end, give or take a gap between dashes.
            const std::int32_t endX = StaffAt(ctx, staff).EndX;
            if (line.end < endX - pct(ctx, kDashMaxGap) || line.end > endX + pct(ctx, kBeyondStaffEnd)) continue;
            open.push_back(OctaveLine{staff, shift, line.y, c.left, endX});
        }
    }
    // A line broken at a system's end goes on at the start of the same staff of the next system, after its clef
    // and key, with its marking again and the same direction; without that it is no octave line.
    const auto continuesIn = [&](const OctaveLine& broken, const std::vector<OctaveLine>& candidates) {
        const std::int32_t system = StaffSystemOf(ctx, broken.Staff) + 1;
        const std::int32_t row = StaffIndexInSystem(ctx, broken.Staff);
        if (system > StaffSystemOf(ctx, StaffCount(ctx) - 1) || row >= SystemStaffCount(ctx, system)) return false;
        const std::int32_t staff = SystemFirstStaff(ctx, system, row);
        if (staff < 0 || staff >= StaffCount(ctx)) return false;
        const std::int32_t first = StaffAt(ctx, staff).FirstX;
        return std::any_of(candidates.begin(), candidates.end(), [&](const OctaveLine& l) {
            return l.Staff == staff && l.Shift == broken.Shift && l.LeftX >= first &&
                   l.LeftX - first <= pct(ctx, kContinuationReach);
        });
    };
    // A broken line that goes on is read, and so is its next part when that is broken again. Of a marking's two
    // sides the one read is the one that goes on into a line read with its hook, or on from or into a part read
    // so; failing that, the first that goes on into or from any other broken part (a line broken at every
    // system's end up to the page's end).
    std::vector<OctaveLine> found = lines;
    std::vector<int> state(open.size(), 0);  // 1 read, -1 its marking read on its other side
    const auto read = [&](std::size_t i) {
        state[i] = 1;
        for (std::size_t j = 0; j < open.size(); ++j)
            if (j != i && open[j].LeftX == open[i].LeftX && open[j].Y == open[i].Y) state[j] = -1;
        found.push_back(open[i]);
    };
    const auto goesOn = [&](const OctaveLine& l, bool unread) {
        std::vector<OctaveLine> after = lines;
        for (std::size_t j = 0; j < open.size(); ++j) {
            if (state[j] < 0 || (state[j] == 0 && !unread)) continue;
            if (open[j].Staff < l.Staff && continuesIn(open[j], std::vector<OctaveLine>{l})) return true;
            after.push_back(open[j]);
        }
        return continuesIn(l, after);
    };
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t i = 0; i < open.size(); ++i)
            if (state[i] == 0 && goesOn(open[i], false)) {
                read(i);
                grew = true;
            }
    }
    for (std::size_t i = 0; i < open.size(); ++i)
        if (state[i] == 0 && goesOn(open[i], true)) read(i);
    ctx.octaveLines.insert(ctx.octaveLines.end(), found.begin(), found.end());
}

void FreeOctaveLines(RecognitionContext& ctx) {
    ctx.octaveLines = {};
}

}  // namespace recognition
