// The program's playback: the melody dialog the main frame keeps (the hosted play and record controls as
// the frame, the documents' sequencers and the views use them), and the services that bind the score
// sequencer, the melody dialog and the recording transcription into the running program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/playback/dispatch_play_control.h"
#include "app/playback/dlg_varnelo.h"
#include "app/shell/doc_services.h"
#include "app/shell/view_services.h"

namespace partivona {

class VarneloMelodyDialog final : public MelodyDialog, public PlayPosition {
public:
    explicit VarneloMelodyDialog(QWidget* frame);
    ~VarneloMelodyDialog() override;

    CDlgVarnelo& dialog() { return *dialog_; }

    PlayControl* playControl() override { return &dispatch_; }
    PlayPosition* playPosition() override { return this; }
    void SetMainWnd(std::function<void(std::uint32_t message)> handler) override;
    bool IsOpen(int port) override;
    bool IsPlaying() override;
    void PlayStop() override;
    void ResetBuffer() override;
    void SetRepeatPlay(bool repeat) override;
    void EnableTickPlay(bool enable) override;
    int GetMidiOutNumDevs() override;
    void StrmDevOpen(int port) override;
    void DirectMidiOut(int port, std::uint32_t message) override;
    int GetMidiInNumDevs() override;
    void OpenInput(int port) override;
    void DeleteRecorded() override;
    std::vector<RecordedMidiEvent> DrainRecorded() override;
    void SetPorts(int output, int input) override;
    void RunSettingsDialog(std::uint32_t command, QWidget& parent, int& output, int& input) override;

    // The playing position: index into the sequencer's played measures (the lead-in is -1), beat.
    bool IsPlaying() const override;
    bool IsOutputOpen() const override;
    int PlayingMeasureIndex() const override;
    int PlayingBeat() const override;

private:
    MidiPortNumbers ports_;
    std::unique_ptr<CDlgVarnelo> dialog_;
    DispatchPlayControl dispatch_;
    std::uint32_t window_ = 0;  // the frame's window id for the control's messages
};

// Registers the MIDI control module found at modulePath unless its play control is registered already;
// whether the controls can be made.
bool EnsureMidiControlsRegistered(const std::string& modulePath);

// Fills the program's services: the score sequencer of each document, the melody dialog of the main frame,
// the recording transcription.
void InstallProgramPlayback(DocServices& services);

}  // namespace partivona
