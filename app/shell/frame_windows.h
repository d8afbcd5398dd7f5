// The frame windows: CMainFrame, the program's one top-level window (a multiple-document frame over a
// QMdiArea with the menus and accelerators of resource 125), and CChildFrame, the content of one document's
// sub-window, which holds its score view. The bars, panels and tool commands of the frame build on these.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QKeyCombination>
#include <QMainWindow>
#include <QWidget>

#include "app/shell/command_target.h"
#include "app/shell/note_event_queue.h"
#include "app/shell/view_services.h"
#include "platform/core/rect.h"

class QImage;
class QLabel;
class QMdiArea;
class QStatusBar;
class QMdiSubWindow;
class QKeyEvent;
class CKvMsg;

namespace platform::ui {
struct MenuEntry;
struct MenuResource;
}  // namespace platform::ui

namespace partivona {

class CColourBar;
class CCustomSplitterWnd;
class CDialogStatusBar;
class CDialogToolBar;
class CDravelApp;
class MelodyDialog;
class PartPanel;
struct ToolRow;
struct WINDOWPLACEMENT;
class CDravelDoc;
class CDravelView;

// Command ids of the child frame.
inline constexpr std::uint32_t ID_VIEW_RULERS = 25012;
inline constexpr std::uint32_t ID_RULER_UNIT = 62345;
// The unit button's images: unit mode 1 and unit mode 2 (normal, pressed).
inline constexpr int kUnitImagesMode1[2] = {398, 400};
inline constexpr int kUnitImagesMode2[2] = {452, 454};
// The smallest child frame, and the highest a drag may take the splitter's bar.
inline constexpr int kChildMinWidth = 400;
inline constexpr int kChildMinHeight = 250;
inline constexpr int kScoreRowMinHeight = 100;

// The content of one document's sub-window: a splitter of two rows (the score view, and the page image
// view once it exists), with the thumbnail bar on the left, the rulers along the score and the unit button
// in their corner, each made through its seam (view_services.h) and absent until then.
class CChildFrame : public QWidget, public CCmdTarget {
public:
    // Makes the frame with one score view of doc.
    CChildFrame(CDravelDoc* doc, QWidget* parent = nullptr);
    ~CChildFrame() override;

    // The frame's score view (row 0 of the splitter); null when it has none.
    CDravelView* GetScoreView() const { return view_; }
    CDravelDoc* GetDocument() const { return doc_; }
    void DetachDocument();

    CCustomSplitterWnd* splitter() const { return splitter_; }
    ViewRuler* topRuler() const { return topRuler_.get(); }
    ViewRuler* leftRuler() const { return leftRuler_.get(); }
    UnitButton* unitButton() const { return unitButton_.get(); }
    QWidget* thumbnailBar() const { return thumbBar_; }

    // Rulers on or off: the top ruler decides.
    void OnViewRulers();
    // Switches both rulers' unit (2 <-> 1) with the button's images.
    void OnRulerUnit();
    // Lays out the bars around the splitter.
    void RecalcLayout();
    // The idle pass of the frame's bars.
    void OnIdleUpdateCmdUI();

protected:
    // The document may refuse to close (its changes not saved yet, the prompt cancelled).
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void registerCommands();

