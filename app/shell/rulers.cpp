/*
 * Computes, draws and operates the rulers beside a score view. Free functions turn document, zoom
 * and scroll position into a RulerGeometry, find the marker under the mouse and move the margins;
 * CRulerBar keeps the last geometry and feeds it to them. Painting, hit testing and dropping read
 * that stored copy, so it must be refreshed after the view or document changes, as OnIdleUpdate,
 * Repaint and SetScrollPos do. A drag goes from hover to press to release, and a press takes only
 * a marker that a mouse move has made hot. The guide has its own path, which repaints just the
 * strips it leaves and enters.
 */
#include "app/shell/rulers.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include <QMouseEvent>
#include <QPaintEvent>

#include "app/shell/app_context.h"
#include "app/shell/controls/control_paint.h"
#include "app/shell/dravel_app.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_page.h"
#include "platform/gdi/dc.h"
#include "platform/ui/resource_bundle.h"
#include "platform/ui/sys_colors.h"

namespace partivona {

namespace {

using platform::ui::GetSysColor;

// Across the ruler (pixels from its outer edge).
constexpr int kStripEnd = 15;        // the paper strip's outline
constexpr int kStripOutside = 16;    // the highlight just outside it
constexpr int kMarginTop = 2;        // the white margin area
constexpr int kMarginBottom = 14;
constexpr int kLongTick = 10;        // ticks end at kStripEnd
constexpr int kMidTick = 13;
constexpr int kShortTick = 14;
constexpr int kGuideFrom = 4;
constexpr int kGuideTo = 17;
constexpr int kZoneFrom = 2;         // hot zones across the ruler, inclusive
constexpr int kZoneTo = 15;
constexpr int kZoneLength = 3;       // pixels along the ruler
constexpr int kTopZoneBefore = 2;    // the top zone starts this far before the margin line, the left one 1
constexpr int kLeftZoneBefore = 1;
constexpr int kTopAcross = 3;        // the top ruler draws this far from its edge
constexpr int kLeftClampBand = 18;   // the left ruler's paper ends above the view's scroll band
constexpr int kFirstLabelTick = 5;   // the left ruler's ticks start below this
constexpr double kMinUnitPixels = 2.8;
constexpr int kMarginGap = 200;      // logical units kept between the two margins
constexpr int kFontHeight = -12;
constexpr int kColorWindowFrame = 6;  // black in every palette
const COLORREF kGuideColour = RGB(255, 0, 0);

constexpr long long kMaxPixels = 1 << 30;  // page lengths from a file stay far from the int range
constexpr int kLabelSlack = 64;              // a label reaches this far from its tick

// Logical units to pixels. The product is formed in long long before the clamp, so a huge length
// can't overflow int; 2100 units at 50 percent give 1050.
int zoomed(long long value, int zoom) { return static_cast<int>(std::clamp(value * zoom / 100, -kMaxPixels, kMaxPixels)); }

// A margin move as the page's setters take it (both signs representable).
short clampShort(long long value) {
    // The range is symmetric, -32767 to 32767, because the right margin's move is negated
    // afterwards and -32768 has no positive counterpart in a short.
    constexpr long long kLimit = std::numeric_limits<short>::max();
    return static_cast<short>(std::clamp(value, -kLimit, kLimit));
}

// Where a page's paper begins across the view: pages side by side stand in columns, each page's
// rectangle carrying its column's offset.
long long pageColumn(CKvDoc& doc, CKvPage& page) {
    return CKvCtrlTool::m_fIsMultiPage ? doc.GetPageScreenPos(&page).left : 0;
}

// The margin a marker moves: its line on the page's paper in logical units, and the move of that line by d.
long long marginLine(CKvDoc& doc, CKvPage& page, bool top, int marker) {
    const CRect& r = page.m_rcPage;
    // Taking the column off makes the line relative to its own paper: a left edge at 3200 in a
    // column starting at 3000 gives 200. ComputeRulerGeometry adds the column to the origin
    // instead.
    if (top) return (marker == 0 ? r.left : r.right) - pageColumn(doc, page);
    return marker == 0 ? r.top : r.bottom;
}

// d is a move of the line, not a new margin width; positive means right or down.
void moveMarginLine(CKvPage& page, bool top, int marker, long long d) {
    const short by = clampShort(d);
    if (top) {
        if (marker == 0) page.SetLeftMargin(by);
        else page.SetRightMargin(static_cast<short>(-by));  // the right margin grows as its line moves left
    } else {
        if (marker == 0) page.SetTopMargin(by);
        else page.SetDownMargin(by);
    }
}

// Lines and texts along/across: the left ruler exchanges x and y.
struct Axes {
    CDC& dc;
    bool top;
    int across;
    // With across 3 on the top ruler, the point (100, 10) lands at x 100, y 13; with across 0 on
    // the left ruler it lands at x 10, y 100.
    void move(int a, int b) const { top ? dc.MoveTo(a, b + across) : dc.MoveTo(b + across, a); }
    void line(int a, int b) const { top ? dc.LineTo(a, b + across) : dc.LineTo(b + across, a); }
    void segment(int a0, int b0, int a1, int b1) const {
        move(a0, b0);
        line(a1, b1);
    }
};

}  // namespace

// ---- geometry and limits -----------------------------------------------------------------------------------

RulerGeometry ComputeRulerGeometry(CKvDoc& doc, const RulerInputs& in) {
    RulerGeometry g;
    const CKvFileInfo* info = doc.m_pFileInfo;
    // All zeros: the paper length of 0 also keeps RulerMarkerAt from finding a marker.
    if (!info) return g;
    const int z = in.zoom;
    g.origin = in.pageOrigin - in.scroll;
    const long long paper = in.top ? static_cast<long long>(info->leftMargin_) + info->usableWidth_ + info->rightMargin_
                                   : static_cast<long long>(info->topMargin_) + info->usableHeight_ + info->bottomMargin_;
    g.paperLength = zoomed(paper, z);
    const short pages = doc.GetPageNum();
    // The current page number can lie outside the document's pages; the file's default margins
    // then stand in for the page's lines.
    CKvPage* page = doc.m_nCurPage >= 0 && doc.m_nCurPage < pages ? doc.GetPage(doc.m_nCurPage) : nullptr;
    if (page) {
        if (in.top) g.origin += zoomed(pageColumn(doc, *page), z);
        g.firstMargin = zoomed(marginLine(doc, *page, in.top, 0), z);
        g.secondMargin = zoomed(marginLine(doc, *page, in.top, 1), z);
    } else {
        g.firstMargin = zoomed(in.top ? info->leftMargin_ : info->topMargin_, z);
        // The default second margin is a width, so it is taken from the far edge: paper 2970 with
        // a bottom margin of 200 at 50 percent gives 1485 - 100 = 1385.
        g.secondMargin = g.paperLength - zoomed(in.top ? info->rightMargin_ : info->bottomMargin_, z);
    }
    if (!in.top) {
        // The limit is measured from the paper's edge like the margins, hence the origin taken
        // off: height 600 and origin -100 give 600 - 18 + 100 = 682. The first margin is not
        // limited, so it can end up past the second, and the paper length can fall to zero or
        // below; drawBody and RulerMarkerAt test for these.
        const int limit = in.clientHeight - kLeftClampBand - g.origin;
        g.secondMargin = std::min(g.secondMargin, limit);
        g.paperLength = std::min(g.paperLength, limit);
    }
    return g;
}

RulerScale ComputeRulerScale(int unitMode, int zoom, int dpiAlong, int dpiVertical) {
    // At 100 percent and 96 dpi a tenth of an inch is 9.6 pixels and a millimetre about 3.78.
    // Millimetres use the vertical resolution on both rulers.
    RulerScale s;
    s.pixelsPerUnit = unitMode == kRulerTenthInches ? zoom * static_cast<double>(dpiAlong) / 1000.0
                                                    : zoom * static_cast<double>(dpiVertical) / 2540.0;
    // Without a positive unit there is no scale (and no doubling could reach one).
    if (!(s.pixelsPerUnit > 0)) return RulerScale{0, 1};
    // Millimetres at 50 percent and 96 dpi start at about 1.89 pixels; one doubling gives 3.78
    // with multiplier 2, so a tick then stands for two millimetres.
    while (s.pixelsPerUnit < kMinUnitPixels) {
        s.pixelsPerUnit *= 2;
        s.multiplier *= 2;
    }
    return s;
}

int RulerMarkerAt(bool top, const RulerGeometry& g, int shift, CPoint point) {
    const int a = top ? point.x : point.y;
    const int b = top ? point.y : point.x;
    if (g.paperLength <= 0 || b < kZoneFrom || b > kZoneTo) return -1;
    const int before = top ? kTopZoneBefore : kLeftZoneBefore;
    for (int marker = 0; marker < 2; ++marker) {
        const int line = shift + g.origin + (marker == 0 ? g.firstMargin : g.secondMargin);
        // For a line at 50 the zone is 48 to 50 on the top ruler and 49 to 51 on the left one.
        // Where the two zones overlap, the first marker wins.
        if (a >= line - before && a < line - before + kZoneLength) return marker;
    }
    return -1;
}

// The limits are strict. At 50 percent the gap is 100 pixels, so with margins at 100 and 900 on
// paper of 1000 the first may land at 1 to 799 and the second at 201 to 999.
bool MarginDropAllowed(int marker, const RulerGeometry& g, int delta, int zoom) {
    const int gap = kMarginGap * zoom / 100;
    if (marker == 0) {
        const int moved = g.firstMargin + delta;
        return moved > 0 && moved < g.paperLength && moved < g.secondMargin - gap;
    }
    const int moved = g.secondMargin + delta;
    return g.firstMargin < moved - gap && moved < g.paperLength;
}

bool MoveRulerMargin(CKvDoc& doc, bool top, int marker, int delta, int zoom, bool allPages) {
    const short pages = doc.GetPageNum();
    const short current = doc.m_nCurPage;
    // Checked before anything is touched: zoom is a divisor below, and a failed call must leave
    // the selection and the undo state alone.
    if (zoom <= 0 || current < 0 || current >= pages || !doc.GetPage(current)) return false;
    doc.ResetBackup();
    doc.RemoveAllSelRect(1, 0);
    // Pixels back to logical units, the fraction dropped: 30 pixels at 150 percent are 20 units,
    // while 1 pixel at 400 percent is 0.
    const long long d = static_cast<long long>(delta) * 100 / zoom;
    if (allPages) {
        doc.ObjectBackup(1);
        // The target is fixed before the loop moves the current page, and is a position rather
        // than a distance. With a target of 250, a page whose line is at 200 moves by 50 and one
        // at 280 by -30, so the pages end up aligned even if they differed before.
        const long long target = marginLine(doc, *doc.GetPage(current)->GetCurBackupObj(), top, marker) + d;
        for (short i = current; i < pages; ++i) {
            CKvPage* page = doc.GetPage(i) ? doc.GetPage(i)->GetCurBackupObj() : nullptr;
            if (page) moveMarginLine(*page, top, marker, target - marginLine(doc, *page, top, marker));
        }
    } else {
        CKvPage* page = doc.GetPage(current);
        // The snapshot comes first, so that GetCurBackupObj is asked for the object to change only
        // once the undo point exists.
        page->ObjectBackup(1);
        moveMarginLine(*page->GetCurBackupObj(), top, marker, d);
    }
    return true;
}

bool GuideOnPaper(const RulerGeometry& g, int position) {
    // Both ends count: origin 10 and length 100 accept 11 to 111.
    return position >= g.origin + 1 && position <= g.origin + g.paperLength + 1;
}

// ---- drawing ------------------------------------------------------------------------------------------------

namespace {

struct RulerPens {
    CPen highlight, shadow, frame, face, text;
    CBrush white;
    RulerPens() {
        // Width 0 is GDI's one-pixel pen.
        highlight.CreatePen(PS_SOLID, 0, GetSysColor(platform::ui::COLOR_BTNHIGHLIGHT));
        shadow.CreatePen(PS_SOLID, 0, GetSysColor(platform::ui::COLOR_BTNSHADOW));
        frame.CreatePen(PS_SOLID, 0, GetSysColor(kColorWindowFrame));
        face.CreatePen(PS_SOLID, 0, GetSysColor(platform::ui::COLOR_BTNFACE));
        text.CreatePen(PS_SOLID, 0, GetSysColor(platform::ui::COLOR_WINDOWTEXT));
        white.CreateSolidBrush(kWhite);
    }
};

void drawBody(const Axes& ax, const RulerPaint& p, const RulerPens& pens) {
    CDC& dc = ax.dc;
    const RulerGeometry& g = p.geometry;
    // A first edge that is scrolled out is pinned to the view's start: origin -130 with shift 21
    // starts at 21, not -109. The far end is not limited here.
    const int start = std::max(g.origin, 0) + p.shift;
    const int end = g.origin + g.paperLength + p.shift;
    dc.SelectObject(&pens.shadow);
    ax.move(start, kStripEnd);
    ax.line(start, 0);
    ax.line(end, 0);
    ax.line(end, kStripOutside);
    dc.SelectObject(&pens.highlight);
    ax.move(start + 1, kStripEnd);
    ax.line(start + 1, 1);
    ax.line(end - 1, 1);
    ax.segment(start, kStripOutside, end + 1, kStripOutside);
    // Only the left ruler's second margin is cut to the window height, so only there can the white
    // area vanish between the two lines.
    if (!p.top && g.firstMargin >= g.secondMargin) return;
    const int first = g.origin + g.firstMargin + p.shift;
    const int second = g.origin + g.secondMargin + p.shift;
    CRect area = p.top ? CRect(first, kMarginTop + p.across, second, kMarginBottom + p.across)
                       : CRect(kMarginTop + p.across, first, kMarginBottom + p.across, second);
    dc.FillRect(&area, pens.white);
    dc.SelectObject(&pens.frame);
    ax.segment(first, kMarginTop, first, kMarginBottom);
    dc.SelectObject(&pens.highlight);
    ax.segment(second, kMarginTop, second, kMarginBottom);
}

void drawScale(const Axes& ax, const RulerPaint& p, const RulerPens& pens, const LOGFONTA& logFont) {
    const double d = p.scale.pixelsPerUnit;
    // A zero unit means there is no scale; it would also be the divisor below.
    if (!(d > 0)) return;
    CDC& dc = ax.dc;
    const RulerGeometry& g = p.geometry;
    LOGFONTA lf = logFont;
    lf.lfHeight = kFontHeight;
    CFont font;
    font.CreateFontIndirect(&lf);
    dc.SelectObject(&font);
    TEXTMETRICA metrics{};
    dc.GetTextMetrics(&metrics);
    const int textHeight = metrics.tmHeight;
    dc.SetTextColor(GetSysColor(platform::ui::COLOR_WINDOWTEXT));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(p.top ? TA_RIGHT | TA_TOP : TA_RIGHT | TA_BOTTOM);
    dc.SelectObject(&pens.text);
    const int ticks = static_cast<int>(g.paperLength / d);
    // On the left ruler the first tick is the next one past the scroll position: at 4 pixels per
    // unit and scroll 200 it is tick 51.
    int first = p.top ? 0 : static_cast<int>(p.scroll / d) + 1;
    const int last = p.top ? ticks + 2 : ticks + 1;
    // Ticks before the ruler's start or past its end draw nothing that shows: a long page is not walked.
    first = std::max(first, static_cast<int>((-g.origin - p.shift - kLabelSlack) / d));
    for (int i = std::max(first, 0); i < last; ++i) {
        // Each position is multiplied out from the tick number instead of added up, so the
        // rounding error stays below one pixel along the whole ruler.
        const int at = static_cast<int>(i * d);
        if (!p.top && g.origin + at <= kFirstLabelTick) continue;
        const int a = g.origin + at + p.shift;
        // Positions only grow with i, so nothing after this tick can show either.
        if (a > p.extent + kLabelSlack) break;
        if (i % 10 == 0) {
            ax.segment(a, kLongTick, a, kStripEnd);
            char label[16];
            // Ten ticks make one labelled step, so the numbers are centimetres or inches: tick 30
            // reads 3, or 6 when the multiplier is 2.
            const int n = std::snprintf(label, sizeof label, "%d", i * p.scale.multiplier / 10);
            // Right alignment ends the number just before its tick, and the text height taken off
            // puts its lower edge at the strip's end. The left ruler drops a label whose tick is
            // within one text height of the scroll position.
            if (p.top) dc.TextOutA(a - 1, kStripEnd - textHeight + p.across, label, n);
            else if (at - p.scroll - textHeight > 0) dc.TextOutA(kStripEnd + p.across, a, label, n);
        } else {
            ax.segment(a, i % 5 == 0 ? kMidTick : kShortTick, a, kStripEnd);
        }
    }
}

}  // namespace

void DrawRuler(CDC& dc, const RulerPaint& p, const LOGFONTA& font) {
    if (!p.hasView) return;
    const int saved = dc.SaveDC();
    const RulerPens pens;
    const Axes ax{dc, p.top, p.across};
    drawBody(ax, p, pens);
    drawScale(ax, p, pens, font);
    if (p.geometry.origin < 0) {
        // The paper's first edge is out of view: a short line marks the view's edge.
        dc.SelectObject(&pens.shadow);
        ax.segment(p.shift, kMarginTop, p.shift, kStripEnd);
    }
    // Puts the DC's former pens back before pens, declared above, is destroyed.
    dc.RestoreDC(saved);
}

void DrawRulerGuide(CDC& dc, const RulerPaint& p, int position) {
    if (!p.hasView || !GuideOnPaper(p.geometry, position)) return;
    const int saved = dc.SaveDC();
    const CPen pen(PS_SOLID, 1, kGuideColour);
    dc.SelectObject(&pen);
    // Over white this mode gives the pen's red, over black its complement, cyan, so the guide
    // stays visible on ticks and labels. Drawing it twice on the same pixels would remove it.
    dc.SetROP2(R2_NOTXORPEN);
    const Axes ax{dc, p.top, p.across};
    ax.segment(position + p.shift, kGuideFrom, position + p.shift, kGuideTo);
    dc.RestoreDC(saved);
}

// ---- the bar --------------------------------------------------------------------------------------------------

CRulerBar::CRulerBar(bool top, CChildFrame& frame) : QWidget(&frame), top_(top), frame_(frame) {
    setObjectName(top ? QStringLiteral("25012-top") : QStringLiteral("25012-left"));
    // Without tracking Qt reports moves only while a button is down, and a marker could not become
    // hot before the press.
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
    // Qt no longer clears the background, so paintEvent has to cover the whole exposed area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    CDravelApp* app = appContext().app;
    if (app) font_ = app->guiFont;
    font_.lfHeight = kFontHeight;
}

CRulerBar::~CRulerBar() = default;

QSize CRulerBar::sizeHint() const { return {kRulerThickness, kRulerThickness}; }

CDravelView* CRulerBar::view() const { return frame_.GetScoreView(); }

RulerPaint CRulerBar::paintState() const {
    RulerPaint p;
    p.top = top_;
    p.geometry = geometry_;
    const CDravelApp* app = appContext().app;
    // Without an application object the scale assumes 96 dpi.
    const int dpiX = app ? app->displayDpiX : 96;
    const int dpiY = app ? app->displayDpiY : 96;
    p.scale = ComputeRulerScale(unitMode_, zoom_, top_ ? dpiX : dpiY, dpiY);
    p.shift = shift_;
    p.across = top_ ? kTopAcross : 0;
    p.scroll = scrollOffset_;
    // The left ruler draws nothing but background until the frame has a top ruler too.
    p.hasView = view() != nullptr && (top_ || frame_.topRuler() != nullptr);
    p.extent = top_ ? width() : height();
    return p;
}

// False also stands for a missing view, scroll bar or document; the stored values then stay as
// they were.
bool CRulerBar::refreshGeometry() {
    CDravelView* v = view();
    if (!v || !v->scrollBar(top_ ? Qt::Horizontal : Qt::Vertical) || !v->GetDocument()) return false;
    // Both positions are in the frame's coordinates, so their difference is the view's start
    // inside this ruler: a view at x 21 and a ruler at x 0 give 21. mapTo needs the frame to be an
    // ancestor of the view.
    const QPoint corner = v->mapTo(&frame_, QPoint(0, 0));
    const int shift = top_ ? corner.x() - x() : corner.y() - y();
    const CRect offset = top_ ? CRect(shift, kTopAcross, width() + 5, height()) : CRect(0, shift, 0, shift);
    const ViewMapping& map = v->mapping();
    const int scroll = top_ ? map.scrollX : map.scrollY;
    RulerInputs in;
    in.top = top_;
    in.pageOrigin = top_ ? map.originX : map.originY;
    in.scroll = scroll;
    in.zoom = zoom_;
    in.clientHeight = v->height();
    const RulerGeometry g = ComputeRulerGeometry(v->GetDocument()->engine(), in);
    // The offset of the top ruler carries its width and height, so a resize counts as a change
    // there even when the geometry is equal.
    const bool changed = g != geometry_ || offset != drawOffset_ || scroll != scrollOffset_;
    geometry_ = g;
    drawOffset_ = offset;
    shift_ = shift;
    scrollOffset_ = scroll;
    return changed;
}

void CRulerBar::fullRepaint() {
    ++repaintRequests_;
    // With the region emptied, the coming paint covers more than the guide's strips, and
    // paintEvent therefore forgets the guide.
    guideRegion_ = QRegion();
    update();
}

void CRulerBar::OnIdleUpdate() {
    if (refreshGeometry()) fullRepaint();
}

void CRulerBar::Repaint() {
    // Repaints whatever the result, because a new unit mode changes the scale without changing the
    // geometry that refreshGeometry compares.
    refreshGeometry();
    fullRepaint();
}

void CRulerBar::SetScrollPos(int position) {
    // Holds only if there is no view to ask; otherwise refreshGeometry replaces it with the view's
    // own scroll position.
    scrollOffset_ = position;
    // Scrolling by the difference shows what a repaint at the new offset shows.
    refreshGeometry();
    fullRepaint();
}

QRect CRulerBar::guideBand(int position) const {
    const int a = position + shift_;
    return top_ ? QRect(a, 0, 1, height()) : QRect(0, a, width(), 1);
}

void CRulerBar::MoveMarker(int position) {
    // The left ruler's positions arrive 22 pixels too far down: 122 means 100 in the view.
    const int at = top_ ? position : position - kLeftRulerPointerShift;
    if (at == guide_) return;
    // Only the old and the new column are drawn again; the paint draws the guide where it is now.
    QRegion band;
    if (guide_ >= 0 && GuideOnPaper(geometry_, guide_)) band += guideBand(guide_);
    guide_ = at;
    if (GuideOnPaper(geometry_, guide_)) band += guideBand(guide_);
    if (band.isEmpty()) return;
    // Qt can merge several updates into one paint, so the strips add up until paintEvent compares
    // them with what it was asked to draw.
    guideRegion_ += band;
    update(band);
}

void CRulerBar::paintEvent(QPaintEvent* event) {
    // A paint of anything but the guide's columns forgets the guide.
    if (!(event->region() - guideRegion_).isEmpty()) guide_ = -1;
    guideRegion_ = QRegion();
    const RulerPaint p = paintState();
    PaintThroughDC(*this, GetSysColor(platform::ui::COLOR_BTNFACE), [&](CDC& dc) {
        DrawRuler(dc, p, font_);
        // Drawn last, over a freshly painted ruler: the inverting pen must meet the plain ruler
        // and not an earlier guide.
        if (guide_ >= 0) DrawRulerGuide(dc, p, guide_);
    });
}

void CRulerBar::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->buttons() & Qt::LeftButton) {
        mouseX_ = at.x();
        mouseY_ = at.y();
    }
    const int found = RulerMarkerAt(top_, geometry_, shift_, CPoint(at.x(), at.y()));
    // Also keeps the cursor and the hot state, so a drag survives the pointer leaving the hot zone
    // or crossing the other marker.
    if (dragging_) return;  // the marker being dragged stays the one taken
    if (found >= 0) {
        markerHot_ = true;
        marker_ = found;
        const platform::ui::ResourceBundle* bundle = appContext().resources.get();
        // A missing bundle or cursor leaves the optional empty, and Qt's resize cursor for the
        // axis is used.
        const auto cursor = bundle ? bundle->cursor(top_ ? kCursorTopMarker : kCursorLeftMarker) : std::nullopt;
        setCursor(cursor ? *cursor : QCursor(top_ ? Qt::SizeHorCursor : Qt::SizeVerCursor));
    } else {
        markerHot_ = false;
        marker_ = 0;
        setCursor(Qt::ArrowCursor);
    }
}

void CRulerBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The widget holds the mouse until the release (Qt's implicit grab).
    const QPoint at = event->position().toPoint();
    mouseX_ = at.x();
    mouseY_ = at.y();
    // The press trusts the last move's hit test, and marker_ still names the marker found then.
    if (markerHot_) {
        dragging_ = true;
        dragStartX_ = at.x();
        dragStartY_ = at.y();
    }
}

void CRulerBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const bool wasDragging = dragging_;
    // Cleared before the early return below, so a left release ends the drag in either case.
    dragging_ = false;
    if (!markerHot_) return;
    const QPoint at = event->position().toPoint();
    // Only the difference counts, so the ruler's shift against the view cancels out.
    const int delta = top_ ? at.x() - dragStartX_ : at.y() - dragStartY_;
    CDravelView* v = view();
    CDravelDoc* doc = v ? v->GetDocument() : nullptr;
    // A click without a move changes nothing and leaves no undo step.
    if (wasDragging && delta != 0 && doc && MarginDropAllowed(marker_, geometry_, delta, zoom_)) {
        const bool allPages = (event->modifiers() & Qt::AltModifier) != 0;
        if (MoveRulerMargin(doc->engine(), top_, marker_, delta, zoom_, allPages)) {
            v->InvalidateAll();
            // Takes in the moved margin at once; the next hit test and drop check would otherwise
            // use the old lines.
            Repaint();
        }
    }
    // The marker goes cold after a release even if the pointer is still on it; the next mouse move
    // makes it hot again.
    markerHot_ = false;
    marker_ = 0;
    setCursor(Qt::ArrowCursor);
}

void CRulerBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The pens follow the system colours; they are made for each paint, so a repaint is enough.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) fullRepaint();
}

std::unique_ptr<ViewRuler> makeRulerBar(CChildFrame& frame, bool top) {
    if (top) return std::make_unique<CRulerTopBar>(frame);
    return std::make_unique<CRulerLeftBar>(frame);
}

}  // namespace partivona
