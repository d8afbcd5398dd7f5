// The editing controller: its preview rules and guide arithmetic as tables, then in the running program with
// the sample score: previews under the pointer, guides on the window image, the press hit test, the selection
// drawing, and the text editor's opening and commit with their undo steps.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>

#include "app/editing/palette_panels.h"
#include "app/editing/score_edit.h"
#include "app/editing/text/rich_edit.h"
#include "app/editing/text/text_edit_ctrl.h"
#include "app/editing/text/text_format_rules.h"
#include "app/shell/app_context.h"
#include "app/shell/controls/my_button.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/font_bar.h"
#include "app/shell/frame_windows.h"
#include "app/editing/tests/score_edit_fixture.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/picture_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/render/drag_template.h"
#include "platform/core/rounding.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"

namespace partivona::testing {
namespace {

// ---- tables ------------------------------------------------------------------------------------------------

struct RuleCase {
    // Group and button together name a tool. The same button number means different things from
    // group to group, for example 13 is a dynamic in group 5 but an along-the-measure preview in
    // group 6, so a row needs both.
    int group;
    int button;
    PreviewKind kind;
    PreviewPlace place;
    // True in three rows of the table, group 6 with buttons 20, 21 and 100, and false in all the
    // others.
    bool staffSize;
};

// Rows sit on both sides of the points where a group changes its kind. In group 2, button 17 is
// still a note at the note height while 18 is an accidental at the pointer. When a range in the
// rules moves, the row at its edge fails, so add rows at the new edge and not in the middle of a
// range.
TEST(PreviewRules, EachToolShowsItsPreviewAtItsPlace) {
    const RuleCase cases[] = {
        {1, 0, PreviewKind::AlongMeas, PreviewPlace::MeasureOrigin, false},
        {300, 1, PreviewKind::AlongMeas, PreviewPlace::MeasureOrigin, false},
        {400, 7, PreviewKind::AlongMeas, PreviewPlace::MeasureOrigin, false},
        {2, 4, PreviewKind::Note, PreviewPlace::NoteHeight, false},
        {2, 17, PreviewKind::Note, PreviewPlace::NoteHeight, false},
        {2, 18, PreviewKind::Accidental, PreviewPlace::Pointer, false},
        {2, 22, PreviewKind::Accidental, PreviewPlace::Pointer, false},
        {3, 40, PreviewKind::BelongNote, PreviewPlace::Pointer, false},
        {4, 0, PreviewKind::BelongNote, PreviewPlace::Pointer, false},
        {100, 12, PreviewKind::BelongNote, PreviewPlace::Pointer, false},
        {5, 13, PreviewKind::Dynamic, PreviewPlace::Pointer, false},
        {6, 25, PreviewKind::Text, PreviewPlace::Pointer, false},
        {6, 13, PreviewKind::AlongMeas, PreviewPlace::MeasureOrigin, false},
        {6, 26, PreviewKind::AlongMeas, PreviewPlace::MeasureOrigin, false},
        {6, 2, PreviewKind::BelongNote, PreviewPlace::Pointer, false},
        {6, 11, PreviewKind::BelongNote, PreviewPlace::Pointer, false},
        {6, 14, PreviewKind::BelongNote, PreviewPlace::Pointer, false},
        {6, 20, PreviewKind::ChordSymbol, PreviewPlace::ChordRow, true},
        {6, 21, PreviewKind::Rhythm, PreviewPlace::Pointer, true},
        {6, 100, PreviewKind::Custom, PreviewPlace::CustomOffset, true},
        {8, 0, PreviewKind::AlongMeas, PreviewPlace::MeasureOrigin, false},
        {8, 10, PreviewKind::AlongMeas, PreviewPlace::MeasureOrigin, false},
        {50, 3, PreviewKind::Note, PreviewPlace::NoteHeight, false},
        {60, 17, PreviewKind::Note, PreviewPlace::NoteHeight, false},
    };
    for (const RuleCase& c : cases) {
        const PreviewRule* rule = FindPreviewRule(c.group, c.button);
        // ASSERT leaves the test when no rule is found, so the lines below can read through the
        // pointer. The printed group and button tell which row failed, as the loop shares one set
        // of checks.
        ASSERT_NE(rule, nullptr) << c.group << "/" << c.button;
        EXPECT_EQ(rule->kind, c.kind) << c.group << "/" << c.button;
        EXPECT_EQ(rule->place, c.place) << c.group << "/" << c.button;
        EXPECT_EQ(rule->staffSize, c.staffSize) << c.group << "/" << c.button;
    }
    // No preview: group 7, group 8 buttons 8 and 9, notes above 22, group 6's other buttons, groups 3 and 5
    // beyond their buttons.
    const std::pair<int, int> none[] = {{7, 1}, {8, 8}, {8, 9}, {2, 23}, {6, 1}, {6, 12}, {6, 22}, {6, 23},
                                        {6, 30}, {3, 41}, {5, 14}, {50, 18}, {200, 1}};
    // A tool without a preview is reported as a null rule and not as a rule of some empty kind, so
    // callers have to test the pointer first. Several pairs lie one past a range that has a rule:
    // 41 in group 3, 14 in group 5, 23 in group 2, 18 in group 50.
    for (const auto& [group, button] : none) EXPECT_EQ(FindPreviewRule(group, button), nullptr) << group << "/" << button;
}

TEST(PreviewRules, ChordRowAndDiagramRaise) {
    struct Case {
        int space, size, kind, percent, raise;
    };
    // MulDiv(spacing x size x 5 / 240, percent, 100), 7/6 of it for kind 1.
    const Case cases[] = {{24, 240, 0, 100, 120}, {24, 240, 1, 100, 140}, {24, 240, 0, 50, 60}, {16, 120, 0, 100, 40}, {0, 240, 1, 100, 0}};
    // Worked through: 24 x 240 x 5 / 240 is 120; kind 1 takes 7/6 of that, 140; at 50 percent 120
    // becomes 60; 16 x 120 x 5 / 240 is 40. A spacing of 0 gives 0 for kind 1 as well.
    for (const Case& c : cases) EXPECT_EQ(ChordDiagramRaise(c.space, c.size, c.kind, c.percent), c.raise) << c.size << "/" << c.kind;
    // The offset is negative, which is upwards, since y grows down the page. -196 is the 100
    // passed in plus four spacings of 24, negated; at 50 percent the whole sum is halved to -98,
    // not just the part that comes from the spacing.
    EXPECT_EQ(ChordRowOffset(true, 100, 24, 100), -196);
    EXPECT_EQ(ChordRowOffset(true, 100, 24, 50), -98);
    // With the first argument false the result is 65535 and not a negative offset, although the
    // other three arguments are those of the first check.
    EXPECT_EQ(ChordRowOffset(false, 100, 24, 100), 65535);
}

// The bottom line is at y 1000 and the spacing is 24, so the five staff lines run from 904 to 1000
// and larger y means lower on the page. Guides start at 1024 below the staff and at 880 above it,
// and are listed from the staff outwards.
TEST(LedgerGuides, CountsAndPlacesAgainstTheStaff) {
    const int b = 1000;
    const int d = 24;
    struct Case {
        int y;
        std::vector<int> ys;
    };
    // Both sides of the quarter-space limit are tried, a quarter of 24 being 6. Below the staff, y
    // 1005 gives nothing and 1006 gives the line at 1024; above it, 899 gives nothing and 898
    // gives the line at 880. A point between two ledger lines also gets the farther one: 1060 lies
    // between 1048 and 1072 and yields 1024, 1048 and 1072.
    const Case cases[] = {
        {b, {}},                        // on the bottom line
        {b + d / 4 - 1, {}},            // within a quarter space below: still the staff
        {b + d / 4, {b + d}},           // a quarter space below: the first ledger line
        {b - 4 * d - d / 4 + 1, {}},    // within a quarter space above the top line
        {b - 4 * d - d / 4, {b - 5 * d}},
        {b - 2 * d, {}},                // inside
        {b + d, {b + d}},               // first ledger line below
        {b + 2 * d + d / 2, {b + d, b + 2 * d, b + 3 * d}},
        {b - 5 * d, {b - 5 * d}},       // first ledger line above
        {b - 7 * d, {b - 5 * d, b - 6 * d, b - 7 * d}},
    };
    for (const Case& c : cases) EXPECT_EQ(LedgerGuideYs(c.y, b, d), c.ys) << c.y;
    // Thirty spaces below or above: twenty lines, not thirty.
    EXPECT_EQ(LedgerGuideYs(b + 30 * d, b, d).size(), 20U);
    // The second argument is the bottom line, so a point thirty spaces above the top line is 34
    // spaces above it, the staff being four spaces high. The limit of twenty holds on this side
    // too.
    EXPECT_EQ(LedgerGuideYs(b - 34 * d, b, d).size(), 20U);
    // The point is 720 units below the bottom line, far enough for the full twenty guides at a
    // spacing of 24. With a spacing of 0 the list must come back empty.
    EXPECT_TRUE(LedgerGuideYs(b + 30 * d, b, 0).empty());
}

// ---- in the program --------------------------------------------------------------------------------------

class RecordingTemplates : public DragTemplates {
public:
    // One drawn preview: the template, the page point it was sent to, and in size the zoom
    // argument of that call.
    struct Move {
        DragTemplate which;
        CPoint point;
        int size;
    };
    void Prime(DragTemplate which, const TemplatePrime& prime) override { primes.emplace_back(which, prime); }
    // Dots are not recorded, so no test in this fixture can notice a change in how they are set.
    void SetNoteDots(int) override {}
    void Park(DragTemplate which, CPoint) override { parks.push_back(which); }
    // Nothing is painted here, so the image comparisons in the guide tests see the ledger guides
    // alone, with no ghost from a template mixed into the pixels.
    void OnMouseMove(DragTemplate which, CPoint point, CDC&, CKvDoc&, int zoom) override {
        // The point (-100, -500) is how the controller takes a template off the page. It is
        // counted apart from the moves, so an empty list of moves means that no preview was
        // placed, even if templates were hidden meanwhile.
        if (point.x == -100 && point.y == -500) ++hides;
        else moves.push_back({which, point, zoom});
    }
    std::vector<Move> moves;
    std::vector<DragTemplate> parks;
    // Grows through the whole test and is not cleared by the fixture, so a test has to search it
    // for the priming it expects instead of taking a fixed position.
    std::vector<std::pair<DragTemplate, TemplatePrime>> primes;
    int hides = 0;
};

class ScoreEditTest : public ScoreEditProgram {
protected:
    // The recorder goes into the services before the sample is opened, so that it is in place when
    // the controller begins its work. The repaint makes the first render happen here, since a
    // render parks the templates and counts the guides as unshown, which would disturb a test that
    // measures either.
    void SetUp() override {
        ScoreEditProgram::SetUp();
        services.frame.dragTemplates = &templates;
        ASSERT_TRUE(openWithController(kSample, 900, 700));
        view().repaint();
        settle();
        // A value of 0 means that the pointer has not rested on the view, and the controller then
        // draws no preview. Without this line the preview tests would find their list of moves
        // empty.
        appContext().nCursorInViewTicks = 1;
    }
    // Playing and recording are static flags of the class, so they outlive the program that a test
    // opened. They are cleared here and not at the end of the tests, because TearDown also runs
    // after a failed ASSERT has left a test early.
    void TearDown() override {
        CKvCtrlTool::m_fPlaying = 0;
        CKvCtrlTool::m_fRecording = 0;
        ScoreEditProgram::TearDown();
    }

