/*
 * Checks how ticks are worked out for notes, groups and measures, with 240 ticks to a quarter and
 * 960 to a 4/4 measure. Play time comes from a symbol's value code, dots and tuplet;
 * updateStartTime then adds these times up within a voice, from left to right, into start times.
 * Tests that read start times therefore add their symbols first and call updateStartTime after.
 * Further tests cover member order in beams and chords, the start predicted for a symbol not yet
 * inserted, the parsing of time signature texts and the horizontal hit range.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/editing/tests/doc_fixture.h"
#include "engine/model/note_iterator.h"
#include "engine/model/note_time.h"

using testing_doc::newSymbol;

namespace {

// A one-staff 4/4 score; symbols go into its first measure.
class MeasureTime : public ::testing::Test {
protected:
    void SetUp() override {
        testing_doc::setGeometry(doc);
        ASSERT_EQ(doc.CreateDocument(1, 2, 1, 4, 4), 1);
        meas = doc.mainSystem()->GetMeas(0, 0);
    }
    // The tuplet word packs the note count in the low byte and the span in the high byte: 0x0203
    // is three notes in the time of two.
    CKvMsg* add(std::uint8_t kind, std::uint16_t value, std::uint8_t voice, short x, std::uint16_t tuplet = 0) {
        CKvMsg* msg = newSymbol(*meas, kind, value, voice, x);
        msg->m_wValue = tuplet;
        EXPECT_EQ(quorbel::addToMeasure(*meas, msg, 1), 1);
        return msg;
    }
    std::vector<short> starts(const std::vector<CKvMsg*>& msgs) {
        std::vector<short> out;
        for (const CKvMsg* msg : msgs) out.push_back(msg->m_wStartTime);
        return out;
    }

    CKvDoc doc;
    CKvMeas* meas = nullptr;
};

TEST(NoteDurations, DotsAndTupletsFollowTheCodes) {
    struct Case {
        std::uint16_t value;
        std::uint8_t dots;
        std::uint16_t tuplet;  // count | span << 8
        int ticks;
        double exact;
    };
    // Code 0 is 1920 ticks and each further code halves that, with fractions cut: code 8 is 7, not
    // 7.5. A dot adds half of the part before it, cut again, so code 8 with two dots is 7 + 3 + 1
    // = 11. A tuplet scales by span over count: code 5 with 0x0407 is 60 * 4 / 7, stored as 34,
    // while playTimeDouble keeps the fraction.
    const Case cases[] = {
        {0, 0, 0, 1920, 1920.0},       {3, 2, 0, 420, 420.0},  {8, 2, 0, 11, 11.0},
        {8, 0, 0, 7, 7.0},             {4, 0, 0x0203, 80, 80.0}, {5, 0, 0x0405, 48, 48.0},
        {5, 0, 0x0407, 34, 240.0 / 7}, {2, 1, 0, 720, 720.0},
    };
    for (const auto& c : cases) {
        CKvMsg note;
        note.m_nKind = MsgKind::Note;
        note.m_wType = c.value;
        note.m_byDots = c.dots;
        note.m_wValue = c.tuplet;
        note.CalcPlayTime();
        EXPECT_EQ(note.m_wPlayTime, c.ticks) << "value " << c.value;
        EXPECT_DOUBLE_EQ(quorbel::playTimeDouble(note), c.exact) << "value " << c.value;
    }
    // A grace note takes no time of its own, although its code 3 would otherwise give 240.
    CKvMsg grace;
    grace.m_nKind = MsgKind::Note;
    grace.m_wType = 3;
    grace.m_wFlags = MsgFlag::Grace;
    EXPECT_EQ(quorbel::playTimeDouble(grace), 0.0);
}

TEST_F(MeasureTime, TupletStartsAreRunningSumsRoundedUp) {
    std::vector<CKvMsg*> triplet;
    for (short i = 0; i < 3; ++i) triplet.push_back(add(MsgKind::Note, 4, 1, static_cast<short>(10 + 20 * i), 0x0203));
    std::vector<CKvMsg*> septuplet;
    for (short i = 0; i < 7; ++i) septuplet.push_back(add(MsgKind::Note, 5, 2, static_cast<short>(10 + 20 * i), 0x0407));
    CKvMsg* after = add(MsgKind::Note, 3, 2, 200);
    quorbel::updateStartTime(*meas, 0, false);
    EXPECT_EQ(starts(triplet), (std::vector<short>{0, 80, 160}));
    // A septuplet note lasts 34.29 ticks. The exact sum is carried on and rounded up just for the
    // stored start: 34.29 gives 35, 68.57 gives 69, 102.86 gives 103. Summing the stored play time
    // of 34 would put the following note at 238 instead of 240.
    EXPECT_EQ(starts(septuplet), (std::vector<short>{0, 35, 69, 103, 138, 172, 206}));
    EXPECT_EQ(after->m_wStartTime, 240);  // seven septuplet sixteenths fill exactly one quarter
    // Outside a MIDI read the original start is written along with the start.
    EXPECT_EQ(septuplet[3]->m_wOrgStartTime, 103);
}

TEST_F(MeasureTime, AllVoicesMeansVoicesOneToSeven) {
    std::vector<CKvMsg*> seconds;
    // Two quarters per voice: the second one starts at 240 once its voice has been timed and stays
    // at 0 otherwise.
    for (std::uint8_t v = 1; v <= 8; ++v) {
        add(MsgKind::Note, 3, v, 10);
        seconds.push_back(add(MsgKind::Note, 3, v, 100));
    }
    quorbel::updateStartTime(*meas, 0, false);
    for (int v = 0; v < 7; ++v) EXPECT_EQ(seconds[static_cast<std::size_t>(v)]->m_wStartTime, 240) << "voice " << v + 1;
    EXPECT_EQ(seconds[7]->m_wStartTime, 0);  // voice 8 is left alone
    // Naming voice 8 does time it, whereas the argument 0 above passed it over.
    quorbel::updateStartTime(*meas, 8, false);
    EXPECT_EQ(seconds[7]->m_wStartTime, 240);
}

TEST_F(MeasureTime, MidiReadKeepsTheStoredStart) {
    CKvMsg* first = add(MsgKind::Note, 3, 1, 10);
    CKvMsg* second = add(MsgKind::Note, 3, 1, 100);
    second->m_wOrgStartTime = 250;
    // The switch outlives the call, so it must be turned off again or later tests in the same
    // process would run with it on. While it is on, m_wStartTime is still computed (240), but
    // m_wOrgStartTime keeps its 250.
    quorbel::setMidiFileRead(true);
    quorbel::updateStartTime(*meas, 1, false);
    quorbel::setMidiFileRead(false);
    EXPECT_EQ(first->m_wStartTime, 0);
    EXPECT_EQ(second->m_wStartTime, 240);
    EXPECT_EQ(second->m_wOrgStartTime, 250);
}

TEST_F(MeasureTime, BeamGroupStartsAtItsEarliestMember) {
    CKvMsg* beam = add(MsgKind::Beam, 0, 1, 10);
    // A group without members has no earliest start and reports 32767, the largest short, which is
    // later than the starts that occur in this measure.
    EXPECT_EQ(quorbel::startTimeOf(*beam), 32767);
    CKvMsg* a = newSymbol(*meas, MsgKind::Note, 4, 1, 10);
    CKvMsg* b = newSymbol(*meas, MsgKind::Note, 4, 1, 40);
    // The note at x 40 goes in first; addMember then places a, at x 10, in front of it, so members
    // stand by x and not by order of arrival.
    ASSERT_GE(quorbel::addMember(*beam, b, 1, 0), 0);
    ASSERT_GE(quorbel::addMember(*beam, a, 1, 0), 0);
    EXPECT_EQ(beam->GetMsg(0), a);
    add(MsgKind::Note, 3, 1, 5);  // a quarter before the group
    quorbel::updateStartTime(*meas, 1, false);
    // The quarter at x 5 fills 0 to 240, the two eighths follow at 240 and 360, and the group
    // takes the start of its first member.
    EXPECT_EQ(a->m_wStartTime, 240);
    EXPECT_EQ(b->m_wStartTime, 360);
    EXPECT_EQ(quorbel::startTimeOf(*beam), 240);
    // The group's extent is taken from its members: the smallest x goes to m_nX and the largest to
    // m_nX2.
    quorbel::beamXsort(*beam, 0);
    EXPECT_EQ(beam->m_nX, 10);
    EXPECT_EQ(beam->m_nX2, 40);
}

TEST_F(MeasureTime, ChordKeepsItsNotesLowestFirstWithoutDuplicates) {
    CKvMsg* chord = add(MsgKind::Chord, 3, 1, 50);
    auto note = [&](short y) {
        CKvMsg* n = newSymbol(*chord, MsgKind::Note, 3, 1, 50);
        n->m_nY = y;
        return n;
    };
    CKvMsg* low = note(40);
    CKvMsg* high = note(-20);
    CKvMsg* middle = note(10);
    EXPECT_GE(quorbel::addMember(*chord, high, 1, 1), 0);
    EXPECT_GE(quorbel::addMember(*chord, low, 1, 1), 0);
    EXPECT_GE(quorbel::addMember(*chord, middle, 1, 1), 0);
    CKvMsg* twin = note(10);
    // A second note at y 10 is refused with -1 and stays with the caller, which therefore deletes
    // it. The three accepted notes now belong to the chord and are not deleted here.
    EXPECT_EQ(quorbel::addMember(*chord, twin, 1, 1), -1);
    delete twin;
    ASSERT_EQ(chord->GetMsgNum(), 3);
    EXPECT_EQ(chord->GetMsg(0), low);
    EXPECT_EQ(chord->GetMsg(2), high);
    short top = 0;
    short bottom = 0;
    // Because y grows downward, the top of the chord is the smaller value.
    quorbel::upDownPos(*chord, &top, &bottom);
    EXPECT_EQ(top, -20);
    EXPECT_EQ(bottom, 40);
}

TEST_F(MeasureTime, StartOfASymbolAboutToBeInserted) {
    CKvMsg probe;
    probe.m_nKind = MsgKind::Note;
    probe.m_nVoice = 1;
    probe.m_nX = 200;
    EXPECT_EQ(quorbel::startTimeForNew(*meas, probe), 0);  // empty measure
    add(MsgKind::Note, 3, 1, 60);
    add(MsgKind::Note, 2, 1, 150);
    quorbel::updateStartTime(*meas, 1, false);
    EXPECT_EQ(quorbel::startTimeForNew(*meas, probe), 240 + 480);  // right of everything: the last end
    // The half note stands at x 150, so 152 counts as the same place and gets its start, 240,
    // rather than its end, 720.
    probe.m_nX = 152;
    EXPECT_EQ(quorbel::startTimeForNew(*meas, probe), 240);  // within reach of the half note
    // An x of 100 lies between the quarter at 60, which starts at 0, and the half at 150, which
    // starts at 240: (0 + 240) / 2 = 120.
    probe.m_nX = 100;
    EXPECT_EQ(quorbel::startTimeForNew(*meas, probe), 120);  // between: the mean of the neighbours
    probe.m_nX = 10;
    EXPECT_EQ(quorbel::startTimeForNew(*meas, probe), -1);  // nothing to its left
    probe.m_wFlags = MsgFlag::Grace;
    EXPECT_EQ(quorbel::startTimeForNew(*meas, probe), -1);
}

TEST_F(MeasureTime, MultiMeasureRestRefusesFurtherSymbols) {
    CKvMsg* rest = newSymbol(*meas, MsgKind::MultiMeasRest, 0, 1, 0);
    ASSERT_EQ(quorbel::addToMeasure(*meas, rest, 1), 1);
    CKvMsg* note = newSymbol(*meas, MsgKind::Note, 3, 0, 10);
    // A result of 0 means the measure did not take the note, so it still has to be deleted here.
    EXPECT_EQ(quorbel::addToMeasure(*meas, note, 1), 0);
    delete note;
    CKvMeas* next = doc.mainSystem()->GetMeas(0, 1);
    // Voice 0 is no real voice; a successful insertion turns it into voice 1.
    CKvMsg* voiceless = newSymbol(*next, MsgKind::Note, 3, 0, 10);
    EXPECT_EQ(quorbel::addToMeasure(*next, voiceless, 1), 1);
    EXPECT_EQ(voiceless->m_nVoice, 1);
}

TEST(MeasureLength, TimeSignatureTextsAndBeats) {
    struct Case {
        std::string text;
        short value;
    };
    // Numbers joined by plus signs are summed. A leading sign, a leading space and a doubled sign
    // are passed over, and an empty text gives 0.
    const Case cases[] = {{"3+2+2", 7}, {"+4", 4}, {" 5", 5}, {"", 0}, {"3++2", 5}};
    for (const auto& c : cases) {
        std::string text = c.text;
        // stringValue uses up the string it is given, hence the copy of the constant case text.
        // stringToI, tested below, stops after one number and leaves the rest with its sign.
        EXPECT_EQ(quorbel::stringValue(text), c.value) << c.text;
        EXPECT_TRUE(text.empty());
    }
    std::string text = "3+2";
    EXPECT_EQ(quorbel::stringToI(text), 3);
    EXPECT_EQ(text, "+2");

    CKvSystem system;
    CKvMeas meas;
    meas.m_nBeats = 5;
    meas.m_nBeatUnit = 8;
    // Initialize derives m_nWholeCount from the beats, so these are set first: five eighths of 120
    // ticks make 600. Note that pakTime takes the beat unit before the number of beats.
    meas.Initialize(&system, 2);
    EXPECT_EQ(meas.m_nWholeCount, 600);
    EXPECT_EQ(quorbel::pakTime(meas, 8, 5), 600u);
}

TEST_F(MeasureTime, HitAlongXScalesWithTheDuration) {
    CKvMsg* whole = add(MsgKind::Note, 1, 1, 100);
    CKvMsg* sixteenth = add(MsgKind::Note, 5, 1, 200);
    whole->CalcPlayTime();
    sixteenth->CalcPlayTime();
    // Line spacing 20: the whole note (share 256) reaches 20 either side, the sixteenth (share 16) 8.
    EXPECT_EQ(quorbel::hitAlongX(*whole, 120, 1), MsgKind::Note);
    EXPECT_EQ(quorbel::hitAlongX(*whole, 121, 1), -1);
    // An x of 110 is within the note's reach, so the miss comes from the voice argument 2.
    EXPECT_EQ(quorbel::hitAlongX(*whole, 110, 2), -1);
    EXPECT_EQ(quorbel::hitAlongX(*sixteenth, 192, 1), MsgKind::Note);
    EXPECT_EQ(quorbel::hitAlongX(*sixteenth, 208, 1), -1);
}

}  // namespace
