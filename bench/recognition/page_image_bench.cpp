// Reading a 1-bit page into the recognition engine's layout.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "recognition/frame/recognition_context.h"
#include "recognition/page/page_image.h"

namespace {

using recognition::RecognitionContext;
using recognition::SourceImage;

// Times two operations on a synthetic A4 page: converting the 1-bit source into the engine's page,
// and counting the black pixels of the whole converted page. Both benchmarks generate their pixels
// and palette the same way before the loop. The first converts anew in every iteration; the second
// converts once and then only counts.
constexpr std::int32_t kA4Width = 2480;   // A4 at 300 dpi
constexpr std::int32_t kA4Height = 3508;

// A page with about 8% ink in short runs, like printed music.
std::vector<std::uint8_t> makePixels(std::int32_t width, std::int32_t height) {
    std::vector<std::uint8_t> pixels(recognition::SourceRowBytes(width) * static_cast<std::size_t>(height));
    // The fixed seed makes both benchmarks work on identical pixels.
    std::mt19937 random(7);
    for (std::uint8_t& b : pixels) b = (random() % 12 == 0) ? static_cast<std::uint8_t>(random()) : 0;
    return pixels;
}

void BM_ReadPageImage(benchmark::State& state) {
    const std::vector<std::uint8_t> pixels = makePixels(kA4Width, kA4Height);
    SourceImage source;
    source.width = kA4Width;
    source.height = kA4Height;
    // Index 0 is white and index 1 black, so set bits are the ink.
    source.palette[0] = {255, 255, 255};
    source.palette[1] = {0, 0, 0};
    source.pixels = pixels;
    RecognitionContext ctx;
    ctx.RecognitionSourceImage = &source;
    for (auto _ : state) {
        // Drops the previous result so that each read starts from an empty page.
        ctx.page = recognition::PageImage{};
        benchmark::DoNotOptimize(recognition::ReadPageImage(ctx));
        benchmark::ClobberMemory();
    }
    // Throughput refers to the packed source, one bit per pixel, not to the pixel count.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pixels.size()));
}
BENCHMARK(BM_ReadPageImage)->Unit(benchmark::kMillisecond);

void BM_CountRectBlackFullPage(benchmark::State& state) {
    const std::vector<std::uint8_t> pixels = makePixels(kA4Width, kA4Height);
    SourceImage source;
    source.width = kA4Width;
    source.height = kA4Height;
    source.palette[0] = {255, 255, 255};
    source.palette[1] = {0, 0, 0};
    source.pixels = pixels;
    RecognitionContext ctx;
    ctx.RecognitionSourceImage = &source;
    recognition::ReadPageImage(ctx);
    for (auto _ : state)
        benchmark::DoNotOptimize(recognition::CountRectBlack(ctx, 0, 0, kA4Height, kA4Width));
}
BENCHMARK(BM_CountRectBlackFullPage)->Unit(benchmark::kMillisecond);

}  // namespace
