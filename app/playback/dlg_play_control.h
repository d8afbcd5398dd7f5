// CDlgPlayControl (dialog 272): the main frame's playback panel. The user sets the playback volume, mutes
// the output and changes the tempo of the running playback; the panel talks to the play control and to
// the system mixer (the application's, see AppContext::mixer).
//
// The three vertical sliders have position 0 at the top: volume percent = 100 - position (0 when muted),
// tempo percent = 150 - position. The third slider keeps its position in the panel only.
//
// User-interface thread only. A timer reads the master volume every 500 ms; a re-entrancy guard keeps it
// from running while a slider handler runs (a handler may pump messages).
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include <QDialog>

#include "platform/midi/midi_defs.h"

class CKvDoc;
class QCheckBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace partivona {

namespace playback {
class ScoreSequencer;
}

// What the panel uses of the play control (the program's wrapper implements it; tests give their own).
class TransportControl {
public:
    virtual ~TransportControl() = default;
    virtual bool IsOpen(int device) = 0;
    virtual bool IsPlaying() = 0;
    virtual void SetTempoInPlay(int percent) = 0;
    virtual void SetChannelVol(int channel, int percent) = 0;
    virtual void DirectMidiOut(int device, std::int32_t shortMsg, std::span<const std::uint8_t> longMsg, int size,
                               int time) = 0;
    // The device's capabilities; false when they cannot be read.
    virtual bool GetDevCaps(int device, MIDIOUTCAPS& caps) = 0;
};

// A document as the panel's channel volumes see it.
struct TransportDocument {
    CKvDoc* engine = nullptr;
    playback::ScoreSequencer* sequencer = nullptr;  // null: none
};

// The frame's side of the panel; each may be empty.
struct TransportHost {
    std::function<TransportControl*()> control;         // null: no control
    std::function<int()> device;                        // the output device
    // The playing document (playing = true) or the active one; an empty engine when none.
    std::function<TransportDocument(bool playing)> document;
    // The frame's key pass; true when the frame handled the key (it then takes the focus).
    std::function<bool(QKeyEvent& key)> frameKey;
    // Sets the changed flag of the active score's engine document.
    std::function<void()> markActiveChanged;
};

class CDlgPlayControl : public QDialog {
public:
    static constexpr int IDD = 272;
    static constexpr int IDC_FRAME = 1309;
    static constexpr int IDC_SLIDER_TEMPO = 1426;
    static constexpr int IDC_SLIDER_THIRD = 1438;
    static constexpr int IDC_SLIDER_VOLUME = 1415;
    static constexpr int IDC_MUTE = 1274;
    static constexpr int IDC_TEMPO_TEXT = 3122;
    static constexpr int IDC_RESET_TEMPO = 1430;
    static constexpr int IDC_TEMPO_DOWN = 1315;   // tempo slider +5: slower
    static constexpr int IDC_TEMPO_UP = 1305;     // tempo slider -5: faster
    static constexpr int IDC_THIRD_DOWN = 1313;   // third slider + 100/24
    static constexpr int IDC_THIRD_UP = 1311;     // third slider - 100/24
    static constexpr int IDC_THIRD_RESET = 1302;  // third slider back to 50
    static constexpr int kTimerMs = 500;

    CDlgPlayControl(TransportHost host, QWidget* parent);
    ~CDlgPlayControl() override;

    // Command 1430 (also the main frame's play command): tempo slider to 50, "100%", the tempo applied.
    void OnResetTempo();
    // The volume to the mixer and, on a hardware port, as the Master Volume message.
    void ApplyVolume();
    // The channels the document's staves do not use: volume 100 and the accompaniment's volumes.
    void UpdateChannelVolumes(int direct);
    // The timer's work: the master volume read again; the volume slider follows a change.
    void OnTimer();

    int volumePercent() const;
    int tempoPercent() const { return 150 - m_nTempo; }
    // The dialog data: the sliders' positions and the mute box read into the members.
    void UpdateData();

    QSlider* slider(int id) const;
    QCheckBox* muteBox() const { return mute_; }
    QLabel* tempoText() const { return tempoText_; }
    QPushButton* button(int id) const;

    // The dialog data (positions 0..100, 0 at the top).
    int m_bMute = 0;
    int m_nVolume = 50;
    int m_nThird = 50;
    int m_nTempo = 50;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTempo();
    void refreshTempoText();
    void stepTempo(int delta);
    void stepThird(int delta);
    void setVolumeFromMaster();
    void sliderReleased(int id);
    TransportControl* control() const;
    int device() const;

    TransportHost host_;
    QFrame* frame_ = nullptr;
    QSlider* tempo_ = nullptr;
    QSlider* third_ = nullptr;
    QSlider* volume_ = nullptr;
    QCheckBox* mute_ = nullptr;
    QLabel* tempoText_ = nullptr;
    QTimer* timer_ = nullptr;
    bool busy_ = false;                  // a slider handler or the timer runs
    std::uint16_t lastMaster_ = 0;       // the master volume at the last tick
    const QKeyEvent* lastKey_ = nullptr;  // the key last seen by the filter (compared, never read)
    std::uint64_t lastKeyTime_ = 0;
};

// The transport panel of the program's main frame: the frame services that make it (with the frame) and
// that the play and record commands call.
struct DocServices;
void InstallTransportPanel(DocServices& services);

}  // namespace partivona