    // The index is 0 unless a test sets it, as the guide test does to reach the last block of the
    // page. An index past the page's blocks makes at() throw.
    CKvBlock& block() { return *page().m_arrBlock.at(blockIndex); }
    // The column counts from the block's first measure while the staff counts measures through the
    // score. If a block begins at measure 12, column 1 is measure 13. The row picks the staff
    // within the block, 0 being the first.
    CKvMeas& measure(int column = 0, int row = 0) {
        CKvStaff* staff = block().GetStaff(static_cast<short>(row));
        return *staff->GetMeas(block().m_nFirstMeas + column);
    }
    // A page point inside a measure of the first block, dy below its bottom line.
    CPoint inMeasure(int column, int dy, int row = 0) { return measurePoint(block(), measure(column, row), 30, dy); }

    RecordingTemplates templates;
    std::size_t blockIndex = 0;
};

// The cast checks the type of the controller behind the view, which another test in this fixture
// then takes for granted with a static_cast. The zoom is compared because the view and the
// controller each answer for it.
TEST_F(ScoreEditTest, TheViewHoldsTheControllerBoundToItsDocument) {
    ASSERT_NE(dynamic_cast<CScoreEdit*>(view().editController()), nullptr);
    EXPECT_TRUE(edit().IsBoundTo(engine()));
    EXPECT_EQ(edit().GetZoom(), view().zoom());
}

TEST_F(ScoreEditTest, NotePreviewFollowsTheSnappedPointOnce) {
    tool(2, 2, 4);
    const CPoint at = inMeasure(0, -30);
    EXPECT_EQ(edit().OnMouseMove(0, at.x, at.y), 1);
    ASSERT_EQ(templates.moves.size(), 1U);
    EXPECT_EQ(templates.moves[0].which, DragTemplate::Note);
    // Positions are nested: the block is relative to the page, the measure to the block, so the
    // three are added to get a page coordinate. The guide tests pass this same sum as the staff's
    // bottom line, so m_nTop is the y of that line and not of the upper edge.
    const int top = page().m_rcPage.top + block().m_rcBlock.top + measure(0).m_nTop;
    // Just y is snapped, x stays with the pointer. m_nCursorY is relative to the measure and is
    // set by the move itself, so it has to be read after OnMouseMove and not before.
    EXPECT_EQ(templates.moves[0].point, CPoint(at.x, top + engine().m_nCursorY));
    EXPECT_EQ(templates.moves[0].size, view().zoom());
    // The same snapped point: nothing is drawn again.
    EXPECT_EQ(edit().OnMouseMove(0, at.x, at.y), 1);
    EXPECT_EQ(templates.moves.size(), 1U);
    EXPECT_EQ(engine().m_nEditMode, 2);
}

// The pointer stays at one point while the tool changes, so each tool must bring exactly one move
// of its own. The flag measureTop marks the tool whose preview ignores the pointer's height: for
// group 1 the y is the measure's own, for the other tools here it is the pointer's.
TEST_F(ScoreEditTest, PreviewPlacesOfTheTools) {
    struct Case {
        int group, button;
        DragTemplate which;
        bool measureTop;
    };
    const Case cases[] = {{1, 0, DragTemplate::AlongMeas, true},
                          {2, 19, DragTemplate::Accidental, false},
                          {3, 1, DragTemplate::BelongNote, false},
                          {5, 2, DragTemplate::Dynamic, false},
                          {6, 25, DragTemplate::Text, false},
                          {6, 21, DragTemplate::RhythmPattern, false}};
    const CPoint at = inMeasure(0, -40);
    const int top = page().m_rcPage.top + block().m_rcBlock.top + measure(0).m_nTop;
    for (const Case& c : cases) {
        templates.moves.clear();
        tool(2, c.group, c.button);
        EXPECT_EQ(edit().OnMouseMove(0, at.x, at.y), 1);
        ASSERT_EQ(templates.moves.size(), 1U) << c.group << "/" << c.button;
        EXPECT_EQ(templates.moves[0].which, c.which);
        EXPECT_EQ(templates.moves[0].point, CPoint(at.x, c.measureTop ? top : at.y)) << c.group << "/" << c.button;
    }
    // No preview for the page-text tool.
    templates.moves.clear();
    // Button 30 of group 6 has no preview rule, yet the move is still handled and returns 1. The
    // return value therefore does not tell whether something was drawn.
    tool(2, 6, 30);
    EXPECT_EQ(edit().OnMouseMove(0, at.x, at.y), 1);
    EXPECT_TRUE(templates.moves.empty());
}

// The first argument of tool() is the edit mode, 2 for input and 0 for selection. Each part
// changes one condition and puts it back before the next, so that an empty list of moves has a
// single cause.
TEST_F(ScoreEditTest, PlayingHoverAndSelectionModeHoldThePreviews) {
    const CPoint at = inMeasure(0, -40);
    // Playing: only the rhythm-pattern tool.
    CKvCtrlTool::m_fPlaying = 1;
    tool(2, 5, 2);
    edit().OnMouseMove(0, at.x, at.y);
    EXPECT_TRUE(templates.moves.empty());
    // While playing, the rhythm tool is drawn even in mode 0, where the last parts of this test
    // show that the dynamic tool draws nothing. The playing check must therefore come to its
    // answer before the mode is looked at.
    tool(0, 6, 21);
    edit().OnMouseMove(0, at.x, at.y);
    EXPECT_EQ(templates.moves.size(), 1U);
    CKvCtrlTool::m_fPlaying = 0;
    // The pointer has not rested on the view: nothing.
    templates.moves.clear();
    appContext().nCursorInViewTicks = 0;
    tool(2, 5, 2);
    EXPECT_EQ(edit().OnMouseMove(0, at.x, at.y), 1);
    EXPECT_TRUE(templates.moves.empty());
    appContext().nCursorInViewTicks = 1;
    // Selection mode: nothing.
    tool(0, 5, 2);
    edit().OnMouseMove(0, at.x, at.y);
    EXPECT_TRUE(templates.moves.empty());
    // Captured by a press: no preview moves; -1 in selection mode.
    tool(2, 5, 2);
    // The capture is not released in this test, so a check that needs a free pointer has to go
    // above this line. While it is held the return value depends on the mode, 1 for input and -1
    // for selection.
    view().CaptureMouse();
    EXPECT_EQ(edit().OnMouseMove(0, at.x, at.y), 1);
    tool(0, 5, 2);
    EXPECT_EQ(edit().OnMouseMove(0, at.x, at.y), -1);
    EXPECT_TRUE(templates.moves.empty());
}

TEST_F(ScoreEditTest, AViewThatIsNotTheActiveOneShowsNoPreview) {
    tool(2, 5, 2);
    CDravelView& first = view();
    const CPoint at = inMeasure(0, -40);
    // This first move is the control: with the same tool and point the view does draw while it is
    // active. Without it, the empty list further down could come from a wrong tool or a bad point.
    ASSERT_EQ(edit().OnMouseMove(0, at.x, at.y), 1);
    ASSERT_EQ(templates.moves.size(), 1U);
    // Another document's view comes to the front: the first view's pointer draws nothing.
    app->OnFileNew();
    settle();
    ASSERT_NE(app->mainFrame()->ActiveScoreView(), &first);
    templates.moves.clear();
    // Taken from the kept reference and not through edit(), so that the moves below surely reach
    // the first view's controller after another view has come to the front.
    CScoreEdit& firstEdit = *static_cast<CScoreEdit*>(first.editController());
    const int drawn = firstEdit.previewMoves();
    // Two of the three points are new, so the rule that an unchanged point is not drawn again
    // cannot account for the missing previews.
    for (const CPoint p : {at, CPoint(at.x + 40, at.y), CPoint(at.x + 80, at.y + 10)}) EXPECT_EQ(firstEdit.OnMouseMove(0, p.x, p.y), 1);
    EXPECT_TRUE(templates.moves.empty());
    EXPECT_EQ(firstEdit.previewMoves(), drawn);
}

// The handles' rectangles are relative to their block, so their centres are shifted by the page
// and block origins. The second bar line handle is used, which is why at least two are required.
// It is tried with a dynamic and with a note tool, as these have different kinds of preview.
TEST_F(ScoreEditTest, OverAHandleInInputModeNothingMovesAndTheModeStays) {
    CKvBlock& b = block();
    ASSERT_GE(b.m_arrStaffCtrl.size(), 1U);
    ASSERT_GE(b.m_arrMeasCtrl.size(), 2U);
    const CPoint blockAt(page().m_rcPage.left + b.m_rcBlock.left, page().m_rcPage.top + b.m_rcBlock.top);
    auto centre = [&](const CRect& r) { return CPoint(blockAt.x + (r.left + r.right) / 2, blockAt.y + (r.top + r.bottom) / 2); };
    struct Case {
        const char* handle;
        CPoint point;
        int group, button;
    };
    const Case cases[] = {
        {"staff handle", centre(*b.m_arrStaffCtrl[0]), 5, 2},
        {"bar line handle", centre(*b.m_arrMeasCtrl[1]), 5, 2},
        {"bar line handle, note tool", centre(*b.m_arrMeasCtrl[1]), 2, 4},
    };
    for (const Case& c : cases) {
        tool(2, c.group, c.button);
        const CPoint rel(c.point.x - page().m_rcPage.left, c.point.y - page().m_rcPage.top);
        const CRect screen = engine().GetPageScreenPos(&page());
        // Makes sure that the engine sees a handle at this point at all. It wants screen
        // coordinates, so the page's origin is taken off and that of the page's screen rectangle
        // put on. If the layout moved the handles, this would stop the test before its real
        // checks.
        ASSERT_NE(engine().IsCtrlPoint(CPoint(rel.x + screen.left, rel.y + screen.top)), 0) << c.handle;
        templates.moves.clear();
        templates.hides = 0;
        const int guides = edit().guideDrawings();
        edit().OnMouseMove(0, c.point.x, c.point.y);
        EXPECT_TRUE(templates.moves.empty()) << c.handle;
        EXPECT_EQ(edit().guideDrawings(), guides) << c.handle;
        // Placing no new preview is not enough: one left from an earlier move would stay beside
        // the handle, so the controller must actively hide it.
        EXPECT_GT(templates.hides, 0) << c.handle;
        EXPECT_EQ(engine().m_nEditMode, 2) << c.handle;
    }
}

TEST_F(ScoreEditTest, GuidesDrawnAndErasedLeaveTheImageAsItWas) {
    tool(2, 2, 4);
    // Five and a half spaces under the lowest staff of the page.
    blockIndex = page().m_arrBlock.size() - 1;
    // Brings the staff's bottom line to 100 pixels under the top of the view, leaving room for the
    // guides below it. If the line shows at 450 with the scroll bar at 200, the new value is 450 -
    // 100 + 200 = 550, and scrolling by 350 leaves the line at 100.
    view().ScrollTo(Qt::Vertical, view().DocToClientPoint(inMeasure(0, 0)).y - 100 + view().scrollBar(Qt::Vertical)->value());
    view().repaint();
    // Taken after the scroll and the repaint, since either would change the image for reasons
    // other than the guides. The comparisons below are exact to the pixel.
    const QImage before = image();
    ASSERT_FALSE(before.isNull());
    const int lowest = block().GetStaffNum() - 1;
    const CPoint below = inMeasure(0, 5 * engine().m_nLineSpace + engine().m_nLineSpace / 2, lowest);
    edit().UpdateLedgerGuides(false, below.x, below.y);
    EXPECT_EQ(edit().ledgerGuidePoint(), below);
    const QImage shown = image();
    EXPECT_NE(shown, before);
    // Each line its own band of changed pixels, as many as the staff's spacing gives.
    CKvMeas& m = measure(0, lowest);
    // The guides follow the size of the staff under the pointer, not the score's plain line
    // spacing. With a spacing of 24 and a staff at 75 percent, d is 18, and more lines fit into
    // the same distance.
    const int d = MulDiv(engine().m_nLineSpace, quorbel::dragStaffPercent(&m), 100);
    const std::size_t lines = LedgerGuideYs(below.y, page().m_rcPage.top + block().m_rcBlock.top + m.m_nTop, d).size();
    EXPECT_GE(lines, 5U);
    int bands = 0;
    bool inBand = false;
    const int x = view().DocToClientPoint(below).x;
    // Walks down the pixel column under the pointer and counts the runs of changed rows, so a
    // guide two pixels thick counts once. Changes in rows 10, 11 and 20 give two bands. Two guides
    // that touched would count as one, so an unchanged row has to remain between them.
    for (int y = 0; y < shown.height(); ++y) {
        const bool changed = shown.pixel(x, y) != before.pixel(x, y);
        if (changed && !inBand) ++bands;
        inBand = changed;
    }
    EXPECT_EQ(bands, static_cast<int>(lines));
    // The call with true and -1, -1 erases without drawing anew, and it must restore the exact
    // pixels that were under the guides.
    edit().UpdateLedgerGuides(true, -1, -1);
    EXPECT_EQ(image(), before);
    // Inside the staff: none.
    const CPoint inside = inMeasure(0, -engine().m_nLineSpace * 2);
    edit().UpdateLedgerGuides(false, inside.x, inside.y);
    EXPECT_EQ(image(), before);
    edit().UpdateLedgerGuides(true, -1, -1);
}

TEST_F(ScoreEditTest, GuidesAtSmallZoomAreDotted) {
    // The pen widths in the next comment hold for 96 dots per inch. 37 x 96 / 7200 is 0.49 and
    // rounds to 0, 100 x 96 / 7200 is 1.33 and rounds to 1; another resolution would move the zoom
    // at which the dotted pen starts.
    ASSERT_EQ(doc().m_nDisplayDpiY, 96);
    tool(2, 2, 4);
    // Pen width MulDiv(zoom, 96, 7200): 0 at 37 % (dotted), 1 at 100 % (solid).
    struct Case {
        int zoom;
        bool dotted;
    };
    for (const Case c : {Case{37, true}, Case{100, false}}) {
        view().SetZoom(c.zoom);
        settle();
        ASSERT_EQ(edit().GetZoom(), c.zoom);
        view().repaint();
        const QImage before = image();
        const CPoint below = inMeasure(0, 2 * engine().m_nLineSpace);
        // Checks the set-up and not the drawing: two spaces below the staff must ask for two
        // guides, or the row examined next might not exist.
        ASSERT_EQ(LedgerGuideYs(below.y, page().m_rcPage.top + block().m_rcBlock.top + measure(0).m_nTop,
                                MulDiv(engine().m_nLineSpace, quorbel::dragStaffPercent(&measure(0)), 100))
                      .size(),
                  2U);
        edit().UpdateLedgerGuides(false, below.x, below.y);
        const QImage shown = image();
        // The first guide's row: its changed pixels run unbroken for a solid pen, with gaps for a dotted one.
        int row = -1;
        // The outer condition on row ends the search once the inner loop has found a changed
        // pixel, since the break leaves the inner loop alone. What is found is the topmost changed
        // row, the guide nearest the staff.
        for (int y = 0; y < shown.height() && row < 0; ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != before.pixel(x, y)) {
                    row = y;
                    break;
                }
        ASSERT_GE(row, 0) << c.zoom;
        int first = -1, last = -1, changed = 0;
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, row) != before.pixel(x, row)) {
                if (first < 0) first = x;
                last = x;
                ++changed;
            }
        EXPECT_GE(last - first + 1, 5) << c.zoom;
        // A solid line changes every pixel between its ends, so the count equals the span. With
        // changes at x 10, 11, 13 and 14 the span is 5 and the count 4, which reads as dotted. The
        // check before it asks for a span of at least 5, as a very short line might show no gap.
        EXPECT_EQ(changed < last - first + 1, c.dotted) << c.zoom << ": " << changed << " of " << last - first + 1;
        edit().UpdateLedgerGuides(true, -1, -1);
        EXPECT_EQ(image(), before) << c.zoom;
    }
}

