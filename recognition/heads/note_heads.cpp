#include "recognition/heads/note_heads.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/rounding.h"
#include "recognition/frame/fixed_math.h"
#include "recognition/frame/profile_smoothing.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/frame/recognition_engine.h"
#include "recognition/heads/shape_features.h"
#include "recognition/heads/templates.h"
#include "recognition/heads/wide_distance.h"
#include "recognition/page/bits_to_bytes.h"
#include "recognition/page/probes.h"
#include "recognition/staff/ledger_lines.h"
#include "recognition/staff/staff_records.h"

namespace recognition {

namespace {

constexpr std::size_t kCandidateGrowth = 4000;
constexpr std::int32_t kBandsPerStaff = 11;
constexpr std::int32_t kProfileCentre = 101;
constexpr std::int32_t kProfileSize = 202;
constexpr std::int32_t kKernelEntryLimit = 64;
constexpr std::int32_t kShapePoints = 17;

constexpr std::int32_t kTiltedLeft[kShapePoints] = {570, 440, 320, 230, 170, 80, 50, 20, 10,
                                                    0,   15,  30,  40,  50,  90, 170, 360};
constexpr std::int32_t kUprightLeft[kShapePoints] = {570, 400, 250, 160, 80, 40, 20, 10, 0,
                                                     10,  20,  40,  80,  160, 250, 400, 570};
constexpr std::int32_t kSmallLeft[kShapePoints] = {500, 500, 500, 300, 170, 100, 50, 25, 0,
                                                   5,   15,  40,  80,  200, 500, 500, 500};
constexpr std::int32_t kCentreLine[kShapePoints] = {};

// Per list (kinds 0, 1, 2, 4).
constexpr std::int32_t kListKinds[kHeadListCount] = {kHeadFilled, kHeadOpen, kHeadWhole, kHeadSmall};
constexpr std::int32_t kAcceptance[kHeadListCount] = {3400, 3200, 3000, 2960};
constexpr std::int32_t kHistogramA[kHeadListCount] = {3000, 2900, 3000, 2700};
constexpr std::int32_t kHistogramB[kHeadListCount] = {1400, 1800, 1800, 1200};
// Width bounds of the calibration penalty, in multiples of W: total, low, centre, high.
constexpr std::int32_t kWidthBounds[kHeadListCount][4] = {
    {100, 80, 100, 125}, {100, 80, 100, 125}, {100, 80, 100, 125}, {80, 80, 100, 125}};

constexpr std::int32_t kHistogramBins = 96;

// The acceptance added for a candidate with accepted heads of its kind in its columns a third above or below
// it, in 1/1000 of the kind's acceptance: one such neighbour, both.
constexpr std::int32_t kChordHeadAllowance[2] = {60, 150};
// Staff steps from a chord's head to the farthest head of the chord that admits it from across a gap (two octaves).
constexpr std::int32_t kFarChordHeadSteps = 14;
// Per mille of the small kind's acceptance added for a small head on a staff line with a grace note's stem, and
// for one standing as a grace note before the note it leads into.
constexpr std::int32_t kSmallHeadOnLineAllowance = 200;
constexpr std::int32_t kGraceHeadOnLineAllowance = 300;

// A run's right end is its first white column, so a head's right x is one past its last ink column and
// right x - left x is its width in pixels.
struct HorizontalRun {
    std::int32_t row;
    std::int32_t first;  // first black x
    std::int32_t end;    // first white x after the run
};

struct RunEnd {
    std::int32_t x;
    std::int32_t length;
    std::int32_t dy;  // row minus the band's y at x
};

struct ShapeRow {
    std::int32_t voteLow = 0, voteHigh = 0;      // offsets, high exclusive
    std::int32_t coverLow = 0, coverHigh = 0;
    std::array<std::int32_t, kProfileSize> profile{};
};

struct ShapeRecord {
    std::int32_t staff = -1;  // built for no staff
    std::int32_t halfRows = 0;
    std::vector<ShapeRow> rows;
};

enum ShapeSlot { kTiltedL, kTiltedR, kUprightL, kUprightR, kSmallL, kSmallR, kShapeSlots };

struct ShapeSpec {
    const std::int32_t* primary;
    const std::int32_t* secondary;
    std::int32_t halfPercent;
    bool mirrored;
};

// The candidates of kinds 0 and 1 one band added: list items begin..end-1.
struct BandPairs {
    std::size_t filledBegin = 0, filledEnd = 0;
    std::size_t openBegin = 0, openEnd = 0;
};

// Working tables of one FindNoteHeads run.
struct HeadWork {
    std::vector<BandPairs> bandPairs;
    std::vector<HorizontalRun> runs;
    std::vector<std::int32_t> rowStart;  // first run of each row of the area, plus the end
    std::int32_t areaTop = 0;
    std::array<ShapeRecord, kShapeSlots> shapes;
    std::array<std::array<std::int32_t, kShapePoints>, 3> rightTables{};
    std::vector<RunEnd> leftEnds, rightEnds, sortBuffer;
    std::vector<std::int32_t> dyCounts;
    std::size_t endCapacity = 0;
    std::vector<std::int32_t> bandY;  // 22.10 per column of the current band
    std::vector<std::int32_t> profile, coverage, rowMax, leftStrength, rightStrength, scratch;
    std::vector<std::pair<std::int32_t, std::int32_t>> spans, reached;
};

std::int32_t interpolateShape(const std::int32_t* table, std::int32_t h) {
    if (h <= -512) return table[0];
    if (h >= 512) return table[kShapePoints - 1];
    const std::int32_t i = (h + 512) / 64;
    const std::int32_t f = (h + 512) - i * 64;
    return table[i] + RoundDiv(static_cast<std::int64_t>(table[i + 1] - table[i]) * f, 64);
}

// Decision: "half of the kernel" is taken as the kernel with its weights halved, so that a row's primary and
// secondary shapes voting at one offset sum to one whole kernel.
void addKernel(ShapeRow& row, std::int32_t centre, std::int32_t t) {
    const auto kernel = SmoothingKernel(SmoothingKernelFor(t * 0.5));
    const std::int32_t at = centre + kProfileCentre;
    if (at >= 0 && at < kProfileSize) row.profile[at] += kernel[0] / 2;
    for (std::int32_t k = 1; k < kKernelEntryLimit && k < static_cast<std::int32_t>(kernel.size()); ++k) {
        if (kernel[k] <= 0) break;
        if (at - k >= 0 && at - k < kProfileSize) row.profile[at - k] += kernel[k] / 2;
        if (at + k >= 0 && at + k < kProfileSize) row.profile[at + k] += kernel[k] / 2;
    }
}

void buildEdgeShapeRows(ShapeRecord& record, const ShapeSpec& spec, std::int32_t spacingFx) {
    const std::int64_t d = spacingFx;
    // The rows grow with the spacing (a fixed 54 rows would overflow above 59 px); 200 rows bound a hostile
    // spacing.
    const std::int32_t e = std::min(ScaleFixed(spec.halfPercent, spacingFx), 200);
    record.halfRows = e;
    record.rows.assign(static_cast<std::size_t>(2 * e + 1), ShapeRow{});
    for (std::int32_t r = -e; r <= e; ++r) {
        ShapeRow& row = record.rows[static_cast<std::size_t>(r + e)];
        const std::int32_t h = RoundDiv(static_cast<std::int64_t>(r) * 1024 * 1024, d);
        for (int pass = 0; pass < 2; ++pass) {
            const std::int32_t* table = pass == 0 ? spec.primary : spec.secondary;
            const std::int32_t c = interpolateShape(table, h);
            const std::int32_t o = -RoundDiv(c * d, 1024 * 1024);
            const std::int32_t t = static_cast<std::int32_t>(
                (d * (std::abs(c) / 2 + std::abs(h) / 32) / 1024 + 1536) >> 10);
            // Offsets are kept inside the vote profile.
            const std::int32_t low = std::max(o - t, -kProfileCentre);
            const std::int32_t high = std::min(o + t + 1, kProfileSize - kProfileCentre);
            if (pass == 0) {
                row.voteLow = low;
                row.voteHigh = high;
                row.coverLow = low;
                row.coverHigh = high;
            } else {
                row.voteLow = std::min(row.voteLow, low);
                row.voteHigh = std::max(row.voteHigh, high);
            }
            addKernel(row, o, t);
        }
    }
}

// The y in 22.10 of a band at column x.
std::int32_t bandYAt(const RecognitionContext& ctx, const ScanBand& band, std::int32_t x) {
    if (band.fixed) return band.y * 1024;
    return StaffPositionY(ctx, band.staff, band.position, x);
}

void collectRuns(RecognitionContext& ctx, HeadWork& w) {
    const PageRect area = StaffAreaRect(ctx);
    const PageImage& page = ctx.page;
    const std::int32_t top = std::max(area.top, 0);
    const std::int32_t bottom = std::min(area.bottom, page.height);
    const std::int32_t left = std::max(area.left, 0);
    const std::int32_t right = std::min(area.right, page.width);
    w.areaTop = top;
    w.rowStart.assign(static_cast<std::size_t>(std::max(bottom - top, 0) + 1), 0);
    w.runs.clear();
    for (std::int32_t y = top; y < bottom; ++y) {
        w.rowStart[static_cast<std::size_t>(y - top)] = static_cast<std::int32_t>(w.runs.size());
        const std::uint32_t* row = page.row(y);
        std::int32_t x = left;
        while (x < right) {
            // Skip white words quickly.
            const std::uint32_t word = row[x >> 5] >> (x & 31);
            if (word == 0) {
                x = ((x >> 5) + 1) << 5;
                continue;
            }
            if (!(word & 1u)) {
                x += __builtin_ctz(word);
                continue;
            }
            const std::int32_t first = x;
            while (x < right && ((row[x >> 5] >> (x & 31)) & 1u)) {
                const std::uint32_t ones = ~(row[x >> 5] >> (x & 31));
                const std::int32_t run = ones == 0 ? 32 - (x & 31) : std::min<std::int32_t>(__builtin_ctz(ones), 32 - (x & 31));
                x += run;
            }
            x = std::min(x, right);
            w.runs.push_back({y, first, x});
        }
    }
    w.rowStart[static_cast<std::size_t>(std::max(bottom - top, 0))] = static_cast<std::int32_t>(w.runs.size());
}

// Orders run ends by dy (|dy| < a), then x: counted out by dy, then each dy's ends sorted by x. No two ends
// share dy and x (they would be one run end on one row), so the order is the only one.
void sortEnds(std::vector<RunEnd>& ends, std::vector<RunEnd>& buffer, std::vector<std::int32_t>& counts,
              std::int32_t a) {
    if (ends.empty()) return;
    counts.assign(static_cast<std::size_t>(2 * a + 1), 0);
    for (const RunEnd& e : ends) ++counts[static_cast<std::size_t>(e.dy + a)];
    std::int32_t start = 0;
    for (std::int32_t& c : counts) start += std::exchange(c, start);
    buffer.resize(ends.size());
    for (const RunEnd& e : ends) buffer[static_cast<std::size_t>(counts[static_cast<std::size_t>(e.dy + a)]++)] = e;
    auto byX = [](const RunEnd& p, const RunEnd& q) { return p.x < q.x; };
    std::int32_t begin = 0;
    for (std::int32_t end : counts) {
        std::sort(buffer.begin() + begin, buffer.begin() + end, byX);
        begin = end;
    }
    ends.swap(buffer);
}

void collectBandRunEnds(RecognitionContext& ctx, HeadWork& w, const ScanBand& band) {
    w.leftEnds.clear();
    w.rightEnds.clear();
    const std::int32_t count = band.lastX - band.firstX + 1;
    w.bandY.resize(static_cast<std::size_t>(std::max(count, 0)));
    for (std::int32_t x = band.firstX; x <= band.lastX; ++x)
        w.bandY[static_cast<std::size_t>(x - band.firstX)] = bandYAt(ctx, band, x);
    if (count <= 0) return;
    const std::int32_t a = ScaleFixed(60, ctx.PageSpacing);
    const std::int32_t y0 = (w.bandY.front() + 512) >> 10;
    const std::int32_t y1 = (w.bandY.back() + 512) >> 10;
    const std::int32_t rowsInArea = static_cast<std::int32_t>(w.rowStart.size()) - 1;
    const std::int32_t firstRow = std::max(std::min(y0, y1) - a, w.areaTop);
    const std::int32_t lastRow = std::min(std::max(y0, y1) + a, w.areaTop + rowsInArea - 1);
    auto rowOffset = [&](std::int32_t x, std::int32_t row) {
        return row - ((w.bandY[static_cast<std::size_t>(x - band.firstX)] + 512) >> 10);
    };
    for (std::int32_t row = firstRow; row <= lastRow; ++row) {
        const std::int32_t i0 = w.rowStart[static_cast<std::size_t>(row - w.areaTop)];
        const std::int32_t i1 = w.rowStart[static_cast<std::size_t>(row - w.areaTop + 1)];
        for (std::int32_t i = i0; i < i1; ++i) {
            if (w.leftEnds.size() >= w.endCapacity || w.rightEnds.size() >= w.endCapacity) goto full;
            const HorizontalRun& run = w.runs[static_cast<std::size_t>(i)];
            const std::int32_t length = run.end - run.first;
            if (run.first >= band.firstX && run.first <= band.lastX) {
                const std::int32_t dy = rowOffset(run.first, row);
                if (std::abs(dy) < a) w.leftEnds.push_back({run.first, length, dy});
            }
            if (run.end >= band.firstX && run.end <= band.lastX) {
                const std::int32_t dy = rowOffset(run.end, row);
                if (std::abs(dy) < a) w.rightEnds.push_back({run.end, length, dy});
            }
        }
    }
full:
    sortEnds(w.leftEnds, w.sortBuffer, w.dyCounts, a);
    sortEnds(w.rightEnds, w.sortBuffer, w.dyCounts, a);
}

void accumulateEdgeProfile(HeadWork& w, const ShapeRecord& shape, const std::vector<RunEnd>& ends, bool leftSide,
                           const ScanBand& band, std::int32_t spacingPx, std::int32_t minCoverage,
                           std::vector<std::int32_t>& strength) {
    const std::int32_t first = band.firstX;
    const std::int32_t count = band.lastX - band.firstX + 1;
    w.profile.assign(static_cast<std::size_t>(count), 0);
    // A column's coverage counts the shape rows whose spans cover it: each row's spans are merged and their
    // union enters as +1 at its start and -1 at its end, summed along the band at the end.
    w.coverage.assign(static_cast<std::size_t>(count) + 1, 0);
    if (w.rowMax.size() < static_cast<std::size_t>(count)) w.rowMax.resize(static_cast<std::size_t>(count), 0);
    // Per row, the column ranges the row's votes reached, merged (the ends of a row come by x).
    std::vector<std::pair<std::int32_t, std::int32_t>>& reached = w.reached;
    std::vector<std::pair<std::int32_t, std::int32_t>>& spans = w.spans;
    auto cover = [&](std::int32_t from, std::int32_t to) {  // columns from..to-1
        const std::int32_t lo = std::max(from - first, 0), hi = std::min(to - first, count);
        if (lo < hi) spans.emplace_back(lo, hi);
    };
    std::size_t e = 0;
    for (std::int32_t r = -shape.halfRows; r <= shape.halfRows; ++r) {
        const ShapeRow& row = shape.rows[static_cast<std::size_t>(r + shape.halfRows)];
        while (e < ends.size() && ends[e].dy < r) ++e;
        reached.clear();
        spans.clear();
        for (; e < ends.size() && ends[e].dy == r; ++e) {
            const RunEnd& end = ends[e];
            // Votes are at least 0: the row's maximum per column, over the columns inside the band.
            const std::int32_t kLow = std::max(row.voteLow, first - end.x);
            const std::int32_t kHigh = std::min(row.voteHigh, first + count - end.x);
            if (kLow < kHigh) {
                std::int32_t* m = w.rowMax.data() + (end.x - first);
                const std::int32_t* v = row.profile.data() + kProfileCentre;
                for (std::int32_t k = kLow; k < kHigh; ++k) m[k] = std::max(m[k], v[k]);
                const std::int32_t lo = end.x + kLow - first, hi = end.x + kHigh - first;
                if (!reached.empty() && lo <= reached.back().second)
                    reached.back().second = std::max(reached.back().second, hi);
                else
                    reached.emplace_back(lo, hi);
            }
            cover(end.x + row.coverLow, end.x + row.coverHigh);
            if (end.length > spacingPx) {
                if (leftSide)
                    cover(end.x, end.x + end.length - spacingPx + 1);
                else
                    cover(end.x + spacingPx - end.length, end.x + 1);
            }
        }
        for (const auto& [lo, hi] : reached)
            for (std::int32_t col = lo; col < hi; ++col) {
                w.profile[static_cast<std::size_t>(col)] += w.rowMax[static_cast<std::size_t>(col)];
                w.rowMax[static_cast<std::size_t>(col)] = 0;
            }
        std::sort(spans.begin(), spans.end());
        for (std::size_t i = 0; i < spans.size();) {
            const std::int32_t lo = spans[i].first;
            std::int32_t hi = spans[i].second;
            for (++i; i < spans.size() && spans[i].first <= hi; ++i) hi = std::max(hi, spans[i].second);
            ++w.coverage[static_cast<std::size_t>(lo)];
            --w.coverage[static_cast<std::size_t>(hi)];
        }
    }
    const std::int32_t rows = 2 * shape.halfRows + 1;
    strength.assign(static_cast<std::size_t>(count), 0);
    std::int32_t covered = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        covered += w.coverage[static_cast<std::size_t>(i)];
        if (covered >= minCoverage) strength[static_cast<std::size_t>(i)] = RoundDiv(w.profile[static_cast<std::size_t>(i)], rows);
    }
}

void suppressNonMaxima(std::vector<std::int32_t>& strength, std::int32_t window, std::vector<std::int32_t>& out) {
    const std::int32_t n = static_cast<std::int32_t>(strength.size());
    out.assign(strength.size(), 0);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t b = strength[static_cast<std::size_t>(i)];
        if (b < 20) continue;
        if (i > 0 && b <= strength[static_cast<std::size_t>(i - 1)]) continue;
        if (i + 1 < n && b < strength[static_cast<std::size_t>(i + 1)]) continue;
        bool keep = true;
        for (std::int32_t j = 2; j < window && keep; ++j) {
            for (std::int32_t side : {-1, 1}) {
                const std::int32_t k = i + side * j;
                if (k < 0 || k >= n) continue;
                if (b < RoundDiv(static_cast<std::int64_t>(strength[static_cast<std::size_t>(k)]) * (window - j), window)) {
                    keep = false;
                    break;
                }
            }
        }
        if (keep) out[static_cast<std::size_t>(i)] = b;
    }
    strength.swap(out);
}

