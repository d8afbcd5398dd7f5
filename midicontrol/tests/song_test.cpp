/*
 * Exercises the song in memory: measures and beat lengths, event order, beat markers, message
 * routing, moving a song and the recording buffer. Edge cases are rows of a table, run as
 * parameterized tests on a fixture that resets the shared context before and after each. Small
 * builders make events with known fields, and small readers turn a track into a list of keys or
 * markers, so a whole track compares with one expected vector. The context's staging and play
 * songs work as a pair: events gather in the first and move to the second one measure at a time.
 */
#include "midicontrol/song/score.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Event serials, channel volumes and the shared songs live in the context, so without these resets
// one test's values would reach the next.
class Song : public ::testing::Test {
protected:
    void SetUp() override { plindor::resetPlindorContext(); }
    void TearDown() override { plindor::resetPlindorContext(); }
};

CMidiEvent shortEvent(std::int32_t meas, std::int32_t tick, MidiShortMsg msg, std::int16_t type = MidiType::Short) {
    CMidiEvent e;
    e.m_lMeasID = meas;
    e.m_lTime = tick;
    e.m_lShortMsg = msg;
    e.m_nType = type;
    return e;
}

// Makes a channel 0 note on in measure 0. With endKnown false the end fields are still filled in
// but the status flag stays off, which lets a test show that sorting goes by the flag.
CMidiEvent noteOn(std::int32_t tick, int key, std::int32_t endMeas, std::int32_t endTick, bool endKnown = true) {
    CMidiEvent e = shortEvent(0, tick, noteOnMsg(0, key, 100), MidiType::NoteOn);
    e.m_lEndMeasID = endMeas;
    e.m_lEndTime = endTick;
    if (endKnown) e.m_nStatus = MidiStatus::EndKnown;
    return e;
}

// Reads the first data byte, which is the key of a note and the number of a controller. The beat
// marker for beat 0 comes out as 0.
std::vector<int> keysOf(const CTrack& track) {
    std::vector<int> keys;
    for (const CMidiEvent& e : track.m_events) keys.push_back(msgData1(e.m_lShortMsg));
    return keys;
}

// The parts of a beat marker event that the tests compare: where it stands, what its message word
// carries and the signature kept in the event's release word.
struct Marker {
    std::int32_t meas;  // measure the marker stands in
    std::int32_t tick;
    int beat;
    int markedMeas;     // measure index carried in the word
    std::uint32_t signature;
};

std::vector<Marker> markersOf(const CTrack& track) {
    std::vector<Marker> out;
    for (const CMidiEvent& e : track.m_events)
        if (e.IsBeatMarker())
            out.push_back({e.m_lMeasID, e.m_lTime, markerBeat(e.m_lShortMsg), markerMeasure(e.m_lShortMsg), e.m_lReleaseMsg});
    return out;
}

// Needed for comparing vectors of markers with EXPECT_EQ.
bool operator==(const Marker& a, const Marker& b) {
    return a.meas == b.meas && a.tick == b.tick && a.beat == b.beat && a.markedMeas == b.markedMeas && a.signature == b.signature;
}

// GoogleTest finds this by its name and argument type and uses it to print markers when a
// comparison fails.
void PrintTo(const Marker& m, std::ostream* os) {
    *os << "{m" << m.meas << " t" << m.tick << " beat " << m.beat << " of " << m.markedMeas << " sig " << std::hex
        << m.signature << std::dec << "}";
}

// Packs a signature as a marker carries it, numerator in the high 16 bits: 3/4 is 0x00030004.
constexpr std::uint32_t sig(int numerator, int denominator) {
    return static_cast<std::uint32_t>(numerator) << 16 | static_cast<std::uint32_t>(denominator);
}

// The song edge cases, one row each.
struct SongCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything. They return
    // void, as the ASSERT macros need.
    void (*run)();
};

