#include "recognition/graph/other_symbol_recognition.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "platform/core/rounding.h"
#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/frame/stage_helpers.h"
#include "recognition/graph/other_symbol_codes.h"
#include "recognition/graph/symbol_regions.h"
#include "recognition/graph/trial_pass.h"
#include "recognition/heads/note_heads.h"
#include "recognition/heads/wide_distance.h"
#include "recognition/page/packed_bits.h"
#include "recognition/staff/staff_connections.h"
#include "recognition/strokes/stems.h"

namespace recognition {

namespace {

// Component search of step 89.
constexpr std::int32_t kComponentMaxWidth = 500;
constexpr std::int32_t kComponentMaxHeight = 900;
constexpr std::int32_t kComponentRunLimit = 1600;
constexpr std::int32_t kThinPercent = 8;          // of the page spacing: thinner or lower components are noise
constexpr double kSmallAreaFactor = 1.73;         // small components need (1.73 s)^2 / 100 pixels

// Cluster canvas and clustering.
constexpr std::int32_t kCanvasWidthPercent = 600;    // of the largest staff spacing
constexpr std::int32_t kCanvasHeightPercent = 1000;
constexpr std::int32_t kGapCellsPerSpacing = 5;
constexpr std::int32_t kGapMaxColumns = 30;
constexpr std::int32_t kGapMaxRows = 50;
// A treble clef is about 7.5 spacings high; an unclassified image above kClefWithEightSpacings is tried as
// a clef with its small 8 attached, cut kEightCutFirst to kEightCutLast spacings above its bottom.
constexpr double kClefWithEightSpacings = 8.0;
constexpr double kEightCutFirst = 0.6;
constexpr double kEightCutLast = 1.5;
constexpr double kEightCutStep = 0.1;
constexpr std::int32_t kGapCap = 7;
constexpr std::int32_t kClusterCellHint = 8;
constexpr std::int32_t kMaxSharingCandidates = 20;

// Classification.
constexpr std::int32_t kFlagDistanceBonus = 300;
constexpr std::int32_t kKeptMargin = 300;  // templates kept up to threshold + this before the flag count
// Every flag leaves the stem: a flag counted after the first has ink within kFlagRootColumns spacings of the
// image's stem side, on its line within kFlagRootRows spacings.
constexpr double kFlagRootColumns = 0.25;
constexpr double kFlagRootRows = 0.25;
constexpr std::int32_t kQualityFloor = 1500;
constexpr std::int32_t kEmptyQuality = 1400;
constexpr std::int32_t kRejectedQuality = 50000;
constexpr std::int32_t kFeatureLimit = 499;  // largest side the feature code takes
// Half spacings an image's longer side reaches before its sides may fall short of a template's size ranges
// by a fraction of a pixel.
constexpr std::int64_t kSizeAllowanceFromSpacings = 3;
constexpr std::int32_t kRestOverJunk = 250;  // quality a rest on its line or staff may lose to a junk class
// Share of a half or whole rest's usual row width that its row next to the free edge holds at least (the edge
// row itself is ragged on scans).
constexpr double kRestBlockEdgeRow = 0.75;
// A rest cut by the other voice's head (see readRestUnderHead): the image's width and height in spacings, the
// share of its columns the head spans, the spacings of paper the head's box (a spacing tall about its centre)
// may leave between it and the image's edge, the distance the rest's template may reach (of the threshold), and
// the spacings right of an accidental its head stands within.
constexpr std::array<double, 2> kRestUnderHeadWidth = {0.6, 1.4};
constexpr std::array<double, 2> kRestUnderHeadHeight = {1.1, 3.2};
constexpr double kRestUnderHeadOverlap = 0.6;
constexpr double kRestUnderHeadGap = 0.15;
constexpr double kRestUnderHeadReach = 1.35;
// A rest cut in two by the other voice's head across its middle (see restPiecesAcrossHead): the height of the two
// pieces together in spacings, from an eighth rest's to a quarter rest's, and the gap in spacings a piece may
// leave to the head's expected edge (a head is drawn a little taller than a spacing).
constexpr std::array<double, 2> kRestAcrossHeadHeight = {1.6, 3.4};
constexpr double kRestAcrossHeadGap = 0.3;
constexpr double kAccidentalHeadReach = 1.5;
// An eighth rest cut by a head across its stroke (see eighthRestAcrossHead), in spacings: the height of what is
// left, of the blank band the head leaves, of the ball (also its width) and of the stroke's foot, the widest row
// of the foot, and the share of the ball's box that is ink.
constexpr std::array<double, 2> kEighthAcrossHeight = {1.5, 2.3};
constexpr std::array<double, 2> kEighthAcrossBand = {0.6, 1.4};
constexpr std::array<double, 2> kEighthBallSize = {0.4, 0.8};
constexpr std::array<double, 2> kEighthFootHeight = {0.2, 0.8};
constexpr double kEighthStrokeWidth = 0.4;
constexpr double kEighthBallFill = 0.45;
// A 16th rest under a head that hides its top hook (see readRestHookUnderHead), in spacings: the least height of
// what is left (an eighth rest is about 1.75 spacings tall) and the least run of its stroke over the ball left.
constexpr double kHookUnderHeadHeight = 1.6;
constexpr double kHookRise = 0.08;
// Spacings no accidental reaches (a sharp or natural stands about three and a half): taller ink is a bar line
// with a tie piece at its foot (a flat's stem and bowl) or two bars close together (a natural's strokes).
constexpr double kTallestAccidental = 3.75;
// A natural's left upright stops at its lower cross bar and its right one starts at its upper bar, a little
// over half a spacing short of the sign's ends (this share of its height or more); a sharp's uprights both run
// past both bars.
constexpr double kNaturalStrokeEnd = 0.12;
constexpr double kUprightShare = 0.45;  // of the rows: a column inked over more holds an upright
constexpr std::int32_t kDoubleFlatCode = 73;
constexpr std::int32_t kDoubleSharpCode = 74;
constexpr std::int32_t kStaccatoCode = 50;
// An image at least this many spacings wide whose best fit is worse than kSplitPoorQuality may be two
// symbols side by side.
constexpr double kSplitMinWidth = 1.3;
constexpr std::int32_t kSplitPoorQuality = 512;
constexpr std::size_t kSplitCuts = 3;
// The fit the two parts of a cut may both reach when they read as the same flat or sharp (see splitSideBySide).
constexpr std::int32_t kSplitSignPairQuality = 1152;
constexpr std::int32_t kSplitDepth = 1;  // a part may be cut once more: up to four symbols in one region
// Falling stems' flags the templates miss (see risesFromFallingStemEnd): the image's size in spacings, how far
// the stem's foot may lie from the image's lower left corner (spacings left, right, above and below: the
// flag's lowest rows lie along the stem and are taken with it), the columns from the image's left the flag's
// lowest rows reach, and the share of the image's box that is ink.
constexpr double kRisingFlagMinWidth = 0.55;
constexpr double kRisingFlagMaxWidth = 1.3;
constexpr double kRisingFlagMinHeight = 1.0;
constexpr double kRisingFlagMaxHeight = 2.4;
constexpr double kStemEndReachLeft = 0.5;
constexpr double kStemEndReachRight = 0.2;
constexpr double kStemEndReachAbove = 0.3;
constexpr double kStemEndReachBelow = 0.8;
// Spacings around a flag's image in which the end of its stem is looked for.
constexpr double kFlagStemReach = 0.5;
constexpr double kRisingFlagFootColumns = 0.25;
constexpr std::int64_t kRisingFlagMinInkPercent = 20;
constexpr std::int64_t kRisingFlagMaxInkPercent = 65;
// An image no taller than this many spacings and at least one and a half times as wide as tall may be the two
// dots of a double-dotted note, touching on a blurred scan: it is cut only into two dots.
constexpr double kDotPairHeight = 0.7;
// An accidental in brackets (a cautionary sign) whose bracket touches it: the image is at least this many
// spacings tall and kBracketedWidth wide, and the bracket cut from it at most kBracketWidth wide.
constexpr double kBracketedHeight = 2.0;
constexpr double kBracketedWidth = 0.8;
constexpr double kBracketWidth = 0.4;
// A tie or slur whose end runs into the accidental of the next note joins the sign's ink as a thin stroke out of
// its side: columns at the image's left or right edge whose ink spans at most kStrokeEndHeight spacings, at
// least kStrokeEndWidth spacings of them.
constexpr double kStrokeEndHeight = 0.3;
constexpr double kStrokeEndWidth = 0.2;
// Empty rows (percent of the page spacing) that part a doubtful bar line's ink into strokes of their own: a
// printed stroke keeps its ink where a staff line crosses it, so no scan breaks one over so many rows.
constexpr std::int32_t kBarInkGapPercent = 50;

bool smallTerminalCode(std::int32_t code) { return code == kCodeDot || code == 49 || code == kCodeBarMark; }

struct Box {
    std::int32_t top = INT32_MAX, left = INT32_MAX, bottom = INT32_MIN, right = INT32_MIN;  // exclusive ends
    void add(const SymbolRegion& r) {
        top = std::min(top, r.top), left = std::min(left, r.left);
        bottom = std::max(bottom, r.top + r.height), right = std::max(right, r.left + r.width);
    }
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
};

Box boxOf(const RecognitionContext& ctx, std::span<const std::int32_t> members) {
    Box b;
    for (std::int32_t m : members) b.add(SymbolRegionAt(ctx, m));
    return b;
}

// A rest of one voice printed in the column of the other voice's note with the note's head across its middle (a
// quarter rest lowered or raised to the head) is cut in two when the head is taken: a piece over the head and a
// piece under it, each too small to read. Whether the boxes a (over) and b
// (under) are such pieces: both across the columns of one head of a staff, a touching the head's top and b its
// bottom, and the two together of a rest's width and of an eighth to a quarter rest's height.
bool restPiecesAcrossHead(const RecognitionContext& ctx, const Box& a, const Box& b) {
    // A head is about a spacing tall: pieces farther apart, or in no common column, hold none between them.
    const double page = ctx.PageSpacing / 1024.0;
    if (a.bottom > b.top || b.top - a.bottom > 2 * page || std::min(a.right, b.right) <= std::max(a.left, b.left))
        return false;
    Box both = a;
    both.top = std::min(a.top, b.top), both.left = std::min(a.left, b.left);
    both.bottom = std::max(a.bottom, b.bottom), both.right = std::max(a.right, b.right);
    for (const NoteHead& head : ctx.noteHeads.heads) {
        if (head.staff < 0 || head.staff >= StaffCount(ctx)) continue;
        const double d = StaffAt(ctx, head.staff).Spacing / 1024.0;
        if (both.width() < kRestUnderHeadWidth[0] * d || both.width() > kRestUnderHeadWidth[1] * d ||
            both.height() < kRestAcrossHeadHeight[0] * d || both.height() > kRestAcrossHeadHeight[1] * d)
            continue;
        const auto across = [&](const Box& piece) {
            const std::int32_t overlap = std::min(head.right + 1, piece.right) - std::max(head.left, piece.left);
            return overlap >= kRestUnderHeadOverlap * piece.width();
        };
        if (!across(a) || !across(b)) continue;
        const double headTop = head.y - 0.5 * d, headBottom = head.y + 0.5 * d;
        if (a.bottom >= headTop - kRestAcrossHeadGap * d && a.bottom <= headTop + 0.5 * d &&
            b.top <= headBottom + kRestAcrossHeadGap * d && b.top >= headBottom - 0.5 * d)
            return true;
    }
    return false;
}

// Largest staff spacing of the page, 22.10.
std::int32_t largestSpacing(const RecognitionContext& ctx) {
    std::int32_t best = ctx.PageSpacing;
    for (std::int32_t i = 0; i < StaffCount(ctx); ++i) best = std::max(best, StaffAt(ctx, i).Spacing);
    return best;
}

double staffSpacingAt(const RecognitionContext& ctx, std::int32_t y, std::int32_t x) {
    if (StaffCount(ctx) == 0) return ctx.PageSpacing / 1024.0;
    return StaffAt(ctx, NearestStaff(ctx, y, x)).Spacing / 1024.0;
}

// The staff nearest to an image's middle (image.top + height / 2, image.left + width / 2), its spacing
// (the page's without staves) and its lines at the middle column: the classification, its validation and
// the cost of a subset all look at the same point.
struct StaffPlace {
    std::int32_t staff = -1;  // -1 on a page without staves
    std::int32_t spacingFx = 0;
    std::int32_t lineThickness = 0;
    std::array<std::int32_t, 5> lines{};
    double spacing() const { return spacingFx / 1024.0; }
};

StaffPlace staffPlaceOf(const RecognitionContext& ctx, const SymbolImage& image) {
    StaffPlace place;
    place.spacingFx = ctx.PageSpacing;
    if (StaffCount(ctx) == 0) return place;
    const std::int32_t mx = image.left + image.width / 2, my = image.top + image.height / 2;
    place.staff = NearestStaff(ctx, my, mx);
    place.spacingFx = StaffAt(ctx, place.staff).Spacing;
    place.lineThickness = StaffAt(ctx, place.staff).LineThickness;
    for (std::int32_t l = 0; l < 5; ++l) place.lines[at(l)] = StaffLineAt(ctx, place.staff, mx, l);
    return place;
}

bool isFlagFamilyOne(std::int32_t code) { return code == 41 || code == 42 || code == 68 || code == 69; }
bool isFlagFamilyTwo(std::int32_t code) { return code == 43 || code == 44 || code == 70 || code == 71; }
std::int32_t flagCode(bool secondFamily, std::int32_t flags) {
    constexpr std::array<std::int32_t, 4> first = {41, 42, 68, 69}, second = {43, 44, 70, 71};
    return (secondFamily ? second : first)[at(std::clamp(flags, 1, 4) - 1)];
}

constexpr std::int32_t kCodeUpperThree = 403, kCodeUpperNine = 409;
bool upperDigit(std::int32_t code) { return inRange(code, 402, 407) || code == 409 || code == 412; }
bool lowerDigit(std::int32_t code) { return code == 402 || code == 404 || code == 408 || code == 416; }
bool loneDigit(std::int32_t code) { return inRange(code, 402, 409) || code == 412 || code == 416; }

// The image cut to its ink.
SymbolImage cropToInk(const SymbolImage& image, std::int32_t rowBegin, std::int32_t rowEnd) {
    std::int32_t top = INT32_MAX, bottom = -1, left = INT32_MAX, right = -1;
    for (std::int32_t r = rowBegin; r < rowEnd; ++r) {
        // The row's first and last ink.
        std::int32_t first = 0, last = image.width - 1;
        while (first < image.width && !image.black(r, first)) ++first;
        if (first == image.width) continue;
        while (!image.black(r, last)) --last;
        top = std::min(top, r), bottom = r, left = std::min(left, first), right = std::max(right, last);
    }
    SymbolImage out;
    if (bottom < 0) return out;
    out.top = image.top + top;
    out.left = image.left + left;
    out.height = bottom - top + 1;
    out.width = right - left + 1;
    out.pixels.resize(static_cast<std::size_t>(out.height) * static_cast<std::size_t>(out.width));
    for (std::int32_t r = 0; r < out.height; ++r) {
        const std::uint8_t* from = image.pixels.data() + at(top + r) * at(image.width) + at(left);
        std::uint8_t* to = out.pixels.data() + at(r) * at(out.width);
        std::int32_t c = 0;
        for (; c + 8 <= out.width; c += 8) {  // eight pixels to a word: 1 for every byte that is not 0
            constexpr std::uint64_t kLowSeven = 0x7f7f7f7f7f7f7f7fULL, kLowBits = 0x0101010101010101ULL;
            std::uint64_t v;
            std::memcpy(&v, from + c, sizeof v);
            v = ((((v & kLowSeven) + kLowSeven) | v) >> 7) & kLowBits;
            std::memcpy(to + c, &v, sizeof v);
        }
        for (; c < out.width; ++c) to[c] = from[c] != 0 ? 1 : 0;
    }
    return out;
}

struct Candidate {
    std::int32_t distance;
    std::int32_t code;
};

// Table A decoded once per page: the classification reads a record per fitting template and image.
struct SymbolTemplate {
    OtherSymbolTemplate record;
    bool classesInside = false;  // every weight class inside the cost table: the distance may stop early
    bool wideMade = false;       // classes inside and the cost rows fitted: the distance is summed from wide
    WideTemplate wide;
};
using SymbolTemplates = std::vector<SymbolTemplate>;

SymbolTemplates readSymbolTemplates(const RecognitionContext& ctx) {
    SymbolTemplates table(at(OtherSymbolTemplateCount(ctx)));
    for (std::size_t i = 0; i < table.size(); ++i) {
        SymbolTemplate& t = table[i];
        t.record = OtherSymbolTemplateAt(ctx, static_cast<std::int32_t>(i));
        t.classesInside = WeightClassesInside(static_cast<std::int32_t>(kShapeFeatureBytes), t.record.feature.data());
        t.wideMade = t.classesInside && WideDistanceUsable(ctx.shapeTables.linearCost);
        if (t.wideMade)
            t.wide = MakeWideTemplate(ctx.shapeTables.linearCost, kShapeFeatureBytes, t.record.feature.data());
    }
    return table;
}

// A clef stands at its kind's height (ClefHeightOffset). A clef change inside a staff is printed smaller, and on a
// blurred scan its distance to the clef templates passes their threshold while pieces of its ink pass as other symbols;
// an image that stands at a clef kind's height is weighed against that kind's templates with an allowance on the
// distance.
constexpr std::int32_t kPlacedClefAllowance = 800;
constexpr double kClefPlacementTolerance = 0.3;  // spacings between the box and the kind's height
constexpr double kTimeSignPlacementTolerance = 0.3;  // spacings between a time sign's centre and the middle line
constexpr std::int32_t kTimeSignQuality = 700;       // the poorest fit of a time sign kept whole
// A clef change is printed smaller than a staff's opening clef, at cue size, by as much as engravers choose:
// its proportions to the staff's spacing are farther from the clef templates than its shape. An image at a
// clef kind's height has its proportions weighed against that kind's templates also as if the staff's spacing
// were each of these fractions of itself, and the nearest counts.
constexpr std::array<double, 3> kClefChangeSizes = {0.7, 0.8, 0.9};

// Ink spreads by about the same pixels around every stroke, whatever the symbol's size: on a heavy scan a clef
// change, printed smaller with thinner strokes, fills its loops and thickens its strokes by a larger share of its
// size than an opening clef does. An image at a clef kind's height is also weighed against that kind's templates
// with its ink thinned by a pixel on every side, and the nearer of the two counts.
std::vector<std::uint8_t> thinnedInk(const SymbolImage& image) {
    std::vector<std::uint8_t> out(image.pixels.size(), 0);
    for (std::int32_t r = 1; r + 1 < image.height; ++r)
        for (std::int32_t c = 1; c + 1 < image.width; ++c)
            out[static_cast<std::size_t>(r) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(c)] =
                image.black(r, c) && image.black(r - 1, c) && image.black(r + 1, c) && image.black(r, c - 1) &&
                        image.black(r, c + 1)
                    ? 1
                    : 0;
    return out;
}

std::int32_t placedClefAllowance(const SymbolImage& image, const StaffPlace* place, std::int32_t code) {
    if (place == nullptr || place->staff < 0 || !inRange(code, 58, 60) || place->spacingFx <= 0) return 0;
    const double top = (image.top - place->lines[2]) / place->spacing();
    const double bottom = (image.top + image.height - place->lines[2]) / place->spacing();
    return ClefHeightOffset(code, top, bottom) <= kClefPlacementTolerance ? kPlacedClefAllowance : 0;
}

// An alto clef opens with its thick stroke the height of the clef at its left edge, a thin stroke beside it.
// A bar line is a thin stroke: a double bar line with a time signature after it stands at the middle line,
// as an alto clef does, and its digits' curves are near the clef's C-shaped halves, but its first stroke is
// thin. Whether the image's first column that ink crosses from top to bottom (all but a quarter of its rows)
// lies in its left quarter and starts a stroke a third of a spacing wide or wider.
bool opensWithThickStroke(const SymbolImage& image, std::int32_t spacingFx) {
    const auto full = [&](std::int32_t c) {
        std::int32_t ink = 0;
        for (std::int32_t r = 0; r < image.height; ++r) ink += image.black(r, c) ? 1 : 0;
        return 4 * ink >= 3 * image.height;
    };
    std::int32_t first = 0;
    while (first < image.width && 4 * first < image.width && !full(first)) ++first;
    if (first >= image.width || 4 * first >= image.width) return false;
    std::int32_t last = first;
    while (last + 1 < image.width && full(last + 1)) ++last;
    return static_cast<std::int64_t>(last - first + 1) * 1024 * 3 >= spacingFx;
}

// Whether the template kind's size ranges take the image's sides, a side short of its range by less than a
// pixel taken as reaching it: the image is ink cut at the page's threshold, which trims the faint edges of
// thin strokes to whole pixels, and on small staves a fraction of a pixel is a large share of a narrow
// symbol (a flag is about two thirds of a spacing wide). Images within a spacing and a half each way (dots,
// staccato and tenuto marks, the dots of a repeat sign) are told apart from each other and from junk by
// their size and are held to the ranges exactly.
bool templateSizeFitsInPixels(const RecognitionContext& ctx, std::int32_t width, std::int32_t spacingFx, std::int32_t kind,
                              std::int32_t height) {
    if (TemplateSizeFits(ctx, width, spacingFx, kind, height)) return true;
    const std::int64_t longer = std::max(width, height);
    if (2 * longer * 1024 < kSizeAllowanceFromSpacings * static_cast<std::int64_t>(spacingFx)) return false;
    const TemplateSizeEntry& e = ctx.TemplateSizeTable[at(kind)];
    const std::int64_t widen = kind >= 2 && kind <= 4 ? 4 : 0;
    const auto inside = [&](std::int64_t side, std::int32_t low, std::int32_t high) {
        const std::int64_t b = spacingFx;
        return (side + widen + 1) * 102400 > b * low && (side + widen) * 102400 <= b * high;
    };
    return inside(width, e.firstMin, e.firstMax) && inside(height, e.secondMin, e.secondMax);
}

// Steps 2 to 4 of the classification: template distances, flag counts, the best distinct codes.
// spacingFx: the spacing of the staff nearest to the image's middle; place, where given, the staff the
// image stands in, for the allowance of clefs at their height.
SymbolClassification classifyWhole(RecognitionContext& ctx, const SymbolTemplates& templates, const SymbolImage& image,
                                   std::int32_t spacingFx, const StaffPlace* place = nullptr) {
    SymbolClassification result;
    if (image.width <= 0 || image.height <= 0 || image.width > kFeatureLimit || image.height > kFeatureLimit) return result;
    const auto count = static_cast<std::int32_t>(templates.size());
    EngineCheck(count > 0, "no symbol templates");
    // Only templates of the image's size are compared; without one the features are not needed. The image's
    // sides may fall short of the ranges by a fraction of a pixel.
    std::vector<std::int32_t> fitting;
    for (std::int32_t i = 0; i < count; ++i)
        if (templateSizeFitsInPixels(ctx, image.width, spacingFx, kFirstSymbolSizeKind + i, image.height))
            fitting.push_back(i);
    if (fitting.empty()) return result;
    std::array<std::uint8_t, kWideFeatures> vector{};  // the features, then zeros up to a whole register
    HeadFeatures(ctx, image.width, image.pixels.data(), image.height, vector.data());
    std::array<std::uint8_t, 4> proportion{};
    ProportionFeature(image.width, proportion.data(), image.height, spacingFx);
    // The proportions at the sizes of a clef change, made for the first clef template the allowance reaches.
    std::array<std::array<std::uint8_t, 4>, kClefChangeSizes.size()> changeProportions{};
    bool changeProportionsMade = false;
    std::array<std::uint8_t, kWideFeatures> thinned{};  // the features of the image's ink thinned, once asked
    bool thinnedMade = false;
    std::vector<Candidate> kept;
    std::int32_t flagsFirst = -1, flagsSecond = -1;
    std::int32_t thickFirstStroke = -1;  // whether the image opens with an alto clef's stroke, once asked
    for (const std::int32_t i : fitting) {
        const OtherSymbolTemplate& t = templates[at(i)].record;
        if (t.code == kCodeAltoClef) {
            if (thickFirstStroke < 0) thickFirstStroke = opensWithThickStroke(image, spacingFx) ? 1 : 0;
            if (thickFirstStroke == 0) continue;
        }
        const std::int32_t allowance = placedClefAllowance(image, place, t.code);
        const std::int32_t limit = SymbolThreshold(t.code) + kKeptMargin + allowance;
        std::int32_t d = kSymbolProportionWeight * ShapeDistance(ctx, 4, proportion.data(), t.proportion.data());
        if (allowance > 0 && !changeProportionsMade) {
            for (std::size_t k = 0; k < kClefChangeSizes.size(); ++k)
                ProportionFeature(image.width, changeProportions[k].data(), image.height,
                                  static_cast<std::int32_t>(std::lround(kClefChangeSizes[k] * spacingFx)));
            changeProportionsMade = true;
        }
        if (allowance > 0)
            for (const auto& change : changeProportions)
                d = std::min(d, kSymbolProportionWeight * ShapeDistance(ctx, 4, change.data(), t.proportion.data()));
        // Most templates are far: their distance stops once it passes the limit.
        const auto shapeDistance = [&](const std::uint8_t* features) {
            return templates[at(i)].wideMade ? WideBoundedDistance(templates[at(i)].wide, features, limit - d)
                   : templates[at(i)].classesInside
                       ? BoundedShapeDistance(ctx.shapeTables.cost.data(),
                                              static_cast<std::int32_t>(kShapeFeatureBytes), features, t.feature.data(),
                                              limit - d)
                       : ShapeDistance(ctx, static_cast<std::int32_t>(kShapeFeatureBytes), features, t.feature.data());
        };
        std::int32_t shape = shapeDistance(vector.data());
        if (allowance > 0) {
            if (!thinnedMade) {
                const std::vector<std::uint8_t> ink = thinnedInk(image);
                HeadFeatures(ctx, image.width, ink.data(), image.height, thinned.data());
                thinnedMade = true;
            }
            shape = std::min(shape, shapeDistance(thinned.data()));
        }
        d += shape;
        if (d > limit) continue;
        d = std::max(0, d - allowance);
        std::int32_t code = t.code;
        if (isFlagFamilyOne(code) || isFlagFamilyTwo(code)) {
            const bool second = isFlagFamilyTwo(code);
            std::int32_t& flags = second ? flagsSecond : flagsFirst;
            if (flags < 0) flags = CountFlags(image, spacingFx / 1024.0, second);
            code = flagCode(second, flags);
            d = std::max(0, d - kFlagDistanceBonus);
        }
        kept.push_back({d, code});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    for (const Candidate& k : kept) {
        if (result.count == kMaxClassifications) break;
        if (k.distance >= SymbolThreshold(k.code)) continue;
        bool seen = false;
        for (std::int32_t j = 0; j < result.count; ++j) seen = seen || result.code[at(j)] == k.code;
        if (seen) continue;
        const std::int32_t h = smallTerminalCode(k.code) ? 3200 : 3700;
        result.code[at(result.count)] = k.code;
        result.quality[at(result.count)] = static_cast<std::int32_t>(
            platform::divRoundHalfAway(static_cast<std::int64_t>(std::max(k.distance - kQualityFloor, 0)) * 1024, h - kQualityFloor));
        ++result.count;
    }
    return result;
}

// Reference row of the image for its best code.
std::int32_t anchorOf(const SymbolImage& image, const StaffPlace& place, const SymbolClassification& result) {
    const std::int32_t middle = image.top + image.height / 2;
    const double s = place.spacing();
    for (std::int32_t i = 0; i < result.count; ++i) {
        const std::int32_t code = result.code[at(i)];
        if (code == kCodeFlat || code == 73) {
            // Flats: the centroid of the bowl, the lowest 1.5 spacings, right two thirds of the columns.
            const std::int32_t firstRow = std::max(0, image.height - static_cast<std::int32_t>(std::lround(1.5 * s)));
            const std::int32_t firstColumn = image.width / 3, cap = std::max(1, image.width / 4);
            std::int64_t sum = 0, weight = 0;
            for (std::int32_t r = firstRow; r < image.height; ++r) {
                std::int32_t ink = 0;
                for (std::int32_t c = firstColumn; c < image.width; ++c) ink += image.black(r, c) ? 1 : 0;
                ink = std::min(ink, cap);
                sum += static_cast<std::int64_t>(ink) * r;
                weight += ink;
            }
            if (weight == 0) return image.top + image.height - static_cast<std::int32_t>(std::lround(0.7 * s));
            return image.top + static_cast<std::int32_t>(platform::divRoundHalfAway(sum, weight));
        }
        if (code == kCodeSharp || code == kCodeNatural || code == 74 || code == 102) {
            std::int64_t sum = 0, weight = 0;
            for (std::int32_t r = 0; r < image.height; ++r)
                for (std::int32_t c = 0; c < image.width; ++c)
                    if (image.black(r, c)) sum += r, ++weight;
            if (weight == 0) return middle;
            return image.top + static_cast<std::int32_t>(platform::divRoundHalfAway(sum, weight));
        }
    }
    return middle;
}

// The gap grid: cells of a fifth of the page spacing, larger when the box needs more than 30 x 50 cells.
std::int32_t gapCellFx(const RecognitionContext& ctx, const Box& box) {
    std::int64_t cell = std::max<std::int64_t>(1, ctx.PageSpacing / kGapCellsPerSpacing);
    const std::int64_t w = static_cast<std::int64_t>(box.width()) * 1024, h = static_cast<std::int64_t>(box.height()) * 1024;
    cell = std::max(cell, (w + kGapMaxColumns - 1) / kGapMaxColumns);
    cell = std::max(cell, (h + kGapMaxRows - 1) / kGapMaxRows);
    return static_cast<std::int32_t>(cell);
}

std::int32_t gapTerm(std::int32_t g) {
    if (g >= kGapCap) return 0;
    return 4194304 / ((2 * g + 1) * (2 * g + 1));
}

std::int32_t gapMeasureOfSum(std::int64_t sum) {
    const std::int64_t root = sum == 0 ? 1 : std::max<std::int64_t>(1, std::llround(std::sqrt(static_cast<double>(sum))));
    return static_cast<std::int32_t>(platform::divRoundHalfAway(102400, root));
}

// The cells of one side of the gap grid: bit c of row r is cell (r, c).
using GapCells = std::array<std::uint32_t, kGapMaxRows>;
static_assert(kGapMaxColumns <= 32);

// The gap grid over a box: cell edges rows y0..y1 and columns x0..x1 (inclusive); a cell is sampled at its
// four corners.
struct GapGrid {
    std::int32_t rows = 0, columns = 0;
    std::array<std::int32_t, kGapMaxRows> rowTop{}, rowBottom{};
    std::array<std::int32_t, kGapMaxColumns> columnLeft{}, columnRight{};

    GapGrid(const RecognitionContext& ctx, const Box& box) {
        const std::int64_t cell = gapCellFx(ctx, box);
        columns = static_cast<std::int32_t>((static_cast<std::int64_t>(box.width()) * 1024 + cell - 1) / cell);
        rows = static_cast<std::int32_t>((static_cast<std::int64_t>(box.height()) * 1024 + cell - 1) / cell);
        EngineCheck(columns <= kGapMaxColumns && rows <= kGapMaxRows, "gap grid too large");
        for (std::int32_t r = 0; r < rows; ++r) {
            rowTop[at(r)] = box.top + static_cast<std::int32_t>((r * cell) >> 10);
            rowBottom[at(r)] = std::max(rowTop[at(r)], box.top + static_cast<std::int32_t>((((r + 1) * cell) >> 10)) - 1);
        }
        for (std::int32_t c = 0; c < columns; ++c) {
            columnLeft[at(c)] = box.left + static_cast<std::int32_t>((c * cell) >> 10);
            columnRight[at(c)] =
                std::max(columnLeft[at(c)], box.left + static_cast<std::int32_t>((((c + 1) * cell) >> 10)) - 1);
        }
    }

    // The cells whose edges reach the pixel range [from, to] (inclusive): first and last, first > last when none.
    // Cell edges grow with the index.
    static std::pair<std::int32_t, std::int32_t> reaching(const std::int32_t* lo, const std::int32_t* hi, std::int32_t n,
                                                          std::int32_t from, std::int32_t to) {
        std::int32_t first = 0;
        while (first < n && hi[first] < from) ++first;
        std::int32_t last = first - 1;
        while (last + 1 < n && lo[last + 1] <= to) ++last;
        return {first, last};
    }
    std::pair<std::int32_t, std::int32_t> rowsOf(const Box& b) const {
        return reaching(rowTop.data(), rowBottom.data(), rows, b.top, b.bottom - 1);
    }
    std::pair<std::int32_t, std::int32_t> columnsOf(const Box& b) const {
        return reaching(columnLeft.data(), columnRight.data(), columns, b.left, b.right - 1);
    }

    // Adds the cells with a corner on the region's ink; only the cells its box reaches are looked at.
    void mark(const SymbolRegion& region, GapCells& cells) const {
        Box b;
        b.add(region);
        const auto [r0, r1] = rowsOf(b);
        const auto [c0, c1] = columnsOf(b);
        auto inside = [](std::int32_t v, std::int32_t size) { return v >= 0 && v < size; };
        for (std::int32_t r = r0; r <= r1; ++r) {
            std::uint32_t bits = cells[at(r)];
            const std::int32_t top = rowTop[at(r)] - region.top, bottom = rowBottom[at(r)] - region.top;
            const bool topInside = inside(top, region.height), bottomInside = inside(bottom, region.height);
            if (!topInside && !bottomInside) continue;
            for (std::int32_t c = c0; c <= c1; ++c) {
                if (bits & (1u << c)) continue;
                const std::int32_t left = columnLeft[at(c)] - region.left, right = columnRight[at(c)] - region.left;
                const bool leftInside = inside(left, region.width), rightInside = inside(right, region.width);
                auto inkAt = [&](bool rowInside, std::int32_t row) {
                    return rowInside && ((leftInside && region.ink(row, left)) || (rightInside && region.ink(row, right)));
                };
                if (inkAt(topInside, top) || inkAt(bottomInside, bottom)) bits |= 1u << c;
            }
            cells[at(r)] = bits;
        }
    }
};

struct GapDirection {
    std::int32_t dr, dc;
    bool diagonal;
};
constexpr GapDirection kGapDirections[] = {{0, 1, false}, {1, 0, false}, {1, 1, true}, {1, -1, true}};

// The fewest steps in the direction from a cell of `from` to a cell of `to` along a line of cells, capped at
// kGapCap. Each step count looks at every row (no branch per row), with the column direction fixed.
template <std::int32_t Dc>
std::int32_t nearestStepAcross(const GapCells& from, const GapCells& to, std::int32_t rows, std::int32_t dr) {
    for (std::int32_t k = 1; k < kGapCap; ++k) {
        const std::int32_t last = rows - k * dr;
        std::uint32_t met = 0;
        for (std::int32_t r = 0; r < last; ++r) {
            const std::uint32_t f = from[at(r)];
            const std::uint32_t moved = Dc > 0 ? f << k : Dc < 0 ? f >> k : f;
            met |= moved & to[at(r + k * dr)];
        }
        if (met != 0) return k;
    }
    return kGapCap;
}

std::int32_t nearestStep(const GapCells& from, const GapCells& to, std::int32_t rows, const GapDirection& d) {
    if (d.dc > 0) return nearestStepAcross<1>(from, to, rows, d.dr);
    if (d.dc < 0) return nearestStepAcross<-1>(from, to, rows, d.dr);
    return nearestStepAcross<0>(from, to, rows, d.dr);
}

struct Subset {
    std::uint32_t mask = 0;
    Box box;
    std::int64_t area = 0;
    SymbolClassification result;
    std::int32_t anchor = 0;
    std::int32_t end = 0;  // one past the last page row of the ink the result explains
    double cost = 0;
    SymbolImage image;
};

// A cluster member's ink one byte per pixel (0 or 1), row after row over its box: a member joins many
// subsets, so its bits are unpacked once.
std::vector<std::uint8_t> unpackRegion(const SymbolRegion& r) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(r.height) * static_cast<std::size_t>(r.width));
    for (std::size_t bit = 0; bit < pixels.size(); ++bit)  // r.ink(y, x) is bit y * width + x
        pixels[bit] = static_cast<std::uint8_t>((r.bits[bit >> 5] >> (bit & 31)) & 1u);
    return pixels;
}

SymbolImage compose(const RecognitionContext& ctx, const std::vector<std::int32_t>& members,
                    const std::vector<std::vector<std::uint8_t>>& unpacked, std::uint32_t mask, Box& box) {
    box = Box{};
    for (std::size_t i = 0; i < members.size(); ++i)
        if (mask & (1u << i)) box.add(SymbolRegionAt(ctx, members[i]));
    SymbolImage image;
    image.top = box.top;
    image.left = box.left;
    image.height = box.height();
    image.width = box.width();
    image.pixels.assign(static_cast<std::size_t>(image.height) * static_cast<std::size_t>(image.width), 0);
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (!(mask & (1u << i))) continue;
        const SymbolRegion& r = SymbolRegionAt(ctx, members[i]);
        const std::uint8_t* in = unpacked[i].data();
        for (std::int32_t y = 0; y < r.height; ++y, in += r.width) {
            std::uint8_t* out = image.pixels.data() + at(r.top - box.top + y) * at(image.width) + at(r.left - box.left);
            std::int32_t x = 0;
            for (; x + 8 <= r.width; x += 8) {  // eight pixels to a word
                std::uint64_t to, from;
                std::memcpy(&to, out + x, sizeof to);
                std::memcpy(&from, in + x, sizeof from);
                to |= from;
                std::memcpy(out + x, &to, sizeof to);
            }
            for (; x < r.width; ++x) out[x] |= in[x];
        }
    }
    return image;
}

