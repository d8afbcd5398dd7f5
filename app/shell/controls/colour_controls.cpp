/*
 * Shows the current colour, a palette of swatches and a pen-width sample, and turns clicks into
 * calls on the host's callbacks. The panel filters the events of its swatches, so CColor needs no
 * mouse code. A release hands the swatch's colour to the host; a double click first asks for a new
 * colour and stores it in the swatch, the panel's copy and the document. RefreshFromDocument has
 * to have supplied the document before an edit can reach one. The pen sample reports the clicked
 * row and then marks it itself.
 */
#include "app/shell/controls/colour_controls.h"

#include <algorithm>
#include <utility>

#include <QColorDialog>
#include <QEvent>
#include <QMouseEvent>

#include "app/shell/controls/control_paint.h"
#include "engine/editing/kv_doc.h"
#include "platform/ui/sys_colors.h"

namespace partivona {

namespace {

constexpr int kSwatchSize = 18;        // the panel's layout: 4 x 4 swatches
constexpr int kSwatchPitch = 20;
constexpr int kSwatchColumns = 4;
// 4 * 20 + 2 = 82. The first swatch starts at 1 and the last ends at 1 + 3 * 20 + 18 = 79.
constexpr int kPanelSize = kSwatchColumns * kSwatchPitch + 2;
constexpr int kCurrentWidth = 82;      // the current-colour swatch above the panel
constexpr int kCurrentHeight = 28;
constexpr int kCurrentTop = 2;
constexpr int kSampleGap = 6;          // between the panel and the pen sample
constexpr int kSampleHeight = 67;      // inner height 57: rows of 10 pixels
constexpr int kBarMargin = 2;
constexpr int kEdgeInset = 4;          // the sample's sunken edge lies this far inside
constexpr int kLineInset = 2;          // the lines start this far in from the sides of a row
constexpr COLORREF kNavy = RGB(0, 0, 128);
constexpr COLORREF kGrey = RGB(128, 128, 128);

QColor qcolour(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

std::optional<COLORREF> dialogColour(COLORREF initial, QWidget* parent) {
    const QColor chosen = QColorDialog::getColor(qcolour(initial), parent);
    // A cancelled dialog gives an invalid colour.
    if (!chosen.isValid()) return std::nullopt;
    return RGB(static_cast<std::uint8_t>(chosen.red()), static_cast<std::uint8_t>(chosen.green()),
               static_cast<std::uint8_t>(chosen.blue()));
}

}  // namespace

// ---- CColor -------------------------------------------------------------------------------------------

CColor::CColor(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void CColor::SetColor(COLORREF colour) {
    colour_ = colour;
    // Paints at once instead of queueing an update; a hidden swatch paints the stored colour when
    // it is shown.
    if (isVisible()) repaint();
}

void CColor::Draw(CDC& dc) const { dc.FillSolidRect(0, 0, width(), height(), colour_); }

void CColor::paintEvent(QPaintEvent*) {
    PaintThroughDC(*this, colour_, [this](CDC& dc) { Draw(dc); });
}

// ---- CPannelColor ---------------------------------------------------------------------------------------

CPannelColor::CPannelColor(ColourPanelHost host, QWidget* parent) : QWidget(parent), host_(std::move(host)) {
    setObjectName(QString::number(IDD_COLOUR_PANEL));
    setFixedSize(kPanelSize, kPanelSize);
    // The panel filters itself too, so clicks in the gaps between swatches also reach
    // PreTranslateMessage.
    installEventFilter(this);
    for (int i = 0; i < kPaletteColours; ++i) {
        auto* swatch = new CColor(this);
        swatch->setObjectName(QString::number(kSwatchIds[static_cast<std::size_t>(i)]));
        // Index 6 is column 2, row 1, so its swatch lies at (41, 21).
        swatch->setGeometry(1 + (i % kSwatchColumns) * kSwatchPitch, 1 + (i / kSwatchColumns) * kSwatchPitch,
                            kSwatchSize, kSwatchSize);
        swatch->installEventFilter(this);
        swatches_[static_cast<std::size_t>(i)] = swatch;
    }
}

void CPannelColor::RefreshFromDocument(CKvDoc* doc) {
    // Compared by pointer only: a palette changed elsewhere in the same document shows only after
    // a refresh with another document or null.
    if (doc == doc_) return;
    doc_ = doc;
    // The document's palette must not hold more entries than colours_. With a null document the
    // last colours stay on show.
    if (doc_) std::copy(std::begin(doc_->m_CtrlTool.palette_), std::end(doc_->m_CtrlTool.palette_), colours_.begin());
    for (int i = 0; i < kPaletteColours; ++i) swatches_[static_cast<std::size_t>(i)]->SetColor(colours_[static_cast<std::size_t>(i)]);
    ++refreshRepaints_;
    update();
}

int CPannelColor::swatchIndex(QObject* target) const {
    for (int i = 0; i < kPaletteColours; ++i)
        if (swatches_[static_cast<std::size_t>(i)] == target) return i;
    return -1;
}

bool CPannelColor::PreTranslateMessage(QObject* target, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick) return false;
    // An unset callback counts as no active child; the event then goes on to its widget.
    if (!host_.hasActiveChild || !host_.hasActiveChild()) return false;
    const int index = swatchIndex(target);
    // A click on the panel itself (index -1) or on a disabled swatch is swallowed without effect.
    if (index < 0 || !swatches_[static_cast<std::size_t>(index)]->isEnabled()) return true;
    CColor& swatch = *swatches_[static_cast<std::size_t>(index)];
    // Qt sends the first release of a double click before the double-click event, so the old
    // colour has already been made current when the dialog opens.
    if (type == QEvent::MouseButtonRelease) {
        if (host_.setCurrentColor) host_.setCurrentColor(swatch.color());
        return true;
    }
    // The two choices differ in type, so the result is a temporary std::function, which the
    // reference keeps alive until the function returns.
    const auto& choose = host_.chooseColour ? host_.chooseColour : dialogColour;
    const std::optional<COLORREF> chosen = choose(swatch.color(), this);
    if (!chosen) return true;
    swatch.SetColor(*chosen);
    colours_[static_cast<std::size_t>(index)] = *chosen;
    // Writes the whole palette back, not just the changed entry. The panel does not own the
    // document, so it must still be alive here; a refresh with null lets go of it.
    if (doc_) std::copy(colours_.begin(), colours_.end(), doc_->m_CtrlTool.palette_);
    if (host_.setCurrentColor) host_.setCurrentColor(*chosen);
    return true;
}

bool CPannelColor::eventFilter(QObject* watched, QEvent* event) {
    return PreTranslateMessage(watched, event) || QWidget::eventFilter(watched, event);
}

// ---- CWndPenWidth ---------------------------------------------------------------------------------------

CWndPenWidth::CWndPenWidth(QWidget* parent, std::function<void(int row)> choose)
    : QWidget(parent), choose_(std::move(choose)) {
    // Draw fills the whole widget, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int CWndPenWidth::RowAt(int y) const {
    CRect inner(0, 0, width(), height());
    inner.DeflateRect(kEdgeInset + 1, kEdgeInset + 1);
    // Must match the layout in Draw. At height 67 the inner area runs from 5 to 62, 57 high, and a
    // row is (57 + 3) / 6 = 10 high: y 5 to 14 is row 0, y 34 is row 2 and y 55 to 64 is row 5.
    const int rowHeight = (inner.Height() + 3) / kRows;
    // A very low widget gives a row height of zero or less; returning here also keeps the division
    // below from dividing by zero.
    if (rowHeight <= 0 || y < inner.top || y >= inner.top + kRows * rowHeight) return kNoRow;
    return (y - inner.top) / rowHeight;
}

void CWndPenWidth::mousePressEvent(QMouseEvent* event) {
    const int row = RowAt(event->position().toPoint().y());
    if (event->button() != Qt::LeftButton || !enabled_ || row == kNoRow || !choose_) return;
    choose_(row);
    // Shows the row without waiting for the owner to call SetState. enabled_ is read after the
    // callback, so a look that the callback set is kept.
    SetState(row, enabled_);
}

bool CWndPenWidth::SetState(int row, bool enabledLook) {
    // Repeated calls with the same state cost no repaint.
    if (row == row_ && enabledLook == enabled_) return false;
    row_ = row;
    enabled_ = enabledLook;
    update();
    return true;
}

void CWndPenWidth::Draw(CDC& dc, int width, int height) const {
    using namespace platform::ui;
    dc.FillSolidRect(0, 0, width, height, GetSysColor(COLOR_BTNFACE));
    CRect edge(0, 0, width, height);
    edge.DeflateRect(kEdgeInset, kEdgeInset);
    Draw3dRect(dc, edge, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    CRect inner = edge;
    inner.DeflateRect(1, 1);
    // The extra 3 makes the rows 10 high at the usual size; 57 / 6 alone would give 9.
    const int h = inner.Height() + 3;
    const int rowHeight = h / kRows;
    const int lineLeft = inner.left + kLineInset, lineRight = inner.right - kLineInset;
    for (int r = 0; r < kRows; ++r) {
        const int top = inner.top + r * rowHeight;
        const bool selected = r == row_;
        if (selected) dc.FillSolidRect(inner.left, top, inner.Width(), rowHeight, kNavy);
        // The disabled look wins over the selection, so a selected row then has a grey line on
        // navy.
        const COLORREF ink = !enabled_ ? kGrey : selected ? kWhite : kBlack;
        // A twelfth of the height is half a row: 60 / 12 = 5.
        const int middle = top + h / 12;
        if (r == 0) {
            CPen dotted(PS_DOT, 0, ink);
            const HPEN oldPen = dc.SelectObject(&dotted);
            // Transparent mode lets the row's fill show through the gaps between the dots.
            const int oldMode = dc.SetBkMode(TRANSPARENT);
            dc.MoveTo(lineLeft, middle);
            dc.LineTo(lineRight, middle);
            dc.SetBkMode(oldMode);
            // The old pen goes back before dotted is destroyed at the end of the block.
            dc.SelectObject(oldPen);
        } else {
            // Centres a line r pixels thick: r = 5 starts 2 above the middle and ends 2 below it.
            const int y = middle - static_cast<int>(static_cast<unsigned>(r) / 2u);
            dc.FillSolidRect(lineLeft, y, lineRight - lineLeft, r, ink);
        }
    }
}

void CWndPenWidth::paintEvent(QPaintEvent*) {
    PaintThroughDC(*this, platform::ui::GetSysColor(platform::ui::COLOR_BTNFACE),
                   [this](CDC& dc) { Draw(dc, width(), height()); });
}

// ---- the colour bar --------------------------------------------------------------------------------------

CColourBar::CColourBar(ColourPanelHost host, QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(IDD_COLOUR_BAR));
    current_ = new CColor(this);
    current_->setObjectName(QString::number(IDC_CURRENT_COLOUR));
    current_->setGeometry(kColourPanelLeft, kCurrentTop, kCurrentWidth, kCurrentHeight);
    // Copied out first, because the next statement moves host into the panel.
    std::function<void(int)> setLineWidth = host.setCurrentLineWidth;
    panel_ = new CPannelColor(std::move(host), this);
    panel_->move(kColourPanelLeft, kColourPanelTop);
    penWidth_ = new CWndPenWidth(this, std::move(setLineWidth));
    penWidth_->setObjectName(QString::number(ID_PEN_WIDTH_SAMPLE));
    penWidth_->setGeometry(kColourPanelLeft, kColourPanelTop + kPanelSize + kSampleGap, kPanelSize, kSampleHeight);
    // QRect::bottom() is the last row inside, hence the + 1: the sample runs from 122 to 188,
    // which gives a minimum height of 191.
    setMinimumSize(kPanelSize + 2 * kBarMargin, penWidth_->geometry().bottom() + 1 + kBarMargin);
}

}  // namespace partivona