TEST_F(ScoreEditTest, ARenderedPageCountsGhostsAndGuidesUnshown) {
    tool(2, 2, 4);
    const CPoint below = inMeasure(0, 5 * engine().m_nLineSpace);
    edit().UpdateLedgerGuides(false, below.x, below.y);
    // Cleared so that the count below covers this one repaint. Each template must be parked once
    // in it, because the new image carries no ghosts, and the point (-1, -1) is how the controller
    // notes that no guides are shown.
    templates.parks.clear();
    view().repaint();
    EXPECT_EQ(edit().ledgerGuidePoint(), CPoint(-1, -1));
    EXPECT_EQ(templates.parks.size(), static_cast<std::size_t>(kDragTemplateCount));
    const QImage clean = image();
    // Moved again: one set of guides on a clean render, none left from before.
    edit().UpdateLedgerGuides(false, below.x, below.y);
    edit().UpdateLedgerGuides(true, -1, -1);
    EXPECT_EQ(image(), clean);
}

TEST_F(ScoreEditTest, PressIsClampedAndTheCaretKept) {
    tool(0, 2, 4);
    // The tuple holds the indices and the object pointers, so a caret that kept its numbers but
    // pointed at other objects would also be noticed.
    const auto caret = std::make_tuple(engine().m_nCurPage, engine().m_nCurBlock, engine().m_nCurStaff, engine().m_nCurMeas,
                                       engine().m_pCurMeas, engine().m_pCurBlock, engine().m_pCurStaff);
    EXPECT_EQ(edit().OnLButtonDown(-50000, 90000), 1);
    const CRect& rc = page().m_rcPage;
    // Both coordinates lie far off the page and are pulled back to its rectangle widened by the
    // file's margins, here the left margin for x and the bottom one for y. A press may thus land
    // in the margin, but not beyond it.
    EXPECT_EQ(edit().pressPoint().x, rc.left - engine().m_pFileInfo->leftMargin_);
    EXPECT_EQ(edit().pressPoint().y, rc.bottom + engine().m_pFileInfo->bottomMargin_);
    EXPECT_EQ(edit().hitKind(), HitKind::None);
    EXPECT_TRUE(view().mouseCaptured());
    // A press on a staff's bar line region moves nothing of the caret.
    const CPoint at = inMeasure(1, -engine().m_nLineSpace);
    edit().OnLButtonDown(at.x, at.y);
    EXPECT_EQ(std::make_tuple(engine().m_nCurPage, engine().m_nCurBlock, engine().m_nCurStaff, engine().m_nCurMeas,
                              engine().m_pCurMeas, engine().m_pCurBlock, engine().m_pCurStaff),
              caret);
}

