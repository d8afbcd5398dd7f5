/*
 * Checks that a newly built score document is split into pages, blocks and measures as its
 * geometry dictates, and that later edits keep that split and the stored staff and measure data
 * consistent. The tests set the geometry first and then call CreateDocument, because the layout is
 * worked out from the geometry during creation. Edits go through the document, and their results
 * are read back from its pages and blocks or from the main system, which holds the staves and
 * measures. A return of 1 means the edit was done; refused edits return 0, or -1 for a time
 * signature.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/editing/tests/doc_fixture.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_page.h"
#include "engine/model/note_time.h"

using testing_doc::setGeometry;

namespace {

// One score length and the layout expected for it at ten blocks per page and three measures per
// block.
struct PaginationCase {
    long measures;
    int pages;
    int blocksOnLastPage;
    int measuresInLastBlock;
};

class CreateDocumentPagination : public ::testing::TestWithParam<PaginationCase> {};

TEST_P(CreateDocumentPagination, FillsBlocksThenPages) {
    const PaginationCase c = GetParam();
    CKvDoc doc;
    setGeometry(doc, 10, 3);
    ASSERT_EQ(doc.CreateDocument(1, c.measures, 1, 4, 4), 1);
    ASSERT_EQ(doc.GetPageNum(), c.pages);
    const CKvPage* first = doc.GetPage(0);
    const CKvPage* last = doc.GetPage(static_cast<short>(c.pages - 1));
    // A second page may start only once the first holds its full ten blocks, so 31 measures give
    // 30 on page one and a single one on page two.
    if (c.pages > 1) {
        EXPECT_EQ(first->GetBlockNum(), 10);
    }
    ASSERT_EQ(last->GetBlockNum(), c.blocksOnLastPage);
    EXPECT_EQ(last->GetBlock(static_cast<short>(c.blocksOnLastPage - 1))->m_nMeasNum, c.measuresInLastBlock);
    // Blocks cover the measures in order without gaps.
    long next = 0;
    for (short p = 0; p < doc.GetPageNum(); ++p) {
        for (short b = 0; b < doc.GetPage(p)->GetBlockNum(); ++b) {
            const CKvBlock* block = doc.GetPage(p)->GetBlock(b);
            EXPECT_EQ(block->m_nFirstMeas, next);
            next += block->m_nMeasNum;
        }
    }
    EXPECT_EQ(next, c.measures);
    EXPECT_EQ(doc.m_bChanged, 0);
    EXPECT_EQ(doc.m_bLoaded, 0);
    // A fresh document already has a current block and measure, both at the very start of the
    // score, and counts as neither changed nor loaded.
    EXPECT_EQ(doc.m_pCurBlock, first->GetBlock(0));
    EXPECT_EQ(doc.m_pCurMeas, doc.mainSystem()->GetMeas(0, 0));
}

INSTANTIATE_TEST_SUITE_P(Measures, CreateDocumentPagination,
                         ::testing::Values(PaginationCase{30, 1, 10, 3}, PaginationCase{31, 2, 1, 1},
                                           PaginationCase{1, 1, 1, 1}, PaginationCase{4, 1, 2, 1}));

TEST(CreateDocument, ChannelsSkipThePercussionChannel) {
    CKvDoc doc;
    setGeometry(doc);
    ASSERT_EQ(doc.CreateDocument(17, 2, 1, 4, 4), 1);
    CKvSystem* system = doc.mainSystem();
    // Staves 0 to 8 take their own index, staff 9 jumps to channel 10, and from staff 14 on the
    // number stays at 15, so staves 14, 15 and 16 share a channel.
    const int expected[17] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 15, 15};
    for (short i = 0; i < 17; ++i) {
        const CKvStaff* staff = system->GetStaff(i);
        for (int v = 0; v < 8; ++v) {
            EXPECT_EQ(staff->m_abyChannel[v], expected[i]) << "staff " << i << " voice " << v;
            EXPECT_EQ(staff->m_abyVolume[v], 127);
            EXPECT_EQ(staff->m_abyPan[v], 64);
        }
    }
}

TEST(CreateDocument, PercussionStaffPlaysOnChannelNine) {
    CKvDoc doc;
    setGeometry(doc);
    // The third argument selects the instrument kind: with 8 here instead of 1, the three staves
    // share channel 9 rather than getting one each.
    ASSERT_EQ(doc.CreateDocument(3, 1, 8, 4, 4), 1);
    for (short i = 0; i < 3; ++i) EXPECT_EQ(doc.mainSystem()->GetStaff(i)->m_abyChannel[0], 9);
}

TEST(CreateDocument, SecondOfTwoStavesIsABassStaff) {
    CKvDoc doc;
    setGeometry(doc);
    ASSERT_EQ(doc.CreateDocument(2, 3, 1, 4, 4), 1);
    EXPECT_EQ(doc.mainSystem()->GetMeas(0, 0)->m_byClef, 1);
    EXPECT_EQ(doc.mainSystem()->GetMeas(1, 0)->m_byClef, 2);
}

TEST(CreateDocument, TextBlockTakesItsPlaceFromTheGeometry) {
    CKvDoc doc;
    setGeometry(doc);
    ASSERT_EQ(doc.CreateDocument(1, 3, 1, 4, 4), 1);
    EXPECT_EQ(doc.m_MsgText.m_nX, 250);
    EXPECT_EQ(doc.m_MsgText.m_nY, 12);
    EXPECT_EQ(doc.m_MsgText.m_nX2, 500);
    EXPECT_EQ(doc.m_MsgText.m_nY2, 25);
}

TEST(KvDocPages, IndexRules) {
    CKvDoc doc;
    setGeometry(doc);
    ASSERT_EQ(doc.CreateDocument(1, 3, 1, 4, 4), 1);
    // The two ends of the range differ: an index equal to the page count yields null, while a
    // negative one throws.
    EXPECT_EQ(doc.GetPage(doc.GetPageNum()), nullptr);
    EXPECT_THROW(doc.GetPage(-1), quorbel::InvalidArgument);
    EXPECT_EQ(doc.SetPage(doc.GetPageNum(), nullptr), 0);
    doc.m_bChanged = 0;
    // The test does not delete this page, since AddPage hands it to the document and sets its back
    // pointer.
    auto* page = new CKvPage;
    EXPECT_EQ(doc.AddPage(page), 1);
    EXPECT_EQ(page->m_pDoc, &doc);
    EXPECT_EQ(doc.m_bChanged, 1);
}

TEST(KvDocStaves, AddStaffMovesAllButTheFirstBlockDown) {
    CKvDoc doc;
    setGeometry(doc, 3, 2);
    ASSERT_EQ(doc.CreateDocument(1, 6, 1, 4, 4), 1);
    const CKvPage* page = doc.GetPage(0);
    ASSERT_EQ(page->GetBlockNum(), 3);
    int tops[3];
    // The tops are copied beforehand because AddStaff moves the same block objects in place.
    for (short b = 0; b < 3; ++b) tops[b] = page->GetBlock(b)->m_rcBlock.top;
    ASSERT_EQ(doc.AddStaff(2, -1), 1);
    // Works out at 120, and both later blocks move by this same amount; it does not add up from
    // block to block.
    const int shift = 2 * 3 * 20;  // staves x staff distance x line spacing
    EXPECT_EQ(page->GetBlock(0)->m_rcBlock.top, tops[0]);
    EXPECT_EQ(page->GetBlock(1)->m_rcBlock.top, tops[1] + shift);
    EXPECT_EQ(page->GetBlock(2)->m_rcBlock.top, tops[2] + shift);
    for (short b = 0; b < 3; ++b) EXPECT_EQ(page->GetBlock(b)->GetStaffNum(), 3);
    EXPECT_EQ(doc.AddStaff(1, 5), 0);
}

TEST(KvDocMeasures, AddMeasFillsTheLastBlockThenAddsBlocks) {
    CKvDoc doc;
    setGeometry(doc, 10, 3);
    ASSERT_EQ(doc.CreateDocument(1, 4, 1, 4, 4), 1);
    // Four measures lie as 3 + 1. Of the three new ones, two fill the second block and the last
    // opens a third block at measure 6.
    ASSERT_EQ(doc.AddMeas(3, -1), 1);
    const CKvPage* page = doc.GetPage(0);
    ASSERT_EQ(page->GetBlockNum(), 3);
    EXPECT_EQ(page->GetBlock(1)->m_nMeasNum, 3);
    EXPECT_EQ(page->GetBlock(2)->m_nFirstMeas, 6);
    EXPECT_EQ(page->GetBlock(2)->m_nMeasNum, 1);
    EXPECT_EQ(doc.AddMeas(1, 3), 0);
    // The new page starts at measure 7 although page one has room for more blocks. That number
    // also shows that the refused AddMeas before it appended nothing.
    EXPECT_EQ(doc.AddMeasToNewPage(2, 0), 1);
    EXPECT_EQ(doc.GetPageNum(), 2);
    EXPECT_EQ(doc.GetPage(1)->GetBlock(0)->m_nFirstMeas, 7);
}

TEST(KvDocLifetime, CreateAndDestroyRepeatedly) {
    // Run by the sanitizer build as the leak check of a whole document.
    for (int i = 0; i < 1000; ++i) {
        auto doc = std::make_unique<CKvDoc>();
        setGeometry(*doc);
        ASSERT_EQ(doc->CreateDocument(2, 31, 1, 4, 4), 1);
        // Every hundredth round empties the document first, so the destructor also runs on one
        // that has already been cleared.
        if (i % 100 == 0) doc->Initialize();
    }
}

TEST(KvDocLifetime, InitializeEmptiesTheScore) {
    CKvDoc doc;
    setGeometry(doc);
    ASSERT_EQ(doc.CreateDocument(1, 31, 1, 4, 4), 1);
    doc.Initialize();
    EXPECT_EQ(doc.GetPageNum(), 0);
    EXPECT_EQ(doc.mainSystem(), nullptr);
    EXPECT_EQ(doc.m_pCurBlock, nullptr);
}

struct NoteKindCase {
    int length;
    int value;
    int dots;
};

TEST(KvDocNoteKind, ValueAndDotsOfALength) {
    CKvDoc doc;
    setGeometry(doc);
    ASSERT_EQ(doc.CreateDocument(1, 1, 1, 4, 4), 1);
    // A whole note is 1920 and each step in value halves it; each dot adds half of the previous
    // part. So 420 is 240 + 120 + 60, value 3 with two dots, and 60 is 1920 halved five times.
    const NoteKindCase cases[] = {{1920, 0, 0}, {1680, 1, 2}, {960, 1, 0}, {1440, 1, 1},
                                  {240, 3, 0},  {420, 3, 2},  {450, 3, 3}, {60, 5, 0}};
    for (const auto& c : cases) {
        // Starting from -1, which no case expects, exposes a result that was never written.
        int value = -1;
        int dots = -1;
        doc.GetNoteKind(c.length, value, dots);
        EXPECT_EQ(value, c.value) << c.length;
        EXPECT_EQ(dots, c.dots) << c.length;
    }
}

TEST(KvDocTimeSignature, CompositeTextsAreKeptPlainOnesCleared) {
    CKvDoc doc;
    setGeometry(doc);
    ASSERT_EQ(doc.CreateDocument(2, 3, 1, 4, 4), 1);
    CKvSystem* system = doc.mainSystem();
    // Composite texts are whole 16-byte fields: the parts (3/8 + 2/8 from byte 6) survive.
    const char num[16] = {'3', '+', '2', 0, 0, 0, '3', 0, 0, 0, '2'};
    const char den[16] = {'8', 0, 0, 0, 0, 0, '8', 0, 0, 0, '8'};
    ASSERT_EQ(doc.SetPakToMeas(1, 0, 5, 8, num, den, 1, 0, 1, 1), 1);
    for (short s = 0; s < 2; ++s) {
        const CKvMeas* meas = system->GetMeas(s, 1);
        // Measure lengths use 960 to the whole note, half the scale of the note lengths above: 5 *
        // 960 / 8 = 600, and 3/4 below gives 720.
        EXPECT_EQ(meas->m_nWholeCount, 600);
        // The fields hold zero bytes between their parts, so a string compare would stop after
        // "3+2" and miss a lost part at byte 6 or 10.
        EXPECT_EQ(std::memcmp(meas->m_szBeatsText, num, 16), 0);
        EXPECT_EQ(std::memcmp(meas->m_szUnitText, den, 16), 0);
        EXPECT_TRUE(meas->m_byDisplayFlags & MeasDisplay::TimeShown);
        EXPECT_FALSE(meas->m_byDisplayFlags & MeasDisplay::TimeSetHidden);
    }
    ASSERT_EQ(doc.SetPakToMeas(1, 0, 3, 4, "3", "4", 0, 1, 0, 0), 1);
    const CKvMeas* caretStaffMeas = system->GetMeas(0, 1);
    EXPECT_EQ(caretStaffMeas->m_nWholeCount, 720);
    EXPECT_STREQ(caretStaffMeas->m_szBeatsText, "");
    EXPECT_TRUE(caretStaffMeas->m_byDisplayFlags & MeasDisplay::TimeSetHidden);
    EXPECT_EQ(caretStaffMeas->m_wValue & 1, 1);
    EXPECT_EQ(system->GetMeas(1, 1)->m_nWholeCount, 600);  // only the caret's staff
    // An empty beats text is refused here with -1, not with the 0 that other rejected edits
    // return.
    EXPECT_EQ(doc.SetPakToMeas(1, 0, 3, 4, "", "4", 1, 0, 0, 1), -1);
}

}  // namespace

namespace {

TEST(KvDocBlockMoves, EndsOfLaterBlocksLineUp) {
    CKvDoc doc;
    setGeometry(doc, 10, 2);
    ASSERT_EQ(doc.CreateDocument(1, 6, 1, 4, 4), 1);
    CKvPage* page = doc.GetPage(0);
    CKvBlock* first = page->GetBlock(0);
    // The six measures make three blocks. The 800 is checked as a distance from the first block's
    // left edge, and the later blocks must end at that same x whatever their own left edge is.
    ASSERT_EQ(doc.SetMeasPosByDelta(POINT{800, 0}, first, 0), 1);
    for (short b = 0; b < page->GetBlockNum(); ++b) {
        const CKvBlock* block = page->GetBlock(b);
        EXPECT_EQ(block->m_rcBlock.left + block->m_arrMeasX.back(), first->m_rcBlock.left + 800) << b;
    }
}

TEST(KvDocBlockMoves, RowMoveReachesLaterBlocks) {
    CKvDoc doc;
    setGeometry(doc, 10, 2);
    ASSERT_EQ(doc.CreateDocument(2, 6, 1, 4, 4), 1);
    CKvPage* page = doc.GetPage(0);
    // Taken beforehand, since the drag is given to block 0 but must also shift this row in block
    // 2. The y passed is a new position, not a distance: 180 - 140 gives the 40 expected there.
    const int rowBefore = page->GetBlock(2)->rowY(1);
    // Row 1's top line goes 40 lower than it was (its top line was at 140).
    ASSERT_EQ(doc.SetStaffPosByDelta(1, POINT{0, 180}, page->GetBlock(0), 0), 1);
    EXPECT_EQ(page->GetBlock(0)->rowY(1), 260);
    EXPECT_EQ(page->GetBlock(2)->rowY(1), rowBefore + 40);
    EXPECT_EQ(doc.m_bChanged, 1);
}

// With automatic block counting a row drag that pushes the blocks off the paper reflows the measures
// onto a further page; without it the blocks stay where the drag put them.
TEST(KvDocBlockMoves, RowDragReflowsOnlyWithAutomaticBlockCounting) {
    // The setting is static and so shared by every document in the process; it is saved here and
    // put back after the loop so that other tests see the old value.
    const int saved = CKvCtrlTool::m_fIsAutoBlockCount;
    for (const int automatic : {0, 1}) {
        CKvCtrlTool::m_fIsAutoBlockCount = automatic;
        CKvDoc doc;
        setGeometry(doc, 10, 2);
        ASSERT_EQ(doc.CreateDocument(2, 6, 1, 4, 4), 1);
        ASSERT_EQ(doc.GetPageNum(), 1);
        CKvPage* page = doc.GetPage(0);
        // A full paper height as the row's new position is certain to push the blocks past the
        // bottom edge.
        const int paper = page->m_rcPage.Height();
        ASSERT_EQ(doc.SetStaffPosByDelta(1, POINT{0, paper}, page->GetBlock(0), 0), 1);
        // Checks both directions: more than one page with the setting on, and still a single page
        // with it off.
        EXPECT_EQ(doc.GetPageNum() > 1, automatic == 1) << automatic;
        // Summed over all pages after the drag, because a reflow may spread the measures over
        // other blocks; a total other than 6 means some were lost or placed twice.
        long measures = 0;
        for (short p = 0; p < doc.GetPageNum(); ++p)
            for (short b = 0; b < doc.GetPage(p)->GetBlockNum(); ++b) measures += doc.GetPage(p)->GetBlock(b)->m_nMeasNum;
        EXPECT_EQ(measures, 6) << "every measure still in a block";
    }
    CKvCtrlTool::m_fIsAutoBlockCount = saved;
}

}  // namespace
