// Selecting with the mouse in the running program: a press on a note selects it, Shift adds, a press on the
// paper clears, a drag draws the rubber band and selects what it covers, Escape drops the selection; the
// Edit menu selects the page and the score; the Notes menu's commands work on exactly what was selected
// (PARTIVONA_LOOK_DIR=folder keeps the pictures of the band and of the selection there).
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>
#include <QTextBrowser>
#include <QDesktopServices>
#include <QUrl>

#include "app/editing/score_edit.h"
#include "app/editing/score_edit_ghosts.h"
#include "app/editing/text/text_edit_ctrl.h"
#include "app/editing/tests/score_edit_fixture.h"
#include "app/shell/command_actions.h"
#include "app/shell/doc_commands.h"
#include "app/shell/dravel_app.h"
#include "app/shell/main_frame_tools.h"
#include "engine/editing/kv_doc.h"
#include "platform/core/ini_profile.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/text_run_codec.h"

namespace partivona::testing {
namespace {

class MouseSelection : public ScoreEditProgram {
protected:
    void SetUp() override {
        ScoreEditProgram::SetUp();
        services.frame.dragTemplates = &ghosts;
        ASSERT_TRUE(openWithController(kSample, 900, 600));
        view().setFocus();
        settle();
        // From the note tool, the selection tool is chosen in the Edit menu.
        tool(2, 2, 4);
        ASSERT_TRUE(choose("&Edit", ID_EDIT_MODE_SELECT));
        ASSERT_EQ(engine().m_nEditMode, 0);
        engine().m_CtrlTool.currentVoice_ = 0;
    }

