// The devices over real MIDI systems: RtMidi ports on a JACK dummy server that the test starts and stops
// (skipped without jackd), and a machine without ALSA sequencer and JACK server (skipped with an ALSA
// sequencer).
#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>

#include <chrono>
#include <string>
#include <thread>

#include "midicontrol/devices/record_midi_dev.h"
#include "midicontrol/devices/tests/device_fixture.h"
#include "midicontrol/devices/stream_playback.h"
#include "midicontrol/song/score.h"
#include "platform/midi/fluidsynth_backend.h"
#include "platform/midi/jack_probe.h"
#include "platform/midi/midi_layer.h"
#include "platform/midi/rtmidi_backend.h"
#include "platform/testing/jack_server.h"
#include "platform/ui/message_box.h"

using namespace std::chrono_literals;
using platform::midi::MidiLayer;
using platform::midi::RtMidiBackend;
using platform::midi::RtMidiSystem;

namespace {

// The longest a wait for a result lasts, in real time since JACK runs on it. The loops leave as
// soon as the result is there, so a larger value slows only a failing run.
constexpr std::chrono::milliseconds kWait = 5s;

// Finds an output device by a part of its name and gives the first match, since the listed name of
// a port need not equal the client name the test chose. The -1 for no match is what the ASSERT_GE
// checks below catch before the number is used.
int outputNamed(const MidiLayer& layer, const std::string& part) {
    for (UINT i = 0; i < layer.midiOutGetNumDevs(); ++i) {
        MIDIOUTCAPS caps;
        // A device whose capabilities cannot be read is passed over rather than ending the search.
        if (layer.midiOutGetDevCaps(i, caps) == MMSYSERR_NOERROR && caps.szPname.find(part) != std::string::npos)
            return static_cast<int>(i);
    }
    return -1;
}

// The same search over the inputs, which are numbered separately from the outputs.
int inputNamed(const MidiLayer& layer, const std::string& part) {
    for (UINT i = 0; i < layer.midiInGetNumDevs(); ++i) {
        MIDIINCAPS caps;
        if (layer.midiInGetDevCaps(i, caps) == MMSYSERR_NOERROR && caps.szPname.find(part) != std::string::npos)
            return static_cast<int>(i);
    }
    return -1;
}

// The message that probes a connection until it carries (all notes off on channel 1); probes still on
// their way when the test goes on are passed over, however late they come.
const std::vector<unsigned char> kProbe = {0xB0, 123, 0};

// Polls the port until count messages have come or the wait is over, so the result may be shorter
// and callers check its size. A probe is dropped without counting toward count, unless probes is
// set.
std::vector<std::vector<unsigned char>> receive(RtMidiIn& port, std::size_t count,
                                                std::chrono::milliseconds wait = kWait, bool probes = false) {
    std::vector<std::vector<unsigned char>> got;
    const auto until = std::chrono::steady_clock::now() + wait;
    while (got.size() < count && std::chrono::steady_clock::now() < until) {
        std::vector<unsigned char> message;
        // getMessage does not block and leaves the vector empty when nothing has arrived. The loop
        // sleeps only then, so a backlog is drained without pauses.
        port.getMessage(&message);
        if (message.empty())
            std::this_thread::sleep_for(2ms);
        else if (probes || message != kProbe)
            got.push_back(message);
    }
    return got;
}

// The recorded events that are no probes.
std::vector<MidiShortMsg> recordedNotes() {
    // Reads the record from index 0 on each call until GetRecordedEvent reports no more, so it can
    // be polled while events are still coming in.
    std::vector<MidiShortMsg> notes;
    CMidiEvent e;
    for (std::int32_t i = 0; plindor::GetRecordedEvent(i, e); ++i)
        if (e.m_lShortMsg != packShortMsg(kProbe[0], kProbe[1], kProbe[2])) notes.push_back(e.m_lShortMsg);
    return notes;
}

}  // namespace

