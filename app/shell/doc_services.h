// What the program document uses of the parts of the program that others build: the view's editing
// controller and its in-place editors, the structure dialogs, the score sequencer and the main frame's
// play control, the MIDI import dialog, the Encore progress dialog, the part panel and the recording
// transcription. The application fills DocServices from its environment; what is missing is null, and the
// document then does what the absence means (no controller: no editor is open; no sequencer: nothing
// plays; no dialog: its command is disabled; no import: the file type shows kMsgNotAvailable).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/shell/frame_services.h"
#include "app/shell/part_panel.h"
#include "app/shell/view_services.h"
#include "platform/core/rect.h"

class CDC;
class CKvDoc;

namespace quorbel {
class LoadProgress;
}

namespace partivona {

class CDravelDoc;
class CDravelView;
class EngineOps;

// An open in-place text editor or lyric editor of the editing controller.
class InPlaceEditor {
public:
    virtual ~InPlaceEditor() = default;
    virtual void Undo() = 0;
    virtual void Cut() = 0;
    virtual void Copy() = 0;
    virtual void Paste() = 0;
    virtual bool HasSelectedText() const = 0;
    virtual bool CanPaste() const = 0;
};

// The editing controller of a score view (CScoreEdit).
class ScoreEditController {
public:
    virtual ~ScoreEditController() = default;
    // Commits and closes the open text editor and closes the lyric editor.
    virtual void EndInPlaceEdit() = 0;
    // Erases the drawn selection, clears the whole-page selection and the selection rectangles.
    virtual void ClearSelection() = 0;
    virtual InPlaceEditor* textEditor() = 0;   // null when none is open
    virtual InPlaceEditor* lyricEditor() = 0;  // null when none is open
    // The picked picture symbol: whether there is one, dropping its highlight, deleting it (with undo).
    virtual bool HasPickedImage() const = 0;
    virtual void DropPickedImageHighlight() = 0;
    virtual void DeleteImageMsg() = 0;
    // The score view's message 1168 (WM_USER+144), sent after a new score and after a read.
    virtual void OnScoreLoaded() = 0;

