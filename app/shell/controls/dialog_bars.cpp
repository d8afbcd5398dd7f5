/*
 * Builds the buttons of both bars from their row tables and keeps them placed as a bar is resized.
 * The constructors make the buttons at a provisional point. On the first size the base class takes
 * the bar's height from the tile and places the left-hand buttons, and on every size it moves the
 * right-hand ones and lets the subclass place its own controls. Painting has the same shape: the
 * base tiles the background, then a subclass hook may add to it. The button list and the row list
 * are filled together and share one index.
 */
#include "app/shell/controls/dialog_bars.h"

#include <QLabel>
#include <QResizeEvent>

#include "app/shell/app_context.h"
#include "app/shell/controls/control_paint.h"
#include "platform/ui/resource_bundle.h"
#include "platform/ui/sys_colors.h"

namespace partivona {

namespace {

constexpr int kStatusBarHeight = 27;  // heights without a background bitmap
constexpr int kToolBarHeight = 44;
constexpr int kFirstX = 10;           // where the buttons are made before the sizing places them
constexpr int kStatusFirstY = 2;
constexpr int kToolFirstY = 6;
constexpr int kPaneLeft = 150;        // the status panes start right of the fourth button
constexpr int kPaneGap = 2;
constexpr int kPaneMargin = 3;        // above and below the panes

// Without a bundle, or when it has no such string, the result is an empty QString, which Qt shows
// as no tooltip.
QString tooltipText(std::uint32_t id) {
    const platform::ui::ResourceBundle* bundle = appContext().resources.get();
    const std::optional<std::string> text = bundle ? bundle->strings().find(id) : std::nullopt;
    return text ? QString::fromStdString(*text) : QString();
}

}  // namespace

// ---- common -------------------------------------------------------------------------------------------

CBitmapDialogBar::CBitmapDialogBar(std::uint32_t templateId, std::uint32_t tileId, QWidget* parent)
    : CCustomDialogBar(templateId, parent), tile_(LoadBundleBitmap(tileId)) {
    // A height of 0 tells resizeEvent to keep the height that the subclass constructor set.
    tileHeight_ = tile_ ? tile_->height() : 0;
    // Qt no longer clears the widget before painting, so paintEvent must cover every pixel; its
    // filled, full-size image does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

CCustomBmpButton* CBitmapDialogBar::button(CommandId id) const {
    for (CCustomBmpButton* b : buttons_)
        if (b->controlId() == id) return b;
    return nullptr;
}

// Both lists grow here in one step, which keeps rows_[i] the row of buttons_[i]. Only the row's
// address is kept, so a row must outlive the bar, as the constexpr tables do.
CCustomBmpButton* CBitmapDialogBar::makeButton(const BarButtonRow& row, int x0, int y0) {
    auto* button = new CCustomBmpButton(this);
    CRect rect(x0, y0, x0 + row.width, y0 + row.height);
    CreateCustomBmpButton(rect, *button, this, row.command, row.mask, row.images[0]);
    button->LoadBitmaps(row.images[0], row.images[1], row.images[2], row.images[3]);
    if (row.tooltip) button->setToolTip(tooltipText(row.tooltip));
    buttons_.push_back(button);
    rows_.push_back(&row);
    return button;
}

void CBitmapDialogBar::placeLeftButtons() {
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (!rows_[i]->fromRight) buttons_[i]->move(rows_[i]->x, rows_[i]->y);
}

// Left-hand places don't depend on the width and are set once; right-hand ones are computed again
// each time. With a width of 800, the row with x = 123 goes to 677.
void CBitmapDialogBar::resizeEvent(QResizeEvent* event) {
    CCustomDialogBar::resizeEvent(event);
    if (firstSize_) {
        // Cleared before the height is fixed, because setFixedHeight can itself cause another
        // resize event, which must not enter this block again.
        firstSize_ = false;
        if (tileHeight_ > 0) setFixedHeight(tileHeight_ - 1);
        placeLeftButtons();
    }
    const int w = width();
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (rows_[i]->fromRight) buttons_[i]->move(w - rows_[i]->x, rows_[i]->y);
    placeRightControls(w);
    update();
}

void CBitmapDialogBar::paintEvent(QPaintEvent*) {
    // The button-face colour shows wherever the tiling leaves the image uncovered.
    PaintThroughDC(*this, platform::ui::GetSysColor(platform::ui::COLOR_BTNFACE), [this](CDC& dc) {
        PaintBarBackground(1, width(), height(), dc, tile_, true);
        paintBackgroundEnd(dc);
    });
}

// ---- status bar ----------------------------------------------------------------------------------------

CDialogStatusBar::CDialogStatusBar(QWidget* parent)
    : CBitmapDialogBar(IDD_STATUS_DIALOG_BAR, IDB_STATUS_BAR_TILE, parent), end_(LoadBundleBitmap(IDB_STATUS_BAR_END)) {
    setObjectName(QStringLiteral("CDialogStatusBar"));
    setFixedHeight(kStatusBarHeight);
    for (const BarButtonRow& row : kStatusBarButtons) makeButton(row, kFirstX, kStatusFirstY);
    zoom_ = new CCustomZoomCtrl(this);
    zoom_->Create(CRect(kFirstX, kStatusZoomTop, kFirstX + kZoomCtrlWidth, kStatusZoomTop + kZoomCtrlHeight), this);
    zoom_->sendCommand = [this](CommandId id) { SendCommand(id); };
}

// The bar becomes the pane's Qt parent and so its owner. setParent hides a widget, hence the
// show() afterwards.
void CDialogStatusBar::AddPane(QLabel* pane) {
    pane->setParent(this);
    panes_.push_back(pane);
    pane->show();
    PlacePanes();
}

// Lays the panes from left to right, each at the larger of its minimum and its hinted width. If
// the first is 60 wide, it starts at 150 and the next at 212. In a bar 27 high they are 27 - 2 * 3
// = 21 high.
void CDialogStatusBar::PlacePanes() {
    int x = kPaneLeft;
    const int h = height() - 2 * kPaneMargin;
    for (QLabel* pane : panes_) {
        const int w = std::max(pane->minimumWidth(), pane->sizeHint().width());
        pane->setGeometry(x, kPaneMargin, w, h);
        x += w + kPaneGap;
    }
}

// The panes are placed again here because their height follows the bar's, which the first sizing
// may have changed.
void CDialogStatusBar::placeRightControls(int width) {
    zoom_->move(width - kStatusZoomFromRight, kStatusZoomTop);
    PlacePanes();
}

void CDialogStatusBar::paintBackgroundEnd(CDC& dc) {
    // The end piece once at the right edge of every row of the tiling.
    PaintBarBackground(2, width(), height(), dc, end_, false);
}

// Paints the same two layers as paintEvent, but on the caller's DC and with the tile named by id
// instead of tile_.
void CDialogStatusBar::DrawBackground(CDC& dc) {
    PaintBarBackground(1, *this, dc, IDB_STATUS_BAR_TILE, true);
    paintBackgroundEnd(dc);
}

// ---- tool bar ------------------------------------------------------------------------------------------

CDialogToolBar::CDialogToolBar(QWidget* parent) : CBitmapDialogBar(IDD_TOOL_DIALOG_BAR, IDB_TOOL_BAR_TILE, parent) {
    setObjectName(QStringLiteral("CDialogToolBar"));
    setFixedHeight(kToolBarHeight);
    // Ends up as the geometry of the last button made, from which the hover button takes its size;
    // its final place comes from placeRightControls.
    QRect sixth;
    for (const BarButtonRow& row : kToolBarButtons) sixth = makeButton(row, kFirstX, kToolFirstY)->geometry();
    hover_ = new CHoverButton(this);
    hover_->setControlId(ID_HOVER_TRANSPORT);
    hover_->setObjectName(QString::number(ID_HOVER_TRANSPORT));
    hover_->setGeometry(sixth);
    hover_->setFixedSize(sixth.size());
    hover_->SetBitmaps(kHoverImages[0], kHoverImages[1], kHoverImages[2], kHoverImages[3]);
    hover_->sendCommand = [this](CommandId id) { SendCommand(id); };
}

void CDialogToolBar::placeRightControls(int width) { hover_->move(width - kHoverFromRight, kHoverTop); }

}  // namespace partivona