    CKvStaff& staff(int s) { return *engine().mainSystem()->GetStaff(s); }
    // The live copy of measure index (0-based) of staff s.
    CKvMeas& measure(int s, int index) { return *staff(s).GetMeas(index)->GetCurBackupObj(); }
    // The notes of a measure in order, inside beams and chords too.
    static std::vector<CKvMsg*> notesOf(CKvMeas& m) {
        std::vector<CKvMsg*> out;
        const auto take = [&](CKvMsg* msg, const auto& self) -> void {
            if (!msg) return;
            if (msg->m_nKind == MsgKind::Note) {
                out.push_back(msg);
            } else if (msg->m_nKind == MsgKind::Beam || msg->m_nKind == MsgKind::Chord) {
                for (short i = 0; i < msg->GetMsgNum(); ++i) self(msg->GetMsg(i), self);
            }
        };
        for (short i = 0; i < m.GetMsgNum(); ++i) take(m.GetMsg(i), take);
        return out;
    }
    // The notes of the whole score that carry the selection mark.
    std::set<CKvMsg*> markedNotes() {
        std::set<CKvMsg*> out;
        for (short s = 0; s < engine().mainSystem()->GetStaffNum(); ++s)
            for (long i = 0; i < staff(s).GetMeasNum(); ++i)
                for (CKvMsg* note : notesOf(*staff(s).GetMeas(i)))
                    if (note->m_bSelected) out.insert(note);
        return out;
    }
    // Where the selection tests a note, in page units of the view.
    CPoint hitPoint(CKvMsg* note) {
        RECT rc{};
        EXPECT_EQ(engine().GetMsgSelRect(note, &rc), 1);
        return CPoint(rc.left + page().m_rcPage.left, rc.top + page().m_rcPage.top);
    }
    // A point of a note's head that the press hit test finds.
    QPoint onNote(CKvMsg* note) {
        const CPoint hit = hitPoint(note);
        return client(CPoint(hit.x + engine().m_nLineSpace / 2, hit.y));
    }
    // The band's corners around notes first..last of a list (a quarter of the way to the neighbours).
    std::pair<QPoint, QPoint> bandAround(const std::vector<CKvMsg*>& notes, std::size_t first, std::size_t last) {
        const int space = engine().m_nLineSpace;
        int top = hitPoint(notes[first]).y, bottom = top;
        for (std::size_t i = first; i <= last; ++i) {
            top = std::min(top, hitPoint(notes[i]).y);
            bottom = std::max(bottom, hitPoint(notes[i]).y);
        }
        const int left = hitPoint(notes[first]).x - space / 2;
        const int right = last + 1 < notes.size() ? (hitPoint(notes[last]).x + hitPoint(notes[last + 1]).x) / 2
                                                  : hitPoint(notes[last]).x + space;
        return {client(CPoint(left, top - space)), client(CPoint(right, bottom + space))};
    }
    void press(QPoint at, Qt::KeyboardModifiers modifiers = {}) { QTest::mousePress(&view(), Qt::LeftButton, modifiers, at); }
    void moveHeld(QPoint to) {
        QMouseEvent move(QEvent::MouseMove, to, view().mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&view(), &move);
    }
    void release(QPoint at, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseRelease(&view(), Qt::LeftButton, modifiers, at);
        settle();
    }
    void click(QPoint at, Qt::KeyboardModifiers modifiers = {}) {
        press(at, modifiers);
        release(at, modifiers);
    }
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}) {
        press(from, modifiers);
        moveHeld((from + to) / 2);
        moveHeld(to);
        release(to, modifiers);
    }
    // The action of a command in a menu of the menu bar (its pop-ups searched too); null when absent.
    QAction* menuItem(const QString& menuTitle, CommandId id) {
        QAction* wanted = app->actions().action(id);
        const auto holds = [&](QMenu* menu, const auto& self) -> bool {
            for (QAction* a : menu->actions()) {
                if (a == wanted) return true;
                if (a->menu() && self(a->menu(), self)) return true;
            }
            return false;
        };
        for (QAction* top : app->mainFrame()->menuBar()->actions())
            if (top->menu() && top->text() == menuTitle && holds(top->menu(), holds)) return wanted;
        return nullptr;
    }
    // Opens the menu's state as a person would see it and chooses the item; false when it is missing or greyed.
    bool choose(const QString& menuTitle, CommandId id) {
        QAction* item = menuItem(menuTitle, id);
        if (!item) return false;
        app->actions().updateAll();
        if (!item->isEnabled()) return false;
        item->trigger();
        settle();
        return true;
    }
    // The bytes File > Save writes (into a file of its own), once the view has drawn the score as it stands:
    // drawing stores a chord name's drawing origin in its record, and how many turns of the loop pass before a
    // requested paint is drawn depends on the machine's load.
    std::string saved(const char* name) {
        view().repaint();
        const fs::path path = root_ / name;
        std::ofstream(path, std::ios::binary).flush();
        EXPECT_TRUE(doc().OnSaveDocument(path.string()));
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    QImage look(const char* name) {
        const QImage picture = view().pageImage().copy();
        if (const char* dir = std::getenv("PARTIVONA_LOOK_DIR")) picture.save(QString(dir) + "/" + name + ".png");
        return picture;
    }

    ScoreGhostTemplates ghosts;
};

TEST_F(MouseSelection, ClickShiftClickPaperAndEscape) {
    const std::vector<CKvMsg*> notes = notesOf(measure(0, 1));
    ASSERT_GE(notes.size(), 2u);
    click(onNote(notes[0]));
    EXPECT_EQ(markedNotes(), (std::set<CKvMsg*>{notes[0]}));
    EXPECT_TRUE(engine().IsSelected());
    // Shift adds; a plain click replaces.
    click(onNote(notes[1]), Qt::ShiftModifier);
    EXPECT_EQ(markedNotes(), (std::set<CKvMsg*>{notes[0], notes[1]}));
    click(onNote(notes[1]));
    EXPECT_EQ(markedNotes(), (std::set<CKvMsg*>{notes[1]}));
    // The paper above the first block holds nothing: the selection goes.
    const CKvBlock& block = *page().m_arrBlock.at(0);
    click(client(CPoint(page().m_rcPage.left + block.m_rcBlock.left + 40, page().m_rcPage.top + block.m_rcBlock.top - 8 * engine().m_nLineSpace)));
    EXPECT_TRUE(markedNotes().empty());
    EXPECT_FALSE(engine().IsSelected());
    // Escape drops a selection, and the whole-score one.
    click(onNote(notes[0]));
    ASSERT_TRUE(engine().IsSelected());
    QTest::keyClick(&view(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(engine().IsSelected());
    EXPECT_TRUE(markedNotes().empty());
    QTest::keyClick(&view(), Qt::Key_A, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(engine().IsSelectAllPages());
    QTest::keyClick(&view(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(engine().IsSelectAllPages());
}

// A click on a note of a voice the score hides (the display word of its options) finds nothing.
TEST_F(MouseSelection, AClickDoesNotFindANoteOfAHiddenVoice) {
    const std::vector<CKvMsg*> notes = notesOf(measure(0, 1));
    ASSERT_FALSE(notes.empty());
    ASSERT_EQ(notes[0]->m_nVoice, 1);
    engine().m_CtrlTool.word255_ = 0x01FF;  // bit 0x80 << 1: voice 1 hidden
    click(onNote(notes[0]));
    EXPECT_TRUE(markedNotes().empty());
    EXPECT_FALSE(engine().IsSelected());
    engine().m_CtrlTool.word255_ = 0x00FF;
    click(onNote(notes[0]));
    EXPECT_EQ(markedNotes(), (std::set<CKvMsg*>{notes[0]}));
}

TEST_F(MouseSelection, TheBandSelectsWhatItCoversInBothModes) {
    for (const CommandId mode : {ID_EDIT_MODE_SELECT, ID_EDIT_MODE_3}) {
        ASSERT_TRUE(app->DispatchCommand(mode));
        const std::vector<CKvMsg*> notes = notesOf(measure(0, 1));
        ASSERT_GE(notes.size(), 2u);
        const auto [from, to] = bandAround(notes, 0, 1);
        const QImage before = look("select_band_before");
        press(from);
        moveHeld((from + to) / 2);
        EXPECT_TRUE(edit().selectionBandShown()) << mode;
        moveHeld(to);
        const QImage dragging = look("select_band_dragging");
        // The band is drawn on the page image from the press to the pointer, and nothing beyond it changed.
        const QRect band = QRect(from, to).normalized().translated(-view().viewRect().left, -view().viewRect().top);
        const QRect drawn = changedArea(before, dragging);
        EXPECT_FALSE(drawn.isEmpty()) << mode;
        EXPECT_TRUE(band.adjusted(-3, -3, 3, 3).contains(drawn)) << mode;
        EXPECT_TRUE(drawn.contains(band.adjusted(2, 2, -2, -2))) << mode;
        release(to);
        EXPECT_FALSE(edit().selectionBandShown());
        EXPECT_EQ(markedNotes(), (std::set<CKvMsg*>{notes[0], notes[1]})) << mode;
        ASSERT_EQ(engine().m_pSelRectArray->GetSize(), 1);
        EXPECT_EQ(engine().m_pSelRectArray->GetAt(0)->nType, 1);
        look("select_band_selected");
        // Shift and a band over the next note add it.
        if (notes.size() >= 3) {
            const auto [f3, t3] = bandAround(notes, 2, 2);
            drag(f3, t3, Qt::ShiftModifier);
            EXPECT_EQ(markedNotes(), (std::set<CKvMsg*>{notes[0], notes[1], notes[2]})) << mode;
        }
        QTest::keyClick(&view(), Qt::Key_Escape);
        settle();
    }
}

TEST_F(MouseSelection, EditMenuSelectsThePageAndTheScore) {
    ASSERT_NE(menuItem("&Edit", 25035), nullptr);
    ASSERT_TRUE(choose("&Edit", 25035));
    EXPECT_TRUE(edit().pageSelected());
    EXPECT_FALSE(markedNotes().empty());
    EXPECT_TRUE(choose("&Edit", DocCmd::Copy));
    QTest::keyClick(&view(), Qt::Key_Escape);
    settle();
    QTest::keyClick(&view(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_TRUE(edit().pageSelected());
    ASSERT_TRUE(choose("&Edit", 57642));
    EXPECT_TRUE(engine().IsSelectAllPages());
}

// A person's session: a band over the two G's of measure 2, Tie, Slur, Beam, Chord, Copy; a click in measure
// 4 and Paste there; a band again and Delete; then Undo until nothing is left to undo gives the file back.
TEST_F(MouseSelection, BandCommandsPasteDeleteAndUndoToTheStart) {
    const std::string start = saved("start.zmf");
    const auto selectTheGs = [&] {
        const std::vector<CKvMsg*> notes = notesOf(measure(0, 1));
        EXPECT_GE(notes.size(), 3u);
        const auto [from, to] = bandAround(notes, 1, 2);
        drag(from, to);
        return notes;
    };
    // How many symbols of a kind a measure holds, at any depth.
    const auto kindCount = [](CKvMeas& m, int kind) {
        int n = 0;
        const auto walk = [&](CKvObject& o, const auto& self) -> void {
            for (short i = 0; i < o.GetMsgNum(); ++i)
                if (CKvMsg* child = o.GetMsg(i)) {
                    n += child->m_nKind == kind ? 1 : 0;
                    self(*child, self);
                }
        };
        walk(m, walk);
        return n;
    };
    std::vector<CKvMsg*> notes = selectTheGs();
    ASSERT_EQ(markedNotes(), (std::set<CKvMsg*>{notes[1], notes[2]}));
    const int ties = kindCount(measure(0, 1), MsgKind::Tie);

    ASSERT_TRUE(choose("&Notes", DocCmd::Tie));
    EXPECT_GT(kindCount(measure(0, 1), MsgKind::Tie), ties) << "the G's are tied";
    const std::string tied = saved("tied.zmf");
    ASSERT_TRUE(choose("&Notes", DocCmd::Slur));
    EXPECT_NE(saved("slurred.zmf"), tied) << "and slurred";
    EXPECT_TRUE(choose("&Notes", DocCmd::BeamGroup));
    ASSERT_TRUE(choose("&Notes", DocCmd::Chord));
    EXPECT_EQ(kindCount(measure(0, 1), MsgKind::Chord), 1) << "the G's stand in one chord";
    ASSERT_TRUE(choose("&Edit", DocCmd::Copy));

    // A click on the paper of measure 4 takes the selection away and puts the caret there.
    const CKvBlock& block = *page().m_arrBlock.at(0);
    ASSERT_GE(block.m_nMeasNum, 4);
    CKvMeas& fourth = *block.GetStaff(0)->GetMeas(block.m_nFirstMeas + 3);
    click(client(measurePoint(block, fourth, 2, -6 * engine().m_nLineSpace)));
    EXPECT_FALSE(engine().IsSelected());
    EXPECT_EQ(engine().m_pCurMeas, staff(0).GetMeas(3));
    // The keys of every staff's measures, each measure's notes in the order they stand (by x).
    const auto keysByX = [&] {
        std::vector<std::vector<int>> out;
        for (short s = 0; s < engine().mainSystem()->GetStaffNum(); ++s)
            for (long i = 0; i < staff(s).GetMeasNum(); ++i) {
                std::vector<CKvMsg*> standing = notesOf(measure(s, i));
                std::stable_sort(standing.begin(), standing.end(), [](CKvMsg* a, CKvMsg* b) { return a->m_nX < b->m_nX; });
                std::vector<int> keys;
                for (CKvMsg* n : standing) keys.push_back(n->GetMidiKey());
                out.push_back(keys);
            }
        return out;
    };
    const std::vector<std::vector<int>> beforePaste = keysByX();
    ASSERT_EQ(beforePaste[3], (std::vector<int>{79, 67, 67})) << "measure 4 holds a high G and two G's";
    ASSERT_TRUE(choose("&Edit", DocCmd::Paste));
    // The copied G stands at the start of measure 4, where the click put the caret; the measure's last beat
    // goes over its length and is cut; no other measure changes.
    std::vector<std::vector<int>> expected = beforePaste;
    expected[3] = {67, 79, 67};
    EXPECT_EQ(keysByX(), expected) << "the copied chord is pasted into measure 4";

    notes = notesOf(measure(0, 1));
    const auto [from, to] = bandAround(notes, 0, notes.size() - 1);
    drag(from, to);
    EXPECT_FALSE(markedNotes().empty());
    QTest::keyClick(&view(), Qt::Key_Delete);
    settle();
    EXPECT_TRUE(notesOf(measure(0, 1)).empty()) << "the band's notes are deleted";

    QTest::keyClick(&view(), Qt::Key_Escape);
    for (int i = 0; i < 20 && choose("&Edit", DocCmd::Undo); ++i) {
    }
    EXPECT_EQ(saved("end.zmf"), start);
}

// '.' with notes selected dots them (one undo step); without a selection it toggles the dot of note entry.
TEST_F(MouseSelection, TheDotKeyDotsTheSelectedNotes) {
    const std::string start = saved("start.zmf");
    std::vector<CKvMsg*> notes = notesOf(measure(0, 1));
    ASSERT_EQ(notes.size(), 3u);
    const auto [from, to] = bandAround(notes, 1, 2);
    drag(from, to);
    QTest::keyClick(&view(), '.');
    settle();
    notes = notesOf(measure(0, 1));
    EXPECT_EQ(notes[0]->m_byDots, 0) << "the D was not selected";
    EXPECT_EQ(notes[1]->m_byDots, 1);
    EXPECT_EQ(notes[2]->m_byDots, 1);
    EXPECT_EQ(engine().m_nEditMode, 0) << "the selection tool stays";
    QTest::keyClick(&view(), Qt::Key_Escape);
    ASSERT_TRUE(choose("&Edit", DocCmd::Undo));
    EXPECT_EQ(saved("undone.zmf"), start);
    CKvCtrlTool::m_dwEditStatus = 0;
    QTest::keyClick(&view(), '.');
    EXPECT_EQ(engine().m_nEditMode, 2) << "note entry with a dotted value";
    EXPECT_EQ(CKvCtrlTool::m_dwEditStatus & 1u, 1u);
    CKvCtrlTool::m_dwEditStatus = 0;
}

// View > Measure Length Check draws the notes of a measure that is longer or shorter than its time signature
// in red, and only while it is checked.
TEST_F(MouseSelection, TheMeasureLengthCheckMarksAMeasureOfTheWrongLength) {
    const auto redArea = [this] {
        view().repaint();
        const QImage picture = image();
        QRect box;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (c.red() >= 200 && c.green() < 80 && c.blue() < 80) box |= QRect(x, y, 1, 1);
            }
        return box;
    };
    const auto checked = [this] {
        app->actions().updateAll();
        return menuItem("&View", 26266)->isChecked();
    };
    ASSERT_NE(menuItem("&View", 26266), nullptr);
    EXPECT_FALSE(checked());
    ASSERT_TRUE(choose("&View", 26266));
    EXPECT_TRUE(checked());
    EXPECT_TRUE(redArea().isEmpty()) << "every measure of the sample has its length";

    // Dotting two quarters makes measure 2 a quarter too long.
    std::vector<CKvMsg*> notes = notesOf(measure(0, 1));
    ASSERT_EQ(notes.size(), 3u);
    const auto [from, to] = bandAround(notes, 1, 2);
    drag(from, to);
    QTest::keyClick(&view(), '.');
    QTest::keyClick(&view(), Qt::Key_Escape);
    settle();
    notes = notesOf(measure(0, 1));
    const QRect red = redArea();
    look("measure_length_check");
    ASSERT_FALSE(red.isEmpty());
    for (CKvMsg* note : notes) EXPECT_TRUE(red.adjusted(-4, -4, 4, 4).contains(onNote(note))) << red.x() << "," << red.y();
    const CKvMeas& next = measure(0, 2);
    EXPECT_LT(red.right(), client(measurePoint(*page().m_arrBlock.at(0), next, 0, 0)).x()) << "only measure 2 is marked";

    ASSERT_TRUE(choose("&View", 26266));
    EXPECT_FALSE(checked());
    EXPECT_TRUE(redArea().isEmpty());
}

// Tools > Text Tool: a click on the paper above a measure opens the text editor there, and what is typed
// becomes a text of that measure when the tool is left; one undo takes it away.
TEST_F(MouseSelection, TheTextToolPlacesATypedTextWhereThePageIsClicked) {
    const auto texts = [this](CKvMeas& m) {
        std::vector<std::string> out;
        for (short i = 0; i < m.GetMsgNum(); ++i)
            if (CKvMsg* msg = m.GetMsg(i); msg && msg->m_nKind == MsgKind::MultiLineText)
                for (const quorbel::RunPiece& piece : quorbel::decodeTextRun(msg->head()))
                    out.emplace_back(piece.text.begin(), piece.text.end());
        return out;
    };
    const auto checked = [this](CommandId id) {
        app->actions().updateAll();
        return app->actions().action(id)->isChecked();
    };
    ASSERT_FALSE(checked(26250));
    ASSERT_TRUE(choose("&Tools", 26250));
    EXPECT_TRUE(checked(26250));
    EXPECT_FALSE(checked(25212)) << "the palette's score-text tool is another button";
    EXPECT_EQ(engine().m_nEditMode, 2);

    const std::vector<std::string> before = texts(measure(0, 1));
    const CKvBlock& block = *page().m_arrBlock.at(0);
    const QPoint at = client(measurePoint(block, measure(0, 1), engine().m_nLineSpace, -7 * engine().m_nLineSpace));
    click(at);
    CTextEditCtrl* editor = edit().textEditCtrl();
    ASSERT_NE(editor, nullptr) << "a click opens the editor";
    EXPECT_TRUE(editor->isVisible());
    EXPECT_LE((editor->geometry().topLeft() - at).manhattanLength(), 2 * kEditorFrameInset);
    QTest::keyClicks(editor->richEdit(), "dolce");
    ASSERT_TRUE(choose("&Edit", ID_EDIT_MODE_SELECT));
    EXPECT_EQ(edit().textEditCtrl(), nullptr);
    EXPECT_FALSE(checked(26250));

    const std::vector<std::string> after = texts(measure(0, 1));
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.back(), "dolce");
    view().repaint();
    look("text_tool_placed");
    ASSERT_TRUE(choose("&Edit", DocCmd::Undo));
    EXPECT_EQ(texts(measure(0, 1)), before) << "one undo takes the text away";
}

// The Score menu's staff and page layout commands and Tools > Home Page, chosen from the menus.
TEST_F(MouseSelection, ScoreMenuStaffAndLayoutCommands) {
    const std::string start = saved("start.zmf");
    CKvBlock* block = page().m_arrBlock.at(0).get();
    const int staves = block->GetStaffNum();
    ASSERT_GE(staves, 2);
    app->actions().updateAll();
    EXPECT_FALSE(menuItem("&Score", 25026)->isEnabled()) << "nothing is hidden yet";
    ASSERT_TRUE(choose("&Score", 25011));
    EXPECT_LT(page().m_arrBlock.at(0)->GetStaffNum(), staves) << "the caret's staff is hidden";
    ASSERT_TRUE(choose("&Score", 25026));
    EXPECT_EQ(page().m_arrBlock.at(0)->GetStaffNum(), staves);
    for (int i = 0; i < 10 && saved("undo.zmf") != start; ++i) ASSERT_TRUE(choose("&Edit", DocCmd::Undo));
    ASSERT_EQ(saved("undo.zmf"), start);

    struct Case {
        CommandId id;
        const char* what;
    };
    const Case layouts[] = {{26047, "lines to the left edge"}, {25015, "lines spaced evenly"},
                            {25014, "staves spaced evenly"}, {30825, "even measure widths"}};
    for (const Case& c : layouts) {
        doc().SetModifiedFlag(false);
        ASSERT_TRUE(choose("&Score", c.id)) << c.what;
        EXPECT_TRUE(doc().IsModified()) << c.what;
        // The new layout is drawn before the Undo, as on a screen.
        view().repaint();
        ASSERT_TRUE(choose("&Edit", DocCmd::Undo)) << c.what;
        EXPECT_EQ(saved("undo.zmf"), start) << c.what << " is one undo step";
    }
}

// Score > Extract Staff as a Part opens a new score holding a copy of the caret's staff; the score it came
// from keeps its staves.
TEST_F(MouseSelection, ScoreMenuExtractsTheCaretsStaffAsAPart) {
    const auto keysOf = [](CKvSystem& system, short s) {
        std::vector<std::vector<int>> out;
        CKvStaff& st = *system.GetStaff(s);
        for (long i = 0; i < st.GetMeasNum(); ++i) {
            std::vector<int> keys;
            for (CKvMsg* note : notesOf(*st.GetMeas(i)->GetCurBackupObj())) keys.push_back(note->GetMidiKey());
            out.push_back(keys);
        }
        return out;
    };
    // A click on the bass staff of measure 2, left of its notes, puts the caret there.
    const CKvBlock& block = *page().m_arrBlock.at(0);
    ASSERT_GE(block.GetStaffNum(), 2);
    CKvMeas& bass = *block.GetStaff(1)->GetMeas(block.m_nFirstMeas + 1);
    click(client(measurePoint(block, bass, 1, -engine().m_nLineSpace)));
    ASSERT_EQ(engine().m_pCurStaff, &staff(1));
    CDravelDoc* const source = &doc();
    const std::vector<std::vector<int>> bassKeys = keysOf(*engine().mainSystem(), 1);
    const short staves = engine().mainSystem()->GetStaffNum();
    ASSERT_TRUE(choose("&Score", DocCmd::ExtractPart));
    ASSERT_NE(&doc(), source) << "the part opens as a new score";
    CKvSystem& part = *engine().mainSystem();
    ASSERT_EQ(part.GetStaffNum(), 1);
    EXPECT_EQ(keysOf(part, 0), bassKeys);
    EXPECT_EQ(source->engine().mainSystem()->GetStaffNum(), staves);
    view().repaint();
    look("select_extracted_part");
}

TEST_F(MouseSelection, HomePageOpensTheNamedPage) {
    QTextBrowser browser;
    QDesktopServices::setUrlHandler("https", &browser, "setSource");
    app->actions().updateAll();
    EXPECT_FALSE(menuItem("&Tools", 30840)->isEnabled()) << "no page named";
    platform::IniProfile(app->profilePath()).writeString("Settings", "HomePage", "https://partivona.invalid/home");
    EXPECT_TRUE(choose("&Tools", 30840));
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(browser.source(), QUrl("https://partivona.invalid/home"));
}

// What a note is, for telling which notes a command changed: its staff and measure, kind, value, height,
// key, voice, flags, stem side, accidental, dots, size, the kind of the beam group or chord that holds it (as
// the measure's handles say; 0 for none) and its children's kinds; x only where asked (a change elsewhere in
// the measure moves the notes after it). Map ids are no help: the undo copies of a measure give its notes new
// ones.
using NoteState = std::vector<long>;
NoteState stateOf(int staff, long measure, CKvMsg& note, int container, bool withX) {
    NoteState s{staff, measure, note.m_nKind, note.m_wType, note.m_nY, note.GetMidiKey(), note.m_nVoice, note.m_wFlags,
                note.m_nStem < 0, note.m_byAccidental, note.m_byDots, note.m_wSize, container};
    for (short i = 0; i < note.GetMsgNum(); ++i)
        if (const CKvMsg* child = note.GetMsg(i)) s.push_back(2000 + child->m_nKind);
    if (withX) s.push_back(note.m_nX);
    return s;
}

class NotesMenu : public MouseSelection {
protected:
    // The states of every note of the score; the chosen ones apart.
    void states(const std::set<CKvMsg*>& chosen, bool withX, std::multiset<NoteState>& others, std::multiset<NoteState>& picked) {
        others.clear();
        picked.clear();
        for (short s = 0; s < engine().mainSystem()->GetStaffNum(); ++s)
            for (long i = 0; i < staff(s).GetMeasNum(); ++i)
                for (const auto& [note, container] : containers(measure(s, i)))
                    (chosen.count(note) ? picked : others).insert(stateOf(s, i, *note, container, withX));
    }
    // The notes of a measure with the kind of the innermost beam group or chord whose handles hold them.
    static std::map<CKvMsg*, int> containers(CKvMeas& m) {
        std::map<CKvMsg*, int> out;
        const auto take = [&](CKvMsg* msg, int container, const auto& self) -> void {
            if (!msg) return;
            if (msg->m_nKind == MsgKind::Note) {
                out[msg] = container;
            } else if (msg->m_nKind == MsgKind::Beam || msg->m_nKind == MsgKind::Chord) {
                for (short i = 0; i < msg->GetMsgNum(); ++i) self(msg->GetMsg(i), msg->m_nKind, self);
            }
        };
        for (short i = 0; i < m.GetMsgNum(); ++i) take(m.GetMsg(i), 0, take);
        return out;
    }
    static bool includes(const std::multiset<NoteState>& all, const std::multiset<NoteState>& part) {
        return std::includes(all.begin(), all.end(), part.begin(), part.end());
    }
};

// Each command of the Notes menu, and Cut and Copy, is enabled after a band over two notes and changes those
// notes and no other.
TEST_F(NotesMenu, EveryCommandActsOnTheBandsNotes) {
    struct Case {
        const char* menu;
        CommandId id;
        int measureIndex;   // treble measure whose notes first..first+count-1 the band covers
        int first;
        int count;
        CommandId prepare;  // a command run on the band first (0: none)
        bool changes;       // the command changes the selected notes
    };
    // Measure 2 holds D G G in quarters (the G's are taken); measure 3 an E and four beamed eighths, C D E F#.
    const Case cases[] = {
        {"&Notes", DocCmd::StemUp, 1, 1, 2, DocCmd::StemDown, true},
        {"&Notes", DocCmd::StemDown, 1, 1, 2, 0, true},
        {"&Notes", DocCmd::StemAuto, 1, 1, 2, DocCmd::StemDown, true},
        {"&Notes", DocCmd::VoiceFirst + 1, 1, 1, 2, 0, true},
        {"&Notes", DocCmd::Enharmonic, 1, 1, 2, 0, true},
        {"&Notes", DocCmd::Sharp, 2, 4, 1, 0, true},  // the F sharp is spelt G flat
        {"&Notes", DocCmd::Flat, 2, 4, 1, 0, false},  // only a note with a flat in force is spelt anew
        {"&Notes", DocCmd::Flat, 2, 4, 1, DocCmd::Sharp, true},  // the G flat is spelt F sharp again
        {"&Notes", DocCmd::Tie, 1, 1, 2, 0, true},
        {"&Notes", DocCmd::Slur, 1, 1, 2, 0, true},
        {"&Notes", DocCmd::BeamGroup, 2, 1, 4, DocCmd::Unbeam, true},
        {"&Notes", DocCmd::BeamBeat, 2, 1, 4, DocCmd::Unbeam, true},
        {"&Notes", DocCmd::Unbeam, 2, 1, 4, 0, true},
        {"&Notes", DocCmd::SubBeam, 2, 1, 4, 0, false},  // eighths have no sub-beam to break
        {"&Notes", DocCmd::Chord, 1, 1, 2, 0, true},
        {"&Notes", DocCmd::Grace, 1, 1, 2, 0, true},
        {"&Notes", DocCmd::MoveUp, 1, 1, 2, 0, true},
        {"&Notes", DocCmd::MoveDown, 1, 1, 2, 0, true},
        {"&Notes", DocCmd::MoveLeft, 1, 1, 2, 0, true},
        {"&Notes", DocCmd::MoveRight, 1, 1, 2, 0, true},
        {"&Notes", DocCmd::StaffBelow, 1, 1, 2, 0, true},
        {"&Edit", DocCmd::Cut, 1, 1, 2, 0, true},
        {"&Edit", DocCmd::Copy, 1, 1, 2, 0, false},
    };
    const std::string start = saved("start.zmf");
    for (const Case& c : cases) {
        const auto first = static_cast<std::size_t>(c.first);
        const auto last = first + static_cast<std::size_t>(c.count) - 1;
        std::vector<CKvMsg*> notes = notesOf(measure(0, c.measureIndex));
        ASSERT_GT(notes.size(), last);
        const auto [from, to] = bandAround(notes, first, last);
        drag(from, to);
        ASSERT_EQ(markedNotes(), std::set<CKvMsg*>(notes.begin() + c.first, notes.begin() + c.first + c.count)) << c.id;
        if (c.prepare) {
            ASSERT_TRUE(choose("&Notes", c.prepare)) << c.id;
        }
        notes = notesOf(measure(0, c.measureIndex));
        const std::set<CKvMsg*> chosen(notes.begin() + c.first, notes.begin() + c.first + c.count);
        std::multiset<NoteState> others, picked, othersX, pickedX;
        states(chosen, false, others, picked);
        states(chosen, true, othersX, pickedX);
        ASSERT_TRUE(choose(c.menu, c.id)) << c.id << " is missing or greyed after a band over notes";
        std::multiset<NoteState> afterOthers, afterPicked;
        states({}, false, afterOthers, afterPicked);
        EXPECT_TRUE(includes(afterOthers, others)) << c.id << " changed a note outside the band";
        states({}, true, afterOthers, afterPicked);
        EXPECT_EQ(!includes(afterOthers, pickedX), c.changes) << c.id;
        // Back to the start, in as many steps as the command took.
        QTest::keyClick(&view(), Qt::Key_Escape);
        for (int i = 0; i < 10 && saved("undo.zmf") != start; ++i) ASSERT_TRUE(choose("&Edit", DocCmd::Undo)) << c.id;
        ASSERT_EQ(saved("undo.zmf"), start) << c.id;
    }
}

}  // namespace
}  // namespace partivona::testing
