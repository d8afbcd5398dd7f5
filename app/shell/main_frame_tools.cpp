// The main frame's edit-mode and tool commands, the palette services and their update handlers.
#include "app/shell/main_frame_tools.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/shell/app_context.h"
#include "app/shell/controls/colour_controls.h"
#include "app/shell/controls/dialog_bars.h"
#include "app/shell/doc_commands.h"
#include "app/shell/doc_services.h"
#include "app/shell/dravel_app.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/engine_seams.h"
#include "app/shell/font_bar.h"
#include "app/shell/frame_windows.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_page.h"

namespace partivona {

namespace {

using T = CKvCtrlTool;

// A group and a button together name the chosen tool in the static fields of CKvCtrlTool. Groups
// used here must stay apart from those in the tool rows, except where they mean the same tool, as
// group 6 does.
constexpr std::uint16_t kNoteGroup = 2;
constexpr std::uint16_t kAltNoteGroup = 50;
constexpr std::uint16_t kNumberedGroup = 60;
constexpr std::uint16_t kNoteActionGroup = 200;
constexpr std::uint16_t kListSymbolGroup = 300;
constexpr std::uint16_t kTimeSigGroup = 400;
constexpr std::uint16_t kLyricsGroup = 500;
constexpr std::uint16_t kTextToolGroup = 6;
// Id 25211 in the tool rows: first button 20 plus 1.
constexpr std::uint16_t kRhythmButton = 21;
constexpr std::uint16_t kGroupWithEditor = 8;  // the tool-bar range binds the editor below this group

// The note tool's buttons and status bits.
constexpr int kFirstRest = 9;
// Buttons 0 to 8 are notes, 9 to 17 rests and 18 to 22 accidentals. The buttons from 23 to 26 do
// not become the chosen tool but modify the one already chosen.
constexpr int kFirstAccidental = 18;
constexpr int kLastAccidental = 22;
constexpr int kAccidentalModeButton = 23;
constexpr int kDotButton = 24;
constexpr int kDoubleDotButton = 25;
constexpr int kTupletButton = 26;
constexpr int kNothingButton = 27;
// Bits of m_dwEditStatus. The two dot bits exclude each other, which OnNoteTool ensures whenever
// it sets one of them.
constexpr std::uint32_t kDotted = 1;
constexpr std::uint32_t kDoubleDotted = 2;
constexpr std::uint32_t kAccidentalMode = 4;
constexpr std::uint32_t kTuplet = 8;

constexpr std::uint8_t kNoteKind = 128;
constexpr std::uint8_t kRestKind = 129;
constexpr std::uint8_t kTimeSigKind = 138;
constexpr std::uint8_t kListSymbolKind = 139;
constexpr std::int16_t kAccidentalSecond = 5;
constexpr std::int16_t kAccidentalModeSecond = 6;
constexpr std::int16_t kNumberedValue = 200;
constexpr unsigned short kActionTupletRatio = 515;  // 2 x 256 + 3
constexpr std::uint8_t kArticulationKind = 8;
constexpr std::uint8_t kFingeringKind = 55;

// The note tools treat a command as typed while acceleratorPass is zero. This decides whether a
// selection is kept and edited or is cleared for placing.
bool typed() { return appContext().acceleratorPass == 0; }

DragTemplates* templates() { return docServices().frame.dragTemplates; }
void primeTemplate(DragTemplate which, const TemplatePrime& prime) {
    // Without templates the request is dropped, so tools can still be chosen when there are none.
    if (DragTemplates* t = templates()) t->Prime(which, prime);
}

bool isTool(std::uint16_t group, std::uint16_t button) {
    return T::m_wEditCtrlGroupID == group && T::m_wEditPushButtonID == button;
}

int currentVoice(const CKvDoc& doc) { return doc.m_CtrlTool.currentVoice_; }

// Runs op on the current voice, or on every voice 1-8 when it is 0.
template <typename Op>
void onVoices(const CKvDoc& doc, Op op) {
    const int voice = currentVoice(doc);
    if (voice != 0) {
        op(voice);
        return;
    }
    // Voice 3 gives one call, op(3); voice 0 gives eight calls, from op(1) to op(8).
    for (int v = 1; v <= kVoiceCount; ++v) op(v);
}

void repaintView(CDravelView* view) {
    if (view) view->InvalidateAll();
}

void editModeChanged(CDravelView* view) {
    if (ScoreEditController* editor = view ? view->editController() : nullptr) editor->OnEditModeChanged();
}

// Repaints with the caret hidden when control points are shown and the mode changes to or from placing.
void repaintControlPoints(CDravelView* view, int modeBefore) {
    // If the mode was already placing, nothing is repainted. Callers must therefore read the mode
    // before they change it and pass that old value.
    if (!view || !T::m_fControlVisible || modeBefore == kPlaceMode) return;
    view->HideCaret();
    view->InvalidateAll();
    // repaint() draws before it returns, while the caret is still hidden. A deferred update()
    // would draw only after ShowCaret.
    view->repaint();
    view->ShowCaret();
}

// The current voice's colour becomes the current drawing colour.
void takeVoiceColour(CDravelView* view, CKvDoc& doc) {
    // Voice 0 stands for all voices and has no single colour here, so it takes that of voice 1.
    // The colours are indexed by the voice number itself, without subtracting 1.
    const int voice = currentVoice(doc) >= 1 && currentVoice(doc) <= kVoiceCount ? currentVoice(doc) : 1;
    if (ScoreEditController* editor = view->editController()) editor->SetCurrentColor(doc.m_CtrlTool.voiceColors_[voice]);
}

// Call this before changing the score, so that the backup holds the state from before the edit.
void undoPoint(CKvDoc& doc) {
    doc.ResetBackup();
    doc.SelMeasBackup(1);
}

}  // namespace

// Null for a missing view or document, which lets handlers test one pointer instead of two.
CKvDoc* EngineOf(CDravelView* view) {
    CDravelDoc* doc = view ? view->GetDocument() : nullptr;
    return doc ? &doc->engine() : nullptr;
}

bool CMainFrame::currentPageHasBlock() const {
    CKvDoc* doc = EngineOf(ActiveScoreView());
    return doc && doc->m_pCurPage && doc->m_pCurPage->GetBlockNum() >= 1;
}

// ---- the common selection procedure ----------------------------------------------------------------------

void CMainFrame::SelectTool(const ToolRow& row, CommandId id) {
    // The button follows the id within its row: 25190 in the row starting at 25186 with button 12
    // gives 12 + 4 = 16.
    const auto button = static_cast<std::uint16_t>(row.button + (id - row.first));
    CDravelView* view = ActiveScoreView();
    // This path works on the view noted by the frame timer and not on the active one. It writes
    // the mode directly, without SetEditMode, and stores the tool even when there is no score.
    if (row.proc == ToolProc::Direct) {
        if (PlayingOrRecording()) return;
        if (CKvDoc* doc = EngineOf(appContext().pCurScoreView)) doc->m_nEditMode = kPlaceMode;
        T::m_wEditCtrlGroupID = row.group;
        T::m_wEditPushButtonID = button;
        return;
    }
    CKvDoc* doc = EngineOf(view);
    if (PlayingOrRecording() || !doc) return;

    // Marks go onto the selected notes before the tool is chosen.
    if (row.mark != ToolMark::None && doc->IsSelected()) {
        // Holding Ctrl while choosing the mark passes the below flag.
        const bool below = (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != 0;
        const auto voice = static_cast<unsigned char>(currentVoice(*doc));
        // Articulations count from 1 at 25150 across all their rows, so 25174 is number 25.
        // Fingerings instead shift the kind: 25264 gives 55 and 25267 gives 58.
        if (row.mark == ToolMark::Articulation)
            doc->AddNoteMarkOnSelNote(voice, below, kArticulationKind, static_cast<unsigned short>(id - 25150 + 1));
        else
            doc->AddNoteMarkOnSelNote(voice, below, kFingeringKind + static_cast<int>(id - 25264), 0);
        repaintView(view);
    }

    // Must be read before SetEditMode, because repaintControlPoints depends on the mode that was
    // left.
    const int before = doc->m_nEditMode;
    doc->SetEditMode(kPlaceMode);
    T::m_wEditCtrlGroupID = row.group;
    T::m_wEditPushButtonID = button;
    // The group-only tool neither tells the editor of the new mode nor primes a template.
    if (row.proc == ToolProc::GroupOnly) return;
    // The procedure without a repaint differs from the common one only in this step.
    if (row.proc == ToolProc::Common) repaintControlPoints(view, before);
    editModeChanged(view);
    // Priming comes last, when mode, group and button already describe the new tool.
    prime(row, id);
}

void CMainFrame::prime(const ToolRow& row, CommandId id) {
    if (row.prime) {
        TemplatePrime p = PrimeFor(*row.prime, id);
        // Dynamics are drawn in the current voice's colour, which the rule cannot know. Without a
        // document the colour stays unset.
        if (row.prime->which == DragTemplate::Dynamic) {
            CKvDoc* doc = EngineOf(ActiveScoreView());
            const int voice = doc && currentVoice(*doc) >= 1 && currentVoice(*doc) <= kVoiceCount ? currentVoice(*doc) : 1;
            if (doc) p.colour = doc->m_CtrlTool.voiceColors_[voice];
        }
        primeTemplate(row.prime->which, p);
    }
    // Only 25273 has a second template: it primes BelongNote with 25273 - 25260 = 13 and AlongMeas
    // with 6.
    if (row.alsoPrime) primeTemplate(row.alsoPrime->which, PrimeFor(*row.alsoPrime, id));
}

void CMainFrame::applyTool(const ToolRow& row, CommandId id) {
    const bool toolBarRange = id >= ID_TOOLBAR_FIRST && id <= ID_TOOLBAR_LAST;
    CDravelView* view = ActiveScoreView();
    if (toolBarRange) {
        // This looks at the group of the tool being left, so it must run before SelectTool stores
        // the new one.
        if (T::m_wEditCtrlGroupID < kGroupWithEditor) editModeChanged(view);
        // Null means the main frame's active view. The old tool's ghosts go before the new tool is
        // primed.
        CDravelView::HideSymbolGhosts(nullptr);
    }
    SelectTool(row, id);
    // The same conditions under which SelectTool acts, so a picker does not open or close for a
    // command that was refused. Choosing the tool again with its picker open closes the picker.
    if (!PlayingOrRecording() && EngineOf(view)) {
        if (id == ID_CHORD_TOOL && chordPicker_) chordPicker_->setVisible(!chordPicker_->isVisible());
        if (id == ID_RHYTHM_TOOL && rhythmPicker_) rhythmPicker_->setVisible(!rhythmPicker_->isVisible());
    }
    if (toolBarRange && id >= ID_RHYTHM_TOOL) editModeChanged(view);
}

void CMainFrame::updateTool(CCmdUI& ui, const ToolRow& row) const {
    // The same sum as in SelectTool; the two must agree, or the wrong button would show as
    // checked.
    const auto button = static_cast<std::uint16_t>(row.button + (ui.m_nID - row.first));
    CDravelView* view = ActiveScoreView();
    CKvDoc* doc = EngineOf(view);
    const bool child = MDIGetActive() != nullptr;
    const bool block = currentPageHasBlock();
    const bool checked = doc && doc->m_nEditMode == kPlaceMode && isTool(row.group, button);
    switch (row.update) {
    case ToolUpdate::Standard:
        ui.Enable(child && block);
        ui.SetCheck(child && block && checked ? 1 : 0);
        return;
    case ToolUpdate::Group7:
        // Group 7 stays enabled on a page without blocks, but is checked only when there are some.
        ui.Enable(child);
        ui.SetCheck(child && block && checked ? 1 : 0);
        return;
    case ToolUpdate::RichText:
        ui.Enable(child && appContext().richEditLevel != 1);
        ui.SetCheck(child && checked ? 1 : 0);
        return;
    case ToolUpdate::Direct:
        // Enabled under the view and transport conditions of the direct path in SelectTool; its
        // check mark is not set here.
        ui.Enable(appContext().pCurScoreView != nullptr && !PlayingOrRecording());
        return;
    case ToolUpdate::Picker: {
        const QWidget* picker = ui.m_nID == ID_CHORD_TOOL ? chordPicker_ : rhythmPicker_;
        ui.Enable(child && block);
        // These two buttons show whether their picker is open, not whether their tool is chosen.
        ui.SetCheck(picker && picker->isVisible() ? 1 : 0);
        // The document shows its rhythm patterns exactly while the rhythm tool places them.
        if (ui.m_nID == ID_RHYTHM_TOOL && doc) {
            const std::int32_t shown = doc->m_nEditMode == kPlaceMode && isTool(kTextToolGroup, kRhythmButton) ? 1 : 0;
            // This update handler changes the document, and it runs again and again. Comparing
            // first means a repaint happens only when the tool really changes.
            if (doc->showRhythm_ != shown) {
                doc->showRhythm_ = shown;
                repaintView(view);
            }
        }
        return;
    }
    case ToolUpdate::Enabled:
        ui.Enable(child && block);
        return;
    }
}

// ---- the note tool ---------------------------------------------------------------------------------------

void CMainFrame::OnNoteTool(CommandId id) {
    CDravelView* view = ActiveScoreView();
    CKvDoc* doc = EngineOf(view);
    if (PlayingOrRecording() || !doc) return;
    // A click clears any selection and starts placing. A typed command with a selection keeps both
    // mode and selection and acts on the selected notes. A typed command without a selection
    // starts placing, like a click.
    const bool byKey = typed();
    const bool selected = doc->IsSelected() != 0;
    const int before = doc->m_nEditMode;
    if (!byKey) {
        if (selected)
            if (ScoreEditController* editor = view->editController()) editor->ClearSelection();
        doc->SetEditMode(kPlaceMode);
    } else if (!selected) {
        doc->SetEditMode(kPlaceMode);
    }
    // True when the command chooses a tool, false when it edits the selection. The chosen tool and
    // its status bits change only in the first case.
    const bool selecting = !byKey || !selected;
    if (selecting) CDravelView::HideSymbolGhosts(view);

    const bool alternative = id >= ID_NOTE_ALT_FIRST && id <= ID_NOTE_ALT_LAST;
    const std::uint16_t group = alternative ? kAltNoteGroup : kNoteGroup;
    // Buttons 28 and 29 have ids of their own outside the main range, so they are mapped by name.
    // The others are the distance from the first id of their range.
    const int b = id == ID_NOTE_28 ? 28 : id == ID_NOTE_29 ? 29 : alternative ? static_cast<int>(id - ID_NOTE_ALT_FIRST)
                                                                              : static_cast<int>(id - ID_NOTE_FIRST);
    // The mode is read after the switch above, but group and button still belong to the tool
    // chosen before. The modifier buttons below thus test the tool they are to modify.
    const bool noteToolActive = doc->m_nEditMode == kPlaceMode && T::m_wEditCtrlGroupID == kNoteGroup;
    const bool lengthButton = noteToolActive && T::m_wEditPushButtonID < kFirstAccidental;
    const bool accidentalButton =
        noteToolActive && T::m_wEditPushButtonID >= kFirstAccidental && T::m_wEditPushButtonID <= kLastAccidental;
    DragTemplates* t = templates();

    // Dots apply only to a chosen note or rest. The tool itself stays chosen, which is why each
    // modifier branch returns before the code that stores a new button.
    if (!alternative && b == kDoubleDotButton) {
        if (selecting && lengthButton) {
            T::m_dwEditStatus ^= kDoubleDotted;
            const bool on = (T::m_dwEditStatus & kDoubleDotted) != 0;
            // With a single dot set, status 1 becomes 1 ^ 2 = 3, and clearing the other bit leaves
            // 2. A second press gives 0 and removes the dots.
            if (on) T::m_dwEditStatus &= ~kDotted;
            if (t) t->SetNoteDots(on ? 2 : 0);
        }
        return;
    }
    if (!alternative && b == kDotButton) {
        if (selecting && lengthButton) {
            T::m_dwEditStatus ^= kDotted;
            const bool on = (T::m_dwEditStatus & kDotted) != 0;
            if (on) T::m_dwEditStatus &= ~kDoubleDotted;
            if (t) t->SetNoteDots(on ? 1 : 0);
        }
        return;
    }
    if (!alternative && b == kAccidentalModeButton) {
        // Toggles between the second values 5 and 6 of the accidental template, and only while an
        // accidental is chosen.
        if (selecting && accidentalButton) {
            T::m_dwEditStatus ^= kAccidentalMode;
            const bool on = (T::m_dwEditStatus & kAccidentalMode) != 0;
            primeTemplate(DragTemplate::Accidental, TemplatePrime{{}, {}, on ? kAccidentalModeSecond : kAccidentalSecond, {}});
        }
        return;
    }
    if (!alternative && b == kTupletButton) {
        // While placing, the button only toggles a status bit. The branch below cannot run in the
        // same call, because it needs a typed command with a selection.
        if (selecting && lengthButton) T::m_dwEditStatus ^= kTuplet;
        if (byKey && selected) {
            // The backup comes before the loop, so one undo point covers the change in all voices.
            undoPoint(*doc);
            const int option = engineOps().tupletOption(*doc);
            onVoices(*doc, [&](int v) {
                doc->SetTuplet(static_cast<unsigned char>(v), T::m_wTuplet, static_cast<unsigned short>(option), T::m_fIsAutoPos);
            });
            repaintView(view);
        }
        return;
    }
    if (!alternative && b == kNothingButton) return;

    // Runs for a length typed onto a selection as well, so the template's value is reset even when
    // no tool is chosen.
    primeTemplate(DragTemplate::Note, TemplatePrime{{}, std::int16_t{1}, {}, {}});
    if (selecting) {
        T::m_wEditCtrlGroupID = group;
        T::m_wEditPushButtonID = static_cast<std::uint16_t>(b);
        if (b <= kLastAccidental || alternative) takeVoiceColour(view, *doc);
        // Dots, tuplet and accidental mode do not carry over to the newly chosen button.
        T::m_dwEditStatus = 0;
        editModeChanged(view);
        repaintControlPoints(view, before);
        // Button 3 primes a note with second value 3, and button 12 a rest with 12 - 9 = 3. Button
        // 20 primes the accidental template with 20 - 18 = 2. Buttons 28 and 29 match no branch
        // and keep only the priming above.
        if (alternative)
            primeTemplate(DragTemplate::Note, TemplatePrime{kNoteKind, static_cast<std::int16_t>(id - 30752), {}, {}});
        else if (b < kFirstRest)
            primeTemplate(DragTemplate::Note, TemplatePrime{kNoteKind, {}, static_cast<std::int16_t>(b), {}});
        else if (b < kFirstAccidental)
            primeTemplate(DragTemplate::Note, TemplatePrime{kRestKind, {}, static_cast<std::int16_t>(b - kFirstRest), {}});
        else if (b <= kLastAccidental)
            primeTemplate(DragTemplate::Accidental,
                          TemplatePrime{{}, static_cast<std::int16_t>(b - kFirstAccidental), kAccidentalSecond, {}});
    }
    // A length typed with notes selected changes their length.
    if (byKey && selected && !alternative && b < kFirstAccidental) {
        // Note and rest buttons of one length give the same duration: 3 % 9 and 12 % 9 are both 3.
        const int duration = b % kFirstRest;
        const int option = engineOps().durationOption(*doc);
        const int voice = currentVoice(*doc);
        engineOps().ChangeDurationSelNote(*doc, voice, duration, option);
        const int tupletOption = engineOps().tupletOption(*doc);
        // The tuplet ratio is set to 0 after the length change, in the same voices the length
        // command was meant for. Voice 0 again stands for all eight.
        onVoices(*doc, [&](int v) {
            doc->SetTuplet(static_cast<unsigned char>(v), 0, static_cast<unsigned short>(tupletOption), T::m_fIsAutoPos);
        });
        repaintView(view);
    }
}

void CMainFrame::updateNoteTool(CCmdUI& ui) const {
    CKvDoc* doc = EngineOf(ActiveScoreView());
    // The check mark is left untouched here, as it is when another tool is chosen.
    if (!MDIGetActive() || !currentPageHasBlock() || !doc) {
        ui.Enable(false);
        return;
    }
    ui.Enable(true);
    const bool alternative = ui.m_nID >= ID_NOTE_ALT_FIRST && ui.m_nID <= ID_NOTE_ALT_LAST;
    const std::uint16_t group = alternative ? kAltNoteGroup : kNoteGroup;
    if (doc->m_nEditMode != kPlaceMode || T::m_wEditCtrlGroupID != group) return;
    const int button = T::m_wEditPushButtonID;
    const std::uint32_t status = T::m_dwEditStatus;
    bool check = false;
    // The alternative set is sent to the default case, where its buttons are compared by number.
    // The modifier buttons have cases of their own, since they are never stored as the chosen
    // button and show status bits instead.
    switch (alternative ? 0 : ui.m_nID) {
    case 25244: check = button >= kFirstAccidental && button <= kLastAccidental && (status & kAccidentalMode); break;
    case 25245: check = button < kFirstAccidental && (status & kDotted); break;
    // The length condition matters because the same status field also serves the accidentals.
    case 25246: check = button < kFirstAccidental && (status & kDoubleDotted); break;
    case 25247: check = button < kFirstAccidental && (status & kTuplet); break;
    case 25248: check = false; break;
    case ID_NOTE_28: check = button == 28; break;
    case ID_NOTE_29: check = button == 29; break;
    default:
        check = button == static_cast<int>(ui.m_nID - (alternative ? ID_NOTE_ALT_FIRST : ID_NOTE_FIRST));
        break;
    }
    ui.SetCheck(check ? 1 : 0);
}

// ---- the numbered-note tool --------------------------------------------------------------------------------

void CMainFrame::OnNumberedNoteTool(CommandId id) {
    CDravelView* view = ActiveScoreView();
    CKvDoc* doc = EngineOf(view);
    if (PlayingOrRecording() || !doc) return;
    const bool byKey = typed();
    const bool selected = doc->IsSelected() != 0;
    if (!byKey && selected)
        if (ScoreEditController* editor = view->editController()) editor->ClearSelection();
    // As with the note tool, a typed command with a selection leaves the mode alone; here the mode
    // is written directly.
    if (!byKey || !selected) doc->m_nEditMode = kPlaceMode;
    const bool selecting = !byKey || !selected;
    if (selecting) {
        CDravelView::HideSymbolGhosts(view);
        T::m_wEditCtrlGroupID = kNumberedGroup;
        takeVoiceColour(view, *doc);
        T::m_dwEditStatus = 0;
    }
    // One id range carries four settings: offsets 0 to 7 are numbers, 8 to 14 durations, 15 and 16
    // dots, 17 to 21 octaves. Each command changes its own setting and keeps the other three.
    const auto offset = static_cast<int>(id - ID_NUMBERED_FIRST);
    const bool digit = offset <= 7;
    const bool duration = offset >= 8 && offset <= 14;
    const bool dots = offset >= 15 && offset <= 16;
    const bool octave = offset >= 17 && offset <= 21;
    if (digit) T::m_nNumberNumber = offset + 1;
    if (duration) T::m_nNumberDuration = offset - 8;
    // Pressing the active dot button again switches the dots off with -1. Offset 16 sets 1 at
    // first and -1 the second time.
    if (dots) T::m_nNumberPoints = T::m_nNumberPoints == offset - 15 ? -1 : offset - 15;
    if (octave) T::m_nNumber8VAB = offset - 17;
    // The settings this command did not choose are checked too and get a default when out of
    // range: number 8, duration 3, octave 2. A first press of a duration alone therefore already
    // gives a complete note.
    if (!digit && (T::m_nNumberNumber < 1 || T::m_nNumberNumber > 8)) T::m_nNumberNumber = 8;
    if (!duration && (T::m_nNumberDuration < 0 || T::m_nNumberDuration > 6)) T::m_nNumberDuration = 3;
    if (!octave && (T::m_nNumber8VAB < 0 || T::m_nNumber8VAB > 4)) T::m_nNumber8VAB = 2;
    // The template gets a fixed value for every numbered note; the details stay in the static
    // fields set above.
    primeTemplate(DragTemplate::Note, TemplatePrime{kNoteKind, kNumberedValue, {}, {}});
}

void CMainFrame::updateNumberedNoteTool(CCmdUI& ui) const {
    CKvDoc* doc = EngineOf(ActiveScoreView());
    const bool block = MDIGetActive() && currentPageHasBlock();
    ui.Enable(block);
    if (!block || !doc || doc->m_nEditMode != kPlaceMode || T::m_wEditCtrlGroupID != kNumberedGroup) return;
    const auto offset = static_cast<int>(ui.m_nID - ID_NUMBERED_FIRST);
    bool check = false;
    // The limits are tested in rising order, so each branch needs only its upper end. They must
    // match the ranges in OnNumberedNoteTool.
    if (offset <= 7) check = T::m_nNumberNumber == offset + 1;
    else if (offset <= 14) check = T::m_nNumberDuration == offset - 8;
    else if (offset <= 16) check = T::m_nNumberPoints == offset - 15;
    else if (offset <= 21) check = T::m_nNumber8VAB == offset - 17;
    ui.SetCheck(check ? 1 : 0);
}

// ---- edit modes -----------------------------------------------------------------------------------------

void CMainFrame::OnEditMode(CommandId id) {
    CDravelView* view = ActiveScoreView();
    // Modes 3 and 4 act on the view noted by the frame timer and are written directly, without
    // SetEditMode or a call to the editor.
    if (id == ID_EDIT_MODE_3 || id == ID_EDIT_MODE_4) {
        CDravelView* current = appContext().pCurScoreView;
        if (CKvDoc* doc = EngineOf(current)) {
            doc->m_nEditMode = id == ID_EDIT_MODE_3 ? 3 : 4;
            current->update();
        }
        return;
    }
    CKvDoc* doc = EngineOf(view);
    if (!doc) return;
    const int mode = id == ID_EDIT_MODE_SELECT ? 0 : id == ID_EDIT_MODE_1 ? 1 : kPlaceMode;
    // Choosing select while it is already active releases a note action button. This must stand
    // before the next test, which returns when the mode does not change.
    if (mode == 0 && doc->m_nEditMode == 0 && T::m_wEditCtrlGroupID == kNoteActionGroup &&
        T::m_wEditPushButtonID >= 1 && T::m_wEditPushButtonID <= 10)
        T::m_wEditPushButtonID = 0;
    if (doc->m_nEditMode == mode) return;
    const int before = doc->m_nEditMode;
    doc->SetEditMode(mode);
    repaintControlPoints(view, before);
    editModeChanged(view);
}

void CMainFrame::updateEditMode(CCmdUI& ui) const {
    if (ui.m_nID == ID_EDIT_MODE_3 || ui.m_nID == ID_EDIT_MODE_4) {
        CKvDoc* doc = EngineOf(appContext().pCurScoreView);
        const int mode = ui.m_nID == ID_EDIT_MODE_3 ? 3 : 4;
        // Playing blocks mode 3 but not mode 4.
        ui.Enable(doc != nullptr && (mode == 4 || !T::m_fPlaying));
        ui.SetCheck(doc && doc->m_nEditMode == mode ? 1 : 0);
        return;
    }
    CKvDoc* doc = EngineOf(ActiveScoreView());
    ui.Enable(MDIGetActive() != nullptr);
    const int mode = ui.m_nID == ID_EDIT_MODE_SELECT ? 0 : ui.m_nID == ID_EDIT_MODE_1 ? 1 : kPlaceMode;
    ui.SetCheck(doc && doc->m_nEditMode == mode ? 1 : 0);
}

// ---- palette services ------------------------------------------------------------------------------------

void CMainFrame::PostCommandIfScore(CommandId id) {
    // The score is checked when the command is posted, not again when it runs, so the command's
    // handler must check for itself.
    if (!EngineOf(ActiveScoreView())) return;
    // Queued, so the command runs from the event loop after the calling palette code has returned.
    // Qt drops the call if this frame is destroyed first.
    QMetaObject::invokeMethod(this, [this, id] { app_.DispatchCommand(id); }, Qt::QueuedConnection);
}

void CMainFrame::SelectNoteActionTool(int n) {
    CDravelView* view = ActiveScoreView();
    CKvDoc* doc = EngineOf(view);
    if (!doc) return;
    // Pressing the active action again only releases its button. This is tested before the
    // transport, so it works during play as well.
    if (doc->m_nEditMode == 0 && isTool(kNoteActionGroup, static_cast<std::uint16_t>(n))) {
        T::m_wEditPushButtonID = 0;
        return;
    }
    if (PlayingOrRecording()) return;
    // Switching to select may itself zero an action button from 1 to 10, so the group and button
    // are stored only after it and after the action.
    OnEditMode(ID_EDIT_MODE_SELECT);
    runNoteAction(n);
    T::m_wEditCtrlGroupID = kNoteActionGroup;
    T::m_wEditPushButtonID = static_cast<std::uint16_t>(n);
}

void CMainFrame::runNoteAction(int n) {
    CDravelView* view = ActiveScoreView();
    CDravelDoc* document = view ? view->GetDocument() : nullptr;
    if (!document) return;
    CKvDoc& doc = document->engine();
    EngineOps& ops = engineOps();
    const int voice = currentVoice(doc);
    // Only the tuplet, tie and slur actions take their backup here, once for all voices and before
    // the first change.
    if (n >= 6 && n <= 8) undoPoint(doc);
    switch (n) {
    case 1: document->OnCommand(DocCmd::Grace); break;
    case 2: ops.ChangeNoteDirection(doc, voice, 1); break;
    case 3: ops.ChangeNoteDirection(doc, voice, 2); break;
    case 4: document->OnCommand(DocCmd::Unbeam); break;
    case 5: document->OnCommand(DocCmd::BeamGroup); break;
    case 6: {
        // Asked for once before the loop, so every voice gets the same option.
        const int option = ops.tupletOption(doc);
        onVoices(doc, [&](int v) {
            doc.SetTuplet(static_cast<unsigned char>(v), kActionTupletRatio, static_cast<unsigned short>(option), T::m_fIsAutoPos);
        });
        break;
    }
    case 7: onVoices(doc, [&](int v) { ops.BindByTie(doc, v, ops.tieOptions(doc), 0); }); break;
    case 8: onVoices(doc, [&](int v) { ops.BindBySlur(doc, v, ops.tieOptions(doc), 0); }); break;
    case 9: ops.SetMsgUpStaffView(doc, voice); break;
    case 10: ops.SetMsgDownStaffView(doc, voice); break;
    // An unknown number changes nothing, so the repaint is skipped.
    default: return;
    }
    repaintView(view);
}

void CMainFrame::SelectTimeSigTool(std::int16_t value, std::uint16_t button) {
    CDravelView* view = ActiveScoreView();
    CKvDoc* doc = EngineOf(view);
    if (PlayingOrRecording() || !doc) return;
    T::m_wEditCtrlGroupID = kTimeSigGroup;
    T::m_wEditPushButtonID = button;
    // This field is shared with the list symbols. The group tells which of the two tools the value
    // belongs to, so the two are set together.
    m_nListSymbolValue = value;
    doc->SetEditMode(kPlaceMode);
    editModeChanged(view);
    primeTemplate(DragTemplate::AlongMeas, TemplatePrime{kTimeSigKind, value, {}, {}});
}

void CMainFrame::OnEditLyrics() {
    CDravelView* view = ActiveScoreView();
    CDravelDoc* document = view ? view->GetDocument() : nullptr;
    if (PlayingOrRecording() || !document) return;
    // The lyrics tool takes over the group and button but leaves the edit mode as it is.
    T::m_wEditCtrlGroupID = kLyricsGroup;
    T::m_wEditPushButtonID = 1;
    const auto& dialogs = docServices().dialogs;
    // The dialog is looked up in a table of services; with no entry for it, only the tool choice
    // changes.
    if (const auto run = dialogs.find(StructureDialog::EditLyrics); run != dialogs.end())
        run->second(*document, document->engine().m_CtrlTool.currentVoice_);
}

void CMainFrame::SelectListSymbolTool(std::int16_t value) {
    CKvDoc* doc = EngineOf(ActiveScoreView());
    if (PlayingOrRecording() || !doc) return;
    T::m_wEditCtrlGroupID = kListSymbolGroup;
    // Every list symbol uses button 1, and only the value tells them apart. A state query can thus
    // say that the tool is active, but not for which symbol.
    T::m_wEditPushButtonID = 1;
    m_nListSymbolValue = value;
    doc->SetEditMode(kPlaceMode);
    primeTemplate(DragTemplate::AlongMeas, TemplatePrime{kListSymbolKind, value, {}, {}});
}

bool CMainFrame::CanEditScore() const { return currentPageHasBlock() && !PlayingOrRecording(); }

void CMainFrame::GetNoteToolState(CCmdUI& ui) const { updateNoteTool(ui); }

void CMainFrame::GetNoteActionToolState(CCmdUI& ui, int n) const {
    CKvDoc* doc = EngineOf(ActiveScoreView());
    ui.Enable(doc && currentPageHasBlock() && doc->GetStavesCount(0) > 1);
    // The same condition under which SelectNoteActionTool releases the button, so a checked button
    // is one that a press will release.
    ui.SetCheck(doc && doc->m_nEditMode == 0 && isTool(kNoteActionGroup, static_cast<std::uint16_t>(n)) ? 1 : 0);
}

void CMainFrame::GetTimeSigToolState(CCmdUI& ui, std::uint16_t button) const {
    CKvDoc* doc = EngineOf(ActiveScoreView());
    ui.Enable(doc != nullptr);
    ui.SetCheck(doc && doc->m_nEditMode == kPlaceMode && isTool(kTimeSigGroup, button) ? 1 : 0);
}

void CMainFrame::GetListSymbolToolState(CCmdUI& ui) const {
    CKvDoc* doc = EngineOf(ActiveScoreView());
    // Only the check mark is set; whether the item is enabled is left to the caller.
    ui.SetCheck(doc && doc->m_nEditMode == kPlaceMode && isTool(kListSymbolGroup, 1) ? 1 : 0);
}

void CMainFrame::GetPaletteToolState(CCmdUI& ui, std::uint16_t group) const {
    // The first id of the palette's group, matching the tool rows: id 25303 in group 5 is button
    // 3. Any group other than 1 and 5 counts from 26100, the main range of group 7.
    const CommandId first = group == 1 ? 25125 : group == 5 ? 25300 : 26100;
    CKvDoc* doc = EngineOf(ActiveScoreView());
    ui.Enable(currentPageHasBlock());
    ui.SetCheck(doc && doc->m_nEditMode == kPlaceMode && isTool(group, static_cast<std::uint16_t>(ui.m_nID - first)) ? 1 : 0);
}

namespace {

// For tools addressed by fixed numbers instead of a command id. The caller decides on enabling, as
// the conditions differ from tool to tool.
void toolState(CCmdUI& ui, const CKvDoc* doc, bool enabled, std::uint16_t group, std::uint16_t button) {
    ui.Enable(enabled);
    ui.SetCheck(doc && doc->m_nEditMode == kPlaceMode && isTool(group, button) ? 1 : 0);
}

}  // namespace

void CMainFrame::GetTool6Button12State(CCmdUI& ui) const {
    toolState(ui, EngineOf(ActiveScoreView()), currentPageHasBlock(), 6, 12);
}

void CMainFrame::GetTool6Button23State(CCmdUI& ui) const {
    toolState(ui, EngineOf(ActiveScoreView()), currentPageHasBlock() && !PlayingOrRecording(), 6, 23);
}

void CMainFrame::GetTool6Button30State(CCmdUI& ui) const {
    // Needs only an active child frame and not a page with blocks, like the rich-text case in
    // updateTool.
    toolState(ui, EngineOf(ActiveScoreView()), MDIGetActive() && appContext().richEditLevel != 1, 6, 30);
}

void CMainFrame::GetTool7Button8State(CCmdUI& ui) const {
    toolState(ui, EngineOf(ActiveScoreView()), currentPageHasBlock(), 7, 8);
}

// ---- registration ----------------------------------------------------------------------------------------

void CMainFrame::registerToolCommands() {
    // The handlers keep a reference to the row. This works because the rows live in a static table
    // and not in a temporary copy.
    for (const ToolRow& row : ToolRows()) {
        onCommandRange(row.first, row.last, [this, &row](CommandId id) { applyTool(row, id); });
        onUpdateRange(row.first, row.last, [this, &row](CCmdUI& ui) { updateTool(ui, row); });
    }
    // The note tool's ids lie in three separate ranges that share one handler; OnNoteTool turns
    // them back into button numbers.
    for (CommandId first : {ID_NOTE_FIRST, ID_NOTE_28, ID_NOTE_ALT_FIRST}) {
        const CommandId last = first == ID_NOTE_FIRST ? ID_NOTE_LAST : first == ID_NOTE_28 ? ID_NOTE_29 : ID_NOTE_ALT_LAST;
        onCommandRange(first, last, [this](CommandId id) { OnNoteTool(id); });
        onUpdateRange(first, last, [this](CCmdUI& ui) { updateNoteTool(ui); });
    }
    onCommandRange(ID_NUMBERED_FIRST, ID_NUMBERED_LAST, [this](CommandId id) { OnNumberedNoteTool(id); });
    onUpdateRange(ID_NUMBERED_FIRST, ID_NUMBERED_LAST, [this](CCmdUI& ui) { updateNumberedNoteTool(ui); });
    for (CommandId id : {ID_EDIT_MODE_SELECT, ID_EDIT_MODE_1, ID_EDIT_MODE_PLACE, ID_EDIT_MODE_3, ID_EDIT_MODE_4}) {
        onCommand(id, [this](CommandId c) { OnEditMode(c); });
        onUpdate(id, [this](CCmdUI& ui) { updateEditMode(ui); });
    }
    // This flag decides in SoundEditedNote whether edited notes are heard. It is static, so it
    // holds for all views.
    onCommand(ID_EDIT_SOUND, [](CommandId) { T::m_fIsEditSound = T::m_fIsEditSound ? 0 : 1; });
    onUpdate(ID_EDIT_SOUND, [](CCmdUI& ui) { ui.SetCheck(T::m_fIsEditSound ? 1 : 0); });
}

void CMainFrame::OnIdleUpdateCmdUI() {
    // The note tool is chosen at the first command update.
    if (!noteToolChosen_) {
        // Later updates skip this block, so a tool the user has chosen is not overwritten. Button
        // 4 is one of the note buttons.
        noteToolChosen_ = true;
        T::m_wEditCtrlGroupID = kNoteGroup;
        T::m_wEditPushButtonID = 4;
    }
    // The palette's tool buttons, then the active document's modified flag taken from the engine's.
    if (const auto& refresh = docServices().frame.refreshPaletteTools; refresh && palette_) refresh(*palette_);
    // The engine's flag is the source and is copied on every update, so a flag set only on the
    // document would be overwritten here.
    if (CChildFrame* child = MDIGetActive())
        if (CDravelView* view = child->GetScoreView())
            if (CDravelDoc* doc = view->GetDocument()) doc->SetModifiedFlag(doc->engine().m_bChanged != 0);
    UpdateStatusPanes();
    // The child frames' bars (the rulers) take their idle updates.
    for (QMdiSubWindow* window : mdi_->subWindowList())
        if (auto* child = dynamic_cast<CChildFrame*>(window->widget())) child->OnIdleUpdateCmdUI();
    // The transport's idle updates: the caret follows the play, a recording whose control stopped ends.
    app_.UpdateCommand(ID_PLAY);
    app_.UpdateCommand(ID_STOP);
    // The bars' buttons follow their commands; the hover button, the colour bar and the pen sample follow
    // their update handlers.
    for (CCustomDialogBar* bar : {static_cast<CCustomDialogBar*>(toolBarControls_), static_cast<CCustomDialogBar*>(statusBarControls_)})
        if (bar) bar->UpdateControls();
    app_.UpdateCommand(ID_VIEW_TRANSPORT);
    app_.UpdateCommand(ID_VIEW_COLORBAR_TOGGLE);
    app_.UpdateCommand(ID_PEN_WIDTH_SAMPLE);
    // The font bar shows the active view's text format.
    if (auto* bar = dynamic_cast<CCmdTarget*>(fontBar_)) {
        CCmdUI ui(ID_FONT_BAR);
        bar->OnUpdateCommand(ui);
    }
}

}  // namespace partivona
