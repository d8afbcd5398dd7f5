// The owner-drawn tab rows and the colour and bitmap helpers.
#include <QTest>

#include "app/shell/controls/control_paint.h"
#include "app/shell/controls/tab_ctrl.h"
#include "app/shell/controls/tests/controls_fixture.h"

namespace partivona {
namespace {

using testing::ControlsTest;
using platform::gdi::FillRectShape;
using platform::gdi::PolylineShape;
using platform::gdi::RecordedCall;

TEST(ColourHelpers, DarkenAndLightenClampTheirFactors) {
    struct Case {
        bool darken;
        COLORREF colour;
        double factor;
        COLORREF expected;
    };
    // Products are cut, not rounded: 10 * 0.75 = 7.5 gives 7. Lightening stops at 255, so 200 *
    // 1.5 = 300 becomes 255. Darkening limits its factor to the range 0 to 1, and lightening takes
    // nothing below 1.
    const Case cases[] = {
        {true, RGB(255, 255, 255), 0.5, RGB(127, 127, 127)},
        {true, RGB(200, 100, 10), 0.75, RGB(150, 75, 7)},
        {true, RGB(200, 100, 10), 1.5, RGB(200, 100, 10)},  // clamped to 1
        {true, RGB(200, 100, 10), -2.0, RGB(0, 0, 0)},      // clamped to 0
        {false, RGB(200, 100, 0), 1.5, RGB(255, 150, 0)},
        {false, RGB(200, 100, 0), 0.5, RGB(200, 100, 0)},   // below 1 counts as 1
        {false, RGB(100, 10, 255), 1.4, RGB(140, 14, 255)},
    };
    for (const Case& c : cases) {
        const COLORREF got = c.darken ? DarkenColor(c.colour, c.factor) : LightenColor(c.colour, c.factor);
        EXPECT_EQ(got, c.expected) << (c.darken ? "darken " : "lighten ") << c.factor;
    }
}

TEST(ColourHelpers, DuplicateBitmapIsAnIndependentCopy) {
    // No bitmap in, no bitmap out.
    EXPECT_EQ(DuplicateBitmap(nullptr), nullptr);
    for (bool mono : {false, true}) {
        auto original = std::make_shared<platform::gdi::GdiBitmap>(5, 3, mono);
        // White can be stored in a monochrome bitmap as well as in a colour one, so the same pixel
        // serves both rounds.
        original->setPixel(1, 2, RGB(255, 255, 255));
        const HBITMAP copy = DuplicateBitmap(original);
        ASSERT_TRUE(copy);
        EXPECT_NE(copy.get(), original.get());
        EXPECT_EQ(copy->monochrome(), mono);
        EXPECT_EQ(copy->countDifferences(*original), 0);
        // Writing to the copy must not show in the original, whose pixel at (0, 0) is still black
        // from its creation.
        copy->setPixel(0, 0, RGB(255, 255, 255));
        EXPECT_EQ(original->pixel(0, 0), RGB(0, 0, 0));
    }
}

TEST(ColourHelpers, CaptionsAreCutOnCharacterBoundaries) {
    const std::string japanese = "\xE9\x9F\xB3\xE7\xAC\xA6\xE8\xA8\x98\xE5\x8F\xB7";  // four 3-byte characters
    struct Case {
        std::string text;
        std::size_t max;
        std::string expected;
    };
    // The limit counts bytes, not characters. With 7 bytes the cut would fall inside the third
    // character, so 6 remain; with 2 not even the first fits. In the last case "ab" leaves 2
    // bytes, too few for a 3-byte character.
    const Case cases[] = {
        {"Notes", 99, "Notes"},
        {std::string(120, 'a'), 99, std::string(99, 'a')},
        {japanese, 7, japanese.substr(0, 6)},
        {japanese, 6, japanese.substr(0, 6)},
        {japanese, 2, ""},
        {"ab" + japanese, 4, "ab"},
    };
    for (const Case& c : cases) EXPECT_EQ(CutUtf8(c.text, c.max), c.expected) << c.text << " " << c.max;
}

// Counts the tab drawings of the class's painting.
class CountingTabs : public CEnTabCtrl {
public:
    // Counts and then passes on to the base class, so the painting itself is unchanged.
    void DrawItem(CDC& dc, const TabDrawItem& item) override {
        ++drawn;
        CEnTabCtrl::DrawItem(dc, item);
    }
    int drawn = 0;
};

class TabCtrlTest : public ControlsTest {
protected:
    void fill(CEnTabCtrl& tabs, int count) {
        for (int i = 0; i < count; ++i) tabs.addTab(QStringLiteral("Group %1").arg(i + 1));
    }
    // Solid fills with their brush colours, in drawing order; the tests below rely on that order
    // when they index the list.
    std::vector<std::pair<RECT, COLORREF>> fills() const {
        std::vector<std::pair<RECT, COLORREF>> out;
        for (const RecordedCall& call : callsOf(RecordedCall::Kind::Shape))
            if (const auto* f = std::get_if<FillRectShape>(&call.shape)) out.emplace_back(f->rect, call.paint.brush.color);
        return out;
    }
};

TEST_F(TabCtrlTest, PlainModesPaintTheStripsButNoTabs) {
    for (int mode : {0, 1, 2}) {
        CountingTabs tabs;
        fill(tabs, 3);
        tabs.setPaintMode(mode);
        tabs.setBackgroundColour(RGB(10, 20, 30));
        tabs.resize(400, tabs.sizeHint().height() + 10);
        tabs.show();
        QCoreApplication::processEvents();
        // Renders the whole control, so its paint code runs and DrawItem() is counted.
        tabs.grab();
        // Modes 0 and 1 leave the tabs to the style; in mode 2 the class draws them through
        // DrawItem().
        EXPECT_EQ(tabs.drawn > 0, mode == 2) << mode;
        const auto dc = recordingDC();
        // Called directly on a recording context, so the log holds the background strips and
        // nothing from the tabs.
        tabs.EraseBackground(*dc);
        // The tabs stand at the top: the strip above them is empty; the strip at the left edge and the area
        // right of the tabs remain.
        const auto strips = fills();
        ASSERT_EQ(strips.size(), 2u) << mode;
        for (const auto& [rect, colour] : strips) EXPECT_EQ(colour, RGB(10, 20, 30)) << mode;
        EXPECT_EQ(strips[0].first.right - strips[0].first.left, 2);
        EXPECT_EQ(strips[1].first.right, 400);
        // The rectangle round all tabs. The right-hand strip must start 2 pixels beyond its width
        // and reach 2 pixels below its height.
        QRect row;
        for (int i = 0; i < tabs.count(); ++i) row |= tabs.tabRect(i);
        EXPECT_EQ(strips[1].first.left, row.width() + 4 - 2);
        EXPECT_EQ(strips[1].first.bottom, row.height() + 2);
    }
}

TEST_F(TabCtrlTest, TabsRightOfTheArrowsAreNotDrawnAndTheLastIsCut) {
    appContext().tabLook = kPaletteTabLook;
    CEnTabCtrl tabs;
    fill(tabs, 8);
    tabs.setPaintMode(2);
    tabs.resize(220, tabs.sizeHint().height());
    tabs.show();
    QCoreApplication::processEvents();
    // Looks for the arrows after show() and processEvents(), when the tab bar has laid itself out
    // and the arrows are in place.
    tabs.FindScrollArrows();
    ASSERT_TRUE(tabs.scrollArrows()) << "eight tabs do not fit 220 pixels";
    const int arrowsLeft = tabs.scrollArrows()->left;
    int cutTab = -1;
    // The cut tab starts left of the arrows and ends beyond them. QRect::right() is the last pixel
    // inside, so 1 is added to get the open edge that a RECT uses.
    for (int i = 0; i < tabs.count(); ++i)
        if (tabs.tabRect(i).left() < arrowsLeft && tabs.tabRect(i).right() + 1 > arrowsLeft) cutTab = i;
    // The checks below need such a tab, so the test stops here if none straddles the arrows.
    ASSERT_GE(cutTab, 0);

    const auto dc = recordingDC();
    tabs.PaintTabs(*dc);
    QRect row;
    for (int i = 0; i < tabs.count(); ++i) row |= tabs.tabRect(i);
    for (const auto& [rect, colour] : fills()) {
        if (rect.top >= row.bottom() - 1) continue;  // the main border below the row
        EXPECT_LE(rect.right, arrowsLeft) << rect.left << "," << rect.top;
    }
    // The cut tab's border: no shadow line along its (cut) right edge; a tab left of it keeps its own.
    auto verticalLinesAt = [&](int tab, int x) {
        // Each call gets a fresh log, so the lines of one tab are not counted for another.
        const auto borderDc = recordingDC();
        TabDrawItem item;
        item.item = tab;
        item.selected = tab == tabs.currentIndex();
        // The item is built by hand from the tab's full rectangle; cutting it at the arrows is
        // left to DrawItemBorder(). The added 1 turns Qt's inclusive right and bottom into
        // exclusive ones.
        item.rect = CRect(tabs.tabRect(tab).left(), tabs.tabRect(tab).top(), tabs.tabRect(tab).right() + 1,
                          tabs.tabRect(tab).bottom() + 1);
        tabs.DrawItemBorder(*borderDc, item);
        int found = 0;
        for (const RecordedCall& call : callsOf(RecordedCall::Kind::Shape))
            if (const auto* line = std::get_if<PolylineShape>(&call.shape))
                if (line->points.size() == 2 && line->points[0].x == x && line->points[1].x == x) ++found;
        return found;
    };
    // The cut tab would have its edge line in the last column before the arrows. Its left
    // neighbour is whole and must have exactly one line in its own last column.
    EXPECT_EQ(verticalLinesAt(cutTab, arrowsLeft - 1), 0);
    EXPECT_EQ(verticalLinesAt(cutTab - 1, tabs.tabRect(cutTab - 1).right()), 1);
}

TEST_F(TabCtrlTest, LongCaptionIsElidedAndTheTabKeepsItsText) {
    CEnTabCtrl tabs;
    const QString caption = QStringLiteral("A caption far too long for its tab");
    tabs.addTab(caption);
    tabs.setPaintMode(2);
    const auto dc = recordingDC();
    TabDrawItem item;
    item.item = 0;
    item.rect = CRect(0, 0, 60, 20);
    // Drawn straight into a 60 pixel rectangle, so the result does not depend on the width the tab
    // bar would give this caption.
    tabs.DrawItem(*dc, item);
    const auto shown = texts();
    ASSERT_EQ(shown.size(), 1u);
    // The caption is plain ASCII, so bytes and characters can be compared directly.
    EXPECT_LT(shown[0].size(), caption.size());
    EXPECT_EQ(shown[0].substr(shown[0].size() - 3), "...");
    // Of the 60 pixels 6 are kept free, so the shortened text with its dots may be at most 54
    // wide.
    EXPECT_LE(dc->GetTextExtent(shown[0]).cx, 60 - 6);
    // Shortening is a matter of drawing; the stored text must not change.
    EXPECT_EQ(tabs.tabText(0), caption);
    // A caption that fits stays whole.
    EXPECT_EQ(CEnTabCtrl::FitCaption(*dc, "Clef", 200), "Clef");
}

TEST_F(TabCtrlTest, GradientOnlyAboveFifteenBitsPerPixel) {
    appContext().tabLook = kPaletteTabLook;
    struct Case {
        int bits;
        bool gradient;
    };
    // 15 and 16 lie on either side of the limit; 8 and 32 stand for the ranges below and above it.
    for (const Case& c : {Case{15, false}, Case{16, true}, Case{32, true}, Case{8, false}}) {
        CEnTabCtrl tabs;
        tabs.addTab(QStringLiteral("Notes"));
        tabs.setBitsPerPixel(c.bits);
        const auto dc = recordingDC();
        TabDrawItem item;
        item.item = 0;
        item.rect = CRect(0, 0, 60, 20);
        tabs.DrawItem(*dc, item);
        const auto bands = fills();
        // Unselected: the rectangle gains 2 at the bottom (22 high): 11 bands, or one solid fill.
        EXPECT_EQ(bands.size(), c.gradient ? 11u : 1u) << c.bits;
        // The first band has the plain tab colour with or without a gradient, so front() can be
        // compared in both cases.
        EXPECT_EQ(bands.front().second, tabs.GetTabColor(false)) << c.bits;
    }
}

TEST_F(TabCtrlTest, ColoursFollowTheLookWord) {
    CEnTabCtrl tabs;
    tabs.setBackgroundColour(RGB(100, 150, 200));
    struct Case {
        std::uint32_t look;
        COLORREF selected, unselected, caption;
    };
    const COLORREF face = testing::kFace;
    // Look 0 takes everything from the button face. The other looks take the unselected caption
    // from the background colour, darkened by half. ETC_FLAT uses the background as it is for an
    // unselected tab, and ETC_COLOR with ETC_SELECTION derives both tab colours from it.
    const Case cases[] = {
        {0, face, DarkenColor(face, 0.9), DarkenColor(face, 0.5)},
        {kPaletteTabLook, LightenColor(face, 1.4), DarkenColor(face, 0.9), DarkenColor(RGB(100, 150, 200), 0.5)},
        {ETC_FLAT, face, RGB(100, 150, 200), DarkenColor(RGB(100, 150, 200), 0.5)},
        {ETC_COLOR | ETC_SELECTION, LightenColor(RGB(100, 150, 200), 1.4), DarkenColor(RGB(100, 150, 200), 0.9),
         DarkenColor(RGB(100, 150, 200), 0.5)},
    };
    for (const Case& c : cases) {
        // The colours are worked out from the shared look at each call, so one control can serve
        // all cases.
        appContext().tabLook = c.look;
        EXPECT_EQ(tabs.GetTabColor(true), c.selected) << c.look;
        EXPECT_EQ(tabs.GetTabColor(false), c.unselected) << c.look;
        EXPECT_EQ(tabs.GetTabTextColor(false), c.caption) << c.look;
        // The selected caption keeps the button text colour under every look tested here.
        EXPECT_EQ(tabs.GetTabTextColor(true), testing::kText) << c.look;
    }
}

}  // namespace
}  // namespace partivona
