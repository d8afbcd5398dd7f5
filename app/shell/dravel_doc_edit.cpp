// The document's edit commands: the structure dialogs, the voice-wise note operations, block measure
// counts, ossias, undo and redo, the clipboard commands, options and view commands, and the repaint after
// an edit. Each command is a row of a table (id, what it does, when it is enabled, which engine operations
// it needs); a command whose engine operation or dialog is missing is disabled.
#include <algorithm>
#include <functional>
#include <initializer_list>

#include "app/shell/app_context.h"
#include "app/shell/doc_commands.h"
#include "app/shell/doc_services.h"
#include "app/shell/dravel_app.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/engine_seams.h"
#include "app/shell/frame_windows.h"
#include "engine/editing/drum_table.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/ui/command_ids.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {

using platform::ui::IDOK;

// The rule that uses this compares with <, so a first system of 63 staves still passes and one of
// 64 does not.
constexpr int kMaxStaves = 64;
constexpr int kSpacingAboveBelow = 4;  // spacing units a partial repaint adds above and below

// When a command is enabled (all of a rule's conditions hold).
enum class Rule : std::uint8_t {
    // Holds during playback and recording too, so a dialog command with this rule depends only on
    // its dialog being registered.
    Always,
    Free,                // not playing or recording
    FreeNoOssia,         // free, no ossia selected
    FreeMultiPage,       // free, more than one page
    FreeMultiMeasure,    // free, more than one measure
    NotPlaying,
    Structure,           // free, the first system holds something
    StructureNoOssia,
    StructureMultiStaff,  // structure, more than one staff in the first system
    StructureUnder64,     // structure, fewer than 64 staves
    // The two selection rules differ only when all pages are selected: this one then fails even if
    // the selection flag is set, while SelectionOrAll holds.
    Selection,           // a selection, not all pages
    SelectionOrAll,      // all pages selected, or a selection
    SelectionFlag,       // the engine document's selection flag
    MultiStaffSelected,  // more than one staff, and the engine reports a selected symbol
    MultiStaffSelection,  // more than one staff, and the selection flag
    // Says nothing about playback or recording; ossia deletion therefore asks for Free as well.
    OssiaSelected,
};

// What a structure dialog does besides the standard step.
enum DialogFlags : std::uint16_t {
    // This flag and the next switch a default step off, so a row with flags 0 still commits the
    // in-place edit and closes the undo step before its dialog runs.
    kNoCommit = 1 << 0,            // the in-place edit is not committed first
    kNoUndoStep = 1 << 1,          // no undo step closed first
    kPreferences = 1 << 2,         // the stem and tie preferences are handed to the engine first
    kOkStandard = 1 << 3,          // on OK: clear the selection, repaint the whole view
    kOkModified = 1 << 4,          // on OK: the engine document is marked modified
    kOkPageImage = 1 << 5,         // on OK: the page-image value is reset
    kOkCaret = 1 << 6,             // on OK: the caret follows
    kOkScrollToCaret = 1 << 7,     // on OK: the view scrolls to the caret
    kOkPartial = 1 << 8,           // on OK: a partial repaint
    kOkClearOnly = 1 << 9,         // on OK: the selection is cleared, nothing repainted
    kOkStaves = 1 << 10,           // on OK: scroll sizes and the part panel follow
    // Read only when the answer is not OK. On OK the repaint comes from kOkStandard, so a row that
    // wants both sets both, as ConnectStaves does.
    kRepaintAlways = 1 << 11,      // the view is repainted whatever the dialog answers
};

// One structure command. A single handler interprets all rows, so a new dialog command needs a row
// here and an entry in the dialog services, but no code of its own unless it needs a new flag.
struct DialogRow {
    CommandId id;
    StructureDialog dialog;
    std::uint16_t flags;
    Rule rule;
};

// No row joins kOkStandard with kOkPartial or kOkClearOnly: the handler tests each flag
// separately, so standard and partial together would repaint twice.
constexpr DialogRow kDialogRows[] = {
    {DocCmd::MeasureNumbers, StructureDialog::MeasNum, kOkStandard | kOkModified, Rule::FreeNoOssia},
    {DocCmd::ScoreType, StructureDialog::ScoreType, kOkStandard, Rule::Always},
    {DocCmd::MeasuresPerBlock, StructureDialog::MeasPerBlock, kOkStandard, Rule::Always},
    {DocCmd::InsertPages, StructureDialog::PageIns, kNoUndoStep | kOkStandard | kOkPageImage | kOkCaret, Rule::Free},
    {DocCmd::DeletePages, StructureDialog::PageDel, kNoUndoStep | kOkStandard | kOkPageImage, Rule::FreeMultiPage},
    {DocCmd::ConnectStaves, StructureDialog::ConnectStaves, kOkStandard | kRepaintAlways, Rule::Structure},
    {DocCmd::KeySignature, StructureDialog::KeySign, kPreferences | kOkStandard, Rule::Structure},
    {DocCmd::InsertMeasures, StructureDialog::MeasIns, kOkStandard | kOkPageImage, Rule::Structure},
    {DocCmd::DeleteMeasures, StructureDialog::MeasDel, kOkStandard | kOkPageImage | kOkScrollToCaret, Rule::FreeMultiMeasure},
    {DocCmd::Pitch, StructureDialog::PitchSet, kNoCommit | kNoUndoStep | kPreferences | kOkPartial, Rule::Selection},
    {DocCmd::Tempo, StructureDialog::TempoSet, kOkClearOnly, Rule::StructureNoOssia},
    {DocCmd::TimeSignature, StructureDialog::TimeSign, kOkStandard, Rule::Structure},
    {DocCmd::InsertStaves, StructureDialog::StaffIns, kOkStandard | kOkPageImage | kOkStaves, Rule::Structure},
    {DocCmd::DeleteStaves, StructureDialog::StaffDel, kOkStandard | kOkPageImage | kOkStaves, Rule::StructureMultiStaff},
    {DocCmd::StaffView, StructureDialog::StaffViewAttr, kNoUndoStep | kOkStandard, Rule::Structure},
    {DocCmd::NoteReport, StructureDialog::SelNoteReport, 0, Rule::Always},
    {DocCmd::FileInfo, StructureDialog::FileInfo, kNoCommit | kNoUndoStep | kOkStandard | kOkModified, Rule::Always},
};

