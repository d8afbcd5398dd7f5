/*
 * Checks how the document writes tempo into metronome symbols and measures, and how swing and
 * velocity change a note's MIDI head. The symbol tests pass a loose CKvMsg to the document and
 * read back the words it filled in. The measure tests edit a SelDoc score and read m_nTempo, where
 * -1 stands for a measure with no tempo of its own. In the undo test, ResetBackup between the
 * edits makes each one a separate step. The swing and velocity tests build their notes with
 * timedNote, because both values live in the head.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/editing/tests/selection_fixture.h"
#include "engine/model/engine_error.h"

using testing_doc::SelDoc;

namespace {

// The stored microseconds are those of a quarter, whatever note the beat is. Unit 6 at 60 makes a
// dotted quarter last 1000000, so a quarter is 1000000 / 1.5 = 666666, truncated. Unit 3 at 120
// gives an eighth 500000 and a quarter 1000000. Units outside 0 to 8 store no note value, and the
// beat counts as a quarter: -1 at 100 gives 600000.
TEST(TempoSign, BeatUnitsGiveTheirNotesAndMicrosecondsPerQuarter) {
    struct Case {
        int unit;
        int bpm;
        std::uint16_t value;
        std::uint8_t dot;
        std::int32_t micros;
    };
    const Case cases[] = {
        {0, 60, 1, 0, 250000}, {2, 120, 3, 0, 500000},  {3, 120, 4, 0, 1000000},
        {5, 60, 2, 1, 333333}, {6, 60, 3, 1, 666666},   {7, 120, 4, 1, 666666},
        {8, 40, 5, 1, 4000000}, {9, 60, 0, 0, 1000000}, {-1, 100, 0, 0, 600000},
        {2, 0, 3, 0, 500000},  {2, -7, 3, 0, 500000},   // below 1 beat per minute: 120
    };
    for (const Case& c : cases) {
        SelDoc d(1, 2);
        CKvMsg mark;
        mark.m_nKind = MsgKind::Metronome;
        mark.m_nX = 77;
        const std::array<std::uint8_t, 3> head = {1, 2, 3};
        EXPECT_EQ(d.doc.SetTempoSign(&mark, c.unit, c.bpm, 6, head.data(), 3, 0x02), 1);
        EXPECT_EQ(mark.m_wStyle, c.value) << c.unit;
        EXPECT_EQ(mark.m_byAccidental, c.dot) << c.unit;
        EXPECT_EQ(mark.m_nStem, c.micros) << c.unit << " at " << c.bpm;
        EXPECT_EQ(mark.m_wType, 3);  // the second part: a dotted quarter
        EXPECT_EQ(mark.m_byDots, 1);
        EXPECT_EQ(mark.m_wOrgStartTime, 77);
        EXPECT_EQ(mark.m_wFlags, 1);
        EXPECT_EQ(mark.m_nVoice, 2);
        EXPECT_EQ(mark.headSize(), 3);
        EXPECT_EQ(d.doc.m_bChanged, 1);
    }
}

// Bit 0x08 makes the second part a number: it goes to m_dwLinkID, and m_wType becomes 0xFFFF to
// say so. Bit 0x04 sets m_byState. Without 0x02 the notes are hidden: both note words become 10
// and their dots are cleared, even though unit 6 is a dotted quarter.
TEST(TempoSign, OptionBitsChooseNumberHiddenNotesAndState) {
    SelDoc d(1, 2);
    CKvMsg mark;
    EXPECT_EQ(d.doc.SetTempoSign(&mark, 2, 90, 90, nullptr, 0, 0x08 | 0x02 | 0x04), 1);
    EXPECT_EQ(mark.m_wType, 0xFFFF);
    EXPECT_EQ(mark.m_dwLinkID, 90u);
    EXPECT_EQ(mark.m_byState, 1);
    CKvMsg hidden;
    d.doc.SetTempoSign(&hidden, 6, 90, 6, nullptr, 0, 0);
    EXPECT_EQ(hidden.m_wStyle, 10);
    EXPECT_EQ(hidden.m_wType, 10);
    EXPECT_EQ(hidden.m_byAccidental, 0);
    EXPECT_EQ(hidden.m_byDots, 0);
    EXPECT_EQ(hidden.m_byState, 0);
}

TEST(BaseTempo, FillsFromUnitsNumberAndHeadRecord) {
    SelDoc d(1, 2);
    CKvMsg mark;
    mark.m_byDots = 3;
    mark.m_wOrgStartTime = 40;
    const tagLYRICSUNIT head{0x11, 0x22, 0x00AABBCC, 0x44};
    EXPECT_EQ(d.doc.SetBaseTempo(&mark, 7, 132, 2, head, 0x01), 1);
    EXPECT_EQ(mark.m_clrColor, 0x00AABBCCu);
    // The head is the 16-byte record itself, four 4-byte fields with the low byte first. The
    // colour therefore starts at byte 8 with 0xCC, and it is also copied to m_clrColor.
    ASSERT_EQ(mark.headSize(), 16);
    EXPECT_EQ(mark.head()[8], 0xCC);
    EXPECT_EQ(mark.head()[12], 0x44);
    EXPECT_EQ(mark.m_wOrgStartTime, 0);
    EXPECT_EQ(mark.m_wStyle, 4);
    EXPECT_EQ(mark.m_byAccidental, 1);
    EXPECT_EQ(mark.m_dwLinkID, 132u);
    EXPECT_EQ(mark.m_wType, 0xFFFF);  // without bit 0x02 the number shows; the dots byte is kept
    EXPECT_EQ(mark.m_byDots, 3);
    EXPECT_EQ(mark.m_nStem, 1);
    EXPECT_EQ(mark.m_nVoice, 2);
    d.doc.SetBaseTempo(&mark, 12, 60, 1, head, 0x02 | 0x04);
    EXPECT_EQ(mark.m_wStyle, 4);  // an unknown first unit leaves both
    EXPECT_EQ(mark.m_wType, 2);
    EXPECT_EQ(mark.m_byDots, 0);
    EXPECT_EQ(mark.m_byState, 1);
}

std::vector<int> tempos(SelDoc& d, short staff, int from, int to) {
    std::vector<int> out;
    for (int m = from; m <= to; ++m) out.push_back(d.meas(staff, static_cast<short>(m)).m_nTempo);
    return out;
}

TEST(MeasureTempo, ModesRampPercentOffsetAndClearOnEveryStaff) {
    SelDoc d(2, 10);
    // The measures are put in order but the tempos are not exchanged with them: 60 goes to measure
    // 3 and 120 to measure 7. The step is (120 - 60) / (7 - 3) = 15.
    d.doc.SetTempo(7, 3, 60, 120, 1);  // swapped ends
    EXPECT_EQ(tempos(d, 0, 3, 7), (std::vector<int>{60, 75, 90, 105, 120}));
    EXPECT_EQ(tempos(d, 1, 3, 7), (std::vector<int>{60, 75, 90, 105, 120}));
    EXPECT_EQ(d.meas(0, 2).m_nTempo, -1);
    EXPECT_EQ(d.doc.m_bChanged, 1);

    struct Case {
        int start;
        int a;
        int mode;
        int expected;
    };
    // Mode 0 sets, 1 ramps, 2 takes a percentage, 3 adds and 4 clears to -1; an unknown mode such
    // as 9 changes nothing. A measure at -1 counts as 120, so adding 10 gives 130 and 50 percent
    // gives 60. Results stop at 400: 200 * 300 / 100 = 600 becomes 400. A negative value in mode 0
    // or 2 falls back to 120, while an offset stops at 0. The one-measure ramp simply takes its
    // start value.
    const Case cases[] = {
        {100, -500, 3, 0}, {100, 20, 3, 120}, {390, 50, 3, 400}, {-1, 10, 3, 130},
        {100, -5, 0, 120}, {100, 1000, 0, 400}, {100, 1, 1, 1},
        {100, 150, 2, 150}, {-1, 50, 2, 60}, {100, -50, 2, 120}, {200, 300, 2, 400},
        {100, 0, 4, -1}, {100, 77, 9, 100},
    };
    for (const Case& c : cases) {
        d.meas(0, 0).m_nTempo = static_cast<std::int16_t>(c.start);
        d.doc.SetTempo(0, 0, c.a, 0, c.mode);
        EXPECT_EQ(d.meas(0, 0).m_nTempo, c.expected) << c.start << " " << c.a << " mode " << c.mode;
    }
    // With ten measures the last index is 9, so the range is refused as a whole, and measure 8
    // shows that nothing was written before the throw.
    EXPECT_THROW(d.doc.SetTempo(8, 10, 60, 60, 0), quorbel::InvalidArgument);
    EXPECT_EQ(d.meas(0, 8).m_nTempo, -1);
}

TEST(MeasureTempo, ChangeTempoSetsTheCaretColumnOfANormalBlockOnly) {
    SelDoc d(2, 6, 2, 3);
    d.doc.m_pCurPage = &d.page(0);
    d.doc.m_pCurMeas = &d.meas(1, 4);
    d.doc.m_pCurBlock = d.placeOf(d.meas(1, 4)).block;
    // The tempo is cut to its low 16 bits, so 0x10000 + 96 arrives as 96. The caret is on staff 1,
    // yet staff 0 gets the tempo too, because the whole column is set.
    d.doc.ChangeTempo(0x10000 + 96, 0);
    EXPECT_EQ(d.meas(0, 4).m_nTempo, 96);
    EXPECT_EQ(d.meas(1, 4).m_nTempo, 96);
    EXPECT_EQ(d.meas(0, 3).m_nTempo, -1);

    d.doc.m_bChanged = 0;
    d.doc.m_pCurBlock->m_nBlockType = 2;
    d.doc.ChangeTempo(50, 0);
    EXPECT_EQ(d.meas(0, 4).m_nTempo, 96);
    // The document is marked as changed even when the block type, or the lack of a current block,
    // keeps every tempo as it was.
    EXPECT_EQ(d.doc.m_bChanged, 1);
    d.doc.m_bChanged = 0;
    d.doc.m_pCurBlock = nullptr;
    d.doc.ChangeTempo(50, 0);
    EXPECT_EQ(d.doc.m_bChanged, 1);
}

TEST(MeasureTempo, ChangeTempoAndSetTempoAreUndone) {
    SelDoc d(2, 6, 2, 3);
    d.doc.m_bUndoOn = 1;
    d.doc.m_pCurPage = &d.page(0);
    d.doc.m_pCurMeas = &d.meas(0, 1);
    d.doc.m_pCurBlock = d.placeOf(d.meas(0, 1)).block;
    d.doc.ResetBackup();
    d.doc.ChangeTempo(88, 0);
    d.doc.ResetBackup();
    d.doc.SetTempo(0, 2, 70, 0, 0);
    d.doc.ResetBackup();
    EXPECT_EQ(tempos(d, 1, 0, 2), (std::vector<int>{70, 70, 70}));
    // The first undo takes back only the range edit, so measure 1 returns to 88 and its neighbours
    // to -1; the second removes the 88 as well.
    d.doc.MultiUndoStart();
    EXPECT_EQ(tempos(d, 1, 0, 2), (std::vector<int>{-1, 88, -1}));
    d.doc.MultiUndoStart();
    EXPECT_EQ(tempos(d, 1, 0, 2), (std::vector<int>{-1, -1, -1}));
    d.doc.MultiRedoStart();
    EXPECT_EQ(tempos(d, 0, 0, 2), (std::vector<int>{-1, 88, -1}));
}

// A note of voice 1 with a MIDI head, a play time and a start time.
CKvMsg* timedNote(SelDoc& d, CKvMeas& m, short start, std::uint16_t playTime) {
    CKvMsg* n = d.add(m, MsgKind::Note, 10, 0);
    n->MakeMidiMsgFromY(1);
    n->m_wStartTime = start;
    n->m_wPlayTime = playTime;
    return n;
}

TEST(Swing, OnAndOffTheGridInDoublePrecisionTruncated) {
    SelDoc d(1, 2);
    CKvMeas& m = d.meas(0, 0);
    struct Case {
        short start;
        float p;
        int n;
        std::uint32_t length;
        std::int32_t offset;
    };
    // The grid is 240 ticks for n = 4 and 120 for n = 5. On the grid the length is 240 * p / 50,
    // so 66 gives 316.8, cut to 316. Off the grid it is 240 * (100 - p) / 50 = 163.2, and the
    // start moves by 240 * (p - 50) / 100 = 38.4. A p below 50 moves it earlier: 40 gives -24.
    const Case cases[] = {
        {120, 66.f, 4, 163, 38},  {360, 66.f, 4, 163, 38},  {240, 66.f, 4, 316, 0},
        {0, 66.f, 5, 316, 0},     {120, 66.f, 5, 316, 0},   {60, 40.f, 5, 288, -24},
        {120, 50.f, 4, 240, 0},   {120, 62.5f, 4, 180, 30},
    };
    for (const Case& c : cases) {
        CKvMsg* n = timedNote(d, m, c.start, 240);
        NoteHead h;
        ASSERT_TRUE(n->GetNoteHead(h));
        h.offset = 0;
        n->SetNoteHead(h);
        n->SwingSet(c.p, c.n);
        ASSERT_TRUE(n->GetNoteHead(h));
        EXPECT_EQ(h.length, c.length) << c.start << " " << c.p << " " << c.n;
        EXPECT_EQ(static_cast<std::int32_t>(h.offset), c.offset) << c.start << " " << c.p << " " << c.n;
        n->SwingReset();
        ASSERT_TRUE(n->GetNoteHead(h));
        EXPECT_EQ(h.length, 240u);
        EXPECT_EQ(h.offset, 0u);
    }
    CKvMsg* rest = d.add(m, MsgKind::Rest, 10, 0);
    EXPECT_EQ(rest->IsInBeforeBeat(4), -1);
    EXPECT_EQ(timedNote(d, m, 480, 240)->IsInBeforeBeat(4), 1);
    EXPECT_EQ(timedNote(d, m, 60, 240)->IsInBeforeBeat(6), 1);
    EXPECT_EQ(timedNote(d, m, 30, 240)->IsInBeforeBeat(6), 0);
    EXPECT_EQ(timedNote(d, m, 30, 240)->IsInBeforeBeat(40), 0);  // no grid
    // A note without a 12-byte head is left alone.
    CKvMsg* bare = d.add(m, MsgKind::Note, 20, 0);
    bare->m_wPlayTime = 240;
    bare->SwingSet(66.f, 4);
    EXPECT_EQ(bare->headSize(), 0);
}

TEST(Velocity, ResetVelocityTouchesTheSelectedNotesOfTheVoice) {
    SelDoc d(1, 3);
    CKvMsg* one = timedNote(d, d.meas(0, 0), 0, 240);
    CKvMsg* two = timedNote(d, d.meas(0, 0), 240, 240);
    two->m_nVoice = 2;
    one->SetVelocity(30);
    two->SetVelocity(30);
    auto* record = new tagSELRECT;
    record->nType = 2;
    record->pMeas = &d.meas(0, 0);
    d.doc.m_pSelRectArray->Add(record);
    d.doc.SetSelectedMsg();
    const std::uint32_t a = one->m_dwMsgID, b = two->m_dwMsgID;
    // Voice 0 does not stand for all voices here: it leaves both notes at 30. Voice 1 then resets
    // its own note to 100 and spares the selected note of voice 2.
    d.doc.ResetVelocity(0);
    EXPECT_EQ(d.system().GetMsgFromMap(a)->GetVelocity(), 30);
    d.doc.ResetVelocity(1);
    EXPECT_EQ(d.system().GetMsgFromMap(a)->GetVelocity(), 100);
    EXPECT_EQ(d.system().GetMsgFromMap(b)->GetVelocity(), 30);
}

}  // namespace
