// Shared by the page benchmarks: the engraved pages of ../shared/omr-dev as 1-bpp source images, and a
// digest of result records so that a change made for speed can be checked to leave them as they were.
#pragma once

#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "recognition/frame/recognition_context.h"
#include "recognition/tests/omr_pages.h"
#include "recognition/tests/pattern_file.h"

namespace recognition::bench {

// Processor time of the calling thread in milliseconds: waiting for a loaded machine's cores is not charged.
inline double ThreadMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The build's pattern data, read once; empty when it is missing.
inline const std::vector<std::uint8_t>& PatternData() {
    static const std::vector<std::uint8_t> data = testing::LoadPatternFile();
    return data;
}

// PREFIX/<piece>/page<n> or PREFIX/<piece>/scan<n>.
inline std::string PageBenchmarkName(const std::string& prefix, const testing::OmrPage& page) {
    return prefix + "/" + page.piece + (page.scan ? "/scan" : "/page") + std::to_string(page.number);
}

// A loaded page as the 1-bpp source image the engine reads at step 1.
struct SourcePage {
    std::vector<std::uint8_t> pixels;
    SourceImage image;
    std::vector<testing::TruthSystem> truth;
};

inline std::unique_ptr<SourcePage> MakeSource(const testing::OmrPage& page) {
    RecognitionContext ctx;
    if (!testing::LoadOmrPage(page.imagePath, ctx)) return nullptr;
    auto source = std::make_unique<SourcePage>();
    const std::int32_t w = ctx.page.width, h = ctx.page.height;
    const std::size_t rowBytes = SourceRowBytes(w);
    source->pixels.assign(rowBytes * static_cast<std::size_t>(h), 0);
    for (std::int32_t y = 0; y < h; ++y) {
        std::uint8_t* row = source->pixels.data() + rowBytes * static_cast<std::size_t>(h - 1 - y);  // bottom-up
        for (std::int32_t x = 0; x < w; ++x)
            if (ctx.page.black(x, y)) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
    source->image.width = w;
    source->image.height = h;
    source->image.palette[0] = {255, 255, 255};
    source->image.palette[1] = {0, 0, 0};
    source->image.pixels = source->pixels;
    source->truth = testing::ReadTruthSystems(page.truthPath);
    return source;
}

// Registers PREFIX/... for every page of ../shared/omr-dev that loads, each running run(source, state) in
// milliseconds; the sources live as long as the process. The registered benchmarks, for further settings.
template <typename Run>
std::vector<benchmark::internal::Benchmark*> RegisterSourcePages(const std::string& prefix, Run run) {
    static std::vector<std::unique_ptr<SourcePage>> sources;
    std::vector<benchmark::internal::Benchmark*> out;
    for (const testing::OmrPage& page : testing::ListOmrPages(testing::OmrDevDir())) {
        std::unique_ptr<SourcePage> source = MakeSource(page);
        if (!source) continue;
        const SourcePage* p = source.get();
        sources.push_back(std::move(source));
        out.push_back(benchmark::RegisterBenchmark(PageBenchmarkName(prefix, page).c_str(),
                                                   [p, run](benchmark::State& state) { run(*p, state); })
                          ->Unit(benchmark::kMillisecond));
    }
    return out;
}

// FNV-1a over records made of 32-bit fields without padding.
class Digest {
public:
    template <typename T>
    void add(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
        for (std::size_t i = 0; i < sizeof(T); ++i) hash_ = (hash_ ^ bytes[i]) * 1099511628211ULL;
    }
    template <typename T>
    void addAll(const std::vector<T>& values) {
        add(values.size());
        for (const T& v : values) add(v);
    }
    // 48 bits: exact in a benchmark counter.
    double value() const { return static_cast<double>(hash_ >> 16); }

private:
    std::uint64_t hash_ = 14695981039346656037ULL;
};

}  // namespace recognition::bench
