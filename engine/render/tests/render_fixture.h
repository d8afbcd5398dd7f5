// A real engine document and a recording device for renderer tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/render/score_view.h"
#include "platform/gdi/recording_device.h"

namespace render_test {

// Geometry with readable numbers: pages 1000 x 1500, first block at 50.
inline void setGeometry(CKvDoc& doc, int blocksPerPage, int measPerBlock) {
    doc.m_nLineSpace = 4;
    CKvFileInfo& info = *doc.m_pFileInfo;
    info.blocksPerPage_ = static_cast<std::uint16_t>(blocksPerPage);
    info.measPerBlock_ = static_cast<std::uint16_t>(measPerBlock);
    info.leftMargin_ = 20;
    info.rightMargin_ = 20;
    info.topMargin_ = 20;
    info.bottomMargin_ = 20;
    info.usableWidth_ = 1000;
    info.usableHeight_ = 1500;
    info.firstLength_ = 50;
    info.secondLength_ = 0;
    info.staffDistance_ = 8;
    info.blockDistance_ = 10;
}

// A symbol of a kind in a container (owned by it).
inline CKvMsg* addSymbol(CKvObject& parent, std::uint8_t kind, std::uint8_t voice = 1, short x = 0, short y = 0) {
    auto* msg = new CKvMsg(&parent);
    msg->m_nKind = kind;
    msg->m_nVoice = voice;
    msg->m_nX = x;
    msg->m_nY = y;
    msg->m_wType = 3;
    parent.AddMsg(msg, 1, 1);
    return msg;
}

// Each test starts from fresh global services and an empty document. The view is built on first
// use by view(), and a device exists only once recorder() has been called, so a test that reads
// lines() has to call recorder() first because log_ is null until then.
class RenderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The services are one global object shared by the whole process, so they are replaced
        // here and again in TearDown to keep one test's hooks out of the next.
        quorbel::renderServices() = quorbel::RenderServices{};
        // The hook captures this fixture, so it must not outlive it; the reset in TearDown drops
        // it before debug_ is destroyed.
        quorbel::renderServices().debugLog = [this](std::string_view m) { debug_.emplace_back(m); };
        doc_ = std::make_unique<CKvDoc>();
        doc_->m_nScoreFontSize = 12;  // 16 device units at 96 dpi
    }
    void TearDown() override {
        // The view goes first, while the document and the services it was used with still exist.
        view_.reset();
        quorbel::renderServices() = quorbel::RenderServices{};
        CKvCtrlTool::ResetApplicationOptions();
    }

    // A document of staves x measures, measPerBlock measures per block.
    void makeScore(short staves, long measures, int blocksPerPage = 3, int measPerBlock = 4) {
        setGeometry(*doc_, blocksPerPage, measPerBlock);
        // An ASSERT in a helper returns only from the helper: the calling test goes on after a
        // failure here unless it checks for one itself.
        ASSERT_EQ(doc_->CreateDocument(staves, measures, 1, 4, 4), 1);
        // Set again after creation, so the tests' size holds whatever CreateDocument leaves in the
        // field.
        doc_->m_nScoreFontSize = 12;
    }

    std::unique_ptr<CDC> recorder(int dpi = 96, int technology = DT_RASDISPLAY) {
        platform::gdi::RecordingCaps caps;
        caps.dpiX = caps.dpiY = dpi;
        caps.technology = technology;
        // Each call starts a new log, so lines() shows only what the most recently made device
        // recorded.
        log_ = std::make_shared<platform::gdi::CallLog>();
        return platform::gdi::makeRecordingDC(fonts_, log_, caps);
    }

    CScoreView& view() {
        if (!view_) view_ = std::make_unique<CScoreView>();
        return *view_;
    }

    CKvSystem& system() { return *doc_->mainSystem(); }
    CKvPage& page(short i) { return *doc_->GetPage(i); }
    CKvBlock& block(short p, short b) { return *doc_->GetPage(p)->GetBlock(b); }

    std::vector<std::string> lines() const { return platform::gdi::lines(*log_); }
    int countDebug(const std::string& needle) const {
        int n = 0;
        // Counts messages, not occurrences: a message that holds the needle twice adds one.
        for (const std::string& l : debug_) n += l.find(needle) != std::string::npos;
        return n;
    }

    platform::gdi::FixedFontEngine fonts_{{"Liberation Sans", "TessarinC"}};
    std::shared_ptr<platform::gdi::CallLog> log_;
    std::unique_ptr<CKvDoc> doc_;
    std::unique_ptr<CScoreView> view_;
    std::vector<std::string> debug_;
};

// A text the routine drew and where.
struct Drawn {
    std::string text;
    int x = 0;
    int y = 0;
};

// The one-character text of a music font glyph.
inline std::string glyph(std::uint8_t code) { return std::string(1, static_cast<char>(code)); }

// Device state a routine must put back.
struct DcState {
    COLORREF colour;
    UINT align;
    std::string font;
    CSize window, viewport;
    // The defaulted comparison covers every member, so a difference in any one of them makes two
    // states unequal.
    bool operator==(const DcState&) const = default;
};
inline DcState stateOf(CDC& dc) {
    // Fonts are compared by face name alone, so two sizes of one face count as the same state;
    // with no font selected the name is empty.
    return {dc.GetTextColor(), dc.GetTextAlign(), dc.GetCurrentFont() ? dc.GetCurrentFont()->logFont.faceName() : "",
            dc.GetWindowExt(), dc.GetViewportExt()};
}

}  // namespace render_test
