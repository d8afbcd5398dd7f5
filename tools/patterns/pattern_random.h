// Deterministic random numbers of the pattern generator: mt19937's output sequence is fixed by the standard
// and every conversion to numbers is the generator's own (no library distributions), so the same fonts give
// the same pattern bytes on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace patterns {

class Random {
public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    double uniform(double a, double b) { return a + (b - a) * (engine_() / 4294967296.0); }
    int range(int a, int b) { return a + static_cast<int>(engine_() % static_cast<std::uint32_t>(b - a + 1)); }
    bool chance(double p) { return uniform(0, 1) < p; }
    // Triangular from the two halves of one draw, scaled to unit spread: exact and portable.
    double gauss() {
        const std::uint32_t r = engine_();
        return ((r & 0xffffu) + (r >> 16) - 65535.0) / 65536.0 * 2.449;
    }
    template <typename T>
    void shuffle(std::vector<T>& v) {
        for (std::size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[engine_() % i]);
    }

private:
    std::mt19937 engine_;
};

}  // namespace patterns
