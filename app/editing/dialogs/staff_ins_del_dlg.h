// Staves in and out of the score: CDlgStaffIns (dialog 12202, command 25078) adds staves of a kind before or
// after a staff, CDlgStaffDel (12203, 25079) removes checked staves or a range, and CDlgTabSet (354) asks
// for a tablature staff's line count and spacing. Both work on the main system or on the selected ossia
// block. Each OK that changes the score is one undo step.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QDialog>

#include "app/editing/dialogs/dialog_support.h"

class CKvDoc;
class QButtonGroup;
class QComboBox;
class QListWidget;
class QPushButton;

namespace partivona {

class HelpOpener;

inline constexpr const char* kHelpStaffInsTopic = "score_insert.htm";
inline constexpr const char* kHelpStaffDelTopic = "score_del.htm";
inline constexpr std::uint32_t IDS_STAFF_LIMIT = 62089;
inline constexpr int kMaxScoreStaves = 127;

// The staff kinds of the insertion list: item -> engine type code and its text.
struct StaffKind {
    int code;
    std::uint32_t stringId;
    const char* text;
};
inline constexpr StaffKind kStaffKinds[] = {
    {1002, 42748, "Staff"},
    {1003, 42749, "Percussion staff"},
    {1001, 42750, "Grand staff (pair)"},
    {1004, 42751, "Drum staff"},
    {1005, 42752, "Drum staff (second kind)"},
    {1006, 42797, "Tablature"},
    {1007, 42798, "Staff with the tenth clef"},
};
inline constexpr int kKindPairs = 2;
inline constexpr int kKindDrum = 3;
inline constexpr int kKindDrum3 = 4;
inline constexpr int kKindTablature = 5;

// A staff's line in the staff lists: its name, string 62048 and its number.
QString staffItemText(CKvDoc& doc, int staff);

// The drum map editor for one drum staff: the table index it opens on, whether the staff is of the second
// percussion kind; the chosen table index, or nullopt when cancelled. Null: no editor (the settings
// button stays disabled for the drum kinds).
using DrumTableChooser = std::function<std::optional<int>(CKvDoc& doc, int tableIndex, bool secondKind, QWidget* owner)>;

class CDlgTabSet : public QDialog {
public:
    static constexpr int IDD = 354;
    static constexpr int IDC_SPACING = 1170;
    static constexpr int IDC_LINES = 3277;
    static constexpr int kMinSpacing = 100, kMaxSpacing = 300;
    static constexpr int kMinLines = 3, kMaxLines = 10;

    CDlgTabSet(int lines, int spacing, QWidget* parent);
    void accept() override;

    int lines() const { return lines_; }
    int spacing() const { return spacing_; }
    QLineEdit* linesEdit() const { return linesEdit_; }
    QLineEdit* spacingEdit() const { return spacingEdit_; }

private:
    int lines_;
    int spacing_;
    QLineEdit* linesEdit_;
    QLineEdit* spacingEdit_;
};

class CDlgStaffIns : public QDialog {
public:
    static constexpr int IDD = 12202;
    static constexpr int IDC_POSITION = 42255;
    static constexpr int IDC_KIND = 42267;
    static constexpr int IDC_BEFORE = 42119;  // the side group's first button; after follows
    static constexpr int IDC_COUNT = 42050;
    static constexpr int IDC_COUNT_SPIN = 42165;
    static constexpr int IDC_SETTINGS = 42235;
    struct Remembered {
        int count = 1;
        int side = 1;  // 0 before, 1 after
        int kind = 0;
    };
    static Remembered& remembered();

    CDlgStaffIns(CKvDoc& doc, HelpOpener* help, DrumTableChooser drums, QWidget* parent);

    // False at 127 staves: exec shows 62089 and ends with OK at once.
    bool canInsert() const { return maximum_ > 0; }
    int exec() override;
    void accept() override;

    int maximum() const { return maximum_; }
    QComboBox* position() const { return position_; }
    QComboBox* kind() const { return kind_; }
    QButtonGroup* side() const { return side_; }
    const SpinEdit& count() const { return count_; }
    QPushButton* settings() const { return settings_; }
    int drumTable() const { return drumTable_; }
    int tabLines() const { return tabLines_; }
    int tabSpacing() const { return tabSpacing_; }
    // The settings chosen without the button (tests and callers that know them).
    void setTablature(int lines, int spacing) { tabLines_ = lines, tabSpacing_ = spacing; }
    void setDrumTable(int index) { drumTable_ = index; }

private:
    void kindChanged();
    void openSettings();

    CKvDoc& doc_;
    HelpOpener* help_;
    DrumTableChooser drums_;
    bool ossia_;
    int staves_ = 0;
    int maximum_ = 0;
    int drumTable_ = 0;
    int tabLines_ = 6;
    int tabSpacing_ = 100;
    QComboBox* position_;
    QComboBox* kind_;
    QButtonGroup* side_;
    SpinEdit count_;
    QPushButton* settings_;
};

class CDlgStaffDel : public QDialog {
public:
    static constexpr int IDD = 12203;
    static constexpr int IDC_STAVES = 42225;
    static constexpr int IDC_CHECKED = 42141;
    static constexpr int IDC_RANGE = 42143;
    static constexpr int IDC_FIRST = 52087;
    static constexpr int IDC_LAST = 52083;
    static constexpr int IDC_FIRST_SPIN = 42175;
    static constexpr int IDC_LAST_SPIN = 42188;
    static constexpr int IDC_GO_LAST = 42242;
    static constexpr std::uint32_t IDS_NO_STAFF_CHECKED = 61916;
    enum Mode : int { Checked, Range };
    static int& rememberedMode();

    CDlgStaffDel(CKvDoc& doc, HelpOpener* help, QWidget* parent);
    void accept() override;

    void setMode(Mode mode);
    int maximum() const { return maximum_; }
    QListWidget* staves() const { return staves_; }
    const SpinEdit& first() const { return first_; }
    const SpinEdit& last() const { return last_; }

private:
    CKvDoc& doc_;
    HelpOpener* help_;
    bool ossia_;
    int maximum_ = 1;
    Mode mode_ = Checked;
    QButtonGroup* modes_;
    QListWidget* staves_;
    SpinEdit first_;
    SpinEdit last_;
    QPushButton* goLast_;
};

}  // namespace partivona
