/*
 * Paints a page image scaled to the score's page width and keeps its scroll position in step with
 * the score's. SetImage() makes the scaled copy, UpdateScrollBars() derives the ranges from the
 * same size, and draw() paints the copy at margin minus scroll. User scrolling by bar, wheel or
 * drag meets in ScrollBarTo(), which stores the position and tells the document. OnUpdate() goes
 * the opposite way and raises suppressSync_ so that the move is not sent back. scrollX_ and
 * scrollY_ hold the position that is painted, and the bars are set to match with their signals
 * blocked.
 */
#include "app/shell/image_view.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSizeGrip>
#include <QWheelEvent>

#include <algorithm>

#include "app/shell/app_context.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "app/shell/view_mapping.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resource_bundle.h"

namespace partivona {

CImageView::CImageView(CChildFrame& frame, QWidget* parent) : QWidget(parent), frame_(frame), doc_(frame.GetDocument()) {
    setObjectName(QStringLiteral("ImageView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    hbar_ = new QScrollBar(Qt::Horizontal, this);
    hbar_->setObjectName(QString::number(kHorzScrollBarId));
    vbar_ = new QScrollBar(Qt::Vertical, this);
    vbar_->setObjectName(QString::number(kVertScrollBarId));
    sizeBox_ = new QWidget(this);
    sizeBox_->setObjectName(QString::number(kSizeBoxId));
    sizeBox_->setEnabled(false);
    sizeBox_->setAutoFillBackground(true);
    connect(hbar_, &QScrollBar::valueChanged, this, [this](int value) { barMoved(Qt::Horizontal, value); });
    connect(vbar_, &QScrollBar::valueChanged, this, [this](int value) { barMoved(Qt::Vertical, value); });
    layoutBars();
    if (doc_) doc_->SetImageView(this);
}

CImageView::~CImageView() {
    // The document may already have another image view, which must stay registered; after
    // DetachDocument() doc_ is null and nothing is touched.
    if (doc_ && doc_->imageView() == this) doc_->SetImageView(nullptr);
}

QScrollBar* CImageView::scrollBar(Qt::Orientation axis) const { return axis == Qt::Horizontal ? hbar_ : vbar_; }

int CImageView::scoreDisplayWidth() const {
    const CDravelView* score = frame_.GetScoreView();
    if (!score) return 0;
    return ZoomedLength(score->pageWidth(), score->zoom());
}

void CImageView::layoutBars() {
    const int w = width();
    const int h = height();
    hbar_->setGeometry(0, h - kImageBand, std::max(0, w - kImageBand), kImageBand);
    vbar_->setGeometry(w - kImageBand, 0, kImageBand, std::max(0, h - kImageBand));
    sizeBox_->setGeometry(w - kImageBand, h - kImageBand, kImageBand, kImageBand);
}

// ---- the image ------------------------------------------------------------------------------------------

void CImageView::SetImage(const QImage* image) {
    // The old copy goes first, so an early return leaves draw() with an empty copy and the plain
    // empty colour, not the former page.
    copy_ = QImage();
    image_ = image;
    if (!image_ || image_->isNull() || image_->width() <= 0) {
        displayWidth_ = displayHeight_ = 0;
        return;
    }
    displayWidth_ = scoreDisplayWidth();
    if (displayWidth_ <= 0) displayWidth_ = image_->width();
    // The height keeps the image's proportions: 2000 x 3000 pixels at width 800 give 3000 * 800 /
    // 2000 = 1200. The product is taken in 64 bits because it can pass the int range for large
    // images.
    displayHeight_ = static_cast<int>(std::int64_t{image_->height()} * displayWidth_ / image_->width());
    if (displayHeight_ <= 0) return;
    // Transparency onto white, then stretched to display size.
    QImage flat(image_->size(), QImage::Format_RGB32);
    if (image_->hasAlphaChannel()) {
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, *image_);
    } else {
        flat = image_->convertToFormat(QImage::Format_RGB32);
    }
    copy_ = flat.scaled(displayWidth_, displayHeight_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void CImageView::SetScrollRanges(int horizontal, int vertical) {
    rangeX_ = horizontal;
    rangeY_ = vertical;
    // setRange() may clamp a bar's value and emit valueChanged, which would run through barMoved()
    // and scroll the score while the ranges are half set.
    const QSignalBlocker holdH(hbar_);
    const QSignalBlocker holdV(vbar_);
    const int pageX = std::max(1, width());
    const int pageY = std::max(1, height());
    hbar_->setRange(0, ScrollLimit(horizontal, pageX));
    hbar_->setPageStep(pageX);
    hbar_->setSingleStep(std::max(1, pageX / 5));
    vbar_->setRange(0, ScrollLimit(vertical, pageY));
    vbar_->setPageStep(pageY);
    vbar_->setSingleStep(std::max(1, pageY / 5));
}

void CImageView::UpdateScrollBars(bool repaintAlways, bool repaint) {
    bool changed = false;
    if (image_ && !image_->isNull() && image_->width() > 0) {
        const int w = scoreDisplayWidth() > 0 ? scoreDisplayWidth() : image_->width();
        const int h = static_cast<int>(std::int64_t{image_->height()} * w / image_->width());
        // The band is added because the bars cover that much of the view: width 800 with margins
        // of 10 gives 800 + 20 + 17 = 837.
        SetScrollRanges(std::max(0, w + 2 * marginX_ + kImageBand), std::max(0, h + 2 * marginY_ + kImageBand));
        for (Qt::Orientation axis : {Qt::Horizontal, Qt::Vertical}) {
            QScrollBar* bar = scrollBar(axis);
            const int range = axis == Qt::Horizontal ? rangeX_ : rangeY_;
            const int p = std::clamp(std::min(bar->value(), range), bar->minimum(), bar->maximum());
            // A position the new range cannot hold is moved through ScrollBarTo(), so the
            // correction reaches the score as well. The |= makes the call whatever the other axis
            // returned.
            if (p != (axis == Qt::Horizontal ? scrollX_ : scrollY_)) changed |= ScrollBarTo(axis, p);
        }
        if (rangeX_ < scrollX_) {
            scrollX_ = rangeX_;
            const QSignalBlocker hold(hbar_);
            hbar_->setValue(scrollX_);
            changed = true;
        }
        if (rangeY_ < scrollY_) {
            scrollY_ = rangeY_;
            const QSignalBlocker hold(vbar_);
            vbar_->setValue(scrollY_);
            changed = true;
        }
    }
    if (!repaint || (!repaintAlways && !changed)) return;
    update();
}

void CImageView::OnScoreZoomChanged() {
    // draw() may have widened the margins to centre a small page, so they go back to the minimum
    // before the ranges are computed from them. SetImage() is needed too, as UpdateScrollBars()
    // does not rescale the copy.
    marginX_ = marginY_ = kImageMargin;
    SetImage(image_);
    UpdateScrollBars(true, true);
}

// ---- scrolling ------------------------------------------------------------------------------------------

bool CImageView::ScrollBarTo(Qt::Orientation axis, int p) {
    QScrollBar* bar = scrollBar(axis);
    p = std::clamp(p, bar->minimum(), bar->maximum());
    {
        const QSignalBlocker hold(bar);
        bar->setValue(p);
    }
    int& stored = axis == Qt::Horizontal ? scrollX_ : scrollY_;
    // The comparison is with the stored position, not the bar: when the user moves the bar, it
    // already has the new value and only the stored one is old.
    if (p == stored) return false;
    stored = p;
    update();
    // The flag is used up by the first real move. A horizontal move passes -1 to the document, as
    // it has no vertical position to give.
    if (suppressSync_) {
        suppressSync_ = false;
    } else if (doc_) {
        doc_->SyncScoreToImage(axis == Qt::Vertical ? p : -1);
    }
    return true;
}

void CImageView::barMoved(Qt::Orientation axis, int value) { ScrollBarTo(axis, value); }

void CImageView::wheelEvent(QWheelEvent* event) {
    const int n = event->angleDelta().y() / 120;
    const int step = vbar_->pageStep() / 5;
    // One call per notch of 120: a delta of -240 gives n = -2 and two steps down, each a fifth of
    // the page and each clamped.
    for (int i = 0; i < std::abs(n); ++i) ScrollBarTo(Qt::Vertical, scrollY_ + (n > 0 ? -step : step));
    event->accept();
}

void CImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && image_ && !image_->isNull()) {
        last_ = event->position().toPoint();
        dragging_ = true;
        const platform::ui::ResourceBundle* bundle = appContext().resources.get();
        if (auto cursor = bundle ? bundle->cursor(kCursorHandGrab) : std::nullopt) setCursor(*cursor);
        else setCursor(Qt::ClosedHandCursor);
    }
    QWidget::mousePressEvent(event);
}

void CImageView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    // The image goes with the pointer: 5 pixels to the right lower scrollX_ by 5. last_ then
    // advances, so the next move adds only its own difference.
    ScrollBarTo(Qt::Horizontal, scrollX_ + (last_.x() - at.x()));
    ScrollBarTo(Qt::Vertical, scrollY_ + (last_.y() - at.y()));
    last_ = at;
}

void CImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && dragging_) {
        dragging_ = false;
        unsetCursor();
    }
    QWidget::mouseReleaseEvent(event);
}

