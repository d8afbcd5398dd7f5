// The score view's arithmetic: mappings, origins and extents, zoom requests and steps, the printed scale.
#include <gtest/gtest.h>

#include "app/shell/view_mapping.h"

namespace partivona {
namespace {

TEST(ViewMapping, PageAndClientPointsBothWays) {
    struct Case {
        ViewMapping map;
        CPoint page;
        CPoint client;
        CPoint pageBack;  // truncation makes the way back lossy
    };
    const Case cases[] = {
        {{100, 10, 10, 0, 0}, {0, 0}, {10, 10}, {0, 0}},
        {{100, 10, 10, 30, 40}, {100, 200}, {80, 170}, {100, 200}},
        {{150, 10, 10, 0, 0}, {101, 3}, {161, 14}, {100, 2}},
        {{75, 200, 10, 0, 5}, {7, 9}, {205, 11}, {6, 8}},
        {{50, 10, 10, 0, 0}, {-3, -5}, {9, 8}, {-2, -4}},
    };
    for (const Case& c : cases) {
        const CPoint client = c.map.DocToClientPoint(c.page);
        EXPECT_EQ(client, c.client) << c.map.zoom << " " << c.page.x;
        EXPECT_EQ(c.map.ClientToDocPoint(client), c.pageBack) << c.map.zoom << " " << c.page.x;
    }
    const ViewMapping map{200, 10, 20, 4, 6};
    EXPECT_EQ(map.DocToClientRect(CRect(1, 2, 10, 20)), CRect(8, 18, 26, 54));
    EXPECT_EQ(map.ClientToDocRect(CRect(8, 18, 26, 54)), CRect(1, 2, 10, 20));
}

TEST(ViewMapping, ZeroZoomNeverDivides) {
    const ViewMapping map{0, 10, 10, 0, 0};
    EXPECT_EQ(map.ClientToDocPoint(CPoint(11, 12)), CPoint(100, 200));
    EXPECT_EQ(ClampToPage(CPoint(-5, 900), 800, 600), CPoint(0, 600));
    EXPECT_EQ(ClampToPage(CPoint(5, 5), 0, 0), CPoint(0, 0));
}

TEST(ViewMapping, OriginAndExtentNarrowAndWide) {
    // 793 page units at 100 %: a narrow window keeps the margin, a wide one centres the page.
    EXPECT_EQ(CentredOrigin(600, 793), 10);
    EXPECT_EQ(ScrollExtent(793, 100, 10), 793 + 38);
    const int origin = CentredOrigin(1400, 793);
    EXPECT_EQ(origin, (1400 - 793 - 17) / 2);
    EXPECT_EQ(ScrollExtent(793, 100, origin), 793 + 2 * origin + 18);
    EXPECT_EQ(ScrollExtent(0, 100, 10), 0);
    EXPECT_EQ(ScrollLimit(831, 600), 232);
    EXPECT_EQ(ScrollLimit(100, 600), 0);
}

TEST(ZoomRequests, CommandsPercentagesAndRefusals) {
    struct Case {
        int value;
        bool stored;
        int percent;
        bool fitWidth;
    };
    const Case cases[] = {
        {75, true, 75, false},     {25005, true, 75, false},   {25002, true, 200, false}, {50, true, 50, false},
        {120, true, 120, false},   {25007, true, 100, true},   {25008, false, 100, true}, {0, false, 100, true},
        {-20, false, 100, true},
    };
    for (const Case& c : cases) {
        ZoomOptions options{100, true};
        EXPECT_EQ(ApplyZoomRequest(options, c.value), c.stored) << c.value;
        EXPECT_EQ(options.percent, c.percent) << c.value;
        EXPECT_EQ(options.fitWidth, c.fitWidth) << c.value;
    }
}

TEST(ZoomRequests, StepsToggleAndFitWidth) {
    EXPECT_EQ(ZoomInStep(100), 130);
    EXPECT_EQ(ZoomInStep(400), 0);  // 520 refused
    EXPECT_EQ(ZoomOutStep(100), 76);
    EXPECT_EQ(ZoomOutStep(38), 0);  // 29 refused
    bool upward = false;
    int zoom = 120;
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) seen.push_back(zoom = ZoomToggleStep(zoom, upward));
    EXPECT_EQ(seen, (std::vector<int>{100, 150, 200, 150, 100}));
    // 1000 pixels for 793 units: the command truncates after 34 pixels, the resize rounds.
    EXPECT_EQ(FitWidthZoomOnCommand(1000, 793, 100), 121);
    EXPECT_EQ(FitWidthZoomOnResize(1000, 793, 100), 126);
    EXPECT_EQ(FitWidthZoomOnCommand(20, 793, 100), 1);     // never below 1
    EXPECT_EQ(FitWidthZoomOnCommand(1000, 0, 75), 75);     // no page width: the zoom stays
    EXPECT_EQ(FitWidthZoomOnResize(1000, 0, 75), 75);
    EXPECT_TRUE(ZoomCommandChecked(ID_ZOOM_75, 75));
    EXPECT_FALSE(ZoomCommandChecked(ID_ZOOM_75, 76));
    EXPECT_FALSE(ZoomCommandChecked(ID_ZOOM_FIT_WIDTH, 100));
}

TEST(PrintScale, ScoreOnPaper) {
    // A landscape score on A4 portrait follows the paper's width and is centred.
    const PrintScale landscape = ComputePrintScale(2970, 2100, 21000, 29700);
    EXPECT_EQ(landscape.zoom, 70);
    EXPECT_EQ(landscape.margin, 105);
    // A portrait A4 score on A4 fills it.
    const PrintScale same = ComputePrintScale(2100, 2970, 21000, 29700);
    EXPECT_EQ(same.zoom, 100);
    EXPECT_EQ(same.margin, 0);
    EXPECT_EQ(ComputePrintScale(0, 2970, 21000, 29700).zoom, 100);  // a damaged page size
    // A4 at 600 dpi: 4961 x 7016 device pixels.
    EXPECT_EQ(PaperLengthFromDevice(4961, 600), 21000);
    EXPECT_EQ(PaperLengthFromDevice(7016, 600), 29700);
    EXPECT_EQ(PaperLengthFromDevice(4961, 0), 12600900);  // no resolution: read as 1 dpi, never a division by zero
}

}  // namespace
}  // namespace partivona
