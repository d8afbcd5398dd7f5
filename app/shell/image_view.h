// CImageView: the page image view of a document, the second row of the child frame's splitter. It shows the
// document's current page image at the width at which the frame's score view shows the page, with its own
// scroll bars (50056, 50057) and size box (107) in the 17-pixel band at the right and bottom, and keeps in
// step with the score view through the document: its scrolls move the score, and it follows the score's.
// The user scrolls with the bars, the wheel, or by dragging the image with the left button.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

class QScrollBar;

namespace partivona {

class CChildFrame;
class CDravelDoc;

// The band at the right and bottom that holds the bars.
inline constexpr int kImageBand = 17;
inline constexpr int kImageMargin = 10;
inline constexpr QRgb kImageEmptyColour = qRgb(210, 210, 210);
inline constexpr QRgb kImageBackColour = qRgb(128, 128, 128);
inline constexpr int kImageShadow = 4;
inline constexpr const char* kPaintFailedText = "An error occurred while the program was running: there are not enough resources.";

class CImageView : public QWidget {
public:
    // Registers itself with the frame's document as its page image view.
    CImageView(CChildFrame& frame, QWidget* parent = nullptr);
    ~CImageView() override;

    CDravelDoc* GetDocument() const { return doc_; }
    CChildFrame& frame() const { return frame_; }
    // The document goes before the view.
    void DetachDocument() { doc_ = nullptr; image_ = nullptr; }

    // The document's page image (not owned; null for none): rebuilds the copy at display size.
    void SetImage(const QImage* image);
    // Recomputes the ranges and positions and repaints.
    void UpdateScrollBars(bool repaintAlways, bool repaint);
    void SetScrollRanges(int horizontal, int vertical);
    // The document's hints: 1280 reload, 1282 follow the score.
    void OnUpdate(int hint);
    // The score view's zoom changed: the page width is taken again from the origin (10, 10).
    void OnScoreZoomChanged();
    // Scrolls one axis to p (clamped); the score follows unless suppressed. Whether it moved.
    bool ScrollBarTo(Qt::Orientation axis, int p);

    int marginX() const { return marginX_; }
    int marginY() const { return marginY_; }
    int scrollX() const { return scrollX_; }
    int scrollY() const { return scrollY_; }
    int displayWidth() const { return displayWidth_; }
    int displayHeight() const { return displayHeight_; }
    int rangeX() const { return rangeX_; }
    int rangeY() const { return rangeY_; }
    bool suppressSync() const { return suppressSync_; }
    bool dragging() const { return dragging_; }
    QScrollBar* scrollBar(Qt::Orientation axis) const;
    const QImage& displayCopy() const { return copy_; }
    // The view's picture as painted (for tests and screenshots).
    QImage render();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The score page's width at the score view's zoom (pixels); 0 without a score view.
    int scoreDisplayWidth() const;
    void layoutBars();
    void draw(QPainter& painter);
    void barMoved(Qt::Orientation axis, int value);
    bool rotatedSinceRecognition() const;

    CChildFrame& frame_;
    CDravelDoc* doc_;  // not owned
    QScrollBar* hbar_ = nullptr;
    QScrollBar* vbar_ = nullptr;
    QWidget* sizeBox_ = nullptr;
    int marginX_ = kImageMargin;
    int marginY_ = kImageMargin;
    int scrollX_ = 0;
    int scrollY_ = 0;
    int rangeX_ = 0;
    int rangeY_ = 0;
    QPoint last_;
    bool dragging_ = false;
    bool suppressSync_ = false;
    const QImage* image_ = nullptr;  // the document's; not owned
    int displayWidth_ = 0;
    int displayHeight_ = 0;
    QImage copy_;  // the image at display size
    qint64 failedImageKey_ = 0;  // the image whose paint failure was shown
};

// The message that asks the view to update its document's views with hint 1280.
inline constexpr int kImageViewRefreshEvent = 1280;

}  // namespace partivona