// The voice-wise operations: the engine operation each needs and when it is enabled.
struct VoiceRow {
    // Both ends of the range are included; a row for a single command repeats its id in first and
    // last.
    CommandId first;
    CommandId last;
    // Consulted only by the update handler, to enable the command; the command handler switches on
    // the id and does not look at the row.
    EngineOp op;
    Rule rule;
};

// Each id outside the VoiceFirst to VoiceLast range needs its own case in the handler's switch.
// The default branch takes whatever is left for a voice change and computes a voice number from
// the id.
constexpr VoiceRow kVoiceRows[] = {
    {DocCmd::StemUp, DocCmd::StemUp, EngineOp::ChangeNoteDirection, Rule::SelectionOrAll},
    {DocCmd::StemDown, DocCmd::StemDown, EngineOp::ChangeNoteDirection, Rule::SelectionOrAll},
    {DocCmd::StemAuto, DocCmd::StemAuto, EngineOp::ChangeNoteDirection, Rule::SelectionOrAll},
    {DocCmd::VoiceFirst, DocCmd::VoiceLast, EngineOp::ChangeVoice, Rule::SelectionOrAll},
    {DocCmd::Enharmonic, DocCmd::Enharmonic, EngineOp::ChangeAccidentalEnharmonic, Rule::SelectionOrAll},
    {DocCmd::Sharp, DocCmd::Sharp, EngineOp::ChangeAccidentalSharp, Rule::SelectionOrAll},
    {DocCmd::Flat, DocCmd::Flat, EngineOp::ChangeAccidentalFlat, Rule::SelectionOrAll},
    {DocCmd::SubBeam, DocCmd::SubBeam, EngineOp::MakeSubBeam, Rule::Selection},
    {DocCmd::Unbeam, DocCmd::Unbeam, EngineOp::DisAssembleBeam, Rule::Selection},
    {DocCmd::Tie, DocCmd::Tie, EngineOp::BindByTie, Rule::Selection},
    {DocCmd::Slur, DocCmd::Slur, EngineOp::BindBySlur, Rule::Selection},
    {DocCmd::BeamGroup, DocCmd::BeamGroup, EngineOp::BindByBeamGroup, Rule::Selection},
    {DocCmd::BeamBeat, DocCmd::BeamBeat, EngineOp::BindByBeamBeat, Rule::Selection},
    {DocCmd::Chord, DocCmd::Chord, EngineOp::MakeChord, Rule::Selection},
    {DocCmd::Grace, DocCmd::Grace, EngineOp::ChangeToGrace, Rule::Selection},
    {DocCmd::MoveUp, DocCmd::MoveRight, EngineOp::DetailMsgMove, Rule::Selection},
    {DocCmd::StaffBelow, DocCmd::StaffBelow, EngineOp::SetMsgDownStaffView, Rule::MultiStaffSelected},
    {DocCmd::StaffAbove, DocCmd::StaffAbove, EngineOp::SetMsgUpStaffView, Rule::MultiStaffSelection},
};

// Commands the document lists with an empty handler: a view or editing handler before it answers them;
// the document keeps them enabled by its rule.
struct PlaceholderRow {
    // A plain number, because these commands share one empty handler and only their enabled state
    // differs.
    CommandId id;
    Rule rule;
};

constexpr PlaceholderRow kPlaceholderRows[] = {
    {25076, Rule::FreeNoOssia}, {26252, Rule::Structure}, {26258, Rule::OssiaSelected}, {25032, Rule::NotPlaying},
    {25045, Rule::Selection},   {25061, Rule::Selection}, {25062, Rule::Selection},     {25066, Rule::Selection},
    {25067, Rule::Selection},   {26251, Rule::Free},      {26314, Rule::SelectionFlag}, {25080, Rule::StructureUnder64},
    {25073, Rule::Always},      {25074, Rule::Always},    {25086, Rule::Always},        {26200, Rule::Always},
    {25217, Rule::Always},      {26259, Rule::Always},    {26260, Rule::Always},        {30802, Rule::Always},
    {30810, Rule::Always},      {30826, Rule::Always},
};
// 25043: a placeholder whose state also sets the selection-edit flag.
constexpr CommandId kSelectionPlaceholder = 25043;

// Looks at the playback flag alone. NotPlaying and the score option use it, while the other
// playback tests here go through PlayingOrRecording() or the document's running_.
bool playing() { return CKvCtrlTool::m_fPlaying != 0; }

