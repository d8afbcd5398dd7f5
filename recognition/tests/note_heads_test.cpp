/*
 * Tests how note heads are found, paired, scored and outlined. The fixture draws a staff with
 * tilted heads, stems and ledger lines, brings the context to the state the head search starts
 * from, and lets each test compare the heads found with the positions drawn. The page tests rely
 * on a fixed order: build, then FindNoteHeads, then the three Free calls before the same context
 * is built again. The remaining tests fill a bare context by hand and check single rules at their
 * limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/frame/recognition_engine.h"
#include "recognition/heads/note_heads.h"
#include "recognition/heads/shape_features.h"
#include "recognition/heads/templates.h"
#include "recognition/tests/pattern_file.h"
#include "recognition/tests/staff_pipeline.h"
#include "recognition/tests/synthetic_page.h"

namespace recognition::testing {
namespace {

// A filled head tilted like an engraved one: an ellipse 1.35 x 1 spacing turned by -20 degrees.
void drawTiltedHead(SyntheticPage& page, double cx, double cy, double spacing, bool open = false) {
    // The half axes and the angle are set here; y grows downward on the page, so the negative
    // angle lifts the right end of the head.
    const double rx = 0.66 * spacing, ry = 0.47 * spacing, a = -20 * M_PI / 180;
    const double c = std::cos(a), s = std::sin(a);
    for (int y = static_cast<int>(cy - spacing); y <= static_cast<int>(cy + spacing); ++y)
        for (int x = static_cast<int>(cx - spacing); x <= static_cast<int>(cx + spacing); ++x) {
            // Distances are taken from the pixel's centre, hence the 0.5.
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            // The offset is turned into the ellipse's own axes and divided by the half axes, so r
            // below is 1 exactly on the outline. For an open head pixels with r under 0.45 stay
            // white, which leaves a hole about 0.67 of the outline's size.
            const double u = (dx * c + dy * s) / rx, v = (-dx * s + dy * c) / ry;
            const double r = u * u + v * v;
            if (r <= 1.0 && (!open || r >= 0.45)) page.set(x, y);
        }
}

// Keeps the step numbers in the order they are posted, so that a test can compare the whole
// sequence; the other three arguments are dropped.
struct Posted : ProgressSink {
    std::vector<std::intptr_t> steps;
    void PostProgress(std::uintptr_t, std::uint32_t, std::uintptr_t, std::intptr_t step) override { steps.push_back(step); }
};

class NoteHeadPage : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so build can count on a
        // pattern of the full size.
        pattern_ = LoadPatternFile();
        ASSERT_EQ(pattern_.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    }

    // One staff of the given spacing with heads at the listed positions (stems up on the right), read
    // through the staff and ledger stages.
    // With manual set, the staff record is written directly (the staff stages take spacings below 50 px).
    void build(double spacing, const std::vector<int>& positions, bool addSecondStaff = false, bool manual = false) {
        // Heads stand 5 spacings apart from column 8, and the staff ends at 58 spacings. Ten heads
        // reach 8 + 5 * 9 = 53, so a longer list needs a wider page.
        const int width = static_cast<int>(spacing * 60), height = static_cast<int>(spacing * 30);
        SyntheticPage page(width, height);
        StaffSpec staff;
        staff.top = spacing * 8;
        staff.spacing = spacing;
        staff.thickness = std::max(2, static_cast<int>(spacing / 9));
        staff.x0 = static_cast<int>(spacing * 2);
        staff.x1 = width - static_cast<int>(spacing * 2);
        DrawStaff(page, staff);
        if (addSecondStaff) {
            StaffSpec second = staff;
            second.top = spacing * 18;
            DrawStaff(page, second);
        }
        // Position 0 is the middle line and each step is half a spacing, negative upward. With
        // spacing 20 the top is 160 and the thickness 2, so middle is 201 and position -3 is drawn
        // at 201 - 30 = 171.
        const double middle = staff.top + 2 * spacing + staff.thickness / 2.0;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const double cx = spacing * (8 + 5 * static_cast<double>(i)), cy = middle + positions[i] * spacing / 2;
            drawTiltedHead(page, cx, cy, spacing);
            DrawVerticalStroke(page, static_cast<int>(cx + 0.55 * spacing), std::max(2, static_cast<int>(spacing / 8)),
                               static_cast<int>(cy - 3.5 * spacing), static_cast<int>(cy));
            // Ledger lines lie at the even positions from 6 outward, up to the head. A head at -7
            // gets the line at -6 only and sits in the space above it; heads within 5 of the
            // middle get none.
            for (int p = 6; p <= std::abs(positions[i]); p += 2) {
                const int row = static_cast<int>(middle + (positions[i] < 0 ? -p : p) * spacing / 2);
                page.fillRect(static_cast<int>(cx - spacing), row - staff.thickness / 2, static_cast<int>(cx + spacing),
                              row - staff.thickness / 2 + staff.thickness);
            }
            centres_.push_back(static_cast<int>(cx));
        }
        page.loadInto(ctx_);
        ctx_.PatternBuffer = pattern_;
        ctx_.AllocFailureHandler = EngineFailureHandler;
        ctx_.GrowFailureHandler = EngineFailureHandler;
        ctx_.SmallHeadSwitch = 1;
        ctx_.HeadTemplateSet2Switch = 1;
        ctx_.progressSink = &posted_;
        // A null result means success here. The ASSERT macros leave build only, not the test that
        // called it, so a caller that must not go on has to ask HasFatalFailure.
        ASSERT_EQ(InitShapeFeatures(ctx_), nullptr);
        LoadTemplateTables(ctx_);
        if (manual) {
            StaffRecord record;
            for (int line = 0; line < kStaffLines; ++line) {
                // Line centres are stored in 1024ths of a pixel, one per page column. At spacing
                // 62 the top is 496 and the thickness 6, so rows 496 to 501 have their mean at
                // 498.5, stored as 510464.
                const double centre = staff.top + line * spacing + (staff.thickness - 1) / 2.0;
                record.LineY[static_cast<std::size_t>(line)].assign(static_cast<std::size_t>(width), static_cast<std::int32_t>(std::lround(centre * 1024)));
                record.LineRun[static_cast<std::size_t>(line)].assign(static_cast<std::size_t>(width), LineRunSpan{});
            }
            record.Spacing = static_cast<std::int32_t>(std::lround(spacing * 1024));
            record.LineThickness = staff.thickness * 1024;
            record.ThicknessSpread = 512;
            record.FirstX = staff.x0;
            record.EndX = staff.x1;
            ctx_.StaffTable.push_back(record);
            ctx_.PageSpacing = record.Spacing;
            // The staff stages do not run in this branch, so the registry in which the heads are
            // later looked up is started by hand.
            StartEndpointRegistry(ctx_);
        } else {
            ASSERT_EQ(RunThroughBarLines(ctx_), nullptr);
        }
        ASSERT_GE(StaffCount(ctx_), 1);
    }

    // The best-scored head covering the column on the staff, or null.
    const NoteHead* bestAt(int staff, int x) const {
        const NoteHead* best = nullptr;
        for (std::int32_t i = 0; i < NoteHeadCount(ctx_); ++i) {
            const NoteHead& h = NoteHeadAt(ctx_, i);
            if (h.staff != staff || h.left > x || h.right < x) continue;
            // A lower quality value is the better one, since it grows with the head's score. The
            // comparison is strict, so the first of equal heads stays.
            if (!best || GetHeadQuality(ctx_, i) < bestQuality_(best)) best = &h;
        }
        return best;
    }
    // Gets the index back by pointer subtraction, so h must point into the context's own head
    // vector and not to a copy.
    std::int32_t bestQuality_(const NoteHead* h) const {
        return GetHeadQuality(ctx_, static_cast<std::int32_t>(h - ctx_.noteHeads.heads.data()));
    }

    std::vector<std::uint8_t> pattern_;
    RecognitionContext ctx_;
    Posted posted_;
    // Column of each drawn head, in the order of the positions passed to build. Build only
    // appends, so a test that builds twice must clear it first.
    std::vector<int> centres_;
};

TEST_F(NoteHeadPage, ElevenBandsPerStaffAndTwoPerLedgerLine) {
    build(20, {}, true);
    ASSERT_EQ(StaffCount(ctx_), 2);
    // Without ledger lines only the staff bands remain: 11 for each of the two staves.
    ctx_.LedgerLines.clear();
    BuildScanBands(ctx_);
    ASSERT_EQ(ctx_.noteHeads.bands.size(), 22u);
    for (std::size_t i = 0; i < 22; ++i) {
        const ScanBand& b = ctx_.noteHeads.bands[i];
        // Bands run staff by staff from position -5 to 5; band 13, for example, is staff 1,
        // position -3.
        EXPECT_EQ(b.staff, static_cast<std::int32_t>(i / 11));
        EXPECT_EQ(b.position, static_cast<std::int32_t>(i % 11) - 5);
        EXPECT_FALSE(b.fixed);
        EXPECT_EQ(b.firstX, StaffAt(ctx_, b.staff).FirstX + ScaleFixed(300, ctx_.PageSpacing));
    }
    const std::int32_t half = ScaleFixed(50, StaffAt(ctx_, 0).Spacing);
    // Each ledger line adds a band on the line and one half a spacing farther from the staff: -6
    // brings -7 above it, 8 brings 9 below it. The line's end column is exclusive, so 340 becomes
    // a lastX of 339.
    ctx_.LedgerLines = {LedgerLine{100, 300, 340, 500, 0, -6}, LedgerLine{500, 600, 640, 500, 1, 8}};
    BuildScanBands(ctx_);
    ASSERT_EQ(ctx_.noteHeads.bands.size(), 26u);
    const ScanBand* b = &ctx_.noteHeads.bands[22];
    EXPECT_TRUE(b[0].fixed);
    EXPECT_EQ(b[0].y, 100);
    EXPECT_EQ(b[0].position, -6);
    EXPECT_EQ(b[1].y, 100 - half);
    EXPECT_EQ(b[1].position, -7);
    EXPECT_EQ(b[1].firstX, 300);
    EXPECT_EQ(b[1].lastX, 339);
    EXPECT_EQ(b[3].y, 500 + half);
    EXPECT_EQ(b[3].position, 9);
    // This ledger line names staff 2 while the page has staves 0 and 1, which must be refused.
    ctx_.LedgerLines.push_back(LedgerLine{700, 10, 20, 500, 2, 6});
    EXPECT_THROW(BuildScanBands(ctx_), RecognitionFailure);
}

TEST(NoteHeadPairs, StrengthRule) {
    struct Case {
        int left, right;
        bool pair;
    };
    // The cases fit one rule: the stronger edge is above 100 and the sum is above 180. So 101 + 80
    // = 181 pairs and 101 + 79 = 180 does not, while 100 + 100 fails because neither edge exceeds
    // 100.
    for (const Case c : {Case{100, 90, false}, Case{90, 100, false}, Case{101, 80, true}, Case{80, 101, true},
                         Case{101, 79, false}, Case{181, 0, true}, Case{100, 100, false}, Case{150, 31, true}}) {
        EXPECT_EQ(HeadEdgesPair(c.left, c.right), c.pair) << c.left << " " << c.right;
    }
    RecognitionContext ctx;
    // The band covers columns 10 to 89, so the strength arrays hold 80 entries and index 0 is
    // column 10; index 5 therefore comes out as left edge 15.
    ScanBand band{10, 89, 0, 1, true, 50};
    std::vector<std::int32_t> left(80, 0), right(80, 0);
    left[5] = 101;
    right[25] = 80;   // width 20: inside 18..36
    right[45] = 500;  // width 40: beyond hi + 1
    PairHeadEdges(ctx, band, left, right, kHeadFilled, 18, 36);
    ASSERT_EQ(ctx.noteHeads.lists[0].items.size(), 1u);
    const NoteHeadCandidate& c = ctx.noteHeads.lists[0].items[0];
    EXPECT_EQ(c.left, 15);
    EXPECT_EQ(c.right, 35);
    EXPECT_EQ(c.y, 50 * 1024);
    // The sum of 190 would do, but neither edge is above 100 now, so the list stays at one
    // candidate.
    left[5] = 100;
    right[25] = 90;
    PairHeadEdges(ctx, band, left, right, kHeadFilled, 18, 36);
    EXPECT_EQ(ctx.noteHeads.lists[0].items.size(), 1u);
    // Width windows: x2 from x + lo - 1 to before x + hi + 1, two columns less for small heads.
    std::vector<std::int32_t> l2(80, 0), r2(80, 0);
    // The one left edge meets right edges at widths 17, 34 and 36. The open window is 17 to 36 and
    // takes all three as separate candidates; the small one is 15 to 34 and drops 36.
    l2[0] = 200;
    r2[17] = r2[36] = r2[34] = 200;
    PairHeadEdges(ctx, band, l2, r2, kHeadOpen, 18, 36);
    EXPECT_EQ(ctx.noteHeads.lists[1].items.size(), 3u);
    PairHeadEdges(ctx, band, l2, r2, kHeadSmall, 18, 36);
    EXPECT_EQ(ctx.noteHeads.lists[3].items.size(), 2u);
}

// Heads on lines, in spaces and on ledger lines are found at their staff positions, also at a spacing whose
// shape records need more than 54 rows.
TEST_F(NoteHeadPage, FindsDrawnHeads) {
    for (double spacing : {14.0, 21.0, 62.0}) {
        SCOPED_TRACE(spacing);
        ctx_.reset();
        ctx_.page = PageImage{};
        centres_.clear();
        posted_.steps.clear();
        // Even positions lie on lines and odd ones in spaces; 6 and -7 need a ledger line.
        const std::vector<int> positions = {-3, 0, 2, 3, -4, 1, 6, -7};
        build(spacing, positions, false, spacing > 49);
        if (HasFatalFailure()) return;
        // Building may post steps of its own, so the list is emptied to hold only those of the
        // head search.
        posted_.steps.clear();
        ASSERT_EQ(FindNoteHeads(ctx_, 0), nullptr);
        EXPECT_EQ(posted_.steps, (std::vector<std::intptr_t>{33, 34, 35, 36, 37, 38, 39}));
        for (std::size_t i = 0; i < positions.size(); ++i) {
            if (spacing > 49 && std::abs(positions[i]) > 5) continue;  // no ledger stage there
            const NoteHead* h = bestAt(0, centres_[i]);
            ASSERT_NE(h, nullptr) << "head " << i;
            EXPECT_EQ(h->position, positions[i]) << "head " << i;
            EXPECT_EQ(h->kind, kHeadFilled) << "head " << i;
            EXPECT_NEAR((h->left + h->right) / 2.0, centres_[i], spacing * 0.3) << "head " << i;
        }
        // Every head is filed at both ends in the endpoint registry.
        std::vector<std::int32_t> ids;
        EXPECT_EQ(FindEndpoints(ctx_, ids, kEndpointHeadFirst, 0, 0, ctx_.page.width, ctx_.page.height), NoteHeadCount(ctx_));
        EXPECT_THROW(FindNoteHeads(ctx_, 0), RecognitionFailure);  // tables still allocated
        FreeNoteHeads(ctx_);
        FreeShapeFeatures(ctx_);
        FreeTemplateTables(ctx_);
    }
}

// The heads found on one staff of ten heads, with the summing paths set by `paths`: place, position, kind and
// quality of each.
using FoundHead = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t>;

// Head scores summed in vector registers (the vector path) and from multipliers (AVX2, the wide path) equal the
// cost table's sums: the same heads with the same qualities. Without fitted rows the scalar sums are taken.
TEST_F(NoteHeadPage, VectorWideAndScalarScoringFindTheSameHeads) {
    struct Case {
        const char* name;
        bool supported;
        bool vectorPath, fitted;  // of the path tried; the scalar path has neither
    };
    const Case cases[] = {
        {"vector registers", VectorDistanceSupported(), true, true},
        {"multipliers on AVX2", WideFeaturesSupported(), false, true},
    };
    const auto headsFound = [&](bool vectorPath, bool fitted) {
        std::vector<FoundHead> found;
        ctx_.reset();
        ctx_.page = PageImage{};
        centres_.clear();
        build(21.0, {-3, 0, 2, 3, -4, 1, 6, -7, -1, 4});
        if (HasFatalFailure()) return found;
        EXPECT_TRUE(ctx_.shapeTables.linearCost.fitted);
        // The flags are overridden after build, which sets up the tables, and before the search
        // that reads them.
        ctx_.shapeTables.linearCost.vectorPath = vectorPath;
        ctx_.shapeTables.linearCost.fitted = fitted;
        EXPECT_EQ(FindNoteHeads(ctx_, 0), nullptr);
        for (std::int32_t i = 0; i < NoteHeadCount(ctx_); ++i) {
            const NoteHead& h = NoteHeadAt(ctx_, i);
            found.emplace_back(h.left, h.right, h.y, h.position, h.kind, GetHeadQuality(ctx_, i));
        }
        FreeNoteHeads(ctx_);
        FreeShapeFeatures(ctx_);
        FreeTemplateTables(ctx_);
        return found;
    };
    const std::vector<FoundHead> scalar = headsFound(false, false);
    // Without this check two empty results would compare as equal and prove nothing.
    ASSERT_FALSE(scalar.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.supported) continue;  // the processor lacks the instructions
        EXPECT_EQ(headsFound(c.vectorPath, c.fitted), scalar);
    }
}

TEST(NoteHeadList, AccessorsAndCombinations) {
    RecognitionContext ctx;
    ctx.noteHeads.heads.resize(2);
    NoteHead& h = ctx.noteHeads.heads[0];
    h.kind = kHeadFilled;
    h.y = 100;
    struct Acc {
        int stored, code, result;
    };
    // Stored values 5, 6 and 7 stand for the pairs 2 with 2, 1 with 3, and 2 with 3, the mixed
    // ones in either order. A pair without a combined value leaves the stored one, as 1 + 2 stays
    // 1, and code 4 changes nothing.
    for (const Acc a : {Acc{0, 1, 1}, Acc{0, 2, 2}, Acc{0, 3, 3}, Acc{2, 2, 5}, Acc{2, 3, 7}, Acc{3, 2, 7}, Acc{3, 1, 6},
                        Acc{1, 3, 6}, Acc{1, 1, 1}, Acc{1, 2, 1}, Acc{5, 2, 5}, Acc{0, 4, 0}, Acc{6, 3, 6}}) {
        h.accidental = a.stored;
        SetHeadAccidental(ctx, 0, a.code, 17);
        EXPECT_EQ(h.accidental, a.result) << a.stored << " + " << a.code;
        EXPECT_EQ(h.accidentalOffset, 17);
    }
    // Rows grow downward, so 120 is below the head at 100 and 80 above it; dotsMax is the larger
    // of the two counts, not their sum.
    CountHeadDot(ctx, 0, 120);  // below the head
    CountHeadDot(ctx, 0, 120);
    CountHeadDot(ctx, 0, 80);
    EXPECT_EQ(h.dotsBelow, 2);
    EXPECT_EQ(h.dotsAbove, 1);
    EXPECT_EQ(h.dotsMax, 2);
    MarkHeadSymbol(ctx, 0, 81);
    MarkHeadSymbol(ctx, 0, 51);
    EXPECT_EQ(h.markers, (std::array<std::uint8_t, 4>{0, 0, 1, 1}));
    EXPECT_THROW(MarkHeadSymbol(ctx, 0, 53), RecognitionFailure);
    // The list holds two heads, so -1 and 2 are the nearest indices outside it on either side.
    for (std::int32_t bad : {-1, 2}) {
        EXPECT_THROW(GetHeadY(ctx, bad), RecognitionFailure);
        EXPECT_THROW(SetHeadAccidental(ctx, bad, 1, 0), RecognitionFailure);
        EXPECT_THROW(CountHeadDot(ctx, bad, 0), RecognitionFailure);
    }
    // Quality: 0 below B, then (s - B) * 1024 / (A + T - B).
    ctx.noteHeads.lists[0].penaltyTotal = 800;
    // With a penalty total of 800 the divisor is 1700 and B is 1400: score 2100 gives 700 * 1024 /
    // 1700 = 421.6, rounded to 422. The value is not capped at 1024, as 4800 gives 2048.
    for (auto [score, quality] : {std::pair{1000, 0}, std::pair{1399, 0}, std::pair{1400, 0}, std::pair{2100, 422},
                                  std::pair{3100, 1024}, std::pair{4800, 2048}}) {
        h.score = score;
        EXPECT_EQ(GetHeadQuality(ctx, 0), quality) << score;
    }
    h.kind = 3;
    EXPECT_THROW(GetHeadQuality(ctx, 0), RecognitionFailure);
}

TEST(NoteHeadList, OutlineIsClosedAroundTheHead) {
    RecognitionContext ctx;
    StaffRecord staff;
    staff.Spacing = 20 * 1024;
    staff.FirstX = 0;
    staff.EndX = 10;
    ctx.StaffTable.push_back(staff);
    ctx.noteHeads.heads.resize(1);
    NoteHead& h = ctx.noteHeads.heads[0];
    h.left = 100;
    h.right = 128;
    h.y = 200;
    for (std::int32_t kind : {kHeadFilled, kHeadWhole, kHeadSmall}) {
        h.kind = kind;
        HeadOutline outline;
        BuildHeadOutline(ctx, 0, outline);
        ASSERT_EQ(outline.segmentCount, 14);
        ASSERT_EQ(outline.segments.size(), 14u);
        // Fields 0 and 1 of a segment are the row and column of its start, 2 and 3 those of its
        // end. Each end must equal the next start, and the last end the first start, or the
        // outline would have a gap.
        for (int i = 0; i < 13; ++i) {
            EXPECT_EQ(outline.segments[i][2], outline.segments[i + 1][0]);
            EXPECT_EQ(outline.segments[i][3], outline.segments[i + 1][1]);
        }
        EXPECT_EQ(outline.segments[13][2], outline.segments[0][0]);
        EXPECT_EQ(outline.segments[13][3], outline.segments[0][1]);
        EXPECT_EQ(outline.segments[0][5], 114);
        // Point 0: v = 0, u = -0.69: x = 114 - 0.69 * 1088 * 28 / 1.38 / 1024 (+ rounding); y = 200 + 1 + 0.5.
        EXPECT_EQ(outline.segments[0][1], (114 * 1024 + 512 - 15232) >> 10);
        // The row comes to 206336 >> 10 = 201. The column above comes to 102016 >> 10 = 99, one
        // left of the head's edge at 100, because the factor 1088 / 1024 widens the outline by a
        // sixteenth.
        EXPECT_EQ(outline.segments[0][0], (200 * 1024 + 512 + 1024) >> 10);
    }
}

}  // namespace
}  // namespace recognition::testing
