#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/editing/tests/doc_fixture.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_page.h"

using testing_doc::setGeometry;

// Pagination of measures appended behind the laid-out ones, and what the system asks of its document.
namespace {

// (first measure, measure count) of every block, page by page.
using Layout = std::vector<std::vector<std::pair<int, int>>>;

Layout layoutOf(const CKvDoc& doc) {
    Layout out;
    for (short p = 0; p < doc.GetPageNum(); ++p) {
        out.emplace_back();
        for (short b = 0; b < doc.GetPage(p)->GetBlockNum(); ++b) {
            const CKvBlock* block = doc.GetPage(p)->GetBlock(b);
            out.back().emplace_back(block->m_nFirstMeas, block->m_nMeasNum);
        }
    }
    return out;
}

TEST(MakeAddPage, LaysOutTheMeasuresBehindTheLastBlock) {
    struct Case {
        const char* name;
        int first;
        int newBlock;
        Layout expected;
    };
    // Two blocks of three measures per page; the score has 4 measures laid out and 5 appended.
    const Case cases[] = {
        {"fills the last block first", 4, 0, {{{0, 3}, {3, 3}}, {{6, 3}}}},
        {"starts a new block", 4, 1, {{{0, 3}, {3, 1}}, {{4, 3}, {7, 2}}}},
        {"from an earlier measure", 2, 1, {{{0, 3}, {3, 1}}, {{2, 3}, {5, 3}}, {{8, 1}}}},
        {"nothing left", 9, 0, {{{0, 3}, {3, 1}}}},
    };
    for (const Case& c : cases) {
        CKvDoc doc;
        setGeometry(doc, 2, 3);
        ASSERT_EQ(doc.CreateDocument(1, 4, 1, 4, 4), 1);
        ASSERT_EQ(doc.mainSystem()->AddMeas(5), 5);
        EXPECT_EQ(doc.MakeAddPage(c.first, c.newBlock), 1) << c.name;
        EXPECT_EQ(layoutOf(doc), c.expected) << c.name;
    }
}

TEST(MakeAddPage, NewPagesGoBeforeTrailingEmptyPages) {
    CKvDoc doc;
    setGeometry(doc, 1, 3);
    ASSERT_EQ(doc.CreateDocument(1, 3, 1, 4, 4), 1);
    auto* empty = new CKvPage;
    empty->m_pDoc = &doc;
    empty->Create(doc.m_pFileInfo);
    ASSERT_EQ(doc.AddPage(empty), 1);
    ASSERT_EQ(doc.mainSystem()->AddMeas(2), 2);
    ASSERT_EQ(doc.MakeAddPage(3, 0), 1);
    ASSERT_EQ(doc.GetPageNum(), 3);
    EXPECT_EQ(layoutOf(doc), (Layout{{{0, 3}}, {{3, 2}}, {}}));
    EXPECT_EQ(doc.GetPage(2), empty);
}

TEST(MakeAddPage, NeedsAPageWithABlock) {
    CKvDoc noSystem;
    EXPECT_EQ(noSystem.MakeAddPage(0, 0), 0);
    CKvDoc doc;
    setGeometry(doc);
    ASSERT_EQ(doc.CreateDocument(1, 3, 1, 4, 4), 1);
    doc.GetPage(0)->RemoveBlock(0);
    EXPECT_EQ(doc.MakeAddPage(0, 0), 0);
}

TEST(AddMeasToNewBlock, OneBlockWhateverTheMeasuresPerBlock) {
    CKvDoc doc;
    setGeometry(doc, 10, 3);
    ASSERT_EQ(doc.CreateDocument(1, 4, 1, 4, 4), 1);
    doc.m_bChanged = 0;
    ASSERT_EQ(doc.AddMeasToNewBlock(5, -1), 1);
    EXPECT_EQ(layoutOf(doc), (Layout{{{0, 3}, {3, 1}, {4, 5}}}));
    EXPECT_EQ(doc.mainSystem()->GetMeasNum(), 9);
    EXPECT_EQ(doc.m_bChanged, 1);
    EXPECT_EQ(doc.AddMeasToNewBlock(1, 1), 0);  // no second system
    EXPECT_EQ(doc.mainSystem()->GetMeasNum(), 9);
}

TEST(SystemAndDocument, EmptyScoreAndDeletedSymbols) {
    CKvSystem loose;
    EXPECT_EQ(loose.IsEmptySystem(), TRUE);  // no document at all
    loose.AddDeleteMsg(7);                   // nowhere to record: ignored

    CKvDoc doc;
    setGeometry(doc);
    ASSERT_EQ(doc.CreateDocument(1, 3, 1, 4, 4), 1);
    CKvSystem& system = *doc.mainSystem();
    EXPECT_EQ(system.IsEmptySystem(), FALSE);
    doc.GetPage(0)->RemoveBlock(0);
    EXPECT_EQ(system.IsEmptySystem(), TRUE);  // a page without blocks

    // A symbol taken out of the tree stays in the map until the document ends (the sanitizer build
    // checks that the document then frees it).
    auto* removed = new CKvMsg(&system);
    removed->m_nKind = MsgKind::Note;
    const std::uint32_t id = system.AddMsgToMap(removed);
    system.AddDeleteMsg(id);
    EXPECT_EQ(doc.m_arrDeleteMsg, (std::vector<std::uint32_t>{id}));
}

}  // namespace
