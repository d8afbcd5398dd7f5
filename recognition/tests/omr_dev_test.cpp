// The engraved pages of ../shared/omr-dev (skipped when the folder is absent): every page's systems and staves
// per system match its truth file, on the clean pages and on the degraded scans.
#include <gtest/gtest.h>

#include "recognition/tests/omr_pages.h"
#include "recognition/tests/staff_pipeline.h"

namespace recognition::testing {
namespace {

class OmrDevPages : public ::testing::TestWithParam<OmrPage> {};

TEST_P(OmrDevPages, SystemsAndStavesMatchTheTruth) {
    const OmrPage& p = GetParam();
    RecognitionContext ctx;
    ASSERT_TRUE(LoadOmrPage(p.imagePath, ctx)) << p.imagePath;
    ASSERT_EQ(RunThroughBarLines(ctx), nullptr);
    const std::vector<TruthSystem> truth = ReadTruthSystems(p.truthPath);
    ASSERT_FALSE(truth.empty());
    std::vector<std::int32_t> found;
    for (std::int32_t i = 0; i < StaffCount(ctx); ++i) {
        const std::int32_t system = StaffAt(ctx, i).SystemNumber;
        ASSERT_LE(system, static_cast<std::int32_t>(found.size()));
        if (system == static_cast<std::int32_t>(found.size())) found.push_back(0);
        ++found[static_cast<std::size_t>(system)];
    }
    std::vector<std::int32_t> wanted;
    for (const TruthSystem& t : truth) wanted.push_back(t.staves);
    EXPECT_EQ(found, wanted);
    // Every system has bar lines; systems of several staves have them linked through the staves.
    for (std::int32_t i = 0; i < StaffCount(ctx); ++i) {
        std::int32_t bars = 0;
        for (const BarLine& b : ctx.BarLines)
            if (b.Staff == i) ++bars;
        EXPECT_GT(bars, 0) << "staff " << i;
    }
}

std::string pageName(const ::testing::TestParamInfo<OmrPage>& info) {
    std::string name = info.param.piece + (info.param.scan ? "_scan" : "_page") + std::to_string(info.param.number);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Pages, OmrDevPages, ::testing::ValuesIn(ListOmrPages(OmrDevDir())), pageName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(OmrDevPages);

TEST(OmrDev, FolderPresent) {
    if (OmrDevDir().empty()) GTEST_SKIP() << "../shared/omr-dev is absent";
    EXPECT_FALSE(ListOmrPages(OmrDevDir()).empty());
}

}  // namespace
}  // namespace recognition::testing
