#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "recognition/frame/fixed_math.h"
#include "recognition/page/probes.h"
#include "recognition/strokes/beams.h"
#include "recognition/tests/stroke_pipeline.h"
#include "recognition/tests/synthetic_page.h"

namespace recognition::testing {
namespace {

// One staff on a page wide enough for any spacing; beams are drawn above it, clear of its lines.
struct BeamPage {
    double spacing;
    SyntheticPage page;
    StaffSpec staff;

    explicit BeamPage(double s)
        : spacing(s),
          page(std::max<std::int32_t>(1400, static_cast<std::int32_t>(40 * s) + 200), static_cast<std::int32_t>(16 * s) + 200),
          staff{8 * s + 40, s, 2, 60, page.width() - 60, 0} {
        DrawStaff(page, staff);
    }
    // Row of the beam's top edge: three spacings above the top line.
    double beamTop() const { return staff.top - 3 * spacing; }
    std::int32_t thickness() const { return static_cast<std::int32_t>(std::lround(spacing / 2)); }
};

const char* runBeams(const SyntheticPage& page, RecognitionContext& ctx) {
    page.loadInto(ctx);
    if (const char* r = RunThroughBarLines(ctx)) return r;
    return FindBeams(ctx, 0);
}

// The beams whose columns overlap x0..x1-1.
std::vector<Beam> beamsOver(const RecognitionContext& ctx, std::int32_t x0, std::int32_t x1) {
    std::vector<Beam> found;
    for (std::int32_t i = 0; i < BeamCount(ctx); ++i) {
        const Beam& b = BeamAt(ctx, i);
        if (b.LeftX < x1 && b.RightX > x0) found.push_back(b);
    }
    return found;
}

struct LengthCase {
    double spacing;
    double spacings;  // beam length in line spacings
    bool shortCopy;   // kept as a short beam
    bool ordinary;    // kept as an ordinary beam
};

class BeamLengths : public ::testing::TestWithParam<LengthCase> {};

TEST_P(BeamLengths, ShortAndOrdinaryCopiesFollowTheLength) {
    const LengthCase c = GetParam();
    BeamPage p(c.spacing);
    const std::int32_t x0 = 400;
    const auto x1 = x0 + static_cast<std::int32_t>(std::lround(c.spacings * c.spacing));
    DrawBeam(p.page, x0, p.beamTop(), x1, p.beamTop() - c.spacing / 4, p.thickness());
    RecognitionContext ctx;
    ASSERT_EQ(runBeams(p.page, ctx), nullptr);
    const std::vector<Beam> found = beamsOver(ctx, x0, x1);
    bool shortCopy = false, ordinary = false;
    for (const Beam& b : found) {
        EXPECT_NEAR(b.LeftX, x0, 1);
        EXPECT_NEAR(b.RightX, x1, 1);
        EXPECT_NEAR(b.Thickness / 1024.0, p.thickness(), 0.5);
        EXPECT_EQ(b.Quality, 0);
        (b.Short ? shortCopy : ordinary) = true;
    }
    EXPECT_EQ(found.size(), (c.shortCopy ? 1u : 0u) + (c.ordinary ? 1u : 0u));
    EXPECT_EQ(shortCopy, c.shortCopy);
    EXPECT_EQ(ordinary, c.ordinary);
}

INSTANTIATE_TEST_SUITE_P(Spacings, BeamLengths,
                         ::testing::Values(LengthCase{10, 1, true, false}, LengthCase{10, 2, true, true},
                                           LengthCase{10, 3.5, false, true}, LengthCase{20, 1, true, false},
                                           LengthCase{20, 2, true, true}, LengthCase{20, 3.5, false, true},
                                           LengthCase{49, 1, true, false}, LengthCase{49, 2, true, true},
                                           LengthCase{49, 3.5, false, true}));

}  // namespace
}  // namespace recognition::testing
