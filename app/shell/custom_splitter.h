// CCustomSplitterWnd: the child frame's splitter of two rows (the score view above, the page image view
// below). Beyond a plain splitter it hides one row and shows it again, keeps the views added to each row,
// stops the bar from being dragged above a minimum while the window itself may still shrink the top row,
// and remembers the row heights and the hidden row in the settings profile from one run to the next.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QSplitter>

namespace partivona {

// The profile value: section, key pattern, and what a missing or damaged value means.
inline constexpr const char* kSplitterSection = "CustomSplitterWnd";
inline constexpr const char* kSplitterKeyFormat = "Panes_%d";
inline constexpr int kSplitterDefaultHeight = 150;
// A stored height of -1 (a row never laid out) is written as this.
inline constexpr int kSplitterUnsetHeight = 100;

// The four integers of the profile value "reserved row0 hidden row1".
struct PaneSizes {
    int reserved = -1;
    int row0 = kSplitterDefaultHeight;
    int hiddenRow = -1;
    int row1 = kSplitterDefaultHeight;
};
// Parses a profile value. Fewer than four integers, or a hidden row other than none (-1) and the image
// row (1), give the defaults: the score view must never be the row that hides.
PaneSizes ParsePaneSizes(const std::string& value);
std::string FormatPaneSizes(const PaneSizes& sizes);

class CCustomSplitterWnd : public QSplitter {
public:
    // profilePath: the settings profile the sizes are kept in; empty keeps them nowhere.
    explicit CCustomSplitterWnd(std::string profilePath, QWidget* parent = nullptr);
    // Saves the sizes (SavePaneSizes).
    ~CCustomSplitterWnd() override;

    // Makes a view for a row through factory (its parent is this splitter) and makes it the row's pane; a
    // pane the row had is hidden and kept in the row's list. The index of the new view in the row's list,
    // -1 when the factory gave none or the row is neither 0 nor 1 (nor the next row to add).
    int AddView(int row, const std::function<QWidget*(QWidget* parent)>& factory);
    // Hides a row (only when no row is hidden and the row exists); the focus moves to the next row's pane
    // when it was in the hidden one.
    void HideRow(int row);
    // Shows the hidden row again.
    void ShowRow();
    void LoadPaneSizes();
    void SavePaneSizes();

    int hiddenRow() const { return hiddenRow_; }
    // Rows that show (a hidden row does not count).
    int rowCount() const { return count() - (hiddenRow_ >= 0 ? 1 : 0); }
    // The pane of a row as it shows (rows below a hidden one move up); null when none.
    QWidget* pane(int row) const;
    const std::vector<QWidget*>& views(int row) const { return views_[static_cast<std::size_t>(row)]; }
    int currentView(int row) const { return current_[static_cast<std::size_t>(row)]; }
    // The current height of each row (a hidden row keeps the height it had).
    std::array<int, 2> rowHeights() const;

    // The lowest splitter bar position a drag may reach (client pixels).
    int topMinimum = 0;
    // The bar position a drag at client y reaches before the splitter's own handling.
    int ClampDragY(int y) const { return y < topMinimum ? topMinimum : y; }

protected:
    QSplitterHandle* createHandle() override;

private:
    // The pane widgets in row order, hidden one included (the splitter's own widget order).
    QWidget* rowWidget(int row) const;
    void readRowHeights();
    void applyRowHeights();

    std::string profilePath_;
    int reserved_ = -1;
    int hiddenRow_ = -1;
    std::array<int, 2> rowHeight_{100, 100};
    std::array<int, 2> rowMinimum_{0, 0};
    int splitterNumber_ = 0;  // part of the profile key
    std::array<std::vector<QWidget*>, 2> views_;  // children of this splitter, or owned while swapped out
    std::array<int, 2> current_{0, 0};
};

}  // namespace partivona
