// CDlgKeySign (dialog 12208, command 25071): the key signature of a range of measures on the caret staff,
// the selected staves or every staff, chosen from a picture list of the 15 keys.
// CDlgTempoSet (dialog 12216, command 25070): the tempo of a range of measures as a fixed value, a ramp
// between two values, a percentage or an added amount.
#pragma once

#include <array>
#include <cstdint>

#include <QDialog>

#include "app/editing/dialogs/dialog_support.h"
#include "app/editing/palette_tables.h"

class CDC;
class CKvDoc;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QListWidget;

namespace partivona {

class HelpOpener;

// Key index 0..14: 7 is no accidentals, i < 7 has 7 - i sharps, i > 7 has i - 7 flats.
struct EngineKey {
    int kind = 0;   // 0 none, 1 sharps, 2 flats
    int count = 0;  // 0..7
    bool operator==(const EngineKey&) const = default;
};
EngineKey engineKeyOf(int index);
int keyIndexOf(int kind, int count);
inline constexpr std::uint32_t IDS_KEY_NAME_FIRST = 42762;

// One key picture: the staff picture, then the accidentals in the music font at 19.5 points.
inline constexpr int kKeyPictureWidth = 120;
inline constexpr int kKeyPictureHeight = 80;
void drawKeyPicture(CDC& dc, int index);

class CDlgKeySign : public QDialog {
public:
    static constexpr int IDD = 12208;
    static constexpr int IDC_FIRST = 53098;
    static constexpr int IDC_LAST = 42091;
    static constexpr int IDC_FIRST_SPIN = 42206;
    static constexpr int IDC_LAST_SPIN = 42207;
    static constexpr int IDC_GO_LAST = 42247;
    static constexpr int IDC_KEYS = 42231;
    static constexpr int IDC_KEY_NAME = 42304;
    static constexpr int IDC_SCOPE_CARET = 298;
    static constexpr int IDC_SCOPE_SELECTED = 1027;
    static constexpr int IDC_SCOPE_ALL = 1031;
    static constexpr int IDC_CHECK_42019 = 42019;
    static constexpr int IDC_RADIO_42144 = 42144;  // 42145 follows
    static constexpr int IDC_CHECK_42027 = 42027;
    static constexpr int IDC_CHECK_3324 = 3324;
    static constexpr std::uint32_t IDS_TITLE_OSSIA = 62081;

    // Remembered for the program run, stored after each change.
    struct Remembered {
        bool check42019 = false;
        int radio42144 = 0;
        int scope = 0;
    };
    static Remembered& remembered();

    CDlgKeySign(CKvDoc& doc, QWidget* parent);

    void accept() override;
    // The chosen key: the picture list's top row.
    int keyIndex() const;
    void setKeyIndex(int index);
    unsigned long flags() const;
    int scope() const;
    QButtonGroup* scopes() const { return scope_; }
    QListWidget* keys() const { return keys_; }
    QLabel* keyName() const { return name_; }
    QCheckBox* box(int id) const;
    const SpinEdit& first() const { return first_; }
    const SpinEdit& last() const { return last_; }

private:
    void updateDependents();
    void store();

    CKvDoc& doc_;
    int maximum_ = 1;
    SpinEdit first_;
    SpinEdit last_;
    QListWidget* keys_;
    QLabel* name_;
    QButtonGroup* scope_;
    QButtonGroup* radio42144_;
};

class CDlgTempoSet : public QDialog {
public:
    static constexpr int IDD = 12216;
    static constexpr int IDC_FIXED = 42127;
    static constexpr int IDC_RAMP = 42129;
    static constexpr int IDC_PERCENT = 42131;
    static constexpr int IDC_ADD = 42133;
    static constexpr int IDC_FIXED_VALUE = 42068;
    static constexpr int IDC_FIXED_SPIN = 42161;
    static constexpr int IDC_RAMP_START = 42079;
    static constexpr int IDC_RAMP_END = 52079;
    static constexpr int IDC_RAMP_START_SPIN = 42159;
    static constexpr int IDC_RAMP_END_SPIN = 42184;
    static constexpr int IDC_PERCENT_VALUE = 42058;
    static constexpr int IDC_PERCENT_SPIN = 42171;
    static constexpr int IDC_ADD_VALUE = 42060;
    static constexpr int IDC_ADD_SPIN = 42173;
    static constexpr int IDC_FIRST = 42081;
    static constexpr int IDC_LAST = 52081;
    static constexpr int IDC_FIRST_SPIN = 42167;
    static constexpr int IDC_LAST_SPIN = 42186;
    static constexpr int IDC_GO_LAST = 42245;
    static constexpr std::uint32_t IDS_TEMPO_RANGE = 62093;
    static constexpr std::uint32_t IDS_PERCENT_RANGE = 62094;
    static constexpr std::uint32_t IDS_ADD_RANGE = 62095;
    static constexpr std::uint32_t IDS_CAPTION = 62075;
    static constexpr std::uint32_t IDS_MEASURE_RANGE = 62052;  // "%d" minimum, "%d" maximum
    static constexpr int kHelpContext = 66;
    enum Mode : int { Fixed, Ramp, Percent, Add };

    struct Remembered {
        int mode = Fixed;
        int fixed = 120;
        int rampStart = 120;
        int rampEnd = 120;
        int percent = 100;
        int add = 0;
    };
    static Remembered& remembered();

    CDlgTempoSet(CKvDoc& doc, HelpOpener* help, QWidget* parent);

    void accept() override;
    void setMode(int mode);
    int mode() const;
    QLineEdit* valueEdit(int id) const;
    const SpinEdit& first() const { return first_; }
    const SpinEdit& last() const { return last_; }

private:
    CKvDoc& doc_;
    HelpOpener* help_;
    int maximum_ = 1;
    QButtonGroup* mode_;
    std::array<SpinEdit, 5> values_;  // fixed, ramp start, ramp end, percent, add
    SpinEdit first_;
    SpinEdit last_;
};

}  // namespace partivona
