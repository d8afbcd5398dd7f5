/*
 * Runs the playback panel with its tempo, third and volume sliders, and links it to the main
 * frame. User input goes from the widgets through UpdateData into the members, and from there
 * ApplyVolume and applyTempo send it to the play control, so UpdateData has to come first. In the
 * other direction a timer watches the master volume and moves the volume slider when it changes
 * elsewhere. The panel reaches the program through the callbacks in TransportHost, which
 * InstallTransportPanel fills from the frame.
 */
#include "app/playback/dlg_play_control.h"

#include <algorithm>
#include <array>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "app/playback/melody_dialog.h"
#include "app/playback/score_sequencer.h"
#include "app/shell/app_context.h"
#include "app/shell/dravel_app.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/frame_windows.h"
#include "app/shell/note_names.h"
#include "engine/editing/kv_doc.h"
#include "engine/harmony/rtm_data.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/midi/fluidsynth_backend.h"

namespace partivona {

namespace {

constexpr int kSliderMax = 100;
constexpr int kMiddle = 50;
constexpr int kTempoStep = 5;
// Integer division makes this 4. From the middle at 50, twelve steps up reach 2 and the next is
// clamped to 0.
constexpr int kThirdStep = 100 / 24;
constexpr int kFullVolume = 65535;
constexpr std::int32_t kLongMessage = static_cast<std::int32_t>(0x80000008u);  // a long message of 8 bytes
constexpr int kChannels = 16;

QString idName(int id) { return QStringLiteral("id%1").arg(id); }

// The id in the object name lets a widget be found again with findChild. With position 0 at the
// top, a smaller value means a higher knob, which is why the up buttons pass negative steps.
QSlider* makeSlider(QWidget* parent, int id, int position) {
    auto* s = new QSlider(Qt::Vertical, parent);
    s->setObjectName(idName(id));
    s->setRange(0, kSliderMax);
    s->setInvertedAppearance(true);  // position 0 at the top
    s->setInvertedControls(true);
    s->setPageStep(10);
    s->setValue(position);
    s->setMinimumHeight(120);
    return s;
}

QPushButton* makeButton(QWidget* parent, int id, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(idName(id));
    // Tab can reach the button but a click does not move the focus to it. With auto-default off,
    // Enter in the dialog does not press it.
    b->setFocusPolicy(Qt::TabFocus);
    b->setAutoDefault(false);
    return b;
}

// Maps 0 to 100 percent onto 0 to 65535, rounding down: 50 percent gives 32767.
std::uint16_t masterFromPercent(int percent) { return static_cast<std::uint16_t>(percent * kFullVolume / 100); }

}  // namespace

CDlgPlayControl::CDlgPlayControl(TransportHost host, QWidget* parent) : QDialog(parent), host_(std::move(host)) {
    setObjectName(QStringLiteral("CDlgPlayControl"));
    setWindowTitle(QStringLiteral("Playback"));
    setWindowFlag(Qt::Tool);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    frame_ = new QFrame(this);
    frame_->setObjectName(idName(IDC_FRAME));
    outer->addWidget(frame_);
    auto* grid = new QGridLayout(frame_);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(10);

    grid->addWidget(new QLabel(QStringLiteral("Tempo"), frame_), 0, 0, Qt::AlignHCenter);
    grid->addWidget(new QLabel(frame_), 0, 1, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QStringLiteral("Volume"), frame_), 0, 2, Qt::AlignHCenter);
    tempo_ = makeSlider(frame_, IDC_SLIDER_TEMPO, m_nTempo);
    third_ = makeSlider(frame_, IDC_SLIDER_THIRD, m_nThird);
    volume_ = makeSlider(frame_, IDC_SLIDER_VOLUME, m_nVolume);
    grid->addWidget(tempo_, 1, 0, Qt::AlignHCenter);
    grid->addWidget(third_, 1, 1, Qt::AlignHCenter);
    grid->addWidget(volume_, 1, 2, Qt::AlignHCenter);

    tempoText_ = new QLabel(QStringLiteral("100%"), frame_);
    tempoText_->setObjectName(idName(IDC_TEMPO_TEXT));
    tempoText_->setAlignment(Qt::AlignCenter);
    grid->addWidget(tempoText_, 2, 0);
    mute_ = new QCheckBox(QStringLiteral("Mute"), frame_);
    mute_->setObjectName(idName(IDC_MUTE));
    grid->addWidget(mute_, 2, 2, Qt::AlignHCenter);