bool CImageView::event(QEvent* event) {
    if (event->type() == static_cast<QEvent::Type>(QEvent::User + kImageViewRefreshEvent)) {
        if (doc_) doc_->UpdateAllViews(kHintImageChanged);
        return true;
    }
    return QWidget::event(event);
}

void CImageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutBars();
    if (!isVisible()) return;
    // Back to the minimum, as the ranges include both margins; the next draw() centres the page
    // again for the new size.
    marginX_ = marginY_ = kImageMargin;
    UpdateScrollBars(false, false);
    const QSignalBlocker holdH(hbar_);
    const QSignalBlocker holdV(vbar_);
    hbar_->setValue(scrollX_);
    vbar_->setValue(scrollY_);
}

// ---- following the score ----------------------------------------------------------------------------------

bool CImageView::rotatedSinceRecognition() const {
    if (!doc_) return false;
    const int current = doc_->currentImage();
    if (current < 0 || current >= doc_->imageCount()) return false;
    const PageImageEntry& entry = doc_->pageImages()[static_cast<std::size_t>(current)];
    return entry.rotated != entry.rotatedAtRecognition;
}

void CImageView::OnUpdate(int hint) {
    if (hint == kHintImageChanged) {
        UpdateScrollBars(true, true);
        return;
    }
    if (hint != kHintImageTarget || !doc_ || !doc_->m_bImagesLinked || !image_ || image_->isNull()) return;
    if (rotatedSinceRecognition()) return;
    const CDravelView* score = frame_.GetScoreView();
    if (!score) return;
    suppressSync_ = true;
    ScrollBarTo(Qt::Horizontal, score->mapping().scrollX);
    // A follow that did not move leaves nothing to swallow.
    suppressSync_ = false;
    const int target = doc_->m_nImageTargetY;
    if (target < -1) return;
    int p = 0;
    if (target == -1) {
        const QScrollBar* scoreBar = score->scrollBar(Qt::Vertical);
        const int scoreLimit = scoreBar ? scoreBar->maximum() : 0;
        // The two scroll lengths differ, so the position is carried over as a share: a score at
        // 250 of 1000 and an image limit of 600 give 600 * 250 / 1000 = 150. A score that cannot
        // scroll gives 0.
        p = scoreLimit > 0 ? static_cast<int>(std::int64_t{vbar_->maximum()} * score->mapping().scrollY / scoreLimit) : 0;
    } else {
        // draw() shifts the copy by marginY_ - scrollY_, so this brings row target of the copy to
        // the top edge, if the range allows.
        p = target + marginY_;
    }
    suppressSync_ = true;
    ScrollBarTo(Qt::Vertical, p);
    suppressSync_ = false;
}

