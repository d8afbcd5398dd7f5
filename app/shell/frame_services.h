// What the main frame uses of the parts that others build: the global drag templates its tools prime and its
// timer parks, the panels and pickers around the score views, the melody dialog with the play and record
// controls, the play control's direct output, the scanner source and the page-image hand-over, and the
// document actions of other parts (chord naming, re-recognition, scanning). Each comes through one factory or call here; an empty one means the
// part is absent: the frame is made without it, the command that shows or hides it is disabled, and a call
// into it is skipped. The recognition busy flag is ViewServices::recognitionBusy.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/part_panel.h"
#include "platform/core/clock.h"
#include "platform/core/rect.h"

class CChordSymbol;
class CDC;
class CKvDoc;
class CKvMsg;
class QImage;
class QWidget;

namespace partivona {

class CChildFrame;
class CDravelDoc;
class PlayControl;
class PlayPosition;

// The global drag templates, in the order the ghost hiding moves them.
enum class DragTemplate : std::uint8_t {
    Note,           // CTempNoteMsg (kind 128 note, 129 rest)
    Accidental,     // CTempAcciMsg
    AlongMeas,      // CTempMsgAlongMeas
    BelongNote,     // CTempMsgBelongNoteMeas
    Text,           // CTempTextMsg
    Dynamic,        // CTempDynamicMsg
    ChordSymbol,    // CTempChordMsg
    RhythmPattern,  // CTempRhythmMsg
};
inline constexpr int kDragTemplateCount = 8;

// A priming of one template: the fields given are set, the others kept.
struct TemplatePrime {
    std::optional<std::uint8_t> kind;     // symbol kind byte
    std::optional<std::int16_t> value;    // first value
    std::optional<std::int16_t> second;   // second value
    std::optional<std::uint32_t> colour;  // COLORREF