CandidateBitmap maskOf(const SymbolImage& image) {
    CandidateBitmap mask;
    mask.y = image.top;
    mask.x = image.left;
    mask.height = image.height;
    mask.width = image.width;
    mask.bits.assign(CandidateBitmap::wordsFor(image.height, image.width), 0);
    for (std::int32_t r = 0; r < image.height; ++r)
        for (std::int32_t c = 0; c < image.width; ++c)
            if (image.black(r, c)) {
                const std::int64_t i = static_cast<std::int64_t>(r) * image.width + c;
                mask.bits[static_cast<std::size_t>(i >> 5)] |= 1u << (i & 31);
            }
    return mask;
}

struct SharingCandidate {
    std::int32_t type, id;
};

std::vector<SharingCandidate> sharingCandidates(RecognitionContext& ctx, const Subset& subset) {
    const Box& b = subset.box;
    const double s = staffSpacingAt(ctx, (b.top + b.bottom) / 2, (b.left + b.right) / 2);
    auto px = [&](double spacings) { return static_cast<std::int32_t>(std::lround(spacings * s)); };
    const CandidateBitmap mask = maskOf(subset.image);
    std::vector<SharingCandidate> out;
    struct Query {
        std::int32_t kind, type;
        double left, right, up, down;
    };
    const Query queries[] = {
        {kEndpointHeadFirst, kNodeHead, 3, 0, 1, 1},
        {kEndpointBarTop, kNodeBarLine, 0.5, 0.5, 4, 0},
        {kEndpointStemFirst, kNodeStem, 1, 1, 10, 0},
        {kEndpointSlurStart, kNodeSlur, 4, 4, 10, 10},
    };
    std::vector<std::int32_t> found;
    for (const Query& q : queries) {
        FindEndpoints(ctx, found, q.kind, b.left - px(q.left), b.top - px(q.up), b.right + px(q.right), b.bottom + px(q.down));
        for (std::int32_t id : found) {
            if (static_cast<std::int32_t>(out.size()) >= kMaxSharingCandidates) return out;
            const std::int32_t node = LookupSymbolNode(ctx, q.type, id);
            if (node < 0 || SymbolNodeAt(ctx, node).dropped != 0) continue;
            Outline outline;
            CandidateOutline(ctx, q.type, id, outline);
            std::int64_t pixels = 0, inMask = 0;
            CountOutlineOverlap(ctx, outline, mask, pixels, inMask);
            if (inMask * 8 > pixels) out.push_back({q.type, id});
        }
    }
    return out;
}