TEST_F(ScoreEditTest, PressInsideASelectionRectangleInSelectionMode) {
    tool(0, 2, 4);
    RECT r{10, 10, 200, 200};
    engine().AddSelRect(1, &r, nullptr, nullptr, nullptr);
    // AddSelRect was given no objects, so the item's page is set by hand. The rectangle is
    // relative to that page: the page origin plus 50 lies within 10 to 200 on both axes.
    engine().m_pSelRectArray->GetAt(0)->pPage = &page();
    const CPoint origin(page().m_rcPage.left, page().m_rcPage.top);
    EXPECT_EQ(edit().HitTestControls(CPoint(origin.x + 50, origin.y + 50)), HitKind::InSelection);
    tool(2, 2, 4);
    // The same point with the same rectangle still selected gives another answer in input mode, so
    // the hit test depends on the mode and not on the position alone.
    EXPECT_NE(edit().HitTestControls(CPoint(origin.x + 50, origin.y + 50)), HitKind::InSelection);
}

TEST_F(ScoreEditTest, SelectionDrawnTwiceLeavesThePixelsAndOtherPagesAreSkipped) {
    platform::gdi::QtFontEngine& fonts = *appContext().fonts;
    auto bitmap = std::make_shared<platform::gdi::GdiBitmap>(600, 600, false);
    bitmap->fill(0xFFFFFF);
    auto dc = platform::gdi::makeImageDC(fonts, bitmap);
    // copy() takes the pixels by value. The snapshot must not share memory with the bitmap, or the
    // later drawing would change it too and the comparisons would mean nothing.
    const QImage blank = platform::gdi::imageOf(*bitmap).copy();
    RECT r{20, 20, 220, 160};
    engine().AddSelRect(1, &r, nullptr, nullptr, nullptr);
    engine().m_pSelRectArray->GetAt(0)->pPage = &page();
    const CPoint origin(page().m_rcPage.left, page().m_rcPage.top);
    edit().DrawSelection(*dc);
    const QImage once = platform::gdi::imageOf(*bitmap).copy();
    EXPECT_NE(once, blank);
    // The frame stands at the page origin plus the rectangle.
    QRect changed;
    // Joins the changed pixels into one bounding rectangle, which shows where the frame stands
    // without depending on how its lines are drawn.
    for (int y = 0; y < once.height(); ++y)
        for (int x = 0; x < once.width(); ++x)
            if (once.pixel(x, y) != blank.pixel(x, y)) changed |= QRect(x, y, 1, 1);
    EXPECT_EQ(changed.left(), origin.x + 20);
    EXPECT_EQ(changed.top(), origin.y + 20);
    // The rectangle runs from 20 to 220 with the end excluded, while QRect counts its right edge
    // in, hence 219; in the same way 160 becomes 159. One pixel of tolerance is left on these two
    // sides and none on the left and top.
    EXPECT_NEAR(changed.right(), origin.x + 219, 1);
    EXPECT_NEAR(changed.bottom(), origin.y + 159, 1);
    // Drawing the selection over itself takes it off again. Code that draws it must therefore keep
    // count: one call too many on an unchanged image removes the frame instead of refreshing it.
    edit().DrawSelection(*dc);
    EXPECT_EQ(platform::gdi::imageOf(*bitmap).copy(), blank);
    // An item of another page: not drawn while the multi-page option is off.
    CKvPage other;
    engine().m_pSelRectArray->GetAt(0)->pPage = &other;
    edit().DrawSelection(*dc);
    EXPECT_EQ(platform::gdi::imageOf(*bitmap).copy(), blank);
    // The item is pointed back at the real page before the selection is removed, because the other
    // page is a local object that ends with this test and the selection must not keep its address.
    engine().m_pSelRectArray->GetAt(0)->pPage = &page();
    engine().RemoveAllSelRect(1, 0);
}