void computeEdgeStrengths(RecognitionContext& ctx, HeadWork& w, const ScanBand& band, ShapeSlot leftSlot,
                          const std::array<ShapeSpec, kShapeSlots>& specs) {
    const std::int32_t spacingFx = StaffAt(ctx, band.staff).Spacing;
    for (ShapeSlot slot : {leftSlot, static_cast<ShapeSlot>(leftSlot + 1)}) {
        ShapeRecord& record = w.shapes[slot];
        if (record.staff != band.staff) {
            buildEdgeShapeRows(record, specs[slot], spacingFx);
            record.staff = band.staff;
        }
    }
    const std::int32_t spacingPx = (spacingFx + 512) >> 10;
    const std::int32_t minCoverage = ScaleFixed(30, spacingFx);
    const std::int32_t window = ScaleFixed(60, spacingFx);
    accumulateEdgeProfile(w, w.shapes[leftSlot], w.leftEnds, true, band, spacingPx, minCoverage, w.leftStrength);
    accumulateEdgeProfile(w, w.shapes[leftSlot + 1], w.rightEnds, false, band, spacingPx, minCoverage, w.rightStrength);
    suppressNonMaxima(w.leftStrength, window, w.scratch);
    suppressNonMaxima(w.rightStrength, window, w.scratch);
}

void appendCandidate(RecognitionContext& ctx, CandidateList& list, const NoteHeadCandidate& c) {
    AppendGrowing(ctx, list.items, c, kCandidateGrowth);
}

// Sort order of the candidate lists: valid first, then staff, position, left x, right x.
bool candidateBefore(const NoteHeadCandidate& p, const NoteHeadCandidate& q) {
    const bool pv = p.score < kRejectedHead, qv = q.score < kRejectedHead;
    if (pv != qv) return pv;
    if (p.staff != q.staff) return p.staff < q.staff;
    if (p.position != q.position) return p.position < q.position;
    if (p.left != q.left) return p.left < q.left;
    return p.right < q.right;
}

std::int32_t widthBin(std::int32_t width, std::int32_t spacingFx) {
    return RoundDiv(static_cast<std::int64_t>(32) * width * 1024, spacingFx);
}

struct KindWidth {
    std::int32_t width = 0;     // W: twice the middle bin, in 1/32 spacing
    std::int32_t strength = 0;
};

void penaliseWidths(CandidateList& list, const RecognitionContext& ctx, std::int32_t W, std::int32_t s,
                    std::int32_t low, std::int32_t centre, std::int32_t high) {
    const std::int32_t lo = low * W, c = centre * W, hi = high * W;
    for (NoteHeadCandidate& cand : list.items) {
        if (cand.score >= kRejectedHead) continue;
        const std::int32_t m = 200 * widthBin(cand.right - cand.left, StaffAt(ctx, cand.staff).Spacing);
        double ratio = 0;
        if (m < c && c > lo)
            ratio = static_cast<double>(c - m) / (c - lo);
        else if (m > c && hi > c)
            ratio = static_cast<double>(m - c) / (hi - c);
        cand.score += static_cast<std::int32_t>(ratio * ratio * s);
    }
}

void calibrateHeadWidths(RecognitionContext& ctx) {
    NoteHeadState& st = ctx.noteHeads;
    std::array<std::array<std::int64_t, kHistogramBins>, kHeadListCount> histogram{};
    // Cursors into the sorted lists (valid candidates only, by staff then position).
    std::array<std::size_t, kHeadListCount> cursor{};
    std::vector<const NoteHeadCandidate*> gathered;
    const std::int32_t staves = StaffCount(ctx);
    for (std::int32_t staff = 0; staff < staves; ++staff) {
        for (std::int32_t position = -15; position <= 15; ++position) {
            gathered.clear();
            for (std::int32_t l = 0; l < kHeadListCount; ++l) {
                const auto& items = st.lists[static_cast<std::size_t>(l)].items;
                std::size_t& i = cursor[static_cast<std::size_t>(l)];
                while (i < items.size() && (items[i].staff < staff || (items[i].staff == staff && items[i].position < position)))
                    ++i;
                for (std::size_t j = i; j < items.size() && items[j].staff == staff && items[j].position == position; ++j)
                    gathered.push_back(&items[j]);
            }
            std::stable_sort(gathered.begin(), gathered.end(),
                             [](const NoteHeadCandidate* p, const NoteHeadCandidate* q) { return candidateBefore(*p, *q); });
            const std::int32_t n = static_cast<std::int32_t>(gathered.size());
            for (std::int32_t i = 0; i < n; ++i) {
                const NoteHeadCandidate& c = *gathered[static_cast<std::size_t>(i)];
                const std::int32_t l = HeadListIndex(c.kind);
                const std::int32_t A = kHistogramA[l];
                if (c.score >= A) continue;
                const std::int32_t own = c.score - kHistogramB[l];
                bool beaten = false;
                for (std::int32_t j = std::max(0, i - 10); j <= std::min(n - 1, i + 10) && !beaten; ++j) {
                    if (j == i) continue;
                    const NoteHeadCandidate& o = *gathered[static_cast<std::size_t>(j)];
                    const bool overlaps = o.left < c.right && c.left < o.right;
                    if (overlaps && o.score - kHistogramB[HeadListIndex(o.kind)] < own) beaten = true;
                }
                if (beaten) continue;
                const std::int64_t diff = A - c.score;
                const std::int32_t weight = RoundDiv(300 * static_cast<std::int64_t>(RoundDiv(diff * diff, A)), A);
                EngineCheck(weight <= 1000, "head width weight out of range");
                const std::int32_t bin = widthBin(c.right - c.left, StaffAt(ctx, c.staff).Spacing);
                EngineCheck(bin >= 1 && bin <= 95, "head width bin out of range");
                histogram[static_cast<std::size_t>(l)][static_cast<std::size_t>(bin)] += weight;
            }
        }
    }
    std::array<KindWidth, kHeadListCount> kinds{};
    for (std::int32_t l = 0; l < kHeadListCount; ++l) {
        const auto& h = histogram[static_cast<std::size_t>(l)];
        std::int32_t peak = 0;
        for (std::int32_t b = 1; b < kHistogramBins; ++b)
            if (h[static_cast<std::size_t>(b)] > h[static_cast<std::size_t>(peak)]) peak = b;
        const std::int64_t peakCount = h[static_cast<std::size_t>(peak)];
        if (peakCount <= 0) continue;
        std::int32_t first = 0;
        while (first < kHistogramBins && 2 * h[static_cast<std::size_t>(first)] < peakCount) ++first;
        std::int32_t last = kHistogramBins - 1;
        while (last > peak && 2 * h[static_cast<std::size_t>(last)] < peakCount) --last;
        KindWidth& k = kinds[static_cast<std::size_t>(l)];
        k.width = first + last;
        constexpr std::int32_t kWeights[7] = {1, 2, 3, 4, 3, 2, 1};
        std::int64_t S = 0;
        for (std::int32_t d = -3; d <= 3; ++d) {
            const std::int32_t b = peak + d;
            if (b >= 1 && b <= 95) S += kWeights[d + 3] * h[static_cast<std::size_t>(b)];
        }
        const double factor = peak > 0 ? 1.0 - 3.0 * (last - first) / peak : 0.0;
        if (S / 32.0 > 200 && factor > 0) k.strength = static_cast<std::int32_t>((S / 32.0 - 200) * factor);
    }
    // The boundary between small and ordinary filled heads.
    const std::int32_t s0 = kinds[0].strength, s4 = kinds[3].strength;
    if (s0 + s4 > 0) {
        const std::int32_t boundary = RoundDiv(static_cast<std::int64_t>(kinds[3].width) * s4 * 125 +
                                                   static_cast<std::int64_t>(kinds[0].width) * s0 * 80,
                                               s0 + s4);
        const std::int32_t penalty = std::min(s0 + s4, 2000);
        for (std::int32_t l : {0, 3}) {
            for (NoteHeadCandidate& c : st.lists[static_cast<std::size_t>(l)].items) {
                if (c.score >= kRejectedHead) continue;
                const std::int32_t m = 200 * widthBin(c.right - c.left, StaffAt(ctx, c.staff).Spacing);
                if ((l == 3 && m > boundary) || (l == 0 && m < boundary)) c.score += penalty;
            }
        }
    }
    for (std::int32_t l = 0; l < kHeadListCount; ++l) {
        KindWidth& k = kinds[static_cast<std::size_t>(l)];
        k.strength = std::clamp(k.strength, 0, 1000);
        st.strengths[static_cast<std::size_t>(l)] = k.strength;
        if (k.strength <= 0) continue;
        const auto& b = kWidthBounds[l];
        // Decision: the list's penalty total grows by the strength scaled by the kind's total bound (100W for
        // ordinary heads, 80W for small heads), so a calibrated page widens acceptance by at most 125.
        st.lists[static_cast<std::size_t>(l)].penaltyTotal += k.strength * b[0] / 100;
        penaliseWidths(st.lists[static_cast<std::size_t>(l)], ctx, k.width, k.strength, b[1], b[2], b[3]);
    }
    if (kinds[0].strength > 0) {
        const std::int32_t W0 = kinds[0].width, half = kinds[0].strength / 2;
        if (kinds[1].strength == 0) penaliseWidths(st.lists[1], ctx, W0, half, 80, 110, 170);
        if (kinds[2].strength == 0) penaliseWidths(st.lists[2], ctx, W0, half, 90, 120, 210);
    }
}