    CDravelDoc* doc_;     // not owned
    CDravelView* view_ = nullptr;   // a child widget (in the splitter)
    CCustomSplitterWnd* splitter_ = nullptr;
    QWidget* thumbBar_ = nullptr;   // a child widget; null when absent
    std::unique_ptr<ViewRuler> topRuler_;
    std::unique_ptr<ViewRuler> leftRuler_;
    std::unique_ptr<UnitButton> unitButton_;
};

// Ids of the frame's bars and panes, and of the commands that show and hide them.
inline constexpr std::uint32_t IDD_DIALOG_TOOLBAR = 448;
inline constexpr std::uint32_t IDD_DIALOG_STATUSBAR = 345;
inline constexpr std::uint32_t AFX_IDW_DIALOGBAR = 59397;
inline constexpr std::uint32_t AFX_IDW_STATUS_BAR = 59393;
inline constexpr std::uint32_t IDS_CREATE_FAILED = 62190;
inline constexpr std::uint32_t ID_VIEW_COLORBAR = 25001;
inline constexpr std::uint32_t ID_VIEW_COLORBAR_TOGGLE = 25038;
inline constexpr std::uint32_t ID_VIEW_FONTBAR = 25010;
inline constexpr std::uint32_t ID_VIEW_PARTPANEL = 25009;
inline constexpr std::uint32_t ID_VIEW_TRANSPORT = 26324;
inline constexpr std::uint32_t ID_VIEW_IMAGEROW = 60002;
inline constexpr std::uint32_t ID_VIEW_THUMBBAR = 60003;
inline constexpr std::uint32_t ID_VIEW_PALETTE = 60004;
inline constexpr std::uint32_t ID_WINDOW_ARRANGE_PALETTE = 25042;
inline constexpr std::uint32_t ID_WINDOW_CLOSE_ALL = 25108;
// Transport, recording, settings and document commands of the frame.
inline constexpr std::uint32_t ID_PLAY = 25027;
inline constexpr std::uint32_t ID_STOP = 25028;
inline constexpr std::uint32_t ID_RECORD = 25029;
inline constexpr std::uint32_t ID_PLAY_TOGGLE = 62349;
inline constexpr std::uint32_t ID_PLAY_FROM_START = 26323;
inline constexpr std::uint32_t ID_REPEAT_PLAY = 26290;
inline constexpr std::uint32_t ID_FRAME_OPTION = 30809;
inline constexpr std::uint32_t ID_FOLLOW_PLAY = 26043;
inline constexpr std::uint32_t ID_METRONOME = 30807;
inline constexpr std::uint32_t ID_ALL_NOTES_OFF = 26289;
inline constexpr std::uint32_t ID_MIDI_DEVICE = 25095;
inline constexpr std::uint32_t ID_RECORD_SETTINGS = 26277;
inline constexpr std::uint32_t ID_DRUM_SETUP = 26320;
inline constexpr std::uint32_t ID_PLAY_SETTINGS = 30811;
inline constexpr std::uint32_t ID_REMOVE_NOTE_MARKS = 30813;
inline constexpr std::uint32_t ID_AUTO_CHORD_NAMING = 30833;
inline constexpr std::uint32_t ID_HOME_PAGE = 30840;
inline constexpr std::uint32_t ID_HAND_OVER = 62353;
inline constexpr std::uint32_t ID_RERECOGNISE = 62346;
inline constexpr std::uint32_t ID_SCAN_PAGE = 62347;
inline constexpr std::uint32_t ID_CHOOSE_SCANNER = 60005;
inline constexpr std::uint32_t ID_BITMAP_DISPLAY = 62352;
inline constexpr std::uint32_t ID_RHYTHM_DISPLAY = 26318;
inline constexpr std::uint32_t ID_NO_ACTION_1 = 25030;
inline constexpr std::uint32_t ID_NO_ACTION_2 = 25094;
inline constexpr std::uint32_t ID_NO_ACTION_3 = 26049;
// Shown when recording finds no MIDI input device.
inline constexpr std::uint32_t kMsgNoMidiInput = 63502;
// Shown when playing or recording finds no MIDI output device open.
inline constexpr std::uint32_t kMsgNoMidiOutput = 63503;
inline constexpr int kFrameTimerId = 1;
inline constexpr int kFrameTimerMs = 300;
inline constexpr int kFrameMinWidth = 580;
inline constexpr int kFrameMinHeight = 400;
inline constexpr int kCursorInViewTicksMax = 100;
// Where the chord-symbol and rhythm templates wait off the page.
inline constexpr CPoint kParkedTemplate{-100, -500};

class CMainFrame : public QMainWindow, public CCmdTarget {
public:
    explicit CMainFrame(CDravelApp& app);
    ~CMainFrame() override;

    // Builds the menus and accelerators of the menu resource, then the bars, panels and timer (the frame's
    // creation), and sets the title. False when the bundle has no such resource or a required bar fails.
    bool LoadFrame(std::uint32_t resourceId);

    QMdiArea* mdiArea() const { return mdi_; }
    // The active child frame; null when none.
    CChildFrame* MDIGetActive() const;
    // The active child frame's score view; null when none.
    CDravelView* ActiveScoreView() const;
    // The font bar (null when the frame has none); the editing controller shows it for the text tools.
    QWidget* fontBar() const { return fontBar_; }
    // Shows a document's child frame as a maximised sub-window and activates it.
    QMdiSubWindow* AddChildFrame(CChildFrame* frame);

    // Brings the sub-window of a document to the front.
    void ActivateDocument(CDravelDoc* doc);
    // Closes the sub-window of a document (the document is asked first); false when it stays.
    bool CloseDocument(CDravelDoc* doc);
    // A document's title changed: its sub-window and the caption follow.
    void OnDocumentTitleChanged(CDravelDoc* doc);

