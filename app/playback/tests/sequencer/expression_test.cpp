// Expression in playback, a table per handler group (480 ticks per quarter, 4/4, 120 bpm).
#include <functional>

#include "app/playback/tests/sequencer/sequencer_fixture.h"

namespace seqtest {
namespace {

using Calls = std::vector<std::string>;
using partivona::playback::MetronomeValues;
using partivona::playback::ScoreSequencer;

// Puts a new symbol in voice 1 of measure m, counted from 0, and returns it so that a case can
// still set fields such as m_wValue. The pointer comes from a plain new and goes to AddMsg; the
// tests do not delete it.
CKvMsg* symbol(Score& s, short m, std::uint8_t kind, std::int16_t x, std::uint16_t type = 0) {
    auto* msg = new CKvMsg(&s.meas(m));
    msg->m_nKind = kind;
    msg->m_nVoice = 1;
    msg->m_nX = x;
    msg->m_wType = type;
    s.meas(m).AddMsg(msg, 1, 1);
    return msg;
}
// Unlike symbol(), this hangs the mark on a note through attach(), and m_wType holds the subtype
// that picks the articulation, trill, ornament or fermata.
CKvMsg* mark(Score& s, CKvMsg& note, std::uint16_t subtype) {
    CKvMsg* m = s.attach(note, MsgKind::Mark);
    m->m_wType = subtype;
    return m;
}
// Builds the text the recording control keeps for a tempo event, so it must match that format
// exactly. The low 24 bits hold the microseconds per quarter and bit 24 is set on top: 1000000 is
// 0xF4240 and becomes 0x10F4240. The id is 0 for the initial state and counts the played measures
// from 1; the time is in ticks within that measure.
std::string tempo(std::int32_t id, std::int32_t time, std::int32_t micros) {
    return "AddMidiMsg(0," + std::to_string(id) + "," + std::to_string(time) + "," + RecordingControl::hex(micros | 0x01000000) + ",0)";
}

// The model seams: the far end of lines and hairpins, and the metronome mark's values.
struct Model : partivona::playback::PlaySeams {
    // The end measure is an index from 0, like the argument of Score::meas(), so endMeas = 1 ends
    // a line in the second measure.
    long endMeas = -1;
    short endX = 0;
    MetronomeValues metronome;
    // The end comes back in two parts, the measure as the result and the x through the reference.
    // Neither depends on the symbol passed in, so one case can describe one end.
    long MeasActedBy8va(CKvDoc&, CKvMsg&, short& x) override {
        x = endX;
        return endMeas;
    }
    MetronomeValues Metronome(const CKvMsg&) override { return metronome; }
};

// One row of a table. The build function fills the score, the options and the model before the
// sequencer is attached. Both call lists are compared whole and in order, so an extra or reordered
// note fails the case.
struct Case {
    const char* name;
    std::function<void(Score&, ScoreSequencer&, Model&)> build;
    Calls on;
    Calls off{};  // empty: not checked
    long measures = 1;
};

// Each case gets its own score, recorder, sequencer and model, so options and running state cannot
// leak from one row to the next. The model is declared outside the sequencer's ownership and
// handed over by pointer, so it has to live until BuildSequence returns.
void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Score score(c.measures, 1);
        RecordingControl rec;
        ScoreSequencer q;
        Model model;
        q.setSeams(&model);
        // The build function must run before Attach and BuildSequence, since it sets the notes and
        // options that the sequence is made from.
        c.build(score, q, model);
        q.Attach(&score.doc, &rec, 0);
        q.BuildSequence(1, 0);
        EXPECT_EQ(rec.with("AddNoteOn"), c.on);
        if (!c.off.empty()) {
            EXPECT_EQ(rec.with("AddNoteOff"), c.off);
        }
    }
}