    bool operator==(const TemplatePrime&) const = default;
};

class DragTemplates {
public:
    virtual ~DragTemplates() = default;
    // Sets the given fields and marks the template's cached preview for rebuilding.
    virtual void Prime(DragTemplate which, const TemplatePrime& prime) = 0;
    // Clears the along-measure or belong-to-note template's 32-bit field (the palette's tools).
    virtual void ClearField(DragTemplate /*which*/) {}
    // The note template's dot count (0, 1 or 2).
    virtual void SetNoteDots(int dots) = 0;
    // The rhythm-pattern template's group and pattern (its name and file; empty for none), its drawn state
    // cleared.
    virtual void SetRhythmNames(const std::string& /*group*/, const std::string& /*pattern*/,
                                const std::string& /*file*/) {}
    // The chord-symbol template takes the chord picker's preview (root, bass, suffix, parts shown, diagram).
    virtual void MirrorChordSymbol(const CChordSymbol& /*preview*/) {}
    // The template's position without drawing (the frame parks the chord-symbol and rhythm templates).
    virtual void Park(DragTemplate which, CPoint position) = 0;
    // The template's last place (page units) and the size percent it was drawn at; parked: (-100, -500).
    virtual CPoint Position(DragTemplate /*which*/, int& size) const {
        size = 100;
        return CPoint(-100, -500);
    }
    // CTempMsg::OnMouseMove: erases the ghost where it was and draws it at point (page units) on dc.
    virtual void OnMouseMove(DragTemplate which, CPoint point, CDC& dc, CKvDoc& doc, int zoom) = 0;
    // A gesture of the template (CTempMsg::BeginDrag, Drag, EndDrag; msg null: a new symbol). -1: none made.
    virtual short BeginDrag(DragTemplate /*which*/, CPoint /*point*/, CKvDoc& /*doc*/, int /*zoom*/, CKvMsg* /*msg*/,
                            int /*ctrlIndex*/) {
        return -1;
    }
    virtual short Drag(DragTemplate /*which*/, CDC& /*dc*/, CPoint /*point*/) { return -1; }
    virtual short EndDrag(DragTemplate /*which*/, CPoint /*point*/) { return -1; }
};

// A palette whose buttons follow the tool state; the frame's idle update refreshes it.
class PaletteToolStates {
public:
    virtual ~PaletteToolStates() = default;
    virtual void UpdateToolStates() = 0;
};

// The play control's direct MIDI output (DirectMidiOut) and its state.
class FramePlayOutput {
public:
    virtual ~FramePlayOutput() = default;
    // Sends a packed short message (status | data1 << 8 | data2 << 16) at once.
    virtual void DirectMidiOut(int port, std::uint32_t message) = 0;
};

// A MIDI event the record control received: the packed message, the index of its measure in the played
// order (the sequencer's list; -1 for the lead-in) and the tick within that measure.
struct RecordedMidiEvent {
    std::int32_t message = 0;
    std::int32_t playedIndex = -1;
    std::int32_t tick = 0;
};

// The melody dialog: the hidden window that hosts the play control and the record control for the
// frame's whole life. Destroying it closes the devices its port numbers name.
class MelodyDialog : public FramePlayOutput {
public:
    // The documents' sequencers play through this control; the views follow this position.
    virtual PlayControl* playControl() = 0;
    virtual PlayPosition* playPosition() = 0;
    // The frame's window for the control's messages (1169 at the end of a repeated play), called on the
    // user-interface thread.
    virtual void SetMainWnd(std::function<void(std::uint32_t message)> handler) = 0;
    virtual bool IsOpen(int port) = 0;
    virtual bool IsPlaying() = 0;
    virtual void PlayStop() = 0;
    virtual void ResetBuffer() = 0;
    virtual void SetRepeatPlay(bool repeat) = 0;
    virtual void EnableTickPlay(bool enable) = 0;
    virtual int GetMidiOutNumDevs() = 0;
    virtual void StrmDevOpen(int port) = 0;
    // The record control: its input devices, the input device opened, the recorded events deleted, drained.
    virtual int GetMidiInNumDevs() = 0;
    virtual void OpenInput(int port) = 0;
    virtual void DeleteRecorded() = 0;
    virtual std::vector<RecordedMidiEvent> DrainRecorded() = 0;
    // The port numbers closed at destruction (the frame's, stored at its destruction).
    virtual void SetPorts(int output, int input) = 0;
    // The settings dialogs, modal: 25095 (MIDI device; the ports may change), 30811 (playback and
    // metronome), 26277 (recording).
    virtual void RunSettingsDialog(std::uint32_t command, QWidget& parent, int& output, int& input) = 0;
};

// The scanner source while it is enabled (a scan dialog or transfer runs): it takes the frame's events first.
class ScannerSource {
public:
    virtual ~ScannerSource() = default;
    virtual bool IsEnabled() const = 0;
};

struct FrameServices {
    PartPanelFactory makePartPanel;
    DragTemplates* dragTemplates = nullptr;  // not owned
    FramePlayOutput* playOutput = nullptr;   // not owned
    ScannerSource* scanner = nullptr;        // not owned
    platform::Clock* clock = nullptr;        // not owned; the sounded notes' tick counts (null: steady clock)
    // Panels and pickers of the frame, made once with the frame as parent; the frame owns the widgets.
    std::function<QWidget*(QWidget& frame)> makePalette;         // the tabbed symbol palette
    std::function<QWidget*(QWidget& frame)> makeChordPicker;     // chord-symbol palette
    std::function<QWidget*(QWidget& frame)> makeRhythmPicker;    // rhythm-pattern palette
    std::function<QWidget*(QWidget& frame)> makeTransportPanel;  // play control panel
    std::function<QWidget*(QWidget& frame)> makeFontBar;         // a tool bar
    std::function<QWidget*(QWidget& frame)> makeColourBar;       // colour swatch and 16-colour panel
    // A scanned page for a document (AddScannedPageImage, which copies the image).
    std::function<void(CDravelDoc&, const QImage&)> addScannedPageImage;
    // The melody dialog, made once with the frame as parent.
    std::function<std::unique_ptr<MelodyDialog>(QWidget& frame)> makeMelodyDialog;
    // The transport panel as playback starts: its volume applied, the channel volumes set, the tempo
    // back to 100 %.
    std::function<void(CDravelDoc&)> transportPlayStarts;
    // The channel volumes of the transport panel sent before a recording.
    std::function<void(CDravelDoc&)> updateChannelVolumes;
    // The dialog status bar's hand-over button and zoom control: enabled (the zoom refreshed) or not.
    std::function<void(bool enabled)> enableStatusControls;
    // Automatic chord naming of a document with the variant (0 or 1), its undo point taken.
    std::function<void(CDravelDoc&, int variant)> autoChordNaming;
    // Re-recognition of the page images of the active child frame's document.
    std::function<void(CChildFrame&)> reRecognisePages;
    // The scanner: a page scanned (false when the scan could not begin), the source chosen.
    std::function<bool()> beginScan;
    std::function<void()> chooseScanner;
    // The drum map dialog (mode 1, no parent).
    std::function<void()> runDrumSetup;
    // Opens a web address in the desktop's browser.
    std::function<void(const std::string& url)> openUrl;
    // At each idle pass: the symbol palette's panels refresh the states of their tool buttons, in the
    // order note, clef, time signature.
    std::function<void(QWidget& palette)> refreshPaletteTools;
};

}  // namespace partivona
