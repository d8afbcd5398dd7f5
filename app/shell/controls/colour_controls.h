// The colour bar's controls: CColor (a colour swatch), CPannelColor (the panel of the document's sixteen
// colours: a click makes a colour the current drawing colour, a double click replaces it through the
// colour dialog), CWndPenWidth (the pen-width sample with its six rows) and CColourBar, the dock content
// that holds the current-colour swatch (control 50031), the panel at (2, 34) and the pen sample under it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include <QWidget>

#include "platform/core/colorref.h"
#include "platform/gdi/dc.h"

class CKvDoc;

namespace partivona {

inline constexpr std::uint32_t IDD_COLOUR_BAR = 20102;
inline constexpr std::uint32_t IDD_COLOUR_PANEL = 20107;
inline constexpr std::uint32_t IDC_CURRENT_COLOUR = 50031;
inline constexpr std::uint32_t ID_PEN_WIDTH_SAMPLE = 26305;
inline constexpr int kColourPanelLeft = 2;
inline constexpr int kColourPanelTop = 34;
inline constexpr int kPaletteColours = 16;
// The swatches' control ids by colour index.
inline constexpr std::array<std::uint32_t, kPaletteColours> kSwatchIds = {
    50003, 50004, 50005, 50006, 50007, 50009, 50012, 50015, 50018, 50021, 50023, 50026, 50027, 50028, 50029, 50030};

class CColor : public QWidget {
public:
    explicit CColor(QWidget* parent = nullptr);
    // Stores the colour and fills the window at once.
    void SetColor(COLORREF colour);
    COLORREF color() const { return colour_; }
    void Draw(CDC& dc) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    COLORREF colour_ = RGB(0, 0, 0);
};

// What the panel reaches outside itself.
struct ColourPanelHost {
    // Whether the main window has an active child frame; without one the panel takes no clicks.
    std::function<bool()> hasActiveChild;
    // The active score view's CDravelView::SetCurrentColor (nothing without a view).
    std::function<void(COLORREF)> setCurrentColor;
    // The active score's width of new lines and shapes, in points (0 a hairline), chosen in the pen-width
    // sample (nothing without a score).
    std::function<void(int points)> setCurrentLineWidth;
    // The colour dialog opened with a colour; nullopt when cancelled. Empty: QColorDialog.
    std::function<std::optional<COLORREF>(COLORREF initial, QWidget* parent)> chooseColour;
};

class CPannelColor : public QWidget {
public:
    explicit CPannelColor(ColourPanelHost host, QWidget* parent = nullptr);

    // Shows the palette of another document: its 16 colours copied, every swatch given its colour and the
    // panel repainted; nothing for the document shown already.
    void RefreshFromDocument(CKvDoc* doc);
    CKvDoc* document() const { return doc_; }
    const std::array<COLORREF, kPaletteColours>& colours() const { return colours_; }
    CColor* swatch(int index) const { return swatches_[static_cast<std::size_t>(index)]; }
    // Times the panel was repainted by a refresh.
    int refreshRepaints() const { return refreshRepaints_; }

    // Every left-button release and double click that reaches the panel or a swatch is taken (true); it acts
    // only on an enabled swatch. Other events, and every event without an active child frame, go on.
    bool PreTranslateMessage(QObject* target, QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int swatchIndex(QObject* target) const;

    ColourPanelHost host_;
    CKvDoc* doc_ = nullptr;  // not owned; null until the first refresh
    std::array<COLORREF, kPaletteColours> colours_{};
    std::array<CColor*, kPaletteColours> swatches_{};  // child widgets
    int refreshRepaints_ = 0;
};

class CWndPenWidth : public QWidget {
public:
    static constexpr int kRows = 6;
    static constexpr int kNoRow = -1;

    // choose: called with the row (0..5, the width in points) a click picks, while the enabled look is set.
    explicit CWndPenWidth(QWidget* parent = nullptr, std::function<void(int row)> choose = {});
    // The selected row (0..5, or -1) and the enabled look; repainted only when either changed. True then.
    bool SetState(int row, bool enabledLook);
    int selectedRow() const { return row_; }
    bool enabledLook() const { return enabled_; }
    void Draw(CDC& dc, int width, int height) const;
    // The row under a y of the widget (as Draw lays the rows out), or kNoRow.
    int RowAt(int y) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void(int row)> choose_;
    bool enabled_ = false;
    int row_ = kNoRow;
};

// The colour bar's content (dialog 20102).
class CColourBar : public QWidget {
public:
    explicit CColourBar(ColourPanelHost host, QWidget* parent = nullptr);
    CColor* currentColour() const { return current_; }
    CPannelColor* panel() const { return panel_; }
    CWndPenWidth* penWidth() const { return penWidth_; }

private:
    CColor* current_;
    CPannelColor* panel_;
    CWndPenWidth* penWidth_;
};

}  // namespace partivona
