// Keys of the floating pickers (chord, rhythm): Enter never closes one, Ctrl+Tab and the keys the frame's
// accelerators take hand the focus back to the frame. Host: any type with `activateFrame()` and
// `frameKey(QKeyEvent&)`.
#pragma once

#include <QKeyEvent>

namespace partivona {

inline bool IsCtrlTab(const QKeyEvent& key) {
    return key.key() == Qt::Key_Tab && (key.modifiers() & Qt::ControlModifier);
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
