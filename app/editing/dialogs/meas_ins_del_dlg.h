// CDlgMeasIns (dialog 12210, command 25068) inserts empty measures before or after a displayed measure;
// CDlgMeasDel (dialog 12211, command 25069) deletes a range of displayed measures. Both work on the main
// system (all staves or the checked ones) or on the selected ossia block. A position inside a
// multi-measure rest lengthens the rest; a range that cuts into one shortens it.
#pragma once

#include <cstdint>

#include <QDialog>

#include "app/editing/dialogs/dialog_support.h"

class CKvDoc;
class QButtonGroup;
class QCheckBox;
class QListWidget;

namespace partivona {

class HelpOpener;

inline constexpr const char* kHelpMeasInsTopic = "meas_insert.htm";
inline constexpr const char* kHelpMeasDelTopic = "meas_del.htm";
inline constexpr std::uint32_t IDS_NO_MORE_MEASURES = 62089;
inline constexpr std::uint32_t IDS_OSSIA_INSERT_LIMIT = 62148;
inline constexpr std::uint32_t IDS_NO_STAFF_CHOSEN = 61916;
inline constexpr std::uint32_t IDS_DELETE_EVERY_MEASURE = 61904;

class CDlgMeasIns : public QDialog {
public:
    static constexpr int IDD = 12210;
    static constexpr int IDC_STAVES = 42229;
    static constexpr int IDC_POSITION = 52089;
    static constexpr int IDC_POSITION_SPIN = 42153;
    static constexpr int IDC_BEFORE = 42146;  // the side group's first button; after follows as 42147
    static constexpr int IDC_COUNT = 42048;
    static constexpr int IDC_COUNT_SPIN = 42177;
    static constexpr int IDC_ALL_STAVES = 42018;
    static constexpr int IDC_GO_LAST = 42250;
    static constexpr std::uint32_t IDS_TITLE_OSSIA = 62086;
    static constexpr std::uint32_t IDS_OSSIA_ITEM = 62087;
    static constexpr std::uint32_t IDS_TITLE = 62088;
    static constexpr int kOssiaMaxCount = 16;

    // Remembered for the program run: taken at opening, stored after an insertion into the main system.
    struct Remembered {
        bool allStaves = true;
        int side = 1;  // 0 before, 1 after
        int count = 1;
    };
    static Remembered& remembered();

    CDlgMeasIns(CKvDoc& doc, HelpOpener* help, QWidget* parent);

    // False when no measure can be added: the dialog has shown 62089 and ends with OK at once.
    bool canInsert() const { return countMax_ > 0; }
    int exec() override;
    void accept() override;

    int positionMaximum() const { return positionMax_; }
    int countMaximum() const { return countMax_; }
    const SpinEdit& position() const { return position_; }
    const SpinEdit& count() const { return count_; }
    QListWidget* staves() const { return staves_; }
    QCheckBox* allStaves() const { return allStaves_; }
    QButtonGroup* side() const { return side_; }

private:
    CKvDoc& doc_;
    HelpOpener* help_;
    bool ossia_;
    int positionMax_ = 1;
    int countMax_ = 0;
    SpinEdit position_;
    SpinEdit count_;
    QButtonGroup* side_;
    QCheckBox* allStaves_;
    QListWidget* staves_;
};

class CDlgMeasDel : public QDialog {
public:
    static constexpr int IDD = 12211;
    static constexpr int IDC_STAVES = 42227;
    static constexpr int IDC_FIRST = 42093;
    static constexpr int IDC_LAST = 42094;
    static constexpr int IDC_FIRST_SPIN = 42209;
    static constexpr int IDC_LAST_SPIN = 42208;
    static constexpr int IDC_ALL_STAVES = 42004;
    static constexpr int IDC_GO_LAST = 42249;
    static constexpr std::uint32_t IDS_TITLE_OSSIA = 62082;
    static constexpr std::uint32_t IDS_OSSIA_ITEM = 62083;
    static constexpr std::uint32_t IDS_TITLE = 62084;

    static bool& rememberedAllStaves();

    CDlgMeasDel(CKvDoc& doc, HelpOpener* help, QWidget* parent);

    void accept() override;

    int maximum() const { return maximum_; }
    const SpinEdit& first() const { return first_; }
    const SpinEdit& last() const { return last_; }
    QListWidget* staves() const { return staves_; }
    QCheckBox* allStaves() const { return allStaves_; }

private:
    // The single-measure rule: measure k of the ossia block, of every staff, or of the checked staves.
    void deleteOne(int k, bool every, const std::vector<unsigned char>& flags);

    CKvDoc& doc_;
    HelpOpener* help_;
    bool ossia_;
    int maximum_ = 1;
    SpinEdit first_;
    SpinEdit last_;
    QCheckBox* allStaves_;
    QListWidget* staves_;
};

}  // namespace partivona
