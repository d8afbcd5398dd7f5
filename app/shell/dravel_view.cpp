// The score view's life, layout, zoom, drawing and idle repaint.
#include "app/shell/dravel_view.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include <QMdiSubWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>

#include "app/shell/app_context.h"
#include "app/shell/doc_services.h"
#include "app/shell/dravel_app.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/image_view.h"
#include "app/shell/view_services.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_page.h"
#include "engine/render/score_view.h"
#include "platform/gdi/qt_device.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {

// The same grey twice: paintEvent fills the widget with this one and OnDraw fills the bitmap with
// kDeskRgb. The two must stay equal, or the desk around the page would differ from the strip
// outside the drawn image.
const QColor kDeskColour(0x80, 0x80, 0x80);
constexpr COLORREF kDeskRgb = RGB(0x80, 0x80, 0x80);
constexpr int kShadow = 4;             // the page's shadow, right and below
constexpr int kMinSplitRoom = 90;      // the horizontal bar keeps at least this much beside the footer
constexpr int kSplitGap = 10;          // the split lies this far right of the footer's page list
constexpr int kPageWaitMs = 50;        // how often a paint held by "ChangingPage" looks again
constexpr const char* kDrawFailedText = "An error occurred while the program was running: there are not enough resources.";

}  // namespace

// The edit controller and the footer come from optional factories, so either pointer may stay null
// and the methods below test them before use. ready_ starts from the document's flag, which lets a
// view opened on a finished score draw at once; otherwise SetReady turns it on later.
CDravelView::CDravelView(CDravelDoc* doc, QWidget* parent) : QWidget(parent), doc_(doc) {
    // Qt no longer clears the background, so paintEvent has to cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    hbar_ = new QScrollBar(Qt::Horizontal, this);
    hbar_->setObjectName(QString::number(kHorzScrollBarId));
    vbar_ = new QScrollBar(Qt::Vertical, this);
    vbar_->setObjectName(QString::number(kVertScrollBarId));
    sizeBox_ = new QWidget(this);
    sizeBox_->setObjectName(QString::number(kSizeBoxId));
    sizeBox_->setAutoFillBackground(true);
    sizeBox_->setEnabled(false);
    for (QScrollBar* bar : {hbar_, vbar_}) {
        bar->setRange(0, 0);
        bar->setFocusPolicy(Qt::NoFocus);
        // Value changes reach OnScroll as thumb tracking. SetScrollRanges and setBarPositions
        // block the bars' signals, so positions set from code do not come back through here.
        QObject::connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
            OnScroll(bar->orientation(), ScrollCode::ThumbTrack, value);
        });
        // A press on a bar gives the view the focus.
        QObject::connect(bar, &QScrollBar::sliderPressed, this, [this] { setFocus(); });
    }

    caretBlink_.setInterval(kCaretBlinkMs);
    QObject::connect(&caretBlink_, &QTimer::timeout, this, [this] {
        // The phase flips even while the caret is hidden; only the repaint depends on visibility.
        caretBlinkOn_ = !caretBlinkOn_;
        if (caretVisible()) updateCaretArea();
    });
    QObject::connect(&autoSave_, &QTimer::timeout, this, [this] { OnAutoSaveTimer(); });
    pageWait_.setSingleShot(true);
    pageWait_.setInterval(kPageWaitMs);
    // Single-shot, so it re-arms itself for as long as the event is unset. A null event counts as
    // set.
    QObject::connect(&pageWait_, &QTimer::timeout, this, [this] {
        const ManualResetEvent* changing = appContext().changingPage.get();
        if (!changing || changing->isSet()) {
            waitingForPages_ = false;
            update();
        } else {
            pageWait_.start();
        }
    });

    if (doc_) {
        doc_->AddView(this);
        ready_ = doc_->fileBlocks().scoreReady;
    }
    if (const auto& make = docServices().makeEditController) edit_ = make(*this);
    if (const auto& make = docServices().view.makeFooter) footer_ = make(*this);
    if (footer_ && footer_->widget()) {
        footer_->widget()->setParent(this);
        footer_->widget()->setObjectName(QString::number(kFooterId));
    }
    registerCommands();
    syncAutoSaveTimer();
}

