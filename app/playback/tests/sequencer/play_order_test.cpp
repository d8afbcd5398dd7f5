// The play order: small scores and the measures they play, and the state carried into a later start.
#include <functional>

#include "app/playback/tests/sequencer/sequencer_fixture.h"

namespace seqtest {
namespace {

using Calls = std::vector<std::string>;

void repeatStart(Score& s, short m) { s.meas(m).m_byLeftBar = 2; }
void repeatEnd(Score& s, short m) { s.meas(m).m_byRightBar = 2; }
// The mask has one bit for each pass, the lowest for the first: 1 is pass 1, 2 is pass 2, 3 is
// passes 1 and 2, and 4 is pass 3.
void ending(Score& s, short m, std::uint8_t mask) {
    s.meas(m).m_byEndingPart = EndingPart::Single;
    s.meas(m).m_byEndingNo = mask;
}
CKvMsg* symbolOnStaff(Score& s, short m, std::uint8_t kind, std::int16_t x, short staff = 0) {
    auto* msg = new CKvMsg(&s.meas(m, staff));
    msg->m_nKind = kind;
    msg->m_nVoice = 1;
    msg->m_nX = x;
    s.meas(m, staff).AddMsg(msg, 1, 1);
    return msg;
}
// The jump type goes into m_dwLinkID. The x matters as well: the default of 200 lies in the right
// half of the measure, while the cases use 0 or 10 for the left half, and some types act
// differently in each.
void jump(Score& s, short m, std::uint32_t type, std::int16_t x = 200) { symbolOnStaff(s, m, MsgKind::CodaSegno, x)->m_dwLinkID = type; }
void rest(Score& s, short m, std::uint16_t count) { symbolOnStaff(s, m, MsgKind::MultiMeasRest, 0)->m_wValue = count; }

struct OrderCase {
    const char* name;
    long measures;
    std::function<void(Score&)> build;
    std::vector<int> expected;  // measure numbers from 1
    int start = 0;              // the start measure option (1-based, 0 = first)
};

TEST_F(SequencerTest, PlayOrderFollowsRepeatsEndingsJumpsAndRests) {
    const std::vector<OrderCase> cases = {
        {"repeat start and end play twice", 4, [](Score& s) { repeatStart(s, 1); repeatEnd(s, 2); }, {1, 2, 3, 2, 3, 4}},
        {"an end without a start repeats from measure 1", 3, [](Score& s) { repeatEnd(s, 1); }, {1, 2, 1, 2, 3}},
        {"first and second endings", 5,
         [](Score& s) {
             // The first pass takes measure 3 and goes back at its repeat end. The second pass
             // skips it, since its mask lacks bit 1, and goes on with measure 4.
             repeatStart(s, 0);
             ending(s, 2, 1);
             repeatEnd(s, 2);
             ending(s, 3, 2);
         },
         {1, 2, 3, 1, 2, 4, 5}},
        {"an ending for passes 1 and 2 before a third plays three times", 4,
         [](Score& s) {
             repeatStart(s, 0);
             ending(s, 1, 3);
             repeatEnd(s, 1);
             ending(s, 2, 4);
         },
         {1, 2, 1, 2, 1, 3, 4}},
        {"type 2 without a sign returns to measure 1", 3, [](Score& s) { jump(s, 1, 2); }, {1, 2, 1, 2, 3}},
        {"type 2 after a sign returns to the sign", 4,
         [](Score& s) {
             // The return is taken once. When measure 3 comes round again, its jump is spent and
             // the order runs on to measure 4; otherwise the score would loop forever.
             jump(s, 1, 10, 0);
             jump(s, 2, 2);
         },
         {1, 2, 3, 2, 3, 4}},
        {"a sign in the right half marks the next measure", 4,
         [](Score& s) {
             jump(s, 0, 10, 200);
             jump(s, 2, 2);
         },
         {1, 2, 3, 2, 3, 4}},
        {"type 3 then 5 ends", 4,
         [](Score& s) {
             // Measure 2 is passed twice. Type 5 does nothing the first time, because no jump has
             // been made yet, and ends the order after the return from measure 4.
             jump(s, 1, 5);
             jump(s, 3, 3);
         },
         {1, 2, 3, 4, 1, 2}},
        {"type 4 then 5 ends", 5,
         [](Score& s) {
             jump(s, 1, 10, 0);
             jump(s, 2, 5);
             jump(s, 3, 4);
         },
         {1, 2, 3, 4, 2, 3}},
        {"type 5 alone is ignored", 3, [](Score& s) { jump(s, 1, 5); }, {1, 2, 3}},
        {"type 1 then 9 jumps to the next 8", 6,
         [](Score& s) {
             // Type 9 in measure 2 is passed over until the jump from measure 4 has been made.
             // After that it leads to the type 8 mark in measure 5, so measures 3 and 4 are left
             // out the second time.
             jump(s, 1, 9);
             jump(s, 3, 1);
             jump(s, 4, 8, 0);
         },
         {1, 2, 3, 4, 1, 2, 5, 6}},
        {"type 6 then 8 jumps to the next 8", 6,
         [](Score& s) {
             // Type 8 plays both parts here: the one in measure 2 is where the order leaves, and
             // the one in measure 5 is where it arrives.
             jump(s, 1, 8);
             jump(s, 3, 6);
             jump(s, 4, 8, 0);
         },
         {1, 2, 3, 4, 1, 2, 5, 6}},
        {"type 2 then 9 continues after a coda in the right half", 6,
         [](Score& s) {
             jump(s, 0, 10, 0);
             jump(s, 1, 9);
             jump(s, 2, 2);
             // At x 200 the mark belongs to the end of measure 4, so play continues with measure
             // 5.
             jump(s, 3, 8, 200);
         },
         {1, 2, 3, 1, 2, 5, 6}},
        {"type 7 in the right half keeps its entry", 5,
         [](Score& s) {
             jump(s, 1, 10, 0);
             // In the right half measure 4 is played before the return to measure 2. The next case
             // differs in the x alone: at 10 the return comes before measure 4, which is then
             // heard on the second pass only.
             jump(s, 3, 7, 200);
         },
         {1, 2, 3, 4, 2, 3, 4, 5}},
        {"type 7 in the left half withdraws its entry", 5,
         [](Score& s) {
             jump(s, 1, 10, 0);
             jump(s, 3, 7, 10);
         },
         {1, 2, 3, 2, 3, 4, 5}},
        {"without a jump a coda mark needs a repeat end passed", 5,
         [](Score& s) {
             jump(s, 1, 9);
             jump(s, 3, 8, 0);
         },
         {1, 2, 3, 4, 5}},
        {"a 4-measure rest plays four times", 3, [](Score& s) { rest(s, 1, 4); }, {1, 2, 2, 2, 2, 3}},
        {"a rest inside a repeat plays its count on each pass", 3,
         [](Score& s) {
             rest(s, 1, 2);
             repeatEnd(s, 1);
         },
         {1, 2, 2, 1, 2, 2, 3}},
        {"a start inside a repeat counts the passes from its start", 5,
         [](Score& s) {
             // The order begins at measure 2, and that shortened run counts as pass 1. It
             // therefore takes the first ending, goes back to measure 1, and then takes the second
             // ending.
             repeatStart(s, 0);
             ending(s, 2, 1);
             repeatEnd(s, 2);
             ending(s, 3, 2);
         },
         {2, 3, 1, 2, 4, 5}, 2},
        {"a repeat start inside a second ending terminates", 5,
         [](Score& s) {
             // Measure 3 is a second ending and also the start of a new repeat. It must play in
             // both inner passes, and the inner repeat must not bring the outer one back.
             repeatStart(s, 0);
             ending(s, 1, 1);
             repeatEnd(s, 1);
             ending(s, 2, 2);
             repeatStart(s, 2);
             repeatEnd(s, 3);
         },
         {1, 2, 1, 3, 4, 3, 4, 5}},
        {"an ending no pass reaches ends the order without a plain measure after it", 3,
         [](Score& s) {
             // The repeat makes two passes, but the ending in measure 3 asks for a third. With no
             // measure after it to go to, the order stops after three entries.
             repeatStart(s, 0);
             ending(s, 1, 1);
             repeatEnd(s, 1);
             ending(s, 2, 4);
         },
         {1, 2, 1}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Score score(c.measures, 1);
        c.build(score);
        score.doc.m_nCurMeasNo = c.start;
        RecordingControl rec;
        partivona::playback::ScoreSequencer q;
        q.Attach(&score.doc, &rec, 0);
        q.BuildSequence(0, 0);
        std::vector<int> got;
        // The play order holds measure indexes from 0, while the tables count from 1 as a printed
        // score does.
        for (std::int32_t m : q.playOrder()) got.push_back(m + 1);
        EXPECT_EQ(got, c.expected);
        // One entry per played measure (the withdrawn one is taken back).
        Calls entries;
        // The loop runs one past the last measure because the control gets one more id than there
        // are played measures. Only the number of calls is compared. The extra call is keyed to
        // the word "withdraws" in the case's name, so renaming that case changes the expected
        // count.
        for (std::size_t i = 0; i <= c.expected.size(); ++i) entries.push_back("SetNextPlayMeasID(0," + std::to_string(i) + ")");
        const Calls listed = rec.with("SetNextPlayMeasID(0,");
        EXPECT_EQ(listed.size(), entries.size() + (std::string(c.name).find("withdraws") != std::string::npos ? 1 : 0));
    }
}

TEST_F(SequencerTest, TypeSevenInTheLeftHalfWithdrawsItsEntryAtTheControl) {
    Score score(5, 1);
    jump(score, 1, 10, 0);
    jump(score, 3, 7, 10);
    run(score, 0);
    // The entry for measure 4 is announced under id 4, taken back, and id 4 is then given to the
    // measure played instead. The neighbours in the call list prove that order, which the play
    // order alone cannot show.
    const long withdrawn = control.indexOf("SetNextPlayMeasID(-1,1)");
    ASSERT_GE(withdrawn, 0);
    EXPECT_EQ(control.calls[static_cast<std::size_t>(withdrawn) - 1], "SetNextPlayMeasID(0,4)");
    EXPECT_EQ(control.calls[static_cast<std::size_t>(withdrawn) + 1], "SetNextPlayMeasID(0,4)");
}

TEST_F(SequencerTest, ARunawayStructureStopsAtTwentyTimesTheMeasureCount) {
    // A multi-measure rest whose count a file set to 60000.
    Score score(2, 1);
    // The count fits the unsigned 16-bit field, so it reaches the sequencer unchanged. The limit
    // is 20 * 2 = 40 entries, and the control sees 41 measures because of the closing one.
    rest(score, 0, 60000);
    run(score, 0);
    EXPECT_EQ(seq.playOrder().size(), 40u);
    EXPECT_EQ(control.with("OneMeasToScore").size(), 41u);
}

TEST_F(SequencerTest, TheOrderEndsAtTheLastSixteenBitMeasureId) {
    // 20000 measures repeated: the second pass is cut where the control's 16-bit measure ids end.
    Score score(20000, 1);
    // Two passes would need 40000 entries, far below twenty times the measure count, so it is the
    // id range that cuts the order here. The first pass fills 20000 entries and the second 12767,
    // which makes 12766 the last index.
    repeatEnd(score, 19999);
    run(score, 0);
    ASSERT_EQ(seq.playOrder().size(), 32767u);
    EXPECT_EQ(seq.playOrder().back(), 32767 - 20000 - 1);
    EXPECT_GE(control.indexOf("OneMeasToScore(32767)"), 0);
    // Id 32768 would wrap to -32768 in a signed 16-bit value, so that call must not appear.
    EXPECT_LT(control.indexOf("OneMeasToScore(-32768)"), 0);
}

// Start at measure 5: what stood before it is in force at its first note.
struct Ends : partivona::playback::PlaySeams {
    // Index 4 is measure 5, the one where play starts, so the hairpin from measure 4 is still open
    // at its first note.
    long endMeas = 4;
    short endX = 256;
    long MeasActedBy8va(CKvDoc&, CKvMsg&, short& x) override {
        x = endX;
        return endMeas;
    }
};

TEST_F(SequencerTest, AStartLaterInTheScoreCarriesTempoOctaveHairpinDynamicAndMessages) {
    Ends ends;
    Score score(5, 1);
    // The low four bits give channel 3, which is what the note and the program change must show;
    // the bits above must not reach either of them.
    score.staff().m_abyChannel[0] = 0x23;  // port bits above channel 3
    score.meas(0).m_nTempo = 60;
    symbolOnStaff(score, 1, MsgKind::Dynamic, 0)->m_wType = 2;                  // velocity 64
    CKvMsg* program = symbolOnStaff(score, 1, MsgKind::MidiShort, 100);
    // The message is stored for channel 0 and sent on the staff's channel, so the status 0xC0 goes
    // out as 0xC3. With program 5 in the next byte the packed value is 0x5C3.
    const std::uint8_t change[3] = {0xC0, 5, 0};
    program->SetHead(3, change);
    const std::uint8_t volume[3] = {0xB0, 7, 90};
    symbolOnStaff(score, 1, MsgKind::MidiShort, 120)->SetHead(3, volume);       // Control Change 7 stays behind
    symbolOnStaff(score, 2, MsgKind::OctaveLine, 0)->m_wType = 1;               // length 0: to the end of the staff
    symbolOnStaff(score, 3, MsgKind::Hairpin, 0)->m_wValue = 100;               // crescendo to the end of measure 5
    score.note(score.meas(4), 0, 480, 60);
    score.doc.m_nCurMeasNo = 5;
    seq.setSeams(&ends);
    seq.options().dynamics = true;
    run(score, 1);
    // The earlier measures are read for their state but do not enter the play order, which holds
    // index 4 alone.
    EXPECT_EQ(seq.playOrder(), (std::vector<std::int32_t>{4}));
    EXPECT_GE(control.indexOf("AddMidiMsg(0,0,0,0x10F4240,0)"), 0);  // 60 bpm from measure 1
    EXPECT_GE(control.indexOf("AddMidiMsg(0,0,1,0x5C3,0)"), 0);      // the program change at id 0, time 1
    EXPECT_TRUE(control.with("AddMidiMsg(0,0,1,0x5AB").empty());
    // Four quarters of crescendo at 3 a quarter from 64; an octave up.
    EXPECT_EQ(control.with("AddNoteOn"), (Calls{"AddNoteOn(0,3,1,0,0,72,76,0)"}));
}

TEST_F(SequencerTest, AStartMeasureWithItsOwnTempoKeepsIt) {
    Score score(3, 1);
    score.meas(0).m_nTempo = 60;
    score.meas(2).m_nTempo = 150;
    score.doc.m_nCurMeasNo = 3;
    run(score, 1);
    // 60000000 / 150 = 400000 microseconds, or 0x61A80. The 60 bpm of measure 1 must not be sent
    // as the initial tempo, since the start measure's own tempo takes precedence over a carried
    // one.
    EXPECT_GE(control.indexOf("AddMidiMsg(0,0,0,0x1061A80,0)"), 0);  // 400000: 150 bpm
    EXPECT_LT(control.indexOf("AddMidiMsg(0,0,0,0x10F4240,0)"), 0);
}

}  // namespace
}  // namespace seqtest