    auto* tempoButtons = new QVBoxLayout;
    QPushButton* up = makeButton(frame_, IDC_TEMPO_UP, "\u25B2");
    QPushButton* down = makeButton(frame_, IDC_TEMPO_DOWN, "\u25BC");
    QPushButton* reset = makeButton(frame_, IDC_RESET_TEMPO, "100%");
    for (QPushButton* b : {up, down, reset}) tempoButtons->addWidget(b);
    grid->addLayout(tempoButtons, 3, 0);
    auto* thirdButtons = new QVBoxLayout;
    QPushButton* thirdUp = makeButton(frame_, IDC_THIRD_UP, "\u25B2");
    QPushButton* thirdDown = makeButton(frame_, IDC_THIRD_DOWN, "\u25BC");
    QPushButton* thirdReset = makeButton(frame_, IDC_THIRD_RESET, "Centre");
    for (QPushButton* b : {thirdUp, thirdDown, thirdReset}) thirdButtons->addWidget(b);
    grid->addLayout(thirdButtons, 3, 1);

    connect(reset, &QPushButton::clicked, this, [this] { OnResetTempo(); });
    connect(down, &QPushButton::clicked, this, [this] { stepTempo(kTempoStep); });
    connect(up, &QPushButton::clicked, this, [this] { stepTempo(-kTempoStep); });
    connect(thirdDown, &QPushButton::clicked, this, [this] { stepThird(kThirdStep); });
    connect(thirdUp, &QPushButton::clicked, this, [this] { stepThird(-kThirdStep); });
    connect(thirdReset, &QPushButton::clicked, this, [this] {
        m_nThird = kMiddle;
        third_->setValue(m_nThird);
    });
    // The box must be read first, because ApplyVolume takes the mute state from m_bMute and not
    // from the widget.
    connect(mute_, &QCheckBox::clicked, this, [this] {
        UpdateData();
        ApplyVolume();
    });
    connect(volume_, &QSlider::sliderReleased, this, [this] { sliderReleased(IDC_SLIDER_VOLUME); });
    connect(tempo_, &QSlider::sliderReleased, this, [this] { sliderReleased(IDC_SLIDER_TEMPO); });
    connect(third_, &QSlider::sliderReleased, this, [this] { sliderReleased(IDC_SLIDER_THIRD); });

    // Initialisation: the volume slider from the master volume.
    lastMaster_ = appContext().masterVolume;
    // Replaces the position the volume slider was created with. Setting a value in code does not
    // emit sliderReleased, so this does not write the volume back.
    setVolumeFromMaster();
    refreshTempoText();
    installEventFilter(this);
    // This must follow the creation of the child widgets, since a widget added later would not be
    // filtered. Mouse and wheel events go to the children, so a filter on the dialog alone would
    // miss those they accept.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, [this] { OnTimer(); });
    timer_->start(kTimerMs);
}

CDlgPlayControl::~CDlgPlayControl() = default;

// A callback that was not supplied counts as no control, and below as device -1, so the panel can
// exist without a full host.
TransportControl* CDlgPlayControl::control() const { return host_.control ? host_.control() : nullptr; }
int CDlgPlayControl::device() const { return host_.device ? host_.device() : -1; }

QSlider* CDlgPlayControl::slider(int id) const {
    switch (id) {
    case IDC_SLIDER_TEMPO: return tempo_;
    case IDC_SLIDER_THIRD: return third_;
    case IDC_SLIDER_VOLUME: return volume_;
    default: return nullptr;
    }
}

// Gives null when no button carries that id in its object name.
QPushButton* CDlgPlayControl::button(int id) const { return findChild<QPushButton*>(idName(id)); }

// The slider counts from the top, so position 30 is 70 percent. Mute gives 0 without touching
// m_nVolume, so unmuting brings back the slider's level.
int CDlgPlayControl::volumePercent() const { return m_bMute ? 0 : kSliderMax - m_nVolume; }

void CDlgPlayControl::UpdateData() {
    m_bMute = mute_->isChecked() ? 1 : 0;
    m_nVolume = volume_->value();
    m_nThird = third_->value();
    m_nTempo = tempo_->value();
}

void CDlgPlayControl::refreshTempoText() { tempoText_->setText(QStringLiteral("%1%").arg(tempoPercent())); }

// The tempo is sent only while the output device is open; otherwise the panel just keeps the
// slider's position.
void CDlgPlayControl::applyTempo() {
    TransportControl* c = control();
    if (c && c->IsOpen(device())) c->SetTempoInPlay(tempoPercent());
}