// ---- painting -------------------------------------------------------------------------------------------

void CImageView::draw(QPainter& painter) {
    const int clientW = std::max(0, width() - kImageBand);
    const int clientH = std::max(0, height() - kImageBand);
    if (!image_ || image_->isNull() || copy_.isNull()) {
        painter.fillRect(0, 0, clientW, clientH, QColor(kImageEmptyColour));
        return;
    }
    QImage off(std::max(1, clientW), std::max(1, clientH), QImage::Format_RGB32);
    if (off.isNull()) {
        // Once per image.
        if (failedImageKey_ != image_->cacheKey()) {
            failedImageKey_ = image_->cacheKey();
            platform::ui::showMessageText(kPaintFailedText, platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
        }
        return;
    }
    off.fill(QColor(kImageBackColour));
    // Centres a page smaller than the client area: 1000 wide and a page of 800 give (1000 - 800) /
    // 2 = 100, while a page of 990 would give 5 and keeps the minimum of 10.
    marginX_ = std::max(kImageMargin, (clientW - displayWidth_) / 2);
    marginY_ = std::max(kImageMargin, (clientH - displayHeight_) / 2);
    {
        QPainter p(&off);
        p.translate(marginX_ - scrollX_, marginY_ - scrollY_);
        p.drawImage(0, 0, copy_);
        p.setPen(Qt::black);
        p.drawLine(0, 0, 0, displayHeight_);
        p.drawLine(0, displayHeight_, displayWidth_, displayHeight_);
        p.drawLine(displayWidth_, displayHeight_, displayWidth_, 0);
        p.drawLine(displayWidth_, 0, 0, 0);
        p.fillRect(kImageShadow, displayHeight_ + 1, displayWidth_, kImageShadow, Qt::black);
        p.fillRect(displayWidth_ + 1, kImageShadow, kImageShadow, displayHeight_, Qt::black);
    }
    painter.drawImage(0, 0, off);
}

void CImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const CDravelView* score = frame_.GetScoreView();
    if ((score && score->printing()) || !doc_ || !doc_->scoreReady()) {
        painter.fillRect(rect(), QColor(kImageEmptyColour));
        return;
    }
    draw(painter);
    painter.fillRect(width() - kImageBand, height() - kImageBand, kImageBand, kImageBand, palette().window());
}

// Paints through draw() alone, so the bars' band stays in the empty colour, and the call can
// change the margins just as a paint does.
QImage CImageView::render() {
    QImage out(size(), QImage::Format_RGB32);
    out.fill(QColor(kImageEmptyColour));
    QPainter painter(&out);
    if (doc_ && doc_->scoreReady()) draw(painter);
    return out;
}

}  // namespace partivona
