/*
 * Exercises CRtmData, the accompaniment pattern a chord symbol carries in its rhythm. Events and
 * staff records come either from a stored record (ReadFromMem) or from a pattern score
 * (ReadRtmData, ReadRtmBytes), and ConvertToPlayData then copies one time window of them into the
 * play data, with keys moved to a chord. Event starts and note lengths count 1024 units to a
 * measure, also when the score's measure has 960 ticks. Failed reads have to leave the pattern
 * empty and not loaded, which the cut and damaged inputs check.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/editing/score_file_layout.h"
#include "engine/editing/tests/stream_fixture.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/harmony/rtm_data.h"
#include "engine/harmony/tests/harmony_fixture.h"
#include "engine/harmony/tests/rtm_fixture.h"
#include "platform/core/byte_stream.h"
#include "platform/ui/message_box.h"

namespace {

using rtm_fixture::chord;
using rtm_fixture::event;

// Pattern keys are written over C: pitch class 0 stands for the root or bass, 4 for the third and
// 7 for the fifth. Over A minor, 64 (E, the third) becomes 60 (C) and 67 (G, the fifth) becomes 64
// (E).
TEST(RealMidiKey, TransposesPatternKeysToTheChord) {
    struct Case {
        const char* name;
        rtm_fixture::ChordSpec chord;
        int key;
        int expected;
    };
    // A low C takes the bass and a high C the root, or the seventh if the chord has one: 36 over
    // C/E gives 40 (E), 72 gives 60, and 72 over C7 gives 58 (B flat). Plain C chords drop a key
    // by an octave, so 4 would land on -8 and stays at 4 instead. Key 200 first falls seven
    // octaves to 116, then one more to 104.
    const std::vector<Case> cases = {
        {"C third", {0, 0, "43"}, 64, 52},
        {"C fifth", {0, 0, "43"}, 67, 55},
        {"Am third", {13, 0, "34"}, 64, 60},
        {"Am fifth", {13, 0, "34"}, 67, 64},
        {"C/E low root takes the bass", {0, 7, "43"}, 36, 40},
        {"C/E high root is the root", {0, 7, "43"}, 72, 60},
        {"C7 high root is the seventh", {0, 0, "433"}, 72, 58},
        {"C high root without a seventh", {0, 0, "43"}, 72, 60},
        {"other pitch classes only move", {3, 0, "43"}, 62, 52},
        {"low end moves up an octave", {0, 0, "43"}, 4, 4},
        {"high end moves down by octaves", {0, 0, "Z3"}, 124, 119},
        {"no steps keep the pitch class", {10, 0, ""}, 67, 62},
        {"a key above the MIDI range moves down first", {0, 0, "43"}, 200, 104},
    };
    CRtmData data;
    for (const Case& c : cases) EXPECT_EQ(data.GetRealMidiKey(chord(c.chord).get(), c.key), c.expected) << c.name;
}

// Supplies a pattern of nine events and an A minor chord. Tests may replace the events, since
// SetUp builds them anew each time.
class PlayData : public ::testing::Test {
protected:
    void SetUp() override {
        // An event's staff number is an index into this list. Channel 9 marks the drum staff, the
        // last field is the key offset in semitones, and staff 3 is left without a record on
        // purpose.
        data_.m_arrStaffInfo = {{100, 0, 0, 1, 0}, {90, 9, 0, 1, 0}, {80, 2, 0, 33, -12}};
        // Key 0 marks a MIDI message instead of a note. Its value packs the status in the low
        // byte, then the data bytes: 0x4007B0 is controller 7 set to 64 on channel 0.
        data_.m_arrEvents = {
            event(0, 60, 0, 512),       event(0, 64, 512, 512),     // measure 1
            event(0, 60, 1024, 512),    event(0, 67, 1536, 256),    // measure 2
            event(1, 36, 1600, 100),    event(2, 48, 1700, 100),    // drum note; bass staff an octave down
            event(3, 60, 1800, 100),                                // a staff without a record
            event(0, 0, 1900, 0x4007B0),                            // a controller
            event(0, 60, 41 * 1024 + 10, 100),                      // measure 42 (a start above 32767)
        };
    }
    CRtmData data_;
    std::unique_ptr<CChordSymbol> chord_ = chord(13, 0, "34");  // A minor
    // Members are initialised in declaration order, so c_ has to stay below chord_, which owns the
    // symbol.
    CChordSymbol* c_ = chord_.get();
};

TEST_F(PlayData, SecondHalfOfTheSecondMeasure) {
    // Measure 1 (counted from 0) starts at 1024, so the window 512 to 1024 covers starts 1536 to
    // 2047. Five events lie there, and the one on staff 3 is dropped, which leaves four.
    ASSERT_EQ(data_.ConvertToPlayData(c_, 512, 1024, 1), 4);
    const std::vector<tagMidiMsg>& play = data_.playData();
    // 67 over A minor is E 64; starts drop by one measure.
    EXPECT_EQ(play[0].key, 64);
    EXPECT_EQ(play[0].start, 512);
    EXPECT_EQ(play[0].channel, 0);
    EXPECT_EQ(play[0].value, 256u);
    EXPECT_EQ(play[1].key, 36) << "the drum channel keeps its key";
    EXPECT_EQ(play[1].channel, 9);
    EXPECT_EQ(play[2].key, 45 - 12) << "C 48 is A 45, then the staff's offset of -12";
    EXPECT_EQ(play[2].channel, 2);
    EXPECT_EQ(play[3].key, 0) << "a controller is not transposed";
    EXPECT_EQ(play[3].start, 1900 - 1024);
    EXPECT_EQ(play[3].value, 0x4007B0u);
}

TEST_F(PlayData, EmptyRangesAndMissingChord) {
    // The end of the window is exclusive: the note at 0 counts, the one at 512 does not.
    EXPECT_EQ(data_.ConvertToPlayData(c_, 0, 512, 0), 1);
    EXPECT_EQ(data_.ConvertToPlayData(c_, 512, 512, 0), 0);
    EXPECT_EQ(data_.ConvertToPlayData(c_, 600, 512, 0), 0);
    EXPECT_EQ(data_.ConvertToPlayData(nullptr, 0, 1024, 0), 0);
    // The start of this measure, times 1024, does not fit an int; the call must yield nothing
    // rather than wrap round to an early measure.
    EXPECT_EQ(data_.ConvertToPlayData(c_, 0, 1024, std::numeric_limits<int>::max()), 0);
    EXPECT_EQ(data_.ConvertToPlayData(c_, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0), 8)
        << "every event but the one whose staff has no record";
    CRtmData empty;
    EXPECT_EQ(empty.ConvertToPlayData(c_, 0, 1024, 0), 0);
}

// Drum keys select instruments, so the chord must not move them. Only a key above 127 changes: 200
// less 84 is 116.
TEST_F(PlayData, DrumKeysStayMidiKeys) {
    data_.m_arrEvents = {event(1, 36, 0, 100), event(1, 200, 10, 100)};
    ASSERT_EQ(data_.ConvertToPlayData(c_, 0, 1024, 0), 2);
    EXPECT_EQ(data_.playData()[0].key, 36);
    EXPECT_EQ(data_.playData()[1].key, 200 - 7 * 12) << "a damaged key byte moves down by octaves";
}

// The event starts at 41 x 1024 + 10 = 41994, which fits an unsigned 16-bit start but would turn
// negative in a signed one.
TEST_F(PlayData, LateMeasuresPlay) {
    ASSERT_EQ(data_.ConvertToPlayData(c_, 0, 1024, 41), 1);
    EXPECT_EQ(data_.playData()[0].start, 10);
}

// Two events, one staff: the size word counts 16 x 2 + 6 + 24.
std::vector<std::uint8_t> twoEventRecord() {
    // Little-endian layout: the size word, the event entry size at byte 4, the measure count, the
    // measure length (0x0780 is 1920), the event count at byte 10 and the event size again at byte
    // 14. Two 16-byte events follow, then the staff count at byte 48, the staff entry size at byte
    // 50 and one 6-byte staff record whose last word, 0xFFF4, is -12.
    return {
        62, 0, 0, 0,  16, 0,  2, 0,  0x80, 0x07,  2, 0, 0, 0,  16, 0,
        0, 60, 100, 0, 0, 0, 0, 0, 0x00, 0x02, 0, 0, 0x00, 0x04, 64, 3,
        0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0x05, 0, 0, 0x10, 0x00, 0, 3,
        1, 0,  6, 0,
        127, 3, 0, 25, 0xF4, 0xFF,
    };
}

CRtmData twoEventData() {
    CRtmData data;
    data.m_nMeasNum = 2;
    data.m_nMeasLength = 1920;
    data.m_arrEvents = {{60, 100, 0, 512, 1024, 64, 3}, {0, 0, 0, 0x05C0, 16, 0, 3}};
    data.m_arrStaffInfo = {{127, 3, 0, 25, -12}};
    return data;
}

TEST(RtmRecord, WritesFieldByField) {
    platform::ByteWriter out;
    ASSERT_EQ(twoEventData().WriteToMem(out), 1);
    EXPECT_EQ(out.buffer(), twoEventRecord());

    CRtmData read;
    // Play data left from an earlier conversion belongs to the old events, so a read has to
    // discard it; the last check of this test relies on this entry.
    read.m_arrPlayData = {tagMidiMsg{}};
    platform::ByteReader in(out.buffer());
    ASSERT_EQ(read.ReadFromMem(in), 1);
    EXPECT_TRUE(in.atEnd());
    EXPECT_TRUE(read.isLoaded());
    EXPECT_EQ(read.measureCount(), 2);
    EXPECT_EQ(read.m_nMeasLength, 1920);
    EXPECT_EQ(read.events(), twoEventData().events());
    EXPECT_EQ(read.staffInfos(), twoEventData().staffInfos());
    EXPECT_TRUE(read.playData().empty());
}

// The stored entry size, not the size of the struct, sets the step from one entry to the next. The
// leading size word is 0 here, and the read still succeeds.
TEST(RtmRecord, ReadsLongerEntries) {
    // Entries of 20 and 12 bytes: the first 16 and 6 are the fields, the rest is skipped.
    std::vector<std::uint8_t> bytes = {0, 0, 0, 0, 16, 0, 1, 0, 0x80, 0x07, 1, 0, 0, 0, 20, 0};
    const std::vector<std::uint8_t> event = {0, 60, 100, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 4, 64, 3, 9, 9, 9, 9};
    bytes.insert(bytes.end(), event.begin(), event.end());
    const std::vector<std::uint8_t> staff = {1, 0, 12, 0, 127, 3, 0, 25, 0xF4, 0xFF, 7, 7, 7, 7, 7, 7};
    bytes.insert(bytes.end(), staff.begin(), staff.end());
    CRtmData read;
    platform::ByteReader in(bytes);
    ASSERT_EQ(read.ReadFromMem(in), 1);
    EXPECT_TRUE(in.atEnd());
    ASSERT_EQ(read.events().size(), 1u);
    EXPECT_EQ(read.events()[0], (tagMidiMsg{60, 100, 0, 512, 1024, 64, 3}));
    ASSERT_EQ(read.staffInfos().size(), 1u);
    EXPECT_EQ(read.staffInfos()[0], (RtmStaffInfo{127, 3, 0, 25, -12}));
}

TEST(RtmRecord, RefusesDamagedRecords) {
    const std::vector<std::uint8_t> bytes = twoEventRecord();
    // Each proper prefix, from no bytes to one short of the whole record, must fail and leave no
    // partly read lists.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        CRtmData read;
        platform::ByteReader in(std::span<const std::uint8_t>(bytes).first(n));
        EXPECT_EQ(read.ReadFromMem(in), 0) << "cut at byte " << n;
        EXPECT_TRUE(read.events().empty() && read.staffInfos().empty()) << "cut at byte " << n;
    }
    struct Case {
        const char* name;
        std::size_t at;
        std::uint8_t value;
    };
    // The offsets follow the layout of twoEventRecord. Setting byte 12, the third byte of the
    // event count, to 1 raises the count from 2 to 65538; byte 48 claims nine staff records where
    // one is present.
    for (const Case& c : {Case{"event size 0", 14, 0}, Case{"event count past the end", 12, 1},
                          Case{"staff size 0", 50, 0}, Case{"staff count past the end", 48, 9}}) {
        std::vector<std::uint8_t> damaged = bytes;
        damaged[c.at] = c.value;
        CRtmData read;
        platform::ByteReader in(damaged);
        EXPECT_EQ(read.ReadFromMem(in), 0) << c.name;
        EXPECT_FALSE(read.isLoaded()) << c.name;
    }
}

TEST(RhythmRecord, TravelsWithItsChordSymbol) {
    const auto made = chord(4, 0, "43");
    CChordSymbol& source = *made;
    source.m_pRhythm = rtm_fixture::rhythm();
    platform::ByteWriter out;
    ASSERT_EQ(source.WriteToMem(out), 1);

    CChordSymbol read;
    platform::ByteReader in(out.buffer());
    ASSERT_EQ(read.ReadFromMem(in), 1);
    EXPECT_TRUE(in.atEnd());
    ASSERT_NE(read.m_pRhythm, nullptr);
    EXPECT_EQ(read.m_pRhythm->GetRtmGrpName(), "Pop/Rock");
    EXPECT_EQ(read.m_pRhythm->GetRtmPatName(), "8 Beat");
    EXPECT_EQ(read.m_pRhythm->GetRtmFileName(), "Pop\\8beat.kvc");
    EXPECT_EQ(read.m_pRhythm->m_nY, 30);
    EXPECT_EQ(read.m_pRhythm->m_nKind, MsgKind::Rhythm);
    EXPECT_EQ(read.m_pRhythm->m_RtmData.events(), source.m_pRhythm->m_RtmData.events());
    // Writing the symbol again and comparing bytes also covers fields the checks above do not
    // name.
    platform::ByteWriter again;
    ASSERT_EQ(read.WriteToMem(again), 1);
    EXPECT_EQ(again.buffer(), out.buffer());

    for (std::size_t n = 0; n < out.size(); ++n) {
        CChordSymbol cut;
        platform::ByteReader part(std::span<const std::uint8_t>(out.buffer()).first(n));
        EXPECT_EQ(cut.ReadFromMem(part), 0) << "cut at byte " << n;
    }
}

// --- Pattern files ------------------------------------------------------------------------------------

// Patterns lie in the pattern folder right below the current folder.
class PatternFile : public harmony_test::HarmonyFolder {
protected:
    void putPattern(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path path = root_ / kDefaultRhythmFolder / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

// Stored names use backslashes, which become folder separators. Absolute names, drive letters,
// empty names and paths that climb out of the folder give an empty result. The first cases have no
// file on disk, so a missing file still yields its joined path.
TEST_F(PatternFile, FileNamesStayInThePatternFolder) {
    CRtmData data;
    const std::string folder = (root_ / kDefaultRhythmFolder).string();
    struct Case {
        const char* name;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"8beat.kvc", folder + "/8beat.kvc"},
        {"Pop\\8beat.kvc", folder + "/Pop/8beat.kvc"},
        {"..\\secret.kvc", ""},
        {"Pop\\..\\..\\secret.kvc", ""},
        {"/etc/passwd", ""},
        {"\\share\\x.kvc", ""},
        {"C:\\x.kvc", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(data.GetFullFileName("ignored", {"n", c.name}), c.expected) << c.name;
    // A stored name that differs only in case finds the file.
    putPattern("Pop/Swing.KVC", "x");
    EXPECT_EQ(data.GetFullFileName("", {"n", "pop\\swing.kvc"}), folder + "/Pop/Swing.KVC");
    // Without a current folder there is nothing to resolve against, so even a plain name gives an
    // empty path.
    quorbel::engineContext().globals.szCurDirectory.clear();
    EXPECT_EQ(data.GetFullFileName("", {"n", "8beat.kvc"}), "");
}

TEST_F(PatternFile, ReadsNotesAndMessages) {
    CKvDoc doc;
    rtm_fixture::buildPattern(doc);
    const auto bytes = rtm_fixture::nativeBytes(doc, quorbel::kScoreFileVersion, true);
    putPattern("pattern.kvc", std::string(bytes.begin(), bytes.end()));
    CRtmData data;
    // The file was stored as pattern.kvc, so this read also depends on the lookup ignoring case.
    ASSERT_EQ(data.ReadRtmData("Pop", {"p", "PATTERN.kvc"}), 1);
    EXPECT_TRUE(data.isLoaded());
    EXPECT_EQ(data.measureCount(), 2);
    EXPECT_EQ(data.m_nMeasLength, 960);
    ASSERT_EQ(data.staffInfos().size(), 2u);
    EXPECT_EQ(data.staffInfos()[0], (RtmStaffInfo{100, 0, 0, 34, 0}));
    EXPECT_EQ(data.staffInfos()[1], (RtmStaffInfo{90, 9, 0, 1, -12}));

    // Ticks are scaled by 1024/960: 480 becomes 512, 120 becomes 128, and 24 becomes 25.6, rounded
    // to 26. Programs count from 1 in a staff record but from 0 in a message, so 34 is sent as
    // 0x21. Each staff contributes two bank-select controllers and a program change ahead of the
    // notes.
    const std::vector<tagMidiMsg> expected = {
        // Set-up events keep staff index 0; their status bytes carry each staff's channel.
        {0, 0, 0, 0x0000B0, 0, 0, 0}, {0, 0, 0, 0x0020B0, 0, 0, 0}, {0, 0, 0, 0x0021C0, 0, 0, 0},
        {0, 0, 0, 0x0000B9, 0, 0, 9}, {0, 0, 0, 0x0020B9, 0, 0, 9}, {0, 0, 0, 0x0000C9, 0, 0, 9},
        // Measure 1, staff 0: the tied pair sounds 480 ticks from its first note; the continuation is
        // not an event; the volume controller is skipped, the pan controller kept.
        {60, 100, 0, 512, 0, 0, 0},
        {0, 0, 0, 0x400AB0, 512, 0, 0},
        {64, 100, 0, 128, 512, 0, 0},
        // Measure 1, staff 1: a drum note with its performance offset of 24 ticks.
        {36, 100, 1, 128, 26, 0, 0},
        // Measure 2, staff 0.
        {67, 100, 0, 128, 1024, 0, 0},
    };
    EXPECT_EQ(data.events(), expected);

    // The sequencer sends each set-up event on the channel of its status byte.
    ASSERT_EQ(data.ConvertToPlayData(chord(0, 0, "43").get(), 0, 1, 0), 7);
    EXPECT_EQ(data.playData()[3].value & 0x0F, 9u);
}

TEST_F(PatternFile, ReadsHeaderlessAndRefusesForeignFiles) {
    CKvDoc doc;
    rtm_fixture::buildPattern(doc);
    const std::vector<std::uint8_t> headerless = rtm_fixture::nativeBytes(doc, quorbel::kScoreFileVersion, false);
    CRtmData data;
    EXPECT_EQ(data.ReadRtmBytes(headerless), 1);
    EXPECT_EQ(data.measureCount(), 2);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint32_t message;  // 0: none
    };
    std::vector<std::uint8_t> newer = rtm_fixture::nativeBytes(doc, quorbel::kScoreFileVersion + 1, true);
    std::vector<std::uint8_t> foreign = headerless;
    // Without the header block the summary's magic is at byte 0, so this overwrites exactly that.
    std::memcpy(foreign.data(), "RIFF", 4);
    std::vector<std::uint8_t> cutInOptions = headerless;
    // The summary is complete and the cut falls ten bytes into what follows; this failure is
    // expected to show no message.
    cutInOptions.resize(quorbel::kScoreSummaryBytes + 10);
    const std::vector<Case> cases = {
        {"newer header", newer, quorbel::kMsgScoreFileTooNew},
        {"foreign magic", foreign, quorbel::kMsgScoreFileTooNew},
        {"cut in the first word", {20, 5}, quorbel::kMsgScoreFileDamaged},
        {"cut in the summary", std::vector<std::uint8_t>(headerless.begin(), headerless.begin() + 300),
         quorbel::kMsgScoreFileDamaged},
        {"cut in the options", cutInOptions, 0},
    };
    for (const Case& c : cases) {
        platform::ui::RecordingMessagePresenter presenter;
        platform::ui::uiContext().presenter = &presenter;
        data = CRtmData{};
        // A stale event shows that a failed read clears old contents instead of leaving them in
        // place.
        data.m_arrEvents = {tagMidiMsg{}};
        EXPECT_EQ(data.ReadRtmBytes(c.bytes), 0) << c.name;
        EXPECT_FALSE(data.isLoaded()) << c.name;
        EXPECT_TRUE(data.events().empty() && data.staffInfos().empty()) << c.name;
        // The presenter is local to this pass of the loop, and a failing ASSERT below returns at
        // once, so the global pointer is cleared first.
        platform::ui::uiContext().presenter = nullptr;
        if (c.message) {
            ASSERT_EQ(presenter.shown.size(), 1u) << c.name;
            EXPECT_EQ(presenter.shown[0].stringId, c.message) << c.name;
        } else {
            EXPECT_TRUE(presenter.shown.empty()) << c.name;
        }
    }
}

TEST_F(PatternFile, MissingFileFailsSilently) {
    platform::ui::RecordingMessagePresenter presenter;
    platform::ui::uiContext().presenter = &presenter;
    CRtmData data;
    EXPECT_EQ(data.ReadRtmData("Pop", {"p", "none.kvc"}), 0);
    EXPECT_TRUE(presenter.shown.empty());
    platform::ui::uiContext().presenter = nullptr;
}

TEST_F(PatternFile, EveryTruncationFails) {
    CKvDoc doc;
    rtm_fixture::buildPattern(doc);
    const std::vector<std::uint8_t> bytes = rtm_fixture::nativeBytes(doc, quorbel::kScoreFileVersion, true);
    platform::ui::RecordingMessagePresenter presenter;
    platform::ui::uiContext().presenter = &presenter;
    // Lengths below 2300 are sampled in steps of 37, the last being 2294; from 2331 on, each
    // length is tried up to one byte short of the full file.
    for (std::size_t n = 0; n < bytes.size(); n += (n < 2300 ? 37 : 1)) {
        CRtmData data;
        EXPECT_EQ(data.ReadRtmBytes(std::span<const std::uint8_t>(bytes).first(n)), 0) << "cut at byte " << n;
    }
}

}  // namespace