void CDlgPlayControl::OnResetTempo() {
    m_nTempo = kMiddle;
    tempo_->setValue(m_nTempo);
    refreshTempoText();
    applyTempo();
}

void CDlgPlayControl::stepTempo(int delta) {
    // The step starts from the slider itself and not from m_nTempo, so a position not yet copied
    // by UpdateData is respected. From 98 a step of 5 stops at 100.
    m_nTempo = std::clamp(tempo_->value() + delta, 0, kSliderMax);
    tempo_->setValue(m_nTempo);
    refreshTempoText();
    applyTempo();
}

// Only stores and shows the value; unlike a tempo step, it sends nothing to the play control.
void CDlgPlayControl::stepThird(int delta) {
    m_nThird = std::clamp(third_->value() + delta, 0, kSliderMax);
    third_->setValue(m_nThird);
}

void CDlgPlayControl::ApplyVolume() {
    TransportControl* c = control();
    const int dev = device();
    // With no control, a closed device or no device data, nothing is changed, not even the
    // speakers' volume.
    if (!c || !c->IsOpen(dev)) return;
    MIDIOUTCAPS caps;
    if (!c->GetDevCaps(dev, caps)) return;
    const int percent = volumePercent();
    // 1. The speakers' volume; a failing mixer leaves it and the master volume as they were.
    AppContext& ctx = appContext();
    if (ctx.mixer && ctx.mixer->present()) {
        const std::uint16_t value = masterFromPercent(percent);
        if (ctx.mixer->setVolume(value)) {
            ctx.masterVolume = value;
            // Recording the value here stops OnTimer from taking the panel's own change for one
            // made elsewhere. Without it, position 50 would give master 32767, which converts back
            // to position 51, and muting would drag the slider to the bottom.
            lastMaster_ = value;
        }
    }
    // 2. A hardware port hears the universal real-time Master Volume message.
    if (caps.wTechnology == MOD_MIDIPORT) {
        // Scales the percentage to the seven bits of a MIDI data byte: 50 gives 63 and 100 gives
        // 127. The byte goes in as the high part of the volume, with the low part left at 0.
        const auto vv = static_cast<std::uint8_t>(percent * 127 / 100);
        const std::array<std::uint8_t, 8> message{0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, vv, 0xF7};
        c->DirectMidiOut(dev, kLongMessage, message, static_cast<int>(message.size()), 0);
    }
}

// Sets the channels that no staff uses to 100 and leaves the staves' channels alone. It needs an
// open device and a document with an engine; without a main system no channel counts as used, so
// all 16 are set.
void CDlgPlayControl::UpdateChannelVolumes(int direct) {
    TransportControl* c = control();
    if (!c || !c->IsOpen(device()) || !host_.document) return;
    // The host is told whether playback is running because the document that plays need not be the
    // active one.
    const TransportDocument doc = host_.document(c->IsPlaying());
    if (!doc.engine) return;
    std::array<bool, kChannels> used{};
    // The mask keeps the index within the 16 entries. Only the first channel of each staff is
    // counted.
    if (CKvSystem* system = doc.engine->mainSystem())
        for (short s = 0; s < system->GetStaffNum(); ++s)
            if (const CKvStaff* staff = system->GetStaff(s)) used[staff->m_abyChannel[0] & 0x0F] = true;
    const CRtmData* rhythm = doc.sequencer ? doc.sequencer->currentRhythm() : nullptr;
    for (int channel = 0; channel < kChannels; ++channel) {
        if (used[static_cast<std::size_t>(channel)]) continue;
        c->SetChannelVol(channel, 100);
        // The rhythm volumes are sent after the channel has been set to 100, not before, and only
        // when a loaded rhythm and a sequencer exist.
        if (rhythm && rhythm->isLoaded()) doc.sequencer->SendRhythmVolumes(rhythm, 1, 0, direct);
    }
}

void CDlgPlayControl::setVolumeFromMaster() {
    // The inverse of volumePercent without mute: master 65535 puts the knob at 0, the top, and
    // master 0 puts it at 100.
    m_nVolume = kSliderMax - appContext().masterVolume * kSliderMax / kFullVolume;
    volume_->setValue(m_nVolume);
}