void dropRegionCandidate(RecognitionContext& ctx, std::int32_t region) {
    const SymbolRegion& r = SymbolRegionAt(ctx, region);
    const std::int32_t node = LookupSymbolNode(ctx, r.type, r.id);
    if (node >= 0 && SymbolNodeAt(ctx, node).dropped == 0) DropSymbolNode(ctx, node, 1);
}

// Whether the head lies inside the box: its columns, and its middle row.
bool headInside(const RecognitionContext& ctx, std::int32_t head, const Box& b) {
    const NoteHead& h = NoteHeadAt(ctx, head);
    return h.left >= b.left && h.right <= b.right && h.y >= b.top && h.y < b.bottom;
}

void enterSubset(RecognitionContext& ctx, const Subset& subset) {
    if (subset.result.count == 0 || !inRange(subset.result.code[0], kNodeOtherFirst, kNodeOtherLast)) return;
    std::vector<SharingCandidate> sharing = sharingCandidates(ctx, subset);
    // A clef standing at its kind's height holds no note head: a head candidate inside its box is a loop of
    // its ink (a bass clef's upper curl reads as a whole head) and is dropped rather than weighed against the
    // clef, which a clef read with the allowance of a placed clef can lose.
    const std::int32_t first = subset.result.code[0];
    if (inRange(first, 58, 60)) {
        const StaffPlace place = staffPlaceOf(ctx, subset.image);
        if (placedClefAllowance(subset.image, &place, first) > 0)
            std::erase_if(sharing, [&](const SharingCandidate& c) {
                if (c.type != kNodeHead || !headInside(ctx, c.id, subset.box)) return false;
                const std::int32_t node = LookupSymbolNode(ctx, kNodeHead, c.id);
                if (node >= 0 && SymbolNodeAt(ctx, node).dropped == 0) DropSymbolNode(ctx, node, 1);
                return true;
            });
    }
    // The subset's anchor is the reference row of its first accidental reading: a flat's is the middle of its
    // bowl, a sharp's or natural's the middle of its ink. Ink read both as a flat and as a sharp (a heavy flat
    // on a rough scan, its bowl filled) gives the second reading its own row, so that it stands at its staff
    // position as that sign and can join a key signature beside the members read as it.
    const auto accidental = [](std::int32_t code) {
        return code == kCodeFlat || code == 73 || code == kCodeSharp || code == kCodeNatural || code == 74 ||
               code == 102;
    };
    const auto anchorIsFor = [&](std::int32_t code) {
        for (std::int32_t i = 0; i < subset.result.count; ++i)
            if (accidental(subset.result.code[at(i)])) return code == subset.result.code[at(i)];
        return true;
    };
    std::vector<std::int32_t> added;
    for (std::int32_t i = 0; i < subset.result.count; ++i) {
        const std::int32_t code = subset.result.code[at(i)];
        // Only symbol codes become nodes: any other code would be taken for another node type.
        if (!inRange(code, kNodeOtherFirst, kNodeOtherLast)) continue;
        const Box& b = subset.box;
        const std::int32_t bottom = subset.end > b.top ? std::min(b.bottom, subset.end) : b.bottom;
        std::int32_t reference = subset.anchor;
        if (accidental(code) && !anchorIsFor(code)) {
            SymbolClassification alone;
            alone.count = 1;
            alone.code[0] = code;
            alone.quality[0] = subset.result.quality[at(i)];
            reference = anchorOf(subset.image, staffPlaceOf(ctx, subset.image), alone);
        }
        const std::int32_t index =
            AddOtherSymbol(ctx, b.left, b.top, b.right - 1, bottom - 1, code, subset.result.quality[at(i)], reference);
        const std::int32_t node = AddSymbolNode(ctx, code, index);
        for (std::int32_t other : added) {
            AddSymbolEdge(ctx, node, kConflictCode, other, kConflictWeight);
            AddSymbolEdge(ctx, other, kConflictCode, node, kConflictWeight);
        }
        for (const SharingCandidate& c : sharing) {
            const std::int32_t target = FindSymbolNode(ctx, c.type, c.id);
            AddSymbolEdge(ctx, node, kConflictCode, target, kConflictWeight);
            AddSymbolEdge(ctx, target, kConflictCode, node, kConflictWeight);
        }
        added.push_back(node);
    }
}

}  // namespace

