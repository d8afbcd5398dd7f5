#include "recognition/output/tuplet_figures.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/frame/stage_helpers.h"
#include "recognition/output/recognition_output.h"
#include "recognition/staff/staff_records.h"

namespace recognition {

namespace {

// Staff-relative x and staff positions (16 per line spacing). The window searched for the figure: centred on the
// group's stems, kFigureHalf to either side, from kFigureOverlap inside the beam's row to kFigureReach beyond it
// on the stems' side.
constexpr std::int32_t kFigureHalf = 24;
constexpr std::int32_t kFigureOverlap = 8;
constexpr std::int32_t kFigureReach = 40;
// Percentages of the staff spacing: a figure's height and width (a tuplet's digit, in a smaller face than the time
// signature's).
constexpr std::int32_t kFigureLowest = 60;
constexpr std::int32_t kFigureTallest = 180;
constexpr std::int32_t kFigureWidest = 150;
// A piece of ink narrower than this is a stroke (a bracket's hook, a stem's end), no part of a figure.
constexpr std::int32_t kFigureThinnest = 30;
// The figure's centre lies this near the middle of the group's stems (staff-relative x).
constexpr std::int32_t kFigureOffCentre = 16;

struct FigurePiece {
    std::int32_t id, left, right, top, bottom;
};

// The page column of a staff-relative x on the staff.
std::int32_t figurePageX(const RecognitionContext& ctx, std::int32_t staff, std::int32_t x) {
    return StaffAt(ctx, staff).FirstX + static_cast<std::int32_t>(RoundDiv(std::int64_t{x} * ctx.PageSpacing, 16384));
}

// The page row of a staff position at page column x.
std::int32_t figurePageY(const RecognitionContext& ctx, std::int32_t staff, std::int32_t position, std::int32_t x) {
    const std::int32_t spacing = (StaffAt(ctx, staff).Spacing + 512) >> 10;
    return StaffMiddleAt(ctx, staff, x) +
           static_cast<std::int32_t>(RoundDiv(std::int64_t{position - 32} * spacing, 16));
}

// Whether one figure stands in the window x0..x1, y0..y1 (page pixels) of the staff, and its centre (cx, cy). A
// figure printed inside the staff crosses its lines: ink on a line's rows whose column runs no taller than the
// line is the line's own and left out, and pieces of ink a line's rows apart are one figure.
bool figureIn(const RecognitionContext& ctx, std::int32_t staff, std::int32_t x0, std::int32_t x1, std::int32_t y0,
              std::int32_t y1, std::int32_t& cx, std::int32_t& cy) {
    const auto sp = [&](std::int32_t percent) { return StaffPercent(ctx, staff, percent); };
    const PageImage& page = ctx.page;
    x0 = std::max(x0, 1), y0 = std::max(y0, 1);
    x1 = std::min(x1, page.width - 2), y1 = std::min(y1, page.height - 2);
    if (x1 <= x0 || y1 <= y0) return false;
    const std::int32_t w = x1 - x0 + 1, h = y1 - y0 + 1;
    const std::int32_t thick = std::max(1, (StaffAt(ctx, staff).LineThickness + 512) >> 10);
    const auto at = [&](std::int32_t x, std::int32_t y) {
        return static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x - x0);
    };
    // Whether (x, y) lies on a staff line's rows, and the line ink: such a pixel in a column run no taller than
    // the line.
    std::vector<std::uint8_t> onLine(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    for (std::int32_t x = x0; x <= x1; ++x)
        for (std::int32_t line = 0; line < 5; ++line) {
            const std::int32_t row = StaffLineAt(ctx, staff, x, line);
            for (std::int32_t y = std::max(y0, row - thick); y <= std::min(y1, row + thick); ++y) onLine[at(x, y)] = 1;
        }
    const auto lineInk = [&](std::int32_t x, std::int32_t y) {
        if (!onLine[at(x, y)]) return false;
        std::int32_t top = y, bottom = y;
        while (top > y - 2 * thick - 2 && ink(ctx, x, top - 1)) --top;
        while (bottom < y + 2 * thick + 2 && ink(ctx, x, bottom + 1)) ++bottom;
        return bottom - top + 1 <= thick + 2;
    };
    std::vector<std::uint8_t> figureInk(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    for (std::int32_t y = y0; y <= y1; ++y)
        for (std::int32_t x = x0; x <= x1; ++x) figureInk[at(x, y)] = ink(ctx, x, y) && !lineInk(x, y) ? 1 : 0;
    std::vector<std::int32_t> label(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), -1);
    std::vector<FigurePiece> pieces;
    std::vector<std::pair<std::int32_t, std::int32_t>> stack;
    for (std::int32_t y = y0; y <= y1; ++y)
        for (std::int32_t x = x0; x <= x1; ++x) {
            if (label[at(x, y)] >= 0 || !figureInk[at(x, y)]) continue;
            const auto id = static_cast<std::int32_t>(pieces.size());
            FigurePiece p{id, x, x, y, y};
            label[at(x, y)] = id;
            stack.assign(1, {x, y});
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                p.left = std::min(p.left, px), p.right = std::max(p.right, px);
                p.top = std::min(p.top, py), p.bottom = std::max(p.bottom, py);
                for (std::int32_t dy = -1; dy <= 1; ++dy)
                    for (std::int32_t dx = -1; dx <= 1; ++dx) {
                        const std::int32_t nx = px + dx, ny = py + dy;
                        if (nx < x0 || nx > x1 || ny < y0 || ny > y1 || label[at(nx, ny)] >= 0 ||
                            !figureInk[at(nx, ny)])
                            continue;
                        label[at(nx, ny)] = id;
                        stack.push_back({nx, ny});
                    }
            }
            pieces.push_back(p);
        }
    // Pieces clear of the window's edges (the beam, a bracket's line and the stems run through them), no thin
    // strokes; the one nearest the window's middle (of a quarter of a figure's height at least: no speck), with the
    // pieces a line's rows away from it (parts of the figure a line cut).
    const auto clear = [&](const FigurePiece& p) {
        return p.top > y0 && p.bottom < y1 && p.left > x0 && p.right < x1 &&
               p.right - p.left + 1 >= sp(kFigureThinnest);
    };
    const std::int32_t mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    const FigurePiece* nearest = nullptr;
    const auto distance = [&](const FigurePiece& p) {
        return std::abs(p.left + p.right - 2 * mx) + std::abs(p.top + p.bottom - 2 * my);
    };
    for (const FigurePiece& p : pieces)
        if (clear(p) && (p.bottom - p.top + 1) * 4 >= sp(kFigureLowest) &&
            (!nearest || distance(p) < distance(*nearest)))
            nearest = &p;
    if (!nearest) return false;
    FigurePiece box = *nearest;
    std::vector<std::int32_t> members{nearest->id};
    const std::int32_t gap = 2 * thick + 2;
    for (bool grown = true; grown;) {
        grown = false;
        for (const FigurePiece& p : pieces) {
            if (std::find(members.begin(), members.end(), p.id) != members.end() || !clear(p)) continue;
            if (p.left > box.right + gap || p.right < box.left - gap || p.top > box.bottom + gap ||
                p.bottom < box.top - gap)
                continue;
            members.push_back(p.id);
            box.left = std::min(box.left, p.left), box.right = std::max(box.right, p.right);
            box.top = std::min(box.top, p.top), box.bottom = std::max(box.bottom, p.bottom);
            grown = true;
        }
    }
    const std::int32_t height = box.bottom - box.top + 1, width = box.right - box.left + 1;
    if (height < sp(kFigureLowest) || height > sp(kFigureTallest) || width > sp(kFigureWidest)) return false;
    // Another piece of a figure's size in the window: no lone number.
    for (const FigurePiece& p : pieces)
        if (clear(p) && std::find(members.begin(), members.end(), p.id) == members.end() &&
            p.bottom - p.top + 1 >= sp(kFigureLowest))
            return false;
    cx = (box.left + box.right) / 2;
    cy = (box.top + box.bottom) / 2;
    return true;
}

}  // namespace

