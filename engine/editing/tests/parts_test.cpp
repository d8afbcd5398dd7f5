/*
 * Checks how ExtractPart copies chosen staves of a score into another document, and how blocks are
 * indented and refitted on their pages. The extraction tests hand an empty target document, a
 * staff mask and flags to the source score, then read the part back through its own system, pages
 * and blocks. The layout tests change block rectangles and columns in place and compare them with
 * worked values.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/editing/tests/selection_fixture.h"
#include "engine/model/kv_file_info.h"

using testing_doc::SelDoc;

namespace {

// Counts by recursion, so a lyric hanging under a note in a measure is found as well. The object
// passed in is not itself counted, and null slots are skipped.
int countKind(CKvObject& object, std::uint8_t kind) {
    int n = 0;
    for (short i = 0; i < object.GetMsgNum(); ++i) {
        CKvMsg* m = object.GetMsg(i);
        if (!m) continue;
        if (m->m_nKind == kind) ++n;
        n += countKind(*m, kind);
    }
    return n;
}

// Four staves on two pages; notes on staves 0 and 2 (y 0 and 40), a lyric under the first, a multi-line
// text in a measure of staff 2, a line on page 0.
struct PartDoc : SelDoc {
    // Twelve measures at three per block make four blocks, two on each of the two pages.
    PartDoc() : SelDoc(4, 12, 2, 3) {
        CKvMsg* note = add(meas(0, 1), MsgKind::Note, 20, 0);
        // The lyric is a child of the note, not of the measure, so it travels with the note and is
        // reached only by descending one level further.
        auto* lyric = new CKvMsg(note);
        lyric->m_nKind = MsgKind::Text;
        note->AddMsg(lyric, 1, 1);
        add(meas(2, 1), MsgKind::Note, 60, 40);
        add(meas(2, 3), MsgKind::MultiLineText, 10, 0);
        auto* line = new CKvMsg();
        line->m_nKind = MsgKind::Line;
        page(0).AddMsg(line);
    }
};

struct Part {
    CKvDoc doc;
    CKvSystem& system() { return *doc.mainSystem(); }
};

// Mask 0x5 has bits 0 and 2 set, so source staves 0 and 2 become part staves 0 and 1. The y of 40
// found on part staff 1 proves that it came from source staff 2.
TEST(ExtractPart, ChosenStavesInOrderOnTheScoresPages) {
    PartDoc d;
    Part part;
    ASSERT_EQ(d.doc.ExtractPart(&part.doc, 1, 0x5, 0, 0, 0, 0), 1);
    ASSERT_EQ(part.doc.m_arrSystem.size(), 1u);
    ASSERT_EQ(part.system().GetStaffNum(), 2);
    EXPECT_EQ(part.system().GetMeas(0, 1)->GetMsg(0)->m_nY, 0);
    EXPECT_EQ(part.system().GetMeas(1, 1)->GetMsg(0)->m_nY, 40);
    EXPECT_EQ(part.system().GetStaff(0)->GetMeasNum(), 12);
    EXPECT_EQ(part.doc.m_nLineSpace, d.doc.m_nLineSpace);
    EXPECT_EQ(part.doc.m_pFileInfo->usableWidth_, d.doc.m_pFileInfo->usableWidth_);
    ASSERT_EQ(part.doc.GetPageNum(), d.doc.GetPageNum());
    for (short p = 0; p < d.doc.GetPageNum(); ++p) {
        ASSERT_EQ(part.doc.GetPage(p)->GetBlockNum(), d.page(p).GetBlockNum());
        for (short b = 0; b < d.page(p).GetBlockNum(); ++b) {
            CKvBlock& from = *d.page(p).GetBlock(b);
            CKvBlock& to = *part.doc.GetPage(p)->GetBlock(b);
            EXPECT_EQ(to.m_rcBlock.left, from.m_rcBlock.left);
            EXPECT_EQ(to.m_rcBlock.top, from.m_rcBlock.top);
            EXPECT_EQ(to.m_arrMeasX, from.m_arrMeasX);
            EXPECT_EQ(to.m_nFirstMeas, from.m_nFirstMeas);
            EXPECT_EQ(to.GetStaffNum(), 2);
            // The blocks must point at the part's own staves; a pointer left over from the source
            // score would fail here.
            EXPECT_EQ(to.GetStaff(1), part.system().GetStaff(1));
        }
    }
    // The current block and measure have to lie inside the part, at its very beginning.
    EXPECT_EQ(part.doc.m_pCurBlock, part.doc.GetPage(0)->GetBlock(0));
    EXPECT_EQ(part.doc.m_pCurMeas, part.system().GetMeas(0, 0));
    EXPECT_EQ(part.doc.m_bChanged, 1);
    // The score is not changed.
    EXPECT_EQ(d.system().GetStaffNum(), 4);
    EXPECT_EQ(countKind(d.meas(0, 1), MsgKind::Text), 1);
}

// Bit 0x0001 keeps the line on the page and 0x0100 the multi-line text. The lyric survives only in
// the case where 0x0010 is set too.
TEST(ExtractPart, FlagsKeepPageSymbolsTextsAndMultiLineTexts) {
    struct Case {
        unsigned long flags;
        int pageSymbols, texts, multiLine;
    };
    for (const Case c : {Case{0, 0, 0, 0}, Case{0x0111, 1, 1, 1}, Case{0x0001, 1, 0, 0}, Case{0x0100, 0, 0, 1}}) {
        // Fresh documents are made for each case because ExtractPart refuses a target that already
        // holds a score.
        PartDoc d;
        Part part;
        ASSERT_EQ(d.doc.ExtractPart(&part.doc, 1, 0x5, 0, 0, 0, c.flags), 1);
        EXPECT_EQ(part.doc.GetPage(0)->GetMsgNum(), c.pageSymbols) << std::hex << c.flags;
        EXPECT_EQ(countKind(*part.system().GetMeas(0, 1), MsgKind::Text), c.texts) << std::hex << c.flags;
        EXPECT_EQ(countKind(*part.system().GetMeas(1, 3), MsgKind::MultiLineText), c.multiLine) << std::hex << c.flags;
    }
}

// Flag 0x1000 gives each block its own page: the four blocks that filled two pages now start at
// measures 0, 3, 6 and 9 of four pages.
TEST(ExtractPart, OneBlockPerPage) {
    PartDoc d;
    Part part;
    ASSERT_EQ(d.doc.ExtractPart(&part.doc, 1, 0x2, 0, 0, 0, 0x1000), 1);
    ASSERT_EQ(part.doc.GetPageNum(), 4);
    for (short p = 0; p < 4; ++p) {
        ASSERT_EQ(part.doc.GetPage(p)->GetBlockNum(), 1);
        EXPECT_EQ(part.doc.GetPage(p)->GetBlock(0)->m_nFirstMeas, 3 * p);
    }
}

// A refusal returns 0 and must leave the target without a system. The same empty part is reused
// for several refusals, so one check at the end covers them together.
TEST(ExtractPart, RefusesBeforeMakingAnything) {
    PartDoc d;
    Part part;
    EXPECT_EQ(d.doc.ExtractPart(&part.doc, 0, 0x1, 0, 0, 0, 0), 0);
    EXPECT_EQ(d.doc.ExtractPart(&part.doc, 1, 0x10, 0, 0, 0, 0), 0);  // staff 4 of four
    EXPECT_EQ(d.doc.ExtractPart(&part.doc, 1, 0, 0, 0, 0x1, 0), 0);
    EXPECT_EQ(d.doc.ExtractPart(nullptr, 1, 0x1, 0, 0, 0, 0), 0);
    EXPECT_TRUE(part.doc.m_arrSystem.empty());
    SelDoc full(1, 3, 2, 3);
    EXPECT_EQ(d.doc.ExtractPart(&full.doc, 1, 0x1, 0, 0, 0, 0), 0);  // already holds a score
    EXPECT_EQ(full.doc.m_arrSystem.size(), 1u);
}

// The tie starts on staff 0 and ends on staff 1, but mask 0x1 takes staff 0 alone. Its end note
// has no copy, so the copied start note must not carry the tie.
TEST(ExtractPart, TiesToALeftOutStaffAreCut) {
    PartDoc d;
    CKvMsg* a = d.add(d.meas(0, 4), MsgKind::Note, 200, 0);
    CKvMsg* b = d.add(d.meas(1, 5), MsgKind::Note, 10, 0);
    auto* t = new CKvMsg(a);
    t->m_nKind = MsgKind::Slur;
    a->AddMsg(t, 1, 1);
    // The link ID names the start note, while m_nStem holds the ID of the end note for this kind
    // of symbol.
    t->m_dwLinkID = a->m_dwMsgID;
    t->m_nStem = static_cast<std::int32_t>(b->m_dwMsgID);
    b->TemporaryMsg(t);
    Part part;
    // Flags 0x0111 are set so that the tie's absence cannot be put down to a cleared flag.
    ASSERT_EQ(d.doc.ExtractPart(&part.doc, 1, 0x1, 0, 0, 0, 0x0111), 1);
    CKvMsg* copy = part.system().GetMeas(0, 4)->GetMsg(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(countKind(*copy, MsgKind::Slur), 0);
}

// Scope 0 moves all five pages, 1 those with index 0, 2 and 4, 2 those with index 1 and 3, and -1
// the current page alone. Scope 3 moves none, yet the document is still marked as changed.
TEST(UpdateStaffLeftIndent, ScopeChoosesThePages) {
    struct Case {
        int scope;
        std::vector<bool> moved;
    };
    for (const Case& c : {Case{0, {1, 1, 1, 1, 1}}, Case{1, {1, 0, 1, 0, 1}}, Case{2, {0, 1, 0, 1, 0}},
                          Case{3, {0, 0, 0, 0, 0}}, Case{-1, {0, 0, 1, 0, 0}}}) {
        SelDoc d(1, 15, 1, 3);
        ASSERT_EQ(d.doc.GetPageNum(), 5);
        // Page 2 becomes the current page, which is the one scope -1 must move.
        d.doc.JumpToPage(2);
        d.doc.m_bChanged = 0;
        std::vector<int> before;
        for (short p = 0; p < 5; ++p) before.push_back(d.page(p).GetBlock(0)->m_rcBlock.left);
        d.doc.UpdateStaffLeftIndent(c.scope, 40);
        for (short p = 0; p < 5; ++p)
            EXPECT_EQ(d.page(p).GetBlock(0)->m_rcBlock.left, before[static_cast<std::size_t>(p)] + (c.moved[static_cast<std::size_t>(p)] ? 40 : 0))
                << "scope " << c.scope << " page " << p;
        EXPECT_EQ(d.doc.m_bChanged, 1);
    }
}

TEST(BlockCenterFit, ModesOnOnePage) {
    SelDoc d(2, 12, 2, 3);
    CKvPage& page = d.page(0);
    // Pushing the second block out of place gives mode 1 a spacing to correct.
    page.GetBlock(1)->m_rcBlock.OffsetRect(0, 300);
    page.BlockCenterFit(1);  // block spacing from the geometry
    EXPECT_EQ(page.GetBlock(0)->m_rcBlock.top, 50);
    EXPECT_EQ(page.GetBlock(1)->m_rcBlock.top, 50 + page.GetBlock(0)->lastRowY() + 4 * 20);
    page.BlockCenterFit(2);  // rows at the staff distance
    EXPECT_EQ(page.GetBlock(0)->m_arrStaffY, (std::vector<std::uint16_t>{80, 220}));
    // Narrowing the first measure to 50 makes the columns uneven, so equal widths afterwards must
    // come from mode 3.
    page.GetBlock(0)->SetMeasWidth(0, 50);
    ASSERT_EQ(page.GetBlock(0)->m_arrMeasX[1], 50);
    page.BlockCenterFit(3);  // even widths over the block's width, the last measure takes the rest
    const auto& x = page.GetBlock(0)->m_arrMeasX;
    EXPECT_EQ(x[1] - x[0], x[2] - x[1]);
    EXPECT_EQ(x.back(), page.GetBlock(0)->m_rcBlock.Width());
    page.BlockCenterFit(9);  // no such mode
}

}  // namespace
