// What the main frame uses of the parts that others build: the global drag templates its tools prime and its
// timer parks, the panels and pickers around the score views, the play control's direct output, the scanner
// source and the page-image hand-over. Each comes through one factory or call here; an empty one means the
// part is absent: the frame is made without it, the command that shows or hides it is disabled, and a call
// into it is skipped. The recognition busy flag is ViewServices::recognitionBusy.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/shell/part_panel.h"
#include "platform/core/clock.h"
#include "platform/core/rect.h"

class CDC;
class CKvDoc;
class QImage;
class QWidget;

namespace partivona {

class CDravelDoc;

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
    // The note template's dot count (0, 1 or 2).
    virtual void SetNoteDots(int dots) = 0;
    // The template's position without drawing (the frame parks the chord-symbol and rhythm templates).
    virtual void Park(DragTemplate which, CPoint position) = 0;
    // CTempMsg::OnMouseMove: erases the ghost where it was and draws it at point (page units) on dc.
    virtual void OnMouseMove(DragTemplate which, CPoint point, CDC& dc, CKvDoc& doc, int zoom) = 0;
};

// The play control's direct MIDI output (DirectMidiOut) and its state.
class FramePlayOutput {
public:
    virtual ~FramePlayOutput() = default;
    // Sends a packed short message (status | data1 << 8 | data2 << 16) at once.
    virtual void DirectMidiOut(int port, std::uint32_t message) = 0;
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
};

}  // namespace partivona
