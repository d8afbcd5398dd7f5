/*
 * Draws buttons from bundle bitmaps and carries their clicks to a command route. A click runs the
 * button's sendCommand, which CreateCustomBmpButton points at the parent bar's SendCommand, and
 * the bar hands the id to its own callback. The enabled state comes the other way, when
 * UpdateControls asks commandEnabled for each button's id. A bitmap that could not be loaded is
 * null, and drawing then leaves its place bare.
 */
#include "app/shell/controls/bitmap_button.h"

#include <QBitmap>

#include "app/shell/controls/control_paint.h"

namespace partivona {

// ---- CBitmapButton -------------------------------------------------------------------------------------

CBitmapButton::CBitmapButton(QWidget* parent) : QAbstractButton(parent) {
    // A click or the Tab key does not move the focus here, so the widget in use keeps it.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // sendCommand is read at the click, so it may be set after construction; id 0 means the
        // button has no command.
        if (sendCommand && id_ != 0) sendCommand(id_);
    });
}

bool CBitmapButton::LoadBitmaps(std::uint32_t normal, std::uint32_t pressed, std::uint32_t focused,
                                std::uint32_t disabled) {
    normal_ = LoadBundleBitmap(normal);
    // Id 0 is not looked up, because LoadBundleBitmap would log a warning for it.
    pressed_ = pressed ? LoadBundleBitmap(pressed) : nullptr;
    focused_ = focused ? LoadBundleBitmap(focused) : nullptr;
    disabled_ = disabled ? LoadBundleBitmap(disabled) : nullptr;
    update();
    return normal_ != nullptr;
}

void CBitmapButton::SizeToContent() {
    if (normal_) setFixedSize(normal_->width(), normal_->height());
}

const HBITMAP& CBitmapButton::CurrentImage() const {
    // Each test also needs the state's image, so a disabled button without one falls through and
    // ends at the normal image.
    if (!isEnabled() && disabled_) return disabled_;
    if (isDown() && pressed_) return pressed_;
    if (hasFocus() && focused_) return focused_;
    return normal_;
}

void CBitmapButton::DrawItem(CDC& dc) {
    EraseBackground(dc);
    BlitBitmap(dc, CurrentImage(), 0, 0);
}

bool CBitmapButton::hitButton(const QPoint& pos) const {
    // An empty mask means that no shape was set, and the rectangle alone decides.
    return rect().contains(pos) && (mask().isEmpty() || mask().contains(pos));
}

void CBitmapButton::paintEvent(QPaintEvent*) {
    PaintThroughDC(*this, RGB(192, 192, 192), [this](CDC& dc) { DrawItem(dc); });
}

// ---- CCustomBmpButton ---------------------------------------------------------------------------------

void CCustomBmpButton::setBackgroundId(std::uint16_t id) {
    backgroundId_ = id;
    background_ = id ? LoadBundleBitmap(id) : nullptr;
}

void CCustomBmpButton::EraseBackground(CDC& dc) { BlitBitmap(dc, background_, 0, 0); }

bool SetRegionFromBitmap(QWidget& window, std::uint32_t maskId) {
    const HBITMAP mask = LoadBundleBitmap(maskId);
    if (!mask) {
        // Drops a shape set earlier, which would otherwise stay.
        window.clearMask();
        return false;
    }
    window.setMask(RegionFromMask(mask, window.width(), window.height()));
    return true;
}

bool CreateCustomBmpButton(CRect& rect, CCustomBmpButton& button, QWidget* parent, CommandId id,
                           std::uint32_t maskId, std::uint32_t imageId) {
    const HBITMAP image = LoadBundleBitmap(imageId);
    if (image) {
        rect.right = rect.left + image->width();
        rect.bottom = rect.top + image->height();
    }
    button.setParent(parent);
    button.setControlId(id);
    button.setObjectName(QString::number(id));
    button.setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    button.setFixedSize(rect.Width(), rect.Height());
    // Must follow the sizing, as the region is cut to the button's present width and height and is
    // not rebuilt on a resize.
    SetRegionFromBitmap(button, maskId);
    button.setBackgroundId(static_cast<std::uint16_t>(imageId));
    button.LoadBitmaps(imageId);
    if (auto* bar = dynamic_cast<CCustomDialogBar*>(parent))
        button.sendCommand = [bar](CommandId command) { bar->SendCommand(command); };
    // setParent hides a widget, so it has to be shown again.
    button.show();
    return image != nullptr;
}

// ---- bar backgrounds ------------------------------------------------------------------------------------

void PaintBarBackground(int direction, int clientWidth, int clientHeight, CDC& dc, const HBITMAP& bitmap, bool tile) {
    if (!bitmap || (direction != 1 && direction != 2)) return;
    const int w = bitmap->width(), h = bitmap->height();
    // The loops step by the bitmap's size, so its width and height must be above zero.
    for (int y = 0; y < clientHeight; y += h) {
        if (direction == 1) {
            for (int x = 0; x < clientWidth; x += w) {
                BlitBitmap(dc, bitmap, x, y, w, h);
                if (!tile) break;
            }
        } else {
            // With a client width of 100 and a bitmap 40 wide, x runs 60, 20, -20; the last copy
            // is cut by the left edge.
            for (int x = clientWidth - w; x + w > 0; x -= w) {
                BlitBitmap(dc, bitmap, x, y, w, h);
                if (!tile) break;
            }
        }
    }
}

void PaintBarBackground(int direction, const QWidget& bar, CDC& dc, std::uint32_t bitmapId, bool tile) {
    PaintBarBackground(direction, bar.width(), bar.height(), dc, LoadBundleBitmap(bitmapId), tile);
}

// ---- CCustomDialogBar -----------------------------------------------------------------------------------

CCustomDialogBar::CCustomDialogBar(std::uint32_t templateId, QWidget* parent)
    : QWidget(parent), templateId_(templateId) {
    setObjectName(QString::number(templateId));
}

void CCustomDialogBar::UpdateControls() {
    // Without the callback the buttons keep their state. Only direct children are visited below.
    if (!commandEnabled) return;
    // dynamic_cast: the controls have no meta-objects of their own, so findChildren would take every button.
    for (QObject* child : children())
        if (auto* button = dynamic_cast<CBitmapButton*>(child); button && button->controlId() != 0)
            button->setEnabled(commandEnabled(button->controlId()));
}

void CCustomDialogBar::SendCommand(CommandId id) const {
    if (sendCommand) sendCommand(id);
}

}  // namespace partivona