// Takes back what the constructor registered. The shared current-view pointer is cleared only if
// it still names this view, so another view that has become current keeps its place.
CDravelView::~CDravelView() {
    autoSave_.stop();
    if (doc_) doc_->RemoveView(this);
    if (appContext().pCurScoreView == this) appContext().pCurScoreView = nullptr;
}

// The repaint is asked in both directions: when the view stops being ready, hasScore() turns false
// and the next drawPage drops the old image.
void CDravelView::SetReady(bool ready) {
    ready_ = ready;
    if (ready_) UpdateScrollSizes(false, false);
    InvalidateAll();
}

// A score with no pages still counts, unless recognition is running: with 0 pages and the busy
// hook absent or returning false, the result is true.
bool CDravelView::hasScore() const {
    if (!doc_ || !ready_ || !doc_->fileBlocks().scoreReady) return false;
    const auto& busy = docServices().view.recognitionBusy;
    return doc_->engine().GetPageNum() > 0 || !(busy && busy());
}

// A size of 0 means that no page size is known. UpdateScrollSizes and the fit-width branch of
// resizeEvent test for it before they calculate.
void CDravelView::refreshPageSize() {
    pageWidth_ = 0;
    pageHeight_ = 0;
    if (!doc_ || !doc_->engine().m_pFileInfo) return;
    const CSize size = doc_->engine().GetOnePageScreenSize();
    pageWidth_ = std::max(0, static_cast<int>(size.cx));
    pageHeight_ = std::max(0, static_cast<int>(size.cy));
}

CPoint CDravelView::ClampToPage(CPoint page) const { return partivona::ClampToPage(page, pageWidth_, pageHeight_); }

// The client area without the scroll bars' band on the right and at the bottom, never negative
// even in a tiny window. Bitmap and image have this size, while centring and scroll pages use the
// full width() and height().
CRect CDravelView::viewRect() const {
    return CRect(0, 0, std::max(0, width() - kScrollBand), std::max(0, height() - kScrollBand));
}

QScrollBar* CDravelView::scrollBar(Qt::Orientation orientation) const {
    return orientation == Qt::Horizontal ? hbar_ : vbar_;
}

// Whole bitmap pixels for one widget pixel, rounded to the nearest: a ratio of 1.25 gives 1 and
// 1.5 gives 2. Each bitmap, DC and image here must use this same value, or the drawing would not
// line up on screen.
int CDravelView::deviceScale() const { return std::max(1, static_cast<int>(std::lround(devicePixelRatioF()))); }

// ---- layout and scroll sizes -------------------------------------------------------------------------------

void CDravelView::LayoutChildControls() {
    const int w = width();
    const int h = height();
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires. At
    // width 400 the split may reach 310; at width 60 it becomes 0. The clamped value is stored, so
    // a narrow window loses the wider split, and resizeEvent brings it back from rememberedSplit_.
    split_ = footer_ ? std::clamp(split_, 0, std::max(0, w - kMinSplitRoom)) : 0;
    vbar_->setGeometry(w - kScrollBand, 0, kScrollBand, std::max(0, h - kScrollBand));
    sizeBox_->setGeometry(w - kScrollBand, h - kScrollBand, kScrollBand, kScrollBand);
    hbar_->setGeometry(split_, h - kScrollBand, std::max(0, w - kScrollBand - split_), kScrollBand);
    if (footer_ && footer_->widget()) footer_->widget()->setGeometry(0, h - kScrollBand, split_, kScrollBand);
}

void CDravelView::SetSplitPosition(int x) {
    split_ = x;
    LayoutChildControls();
}

