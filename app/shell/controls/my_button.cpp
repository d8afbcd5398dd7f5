/*
 * Draws an image button from a few state flags and paints the face-coloured rim of a tool bar. The
 * mouse handlers record hovering, ask for a repaint and pass the event on; paintEvent then hands a
 * device context to DrawItem, which lays down frame, fill and image in that order, later layers
 * covering earlier ones. The tool bar fills its strips first and leaves the rest to QToolBar.
 */
#include "app/shell/controls/my_button.h"

#include <algorithm>

#include <QEnterEvent>
#include <QMouseEvent>

#include "app/shell/controls/control_paint.h"
#include "platform/ui/sys_colors.h"

namespace partivona {

namespace {
constexpr COLORREF kPureGreen = RGB(0, 255, 0);
constexpr int kButtonImageMargin = 2;  // the image keeps this far from the button's edges
}  // namespace

CMyButton::CMyButton(QWidget* parent) : QAbstractButton(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

// checked_ is separate from Qt's isChecked(): setting it emits no toggled signal, and it presses
// the frame in only together with sticky_.
void CMyButton::SetCheckState(bool checked) {
    if (checked == checked_) return;
    checked_ = checked;
    update();
}

void CMyButton::ReplaceColour(platform::gdi::GdiBitmap& bitmap, COLORREF from, COLORREF to) {
    if (from == to) return;
    const std::uint32_t f = platform::gdi::toPixel(from), t = platform::gdi::toPixel(to);
    for (int y = 0; y < bitmap.height(); ++y)
        std::replace(bitmap.row(y), bitmap.row(y) + bitmap.width(), f, t);
}

void CMyButton::DrawItem(CDC& dc, bool selectionChange) {
    using namespace platform::ui;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const bool enabled = isEnabled();
    const bool pressed = isDown() || isChecked() || (hover_ && selectionChange) || (sticky_ && checked_);
    const CRect r(0, 0, width(), height());

    // Frame.
    if (flat_) {
        const COLORREF frame = hover_ || (pressed && enabled) ? kMyButtonHoverFrame : face;
        Draw3dRect(dc, r, frame, frame);
        CRect inside = r;
        inside.DeflateRect(2, 2);
        dc.FillSolidRect(inside.left, inside.top, inside.Width(), inside.Height(), face);
    } else {
        dc.FillSolidRect(0, 0, r.Width(), r.Height(), face);
        DrawEdge(dc, r, pressed ? Edge::Sunken : Edge::Raised);
    }

    // Fill.
    CRect fill = r;
    fill.DeflateRect(1, 1);
    auto outlined = [&](COLORREF outline, COLORREF inner) {
        CPen pen(PS_SOLID, 1, outline);
        CBrush brush(inner);
        const HPEN oldPen = dc.SelectObject(&pen);
        const HBRUSH oldBrush = dc.SelectObject(&brush);
        dc.Rectangle(&fill);
        dc.SelectObject(oldBrush);
        dc.SelectObject(oldPen);
    };
    // An enabled checked button keeps its checked fill under the mouse; a disabled checked one
    // gets the hover fill or none.
    if ((!checked_ || !enabled) && hover_) outlined(kMyButtonHoverFill, kMyButtonHoverFill);
    else if (checked_ && enabled) outlined(face, kMyButtonCheckedFill);

    // Image, recoloured on a copy.
    const HBITMAP& source = !enabled && disabledImage_ ? disabledImage_ : image_;
    if (!source) return;
    // ReplaceColour writes in place, so working on the stored bitmap would change it for later
    // repaints too.
    const HBITMAP image = DuplicateBitmap(source);
    // With SRCAND, white image pixels leave the fill visible and black ones stay black.
    DWORD rop = SRCAND;
    if (!enabled) {
        // White goes first: were the highlight colour white, replacing green earlier would let
        // this step turn it into face.
        ReplaceColour(*image, kWhite, face);
        ReplaceColour(*image, kBlack, GetSysColor(COLOR_BTNSHADOW));
        ReplaceColour(*image, kPureGreen, GetSysColor(COLOR_BTNHIGHLIGHT));
        rop = SRCCOPY;
    } else if (checked_) {
        // Face pixels become white, so the AND lets the checked fill show through them.
        ReplaceColour(*image, face, kWhite);
    } else if (disabledImage_) {
        ReplaceColour(*image, kWhite, face);
        rop = SRCCOPY;
    }
    // Centred, but no nearer than the margin: a 16 pixel image in a 24 pixel button starts at 4, a
    // 30 pixel one at 2 instead of -3.
    int x = std::max(kButtonImageMargin, (r.Width() - image->width()) / 2);
    int y = std::max(kButtonImageMargin, (r.Height() - image->height()) / 2);
    int less = 0;
    // The shift also shortens the limits by one: in a 24 pixel button an image at the margin
    // starts at 3 and may take 19, still ending 2 short of the edge.
    if (pressed && enabled) {
        ++x;
        ++y;
        less = 1;
    }
    BlitBitmap(dc, image, x, y, r.Width() - 2 * kButtonImageMargin - less, r.Height() - 2 * kButtonImageMargin - less, 0, 0, rop);
}

void CMyButton::paintEvent(QPaintEvent*) {
    ++paints_;
    PaintThroughDC(*this, platform::ui::GetSysColor(platform::ui::COLOR_BTNFACE), [this](CDC& dc) { DrawItem(dc); });
}

void CMyButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CMyButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CMyButton::mouseMoveEvent(QMouseEvent* event) {
    // During a drag Qt keeps sending moves from outside the button, hence the test against rect().
    if (!hover_ && rect().contains(event->position().toPoint())) {
        hover_ = true;
        update();
    }
    QAbstractButton::mouseMoveEvent(event);
}

// ---- CMyToolBar ------------------------------------------------------------------------------------------

void CMyToolBar::DrawNonClient(CDC& dc) const {
    const COLORREF face = platform::ui::GetSysColor(platform::ui::COLOR_BTNFACE);
    const QRect outer = rect();
    const QRect inner = contentsRect();
    dc.FillSolidRect(0, 0, outer.width(), inner.top(), face);                                      // above
    // QRect::bottom() is the last row inside, so the strip starts one further: contents ending at
    // row 27 of 30 leave rows 28 and 29.
    dc.FillSolidRect(0, inner.bottom() + 1, outer.width(), outer.height() - inner.bottom() - 1, face);  // below
    dc.FillSolidRect(0, inner.top(), inner.left(), inner.height(), face);                          // left
    dc.FillSolidRect(inner.right() + 1, inner.top(), outer.width() - inner.right() - 1, inner.height(), face);  // right
}

void CMyToolBar::paintEvent(QPaintEvent* event) {
    PaintThroughDC(*this, platform::ui::GetSysColor(platform::ui::COLOR_BTNFACE), [this](CDC& dc) { DrawNonClient(dc); });
    QToolBar::paintEvent(event);
}

}  // namespace partivona
