/*
 * Checks the text helpers that need a device context, using a recording device in place of a real
 * one. Drawing calls land in a shared log, and the tests read back its last entry to see which
 * characters were really sent. Font choice depends on the families offered by the fixed font
 * engine, so one case uses an engine without the music font.
 */
#include "engine/model/text_helpers_dc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/model/text_helpers.h"
#include "platform/gdi/recording_device.h"

namespace {

// Each test gets a new log and a new device at 120 dpi in both directions. The device is built in
// SetUp from the other members, and being declared last it is destroyed before them.
class TextHelpersDc : public ::testing::Test {
protected:
    void SetUp() override { dc_ = platform::gdi::makeRecordingDC(fonts_, log_, caps_); }

    // Needs a log that is not empty; callers check that first.
    const platform::gdi::RecordedCall& last() const { return log_->back(); }

    platform::gdi::FixedFontEngine fonts_{{"Liberation Sans", "TessarinC"}};
    std::shared_ptr<platform::gdi::CallLog> log_ = std::make_shared<platform::gdi::CallLog>();
    platform::gdi::RecordingCaps caps_{120, 120};
    std::unique_ptr<CDC> dc_;
};

// A single character is moved up by 0x100, so 0x26 is drawn as U+0126, except 245, which stays.
// Longer texts are not moved: with a count of -1, "AB" draws a plain "A". A null device returns 0.
TEST_F(TextHelpersDc, GlyphAddressingAndCounts) {
    struct Case {
        std::string text;
        int count;
        std::u16string drawn;
    };
    const Case cases[] = {
        {"\x26", 1, u"\u0126"},
        {"\xF5", 1, u"\u00F5"},     // 245 is used as it is
        {"\xF0", 1, u"\u01F0"},
        {"AB", -1, u"A"},
        {"ABC", 2, u"AB"},
    };
    for (const Case& c : cases) {
        log_->clear();
        EXPECT_TRUE(MyDrawTextOut(dc_.get(), 10, 20, c.text.c_str(), c.count));
        ASSERT_FALSE(log_->empty());
        EXPECT_EQ(last().text.text, c.drawn) << c.text;
        EXPECT_EQ(last().text.origin.x, 10);
    }
    EXPECT_EQ(MyDrawTextOut(nullptr, 0, 0, "A", 1), 0);
}

// The mapping doubles x (200 / 100) and halves y (150 / 300). The measured size must still match a
// device with no scaling, and both extents must be put back afterwards.
TEST_F(TextHelpersDc, ExtentIsMeasuredAtUnitScaleAndExtentsComeBack) {
    dc_->SetMapMode(MM_ANISOTROPIC);
    dc_->SetWindowExt(100, 300);
    dc_->SetViewportExt(200, 150);
    SIZE atZoom{}, plain{};
    EXPECT_TRUE(MyGetTextExtent(dc_.get(), "ABCD", 4, &atZoom));
    EXPECT_EQ(dc_->GetWindowExt(), CSize(100, 300));
    EXPECT_EQ(dc_->GetViewportExt(), CSize(200, 150));

    auto fresh = platform::gdi::makeRecordingDC(fonts_, log_, caps_);
    fresh->SetMapMode(MM_ANISOTROPIC);
    EXPECT_TRUE(fresh->GetTextExtentPoint32A("ABCD", 4, &plain));
    EXPECT_EQ(atZoom.cx, plain.cx);
    EXPECT_EQ(atZoom.cy, plain.cy);

    SIZE glyph{};
    EXPECT_TRUE(MyGetTextExtent(dc_.get(), "\x26", 1, &glyph));
    EXPECT_GT(glyph.cx, 0);
}

// The size is given in tenths of a point: 12 * 120 / 72 gives 20 pixels, and 12 * 96 / 72 gives 16
// without a device. The height is negative, as usual for a character height.
TEST_F(TextHelpersDc, FontsFromTheDevice) {
    LOGFONTA lf;
    GetDefaultLogFont(lf, 120, "X", 0, dc_.get());
    EXPECT_EQ(lf.lfHeight, -20);  // 12 points at 120 dpi
    GetDefaultLogFont(lf, 120, "X", 0, nullptr);
    EXPECT_EQ(lf.lfHeight, -16);  // the screen's 96 dpi

    LOGFONTA music;
    music.lfHeight = -33;
    music.lfWidth = 7;
    music.setFaceName("Other");
    // The face changes only if the device offers it, as the second device below shows. The width
    // is set to 0 in both cases, and the height is kept.
    EXPECT_EQ(TessarinLogFontProc(music, dc_.get()), 1);
    EXPECT_EQ(music.faceName(), "TessarinC");
    EXPECT_EQ(music.lfHeight, -33);
    EXPECT_EQ(music.lfWidth, 0);

    platform::gdi::FixedFontEngine without{{"Liberation Sans"}};
    auto plainDc = platform::gdi::makeRecordingDC(without, log_);
    LOGFONTA kept;
    kept.lfHeight = -10;
    kept.lfWidth = 3;
    kept.setFaceName("Keep");
    TessarinLogFontProc(kept, plainDc.get());
    EXPECT_EQ(kept.faceName(), "Keep");
    EXPECT_EQ(kept.lfWidth, 0);

    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&music));
    HFONT oldAttrib = CreateFontIndirectA(&music);
    const HFONT before = dc_->GetCurrentFont();
    // The return value is the font that was selected before, not oldAttrib, which is cleared
    // through its reference.
    EXPECT_EQ(SelectFontObject(dc_.get(), &font, oldAttrib), before);
    EXPECT_EQ(oldAttrib, nullptr);
    EXPECT_EQ(dc_->GetCurrentFont(), font.handle());
}

}  // namespace

#include "engine/model/engine_context.h"
#include "engine/model/engine_globals.h"
#include "engine/model/font_datas.h"

namespace {

// Attaching fills the global font table from the device's two families in their order. The context
// is reset on both sides so that the table does not leak between tests.
TEST_F(TextHelpersDc, InstalledFontsFromTheDeviceFamilies) {
    quorbel::resetEngineContext();
    ASSERT_EQ(quorbel::attachLibrary(quorbel::DeviceFontSource(*dc_)), TRUE);
    const auto& table = quorbel::engineContext().globals.installedFonts;
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1].faceName, "TessarinC");
    EXPECT_EQ(table[1].kind, quorbel::kFontKindTrueType);
    EXPECT_EQ(CFontDatas::GetCharSet("Liberation Sans"), DEFAULT_CHARSET);
    quorbel::detachLibrary();
    quorbel::resetEngineContext();
}

}  // namespace
