// The Qt image device through pixels: polygon fill modes, hard-edged geometry (no blended pixels, so
// drawing twice with not-XOR restores the picture), italic and rotated text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>

#include <QFontInfo>
#include <gtest/gtest.h>

#include "platform/gdi/dc.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"
#include "platform/gdi/tests/test_colours.h"

namespace platform::gdi {
namespace {

using test_colours::kWhite;
// Three different channel values, so a blend with white or a swap of red and blue gives a
// different colour.
constexpr COLORREF kInk = RGB(20, 60, 200);

// Draws through a DC and reads the result straight from the bitmap it was made on. The DC is
// declared last so that it is destroyed first, while the font engine and the bitmap still exist.
class QtFill : public ::testing::Test {
protected:
    void SetUp() override {
        target_ = CreateBitmap(kSize, kSize, 1, 32, nullptr);
        ASSERT_TRUE(target_);
        dc_ = makeImageDC(fonts_, target_);
        ASSERT_TRUE(dc_);
        clear();
    }
    void clear() {
        const RECT all{0, 0, kSize, kSize};
        dc_->FillRect(&all, GetStockBrush(WHITE_BRUSH));
    }
    struct Box {
        // Starts inverted, so the first inked pixel sets all four edges; they are inclusive. On a
        // blank picture count stays 0 and right stays below left.
        int count = 0, left = kSize, top = kSize, right = -1, bottom = -1;
    };
    Box ink() const {
        Box b;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (target_->pixel(x, y) != kWhite) {
                    ++b.count;
                    b.left = std::min(b.left, x);
                    b.right = std::max(b.right, x);
                    b.top = std::min(b.top, y);
                    b.bottom = std::max(b.bottom, y);
                }
        return b;
    }
    std::set<COLORREF> colours() const {
        std::set<COLORREF> out;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) out.insert(target_->pixel(x, y));
        return out;
    }

    static constexpr int kSize = 160;
    QtFontEngine fonts_;
    HBITMAP target_;
    std::unique_ptr<CDC> dc_;
};

TEST_F(QtFill, PolygonsFillAlternateOrWinding) {
    // A five-pointed star drawn point to point: its centre is enclosed twice.
    const POINT star[] = {{80, 10}, {121, 136}, {14, 58}, {146, 58}, {39, 136}};
    CBrush brush(kInk);
    dc_->SelectObject(&brush);
    // Without an outline, ink at a tested pixel can only come from the fill.
    dc_->SelectObject(GetStockPen(NULL_PEN));
    struct Case {
        int mode;
        bool centreFilled;
    };
    for (const Case c : {Case{ALTERNATE, false}, Case{WINDING, true}}) {
        SCOPED_TRACE(c.mode);
        // Ink left by the previous mode would otherwise still be there when the next one is
        // checked.
        clear();
        dc_->SetPolyFillMode(c.mode);
        ASSERT_TRUE(dc_->Polygon(star, 5));
        EXPECT_EQ(target_->pixel(80, 80) == kInk, c.centreFilled);
        EXPECT_EQ(target_->pixel(80, 25), kInk);  // a point of the star
        EXPECT_EQ(target_->pixel(5, 5), kWhite);
    }
    // Reads back the last mode set, so it depends on WINDING being the final case.
    EXPECT_EQ(dc_->GetPolyFillMode(), WINDING);
}

TEST_F(QtFill, GeometryHasNoBlendedPixels) {
    CPen pen(PS_SOLID, 3, kInk);
    CBrush brush(kInk);
    dc_->SelectObject(&pen);
    dc_->SelectObject(&brush);
    dc_->SetMapMode(MM_ANISOTROPIC);
    dc_->SetWindowExt(100, 100);
    // Scale 1.33: x 10 lands on 13.3, and the largest coordinate used, 115, on 152.95, still
    // inside the 160 pixel bitmap.
    dc_->SetViewportExt(133, 133);  // an odd zoom: every edge falls between pixels
    dc_->MoveTo(3, 7);
    dc_->LineTo(110, 61);
    dc_->Ellipse(10, 60, 70, 100);
    dc_->RoundRect(70, 70, 115, 110, 17, 9);
    dc_->Arc(5, 5, 60, 50, 60, 5, 5, 50);
    const POINT curve[] = {{10, 10}, {60, 0}, {40, 60}, {100, 30}};
    dc_->BeginPath();
    dc_->PolyBezier(curve, 4);
    dc_->EndPath();
    dc_->FillPath();
    const POINT slanted[] = {{80, 5}, {115, 12}, {101, 48}};
    dc_->Polygon(slanted, 3);
    // Equality checks both ways: a blended pixel would add a third colour, and drawing nothing
    // would leave white alone.
    EXPECT_EQ(colours(), (std::set<COLORREF>{kWhite, kInk}));
}

TEST_F(QtFill, ItalicAndRotatedText) {
    LOGFONTA lf;
    lf.lfHeight = -60;
    lf.setFaceName("Liberation Serif");
    CFont upright;
    upright.CreateFontIndirect(&lf);
    lf.lfItalic = 1;
    CFont italic;
    italic.CreateFontIndirect(&lf);
    DeviceFont f;
    f.logFont = lf;
    // Checks that an italic face was resolved before the slant is measured in pixels.
    EXPECT_TRUE(QFontInfo(fonts_.qfont(f)).italic());

    // How far the stroke of an "l" leans: the middle of its ink near the top less that near the foot.
    auto lean = [&] {
        const Box b = ink();
        // Mean x of the ink in rows y0 to y1, or 0 when they hold none.
        auto middle = [&](int y0, int y1) {
            long sum = 0, n = 0;
            for (int y = y0; y <= y1; ++y)
                for (int x = 0; x < kSize; ++x)
                    if (target_->pixel(x, y) != kWhite) sum += x, ++n;
            return n ? static_cast<int>(sum / n) : 0;
        };
        // Two bands of four rows, each set in two rows from the end of the ink. The result is
        // positive when the top lies further right than the foot.
        return middle(b.top + 2, b.top + 5) - middle(b.bottom - 5, b.bottom - 2);
    };
    dc_->SetBkMode(TRANSPARENT);
    dc_->SetTextAlign(TA_BASELINE | TA_LEFT);
    dc_->SelectObject(&upright);
    dc_->TextOutA(20, 100, "l", 1);
    // One pixel of tolerance, since both means are truncated to whole pixels.
    EXPECT_LE(std::abs(lean()), 1);
    clear();
    dc_->SelectObject(&italic);
    dc_->TextOutA(20, 100, "l", 1);
    EXPECT_GE(lean(), 3) << "the italic stroke leans to the right";

    // Escapement 900: the text runs upward from its reference point.
    lf.lfItalic = 0;
    lf.lfHeight = -30;
    // Tenths of a degree, so 900 is a quarter turn counterclockwise.
    lf.lfEscapement = 900;
    lf.lfOrientation = 900;
    CFont rotated;
    rotated.CreateFontIndirect(&lf);
    clear();
    dc_->SelectObject(&rotated);
    dc_->TextOutA(80, 140, "Measure", 7);
    const Box r = ink();
    EXPECT_GT(r.count, 0);
    // Seven letters set horizontally would be wider than tall, so this fails if the rotation is
    // ignored.
    EXPECT_GT(r.bottom - r.top, 2 * (r.right - r.left));
    EXPECT_LE(r.bottom, 140);
    // After the turn the baseline is the vertical line x = 80 and the letters rise to its left;
    // two pixels are allowed for ink beyond it.
    EXPECT_LE(r.right, 80 + 2);
}

}  // namespace
}  // namespace platform::gdi
