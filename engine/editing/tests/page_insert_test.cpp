/*
 * Checks that inserting and deleting pages keeps pages, blocks and measures consistent. A page
 * shows blocks, and a block shows a run of measures that belong to the system, so a page operation
 * usually has to add or remove measures on every staff and renumber the blocks after it. The tests
 * build a score with make, change it and compare layoutOf, which gives for each page the first
 * measure and measure count of its blocks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/editing/tests/structure_fixture.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"

using structure_fixture::Layout;
using structure_fixture::layoutOf;

namespace {

using PageInsert = structure_fixture::ScoreDoc;

// The page has a symbol but no blocks, so it offers no layout to copy. It goes straight into the
// page array instead of through InsertPage, which leaves the system's measures as they were.
CKvPage* addTitlePage(CKvDoc& doc, int at) {
    auto* page = new CKvPage;
    page->m_pDoc = &doc;
    page->Create(doc.m_pFileInfo);
    auto* text = new CKvMsg();
    text->m_nKind = MsgKind::Line;
    page->AddMsg(text);
    doc.m_pPageArray->InsertAt(at, page);
    return page;
}

TEST_F(PageInsert, PagesCopyTheLayoutOfTheirModelAndBringItsMeasures) {
    make(2, 48, 4, 4);  // three pages of 4 x 4 measures
    ASSERT_EQ(doc.InsertPage(0, 2, 1), 1);
    ASSERT_EQ(doc.GetPageNum(), 5);
    EXPECT_EQ(system().GetMeasNum(), 80);
    for (int s = 0; s < 2; ++s) {
        // The order gives the old index of the measure at each place, or -1 for a new one. Two
        // pages of 16 measures fill the places 16 to 47, so old measure 16 now stands at 48.
        const std::vector<int> at = order(s);
        EXPECT_EQ(at[15], 15);
        EXPECT_EQ(at[16], -1) << "32 measures after measure 15";
        EXPECT_EQ(at[47], -1);
        EXPECT_EQ(at[48], 16);
    }
    // Runs on across blocks and pages, since first measures must follow each other without a gap:
    // five pages of 16 end at 80.
    long next = 0;
    for (short p = 0; p < doc.GetPageNum(); ++p) {
        ASSERT_EQ(doc.GetPage(p)->GetBlockNum(), 4) << p;
        for (short b = 0; b < 4; ++b) {
            const CKvBlock& block = *doc.GetPage(p)->GetBlock(b);
            EXPECT_EQ(block.m_nFirstMeas, next) << p << "/" << b;
            EXPECT_EQ(block.m_nMeasNum, 4);
            // The model's rows and place; the boundaries spread again over its width (integer steps).
            const CRect& model = doc.GetPage(0)->GetBlock(b)->m_rcBlock;
            EXPECT_EQ(block.m_rcBlock.TopLeft(), model.TopLeft()) << p << "/" << b;
            EXPECT_EQ(block.m_rcBlock.bottom, model.bottom) << p << "/" << b;
            EXPECT_NEAR(block.m_rcBlock.right, model.right, 4) << p << "/" << b;
            EXPECT_EQ(block.m_arrStaffY, doc.GetPage(0)->GetBlock(b)->m_arrStaffY);
            EXPECT_EQ(block.GetStaffNum(), 2);
            next += 4;
        }
    }
}

TEST_F(PageInsert, PagesBeforeAPageWithoutAModelUseTheGeometry) {
    make(1, 6, 2, 3);
    addTitlePage(doc, 0);
    ASSERT_EQ(doc.InsertPage(0, 1, 0), 1);
    EXPECT_EQ(system().GetMeasNum(), 12);
    EXPECT_EQ(order(0)[6], 0) << "the measures went in at the start";
    EXPECT_EQ(layoutOf(doc), (Layout{{{0, 3}, {3, 3}}, {}, {{6, 3}, {9, 3}}}));
}

TEST_F(PageInsert, EmptyPages) {
    make(1, 6, 2, 3);
    // A last argument of 3 adds a page without blocks or measures, and the new page becomes the
    // current one.
    ASSERT_EQ(doc.InsertPage(0, 1, 3), 1);
    EXPECT_EQ(layoutOf(doc), (Layout{{{0, 3}, {3, 3}}, {}}));
    EXPECT_EQ(doc.m_pCurPage, doc.GetPage(1));
    EXPECT_EQ(doc.m_nCurPage, 1);
    EXPECT_EQ(system().GetMeasNum(), 6);
    EXPECT_EQ(doc.InsertPage(2, 1, 3), 0) << "nPos at the page count";
    EXPECT_EQ(doc.InsertPage(0, 0, 1), 0) << "no page";
    EXPECT_EQ(doc.GetPageNum(), 2);
}

TEST_F(PageInsert, DeletingPagesTakesTheirMeasures) {
    struct Case {
        const char* name;
        int a, b;
        int result;
        Layout layout;
    };
    // Four pages with three measures each. The limits are cut to the pages that exist, but a range
    // starting past the last page is refused with -1. Removing pages 1 to 2 takes measures 3 to 8,
    // so the block of the old last page now begins at 3.
    const Case cases[] = {
        {"pages 1..2 of 4", 1, 2, 1, {{{0, 3}}, {{3, 3}}}},
        {"either order", 2, 1, 1, {{{0, 3}}, {{3, 3}}}},
        {"every page keeps the first", 0, 3, 2, {{{0, 3}}}},
        {"beyond the last", 2, 9, 1, {{{0, 3}}, {{3, 3}}}},
        {"below the first", -4, 0, 0, {{{0, 3}}, {{3, 3}}, {{6, 3}}}},
        {"at the page count", 4, 5, -1, {{{0, 3}}, {{3, 3}}, {{6, 3}}, {{9, 3}}}},
    };
    for (const Case& c : cases) {
        // The cases share the fixture's document, so it is reset before the next score is built.
        doc.Initialize();
        make(2, 12, 1, 3);
        EXPECT_EQ(doc.DeletePages(c.a, c.b), c.result) << c.name;
        EXPECT_EQ(layoutOf(doc), c.layout) << c.name;
        // Measures shown in blocks must add up to those in the system and on the second staff, so
        // that none is left without a page.
        long shown = 0;
        for (const auto& page : c.layout)
            for (const auto& block : page) shown += block.second;
        EXPECT_EQ(system().GetMeasNum(), shown) << c.name;
        EXPECT_EQ(system().GetStaff(1)->GetMeasNum(), shown) << c.name;
    }
    EXPECT_EQ(doc.IsUndoEnablePageDel(0, 1), 0);
}

TEST_F(PageInsert, AOnePageScoreKeepsItsPage) {
    make(1, 3, 2, 3);
    // Refused with -1, whereas the four-page case above deletes down to the first page and returns
    // 2.
    EXPECT_EQ(doc.DeletePages(0, 0), -1);
    EXPECT_EQ(doc.GetPageNum(), 1);
}

TEST_F(PageInsert, MeasuresOfAllMusicPagesStay) {
    make(1, 3, 2, 3);
    addTitlePage(doc, 0);
    EXPECT_EQ(doc.DeletePages(1, 1), -1) << "the score keeps a measure";
    EXPECT_EQ(system().GetMeasNum(), 3);
}

TEST_F(PageInsert, EndPagesInReadingOrder) {
    make(1, 3, 1, 3);
    ASSERT_EQ(system().AddMeas(7), 7);
    // Ten measures exist but just the first 3 are shown. Beginning at measure 3, the other 7 go
    // onto new pages from position 1 as 3, 3 and 1.
    ASSERT_EQ(doc.InsertMakeEndPage(1, &system(), 3, 7), 1);
    EXPECT_EQ(layoutOf(doc), (Layout{{{0, 3}}, {{3, 3}}, {{6, 3}}, {{9, 1}}}));
}

}  // namespace