TEST(Expression, DynamicsAndHairpinsSetTheVelocity) {
    runCases({
        {"a staff without a dynamic plays at level 5",
         [](Score& s, auto&, auto&) { s.note(s.meas(), 0, 480, 60); },
         {"AddNoteOn(0,0,1,0,0,60,96,0)"}},
        {"dynamics off: the note's own velocity",
         [](Score& s, ScoreSequencer& q, auto&) {
             // With the option off the dynamic below has no effect, and the note keeps its own
             // velocity of 100. Many later cases switch it off for the same reason: their expected
             // velocities then stay plain.
             q.options().dynamics = false;
             symbol(s, 0, MsgKind::Dynamic, 0, 1);
             s.note(s.meas(), 0, 480, 60);
         },
         {"AddNoteOn(0,0,1,0,0,60,100,0)"}},
        {"levels above 8 are ignored",
         [](Score& s, auto&, auto&) {
             // Level 2 gives velocity 64. The 12 that follows it is above the highest level, so
             // the note at 480 still plays at 64 and not at a default.
             symbol(s, 0, MsgKind::Dynamic, 0, 2);
             symbol(s, 0, MsgKind::Dynamic, 10, 12);
             s.note(s.meas(), 480, 480, 60);
         },
         {"AddNoteOn(0,0,1,480,0,60,64,0)"}},
        {"level 4 to 6 over two quarters rises 13 a quarter",
         [](Score& s, auto&, Model& m) {
             // The hairpin ends in the second measure at x 64, left of the closing dynamic at x
             // 128. Level 4 is 84 and level 6 is 110, so the rise is 26 over two quarters: 84,
             // then 84 + 13 = 97, then 110.
             m.endMeas = 1;
             m.endX = 64;
             symbol(s, 0, MsgKind::Dynamic, 0, 4);
             // An x of 2 puts the note right of the dynamic at x 0, so that the dynamic is already
             // in force when the note is reached.
             s.note(s.meas(0), 0, 480, 59)->m_nX = 2;
             symbol(s, 1, MsgKind::Hairpin, 0)->m_wValue = 200;
             s.note(s.meas(1), 0, 480, 60);
             s.note(s.meas(1), 480, 480, 62);
             symbol(s, 1, MsgKind::Dynamic, 128, 6);
             s.note(s.meas(1), 960, 480, 64);
         },
         {"AddNoteOn(0,0,1,0,0,59,84,0)", "AddNoteOn(0,0,2,0,0,60,84,0)", "AddNoteOn(0,0,2,480,0,62,97,0)",
          "AddNoteOn(0,0,2,960,0,64,110,0)"},
         {},
         2},
        {"a decrescendo without a closing dynamic falls 3 a quarter to its measure's end",
         [](Score& s, auto&, auto&) {
             symbol(s, 0, MsgKind::Dynamic, 0, 6);
             // The sign of the 16-bit value gives the direction. The field is unsigned, so -200 is
             // stored as 65336 and the cast makes that conversion explicit.
             symbol(s, 0, MsgKind::Hairpin, 0)->m_wValue = static_cast<std::uint16_t>(-200);
             s.note(s.meas(0), 0, 480, 60)->m_nX = 2;
             // Two quarters after the start of the hairpin the velocity is 110 - 2 * 3 = 104. The
             // first note of the next measure is expected at 104 as well: the last velocity
             // reached stays in force.
             s.note(s.meas(0), 960, 480, 62);
             s.note(s.meas(1), 0, 480, 64);
         },
         {"AddNoteOn(0,0,1,0,0,60,110,0)", "AddNoteOn(0,0,1,960,0,62,104,0)", "AddNoteOn(0,0,2,0,0,64,104,0)"},
         {},
         2},
    });
}

