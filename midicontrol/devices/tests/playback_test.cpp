// Stream playback of the play song on fake devices and the manual clock: the cases of the stream output,
// a generated song against its tempo map, the mends, and the error box.
#include <cmath>
#include <random>
#include <string>

#include "midicontrol/devices/device_error.h"
#include "midicontrol/devices/tests/device_fixture.h"
#include "platform/midi/stream_event.h"

using namespace devicetest;
using namespace std::chrono_literals;
using platform::ClockTime;

namespace {

// In microseconds, the unit of ClockTime and of Heard::micros.
constexpr std::int64_t kSecond = 1000000;

// The play song's device 0 open with every track on it.
void openDevice(Devices&, std::int16_t device = 0) {
    // The result 1 stands for a first opening; a further opening of the same device gives 0.
    ASSERT_EQ(plindor::StrmDevOpen(device), 1);
    plindor::SetStrmDevToTrack(-1, device);
}

// This and the next two helpers take one column out of the heard messages, so that a single
// comparison checks number, order and values together.
std::vector<std::int64_t> times(const std::vector<Devices::Heard>& heard) {
    std::vector<std::int64_t> out;
    for (const auto& h : heard) out.push_back(h.micros);
    return out;
}

// The key for a note message, the controller number for 0xB0.
std::vector<int> data1(const std::vector<Devices::Heard>& heard) {
    std::vector<int> out;
    for (const auto& h : heard) out.push_back(h.data1);
    return out;
}

// The velocity for a note message, the controller's value for 0xB0.
std::vector<int> data2(const std::vector<Devices::Heard>& heard) {
    std::vector<int> out;
    for (const auto& h : heard) out.push_back(h.data2);
    return out;
}

// One case of the table. The body gets the fixture as an argument, so a plain lambda can use its
// clock, sink and songs; an ASSERT inside it leaves the lambda.
struct PlaybackCase {
    const char* name;
    std::function<void(Devices&)> run;
};

// At the default tempo of 500000 microseconds a quarter and 480 ticks a quarter, 960 ticks pass in
// a second and a 4/4 measure of 1920 ticks lasts 2 s. The expected times below follow from this.
const PlaybackCase kCases[] = {
    {"PlayOrderQueuesMeasureZeroThenEachEntryThenTheEnd",
     [](Devices& t) {
         // Measure 0 is staged but not listed, so the play order is 1, 2, 3. Measure m holds the
         // single key 60 + m, which tells which measures were heard.
         for (std::int32_t m = 0; m < 4; ++m) t.addMeasure(m, {{0, 0, 240, 240, static_cast<std::int16_t>(60 + m)}}, 4, 4, 1920, {}, m > 0);
         // With repeat on, the end of the song posts kWmPlayEnd to the main window; the next case
         // shows that nothing is posted without it.
         plindor::SetRepeatPlay(1);
         plindor::SetMainWnd(7);
         openDevice(t);
         const ClockTime start = t.clock.now();
         plindor::PlayStart();
         EXPECT_TRUE(plindor::IsPlaying());
         t.clock.sleepFor(4600ms);  // measure 2, beat 1
         EXPECT_EQ(plindor::GetPlayingMeasID(), 1);
         // 4416 ticks are two measures of 1920 and 576 more; 576 / 480 gives beat 1. The 1 above
         // equals the place of measure 2 in the order 1, 2, 3, counted from 0.
         EXPECT_EQ(plindor::GetPlayingBeatID(), 1);
         EXPECT_EQ(plindor::GetPlayingTime(), 4416);  // 4.6 s at 960 ticks a second
         // Measure 0 plays first and counts as a measure start: with three entries the fourth start,
         // measure 3's, ends the song (the sequencer's play order begins with measure 0 itself).
         t.clock.sleepFor(1401ms);  // just after 6 s
         EXPECT_FALSE(plindor::IsPlaying());
         const auto ons = t.heard(start, 0x90);
         EXPECT_EQ(data1(ons), (std::vector<int>{60, 61, 62}));
         // Each note lies at tick 240 of its measure, 250 ms after the measure's start. Key 63 is
         // missing because playback ends at the start of measure 3.
         EXPECT_EQ(times(ons), (std::vector<std::int64_t>{250000, 2 * kSecond + 250000, 4 * kSecond + 250000}));
         EXPECT_EQ(t.host.postsOf(plindor::kWmPlayEnd), 1);
         EXPECT_EQ(t.host.posts().at(0).window, 7u);
         // Lets another 5 s pass to show that the end is posted once and not again.
         t.clock.sleepFor(5s);
         EXPECT_EQ(t.host.postsOf(plindor::kWmPlayEnd), 1);
         EXPECT_EQ(t.soundingNotes(), 0);
     }},
    {"TheEndIsFoundOnTheStreamThreadAndStopsAtOnce",
     [](Devices& t) {
         t.addMeasure(0, {{0, 0, 0, 480, 60}, {0, 0, 960, 960, 62}});
         openDevice(t);
         const ClockTime start = t.clock.now();
         plindor::PlayStart();
         while (plindor::IsPlaying() && t.clock.now() - start < 10s) t.clock.sleepFor(1ms);
         // The last event is the note off at tick 1920: 2 s. A stop waiting for its own thread would
         // have ended 2 s later.
         EXPECT_GE(t.clock.now() - start, ClockTime{2 * kSecond});
         // The 1000 microseconds allowed are one step of the polling loop above.
         EXPECT_LE(t.clock.now() - start, ClockTime{2 * kSecond + 1000});
         EXPECT_EQ(t.host.postsOf(plindor::kWmPlayEnd), 0);  // not repeating
     }},
    {"PlayStopWaits2000MsForADriverThatKeepsItsBuffers",
     [](Devices& t) {
         for (std::int32_t m = 0; m < 4; ++m) t.addMeasure(m, {{0, 0, 0, 480, 60}});
         openDevice(t);
         // The fake driver now holds on to what it is given, so the wait in PlayStop cannot end
         // early and must run its full time.
         t.sink.keepBuffers(true);
         plindor::PlayStart();
         t.clock.sleepFor(100ms);
         const ClockTime before = t.clock.now();
         plindor::PlayStop();
         // The manual clock moves only by sleeping, so the wait can be compared exactly. 2000
         // pumps in 2000 ms mean one window message is let through for each millisecond waited.
         EXPECT_EQ(t.clock.now() - before, ClockTime{2000 * 1000});
         EXPECT_EQ(t.host.pumps, 2000);
         EXPECT_FALSE(plindor::IsPlaying());
         // Close while the driver holds buffers: pending until the last one comes back.
         EXPECT_EQ(plindor::StrmDevClose(0), 0);
         // The device already counts as closed for the caller while the port underneath is still
         // open, because the layer cannot close a stream whose buffers are out.
         EXPECT_EQ(plindor::IsOpen(0), 0);
         EXPECT_EQ(t.sink.openPorts(), 1);
         t.sink.keepBuffers(false);
         // The device object stays in the list while its close is pending, so its stream handle
         // can still be read.
         platform::midi::HMIDISTRM stream = t.play().m_strmDevs.front()->m_hStrm;
         t.layer.midiOutReset(stream);  // the driver hands them back at last
         // The port closes when the last buffer comes back, which takes a turn of the stream's
         // thread; this sleep gives it one.
         t.clock.sleepFor(10ms);
         EXPECT_EQ(t.sink.openPorts(), 0);
         // Once the pending close is finished, opening the device counts as a first opening again.
         EXPECT_EQ(plindor::StrmDevOpen(0), 1);
     }},
    {"OpeningTwiceCountsAndClosingReleasesOneAtATime",
     [](Devices& t) {
         EXPECT_EQ(plindor::StrmDevOpen(0), 1);
         EXPECT_EQ(plindor::StrmDevOpen(0), 0);
         EXPECT_EQ(t.play().m_strmDevs.front()->m_nOpenCount, 2);
         // Closing gives 0 while an opening remains, 1 when the last one is released and -1 when
         // the device was not open. In the case above 0 also stands for a close still pending.
         EXPECT_EQ(plindor::StrmDevClose(0), 0);
         EXPECT_EQ(plindor::IsOpen(0), 1);
         EXPECT_EQ(plindor::StrmDevClose(0), 1);
         EXPECT_EQ(plindor::IsOpen(0), 0);
         EXPECT_EQ(plindor::StrmDevClose(0), -1);
         // With no device open there is no playing position, and -1 says so.
         EXPECT_EQ(plindor::GetPlayingTime(), -1);
         EXPECT_EQ(t.sink.openPorts(), 0);
     }},
    {"MetronomeClicksEveryBeatOf6/8AndEverySecondOf8/8",
     [](Devices& t) {
         // The lengths follow from the signatures: 6 * 480 * 4 / 8 = 1440 ticks and 8 * 480 * 4 /
         // 8 = 1920. An eighth is 240 ticks or 250 ms, so 6/8 clicks every 250 ms and 8/8 every
         // 500 ms.
         t.addMeasure(0, {{0, 0, 0, 240, 60}}, 6, 8, 1440);
         t.addMeasure(1, {{0, 0, 0, 240, 62}}, 8, 8, 1920);
         // Channel 9; key 76 at velocity 110 for the first beat of a measure, key 77 at 50 for the
         // other clicks.
         plindor::SetTickParam(9, 76, 77, 110, 50);
         plindor::EnableTickPlay(1);
         openDevice(t);
         const ClockTime start = t.clock.now();
         plindor::PlayStart();
         ASSERT_TRUE(t.playToEnd());
         std::vector<std::string> clicks;
         for (const auto& h : t.heard(start)) {
             // The clicks are told from the song by their channel: the song's notes are on channel
             // 0.
             if ((h.status & 0x0F) != 9) continue;
             clicks.push_back(std::to_string(h.micros / 1000) + ((h.status & 0xF0) == 0x90 ? " on " : " off ") +
                              std::to_string(h.data1) + "/" + std::to_string(h.data2));
         }
         // A click sounds until the next one: its note off is sent at that click's time and just
         // before its note on. Measure 1 begins at 1500 ms with the first-beat key again.
         const std::vector<std::string> expected = {
             "0 on 76/110",    "250 off 76/100",  "250 on 77/50",   "500 off 77/100", "500 on 77/50",
             "750 off 77/100", "750 on 77/50",    "1000 off 77/100", "1000 on 77/50", "1250 off 77/100",
             "1250 on 77/50",  "1500 off 77/100", "1500 on 76/110", "2000 off 76/100", "2000 on 77/50",
             "2500 off 77/100", "2500 on 77/50",  "3000 off 77/100", "3000 on 77/50",
         };
         // Only as many messages as are listed are compared, so the end of the last click is left
         // open. The min keeps the range valid when fewer clicks were heard.
         EXPECT_EQ(std::vector<std::string>(clicks.begin(), clicks.begin() + std::min(clicks.size(), expected.size())),
                   expected);
         // The notes keep the tempo map's times: a click does not delay what follows it.
         std::vector<std::int64_t> notes;
         for (const auto& h : t.heard(start, 0x90))
             if ((h.status & 0x0F) == 0) notes.push_back(h.micros);
         // Measure 1 starts at tick 1440, which is 1.5 s.
         EXPECT_EQ(notes, (std::vector<std::int64_t>{0, 1500000}));
     }},
    {"TrackVolumeScalesNoteOnVelocities",
     [](Devices& t) {
         // Tracks 0 and 1 here are the song's tracks 1 and 2, to which the volumes below are
         // given.
         t.addMeasure(0, {{0, 0, 0, 240, 60, 127}, {0, 0, 480, 240, 62, 64}, {1, 1, 960, 240, 64, 64}});
         t.play().SetTrackVol(1, 127);
         t.play().SetTrackVol(2, 64);
         openDevice(t);
         const ClockTime start = t.clock.now();
         plindor::PlayStart();
         ASSERT_TRUE(t.playToEnd());
         // Velocity times volume over 128, cut: 127 * 127 / 128 = 126.0, 64 * 127 / 128 = 63.5 and
         // 64 * 64 / 128 = 32.
         EXPECT_EQ(data2(t.heard(start, 0x90)), (std::vector<int>{126, 63, 32}));
     }},
    {"TempoInPlayAt50DoublesTheTempoWordsAndTheRunningTempo",
     [](Devices& t) {
         t.addMeasure(0, {{0, 0, 0, 240, 60}, {0, 0, 480, 240, 61}, {0, 0, 960, 240, 62}, {0, 0, 1440, 240, 63}}, 4, 4,
                      1920, {{0, 500000}});
         // Measure 1 has its own tempo event, so the change must reach tempo events converted
         // after it as well as the tempo already running.
         t.addMeasure(1, {{0, 0, 0, 240, 64}, {0, 0, 480, 240, 65}}, 4, 4, 1920, {{0, 500000}});
         openDevice(t);
         const ClockTime start = t.clock.now();
         plindor::PlayStart();
         t.clock.sleepFor(1100ms);  // tick 1056; measure 1 is queued later, at 1.25 s
         plindor::SetTempoInPlay(50);
         ASSERT_TRUE(t.playToEnd());
         // From tick 1056 on, 480 ticks take 1 s. The 384 ticks to the note at 1440 last 800 ms,
         // giving 1.9 s; another 480 lead to measure 1 at 2.9 s and 480 more to its second note at
         // 3.9 s.
         EXPECT_EQ(times(t.heard(start, 0x90)),
                   (std::vector<std::int64_t>{0, 500000, 1000000, 1900000, 2900000, 3900000}));
         // The tempo kept is the song's own, without the percentage; a kept value of 1000000 would
         // be scaled a second time at the next change.
         EXPECT_EQ(plindor::plindorContext().lastTempo, 500000u);
     }},
    {"AMutedTrackEndsANoteSoundingFromBefore",
     [](Devices& t) {
         t.staging().SelectMeas(0);
         // The note on alone goes into measure 0; its note off is staged in measure 2, so the note
         // sounds through all of measure 1. This is why the measures are built by hand here.
         t.staging().AddNoteOn(0, 0, 0, 0, 60, 100, 3840);
         t.play().SetPlayTimeToMeas(0, 1920);
         t.play().OneMeasToScore(t.staging(), 0);
         t.addMeasure(1, {{0, 0, 0, 240, 62}}, 4, 4, 1920, {}, false);
         t.staging().SelectMeas(2);
         t.staging().AddNoteOff(0, 0, 0, 60, 0);
         t.play().SetPlayTimeToMeas(2, 1920);
         t.play().OneMeasToScore(t.staging(), 2);
         for (const std::int32_t m : {0, 1, 2}) t.play().AddPlayOrder(m);
         openDevice(t);
         const ClockTime start = t.clock.now();
         plindor::PlayStart();
         t.clock.sleepFor(100ms);  // measure 0 is queued, measure 1 not yet
         // Measure 0 has already been converted, so its note on is not affected; the mute applies
         // to the measures converted from now on.
         t.play().SetMuteTrack(0, 1);
         ASSERT_TRUE(t.playToEnd());
         const auto heard = t.heard(start);
         // Two messages remain: key 62 of measure 1 is silenced, but the note off for key 60 still
         // goes out, or that note would never end.
         ASSERT_EQ(heard.size(), 2u);
         EXPECT_EQ(heard[0].status, 0x90);
         EXPECT_EQ(heard[1].status, 0x80);
         EXPECT_EQ(heard[1].data1, 60);
         // Measure 2 starts at tick 3840, which is 4 s.
         EXPECT_EQ(heard[1].micros, 4 * kSecond);
     }},
    {"PiecesContinuingASplitNoteSendNothing",
     [](Devices& t) {
         // Two notes end to end; the second is then marked by hand, both its on and its off, as
         // the continuing piece of a split note.
         t.addMeasure(0, {{0, 0, 0, 480, 60}, {0, 0, 480, 480, 62}});
         for (CMidiEvent& e : t.play().GetTrack(1)->m_events)
             if (msgData1(e.m_lShortMsg) == 62) e.m_nStatus |= MidiStatus::Continues;
         openDevice(t);
         const ClockTime start = t.clock.now();
         plindor::PlayStart();
         ASSERT_TRUE(t.playToEnd());
         // Key 60 twice is its note on and its note off; neither event of key 62 is sent.
         EXPECT_EQ(data1(t.heard(start)), (std::vector<int>{60, 60}));
     }},
    {"ChannelVolumeScalesController7",
     [](Devices& t) {
         // The channel volume is a percentage: channel 2 plays its controller 7 at half.
         plindor::SetChannelVol(2, 50);
         plindor::SetChannelVol(16, 10);  // no such channel: ignored
         plindor::SetChannelVol(-1, 10);
         t.play().SetPlayTimeToMeas(0, 1920);
         t.staging().SelectMeas(0);
         // 101 and 127 are odd on purpose, since halving them shows how the result is rounded.
         for (const int v : {100, 101, 127}) t.staging().AddMidiMsg(0, 0, packShortMsg(0xB2, 7, static_cast<std::uint8_t>(v)), {});
         t.staging().AddMidiMsg(0, 0, packShortMsg(0xB3, 7, 100), {});
         t.staging().AddMidiMsg(0, 0, packShortMsg(0xB2, 10, 100), {});  // pan stays
         t.play().OneMeasToScore(t.staging(), 0);
         t.play().AddPlayOrder(0);
         openDevice(t);
         const ClockTime start = t.clock.now();
         plindor::PlayStart();
         ASSERT_TRUE(t.playToEnd());
         // Halves round up: 101 becomes 51 and 127 becomes 64. The two values of 100 are channel
         // 3, which was not changed, and the pan of channel 2.
         EXPECT_EQ(data2(t.heard(start, 0xB0)), (std::vector<int>{50, 51, 64, 100, 100}));
     }},
    {"OnlySystemExclusiveReachesTheDeviceAndALongOneTravelsAlone",
     [](Devices& t) {
         t.play().SetPlayTimeToMeas(0, 1920);
         // 2000 bytes are more than the work buffer's 1024, so the message cannot be gathered with
         // other events and needs a buffer of its own.
         std::vector<std::uint8_t> sysex(2000, 0x11);
         sysex.front() = 0xF0;
         sysex.back() = 0xF7;
         std::vector<std::uint8_t> name(30, 'a');
         name[0] = 3;  // a track-name record: not for a device
         std::vector<std::uint8_t> lyric(30, 'b');
         lyric[0] = 5;
         t.staging().SelectMeas(0);
         t.staging().AddMidiMsg(0, 0, noteOnMsg(0, 60, 100), {});
         // For a long message the word carries the length, and the bytes are passed beside it.
         t.staging().AddMidiMsg(0, 0, longMsgWord(2000), sysex);
         t.staging().AddMidiMsg(0, 0, longMsgWord(30), name);
         t.staging().AddMidiMsg(0, 10, longMsgWord(30), lyric);
         t.staging().AddMidiMsg(0, 20, noteOffMsg(0, 60, 0), {});
         t.play().OneMeasToScore(t.staging(), 0);
         t.play().AddPlayOrder(0);
         openDevice(t);
         const ClockTime start = t.clock.now();
         plindor::PlayStart();
         ASSERT_TRUE(t.playToEnd());
         const auto sent = t.sink.sent();
         // Note on, system exclusive, note off. The two records beginning with 3 and 5 are
         // dropped.
         ASSERT_EQ(sent.size(), 3u);
         EXPECT_EQ(sent[1].bytes, sysex);
         EXPECT_EQ(sent[2].bytes[0], 0x80);
         // Tick 20 lies at 20833.3 microseconds and is played on the next whole one. The dropped
         // lyric at tick 10 must not lose its share of the time, or the note off would come too
         // early.
         EXPECT_EQ((sent[2].at - start).count(), 20834);  // tick 20
     }},
    {"APlayOrderEntryAbove32767StillPlays",
     [](Devices& t) {
         // 33000 does not fit in a signed 16-bit number, so a play order kept in one would turn it
         // negative.
         t.addMeasure(33000, {{0, 0, 0, 240, 60}});
         EXPECT_EQ(t.play().m_playOrder, (std::vector<std::int32_t>{33000}));
         openDevice(t);
         plindor::PlayStart();
         ASSERT_TRUE(t.playToEnd());
         EXPECT_EQ(t.heard(platform::ClockTime{0}, 0x90).size(), 1u);
     }},
    {"ALongMessageSentAtOnceGoesAheadOfThePendingBuffers",
     [](Devices& t) {
         // In each measure key 60 sounds from 0 to 500 ms and key 62 from 1000 to 1500 ms; measure
         // 1 follows at 2000 ms.
         for (std::int32_t m = 0; m < 2; ++m) t.addMeasure(m, {{0, 0, 0, 480, 60}, {0, 0, 960, 480, 62}});
         openDevice(t);
         const ClockTime start = t.clock.now();
         plindor::PlayStart();
         t.clock.sleepFor(1100ms);
         const std::uint8_t reset[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
         plindor::DirectMidiOut(0, longMsgWord(6), reset, 0);
         // Channel 5 gives status 0x95, or 149, which tells this message from the song's notes on
         // channel 0.
         plindor::DirectMidiOut(0, noteOnMsg(5, 70, 90), {}, 0);
         plindor::DirectMidiOut(1, noteOnMsg(5, 71, 90), {}, 0);  // not open: nothing
         ASSERT_TRUE(t.playToEnd());
         std::vector<std::string> order;
         for (const auto& s : t.sink.sent())
             order.push_back(std::to_string((s.at - start).count() / 1000) + ":" + std::to_string(s.bytes[0]));
         // The short message at once at 1.1 s; the system exclusive message right after the next buffer to
         // send (measure 1's first marker), before that measure's notes.
         ASSERT_GE(order.size(), 7u);
         // Each entry is milliseconds and status in decimal: 144 is a note on, 128 a note off, 149
         // the direct note and 240 the system exclusive message. The size check above keeps
         // begin() + 7 in range.
         EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 7),
                   (std::vector<std::string>{"0:144", "500:128", "1000:144", "1100:149", "1500:128", "2000:240", "2000:144"}));
     }},
    {"SettingsInPlayReachTheOpenDevicesAndWindowMessagesFeed",
     [](Devices& t) {
         EXPECT_EQ(plindor::SetMidiOutVolume(0x40004000), -1);  // no device
         for (std::int32_t m = 0; m < 6; ++m) t.addMeasure(m, {{0, 0, 240, 240, 60}});
         openDevice(t);
         EXPECT_EQ(plindor::SetMidiOutVolume(0x40004000), 0);
         // The volume goes to the open device alone; the call before the opening left nothing
         // behind.
         EXPECT_EQ(t.sink.volumes(), (std::vector<DWORD>{0x40004000}));
         plindor::SetChannelVolInPlay(0, packShortMsg(0xB4, 7, 90));  // not playing: nothing
         const ClockTime start = t.clock.now();
         plindor::PlayStart();
         t.clock.sleepFor(100ms);
         plindor::SetChannelVolInPlay(0, packShortMsg(0xB4, 7, 90));
         // The clock has not moved since the call, so the one message found went out at once. The
         // call made before playing left none.
         EXPECT_EQ(t.heard(start, 0xB0).size(), 1u);
         // A pause stops the stream until Restart.
         t.layer.midiStreamPause(t.play().m_strmDevs.front()->m_hStrm);
         t.clock.sleepFor(1s);
         // The position stands still during the paused second, since it is the stream's own time
         // and not the clock's.
         EXPECT_EQ(plindor::GetPlayingTime(), 96);  // 100 ms at 960 ticks a second
         plindor::Restart();
         t.clock.sleepFor(150ms);
         // 100 ms before the pause and 150 ms after it make 250 ms, or 240 ticks.
         EXPECT_EQ(plindor::GetPlayingTime(), 240);
         // Message 1538 feeds one step on a measure's first beat only.
         const std::int32_t position = t.play().m_nNextPlayPos;
         // The low byte holds 3 and the byte above it the beat, 1, so no measure is fed. The plain
         // 3 below has beat 0 and moves the play position by one.
         plindor::OnPlayBeat(3 | 1 << 8);
         EXPECT_EQ(t.play().m_nNextPlayPos, position);
         plindor::OnPlayBeat(3);
         EXPECT_EQ(t.play().m_nNextPlayPos, position + 1);
         // Message 969 with a buffer that is none of the devices' changes nothing.
         MIDIHDR stray;
         // The first call names an unknown stream, the second a known one with a buffer it never
         // queued. Both must leave the queue alone, as a header taken for a queued buffer would be
         // freed.
         plindor::OnStreamDone(platform::midi::HMIDIOUT{12345}, &stray, false);
         plindor::OnStreamDone(t.play().m_strmDevs.front()->m_hStrm, &stray, false);
         ASSERT_TRUE(t.playToEnd());
         // Six measures, six notes: the extra step fed by hand neither drops a measure nor plays
         // one twice.
         EXPECT_EQ(t.heard(start, 0x90).size(), 6u);
     }},
};

