#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/tests/staff_pipeline.h"
#include "recognition/tests/synthetic_page.h"

namespace recognition::testing {
namespace {

constexpr std::int32_t kStart = 100;

std::vector<StaffConnection> connectionsOf(const RecognitionContext& ctx) {
    EXPECT_NE(ctx.extras, nullptr);
    std::vector<StaffConnection> list(ctx.extras->connections.begin(), ctx.extras->connections.end());
    EXPECT_FALSE(list.empty());
    EXPECT_EQ(list.back().system, -1) << "the list ends with a closing entry";
    list.pop_back();
    return list;
}

TEST(StaffConnections, BarLinesJoinTheFirstAndTheSecondPair) {
    SyntheticPage page(1400, 1000);
    std::vector<StaffSpec> staves;
    for (double top : {100.0, 260.0, 420.0, 580.0}) staves.push_back(StaffSpec{top, 20, 2, kStart, 1350, 0});
    for (const StaffSpec& s : staves) DrawStaff(page, s);
    DrawBarLine(page, staves, 0, 3, kStart, 2);  // the system's start line
    for (std::int32_t x : {500, 900, 1347}) {
        DrawBarLine(page, staves, 0, 1, x, 3);
        DrawBarLine(page, staves, 2, 3, x, 3);
    }
    RecognitionContext ctx;
    page.loadInto(ctx);
    ASSERT_EQ(RunStaffDetection(ctx), nullptr);
    ASSERT_EQ(StaffCount(ctx), 4);
    for (std::int32_t i = 0; i < 4; ++i) ASSERT_EQ(StaffAt(ctx, i).SystemNumber, 0);
    const auto list = connectionsOf(ctx);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].kind, 0);
    EXPECT_EQ(list[0].barLine, 1);
    EXPECT_EQ(list[0].firstStaff, 0);
    EXPECT_EQ(list[0].lastStaff, 1);
    EXPECT_EQ(list[1].firstStaff, 2);
    EXPECT_EQ(list[1].lastStaff, 3);
    EXPECT_TRUE(JoinedByBarLine(ctx, 0, 1));
    EXPECT_FALSE(JoinedByBarLine(ctx, 1, 2));
    EXPECT_THROW(JoinedByBarLine(ctx, 1, 0), RecognitionFailure);
}

TEST(StaffConnections, StraightBracketAtASingleStaff) {
    SyntheticPage page(1400, 400);
    DrawStaff(page, StaffSpec{150, 20, 2, kStart, 1350, 0});
    page.fillRect(kStart - 14, 135, kStart - 8, 245);  // a thick straight stroke left of the staff
    RecognitionContext ctx;
    page.loadInto(ctx);
    ASSERT_EQ(RunStaffDetection(ctx), nullptr);
    ASSERT_EQ(StaffCount(ctx), 1);
    const auto list = connectionsOf(ctx);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].barLine, 0);
    EXPECT_TRUE(list[0].kind == 2 || list[0].kind == 3);
    EXPECT_EQ(list[0].firstStaff, 0);
    EXPECT_EQ(list[0].lastStaff, 0);
}

TEST(StaffConnections, NothingAtTheLeftGivesNoBrace) {
    SyntheticPage page(1400, 400);
    DrawStaff(page, StaffSpec{150, 20, 2, kStart, 1350, 0});
    RecognitionContext ctx;
    page.loadInto(ctx);
    ASSERT_EQ(RunStaffDetection(ctx), nullptr);
    EXPECT_EQ(BraceKind(ctx, 0, 0), 0);
    EXPECT_TRUE(connectionsOf(ctx).empty());
}

class LeftoverRegions : public ::testing::Test {
protected:
    static std::unique_ptr<SyntheticPage> twoStaves() {
        auto page = std::make_unique<SyntheticPage>(1400, 700);
        DrawStaff(*page, StaffSpec{100, 20, 2, kStart, 1350, 0});
        DrawStaff(*page, StaffSpec{450, 20, 2, kStart, 1350, 0});
        return page;
    }
    void SetUp() override { page_ = twoStaves(); }
    void run() {
        page_->loadInto(ctx_);
        ASSERT_EQ(RunStaffDetection(ctx_), nullptr);
        ASSERT_EQ(StaffCount(ctx_), 2);
        ExtractPageComponents(ctx_);
    }
    // A "word": a solid block of letter height.
    void word(std::int32_t x0, std::int32_t x1, std::int32_t y) { page_->fillRect(x0, y, x1, y + 14); }
    // The leftover regions of the fixture's two staves with the given ink added, merged or not.
    static std::vector<LeftoverRegion> regionsOf(const std::function<void(SyntheticPage&)>& ink, bool merge) {
        const std::unique_ptr<SyntheticPage> page = twoStaves();
        ink(*page);
        RecognitionContext ctx;
        page->loadInto(ctx);
        EXPECT_EQ(RunStaffDetection(ctx), nullptr);
        EXPECT_EQ(StaffCount(ctx), 2);
        ExtractPageComponents(ctx);
        if (merge) MergeLeftoverRegions(ctx);
        return ctx.extras ? ctx.extras->regions : std::vector<LeftoverRegion>{};
    }
    std::unique_ptr<SyntheticPage> page_;
    RecognitionContext ctx_;
};