// Part extraction: four 32-bit staff masks and the flags (page symbols kept, texts and lyrics kept on their
// notes, multi-line texts kept).
constexpr int kPartMaskBits = 128;
// Each flag occupies its own hexadecimal digit, so the three combine to 0x0111 in the last request
// value.
constexpr std::int32_t kPartPageSymbols = 0x0001;
constexpr std::int32_t kPartTexts = 0x0010;
constexpr std::int32_t kPartMultiLineTexts = 0x0100;

// Without a main system the count is 0. That fails the "more than one" rules by itself but would
// pass the "fewer than 64" rule, which is why that rule also requires structure.
int staffCount(const CKvDoc& doc) {
    const CKvSystem* system = doc.mainSystem();
    return system ? system->GetStaffNum() : 0;
}

// Evaluates one rule against the current state and changes nothing, so the update handlers may
// call it as often as they like. It covers only the rule: whether the needed engine operation or
// dialog is there is tested by the callers, except for the ossia and selected-symbol queries made
// here.
bool ruleHolds(Rule rule, const CKvDoc& doc) {
    EngineOps& ops = engineOps();
    const bool allPages = doc.m_bAllSelected != 0;
    // The null test has to come before IsEmptySystem(), which is called through the pointer.
    const bool structure = !PlayingOrRecording() && doc.mainSystem() && !doc.mainSystem()->IsEmptySystem();
    // A lambda, so the engine is queried only for the rules that depend on an ossia. It answers
    // false when the engine cannot tell.
    const auto ossia = [&] { return ops.available(EngineOp::IsOssiaSelected) && ops.IsOssiaSelected(doc); };
    switch (rule) {
    case Rule::Always: return true;
    case Rule::Free: return !PlayingOrRecording();
    // The availability test is needed beside !ossia(): with the query missing, ossia() is false
    // and would read as "no ossia selected", which would enable the command.
    case Rule::FreeNoOssia: return !PlayingOrRecording() && ops.available(EngineOp::IsOssiaSelected) && !ossia();
    case Rule::FreeMultiPage: return !PlayingOrRecording() && doc.GetPageNum() > 1;
    case Rule::FreeMultiMeasure: return !PlayingOrRecording() && doc.mainSystem() && doc.mainSystem()->GetMeasNum() > 1;
    case Rule::NotPlaying: return !playing();
    case Rule::Structure: return structure;
    case Rule::StructureNoOssia: return structure && ops.available(EngineOp::IsOssiaSelected) && !ossia();
    case Rule::StructureMultiStaff: return structure && staffCount(doc) > 1;
    case Rule::StructureUnder64: return structure && staffCount(doc) < kMaxStaves;
    // With all pages selected and m_bSelected at 1, this gives false and the next rule true; with
    // only m_bSelected at 1, both give true.
    case Rule::Selection: return !allPages && doc.m_bSelected != 0;
    case Rule::SelectionOrAll: return allPages || doc.m_bSelected != 0;
    case Rule::SelectionFlag: return doc.m_bSelected != 0;
    case Rule::MultiStaffSelected:
        // Asks the engine itself, after checking that the query is available; MultiStaffSelection
        // reads the document's flag instead and needs no engine operation.
        return staffCount(doc) > 1 && ops.available(EngineOp::IsSelected) && ops.IsSelected(doc);
    case Rule::MultiStaffSelection: return staffCount(doc) > 1 && doc.m_bSelected != 0;
    case Rule::OssiaSelected: return ossia();
    }
    // Every enumerator returns inside the switch, so this is reached only by a value outside the
    // enumeration, and the command is then disabled.
    return false;
}

// Runs f for the voice, or for voices 1 to 8 in turn when it is 0.
void forEachVoice(int voice, const std::function<void(int)>& f) {
    // Voice 0 stands for all voices. Any other value is passed on as it is, without a range check.
    if (voice != 0) {
        f(voice);
        return;
    }
    // Voices count from 1, so the last one, equal to kVoiceCount, is included.
    for (int v = 1; v <= kVoiceCount; ++v) f(v);
}

bool anySelectedBeam(const CKvDoc& doc) {
    // Entries may be null and are skipped. An empty selection list gives false.
    return std::any_of(doc.m_arrSelMsg.begin(), doc.m_arrSelMsg.end(),
                       [](const CKvMsg* msg) { return msg && msg->m_nKind == MsgKind::Beam; });
}

// The band of a block at a measure of the main system; empty when the block does not show it.
CRect measureBand(const CKvBlock& block, const CKvMeas& meas) {
    // The cast yields null when the measure has no parent or its parent is not a staff; such a
    // measure has no band.
    const CKvStaff* staff = dynamic_cast<const CKvStaff*>(meas.m_pParent);
    if (!staff) return {};
    const auto& list = staff->measures();
    // Found by identity rather than by number, so the position is the one the measure holds in its
    // staff now.
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& m) { return m.get() == &meas; });
    if (it == list.end()) return {};
    const long index = it - list.begin();
    // Turns the position in the staff into a column of the block: measure 10 in a block that
    // starts at measure 8 is column 2. A measure before the block gives a negative column, hence
    // the signed type.
    const long column = index - block.m_nFirstMeas;
    // A column needs its left and right edge, so column + 1 must also exist in m_arrMeasX; a block
    // of 4 measures needs 5 edges. The test keeps the two reads below inside the array.
    if (column < 0 || column >= block.m_nMeasNum || static_cast<std::size_t>(column + 1) >= block.m_arrMeasX.size())
        return {};
    const auto c = static_cast<std::size_t>(column);
    // The edges are offsets from the block's left side. With left at 100 and edges 0, 300 and 700,
    // column 1 spans 400 to 800. The height is that of the whole block, so all its staves are
    // covered.
    return CRect(block.m_rcBlock.left + block.m_arrMeasX[c], block.m_rcBlock.top, block.m_rcBlock.left + block.m_arrMeasX[c + 1],
                 block.m_rcBlock.bottom);
}

}  // namespace