// Recomputes page size, origin and bar ranges in that order, since each needs the one before, then
// pulls back scroll positions that lie past the new maximum. Without a page size the old ranges
// stay. The bars' own values are not set here; callers that changed the scroll position follow
// with setBarPositions.
void CDravelView::UpdateScrollSizes(bool forceRepaint, bool repaint) {
    refreshPageSize();
    if (pageWidth_ == 0 || pageHeight_ == 0) return;
    // The origin the next draw takes (centred in a window wider or taller than the page).
    map_.originX = CentredOrigin(width(), ZoomedLength(pageWidth_, map_.zoom));
    map_.originY = CentredOrigin(height(), ZoomedLength(pageHeight_, map_.zoom));
    SetScrollRanges(ScrollExtent(pageWidth_, map_.zoom, map_.originX), ScrollExtent(pageHeight_, map_.zoom, map_.originY));
    bool changed = false;
    for (QScrollBar* bar : {hbar_, vbar_}) {
        const Qt::Orientation axis = bar->orientation();
        int& position = axis == Qt::Horizontal ? map_.scrollX : map_.scrollY;
        if (position <= bar->maximum()) continue;
        changed = true;
        ScrollTo(axis, bar->maximum());
        // The reference points into map_, so it shows whatever ScrollTo changed. This line makes
        // the limit hold even if the position is still too large.
        if (position > bar->maximum()) position = bar->maximum();
    }
    if (repaint && (forceRepaint || changed)) InvalidateAll();
}

void CDravelView::SetScrollRanges(int extentX, int extentY) {
    if (printing_) return;
    extentX_ = extentX;
    extentY_ = extentY;
    // setRange can clamp a bar's value and emit valueChanged, which would start a scroll in the
    // middle of the update.
    const QSignalBlocker hold(hbar_);
    const QSignalBlocker holdV(vbar_);
    const int pageX = std::max(1, width());
    const int pageY = std::max(1, height());
    hbar_->setRange(0, ScrollLimit(extentX, pageX));
    hbar_->setPageStep(pageX);
    // An arrow click moves an eighth of the window, 100 pixels at a width of 800, and at least 1.
    hbar_->setSingleStep(std::max(1, pageX / 8));
    vbar_->setRange(0, ScrollLimit(extentY, pageY));
    vbar_->setPageStep(pageY);
    vbar_->setSingleStep(std::max(1, pageY / 8));
}

// The ranges must be up to date first, because setValue clamps to them.
void CDravelView::setBarPositions() {
    const QSignalBlocker hold(hbar_);
    const QSignalBlocker holdV(vbar_);
    hbar_->setValue(map_.scrollX);
    vbar_->setValue(map_.scrollY);
}

// ---- zoom --------------------------------------------------------------------------------------------------

void CDravelView::SetZoom(int value) {
    if (!ready_) return;
    if (edit_) edit_->EndInPlaceEdit();
    if (!ApplyZoomRequest(zoomOptions_, value)) return;
    refreshPageSize();
    // Fit width without a page width (a damaged file) keeps the zoom.
    applyZoom(zoomOptions_.fitWidth ? FitWidthZoomOnCommand(width(), pageWidth_, map_.zoom) : zoomOptions_.percent);
}

