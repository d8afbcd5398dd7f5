#include "app/editing/text/lyrics_edit_ctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include "app/editing/tests/dialog_look.h"
#include "app/editing/text/text_format_rules.h"
#include "engine/editing/chords.h"
#include "engine/editing/tests/doc_fixture.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/text_run_codec.h"
#include "platform/core/codepage.h"
#include "platform/core/rounding.h"

namespace partivona {
namespace {

using testing_dialogs::DialogTest;
using testing_dialogs::sendMouse;

// A bare view at 100 %: page units are client pixels.
class BareLyricView : public LyricEditorView {
public:
    BareLyricView() : image(1200, 1600, QImage::Format_RGB32) {
        widget_.resize(1200, 1600);
        image.fill(Qt::white);
    }
    QWidget* widget() override { return &widget_; }
    CRect DocToClientRect(const CRect& r) const override { return r; }
    CPoint DocToClientPoint(CPoint p) const override { return p; }
    CPoint ClientToDocPoint(CPoint p) const override { return p; }
    int verticalDpi() const override { return 96; }
    void Beep() override { ++beeps; }
    void EndInPlaceEditing() override { ++ended; }
    void Repaint() override { ++repaints; }
    QImage* windowImage() override { return &image; }
    int beeps = 0;
    int ended = 0;
    int repaints = 0;
    QImage image;

private:
    QWidget widget_;
};

// Two staves of four measures in two blocks of two; staff 1, voice 1: notes at 10 and 60 in each measure, a
// chord of two notes at 110 in measure 2 and a rest of voice 2 at 30 in measure 1.
struct LyricDoc {
    CKvDoc doc;
    LyricDoc() {
        quorbel::resetEngineContext();
        testing_doc::setGeometry(doc, 10, 2);
        EXPECT_EQ(doc.CreateDocument(2, 4, 1, 4, 4), 1);
        for (short m = 0; m < 4; ++m)
            for (short x : {10, 60}) add(m, x, 0);
        add(1, 110, 0);
        add(1, 110, 20);
        quorbel::makeChord(meas(1), 1, 110, 110);
        add(0, 30, 0, MsgKind::Rest)->m_nVoice = 2;
        doc.m_FontDatas.GetFontNumber("DejaVu Sans");
        doc.m_CtrlTool.lyricFont_.setFaceName("DejaVu Sans");
        doc.m_CtrlTool.lyricFont_.lfHeight = 12;
        doc.m_CtrlTool.currentVoice_ = 1;
        doc.m_bUndoOn = 1;
        EXPECT_GE(doc.JumpToMeas(1), 1);
    }
    ~LyricDoc() { quorbel::resetEngineContext(); }
    CKvMeas& meas(short i, short staff = 0) { return *doc.mainSystem()->GetStaff(staff)->GetMeas(i); }
    CKvMsg* add(short m, short x, short y, std::uint8_t kind = MsgKind::Note) {
        auto* msg = new CKvMsg(&meas(m));
        msg->m_nKind = kind;
        msg->m_nX = x;
        msg->m_nY = y;
        msg->m_nVoice = 1;
        msg->m_wType = 3;
        msg->m_wStyle = 1;
        meas(m).AddMsg(msg, 1, 1);
        return msg;
    }
    // The line's syllable of the symbol at x of a measure (a chord: of its members); "-" for none.
    std::string syllable(short m, short x, int line = 0) {
        for (short i = 0; i < meas(m).GetMsgNum(); ++i) {
            CKvMsg* s = meas(m).GetMsg(i);
            if (!s || s->m_nX != x) continue;
            std::vector<CKvMsg*> holders = {s};
            if (s->m_nKind == MsgKind::Chord) {
                holders.clear();
                for (short k = 0; k < s->GetMsgNum(); ++k) holders.push_back(s->GetMsg(k));
            }
            for (CKvMsg* h : holders)
                for (short k = 0; h && k < h->GetMsgNum(); ++k)
                    if (CKvMsg* c = h->GetMsg(k); c && c->m_nKind == MsgKind::Text && c->m_nY == line && c->headSize())
                        return platform::utf16ToUtf8(quorbel::decodeLyricRecord(c->head())->text);
        }
        return "-";
    }
};

void typeSyllable(CLyricsEditCtrl& editor, const char* text) {
    QTest::keyClicks(editor.richEdit(), text);
    QTest::keyClick(editor.richEdit(), Qt::Key_Space);
}

void dragFrame(CLyricsEditCtrl& frame, QPoint from, QPoint to) {
    sendMouse(frame, QEvent::MouseButtonPress, from, Qt::LeftButton);
    sendMouse(frame, QEvent::MouseMove, to, Qt::LeftButton);
    sendMouse(frame, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

class LyricEditor : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        editingContext().reset();
    }
    void TearDown() override {
        editingContext().reset();
        DialogTest::TearDown();
    }
};

TEST_F(LyricEditor, OpensOnLineOneAtTwentyWithAChordAsOneEntry) {
    LyricDoc d;
    BareLyricView view;
    auto editor = CreateLyricEditor(d.doc, view);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->objectName(), "25250");
    EXPECT_EQ(editor->richEdit()->objectName(), "25251");
    // Block 1: measure 1 two notes (the rest is voice 2's), measure 2 two notes and the chord.
    EXPECT_EQ(editor->entries().size(), 5u);
    EXPECT_EQ(editor->currentEntry(), 0);
    EXPECT_EQ(editor->currentLine(), 0);
    EXPECT_EQ(editor->lineTable()[0], 20);
    for (short m = 0; m < 2; ++m) {
        const auto head = d.meas(m).head();
        ASSERT_EQ(head.size(), 16u);
        EXPECT_EQ(static_cast<std::int16_t>(head[0] | (head[1] << 8)), 20);
        EXPECT_EQ(static_cast<std::int16_t>(head[2] | (head[3] << 8)), -32768);
    }
    EXPECT_EQ(d.meas(2).head().size(), 0u);  // the next block is not touched yet
    // The frame spans from 32 above the staff to 40 below the line.
    const int staffY = editor->lineY(0) - 20;
    EXPECT_EQ(editor->framePageRect().top, staffY - 32);
    EXPECT_EQ(editor->framePageRect().bottom, staffY + 32 + 40);  // at least 32 below the staff

