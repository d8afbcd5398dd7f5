// The operations of EngineOps that the engine carries: direct calls.
#include "app/shell/engine_seams.h"

#include <algorithm>
#include <climits>

#include "app/shell/encore_import.h"
#include "engine/editing/kv_doc.h"
#include "engine/import/enc_convert.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/render/score_view_options.h"
#include "platform/core/codepage.h"
#include "platform/core/rounding.h"

namespace partivona {

// Passes the program's score operations on to the engine document, and answers which of them are
// available. The functions hold no state of their own: what they read or change lives in the
// CKvDoc passed in, or in the program-wide flags of CKvCtrlTool. On the way in, some arguments are
// clamped or narrowed to the engine's smaller types; on the way out, some results are reduced to
// simple codes, UTF-8 text or tenths of a millimetre. Entering a note at the caret is the longest
// path: it refreshes the caret, works out a height from the pointer, builds a prototype message
// and lets the engine insert it.
bool PlayingOrRecording() { return CKvCtrlTool::m_fPlaying != 0 || CKvCtrlTool::m_fRecording != 0; }

// An operation counts as available just when it is listed here; any other value falls to the
// default and gives false, so a newly carried operation has to be added to the list.
bool EngineOps::available(EngineOp op) const {
    switch (op) {
    case EngineOp::Open:
    case EngineOp::JumpToPage:
    case EngineOp::JumpToMeas:
    case EngineOp::SetScoreFontSize:
    case EngineOp::SetSymbolSize:
    case EngineOp::MakeAllPageStaffName:
    case EngineOp::UpdatePage:
    case EngineOp::SetAllPageBlockCount:
    case EngineOp::GetStaffName:
    case EngineOp::ShiftToRight:
    case EngineOp::StaffNameOptions:
    case EngineOp::SetImportedFromMidi:
    case EngineOp::FirstConvertEncToKvc:
    case EngineOp::SecondConvertEncToKvc:
    case EngineOp::IsSelected:
    case EngineOp::SetSelectedMsg:
    case EngineOp::RemoveAllSelRect:
    case EngineOp::DeleteMsgOnSelRect:
    case EngineOp::MakeSubBeam:
    case EngineOp::DisAssembleBeam:
    case EngineOp::RemoveTremoloSelRect:
    case EngineOp::BindByTie:
    case EngineOp::BindBySlur:
    case EngineOp::BindByBeamGroup:
    case EngineOp::BindByBeamBeat:
    case EngineOp::MakeChord:
    case EngineOp::ChangeToGrace:
    case EngineOp::DetailMsgMove:
    case EngineOp::CopyDataToMem:
    case EngineOp::PastMemoryTo:
    case EngineOp::ExtractPart:
    case EngineOp::IsOssiaSelected:
    case EngineOp::DeleteOssia:
    case EngineOp::ChangeNoteDirection:
    case EngineOp::ChangeVoice:
    case EngineOp::ChangeAccidentalEnharmonic:
    case EngineOp::ChangeAccidentalSharp:
    case EngineOp::ChangeAccidentalFlat:
    case EngineOp::SetMsgDownStaffView:
    case EngineOp::SetMsgUpStaffView:
    case EngineOp::SetSelBlockMeasCount:
    case EngineOp::SelNoteDelNoteMark:
    case EngineOp::InsertNoteAtCaret:
    case EngineOp::ScoreOptionByte:
    case EngineOp::SetVoiceMask: return true;
    default: return false;
    }
}

int EngineOps::Open(CKvDoc& doc) { return doc.Open(); }

void EngineOps::JumpToPage(CKvDoc& doc, int page) { doc.JumpToPage(page); }

int EngineOps::JumpToMeas(CKvDoc& doc, long measure) {
    // Where long has 64 bits, a plain cast could turn a huge measure into an unrelated one; the
    // clamp stops at the ends of int instead. Negative measures still go through to the engine.
    return doc.JumpToMeas(static_cast<int>(std::clamp<long>(measure, INT_MIN, INT_MAX)));
}

void EngineOps::SetScoreFontSize(CKvDoc& doc, short size) { doc.SetScoreFontSize(size); }

void EngineOps::SetSymbolSize(CKvDoc& doc) { doc.SetSymbolSize(); }

void EngineOps::MakeAllPageStaffName(CKvDoc& doc) { doc.MakeAllPageStaffName(); }

void EngineOps::SetImportedFromMidi(CKvDoc& doc) { doc.SetImportedFromMidi(); }

void EngineOps::UpdatePage(CKvDoc& doc, int mode) { doc.UpdatePage(mode); }

void EngineOps::SetAllPageBlockCount(CKvDoc& doc, int blocksPerPage) {
    // The engine takes a short: 40000 becomes 32767 instead of wrapping to a negative count, and a
    // negative count becomes 0.
    doc.SetAllPageBlockCount(static_cast<short>(std::clamp(blocksPerPage, 0, SHRT_MAX)));
}

std::string EngineOps::GetStaffName(CKvDoc& doc, int index) {
    // The engine's name is code page text, so it is converted before the program sees it.
    return platform::codePageToUtf8(doc.GetStaffName(index, 0));
}

void EngineOps::ShiftToRight(CKvBlock& block, int dx) { block.ShiftToRight(dx); }

// The two options the renderer draws staff names by, and the font it draws them in.
StaffNameOptions EngineOps::staffNameOptions(const CKvDoc& doc) {
    const quorbel::RenderOptions options = quorbel::renderOptions(&doc.m_CtrlTool);
    return {options.showStaffNames != 0, options.staffNamesFirstPageOnly != 0};
}

// The pointer leads into the document's own options, so it must not outlive the document, and it
// shows later changes to that font.
const LOGFONTA* EngineOps::staffNameFont(const CKvDoc& doc) { return &doc.m_CtrlTool.fonts_[CKvCtrlTool::F3]; }

int EngineOps::FirstConvertEncToKvc(CKvDoc& doc, quorbel::LoadProgress* progress, CEncDoc& enc, LONG& width,
                                    LONG& height) {
    // The leading :: is needed: without it the name would find this member again, and the call
    // would recurse without end.
    const int result = ::FirstConvertEncToKvc(doc, progress, enc, width, height);
    // The pass gives its extents at 96 units per inch, so 960 becomes 2540 tenths of a millimetre.
    // The conversion is done whatever the result, and callers must not convert the extents a
    // second time.
    width = partivona::encoreExtentToTenths(width);
    height = partivona::encoreExtentToTenths(height);
    return result;
}

// Only forwards the pass. The font map and page geometry that importEncore sets up between the two
// passes are not made here, and an exception from the pass reaches the caller.
int EngineOps::SecondConvertEncToKvc(CKvDoc& doc, quorbel::LoadProgress* progress, CEncDoc& enc) {
    return ::SecondConvertEncToKvc(doc, progress, enc);
}

bool EngineOps::IsSelected(const CKvDoc& doc) { return doc.IsSelected() != 0; }

void EngineOps::SetSelectedMsg(CKvDoc& doc) { doc.SetSelectedMsg(); }

void EngineOps::RemoveAllSelRect(CKvDoc& doc, int a, int b) { doc.RemoveAllSelRect(a, b); }

void EngineOps::DeleteMsgOnSelRect(CKvDoc& doc, int voice) { doc.DeleteMsgOnSelRect(voice); }

void EngineOps::MakeSubBeam(CKvDoc& doc, int voice, int value) {
    // Both values are narrowed without a clamp, so they must already fit in a short.
    doc.MakeSubBeam(static_cast<short>(voice), static_cast<short>(value));
}

void EngineOps::DisAssembleBeam(CKvDoc& doc, int voice) { doc.DisAssembleBeam(voice); }

void EngineOps::RemoveTremoloSelRect(CKvDoc& doc) { doc.RemoveTremoloSelRect(); }

void EngineOps::BindByTie(CKvDoc& doc, int voice, const ShapeValues& shape, int side) {
    // The elements go over in the order 0, 1, 2, the same order in which tieOptions fills them.
    doc.BindByTie(voice, shape[0], shape[1], shape[2], side);
}

void EngineOps::BindBySlur(CKvDoc& doc, int voice, const ShapeValues& shape, int side) {
    doc.BindBySlur(voice, shape[0], shape[1], shape[2], side);
}

void EngineOps::BindByBeamGroup(CKvDoc& doc, int voice, int grouping) { doc.BindByBeamGroup(voice, grouping); }

void EngineOps::BindByBeamBeat(CKvDoc& doc, int voice, int grouping, int autoPos) {
    doc.BindByBeamBeat(voice, grouping, autoPos);
}

void EngineOps::MakeChord(CKvDoc& doc, int voice) { doc.MakeChord(voice); }

void EngineOps::ChangeToGrace(CKvDoc& doc, int voice) { doc.ChangeToGrace(voice); }

void EngineOps::DetailMsgMove(CKvDoc& doc, int voice, int direction) { doc.DetailMsgMove(voice, direction); }

int EngineOps::CopyDataToMem(CKvDoc& doc, std::vector<std::uint8_t>& bytes, int voice, int flag) {
    const unsigned long size = doc.CopyDataToMem(bytes, static_cast<unsigned char>(std::clamp(voice, 0, 8)), flag);
    // Both 0 and the all-ones value count as failure and give -1; any other size gives 1, so the
    // size itself has to be taken from the byte vector.
    return size == 0 || size == static_cast<unsigned long>(-1) ? -1 : 1;
}

int EngineOps::PastMemoryTo(CKvDoc& doc, std::span<const std::uint8_t> bytes, int voice, int autoPos, int autoBeam) {
    const short result = doc.PastMemoryTo(bytes, static_cast<unsigned char>(std::clamp(voice, 0, 8)), autoPos, autoBeam);
    // Zero counts as failure here, just like a negative result.
    return result > 0 ? 1 : -1;
}

int EngineOps::ExtractPart(CKvDoc& source, CKvDoc& target, int count, const std::array<std::int32_t, 5>& values) {
    // Going through 32 unsigned bits first keeps -1 as 0xFFFFFFFF even where unsigned long has 64
    // bits; a direct cast would set the upper half too.
    const auto word = [&](std::size_t i) { return static_cast<unsigned long>(static_cast<std::uint32_t>(values[i])); };
    return source.ExtractPart(&target, count, word(0), word(1), word(2), word(3), word(4));
}

// The engine's query only reads the document; it is not declared const there.
bool EngineOps::IsOssiaSelected(const CKvDoc& doc) { return const_cast<CKvDoc&>(doc).IsOssiaSelected() != 0; }

void EngineOps::SelNoteDelNoteMark(CKvDoc& doc, int voice) { doc.SelNoteDelNoteMark(static_cast<short>(voice)); }

void EngineOps::DeleteOssia(CKvDoc& doc) { doc.DeleteOssia(); }

void EngineOps::ChangeNoteDirection(CKvDoc& doc, int voice, int direction) { doc.ChangeNoteDirection(voice, direction); }

void EngineOps::ChangeVoice(CKvDoc& doc, int voice, int newVoice) { doc.ChangeVoice(voice, newVoice); }

void EngineOps::ChangeAccidentalEnharmonic(CKvDoc& doc, int voice) { doc.ChangeAccidentalEnharmonic(voice); }

void EngineOps::ChangeAccidentalSharp(CKvDoc& doc, int voice) { doc.ChangeAccidentalSharp(voice); }

void EngineOps::ChangeAccidentalFlat(CKvDoc& doc, int voice) { doc.ChangeAccidentalFlat(voice); }

void EngineOps::SetMsgDownStaffView(CKvDoc& doc, int voice) { doc.SetMsgDownStaffView(voice); }

void EngineOps::SetMsgUpStaffView(CKvDoc& doc, int voice) { doc.SetMsgUpStaffView(voice); }

void EngineOps::SetSelBlockMeasCount(CKvDoc& doc, int count) {
    doc.SetSelBlockMeasCount(static_cast<short>(std::clamp(count, 0, SHRT_MAX)));
}

// A typed length: the value set, no dots, the MIDI durations follow the new value.
void EngineOps::ChangeDurationSelNote(CKvDoc& doc, int voice, int duration, int option) {
    doc.ChangeDurationSelNote(voice, duration, 1, 0, -1, option);
}

namespace {

// The height of a note typed at the caret, relative to the staff's bottom line at 100 % size (upwards
// negative): the height the note preview shows, that is the pointer's last height over a measure, snapped
// to half staff spaces and kept within 12 spaces above and 8 below as the point form of note entry keeps
// it; the middle line for a rest, or when the pointer has not been over a measure.
int stepInputHeight(const CKvDoc& doc, const CKvStaff* staff, bool rest) {
    const int space = static_cast<std::int16_t>(doc.m_nLineSpace);
    // At least 1, because the heights below are divided by it; a line space of 0 or 1 would
    // otherwise divide by zero.
    const int half = std::max(space / 2, 1);
    const int lines = staff && staff->m_byLines > 0 ? staff->m_byLines : 5;
    // With 5 lines and a space of 8 this is -(4 * 8 / 2) = -16, already a multiple of the half
    // space 4. A missing staff or a line count of 0 is treated as 5 lines.
    const int middle = -((lines - 1) * space / 2) / half * half;
    if (rest || !doc.m_pCursorMeas) return middle;
    const int percent = staff && staff->m_wValue ? staff->m_wValue : 100;
    // Undoes the staff's scaling: at 50 % a pointer height of -20 becomes -40. This comes before
    // the clamp, whose limits are meant for full size; a stored percentage of 0 is read as 100.
    int y = MulDiv(doc.m_nCursorY, 100, percent);
    y = std::clamp(y, -12 * space, 8 * space);
    // Integer division cuts towards zero, so a height snaps towards the bottom line and not to the
    // nearest step: with a half space of 4, -23 gives -20.
    return y / half * half;
}

}  // namespace

bool EngineOps::InsertNoteAtCaret(CKvDoc& doc, const NoteAtCaret& note, int& result, CKvMsg** inserted) {
    // Both outputs are cleared first, so every early return leaves 0 and null behind.
    result = 0;
    if (inserted) *inserted = nullptr;
    // The lower limit is 1, not 0 as in the copy and paste calls, because voice - 1 is used as an
    // index below.
    const int voice = std::clamp(note.voice, 1, 8);
    if (note.toRest) {
        // This branch changes the selected notes and inserts nothing; true means only that the
        // change was asked for, and inserted stays null.
        if (!doc.IsSelected()) return false;
        doc.ChangeSelNoteToRest(static_cast<unsigned char>(voice));
        return true;
    }
    // The caret's objects are re-derived from its indices (an undo may have replaced them).
    int height = 0;
    // Called for its effect on the document: it has to run before m_pCurMeas is read. The height
    // it returns is not used.
    doc.GetCaretPos(height);
    CKvMeas* meas = doc.m_pCurMeas;
    if (!meas) return false;
    const CKvStaff* staff = meas->staff();
    const int y = stepInputHeight(doc, staff, note.rest);
    // The value sits in the low byte and the dots in the high byte: kind 4 with one dot gives
    // 0x0104. The mask keeps larger kinds from spilling into the dots.
    const auto valueAndDots = static_cast<unsigned short>((note.kind & 0xFF) | (std::clamp(note.dots, 0, 2) << 8));
    CKvMsg prototype(meas, POINT{doc.m_wCaretPos, y}, note.rest ? MsgKind::Rest : MsgKind::Note, 1, valueAndDots,
                     static_cast<unsigned char>(voice), doc.m_CtrlTool.currentColor_, 0,
                     static_cast<unsigned short>(note.tuplet), 0, 0);
    // Voices count from 1 and the channels from 0, so voice 8 reads entry 7; without a staff the
    // channel is 0.
    const short channel = staff ? staff->m_abyChannel[voice - 1] : 0;
    // The prototype is a local that ends with this call, so the caller is given the message the
    // engine returns, never the prototype's address. The three automatic settings are shared by
    // all documents.
    CKvMsg* made = doc.InsertNoteMsgInCurrentMeas(&prototype, channel, CKvCtrlTool::m_fIsAutoBeam,
                                                  CKvCtrlTool::m_fIsAutoPos, CKvCtrlTool::m_fIsAutoLenCheck, 1, &result);
    if (inserted) *inserted = made;
    return made != nullptr;
}

CPoint EngineOps::GetPlayCaretPos(CKvDoc& doc, long measure, int beats, int beat, int& height) {
    CPoint point(0, 0);
    // A negative measure is raised to 0. The point starts at (0, 0), and the height goes out
    // through the reference.
    height = doc.GetPlayCaretPos(static_cast<int>(std::clamp<long>(measure, 0, INT_MAX)), beats, beat, point);
    return point;
}

// Stores the mask and nothing more; no update of the page is started here.
void EngineOps::SetVoiceMask(CKvDoc& doc, std::uint16_t mask) { doc.voiceMask_ = mask; }

void EngineOps::ResetGraceValue(CKvDoc& doc) { doc.graceValue_ = 0; }

int EngineOps::tupletOption(const CKvDoc& doc) { return doc.tupletOption_; }

int EngineOps::durationOption(const CKvDoc& doc) { return doc.durationOption_; }

void EngineOps::SetLayoutChanged(CKvDoc& doc) { doc.layoutChanged_ = 1; }

void EngineOps::ClearScrollFlag(CKvDoc& doc) { doc.scrollFlag_ = 0; }

// The options' tie shape: proportions 12..14 hold gap, inset and curve height.
ShapeValues EngineOps::tieOptions(const CKvDoc& doc) {
    // The result runs backwards through the three entries: if they hold 1, 2, 3, it is {3, 2, 1}.
    const std::int16_t* shape = doc.m_CtrlTool.proportions_ + CKvCtrlTool::kTieShapeFirst;
    return {shape[2], shape[1], shape[0]};
}

int EngineOps::beamGrouping(const CKvDoc& doc, int voice) {
    // The value comes from the options' note direction entry for the voice; voice 0 is accepted
    // here, and anything above 8 is read as 8.
    return doc.m_CtrlTool.GetNoteDirection(static_cast<short>(std::clamp(voice, 0, 8)));
}

std::uint8_t EngineOps::scoreOptionByte(const CKvDoc& doc) { return doc.m_CtrlTool.scoreOption(); }

void EngineOps::setScoreOptionByte(CKvDoc& doc, std::uint8_t value) { doc.m_CtrlTool.setScoreOption(value); }

}  // namespace partivona
