// CHoverButton: the bitmap button that shows and hides the transport panel. Besides the pressed look it
// has an on state (the panel shows) and an off state (disabled, no score window active).
#pragma once

#include <cstdint>

#include "app/shell/controls/bitmap_button.h"

namespace partivona {

class CHoverButton : public CBitmapButton {
public:
    enum State : int { kNormal = 0, kOn = 1, kOff = 2 };

    explicit CHoverButton(QWidget* parent = nullptr);

    // Loads the images by bitmap id (0: none; the normal image is required); 1 when every image given was
    // loaded, else 0. The old images are released first.
    int SetBitmaps(std::uint32_t normal, std::uint32_t on = 0, std::uint32_t pressed = 0, std::uint32_t off = 0);
    // 1 enables the button in the on state, 2 disables it, any other value enables it in state 0; the
    // button is repainted. Returns the state before the change.
    int SetState(int state);
    int state() const { return state_; }
    bool pressed() const { return pressed_; }

    // The image of the present state: state 1 the pressed image while pressed, else the on image; state 2
    // the off image; otherwise the pressed image while pressed, else the normal image.
    const HBITMAP& StateImage() const;
    void DrawItem(CDC& dc) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
    int state_ = kNormal;
    HBITMAP on_, normal_, pressedImage_, off_;
};

}  // namespace partivona
