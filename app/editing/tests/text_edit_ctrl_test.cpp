/*
 * Drives a CTextEditCtrl with synthetic mouse events, key strokes, clipboard pastes and direct
 * calls, then checks its rectangles, the formats in its RichEdit and the size of the encoded run.
 * BareView supplies the coordinate mapping and counts Beep calls, which is how refused input is
 * noticed. The fixture resets the shared editing context around each test and creates a 200 x 100
 * frame at (100, 100) inside a 700 x 500 limit. Mouse tests go through drag(), while format tests
 * select a range first and then read single characters back.
 */
#include "app/editing/text/text_edit_ctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QTest>

#include "app/editing/tests/dialog_look.h"
#include "app/editing/text/text_format_rules.h"
#include "app/shell/command_target.h"
#include "engine/model/font_datas.h"
#include "engine/model/text_run_codec.h"
#include "platform/core/rounding.h"

namespace partivona {
namespace {

using testing_dialogs::sendMouse;

// A bare view: page units are client pixels scaled by the zoom.
class BareView : public EditorView {
public:
    explicit BareView(int zoom = 100) : zoom_(zoom) { widget_.resize(800, 600); }
    QWidget* widget() override { return &widget_; }
    CRect DocToClientRect(const CRect& r) const override {
        return CRect(scale(r.left), scale(r.top), scale(r.right), scale(r.bottom));
    }
    CPoint DocToClientPoint(CPoint p) const override { return CPoint(scale(p.x), scale(p.y)); }
    CPoint ClientToDocPoint(CPoint p) const override { return CPoint(MulDiv(p.x, 100, zoom_), MulDiv(p.y, 100, zoom_)); }
    int verticalDpi() const override { return 96; }
    void Beep() override { ++beeps; }
    int zoom_;
    int beeps = 0;

private:
    int scale(int v) const { return MulDiv(v, zoom_, 100); }
    QWidget widget_;
};

// Presses at from (the frame's own pixels), moves to the view's client point to, releases.
void drag(CTextEditCtrl& ctrl, QPoint from, QPoint toInView) {
    sendMouse(ctrl, QEvent::MouseButtonPress, from, Qt::LeftButton);
    sendMouse(ctrl, QEvent::MouseMove, ctrl.mapFromParent(toInView), Qt::LeftButton);
    // The target is mapped again here because the move may already have shifted or resized the
    // frame, and the same view point then has other coordinates inside it.
    sendMouse(ctrl, QEvent::MouseButtonRelease, ctrl.mapFromParent(toInView), Qt::NoButton);
}

class TextEditCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        editingContext().reset();
        ctrl = std::make_unique<CTextEditCtrl>(view);
        // At 100 % the client and page rectangles coincide, so the first two arguments are equal;
        // the third is the limit that the drag tests run into.
        ASSERT_TRUE(ctrl->Create(CRect(100, 100, 300, 200), CRect(100, 100, 300, 200), CRect(0, 0, 700, 500)));
    }
    void TearDown() override { editingContext().reset(); }
    BareView view;
    // Declared after view, so it is destroyed first and the view outlives the control built on it.
    std::unique_ptr<CTextEditCtrl> ctrl;
};

TEST_F(TextEditCtrlTest, CreationDefaults) {
    EXPECT_EQ(ctrl->objectName(), "25252");
    EXPECT_EQ(ctrl->richEdit()->objectName(), "25253");
    EXPECT_EQ(ctrl->richEdit()->geometry(), QRect(5, 5, 190, 90));  // inset 5 at 100 %
    CharFormat f;
    ctrl->richEdit()->GetSelectionCharFormat(f);
    // Heights are in twips, 20 to the point: 200 is 10 pt.
    EXPECT_EQ(f.yHeight, 200);
    EXPECT_EQ(f.bCharSet, 128);
    EXPECT_EQ(f.bPitchAndFamily, 17);
    EXPECT_TRUE(f.dwEffects & CFE_AUTOCOLOR);
    // 10 * 96 / 72 = 13.33, which gives 13; one point gives 1.33, hence 1 on the next line.
    EXPECT_EQ(ctrl->sizeTable(10), 13);  // 10 pt at 96 dpi
    EXPECT_EQ(ctrl->sizeTable(1), 1);

    CTextEditCtrl small(view);
    // The requested 19 x 10 frame keeps its top-left corner but is enlarged to 100 x 25.
    small.Create(CRect(10, 10, 29, 20), CRect(10, 10, 29, 20), CRect(0, 0, 700, 500));
    EXPECT_EQ(small.geometry(), QRect(10, 10, 100, 25));
}

