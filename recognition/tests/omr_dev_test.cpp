// The engraved pages of ../shared/omr-dev (skipped when the folder is absent): every page's systems and staves
// per system match its truth file, on the clean pages and on the degraded scans; bar lines drawn through a system
// match its measures; the slur, hairpin and stem candidates cover what the truth holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "recognition/frame/recognition_engine.h"
#include "recognition/tests/omr_pages.h"
#include "recognition/tests/pattern_file.h"
#include "recognition/tests/staff_pipeline.h"
#include "recognition/tests/stroke_pipeline.h"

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

// Printed bar lines of each system, read on its bottom staff: bar lines that continue from the staff above, the
// system's opening line left out. Strokes less than a staff spacing apart are one printed bar line (double bar,
// final bar, the two strokes of a repeat sign); each stroke is its own candidate. Zero for a single staff and
// for staves whose bar lines are not drawn through the system.
std::vector<std::int32_t> BarredMeasuresPerSystem(const RecognitionContext& ctx) {
    std::vector<std::int32_t> counts;
    for (std::int32_t i = 0; i < StaffCount(ctx); ++i) {
        const StaffRecord& s = StaffAt(ctx, i);
        const auto system = static_cast<std::size_t>(s.SystemNumber);
        if (counts.size() <= system) counts.resize(system + 1, 0);
        const bool bottom = i + 1 == StaffCount(ctx) || StaffAt(ctx, i + 1).SystemNumber != s.SystemNumber;
        if (!bottom || StaffIndexInSystem(ctx, i) == 0) continue;
        const std::int32_t spacing = (s.Spacing + 512) >> 10;
        std::int32_t lastX = s.FirstX + spacing;  // the opening line ends here at the latest
        for (const BarLine& b : ctx.BarLines) {
            if (b.Staff != i || !b.HasAbove) continue;
            if (b.FirstX - lastX > spacing) ++counts[system];
            lastX = std::max(lastX, b.LastX);
        }
    }
    return counts;
}

// Bar lines drawn through a system are found: one per measure, give or take one on at most one system of the
// page (a pickup bar is a bar line the measure numbers leave out, a repeat sign after the opening key is a bar
// line without a new measure, and a bar line broken around text between the staves does not link).
TEST_P(OmrDevPages, BarLinesMatchTheMeasures) {
    const OmrPage& p = GetParam();
    RecognitionContext ctx;
    ASSERT_TRUE(LoadOmrPage(p.imagePath, ctx)) << p.imagePath;
    ASSERT_EQ(RunThroughBarLines(ctx), nullptr);
    const std::vector<TruthSystem> truth = ReadTruthSystems(p.truthPath);
    const std::vector<std::int32_t> found = BarredMeasuresPerSystem(ctx);
    ASSERT_EQ(found.size(), truth.size());
    std::string table;
    std::int32_t off = 0;
    for (std::size_t i = 0; i < found.size(); ++i) {
        table += " " + std::to_string(found[i]) + "/" + std::to_string(truth[i].measures);
        if (!truth[i].barredThrough) continue;
        EXPECT_LE(std::abs(found[i] - truth[i].measures), 1) << "system " << i;
        if (found[i] != truth[i].measures) ++off;
    }
    EXPECT_LE(off, 1) << "systems whose bar lines miss their measures:" << table;
    RecordProperty("bar_lines_per_system", table);
    std::printf("bar lines / measures per system:%s\n", table.c_str());
}

// Wedges a piece's MusicXML holds that its engraving hides (set invisible in the source: no ink on the
// page), counted on the printed pages; the truth files count them with the printed ones.
std::int32_t HiddenHairpins(const std::string& piece) {
    static const std::map<std::string, std::int32_t> hidden = {{"d25_mignons_klage", 7}, {"d26_constancy", 4}};
    const auto it = hidden.find(piece);
    return it == hidden.end() ? 0 : it->second;
}

// The stroke stages end on every page. Where the truth knows the page's slurs, hairpins and stems, the
// candidates cover them: at least one slur candidate per slur or tie (short arcs in letters and open heads
// come on top), every printed hairpin give or take one, and more stem candidates than stemmed chords (bar
// lines and letters give stem candidates too).
TEST_P(OmrDevPages, StrokesCoverTheTruth) {
    const OmrPage& p = GetParam();
    RecognitionContext ctx;
    ASSERT_TRUE(LoadOmrPage(p.imagePath, ctx)) << p.imagePath;
    ASSERT_EQ(RunThroughComponents(ctx), nullptr);
    ASSERT_EQ(RunStrokeStages(ctx), nullptr);
    const TruthStrokes truth = ReadTruthStrokes(p.truthPath);
    std::printf("slurs %d / %d, hairpins %zu / %d, stems %d / %d, beams %d\n", SlurCount(ctx), truth.slursAndTies,
                ctx.hairpins.size(), truth.hairpins, StemCount(ctx), truth.stemmedChords, BeamCount(ctx));
    if (!truth.known) return;
    EXPECT_GE(SlurCount(ctx), truth.slursAndTies);
    const std::int32_t printed = truth.hairpins - HiddenHairpins(p.piece);
    EXPECT_LE(std::abs(static_cast<std::int32_t>(ctx.hairpins.size()) - printed), 1) << printed << " printed hairpins";
    EXPECT_GE(StemCount(ctx), truth.stemmedChords);
}

