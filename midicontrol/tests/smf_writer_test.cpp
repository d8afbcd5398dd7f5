/*
 * Checks the bytes the SMF writer produces and how a song is saved to disk. The tests build a
 * score, either event by event or by staging measures as in play, write it to memory and compare
 * the whole output or one track's body with literal bytes. The context is reset around each test,
 * because the writer scales by channel volumes kept there. The second fixture adds a directory of
 * its own, where a save must replace the file completely or leave the old one as it was.
 */
#include "midicontrol/files/smf_writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "midicontrol/song/score.h"
#include "midicontrol/tests/smf_bytes.h"
#include "platform/core/byte_stream.h"

namespace {

using smf_bytes::Bytes;
using smf_bytes::cat;

class SmfWriter : public ::testing::Test {
protected:
    void SetUp() override { plindor::resetPlindorContext(); }
    void TearDown() override { plindor::resetPlindorContext(); }

    // Uses EXPECT rather than ASSERT because a fatal assertion needs a function that returns void;
    // after a failure the test goes on with whatever bytes were written.
    static Bytes write(CScore& song) {
        platform::ByteWriter out;
        EXPECT_EQ(plindor::WriteSmf(song, out), 0);
        return out.take();
    }
    // The body of track n of written bytes (chunks in order after the header).
    static Bytes trackBody(const Bytes& file, int n) {
        // The header chunk takes 14 bytes: tag, length and 6 bytes of data. Track n must exist,
        // since finding it is what ends the loop below.
        std::size_t at = 14;
        for (int i = 0;; ++i) {
            // The length is stored high byte first after the 4-byte tag. A first track of 0, 0, 0,
            // 0x1C has 28 bytes, so the next chunk starts at 14 + 8 + 28 = 50.
            const std::size_t length = static_cast<std::size_t>(file[at + 4]) << 24 | file[at + 5] << 16 | file[at + 6] << 8 | file[at + 7];
            if (i == n) return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at + 8), file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
            at += 8 + length;
        }
    }
};

// One event of type `type` on track `track` of the song.
CMidiEvent& addEvent(CScore& song, int track, std::int32_t meas, std::int32_t tick, MidiShortMsg msg,
                     std::int16_t type = MidiType::Short) {
    // Makes the track if it is not there yet. The returned reference is to the event stored in the
    // track, so a test can still set its delay or long message after adding it.
    CMidiEvent e;
    e.m_lMeasID = meas;
    e.m_lTime = tick;
    e.m_lShortMsg = msg;
    e.m_nType = type;
    return song.MakeTrack(track)->AddEvent(std::move(e));
}

// Three measures played into the play song: 3/4, 3/4, 4/4, a tempo and two notes.
void stageSong(CScore& play, CScore& staging) {
    // The length goes in before the signature, because setting the signature divides the current
    // length into beats: 1440 / 3 = 480 here, and 1920 / 4 = 480 for the third measure.
    play.SetPlayTimeToMeas(0, 1440);
    play.SetPakToMeas(0, 3, 4);
    // Staged with track number 0, the tempo lands in track 0 and the notes in track 1; the number
    // counts from the track after the conductor.
    staging.AddMidiMsg(0, 0, tempoMsg(500000), {});
    staging.AddNoteOn(0, 0, 0, 0, 60, 64, 480);
    staging.AddNoteOff(0, 0, 480, 60, 0);
    play.OneMeasToScore(staging, 0);
    play.SetPlayTimeToMeas(1, 1440);
    play.SetPakToMeas(1, 3, 4);
    // Nothing is staged for this measure, since the previous transfer emptied the staging song. It
    // still takes up 1440 ticks, which puts the third measure at 2880.
    play.OneMeasToScore(staging, 1);
    play.SetPlayTimeToMeas(2, 1920);
    play.SetPakToMeas(2, 4, 4);
    staging.AddNoteOn(0, 0, 960, 0, 62, 100, 480);
    staging.AddNoteOff(0, 0, 1440, 62, 0);
    play.OneMeasToScore(staging, 2);
    // Indexes the tracks directly, unlike the staging calls above, so 1 is the track that holds
    // the notes.
    play.SetTrackVol(1, 100);
}