TEST_F(TextEditCtrlTest, HandleZones) {
    using M = CTextEditCtrl::DragMode;
    struct Case {
        int x, y;
        M mode;
    };
    // A 200 x 100 frame: corner squares of 10 px, edge middles 10 px wide, the rest moves.
    const Case cases[] = {{9, 9, M::TopLeft},      {10, 9, M::Move},       {9, 10, M::Move},  {191, 91, M::BottomRight},
                          {190, 91, M::Move},      {9, 91, M::BottomLeft}, {191, 9, M::TopRight},
                          {195, 50, M::Right},     {2, 50, M::Left},       {2, 46, M::Left},  {2, 45, M::Move},
                          {100, 95, M::Bottom},    {100, 2, M::Top},       {60, 2, M::Move}};
    // The cases sit on both sides of each border. Corners need x < 10 or x > 190 together with y <
    // 10 or y > 90, so (10, 9) and (190, 91) already move. The left handle is centred on y = 50
    // and begins at 46, not 45.
    for (const Case& c : cases)
        EXPECT_EQ(CTextEditCtrl::zoneAt(c.x, c.y, 200, 100), c.mode) << c.x << "," << c.y;
}

TEST_F(TextEditCtrlTest, DragsStayInsideTheLimitsAndAboveTwentyPixels) {
    // Bottom-right handle to (400, 260): the frame grows, its page rectangle follows.
    drag(*ctrl, QPoint(195, 95), QPoint(400, 260));
    // A handle puts its corner at the pointer itself, without keeping the grab offset: the press
    // was at view x 295 and the move is +105, yet the right edge ends at 400 and not 405.
    EXPECT_EQ(ctrl->windowRect(), CRect(100, 100, 400, 260));
    EXPECT_EQ(ctrl->frameRect(), CRect(100, 100, 400, 260));
    EXPECT_EQ(ctrl->dragMode(), CTextEditCtrl::None);
    // Past the right limit (700): refused.
    drag(*ctrl, QPoint(295, 80), QPoint(750, 300));
    // The press at (295, 80) hits the right handle, since the frame is now 300 x 160 and 80 is its
    // middle height. A refused drag leaves the whole rectangle as it was.
    EXPECT_EQ(ctrl->windowRect(), CRect(100, 100, 400, 260));
    // Under 20 pixels wide or high: refused.
    drag(*ctrl, QPoint(295, 80), QPoint(119, 300));
    EXPECT_EQ(ctrl->windowRect(), CRect(100, 100, 400, 260));
    // The top handle at y = 241 would leave 260 - 241 = 19 pixels of height. The next drag, to
    // 240, leaves exactly 20 and is accepted.
    drag(*ctrl, QPoint(150, 2), QPoint(250, 241));
    EXPECT_EQ(ctrl->windowRect(), CRect(100, 100, 400, 260));
    drag(*ctrl, QPoint(150, 2), QPoint(250, 240));
    EXPECT_EQ(ctrl->windowRect(), CRect(100, 240, 400, 260));
    // Moving: both corners must stay strictly inside.
    drag(*ctrl, QPoint(60, 2), QPoint(160 + 290, 242));  // by (+290, 0): right edge at 690
    EXPECT_EQ(ctrl->windowRect(), CRect(390, 240, 690, 260));
    // Grabbed at view x 390 + 60 = 450 and dropped at 460, so the move is +10. Unlike a handle, a
    // move works with the distance from the press point.
    drag(*ctrl, QPoint(60, 2), QPoint(60 + 390 + 10, 242));  // right edge at 700 = the limit
    EXPECT_EQ(ctrl->windowRect(), CRect(390, 240, 690, 260));
    drag(*ctrl, QPoint(60, 2), QPoint(60 + 390 - 390, 242));  // left edge at 0 = the limit
    EXPECT_EQ(ctrl->windowRect(), CRect(390, 240, 690, 260));
}

