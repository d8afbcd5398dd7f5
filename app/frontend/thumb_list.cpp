/*
 * Scales images into fixed-size cells that look like framed pages with a shadow, and shows them as
 * icons in a list widget. ThumbnailTarget does the fitting and DrawThumbnail the painting, for a
 * QImage or for the program's own image type. The list keeps the drawn cells in images_ beside its
 * items, so both must grow and be cleared together for item n to match image n.
 */
#include "app/frontend/thumb_list.h"

#include <QPainter>

namespace partivona {

QRect ThumbnailTarget(int width, int height, const ThumbnailStyle& style) {
    const int cw = style.cellWidth;
    const int ch = style.cellHeight;
    if (width <= 0 || height <= 0) return {};
    // The products are taken in 64 bits so that large scans do not overflow. A 200 x 100 image in
    // a 160 x 160 cell gives tw 160 and th 80, and so the rectangle left 1, top 40, 156 x 80.
    const int tw = width > height ? cw : static_cast<int>(std::int64_t{width} * cw / height);
    const int th = height > width ? ch : static_cast<int>(std::int64_t{height} * ch / width);
    const int h = th > tw ? th - 4 : th;
    const int w = tw > th ? tw - 4 : tw;
    const int top = th > tw ? 1 : (ch - th) / 2;
    const int left = tw > th ? 1 : (cw - tw) / 2;
    return {left, top, w, h};
}

QImage DrawThumbnail(const QImage& source, const ThumbnailStyle& style) {
    const int cw = style.cellWidth;
    const int ch = style.cellHeight;
    QImage cell(cw, ch, QImage::Format_RGB32);
    cell.fill(kThumbCellBackground);
    QPainter painter(&cell);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // In a 160-pixel cell the fill and the frame end at pixel 157, which leaves 158 and 159 for
    // the two shadow lines.
    painter.fillRect(QRect(0, 0, cw - 2, ch - 2), QColor::fromRgb(style.pageFill));
    painter.setPen(QColor::fromRgb(style.pageFrame));
    painter.drawRect(QRect(0, 0, cw - 3, ch - 3));
    painter.setPen(Qt::black);
    painter.drawLine(3, ch - 2, cw - 1, ch - 2);
    painter.drawLine(3, ch - 1, cw - 1, ch - 1);
    painter.drawLine(cw - 2, 3, cw - 2, ch - 1);
    painter.drawLine(cw - 1, 3, cw - 1, ch - 1);
    if (!source.isNull()) {
        const QRect target = ThumbnailTarget(source.width(), source.height(), style);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(target, source);
    }
    painter.end();
    return cell;
}

QImage DrawThumbnail(const platform::image::Image& image, const ThumbnailStyle& style) {
    if (image.empty()) return DrawThumbnail(QImage(), style);
    // This QImage borrows the pixel buffer instead of copying it, so it must be drawn while image
    // still exists. Rows are taken as packed, four bytes a pixel.
    const QImage source(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height, image.width * 4,
                        QImage::Format_ARGB32);
    return DrawThumbnail(source, style);
}

CKvWThumbListCtrl::CKvWThumbListCtrl(QWidget* parent) : QListWidget(parent) { Initialize(); }

void CKvWThumbListCtrl::Initialize() {
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setIconSize(QSize(kWizardThumbnails.cellWidth, kWizardThumbnails.cellHeight));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor::fromRgb(kThumbCellBackground));
    setPalette(colours);
    setSelectionMode(QAbstractItemView::SingleSelection);
    DeleteAllThumbnails();
}

void CKvWThumbListCtrl::AddThumbnail(const platform::image::Image& image, const QString& caption) {
    // Taken before the push, so it is the index of the new image and also the row of the new item.
    const int n = imageCount();
    images_.push_back(DrawThumbnail(image, kWizardThumbnails));
    auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(images_.back())), caption);
    item->setData(Qt::UserRole, n);
    insertItem(n, item);
    update();
}

void CKvWThumbListCtrl::DeleteAllThumbnails() {
    clear();
    images_.clear();
}

}  // namespace partivona
