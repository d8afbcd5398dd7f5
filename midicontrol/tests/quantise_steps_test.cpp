/*
 * Calls the single steps of the conversion directly, on a few notes each, so that a failure points
 * to one step. Events become notes, a pass carries the measure map, the grid step in ticks and the
 * triplet flag, and the step then changes the notes in place. The measures have to be set before
 * the map is built from the song. Results are reduced to spans of start, end and tie bits. Through
 * all steps the written tick plus its delay should still give the played place, which many
 * expected values rely on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midicontrol/quantise/quantise_steps.h"
#include "midicontrol/song/score.h"
#include "midicontrol/tests/quantise_test_support.h"

namespace {

using namespace plindor::quantise;
using quantise_test::note;
using quantise_test::Signature;
using quantise_test::setMeasures;

class QuantiseSteps : public ::testing::Test {
protected:
    void SetUp() override {
        plindor::resetPlindorContext();
        // Five measures of 1920 ticks. Tests that need other signatures replace them before they
        // build their map.
        setMeasures(song_, {{4, 4}, {4, 4}, {4, 4}, {4, 4}, {4, 4}});
    }
    void TearDown() override { plindor::resetPlindorContext(); }

    CScore song_;
};

struct Span {
    // Measure, tick and delay of the start, then the same of the end. The delay is the played tick
    // less the written one, so it is negative when the note was moved later.
    std::int32_t m, t, d, em, et, ed;
    std::uint16_t tie;  // status bits 0x01 and 0x02
    bool operator==(const Span&) const = default;
};

// A start moved from 40 to 120 prints as 0:120+-80.
std::ostream& operator<<(std::ostream& os, const Span& s) {
    return os << s.m << ":" << s.t << "+" << s.d << " - " << s.em << ":" << s.et << "+" << s.ed << " tie " << s.tie;
}

// Leaves out the triplet bit, so a test that cares about it has to look at the note itself.
std::vector<Span> spans(const std::vector<Note>& notes) {
    std::vector<Span> out;
    for (const Note& n : notes)
        out.push_back({n.m, n.tick, n.delay, n.endM, n.endTick, n.endDelay,
                       static_cast<std::uint16_t>(n.status & (MidiStatus::TiedOn | MidiStatus::Continues))});
    return out;
}

std::vector<Note> notes(const std::vector<CMidiEvent>& events) {
    std::vector<Note> out;
    notesOf(events, out);
    return out;
}

TEST(QuantiseGrid, StepAndGroupings) {
    // The step is four quarters divided by the grid: 480 * 4 / 16 = 120. Zero and negative grids,
    // and those that would give less than a tick, yield 1, so later divisions by the step stay
    // defined.
    EXPECT_EQ(gridStep(480, 16), 120);
    EXPECT_EQ(gridStep(480, 4), 480);
    EXPECT_EQ(gridStep(96, 32), 12);
    EXPECT_EQ(gridStep(480, 0), 1) << "grid 0 divided by zero";
    EXPECT_EQ(gridStep(480, -8), 1);
    EXPECT_EQ(gridStep(1, 16), 1) << "a grid finer than a tick";
    // Numerators 1 to 16.
    const int durations[] = {1, 2, 3, 4, 5, 6, 7, 4, 3, 2, 11, 4, 13, 2, 3, 4};
    // The values count the groups in a measure. The two tables differ at numerators 4, 6 and 12: a
    // 4/4 measure has four beats for durations but two halves for splitting, and 6/8 has six
    // eighths but two dotted quarters.
    const int splits[] = {1, 2, 3, 2, 5, 2, 7, 4, 3, 2, 11, 2, 13, 2, 3, 4};
    for (int n = 1; n <= 16; ++n) {
        EXPECT_EQ(durationGrouping(n), durations[n - 1]) << "numerator " << n;
        EXPECT_EQ(splitGrouping(n), splits[n - 1]) << "numerator " << n;
    }
}

TEST_F(QuantiseSteps, Snap) {
    struct Case {
        const char* what;
        Signature sig;  // of measures 0 and 1
        std::int32_t grid;
        CMidiEvent in;
        Span out;
    };
    // When start and end meet on one grid line, the side that moved further gives way by a step.
    // For 10-20 the end moved 20 and the start 10, so the end goes up to 120. For 170-200 both
    // reach 240, the start having moved 70 and the end 40, so the start goes back to 120 with
    // delay 50. At the bar line there is no room above, so the start gives way there too. An equal
    // tick in a later measure is no meeting.
    const Case cases[] = {
        {"39 rounds down", {4, 4}, 16, note(0, 39, 0, 480), {0, 0, 39, 0, 480, 0, 0}},
        {"40 rounds up", {4, 4}, 16, note(0, 40, 0, 480), {0, 120, -80, 0, 480, 0, 0}},
        {"10-20 meet at 0 and widen to 0-120", {4, 4}, 16, note(0, 10, 0, 20), {0, 0, 10, 0, 120, -100, 0}},
        {"a start that moved more widens downwards", {4, 4}, 16, note(0, 170, 0, 200), {0, 120, 50, 0, 240, -40, 0}},
        {"meeting on the bar line stays inside", {4, 4}, 16, note(0, 1915, 0, 1915), {0, 1800, 115, 0, 1920, -5, 0}},
        {"ends on a later bar line: not widened", {4, 4}, 16, note(0, 480, 1, 480), {0, 480, 0, 1, 480, 0, 0}},
        {"a start on the bar line", {4, 4}, 16, note(0, 1900, 1, 10), {0, 1920, -20, 1, 0, 10, 0}},
        {"grid 0 keeps every tick", {4, 4}, 0, note(0, 7, 0, 13), {0, 7, 0, 0, 13, 0, 0}},
        {"a grid that does not divide 7/8 stops at its end", {7, 8}, 4, note(0, 1600, 1, 20), {0, 1680, -80, 1, 0, 20, 0}},
    };
    for (const Case& c : cases) {
        // The same signature goes to both measures, since some cases end in measure 1.
        setMeasures(song_, {c.sig, c.sig});
        const MeasureMap measures(song_);
        const Pass pass{measures, gridStep(song_.GetDivision(), c.grid), true};
        std::vector<Note> ns = notes({c.in});
        snapNotes(ns, pass);
        EXPECT_EQ(spans(ns), std::vector<Span>{c.out}) << c.what;
    }
}

TEST_F(QuantiseSteps, SnapOfOtherEventsStaysInTheMeasure) {
    const MeasureMap measures(song_);
    const Pass pass{measures, 120, true};
    CMidiEvent program;
    program.m_nType = MidiType::Short;
    program.m_lTime = 130;
    CMidiEvent late = program;
    // A note may rest on the bar line until the split step moves it on, but other events do not go
    // through that step. This one therefore keeps its tick, with delay 0.
    late.m_lTime = 1900;  // would snap onto the bar line
    std::vector<CMidiEvent> events{program, late};
    snapOthers(events, pass);
    EXPECT_EQ(events[0].m_lTime, 120);
    EXPECT_EQ(events[0].m_lDelay, 10);
    EXPECT_EQ(events[1].m_lTime, 1900);
    EXPECT_EQ(events[1].m_lDelay, 0);
}

TEST_F(QuantiseSteps, MeasureLineSplit) {
    struct Case {
        const char* what;
        CMidiEvent in;
        std::vector<Span> out;
    };
    constexpr std::uint16_t kTied = MidiStatus::TiedOn;
    constexpr std::uint16_t kCont = MidiStatus::Continues;
    // With a step of 120, the end at 3:120 reaches just one step over the line, so no piece is
    // made for it: the end becomes 2:1920 with delay 120. The note from 1:1920 to 2:0 moves to the
    // start of measure 2, where it would have no length, so it is widened to 120 and the delay of
    // -120 keeps the played end at 0.
    const Case cases[] = {
        {"a whole note ends on the bar line", note(2, 0, 3, 0), {{2, 0, 0, 2, 1920, 0, 0}}},
        {"three pieces",
         note(2, 1440, 4, 480),
         {{2, 1440, 0, 2, 1920, 0, kTied}, {3, 0, 0, 3, 1920, 0, kTied | kCont}, {4, 0, 0, 4, 480, 0, kCont}}},
        {"a rest of at most a step goes into the end delay", note(2, 960, 3, 120), {{2, 960, 0, 2, 1920, 120, 0}}},
        {"a start on the bar line moves on", note(1, 1920, 2, 480), {{2, 0, 0, 2, 480, 0, 0}}},
        {"and is widened when it met its end there", note(1, 1920, 2, 0), {{2, 0, 0, 2, 120, -120, 0}}},
        {"a note ending in its own measure stays", note(1, 0, 1, 960), {{1, 0, 0, 1, 960, 0, 0}}},
    };
    const MeasureMap measures(song_);
    for (const Case& c : cases) {
        // Not const, unlike the pass for snapping: the splitting steps write to it, for instance
        // when the budget runs out.
        Pass pass{measures, 120, true};
        std::vector<Note> ns = notes({c.in});
        splitAtMeasureLines(ns, pass);
        EXPECT_EQ(spans(ns), c.out) << c.what;
        // Pieces share the serial number of their note, which ties them back to it.
        for (const Note& n : ns) EXPECT_EQ(n.serial, c.in.m_nSerial) << "pieces come from the note";
    }
}

TEST_F(QuantiseSteps, SplitsStopAtTheBudget) {
    setMeasures(song_, std::vector<Signature>(40, {4, 4}));
    const MeasureMap measures(song_);
    Pass pass{measures, 120, true};
    // The note covers 40 measures and would need 39 splits. Ten are allowed, which leaves ten
    // pieces and the shortened rest: 11 notes.
    pass.budget = 10;
    std::vector<Note> ns = notes({note(0, 0, 39, 960)});
    splitAtMeasureLines(ns, pass);
    EXPECT_TRUE(pass.overBudget);
    EXPECT_EQ(ns.size(), 11u);
    EXPECT_EQ(ns.back().endM, ns.back().m) << "the last piece still ends in its measure";
}

TEST_F(QuantiseSteps, TrimEndsAnOnsetAtTheNext) {
    // The first two notes start together and do not cut each other; both end at the next onset,
    // 480. The first was held to 1920, so its end delay becomes 1440. The last note has no onset
    // after it and keeps its end over the bar line.
    std::vector<Note> ns = notes({note(0, 0, 0, 1920, 60), note(0, 0, 0, 960, 64), note(0, 480, 0, 960, 67), note(0, 960, 1, 480, 72)});
    trim(ns);
    EXPECT_EQ(spans(ns), (std::vector<Span>{{0, 0, 0, 0, 480, 1440, 0},
                                               {0, 0, 0, 0, 480, 480, 0},
                                               {0, 480, 0, 0, 960, 0, 0},
                                               {0, 960, 0, 1, 480, 0, 0}}));
}

TEST_F(QuantiseSteps, OverlapSplitGivesCommonStartsAndEnds) {
    // A chord with ends 480 and 960, and a note from 240 sounding over both ends.
    std::vector<CMidiEvent> events{note(0, 0, 0, 480, 60), note(0, 0, 0, 960, 64), note(0, 240, 0, 1440, 67), note(1, 0, 1, 480, 60)};
    // Marks the played end of the second note. After the split it must be found on the last piece
    // alone, with 0 at the inner cuts.
    events[1].m_lEndDelay = 7;
    std::vector<Note> ns = notes(events);
    const MeasureMap measures(song_);
    Pass pass{measures, 120, true};
    // Starts and ends inside a note's span become cuts for it: 240, 480 and 960 here. The note
    // from 0 to 960 falls into three pieces, cut at 240 and 480. The pieces of one note stay next
    // to each other, and the note in measure 1 overlaps nothing and stays whole.
    splitOverlaps(ns, pass);
    constexpr std::uint16_t kTied = MidiStatus::TiedOn;
    constexpr std::uint16_t kCont = MidiStatus::Continues;
    EXPECT_EQ(spans(ns), (std::vector<Span>{{0, 0, 0, 0, 240, 0, kTied},
                                               {0, 240, 0, 0, 480, 0, kCont},
                                               {0, 0, 0, 0, 240, 0, kTied},
                                               {0, 240, 0, 0, 480, 0, kTied | kCont},
                                               {0, 480, 0, 0, 960, 7, kCont},
                                               {0, 240, 0, 0, 480, 0, kTied},
                                               {0, 480, 0, 0, 960, 0, kTied | kCont},
                                               {0, 960, 0, 0, 1440, 0, kCont},
                                               {1, 0, 0, 1, 480, 0, 0}}));
}

TEST_F(QuantiseSteps, Fillers) {
    // Measure 1: a half note on beat 2. Measure 2: nothing. Measure 3: a chord whose longer note ends
    // last, then a note up to the end.
    std::vector<Note> ns = notes({note(1, 480, 1, 1440), note(3, 0, 3, 240, 60), note(3, 0, 3, 480, 64), note(3, 960, 3, 1920)});
    const MeasureMap measures(song_);
    Pass pass{measures, 120, true};
    addFillers(ns, pass);
    // Four notes and three fillers. The fillers are appended behind the notes, which the index 4
    // below relies on.
    ASSERT_EQ(ns.size(), 7u);
    const std::vector<Span> all = spans(ns);
    const std::vector<Span> fillers(all.begin() + 4, all.end());
    // The gap in measure 3 begins at 480, where the longer chord note ends, and not at 240.
    EXPECT_EQ(fillers, (std::vector<Span>{{1, 0, 0, 1, 480, 0, 0}, {1, 1440, 0, 1, 1920, 0, 0}, {3, 480, 0, 3, 960, 0, 0}}));
    for (std::size_t i = 4; i < ns.size(); ++i) {
        EXPECT_EQ(ns[i].type, MidiType::Filler);
        EXPECT_EQ(ns[i].status, MidiStatus::Filler);
        EXPECT_EQ(ns[i].msg, 0u);
        EXPECT_EQ(ns[i].source, kNoSource);
    }
    EXPECT_NE(ns[4].serial, ns[5].serial);
}

TEST_F(QuantiseSteps, DurationsOfALonelyNote) {
    struct Case {
        const char* what;
        Signature sig;
        std::int32_t t, et;
        std::int32_t end;
    };
    // A beat is the measure divided by its duration grouping, 480 ticks in 4/4. From 120, a length
    // of 120 grows to half a beat and ends at 360, while a length of 360 grows to a whole one and
    // ends at 600. A length of 1000 becomes 3 * 480 = 1440. In the last case 1560 + 480 = 2040
    // would pass the bar line and is cut to 1920.
    const Case cases[] = {
        {"on a beat, shorter than it: the beat", {4, 4}, 0, 120, 480},
        {"off the beat, short: half a beat", {4, 4}, 120, 240, 360},
        {"off the beat, longer than half: a beat", {4, 4}, 120, 480, 600},
        {"longer than a beat: the next whole multiple", {4, 4}, 0, 1000, 1440},
        {"longer than four beats stays", {6, 4}, 0, 2600, 2600},
        {"in 3/4 a short note on the beat takes it", {3, 4}, 480, 600, 960},
        {"in 3/4 a longer one keeps its multiple", {3, 4}, 480, 1100, 1440},
        {"6/8 counts in eighths", {6, 8}, 240, 300, 480},
        {"cut to the measure", {4, 4}, 1560, 1920, 1920},
    };
    for (const Case& c : cases) {
        setMeasures(song_, {c.sig});
        const MeasureMap measures(song_);
        Pass pass{measures, 120, true};
        std::vector<Note> ns = notes({note(0, c.t, 0, c.et)});
        quantiseDurations(ns, pass);
        EXPECT_EQ(ns[0].endTick, c.end) << c.what;
        // The end delay takes up the change: in the first case the end is written at 480 with
        // delay -360, which is still 120.
        EXPECT_EQ(ns[0].endTick + ns[0].endDelay, c.et) << c.what << ": played end kept";
    }
}

TEST_F(QuantiseSteps, TripletTest) {
    // Played onsets 0, 160 and 320 of a beat, snapped to 0, 240 and 360.
    std::vector<Note> ns = notes({note(0, 0, 0, 240), note(0, 240, 0, 360), note(0, 360, 0, 480)});
    // The test looks at the played onsets, 240 - 80 = 160 and 360 - 40 = 320. The snapped ticks
    // are not evenly spaced.
    ns[1].delay = -80;
    ns[2].delay = -40;
    const MeasureMap measures(song_);
    const Pass off{measures, 120, false};
    // The same notes are used again below, so a refused test must leave them unchanged.
    EXPECT_FALSE(tripletTest(ns, 0, 480, off));
    const Pass on{measures, 120, true};
    // Over 960 ticks a third is 320, and both 0 and 160 fall into the first one.
    EXPECT_FALSE(tripletTest(ns, 0, 960, on)) << "two onsets in the first third";
    EXPECT_FALSE(tripletTest(ns, 0, 2, on)) << "a third of no tick";
    ASSERT_TRUE(tripletTest(ns, 0, 480, on));
    // Starts go to the thirds of the beat with delay 0. An end that moves keeps its old place in
    // the delay: 240 becomes 160 + 80.
    EXPECT_EQ(spans(ns), (std::vector<Span>{{0, 0, 0, 0, 160, 80, 0}, {0, 160, 0, 0, 320, 40, 0}, {0, 320, 0, 0, 480, 0, 0}}));
    for (const Note& n : ns) EXPECT_TRUE(n.status & MidiStatus::Triplet);

    // Uneven gaps, and an onset too late in its third.
    std::vector<Note> uneven = notes({note(0, 0, 0, 120), note(0, 270, 0, 300), note(0, 330, 0, 480)});
    // One onset lies in each third, but the gaps are 270 and 60.
    EXPECT_FALSE(tripletTest(uneven, 0, 480, on));
    std::vector<Note> late = notes({note(0, 0, 0, 120), note(0, 280, 0, 360), note(0, 440, 0, 480)});
    // 440 lies 120 ticks into the last third, which begins at 320.
    EXPECT_FALSE(tripletTest(late, 0, 480, on));
}

TEST_F(QuantiseSteps, BeatGroupSplit) {
    struct Case {
        const char* what;
        Signature sig;
        CMidiEvent in;
        std::vector<Span> out;
    };
    constexpr std::uint16_t kTied = MidiStatus::TiedOn;
    constexpr std::uint16_t kCont = MidiStatus::Continues;
    CMidiEvent played = note(0, 480, 0, 1440);
    // The played end is 1440 - 600 = 840, before the boundary at 960. A second piece would begin
    // after the release, so the note is shortened to 960 with delay -120 and gets no tie.
    played.m_lEndDelay = -600;  // released before the middle of the measure
    CMidiEvent triplet = note(0, 480, 0, 1440);
    // Added to the existing bits, so the end stays known.
    triplet.m_nStatus |= MidiStatus::Triplet;
    // The boundaries come from the split grouping: 1920 / 2 = 960 in 4/4, 1440 / 2 = 720 in 6/8
    // and 960 / 2 = 480 in 2/4. Signatures such as 3/4 and 7/8 are left whole although their
    // grouping is 3 or 7. A note that begins with the measure may also cross the middle, as the
    // dotted half does.
    const Case cases[] = {
        {"a half note on beat 2 of 4/4 splits at the middle",
         {4, 4},
         note(0, 480, 0, 1440),
         {{0, 480, 0, 0, 960, 0, kTied}, {0, 960, 0, 0, 1440, 0, kCont}}},
        {"released before the boundary: cut there", {4, 4}, played, {{0, 480, 0, 0, 960, -120, 0}}},
        {"a dotted half from the first beat stays", {4, 4}, note(0, 0, 0, 1440), {{0, 0, 0, 0, 1440, 0, 0}}},
        {"triplet notes stay", {4, 4}, triplet, {{0, 480, 0, 0, 1440, 0, 0}}},
        {"3/4 is not split", {3, 4}, note(0, 240, 0, 1200), {{0, 240, 0, 0, 1200, 0, 0}}},
        {"6/8 splits at its dotted quarters",
         {6, 8},
         note(0, 480, 0, 960),
         {{0, 480, 0, 0, 720, 0, kTied}, {0, 720, 0, 0, 960, 0, kCont}}},
        {"7/8 is not split", {7, 8}, note(0, 120, 0, 1000), {{0, 120, 0, 0, 1000, 0, 0}}},
        {"2/4 splits at every beat",
         {2, 4},
         note(0, 240, 0, 960),
         {{0, 240, 0, 0, 480, 0, kTied}, {0, 480, 0, 0, 960, 0, kCont}}},
    };
    for (const Case& c : cases) {
        setMeasures(song_, {c.sig});
        const MeasureMap measures(song_);
        Pass pass{measures, 120, true};
        std::vector<Note> ns = notes({c.in});
        splitAtBeatGroups(ns, pass);
        EXPECT_EQ(spans(ns), c.out) << c.what;
    }
}

}  // namespace
