// Keys of the floating pickers (chord, rhythm): Enter never closes one, Ctrl+Tab and the keys the frame's
// accelerators take hand the focus back to the frame. Host: any type with the function members
// `activateFrame` and `frameKey`.
#pragma once

#include <QKeyEvent>

namespace partivona {

inline bool IsCtrlTab(const QKeyEvent& key) {
    return key.key() == Qt::Key_Tab && (key.modifiers() & Qt::ControlModifier);
}

// The host's frame link: activating raises the main frame, and the frame's accelerators get first look at
// the picker's keys. frame() answers the main frame or null.
template <class Host, class FrameFn>
void LinkPickerToFrame(Host& host, FrameFn frame) {
    host.activateFrame = [frame] {
        if (auto* f = frame()) {
            f->activateWindow();
            f->raise();
        }
    };
    host.frameKey = [frame](QKeyEvent& key) {
        auto* f = frame();
        return f && f->TranslateAccelerator(key);
    };
}

// True when the key was taken; the dialog passes the others on.
template <class Host>
bool PickerKeyPress(Host& host, QKeyEvent& key) {
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        key.accept();
        return true;
    }
    if (host.frameKey(key)) {
        host.activateFrame();
        return true;
    }
    return false;
}

}  // namespace partivona