const NoteHead& headAt(const RecognitionContext& ctx, std::int32_t index) {
    EngineCheck(index >= 0 && static_cast<std::size_t>(index) < ctx.noteHeads.heads.size(), "note head index out of range");
    return ctx.noteHeads.heads[static_cast<std::size_t>(index)];
}
NoteHead& headAt(RecognitionContext& ctx, std::int32_t index) {
    EngineCheck(index >= 0 && static_cast<std::size_t>(index) < ctx.noteHeads.heads.size(), "note head index out of range");
    return ctx.noteHeads.heads[static_cast<std::size_t>(index)];
}

}  // namespace

std::int32_t HeadListIndex(std::int32_t kind) {
    switch (kind) {
    case kHeadFilled: return 0;
    case kHeadOpen: return 1;
    case kHeadWhole: return 2;
    case kHeadSmall: return 3;
    default: InternalFailure("head kind out of range");
    }
}

bool HeadEdgesPair(std::int32_t leftStrength, std::int32_t rightStrength) {
    return std::max(leftStrength, rightStrength) > 100 && leftStrength + rightStrength > 180;
}

void BuildScanBands(RecognitionContext& ctx) {
    std::vector<ScanBand>& bands = ctx.noteHeads.bands;
    bands.clear();
    const std::int32_t staves = StaffCount(ctx);
    const std::int32_t lastColumn = ctx.page.width - 1;
    auto clampBand = [&](ScanBand b) {
        b.firstX = std::max(b.firstX, 1);
        b.lastX = std::min(b.lastX, lastColumn);
        bands.push_back(b);
    };
    const std::int32_t lead = ScaleFixed(300, ctx.PageSpacing);
    for (std::int32_t s = 0; s < staves; ++s) {
        const StaffRecord& staff = StaffAt(ctx, s);
        for (std::int32_t p = -5; p <= 5; ++p) clampBand({staff.FirstX + lead, staff.EndX - 1, s, p, false, 0});
    }
    for (const LedgerLine& line : ctx.LedgerLines) {
        EngineCheck(line.Staff >= 0 && line.Staff < staves, "ledger line without a staff");
        const std::int32_t half = ScaleFixed(50, StaffAt(ctx, line.Staff).Spacing);
        clampBand({line.FirstX, line.EndX - 1, line.Staff, line.Position, true, line.Row});
        if (line.Position < 0)
            clampBand({line.FirstX, line.EndX - 1, line.Staff, line.Position - 1, true, line.Row - half});
        else
            clampBand({line.FirstX, line.EndX - 1, line.Staff, line.Position + 1, true, line.Row + half});
    }
    EngineCheck(bands.size() == static_cast<std::size_t>(kBandsPerStaff) * staves + 2 * ctx.LedgerLines.size(),
                "band count disagrees with the staves and ledger lines");
}

void PairHeadEdges(RecognitionContext& ctx, const ScanBand& band, const std::vector<std::int32_t>& left,
                   const std::vector<std::int32_t>& right, std::int32_t kind, std::int32_t lo, std::int32_t hi) {
    CandidateList& list = ctx.noteHeads.lists[static_cast<std::size_t>(HeadListIndex(kind))];
    const std::int32_t count = band.lastX - band.firstX + 1;
    const std::int32_t upper = kind == kHeadSmall ? hi - 1 : hi + 1;
    for (std::int32_t i = 0; i < count && static_cast<std::size_t>(i) < left.size(); ++i) {
        const std::int32_t L = left[static_cast<std::size_t>(i)];
        if (L <= 0) continue;
        for (std::int32_t j = std::max(i + lo - 1, 0); j < std::min(i + upper, count); ++j) {
            if (static_cast<std::size_t>(j) >= right.size()) break;
            const std::int32_t R = right[static_cast<std::size_t>(j)];
            if (R <= 0 || !HeadEdgesPair(L, R)) continue;
            const std::int32_t x = band.firstX + i;
            appendCandidate(ctx, list, {band.staff, band.position, x, band.firstX + j, bandYAt(ctx, band, x), 0, kind});
        }
    }
}

HeadWindow HeadCandidateWindow(std::int32_t spacingFx, std::int32_t yFx, std::int32_t left, std::int32_t right,
                               std::int32_t kind, std::int32_t position) {
    const bool space = position == -3 || position == -1 || position == 1 || position == 3;
    double factor = 0;
    switch (kind) {
    case kHeadFilled:
    case kHeadOpen: factor = space ? 0.51 : 0.62; break;
    case kHeadWhole: factor = space ? 0.53 : 0.66; break;
    case kHeadSmall: factor = space ? 0.337 : 0.4099; break;
    default: InternalFailure("head kind out of range");
    }
    const double margin = kind == kHeadSmall ? 0.07 : 0.105;
    const std::int32_t t = RoundToInt(factor * spacingFx);
    HeadWindow w;
    w.top = (yFx - t + 512) >> 10;
    w.bottom = (yFx + t + 512) >> 10;
    const double width = right - left;
    w.left = RoundToInt(left - margin * width);
    w.right = RoundToInt(right + margin * width);
    return w;
}

namespace {

// Bits left..left+count-1 of page row y (bit 0 = column left); outside the page is white. count <= the
// width of Bits.
template <typename Bits>
Bits windowRowBits(const PageImage& page, std::int32_t y, std::int32_t left, std::int32_t count) {
    Bits bits = 0;
    if (y < 0 || y >= page.height) return bits;
    const std::uint32_t* row = page.row(y);
    const std::int32_t end = std::min(left + count, page.width);
    for (std::int32_t x = std::max(left, 0); x < end;) {
        const std::int32_t n = std::min(32 - (x & 31), end - x);
        const std::uint32_t word = (row[x >> 5] >> (x & 31)) & (n == 32 ? ~0u : (1u << n) - 1);
        bits |= static_cast<Bits>(word) << (x - left);
        x += n;
    }
    return bits;
}

// SmoothMajority3x3 on rows of bits (bit c = column c), with the same result: the filter works in place,
// row by row from the top and left to right, so a pixel sees the filtered row above and the filtered pixel
// to its left. Counting the other seven neighbours of a whole row at once, a pixel's new value is fixed by
// them except where it equals its left neighbour's new value (ink with one other neighbour, or white with
// six); those runs take the value of the fixed pixel before them, which one addition carries along.
template <typename Bits>
void smoothMajorityRows(Bits* rows, std::int32_t count, std::int32_t columns) {
    if (columns < 3) return;
    const Bits inner = ((static_cast<Bits>(1) << (columns - 2)) - 1) << 1;
    for (std::int32_t r = 1; r + 1 < count; ++r) {
        const Bits above = rows[r - 1], own = rows[r], below = rows[r + 1];
        // Bit-sliced sum of the seven neighbours other than the left one: s0 + 2 s1 + 4 s2.
        auto add3 = [](Bits x, Bits y, Bits z, Bits& sum, Bits& carry) {
            sum = x ^ y ^ z;
            carry = (x & y) | (z & (x ^ y));
        };
        Bits sa, ca, sb, cb, s0, cc, s1, s2;
        add3(above << 1, above, above >> 1, sa, ca);
        add3(own >> 1, below << 1, below, sb, cb);
        add3(sa, sb, below >> 1, s0, cc);
        add3(ca, cb, cc, s1, s2);
        const Bits none = ~s0 & ~s1 & ~s2, one = s0 & ~s1 & ~s2;
        const Bits six = ~s0 & s1 & s2, seven = s0 & s1 & s2;
        const Bits follows = ((own & one) | (~own & six)) & inner;
        const Bits fixed = (((own & ~none & ~one) | (~own & seven)) & inner) | (own & ~inner);
        const Bits ones = fixed & ~follows;
        const Bits starts = ones & (follows >> 1);
        rows[r] = ones | (follows & ~(follows + (starts << 1)));
    }
}

// The window's rows cut out, smoothed and written as bytes (1 = ink).
template <typename Bits>
void smoothedWindowBytes(const PageImage& page, const HeadWindow& w, std::uint8_t* window) {
    const std::int32_t rows = w.bottom - w.top, columns = w.right - w.left;
    Bits bits[kHeadBitmapLimit];
    for (std::int32_t r = 0; r < rows; ++r) bits[r] = windowRowBits<Bits>(page, w.top + r, w.left, columns);
    smoothMajorityRows(bits, rows, columns);
    for (std::int32_t r = 0; r < rows; ++r) {
        std::uint8_t* out = window + r * columns;
        BitsToBytes(static_cast<std::uint64_t>(bits[r]), std::min(columns, 64), out);
        if constexpr (sizeof(Bits) > sizeof(std::uint64_t))
            if (columns > 64) BitsToBytes(static_cast<std::uint64_t>(bits[r] >> 64), columns - 64, out + 64);
    }
}

// Whether the candidate stands in a space beyond the staff with a ledger line on its far side, as the inner
// head of a chord reaching further out does: it then stands between two lines as a head in a space of the
// staff does.
bool betweenLedgerLines(const RecognitionContext& ctx, const NoteHeadCandidate& candidate) {
    const std::int32_t p = candidate.position;
    if (std::abs(p) < 5 || p % 2 == 0) return false;
    const std::int32_t beyond = p > 0 ? p + 1 : p - 1, centre = (candidate.left + candidate.right) / 2;
    for (const LedgerLine& line : ctx.LedgerLines)
        if (line.Staff == candidate.staff && line.Position == beyond && line.FirstX <= centre && centre < line.EndX)
            return true;
    return false;
}

// Whether the candidate stands on a line: a line of the staff, or beyond the staff a ledger line through its centre
// (a head at a line's place beyond the staff always has its ledger line).
bool onStaffOrLedgerLine(const RecognitionContext& ctx, const NoteHeadCandidate& candidate) {
    const std::int32_t p = candidate.position;
    if (p % 2 != 0) return false;
    if (std::abs(p) <= 4) return true;
    const std::int32_t centre = (candidate.left + candidate.right) / 2;
    for (const LedgerLine& line : ctx.LedgerLines)
        if (line.Staff == candidate.staff && line.Position == p && line.FirstX <= centre && centre < line.EndX)
            return true;
    return false;
}

// The thickness of the lines the head templates are drawn on, in 22.10 pixels, at least a pixel.
std::int32_t templateLineThickness(const StaffRecord& staff) {
    return std::max(1024, RoundToInt(staff.Spacing * 0.11 / 1024) * 1024);
}

// Whether thinLineBesideHead changes the candidate's window: a candidate on a staff line thicker than the
// templates' lines by a pixel or more.
bool lineThickerThanTemplates(const RecognitionContext& ctx, const NoteHeadCandidate& candidate) {
    if (candidate.kind == kHeadSmall || candidate.position % 2 != 0 || std::abs(candidate.position) > 4) return false;
    const StaffRecord& staff = StaffAt(ctx, candidate.staff);
    return staff.LineThickness - templateLineThickness(staff) >= 1024;
}

// The head templates are cut from heads drawn on lines a ninth of a spacing thick. On a staff printed with thicker
// lines, the staff line through a candidate on it shows as wide stubs beside the head where the templates have
// thin ones, and a heavy head on a line fails by their weight: in the window's columns left and right of the
// candidate, the rows of the line beyond the templates' thickness are blanked. Ink inside the candidate's columns
// is kept. Ledger lines are left as they are: their thickness and rows are the staff's only roughly.
void thinLineBesideHead(const RecognitionContext& ctx, const NoteHeadCandidate& candidate, const HeadWindow& w,
                        std::uint8_t* window, std::int32_t rows, std::int32_t columns) {
    if (!lineThickerThanTemplates(ctx, candidate)) return;
    const StaffRecord& staff = StaffAt(ctx, candidate.staff);
    const std::int32_t keep = templateLineThickness(staff);
    const std::int32_t thickness = staff.LineThickness;
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::int32_t distance = std::abs((w.top + r) * 1024 - candidate.y);
        if (2 * distance < keep || 2 * distance > thickness) continue;
        for (std::int32_t c = 0; c < columns; ++c)
            if (w.left + c < candidate.left || w.left + c >= candidate.right) window[r * columns + c] = 0;
    }
}

