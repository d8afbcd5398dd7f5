// The running program with the editing controller in every score view, and what the controller's tests
// reach of it: the active document, its view, engine and controller, the current page, a page point in a
// measure, the current tool, the view's window image and the pixels in which two of its pictures differ.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QRect>

#include "app/editing/score_edit.h"
#include "app/shell/app_context.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "app/shell/tests/doc_fakes.h"
#include "app/shell/tests/program_fixture.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"

namespace partivona::testing {

class ScoreEditProgram : public ProgramTest {
protected:
    // Starts the program on file with the controller installed (the other services are set before), shows
    // the frame and gives the view its size.
    ::testing::AssertionResult openWithController(const fs::path& file, int width, int height) {
        registerScoreEdit(services);
        if (!start({file.string()})) return ::testing::AssertionFailure() << "the program did not start on " << file;
        app->mainFrame()->show();
        settle();
        view().resize(width, height);
        return ::testing::AssertionSuccess();
    }
    void TearDown() override {
        CKvCtrlTool::m_wEditCtrlGroupID = 2;
        CKvCtrlTool::m_wEditPushButtonID = 4;
        appContext().nCursorInViewTicks = 0;
        ProgramTest::TearDown();
    }

    CDravelDoc& doc() { return *app->mainFrame()->MDIGetActive()->GetDocument(); }
    CDravelView& view() { return *doc().GetScoreView(); }
    CKvDoc& engine() { return doc().engine(); }
    CScoreEdit& edit() { return *static_cast<CScoreEdit*>(view().editController()); }
    CKvPage& page() { return *engine().GetCurrentPage(); }
    // The page point dx right of the measure's left inset and dy below its bottom line.
    CPoint measurePoint(const CKvBlock& block, const CKvMeas& m, int dx, int dy) {
        return CPoint(page().m_rcPage.left + block.m_rcBlock.left + m.m_nLeftInset + dx,
                      page().m_rcPage.top + block.m_rcBlock.top + m.m_nTop + dy);
    }
    // Playback through a sequencer that only records into sequencerLog.
    void useFakeSequencer() {
        services.makeSequencer = [this](CDravelDoc&) -> std::unique_ptr<ScoreSequencer> {
            return std::make_unique<FakeSequencer>(sequencerLog);
        };
    }
    QPoint client(CPoint point) {
        const CPoint c = view().DocToClientPoint(point);
        return QPoint(c.x, c.y);
    }
    void tool(int mode, int group, int button) {
        engine().m_nEditMode = mode;
        CKvCtrlTool::m_wEditCtrlGroupID = static_cast<std::uint16_t>(group);
        CKvCtrlTool::m_wEditPushButtonID = static_cast<std::uint16_t>(button);
    }
    // The view's window image as the paint shows it.
    QImage image() { return view().pageImage().copy(); }

    std::vector<std::string> sequencerLog;
};

// The pixels in which two pictures of the view differ.
inline QRect changedArea(const QImage& a, const QImage& b) {
    QRect box;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
    return box;
}

}  // namespace partivona::testing