// ---- repaint -------------------------------------------------------------------------------------------

void CDravelDoc::UpdateScoreView(bool all) {
    CDravelView* view = GetScoreView();
    if (!view) return;
    CKvDoc& doc = *engine_;
    // The caret is hidden before anything is invalidated and shown again as the last step; a new
    // early return between the two would leave it hidden.
    view->HideCaret();
    if (all) {
        doc.m_bRedraw = 0;
        view->InvalidateAll();
    } else {
        const int space = doc.m_nLineSpace;
        const auto invalidate = [&](CRect rect) {
            // This must come before the inflation: an empty rectangle would otherwise grow to a
            // real one, 20 by 80 with a spacing of 10. It is also what drops the empty bands of
            // blocks that do not show a measure.
            if (rect.IsRectEmpty()) return;
            // The margin is added in document units, before the conversion to the client area.
            // With a spacing of 10, a rectangle from (100, 50) to (200, 90) becomes (90, 10) to
            // (210, 130).
            rect.InflateRect(space, kSpacingAboveBelow * space);
            view->InvalidateClientRect(view->DocToClientRect(rect));
        };
        // The array object itself must exist, since it is dereferenced unchecked; its entries may
        // be null.
        const CBackupPtrArray<tagSELRECT>& entries = *doc.m_pSelRectArray;
        for (int i = 0; i < entries.GetSize(); ++i) {
            const tagSELRECT* entry = entries.GetAt(i);
            if (!entry) continue;
            // Entries of types 1 to 3 carry their own rectangle. Type 4 names a measure instead,
            // whose place has to be worked out from the blocks. Other types add nothing to the
            // repaint.
            if (entry->nType >= 1 && entry->nType <= 3) {
                invalidate(CRect(entry->rc));
            } else if (entry->nType == 4 && entry->pMeas && doc.m_pCurPage) {
                // The entry does not say which block shows the measure, so each block of the
                // current page is tried. Other pages are not searched.
                for (short b = 0; b < doc.m_pCurPage->GetBlockNum(); ++b)
                    invalidate(measureBand(*doc.m_pCurPage->GetBlock(b), *entry->pMeas));
            }
        }
        // Depends on the list being empty, not on whether something was invalidated: a list whose
        // entries yield no rectangle does not fall back to m_rcRedraw.
        if (entries.GetSize() == 0) invalidate(doc.m_rcRedraw);
    }
    view->RefreshRulers();
    view->ShowCaret();
}

// ---- the command table ---------------------------------------------------------------------------------

