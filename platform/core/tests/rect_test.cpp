/*
 * Checks the rectangle type and the free functions beside it, often both on the same input so that
 * they cannot drift apart. The cases rest on one rule: left and top belong to the rectangle, right
 * and bottom do not.
 */
#include "platform/core/rect.h"

#include <gtest/gtest.h>

namespace {

TEST(Rect, EmptinessAtTheEdges) {
    struct Case { CRect r; bool empty; };
    // A rectangle is empty as soon as one span is zero or negative. The last case covers a single
    // pixel at negative coordinates and is not empty.
    const Case cases[] = {
        {{0, 0, 0, 0}, true},      {{0, 0, 1, 1}, false},     {{5, 5, 5, 10}, true},  // zero width
        {{5, 5, 10, 5}, true},     {{10, 0, 5, 5}, true},     {{0, 10, 5, 5}, true},  // negative
        {{-10, -10, -9, -9}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.r.IsRectEmpty(), c.empty) << c.r.left << "," << c.r.top << "," << c.r.right << "," << c.r.bottom;
        EXPECT_EQ(IsRectEmpty(&c.r), c.empty);
    }
}

TEST(Rect, PointOnEachEdge) {
    const CRect r(10, 20, 30, 40);
    struct Case { CPoint p; bool inside; };
    // With right 30 and bottom 40, the last point inside is (29, 39); x = 30 or y = 40 is already
    // outside.
    const Case cases[] = {
        {{10, 20}, true},  {{29, 39}, true},  {{30, 25}, false}, {{25, 40}, false},
        {{9, 25}, false},  {{25, 19}, false}, {{10, 39}, true},  {{29, 20}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.PtInRect(c.p), c.inside) << c.p.x << "," << c.p.y;
        EXPECT_EQ(PtInRect(&r, c.p), c.inside);
    }
    // With zero width not even the top left corner is inside, as no x satisfies 10 <= x < 10.
    const CRect empty(10, 10, 10, 20);
    EXPECT_FALSE(empty.PtInRect({10, 10}));
}

TEST(Rect, IntersectAndUnion) {
    struct Case {
        CRect a, b;
        bool intersects;
        CRect intersection;
        bool unionNonEmpty;
        CRect unionRect;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, true, {5, 5, 10, 10}, true, {0, 0, 15, 15}},
        // Touching edges share no pixel.
        {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {}, true, {0, 0, 20, 10}},
        {{0, 0, 10, 10}, {20, 20, 30, 30}, false, {}, true, {0, 0, 30, 30}},
        // An empty operand is ignored by the union.
        {{0, 0, 10, 10}, {50, 50, 50, 60}, false, {}, true, {0, 0, 10, 10}},
        {{3, 3, 3, 3}, {-5, -5, -1, -1}, false, {}, true, {-5, -5, -1, -1}},
        {{3, 3, 3, 3}, {7, 7, 7, 9}, false, {}, false, {}},
    };
    for (const Case& c : cases) {
        // The outputs start with odd values, so a function that returns false without resetting
        // its output is caught.
        CRect out(1, 2, 3, 4);
        EXPECT_EQ(IntersectRect(&out, &c.a, &c.b), c.intersects);
        EXPECT_EQ(out, c.intersection);
        CRect u(1, 2, 3, 4);
        EXPECT_EQ(UnionRect(&u, &c.a, &c.b), c.unionNonEmpty);
        EXPECT_EQ(u, c.unionRect);
    }
}

TEST(Rect, MoveInflateNormalize) {
    CRect r(10, 10, 20, 30);
    OffsetRect(&r, -5, 5);
    EXPECT_EQ(r, CRect(5, 15, 15, 35));
    // A positive amount grows both sides and a negative one shrinks them: x goes from 5..15 to
    // 3..17, y from 15..35 to 18..32.
    InflateRect(&r, 2, -3);
    EXPECT_EQ(r, CRect(3, 18, 17, 32));
    EXPECT_EQ(r.Width(), 14);
    EXPECT_EQ(r.Height(), 14);
    EXPECT_EQ(r.CenterPoint(), CPoint(10, 25));
    CRect flipped(20, 30, 10, 10);
    flipped.NormalizeRect();
    EXPECT_EQ(flipped, CRect(10, 10, 20, 30));
    CRect copy;
    EXPECT_TRUE(CopyRect(&copy, &flipped));
    EXPECT_EQ(copy, flipped);
    SetRectEmpty(&copy);
    EXPECT_TRUE(copy.IsRectNull());
    // Centre of a negative span truncates towards zero.
    EXPECT_EQ(CRect(-3, -3, 0, 0).CenterPoint(), CPoint(-1, -1));
}

}  // namespace
