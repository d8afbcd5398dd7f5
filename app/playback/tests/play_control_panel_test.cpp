// The playback panel, offscreen, over a fake play control and the fake mixer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "app/playback/dlg_play_control.h"
#include "app/playback/score_sequencer.h"
#include "app/shell/app_context.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/testing/fake_mixer.h"

namespace partivona {
namespace {

// Stands in for the play control and logs each tempo, volume and MIDI-out call as text in calls,
// in the order made. Tests compare the whole log, so an extra, missing or reordered call fails
// them. The queries IsOpen, IsPlaying and GetDevCaps answer from the public flags and leave no
// trace in the log.
class FakeControl : public TransportControl {
public:
    // Device 2 is the number make() hands the panel as its host device, so a query for another
    // device reports closed even while open is true.
    bool IsOpen(int device) override { return open && device == 2; }
    bool IsPlaying() override { return playing; }
    void SetTempoInPlay(int percent) override { calls.push_back("SetTempoInPlay(" + std::to_string(percent) + ")"); }
    void SetChannelVol(int channel, int percent) override {
        calls.push_back("SetChannelVol(" + std::to_string(channel) + "," + std::to_string(percent) + ")");
    }
    void DirectMidiOut(int device, std::int32_t shortMsg, std::span<const std::uint8_t> bytes, int size, int time) override {
        // The cast to unsigned keeps the logged number positive: the volume message has its high
        // bit set, 0x80000008, and is logged as 2147483656 rather than as a negative number.
        std::string text = "DirectMidiOut(" + std::to_string(device) + "," + std::to_string(static_cast<std::uint32_t>(shortMsg)) + ",";
        for (std::uint8_t b : bytes) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", b);
            text += hex;
        }
        calls.push_back(text + "," + std::to_string(size) + "," + std::to_string(time) + ")");
    }
    bool GetDevCaps(int, MIDIOUTCAPS& caps) override {
        // A false return leaves caps untouched, which plays a device whose capabilities can't be
        // read.
        if (!capsReadable) return false;
        caps.wTechnology = technology;
        return true;
    }

    bool open = true;
    bool playing = false;
    bool capsReadable = true;
    WORD technology = MOD_MIDIPORT;
    std::vector<std::string> calls;
};

struct Panel : ::testing::Test {
    FakeControl control;
    // Observes the mixer that the app context owns after SetUp; it dangles once TearDown resets
    // the context.
    platform::testing::FakeMixer* mixer = nullptr;
    std::vector<std::string> frameKeys;
    bool frameHandles = false;
    int changedMarks = 0;
    // Copied out each time the panel asks for its document, so a test may change document.engine
    // after make() and the panel sees it at its next request.
    TransportDocument document;

    void SetUp() override {
        appContext().reset();
        auto owned = std::make_unique<platform::testing::FakeMixer>();
        mixer = owned.get();
        appContext().mixer = std::move(owned);
    }
    void TearDown() override { appContext().reset(); }