std::int32_t OpenRowsAboveTheMiddle(const SymbolImage& image) {
    std::int32_t run = 0, longest = 0;
    for (std::int32_t r = image.height / 6; 2 * r <= image.height; ++r) {
        bool ink = false;
        for (std::int32_t c = 0; 2 * c < image.width && !ink; ++c) ink = image.black(r, c);
        run = ink ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

// Whether ink stands in the image's left half above the longest run OpenRowsAboveTheMiddle measures: a 3's upper
// arm reaching left over its opening. A piece of a 9 without the left side of its bowl opens to the left from its top.
bool inkLeftAboveTheOpening(const SymbolImage& image) {
    std::int32_t run = 0, longest = 0, start = 0;
    for (std::int32_t r = image.height / 6; 2 * r <= image.height; ++r) {
        bool ink = false;
        for (std::int32_t c = 0; 2 * c < image.width && !ink; ++c) ink = image.black(r, c);
        run = ink ? 0 : run + 1;
        if (run > longest) longest = run, start = r - run + 1;
    }
    for (std::int32_t r = 0; r < start; ++r)
        for (std::int32_t c = 0; 2 * c < image.width; ++c)
            if (image.black(r, c)) return true;
    return false;
}

std::int32_t SymbolThreshold(std::int32_t code) {
    std::int32_t t = smallTerminalCode(code) ? 3200 : 3700;
    if (inRange(code, 41, 44) || inRange(code, 58, 60) || inRange(code, 68, 71) || inRange(code, 75, 117)) t += 500;
    if (code == kCodeFlat || code == kCodeSharp) t += 1000;
    if (inRange(code, 47, 52) || code == 73 || code == 74) t += 300;
    if (code == 56 || code == 57) t += 250;
    if (loneDigit(code)) t += 1000;
    return t;
}

std::int32_t CountFlags(const SymbolImage& image, double spacing, bool secondFamily) {
    constexpr std::array<double, 10> kSlopes = {0.4, 0.52, 0.64, 0.78, 0.9, 1.02, 1.14, 1.26, 1.38, 1.5};
    if (image.width <= 0 || image.height <= 0) return 1;
    std::vector<std::int32_t> best, bestShift;
    std::int64_t bestScore = INT64_MIN;
    // The ink pixels once (rows counted from the bottom for the second family), then a profile per slope.
    std::vector<std::int32_t> inkRows, inkColumns;
    for (std::int32_t r = 0; r < image.height; ++r) {
        const std::uint8_t* row = image.pixels.data() + at(secondFamily ? image.height - 1 - r : r) * at(image.width);
        for (std::int32_t c = 0; c < image.width; ++c)
            if (row[c] != 0) inkRows.push_back(r), inkColumns.push_back(c);
    }
    std::vector<std::int32_t> shift(at(image.width));
    for (double slope : kSlopes) {
        // Row r of column c goes to bin r - round(slope * c): a flag falls away from the stem on its left.
        const auto reach = static_cast<std::int32_t>(std::lround(slope * (image.width - 1)));
        for (std::int32_t c = 0; c < image.width; ++c) shift[at(c)] = reach - static_cast<std::int32_t>(std::lround(slope * c));
        std::vector<std::int32_t> profile(static_cast<std::size_t>(image.height + reach + 1), 0);
        for (std::size_t k = 0; k < inkRows.size(); ++k) ++profile[at(inkRows[k] + shift[at(inkColumns[k])])];
        // The largest rise 3 (p[j] - p[i]) - (j - i) over i < j is the largest (3 p[j] - j) less the smallest
        // (3 p[i] - i) before it; the largest fall likewise with 3 p + index.
        std::int64_t rise = 0, fall = 0, top = 0;
        std::int64_t lowest = INT64_MAX, highest = INT64_MIN;
        const auto n = static_cast<std::int32_t>(profile.size());
        for (std::int32_t j = 0; j < n; ++j) {
            const std::int64_t p = 3 * static_cast<std::int64_t>(profile[at(j)]);
            if (j > 0) {
                rise = std::max(rise, p - j - lowest);
                fall = std::max(fall, highest - (p + j));
            }
            lowest = std::min(lowest, p - j);
            highest = std::max(highest, p + j);
            top = std::max<std::int64_t>(top, profile[at(j)]);
        }
        const std::int64_t score = rise + fall + 2 * top;
        if (score > bestScore) bestScore = score, best = std::move(profile), bestShift = shift;
    }
    std::vector<std::int32_t> peaks;
    for (std::size_t i = 0; i < best.size(); ++i) {
        const std::int32_t v = best[i];
        const bool left = i == 0 || best[i - 1] < v, right = i + 1 == best.size() || best[i + 1] <= v;
        if (left && right && 3.0 * v >= 0.8 * spacing) peaks.push_back(static_cast<std::int32_t>(i));
    }
    // Of two peaks closer than 0.4 spacings the weaker goes (the later on a tie). So does the weaker of two
    // peaks the profile does not fall well below between them: flags stand apart with paper between them,
    // while a staff line's gap or a ragged edge across one thick flag on a scan leaves only a shallow notch.
    constexpr std::int32_t kValleyPercent = 55;  // of the weaker peak: a valley above it joins the two
    auto shallowBetween = [&best](std::int32_t a, std::int32_t b) {
        const std::int32_t weaker = std::min(best[at(a)], best[at(b)]);
        const std::int32_t valley = *std::min_element(best.begin() + a, best.begin() + b + 1);
        return 100 * valley > kValleyPercent * weaker;
    };
    for (std::size_t i = 1; i < peaks.size();) {
        if (peaks[i] - peaks[i - 1] < 0.4 * spacing || shallowBetween(peaks[i - 1], peaks[i])) {
            peaks.erase(peaks.begin() + static_cast<std::ptrdiff_t>(best[at(peaks[i])] > best[at(peaks[i - 1])] ? i - 1 : i));
            i = std::max<std::size_t>(1, i - 1);
        } else {
            ++i;
        }
    }
    // The ink by the stem side per bin of the chosen profile. A tie or slur whose arc touches a flag's tail
    // lies along a line of its own below the flag, but apart from the stem.
    const auto rootColumns = static_cast<std::int32_t>(std::lround(kFlagRootColumns * spacing));
    std::vector<std::int32_t> root(best.size(), 0);
    for (std::size_t k = 0; k < inkRows.size(); ++k)
        if (inkColumns[k] < rootColumns) ++root[at(inkRows[k] + bestShift[at(inkColumns[k])])];
    const auto rootRows = static_cast<std::int32_t>(std::lround(kFlagRootRows * spacing));
    auto leavesStem = [&](std::int32_t peak) {
        const auto from = static_cast<std::size_t>(std::max(0, peak - rootRows));
        const std::size_t to = std::min(root.size(), static_cast<std::size_t>(peak + rootRows + 1));
        return std::any_of(root.begin() + static_cast<std::ptrdiff_t>(from),
                           root.begin() + static_cast<std::ptrdiff_t>(to), [](std::int32_t n) { return n > 0; });
    };
    std::int32_t flags = 1;
    for (std::size_t i = 1; i < peaks.size() && flags < 4; ++i) {
        const double d = peaks[i] - peaks[i - 1];
        if (d < 0.4 * spacing || d > 1.1 * spacing || !leavesStem(peaks[i])) break;
        ++flags;
    }
    return flags;
}

namespace {

// Whether ink has a natural's uprights. The columns between the first and the last inked over more than
// kUprightShare of the rows (a sharp's cross bars alone stay below that) hold the uprights, the left one in their
// first third and the right one in their last: a natural's left upright ends kNaturalStrokeEnd of the height or
// more above the bottom row and its right one starts as far below the top row, where a sharp's left upright
// reaches the bottom row and its right one the top row.
bool naturalUprights(const SymbolImage& image) {
    const auto end = static_cast<std::int32_t>(std::lround(kNaturalStrokeEnd * image.height));
    if (end < 1 || image.width < 3) return false;
    std::vector<std::int32_t> inked(at(image.width), 0);
    for (std::int32_t r = 0; r < image.height; ++r)
        for (std::int32_t c = 0; c < image.width; ++c) inked[at(c)] += image.black(r, c) ? 1 : 0;
    auto upright = [&](std::int32_t c) { return inked[at(c)] > kUprightShare * image.height; };
    std::int32_t first = 0, last = image.width - 1;
    while (first < image.width && !upright(first)) ++first;
    while (last > first && !upright(last)) --last;
    const std::int32_t third = (last - first + 1) / 3;
    if (third < 1) return false;
    const std::int32_t leftBegin = first, leftEnd = first + third, rightBegin = last + 1 - third, rightEnd = last + 1;
    std::int32_t leftBottom = 0, rightTop = image.height;
    for (std::int32_t r = 0; r < image.height; ++r) {
        for (std::int32_t c = leftBegin; c < leftEnd; ++c)
            if (image.black(r, c)) leftBottom = r + 1;
        for (std::int32_t c = rightBegin; c < rightEnd; ++c)
            if (image.black(r, c)) rightTop = std::min(rightTop, r);
    }
    return leftBottom <= image.height - end && rightTop >= end;
}

// A half or whole rest is a rectangle: every row of it but the ragged edge ones is about as wide as the next. A
// tie or a slur piece lying on or hanging from a line fills a box of that size too, and its templates' distance
// can be nil, but it is curved: its ends thin out, and its rows narrow towards the edge away from the line. True
// when the row next to the edge away from the line (the top one when the block sits on its line) is narrower
// than kRestBlockEdgeRow of the median row.
bool narrowsAwayFromLine(const SymbolImage& image, bool sitsOnLine) {
    if (image.height < 3) return false;
    std::vector<std::int32_t> widths(at(image.height), 0);
    for (std::int32_t r = 0; r < image.height; ++r)
        for (std::int32_t c = 0; c < image.width; ++c) widths[at(r)] += image.black(r, c) ? 1 : 0;
    const std::int32_t edgeRow = sitsOnLine ? widths[1] : widths[at(image.height - 2)];
    std::vector<std::int32_t> sorted = widths;
    std::nth_element(sorted.begin(), sorted.begin() + image.height / 2, sorted.end());
    return edgeRow < kRestBlockEdgeRow * sorted[at(image.height / 2)];
}

void validateClassification(const SymbolImage& image, const StaffPlace& place, SymbolClassification& result) {
    const std::int32_t top = image.top, bottom = image.top + image.height - 1;
    std::array<double, 5> lines{};
    double d = place.spacing();
    double edge = 0;  // from a line's centre to the first row beside it
    const bool staff = place.staff >= 0;
    if (staff) {
        edge = (place.lineThickness / 1024.0 + 1) / 2;
        for (std::int32_t l = 0; l < 5; ++l) lines[at(l)] = place.lines[at(l)];
    }
    // The lines are erased from the image, so a rest resting on or hanging from one ends half a line
    // thickness from its centre: measured from the centre alone, lines thicker than about a fifth of the
    // spacing reject every half and whole rest of a page.
    auto nearLine = [&](double y) {
        for (double l : lines)
            if (std::abs(y - l) <= 0.15 * d + edge) return true;
        return false;
    };
    auto lineBetween = [&](double from, double to) {
        for (double l : lines)
            if (l >= from && l <= to) return true;
        return false;
    };
    // Half and whole rests are one block, told apart only by the line it sits on or hangs from: the nearer of
    // the two templates measures the block.
    std::int32_t blockQuality = INT32_MAX;
    for (std::int32_t i = 0; i < result.count; ++i)
        if (result.code[at(i)] == 56 || result.code[at(i)] == 57)
            blockQuality = std::min(blockQuality, result.quality[at(i)]);
    for (std::int32_t i = 0; i < result.count; ++i) {
        const std::int32_t code = result.code[at(i)];
        bool keep = true;
        switch (code) {
        case 56:
            keep = staff && nearLine(bottom) && lineBetween(top + 0.3 * d, top + 0.85 * d) &&
                   !narrowsAwayFromLine(image, true);
            break;
        case 57:
            keep = staff && nearLine(top) && lineBetween(bottom - 0.85 * d, bottom - 0.3 * d) &&
                   !narrowsAwayFromLine(image, false);
            break;
        case 109: keep = staff && nearLine(top) && nearLine(bottom); break;
        case kCodeBarMark: {
            const double centre = (top + bottom) / 2.0;
            keep = staff && (std::abs(centre - (lines[1] + lines[2]) / 2) <= 0.2 * d ||
                             std::abs(centre - (lines[2] + lines[3]) / 2) <= 0.2 * d);
            break;
        }
        case kCodeFlat:
        case kCodeSharp:
        case kCodeNatural:
        case kDoubleFlatCode:
        case kDoubleSharpCode:
            keep = image.height <= kTallestAccidental * d; break;
        default: keep = !loneDigit(code); break;
        }
        if (!keep) result.code[at(i)] = kCodeRejected, result.quality[at(i)] = kRejectedQuality;
    }
    // In heavy ink the white inside a natural fills up, and the sign can fit the sharp better than the natural:
    // its uprights tell them apart.
    if (result.count > 0 && result.code[0] == kCodeSharp && naturalUprights(image)) {
        result.code[0] = kCodeNatural;
        for (std::int32_t i = 1; i < result.count; ++i)
            if (result.code[at(i)] == kCodeNatural) result.code[at(i)] = kCodeRejected;
    }
    SymbolClassification out;
    for (std::int32_t i = 0; i < result.count; ++i) {
        if (result.code[at(i)] == kCodeRejected) continue;
        out.code[at(out.count)] = result.code[at(i)];
        out.quality[at(out.count)] = result.quality[at(i)];
        ++out.count;
    }
    // A half, whole or breve rest is a plain block, the shape of a beam's end and near that of a slur piece
    // or a thick letter stroke, and only its place on the lines, checked above, tells them apart. A junk code
    // first enters nothing, so on scans, whose ragged edges move the block nearer the junk templates by a few
    // hundred points, every such rest would be lost: a rest that passed its line test goes before a junk code
    // not clearly nearer.
    if (out.count >= 2 && out.code[0] >= kCodeFirstJunk)
        for (std::int32_t i = 1; i < out.count; ++i) {
            const std::int32_t code = out.code[at(i)];
            if (code != 56 && code != 57 && code != 109) continue;
            const std::int32_t quality = code == 109 ? out.quality[at(i)] : std::min(out.quality[at(i)], blockQuality);
            if (quality - out.quality[0] <= kRestOverJunk) {
                std::rotate(out.code.begin(), out.code.begin() + i, out.code.begin() + i + 1);
                std::rotate(out.quality.begin(), out.quality.begin() + i, out.quality.begin() + i + 1);
            }
            break;
        }
    // An eighth rest on a staff of a scan keeps ragged stubs of the staff line taken out across its ball or
    // stroke, which move it a little nearer the junk classes than its own template: an eighth rest reading not
    // clearly farther goes before the junk code.
    if (staff && out.count >= 2 && out.code[0] >= kCodeFirstJunk)
        for (std::int32_t i = 1; i < out.count; ++i) {
            if (out.code[at(i)] != kCodeEighthRest) continue;
            if (out.quality[at(i)] - out.quality[0] <= kRestOverJunk) {
                std::rotate(out.code.begin(), out.code.begin() + i, out.code.begin() + i + 1);
                std::rotate(out.quality.begin(), out.quality.begin() + i, out.quality.begin() + i + 1);
            }
            break;
        }
    // A dot on a scan is rounder and larger than the template's, with specks of noise on its edge, and the
    // junk class (letters, stray marks) fits it a few points nearer. A junk code first enters nothing: when a
    // dot code also passed its threshold, the junk code goes last, and the dot enters the graph, where it
    // lives only as what it relates to (a head's dot, a rest's dot, a staccato mark).
    if (out.count >= 2 && out.code[0] == kCodeFirstJunk)
        for (std::int32_t i = 1; i < out.count; ++i) {
            const std::int32_t code = out.code[at(i)];
            if (code != kCodeDot && code != kStaccatoCode) continue;
            std::rotate(out.code.begin(), out.code.begin() + 1, out.code.begin() + out.count);
            std::rotate(out.quality.begin(), out.quality.begin() + 1, out.quality.begin() + out.count);
            break;
        }
    result = out;
}

// A half rest sitting on a ledger line above or below the staff, or a whole rest hanging from one, is one
// image with the line, which staff removal leaves: a full-width band of rows no thicker than a staff line at
// the image's bottom (half rest) or top (whole rest), beside a block narrower than the line. When such an image
// reads as no rest, the block without the band is classified and checked against the ledger line alone; a half
// or whole rest found so replaces the reading.
void readRestOnLedger(RecognitionContext& ctx, const SymbolTemplates& templates, const SymbolImage& image,
                      const StaffPlace& place, SymbolClassification& result) {
    if (place.staff < 0 || image.height < 2) return;
    for (std::int32_t i = 0; i < result.count; ++i)
        if (result.code[at(i)] == 56 || result.code[at(i)] == 57) return;
    const double d = place.spacing();
    const std::int32_t bottom = image.top + image.height - 1;
    if (bottom >= place.lines[0] - 0.25 * d && image.top <= place.lines[4] + 0.25 * d) return;
    const auto thickest = static_cast<std::int32_t>(place.lineThickness / 1024.0 + 2);
    auto fullRow = [&](std::int32_t r) {
        std::int32_t ink = 0;
        for (std::int32_t c = 0; c < image.width; ++c) ink += image.black(r, c) ? 1 : 0;
        return ink >= 0.9 * image.width;
    };
    std::int32_t top = 0, under = 0;  // full rows at the top and at the bottom
    while (top < image.height && fullRow(top)) ++top;
    while (under < image.height && fullRow(image.height - 1 - under)) ++under;
    const bool onLine = under > 0 && under <= thickest && top == 0;
    const bool fromLine = top > 0 && top <= thickest && under == 0;
    if (!onLine && !fromLine) return;
    const SymbolImage block = onLine ? cropToInk(image, 0, image.height - under) : cropToInk(image, top, image.height);
    if (block.height < 0.25 * d || block.width > image.width - 0.3 * d) return;
    SymbolClassification found = classifyWhole(ctx, templates, block, place.spacingFx, &place);
    StaffPlace ledger = place;
    const std::int32_t row = onLine ? bottom - under / 2 : image.top + top / 2;
    ledger.lines.fill(row);
    validateClassification(block, ledger, found);
    const std::int32_t wanted = onLine ? 56 : 57;
    for (std::int32_t i = 0; i < found.count; ++i)
        if (found.code[at(i)] == wanted) {
            result = SymbolClassification{};
            result.count = 1;
            result.code[0] = wanted;
            result.quality[0] = found.quality[at(i)];
            return;
        }
}

// An eighth rest raised or lowered to the other voice's head with the head across its stroke keeps, once the
// head is taken, only its ball over the head and its stroke's foot under it: too little of the sign for the
// templates. Whether the image, blank on the head's centre row `headY`, is such a rest: over the blank band a
// round blob of a ball's size, under it a short thin stroke leaning right as it rises, right of the ball's
// centre, the band about a head tall and the whole of an eighth rest's height.
bool eighthRestAcrossHead(const SymbolImage& image, std::int32_t headY, double d) {
    const std::int32_t w = image.width, h = image.height, mid = headY - image.top;
    if (mid <= 0 || mid >= h - 1) return false;
    const auto inked = [&](std::int32_t y, std::int32_t x) { return image.pixels[at(y * w + x)] != 0; };
    const auto rowInk = [&](std::int32_t y, std::int32_t& first, std::int32_t& last) {
        first = w, last = -1;
        for (std::int32_t x = 0; x < w; ++x)
            if (inked(y, x)) first = std::min(first, x), last = x;
        return last - first + 1;
    };
    std::int32_t first = 0, last = 0;
    std::int32_t ballEnd = mid, footStart = mid;  // last inked row over the band, first under it
    while (ballEnd >= 0 && rowInk(ballEnd, first, last) <= 0) --ballEnd;
    while (footStart < h && rowInk(footStart, first, last) <= 0) ++footStart;
    if (ballEnd < 0 || footStart >= h) return false;
    const double band = footStart - ballEnd - 1, ballHeight = ballEnd + 1, footHeight = h - footStart;
    if (h < kEighthAcrossHeight[0] * d || h > kEighthAcrossHeight[1] * d || band < kEighthAcrossBand[0] * d ||
        band > kEighthAcrossBand[1] * d || ballHeight < kEighthBallSize[0] * d || ballHeight > kEighthBallSize[1] * d ||
        footHeight < kEighthFootHeight[0] * d || footHeight > kEighthFootHeight[1] * d)
        return false;
    // The ball: its box of a ball's width and mostly ink.
    std::int32_t ballLeft = w, ballRight = -1, ballInk = 0;
    for (std::int32_t y = 0; y <= ballEnd; ++y) {
        for (std::int32_t x = 0; x < w; ++x)
            if (inked(y, x)) ++ballInk, ballLeft = std::min(ballLeft, x), ballRight = std::max(ballRight, x);
    }
    const double ballWidth = ballRight - ballLeft + 1;
    if (ballWidth < kEighthBallSize[0] * d || ballWidth > kEighthBallSize[1] * d ||
        ballInk < kEighthBallFill * ballWidth * ballHeight)
        return false;
    // The foot: one thin run a row, leaning right as it rises, right of the ball's centre.
    double topCentre = 0, bottomCentre = 0;
    for (std::int32_t y = footStart; y < h; ++y) {
        const std::int32_t run = rowInk(y, first, last);
        std::int32_t count = 0;
        for (std::int32_t x = first; x <= last; ++x) count += inked(y, x) ? 1 : 0;
        if (run <= 0 || count != run || run > kEighthStrokeWidth * d) return false;
        if (y == footStart) topCentre = (first + last) / 2.0;
        if (y == h - 1) bottomCentre = (first + last) / 2.0;
    }
    return topCentre > bottomCentre && topCentre > (ballLeft + ballRight) / 2.0;
}

// A rest of one voice printed in the column of the other voice's note, the note's head over the rest's top or
// under its foot, loses the ink the head covers when the head is taken: a quarter rest its top hook or its foot,
// an eighth rest the foot of its stroke. What is left fits the rest's templates about as far as it fits a
// sharp's, or fits no template. The head in the same columns, touching the ink's top or bottom edge, tells it
// apart: an accidental stands left of its head, never under or over another head, and has a head on its own
// rows just right of it. Such an image, read as no rest, only as an accidental or as nothing, of a rest's
// width and of a cut rest's height, with no head beside it on its rows, is measured against the rest templates
// as it is and with the head's rows added blank; a rest within kRestUnderHeadReach of its threshold replaces
// the reading. Beyond that reach, an image cut by the head across it that holds an eighth rest's ball and foot
// (eighthRestAcrossHead) is read as an eighth rest at the reach's edge.
void readRestUnderHead(RecognitionContext& ctx, const SymbolTemplates& templates, const SymbolImage& image,
                       const StaffPlace& place, SymbolClassification& result) {
    if (place.staff < 0 || image.height < 2 || image.width < 2 || image.width > kFeatureLimit) return;
    bool rest = false;  // read as a rest already: only a rest cut by a head across it is measured again
    for (std::int32_t i = 0; i < result.count; ++i) rest = rest || isRestCode(result.code[at(i)]);
    if (result.count > 0 && !rest) {
        const std::int32_t code = result.code[0];
        if (code != kCodeSharp && code != kCodeFlat && code != kCodeNatural && code < kCodeFirstJunk) return;
    }
    const double d = place.spacing();
    if (image.width < kRestUnderHeadWidth[0] * d || image.width > kRestUnderHeadWidth[1] * d ||
        image.height < kRestUnderHeadHeight[0] * d || image.height > kRestUnderHeadHeight[1] * d)
        return;
    const std::int32_t bottom = image.top + image.height - 1, right = image.left + image.width - 1;
    const NoteHead* cover = nullptr;
    bool onTop = false, cutAcross = false;
    for (const NoteHead& head : ctx.noteHeads.heads) {
        if (head.staff != place.staff) continue;
        const std::int32_t overlapLeft = std::max(head.left, image.left), overlapRight = std::min(head.right, right);
        if (overlapRight - overlapLeft + 1 < kRestUnderHeadOverlap * image.width) continue;
        const auto headTop = static_cast<std::int32_t>(std::lround(head.y - 0.5 * d));
        const auto headBottom = static_cast<std::int32_t>(std::lround(head.y + 0.5 * d));
        const bool over =
            headTop < image.top && headBottom >= image.top - kRestUnderHeadGap * d && headBottom <= image.top + 0.5 * d;
        const bool under =
            headBottom > bottom && headTop <= bottom + kRestUnderHeadGap * d && headTop >= bottom - 0.5 * d;
        // The head across the middle of the rest's two pieces (see restPiecesAcrossHead): its rows are blank.
        bool across = headTop > image.top && headBottom < bottom && head.y > image.top && head.y < bottom;
        for (std::int32_t x = 0; across && x < image.width; ++x)
            across = image.pixels[static_cast<std::size_t>((head.y - image.top) * image.width + x)] == 0;
        if (rest ? across : over || under || across) {
            cover = &head, onTop = over, cutAcross = across;
            break;
        }
    }
    if (cover == nullptr) return;
    // A head on the image's rows just right of it: the image is that head's accidental.
    for (const NoteHead& head : ctx.noteHeads.heads)
        if (&head != cover && head.staff == place.staff && head.left > image.left + image.width / 2 &&
            head.left <= right + kAccidentalHeadReach * d && head.y >= image.top && head.y <= bottom)
            return;
    const auto headTop = static_cast<std::int32_t>(std::lround(cover->y - 0.5 * d));
    const auto headBottom = static_cast<std::int32_t>(std::lround(cover->y + 0.5 * d));
    SymbolImage extended;
    extended.left = image.left;
    extended.width = image.width;
    extended.top = onTop ? std::min(headTop, image.top) : image.top;
    extended.height = (onTop ? bottom : std::max(headBottom, bottom)) - extended.top + 1;
    if (extended.height > kFeatureLimit) return;
    extended.pixels.assign(static_cast<std::size_t>(extended.width) * static_cast<std::size_t>(extended.height), 0);
    std::copy(image.pixels.begin(), image.pixels.end(),
              extended.pixels.begin() + static_cast<std::ptrdiff_t>(image.top - extended.top) * image.width);
    std::int32_t best = INT32_MAX, code = 0;
    for (const SymbolImage* shape : {&image, static_cast<const SymbolImage*>(&extended)}) {
        std::array<std::uint8_t, kShapeFeatureBytes> vector{};
        HeadFeatures(ctx, shape->width, shape->pixels.data(), shape->height, vector.data());
        std::array<std::uint8_t, 4> proportion{};
        ProportionFeature(shape->width, proportion.data(), shape->height, place.spacingFx);
        for (const SymbolTemplate& t : templates) {
            if (t.record.code != kCodeQuarterRest && t.record.code != kCodeEighthRest) continue;
            const std::int32_t distance =
                kSymbolProportionWeight * ShapeDistance(ctx, 4, proportion.data(), t.record.proportion.data()) +
                ShapeDistance(ctx, static_cast<std::int32_t>(kShapeFeatureBytes), vector.data(),
                              t.record.feature.data());
            if (distance < best) best = distance, code = t.record.code;
        }
    }
    if (code == 0 || best >= kRestUnderHeadReach * SymbolThreshold(code)) {
        if (!cutAcross || !eighthRestAcrossHead(image, cover->y, d)) return;
        code = kCodeEighthRest;
        best = static_cast<std::int32_t>(kRestUnderHeadReach * SymbolThreshold(code));
    }
    // The cut rest at the edge of its reach counts as a whole rest at its threshold.
    const auto scaled = static_cast<std::int64_t>(std::lround(best / kRestUnderHeadReach));
    const auto quality = static_cast<std::int32_t>(
        platform::divRoundHalfAway(std::max<std::int64_t>(scaled - kQualityFloor, 0) * 1024, 3700 - kQualityFloor));
    if (rest && quality >= result.quality[0]) return;
    result = SymbolClassification{};
    result.count = 1;
    result.code[0] = code;
    result.quality[0] = quality;
}

// A 16th rest of one voice lowered under the other voice's note with its top hook under the note's head loses that
// hook when the head is taken: what is left has an eighth rest's shape, save that its stroke runs on up past the
// ball that is left to the head's lower edge, where an eighth rest's own stroke ends beside its ball. Such an
// image, read as an eighth rest, with a thin stroke alone in its right half over its top rows (kHookRise or more)
// and a head of the staff whose lower edge meets its top in the stroke's columns, is read as a 16th rest.
void readRestHookUnderHead(const RecognitionContext& ctx, const SymbolImage& image, const StaffPlace& place,
                           SymbolClassification& result) {
    if (place.staff < 0 || result.count < 1 || result.code[0] != kCodeEighthRest) return;
    const double d = place.spacing();
    const std::int32_t w = image.width, h = image.height;
    if (w < 2 || h < kHookUnderHeadHeight * d) return;
    // The top rows holding one thin run of ink, right of the image's middle: the stroke over the top ball.
    std::int32_t rise = 0, first = w, last = -1;
    for (; rise < h; ++rise) {
        std::int32_t rowFirst = w, rowLast = -1, count = 0;
        for (std::int32_t x = 0; x < w; ++x)
            if (image.black(rise, x)) rowFirst = std::min(rowFirst, x), rowLast = x, ++count;
        if (count == 0 || count != rowLast - rowFirst + 1 || 2 * rowFirst < w || count > kEighthStrokeWidth * d) break;
        if (rise == 0) first = rowFirst, last = rowLast;
    }
    if (rise < kHookRise * d || rise == h) return;
    const bool covered = std::any_of(ctx.noteHeads.heads.begin(), ctx.noteHeads.heads.end(), [&](const NoteHead& head) {
        const double headBottom = head.y + 0.5 * d;
        return head.staff == place.staff && head.left <= image.left + first && head.right >= image.left + last &&
               headBottom >= image.top - kRestUnderHeadGap * d && headBottom <= image.top + kRestUnderHeadGap * d;
    });
    if (!covered) return;
    result.code[0] = kCodeSixteenthRest;
}

}  // namespace

void ValidateClassification(const RecognitionContext& ctx, const SymbolImage& image, SymbolClassification& result) {
    validateClassification(image, staffPlaceOf(ctx, image), result);
}

namespace {

// The spacing of the staff nearest to the image's middle.
std::int32_t spacingFxOf(const RecognitionContext& ctx, const SymbolImage& image) {
    const std::int32_t cy = image.top + image.height / 2, cx = image.left + image.width / 2;
    return StaffCount(ctx) > 0 ? StaffAt(ctx, NearestStaff(ctx, cy, cx)).Spacing : ctx.PageSpacing;
}

SymbolClassification classifyImage(RecognitionContext& ctx, const SymbolTemplates& templates, const SymbolImage& image,
                                   const StaffPlace& place, std::int32_t& anchor, std::int32_t& end) {
    const std::int32_t my = image.top + image.height / 2;
    end = image.top + image.height;
    if (place.staff >= 0 && image.height > 1) {
        const double s = place.spacing();
        const std::int32_t topLine = place.lines[0], bottomLine = place.lines[4];
        const std::int32_t middleLine = place.lines[2];
        const std::int32_t bottom = image.top + image.height - 1;
        if (std::abs(image.top - topLine) <= 0.25 * s && std::abs(bottom - bottomLine) <= 0.25 * s &&
            image.width >= 0.8 * s) {
            const std::int32_t split = std::clamp(middleLine - image.top, 0, image.height);
            const SymbolImage upper = cropToInk(image, 0, split), lower = cropToInk(image, split, image.height);
            SymbolClassification u = classifyWhole(ctx, templates, upper, spacingFxOf(ctx, upper));
            const SymbolClassification l = classifyWhole(ctx, templates, lower, spacingFxOf(ctx, lower));
            // A staff line taken out of the ink cuts a 9's bowl too, over as many rows as the line is thick: the
            // paper must run longer than that.
            if (u.count > 0 && u.code[0] == kCodeUpperNine &&
                OpenRowsAboveTheMiddle(upper) * 1024 > place.lineThickness) {
                // The digit is a 3 drawn as near a 9 as the ink lets it come: it is read at the 9's fit, the 3 of
                // the other readings taking the first place. Where thick or rough ink has put the 3 out of them, a
                // long opening under an upper arm that reaches left over it makes the digit a 3 all the same.
                std::int32_t three = 1;
                while (three < u.count && u.code[at(three)] != kCodeUpperThree) ++three;
                if (three < u.count) {
                    std::swap(u.code[0], u.code[at(three)]);
                    u.quality[at(three)] = u.quality[0];
                } else if (OpenRowsAboveTheMiddle(upper) * 8 >= upper.height && inkLeftAboveTheOpening(upper)) {
                    u.code[0] = kCodeUpperThree;
                }
            }
            if (u.count > 0 && l.count > 0 && upperDigit(u.code[0]) && lowerDigit(l.code[0])) {
                SymbolClassification r;
                r.count = 1;
                r.code[0] = StackedTimeSignatureCode(u.code[0], l.code[0]);
                r.quality[0] = (u.quality[0] + l.quality[0]) / 3;
                anchor = my;
                return r;
            }
        }
    }
    SymbolClassification r = classifyWhole(ctx, templates, image, place.spacingFx, &place);
    anchor = anchorOf(image, place, r);
    // A treble clef whose small 8 touches the end of its tail is one image taller than any clef: the image
    // cut above the 8 is the clef, and the 8 is left below the clef's box for the score assembly to find.
    if (r.count == 0 && place.staff >= 0 && image.height > kClefWithEightSpacings * place.spacing()) {
        SymbolClassification best;
        std::int32_t bestCut = 0;
        for (double under = kEightCutFirst; under <= kEightCutLast; under += kEightCutStep) {
            const std::int32_t cut = image.height - static_cast<std::int32_t>(under * place.spacing());
            const SymbolImage clef = cropToInk(image, 0, cut);
            if (clef.height == 0) continue;
            const SymbolClassification c = classifyWhole(ctx, templates, clef, place.spacingFx);
            if (c.count == 0 || c.code[0] != kCodeTrebleClef) continue;
            if (best.count == 0 || c.quality[0] < best.quality[0]) {
                best = SymbolClassification{};
                best.count = 1;
                best.code[0] = c.code[0];
                best.quality[0] = c.quality[0];
                bestCut = cut;
            }
        }
        if (best.count > 0) {
            const SymbolImage clef = cropToInk(image, 0, bestCut);
            anchor = anchorOf(clef, place, best);
            end = clef.top + clef.height;
            return best;
        }
    }
    return r;
}

}  // namespace

SymbolClassification ClassifySymbolImage(RecognitionContext& ctx, const SymbolImage& image, std::int32_t& anchor) {
    std::int32_t end = 0;
    return classifyImage(ctx, readSymbolTemplates(ctx), image, staffPlaceOf(ctx, image), anchor, end);
}

std::int32_t RegionGapMeasure(const RecognitionContext& ctx, std::span<const std::int32_t> a, std::span<const std::int32_t> b) {
    Box box = boxOf(ctx, a);
    for (std::int32_t m : b) box.add(SymbolRegionAt(ctx, m));
    const GapGrid grid(ctx, box);
    // b wins a cell with a corner on its ink, else a does.
    GapCells cellsA{}, cellsB{};
    for (std::int32_t m : b) grid.mark(SymbolRegionAt(ctx, m), cellsB);
    for (std::int32_t m : a) grid.mark(SymbolRegionAt(ctx, m), cellsA);
    for (std::int32_t r = 0; r < grid.rows; ++r) cellsA[at(r)] &= ~cellsB[at(r)];
    // Per direction: the nearest A..B and B..A steps along every line of cells.
    std::int64_t sum = 0;
    for (const GapDirection& d : kGapDirections) {
        const std::int32_t ab = nearestStep(cellsA, cellsB, grid.rows, d), ba = nearestStep(cellsB, cellsA, grid.rows, d);
        sum += d.diagonal ? gapTerm(ab) / 2 + gapTerm(ba) / 2 : gapTerm(ab) + gapTerm(ba);
    }
    return gapMeasureOfSum(sum);
}

void DropFlagsOfBarInk(const RecognitionContext& ctx, std::span<const std::int32_t> regions, SymbolClassification& result) {
    const bool bar = std::any_of(regions.begin(), regions.end(), [&](std::int32_t i) {
        const SymbolRegion& r = SymbolRegionAt(ctx, i);
        return r.kind == kRegionCandidate && r.type == kNodeBarLine;
    });
    if (!bar) return;
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < result.count; ++i) {
        const std::int32_t code = result.code[at(i)];
        if (inRange(code, 41, 44) || inRange(code, 68, 71)) continue;
        result.code[at(kept)] = code;
        result.quality[at(kept)] = result.quality[at(i)];
        ++kept;
    }
    result.count = kept;
}

namespace {

// The connected subsets of a cluster as bit masks of its members, grouped by size.
std::vector<std::uint32_t> connectedSubsets(const std::vector<std::uint32_t>& adjacency, std::int32_t members) {
    EngineCheck(members >= 1 && members <= kMaxClusterMembers, "cluster of too many members");
    std::vector<std::uint32_t> subsets, level, next;
    for (std::int32_t i = 0; i < members; ++i) level.push_back(1u << i);
    const std::uint32_t full = (1u << members) - 1;
    std::array<bool, (1u << kMaxClusterMembers)> seen{};
    while (!level.empty() && static_cast<std::int32_t>(subsets.size()) < kMaxSubsets) {
        for (std::uint32_t m : level) {
            if (static_cast<std::int32_t>(subsets.size()) == kMaxSubsets) break;
            subsets.push_back(m);
        }
        if (level.front() == full) break;
        // Duplicates go; the first occurrence keeps its place.
        next.clear();
        for (std::uint32_t m : level)
            for (std::int32_t i = 0; i < members; ++i) {
                if (m & (1u << i)) continue;
                bool adjacent = false;
                for (std::int32_t j = 0; j < members; ++j)
                    if ((m & (1u << j)) && (adjacency[at(j)] & (1u << i))) adjacent = true;
                const std::uint32_t grown = m | (1u << i);
                if (adjacent && !seen[grown]) seen[grown] = true, next.push_back(grown);
            }
        std::swap(level, next);
    }
    return subsets;
}

// Calls visit(subset indexes) for each partition of the cluster into disjoint subsets, each holding the lowest
// member not yet covered, the larger subsets first (against subset order); at most kMaxPartitions. Returns how
// many were visited. Larger first: where the cap cuts the search short, what it leaves out are cuts into
// many small pieces, not the whole symbol (a sharp whose upright strokes were taken apart as stems).
template <typename Visit>
std::int32_t forEachPartition(const std::vector<std::uint32_t>& subsets, std::int32_t members, Visit&& visit) {
    const std::uint32_t full = (1u << members) - 1;
    // Per member, the subsets holding it, in subset order.
    std::array<std::vector<std::int32_t>, kMaxClusterMembers> holding;
    for (std::size_t k = 0; k < subsets.size(); ++k)
        for (std::int32_t i = 0; i < members; ++i)
            if (subsets[k] & (1u << i)) holding[at(i)].push_back(static_cast<std::int32_t>(k));
    std::int32_t visited = 0;
    std::vector<std::int32_t> chosen;
    auto search = [&](auto&& self, std::uint32_t covered) -> void {
        if (visited >= kMaxPartitions) return;
        if (covered == full) {
            ++visited;
            visit(static_cast<const std::vector<std::int32_t>&>(chosen));
            return;
        }
        const auto lowest = static_cast<std::size_t>(std::countr_one(covered));
        for (auto it = holding[lowest].rbegin(); it != holding[lowest].rend(); ++it) {
            const std::int32_t k = *it;
            const std::uint32_t m = subsets[at(k)];
            if ((m & covered) != 0) continue;
            chosen.push_back(k);
            self(self, covered | m);
            chosen.pop_back();
        }
    };
    search(search, 0);
    return visited;
}

}  // namespace

ClusterCuts CutCluster(const std::vector<std::uint32_t>& adjacency, std::int32_t members) {
    ClusterCuts cuts;
    cuts.subsets = connectedSubsets(adjacency, members);
    forEachPartition(cuts.subsets, members, [&](const std::vector<std::int32_t>& chosen) { cuts.partitions.push_back(chosen); });
    return cuts;
}

namespace {

// One axis of the gap grid without its edge tables: the same cell edges as GapGrid's, computed when asked.
struct GapAxis {
    std::int32_t origin;
    std::int64_t cell;
    std::int32_t count;
    std::int32_t low(std::int32_t i) const { return origin + static_cast<std::int32_t>((i * cell) >> 10); }
    std::int32_t high(std::int32_t i) const { return std::max(low(i), low(i + 1) - 1); }
    // GapGrid::reaching: both edges grow with the index, so the first cell whose high edge reaches `from`
    // and the cells whose low edge lies at or before `to` are found by halving.
    std::pair<std::int32_t, std::int32_t> reaching(std::int32_t from, std::int32_t to) const {
        std::int32_t lo = 0, hi = count;
        while (lo < hi) {
            const std::int32_t mid = (lo + hi) / 2;
            if (high(mid) < from) lo = mid + 1; else hi = mid;
        }
        const std::int32_t first = lo;
        hi = count;
        while (lo < hi) {
            const std::int32_t mid = (lo + hi) / 2;
            if (low(mid) <= to) lo = mid + 1; else hi = mid;
        }
        return {first, std::max(first, lo) - 1};
    }
};

// Lower bound of the gap measure of two sets of regions with the given boxes: a cell of one side lies in the
// cells its box reaches, so the steps between the sides are at least the gaps between those cell ranges.
std::int32_t gapMeasureBound(const RecognitionContext& ctx, const Box& a, const Box& b) {
    Box box = a;
    box.top = std::min(box.top, b.top), box.left = std::min(box.left, b.left);
    box.bottom = std::max(box.bottom, b.bottom), box.right = std::max(box.right, b.right);
    const std::int64_t cell = gapCellFx(ctx, box);
    const GapAxis rows{box.top, cell, static_cast<std::int32_t>((static_cast<std::int64_t>(box.height()) * 1024 + cell - 1) / cell)};
    const GapAxis columns{box.left, cell, static_cast<std::int32_t>((static_cast<std::int64_t>(box.width()) * 1024 + cell - 1) / cell)};
    EngineCheck(columns.count <= kGapMaxColumns && rows.count <= kGapMaxRows, "gap grid too large");
    const auto [ra0, ra1] = rows.reaching(a.top, a.bottom - 1);
    const auto [rb0, rb1] = rows.reaching(b.top, b.bottom - 1);
    const auto [ca0, ca1] = columns.reaching(a.left, a.right - 1);
    const auto [cb0, cb1] = columns.reaching(b.left, b.right - 1);
    if (ra0 > ra1 || rb0 > rb1 || ca0 > ca1 || cb0 > cb1) return gapMeasureOfSum(0);
    const std::int32_t rowGap = std::max({0, rb0 - ra1, ra0 - rb1}), columnGap = std::max({0, cb0 - ca1, ca0 - cb1});
    const std::int32_t across = rowGap > 0 ? kGapCap : std::min(kGapCap, std::max(1, columnGap));
    const std::int32_t down = columnGap > 0 ? kGapCap : std::min(kGapCap, std::max(1, rowGap));
    const std::int32_t diagonal = std::min(kGapCap, std::max({1, rowGap, columnGap}));
    return gapMeasureOfSum(2 * static_cast<std::int64_t>(gapTerm(across)) + 2 * static_cast<std::int64_t>(gapTerm(down)) +
                           4 * static_cast<std::int64_t>(gapTerm(diagonal) / 2));
}

// Distance of two merge groups of regions: their gap measure plus a penalty for a wide union, 0 for the two
// halves of a pair; groups too large together never merge. The lower bound lets the merge skip the gap
// measure of groups that are clearly farther than the nearest one found.
struct RegionGroupDistance {
    RecognitionContext& ctx;
    const std::vector<std::vector<std::int32_t>>& members;
    const std::vector<Box>& boxes;
    std::int32_t W, H;
    // The merge asks again for pairs it asked before; a group is known by its head and member count.
    mutable std::unordered_map<std::uint64_t, std::int32_t> gaps;

    static constexpr std::int32_t kPairDistance = -1;
    // The distance when it does not need the gap measure (kPairDistance for a pair), else the penalty and
    // the memo key.
    std::int32_t early(std::int32_t a, std::int32_t b, std::int32_t& penalty, std::uint64_t& key) const {
        const std::vector<std::int32_t>& ma = members[at(a)];
        const std::vector<std::int32_t>& mb = members[at(b)];
        if (ma.front() >= mb.front()) return INT32_MAX;
        if (ma.size() + mb.size() > static_cast<std::size_t>(kMaxClusterMembers)) return INT32_MAX;
        Box u = boxes[at(a)];
        u.top = std::min(u.top, boxes[at(b)].top), u.left = std::min(u.left, boxes[at(b)].left);
        u.bottom = std::max(u.bottom, boxes[at(b)].bottom), u.right = std::max(u.right, boxes[at(b)].right);
        if (u.width() > W || u.height() > H) return INT32_MAX;
        penalty = u.width() > W / 2 ? static_cast<std::int32_t>(platform::divRoundHalfAway(
                                          static_cast<std::int64_t>(u.width() - W / 2) * 600, W))
                                    : 0;
        if (ma.size() == 1 && mb.size() == 1 &&
            (FindRegionPair(ctx, ma[0], mb[0]) != nullptr || FindRegionPair(ctx, mb[0], ma[0]) != nullptr))
            return kPairDistance;
        key = (static_cast<std::uint64_t>(a) << 40) | (static_cast<std::uint64_t>(b) << 16) | (ma.size() << 8) | mb.size();
        return 0;
    }

    std::int32_t operator()(std::int32_t a, std::int32_t b) const {
        std::int32_t penalty = 0;
        std::uint64_t key = 0;
        const std::int32_t e = early(a, b, penalty, key);
        if (e != 0) return e == kPairDistance ? 0 : e;
        auto [entry, added] = gaps.try_emplace(key, 0);
        if (added) entry->second = RegionGapMeasure(ctx, members[at(a)], members[at(b)]);
        return entry->second + penalty;
    }

    std::int32_t lowerBound(std::int32_t a, std::int32_t b) const {
        std::int32_t penalty = 0;
        std::uint64_t key = 0;
        const std::int32_t e = early(a, b, penalty, key);
        if (e != 0) return e == kPairDistance ? 0 : e;
        const auto known = gaps.find(key);
        if (known != gaps.end()) return known->second + penalty;
        return gapMeasureBound(ctx, boxes[at(a)], boxes[at(b)]) + penalty;
    }
};

// Whether an image is the first flag of a falling stem that its templates miss: ink that starts at the foot
// of a live stem ending beside its lower left corner and rises to the right, as a falling stem's flag does
// from the stem's end towards the head. On a stem cut short (two voices on a staff) the flag's tip runs into
// the head and is erased with it, and on a blurred page the tip's curl fills in; either way the image no
// longer fits the flag templates, while its rise from the stem's end is still plain.
bool risesFromFallingStemEnd(RecognitionContext& ctx, const SymbolImage& image, double s) {
    const std::int32_t w = image.width, h = image.height;
    if (w < kRisingFlagMinWidth * s || w > kRisingFlagMaxWidth * s || h < kRisingFlagMinHeight * s ||
        h > kRisingFlagMaxHeight * s)
        return false;
    const std::int32_t bottom = image.top + h - 1;
    const auto px = [s](double spacings) { return static_cast<std::int32_t>(std::lround(spacings * s)); };
    std::vector<std::int32_t> found;
    FindEndpoints(ctx, found, kEndpointStemLast, image.left - px(kStemEndReachLeft), bottom - px(kStemEndReachAbove),
                  image.left + px(kStemEndReachRight), bottom + px(kStemEndReachBelow));
    // A live stem stands beside the whole image: it starts above the image's top.
    const bool atStem = std::any_of(found.begin(), found.end(), [&](std::int32_t stem) {
        const std::int32_t node = LookupSymbolNode(ctx, kNodeStem, stem);
        return node >= 0 && SymbolNodeAt(ctx, node).dropped == 0 && StemAt(ctx, stem).Top < image.top;
    });
    if (!atStem) return false;
    // Each row's leftmost ink, from the bottom row up: it starts at the stem and moves right as the flag rises.
    std::vector<std::int32_t> left(static_cast<std::size_t>(h), -1);
    std::int64_t ink = 0;
    for (std::int32_t r = 0; r < h; ++r)
        for (std::int32_t c = 0; c < w; ++c)
            if (image.black(r, c)) {
                if (left[at(r)] < 0) left[at(r)] = c;
                ++ink;
            }
    const std::int64_t area = static_cast<std::int64_t>(w) * h;
    if (ink * 100 < kRisingFlagMinInkPercent * area || ink * 100 > kRisingFlagMaxInkPercent * area) return false;
    const std::int32_t band = std::max(1, h / 5);
    std::int32_t lowLeft = w, highLeft = 0;
    for (std::int32_t r = h - band; r < h; ++r)
        if (left[at(r)] >= 0) lowLeft = std::min(lowLeft, left[at(r)]);
    for (std::int32_t r = 0; r < band; ++r) highLeft = std::max(highLeft, left[at(r)]);
    if (lowLeft > px(kRisingFlagFootColumns) || highLeft * 2 < w) return false;
    // Going up, the left edge steps back to the left by more than a pixel in few rows.
    std::int32_t back = 0, previous = -1;
    for (std::int32_t r = h - 1; r >= 0; --r) {
        if (left[at(r)] < 0) return false;
        if (previous >= 0 && left[at(r)] < previous - 1) ++back;
        previous = std::max(previous, left[at(r)]);
    }
    return back * 10 <= h;
}

// An image whose best reading is not a flag but which rises from a falling stem's end is read first as that
// stem's flag, counted by CountFlags, at the quality of the reading it goes before: the subset's cost, and so
// the cut of its cluster, stay as they were. A falling stem's flag reading further down the list is moved up
// instead.
void readFlagAtFallingStemEnd(RecognitionContext& ctx, const SymbolImage& image, double s,
                              SymbolClassification& result) {
    if (result.count == 0 || isFlagFamilyOne(result.code[0]) || isFlagFamilyTwo(result.code[0])) return;
    if (!risesFromFallingStemEnd(ctx, image, s)) return;
    std::int32_t code = flagCode(true, CountFlags(image, s, true));
    std::int32_t from = result.count == kMaxClassifications ? result.count - 1 : result.count;
    for (std::int32_t i = result.count - 1; i > 0; --i)
        if (isFlagFamilyTwo(result.code[at(i)])) from = i, code = result.code[at(i)];
    for (std::int32_t i = from; i > 0; --i) {
        result.code[at(i)] = result.code[at(i - 1)];
        result.quality[at(i)] = result.quality[at(i - 1)];
    }
    result.code[0] = code;
    result.count = std::max(result.count, from + 1);
}

// Cost of a subset's classification per pixel of its box: low for a good fit of a large box.
double subsetCost(const RecognitionContext& ctx, const Subset& s, const StaffPlace& place) {
    const std::int32_t my = (s.box.top + s.box.bottom) / 2, mx = (s.box.left + s.box.right) / 2;
    const bool sameMiddle = my == s.image.top + s.image.height / 2 && mx == s.image.left + s.image.width / 2;
    const double sp = sameMiddle ? place.spacing() : staffSpacingAt(ctx, my, mx);
    const double q = s.result.count > 0 ? s.result.quality[0] : kEmptyQuality;
    const double v = 4 * std::pow((s.box.width() / sp) * (s.box.height() / sp), 0.25);
    return -std::log(v / (std::pow(v, q / 1024.0) + v));
}

// The ink left (left = true) or right of a seam (a column per row; the seam's own pixels go right, or to
// neither side when keepSeam is false), cut to its ink.
SymbolImage sideOfSeam(const SymbolImage& image, const std::vector<std::int32_t>& seam, bool left,
                       bool keepSeam = true) {
    SymbolImage side = image;
    for (std::int32_t r = 0; r < image.height; ++r)
        for (std::int32_t c = 0; c < image.width; ++c)
            if ((c < seam[at(r)]) != left || (!keepSeam && c == seam[at(r)]))
                side.pixels[at(r) * at(image.width) + at(c)] = 0;
    return cropToInk(side, 0, side.height);
}

// Line removal keeps a staff line's pixels where ink crosses the line, and the pixels close to them. Where one
// key signature member's stem starts on a line just under the bowl of the member before it, the short piece
// of line between the two stays, and the cut leaves it on a part as a lump that no sign's template fits. In a
// column where a part has no ink on the rows just above and just below a line, its ink on the line's rows is
// such a piece and is erased.
SymbolImage withoutLineStubs(const RecognitionContext& ctx, const SymbolImage& image) {
    if (image.height == 0) return image;
    const StaffPlace place = staffPlaceOf(ctx, image);
    if (place.staff < 0) return image;
    SymbolImage trimmed = image;
    const std::int32_t half = (place.lineThickness / 2 + 512) >> 10;
    // Rows beyond the part's box are paper: the stub may be the part's top or bottom edge.
    auto paper = [&](std::int32_t r, std::int32_t c) { return r < 0 || r >= image.height || !image.black(r, c); };
    for (const std::int32_t line : place.lines) {
        const std::int32_t first = std::max(line - half - image.top, 0);
        const std::int32_t last = std::min(line + half - image.top, image.height - 1);
        if (first > last) continue;
        for (std::int32_t c = 0; c < image.width; ++c)
            if (paper(first - 1, c) && paper(last + 1, c))
                for (std::int32_t r = first; r <= last; ++r) trimmed.pixels[at(r) * at(image.width) + at(c)] = 0;
    }
    return cropToInk(trimmed, 0, trimmed.height);
}

// The image without the thin strokes that run out of its left and right sides (see kStrokeEndHeight); the
// image itself when neither side has one.
SymbolImage withoutStrokeEnds(const SymbolImage& image, double spacing) {
    const auto thin = [&](std::int32_t c) {
        std::int32_t first = -1, last = -1;
        for (std::int32_t r = 0; r < image.height; ++r)
            if (image.black(r, c)) {
                if (first < 0) first = r;
                last = r;
            }
        return first >= 0 && last - first + 1 <= kStrokeEndHeight * spacing;
    };
    std::int32_t left = 0, right = image.width;
    while (left < image.width && thin(left)) ++left;
    while (right > left && thin(right - 1)) --right;
    const std::int32_t least = static_cast<std::int32_t>(std::ceil(kStrokeEndWidth * spacing));
    if (left < least) left = 0;
    if (image.width - right < least) right = image.width;
    if (right - left == image.width || right <= left) return image;
    SymbolImage kept = image;
    for (std::int32_t r = 0; r < image.height; ++r) {
        std::uint8_t* row = kept.pixels.data() + at(r) * at(image.width);
        std::fill(row, row + left, std::uint8_t{0});
        std::fill(row + right, row + image.width, std::uint8_t{0});
    }
    return cropToInk(kept, 0, kept.height);
}

// A subset that fits no symbol well and has a thin stroke out of its side (a tie's end run into the sign) is
// read without the stroke; it takes that reading when it is an accidental that fits well.
void readSignWithoutStrokeEnds(RecognitionContext& ctx, const SymbolTemplates& templates, Subset& s) {
    if (s.result.count > 0 && s.result.quality[0] <= kSplitPoorQuality) return;
    const StaffPlace place = staffPlaceOf(ctx, s.image);
    if (place.staff < 0) return;
    SymbolImage image = withoutStrokeEnds(s.image, place.spacing());
    if (image.height == 0 || image.width == s.image.width) return;
    const StaffPlace signPlace = staffPlaceOf(ctx, image);
    std::int32_t anchor = 0, end = 0;
    SymbolClassification result = classifyImage(ctx, templates, image, signPlace, anchor, end);
    validateClassification(image, signPlace, result);
    if (result.count == 0 || result.quality[0] > kSplitPoorQuality) return;
    const std::int32_t code = result.code[0];
    if (code != kCodeFlat && code != kCodeSharp && code != kCodeNatural) return;
    s.image = std::move(image);
    s.box.top = s.image.top, s.box.left = s.image.left;
    s.box.bottom = s.image.top + s.image.height, s.box.right = s.image.left + s.image.width;
    s.result = result, s.anchor = anchor, s.end = end;
}

// The seams from the image's top row to its bottom row (a column per row, a step of at most one column from row
// to row, kept between a quarter and three quarters of the width) that cross the least ink: those ending at
// the kSplitCuts cheapest local minima of the bottom row, cheapest first. The join of two symbols is thin, but
// so is the inside of one, so more than the cheapest is worth trying.
std::vector<std::vector<std::int32_t>> cheapestSeams(const SymbolImage& image) {
    const std::int32_t lo = image.width / 4, hi = image.width * 3 / 4, span = hi - lo + 1;
    // cost[r][c - lo]: the least ink of a seam from the top row to (r, c); step[r][c - lo]: its column in row r - 1.
    std::vector<std::int32_t> cost(at(image.height) * at(span)), step(at(image.height) * at(span));
    for (std::int32_t r = 0; r < image.height; ++r)
        for (std::int32_t c = lo; c <= hi; ++c) {
            std::int32_t from = c, prior = 0;
            if (r > 0) {
                prior = INT32_MAX;
                for (std::int32_t d : {0, -1, 1}) {
                    const std::int32_t p = c + d;
                    if (p < lo || p > hi) continue;
                    const std::int32_t v = cost[at(r - 1) * at(span) + at(p - lo)];
                    if (v < prior) prior = v, from = p;
                }
            }
            cost[at(r) * at(span) + at(c - lo)] = prior + (image.black(r, c) ? 1 : 0);
            step[at(r) * at(span) + at(c - lo)] = from;
        }
    const std::int32_t* last = cost.data() + at(image.height - 1) * at(span);
    std::vector<std::pair<std::int32_t, std::int32_t>> ends;  // seam ink, end column
    for (std::int32_t c = lo; c <= hi; ++c) {
        const std::int32_t v = last[c - lo];
        if ((c == lo || v < last[c - lo - 1]) && (c == hi || v <= last[c - lo + 1])) ends.emplace_back(v, c);
    }
    std::sort(ends.begin(), ends.end());
    if (ends.size() > kSplitCuts) ends.resize(kSplitCuts);
    std::vector<std::vector<std::int32_t>> seams;
    for (const auto& [ink, end] : ends) {
        std::vector<std::int32_t> seam(at(image.height));
        std::int32_t c = end;
        for (std::int32_t r = image.height - 1; r >= 0; --r) {
            seam[at(r)] = c;
            c = step[at(r) * at(span) + at(c - lo)];
        }
        seams.push_back(std::move(seam));
    }
    return seams;
}

// Reads a part cut from a subset: its box and area from its image, its reading and cost at its own place.
void readCutPart(RecognitionContext& ctx, const SymbolTemplates& templates, Subset& part) {
    part.box.top = part.image.top, part.box.left = part.image.left;
    part.box.bottom = part.image.top + part.image.height, part.box.right = part.image.left + part.image.width;
    part.area = static_cast<std::int64_t>(part.image.width) * part.image.height;
    const StaffPlace place = staffPlaceOf(ctx, part.image);
    part.result = classifyImage(ctx, templates, part.image, place, part.anchor, part.end);
    validateClassification(part.image, place, part.result);
    part.cost = subsetCost(ctx, part, place);
}

// Two symbols printed close side by side (the members of a key signature) touch on a blurred scan and come
// as one region that no template fits well. Such a subset, wider than one symbol, is cut along a seam from
// top to bottom (a step of at most one column per row) that crosses the least ink, kept between a quarter and
// three quarters of the width: the join of two symbols is thin, but so is the inside of one, so the seams
// ending at the kSplitCuts cheapest local minima are tried. The two parts of the cheapest cut replace the
// subset when each fits a symbol well and together they cost less. A low image about two dots wide (see
// kDotPairHeight) is cut the same way, with the seam's own pixels going to neither part, so that each part is
// as round as the dot it may be, and only into two dots. An image as tall as an accidental and narrower than two
// symbols (see kBracketedWidth) is cut only into a sign and the bracket touching it. An empty vector: the subset
// stays whole.
std::vector<Subset> splitSideBySide(RecognitionContext& ctx, const SymbolTemplates& templates, const Subset& whole,
                                    std::int32_t depth) {
    const SymbolImage& image = whole.image;
    if (image.width < 4) return {};
    const StaffPlace place = staffPlaceOf(ctx, image);
    const bool dotPair = image.height <= kDotPairHeight * place.spacing() && 2 * image.width >= 3 * image.height;
    // Junk enters nothing: two touching dots read as junk (the end of an erased beam) would be lost, however
    // well the junk fits. They are cut whatever the fit, and the cut is taken when both parts read as dots.
    const bool dotsAsJunk = dotPair && whole.result.count > 0 && whole.result.code[0] >= kCodeFirstJunk;
    if (whole.result.count > 0 && whole.result.quality[0] <= kSplitPoorQuality && !dotsAsJunk) return {};
    const bool wide = image.width >= kSplitMinWidth * place.spacing();
    const bool bracketed =
        !wide && image.height >= kBracketedHeight * place.spacing() && image.width >= kBracketedWidth * place.spacing();
    if (place.staff < 0 || (!wide && !dotPair && !bracketed)) return {};
    std::vector<Subset> best;
    double bestCost = dotsAsJunk ? INFINITY : whole.cost * static_cast<double>(whole.area);
    for (const std::vector<std::int32_t>& seam : cheapestSeams(image)) {
        Subset halves[2];
        bool cut = true;
        for (std::size_t k = 0; k < 2 && cut; ++k) {
            Subset& part = halves[k];
            part.image = sideOfSeam(image, seam, k == 0, wide);
            if (wide) part.image = withoutLineStubs(ctx, part.image);
            if (part.image.height == 0) {
                cut = false;
                break;
            }
            readCutPart(ctx, templates, part);
        }
        if (!cut) continue;
        auto bestCode = [](const Subset& part) { return part.result.count > 0 ? part.result.code[0] : -1; };
        const auto isSign = [](std::int32_t code) {
            return code == kCodeFlat || code == kCodeSharp || code == kCodeNatural;
        };
        // A bracket touching the accidental it encloses: a sign that fits well and a narrow stroke about as tall
        // beside it. The bracket enters nothing.
        if (bracketed) {
            for (std::size_t k = 0; k < 2; ++k) {
                Subset& sign = halves[k];
                Subset& bracket = halves[1 - k];
                if (!isSign(bestCode(sign)) || sign.result.quality[0] > kSplitPoorQuality ||
                    bracket.image.width > kBracketWidth * place.spacing() ||
                    2 * bracket.image.height < sign.image.height)
                    continue;
                const double sum =
                    sign.cost * static_cast<double>(sign.area) + bracket.cost * static_cast<double>(bracket.area);
                if (sum >= bestCost) continue;
                bracket.result.count = 0;
                bestCost = sum;
                best.clear();
                best.push_back(std::move(halves[0]));
                best.push_back(std::move(halves[1]));
                break;
            }
            continue;
        }
        // Two flats or two sharps side by side are a key signature's members; the seam leaves each some of
        // the other's blurred ink, so each may fit its sign less well than a symbol standing alone.
        // Naturals stand side by side where a key change cancels the old key's signs, and in the accidental
        // columns of a chord. Ink touching a natural on its left that also reads as a natural within the pair's
        // fit is a natural, though its thick strokes and the pieces of staff line left between the two may fit
        // a sharp better. It keeps only that reading, so that no key is built from the other sign; two
        // naturals are a sign pair as two flats or two sharps are.
        if (wide && bestCode(halves[1]) == kCodeNatural && halves[1].result.quality[0] <= kSplitSignPairQuality)
            for (std::int32_t c = 1; c < halves[0].result.count; ++c)
                if (halves[0].result.code[at(c)] == kCodeNatural &&
                    halves[0].result.quality[at(c)] <= kSplitSignPairQuality) {
                    halves[0].result.code[0] = kCodeNatural;
                    halves[0].result.quality[0] = halves[0].result.quality[at(c)];
                    halves[0].result.count = 1;
                    break;
                }
        const std::int32_t sign = bestCode(halves[0]);
        const bool signPair = wide && (sign == kCodeFlat || sign == kCodeSharp || sign == kCodeNatural) &&
                              bestCode(halves[1]) == sign && halves[0].result.quality[0] <= kSplitSignPairQuality &&
                              halves[1].result.quality[0] <= kSplitSignPairQuality;
        std::vector<Subset> parts;
        double sum = 0;
        bool fits = true;
        for (std::size_t k = 0; k < 2 && fits; ++k) {
            Subset& part = halves[k];
            if (signPair || (part.result.count > 0 && part.result.quality[0] <= kSplitPoorQuality &&
                             inRange(part.result.code[0], kNodeOtherFirst, kNodeOtherLast) &&
                             (wide || part.result.code[0] == kCodeDot))) {
                sum += part.cost * static_cast<double>(part.area);
                parts.push_back(std::move(part));
                continue;
            }
            // More than two symbols touching: a part that fits nothing may be cut again.
            std::vector<Subset> pieces =
                depth > 0 && wide ? splitSideBySide(ctx, templates, part, depth - 1) : std::vector<Subset>{};
            fits = !pieces.empty();
            for (Subset& piece : pieces) {
                sum += piece.cost * static_cast<double>(piece.area);
                parts.push_back(std::move(piece));
            }
        }
        if (fits && sum < bestCost) bestCost = sum, best = std::move(parts);
    }
    return best;
}

// The image mirrored about its main diagonal: its rows become columns and its top its left.
SymbolImage transposed(const SymbolImage& image) {
    SymbolImage t;
    t.top = image.left, t.left = image.top, t.height = image.width, t.width = image.height;
    t.pixels.resize(image.pixels.size());
    for (std::int32_t r = 0; r < image.height; ++r)
        for (std::int32_t c = 0; c < image.width; ++c)
            t.pixels[at(c) * at(t.width) + at(r)] = image.pixels[at(r) * at(image.width) + at(c)];
    return t;
}

// The accidentals of a chord stand in columns before its heads, and signs far enough apart share a column: the
// foot of the upper sign then meets the top of the upright of the one below (a flat over a flat a fifth lower)
// and the two come as one region, taller than any sign, that no template fits. Such a subset, a sign wide
// (narrower than kSplitMinWidth spacings) and taller than kTallestAccidental spacings, is cut along a seam from
// left to right (the seams of cheapestSeams, taken across the rows); the two parts of the cheapest cut replace
// it when each reads as an accidental within kSplitPoorQuality and together they cost less. An empty vector:
// the subset stays whole.
std::vector<Subset> splitStacked(RecognitionContext& ctx, const SymbolTemplates& templates, const Subset& whole) {
    const SymbolImage& image = whole.image;
    if (image.height < 4 || (whole.result.count > 0 && whole.result.quality[0] <= kSplitPoorQuality)) return {};
    const StaffPlace place = staffPlaceOf(ctx, image);
    if (place.staff < 0 || image.width >= kSplitMinWidth * place.spacing() ||
        image.height <= kTallestAccidental * place.spacing())
        return {};
    const auto isSign = [](std::int32_t code) {
        return code == kCodeFlat || code == kCodeSharp || code == kCodeNatural || code == kDoubleFlatCode ||
               code == kDoubleSharpCode;
    };
    const SymbolImage across = transposed(image);
    std::vector<Subset> best;
    double bestCost = whole.cost * static_cast<double>(whole.area);
    for (const std::vector<std::int32_t>& seam : cheapestSeams(across)) {
        std::vector<Subset> parts(2);
        double sum = 0;
        bool signs = true;
        for (std::size_t k = 0; k < 2 && signs; ++k) {
            Subset& part = parts[k];
            part.image = transposed(sideOfSeam(across, seam, k == 0));
            signs = part.image.height > 0;
            if (!signs) break;
            readCutPart(ctx, templates, part);
            signs = part.result.count > 0 && isSign(part.result.code[0]) && part.result.quality[0] <= kSplitPoorQuality;
            sum += part.cost * static_cast<double>(part.area);
        }
        if (signs && sum < bestCost) bestCost = sum, best = std::move(parts);
    }
    return best;
}

// A dot beside the thin tip of a tie or slur that a scan broke off forms a cluster with that speck, and the two
// together may fit a junk class (a slur piece) better than the dot alone fits the dot. Junk enters nothing, so
// the dot would be lost: a subset read as junk is not chosen when one of its members reads as a dot on its own
// and the other members hold less ink than that dot.
void keepDotsApartFromSpecks(const RecognitionContext& ctx, const std::vector<std::int32_t>& members,
                             std::vector<Subset>& subsets) {
    const auto n = static_cast<std::int32_t>(members.size());
    std::vector<std::int32_t> dotOf(at(n), -1);  // a member's area when alone it reads as a dot
    for (const Subset& s : subsets)
        if (std::popcount(s.mask) == 1 && s.result.count > 0 && s.result.code[0] == kCodeDot)
            dotOf[at(std::countr_zero(s.mask))] = static_cast<std::int32_t>(s.area);
    for (Subset& s : subsets) {
        if (std::popcount(s.mask) < 2 || s.result.count == 0 || s.result.code[0] < kCodeFirstJunk) continue;
        for (std::int32_t i = 0; i < n; ++i) {
            if (!(s.mask & (1u << i)) || dotOf[at(i)] < 0) continue;
            std::int64_t rest = 0;
            for (std::int32_t j = 0; j < n; ++j)
                if (j != i && (s.mask & (1u << j))) {
                    const SymbolRegion& r = SymbolRegionAt(ctx, members[at(j)]);
                    rest += static_cast<std::int64_t>(r.width) * r.height;
                }
            if (rest < dotOf[at(i)]) {
                s.cost = INFINITY;
                break;
            }
        }
    }
}

// The members of a key signature stand close, and in a heavier print on a rough scan two neighbouring flats (or
// sharps), each still a region of its own, may together fit a flag about as well as each fits its sign: one
// member's stem and the other's bowl are taken for a flag's end of stem and its curve. A flag beside no stem
// enters nothing, so the key would lose both: a subset of several regions read as a flag is not chosen when
// one of its members reads on its own as a flat or sharp.
void keepSignsApartFromFlags(std::vector<Subset>& subsets) {
    std::uint32_t signs = 0;  // the members that alone read as a flat or sharp
    for (const Subset& s : subsets)
        if (std::popcount(s.mask) == 1 && s.result.count > 0 &&
            (s.result.code[0] == kCodeFlat || s.result.code[0] == kCodeSharp))
            signs |= s.mask;
    for (Subset& s : subsets)
        if (std::popcount(s.mask) >= 2 && (s.mask & signs) != 0 && s.result.count > 0 &&
            (isFlagFamilyOne(s.result.code[0]) || isFlagFamilyTwo(s.result.code[0])))
            s.cost = INFINITY;
}

// Whether a live stem ends beside the image's left part, where a flag meets its stem: a stem end in the image's
// rows (or up to kFlagStemReach spacings above or below them) and columns from kFlagStemReach spacings left of
// the image to the middle of it.
bool stemEndBeside(RecognitionContext& ctx, const SymbolImage& image, double s) {
    const auto reach = static_cast<std::int32_t>(std::lround(kFlagStemReach * s));
    const std::int32_t left = image.left - reach, right = image.left + image.width / 2;
    const std::int32_t top = image.top - reach, bottom = image.top + image.height - 1 + reach;
    for (const std::int32_t kind : {kEndpointStemFirst, kEndpointStemLast}) {
        std::vector<std::int32_t> found;
        FindEndpoints(ctx, found, kind, left, top, right, bottom);
        for (const std::int32_t stem : found) {
            const std::int32_t node = LookupSymbolNode(ctx, kNodeStem, stem);
            if (node >= 0 && SymbolNodeAt(ctx, node).dropped == 0) return true;
        }
    }
    return false;
}

// A clef change printed small comes apart on a blurred scan: the staff lines and breaks in its thin strokes cut
// it into pieces. A piece may fit a junk class (a slur piece, a letter) or a flag more closely than the whole
// fits the clef, though the whole stands at a clef kind's height and reads as that clef. Junk enters nothing,
// and a flag with no stem beside it is dropped, so the clef and the pitch of every note after it would be
// lost: such a subset is not chosen when it lies inside a subset read first as a clef at its kind's height.
void keepClefsWhole(RecognitionContext& ctx, std::vector<Subset>& subsets) {
    std::uint32_t clefs = 0;  // the members of subsets read as a clef at its height
    for (const Subset& s : subsets) {
        if (s.result.count == 0 || !inRange(s.result.code[0], 58, 60)) continue;
        const StaffPlace place = staffPlaceOf(ctx, s.image);
        if (placedClefAllowance(s.image, &place, s.result.code[0]) > 0) clefs |= s.mask;
    }
    if (clefs == 0) return;
    for (Subset& s : subsets) {
        if ((s.mask & ~clefs) != 0 || s.result.count == 0) continue;
        const std::int32_t code = s.result.code[0];
        const bool flag = isFlagFamilyOne(code) || isFlagFamilyTwo(code);
        if (code >= kCodeFirstJunk || (flag && !stemEndBeside(ctx, s.image, staffPlaceOf(ctx, s.image).spacing())))
            s.cost = INFINITY;
    }
}

// Staff-line removal cuts a common or cut time sign into pieces (its curve where it crosses the lines, its inner
// stroke), and each piece may fit a junk class (a letter) closely. In a heavier print on a rough scan the
// pieces together cost less than the whole does as the sign, though the whole fits it well and stands centred
// on the middle line, where the sign is printed. Junk enters nothing, so the meter would be lost: a junk subset
// is not chosen when it lies inside a subset of several regions read first as common or cut time within
// kTimeSignQuality, centred within kTimeSignPlacementTolerance spacings of the middle line.
void keepTimeSignsWhole(RecognitionContext& ctx, std::vector<Subset>& subsets) {
    std::uint32_t signs = 0;  // the members of subsets read as a time sign on the middle line
    for (const Subset& s : subsets) {
        if (std::popcount(s.mask) < 2 || s.result.count == 0 || s.result.quality[0] > kTimeSignQuality) continue;
        if (s.result.code[0] != kCodeCommonTime && s.result.code[0] != kCodeCutTime) continue;
        const StaffPlace place = staffPlaceOf(ctx, s.image);
        if (place.staff < 0 || place.spacingFx <= 0) continue;
        const double centre = (s.image.top + s.image.height / 2.0 - place.lines[2]) / place.spacing();
        if (std::abs(centre) <= kTimeSignPlacementTolerance) signs |= s.mask;
    }
    if (signs == 0) return;
    for (Subset& s : subsets)
        if ((s.mask & ~signs) == 0 && s.result.count > 0 && s.result.code[0] >= kCodeFirstJunk) s.cost = INFINITY;
}

// The uprights of two accidentals stacked in a column before a chord (a flat over a flat an octave lower, a
// natural over a natural) stand in one line, and the two are taken together for a short bar line, with paper
// between them. As one member of the cluster the bar line's ink would go to neither sign whole. The cluster's
// members, with a doubtful bar line whose ink empty rows part (see kBarInkGapPercent) replaced by its strokes
// while the cluster has room for them: each stroke is free to join the sign it belongs to, and a stroke read
// into a sign still drops the bar line.
std::vector<std::int32_t> withBarStrokesApart(RecognitionContext& ctx, const std::vector<std::int32_t>& cluster) {
    std::vector<std::int32_t> members;
    const std::int32_t minGap = ScaleFixed(kBarInkGapPercent, ctx.PageSpacing);
    for (std::size_t k = 0; k < cluster.size(); ++k) {
        const SymbolRegion& r = SymbolRegionAt(ctx, cluster[k]);
        std::vector<CandidateBitmap> strokes;
        if (r.kind == kRegionCandidate && r.type == kNodeBarLine) {
            CandidateBitmap ink;
            ink.y = r.top, ink.x = r.left, ink.height = r.height, ink.width = r.width, ink.bits = r.bits;
            strokes = SplitBitmapAtEmptyRows(ink, minGap);
        }
        const std::size_t room =
            static_cast<std::size_t>(kMaxClusterMembers) - members.size() - (cluster.size() - k - 1);
        if (strokes.size() < 2 || strokes.size() > room) {
            members.push_back(cluster[k]);
            continue;
        }
        const std::int32_t type = r.type, id = r.id, score = r.score;
        for (CandidateBitmap& stroke : strokes)
            members.push_back(AddSymbolRegion(ctx, std::move(stroke), type, id, score, kRegionCandidate));
    }
    return members;
}

void recognizeCluster(RecognitionContext& ctx, const SymbolTemplates& templates,
                      const std::vector<std::int32_t>& cluster, OtherSymbolCounts* counts) {
    const std::vector<std::int32_t> members = withBarStrokesApart(ctx, cluster);
    const auto n = static_cast<std::int32_t>(members.size());
    EngineCheck(n >= 1 && n <= kMaxClusterMembers, "cluster of too many members");
    std::vector<std::uint32_t> adjacency(at(n), 0);
    for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t j = i + 1; j < n; ++j) {
            const std::int32_t a[] = {members[at(i)]}, b[] = {members[at(j)]};
            const Box boxA = boxOf(ctx, a), boxB = boxOf(ctx, b);
            if (restPiecesAcrossHead(ctx, boxA, boxB) || restPiecesAcrossHead(ctx, boxB, boxA)) {
                adjacency[at(i)] |= 1u << j, adjacency[at(j)] |= 1u << i;
                continue;
            }
            // Regions whose boxes are too far apart are not measured.
            if (gapMeasureBound(ctx, boxA, boxB) >= kClusterMergeBelow) continue;
            if (RegionGapMeasure(ctx, a, b) < kClusterMergeBelow) adjacency[at(i)] |= 1u << j, adjacency[at(j)] |= 1u << i;
        }
    const std::vector<std::uint32_t> masks = connectedSubsets(adjacency, n);
    std::vector<std::vector<std::uint8_t>> unpacked(at(n));
    for (std::int32_t i = 0; i < n; ++i) unpacked[at(i)] = unpackRegion(SymbolRegionAt(ctx, members[at(i)]));
    std::vector<Subset> subsets(masks.size());
    std::vector<std::vector<Subset>> stacked(masks.size());  // the signs a subset is cut into, when it is
    for (std::size_t k = 0; k < masks.size(); ++k) {
        Subset& s = subsets[k];
        s.mask = masks[k];
        for (std::int32_t i = 0; i < n; ++i)
            if (s.mask & (1u << i)) {
                const SymbolRegion& r = SymbolRegionAt(ctx, members[at(i)]);
                s.area += static_cast<std::int64_t>(r.width) * r.height;
            }
        s.image = compose(ctx, members, unpacked, s.mask, s.box);
        const StaffPlace place = staffPlaceOf(ctx, s.image);
        s.result = classifyImage(ctx, templates, s.image, place, s.anchor, s.end);
        validateClassification(s.image, place, s.result);
        readRestOnLedger(ctx, templates, s.image, place, s.result);
        readRestUnderHead(ctx, templates, s.image, place, s.result);
        readRestHookUnderHead(ctx, s.image, place, s.result);
        std::vector<std::int32_t> held;
        for (std::int32_t i = 0; i < n; ++i)
            if (s.mask & (1u << i)) held.push_back(members[at(i)]);
        DropFlagsOfBarInk(ctx, held, s.result);
        readFlagAtFallingStemEnd(ctx, s.image, place.spacing(), s.result);
        readSignWithoutStrokeEnds(ctx, templates, s);
        s.cost = subsetCost(ctx, s, place);
        // Signs stacked in a column come as one tall subset: it costs what its two signs cost.
        stacked[k] = splitStacked(ctx, templates, s);
        if (!stacked[k].empty()) {
            double sum = 0;
            for (const Subset& part : stacked[k]) sum += part.cost * static_cast<double>(part.area);
            s.cost = sum / static_cast<double>(s.area);
        }
    }
    keepDotsApartFromSpecks(ctx, members, subsets);
    keepSignsApartFromFlags(subsets);
    keepClefsWhole(ctx, subsets);
    keepTimeSignsWhole(ctx, subsets);
    // The cheapest partition, the first of equal ones (the first when none has a sum below infinity).
    std::vector<std::int32_t> chosen;
    double bestSum = INFINITY;
    bool first = true;
    const std::int32_t partitions = forEachPartition(masks, n, [&](const std::vector<std::int32_t>& partition) {
        double sum = 0;
        for (std::int32_t k : partition) sum += subsets[at(k)].cost * static_cast<double>(subsets[at(k)].area);
        if (sum < bestSum)
            bestSum = sum, chosen = partition;
        else if (first)
            chosen = partition;
        first = false;
    });
    if (counts != nullptr) {
        ++counts->clusters;
        counts->subsets += static_cast<std::int64_t>(masks.size());
        counts->partitions += partitions;
    }
    std::vector<bool> inChosen(subsets.size(), false);
    for (std::int32_t k : chosen) {
        inChosen[at(k)] = true;
        const Subset& subset = subsets[at(k)];
        std::vector<Subset> parts = stacked[at(k)];
        if (parts.empty() && std::popcount(subset.mask) == 1)
            parts = splitSideBySide(ctx, templates, subset, kSplitDepth);
        if (parts.empty()) enterSubset(ctx, subset);
        for (const Subset& part : parts) enterSubset(ctx, part);
    }
    // A grace note's doubtful stem and small head offered as a pair whose pair reading loses keep what the chosen
    // partition says of each: a half read alone as no sign stays a candidate (its ink is no other symbol), and so
    // does a half read inside a flag, which hangs from the note's stem and does not stand for the note (the stem,
    // slash and flag read with the end of a slur under the head as one flag).
    const auto standsAlone = [&](std::int32_t member) {
        for (std::int32_t k : chosen) {
            const Subset& q = subsets[at(k)];
            if (!(q.mask & (1u << member))) continue;
            if (q.mask == (1u << member))
                return q.result.count == 0 || !inRange(q.result.code[0], kNodeOtherFirst, kNodeOtherLast);
            return q.result.count > 0 && (isFlagFamilyOne(q.result.code[0]) || isFlagFamilyTwo(q.result.code[0]));
        }
        return false;
    };
    for (std::size_t k = 0; k < subsets.size(); ++k) {
        if (inChosen[k]) continue;
        std::vector<std::int32_t> regions;
        for (std::int32_t i = 0; i < n; ++i)
            if (subsets[k].mask & (1u << i)) regions.push_back(members[at(i)]);
        if (regions.size() == 1 && SymbolRegionAt(ctx, regions[0]).kind == kRegionCandidate) {
            dropRegionCandidate(ctx, regions[0]);
        } else if (regions.size() == 2 && (FindRegionPair(ctx, regions[0], regions[1]) || FindRegionPair(ctx, regions[1], regions[0]))) {
            const auto smallHead = [&](std::int32_t region) {
                const SymbolRegion& r = SymbolRegionAt(ctx, region);
                return r.type == kNodeHead && NoteHeadAt(ctx, r.id).kind == kHeadSmall;
            };
            const bool grace = smallHead(regions[0]) || smallHead(regions[1]);
            for (std::int32_t i = 0; i < n; ++i)
                if ((subsets[k].mask & (1u << i)) && !(grace && standsAlone(i))) dropRegionCandidate(ctx, members[at(i)]);
        }
    }
}

}  // namespace