void CDlgPlayControl::OnTimer() {
    // busy_ keeps a tick from running inside another tick or inside sliderReleased, where it could
    // move the slider before its value has been applied.
    if (busy_) return;
    busy_ = true;
    ReadMasterVolume();
    const std::uint16_t master = appContext().masterVolume;
    // The slider is moved only when the master volume differs from the last one seen, so an
    // unchanged volume does not disturb a drag in progress.
    if (master != lastMaster_) {
        lastMaster_ = master;
        setVolumeFromMaster();
    }
    busy_ = false;
}

void CDlgPlayControl::sliderReleased(int id) {
    // Remembers whether this call raised the flag, so a call nested in other busy work does not
    // clear it too early.
    const bool outer = !busy_;
    busy_ = true;
    UpdateData();
    if (id == IDC_SLIDER_VOLUME) ApplyVolume();
    if (id == IDC_SLIDER_TEMPO) {
        applyTempo();
        refreshTempoText();
    }
    if (outer) busy_ = false;
}

// Watches the dialog and all its children so that wheel, key and mouse input is handled wherever
// it lands in the panel. Apart from the swallowed keys, events go on to their widgets.
bool CDlgPlayControl::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Wheel:
        // The slider moves first; the values follow after it.
        QTimer::singleShot(0, this, [this] {
            // By now the slider holds its new position. The timer call is bound to the panel, so
            // it is dropped if the panel is destroyed first.
            UpdateData();
            ApplyVolume();
            UpdateChannelVolumes(1);
            applyTempo();
            if (host_.markActiveChanged) host_.markActiveChanged();
            refreshTempoText();
        });
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // A key nobody took goes on to the parents, through this filter again: it is seen once.
        if (key == lastKey_ && key->timestamp() == lastKeyTime_) break;
        // Both the address and the timestamp are kept, because a later key event may be created at
        // the same address.
        lastKey_ = key;
        lastKeyTime_ = key->timestamp();
        // Space is left to the focused widget, so it can press a button or toggle the mute box,
        // and the frame does not see it.
        if (key->key() == Qt::Key_Space) break;
        const bool ctrlTab = key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ControlModifier);
        const bool enter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                           QApplication::focusWidget() != button(IDC_THIRD_RESET);
        // The frame gets the key before the decision below, so its shortcuts work while the panel
        // has the focus. Ctrl+Tab and Enter are swallowed even if the frame has no use for them,
        // except Enter while the centre button has the focus.
        const bool handled = host_.frameKey && host_.frameKey(*key);
        if (handled || ctrlTab || enter) return true;
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // The filter runs before the widget handles the release, so a click on the mute box
            // has not toggled it yet; the clicked connection in the constructor applies that
            // change.
            UpdateData();
            ApplyVolume();
            UpdateChannelVolumes(1);
            applyTempo();
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void CDlgPlayControl::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // One-pixel lines around the frame: white at the top and left, the shadow colour on the right.
    QPainter painter(this);
    // The frame's geometry is in the dialog's coordinates. With the layout margin of 6 the frame
    // starts at (6, 6), so the white lines start at (5, 5), inside the margin.
    const QRect r = frame_->geometry().adjusted(-1, -1, 0, 0);
    painter.setPen(Qt::white);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(palette().color(QPalette::Shadow));
    painter.drawLine(r.topRight(), r.bottomRight());
}

// ---- the program's panel ------------------------------------------------------------------------------------

namespace {

// The play control as the panel uses it, through the frame's melody dialog.
class VarlTransportControl final : public TransportControl {
public:
    explicit VarlTransportControl(CMainFrame& frame) : frame_(frame) {}

