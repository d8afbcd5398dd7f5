// The frame timer: the current score view, the pointer's stay on it, the drag-template ghosts and the
// note-offs of notes sounded directly.
#include <QApplication>
#include <QCursor>
#include <QTimerEvent>

#include "app/shell/app_context.h"
#include "app/shell/doc_services.h"
#include "app/shell/dravel_app.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "platform/gdi/dc.h"

namespace partivona {

namespace {

// Moving a template to this point takes its ghost off the page, as both coordinates are negative.
constexpr CPoint kOffPage{-100, -500};
// The ghosts in the order they are moved; the custom-symbol and picture templates stay.
constexpr DragTemplate kGhostOrder[] = {DragTemplate::Note,       DragTemplate::Accidental, DragTemplate::AlongMeas,
                                        DragTemplate::BelongNote, DragTemplate::Text,       DragTemplate::Dynamic,
                                        DragTemplate::ChordSymbol, DragTemplate::RhythmPattern};

constexpr std::uint32_t kEditNoteVelocity = 100;
constexpr std::uint32_t kEditNoteOffVelocity = 64;

// An unset callback counts as not busy.
bool recognitionBusy() {
    const auto& busy = docServices().view.recognitionBusy;
    return busy && busy();
}

}  // namespace

void CDravelView::HideSymbolGhosts(CDravelView* view) {
    if (recognitionBusy()) return;
    // Pages being replaced: skipped (the next tick or command hides them) instead of waiting.
    if (const ManualResetEvent* changing = appContext().changingPage.get(); changing && !changing->isSet()) return;
    // Without a view argument the main frame's active view is used, which lets callers pass null.
    if (!view) {
        CMainFrame* frame = appContext().app ? appContext().app->mainFrame() : nullptr;
        view = frame ? frame->ActiveScoreView() : nullptr;
    }
    if (!view || !view->GetDocument()) return;
    DragTemplates* templates = docServices().frame.dragTemplates;
    if (templates) {
        const std::unique_ptr<CDC> dc = view->GetZoomedDC();
        // Without a device context nothing is moved, and the ledger guides below are left alone
        // too.
        if (!dc) return;
        for (DragTemplate which : kGhostOrder)
            templates->OnMouseMove(which, kOffPage, *dc, view->GetDocument()->engine(), view->zoom());
        // Shown once, after the loop, so that all the ghosts vanish in one step.
        view->ShowWindowImage(view->viewRect());
    }
    if (ScoreEditController* editor = view->editController()) editor->UpdateLedgerGuides(true, CPoint(-1, -1));
}

void CMainFrame::SoundEditedNote(const CKvMsg& note) {
    using T = CKvCtrlTool;
    // Edited notes sound only while the transport is idle, so they do not mix with a running play
    // or recording.
    if (!T::m_fIsEditSound || T::m_fPlaying || T::m_fRecording || note.m_nKind != MsgKind::Note) return;
    FramePlayOutput* output = docServices().frame.playOutput;
    if (!output || (m_pPlayCtrl && !m_pPlayCtrl->IsOpen(m_nMidiOutPort))) return;
    // The channel of the note's voice on its staff (a note may stand in a chord inside a beam group).
    const CKvObject* parent = note.m_pParent;
    // A note in a chord inside a beam group climbs chord, group, measure in two steps, and the
    // third then changes nothing. If no measure is reached, the channel falls back to 0.
    for (int depth = 0; depth < 3; ++depth)
        if (const auto* holder = dynamic_cast<const CKvMsg*>(parent)) parent = holder->m_pParent;
    const auto* meas = dynamic_cast<const CKvMeas*>(parent);
    const CKvStaff* staff = meas ? meas->staff() : nullptr;
    // The voice must be 1 to 8 because voice - 1 indexes the staff's channels; other values use
    // voice 1.
    const int voice = note.m_nVoice >= 1 && note.m_nVoice <= 8 ? note.m_nVoice : 1;
    const std::uint32_t channel = staff ? staff->m_abyChannel[voice - 1] & 0x0Fu : 0u;
    const std::uint32_t key = static_cast<std::uint32_t>(note.GetMidiKey()) & 0x7Fu;
    // A short MIDI message is packed with the status in the low byte, then key and velocity.
    // Channel 2 and key 60 give 0x643C92.
    output->DirectMidiOut(m_nMidiOutPort, (0x90u | channel) | key << 8 | kEditNoteVelocity << 16);
    // The matching note-off is queued rather than sent, and SendDueNoteOffs sends it on a later
    // timer tick. It must carry the same channel and key, here 0x403C82, or the note would go on
    // sounding.
    AddNoteEvent((0x80u | channel) | key << 8 | kEditNoteOffVelocity << 16, static_cast<std::int32_t>(note.m_wType & 0xFF));
}

void CMainFrame::SendDueNoteOffs() {
    FramePlayOutput* output = docServices().frame.playOutput;
    const int port = m_nMidiOutPort;
    // Due events are handed over even without an output; their messages are then dropped.
    noteEvents_->SendDueNoteOffs([output, port](std::uint32_t message) {
        if (output) output->DirectMidiOut(port, message);
    });
}

bool CMainFrame::OnTimer(int timerId) {
    // False keeps timerEvent from passing the event on to QMainWindow, so a tick during
    // recognition has no effect at all.
    if (recognitionBusy()) return false;
    if (timerId == timerId_ || timerId == kFrameTimerId) {
        AppContext& ctx = appContext();
        QWidget* under = widgetUnderPointer ? widgetUnderPointer() : QApplication::widgetAt(QCursor::pos());
        // Cleared on each handled tick and set again only by the main window, so other code
        // reading it must expect null.
        ctx.pCurScoreView = nullptr;
        const bool mainWindow = ctx.app && ctx.app->mainFrame() == this;
        if (mainWindow) {
            ctx.pCurScoreView = ActiveScoreView();
            CDravelView* view = ctx.pCurScoreView;
            const bool onView = view && under && (under == view || view->isAncestorOf(under));
            // A child widget of the view counts as the view itself. With no view at all the ticks
            // go on counting as well, since there are no ghosts to hide.
            if (onView || !view) {
                // The count stops at its maximum, so a pointer resting for long cannot overflow
                // it.
                if (ctx.nCursorInViewTicks < kCursorInViewTicksMax) ++ctx.nCursorInViewTicks;
            } else {
                CDravelView::HideSymbolGhosts(view);
            }
            SendDueNoteOffs();
        }
    }
    ++defaultTimerHandlings_;
    return true;
}

void CMainFrame::timerEvent(QTimerEvent* event) {
    if (OnTimer(event->timerId())) QMainWindow::timerEvent(event);
}

}  // namespace partivona