    // Without any note of the voice in the block it does not open.
    LyricDoc empty;
    empty.doc.m_CtrlTool.currentVoice_ = 3;
    EXPECT_FALSE(CreateLyricEditor(empty.doc, view));
}

TEST_F(LyricEditor, TypingWalksTheNotesAcrossBlocksToTheEnd) {
    LyricDoc d;
    BareLyricView view;
    auto editor = CreateLyricEditor(d.doc, view);
    ASSERT_TRUE(editor);
    typeSyllable(*editor, "la");
    EXPECT_EQ(d.syllable(0, 10), "la");
    EXPECT_EQ(editor->currentEntry(), 1);
    // Typed spaces never enter a syllable; Shift+Space is swallowed.
    QTest::keyClicks(editor->richEdit(), "li");
    QTest::keyClick(editor->richEdit(), Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(editor->richEdit()->text16(), u"li");
    QTest::keyClick(editor->richEdit(), Qt::Key_Tab);
    for (const char* s : {"lu", "le", "lo"}) typeSyllable(*editor, s);
    EXPECT_EQ(d.syllable(0, 60), "li");
    EXPECT_EQ(d.syllable(1, 110), "lo");  // the chord's syllable
    // On into the second block, whose line table is made.
    EXPECT_EQ(editor->block(), d.doc.GetPage(0)->GetBlock(1));
    EXPECT_EQ(editor->currentEntry(), 0);
    EXPECT_EQ(d.meas(2).head().size(), 16u);
    for (const char* s : {"a", "b", "c"}) typeSyllable(*editor, s);
    EXPECT_EQ(view.beeps, 0);
    typeSyllable(*editor, "d");
    EXPECT_EQ(d.syllable(3, 60), "d");
    EXPECT_EQ(view.beeps, 1);
    EXPECT_EQ(view.ended, 1);
}

TEST_F(LyricEditor, EmptiedSyllablesGoAndBackspaceMovesBack) {
    LyricDoc d;
    BareLyricView view;
    auto editor = CreateLyricEditor(d.doc, view);
    ASSERT_TRUE(editor);
    typeSyllable(*editor, "la");
    typeSyllable(*editor, "li");
    // Backspace on the empty third syllable goes back to "li"; Shift+Tab back to "la".
    QTest::keyClick(editor->richEdit(), Qt::Key_Backspace);
    EXPECT_EQ(editor->currentEntry(), 1);
    EXPECT_EQ(editor->richEdit()->text16(), u"li");
    QTest::keyClick(editor->richEdit(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(editor->currentEntry(), 0);
    editor->richEdit()->SetSel(0, -1);
    QTest::keyClick(editor->richEdit(), Qt::Key_Delete);
    QTest::keyClick(editor->richEdit(), Qt::Key_Space);
    EXPECT_EQ(d.syllable(0, 10), "-");
    EXPECT_EQ(editor->currentEntry(), 1);
    EXPECT_EQ(editor->richEdit()->text16(), u"li");  // its head is cleared while it is edited
    // At the very beginning: a beep, the first entry again.
    QTest::keyClick(editor->richEdit(), Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(editor->richEdit(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(view.beeps, 1);
    EXPECT_EQ(editor->currentEntry(), 0);
    EXPECT_EQ(view.ended, 0);
    // A syllable holds at most 118 characters: the 119th beeps.
    QTest::keyClicks(editor->richEdit(), QString(118, 'a'));
    QTest::keyClick(editor->richEdit(), Qt::Key_B);
    EXPECT_EQ(editor->richEdit()->textLength(), 118);
    EXPECT_EQ(view.beeps, 2);
}

TEST_F(LyricEditor, LinesAreAddedChangedMovedAndDeleted) {
    LyricDoc d;
    BareLyricView view;
    auto editor = CreateLyricEditor(d.doc, view);
    ASSERT_TRUE(editor);
    typeSyllable(*editor, "one");
    // Up on the first line and Down on the last: nothing.
    QTest::keyClick(editor->richEdit(), Qt::Key_Up);
    EXPECT_EQ(editor->currentLine(), 0);
    QTest::keyClick(editor->richEdit(), Qt::Key_Down);
    EXPECT_EQ(editor->currentLine(), 0);

    // A new line from the add box, dropped 30 below line 1.
    CLyricsEditCtrl& frame = *editor;
    const int r = frame.rowHeight();
    const int line1 = frame.lineY(0) - frame.framePageRect().top;
    dragFrame(frame, QPoint(frame.width() - 2, 2), QPoint(frame.width() / 2, line1 + 30));
    EXPECT_TRUE(frame.lineExists(1));
    EXPECT_EQ(frame.lineTable()[1], 20 + 30);
    EXPECT_EQ(frame.currentLine(), 1);
    EXPECT_EQ(frame.currentEntry(), 1);
    EXPECT_EQ(static_cast<std::int16_t>(d.meas(1).head()[2] | (d.meas(1).head()[3] << 8)), 50);
    typeSyllable(*editor, "two");
    typeSyllable(*editor, "three");
    EXPECT_EQ(d.syllable(0, 60, 1), "two");
    // Up goes to line 1 (storing first), Ctrl+Down moves the line one unit in every measure of the staff.
    QTest::keyClick(editor->richEdit(), Qt::Key_Up);
    EXPECT_EQ(frame.currentLine(), 0);
    QTest::keyClick(editor->richEdit(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(frame.lineTable()[0], 21);
    EXPECT_EQ(static_cast<std::int16_t>(d.meas(3).head()[0] | (d.meas(3).head()[1] << 8)), 21);

    // Line 2 dragged onto the top strip: No keeps it, Yes deletes it with its syllables.
    const int line2 = frame.lineY(1) - frame.framePageRect().top;
    presenter.answers = {platform::ui::IDNO};
    dragFrame(frame, QPoint(frame.width() / 2, line2), QPoint(frame.width() / 2, r / 2 + 2));
    EXPECT_TRUE(frame.lineExists(1));
    EXPECT_EQ(frame.lineTable()[1], 50);
    const int again = frame.lineY(1) - frame.framePageRect().top;
    presenter.answers = {platform::ui::IDYES};
    dragFrame(frame, QPoint(frame.width() / 2, again), QPoint(frame.width() / 2, r / 2 + 2));
    EXPECT_FALSE(frame.lineExists(1));
    EXPECT_EQ(d.syllable(0, 60, 1), "-");
    EXPECT_EQ(d.syllable(1, 10, 1), "-");
    EXPECT_EQ(d.syllable(0, 10, 0), "one");
    EXPECT_EQ(shownTexts().size(), 2u);
    EXPECT_EQ(view.image.pixel(5, frame.lineY(0)), QColor(Qt::white).rgb());  // markers erased
}

TEST_F(LyricEditor, ANewSyllableTakesTheLastFormatAndTheLook) {
    LyricDoc d;
    BareLyricView view;
    auto editor = CreateLyricEditor(d.doc, view);
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor->richEdit(), "big");
    editor->richEdit()->SetSel(0, -1);
    editor->richEdit()->ToggleCharEffect(CFM_BOLD, CFE_BOLD);
    CharFormat size;
    size.dwMask = CFM_SIZE;
    size.yHeight = 18 * 20;
    editor->richEdit()->SetLyricCharFormat(size);
    EXPECT_EQ(editor->richEdit()->OnUpdateCharEffect(CFM_BOLD, CFE_BOLD), 1);
    QTest::keyClick(editor->richEdit(), Qt::Key_Space);
    QTest::keyClicks(editor->richEdit(), "next");
    const auto format = editor->richEdit()->GetLyricCharFormat();
    EXPECT_EQ(format.yHeight, 360);
    EXPECT_TRUE(format.dwEffects & CFE_BOLD);
    EXPECT_EQ(format.szFaceName, "DejaVu Sans");
    view.widget()->resize(420, 260);
    editor->richEdit()->show();
    testing_dialogs::look(*view.widget(), "lyric_editor_typing");
}

}  // namespace
}  // namespace partivona
