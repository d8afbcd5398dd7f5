/*
 * Feeds damaged Standard MIDI Files to the reader and checks how much of each still arrives in the
 * song. A table pairs each file with the event count per track, the message boxes expected and,
 * for some, a closer look at the song, and one loop runs through it. A second test cuts and
 * overwrites one well-formed file at each position and hands whatever loads to the writer.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "midicontrol/files/smf_writer.h"
#include "midicontrol/tests/smf_test_support.h"
#include "platform/core/byte_stream.h"

namespace {

using smf_bytes::be32;
using smf_bytes::Bytes;
using smf_bytes::cat;
using smf_bytes::chunk;
using smf_bytes::ev;
using smf_bytes::header;
using smf_bytes::meta;
using smf_bytes::track;

class SmfMalformed : public smf_test::ReaderTest {};

// Nine bytes for two events: the note on takes four, and its release at tick 480 takes five
// because the delta needs two, 0x83 0x60.
const Bytes kNote = cat({ev(0, {0x90, 60, 100}), ev(480, {0x80, 60, 0})});
const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};
// A single event, so a 1 in second place of the counts shows that the reader got past the damaged
// chunk to this one.
const Bytes kSecondTrack = track(ev(0, {0xC0, 5}));

// Writes the given length whatever the size of the body; chunk() can't, as it takes the length
// from the body.
Bytes trackWithLength(std::uint32_t length, const Bytes& body) { return cat({{'M', 'T', 'r', 'k'}, be32(length), body}); }

struct Case {
    const char* name;
    Bytes file;
    std::vector<int> eventsPerTrack;  // what is read
    int messages = 0;                 // "Error : Invalid SMF-format file!" boxes
    std::function<void(const CScore&)> check = {};
    std::string leftOut = {};         // the last line of the box telling what was left out, if any
};

// In "chunk length too short" the declared 5 bytes cover the note on and only the first delta
// byte, 0x83, of its release; both events are expected all the same, and so is the track after
// them.
std::vector<Case> cases() {
    return {
        {"truncated track", cat({header(1, 1, 480), trackWithLength(20, {0x00, 0x90, 60, 100, 0x83, 0x60, 0x80})}), {1}},
        {"chunk length too long", cat({header(1, 2, 480), trackWithLength(0x7FFFFFFF, cat({kNote, kEnd})), kSecondTrack}), {2, 1}},
        {"chunk length too short", cat({header(1, 2, 480), trackWithLength(5, cat({kNote, kEnd})), kSecondTrack}), {2, 1}},
        {"no end of track", cat({header(1, 2, 480), chunk("MTrk", kNote), kSecondTrack}), {2, 1}},
        {"running status after a meta", cat({header(1, 1, 480), track(cat({ev(0, {0x90, 60, 100}), ev(0, meta(0x01, {'a'})), ev(0, {62, 100})}))}),
         {2}, 0, [](const CScore& s) { EXPECT_EQ(s.GetTrack(0)->m_events[1].m_lShortMsg, noteOnMsg(0, 62, 100)); }},
        {"running status after a sysex", cat({header(1, 1, 480), track(cat({ev(0, {0x90, 60, 100}), ev(0, {0xF0, 0x01, 0xF7}), ev(0, {62, 100})}))}),
         {3}, 0, [](const CScore& s) { EXPECT_EQ(s.GetTrack(0)->m_events[2].m_lShortMsg, noteOnMsg(0, 62, 100)); }},
        {"data byte with no status", cat({header(1, 2, 480), track(cat({ev(0, {60, 100}), kNote})), kSecondTrack}), {0, 1}},
        {"five-byte delta", cat({header(1, 2, 480), track(cat({kNote, {0x81, 0x81, 0x81, 0x81, 0x00, 0x90, 60, 100}})), kSecondTrack}), {2, 1}, 1},
        {"payload past the chunk", cat({header(1, 1, 480), chunk("MTrk", cat({kNote, {0x00, 0xFF, 0x05, 0x10, 'a', 'b'}}))}), {2}},
        {"system exclusive past the chunk", cat({header(1, 1, 480), chunk("MTrk", cat({kNote, {0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 0x01}}))}), {2}},
        {"junk chunk before the track", cat({header(1, 1, 480), chunk("Junk", Bytes(10, 0x90)), track(kNote)}), {2}},
        {"junk chunk of a wrong length", cat({header(1, 1, 480), {'J', 'u', 'n', 'k'}, be32(1000), Bytes(10, 0x90), track(kNote)}), {2}},
        {"bytes that are no chunk", cat({header(1, 2, 480), Bytes{0x00, 0x01, 0x02}, track(kNote), Bytes{0xFF}, kSecondTrack}), {2, 1}},
        {"header length 8", cat({{'M', 'T', 'h', 'd'}, be32(8), {0, 1, 0, 1, 0x01, 0xE0, 0xAA, 0xBB}, track(kNote)}), {2}},
        {"header length past the file", cat({{'M', 'T', 'h', 'd'}, be32(0xFFFFFFFF), {0, 1, 0, 1, 0x01, 0xE0}, track(kNote)}), {2}},
        {"more tracks declared than present", cat({header(1, 9, 480), track(kNote)}), {2}, 0,
         [](const CScore& s) { EXPECT_EQ(s.m_header.tracks, 1); }},
        {"no track at all", header(1, 3, 480), {}},
        {"division 0", cat({header(1, 1, 0), track(kNote)}), {2}, 0, [](const CScore& s) { EXPECT_EQ(s.GetDivision(), 480); }},
        {"SMPTE division", cat({header(1, 1, 0xE728), track(kNote)}), {2}, 0, [](const CScore& s) { EXPECT_EQ(s.GetDivision(), 500); }},
        {"signature with numerator 0", cat({header(1, 1, 480), track(cat({ev(0, meta(0x58, {0, 2, 24, 8})), kNote}))}), {3}, 0,
         [](const CScore& s) {
             EXPECT_EQ(s.GetMeas(0)->m_byPakUp, 4);
             // A numerator of 0 falls back to four quarters: 4 * 480 = 1920 ticks.
             EXPECT_EQ(s.GetMeas(0)->m_lWholeCount, 1920);
         }},
        {"signature with power 8", cat({header(1, 1, 480), track(cat({ev(0, meta(0x58, {3, 8, 24, 8})), kNote}))}), {3}, 0,
         [](const CScore& s) {
             EXPECT_EQ(s.GetMeas(0)->m_byPakDown, 4);
             // Not 3 * 480 = 1440: the usable numerator 3 is dropped together with the power.
             EXPECT_EQ(s.GetMeas(0)->m_lWholeCount, 1920);
         }},
        {"signature of two bytes", cat({header(1, 1, 480), track(cat({ev(0, meta(0x58, {3, 3})), kNote}))}), {3}, 0,
         [](const CScore& s) {
             EXPECT_EQ(s.GetMeas(0)->m_byPakUp, 3);
             // The power 3 gives 2^3 = 8. An eighth lasts 480 / 2 = 240 ticks, so three of them
             // make the 720 below.
             EXPECT_EQ(s.GetMeas(0)->m_byPakDown, 8);
             EXPECT_EQ(s.GetMeas(0)->m_byClockPerMtr, 12);  // kept
             EXPECT_EQ(s.GetMeas(0)->m_lWholeCount, 720);
         }},
        {"signature making 1-tick measures", cat({header(1, 1, 1), track(cat({ev(0, meta(0x58, {1, 7, 24, 8})), ev(100, {0xC0, 1})}))}), {2}, 0,
         [](const CScore& s) {
             // A 128th of a 4-tick whole note would come to 0 ticks; the measure is held at 1, so
             // the event at tick 100 lands in measure 100.
             EXPECT_EQ(s.GetMeas(0)->m_lWholeCount, 1);
             EXPECT_EQ(s.GetTrack(0)->m_events[1].m_lMeasID, 100);
         }},
        {"delta 0x0FFFFFFF at division 1", cat({header(1, 1, 1), track(cat({ev(0, {0x90, 60, 100}), ev(0x0FFFFFFF, {0x80, 60, 0}), ev(0, {0xC0, 1})}))}),
         {1}, 0,
         [](const CScore& s) {
             // At 4 ticks a measure, tick 268,435,455 would need over 67 million measures. The
             // release and the program change at that tick are the 2 events left out.
             EXPECT_EQ(s.GetMeasNum(), 1) << "no measures made for what was left out";
             EXPECT_FALSE(s.GetTrack(0)->m_events[0].m_nStatus & MidiStatus::EndKnown) << "its end was not read";
         },
         "- 2 events after measure 65,536"},
    };
}

TEST_F(SmfMalformed, ReadsWhatCanBeRead) {
    for (const Case& c : cases()) {
        messages_.shown.clear();
        CScore song;
        ASSERT_EQ(load(song, c.file), 0) << c.name;
        std::vector<int> counts;
        for (const auto& t : song.m_tracks) counts.push_back(t->GetEventNum());
        EXPECT_EQ(counts, c.eventsPerTrack) << c.name;
        std::vector<std::string> texts = shownTexts();
        // The box on what was left out comes last, so it is taken off before the others are
        // counted.
        if (!c.leftOut.empty()) {
            ASSERT_FALSE(texts.empty()) << c.name;
            EXPECT_TRUE(texts.back().ends_with("\n" + c.leftOut)) << c.name << ": " << texts.back();
            texts.pop_back();
        }
        EXPECT_EQ(static_cast<int>(texts.size()), c.messages) << c.name;
        for (const auto& text : texts) EXPECT_EQ(text, "Error : Invalid SMF-format file!");
        // The checks index tracks and events directly, so they run only when the counts show that
        // those entries exist.
        if (c.check && counts == c.eventsPerTrack) c.check(song);
    }
}

// Every prefix and every single-byte change of a file with each kind of event reads without fault, and
// what was read can be written.
TEST_F(SmfMalformed, EveryCutAndEveryByteChangeReadsCleanly) {
    // The second track uses running status: {62, 90} after 0x90 is a note on, {62, 0} after 0x80 a
    // note off. Changing one status byte therefore also alters the events that lean on it.
    const Bytes good = cat({header(1, 2, 96),
                            track(cat({ev(0, meta(0x58, {3, 2, 24, 8})), ev(0, meta(0x51, {0x07, 0xA1, 0x20})),
                                       ev(0, meta(0x03, {'A'})), ev(0, {0xF0, 0x02, 0x7E, 0xF7}), ev(0, meta(0x05, {'o'}))})),
                            track(cat({ev(0, {0xC0, 5}), ev(0, {0x90, 60, 100}), ev(96, {62, 90}), ev(96, {0x80, 60, 0}),
                                       ev(0, {62, 0}), ev(300, {0xB0, 7, 100}), ev(0, {0xE0, 0, 64})}))});
    std::vector<Bytes> inputs;
    for (std::size_t n = 0; n < good.size(); ++n) inputs.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    for (std::size_t at = 0; at < good.size(); ++at) {
        // The lowest and highest data byte, then the lowest and highest status byte. Where the
        // value equals the byte already there, the input is the unchanged file.
        for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0x7F}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
            Bytes changed = good;
            changed[at] = value;
            inputs.push_back(changed);
        }
    }
    for (const Bytes& input : inputs) {
        CScore song;
        // A refused input, such as a prefix too short for a header, counts as a good outcome.
        if (load(song, input) != 0) continue;
        platform::ByteWriter out;
        plindor::WriteSmf(song, out);
    }
    SUCCEED();
}

}  // namespace