// What a window keeps on one side of a candidate's centre: every row; the rows up to half a spacing from the
// centre; or the rows up to where the candidate meets a head a third from it (scoreCandidate tries the cut at
// half a spacing first).
enum class Cut : std::uint8_t { None, HalfSpacing, AtNeighbour };

// How far from half a spacing the meeting of two heads on lines a third apart is looked for: a spacing / this.
constexpr std::int32_t kMeetingReach = 5;

// Page columns a window keeps when no column limit is given.
constexpr std::int32_t kNoColumnLimitLow = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kNoColumnLimitHigh = std::numeric_limits<std::int32_t>::max();

// The candidate's window as bytes (1 = ink), smoothed; false when it is empty or above the size limit.
// above / below say which rows above / below the candidate's centre are blanked. Two heads on lines a third
// apart meet in the space between them, half a spacing from each centre when both are centred on their lines;
// a heavier print or an engraver's placing sets heads a pixel off their lines, and a cut at half a spacing then
// takes off the head's own edge and leaves a sliver of its neighbour. Cut at the neighbour, the window of a head
// on a line is blanked from the row of least ink in its columns near half a spacing on: the row where the two
// heads meet, which the cut at half a spacing blanks when they are centred. Heads in spaces meet on a line,
// which hides their meeting: they are cut at half a spacing. asSpace cuts the window of a head in a space of the
// staff (lines above and below it fall outside); the page columns left of keepLeft and from keepRight on are
// blanked.
bool candidateWindow(const RecognitionContext& ctx, const NoteHeadCandidate& candidate, std::uint8_t* window,
                     std::int32_t& rows, std::int32_t& columns, Cut above = Cut::None, Cut below = Cut::None,
                     bool asSpace = false, std::int32_t keepLeft = kNoColumnLimitLow,
                     std::int32_t keepRight = kNoColumnLimitHigh, bool thinLine = false) {
    const std::int32_t position = asSpace ? (candidate.position > 0 ? 3 : -3) : candidate.position;
    const HeadWindow w = HeadCandidateWindow(StaffAt(ctx, candidate.staff).Spacing, candidate.y, candidate.left,
                                             candidate.right, candidate.kind, position);
    rows = w.bottom - w.top;
    columns = w.right - w.left;
    if (rows <= 0 || columns <= 0 || static_cast<std::int64_t>(rows) * columns > kHeadWindowLimit) return false;
    if (rows <= kHeadBitmapLimit && columns <= 64) {
        smoothedWindowBytes<std::uint64_t>(ctx.page, w, window);
    } else if (rows <= kHeadBitmapLimit && columns <= 128) {
        smoothedWindowBytes<unsigned __int128>(ctx.page, w, window);
    } else {
        for (std::int32_t r = 0; r < rows; ++r)
            for (std::int32_t c = 0; c < columns; ++c) window[r * columns + c] = ctx.page.blackAt(w.left + c, w.top + r) ? 1 : 0;
        SmoothMajority3x3(window, rows, columns);
    }
    if (thinLine) thinLineBesideHead(ctx, candidate, w, window, rows, columns);
    if (above != Cut::None || below != Cut::None) {
        const std::int32_t spacingFx = StaffAt(ctx, candidate.staff).Spacing;
        const std::int32_t half = spacingFx / 2;
        // The first window row kept above and the last kept below; the rows next to them are where two heads
        // centred on lines a third apart meet.
        std::int32_t first = 0, last = rows - 1;
        for (std::int32_t r = 0; r < rows; ++r) {
            const std::int32_t rowFx = (w.top + r) * 1024;
            if (rowFx < candidate.y - half) first = r + 1;
            if (rowFx <= candidate.y + half) last = r;
        }
        if (candidate.position % 2 == 0) {
            const std::int32_t from = std::max(candidate.left - w.left, 0);
            const std::int32_t to = std::min(candidate.right - w.left, columns);
            const std::int32_t reach = (spacingFx / kMeetingReach + 512) >> 10;
            const auto leastInk = [&](std::int32_t nominal) {
                std::int32_t best = nominal, bestInk = std::numeric_limits<std::int32_t>::max();
                for (std::int32_t d = 0; d <= reach; ++d)
                    for (const std::int32_t r : {nominal - d, nominal + d}) {
                        if (r < 0 || r >= rows) continue;
                        std::int32_t ink = 0;
                        for (std::int32_t c = from; c < to; ++c) ink += window[r * columns + c];
                        if (ink < bestInk) {
                            bestInk = ink;
                            best = r;
                        }
                    }
                return best;
            };
            if (above == Cut::AtNeighbour) first = leastInk(first - 1) + 1;
            if (below == Cut::AtNeighbour) last = leastInk(last + 1) - 1;
        }
        for (std::int32_t r = 0; r < rows; ++r)
            if ((above != Cut::None && r < first) || (below != Cut::None && r > last))
                std::fill(window + r * columns, window + (r + 1) * columns, std::uint8_t{0});
    }
    for (std::int32_t c = 0; c < columns; ++c)
        if (w.left + c < keepLeft || w.left + c >= keepRight)
            for (std::int32_t r = 0; r < rows; ++r) window[r * columns + c] = 0;
    return true;
}

// The feature vector of a candidate's window; false when the window is empty or above the size limit.
bool candidateVector(RecognitionContext& ctx, const NoteHeadCandidate& candidate, std::uint8_t* vector,
                     Cut above = Cut::None, Cut below = Cut::None, bool asSpace = false,
                     std::int32_t keepLeft = kNoColumnLimitLow, std::int32_t keepRight = kNoColumnLimitHigh,
                     bool thinLine = false) {
    std::uint8_t window[kHeadWindowLimit];
    std::int32_t rows = 0, columns = 0;
    if (!candidateWindow(ctx, candidate, window, rows, columns, above, below, asSpace, keepLeft, keepRight, thinLine))
        return false;
    HeadFeatures(ctx, columns, window, rows, vector);
    return true;
}

// A head template with its features reordered, heaviest weight class first, so that a sum that passes its
// limit passes it after fewer features: the full sum, and so every score, is the same in any order.
struct OrderedHeadTemplate {
    std::array<std::uint8_t, kShapeFeatureBytes> index{};  // feature k of the order is vector byte index[k]
    std::array<std::uint8_t, kShapeFeatureBytes> value{};
    std::array<std::uint16_t, kShapeFeatureBytes> costRow{};  // weight class * 256
};

// What the feature vector of a cut window depends on, the page aside: the candidate's place and kind and the
// window's cuts and column limits.
struct CutWindowKey {
    std::int32_t staff = 0, position = 0, left = 0, right = 0, y = 0, kind = 0, keepLeft = 0, keepRight = 0;
    Cut above = Cut::None, below = Cut::None;
    bool asSpace = false, thinLine = false;
    bool operator==(const CutWindowKey&) const = default;
};

struct CutWindowHash {
    std::size_t operator()(const CutWindowKey& k) const {
        std::uint64_t h = 0x9E3779B97F4A7C15ULL;
        for (const std::int32_t v :
             {k.staff, k.position, k.left, k.right, k.y, k.kind, k.keepLeft, k.keepRight,
              static_cast<std::int32_t>(k.above) | static_cast<std::int32_t>(k.below) << 2 |
                  static_cast<std::int32_t>(k.asSpace) << 4 | static_cast<std::int32_t>(k.thinLine) << 5}) {
            h = (h ^ static_cast<std::uint32_t>(v)) * 0x100000001B3ULL;
            h ^= h >> 29;
        }
        return static_cast<std::size_t>(h);
    }
};

// A cut window's feature vector, or made false when the window is empty or above the size limit.
struct CutVector {
    bool made = false;
    std::array<std::uint8_t, kShapeFeatureBytes> vector{};
};

// The head templates usable on this run, per list: on the vector distance path as their features in table
// order, otherwise reordered, with the template that scored best last in each list, tried first on the next
// candidate (neighbouring candidates tend to match the same template). With them, the feature vectors of the
// cut windows scored on this run: the chord passes score a candidate's window cut the same way again for each
// neighbour it is tried with, and the page does not change during the run.
struct HeadTemplateLists {
    bool vectorPath = false;
    std::array<std::vector<std::array<std::uint8_t, kTemplateFeatureBytes>>, kHeadListCount> features;
    std::vector<std::int32_t> sums;  // one per template of a list
    std::array<std::vector<OrderedHeadTemplate>, kHeadListCount> lists;
    // On the wide path (AVX2 and fitted cost rows, without the vector path) the templates are held wide, those
    // of a list all in one order of the features, heaviest summed weight over the list's templates first.
    bool widePath = false;
    std::array<std::vector<WideTemplate>, kHeadListCount> wide;
    std::array<std::array<std::uint8_t, kShapeFeatureBytes>, kHeadListCount> wideOrder{};
    std::array<std::size_t, kHeadListCount> lastBest{};
    std::unordered_map<CutWindowKey, CutVector, CutWindowHash> cutVectors;
};

HeadTemplateLists usableHeadTemplates(const RecognitionContext& ctx) {
    EngineCheck(ctx.shapeTables.cost.size() >= kCostTableBytes, "shape distance without a cost table");
    const std::uint8_t* cost = ctx.shapeTables.cost.data();
    // A class's weight: its cost summed over the small differences most features show.
    std::array<std::int32_t, kCostClasses> weight{};
    for (std::size_t c = 0; c < kCostClasses; ++c)
        for (std::size_t d = 0; d < 64; ++d) weight[c] += cost[c * 256 + d];
    HeadTemplateLists templates;
    templates.vectorPath = ctx.shapeTables.linearCost.vectorPath;
    templates.widePath = !templates.vectorPath && WideDistanceUsable(ctx.shapeTables.linearCost);
    std::array<std::vector<const HeadTemplate*>, kHeadListCount> wideKept;
    std::array<std::array<std::int64_t, kShapeFeatureBytes>, kHeadListCount> featureWeight{};
    for (const HeadTemplate& t : ctx.templates.tableB) {
        if (t.kind != kHeadFilled && t.kind != kHeadOpen && t.kind != kHeadWhole && t.kind != kHeadSmall) continue;
        const bool usable = t.flag == 0 || (t.flag == 1 && ctx.HeadTemplateSet1Switch) ||
                            (t.flag == 2 && ctx.HeadTemplateSet2Switch);
        if (!usable) continue;
        for (std::size_t k = 1; k < kTemplateFeatureBytes; k += 2)
            EngineCheck(t.feature[k] < kCostClasses, "template weight class outside the cost table");
        const auto l = static_cast<std::size_t>(HeadListIndex(t.kind));
        if (templates.vectorPath) {
            templates.features[l].push_back(t.feature);
            continue;
        }
        if (templates.widePath) {
            wideKept[l].push_back(&t);
            for (std::size_t k = 0; k < kShapeFeatureBytes; ++k) featureWeight[l][k] += weight[t.feature[2 * k + 1]];
            continue;
        }
        std::array<std::uint8_t, kShapeFeatureBytes> order;
        for (std::size_t k = 0; k < kShapeFeatureBytes; ++k) order[k] = static_cast<std::uint8_t>(k);
        std::stable_sort(order.begin(), order.end(), [&](std::uint8_t a, std::uint8_t b) {
            return weight[t.feature[2 * a + 1]] > weight[t.feature[2 * b + 1]];
        });
        OrderedHeadTemplate o;
        for (std::size_t k = 0; k < kShapeFeatureBytes; ++k) {
            o.index[k] = order[k];
            o.value[k] = t.feature[2 * order[k]];
            o.costRow[k] = static_cast<std::uint16_t>(t.feature[2 * order[k] + 1] * 256);
        }
        templates.lists[l].push_back(o);
    }
    if (templates.widePath)
        for (std::size_t l = 0; l < kHeadListCount; ++l) {
            std::array<std::uint8_t, kShapeFeatureBytes>& order = templates.wideOrder[l];
            for (std::size_t k = 0; k < kShapeFeatureBytes; ++k) order[k] = static_cast<std::uint8_t>(k);
            std::stable_sort(order.begin(), order.end(),
                             [&](std::uint8_t a, std::uint8_t b) { return featureWeight[l][a] > featureWeight[l][b]; });
            for (const HeadTemplate* t : wideKept[l])
                templates.wide[l].push_back(
                    MakeWideTemplate(ctx.shapeTables.linearCost, kShapeFeatureBytes, t->feature.data(), order.data()));
        }
    return templates;
}

// The shape distance of the vector to a template, or some value above limit once the sum passes it.
std::int32_t distanceUpTo(const std::uint8_t* cost, const std::uint8_t* vector, const OrderedHeadTemplate& t,
                          std::int32_t limit) {
    constexpr std::size_t kStretch = 10;  // features summed between two looks at the limit
    static_assert(kShapeFeatureBytes % kStretch == 0);
    std::int32_t total = 0;
    for (std::size_t i = 0; i < kShapeFeatureBytes; i += kStretch) {
        for (std::size_t k = i; k < i + kStretch; ++k)
            total += cost[t.costRow[k] + std::abs(vector[t.index[k]] - t.value[k])];
        if (total > limit) break;
    }
    return total;
}

