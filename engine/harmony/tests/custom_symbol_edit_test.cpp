// Editing geometry of custom-symbol objects: handles drawn and hit, dragging, control points, bitmaps,
// mirroring, zoom, scaling and the extreme points.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/harmony/custom_symbol.h"
#include "engine/harmony/tests/custom_symbol_fixture.h"
#include "engine/model/engine_error.h"
#include "platform/gdi/recording_device.h"

namespace {

// Builds objects in memory, applies editing calls and compares the resulting coordinates,
// rectangles and drawing calls with exact values. The helper fills in the points, lets
// FinishStroke settle them together with the rectangle, and only then marks the handles active,
// since the hit test reports nothing without that mark. For boxes the handles run clockwise from
// the top left, 0 to 7, with even numbers at the corners. Lines, curves and bands reuse these
// numbers for their own points. Drawing goes to a recording device, so its checks read a call log
// and not pixels.
CCustomSymbolObject make(int kind, std::vector<CPoint> points) {
    CCustomSymbolObject o(1, 0u, kind, 0, 0, 1, 0, 0, 0, 0);
    o.points_ = std::move(points);
    o.FinishStroke();
    o.handlesActive_ = 1;
    return o;
}

using custom_symbol_test::bitmap;

TEST(CustomSymbolEditing, HandlesDrawnPerKind) {
    platform::gdi::FixedFontEngine fonts;
    auto log = std::make_shared<platform::gdi::CallLog>();
    auto dc = platform::gdi::makeRecordingDC(fonts, log);
    CCustomSymbolObject words;
    words.kind_ = CustomObjectKind::Texts;
    words.bound_ = CRect(0, 0, 10, 10);
    struct Case {
        const char* name;
        CCustomSymbolObject o;
        std::size_t handles;
    };
    std::vector<Case> cases;
    cases.push_back({"text", std::move(words), 4});
    cases.push_back({"line", make(CustomObjectKind::Line, {{0, 0}, {9, 9}}), 2});
    cases.push_back({"polyline of 2", make(CustomObjectKind::Polyline, {{0, 0}, {9, 9}}), 2});
    cases.push_back({"polyline of 3", make(CustomObjectKind::Polyline, {{0, 0}, {9, 9}, {3, 1}}), 8});
    cases.push_back({"curve", make(CustomObjectKind::Bezier, {{0, 0}, {9, 9}, {1, 1}, {2, 2}}), 4});
    cases.push_back({"band", make(CustomObjectKind::Band, {{0, 0}, {9, 9}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}), 6});
    cases.push_back({"rectangle", make(CustomObjectKind::Rectangle, {{0, 0}, {9, 9}}), 8});
    cases.push_back({"zero-size box", make(CustomObjectKind::Ellipse, {{5, 5}, {5, 5}}), 8});
    for (Case& c : cases) {
        // The device writes into this shared log, so it must be emptied for each object; its size
        // is then the number of handles drawn for this case alone.
        log->clear();
        c.o.DrawControlRect(dc.get(), 0);
        ASSERT_EQ(log->size(), c.handles) << c.name;
        for (const std::string& l : platform::gdi::lines(*log))
            EXPECT_NE(l.find("| pen solid 1 cosmetic #0000FF"), std::string::npos) << c.name << ": " << l;
    }
    log->clear();
    CCustomSymbolObject rect = make(CustomObjectKind::Rectangle, {{0, 0}, {9, 5}});
    rect.DrawControlRect(dc.get(), 1);
    const auto got = platform::gdi::lines(*log);
    // Handle 2 is centred on the top right corner (9, 0) and reaches one unit each way, hence 8,-1
    // to 10,1. Handle 3 lies at half the height, 5 / 2 = 2 in whole numbers, so its square spans 1
    // to 3. Argument 1 selects a wider pen than argument 0 did above.
    EXPECT_EQ(got[2].rfind("rect 8,-1,10,1 | pen solid 2 round #FFFFFF", 0), 0u) << "far corner at the right edge: " << got[2];
    EXPECT_EQ(got[3].rfind("rect 8,1,10,3 ", 0), 0u) << got[3];

    // Each kind has a minimum number of points for its handles: one is too few for a line, three
    // are too few for a curve, and both are refused with an exception.
    EXPECT_THROW(make(CustomObjectKind::Line, {{0, 0}}).DrawControlRect(dc.get(), 0), quorbel::InvalidArgument);
    EXPECT_THROW(make(CustomObjectKind::Bezier, {{0, 0}, {1, 1}, {2, 2}}).DrawControlRect(dc.get(), 0),
                 quorbel::InvalidArgument);
}

TEST(CustomSymbolEditing, HitTest) {
    struct Case {
        const char* name;
        CCustomSymbolObject o;
        CPoint at;
        int handle;
    };
    std::vector<Case> cases;
    // A line's end takes the number of the box corner it lies on. With y growing downwards, (0,
    // 100) is the bottom left corner, handle 6, and (100, 0) the top right, handle 2. A falling
    // line uses corners 0 and 4 in the same way.
    cases.push_back({"rising line, lower end", make(CustomObjectKind::Line, {{0, 100}, {100, 0}}), {0, 100}, 6});
    cases.push_back({"rising line, upper end", make(CustomObjectKind::Line, {{0, 100}, {100, 0}}), {100, 0}, 2});
    cases.push_back({"falling line, start", make(CustomObjectKind::Line, {{0, 0}, {100, 100}}), {0, 0}, 0});
    cases.push_back({"falling line, end", make(CustomObjectKind::Line, {{0, 0}, {100, 100}}), {100, 100}, 4});
    // The square around a handle includes its left and top edges but not its right and bottom
    // ones. Around (0, 0) it covers -1 and 0 on each axis, so (-1, -1) hits and (1, 0) misses.
    cases.push_back({"handle square: left and top inside", make(CustomObjectKind::Line, {{0, 0}, {100, 100}}), {-1, -1}, 0});
    cases.push_back({"handle square: right outside", make(CustomObjectKind::Line, {{0, 0}, {100, 100}}), {1, 0}, -1});
    // The six points of a band answer to handles 6, 4, 0, 2, 1 and 3 in point order. Dragging has
    // to use the same mapping, or a hit on one point would move another.
    const CCustomSymbolObject band = make(CustomObjectKind::Band, {{0, 50}, {90, 50}, {10, 0}, {80, 0}, {20, 30}, {70, 30}});
    const std::vector<std::pair<CPoint, int>> bandHandles = {{{0, 50}, 6}, {{90, 50}, 4}, {{10, 0}, 0}, {{80, 0}, 2}, {{20, 30}, 1}, {{70, 30}, 3}};
    for (const auto& [p, h] : bandHandles) cases.push_back({"band", band, p, h});
    cases.push_back({"curve: no point 4", make(CustomObjectKind::Bezier, {{0, 50}, {90, 50}, {10, 0}, {80, 0}}), {20, 30}, -1});
    // Two handles are drawn for such a polyline, yet the hit test finds none of them.
    cases.push_back({"polyline of 2: nothing", make(CustomObjectKind::Polyline, {{0, 0}, {10, 10}}), {0, 0}, -1});
    // An odd width: the far corner is left + 2 x half width = 8, one short of the drawn corner at 9.
    cases.push_back({"box: far corner as tested", make(CustomObjectKind::Rectangle, {{0, 0}, {9, 9}}), {8, 8}, 4});
    cases.push_back({"box: drawn far corner missed", make(CustomObjectKind::Rectangle, {{0, 0}, {9, 9}}), {9, 9}, -1});
    // The middle handle uses the halved height, 9 / 2 = 4 in whole numbers, so it answers at y =
    // 4.
    cases.push_back({"box: middle of the left edge", make(CustomObjectKind::Rectangle, {{0, 0}, {9, 9}}), {0, 4}, 7});
    CCustomSymbolObject inactive = make(CustomObjectKind::Rectangle, {{0, 0}, {9, 9}});
    inactive.handlesActive_ = 0;
    cases.push_back({"handles not active", std::move(inactive), {0, 0}, -1});
    CCustomSymbolObject words;
    words.kind_ = CustomObjectKind::Texts;
    words.handlesActive_ = 1;
    cases.push_back({"texts", std::move(words), {0, 0}, -1});
    for (Case& c : cases) {
        // The starting value 99 is no handle number, so a miss is seen to write -1 and not merely
        // to leave the variable alone.
        int handle = 99;
        EXPECT_EQ(c.o.IsControlPoint(c.at, handle), c.handle >= 0 ? 1 : 0) << c.name;
        EXPECT_EQ(handle, c.handle) << c.name;
    }
}

// Compat: pins the far corner of the box hit test (see IsControlPoint).
TEST(CustomSymbolEditing, HitTestFarCornerOfAnOddBox) {
    // Half of 9 is 4 and half of 7 is 3, so the tested far corner is (2 x 4, 2 x 3) = (8, 6).
    CCustomSymbolObject o = make(CustomObjectKind::Rectangle, {{0, 0}, {9, 7}});
    int handle = 0;
    EXPECT_EQ(o.IsControlPoint(CPoint(8, 6), handle), 1);
    EXPECT_EQ(handle, 4);
    // The squares on the right side are centred on x = 8 and cover 7 and 8 only, so x = 9 misses
    // even at the middle height 3.
    EXPECT_EQ(o.IsControlPoint(CPoint(9, 3), handle), 0);
    EXPECT_EQ(o.IsControlPoint(CPoint(8, 3), handle), 1);
    EXPECT_EQ(handle, 3);
}

TEST(CustomSymbolEditing, DraggingHandles) {
    CCustomSymbolObject rect = make(CustomObjectKind::Polyline, {{0, 0}, {50, 25}, {100, 50}});
    // For a polyline the argument is a distance. Moving the bottom right corner by (100, 50) turns
    // the 100 x 50 box into 200 x 100, and the inner point (50, 25) keeps its relative place at
    // (100, 50).
    CPoint by(100, 50);
    rect.Modification(by, 4);
    EXPECT_EQ(rect.points_[1], CPoint(100, 50));
    EXPECT_EQ(rect.GetBoundingRect(0), CRect(0, 0, 200, 100));

    CCustomSymbolObject left = make(CustomObjectKind::Rectangle, {{0, 0}, {100, 50}});
    // Handle 0 moves the left and top edges while the opposite corner stays fixed: the left edge
    // goes from 0 to 50, and (100, 50) is untouched.
    CPoint right(50, 0);
    left.Modification(right, 0);
    EXPECT_EQ(left.points_[0], CPoint(50, 0));
    EXPECT_EQ(left.points_[1], CPoint(100, 50));

    // A line's end takes the given place; the rectangle stays.
    CCustomSymbolObject line = make(CustomObjectKind::Line, {{0, 0}, {10, 10}});
    CPoint to(30, -5);
    line.Modification(to, 4);
    EXPECT_EQ(line.points_[1], CPoint(30, -5));
    EXPECT_EQ(line.GetBoundingRect(0), CRect(0, 0, 10, 10));
    // Handle 1 belongs to neither end of a line, so the call changes no point.
    line.Modification(to, 1);
    EXPECT_EQ(line.points_[0], CPoint(0, 0));

    // Bitmaps are mapped by their corners; texts stay.
    CCustomSymbolObject pictures;
    pictures.kind_ = CustomObjectKind::Bitmaps;
    pictures.bitmaps_.push_back(bitmap(0, 0, 100, 50));
    pictures.FinishStroke();
    // Handle 3 moves only the right edge, so the width goes from 100 to 200 and the height stays
    // 50.
    CPoint grow(100, 0);
    pictures.Modification(grow, 3);
    EXPECT_EQ(pictures.bitmaps_[0]->displayWidth_, 200);
    EXPECT_EQ(pictures.GetBoundingRect(0), CRect(0, 0, 200, 50));

    // A box without height: the handle's coordinate on that axis.
    CCustomSymbolObject flat = make(CustomObjectKind::Polyline, {{0, 10}, {50, 10}, {100, 10}});
    // With a height of 0 there is no ratio to scale by, so y becomes the moved edge itself, 10 +
    // 20 = 30. The x of the middle point stays 50 because handle 5 acts on one axis.
    CPoint down(0, 20);
    flat.Modification(down, 5);
    EXPECT_EQ(flat.points_[1], CPoint(50, 30));
    // Handle 8 is outside the range 0 to 7, and the point comes back as it was given.
    EXPECT_EQ(flat.ReCalcPoint(CPoint(7, 7), CPoint(1, 1), CPoint(0, 0), CPoint(10, 10), 8), CPoint(7, 7));
}

TEST(CustomSymbolEditing, CurveControlPoints) {
    CCustomSymbolObject band = make(CustomObjectKind::Band, {{0, 50}, {90, 50}, {10, 0}, {80, 0}, {20, 30}, {70, 30}});
    // Here the argument is a place, not a distance. Point 0 goes from (0, 50) to (5, 45), and the
    // same step of (5, -5) carries points 2 and 4 along, so this side of the band keeps its shape.
    CPoint p(5, 45);
    band.Modification(p, 6, CRect());
    EXPECT_EQ(band.points_[0], CPoint(5, 45));
    EXPECT_EQ(band.points_[2], CPoint(15, -5));
    EXPECT_EQ(band.points_[4], CPoint(25, 25));
    // Handle 1 moves point 4 alone, and the rectangle follows: its top is now the new y of -20.
    CPoint c(40, -20);
    band.Modification(c, 1, CRect());
    EXPECT_EQ(band.points_[4], CPoint(40, -20));
    EXPECT_EQ(band.GetBoundingRect(0).top, -20);
    CPoint q(1, 1);
    band.Modification(q, 5, CRect());
    EXPECT_EQ(band.points_[1], CPoint(90, 50)) << "handle 5 moves nothing";

    CCustomSymbolObject curve = make(CustomObjectKind::Bezier, {{0, 50}, {90, 50}, {10, 0}, {80, 0}});
    // Handle 1 stands for point 4, which a curve of four points does not have, so the call has to
    // throw before it touches the list.
    EXPECT_THROW(curve.Modification(c, 1, CRect()), quorbel::InvalidArgument) << "no point 4";
    CCustomSymbolObject few = make(CustomObjectKind::Bezier, {{0, 50}, {90, 50}});
    EXPECT_THROW(few.Modification(c, 4, CRect()), quorbel::InvalidArgument);

    // Each axis has its own factor: 90 x 1.5 = 135 and 50 x 0.5 = 25.
    curve.Modification(1.5f, 0.5f);
    EXPECT_EQ(curve.points_[1], CPoint(135, 25));
    CCustomSymbolObject rect = make(CustomObjectKind::Rectangle, {{0, 0}, {10, 10}});
    rect.Modification(2.0f, 2.0f);
    EXPECT_EQ(rect.points_[1], CPoint(10, 10)) << "only curves scale";
}

TEST(CustomSymbolEditing, BitmapBoxMirrorZoomAndExtremes) {
    CCustomSymbolObject pictures;
    pictures.kind_ = CustomObjectKind::Bitmaps;
    pictures.bitmaps_.push_back(bitmap(10, 10, 100, 50));
    pictures.FinishStroke();
    // The box starts as (10, 10, 110, 60). Putting its top left corner at (200, 0) takes the left
    // edge past the right one, so the two are swapped and the width becomes 200 - 110 = 90.
    EXPECT_EQ(pictures.ModifyBmpObject(0, CPoint(200, 0)), 0);
    EXPECT_EQ(pictures.GetBoundingRect(0), CRect(110, 0, 200, 60)) << "normalised";
    EXPECT_EQ(pictures.bitmaps_[0]->displayWidth_, 90);
    CPoint lo, hi;
    pictures.GetTopBottomPoint(lo, hi);
    EXPECT_EQ(lo, CPoint(110, 0));
    EXPECT_EQ(hi, CPoint(200, 60));

    CCustomSymbolObject mirror = make(CustomObjectKind::Polyline, {{10, 5}, {20, 7}});
    // Reflection about x = 20 gives 2 x 20 - 10 = 30, while y is kept. The rectangle still holds
    // the old extent afterwards, so code that relies on it must refresh it.
    mirror.SymmetricalObject(CPoint(20, 0), 1, 0);
    EXPECT_EQ(mirror.points_[0], CPoint(30, 5));
    EXPECT_EQ(mirror.GetBoundingRect(0), CRect(10, 5, 20, 7)) << "not recomputed";

    CCustomSymbolObject zoom = make(CustomObjectKind::Polyline, {{10, 10}, {20, 20}});
    // The percentage applies to the distance from the centre: 10 + (20 - 10) x 150 / 100 = 25. A
    // point on the centre itself stays.
    zoom.Zoom(CPoint(10, 10), 150);
    EXPECT_EQ(zoom.points_[1], CPoint(25, 25));
    EXPECT_EQ(zoom.points_[0], CPoint(10, 10));

    CCustomSymbolObject empty = make(CustomObjectKind::Polyline, {});
    empty.bound_ = CRect(1, 2, 3, 4);
    // Both outputs start away from zero to show that they are written even when there are no
    // points. The rectangle set by hand does not survive either.
    lo = hi = CPoint(9, 9);
    empty.GetTopBottomPoint(lo, hi);
    EXPECT_EQ(lo, CPoint(0, 0));
    EXPECT_EQ(hi, CPoint(0, 0));
    EXPECT_EQ(empty.GetBoundingRect(0), CRect());
}

TEST(CustomSymbolEditing, ResizeTextRowKeepsItsLayout) {
    CCustomSymbolObject words;
    words.kind_ = CustomObjectKind::Texts;
    CCustomSymbolTextObject a;
    a.x_ = 10;
    a.y_ = 20;
    a.width_ = 30;
    a.height_ = 40;
    CCustomSymbolTextObject b = a;
    b.x_ = 40;
    b.width_ = 12;
    b.height_ = 25;
    words.texts_ = {a, b};
    // Only the first position is doubled, to (20, 40). The second item follows at 20 + 30 = 50,
    // not at 2 x 40 = 80, because the widths are not scaled.
    words.ResizeObject(0, CPoint(2, 2), CPoint(1, 1));
    EXPECT_EQ(words.texts_[0].x_, 20);
    EXPECT_EQ(words.texts_[0].y_, 40);
    EXPECT_EQ(words.texts_[1].x_, 50);
    EXPECT_EQ(words.texts_[1].y_, 40);
    EXPECT_EQ(words.texts_[1].width_, 12);
    EXPECT_EQ(words.texts_[1].height_, 25);
}

TEST(CustomSymbolEditing, RuntimeClass) {
    const CustomRuntimeClass* c = CCustomSymbolObject::GetThisClass();
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->m_lpszClassName, "CCustomSymbolObject");
    EXPECT_EQ(c->m_wSchema, 1u);
    EXPECT_EQ(findCustomRuntimeClass("CCustomSymbolObject"), c);
    // Lookup needs the whole name; a shorter name that the registered one merely begins with finds
    // nothing.
    EXPECT_EQ(findCustomRuntimeClass("CCustomSymbol"), nullptr);
    // The factory hands out a raw pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<CCustomSymbolObject> made(c->m_pfnCreateObject());
    EXPECT_EQ(made->penWidth_, 1);
    EXPECT_EQ(made->kind_, 0);
    std::unique_ptr<CCustomSymbolObject> again(CCustomSymbolObject::CreateObject());
    EXPECT_EQ(again->GetBoundingRect(0), CRect());
}

}  // namespace
