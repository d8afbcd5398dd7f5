#include "recognition/output/measure_rest_bar.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "recognition/frame/recognition_context.h"
#include "recognition/frame/stage_helpers.h"
#include "recognition/graph/other_symbol_recognition.h"
#include "recognition/page/page_image.h"
#include "recognition/staff/staff_records.h"

namespace recognition {

namespace {

// Percentages of the staff spacing.
constexpr std::int32_t kThinnest = 35;   // the bar's height, from
constexpr std::int32_t kThickest = 130;  // to
constexpr std::int32_t kReach = 150;     // a column's ink is followed this far from the middle line
constexpr std::int32_t kOffCentre = 25;  // the bar's middle this near the middle line
constexpr std::int32_t kShortest = 200;  // its length
constexpr std::int32_t kBreak = 10;      // breaks a scan leaves in it
constexpr std::int32_t kEdge = 12;       // its top and bottom rows keep this near their medians
constexpr std::int32_t kEdgeShare = 85;  // in this per cent of its columns
// A stem leaving the bar (a beam's) crosses the rows kStemRow above or below the middle line, within
// kStemSide past the bar's ends; more than kStemInk per cent of those columns inked on either row is one.
constexpr std::int32_t kStemRow = 150;
constexpr std::int32_t kStemSide = 30;
constexpr std::int32_t kStemInk = 5;
// The count: pieces of ink kDigitLowest to kDigitTallest high, their bottom within kDigitReach over the top
// line (kDigitClear of it left out: the line's ragged edge), looked for within kDigitSpread of the rest's middle,
// their bottoms within kDigitBaseline of each other, standing at most kDigitApart apart, centred within
// kDigitOffCentre of the rest's middle or a quarter of its length.
constexpr std::int32_t kDigitClear = 20;
constexpr std::int32_t kDigitReach = 250;
constexpr std::int32_t kDigitLowest = 100;
constexpr std::int32_t kDigitTallest = 300;
constexpr std::int32_t kDigitSpread = 250;
constexpr std::int32_t kDigitApart = 60;
constexpr std::int32_t kDigitBaseline = 30;
constexpr std::int32_t kDigitOffCentre = 150;
constexpr std::int32_t kOneWidth = 70;
constexpr std::int32_t kOneStem = 85;
// Codes of the stacked time-signature digits 2..9, and of 12 and 16 read as one image.
constexpr std::int32_t kFirstDigitCode = 402, kLastDigitCode = 409, kTwelveCode = 412, kSixteenCode = 416;
constexpr std::int32_t kNineCode = 409;
constexpr std::int32_t kThreeOpenRows = 2;
constexpr std::int32_t kMostBars = 9999;

struct Column {
    std::int32_t x = 0, top = 0, bottom = 0;
};

// The run of ink through the middle line at column x, followed at most `reach` rows up and down.
Column runAt(const RecognitionContext& ctx, std::int32_t x, std::int32_t mid, std::int32_t reach) {
    Column c{x, mid, mid};
    while (mid - c.top < reach && ink(ctx, x, c.top - 1)) --c.top;
    while (c.bottom - mid < reach && ink(ctx, x, c.bottom + 1)) ++c.bottom;
    return c;
}

std::int32_t median(std::vector<std::int32_t> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// A 1, which no template holds alone: at most kOneWidth per cent as wide as high, with a column inked over
// kOneStem per cent of its rows (its stem).
bool oneShape(const SymbolImage& image) {
    if (image.width * 100 > image.height * kOneWidth) return false;
    for (std::int32_t c = 0; c < image.width; ++c) {
        std::int32_t inked = 0;
        for (std::int32_t r = 0; r < image.height; ++r) inked += image.black(r, c) ? 1 : 0;
        if (inked * 100 >= image.height * kOneStem) return true;
    }
    return false;
}

// The readings of one image of the count, best first: each 0..9, 12 or 16; empty when it reads as no digit. An
// image whose best reading is no digit is first read as a 1 when it has a 1's shape.
std::vector<std::int32_t> readDigit(RecognitionContext& ctx, const SymbolImage& image) {
    std::int32_t anchor = 0;
    const SymbolClassification found = ClassifySymbolImage(ctx, image, anchor);
    std::vector<std::int32_t> digits;
    for (std::int32_t i = 0; i < found.count; ++i) {
        const std::int32_t code = found.code[static_cast<std::size_t>(i)];
        if (code == kNineCode && OpenRowsAboveTheMiddle(image) >= kThreeOpenRows)
            digits.push_back(3);
        else if ((code >= kFirstDigitCode && code <= kLastDigitCode) || code == kTwelveCode || code == kSixteenCode)
            digits.push_back(code - 400);
        else if (i == 0 && oneShape(image))
            digits.push_back(1);
    }
    if (found.count == 0 && oneShape(image)) digits.push_back(1);
    return digits;
}

}  // namespace

RestCount ReadRestCount(RecognitionContext& ctx, std::int32_t staff, std::int32_t restLeft, std::int32_t restRight,
                        std::int32_t left, std::int32_t right, std::int32_t expected) {
    const auto sp = [&](std::int32_t percent) { return StaffPercent(ctx, staff, percent); };
    const std::int32_t centre = (restLeft + restRight) / 2;
    RestCount count;
    // The pieces of ink over the staff near the rest: connected ink in a window of the rows a digit may take.
    const std::int32_t line = StaffLineAt(ctx, staff, centre, 0);
    const std::int32_t x0 = std::max(left + 1, centre - sp(kDigitSpread)),
                       x1 = std::min(right - 1, centre + sp(kDigitSpread));
    const std::int32_t y1 = line - sp(kDigitClear), y0 = std::max(0, line - sp(kDigitReach) - sp(kDigitTallest));
    if (x1 <= x0 || y1 <= y0) return count;
    const std::int32_t w = x1 - x0 + 1, h = y1 - y0 + 1;
    std::vector<std::int32_t> label(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), -1);
    const auto cell = [&](std::int32_t x, std::int32_t y) -> std::int32_t& {
        return label[static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x - x0)];
    };
    struct Piece {
        std::int32_t id, left, right, top, bottom;
    };
    std::vector<Piece> pieces;
    std::vector<std::pair<std::int32_t, std::int32_t>> stack;
    for (std::int32_t y = y0; y <= y1; ++y)
        for (std::int32_t x = x0; x <= x1; ++x) {
            if (cell(x, y) >= 0 || !ink(ctx, x, y)) continue;
            const auto id = static_cast<std::int32_t>(pieces.size());
            Piece p{id, x, x, y, y};
            cell(x, y) = id;
            stack.assign(1, {x, y});
            while (!stack.empty()) {
                const auto [cx, cy] = stack.back();
                stack.pop_back();
                p.left = std::min(p.left, cx), p.right = std::max(p.right, cx);
                p.top = std::min(p.top, cy), p.bottom = std::max(p.bottom, cy);
                for (std::int32_t dy = -1; dy <= 1; ++dy)
                    for (std::int32_t dx = -1; dx <= 1; ++dx) {
                        const std::int32_t nx = cx + dx, ny = cy + dy;
                        if (nx < x0 || nx > x1 || ny < y0 || ny > y1 || cell(nx, ny) >= 0 || !ink(ctx, nx, ny))
                            continue;
                        cell(nx, ny) = id;
                        stack.push_back({nx, ny});
                    }
            }
            pieces.push_back(p);
        }
    // A digit: of a digit's height, its bottom within reach of the top line, clear of the window's edges.
    const auto digitLike = [&](const Piece& p) {
        const std::int32_t height = p.bottom - p.top + 1;
        return height >= sp(kDigitLowest) && height <= sp(kDigitTallest) && p.bottom >= line - sp(kDigitReach) &&
               p.top > y0 && p.left > x0 && p.right < x1;
    };
    // The digit nearest the rest's middle, then the digits beside it on its baseline, close together.
    const Piece* nearest = nullptr;
    for (const Piece& p : pieces)
        if (digitLike(p) && (!nearest || std::abs((p.left + p.right) / 2 - centre) <
                                             std::abs((nearest->left + nearest->right) / 2 - centre)))
            nearest = &p;
    if (!nearest) return count;
    std::vector<Piece> digits{*nearest};
    for (bool grown = true; grown;) {
        grown = false;
        for (const Piece& p : pieces) {
            if (!digitLike(p) || std::abs(p.bottom - nearest->bottom) > sp(kDigitBaseline)) continue;
            const bool beside = (p.right < digits.front().left && digits.front().left - p.right <= sp(kDigitApart)) ||
                                (p.left > digits.back().right && p.left - digits.back().right <= sp(kDigitApart));
            if (!beside) continue;
            digits.insert(p.right < digits.front().left ? digits.begin() : digits.end(), p);
            grown = true;
        }
    }
    const std::int32_t middle = (digits.front().left + digits.back().right) / 2;
    if (std::abs(middle - centre) > std::max(sp(kDigitOffCentre), (restRight - restLeft) / 4)) return count;
    std::string number;
    std::vector<std::vector<std::int32_t>> readings;
    for (const Piece& p : digits) {
        SymbolImage image;
        image.top = p.top;
        image.left = p.left;
        image.height = p.bottom - p.top + 1;
        image.width = p.right - p.left + 1;
        image.pixels.resize(static_cast<std::size_t>(image.height) * static_cast<std::size_t>(image.width));
        // The piece's own ink: a neighbour reaching into its box is left out.
        for (std::int32_t r = 0; r < image.height; ++r)
            for (std::int32_t c = 0; c < image.width; ++c)
                image.pixels[static_cast<std::size_t>(r) * static_cast<std::size_t>(image.width) +
                             static_cast<std::size_t>(c)] = cell(p.left + c, p.top + r) == p.id ? 1 : 0;
        readings.push_back(readDigit(ctx, image));
        if (readings.back().empty()) return count;
        number += std::to_string(readings.back().front());
    }
    if (number.empty() || number.size() > 4) return count;
    count.bars = std::min(std::stoi(number), kMostBars);
    // The count the rest stands for, when known, is taken where each of its digits is among the readings.
    if (const std::string want = std::to_string(expected); expected > 0 && want.size() == readings.size()) {
        bool fits = true;
        for (std::size_t k = 0; k < want.size(); ++k)
            fits = fits && std::find(readings[k].begin(), readings[k].end(), want[k] - '0') != readings[k].end();
        if (fits) count.bars = expected;
    }
    count.left = digits.front().left;
    count.right = digits.back().right;
    count.top = std::min_element(digits.begin(), digits.end(), [](const Piece& a, const Piece& b) {
                    return a.top < b.top;
                })->top;
    count.bottom = nearest->bottom;
    return count;
}

