// CDlgSelNoteReport (dialog 318, command 30801): the selected notes and rests of a voice with their MIDI
// values; a double click on a value cell (columns 2 to 7) asks CDlgSettingNewValue (dialog 320) for a new
// value for that note or for every listed note, as one undo step.
//
// The report keeps the listed symbols; the undo snapshot of a change copies their measures and makes the
// copies live, so every listed symbol is looked up again after it (the old pointers then name the undo
// copy).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

class CKvDoc;
class CKvMsg;
class QCheckBox;
class QLineEdit;
class QTableWidget;

namespace partivona {

// The report's columns.
namespace ReportColumn {
inline constexpr int No = 0, Type = 1, Duration = 2, MidiKey = 3, Channel = 4, Release = 5, Velocity = 6, Time = 7,
                     Tie = 8, Slur = 9, Voice = 10, Key = 11, DeltaTime = 12, Count = 13;
}  // namespace ReportColumn

// The range a value typed for a column must lie in (the columns whose fields the report writes).
struct ValueRange {
    std::int64_t low;
    std::int64_t high;
};
std::optional<ValueRange> reportValueRange(int column);

class CDlgSettingNewValue : public QDialog {
public:
    static constexpr int IDD = 320;
    static constexpr int IDC_VALUE = 1171;
    static constexpr int IDC_ALL_ROWS = 1273;

    CDlgSettingNewValue(std::int64_t value, ValueRange range, QWidget* parent);

    QLineEdit* valueEdit() const { return edit_; }
    QCheckBox* allRowsCheck() const { return all_; }
    std::int64_t value() const { return value_; }
    bool allRows() const;

    void accept() override;

private:
    ValueRange range_;
    std::int64_t value_;
    QLineEdit* edit_;
    QCheckBox* all_;
};

class CDlgSelNoteReport : public QDialog {
public:
    static constexpr int IDD = 318;
    static constexpr int IDC_LIST = 1034;

    // voice: the filter (0 = every voice). The document must outlive the dialog.
    CDlgSelNoteReport(CKvDoc& doc, int voice, QWidget* parent);

    QTableWidget* list() const { return list_; }
    const std::vector<CKvMsg*>& symbols() const { return symbols_; }

    // What the double click asks; nullopt when the user cancels. Defaults to CDlgSettingNewValue.
    struct NewValue {
        std::int64_t value = 0;
        bool allRows = false;
    };
    std::function<std::optional<NewValue>(int column, std::int64_t value, ValueRange range)> askValue;

    // The double click on a cell: nothing outside columns 2 to 7 or on an empty list.
    void OnDblClickCell(int row, int column);
    // Stores value into the column's field of the row's note, or of every listed note; one undo step.
    void ChangeValue(int row, int column, std::int64_t value, bool allRows);

private:
    void fillRow(int row, const CKvMsg& msg);
    void setCell(int row, int column, const QString& text);

    CKvDoc& doc_;
    int voice_;
    QTableWidget* list_;
    std::vector<CKvMsg*> symbols_;  // in row order; not owned
};

}  // namespace partivona
