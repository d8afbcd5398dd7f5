// Horizontal spacing: note kinds, the column list of a measure column, natural and proportional widths,
// positions, grace notes, widths set by hand, block fitting and the spacing driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/editing/first_measure_fit.h"
#include "engine/editing/tests/doc_fixture.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_page.h"
#include "engine/model/note_time.h"

using testing_doc::newSymbol;
using testing_doc::setGeometry;

namespace {

// The fixture writes this into the document, and the expected widths below are multiples of it.
constexpr int kSpacingLineSpace = 8;

// The list lives in the shared engine context, not in the document, so it shows what the latest
// spacing call left there. A test must read it before another call rebuilds or frees it.
std::vector<_INFO_BY_TIME>& columns() { return quorbel::engineContext().spacing.columns; }

// Staves of 4/4 measures, line spacing 8, every measure 400 units wide with no header.
struct SpacingDoc {
    CKvDoc doc;
    SpacingDoc(short staves = 1, long measures = 2, int measPerBlock = 2) {
        // Clears the column list and slot counts an earlier test may have left, since they outlive
        // any document.
        quorbel::resetEngineContext();
        setGeometry(doc, 10, measPerBlock);
        EXPECT_EQ(doc.CreateDocument(staves, measures, 1, 4, 4), 1);
        doc.m_nLineSpace = kSpacingLineSpace;
        for (short s = 0; s < staves; ++s)
            for (long m = 0; m < measures; ++m) widen(meas(s, m), 400);
    }
    ~SpacingDoc() { quorbel::resetEngineContext(); }
    CKvSystem& system() { return *doc.mainSystem(); }
    CKvMeas& meas(short staff, long index) { return *system().GetMeas(staff, static_cast<short>(index)); }
    // Gives a measure a plain frame from x 0, so that expected positions need no allowance for an
    // inset or header. The zero real width stands for a width not cached yet.
    static void widen(CKvMeas& m, int width) {
        m.m_rcMeas = CRect(0, 0, width, 40);
        m.m_nLeftInset = 0;
        m.m_nHeaderWidth = 0;
        m.m_nRealWidth = 0;
    }
    // A symbol of a value at a start time in a voice.
    CKvMsg* add(CKvMeas& m, std::uint8_t kind, std::uint16_t value, short start, std::uint8_t voice = 1) {
        // Scales the start time to the 256 units of a measure's width: tick 240 of 960 gives x 64.
        // The lower bound of 1 avoids a division by zero in a measure without a length.
        CKvMsg* msg =
            newSymbol(m, kind, value, voice, static_cast<short>(start * 256 / std::max<int>(m.m_nWholeCount, 1)));
        // The qualified call takes the base class's AddMsg, not one the measure may have of its
        // own.
        m.CKvObject::AddMsg(msg, 1, 1);
        msg->CalcPlayTime();
        // Written after CalcPlayTime, so the start the test asked for is the one that stays, even
        // when it leaves gaps or overlaps in the voice.
        msg->m_wStartTime = start;
        return msg;
    }
};

void setTime(CKvMeas& m, int beats, int unit) {
    m.m_nBeats = static_cast<std::int16_t>(beats);
    m.m_nBeatUnit = static_cast<std::int16_t>(unit);
    // The length in ticks is derived from both fields, so it is computed after they are set: 3/4
    // gives 720 where 4/4 gives 960.
    m.CalcWholeCount();
}

TEST(Spacing, NoteKindOfADuration) {
    CKvSystem system;
    // A kind holds from its own length up to just below the next longer one, so 1919 falls to kind
    // 1. Kind 0 answers at both ends: from 1920 up, and for 6 or less, zero and negatives
    // included.
    const std::pair<int, int> cases[] = {{1920, 0}, {3840, 0}, {1919, 1}, {960, 1}, {480, 2}, {240, 3}, {120, 4},
                                         {60, 5},   {30, 6},   {15, 7},   {7, 8},   {6, 0},   {0, 0},   {-1, 0}};
    for (const auto& [ticks, kind] : cases) EXPECT_EQ(system.GetNoteKind(ticks), kind) << ticks;
}

TEST(Spacing, EmptyColumnWidths) {
    SpacingDoc d;
    // With line space 8 this is (24 + 16) * 4 = 160. The proportional width has no step to measure
    // in an empty column and gives 0.
    EXPECT_EQ(d.system().GetGoodMeasWidthInNatural(0, 1), (3 * kSpacingLineSpace + 16) * 4);
    EXPECT_EQ(d.system().GetGoodMeasWidthInMath(0, 1), 0);
    // The fixture makes measures 0 and 1, so 5 lies past the end and -1 before the start. Both
    // give 0 instead of failing.
    EXPECT_EQ(d.system().GetGoodMeasWidthInNatural(5, 1), 0) << "outside the system";
    EXPECT_EQ(d.system().GetGoodMeasWidthInMath(-1, 1), 0);
}

TEST(Spacing, OverflowSlotBesideALongerMeasure) {
    SpacingDoc d(2);
    // The lower measure now ends at tick 720 while the upper one runs to 960, so the upper staff's
    // last note starts where the shorter measure is already over.
    setTime(d.meas(1, 0), 3, 4);
    for (short t : {0, 240, 480, 720}) d.add(d.meas(0, 0), MsgKind::Note, 3, t);
    for (short t : {0, 240, 480}) d.add(d.meas(1, 0), MsgKind::Note, 3, t);
    EXPECT_EQ(d.system().GetGoodMeasWidthInNatural(0, 1), 400);
    ASSERT_EQ(quorbel::engineContext().spacing.slotCounts.size(), 4u) << "three beats and the overflow slot";
    std::vector<int> xs;
    for (const _INFO_BY_TIME& c : columns()) xs.push_back(c.nX);
    EXPECT_EQ(xs, (std::vector<int>{0, 64, 128, 192})) << "720 lies at the start of the overflow slot";
}

TEST(Spacing, EqualStartsMakeOneColumnOfTheWiderSymbol) {
    SpacingDoc d;
    CKvMsg* sharp = d.add(d.meas(0, 0), MsgKind::Note, 3, 0, 1);
    sharp->m_byAccidental = 1;
    // This extra room on the left goes to the sharpened note alone, so it shows which symbol the
    // column's left side came from.
    sharp->m_wLayoutD = 3;
    d.add(d.meas(0, 0), MsgKind::Note, 5, 0, 2);  // a sixteenth: the wider right side
    d.add(d.meas(0, 0), MsgKind::Note, 3, 240, 1);
    d.system().GetGoodMeasWidthInNatural(0, 1);
    ASSERT_EQ(columns().size(), 2u);
    // The two sides come from different symbols: the left is 8 + 3 = 11 from the sharpened note,
    // the right 5 * 8 / 2 = 20 from the sixteenth.
    EXPECT_EQ(columns()[0].wLeftWidth, kSpacingLineSpace + 3);
    EXPECT_EQ(columns()[0].wRightWidth, 5 * kSpacingLineSpace / 2);
}

TEST(Spacing, NaturalWidthFromTheDeficits) {
    // Two columns 5 ticks apart (shorter than a 128th: the 128th's gap of 4), the measure's real width stored.
    SpacingDoc d;
    CKvMeas& m = d.meas(0, 0);
    d.add(m, MsgKind::Note, 3, 0);
    d.add(m, MsgKind::Note, 3, 5);
    // Overrides the 0 the fixture stored, so that the slots are laid out over a known 400 units.
    m.m_nRealWidth = 400;
    // Slots: counts 2, 1, 0, 0 read as 2, 1, 1, 1 over 400: the columns at 0 and 12 (pushed past the first
    // one's right side). Deficits: 4 - (12 - 8 - 0 - 12 - 0) = 12; then 12 + 12 + the gap after the last
    // column (955 ticks, a half: 64).
    EXPECT_EQ(d.system().GetGoodMeasWidthInNatural(0, 1), 12 + 12 + 12 + 64);
}

TEST(Spacing, ProportionalWidths) {
    SpacingDoc d;
    CKvMeas& m = d.meas(0, 0);
    for (short t : {0, 240, 480, 720}) d.add(m, MsgKind::Note, 3, t);
    // Each of the four steps is 240 ticks, counting the last note up to the bar line, so each gets
    // 3 * 8 = 24 and the measure 96.
    EXPECT_EQ(d.system().GetGoodMeasWidthInMath(0, 1), 3 * kSpacingLineSpace * 4) << "the shortest step gets three spaces";
    // The natural width, in contrast, leaves its list filled for the placing of notes that
    // follows.
    EXPECT_TRUE(columns().empty()) << "the list is freed";

    // One-tick steps: the width would pass 32767 and is clamped.
    SpacingDoc e;
    // A larger line space is needed to reach the limit: 960 one-tick steps of 3 * 20 make 57600,
    // while 3 * 8 would give 23040 and fit.
    e.doc.m_nLineSpace = 20;
    e.add(e.meas(0, 0), MsgKind::Note, 3, 0);
    e.add(e.meas(0, 0), MsgKind::Note, 3, 1);
    EXPECT_EQ(e.system().GetGoodMeasWidthInMath(0, 1), 32767);

    // Two notes of one voice at one start never stop overlapping: the widening ends at the clamp.
    SpacingDoc f;
    f.add(f.meas(0, 0), MsgKind::Note, 3, 0);
    f.add(f.meas(0, 0), MsgKind::Note, 3, 0);
    f.add(f.meas(0, 0), MsgKind::Note, 3, 480);
    EXPECT_EQ(f.system().GetGoodMeasWidthInMath(0, 1), 32767);
}

TEST(Spacing, PositionsFromTheColumnList) {
    SpacingDoc d(2);
    std::vector<CKvMsg*> top;
    for (short t : {0, 240, 480, 720}) top.push_back(d.add(d.meas(0, 0), MsgKind::Note, 3, t));
    CKvMsg* half = d.add(d.meas(1, 0), MsgKind::Note, 2, 0);
    CKvMsg* third = d.add(d.meas(1, 0), MsgKind::Note, 3, 600);  // between two columns
    // Has to run before the two placing calls, which take no list as an argument and use the
    // columns left in the engine context.
    d.system().GetGoodMeasWidthInNatural(0, 1);
    std::vector<int> xs;
    // Copied before placing, because the column inserted for tick 600 would shift the indices
    // after it.
    for (const _INFO_BY_TIME& c : columns()) xs.push_back(c.nX);
    d.meas(0, 0).SetNotePosByStartTime();
    d.meas(1, 0).SetNotePosByStartTime();
    for (std::size_t i = 0; i < top.size(); ++i) EXPECT_EQ(top[i]->m_nX, xs[i]) << i;
    EXPECT_EQ(half->m_nX, xs[0]);
    // Tick 600 is 120 of the 240 ticks from 480 to 720, so the note lands halfway between columns
    // 2 and 3.
    EXPECT_EQ(third->m_nX, xs[2] + (xs[3] - xs[2]) * 120 / 240) << "interpolated between its neighbours";
    EXPECT_EQ(columns().size(), 5u) << "a column was inserted for it";
}

TEST(Spacing, GraceNotesBeforeTheirNote) {
    SpacingDoc d;
    CKvMeas& m = d.meas(0, 0);
    CKvMsg* note = d.add(m, MsgKind::Note, 3, 0);
    std::vector<CKvMsg*> graces;
    for (int i = 0; i < 3; ++i) {
        CKvMsg* g = d.add(m, MsgKind::Note, 4, 0);
        g->m_wFlags |= MsgFlag::Grace;
        // A note refers to its grace symbols by id, so they must also be in the measure, where the
        // ids can be looked up.
        note->m_arrGrace.push_back(g->m_dwMsgID);
        graces.push_back(g);
    }
    // A clef in the grace list is placed by a rule of its own and takes no share of the even
    // spread.
    CKvMsg* clef = newSymbol(m, MsgKind::Clef, 2, 1, 0);
    m.CKvObject::AddMsg(clef, 1, 1);
    note->m_arrGrace.push_back(clef->m_dwMsgID);
    // Less than 12 spaces of room: spread evenly from the left limit to one space before the note.
    note->m_nX = 100;
    m.SetGraceNotePosByStartTime(note, 40);
    // The room is 100 - 40 = 60, less than 12 * 8 = 96. The spread covers 100 - 8 - 40 = 52, a
    // step of 17 after integer division, so the graces stand at 40, 57 and 74.
    EXPECT_EQ(graces[0]->m_nX, 40);
    EXPECT_EQ(graces[1]->m_nX, 40 + (100 - kSpacingLineSpace - 40) / 3);
    EXPECT_EQ(graces[2]->m_nX, 40 + 2 * ((100 - kSpacingLineSpace - 40) / 3));
    // Halfway between the left limit and four spaces before the note: (100 - 32 + 40) / 2 = 54.
    EXPECT_EQ(clef->m_nX, (100 - 4 * kSpacingLineSpace + 40) / 2);
    // Room enough: four spaces each, ending before the note.
    note->m_nX = 200;
    m.SetGraceNotePosByStartTime(note, 40);
    // Now the room is 160, so the left limit no longer matters: counting back from 200 in steps of
    // 32 gives 104, 136 and 168.
    EXPECT_EQ(graces[0]->m_nX, 200 - 3 * 4 * kSpacingLineSpace);
    EXPECT_EQ(graces[2]->m_nX, 200 - 4 * kSpacingLineSpace);
    // A grace group counts four spaces each on the note's left.
    unsigned short left = 0, right = 0;
    note->GetNoteLeftWidth(left, right);
    // Three graces of 32 make 96; the clef in the same list adds nothing.
    EXPECT_EQ(left, 3 * 4 * kSpacingLineSpace);
}

TEST(Spacing, ProportionalPositionsAndTheCentredWholeRest) {
    SpacingDoc d;
    CKvMeas& m = d.meas(0, 0);
    CKvMsg* note = d.add(m, MsgKind::Note, 3, 0);
    CKvMsg* rest = d.add(m, MsgKind::Rest, 3, 240);
    // Moved off its place on purpose: add() already put the rest at 64, so without this the check
    // could pass with nothing done.
    rest->m_nX = 200;
    m.NoteSpaceOrder(0, 1, 0, 1);
    EXPECT_EQ(note->m_nX, 0);
    EXPECT_EQ(rest->m_nX, 64) << "from the start time the voice gives it";

    SpacingDoc e;
    CKvMsg* whole = e.add(e.meas(0, 0), MsgKind::Rest, 1, 0);
    e.meas(0, 0).NoteSpaceOrder(0, 1, 0, 1);
    // The middle of 400 is 200, less one space 192. m_nX is kept in the measure's own units, hence
    // the conversion before comparing.
    EXPECT_EQ(whole->m_nX, e.meas(0, 0).AbsXToMeasX(200 - kSpacingLineSpace, MsgKind::Rest)) << "centred, one space left";
}

TEST(Spacing, MovesOfX) {
    SpacingDoc d;
    CKvMeas& m = d.meas(0, 0);
    CKvMsg* before = d.add(m, MsgKind::Note, 3, 0);
    CKvMsg* at = d.add(m, MsgKind::Note, 3, 480);
    CKvMsg* after = d.add(m, MsgKind::Note, 3, 720);
    before->m_nX = 64;
    at->m_nX = 128;
    after->m_nX = 192;
    // Maps the part from 128 to 256 onto 64 to 256, so x 192 becomes 64 + 64 * 192 / 128 = 160.
    // With the third argument 0, symbols left of the old x are not touched.
    m.ChangeX(128, 64, 0, 0);
    EXPECT_EQ(after->m_nX, 160);
    EXPECT_EQ(at->m_nX, 64);
    EXPECT_EQ(before->m_nX, 64) << "left of the old x: stays";
    before->m_nX = 64;
    at->m_nX = 128;
    after->m_nX = 192;
    // With the third argument 1 the symbols are split at tick 480 and both sides are scaled: 64
    // becomes 64 * 192 / 128 = 96, and 192 becomes 192 + 64 * 64 / 128 = 224.
    m.ChangeX(128, 192, 1, 480);
    EXPECT_EQ(before->m_nX, 96) << "by time: the left part maps onto [0, new]";
    EXPECT_EQ(at->m_nX, 192);
    EXPECT_EQ(after->m_nX, 224);
    at->m_nX = 300;
    // The part right of 256 has no length to scale by, so the call leaves x as it is.
    at->ChangeX(256, 10, 0, 0);
    EXPECT_EQ(at->m_nX, 300) << "an old x of 256 maps nothing";
}

TEST(Spacing, MeasureWidthsByHand) {
    SpacingDoc d(1, 6, 2);  // blocks of measures 0-1, 2-3, 4-5
    CKvPage& page = *d.doc.GetPage(0);
    // A copy, not a reference, since the call below could change the block's own list.
    const std::vector<std::uint16_t> first = page.GetBlock(0)->m_arrMeasX;
    // The range takes in measure 1, but its block starts at measure 0, before the range, so that
    // measure keeps its width. Only the block of measures 2 and 3 is set.
    d.doc.SetMeasWidth(120, 1, 3);
    EXPECT_EQ(page.GetBlock(0)->m_arrMeasX, first) << "a block that starts before the range";
    const CKvBlock& second = *page.GetBlock(1);
    EXPECT_EQ(second.m_arrMeasX[1] - second.m_arrMeasX[0], 120);
    EXPECT_EQ(second.m_arrMeasX[2] - second.m_arrMeasX[1], 120);
    EXPECT_EQ(d.doc.GetMeasWidth(2), 120);
    // The index counts within the block: it holds measures 0 and 1, so 2 is one too many.
    EXPECT_THROW(page.GetBlock(2)->SetMeasWidth(2, 10), quorbel::InvalidArgument);
}

TEST(Spacing, BlockWidthsFromTheNaturalWidths) {
    SpacingDoc d(1, 2, 2);
    CKvBlock& block = *d.doc.GetPage(0)->GetBlock(0);
    // Only the first measure gets notes; the second stays empty, so any need for width lies on one
    // side.
    for (short t : {0, 120, 240, 360, 480, 600, 720, 840}) d.add(d.meas(0, 0), MsgKind::Note, 4, t);
    const int available = block.m_rcBlock.Width() - block.m_arrMeasX[0];
    // First argument 1 divides the room evenly, 0 follows the natural widths. The tolerance of 1
    // covers the integer division.
    block.SetGoodMeasWidth(1, 0);
    EXPECT_NEAR(block.m_arrMeasX[1] - block.m_arrMeasX[0], available / 2, 1) << "equal division";
    block.SetGoodMeasWidth(0, 0);
    EXPECT_GT(block.m_arrMeasX[1] - block.m_arrMeasX[0], available / 2) << "eight eighths need more room than none";
}

TEST(Spacing, BlockWithoutRoomSpreadsItsMeasuresInsteadOfDividingByZero) {
    SpacingDoc d(1, 2, 2);
    CKvBlock& block = *d.doc.GetPage(0)->GetBlock(0);
    block.m_rcBlock.right = block.m_rcBlock.left;  // no room: equal widths adding up to 0
    d.meas(0, 0).m_nHeaderWidth = 60;
    const int x0 = block.m_arrMeasX[0];
    block.SetGoodMeasWidth(1, 0);
    // The room is the block's width 0 less the start x0, so it is negative, and half of it goes to
    // the first measure. The cast matches the unsigned 16-bit values the block stores.
    EXPECT_EQ(block.m_arrMeasX[1], static_cast<std::uint16_t>(x0 + (0 - x0) / 2))
        << "spread, not a multiply-divide's -1";
}

// A block's first measure widened for a wider header, the way the renderer re-fits it and then corrects each
// measure's positions: a slur that runs from the second measure to the block's end still ends there, also when
// the measures' widths were never cached (as in a document read from a file).
TEST(Spacing, SlurToTheBlockEndStaysInsideWhenTheFirstMeasureIsRefitted) {
    SpacingDoc d(1, 3, 3);
    CKvBlock& block = *d.doc.GetPage(0)->GetBlock(0);
    block.UpdateMeasXY(1, 0, 0);
    // Taken before the refit, as the mark the slur's end must still meet afterwards.
    const int end = block.m_arrMeasX[3];
    CKvMeas& second = d.meas(0, 1);
    const int startInMeas = 20;  // measure-relative
    CKvMsg* slur = newSymbol(second, MsgKind::FreeSlur, 0, 1, second.AbsXToMeasX(startInMeas, MsgKind::FreeSlur));
    // The second x is an offset from the slur's start, so start plus offset falls exactly on the
    // block's end.
    slur->m_nX2 = static_cast<std::int16_t>(end - block.m_arrMeasX[1] - startInMeas);
    second.CKvObject::AddMsg(slur, 1, 1);
    for (long m = 0; m < 3; ++m) d.meas(0, m).m_nRealWidth = 0;
    ASSERT_TRUE(quorbel::fitFirstMeasure(block, 0, 60, 0));
    for (long m = 0; m < 3; ++m) {
        CKvMeas& meas = d.meas(0, m);
        const short header = m == 0 ? 60 : 0;
        const int width =
            block.m_arrMeasX[static_cast<std::size_t>(m) + 1] - block.m_arrMeasX[static_cast<std::size_t>(m)] - header;
        // Runs while the measure still holds its old header and width; the new ones are stored
        // only afterwards, in the order the renderer uses.
        meas.MsgPosCorrect(header, static_cast<short>(width));
        meas.m_nHeaderWidth = header;
        meas.m_nRealWidth = static_cast<std::uint16_t>(width);
    }
    CKvMsg& moved = *second.GetMsg(static_cast<short>(second.GetMsgNum() - 1));
    ASSERT_EQ(moved.m_nKind, MsgKind::FreeSlur);
    const int slurEnd = block.m_arrMeasX[1] + second.MeasXToAbsX(moved.m_nX, MsgKind::FreeSlur) + moved.m_nX2;
    // A small band instead of equality, because the start goes through the measure's scaled units
    // and rounds on the way there and back.
    EXPECT_LE(slurEnd, end + 1);
    EXPECT_GE(slurEnd, end - 2);
}

// Hairpins and octave lines keep their length, not their far end. A block's first measure widened for a wider
// header, the way the renderer re-fits it and then corrects each measure's positions: a line from the second
// measure still ends where it ended in its measure, not past the block's end.
TEST(Spacing, LinesKeepTheirFarEndsWhenTheFirstMeasureIsRefitted) {
    struct Case {
        const char* name;
        std::uint8_t kind;
        bool closing;
        int startInMeas;     // in the second measure, measure-relative
        long endMeas;        // the measure the far end falls in
        int endFromMeasEnd;  // the far end's distance from that measure's end
    };
    const Case cases[] = {
        {"crescendo to the block's end", MsgKind::Hairpin, false, 20, 2, 1},
        {"decrescendo across the bar line", MsgKind::Hairpin, true, 100, 2, 150},
        {"crescendo within its measure", MsgKind::Hairpin, false, 40, 1, 100},
        {"octave line across the bar line", MsgKind::OctaveLine, false, 50, 2, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case, since the refit changes the block's measure positions.
        SpacingDoc d(1, 3, 3);
        CKvBlock& block = *d.doc.GetPage(0)->GetBlock(0);
        block.UpdateMeasXY(1, 0, 0);
        const auto X = [&block](long j) { return static_cast<int>(block.m_arrMeasX[static_cast<std::size_t>(j)]); };
        const int farWidth = X(c.endMeas + 1) - X(c.endMeas);
        // The far end as a block position, less the position of the start. It may span a bar line:
        // the second case runs from 100 into measure 1 to 150 before the end of measure 2.
        const int length = X(c.endMeas) + farWidth - c.endFromMeasEnd - X(1) - c.startInMeas;
        CKvMeas& second = d.meas(0, 1);
        CKvMsg* line = newSymbol(second, c.kind, 1, 1, second.AbsXToMeasX(static_cast<short>(c.startInMeas), c.kind));
        if (c.kind == MsgKind::Hairpin) {
            // A hairpin keeps a signed length in an unsigned 16-bit field, and a negative one
            // marks it as closing. A length of -300 is stored as 65236.
            line->m_wValue = static_cast<std::uint16_t>(c.closing ? -length : length);
        } else {
            // An octave line keeps its length in two fields, which have to agree before and after
            // the correction.
            line->m_nX2 = static_cast<std::int16_t>(length);
            line->m_wValue = static_cast<std::uint16_t>(length);
        }
        second.CKvObject::AddMsg(line, 1, 1);
        for (long m = 0; m < 3; ++m) d.meas(0, m).m_nRealWidth = 0;
        ASSERT_TRUE(quorbel::fitFirstMeasure(block, 0, 60, 0));
        for (long m = 0; m < 3; ++m) {
            CKvMeas& meas = d.meas(0, m);
            const short header = m == 0 ? 60 : 0;
            const int width = block.m_arrMeasX[static_cast<std::size_t>(m) + 1] -
                              block.m_arrMeasX[static_cast<std::size_t>(m)] - header;
            meas.MsgPosCorrect(header, static_cast<short>(width));
            meas.m_nHeaderWidth = header;
            meas.m_nRealWidth = static_cast<std::uint16_t>(width);
        }
        CKvMsg& moved = *second.GetMsg(static_cast<short>(second.GetMsgNum() - 1));
        ASSERT_EQ(moved.m_nKind, c.kind);
        // The cast back to signed recovers the direction: 65236 reads as -300 again. Without it a
        // closing hairpin would look very long and positive.
        const int newLength = c.kind == MsgKind::Hairpin ? static_cast<std::int16_t>(moved.m_wValue) : moved.m_nX2;
        EXPECT_EQ(newLength < 0, c.closing);
        const int lineEnd = X(1) + second.MeasXToAbsX(moved.m_nX, c.kind) + std::abs(newLength);
        // The far end at the same share of its measure's width as before.
        const int newFarWidth = X(c.endMeas + 1) - X(c.endMeas);
        // If the far measure shrinks from 400 to 380, an end 300 into it belongs at 300 * 380 /
        // 400 = 285.
        const int wanted = X(c.endMeas) + (farWidth - c.endFromMeasEnd) * newFarWidth / farWidth;
        EXPECT_NEAR(lineEnd, wanted, 2);
        EXPECT_LE(lineEnd, X(3));
        if (c.kind == MsgKind::OctaveLine) {
            EXPECT_EQ(moved.m_wValue, static_cast<std::uint16_t>(moved.m_nX2));
        }
    }
}

TEST(Spacing, DriverSetsModesAndPositions) {
    SpacingDoc d(2, 2, 2);
    CKvMsg* a1 = d.add(d.meas(0, 0), MsgKind::Note, 3, 0);
    CKvMsg* a2 = d.add(d.meas(0, 0), MsgKind::Note, 3, 240);
    CKvMsg* b2 = d.add(d.meas(1, 0), MsgKind::Note, 2, 0);
    // Neither x fits its start time, so the checks below can only pass if the driver moves both
    // notes.
    a1->m_nX = 10;
    a2->m_nX = 200;
    // First argument 1 selects proportional spacing, which puts tick 240 at 240 * 256 / 960 = 64.
    // The mode is stored in the measures of both staves.
    d.doc.SetNoteSpace(1, 0, 0, 0, 0, 1);
    EXPECT_EQ(d.meas(0, 0).m_nSpaceMode, 1u);
    EXPECT_EQ(d.meas(1, 0).m_nSpaceMode, 1u);
    EXPECT_EQ(a1->m_nX, 0);
    EXPECT_EQ(a2->m_nX, 64);
    EXPECT_TRUE(columns().empty());
    a2->m_nX = 5;
    // Mode 0 goes through the shared column list, so notes that start together on different staves
    // get one x.
    d.doc.SetNoteSpace(0, 0, 0, 0, 0, 1);
    EXPECT_EQ(d.meas(0, 0).m_nSpaceMode, 0u);
    EXPECT_EQ(a1->m_nX, b2->m_nX) << "one column for the staves";
    EXPECT_GT(a2->m_nX, a1->m_nX);
    EXPECT_EQ(d.doc.m_bChanged, 1);
}

TEST(Spacing, BlockMeasureCountsFollowTheirWidths) {
    SpacingDoc d(1, 8, 2);  // four blocks of two measures
    CKvPage& page = *d.doc.GetPage(0);
    ASSERT_EQ(page.GetBlockNum(), 4);
    EXPECT_EQ(d.doc.SetBlockMeasCount(0, 0, 3), 1);
    std::vector<int> counts;
    for (short b = 0; b < page.GetBlockNum(); ++b) counts.push_back(page.GetBlock(b)->m_nMeasNum);
    // The first block takes a measure from those after it: 3 + 2 + 2 leaves one of the eight for
    // the last block.
    EXPECT_EQ(counts, (std::vector<int>{3, 2, 2, 1})) << "the last block is cut to what is left";
    EXPECT_EQ(page.GetBlock(1)->m_nFirstMeas, 3);
    d.doc.SetBlockMeasCount(0, 0, 7);
    counts.clear();
    for (short b = 0; b < page.GetBlockNum(); ++b) counts.push_back(page.GetBlock(b)->m_nMeasNum);
    EXPECT_EQ(counts, (std::vector<int>{7, 1})) << "blocks past the last measure are removed";
    d.doc.SetBlockMeasCount(0, 0, 2);
    counts.clear();
    for (short b = 0; b < page.GetBlockNum(); ++b) counts.push_back(page.GetBlock(b)->m_nMeasNum);
    // Only the first count and the sum are pinned; how the other six measures are divided among
    // blocks is left open.
    EXPECT_EQ(counts.front(), 2);
    int sum = 0;
    for (int c : counts) sum += c;
    EXPECT_EQ(sum, 8) << "the measures left get blocks again";
}

TEST(Spacing, BeatCaretPositions) {
    SpacingDoc d(2);
    CKvMsg* a = d.add(d.meas(0, 0), MsgKind::Note, 3, 240);
    CKvMsg* b = d.add(d.meas(1, 0), MsgKind::Note, 3, 240);
    a->m_nX = 70;
    b->m_nX = 60;
    // Beat 1 of four starts at tick 240, where both staves have a note.
    EXPECT_EQ(d.doc.GetBeatCaretPos(1, 4, 0), 60) << "the smaller x of the staves";
    // With no symbol to go by, the position is the beat's share of the width: 2 * 256 / 4 = 128.
    EXPECT_EQ(d.doc.GetBeatCaretPos(2, 4, 0), 128) << "no symbol in the beat";
    // A beat count of 0 gives 0 instead of a division by it.
    EXPECT_EQ(d.doc.GetBeatCaretPos(1, 0, 0), 0);
}

TEST(Spacing, DocumentRespacesTheCaretColumn) {
    SpacingDoc d(2);
    d.doc.m_bUndoOn = 1;
    CKvMsg* a = d.add(d.meas(0, 1), MsgKind::Note, 3, 0);
    CKvMsg* b = d.add(d.meas(1, 1), MsgKind::Note, 3, 0);
    a->m_nX = b->m_nX = 5;
    // The respacing works on the caret's column, so page, block and measure are pointed at measure
    // 1 by hand.
    d.doc.m_pCurPage = d.doc.GetPage(0);
    d.doc.m_pCurBlock = d.doc.GetPage(0)->GetBlock(0);
    d.doc.m_pCurMeas = &d.meas(0, 1);
    // This call and the one after the respacing bracket it, so that what happens between them
    // forms one undo step.
    d.doc.ResetBackup();
    d.doc.NoteSpaceOrder(0);
    d.doc.ResetBackup();
    for (short s = 0; s < 2; ++s) {
        ASSERT_EQ(d.meas(s, 1).GetMsgNum(), 1);
        // Both staves move although the caret's measure is on staff 0.
        EXPECT_EQ(d.meas(s, 1).GetMsg(0)->m_nX, 0) << s;
    }
    d.doc.MultiUndoStart();
    // The notes are fetched from the measures again, not read through a and b, since an undo may
    // put other objects in their place.
    EXPECT_EQ(d.meas(0, 1).GetMsg(0)->m_nX, 5) << "one undo step";
    EXPECT_EQ(d.meas(1, 1).GetMsg(0)->m_nX, 5);
}

}  // namespace
