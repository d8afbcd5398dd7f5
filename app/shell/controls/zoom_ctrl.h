// CCustomZoomCtrl: the shaped button on the dialog status bar that shows the active score's zoom. Its main
// part sends its command (62351); its drop-down part (the rightmost 16 pixels) opens the zoom menu with the
// current zoom checked.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QAbstractButton>

#include "app/shell/command_target.h"
#include "platform/core/rect.h"
#include "platform/gdi/dc.h"

class QMenu;

namespace partivona {

inline constexpr std::uint32_t IDB_ZOOM_NORMAL = 62357;
inline constexpr std::uint32_t IDB_ZOOM_PRESSED = 62355;
inline constexpr std::uint32_t IDB_ZOOM_MASK = 62356;
inline constexpr std::uint32_t IDB_ZOOM_DISABLED = 62354;
inline constexpr std::uint32_t IDR_ZOOM_MENU = 20023;  // the document menu; its zoom entries are a pop-up
inline constexpr CommandId ID_ZOOM_CONTROL = 62351;
inline constexpr int kZoomCtrlWidth = 80;   // the control's size without its bitmap
inline constexpr int kZoomCtrlHeight = 20;
inline constexpr int kZoomDropWidth = 16;   // the drop-down part at the right end

class CCustomZoomCtrl : public QAbstractButton {
public:
    explicit CCustomZoomCtrl(QWidget* parent = nullptr);

    // Makes the control a child of parent at rect's top-left corner with the id: sized to the normal image
    // and shaped by the mask. The parent receives the commands (sendCommand).
    void Create(const CRect& rect, QWidget* parent, CommandId id = ID_ZOOM_CONTROL);

    // The owner: the click command and the menu's commands.
    std::function<void(CommandId)> sendCommand;
    // The active score view's zoom; nullopt without one (100 is shown).
    std::function<std::optional<int>()> activeZoom;
    // Shows the menu with its right and bottom edges at bottomRight (screen pixels)
    // and returns the command chosen; nullopt when it was closed without one. Tests replace it.
    std::function<std::optional<CommandId>(QMenu& menu, QPoint bottomRight)> runMenu;

    // Repaints when the active view's zoom differs from the one shown.
    void UpdateZoom();
    int shownZoom() const { return shownZoom_; }
    bool menuOpen() const { return menuOpen_; }
    bool pressedFlag() const { return pressed_; }
    CommandId controlId() const { return id_; }
    // The menu command of a zoom (200, 150, 100, 75, 50); 0 for another zoom.
    static CommandId ZoomMenuCommand(int zoom);
    // The zoom menu (the sixth entry of the second pop-up of menu 20023) with the zoom's entry checked;
    // empty when the bundle has no such menu.
    void FillZoomMenu(QMenu& menu, int zoom) const;

    void DrawItem(CDC& dc);

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int currentZoom() const;
    void dropMenu();

    bool pressed_ = false;
    bool menuOpen_ = false;
    CommandId id_ = ID_ZOOM_CONTROL;
    HBITMAP normal_, pressedImage_, mask_, disabled_;
    int width_ = kZoomCtrlWidth;
    int height_ = kZoomCtrlHeight;
    int shownZoom_ = 100;
};

}  // namespace partivona
