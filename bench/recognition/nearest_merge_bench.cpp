// The nearest-pair merger over scattered points, as the grouping stages use it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <type_traits>
#include <vector>

#include "recognition/frame/recognition_context.h"
#include "recognition/page/nearest_merge.h"

namespace {

using namespace recognition;

// Callbacks as the stages pass them (lambdas, inlined into the search) or held as std::function values.
template <bool kHeld>
void runNearestMerge(benchmark::State& state) {
    const auto count = static_cast<std::int32_t>(state.range(0));
    // The fixed seed gives both callback variants the same points for a given count, so their
    // times can be compared.
    std::mt19937 random(11);
    std::vector<GridPoint> start(static_cast<std::size_t>(count));
    for (GridPoint& p : start) p = {static_cast<std::int32_t>(random() % 2480), static_cast<std::int32_t>(random() % 3508)};
    for (auto _ : state) {
        // lo and hi hold the corners of each group's extent, starting as single points. Joins
        // overwrite them, so every iteration needs new copies; that copying is part of the
        // measured time.
        std::vector<GridPoint> lo = start;
        std::vector<GridPoint> hi = start;
        RecognitionContext ctx;
        StartMergeItems(ctx);
        for (std::int32_t i = 0; i < count; ++i) AddMergeItem(ctx, i);
        // Box gap between the groups' extents; a window of 40 pixels around each.
        const auto distanceLambda = [&](std::int32_t a, std::int32_t b) {
            const auto i = static_cast<std::size_t>(a), j = static_cast<std::size_t>(b);
            // At most one of the two differences is positive. With group i spanning x 100 to 120
            // and j spanning 150 to 160, they are 30 and -60, so dx is 30; overlapping spans give
            // 0. The result adds the gaps of both axes.
            const std::int32_t dx = std::max({lo[j].x - hi[i].x, lo[i].x - hi[j].x, 0});
            const std::int32_t dy = std::max({lo[j].y - hi[i].y, lo[i].y - hi[j].y, 0});
            return dx + dy;
        };
        const auto windowLambda = [&](std::int32_t a) {
            const auto i = static_cast<std::size_t>(a);
            return GridRect{lo[i].x - 40, lo[i].y - 40, hi[i].x + 41, hi[i].y + 41};
        };
        const auto joinLambda = [&](std::int32_t a, std::int32_t b) {
            const auto i = static_cast<std::size_t>(a), j = static_cast<std::size_t>(b);
            // Group a takes over the union of both extents while b's entries stay as they were.
            // The other callbacks read the same vectors by reference, so they see the grown extent
            // at once.
            lo[i] = {std::min(lo[i].x, lo[j].x), std::min(lo[i].y, lo[j].y)};
            hi[i] = {std::max(hi[i].x, hi[j].x), std::max(hi[i].y, hi[j].y)};
        };
        using Distance = std::conditional_t<kHeld, MergeDistanceFunction, decltype(distanceLambda)>;
        using Window = std::conditional_t<kHeld, MergeWindowFunction, decltype(windowLambda)>;
        using Join = std::conditional_t<kHeld, MergeJoinFunction, decltype(joinLambda)>;
        // With kHeld each callback becomes a std::function and is called indirectly; otherwise the
        // closure type itself is kept. The copies still refer to this iteration's lo and hi.
        const Distance distance = distanceLambda;
        const Window window = windowLambda;
        const Join join = joinLambda;
        RunMergeSetup(ctx, 16, distance, [&](std::int32_t a) { return lo[static_cast<std::size_t>(a)]; }, window, 16);
        benchmark::DoNotOptimize(RunMerge(ctx, distance, join, window, nullptr, 6));
        benchmark::DoNotOptimize(CountGroups(ctx));
        // The context is new in each iteration, so setup, merging and release are all inside the
        // timed loop.
        FreeMerge(ctx);
    }
}
void BM_NearestMerge(benchmark::State& state) { runNearestMerge<true>(state); }
void BM_NearestMergeInline(benchmark::State& state) { runNearestMerge<false>(state); }

BENCHMARK(BM_NearestMerge)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearestMergeInline)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
