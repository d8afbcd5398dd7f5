/*
 * Picks one of four bitmaps from the button's state and whether the left mouse button is down, and
 * draws it at the top left corner. SetState and the mouse handlers change those two values and ask
 * for a repaint, which draws what StateImage selects.
 */
#include "app/shell/controls/hover_button.h"

#include <QMouseEvent>

#include "app/shell/controls/control_paint.h"

namespace partivona {

CHoverButton::CHoverButton(QWidget* parent) : CBitmapButton(parent) {}

int CHoverButton::SetBitmaps(std::uint32_t normal, std::uint32_t on, std::uint32_t pressed, std::uint32_t off) {
    on_ = normal_ = pressedImage_ = off_ = nullptr;
    normal_ = LoadBundleBitmap(normal);
    bool all = normal_ != nullptr;
    for (auto [id, image] : {std::pair{on, &on_}, std::pair{pressed, &pressedImage_}, std::pair{off, &off_}}) {
        // An id of 0 leaves its image null without spoiling the result; only an id that was given
        // and failed to load does.
        if (id == 0) continue;
        *image = LoadBundleBitmap(id);
        all = all && *image != nullptr;
    }
    update();
    return all ? 1 : 0;
}

int CHoverButton::SetState(int state) {
    const int previous = state_;
    if (state == kOn) {
        setEnabled(true);
        state_ = kOn;
    } else if (state == kOff) {
        setEnabled(false);
        state_ = kOff;
    } else {
        setEnabled(true);
        state_ = kNormal;
    }
    update();
    return previous;
}

// The result may be null, for instance in the on state without an on image; DrawItem then draws
// nothing.
const HBITMAP& CHoverButton::StateImage() const {
    switch (state_) {
    case kOn: return pressed_ ? pressedImage_ : on_;
    case kOff: return off_;
    default: return pressed_ ? pressedImage_ : normal_;
    }
}

void CHoverButton::DrawItem(CDC& dc) { BlitBitmap(dc, StateImage(), 0, 0); }

void CHoverButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = true;
    CBitmapButton::mousePressEvent(event);
    update();
}

void CHoverButton::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared before the base class handles the release, so anything it triggers already finds the
    // button up.
    if (event->button() == Qt::LeftButton) pressed_ = false;
    CBitmapButton::mouseReleaseEvent(event);
    update();
}

}  // namespace partivona