void CDravelDoc::registerEditCommands() {
    using namespace DocCmd;
    // Read when a command runs, not at registration, so a voice chosen later is respected. The
    // value 0 means all voices.
    const auto currentVoice = [this] { return static_cast<int>(engine_->m_CtrlTool.currentVoice_); };
    // The call takes no document, so a command that depends on these preferences hands over this
    // document's values just before its dialog or engine operation.
    const auto handPreferences = [this] { SetNoteTailTieUpDown(engine_->m_CtrlTool.stemDirections_); };
    // Without an editing controller this does nothing, and the command continues.
    const auto commit = [this] {
        if (ScoreEditController* edit = editController()) edit->EndInPlaceEdit();
    };
    const auto clearSelection = [this] {
        if (ScoreEditController* edit = editController()) edit->ClearSelection();
    };
    // The page images' value that a structure change resets comes with the document's page images.
    const auto resetPageImageValue = [] {};

    // Save, Save As and Close.
    onCommand(platform::ui::ID_FILE_SAVE, [this](CommandId) { OnFileSave(); });
    // Besides enabling Save, each update copies the engine's change flag into the document. A
    // value given to SetModifiedFlag elsewhere therefore lasts only until the next update unless
    // m_bChanged agrees.
    onUpdate(platform::ui::ID_FILE_SAVE, [this](CCmdUI& ui) { SetModifiedFlag(engine_->m_bChanged != 0); ui.Enable(true); });
    onCommand(platform::ui::ID_FILE_SAVE_AS, [this](CommandId) { OnFileSaveAs(); });
    onUpdate(platform::ui::ID_FILE_SAVE_AS, [](CCmdUI& ui) { ui.Enable(true); });
    onCommand(platform::ui::ID_FILE_CLOSE, [this](CommandId) {
        // Does nothing without an application or main frame. The document is handed over for
        // closing, so the handler must not use it after this call.
        if (CDravelApp* app = appContext().app; app && app->mainFrame()) app->mainFrame()->CloseDocument(this);
    });

    // Structure dialogs.
    for (const DialogRow& row : kDialogRows) {
        // The row and the helper lambdas are captured by value because the handler outlives this
        // function; a reference to a local helper would dangle once registration returns.
        onCommand(row.id, [this, row, currentVoice, handPreferences, commit, clearSelection, resetPageImageValue](CommandId) {
            // Looked up on every run, so a dialog registered after this document was created is
            // found too. Without the dialog or a score view nothing is touched, not even the open
            // in-place edit.
            const auto found = docServices().dialogs.find(row.dialog);
            if (found == docServices().dialogs.end() || !GetScoreView()) return;
            if (!(row.flags & kNoCommit)) commit();
            if (row.flags & kPreferences) handPreferences();
            // Comes after the commit, so the text typed in the in-place editor is in the score
            // before the undo step is closed and does not fall into the dialog's step.
            if (!(row.flags & kNoUndoStep)) engine_->ResetBackup();
            const int answer = found->second(*this, currentVoice());
            if (answer == IDOK) {
                if (row.flags & kOkModified) engine_->m_bChanged = 1;
                if (row.flags & kOkPageImage) resetPageImageValue();
                // The selection goes before the repaint below, so that the view is drawn without
                // it. For kOkClearOnly this is the only visible step.
                if (row.flags & (kOkStandard | kOkClearOnly)) clearSelection();
                if (row.flags & kOkStandard) UpdateScoreView(true);
                if (row.flags & kOkPartial) UpdateScoreView(false);
                if (row.flags & kOkCaret) GetScoreView()->UpdateCaret();
                // Follows the caret after the deletion of measures, which may have moved it out of
                // sight.
                if (row.flags & kOkScrollToCaret) GetScoreView()->ScrollToCaret();
                if (row.flags & kOkStaves) refreshPartPanel();
            } else if (row.flags & kRepaintAlways) {
                UpdateScoreView(true);
            }
        });
        onUpdate(row.id, [this, row](CCmdUI& ui) {
            // Two independent conditions: a missing dialog disables the command even where its
            // rule is Always.
            ui.Enable(docServices().dialogs.count(row.dialog) != 0 && ruleHolds(row.rule, *engine_));
        });
    }

    // Voice-wise note operations.
    for (const VoiceRow& row : kVoiceRows) {
        // One handler serves the whole table; the id it receives, not the row, selects the
        // operation.
        onCommandRange(row.first, row.last, [this, currentVoice, handPreferences](CommandId id) {
            // Only playback, recording and the view are tested again here. The row's rule is
            // applied by the update handler alone.
            if (PlayingOrRecording() || !GetScoreView()) return;
            EngineOps& ops = engineOps();
            CKvDoc& doc = *engine_;
            const int voice = currentVoice();
            // Closes the previous undo step and backs up the selected measures, in that order and
            // before the engine changes anything. The cases that do not call it make no measure
            // backup here.
            const auto undoStep = [&] {
                doc.ResetBackup();
                doc.SelMeasBackup(1);
            };
            // Stays false for a partial repaint around the selection; ties and the moves to a
            // neighbouring staff set it to repaint the whole view.
            bool whole = false;
            switch (id) {
            // The direction codes are 1 for up, 2 for down and 0 for automatic. The voice is
            // passed on as it is, 0 included, without a loop over the voices.
            case StemUp: ops.ChangeNoteDirection(doc, voice, 1); break;
            case StemDown: ops.ChangeNoteDirection(doc, voice, 2); break;
            case StemAuto: ops.ChangeNoteDirection(doc, voice, 0); break;
            case Enharmonic: handPreferences(); ops.ChangeAccidentalEnharmonic(doc, voice); break;
            case Sharp: handPreferences(); ops.ChangeAccidentalSharp(doc, voice); break;
            case Flat: handPreferences(); ops.ChangeAccidentalFlat(doc, voice); break;
            case SubBeam: ops.MakeSubBeam(doc, voice, 0); break;
            case Unbeam:
                undoStep();
                // This operation is called with one voice at a time, so voice 0 is spread over all
                // voices here.
                forEachVoice(voice, [&](int v) { ops.DisAssembleBeam(doc, v); });
                // Runs once, after the beams of all the voices concerned have been taken apart.
                ops.RemoveTremoloSelRect(doc);
                break;
            case Tie:
                undoStep();
                forEachVoice(voice, [&](int v) { ops.BindByTie(doc, v, ops.tieOptions(doc), 0); });
                ops.SetSelectedMsg(doc);
                whole = true;
                break;
            case Slur:
                undoStep();
                // Unlike the tie, the slur is bound by one call that receives the voice unchanged,
                // even when it is 0.
                ops.BindBySlur(doc, voice, ops.slurShape(doc), 0);
                ops.SetSelectedMsg(doc);
                break;
            case BeamGroup:
            case BeamBeat: {
                undoStep();
                const bool group = id == BeamGroup;
                const auto bind = [&](int v) {
                    // The grouping is fetched for each voice separately, since beamGrouping takes
                    // the voice as an argument.
                    if (group) ops.BindByBeamGroup(doc, v, ops.beamGrouping(doc, v));
                    else ops.BindByBeamBeat(doc, v, ops.beamGrouping(doc, v), CKvCtrlTool::m_fIsAutoPos);
                };
                if (voice != 0) {
                    // The beat binding of one voice keeps its beams.
                    if (group) ops.DisAssembleBeam(doc, voice);
                    bind(voice);
                } else {
                    // With all voices, beams are taken apart only if the selection contains a beam
                    // symbol, and then for the beat binding as well. This pass finishes for every
                    // voice before the first one is bound, so it cannot undo a new beam.
                    if (anySelectedBeam(doc)) forEachVoice(0, [&](int v) { ops.DisAssembleBeam(doc, v); });
                    forEachVoice(0, bind);
                }
                // Only the group binding sets the selected symbols anew; the beat binding leaves
                // that step out.
                if (group) ops.SetSelectedMsg(doc);
                break;
            }
            case Chord:
                undoStep();
                forEachVoice(voice, [&](int v) { ops.MakeChord(doc, v); });
                break;
            case Grace:
                // Reset once, ahead of the loop, so that one voice does not reset what the voice
                // before it left.
                ops.ResetGraceValue(doc);
                doc.ResetBackup();
                handPreferences();
                forEachVoice(voice, [&](int v) { ops.ChangeToGrace(doc, v); });
                break;
            // The move codes are 1 left, 2 right, 3 up and 4 down. Only the vertical moves hand
            // over the stem and tie preferences first.
            case MoveUp: handPreferences(); ops.DetailMsgMove(doc, voice, 3); break;
            case MoveDown: handPreferences(); ops.DetailMsgMove(doc, voice, 4); break;
            case MoveLeft: ops.DetailMsgMove(doc, voice, 1); break;
            case MoveRight: ops.DetailMsgMove(doc, voice, 2); break;
            case StaffBelow:
                ops.SetMsgDownStaffView(doc, voice);
                ops.SetSelectedMsg(doc);
                whole = true;
                break;
            case StaffAbove:
                ops.SetMsgUpStaffView(doc, voice);
                ops.SetSelectedMsg(doc);
                whole = true;
                break;
            default: {
                // 25910..25917: the selection moves to that voice; its own voice changes nothing.
                const int target = static_cast<int>(id - VoiceFirst) + 1;
                // For id 25912 the target is 25912 - 25910 + 1 = 3. The return also skips the
                // repaint. A current voice of 0 matches no target, as targets start at 1, so the
                // change is then carried out.
                if (target == voice) return;
                ops.ChangeVoice(doc, voice, target);
                break;
            }
            }
            UpdateScoreView(whole);
        });
        onUpdateRange(row.first, row.last, [this, row](CCmdUI& ui) {
            ui.Enable(engineOps().available(row.op) && ruleHolds(row.rule, *engine_));
        });
    }

    // Block measure counts.
    for (const CommandId id : {BlockMoreMeasures, BlockFewerMeasures}) {
        // The id is captured by value, so the two registrations of this loop share the code yet
        // each keeps its own direction.
        onCommand(id, [this, id, commit, resetPageImageValue](CommandId) {
            CKvDoc& doc = *engine_;
            CKvBlock* block = doc.m_pCurBlock;
            if (PlayingOrRecording() || !GetScoreView() || !doc.m_pCurPage || doc.m_pCurPage->GetBlockNum() == 0 || !block) return;
            // A block never drops below one measure by this command; the update handler uses the
            // same limit.
            if (id == BlockFewerMeasures && block->m_nMeasNum < 2) return;
            // A block of 4 measures asks for 5 or 3. The upper limit is not tested here but in the
            // update handler.
            const int count = block->m_nMeasNum + (id == BlockMoreMeasures ? 1 : -1);
            commit();
            resetPageImageValue();
            doc.ResetBackup();
            // The backup has to be taken before the measure count changes, or undo would have the
            // new state to return to.
            doc.ObjectBackup(1);
            engineOps().SetSelBlockMeasCount(doc, count);
            engineOps().RemoveAllSelRect(doc, 1, 0);
            UpdateScoreView(true);
        });
        onUpdate(id, [this, id](CCmdUI& ui) {
            const CKvDoc& doc = *engine_;
            const CKvBlock* block = doc.m_pCurBlock;
            bool on = !PlayingOrRecording() && block && engineOps().available(EngineOp::SetSelBlockMeasCount);
            if (on && id == BlockMoreMeasures) {
                const CKvStaff* first = doc.mainSystem() ? doc.mainSystem()->GetStaff(0) : nullptr;
                // The block can grow only while measures follow it. In a staff of 12 measures, a
                // block with first measure 8 and 4 measures gives 8 + 4 = 12, which is not below
                // 12, so the last block cannot take more.
                on = first && block->m_nFirstMeas + block->m_nMeasNum < static_cast<long>(first->measures().size());
            } else if (on) {
                on = block->m_nMeasNum > 1;
            }
            ui.Enable(on);
        });
    }

    // Ossia deletion.
    onCommand(DeleteOssia, [this, commit, clearSelection](CommandId) {
        if (PlayingOrRecording() || !GetScoreView()) return;
        commit();
        engine_->ResetBackup();
        // Taken while the ossia still exists, so that undo can bring it back.
        engine_->ObjectBackup(1);
        engineOps().DeleteOssia(*engine_);
        clearSelection();
        UpdateScoreView(true);
    });
    onUpdate(DeleteOssia, [this](CCmdUI& ui) {
        // Both rules are needed: OssiaSelected does not look at playback, and Free does not look
        // at the selection.
        ui.Enable(engineOps().available(EngineOp::DeleteOssia) && ruleHolds(Rule::Free, *engine_) &&
                  ruleHolds(Rule::OssiaSelected, *engine_));
    });

    // Undo and Redo: an open in-place editor takes them first.
    const auto openEditor = [this]() -> InPlaceEditor* {
        // Returns the text editor before the lyric editor, and null when neither is open or there
        // is no editing controller.
        ScoreEditController* edit = editController();
        if (!edit) return nullptr;
        if (InPlaceEditor* text = edit->textEditor()) return text;
        return edit->lyricEditor();
    };
    onCommand(Undo, [this, openEditor, clearSelection](CommandId) {
        // An open editor undoes its own typing and the score's undo history is left alone. This
        // branch comes before the playback test, so it does not depend on it.
        if (InPlaceEditor* editor = openEditor()) {
            editor->Undo();
            clearSelection();
            return;
        }
        if (PlayingOrRecording() || !GetScoreView()) return;
        CKvDoc& doc = *engine_;
        if (ScoreEditController* edit = editController(); edit && edit->HasPickedImage()) edit->DropPickedImageHighlight();
        doc.MultiUndoStart();
        // Feedback is the same call in Undo and Redo and receives no direction; only the start and
        // end calls around it differ, so they must stay paired around it.
        engineOps().Feedback(doc);
        doc.MultiUndoEnd();
        // Redo sets this pair the other way round, so after either command exactly one of the two
        // is 1.
        doc.m_nRedoCount = 0;
        doc.m_nUndoCount = 1;
        refreshPartPanel();
        GetScoreView()->ScrollToCaret();
        UpdateScoreView(true);
    });
    onUpdate(Undo, [this, openEditor](CCmdUI& ui) {
        // Uses this document's own running_ flag, while the handler asks PlayingOrRecording(). An
        // open editor enables the command even when the score has nothing to undo.
        ui.Enable(!running_ && (openEditor() || engine_->IsMultiEnableUndo()));
    });
    onCommand(Redo, [this, openEditor, clearSelection](CommandId) {
        if (openEditor()) {
            clearSelection();
            return;
        }
        if (PlayingOrRecording() || !GetScoreView()) return;
        CKvDoc& doc = *engine_;
        // Leaves before MultiRedoStart, so no redo is opened when there is nothing to repeat.
        if (!doc.IsMultiEnableRedo()) return;
        doc.MultiRedoStart();
        engineOps().Feedback(doc);
        doc.MultiRedoEnd();
        doc.m_nRedoCount = 1;
        doc.m_nUndoCount = 0;
        refreshPartPanel();
        UpdateScoreView(true);
    });
    onUpdate(Redo, [this, openEditor](CCmdUI& ui) {
        ui.Enable(!running_ && (openEditor() || engine_->IsMultiEnableRedo()));
    });

    // Cut, Copy, Paste, Clear.
    const auto copyState = [this](CCmdUI& ui, std::initializer_list<EngineOp> needs) {
        ScoreEditController* edit = editController();
        // The order of the tests decides: all pages selected disables the command even with an
        // editor open, then the text editor answers, then the lyric editor, and the score's own
        // selection only when no editor is open.
        if (engine_->m_bAllSelected) ui.Enable(false);
        else if (InPlaceEditor* text = edit ? edit->textEditor() : nullptr) ui.Enable(text->HasSelectedText());
        else if (InPlaceEditor* lyric = edit ? edit->lyricEditor() : nullptr) ui.Enable(lyric->HasSelectedText());
        else
            ui.Enable(engine_->m_bSelected != 0 &&
                      std::all_of(needs.begin(), needs.end(), [](EngineOp op) { return engineOps().available(op); }));
    };
    onCommand(Cut, [this, openEditor, clearSelection, currentVoice](CommandId) {
        if (InPlaceEditor* editor = openEditor()) {
            editor->Cut();
            clearSelection();
            return;
        }
        if (PlayingOrRecording() || !GetScoreView() || !engine_->m_bSelected) return;
        // The copy reads the selection, so it has to come before the deletion.
        CopyToClipboard();
        engineOps().DeleteMsgOnSelRect(*engine_, currentVoice());
        clearSelection();
        engine_->m_bSelected = 0;
        // A partial repaint after the selection was cleared: if that emptied the rectangle list,
        // UpdateScoreView falls back to m_rcRedraw.
        UpdateScoreView(false);
    });
    onUpdate(Cut, [copyState](CCmdUI& ui) { copyState(ui, {EngineOp::CopyDataToMem, EngineOp::DeleteMsgOnSelRect}); });
    onCommand(Copy, [this, openEditor](CommandId) {
        // Copying changes nothing in the score, so unlike Cut and Paste it is not held back by
        // playback or recording.
        if (InPlaceEditor* editor = openEditor()) editor->Copy();
        else CopyToClipboard();
    });
    onUpdate(Copy, [copyState](CCmdUI& ui) { copyState(ui, {EngineOp::CopyDataToMem}); });
    onCommand(Paste, [this, openEditor](CommandId) {
        if (InPlaceEditor* editor = openEditor()) {
            editor->Paste();
            return;
        }
        if (PlayingOrRecording() || !GetScoreView()) return;
        PasteFromClipboard();
        // Repaints whatever the paste returned; after a failed paste the score is unchanged and
        // the view simply draws the same again.
        UpdateScoreView(true);
    });
    onUpdate(Paste, [this, openEditor](CCmdUI& ui) {
        if (engine_->m_bAllSelected) ui.Enable(false);
        else if (InPlaceEditor* editor = openEditor()) ui.Enable(editor->CanPaste());
        else ui.Enable(engineOps().available(EngineOp::PastMemoryTo) && ClipboardHasScoreData());
    });
    onCommand(Clear, [this, clearSelection, currentVoice](CommandId) {
        if (PlayingOrRecording() || !GetScoreView()) return;
        // Closes the previous undo step, so the deletion is not joined to the edit before it.
        engine_->ResetBackup();
        engineOps().DeleteMsgOnSelRect(*engine_, currentVoice());
        UpdateScoreView(true);
        clearSelection();
        // A picked image is not part of the score selection, so it is deleted by the editing
        // controller in a step of its own.
        if (ScoreEditController* edit = editController(); edit && edit->HasPickedImage()) edit->DeleteImageMsg();
    });
    onUpdate(Clear, [this](CCmdUI& ui) {
        const ScoreEditController* edit = editController();
        const bool something = engine_->m_bAllSelected || (edit && edit->HasPickedImage()) || engine_->m_bSelected;
        // A side effect of the update: selectionEdit_ is also written by the update of
        // kSelectionPlaceholder, so its value is that of whichever ran last. With all pages
        // selected this one stores 1 and the other 0.
        selectionEdit_ = something ? 1 : 0;
        ui.Enable(something && !running_ && engineOps().available(EngineOp::DeleteMsgOnSelRect));
    });

    // Options and view commands.
    onCommandRange(OptionsFirst, AutoPosition, [](CommandId id) {
        // The range may hold other ids, which pass through without effect. The two switches are
        // static members, so a change applies to every open document.
        if (id == AutoBeam) CKvCtrlTool::m_fIsAutoBeam = !CKvCtrlTool::m_fIsAutoBeam;
        if (id == AutoPosition) CKvCtrlTool::m_fIsAutoPos = !CKvCtrlTool::m_fIsAutoPos;
    });
    onUpdateRange(OptionsFirst, AutoPosition, [](CCmdUI& ui) {
        // Compares with 1, which fits because the handler's negation stores only 0 or 1.
        if (ui.m_nID == AutoBeam) ui.SetCheck(CKvCtrlTool::m_fIsAutoBeam == 1);
        if (ui.m_nID == AutoPosition) ui.SetCheck(CKvCtrlTool::m_fIsAutoPos == 1);
    });
    onCommand(ScoreOption, [this](CommandId) {
        EngineOps& ops = engineOps();
        // Any non-zero byte becomes 0, and 0 becomes 1.
        ops.setScoreOptionByte(*engine_, ops.scoreOptionByte(*engine_) ? 0 : 1);
    });
    onUpdate(ScoreOption, [this](CCmdUI& ui) {
        EngineOps& ops = engineOps();
        const bool there = ops.available(EngineOp::ScoreOptionByte);
        ui.Enable(there && !playing());
        // The check mark is the reverse of the byte: it shows when the byte is 0. The availability
        // test comes first, so the byte is not read when the engine lacks the option.
        ui.SetCheck(there && ops.scoreOptionByte(*engine_) == 0);
    });
    // The caret's staff as a part: the next new score takes a copy of it with this score's pages, page texts,
    // lyrics and texts.
    const auto caretStaffIndex = [this]() -> int {
        CKvSystem* system = engine_->mainSystem();
        if (!system || !engine_->m_pCurStaff) return -1;
        // Compared by identity against the main system only; a caret staff that is not one of its
        // staves gives -1, which disables part extraction.
        for (short s = 0; s < system->GetStaffNum(); ++s)
            if (system->GetStaff(s) == engine_->m_pCurStaff) return s;
        return -1;
    };
    onCommand(ExtractPart, [this, caretStaffIndex](CommandId) {
        CDravelApp* app = appContext().app;
        const int staff = caretStaffIndex();
        // The masks have 128 bits, so the index must lie between 0 and 127; a larger one would
        // reach past the four mask values.
        if (!app || PlayingOrRecording() || staff < 0 || staff >= kPartMaskBits) return;
        PartExtraction& request = app->partExtraction;
        // Clears what an earlier extraction left, above all its mask bits; otherwise the old staff
        // would be extracted along with the new one.
        request = PartExtraction{};
        request.pending = true;
        request.source = this;
        request.fonts = engine_->m_FontDatas;
        // One bit per staff, 32 to a value: staff 37 sets bit 5 (value 32) in values[1]. The shift
        // is made on an unsigned 1, so that bit 31 can be set as well.
        request.values[static_cast<std::size_t>(staff / 32)] = static_cast<std::int32_t>(1u << (staff % 32));
        // The fifth value, behind the four masks, holds the flags, here all three: 0x0111.
        request.values[4] = kPartPageSymbols | kPartTexts | kPartMultiLineTexts;
        app->OnFileNew();
        // The request must be filled in before OnFileNew and withdrawn after it; left pending, the
        // next ordinary new score would find it still set.
        request.pending = false;
    });
    onUpdate(ExtractPart, [caretStaffIndex](CCmdUI& ui) {
        const int staff = caretStaffIndex();
        // The same staff limits as in the handler, plus the engine operation, which the handler
        // does not test.
        ui.Enable(!PlayingOrRecording() && staff >= 0 && staff < kPartMaskBits && engineOps().available(EngineOp::ExtractPart));
    });
    onCommand(Redraw, [this](CommandId) {
        // UpdateScoreView(true) resets this too, but only when there is a score view; setting it
        // here covers a document without one.
        engine_->m_bRedraw = 0;
        UpdateScoreView(true);
    });
    onCommand(kSelectionPlaceholder, [](CommandId) {});
    onUpdate(kSelectionPlaceholder, [this](CCmdUI& ui) {
        if (engine_->m_bAllSelected) {
            selectionEdit_ = 0;
            // With all pages selected the command is enabled although the flag is 0; otherwise
            // flag and state go together.
            ui.Enable(true);
        } else {
            selectionEdit_ = engine_->m_bSelected ? 1 : 0;
            ui.Enable(selectionEdit_ != 0);
        }
    });
    for (const PlaceholderRow& row : kPlaceholderRows) {
        onCommand(row.id, [](CommandId) {});
        // The row is copied into the handler. Since the command handler is empty, the rule has no
        // effect beyond the enabled state.
        onUpdate(row.id, [this, row](CCmdUI& ui) { ui.Enable(ruleHolds(row.rule, *engine_)); });
    }
}

}  // namespace partivona