TEST(Expression, ArticulationsChangeVelocityAndLengthOnlyWithTheirFlag) {
    runCases({
        {"flag clear changes nothing",
         [](Score& s, ScoreSequencer& q, auto&) {
             q.options().dynamics = false;
             // The mark is the same as in the next case, so the pair shows that the flag alone
             // decides: here velocity 100 and the note-off at 480, there 110 and 456.
             q.options().articulations = false;
             mark(s, *s.note(s.meas(), 0, 480, 60), 5);
         },
         {"AddNoteOn(0,0,1,0,0,60,100,0)"}, {"AddNoteOff(0,0,1,480,60,64)"}},
        {"subtype 5: velocity + V1, length P1 of the undotted value",
         [](Score& s, ScoreSequencer& q, auto&) {
             q.options().dynamics = false;
             // Velocity is 100 + 10 = 110. The note-off at 456 is 95 percent of the 480 ticks.
             q.options().velocityUp1 = 10;
             mark(s, *s.note(s.meas(), 0, 480, 60), 5);
         },
         {"AddNoteOn(0,0,1,0,0,60,110,0)"}, {"AddNoteOff(0,0,1,456,60,64)"}},
        {"increases add up, the last percentage wins, at most 127",
         [](Score& s, ScoreSequencer& q, auto&) {
             q.options().dynamics = false;
             CKvMsg* n = s.note(s.meas(), 0, 480, 60);
             // The order of the three marks matters. Subtype 21 replaces the percentage of subtype
             // 7, and subtype 1 brings none of its own, so the length stays at half of 480, which
             // is 240. The velocity increases are summed and the result is held at 127, the
             // highest MIDI velocity.
             mark(s, *n, 7);   // V2, P1
             mark(s, *n, 21);  // P3
             mark(s, *n, 1);   // V1
         },
         {"AddNoteOn(0,0,1,0,0,60,127,0)"}, {"AddNoteOff(0,0,1,240,60,64)"}},
        {"the next note at another x is not marked",
         [](Score& s, ScoreSequencer& q, auto&) {
             q.options().dynamics = false;
             // The mark raises its own note to 120, while the note at 480 has to stay at 100. This
             // guards against a mark's effect remaining in force after its note.
             mark(s, *s.note(s.meas(), 0, 480, 60), 13);
             s.note(s.meas(), 480, 480, 62);
         },
         {"AddNoteOn(0,0,1,0,0,60,120,0)", "AddNoteOn(0,0,1,480,0,62,100,0)"}},
    });
}