TEST_F(SmfWriter, PlayedSongGoldenBytes) {
    plindor::PlindorContext& context = plindor::plindorContext();
    stageSong(context.playSong(), context.stagingSong());
    // Delta times carry 7 bits per byte, high group first: 0x96 0x40 is 22 * 128 + 64 = 2880 and
    // 0x83 0x60 is 3 * 128 + 96 = 480. The second note stands at 2880 + 960 = 3840, and the
    // release before it at 480, so its delta is 3360, or 0x9A 0x20. The first track's end comes 3
    // ticks after its last event.
    const Bytes expected = cat({
        {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0},
        {'M', 'T', 'r', 'k', 0, 0, 0, 0x1C},
        {0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08},  // 3/4 at tick 0: the marker before the tempo
        {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},        // 500000
        {0x96, 0x40, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08},  // 4/4 at 2880, the third measure only
        {0x03, 0xFF, 0x2F, 0x00},
        {'M', 'T', 'r', 'k', 0, 0, 0, 0x17},
        {0x00, 0x90, 0x3C, 0x32},        // velocity 64 at track volume 100: 50
        {0x83, 0x60, 0x80, 0x3C, 0x00},
        {0x9A, 0x20, 0x90, 0x3E, 0x4E},  // 100 becomes 78; status written again (no running status)
        {0x83, 0x60, 0x80, 0x3E, 0x00},
        {0x00, 0xFF, 0x2F, 0x00},        // the last track ends at its last event
    });
    EXPECT_EQ(write(context.playSong()), expected);
}

TEST_F(SmfWriter, WholeSongMarkersStateSignaturesWhereTheyChange) {
    CScore song;
    for (int m = 0; m < 3; ++m) {
        song.SetPlayTimeToMeas(m, m < 2 ? 1440 : 1920);
        song.SetPakToMeas(m, m < 2 ? 3 : 4, 4);
    }
    addEvent(song, 0, 0, 0, tempoMsg(500000));
    addEvent(song, 1, 2, 0, noteOnMsg(0, 60, 100), MidiType::NoteOn);
    // Moves the tempo out of track 0 into a new last track. Track 0 then holds just the markers
    // added next, which is why the expected body has no tempo.
    song.MoveConductorAside();
    // Adds a marker for each beat, eleven... in total for these measures, but the writer turns a
    // marker into a time signature only where the signature changes: at 0 and at 2 * 1440 = 2880.
    song.AddSongBeatMarkers();
    const Bytes file = write(song);
    EXPECT_EQ(trackBody(file, 0), cat({{0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08},
                                       {0x96, 0x40, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08},
                                       {0x03, 0xFF, 0x2F, 0x00}}));
}

TEST_F(SmfWriter, VelocityFollowsTrackVolume) {
    struct Case {
        std::int16_t volume;
        std::uint8_t velocity;
        std::uint8_t written;
    };
    // The scaled values fit velocity * volume / 128, rounded down and raised to at least 1: 127 *
    // 126 / 128 gives 125. Volume 127 is a case of its own that leaves the velocity alone, while
    // 300 gives 63, as 64 * 127 / 128 does.
    const Case cases[] = {
        {100, 64, 50}, {127, 64, 64}, {127, 127, 127},  // 127: unchanged, so a read file keeps its velocities
        {100, 1, 1},   {0, 100, 1},                     // a note on never becomes a release
        {126, 127, 125}, {300, 64, 63},
    };
    for (const Case& c : cases) {
        CScore song;
        addEvent(song, 0, 0, 0, noteOnMsg(0, 60, c.velocity), MidiType::NoteOn);
        // A note on with velocity 0 means release. If the minimum of 1 applied to it, the release
        // would become a new note, so it must stay 0 at any volume.
        addEvent(song, 0, 0, 10, packShortMsg(0x90, 60, 0), MidiType::NoteOff);  // a release read from a file
        song.GetTrack(0)->m_nVolume = c.volume;
        const Bytes body = trackBody(write(song), 0);
        // Both events take 4 bytes (delta, status, key, velocity), so the velocities are at 3 and
        // 7.
        EXPECT_EQ(body[3], c.written) << "volume " << c.volume << ", velocity " << int{c.velocity};
        EXPECT_EQ(body[7], 0) << "volume " << c.volume;
    }
}