// Moves the edit controller, the rulers and the map to the new zoom together, then rebuilds the
// scroll sizes and asks for a full redraw. The engine's layout is marked as changed only when the
// zoom really differs.
void CDravelView::applyZoom(int newZoom) {
    // map_.zoom divides the next ratio, so 0 must not be stored.
    newZoom = std::max(newZoom, 1);
    const int oldZoom = map_.zoom;
    if (newZoom != oldZoom && doc_) engineOps().SetLayoutChanged(doc_->engine());
    if (edit_ && edit_->GetZoom() != newZoom) {
        edit_->EndInPlaceEdit();
        edit_->SetZoom(newZoom);
    }
    for (ViewRuler* ruler : {topRuler_, leftRuler_})
        if (ruler) {
            ruler->SetZoom(newZoom);
            ruler->Repaint();
        }
    // Scaling the scroll position keeps about the same part of the page at the window's corner:
    // from 100 to 150 percent, a scrollX of 200 becomes 300.
    const double ratio = static_cast<double>(newZoom) / oldZoom;
    map_.zoom = newZoom;
    map_.scrollX = static_cast<int>(map_.scrollX * ratio);
    map_.scrollY = static_cast<int>(map_.scrollY * ratio);
    // A provisional origin. UpdateScrollSizes replaces it by the centred one, so the margin
    // remains only when the page size is unknown.
    map_.originX = kPageMargin;
    map_.originY = kPageMargin;
    UpdateScrollSizes(false, true);
    setBarPositions();
    HideCaret();
    InvalidateAll();
    UpdateCaret();
    ShowCaret();    if (CImageView* image = doc_ ? doc_->imageView() : nullptr) image->OnScoreZoomChanged();
}

void CDravelView::RefreshRulers() {
    for (ViewRuler* ruler : {leftRuler_, topRuler_})
        if (ruler && ruler->IsVisible()) ruler->Repaint();
}

void CDravelView::UpdateZoomCommand(CCmdUI& ui) const {
    if (ZoomCommandChecked(ui.m_nID, map_.zoom)) ui.SetCheck(1);
}

// An id other than zoom in or zoom out is taken as the toggle. A result of 0 or less means no
// step, and a real step goes through SetZoom like a typed value.
void CDravelView::OnZoomStep(CommandId id) {
    if (!ready_) return;
    int next = 0;
    if (id == ID_ZOOM_IN) next = ZoomInStep(map_.zoom);
    else if (id == ID_ZOOM_OUT) next = ZoomOutStep(map_.zoom);
    else next = ZoomToggleStep(map_.zoom, zoomUpward_);
    if (next > 0) SetZoom(next);
}

void CDravelView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Restores the wanted split once the window is wider than it, because LayoutChildControls may
    // have cut split_ down while the window was narrow.
    if (footer_ && width() > rememberedSplit_ && rememberedSplit_ > 0) SetSplitPosition(rememberedSplit_);
    LayoutChildControls();
    if (!ready_) return;
    refreshPageSize();
    // Fit width follows the window here directly, not through applyZoom. The scroll position is
    // scaled before map_.zoom is overwritten, since the ratio needs the old zoom. No repaint is
    // asked, as Qt sends a paint after a resize.
    if (zoomOptions_.fitWidth && pageWidth_ > 0) {
        const int newZoom = FitWidthZoomOnResize(width(), pageWidth_, map_.zoom);
        for (ViewRuler* ruler : {topRuler_, leftRuler_})
            if (ruler) {
                ruler->SetZoom(newZoom);
                ruler->Repaint();
            }
        const double ratio = static_cast<double>(newZoom) / map_.zoom;
        map_.scrollX = static_cast<int>(map_.scrollX * ratio);
        map_.scrollY = static_cast<int>(map_.scrollY * ratio);
        map_.zoom = newZoom;
        if (edit_) edit_->SetZoom(newZoom);
    }
    map_.originX = kPageMargin;
    map_.originY = kPageMargin;
    UpdateScrollSizes(false, false);
    setBarPositions();
    UpdateCaret();
}

// ---- drawing -----------------------------------------------------------------------------------------------

std::unique_ptr<CDC> CDravelView::GetZoomedDC() {
    platform::gdi::QtFontEngine* fonts = appContext().fonts;
    if (!bitmap_ || !fonts || !doc_) return nullptr;
    const int s = deviceScale();
    auto dc = platform::gdi::makeImageDC(*fonts, bitmap_, doc_->m_nDisplayDpiX, doc_->m_nDisplayDpiY);
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetWindowExt(100, 100);
    dc->SetViewportExt(map_.zoom * s, map_.zoom * s);
    dc->SetViewportOrg((map_.originX - map_.scrollX) * s, (map_.originY - map_.scrollY) * s);
    return dc;
}

