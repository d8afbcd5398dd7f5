/*
 * Checks the limits that guard the engine: the out-of-memory report, the free-memory test and the
 * capacity of a score, which is 32000 measures. The capacity functions answer -1 when the request
 * fits and otherwise the number of measures or pages that would still fit, so 0 means no room and
 * is not a success. The last test runs the same rules through CKvDoc, which supplies the counts
 * from its own pages and page geometry.
 */
#include "engine/editing/engine_limits.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_page.h"

namespace {

class EngineLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        quorbel::resetEngineContext();
        // The reporter writes into this fixture, so TearDown resets the context before reports_ is
        // destroyed.
        quorbel::engineContext().errorReporter = [this](int code) { reports_.push_back(code); };
    }
    void TearDown() override { quorbel::resetEngineContext(); }

    std::vector<int> reports_;
};

TEST_F(EngineLimitsTest, OutOfMemoryReportReturnsTheFailureAndNeverEnds) {
    EXPECT_EQ(ReportEngineError(kEngineErrorOutOfMemory), kEngineErrorAnswerNo);
    EXPECT_EQ(reports_, (std::vector<int>{1}));

    // Other codes are not shown.
    EXPECT_EQ(ReportEngineError(5), 4);
    EXPECT_EQ(ReportEngineError(0), -1);
    EXPECT_EQ(reports_.size(), 1u);

    quorbel::engineContext().errorReporter = nullptr;
    EXPECT_EQ(ReportEngineError(kEngineErrorOutOfMemory), kEngineErrorAnswerNo);
}