TEST_F(ScoreEditTest, ClearingAnEmptySelectionInvalidatesNothing) {
    ASSERT_FALSE(engine().IsSelected());
    const int requests = view().repaintRequests();
    // The request counter is compared because clearing happens often with nothing selected, and a
    // repaint for each would be wasted. The second half shows that the counter does rise once
    // there is a selection to clear.
    edit().ClearSelection();
    EXPECT_EQ(view().repaintRequests(), requests);
    RECT r{20, 20, 220, 160};
    engine().AddSelRect(1, &r, nullptr, nullptr, nullptr);
    edit().ClearSelection();
    EXPECT_GT(view().repaintRequests(), requests);
    EXPECT_FALSE(engine().IsSelected());
}

// The playing flag is raised without playback having been started for this document. Selecting the
// page must still switch it from mode 2 to mode 0.
TEST_F(ScoreEditTest, SelectingThePageDuringPlaybackOfAnotherDocumentLeavesTheInputMode) {
    tool(2, 2, 4);
    CKvCtrlTool::m_fPlaying = 1;
    edit().SelectCurrentPage();
    EXPECT_EQ(engine().m_nEditMode, 0);
    EXPECT_TRUE(edit().pageSelected());
    // A tool change clears the page selection.
    tool(2, 2, 4);
    // The page selection ends when the controller is told of the change, and both its own flag and
    // the engine's view of selected pages have to be cleared then.
    edit().OnEditModeChanged();
    EXPECT_FALSE(edit().pageSelected());
    EXPECT_FALSE(engine().IsSelectAllPages());
}

TEST_F(ScoreEditTest, EditorsRefuseBelowSeventyFivePercent) {
    // 74 is the first value below the limit. It is set on the controller alone, so the view keeps
    // its own zoom, and the refusal must come from the controller's value.
    edit().SetZoom(static_cast<std::int16_t>(74));
    // The lyric tool is given a colour of its own so that a refusal which came too late would
    // show: the current colour has to stay as it was when no editor opens.
    const COLORREF before = engine().m_CtrlTool.currentColor_;
    engine().m_CtrlTool.lyricToolColor_ = 0x0000FF;
    tool(2, 6, 23);
    presenter.shown.clear();
    edit().OnEditModeChanged();
    EXPECT_EQ(presenter.shown.size(), 1U);
    EXPECT_EQ(edit().lyricEditCtrl(), nullptr);
    EXPECT_EQ(engine().m_CtrlTool.currentColor_, before);
    presenter.shown.clear();
    // Both ways of opening an editor show one message, so the list is cleared between them. Here
    // the caller also gets -1 and must not expect an editor control.
    EXPECT_EQ(edit().OpenTextEditor(&page(), nullptr, CRect(100, 100, 400, 200)), -1);
    EXPECT_EQ(presenter.shown.size(), 1U);
    EXPECT_EQ(edit().textEditCtrl(), nullptr);
}

// The message a commit stored: a text of the measure or of the page.
CKvMsg* lastText(CKvObject& owner) {
    // Goes from the end so that the newest text is found first. The index is signed: an owner
    // without messages starts at -1 and the loop does not run. A null entry is skipped.
    for (short i = static_cast<short>(owner.GetMsgNum() - 1); i >= 0; --i)
        if (CKvMsg* msg = owner.GetMsg(i); msg && msg->m_nKind == MsgKind::MultiLineText) return msg;
    return nullptr;
}

// Runs forward and keeps the last match, so the newest text of the page is returned, or null if
// there is none. It searches the page it is given, so callers who want the state after a commit
// pass the result of GetCurBackupObj.
CKvMsg* lastPageText(CKvPage& page) {
    CKvMsg* found = nullptr;
    for (auto& msg : page.m_arrMsg)
        if (msg && msg->m_nKind == MsgKind::MultiLineText) found = msg.get();
    return found;
}

// Every text of the page drawn (none keeps the mark of a text under its editor).
bool allTextsShown(CKvPage& page) {
    // A value other than 0 in m_wValue marks a text as hidden while its editor lies over it. A
    // text that kept the mark after its editor had gone would be in the score but not drawn.
    for (auto& msg : page.m_arrMsg)
        if (msg && msg->m_nKind == MsgKind::MultiLineText && msg->m_wValue != 0) return false;
    return true;
}

int pageTexts(CKvPage& page) {
    int n = 0;
    for (auto& msg : page.m_arrMsg)
        if (msg && msg->m_nKind == MsgKind::MultiLineText) ++n;
    return n;
}

TEST_F(ScoreEditTest, AScoreTextOverAMeasureIsStoredInItAndAPageTextStaysOnThePage) {
    // Six spaces above the bottom line is two above the top line of a full-size staff, over the
    // second measure of the block. Both tools open at this same corner, so the tool alone decides
    // between measure and page.
    const CPoint corner = inMeasure(1, -6 * engine().m_nLineSpace);
    struct Case {
        int button;
        bool inMeasure;
    };
    for (const Case c : {Case{22, true}, Case{30, false}}) {
        tool(2, 6, c.button);
        const int before = pageTexts(page());
        const int steps = static_cast<int>(engine().m_listUndo.size());
        ASSERT_EQ(edit().OpenTextEditor(&page(), nullptr, CRect(corner.x, corner.y, corner.x + 300, corner.y + 80)), 1);
        ASSERT_NE(edit().textEditCtrl(), nullptr);
        EXPECT_EQ(engine().m_CtrlTool.noEditor_, 0U);
        edit().textEditCtrl()->richEdit()->setPlainText(QStringLiteral("Allegro"));
        EXPECT_EQ(edit().CommitTextEditor(), 1);
        EXPECT_EQ(edit().textEditCtrl(), nullptr);
        // Closes the step that the commit left open. The undo list is counted after this call, in
        // line with the other tests, which also close the step before they count.
        engine().ResetBackup();
        EXPECT_EQ(static_cast<int>(engine().m_listUndo.size()), steps + 1) << c.button;
        CKvMeas& live = *measure(1).GetCurBackupObj();
        if (c.inMeasure) {
            CKvMsg* text = lastText(live);
            ASSERT_NE(text, nullptr);
            // A text stored in a measure carries parent type 2. The page's own count is checked as
            // well, so that a text stored in both places would not pass.
            EXPECT_EQ(text->m_nParentType, 2);
            EXPECT_EQ(pageTexts(page()), before);
        } else {
            EXPECT_EQ(pageTexts(*page().GetCurBackupObj()), before + 1);
        }
    }
}

// The mark in m_wValue is followed through two ways out of an editor. An emptied commit returns -1
// and a destroyed editor commits nothing, yet both must set the mark back to 0, as the text is
// still in the score. noEditor_ is 0 while an editor is open and 1 again afterwards.
TEST_F(ScoreEditTest, AnEmptyCommitAndDestroyingTheEditorShowTheTargetAgain) {
    tool(2, 6, 30);
    const CPoint corner(page().m_rcPage.left + 40, page().m_rcPage.top + 40);
    ASSERT_EQ(edit().OpenTextEditor(&page(), nullptr, CRect(corner.x, corner.y, corner.x + 300, corner.y + 80)), 1);
    edit().textEditCtrl()->richEdit()->setPlainText(QStringLiteral("Title"));
    ASSERT_EQ(edit().CommitTextEditor(), 1);
    CKvPage& live = *page().GetCurBackupObj();
    CKvMsg* target = nullptr;
    for (auto& msg : live.m_arrMsg)
        if (msg && msg->m_nKind == MsgKind::MultiLineText) target = msg.get();
    ASSERT_NE(target, nullptr);
    // Opened: hidden under the editor; emptied and committed: shown again, nothing stored.
    ASSERT_EQ(edit().OpenTextEditor(&live, target, CRect(corner.x, corner.y, corner.x + 300, corner.y + 80)), 1);
    EXPECT_NE(target->m_wValue, 0);
    edit().textEditCtrl()->richEdit()->clear();
    EXPECT_EQ(edit().CommitTextEditor(), -1);
    EXPECT_EQ(target->m_wValue, 0);
    // Destroyed without commit: shown again too.
    ASSERT_EQ(edit().OpenTextEditor(&live, target, CRect(corner.x, corner.y, corner.x + 300, corner.y + 80)), 1);
    EXPECT_NE(target->m_wValue, 0);
    edit().DestroyEditors();
    EXPECT_EQ(target->m_wValue, 0);
    EXPECT_EQ(engine().m_CtrlTool.noEditor_, 1U);
}

