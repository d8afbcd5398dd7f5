// Owner-drawn tab rows over QTabBar. CBaseTabCtrl paints the background strips and, in paint modes other
// than 0 and 1, the tabs themselves through five drawing operations; CEnTabCtrl implements them with
// shaded colours, an optional vertical gradient, raised borders, an image and an elided caption per tab,
// and keeps clear of the scroll arrows (QTabBar's scroll buttons) when the tabs do not fit.
#pragma once

#include <cstdint>
#include <optional>

#include <QTabBar>

#include "platform/core/colorref.h"
#include "platform/core/rect.h"
#include "platform/gdi/dc.h"

namespace partivona {

// Look word bits of the enhanced tab controls (AppContext::tabLook; the palette uses 29).
inline constexpr std::uint32_t ETC_FLAT = 1;       // unselected tabs take the background colour
inline constexpr std::uint32_t ETC_COLOR = 2;      // the background colour is the base of all colours
inline constexpr std::uint32_t ETC_SELECTION = 4;  // the selected tab is lightened
inline constexpr std::uint32_t ETC_GRADIENT = 8;   // vertical gradient above 15 bits per pixel
inline constexpr std::uint32_t ETC_BACKTABS = 16;  // every tab raised; unselected tabs darkened
inline constexpr std::uint32_t kPaletteTabLook = ETC_FLAT | ETC_SELECTION | ETC_GRADIENT | ETC_BACKTABS;  // 29
inline constexpr COLORREF kNoColour = 0xFFFFFFFFu;  // the background colour -1: the button face
inline constexpr int kTabCaptionMax = 99;           // bytes of a caption read

// One drawing request (the owner-draw record).
struct TabDrawItem {
    int item = -1;           // the tab; -1 for the main border
    bool selected = false;
    CRect rect;
};

class CBaseTabCtrl : public QTabBar {
public:
    explicit CBaseTabCtrl(QWidget* parent = nullptr);

    void setBackgroundColour(COLORREF colour) { background_ = colour; }
    COLORREF backgroundColour() const { return background_; }
    // 0 or 1: the tab bar paints itself; any other value (the palette uses 2): the class paints it.
    void setPaintMode(int mode) { paintMode_ = mode; }
    int paintMode() const { return paintMode_; }

    // The background strips in the background colour.
    void EraseBackground(CDC& dc);
    // The class's painting (modes other than 0 and 1): the main border, every other tab from the last to
    // the first, the selected tab last.
    void PaintTabs(CDC& dc);

    virtual void DrawItem(CDC& /*dc*/, const TabDrawItem& /*item*/) {}
    virtual void DrawMainBorder(CDC& /*dc*/, const TabDrawItem& /*item*/) {}
    virtual void DrawItemBorder(CDC& /*dc*/, const TabDrawItem& /*item*/) {}
    virtual COLORREF GetTabColor(bool selected) const;
    virtual COLORREF GetTabTextColor(bool selected) const;

protected:
    COLORREF backgroundOrFace() const;
    // The bottom of the tab row (client pixels).
    int tabRowBottom() const;
    void paintEvent(QPaintEvent* event) override;

    COLORREF background_ = kNoColour;
    int paintMode_ = 0;
};

class CEnTabCtrl : public CBaseTabCtrl {
public:
    explicit CEnTabCtrl(QWidget* parent = nullptr);

    // Finds the scroll arrows among the children (the first visible scroll button) and keeps their rectangle;
    // clears it without them.
    void FindScrollArrows();
    const std::optional<CRect>& scrollArrows() const { return arrows_; }
    // The display's bits per pixel for the gradient (0: the device's).
    void setBitsPerPixel(int bits) { bitsPerPixel_ = bits; }

    void DrawItem(CDC& dc, const TabDrawItem& item) override;
    void DrawMainBorder(CDC& dc, const TabDrawItem& item) override;
    void DrawItemBorder(CDC& dc, const TabDrawItem& item) override;
    COLORREF GetTabColor(bool selected) const override;
    COLORREF GetTabTextColor(bool selected) const override;

    // The caption drawn for a tab (the copy shortened with an ellipsis to fit width on dc).
    static std::string FitCaption(CDC& dc, const std::string& caption, int width);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void tabLayoutChange() override;

private:
    static std::uint32_t look();
    // The visible, cut rectangle of a tab; nullopt when it is not drawn. cut tells that its right edge was
    // cut at the arrows.
    std::optional<CRect> visibleRect(CRect rect, bool& cut) const;

    std::optional<CRect> arrows_;
    int bitsPerPixel_ = 0;
};

}  // namespace partivona
