// Placing by mouse with the program's own templates: press, move and release place a dynamic, a chord
// symbol or a text where the pointer was released, stretch a text frame, or insert a note at the released
// caret; each is one undo step (PARTIVONA_LOOK_DIR=folder keeps the pictures there).
#include <cstdlib>
#include <vector>
#include <mutex>
#include <chrono>
#include <algorithm>

#include <gtest/gtest.h>

#include <QImage>
#include <QMenuBar>
#include <QMenu>
#include <QAction>
#include <QTest>

#include "app/editing/score_edit.h"
#include "app/editing/score_edit_ghosts.h"
#include "app/editing/text/rich_edit.h"
#include "app/editing/text/text_edit_ctrl.h"
#include "app/shell/app_context.h"
#include "app/shell/command_actions.h"
#include "app/shell/dravel_app.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/engine_seams.h"
#include "app/shell/frame_windows.h"
#include "app/shell/main_frame_tools.h"
#include "app/shell/tests/doc_fakes.h"
#include "app/editing/tests/score_edit_fixture.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/render/drag_template.h"
#include "platform/core/clock.h"
#include "platform/core/rounding.h"
#include "platform/testing/step_clock.h"

namespace partivona::testing {
namespace {

// The ',' key's insertion, recorded where the caret stood.
class RecordingNoteOps : public EngineOps {
public:
    // Only records the request: the score gets no note, and the result is set to 0. The measure
    // and caret position are read from the document during the call, so a test sees where the
    // caret stood at that moment.
    bool InsertNoteAtCaret(CKvDoc& doc, const NoteAtCaret& note, int& result, CKvMsg** = nullptr) override {
        result = 0;
        inserts.push_back({doc.m_pCurMeas, doc.m_wCaretPos, note.kind});
        return true;
    }
    struct Insert {
        CKvMeas* meas;
        std::int16_t caretPos;
        int kind;
    };
    // Grows with every call and is not emptied by the class, so a test that loops over cases
    // clears it before each one.
    std::vector<Insert> inserts;
};

class ScoreEditPlace : public ScoreEditProgram {
protected:
    // The templates and the recording engine operations are put into the services before the score
    // is opened, so opening already finds them. The services hold plain pointers to members of
    // this fixture.
    void SetUp() override {
        ScoreEditProgram::SetUp();
        services.frame.dragTemplates = &ghosts;
        services.engine = &ops;
        useFakeSequencer();
        ASSERT_TRUE(openWithController(kSample, 760, 420));
        view().repaint();
        settle();
    }
    void TearDown() override {
        // The flag is static and outlives the test. An ASSERT that fails while it is 1 leaves the
        // test body early, and the next test would then start as if a score were playing.
        CKvCtrlTool::m_fPlaying = 0;
        ScoreEditProgram::TearDown();
    }
    CKvBlock& block() { return *page().m_arrBlock.at(0); }
    // The column counts from the block's first measure, starting at 0. This is the measure as the
    // staff holds it, not its live copy; count() and last() look up the live copy on each call, so
    // a reference taken before an edit still gives the right answer after the edit and after its
    // undo.
    CKvMeas& measure(int column) { return *block().GetStaff(0)->GetMeas(block().m_nFirstMeas + column); }
    CPoint inMeasure(int column, int dx, int dy) { return measurePoint(block(), measure(column), dx, dy); }
    // Press, a move with the button held, release.
    void gesture(CPoint from, CPoint to) {
        // Calls the controller directly, without Qt events, so both points are in page units and
        // not in window pixels. With from equal to to, the moves cover no distance and the gesture
        // amounts to a plain click.
        edit().OnLButtonDown(from.x, from.y);
        const CPoint mid((from.x + to.x) / 2, (from.y + to.y) / 2);
        edit().OnMouseMove(0x0001, mid.x, mid.y);
        edit().OnMouseMove(0x0001, to.x, to.y);
        edit().OnLButtonUp(to.x, to.y);
    }
    // Counts only the symbols that lie directly in the measure; one held inside a chord or beam
    // group is not reached.
    int count(CKvMeas& m, std::uint8_t kind) {
        int n = 0;
        CKvMeas& live = *m.GetCurBackupObj();
        for (short i = 0; i < live.GetMsgNum(); ++i)
            if (CKvMsg* msg = live.GetMsg(i); msg && msg->m_nKind == kind) ++n;
        return n;
    }
    // The match with the highest index in the measure's list, which need not be the rightmost on
    // the page; null when the measure has none of the kind.
    CKvMsg* last(CKvMeas& m, std::uint8_t kind) {
        CKvMsg* found = nullptr;
        CKvMeas& live = *m.GetCurBackupObj();
        for (short i = 0; i < live.GetMsgNum(); ++i)
            if (CKvMsg* msg = live.GetMsg(i); msg && msg->m_nKind == kind) found = msg;
        return found;
    }
    QImage look(const char* name, bool children = false) {
        // Waiting events are handled first, so a requested repaint is in the picture. Without
        // children the result is a deep copy of the page image, which later painting cannot
        // change; with children the widget is grabbed together with the text editor on it.
        QCoreApplication::processEvents();
        const QImage picture = children ? view().grab().toImage() : view().pageImage().copy();
        if (const char* dir = std::getenv("PARTIVONA_LOOK_DIR")) picture.save(QString(dir) + "/" + name + ".png");
        return picture;
    }