TEST_F(ScoreEditTest, OpeningANewTextTakesNoUndoStep) {
    tool(2, 6, 30);
    // Closes whatever is open first, so that the two sizes read next belong to a settled state.
    // The list of steps and the open items are both compared, because an unfinished backup would
    // appear in the second and not in the first.
    engine().ResetBackup();
    const std::size_t steps = engine().m_listUndo.size();
    const std::size_t open = engine().m_arrBackupItem.size();
    ASSERT_EQ(edit().OpenTextEditor(&page(), nullptr, CRect(300, 300, 600, 380)), 1);
    EXPECT_EQ(engine().m_listUndo.size(), steps);
    EXPECT_EQ(engine().m_arrBackupItem.size(), open);
    edit().DestroyEditors();
}

}  // namespace
}  // namespace partivona::testing

namespace partivona::testing {
namespace {

// Counts on the object that GetCurBackupObj returns, so callers can pass the measure they hold
// after a commit or an undo and still get the current number.
int measureTexts(CKvMeas& meas) {
    CKvMeas& live = *meas.GetCurBackupObj();
    int n = 0;
    for (short i = 0; i < live.GetMsgNum(); ++i)
        if (CKvMsg* msg = live.GetMsg(i); msg && msg->m_nKind == MsgKind::MultiLineText) ++n;
    return n;
}

// Moving a text touches two measures, the one that loses it and the one that receives it. Both
// changes must be in the same step, or a single undo would leave the text in both measures or in
// neither.
TEST_F(ScoreEditTest, AScoreTextMovedToAnotherMeasureLeavesItsOwnerInOneUndoStep) {
    tool(2, 6, 22);
    const int space = engine().m_nLineSpace;
    auto frameAt = [&](int column) {
        const CPoint corner = inMeasure(column, -6 * space);
        return CRect(corner.x, corner.y, corner.x + 200, corner.y + 60);
    };
    ASSERT_EQ(edit().OpenTextEditor(&page(), nullptr, frameAt(1)), 1);
    edit().textEditCtrl()->richEdit()->setPlainText(QStringLiteral("dolce"));
    ASSERT_EQ(edit().CommitTextEditor(), 1);
    engine().ResetBackup();
    const int first = measureTexts(measure(1));
    const int second = measureTexts(measure(2));
    CKvMsg* target = lastText(*measure(1).GetCurBackupObj());
    ASSERT_NE(target, nullptr);
    const int steps = engine().closedStepCount();

    // The frame over another column is all that says where the text goes; the words are not
    // changed. Until the commit the text stays with its first measure, hidden.
    ASSERT_EQ(edit().OpenTextEditor(&page(), target, frameAt(2)), 1);
    EXPECT_NE(target->m_wValue, 0);
    ASSERT_EQ(edit().CommitTextEditor(), 1);
    engine().ResetBackup();
    EXPECT_EQ(engine().closedStepCount(), steps + 1);
    EXPECT_EQ(measureTexts(measure(1)), first - 1);
    EXPECT_EQ(measureTexts(measure(2)), second + 1);
    // One undo brings the text back to its measure, shown.
    engine().MultiUndoStart();
    EXPECT_EQ(measureTexts(measure(1)), first);
    EXPECT_EQ(measureTexts(measure(2)), second);
    // Looked up again and not read through target, since the text has left this measure in between
    // and an undo may put another object in its place.
    CKvMsg* back = lastText(*measure(1).GetCurBackupObj());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_wValue, 0);
}

TEST_F(ScoreEditTest, ACommitIsAnUndoStepOfItsOwn) {
    tool(2, 6, 22);
    engine().ResetBackup();
    const int steps = engine().closedStepCount();
    // Another edit's step is still open when the text is committed.
    measure(0).ObjectBackup(1, 1);
    const CPoint corner = inMeasure(1, -6 * engine().m_nLineSpace);
    ASSERT_EQ(edit().OpenTextEditor(&page(), nullptr, CRect(corner.x, corner.y, corner.x + 200, corner.y + 60)), 1);
    edit().textEditCtrl()->richEdit()->setPlainText(QStringLiteral("rit."));
    ASSERT_EQ(edit().CommitTextEditor(), 1);
    engine().ResetBackup();
    EXPECT_EQ(engine().closedStepCount(), steps + 2);
    // Undo takes the text and nothing of the edit before it.
    const int texts = measureTexts(measure(1));
    engine().MultiUndoStart();
    EXPECT_EQ(measureTexts(measure(1)), texts - 1);
}

TEST_F(ScoreEditTest, ColouringTheSelectionIsOneUndoStep) {
    // Large enough to take in whatever lies on the page, so the colouring has many objects to
    // change and still has to end as one step. The colour is a COLORREF with red in the low byte,
    // so 0x0000FF is red.
    RECT r{0, 0, 30000, 30000};
    engine().AddSelRect(1, &r, nullptr, nullptr, nullptr);
    engine().m_pSelRectArray->GetAt(0)->pPage = &page();
    engine().ResetBackup();
    const int steps = engine().closedStepCount();
    engine().m_CtrlTool.currentColor_ = 0x0000FF;
    edit().SetCurrentColor(0x0000FF);
    engine().ResetBackup();
    EXPECT_EQ(engine().closedStepCount(), steps + 1);
    // The templates take the new colour.
    bool noteColoured = false;
    for (const auto& [which, prime] : templates.primes)
        if (which == DragTemplate::Note && prime.colour == 0x0000FFu) noteColoured = true;
    EXPECT_TRUE(noteColoured);
    EXPECT_EQ(engine().m_CtrlTool.currentColor_, 0x0000FFu);
}

// The level matters for the text being opened, not for the tool: button 22 is used in all three
// cases, and at level 1 it may write a new score text but not reopen a text of the page. A refusal
// must leave the target shown, so its mark is checked too.
TEST_F(ScoreEditTest, APageTextNeedsTheRichEditOfLevelTwo) {
    // A page text to open again.
    tool(2, 6, 30);
    const CPoint corner(page().m_rcPage.left + 40, page().m_rcPage.top + 40);
    const CRect frame(corner.x, corner.y, corner.x + 300, corner.y + 80);
    ASSERT_EQ(edit().OpenTextEditor(&page(), nullptr, frame), 1);
    edit().textEditCtrl()->richEdit()->setPlainText(QStringLiteral("Title"));
    ASSERT_EQ(edit().CommitTextEditor(), 1);
    CKvMsg* pageText = lastPageText(*page().GetCurBackupObj());
    ASSERT_NE(pageText, nullptr);
    struct Case {
        const char* what;
        int level;
        int button;
        bool target;
        int result;
    };
    const Case cases[] = {
        {"page text target, level 1", 1, 22, true, -1},
        {"new score text, level 1", 1, 22, false, 1},
        {"page text target, level 2", 2, 22, true, 1},
    };
    const std::string literal = kRichEditMissingText;
    for (const Case& c : cases) {
        appContext().richEditLevel = static_cast<std::uint8_t>(c.level);
        tool(2, 6, c.button);
        presenter.shown.clear();
        EXPECT_EQ(edit().OpenTextEditor(&page(), c.target ? pageText : nullptr, frame), c.result) << c.what;
        if (c.result == -1) {
            EXPECT_EQ(shownTexts(), std::vector<std::string>{literal}) << c.what;
            EXPECT_EQ(edit().textEditCtrl(), nullptr) << c.what;
            EXPECT_EQ(pageText->m_wValue, 0) << c.what;
        } else {
            EXPECT_TRUE(presenter.shown.empty()) << c.what;
            EXPECT_NE(edit().textEditCtrl(), nullptr) << c.what;
        }
        // Runs after each case, also after a refusal, so that the next one starts without an
        // editor. The level set by the last pass of the loop is already 2; the line after the loop
        // keeps that true if a case is added at the end.
        edit().DestroyEditors();
    }
    appContext().richEditLevel = 2;
}

// The same text is written at two zooms and the stored records are compared. Character heights are
// in twentieths of a point, so 12 points are 240, and at 150 percent the editor shows 360.
TEST_F(ScoreEditTest, ATextCommittedAtOneHundredFiftyPercentIsStoredAtOneHundred) {
    tool(2, 6, 30);
    const CPoint corner(page().m_rcPage.left + 40, page().m_rcPage.top + 40);
    struct Stored {
        int x, y, width, height, size;
    };
    std::vector<Stored> stored;
    for (const int zoom : {100, 150}) {
        view().SetZoom(zoom);
        settle();
        ASSERT_EQ(edit().GetZoom(), zoom);
        ASSERT_EQ(edit().OpenTextEditor(&page(), nullptr, CRect(corner.x, corner.y, corner.x + 300, corner.y + 80)), 1);
        RichEdit& rich = *edit().textEditCtrl()->richEdit();
        rich.setPlainText(QStringLiteral("Presto"));
        // The format call works on the selection, so the whole text is selected first; otherwise
        // the height read at character 0 would not be the one set.
        rich.SetSel(0, rich.textLength());
        // The font bar's 12 points (at 100 %) show at the zoom in the editor.
        CharFormat twelve;
        twelve.dwMask = CFM_SIZE;
        twelve.yHeight = 240;
        edit().SetEditCharFormat(toRecord(twelve));
        EXPECT_EQ(rich.charFormatAt(0).yHeight, 240 * zoom / 100) << zoom;
        EXPECT_EQ(fromRecord(edit().GetEditCharFormat()).yHeight, 240) << zoom;
        ASSERT_EQ(edit().CommitTextEditor(), 1);
        CKvMsg* text = lastPageText(*page().GetCurBackupObj());
        ASSERT_NE(text, nullptr);
        RichEdit back;
        // Decoding at 100 percent reads the sizes as they are stored. A commit that forgot to take
        // out the zoom would give 360 here for the second text instead of 240.
        DecodeTextRun(text->head(), back, engine().m_FontDatas, 100);
        ASSERT_GT(back.textLength(), 0);
        stored.push_back({text->m_nX, text->m_nY, text->m_nX2, text->m_nY2, back.charFormatAt(0).yHeight});
    }
    // The run's sizes at 100 %, the frame in page units whatever the zoom (within a pixel's rounding).
    for (const Stored& s : stored) EXPECT_EQ(s.size, 240);
    EXPECT_NEAR(stored[1].x, stored[0].x, 1);
    EXPECT_NEAR(stored[1].y, stored[0].y, 1);
    EXPECT_NEAR(stored[1].width, stored[0].width, 1);
    EXPECT_NEAR(stored[1].height, stored[0].height, 1);
}

TEST_F(ScoreEditTest, DeletingAPictureIsOneUndoStep) {
    for (const int back : {1, 0}) {
        auto* picture = new CKvImageMsg;
        // The x differs by layer, 121 with back 1 and 120 with back 0, so the last check can tell
        // that undo restored this picture and not the one from the other layer.
        picture->x_ = 120 + back;
        picture->y_ = 80;
        picture->width_ = 60;
        picture->height_ = 40;
        page().AddImageMsg(picture, back);
        engine().ResetBackup();
        const int steps = engine().closedStepCount();
        // Counted after the picture was added, so it includes it: deleting gives one less, and
        // after the undo the picture is expected at the last index, count - 1. It is read from the
        // page again and not through the old pointer.
        const short count = page().GetCurBackupObj()->GetImageMsgNum(back);
        edit().DeleteImageMsg(picture);
        engine().ResetBackup();
        EXPECT_EQ(engine().closedStepCount(), steps + 1) << back;
        EXPECT_EQ(page().GetCurBackupObj()->GetImageMsgNum(back), count - 1) << back;
        engine().MultiUndoStart();
        CKvPage& live = *page().GetCurBackupObj();
        ASSERT_EQ(live.GetImageMsgNum(back), count) << back;
        EXPECT_EQ(live.GetImageMsg(static_cast<short>(count - 1), back)->x_, 120 + back) << back;
    }
}

TEST_F(ScoreEditTest, UndoNeverBringsBackATextHiddenUnderItsEditor) {
    tool(2, 6, 30);
    const CPoint corner(page().m_rcPage.left + 40, page().m_rcPage.top + 40);
    const CRect frame(corner.x, corner.y, corner.x + 300, corner.y + 80);
    auto liveText = [&] { return lastPageText(*page().GetCurBackupObj()); };
    // An ASSERT inside this lambda leaves the lambda and not the test, so the test goes on after a
    // failed write. The target is therefore checked once more before it is used.
    auto write = [&](CKvMsg* target, const char* words) {
        ASSERT_EQ(edit().OpenTextEditor(&page(), target, frame), 1);
        edit().textEditCtrl()->richEdit()->setPlainText(QString::fromUtf8(words));
        ASSERT_EQ(edit().CommitTextEditor(), 1);
        engine().ResetBackup();
    };
    enum class End { CommitEdited, CommitUnchanged, EndInPlace, Destroy };
    struct Case {
        const char* what;
        End end;
    };
    const Case cases[] = {{"edited and committed", End::CommitEdited},
                          {"committed unchanged", End::CommitUnchanged},
                          {"ended by a command", End::EndInPlace},
                          {"destroyed", End::Destroy}};
    for (const Case& c : cases) {
        // A text and a change of it, so that one undo leaves a text on the page.
        write(nullptr, "Andante");
        // Two steps are laid down so that the count of texts holds for each ending. Where the
        // editor stored nothing, undo takes back the change from Andante to Adagio; where it
        // stored something, it takes that back. In both cases a text remains whose mark can be
        // checked.
        write(liveText(), "Adagio");
        const int texts = pageTexts(*page().GetCurBackupObj());
        CKvMsg* target = liveText();
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(edit().OpenTextEditor(&page(), target, frame), 1);
        ASSERT_NE(target->m_wValue, 0) << c.what;
        switch (c.end) {
        case End::CommitEdited:
            edit().textEditCtrl()->richEdit()->setPlainText(QStringLiteral("Lento"));
            EXPECT_EQ(edit().CommitTextEditor(), 1);
            break;
        // A commit without a change still returns 1, unlike the emptied text, which returns -1.
        case End::CommitUnchanged: EXPECT_EQ(edit().CommitTextEditor(), 1); break;
        case End::EndInPlace: edit().EndInPlaceEdit(); break;
        case End::Destroy: edit().DestroyEditors(); break;
        }
        engine().ResetBackup();
        EXPECT_TRUE(allTextsShown(*page().GetCurBackupObj())) << c.what << ", closed";
        // The danger is a backup taken while the text was hidden: it would hold the mark, and undo
        // or redo would then bring back a text that is never drawn. Hence the check after closing,
        // after undo and after redo.
        engine().MultiUndoStart();
        EXPECT_EQ(pageTexts(*page().GetCurBackupObj()), texts) << c.what;
        EXPECT_TRUE(allTextsShown(*page().GetCurBackupObj())) << c.what << ", undone";
        engine().MultiRedoStart();
        EXPECT_TRUE(allTextsShown(*page().GetCurBackupObj())) << c.what << ", redone";
    }
}

// ---- the font bar's faces in the text editor ---------------------------------------------------------------

// A screen with a face that has a vertical '@' twin in the Japanese character set.
class TwinFaces : public FontEnumerator {
public:
    // The plain face and its '@' twin are both listed, as is a face without a twin, so the choice
    // between the two can be seen. The names are made up for the test and do not depend on the
    // fonts of the machine.
    std::vector<EnumeratedFont> Families() const override {
        return {face("Mincho", kShiftJisCharSet), face("@Mincho", kShiftJisCharSet), face("Sans", kAnsiCharSet)};
    }
    std::vector<EnumeratedFont> FontsOf(const std::string& name) const override { return {face(name, kShiftJisCharSet)}; }

private:
    static EnumeratedFont face(const std::string& name, std::uint8_t charSet) {
        EnumeratedFont f;
        f.faceName = name;
        f.charSet = charSet;
        f.trueType = true;
        return f;
    }
};

class FontBarFaceTest : public ScoreEditProgram {
protected:
    // The screen's fonts are replaced before the font bar is registered and the document opened,
    // so that the bar fills its list from the three faces above. The lambda allows for the program
    // not being there yet.
    void SetUp() override {
        ScoreEditProgram::SetUp();
        SetScreenFonts(&fonts_);
        registerFontBar(services, [this] { return app ? app->mainFrame() : nullptr; });
        ASSERT_TRUE(openWithController(kSample, 900, 700));
    }
    // The program is closed first, because its font bar may still ask for faces while it shuts
    // down. The enumerator is a member of this fixture, so the global pointer to it has to be
    // cleared before the fixture goes.
    void TearDown() override {
        ScoreEditProgram::TearDown();
        SetScreenFonts(nullptr);
    }
    TwinFaces fonts_;
};

TEST_F(FontBarFaceTest, AVerticalTextTakesTheAtFaceTheBarListsAndAHorizontalOneThePlainFace) {
    tool(2, 6, 30);
    const CRect frame(page().m_rcPage.left + 40, page().m_rcPage.top + 40, page().m_rcPage.left + 340,
                      page().m_rcPage.top + 120);
    ASSERT_EQ(edit().OpenTextEditor(&page(), nullptr, frame), 1);
    edit().textEditCtrl()->richEdit()->setPlainText(QStringLiteral("Title"));
    ASSERT_EQ(edit().CommitTextEditor(), 1);
    CKvMsg* text = lastPageText(*page().GetCurBackupObj());
    ASSERT_NE(text, nullptr);
    auto* bar = dynamic_cast<CFontBar*>(app->mainFrame()->fontBar());
    ASSERT_NE(bar, nullptr);
    CFontComboBox& faces = bar->fontBox();
    for (const bool vertical : {true, false}) {
        // Set directly on the stored text, so one text serves for both directions. The editor is
        // destroyed and not committed at the end of each pass, which keeps the pointer to the text
        // good for the next one.
        text->m_dwLinkID = vertical ? 1 : 0;  // the stored text's vertical flag
        ASSERT_EQ(edit().OpenTextEditor(&page(), text, frame), 1) << vertical;
        RichEdit& rich = *edit().textEditCtrl()->richEdit();
        rich.selectAll();
        // The face chosen in the bar's list.
        const int mincho = faces.FindExact(QStringLiteral("Mincho"));
        ASSERT_GE(mincho, 0);
        faces.setCurrentIndex(mincho);
        // Changing the index in code does not emit activated, which Qt keeps for a choice made by
        // the user. The signal is emitted by hand so that the bar acts as if the face had been
        // picked from the list.
        emit faces.activated(mincho);
        CharFormat format;
        GetRichSelCharFormat(rich, format);
        const std::string expected = vertical ? "@Mincho" : "Mincho";
        EXPECT_EQ(format.szFaceName, expected) << vertical;
        // The bar shows the editor's face on its next idle pass.
        faces.setCurrentIndex(faces.FindExact(QStringLiteral("Sans")));
        bar->OnUpdateCmdUI();
        EXPECT_EQ(faces.currentText().toStdString(), expected) << vertical;
        edit().DestroyEditors();
    }
}

// The status bar shows the prompt of the tool chosen in the palette, and none for a tool that has no prompt.
class ToolPromptInTheStatusBar : public ScoreEditProgram {};

TEST_F(ToolPromptInTheStatusBar, FollowsTheToolChosenInThePalette) {
    // The palette is registered before the document is opened, and then shown through the same
    // command that the menu uses, so the test takes the path of a person working with the program.
    registerPalette(services, [this] { return app->mainFrame(); });
    ASSERT_TRUE(openWithController(kTemplate, 760, 420));
    CMainFrame& frame = *app->mainFrame();
    QLabel* prompt = frame.toolPromptPane();
    ASSERT_NE(prompt, nullptr);
    settle();
    EXPECT_EQ(prompt->text(), "") << "the note tool at the start";
    ASSERT_TRUE(app->DispatchCommand(ID_VIEW_PALETTE));
    settle();
    auto* palette = dynamic_cast<CDlgPanelNew*>(frame.palette());
    ASSERT_NE(palette, nullptr);
    const struct {
        int tab;
        int control;
        const char* prompt;
    } cases[] = {
        {1, 3235, "Fingering: click a note to number it"},
        {0, 1332, "Slur or tie: drag from the first note to the last"},
        {0, 1333, "Slur or tie: drag from the first note to the last"},
        {0, 1334, ""},  // an articulation mark, chosen through the frame's tool command
        {0, 1335, "Click in the score to place the symbol"},
        {1, 3242, "Slur or tie: drag from the first note to the last"},  // the lyric tool
    };
    // The tools are chosen in one run without a reset between them. That is what makes the empty
    // prompt of control 1334 worth testing: it follows a tool with a prompt, which must be cleared
    // and not left standing.
    for (const auto& c : cases) {
        palette->ShowTab(c.tab);
        // The two panels are of different types, so one branch is cast to the common base to give
        // the conditional a single type.
        PalettePanel* panel = c.tab == 0 ? static_cast<PalettePanel*>(palette->notePanel()) : palette->clefPanel();
        CMyButton* button = panel->button(c.control);
        ASSERT_NE(button, nullptr) << c.control;
        // A click sent to a hidden or disabled button would choose nothing, and the prompt check
        // would then fail for a misleading reason.
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << c.control;
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
        EXPECT_EQ(prompt->text().toStdString(), c.prompt) << c.control;
        EXPECT_TRUE(prompt->isVisible());
        EXPECT_GE(prompt->width(), prompt->sizeHint().width()) << "the whole prompt shows";
    }
}

// An entry of the menu bar that opens a sub-menu takes the state of its first command as a pop-up: the Voice
// entry of the Notes menu is greyed while nothing is selected, the Page Layout entry of the Score menu while the
// page has no blocks.
class MenuPopups : public ScoreEditProgram {
protected:
    // Opens the menu of that title as a person does and reads whether its sub-menu entry is enabled.
    bool subMenuEnabled(const QString& title, const QString& entry) {
        QMenu* menu = nullptr;
        // Titles are compared with their '&' marks, so callers pass the text as it is written in
        // the menu. No break is used, so the last menu with that title would be taken.
        for (QAction* top : app->mainFrame()->menuBar()->actions())
            if (top->menu() && top->text() == title) menu = top->menu();
        EXPECT_NE(menu, nullptr) << title.toStdString();
        // ASSERT cannot be used in a function that returns a value, so the failure is recorded by
        // EXPECT and the function leaves here before the null menu is used.
        if (!menu) return false;
        // popup() returns at once, while exec() would wait for the menu to close and block the
        // test. The menu has to be really opened, because the entry's state is brought up to date
        // for a menu that is shown.
        menu->popup(app->mainFrame()->mapToGlobal(QPoint(20, 20)));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
        bool enabled = false;
        bool found = false;
        for (QAction* a : menu->actions())
            if (a->menu() && a->text() == entry) {
                found = true;
                enabled = a->isEnabled();
            }
        // Kept apart from the state, so that an entry missing under that text is reported as such
        // and not mistaken for a greyed one.
        EXPECT_TRUE(found) << entry.toStdString();
        menu->hide();
        settle();
        return enabled;
    }
};

TEST_F(MenuPopups, SubMenuEntriesFollowTheSelectionAndTheBlocks) {
    ASSERT_TRUE(openWithController(kTemplate, 760, 420));
    settle();
    ASSERT_EQ(engine().m_bSelected, 0);
    EXPECT_FALSE(subMenuEnabled(QStringLiteral("&Notes"), QStringLiteral("&Voice"))) << "nothing selected";
    EXPECT_TRUE(subMenuEnabled(QStringLiteral("&Score"), QStringLiteral("Page Layo&ut")));
    clickMenuItem(QStringLiteral("&Edit"), 25035);  // Select Page
    ASSERT_NE(engine().m_bSelected, 0);
    EXPECT_TRUE(subMenuEnabled(QStringLiteral("&Notes"), QStringLiteral("&Voice"))) << "the page selected";
    // A page without blocks: the page layout commands have nothing to lay out.
    CKvPage& current = page();
    auto blocks = std::move(current.m_arrBlock);
    // A vector that has been moved from is valid but its content is not specified by the language,
    // so it is cleared to make sure that the page has no blocks.
    current.m_arrBlock.clear();
    EXPECT_FALSE(subMenuEnabled(QStringLiteral("&Score"), QStringLiteral("Page Layo&ut")));
    // The blocks go back before the program is closed, so that the page is whole again. The check
    // above is an EXPECT for this reason: an ASSERT would leave the test on failure and skip this
    // line.
    current.m_arrBlock = std::move(blocks);
}

}  // namespace
}  // namespace partivona::testing
