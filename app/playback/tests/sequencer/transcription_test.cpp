/*
 * Checks how recorded MIDI note events become written notes and rests, in two stages. The first
 * half drives the event functions alone: small helpers pack note-on and note-off events, run them
 * under a fixed signature, and reduce the results to sorted tuples that can be compared with a
 * written list. The second half runs the same work against a score document: a range is cleared
 * through a target that refers to the test's local variables, the recording is transcribed, and
 * the live measures are read back. The clearing must come first, because it sets the range.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

#include "app/playback/transcription.h"

namespace partivona {
namespace {

// Ticks per quarter in the event tests. A 4/4 measure is then 1920 ticks long, note kind 3 gives a
// grid step of 480 and kind 5 one of 120.
constexpr int T = 480;

// Packs a MIDI short message the way the transcription unpacks it: status in the low byte, key
// from bit 8, velocity from bit 16, on channel 0. The end stays at its default, because pairing
// with a note-off fills it in.
tagGuessItem on(std::int32_t measure, std::int32_t tick, int key, int velocity = 90) {
    tagGuessItem e;
    e.message = 0x90 | (key << 8) | (velocity << 16);
    e.measure = measure;
    e.start = tick;
    return e;
}
// The tick goes into start, since a single message has only one time. Pairing later copies it into
// the end of the matching note-on.
tagGuessItem off(std::int32_t measure, std::int32_t tick, int key) {
    tagGuessItem e;
    e.message = 0x80 | (key << 8) | (64 << 16);
    e.measure = measure;
    e.start = tick;
    return e;
}

// What a result event is written as: measure, start, end, flags (note 1, rest 0).
using Piece = std::tuple<int, int, int, int, int>;
// Start and end errors are left out, so a comparison covers only what would be written. The rest
// bit is taken out of the flags because the fifth value already tells notes from rests.
Piece piece(const tagGuessItem& e) {
    return {e.measure, e.start, e.end, e.flags & ~kGuessRest, (e.flags & kGuessRest) ? 0 : 1};
}
// Sorting makes the comparison independent of the result's order, in which rests for empty
// measures come last. The expected lists are not sorted, so they must be typed in tuple order:
// measure, start, end, flags.
std::vector<Piece> pieces(const std::vector<tagGuessItem>& events) {
    std::vector<Piece> out;
    for (const tagGuessItem& e : events) out.push_back(piece(e));
    std::sort(out.begin(), out.end());
    return out;
}
Piece note(int m, int s, int e, int flags = 0) { return {m, s, e, flags, 1}; }
Piece rest(int m, int s, int e) { return {m, s, e, 0, 0}; }

// The signature is captured by value and answered for whichever measure is asked, so a case cannot
// change signature between measures.
TranscribedEvents transcribe(std::vector<tagGuessItem> events, int k, int first, int last,
                             MeasureSignature sig = {4, 4}) {
    TranscriptionSetup setup;
    setup.noteKind = k;
    setup.ticksPerQuarter = T;
    setup.first = first;
    setup.last = last;
    setup.signature = [sig](std::int32_t) { return sig; };
    return TranscribeEvents(std::move(events), setup);
}

// With a step of 480, starts get 80 added before rounding down and ends get 400. So 399 becomes
// 479 and falls to 0, while an end of 560 becomes 960 and stays there.
TEST(Transcription, QuantisesToTheGridAndGrowsZeroLengthsOnTheSideThatMovedMore) {
    struct Case {
        int start, end, wantStart, wantEnd;
    } cases[] = {
        {400, 950, 480, 960},  // a start moves on from 5/6 of a step
        {399, 559, 0, 480},
        {399, 560, 0, 960},    // an end moves back only within 1/6 of a step
        {430, 470, 0, 480},    // both on 480: the start moved more, it moves a step earlier
        {0, 60, 0, 480},       // both on 0: the end moved more (or as much), it moves a step later
    };
    for (const Case& c : cases) {
        std::vector<tagGuessItem> events{on(1, c.start, 60)};
        events[0].end = c.end;
        QuantiseEvents(events, GridStep(3, T));
        EXPECT_EQ(events[0].start, c.wantStart) << c.start << "-" << c.end;
        EXPECT_EQ(events[0].end, c.wantEnd) << c.start << "-" << c.end;
        // Grid tick plus error must give back the recorded tick: a start of 400 goes to 480 with
        // an error of -80. Triplet detection and sounding lengths depend on this sum.
        EXPECT_EQ(events[0].start + events[0].startError, c.start);
        EXPECT_EQ(events[0].end + events[0].endError, c.end);
    }
}

// Runs the full chain of steps. Rests are part of the expected lists, so a gap or an overlap fails
// as well as a wrong note. In the triplet case the step is 120: the starts 0, 160 and 320 are
// first rounded to 0, 120 and 240, then spread to 0, 160 and 320 because the recorded starts fall
// one in each third of the beat.
TEST(Transcription, WholeListCases) {
    struct Case {
        const char* name;
        std::vector<tagGuessItem> events;
        int k, first, last;
        MeasureSignature sig;
        std::vector<Piece> want;
    } cases[] = {
        {"held over the bar line by more than a step: two tied notes",
         {on(1, 1440, 60), off(2, 960, 60)}, 3, 1, 2, {4, 4},
         {rest(1, 0, 1440), note(1, 1440, 1920, kGuessTiedToNext), note(2, 0, 960, kGuessTiedFromPrevious),
          rest(2, 960, 1920)}},
        {"held over the bar line by at most a step: ends at the bar",
         {on(1, 1440, 60), off(2, 400, 60)}, 3, 1, 2, {4, 4},
         {rest(1, 0, 1440), note(1, 1440, 1920), rest(2, 0, 1920)}},
        {"a half on beat 2 of 4/4: two tied quarters",
         {on(1, 480, 60), off(1, 1440, 60)}, 3, 1, 1, {4, 4},
         {rest(1, 0, 480), note(1, 480, 960, kGuessTiedToNext), note(1, 960, 1440), rest(1, 1440, 1920)}},
        {"a dotted half on a group boundary of 4/4 stays whole",
         {on(1, 0, 60), off(1, 1440, 60)}, 3, 1, 1, {4, 4},
         {note(1, 0, 1440), rest(1, 1440, 1920)}},
        {"over the middle of 6/4: split there",
         {on(1, 0, 60), off(1, 1920, 60)}, 3, 1, 1, {6, 4},
         {note(1, 0, 1440, kGuessTiedToNext), note(1, 1440, 1920), rest(1, 1920, 2880)}},
        {"three even notes in a beat on a sixteenth grid: an eighth triplet",
         {on(1, 0, 60), off(1, 150, 60), on(1, 160, 62), off(1, 310, 62), on(1, 320, 64), off(1, 470, 64)},
         5, 1, 1, {4, 4},
         {note(1, 0, 160, kGuessTriplet), note(1, 160, 320, kGuessTriplet), note(1, 320, 480, kGuessTriplet),
          rest(1, 480, 1920)}},
        {"an empty measure: a rest of 4T", {on(1, 0, 60), off(1, 1920, 60)}, 3, 1, 2, {4, 4},
         {note(1, 0, 1920), rest(2, 0, 1920)}},
        {"an empty measure of 3/4: a rest of 4T too", {on(1, 0, 60), off(1, 1440, 60)}, 3, 1, 2, {3, 4},
         {note(1, 0, 1440), rest(2, 0, 1920)}},
        {"a note still held ends with its measure; one past the range is dropped",
         {on(1, 960, 60), on(3, 0, 62)}, 3, 1, 1, {4, 4},
         {rest(1, 0, 960), note(1, 960, 1920)}},
        {"a lone note-off starts at the range's first measure",
         {off(3, 960, 67)}, 3, 2, 3, {4, 4},
         {note(2, 0, 1920, kGuessTiedToNext), note(3, 0, 960, kGuessTiedFromPrevious), rest(3, 960, 1920)}},
        {"a chord in measure 2 is aligned to the note that ends first",
         {on(1, 0, 50), off(1, 1920, 50), on(2, 0, 60), on(2, 0, 64), off(2, 360, 64), off(2, 960, 60)}, 5, 1, 2,
         {4, 4}, {note(1, 0, 1920), note(2, 0, 480), note(2, 0, 480), rest(2, 480, 1920)}},
    };
    for (const Case& c : cases) {
        const TranscribedEvents result = transcribe(c.events, c.k, c.first, c.last, c.sig);
        EXPECT_EQ(pieces(result.notes), c.want) << c.name;
    }
}

TEST(Transcription, ControlEventsAreSetApartAndAnEmptyRangeGivesNothing) {
    tagGuessItem control;
    // Status 0xB0, controller 7, value 100: neither a note-on nor a note-off, so it must not reach
    // the note steps.
    control.message = 0x07B0 | (100 << 16);
    control.measure = 1;
    control.start = 240;
    const TranscribedEvents result = transcribe({control, on(1, 0, 60), off(1, 480, 60)}, 3, 1, 1);
    ASSERT_EQ(result.controls.size(), 1u);
    // Full equality shows that the control event skips quantising. With a step of 480 its start of
    // 240 would have moved to 0.
    EXPECT_EQ(result.controls[0], control);
    // A range of -1 to -1 means that no measure was recorded. The function then returns before it
    // looks at the events.
    EXPECT_TRUE(transcribe({on(1, 0, 60)}, 3, -1, -1).notes.empty());
}

// Here q is the grid step and remaining is the length still to be written. In the dotted half case
// 960 fits into 1440, and the 480 left over is at least half of 960, so a dot is added and nothing
// remains.
TEST(Transcription, NoteValues) {
    struct Case {
        int q, remaining;
        bool triplet;
        MeasureSignature sig;
        // Counts halvings from the whole note as 1, so 2 is a half, 3 a quarter and 4 an eighth.
        int index;
        bool dotted;
        int length, left;
    } cases[] = {
        {240, 960, false, {12, 8}, 3, true, 720, 240},  // a half in 12/8: dotted quarter first
        {480, 960, false, {4, 4}, 2, false, 960, 0},
        {480, 1440, false, {4, 4}, 2, true, 1440, 0},
        {120, 160, true, {4, 4}, 4, false, 160, 0},     // an eighth triplet
        {480, 100, false, {4, 4}, 3, false, 480, 0},    // at least one step is written
    };
    for (const Case& c : cases) {
        // The call takes what it wrote off its argument, so it gets a copy of the case's value.
        std::int32_t remaining = c.remaining;
        const auto value = NoteValueForLength(c.q, remaining, c.triplet, c.sig, T);
        ASSERT_TRUE(value) << c.remaining;
        EXPECT_EQ(value->index, c.index) << c.remaining;
        EXPECT_EQ(value->dotted, c.dotted) << c.remaining;
        EXPECT_EQ(value->length, c.length) << c.remaining;
        EXPECT_EQ(remaining, c.left) << c.remaining;
    }
}

// A small division can shift down to a step of 0, which is raised to 1: GridStep(8, 3) starts from
// 12 >> 7. With a division of 0 no note value has a length, so the answer is empty instead of a
// value that would never use up the remainder.
TEST(Transcription, TinyOrDamagedTimeDivisionsEnd) {
    EXPECT_EQ(GridStep(3, 0), 1);
    EXPECT_EQ(GridStep(8, 3), 1);
    EXPECT_EQ(GridStep(3, 480), 480);
    EXPECT_EQ(GridStep(0, 480), 1920);
    std::int32_t remaining = 5;
    EXPECT_FALSE(NoteValueForLength(1, remaining, false, {4, 4}, 0));
    // A division of 0 gives measures without ticks, and the others run out after a few halvings.
    // The steps must get through both without dividing by zero or looping forever.
    for (int t : {0, 1, 3, 7}) {
        TranscriptionSetup setup;
        setup.noteKind = 8;
        setup.ticksPerQuarter = t;
        setup.first = 1;
        setup.last = 2;
        setup.signature = [](std::int32_t) { return MeasureSignature{4, 4}; };
        const TranscribedEvents result = TranscribeEvents({on(1, 0, 60), off(1, 3, 60), off(2, 1, 61)}, setup);
        for (const tagGuessItem& e : result.notes) {
            std::int32_t left = e.end - e.start;
            // Counts the values one event breaks into, using the same kind of loop that writes
            // them into the document. If a value took nothing off `left`, the bound of 1000 turns
            // the endless loop into a failure.
            int values = 0;
            while (left > 0 && values < 1000 && NoteValueForLength(GridStep(8, t), left, false, {4, 4}, t)) ++values;
            EXPECT_LT(values, 1000) << t;
        }
    }
}

// The chord pass as specified: the list sorted before each step.
void alignSortingEachTime(std::vector<tagGuessItem>& events) {
    // The plain form of the chord pass, used as the yardstick for AlignChordNotes: it sorts the
    // whole list again at each index, where the other moves only the event that changed. The two
    // must agree in content and in order.
    for (std::size_t i = 0; i < events.size(); ++i) {
        SortRecordedEvents(events);
        // The sort may have shifted events, so the start of the onset group is searched for again
        // from i.
        std::size_t g = i;
        while (g > 0 && events[g - 1].measure == events[i].measure && events[g - 1].start == events[i].start) --g;
        for (std::size_t j = g; j < events.size(); ++j) {
            tagGuessItem& P = events[i];
            tagGuessItem& Q = events[j];
            if (Q.measure == P.measure && Q.start == P.start) {
                if (Q.endMeasure != P.endMeasure || Q.end != P.end) {
                    // Q takes over P's end while its end plus error stays the same, so the
                    // recorded end is not lost.
                    Q.endError += Q.end - P.end;
                    Q.end = P.end;
                    Q.endMeasure = P.endMeasure;
                }
                continue;
            }
            const bool inside = Q.measure == P.measure && Q.start > P.start &&
                                (P.endMeasure > Q.measure || (P.endMeasure == Q.measure && Q.start < P.end));
            if (inside && (P.flags & kGuessTiedToNext)) {
                // Copied while P still has its full length: the piece keeps the old end, and P is
                // then cut back to Q's start.
                tagGuessItem piece = P;
                piece.measure = Q.measure;
                piece.start = Q.start;
                piece.startError = 0;
                piece.flags = static_cast<std::uint16_t>(P.flags | kGuessTiedFromPrevious);
                P.end = Q.start;
                P.endMeasure = Q.measure;
                P.endError = 0;
                // The list may move in memory here and leave P and Q dangling. The break below
                // leaves the loop before either is used again.
                events.push_back(piece);
            }
            break;
        }
    }
    // The last rounds may have cut an event or appended a piece after their own sort.
    SortRecordedEvents(events);
}

// The fixed seed repeats the same rounds in each run, so the round number in a failure is enough
// to find its events again.
TEST(Transcription, ChordAlignmentKeepsTheOrderOfSortingEachTime) {
    std::mt19937 random(61);
    for (int round = 0; round < 300; ++round) {
        std::vector<tagGuessItem> events;
        const int count = 1 + static_cast<int>(random() % 24);
        for (int i = 0; i < count; ++i) {
            // Three measures with four possible starts give twelve onsets for up to 24 events, so
            // chords and equal sort keys come up often.
            tagGuessItem e = on(1 + static_cast<int>(random() % 3), static_cast<int>(random() % 4) * 240, 60);
            e.startError = static_cast<int>(random() % 3) - 1;
            // Lengths of 240 to 960 reach past later onsets, which the cutting branch needs. The
            // latest end is 720 + 960 = 1680, still inside a 4/4 measure.
            e.end = e.start + 240 * (1 + static_cast<int>(random() % 4));
            e.endMeasure = e.measure;
            e.endError = static_cast<int>(random() % 5) - 2;
            e.flags = (random() % 2) ? kGuessTiedToNext : 0;
            // The sort order does not look at the key. Varying it makes events that compare equal
            // distinguishable, so a swapped pair fails the test.
            e.message += static_cast<int>(random() % 12) << 8;
            events.push_back(e);
        }
        std::vector<tagGuessItem> expected = events;
        alignSortingEachTime(expected);
        AlignChordNotes(events);
        ASSERT_EQ(events, expected) << "round " << round;
    }
}

}  // namespace
}  // namespace partivona

// ---- into the engine document ---------------------------------------------------------------------------------

#include "app/playback/tests/sequencer/sequencer_fixture.h"
#include "engine/editing/pitch.h"

namespace partivona {
namespace {

struct Written {
    int kind, voice, key;
    bool operator==(const Written&) const = default;
};
// Reads the measure through GetCurBackupObj, the same object the transcription edits, and keeps
// the measure's own order. Symbols other than notes and rests are passed over.
std::vector<Written> writtenIn(CKvMeas& meas) {
    std::vector<Written> out;
    CKvMeas& live = *meas.GetCurBackupObj();
    for (short i = 0; i < live.GetMsgNum(); ++i) {
        CKvMsg* msg = live.GetMsg(i);
        if (!msg) continue;
        NoteHead head;
        // The head is asked for on notes only. A rest, or a note whose head cannot be read, gets
        // key 0.
        const int key = msg->m_nKind == MsgKind::Note && msg->GetNoteHead(head) ? head.key : 0;
        if (msg->m_nKind == MsgKind::Note || msg->m_nKind == MsgKind::Rest) out.push_back({msg->m_nKind, msg->m_nVoice, key});
    }
    return out;
}
int countOf(const std::vector<Written>& written, int kind, int voice) {
    return static_cast<int>(std::count_if(written.begin(), written.end(),
                                          [&](const Written& w) { return w.kind == kind && w.voice == voice; }));
}

// Other music surrounds the recording: a second voice, a second staff and a measure after the
// range. The second recorded note is held over the bar line, so it has to turn up in both
// measures.
TEST(TranscriptionIntoTheScore, TheRecordedRangeOfTheVoiceIsReplacedAndOthersStay) {
    seqtest::Score score(3, 2);
    CKvDoc& doc = score.doc;
    doc.m_bUndoOn = 1;
    score.note(score.meas(0), 0, 1920, 50);                   // voice 1, recorded over
    CKvMsg* second = score.note(score.meas(0), 0, 960, 55);   // voice 2 stays
    second->m_nVoice = 2;
    score.note(score.meas(0, 1), 0, 1920, 40);                // the other staff stays
    score.note(score.meas(2), 0, 1920, 52);                   // after the range: stays
    doc.ResetBackup();

    std::vector<tagGuessItem> events{on(1, 0, 60), off(1, 470, 60), on(1, 960, 64), off(2, 950, 64)};
    std::vector<CKvMsg*> ties;
    std::int32_t first = -1;
    std::int32_t last = -1;
    // The target refers to the local first and last, so the two clearing calls widen them from -1
    // to the range 1 to 2, and the transcription then works on that range.
    RecordingTarget target{doc, events, ties, first, last, 0, 1, {}};
    ClearRecordedMeasures(target, 1, 1);
    ClearRecordedMeasures(target, 2, 2);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 2);
    ASSERT_TRUE(TranscribeRecording(target, 3));
    // Events and ties are used up by the call, so a later recording starts with empty lists.
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(ties.empty());

    const std::vector<Written> m1 = writtenIn(score.meas(0));
    EXPECT_EQ(countOf(m1, MsgKind::Note, 2), 1);
    EXPECT_EQ(std::count(m1.begin(), m1.end(), Written{MsgKind::Note, 1, 50}), 0) << "the old note is gone";
    EXPECT_EQ(std::count(m1.begin(), m1.end(), Written{MsgKind::Note, 1, 60}), 1);
    EXPECT_EQ(std::count(m1.begin(), m1.end(), Written{MsgKind::Note, 1, 64}), 1);
    // The time between the end of the first note and the second note's start has to be filled with
    // at least one rest.
    EXPECT_GE(countOf(m1, MsgKind::Rest, 1), 1);
    const std::vector<Written> m2 = writtenIn(score.meas(1));
    EXPECT_EQ(std::count(m2.begin(), m2.end(), Written{MsgKind::Note, 1, 64}), 1) << "the tied piece";
    EXPECT_GE(countOf(m2, MsgKind::Rest, 1), 1);
    EXPECT_EQ(writtenIn(score.meas(0, 1)), (std::vector<Written>{{MsgKind::Note, 1, 40}}));
    EXPECT_EQ(writtenIn(score.meas(2)), (std::vector<Written>{{MsgKind::Note, 1, 52}}));
    EXPECT_EQ(doc.m_bChanged, 1);

    // One undo step brings the measures back.
    doc.ResetBackup();
    ASSERT_TRUE(doc.IsMultiEnableUndo());
    doc.MultiUndoStart();
    const std::vector<Written> back = writtenIn(score.meas(0));
    EXPECT_EQ(std::count(back.begin(), back.end(), Written{MsgKind::Note, 1, 50}), 1);
    // Undo must do both halves at once: bring the old note back and take the recorded ones away.
    EXPECT_EQ(std::count(back.begin(), back.end(), Written{MsgKind::Note, 1, 60}), 0);
    EXPECT_EQ(countOf(writtenIn(score.meas(1)), MsgKind::Note, 1), 0);
}

TEST(TranscriptionIntoTheScore, ANoteAfterAClefChangeTakesTheNewClef) {
    seqtest::Score score(1, 1);
    auto* clef = new CKvMsg(&score.meas(0));
    clef->m_nKind = MsgKind::Clef;
    // The clef has the recorded voice but survives the clearing, because a clef is not among the
    // kinds that are removed.
    clef->m_nVoice = 1;
    // Positions count 256ths of the measure, so this is its middle. One note comes before it and
    // the other after it.
    clef->m_nX = 128;
    clef->m_wType = quorbel::Clef::Bass;
    score.meas(0).AddMsg(clef, 1, 1);
    // The same key before the change and after it.
    std::vector<tagGuessItem> events{on(1, 0, 48), off(1, 470, 48), on(1, 1440, 48), off(1, 1910, 48)};
    std::vector<CKvMsg*> ties;
    std::int32_t first = -1;
    std::int32_t last = -1;
    RecordingTarget target{score.doc, events, ties, first, last, 0, 1, {}};
    ClearRecordedMeasures(target, 1, 1);
    ASSERT_TRUE(TranscribeRecording(target, 3));
    std::vector<std::pair<short, std::int16_t>> placed;  // x, y of the notes
    CKvMeas& live = *score.meas(0).GetCurBackupObj();
    for (short i = 0; i < live.GetMsgNum(); ++i)
        if (CKvMsg* msg = live.GetMsg(i); msg && msg->m_nKind == MsgKind::Note) placed.emplace_back(msg->m_nX, msg->m_nY);
    // Sorted by x, so the first entry is the note before the clef change and the second the one
    // after it.
    std::sort(placed.begin(), placed.end());
    ASSERT_EQ(placed.size(), 2u);
    // The expected height is computed by placing the same key under a given clef, so the test
    // holds no fixed coordinates.
    auto placedIn = [&](int clefType) {
        CKvMsg proto(&score.meas(0));
        proto.m_nKind = MsgKind::Note;
        proto.SetParamFromMidiKey(static_cast<short>(clefType), 48, &score.staff());
        return proto.m_nY;
    };
    EXPECT_EQ(placed[0].second, placedIn(score.meas(0).GetClefType()));
    EXPECT_EQ(placed[1].second, placedIn(quorbel::Clef::Bass));
    // Without this check, two clefs that put the key at the same height would let the lines above
    // pass whichever clef was used.
    EXPECT_NE(placed[0].second, placed[1].second);
}

TEST(TranscriptionIntoTheScore, RecordedKeysKeepTheirPitchUnderTheKeySignature) {
    // G major: an F natural takes a natural sign, the F sharp after it in the measure its sharp.
    seqtest::Score score(1, 1);
    score.meas(0).m_byKeyType = 1;
    score.meas(0).m_byKeyCount = 1;
    std::vector<tagGuessItem> events{on(1, 0, 65), off(1, 950, 65), on(1, 960, 66), off(1, 1910, 66)};
    std::vector<CKvMsg*> ties;
    std::int32_t first = -1;
    std::int32_t last = -1;
    RecordingTarget target{score.doc, events, ties, first, last, 0, 1, {}};
    ClearRecordedMeasures(target, 1, 1);
    ASSERT_TRUE(TranscribeRecording(target, 3));
    std::vector<std::pair<int, int>> written;  // key, accidental code
    CKvMeas& live = *score.meas(0).GetCurBackupObj();
    for (short i = 0; i < live.GetMsgNum(); ++i)
        if (CKvMsg* msg = live.GetMsg(i); msg && msg->m_nKind == MsgKind::Note) {
            NoteHead head;
            ASSERT_TRUE(msg->GetNoteHead(head));
            EXPECT_EQ(msg->GetMidiKeyFromPosY(nullptr, nullptr), head.key) << "the written pitch sounds as recorded";
            // Only the accidental's code bits are compared; other bits in the same byte are masked
            // off.
            written.emplace_back(head.key, msg->m_byAccidental & quorbel::Accidental::CodeMask);
        }
    EXPECT_EQ(written, (std::vector<std::pair<int, int>>{{65, quorbel::Accidental::Natural}, {66, quorbel::Accidental::Sharp}}));
}

// No measure was cleared, so first and last are still -1 and the call fails. It must drop the
// events all the same, or they would be left over for the next recording.
TEST(TranscriptionIntoTheScore, AnEmptyRangeWritesNothing) {
    seqtest::Score score(2, 1);
    std::vector<tagGuessItem> events{on(1, 0, 60)};
    std::vector<CKvMsg*> ties;
    std::int32_t first = -1;
    std::int32_t last = -1;
    RecordingTarget target{score.doc, events, ties, first, last, 0, 1, {}};
    EXPECT_FALSE(TranscribeRecording(target, 3));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(writtenIn(score.meas(0)).empty());
}

}  // namespace
}  // namespace partivona