TEST_F(TextEditCtrlTest, BoldToggleAndItsCheck) {
    RichEdit& rich = *ctrl->richEdit();
    rich.ReplaceSel(u"abcd");
    rich.SetSel(0, 2);
    ctrl->ToggleCharEffect(CFM_BOLD, CFE_BOLD);
    CCmdUI ui(ID_CHAR_BOLD);
    ctrl->OnUpdateCharEffect(ui, CFM_BOLD, CFE_BOLD);
    EXPECT_EQ(ui.checked(), 1);
    // Widening the selection to two bold and two plain characters gives the mixed state.
    rich.SetSel(0, 4);
    ctrl->OnUpdateCharEffect(ui, CFM_BOLD, CFE_BOLD);
    EXPECT_EQ(ui.checked(), 2);  // half bold
    // Toggling a mixed selection sets the effect on all of it; only a toggle of a uniformly bold
    // selection clears it.
    ctrl->ToggleCharEffect(CFM_BOLD, CFE_BOLD);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(rich.charFormatAt(i).dwEffects & CFE_BOLD) << i;
    ctrl->ToggleCharEffect(CFM_BOLD, CFE_BOLD);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(rich.charFormatAt(i).dwEffects & CFE_BOLD) << i;
    ctrl->OnUpdateCharEffect(ui, CFM_BOLD, CFE_BOLD);
    EXPECT_EQ(ui.checked(), 0);
    // The size is left as it was.
    EXPECT_EQ(rich.charFormatAt(0).yHeight, 200);
}

TEST_F(TextEditCtrlTest, TabIsSwallowedAndFormatsApply) {
    RichEdit& rich = *ctrl->richEdit();
    rich.setFocus();
    QTest::keyClicks(&rich, "ab");
    QTest::keyClick(&rich, Qt::Key_Tab);
    QTest::keyClicks(&rich, "c");
    EXPECT_EQ(rich.text16(), u"abc");

    rich.SetSel(0, 1);
    ctrl->SetTextColor(0x0000FF);
    EXPECT_EQ(rich.charFormatAt(0).crTextColor, 0x0000FFu);
    // An explicit colour has to drop the automatic-colour effect as well as set the value.
    EXPECT_FALSE(rich.charFormatAt(0).dwEffects & CFE_AUTOCOLOR);
    ctrl->SetParaAlignment(1);
    EXPECT_EQ(codeOfAlignment(rich.alignmentAt(0)), quorbel::kRunAlignCentre);
    // An alignment number such as 7 falls back to left instead of keeping the centring set before.
    ctrl->SetParaAlignment(7);
    EXPECT_EQ(codeOfAlignment(rich.alignmentAt(0)), quorbel::kRunAlignLeft);

    // At 200 % a format's height at 100 % is doubled.
    view.zoom_ = 200;
    // The view's zoom and the control's are separate values, so both are set. The page rectangle
    // (100, 100, 300, 200) then maps to (200, 200, 600, 400).
    ctrl->SetZoom(200);
    CharFormat big;
    big.dwMask = CFM_SIZE;
    big.yHeight = 300;
    rich.SetSel(0, 3);
    ctrl->SetSelCharFormat(big);
    EXPECT_EQ(rich.charFormatAt(2).yHeight, 600);
    EXPECT_EQ(ctrl->windowRect(), CRect(200, 200, 600, 400));
    // Setting the zoom it already has returns 0.
    EXPECT_EQ(ctrl->SetZoom(200), 0);
}

TEST_F(TextEditCtrlTest, LoadTextShowsAStoredRun) {
    CFontDatas fonts;
    quorbel::RunChar c;
    // The run stores a font number, not a name, so LoadText below must get the same font table
    // that issued it.
    c.format.font = static_cast<std::uint16_t>(fonts.GetFontNumber("DejaVu Sans"));
    c.format.size = 16;
    c.format.effects = quorbel::kEffectItalic;
    std::vector<quorbel::RunChar> chars(2, c);
    chars[0].ch = u'H';
    chars[1].ch = u'i';
    ctrl->LoadText(150, quorbel::encodeTextRun(chars, true).value(), 1, fonts);
    RichEdit& rich = *ctrl->richEdit();
    EXPECT_EQ(rich.text16(), u"Hi");
    EXPECT_TRUE(rich.pageRotate());
    EXPECT_EQ(rich.charFormatAt(1).yHeight, 480);  // 16 pt at 150 %
    EXPECT_TRUE(rich.charFormatAt(1).dwEffects & CFE_ITALIC);
    EXPECT_EQ(ctrl->zoom(), 150);
}