// The best distance to a template of the candidate's kind, or kRejectedHead above the kind's acceptance: a
// template is followed only while it can still be the best one accepted. The minimum does not depend on the
// order the templates are tried in.
void scoreVector(const RecognitionContext& ctx, HeadTemplateLists& templates, NoteHeadCandidate& candidate,
                 const std::uint8_t* vector) {
    const std::size_t l = static_cast<std::size_t>(HeadListIndex(candidate.kind));
    const std::int32_t acceptance = kAcceptance[l] + candidate.allowance;
    std::int32_t best = kRejectedHead;
    if (templates.vectorPath) {
        // Every full sum at once: the least one within the acceptance is the same minimum.
        const std::vector<std::array<std::uint8_t, kTemplateFeatureBytes>>& features = templates.features[l];
        EngineCheck(!features.empty(), "no head template of the wanted kind");
        templates.sums.resize(features.size());
        VectorShapeDistances(ctx.shapeTables.linearCost, static_cast<std::int32_t>(kShapeFeatureBytes), vector, features[0].data(),
                             sizeof(features[0]), static_cast<std::int32_t>(features.size()), templates.sums.data());
        const std::int32_t limit = std::min(kRejectedHead - 1, acceptance);
        for (std::int32_t d : templates.sums)
            if (d <= limit) best = std::min(best, d);
        candidate.score = best;
        return;
    }
    const auto leastDistance = [&](std::size_t count, const auto& distance) {
        EngineCheck(count > 0, "no head template of the wanted kind");
        const std::size_t first = templates.lastBest[l] < count ? templates.lastBest[l] : 0;
        std::size_t bestAt = first;
        for (std::size_t n = 0, i = first; n < count; ++n, i = i + 1 == count ? 0 : i + 1) {
            const std::int32_t limit = std::min(best - 1, acceptance);
            const std::int32_t d = distance(i, limit);
            if (d <= limit) {
                best = d;
                bestAt = i;
            }
        }
        templates.lastBest[l] = bestAt;
        candidate.score = best;
    };
    if (templates.widePath) {
        std::array<std::uint8_t, kWideFeatures> ordered{};
        for (std::size_t k = 0; k < kShapeFeatureBytes; ++k) ordered[k] = vector[templates.wideOrder[l][k]];
        const std::vector<WideTemplate>& list = templates.wide[l];
        leastDistance(list.size(), [&](std::size_t i, std::int32_t limit) {
            return WideBoundedDistance(list[i], ordered.data(), limit);
        });
        return;
    }
    const std::vector<OrderedHeadTemplate>& list = templates.lists[l];
    const std::uint8_t* cost = ctx.shapeTables.cost.data();
    leastDistance(list.size(),
                  [&](std::size_t i, std::int32_t limit) { return distanceUpTo(cost, vector, list[i], limit); });
}

// candidateVector, a cut window's vector kept in templates for the next time the same window is asked for.
bool windowVector(RecognitionContext& ctx, HeadTemplateLists& templates, const NoteHeadCandidate& candidate,
                  std::uint8_t* vector, Cut above, Cut below, bool asSpace, std::int32_t keepLeft,
                  std::int32_t keepRight, bool thinLine = false) {
    if (above == Cut::None && below == Cut::None)
        return candidateVector(ctx, candidate, vector, above, below, asSpace, keepLeft, keepRight, thinLine);
    const CutWindowKey key{
        candidate.staff, candidate.position, candidate.left, candidate.right, candidate.y, candidate.kind,
        keepLeft,        keepRight,          above,          below,           asSpace,     thinLine};
    auto found = templates.cutVectors.find(key);
    if (found == templates.cutVectors.end()) {
        CutVector made;
        made.made =
            candidateVector(ctx, candidate, made.vector.data(), above, below, asSpace, keepLeft, keepRight, thinLine);
        found = templates.cutVectors.emplace(key, made).first;
    }
    if (found->second.made) std::memcpy(vector, found->second.vector.data(), kShapeFeatureBytes);
    return found->second.made;
}

// The candidate scored on its window cut as asked. A cut at a neighbour is tried at half a spacing first, where
// heads centred on their lines meet: only a candidate that fails there is scored cut where it meets its
// neighbour.
void scoreCandidate(RecognitionContext& ctx, HeadTemplateLists& templates, NoteHeadCandidate& candidate,
                    Cut above = Cut::None, Cut below = Cut::None, bool asSpace = false,
                    std::int32_t keepLeft = kNoColumnLimitLow, std::int32_t keepRight = kNoColumnLimitHigh) {
    std::uint8_t vector[kShapeFeatureBytes];
    if (above == Cut::AtNeighbour || below == Cut::AtNeighbour) {
        const auto half = [](Cut cut) { return cut == Cut::AtNeighbour ? Cut::HalfSpacing : cut; };
        scoreCandidate(ctx, templates, candidate, half(above), half(below), asSpace, keepLeft, keepRight);
        if (candidate.score < kRejectedHead) return;
    }
    if (!windowVector(ctx, templates, candidate, vector, above, below, asSpace, keepLeft, keepRight)) {
        candidate.score = kRejectedHead;
        return;
    }
    scoreVector(ctx, templates, candidate, vector);
    // A candidate on a thick staff line is scored again with the line beside it thinned, and keeps the better
    // score of the two.
    if (!lineThickerThanTemplates(ctx, candidate)) return;
    const std::int32_t printed = candidate.score;
    if (windowVector(ctx, templates, candidate, vector, above, below, asSpace, keepLeft, keepRight, true))
        scoreVector(ctx, templates, candidate, vector);
    candidate.score = std::min(candidate.score, printed);
}

// Whether a stem stands at one of the candidate's edges and runs unbroken from three quarters of a spacing above
// its centre to three quarters of a spacing below it: a chord's stem passes every head of the chord but the one
// it starts from, so a head with the stem running on beyond it has the chord's stem or its next head on its far
// side, not ink of its own.
bool stemPassesThrough(const RecognitionContext& ctx, const NoteHeadCandidate& candidate) {
    const std::int32_t spacingFx = StaffAt(ctx, candidate.staff).Spacing;
    const std::int32_t top = (candidate.y - spacingFx * 3 / 4 + 512) >> 10;
    const std::int32_t bottom = (candidate.y + spacingFx * 3 / 4 + 512) >> 10;
    const std::int32_t inside = (candidate.right - candidate.left) / 6;
    const auto stemAt = [&](std::int32_t x) {
        for (std::int32_t y = top; y <= bottom; ++y)
            if (!ctx.page.blackAt(x, y)) return false;
        return true;
    };
    for (std::int32_t x = candidate.left - 2; x <= candidate.left + inside; ++x)
        if (stemAt(x)) return true;
    for (std::int32_t x = candidate.right - 1 - inside; x <= candidate.right + 1; ++x)
        if (stemAt(x)) return true;
    return false;
}

// A chord's heads a third apart touch each other: the window of such a head holds parts of its neighbours,
// which the templates of lone heads were not made with. A candidate rejected by its kind's acceptance is
// scored again when candidates of its kind were accepted in its columns a third above or below it: its
// window is blanked beyond half a spacing towards each such neighbour (the line between the two heads, at
// any size), and it has a larger allowance (both neighbours: the larger one). With one such neighbour, the head
// can be touched on its other side too, by a head of the chord not admitted yet or by the curl of a flag on a
// shortened stem: when it fails blanked towards the neighbour, it is scored again blanked both ways, with the
// one-neighbour allowance; with the chord's stem running past it, it is the middle head of three whose far
// neighbour is not admitted yet, and has the allowance of a head between two neighbours (a staff line through
// it, thick in a heavier print, weighs as much there). The outer head of an octave or a wider chord has no
// neighbour a third away, and on a line with a flag's curl touching it, it fails as well: a candidate with the
// chord's stem running past it and a head of its kind accepted further along in its columns is scored again
// blanked beyond half a spacing on both sides, with the one-neighbour allowance. Items: sorted, the valid ones
// before `firstRejected`. Returns whether a candidate was admitted.
bool admitChordHeads(RecognitionContext& ctx, HeadTemplateLists& templates, std::vector<NoteHeadCandidate>& items,
                     std::size_t firstRejected) {
    const auto valid = items.begin() + static_cast<std::ptrdiff_t>(firstRejected);
    const auto neighbourAt = [&](const NoteHeadCandidate& c, std::int32_t position) {
        const std::int32_t tolerance = ScaleFixed(20, StaffAt(ctx, c.staff).Spacing);
        auto it = std::lower_bound(items.begin(), valid, std::make_pair(c.staff, position),
                                   [](const NoteHeadCandidate& o, const std::pair<std::int32_t, std::int32_t>& key) {
                                       return std::make_pair(o.staff, o.position) < key;
                                   });
        for (; it != valid && it->staff == c.staff && it->position == position; ++it)
            if (std::abs(it->left - c.left) <= tolerance && std::abs(it->right - c.right) <= tolerance) return true;
        return false;
    };
    // Whether a head of the candidate's kind was accepted in its columns more than a third from it and at most
    // kFarChordHeadSteps from it.
    const auto farHeadAt = [&](const NoteHeadCandidate& c) {
        for (std::int32_t d = 3; d <= kFarChordHeadSteps; ++d)
            if (neighbourAt(c, c.position - d) || neighbourAt(c, c.position + d)) return true;
        return false;
    };
    bool admitted = false;
    for (auto it = valid; it != items.end(); ++it) {
        NoteHeadCandidate& c = *it;
        const bool above = neighbourAt(c, c.position - 2), below = neighbourAt(c, c.position + 2);
        const int neighbours = (above ? 1 : 0) + (below ? 1 : 0);
        if (neighbours == 0) {
            if (!stemPassesThrough(ctx, c) || !farHeadAt(c)) continue;
            c.allowance = kAcceptance[HeadListIndex(c.kind)] * kChordHeadAllowance[0] / 1000;
            scoreCandidate(ctx, templates, c, Cut::HalfSpacing, Cut::HalfSpacing);
            if (c.score >= kRejectedHead)
                c.allowance = 0;
            else
                admitted = true;
            continue;
        }
        c.allowance = kAcceptance[HeadListIndex(c.kind)] * kChordHeadAllowance[neighbours - 1] / 1000;
        scoreCandidate(ctx, templates, c, above ? Cut::AtNeighbour : Cut::None, below ? Cut::AtNeighbour : Cut::None);
        if (c.score >= kRejectedHead && neighbours == 1) {
            if (stemPassesThrough(ctx, c))
                c.allowance = kAcceptance[HeadListIndex(c.kind)] * kChordHeadAllowance[1] / 1000;
            scoreCandidate(ctx, templates, c, above ? Cut::AtNeighbour : Cut::HalfSpacing,
                           below ? Cut::AtNeighbour : Cut::HalfSpacing);
        }
        if (c.score >= kRejectedHead)
            c.allowance = 0;
        else
            admitted = true;
    }
    return admitted;
}

// Whether a stem runs from the candidate's centre row up along its right edge, or (unless `upOnly`) down along its
// left edge, unbroken for `reach` (22.10 pixels): the stem a note's head carries on its own.
bool stemLeavesHead(const RecognitionContext& ctx, const NoteHeadCandidate& candidate, std::int32_t reach,
                    bool upOnly = false) {
    const std::int32_t centre = (candidate.y + 512) >> 10;
    const std::int32_t rise = (reach + 512) >> 10;
    const std::int32_t inside = (candidate.right - candidate.left) / 4;
    const auto stemAt = [&](std::int32_t x, std::int32_t from, std::int32_t to) {
        if (x < 0 || x >= ctx.page.width || from < 0 || to >= ctx.page.height) return false;
        for (std::int32_t y = from; y <= to; ++y)
            if (!ctx.page.blackAt(x, y)) return false;
        return true;
    };
    for (std::int32_t x = candidate.right - 1 - inside; x <= candidate.right + 1; ++x)
        if (stemAt(x, centre - rise, centre)) return true;
    if (upOnly) return false;
    for (std::int32_t x = candidate.left - 1; x <= candidate.left + inside; ++x)
        if (stemAt(x, centre, centre + rise)) return true;
    return false;
}

// Whether ink fills most of the candidate's columns three quarters of a spacing above its centre and as far below
// it: a thick bar line or a run of stems, not a head with its stem (a head is no taller than a spacing).
bool filledAboveAndBelow(const RecognitionContext& ctx, const NoteHeadCandidate& candidate) {
    const std::int32_t reach = StaffAt(ctx, candidate.staff).Spacing * 3 / 4;
    const auto mostlyInk = [&](std::int32_t yFx) {
        const std::int32_t y = (yFx + 512) >> 10;
        if (y < 0 || y >= ctx.page.height) return false;
        std::int32_t ink = 0;
        for (std::int32_t x = std::max(candidate.left, 0); x < std::min(candidate.right, ctx.page.width); ++x)
            ink += ctx.page.blackAt(x, y) ? 1 : 0;
        return ink * 4 >= (candidate.right - candidate.left) * 3;
    };
    return mostlyInk(candidate.y - reach) && mostlyInk(candidate.y + reach);
}

