#include "recognition/strokes/hairpins.h"

#include <algorithm>
#include <array>

#include "platform/core/rounding.h"
#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/page/components.h"

namespace recognition {

namespace {

constexpr std::int32_t kMinHeightPercent = 100;  // of the page spacing, both bounds included
constexpr std::int32_t kMaxHeightPercent = 300;
constexpr std::int32_t kMinWidthPercent = 500;
constexpr std::int32_t kRunsPerColumn = 3;       // more runs than this per column on average: no wedge
constexpr std::size_t kKeptRuns = 4;             // runs of a column kept (all are counted)
constexpr std::int32_t kEndColumns = 8;          // the apex and the open end are read over an eighth
constexpr std::int32_t kMinOpening = 3;          // the open end spans at least 3/4 of the height
constexpr std::int32_t kOpeningParts = 4;
constexpr std::int32_t kHitNumerator = 9;        // lines hit in more than 9/5 of the columns
constexpr std::int32_t kHitDenominator = 5;
constexpr std::size_t kHairpinGrowth = 100;

struct ColumnRuns {
    std::int32_t count = 0;  // all runs of the column
    std::array<std::int32_t, kKeptRuns> start{};
    std::array<std::int32_t, kKeptRuns> end{};  // the row after the run
    std::int32_t kept() const { return std::min<std::int32_t>(count, static_cast<std::int32_t>(kKeptRuns)); }
};

// The component's black runs column by column; false when there are more than 3 per column.
bool columnRuns(const PageComponent& c, std::vector<ColumnRuns>& columns) {
    columns.assign(static_cast<std::size_t>(c.width), ColumnRuns{});
    std::int64_t total = 0;
    for (std::int32_t x = 0; x < c.width; ++x) {
        ColumnRuns& col = columns[static_cast<std::size_t>(x)];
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
std::int32_t hairpinDirection(const std::vector<ColumnRuns>& columns) {
    std::int64_t moment = 0, weight = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ColumnRuns& c = columns[i];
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
bool fitHairpinLines(const std::vector<ColumnRuns>& columns, std::int32_t height, WedgeLines& lines) {
    const auto width = static_cast<std::int32_t>(columns.size());
    std::int64_t sum = 0, count = 0;
    for (std::int32_t i = 0; i < width / kEndColumns + 1 && i < width; ++i) {
        const ColumnRuns& c = columns[static_cast<std::size_t>(i)];
        for (std::int32_t r = 0; r < c.kept(); ++r) {
            sum += c.start[static_cast<std::size_t>(r)] + c.end[static_cast<std::size_t>(r)];
            count += 2;
        }
    }
    if (count == 0) return false;
    lines.apex = static_cast<std::int32_t>(platform::divRoundHalfAway(sum, count));
    std::int64_t upperSum = 1, lowerSum = height - 1, upperCount = 1, lowerCount = 1;
    for (std::int32_t i = width * (kEndColumns - 1) / kEndColumns; i < width; ++i) {
        const ColumnRuns& c = columns[static_cast<std::size_t>(i)];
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
bool checkHairpinLines(const std::vector<ColumnRuns>& columns, const WedgeLines& lines) {
    const auto width = static_cast<std::int64_t>(columns.size());
    std::int64_t hits = 0;
    for (std::int64_t i = 0; i < width; ++i) {
        const ColumnRuns& c = columns[static_cast<std::size_t>(i)];
        for (const std::int32_t offset : {lines.upper, lines.lower}) {
            const std::int64_t row = lines.apex + platform::divRoundHalfAway(i * offset, width);
            for (std::int32_t r = 0; r < c.kept(); ++r)
                if (c.start[static_cast<std::size_t>(r)] - 1 <= row && row <= c.end[static_cast<std::size_t>(r)] + 1) ++hits;
        }
    }
    return hits * kHitDenominator > width * kHitNumerator;
}

}  // namespace

bool IsHairpin(const RecognitionContext& ctx, const PageComponent& component, std::int32_t& direction) {
    const std::int32_t s = ctx.PageSpacing;
    if (component.height < ScaleFixed(kMinHeightPercent, s) || component.height > ScaleFixed(kMaxHeightPercent, s) ||
        component.width < ScaleFixed(kMinWidthPercent, s) || component.width <= 0)
        return false;
    std::vector<ColumnRuns> columns;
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
        Hairpin h;
        h.Direction = direction > 0 ? 1 : 0;
        h.Y = c.top + c.height / 2;
        h.LeftX = c.left;
        h.RightX = c.left + c.width;
        AppendGrowing(ctx, ctx.hairpins, h, kHairpinGrowth);
    }
    return nullptr;
}

void FreeHairpins(RecognitionContext& ctx) { ctx.hairpins = {}; }

}  // namespace recognition
