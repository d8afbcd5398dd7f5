/*
 * Checks inserting and deleting measures and re-flowing notes into another time signature. The
 * fixture builds a score from staves, measures, blocks per page and measures per block. order()
 * then lists the original numbers of a staff's measures, with -1 for new ones, and layoutOf()
 * lists the first measure and count of each block, page by page. Together they show that the music
 * moved as asked and that the pages still cover it. Undo, ties, bar lines and the caret are
 * checked where an operation has to keep them in step.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/editing/tests/structure_fixture.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_system.h"
#include "engine/model/kv_msg.h"

using structure_fixture::Layout;
using structure_fixture::layoutOf;
using testing_doc::newSymbol;

namespace {

using MeasInsert = structure_fixture::ScoreDoc;

// The qualified call uses CKvObject's AddMsg directly, so the note keeps the x given here and
// passes through no measure version of the call.
CKvMsg* addNote(CKvMeas& meas, short x) {
    CKvMsg* note = newSymbol(meas, MsgKind::Note, 3, 1, x);
    meas.CKvObject::AddMsg(note, 1, 1);
    return note;
}

// A tie from `from` to `to`: owned by the start note, referenced by the end note, flags set.
CKvMsg* flaggedTie(CKvMsg& from, CKvMsg& to) {
    auto* t = new CKvMsg(&from);
    t->m_nKind = MsgKind::Tie;
    from.AddMsg(t, 1, 1);
    // Both ends are stored as message IDs: the start note in m_dwLinkID and the end note in
    // m_nStem, which on a tie is not a stem length.
    t->m_dwLinkID = from.m_dwMsgID;
    t->m_nStem = static_cast<std::int32_t>(to.m_dwMsgID);
    to.TemporaryMsg(t);
    from.m_wFlags |= MsgFlag::TieStart;
    to.m_wFlags |= MsgFlag::TieEnd;
    return t;
}

// Both ends are included, so range(0, 5) has six entries; it is empty when from is above to.
std::vector<int> range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i) out.push_back(i);
    return out;
}

std::vector<int> cat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(MeasInsert, FlaggedStavesTakeTheMeasuresAtThePositionOthersAtTheirEnd) {
    struct Case {
        const char* name;
        int pos;
        unsigned long flags;
        std::vector<int> flagged;   // staves 0 and 2
        std::vector<int> unflagged;  // staff 1
        int caret;
    };
    const std::vector<int> two{-1, -1};
    // Flag 1 inserts after pos and 0 before it. Staff 1 is not flagged, so it gets its two
    // measures at the end and all staves still have 12.
    const Case cases[] = {
        {"2 after 5", 5, 1, cat(cat(range(0, 5), two), range(6, 9)), cat(range(0, 9), two), 6},
        {"2 before 5", 5, 0, cat(cat(range(0, 4), two), range(5, 9)), cat(range(0, 9), two), 4},
        {"after the last", 9, 1, cat(range(0, 9), two), cat(range(0, 9), two), 10},
        {"before the first", 0, 0, cat(two, range(0, 9)), cat(range(0, 9), two), 0},
    };
    for (const Case& c : cases) {
        // The same document serves every case, so the last score has to be cleared first.
        doc.Initialize();
        make(3, 10, 2, 4);
        const unsigned char staffFlags[] = {1, 0, 1};
        doc.m_wCaretMeasNo = 0;
        ASSERT_EQ(doc.InsertMeasures(c.pos, 2, c.flags, 3, staffFlags, 1), 1) << c.name;
        EXPECT_EQ(order(0), c.flagged) << c.name;
        EXPECT_EQ(order(2), c.flagged) << c.name;
        EXPECT_EQ(order(1), c.unflagged) << c.name;
        // An expected caret of 0 equals the value set before the call and would prove nothing, so
        // it is not checked.
        if (c.caret > 0) {
            EXPECT_EQ(doc.m_wCaretMeasNo, c.caret) << c.name;
        }
        // The layout depends on the counts alone: the last block grows from two measures to four
        // wherever the new ones went in.
        EXPECT_EQ(layoutOf(doc), (Layout{{{0, 4}, {4, 4}}, {{8, 4}}})) << c.name;
        EXPECT_EQ(meas(1, 11)->m_byRightBar, BarType::Final) << c.name;
        EXPECT_EQ(doc.m_bChanged, 1);
    }
}

TEST_F(MeasInsert, RefusalsChangeNothing) {
    make(3, 10, 2, 4);
    const unsigned char flags[] = {1, 1, 1};
    doc.m_bChanged = 0;
    EXPECT_EQ(doc.InsertMeasures(5, 2, 1, 2, flags, 1), 0) << "staff count";
    EXPECT_EQ(doc.InsertMeasures(5, 0, 1, 3, flags, 1), 0) << "no measure";
    EXPECT_EQ(doc.InsertMeasures(5, 2, 1, 3, nullptr, 1), 0) << "no flags";
    EXPECT_EQ(doc.InsertMeasures(-1, 2, 1, 3, flags, 1), 0) << "before the score";
    EXPECT_EQ(doc.InsertMeasures(11, 2, 1, 3, flags, 1), 0) << "beyond the score";
    // 16-bit measure indices: more than the score's limit would wrap.
    EXPECT_EQ(doc.InsertMeasures(5, 32000 - 9, 1, 3, flags, 1), 0) << "past the limit";
    // Cut to 16 bits, 70000 would become 4464 and pass the limit, so the count has to be tested at
    // full width.
    EXPECT_EQ(doc.InsertMeasures(5, 70000, 1, 3, flags, 1), 0) << "past 16 bits";
    EXPECT_EQ(order(0), range(0, 9));
    EXPECT_EQ(layoutOf(doc), (Layout{{{0, 4}, {4, 4}}, {{8, 2}}}));
    EXPECT_EQ(doc.m_bChanged, 0);
}

// Recording off (import, MIDI reading, a new score) takes no snapshot and still inserts; recording on
// makes the insertion one undo step.
TEST_F(MeasInsert, OneUndoStepWithRecordingAndInsertsWithout) {
    make(2, 6, 2, 3);
    const unsigned char flags[] = {1, 1};
    doc.m_bUndoOn = 0;
    ASSERT_EQ(doc.InsertMeasures(1, 2, 1, 2, flags, 1), 1);
    EXPECT_EQ(system().GetMeasNum(), 8);
    doc.m_bUndoOn = 1;
    // The calls on both sides of the insertion bracket it, so it stands as one closed step.
    doc.ResetBackup();
    ASSERT_EQ(doc.InsertMeasures(0, 3, 0, 2, flags, 1), 1);
    doc.ResetBackup();
    EXPECT_EQ(system().GetMeasNum(), 11);
    EXPECT_EQ(doc.closedStepCount(), 1);
    doc.MultiUndoStart();
    // Undo goes back to 8 measures, not 6, because the first insertion was made without recording.
    EXPECT_EQ(system().GetMeasNum(), 8);
    EXPECT_EQ(layoutOf(doc), (Layout{{{0, 3}, {3, 3}}, {{6, 2}}}));
    doc.MultiRedoStart();
    EXPECT_EQ(system().GetMeasNum(), 11);
    EXPECT_EQ(layoutOf(doc), (Layout{{{0, 3}, {3, 3}}, {{6, 3}, {9, 2}}}));
}

// Recording off takes no snapshot; short memory refuses an insertion before anything changes.
TEST_F(MeasInsert, ShortMemoryRefusesTheInsertions) {
    make(2, 6, 2, 3);
    // The probe lives in the shared engine context and would outlast this test, so it is put back
    // below. The checks in between are EXPECTs, which do not leave the test before that happens.
    quorbel::engineContext().freeMemoryProbe = [] { return std::int64_t{0}; };
    const unsigned char flags[] = {1, 1};
    EXPECT_EQ(doc.InsertMeasures(1, 2, 1, 2, flags, 1), 0);
    EXPECT_EQ(doc.InsertStaves(0, 1, -1, 0, StaffCode::Ordinary, 5, 100), 0);
    quorbel::engineContext().freeMemoryProbe = nullptr;
    EXPECT_EQ(order(0), range(0, 5));
    EXPECT_EQ(system().GetStaffNum(), 2);
    EXPECT_EQ(layoutOf(doc), (Layout{{{0, 3}, {3, 3}}}));
}

TEST_F(MeasInsert, AutomaticBlockCountReflowsFromThePosition) {
    make(1, 6, 2, 3);
    CKvCtrlTool::m_fIsAutoBlockCount = 1;
    const unsigned char flags[] = {1};
    ASSERT_EQ(doc.InsertMeasures(2, 1, 1, 1, flags, 1), 1);
    // The number of measures in a block is not fixed here, so the loop checks that each block
    // starts where the last one ended, without gap or overlap.
    long shown = 0;
    for (const auto& page : layoutOf(doc))
        for (const auto& [first, count] : page) {
            EXPECT_EQ(first, shown);
            shown += count;
        }
    EXPECT_EQ(shown, 7);
}

// ---- deletion ----------------------------------------------------------------------------------------

TEST_F(MeasInsert, DeletionCutsTiesLeavingTheRange) {
    make(1, 6, 2, 3);
    CKvMsg* before = addNote(*meas(0, 2), 200);
    CKvMsg* into = addNote(*meas(0, 3), 10);
    flaggedTie(*before, *into);
    CKvMsg* out = addNote(*meas(0, 4), 200);
    CKvMsg* after = addNote(*meas(0, 5), 10);
    // The deleted range owns this one, since its start note lies in measure 4. The surviving end
    // note holds just a reference, which must go too or it would point at a deleted message.
    CKvMsg* slurOut = flaggedTie(*out, *after);
    slurOut->m_nKind = MsgKind::Slur;
    // The answer is the number of measures removed, here 3 and 4.
    ASSERT_EQ(doc.DeleteMeasure(3, 4, -1), 2);
    EXPECT_EQ(order(0), (std::vector<int>{0, 1, 2, 5}));
    EXPECT_EQ(before->m_wFlags & MsgFlag::TieStart, 0);
    EXPECT_EQ(before->GetMsgNum(), 0) << "the tie went with the deleted measure";
    EXPECT_EQ(after->m_wFlags & MsgFlag::TieEnd, 0);
    EXPECT_EQ(after->GetMsgNum(), 0) << "the slur went with the deleted measure";
}

TEST_F(MeasInsert, DeletionShortensBlocksAndDropsEmptyBlocksAndPages) {
    make(2, 10, 1, 5);  // pages of one block of five measures
    ASSERT_EQ(layoutOf(doc), (Layout{{{0, 5}}, {{5, 5}}}));
    ASSERT_EQ(doc.DeleteMeasure(7, 9, -1), 3);
    EXPECT_EQ(layoutOf(doc), (Layout{{{0, 5}}, {{5, 2}}}));
    // The deleted end carried the final bar line, so the new last measure has to take it over.
    EXPECT_EQ(meas(1, 6)->m_byRightBar, BarType::Final);
    ASSERT_EQ(doc.DeleteMeasure(5, 6, -1), 2);
    EXPECT_EQ(layoutOf(doc), (Layout{{{0, 5}}})) << "the page left without blocks or symbols goes";
    // The current page was allowed to be the one removed, so the pointer must lead to a page that
    // still exists.
    EXPECT_EQ(doc.m_pCurPage, doc.GetPage(0));
    // The caret number counts from 1 and measure indices from 0, hence the - 1.
    EXPECT_EQ(doc.m_pCurMeas, meas(doc.m_nCurStaff, doc.m_wCaretMeasNo - 1));
}

TEST_F(MeasInsert, APageWithSymbolsStaysWhenItsBlocksGo) {
    make(1, 10, 1, 5);
    auto* text = new CKvMsg();
    text->m_nKind = MsgKind::Line;
    doc.GetPage(1)->AddMsg(text);
    ASSERT_EQ(doc.DeleteMeasure(5, 9, -1), 5);
    // The second page stays in the list with no blocks, because the line symbol is still on it.
    EXPECT_EQ(layoutOf(doc), (Layout{{{0, 5}}, {}}));
}

TEST_F(MeasInsert, DeletionRefusedWithNothingChanged) {
    make(2, 6, 2, 3);
    staff(1)->RemoveMeas(4, 2);  // staff 1 is shorter than the range
    doc.m_bChanged = 0;
    // Staff 0 does have measures 4 and 5, so all staves must be checked before the first one is
    // changed.
    EXPECT_EQ(doc.DeleteMeasure(4, 5, -1), -2) << "a staff without measure nFrom";
    EXPECT_EQ(doc.DeleteMeasure(6, 7, -1), -2) << "beyond the end";
    EXPECT_EQ(doc.DeleteMeasure(3, 2, -1), -2) << "reversed";
    EXPECT_EQ(doc.DeleteMeasure(-1, 2, -1), -2) << "before the start";
    // Staff 1 is down to four measures, and 0 to 3 would leave it with none.
    EXPECT_EQ(doc.DeleteMeasure(0, 3, -1), -2) << "every measure of a staff";
    EXPECT_EQ(order(0), range(0, 5));
    EXPECT_EQ(order(1), range(0, 3));
    EXPECT_EQ(doc.m_bChanged, 0);
    EXPECT_EQ(doc.IsUndoEnableMeasDel(1, 2, 3), 0);
}

TEST_F(MeasInsert, DeletionOnOneStaffKeepsTheCountsEqual) {
    make(3, 6, 2, 3);
    meas(2, 0)->m_nBeats = 3;  // the template of a deletion at the start of staff 0
    meas(1, 5)->m_nBeats = 2;  // staff 1's own last measure
    // Staff 0 gets bar lines unlike the other staves. Were they to travel with the music, the 6 of
    // measure 2 would end up at measure 0; the check below wants the bar line staff 2 has at each
    // position.
    for (long m = 0; m < 6; ++m) meas(0, m)->m_byRightBar = static_cast<std::uint8_t>(m == 2 ? 6 : 16);
    meas(2, 1)->m_byRightBar = 7;
    ASSERT_EQ(doc.DeleteMeasOnStaff(0, 1, 0, -1), 1);
    // The rest of the staff moves left and two new measures fill the end, so the staff still has
    // six like the others.
    EXPECT_EQ(order(0), (std::vector<int>{2, 3, 4, 5, -1, -1}));
    EXPECT_EQ(meas(0, 4)->m_nBeats, 3);
    EXPECT_EQ(meas(0, 5)->m_nBeats, 3);
    for (long m = 0; m < 6; ++m) EXPECT_EQ(meas(0, m)->m_byRightBar, meas(2, m)->m_byRightBar) << m;

    ASSERT_EQ(doc.DeleteMeasOnStaff(3, 4, 1, -1), 1);
    EXPECT_EQ(order(1), (std::vector<int>{0, 1, 2, 5, -1, -1}));
    // The new measures at the end take their beats from the staff's own last measure, because this
    // deletion does not begin at measure 0.
    EXPECT_EQ(meas(1, 4)->m_nBeats, 2);
    for (long m = 0; m < 6; ++m) EXPECT_EQ(meas(1, m)->m_byRightBar, meas(0, m)->m_byRightBar) << m;
    EXPECT_EQ(order(2), range(0, 5));

    EXPECT_EQ(doc.DeleteMeasOnStaff(0, 1, 3, -1), 0) << "no such staff";
    EXPECT_EQ(doc.DeleteMeasOnStaff(0, 1, 0, 1), 0) << "no such system";
    EXPECT_EQ(doc.DeleteMeasOnStaff(6, 6, 0, -1), 0) << "no such measure";
}

TEST_F(MeasInsert, DeletionOnTheOnlyStaffIsAMeasureDeletion) {
    make(1, 6, 2, 3);
    // With no other staff to stay level with, nothing is filled up and the score shrinks to four
    // measures. The answer is still 1, not the number deleted.
    EXPECT_EQ(doc.DeleteMeasOnStaff(1, 2, 0, -1), 1);
    EXPECT_EQ(order(0), (std::vector<int>{0, 3, 4, 5}));
    EXPECT_EQ(layoutOf(doc), (Layout{{{0, 3}, {3, 1}}}));
    EXPECT_EQ(doc.DeleteMeasOnStaff(9, 9, 0, -1), 0);
}

// ---- re-flow into a new time signature ---------------------------------------------------------------

TEST_F(MeasInsert, WholeNotesReflowedIntoThreeFourGainTiesAndMeasures) {
    make(1, 4, 4, 4);
    for (long m = 0; m < 4; ++m) {
        CKvMsg* whole = newSymbol(*meas(0, m), MsgKind::Note, 1, 1, 10);
        meas(0, m)->CKvObject::AddMsg(whole, 1, 1);
    }
    ASSERT_EQ(doc.SetPakMoveNote(0, 3, 0, 3, 4, "3", "4", 1, 0, 0, 1), 1);
    // A measure of three beats holds 720 ticks. Five hold 3600 of the 3840 ticks, and the sixth
    // takes the last 240.
    ASSERT_EQ(staff(0)->GetMeasNum(), 6) << "16 beats need six measures of three";
    int ties = 0;
    long ticks = 0;
    for (long m = 0; m < 6; ++m) {
        CKvMeas* at = meas(0, m);
        EXPECT_EQ(at->m_nBeats, 3) << m;
        EXPECT_EQ(at->m_nBeatUnit, 4) << m;
        for (short i = 0; i < at->GetMsgNum(); ++i) {
            CKvMsg* msg = at->GetMsg(i);
            if (!msg) continue;
            if (msg->m_nKind == MsgKind::Note) {
                msg->CalcPlayTime();
                ticks += msg->m_wPlayTime;
                // A tie can be listed under both of its notes; comparing the link ID with the
                // note's own counts it at the start note alone.
                for (short k = 0; k < msg->GetMsgNum(); ++k)
                    if (CKvMsg* link = msg->GetMsg(k); link && link->m_nKind == MsgKind::Tie && link->m_dwLinkID == msg->m_dwMsgID) ++ties;
            }
        }
    }
    EXPECT_EQ(ticks, 4 * 960) << "the notes keep their length";
    // The notes start at 0, 960, 1920 and 2880, and the new bar lines at 720, 1440, 2160 and 3600
    // each cut one of them.
    EXPECT_GE(ties, 3) << "every whole note crossing a new bar line is tied to its piece";
}

}  // namespace

