// What the controls' tests share: the program folder's resource bundle in the application context, a fixed
// palette for the system colours, a recording device context and helpers to read its records.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

#include "app/shell/app_context.h"
#include "platform/core/codepage.h"
#include "platform/gdi/recording_device.h"
#include "platform/ui/resource_bundle.h"
#include "platform/ui/sys_colors.h"

namespace partivona::testing {

// The system colours of the tests.
inline constexpr COLORREF kFace = RGB(212, 208, 200);
// The seven colours differ from one another, so a control that draws with the wrong system colour
// fails its test.
inline constexpr COLORREF kShadow = RGB(130, 130, 136);
inline constexpr COLORREF kHighlight = RGB(255, 255, 255);
inline constexpr COLORREF kDarkShadow = RGB(64, 64, 64);
inline constexpr COLORREF kLight = RGB(230, 230, 230);
inline constexpr COLORREF kText = RGB(0, 0, 0);
inline constexpr COLORREF kGreyText = RGB(120, 120, 120);

// A COLORREF keeps red in its lowest byte, unlike QRgb, so the parts are taken out one by one.
inline QColor qcolour(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Base of the control tests. It fixes the surroundings before each test and keeps the font engine
// and the call log that the recording device contexts use.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppContext& ctx = appContext();
        // The application context outlives a single test, so the bundle is loaded once and then
        // reused.
        if (!ctx.resources) ctx.resources = platform::ui::ResourceBundle::load(PARTIVONA_PROGRAM_DIR "/PartivonaRes.rcc");
        ASSERT_TRUE(ctx.resources) << "the program folder's bundle is missing";
        // Some tests change the look, and the context is shared, so each test starts again from 0.
        ctx.tabLook = 0;
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Button, qcolour(kFace));
        palette.setColor(QPalette::Dark, qcolour(kShadow));
        palette.setColor(QPalette::Light, qcolour(kHighlight));
        palette.setColor(QPalette::Shadow, qcolour(kDarkShadow));
        palette.setColor(QPalette::Midlight, qcolour(kLight));
        palette.setColor(QPalette::ButtonText, qcolour(kText));
        palette.setColor(QPalette::WindowText, qcolour(kText));
        // Must follow the WindowText line above: setColor() without a group writes all groups and
        // would overwrite the grey text.
        palette.setColor(QPalette::Disabled, QPalette::WindowText, qcolour(kGreyText));
        QApplication::setPalette(palette);
    }

    std::unique_ptr<CDC> recordingDC() {
        // A new log for every device context, so records of an earlier drawing do not mix in.
        // calls(), callsOf() and texts() read the newest one.
        log_ = std::make_shared<platform::gdi::CallLog>();
        return platform::gdi::makeRecordingDC(fonts_, log_);
    }
    const platform::gdi::CallLog& calls() const { return *log_; }
    // The records of one kind.
    std::vector<platform::gdi::RecordedCall> callsOf(platform::gdi::RecordedCall::Kind kind) const {
        // The records are copied in drawing order, so the result stays usable after the next
        // recordingDC().
        std::vector<platform::gdi::RecordedCall> out;
        for (const auto& call : *log_)
            if (call.kind == kind) out.push_back(call);
        return out;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& call : callsOf(platform::gdi::RecordedCall::Kind::Text))
            out.push_back(platform::utf16ToUtf8(call.text.text));
        return out;
    }

    platform::gdi::FixedFontEngine fonts_;
    // Starts as an empty log, so the helpers also work before the first recordingDC().
    std::shared_ptr<platform::gdi::CallLog> log_ = std::make_shared<platform::gdi::CallLog>();
};

}  // namespace partivona::testing
