// CCustomSplitterWnd: the child frame's splitter of two rows (the score view above, the page image view
// below). Beyond a plain splitter it hides one row and shows it again, keeps the views added to each row,
// stops the bar from being dragged above a minimum while the window itself may still shrink the top row,
// and remembers the row heights and the hidden row in the settings profile from one run to the next.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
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
// Until the profile holds heights the user set, the score row takes this share of the splitter's height:
// the score is what a person works on, the page image row beneath is for comparing.
inline constexpr int kFirstUseScorePercent = 65;

// The four integers of the profile value "reserved row0 hidden row1".
struct PaneSizes {
    int reserved = -1;
    int row0 = kSplitterDefaultHeight;
    int hiddenRow = -1;
    int row1 = kSplitterDefaultHeight;
};
// Parses a profile value. Fewer than four integers, or a hidden row other than none (-1) and the image
// row (1), give no value (ParsePaneSizes: the defaults): the score view must never be the row that hides.
std::optional<PaneSizes> ReadPaneSizes(const std::string& value);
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
    // Hides a row for this splitter only (the image row of a score without page images): the profile keeps
    // the hidden row it had, and ShowRowHiddenForNow shows it again.
    void HideRowForNow(int row);
    // Shows the row HideRowForNow hid (a page image arrived); nothing when the row was hidden otherwise.
    void ShowRowHiddenForNow();
    // Reads the heights and the hidden row from the profile. Without a valid value the rows share the height
    // by kFirstUseScorePercent, on every resize, until the user drags the bar or hides or shows a row.
    void LoadPaneSizes();
    // Writes the heights and the hidden row, once they are the user's (read from the profile, dragged, or a
    // row hidden or shown by the user); the first-use share is never written.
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
    void resizeEvent(QResizeEvent* event) override;

private:
    // The pane widgets in row order, hidden one included (the splitter's own widget order).
    QWidget* rowWidget(int row) const;
    void readRowHeights();
    void applyRowHeights();
    // The first-use share of the current height; nothing before the splitter has a height.
    void applyFirstUseHeights();

    std::string profilePath_;
    int reserved_ = -1;
    int hiddenRow_ = -1;
    bool userSized_ = false;       // the heights and the hidden row are the user's: they are saved
    bool hiddenForNow_ = false;    // the hidden row was hidden by HideRowForNow
    int storedHiddenRow_ = -1;     // the hidden row the profile keeps while hiddenForNow_
    std::array<int, 2> rowHeight_{100, 100};
    std::array<int, 2> rowMinimum_{0, 0};
    int splitterNumber_ = 0;  // part of the profile key
    std::array<std::vector<QWidget*>, 2> views_;  // children of this splitter, or owned while swapped out
    std::array<int, 2> current_{0, 0};
};

}  // namespace partivona
