#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "midicontrol/files/smf_writer.h"
#include "midicontrol/tests/random_song.h"
#include "midicontrol/tests/smf_test_support.h"
#include "platform/core/byte_stream.h"

namespace {

using smf_bytes::Bytes;

class SmfRoundTrip : public smf_test::ReaderTest {
protected:
    static Bytes write(CScore& song) {
        platform::ByteWriter out;
        EXPECT_EQ(plindor::WriteSmf(song, out), 0);
        return out.take();
    }
};

// A written song read back without post-processing writes the same bytes, and every note keeps its
// place, key, velocity, release and duration.
TEST_F(SmfRoundTrip, RandomSongsWriteTheSameBytesAgain) {
    for (std::uint32_t seed = 1; seed <= 25; ++seed) {
        plindor::resetPlindorContext();
        plindor::PlindorContext& context = plindor::plindorContext();
        const std::vector<random_song::Note> notes = random_song::build(context.playSong(), context.stagingSong(), seed);
        ASSERT_FALSE(notes.empty());
        const Bytes first = write(context.playSong());

        CScore read;
        ASSERT_EQ(load(read, first), 0) << "seed " << seed;
        EXPECT_EQ(read.GetTrackCount(), 4) << "seed " << seed;
        for (const random_song::Note& note : notes) {
            const CTrack* track = read.GetTrack(note.track);
            ASSERT_NE(track, nullptr);
            const auto found = std::find_if(track->m_events.begin(), track->m_events.end(), [&](const CMidiEvent& e) {
                return e.IsNoteOn() && e.m_lMeasID == note.meas && e.m_lTime == note.tick && msgData1(e.m_lShortMsg) == note.key;
            });
            ASSERT_NE(found, track->m_events.end()) << "seed " << seed << ": key " << note.key << " in measure " << note.meas;
            EXPECT_EQ(found->m_lShortMsg, noteOnMsg(note.channel, note.key, note.velocity));
            EXPECT_EQ(found->m_lReleaseMsg, noteOffMsg(note.channel, note.key, note.release));
            EXPECT_EQ(found->m_lDuration, note.duration);
            EXPECT_TRUE(found->m_nStatus & MidiStatus::EndKnown);
        }
        EXPECT_TRUE(messages_.shown.empty());
        EXPECT_EQ(write(read), first) << "seed " << seed;
    }
}

// With PARTIVONA_UPDATE_GOLDEN set, writes the seeds of the file fuzz target: written songs and a few
// files of the forms other writers use (format 0, running status, SMPTE time).
TEST_F(SmfRoundTrip, WriteFuzzSeeds) {
    if (!std::getenv("PARTIVONA_UPDATE_GOLDEN")) GTEST_SKIP() << "seeds are written on request only";
    const std::filesystem::path dir = std::filesystem::path(PARTIVONA_SOURCE_DIR) / "fuzz" / "corpus" / "smf";
    std::filesystem::create_directories(dir);
    const auto save = [&](const std::string& name, const Bytes& bytes) {
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    for (std::uint32_t seed : {3u, 7u}) {
        plindor::resetPlindorContext();
        plindor::PlindorContext& context = plindor::plindorContext();
        random_song::build(context.playSong(), context.stagingSong(), seed, {.measures = 10, .parts = 2, .notesPerMeasure = 2});
        save("song_" + std::to_string(seed) + ".mid", write(context.playSong()));
    }
    using namespace smf_bytes;
    save("format0_running_status.mid",
         cat({header(0, 1, 96), track(cat({ev(0, metaText(0x03, "Solo")), ev(0, meta(0x58, {6, 3, 24, 8})),
                                           ev(0, meta(0x51, {0x07, 0xA1, 0x20})), ev(0, {0xC0, 5}), ev(0, {0x90, 60, 100}),
                                           ev(48, {64, 100}), ev(48, {60, 0}), ev(0, {64, 0}), ev(0, {0xF0, 0x03, 0x7E, 0x7F, 0xF7}),
                                           ev(10, metaText(0x05, "ah")), ev(0, {0xB1, 7, 90}), ev(0, {0xE1, 0, 64})}))}));
    save("smpte_two_tracks.mid",
         cat({Bytes(20, 0), header(1, 2, 0xE728), track(cat({ev(0, metaText(0x01, "VelquartonPro2")), ev(0, meta(0x59, {1, 0}))})),
              chunk("Junk", {1, 2, 3}), track(cat({ev(0, {0x99, 36, 100}), ev(10, {0x89, 36, 0}), ev(5, {0xA9, 36, 3}), ev(0, {0xD9, 9})}))}));
}

}  // namespace