// Joins the fixture with the table's parameter, so each case gets a fresh SetUp and TearDown,
// including the check that no more than two buffers were held.
class PlaybackCases : public Devices, public ::testing::WithParamInterface<PlaybackCase> {};

TEST_P(PlaybackCases, Hold) { GetParam().run(*this); }

INSTANTIATE_TEST_SUITE_P(StreamOutput, PlaybackCases, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.name;
    // GoogleTest takes only letters, digits and underscores in these names, so the slashes go:
    // Of6/8 becomes Of68. The cast matters because isalnum is undefined for negative values.
    std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
    return name;
});

// Builds a random song, works out from its tempo changes when each note must start and end, plays
// it and compares. The expected times come from timeOf, separately from the module's own
// conversion.
TEST_F(Devices, AGeneratedSongReachesTheDeviceAtTheTimesOfItsTempoMap) {
    // The fixed seed gives the same song on each run with one standard library; another library's
    // distribution may draw other numbers from it.
    std::mt19937 random(49);
    const auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    struct Signature {
        std::uint8_t num, den;
    };
    const Signature signatures[] = {{4, 4}, {3, 4}, {6, 8}, {2, 2}};
    struct Planned {
        std::int64_t absTick;
        bool on;
        int channel, key;
    };
    std::vector<Planned> planned;
    // The tempo in force before the song's first change. If measure 0 has its own change at tick
    // 0, the stable sort keeps that one after this entry, so it wins.
    std::vector<std::pair<std::int64_t, std::uint32_t>> tempoChanges = {{0, 500000}};
    std::vector<std::vector<Note>> content(32);
    std::vector<std::vector<std::pair<std::int32_t, std::uint32_t>>> tempos(32);
    std::vector<Signature> signatureOf(32);
    for (int m = 0; m < 32; ++m) {
        // The copies are planned again at their new place, so the same notes must be heard a
        // second time under the tempo running there.
        const bool repeat = m >= 16 && m < 24;  // measures 8-15 once more, as the sequencer unrolls a repeat
        if (repeat) {
            content[static_cast<std::size_t>(m)] = content[static_cast<std::size_t>(m - 8)];
            tempos[static_cast<std::size_t>(m)] = tempos[static_cast<std::size_t>(m - 8)];
            signatureOf[static_cast<std::size_t>(m)] = signatureOf[static_cast<std::size_t>(m - 8)];
            continue;
        }
        const Signature s = signatures[pick(0, 3)];
        signatureOf[static_cast<std::size_t>(m)] = s;
        // In ticks: 3/4 gives 3 * 480 * 4 / 4 = 1440, 6/8 also 1440, and 2/2 gives 1920.
        const int length = s.num * 480 * 4 / s.den;
        // Measure 0 always gets a tempo change, the others one time in four. It may fall anywhere
        // in the first half, so notes can sound across it.
        if (m == 0 || pick(0, 3) == 0) tempos[static_cast<std::size_t>(m)].push_back({pick(0, length / 2), static_cast<std::uint32_t>(pick(300000, 900000))});
        // Each track has its own channel and its own octave of keys, and its notes follow one
        // another without overlapping, so each note off belongs to a single note on.
        for (std::int16_t track = 0; track < 3; ++track) {
            int at = pick(0, 60);
            while (true) {
                const int len = pick(30, 400);
                // A note may end exactly on the measure's end but not beyond it; the first that
                // would go past it finishes the track. No note is split between measures.
                if (at + len > length) break;
                // The velocity starts at 2 because the track volume scales it by 127/128: 2
                // becomes 1, but 1 would become 0, which counts as a note off.
                content[static_cast<std::size_t>(m)].push_back(
                    {track, track, at, len, static_cast<std::int16_t>(48 + track * 12 + pick(0, 11)), static_cast<std::int16_t>(pick(2, 127))});
                // The gap may be 0, so a note can end at the tick where the next begins, even on
                // the same key.
                at += len + pick(0, 200);
            }
        }
    }
    std::int64_t measureStart = 0;
    for (int m = 0; m < 32; ++m) {
        const Signature s = signatureOf[static_cast<std::size_t>(m)];
        const int length = s.num * 480 * 4 / s.den;
        addMeasure(m, content[static_cast<std::size_t>(m)], s.num, s.den, length, tempos[static_cast<std::size_t>(m)]);
        // Ticks within a measure become ticks of the whole song by adding the measure's start.
        for (const auto& [tick, tempo] : tempos[static_cast<std::size_t>(m)]) tempoChanges.push_back({measureStart + tick, tempo});
        for (const Note& n : content[static_cast<std::size_t>(m)]) {
            planned.push_back({measureStart + n.time, true, n.channel, n.key});
            planned.push_back({measureStart + n.time + n.length, false, n.channel, n.key});
        }
        measureStart += length;
    }
    // Exact times of the tempo map, in microseconds.
    std::stable_sort(tempoChanges.begin(), tempoChanges.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Adds up the stretches between tempo changes, each at its own tempo, then the rest up to the
    // tick. At 500000 a quarter, 240 ticks are 240 * 500000 / 480 = 250000 microseconds.
    const auto timeOf = [&tempoChanges](std::int64_t tick) {
        double micros = 0;
        std::int64_t at = 0;
        std::uint32_t tempo = 500000;
        for (const auto& [changeTick, changeTempo] : tempoChanges) {
            // A change on the very tick asked for is still taken in, but adds no time after it, so
            // it does not alter the result.
            if (changeTick > tick) break;
            micros += static_cast<double>(changeTick - at) * tempo / 480.0;
            at = changeTick;
            tempo = changeTempo;
        }
        return micros + static_cast<double>(tick - at) * tempo / 480.0;
    };

    openDevice(*this);
    const ClockTime start = clock.now();
    plindor::PlayStart();
    ASSERT_TRUE(playToEnd());
    // Every note on and off, once, at its time; a note's off and the next on of its key at one tick
    // are told apart by their kind.
    std::map<std::tuple<int, int, bool>, std::vector<double>> expected;
    for (const Planned& p : planned) expected[{p.channel, p.key, p.on}].push_back(timeOf(p.absTick));
    std::map<std::tuple<int, int, bool>, std::vector<double>> actual;
    for (const auto& h : heard(start)) {
        // A note on with velocity 0 counts as a note off.
        const bool on = (h.status & 0xF0) == 0x90 && h.data2 > 0;
        actual[{h.status & 0x0F, h.data1, on}].push_back(static_cast<double>(h.micros));
    }
    ASSERT_EQ(actual.size(), expected.size());
    std::size_t checked = 0;
    for (auto& [key, want] : expected) {
        // A key that was never heard gets an empty list here, and the size check below then fails.
        std::vector<double>& got = actual[key];
        // Sorting pairs the first planned time with the first heard, so the order in which
        // messages of one tick arrive does not matter.
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got.size(), want.size());
        // The device's times are whole microseconds and the expected ones are not, so a difference
        // of up to 1 is allowed. It is the same for late notes as for early ones, so errors must
        // not add up over the song.
        for (std::size_t i = 0; i < want.size(); ++i, ++checked) EXPECT_NEAR(got[i], want[i], 1.0);
    }
    EXPECT_EQ(checked, planned.size());
    // Guards the generator: a song with few notes would pass without proving much.
    EXPECT_GT(checked, 300u);
    EXPECT_EQ(soundingNotes(), 0);
}

