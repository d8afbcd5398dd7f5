#pragma once

#include "engine/model/engine_globals.h"  // Library-wide objects
#include "engine/model/spacing_columns.h"

// The engine's one context object: the library-wide mutable state that every open document shares.
// One operation runs at a time; nothing here is locked.
// Exported classes of the engine (CKvObject, CKvSystem, ...) live at global scope; the house helpers and this
// context live in namespace quorbel.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <array>
#include <memory>
#include <vector>

#include "platform/core/rect.h"

struct _DRUMTABLEITEM;  // engine/editing/drum_table.h
namespace platform::image {
class ImageCodec;  // platform/image/image_kit.h
}

namespace quorbel {
struct RenderServices;  // engine/render/score_view.h
}

class CDC;
class CKvMsg;
class CKvStaff;
class CKvSystem;

namespace quorbel {

struct EngineContext {
    // Score model -------------------------------------------------------------------------------
    // The system whose message map the measure iterator's x-order comparison resolves handles against
    // (set by the iterator before it sorts). The object base's handle sort carries its system itself.
    CKvSystem* sortSystem = nullptr;

    // Foreign score import in progress: set by the importer at the start of each conversion pass,
    // cleared at the end of the second.
    bool bEncConverting = false;

    // Values the foreign score import sets while it converts tuplets and notes.
    bool bTupletReplace = true;          // cleared while the import converts tuplets
    std::uint16_t importTupletType = 0;  // type of the tuplet symbols made while importing (2, 4, 5)
    // Raised when a tuplet rebuild keeps an existing tuplet symbol because replacing is off.
    bool bTupletFound = false;
    // Accidental and dot offsets given to notes and rests (logical units), set by CKvDoc::UpdateNoteMarkPos.
    // Until they are first set, a new note keeps its constructor's offsets (dot 4, accidental 0).
    std::int16_t defaultAccidentalOffset = 0;
    std::int16_t defaultDotOffset = 0;
    bool markOffsetsSet = false;
    std::int16_t accidentalGap = 0;      // added to every accidental column step
    CKvMsg* pInsertedChord = nullptr;    // chord that received the last inserted note; not owned

    // Point size of the chord font of every new chord symbol, tenths of a point (the exported
    // nChordFretPtSize; the chord-symbol picker writes it).
    std::int16_t nChordFretPtSize = 240;

    // Makes a device context that stands for the screen; the pixel hit tests make their one-pixel
    // probes compatible with it. Installed by the program (the engine draws without a display).
    std::function<std::unique_ptr<CDC>()> makeScreenDC;

    // Keyboard and mouse state that the control-point hit tests read at call time (Shift for a beam
    // group's end handles, the left button for keeping the grab position); installed by the program;
    // none: both up.
    struct InputState {
        bool shift = false;
        bool leftButton = false;
    };
    std::function<InputState()> inputState;
    InputState currentInput() const { return inputState ? inputState() : InputState{}; }
    // The drawing point of the last pointer hit test of a document; ties and slurs, whose control points
    // are kept in drawing coordinates, are tested against it.
    POINT lastPointedPoint{};

    // The program's reporter of engine errors (ReportEngineError); none: the report is dropped.
    std::function<void(int code)> errorReporter;

    // What the renderers need from the host (font engine, font folder, debug log); made on first use
    // by quorbel::renderServices().
    std::shared_ptr<RenderServices> render;

    // Score model: measures, staves and library-wide objects ------------------------------
    // The library-wide objects and scratch containers (engine_globals.h).
    LibraryGlobals globals;
    // Staff-line spacing of the document last created or loaded (read by the time-range queries).
    std::int16_t lineSpace = 0;
    // Set by the program while it reads a MIDI file (SetMidiFileRead): start times then follow the
    // symbols' stored times instead of their x positions.
    bool midiFileRead = false;

    // Score editing: drum tables, direction preferences, free-memory guard -----------------
    // The program's drum table array (engine/editing/drum_table.h); not owned; null until set.
    std::vector<std::unique_ptr<_DRUMTABLEITEM>>* drumTables = nullptr;
    std::uint16_t drumTableIndex = 0;      // current drum table
    std::int32_t tieSlurDirection = 0;     // 0 by voice, 1 above, 2 below
    std::array<std::uint8_t, 8> voiceDirections{};  // byte v-1: stem direction of voice v (0 auto, 1 up, 2 down)
    // Bytes of memory the engine may still take; none installed: asked from the system (tests install one).
    std::function<std::int64_t()> freeMemoryProbe;

    // Score editing: the staves GetSelStavesCount found, one entry per page a staff is selected on; not
    // owned; rewritten by every call.
    std::vector<CKvStaff*> selStaves;
    // Score editing: copy and paste ------------------------------------------------------------------
    // Results of the last measure paste (read by the drop of a dragged range): the index in its staff of
    // the last measure pasted into, and the x (1/256) at which the pasted voice's content ends there.
    long pasteLastMeas = -1;
    std::int16_t pasteEndX = 0;
    // Ties and slurs whose end note was copied before the tie itself (CKvMsg::CopyToParent with owner 0):
    // the end note's copy (system, id) and the source tie's id, joined by resolveCopiedReferences.
    struct PendingCopyReference {
        CKvSystem* system = nullptr;  // not owned; entries of another system are never dereferenced
        std::uint32_t endNoteId = 0;
        std::uint32_t sourceTieId = 0;
    };
    std::vector<PendingCopyReference> pendingCopyReferences;

    // Score editing: note insertion ---------------------------------------------------------
    // Whether the voice receiving the note being inserted still has room for it (or fit checking is
    // off); set by the note insertion before its collision step, read by the beam insertion.
    bool bMeasureFits = true;

    // Score editing: deletion ---------------------------------------------------------------------
    // Set while a deletion at the caret runs (cleared on every way out).
    bool deleting = false;
    // Set by the selection deletion whenever a note or rest leaves a beam group or chord under
    // examination; cleared before each group is examined.
    bool noteRemoved = false;

    // Score editing: horizontal spacing ---------------------------------------------------------
    // The time columns of the width computation in progress; emptied by each computation and when the
    // spacing operations return.
    SpacingScratch spacing;

    // Score model: pictures and the engine stream -------------------------------------------
    // Decoder and encoder of the pictures' images, installed by the program (not owned); none: pictures
    // keep no image on reading and are written without image bytes.
    const platform::image::ImageCodec* imageCodec = nullptr;
    // Module-wide bitmap display mode (SetBitmapShowMode / GetBitmapShowMode); nothing in the engine reads it.
    int bitmapShowMode = 1;

    // Score model: texts, lyrics, metronome marks -----------------------------------------------
    // The formatting in effect at the end of the last rich-text line drawn, one set per writing
    // direction: each line continues with it (the line output is called once per line).
    struct TextLineState {
        std::uint16_t font = 0xFFFF;  // font number; 0xFFFF = none yet
        std::uint8_t style = 0xFF;
        std::int16_t size = -1;       // points
        std::uint32_t colour = 0;
    };
    TextLineState textStateH;
    TextLineState textStateV;
    // Local time of the "#T" and "#D" text placeholders; none: the system clock.
    std::function<std::tm()> localTime;
    // Load progress: the last percentage sent to the progress window; -1 before the first.
    int lastLoadPercent = -1;

    // -------------------------------------------------------------------------------------------

    // Everything back to its start value (tests, and the library's shutdown).
    void reset();
};

// The one instance the library uses.
EngineContext& engineContext();

// Puts the context back to its start state (tests).
void resetEngineContext();

}  // namespace quorbel