TEST_F(SmfWriter, ChannelVolumeScalesController7) {
    struct Case {
        int percent;
        std::uint8_t value;
        std::uint8_t written;
    };
    // Halves round up (50 % of 101 is 50.5, written as 51) and results stop at 127, the highest
    // data byte. Unlike a velocity, a controller value may become 0.
    const Case cases[] = {{100, 100, 100}, {50, 100, 50}, {50, 101, 51}, {200, 100, 127}, {0, 90, 0}};
    for (const Case& c : cases) {
        CScore song;  // a new song resets the channel volumes
        // Set after the song is constructed, or the constructor would put it back to 100. Index 2
        // is the channel in the low four bits of status 0xB2.
        plindor::plindorContext().channelVolume[2] = static_cast<std::int16_t>(c.percent);
        addEvent(song, 0, 0, 0, packShortMsg(0xB2, 7, c.value));
        addEvent(song, 0, 0, 0, packShortMsg(0xB2, 10, c.value));  // pan stays
        addEvent(song, 0, 0, 0, packShortMsg(0xB3, 7, c.value));   // another channel stays
        const Bytes body = trackBody(write(song), 0);
        EXPECT_EQ(body[3], c.written) << c.percent << " %";
        EXPECT_EQ(body[7], c.value);
        EXPECT_EQ(body[11], c.value);
    }
}

TEST_F(SmfWriter, EmptyTracksAreDroppedAndFormatFollowsTheCount) {
    CScore song;
    song.m_header.format = 0;
    // Makes tracks 0 to 2, of which 0 and 1 stay empty.
    song.MakeTrack(2);
    addEvent(song, 2, 0, 0, packShortMsg(0xC0, 1, 0));
    Bytes file = write(song);
    // Writing changes the song itself: the empty tracks are gone from it and the header is
    // updated. The track that was number 2 is now number 0.
    EXPECT_EQ(song.GetTrackCount(), 1);
    EXPECT_EQ(song.m_header.tracks, 1);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 14), (Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0}));
    // Track 1 does not exist after the drop, so this makes a second one. The requested format 0
    // can no longer hold, as that format has a single track.
    addEvent(song, 1, 0, 0, packShortMsg(0xC1, 1, 0));
    file = write(song);
    EXPECT_EQ(file[9], 1) << "several tracks are format 1";
    EXPECT_EQ(file[11], 2);

    CScore empty;
    empty.MakeTrack(3);
    // With no track left the header stands alone, with format 1 and a count of 0.
    EXPECT_EQ(write(empty), (Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 0, 0x01, 0xE0}));
    EXPECT_EQ(empty.m_header.tracks, 0);
}