void RecognizeCluster(RecognitionContext& ctx, const std::vector<std::int32_t>& members, OtherSymbolCounts* counts) {
    recognizeCluster(ctx, readSymbolTemplates(ctx), members, counts);
}

namespace {

// Clusters holding the two pieces of a rest cut by a head across its middle lie too far apart to be merged:
// such a pair of clusters becomes one, so that the pieces are read together as well as apart.
void joinRestPiecesAcrossHeads(const RecognitionContext& ctx, std::vector<std::vector<std::int32_t>>& clusters) {
    std::vector<Box> boxes;
    for (const std::vector<std::int32_t>& c : clusters) boxes.push_back(boxOf(ctx, c));
    for (std::size_t k = 0; k < clusters.size(); ++k)
        for (std::size_t l = 0; l < clusters.size(); ++l) {
            if (l == k || clusters[k].empty() || clusters[l].empty()) continue;
            if (clusters[k].size() + clusters[l].size() > static_cast<std::size_t>(kMaxClusterMembers)) continue;
            const Box &upper = boxes[k], &lower = boxes[l];
            if (upper.top >= lower.top || lower.top - upper.bottom > 2 * ctx.PageSpacing / 1024 ||
                std::min(upper.right, lower.right) <= std::max(upper.left, lower.left))
                continue;
            bool pair = false;
            for (const std::int32_t a : clusters[k])
                for (const std::int32_t b : clusters[l]) {
                    const std::int32_t ra[] = {a}, rb[] = {b};
                    pair = pair || restPiecesAcrossHead(ctx, boxOf(ctx, ra), boxOf(ctx, rb));
                }
            if (!pair) continue;
            clusters[k].insert(clusters[k].end(), clusters[l].begin(), clusters[l].end());
            clusters[l].clear();
            boxes[k] = boxOf(ctx, clusters[k]);
        }
    std::erase_if(clusters, [](const std::vector<std::int32_t>& c) { return c.empty(); });
}

}  // namespace