    // The callbacks capture the fixture, so the panel must not outlive it; each test holds its
    // panel in a local variable.
    std::unique_ptr<CDlgPlayControl> make() {
        TransportHost host;
        host.control = [this] { return &control; };
        host.device = [] { return 2; };
        host.document = [this](bool) { return document; };
        host.frameKey = [this](QKeyEvent& key) {
            frameKeys.push_back(QKeySequence(key.keyCombination()).toString().toStdString());
            return frameHandles;
        };
        host.markActiveChanged = [this] { ++changedMarks; };
        return std::make_unique<CDlgPlayControl>(std::move(host), nullptr);
    }
    // Plays a finished drag. The value is set while the slider is down, so the panel's reaction to
    // the release is what the tests measure; a plain setValue() moves the slider without a
    // release.
    static void release(QSlider& slider, int position) {
        slider.setSliderDown(true);
        slider.setValue(position);
        slider.setSliderDown(false);  // the release notification
    }
};

TEST_F(Panel, TempoSliderTopBottomResetAndSteps) {
    auto panel = make();
    QSlider& tempo = *panel->slider(CDlgPlayControl::IDC_SLIDER_TEMPO);
    EXPECT_TRUE(tempo.invertedAppearance());
    // The tempo percentage is 150 minus the position: the top, 0, gives 150 % and the bottom, 100,
    // gives 50 %.
    release(tempo, 0);
    release(tempo, 100);
    EXPECT_EQ(panel->tempoText()->text(), "50%");
    panel->button(CDlgPlayControl::IDC_RESET_TEMPO)->click();
    EXPECT_EQ(panel->tempoText()->text(), "100%");
    EXPECT_EQ(tempo.value(), 50);
    // Moves the slider without a release, so no SetTempoInPlay(52) appears in the expected log.
    tempo.setValue(98);
    panel->button(CDlgPlayControl::IDC_TEMPO_DOWN)->click();  // +5 clamps at 100
    EXPECT_EQ(tempo.value(), 100);
    // Up lowers the position by 5, from 100 to 95, which is 150 - 95 = 55 %.
    panel->button(CDlgPlayControl::IDC_TEMPO_UP)->click();
    EXPECT_EQ(panel->tempoText()->text(), "55%");
    EXPECT_EQ(control.calls, (std::vector<std::string>{"SetTempoInPlay(150)", "SetTempoInPlay(50)", "SetTempoInPlay(100)",
                                                       "SetTempoInPlay(50)", "SetTempoInPlay(55)"}));
}

TEST_F(Panel, MuteSetsTheMixerToZeroAndSendsMasterVolumeZeroOnlyToAHardwarePort) {
    for (const WORD technology : {MOD_MIDIPORT, MOD_SWSYNTH}) {
        SCOPED_TRACE(technology);
        control.calls.clear();
        control.technology = technology;
        // The first round leaves the mixer at zero, so the levels are raised again to let the
        // second round show that mute wrote them.
        mixer->volumes = {40000, 40000};
        auto panel = make();
        panel->muteBox()->click();
        EXPECT_EQ(panel->volumePercent(), 0);
        EXPECT_EQ(mixer->volumes, (std::vector<std::uint16_t>{0, 0}));
        EXPECT_EQ(appContext().masterVolume, 0);
        // The bytes are a MIDI master volume message, F0 7F 7F 04 01, then the low and high 7-bit
        // halves of the volume, then F7. Both halves are zero here, and 8 is the byte count.
        const std::vector<std::string> port{"DirectMidiOut(2,2147483656,F07F7F04010000F7,8,0)"};
        EXPECT_EQ(control.calls, technology == MOD_MIDIPORT ? port : std::vector<std::string>{});
    }
}

TEST_F(Panel, TheVolumeSliderSetsMixerAndPortFromItsTop) {
    auto panel = make();
    release(*panel->slider(CDlgPlayControl::IDC_SLIDER_VOLUME), 25);  // 75 %
    // Integer division drops the fraction: 75 x 65535 / 100 is 49151.25 and becomes 49151. The
    // port gets the same 75 % on a scale of 127, 95.25 cut to 95, which is 5F in the message.
    EXPECT_EQ(mixer->volumes.front(), 75 * 65535 / 100);
    EXPECT_EQ(appContext().masterVolume, 49151);
    EXPECT_EQ(control.calls, (std::vector<std::string>{"DirectMidiOut(2,2147483656,F07F7F0401005FF7,8,0)"}));  // 95
}

TEST_F(Panel, AFailingMixerKeepsTheMasterVolumeAndThePortStillHearsIt) {
    mixer->failing = true;
    appContext().masterVolume = 1234;
    auto panel = make();
    release(*panel->slider(CDlgPlayControl::IDC_SLIDER_VOLUME), 0);
    // The stored volume changes only with a successful mixer write, so it stays at 1234 while the
    // port message is still sent.
    EXPECT_EQ(appContext().masterVolume, 1234);
    EXPECT_EQ(control.calls.size(), 1u);
}

TEST_F(Panel, AClosedDeviceOrUnreadableCapabilitiesCallNothing) {
    control.open = false;
    auto panel = make();
    // With the device closed, mute must leave the mixer alone too, not just the port; the writes
    // count below checks that.
    panel->muteBox()->click();
    panel->button(CDlgPlayControl::IDC_RESET_TEMPO)->click();
    panel->UpdateChannelVolumes(1);
    EXPECT_TRUE(control.calls.empty());
    EXPECT_EQ(mixer->writes, 0);
    control.open = true;
    control.capsReadable = false;
    // The device is open now, but its kind is unknown, so neither the mixer nor the port is
    // touched.
    panel->ApplyVolume();
    EXPECT_TRUE(control.calls.empty());
    EXPECT_EQ(mixer->writes, 0);
}

TEST_F(Panel, AnOutsideMixerChangeMovesTheVolumeSliderAtTheNextTick) {
    appContext().masterVolume = 32767;
    auto panel = make();
    QSlider& volume = *panel->slider(CDlgPlayControl::IDC_SLIDER_VOLUME);
    // The percentage is cut to 49 before the subtraction, which is why the slider rests at 51 and
    // not at 50.
    EXPECT_EQ(volume.value(), 51);  // 100 - 32767 x 100 / 65535
    mixer->volumes = {13107, 13107};  // 20 %
    panel->OnTimer();
    EXPECT_EQ(appContext().masterVolume, 13107);
    EXPECT_EQ(volume.value(), 80);
    // No release follows, so the mixer and the stored volume both stay at 13107. The tick finds no
    // difference between them and leaves the slider at 10.
    volume.setValue(10);  // the user's position stays while the mixer does not change
    panel->OnTimer();
    EXPECT_EQ(volume.value(), 10);
    EXPECT_GE(mixer->reads, 2);
}

TEST_F(Panel, UnusedChannelsGetFullVolume) {
    // The engine context is shared by the whole process; it is reset before the document is made
    // and again after the inner block has destroyed the panel and the document.
    quorbel::resetEngineContext();
    {
        CKvDoc doc;
        doc.CreateDocument(2, 1, 1, 4, 4);
        // Only the low four bits name the channel: 0x20 counts as channel 0. Channels 0 and 9 are
        // thus in use, and the other fourteen are expected at 100.
        doc.mainSystem()->GetStaff(0)->m_abyChannel[0] = 0x20;  // port bits over channel 0
        doc.mainSystem()->GetStaff(1)->m_abyChannel[0] = 9;
        document.engine = &doc;
        auto panel = make();
        panel->UpdateChannelVolumes(1);
        std::vector<std::string> expected;
        for (int c = 1; c < 16; ++c)
            if (c != 9) expected.push_back("SetChannelVol(" + std::to_string(c) + ",100)");
        EXPECT_EQ(control.calls, expected);
        control.calls.clear();
        // Without an engine document there are no staves to read channels from, and no channel is
        // touched, rather than all sixteen being set to full.
        document.engine = nullptr;
        panel->UpdateChannelVolumes(1);
        EXPECT_TRUE(control.calls.empty());
    }
    quorbel::resetEngineContext();
}

TEST_F(Panel, KeysGoToTheFrameExceptSpace) {
    auto panel = make();
    // The keys are sent to a child slider, not to the panel, so the test also covers keys pressed
    // while a control inside the panel has the focus.
    QWidget* target = panel->slider(CDlgPlayControl::IDC_SLIDER_VOLUME);
    QKeyEvent ctrlTab(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    QApplication::sendEvent(target, &ctrlTab);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(target, &space);
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(target, &f5);
    EXPECT_EQ(frameKeys, (std::vector<std::string>{"Ctrl+Tab", "F5"}));
}

TEST_F(Panel, TheThirdSliderStepsWithinItsRangeAndCentres) {
    auto panel = make();
    QSlider& third = *panel->slider(CDlgPlayControl::IDC_SLIDER_THIRD);
    // This slider steps by 4: 98 + 4 is held at 100, and one step up from there gives 96. None of
    // its moves reaches the play control.
    third.setValue(98);
    panel->button(CDlgPlayControl::IDC_THIRD_DOWN)->click();
    EXPECT_EQ(third.value(), 100);
    panel->button(CDlgPlayControl::IDC_THIRD_UP)->click();
    EXPECT_EQ(third.value(), 96);
    panel->button(CDlgPlayControl::IDC_THIRD_RESET)->click();
    EXPECT_EQ(third.value(), 50);
    EXPECT_TRUE(control.calls.empty());
}

}  // namespace
}  // namespace partivona
