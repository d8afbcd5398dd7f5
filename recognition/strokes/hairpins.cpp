#include "recognition/strokes/hairpins.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/core/rounding.h"
#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/page/components.h"
#include "recognition/page/probes.h"

namespace recognition {

namespace {

constexpr std::int32_t kMinHeightPercent = 100;  // of the page spacing, both bounds included
constexpr std::int32_t kMaxHeightPercent = 300;
constexpr std::int32_t kMinWidthPercent = 300;
constexpr std::int32_t kRunsPerColumn = 3;       // more runs than this per column on average: no wedge
constexpr std::size_t kKeptRuns = 4;             // runs of a column kept (all are counted)
constexpr std::int32_t kEndColumns = 8;          // the apex and the open end are read over an eighth
constexpr std::int32_t kMinOpening = 3;          // the open end spans at least 3/4 of the height
constexpr std::int32_t kOpeningParts = 4;
constexpr std::int32_t kHitNumerator = 9;        // lines hit in more than 9/5 of the columns
constexpr std::int32_t kHitDenominator = 5;
constexpr std::size_t kHairpinGrowth = 100;
// Wedges joined to other ink are looked for among the page's thin ink: runs off the staff lines no taller
// than the spacing (stems, bar lines, accidentals and most note heads are taller). A wedge line that
// crosses such a stroke up to half a spacing wide goes on beyond it.
constexpr std::int32_t kThinRunPercent = 100;
constexpr std::int32_t kCrossedStrokePercent = 50;

struct HairpinColumnRuns {
    std::int32_t count = 0;  // all runs of the column
    std::array<std::int32_t, kKeptRuns> start{};
    std::array<std::int32_t, kKeptRuns> end{};  // the row after the run
    std::int32_t kept() const { return std::min<std::int32_t>(count, static_cast<std::int32_t>(kKeptRuns)); }
};

// The component's black runs column by column; false when there are more than 3 per column.
bool columnRuns(const PageComponent& c, std::vector<HairpinColumnRuns>& columns) {
    columns.assign(static_cast<std::size_t>(c.width), HairpinColumnRuns{});
    std::int64_t total = 0;
    for (std::int32_t x = 0; x < c.width; ++x) {
        HairpinColumnRuns& col = columns[static_cast<std::size_t>(x)];
        std::int32_t y = 0;
        while (y < c.height) {
            while (y < c.height && !c.ink(y, x)) ++y;
            if (y >= c.height) break;
            const std::int32_t start = y;
            while (y < c.height && c.ink(y, x)) ++y;
            if (static_cast<std::size_t>(col.count) < kKeptRuns) {
                col.start[static_cast<std::size_t>(col.count)] = start;
                col.end[static_cast<std::size_t>(col.count)] = y;
            }
            ++col.count;
        }
        total += col.count;
    }
    return total <= static_cast<std::int64_t>(kRunsPerColumn) * c.width;
}

// 1 when the ink's weight lies in the right half (the wedge opens to the right), else -1.
std::int32_t hairpinDirection(const std::vector<HairpinColumnRuns>& columns) {
    std::int64_t moment = 0, weight = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const HairpinColumnRuns& c = columns[i];
        if (c.count == 0) continue;
        const std::int32_t extent = c.end[static_cast<std::size_t>(c.kept() - 1)] - c.start[0];
        moment += static_cast<std::int64_t>(i) * extent;
        weight += extent;
    }
    const std::int64_t centroid = weight > 0 ? platform::divRoundHalfAway(moment, weight) : 0;
    return centroid >= static_cast<std::int64_t>(columns.size()) / 2 ? 1 : -1;
}

struct WedgeLines {
    std::int32_t apex = 0;   // row where the lines meet, at the narrow end (column 0)
    std::int32_t upper = 0;  // offsets of the two lines from the apex at the open end
    std::int32_t lower = 0;
};

// Fits the two lines from the apex over the first eighth and the two runs of each column of the last
// eighth. False when the open end spans less than 3/4 of the height.
bool fitHairpinLines(const std::vector<HairpinColumnRuns>& columns, std::int32_t height, WedgeLines& lines) {
    const auto width = static_cast<std::int32_t>(columns.size());
    std::int64_t sum = 0, count = 0;
    for (std::int32_t i = 0; i < width / kEndColumns + 1 && i < width; ++i) {
        const HairpinColumnRuns& c = columns[static_cast<std::size_t>(i)];
        for (std::int32_t r = 0; r < c.kept(); ++r) {
            sum += c.start[static_cast<std::size_t>(r)] + c.end[static_cast<std::size_t>(r)];
            count += 2;
        }
    }
    if (count == 0) return false;
    lines.apex = static_cast<std::int32_t>(platform::divRoundHalfAway(sum, count));
    std::int64_t upperSum = 1, lowerSum = height - 1, upperCount = 1, lowerCount = 1;
    for (std::int32_t i = width * (kEndColumns - 1) / kEndColumns; i < width; ++i) {
        const HairpinColumnRuns& c = columns[static_cast<std::size_t>(i)];
        if (c.count != 2) continue;
        upperCount += 2;
        lowerCount += 2;
        upperSum += c.start[0] + c.end[0] - 2 * lines.apex;
        lowerSum += c.start[1] + c.end[1] - 2 * lines.apex;
    }
    lines.upper = static_cast<std::int32_t>(platform::divRoundHalfAway(16 * upperSum, 15 * upperCount));
    lines.lower = static_cast<std::int32_t>(platform::divRoundHalfAway(16 * lowerSum, 15 * lowerCount));
    return kOpeningParts * static_cast<std::int64_t>(lines.lower - lines.upper) >= kMinOpening * static_cast<std::int64_t>(height);
}

// Whether the runs lie on the two lines in more than 9/5 of the columns (two lines per column).
bool checkHairpinLines(const std::vector<HairpinColumnRuns>& columns, const WedgeLines& lines) {
    const auto width = static_cast<std::int64_t>(columns.size());
    std::int64_t hits = 0;
    for (std::int64_t i = 0; i < width; ++i) {
        const HairpinColumnRuns& c = columns[static_cast<std::size_t>(i)];
        for (const std::int32_t offset : {lines.upper, lines.lower}) {
            const std::int64_t row = lines.apex + platform::divRoundHalfAway(i * offset, width);
            for (std::int32_t r = 0; r < c.kept(); ++r)
                if (c.start[static_cast<std::size_t>(r)] - 1 <= row && row <= c.end[static_cast<std::size_t>(r)] + 1) ++hits;
        }
    }
    return hits * kHitDenominator > width * kHitNumerator;
}

// Union-find over the page's vertical runs.
class RunSets {
public:
    explicit RunSets(std::size_t n) : parent_(n) {
        for (std::size_t i = 0; i < n; ++i) parent_[i] = static_cast<std::int32_t>(i);
    }
    std::int32_t root(std::int32_t i) {
        while (parent_[static_cast<std::size_t>(i)] != i) {
            const std::int32_t up = parent_[static_cast<std::size_t>(parent_[static_cast<std::size_t>(i)])];
            parent_[static_cast<std::size_t>(i)] = up;
            i = up;
        }
        return i;
    }
    // The smaller index becomes the root, so roots do not depend on the order of the joins.
    void join(std::int32_t a, std::int32_t b) {
        a = root(a);
        b = root(b);
        if (a == b) return;
        if (a < b)
            parent_[static_cast<std::size_t>(b)] = a;
        else
            parent_[static_cast<std::size_t>(a)] = b;
    }

private:
    std::vector<std::int32_t> parent_;
};

// Rows first..last-1 of columns left..right filled across a crossed stroke.
struct CrossingFill {
    std::int32_t left = 0, right = 0, first = 0, last = 0;
    std::int32_t run = 0;  // the thin run left of the stroke
};

struct PieceBox {
    std::int32_t left = 0, right = 0, top = 0, bottom = 0;  // right and bottom: last column and first row after
    std::int32_t piece = -1;                                // index among the pieces that are built, or -1
};

// Whether one of the first `count` hairpins overlaps the component's box.
bool overlapsFound(const std::vector<Hairpin>& found, std::size_t count, const PageComponent& c) {
    return std::any_of(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(count), [&](const Hairpin& h) {
        return h.LeftX < c.left + c.width && c.left < h.RightX && std::abs(h.Y - (c.top + c.height / 2)) < c.height;
    });
}

// Records the hairpin a component was found to be, by its bounds and opening direction.
void appendHairpin(RecognitionContext& ctx, const PageComponent& c, std::int32_t direction) {
    Hairpin h;
    h.Direction = direction > 0 ? 1 : 0;
    h.Y = c.top + c.height / 2;
    h.LeftX = c.left;
    h.RightX = c.left + c.width;
    AppendGrowing(ctx, ctx.hairpins, h, kHairpinGrowth);
}

// Wedges that share a component with other ink (a bar line, a stem, a staff line they touch): the thin runs
// joined where they touch from column to column and across strokes up to half a spacing wide; every such
// piece of wedge size is tested as a component of its own. Pieces that overlap a hairpin already found are
// left out.
void findJoinedHairpins(RecognitionContext& ctx) {
    const std::vector<VerticalRun>& runs = ctx.VerticalRuns;
    if (runs.empty()) return;
    const std::int32_t s = ctx.PageSpacing;
    const std::int32_t thin = ScaleFixed(kThinRunPercent, s);
    const std::int32_t crossing = std::max(ScaleFixed(kCrossedStrokePercent, s), 1);
    const PageRect area = StaffAreaRectWide(ctx);
    const auto count = static_cast<std::int32_t>(runs.size());
    std::vector<std::uint8_t> isThin(runs.size(), 0);
    for (std::int32_t i = 0; i < count; ++i) {
        const VerticalRun& r = runs[static_cast<std::size_t>(i)];
        isThin[static_cast<std::size_t>(i)] = !r.OnLine && r.y1 - r.y0 <= thin && r.x >= area.left && r.x < area.right &&
                                               r.y0 >= area.top && r.y1 <= area.bottom;
    }
    const auto thinAt = [&](std::int32_t i) { return isThin[static_cast<std::size_t>(i)] != 0; };
    RunSets sets(runs.size());
    std::vector<CrossingFill> fills;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!thinAt(i)) continue;
        const VerticalRun& a = runs[static_cast<std::size_t>(i)];
        // 8-connected thin runs of the next column.
        const std::int32_t nextEnd = FirstRunOfColumn(ctx, a.x + 2);
        for (std::int32_t j = FirstRunOfColumn(ctx, a.x + 1); j < nextEnd; ++j) {
            const VerticalRun& b = runs[static_cast<std::size_t>(j)];
            if (b.y0 > a.y1) break;
            if (b.y1 >= a.y0 && thinAt(j)) sets.join(i, j);
        }
        // Across a stroke that is not thin: the next column holds one at the run's middle row.
        const std::int32_t middle = (a.y0 + a.y1) / 2;
        const std::int32_t blocker = FindVerticalRun(ctx, a.x + 1, middle);
        if (blocker < 0 || thinAt(blocker)) continue;
        for (std::int32_t k = 2; k <= crossing + 1; ++k) {
            const std::int32_t x = a.x + k;
            bool joined = false;
            const std::int32_t end = FirstRunOfColumn(ctx, x + 1);
            for (std::int32_t j = FirstRunOfColumn(ctx, x); j < end; ++j) {
                const VerticalRun& b = runs[static_cast<std::size_t>(j)];
                if (b.y0 >= a.y1) break;
                if (b.y1 <= a.y0 || !thinAt(j)) continue;
                const std::int32_t first = std::max(a.y0, b.y0), last = std::min(a.y1, b.y1);
                const std::int32_t row = (first + last) / 2;
                bool inked = true;
                for (std::int32_t c = a.x + 1; c < x && inked; ++c) inked = FindVerticalRun(ctx, c, row) >= 0;
                if (!inked) continue;
                sets.join(i, j);
                fills.push_back({a.x + 1, x - 1, first, last, i});
                joined = true;
            }
            if (joined || FindVerticalRun(ctx, x, middle) < 0) break;
        }
    }
    // The boxes of the pieces, by root.
    std::vector<PieceBox> boxes(runs.size());
    for (std::int32_t i = 0; i < count; ++i) {
        if (!thinAt(i)) continue;
        const VerticalRun& r = runs[static_cast<std::size_t>(i)];
        PieceBox& b = boxes[static_cast<std::size_t>(sets.root(i))];
        if (b.right <= b.left) {
            b = {r.x, r.x + 1, r.y0, r.y1, -1};
            continue;
        }
        b.left = std::min(b.left, r.x);
        b.right = std::max(b.right, r.x + 1);
        b.top = std::min(b.top, r.y0);
        b.bottom = std::max(b.bottom, r.y1);
    }
    std::vector<PageComponent> pieces;
    for (std::int32_t i = 0; i < count; ++i) {
        PieceBox& b = boxes[static_cast<std::size_t>(i)];
        if (!thinAt(i) || sets.root(i) != i) continue;
        const std::int32_t width = b.right - b.left, height = b.bottom - b.top;
        if (height < ScaleFixed(kMinHeightPercent, s) || height > ScaleFixed(kMaxHeightPercent, s) ||
            width < ScaleFixed(kMinWidthPercent, s))
            continue;
        PageComponent c;
        c.left = b.left;
        c.top = b.top;
        c.width = width;
        c.height = height;
        c.bits.assign((static_cast<std::size_t>(width) * static_cast<std::size_t>(height) + 31) / 32, 0);
        b.piece = static_cast<std::int32_t>(pieces.size());
        pieces.push_back(std::move(c));
    }
    if (pieces.empty()) return;
    const auto paint = [&](PageComponent& c, std::int32_t x, std::int32_t y0, std::int32_t y1) {
        for (std::int32_t y = y0; y < y1; ++y) {
            const std::size_t bit = static_cast<std::size_t>(y - c.top) * static_cast<std::size_t>(c.width) +
                                    static_cast<std::size_t>(x - c.left);
            c.bits[bit >> 5] |= 1u << (bit & 31);
        }
    };
    const auto pieceOf = [&](std::int32_t run) { return boxes[static_cast<std::size_t>(sets.root(run))].piece; };
    for (std::int32_t i = 0; i < count; ++i) {
        if (!thinAt(i) || pieceOf(i) < 0) continue;
        const VerticalRun& r = runs[static_cast<std::size_t>(i)];
        paint(pieces[static_cast<std::size_t>(pieceOf(i))], r.x, r.y0, r.y1);
    }
    for (const CrossingFill& f : fills) {
        if (pieceOf(f.run) < 0) continue;
        for (std::int32_t x = f.left; x <= f.right; ++x) paint(pieces[static_cast<std::size_t>(pieceOf(f.run))], x, f.first, f.last);
    }
    const std::size_t fromComponents = ctx.hairpins.size();
    for (const PageComponent& c : pieces) {
        std::int32_t direction = 0;
        if (overlapsFound(ctx.hairpins, fromComponents, c) || !IsHairpin(ctx, c, direction)) continue;
        appendHairpin(ctx, c, direction);
    }
}

}  // namespace