TEST_F(TextEditCtrlTest, TextStaysWithinAHeadsRun) {
    RichEdit& rich = *ctrl->richEdit();
    // 2518 characters in one format: 21 bytes of attributes and 13 per character leave 12 bytes free.
    rich.ReplaceSel(std::u16string(2518, u'x'));
    CFontDatas fonts;
    std::vector<std::uint8_t> run;
    std::int16_t length = 0;
    ASSERT_EQ(EncodeTextRun(run, length, rich, fonts, 100), 1);
    // 21 + 13 * 2518 = 32755, and the limit checked at the end is 32767. One more character needs
    // 13 bytes where 12 are left.
    EXPECT_EQ(run.size(), 21u + 13u * 2518u);
    rich.setFocus();
    QTest::keyClick(&rich, Qt::Key_Y);
    EXPECT_EQ(view.beeps, 1);
    EXPECT_EQ(rich.textLength(), 2518);
    QApplication::clipboard()->setText("abc");
    rich.SetSel(0, 0);
    // Nothing of the paste fits, so the text stays unchanged and the view beeps once more.
    ctrl->Paste();
    EXPECT_EQ(view.beeps, 2);
    EXPECT_EQ(rich.textLength(), 2518);
    // With room again, typing goes on; a paste is cut to what surely fits.
    rich.SetSel(0, 30);
    rich.ReplaceSel(u"");
    QTest::keyClick(&rich, Qt::Key_Y);
    // 2518 - 30 + 1 = 2489; the three pasted characters then make 2492 without a beep.
    EXPECT_EQ(rich.textLength(), 2489);
    ctrl->Paste();
    EXPECT_EQ(view.beeps, 2);
    EXPECT_EQ(rich.textLength(), 2492);
    rich.SetSel(0, 0);
    QApplication::clipboard()->setText(QString(40, 'p'));
    // All 40 characters would need 21 + 13 * 2532 = 32937 bytes, so the paste is shortened and
    // beeps.
    ctrl->Paste();
    EXPECT_EQ(view.beeps, 3);
    EXPECT_LT(rich.textLength(), 2492 + 40);
    ASSERT_EQ(EncodeTextRun(run, length, rich, fonts, 100), 1);
    EXPECT_LE(run.size(), 32767u);
}

TEST_F(TextEditCtrlTest, MixedFormatsLook) {
    RichEdit& rich = *ctrl->richEdit();
    ctrl->m_dwFrame = 1;
    rich.ReplaceSel(u"Allegro ma non troppo\rdolce");
    struct Span {
        int start, end;
        std::uint32_t mask, effects;
        std::int32_t twips;
        COLORREF colour;
    };
    // Each mask names the fields that count: the zero heights and colours of the other spans are
    // not applied. The gaps at 7 and 21 are the space and the paragraph mark.
    for (const Span& s : {Span{0, 7, CFM_BOLD | CFM_SIZE, CFE_BOLD, 320, 0}, Span{8, 21, CFM_ITALIC, CFE_ITALIC, 0, 0},
                          Span{22, 27, CFM_UNDERLINE | CFM_COLOR, CFE_UNDERLINE, 0, 0x0000C0}}) {
        rich.SetSel(s.start, s.end);
        CharFormat f;
        f.dwMask = s.mask;
        f.dwEffects = s.effects;
        f.yHeight = s.twips;
        f.crTextColor = s.colour;
        rich.SetSelectionCharFormat(f);
    }
    // An empty selection is enough for a paragraph format; the caret at 22 picks the second
    // paragraph.
    rich.SetSel(22, 22);
    ctrl->SetParaAlignment(1);
    EXPECT_EQ(rich.text16(), u"Allegro ma non troppo\rdolce");
    view.widget()->resize(420, 260);
    testing_dialogs::look(*view.widget(), "text_editor_mixed");
}

}  // namespace
}  // namespace partivona