void FindOtherSymbols(RecognitionContext& ctx, OtherSymbolCounts* counts) {
    const std::int32_t s = ctx.PageSpacing;
    InitComponentList(ctx);
    FindComponents(ctx, kComponentMaxWidth, kComponentMaxHeight, kComponentRunLimit);
    if (!ctx.components.items.empty()) {
        const std::int32_t thin = ScaleFixed(kThinPercent, s), whole = ScaleFixed(100, s);
        const double side = kSmallAreaFactor * s / 1024.0;
        const auto minPixels = static_cast<std::int64_t>(platform::roundHalfAway(side * side / 100.0));
        FilterComponents(ctx, [&](const RecognitionContext&, const PageComponent& c) {
            if (c.width < thin || c.height < thin) return true;
            if (c.width > whole || c.height > whole) return false;
            std::int64_t black = 0;
            for (std::uint32_t w : c.bits) black += std::popcount(w);
            return static_cast<std::int64_t>(c.width) * c.height < minPixels || black < minPixels;
        });
    }
    ctx.postStep(90);
    RestorePageImage(ctx);
    CollectThinStrokes(ctx);
    AdoptComponents(ctx);
    ctx.postStep(91);
    const std::int32_t largest = largestSpacing(ctx);
    const std::int32_t W = ScaleFixed(kCanvasWidthPercent, largest), H = ScaleFixed(kCanvasHeightPercent, largest);
    ctx.postStep(92);
    ctx.postStep(93);
    const std::int32_t count = SymbolRegionCount(ctx);
    std::vector<std::int32_t> items;
    for (std::int32_t i = 0; i < count; ++i) {
        const SymbolRegion& r = SymbolRegionAt(ctx, i);
        if (r.width < W && r.height < H) items.push_back(i);
    }
    if (items.empty()) return;
    // Per merge node: its members (region indexes) and their union box.
    std::vector<std::vector<std::int32_t>> members(items.size());
    std::vector<Box> boxes(items.size());
    for (std::size_t k = 0; k < items.size(); ++k) {
        members[k] = {items[k]};
        boxes[k].add(SymbolRegionAt(ctx, items[k]));
    }
    EngineCheck(items.size() < (std::size_t{1} << 24), "too many symbol regions");
    const RegionGroupDistance distance{ctx, members, boxes, W, H, {}};
    auto reference = [&](std::int32_t k) {
        const Box& b = boxes[at(k)];
        return GridPoint{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    };
    auto window = [&](std::int32_t head) {
        const Box& b = boxes[at(head)];
        return GridRect{b.right - W, b.bottom - H, b.left + W, b.top + H};
    };
    auto join = [&](std::int32_t a, std::int32_t b) {
        members[at(a)].insert(members[at(a)].end(), members[at(b)].begin(), members[at(b)].end());
        Box& u = boxes[at(a)];
        u.top = std::min(u.top, boxes[at(b)].top), u.left = std::min(u.left, boxes[at(b)].left);
        u.bottom = std::max(u.bottom, boxes[at(b)].bottom), u.right = std::max(u.right, boxes[at(b)].right);
    };
    StartMergeItems(ctx);
    for (std::size_t k = 0; k < items.size(); ++k) AddMergeItem(ctx, static_cast<std::int32_t>(k));
    RunMergeSetup(ctx, kClusterCellHint, distance, reference, window, kClusterCellHint);
    RunMerge(ctx, distance, join, window, nullptr, kClusterMergeBelow);
    std::vector<std::vector<std::int32_t>> clusters;
    ForEachGroup(ctx, [&](std::int32_t head) { clusters.push_back(members[at(head)]); });
    FreeMerge(ctx);
    joinRestPiecesAcrossHeads(ctx, clusters);
    const SymbolTemplates templates = readSymbolTemplates(ctx);
    for (const std::vector<std::int32_t>& cluster : clusters) {
        if (ctx.stopRequested()) return;
        recognizeCluster(ctx, templates, cluster, counts);
    }
}

}  // namespace recognition
