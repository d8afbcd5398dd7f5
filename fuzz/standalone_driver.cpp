// Runs a fuzz target without libFuzzer: every file of the corpus folders given on the command line,
// then a fixed number of deterministic mutations of them (bit flips, cuts, byte runs, splices).
// A crash, a sanitizer report or a hang is the failure; a clean run prints a summary line.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

constexpr int kMutationsPerSeed = 400;
constexpr std::size_t kMaxInput = 1 << 20;

std::vector<std::uint8_t> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void mutate(std::vector<std::uint8_t>& d, std::mt19937& rng) {
    const int kind = static_cast<int>(rng() % 5);
    if (d.empty()) {
        d.push_back(static_cast<std::uint8_t>(rng()));
        return;
    }
    const std::size_t at = rng() % d.size();
    switch (kind) {
    case 0: d[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
    case 1: d.resize(at); break;
    case 2: d[at] = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0xFF : rng()); break;
    case 3: {
        const std::size_t n = 1 + rng() % 16;
        d.insert(d.begin() + static_cast<std::ptrdiff_t>(at), n, static_cast<std::uint8_t>(rng()));
        break;
    }
    default:
        for (std::size_t i = at; i < d.size() && i < at + 4; ++i) d[i] = static_cast<std::uint8_t>(rng());
        break;
    }
    if (d.size() > kMaxInput) d.resize(kMaxInput);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::vector<std::uint8_t>> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            std::vector<std::filesystem::path> files;
            for (const auto& e : std::filesystem::directory_iterator(p))
                if (e.is_regular_file()) files.push_back(e.path());
            std::sort(files.begin(), files.end());
            for (const auto& f : files) seeds.push_back(readFile(f));
        } else if (std::filesystem::is_regular_file(p)) {
            seeds.push_back(readFile(p));
        }
    }
    seeds.push_back({});
    std::mt19937 rng(12345);
    std::size_t runs = 0;
    for (const auto& seed : seeds) {
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
        ++runs;
        std::vector<std::uint8_t> d = seed;
        for (int m = 0; m < kMutationsPerSeed; ++m) {
            mutate(d, rng);
            LLVMFuzzerTestOneInput(d.data(), d.size());
            ++runs;
            if (m % 50 == 49) d = seed;
        }
    }
    std::printf("%zu inputs from %zu seeds ran cleanly\n", runs, seeds.size());
    return 0;
}
