// The engine operations that the program document calls. Each call sits where the document needs it and
// goes through EngineOps; the default EngineOps calls the engine for the operations available() names
// (engine_seams.cpp) and answers "not available" for the rest (the call changes nothing). A command whose
// operation is not available is disabled; a file route that needs one shows kMsgNotAvailable and changes
// nothing; an upkeep call (caret jumps, staff names, the voice mask) is skipped. When the engine gains an
// operation, its body becomes the direct call and available() answers true for it. Tests install a
// recording stand-in.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/core/rect.h"
#include "platform/core/win_types.h"

class CEncDoc;
class CKvBlock;
class CKvDoc;
class CKvMsg;
struct LOGFONTA;

namespace quorbel {
class LoadProgress;
}

namespace partivona {

enum class EngineOp : std::uint8_t {
    // Document life, navigation and upkeep.
    SetScoreFontSize,
    SetSymbolSize,
    Open,
    ExtractPart,
    JumpToPage,
    JumpToMeas,
    SetVoiceMask,
    SetImportedFromMidi,
    UpdatePage,
    SetAllPageBlockCount,
    MakeAllPageStaffName,
    GetStaffName,
    ShiftToRight,
    StaffNameOptions,
    FirstConvertEncToKvc,
    SecondConvertEncToKvc,
    // Selection and the commands on it.
    IsSelected,
    IsOssiaSelected,
    SetSelectedMsg,
    RemoveAllSelRect,
    DeleteOssia,
    DeleteMsgOnSelRect,
    ChangeNoteDirection,
    ChangeVoice,
    ChangeAccidentalEnharmonic,
    ChangeAccidentalSharp,
    ChangeAccidentalFlat,
    MakeSubBeam,
    DisAssembleBeam,
    RemoveTremoloSelRect,
    BindByTie,
    BindBySlur,
    BindByBeamGroup,
    BindByBeamBeat,
    MakeChord,
    ChangeToGrace,
    DetailMsgMove,
    SetMsgDownStaffView,
    SetMsgUpStaffView,
    SetSelBlockMeasCount,
    CopyDataToMem,
    PastMemoryTo,
    // Document options the commands read or toggle.
    ScoreOptionByte,
    // The note marks of the selected notes removed.
    SelNoteDelNoteMark,
    // Step input at the caret.
    InsertNoteAtCaret,
    kCount
};

// Three shape values handed to the tie and slur operations.
using ShapeValues = std::array<int, 3>;

// What the staff-name indent reads of the document options: names shown, names on the first page only.
struct StaffNameOptions {
    bool shown = false;
    bool firstPageOnly = false;
};

// Whether the engine is playing or recording.
bool PlayingOrRecording();

class EngineOps {
public:
    virtual ~EngineOps() = default;

    // Whether the engine carries the operation (the caret jumps and Open: engine_seams.cpp).
    virtual bool available(EngineOp op) const;

    // Document life, navigation and upkeep ------------------------------------------------------------
    virtual void SetScoreFontSize(CKvDoc& doc, short size);
    virtual void SetSymbolSize(CKvDoc& doc);
    // Caret to page 0, block 0, staff 0, measure 1; 1.
    virtual int Open(CKvDoc& doc);
    // Fills target with the chosen part of source; nonzero on success.
    // values: the four 32-bit words of the staff mask, then the flags.
    virtual int ExtractPart(CKvDoc& source, CKvDoc& target, int count, const std::array<std::int32_t, 5>& values);
    virtual void JumpToPage(CKvDoc& doc, int page);
    // 1-based measure number; -1 when no block holds it.
    virtual int JumpToMeas(CKvDoc& doc, long measure);
    // The 16-bit voice mask of the engine document.
    virtual void SetVoiceMask(CKvDoc& doc, std::uint16_t mask);
    // Sets the imported-from-MIDI option bit.
    virtual void SetImportedFromMidi(CKvDoc& doc);
    // The blocks of every page rebuilt from the score's measures (mode 0: pages keep page 0's block count).
    virtual void UpdatePage(CKvDoc& doc, int mode);
    virtual void SetAllPageBlockCount(CKvDoc& doc, int blocksPerPage);
    virtual void MakeAllPageStaffName(CKvDoc& doc);
    // The name of staff index of the first page (UTF-8); empty when none.
    virtual std::string GetStaffName(CKvDoc& doc, int index);
    // The block's left edge to dx, its measures spread over the width left.
    virtual void ShiftToRight(CKvBlock& block, int dx);
    virtual StaffNameOptions staffNameOptions(const CKvDoc& doc);
    // The font staff names are drawn in (height in points); null when the options have none.
    virtual const LOGFONTA* staffNameFont(const CKvDoc& doc);
    // Encore conversion passes; nonzero on success. Width and height come back in tenths of a millimetre.
    virtual int FirstConvertEncToKvc(CKvDoc& doc, quorbel::LoadProgress* progress, CEncDoc& enc, LONG& width,
                                     LONG& height);
    virtual int SecondConvertEncToKvc(CKvDoc& doc, quorbel::LoadProgress* progress, CEncDoc& enc);

