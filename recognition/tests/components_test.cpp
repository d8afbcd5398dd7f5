/*
 * Each test draws black rectangles or single pixels on a synthetic page, loads it into a
 * RecognitionContext and compares the result with positions worked out by hand. Rectangles, runs
 * and row spans are half-open, so the far column or row is the first one outside. The component
 * tests share a fixture that makes the context ready for FindComponents, which erases the objects
 * it finds from the page. ExtractPageComponents, by contrast, must hand the page back unchanged.
 * The remaining tests check the run index and the page image helpers without any staff.
 */
#include <gtest/gtest.h>

#include "recognition/page/components.h"
#include "recognition/page/probes.h"
#include "recognition/tests/synthetic_page.h"

namespace recognition::testing {
namespace {

// A page with one staff-like record so that the component seed scan covers the whole page.
void addWholePageStaff(RecognitionContext& ctx) {
    StaffRecord s;
    for (std::int32_t k = 0; k < 5; ++k) {
        // Positions are in 1/1024 pixel, so the five lines lie at rows 40, 44, 48, 52 and 56. Each
        // column of the page gets an entry, matching the span from FirstX to EndX set below.
        s.LineY[static_cast<std::size_t>(k)].assign(static_cast<std::size_t>(ctx.page.width), (40 + 4 * k) * 1024);
        s.LineRun[static_cast<std::size_t>(k)].assign(static_cast<std::size_t>(ctx.page.width), LineRunSpan{});
    }
    s.FirstX = 0;
    s.EndX = ctx.page.width;
    s.Spacing = 100 * 1024;  // the working area reaches far beyond the page
    ctx.StaffTable.push_back(s);
    ctx.PageSpacing = 20 * 1024;
}

TEST(VerticalRunIndex, ListsRunsByColumnThenRow) {
    SyntheticPage page(70, 20);
    page.fillRect(3, 2, 4, 5);    // column 3: rows 2..4
    page.fillRect(3, 8, 4, 9);    // column 3: row 8
    page.fillRect(40, 1, 41, 7);  // column 40 (second word): rows 1..6
    RecognitionContext ctx;
    page.loadInto(ctx);
    // A null result means success; on failure the function returns a text, as the blank page test
    // shows.
    ASSERT_EQ(VerticalRunIndex(ctx), nullptr);
    ASSERT_EQ(ctx.VerticalRuns.size(), 3u);
    EXPECT_EQ(ctx.VerticalRuns[0].x, 3);
    EXPECT_EQ(ctx.VerticalRuns[0].y0, 2);
    EXPECT_EQ(ctx.VerticalRuns[0].y1, 5);
    EXPECT_EQ(ctx.VerticalRuns[1].y0, 8);
    EXPECT_EQ(ctx.VerticalRuns[2].x, 40);
    EXPECT_EQ(FindVerticalRun(ctx, 3, 4), 0);
    // y1 is exclusive: the run covers rows 2 to 4, so row 5 belongs to no run and gives -1.
    EXPECT_EQ(FindVerticalRun(ctx, 3, 5), -1);
    EXPECT_EQ(FindVerticalRun(ctx, 3, 8), 1);
    EXPECT_EQ(FindVerticalRun(ctx, 40, 1), 2);
    EXPECT_EQ(FindVerticalRun(ctx, 41, 1), -1);
    // Column 4 has no run, so the answer is the index where the next filled column starts, here
    // the run of column 40.
    EXPECT_EQ(FirstRunOfColumn(ctx, 4), 2);
}

TEST(VerticalRunIndex, BlankPageIsAnError) {
    SyntheticPage page(40, 40);
    RecognitionContext ctx;
    page.loadInto(ctx);
    EXPECT_STREQ(VerticalRunIndex(ctx), "error");
}

struct ComponentFixture : ::testing::Test {
    RecognitionContext ctx;
    // The page must be loaded before the staff is added, because the staff's tables take their
    // length from ctx.page.width.
    void load(const SyntheticPage& page) {
        page.loadInto(ctx);
        addWholePageStaff(ctx);
        InitComponentList(ctx);
    }
};

TEST_F(ComponentFixture, OnePixelComponentHasOneWordBitmapAndIsTiny) {
    SyntheticPage page(100, 100);
    page.set(50, 50);
    load(page);
    FindComponents(ctx, 5000, 500, 500);
    ASSERT_EQ(ctx.components.items.size(), 1u);
    const PageComponent& c = ctx.components.items[0];
    EXPECT_EQ(c.height, 1);
    EXPECT_EQ(c.width, 1);
    EXPECT_EQ(c.bits.size(), 1u);
    EXPECT_TRUE(c.ink(0, 0));
    EXPECT_TRUE(IsTinyComponent(ctx, c));  // 10% of a 20-pixel spacing is 2 pixels
    EXPECT_FALSE(ctx.page.blackAt(50, 50)) << "filled objects are erased";
}

TEST_F(ComponentFixture, CornerTouchingObjectsAreOneComponent) {
    SyntheticPage page(100, 100);
    page.fillRect(10, 10, 20, 20);
    page.fillRect(20, 20, 30, 30);  // touches only at the corner (19,19)-(20,20)
    page.fillRect(60, 10, 70, 20);
    load(page);
    FindComponents(ctx, 5000, 500, 500);
    ASSERT_EQ(ctx.components.items.size(), 2u);
    // The list order is not assumed: the joined pair is 20 pixels wide and the lone square 10, so
    // the width tells them apart.
    std::int32_t big = ctx.components.items[0].width == 20 ? 0 : 1;
    const PageComponent& c = ctx.components.items[static_cast<std::size_t>(big)];
    EXPECT_EQ(c.width, 20);
    EXPECT_EQ(c.height, 20);
    EXPECT_TRUE(c.ink(0, 0));
    EXPECT_FALSE(c.ink(0, 19));
    EXPECT_TRUE(c.ink(19, 19));
}

TEST_F(ComponentFixture, SizeAndRunLimitsDecideListingAndNumbering) {
    SyntheticPage page(200, 200);
    page.fillRect(10, 150, 13, 190);   // found first by the bottom-up scan: listed, number 0
    // Its 90 runs stay below the run limit of 100, so the height limit alone rejects it.
    page.fillRect(50, 100, 53, 190);   // 90 rows, taller than 80: erased, not listed, still numbered (1)
    // 120 rows of one run each: more runs than the limit: erased, not listed, not numbered.
    page.fillRect(100, 10, 101, 130);
    // Every second row grows a tooth, but each row remains a single run and column 100 holds them
    // together. The object is also taller than 80, so its missing number shows that the run limit
    // outranks the height limit.
    for (std::int32_t y = 10; y < 130; y += 2) page.fillRect(101, y, 105, y + 1);
    page.fillRect(150, 3, 154, 7);     // listed, number 2
    load(page);
    FindComponents(ctx, 5000, 80, 100);
    ASSERT_EQ(ctx.components.items.size(), 2u);
    EXPECT_EQ(ctx.components.items[0].left, 10);
    EXPECT_EQ(ctx.components.items[0].number, 0);
    EXPECT_EQ(ctx.components.items[1].left, 150);
    EXPECT_EQ(ctx.components.items[1].number, 2);
    EXPECT_FALSE(ctx.page.blackAt(51, 150)) << "a skipped object is erased all the same";
    EXPECT_EQ(CountRectBlack(ctx, 0, 0, 200, 200), 0);
}

TEST_F(ComponentFixture, FilterOffersAGridOfTheComponentsToItsPredicate) {
    SyntheticPage page(300, 300);
    page.fillRect(10, 10, 20, 20);
    page.fillRect(30, 12, 40, 22);   // a neighbour of the first
    page.fillRect(200, 200, 210, 210);
    load(page);
    FindComponents(ctx, 5000, 500, 500);
    ASSERT_EQ(ctx.components.items.size(), 3u);
    // Drops the components with another one filed within 40 pixels.
    FilterComponents(ctx, [](const RecognitionContext& c, const PageComponent& comp) {
        const ComponentList& list = c.components;
        EXPECT_NE(list.grid, nullptr);
        EXPECT_EQ(list.scratch.size(), kFilterScratchBytes);
        std::int32_t found[8];
        // The grid counts from the corner of the list's box, not of the page, so boxLeft and
        // boxTop are subtracted.
        const GridRect near{comp.left - list.boxLeft - 40, comp.top - list.boxTop - 40, comp.left - list.boxLeft + 41,
                            comp.top - list.boxTop + 41};
        // A component finds itself too, hence more than one hit means a neighbour. Both close
        // squares are dropped, so whichever is judged second must still find the first in the
        // grid.
        return GridQuery(*list.grid, near, found, 8) > 1;
    });
    ASSERT_EQ(ctx.components.items.size(), 1u);
    EXPECT_EQ(ctx.components.items[0].left, 200);
    EXPECT_EQ(ctx.components.grid, nullptr) << "the grid lives only while the predicate runs";
}

TEST_F(ComponentFixture, RunLimitAboveTheQueueIsAnInternalFailure) {
    SyntheticPage page(50, 50);
    load(page);
    // The page is blank, so the exception comes from the limit itself and not from an object with
    // too many runs.
    EXPECT_THROW(FindComponents(ctx, 5000, 500, kRunQueueCapacity + 1), RecognitionFailure);
}

TEST_F(ComponentFixture, ExtractionLeavesThePageAsItWas) {
    SyntheticPage page(120, 120);
    page.fillRect(10, 10, 40, 14);
    page.fillRect(60, 60, 62, 100);
    DrawNoteHead(page, 90, 30, 6, 4);
    load(page);
    // Gives back the list that load set up, so that the extraction starts without one.
    FreeComponents(ctx);
    ctx.extras = std::make_unique<RecognitionExtras>();
    PageImage before;
    before.table.adopt(EngineTable<std::uint32_t>::allocateZeroed(ctx.page.table.size()), ctx.page.table.size());
    // The words are copied before the extraction runs; comparing against the live table afterwards
    // would prove nothing.
    std::copy(ctx.page.table.begin(), ctx.page.table.end(), before.table.begin());
    ExtractPageComponents(ctx);
    EXPECT_TRUE(std::equal(ctx.page.table.begin(), ctx.page.table.end(), before.table.begin()));
    EXPECT_EQ(ctx.components.items.size(), 2u) << "the stroke two pixels wide is tiny and dropped";
}

TEST(PageImageServices, SaveTwiceOrRestoreWithoutBackupFails) {
    SyntheticPage page(40, 40);
    RecognitionContext ctx;
    page.loadInto(ctx);
    EXPECT_THROW(RestorePageImage(ctx), RecognitionFailure);
    SavePageImage(ctx);
    EXPECT_THROW(SavePageImage(ctx), RecognitionFailure);
    // There is one backup at a time. This restore succeeds only if the refused second save left
    // the first backup in place.
    RestorePageImage(ctx);
}

TEST(PageImageServices, ByteImageClipsToThePage) {
    SyntheticPage page(40, 30);
    page.set(1, 1);
    page.set(38, 28);
    RecognitionContext ctx;
    page.loadInto(ctx);
    ByteImage img;
    img.left = -2;
    img.top = -1;
    img.rows = 4;
    img.columns = 5;
    BuildByteImage(ctx, img);
    // The window covers columns -2 to 2 and rows -1 to 2, so page pixel (1, 1) lands in row 1 + 1
    // = 2 and column 1 + 2 = 3. Pixel (38, 28) lies outside it, which is why the sum below is 1.
    EXPECT_EQ(img.rowPointers[2][3], 1);  // pixel (1, 1)
    std::int32_t ones = 0;
    for (std::uint8_t v : img.pixels) ones += v;
    EXPECT_EQ(ones, 1);
    EXPECT_THROW(BuildByteImage(ctx, img), RecognitionFailure) << "already built";
}

TEST(PageImageServices, RunEndsAndNextBlackAcrossWords) {
    SyntheticPage page(100, 5);
    page.fillRect(20, 2, 70, 3);  // spans three words
    RecognitionContext ctx;
    page.loadInto(ctx);
    EXPECT_EQ(FindNextBlackPixel(ctx, 100, 0, 2), 20);
    EXPECT_EQ(FindRunEnd(ctx, 100, 20, 2), 70);
    EXPECT_EQ(FindRunEnd(ctx, 50, 20, 2), 50) << "at most the limit";
    EXPECT_EQ(FindNextBlackPixel(ctx, 500, 71, 2), 100) << "the limit is capped at the page width";
    // Clears columns 30 to 39, across the word boundary at 32, and leaves two runs: 20 to 29 and
    // 40 to 69.
    EraseRowSpan(ctx, 30, 2, 40);
    EXPECT_EQ(FindRunEnd(ctx, 100, 20, 2), 30);
    EXPECT_EQ(FindNextBlackPixel(ctx, 100, 30, 2), 40);
    EraseRowSpan(ctx, 0, 10, 100);  // below the image: nothing happens
}

}  // namespace
}  // namespace recognition::testing