TEST(Expression, TrillsAlternationsOrnamentsAndRolls) {
    runCases({
        {"a trill on a quarter E in D major: eight 60-tick notes E and F sharp",
         [](Score& s, ScoreSequencer& q, auto&) {
             q.options().dynamics = false;
             // Two sharps make the scale step above E an F sharp, key 66. Without the signature it
             // would be F, key 65, as the ornament 31 case below shows. The 480 ticks split into
             // 480 / 60 = 8 notes.
             s.meas().m_byKeyType = 1;
             s.meas().m_byKeyCount = 2;
             mark(s, *s.note(s.meas(), 0, 480, 64), 25);
         },
         {"AddNoteOn(0,0,1,0,0,64,100,0)", "AddNoteOn(0,0,1,60,0,66,100,0)", "AddNoteOn(0,0,1,120,0,64,100,0)",
          "AddNoteOn(0,0,1,180,0,66,100,0)", "AddNoteOn(0,0,1,240,0,64,100,0)", "AddNoteOn(0,0,1,300,0,66,100,0)",
          "AddNoteOn(0,0,1,360,0,64,100,0)", "AddNoteOn(0,0,1,420,0,66,100,0)"},
         {"AddNoteOff(0,0,1,60,64,64)", "AddNoteOff(0,0,1,120,66,64)", "AddNoteOff(0,0,1,180,64,64)",
          "AddNoteOff(0,0,1,240,66,64)", "AddNoteOff(0,0,1,300,64,64)", "AddNoteOff(0,0,1,360,66,64)",
          "AddNoteOff(0,0,1,420,64,64)", "AddNoteOff(0,0,1,480,66,64)"}},
        {"on the drum channel a trill repeats its key",
         [](Score& s, ScoreSequencer& q, auto&) {
             q.options().dynamics = false;
             // Channel 9, counted from 0, is the General MIDI drum channel. A key there selects an
             // instrument, so a step up would sound a different drum; the trill becomes a roll of
             // 240 / 60 = 4 strokes on key 38.
             s.staff().m_abyChannel[0] = 9;
             mark(s, *s.note(s.meas(), 0, 240, 38, 100, 4), 25);
         },
         {"AddNoteOn(0,9,1,0,0,38,100,0)", "AddNoteOn(0,9,1,60,0,38,100,0)", "AddNoteOn(0,9,1,120,0,38,100,0)",
          "AddNoteOn(0,9,1,180,0,38,100,0)"}},
        {"subtype 27 a semitone wider, after a free alternation sign of sixteenths",
         [](Score& s, ScoreSequencer& q, auto&) {
             q.options().dynamics = false;
             // The interval found for this trill stays in the sequencer's state, and the sign
             // further on uses it: the D at 960 alternates with 62 + 3 = 65.
             mark(s, *s.note(s.meas(), 0, 480, 60), 27);  // C major: up 2, wider 3
             // This sign stands free in the measure and not on a note, so it acts on the next
             // note, at 960. Its steps are 120 ticks, half the speed of the trill: 960, 1080, 1200
             // and 1320.
             symbol(s, 0, MsgKind::Slide2, 128);
             s.note(s.meas(), 960, 480, 62);
         },
         {"AddNoteOn(0,0,1,0,0,60,100,0)", "AddNoteOn(0,0,1,60,0,63,100,0)", "AddNoteOn(0,0,1,120,0,60,100,0)",
          "AddNoteOn(0,0,1,180,0,63,100,0)", "AddNoteOn(0,0,1,240,0,60,100,0)", "AddNoteOn(0,0,1,300,0,63,100,0)",
          "AddNoteOn(0,0,1,360,0,60,100,0)", "AddNoteOn(0,0,1,420,0,63,100,0)", "AddNoteOn(0,0,1,960,0,62,100,0)",
          "AddNoteOn(0,0,1,1080,0,65,100,0)", "AddNoteOn(0,0,1,1200,0,62,100,0)", "AddNoteOn(0,0,1,1320,0,65,100,0)"}},
        {"an alternation sign on a note alternates sixteenths with the trill's interval",
         [](Score& s, ScoreSequencer& q, auto&) {
             q.options().dynamics = false;
             CKvMsg* n = s.note(s.meas(), 0, 480, 60);
             // No trill comes before this sign, so the interval is still 0 and the four sixteenths
             // all repeat key 60.
             CKvMsg* sign = s.attach(*n, MsgKind::Slide2);
             sign->m_nX = 0;
         },
         {"AddNoteOn(0,0,1,0,0,60,100,0)", "AddNoteOn(0,0,1,120,0,60,100,0)", "AddNoteOn(0,0,1,240,0,60,100,0)",
          "AddNoteOn(0,0,1,360,0,60,100,0)"}},
        {"a trilled note of no notated length sounds as written",
         [](Score& s, ScoreSequencer& q, auto&) {
             q.options().dynamics = false;
             CKvMsg* n = s.note(s.meas(), 0, 480, 60);
             // A trill takes its length from this field. With 0 there is nothing to divide into
             // sub-notes, so the note must fall back to one plain note of 480 ticks instead of
             // vanishing.
             n->m_wPlayTime = 0;
             mark(s, *n, 25);
         },
         {"AddNoteOn(0,0,1,0,0,60,100,0)"}, {"AddNoteOff(0,0,1,480,60,64)"}},
        {"ornament 33 at L 480",
         [](Score& s, ScoreSequencer& q, auto&) {
             q.options().dynamics = false;
             // The first two notes take 60 ticks each and the last holds the remaining 360, so the
             // ornament ends exactly where the written note does.
             mark(s, *s.note(s.meas(), 0, 480, 60), 33);
         },
         {"AddNoteOn(0,0,1,0,0,60,100,0)", "AddNoteOn(0,0,1,60,0,62,100,0)", "AddNoteOn(0,0,1,120,0,60,100,0)"},
         {"AddNoteOff(0,0,1,60,60,64)", "AddNoteOff(0,0,1,120,62,64)", "AddNoteOff(0,0,1,480,60,64)"}},
        {"ornament 31 on E: upper F, E, lower D, E",
         [](Score& s, ScoreSequencer& q, auto&) {
             q.options().dynamics = false;
             // With no key signature the neighbours of E are F, one semitone up, and D, two
             // semitones down, so the steps follow the scale and not a fixed interval. The notes
             // start 40 ticks apart.
             mark(s, *s.note(s.meas(), 0, 480, 64), 31);
         },
         {"AddNoteOn(0,0,1,0,0,65,100,0)", "AddNoteOn(0,0,1,40,0,64,100,0)", "AddNoteOn(0,0,1,80,0,62,100,0)",
          "AddNoteOn(0,0,1,120,0,64,100,0)"}},
        {"a rolled chord steps 30 and shortens each note by its offset",
         [](Score& s, ScoreSequencer& q, auto&) {
             q.options().dynamics = false;
             symbol(s, 0, MsgKind::RolledChord, 0, 0);
             // The three notes start at 0, 30 and 60, and all of them end at 450, so they last
             // 450, 420 and 390 ticks. The common end lies before the next note at 480.
             for (const std::uint8_t key : {std::uint8_t{60}, std::uint8_t{64}, std::uint8_t{67}}) {
                 CKvMsg* n = s.note(s.meas(), 0, 480, key);
                 n->m_nX = 2;
                 // The y values are 40, 36 and 33, so the lowest key has the largest y. The roll
                 // order comes from this position on the staff.
                 n->m_nY = static_cast<std::int16_t>(100 - key);  // played from the lowest note up
             }
             // A single note after the chord shows that the roll ends with it: it starts at 480
             // without an offset and keeps its full length.
             s.note(s.meas(), 480, 480, 72);
         },
         {"AddNoteOn(0,0,1,0,0,60,100,0)", "AddNoteOn(0,0,1,30,0,64,100,0)", "AddNoteOn(0,0,1,60,0,67,100,0)",
          "AddNoteOn(0,0,1,480,0,72,100,0)"},
         {"AddNoteOff(0,0,1,450,60,64)", "AddNoteOff(0,0,1,450,64,64)", "AddNoteOff(0,0,1,450,67,64)",
          "AddNoteOff(0,0,1,960,72,64)"}},
    });
}