// Runs both directions over one server. Each direction first probes its connection, because a note
// sent before the connection carries would be lost and the exact comparisons would fail.
TEST(JackDummy, NotesFromAPortAreRecordedInOrderAndNotesPlayedReachAPort) {
    if (!platform::testing::JackServer::installed()) GTEST_SKIP() << "jackd is not installed";
    plindor::resetPlindorContext();
    platform::ui::RecordingMessagePresenter presenter;
    platform::ui::uiContext().presenter = &presenter;
    {
        // Declared first in the block and so destroyed last: the installed layer, the backends and
        // the test's ports all go while the server still runs.
        platform::testing::JackServer server;
        ASSERT_TRUE(server.start("devices")) << "the JACK dummy server did not answer";
        // The test's own ports: one that plays into our input, one that hears our output.
        RtMidiOut keys(RtMidi::UNIX_JACK, "partivona-test-keys");
        // A virtual port is one that other clients can connect to. The test's output port
        // therefore shows up among the layer's inputs, and its input port among the outputs.
        keys.openVirtualPort("out");
        RtMidiIn ear(RtMidi::UNIX_JACK, "partivona-test-ear");
        ear.openVirtualPort("in");

        RtMidiBackend jack(RtMidiSystem::Jack);
        platform::midi::FluidSynthBackend synth({});
        // Without a sound font the driver name stays empty; with one, the synthesizer must have
        // chosen the running JACK server.
        EXPECT_EQ(synth.audioDriver(), platform::midi::findSoundFont({}).empty() ? "" : "jack");
        MidiLayer layer({&synth, &jack});
        const devicetest::InstalledLayer installed(layer);
        const int in = inputNamed(layer, "partivona-test-keys");
        const int out = outputNamed(layer, "partivona-test-ear");
        ASSERT_GE(in, 0);
        ASSERT_GE(out, 0);
        // The built-in synthesizer comes first, then the ports.
        MIDIOUTCAPS first;
        ASSERT_EQ(layer.midiOutGetDevCaps(0, first), MMSYSERR_NOERROR);
        // The synthesizer offers an output only on some machines. Where it does, it takes number
        // 0, so the test's port must be at 1 or above.
        if (synth.outputCount() == 1) {
            EXPECT_EQ(first.szPname, platform::midi::kSynthDeviceName);
            EXPECT_EQ(first.wTechnology, MOD_SWSYNTH);
            EXPECT_GE(out, 1);
        }

        // Recording: four notes, in order.
        ASSERT_EQ(plindor::DevOpen(static_cast<std::int16_t>(in)), 0);
        ASSERT_TRUE(plindor::plindorContext().recordSong().m_pRecordDev->IsOpen());
        // Recording starts before the probing, because a probe that turns up in the record is the
        // sign that the connection carries.
        plindor::RecordStart();
        // A connection takes effect within a period or so: probe until it carries.
        for (const auto until = std::chrono::steady_clock::now() + kWait;
             plindor::GetRecordEventNum() == 0 && std::chrono::steady_clock::now() < until;) {
            keys.sendMessage(&kProbe);
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_GT(plindor::GetRecordEventNum(), 0);
        const std::vector<std::vector<unsigned char>> notes = {
            {0x90, 60, 100}, {0x80, 60, 0}, {0x90, 64, 90}, {0x80, 64, 0}};
        for (const auto& n : notes) keys.sendMessage(&n);
        std::vector<MidiShortMsg> expected;
        for (const auto& n : notes) expected.push_back(packShortMsg(n[0], n[1], n[2]));
        // Waits on the count without probes: late ones may still be recorded between or after the
        // notes and must not end the wait early.
        for (const auto until = std::chrono::steady_clock::now() + kWait;
             recordedNotes().size() < notes.size() && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(5ms);
        EXPECT_EQ(recordedNotes(), expected);
        plindor::DevClose();

        // Output: messages at once, then a played measure.
        ASSERT_EQ(plindor::StrmDevOpen(static_cast<std::int16_t>(out)), 1);
        std::vector<std::vector<unsigned char>> probed;
        for (const auto until = std::chrono::steady_clock::now() + kWait;
             probed.empty() && std::chrono::steady_clock::now() < until;) {
            // The probe goes out through the module itself and is looked for with probes set, 20
            // ms per try, since receive would otherwise drop it.
            plindor::DirectMidiOut(static_cast<std::int16_t>(out), packShortMsg(kProbe[0], kProbe[1], kProbe[2]), {}, 0);
            probed = receive(ear, 1, 20ms, true);
        }
        ASSERT_FALSE(probed.empty());
        // Channel 3 gives the status bytes 0x93 and 0x83 expected below. These two are sent before
        // PlayStart, so they must be heard ahead of the measure.
        plindor::DirectMidiOut(static_cast<std::int16_t>(out), noteOnMsg(3, 70, 80), {}, 0);
        plindor::DirectMidiOut(static_cast<std::int16_t>(out), noteOffMsg(3, 70, 0), {}, 0);
        CScore& play = plindor::plindorContext().playSong();
        CScore& staging = plindor::plindorContext().stagingSong();
        // A short measure, 240 ticks, with one note of 60 ticks on channel 1, so the real-time
        // wait is brief.
        play.SetPlayTimeToMeas(0, 240);
        staging.SelectMeas(0);
        staging.AddNoteOn(0, 1, 0, 0, 72, 100, 60);
        staging.AddNoteOff(0, 1, 60, 72, 0);
        play.OneMeasToScore(staging, 0);
        play.AddPlayOrder(0);
        // The -1 assigns all tracks to the device.
        plindor::SetStrmDevToTrack(-1, static_cast<std::int16_t>(out));
        plindor::PlayStart();
        const auto heard = receive(ear, 4);
        ASSERT_EQ(heard.size(), 4u);
        EXPECT_EQ(heard[0], (std::vector<unsigned char>{0x93, 70, 80}));
        EXPECT_EQ(heard[1], (std::vector<unsigned char>{0x83, 70, 0}));
        // Velocity 100 times 127/128 is 99.2, cut to 99.
        EXPECT_EQ(heard[2], (std::vector<unsigned char>{0x91, 72, 99}));  // track volume 127
        EXPECT_EQ(heard[3], (std::vector<unsigned char>{0x81, 72, 0}));
    }
    // The presenter is a local of this test, so the context must let go of it before it is
    // destroyed. The boxes it recorded can still be read.
    platform::ui::uiContext().reset();
    // An error box raised anywhere above, closing included, fails the test with its caption and
    // text.
    for (const auto& m : presenter.shown) ADD_FAILURE() << m.caption << ": " << m.text;
}

TEST(NoMidiSystem, WithoutAlsaSequencerOrJackServerThereIsNoPortAndStrmDevOpenFails) {
    if (platform::midi::alsaSequencerPresent()) GTEST_SKIP() << "this machine has an ALSA sequencer";
    // The process number makes a server name that no running server is expected to have. The
    // environment is set before the backends are built, since they look for a server from then on.
    const std::string absent = "partivona-absent-" + std::to_string(::getpid());
    ::setenv("JACK_DEFAULT_SERVER", absent.c_str(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    // Confirms the premise: if a server did answer, the counts of 0 below would mean nothing.
    ASSERT_FALSE(platform::midi::jackServerAnswers());
    plindor::resetPlindorContext();
    platform::ui::RecordingMessagePresenter presenter;
    platform::ui::uiContext().presenter = &presenter;
    {
        RtMidiBackend alsa(RtMidiSystem::Alsa);
        RtMidiBackend jack(RtMidiSystem::Jack);
        platform::midi::FluidSynthBackend synth({});
        EXPECT_NE(synth.audioDriver(), "jack");
        // The synthesizer is left out of the layer, because with a sound font on the machine it
        // would add an output and the count would not be 0.
        MidiLayer layer({&alsa, &jack});
        EXPECT_EQ(layer.midiOutGetNumDevs(), 0u);
        EXPECT_EQ(layer.midiInGetNumDevs(), 0u);
        const devicetest::InstalledLayer installed(layer);
        EXPECT_EQ(plindor::StrmDevOpen(0), -1);
        // The result is 0 here too; that the input is not open shows in the device's state.
        EXPECT_EQ(plindor::DevOpen(0), 0);
        EXPECT_FALSE(plindor::plindorContext().recordSong().m_pRecordDev->IsOpen());
    }
    platform::ui::uiContext().reset();
    // Having no device at all is an ordinary state of a machine, so neither opening may raise a
    // box.
    EXPECT_TRUE(presenter.shown.empty());
    ::unsetenv("JACK_DEFAULT_SERVER");
}