std::optional<MeasureRestBar> FindMeasureRestBar(RecognitionContext& ctx, std::int32_t staff, std::int32_t left,
                                                 std::int32_t right) {
    const auto sp = [&](std::int32_t percent) { return StaffPercent(ctx, staff, percent); };
    // The columns whose run through the middle line has the bar's height and middle, in stretches.
    std::vector<std::vector<Column>> stretches;
    for (std::int32_t x = left + 1; x < right; ++x) {
        const std::int32_t mid = StaffMiddleAt(ctx, staff, x);
        if (!ink(ctx, x, mid)) continue;
        const Column c = runAt(ctx, x, mid, sp(kReach));
        const std::int32_t height = c.bottom - c.top + 1;
        if (height < sp(kThinnest) || height > sp(kThickest) ||
            std::abs(c.top + c.bottom - 2 * mid) > 2 * sp(kOffCentre))
            continue;
        if (stretches.empty() || x - stretches.back().back().x > sp(kBreak) + 1) stretches.emplace_back();
        stretches.back().push_back(c);
    }
    if (stretches.empty()) return std::nullopt;
    const std::vector<Column>& best = *std::max_element(
        stretches.begin(), stretches.end(),
        [](const auto& a, const auto& b) { return a.back().x - a.front().x < b.back().x - b.front().x; });
    MeasureRestBar bar;
    bar.left = best.front().x;
    bar.right = best.back().x;
    if (bar.right - bar.left + 1 < sp(kShortest)) return std::nullopt;
    std::vector<std::int32_t> tops, bottoms;
    for (const Column& c : best) tops.push_back(c.top), bottoms.push_back(c.bottom);
    bar.top = median(tops);
    bar.bottom = median(bottoms);
    // Flat and solid: a slanted beam's edges leave their medians towards its ends.
    std::size_t even = 0;
    for (const Column& c : best)
        if (std::abs(c.top - bar.top) <= sp(kEdge) && std::abs(c.bottom - bar.bottom) <= sp(kEdge)) ++even;
    if (even * 100 < best.size() * static_cast<std::size_t>(kEdgeShare)) return std::nullopt;
    // No stem leaves it.
    const std::int32_t from = std::max(left + 1, bar.left - sp(kStemSide)),
                       to = std::min(right - 1, bar.right + sp(kStemSide));
    for (const std::int32_t side : {-1, 1}) {
        std::int32_t inked = 0;
        for (std::int32_t x = from; x <= to; ++x)
            if (ink(ctx, x, StaffMiddleAt(ctx, staff, x) + side * sp(kStemRow))) ++inked;
        if (inked * 100 > (to - from + 1) * kStemInk) return std::nullopt;
    }
    bar.count = ReadRestCount(ctx, staff, bar.left, bar.right, left, right);
    return bar;
}

}  // namespace recognition