TEST_F(EngineLimitsTest, FreeMemoryGuardComparesIn64Bits) {
    struct Case {
        std::int64_t free;
        int request;
        int expected;
    };
    // Free memory equal to the request is enough. Cut to 32 bits, 5,000,000,000 would be
    // 705,032,704 and fail against the largest int, though the real amount is ample.
    const Case cases[] = {
        {0, 0, 1},
        {999'999, 1'000'000, 0},
        {1'000'000, 1'000'000, 1},
        {3'000'000'000LL, 1'000'000, 1},   // more than 2 GiB free: negative as a 32-bit number
        {5'000'000'000LL, 2'147'483'647, 1},
        {4'294'967'296LL, 1'000'000, 1},   // exactly 4 GiB: 0 when cut to 32 bits
        {100, -5, 1},
    };
    for (const Case& c : cases) {
        reports_.clear();
        // The probe refers to the current case, so it is replaced in each round before
        // CheckFreeMemory runs.
        quorbel::engineContext().freeMemoryProbe = [&] { return c.free; };
        EXPECT_EQ(CheckFreeMemory(c.request), c.expected) << c.free << " free, " << c.request << " asked";
        EXPECT_EQ(reports_.size(), c.expected ? 0u : 1u) << c.free << " free, " << c.request << " asked";
    }
}

TEST_F(EngineLimitsTest, SystemMemoryProbe) {
    EXPECT_GT(quorbel::freeMemoryBytes(), 0);
    EXPECT_EQ(CheckFreeMemory(0), 1);
    EXPECT_EQ(CheckFreeMemory(1'000'000), 1);
    EXPECT_TRUE(reports_.empty());
}

TEST(CapacityChecks, NewScoreAndMeasures) {
    EXPECT_EQ(quorbel::createNewScoreEnable(160, 200), -1);
    // 161 * 200 is 32200, over the limit, and the answer is the limit itself.
    EXPECT_EQ(quorbel::createNewScoreEnable(161, 200), 32000);
    EXPECT_EQ(quorbel::createNewScoreEnable(32000, 1), -1);
    EXPECT_EQ(quorbel::createNewScoreEnable(32767, 32767), 32000);  // no 16-bit overflow

    EXPECT_EQ(quorbel::insertMeasEnable(31990, 10), -1);
    // 31990 measures leave room for 10, and that remainder is the answer.
    EXPECT_EQ(quorbel::insertMeasEnable(31990, 11), 10);
    EXPECT_EQ(quorbel::insertMeasEnable(0, 32000), -1);
    EXPECT_EQ(quorbel::insertMeasEnable(32000, 1), 0);
}

TEST(CapacityChecks, PageInsertion) {
    // Pages: 0 has 12 measures, 1 has no block, 2 has blocks without measures, 3 has 8, 4 no block.
    const std::vector<int> pages = {12, -1, 0, 8, -1};
    struct Case {
        const char* label;
        std::int32_t measures;
        int page;
        int count;
        std::uint8_t options;
        int expected;
    };
    // The measures per page come from the chosen page, or from an earlier one if it has no block.
    // Page 4 therefore uses page 3's 8: four pages need 32, only 30 fit, and 30 / 8 gives 3. A
    // page of 0 measures needs no room and must not be divided by.
    const Case cases[] = {
        {"fits", 1000, 0, 3, 0, -1},
        {"unchecked option", 31999, 0, 100, 0x02, -1},
        {"own page's measures", 31990, 0, 1, 0, 0},       // 12 needed, 10 fit -> 0 pages
        {"earlier page when blockless", 31970, 1, 3, 0, 2},  // 12 per page, 30 fit
        {"nearest page with blocks", 31970, 4, 4, 0, 3},     // 8 per page, 30 fit
        {"page past the end uses the last", 31970, 9, 4, 0, 3},
        {"negative page: page geometry", 31970, -1, 2, 0, 1},  // 20 per page
        {"need capped at 32767", 0, 0, 10000, 0, 2666},        // 32000 / 12
        {"pages without measures always fit", 31999, 2, 50, 0, -1},
        {"no room at all", 32000, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        quorbel::PageInsertionInput input;
        input.measureCount = c.measures;
        input.pageMeasures = pages;
        input.defaultMeasuresPerPage = 20;
        EXPECT_EQ(quorbel::insertPageEnable(c.page, c.count, c.options, input), c.expected) << c.label;
    }

    quorbel::PageInsertionInput noPages;
    // The room must not go below 0 here: 32000 - 32005 is -5, and divided by 5 that gives -1,
    // which a caller would read as "fits".
    noPages.measureCount = 32005;  // already beyond the limit
    noPages.defaultMeasuresPerPage = 0;
    EXPECT_EQ(quorbel::insertPageEnable(0, 1, 0, noPages), 0);
    noPages.defaultMeasuresPerPage = 5;
    EXPECT_EQ(quorbel::insertPageEnable(0, 1, 0, noPages), 0);
}

}  // namespace

namespace {

TEST(CapacityChecks, OnADocument) {
    quorbel::resetEngineContext();
    CKvDoc doc;
    // The document starts with 30 measures, which leaves room for 31970 in the checks below.
    ASSERT_EQ(doc.CreateDocument(2, 30, 1, 4, 4), 1);
    EXPECT_EQ(doc.InsertMeasEnble(31970), -1);
    EXPECT_EQ(doc.InsertMeasEnble(31971), 31970);
    EXPECT_EQ(doc.CreateNewScoreEnable(161, 200), 32000);

    // Before the first page: the page geometry's 5 blocks x 3 measures per page.
    doc.m_pFileInfo->blocksPerPage_ = 5;
    doc.m_pFileInfo->measPerBlock_ = 3;
    EXPECT_EQ(doc.InsertPageEnable(-1, 2000, 0), -1);
    // 3000 pages of 15 need 45000 measures, more than the room, so the answer is 2131 pages. The
    // 2000 pages before need 30000 and fit.
    EXPECT_EQ(doc.InsertPageEnable(-1, 3000, 0), 31970 / 15);
    EXPECT_EQ(doc.InsertPageEnable(-1, 3000, 0x02), -1);

    // On a page: the measures of that page's blocks.
    ASSERT_GT(doc.GetPageNum(), 0);
    // Added up from the blocks, so the expected value follows whatever layout CreateDocument made.
    int perPage = 0;
    const CKvPage* page = doc.GetPage(0);
    for (short b = 0; b < page->GetBlockNum(); ++b) perPage += page->GetBlock(b)->measCount();
    ASSERT_GT(perPage, 0);
    EXPECT_EQ(doc.InsertPageEnable(0, 1, 0), -1);
    EXPECT_EQ(doc.InsertPageEnable(0, 32767, 0), 31970 / perPage);
    quorbel::resetEngineContext();
}

}  // namespace