// Whether an accepted ordinary head of the candidate's staff (filled, open or whole) begins after the candidate
// and within three spacings of its right edge, as the note a grace note leads into does (two grace notes under a
// beam and that note's accidental stand between at most), and no wider one overlaps the candidate's columns a
// step or less from it (the candidate would be a part of that head; one with the candidate's own edges is the
// same small head, taken for an ordinary one as well).
bool leadsIntoOrdinaryHead(const RecognitionContext& ctx, const NoteHeadCandidate& candidate,
                           const std::array<CandidateList, kHeadListCount>& lists) {
    const std::int32_t reach = (StaffAt(ctx, candidate.staff).Spacing * 3 + 512) >> 10;
    bool follows = false;
    for (std::size_t l = 0; l + 1 < lists.size(); ++l)
        for (const NoteHeadCandidate& h : lists[l].items) {
            if (h.staff != candidate.staff || h.score >= kRejectedHead) continue;
            const bool wider = (h.right - h.left) * 4 > (candidate.right - candidate.left) * 5;
            if (wider && h.left < candidate.right && candidate.left < h.right &&
                std::abs(h.position - candidate.position) <= 1)
                return false;
            if (h.left >= (candidate.left + candidate.right) / 2 && h.left <= candidate.right + reach) follows = true;
        }
    return follows;
}

// A grace note's small head on a staff line has the line across the middle of a window a third smaller than an
// ordinary head's, where it weighs more against the templates than in a space: such heads fail the small kind's
// acceptance by up to a fifth, at small staff sizes by up to three tenths, while the small heads in spaces beside
// them pass. A rejected small candidate on a line of the staff is scored again with a larger allowance when a stem
// leaves it as a grace note's does (up from its right edge or down from its left edge, unbroken for a spacing and
// a half): specks and letters on a line have no such stem. It has the allowance of small staff sizes when it
// stands as a grace note before the note it leads into: its stem up from its right edge, its columns clear above
// and below it, an ordinary head following it closely. Within that allowance score as small heads too: a beam's
// end at a stem on a line (the stem below it or on its left), a thick bar line (filling its columns), the stemmed
// side of an ordinary head in a heavy print (inside that head) and cue notes (run on at an ordinary note's
// distance). Items: sorted, the valid ones before `firstRejected`; `lists`: the candidate lists of every kind,
// the ordinary kinds' holding their accepted heads.
void admitSmallHeadsOnLines(RecognitionContext& ctx, HeadTemplateLists& templates,
                            std::vector<NoteHeadCandidate>& items, std::size_t firstRejected,
                            const std::array<CandidateList, kHeadListCount>& lists) {
    for (auto it = items.begin() + static_cast<std::ptrdiff_t>(firstRejected); it != items.end(); ++it) {
        NoteHeadCandidate& c = *it;
        if (c.kind != kHeadSmall || c.position % 2 != 0 || std::abs(c.position) > 4) continue;
        const std::int32_t reach = StaffAt(ctx, c.staff).Spacing * 3 / 2;
        if (!stemLeavesHead(ctx, c, reach)) continue;
        const bool leading =
            stemLeavesHead(ctx, c, reach, true) && !filledAboveAndBelow(ctx, c) && leadsIntoOrdinaryHead(ctx, c, lists);
        c.allowance = kAcceptance[HeadListIndex(c.kind)] *
                      (leading ? kGraceHeadOnLineAllowance : kSmallHeadOnLineAllowance) / 1000;
        scoreCandidate(ctx, templates, c);
        if (c.score >= kRejectedHead) c.allowance = 0;
    }
}

// Whether a column from..to-1 holds ink unbroken from three quarters of a spacing above the candidate's centre to
// three quarters of a spacing below it: a stem passing the candidate. With `endHead` (a head a second from the
// candidate, the chord's end head where the stem starts) the stem is looked for from that head's centre only.
bool stemInColumns(const RecognitionContext& ctx, const NoteHeadCandidate& candidate, std::int32_t from,
                   std::int32_t to, const NoteHeadCandidate* endHead = nullptr) {
    const std::int32_t spacingFx = StaffAt(ctx, candidate.staff).Spacing;
    std::int32_t top = (candidate.y - spacingFx * 3 / 4 + 512) >> 10;
    std::int32_t bottom = (candidate.y + spacingFx * 3 / 4 + 512) >> 10;
    if (endHead != nullptr) {
        const std::int32_t end = (endHead->y + 512) >> 10;
        if (endHead->y < candidate.y)
            top = std::max(top, end);
        else
            bottom = std::min(bottom, end);
    }
    for (std::int32_t x = from; x < to; ++x) {
        bool unbroken = true;
        for (std::int32_t y = top; y <= bottom && unbroken; ++y) unbroken = ctx.page.blackAt(x, y);
        if (unbroken) return true;
    }
    return false;
}

// The two heads of a second in a chord stand side by side on either side of the stem: the window of the one
// holds the near edge of the other and the stem, and the line or ledger line the other stands on. A filled
// candidate rejected by its kind's acceptance is scored again when a candidate of its kind was accepted a second
// above or below it, beside it (the accepted one's near edge within the tolerance of the candidate's far edge):
// its window is blanked from that near edge on and beyond half a spacing above and below its centre, and it has
// the allowance of a head between two neighbours. A stem wider than the two heads' overlap stands out past the
// near edge of the head beyond it, whose edge pair then reaches the stem's far side: its width counts the stem's
// and its window holds it. A filled candidate, accepted or not, whose edge lies that far inside the neighbour (up
// to half a spacing, over a stem passing it), and which cut at the neighbour's near edge is as wide as the
// neighbour within the tolerance and no wider (the neighbour holds the stem in its box), is cut there and scored
// so; it keeps the cut when it passes. A candidate accepted alone is cut only when the cut falls short of the
// neighbour's width by less than its own edges exceed it: otherwise its edges fit the head better than the cut
// (the stem stands out past the head by little), and it keeps them. An open candidate is taken only when it was
// rejected, its edge lies past the neighbour's near edge over the stem, and no accepted filled head (of `filled`)
// overlaps its columns at its place or a step from it: a filled head of a chord can match the open templates
// beside it as well, and an open candidate whose edge only meets an open head's may be a sign before that head.
// The head of a second at the stem's end is passed by the stem on one side only: the stem is looked for from the
// neighbour's centre. Items: sorted, the valid ones before `firstRejected`. Returns whether a candidate was admitted
// or cut.
bool admitSecondHeads(RecognitionContext& ctx, HeadTemplateLists& templates, std::vector<NoteHeadCandidate>& items,
                      std::size_t firstRejected, const std::vector<NoteHeadCandidate>& filled) {
    const auto valid = items.begin() + static_cast<std::ptrdiff_t>(firstRejected);
    bool changed = false;
    for (auto it = items.begin(); it != items.end(); ++it) {
        NoteHeadCandidate& c = *it;
        const bool rejected = c.score >= kRejectedHead;
        const bool open = c.kind == kHeadOpen;
        if (open && (!rejected || std::any_of(filled.begin(), filled.end(), [&](const NoteHeadCandidate& f) {
                return f.score < kRejectedHead && f.staff == c.staff && std::abs(f.position - c.position) <= 1 &&
                       f.left < c.right && c.left < f.right;
            })))
            continue;
        const std::int32_t spacingFx = StaffAt(ctx, c.staff).Spacing;
        const std::int32_t tolerance = ScaleFixed(20, spacingFx), reach = ScaleFixed(50, spacingFx);
        for (auto n = items.begin(); n != valid; ++n) {
            if (n == it || n->staff != c.staff || std::abs(n->position - c.position) != 1) continue;
            const std::int32_t neighbourWidth = n->right - n->left;
            const std::int32_t width = c.right - c.left;
            const auto asWide = [&](std::int32_t cut) {
                return cut <= neighbourWidth && neighbourWidth - cut <= tolerance &&
                       (rejected || neighbourWidth - cut < width - neighbourWidth);
            };
            const NoteHeadCandidate* endHead = open ? &*n : nullptr;
            const bool pastRight = c.left < n->left && c.right - n->left > tolerance && c.right - n->left <= reach &&
                                   asWide(n->left - c.left) && stemInColumns(ctx, c, n->left, c.right, endHead);
            const bool pastLeft = c.right > n->right && n->right - c.left > tolerance && n->right - c.left <= reach &&
                                  asWide(c.right - n->right) && stemInColumns(ctx, c, c.left, n->right, endHead);
            const bool right = pastRight || (!open && rejected && std::abs(n->left - c.right) <= tolerance);
            const bool left = pastLeft || (!open && rejected && std::abs(n->right - c.left) <= tolerance);
            if (!right && !left) continue;
            NoteHeadCandidate t = c;
            if (pastRight) t.right = n->left;
            if (pastLeft) t.left = n->right;
            t.allowance = kAcceptance[HeadListIndex(t.kind)] * kChordHeadAllowance[1] / 1000;
            scoreCandidate(ctx, templates, t, Cut::HalfSpacing, Cut::HalfSpacing, false,
                           left ? n->right : kNoColumnLimitLow, right ? n->left : kNoColumnLimitHigh);
            if (t.score < kRejectedHead) {
                c = t;
                changed = true;
                break;
            }
        }
    }
    return changed;
}

// Two heads of a chord a third apart can each fail for the other's ink in its window, with no accepted head of
// the chord to start from. A pair of rejected candidates of a kind a third apart in the same columns is scored
// again, each blanked beyond half a spacing towards the other with the one-neighbour allowance; both are
// admitted when both pass. When the pair fails and a third rejected candidate stands a third further on in
// the same columns, the three are scored as a chord of three: the outer ones blanked towards the middle one
// with the one-neighbour allowance, the middle one blanked on both sides with the two-neighbour allowance; all
// three are admitted when all pass. Items: sorted, the valid ones before `firstRejected`. Returns whether a
// pair or a chord of three was admitted.
bool admitHeadPairs(RecognitionContext& ctx, HeadTemplateLists& templates, std::vector<NoteHeadCandidate>& items,
                    std::size_t firstRejected) {
    const auto valid = items.begin() + static_cast<std::ptrdiff_t>(firstRejected);
    // The rejected candidates at the position in the columns of c.
    const auto rejectedAt = [&](std::vector<NoteHeadCandidate>::iterator from, const NoteHeadCandidate& c,
                                std::int32_t position, std::vector<NoteHeadCandidate*>& out) {
        out.clear();
        const std::int32_t tolerance = ScaleFixed(20, StaffAt(ctx, c.staff).Spacing);
        auto d = std::lower_bound(from, items.end(), std::make_pair(c.staff, position),
                                  [](const NoteHeadCandidate& o, const std::pair<std::int32_t, std::int32_t>& key) {
                                      return std::make_pair(o.staff, o.position) < key;
                                  });
        for (; d != items.end() && d->staff == c.staff && d->position == position; ++d)
            if (d->score >= kRejectedHead && std::abs(d->left - c.left) <= tolerance &&
                std::abs(d->right - c.right) <= tolerance)
                out.push_back(&*d);
    };
    const auto reject = [](std::initializer_list<NoteHeadCandidate*> heads) {
        for (NoteHeadCandidate* h : heads) {
            h->score = kRejectedHead;
            h->allowance = 0;
        }
    };
    bool admitted = false;
    std::vector<NoteHeadCandidate*> seconds, thirds;
    for (auto it = valid; it != items.end(); ++it) {
        NoteHeadCandidate& c = *it;
        if (c.score < kRejectedHead) continue;
        const std::int32_t one = kAcceptance[HeadListIndex(c.kind)] * kChordHeadAllowance[0] / 1000;
        const std::int32_t two = kAcceptance[HeadListIndex(c.kind)] * kChordHeadAllowance[1] / 1000;
        // An outer head of three blanked towards the middle one; when it fails, it is scored again blanked on its
        // far side too, as admitChordHeads scores a head touched on its far side, with the allowance of a head
        // between two when the chord's stem runs on past it.
        const auto scoreOuter = [&](NoteHeadCandidate& h, bool middleAbove) {
            const Cut towards = Cut::AtNeighbour, far = Cut::HalfSpacing;
            h.allowance = one;
            scoreCandidate(ctx, templates, h, middleAbove ? towards : Cut::None, middleAbove ? Cut::None : towards);
            if (h.score < kRejectedHead) return;
            if (stemPassesThrough(ctx, h)) h.allowance = two;
            scoreCandidate(ctx, templates, h, middleAbove ? towards : far, middleAbove ? far : towards);
        };
        rejectedAt(it, c, c.position + 2, seconds);
        bool pair = false;
        for (NoteHeadCandidate* d : seconds) {
            c.allowance = d->allowance = one;
            scoreCandidate(ctx, templates, c, Cut::None, Cut::AtNeighbour);
            if (c.score < kRejectedHead) scoreCandidate(ctx, templates, *d, Cut::AtNeighbour, Cut::None);
            if (c.score < kRejectedHead && d->score < kRejectedHead) {
                pair = true;
                break;
            }
            reject({&c, d});
            // A third head a third further on touches d from its other side: three heads in thirds, each
            // blanked towards its neighbours, the middle one with the allowance of a head between two.
            rejectedAt(it, c, c.position + 4, thirds);
            for (NoteHeadCandidate* e : thirds) {
                d->allowance = two;
                scoreOuter(c, false);
                if (c.score < kRejectedHead) scoreCandidate(ctx, templates, *d, Cut::AtNeighbour, Cut::AtNeighbour);
                if (d->score < kRejectedHead) scoreOuter(*e, true);
                if (c.score < kRejectedHead && d->score < kRejectedHead && e->score < kRejectedHead) {
                    pair = true;
                    break;
                }
                reject({&c, d, e});
            }
            if (pair) break;
        }
        admitted = admitted || pair;
    }
    return admitted;
}