TEST_F(Devices, TempoInPlayAndChannelsOutOfRangeAreIgnored) {
    plindor::SetTempoInPlay(80);
    plindor::SetTempoInPlay(0);
    plindor::SetTempoInPlay(-5);
    // 0 and -5 leave the 80 in place.
    EXPECT_EQ(plindor::plindorContext().tempoPercent, 80);
    plindor::SetTickParam(16, 1, 2, 3, 4);
    plindor::SetTickParam(-1, 1, 2, 3, 4);
    // A channel outside 0 to 15 drops the whole call: the first beat's key keeps its value too,
    // rather than becoming 1.
    EXPECT_EQ(plindor::plindorContext().metronome.channel, 9);
    EXPECT_EQ(plindor::plindorContext().metronome.firstBeatKey, 54);
}

TEST_F(Devices, ErrorBoxesNameTheDeviceAndComeFromTheUserInterfaceThread) {
    sink.refuseOpens(MMSYSERR_ALLOCATED);
    EXPECT_EQ(plindor::StrmDevOpen(0), -1);
    // Device 1 will not give its capabilities, so its name is unknown and the box falls back to
    // the general caption MIDI OUTPUT.
    sink.failCaps(1);
    EXPECT_EQ(plindor::StrmDevOpen(1), -1);
    sink.refuseOpens(MMSYSERR_NOERROR);
    input.refuseOpens(MMSYSERR_NODRIVER);
    // Again 0 although the input refused to open; the failure shows in IsOpen and in the third
    // box.
    EXPECT_EQ(plindor::DevOpen(0), 0);
    EXPECT_FALSE(record().m_pRecordDev->IsOpen());
    ASSERT_EQ(presenter.shown.size(), 3u);
    EXPECT_EQ(presenter.shown[0].caption, "Out A");
    EXPECT_EQ(presenter.shown[0].text, platform::midi::midiOutGetErrorText(MMSYSERR_ALLOCATED));
    EXPECT_EQ(presenter.shown[1].caption, "MIDI OUTPUT");
    EXPECT_EQ(presenter.shown[2].caption, "In A");
    EXPECT_EQ(presenter.shown[2].text, platform::midi::midiInGetErrorText(MMSYSERR_NODRIVER));

    {
        // While this object lives, the thread counts as one of the layer's. A box shown from there
        // would hold up the layer, so ShowMidiError hands it to the host instead.
        const platform::midi::CallbackScope onLayerThread;
        plindor::ShowMidiError(MIDIERR_NODEVICE, 0, plindor::MidiDirection::Output);
    }
    EXPECT_EQ(presenter.shown.size(), 3u);
    // The box appears only when the user-interface thread runs the task.
    EXPECT_EQ(host.runUiTasks(), 1);
    ASSERT_EQ(presenter.shown.size(), 4u);
    EXPECT_EQ(presenter.shown[3].text, platform::midi::midiOutGetErrorText(MIDIERR_NODEVICE));

    // A box about an open device resets it afterwards: the notes it sounds end.
    ASSERT_EQ(plindor::StrmDevOpen(0), 1);
    const platform::midi::HMIDISTRM stream = play().m_strmDevs.front()->m_hStrm;
    ASSERT_EQ(layer.midiOutShortMsg(stream, noteOnMsg(0, 60, 100)), MMSYSERR_NOERROR);
    EXPECT_EQ(soundingNotes(), 1);
    // This form takes the stream instead of a direction, so it can both find the device's name and
    // reset that device.
    plindor::ShowMidiError(MIDIERR_NOTREADY, 0, stream);
    ASSERT_EQ(presenter.shown.size(), 5u);
    EXPECT_EQ(presenter.shown[4].caption, "Out A");
    EXPECT_EQ(soundingNotes(), 0);

    host.mainWindow = false;
    // Without a main window no box is shown, and the count stays at 5.
    plindor::ShowMidiError(MIDIERR_NODEVICE, 0, plindor::MidiDirection::Output);
    EXPECT_EQ(presenter.shown.size(), 5u);
}

TEST_F(Devices, NoOutputDeviceAtAllOpensNothingAndShowsNothing) {
    platform::midi::MidiLayer empty({}, clock);
    // Replaces the fixture's layer with one that has no backends, so there is no device of either
    // kind.
    platform::midi::midiContext().layer = &empty;
    EXPECT_EQ(plindor::GetMidiOutNumDevs(), 0);
    EXPECT_EQ(plindor::StrmDevOpen(0), -1);
    EXPECT_EQ(plindor::DevOpen(0), 0);
    EXPECT_TRUE(presenter.shown.empty());
    // The module must drop its devices while the empty layer still exists, and the fixture's layer
    // is put back before that local goes, since TearDown runs later and would otherwise meet a
    // pointer to a destroyed layer.
    plindor::resetPlindorContext();
    platform::midi::midiContext().layer = &layer;
}

}  // namespace
