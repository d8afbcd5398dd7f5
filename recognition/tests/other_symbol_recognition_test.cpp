/*
 * Drives the grouping, cutting, classifying and filtering of symbol ink with small synthetic
 * shapes whose right answer can be worked out by hand. Regions go into a RecognitionContext and
 * are handled by index, a cluster of them is cut into subsets and partitions, and an image is
 * matched against template records to give a SymbolClassification. Later steps edit that result in
 * place: code and quality are parallel arrays with count valid entries, so an entry that moves or
 * goes must take its quality along. Spacing and line thickness are set in 1/1024 pixel, while
 * image positions are whole pixels. Template matching needs its tables prepared in a fixed order,
 * which the fixture near the end carries out.
 */
#include "recognition/graph/other_symbol_recognition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <vector>

#include "platform/core/byte_stream.h"
#include "recognition/graph/other_symbol_codes.h"
#include "recognition/graph/symbol_regions.h"
#include "recognition/heads/templates.h"
#include "recognition/page/packed_bits.h"
#include "recognition/page/symbol_features.h"
#include "recognition/tests/graph_builder.h"
#include "recognition/tests/pattern_file.h"

namespace recognition {
namespace {

using testing::GraphBuilder;

// A filled rectangle region (pixels, bottom and right exclusive).
std::int32_t addBlock(RecognitionContext& ctx, std::int32_t top, std::int32_t left, std::int32_t height,
                      std::int32_t width, std::int32_t kind = kRegionComponent) {
    CandidateBitmap b;
    b.y = top;
    b.x = left;
    b.height = height;
    b.width = width;
    // The words must be zeroed to full size first, because the loop below only ORs single bits
    // into them.
    b.bits.assign(CandidateBitmap::wordsFor(height, width), 0);
    // Bits run on from row to row with no padding, lowest bit first: in a block 8 wide, row 4
    // starts at bit 32, which is bit 0 of word 1. The 64-bit counter keeps the product of height
    // and width from overflowing.
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(height) * width; ++i)
        b.bits[static_cast<std::size_t>(i >> 5)] |= 1u << (i & 31);
    // The bitmap is moved into the context. The returned index is what the tests put in their
    // region lists.
    return AddSymbolRegion(ctx, std::move(b), kNodeHead, 0, 0, kind);
}

TEST(OtherSymbolRecognition, GapMeasureFallsWithDistance) {
    RecognitionContext ctx;
    // A spacing of 20 pixels. The distances and the cell size used below are fractions or
    // multiples of it.
    ctx.PageSpacing = 20 * 1024;
    const std::int32_t a = addBlock(ctx, 100, 100, 8, 8);
    const std::int32_t near = addBlock(ctx, 100, 110, 8, 8);  // two pixels apart
    const std::int32_t far = addBlock(ctx, 100, 170, 8, 8);   // three spacings apart
    // The measure takes lists of regions, so each single region is wrapped in a list of one.
    const std::int32_t A[] = {a}, N[] = {near}, F[] = {far};
    const std::int32_t close = RegionGapMeasure(ctx, A, N);
    EXPECT_LT(close, kClusterMergeBelow);
    // The measure must not depend on which group is named first.
    EXPECT_EQ(close, RegionGapMeasure(ctx, N, A));
    // Block a ends at column 107 and far starts at 170, so 62 blank columns lie between them, a
    // little over three spacings. The exact value pins the scale of the measure and not just its
    // order.
    EXPECT_EQ(RegionGapMeasure(ctx, A, F), 102400);
    // A box wider than 30 cells of a fifth of the page spacing: the cells grow with the box.
    const std::int32_t wide = addBlock(ctx, 100, 118, 8, 400);
    // The cell is 4 pixels here, so 400 columns would need 100 cells. The gap to a is 10 pixels,
    // half a spacing, and must still count as close after the cells have grown.
    const std::int32_t W[] = {wide};
    EXPECT_LT(RegionGapMeasure(ctx, A, W), kClusterMergeBelow);
    // Measuring the wide box must leave nothing behind, such as its larger cell size, that changes
    // a later result for small boxes.
    EXPECT_EQ(RegionGapMeasure(ctx, A, N), close) << "same sizes, same result";
}

TEST(OtherSymbolRecognition, SubsetsAndPartitionsOfACluster) {
    struct Case {
        const char* name;
        // Entry i is a bit mask of the regions that touch region i. In the chain, 0b101 for region
        // 1 says that it touches regions 0 and 2.
        std::vector<std::uint32_t> adjacency;
        std::size_t subsets, partitions;
    };
    // A subset counts only if its regions hang together. The chain 0-1-2 has three singles, 01, 12
    // and 012, which makes 6, as 0 and 2 do not touch. Its partitions are 012, 01|2, 0|12 and
    // 0|1|2. With all three adjacent, 02 is added as a subset and 02|1 as a partition, giving 7
    // and 5.
    const Case cases[] = {
        {"one region", {0}, 1, 1},
        {"two apart", {0, 0}, 2, 1},
        {"a chain of three", {0b010, 0b101, 0b010}, 6, 4},
        {"three all adjacent", {0b110, 0b101, 0b011}, 7, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ClusterCuts cuts = CutCluster(c.adjacency, static_cast<std::int32_t>(c.adjacency.size()));
        EXPECT_EQ(cuts.subsets.size(), c.subsets);
        EXPECT_EQ(cuts.partitions.size(), c.partitions);
        // A partition lists indices into cuts.subsets, not region numbers. Its subsets must be
        // disjoint and together cover the cluster, so that no region is read twice or lost.
        for (const std::vector<std::int32_t>& p : cuts.partitions) {
            std::uint32_t covered = 0;
            for (std::int32_t k : p) {
                // The overlap has to be tested before the OR below, which would hide it.
                EXPECT_EQ(covered & cuts.subsets[static_cast<std::size_t>(k)], 0u);
                covered |= cuts.subsets[static_cast<std::size_t>(k)];
            }
            // One bit for each region: a cluster of three must end at 0b111.
            EXPECT_EQ(covered, (1u << c.adjacency.size()) - 1);
        }
    }
    // Eight regions all adjacent: every subset, partitions capped.
    const ClusterCuts all = CutCluster(std::vector<std::uint32_t>(8, 0xFF), 8);
    // With all regions adjacent, each non-empty subset is connected: 2^8 - 1 = 255. Uncapped,
    // eight regions have 4140 partitions, so the cap of 2000 really takes effect here.
    EXPECT_EQ(all.subsets.size(), 255u);
    EXPECT_EQ(all.partitions.size(), 2000u);
    // Larger pieces are tried first: the cap leaves out cuts into many small pieces, not the whole cluster in
    // one piece, nor a cut in two whose first piece holds half the regions or more (98 of them).
    ASSERT_EQ(all.subsets.back(), 0xFFu);
    const auto whole = static_cast<std::int32_t>(all.subsets.size() - 1);
    // The whole cluster is the last subset but has to give the first partition, so the order of
    // trial is from large to small.
    EXPECT_EQ(all.partitions.front(), std::vector<std::int32_t>{whole});
    // The first piece is the one that holds a fixed region, so its size is set by how many of the
    // other seven join it. Sizes 4 to 7 give 35 + 35 + 21 + 7 = 98. The other 29 cuts in two start
    // with a piece of three regions or fewer and are not counted.
    const auto inTwo = std::count_if(all.partitions.begin(), all.partitions.end(), [&](const std::vector<std::int32_t>& p) {
        return p.size() == 2 && std::popcount(all.subsets[static_cast<std::size_t>(p[0])]) >= 4;
    });
    EXPECT_EQ(inTwo, 98);
    // Nine regions are one cluster (a clef cut by the staff lines and its breaks); ten are too many.
    EXPECT_EQ(CutCluster(std::vector<std::uint32_t>(9, 0), 9).partitions.size(), 1u);
    // Too large a cluster is reported by an exception and not by an empty or shortened result, so
    // a caller has to be ready for it.
    EXPECT_THROW(CutCluster(std::vector<std::uint32_t>(10, 0), 10), RecognitionFailure);
}

TEST(OtherSymbolRecognition, ValidationAgainstTheStaffLines) {
    // Staff lines at rows 300, 320, 340, 360, 380.
    GraphBuilder b(20, 300);
    struct Case {
        const char* name;
        // Both rows are inclusive, unlike the exclusive edges of addBlock, hence the + 1 in the
        // image height below.
        std::int32_t code, top, bottom;
        bool kept;
        std::int32_t lineThickness = 0;
        bool curved = false;  // the ink narrows away from the line, a tie's or slur's, where a rest is a block
    };
    // Rests are judged by the edge that meets a line: 331..340 ends on the line at 340, while
    // 342..350 ends midway between two lines. Rows 328..336 appear twice with opposite answers,
    // and only the line thickness differs. Accidentals are judged by height: a natural of 70 rows
    // is 3.5 spacings and stays, one of 81 rows spans the staff and goes.
    const Case cases[] = {
        {"breve rest between two lines", 109, 321, 339, true},
        {"breve rest half a spacing off", 109, 321, 350, false},
        {"half rest on the middle line", 56, 331, 340, true},
        {"half rest in a space", 56, 342, 350, false},
        {"whole rest under the second line", 57, 320, 329, true},
        {"tie hanging under the second line", 57, 320, 327, false, 0, true},
        {"tie lying on the middle line", 56, 331, 340, false, 0, true},
        {"bar mark in the space above the middle line", 118, 327, 333, true},
        {"bar mark on the middle line", 118, 337, 343, false},
        {"lone digit", 404, 300, 340, false},
        {"digit kept alone", 410, 300, 340, true},
        {"clef", 58, 280, 400, true},
        // Ink beside an erased 5-pixel line ends 3 rows from its centre.
        {"half rest on an erased thick line", 56, 328, 336, true, 5},
        {"whole rest under an erased thick line", 57, 324, 332, true, 5},
        {"half rest as far above a thin line", 56, 328, 336, false, 0},
        {"half rest in a space between thick lines", 56, 322, 330, false, 5},
        // A bar line with a tie piece at its foot reads as a flat, two bars close together as a natural: they
        // span the staff, taller than any accidental.
        {"flat of its own size", 45, 305, 355, true},
        {"flat as tall as the staff", 45, 299, 380, false},
        {"natural of three and a half spacings", 47, 300, 369, true},
        {"natural as tall as the staff", 47, 300, 380, false},
        {"sharp as tall as the staff", 46, 300, 380, false},
        {"double flat as tall as the staff", 73, 300, 380, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The builder is shared by the cases, so the thickness is set each time, zero included.
        // Otherwise a thick line would carry over into the next case.
        b.ctx.StaffTable[0].LineThickness = c.lineThickness * 1024;
        SymbolImage image;
        image.top = c.top;
        image.left = 500;
        image.height = c.bottom - c.top + 1;
        image.width = 16;
        // Full rows near the line the sign rests on or hangs from; a curved sign's rows narrow by two pixels on
        // each side a row over its far half.
        for (std::int32_t row = 0; row < image.height; ++row) {
            // Counts rows away from the line: a half rest (56) sits on its line, so from the
            // bottom row up, the other codes from the top row down.
            const std::int32_t fromLine = c.code == 56 ? image.height - 1 - row : row;
            // Half the ink width, 8 being the full 16 columns. For a curved sign 8 rows high, rows
            // 0 to 3 from the line keep 8, then come 6, 4, 2 and 0, so the farthest row is blank.
            // The column test below centres the ink between columns 7 and 8.
            const std::int32_t half = c.curved ? std::min(8, 8 - 2 * (fromLine - image.height / 2 + 1)) : 8;
            for (std::int32_t col = 0; col < image.width; ++col)
                image.pixels.push_back(std::abs(2 * col - 15) < 2 * half ? 1 : 0);
        }
        SymbolClassification r;
        r.count = 2;
        // The second entry, 2001, must survive each case. When the first code is refused, 2001 has
        // to move up to index 0 together with its quality of 20.
        r.code = {c.code, 2001, 0, 0, 0};
        r.quality = {10, 20, 0, 0, 0};
        ValidateClassification(b.ctx, image, r);
        ASSERT_EQ(r.count, c.kept ? 2 : 1);
        EXPECT_EQ(r.code[0], c.kept ? c.code : 2001);
        EXPECT_EQ(r.quality[0], c.kept ? 10 : 20);
    }
}

TEST(OtherSymbolRecognition, ARestOnItsLineGoesBeforeAJunkCode) {
    // Staff lines at rows 300, 320, 340, 360, 380; images of a rest's size on the middle line (top 331) or
    // under the second line (top 320).
    GraphBuilder b(20, 300);
    struct Case {
        const char* name;
        std::int32_t top;
        std::array<std::int32_t, 3> code, quality;
        std::array<std::int32_t, 3> expectedCode;
    };
    // A smaller quality is a nearer match. The rest moves to the front only when a junk code leads
    // and the rest is not much farther: a difference of 240 still moves it, 251 does not. The
    // codes it passes keep their order, and a real symbol in the lead, such as 45, is not
    // displaced even at equal quality.
    const Case cases[] = {
        {"half rest as near", 331, {kCodeJunkBeamEnd, 56, 2002}, {0, 0, 50}, {56, kCodeJunkBeamEnd, 2002}},
        {"whole rest a little farther", 320, {kCodeJunkBeamEnd, 2002, 57}, {0, 20, 100}, {57, kCodeJunkBeamEnd, 2002}},
        {"half rest farther on ragged edges", 331, {kCodeJunkBeamEnd, 2002, 56}, {0, 130, 240},
         {56, kCodeJunkBeamEnd, 2002}},
        {"half rest clearly farther", 331, {kCodeJunkBeamEnd, 56, 2002}, {0, 251, 300}, {kCodeJunkBeamEnd, 56, 2002}},
        {"half rest before letters", 331, {2001, 56, 2002}, {0, 0, 50}, {56, 2001, 2002}},
        {"whole rest before a slur piece", 320, {2002, 57, 2001}, {0, 200, 300}, {57, 2002, 2001}},
        {"letters clearly nearer stay first", 331, {2001, 56, 2002}, {0, 300, 350}, {2001, 56, 2002}},
        {"a symbol first stays first", 331, {45, kCodeJunkBeamEnd, 56}, {0, 0, 0}, {45, kCodeJunkBeamEnd, 56}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SymbolImage image;
        image.top = c.top;
        image.left = 500;
        image.height = 10;
        image.width = 16;
        // A solid block, because ink that narrows away from the line would be refused as a tie or
        // slur and there would be no rest left to move.
        image.pixels.assign(static_cast<std::size_t>(image.height * image.width), 1);  // a rest's block
        SymbolClassification r;
        r.count = 3;
        for (std::size_t i = 0; i < 3; ++i) r.code[i] = c.code[i], r.quality[i] = c.quality[i];
        ValidateClassification(b.ctx, image, r);
        ASSERT_EQ(r.count, 3);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(r.code[i], c.expectedCode[i]) << i;
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j) {
                // The codes within a case are distinct, so this finds the one place each code came
                // from. After a move the qualities need not be in rising order: the second case
                // ends as 100, 0, 20.
                if (r.code[i] == c.code[j]) {
                    EXPECT_EQ(r.quality[i], c.quality[j]) << i;
                }
            }
    }
    // A rest off its line is removed, and the beam end stays first.
    SymbolImage off;
    // Rows 342..350 touch neither the line at 340 nor the one at 360. The equal qualities would
    // put the rest first if it were moved before its position was checked.
    off.top = 342, off.left = 500, off.height = 9, off.width = 16;
    SymbolClassification r;
    r.count = 2;
    r.code = {kCodeJunkBeamEnd, 56, 0, 0, 0};
    r.quality = {0, 0, 0, 0, 0};
    ValidateClassification(b.ctx, off, r);
    ASSERT_EQ(r.count, 1);
    EXPECT_EQ(r.code[0], kCodeJunkBeamEnd);
}

TEST(OtherSymbolRecognition, Thresholds) {
    // The expected numbers are written out, so a code that slips into a neighbouring group's
    // threshold fails here, with the code named in the message.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {48, 3500}, {118, 3200}, {41, 4200}, {58, 4200}, {45, 4700}, {46, 4700}, {47, 4000},
        {56, 3950}, {404, 4700}, {410, 3700}, {1032, 3700}, {2001, 3700}, {73, 4000}};
    for (const auto& [code, threshold] : cases) EXPECT_EQ(SymbolThreshold(code), threshold) << code;
}

TEST(OtherSymbolRecognition, InkHoldingADoubtfulBarIsNeverAFlag) {
    RecognitionContext ctx;
    auto region = [&](std::int32_t left, std::int32_t type, std::int32_t kind) {
        CandidateBitmap b;
        b.y = 100;
        b.x = left;
        b.height = 80;
        b.width = 3;
        // Solid ink: 80 * 3 = 240 bits take eight words, and the last 16 bits of the final word
        // lie beyond the bitmap.
        b.bits.assign(CandidateBitmap::wordsFor(80, 3), 0xFFFFFFFFu);
        return AddSymbolRegion(ctx, std::move(b), type, 0, 0, kind);
    };
    // The regions differ in type and kind, which is what decides here: a bar line candidate bars
    // flag codes, while a head candidate, a stem half or a plain component does not.
    const std::int32_t bar = region(100, kNodeBarLine, kRegionCandidate);
    const std::int32_t tie = region(104, 0, kRegionComponent);
    const std::int32_t head = region(110, kNodeHead, kRegionCandidate);
    const std::int32_t stem = region(120, kNodeStem, kRegionPairHalf);
    struct Case {
        const char* name;
        std::vector<std::int32_t> regions;
        std::vector<std::int32_t> codes, kept;
    };
    // One bar anywhere in the list is enough, whether first or last. Only flag codes go: 45 and 46
    // stay in order when 70 between them is dropped. The result may also end up empty.
    const Case cases[] = {
        {"bar and tie as a flag", {bar, tie}, {41, 45}, {45}},
        {"every flag family and count", {tie, bar}, {44, 68, 71, 43}, {}},
        {"bar alone", {bar}, {42, 41}, {}},
        {"other readings of a bar kept in order", {bar}, {45, 70, 46}, {45, 46}},
        {"no bar", {tie}, {41, 45}, {41, 45}},
        {"a doubtful head", {head, tie}, {41}, {41}},
        {"a pair half of another kind", {stem, tie}, {69}, {69}},
    };
    for (const Case& c : cases) {
        SymbolClassification result;
        for (std::int32_t code : c.codes) {
            // The quality marks the original position, 100 for the first code, 101 for the second.
            // It is written before the next line advances count, so both land in the same slot.
            result.quality[static_cast<std::size_t>(result.count)] = 100 + result.count;
            result.code[static_cast<std::size_t>(result.count++)] = code;
        }
        DropFlagsOfBarInk(ctx, c.regions, result);
        ASSERT_EQ(result.count, static_cast<std::int32_t>(c.kept.size())) << c.name;
        for (std::int32_t i = 0; i < result.count; ++i) {
            EXPECT_EQ(result.code[static_cast<std::size_t>(i)], c.kept[static_cast<std::size_t>(i)]) << c.name;
            // The position of the kept code in the original list gives the quality it must still
            // carry: in the list 45, 70, 46 the code 46 stands at index 2 and must keep 102 after
            // moving to index 1.
            const auto from = std::find(c.codes.begin(), c.codes.end(), c.kept[static_cast<std::size_t>(i)]) - c.codes.begin();
            EXPECT_EQ(result.quality[static_cast<std::size_t>(i)], 100 + from) << c.name << ": quality moves with its code";
        }
    }
}

// Builds an image with one byte a pixel, row by row. The ink function gets coordinates relative to
// the image's own corner, so the same shape can be placed anywhere on the page.
SymbolImage imageOf(std::int32_t top, std::int32_t left, std::int32_t height, std::int32_t width,
                    const std::function<bool(std::int32_t, std::int32_t)>& ink) {
    SymbolImage image;
    image.top = top;
    image.left = left;
    image.height = height;
    image.width = width;
    image.pixels.resize(static_cast<std::size_t>(height * width));
    for (std::int32_t r = 0; r < height; ++r)
        for (std::int32_t c = 0; c < width; ++c) image.pixels[static_cast<std::size_t>(r * width + c)] = ink(r, c) ? 1 : 0;
    return image;
}

TEST(OtherSymbolRecognition, FlagsAreCounted) {
    // Flags of the first family: strokes falling from the stem side at slope 1, 0.9 spacings apart; the
    // second family is the same picture upside down.
    const double s = 20;
    for (std::int32_t flags = 1; flags <= 4; ++flags) {
        SCOPED_TRACE(flags);
        // The last stroke starts at row 18 * (flags - 1) and, falling over 14 columns with 4 rows
        // of ink, ends 16 rows lower. That leaves 13 blank rows at the foot, which must not count
        // as another flag.
        const std::int32_t height = 18 * (flags - 1) + 30;
        const SymbolImage image = imageOf(0, 0, height, 14, [&](std::int32_t r, std::int32_t c) {
            for (std::int32_t k = 0; k < flags; ++k) {
                // Stroke k covers rows 18k to 18k + 16 over the whole width, so a single blank row
                // parts it from the next one. In one column the gap is 14 rows.
                const std::int32_t y = 18 * k + c;
                if (r >= y && r < y + 4) return true;
            }
            return false;
        });
        EXPECT_EQ(CountFlags(image, s, false), flags);
        // Only the rows are mirrored, so the strokes now rise from the same side. The last
        // argument of CountFlags tells it which way up to read them.
        SymbolImage flipped = image;
        for (std::int32_t r = 0; r < height; ++r)
            for (std::int32_t c = 0; c < 14; ++c)
                flipped.pixels[static_cast<std::size_t>(r * 14 + c)] = image.pixels[static_cast<std::size_t>((height - 1 - r) * 14 + c)];
        EXPECT_EQ(CountFlags(flipped, s, true), flags);
    }
}

// Table A made of the features of two shapes: a bar shape for the upper digit 3 and a ring for the lower 4.
class StackedTimeSignature : public ::testing::Test {
protected:
    // The order matters: the pattern data must be in the context before InitShapeFeatures, and
    // that must succeed before HeadFeatures can build the templates. The size table is filled
    // last, from the finished records. A failed ASSERT here ends the setup, and the test body is
    // then not run.
    void SetUp() override {
        pattern_ = testing::LoadPatternFile();
        ASSERT_EQ(pattern_.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
        b_.ctx.PatternBuffer = pattern_;
        ASSERT_EQ(InitShapeFeatures(b_.ctx), nullptr);
        platform::ByteWriter out;
        for (const auto& [code, image] : {std::pair{403, upper(0, 0)}, std::pair{404, lower(0, 0)}}) {
            OtherSymbolTemplate t;
            t.code = code;
            std::array<std::uint8_t, kShapeFeatureBytes> v{};
            HeadFeatures(b_.ctx, image.width, image.pixels.data(), image.height, v.data());
            // Feature values go to the even bytes. The odd bytes hold weight classes and keep
            // their defaults here. The proportion bytes below are spaced in the same way.
            for (std::size_t k = 0; k < kShapeFeatureBytes; ++k) t.feature[2 * k] = v[k];
            std::array<std::uint8_t, 4> p{};
            ProportionFeature(image.width, p.data(), image.height, 20 * 1024);
            for (std::size_t k = 0; k < 4; ++k) t.proportion[2 * k] = p[k];
            // Limits far above any size used here, so the shape alone decides which template
            // matches.
            t.widthMax = t.heightMax = 100000;
            WriteOtherSymbolTemplate(out, t);
        }
        const std::vector<std::uint8_t> bytes = out.take();
        ASSERT_TRUE(AllocEngineTable(b_.ctx, bytes.size(), b_.ctx.templates.tableA));
        std::copy(bytes.begin(), bytes.end(), b_.ctx.templates.tableA.begin());
        ASSERT_TRUE(FillTemplateSizeTable(b_.ctx));
    }
    // Three full-width bars, at rows 0 to 3, 8 to 11 and 16 to 19. Templates and test images are
    // drawn by the same functions, so a digit matches its own template exactly.
    static SymbolImage upper(std::int32_t top, std::int32_t left) {
        return imageOf(top, left, 20, 16, [](std::int32_t r, std::int32_t) { return r < 4 || (r >= 8 && r < 12) || r >= 16; });
    }
    static SymbolImage lower(std::int32_t top, std::int32_t left) {
        return imageOf(top, left, 20, 16, [](std::int32_t r, std::int32_t c) { return r < 3 || r >= 17 || c < 3 || c >= 13; });
    }
    // Declared before b_, so it is destroyed after the context that was given its data.
    std::vector<std::uint8_t> pattern_;
    GraphBuilder b_{20, 300};
};

TEST_F(StackedTimeSignature, ThreeOverFourInTheStaffIsOneCode) {
    const SymbolImage u = upper(0, 0), l = lower(0, 0);
    // Rows 300..379 hold the upper digit in 300..319 and the lower in 360..379 (inside the staff).
    const SymbolImage both = imageOf(300, 500, 80, 16, [&](std::int32_t r, std::int32_t c) {
        if (r < 20) return u.black(r, c);
        if (r >= 60) return l.black(r - 60, c);
        return false;
    });
    std::int32_t anchor = 0;
    const SymbolClassification r = ClassifySymbolImage(b_.ctx, both, anchor);
    // Exactly one entry: the pair replaces the single digits 403 and 404 instead of being added to
    // them. The quality is 0 because both halves equal their templates.
    ASSERT_EQ(r.count, 1);
    EXPECT_EQ(r.code[0], 1032);
    EXPECT_EQ(r.quality[0], 0);
    // A lone digit classifies as itself and the validation removes it.
    SymbolImage alone = upper(100, 500);
    SymbolClassification d = ClassifySymbolImage(b_.ctx, alone, anchor);
    ASSERT_GE(d.count, 1);
    EXPECT_EQ(d.code[0], 403);
    // Validation edits d in place. It may leave other codes or none, so the loop below asks only
    // that 403 is gone.
    ValidateClassification(b_.ctx, alone, d);
    for (std::int32_t i = 0; i < d.count; ++i) EXPECT_NE(d.code[static_cast<std::size_t>(i)], 403);
}

TEST(OtherSymbolTemplates, BadRecordsFailStepZero) {
    struct Case {
        const char* name;
        std::int32_t code, widthMin, widthMax, weightClass;
        bool ok;
    };
    // The bounds of a valid record: a code of at least 32 that is not the rejection code, a size
    // range that is neither negative nor reversed, and a weight class within the cost table. Each
    // failing row breaks one of these and keeps the other values usable.
    const Case cases[] = {
        {"symbol code", 48, 10, 200, 3, true},   {"junk code", 2001, 10, 200, 3, true},
        {"code below 32", 31, 10, 200, 3, false}, {"rejection code", 2000, 10, 200, 3, false},
        {"ranges reversed", 48, 200, 10, 3, false}, {"negative range", 48, -1, 10, 3, false},
        {"weight class outside the cost table", 48, 10, 200, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecognitionContext ctx;
        OtherSymbolTemplate t;
        t.code = c.code;
        t.widthMin = c.widthMin;
        t.widthMax = c.widthMax;
        t.heightMax = 100;
        // Byte 1 is the weight class that belongs to the feature value in byte 0.
        t.feature[1] = static_cast<std::uint8_t>(c.weightClass);
        platform::ByteWriter out;
        WriteOtherSymbolTemplate(out, t);
        ASSERT_EQ(out.size(), kTemplateRecordABytes);
        const std::vector<std::uint8_t> bytes = out.take();
        ASSERT_TRUE(AllocEngineTable(ctx, bytes.size(), ctx.templates.tableA));
        std::copy(bytes.begin(), bytes.end(), ctx.templates.tableA.begin());
        // A bad record makes the whole fill fail; it is not skipped.
        EXPECT_EQ(FillTemplateSizeTable(ctx), c.ok);
        if (c.ok) {
            // Symbol templates take the entries from kFirstSymbolSizeKind on, so a single record
            // makes the table one longer than that index.
            ASSERT_EQ(ctx.TemplateSizeTable.size(), static_cast<std::size_t>(kFirstSymbolSizeKind + 1));
            EXPECT_TRUE(TemplateSizeFits(ctx, 2, 20 * 1024, kFirstSymbolSizeKind, 10));  // 10% wide, 50% high
            // Sizes are compared in percent of the spacing: 1 pixel of 20 is 5%, below the minimum
            // width of 10, while the 2 pixels above meet it exactly. The height of 10 pixels is
            // within the limit of 100% in both calls.
            EXPECT_FALSE(TemplateSizeFits(ctx, 1, 20 * 1024, kFirstSymbolSizeKind, 10));
        }
    }
}

}  // namespace
}  // namespace recognition
