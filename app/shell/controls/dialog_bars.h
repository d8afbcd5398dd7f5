// The main frame's two bitmap-drawn bars: CDialogStatusBar at the bottom (five shaped buttons, the frame's
// status panes and the zoom control) and CDialogToolBar at the top (six shaped buttons and the hover
// button that shows and hides the transport panel). The bars make, place and paint their controls and
// give them their tooltips; the commands go to the frame through CCustomDialogBar::sendCommand.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "app/shell/controls/bitmap_button.h"
#include "app/shell/controls/hover_button.h"
#include "app/shell/controls/zoom_ctrl.h"

class QLabel;

namespace partivona {

inline constexpr std::uint32_t IDD_STATUS_DIALOG_BAR = 345;
inline constexpr std::uint32_t IDD_TOOL_DIALOG_BAR = 448;
inline constexpr std::uint32_t IDB_STATUS_BAR_TILE = 253;
inline constexpr std::uint32_t IDB_STATUS_BAR_END = 440;
inline constexpr std::uint32_t IDB_TOOL_BAR_TILE = 251;

// One shaped button of a bar: command, mask, images (normal, pressed, focused, disabled; 0 none),
// tooltip string (0 none), place (x from the right edge when fromRight: x = W - x) and table size.
struct BarButtonRow {
    CommandId command;
    std::uint32_t mask;
    std::array<std::uint32_t, 4> images;
    std::uint32_t tooltip;
    bool fromRight;
    int x, y, width, height;
};

inline constexpr std::array<BarButtonRow, 5> kStatusBarButtons = {{
    {60022, 185, {201, 184, 201, 183}, 60022, false, 10, 2, 27, 20},
    {60023, 185, {194, 196, 194, 195}, 60023, false, 43, 2, 27, 20},
    {60021, 185, {228, 20446, 228, 231}, 60021, false, 76, 2, 27, 20},
    {62362, 498, {495, 497, 495, 496}, 62362, false, 109, 2, 27, 20},
    {62353, 489, {487, 488, 487, 62360}, 62353, true, 123, 3, 27, 20},
}};
inline constexpr int kStatusZoomFromRight = 90;  // the zoom control at (W - 90, 3)
inline constexpr int kStatusZoomTop = 3;

inline constexpr std::array<BarButtonRow, 6> kToolBarButtons = {{
    {60000, 168, {461, 459, 0, 0}, 0, false, 10, 6, 52, 32},
    {60001, 425, {233, 428, 0, 0}, 60001, false, 62, 6, 52, 32},
    {62347, 462, {408, 458, 0, 0}, 62347, false, 114, 6, 52, 32},
    {62346, 20443, {422, 451, 422, 423}, 62346, false, 166, 6, 52, 32},
    {25027, 441, {20444, 443, 20444, 380}, 0, true, 108, 7, 30, 30},
    {25028, 441, {384, 383, 384, 385}, 0, true, 74, 7, 30, 30},
}};
inline constexpr CommandId ID_HOVER_TRANSPORT = 26324;
inline constexpr std::array<std::uint32_t, 4> kHoverImages = {381, 463, 382, 62358};  // normal, on, pressed, off
inline constexpr int kHoverFromRight = 40;  // the hover button at (W - 40, 7), 30 x 30
inline constexpr int kHoverTop = 7;

// The common work of both bars: buttons made from a table, placed at the first size (left-hand rows) and
// at every size (right-hand rows), the background tiled, the height taken from the background bitmap.
class CBitmapDialogBar : public CCustomDialogBar {
public:
    const std::vector<CCustomBmpButton*>& buttons() const { return buttons_; }
    CCustomBmpButton* button(CommandId id) const;
    bool firstSize() const { return firstSize_; }

protected:
    CBitmapDialogBar(std::uint32_t templateId, std::uint32_t tileId, QWidget* parent);
    // Makes a button of the table at (x0, y0) (its place comes with the sizing).
    CCustomBmpButton* makeButton(const BarButtonRow& row, int x0, int y0);
    // Right-hand controls of the subclass, placed from the client width.
    virtual void placeRightControls(int width) = 0;
    // Extra background after the tiling (the status bar's end piece).
    virtual void paintBackgroundEnd(CDC& /*dc*/) {}
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    std::vector<const BarButtonRow*> rows_;  // parallel to buttons_

private:
    void placeLeftButtons();

    HBITMAP tile_;
    int tileHeight_ = 0;
    std::vector<CCustomBmpButton*> buttons_;  // child widgets
    bool firstSize_ = true;
};

class CDialogStatusBar : public CBitmapDialogBar {
public:
    explicit CDialogStatusBar(QWidget* parent = nullptr);

    CCustomZoomCtrl* zoomControl() const { return zoom_; }
    // A status pane of the frame, placed after the left-hand buttons in the order added.
    void AddPane(QLabel* pane);
    // Places the panes again, each as wide as its text needs.
    void PlacePanes();
    // Draws the background: bitmap 253 tiled from the left, then 440 once at the right edge of every row.
    void DrawBackground(CDC& dc);

protected:
    void placeRightControls(int width) override;
    void paintBackgroundEnd(CDC& dc) override;

private:
    CCustomZoomCtrl* zoom_ = nullptr;
    HBITMAP end_;
    std::vector<QLabel*> panes_;
};

class CDialogToolBar : public CBitmapDialogBar {
public:
    explicit CDialogToolBar(QWidget* parent = nullptr);
    CHoverButton* hoverButton() const { return hover_; }

protected:
    void placeRightControls(int width) override;

private:
    CHoverButton* hover_ = nullptr;
};

}  // namespace partivona
