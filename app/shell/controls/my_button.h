// CMyButton: the owner-drawn bitmap button of the symbol palette panels, with a flat look, a hover
// highlight, a checked state (drawn pressed when sticky) and a disabled rendering made from the same
// bitmap by colour replacement. CMyToolBar: a tool bar whose frame strips are painted in the button face.
#pragma once

#include <cstdint>

#include <QAbstractButton>
#include <QToolBar>

#include "platform/core/rect.h"
#include "platform/gdi/dc.h"

namespace partivona {

inline constexpr COLORREF kMyButtonHoverFrame = RGB(10, 36, 106);
inline constexpr COLORREF kMyButtonHoverFill = RGB(137, 145, 166);
inline constexpr COLORREF kMyButtonCheckedFill = RGB(181, 181, 185);

class CMyButton : public QAbstractButton {
public:
    explicit CMyButton(QWidget* parent = nullptr);

    void setFlat(bool on) { flat_ = on; }
    void setSticky(bool on) { sticky_ = on; }
    bool hover() const { return hover_; }
    bool checkState() const { return checked_; }
    // The button's image and its disabled image (null: none).
    void setImage(HBITMAP image) { image_ = std::move(image); }
    void setDisabledImage(HBITMAP image) { disabledImage_ = std::move(image); }

    // Stores the checked state; repaints when it changed.
    void SetCheckState(bool checked);
    // Draws the button; selectionChange tells that the drawing follows a change of the pressed state.
    void DrawItem(CDC& dc, bool selectionChange = false);
    // Paint events handled so far.
    int paints() const { return paints_; }

    // Sets every pixel of exactly colour from to to (nothing when they are equal).
    static void ReplaceColour(platform::gdi::GdiBitmap& bitmap, COLORREF from, COLORREF to);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool flat_ = true;
    bool sticky_ = false;
    bool checked_ = false;
    bool hover_ = false;
    HBITMAP image_;
    HBITMAP disabledImage_;
    int paints_ = 0;
};

class CMyToolBar : public QToolBar {
public:
    explicit CMyToolBar(QWidget* parent = nullptr) : QToolBar(parent) {}
    // Fills the strips between the outer rectangle and the contents with the button face.
    void DrawNonClient(CDC& dc) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace partivona