// The components are found bottom-up, so a speck lower than the words comes first in the list and one
// higher than them comes last.
TEST_F(LeftoverRegions, TextBetweenStavesBecomesRegionsThatMerge) {
    word(300, 360, 300);
    word(370, 440, 300);                 // 10 pixels (50% of the spacing) after the first word
    page_->fillRect(800, 320, 803, 323);  // a speck below the words, smaller than 60% of the spacing
    word(1000, 1060, 300);
    run();
    const auto& regions = ctx_.extras->regions;
    ASSERT_EQ(regions.size(), 4u) << "one region per component outside the staves";
    EXPECT_EQ(regions[0].bitmap.width, 3);
    const LeftoverRegion& word1 = regions[1];
    EXPECT_EQ(word1.top, 300);
    EXPECT_EQ(word1.left, 300);
    EXPECT_TRUE(word1.bitmap.ink(0, 0));
    EXPECT_EQ(word1.bitmap.bytesPerRow, 8) << "60 pixels in rows padded to 16 bits";
    MergeLeftoverRegions(ctx_);
    ASSERT_EQ(regions.size(), 2u) << "the two words merge, the speck goes";
    std::int32_t widest = 0;
    for (const LeftoverRegion& r : regions) widest = std::max(widest, r.bitmap.width);
    EXPECT_EQ(widest, 140);
}

// The words of one line of text (a title, a composer's name) stand a word space apart, which grows with the
// type's size and exceeds the distance at which regions merge by nearness alone; they become one region, so
// the line keeps its spaces as one picture. Words further apart, or on different lines, stay apart, and so
// does a word starting over the staff's opening (its clef and key), which the score drops.
TEST_F(LeftoverRegions, WordsOfOneLineMergeIntoOneRegion) {
    struct Word {
        std::int32_t x0, x1, top, height;
    };
    struct Case {
        const char* name;
        Word a, b;
        std::size_t regions;  // after merging
        std::int32_t widest;
    };
    // The staff spacing is 20 pixels: regions within 12 pixels across merge by nearness.
    const Case cases[] = {
        {"a title's words a word space apart", {300, 420, 250, 40}, {445, 600, 250, 40}, 1, 300},
        {"a word of small letters after a capital one", {300, 380, 252, 28}, {395, 470, 260, 20}, 1, 170},
        {"small words a word space apart", {300, 380, 260, 20}, {394, 470, 260, 20}, 1, 170},
        {"words further apart than a word space", {300, 380, 260, 20}, {400, 480, 260, 20}, 2, 80},
        {"words of two lines", {300, 380, 250, 20}, {395, 470, 262, 20}, 2, 80},
        {"a word over the staff's opening, where the clef is", {130, 210, 260, 20}, {225, 300, 260, 20}, 2, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ink = [&](SyntheticPage& page) {
            for (const Word& w : {c.a, c.b}) page.fillRect(w.x0, w.top, w.x1, w.top + w.height);
        };
        ASSERT_EQ(regionsOf(ink, false).size(), 2u);
        const std::vector<LeftoverRegion> regions = regionsOf(ink, true);
        EXPECT_EQ(regions.size(), c.regions);
        std::int32_t widest = 0;
        for (const LeftoverRegion& r : regions) widest = std::max(widest, r.bitmap.width);
        EXPECT_EQ(widest, c.widest);
    }
}

// A region is ink off the staves that starts over a staff: a word above the staff, or one set flush with the
// right margin that overhangs the staff's end, is kept whole; ink that starts left of the staff or past its
// end is not.
TEST_F(LeftoverRegions, AWordMayOverhangTheStaffsEnd) {
    struct Case {
        const char* name;
        std::int32_t x0, x1;  // the staff runs from 100 to 1350
        bool kept;
    };
    const Case cases[] = {
        {"over the staff", 600, 680, true},
        {"overhanging the staff's end", 1290, 1370, true},
        {"starting past the staff's end", 1360, 1395, false},
        {"starting left of the staff", 40, 130, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<LeftoverRegion> regions =
            regionsOf([&](SyntheticPage& page) { page.fillRect(c.x0, 40, c.x1, 60); }, false);
        ASSERT_EQ(regions.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(regions[0].left, c.x0);
            EXPECT_EQ(regions[0].bitmap.width, c.x1 - c.x0) << "the whole word";
        }
    }
}

TEST_F(LeftoverRegions, SmallLastRegionStays) {
    word(300, 360, 300);
    page_->fillRect(800, 290, 803, 293);  // above the word: found last
    run();
    ASSERT_EQ(ctx_.extras->regions.size(), 2u);
    ASSERT_EQ(ctx_.extras->regions.back().bitmap.width, 3);
    MergeLeftoverRegions(ctx_);
    EXPECT_EQ(ctx_.extras->regions.size(), 2u);
}

TEST_F(LeftoverRegions, CoveredRegionsAreDropped) {
    word(300, 360, 300);
    word(1000, 1060, 300);
    run();
    ASSERT_EQ(ctx_.extras->regions.size(), 2u);
    DropCoveredRegions(ctx_, 301, 301, 358, 312);
    ASSERT_EQ(ctx_.extras->regions.size(), 1u);
    EXPECT_EQ(ctx_.extras->regions[0].left, 1000);
    DropRegionsInSpan(ctx_, 990, 1070, 305);
    EXPECT_TRUE(ctx_.extras->regions.empty());
}

TEST(ThinStrokes, TallThinComponentsAreCollected) {
    SyntheticPage page(1400, 500);
    DrawStaff(page, StaffSpec{200, 20, 2, kStart, 1350, 0});
    page.fillRect(600, 20, 612, 100);  // 12 wide (60%), 80 tall (400%)
    page.fillRect(700, 20, 730, 100);  // too wide
    RecognitionContext ctx;
    page.loadInto(ctx);
    ASSERT_EQ(RunStaffDetection(ctx), nullptr);
    ExtractPageComponents(ctx);
    CollectThinStrokes(ctx);
    ASSERT_EQ(ctx.extras->strokes.size(), 1u);
    EXPECT_EQ(ctx.extras->strokes[0].left, 600);
    EXPECT_EQ(ctx.extras->strokes[0].height, 80);
}

}  // namespace
}  // namespace recognition::testing
