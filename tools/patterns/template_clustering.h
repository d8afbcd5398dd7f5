// What the head and symbol trainers share: k-medians over shape features and the weight classes of the cost
// table.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "recognition/heads/shape_features.h"

namespace patterns {

using FeatureVec = std::array<std::uint8_t, recognition::kShapeFeatureBytes>;

inline int l1Distance(const FeatureVec& a, const FeatureVec& b) {
    int s = 0;
    for (std::size_t i = 0; i < a.size(); ++i) s += std::abs(a[i] - b[i]);
    return s;
}

// k-medians of the samples' feature vectors (S::vector): farthest-point start from the first sample, 12
// rounds; the non-empty groups. With stopAtCovered the start picks no centre once every sample equals one.
template <class S>
std::vector<std::vector<const S*>> clusterByMedians(const std::vector<const S*>& samples, int k, bool stopAtCovered) {
    std::vector<FeatureVec> centres{samples[0]->vector};
    std::vector<int> nearest(samples.size(), 1 << 30);
    while (static_cast<int>(centres.size()) < k && centres.size() < samples.size()) {
        std::size_t far = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            nearest[i] = std::min(nearest[i], l1Distance(samples[i]->vector, centres.back()));
            if (nearest[i] > nearest[far]) far = i;
        }
        if (stopAtCovered && nearest[far] == 0) break;
        centres.push_back(samples[far]->vector);
    }
    std::vector<std::vector<const S*>> groups;
    for (int round = 0; round < 12; ++round) {
        groups.assign(centres.size(), {});
        for (const S* s : samples) {
            std::size_t best = 0;
            int bestD = 1 << 30;
            for (std::size_t c = 0; c < centres.size(); ++c) {
                const int dd = l1Distance(s->vector, centres[c]);
                if (dd < bestD) {
                    bestD = dd;
                    best = c;
                }
            }
            groups[best].push_back(s);
        }
        for (std::size_t c = 0; c < centres.size(); ++c) {
            if (groups[c].empty()) continue;
            for (std::size_t f = 0; f < centres[c].size(); ++f) {
                std::vector<int> values;
                for (const S* s : groups[c]) values.push_back(s->vector[f]);
                const auto mid = static_cast<std::ptrdiff_t>(values.size() / 2);
                std::nth_element(values.begin(), values.begin() + mid, values.end());
                centres[c][f] = static_cast<std::uint8_t>(values[values.size() / 2]);
            }
        }
    }
    std::vector<std::vector<const S*>> kept;
    for (auto& g : groups)
        if (!g.empty()) kept.push_back(std::move(g));
    return kept;
}

// Weight class k stands for a feature spread of 0.4 * 1.16^k steps (0.4 .. 130).
inline double classSpread(int k) { return 0.4 * std::pow(1.16, k); }

// The weight class whose spread is nearest to the given one on a log scale.
inline int classForSpread(double spread) {
    int best = 0;
    for (int k = 0; k < static_cast<int>(recognition::kCostClasses); ++k)
        if (std::abs(std::log(classSpread(k) / spread)) < std::abs(std::log(classSpread(best) / spread))) best = k;
    return best;
}

}  // namespace patterns
