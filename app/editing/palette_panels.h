// The symbol palette: CDlgPanelNew, the frame's bar with an image tab control over three panels,
// CDlgPanelNote (tab 0), CDlgPanelClef (tab 1) and CDlgPanelTS (tab 2). A panel never edits the score: a
// click calls a tool operation of the main frame, sets the tool itself, or posts a frame command; the
// frame's idle update refreshes every button through UpdateToolStates. What the panels need of the frame
// comes through PaletteFrame, which the program connects to CMainFrame (registerPalette).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QDialog>
#include <QWidget>

#include "app/editing/palette_tables.h"
#include "app/shell/frame_services.h"
#include "platform/gdi/dc.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace partivona {

class CEnTabCtrl;
class CMyButton;
struct DocServices;
class CMainFrame;

struct ToolState {
    bool enabled = false;
    bool checked = false;
    bool operator==(const ToolState&) const = default;
};

// The main frame as the palette sees it.
class PaletteFrame {
public:
    virtual ~PaletteFrame() = default;
    // Tool operations of the frame (each ignored by the frame while playing or recording).
    virtual void OnNoteTool(std::uint32_t id) = 0;
    virtual void SelectNoteActionTool(int n) = 0;
    virtual void OnNoteMarkTool(std::uint32_t id) = 0;
    virtual void OnClefTool(std::uint32_t id) = 0;
    virtual void OnDynamicsTool(std::uint32_t id) = 0;
    virtual void PostCommandIfScore(std::uint32_t id) = 0;
    virtual void OnEditLyrics() = 0;
    virtual void SelectTimeSigTool(std::int16_t value, std::uint16_t button) = 0;
    virtual void SelectListSymbolTool(std::int16_t top) = 0;
    // The frame's state rules.
    virtual ToolState GetNoteToolState(std::uint32_t id) = 0;
    virtual ToolState GetNoteActionToolState(int n) = 0;
    virtual ToolState GetPaletteToolState(std::uint32_t id, std::uint16_t group) = 0;
    virtual ToolState GetTool6Button12State() = 0;
    virtual ToolState GetTool6Button23State() = 0;
    virtual ToolState GetTool6Button30State() = 0;
    virtual ToolState GetTool7Button8State() = 0;
    virtual ToolState GetTimeSigToolState(std::uint16_t n) = 0;
    virtual ToolState GetListSymbolToolState() = 0;
    // A block on the active document's current page, and neither playback nor recording.
    virtual bool CanEditScore() = 0;
    // What the panels' own actions use.
    virtual bool PlayingOrRecording() = 0;
    virtual bool HasActiveChild() = 0;
    // Pages of the active child frame's document; 0 without one.
    virtual int ActivePageCount() = 0;
    // The active child frame has a score view with a document.
    virtual bool HasScoreView() = 0;
    virtual int EditMode() = 0;
    virtual void SetEditMode(int mode) = 0;
    // The shell's last-used button of a tool group (6 and 7).
    virtual void SetLastUsedButton(std::uint16_t group, std::uint16_t button) = 0;
    // The caret hidden, the view invalidated without erasing, the caret shown, the window updated.
    virtual void RefreshControlPoints() = 0;
    // Binds the active view's editing controller to the view and tells it that the tool changed.
    virtual void EditModeChanged() = 0;
    virtual void LoadToolPrompt(std::uint32_t id) = 0;
    virtual void ClearTemplateField(DragTemplate which) = 0;
    virtual void PrimeTemplate(DragTemplate which, const TemplatePrime& prime) = 0;
    virtual void HideSymbolGhosts() = 0;
    virtual bool ChordPickerVisible() = 0;
    // Shows or hides the chord-symbol picker and sets the frame's picker-shown flag to match.
    virtual void ShowChordPicker(bool show) = 0;
    virtual void FocusFrame() = 0;
};

// The common part of the three panels: tool buttons by control id, the key filter.
class PalettePanel : public QDialog {
public:
    PalettePanel(PaletteFrame& frame, int templateId, QWidget* parent);
    CMyButton* button(int control) const;
    virtual void UpdateToolStates() = 0;

protected:
    CMyButton* addButton(int control, std::uint32_t bitmap, int x, int y);
    void loadSpare(std::uint32_t bitmap);
    // Pressed first, then the row's action.
    void click(const PaletteRow& row);
    void runDirect(const DirectTool& tool);
    ToolState stateOf(const PaletteRow& row);
    void applyState(CMyButton& button, const ToolState& state);
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