// The default stages with the page already in the context (LoadOmrPage stands in for the source image).
const RecognitionStages& loadedPageStages() {
    static const RecognitionStages stages = [] {
        RecognitionStages s = DefaultRecognitionStages();
        s[Stage::ReadPage] = {[](RecognitionContext&, std::int32_t) -> StageResult { return nullptr; }, nullptr};
        return s;
    }();
    return stages;
}

// Measure items of every staff, in order: the run's output as a comparable list.
std::vector<std::int32_t> outputDigest(const RecognitionOutput& out) {
    std::vector<std::int32_t> d{out.pageCount};
    for (const RecognizedPage& p : out.pages)
        for (const RecognizedSystem& s : p.systems) {
            d.push_back(static_cast<std::int32_t>(s.slurs.size()));
            for (const RecognizedStaff& st : s.staves) {
                d.push_back(static_cast<std::int32_t>(st.measures.size()));
                for (const RecognizedMeasure& m : st.measures)
                    for (const MeasureItem& it : m.items) d.insert(d.end(), it.words.begin(), it.words.end());
                d.push_back(static_cast<std::int32_t>(st.lyricLines.size()));
                d.push_back(static_cast<std::int32_t>(st.chordNames.size()));
                d.push_back(static_cast<std::int32_t>(st.dynamics.size()));
            }
        }
    return d;
}

// Steps 0 to 99 on every page: the run succeeds, its systems and staves are the truth's, the staves of a
// system have equal measure counts, and a second run after the reset gives the same output.
TEST_P(OmrDevPages, RunsEveryStep) {
    const OmrPage& p = GetParam();
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    RecognitionContext ctx;
    ctx.PatternBuffer = pattern;
    ASSERT_TRUE(LoadOmrPage(p.imagePath, ctx)) << p.imagePath;
    const int result = RecognizeImage(ctx, loadedPageStages());
    ASSERT_EQ(result, 1);
    const std::vector<TruthSystem> truth = ReadTruthSystems(p.truthPath);
    ASSERT_EQ(ctx.output.pageCount, 1);
    const std::vector<RecognizedSystem>& systems = ctx.output.pages.at(0).systems;
    ASSERT_EQ(systems.size(), truth.size());
    std::string table;
    for (std::size_t i = 0; i < systems.size(); ++i) {
        EXPECT_EQ(static_cast<std::int32_t>(systems[i].staves.size()), truth[i].staves) << "system " << i;
        for (const RecognizedStaff& st : systems[i].staves)
            EXPECT_EQ(st.measures.size(), systems[i].staves.at(0).measures.size()) << "system " << i;
        table += " " + std::to_string(systems[i].staves.at(0).measures.size()) + "/" + std::to_string(truth[i].measures);
    }
    std::printf("measures per system:%s\n", table.c_str());
    const std::vector<std::int32_t> first = outputDigest(ctx.output);
    ResetRecognizer(ctx, loadedPageStages());
    EXPECT_EQ(ctx.output.pageCount, 0);
    EXPECT_TRUE(ctx.output.pages.empty());
    ASSERT_TRUE(LoadOmrPage(p.imagePath, ctx));
    ASSERT_EQ(RecognizeImage(ctx, loadedPageStages()), 1);
    EXPECT_EQ(outputDigest(ctx.output), first);
    ResetRecognizer(ctx, loadedPageStages());
}

std::string pageName(const ::testing::TestParamInfo<OmrPage>& info) {
    std::string name = info.param.piece + (info.param.scan ? "_scan" : "_page") + std::to_string(info.param.number);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Pages, OmrDevPages, ::testing::ValuesIn(ListOmrPages(OmrDevDir())), pageName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(OmrDevPages);

// The page set is the one beside the source tree the tests were built from, wherever that tree lies.
TEST(OmrDev, FolderPresent) {
    const std::filesystem::path beside = std::filesystem::path(PARTIVONA_SOURCE_DIR) / ".." / "shared" / "omr-dev";
    if (OmrDevDir().empty()) GTEST_SKIP() << beside.lexically_normal().string() << " is absent: the page tests do not run";
    EXPECT_TRUE(std::filesystem::equivalent(OmrDevDir(), beside));
    EXPECT_FALSE(ListOmrPages(OmrDevDir()).empty());
}

}  // namespace
}  // namespace recognition::testing
