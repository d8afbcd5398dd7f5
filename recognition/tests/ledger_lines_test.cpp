/*
 * Checks how ledger lines are found on a drawn page, how their ends are filed and removed in the
 * endpoint registry, and how a line's ink is erased. The fixture's tests draw on a one-staff page,
 * then call run, which loads the ink and detects the staff before searching for ledger lines; the
 * results stay in the fixture's context. The registry and erasing tests skip detection and fill a
 * context by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "recognition/tests/staff_pipeline.h"
#include "recognition/tests/synthetic_page.h"

namespace recognition::testing {
namespace {

constexpr double kSpacing = 20;
constexpr double kTop = 140;  // top line of the staff

// Draw everything before calling run, since ink added to the page later does not reach the
// context. A failed ASSERT inside run leaves only run, and the calling test goes on.
class LedgerPage : public ::testing::Test {
protected:
    void run(SyntheticPage& page) {
        page.loadInto(ctx_);
        ASSERT_EQ(RunStaffDetection(ctx_), nullptr);
        ASSERT_EQ(StaffCount(ctx_), 1);
        ASSERT_EQ(FindLedgerLines(ctx_, 0), nullptr);
    }
    static SyntheticPage staffPage() {
        SyntheticPage page(1200, 400);
        DrawStaff(page, StaffSpec{kTop, kSpacing, 2, 50, 1150, 0});
        return page;
    }
    // Draws two rows around the centre: 120 gives 119.5, cut to 119, so rows 119 and 120 are
    // black. The column x1 is not drawn.
    static void ledger(SyntheticPage& page, std::int32_t x0, std::int32_t x1, double centre) {
        const auto top = static_cast<std::int32_t>(centre - 1 + 0.5);
        page.fillRect(x0, top, x1, top + 2);
    }
    // Returns the lines covering column x, with EndX exclusive. Positions above the staff are
    // negative, so descending order puts the line nearest the staff first, -6 before -8.
    std::vector<LedgerLine> near(std::int32_t x) const {
        std::vector<LedgerLine> found;
        for (const LedgerLine& l : ctx_.LedgerLines)
            if (l.FirstX <= x && l.EndX > x) found.push_back(l);
        std::stable_sort(found.begin(), found.end(), [](const LedgerLine& a, const LedgerLine& b) { return a.Position > b.Position; });
        return found;
    }
    RecognitionContext ctx_;
};

TEST_F(LedgerPage, NoteWithTwoLedgerLinesAbove) {
    SyntheticPage page = staffPage();
    ledger(page, 490, 528, kTop - kSpacing);
    ledger(page, 490, 528, kTop - 2 * kSpacing);
    DrawNoteHead(page, 509, kTop - 2 * kSpacing, 11, 8);
    run(page);
    const auto lines = near(509);
    ASSERT_EQ(lines.size(), 2u);
    // Positions count half spaces and the top line is -4, so one spacing above it is -6 and two
    // spacings are -8.
    EXPECT_EQ(lines[0].Position, -6);
    EXPECT_EQ(lines[1].Position, -8);
    EXPECT_EQ(lines[0].Staff, 0);
    EXPECT_EQ(lines[1].Staff, 0);
    EXPECT_NEAR(lines[0].Row, kTop - kSpacing, 1);
    EXPECT_NEAR(lines[1].Row, kTop - 2 * kSpacing, 1);
    EXPECT_EQ(lines[0].Weight, 500);
    EXPECT_NEAR(lines[0].FirstX, 490, 1);
    EXPECT_NEAR(lines[0].EndX, 528, 1);
    // Both ends are filed in the registry.
    const auto index = static_cast<std::int32_t>(
        std::find_if(ctx_.LedgerLines.begin(), ctx_.LedgerLines.end(), [](const LedgerLine& l) { return l.Position == -6; }) -
        ctx_.LedgerLines.begin());
    std::vector<std::int32_t> ids;
    // Both lines end near column 528, inside the searched columns 520 to 540. Removing one line's
    // ends must leave the other's in place.
    EXPECT_EQ(FindEndpoints(ctx_, ids, kEndpointLedgerRight, 520, 0, 540, 400), 2);
    RemoveLedgerEndpoints(ctx_, index);
    EXPECT_EQ(FindEndpoints(ctx_, ids, kEndpointLedgerRight, 520, 0, 540, 400), 1);
}

// The bottom staff line is at 220, so both shapes lie at 240, where a ledger line could be. The
// first is 12 pixels long against a spacing of 20; the second carries a solid 13-row block along
// its whole length.
TEST_F(LedgerPage, ShortLineOrTouchingTextIsNoLedgerLine) {
    SyntheticPage page = staffPage();
    ledger(page, 300, 312, kTop + 5 * kSpacing);  // below the staff, shorter than a spacing
    // A word of touching letters standing on a line one spacing below the staff.
    ledger(page, 700, 900, kTop + 5 * kSpacing);
    page.fillRect(700, static_cast<std::int32_t>(kTop + 5 * kSpacing - 13), 900, static_cast<std::int32_t>(kTop + 5 * kSpacing));
    run(page);
    EXPECT_TRUE(near(306).empty());
    EXPECT_TRUE(near(800).empty());
}

TEST(EndpointRegistry, AddFindRemove) {
    SyntheticPage page(300, 200);
    RecognitionContext ctx;
    page.loadInto(ctx);
    StartEndpointRegistry(ctx);
    for (std::int32_t i = 0; i < 200; ++i) AddEndpoint(ctx, 10 + i, 50, kEndpointStemFirst, i);
    // Shares its point with stem 10, so the searches below must tell kinds apart.
    AddEndpoint(ctx, 20, 50, kEndpointHeadFirst, 7);
    std::vector<std::int32_t> ids;
    EXPECT_EQ(FindEndpoints(ctx, ids, kEndpointStemFirst, 0, 0, 300, 200), 200) << "more hits than the first buffer";
    EXPECT_EQ(FindEndpoints(ctx, ids, kEndpointHeadFirst, 0, 0, 300, 200), 1);
    // The hit is at the front although ids held 200 entries before, so a search does not append to
    // old results.
    EXPECT_EQ(ids[0], 7);
    // The box excludes its right and bottom edges: columns 15, 16 and 17 hold ids 5, 6 and 7.
    // Removing id 6 then leaves two.
    EXPECT_EQ(FindEndpoints(ctx, ids, kEndpointStemFirst, 15, 50, 18, 51), 3);
    RemoveEndpoint(ctx, kEndpointStemFirst, 6);
    EXPECT_EQ(FindEndpoints(ctx, ids, kEndpointStemFirst, 15, 50, 18, 51), 2);
    RemoveEndpoint(ctx, kEndpointStemFirst, 6);  // a second removal changes nothing
    EXPECT_EQ(FindEndpoints(ctx, ids, kEndpointStemFirst, 0, 0, 300, 200), 199);
    RemoveEndpoint(ctx, kEndpointSlurEnd, 3);    // absent: nothing happens
    // Column 300 is the first one beyond a page 300 pixels wide.
    EXPECT_THROW(AddEndpoint(ctx, 300, 10, kEndpointStemFirst, 1), RecognitionFailure) << "outside the page";
    EXPECT_THROW(AddEndpoint(ctx, 10, 10, 12, 1), RecognitionFailure) << "unknown kind";
}

TEST(LedgerErase, ThinLineGoesThickCrossingStays) {
    SyntheticPage page(200, 100);
    page.fillRect(50, 49, 90, 51);     // a ledger line, rows 49 and 50
    page.fillRect(70, 20, 72, 80);     // a stem through it
    RecognitionContext ctx;
    page.loadInto(ctx);
    // No staff detection runs here, so the spacing and the line are set by hand.
    ctx.PageSpacing = 20 * 1024;
    ctx.LedgerLines.push_back(LedgerLine{49, 50, 90, 500, 0, -6});
    EraseLedgerLine(ctx, 0);
    // The box is given as top, left, bottom, right, and stops short of the stem at columns 70 and
    // 71. The next check counts the crossing itself, two rows by two columns.
    EXPECT_EQ(CountRectBlack(ctx, 45, 50, 55, 69), 0);
    EXPECT_EQ(CountRectBlack(ctx, 49, 70, 51, 72), 4) << "the stem keeps its pixels";
    EXPECT_THROW(EraseLedgerLine(ctx, 1), RecognitionFailure);
}

}  // namespace
}  // namespace recognition::testing