const SongCase kSongCases[] = {
    {"Measure5OfAnEmptySongMakesMeasures0To5", [] {
         CScore song;
         ASSERT_NE(song.SelectMeas(5), nullptr);
         ASSERT_EQ(song.GetMeasNum(), 6);
         EXPECT_EQ(song.m_lCurMeasID, 5);
         for (const auto& m : song.m_meases) {
             EXPECT_EQ(m->m_byPakUp, 4);
             EXPECT_EQ(m->m_byPakDown, 4);
             EXPECT_EQ(m->m_lWholeCount, 4 * 480);
             EXPECT_EQ(m->m_lBeatCount, 480);
         }
         // Indexes run from 0 to kMaxMeasures - 1. One outside returns null, makes no measures and
         // leaves the current one selected.
         EXPECT_EQ(song.SelectMeas(-1), nullptr);
         EXPECT_EQ(song.SelectMeas(kMaxMeasures), nullptr);
         EXPECT_EQ(song.GetMeasNum(), 6);
         EXPECT_EQ(song.m_lCurMeasID, 5);
     }},
    {"NumeratorZeroLeavesTheMeasure", [] {
         CScore song;
         CMeas& m = *song.SelectMeas(0);
         ASSERT_TRUE(m.SetTimeSign(3, 4, 24, true));
         // A refused signature must change nothing, so the clock value 12 passed here must not
         // replace the 24 set before.
         EXPECT_FALSE(m.SetTimeSign(0, 4, 12, true));
         EXPECT_FALSE(m.SetTimeSign(0, 4, 12, false));
         EXPECT_FALSE(m.SetTimeSign(5, 0, 12, true));  // would divide by 0
         EXPECT_EQ(m.m_byPakUp, 3);
         EXPECT_EQ(m.m_byPakDown, 4);
         EXPECT_EQ(m.m_byClockPerMtr, 24);
         EXPECT_EQ(m.m_lWholeCount, 1440);
         EXPECT_EQ(m.m_lBeatCount, 480);
         // The length is 4 * 480 * 1 / 128 = 15 ticks.
         ASSERT_TRUE(m.SetTimeSign(1, 128, 24, true));  // 4 / 128 of a quarter: never a length of 0
         EXPECT_EQ(m.m_lWholeCount, 15);
         // With a division of 1 the same formula gives 4 / 128, which rounds down to 0, so both
         // lengths are raised to 1.
         song.SetTimeDiv(1);
         ASSERT_TRUE(m.SetTimeSign(1, 128, 24, true));
         EXPECT_EQ(m.m_lWholeCount, 1);
         EXPECT_EQ(m.m_lBeatCount, 1);
     }},
    {"BeatLength320Versus240", [] {
         CScore song;
         // The signature divides the length the measure has at that moment: 1920 / 6 = 320.
         // Setting the length to 1440 afterwards leaves the beat at 320, while in measure 1 the
         // length comes first and gives 1440 / 6 = 240. The order of the two calls therefore
         // matters.
         song.SetPakToMeas(0, 6, 8);
         EXPECT_EQ(song.GetMeas(0)->m_lBeatCount, 320);
         EXPECT_EQ(song.GetMeas(0)->m_byClockPerMtr, 1);
         song.SetPlayTimeToMeas(0, 1440);
         EXPECT_EQ(song.GetMeas(0)->m_lWholeCount, 1440);
         EXPECT_EQ(song.GetMeas(0)->m_lBeatCount, 320);
         song.SetPlayTimeToMeas(1, 1440);
         song.SetPakToMeas(1, 6, 8);
         EXPECT_EQ(song.GetMeas(1)->m_lBeatCount, 240);
         // Negative indexes are ignored, so no measure is added.
         song.SetPakToMeas(-1, 3, 4);
         song.SetPlayTimeToMeas(-2, 960);
         EXPECT_EQ(song.GetMeasNum(), 2);
     }},
    {"TiesKeepCreationOrderMarkersFirstNoteOnsByEnd", [] {
         CTrack track;
         track.AddEvent(shortEvent(0, 0, packShortMsg(0xB0, 1, 0)));
         track.AddEvent(shortEvent(0, 0, packShortMsg(0xB0, 2, 0)));
         track.AddEvent(shortEvent(0, 0, beatMarkerMsg(0, 0), MidiType::BeatMarker));
         track.AddEvent(shortEvent(0, 0, packShortMsg(0xB0, 3, 0)));
         CMidiEvent delayed = shortEvent(0, 0, packShortMsg(0xB0, 4, 0));
         delayed.m_lDelay = -10;  // same tick, played earlier
         track.AddEvent(delayed);
         track.SortEvents();
         // The delayed event plays at -10 and comes first. At tick 0 the marker goes ahead of the
         // controllers although it was added third, and those keep the order in which they were
         // made.
         EXPECT_EQ(keysOf(track), (std::vector<int>{4, 0, 1, 2, 3}));

         // Note ons side by side: by end, the end measure first; an unknown end last.
         CTrack notes;
         notes.AddEvent(noteOn(0, 60, 0, 0, false));
         notes.AddEvent(noteOn(0, 61, 1, 100));
         notes.AddEvent(noteOn(0, 62, 0, 900));
         notes.AddEvent(noteOn(0, 63, 0, 900));
         notes.AddEvent(shortEvent(0, 0, noteOffMsg(0, 64, 0), MidiType::NoteOff));
         notes.AddEvent(noteOn(0, 65, 0, 10));  // after the note off: stays after it
         notes.SortEvents();
         // 62 and 63 end together and keep their order. 61 ends in measure 1, so it follows them
         // even though its end tick is smaller. 60 goes last of its run because its end is
         // unknown. The note off separates 65 from that run, so its early end at tick 10 does not
         // move it forward.
         EXPECT_EQ(keysOf(notes), (std::vector<int>{62, 63, 61, 60, 64, 65}));
     }},
    {"OneMeasToScoreMarksEveryBeat", [] {
         plindor::PlindorContext& context = plindor::plindorContext();
         CScore& play = context.playSong();
         CScore& staging = context.stagingSong();
         staging.SelectMeas(0);
         staging.AddNoteOn(0, 0, 0, 0, 60, 100, 480);
         // Moves the staged measure into the play song and puts one marker per beat in track 0;
         // the note goes to track 1.
         play.OneMeasToScore(staging, 0);
         ASSERT_EQ(play.GetTrackCount(), 2);
         EXPECT_EQ(markersOf(*play.GetTrack(0)),
                   (std::vector<Marker>{{0, 0, 0, 0, sig(4, 4)}, {0, 480, 1, 0, sig(4, 4)},
                                        {0, 960, 2, 0, sig(4, 4)}, {0, 1440, 3, 0, sig(4, 4)}}));
         EXPECT_EQ(play.GetTrack(1)->GetEventNum(), 1);
         EXPECT_EQ(staging.GetTrackCount(), 0);
         EXPECT_EQ(staging.GetMeasNum(), 0);
         EXPECT_EQ(context.eventSerial.load(), 0u);  // restarts for every staged measure
         // A negative measure adds nothing, so the count stays at 1.
         play.OneMeasToScore(staging, -1);
         EXPECT_EQ(play.GetMeasNum(), 1);
         // A beat of 1 tick in a measure of 1920: markers stop at beat 255 (beat 256 would read as 0).
         play.SetPlayTimeToMeas(1, 255);
         // Gives a beat of 255 / 255 = 1 tick. Lengthening the measure next keeps that beat, so
         // 1920 ticks would hold 1920 beats.
         play.SetPakToMeas(1, 255, 4);
         play.SetPlayTimeToMeas(1, 1920);
         play.OneMeasToScore(staging, 1);
         const auto markers = markersOf(*play.GetTrack(0));
         // Four markers from measure 0 and 256 from this one, for beats 0 to 255.
         ASSERT_EQ(markers.size(), 4u + 256u);
         EXPECT_EQ(markers.back().beat, 255);
         EXPECT_EQ(markers.back().tick, 255);
     }},
    {"WholeSongMarkersOpenEachMeasureWithItsOwnSignature", [] {
         CScore song;
         song.SetPlayTimeToMeas(0, 1440);
         song.SetPakToMeas(0, 3, 4);
         song.SetPlayTimeToMeas(1, 1920);
         song.SetPakToMeas(1, 4, 4);
         song.AddSongBeatMarkers();
         // Ticks start again at 0 in each measure, and the markers of a measure carry its own
         // index and signature.
         EXPECT_EQ(markersOf(*song.GetTrack(0)),
                   (std::vector<Marker>{{0, 0, 0, 0, sig(3, 4)},
                                        {0, 480, 1, 0, sig(3, 4)},
                                        {0, 960, 2, 0, sig(3, 4)},
                                        {1, 0, 0, 1, sig(4, 4)},
                                        {1, 480, 1, 1, sig(4, 4)},
                                        {1, 960, 2, 1, sig(4, 4)},
                                        {1, 1440, 3, 1, sig(4, 4)}}));
     }},
    {"WholeSongMarkersOfMeasuresOfHundredsOfBeatsKeepTheFirstBeats", [] {
         // 4,096 measures of 256 one-tick beats would ask for a million markers.
         CScore song;
         // Selecting the last index makes all 4096 measures.
         song.SelectMeas(4095);
         for (std::int32_t m = 0; m < song.GetMeasNum(); ++m) {
             CMeas& meas = *song.GetMeas(m);
             // The fields are written directly to get a beat count that the signature calls would
             // not give. Numerators 128 and 255 both have the top bit of a byte set, so a signed
             // reading would spoil the signatures checked below.
             meas.m_byPakUp = m % 2 ? 255 : 128;
             meas.m_byPakDown = 1;
             meas.m_lWholeCount = 256;
             meas.m_lBeatCount = 1;
         }
         song.AddSongBeatMarkers();
         const auto markers = markersOf(*song.GetTrack(0));
         // One marker per measure is left, the one for beat 0. It is the one that carries the
         // signature at the start of the measure.
         ASSERT_EQ(markers.size(), 4096u);
         EXPECT_EQ(markers[0], (Marker{0, 0, 0, 0, sig(128, 1)}));
         EXPECT_EQ(markers[4095], (Marker{4095, 0, 0, 4095, sig(255, 1)}));
     }},
    {"ChangeProgOnChannel2", [] {
         CScore song;
         song.SelectMeas(0);
         song.AddMidiMsg(0, 0, packShortMsg(0xC2, 5, 0), {});
         song.AddMidiMsg(0, 0, packShortMsg(0xB2, 7, 90), {});   // volume
         song.AddMidiMsg(0, 10, packShortMsg(0xB2, 10, 64), {});  // pan
         song.AddMidiMsg(0, 0, packShortMsg(0xC3, 9, 0), {});
         song.AddMidiMsg(1, 0, packShortMsg(0xB2, 7, 80), {});
         song.AddMidiMsg(0, 0, tempoMsg(0x07A1C2), {});  // low byte 0xC2: a tempo, not a program change
         // Takes the program, volume and pan messages of channel 2 out of all the tracks, then
         // adds one new program change to track 1, at the start of measure 1. Channel 3 and the
         // tempo stay.
         song.ChangeProg(2, 40);
         ASSERT_EQ(song.GetTrackCount(), 3);
         EXPECT_EQ(song.GetTrack(0)->GetEventNum(), 1);
         // The track has lost its only event but is not removed.
         EXPECT_EQ(song.GetTrack(2)->GetEventNum(), 0);
         const CTrack& track = *song.GetTrack(1);
         ASSERT_EQ(track.GetEventNum(), 2);
         EXPECT_EQ(track.m_events[0].m_lShortMsg, packShortMsg(0xC3, 9, 0));
         EXPECT_EQ(track.m_events[1].m_lShortMsg, packShortMsg(0xC2, 40, 0));
         EXPECT_EQ(track.m_events[1].m_lMeasID, 1);
         EXPECT_EQ(track.m_events[1].m_lTime, 0);
         EXPECT_EQ(track.m_events[1].m_nType, MidiType::Short);

         // With no track 1 to take it, the new program change goes to track 0.
         CScore single;
         single.MakeTrack(0);
         single.ChangeProg(2, 7);
         EXPECT_EQ(single.GetTrack(0)->GetEventNum(), 1);
     }},
    {"AddMidiMsgRouting", [] {
         // Selecting a measure matters here: messages added later are stamped with the current
         // measure, as the check for 2 below shows.
         CScore song;
         song.SelectMeas(2);
         const std::vector<std::uint8_t> name = {3, 'P', 'n', 'o'};
         const std::vector<std::uint8_t> lyric = {5, 'l', 'a'};
         song.AddMidiMsg(0, 120, packShortMsg(0xC0, 1, 0), {});
         song.AddMidiMsg(0, 0, tempoMsg(400000), {});
         // Tempo and track name go to track 0 whatever track number comes with them, so the 4
         // makes no track 5. Other messages go to the given number plus 1, which puts the lyric in
         // track 2.
         song.AddMidiMsg(4, 0, longMsgWord(4), name);
         song.AddMidiMsg(1, 0, longMsgWord(3), lyric);
         song.AddMidiMsg(-2, 0, packShortMsg(0xC0, 1, 0), {});  // no track -1: nothing
         ASSERT_EQ(song.GetTrackCount(), 3);
         ASSERT_EQ(song.GetTrack(0)->GetEventNum(), 2);
         EXPECT_EQ(song.GetTrack(0)->m_events[0].m_nType, MidiType::Short);
         EXPECT_EQ(song.GetTrack(0)->m_events[1].m_nType, MidiType::LongMsg);
         ASSERT_EQ(song.GetTrack(1)->GetEventNum(), 1);
         const CMidiEvent& program = song.GetTrack(1)->m_events[0];
         EXPECT_EQ(program.m_lMeasID, 2);
         EXPECT_EQ(program.m_lTime, 120);
         EXPECT_EQ(program.m_nType, MidiType::Short);
         ASSERT_EQ(song.GetTrack(2)->GetEventNum(), 1);
         const CMidiEvent& text = song.GetTrack(2)->m_events[0];
         EXPECT_EQ(text.m_nType, MidiType::LongMsg);
         EXPECT_FALSE(text.IsRawLongMsg());
         EXPECT_EQ(std::vector<std::uint8_t>(text.GetLongMsg().begin(), text.GetLongMsg().end()), lyric);

         // The start of -5 is raised to tick 0, while the delay of 7 is kept as given.
         song.AddNoteOn(0, 3, -5, 7, 64, 90, 240);
         const CMidiEvent& on = song.GetTrack(1)->m_events.back();
         EXPECT_EQ(on.m_nType, MidiType::NoteOn);
         EXPECT_EQ(on.m_lShortMsg, noteOnMsg(3, 64, 90));
         EXPECT_EQ(on.m_lTime, 0);
         EXPECT_EQ(on.m_lDelay, 7);
         EXPECT_EQ(on.m_lDuration, 240);
         song.AddNoteOff(0, 3, 240, 64, 30);
         EXPECT_EQ(song.GetTrack(1)->m_events.back().m_lShortMsg, noteOffMsg(3, 64, 30));
         EXPECT_EQ(song.GetTrack(1)->m_events.back().m_nType, MidiType::NoteOff);
     }},
    {"MoveSongTakesTracksAndMeasures", [] {
         CScore from;
         CScore to;
         from.SelectMeas(3);
         from.AddNoteOn(0, 0, 0, 0, 60, 100, 10);
         // These values are set so that the checks below can tell that header, quantization, file
         // flag and program table move along with the tracks.
         from.m_header.division = 96;
         from.m_nQuantNote = 8;
         from.m_fFileWritten = true;
         from.m_progUsed[5] = 1;
         // Tracks that must be gone after the move: the target ends up with the source's two, not
         // five.
         to.AddTrack(3);
         CTrack* moved = from.GetTrack(1);
         to.MoveSong(from);
         EXPECT_EQ(to.GetTrackCount(), 2);
         // The track object itself changes owner and is not copied, so pointers to it stay valid.
         // Its back pointer, and that of the measures, must be set to the new song.
         EXPECT_EQ(to.GetTrack(1), moved);
         EXPECT_EQ(moved->m_pScore, &to);
         EXPECT_EQ(to.GetMeasNum(), 4);
         EXPECT_EQ(to.GetMeas(0)->m_pScore, &to);
         EXPECT_EQ(to.m_lCurMeasID, 3);
         EXPECT_EQ(to.m_pCurMeas, to.GetMeas(3));
         EXPECT_EQ(to.GetDivision(), 96);
         EXPECT_EQ(to.m_nQuantNote, 8);
         EXPECT_TRUE(to.m_fFileWritten);
         EXPECT_TRUE(to.ProgIsUsed(5));
         EXPECT_EQ(from.GetTrackCount(), 0);
         EXPECT_EQ(from.GetMeasNum(), 0);
         // The measure now belongs to the other song, so the source must not keep pointing at it.
         EXPECT_EQ(from.m_pCurMeas, nullptr);
     }},
    {"DeleteBufferDropsRecordedEvents", [] {
         CScore song;
         for (int i = 0; i < 5; ++i) song.m_pRecordTrack->AddEvent(shortEvent(0, i, packShortMsg(0x90, 60, 1)));
         song.m_pRecordDev->m_nNotified = 1;
         // Drops from the front, oldest first: of ticks 0 to 4, the first one left is 2.
         song.DeleteBuffer(2);
         ASSERT_EQ(song.m_pRecordTrack->GetEventNum(), 3);
         EXPECT_EQ(song.m_pRecordTrack->m_events[0].m_lTime, 2);
         EXPECT_TRUE(song.m_pRecordDev->IsArmed());
         song.DeleteBuffer(10);  // stops when the track runs empty
         EXPECT_EQ(song.m_pRecordTrack->GetEventNum(), 0);
         // Filled again so that the next call has something to clear; a count of -1 empties the
         // whole track.
         for (int i = 0; i < 3; ++i) song.m_pRecordTrack->AddEvent(shortEvent(0, i, 0));
         song.DeleteBuffer(-1);
         EXPECT_EQ(song.m_pRecordTrack->GetEventNum(), 0);
     }},
};