TEST(Expression, OctaveLinesAndMeasureRepeats) {
    runCases({
        {"type 1 raises the notes up to its end x in its end measure",
         [](Score& s, ScoreSequencer& q, Model& m) {
             q.options().dynamics = false;
             // The end measure is index 1 with x 128, so the first note of the second measure is
             // still raised by 12, from 60 to 72, while the one at 1440 and the whole third
             // measure are back at 60.
             m.endMeas = 1;
             m.endX = 128;
             // The nonzero length makes the sequencer ask the model for the end of the line. The
             // next case leaves it at 0, and the line then runs on to the end of the staff.
             symbol(s, 0, MsgKind::OctaveLine, 0, 1)->m_wValue = 300;
             s.note(s.meas(0), 0, 480, 60)->m_nX = 2;
             s.note(s.meas(1), 0, 480, 60);
             s.note(s.meas(1), 1440, 480, 60);
             s.note(s.meas(2), 0, 480, 60);
         },
         {"AddNoteOn(0,0,1,0,0,72,100,0)", "AddNoteOn(0,0,2,0,0,72,100,0)", "AddNoteOn(0,0,2,1440,0,60,100,0)",
          "AddNoteOn(0,0,3,0,0,60,100,0)"},
         {},
         3},
        {"another type lowers to the end of the staff when its length is 0",
         [](Score& s, ScoreSequencer& q, auto&) {
             q.options().dynamics = false;
             symbol(s, 0, MsgKind::OctaveLine, 0, 2);
             s.note(s.meas(1), 1440, 480, 60);
         },
         {"AddNoteOn(0,0,2,1440,0,48,100,0)"},
         {},
         2},
        {"not on the drum channel",
         [](Score& s, ScoreSequencer& q, auto&) {
             q.options().dynamics = false;
             // As with the trill, a shift of 12 keys on the drum channel would pick another
             // instrument, so key 38 must come through unchanged.
             s.staff().m_abyChannel[0] = 9;
             symbol(s, 0, MsgKind::OctaveLine, 0, 1);
             s.note(s.meas(0), 480, 480, 38);
         },
         {"AddNoteOn(0,9,1,480,0,38,100,0)"}},
        {"a one-measure repeat plays the measure before",
         [](Score& s, ScoreSequencer& q, auto&) {
             q.options().dynamics = false;
             s.note(s.meas(0), 480, 480, 60);
             // The second measure has no notes of its own. The copied note keeps its time of 480
             // but is sent under measure id 2.
             symbol(s, 1, MsgKind::MeasRepeat, 0, 1);
         },
         {"AddNoteOn(0,0,1,480,0,60,100,0)", "AddNoteOn(0,0,2,480,0,60,100,0)"},
         {},
         2},
        {"a two-measure repeat plays the two measures before it",
         [](Score& s, ScoreSequencer& q, auto&) {
             q.options().dynamics = false;
             s.note(s.meas(0), 0, 480, 60);
             s.note(s.meas(1), 0, 480, 62);
             // The sign stands in the third measure, yet it also covers the fourth, which is left
             // empty here: ids 3 and 4 repeat the notes of ids 1 and 2.
             symbol(s, 2, MsgKind::MeasRepeat, 0, 3);
         },
         {"AddNoteOn(0,0,1,0,0,60,100,0)", "AddNoteOn(0,0,2,0,0,62,100,0)", "AddNoteOn(0,0,3,0,0,60,100,0)",
          "AddNoteOn(0,0,4,0,0,62,100,0)"},
         {},
         4},
    });
}

