// CDlgChordSel (dialog 30749): the modeless chord-symbol picker. The user composes root, bass, suffix,
// which of the name and the fret diagram show, the instrument and the diagram's point size; the picker
// draws the chord and keeps the global chord-symbol drag template equal to it after every change.
// ChordPickerHost carries what it needs of the frame and the view; the program connects it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QDialog>

#include "engine/harmony/chord_list.h"
#include "engine/harmony/chord_symbol.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QSpinBox;
class CDC;

namespace partivona {

struct DocServices;

struct ChordPickerHost {
    // Hides the active score view's symbol ghosts (HideSymbolGhosts); true when a view was found.
    std::function<bool()> hideGhosts = [] { return false; };
    // The global chord template: the preview copied into it (its drawn state cleared), its diagram parked
    // off the page, its instrument flag.
    std::function<void(const CChordSymbol&)> mirrorTemplate = [](const CChordSymbol&) {};
    std::function<void()> parkTemplateDiagram = [] {};
    std::function<void(int ukulele)> setTemplateInstrument = [](int) {};
    // Edit mode 2 and the chord-symbol tool (group 6, button 20) on the active score document; false
    // without one.
    std::function<bool()> chooseChordTool = [] { return false; };
    // Whether a score view has been under the mouse since the tool changed (the hover counter above 0).
    std::function<bool()> viewHovered = [] { return false; };
    // The main frame activated and brought to the front; its accelerators for a key (true when handled).
    std::function<void()> activateFrame = [] {};
    std::function<bool(QKeyEvent&)> frameKey = [](QKeyEvent&) { return false; };
    std::function<void()> help = [] {};
};

// A Qt combo box or list widget as the chord tables' list interface.
class QtChordList : public quorbel::ChordListBox {
public:
    explicit QtChordList(QComboBox& box) : combo_(&box) {}
    explicit QtChordList(QListWidget& list) : list_(&list) {}
    void reset() override;
    int add(const std::string& text) override;
    int count() const override;
    std::string itemText(int index) const override;
    int selection() const override;
    int select(int index) override;

private:
    QComboBox* combo_ = nullptr;
    QListWidget* list_ = nullptr;
};

// Bass number of a bass box index: 0 for index 0 (no bass), else the root number of entry index - 1 plus 1.
std::int16_t BassNoFromIndex(int index);
// The preview's drawing origin in a box of width x height (ukulele x + 10 with the diagram shown).
CPoint ChordPreviewOrigin(const CChordSymbol& chord, int width, int height);
// The point size kept from a typed size: clamped to 16..48.
int ClampChordPointSize(int size);

class CDlgChordSel : public QDialog {
public:
    static constexpr int IDD = 30749;
    static constexpr int IDC_SHOW_NAME = 1322;
    static constexpr int IDC_SHOW_FRET = 1323;
    static constexpr int IDC_UKULELE = 1338;
    static constexpr int IDC_SIZE_SPIN = 1254;
    static constexpr int IDC_SIZE = 1252;
    static constexpr int IDC_SUFFIX = 1409;
    static constexpr int IDC_ROOT = 1152;
    static constexpr int IDC_BASS = 1161;
    static constexpr int IDC_PREVIEW = 1258;
    static constexpr int kHelpContext = 20;
    static constexpr int kMinSize = 16;
    static constexpr int kMaxSize = 48;

    CDlgChordSel(ChordPickerHost host, QWidget* parent);
    ~CDlgChordSel() override;

    const CChordSymbol& preview() const { return *chord_; }
    QCheckBox* showName() const { return showName_; }
    QCheckBox* showFret() const { return showFret_; }
    QCheckBox* ukulele() const { return ukulele_; }
    QLineEdit* sizeEdit() const { return size_; }
    QSpinBox* sizeSpin() const { return spin_; }
    QListWidget* suffixList() const { return suffix_; }
    QComboBox* rootBox() const { return root_; }
    QComboBox* bassBox() const { return bass_; }
    QWidget* previewBox() const { return previewBox_; }

    // Draws the preview into a box of width x height on dc: white, then the chord at 35 pt (guitar) or
    // 30 pt (ukulele), the real size restored.
    void DrawPreview(CDC& dc, int width, int height);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void symbolFromControls();
    void refresh();
    void updateTemplate();
    void onShowName();
    void onShowFret();
    void onUkulele();
    void onSuffix();
    void onSizeText();
    void setSize(int size);

    ChordPickerHost host_;
    std::unique_ptr<CChordSymbol> chord_;
    CChordSurfix surfix_;
    QCheckBox* showName_ = nullptr;
    QCheckBox* showFret_ = nullptr;
    QCheckBox* ukulele_ = nullptr;
    QLineEdit* size_ = nullptr;
    QSpinBox* spin_ = nullptr;
    QListWidget* suffix_ = nullptr;
    QComboBox* root_ = nullptr;
    QComboBox* bass_ = nullptr;
    QWidget* previewBox_ = nullptr;
    bool ready_ = false;
};

// Installs the picker's factory on the frame services (the frame getter gives the main frame).
class CMainFrame;
void registerChordPicker(DocServices& services, std::function<CMainFrame*()> frame);

}  // namespace partivona