class SongEdgeCase : public Song, public ::testing::WithParamInterface<SongCase> {};

TEST_P(SongEdgeCase, Holds) { GetParam().run(); }

// Passes the row names on as test names, so a failing case is reported by name instead of by
// index.
INSTANTIATE_TEST_SUITE_P(Song, SongEdgeCase, ::testing::ValuesIn(kSongCases),
                         [](const ::testing::TestParamInfo<SongCase>& info) { return std::string(info.param.name); });

TEST_F(Song, ConstructingASongResetsTheModuleValues) {
    plindor::PlindorContext& context = plindor::plindorContext();
    context.channelVolume[3] = 50;
    context.metronome.enabled = true;
    CMidiEvent a;
    CMidiEvent b;
    // Serials come from a counter in the context, which the new song below starts again from 0.
    EXPECT_EQ(b.m_nSerial, a.m_nSerial + 1);
    // Belongs to the context rather than to a song: a new CScore leaves it alone, and just the
    // full context reset brings it back to 100.
    context.tempoPercent = 80;
    CScore song;
    EXPECT_EQ(context.channelVolume[3], 100);
    EXPECT_FALSE(context.metronome.enabled);
    EXPECT_EQ(CMidiEvent().m_nSerial, 0u);
    EXPECT_EQ(context.tempoPercent, 80);  // not a song value
    plindor::resetPlindorContext();
    EXPECT_EQ(context.tempoPercent, 100);
    EXPECT_EQ(context.fileSong().GetTrackCount(), 0);
}