    // The document being played and whether its run records (m_bRecordStarted) (not owned).
    CDravelDoc* playingDocument = nullptr;
    int recordingRun = 0;
    // The melody dialog's controls; null without them (nothing plays, records or sounds).
    MelodyDialog* m_pPlayCtrl = nullptr;
    // Set while message 1169 restarts a repeated play.
    int m_bRepeatRestart = 0;
    // A frame option (command 30809) that nothing reads; on at first.
    int m_bOption30809 = 1;
    // Set when this frame started playback or recording.
    int m_bPlayActive = 0;
    // Set by a child frame as it is destroyed (before its bars go).
    int m_bChildDestroyed = 0;
    // The page shown in the status pane; printing sets the page being printed.
    int m_nStatusPage = 1;
    // MIDI ports from and to the settings ("MidiPort", "MidiInPort"); -1: none.
    int m_nMidiOutPort = -1;
    int m_nMidiInPort = -1;
    // The floating symbol palette: screen position, orientation, shown, floated once; the thumbnail bar.
    int m_nPaletteLeft = -1;
    int m_nPaletteTop = -1;
    int m_nPaletteDirection = 1;
    int m_bPaletteShown = 0;
    int m_bPaletteFloated = 0;
    int m_bThumbBarShown = 1;
    // The value of the time-signature palette's list tool and time-signature buttons.
    std::int16_t m_nListSymbolValue = 0;
    // Set while the chord-symbol picker is shown by the palette.
    int m_bChordPickerShown = 0;

    // The accelerator table's command for a key; 0 when the key has none.
    CommandId AcceleratorCommand(const QKeyEvent& key) const;
    // Dispatches the key's accelerator command when it is enabled; true when one was dispatched.
    bool TranslateAccelerator(const QKeyEvent& key);

    // The caption: the program's title, and the active document's title after a dash.
    void OnUpdateFrameTitle();

    // Bars and panes --------------------------------------------------------------------------------------
    QWidget* dialogToolBar() const { return dialogToolBar_; }
    QWidget* dialogStatusBar() const { return dialogStatusBar_; }
    // The bitmap-drawn bars inside them, with their buttons, zoom control and hover button.
    CDialogToolBar* dialogToolBarControls() const { return toolBarControls_; }
    CDialogStatusBar* dialogStatusBarControls() const { return statusBarControls_; }
    // The colour bar's content; null when the colour bar is absent or of another kind.
    CColourBar* colourBarControls() const;
    QStatusBar* standardStatusBar() const { return statusBar_; }
    // The label of a status pane (59135, 61927, 61928, 61930, 61931 on the dialog status bar, 62348 on the
    // standard one); null for other ids.
    QLabel* statusPane(CommandId id) const;
    // The status bar's pane that shows the current tool's prompt.
    QLabel* toolPromptPane() const { return toolPrompt_; }
    PartPanel* partPanel() const { return partPanel_.get(); }
    QWidget* palette() const { return palette_; }
    QWidget* chordPicker() const { return chordPicker_; }
    QWidget* rhythmPicker() const { return rhythmPicker_; }
    // Sets every status pane's text and state.
    void UpdateStatusPanes();
    // The idle pass: the note tool chosen the first time, the status panes.
    void OnIdleUpdateCmdUI();
    // Floats the palette at its saved position (once), or shows or hides it (command 60004).
    void FloatPalette();
    void OnViewPalette();

    // Placement -------------------------------------------------------------------------------------------
    // Applies the profile's placement (none or maximised: maximised) and shows the frame.
    void RestorePlacementAndShow();
    // The bar state saved under "ControlBars\\State", restored at start when it restores.
    void RestoreBarState();

    // Tool commands ---------------------------------------------------------------------------------------
    // The common selection procedure for a row's id.
    void SelectTool(const ToolRow& row, CommandId id);
    void OnNoteTool(CommandId id);
    void OnNumberedNoteTool(CommandId id);
    void OnEditMode(CommandId id);
    // Palette services.
    void PostCommandIfScore(CommandId id);
    void SelectNoteActionTool(int n);
    void SelectTimeSigTool(std::int16_t value, std::uint16_t button);
    // The lyrics command: the lyrics tool (group 500, button 1), then the lyrics dialog on the active document.
    void OnEditLyrics();
    void SelectListSymbolTool(std::int16_t value);
    bool CanEditScore() const;
    void GetNoteToolState(CCmdUI& ui) const;
    void GetNoteActionToolState(CCmdUI& ui, int n) const;
    void GetTimeSigToolState(CCmdUI& ui, std::uint16_t button) const;
    void GetListSymbolToolState(CCmdUI& ui) const;
    // Groups 1 (ids from 25125), 5 (from 25300) and 7 (from 26100).
    void GetPaletteToolState(CCmdUI& ui, std::uint16_t group) const;
    void GetTool6Button12State(CCmdUI& ui) const;
    void GetTool6Button23State(CCmdUI& ui) const;
    void GetTool6Button30State(CCmdUI& ui) const;
    void GetTool7Button8State(CCmdUI& ui) const;

