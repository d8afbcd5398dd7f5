/*
 * Paints a row of tabs over QTabBar's own layout. In paint modes 0 and 1 the background strips are
 * laid first and QTabBar draws over them; otherwise PaintTabs turns each tab's rectangle into a
 * request for the virtual drawing methods. The derived control answers with colours worked out
 * from the look word and background_, and clips against arrows_, the rectangle of the scroll
 * buttons, which is refreshed after a resize or layout change. PaintTabs and DrawItem both adjust
 * tab heights, so they must change together.
 */
#include "app/shell/controls/tab_ctrl.h"

#include <algorithm>
#include <cstdio>

#include <QFontInfo>
#include <QIcon>
#include <QPainter>
#include <QToolButton>

#include "app/shell/app_context.h"
#include "app/shell/controls/control_paint.h"
#include "platform/core/codepage.h"
#include "platform/ui/sys_colors.h"

namespace partivona {

using namespace platform::ui;

namespace {

constexpr int kGradientBand = 2;       // units of one gradient band
constexpr int kGradientMinBits = 16;   // the gradient needs more than 15 bits per pixel
constexpr int kCaptionInset = 3;
constexpr int kImageAdvance = 19;      // the caption moves this far right of a tab's image
constexpr int kImageSize = 16;
constexpr int kGapTab = 2;             // the tab whose gap to the arrows is filled (the palette's last)
constexpr const char* kEllipsis = "...";

// QRect's right and bottom lie inside the rectangle, CRect's just outside: a tab at 10 that is 50
// wide has right() 59 and becomes 10 to 60.
CRect rectOf(const QRect& r) { return CRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1); }

// Linear blend per channel, in int so that a falling channel works: 200 towards 100 at distance 5
// of 20 gives 200 - 25 = 175. distance has to stay within 0 and length, or the cast to a byte can
// wrap.
COLORREF mix(COLORREF from, COLORREF to, int distance, int length) {
    if (length <= 0) return from;
    auto channel = [&](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>(a + (static_cast<int>(b) - static_cast<int>(a)) * distance / length);
    };
    return RGB(channel(GetRValue(from), GetRValue(to)), channel(GetGValue(from), GetGValue(to)),
               channel(GetBValue(from), GetBValue(to)));
}

// LineTo leaves out the end point, so callers pass one past the last pixel. The old pen returns
// before the new one is destroyed.
void line(CDC& dc, int x1, int y1, int x2, int y2, COLORREF colour) {
    CPen pen(PS_SOLID, 1, colour);
    const HPEN old = dc.SelectObject(&pen);
    dc.MoveTo(x1, y1);
    dc.LineTo(x2, y2);
    dc.SelectObject(old);
}

}  // namespace

// ---- CBaseTabCtrl ---------------------------------------------------------------------------------------

CBaseTabCtrl::CBaseTabCtrl(QWidget* parent) : QTabBar(parent) {}

COLORREF CBaseTabCtrl::backgroundOrFace() const {
    return background_ == kNoColour ? GetSysColor(COLOR_BTNFACE) : background_;
}

COLORREF CBaseTabCtrl::GetTabColor(bool) const { return GetSysColor(COLOR_BTNFACE); }
COLORREF CBaseTabCtrl::GetTabTextColor(bool) const { return GetSysColor(COLOR_WINDOWTEXT); }

int CBaseTabCtrl::tabRowBottom() const {
    QRect all;
    for (int i = 0; i < count(); ++i) all |= tabRect(i);
    return all.isNull() ? 0 : all.bottom() + 1;
}

void CBaseTabCtrl::EraseBackground(CDC& dc) {
    QRect all;
    for (int i = 0; i < count(); ++i) all |= tabRect(i);
    const int rowHeight = all.height();
    const QRect inflated = all.adjusted(-2, -3, 2, 3);
    const COLORREF colour = backgroundOrFace();
    const int w = width();
    dc.FillSolidRect(0, 0, w, inflated.top() + 3, colour);
    dc.FillSolidRect(0, 0, 2, rowHeight + 2, colour);
    // This comes to the tabs' width plus 2: tabs 200 wide in a 300 pixel control leave a strip
    // from 202 to 300.
    const int right = inflated.width() - 2;
    dc.FillSolidRect(right, 0, w - right, rowHeight + 2, colour);
}