TEST_F(Song, NewTracksAndMeasuresFollowTheLastOnes) {
    CScore song;
    CStrmDev device(&song, 2);
    song.AddTrack(1)->m_pStrmDev = &device;
    // A new track takes over the device pointer of the track before it.
    EXPECT_EQ(song.AddTrack(2)->m_pStrmDev, &device);
    // A negative index returns null and makes no track.
    EXPECT_EQ(song.MakeTrack(-1), nullptr);
    EXPECT_EQ(song.GetTrackCount(), 3);

    song.SelectMeas(0)->SetTimeSign(3, 4, 24, true);
    // A new measure copies signature, length and clock value from the last one.
    CMeas& copied = *song.AddMeas(1);
    EXPECT_EQ(copied.m_byPakUp, 3);
    EXPECT_EQ(copied.m_lWholeCount, 1440);
    EXPECT_EQ(copied.m_byClockPerMtr, 24);
    EXPECT_EQ(copied.m_lBeatCount, 480);  // beat length = division, whatever the copied signature

    // A name ends at the first zero byte, so the x after it is dropped.
    const std::vector<std::uint8_t> name = {'B', 'a', 's', 's', 0, 'x'};
    song.SetTrackName(4, name);
    EXPECT_EQ(song.GetTrack(4)->m_strName, "Bass");
    song.SetTrackVol(4, 90);
    // The mute call counts from the track after the conductor and reaches track 5, while volume
    // and name use the track index itself and reach track 4.
    song.SetMuteTrack(4, 1);
    EXPECT_EQ(song.GetTrack(4)->m_nVolume, 90);
    EXPECT_EQ(song.GetTrack(5)->m_nMute, 1);

    song.ResetScore();
    EXPECT_EQ(song.GetTrackCount(), 0);
    EXPECT_EQ(song.GetMeasNum(), 0);
    EXPECT_EQ(song.m_pCurMeas, nullptr);
}