TEST_F(SmfWriter, LongMessages) {
    struct Case {
        const char* name;
        Bytes message;
        bool raw;
        Bytes written;
    };
    // The program's meta text record: type, 13 bytes, count at 14-15 (low byte first), 2 bytes, text at 18.
    const auto textRecord = [](std::uint8_t type, std::uint16_t count, const std::string& text) {
        Bytes r(18 + text.size(), 0);
        r[0] = type;
        r[14] = static_cast<std::uint8_t>(count);
        r[15] = static_cast<std::uint8_t>(count >> 8);
        std::copy(text.begin(), text.end(), r.begin() + 18);
        return r;
    };
    const std::string longText(200, 'x');
    // The layout used for other types has its count at 12 and its text at 16. The count of 9 must
    // be cut to the 19 - 16 = 3 bytes present.
    Bytes other(19, 0);
    other[0] = 0x7F;
    other[12] = 9;  // more than the 3 bytes that follow
    other[16] = 'a';
    other[17] = 'b';
    other[18] = 'c';
    // Records that are not raw are translated: text types drop their 18-byte head, and a count
    // larger than the text is cut to what is there. Raw messages keep their bytes and gain a
    // length. The length is in 7-bit groups too, so 200 becomes 0x81 0x48, 1 * 128 + 72. For
    // system exclusive it leaves out the leading 0xF0 but includes the closing 0xF7.
    const Case cases[] = {
        {"lyric record", textRecord(5, 2, "la"), false, {0xFF, 0x05, 0x02, 'l', 'a'}},
        {"track name record", textRecord(3, 3, "Pno"), false, {0xFF, 0x03, 0x03, 'P', 'n', 'o'}},
        {"text of 200 bytes", textRecord(1, 200, longText), false, cat({{0xFF, 0x01, 0x81, 0x48}, Bytes(longText.begin(), longText.end())})},
        {"count past the record", textRecord(5, 500, "abc"), false, {0xFF, 0x05, 0x03, 'a', 'b', 'c'}},
        {"short record", {5, 1, 2}, false, {0xFF, 0x05, 0x00}},
        {"time signature record", {0x58, 6, 3, 24, 8}, false, {0xFF, 0x58, 0x04, 6, 3, 24, 8}},
        {"key signature record", {0x59, 0xFD, 0x00}, false, {0xFF, 0x59, 0x02, 0xFD, 0x00}},
        {"system exclusive record", {0xF0, 0x43, 0x10, 0xF7}, false, {0xF0, 0x03, 0x43, 0x10, 0xF7}},
        {"other record", other, false, {0xFF, 0x05, 0x03, 'a', 'b', 'c'}},
        {"raw key signature", {0x59, 0xFE, 0x01}, true, {0xFF, 0x59, 0x02, 0xFE, 0x01}},
        {"raw lyric", {0x05, 'o', 'h'}, true, {0xFF, 0x05, 0x02, 'o', 'h'}},
        {"raw system exclusive", {0xF0, 0x7E, 0xF7}, true, {0xF0, 0x02, 0x7E, 0xF7}},
        {"raw escape", {0xF7, 0x90}, true, {0xF7, 0x01, 0x90}},
    };
    for (const Case& c : cases) {
        CScore song;
        CMidiEvent& e = addEvent(song, 0, 0, 0, longMsgWord(static_cast<std::uint32_t>(c.message.size())), MidiType::LongMsg);
        e.SetLongMsg(c.message, c.raw);
        EXPECT_EQ(trackBody(write(song), 0), cat({{0x00}, c.written, {0x00, 0xFF, 0x2F, 0x00}})) << c.name;  // the only track: ends at once
    }
    // The track holds events and so is not dropped as empty, yet none of them can be written.
    // Skipped events do not move the time either: the end of the track has delta 0, not 6.
    CScore nothing;
    addEvent(nothing, 0, 0, 0, longMsgWord(0), MidiType::LongMsg);  // no bytes: nothing written
    addEvent(nothing, 0, 0, 5, packShortMsg(0xF8, 0, 0));           // not a channel message
    addEvent(nothing, 0, 0, 6, packShortMsg(0x40, 0, 0));           // no status
    EXPECT_EQ(trackBody(write(nothing), 0), (Bytes{0x00, 0xFF, 0x2F, 0x00}));
}

TEST_F(SmfWriter, DeltaTimes) {
    CScore song;
    // Makes measures 0 and 1 with the default length of 1920 ticks.
    song.SelectMeas(1);
    addEvent(song, 0, 0, 100, packShortMsg(0xC0, 1, 0));
    // Its playing time, 120 - 50 = 70, lies before the event already written at 100. A delta
    // cannot be negative, so it gets 0, and the next delta still counts from 100.
    CMidiEvent& early = addEvent(song, 0, 0, 120, packShortMsg(0xC0, 2, 0));
    early.m_lDelay = -50;  // sorted after tick 100, played at 70: written at 100
    addEvent(song, 0, 0, 200, packShortMsg(0xC0, 3, 0));
    // Measure 3 starts at 3 * 1920 = 5760. Counted from 200 that is 5560, or 43 * 128 + 56,
    // written as 0xAB 0x38.
    addEvent(song, 0, 3, 0, packShortMsg(0xC0, 4, 0));  // past the last measure: 1920 per measure
    EXPECT_EQ(trackBody(write(song), 0),
              (Bytes{0x64, 0xC0, 0x01, 0x00, 0xC0, 0x02, 0x64, 0xC0, 0x03, 0xAB, 0x38, 0xC0, 0x04, 0x00, 0xFF, 0x2F, 0x00}));

    CScore far;
    // The largest delta fills all four bytes a MIDI variable-length number may have, 28 bits; one
    // tick more must fail the whole write.
    addEvent(far, 0, 0, static_cast<std::int32_t>(plindor::kMaxDeltaTime), packShortMsg(0xC0, 1, 0));
    EXPECT_EQ(trackBody(write(far), 0), (Bytes{0xFF, 0xFF, 0xFF, 0x7F, 0xC0, 0x01, 0x00, 0xFF, 0x2F, 0x00}));
    CScore tooFar;
    addEvent(tooFar, 0, 0, static_cast<std::int32_t>(plindor::kMaxDeltaTime) + 1, packShortMsg(0xC0, 1, 0));
    platform::ByteWriter out;
    EXPECT_EQ(plindor::WriteSmf(tooFar, out), -1);
}

