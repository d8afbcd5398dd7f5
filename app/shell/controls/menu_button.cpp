/*
 * Draws a push button with caption and arrow and runs its pop-up menu. A press or a click,
 * depending on the mode, leads to DropMenu, which waits in runMenu for a choice, releases the
 * button and then sends the command. The tracking flag is set for just that wait: it stops a
 * second press from opening the menu again and, in drop-on-press mode, makes DrawItem return
 * without drawing.
 */
#include "app/shell/controls/menu_button.h"

#include <cstdio>

#include <QAction>
#include <QMenu>

#include "app/shell/controls/control_paint.h"
#include "platform/core/codepage.h"
#include "platform/core/rounding.h"
#include "platform/ui/sys_colors.h"

namespace partivona {

namespace {
constexpr int kArrowRightGap = 2;   // the arrow's box ends this far left of the button's right edge
constexpr int kFocusInset = 4;
}  // namespace

CMenuButtonCtrl::CMenuButtonCtrl(QWidget* parent) : QAbstractButton(parent) {
    runMenu = [](QMenu& menu, QPoint topLeft) -> std::optional<CommandId> {
        const QAction* chosen = menu.exec(topLeft);
        // An action without data counts as no choice, so no command 0 is sent for it.
        if (!chosen || !chosen->data().isValid()) return std::nullopt;
        return static_cast<CommandId>(chosen->data().toUInt());
    };
    connect(this, &QAbstractButton::pressed, this, [this] {
        if (dropOnPress_ && !tracking_) DropMenu();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!dropOnPress_) DropMenu();
    });
}

void CMenuButtonCtrl::DropMenu() {
    if (!menu_) return;
    tracking_ = true;
    ++menusShown_;
    // The last pixel row of the button: with a height of 24 the menu opens at y = 23.
    const QPoint corner = mapToGlobal(QPoint(0, height() - 1));
    const std::optional<CommandId> chosen = runMenu ? runMenu(*menu_, corner) : std::nullopt;
    // Must be reset before the repaint below, or DrawItem would return at once in drop-on-press
    // mode.
    tracking_ = false;
    // The button is released (a press that opened the menu never sees its release).
    setDown(false);
    if (dropOnPress_) repaint();
    // Sent last, when the button is already up and, in drop-on-press mode, redrawn, however long
    // the command takes.
    if (chosen && sendCommand) sendCommand(*chosen);
}

void CMenuButtonCtrl::DrawItem(CDC& dc, bool pressed, bool focused) {
    using namespace platform::ui;
    if (dropOnPress_ && tracking_) return;
    CRect r(0, 0, width(), height());
    dc.FillSolidRect(0, 0, r.Width(), r.Height(), GetSysColor(COLOR_BTNFACE));
    if (showFocus_ && focused) {
        Draw3dRect(dc, r, RGB(0, 0, 0), RGB(0, 0, 0));
        // Moves the edge and the layout inside the black focus frame.
        r.DeflateRect(1, 1);
    }
    DrawEdge(dc, r, pressed ? Edge::SunkenInner : Edge::RaisedOuter);

    LOGFONTA lf;
    // A negative height asks for the character height, not the cell height. At 96 dpi, 8 points
    // give -11 (768 / 72, rounded).
    lf.lfHeight = -MulDiv(kControlFontPoints, dc.GetDeviceCaps(LOGPIXELSY), 72);
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", kControlFontFace);
    CFont font;
    font.CreateFontIndirect(&lf);
    const HFONT oldFont = dc.SelectObject(&font);
    const std::string caption = platform::utf8ToCodePage(text().toStdString());
    const CSize textSize = dc.GetTextExtent(caption);
    const int arrowWidth = dc.GetTextExtent("M").cx;
    const int bw = r.Width(), bh = r.Height();
    CRect box = r;
    // Centres caption and arrow space as one group. With bw = 100, a text 40 wide and an "M" 10
    // wide, each side loses 25, leaving a box of 50.
    box.DeflateRect((bw - textSize.cx - arrowWidth) / 2, (bh - textSize.cy) / 2);
    box.top += 1;
    const int shift = pressed ? 1 : 0;
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const UINT oldAlign = dc.SetTextAlign(TA_LEFT | TA_TOP);
    const COLORREF textColour = GetSysColor(COLOR_BTNTEXT);
    const COLORREF oldColour = dc.SetTextColor(textColour);
    dc.TextOutA(box.left + shift, box.top + shift, caption);

    // Measured from the right edge, not from the caption, and without the pressed shift, so only
    // the text moves when pressed.
    const int x = r.right - arrowWidth - kArrowRightGap, t = box.top;
    arrow_ = {POINT{x, t + 5}, POINT{x + 6, t + 5}, POINT{x + 3, t + 8}};
    CPen pen(PS_SOLID, 1, textColour);
    CBrush brush(textColour);
    const HPEN oldPen = dc.SelectObject(&pen);
    const HBRUSH oldBrush = dc.SelectObject(&brush);
    dc.Polygon(arrow_.data(), 3);
    if (showFocus_ && focused) {
        CPen dotted(PS_DOT, 0, RGB(0, 0, 0));
        dc.SelectObject(&dotted);
        // The null brush keeps the rectangle from filling over the caption and the arrow.
        dc.SelectObject(GetStockBrush(NULL_BRUSH));
        dc.Rectangle(kFocusInset, kFocusInset, width() - kFocusInset, height() - kFocusInset);
    }
    // These are the objects selected before the arrow was drawn, so the DC is restored whether or
    // not the focus rectangle was drawn.
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    dc.SetTextColor(oldColour);
    dc.SetTextAlign(oldAlign);
    dc.SetBkMode(oldMode);
    dc.SelectObject(oldFont);
}

void CMenuButtonCtrl::paintEvent(QPaintEvent*) {
    PaintThroughDC(*this, platform::ui::GetSysColor(platform::ui::COLOR_BTNFACE),
                   [this](CDC& dc) { DrawItem(dc, isDown(), hasFocus()); });
}

}  // namespace partivona
