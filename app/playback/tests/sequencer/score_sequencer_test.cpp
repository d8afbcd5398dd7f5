/*
 * Checks the sequencer from the outside: a test builds a small score, runs BuildSequence over it
 * and compares the calls that reached the recording control. A run with forPlay 1 ends in
 * playback, while 0 makes the export, with its header texts and lyrics. In the recorded calls
 * measure id 0 is the lead-in and the score's measures count from 1, so score.meas(0) shows up as
 * measure 1. Many expectations compare whole lists, so an extra, missing or reordered call fails
 * them. Options and seams must be set before the run, and a test that runs twice replaces or
 * clears the recording before it checks the second run.
 */
#include <functional>

#include "platform/core/byte_stream.h"

#include "app/playback/tests/sequencer/sequencer_fixture.h"

namespace seqtest {
namespace {

using Calls = std::vector<std::string>;

TEST_F(SequencerTest, OneMeasurePlaysLeadInTempoAndStartsAfterTheLoop) {
    Score score(1, 1);
    score.note(score.meas(), 0, 480, 60);
    run(score, 1);
    const Calls& c = control.calls;
    const long leadIn = control.indexOf("SetPlayTimeToMeas(0,8)");
    // A missing call gives -1, which the casts below would turn into a huge index, so the test has
    // to end here.
    ASSERT_GE(leadIn, 0);
    EXPECT_EQ(c[static_cast<std::size_t>(leadIn) + 1], "SetPlayTimeToMeas(0,120)");
    EXPECT_EQ(c[static_cast<std::size_t>(leadIn) + 2], "SetPakToMeas(0,4,4)");
    // The low three bytes are the tempo in microseconds per quarter: 0x07A120 is 500000, which is
    // 120 beats per minute.
    EXPECT_GE(control.indexOf("AddMidiMsg(0,0,0,0x107A120,0)"), 0);
    // The prefix stops before the status byte, so it counts the reset on whichever channel it is
    // sent. 0x79 is controller 121 and 0x40 is the value 64.
    EXPECT_EQ(control.with("DirectMidiOut(0,0x4079").size(), 22u);  // reset all controllers, value 64
    const long m0 = control.indexOf("OneMeasToScore(0)");
    const long m1 = control.indexOf("OneMeasToScore(1)");
    const long start = control.indexOf("PlayStart()");
    // A score this short never reaches the measure at which a longer one starts, so PlayStart has
    // to follow the last measure.
    ASSERT_TRUE(m0 >= 0 && m1 > m0 && start > m1);
    EXPECT_EQ(control.indexOf("SetStrmDevToTrack(-1,0)"), start - 1);
    EXPECT_EQ(control.with("AddNoteOn"), (Calls{"AddNoteOn(0,0,1,0,0,60,100,0)"}));
    // The release velocity 64 is the velocity2 that Score::note puts in the note head.
    EXPECT_EQ(control.with("AddNoteOff"), (Calls{"AddNoteOff(0,0,1,480,60,64)"}));
    EXPECT_TRUE(seq.playing());
    // This flag is static and outlives the test, which is why the fixture's TearDown sets it back
    // to 0.
    EXPECT_EQ(CKvCtrlTool::m_fPlaying, 1);
}

TEST_F(SequencerTest, SevenMeasuresStartPlayingOnceMeasureSixIsComplete) {
    Score score(7, 1);
    run(score, 1);
    const long six = control.indexOf("OneMeasToScore(6)");
    ASSERT_GE(six, 0);
    // The two calls must follow measure 6 directly; measure 7 is handed over when playback has
    // already started.
    EXPECT_EQ(control.calls[static_cast<std::size_t>(six) + 1], "SetStrmDevToTrack(-1,0)");
    EXPECT_EQ(control.calls[static_cast<std::size_t>(six) + 2], "PlayStart()");
    // One call in total shows that the end of the loop does not start playback a second time.
    EXPECT_EQ(control.with("PlayStart()").size(), 1u);
    EXPECT_GT(control.indexOf("OneMeasToScore(7)"), six);
    EXPECT_EQ(control.with("SetNextPlayMeasID"),
              (Calls{"SetNextPlayMeasID(0,0)", "SetNextPlayMeasID(0,1)", "SetNextPlayMeasID(0,2)", "SetNextPlayMeasID(0,3)",
                     "SetNextPlayMeasID(0,4)", "SetNextPlayMeasID(0,5)", "SetNextPlayMeasID(0,6)", "SetNextPlayMeasID(0,7)"}));
}

TEST_F(SequencerTest, StopDuringAMeasureEndsTheRunWithoutPlaying) {
    Score score(7, 1);
    // The request comes from inside OneMeasToScore(3), so measure 3 is still recorded. The run
    // must then end before measure 4, and so before the point at which seven measures would start
    // to play.
    control.onMeasure = [&](std::int32_t m) {
        if (m == 3) seq.RequestStop();
    };
    run(score, 1);
    EXPECT_GE(control.indexOf("OneMeasToScore(3)"), 0);
    EXPECT_LT(control.indexOf("OneMeasToScore(4)"), 0);
    EXPECT_LT(control.indexOf("PlayStart()"), 0);
    EXPECT_FALSE(seq.playing());
}

TEST_F(SequencerTest, ExportHasAZeroLeadInHeaderTextsInOrderAndNoControllerReset) {
    Score score(1, 1);
    std::array<std::string, 6> texts{"Song", "Writer", "Composer", "Editor", "(c) Me", ""};
    seq.SetTexts("", texts);
    run(score, 0);
    EXPECT_GE(control.indexOf("SetPlayTimeToMeas(0,0)"), 0);
    // 120 is the second lead-in length that a run for playing sets, so its absence shows that the
    // export skips that step too.
    EXPECT_LT(control.indexOf("SetPlayTimeToMeas(0,120)"), 0);
    EXPECT_TRUE(control.with("DirectMidiOut(0,0x4079").empty());
    EXPECT_LT(control.indexOf("PlayStart()"), 0);
    std::vector<std::string> texts18;
    for (const auto& l : control.longs) {
        // The length is read from bytes 14 and 15, so the 18-byte header has to be there first.
        ASSERT_GE(l.bytes.size(), 18u);
        // The text length is stored low byte first. For "Song" it is 4, so the buffer has 18 + 4 =
        // 22 bytes and the message value is 0x80000000 + 21.
        const std::size_t length = l.bytes[14] | (l.bytes[15] << 8);
        ASSERT_EQ(l.bytes.size(), 18 + length);
        // The cast is needed because the value has its top bit set and is negative as a signed
        // number.
        EXPECT_EQ(static_cast<std::uint32_t>(l.value), 0x80000000u + length + 17);
        texts18.push_back(std::to_string(l.bytes[0]) + ":" + std::string(l.bytes.begin() + 18, l.bytes.end()));
    }
    EXPECT_EQ(texts18, (Calls{"3:Song", "1:#Composer=Composer", "1:#Writer=Writer", "1:#Editer=Editor", "2:(c) Me",
                              "1:VelquartonPro2"}));
}

TEST_F(SequencerTest, ALongHeaderTextKeepsItsFullLength) {
    Score score(1, 1);
    std::array<std::string, 6> texts{"", "", std::string(250, 'x'), "", "", ""};
    seq.SetTexts("", texts);
    run(score, 0);
    ASSERT_GE(control.longs.size(), 2u);
    // The composer is the second entry, as in the order checked by the test above.
    const auto& composer = control.longs[1].bytes;
    EXPECT_EQ(composer.size(), 18u + 10 + 250);
    // "#Composer=" adds 10 bytes to the 250. The sum 260 is 0x104, too big for one byte, so this
    // fails if the high length byte is lost.
    EXPECT_EQ(composer[14] | (composer[15] << 8), 260);
}

TEST_F(SequencerTest, LyricsGoIntoTheExportAtTheirNoteInTheCodePage) {
    Score score(1, 1);
    CKvMsg* n = score.note(score.meas(), 960, 480, 60);
    CKvMsg* lyric = score.attach(*n, MsgKind::Text);
    const std::string sakura = "\x82\xb3\x82\xad\x82\xe7";  // さくら in CP932
    lyric->SetHead(static_cast<short>(sakura.size()), reinterpret_cast<const std::uint8_t*>(sakura.data()));
    run(score, 1);
    EXPECT_TRUE(control.longs.empty());  // playing sends no lyric
    // Drops what the first run recorded. The object keeps its address, and run() attaches it again
    // anyway.
    control = RecordingControl{};
    run(score, 0);
    // Type 5 is the MIDI lyric event, which picks the lyric out from among the header texts.
    const auto it = std::find_if(control.longs.begin(), control.longs.end(), [](const auto& l) { return l.bytes[0] == 5; });
    ASSERT_NE(it, control.longs.end());
    EXPECT_EQ(it->time, 960);
    EXPECT_EQ(it->meas, 1);
    // The six bytes must come out as they went in, with no conversion to another encoding.
    EXPECT_EQ(std::string(it->bytes.begin() + 18, it->bytes.end()), sakura);
}

// Each case builds a score and names the note calls it must give.
struct NoteCase {
    const char* name;
    // Gets the sequencer as well, so that a case can change its options before the pass.
    std::function<void(Score&, partivona::playback::ScoreSequencer&)> build;
    // Complete lists in the order of sending; an empty one demands that no such call is made.
    Calls on, off;
    long measures = 1;
    short staves = 1;
};

TEST_F(SequencerTest, NotesAreTiedGracedCutStretchedAndFiltered) {
    const std::vector<NoteCase> cases = {
        {"three-note tie chain is one note",
         [](Score& s, auto&) {
             // Each note that starts a tie carries both the flag and an attached Tie symbol, and
             // the middle one has both flags. Three times 480 ticks gives one note that ends at
             // 1440.
             CKvMsg* a = s.note(s.meas(), 0, 480, 60, 100, 3, MsgFlag::TieStart);
             s.attach(*a, MsgKind::Tie);
             CKvMsg* b = s.note(s.meas(), 480, 480, 60, 100, 3, MsgFlag::TieStart | MsgFlag::TieEnd);
             s.attach(*b, MsgKind::Tie);
             s.note(s.meas(), 960, 480, 60, 100, 3, MsgFlag::TieEnd);
         },
         {"AddNoteOn(0,0,1,0,0,60,100,0)"}, {"AddNoteOff(0,0,1,1440,60,64)"}},
        {"tie start without its tie symbol still ends",
         [](Score& s, auto&) { s.note(s.meas(), 0, 480, 62, 100, 3, MsgFlag::TieStart); },
         {"AddNoteOn(0,0,1,0,0,62,100,0)"}, {"AddNoteOff(0,0,1,480,62,64)"}},
        {"note past the column is cut",
         [](Score& s, auto&) { s.note(s.meas(), 1440, 960, 64); },
         {"AddNoteOn(0,0,1,1440,0,64,100,0)"}, {"AddNoteOff(0,0,1,1920,64,64)"}},
        {"a note head of 2^31 - 1 ticks ends at the column, after its start",
         [](Score& s, auto&) {
             // Only the length in the head changes. Start plus length, 960 + 0x7FFFFFFF, does not
             // fit in a signed 32-bit number, so a plain sum could turn negative and put the end
             // before the start.
             CKvMsg* n = s.note(s.meas(), 960, 480, 64);
             NoteHead head;
             ASSERT_TRUE(n->GetNoteHead(head));
             head.length = 0x7FFFFFFF;
             n->SetNoteHead(head);
         },
         {"AddNoteOn(0,0,1,960,0,64,100,0)"}, {"AddNoteOff(0,0,1,1920,64,64)"}},
        {"silent velocity plays nothing", [](Score& s, auto&) { s.note(s.meas(), 0, 480, 64, 0); }, {}, {}},
        {"graces before an eighth take 30 ticks each",
         [](Score& s, auto&) {
             // The graces take their time from the note after them: they start at 0 and 30, and
             // the eighth starts at 60 but still ends at 240.
             s.note(s.meas(), 0, 0, 70, 90, 4, MsgFlag::Grace);
             s.note(s.meas(), 0, 0, 71, 90, 4, MsgFlag::Grace);
             s.note(s.meas(), 0, 240, 72, 100, 4);
         },
         {"AddNoteOn(0,0,1,0,0,70,90,30)", "AddNoteOn(0,0,1,30,0,71,90,30)", "AddNoteOn(0,0,1,60,0,72,100,0)"},
         {"AddNoteOff(0,0,1,30,70,64)", "AddNoteOff(0,0,1,60,71,64)", "AddNoteOff(0,0,1,240,72,64)"}},
        {"graces before a sixty-fourth drop",
         [](Score& s, auto&) {
             // The note lasts 30 ticks, as long as one grace before an eighth, so no time is taken
             // from it and it starts at 0.
             s.note(s.meas(), 0, 0, 70, 90, 4, MsgFlag::Grace);
             s.note(s.meas(), 0, 30, 72, 100, 7);
         },
         {"AddNoteOn(0,0,1,0,0,72,100,0)"}, {"AddNoteOff(0,0,1,30,72,64)"}},
        {"other voice silent under the voice option",
         [](Score& s, partivona::playback::ScoreSequencer& q) {
             q.options().voice = 1;
             // The note head still says voice 1, so this case shows that the filter goes by
             // m_nVoice.
             s.note(s.meas(), 0, 480, 60)->m_nVoice = 2;
             s.note(s.meas(), 480, 480, 61);
         },
         {"AddNoteOn(0,0,1,480,0,61,100,0)"}, {"AddNoteOff(0,0,1,960,61,64)"}},
        {"tablature staff is silent",
         [](Score& s, auto&) {
             s.staff().m_byStaffType = 5;
             s.note(s.meas(), 0, 480, 60);
         },
         {}, {}},
        {"a quarter at 480 in 3/4 beside 4/4 starts at 640",
         [](Score& s, auto&) {
             // The shorter measure is stretched to the 1920 ticks of its neighbour, a factor of
             // 1920 / 1440. The start 480 becomes 640 and the end 960 becomes 1280.
             s.meas(0, 1).m_nWholeCount = 3 * kQuarter;
             s.meas(0, 1).m_nBeats = 3;
             s.note(s.meas(0, 1), 480, 480, 60);
         },
         {"AddNoteOn(1,1,1,640,0,60,100,0)"}, {"AddNoteOff(1,1,1,1280,60,64)"}, 1, 2},
        {"a measure of length 0 sends nothing",
         [](Score& s, auto&) {
             // The note goes in while the measure still has its length, because Score::note
             // derives the horizontal position from it.
             s.note(s.meas(), 0, 480, 60);
             s.meas().m_nWholeCount = 0;
         },
         {}, {}},
    };
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Score, control and sequencer are new for each case, so an option such as voice cannot
        // leak into the next one. The sequencer is declared last and is therefore destroyed before
        // the score it is attached to.
        Score score(c.measures, c.staves);
        RecordingControl rec;
        partivona::playback::ScoreSequencer q;
        // This is not the fixture's sequencer, so dynamics must be turned off here as well to keep
        // the notes' own velocities.
        q.options().dynamics = false;
        c.build(score, q);
        q.Attach(&score.doc, &rec, 0);
        q.BuildSequence(1, 0);
        EXPECT_EQ(rec.with("AddNoteOn"), c.on);
        EXPECT_EQ(rec.with("AddNoteOff"), c.off);
    }
}

TEST_F(SequencerTest, OnlyAPickupMeasureIsShortenedToItsFilledTime) {
    Score score(2, 1);
    score.meas(0).m_wValue |= 1;  // pickup
    // Both measures are filled up to 480 of 1920 ticks, so the pickup bit is the one difference
    // that can explain the two lengths.
    score.note(score.meas(0), 0, 480, 60);
    score.note(score.meas(1), 0, 480, 60);
    run(score, 1);
    EXPECT_GE(control.indexOf("SetPlayTimeToMeas(1,480)"), 0);
    EXPECT_GE(control.indexOf("SetPlayTimeToMeas(2,1920)"), 0);
}

TEST_F(SequencerTest, TheEleventhGraceIsDropped) {
    Score score(1, 1);
    // Keys 40 to 50, at 30 ticks each. The first ten are kept, the last of them key 49 at 270, and
    // the note starts at 10 * 30 = 300; key 50 is lost.
    for (int i = 0; i < 11; ++i) score.note(score.meas(), 0, 0, static_cast<std::uint8_t>(40 + i), 90, 4, MsgFlag::Grace);
    score.note(score.meas(), 0, 960, 72, 100, 3);
    run(score, 1);
    const Calls on = control.with("AddNoteOn");
    ASSERT_EQ(on.size(), 11u);  // ten graces and the note
    EXPECT_EQ(on[9], "AddNoteOn(0,0,1,270,0,49,90,30)");
    EXPECT_EQ(on[10], "AddNoteOn(0,0,1,300,0,72,100,0)");
}

TEST_F(SequencerTest, TempoZeroPlaysAt120AndTheScoreIsLeftUnchanged) {
    Score score(2, 1);
    score.meas(0).m_nTempo = 0;
    score.meas(1).m_nTempo = 60;
    // Cleared after the edits above, so that a change seen at the end can come from the run alone.
    score.doc.m_bChanged = 0;
    run(score, 1);
    EXPECT_GE(control.indexOf("AddMidiMsg(0,0,0,0x107A120,0)"), 0);
    // 0x0F4240 is 1000000 microseconds per quarter.
    EXPECT_GE(control.indexOf("AddMidiMsg(0,2,0,0x10F4240,0)"), 0);  // 60 bpm in measure id 2
    EXPECT_EQ(score.meas(0).m_nTempo, 0);
    EXPECT_EQ(score.doc.m_bChanged, 0);
}

// A score with every kind of input the pass reads: ties, graces, lyrics, a chord symbol, tempo 0.
TEST_F(SequencerTest, PlayingAndExportingLeaveTheEngineStreamAndChangedFlag) {
    Score score(2, 2);
    CKvMsg* a = score.note(score.meas(0), 0, 480, 60, 100, 3, MsgFlag::TieStart);
    score.attach(*a, MsgKind::Tie);
    score.note(score.meas(0), 480, 480, 60, 100, 3, MsgFlag::TieEnd);
    score.note(score.meas(0, 1), 0, 0, 70, 90, 4, MsgFlag::Grace);
    score.note(score.meas(0, 1), 0, 240, 72, 100, 4);
    score.attach(*score.note(score.meas(1), 0, 960, 64), MsgKind::Text)->SetHead(2, reinterpret_cast<const std::uint8_t*>("la"));
    score.meas(1).m_nTempo = 0;
    // Makes this measure shorter than the one beside it, so the pass also has to stretch times
    // without writing them back.
    score.meas(1, 1).m_nWholeCount = 3 * kQuarter;
    platform::ByteWriter before;
    ASSERT_EQ(score.doc.Save(before), 1);
    // Cleared after the first Save, so that just the two runs lie between here and the check.
    score.doc.m_bChanged = 0;
    run(score, 1);
    run(score, 0);
    EXPECT_EQ(score.doc.m_bChanged, 0);
    platform::ByteWriter after;
    ASSERT_EQ(score.doc.Save(after), 1);
    EXPECT_EQ(before.buffer(), after.buffer());
}

// A staff sounds its notes moved by its transposition, the notes as written unchanged; other staves keep theirs.
TEST_F(SequencerTest, AStaffSoundsItsTransposition) {
    Score score(1, 2);
    score.note(score.meas(0, 0), 0, 480, 60);
    score.note(score.meas(0, 1), 0, 480, 60);
    score.staff(1).transposition_ = -14;
    run(score, 1);
    // 60 - 14 = 46. The list is compared in order, and the staff with index 1 is sent first.
    EXPECT_EQ(control.with("AddNoteOn"), (Calls{"AddNoteOn(1,1,1,0,0,46,100,0)", "AddNoteOn(0,0,1,0,0,60,100,0)"}));
    NoteHead head;
    ASSERT_TRUE(score.meas(0, 1).GetMsg(0)->GetNoteHead(head));
    EXPECT_EQ(head.key, 60);
}

TEST_F(SequencerTest, KeysPushedOutOfRangeAreNotPlayedNorAccompanied) {
    // Raises every staff by 60 semitones, which puts the two notes on either side of 127, the
    // highest MIDI key.
    struct Up : partivona::playback::PlaySeams {
        int StaffTransposition(const CKvStaff&, int) override { return 60; }
    } seams;
    Score score(1, 1);
    score.note(score.meas(), 0, 480, 60);   // 120: plays
    score.note(score.meas(), 480, 480, 70);  // 130: skipped
    seq.setSeams(&seams);
    run(score, 1);
    EXPECT_EQ(control.with("AddNoteOn"), (Calls{"AddNoteOn(0,0,1,0,0,120,100,0)"}));
    // The skipped note must not leave a note-off behind either.
    EXPECT_EQ(control.with("AddNoteOff"), (Calls{"AddNoteOff(0,0,1,480,120,64)"}));
}

TEST_F(SequencerTest, AGraceLeftOverOnOneStaffNeverSoundsOnAnother) {
    Score score(1, 2);
    // The staff with index 1 is sent before index 0, as the transposition test shows, so a grace
    // still waiting here would next meet the note below.
    score.note(score.meas(0, 1), 1800, 0, 70, 90, 4, MsgFlag::Grace);  // staff 2: no note after it
    score.note(score.meas(0, 0), 0, 480, 60, 100, 4);
    run(score, 1);
    EXPECT_EQ(control.with("AddNoteOn"), (Calls{"AddNoteOn(0,0,1,0,0,60,100,0)"}));
}

TEST_F(SequencerTest, MetronomeMarksTakeTheTempoOnlyWithTheirOption) {
    Score score(2, 1);
    score.meas(1).m_nTempo = 60;
    score.note(score.meas(0), 0, 480, 60);
    auto* mark = new CKvMsg(&score.meas(0));
    mark->m_nKind = MsgKind::Metronome;
    mark->m_nVoice = 1;
    score.meas(0).AddMsg(mark, 1, 1);
    run(score, 1);
    EXPECT_GE(control.indexOf("AddMidiMsg(0,2,0,0x10F4240,0)"), 0);  // the option is off: measure tempos
    control = RecordingControl{};
    seq.options().tempoFromMetronome = true;
    run(score, 1);
    // The second measure's own tempo of 60 must no longer be sent once the marks decide.
    EXPECT_LT(control.indexOf("AddMidiMsg(0,2,0,0x10F4240,0)"), 0);
}

TEST_F(SequencerTest, VolumesPanProgramsAndMutes) {
    Score score(1, 2);
    score.staff(0).m_abyVolume[0] = 100;
    score.staff(1).m_abyChannel[0] = 9;
    score.staff(1).m_abyVolume[0] = 127;
    score.staff(1).m_abyPlayFlag[0] = 0;
    score.staff(0).m_abyProgram[0] = 20;
    score.staff(1).m_abyProgram[0] = 0;
    run(score, 1);
    EXPECT_GE(control.indexOf("SetChannelVol(0,100)"), 0);
    // The channel volume is 100 although this staff's volume is 127; the staff's value goes into
    // the track volume below.
    EXPECT_GE(control.indexOf("SetChannelVol(9,100)"), 0);
    EXPECT_GE(control.indexOf("SetTrackVol(1,100)"), 0);
    // SetTrackVol counts tracks from 1, while SetMuteTrack below counts from 0.
    EXPECT_GE(control.indexOf("SetTrackVol(2,127)"), 0);
    EXPECT_GE(control.indexOf("AddMidiMsg(0,0,0,0x7F07B0,0)"), 0);
    // Staff programs count from 1 and MIDI programs from 0, so 20 is sent as 0x13, which is 19.
    EXPECT_GE(control.indexOf("AddMidiMsg(0,0,0,0x13C0,0)"), 0);  // program 20 queued
    EXPECT_EQ(control.with("AddMidiMsg(1,0,0,0x").size(), 2u);    // volume and pan, no program
    EXPECT_GE(control.indexOf("SetMuteTrack(0,0)"), 0);
    // A play flag of 0 on the staff becomes a mute of 1.
    EXPECT_GE(control.indexOf("SetMuteTrack(1,1)"), 0);
    control.calls.clear();
    // With the device closed nothing may be sent. Once it is open, the program goes straight out
    // rather than into a measure, and the staff with program 0 still sends none.
    control.open = false;
    seq.SendProgramChanges(1);
    EXPECT_TRUE(control.calls.empty());
    control.open = true;
    seq.SendProgramChanges(1);
    EXPECT_EQ(control.calls, (Calls{"DirectMidiOut(0,0x13C0,0,0)"}));
}

TEST_F(SequencerTest, NothingIsSentWithoutADocumentOrControl) {
    partivona::playback::ScoreSequencer q;
    // The first pass has neither document nor control, the second a document without a control.
    // Both must return without touching the null pointer.
    q.BuildSequence(1, 0);
    Score score(1, 1);
    q.Attach(&score.doc, nullptr, 0);
    q.BuildSequence(1, 0);
    q.SendProgramChanges(0);
    EXPECT_FALSE(q.playing());
}

TEST_F(SequencerTest, CountInSetsTheLeadInToTheStartMeasure) {
    Score score(2, 1, 3);
    // Counts from 1, so playing starts at the second measure.
    score.doc.m_nCurMeasNo = 2;
    run(score, 1, 1);
    EXPECT_GE(control.indexOf("EnableTickPlay(1)"), 0);
    // With a count-in the lead-in lasts a whole 3/4 measure, 3 * 480 ticks, instead of the usual
    // 120.
    EXPECT_GE(control.indexOf("SetPlayTimeToMeas(0,1440)"), 0);
    EXPECT_GE(control.indexOf("SetPakToMeas(0,3,4)"), 0);
    EXPECT_EQ(seq.PlayedMeasureCount(), 1);
    EXPECT_EQ(seq.PlayedMeasure(0), 2);
    // An index past the last played measure gives -1.
    EXPECT_EQ(seq.PlayedMeasure(1), -1);
}

}  // namespace
}  // namespace seqtest
