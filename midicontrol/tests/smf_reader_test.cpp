/*
 * Checks what a well-formed or merely unusual Standard MIDI File turns into once it is read. Most
 * tests build the bytes, load them into a CScore and compare events, measures, error codes and
 * message boxes. Reading alone keeps the tracks as the file has them; splitting by channel,
 * merging the conductor and quantising come after, either called by hand or switched on by the
 * last argument of the load. Positions are checked as a measure plus a tick within it, so the
 * expected numbers follow from the division and the time signatures. Progress and stop requests go
 * through a recorder attached to the song before loading.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "midicontrol/files/smf_writer.h"
#include "midicontrol/tests/smf_test_support.h"
#include "platform/core/byte_stream.h"

namespace {

using smf_bytes::Bytes;
using smf_bytes::cat;
using smf_bytes::ev;
using smf_bytes::header;
using smf_bytes::meta;
using smf_bytes::metaText;
using smf_bytes::track;
using smf_test::wordsOf;

class SmfReader : public smf_test::ReaderTest {};

// The header chunk is the first 14 bytes: id, length and three 16-bit words.
const Bytes kOneNote = cat({header(0, 1, 480), track(cat({ev(0, {0x90, 60, 100}), ev(480, {0x80, 60, 0})}))});

TEST_F(SmfReader, HeaderIsFoundInTheFirst512Bytes) {
    struct Case {
        std::size_t junk;
        int result;
    };
    // The limit applies to where the header starts: at offset 511 it is still found, although its
    // remaining bytes lie beyond the first 512.
    const Case cases[] = {{0, 0}, {100, 0}, {511, 0}, {512, -1}, {600, -1}};
    for (const Case& c : cases) {
        CScore song;
        // Makes tracks up to index 4, so the song holds five. A count of 1 after loading shows
        // that the old tracks were replaced, a count of 5 that they were left alone.
        song.MakeTrack(4);
        const int loaded = load(song, cat({Bytes(c.junk, 'x'), kOneNote}));
        EXPECT_EQ(loaded, c.result) << c.junk << " bytes of junk";
        if (c.result == 0) {
            EXPECT_EQ(song.GetTrackCount(), 1);
            EXPECT_EQ(song.m_nFileError, FileError::None);
        } else {
            EXPECT_EQ(song.GetTrackCount(), 5) << "the song stays as it was";
            EXPECT_EQ(song.m_nFileError, FileError::NoHeader);
        }
    }
    // A missing header is reported only through the result and m_nFileError, not through a message
    // box.
    EXPECT_TRUE(messages_.shown.empty());
    CScore cut;
    // One byte short of a whole header chunk, so the id is there but the division is cut in half.
    EXPECT_EQ(load(cut, Bytes(kOneNote.begin(), kOneNote.begin() + 13)), -1);
}

TEST_F(SmfReader, UnreadableFileShowsItsMessage) {
    const auto missing = std::filesystem::temp_directory_path() / "plindor_no_such_file.mid";
    // Three ways to fail: a path that does not exist, a directory, and a device that would deliver
    // bytes without end.
    for (const std::string& path : {missing.string(), std::filesystem::temp_directory_path().string(), std::string("/dev/zero")}) {
        CScore song;
        song.MakeTrack(1);
        EXPECT_EQ(plindor::LoadFile(song, path, false), -1) << path;
        EXPECT_EQ(song.m_nFileError, FileError::OpenFailed);
        EXPECT_EQ(song.GetTrackCount(), 2);
    }
    // One box for each of the three paths.
    EXPECT_EQ(shownTexts(), std::vector<std::string>(3, "Can't open file!"));
}

// Format 0: tempo, a lyric whose long-message size has 3 in its low bits, a system exclusive, and
// the notes of channels 1 and 3.
const Bytes kFormat0 = cat({header(0, 1, 480),
                            track(cat({ev(0, meta(0x51, {0x07, 0xA1, 0x20})), ev(0, metaText(0x05, "la")),
                                       ev(0, {0xF0, 0x02, 0x7E, 0xF7}), ev(0, {0xC1, 5}), ev(0, {0x91, 60, 100}),
                                       ev(0, {0x93, 48, 90}), ev(480, {0x81, 60, 0}), ev(0, {0x83, 48, 0})}))});

TEST_F(SmfReader, FormatZeroSplitsByChannel) {
    CScore song;
    ASSERT_EQ(load(song, kFormat0), 0);
    // Loading without post-processing leaves the one track whole; the split is a step of its own.
    ASSERT_EQ(song.GetTrackCount(), 1);
    plindor::SplitByChannel(song);
    ASSERT_EQ(song.GetTrackCount(), 2);
    const CTrack& first = *song.GetTrack(0);
    EXPECT_EQ(first.m_nSplitChannel, 1);
    // The tempo, the lyric and the system exclusive, which belong to no channel, plus the program
    // change, note on and note off of channel 1.
    ASSERT_EQ(first.GetEventNum(), 6);
    EXPECT_EQ(first.m_events[0].m_nType, MidiType::Tempo);
    // The size 3 is the meta type byte plus the two letters of "la". Taken for a channel message,
    // the word would send the lyric to the track of channel 3.
    EXPECT_EQ(first.m_events[1].m_lShortMsg, longMsgWord(3));  // low bits 3: still in track 0
    EXPECT_EQ(first.m_events[2].m_nType, MidiType::SysEx);
    // A program change has one data byte; the second one in the word is 0.
    EXPECT_EQ(first.m_events[3].m_lShortMsg, packShortMsg(0xC1, 5, 0));
    EXPECT_EQ(song.GetTrack(1)->m_nSplitChannel, 3);
    EXPECT_EQ(wordsOf(*song.GetTrack(1)), (std::vector<MidiShortMsg>{noteOnMsg(3, 48, 90), noteOffMsg(3, 48, 0)}));
    EXPECT_EQ(song.GetChannelID(0), 1);
    EXPECT_EQ(song.GetChannelID(1), 3);
}

TEST_F(SmfReader, FormatOneMergesTheConductor) {
    const Bytes file = cat({header(1, 3, 480), track(cat({ev(0, meta(0x51, {0x07, 0xA1, 0x20})), ev(960, meta(0x51, {0x06, 0x1A, 0x80}))})),
                            track(cat({ev(0, {0x90, 60, 100}), ev(960, {0x80, 60, 0})})),
                            track(cat({ev(0, {0x91, 40, 100}), ev(1920, {0x81, 40, 0})}))});
    CScore song;
    ASSERT_EQ(load(song, file), 0);
    ASSERT_EQ(song.GetTrackCount(), 3);
    // The first track holds only tempo events, and its contents move into the track after it, so
    // three tracks become two. The tempo payloads are microseconds per quarter: 0x07A120 is 500000
    // and 0x061A80 is 400000.
    plindor::MergeConductor(song);
    ASSERT_EQ(song.GetTrackCount(), 2);
    // At one tick the conductor's events come first: they were read first.
    EXPECT_EQ(wordsOf(*song.GetTrack(0)), (std::vector<MidiShortMsg>{tempoMsg(500000), noteOnMsg(0, 60, 100),
                                                                      tempoMsg(400000), noteOffMsg(0, 60, 0)}));
    // Only the first track with notes takes in the conductor's events; this one keeps its own two.
    EXPECT_EQ(song.GetTrack(1)->GetEventNum(), 2);
}

TEST_F(SmfReader, PostProcessingEndsWithQuantisation) {
    CScore song;
    EXPECT_EQ(load(song, kFormat0, true), 0);
    ASSERT_EQ(song.GetTrackCount(), 2);  // split first
    // The header's track count has to follow the split, as the file itself declared 1.
    EXPECT_EQ(song.m_header.tracks, 2);
    for (const auto& track : song.m_tracks) {
        // The quarter note at 0 and a rest gap filled up to the end of the measure.
        int fillers = 0;
        for (const CMidiEvent& e : track->m_events) {
            if (e.IsNoteOn()) {
                EXPECT_EQ(e.m_lEndTime, 480);
            }
            if (e.m_nType != MidiType::Filler) continue;
            ++fillers;
            // The filler starts where the quarter note ends and runs to the bar line at 4 * 480 =
            // 1920. There is exactly one in each track, so the rest is not cut up at the beats.
            EXPECT_EQ(e.m_lTime, 480);
            EXPECT_EQ(e.m_lEndTime, 1920);
        }
        EXPECT_EQ(fillers, 1);
    }
}

TEST_F(SmfReader, NotesArePairedWithTheirEnds) {
    // In absolute ticks: key 60 sounds at 0 and again at 100, channel 1 joins at 100, the release
    // comes at 300 along with key 62, key 64 starts at 1800, channel 4 starts at 2000 as key 64
    // ends, and the last release is at 2100.
    const Bytes file = cat({header(1, 1, 480),
                            track(cat({ev(0, {0x90, 60, 100}), ev(100, {0x90, 60, 90}),   // a second note on closes the first
                                       ev(0, {0x91, 60, 70}),                             // another channel: its own note
                                       ev(200, {0x80, 60, 64}), ev(0, {0x90, 62, 80}),     // 62 never ends
                                       ev(1500, {0x90, 64, 80}), ev(200, {0x94, 60, 50}), ev(0, {0x90, 64, 0}),
                                       ev(100, {0x84, 60, 0})}))});
    CScore song;
    ASSERT_EQ(load(song, file), 0);
    const auto& events = song.GetTrack(0)->m_events;
    // One event for each one in the file: closing the first note adds no event to the track.
    ASSERT_EQ(events.size(), 9u);
    const CMidiEvent& first = events[0];
    // The file has no release for this note, so one of velocity 0 is made up at the tick where the
    // key is struck again.
    EXPECT_EQ(first.m_lReleaseMsg, noteOffMsg(0, 60, 0));
    EXPECT_EQ(first.m_lDuration, 100);
    EXPECT_EQ(first.m_lEndTime, 100);
    EXPECT_TRUE(first.m_nStatus & MidiStatus::EndKnown);
    const CMidiEvent& second = events[1];
    // Here the release comes from the file, and its velocity 64 is kept.
    EXPECT_EQ(second.m_lReleaseMsg, noteOffMsg(0, 60, 64));
    EXPECT_EQ(second.m_lDuration, 200);
    EXPECT_EQ(second.m_lEndTime, 300);
    // The release at 300 is for channel 0. Pairing goes by channel and key together, so it must
    // not close this note.
    EXPECT_FALSE(events[2].m_nStatus & MidiStatus::EndKnown);  // channel 1 was never released
    EXPECT_FALSE(events[4].m_nStatus & MidiStatus::EndKnown);
    const CMidiEvent& across = events[5];  // from 1800 to 2000: ends in measure 1
    EXPECT_EQ(across.m_lMeasID, 0);
    EXPECT_EQ(across.m_lTime, 1800);
    // 1800 / 480 = 3.75, which is beat 3 counted from 0.
    EXPECT_EQ(across.m_byBeatID, 3);
    EXPECT_EQ(across.m_lReleaseMsg, packShortMsg(0x90, 64, 0));  // a note on of velocity 0 ends it
    EXPECT_EQ(across.m_lEndMeasID, 1);
    // 2000 - 1920 = 80 ticks into measure 1. The duration below stays the full 200, measured
    // across the bar line.
    EXPECT_EQ(across.m_lEndTime, 80);
    EXPECT_EQ(across.m_lDuration, 200);
    // A note on of velocity 0 is stored under the note-off type, while its message word keeps the
    // 0x90 status.
    EXPECT_EQ(events[7].m_nType, MidiType::NoteOff);
    EXPECT_EQ(events[6].m_lEndMeasID, 1);
    // Released at tick 2100, and 2100 - 1920 = 180.
    EXPECT_EQ(events[6].m_lEndTime, 180);
    EXPECT_EQ(events[6].m_lMeasID, 1);
    EXPECT_EQ(events[6].m_lTime, 80);
}

TEST_F(SmfReader, OwnSignatureTextKeepsOnlyLyricsAndKeysOfTheMetaEvents) {
    const Bytes file = cat({header(1, 1, 480),
                            track(cat({ev(0, meta(0x59, {0x01, 0x00})), ev(0, metaText(0x01, "by VelquartonPro2 1.0")),
                                       ev(0, meta(0x59, {0x02, 0x00})), ev(0, metaText(0x05, "ah")),
                                       ev(0, meta(0x58, {3, 2, 24, 8})), ev(0, {0xF0, 0x01, 0xF7}),
                                       ev(0, {0xF7, 0x01, 0x90}), ev(0, meta(0x7F, {0x43}))}))});
    CScore song;
    ASSERT_EQ(load(song, file), 0);
    // Set by reading the text event, which itself leaves no event in the track.
    EXPECT_TRUE(song.m_fFileWritten);
    const auto& events = song.GetTrack(0)->m_events;
    // Left over are the two keys, the lyric and the system exclusive. The text, the time
    // signature, the 0xF7 event and the 0x7F event are gone.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].GetLongMsg()[1], 0x01);  // read before the text: kept
    EXPECT_EQ(events[1].GetLongMsg()[0], 0x59);  // the song holds no key: kept after the text too
    EXPECT_EQ(events[1].GetLongMsg()[1], 0x02);
    EXPECT_EQ(events[2].GetLongMsg()[0], 0x05);
    EXPECT_EQ(events[3].m_nType, MidiType::SysEx);
    EXPECT_EQ(song.GetMeas(0)->m_byPakUp, 3) << "the time signature still sets its measure";
}

TEST_F(SmfReader, TimeSignaturesPlaceEveryTrack) {
    // The 3/4 stands in the second track; the first track's notes are placed by it all the same.
    const Bytes file = cat({header(1, 2, 480), track(cat({ev(1440, {0x90, 60, 100}), ev(960, {0x80, 60, 0})})),
                            track(cat({ev(0, meta(0x58, {3, 2, 24, 8})), ev(2880, meta(0x58, {2, 2, 24, 8}))}))});
    CScore song;
    ASSERT_EQ(load(song, file), 0);
    // At 3 * 480 = 1440 ticks a measure, the note on at 1440 opens measure 1. In 4/4 it would
    // still lie in measure 0, so the signature of the later track must be known before the first
    // track is placed.
    const CMidiEvent& on = song.GetTrack(0)->m_events[0];
    EXPECT_EQ(on.m_lMeasID, 1);
    EXPECT_EQ(on.m_lTime, 0);
    EXPECT_EQ(on.m_lEndMeasID, 1);
    EXPECT_EQ(on.m_lEndTime, 960);
    // The release at tick 2400 is 960 into measure 1, which is beat 2.
    EXPECT_EQ(song.GetTrack(0)->m_events[1].m_byBeatID, 2);
    // Measures 0 and 1 end at tick 2880, where the 2/4 signature opens the third one.
    ASSERT_EQ(song.GetMeasNum(), 3);
    EXPECT_EQ(song.GetMeas(1)->m_lWholeCount, 1440);  // made as a copy of measure 0
    EXPECT_EQ(song.GetMeas(2)->m_lWholeCount, 960);
    EXPECT_EQ(song.GetMeas(2)->m_byPakUp, 2);
    const CMidiEvent& twoFour = song.GetTrack(1)->m_events[1];
    EXPECT_EQ(twoFour.m_lMeasID, 2);
    EXPECT_EQ(twoFour.m_lTime, 0);
}

TEST_F(SmfReader, RunningStatusOnlyForChannelMessages) {
    const Bytes file = cat({header(1, 1, 480),
                            track(cat({ev(0, {0x90, 60, 100}), ev(0, metaText(0x01, "x")), ev(0, {62, 100}),
                                       ev(0, {0xF0, 0x01, 0xF7}), ev(0, {64, 100}), ev(0, {0xF8}), ev(0, {65, 100})}))});
    CScore song;
    ASSERT_EQ(load(song, file), 0);
    // The text event leaves nothing behind, so the long message is the system exclusive: 0xF0 and
    // 0xF7 without the length byte between them. The pairs without a status byte still become note
    // ons, because neither the meta event, the system exclusive nor 0xF8 replaces the 0x90 in
    // force.
    EXPECT_EQ(wordsOf(*song.GetTrack(0)), (std::vector<MidiShortMsg>{noteOnMsg(0, 60, 100), noteOnMsg(0, 62, 100),
                                                                      longMsgWord(2), noteOnMsg(0, 64, 100),
                                                                      noteOnMsg(0, 65, 100)}));
}

// Stands in for the program's window during a load and notes what the reader reports. Given a
// song, it also asks for a stop at the first progress report.
class Recorder : public plindor::FileEvents {
public:
    // The song is not owned and has to outlive the load; without one the recorder only listens.
    explicit Recorder(CScore* stopOn = nullptr) : stopOn_(stopOn) {}
    void UpdateProgress(std::int16_t percent) override {
        progress.push_back(percent);
        if (stopOn_) stopOn_->m_fStop = true;
    }
    void OutMsg(const std::string& text) override { texts.push_back(text); }
    void pumpOneMessage() override { ++pumps; }

    std::vector<std::int16_t> progress;
    std::vector<std::string> texts;
    int pumps = 0;

private:
    CScore* stopOn_;
};

TEST_F(SmfReader, ReportsProgressPerTrack) {
    Bytes events;
    // Four hundred events make the track long enough for the percentage to climb in small steps
    // rather than jump to 100.
    for (int i = 0; i < 200; ++i) events = cat({events, ev(10, {0x90, 60, 100}), ev(10, {0x80, 60, 0})});
    const Bytes file = cat({header(1, 2, 480), track(events), track(events)});
    CScore song;
    Recorder recorder;
    song.m_pEventCtrl = &recorder;
    ASSERT_EQ(load(song, file), 0);
    EXPECT_EQ(recorder.texts, (std::vector<std::string>{"Loading the track 1 ...", "Loading the track 2 ..."}));
    int hundreds = 0;
    for (std::size_t i = 0; i < recorder.progress.size(); ++i) {
        if (recorder.progress[i] == 100) ++hundreds;
        // Progress may fall only right after a 100, where the next track starts over; otherwise it
        // never goes back.
        if (i > 0 && recorder.progress[i - 1] != 100) {
            EXPECT_GE(recorder.progress[i], recorder.progress[i - 1]);
        }
    }
    // At least one 100 for each of the two tracks.
    EXPECT_GE(hundreds, 2);
    EXPECT_EQ(recorder.progress.back(), 100);
    // Over a file of two tracks, two of the reports come without a pump.
    EXPECT_EQ(recorder.pumps + 2, static_cast<int>(recorder.progress.size()));  // pumped with every change
    EXPECT_GT(recorder.pumps, 150);
}

TEST_F(SmfReader, StopRequestEndsTheRead) {
    CScore song;
    Recorder stopper(&song);
    song.m_pEventCtrl = &stopper;
    // The recorder sets m_fStop at the first progress report. The load then returns -1, but unlike
    // a file without a header it has already changed the song.
    EXPECT_EQ(load(song, kFormat0), -1);
    EXPECT_EQ(song.GetTrack(0)->GetEventNum(), 1) << "reading ends after the current event";
}

TEST_F(SmfReader, DivisionWord) {
    struct Case {
        std::uint16_t division;
        std::uint16_t ticks;
    };
    // With the top bit set, the high byte is a negative frame rate and the low byte the ticks per
    // frame: 0xE7 is -25 and 0x28 is 40. At 120 quarters a minute a quarter lasts half a second,
    // hence 25 * 40 / 2 = 500.
    const Case cases[] = {
        {96, 96}, {0, 480},
        {0xE728, 500},   // 25 frames x 40 ticks per second: 500 per quarter at 120 per minute
        {0xE804, 48},    // 24 x 4
        {0xE350, 1200},  // 29.97 counts as 30: 30 x 80 / 2
        {0x8000, 480},   // no ticks per frame
    };
    for (const Case& c : cases) {
        CScore song;
        ASSERT_EQ(load(song, cat({header(1, 1, c.division), track(ev(0, {0xC0, 1}))})), 0);
        EXPECT_EQ(song.GetDivision(), c.ticks) << std::hex << c.division;
        // Without a time signature the measure is 4/4 in whatever division came out, such as 384
        // ticks for 96 and 1920 where 480 was substituted.
        EXPECT_EQ(song.GetMeas(0)->m_lWholeCount, 4 * c.ticks);
    }
}

TEST_F(SmfReader, TextMetaEventsFillTheSong) {
    const Bytes file = cat({header(1, 2, 480),
                            track(cat({ev(0, metaText(0x02, "(c) 2024")), ev(0, metaText(0x03, "Piano")),
                                       ev(0, metaText(0x06, "Verse")), ev(0, meta(0x20, {0x01})),
                                       ev(0, meta(0x54, {1, 2, 3, 4, 5})), ev(0, meta(0x51, {0x07, 0xA1})),
                                       ev(0, meta(0x51, {0x07, 0xA1, 0x20}))})),
                            track(ev(0, metaText(0x04, "Strings")))});
    CScore song;
    ASSERT_EQ(load(song, file), 0);
    EXPECT_EQ(song.m_strCopyright, "(c) 2024");
    EXPECT_EQ(song.m_strMarker, "Verse");
    EXPECT_EQ(song.GetTrack(0)->m_strName, "Piano");
    // Type 0x04 names a track just as type 0x03 does.
    EXPECT_EQ(song.GetTrack(1)->m_strName, "Strings");
    // Of the first track only the complete tempo becomes an event. The texts go to the song and
    // the track, and the types 0x20 and 0x54 and the tempo of two bytes leave nothing.
    EXPECT_EQ(wordsOf(*song.GetTrack(0)), (std::vector<MidiShortMsg>{tempoMsg(500000)}));
    EXPECT_EQ(song.GetTrack(0)->m_events[0].m_nType, MidiType::Tempo);
    EXPECT_EQ(song.GetTrack(1)->GetEventNum(), 0);
}

TEST_F(SmfReader, LongPayloadsAreKeptWhole) {
    const Bytes sysex300 = cat({{0xF0}, smf_bytes::vlq(300), Bytes(299, 0x11), {0xF7}});
    // The largest message that fits: 32766 payload bytes plus the 0xF0 in front make 32767, the
    // top of a signed 16-bit size.
    const Bytes longest = cat({{0xF0}, smf_bytes::vlq(32766), Bytes(32765, 0x33), {0xF7}});
    CScore song;
    ASSERT_EQ(load(song, cat({header(1, 1, 480), track(cat({ev(0, sysex300), ev(0, longest), ev(0, {0xC0, 7})}))})), 0);
    const auto& events = song.GetTrack(0)->m_events;
    ASSERT_EQ(events.size(), 3u);
    // The leading 0xF0 counts, the length bytes do not: 1 + 300. The closing 0xF7 is therefore at
    // index 300.
    EXPECT_EQ(events[0].GetLongMsgSize(), 301);
    EXPECT_EQ(events[0].m_lShortMsg, longMsgWord(301));
    EXPECT_EQ(events[0].GetLongMsg()[300], 0xF7);
    EXPECT_EQ(events[1].GetLongMsgSize(), 32767);
    EXPECT_EQ(events[1].GetLongMsg()[32766], 0xF7);
    EXPECT_EQ(events[2].m_lShortMsg, packShortMsg(0xC0, 7, 0));
    EXPECT_TRUE(messages_.shown.empty());
}

// A message longer than an event holds is left out whole, never cut, and the user is told; the rest
// of the track is read, and a file written from the song holds no cut message.
TEST_F(SmfReader, MessagesTooLongForAnEventAreLeftOutAndTold) {
    const Bytes sysex = cat({{0xF0}, smf_bytes::vlq(40000), Bytes(39999, 0x22), {0xF7}});
    // One payload byte above the limit, while the other two are far above it.
    const Bytes escape = cat({{0xF7}, smf_bytes::vlq(32767), Bytes(32767, 0x22)});
    const Bytes lyric = meta(0x05, Bytes(40000, 'a'));
    CScore song;
    ASSERT_EQ(load(song, cat({header(1, 1, 480), track(cat({ev(0, sysex), ev(0, escape), ev(0, lyric), ev(0, {0x90, 60, 100}),
                                                              ev(480, {0x80, 60, 0})}))})),
              0);
    EXPECT_EQ(wordsOf(*song.GetTrack(0)), (std::vector<MidiShortMsg>{noteOnMsg(0, 60, 100), noteOffMsg(0, 60, 0)}));
    // The three are counted together in one box, whatever their kind.
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{"Parts of the file could not be read and were left out:\n"
                                                       "- 3 messages (system exclusive or meta) longer than 32,766 bytes"}));
    platform::ByteWriter out;
    ASSERT_EQ(plindor::WriteSmf(song, out), 0);
    // Two notes and the chunk headers fit easily; even one long message, cut or whole, would break
    // this bound.
    EXPECT_LT(out.size(), 100u);
}

// System common and real-time messages are skipped with their data bytes; a status byte of no known
// message is skipped and told. The notes after them are read.
TEST_F(SmfReader, SystemMessagesAreSkippedWithTheirData) {
    struct Case {
        Bytes message;
        std::size_t unknown;
    };
    // The data bytes differ by status: one after 0xF1 and 0xF3, two after 0xF2, none after the
    // others. The four with a 1 are the statuses that belong to no known message.
    const Case cases[] = {
        {{0xF1, 0x20}, 0}, {{0xF2, 0x10, 0x20}, 0}, {{0xF3, 0x05}, 0}, {{0xF6}, 0}, {{0xF8}, 0}, {{0xFA}, 0},
        {{0xFB}, 0},       {{0xFC}, 0},             {{0xFE}, 0},       {{0xF4}, 1}, {{0xF5}, 1}, {{0xF9}, 1}, {{0xFD}, 1},
    };
    for (const Case& c : cases) {
        messages_.shown.clear();
        CScore song;
        // The event after the message is {62, 90} without a status byte. If a data byte of the
        // message were left unread, or its status taken as the running one, this note would come
        // out wrong.
        const Bytes file = cat({header(0, 1, 480), track(cat({ev(0, {0x90, 60, 100}), ev(10, c.message), ev(10, {62, 90}),
                                                               ev(470, {0x80, 60, 0}), ev(0, {62, 0})}))});
        const std::string name = "status " + std::to_string(c.message[0]);
        ASSERT_EQ(load(song, file), 0) << name;
        EXPECT_EQ(wordsOf(*song.GetTrack(0)), (std::vector<MidiShortMsg>{noteOnMsg(0, 60, 100), noteOnMsg(0, 62, 90),
                                                                         noteOffMsg(0, 60, 0), noteOffMsg(0, 62, 0)}))
            << name;
        // The delta of the skipped message still counts: 10 + 10 = 20.
        EXPECT_EQ(song.GetTrack(0)->m_events[1].m_lTime, 20) << name;
        if (c.unknown)
            EXPECT_EQ(shownTexts(), (std::vector<std::string>{"Parts of the file could not be read and were left out:\n"
                                                               "- 1 byte of unknown status"}))
                << name;
        else
            EXPECT_TRUE(messages_.shown.empty()) << name;
    }
}

// Three notes never released in a track that lasts 65,000 measures would be split at every bar line:
// far more pieces than the file's few events allow. The read with post-processing is refused and the
// message says why; without, the notes are read.
TEST_F(SmfReader, NotesHeldOverTensOfThousandsOfMeasuresAreRefusedWithTheReason) {
    // At division 1 a measure has 4 ticks, so 260000 ticks are 65,000 measures and three held
    // notes would give about 195,000 pieces, above the 131,072 allowed. The measures alone stay
    // below the limit of 65,536.
    const Bytes file = cat({header(0, 1, 1), track(cat({ev(0, {0x90, 60, 100}), ev(0, {64, 100}), ev(0, {67, 100}),
                                                         ev(260000, metaText(0x01, "end"))}))});
    CScore song;
    EXPECT_EQ(load(song, file, true), -1);
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{"The file is not read: its notes would have to be split into more than 131,072 "
                                                       "pieces at bar lines and beats (notes held over thousands of measures)."}));
    messages_.shown.clear();
    CScore read;
    ASSERT_EQ(load(read, file), 0);
    EXPECT_EQ(read.GetMeasNum(), 65000) << "the track ends on the bar line after measure 65,000";
    // The text at the end stretches the track but is not an event of it.
    EXPECT_EQ(read.GetTrack(0)->GetEventNum(), 3);
    EXPECT_TRUE(messages_.shown.empty());
}

// The measures end with the music: a track that ends on a bar line, its last notes released there,
// opens no measure after it, before or after quantisation. A note or another event at the track's end
// opens its measure.
TEST_F(SmfReader, TheLastMeasureEndsWithTheMusic) {
    const Bytes whole = cat({ev(0, {0x90, 60, 100}), ev(1920, {0x80, 60, 0})});
    struct Case {
        const char* name;
        Bytes file;
        int measures;
    };
    // Each case holds the same whole note, released at tick 1920. Only what follows the release,
    // or stands in another track, differs.
    const Case cases[] = {
        {"released on the bar line", cat({header(1, 1, 480), track(whole)}), 1},
        {"released on the bar line, two tracks", cat({header(1, 2, 480), track(ev(0, meta(0x51, {0x07, 0xA1, 0x20}))), track(whole)}), 1},
        {"ends after the bar line", cat({header(1, 1, 480), track(cat({whole, ev(1, {0xB0, 64, 0})}))}), 2},
        {"a controller on the bar line", cat({header(1, 1, 480), track(cat({whole, ev(0, {0xB0, 64, 0})}))}), 2},
        {"a note on the bar line", cat({header(1, 1, 480), track(cat({whole, ev(0, {0x90, 62, 100})}))}), 2},
    };
    for (const Case& c : cases) {
        for (const bool postProcess : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (postProcess ? ", quantised" : ""));
            CScore song;
            ASSERT_EQ(load(song, c.file, postProcess), 0);
            EXPECT_EQ(song.GetMeasNum(), c.measures);
            // The notes are in the last track both before and after the conductor is merged into
            // it.
            const CTrack& notes = *song.GetTrack(song.GetTrackCount() - 1);
            ASSERT_FALSE(notes.m_events.empty());
            const CMidiEvent* on = nullptr;
            for (const CMidiEvent& e : notes.m_events)
                if (e.IsNoteOn() && msgData1(e.m_lShortMsg) == 60) on = &e;
            ASSERT_NE(on, nullptr);
            EXPECT_TRUE(on->m_nStatus & MidiStatus::EndKnown) << "its release is read";
            // On the bar line: the end of measure 0, or the start of measure 1 (every measure 1,920 ticks).
            EXPECT_LE(on->m_lEndMeasID, 1);
            // Turns measure and tick back into an absolute tick, so measure 0 at 1920 and measure
            // 1 at 0 both pass.
            EXPECT_EQ(on->m_lEndMeasID * 1920 + on->m_lEndTime, 1920);
        }
    }
    EXPECT_TRUE(messages_.shown.empty()) << messages_.shown.front().text;
}

// The tracks of a format 2 file are played one after the other: the second starts where the first ends.
// Each keeps its part: a first track with notes is no conductor to merge.
TEST_F(SmfReader, FormatTwoTracksFollowOneAnother) {
    const Bytes file = cat({header(2, 2, 480), track(cat({ev(0, {0x90, 60, 100}), ev(2400, {0x80, 60, 0})})),
                            track(cat({ev(480, {0x90, 62, 100}), ev(480, {0x80, 62, 0})}))});
    CScore song;
    ASSERT_EQ(load(song, file, true), 0);
    ASSERT_EQ(song.GetTrackCount(), 2);
    // The music ends at tick 3360, before the second bar line at 3840.
    EXPECT_EQ(song.GetMeasNum(), 2);  // 2400 + 960 ticks
    // Points into the track's own events, or is null if it has no note on.
    const auto firstNote = [](const CTrack& t) -> const CMidiEvent* {
        for (const CMidiEvent& e : t.m_events)
            if (e.IsNoteOn()) return &e;
        return nullptr;
    };
    const CMidiEvent* second = firstNote(*song.GetTrack(1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(msgData1(second->m_lShortMsg), 62);
    EXPECT_EQ(second->m_lMeasID, 1);
    // Tick 2880 less the 1920 of measure 0. Played together with the first track, the note would
    // be at tick 480 of measure 0.
    EXPECT_EQ(second->m_lTime, 960);  // 2400 + 480
    const CMidiEvent* first = firstNote(*song.GetTrack(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(msgData1(first->m_lShortMsg), 60);
}

// Files written by other programs, when they are beside the source tree: every note of each is read, and
// after post-processing each part holds its own track: two tracks of notes are two parts; in format 2
// the second plays after the first.
TEST_F(SmfReader, FilesOfOtherPrograms) {
    const auto folder = std::filesystem::path(PARTIVONA_SOURCE_DIR) / ".." / "shared" / "outside-files" / "midi";
    // Without the folder the test is skipped, but once it exists a single missing file is a
    // failure, and the remaining files are still read.
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no outside files at " << folder.string();
    struct Case {
        const char* name;
        int noteOns;
        int tracks;        // after post-processing
        int measures;      // after post-processing
        int lastPartFrom;  // the measure of the last track's first note
    };
    // The type 1 and type 2 files both hold 16 notes in two tracks. In type 1 the second part
    // starts in measure 0, in type 2 only in measure 2, which is why that file needs more
    // measures.
    const Case cases[] = {
        {"test-illegal-message-f1-xx.mid", 8, 1, 2, 0},  // eight quarter notes end on the second bar line
        {"test-illegal-message-f2-xx-xx.mid", 8, 1, 2, 0},
        {"test-illegal-message-f3-xx.mid", 8, 1, 2, 0},
        {"test-2-tracks-type-0.mid", 16, 2, 3, 0},
        {"test-2-tracks-type-1.mid", 16, 2, 3, 0},
        {"test-2-tracks-type-2.mid", 16, 2, 5, 2},
        {"test-all-gm-sounds.mid", 512, 1, 176, 0},
    };
    for (const Case& c : cases) {
        const auto path = folder / c.name;
        if (!std::filesystem::exists(path)) {
            ADD_FAILURE() << "missing " << path.string();
            continue;
        }
        for (const bool postProcess : {false, true}) {
            CScore song;
            ASSERT_EQ(plindor::LoadFile(song, path.string(), postProcess), 0) << c.name;
            int noteOns = 0;
            std::set<std::uint32_t> notes;  // after quantisation the pieces of a note share its serial number
            for (const auto& t : song.m_tracks)
                for (const CMidiEvent& e : t->m_events)
                    if (e.IsNoteOn()) {
                        ++noteOns;
                        notes.insert(e.m_nSerial);
                    }
            // Quantising can split a note into several note ons, so serial numbers are counted
            // then, and plain events otherwise.
            EXPECT_EQ(postProcess ? static_cast<int>(notes.size()) : noteOns, c.noteOns) << c.name << (postProcess ? " quantised" : "");
            if (!postProcess) continue;
            EXPECT_EQ(song.GetTrackCount(), c.tracks) << c.name;
            EXPECT_EQ(song.GetMeasNum(), c.measures) << c.name;
            const CTrack& last = *song.GetTrack(song.GetTrackCount() - 1);
            const auto on = std::find_if(last.m_events.begin(), last.m_events.end(), [](const CMidiEvent& e) { return e.IsNoteOn(); });
            ASSERT_NE(on, last.m_events.end()) << c.name;
            EXPECT_EQ(on->m_lMeasID, c.lastPartFrom) << c.name;
        }
    }
    // System messages with a known status are skipped without a box, so the 0xF1 to 0xF3 files
    // show none either.
    EXPECT_TRUE(messages_.shown.empty());
}

}  // namespace
