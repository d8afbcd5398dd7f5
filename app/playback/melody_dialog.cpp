/*
 * Passes the main frame's playback and recording calls on to the play and record controls inside
 * one CDlgVarnelo, and gives the program the factories and callbacks that put them to use. Port
 * numbers are narrowed by port16 on the way in, and recorded or playing measures move down by one
 * on the way out. ports_ is the shared state: opening a device, SetPorts and the device dialog
 * update it, and IsOutputOpen asks about the output it names. InstallProgramPlayback has to fill
 * the services before a melody dialog can be made through them.
 */
#include "app/playback/melody_dialog.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>

#include "app/playback/dlg_play_control.h"
#include "app/playback/midi_settings_dlgs.h"
#include "app/playback/score_sequencer.h"
#include "app/playback/transcription.h"
#include "app/shell/app_context.h"
#include "app/shell/dravel_app.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/engine_seams.h"
#include "app/shell/frame_windows.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_ctrl_tool.h"
#include "platform/com/com_module.h"
#include "platform/com/com_registry.h"

namespace partivona {

namespace {

using S = std::int16_t;

// Clamps before narrowing, because a bare cast could wrap to the number of another device: 65536
// would become 0. Here 40000 gives 32767, and -5 gives -1, the value for no device.
S port16(int port) { return static_cast<S>(std::clamp(port, -1, static_cast<int>(std::numeric_limits<S>::max()))); }

// What the record control keeps of one event beyond its message and position.
constexpr std::size_t kLongBytes = 0;

}  // namespace

// Relies on the member order in the class: ports_ has to exist before CDlgVarnelo receives it, and
// dialog_ before dispatch_ asks it for its play control.
VarneloMelodyDialog::VarneloMelodyDialog(QWidget* frame)
    : dialog_(std::make_unique<CDlgVarnelo>(ports_, frame)), dispatch_(dialog_->m_varlPlay.control()) {}

VarneloMelodyDialog::~VarneloMelodyDialog() {
    // The handler window goes first, so the host no longer holds the frame's handler while the
    // dialog is torn down.
    if (window_) controlHost().RemoveWindow(window_);
    dialog_.reset();  // closes the devices the ports name
}

void VarneloMelodyDialog::SetMainWnd(std::function<void(std::uint32_t)> handler) {
    // A second call replaces the first handler; 0 in window_ means that none has been added yet.
    if (window_) controlHost().RemoveWindow(window_);
    window_ = controlHost().AddWindow(
        [handler = std::move(handler)](std::uint32_t message, std::uintptr_t, std::intptr_t) { handler(message); });
    // The control takes a signed 16-bit number, so just the low 15 bits are passed and the value
    // cannot turn negative. window_ keeps the full id, which RemoveWindow needs later.
    dialog_->m_varlPlay.SetMainWnd(static_cast<S>(window_ & 0x7FFF));
}

bool VarneloMelodyDialog::IsOpen(int port) { return dialog_->m_varlPlay.IsOpen(port16(port)) != 0; }
bool VarneloMelodyDialog::IsPlaying() { return dialog_->m_varlPlay.IsPlaying() != 0; }
void VarneloMelodyDialog::PlayStop() { dialog_->m_varlPlay.PlayStop(); }
void VarneloMelodyDialog::ResetBuffer() { dialog_->m_varlPlay.ResetBuffer(); }
void VarneloMelodyDialog::SetRepeatPlay(bool repeat) { dialog_->m_varlPlay.SetRepeatPlay(repeat ? 1 : 0); }
void VarneloMelodyDialog::EnableTickPlay(bool enable) { dialog_->m_varlPlay.EnableTickPlay(enable ? 1 : 0); }
int VarneloMelodyDialog::GetMidiOutNumDevs() { return dialog_->m_varlPlay.GetMidiOutNumDevs(); }

void VarneloMelodyDialog::StrmDevOpen(int port) {
    // Only a result above 0 makes this the current output; otherwise ports_ keeps the earlier
    // device, and IsOutputOpen goes on asking about that one.
    if (dialog_->m_varlPlay.StrmDevOpen(port16(port)) > 0) ports_.output = port16(port);
}

void VarneloMelodyDialog::DirectMidiOut(int port, std::uint32_t message) {
    dialog_->m_varlPlay.DirectMidiOut(port16(port), static_cast<std::int32_t>(message), {}, 0, 0);
}

int VarneloMelodyDialog::GetMidiInNumDevs() { return dialog_->m_varlRec.GetMidiInNumDevs(); }

void VarneloMelodyDialog::OpenInput(int port) {
    dialog_->m_varlRec.DevOpen(port16(port));
    ports_.input = port16(port);
}

void VarneloMelodyDialog::DeleteRecorded() { dialog_->m_varlRec.DeleteBuffer(-1); }

std::vector<RecordedMidiEvent> VarneloMelodyDialog::DrainRecorded() {
    CVarlRec& rec = dialog_->m_varlRec;
    // The count is taken once, and the same number is used for reading and for the DeleteBuffer
    // call after the loop, so both cover the same events.
    const S count = rec.GetRecordEventNum();
    std::vector<RecordedMidiEvent> events;
    if (count <= 0) return events;
    events.reserve(static_cast<std::size_t>(count));
    std::array<std::uint8_t, 1> longBytes{};
    for (S i = 0; i < count; ++i) {
        std::int32_t message = 0, release = 0, duration = 0;
        S measure = 0, beat = 0, time = 0, delay = 0, type = 0, longSize = 0, reserved = 0;
        // Long data is not requested: the span has length 0, and the one-element array merely
        // gives it a valid address. Of the values filled in, just message, measure and time are
        // kept.
        rec.GetMidiEvent(i, &message, &release, &duration, &measure, &beat, &time, &delay, &type,
                         std::span<std::uint8_t>(longBytes.data(), kLongBytes), &longSize, &reserved);
        // Control measure 0 is the lead-in; entry e of the played measures is control measure e + 1.
        events.push_back(RecordedMidiEvent{message, measure - 1, time});
    }
    rec.DeleteBuffer(count);
    return events;
}

void VarneloMelodyDialog::SetPorts(int output, int input) {
    ports_.output = port16(output);
    ports_.input = port16(input);
}

void VarneloMelodyDialog::RunSettingsDialog(std::uint32_t command, QWidget& parent, int& output, int& input) {
    CDravelApp* app = appContext().app;
    HelpOpener* help = app ? app->helpOpener() : nullptr;
    CVarlPlay& play = dialog_->m_varlPlay;
    if (command == ID_MIDI_DEVICE) {
        // The device dialog works on this local copy and changes it only on OK. After Cancel the
        // caller gets its own numbers back, apart from the clamping in port16.
        MidiPortNumbers ports{port16(output), port16(input)};
        CDlgMidiSet dlg(play, ports, help, &parent);
        dlg.exec();
        output = ports.output;
        input = ports.input;
        ports_.output = ports.output;
    } else if (command == ID_PLAY_SETTINGS) {
        CDlgPlaySet dlg(play, help, &parent);
        dlg.exec();
    } else if (command == ID_RECORD_SETTINGS) {
        CDlgRecordSet dlg(CDlgRecordSet::bundleBitmaps(appContext().resources.get()), help, &parent);
        dlg.exec();
    }
}

bool VarneloMelodyDialog::IsPlaying() const { return dialog_->m_varlPlay.IsPlaying() != 0; }
bool VarneloMelodyDialog::IsOutputOpen() const { return dialog_->m_varlPlay.IsOpen(ports_.output) != 0; }
int VarneloMelodyDialog::PlayingMeasureIndex() const { return dialog_->m_varlPlay.GetPlayingMeasID() - 1; }
int VarneloMelodyDialog::PlayingBeat() const { return dialog_->m_varlPlay.GetPlayingBeatID(); }

// ---- module registration --------------------------------------------------------------------------------------

bool EnsureMidiControlsRegistered(const std::string& modulePath) {
    namespace com = platform::com;
    // A registration whose module has gone (a moved or removed program folder) is made again.
    if (const std::optional<std::string> registered = com::ModuleOfClass(varl::kClsidVarlPlay)) {
        std::error_code error;
        // With the error code, a path that cannot be examined counts as absent instead of
        // throwing, and the registration below is then tried.
        if (std::filesystem::exists(*registered, error)) return true;
    }
    if (modulePath.empty()) return false;
    void* module = com::comContext().LoadModule(modulePath);
    if (!module) return false;
    // The entry point may be null, so it is tested before the call; the result is true only if the
    // module's own registration succeeds.
    auto registerServer = reinterpret_cast<com::DllRegisterServerFn>(com::ComContext::EntryPoint(module, "DllRegisterServer"));
    return registerServer && com::succeeded(registerServer());
}

// ---- the program's services ---------------------------------------------------------------------------------

namespace {

// The recording document as the transcription sees it.
RecordingTarget targetOf(CDravelDoc& doc) {
    CKvDoc& engine = doc.engine();
    // A current voice of 0 or less falls back to voice 1, so the target never carries a voice
    // below 1.
    const int voice = engine.m_CtrlTool.currentVoice_ > 0 ? engine.m_CtrlTool.currentVoice_ : 1;
    const ShapeValues tie = engineOps().tieOptions(engine);
    return RecordingTarget{engine, doc.guessItems(), doc.tieList(), doc.m_nRecordFirstMeas, doc.m_nRecordLastMeas,
                           appContext().recordingStaff, voice, {tie[0], tie[1], tie[2]}};
}

}  // namespace

void InstallProgramPlayback(DocServices& services) {
    appContext().mixer = platform::midi::makeSystemMixer();
    InstallTransportPanel(services);
    // The factories and callbacks capture nothing; what they work on comes from their arguments
    // and the application context at the time of the call.
    services.makeSequencer = [](CDravelDoc&) -> std::unique_ptr<ScoreSequencer> {
        auto sequencer = std::make_unique<playback::ScoreSequencer>();
        sequencer->options().recordingStaff = -1;
        return sequencer;
    };
    services.frame.makeMelodyDialog = [](QWidget& frame) -> std::unique_ptr<MelodyDialog> {
        return std::make_unique<VarneloMelodyDialog>(&frame);
    };
    services.clearRecordedMeasures = [](CDravelDoc& doc, std::int32_t from, std::int32_t to) {
        RecordingTarget target = targetOf(doc);
        ClearRecordedMeasures(target, from, to);
    };
    services.transcribeRecording = [](CDravelDoc& doc) {
        RecordingTarget target = targetOf(doc);
        // The document is marked modified only if the transcription returns true, while the views
        // are refreshed in either case.
        if (TranscribeRecording(target, CKvCtrlTool::m_nRecordNoteKind)) doc.SetModifiedFlag(true);
        doc.UpdateAllViews();
    };
}

}  // namespace partivona