TEST(Expression, TwoNoteTremolosAlternateThroughTheQueue) {
    Score score(1, 1);
    CKvMsg* a = score.note(score.meas(), 0, 960, 60, 100, 2, MsgFlag::TremoloStart);
    CKvMsg* b = score.note(score.meas(), 960, 960, 64, 100, 2, MsgFlag::TremoloEnd);
    auto* tremolo = new CKvMsg(&score.meas());
    tremolo->m_nKind = MsgKind::Tremolo;
    tremolo->m_nVoice = 1;
    tremolo->m_wStyle = 1;  // one stroke on half notes: eighths
    // The two x values tie the sign to its notes, so they are copied from the notes and not
    // written as numbers.
    tremolo->m_nX = a->m_nX;
    tremolo->m_nX2 = b->m_nX;
    score.meas().AddMsg(tremolo, 1, 1);
    RecordingControl rec;
    ScoreSequencer q;
    q.options().dynamics = false;
    q.Attach(&score.doc, &rec, 0);
    q.BuildSequence(1, 0);
    // The sub-notes go out as raw MIDI messages, so a note-on call here would mean that a written
    // half note sounds as well.
    EXPECT_TRUE(rec.with("AddNoteOn").empty());
    Calls ons;
    // In a packed message the status is the lowest byte, then the key, then the velocity: 0x643C90
    // is a note-on for key 60 at velocity 100. Note-offs carry velocity 64, which is 0x40, so the
    // filter leaves them out.
    for (const std::string& c : rec.with("AddMidiMsg(0,1,"))
        if (c.find(",0x64") != std::string::npos) ons.push_back(c);  // velocity 100
    // The first note at 0, 2s, 4s, ...; the second at s, 3s, 5s, ... (s = 240).
    EXPECT_EQ(ons, (Calls{"AddMidiMsg(0,1,0,0x643C90,0)", "AddMidiMsg(0,1,480,0x643C90,0)", "AddMidiMsg(0,1,960,0x643C90,0)",
                          "AddMidiMsg(0,1,1440,0x643C90,0)", "AddMidiMsg(0,1,240,0x644090,0)", "AddMidiMsg(0,1,720,0x644090,0)",
                          "AddMidiMsg(0,1,1200,0x644090,0)", "AddMidiMsg(0,1,1680,0x644090,0)"}));
    // Each sub-note lasts one step; the last note-off falls on the measure's end and is sent with it.
    EXPECT_GE(rec.indexOf("AddMidiMsg(0,1,1920,0x404080,0)"), 0);
    // Everything else sent in the measure must be the eight note-offs, one for each sub-note, so a
    // stuck or doubled note changes the count.
    EXPECT_EQ(rec.with("AddMidiMsg(0,1,").size() - ons.size(), 8u);
}