TEST_F(Song, PlayOrderAppendsAndDropsTheLast) {
    CScore song;
    song.AddPlayOrder(5);
    // The same measure may stand in the order twice, and each removal takes one entry from the
    // end. Removing from an empty order does nothing.
    song.AddPlayOrder(5);
    song.RemoveLastPlayOrder();
    EXPECT_EQ(song.m_playOrder, (std::vector<std::int32_t>{5}));
    song.RemoveLastPlayOrder();
    song.RemoveLastPlayOrder();
    EXPECT_TRUE(song.m_playOrder.empty());
}

TEST_F(Song, ConductorMovesAsideAndUsageIsAnalysed) {
    CScore song;
    song.SelectMeas(0);
    // Name and volume belong to track 0 at first and must move with its events into the new last
    // track.
    song.SetTrackName(0, std::vector<std::uint8_t>{'T', 'i', 't', 'l', 'e'});
    song.SetTrackVol(0, 100);
    song.AddMidiMsg(0, 0, tempoMsg(600000), {});
    song.AddNoteOn(0, 9, 0, 0, 36, 100, 10);   // drum
    song.AddNoteOn(0, 0, 0, 0, 60, 100, 10);
    song.AddMidiMsg(0, 0, packShortMsg(0xC9, 3, 0), {});   // tenth channel: not a program
    song.AddMidiMsg(0, 0, packShortMsg(0xC1, 42, 0), {});
    song.MoveConductorAside();
    // Track 0 stays as an empty conductor and the notes keep track 1, so the old content becomes
    // track 2.
    ASSERT_EQ(song.GetTrackCount(), 3);
    EXPECT_EQ(song.GetTrack(0)->GetEventNum(), 0);
    EXPECT_TRUE(song.GetTrack(0)->m_strName.empty());
    EXPECT_EQ(song.GetTrack(2)->m_strName, "Title");
    EXPECT_EQ(song.GetTrack(2)->m_nVolume, 100);
    EXPECT_EQ(song.GetTrack(2)->GetEventNum(), 1);

    // Keys count as used only on channel index 9, the drum channel, and programs only on the
    // others. That is why key 60 on channel 0 and program 3 on channel 9 stay unused.
    song.AnalySMF();
    EXPECT_TRUE(song.KeyIsUsed(36));
    EXPECT_FALSE(song.KeyIsUsed(60));
    EXPECT_TRUE(song.ProgIsUsed(42));
    EXPECT_FALSE(song.ProgIsUsed(3));
    // An index outside the tables gives false.
    EXPECT_FALSE(song.ProgIsUsed(-1));
    EXPECT_FALSE(song.KeyIsUsed(128));
}

TEST_F(Song, ChannelOfATrack) {
    CScore song;
    song.SelectMeas(0);
    song.AddMidiMsg(0, 0, packShortMsg(0xC4, 1, 0), {});
    song.AddNoteOn(0, 4, 0, 0, 60, 100, 10);
    song.AddMidiMsg(1, 0, packShortMsg(0xC4, 1, 0), {});
    song.MakeTrack(3)->m_nSplitChannel = 11;
    // The channel comes from a note on, so track 2 has none although its program change names
    // channel 4. A split channel answers for a track without events, and a missing track gives -1.
    EXPECT_EQ(song.GetChannelID(1), 4);
    EXPECT_EQ(song.GetChannelID(2), -1);  // no note on
    EXPECT_EQ(song.GetChannelID(3), 11);
    EXPECT_EQ(song.GetChannelID(9), -1);
}

}  // namespace
