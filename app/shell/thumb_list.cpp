/*
 * Keeps a document's page thumbnails in step with its page images and turns a user's choice in the
 * list into a change of page. Each list item stores an index into the list's image vector, so
 * operations that add, remove or exchange thumbnails update both the items and that vector. A
 * press or key raises a flag, the base class moves the selection, and the selection signal then
 * leads to the document and on to the score view's footer. Selection changes made by code outside
 * such an event stop at the flag. The bar holds the list, and the registered factory joins it to
 * the frame's document.
 */
#include "app/shell/thumb_list.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>

#include <algorithm>

#include "app/frontend/thumb_list.h"
#include "app/shell/app_context.h"
#include "app/shell/doc_services.h"
#include "app/shell/dravel_app.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "platform/ui/resource_bundle.h"

namespace partivona {

namespace {

constexpr int kImageRole = Qt::UserRole;         // the item's image index
constexpr int kDocumentRole = Qt::UserRole + 1;  // the owning document
constexpr int kBorderWidth = 3;                  // the selection's border round a thumbnail
// A cell: the thumbnail and one line of the path below it, cut at the left so that the file name shows.
constexpr int kGridWidth = 118;
// The 100 x 120 icon leaves 18 pixels across, enough for the 3-pixel border on both sides, and 26
// down for the border and the caption.
constexpr int kGridHeight = 146;

// Border select: a selected item is framed in the highlight colour instead of being filled with it.
class BorderSelectDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        const bool selected = plain.state & QStyle::State_Selected;
        // Without these flags the style paints a plain item; the selection was read beforehand, as
        // it is needed for the frame below.
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
        const QWidget* widget = plain.widget;
        QStyle* style = widget ? widget->style() : nullptr;
        if (!style) return;
        style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);
        if (!selected) return;
        const QRect icon = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &plain, widget);
        const QColor highlight = option.palette.color(QPalette::Active, QPalette::Highlight);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        // One ring per pass, growing outwards, so the thumbnail itself is not covered. A one-pixel
        // pen draws a rectangle one pixel wider and higher than its size: for an icon over columns
        // 10 to 109, pass 1 marks columns 9 and 110, pass 3 columns 7 and 112.
        for (int i = 1; i <= kBorderWidth; ++i) {
            painter->setPen(highlight);
            painter->drawRect(icon.adjusted(-i, -i, i - 1, i - 1));
        }
        painter->restore();
    }
};

QImage opaque(const QImage& image) {
    if (image.isNull() || image.format() == QImage::Format_RGB32) return image;
    return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// ---- the list ----------------------------------------------------------------------------------------------

CThumbListCtrl::CThumbListCtrl(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new BorderSelectDelegate(this));
    // The connection belongs to the present selection model; replacing the model would need a new
    // one.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { OnItemChanged(); });
    Initialize();
}

CThumbListCtrl::~CThumbListCtrl() {
    // Comes first so that emptying the list cannot call back into an object being destroyed.
    disconnect(selectionModel(), nullptr, this, nullptr);
    DeleteAllThumbnails();
}

void CThumbListCtrl::Initialize() {
    images_.clear();
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    // The user cannot drag items about: an item's row is what SelectFromThumbnail hands to the
    // document as the image index.
    setMovement(QListView::Static);
    setIconSize(QSize(kPageListThumbnails.cellWidth, kPageListThumbnails.cellHeight));
    setGridSize(QSize(kGridWidth, kGridHeight));
    setWordWrap(false);
    setTextElideMode(Qt::ElideLeft);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor::fromRgb(kThumbListBackground));
    colours.setColor(QPalette::Window, QColor::fromRgb(kThumbListBackground));
    setPalette(colours);
    background_ = QImage();
    if (const auto& resources = appContext().resources) background_ = resources->bitmap(IDB_THUMB_LIST_BACKGROUND);
    DeleteAllThumbnails();
}

// The index is stored even when no such image exists, and the icon is then empty. The icon holds
// its own pixmap, so a later change in images_ shows only after this runs again.
void CThumbListCtrl::setItemImage(QListWidgetItem* item, int image) {
    item->setData(kImageRole, image);
    const bool valid = image >= 0 && image < imageCount();
    item->setIcon(valid ? QIcon(QPixmap::fromImage(images_[static_cast<std::size_t>(image)])) : QIcon());
}

void CThumbListCtrl::refreshIcons() {
    for (int i = 0; i < count(); ++i) setItemImage(item(i), itemImage(i));
}

