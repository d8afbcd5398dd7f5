// What a person sees of the editing controller, with the program's own hover templates: a note preview with
// its ledger-line guides, a dotted selection, and a text editor open on the page (PARTIVONA_LOOK_DIR=folder
// keeps the pictures there).
#include <cstdlib>

#include <gtest/gtest.h>

#include <QListWidget>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTest>

#include <QImage>

#include "app/editing/score_edit.h"
#include "app/editing/score_edit_ghosts.h"
#include "app/editing/rtm_sel_dlg.h"
#include "app/editing/text/rich_edit.h"
#include "app/editing/text/text_edit_ctrl.h"
#include "app/shell/app_context.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "app/editing/tests/score_edit_fixture.h"
#include "engine/editing/kv_doc.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"

namespace partivona::testing {
namespace {

class ScoreEditLook : public ScoreEditProgram {
protected:
    void SetUp() override {
        ScoreEditProgram::SetUp();
        services.frame.dragTemplates = &ghosts;
        ASSERT_TRUE(openWithController(kSample, 760, 420));
        // The pointer stays over the view: the frame timer, when a slow run lets it fire, keeps the ghosts.
        app->mainFrame()->widgetUnderPointer = [this] { return static_cast<QWidget*>(&view()); };
        view().repaint();
        settle();
        appContext().nCursorInViewTicks = 1;
    }
    CPoint inMeasure(int column, int dy) {
        CKvBlock& block = *page().m_arrBlock.at(0);
        return measurePoint(block, *block.GetStaff(0)->GetMeas(block.m_nFirstMeas + column), 40, dy);
    }
    // The view's window image as the paint shows it (a grab would render the page anew, which takes the
    // previews off), or the whole widget with its child windows.
    QImage look(const char* name, bool children = false) {
        if (children) QCoreApplication::processEvents();
        const QImage picture = children ? view().grab().toImage() : view().pageImage().copy();
        if (const char* dir = std::getenv("PARTIVONA_LOOK_DIR")) picture.save(QString(dir) + "/" + name + ".png");
        return picture;
    }