// Like GetZoomedDC, but one unit is one widget pixel, without zoom or scroll.
std::unique_ptr<CDC> CDravelView::GetWindowDC() {
    platform::gdi::QtFontEngine* fonts = appContext().fonts;
    if (!bitmap_ || !fonts || !doc_) return nullptr;
    const int s = deviceScale();
    const CRect view = viewRect();
    auto dc = platform::gdi::makeImageDC(*fonts, bitmap_, doc_->m_nDisplayDpiX, doc_->m_nDisplayDpiY);
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetWindowExt(1, 1);
    dc->SetViewportExt(s, s);
    dc->SetViewportOrg(-view.left * s, -view.top * s);
    return dc;
}

// Shows what was drawn into bitmap_ through the two DCs above without drawing the page again. The
// area goes into overlayDirty_, by which paintEvent knows that a plain copy of the image is
// enough.
void CDravelView::ShowWindowImage(const CRect& client) {
    if (!bitmap_) return;
    image_ = platform::gdi::imageOf(*bitmap_).copy();
    image_.setDevicePixelRatio(deviceScale());
    const QRect area = QRect(client.left, client.top, client.Width(), client.Height()).intersected(rect());
    if (area.isEmpty()) return;
    overlayDirty_ |= area;
    update(area);
}

// Draws the current page with its selection, frame and shadow into a new bitmap and copies that to
// image_, which paintEvent puts on screen. Each return after HideCaret has to call ShowCaret, so
// the two calls stay paired.
void CDravelView::OnDraw() {
    if (printing_ || !hasScore()) return;
    platform::gdi::QtFontEngine* fonts = appContext().fonts;
    if (!fonts) return;
    HideCaret();
    CKvDoc& engine = doc_->engine();
    const CRect view = viewRect();
    if (view.IsRectEmpty()) {
        ShowCaret();
        return;
    }
    refreshPageSize();
    const CRect drawing = ClientToDocRect(view);
    const int pageW = ZoomedLength(pageWidth_, map_.zoom);
    const int pageH = ZoomedLength(pageHeight_, map_.zoom);
    const int oldOriginX = map_.originX;
    const int oldOriginY = map_.originY;
    map_.originX = CentredOrigin(width(), pageW);
    map_.originY = CentredOrigin(height(), pageH);
    if (leftRuler_) leftRuler_->Repaint();

    const int s = deviceScale();
    try {
        // Counted in 64 bits so that the product cannot overflow. An oversized bitmap takes the
        // same path as a real lack of memory: 2000 by 1000 at scale 2 already needs 8,000,000
        // pixels.
        if (std::int64_t{view.Width()} * view.Height() * s * s > platform::gdi::GdiBitmap::kMaxPixels) throw std::bad_alloc();
        bitmap_ = std::make_shared<platform::gdi::GdiBitmap>(view.Width() * s, view.Height() * s, false);
        bitmap_->fill(kDeskRgb);
        auto dc = platform::gdi::makeImageDC(*fonts, bitmap_, doc_->m_nDisplayDpiX, doc_->m_nDisplayDpiY);
        dc->SetViewportOrg((map_.originX - map_.scrollX - view.left) * s, (map_.originY - view.top - map_.scrollY) * s);
        const short pages = engine.GetPageNum();
        CScoreView& renderer = doc_->renderer();
        if (pages > 0 && renderer.KvOpen(dc.get(), &engine, 0, 0) == 1) {
            // The renderer takes the zoom as a short; without the cap a large product would wrap
            // to a wrong or negative value.
            const auto zoom = static_cast<short>(std::min(map_.zoom * s, 0x7FFF));
            renderer.KvSetExpandTimes(100, 100, zoom, zoom);
            // The current page may lie outside the score, so it is brought into 0 to pages - 1.
            // The test for pages > 0 above keeps these bounds valid.
            const short index = std::clamp<short>(engine.m_nCurPage, 0, static_cast<short>(pages - 1));
            if (CKvPage* page = engine.GetPage(index)) renderer.KvDrawPage(*page, drawing, index);
            // The selection goes on top of the finished page, and while the renderer is still
            // open.
            if (edit_) {
                edit_->OnPageRedrawn();
                edit_->DrawSelection(*dc);
            }
            renderer.KvClose();
        }
        // The page's frame and shadow, in pixels from its corner.
        dc->SetMapMode(MM_ANISOTROPIC);
        // One unit is now one widget pixel, so the page's zoomed width and height can be used as
        // they are.
        dc->SetWindowExt(1, 1);
        dc->SetViewportExt(s, s);
        CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
        const HPEN oldPen = dc->SelectObject(pen.handle());
        const POINT frame[] = {{0, 0}, {pageW, 0}, {pageW, pageH}, {0, pageH}, {0, 0}};
        dc->Polyline(frame, 5);
        // The pen must be out of the DC before it is destroyed at the end of the block.
        dc->SelectObject(oldPen);
        // Both strips start kShadow pixels in, which gives the offset look. For a page of 600 by
        // 800 this one covers x 4 to 604 and y 800 to 804, the next one x 600 to 604 and y 4 to
        // 804.
        dc->FillSolidRect(kShadow, pageH, pageW, kShadow, RGB(0, 0, 0));
        dc->FillSolidRect(pageW, kShadow, kShadow, pageH, RGB(0, 0, 0));
        dc.reset();
        image_ = platform::gdi::imageOf(*bitmap_).copy();
        image_.setDevicePixelRatio(s);
        ++drawCount_;
    } catch (const std::bad_alloc&) {
        // With bitmap and image both gone, paintEvent shows the bare desk and the two DC getters
        // return null until a draw succeeds.
        bitmap_.reset();
        image_ = QImage();
        platform::ui::showMessageText(kDrawFailedText, platform::ui::MB_OK | platform::ui::MB_ICONSTOP);
        ShowCaret();
        return;
    }
    // Child windows were placed for the old origin, so they are moved when centring has shifted
    // the page.
    if (map_.originX != oldOriginX) ScrollChildWindows(oldOriginX, Qt::Horizontal, map_.originX);
    if (map_.originY != oldOriginY) ScrollChildWindows(oldOriginY, Qt::Vertical, map_.originY);
    ShowCaret();
}