void CBaseTabCtrl::PaintTabs(CDC& dc) {
    // The captions in the tab bar's own font, so that they match the tab sizes it laid out.
    LOGFONTA lf;
    const QFont widgetFont = font();
    // QFontInfo gives a pixel size even for a font set in points, where QFont::pixelSize() is -1.
    // The minus sign asks GDI for character height, not cell height.
    lf.lfHeight = -QFontInfo(widgetFont).pixelSize();
    lf.lfWeight = widgetFont.bold() ? FW_BOLD : FW_NORMAL;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", platform::utf8ToCodePage(widgetFont.family().toStdString()).c_str());
    CFont captionFont;
    captionFont.CreateFontIndirect(&lf);
    const HFONT oldFont = dc.SelectObject(&captionFont);
    TabDrawItem border;
    border.rect = CRect(0, 0, width(), height());
    border.rect.top = tabRowBottom();
    // The border goes first, so that the selected tab can paint over its top line.
    DrawMainBorder(dc, border);
    const int selected = currentIndex();
    // Backwards, so that where neighbours overlap the tab with the lower index ends up on top.
    for (int i = count() - 1; i >= 0; --i) {
        if (i == selected) continue;
        TabDrawItem item;
        item.item = i;
        item.rect = rectOf(tabRect(i));
        item.rect.bottom -= 2;
        DrawItem(dc, item);
        DrawItemBorder(dc, item);
    }
    if (selected >= 0) {
        TabDrawItem item;
        item.item = selected;
        item.selected = true;
        item.rect = rectOf(tabRect(selected));
        // With a row bottom of 20 the selected tab reaches 22 and the others 18.
        // CEnTabCtrl::DrawItem then fills to 21 and 20, so the selected fill covers the border
        // line at 20 and opens the tab to the area below.
        item.rect.bottom += 2;
        item.rect.top -= 2;
        DrawItem(dc, item);
        DrawItemBorder(dc, item);
    }
    dc.SelectObject(oldFont);
}

void CBaseTabCtrl::paintEvent(QPaintEvent* event) {
    if (paintMode_ == 0 || paintMode_ == 1) {
        {
            PaintThroughDC(*this, backgroundOrFace(), [this](CDC& dc) { EraseBackground(dc); });
        }
        QTabBar::paintEvent(event);
        return;
    }
    PaintThroughDC(*this, GetSysColor(COLOR_BTNFACE), [this](CDC& dc) {
        EraseBackground(dc);
        PaintTabs(dc);
    });
}

// ---- CEnTabCtrl ---------------------------------------------------------------------------------------

CEnTabCtrl::CEnTabCtrl(QWidget* parent) : CBaseTabCtrl(parent) {
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideNone);
    setExpanding(false);
}

std::uint32_t CEnTabCtrl::look() { return appContext().tabLook; }