bool IsHairpin(const RecognitionContext& ctx, const PageComponent& component, std::int32_t& direction) {
    const std::int32_t s = ctx.PageSpacing;
    if (component.height < ScaleFixed(kMinHeightPercent, s) || component.height > ScaleFixed(kMaxHeightPercent, s) ||
        component.width < ScaleFixed(kMinWidthPercent, s) || component.width <= 0)
        return false;
    std::vector<HairpinColumnRuns> columns;
    if (!columnRuns(component, columns)) return false;
    const std::int32_t dir = hairpinDirection(columns);
    // From here on the narrow end is on the left.
    if (dir < 0) std::reverse(columns.begin(), columns.end());
    WedgeLines lines;
    if (!fitHairpinLines(columns, component.height, lines) || !checkHairpinLines(columns, lines)) return false;
    direction = dir;
    return true;
}

const char* FindHairpins(RecognitionContext& ctx, std::int32_t) {
    EngineCheck(ctx.components.created, "hairpins without page components");
    for (const PageComponent& c : ctx.components.items) {
        std::int32_t direction = 0;
        if (!IsHairpin(ctx, c, direction)) continue;
        appendHairpin(ctx, c, direction);
    }
    findJoinedHairpins(ctx);
    return nullptr;
}

void FreeHairpins(RecognitionContext& ctx) { ctx.hairpins = {}; }

}  // namespace recognition
