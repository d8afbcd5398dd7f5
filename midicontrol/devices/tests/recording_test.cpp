// MIDI input recording on fake devices: echo, stamps from the playing position, the one-shot release
// notification, reading and deleting, and input racing the user-interface thread.
#include <atomic>
#include <thread>

#include "midicontrol/devices/tests/device_fixture.h"

using namespace devicetest;
using namespace std::chrono_literals;
using platform::ClockTime;

namespace {

// Reads by index from 0 until GetRecordedEvent returns false. Reading takes nothing out of the
// buffer, so tests can count or delete the same events afterwards.
std::vector<CMidiEvent> recorded() {
    std::vector<CMidiEvent> events;
    CMidiEvent e;
    for (std::int32_t i = 0; plindor::GetRecordedEvent(i, e); ++i) events.push_back(e);
    return events;
}

}  // namespace

TEST_F(Devices, InputIsEchoedStoredAndItsFirstReleaseAfterArmingPosted) {
    ASSERT_EQ(plindor::StrmDevOpen(0), 1);
    ASSERT_EQ(plindor::DevOpen(0), 0);
    plindor::SetOwnerWnd(9);
    plindor::RecordStart();
    // The second 0x90 has velocity 0, which MIDI treats as a release. It follows the real release
    // of key 60, so two releases arrive in a row. 0xFE stands at both ends to show it is dropped
    // wherever it comes.
    const std::vector<std::vector<std::uint8_t>> messages = {
        {0xFE}, {0x90, 60, 100}, {0x80, 60, 64}, {0x90, 62, 0}, {0xB0, 64, 127}, {0xFE}};
    for (const auto& m : messages) input.send(0, m);
    clock.sleepFor(10ms);
    // Packed with the status in the low byte, then the first and second data bytes: 0x90, 60
    // (0x3C), 100 (0x64) gives 0x00643C90.
    const std::vector<MidiShortMsg> kept = {0x00643C90, 0x00403C80, 0x00003E90, 0x007F40B0};
    std::vector<MidiShortMsg> stored;
    for (const CMidiEvent& e : recorded()) {
        stored.push_back(e.m_lShortMsg);
        EXPECT_EQ(e.m_nType, MidiType::Short);
    }
    EXPECT_EQ(stored, kept);
    std::vector<MidiShortMsg> echoed;
    // The sink keeps raw bytes of varying length, so missing data bytes are filled with 0 before
    // packing.
    for (const auto& s : sink.sent()) echoed.push_back(packShortMsg(s.bytes[0], s.bytes.size() > 1 ? s.bytes[1] : 0, s.bytes.size() > 2 ? s.bytes[2] : 0));
    EXPECT_EQ(echoed, kept);  // active sensing is neither stored nor echoed
    // Two releases in a row post once; after RecordReset the next one posts again.
    ASSERT_EQ(host.postsOf(plindor::kWmRecordRelease), 1);
    EXPECT_EQ(host.posts()[0].window, 9u);
    EXPECT_EQ(host.posts()[0].wParam, 0u);
    // The post carries the release of key 60 itself, not the later velocity-0 message for key 62.
    EXPECT_EQ(host.posts()[0].lParam, 0x00403C80);
    // Arms the notification again but keeps the recorded events, so the count below goes on from
    // 4.
    EXPECT_EQ(plindor::RecordReset(), 0);
    const std::uint8_t off[] = {0x80, 61, 0};
    input.send(0, off);
    input.send(0, off);
    clock.sleepFor(10ms);
    EXPECT_EQ(host.postsOf(plindor::kWmRecordRelease), 2);
    // 4 kept events plus both new releases: the one that posts nothing is still stored.
    EXPECT_EQ(plindor::GetRecordEventNum(), 6);
    // Deletes from the oldest end: 6 - 2 leaves 4, and the velocity-0 message for key 62 moves to
    // the front.
    record().DeleteBuffer(2);
    EXPECT_EQ(plindor::GetRecordEventNum(), 4);
    EXPECT_EQ(recorded().front().m_lShortMsg, 0x00003E90u);
    // A count of -1 empties the whole buffer.
    record().DeleteBuffer(-1);
    EXPECT_EQ(plindor::GetRecordEventNum(), 0);
    input.send(0, off);  // DeleteBuffer re-armed
    clock.sleepFor(10ms);
    EXPECT_EQ(host.postsOf(plindor::kWmRecordRelease), 3);

    plindor::RecordStop();
    input.send(0, off);
    clock.sleepFor(10ms);
    // The one event is the release sent before RecordStop; the one sent after it is not stored.
    EXPECT_EQ(plindor::GetRecordEventNum(), 1);
}

TEST_F(Devices, InputStartsAtTheFirstMeasureStartAndIsStampedWithThePlayingPosition) {
    for (std::int32_t m = 0; m < 3; ++m) addMeasure(m, {{0, 0, 0, 240, 60}});
    ASSERT_EQ(plindor::StrmDevOpen(0), 1);
    plindor::SetStrmDevToTrack(-1, 0);
    ASSERT_EQ(plindor::DevOpen(0), 0);
    input.send(0, std::vector<std::uint8_t>{0x90, 50, 1});  // not started yet: lost
    clock.sleepFor(10ms);
    // RecordStart is not called in this test: starting playback is what lets input be recorded.
    plindor::PlayStart();
    // The times must count from the start of playback, so the input is scheduled directly after
    // PlayStart.
    input.play(0, {{500ms, {0x90, 51, 1}}, {2500ms, {0x90, 52, 1}}, {4250ms, {0x90, 53, 1}}});
    ASSERT_TRUE(playToEnd());
    struct Stamp {
        int key;
        std::int32_t meas, tick;
        bool operator==(const Stamp&) const = default;
    };
    // 480 ticks last 500 ms here. Input at 2500 ms is 500 ms past the measure start at 2000 ms,
    // giving tick 480; 4250 ms is 250 ms past the one at 4000 ms, giving 240.
    std::vector<Stamp> stamps;
    for (const CMidiEvent& e : recorded()) stamps.push_back({msgData1(e.m_lShortMsg), e.m_lMeasID, e.m_lTime});
    // Before the second measure start the tick is 0; the measure is the control's playing measure.
    EXPECT_EQ(stamps, (std::vector<Stamp>{{51, 0, 0}, {52, 0, 480}, {53, 1, 240}}));
}

