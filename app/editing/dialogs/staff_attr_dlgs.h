// One staff's kind, clef, shown parts and size: CDlgStaffViewAttr (dialog 30724, command 26253); groups of
// staves joined by bar lines, braces, brackets or double brackets: CDlgConnectStaves (12209, 25081). Each
// OK (each run of the connection dialog) is one undo step.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QDialog>

#include "app/editing/dialogs/dialog_support.h"
#include "app/editing/dialogs/staff_ins_del_dlg.h"
#include "platform/core/rect.h"
#include "platform/gdi/gdi_objects.h"

class CDC;
class CKvDoc;
class CKvStaff;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QPushButton;

namespace partivona {

class HelpOpener;

inline constexpr const char* kHelpStaffAttrTopic = "score_attr.htm";
inline constexpr const char* kHelpConnectTopic = "score_link.htm";

// The clef pictures: strips of ten 17 x 17 cells, cell i showing clef type i + 1.
inline constexpr int kClefCell = 17;
inline constexpr int kClefItemHeight = 19;
inline constexpr int kClefStripGeneral = 261;
inline constexpr int kClefStripDrum = 20030;       // the drum staff: only its clefs drawn black
inline constexpr int kClefStripPercussion = 20031; // the other percussion kinds
// The strip of that id (built once per run).
HBITMAP clefStrip(int id);
// The strip for a staff kind code (1002..1007).
int clefStripFor(int kindCode);
// One clef item: filled dark blue (0, 0, 127) when selected, else white; the cell of index from the strip
// one pixel below the top, centred, MERGEPAINT when selected and focused, else SRCCOPY.
void drawClefItem(CDC& dc, const CRect& item, int index, HBITMAP strip, bool selected, bool focused);

class CDlgStaffViewAttr : public QDialog {
public:
    static constexpr int IDD = 30724;
    static constexpr int IDC_STAFF = 1066;
    static constexpr int IDC_OPTION0 = 1076;  // options 1 and 2 follow
    static constexpr int IDC_CLEF = 1203;
    static constexpr int IDC_KIND = 42267;
    static constexpr int IDC_SIZE = 3325;
    static constexpr int IDC_SIZE_SPIN = 3106;
    static constexpr int IDC_SETTINGS = 1083;
    static constexpr std::uint32_t IDS_STAFF_ITEM = 62127;
    static constexpr std::uint32_t IDS_CLEF10_REFUSED = 32802;
    static constexpr std::uint32_t IDS_CLEF10_STAFF = 32801;
    static constexpr int kMinSize = 50, kMaxSize = 100;
    // Kind indices: codes 1002..1007.
    enum Kind : int { Ordinary, DrumOwnClef, Drum, Drum3, Tablature, Clef10 };
    static constexpr int kDrumClefIndex = 7;
    static constexpr int kTabClefIndex = 8;
    static constexpr int kClef10Index = 9;

    CDlgStaffViewAttr(CKvDoc& doc, HelpOpener* help, DrumTableChooser drums, QWidget* parent);
    void accept() override;

    // The staff shown (main system index; the caret staff for an ossia block).
    void loadStaff(int index);
    void setKind(int kind);
    void setClef(int index);
    void setTablature(int lines, int spacing) { tabLines_ = lines, tabSpacing_ = spacing; }
    // A drum table chosen as the settings button would (index and name).
    void chooseDrumTable(int index);

    QComboBox* staff() const { return staff_; }
    QComboBox* kind() const { return kind_; }
    QComboBox* clef() const { return clef_; }
    QCheckBox* option(int k) const { return options_[k]; }
    const SpinEdit& size() const { return size_; }
    QPushButton* settings() const { return settings_; }
    int tabLines() const { return tabLines_; }
    int tabSpacing() const { return tabSpacing_; }

private:
    CKvStaff* currentStaff();
    void openSettings();
    void updateSettings();

    CKvDoc& doc_;
    HelpOpener* help_;
    DrumTableChooser drums_;
    bool ossia_;
    int index_ = 0;
    int previousClef_ = 0;
    int tabLines_ = 6;
    int tabSpacing_ = 100;
    int drumIndex_ = 0;
    std::string drumName_;
    bool drumChosen_ = false;
    bool loading_ = false;
    QComboBox* staff_;
    QComboBox* kind_;
    QComboBox* clef_;
    QCheckBox* options_[3];
    SpinEdit size_;
    QPushButton* settings_;
};

// What the connection dialog asks of the program after a brace, bracket or double bracket changed: the
// systems' indents recomputed for the braces and the staff names; and a repaint.
struct ConnectHost {
    std::function<void()> reindent;
    std::function<void()> repaint;
};

// The bits of the join bytes: kind index 0 bar lines through, 1 brace, 2 bracket, 3 double bracket.
inline constexpr std::uint8_t kConnectBits[4] = {1, 4, 2, 8};

class CDlgConnectStaves : public QDialog {
public:
    static constexpr int IDD = 12209;
    static constexpr int IDC_KIND_FIRST = 1025;
    static constexpr int kKindIds[4] = {1025, 1028, 1032, 42001};
    static constexpr int IDC_FIRST = 53096;
    static constexpr int IDC_LAST = 53097;
    static constexpr int IDC_FIRST_SPIN = 42205;
    static constexpr int IDC_LAST_SPIN = 42204;
    static constexpr int IDC_GO_LAST = 42248;
    static constexpr int IDC_CONNECT = 1040;
    static constexpr int IDC_DISCONNECT = 1044;
    static constexpr int IDC_PREVIEW = 41141;
    static int& rememberedKind();

    CDlgConnectStaves(CKvDoc& doc, HelpOpener* help, ConnectHost host, QWidget* parent);

    void setKind(int kind);
    int kind() const { return kind_; }
    int maximum() const { return maximum_; }
    const SpinEdit& first() const { return first_; }
    const SpinEdit& last() const { return last_; }
    // The buttons' work; false when the numbers were refused.
    bool Connect() { return apply(true); }
    bool Disconnect() { return apply(false); }
    // The preview: the kind's two pictures side by side from (1, 1).
    void drawPreview(CDC& dc, const CRect& area) const;

private:
    bool apply(bool connect);

    CKvDoc& doc_;
    HelpOpener* help_;
    ConnectHost host_;
    bool ossia_;
    int maximum_ = 1;
    int kind_ = 0;
    bool stepOpen_ = false;
    QButtonGroup* kinds_;
    SpinEdit first_;
    SpinEdit last_;
    QWidget* preview_;
};

}  // namespace partivona