// Chooses between three ways: copy the kept image for caret and overlay changes, hold the draw
// while pages are being replaced, or run drawPage. In each case the screen is then filled from
// image_, with the caret on top.
void CDravelView::paintEvent(QPaintEvent* event) {
    // The caret's blinking and moves repaint its pixels from the image drawn last, unless a redraw of the page
    // was asked too (the two requests come as one paint).
    const QRect kept = caretDirty_ | overlayDirty_;
    // The union is a bounding rectangle, and the paint must lie wholly inside it. A paint that
    // reaches further, such as one after the window was uncovered, draws the page anew.
    const bool caretOnly = !pageAsked_ && !image_.isNull() && !kept.isEmpty() && kept.contains(event->rect());
    caretDirty_ = QRect();
    overlayDirty_ = QRect();
    // While a worker replaces the pages, the last finished image stays and the paint comes back later.
    const ManualResetEvent* changing = appContext().changingPage.get();
    if (!caretOnly && changing && !changing->isSet()) {
        // pageAsked_ is left as it is, so a request made before the wait still counts when the
        // timer brings the paint back.
        waitingForPages_ = true;
        if (!pageWait_.isActive()) pageWait_.start();
    } else if (!caretOnly) {
        // Cleared before the draw, so that a request raised while drawing survives for the next
        // paint.
        pageAsked_ = false;
        drawPage();
    }
    QPainter painter(this);
    const CRect view = viewRect();
    painter.fillRect(rect(), kDeskColour);
    if (!image_.isNull()) painter.drawImage(QPoint(view.left, view.top), image_);
    if (caretVisible() && caretBlinkOn_) {
        // XOR with white inverts the pixels below, so the caret shows on light and dark notes
        // alike. The image is laid down fresh each time, so no old caret is left behind.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.fillRect(QRect(caretPos_, caretSize_), Qt::white);
    }
}