std::vector<TupletFigure> FindTupletFigures(RecognitionContext& ctx) {
    std::vector<TupletFigure> found;
    if (ctx.page.empty() || ctx.PageSpacing <= 0) return found;
    const std::int32_t staves = StaffCount(ctx);
    for (std::int32_t s = 0; s < staves; ++s) {
        const std::int32_t system = StaffSystemOf(ctx, s), place = StaffIndexInSystem(ctx, s);
        const RecognizedStaff& st = OutputStaff(ctx, system, place);
        for (const RecognizedMeasure& m : st.measures) {
            std::map<std::int32_t, std::vector<const MeasureItem*>> beams;  // stems by beam group
            for (const MeasureItem& item : m.items)
                if (item.type == kItemNoteGroup && !IsRestGroup(item) && item.words[kGroupMemberCount] > 1)
                    beams[item.words[kGroupBeamGroup]].push_back(&item);
            for (auto& [group, stems] : beams) {
                if (stems.size() < 2) continue;
                std::stable_sort(stems.begin(), stems.end(), [](const MeasureItem* a, const MeasureItem* b) {
                    return a->words[kGroupX] < b->words[kGroupX];
                });
                const bool up = stems.front()->words[kGroupStemUp] != 0;
                if (std::any_of(stems.begin(), stems.end(),
                                [&](const MeasureItem* a) { return (a->words[kGroupStemUp] != 0) != up; }))
                    continue;
                const std::int32_t first = stems.front()->words[kGroupX], last = stems.back()->words[kGroupX];
                const std::int32_t x = (first + last) / 2;
                std::size_t k = 1;
                while (k + 1 < stems.size() && stems[k]->words[kGroupX] < x) ++k;
                const MeasureItem& a = *stems[k - 1];
                const MeasureItem& b = *stems[k];
                const std::int32_t ax = a.words[kGroupX], bx = b.words[kGroupX];
                const std::int32_t ay = a.words[kGroupStemEnd], by = b.words[kGroupStemEnd];
                const std::int32_t beam =
                    bx > ax ? ay + static_cast<std::int32_t>(RoundDiv(std::int64_t{by - ay} * (x - ax), bx - ax)) : ay;
                const std::int32_t px0 = figurePageX(ctx, s, x - kFigureHalf),
                                   px1 = figurePageX(ctx, s, x + kFigureHalf);
                const std::int32_t pcx = figurePageX(ctx, s, x);
                const std::int32_t near = up ? beam + kFigureOverlap : beam - kFigureOverlap;
                const std::int32_t far = up ? beam - kFigureReach : beam + kFigureReach;
                const std::int32_t py0 = figurePageY(ctx, s, std::min(near, far), pcx),
                                   py1 = figurePageY(ctx, s, std::max(near, far), pcx);
                std::int32_t cx = 0, cy = 0;
                if (!figureIn(ctx, s, px0, px1, py0, py1, cx, cy)) continue;
                if (std::abs(StaffRelativeX(ctx, s, cx) - x) > kFigureOffCentre) continue;
                found.push_back({system, place, cx, cy});
            }
        }
    }
    return found;
}

}  // namespace recognition