    // The play object is looked up again for each call, so the adapter holds no pointer to it.
    // Without one the queries answer false and the commands do nothing.
    bool IsOpen(int device) override { return play() && play()->IsOpen(port(device)) != 0; }
    bool IsPlaying() override { return play() && play()->IsPlaying() != 0; }
    void SetTempoInPlay(int percent) override {
        if (play()) play()->SetTempoInPlay(static_cast<std::int16_t>(percent));
    }
    void SetChannelVol(int channel, int percent) override {
        if (play()) play()->SetChannelVol(static_cast<std::int16_t>(channel), static_cast<std::int16_t>(percent));
    }
    void DirectMidiOut(int device, std::int32_t shortMsg, std::span<const std::uint8_t> longMsg, int size, int time) override {
        if (play())
            play()->DirectMidiOut(port(device), shortMsg, longMsg, static_cast<std::int16_t>(size), static_cast<std::int16_t>(time));
    }
    // The control tells a device by its name: the built-in synthesizer, or a port.
    bool GetDevCaps(int device, MIDIOUTCAPS& caps) override {
        std::array<std::uint8_t, 256> name{};
        // A nonzero result from GetDeviceName is taken as failure, and caps is then left
        // untouched.
        if (!play() || play()->GetDeviceName(port(device), name, static_cast<std::int16_t>(name.size())) != 0) return false;
        caps.szPname = std::string(reinterpret_cast<const char*>(name.data()));
        // Any name other than the built-in synthesizer's counts as a hardware port, which is what
        // makes ApplyVolume send it the Master Volume message.
        caps.wTechnology = caps.szPname == platform::midi::kSynthDeviceName ? MOD_SWSYNTH : MOD_MIDIPORT;
        return true;
    }

private:
    CVarlPlay* play() const {
        // The cast gives null both when the frame has no melody dialog and when m_pPlayCtrl is of
        // another type.
        auto* melody = dynamic_cast<VarneloMelodyDialog*>(frame_.m_pPlayCtrl);
        return melody ? &melody->dialog().m_varlPlay : nullptr;
    }
    // Fits the device number into 16 bits while keeping -1, the value the panel uses when it has
    // no device.
    static std::int16_t port(int device) { return static_cast<std::int16_t>(std::clamp(device, -1, 0x7FFF)); }

    CMainFrame& frame_;
};

TransportDocument transportDocument(CDravelDoc* doc) {
    // The empty result has no engine, which makes UpdateChannelVolumes stop early. A sequencer of
    // another type becomes null and merely leaves out the rhythm.
    if (!doc) return {};
    return {&doc->engine(), dynamic_cast<playback::ScoreSequencer*>(doc->sequencer())};
}

// Finds the panel by the object name set in its constructor, so the two strings must stay the
// same; otherwise the hooks below would silently do nothing.
CDlgPlayControl* framePanel() {
    CDravelApp* app = appContext().app;
    CMainFrame* frame = app ? app->mainFrame() : nullptr;
    return frame ? frame->findChild<CDlgPlayControl*>(QStringLiteral("CDlgPlayControl")) : nullptr;
}

}  // namespace

// Sets three hooks in the frame services: one builds the panel, one prepares it when playback
// starts, and one refreshes the channel volumes.
void InstallTransportPanel(DocServices& services) {
    services.frame.makeTransportPanel = [](QWidget& frameWidget) -> QWidget* {
        auto* frame = dynamic_cast<CMainFrame*>(&frameWidget);
        if (!frame) return nullptr;
        // The adapter is shared with the host.control callback, so it lives as long as the panel
        // that owns the host.
        auto control = std::make_shared<VarlTransportControl>(*frame);
        TransportHost host;
        host.control = [control] { return control.get(); };
        // Read from the frame at each call, so a change of output port takes effect without
        // rebuilding the panel.
        host.device = [frame] { return frame->m_nMidiOutPort; };
        host.document = [frame](bool playing) {
            if (playing) return transportDocument(frame->playingDocument);
            CChildFrame* child = frame->MDIGetActive();
            return transportDocument(child ? child->GetDocument() : nullptr);
        };
        host.frameKey = [frame](QKeyEvent& key) {
            // A key the frame does not know returns false and stays with the panel. A matched one
            // also moves activation and focus back to the frame.
            if (!frame->TranslateAccelerator(key)) return false;
            frame->activateWindow();
            frame->setFocus();
            return true;
        };
        host.markActiveChanged = [frame] {
            // This marks the document of the active child, which may differ from the one being
            // played.
            CChildFrame* child = frame->MDIGetActive();
            if (CDravelDoc* doc = child ? child->GetDocument() : nullptr) doc->engine().m_bChanged = 1;
        };
        // The frame is the parent and deletes the panel, so the raw frame pointer in the callbacks
        // stays valid while the panel lives. The panel starts hidden.
        auto* panel = new CDlgPlayControl(std::move(host), frame);
        panel->hide();
        return panel;
    };
    services.frame.transportPlayStarts = [](CDravelDoc&) {
        if (CDlgPlayControl* panel = framePanel()) {
            // Each start of playback puts the tempo back to the middle position, then sends the
            // panel's volume and the channel volumes. The document argument is not used, as the
            // panel asks its host for one.
            panel->OnResetTempo();
            panel->ApplyVolume();
            panel->UpdateChannelVolumes(1);
        }
    };
    services.frame.updateChannelVolumes = [](CDravelDoc&) {
        if (CDlgPlayControl* panel = framePanel()) panel->UpdateChannelVolumes(1);
    };
}

}  // namespace partivona
