/*
 * Builds Recomposer files in memory, reads them and checks the songs, the converted Standard MIDI
 * Files and the messages shown to the user. A description goes through build() into bytes and
 * through load() into a CScore, which played() and tempos() flatten into plain lists to compare
 * with literal ones. Conversion tests run the same bytes through RcpToMidi, read the result back
 * and expect the same notes. The tests share global contexts, which the fixture resets before and
 * after each one, and a recording presenter that must be in place before a read can show a
 * message.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "midicontrol/files/midi_file.h"
#include "midicontrol/files/recomposer.h"
#include "midicontrol/files/smf_reader.h"
#include "midicontrol/song/score.h"
#include "midicontrol/tests/rcp_builder.h"
#include "platform/core/byte_stream.h"
#include "platform/ui/message_box.h"

namespace recomposer_test {
namespace {

using namespace rcp_builder;
// Declared by name: the song and quantise tests, compiled in one unit with these, have a Song and a note of their own.
using rcp_builder::note;
using rcp_builder::Song;
using plindor::CRecomposer;

// Descriptions run through this list must keep steps and gates below 256, or the four kinds would
// not hold the same music.
constexpr RcpKind kKinds[] = {RcpKind::Rcp, RcpKind::R36, RcpKind::G18, RcpKind::G36};

// Gives each test fresh contexts and captures message boxes instead of showing them.
class Recomposer : public ::testing::Test {
protected:
    void SetUp() override {
        plindor::resetPlindorContext();
        platform::ui::uiContext().reset();
        // Set after the reset, so that the recorder belongs to the fresh context. It points to a
        // member of the fixture, so the context is reset again before the fixture goes.
        platform::ui::uiContext().presenter = &messages_;
    }
    void TearDown() override {
        platform::ui::uiContext().reset();
        plindor::resetPlindorContext();
    }

    platform::ui::RecordingMessagePresenter messages_;
};

// The name passed along matters: build() gives RCP and R36 the same header, and G18 and G36
// likewise, so the extension tells them apart. Post-processing is off by default, so tests see the
// events as they were read. Returns 0 when read and -1 when refused.
int load(CScore& song, const Bytes& bytes, RcpKind kind, bool postProcess = false) {
    return CRecomposer().LoadFile(song, bytes, fileName(kind), postProcess);
}

// Adds the lengths of the measures before m, so measures of different lengths count rightly: after
// 1920 and 1440 ticks, tick 0 of measure 2 is 3360. Measures 0 to m - 1 must exist.
std::int64_t absolute(const CScore& song, std::int32_t m, std::int32_t tick) {
    std::int64_t at = tick;
    for (std::int32_t i = 0; i < m; ++i) at += song.GetMeas(i)->m_lWholeCount;
    return at;
}

// A played event of a track: absolute tick and message (for notes, also the absolute end).
struct Played {
    std::int64_t tick;
    MidiShortMsg msg;
    // Stays -1 for anything but a note with a known end. Comparison covers it, so an expected
    // entry written with two values also states that there is no end.
    std::int64_t end = -1;
    bool operator==(const Played&) const = default;
};

// Lets a failed comparison print tick, message and end instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Played& p) {
    return os << "@" << p.tick << " 0x" << std::hex << p.msg << std::dec << " end " << p.end;
}

// Turns measure and tick positions into absolute ticks, in the order the track holds its events.
// Releases are left out unless asked for, since a note's own entry already carries its end.
std::vector<Played> played(const CScore& song, int track, bool withOffs = false) {
    std::vector<Played> out;
    for (const CMidiEvent& e : song.GetTrack(track)->m_events) {
        if (e.m_nType == MidiType::NoteOff && !withOffs) continue;
        Played p{absolute(song, e.m_lMeasID, e.m_lTime), e.m_lShortMsg};
        if (e.IsNoteOn() && (e.m_nStatus & MidiStatus::EndKnown)) p.end = absolute(song, e.m_lEndMeasID, e.m_lEndTime);
        out.push_back(p);
    }
    return out;
}

// Values are microseconds per quarter note, so 500000 is 120 beats per minute and a smaller number
// is faster.
std::vector<std::uint32_t> tempos(const CScore& song, int track) {
    std::vector<std::uint32_t> out;
    for (const CMidiEvent& e : song.GetTrack(track)->m_events)
        if (e.m_nType == MidiType::Tempo) out.push_back(tempoOf(e.m_lShortMsg));
    return out;
}

// The other 17 tracks are left to build(), which writes them as off.
Song oneTrack(std::vector<Event> events, std::uint8_t channel = 0) {
    Song song;
    song.tracks.push_back(track(channel, "Melody", std::move(events)));
    return song;
}

TEST_F(Recomposer, RecognisesTheFourKinds) {
    // The step of 480 does not fit the old kinds' single byte and becomes 224 there, which does
    // not matter for recognition.
    const Song song = oneTrack({note(60, 480, 240)});
    struct Case {
        RcpKind built;
        const char* name;
        std::optional<RcpKind> kind;
    };
    // The header decides between old and new kinds, and the extension, in either case of letters,
    // between the two of a family. Any other name falls back to RCP or G36; "g18" without a dot is
    // no extension.
    const Case cases[] = {
        {RcpKind::Rcp, "a.rcp", RcpKind::Rcp}, {RcpKind::Rcp, "a.R36", RcpKind::R36}, {RcpKind::Rcp, "a.mid", RcpKind::Rcp},
        {RcpKind::G36, "a.g36", RcpKind::G36}, {RcpKind::G36, "A.G18", RcpKind::G18}, {RcpKind::G36, "g18", RcpKind::G36},
    };
    for (const Case& c : cases) EXPECT_EQ(plindor::RecognizeRecomposer(build(song, c.built), c.name), c.kind) << c.name;
    Bytes bytes = build(song, RcpKind::Rcp);
    // The title takes 64 bytes after the 32 of the signature, so 96 bytes are the least that is
    // recognised.
    EXPECT_FALSE(plindor::RecognizeRecomposer(Bytes(bytes.begin(), bytes.begin() + 95), "a.rcp")) << "no whole title";
    EXPECT_TRUE(plindor::RecognizeRecomposer(Bytes(bytes.begin(), bytes.begin() + 96), "a.rcp"));
    bytes[3] = 'x';
    EXPECT_FALSE(plindor::RecognizeRecomposer(bytes, "a.rcp"));
}

TEST_F(Recomposer, OneDescriptionReadsAlikeInEveryKind) {
    // Two tracks: a melody with a program, a controller and a bend, and a bass shifted down an octave
    // by its key shift, two ticks late by its step shift, on channel 3.
    Song song;
    // 60,000,000 / 100 gives the 600000 expected below. A header tempo other than 120 shows up as
    // an event at tick 0 of both playing tracks; tests that keep 120 expect no such event.
    song.tempo = 100;
    // The trailing spaces of the name must be gone after reading, as the file pads comments with
    // spaces anyway.
    song.tracks.push_back(track(0, "Melody  ", {command(0xEC, 0, 5), command(0xEB, 0, 7, 90), note(60, 24, 20), note(62, 24, 48),
                                               command(0xEE, 0, 0, 64), note(64, 48, 48, 80)}));
    // The key shift is a seven-bit signed number: 128 - 12 = 116 stands for -12, so key 48 sounds
    // as 36. The step shift moves the note from 0-96 to 2-98.
    song.tracks.push_back(track(3, "Bass", {note(48, 96, 96)}, 128 - 12, 2));
    for (const RcpKind kind : kKinds) {
        CScore s;
        ASSERT_EQ(load(s, build(song, kind), kind), 0) << fileName(kind);
        EXPECT_EQ(s.m_header.tracks, 18);
        EXPECT_EQ(s.GetTrackCount(), 18);
        EXPECT_EQ(s.GetDivision(), 48);
        EXPECT_EQ(s.GetTrack(0)->m_strName, "Melody");
        EXPECT_EQ(s.GetTrack(0)->m_nSplitChannel, 0);
        EXPECT_EQ(s.GetTrack(1)->m_nSplitChannel, 3);
        // Ends come from the gate, not the step: key 62 starts at 24 and sounds 48 ticks to 72,
        // past the start of key 64 at 48.
        const std::vector<Played> melody = {{0, tempoMsg(600000)},
                                            {0, packShortMsg(0xC0, 5, 0)},
                                            {0, packShortMsg(0xB0, 7, 90)},
                                            {0, noteOnMsg(0, 60, 100), 20},
                                            {24, noteOnMsg(0, 62, 100), 72},
                                            {48, packShortMsg(0xE0, 0, 64)},
                                            {48, noteOnMsg(0, 64, 80), 96}};
        EXPECT_EQ(played(s, 0), melody) << fileName(kind);
        EXPECT_EQ(played(s, 1), (std::vector<Played>{{0, tempoMsg(600000)}, {2, noteOnMsg(3, 36, 100), 98}})) << fileName(kind);
        // The last event is the release of key 64 at tick 96, the latest end in the track.
        const CMidiEvent& off = s.GetTrack(0)->m_events.back();
        EXPECT_EQ(off.m_lShortMsg, noteOffMsg(0, 64, 80)) << "released with the note's velocity";
        for (int t = 2; t < 18; ++t) EXPECT_EQ(s.GetTrack(t)->GetEventNum(), 0);
    }
}

TEST_F(Recomposer, ThePartsCases) {
    // A tempo change of 128/64 at header tempo 120: twice as fast.
    for (const RcpKind kind : kKinds) {
        CScore s;
        // At 120 a quarter lasts 500000 microseconds, and 500000 * 64 / 128 = 250000. The change
        // stands at tick 0 and is the sole tempo event.
        ASSERT_EQ(load(s, build(oneTrack({tempo(128), note(60, 48, 24)}), kind), kind), 0);
        EXPECT_EQ(tempos(s, 0), std::vector<std::uint32_t>{250000}) << fileName(kind);
    }
    // A track that is off: an empty track.
    {
        Song song = oneTrack({note(60, 48, 24)}, 255);
        song.tracks.push_back(track(1, "", {note(61, 48, 24)}));
        CScore s;
        ASSERT_EQ(load(s, build(song, RcpKind::Rcp), RcpKind::Rcp), 0);
        EXPECT_EQ(s.GetTrack(0)->GetEventNum(), 0);
        // An off track has no channel, which reads as -1, and its events are dropped although the
        // file holds them.
        EXPECT_EQ(s.GetTrack(0)->m_nSplitChannel, -1);
        EXPECT_EQ(s.GetTrack(1)->GetEventNum(), 2);
    }
    // A second measure of 1440 ticks in the first track becomes 3/4; the first keeps the header's 4/4,
    // and the third, of 1920 again, 4/4.
    const auto bar = [](int ticks, int key) {
        // Fills a measure with notes 240 ticks apart: 1440 ticks make six. Steps of 240 still fit
        // the old kinds' single byte at a time base of 480.
        std::vector<Event> events;
        for (int t = 0; t < ticks; t += 240) events.push_back(note(key, 240, 200));
        events.push_back(measureEnd());
        return events;
    };
    for (const RcpKind kind : kKinds) {
        Song song = oneTrack({});
        song.timeBase = 480;
        for (const int ticks : {1920, 1440, 1920}) {
            // The key tells the measure's length: 60 + 1920 / 240 = 68 and 60 + 1440 / 240 = 66,
            // so the checks below can see which measure a note came from.
            const auto events = bar(ticks, 60 + ticks / 240);
            song.tracks[0].events.insert(song.tracks[0].events.end(), events.begin(), events.end());
        }
        song.tracks.push_back(track(1, "", bar(1920 * 3, 40)));  // not looked ahead
        CScore s;
        ASSERT_EQ(load(s, build(song, kind), kind), 0);
        ASSERT_GE(s.GetMeasNum(), 3);
        EXPECT_EQ(s.GetMeas(0)->m_byPakUp, 4);
        EXPECT_EQ(s.GetMeas(1)->m_byPakUp, 3) << fileName(kind);
        EXPECT_EQ(s.GetMeas(1)->m_byPakDown, 4);
        EXPECT_EQ(s.GetMeas(1)->m_lWholeCount, 1440);
        EXPECT_EQ(s.GetMeas(2)->m_byPakUp, 4);
        EXPECT_EQ(s.GetMeas(2)->m_lWholeCount, 1920);
        const std::vector<Played> p = played(s, 0);
        // The first measure has eight notes and the second six, so notes 8 and 14 open the second
        // and third.
        EXPECT_EQ(p[8], (Played{1920, noteOnMsg(0, 66, 100), 1920 + 200}));
        EXPECT_EQ(p[14], (Played{1920 + 1440, noteOnMsg(0, 68, 100), 1920 + 1440 + 200}));
        // Here releases count too: fourteen notes make 28 events, so event 28 is the first of the
        // third measure.
        EXPECT_EQ(s.GetTrack(0)->m_events[28].m_lMeasID, 2);
    }
    // A loop of 4 measures with count 3 plays three times; count 255 plays once in RCP and R36, and in
    // G18 and G36 until 600 seconds have passed (8 seconds a pass: 76 passes).
    struct LoopCase {
        RcpKind kind;
        int count;
        int passes;
    };
    // A pass is 4 * 192 = 768 ticks, 16 quarters at 120, or 8 seconds. Pass 75 ends at exactly 600
    // seconds and one more is still played. Counts 0 and 1 both play once.
    const LoopCase loops[] = {{RcpKind::Rcp, 3, 3}, {RcpKind::G36, 3, 3}, {RcpKind::Rcp, 255, 1}, {RcpKind::R36, 255, 1},
                              {RcpKind::G18, 255, 76}, {RcpKind::Rcp, 0, 1}, {RcpKind::Rcp, 1, 1}};
    for (const LoopCase& c : loops) {
        std::vector<Event> events{loopStart()};
        for (int m = 0; m < 4; ++m) events.insert(events.end(), {note(60 + m, 192, 96), measureEnd()});
        events.insert(events.end(), {loopEnd(c.count), note(72, 48, 24)});
        CScore s;
        ASSERT_EQ(load(s, build(oneTrack(events), c.kind), c.kind), 0);
        const std::vector<Played> p = played(s, 0);
        // One note per measure, plus the one after the loop, which shows where the loop let the
        // track go on: tick 2304 for three passes.
        ASSERT_EQ(p.size(), static_cast<std::size_t>(4 * c.passes + 1)) << fileName(c.kind) << " count " << c.count;
        EXPECT_EQ(p.back().tick, 4 * 192 * c.passes);
    }
    // A same-measure reference plays the measure it refers to; one outside the track is ignored.
    {
        // The first measure lasts 96 ticks, its repeat fills 96 to 192, and the last note follows
        // at 192.
        Song song = oneTrack({note(60, 48, 24), note(62, 48, 24), measureEnd(), sameMeasure(0), measureEnd(), note(64, 48, 24)});
        Song outside = song;
        // A plain command has no refersTo, so trackBytes writes these two parameters unchanged
        // instead of computing a valid offset.
        outside.tracks[0].events[3] = command(0xFC, 0, 0xFC, 0x7F);  // offset 0x7FFC: past the end
        for (const RcpKind kind : kKinds) {
            CScore s;
            ASSERT_EQ(load(s, build(song, kind), kind), 0);
            std::vector<std::uint8_t> keys;
            for (const Played& p : played(s, 0)) keys.push_back(msgData1(p.msg));
            EXPECT_EQ(keys, (std::vector<std::uint8_t>{60, 62, 60, 62, 64})) << fileName(kind);
            EXPECT_EQ(played(s, 0).back().tick, 192);
        }
        CScore s;
        ASSERT_EQ(load(s, build(outside, RcpKind::Rcp), RcpKind::Rcp), 0);
        EXPECT_EQ(played(s, 0).size(), 3u);
    }
}

// Where a track's first note falls after what may come before it: the step shift (at most 99), the
// steps of rests and of commands that are not played, loops and same-measure references around a
// leading rest, and a short first measure, which is not filled up to the header's signature.
TEST_F(Recomposer, TheFirstNoteStandsWhereTheStepsBeforeItPutIt) {
    struct Case {
        const char* what;
        std::vector<Event> before;
        std::uint8_t stepShift;
        std::uint8_t channel;
        std::int64_t at;
        // A negative value means that G36 gives the same tick as RCP.
        std::int64_t atInG36 = -1;  // where G36 reads it otherwise
    };
    // Each entry's expected tick is the sum of what counts: a shift of 30 and a rest of 70 give
    // 100, while the step of 0xF5, of a comment or of a continuation adds nothing. In G36 the loop
    // of count 255 ends by its count, at 12750 ticks or about 133 seconds, well before the 600
    // seconds that would also end it.
    const Case cases[] = {
        {"nothing", {}, 0, 0, 0},
        {"step shift", {}, 30, 0, 30},
        {"the largest step shift", {}, 99, 0, 99},
        {"a step shift above 99", {}, 200, 0, 99},
        {"a step shift and a rest", {rest(70)}, 30, 0, 100},
        {"a rest", {rest(100)}, 0, 0, 100},
        {"a silent note", {note(64, 100, 50, 0)}, 0, 0, 100},
        {"0xE6, not played: its step", {command(0xE6, 100, 5)}, 0, 0, 100},
        {"0xF5, ignored: no step", {command(0xF5, 100, 3)}, 0, 0, 0},
        {"a comment and its continuation", {command(0xF6, 100, 'a', 'b'), command(0xF7, 100, 'c', 'd')}, 0, 0, 0},
        {"a channel exclusive and its continuation", {command(0x98, 50, 0x41, 0x10), command(0xF7, 50, 0x42, 0xF7)}, 0, 0, 50},
        {"a tempo change and a program", {tempo(64, 0, 40), command(0xEC, 60, 1)}, 0, 0, 100},
        {"a gradual tempo change", {tempo(128, 10, 100)}, 0, 0, 100},
        {"measure ends", {measureEnd(), measureEnd()}, 0, 0, 0},
        {"a rest looped twice", {loopStart(), rest(50), loopEnd(2)}, 0, 0, 100},
        {"a rest in a loop of count 255: endless in RCP, 255 passes in G36", {loopStart(), rest(50), loopEnd(255)}, 0, 0, 50, 255 * 50},
        {"a rest in a loop of count 0", {loopStart(), rest(50), loopEnd(0)}, 0, 0, 50},
        {"a measure of a rest, referred to before it", {sameMeasure(1), rest(50), measureEnd()}, 0, 0, 100},
        {"a short first measure", {rest(48), measureEnd()}, 0, 0, 48},
        {"a channel above 15", {}, 0, 20, 0},
    };
    for (const Case& c : cases) {
        std::vector<Event> events = c.before;
        events.push_back(note(60, 48, 24));
        Song song;
        // A 3/4 measure is 144 ticks at this time base, so filling up the short first measure
        // would put the note at 144 instead of 48.
        song.numerator = 3;
        song.tracks.push_back(track(0, "First", {rest(192)}));
        song.tracks.push_back(track(c.channel, "Second", events, 0, c.stepShift));
        for (const RcpKind kind : {RcpKind::Rcp, RcpKind::G36}) {
            // Read into the song, and converted into a Standard MIDI File read back.
            const Bytes bytes = build(song, kind);
            CScore direct;
            ASSERT_EQ(load(direct, bytes, kind), 0) << c.what;
            platform::ByteWriter smf;
            ASSERT_EQ(CRecomposer().RcpToMidi(bytes, fileName(kind), smf), 0) << c.what;
            CMidiFile midi(smf.buffer());
            CScore converted;
            ASSERT_EQ(plindor::LoadFile(converted, midi, false), 0) << c.what;
            // A channel above 15 is played on 15, so channel 20 is looked for there.
            const MidiShortMsg on = noteOnMsg(std::min<std::uint8_t>(c.channel, 15), 60, 100);
            const std::int64_t at = kind == RcpKind::G36 && c.atInG36 >= 0 ? c.atInG36 : c.at;
            for (const CScore* s : {&direct, &converted}) {
                const std::vector<Played> p = played(*s, 1);
                // Searches by message because tempo and program events may stand before the note;
                // its tick and end are compared afterwards.
                const auto first = std::find_if(p.begin(), p.end(), [&](const Played& e) { return e.msg == on; });
                ASSERT_NE(first, p.end()) << c.what;
                EXPECT_EQ(*first, (Played{at, on, at + 24})) << c.what << " in " << fileName(kind) << (s == &direct ? "" : ", converted");
            }
        }
    }
}

TEST_F(Recomposer, ExclusiveMessages) {
    Song song;
    // A user exclusive with both parameters, the channel and a checksum over the bytes from 0x83.
    song.userExclusive[2] = {"Reverb", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x83, 0x40, 0x01, 0x80, 0x81, 0x82, 0x84, 0xF7, 0x11}};
    // Without a closing byte, without a leading F0.
    song.userExclusive[7] = {"Open", {0x7E, 0x80}};
    // The two 0xF7 commands continue the 0x98 before them and carry two message bytes each. 0xD1
    // and 0xDE need no entry: for 0xDE, 0x7F + 0x02 = 0x81, which is 1 in seven bits, so its
    // checksum is 0x7F.
    song.tracks.push_back(track(5, "", {command(0x92, 10, 0x30, 0x05), command(0x97, 0, 0x91, 0), command(0x98, 0, 0x41, 0x10),
                                          command(0xF7, 0, 0x80, 0x81), command(0xF7, 0, 0x84, 0xF7), command(0xD1, 0, 3, 4),
                                          command(0xDE, 0, 0x7F, 0x02)}));
    const std::vector<Bytes> expected = {
        {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x30, 0x05, 0x05, 0x05, 0xF7},  // sum 0x7B: checksum 5
        {0xF0, 0x7E, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF7},  // the template's zeros too
        {0xF0, 0x41, 0x10, 0x41, 0x10, 0x00, 0xF7},  // inline bytes: 0x80 and 0x81 are the parameters; 0x84 without 0x83 sums nothing
        {0xF0, 0x43, 0x10, 0x16, 0x12, 0x00, 0x00, 0x03, 0x04, 0x79, 0xF7},
        {0xF0, 0x41, 0x10, 0x16, 0x12, 0x00, 0x00, 0x7F, 0x02, 0x7F, 0xF7},
    };
    for (const RcpKind kind : kKinds) {
        CScore s;
        ASSERT_EQ(load(s, build(song, kind), kind), 0);
        std::vector<Bytes> messages;
        for (const CMidiEvent& e : s.GetTrack(0)->m_events) {
            // The header tempo is 120 and the track has no notes, so exclusives are all it may
            // hold.
            EXPECT_EQ(e.m_nType, MidiType::SysEx);
            messages.emplace_back(e.GetLongMsg().begin(), e.GetLongMsg().end());
        }
        EXPECT_EQ(messages, expected) << fileName(kind);
        EXPECT_EQ(s.GetTrack(0)->m_events[1].m_lTime, 10) << "an exclusive advances by its step";
    }
}

TEST_F(Recomposer, BothLayoutsOfG36) {
    Song song = oneTrack({command(0x90, 0, 0x22), note(60, 48, 24)});
    song.userExclusive[0] = {"Volume", {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x80, 0xF7}};
    for (const RcpKind kind : {RcpKind::G18, RcpKind::G36}) {
        // Where the tracks begin differs by 80 bytes between the layouts, and nothing else in the
        // file says which one it is; taking the wrong one would misread the first track's head and
        // the exclusives.
        for (const bool shortLayout : {false, true}) {
            CScore s;
            ASSERT_EQ(load(s, build(song, kind, shortLayout), kind), 0);
            // The exclusive, the note and its release.
            ASSERT_EQ(s.GetTrack(0)->GetEventNum(), 3) << fileName(kind) << (shortLayout ? " at 3224" : " at 3304");
            const auto message = s.GetTrack(0)->m_events[0].GetLongMsg();
            EXPECT_EQ(Bytes(message.begin(), message.end()), (Bytes{0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x22, 0xF7}));
            EXPECT_EQ(played(s, 0)[1], (Played{0, noteOnMsg(0, 60, 100), 24}));
            EXPECT_EQ(s.GetTrack(0)->m_strName, "Melody");
        }
    }
}

TEST_F(Recomposer, GradualTempoAndLateReleases) {
    // From 120 to 240 beats per minute in 4 steps, one every 2 ticks; a note whose gate outlasts the track.
    CScore s;
    ASSERT_EQ(load(s, build(oneTrack({rest(10), tempo(128, 4, 0), note(60, 100, 250)}), RcpKind::Rcp), RcpKind::Rcp), 0);
    // The steps are even in microseconds per quarter, not in beats per minute: from 500000 down to
    // 250000 in four steps of 62500.
    EXPECT_EQ(tempos(s, 0), (std::vector<std::uint32_t>{437500, 375000, 312500, 250000}));
    std::vector<std::int64_t> at;
    for (const Played& p : played(s, 0, true)) at.push_back(p.tick);
    // The first tempo step and the note share tick 10, and the release comes at 10 + 250 = 260,
    // although the track's steps end at 110.
    EXPECT_EQ(at, (std::vector<std::int64_t>{10, 10, 12, 14, 16, 260}));
    EXPECT_EQ(played(s, 0)[1].end, 260);
}

// A key struck again while it still sounds is released at the new stroke, so that the earlier note's
// pending release cannot end the new note: every note keeps its stroke and its gate.
TEST_F(Recomposer, AKeyStruckWhileItSoundsIsReleasedAtTheNewStroke) {
    // The first gate is one tick longer than the step and is cut from 49 to 48. The second ends
    // exactly at the next stroke. The third would sound 200 ticks and is cut to 10, at 106. Key 62
    // cuts nothing, being another key.
    const Song song = oneTrack({note(60, 48, 49), note(60, 48, 48), note(60, 10, 200), note(60, 10, 5, 90), note(62, 10, 5)});
    const MidiShortMsg off = noteOffMsg(0, 60, 100);
    // At a shared tick the release must come before the new stroke, or it would silence the note
    // just started. It carries the velocity of the note it ends, so the last release of key 60 has
    // 90.
    const std::vector<Played> expected = {{0, noteOnMsg(0, 60, 100), 48},  {48, off},   {48, noteOnMsg(0, 60, 100), 96},
                                          {96, off},                        {96, noteOnMsg(0, 60, 100), 106},
                                          {106, off},                       {106, noteOnMsg(0, 60, 90), 111},
                                          {111, noteOffMsg(0, 60, 90)},     {116, noteOnMsg(0, 62, 100), 121},
                                          {121, noteOffMsg(0, 62, 100)}};
    for (const RcpKind kind : kKinds) {
        CScore s;
        ASSERT_EQ(load(s, build(song, kind), kind), 0) << fileName(kind);
        EXPECT_EQ(played(s, 0, true), expected) << fileName(kind);
    }
}

// A track that runs past the last measure a song can hold ends there, in the song and in a converted
// file, and the user is told.
TEST_F(Recomposer, ATrackPastTheLastMeasureIsToldOf) {
    // 193 is the least number of such rests that passes the limit: 192 of them end at 12,582,720,
    // still 192 ticks short of it.
    std::vector<Event> far(193, rest(65535));  // 65,536 measures of 192 ticks end at tick 12,582,912
    far.push_back(note(60, 10, 5));
    Song song = oneTrack({note(60, 10, 5)});
    song.tracks.push_back(track(1, "Far", far));
    // G36 keeps the whole step of 65535, which an old kind would cut to 255.
    const Bytes file = build(song, RcpKind::G36);
    const std::string told = "Parts of the file could not be read and were left out:\n- the rest of 1 track after measure 65,536";
    CScore s;
    ASSERT_EQ(load(s, file, RcpKind::G36), 0);
    EXPECT_EQ(s.GetMeasNum(), 1) << "no measures made for what was left out";
    EXPECT_EQ(s.GetTrack(0)->GetEventNum(), 2);
    EXPECT_EQ(s.GetTrack(1)->GetEventNum(), 0);
    platform::ByteWriter out;
    // Leaving out the rest of a track is told but is no failure, so both ways of reading return 0
    // and each shows the message once.
    EXPECT_EQ(CRecomposer().RcpToMidi(file, "far.g36", out), 0);
    ASSERT_EQ(messages_.shown.size(), 2u);
    EXPECT_EQ(messages_.shown[0].text, told);
    EXPECT_EQ(messages_.shown[1].text, told);
}

// Loops of gradual tempo changes that would make more events than a file may are refused, and the
// message says why.
TEST_F(Recomposer, TooManyEventsAreRefusedWithTheReason) {
    std::vector<Event> events;
    for (int i = 0; i < 80; ++i) {
        // A pass asks for 2 * 255 tempo steps, so 80 loops of 254 passes ask for 10,363,200, far
        // above the limit. They also take 10,363,200 ticks, short of the last measure's end, so it
        // is the event count that stops the read.
        for (const Event& e : {loopStart(), tempo(128, 255, 255), tempo(32, 255, 255), loopEnd(254)}) events.push_back(e);
    }
    const Bytes file = build(oneTrack(events), RcpKind::G36);
    CScore s;
    EXPECT_EQ(load(s, file, RcpKind::G36), -1);
    platform::ByteWriter out;
    EXPECT_EQ(CRecomposer().RcpToMidi(file, "loops.g36", out), -1);
    EXPECT_EQ(messages_.shown.size(), 2u);
    for (const auto& m : messages_.shown)
        EXPECT_EQ(m.text, "The file is not read: its loops and repeats would make more than 2,097,152 events.");
}

TEST_F(Recomposer, HostileFilesReadCleanly) {
    struct Case {
        const char* what;
        Song song;
        RcpKind kind;
        // A sounding note counts as two events, its stroke and its release.
        std::size_t events;  // of the last described track
    };
    // A song whose 18th track is the one described.
    const auto last = [](Track t) {
        // Being last in the file, the described track has nothing after it, so a false size field
        // meets the end of the file and not another track.
        Song song;
        for (int i = 0; i < 17; ++i) song.tracks.push_back(track(255, "", {}));
        song.tracks.push_back(std::move(t));
        return song;
    };
    Song zeroBase = oneTrack({note(60, 48, 24)});
    zeroBase.timeBase = 0;
    // 60,000,000 / 8 is 7500000 microseconds, and a share of 1 makes that 64 times longer,
    // 480,000,000, which is held at the 24-bit limit 0xFFFFFF.
    Song slowTempo = oneTrack({tempo(1)});
    slowTempo.tempo = 8;
    Song biased = oneTrack({note(120, 10, 5), note(5, 10, 5)});
    biased.bias = 30;
    biased.tracks[0].keyShift = 128 - 40;  // -40 + 30: 120 -> 110, 5 -> -5 (dropped)
    std::vector<Event> deep;
    // Sixteen levels are kept and the 17th start is ignored, so the single loop end belongs to the
    // 16th and the note plays twice: four events.
    for (int i = 0; i < 17; ++i) deep.push_back(loopStart());
    deep.push_back(note(60, 10, 5));
    deep.push_back(loopEnd(2));  // closes the 16th level
    std::vector<Event> zeroTime;
    // Followed literally, the nesting would play the controller 254 to the 16th power times
    // without time passing, so neither the song's length nor its clock could end it.
    for (int i = 0; i < 16; ++i) zeroTime.push_back(loopStart());
    zeroTime.push_back(command(0xEB, 0, 7, 100));
    for (int i = 0; i < 16; ++i) zeroTime.push_back(loopEnd(254));
    Track tooBig = track(0, "", {note(60, 10, 5)});
    tooBig.size = 0xFFFF;
    Track tooSmall = track(0, "", {note(60, 10, 5)});
    tooSmall.size = 3;
    const Case cases[] = {
        {"time base 0 reads as 48", zeroBase, RcpKind::Rcp, 2},
        {"tempo in 64 bits, kept to 24", slowTempo, RcpKind::G36, 2},
        {"keys leaving 0-127 are dropped", biased, RcpKind::Rcp, 2},
        {"loop ends without starts", oneTrack({loopEnd(3), note(60, 10, 5), loopEnd(3)}), RcpKind::Rcp, 2},
        {"a 17th level is ignored", oneTrack(deep), RcpKind::Rcp, 4},
        {"a same-measure chain back to itself", oneTrack({sameMeasure(1), sameMeasure(0), note(60, 10, 5)}), RcpKind::G18, 2},
        {"a track size past the file", last(tooBig), RcpKind::Rcp, 2},
        {"a track size below its head: no events", last(tooSmall), RcpKind::G36, 0},
        {"velocity 0 sounds nothing; 128 is 0", oneTrack({note(60, 10, 5, 0), note(61, 10, 5, 128)}), RcpKind::Rcp, 0},
    };
    for (const Case& c : cases) {
        CScore s;
        ASSERT_EQ(load(s, build(c.song, c.kind), c.kind), 0) << c.what;
        // The described track is the last one given: index 17 for the songs from last(), 0 for the
        // others.
        EXPECT_EQ(s.GetTrack(static_cast<std::int32_t>(c.song.tracks.size()) - 1)->m_events.size(), c.events) << c.what;
    }
    CScore s;
    // The same song object is loaded again and again from here; each read replaces what the one
    // before left.
    ASSERT_EQ(load(s, build(zeroBase, RcpKind::Rcp), RcpKind::Rcp), 0);
    EXPECT_EQ(s.GetDivision(), 48);
    ASSERT_EQ(load(s, build(slowTempo, RcpKind::G36), RcpKind::G36), 0);
    EXPECT_EQ(tempos(s, 0), (std::vector<std::uint32_t>{7500000, 0xFFFFFF}));
    ASSERT_EQ(load(s, build(biased, RcpKind::Rcp), RcpKind::Rcp), 0);
    // The fall from 120 to 110 shows the sum -40 + 30; key 5 would land at -5, and is dropped
    // rather than wrapped round.
    EXPECT_EQ(msgData1(s.GetTrack(0)->m_events[0].m_lShortMsg), 110);
    // Sixteen nested loops of 254 repeats without time: loops stop repeating after the budget.
    ASSERT_EQ(load(s, build(oneTrack(zeroTime), RcpKind::R36), RcpKind::R36), 0);
    EXPECT_GT(s.GetTrack(0)->m_events.size(), 1000u);
    // The bound is tied to the reader's own constant, so it moves along when the budget is
    // changed.
    EXPECT_LE(s.GetTrack(0)->m_events.size(), plindor::kRepeatBudget / 2 + 16);
}

TEST_F(Recomposer, EveryCutEndsCleanly) {
    Song song;
    song.userExclusive[0] = {"x", {0xF0, 0x80, 0xF7}};
    song.tracks.push_back(track(0, "A", {command(0x90, 0, 1), loopStart(), note(60, 100, 50), loopEnd(2), sameMeasure(0), measureEnd()}));
    song.tracks.push_back(track(1, "B", {tempo(70, 3, 10), note(40, 200, 250)}));
    for (const RcpKind kind : {RcpKind::Rcp, RcpKind::G36}) {
        const Bytes whole = build(song, kind);
        const std::size_t header = kind == RcpKind::Rcp ? 1414 : 3304;
        // Strides of 97 while n is below the header's end less 8, single bytes from there on, so
        // that cuts fall in the middle of sizes, heads and events.
        for (std::size_t n = 0; n < whole.size(); n += (n < header - 8 ? 97 : 1)) {
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
            CScore s;
            // Gives the song a state of its own: three tracks, which neither an empty song nor a
            // read one of 18 would have.
            s.MakeTrack(2);
            const int loaded = load(s, cut, kind);
            EXPECT_TRUE(loaded == 0 || loaded == -1);
            if (n < header) {
                EXPECT_EQ(loaded, -1) << fileName(kind) << " cut at " << n;
                EXPECT_EQ(s.GetTrackCount(), 3) << "the song stays as it was";
            }
            // The last track is off and holds nothing but its end command, of 4 or 6 bytes. A cut
            // before that command leaves the head incomplete and must be refused; for a cut inside
            // it just the agreement of both ways of reading is checked.
            if (n + (kind == RcpKind::Rcp ? 4 : 6) < whole.size()) {
                EXPECT_EQ(loaded, -1) << "the last track's head is cut at " << n;
            }
            platform::ByteWriter out;
            // Converting must accept and refuse the same cuts as loading.
            EXPECT_EQ(CRecomposer().RcpToMidi(cut, fileName(kind), out), loaded);
        }
    }
}

TEST_F(Recomposer, ConvertsToAStandardMidiFileOfTheSameNotes) {
    Song song;
    song.tempo = 90;
    song.userExclusive[1] = {"Init", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}};
    // The reference to event 3 points at the first note inside the loop, so the repeated measure
    // meets the loop end without passing its start. Gates of 250 outlast their steps, and the step
    // of 0 before key 76 makes a chord.
    song.tracks.push_back(track(0, "Lead", {command(0x91, 0), command(0xEC, 0, 40), loopStart(), note(60, 120, 100), note(64, 120, 250),
                                              command(0xEE, 60, 0, 70), loopEnd(3), tempo(80, 5, 0), note(67, 240, 240),
                                              measureEnd(), sameMeasure(3), measureEnd(), note(72, 0, 250), note(76, 240, 250)},
                                0, 5));
    // Holds a note on purpose: being off, the track must still come out empty in the converted
    // file.
    song.tracks.push_back(track(255, "Off", {note(50, 100, 100)}));
    song.tracks.push_back(track(9, "Drums", {note(36, 24, 10), note(38, 24, 10), note(36, 24, 10), command(0xEB, 0, 10, 64)}));
    for (const RcpKind kind : kKinds) {
        const Bytes bytes = build(song, kind);
        CScore direct;
        ASSERT_EQ(load(direct, bytes, kind), 0);
        platform::ByteWriter smf;
        ASSERT_EQ(CRecomposer().RcpToMidi(bytes, fileName(kind), smf), 0);
        // A reference into the writer, so smf must live as long as it is used.
        const std::vector<std::uint8_t>& file = smf.buffer();
        ASSERT_GT(file.size(), 18u);
        // A delta time of 0 and the end-of-track event, which must close the last track and with
        // it the file.
        EXPECT_EQ(std::vector<std::uint8_t>(file.end() - 4, file.end()), (std::vector<std::uint8_t>{0x00, 0xFF, 0x2F, 0x00}));
        CMidiFile midi(file);
        CScore read;
        ASSERT_EQ(plindor::LoadFile(read, midi, false), 0);
        ASSERT_EQ(read.GetTrackCount(), 18) << "an off track stays as an empty one";
        for (int t = 0; t < 18; ++t) {
            // Releases are compared too, so the conversion must keep their order and velocity, not
            // just the length of each note.
            std::vector<Played> a = played(direct, t, true);
            std::vector<Played> b = played(read, t, true);
            ASSERT_EQ(a.size(), b.size()) << fileName(kind) << " track " << t;
            for (std::size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i], b[i]) << fileName(kind) << " track " << t << " event " << i;
            }
        }
        std::vector<std::uint8_t> sysex;
        // Keeps the last exclusive found; the track sends one, entry 1 through command 0x91.
        for (const CMidiEvent& e : read.GetTrack(0)->m_events)
            if (e.m_nType == MidiType::SysEx) sysex.assign(e.GetLongMsg().begin(), e.GetLongMsg().end());
        EXPECT_EQ(sysex, (std::vector<std::uint8_t>{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
        EXPECT_EQ(read.GetTrack(1)->GetEventNum(), 0);
    }
}

// Records what a read reports; asks it to stop at a given track.
class Receiver : public plindor::FileEvents {
public:
    explicit Receiver(CScore* song = nullptr) : song_(song) {}
    void UpdateProgress(std::int16_t nPercent) override { progress.push_back(nPercent); }
    void OutMsg(const std::string& text) override {
        texts.push_back(text);
        // The second text announces the second track, so the read is stopped while most tracks are
        // still to come. Without a song the receiver just records.
        if (song_ && texts.size() == 2) song_->m_fStop.store(true);
    }
    void pumpOneMessage() override { ++pumps; }
    std::vector<int> progress;
    std::vector<std::string> texts;
    int pumps = 0;

private:
    CScore* song_;
};

TEST_F(Recomposer, ProgressStopAndPostProcessing) {
    Song song = oneTrack({note(60, 96, 10), note(62, 96, 10)});
    const Bytes bytes = build(song, RcpKind::Rcp);
    {
        CScore s;
        Receiver receiver;
        s.m_pEventCtrl = &receiver;
        s.m_fStop.store(true);  // cleared by the read
        ASSERT_EQ(load(s, bytes, RcpKind::Rcp, true), 0);
        EXPECT_EQ(receiver.texts.front(), "Loading the track 1 ...");
        // Loading announces all 18 tracks before the first is converted, so the texts of the
        // second stage start at index 18.
        EXPECT_EQ(receiver.texts[17], "Loading the track 18 ...");
        EXPECT_EQ(receiver.texts[18], "Converting the track 1 ...");
        // Each track reaches 100 percent once per stage, the 17 that are off included.
        EXPECT_EQ(std::count(receiver.progress.begin(), receiver.progress.end(), 100), 18 + 18);
        int fillers = 0;
        for (const CMidiEvent& e : s.GetTrack(0)->m_events) fillers += e.m_nType == MidiType::Filler;
        // Each note sounds 10 of its 96 ticks, and post-processing puts one filler after each.
        EXPECT_EQ(fillers, 2) << "quantised: rests after the short notes";
    }
    {
        CScore s;
        Receiver receiver(&s);
        s.m_pEventCtrl = &receiver;
        EXPECT_EQ(load(s, bytes, RcpKind::Rcp), -1);
        // No text after the one that asked for the stop: the read gave up at once and returned -1.
        EXPECT_EQ(receiver.texts.size(), 2u);
    }
}

TEST_F(Recomposer, FilesOnDisk) {
    // The process number keeps test runs at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("plindor_rcp_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto write = [&](const std::string& name, const Bytes& bytes) {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // when its path is returned.
        std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return (folder / name).string();
    };
    const std::string rcp = write("Song.R36", build(oneTrack({note(60, 48, 24)}), RcpKind::R36));
    // The smallest useful Standard MIDI File: format 0, one track, division 0x01E0 = 480, and a
    // track of four bytes with just its end. The checks below rely on the one track and the 480.
    const std::string mid = write("song.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0});
    CRecomposer reader;
    CScore s;
    EXPECT_EQ(reader.LoadFile(s, rcp, false), 0);
    EXPECT_EQ(s.GetTrackCount(), 18);
    EXPECT_EQ(reader.LoadFile(s, mid, false), -1) << "not a Recomposer file";
    EXPECT_EQ(s.GetTrackCount(), 18) << "the song as it was";
    EXPECT_EQ(reader.LoadFile(s, (folder / "missing.rcp").string(), false), -1);
    EXPECT_EQ(s.m_nFileError, FileError::OpenFailed);
    // The reader itself reports failure by its result and the song's error field alone. This must
    // be checked before LoadSequenceFile below, which does show a message.
    EXPECT_TRUE(messages_.shown.empty());

    // The file control's reading: this reader first, the Standard MIDI File reader for the rest.
    EXPECT_EQ(plindor::LoadSequenceFile(s, rcp, false), 0);
    EXPECT_EQ(s.GetTrackCount(), 18);
    EXPECT_EQ(plindor::LoadSequenceFile(s, mid, false), 0);
    EXPECT_EQ(s.GetTrackCount(), 1);
    EXPECT_EQ(s.GetDivision(), 480);
    EXPECT_EQ(plindor::LoadSequenceFile(s, (folder / "missing.rcp").string(), false), -1);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].text, "Can't open file!");

    const std::string target = (folder / "out.mid").string();
    EXPECT_EQ(reader.RcpToMidi(rcp, target), 0);
    CScore back;
    EXPECT_EQ(plindor::LoadFile(back, target, false), 0);
    EXPECT_EQ(back.GetTrackCount(), 18);
    // Taken after the good conversion, so that the failed one can be seen to have neither emptied
    // nor replaced the target.
    const auto size = std::filesystem::file_size(target);
    EXPECT_EQ(reader.RcpToMidi(mid, target), -1);
    EXPECT_EQ(std::filesystem::file_size(target), size) << "the old target stays";
    // A missing folder is not created but makes the conversion fail.
    EXPECT_EQ(reader.RcpToMidi(rcp, (folder / "no" / "such" / "x.mid").string()), -1);
    EXPECT_EQ(reader.RcpToMidi((folder / "missing.rcp").string(), target), -1);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace recomposer_test
