/*
 * Draws a two-part button from bitmaps and turns its clicks into commands that go out through the
 * owner's callbacks. A press on the drop part runs the whole menu inside the press handler and
 * sends the choice directly, while a press on the main part just arms a flag and the release
 * queues the command. The pressed and menu-open flags also choose the image to paint. Painting
 * records the zoom it drew, and UpdateZoom compares against that record to decide on a repaint.
 * The bitmaps are loaded in the constructor, because Create takes its size and shape from them.
 */
#include "app/shell/controls/zoom_ctrl.h"

#include <array>
#include <cstdio>

#include <QAction>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>

#include "app/shell/app_context.h"
#include "app/shell/controls/control_paint.h"
#include "platform/core/rounding.h"
#include "platform/ui/resource_bundle.h"
#include "platform/ui/sys_colors.h"

namespace partivona {

namespace {

constexpr int kPressedTail = 17;           // columns of the pressed image that show the drop part pressed
constexpr int kMenuRightGap = 5;           // the menu's right edge lies this far right of the control
constexpr int kTextLeft = 27, kTextTop = 3;  // the text's box (27, 3)-(57, 16)
constexpr int kDefaultZoom = 100;
constexpr std::size_t kZoomPopup = 1;      // the second pop-up of the menu
constexpr std::size_t kZoomEntry = 5;      // its sixth entry

struct ZoomEntry {
    int zoom;
    CommandId command;
};
constexpr std::array<ZoomEntry, 5> kZoomEntries = {{{200, 25002}, {150, 25003}, {100, 25004}, {75, 25005}, {50, 25006}}};

QString menuText(const std::string& text) { return QString::fromStdString(text); }

// The menu's pop-ups and items as actions that carry their command ids.
void addEntries(QMenu& menu, const platform::ui::MenuEntry& popup, CommandId checked) {
    for (const platform::ui::MenuEntry& entry : popup.items) {
        switch (entry.kind) {
        case platform::ui::MenuEntry::Kind::Separator: menu.addSeparator(); break;
        case platform::ui::MenuEntry::Kind::Popup: addEntries(*menu.addMenu(menuText(entry.text)), entry, checked); break;
        case platform::ui::MenuEntry::Kind::Item: {
            // Text from the first tab on is dropped: "Name\tKey" becomes "Name".
            QAction* action = menu.addAction(menuText(entry.text).section(QLatin1Char('\t'), 0, 0));
            // The id travels in the action's data; runMenu reads it back from the chosen action.
            action->setData(entry.id);
            // Other items are not made checkable, so at most the matching entry shows a mark.
            if (entry.id == checked) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            break;
        }
        }
    }
}

}  // namespace

CCustomZoomCtrl::CCustomZoomCtrl(QWidget* parent) : QAbstractButton(parent) {
    // A click does not take the focus by itself; dropMenu sets it explicitly, and a click on the
    // main part leaves it where it was.
    setFocusPolicy(Qt::TabFocus);
    normal_ = LoadBundleBitmap(IDB_ZOOM_NORMAL);
    pressedImage_ = LoadBundleBitmap(IDB_ZOOM_PRESSED);
    mask_ = LoadBundleBitmap(IDB_ZOOM_MASK);
    disabled_ = LoadBundleBitmap(IDB_ZOOM_DISABLED);
    // Without the normal image the default size of 80 by 20 stays.
    if (normal_) {
        width_ = normal_->width();
        height_ = normal_->height();
    }
    runMenu = [](QMenu& menu, QPoint bottomRight) -> std::optional<CommandId> {
        const QSize size = menu.sizeHint();
        // exec wants the top-left corner, so the menu's size is subtracted: a 120 by 150 menu for
        // the corner (500, 400) opens at (380, 250). exec blocks in its own event loop, and events
        // can reach the control meanwhile.
        const QAction* chosen = menu.exec(bottomRight - QPoint(size.width(), size.height()));
        if (!chosen || !chosen->data().isValid()) return std::nullopt;
        return static_cast<CommandId>(chosen->data().toUInt());
    };
}

void CCustomZoomCtrl::Create(const CRect& rect, QWidget* parent, CommandId id) {
    id_ = id;
    setParent(parent);
    setObjectName(QString::number(id));
    // Just the left and top of rect count; its right and bottom are ignored in favour of the
    // image's size.
    setGeometry(rect.left, rect.top, width_, height_);
    setFixedSize(width_, height_);
    if (mask_) setMask(RegionFromMask(mask_, width_, height_));
    // setParent hides a widget, so it has to be shown again.
    show();
}

// Looks for an exact match and does not round to the nearest entry: 120 gives 0.
CommandId CCustomZoomCtrl::ZoomMenuCommand(int zoom) {
    for (const ZoomEntry& entry : kZoomEntries)
        if (entry.zoom == zoom) return entry.command;
    return 0;
}

void CCustomZoomCtrl::FillZoomMenu(QMenu& menu, int zoom) const {
    const platform::ui::ResourceBundle* bundle = appContext().resources.get();
    const auto resource = bundle ? bundle->menu(IDR_ZOOM_MENU) : std::nullopt;
    // The sizes are checked before each index is used. On a mismatch the menu stays empty, and
    // dropMenu then skips runMenu.
    if (!resource || resource->menus.size() <= kZoomPopup) return;
    const platform::ui::MenuEntry& second = resource->menus[kZoomPopup];
    if (second.items.size() <= kZoomEntry || second.items[kZoomEntry].kind != platform::ui::MenuEntry::Kind::Popup)
        return;
    // The pop-up's contents are added, not the pop-up itself, so the zooms stand at the menu's top
    // level.
    addEntries(menu, second.items[kZoomEntry], ZoomMenuCommand(zoom));
}

int CCustomZoomCtrl::currentZoom() const {
    const std::optional<int> zoom = activeZoom ? activeZoom() : std::nullopt;
    return zoom.value_or(kDefaultZoom);
}

void CCustomZoomCtrl::UpdateZoom() {
    if (currentZoom() != shownZoom_) update();
}

void CCustomZoomCtrl::DrawItem(CDC& dc) {
    using namespace platform::ui;
    const bool enabled = isEnabled();
    // Disabled wins over pressed, and pressed over an open menu.
    if (!enabled) {
        BlitBitmap(dc, disabled_, 0, 0, width_, height_);
    } else if (pressed_) {
        BlitBitmap(dc, pressedImage_, 0, 0, width_, height_);
    } else if (menuOpen_) {
        BlitBitmap(dc, normal_, 0, 0, width_ - kZoomDropWidth, height_);
        // The pressed tail is one column wider than the drop part. At width 80 the normal image
        // covers columns 0 to 63 and this one 63 to 79, so it must be drawn second to win column
        // 63.
        BlitBitmap(dc, pressedImage_, width_ - kPressedTail, 0, kPressedTail, height_, width_ - kPressedTail, 0);
    } else {
        BlitBitmap(dc, normal_, 0, 0, width_, height_);
    }

    LOGFONTA lf;
    // A negative height asks for the character height. Points become pixels by the device's
    // resolution: 9 points at 96 dots per inch would give -12.
    lf.lfHeight = -MulDiv(kControlFontPoints, dc.GetDeviceCaps(LOGPIXELSY), 72);
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", kControlFontFace);
    CFont font;
    font.CreateFontIndirect(&lf);
    const HFONT oldFont = dc.SelectObject(&font);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const UINT oldAlign = dc.SetTextAlign(TA_LEFT | TA_TOP);
    COLORREF oldColour;
    if (!enabled) {
        oldColour = dc.SetTextColor(GetSysColor(COLOR_GRAYTEXT));
        dc.TextOutA(kTextLeft, kTextTop, "100%");
        shownZoom_ = kDefaultZoom;
    } else {
        const int zoom = currentZoom();
        // Large enough for any int: "-2147483648%" takes 12 characters and the terminator.
        char text[16];
        std::snprintf(text, sizeof text, "%d%%", zoom);
        oldColour = dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
        // The text moves one pixel right and down with the pressed image, from (27, 3) to (28, 4).
        const int shift = pressed_ ? 1 : 0;
        dc.TextOutA(kTextLeft + shift, kTextTop + shift, text);
        shownZoom_ = zoom;
    }
    // The old state goes back before the local font is destroyed, so the context is not left with
    // a deleted font selected.
    dc.SetTextColor(oldColour);
    dc.SetTextAlign(oldAlign);
    dc.SetBkMode(oldMode);
    dc.SelectObject(oldFont);
}

// An empty mask region means that no shape was set, and then the whole rectangle takes clicks.
bool CCustomZoomCtrl::hitButton(const QPoint& pos) const {
    return rect().contains(pos) && (mask().isEmpty() || mask().contains(pos));
}

void CCustomZoomCtrl::paintEvent(QPaintEvent*) {
    PaintThroughDC(*this, platform::ui::GetSysColor(platform::ui::COLOR_BTNFACE), [this](CDC& dc) { DrawItem(dc); });
}

void CCustomZoomCtrl::dropMenu() {
    menuOpen_ = true;
    setFocus(Qt::MouseFocusReason);
    // Paints at once, so the drop part looks pressed before runMenu blocks.
    repaint();
    QMenu menu(this);
    // A click that closes the menu is not replayed: a click on the drop part while it shows only closes it.
    menu.setAttribute(Qt::WA_NoMouseReplay);
    FillZoomMenu(menu, currentZoom());
    const QPoint corner = mapToGlobal(QPoint(width() + kMenuRightGap, 0));
    const std::optional<CommandId> chosen = menu.isEmpty() || !runMenu ? std::nullopt : runMenu(menu, corner);
    // Cleared before the command is sent, so the receiver sees the menu closed. A press during the
    // menu may have cleared it already.
    menuOpen_ = false;
    update();
    if (chosen && sendCommand) sendCommand(*chosen);
}

void CCustomZoomCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    event->accept();
    // True when a press arrives while dropMenu is still waiting in runMenu. Returning here keeps a
    // second menu from opening inside the first.
    if (menuOpen_) {
        menuOpen_ = false;
        update();
        return;
    }
    // At width 80 the drop part starts at x = 64; 63 still belongs to the main part.
    if (event->position().toPoint().x() >= width() - kZoomDropWidth) {
        dropMenu();
        return;
    }
    pressed_ = true;
    update();
}

void CCustomZoomCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    event->accept();
    if (!pressed_) return;
    pressed_ = false;
    update();
    // A release away from the control (without the move that would have cleared the flag) sends nothing.
    if (!hitButton(event->position().toPoint())) return;
    const CommandId id = id_;
    // Queued, so this handler has returned before the command runs. With the control as context,
    // Qt drops the call if the control is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, id] { if (sendCommand) sendCommand(id); }, Qt::QueuedConnection);
}

void CCustomZoomCtrl::mouseMoveEvent(QMouseEvent* event) {
    // Leaving the shape cancels the press for good: moving back in does not set the flag again.
    if (pressed_ && !hitButton(event->position().toPoint())) {
        pressed_ = false;
        update();
    }
    event->accept();
}

}  // namespace partivona
