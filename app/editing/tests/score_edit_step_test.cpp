// Step input at the caret through the real engine: the ',' key and the note and rest tools insert the
// chosen note value where the caret stands, the caret moves on, and each insertion is one undo step
// (PARTIVONA_LOOK_DIR=folder keeps the picture there).
#include <cstdlib>

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "app/editing/score_edit.h"
#include "app/shell/app_context.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "app/shell/tests/doc_fakes.h"
#include "app/editing/tests/score_edit_fixture.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_point.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace partivona::testing {
namespace {

class StepInput : public ScoreEditProgram {
protected:
    void SetUp() override {
        ScoreEditProgram::SetUp();
        useFakeSequencer();
        // The piano template: two staves of empty 4/4 measures.
        ASSERT_TRUE(openWithController(kTemplate, 760, 420));
        view().setFocus();
        settle();
    }
    void TearDown() override {
        CKvCtrlTool::m_dwEditStatus = 0;
        ScoreEditProgram::TearDown();
    }
    CKvBlock& block() { return *page().m_arrBlock.at(0); }
    // The live copy of measure index (0-based) of the first staff.
    CKvMeas& measure(int index) { return *engine().mainSystem()->GetStaff(0)->GetMeas(index)->GetCurBackupObj(); }
    CPoint inMeasure(int column, int dx, int dy) { return measurePoint(block(), measure(block().m_nFirstMeas + column), dx, dy); }
    void tool(int mode, int group, int button, std::uint32_t status = 0) {
        ScoreEditProgram::tool(mode, group, button);
        CKvCtrlTool::m_dwEditStatus = status;
    }
    std::vector<CKvMsg*> symbols(CKvMeas& m) {
        std::vector<CKvMsg*> out;
        for (short i = 0; i < m.GetMsgNum(); ++i)
            if (CKvMsg* msg = m.GetMsg(i); msg && (msg->m_nKind == MsgKind::Note || msg->m_nKind == MsgKind::Rest))
                out.push_back(msg);
        return out;
    }
    void comma() {
        QTest::keyClick(&view(), ',');
        settle();
    }

};

TEST_F(StepInput, TheCommaInsertsTheChosenValueAtTheCaretAndMovesItOn) {
    struct Case {
        int button;
        std::uint32_t status;  // dot bits 0 and 1
        int voice;
        std::uint8_t kind;
        int type;
        int dots;
    };
    const Case cases[] = {
        {3, 0, 0, MsgKind::Note, 3, 0},   // a quarter, voice 1 when none is chosen
        {4, 1, 2, MsgKind::Note, 4, 1},   // a dotted eighth in voice 2
        {2, 2, 1, MsgKind::Note, 2, 2},   // a double-dotted half
        {12, 0, 1, MsgKind::Rest, 3, 0},  // rest tool 3: a quarter rest
    };
    int number = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        ASSERT_EQ(engine().JumpToMeas(number), 1);
        tool(2, 2, c.button, c.status);
        engine().m_CtrlTool.currentVoice_ = static_cast<std::uint16_t>(c.voice);
        const int steps = engine().closedStepCount();
        comma();
        engine().ResetBackup();
        CKvMeas& m = measure(number - 1);
        const std::vector<CKvMsg*> made = symbols(m);
        ASSERT_EQ(made.size(), 1U);
        EXPECT_EQ(made[0]->m_nKind, c.kind);
        EXPECT_EQ(made[0]->m_wType, c.type);
        EXPECT_EQ(made[0]->m_byDots, c.dots);
        EXPECT_EQ(made[0]->m_nVoice, c.voice == 0 ? 1 : c.voice);
        EXPECT_EQ(engine().closedStepCount(), steps + 1);
        // The caret stands after the new symbol in the same measure.
        EXPECT_EQ(engine().m_wCaretMeasNo, number);
        EXPECT_GT(engine().m_wCaretPos, made[0]->m_nX);
        ++number;
    }
    engine().m_CtrlTool.currentVoice_ = 0;

    // Four quarters fill a measure; the caret goes on to the next one.
    ASSERT_EQ(engine().JumpToMeas(10), 1);
    tool(2, 2, 3);
    for (int i = 0; i < 4; ++i) comma();
    EXPECT_EQ(symbols(measure(9)).size(), 4U);
    EXPECT_EQ(engine().m_wCaretMeasNo, 11);
    view().repaint();
    settle();
    if (const char* dir = std::getenv("PARTIVONA_LOOK_DIR"))
        view().grab().toImage().save(QString(dir) + "/step_input_commas.png");

    // Undo takes back one insertion at a time.
    engine().MultiUndoStart();
    EXPECT_EQ(symbols(measure(9)).size(), 3U);
}

