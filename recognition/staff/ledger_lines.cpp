/*
 * Finds the short extra staff lines above and below each staff by looking for horizontal ink where
 * the next line would run, and keeps a page-wide table of typed points that can be queried by
 * rectangle or removed by kind and id. The search works outward: the first row on both sides of a
 * staff is tried over its full width, then accepted lines lead to a search one spacing farther
 * out. Finished lines are filed as endpoints whose ids are indexes into ctx.LedgerLines, so that
 * table must keep its order afterwards. The registry has to be started before points are filed,
 * queried or removed.
 */
#include "recognition/staff/ledger_lines.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/page/nearest_merge.h"

namespace recognition {

namespace {

constexpr std::int32_t kSearchRadius = 30;     // % of the page spacing above and below the expected row
constexpr std::int32_t kWindowWidth = 400;     // % of the page spacing: merge window left and right
constexpr std::int32_t kWindowHeight = 60;     // % of the page spacing: merge window height
constexpr std::int32_t kMinSegment = 100;      // % of the page spacing: shorter ink runs are no ledger line
constexpr std::int32_t kWiden = 13;            // % of the page spacing: next ledger searched this much wider
constexpr std::int32_t kEndWeight = 10;        // % of the staff spacing: weight reach of a segment end
// The test is made on a line already found, so one at 14 still leads to a search at 16, the
// outermost position that can be filed.
constexpr std::int32_t kMaxPositionToGoOn = 14;  // positions beyond this search no further
// Distances count 10 per row: neighbouring rows give 10 and join, while rows two apart give 20 and
// do not.
constexpr std::int32_t kJoinBelow = 15;        // segments of neighbouring rows join
constexpr std::int32_t kLedgerWeight = 500;
constexpr std::int32_t kEraseBand = 27;        // % of the page spacing: twice the erased half-height
constexpr std::int32_t kRegistryGridHint = 32;

// One ink run in one search row. The group columns start as the run's own and are kept current
// only in the segment that heads its group.
struct LedgerSegment {
    std::int32_t offset = 0;      // row offset from the expected line row
    std::int32_t start = 0;       // first column
    std::int32_t end = 0;         // end column (exclusive)
    std::int32_t groupStart = 0;  // union of the group's columns, kept with its first segment
    std::int32_t groupEnd = 0;
};

// Fixed-point lengths carry 10 fraction bits; adding 512 rounds to the nearest pixel, so 20000
// (19.53 pixels) gives 20.
std::int32_t pixels(std::int32_t fixed) { return (fixed + 512) >> 10; }

std::int32_t expectedRow(const RecognitionContext& ctx, std::int32_t staff, std::int32_t direction,
                         std::int32_t distance, std::int32_t x) {
    const StaffRecord& s = StaffAt(ctx, staff);
    const std::int32_t outer = StaffLineAt(ctx, staff, x, direction > 0 ? 4 : 0);
    return outer + direction * ScaleFixed(distance * 100, s.Spacing);
}

// Whether a ledger row that shows too little of its own outline is the ledger line of a chord with a second,
// hidden by the heads on both sides of the stem: the row is wider than one head and no wider than two (1.6 to 3
// spacings), one head is centred on it (ink through 0.3 spacing either side of the row over at least half a
// spacing of columns), and the head of the second beside it touches it from the staff side (white just beyond
// the row on the far side, ink from the row to half a spacing toward the staff) over at least a quarter of a
// spacing of other columns.
bool hiddenBySecond(const RecognitionContext& ctx, std::int32_t staff, std::int32_t direction, std::int32_t firstX,
                    std::int32_t row, std::int32_t endX) {
    const StaffRecord& s = StaffAt(ctx, staff);
    // The spacing is rounded to whole pixels and turned back into fixed point, as in
    // LedgerLineScore, so both use the same reach q. For 20 pixels q is 16% of 20, about 3, plus
    // 2; it is capped at 12.
    const std::int32_t spacingFx = pixels(s.Spacing) * 1024;
    const std::int32_t q = std::min(12, ScaleFixed(16, spacingFx) + 2);
    const std::int32_t centred = ScaleFixed(30, spacingFx);
    const std::int32_t toStaff = ScaleFixed(50, spacingFx);
    if (endX - firstX < ScaleFixed(160, spacingFx) || endX - firstX > ScaleFixed(300, spacingFx)) return false;
    const PageImage& page = ctx.page;
    auto inked = [&](std::int32_t x, std::int32_t from, std::int32_t to) {
        for (std::int32_t y = std::min(from, to); y <= std::max(from, to); ++y)
            if (!page.blackAt(x, y)) return false;
        return true;
    };
    std::int32_t solidRun = 0, longestSolid = 0, touching = 0;
    // A column counts toward one head or the other, not both. Fully inked columns must form an
    // unbroken run, while touching columns are added up wherever they lie.
    for (std::int32_t x = firstX; x < endX; ++x) {
        if (inked(x, row - centred, row + centred)) {
            longestSolid = std::max(longestSolid, ++solidRun);
            continue;
        }
        solidRun = 0;
        if (!inked(x, row, row - direction * toStaff)) continue;
        // Walks away from the staff through the ink. Stopping within q rows means white was met
        // there; ink that fills all q rows carries y past the limit and the column does not count.
        std::int32_t y = row;
        while (std::abs(y - row) <= q && page.blackAt(x, y)) y += direction;
        if (std::abs(y - row) <= q) ++touching;
    }
    return longestSolid >= ScaleFixed(50, spacingFx) && touching >= ScaleFixed(25, spacingFx);
}

// Searches one expected row in three passes: ink runs are gathered at each row offset, runs of
// neighbouring rows are merged into groups, and each group is scored at the row its left end
// suggests and at the row its right end suggests. The merge state lives in ctx, so it is started
// and freed within the call.
void searchLedgerRow(RecognitionContext& ctx, std::int32_t staff, std::int32_t direction, std::int32_t distance,
                     std::int32_t first, std::int32_t end) {
    const std::int32_t n = ScaleFixed(kSearchRadius, ctx.PageSpacing);
    const std::int32_t minLength = ScaleFixed(kMinSegment, ctx.PageSpacing);
    const std::int32_t windowWidth = ScaleFixed(kWindowWidth, ctx.PageSpacing);
    const std::int32_t windowHeight = ScaleFixed(kWindowHeight, ctx.PageSpacing);
    const PageImage& page = ctx.page;
    // Clamping comes before the table of expected rows is sized, so its indexes cannot be negative
    // and its columns lie on the page.
    first = std::max(first, 0);
    end = std::min(end, page.width);
    if (end <= first) return;
    std::vector<std::int32_t> expected(static_cast<std::size_t>(end - first));
    for (std::int32_t x = first; x < end; ++x)
        expected[static_cast<std::size_t>(x - first)] = expectedRow(ctx, staff, direction, distance, x);
    std::vector<LedgerSegment> segments;
    // The offset is added to the expected row of each column, so a run that follows the staff's
    // slope keeps one offset all along.
    for (std::int32_t i = -n; i <= n; ++i) {
        std::int32_t x = first;
        // Reading three rows together keeps a line that steps by one pixel in one piece. The row
        // passed to the reader is the band's top, one above the row searched, and a line one pixel
        // thick shows at three offsets.
        RowBandReader band(page, 3);  // rows y - 1 .. y + 1
        auto inked = [&](std::int32_t column) {
            return band.any(column, expected[static_cast<std::size_t>(column - first)] + i - 1);
        };
        while (x < end) {
            while (x < end && !inked(x)) ++x;
            if (x >= end) break;
            const std::int32_t start = x;
            while (x < end && inked(x)) ++x;
            if (x - start >= minLength) segments.push_back({i, start, x, start, x});
        }
    }
    if (segments.empty()) return;

    // last[head] is the lowest run joined to the group so far, at first the head itself. New runs
    // are measured against it, so they must overlap the group's latest row and not just the union
    // of its columns.
    std::vector<std::int32_t> last(segments.size());
    for (std::size_t k = 0; k < segments.size(); ++k) last[k] = static_cast<std::int32_t>(k);
    StartMergeItems(ctx);
    for (std::size_t k = 0; k < segments.size(); ++k) AddMergeItem(ctx, static_cast<std::int32_t>(k));
    auto seg = [&segments](std::int32_t k) -> LedgerSegment& { return segments[static_cast<std::size_t>(k)]; };
    auto distanceOf = [&](std::int32_t a, std::int32_t b) -> std::int32_t {
        const LedgerSegment& p = seg(last[static_cast<std::size_t>(a)]);
        const LedgerSegment& q = seg(b);
        if (q.offset <= p.offset || q.end <= p.start || q.start >= p.end) return kMergeNoDistance;
        return 10 * (q.offset - p.offset);
    };
    auto reference = [&](std::int32_t head) {
        const LedgerSegment& s = seg(head);
        return GridPoint{(s.start + s.end) / 2, s.offset + n};
    };
    auto window = [&](std::int32_t head) {
        const LedgerSegment& p = seg(last[static_cast<std::size_t>(head)]);
        // Starting at p.offset puts the window's top n rows above the run's own grid row, and its
        // height of 60% is about twice n, so it reaches roughly n rows both ways.
        const std::int32_t middle = (p.start + p.end) / 2;
        // Grid rows are offset + n.
        return GridRect{middle - windowWidth, p.offset, middle + windowWidth + 1, p.offset + windowHeight};
    };
    // Group a also takes over b's last run, so a group that had already grown under b carries on
    // from its own lowest row.
    auto join = [&](std::int32_t a, std::int32_t b) {
        LedgerSegment& ga = seg(a);
        const LedgerSegment& gb = seg(b);
        ga.groupStart = std::min(ga.groupStart, gb.groupStart);
        ga.groupEnd = std::max(ga.groupEnd, gb.groupEnd);
        last[static_cast<std::size_t>(a)] = last[static_cast<std::size_t>(b)];
    };
    RunMergeSetup(ctx, 8, distanceOf, reference, window, 8);
    RunMerge(ctx, distanceOf, join, window, nullptr, kJoinBelow);

    const StaffRecord& s = StaffAt(ctx, staff);
    const std::int32_t f = ScaleFixed(kEndWeight, s.Spacing);
    // Accepted lines wait here until the merge is freed and then go into the shared table in group
    // order.
    std::vector<LedgerLine> accepted;
    ForEachGroup(ctx, [&](std::int32_t head) {
        const LedgerSegment& g = seg(head);
        const std::vector<std::int32_t> items = MergeGroupItems(ctx, head);
        // Averages the offsets of the runs that reach near one end of the group. With f at 2, a
        // run starting at the group's first column weighs 2, one starting a column later weighs 1,
        // and those farther in weigh nothing. The mean offset is then added to the expected row at
        // the group's middle column.
        auto weightedRow = [&](bool leftEnd) {
            std::int64_t sum = 0, weight = 0;
            for (std::int32_t k : items) {
                const LedgerSegment& sg = seg(k);
                const std::int32_t w = leftEnd ? f - std::abs(sg.start - g.groupStart) : f - std::abs(sg.end - g.groupEnd);
                if (w <= 0) continue;
                sum += static_cast<std::int64_t>(w) * sg.offset;
                weight += w;
            }
            // The run that sets the group's edge weighs f, so this plain mean of all runs serves
            // an f that has come out as zero.
            if (weight == 0) {
                for (std::int32_t k : items) sum += seg(k).offset;
                weight = static_cast<std::int64_t>(items.size());
            }
            const std::int32_t middle = (g.groupStart + g.groupEnd) / 2;
            return RoundDiv(sum, weight) + expected[static_cast<std::size_t>(std::clamp(middle, first, end - 1) - first)];
        };
        // The two ends may sit at different offsets. Both rows are scored over the group's full
        // width, and the left one wins a tie.
        const std::int32_t leftRow = weightedRow(true);
        const std::int32_t rightRow = weightedRow(false);
        const std::int32_t leftScore = LedgerLineScore(ctx, staff, g.groupStart, leftRow, g.groupEnd);
        const std::int32_t rightScore = LedgerLineScore(ctx, staff, g.groupStart, rightRow, g.groupEnd);
        std::int32_t row = leftScore >= rightScore ? leftRow : rightRow;
        if (leftScore < 0 && rightScore < 0) {
            // A hidden line shows only one end of its own; the other end's row is a head's outline. The end
            // nearer the row where the staff puts the line is the line's.
            const std::int32_t middle = std::clamp((g.groupStart + g.groupEnd) / 2, first, end - 1);
            const std::int32_t staffRow = expected[static_cast<std::size_t>(middle - first)];
            row = std::abs(leftRow - staffRow) <= std::abs(rightRow - staffRow) ? leftRow : rightRow;
            // Both scores were negative, so the outline of a chord with a second is the last
            // ground for keeping this group.
            if (!hiddenBySecond(ctx, staff, direction, g.groupStart, row, g.groupEnd)) return;
        }
        LedgerLine line;
        line.Row = row;
        line.FirstX = g.groupStart;
        line.EndX = g.groupEnd;
        line.Weight = kLedgerWeight;
        line.Staff = staff;
        // Distance 1 gives 6 and distance 2 gives 8, negated above the staff; FindLedgerLines
        // turns the position back into a distance.
        line.Position = direction * (2 * distance + 4);
        accepted.push_back(line);
    });
    FreeMerge(ctx);
    for (const LedgerLine& l : accepted) AppendGrowing(ctx, ctx.LedgerLines, l, kGrowRecords);
}

const LedgerLine& ledgerAt(const RecognitionContext& ctx, std::int32_t index) {
    EngineCheck(index >= 0 && static_cast<std::size_t>(index) < ctx.LedgerLines.size(), "ledger index out of range");
    return ctx.LedgerLines[static_cast<std::size_t>(index)];
}

// Indexes are sorted instead of the records because the grid knows its items by record index. The
// stable sort leaves records of equal kind and id in filing order.
void buildSorted(EndpointRegistry& reg) {
    reg.sorted.resize(reg.records.size());
    for (std::size_t i = 0; i < reg.records.size(); ++i) reg.sorted[i] = static_cast<std::int32_t>(i);
    std::stable_sort(reg.sorted.begin(), reg.sorted.end(), [&reg](std::int32_t a, std::int32_t b) {
        const EndpointRecord& ra = reg.records[static_cast<std::size_t>(a)];
        const EndpointRecord& rb = reg.records[static_cast<std::size_t>(b)];
        if (ra.kind != rb.kind) return ra.kind < rb.kind;
        return ra.id < rb.id;
    });
    reg.sortedValid = true;
}

}  // namespace

void StartEndpointRegistry(RecognitionContext& ctx) {
    EndpointRegistry& reg = ctx.endpoints;
    // RemoveEndpoint leaves a valid sorted list behind, so FreeLedgerTables has to run, or another
    // AddEndpoint drop the list, before the registry can start again.
    EngineCheck(!reg.sortedValid, "endpoint registry with a sorted list left from before");
    EngineCheck(!ctx.page.empty(), "endpoint registry without a page");
    reg.records.clear();
    reg.records.reserve(kGrowEndpoints);
    reg.grid.reset();
    // The callback looks points up by index through the registry, so it stays correct when records
    // grows and moves. It refers to ctx.endpoints, which must stay in place while the grid is in
    // use.
    CreatePointGrid(
        ctx, kRegistryGridHint, kRegistryGridHint, reg.grid,
        [&reg](std::int32_t item) {
            const EndpointRecord& r = reg.records[static_cast<std::size_t>(item)];
            return GridPoint{r.x, r.y};
        },
        ctx.page.width, ctx.page.height);
    reg.created = true;
}

void AddEndpoint(RecognitionContext& ctx, std::int32_t x, std::int32_t y, std::int32_t kind, std::int32_t id) {
    EndpointRegistry& reg = ctx.endpoints;
    EngineCheck(reg.created, "endpoint registry missing");
    EngineCheck(ctx.page.inside(x, y), "endpoint outside the page");
    EngineCheck(kind >= 0 && kind < kEndpointKinds, "endpoint kind out of range");
    // The record is appended before the grid insert, which receives only an index and gets the
    // point from the record. The record's fields take y before x.
    AppendGrowing(ctx, reg.records, EndpointRecord{kind, id, y, x}, kGrowEndpoints);
    GridInsert(ctx, static_cast<std::int32_t>(reg.records.size() - 1), *reg.grid);
    // The new record has no place in the sorted list, so the next removal rebuilds it; alternating
    // additions and removals sorts all records each time.
    reg.sortedValid = false;
    reg.sorted.clear();
}

// The query buffer is kept and reused (grown only when a query needs more room): no allocation per query.
std::int32_t FindEndpoints(RecognitionContext& ctx, std::vector<std::int32_t>& out, std::int32_t kind,
                           std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    EndpointRegistry& reg = ctx.endpoints;
    EngineCheck(reg.created, "endpoint registry missing");
    out.clear();
    if (reg.queryBuffer.size() < 64) reg.queryBuffer.resize(64);
    std::int32_t found = 0;
    // A result larger than the buffer means the query must be repeated with more room. The new
    // size exceeds the record count, so the second try fits: 100 hits among 150 records outgrow 64
    // entries, and 151 are enough.
    for (;;) {
        const auto size = static_cast<std::int32_t>(reg.queryBuffer.size());
        found = GridQuery(*reg.grid, GridRect{x0, y0, x1, y1}, reg.queryBuffer.data(), size);
        if (found <= size) break;
        reg.queryBuffer.resize(std::max(reg.queryBuffer.size() * 2, reg.records.size() + 1));
    }
    for (std::int32_t i = 0; i < found; ++i) {
        const EndpointRecord& r = reg.records.at(static_cast<std::size_t>(reg.queryBuffer[static_cast<std::size_t>(i)]));
        EngineCheck(r.x != kRemovedEndpoint, "removed endpoint found by a query");
        // The grid holds all kinds together, so the buffer needs room for every hit and the kind
        // is picked out only here.
        if (r.kind == kind) out.push_back(r.id);
    }
    return static_cast<std::int32_t>(out.size());
}

// A pair that was not filed, or was already removed, is ignored. The record itself stays, which
// keeps the other indexes and the sorted list valid. Among records with the same pair only the
// first filed is reached, so pairs should be unique.
void RemoveEndpoint(RecognitionContext& ctx, std::int32_t kind, std::int32_t id) {
    EndpointRegistry& reg = ctx.endpoints;
    EngineCheck(reg.created, "endpoint registry missing");
    if (!reg.sortedValid) buildSorted(reg);
    auto it = std::lower_bound(reg.sorted.begin(), reg.sorted.end(), std::pair{kind, id},
                               [&reg](std::int32_t index, const std::pair<std::int32_t, std::int32_t>& key) {
                                   const EndpointRecord& r = reg.records[static_cast<std::size_t>(index)];
                                   return r.kind < key.first || (r.kind == key.first && r.id < key.second);
                               });
    if (it == reg.sorted.end()) return;
    EndpointRecord& r = reg.records[static_cast<std::size_t>(*it)];
    if (r.kind != kind || r.id != id || r.x == kRemovedEndpoint) return;
    // The grid gets an item's point from its record, so the item is taken out before the
    // coordinates are overwritten.
    GridRemove(*reg.grid, *it);
    r.x = kRemovedEndpoint;
    r.y = kRemovedEndpoint;
}

void RemoveLedgerEndpoints(RecognitionContext& ctx, std::int32_t index) {
    // Checked first so that a bad index fails here; RemoveEndpoint would silently ignore it.
    ledgerAt(ctx, index);
    RemoveEndpoint(ctx, kEndpointLedgerLeft, index);
    RemoveEndpoint(ctx, kEndpointLedgerRight, index);
}

// Rates a row by two measures taken within q rows of it: how many columns cross a thin line, and
// how well the upper and lower ink edges stay at one height. The weaker measure is the score, so
// neither can make up for the other.
std::int32_t LedgerLineScore(const RecognitionContext& ctx, std::int32_t staff, std::int32_t firstX,
                             std::int32_t row, std::int32_t endX) {
    const StaffRecord& s = StaffAt(ctx, staff);
    const std::int32_t spacingPx = pixels(s.Spacing);
    const std::int32_t spacingFx = spacingPx * 1024;
    const std::int32_t q = std::min(12, ScaleFixed(16, spacingFx) + 2);
    std::vector<std::int32_t> top(static_cast<std::size_t>(q + 3), 0), bottom(static_cast<std::size_t>(q + 3), 0);
    std::int32_t thin = 0;
    const PageImage& page = ctx.page;
    for (std::int32_t x = firstX; x < endX; ++x) {
        for (std::int32_t i = 0; i <= q; ++i) {
            // Each edge adds 1, 2, 1 to three neighbouring buckets, so edges one row apart still
            // support each other. A straight edge piles up in one bucket while a curved outline
            // spreads out. The last bucket used is q + 2, hence the size q + 3.
            if (page.blackAt(x, row - i) && !page.blackAt(x, row - i - 1)) {
                top[static_cast<std::size_t>(i)] += 1;
                top[static_cast<std::size_t>(i + 1)] += 2;
                top[static_cast<std::size_t>(i + 2)] += 1;
            }
            if (page.blackAt(x, row + i) && !page.blackAt(x, row + i + 1)) {
                bottom[static_cast<std::size_t>(i)] += 1;
                bottom[static_cast<std::size_t>(i + 1)] += 2;
                bottom[static_cast<std::size_t>(i + 2)] += 1;
            }
        }
        // White, then black, then white again.
        std::int32_t phase = 0;
        // A column that is dark at the top of the window waits for its first white, and ink
        // running on past the bottom does not reach phase 3, so thick ink is not counted as thin.
        for (std::int32_t y = row - q; y <= row + q && phase < 3; ++y) {
            const bool b = page.blackAt(x, y);
            if ((phase == 0 && !b) || (phase == 1 && b) || (phase == 2 && !b)) ++phase;
        }
        if (phase == 3) ++thin;
    }
    // For a straight line of 30 columns at a spacing of 20 pixels, a is 2 * (30 - 4) = 52 and b is
    // 60 + 60 - 14 = 106, giving a score of 52.
    const std::int32_t a = 2 * (thin - ScaleFixed(20, spacingFx));
    const std::int32_t b = *std::max_element(top.begin(), top.end()) + *std::max_element(bottom.begin(), bottom.end()) -
                           ScaleFixed(70, spacingFx);
    return std::min(a, b);
}

const char* FindLedgerLines(RecognitionContext& ctx, std::int32_t) {
    StartEndpointRegistry(ctx);
    ctx.LedgerLines.clear();
    ctx.LedgerLines.reserve(kGrowRecords);
    ctx.postStep(26);
    for (std::int32_t staff = 0; staff < StaffCount(ctx); ++staff) {
        const StaffRecord& s = StaffAt(ctx, staff);
        searchLedgerRow(ctx, staff, +1, 1, s.FirstX, s.EndX);
        searchLedgerRow(ctx, staff, -1, 1, s.FirstX, s.EndX);
    }
    ctx.postStep(27);
    const std::int32_t widen = ScaleFixed(kWiden, ctx.PageSpacing);
    // The size is read again on each pass because the search appends to this table; lines found
    // here are visited in turn and carry the search outward.
    for (std::size_t i = 0; i < ctx.LedgerLines.size(); ++i) {
        // A copy, since appending during the search can move the table and leave a reference
        // dangling.
        const LedgerLine l = ctx.LedgerLines[i];
        if (l.Position < -kMaxPositionToGoOn || l.Position > kMaxPositionToGoOn) continue;
        const std::int32_t direction = l.Position > 0 ? 1 : -1;
        // Position 6 is distance 1, so the next distance is (6 - 4) / 2 + 1 = 2, which is filed as
        // 8.
        const std::int32_t distance = (std::abs(l.Position) - 4) / 2 + 1;
        // Only the columns of the nearer line, slightly widened, are searched, so a farther line
        // is found only beyond one already accepted.
        searchLedgerRow(ctx, l.Staff, direction, distance, std::max(0, l.FirstX - widen),
                        std::min(ctx.page.width, l.EndX + widen));
    }
    ctx.postStep(28);
    for (std::size_t i = 0; i < ctx.LedgerLines.size(); ++i) {
        const LedgerLine& l = ctx.LedgerLines[i];
        const auto id = static_cast<std::int32_t>(i);
        // AddEndpoint refuses points off the page, and EndX, being exclusive, may equal the page
        // width; hence the clamping. The id is the index that RemoveLedgerEndpoints takes.
        AddEndpoint(ctx, std::clamp(l.FirstX, 0, ctx.page.width - 1), std::clamp(l.Row, 0, ctx.page.height - 1),
                    kEndpointLedgerLeft, id);
        AddEndpoint(ctx, std::clamp(l.EndX, 0, ctx.page.width - 1), std::clamp(l.Row, 0, ctx.page.height - 1),
                    kEndpointLedgerRight, id);
    }
    return nullptr;
}

// Whitens the line column by column but spares ink that runs on beyond the window, such as a stem
// or head crossing it. Only pixels change; the table entry and its endpoints remain.
void EraseLedgerLine(RecognitionContext& ctx, std::int32_t index) {
    const LedgerLine l = ledgerAt(ctx, index);
    const std::int32_t d = ScaleFixed(kEraseBand, ctx.PageSpacing) / 2;
    const std::int32_t e = d + 2;
    PageImage& page = ctx.page;
    // At a spacing of 20 pixels d is 2 and e is 4, so for row 100 the window covers rows 95 to
    // 104.
    const std::int32_t winTop = std::max(0, l.Row - e - 1);
    const std::int32_t winEnd = std::min(page.height, l.Row + d + 3);
    if (l.Row < 0 || l.Row >= page.height) return;
    for (std::int32_t x = std::max(l.FirstX, 0); x < std::min(l.EndX, page.width); ++x) {
        auto clearRows = [&](std::int32_t y0, std::int32_t y1) {
            for (std::int32_t y = y0; y < y1; ++y) page.setWhite(x, y);
        };
        if (page.black(x, l.Row)) {
            std::int32_t top = l.Row;
            while (top > winTop && page.black(x, top - 1)) --top;
            std::int32_t end = l.Row;
            while (end < winEnd && page.black(x, end)) ++end;
            // A run that reaches the window's limit, or the page's edge, counts as continuing.
            // Each side is judged alone: a head standing on the line keeps its ink above the row
            // while the part from the row down is cleared. The row itself goes only with the lower
            // part.
            const bool endInside = end < winEnd && end - l.Row <= e;
            const bool topInside = top > winTop && l.Row - top <= e;
            if (endInside) clearRows(l.Row, end);
            if (topInside) clearRows(top, l.Row);
        } else {
            // The nearest runs above and below the line's row within the window.
            std::int32_t y = l.Row - 1;
            while (y >= winTop && !page.black(x, y)) --y;
            // The line may waver off its row, so the nearest run on each side is cleared if it
            // ends inside the window.
            if (y >= winTop) {
                std::int32_t top = y;
                while (top > winTop && page.black(x, top - 1)) --top;
                if (top > winTop && l.Row - top <= e) clearRows(top, y + 1);
            }
            y = l.Row + 1;
            while (y < winEnd && !page.black(x, y)) ++y;
            if (y < winEnd) {
                std::int32_t end = y;
                while (end < winEnd && page.black(x, end)) ++end;
                if (end < winEnd && end - l.Row <= e) clearRows(y, end);
            }
        }
    }
}

std::int32_t LedgerFirstX(const RecognitionContext& ctx, std::int32_t index) { return ledgerAt(ctx, index).FirstX; }
std::int32_t LedgerEndX(const RecognitionContext& ctx, std::int32_t index) { return ledgerAt(ctx, index).EndX; }

void FreeLedgerTables(RecognitionContext& ctx) {
    ctx.LedgerLines = {};
    // A fresh registry also resets the created and sortedValid flags, so StartEndpointRegistry
    // must run before further use.
    ctx.endpoints = EndpointRegistry{};
}

}  // namespace recognition