    // The view's input and drawing (points in page units). The defaults do nothing: a controller that
    // does not take the mouse leaves the score as it is.
    virtual void OnLButtonDown(CPoint /*page*/) {}
    // The press with the window message's key flags (0x0004 Shift): by default the plain press.
    virtual void OnLButtonPress(unsigned /*keyFlags*/, CPoint page) { OnLButtonDown(page); }
    virtual void OnMouseMove(unsigned /*keyFlags*/, CPoint /*page*/) {}
    // The left button's release, after the caret went to the point.
    virtual void OnLButtonUp(CPoint /*page*/) {}
    virtual void OnKeyUp(int /*key*/) {}
    // Draws the selection onto the view's off-screen DC (page units in its mapping).
    virtual void DrawSelection(CDC& /*dc*/) {}
    virtual int GetZoom() const { return 0; }
    virtual void SetZoom(int /*zoom*/) {}
    virtual void SetCurrentColor(std::uint32_t /*colour*/) {}
    // The font bar's notifications (character format of 60 bytes, text gaps).
    virtual void GetEditCharFormat(std::array<std::uint8_t, 60>& /*format*/) {}
    virtual void SetEditCharFormat(const std::array<std::uint8_t, 60>& /*format*/) {}
    virtual int GetTextGaps() const { return 0; }
    virtual void SetTextGaps(int /*gaps*/) {}
    // The frame's tool commands: the edit mode or tool changed (ghosts hidden, font bar for the text tools,
    // in-place editing ended).
    virtual void OnEditModeChanged() {}
    // Redraws the ledger-line guides at point (page units; (-1, -1) with force erases them).
    virtual void UpdateLedgerGuides(bool /*force*/, CPoint /*point*/) {}
    // Whether the controller works on this engine document (the status panes show only then).
    virtual bool IsBoundTo(const CKvDoc& /*doc*/) const { return true; }
    // The view rendered its page anew: the previews and guides drawn over the old image are gone.
    virtual void OnPageRedrawn() {}
};

// The main frame's play control (the MIDI play control wrapper).
class PlayControl {
public:
    virtual ~PlayControl() = default;
    virtual void SetTickParam(const std::array<std::int16_t, 7>& values) = 0;
    virtual void PlayStop() = 0;
    virtual void ResetBuffer() = 0;
    // A meta event of that type with its bytes, added to the event buffer.
    virtual void AddMetaEvent(int type, const std::string& bytes) = 0;
    // Writes the buffer as a Standard MIDI File; false when it cannot be written.
    virtual bool SaveFile(const std::string& path) = 0;
};

// The score sequencer each document owns.
class ScoreSequencer {
public:
    virtual ~ScoreSequencer() = default;
    virtual void Attach(CKvDoc& doc, PlayControl* control, int outputPort) = 0;
    // The document text and the six header texts before an export.
    virtual void SetTexts(const std::string& documentText, const std::array<std::string, 6>& headerTexts) = 0;
    // (0, 0) export, (1, 0) playback, (1, click) playback with the click.
    virtual void Run(int play, int click) = 0;
    // Sets the stop request, clears the current symbol and the pending list.
    virtual void RequestStop() = 0;
    // The measure number (1-based) of entry index of the list of played measures; -1 beyond the list.
    virtual long PlayedMeasure(int /*index*/) const { return -1; }
    // Sends the staves' program changes (now: at once).
    virtual void SendProgramChanges(bool /*now*/) {}
    // Sends the staves' volumes at once.
    virtual void SetStaffVolumes() {}
    // The staff being recorded (its recorded voice stays silent); -1 none.
    virtual void SetRecordingStaff(int /*staff*/) {}
};

// The structure dialogs the document opens, each run modally for a document (OK = 1, Cancel = 2).
enum class StructureDialog : std::uint8_t {
    MeasNum,        // CDlgMeasNum
    ScoreType,      // CDlgScoreType
    MeasPerBlock,   // CDlgMeasPerBlock
    PageIns,        // CDlgPageIns
    PageDel,        // CDlgPageDel
    ConnectStaves,  // CDlgConnectStaves
    KeySign,        // CDlgKeySign
    MeasIns,        // CDlgMeasIns
    MeasDel,        // CDlgMeasDel
    PitchSet,       // CDlgPitchSet
    TempoSet,       // CDlgTempoSet
    TimeSign,       // CDlgTimeSign
    StaffIns,       // CDlgStaffIns
    StaffDel,       // CDlgStaffDel
    StaffViewAttr,  // CDlgStaffViewAttr
    SelNoteReport,  // CDlgSelNoteReport (also given the current voice)
    FileInfo,       // CDlgFileInfo
    EditLyrics,     // CDlgEditLyrics (the lyrics command)
};
using DialogRunner = std::function<int(CDravelDoc& doc, int currentVoice)>;

struct DocServices {
    EngineOps* engine = nullptr;  // not owned; null: every pending operation is missing
    std::function<std::unique_ptr<ScoreEditController>(CDravelView&)> makeEditController;
    std::function<std::unique_ptr<ScoreSequencer>(CDravelDoc&)> makeSequencer;
    PlayControl* playControl = nullptr;  // not owned
    int midiOutputPort = -1;
    // The MIDI import dialog (document, path, note kind, channel-to-staff mode); IDOK or IDCANCEL.
    std::function<int(CDravelDoc&, const std::string& path, int noteKind, int channelToStaff)> runMidiImport;
    // The Encore progress dialog, shown while the file is read and converted; null: none shown.
    std::function<std::unique_ptr<quorbel::LoadProgress>(CDravelDoc&)> makeEncoreProgress;
    std::map<StructureDialog, DialogRunner> dialogs;
    PartPanel* partPanel = nullptr;  // not owned; the main frame's panel once the frame has made it
    // Turns the recorded events of a document into notes when its recording stops.
    std::function<void(CDravelDoc&)> transcribeRecording;
    // Clears the recording voice from measures from..to (numbers) of the recording staff, each with its undo
    // copy, and widens the recorded range.
    std::function<void(CDravelDoc&, std::int32_t from, std::int32_t to)> clearRecordedMeasures;
    // What the score view and its child frame use (rulers, footer, play position, ...).
    ViewServices view;
    // What the main frame uses (drag templates, panels, direct MIDI output, scanner).
    FrameServices frame;
};

// The services of the running application (empty ones without it) and its engine operations (the
// pending set when none are installed).
const DocServices& docServices();
EngineOps& engineOps();

}  // namespace partivona
