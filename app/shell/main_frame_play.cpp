// The main frame's transport and recording commands, the settings dialogs of playback, the document
// actions of the frame (chord naming, re-recognition, scanning, display switches, the hand-over), the
// play control's window messages and the producer of the recorded events.
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMetaObject>
#include <QProcess>
#include <QUrl>

#include <filesystem>

#include "app/shell/app_context.h"
#include "app/shell/controls/dialog_bars.h"
#include "app/shell/doc_services.h"
#include "app/shell/dravel_app.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/engine_seams.h"
#include "app/shell/frame_windows.h"
#include "app/shell/main_frame_tools.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/bitmap_msg.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "platform/core/ini_profile.h"
#include "platform/core/paths.h"
#include "platform/ui/message_box.h"

namespace partivona {

namespace {

using T = CKvCtrlTool;

// OnPlay and OnRecord write this edit mode straight into the engine document; OnStop leaves it by
// running the select mode command.
constexpr int kPlayingEditMode = 4;
constexpr int kMidiChannels = 16;
constexpr int kMidiKeys = 128;
constexpr std::uint32_t kNoteOffVelocity = 127;
// The two codes that OnPlayControlMessage tells apart; it ignores other codes.
constexpr std::uint32_t kMsgRepeatPlay = 1169;
constexpr std::uint32_t kMsgRecordingEnded = 1170;
constexpr const char* kHandOverMissing = "Velquarton Pro 3 (or Velquarton 3) is not installed.";
constexpr const char* kHandOverSection = "HandOver";
// Tried in this order, each one only when the profile has no "Program1" or "Program2" entry for
// it.
constexpr const char* kHandOverDefaults[] = {"DravelP3V.exe", "Dravel3V.exe"};
constexpr const char* kHomePageSection = "Settings";
constexpr const char* kHomePageKey = "HomePage";


void sayNoOutputDevice() {
    platform::ui::showMessage(kMsgNoMidiOutput, platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
}

// The engine document can play: a current block, not an ossia block, on a page with staves.
bool canPlayScore(const CKvDoc& doc) {
    return doc.m_pCurBlock && !doc.m_pCurBlock->isOssia() && doc.m_pCurPage && !doc.m_pCurPage->IsNoStaffPage();
}

const FrameServices& frameServices() { return docServices().frame; }

}  // namespace

// Asks the control itself instead of the shared m_fPlaying flag. The update handlers compare the
// two to notice that playback ended without a stop command.
bool CMainFrame::ControlPlays() const {
    return m_pPlayCtrl && m_pPlayCtrl->IsOpen(m_nMidiOutPort) && m_pPlayCtrl->IsPlaying();
}

void CMainFrame::enableStatusControls(bool enabled) {
    // The hand-over button and the zoom control of the dialog status bar; the zoom refreshed when on.
    if (statusBarControls_) {
        if (CCustomBmpButton* handOver = statusBarControls_->button(ID_HAND_OVER)) handOver->setEnabled(enabled);
        CCustomZoomCtrl* zoom = statusBarControls_->zoomControl();
        zoom->setEnabled(enabled);
        if (enabled) zoom->UpdateZoom();
    }
    // The optional hook is told as well, even when the frame has no status bar controls of its
    // own.
    if (const auto& enable = frameServices().enableStatusControls) enable(enabled);
}

// ---- creation -----------------------------------------------------------------------------------------------

void CMainFrame::createMelodyDialog() {
    const FrameServices& services = frameServices();
    // melody_ keeps the dialog and m_pPlayCtrl is only a plain pointer to it, so it must not be
    // used after melody_ is reset. Without a factory hook both stay as they were before the call
    // or null, and the transport commands test the pointer before they use it.
    if (services.makeMelodyDialog) melody_ = services.makeMelodyDialog(*this);
    m_pPlayCtrl = melody_.get();
    // The ports are copied before the test for a control, so they are set even when no dialog was
    // made.
    m_nMidiOutPort = app_.settings.m_nMidiPort;
    m_nMidiInPort = app_.settings.m_nMidiInPort;
    if (!m_pPlayCtrl) return;
    // The control posts to the frame; the handler runs on the user-interface thread.
    m_pPlayCtrl->SetMainWnd([this](std::uint32_t message) { OnPlayControlMessage(message); });
    // Port -1 means that no output is chosen. A port that is already open is not opened a second
    // time.
    if (m_nMidiOutPort != -1 && !m_pPlayCtrl->IsOpen(m_nMidiOutPort) && m_pPlayCtrl->GetMidiOutNumDevs() > 0)
        m_pPlayCtrl->StrmDevOpen(m_nMidiOutPort);
    DocServices& shared = appContext().services;
    shared.playControl = m_pPlayCtrl->playControl();
    shared.midiOutputPort = m_nMidiOutPort;
    shared.view.playPosition = m_pPlayCtrl->playPosition();
    // Notes sounded while editing, and their note-offs, go out through the control's direct output.
    if (!shared.frame.playOutput) shared.frame.playOutput = m_pPlayCtrl;
}

// ---- commands ---------------------------------------------------------------------------------------------

void CMainFrame::registerPlayCommands() {
    // Each command gets a handler and mostly an update handler that sets its enabled or checked
    // state. The update handlers of play and stop do more than that: they also notice that the
    // control has stopped, and they reset the transport flags.
    onCommand(ID_PLAY, [this](CommandId) { OnPlay(); });
    onUpdate(ID_PLAY, [this](CCmdUI& ui) { updatePlay(ui); });
    onCommand(ID_STOP, [this](CommandId) { OnStop(); });
    onUpdate(ID_STOP, [this](CCmdUI& ui) { updateStop(ui); });
    onCommand(ID_RECORD, [this](CommandId) { OnRecord(); });
    onUpdate(ID_RECORD, [this](CCmdUI& ui) {
        CKvDoc* doc = EngineOf(ActiveScoreView());
        ui.Enable(MDIGetActive() && doc && canPlayScore(*doc) && !engineOps().IsOssiaSelected(*doc) &&
                  !PlayingOrRecording());
    });
    onCommand(ID_PLAY_TOGGLE, [this](CommandId) {
        // OnRecord sets m_fPlaying too, so the toggle also stops a recording.
        if (T::m_fPlaying) OnStop();
        else OnPlay();
    });
    onCommand(ID_PLAY_FROM_START, [this](CommandId) { OnPlayFromStart(); });
    onUpdate(ID_PLAY_FROM_START, [this](CCmdUI& ui) {
        CKvDoc* doc = EngineOf(ActiveScoreView());
        if (T::m_fRecording || !MDIGetActive() || !doc || !doc->m_pCurBlock || doc->m_pCurBlock->isOssia()) {
            ui.Enable(false);
            return;
        }
        // While the frame's own playback is active the control decides. Otherwise the shared flag
        // does, since playback can be started by others than the frame.
        ui.Enable(m_bPlayActive ? !ControlPlays() : !T::m_fPlaying);
    });
    onCommand(ID_REPEAT_PLAY, [this](CommandId) {
        // Here the flag means repeat play. Besides being passed to the control it is tested again
        // when the repeat message arrives, so switching it off during playback prevents the next
        // restart.
        T::m_fIsMidiPlayBack = T::m_fIsMidiPlayBack ? 0 : 1;
        if (m_pPlayCtrl) m_pPlayCtrl->SetRepeatPlay(T::m_fIsMidiPlayBack != 0);
    });
    onUpdate(ID_REPEAT_PLAY, [](CCmdUI& ui) { ui.SetCheck(T::m_fIsMidiPlayBack ? 1 : 0); });
    onCommand(ID_FRAME_OPTION, [this](CommandId) { m_bOption30809 = m_bOption30809 ? 0 : 1; });
    onUpdate(ID_FRAME_OPTION, [this](CCmdUI& ui) {
        ui.Enable(appContext().pCurScoreView != nullptr && !T::m_fPlaying);
        ui.SetCheck(m_bOption30809 ? 1 : 0);
    });
    onCommand(ID_FOLLOW_PLAY, [](CommandId) { T::m_fIsPlayFollowing = T::m_fIsPlayFollowing ? 0 : 1; });
    onUpdate(ID_FOLLOW_PLAY, [](CCmdUI& ui) { ui.SetCheck(T::m_fIsPlayFollowing ? 1 : 0); });
    onCommand(ID_METRONOME, [this](CommandId) {
        // The flag is the metronome switch. It is passed to the control here, and again by
        // OnRecord and OnStop, so the control follows it after a run as well.
        T::m_fIsMidiPlayPak = T::m_fIsMidiPlayPak ? 0 : 1;
        if (m_pPlayCtrl) m_pPlayCtrl->EnableTickPlay(T::m_fIsMidiPlayPak != 0);
    });
    onUpdate(ID_METRONOME, [](CCmdUI& ui) {
        ui.Enable(!T::m_fPlaying);
        ui.SetCheck(T::m_fIsMidiPlayPak ? 1 : 0);
    });
    onCommand(ID_ALL_NOTES_OFF, [this](CommandId) { OnAllNotesOff(); });
    onUpdate(ID_ALL_NOTES_OFF, [this](CCmdUI& ui) { ui.Enable(MDIGetActive() && !T::m_fPlaying); });

    // Settings dialogs.
    for (CommandId id : {ID_MIDI_DEVICE, ID_RECORD_SETTINGS, ID_PLAY_SETTINGS}) {
        // One handler serves the three dialogs, and the command tells the control which one to
        // run. The ports are handed to the control and the shared services after the dialog
        // returns. Only the device command goes on to attach the active document's sequencer to
        // the port and to store both ports in the settings.
        onCommand(id, [this](CommandId command) {
            if (!m_pPlayCtrl) return;
            m_pPlayCtrl->RunSettingsDialog(command, *this, m_nMidiOutPort, m_nMidiInPort);
            m_pPlayCtrl->SetPorts(m_nMidiOutPort, m_nMidiInPort);
            appContext().services.midiOutputPort = m_nMidiOutPort;
            if (command != ID_MIDI_DEVICE) return;
            if (CChildFrame* child = MDIGetActive(); child && child->GetDocument())
                if (ScoreSequencer* sequencer = child->GetDocument()->sequencer())
                    sequencer->Attach(child->GetDocument()->engine(), m_pPlayCtrl->playControl(), m_nMidiOutPort);
            // createMelodyDialog takes its starting ports from these two settings.
            app_.settings.m_nMidiPort = m_nMidiOutPort;
            app_.settings.m_nMidiInPort = m_nMidiInPort;
        });
        onUpdate(id, [this](CCmdUI& ui) { ui.Enable(m_pPlayCtrl != nullptr); });
    }
    onCommand(ID_DRUM_SETUP, [](CommandId) {
        // The frame services are optional hooks. An empty one makes the command do nothing, and
        // its update handler greys the item by the same test.
        if (const auto& run = frameServices().runDrumSetup) run();
    });
    onUpdate(ID_DRUM_SETUP, [](CCmdUI& ui) { ui.Enable(static_cast<bool>(frameServices().runDrumSetup)); });

    // Document actions.
    onCommand(ID_REMOVE_NOTE_MARKS, [](CommandId) {
        CDravelView* view = appContext().pCurScoreView;
        CKvDoc* doc = EngineOf(view);
        if (!doc) return;
        engineOps().SelNoteDelNoteMark(*doc, doc->m_CtrlTool.currentVoice_);
        view->GetDocument()->UpdateAllViews();
    });
    onUpdate(ID_REMOVE_NOTE_MARKS, [](CCmdUI& ui) {
        CKvDoc* doc = EngineOf(appContext().pCurScoreView);
        // The item needs a selection as well as an engine that offers the operation, because the
        // handler itself checks only for a document.
        ui.Enable(doc && !T::m_fPlaying && engineOps().available(EngineOp::SelNoteDelNoteMark) &&
                  engineOps().IsSelected(*doc));
    });
    onCommand(ID_AUTO_CHORD_NAMING, [this](CommandId) { OnAutoChordNaming(); });
    onUpdate(ID_AUTO_CHORD_NAMING, [this](CCmdUI& ui) {
        if (!MDIGetActive()) {
            ui.Enable(false);
            return;
        }
        const bool plays = ControlPlays();
        if (T::m_fRecording && !plays) T::m_fRecording = 0;
        ui.Enable(static_cast<bool>(frameServices().autoChordNaming) && (m_bPlayActive ? !plays : !T::m_fPlaying));
    });
    // The project's page named in the settings, in the desktop's browser; greyed while no page is named.
    const auto homePage = [this] {
        // The profile is read on each call, so a changed entry takes effect without a restart. The
        // lambda is copied into both handlers because this local is gone once registration ends.
        return platform::IniProfile(app_.profilePath()).getString(kHomePageSection, kHomePageKey, "");
    };
    onCommand(ID_HOME_PAGE, [homePage](CommandId) {
        const std::string url = homePage();
        if (url.empty()) return;
        // A hook, when set, replaces the desktop's browser.
        if (const auto& open = frameServices().openUrl) open(url);
        else QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    });
    onUpdate(ID_HOME_PAGE, [homePage](CCmdUI& ui) { ui.Enable(!homePage().empty()); });
    onCommand(ID_HAND_OVER, [this](CommandId) { OnHandOver(); });
    onUpdate(ID_HAND_OVER, [this](CCmdUI& ui) { ui.Enable(MDIGetActive() != nullptr); });
    onCommand(ID_RERECOGNISE, [this](CommandId) {
        CChildFrame* child = MDIGetActive();
        // The update handler looks only at the hook, so the item can be enabled during playback.
        // The refusal therefore has to be made here.
        if (T::m_fPlaying || !child || !child->GetDocument()) return;
        if (const auto& run = frameServices().reRecognisePages) run(*child);
    });
    onUpdate(ID_RERECOGNISE, [](CCmdUI& ui) { ui.Enable(static_cast<bool>(frameServices().reRecognisePages)); });
    onCommand(ID_SCAN_PAGE, [](CommandId) {
        if (T::m_fPlaying) return;
        if (const auto& scan = frameServices().beginScan) scan();
    });
    onUpdate(ID_SCAN_PAGE, [](CCmdUI& ui) { ui.Enable(static_cast<bool>(frameServices().beginScan)); });
    onCommand(ID_CHOOSE_SCANNER, [](CommandId) {
        if (const auto& choose = frameServices().chooseScanner) choose();
    });
    onUpdate(ID_CHOOSE_SCANNER, [](CCmdUI& ui) { ui.Enable(static_cast<bool>(frameServices().chooseScanner)); });
    onCommand(ID_BITMAP_DISPLAY, [this](CommandId) {
        CChildFrame* child = MDIGetActive();
        if (!child || !child->GetDocument()) return;
        // The mode is reached through free functions and not kept in the view, so the active view
        // has to be told to repaint.
        const int shown = GetBitmapShowMode() ? 0 : 1;
        SetBitmapShowMode(shown);
        if (CDravelView* view = child->GetScoreView()) view->InvalidatePage();
    });
    onUpdate(ID_BITMAP_DISPLAY, [](CCmdUI& ui) { ui.SetCheck(GetBitmapShowMode() ? 1 : 0); });
    onCommand(ID_RHYTHM_DISPLAY, [this](CommandId) {
        T::m_bShowRhythm = T::m_bShowRhythm ? 0 : 1;
        if (CDravelView* view = ActiveScoreView()) view->InvalidatePage();
    });
    onUpdate(ID_RHYTHM_DISPLAY, [](CCmdUI& ui) { ui.SetCheck(T::m_bShowRhythm ? 1 : 0); });
    // The command is accepted and does nothing, yet its update handler enables it while a child
    // window is active.
    onCommand(ID_NO_ACTION_1, [](CommandId) {});
    onUpdate(ID_NO_ACTION_1, [this](CCmdUI& ui) { ui.Enable(MDIGetActive() != nullptr); });
    onCommand(ID_NO_ACTION_2, [](CommandId) {});
    onUpdate(ID_NO_ACTION_3, [this](CCmdUI& ui) { ui.Enable(MDIGetActive() != nullptr); });
}

// ---- play, stop, record -------------------------------------------------------------------------------------

void CMainFrame::OnPlay() {
    // Runs in two ways: as the play command, and as a repeat restart from OnPlayControlMessage
    // with m_bRepeatRestart set. Both are refused while something plays or records.
    if (PlayingOrRecording() || !m_pPlayCtrl) return;
    // Without an output device nothing would sound: say so (a repeat restart has started once already).
    if (!m_pPlayCtrl->IsOpen(m_nMidiOutPort)) {
        if (!m_bRepeatRestart) sayNoOutputDevice();
        return;
    }
    // A restart skips the preparation. It keeps the document and the caret measure of the first
    // start, so that a later stop returns to where the user began and not to the repeat.
    if (!m_bRepeatRestart) {
        CDravelView::HideSymbolGhosts(appContext().pCurScoreView);
        CChildFrame* child = MDIGetActive();
        if (!child) return;
        CDravelView* view = child->GetScoreView();
        if (view) {
            if (ScoreEditController* edit = view->editController()) edit->ClearSelection();
            view->InvalidatePage();
        }
        CDravelDoc* doc = child->GetDocument();
        // Score playback does not start from an ossia selection. The return comes before any
        // transport state is changed, although the selection has been cleared by then.
        if (!doc || engineOps().IsOssiaSelected(doc->engine())) return;
        m_bPlayActive = 1;
        // OnStop writes this measure back, so the caret returns to where it was before playback
        // moved it.
        appContext().playStartCaretMeasure = doc->engine().m_nCurMeas;
        playingDocument = doc;
        // -1 stands for no recording staff and undoes the staff index that an earlier OnRecord may
        // have set.
        if (ScoreSequencer* sequencer = doc->sequencer()) sequencer->SetRecordingStaff(-1);
        if (const auto& start = frameServices().transportPlayStarts) start(*doc);
    }
    if (!playingDocument) return;
    playingDocument->PlayScore(0);
    T::m_fPlaying = 1;
    m_bPlayActive = 1;
    // The mode is written into the document directly, so the edit controller has to be told of the
    // change.
    if (CDravelView* view = appContext().pCurScoreView) {
        if (CKvDoc* doc = EngineOf(view)) doc->m_nEditMode = kPlayingEditMode;
        if (ScoreEditController* edit = view->editController()) edit->OnEditModeChanged();
    }
    // Page navigation in the footer stays off until OnStop switches it on again.
    if (CDravelView* view = ActiveScoreView())
        if (ViewFooter* footer = view->footer()) footer->EnableNavigation(false);
}

// Besides setting the item's state, this refreshes the caret and the status controls and clears
// the transport flags once the control has stopped by itself.
void CMainFrame::updatePlay(CCmdUI& ui) {
    CChildFrame* child = MDIGetActive();
    if (child)
        if (CDravelView* view = child->GetScoreView()) view->UpdateCaret();
    // During a recording play is greyed but the status controls are left alone. They are switched
    // off only when there is no child window.
    if (T::m_fRecording || !child) {
        ui.Enable(false);
        if (!T::m_fRecording) enableStatusControls(false);
        return;
    }
    enableStatusControls(true);
    CKvDoc* doc = EngineOf(child->GetScoreView());
    if (!doc || !canPlayScore(*doc)) {
        ui.Enable(false);
        return;
    }
    const bool plays = ControlPlays();
    ui.Enable(m_bPlayActive ? !plays : !T::m_fPlaying);
    // Without the melody dialog nothing of the frame plays: the flags stay as others set them.
    if (!m_pPlayCtrl) return;
    // When a score plays to its end, m_bPlayActive is still 1 and plays is false. The item was
    // enabled just above; now the flags are cleared and the last line lets go of the document.
    if (!plays) {
        T::m_fPlaying = 0;
        m_bPlayActive = 0;
        // This must come before playingDocument is reset below, because the test needs it.
        if (recordingRun && playingDocument) recordingRun = 0;
    }
    if (!m_bPlayActive) playingDocument = nullptr;
}

// With no playing document, only the control is stopped and its buffer reset. Otherwise the whole
// run is taken down: caret, recorded events, playback, flags and edit mode.
void CMainFrame::OnStop() {
    if (playingDocument)
        if (CDravelView* first = playingDocument->GetScoreView())
            if (ViewFooter* footer = first->footer()) footer->EnableNavigation(true);
    // Sound can come from the control without a document of the frame, so stop still has to reach
    // it.
    if (!playingDocument) {
        if (m_pPlayCtrl) {
            m_pPlayCtrl->PlayStop();
            m_pPlayCtrl->ResetBuffer();
        }
        return;
    }
    m_bPlayActive = 0;
    playingDocument->engine().m_nCurMeas = appContext().playStartCaretMeasure;
    // The last events before the transcription.
    DrainRecordedEvents();
    // Draining needs both playingDocument and recordingRun, so they are cleared only after it.
    CDravelDoc* doc = playingDocument;
    doc->StopPlayback();
    playingDocument = nullptr;
    recordingRun = 0;
    if (m_pPlayCtrl) m_pPlayCtrl->EnableTickPlay(T::m_fIsMidiPlayPak != 0);
    T::m_fPlaying = 0;
    T::m_fRecording = 0;
    // The program changes go out for the document of the current view, which need not be the one
    // that was playing.
    if (CDravelView* view = appContext().pCurScoreView)
        if (CDravelDoc* current = view->GetDocument())
            if (ScoreSequencer* sequencer = current->sequencer()) sequencer->SendProgramChanges(true);
    // Takes the editor out of the playing mode that OnPlay or OnRecord set.
    OnEditMode(ID_EDIT_MODE_SELECT);
    if (CDravelView* view = ActiveScoreView()) view->UpdateCaret();
}

// Works as a poll during a recording. Each update moves the received events into the document, and
// the first one that finds the control stopped ends the run.
void CMainFrame::updateStop(CCmdUI& ui) {
    if (!MDIGetActive()) {
        ui.Enable(false);
        enableStatusControls(false);
        return;
    }
    enableStatusControls(true);
    const bool plays = ControlPlays();
    if (!m_pPlayCtrl) {
        ui.Enable(T::m_fPlaying != 0);
        return;
    }
    DrainRecordedEvents();
    // A recording ends when the control stops (the accompaniment played to its end).
    if (T::m_fRecording == 1 && !plays) OnStop();
    // OnStop has already cleared the flag when it ran just above. In the other cases the flag
    // stays 1 only while the control plays, and any other nonzero value becomes 1.
    T::m_fRecording = plays && T::m_fRecording ? 1 : 0;
    ui.Enable(m_bPlayActive ? plays : T::m_fPlaying != 0);
}

// The checks for devices, document, ossia and staff come before the flags and the document are
// touched, so a refused recording leaves the transport state unchanged.
void CMainFrame::OnRecord() {
    if (PlayingOrRecording() || !m_pPlayCtrl) return;
    // The accompaniment and the count-in play on the output device.
    if (!m_pPlayCtrl->IsOpen(m_nMidiOutPort)) {
        sayNoOutputDevice();
        return;
    }
    CChildFrame* child = MDIGetActive();
    CDravelDoc* doc = child ? child->GetDocument() : nullptr;
    CDravelView* view = child ? child->GetScoreView() : nullptr;
    if (!doc || !view) return;
    CKvDoc& engine = doc->engine();
    if (engineOps().IsOssiaSelected(engine)) return;
    // Without an input device nothing would be recorded: say so and start nothing.
    if (m_nMidiInPort < 0 || m_pPlayCtrl->GetMidiInNumDevs() <= 0) {
        platform::ui::showMessage(kMsgNoMidiInput, platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
        return;
    }
    // -1 means there is no current staff or it has no place in its system. Recording then ends
    // quietly, since the events would have no staff to go to.
    const int staff = engine.m_pCurStaff ? engine.m_pCurStaff->GetIndexInSystem() : -1;
    if (staff == -1) return;
    AppContext& ctx = appContext();
    ctx.recordingStaff = staff;
    // An open in-place edit is closed before the document switches to the playing mode.
    if (ScoreEditController* edit = view->editController()) edit->EndInPlaceEdit();
    // The input is opened by the first recording that gets this far; later ones skip the call.
    if (!inputOpened_) {
        m_pPlayCtrl->OpenInput(m_nMidiInPort);
        inputOpened_ = true;
    }
    // Events still held from before would otherwise be drained into this recording.
    m_pPlayCtrl->DeleteRecorded();
    ctx.playStartCaretMeasure = engine.m_nCurMeas;
    m_pPlayCtrl->EnableTickPlay(T::m_fIsMidiPlayPak != 0);
    appContext().services.playControl = m_pPlayCtrl->playControl();
    // DrainRecordedEvents and the recording-ended message do nothing unless both this and
    // recordingRun are set.
    playingDocument = doc;
    if (ScoreSequencer* sequencer = doc->sequencer()) sequencer->SetRecordingStaff(staff);
    if (const auto& volumes = frameServices().updateChannelVolumes) volumes(*doc);
    T::m_fPlaying = 1;
    T::m_fRecording = 1;
    recordingRun = 1;
    m_bPlayActive = 1;
    view->ResetFollowedMeasure();
    // -1 marks that no measure has been recorded yet. DrainRecordedEvents tests for it and then
    // clears the measure of the first event.
    doc->m_nRecordFirstMeas = -1;
    doc->m_nRecordLastMeas = -1;
    // Items of an earlier recording are dropped, because draining only appends.
    doc->guessItems().clear();
    if (CKvDoc* current = EngineOf(appContext().pCurScoreView)) current->m_nEditMode = kPlayingEditMode;
    engine.ResetBackup();
    // The order is fixed: one channel, then the two keys, then the two velocities.
    const std::array<std::int16_t, 5> ticks{
        T::m_nMidiPlayPakChannel[0], T::m_bMidiPlayPakKey[0], T::m_bMidiPlayPakKey[1],
        T::m_bMidiPlayPakVelocity[0], T::m_bMidiPlayPakVelocity[1]};
    doc->PlayWithTick(ticks);
}

void CMainFrame::OnPlayFromStart() {
    CKvDoc* doc = EngineOf(ActiveScoreView());
    if (!doc) return;
    // m_nCurMeasNo sets the start. It is a different field from m_nCurMeas, which OnPlay saves and
    // OnStop restores.
    doc->m_nCurMeasNo = 1;
    if (T::m_fIsPlayFollowing) engineOps().JumpToMeas(*doc, 1);
    // The play command is queued, so it runs from the event loop after this handler has returned.
    // Qt drops the call if the frame is destroyed before then.
    QMetaObject::invokeMethod(this, [this] { app_.DispatchCommand(ID_PLAY); }, Qt::QueuedConnection);
}

// Handles two messages: one starts a finished score again from measure 1, the other transcribes a
// finished recording. Both are ignored without a playing document, so a message that arrives after
// a stop has no effect.
void CMainFrame::OnPlayControlMessage(std::uint32_t message) {
    if (message == kMsgRepeatPlay) {
        if (!T::m_fIsMidiPlayBack || !playingDocument) return;
        playingDocument->engine().m_nCurMeasNo = 1;
        // The flags are cleared first because OnPlay returns at once while PlayingOrRecording()
        // holds.
        T::m_fPlaying = 0;
        T::m_fRecording = 0;
        // Set only around this call. If it stayed set, the next play command would skip its
        // preparation and the message about a missing output device.
        m_bRepeatRestart = 1;
        OnPlay();
        m_bRepeatRestart = 0;
    } else if (message == kMsgRecordingEnded) {
        if (!playingDocument || !recordingRun) return;
        // The last events must be in the document before it is transcribed. recordingRun is
        // cleared afterwards, so a second message does not transcribe again.
        DrainRecordedEvents();
        if (const auto& transcribe = docServices().transcribeRecording) transcribe(*playingDocument);
        recordingRun = 0;
    }
}

// Sends 16 x 128 = 2048 note-offs. Each message holds the status and channel in the low byte, the
// key in the next and the velocity above it: channel 9 and key 60 give 0x7F3C89.
void CMainFrame::OnAllNotesOff() {
    if (PlayingOrRecording() || !m_pPlayCtrl || !m_pPlayCtrl->IsOpen(m_nMidiOutPort)) return;
    // Every key of every channel, 127 included.
    for (std::uint32_t channel = 0; channel < kMidiChannels; ++channel)
        for (std::uint32_t key = 0; key < kMidiKeys; ++key)
            m_pPlayCtrl->DirectMidiOut(m_nMidiOutPort, (0x80 | channel) | key << 8 | kNoteOffVelocity << 16);
}

void CMainFrame::OnAutoChordNaming() {
    CDravelView* view = appContext().pCurScoreView;
    CDravelDoc* doc = view ? view->GetDocument() : nullptr;
    const auto& naming = frameServices().autoChordNaming;
    if (!doc || !naming) return;
    AppContext& ctx = appContext();
    naming(*doc, ctx.chordNamingVariant);
    // The variant switches between 0 and 1 after each run, so repeating the command names the
    // chords the other way.
    ctx.chordNamingVariant = ctx.chordNamingVariant ? 0 : 1;
    view->InvalidatePage();
}

// Closes the active document and opens its file in another program. The document needs a path
// first, and it must be closed before the program is started.
void CMainFrame::OnHandOver() {
    CChildFrame* child = MDIGetActive();
    CDravelDoc* doc = child ? child->GetDocument() : nullptr;
    if (T::m_fPlaying || !doc) return;
    // The candidates: settings, else the two names in the program folder's parent.
    const platform::IniProfile profile(app_.profilePath());
    // parent_path drops the last path element, so "/opt/suite/bin" gives "/opt/suite". With a
    // trailing separator it would only drop the separator.
    const std::filesystem::path parent = std::filesystem::path(appContext().programFolder).parent_path();
    std::vector<std::string> programs;
    for (int i = 0; i < 2; ++i) {
        const std::string key = "Program" + std::to_string(i + 1);
        std::string program = profile.getString(kHandOverSection, key, "");
        if (program.empty()) program = (parent / kHandOverDefaults[i]).string();
        programs.push_back(program);
    }
    if (doc->GetPathName().empty()) {
        doc->OnFileSave();
        // The path is still empty when the save did not give the document a name. The hand-over
        // then ends with the document open.
        if (doc->GetPathName().empty()) return;
        doc->engine().m_bChanged = 0;
        doc->SetModifiedFlag(false);
    }
    // Copied before closing, because the document may no longer exist when the path is needed
    // below.
    const std::string path = doc->GetPathName();
    m_bChildDestroyed = 0;
    const bool closed = CloseDocument(doc);
    // Either sign is enough: a successful result, or the child window destroyed during the call.
    // The flag is reset beforehand so that an earlier close does not count.
    if (!closed && !m_bChildDestroyed) return;
    // The first program that starts ends the command. The message appears only when neither could
    // be started.
    for (const std::string& program : programs)
        if (QProcess::startDetached(QString::fromStdString(program), {QString::fromStdString(path)})) return;
    platform::ui::showMessageText(kHandOverMissing, platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
}

// ---- the recorded events ------------------------------------------------------------------------------------

void CMainFrame::DrainRecordedEvents() {
    // Moves the events received so far into the document's guess items. It is called at each stop
    // update, at a stop and at the end of a recording, so each call handles only what came in
    // since the last.
    if (!m_pPlayCtrl || !recordingRun || !playingDocument) return;
    std::vector<RecordedMidiEvent> received = m_pPlayCtrl->DrainRecorded();
    if (received.empty()) return;
    CDravelDoc& doc = *playingDocument;
    ScoreSequencer* sequencer = doc.sequencer();
    if (!sequencer) return;
    const auto& clear = docServices().clearRecordedMeasures;
    // Remembers the last index looked up, so the search below runs once for a run of events with
    // the same index and not for every event.
    int checkedIndex = -1;
    bool laterPass = false;
    for (const RecordedMidiEvent& event : received) {
        // playedIndex counts measures in the order they are played, which differs from the score's
        // measure number once a repeat is taken.
        const long measure = sequencer->PlayedMeasure(event.playedIndex);
        if (measure < 1) continue;  // the lead-in
        // A measure played again keeps its first pass.
        if (event.playedIndex != checkedIndex) {
            checkedIndex = event.playedIndex;
            laterPass = false;
            // Looks for the same measure at an earlier index. If measures 1, 2, 1, 2 are played,
            // index 2 is measure 1, already found at index 0, so its events are skipped.
            for (int i = 0; i < event.playedIndex && !laterPass; ++i) laterPass = sequencer->PlayedMeasure(i) == measure;
        }
        if (laterPass) continue;
        const auto m = static_cast<std::int32_t>(measure);
        // Old content is cleared only for a measure outside the recorded range. With a range of 3
        // to 4, an event in 5 clears 5, while one in 4 keeps what is there.
        if (clear && (doc.m_nRecordFirstMeas == -1 || m < doc.m_nRecordFirstMeas || m > doc.m_nRecordLastMeas))
            clear(doc, m, m);
        tagGuessItem item;
        item.message = event.message;
        item.measure = m;
        // A tick before the start of the measure is moved to its start, so -5 becomes 0.
        item.start = std::max<std::int32_t>(event.tick, 0);
        doc.guessItems().push_back(item);
    }
}

}  // namespace partivona
