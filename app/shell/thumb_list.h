// The child frame's page thumbnail bar: CThumbListBar on the left of the splitter, holding CThumbListCtrl,
// an icon-view list with one thumbnail per page image of the document (a white framed page with a shadow,
// drawn once as in the wizard's list), captioned with the image's path. The document adds, removes,
// reorders and redraws the thumbnails through its PageThumbnails interface; a click or an arrow key in the
// list makes that page image current and takes the score to its page.
//
// Items and images: every item shows the image of its own image index; the image list never holds more
// images than there are items once an operation has finished. All calls on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QImage>
#include <QListWidget>

#include "app/shell/controls/bitmap_button.h"
#include "app/shell/dravel_doc.h"

namespace partivona {

struct DocServices;

inline constexpr std::uint32_t IDD_THUMB_BAR = 178;              // the bar's dialog template
inline constexpr std::uint32_t kThumbBarId = 59397;              // the bar's window id
inline constexpr std::uint32_t IDB_THUMB_LIST_BACKGROUND = 264;  // the list's background picture
inline constexpr int kThumbListId = 1;
inline constexpr int kThumbListCreateWidth = 170;  // the list as created, before the bar's first sizing
inline constexpr int kThumbListCreateHeight = 800;
inline constexpr int kThumbBarWidth = 150;         // the bar's width from its first sizing on
inline constexpr int kThumbBackgroundPercent = 20;  // the picture's place across and down the list
inline constexpr QRgb kThumbListBackground = 0xFFD2D2D2u;  // RGB(210, 210, 210): list and text background

class CThumbListCtrl : public QListWidget, public PageThumbnails {
public:
    explicit CThumbListCtrl(QWidget* parent = nullptr);
    ~CThumbListCtrl() override;

    // A fresh image list (100 x 120 cells), icon view, colours and background picture; every thumbnail
    // removed.
    void Initialize();
    // Appends a thumbnail of the page image captioned with its path; doc becomes the item's data. The
    // list is redrawn at once.
    void AddThumbnail(const QImage& dib, const std::string& path, CDravelDoc* doc);
    // Removes item n and its image; images above it move down by one.
    void RemoveThumbnail(int n) override;
    // Exchanges the texts and image indexes of items a and b.
    void SwapThumbnails(int a, int b) override;
    // A new thumbnail of the page image for the last selected item (item 0 when none is selected).
    void ReplaceThumbnail(const QImage& dib);
    // Grows the image list by one image and returns the thumbnail drawn from the page image.
    QImage MakeThumbnailBitmap(const QImage& dib);
    // Selects item n alone and scrolls it into view; nothing when n is already the selected item.
    void SelectThumbnail(int n) override;
    // The text of item n: the image's path, whole; empty for no such item.
    std::string GetItemPath(int n) const;
    void DeleteAllThumbnails();
    // A selection change: acts only while the list handles a press of the mouse or a key, and not while
    // the document removes an image that failed to load.
    void OnItemChanged();
    // Makes the first selected item's page image current and, when the document ties images to pages,
    // takes the score to the page of that image.
    void SelectFromThumbnail();

    // PageThumbnails: what the document asks of its thumbnail list.
    void AddThumbnail(const std::string& path, const QImage& image) override { AddThumbnail(image, path, document_); }
    int FirstSelected() const override;
    int Count() const override { return count(); }
    // Rotation redraws the selected thumbnail (ReplaceThumbnail).
    void RedrawThumbnail(int index, const QImage& image) override;

    // The document whose thumbnails the list shows (item data of what it adds); not owned.
    void SetDocument(CDravelDoc* doc) { document_ = doc; }
    CDravelDoc* document() const { return document_; }
    int LastSelected() const;
    int imageCount() const { return static_cast<int>(images_.size()); }
    const QImage& thumbnailImage(int image) const { return images_.at(static_cast<std::size_t>(image)); }
    // The image index item n shows; -1 for no such item.
    int itemImage(int n) const;
    CDravelDoc* itemDocument(int n) const;
    const QImage& backgroundPicture() const { return background_; }
    // Where the background picture lies in the list's viewport.
    QPoint backgroundPosition() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setItemImage(QListWidgetItem* item, int image);
    void refreshIcons();

    std::vector<QImage> images_;  // the image list
    QImage background_;
    CDravelDoc* document_ = nullptr;
    // Set only while the list handles a press of the left mouse button or a key.
    bool clicking_ = false;
    bool keying_ = false;
};

// The bar on the left of the child frame's splitter; its list fills it.
class CThumbListBar : public CCustomDialogBar {
public:
    explicit CThumbListBar(QWidget* parent = nullptr);
    ~CThumbListBar() override;

    CThumbListCtrl* list() const { return m_wndThumbList; }
    // The bar's size as the frame lays it out (its width; the frame gives the height).
    QSize sizeHint() const override { return m_sizeDefault; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CThumbListCtrl* m_wndThumbList = nullptr;  // a child widget
    bool m_bFirstSize = true;
    QSize m_sizeDefault{kThumbBarWidth, kThumbListCreateHeight};  // template 178
};

// Every child frame gets a thumbnail bar, shown as the main frame's setting says, whose list is its
// document's thumbnail list.
void registerThumbnailBar(DocServices& services);

}  // namespace partivona
