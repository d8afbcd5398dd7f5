// Bitmap buttons and bitmap-backed bars.
//  - CBitmapButton: a button drawn from up to four bitmaps of the resource bundle (normal, pressed,
//    focused, disabled), sized to its normal image; a click sends its command id.
//  - CCustomBmpButton: a CBitmapButton whose window takes the shape of a mask bitmap (the mask's black
//    pixels) and whose background is its image bitmap.
//  - PaintBarBackground: tiles a bar's client area with a bitmap, rows from the top, from the left edge
//    rightward or from the right edge leftward.
//  - CCustomDialogBar: the base of the program's bitmap-drawn bars: it sends its controls' commands on and
//    keeps their enabled state in step with their commands.
#pragma once

#include <cstdint>
#include <functional>

#include <QAbstractButton>
#include <QWidget>

#include "app/shell/command_target.h"
#include "platform/core/rect.h"
#include "platform/gdi/dc.h"

namespace partivona {

class CBitmapButton : public QAbstractButton {
public:
    explicit CBitmapButton(QWidget* parent = nullptr);

    // Loads the images by bitmap id (0: none); false when the normal image is missing.
    bool LoadBitmaps(std::uint32_t normal, std::uint32_t pressed = 0, std::uint32_t focused = 0,
                     std::uint32_t disabled = 0);
    // The window takes the normal image's size (nothing without one).
    void SizeToContent();

    CommandId controlId() const { return id_; }
    void setControlId(CommandId id) { id_ = id; }
    // Where a click's command goes; empty: nowhere.
    std::function<void(CommandId)> sendCommand;

    const HBITMAP& normalImage() const { return normal_; }
    // The image the button shows in its present state: disabled, pressed, focused, else normal (the normal
    // image for a state without its own).
    const HBITMAP& CurrentImage() const;
    // Draws the button: its background, then the image of its state at the top-left corner.
    virtual void DrawItem(CDC& dc);

protected:
    // Clicks count only inside the window's shape.
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;
    virtual void EraseBackground(CDC& /*dc*/) {}

private:
    CommandId id_ = 0;
    HBITMAP normal_, pressed_, focused_, disabled_;
};

class CCustomBmpButton : public CBitmapButton {
public:
    explicit CCustomBmpButton(QWidget* parent = nullptr) : CBitmapButton(parent) {}
    std::uint16_t backgroundId() const { return backgroundId_; }
    void setBackgroundId(std::uint16_t id);

protected:
    // Copies the background bitmap at its natural size from the top-left corner.
    void EraseBackground(CDC& dc) override;

private:
    std::uint16_t backgroundId_ = 0;
    HBITMAP background_;
};

// Makes button a child of parent at rect's top-left corner, sized to the image bitmap, with the command
// id, shaped by the mask bitmap, its background and normal image the image bitmap. A missing image keeps
// rect's size (the caller's table size) and is logged; a missing mask leaves the window rectangular.
// rect receives the button's rectangle. False when the image is missing.
bool CreateCustomBmpButton(CRect& rect, CCustomBmpButton& button, QWidget* parent, CommandId id,
                           std::uint32_t maskId, std::uint32_t imageId);

// Shapes window by the black pixels of the mask bitmap (the window's rectangle less every pixel at which
// the mask is not black, a pixel outside the mask counting as not black). A missing mask leaves the
// window rectangular (logged); false then.
bool SetRegionFromBitmap(QWidget& window, std::uint32_t maskId);

// Tiles the client area clientWidth x clientHeight with bitmap: rows from the top by the bitmap's height;
// direction 1 copies from the left edge rightward, 2 from the right edge leftward, one width at a time
// until the row is covered; without tile only the first copy of each row. Nothing for a null bitmap.
void PaintBarBackground(int direction, int clientWidth, int clientHeight, CDC& dc, const HBITMAP& bitmap, bool tile);
void PaintBarBackground(int direction, const QWidget& bar, CDC& dc, std::uint32_t bitmapId, bool tile);

class CCustomDialogBar : public QWidget {
public:
    // templateId: the dialog template the bar is made from (its controls are made by the bar's class).
    CCustomDialogBar(std::uint32_t templateId, QWidget* parent = nullptr);
    std::uint32_t templateId() const { return templateId_; }

    // The frame's command routing: a control's command, and a command's enabled state.
    std::function<void(CommandId)> sendCommand;
    std::function<bool(CommandId)> commandEnabled;

    // Enables or disables every control with a command id from its command's state (the idle update).
    void UpdateControls();
    // Sends a control's command through sendCommand.
    void SendCommand(CommandId id) const;

private:
    std::uint32_t templateId_;
};

}  // namespace partivona