// Adds a scratch directory to the writer fixture. The process id in its name keeps test processes
// running at the same time apart.
class SmfSaveFile : public SmfWriter {
protected:
    void SetUp() override {
        SmfWriter::SetUp();
        dir_ = std::filesystem::temp_directory_path() / ("plindor_save_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    // Removes the directory with everything in it, whatever a test left there.
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        SmfWriter::TearDown();
    }
    static Bytes readAll(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Counts the entries directly in the directory, so a temporary file left by a save would show
    // up.
    std::size_t entries() const { return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_), {})); }
    std::filesystem::path dir_;
};

TEST_F(SmfSaveFile, ReplacesTheFileOrKeepsTheOldOne) {
    const auto path = dir_ / "song.mid";
    std::ofstream(path) << "old";
    CScore tooFar;
    // An event one tick past the largest delta makes the writing fail, which must leave the old
    // content in place.
    addEvent(tooFar, 0, 0, static_cast<std::int32_t>(plindor::kMaxDeltaTime) + 1, packShortMsg(0xC0, 1, 0));
    EXPECT_EQ(plindor::SaveFile(tooFar, path.string()), -1);
    EXPECT_EQ(readAll(path), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(entries(), 1u);

    CScore song;
    addEvent(song, 0, 0, 0, packShortMsg(0xC0, 1, 0));
    EXPECT_EQ(plindor::SaveFile(song, path.string()), 0);
    // Writing the song again gives the bytes saved, so this also shows that saving did not change
    // its output.
    EXPECT_EQ(readAll(path), write(song));
    EXPECT_EQ(entries(), 1u);

    EXPECT_EQ(plindor::SaveFile(song, (dir_ / "missing" / "song.mid").string()), -1);
    // A directory under the target name cannot be replaced by a file, so the save has to fail. The
    // two entries counted below are song.mid and this folder.
    std::filesystem::create_directory(dir_ / "folder.mid");
    EXPECT_EQ(plindor::SaveFile(song, (dir_ / "folder.mid").string()), -1);
    EXPECT_EQ(entries(), 2u);  // no temporary file left behind
}

// A song saved through a link to a private file goes into that file, which stays private.
TEST_F(SmfSaveFile, WritesThroughALinkAndKeepsTheMode) {
    const auto real = dir_ / "real.mid";
    std::ofstream(real) << "old";
    // Set explicitly, because the mode of a new file depends on the umask of the process.
    std::filesystem::permissions(real, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The target is relative to the link's own directory, so it resolves whatever the working
    // directory is.
    std::filesystem::create_symlink("real.mid", dir_ / "song.mid");
    CScore song;
    addEvent(song, 0, 0, 0, packShortMsg(0xC0, 1, 0));
    EXPECT_EQ(plindor::SaveFile(song, (dir_ / "song.mid").string()), 0);
    // Replacing the path by a renamed file would put a plain file where the link was and leave
    // real.mid with its old content.
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "song.mid"));
    EXPECT_EQ(readAll(real), write(song));
    EXPECT_EQ(std::filesystem::status(real).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The link and its target, with no temporary file beside them.
    EXPECT_EQ(entries(), 2u);
}

}  // namespace