TEST_F(StepInput, TheNoteTakesThePitchThePointerShows) {
    struct Case {
        int dy;  // from the bottom line, upwards negative, in staff spaces / 2
        unsigned char key;
    };
    // Treble clef, no signature: bottom line E4, middle line B4, top line F5, the first ledger line below C4.
    const Case cases[] = {{0, 64}, {-4, 71}, {-8, 77}, {2, 60}, {-5, 72}};
    const int space = engine().m_nLineSpace;
    int number = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dy);
        tool(2, 2, 3);
        const int percent = measure(0).staff()->m_wValue ? measure(0).staff()->m_wValue : 100;
        QTest::mouseMove(&view(), client(inMeasure(2, 40, c.dy * space * percent / 200)));
        settle();
        ASSERT_EQ(engine().JumpToMeas(number), 1);
        comma();
        const std::vector<CKvMsg*> made = symbols(measure(number - 1));
        ASSERT_EQ(made.size(), 1U);
        EXPECT_EQ(made[0]->GetMidiKey(), c.key);
        ++number;
    }
}

TEST_F(StepInput, TheNoteToolInsertsWhereReleasedAtTheHeightOfTheReleasePoint) {
    const int space = engine().m_nLineSpace;
    const int percent = measure(0).staff()->m_wValue ? measure(0).staff()->m_wValue : 100;
    tool(2, 2, 4);
    const QPoint from = client(inMeasure(0, 20, 0));
    const QPoint to = client(inMeasure(2, 40, -4 * space * percent / 200));  // the middle line
    QTest::mousePress(&view(), Qt::LeftButton, {}, from);
    QTest::mouseMove(&view(), to);
    QTest::mouseRelease(&view(), Qt::LeftButton, {}, to);
    settle();
    const std::vector<CKvMsg*> made = symbols(measure(block().m_nFirstMeas + 2));
    ASSERT_EQ(made.size(), 1U);
    EXPECT_EQ(made[0]->m_wType, 4);
    EXPECT_EQ(made[0]->GetMidiKey(), 71);
}

// A key released restores the controller's arrow, but the zoom tool keeps its own cursor.
TEST_F(StepInput, AKeyUpKeepsTheZoomToolsCursor) {
    view().setCursor(Qt::CrossCursor);
    QTest::keyRelease(&view(), Qt::Key_A);
    EXPECT_EQ(view().cursor().shape(), Qt::ArrowCursor);
    engine().m_nEditMode = 3;
    QTest::keyRelease(&view(), Qt::Key_A);
    EXPECT_EQ(view().cursor().shape(), Qt::BitmapCursor);
    engine().m_nEditMode = 0;
}

TEST_F(StepInput, SelectionModeMakesTheSelectedNoteARestAndOtherToolsInsertNothing) {
    ASSERT_EQ(engine().JumpToMeas(3), 1);
    tool(2, 2, 3);
    comma();
    std::vector<CKvMsg*> made = symbols(measure(2));
    ASSERT_EQ(made.size(), 1U);

    // Buttons outside 1..17 of the note tools (an accidental, the nothing button 0) insert nothing.
    for (const int button : {0, 18, 24}) {
        ASSERT_EQ(engine().JumpToMeas(4), 1);
        tool(2, 2, button);
        engine().ResetBackup();
        const int steps = engine().closedStepCount();
        comma();
        engine().ResetBackup();
        EXPECT_TRUE(symbols(measure(3)).empty()) << button;
        EXPECT_EQ(engine().closedStepCount(), steps) << button;
    }

    // Selection mode: the selected note becomes a rest; nothing selected, nothing changes.
    tool(0, 2, 3);
    int steps = engine().closedStepCount();
    comma();
    engine().ResetBackup();
    EXPECT_EQ(engine().closedStepCount(), steps);
    auto* record = new tagSELRECT;
    record->nType = 2;
    record->pMeas = &measure(2);
    record->pPage = &page();
    engine().m_pSelRectArray->Add(record);
    // The selection's measures join the step before the note is marked, as the selection commands have it.
    engine().ResetBackup();
    engine().SelMeasBackup(1);
    made = symbols(measure(2));
    made[0]->m_bSelected = 1;
    if (made[0]->m_arrCtrlPoint.empty()) made[0]->m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>());
    engine().ResetBackup();
    comma();
    made = symbols(measure(2));
    ASSERT_EQ(made.size(), 1U);
    EXPECT_EQ(made[0]->m_nKind, MsgKind::Rest);
    EXPECT_EQ(made[0]->m_wType, 3);
    engine().MultiUndoStart();
    made = symbols(measure(2));
    ASSERT_EQ(made.size(), 1U);
    EXPECT_EQ(made[0]->m_nKind, MsgKind::Note);
}

}  // namespace
}  // namespace partivona::testing
