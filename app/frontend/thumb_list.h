// The wizard's thumbnail list: scanned pages as framed thumbnails with a shadow in an icon-view list, each
// drawn once when it is added. The page list of the child frame draws by the same procedure with its own
// measures and colours (ThumbnailStyle).
#pragma once

#include <QImage>
#include <QListWidget>
#include <QString>

#include "platform/image/image_kit.h"

namespace partivona {

struct ThumbnailStyle {
    int cellWidth;
    int cellHeight;
    QRgb pageFill;
    QRgb pageFrame;
};
inline constexpr QRgb kThumbCellBackground = 0xFFD2D2D2u;  // RGB(210, 210, 210)
inline constexpr ThumbnailStyle kWizardThumbnails{160, 160, 0xFF000000u, 0xFF646464u};
inline constexpr ThumbnailStyle kPageListThumbnails{100, 120, 0xFFFFFFFFu, 0xFF000000u};

// The fitted page rectangle of a W x H image in a cell (left, top, width, height).
QRect ThumbnailTarget(int width, int height, const ThumbnailStyle& style);
// One cell: background, page fill and frame, shadow, and the image stretched into ThumbnailTarget. Always
// 24 bits per pixel.
QImage DrawThumbnail(const platform::image::Image& image, const ThumbnailStyle& style);
QImage DrawThumbnail(const QImage& image, const ThumbnailStyle& style);

class CKvWThumbListCtrl : public QListWidget {
public:
    explicit CKvWThumbListCtrl(QWidget* parent = nullptr);

    // A fresh image list and icon view; every thumbnail removed.
    void Initialize();
    // Appends a thumbnail with the caption; the new item shows image n (the count before).
    void AddThumbnail(const platform::image::Image& image, const QString& caption);
    void DeleteAllThumbnails();

    int imageCount() const { return static_cast<int>(images_.size()); }
    const QImage& thumbnail(int index) const { return images_.at(static_cast<std::size_t>(index)); }

private:
    std::vector<QImage> images_;  // one per item; item i shows image i
};

}  // namespace partivona