// The added entry is an empty placeholder; the caller puts the returned bitmap where it belongs.
// AddThumbnail fills the placeholder, ReplaceThumbnail fills an older entry and cuts the
// placeholder off.
QImage CThumbListCtrl::MakeThumbnailBitmap(const QImage& dib) {
    images_.emplace_back();
    return DrawThumbnail(opaque(dib), kPageListThumbnails);
}

void CThumbListCtrl::AddThumbnail(const QImage& dib, const std::string& path, CDravelDoc* doc) {
    // Taken before the image list grows, so it is the index of the new entry: with 2 images, n is
    // 2 and the list then has 3.
    const int n = imageCount();
    QImage bitmap = MakeThumbnailBitmap(dib);
    images_[static_cast<std::size_t>(n)] = std::move(bitmap);
    auto* entry = new QListWidgetItem(QString::fromStdString(path));
    entry->setData(kDocumentRole, QVariant::fromValue(static_cast<void*>(doc)));
    insertItem(std::min(n, count()), entry);
    setItemImage(entry, n);
    viewport()->update();
    viewport()->repaint();
}

void CThumbListCtrl::RemoveThumbnail(int n) {
    QListWidgetItem* gone = item(n);
    if (!gone) return;
    const int image = itemImage(n);
    if (image >= 0 && image < imageCount()) {
        images_.erase(images_.begin() + image);
        // Closes the gap in the indexes: with items showing 0, 1 and 2, removing the middle one
        // turns the last item's 2 into 1. Only the data changes here; the icons follow once the
        // item is gone.
        for (int i = 0; i < count(); ++i)
            if (const int k = itemImage(i); k > image) item(i)->setData(kImageRole, k - 1);
    }
    // takeItem gives up ownership of the item, so it has to be deleted here.
    delete takeItem(n);
    refreshIcons();
}

// The images stay where they are in images_ and only the indexes change hands. The selection stays
// with the row, not with the picture.
void CThumbListCtrl::SwapThumbnails(int a, int b) {
    QListWidgetItem* first = item(a);
    QListWidgetItem* second = item(b);
    if (!first || !second || a == b) return;
    const QString text = first->text();
    const int image = itemImage(a);
    first->setText(second->text());
    setItemImage(first, itemImage(b));
    second->setText(text);
    setItemImage(second, image);
    images_.resize(static_cast<std::size_t>(count()));
}

void CThumbListCtrl::ReplaceThumbnail(const QImage& dib) {
    int target = LastSelected();
    if (target < 0) target = 0;
    // An empty list leaves here, before MakeThumbnailBitmap can add an entry.
    if (target >= count()) return;
    QImage bitmap = MakeThumbnailBitmap(dib);
    const int image = itemImage(target);
    if (image >= 0 && image < imageCount()) images_[static_cast<std::size_t>(image)] = std::move(bitmap);
    // Drops the placeholder: with 3 items the list grew to 4 images, the new bitmap went into the
    // target's entry, and the fourth goes.
    images_.resize(static_cast<std::size_t>(count()));
    refreshIcons();
    viewport()->update();
}

// The index is ignored: the item redrawn is the last selected one, so the page concerned must be
// selected beforehand.
void CThumbListCtrl::RedrawThumbnail(int /*index*/, const QImage& image) { ReplaceThumbnail(image); }

void CThumbListCtrl::SelectThumbnail(int n) {
    QListWidgetItem* chosen = item(n);
    if (!chosen) return;
    // Also ends a round trip: if the document answers a click by selecting the same item, nothing
    // changes and no further signal is sent.
    if (FirstSelected() == n && selectedItems().size() == 1) return;
    selectionModel()->setCurrentIndex(indexFromItem(chosen), QItemSelectionModel::ClearAndSelect);
    scrollToItem(chosen);
}

int CThumbListCtrl::FirstSelected() const {
    for (int i = 0; i < count(); ++i)
        if (item(i)->isSelected()) return i;
    return -1;
}

int CThumbListCtrl::LastSelected() const {
    for (int i = count() - 1; i >= 0; --i)
        if (item(i)->isSelected()) return i;
    return -1;
}

std::string CThumbListCtrl::GetItemPath(int n) const {
    const QListWidgetItem* entry = item(n);
    return entry ? entry->text().toStdString() : std::string();
}

void CThumbListCtrl::DeleteAllThumbnails() {
    images_.clear();
    clear();
}

int CThumbListCtrl::itemImage(int n) const {
    const QListWidgetItem* entry = item(n);
    return entry ? entry->data(kImageRole).toInt() : -1;
}

CDravelDoc* CThumbListCtrl::itemDocument(int n) const {
    const QListWidgetItem* entry = item(n);
    return entry ? static_cast<CDravelDoc*>(entry->data(kDocumentRole).value<void*>()) : nullptr;
}