    // Playback and recording ------------------------------------------------------------------------------
    // The play control's window messages: 1169 (the end of a repeated play), 1170 (a recording ended).
    void OnPlayControlMessage(std::uint32_t message);
    // Appends what the record control received to the playing document's recorded events.
    void DrainRecordedEvents();
    // Whether the control plays: the output port open and the control playing.
    bool ControlPlays() const;

    // Scanning ----------------------------------------------------------------------------------------------
    // A scanned page: a new score first when none is open, then the page added to the active document.
    void OnImageReceived(const QImage& image);
    // Tool tips of the frame's widgets do not show while the scanner source has the frame.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Timer and sounded notes -----------------------------------------------------------------------------
    NoteEventQueue& noteEvents() { return *noteEvents_; }
    // Sounds nothing itself: appends a note sounded through the play control's direct output.
    void AddNoteEvent(std::uint32_t message, std::int32_t lengthIndex) { noteEvents_->Add(message, lengthIndex); }
    void SendDueNoteOffs();
    // A note just entered sounds through the direct output while the sound option (command 26040) is on and
    // nothing plays or records; the timer ends it after its value's time.
    void SoundEditedNote(const CKvMsg& note);
    // The timer's work for one message of timer id; false when it was swallowed (no default handling).
    bool OnTimer(int timerId);
    int defaultTimerHandlings() const { return defaultTimerHandlings_; }
    // The widget under the mouse pointer (tests set their own).
    std::function<QWidget*()> widgetUnderPointer;

protected:
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool event(QEvent* event) override;

private:
    void addMenuEntries(QWidget* menu, const platform::ui::MenuEntry& popup);
    bool createBars();
    void registerFrameCommands();
    void registerToolCommands();
    void registerPlayCommands();
    void createMelodyDialog();
    void OnPlay();
    void OnStop();
    void OnRecord();
    void OnPlayFromStart();
    void OnAllNotesOff();
    void OnAutoChordNaming();
    void OnHandOver();
    void updatePlay(CCmdUI& ui);
    void updateStop(CCmdUI& ui);
    void enableStatusControls(bool enabled);
    void destroyPanels();
    void applyTool(const ToolRow& row, CommandId id);
    void prime(const ToolRow& row, CommandId id);
    void updateTool(CCmdUI& ui, const ToolRow& row) const;
    void updateNoteTool(CCmdUI& ui) const;
    void updateNumberedNoteTool(CCmdUI& ui) const;
    void updateEditMode(CCmdUI& ui) const;
    void runNoteAction(int n);
    bool currentPageHasBlock() const;

    CDravelApp& app_;
    QMdiArea* mdi_;
    std::map<int, CommandId> accelerators_;  // QKeyCombination::toCombined() -> command
    QWidget* dialogToolBar_ = nullptr;       // child widgets (tool bars of the frame)
    QWidget* dialogStatusBar_ = nullptr;
    CDialogToolBar* toolBarControls_ = nullptr;    // child widgets of the two bars
    CDialogStatusBar* statusBarControls_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    std::map<CommandId, QLabel*> panes_;
    QLabel* toolPrompt_ = nullptr;
    std::unique_ptr<PartPanel> partPanel_;
    std::unique_ptr<MelodyDialog> melody_;
    bool inputOpened_ = false;  // the record control's device, opened at the first recording
    QWidget* palette_ = nullptr;          // a child window; null when absent
    QWidget* paletteFrame_ = nullptr;     // the floating mini-frame; null until floated
    QWidget* chordPicker_ = nullptr;
    QWidget* rhythmPicker_ = nullptr;
    QWidget* transportPanel_ = nullptr;
    QWidget* fontBar_ = nullptr;
    QWidget* colourBar_ = nullptr;
    std::unique_ptr<platform::Clock> ownClock_;
    std::unique_ptr<NoteEventQueue> noteEvents_;
    int timerId_ = 0;
    int defaultTimerHandlings_ = 0;
    bool noteToolChosen_ = false;  // the note tool is chosen at the first command update
    // The title OnUpdateFrameTitle made: a maximised sub-window appends its own title in brackets to the
    // frame's, which would name the document twice, so the frame puts this one back.
    QString frameTitle_;
};

}  // namespace partivona