TEST(Expression, FermatasAndMetronomeMarksSetTheTempo) {
    {
        SCOPED_TRACE("a fermata on the last note doubles the tempo at it and restores it at the next measure");
        Score score(2, 1);
        score.note(score.meas(0), 0, 480, 60);
        mark(score, *score.note(score.meas(0), 1440, 480, 62), 29);
        score.note(score.meas(1), 0, 480, 64);
        RecordingControl rec;
        ScoreSequencer q;
        q.Attach(&score.doc, &rec, 0);
        q.BuildSequence(1, 0);
        // At 120 bpm a quarter lasts 500000 microseconds. The fermata doubles that to 1000000,
        // which is half the speed, from the tick of its note.
        EXPECT_GE(rec.indexOf(tempo(1, 1440, 1000000)), 0);
        EXPECT_GE(rec.indexOf(tempo(2, 0, 500000)), 0);
    }
    {
        SCOPED_TRACE("a fermata's tempo comes back at the first note right of it");
        Score score(1, 1);
        mark(score, *score.note(score.meas(0), 0, 480, 60), 30);
        score.note(score.meas(0), 960, 480, 62);
        RecordingControl rec;
        ScoreSequencer q;
        q.Attach(&score.doc, &rec, 0);
        q.BuildSequence(1, 0);
        EXPECT_GE(rec.indexOf(tempo(1, 0, 1000000)), 0);
        EXPECT_GE(rec.indexOf(tempo(1, 960, 500000)), 0);
    }
    {
        SCOPED_TRACE("a fermata at 4 bpm stays within the 24 bits of a tempo event");
        Score score(1, 1);
        // Doubled, this would be 30000000, more than the 16777215 that fit in 24 bits. Without the
        // limit the value would run into the bits above and spoil the message, so 0xFFFFFF is
        // expected.
        score.meas(0).m_nTempo = 4;  // 15000000 microseconds a quarter
        mark(score, *score.note(score.meas(0), 0, 480, 60), 29);
        RecordingControl rec;
        ScoreSequencer q;
        q.Attach(&score.doc, &rec, 0);
        q.BuildSequence(1, 0);
        EXPECT_GE(rec.indexOf(tempo(1, 0, 0xFFFFFF)), 0);
    }
    struct MetronomeCase {
        const char* name;
        MetronomeValues values;
        Calls tempos;  // tempo events after the initial one
    };
    // The first number of the values selects the kind: 1 percentage, 2 ramp, 3 absolute. A
    // percentage multiplies the microseconds, 500000 * 200 / 100 = 1000000, while the ramp's 50
    // divides them. Over 1920 ticks the ramp therefore adds 125000 a quarter, and its last value
    // falls on the start of the second measure.
    const std::vector<MetronomeCase> cases = {
        {"ramp 50 % doubles the microseconds linearly", {2, 0, 50, 1920},
         {tempo(1, 480, 625000), tempo(1, 960, 750000), tempo(1, 1440, 875000), tempo(2, 0, 1000000)}},
        {"absolute", {3, 400000, 100, 0}, {tempo(1, 0, 400000)}},
        {"absolute 1 is ignored", {3, 1, 100, 0}, {}},
        {"percentage", {1, 0, 200, 0}, {tempo(1, 0, 1000000)}},
        {"percentage 0 is ignored", {1, 0, 0, 0}, {}},
        {"a ramp of length 0 is ignored", {2, 0, 50, 0}, {}},
    };
    for (const MetronomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Score score(2, 1);
        for (short i = 0; i < 4; ++i) score.note(score.meas(0), static_cast<std::int16_t>(i * 480), 480, 60);
        score.note(score.meas(1), 0, 480, 60);
        symbol(score, 0, MsgKind::Metronome, 0);
        Model model;
        model.metronome = c.values;
        RecordingControl rec;
        ScoreSequencer q;
        q.setSeams(&model);
        q.options().tempoFromMetronome = true;
        q.Attach(&score.doc, &rec, 0);
        q.BuildSequence(1, 0);
        // Bit 24 makes the text of each tempo event start with 0x1, which is how they are picked
        // out. Id 0 is skipped because it holds the initial tempo. Ignored marks must leave the
        // list empty.
        Calls tempos;
        for (const std::string& call : rec.with("AddMidiMsg(0,"))
            if (call.find(",0x1") != std::string::npos && call.rfind("AddMidiMsg(0,0,", 0) != 0) tempos.push_back(call);
        EXPECT_EQ(tempos, c.tempos);
    }
}