void CDravelView::drawPage() {
    LayoutChildControls();
    // Decided before pages are arranged and drawn, so it reflects the state on entry: the first
    // paint, or an engine resolution that differs from the document's display resolution.
    const bool recompute = !firstPaintDone_ ||
                           (doc_ && (static_cast<int>(doc_->engine().m_CtrlTool.resolutionX_) != doc_->m_nDisplayDpiX ||
                                     static_cast<int>(doc_->engine().m_CtrlTool.resolutionY_) != doc_->m_nDisplayDpiY));
    firstPaintDone_ = true;
    // OnDraw returns early without a score and would leave the old picture on screen.
    if (!hasScore()) image_ = QImage();
    if (doc_) doc_->ArrangePages(CKvCtrlTool::m_fIsMultiPage != 0);
    OnDraw();
    // The idle pass draws once more after a paint, but not after its own.
    if (drawingFromIdle_) drawingFromIdle_ = false;
    else idlePending_ = true;
    if (recompute) UpdateScrollSizes(false, false);
}

// Refreshes timer, caret and footer on each pass, then may ask for one more draw. A paint sets
// idlePending_; the next pass clears it, sets drawingFromIdle_ and calls update(); the paint that
// follows clears drawingFromIdle_ and leaves idlePending_ off, so the cycle stops.
void CDravelView::IdleRepaint() {
    syncAutoSaveTimer();
    if (ready_ && hasFocus()) UpdateCaret(true);
    if (footer_ && ready_ && !footer_->HasFocus()) footer_->Refresh();
    // Returns before idlePending_ is cleared, so the extra draw waits until the lyric editor is
    // closed.
    if (edit_ && edit_->lyricEditor()) return;
    if (!idlePending_) return;
    idlePending_ = false;
    if (drawingFromIdle_) return;
    drawingFromIdle_ = true;
    update();
}

// A bare update() could be merged with a caret repaint; pageAsked_ makes sure that the page itself
// is drawn again.
void CDravelView::InvalidateAll() {
    ++repaintRequests_;
    pageAsked_ = true;
    update();
}

// The rectangle limits only what Qt repaints on screen. OnDraw still rebuilds the whole view
// image, even when the rectangle lies inside the caret's area.
void CDravelView::InvalidateClientRect(const CRect& rect) {
    ++repaintRequests_;
    pageAsked_ = true;
    update(QRect(rect.left, rect.top, rect.Width(), rect.Height()));
}

void CDravelView::OnUpdate(int hint) {
    if (hint == 1280 || hint == 1282) return;
    if (hint == kHintFollowImage) {
        FollowImageView();
        return;
    }
    // Only the first update that gets this far maximizes the nearest enclosing MDI window, so a
    // later change of its size by the user is kept.
    if (firstUpdate_) {
        firstUpdate_ = false;
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
                sub->showMaximized();
                break;
            }
    }
    if (footer_) {
        footer_->Refresh();
        // Both values are set, so a resize can restore this split after a narrow window has
        // clamped split_. A page list ending at 200 puts the split at 210.
        split_ = rememberedSplit_ = footer_->PageListRight() + kSplitGap;
    }
    LayoutChildControls();
    UpdateScrollSizes(false, false);
}

}  // namespace partivona