// ---- selection from the list --------------------------------------------------------------------------------

void CThumbListCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QListWidget::mousePressEvent(event);
        return;
    }
    // The selection signal is sent from within the base class's handler, so the flag must be up
    // for exactly that call. Other buttons go past it and never change the current page.
    clicking_ = true;
    QListWidget::mousePressEvent(event);
    clicking_ = false;
}

void CThumbListCtrl::keyPressEvent(QKeyEvent* event) {
    keying_ = true;
    QListWidget::keyPressEvent(event);
    keying_ = false;
}

void CThumbListCtrl::OnItemChanged() {
    if ((clicking_ || keying_) && !CDravelDoc::removingAfterLoadFailure) SelectFromThumbnail();
}

void CThumbListCtrl::SelectFromThumbnail() {
    const int n = FirstSelected();
    if (n < 0) return;
    CDravelDoc* doc = itemDocument(n);
    if (doc) {
        doc->SetIndexAsGiven();
        // The page is looked up with the index the document returns, not with n. An index of -1 or
        // out of range, or a page of -1, leaves the score where it is.
        const int index = doc->SelectPageImage(n);
        if (index != -1 && index >= 0 && index < doc->imageCount()) {
            const std::int32_t page = doc->pageImages()[static_cast<std::size_t>(index)].page;
            CDravelView* view = doc->GetScoreView();
            if (page != -1 && doc->m_bImagesLinked && view && view->footer()) view->footer()->JumpToPage(page);
        }
    }
    // Keyboard focus ends on the list, so the arrow keys go on moving through the thumbnails.
    setFocus();
}

// ---- drawing ------------------------------------------------------------------------------------------------

QPoint CThumbListCtrl::backgroundPosition() const {
    // The picture's offset is a share of the space left over: a 100 x 200 picture in a 150 x 800
    // viewport leaves 50 x 600, and 20 percent of that puts it at (10, 120). A picture larger than
    // the viewport gets a negative offset.
    const QSize room = viewport()->size() - background_.size();
    return {room.width() * kThumbBackgroundPercent / 100, room.height() * kThumbBackgroundPercent / 100};
}

void CThumbListCtrl::paintEvent(QPaintEvent* event) {
    if (!background_.isNull()) {
        // The painter lives only in this block, since it must be finished before the base class
        // opens its own on the same viewport. The thumbnails are then drawn over the picture.
        QPainter painter(viewport());
        painter.drawImage(backgroundPosition(), background_);
    }
    QListWidget::paintEvent(event);
}

// ---- the bar ------------------------------------------------------------------------------------------------

CThumbListBar::CThumbListBar(QWidget* parent) : CCustomDialogBar(IDD_THUMB_BAR, parent) {
    setObjectName(QString::number(kThumbBarId));
    m_wndThumbList = new CThumbListCtrl(this);
    m_wndThumbList->setObjectName(QString::number(kThumbListId));
    m_wndThumbList->setGeometry(0, 0, kThumbListCreateWidth, kThumbListCreateHeight);
}

CThumbListBar::~CThumbListBar() {
    // The document stops using the list (the frame may go before its document).
    if (auto* frame = dynamic_cast<CChildFrame*>(parentWidget()))
        if (CDravelDoc* doc = frame->GetDocument()) doc->SetThumbnails(nullptr);
}

void CThumbListBar::resizeEvent(QResizeEvent* event) {
    if (m_bFirstSize) {
        m_bFirstSize = false;
        m_sizeDefault = QSize(kThumbBarWidth, 0);
    }
    CCustomDialogBar::resizeEvent(event);
    // No layout manages the list, so it is fitted to the bar at each resize.
    m_wndThumbList->setGeometry(0, 0, width(), height());
}

void registerThumbnailBar(DocServices& services) {
    services.view.makeThumbnailBar = [](CChildFrame& frame) -> QWidget* {
        auto* bar = new CThumbListBar(&frame);
        // Read when a frame is made, not at registration, so each new bar follows the setting of
        // that moment; without a main frame the bar is not hidden.
        const CMainFrame* main = appContext().app ? appContext().app->mainFrame() : nullptr;
        if (main && !main->m_bThumbBarShown) bar->hide();
        if (CDravelDoc* doc = frame.GetDocument()) {
            // The list learns its document first, because thumbnails the document adds through the
            // interface take that pointer as their item data.
            bar->list()->SetDocument(doc);
            doc->SetThumbnails(bar->list());
        }
        return bar;
    };
}

}  // namespace partivona