// The marks as the score model keeps them: an absolute tempo in the stem field, or a relative change in the
// body's 16-bit slot (the percentage in bits 0-9, a ramp's length in quarter notes in bits 10-15).
TEST(Expression, MetronomeMarksPlayTheTempoChangeTheyHold) {
    struct MarkCase {
        const char* name;
        std::uint32_t slot;
        std::int32_t stem;
        Calls tempos;  // tempo events after the initial one
    };
    // The ramp's slot is 50 + 4 * 1024 = 4146, as the shift binds tighter than the or. Its four
    // quarters are 1920 ticks, so the expected tempos equal those of the ramp in the test above.
    const std::vector<MarkCase> cases = {
        {"absolute", 0, 400000, {tempo(1, 0, 400000)}},
        {"percentage 200", 200, 0, {tempo(1, 0, 1000000)}},
        {"percentage 50", 50, 0, {tempo(1, 0, 250000)}},
        {"ramp to 50 % over four quarters", 50 | 4 << 10, 0,
         {tempo(1, 480, 625000), tempo(1, 960, 750000), tempo(1, 1440, 875000), tempo(2, 0, 1000000)}},
        {"an absolute tempo of 0, as older playback reads a relative mark, sets nothing", 0, 0, {}},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        Score score(2, 1);
        for (short i = 0; i < 4; ++i) score.note(score.meas(0), static_cast<std::int16_t>(i * 480), 480, 60);
        score.note(score.meas(1), 0, 480, 60);
        CKvMsg* mark = symbol(score, 0, MsgKind::Metronome, 0);
        mark->m_dwReserved = c.slot;
        mark->m_nStem = c.stem;
        // No seams are set here, unlike the test before, so the values have to be read from the
        // mark's own fields.
        RecordingControl rec;
        ScoreSequencer q;
        q.options().tempoFromMetronome = true;
        q.Attach(&score.doc, &rec, 0);
        q.BuildSequence(1, 0);
        Calls tempos;
        for (const std::string& call : rec.with("AddMidiMsg(0,"))
            if (call.find(",0x1") != std::string::npos && call.rfind("AddMidiMsg(0,0,", 0) != 0) tempos.push_back(call);
        EXPECT_EQ(tempos, c.tempos);
    }
}

}  // namespace
}  // namespace seqtest
