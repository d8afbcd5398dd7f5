// The layout of measures on pages: CDlgMeasPerBlock (dialog 30727, command 26263) sets the measures per
// system, CDlgScoreType (13139, 25085) the systems per page, CDlgPageIns (14400, 25077) inserts pages and
// CDlgPageDel (14401, 25082) deletes them. Each OK that changes the score is one undo step; a refused OK
// opens none.
#pragma once

#include <cstdint>

#include <QDialog>

#include "app/editing/dialogs/dialog_support.h"

class CKvDoc;
class QButtonGroup;
class QCheckBox;
class QPushButton;

namespace partivona {

class HelpOpener;

// A page holds at most this many staff rows (staves of one system each); the systems-per-page and the
// staff insertion dialogs refuse more with IDS_TOO_MANY_ROWS.
inline constexpr int kMaxStaffRowsPerPage = 128;
inline constexpr std::uint32_t IDS_TOO_MANY_ROWS = 62092;
inline constexpr std::uint32_t IDS_DELETE_EVERYTHING = 61904;

inline constexpr const char* kHelpMeasPerBlockTopic = "context64.htm";
inline constexpr const char* kHelpScoreTypeTopic = "context65.htm";
inline constexpr const char* kHelpPageInsTopic = "score_page_insert.htm";
inline constexpr const char* kHelpPageDelTopic = "score_page_del.htm";

// Whether count systems of staves staves fit on a page (the product taken as a 16-bit value, as stored).
bool rowsFitOnPage(int count, int staves);

class CDlgMeasPerBlock : public QDialog {
public:
    static constexpr int IDD = 30727;
    static constexpr int IDC_COUNT = 43125;
    static constexpr int IDC_COUNT_SPIN = 43159;
    static constexpr int IDC_SELECTED = 43160;  // the scope group's first button; all systems follows
    static constexpr int kCeiling = 32;

    CDlgMeasPerBlock(CKvDoc& doc, HelpOpener* help, QWidget* parent);
    void accept() override;

    int maximum() const { return maximum_; }
    const SpinEdit& count() const { return count_; }
    QButtonGroup* scope() const { return scope_; }

private:
    CKvDoc& doc_;
    HelpOpener* help_;
    int maximum_ = 1;
    SpinEdit count_;
    QButtonGroup* scope_;
};

class CDlgScoreType : public QDialog {
public:
    static constexpr int IDD = 13139;
    static constexpr int IDC_COUNT = 43127;
    static constexpr int IDC_COUNT_SPIN = 43126;
    static constexpr int IDC_SELECTED = 43166;  // the scope group's first button; all pages follows
    struct Remembered {
        int count = 5;
        int scope = 0;  // 0 the selected pages, 1 all pages
    };
    static Remembered& remembered();

    CDlgScoreType(CKvDoc& doc, HelpOpener* help, QWidget* parent);
    void accept() override;

    const SpinEdit& count() const { return count_; }
    QButtonGroup* scope() const { return scope_; }

private:
    CKvDoc& doc_;
    HelpOpener* help_;
    SpinEdit count_;
    QButtonGroup* scope_;
};

class CDlgPageIns : public QDialog {
public:
    static constexpr int IDD = 14400;
    static constexpr int IDC_COUNT = 44000;
    static constexpr int IDC_COUNT_SPIN = 44002;
    static constexpr int IDC_POSITION = 44006;
    static constexpr int IDC_POSITION_SPIN = 44008;
    static constexpr int IDC_BEFORE = 44010;  // the side group's first button; after follows
    static constexpr int IDC_BLANK = 44046;
    static constexpr int IDC_GO_LAST = 44013;
    struct Remembered {
        int count = 1;
        int side = 1;  // 0 before, 1 after
        bool blank = false;
    };
    static Remembered& remembered();

    CDlgPageIns(CKvDoc& doc, HelpOpener* help, QWidget* parent);
    void accept() override;

    int pages() const { return pages_; }
    const SpinEdit& count() const { return count_; }
    const SpinEdit& position() const { return position_; }
    QButtonGroup* side() const { return side_; }
    QCheckBox* blank() const { return blank_; }

private:
    CKvDoc& doc_;
    HelpOpener* help_;
    int pages_ = 1;
    SpinEdit count_;
    SpinEdit position_;
    QButtonGroup* side_;
    QCheckBox* blank_;
};

class CDlgPageDel : public QDialog {
public:
    static constexpr int IDD = 14401;
    static constexpr int IDC_CURRENT = 44015;
    static constexpr int IDC_RANGE = 44017;
    static constexpr int IDC_FIRST = 44022;
    static constexpr int IDC_LAST = 44023;
    static constexpr int IDC_FIRST_SPIN = 44025;
    static constexpr int IDC_LAST_SPIN = 44024;
    static constexpr int IDC_GO_LAST = 44013;
    enum Mode : int { CurrentPage, Range };
    static int& rememberedMode();  // kept, but every opening starts with the current page

    CDlgPageDel(CKvDoc& doc, HelpOpener* help, QWidget* parent);
    void accept() override;

    void setMode(Mode mode);
    int pages() const { return pages_; }
    const SpinEdit& first() const { return first_; }
    const SpinEdit& last() const { return last_; }

private:
    CKvDoc& doc_;
    HelpOpener* help_;
    int pages_ = 1;
    Mode mode_ = CurrentPage;
    QButtonGroup* modes_;
    SpinEdit first_;
    SpinEdit last_;
    QPushButton* goLast_;
};

}  // namespace partivona