    PaletteFrame& frame_;
    std::map<int, CMyButton*> buttons_;
    std::vector<HBITMAP> bitmaps_;  // owned for the panel's life
};

class CDlgPanelNote : public PalettePanel {
public:
    static constexpr int IDD = 30743;
    CDlgPanelNote(PaletteFrame& frame, QWidget* parent);
    void UpdateToolStates() override;
};

class CDlgPanelClef : public PalettePanel {
public:
    static constexpr int IDD = 30742;
    CDlgPanelClef(PaletteFrame& frame, QWidget* parent);
    void UpdateToolStates() override;

private:
    void chordTool();
    void lyricTool();
    void endPlacement();
};

class CDlgPanelTS : public PalettePanel {
public:
    static constexpr int IDD = 30744;
    static constexpr int IDC_CUSTOM = 3264;
    static constexpr int IDC_KEY_TOOL = 3303;
    static constexpr int IDC_KEY_LIST = 42231;
    static constexpr int IDC_NUMERATOR = 42064;
    static constexpr int IDC_NUMERATOR_SPIN = 1890;
    static constexpr int IDC_DENOMINATOR = 42253;
    static constexpr int IDC_KEY_NAME = 1001;
    CDlgPanelTS(PaletteFrame& frame, QWidget* parent);
    void UpdateToolStates() override;

    QListWidget* keyList() const { return keyList_; }
    QLineEdit* numerator() const { return numerator_; }
    QComboBox* denominator() const { return denominator_; }
    QPushButton* customButton() const { return custom_; }
    QPushButton* keyButton() const { return keyTool_; }
    QLabel* keyName() const { return keyName_; }
    int rememberedTop() const { return top_; }
    bool initialised() const { return initialised_; }
    // Draws one key picture of the list: the staff bitmap and the accidentals of top index t.
    void DrawKeyItem(CDC& dc, int top, CPoint origin) const;

private:
    void custom();
    void keyTool();
    void topChanged(int top);

    QPushButton* custom_ = nullptr;
    QPushButton* keyTool_ = nullptr;
    QListWidget* keyList_ = nullptr;
    QLineEdit* numerator_ = nullptr;
    QSpinBox* spin_ = nullptr;
    QComboBox* denominator_ = nullptr;
    QLabel* keyName_ = nullptr;
    HBITMAP staff_;
    int numeratorValue_ = 4;
    int denominatorIndex_ = 2;
    int top_ = kNoKeyTop;
    bool initialised_ = false;
};

// The palette bar.
class CDlgPanelNew : public QWidget, public PaletteToolStates {
public:
    static constexpr int IDC_TABS = 43185;
    static constexpr std::uint32_t IDB_TAB_IMAGES = 20373;
    static constexpr std::uint32_t IDS_CAPTION = 62281;
    CDlgPanelNew(PaletteFrame& frame, QWidget* parent);
    // A bar that owns its frame.
    CDlgPanelNew(std::unique_ptr<PaletteFrame> frame, QWidget* parent);

    // Tabs, caption and the three panels; returns true.
    bool InitPanels();
    // The tab change: 0, 1, 2 show that panel, 3 hides all three.
    void ShowTab(int index);
    // Every panel's UpdateToolStates.
    void UpdateToolStates() override;

    CEnTabCtrl* tabs() const { return tabs_; }
    CDlgPanelNote* notePanel() const { return note_; }
    CDlgPanelClef* clefPanel() const { return clef_; }
    CDlgPanelTS* timeSigPanel() const { return timeSig_; }
    int shownTab() const { return shown_; }
    bool initialised() const { return initialised_; }

private:
    std::unique_ptr<PaletteFrame> owned_;
    PaletteFrame& frame_;
    CEnTabCtrl* tabs_ = nullptr;
    CDlgPanelNote* note_ = nullptr;
    CDlgPanelClef* clef_ = nullptr;
    CDlgPanelTS* timeSig_ = nullptr;
    bool initialised_ = false;
    int shown_ = 1;
};

// The PaletteFrame of the main frame the getter gives (null: the frame is missing, every action ignored).
std::unique_ptr<PaletteFrame> makeMainFramePalette(std::function<CMainFrame*()> frame);
// Installs the palette's factory on the frame services.
void registerPalette(DocServices& services, std::function<CMainFrame*()> frame);

}  // namespace partivona