    ScoreGhostTemplates ghosts;
};

TEST_F(ScoreEditLook, NotePreviewWithGuides) {
    engine().m_nEditMode = 2;
    CKvCtrlTool::m_wEditCtrlGroupID = 2;
    CKvCtrlTool::m_wEditPushButtonID = 4;
    ghosts.Prime(DragTemplate::Note, TemplatePrime{std::uint8_t{128}, std::int16_t{1}, std::int16_t{3}, {}});
    const QImage before = look("score_edit_none");
    const CPoint above = inMeasure(1, -7 * engine().m_nLineSpace);
    EXPECT_EQ(edit().OnMouseMove(0, above.x, above.y), 1);
    EXPECT_NE(edit().ledgerGuidePoint(), CPoint(-1, -1));
    const QImage shown = look("score_edit_ghost");
    EXPECT_NE(shown, before);
    // Moved on: the old ghost and guides are gone.
    const CPoint elsewhere = inMeasure(2, -2 * engine().m_nLineSpace);
    edit().OnMouseMove(0, elsewhere.x, elsewhere.y);
    CDravelView::HideSymbolGhosts(&view());
    EXPECT_EQ(look("score_edit_hidden"), before);
}

// In note entry the letters A-H, J, M, N and Q-Z take the note's preview off the page, and the pointer's next
// move brings it back; I, K, L, O and P, and letters with another tool, leave it where it stands.
TEST_F(ScoreEditLook, LetterKeysTakeTheNotePreviewOffThePage) {
    struct Case {
        Qt::Key key;
        int group;
        bool hides;
    };
    const Case cases[] = {{Qt::Key_A, 2, true},  {Qt::Key_C, 2, true},  {Qt::Key_H, 2, true},  {Qt::Key_J, 2, true},
                          {Qt::Key_M, 2, true},  {Qt::Key_N, 2, true},  {Qt::Key_Q, 2, true},  {Qt::Key_Z, 2, true},
                          {Qt::Key_I, 2, false}, {Qt::Key_K, 2, false}, {Qt::Key_L, 2, false}, {Qt::Key_O, 2, false},
                          {Qt::Key_P, 2, false}, {Qt::Key_C, 1, false}};
    const CPoint offPage(-100, -500);
    const auto pointerAt = [this](CPoint page) {
        const QPoint at = client(page);
        QMouseEvent move(QEvent::MouseMove, at, view().mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(&view(), &move);
    };
    view().setFocus();
    for (const Case& c : cases) {
        engine().m_nEditMode = 2;
        CKvCtrlTool::m_wEditCtrlGroupID = static_cast<std::uint16_t>(c.group);
        CKvCtrlTool::m_wEditPushButtonID = c.group == 2 ? 4 : 0;
        ghosts.Prime(DragTemplate::Note, TemplatePrime{std::uint8_t{128}, std::int16_t{1}, std::int16_t{3}, {}});
        ghosts.Park(DragTemplate::Note, offPage);
        // The pointer over measure 2 shows the note's ghost there; with group 1 the clef's ghost shows instead.
        pointerAt(inMeasure(1, -3 * engine().m_nLineSpace));
        pointerAt(inMeasure(1, -2 * engine().m_nLineSpace));
        int size = 0;
        const CPoint shown = ghosts.Position(DragTemplate::Note, size);
        if (c.group == 2) {
            ASSERT_NE(shown, offPage) << c.key;
        }
        const QImage withGhost = look("score_edit_letter_before");
        QTest::keyClick(&view(), c.key);
        settle();
        EXPECT_EQ(ghosts.Position(DragTemplate::Note, size), c.hides ? offPage : shown) << c.key;
        EXPECT_EQ(ghosts.Position(DragTemplate::Accidental, size), offPage) << c.key;
        if (c.hides) {
            EXPECT_NE(look("score_edit_letter_after"), withGhost) << c.key << ": the ghost's pixels are gone";
            pointerAt(inMeasure(2, -2 * engine().m_nLineSpace));
            EXPECT_NE(ghosts.Position(DragTemplate::Note, size), offPage) << c.key << ": the pointer brings it back";
        } else {
            EXPECT_EQ(look("score_edit_letter_after"), withGhost) << c.key;
        }
        CDravelView::HideSymbolGhosts(&view());
    }
}

// The rhythm tool's ghost is the pattern the picker chose.
TEST_F(ScoreEditLook, RhythmPreviewShowsTheChosenPattern) {
    engine().m_nEditMode = 2;
    CKvCtrlTool::m_wEditCtrlGroupID = 6;
    CKvCtrlTool::m_wEditPushButtonID = 21;
    ghosts.SetRhythmNames("Pop", "8 Beat", "8Beat.kvc");
    const QImage before = look("score_edit_no_rhythm");
    const CPoint above = inMeasure(1, -4 * engine().m_nLineSpace);
    edit().OnMouseMove(0, above.x, above.y);
    // The pattern's name hangs from the pointer: its box starts there, below the font's leading.
    const QRect ghost = changedArea(before, look("score_edit_rhythm"));
    const CPoint pointer = view().DocToClientPoint(above);
    ASSERT_FALSE(ghost.isEmpty());
    EXPECT_LE(std::abs(ghost.left() - pointer.x), 1);
    EXPECT_GE(ghost.top(), pointer.y);
    EXPECT_LE(ghost.top(), pointer.y + ghost.height() / 2);
    CDravelView::HideSymbolGhosts(&view());
    EXPECT_EQ(look("score_edit_rhythm_hidden"), before);
}

// A pattern chosen in the picker: the rhythm ghost, hidden while the template changes, is drawn again
// where it stood.
TEST_F(ScoreEditLook, ThePickersChoiceRedrawsTheRhythmGhostWhereItStood) {
    DocServices picker;
    registerRhythmPicker(picker, [this] { return app->mainFrame(); });
    std::unique_ptr<QWidget> window(picker.frame.makeRhythmPicker(*app->mainFrame()));
    auto* list = window ? window->findChild<QListWidget*>() : nullptr;
    ASSERT_NE(list, nullptr);
    // Two rows to choose between (the test folder holds no pattern groups).
    {
        const QSignalBlocker hold(list);
        list->addItem(QStringLiteral("a"));
        list->addItem(QStringLiteral("b"));
    }
    ghosts.SetRhythmNames("Pop", "8 Beat", "8Beat.kvc");
    engine().m_nEditMode = 2;
    CKvCtrlTool::m_wEditCtrlGroupID = 6;
    CKvCtrlTool::m_wEditPushButtonID = 21;
    const QImage before = look("score_edit_picker_none");
    const CPoint above = inMeasure(1, -4 * engine().m_nLineSpace);
    edit().OnMouseMove(0, above.x, above.y);
    int size = 0;
    const CPoint stood = ghosts.Position(DragTemplate::RhythmPattern, size);
    ASSERT_FALSE(changedArea(before, look("score_edit_picker_ghost")).isEmpty());
    list->setCurrentRow(1);
    int sizeAgain = 0;
    EXPECT_EQ(ghosts.Position(DragTemplate::RhythmPattern, sizeAgain), stood);
    EXPECT_EQ(sizeAgain, size);
    CDravelView::HideSymbolGhosts(&view());
    EXPECT_EQ(look("score_edit_picker_hidden"), before);
}

// The chord tool's ghost is the chord the picker shows: another root draws another ghost.
TEST_F(ScoreEditLook, ChordPreviewFollowsThePicker) {
    engine().m_nEditMode = 2;
    CKvCtrlTool::m_wEditCtrlGroupID = 6;
    CKvCtrlTool::m_wEditPushButtonID = 20;
    const CPoint above = inMeasure(1, -4 * engine().m_nLineSpace);
    const CPoint elsewhere = inMeasure(2, -4 * engine().m_nLineSpace);
    std::vector<QImage> shown;
    for (const std::int16_t root : {0, 4}) {
        CChordSymbol preview;
        preview.m_nRootNo = root;
        ghosts.MirrorChordSymbol(preview);
        edit().OnMouseMove(0, elsewhere.x, elsewhere.y);
        edit().OnMouseMove(0, above.x, above.y);
        shown.push_back(look(root == 0 ? "score_edit_chord_c" : "score_edit_chord_other"));
        CDravelView::HideSymbolGhosts(&view());
    }
    EXPECT_NE(shown[0], shown[1]);
}

TEST_F(ScoreEditLook, DottedSelection) {
    const QImage before = look("score_edit_unselected");
    RECT r{40, 60, 420, 220};
    engine().AddSelRect(1, &r, nullptr, nullptr, nullptr);
    engine().m_pSelRectArray->GetAt(0)->pPage = &page();
    view().repaint();
    EXPECT_NE(look("score_edit_selection"), before);
    edit().ClearSelection();
    view().repaint();
    EXPECT_EQ(look("score_edit_cleared"), before);
}

TEST_F(ScoreEditLook, TextEditorOnThePage) {
    engine().m_nEditMode = 2;
    CKvCtrlTool::m_wEditCtrlGroupID = 6;
    CKvCtrlTool::m_wEditPushButtonID = 30;
    const CPoint corner(page().m_rcPage.left + 60, page().m_rcPage.top + 10);
    ASSERT_EQ(edit().OpenTextEditor(&page(), nullptr, CRect(corner.x, corner.y, corner.x + 260, corner.y + 50)), 1);
    edit().textEditCtrl()->richEdit()->setPlainText(QStringLiteral("Menuetto — da capo"));
    look("score_edit_text_editor", true);
    EXPECT_EQ(edit().CommitTextEditor(), 1);
    view().repaint();
    look("score_edit_text_committed", true);
}

// A self-committing tool's ghost stands where the release then draws the symbol.
TEST_F(ScoreEditLook, TheGhostCoversWhatTheReleaseCommits) {
    struct Case {
        int zoom;
        int column;
    };
    // Zoom 100, 150 and 75, each in a measure the view shows.
    for (const Case c : {Case{100, 1}, Case{150, 0}, Case{75, 2}}) {
        SCOPED_TRACE(c.zoom);
        view().SetZoom(c.zoom);
        view().repaint();
        settle();
        engine().m_nEditMode = 2;
        CKvCtrlTool::m_wEditCtrlGroupID = 5;
        CKvCtrlTool::m_wEditPushButtonID = 3;
        ghosts.Prime(DragTemplate::Dynamic, TemplatePrime{std::uint8_t{MsgKind::Dynamic}, {}, std::int16_t{3}, {}});
        const CPoint at = inMeasure(c.column, 5 * engine().m_nLineSpace);
        const QImage before = look("score_edit_no_dynamic");
        ASSERT_EQ(edit().OnMouseMove(0, at.x, at.y), 1);
        const QRect ghost = changedArea(before, look("score_edit_dynamic_ghost"));
        CDravelView::HideSymbolGhosts(&view());
        const CPoint click = view().DocToClientPoint(at);
        QTest::mouseClick(&view(), Qt::LeftButton, {}, QPoint(click.x, click.y));
        view().repaint();
        const QRect drawn = changedArea(before, look("score_edit_dynamic_committed"));
        ASSERT_FALSE(ghost.isEmpty());
        ASSERT_FALSE(drawn.isEmpty());
        // One vertical reference: the same baseline; the glyphs share most of their width.
        EXPECT_LE(std::abs(ghost.top() - drawn.top()), 1);
        EXPECT_LE(std::abs(ghost.bottom() - drawn.bottom()), 2);
        EXPECT_GE((ghost & drawn).width() * 4, drawn.width() * 3);
        engine().MultiUndoStart();
    }
}

}  // namespace
}  // namespace partivona::testing