TEST_F(Devices, DevCloseClearsTheOwnerWindowAndTheLastOneClosesTheInput) {
    ASSERT_EQ(plindor::DevOpen(0), 0);
    ASSERT_EQ(plindor::DevOpen(-1), 0);  // the device opened last
    EXPECT_EQ(record().m_pRecordDev->m_nOpenCount, 2);
    plindor::SetOwnerWnd(9);
    plindor::DevClose();
    // The first of the two closes already drops the window, although the device stays open for the
    // remaining user.
    EXPECT_EQ(plindor::plindorContext().ownerWnd, 0u);
    EXPECT_TRUE(record().m_pRecordDev->IsOpen());
    // Two DevOpen calls share a single open port; only the count went up.
    EXPECT_EQ(input.openPorts(), 1);
    plindor::DevClose();
    EXPECT_FALSE(record().m_pRecordDev->IsOpen());
    EXPECT_EQ(record().m_pRecordDev->m_nState, RecordState::Closed);
    EXPECT_EQ(input.openPorts(), 0);
    plindor::DevClose();  // never below 0
    EXPECT_EQ(record().m_pRecordDev->m_nOpenCount, 0);
}

// Real threads on the steady clock: an input thread floods while the user-interface thread reads,
// deletes and closes the output device that input is echoed to.
TEST(RecordingRace, AFloodOfInputIsKeptWholeWhileReadDeletedAndTheOutputClosed) {
    // This test runs without the fixture, so it must clear the shared context itself.
    plindor::resetPlindorContext();
    platform::Clock& clock = platform::steadyClock();
    platform::midi::FakeMidiSink sink(clock);
    platform::midi::FakeMidiInput input(clock);
    {
        platform::midi::MidiLayer layer({&sink, &input}, clock);
        const InstalledLayer installed(layer);
        ASSERT_EQ(plindor::StrmDevOpen(0), 1);
        ASSERT_EQ(plindor::DevOpen(0), 0);
        plindor::RecordStart();

        constexpr int kMessages = 20000;
        // Channel changes fastest, then key, then velocity, so each of the 20000 messages is
        // unique: 2065 gives channel 1, key 1, velocity 2. The velocity starts at 1 because 0
        // would mean a release.
        const auto messageOf = [](int i) {
            return std::vector<std::uint8_t>{static_cast<std::uint8_t>(0x90 | (i % 16)), static_cast<std::uint8_t>((i / 16) % 128),
                                             static_cast<std::uint8_t>(1 + (i / 2048) % 127)};
        };
        std::thread flood([&] {
            for (int i = 0; i < kMessages; ++i) input.send(0, messageOf(i));
        });
        std::vector<MidiShortMsg> seen;
        bool closed = false;
        const auto until = std::chrono::steady_clock::now() + 60s;
        // The time limit turns a lost message into a failed size check below instead of an endless
        // loop.
        while (static_cast<int>(seen.size()) < kMessages && std::chrono::steady_clock::now() < until) {
            // The count is taken once per pass. Input that arrives while these n events are read
            // stays behind them for the next pass.
            const std::int16_t n = plindor::GetRecordEventNum();
            CMidiEvent e;
            for (std::int32_t i = 0; i < n; ++i) {
                ASSERT_TRUE(plindor::GetRecordedEvent(i, e));
                seen.push_back(e.m_lShortMsg);
            }
            // Must remove exactly the n events just read. Asking the buffer for its size again
            // here could delete events that were never read.
            plindor::plindorContext().recordSong().DeleteBuffer(n);
            // Waits until more than 100 events are read, so that some input is echoed before the
            // output closes.
            if (!closed && seen.size() > 100) {
                EXPECT_EQ(plindor::StrmDevClose(0), 1);
                closed = true;
            }
            std::this_thread::yield();
        }
        // The thread uses input and messageOf by reference, so it has to end before this scope
        // does.
        flood.join();
        ASSERT_EQ(static_cast<int>(seen.size()), kMessages);
        // Comparing by position catches reordered and repeated messages as well as lost ones.
        for (int i = 0; i < kMessages; ++i) {
            const auto m = messageOf(i);
            ASSERT_EQ(seen[static_cast<std::size_t>(i)], packShortMsg(m[0], m[1], m[2])) << "message " << i;
        }
        EXPECT_TRUE(closed);
        // Echoes stop with the close (which ends the notes they started).
        std::size_t echoed = 0;
        // The mask removes the channel, as the flood uses all 16.
        for (const auto& sent : sink.sent()) echoed += (sent.bytes[0] & 0xF0) == 0x90;
        EXPECT_GT(echoed, 0u);
        // Only bounds can be checked, because the number of echoes depends on when the close
        // lands.
        EXPECT_LE(echoed, static_cast<std::size_t>(kMessages));
        plindor::DevClose();
    }
}