void CEnTabCtrl::FindScrollArrows() {
    arrows_.reset();
    // Visible direct tool button children are united into one rectangle; isVisibleTo also works
    // before the control itself is shown.
    QRect all;
    for (QToolButton* button : findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (button->isVisibleTo(this)) all |= button->geometry();
    if (!all.isNull()) arrows_ = rectOf(all);
}

void CEnTabCtrl::resizeEvent(QResizeEvent* event) {
    CBaseTabCtrl::resizeEvent(event);
    // After the base handler, which may move, show or hide the buttons.
    FindScrollArrows();
}

void CEnTabCtrl::tabLayoutChange() {
    CBaseTabCtrl::tabLayoutChange();
    FindScrollArrows();
}

COLORREF CEnTabCtrl::GetTabColor(bool selected) const {
    const std::uint32_t bits = look();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // With the palette's look word 29, which lacks ETC_COLOR, background_ plays no part: the
    // selected tab is the face lightened with 1.4, the others the face darkened with 0.9.
    const COLORREF base = (bits & ETC_COLOR) && background_ != kNoColour ? background_ : face;
    if (selected) return (bits & ETC_SELECTION) ? LightenColor(base, 1.4) : face;
    if ((bits & ETC_BACKTABS) || !(bits & ETC_FLAT)) return DarkenColor(base, 0.9);
    return backgroundOrFace();
}

COLORREF CEnTabCtrl::GetTabTextColor(bool selected) const {
    if (selected) return GetSysColor(COLOR_WINDOWTEXT);
    const std::uint32_t bits = look();
    const COLORREF b = (bits & (ETC_FLAT | ETC_COLOR)) && background_ != kNoColour ? background_ : GetSysColor(COLOR_BTNFACE);
    return DarkenColor(b, 0.5);
}

std::optional<CRect> CEnTabCtrl::visibleRect(CRect rect, bool& cut) const {
    cut = false;
    if (rect.right <= 0) return std::nullopt;
    if (arrows_) {
        // With arrows at 180, a tab from 150 to 210 is cut to 180 and one starting at 180 is not
        // drawn. A left edge below 0 is left as it is.
        if (rect.left >= arrows_->left) return std::nullopt;
        if (rect.right > arrows_->left) {
            rect.right = arrows_->left;
            cut = true;
        }
    }
    return rect;
}

std::string CEnTabCtrl::FitCaption(CDC& dc, const std::string& caption, int width) {
    if (dc.GetTextExtent(caption).cx <= width) return caption;
    // Whole characters (code-page bytes; a lead byte is never left without its trail byte) before "...".
    const std::string utf8 = platform::codePageToUtf8(caption);
    QString text = QString::fromStdString(utf8);
    while (!text.isEmpty()) {
        // Qt counts UTF-16 units, so a character stored as a surrogate pair is removed as two;
        // dropping half would leave an invalid string.
        text.chop(text.size() >= 2 && text.at(text.size() - 1).isLowSurrogate() ? 2 : 1);
        const std::string candidate = platform::utf8ToCodePage(text.toStdString()) + kEllipsis;
        if (dc.GetTextExtent(candidate).cx <= width) return candidate;
    }
    // Returned without fitting: a very narrow tab still gets the dots.
    return kEllipsis;
}

void CEnTabCtrl::DrawItem(CDC& dc, const TabDrawItem& item) {
    bool cut = false;
    std::optional<CRect> visible = visibleRect(item.rect, cut);
    if (!visible) return;
    CRect r = *visible;
    if (item.selected) r.bottom -= 1;
    else r.bottom += 2;

    const std::uint32_t bits = look();
    const COLORREF top = GetTabColor(item.selected);
    int depth = bitsPerPixel_ ? bitsPerPixel_ : dc.GetDeviceCaps(BITSPIXEL);
    if ((bits & ETC_GRADIENT) && depth >= kGradientMinBits) {
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        const COLORREF lowBase = (bits & ETC_COLOR) && background_ != kNoColour ? background_ : face;
        const COLORREF bottom = item.selected ? face : DarkenColor(lowBase, 0.7);
        // Bands are two rows high and the last is shortened: a height of 21 ends with a single row
        // at 20.
        const int h = r.Height();
        for (int y = 0; y < h; y += kGradientBand)
            dc.FillSolidRect(r.left, r.top + y, r.Width(), std::min(kGradientBand, h - y), mix(top, bottom, y, h));
    } else {
        dc.FillSolidRect(r.left, r.top, r.Width(), r.Height(), top);
    }

    if (item.item == kGapTab && arrows_ && r.right < arrows_->left)
        dc.FillSolidRect(r.right, 0, arrows_->left - r.right, r.bottom, GetSysColor(COLOR_BTNFACE));

    // PaintTabs raised the selected tab by 2 and 1 is given back here, so its caption sits one
    // pixel higher than the others: for a row at 2, at 4 instead of 5.
    CRect area(r.left + kCaptionInset, r.top + kCaptionInset + (item.selected ? 1 : 0), r.right - kCaptionInset, r.bottom);
    const std::string caption = CutUtf8(tabText(item.item).toStdString(), kTabCaptionMax);
    const QIcon icon = tabIcon(item.item);
    if (!icon.isNull()) {
        const QImage image = icon.pixmap(kImageSize, kImageSize).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // There is no blending: a pixel is drawn at half opacity or more, otherwise the
                // tab shows.
                if (qAlpha(p) >= 128)
                    dc.SetPixel(area.left + x, area.top + y,
                                RGB(static_cast<std::uint8_t>(qRed(p)), static_cast<std::uint8_t>(qGreen(p)),
                                    static_cast<std::uint8_t>(qBlue(p))));
            }
        area.left += kImageAdvance;
    }
    const std::string shown = FitCaption(dc, platform::utf8ToCodePage(caption), area.Width());
    // Transparent mode keeps the gradient behind the letters; TA_CENTER makes the x passed below
    // the middle of the area.
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const UINT oldAlign = dc.SetTextAlign(TA_CENTER | TA_TOP);
    const COLORREF oldColour = dc.SetTextColor(GetTabTextColor(item.selected));
    dc.TextOutA((area.left + area.right) / 2, area.top, shown);
    dc.SetTextColor(oldColour);
    dc.SetTextAlign(oldAlign);
    dc.SetBkMode(oldMode);
}

void CEnTabCtrl::DrawItemBorder(CDC& dc, const TabDrawItem& item) {
    bool cut = false;
    std::optional<CRect> visible = visibleRect(item.rect, cut);
    if (!visible) return;
    const CRect r = *visible;
    const COLORREF colour = GetTabColor(item.selected);
    const COLORREF light = LightenColor(colour, 1.5), shadow = DarkenColor(colour, 0.75);
    if (item.selected || (look() & ETC_BACKTABS)) {
        // Stopping 2 short ends the selected tab's left edge at the row bottom, just above the
        // main border's line.
        line(dc, r.left, r.top, r.left, item.selected ? r.bottom - 2 : r.bottom, light);
        line(dc, r.left, r.top, r.right, r.top, light);
        // A tab cut at the arrows continues behind them, so it gets no right edge.
        if (!cut) line(dc, r.right - 1, r.top + 1, r.right - 1, r.bottom, shadow);
    } else {
        line(dc, r.left, r.top, r.left, r.bottom, shadow);
        if (!cut) line(dc, r.right - 1, r.top, r.right - 1, r.bottom, shadow);
    }
}

void CEnTabCtrl::DrawMainBorder(CDC& dc, const TabDrawItem& item) {
    const COLORREF c = GetTabColor(false);
    Draw3dRect(dc, item.rect, LightenColor(c, 1.5), DarkenColor(c, 0.75));
}

}  // namespace partivona