// Two heads of a chord a third apart on lines of the staff touch, and fill the space between them with ink as a
// lone head in that space would: a candidate there can match the lone templates better than either head, whose
// windows hold each other's ink, and outweigh both. Where valid candidates of a kind stand on lines of the staff
// a third apart in the same columns and both pass scored again, each blanked beyond half a spacing towards the
// other with the one-neighbour allowance, a valid candidate of that kind in the space between, overlapping the
// columns of both by more than half their width, is their meeting and is rejected. A lone head in that space
// leaves each of the two candidates only the half of it towards the other, which fails blanked. Heads in thirds
// in spaces leave candidates on the lines between them that pass blanked the same way: the space candidate is
// rejected only when fewer valid candidates stand in a chain of thirds through it, in its columns, than through
// the pair (a chord of k heads on lines leaves k - 1 places between them, and one of k heads in spaces the
// same). A head of the pair with a valid candidate a third beyond it as well (a chord of three or more, on a
// small staff or in blurred ink, whose heads touch on both sides) is scored blanked on both sides when it fails
// blanked towards the other only. A pair may stand on ledger lines beyond the staff as well: heads on the outer
// line and the first ledger line, or on two ledger lines, fill the place between them the same way, and a
// candidate on a ledger line's place counts only with its ledger line through it. The two keep their scores.
// Items: sorted, the valid ones before `firstRejected`.
void rejectPlacesBetweenChordHeads(RecognitionContext& ctx, HeadTemplateLists& templates,
                                   std::vector<NoteHeadCandidate>& items, std::size_t firstRejected) {
    const auto valid = items.begin() + static_cast<std::ptrdiff_t>(firstRejected);
    const auto firstAt = [&](std::int32_t staff, std::int32_t position) {
        return std::lower_bound(items.begin(), valid, std::make_pair(staff, position),
                                [](const NoteHeadCandidate& o, const std::pair<std::int32_t, std::int32_t>& key) {
                                    return std::make_pair(o.staff, o.position) < key;
                                });
    };
    const auto overlapsHalf = [](const NoteHeadCandidate& a, const NoteHeadCandidate& b) {
        return 2 * (std::min(a.right, b.right) - std::max(a.left, b.left)) > b.right - b.left;
    };
    // The number of valid candidates in a chain of thirds through c, in c's columns: c and those a third, a
    // fifth, ... above and below it.
    const auto chain = [&](const NoteHeadCandidate& c) {
        const std::int32_t tolerance = ScaleFixed(20, StaffAt(ctx, c.staff).Spacing);
        std::int32_t count = 1;
        for (const std::int32_t step : {-2, 2}) {
            for (std::int32_t position = c.position + step;; position += step) {
                bool found = false;
                for (auto o = firstAt(c.staff, position); o != valid && o->staff == c.staff && o->position == position;
                     ++o)
                    found = found || (o->score < kRejectedHead && std::abs(o->left - c.left) <= tolerance &&
                                      std::abs(o->right - c.right) <= tolerance);
                if (!found) break;
                ++count;
            }
        }
        return count;
    };
    // Whether a valid candidate stands at the position in c's columns.
    const auto validAt = [&](const NoteHeadCandidate& c, std::int32_t position) {
        const std::int32_t tolerance = ScaleFixed(20, StaffAt(ctx, c.staff).Spacing);
        for (auto o = firstAt(c.staff, position); o != valid && o->staff == c.staff && o->position == position; ++o)
            if (o->score < kRejectedHead && std::abs(o->left - c.left) <= tolerance &&
                std::abs(o->right - c.right) <= tolerance)
                return true;
        return false;
    };
    std::vector<NoteHeadCandidate*> between;
    for (auto it = items.begin(); it != valid; ++it) {
        const NoteHeadCandidate& c = *it;
        if (c.score >= kRejectedHead || !onStaffOrLedgerLine(ctx, c)) continue;
        const std::int32_t tolerance = ScaleFixed(20, StaffAt(ctx, c.staff).Spacing);
        const std::int32_t one = kAcceptance[HeadListIndex(c.kind)] * kChordHeadAllowance[0] / 1000;
        const std::int32_t two = kAcceptance[HeadListIndex(c.kind)] * kChordHeadAllowance[1] / 1000;
        for (auto d = firstAt(c.staff, c.position + 2);
             d != valid && d->staff == c.staff && d->position == c.position + 2; ++d) {
            if (d->score >= kRejectedHead || std::abs(d->left - c.left) > tolerance ||
                std::abs(d->right - c.right) > tolerance || !onStaffOrLedgerLine(ctx, *d))
                continue;
            between.clear();
            for (auto m = firstAt(c.staff, c.position + 1);
                 m != valid && m->staff == c.staff && m->position == c.position + 1; ++m)
                if (m->score < kRejectedHead && overlapsHalf(*m, c) && overlapsHalf(*m, *d) && chain(*m) < chain(c))
                    between.push_back(&*m);
            if (between.empty()) continue;
            // A head with a head of the chord a third beyond it too is touched on that side as well: when it
            // fails blanked towards the pair only, it is scored blanked both ways with the allowance of a head
            // between two neighbours.
            const auto passesBlanked = [&](const NoteHeadCandidate& head, bool pairBelow) {
                NoteHeadCandidate scored = head;
                scored.allowance = one;
                scoreCandidate(ctx, templates, scored, pairBelow ? Cut::None : Cut::HalfSpacing,
                               pairBelow ? Cut::HalfSpacing : Cut::None);
                if (scored.score < kRejectedHead) return true;
                if (!validAt(head, head.position + (pairBelow ? -2 : 2))) return false;
                scored = head;
                scored.allowance = two;
                scoreCandidate(ctx, templates, scored, Cut::HalfSpacing, Cut::HalfSpacing);
                return scored.score < kRejectedHead;
            };
            if (!passesBlanked(c, true) || !passesBlanked(*d, false)) continue;
            for (NoteHeadCandidate* m : between) {
                m->score = kRejectedHead;
                m->allowance = 0;
            }
        }
    }
}

// The inner heads of a chord reaching beyond the staff stand between the staff's outer line and a ledger line,
// or between two ledger lines, where the templates of heads beyond the staff see one line only. A rejected
// candidate in a space beyond the staff with a ledger line on its far side is scored again cut as a head in a
// space of the staff, when a valid candidate of its kind stands further out in its columns (the head the
// ledger lines are drawn for). Items: sorted, the valid ones before `firstRejected`. Returns whether a
// candidate was admitted.
bool admitHeadsBetweenLines(RecognitionContext& ctx, HeadTemplateLists& templates,
                            std::vector<NoteHeadCandidate>& items, std::size_t firstRejected) {
    const auto valid = items.begin() + static_cast<std::ptrdiff_t>(firstRejected);
    bool admitted = false;
    for (auto it = valid; it != items.end(); ++it) {
        NoteHeadCandidate& c = *it;
        if (!betweenLedgerLines(ctx, c)) continue;
        const std::int32_t tolerance = ScaleFixed(20, StaffAt(ctx, c.staff).Spacing);
        const bool outer = std::any_of(items.begin(), valid, [&](const NoteHeadCandidate& o) {
            return o.staff == c.staff && (c.position > 0 ? o.position > c.position : o.position < c.position) &&
                   std::abs(o.left - c.left) <= tolerance && std::abs(o.right - c.right) <= tolerance;
        });
        if (!outer) continue;
        scoreCandidate(ctx, templates, c, Cut::None, Cut::None, true);
        if (c.score < kRejectedHead) admitted = true;
    }
    return admitted;
}

// Whether the open head candidate, centred on a line of the staff or a ledger line, is solid ink inside: at most
// an eighth of the box of the middle half of its width, a quarter spacing above and below its centre, is white
// (slivers where the box reaches past a tilted filled head's edge). An open head keeps its hole there on either
// side of the line through it. A filled head can match the open templates better than the filled ones, and has
// no hole: one with a thick ledger line and a thick stem at its edge, or one on a staff line touched from below
// by the filled head of another voice a third lower in its columns.
bool solidOnLine(const RecognitionContext& ctx, const NoteHeadCandidate& candidate) {
    if (candidate.position % 2 != 0) return false;
    std::uint8_t window[kHeadWindowLimit];
    std::int32_t rows = 0, columns = 0;
    if (!candidateWindow(ctx, candidate, window, rows, columns)) return false;
    const std::int32_t spacingFx = StaffAt(ctx, candidate.staff).Spacing;
    const HeadWindow w = HeadCandidateWindow(spacingFx, candidate.y, candidate.left, candidate.right, candidate.kind,
                                             candidate.position);
    const std::int32_t quarterWidth = (candidate.right - candidate.left) / 4;
    const std::int32_t firstColumn = std::max(candidate.left + quarterWidth - w.left, 0);
    const std::int32_t lastColumn = std::min(candidate.right - quarterWidth - w.left, columns - 1);
    const std::int32_t firstRow = std::max(((candidate.y - spacingFx / 4 + 512) >> 10) - w.top, 0);
    const std::int32_t lastRow = std::min(((candidate.y + spacingFx / 4 + 512) >> 10) - w.top, rows - 1);
    if (firstColumn > lastColumn || firstRow > lastRow) return false;
    std::int32_t white = 0;
    for (std::int32_t r = firstRow; r <= lastRow; ++r)
        for (std::int32_t c = firstColumn; c <= lastColumn; ++c) white += window[r * columns + c] == 0 ? 1 : 0;
    return 8 * white <= (lastRow - firstRow + 1) * (lastColumn - firstColumn + 1);
}

}  // namespace

void ScoreHeadCandidate(RecognitionContext& ctx, NoteHeadCandidate& candidate) {
    HeadTemplateLists templates = usableHeadTemplates(ctx);
    scoreCandidate(ctx, templates, candidate);
}

