// CMenuButtonCtrl: a push button with a drop-down arrow that opens a pop-up menu under itself. In
// drop-on-press mode the menu opens as the button goes down, otherwise on a click. The menu's commands
// go to the button's parent (sendCommand); the button is released after the menu closes.
#pragma once

#include <array>
#include <functional>
#include <optional>

#include <QAbstractButton>

#include "app/shell/command_target.h"
#include "platform/core/rect.h"
#include "platform/gdi/dc.h"

class QMenu;

namespace partivona {

class CMenuButtonCtrl : public QAbstractButton {
public:
    explicit CMenuButtonCtrl(QWidget* parent = nullptr);

    void setDropOnPress(bool on) { dropOnPress_ = on; }
    void setShowFocus(bool on) { showFocus_ = on; }
    // The pop-up menu to show (not owned); null: none.
    void setMenu(QMenu* menu) { menu_ = menu; }
    QMenu* menu() const { return menu_; }
    bool tracking() const { return tracking_; }

    // The parent's command handling: the menu's commands (an action's data holds its command id).
    std::function<void(CommandId)> sendCommand;
    // Shows the menu at a screen point and returns the command chosen; nullopt when closed without one.
    // Tests replace it.
    std::function<std::optional<CommandId>(QMenu& menu, QPoint topLeft)> runMenu;

    // Shows the menu left-aligned at the lower-left corner (one pixel up); nothing without a menu.
    void DropMenu();
    // Draws the button in the state given (pressed: the selected state).
    void DrawItem(CDC& dc, bool pressed, bool focused);
    // The arrow's corners of the last drawing (x, t + 5), (x + 6, t + 5), (x + 3, t + 8).
    const std::array<POINT, 3>& arrow() const { return arrow_; }
    // Menus shown so far.
    int menusShown() const { return menusShown_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool dropOnPress_ = false;
    bool showFocus_ = false;
    QMenu* menu_ = nullptr;
    bool tracking_ = false;
    int menusShown_ = 0;
    std::array<POINT, 3> arrow_{};
};

}  // namespace partivona
