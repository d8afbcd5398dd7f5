// CPageListWnd: the strip of numbered page boxes in the view footer (control 3208). PageStrip holds its
// arithmetic (16-bit, as the strip stores it): how many boxes fit, which page the first one shows, where
// each box lies; the window paints the boxes and inverts the current page's box.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QWidget>

#include "platform/core/rect.h"
#include "platform/gdi/dc.h"

namespace partivona {

class CDravelView;

inline constexpr int kPageListId = 3208;

struct PageStrip {
    std::int16_t current = 0;  // 1-based; 0 before the first refresh
    std::int16_t count = -1;
    std::int16_t boxes = 1;
    std::int16_t first = 0;  // 0-based index of the page of the first box

    // The boxes that fit in the strip and the scroll bar beside it, then the current page brought into view.
    void Relayout(int stripWidth, int barWidth);
    // Scrolls so that the current page's box shows; true when the first visible page changed.
    bool EnsureCurrentVisible();
    // The strip's width for its boxes.
    int Width() const { return boxes * 16 + 65; }
    // How many boxes are drawn (no box past the last page).
    int DrawnBoxes() const;
    // Box i over a strip of that height (neighbouring boxes share their border).
    static CRect BoxRect(int i, int height) { return CRect(30 + 16 * i, 0, 47 + 16 * i, height); }
    // The current page's box grown by one pixel on every side, when it shows.
    std::optional<CRect> CurrentBox(int height) const;
};

class CPageListWnd : public QWidget {
public:
    explicit CPageListWnd(QWidget* parent = nullptr);

    PageStrip& strip() { return strip_; }
    const PageStrip& strip() const { return strip_; }
    void SetView(CDravelView* view) { view_ = view; }
    CDravelView* view() const { return view_; }

    // Lays the boxes out for the strip's width and the view's horizontal scroll bar, and takes the width
    // they need (height and position kept); nothing without the view.
    void Relayout();
    // Scrolls to the current page and redraws at once when the boxes moved.
    void EnsureCurrentVisible();
    // Draws the boxes with their page numbers, then the current box inverted.
    void DrawBoxes(CDC& dc) const;
    void InvertCurrent(CDC& dc) const;

    // Called after Relayout changed the strip's width (the footer lays its controls out again).
    std::function<void()> resized;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PageStrip strip_;
    CDravelView* view_ = nullptr;  // not owned
};

}  // namespace partivona
