// Custom-symbol objects on one-bit memory contexts of the Qt device: the plain drawing of the pixel hit test
// and the outline guide of kind 80, and user-style dashes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/editing/outline_guides.h"
#include "engine/harmony/custom_symbol.h"
#include "engine/harmony/tests/qt_test_app.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_msg.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"

namespace {

class CustomPixels : public ::testing::Test {
protected:
    static void SetUpTestSuite() { harmony_test::startQtApp(); }
    void SetUp() override {
        quorbel::engineContext().makeScreenDC = [this] { return platform::gdi::makeScreenDC(fonts_, 800, 600); };
        screen_ = platform::gdi::makeScreenDC(fonts_, 800, 600);
        ASSERT_TRUE(memory_.CreateCompatibleDC(screen_.get()));
        ASSERT_TRUE(bitmap_.CreateBitmap(kSize, kSize, 1, 1, nullptr));
        memory_.SelectObject(&bitmap_);
        memory_.PatBlt(0, 0, kSize, kSize, WHITENESS);
    }
    void TearDown() override { quorbel::resetEngineContext(); }
    bool black(int x, int y) const { return (memory_.GetPixel(x, y) & 0x00FFFFFF) == 0; }

    static constexpr int kSize = 64;
    platform::gdi::QtFontEngine fonts_;
    std::unique_ptr<CDC> screen_;
    CDC memory_;
    CBitmap bitmap_;
};

std::unique_ptr<CCustomSymbolObject> line(CPoint a, CPoint b, int pen, int lineStyle = 1) {
    auto o = std::make_unique<CCustomSymbolObject>(pen, 0u, CustomObjectKind::Line, 0, 0, lineStyle, 0, 0, 0, 0);
    o->points_ = {a, b};
    return o;
}

TEST_F(CustomPixels, MemoryDrawingCoversThePenWidth) {
    // A pen of 5 pixels along y = 20 covers rows 18 to 22.
    line({8, 20}, {56, 20}, 5)->DrawToMemoryDcForPoint(&memory_);
    EXPECT_TRUE(black(30, 20));
    EXPECT_TRUE(black(30, 18));
    EXPECT_TRUE(black(30, 22));
    EXPECT_FALSE(black(30, 17));
    EXPECT_FALSE(black(30, 23));
}

TEST_F(CustomPixels, DotsAndDashesOfTheUserStyles) {
    // Pen 2: u = 6. Dotted (0, u): round dots 6 apart; dashed (u, u): 6 on, 6 off.
    line({4, 10}, {60, 10}, 2, 2)->DrawStroke(&memory_, 0, 0, 0);
    line({4, 40}, {60, 40}, 2, 3)->DrawStroke(&memory_, 0, 0, 0);
    int dotRuns = 0;
    int dashRuns = 0;
    for (int x = 1; x < kSize; ++x) {
        dotRuns += black(x, 10) && !black(x - 1, 10);
        dashRuns += black(x, 40) && !black(x - 1, 40);
    }
    EXPECT_GE(dotRuns, 8) << "a dot every 6 pixels over 56";
    EXPECT_LE(dotRuns, 10);
    EXPECT_GE(dashRuns, 4) << "a dash every 12 pixels over 56";
    EXPECT_LE(dashRuns, 6);
}

TEST_F(CustomPixels, OutlineGuideOfAStroke) {
    // The probe's pixel stands for the pointer: the object is moved so that the pointer lies at the origin.
    auto onStroke = line({-10, 0}, {10, 0}, 3);
    const std::optional<bool> hit = quorbel::customObjectOnProbe(*onStroke);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(*hit);
    auto pastThePen = line({-10, 2}, {10, 2}, 3);  // rows 1 to 3: one pixel past the pen
    const std::optional<bool> miss = quorbel::customObjectOnProbe(*pastThePen);
    ASSERT_TRUE(miss);
    EXPECT_FALSE(*miss);
    // The guide of a kind-80 symbol: its record at its place, the pointer on the stroke or one pixel past it.
    CCustomSymbol drawing;
    drawing.objects_.push_back(line({0, 0}, {20, 0}, 3));
    drawing.objects_.back()->FinishStroke();
    const std::vector<std::uint8_t> record = *drawing.ToRecord();
    CKvMsg symbol;
    symbol.m_nKind = MsgKind::CustomSymbol;
    symbol.m_nX = 100;
    symbol.m_nY = 50;
    symbol.SetHead(static_cast<short>(record.size()), record.data());
    const quorbel::GuideResult on = quorbel::outlineGuide(symbol, POINT{110, 51}, 96, 96);
    EXPECT_EQ(on.index, 0);
    EXPECT_TRUE(on.painted);
    const quorbel::GuideResult past = quorbel::outlineGuide(symbol, POINT{110, 52}, 96, 96);
    EXPECT_FALSE(past.painted);

    auto broken = line({0, 0}, {0, 0}, 3);
    broken->points_.resize(1);
    EXPECT_FALSE(quorbel::customObjectOnProbe(*broken)) << "too few points: nothing drawn";
}

}  // namespace
