/*
 * Works out which numbered page boxes fit in the footer strip and paints them. PageStrip does the
 * arithmetic on a zero-based first page and a one-based current page; the window feeds it pixel
 * widths and turns its answers into drawing calls. A layout sets the number of boxes, scrolls to
 * the current page and then resizes the window to match.
 */
#include "app/shell/page_list_wnd.h"

#include <QScrollBar>

#include "app/shell/controls/control_paint.h"
#include "app/shell/dravel_view.h"
#include "platform/core/logfont.h"
#include "platform/core/rounding.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/ui/sys_colors.h"

namespace partivona {

namespace {
constexpr int kRoomForBar = 100;   // the horizontal bar keeps this much
constexpr int kStripMargin = 69;   // the strip's own room beside its boxes
constexpr int kBoxPitch = 17;
constexpr int kPageListFontPoints = 10;
constexpr int kBaselineAbove = 8;  // the numbers' baseline above the strip's bottom
constexpr COLORREF kNumberColour = RGB(255, 0, 0);
constexpr COLORREF kBoxColour = RGB(222, 222, 222);
}  // namespace

void PageStrip::Relayout(int stripWidth, int barWidth) {
    // With a strip 81 wide and a bar of 400, room is 81 + 400 - 100 - 69 = 312, which gives 312 /
    // 17 = 18 boxes.
    const std::int16_t room = platform::wrap16(platform::wrap16(stripWidth + barWidth - kRoomForBar) - kStripMargin);
    boxes = platform::wrap16(room / kBoxPitch);
    if (count < boxes) {
        boxes = count;
        first = 0;
    }
    if (first + boxes > count) first = platform::wrap16(count - boxes);
    // Too little room, or a count of 0 or -1, leaves boxes below 1 here.
    if (boxes < 1) boxes = 1;
    EnsureCurrentVisible();
}

bool PageStrip::EnsureCurrentVisible() {
    // The boxes show pages first + 1 to first + boxes. With 5 boxes, 20 pages and first = 0, page
    // 8 gives first = 7 and shows 8 to 12; page 19 gives 18, pulled back to 15 so that 16 to 20
    // fill the strip.
    if (first < current && current <= first + boxes) return false;
    const std::int16_t old = first;
    first = platform::wrap16(current - 1);
    if (first < 0) first = 0;
    if (first + boxes > count) first = platform::wrap16(count - boxes);
    // A strip with fewer pages than its one box starts at the first page all the same.
    if (first < 0) first = 0;
    return first != old;
}

int PageStrip::DrawnBoxes() const {
    int n = 0;
    while (n < boxes && first + n + 1 <= count) ++n;
    return n;
}

std::optional<CRect> PageStrip::CurrentBox(int height) const {
    const int i = current - 1 - first;
    if (i < 0 || i >= DrawnBoxes()) return std::nullopt;
    CRect box = BoxRect(i, height);
    box.InflateRect(1, 1);
    return box;
}

CPageListWnd::CPageListWnd(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kPageListId));
    resize(strip_.Width(), 17);
}

void CPageListWnd::Relayout() {
    if (!view_) return;
    const QScrollBar* bar = view_->scrollBar(Qt::Horizontal);
    if (!bar) return;
    strip_.Relayout(width(), bar->width());
    update();
    if (strip_.Width() != width()) {
        resize(strip_.Width(), height());
        // Runs after the resize, so the callback sees the new width.
        if (resized) resized();
    }
}

void CPageListWnd::EnsureCurrentVisible() {
    strip_.EnsureCurrentVisible();
    // Repaints even when first stayed the same, because the inverted box moves with current.
    update();
}

void CPageListWnd::DrawBoxes(CDC& dc) const {
    LOGFONTA lf;
    lf.lfHeight = -MulDiv(kPageListFontPoints, 96, 72);
    lf.lfWeight = 400;
    lf.setFaceName("Times New Roman");
    CFont font;
    font.CreateFontIndirect(&lf);
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CBrush brush(kBoxColour);
    const HFONT oldFont = dc.SelectObject(&font);
    const HPEN oldPen = dc.SelectObject(&pen);
    const HBRUSH oldBrush = dc.SelectObject(&brush);
    dc.SetTextColor(kNumberColour);
    dc.SetTextAlign(TA_BASELINE | TA_CENTER);
    dc.SetBkMode(TRANSPARENT);
    const int h = height();
    for (int i = 0; i < strip_.DrawnBoxes(); ++i) {
        const CRect box = PageStrip::BoxRect(i, h);
        dc.Rectangle(box.left, box.top, box.right, box.bottom);
        const std::string number = std::to_string(strip_.first + i + 1);
        dc.TextOutA((box.left + box.right) / 2, h - kBaselineAbove, number);
    }
    // The old objects go back before the local font, pen and brush are destroyed, so the DC is not
    // left holding deleted ones.
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldFont);
}

void CPageListWnd::InvertCurrent(CDC& dc) const {
    if (const std::optional<CRect> box = strip_.CurrentBox(height()))
        dc.PatBlt(box->left, box->top, box->Width(), box->Height(), DSTINVERT);
}

void CPageListWnd::paintEvent(QPaintEvent*) {
    PaintThroughDC(*this, platform::ui::GetSysColor(platform::ui::COLOR_BTNFACE), [this](CDC& dc) {
        DrawBoxes(dc);
        // Inverts pixels already drawn, so it has to follow DrawBoxes.
        InvertCurrent(dc);
    });
}

}  // namespace partivona
