/*
 * Builds 25 seeded songs, writes each to bytes in memory, reads those bytes into a fresh score and
 * writes that score again. The note list returned by the song builder is the yardstick for the
 * score read back, and the first bytes are the yardstick for the second write. Songs are built in
 * the shared context's play and staging songs, so the context is reset for each seed.
 */
#include <gtest/gtest.h>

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

        // Constructed after the first write, because a new CScore sets the context's channel
        // volumes back, and the writer uses them.
        CScore read;
        ASSERT_EQ(load(read, first), 0) << "seed " << seed;
        EXPECT_EQ(read.GetTrackCount(), 4) << "seed " << seed;
        for (const random_song::Note& note : notes) {
            const CTrack* track = read.GetTrack(note.track);
            ASSERT_NE(track, nullptr);
            // Matches on place and key alone, so a wrong velocity, release or duration fails its
            // own check below instead of showing up as a missing note.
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

}  // namespace