    ScoreGhostTemplates ghosts;
    RecordingNoteOps ops;
};

TEST_F(ScoreEditPlace, ASelfCommittingToolPlacesItsSymbolWhereReleasedInOneUndoStep) {
    ghosts.Prime(DragTemplate::Dynamic, TemplatePrime{std::uint8_t{MsgKind::Dynamic}, {}, std::int16_t{3}, {}});
    const int space = engine().m_nLineSpace;
    tool(2, 5, 3);
    CKvMeas& target = measure(2);
    const int before = count(target, MsgKind::Dynamic);
    const int steps = engine().closedStepCount();
    // Press and release lie in different measures and at different heights, so a symbol placed at
    // the press point would fail the count for the target measure.
    const CPoint from = inMeasure(1, 20, 6 * space);
    const CPoint to = inMeasure(2, 30, -2 * space);
    gesture(from, to);
    EXPECT_EQ(edit().gesture(), CScoreEdit::Gesture::None);
    ASSERT_EQ(count(target, MsgKind::Dynamic), before + 1);
    EXPECT_EQ(engine().closedStepCount(), steps + 1);
    CKvMsg* made = last(target, MsgKind::Dynamic);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_nX, target.AbsXToMeasX(30, 0));
    // The stored height is free of the staff's scaling: the page offset is divided by the staff
    // percentage. With a line space of 10 and a staff at 80 percent, -20 on the page is stored as
    // -20 * 100 / 80 = -25.
    EXPECT_EQ(made->m_nY, MulDiv(-2 * space, 100, quorbel::dragStaffPercent(&target)));
    view().repaint();
    look("place_dynamic");
    engine().MultiUndoStart();
    EXPECT_EQ(count(target, MsgKind::Dynamic), before);
}

TEST_F(ScoreEditPlace, TheTextToolsStretchAFrameAndOpenTheEditorInIt) {
    struct Case {
        int button;
        CPoint from, to;  // offsets from the page's corner
    };
    // The first frame is pulled right and down, the second left and up, so both drag directions
    // are covered.
    const Case cases[] = {{30, {60, 10}, {320, 60}}, {22, {400, 90}, {140, 30}}};
    for (const Case& c : cases) {
        tool(2, 6, c.button);
        const CPoint corner(page().m_rcPage.left, page().m_rcPage.top);
        const CPoint from(corner.x + c.from.x, corner.y + c.from.y), to(corner.x + c.to.x, corner.y + c.to.y);
        const QImage before = look("place_before");
        edit().OnLButtonDown(from.x, from.y);
        EXPECT_EQ(edit().gesture(), CScoreEdit::Gesture::TextFrame);
        edit().OnMouseMove(0x0001, to.x, to.y);
        EXPECT_NE(look("place_frame"), before) << c.button;
        edit().OnLButtonUp(to.x, to.y);
        // The frame must be gone from the page image after the release. The editor that opens
        // there is a child widget and does not show in this picture.
        EXPECT_EQ(look("place_frame_erased"), before) << c.button;
        ASSERT_NE(edit().textEditCtrl(), nullptr) << c.button;
        // The frame keeps the press as left and top and the release as right and bottom, without
        // sorting them. In the second case left is 400 and right 140 from the page's corner, and
        // bottom is 30 although top is 90.
        EXPECT_EQ(edit().textFrame().left, from.x);
        EXPECT_EQ(edit().textFrame().bottom, to.y);
        // Taken after the editor has opened, so the one step expected below is the text's own.
        const int steps = engine().closedStepCount();
        edit().textEditCtrl()->richEdit()->setPlainText(QStringLiteral("Allegro"));
        if (c.button == 30) look("place_text_editor", true);
        ASSERT_EQ(edit().CommitTextEditor(), 1);
        engine().ResetBackup();
        EXPECT_EQ(engine().closedStepCount(), steps + 1) << c.button;
    }
    view().repaint();
    look("place_text_placed", true);
}

// A click without a drag opens the editor at its default size, kept in page units through a zoom change.
TEST_F(ScoreEditPlace, ATextToolClickOpensAnEditorOfTheDefaultSize) {
    for (const int button : {30, 22}) {
        tool(2, 6, button);
        const CPoint at(page().m_rcPage.left + 80, page().m_rcPage.top + 40);
        edit().OnLButtonDown(at.x, at.y);
        edit().OnLButtonUp(at.x, at.y);
        CTextEditCtrl* editor = edit().textEditCtrl();
        ASSERT_NE(editor, nullptr) << button;
        EXPECT_EQ(editor->width(), 100) << button;
        EXPECT_EQ(editor->height(), 25) << button;
        const CRect frame = editor->frameRect();
        EXPECT_EQ(frame.TopLeft(), at) << button;
        // The editor's frame is in page units, its width() in pixels; turned back into window
        // coordinates, the frame must give the same 100 pixels.
        EXPECT_EQ(view().DocToClientRect(frame).Width(), 100) << button;
        const int zoom = view().zoom();
        view().SetZoom(zoom * 2);
        // The editor gets the new zoom in a call of its own. Its frame in page units stays as it
        // was, while 100 pixels become 200, give or take 2 for rounding.
        editor->SetZoom(zoom * 2);
        EXPECT_EQ(editor->frameRect(), frame) << button;
        EXPECT_NEAR(editor->width(), 200, 2) << button;
        // The editor is closed and the old zoom restored, so the second button starts from the
        // same state as the first.
        edit().DestroyEditors();
        view().SetZoom(zoom);
    }
}

TEST_F(ScoreEditPlace, NoteAndRestToolsInsertAtTheReleasedCaret) {
    struct Case {
        int button;
        int column;
        int kind;
    };
    const Case cases[] = {{4, 1, 4}, {13, 2, 4}, {1, 3, 1}};
    const int space = engine().m_nLineSpace;
    for (const Case& c : cases) {
        tool(2, 2, c.button);
        ops.inserts.clear();
        // The press is in the block's first measure in each case and the release in a later one,
        // so a caret left at the press point would fail the measure check. The mouse events go
        // through the view here, hence the window coordinates.
        const QPoint from = client(inMeasure(0, 20, 2 * space));
        const QPoint to = client(inMeasure(c.column, 40, 2 * space));
        QTest::mousePress(&view(), Qt::LeftButton, {}, from);
        EXPECT_TRUE(ops.inserts.empty()) << "nothing at the press";
        QTest::mouseMove(&view(), to);
        QTest::mouseRelease(&view(), Qt::LeftButton, {}, to);
        ASSERT_EQ(ops.inserts.size(), 1U) << c.button;
        EXPECT_EQ(ops.inserts[0].kind, c.kind) << c.button;
        // The current measure number counts through the whole staff, while the column counts from
        // the block's start, so the column is converted before comparing.
        EXPECT_EQ(engine().m_nCurMeasNo, measure(c.column).indexInStaff()) << c.button;
    }
    // Other tools insert nothing at release.
    tool(2, 3, 4);
    // Button 4 inserted a note in the first case above; here only the tool group differs, which
    // shows that the button number alone does not decide.
    ops.inserts.clear();
    const QPoint at = client(inMeasure(1, 40, 2 * space));
    QTest::mouseClick(&view(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(ops.inserts.empty());
}

// What a press hits: one case per kind, each point taken from the score's own handles.
TEST_F(ScoreEditPlace, PressHitKinds) {
    CKvBlock& b = block();
    // The cases need a second staff for the handle at index 1, and two bar line handles at least,
    // so that the first one is not the last one as well.
    ASSERT_GE(b.GetStaffNum(), 2);
    ASSERT_GE(b.m_arrStaffCtrl.size(), 2U);
    ASSERT_GE(b.m_arrMeasCtrl.size(), 2U);
    // Handle rectangles are relative to the block and the block's rectangle is relative to the
    // page, so both corners are added to reach page units.
    const CPoint blockAt(page().m_rcPage.left + b.m_rcBlock.left, page().m_rcPage.top + b.m_rcBlock.top);
    auto centre = [&](const CRect& r) { return CPoint(blockAt.x + (r.left + r.right) / 2, blockAt.y + (r.top + r.bottom) / 2); };
    // A dynamic to press on.
    ghosts.Prime(DragTemplate::Dynamic, TemplatePrime{std::uint8_t{MsgKind::Dynamic}, {}, std::int16_t{3}, {}});
    tool(2, 5, 3);
    const int space = engine().m_nLineSpace;
    const CPoint mark = inMeasure(1, 30, -2 * space);
    gesture(mark, mark);
    ASSERT_EQ(count(measure(1), MsgKind::Dynamic), 1);
    struct Case {
        const char* what;
        int mode;
        CPoint point;
        int kind;
        int index;  // the hit index, -2: not checked
    };
    const int x0 = b.m_arrMeasX.front();
    const Case cases[] = {
        {"empty margin", 2, CPoint(page().m_rcPage.left + 2, page().m_rcPage.top + 2), HitKind::None, -2},
        {"staff handle", 2, centre(*b.m_arrStaffCtrl[1]), HitKind::StaffHandle, 1},
        {"bar line handle", 2, centre(*b.m_arrMeasCtrl[0]), HitKind::BarLineHandle, 0},
        {"last bar line handle", 2, centre(*b.m_arrMeasCtrl.back()), HitKind::LastBarLineHandle,
         static_cast<int>(b.m_arrMeasCtrl.size()) - 1},
        {"staff selector", 2, CPoint(blockAt.x + x0 - 15, blockAt.y + b.rowY(0) - 1), HitKind::SelectedStaff, -2},
        {"symbol handle", 0, mark, 0, -2},
    };
    for (const Case& c : cases) {
        engine().m_nEditMode = c.mode;
        EXPECT_EQ(edit().HitTestControls(c.point), c.kind) << c.what;
        if (c.index != -2) {
            EXPECT_EQ(edit().hitIndex(), c.index) << c.what;
        }
    }
    // The symbol handle is the last case of the table, so the message checked here comes from that
    // hit. A case added after it would put another hit test in between.
    EXPECT_NE(edit().pointedMsg(), nullptr);
    // In selection mode a press inside a selection rectangle of this page.
    RECT r{10, 10, 200, 200};
    engine().AddSelRect(1, &r, nullptr, nullptr, nullptr);
    // The page is not among the arguments of AddSelRect, so it is set by hand. The rectangle
    // counts from the page's corner: the press at 50, 50 lies within 10 to 200 both ways.
    engine().m_pSelRectArray->GetAt(0)->pPage = &page();
    engine().m_nEditMode = 0;
    EXPECT_EQ(edit().HitTestControls(CPoint(page().m_rcPage.left + 50, page().m_rcPage.top + 50)), HitKind::InSelection);
    engine().RemoveAllSelRect(1, 0);
}

TEST_F(ScoreEditPlace, APressOnAHandleMovesTheSymbolInOneUndoStep) {
    ghosts.Prime(DragTemplate::Dynamic, TemplatePrime{std::uint8_t{MsgKind::Dynamic}, {}, std::int16_t{3}, {}});
    const int space = engine().m_nLineSpace;
    const CPoint mark = inMeasure(1, 30, -2 * space);
    tool(2, 5, 3);
    gesture(mark, mark);
    ASSERT_EQ(count(measure(1), MsgKind::Dynamic), 1);
    struct Case {
        int mode;
    };
    // In selection mode and with a tool: a press on the handle moves the symbol, it is not placed anew.
    CPoint from = mark;
    int column = 1;
    // The first pass moves the symbol from column 1 to 2 in selection mode, the second from 2 to 3
    // with the tool. A count of 0 in the measure left behind shows a move and not a copy.
    for (const Case c : {Case{0}, Case{2}}) {
        tool(c.mode, 5, 3);
        const int steps = engine().closedStepCount();
        const CPoint to = inMeasure(column + 1, 30, -2 * space);
        gesture(from, to);
        EXPECT_EQ(count(measure(column), MsgKind::Dynamic), 0) << c.mode;
        EXPECT_EQ(count(measure(column + 1), MsgKind::Dynamic), 1) << c.mode;
        EXPECT_EQ(engine().closedStepCount(), steps + 1) << c.mode;
        // The next press has to land on the symbol where this pass released it.
        from = to;
        ++column;
    }
    // One undo takes back the second move only, so the symbol stands in column 2 again and not in
    // column 1.
    engine().MultiUndoStart();
    EXPECT_EQ(count(measure(2), MsgKind::Dynamic), 1);
    EXPECT_EQ(count(measure(3), MsgKind::Dynamic), 0);
}

TEST_F(ScoreEditPlace, SelectingThePageWhileThisDocumentPlaysKeepsTheMode) {
    tool(2, 2, 4);
    CKvCtrlTool::m_fPlaying = 1;
    doc().PlayScore(0);
    // Without a running sequencer the checks below would say nothing about selecting a page during
    // play.
    ASSERT_TRUE(doc().sequencerRunning());
    edit().SelectCurrentPage();
    EXPECT_EQ(engine().m_nEditMode, 2);
    EXPECT_TRUE(edit().pageSelected());
    CKvCtrlTool::m_fPlaying = 0;
}

// A note entered with the mouse or with ',' sounds through the frame's direct output on its staff's channel,
// and the frame timer ends it after its value's time; with the sound option off (command 26040) nothing
// sounds, nor while the score plays.
class SoundWhileEditing : public ScoreEditProgram {
protected:
    class Output : public FramePlayOutput {
    public:
        // Keeps the packed MIDI message: status in the lowest byte, then the key, then the
        // velocity. The first argument is ignored.
        void DirectMidiOut(int, std::uint32_t message) override { sent.push_back(message); }
        std::vector<std::uint32_t> sent;
    };
    using StepClock = platform::testing::StepClock;
    void SetUp() override {
        ScoreEditProgram::SetUp();
        services.frame.dragTemplates = &ghosts;
        services.frame.playOutput = &output;
        // The frame reads its time from this clock, so the test decides when a note's time is over
        // by stepping it, however slowly the machine runs.
        services.frame.clock = &clock;
        ASSERT_TRUE(openWithController(kSample, 760, 420));
        view().setFocus();
        settle();
    }
    void TearDown() override {
        // Both flags are static. The test switches the sound option off through the menu, and a
        // failure before it is switched on again would otherwise silence later tests.
        CKvCtrlTool::m_fIsEditSound = 1;
        CKvCtrlTool::m_fPlaying = 0;
        ScoreEditProgram::TearDown();
    }
    CKvBlock& block() { return *page().m_arrBlock.at(0); }
    // Unlike the helper of the same name in ScoreEditPlace, this returns the live copy, so it is
    // called anew after each edit instead of keeping the reference.
    CKvMeas& measure(int column) { return *block().GetStaff(0)->GetMeas(block().m_nFirstMeas + column)->GetCurBackupObj(); }
    // The keys of a measure's notes, inside chords and beam groups too.
    std::vector<int> keys(CKvMeas& m) {
        std::vector<int> found;
        // A lambda cannot name itself, so it is handed to itself as the second argument to go down
        // into nested chords and beam groups.
        const auto take = [&](CKvMsg* msg, const auto& self) -> void {
            if (!msg) return;
            if (msg->m_nKind == MsgKind::Note) found.push_back(msg->GetMidiKey());
            else if (msg->m_nKind == MsgKind::Beam || msg->m_nKind == MsgKind::Chord)
                for (short i = 0; i < msg->GetMsgNum(); ++i) self(msg->GetMsg(i), self);
        };
        for (short i = 0; i < m.GetMsgNum(); ++i) take(m.GetMsg(i), take);
        return found;
    }

    // Play > Sound Notes While Editing, chosen in the menu; false when the item is missing.
    bool chooseSoundOption() {
        QAction* wanted = app->actions().action(ID_EDIT_SOUND);
        for (QAction* top : app->mainFrame()->menuBar()->actions())
            if (top->menu() && top->text() == "&Play" && top->menu()->actions().contains(wanted)) {
                // The check mark is refreshed before each of the two readings, so they compare the
                // state before and after the choice. The result is also false when the item was
                // found but its check mark did not change.
                app->actions().updateAll();
                const bool wasChecked = wanted->isChecked();
                wanted->trigger();
                settle();
                app->actions().updateAll();
                return wanted->isChecked() != wasChecked;
            }
        return false;
    }

    ScoreGhostTemplates ghosts;
    Output output;
    StepClock clock;
};

TEST_F(SoundWhileEditing, AnEnteredNoteSoundsAndEnds) {
    CKvStaff& staff = *block().GetStaff(0);
    // Channels are stored from 0, so 3 is MIDI channel 4 and gives the status bytes 0x93 for
    // note-on and 0x83 for note-off.
    staff.m_abyChannel[0] = 3;
    tool(2, 2, 3);  // the quarter note
    ASSERT_EQ(CKvCtrlTool::m_fIsEditSound, 1);
    app->actions().updateAll();
    // A click in measure 2 enters a note at the released height; it sounds at once on channel 4.
    doc().SetModifiedFlag(false);
    const CPoint at = measurePoint(block(), measure(1), 4, -2 * engine().m_nLineSpace);
    QTest::mouseClick(&view(), Qt::LeftButton, {}, client(at));
    settle();
    ASSERT_TRUE(doc().IsModified()) << "a note was entered";
    ASSERT_EQ(output.sent.size(), 1u);
    // The mask drops the key byte, which is checked apart. For key 67 the message is 0x644393:
    // masked it leaves 0x640093, and shifted right by 8 and cut to 7 bits it gives 0x43, which is
    // 67.
    EXPECT_EQ(output.sent[0] & 0xFF00FFu, 0x93u | 100u << 16) << "note-on, channel 4, velocity 100";
    const int entered = static_cast<int>(output.sent[0] >> 8 & 0x7F);
    const std::vector<int> inMeasure = keys(measure(1));
    EXPECT_NE(std::find(inMeasure.begin(), inMeasure.end(), entered), inMeasure.end()) << "the key of a note of measure 2";
    // The timer ends it once a quarter's time has passed.
    app->mainFrame()->OnTimer(kFrameTimerId);
    // The clock has not been stepped yet, so a timer tick alone must not end the note.
    EXPECT_EQ(output.sent.size(), 1u);
    clock.advanceMs(1000);
    app->mainFrame()->OnTimer(kFrameTimerId);
    ASSERT_EQ(output.sent.size(), 2u);
    // Note-off on the same channel and key with velocity 64; for key 67 that is 0x404383.
    EXPECT_EQ(output.sent[1], 0x83u | static_cast<std::uint32_t>(entered) << 8 | 64u << 16);

    // ',' at the caret sounds too; with the option off, or while playing, nothing sounds.
    QTest::keyClick(&view(), ',');
    settle();
    // The third message is the note-on of the ',' note. The clock is not stepped again, so its
    // note-off does not come due and the count stays at 3 through the remaining checks.
    EXPECT_EQ(output.sent.size(), 3u);
    ASSERT_TRUE(chooseSoundOption());
    EXPECT_EQ(CKvCtrlTool::m_fIsEditSound, 0);
    QTest::keyClick(&view(), ',');
    settle();
    EXPECT_EQ(output.sent.size(), 3u);
    ASSERT_TRUE(chooseSoundOption());
    EXPECT_EQ(CKvCtrlTool::m_fIsEditSound, 1);
    CKvCtrlTool::m_fPlaying = 1;
    // The frame is called directly with the option switched on again, so playing is the only
    // reason left for silence.
    app->mainFrame()->SoundEditedNote(*measure(1).GetMsg(0));
    EXPECT_EQ(output.sent.size(), 3u);
}

}  // namespace
}  // namespace partivona::testing
