/*
 * Runs the whole conversion on small songs and compares the resulting notes, fillers and progress
 * reports with values worked out by hand or with a set of general rules. A song gets its measures
 * first and its events next. Where the rules are checked, the tracks are copied before the call,
 * because the conversion rewrites the song in place. Results are then reduced to short pieces of
 * place and status bits, which compare and print easily. The context is shared between tests, so
 * it is reset before and after each one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midicontrol/quantise/quantise.h"
#include "midicontrol/song/score.h"
#include "midicontrol/tests/quantise_checks.h"
#include "midicontrol/tests/quantise_test_support.h"

namespace {

using quantise_test::note;
using quantise_test::setMeasures;

// Records what the conversion reports; may ask it to stop at a given progress.
class Receiver : public plindor::FileEvents {
public:
    // With the defaults there is no song to stop, so the receiver just records.
    explicit Receiver(CScore* stopSong = nullptr, int stopAt = -1) : stopSong_(stopSong), stopAt_(stopAt) {}
    void UpdateProgress(std::int16_t nPercent) override {
        progress.push_back(nPercent);
        // The percentage is recorded before the flag is raised, so the step that triggers the stop
        // still appears in the list. The flag belongs to the song, and the conversion has to look
        // at it after the report returns.
        if (stopSong_ && nPercent == stopAt_) stopSong_->m_fStop.store(true);
    }
    void OutMsg(const std::string& text) override { texts.push_back(text); }
    void pumpOneMessage() override { ++pumps; }

    std::vector<int> progress;
    std::vector<std::string> texts;
    int pumps = 0;

private:
    CScore* stopSong_;
    int stopAt_;
};

class Quantise : public ::testing::Test {
protected:
    void SetUp() override { plindor::resetPlindorContext(); }
    void TearDown() override { plindor::resetPlindorContext(); }

    // Converts the song's one track on a sixteenth grid; its note ons, in order.
    std::vector<const CMidiEvent*> convert(CScore& song, bool triplets = true) {
        // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
        EXPECT_TRUE(plindor::ConvertSong(song, {16, triplets}));
        // The pointers lead into the track's own event vector: they hold while the song lives and
        // its events are neither added to nor sorted again.
        std::vector<const CMidiEvent*> notes;
        for (const CMidiEvent& e : song.GetTrack(0)->m_events)
            if (e.IsNoteOn()) notes.push_back(&e);
        return notes;
    }
};

struct Piece {
    // Start measure, start tick and end tick. The end tick counts within the note's end measure,
    // which is not recorded here.
    std::int32_t m, t, et;
    std::uint16_t status;  // 0x01, 0x02, 0x10
    bool operator==(const Piece&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Piece& p) {
    return os << p.m << ":" << p.t << "-" << p.et << " status " << p.status;
}

// Masks the status down to the tie and triplet bits. Other bits, such as the known end that the
// test notes start with, would otherwise have to appear in every expected list.
std::vector<Piece> pieces(const std::vector<const CMidiEvent*>& notes) {
    std::vector<Piece> out;
    for (const CMidiEvent* e : notes)
        out.push_back({e->m_lMeasID, e->m_lTime, e->m_lEndTime,
                       static_cast<std::uint16_t>(e->m_nStatus & (MidiStatus::TiedOn | MidiStatus::Continues | MidiStatus::Triplet))});
    return out;
}

// Writes status 0 for each filler, so the comparison rests on place alone and the expected lists
// need no filler bit.
std::vector<Piece> fillersOf(const CTrack& track) {
    std::vector<Piece> out;
    for (const CMidiEvent& e : track.m_events)
        if (e.m_nType == MidiType::Filler) out.push_back({e.m_lMeasID, e.m_lTime, e.m_lEndTime, 0});
    return out;
}

TEST_F(Quantise, ThePartsCases) {
    constexpr std::uint16_t kTied = MidiStatus::TiedOn;
    constexpr std::uint16_t kCont = MidiStatus::Continues;
    constexpr std::uint16_t kTriplet = MidiStatus::Triplet;
    struct Case {
        const char* what;
        std::vector<CMidiEvent> notes;
        bool triplets;
        std::vector<Piece> out;
        std::vector<Piece> fillers;
    };
    // Three evenly played onsets in the first beat, snapped to 0, 240 and 360.
    std::vector<CMidiEvent> three{note(1, 0, 1, 160), note(1, 160, 1, 320), note(1, 320, 1, 480), note(1, 480, 1, 960),
                                  note(1, 960, 2, 0)};
    // A 4/4 measure has 1920 ticks here. The note from 2:1440 to 4:480 shows the tie bits: its
    // first piece is tied on, its middle one both continues and is tied on, its last one just
    // continues. The whole note from beat 2 is cut at the middle of measure 2 as well as at the
    // bar line, giving 480 + 960 + 480 = 1920 ticks.
    const Case cases[] = {
        {"a whole note to the next bar line ends on it", {note(2, 0, 3, 0)}, true, {{2, 0, 1920, 0}}, {}},
        {"a note over two bar lines: three pieces",
         {note(2, 1440, 4, 480)},
         true,
         {{2, 1440, 1920, kTied}, {3, 0, 1920, kTied | kCont}, {4, 0, 480, kCont}},
         {{2, 0, 1440, 0}, {4, 480, 1920, 0}}},
        {"a whole note from beat 2 keeps its 1920 ticks",
         {note(2, 480, 3, 480)},
         true,
         {{2, 480, 960, kTied}, {2, 960, 1920, kTied | kCont}, {3, 0, 480, kCont}},
         {{2, 0, 480, 0}, {3, 480, 1920, 0}}},
        {"three onsets in a beat: a triplet",
         three,
         true,
         {{1, 0, 160, kTriplet}, {1, 160, 320, kTriplet}, {1, 320, 480, kTriplet}, {1, 480, 960, 0}, {1, 960, 1920, 0}},
         {}},
        {"and without the flag, sixteenths",
         three,
         false,
         {{1, 0, 240, 0}, {1, 240, 360, 0}, {1, 360, 480, 0}, {1, 480, 960, 0}, {1, 960, 1920, 0}},
         {}},
        {"a half note on beat 2: fillers around it, none in the empty measures",
         {note(1, 480, 1, 1440)},
         true,
         {{1, 480, 960, kTied}, {1, 960, 1440, kCont}},
         {{1, 0, 480, 0}, {1, 1440, 1920, 0}}},
    };
    for (const Case& c : cases) {
        CScore song;
        // Five measures leave room for the note that reaches measure 4, and leave empty ones in
        // which no filler may appear.
        setMeasures(song, std::vector<quantise_test::Signature>(5, {4, 4}));
        for (const CMidiEvent& e : c.notes) song.MakeTrack(0)->AddEvent(e);
        // Has to come before the conversion, which changes these tracks; the checker compares both
        // states.
        const auto before = quantise_checks::copyTracks(song);
        EXPECT_EQ(pieces(convert(song, c.triplets)), c.out) << c.what;
        EXPECT_EQ(fillersOf(*song.GetTrack(0)), c.fillers) << c.what;
        EXPECT_EQ(quantise_checks::checkConverted(song, before, c.triplets), "") << c.what;
    }
}

// The step is 120 ticks, and a start moves up once it lies a third of a step, 40 ticks, past a
// grid line. Written time plus delay must give the played tick again: 0 + 39 = 39 and 120 - 80 =
// 40.
TEST_F(Quantise, SnapKeepsThePlayedStart) {
    // Ticks 39 and 40 on a sixteenth grid.
    CScore song;
    setMeasures(song, {{4, 4}, {4, 4}});
    song.MakeTrack(0)->AddEvent(note(0, 39, 0, 480, 60));
    song.MakeTrack(0)->AddEvent(note(0, 40, 0, 480, 64));
    const auto notes = convert(song);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0]->m_lTime, 0);
    EXPECT_EQ(notes[0]->m_lDelay, 39);
    EXPECT_EQ(notes[1]->m_lTime, 120);
    EXPECT_EQ(notes[1]->m_lDelay, -80);
}

TEST_F(Quantise, OpenNotesEndWithTheSong) {
    CScore song;
    // The 3/4 measure is 1440 ticks long, so 1:1440 is the end of the song.
    setMeasures(song, {{4, 4}, {3, 4}});
    CMidiEvent open = note(1, 0, 0, 0, 62);
    // Clears the bit that marks the end as known. The end place 0:0 set above lies before the
    // start and must not be used.
    open.m_nStatus = 0;
    song.MakeTrack(0)->AddEvent(open);
    const auto notes = convert(song);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->m_lEndMeasID, 1);
    EXPECT_EQ(notes[0]->m_lEndTime, 1440);
    EXPECT_EQ(notes[0]->m_lReleaseMsg, noteOffMsg(0, 62, 0));
    EXPECT_EQ(notes[0]->m_lDuration, 0x7FFFFFFF);
}

TEST_F(Quantise, RandomSongsKeepEveryRule) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        for (const int grid : {4, 8, 16, 32}) {
            for (const bool triplets : {true, false}) {
                // The fixture resets the context just once around the whole test, while this loop
                // runs 40 x 4 x 2 = 320 conversions.
                plindor::resetPlindorContext();
                CScore song;
                // Built anew from the same seed for each grid and flag, as the previous conversion
                // has changed its song.
                quantise_test::randomSong(song, seed);
                const auto before = quantise_checks::copyTracks(song);
                ASSERT_TRUE(plindor::ConvertSong(song, {grid, triplets})) << "seed " << seed;
                EXPECT_EQ(quantise_checks::checkConverted(song, before, triplets), "")
                    << "seed " << seed << " grid " << grid << " triplets " << triplets;
                for (const auto& track : song.m_tracks) {
                    // Each track leaves in the event order.
                    std::vector<CMidiEvent> sorted = track->m_events;
                    // Sorting a copy must change nothing. The serial number is compared too, so
                    // two events at the same place that swapped would also be noticed.
                    SortEvents(sorted);
                    for (std::size_t i = 0; i < sorted.size(); ++i)
                        ASSERT_TRUE(sorted[i].m_nSerial == track->m_events[i].m_nSerial && sorted[i].m_lTime == track->m_events[i].m_lTime &&
                                    sorted[i].m_lMeasID == track->m_events[i].m_lMeasID)
                            << "seed " << seed << " grid " << grid << " event " << i;
                }
            }
        }
    }
}

TEST_F(Quantise, ReportsEachTrackAndStep) {
    CScore song;
    setMeasures(song, {{4, 4}});
    // Asking for track 1 makes track 0 as well, which is why two texts are expected; they count
    // tracks from 1.
    song.MakeTrack(1)->AddEvent(note(0, 0, 0, 480));
    Receiver receiver;
    song.m_pEventCtrl = &receiver;
    ASSERT_TRUE(plindor::QuantiseSong(song));
    EXPECT_EQ(receiver.texts, (std::vector<std::string>{"Converting the track 1 ...", "Converting the track 2 ..."}));
    // Track 0 holds no notes: it reports its end alone and pumps nothing.
    const std::vector<int> steps = {0, 10, 20, 30, 40, 45, 48, 50, 60, 70, 80, 90, 100};
    // The list begins with the single 100 of the empty track, followed by the thirteen steps of
    // the other: fourteen reports against thirteen pumps.
    std::vector<int> both = {100};
    both.insert(both.end(), steps.begin(), steps.end());
    EXPECT_EQ(receiver.progress, both);
    EXPECT_EQ(receiver.pumps, static_cast<int>(steps.size()));
}

TEST_F(Quantise, StopRequestEndsAfterTheStep) {
    CScore song;
    setMeasures(song, {{4, 4}, {4, 4}});
    song.MakeTrack(0)->AddEvent(note(0, 10, 1, 500));
    song.MakeTrack(1)->AddEvent(note(0, 10, 0, 480));
    // Raises the stop flag from inside the report of 45, while the first track is being converted.
    Receiver receiver(&song, 45);
    song.m_pEventCtrl = &receiver;
    EXPECT_FALSE(plindor::QuantiseSong(song));
    EXPECT_EQ(receiver.progress.back(), 45);
    EXPECT_EQ(receiver.texts.size(), 1u) << "the second track is not begun";
    // The note crosses one bar line, so it has become one event in each of the two measures it
    // touches.
    EXPECT_EQ(song.GetTrack(0)->GetEventNum(), 2) << "split in two, nothing lost";
    EXPECT_EQ(song.GetTrack(1)->m_events[0].m_lTime, 10) << "not snapped";
}

TEST_F(Quantise, ReQuantizeConvertsThePlaySongIntoTheFileSong) {
    plindor::PlindorContext& context = plindor::plindorContext();
    CScore& play = context.playSong();
    CScore& staging = context.stagingSong();
    CScore& file = context.fileSong();
    // Two measures as the sequencer stages them: a note played a little late over the bar line, a chord.
    staging.SelectMeas(0);
    staging.AddNoteOn(0, 0, 1450, 30, 60, 100, 600);
    staging.AddNoteOn(0, 0, 0, 0, 64, 90, 480);
    staging.AddNoteOn(0, 0, 0, 0, 67, 90, 480);
    staging.AddNoteOff(0, 0, 480, 64, 0);
    staging.AddNoteOff(0, 0, 480, 67, 0);
    play.OneMeasToScore(staging, 0);
    // The staging song reuses its measure 0 for the next measure, so tick 100 below becomes tick
    // 100 of play measure 1. The release has to find the note that is still held from the measure
    // before.
    staging.SelectMeas(0);
    staging.AddNoteOff(0, 0, 100, 60, 0);
    play.OneMeasToScore(staging, 1);
    // Gives the file song more tracks than the result has; the count of 2 below shows that they do
    // not survive.
    file.MakeTrack(3);
    Receiver receiver;
    file.m_pEventCtrl = &receiver;
    // The conversion must still run to its end, so an old request may not stop it.
    file.m_fStop.store(true);  // from an earlier request

    ASSERT_TRUE(plindor::ReQuantize(play, file, 8));
    // The play song is left empty, without tracks or measures.
    EXPECT_EQ(play.GetTrackCount(), 0);
    EXPECT_EQ(play.GetMeasNum(), 0);
    EXPECT_EQ(file.m_nQuantNote, 8);
    ASSERT_EQ(file.GetTrackCount(), 2);
    EXPECT_EQ(receiver.texts.size(), 2u);
    std::vector<Piece> notes;
    for (const CMidiEvent& e : file.GetTrack(1)->m_events) {
        if (!e.IsNoteOn()) continue;
        EXPECT_EQ(e.m_lDuration, 0);
        // 0x13 joins the two tie bits and the triplet bit, 0x01, 0x02 and 0x10.
        notes.push_back({e.m_lMeasID, e.m_lTime, e.m_lEndTime, static_cast<std::uint16_t>(e.m_nStatus & 0x13)});
    }
    // On the eighth grid: 1450 + 30 is heard at 1480, written at 1440; its release at 100 of measure 1 ends it at 1920.
    EXPECT_EQ(notes, (std::vector<Piece>{{0, 0, 480, 0}, {0, 0, 480, 0}, {0, 1440, 1920, 0}}));
    for (const CMidiEvent& e : file.GetTrack(1)->m_events) {
        if (!e.IsNoteOn() || e.m_lTime != 1440) continue;
        EXPECT_EQ(e.m_lDelay, 40);
        // The end is written on the bar line at 1920, and the 100 ticks held beyond it stay in the
        // end delay.
        EXPECT_EQ(e.m_lEndDelay, 100);
        EXPECT_EQ(e.m_lReleaseMsg, noteOffMsg(0, 60, 0));
    }
}

}  // namespace