    // Selection and the commands on it (voice 0: every voice where the operation allows it) -----------
    virtual bool IsSelected(const CKvDoc& doc);
    virtual bool IsOssiaSelected(const CKvDoc& doc);
    virtual void SetSelectedMsg(CKvDoc& doc);
    virtual void SelNoteDelNoteMark(CKvDoc& doc, int voice);
    virtual void RemoveAllSelRect(CKvDoc& doc, int a, int b);
    virtual void DeleteOssia(CKvDoc& doc);
    virtual void DeleteMsgOnSelRect(CKvDoc& doc, int voice);
    // Direction 1 up, 2 down, 0 the voice's default.
    virtual void ChangeNoteDirection(CKvDoc& doc, int voice, int direction);
    virtual void ChangeVoice(CKvDoc& doc, int voice, int newVoice);
    virtual void ChangeAccidentalEnharmonic(CKvDoc& doc, int voice);
    virtual void ChangeAccidentalSharp(CKvDoc& doc, int voice);
    virtual void ChangeAccidentalFlat(CKvDoc& doc, int voice);
    virtual void MakeSubBeam(CKvDoc& doc, int voice, int value);
    virtual void DisAssembleBeam(CKvDoc& doc, int voice);
    virtual void RemoveTremoloSelRect(CKvDoc& doc);
    // Shape values (height, inset, gap) and the side (0 by the notes).
    virtual void BindByTie(CKvDoc& doc, int voice, const ShapeValues& shape, int side);
    virtual void BindBySlur(CKvDoc& doc, int voice, const ShapeValues& shape, int side);
    virtual void BindByBeamGroup(CKvDoc& doc, int voice, int grouping);
    virtual void BindByBeamBeat(CKvDoc& doc, int voice, int grouping, int autoPos);
    virtual void MakeChord(CKvDoc& doc, int voice);
    virtual void ChangeToGrace(CKvDoc& doc, int voice);
    virtual void DetailMsgMove(CKvDoc& doc, int voice, int direction);
    virtual void SetMsgDownStaffView(CKvDoc& doc, int voice);
    virtual void SetMsgUpStaffView(CKvDoc& doc, int voice);
    virtual void SetSelBlockMeasCount(CKvDoc& doc, int count);
    // Serialises the selection of voice into bytes; -1 when nothing can be copied.
    virtual int CopyDataToMem(CKvDoc& doc, std::vector<std::uint8_t>& bytes, int voice, int flag);
    // Pastes bytes a copy made at the caret; negative on failure (score unchanged).
    virtual int PastMemoryTo(CKvDoc& doc, std::span<const std::uint8_t> bytes, int voice, int autoPos, int autoBeam);
    // Specified as doing nothing but answering 1; always there.
    virtual int Feedback(CKvDoc&) { return 1; }
    // The grace-note value the grace command resets first.
    virtual void ResetGraceValue(CKvDoc& doc);

    // Document options the commands read or toggle ------------------------------------------------------
    // The tie shape of the options (height, inset, gap); slurs made by the command take the same.
    virtual ShapeValues tieOptions(const CKvDoc& doc);
    virtual ShapeValues slurShape(const CKvDoc& doc) { return tieOptions(doc); }
    // The grouping the beam commands hand over for voice: the options' stem-direction preference of the
    // voice (0 automatic, 1 up, 2 down).
    virtual int beamGrouping(const CKvDoc& doc, int voice);
    // The tuplet option and the per-voice duration option the note tool hands to the length commands.
    virtual int tupletOption(const CKvDoc& doc);
    virtual int durationOption(const CKvDoc& doc);
    // The selected notes of voice (0: every voice) take duration index 0..8.
    virtual void ChangeDurationSelNote(CKvDoc& doc, int voice, int duration, int option);
    // The options byte saved with the score that command 26319 toggles.
    virtual std::uint8_t scoreOptionByte(const CKvDoc& doc);
    virtual void setScoreOptionByte(CKvDoc& doc, std::uint8_t value);

    // The score view ---------------------------------------------------------------------------------
    // The engine document's layout-changed flag (set after zoom, display, page or voice changes).
    virtual void SetLayoutChanged(CKvDoc& doc);
    // The scroll flag, cleared whenever the view scrolls.
    virtual void ClearScrollFlag(CKvDoc& doc);
    // The options' caret option (on by default): the caret is shown and keys move it. Waits for the options
    // record to name the caret option's slot; until then it is always on.
    virtual bool caretOption(const CKvDoc&) { return true; }
    // A note or rest (or, in selection mode, the selected notes made rests) inserted in the caret measure:
    // duration kind (the note value code), dot count, tuplet word (0 none), voice 1..8; the engine's caret
    // step result comes back in result. False when nothing was inserted.
    struct NoteAtCaret {
        int kind = 4;
        int dots = 0;
        int tuplet = 0;
        int voice = 1;
        bool rest = false;
        bool toRest = false;
    };
    // inserted (when given) takes the symbol the insertion made, null when none.
    virtual bool InsertNoteAtCaret(CKvDoc& doc, const NoteAtCaret& note, int& result, CKvMsg** inserted = nullptr);
    // The caret of a playing position (measure number, beats of its bar, beat); (0, 0) when unknown.
    virtual CPoint GetPlayCaretPos(CKvDoc& doc, long measure, int beats, int beat, int& height);
};

}  // namespace partivona