const char* FindNoteHeads(RecognitionContext& ctx, std::int32_t) {
    NoteHeadState& st = ctx.noteHeads;
    EngineCheck(!st.built, "note-head tables allocated twice");
    st.built = true;
    HeadWork w;
    collectRuns(ctx, w);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::int32_t* leftTable = i == 0 ? kTiltedLeft : i == 1 ? kUprightLeft : kSmallLeft;
        for (std::int32_t k = 0; k < kShapePoints; ++k) w.rightTables[i][static_cast<std::size_t>(k)] = -leftTable[kShapePoints - 1 - k];
    }
    const std::array<ShapeSpec, kShapeSlots> specs = {{
        {kTiltedLeft, kCentreLine, 45, false},
        {w.rightTables[0].data(), kCentreLine, 45, true},
        {kUprightLeft, kUprightLeft, 45, false},
        {w.rightTables[1].data(), w.rightTables[1].data(), 45, true},
        {kSmallLeft, kCentreLine, 30, false},
        {w.rightTables[2].data(), kCentreLine, 30, true},
    }};
    w.endCapacity = static_cast<std::size_t>(std::max(ScaleFixed(60, ctx.PageSpacing), 1)) *
                    static_cast<std::size_t>(std::max(ctx.page.width, 1));
    for (CandidateList& list : st.lists) {
        list.items.clear();
        list.items.reserve(kCandidateGrowth);
        list.penaltyTotal = 0;
    }
    BuildScanBands(ctx);
    ctx.postStep(33);

    for (const ScanBand& band : st.bands) {
        if (band.lastX < band.firstX) continue;
        collectBandRunEnds(ctx, w, band);
        const std::int32_t spacingFx = StaffAt(ctx, band.staff).Spacing;
        computeEdgeStrengths(ctx, w, band, kTiltedL, specs);
        BandPairs pairs;
        pairs.filledBegin = st.lists[0].items.size();
        PairHeadEdges(ctx, band, w.leftStrength, w.rightStrength, kHeadFilled, ScaleFixed(90, spacingFx), ScaleFixed(180, spacingFx));
        pairs.filledEnd = st.lists[0].items.size();
        pairs.openBegin = st.lists[1].items.size();
        PairHeadEdges(ctx, band, w.leftStrength, w.rightStrength, kHeadOpen, ScaleFixed(100, spacingFx), ScaleFixed(220, spacingFx));
        pairs.openEnd = st.lists[1].items.size();
        w.bandPairs.push_back(pairs);
        computeEdgeStrengths(ctx, w, band, kUprightL, specs);
        PairHeadEdges(ctx, band, w.leftStrength, w.rightStrength, kHeadWhole, ScaleFixed(130, spacingFx), ScaleFixed(250, spacingFx));
        if (ctx.SmallHeadSwitch) {
            computeEdgeStrengths(ctx, w, band, kSmallL, specs);
            PairHeadEdges(ctx, band, w.leftStrength, w.rightStrength, kHeadSmall, ScaleFixed(60, spacingFx), ScaleFixed(110, spacingFx));
        }
    }
    ctx.postStep(34);

    HeadTemplateLists templates = usableHeadTemplates(ctx);
    {
        // Kinds 0 and 1 come from the same edge pairs of a band and cut the same windows: their features are
        // computed once. Both lists hold a band's pairs by left x, then right x.
        std::vector<NoteHeadCandidate>& filled = st.lists[0].items;
        std::vector<NoteHeadCandidate>& open = st.lists[1].items;
        std::vector<std::array<std::uint8_t, kShapeFeatureBytes>> vectors;
        std::vector<std::uint8_t> cut;
        for (const BandPairs& b : w.bandPairs) {
            const std::size_t count = b.filledEnd - b.filledBegin;
            vectors.resize(count);
            cut.assign(count, 0);
            for (std::size_t i = 0; i < count; ++i) {
                NoteHeadCandidate& c = filled[b.filledBegin + i];
                if (!candidateVector(ctx, c, vectors[i].data())) {
                    c.score = kRejectedHead;
                    continue;
                }
                cut[i] = 1;
                scoreVector(ctx, templates, c, vectors[i].data());
            }
            std::size_t i = 0;
            for (std::size_t j = b.openBegin; j < b.openEnd; ++j) {
                NoteHeadCandidate& c = open[j];
                auto before = [&c](const NoteHeadCandidate& f) {
                    return f.left < c.left || (f.left == c.left && f.right < c.right);
                };
                while (i < count && before(filled[b.filledBegin + i])) ++i;
                const bool same = i < count && filled[b.filledBegin + i].left == c.left &&
                                  filled[b.filledBegin + i].right == c.right;
                if (!same) {
                    scoreCandidate(ctx, templates, c);
                } else if (cut[i]) {
                    // An open candidate with a filled one's edges is scored as scoreCandidate scores it: on a
                    // thick staff line, the better of its window as printed and with the line beside it thinned.
                    scoreVector(ctx, templates, c, vectors[i].data());
                    std::uint8_t thinned[kShapeFeatureBytes];
                    const std::int32_t printed = c.score;
                    if (lineThickerThanTemplates(ctx, c) &&
                        candidateVector(ctx, c, thinned, Cut::None, Cut::None, false, kNoColumnLimitLow,
                                        kNoColumnLimitHigh, true)) {
                        scoreVector(ctx, templates, c, thinned);
                        c.score = std::min(c.score, printed);
                    }
                } else {
                    c.score = kRejectedHead;
                }
            }
        }
        for (std::size_t l = 2; l < st.lists.size(); ++l)
            for (NoteHeadCandidate& c : st.lists[l].items) scoreCandidate(ctx, templates, c);
    }
    ctx.postStep(35);

    for (CandidateList& list : st.lists) {
        std::stable_sort(list.items.begin(), list.items.end(), candidateBefore);
        auto firstRejected = std::find_if(list.items.begin(), list.items.end(),
                                          [](const NoteHeadCandidate& c) { return c.score >= kRejectedHead; });
        // Filled and open heads stand in chords; a head admitted there (a third from a valid one, or between lines
        // in a chord reaching beyond the staff) can be the neighbour that admits the next.
        const auto admit = [&] {
            const std::size_t valid = static_cast<std::size_t>(firstRejected - list.items.begin());
            return admitChordHeads(ctx, templates, list.items, valid) ||
                   admitHeadsBetweenLines(ctx, templates, list.items, valid) ||
                   admitHeadPairs(ctx, templates, list.items, valid) ||
                   admitSecondHeads(ctx, templates, list.items, valid, st.lists[0].items);
        };
        while ((&list == &st.lists[0] || &list == &st.lists[1]) && admit()) {
            std::stable_sort(list.items.begin(), list.items.end(), candidateBefore);
            firstRejected = std::find_if(list.items.begin(), list.items.end(),
                                         [](const NoteHeadCandidate& c) { return c.score >= kRejectedHead; });
        }
        if (&list == &st.lists[3]) {
            admitSmallHeadsOnLines(ctx, templates, list.items,
                                   static_cast<std::size_t>(firstRejected - list.items.begin()), st.lists);
            std::stable_sort(list.items.begin(), list.items.end(), candidateBefore);
            firstRejected = std::find_if(list.items.begin(), list.items.end(),
                                         [](const NoteHeadCandidate& c) { return c.score >= kRejectedHead; });
        }
        list.items.erase(firstRejected, list.items.end());
    }
    ctx.postStep(36);

    calibrateHeadWidths(ctx);
    ctx.postStep(37);

    // After the width calibration, which the places between chord heads then leave as it was: the lists hold
    // valid candidates only, still sorted.
    for (std::size_t l : {std::size_t{0}, std::size_t{1}})
        rejectPlacesBetweenChordHeads(ctx, templates, st.lists[l].items, st.lists[l].items.size());

    // An open candidate on a line with no hole is a filled head, where a filled candidate stands in its
    // columns: the open one is rejected. The head was found, and the hole decides its kind: when no filled
    // candidate in its columns scores as well, the filled one with the same edges takes its score.
    for (NoteHeadCandidate& c : st.lists[1].items) {
        if (c.score >= kRejectedHead || c.position % 2 != 0) continue;
        const auto overlaps = [&c](const NoteHeadCandidate& f) {
            return f.score < kRejectedHead && f.staff == c.staff && f.position == c.position && f.left < c.right &&
                   c.left < f.right;
        };
        std::vector<NoteHeadCandidate>& filled = st.lists[0].items;
        if (std::none_of(filled.begin(), filled.end(), overlaps) || !solidOnLine(ctx, c)) continue;
        const bool matched = std::any_of(filled.begin(), filled.end(),
                                         [&](const NoteHeadCandidate& f) { return overlaps(f) && f.score <= c.score; });
        if (!matched)
            for (NoteHeadCandidate& f : filled)
                if (overlaps(f) && f.left == c.left && f.right == c.right) f.score = c.score;
        c.score = kRejectedHead;
    }

    std::size_t valid = 0;
    for (const CandidateList& list : st.lists)
        for (const NoteHeadCandidate& c : list.items) valid += c.score < kRejectedHead ? 1 : 0;
    st.heads.clear();
    st.heads.reserve(valid);
    ctx.postStep(38);
    // A head kept with an allowance (inside a chord, its window blanked towards its neighbours) is scored
    // against that larger acceptance: its score less the allowance is what its quality is measured from, as
    // a lone head's is from its own. Otherwise the meeting of two of its heads, a candidate in the space
    // between them that matches the lone templates well, outweighs the head it overlaps.
    for (std::int32_t l = 0; l < kHeadListCount; ++l) {
        const CandidateList& list = st.lists[static_cast<std::size_t>(l)];
        const std::int32_t limit = kAcceptance[l] + list.penaltyTotal / 8;
        for (const NoteHeadCandidate& c : list.items) {
            if (c.score >= limit + c.allowance || c.score >= kRejectedHead) continue;
            NoteHead h;
            h.left = c.left;
            h.right = c.right;
            h.y = (c.y + 512) >> 10;
            h.staff = c.staff;
            h.position = c.position;
            h.kind = c.kind;
            h.score = std::max(c.score - c.allowance, 0);
            st.heads.push_back(h);
        }
    }
    ctx.postStep(39);

    for (std::size_t i = 0; i < st.heads.size(); ++i) {
        const NoteHead& h = st.heads[i];
        AddEndpoint(ctx, h.left, h.y, kEndpointHeadFirst, static_cast<std::int32_t>(i));
        AddEndpoint(ctx, h.right, h.y, kEndpointHeadLast, static_cast<std::int32_t>(i));
    }
    return nullptr;
}

std::int32_t NoteHeadCount(const RecognitionContext& ctx) { return static_cast<std::int32_t>(ctx.noteHeads.heads.size()); }
const NoteHead& NoteHeadAt(const RecognitionContext& ctx, std::int32_t index) { return headAt(ctx, index); }
std::int32_t GetHeadY(const RecognitionContext& ctx, std::int32_t index) { return headAt(ctx, index).y; }
std::int32_t GetHeadLeft(const RecognitionContext& ctx, std::int32_t index) { return headAt(ctx, index).left; }
std::int32_t GetHeadRight(const RecognitionContext& ctx, std::int32_t index) { return headAt(ctx, index).right; }

void GetHeadPlace(const RecognitionContext& ctx, std::int32_t index, std::int32_t& y, std::int32_t& staff,
                  std::int32_t& position) {
    const NoteHead& h = headAt(ctx, index);
    y = h.y;
    staff = h.staff;
    position = h.position;
}

std::int32_t GetHeadQuality(const RecognitionContext& ctx, std::int32_t index) {
    const NoteHead& h = headAt(ctx, index);
    const std::int32_t l = HeadListIndex(h.kind);
    const std::int32_t A = kHistogramA[l], B = kHistogramB[l];
    const std::int32_t T = ctx.noteHeads.lists[static_cast<std::size_t>(l)].penaltyTotal / 8;
    if (h.score < B) return 0;
    return RoundDiv(static_cast<std::int64_t>(h.score - B) * 1024, A + T - B);
}

void SetHeadAccidental(RecognitionContext& ctx, std::int32_t index, std::int32_t code, std::int32_t xOffset) {
    NoteHead& h = headAt(ctx, index);
    const std::int32_t stored = h.accidental;
    if (code >= 1 && code <= 3) {
        if (stored == 0)
            h.accidental = code;
        else if (stored == 2 && code == 2)
            h.accidental = 5;
        else if ((stored == 2 && code == 3) || (stored == 3 && code == 2))
            h.accidental = 7;
        else if ((stored == 3 && code == 1) || (stored == 1 && code == 3))
            h.accidental = 6;
    }
    h.accidentalOffset = xOffset;
}

void CountHeadDot(RecognitionContext& ctx, std::int32_t index, std::int32_t y) {
    NoteHead& h = headAt(ctx, index);
    if (h.y < y)
        h.dotsBelow = static_cast<std::uint8_t>(h.dotsBelow + 1);
    else
        h.dotsAbove = static_cast<std::uint8_t>(h.dotsAbove + 1);
    h.dotsMax = std::max(h.dotsAbove, h.dotsBelow);
}

void MarkHeadSymbol(RecognitionContext& ctx, std::int32_t index, std::int32_t symbolKind) {
    NoteHead& h = headAt(ctx, index);
    switch (symbolKind) {
    case 49: h.markers[kMarker49] = 1; break;
    case 50: h.markers[kMarker50] = 1; break;
    case 52:
    case 81: h.markers[kMarker52] = 1; break;
    case 51: h.markers[kMarker51] = 1; break;
    default: InternalFailure("head marker of an unknown symbol kind");
    }
}

void UnindexNoteHead(RecognitionContext& ctx, std::int32_t index) {
    headAt(ctx, index);
    RemoveEndpoint(ctx, kEndpointHeadFirst, index);
    RemoveEndpoint(ctx, kEndpointHeadLast, index);
}

void BuildHeadOutline(const RecognitionContext& ctx, std::int32_t index, HeadOutline& outline) {
    struct Point {
        double v, u;
    };
    static constexpr Point kTilted[15] = {{0, -0.69},    {-0.25, -0.52}, {-0.42, -0.23}, {-0.49, -0.12}, {-0.48, 0.45},
                                          {-0.4, 0.61},  {-0.25, 0.68},  {0, 0.69},      {0.25, 0.52},   {0.42, 0.23},
                                          {0.49, -0.12}, {0.48, -0.45},  {0.4, -0.61},   {0.25, -0.68},  {0, -0.69}};
    static constexpr Point kUpright[15] = {{0, -0.69},   {-0.25, -0.63}, {-0.41, -0.48}, {-0.5, -0.3},  {-0.5, 0.3},
                                           {-0.41, 0.48}, {-0.25, 0.63}, {0, 0.69},      {0.25, 0.63},  {0.41, 0.48},
                                           {0.5, 0.3},    {0.5, -0.3},   {0.41, -0.48},  {0.25, -0.63}, {0, -0.69}};
    const NoteHead& h = headAt(ctx, index);
    const Point* table = h.kind == kHeadWhole ? kUpright : kTilted;
    const double spacing = StaffAt(ctx, h.staff).Spacing;  // 22.10
    const double vScale = h.kind == kHeadSmall ? 1.0 : 1.25;
    const std::int64_t centre = static_cast<std::int64_t>(h.left + h.right) * 1024 / 2;
    std::int32_t ys[15], xs[15];
    for (int i = 0; i < 15; ++i) {
        const std::int64_t dv = RoundToInt(table[i].v * vScale * spacing) + 1024;
        const std::int64_t du = RoundToInt(table[i].u * 1088 * (h.right - h.left) / 1.38);
        ys[i] = static_cast<std::int32_t>((static_cast<std::int64_t>(h.y) * 1024 + 512 + dv) >> 10);
        xs[i] = static_cast<std::int32_t>((centre + 512 + du) >> 10);
    }
    outline.segmentCount = 14;
    outline.segments.assign(14, {});
    for (int i = 0; i < 14; ++i)
        outline.segments[static_cast<std::size_t>(i)] = {ys[i], xs[i], ys[i + 1], xs[i + 1], h.y,
                                                         static_cast<std::int32_t>(centre >> 10)};
}

void FreeNoteHeads(RecognitionContext& ctx) { ctx.noteHeads = NoteHeadState{}; }

void AddNoteHeadStages(RecognitionStages& stages) {
    stages[Stage::ShapeFeatures] = {[](RecognitionContext& ctx, std::int32_t) { return InitShapeFeatures(ctx); },
                                    FreeShapeFeatures};
    stages[Stage::TemplateHeader] = {TemplateHeaderStage, nullptr};
    stages[Stage::TemplateTables] = {TemplateTablesStage, FreeTemplateTables};
    stages[Stage::NoteHeads] = {FindNoteHeads, FreeNoteHeads};
}

}  // namespace recognition
