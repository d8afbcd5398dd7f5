/*
 * Turns the ink of a span of pieces into a ranked list of candidate characters, and re-ranks such
 * lists once the text line has been measured. ClassifySpan draws the span, takes its candidates
 * from the memo or from a three-stage search for near templates, and stores them in the work's
 * hash table, where the cost functions look them up. MeasureLine needs the spans of the path
 * stored first: their candidates vote on character size, width and reference lines, which go to
 * w.measures. From then on ContextPenalty reads those measures, so stored and newly classified
 * spans alike are ordered by distance plus penalty. Lower distances, penalties and costs are
 * better throughout.
 */
#include "recognition/text/classification.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "recognition/frame/engine_table.h"
#include "recognition/frame/fixed_math.h"
#include "recognition/frame/stage_helpers.h"
#include "recognition/text/character_codes.h"
#include "recognition/text/segmentation.h"

namespace recognition {

namespace {

constexpr std::int32_t kMaxBitmapHeight = 80;
constexpr std::int32_t kMaxBitmapWidth = 100;
constexpr std::int32_t kCharacterMargin = 3;
constexpr double kAspectScale = 160;
constexpr std::int32_t kGroupSlopeFactor = 14000;   // limit = first + second * 14000 / 1024
constexpr std::int32_t kGroupWindow = 300;          // qualifying groups lie within this of the best
constexpr std::int32_t kGroupKeep = 500;            // kept while d(k) + 4k - d(0) <= 500
constexpr std::int32_t kGroupRankStep = 4;
constexpr std::int32_t kSubGroupWindow = 600;
constexpr std::int32_t kSubGroupKeep = 800;
constexpr std::int32_t kSubGroupRankStep = 20;
constexpr std::int32_t kQuotePenalty = 400;         // a quote must beat another character by this much
constexpr std::int32_t kSideMarkPenalty = 1000;     // a letter or digit read over a mark set beside it
constexpr std::int32_t kTemplateAccept = 20000;     // 9 (distance - bias) at most
constexpr std::int32_t kTemplateWindow = 9431;      // 9 (distance - best) at most
// Applied to the net cost before it is multiplied by kCostFactor, so a candidate costs at most
// 3072 * 9 = 27648.
constexpr std::int32_t kCostCap = 3072;
constexpr std::int32_t kCostFactor = 9;
// Lies above the last table input, so table14 clamps it to 72000 and a span without candidates
// gets the dearest likelihood, 58289.
constexpr std::int32_t kNoCandidatesInput = 96000;

constexpr std::int32_t kLikelihoodInputs[14] = {0, 3000, 4500, 6000, 7500, 9000, 10500, 12000, 13500, 15000, 18000, 24000, 36000, 72000};
// Costs are -1024 ln(weight / 1024) of the weights in kTopWeights where those are not tiny: input
// 9000 has weight 512, one half, and cost 710 = 1024 ln 2. A change to one table needs the
// matching change in the other.
constexpr std::int32_t kLikelihoodCosts[14] = {10, 46, 97, 199, 390, 710, 1178, 1775, 2460, 3197, 4736, 7877, 14178, 58289};
constexpr std::int32_t kTopWeights[14] = {1014, 979, 931, 843, 700, 512, 324, 181, 93, 45, 10, 0, 0, 0};

constexpr std::int32_t kSizeBins = 60;
constexpr std::int32_t kSizeShift = 20;   // bin b stands for c (b + 20) / 80
constexpr std::int32_t kWidthBins = 45;
constexpr std::int32_t kWidthShift = 15;  // bin b stands for c (b + 15) / 80
constexpr std::int32_t kSizeScale = 80;
constexpr std::int32_t kLineBins = 60;    // reference-line bins are c / 60 high
constexpr std::int32_t kLineShift[kReferenceLines] = {25, 60, 70};
constexpr std::int32_t kChunkColumns = 256;
constexpr std::int32_t kFirstPrune = 1000;
constexpr std::int32_t kSecondPrune = 2000;
// In 1/1024 of a spread, so a measure counts as at most about 5.9 spreads off, however far away it
// is.
constexpr std::int32_t kMaxDeviation = 6000;
constexpr std::int32_t kContextScale = 40;
constexpr std::size_t kMemoBuckets = 4096;
constexpr std::size_t kMemoEntries = 8192;  // about 8 MB of bitmaps at most

std::int32_t table14(const std::int32_t* outputs, std::int64_t input) {
    // Clamping in 64 bits before the cast keeps inputs beyond either end of the table on its end
    // entries.
    const std::int32_t x = static_cast<std::int32_t>(std::clamp<std::int64_t>(input, kLikelihoodInputs[0], kLikelihoodInputs[13]));
    return InterpolateTable(14, kLikelihoodInputs, x, outputs);
}

// ShapeDistance that stops once the sum passes bound (it then returns some value above bound): a record that
// far away is not taken, so its exact distance is never needed. Weight classes were checked at step 0.
std::int32_t boundedDistance(const std::uint8_t* cost, std::size_t n, const std::uint8_t* vector, const std::uint8_t* feature,
                             std::int64_t bound) {
    std::int32_t total = 0;
    // The bound is tested once per eight features, not after each one, so a returned value above
    // the bound can include up to seven features past the crossing. Costs are unsigned bytes, so
    // the sum never falls back under the bound.
    for (std::size_t i = 0; i < n; i += 8) {
        const std::size_t end = std::min(n, i + 8);
        for (std::size_t k = i; k < end; ++k) {
            const int diff = vector[k] - feature[2 * k];
            // A feature is a pair of bytes, the expected value and a weight class; the class
            // selects a row of 256 costs and the absolute difference selects the entry in that
            // row.
            total += cost[static_cast<std::size_t>(feature[2 * k + 1]) * 256 + static_cast<std::size_t>(diff < 0 ? -diff : diff)];
        }
        if (total > bound) return total;
    }
    return total;
}

// Far above any 32-bit sum, so min() with it leaves the record's own limit as the bound while
// there is no best distance yet.
constexpr std::int64_t kNoBound = std::int64_t{1} << 40;

// The same for a template held as values and cost rows.
std::int32_t templateDistance(const std::uint8_t* cost, const TextRecogniserTables::TemplateRows& t, const std::uint8_t* vector,
                              std::int64_t bound) {
    std::int32_t total = 0;
    for (std::size_t i = 0; i < kCharacterVectorBytes; i += 16) {
        std::uint8_t diff[16];
        for (std::size_t j = 0; j < 16; ++j) {
            const std::uint8_t a = vector[i + j], b = t.value[i + j];
            diff[j] = static_cast<std::uint8_t>(a > b ? a - b : b - a);
        }
        // Here the row entry is added to the difference directly, so it is already an offset into
        // the cost table and not a class number still to be multiplied by 256.
        for (std::size_t j = 0; j < 16; ++j) total += cost[t.row[i + j] + diff[j]];
        if (total > bound) return total;
    }
    return total;
}
// templateDistance reads whole blocks of 16, and rowsDistance passes the length divided by 16; a
// remainder would be read past the end by the first and left out by the second.
static_assert(kCharacterVectorBytes % 16 == 0);

static_assert(kCharacterVectorBytes == kWideFeatures);

// templateDistance, on AVX2 where the tables hold the multipliers: the rows' values and multipliers are a wide
// template's, summed from the multipliers, each feature costing the cost table's entry.
std::int32_t rowsDistance(const std::uint8_t* cost, const TextRecogniserTables& t, std::size_t i,
                          const std::uint8_t* vector, std::int64_t bound) {
    const TextRecogniserTables::TemplateRows& rows = t.templateRows[i];
    if (t.wideRows)
        return WideBoundedDistance(rows.value.data(), rows.multiplier.data(), kCharacterVectorBytes / 16, vector,
                                   static_cast<std::int32_t>(std::clamp<std::int64_t>(bound, -1, INT32_MAX)));
    return templateDistance(cost, rows, vector, bound);
}

const CharacterStats& statsOf(const TextRecogniserTables& t, std::uint8_t code) {
    // Codes reach their statistics through an index table, so an index at or past the end of stats
    // marks a code that has none; that stops with an engine error and no default is used.
    const std::uint8_t index = t.statsIndex[code];
    EngineCheck(index < t.stats.size(), "character without statistics");
    return t.stats[index];
}

// The key must not be negative, as the remainder would then be negative too and index before the
// first bucket.
std::int32_t bucketOf(std::int32_t key) { return key % kResultBuckets; }

// Eight pixels a step: the bitmaps are a few thousand bytes, and the bucket only spares comparisons.
std::size_t bitmapHash(const std::vector<std::uint8_t>& bitmap, std::int32_t width, std::int32_t height) {
    // The dimensions go into the seed because the pixels alone do not tell shapes apart: a solid 2
    // by 6 and a solid 3 by 4 bitmap are the same twelve bytes.
    std::uint64_t h = 14695981039346656037ULL ^ static_cast<std::uint64_t>(width) ^ (static_cast<std::uint64_t>(height) << 20);
    const std::size_t n = bitmap.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        // memcpy reads the word without asking for alignment. The byte order of the machine
        // changes only which bucket is chosen, never whether two bitmaps are found equal.
        std::memcpy(&word, bitmap.data() + i, 8);
        h = (h ^ word) * 1099511628211ULL;
        h ^= h >> 29;
    }
    for (; i < n; ++i) h = (h ^ bitmap[i]) * 1099511628211ULL;
    // The remainder by 4096 keeps just the low 12 bits, so the high half is folded in first to let
    // it affect the bucket.
    h ^= h >> 32;
    return static_cast<std::size_t>(h % kMemoBuckets);
}

// ClassifyCharacter through the memo: a bitmap classified before gives the same candidates.
void classifyBitmap(const TextReader& reader, const std::vector<std::uint8_t>& bitmap, std::int32_t width, std::int32_t height,
                    CandidateResult& r) {
    // Entries record neither the tables nor the shape settings they were made with, so one memo
    // must be used only with readers that share both.
    ClassificationMemo* memo = reader.memo;
    if (memo == nullptr) {
        ClassifyCharacter(reader.tables, reader.shape, bitmap.data(), width, height, r);
        return;
    }
    if (memo->buckets.empty()) memo->buckets.resize(kMemoBuckets);
    std::vector<ClassificationMemo::Entry>& bucket = memo->buckets[bitmapHash(bitmap, width, height)];
    // The bucket only narrows the search; size and all pixels are compared, so two bitmaps with
    // the same hash cannot receive each other's candidates.
    for (const ClassificationMemo::Entry& e : bucket)
        if (e.width == width && e.height == height && e.pixels == bitmap) {
            // Only what depends on the pixels is copied. The position, span and key that
            // ClassifySpan has already set in r stay as they are.
            r.count = e.count;
            r.candidates = e.candidates;
            r.ink = e.ink;
            return;
        }
    ClassifyCharacter(reader.tables, reader.shape, bitmap.data(), width, height, r);
    // A full memo goes on answering for the bitmaps it holds but takes no new ones, and nothing is
    // evicted.
    if (memo->entries >= kMemoEntries) return;
    bucket.push_back(ClassificationMemo::Entry{width, height, bitmap, r.count, r.candidates, r.ink});
    ++memo->entries;
}

// Stable selection sort by distance plus context penalty (the first of equal ones stays first).
void sortCandidates(CandidateResult& r) {
    for (std::int32_t i = 0; i < r.count; ++i) {
        std::int32_t best = i;
        for (std::int32_t j = i + 1; j < r.count; ++j) {
            const Candidate& a = r.candidates[static_cast<std::size_t>(j)];
            const Candidate& b = r.candidates[static_cast<std::size_t>(best)];
            // The strict comparison keeps the earlier of two equal candidates in front. The bias
            // is not part of this order, so a later candidate can still have a lower net cost than
            // the first.
            if (std::int64_t{a.distance} + a.context < std::int64_t{b.distance} + b.context) best = j;
        }
        if (best != i) {
            const Candidate moved = r.candidates[static_cast<std::size_t>(best)];
            // Shifts the candidates between i and best up by one instead of swapping two of them,
            // since a swap could carry the one at i past an equal one and lose the stable order.
            for (std::int32_t j = best; j > i; --j) r.candidates[static_cast<std::size_t>(j)] = r.candidates[static_cast<std::size_t>(j - 1)];
            r.candidates[static_cast<std::size_t>(i)] = moved;
        }
    }
}

void computeContext(const TextReader& reader, CandidateResult& r) {
    for (std::int32_t i = 0; i < r.count; ++i) {
        Candidate& c = r.candidates[static_cast<std::size_t>(i)];
        // The penalty is overwritten, not added to, so it can be recomputed whenever the line
        // measures change.
        c.context = ContextPenalty(reader, r.top, r.bottom, r.left, r.right, c.code);
    }
}

void pruneByContext(CandidateResult& r, std::int32_t limit) {
    bool anyBelow = false;
    for (std::int32_t i = 0; i < r.count; ++i)
        if (r.candidates[static_cast<std::size_t>(i)].context < limit) anyBelow = true;
    // When every candidate is at or over the limit the list stays whole, so pruning never leaves a
    // classified span without candidates.
    if (!anyBelow) return;
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < r.count; ++i)
        if (r.candidates[static_cast<std::size_t>(i)].context < limit) r.candidates[static_cast<std::size_t>(n++)] = r.candidates[static_cast<std::size_t>(i)];
    r.count = n;
}

// The template's bias is taken off the distance, so the result can be negative; it is summed in 64
// bits and callers clamp it.
std::int64_t netCost(const Candidate& c) { return std::int64_t{c.distance} + c.context - c.bias; }

const CandidateResult& pathResult(const RecogniserWork& w, std::size_t i) {
    const CandidateResult* r = FindCandidateResult(w, w.path[i], w.path[i + 1]);
    EngineCheck(r != nullptr, "path character not classified");
    return *r;
}

// Weight 0..1024 of every candidate of a path character and the rest weight.
struct CharacterWeights {
    // Indexed like the result's candidates; entries from count onwards stay 0.
    std::array<std::int32_t, kMaxCandidates> weight{};
    // What the candidates do not claim, out of 1024. With no candidates it stays at 1024, and the
    // character then tells the histograms nothing.
    std::int32_t rest = 1024;
};

CharacterWeights candidateWeights(const CandidateResult& r) {
    CharacterWeights cw;
    if (r.count == 0) return cw;
    const Candidate& best = r.candidates[0];
    // The first candidate's cost decides how much of the 1024 all candidates share. A net cost of
    // 1000 gives input 9000 and a share of 512, leaving a rest of 512; for a thin glyph the share
    // is halved to 256 and the rest is 768.
    std::int32_t a = table14(kTopWeights, CandidateCostOf(best));
    if (HasProperty(best.code, kThinGlyph)) a /= 2;
    std::array<std::int64_t, kMaxCandidates> e{};
    std::int64_t sum = 0;
    for (std::int32_t i = 0; i < r.count; ++i) {
        // The candidates are sorted without the bias, so one behind the first can have the lower
        // net cost. With distances 1000 and 1100 and biases 0 and 200 the nets are 1000 and 900;
        // the difference of -100 becomes 0 and both weigh the same.
        const std::int64_t diff = std::max<std::int64_t>(0, netCost(r.candidates[static_cast<std::size_t>(i)]) - netCost(best));
        // Caps the scaled difference to what the 32-bit argument can hold; differences from about
        // 233000 on reach the cap.
        const std::int64_t x = std::min<std::int64_t>(std::int64_t{kCostFactor} * 1024 * diff, 0x7fffffff);
        e[static_cast<std::size_t>(i)] = FixedExpNegative(static_cast<std::int32_t>(x));
        sum += e[static_cast<std::size_t>(i)];
    }
    for (std::int32_t i = 0; i < r.count; ++i)
        cw.weight[static_cast<std::size_t>(i)] = sum > 0 ? static_cast<std::int32_t>(a * e[static_cast<std::size_t>(i)] / sum) : 0;
    cw.rest = 1024 - a;
    return cw;
}

// One character's histogram (bumps where its candidates predict, the rest spread evenly) added to an
// accumulated histogram as FixedLog of every bin.
template <typename Predict>
void accumulateCharacter(const TextReader& reader, const CandidateResult& r, const CharacterWeights& cw, std::int32_t bins,
                         std::span<std::int64_t> accumulated, const Predict& predict) {
    // Sized for the largest histogram in use, so bins must not exceed kSizeBins.
    std::array<std::int64_t, kSizeBins> h{};
    std::int64_t rest = cw.rest;
    for (std::int32_t i = 0; i < r.count; ++i) {
        const Candidate& c = r.candidates[static_cast<std::size_t>(i)];
        std::int32_t bin = 0, sigma = 1;
        predict(c.code, bin, sigma);
        // A prediction outside the histogram is no evidence for a bin inside it, so its weight
        // joins the part that is spread evenly and the character's total is kept.
        if (bin >= 0 && bin < bins)
            AddGaussianBump(reader.tables.gaussian, sigma, bin, std::span<std::int64_t>(h.data(), static_cast<std::size_t>(bins)),
                            cw.weight[static_cast<std::size_t>(i)]);
        else
            rest += cw.weight[static_cast<std::size_t>(i)];
    }
    // Bumps and spread share one scale, in which weight w covers an area of about 1024 w. The top
    // share is at most 1014, so the rest is at least 10 and each of 60 bins gets at least 170: the
    // logarithm never sees zero, and one misread character cannot rule out a bin.
    const std::int64_t spread = rest * 1024 / bins;
    for (std::int32_t b = 0; b < bins; ++b) {
        const std::int64_t v = std::clamp<std::int64_t>(h[static_cast<std::size_t>(b)] + spread, 0, 0xffffffffLL);
        // Adding logarithms multiplies the characters' distributions, so the peak is the value on
        // which they agree best as a group.
        accumulated[static_cast<std::size_t>(b)] += FixedLog(static_cast<std::uint32_t>(v));
    }
}

// Peak (first maximum) of an accumulated log histogram; the histogram becomes FixedExpNegative(peak - bin).
std::int32_t peakAndConvert(std::span<std::int64_t> h) {
    std::int32_t p = 0;
    // The strict comparison lets the lowest bin win a tie; a histogram with no entries is not
    // allowed, as bin 0 is read regardless.
    for (std::int32_t b = 1; b < static_cast<std::int32_t>(h.size()); ++b)
        if (h[static_cast<std::size_t>(b)] > h[static_cast<std::size_t>(p)]) p = b;
    const std::int64_t peak = h[static_cast<std::size_t>(p)];
    // After this the values are no longer logarithms but heights relative to the peak, which is
    // the form HistogramConfidence works on. The peak must be read before the loop because the
    // loop overwrites it.
    for (std::int64_t& v : h) v = FixedExpNegative(static_cast<std::int32_t>(std::min<std::int64_t>(peak - v, 0x7fffffff)));
    return p;
}

std::int32_t predictBin(std::int64_t length, std::int32_t ratio, std::int32_t scale, std::int32_t c) {
    // Ratios are in 1/1024 and c must not be 0. A length of 30 with ratio 1024, scale 80 and c =
    // 40 gives 60; less kSizeShift that is bin 40, and MeasureLine turns it back into 40 * (40 +
    // 20) / 80 = 30.
    return roundDiv(length * ratio * scale, std::int64_t{c} * 1024);
}

}  // namespace

// Fills the table with 255 exp(-t * t / 2) for t = i / 256, so it covers just under four standard
// deviations. Entry 0 is 255, entry 256 (one deviation) is 155 and the last ones round to 0.
// AddGaussianBump depends on this step of 1/256.
void BuildGaussianTable(std::array<std::uint8_t, 1024>& table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        const double t = static_cast<double>(i) / 256.0;
        table[i] = static_cast<std::uint8_t>(std::floor(255.0 * std::exp(-0.5 * t * t) + 0.5));
    }
}

void CharacterVectors(const ShapeFeatureTables& shape, const std::uint8_t* bitmap, std::int32_t width, std::int32_t height,
                      std::uint8_t* vector, std::uint8_t* second, std::uint8_t* third) {
    ComputeShapeFeatures(shape, bitmap, width, height, kCharacterMargin, vector, second, third);
    // Needs a width above 0. The arctangent stays below pi / 2, so the value is at most 251 and
    // fits a byte; a square gives 126.
    const auto aspect = static_cast<std::uint8_t>(std::lround(kAspectScale * std::atan(static_cast<double>(height) / width)));
    // The same aspect byte fills all the places behind the shape features, so the proportions
    // count in the distance once for each of them.
    for (std::size_t i = kShapeFeatureBytes; i < kCharacterVectorBytes; ++i) vector[i] = aspect;
}

// Runs the search on one bitmap with a byte per pixel, where any nonzero byte is ink. An empty or
// too large bitmap gives no candidates and ink 0. Of the result only the candidates, their count
// and the ink are written, which is what lets the memo store just those.
void ClassifyCharacter(const TextRecogniserTables& t, const ShapeFeatureTables& shape, const std::uint8_t* bitmap,
                       std::int32_t width, std::int32_t height, CandidateResult& out) {
    out.count = 0;
    out.ink = 0;
    if (width <= 0 || height <= 0 || height > kMaxBitmapHeight || width > kMaxBitmapWidth) return;
    std::array<std::uint8_t, kCharacterVectorBytes> vector{};
    std::array<std::uint8_t, kShapeSecondBytes> second{};
    std::array<std::uint8_t, kShapeThirdBytes> third{};
    CharacterVectors(shape, bitmap, width, height, vector.data(), second.data(), third.data());
    ClassifyVectors(t, shape, vector.data(), second.data(), third.data(), out);
    std::int64_t black = 0;
    for (std::int64_t i = 0; i < std::int64_t{width} * height; ++i) black += bitmap[i] != 0;
    // Root of the ink area in 1/128 of the height: 400 black pixels in a bitmap 20 high give 128 *
    // 20 / 20 = 128.
    out.ink = RoundToInt(128.0 * std::sqrt(static_cast<double>(black))) / height;
}

// Narrows the search from coarse to fine: the short third vector picks groups, the second picks
// sub-groups inside them, and the whole vector is compared only with templates of the surviving
// sub-groups. Each stage takes hits against a running best, sorts them and trims the list.
// Candidates come out nearest first with context 0, and out.ink is left alone.
void ClassifyVectors(const TextRecogniserTables& t, const ShapeFeatureTables& shape, const std::uint8_t* vector,
                     const std::uint8_t* second, const std::uint8_t* third, CandidateResult& out) {
    out.count = 0;
    const std::uint8_t* cost = shape.cost.data();
    // The vector path sums every record of a list at once and in full. A full sum above a bound fails the same
    // tests as the scalar sum stopped there, so both paths keep the same records with the same distances.
    const bool vectorPath = shape.linearCost.vectorPath;
    thread_local std::vector<std::int32_t> sums;
    // The sums of records first..end-1 of a table (null on the scalar path), by index - first.
    auto vectorSums = [&](std::size_t n, const std::uint8_t* v, const auto& records, std::int32_t first,
                          std::int32_t end) -> const std::int32_t* {
        if (!vectorPath || first >= end) return nullptr;
        // All calls share this buffer, so a returned pointer is good only until the next call;
        // each list of sums has to be used up before the next is requested.
        sums.resize(static_cast<std::size_t>(end - first));
        VectorShapeDistances(shape.linearCost, static_cast<std::int32_t>(n), v, records[static_cast<std::size_t>(first)].feature.data(),
                             sizeof(records[0]), end - first, sums.data());
        return sums.data();
    };
    // With the multipliers, the groups and sub-groups are summed from them on AVX2, from copies of the third
    // and second vectors padded to whole registers.
    const bool wideGroups = !vectorPath && t.wideRows && t.wideGroups.size() == t.groups.size() &&
                            t.wideSubGroups.size() == t.subGroups.size();
    // Zero-filled, so the places behind the copied bytes hold 0 in the padded vectors.
    std::array<std::uint8_t, 16> thirdWide{};
    std::array<std::uint8_t, 48> secondWide{};
    static_assert(kShapeThirdBytes <= 16 && kShapeSecondBytes <= 48);
    if (wideGroups) {
        std::memcpy(thirdWide.data(), third, kShapeThirdBytes);
        std::memcpy(secondWide.data(), second, kShapeSecondBytes);
    }
    auto wideDistance = [](const WideTemplate& w, const std::uint8_t* v, std::int64_t bound) {
        return WideBoundedDistance(w, v,
                                   static_cast<std::int32_t>(std::clamp<std::int64_t>(bound, INT32_MIN, INT32_MAX)));
    };
    struct Hit {
        std::int32_t index;
        std::int32_t distance;
    };
    // A stable sort by distance; the short lists are sorted in place to spare the buffer a merge sort takes.
    auto sortByDistance = [](std::vector<Hit>& hits) {
        if (hits.size() > 32) {
            std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.distance < b.distance; });
            return;
        }
        for (std::size_t i = 1; i < hits.size(); ++i)
            for (std::size_t j = i; j > 0 && hits[j].distance < hits[j - 1].distance; --j) std::swap(hits[j], hits[j - 1]);
    };
    // The hit lists are kept between calls (cleared on entry) to spare their allocations.
    thread_local std::vector<Hit> groups, subs, templates;
    groups.clear();
    subs.clear();
    templates.clear();
    // Groups by the third vector.
    std::int32_t best = 0x7fffffff;
    const std::int32_t* groupSums = vectorSums(kShapeThirdBytes, third, t.groups, 0, static_cast<std::int32_t>(t.groups.size()));
    for (std::size_t g = 0; g < t.groups.size(); ++g) {
        // Skipped records still occupy their place in the vector sums, so the sums stay indexed by
        // record number.
        if (!t.groupUsable[g]) continue;
        const CharacterGroup& group = t.groups[g];
        // With threshold 200 and slope 30 the limit is 200 + 30 * 14000 / 1024 = 610.
        const std::int64_t limit = group.threshold + std::int64_t{group.thresholdSlope} * kGroupSlopeFactor / 1024;
        // The smaller of the two limits tested below, so a sum that stopped early is certain to
        // fail one of those tests and its inexact value is never stored.
        const std::int64_t bound = std::min(limit, best != 0x7fffffff ? std::int64_t{best} + kGroupWindow : kNoBound);
        const std::int32_t d = groupSums ? groupSums[g]
                               : wideGroups
                                   ? wideDistance(t.wideGroups[g], thirdWide.data(), bound)
                                   : boundedDistance(cost, kShapeThirdBytes, third, group.feature.data(), bound);
        if (d > limit || (best != 0x7fffffff && d > best + kGroupWindow)) continue;
        groups.push_back(Hit{static_cast<std::int32_t>(g), d});
        // The best falls as the scan goes on, so groups taken early may lie more than kGroupWindow
        // above the final best. The trim after sorting deals with those.
        best = std::min(best, d);
    }
    sortByDistance(groups);
    // Distances are sorted and the rank term grows, so after the first failure all later hits
    // would fail too and the list can be cut there. A hit at rank 50 that is 310 behind the first
    // scores 310 + 200 = 510 and is dropped.
    for (std::size_t k = 0; k < groups.size(); ++k)
        if (groups[k].distance + kGroupRankStep * static_cast<std::int32_t>(k) - groups[0].distance > kGroupKeep) {
            groups.resize(k);
            break;
        }
    // Sub-groups of the kept groups by the second vector.
    best = 0x7fffffff;
    for (const Hit& g : groups) {
        const CharacterGroup& group = t.groups[static_cast<std::size_t>(g.index)];
        const std::int32_t* subSums = vectorSums(kShapeSecondBytes, second, t.subGroups, group.first, group.end);
        for (std::int32_t s = group.first; s < group.end; ++s) {
            if (!t.subGroupUsable[static_cast<std::size_t>(s)]) continue;
            const CharacterSubGroup& sub = t.subGroups[static_cast<std::size_t>(s)];
            const std::int64_t limit = sub.threshold + std::int64_t{sub.thresholdSlope} * kGroupSlopeFactor / 1024;
            const std::int64_t bound =
                std::min(limit, best != 0x7fffffff ? std::int64_t{best} + kSubGroupWindow : kNoBound);
            const std::int32_t d =
                subSums      ? subSums[s - group.first]
                : wideGroups ? wideDistance(t.wideSubGroups[static_cast<std::size_t>(s)], secondWide.data(), bound)
                             : boundedDistance(cost, kShapeSecondBytes, second, sub.feature.data(), bound);
            if (d > limit || (best != 0x7fffffff && d > best + kSubGroupWindow)) continue;
            subs.push_back(Hit{s, d});
            best = std::min(best, d);
        }
    }
    sortByDistance(subs);
    // The same cut with a steeper rank term: 600 behind the first is kept at rank 10 (800) and
    // dropped at rank 11 (820).
    for (std::size_t k = 0; k < subs.size(); ++k)
        if (subs[k].distance + kSubGroupRankStep * static_cast<std::int32_t>(k) - subs[0].distance > kSubGroupKeep) {
            subs.resize(k);
            break;
        }
    // Templates of the kept sub-groups by the whole vector.
    best = 0x7fffffff;
    for (const Hit& s : subs) {
        const CharacterSubGroup& sub = t.subGroups[static_cast<std::size_t>(s.index)];
        const std::int32_t* templateSums = vectorSums(kCharacterVectorBytes, vector, t.templates, sub.first, sub.end);
        for (std::int32_t i = sub.first; i < sub.end; ++i) {
            if (!t.templateUsable[static_cast<std::size_t>(i)]) continue;
            const CharacterTemplate& tp = t.templates[static_cast<std::size_t>(i)];
            const std::int32_t penalty = (tp.code == '\'' || tp.code == '"') ? kQuotePenalty : 0;
            // Limits are divided by the factor so they can bound the raw sum: 20000 / 9 gives
            // 2222. Truncating loses nothing, because 2223 * 9 = 20007 already fails the test
            // below. The window becomes 1047 in the same way.
            std::int64_t bound = std::int64_t{tp.bias} + kTemplateAccept / kCostFactor;
            if (best != 0x7fffffff) bound = std::min(bound, std::int64_t{best} + kTemplateWindow / kCostFactor);
            std::int32_t d =
                (templateSums ? templateSums[i - sub.first]
                 : t.templateRows.size() == t.templates.size()
                     ? rowsDistance(cost, t, static_cast<std::size_t>(i), vector, bound - penalty)
                     : boundedDistance(cost, kCharacterVectorBytes, vector, tp.feature.data(), bound - penalty)) +
                penalty;
            // The vector path never stops early, so these two tests, and not the bound, are what
            // rejects templates there.
            if (std::int64_t{kCostFactor} * (std::int64_t{d} - tp.bias) > kTemplateAccept) continue;
            if (best != 0x7fffffff && std::int64_t{kCostFactor} * (d - best) > kTemplateWindow) continue;
            templates.push_back(Hit{i, d});
            best = std::min(best, d);
        }
    }
    sortByDistance(templates);
    for (const Hit& h : templates) {
        // Checked again against the final best, since templates accepted early were measured
        // against a larger one. The list is sorted, so the first one outside ends the loop.
        if (std::int64_t{kCostFactor} * (h.distance - templates[0].distance) > kTemplateWindow) break;
        const CharacterTemplate& tp = t.templates[static_cast<std::size_t>(h.index)];
        const auto code = static_cast<std::uint8_t>(tp.code);
        bool seen = false;
        for (std::int32_t c = 0; c < out.count; ++c)
            if (out.candidates[static_cast<std::size_t>(c)].code == code) {
                // Several templates can share a code. The nearest one supplies the distance and
                // bias, and the others only add their style bits.
                out.candidates[static_cast<std::size_t>(c)].styles |= tp.styles;
                seen = true;
            }
        if (seen) continue;
        // A full list skips new codes but does not end the loop, because later templates can still
        // add styles to codes already listed.
        if (out.count >= kMaxCandidates) continue;
        out.candidates[static_cast<std::size_t>(out.count++)] = Candidate{h.distance, 0, tp.bias, code, tp.styles};
    }
}

// Draws the span's ink into a bitmap of its bounding box, row by row, with 1 for ink. Returns
// false and leaves the bitmap empty when the box is empty or beyond the classifier's size limits.
bool DrawSpanBitmap(const RecogniserWork& w, const Span& span, std::vector<std::uint8_t>& bitmap) {
    bitmap.clear();
    const std::int32_t width = span.right - span.left;
    const std::int32_t height = span.bottom - span.top;
    if (width <= 0 || height <= 0 || width > kMaxBitmapWidth || height > kMaxBitmapHeight) return false;
    bitmap.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    // Starts as an empty range, so a span without pieces draws nothing; the pieces then widen it
    // to cover all their runs.
    std::int32_t firstRun = static_cast<std::int32_t>(w.runs.size());
    std::int32_t endRun = 0;
    for (std::int32_t p = span.first; p < span.end; ++p) {
        firstRun = std::min(firstRun, w.pieces[static_cast<std::size_t>(p)].firstRun);
        endRun = std::max(endRun, w.pieces[static_cast<std::size_t>(p)].endRun);
    }
    for (std::int32_t r = firstRun; r < endRun; ++r) {
        const TextRun& run = w.runs[static_cast<std::size_t>(r)];
        // The combined range can also contain runs of pieces outside the span, so the label
        // decides which ones are drawn.
        if (run.label < span.first || run.label >= span.end) continue;
        // Runs are vertical: one column x, from y0 up to but not including y1. They must lie
        // inside the span's box, as the index is not checked.
        for (std::int32_t y = run.y0; y < run.y1; ++y)
            bitmap[static_cast<std::size_t>(y - span.top) * static_cast<std::size_t>(width) + static_cast<std::size_t>(run.x - span.left)] = 1;
    }
    return true;
}

// Looks up a span by open addressing with linear probing; null means it has not been classified.
// The pointer leads into w.results, so do not hold it while StoreCandidateResult adds another
// result.
const CandidateResult* FindCandidateResult(const RecogniserWork& w, std::int32_t first, std::int32_t end) {
    const std::int32_t key = first * kResultKeyFactor + end;
    for (std::int32_t b = bucketOf(key), probes = 0; probes < kResultBuckets; b = (b + 1) % kResultBuckets, ++probes) {
        const std::int32_t slot = w.buckets[static_cast<std::size_t>(b)];
        // Buckets hold the result's index plus one, which leaves 0 for empty. The first empty
        // bucket ends the search, so clearing a single bucket would hide results stored further
        // along the same chain.
        if (slot == 0) return nullptr;
        const CandidateResult& r = w.results[static_cast<std::size_t>(slot - 1)];
        // The span's ends are compared besides the key, because two spans could share a key if an
        // end reached kResultKeyFactor.
        if (r.key == key && r.first == first && r.end == end) return &r;
    }
    return nullptr;
}

// Tries each piece as the mark against the rest of the span. It counts when it has no link to
// another piece of the span, less than half its width lies over or under any one of them, it is
// entirely in their upper half and it is at most three fifths of their height. A span of one piece
// has no such mark.
bool HasDetachedSideMark(const RecogniserWork& w, std::int32_t first, std::int32_t end) {
    if (end - first < 2) return false;
    for (std::int32_t m = first; m < end; ++m) {
        const Piece& mark = w.pieces[static_cast<std::size_t>(m)];
        std::int32_t top = 0x7fffffff, bottom = 0, overlap = 0;
        bool linked = false;
        for (std::int32_t p = first; p < end; ++p) {
            if (p == m) continue;
            const Piece& other = w.pieces[static_cast<std::size_t>(p)];
            top = std::min(top, other.top);
            bottom = std::max(bottom, other.bottom);
            overlap = std::max(overlap, std::min(mark.right, other.right) - std::max(mark.left, other.left));
            for (std::int32_t l = 0; l < mark.linkCount; ++l)
                if (mark.links[static_cast<std::size_t>(l)].piece == p) linked = true;
        }
        // A dot above a stem overlaps it across most of its width and is passed over here; only a
        // mark standing to the side goes on.
        if (linked || 2 * overlap >= mark.right - mark.left) continue;
        // For other pieces from 10 to 40, the mark must end at 25 or higher up and be no more than
        // 18 high.
        if (2 * mark.bottom <= top + bottom && 5 * (mark.bottom - mark.top) <= 3 * (bottom - top)) return true;
    }
    return false;
}

// Makes sure a span has a stored result. Returns 1 when it was classified now, 0 when it was
// stored already and -1 when the cache is full, in which case nothing has been changed.
std::int32_t ClassifySpan(TextReader& reader, std::int32_t first, std::int32_t end) {
    RecogniserWork& w = reader.work;
    if (FindCandidateResult(w, first, end)) return 0;
    if (static_cast<std::int32_t>(w.results.size()) >= kMaxLineResults) return -1;
    const Span& span = SpanOf(w, first, end);
    CandidateResult r;
    r.top = span.top;
    r.bottom = span.bottom;
    r.left = span.left;
    r.right = span.right;
    r.first = first;
    r.end = end;
    r.key = first * kResultKeyFactor + end;
    std::vector<std::uint8_t> bitmap;
    // A span that cannot be drawn is stored too, with no candidates, so later lookups find it and
    // it is not tried again.
    if (DrawSpanBitmap(w, span, bitmap)) classifyBitmap(reader, bitmap, span.right - span.left, span.bottom - span.top, r);
    const bool sideMark = HasDetachedSideMark(w, first, end);
    if (sideMark)
        for (std::int32_t i = 0; i < r.count; ++i) {
            Candidate& c = r.candidates[static_cast<std::size_t>(i)];
            // Added after classifyBitmap has filled the memo, so the memo keeps the plain
            // distances and the same pixels in a span without a mark are not penalised.
            if (HasProperty(c.code, kLetter | kDigit)) c.distance += kSideMarkPenalty;
        }
    // Without measures or a mark the candidates are still in the order of the search. With a mark
    // alone the penalties come out as 0 and the sort just restores the order by distance. Nothing
    // is pruned here, unlike in MeasureLine.
    if (w.measures.sized || sideMark) {
        computeContext(reader, r);
        sortCandidates(r);
    }
    StoreCandidateResult(w, r);
    return 1;
}

// Does not look for an existing entry, so check with FindCandidateResult first, as ClassifySpan
// does; a second result for the same span would be stored but never found. The probing ends only
// at an empty bucket, so there must be more buckets than results.
void StoreCandidateResult(RecogniserWork& w, const CandidateResult& r) {
    EngineCheck(static_cast<std::int32_t>(w.results.size()) < kMaxLineResults, "result cache full");
    std::int32_t b = bucketOf(r.key);
    while (w.buckets[static_cast<std::size_t>(b)] != 0) b = (b + 1) % kResultBuckets;
    w.results.push_back(r);
    // Taken after the push, the size is the new index plus one, which is the form the lookup
    // expects.
    w.buckets[static_cast<std::size_t>(b)] = static_cast<std::int32_t>(w.results.size());
}

std::int32_t CandidateCostOf(const Candidate& c) {
    // A bias above distance plus context costs nothing rather than a negative amount. Distance
    // 900, context 200 and bias 100 give 1000, a cost of 9000.
    const std::int64_t net = std::clamp<std::int64_t>(netCost(c), 0, kCostCap);
    return static_cast<std::int32_t>(net * kCostFactor);
}

// The span must have been classified, and the code must be among its present candidates.
// MeasureLine can prune candidates, so a code noted before it ran may be gone and would end in an
// internal failure.
std::int32_t CandidateCost(const RecogniserWork& w, std::int32_t first, std::int32_t end, std::uint8_t code) {
    const CandidateResult* r = FindCandidateResult(w, first, end);
    EngineCheck(r != nullptr, "candidate cost of a span not classified");
    if (r->count == 0) return kNoCandidatesCost;
    for (std::int32_t i = 0; i < r->count; ++i)
        if (r->candidates[static_cast<std::size_t>(i)].code == code) return CandidateCostOf(r->candidates[static_cast<std::size_t>(i)]);
    InternalFailure("character not among the span's candidates");
}

std::int32_t LikelihoodOfCost(std::int32_t cost) { return table14(kLikelihoodCosts, cost); }

std::int32_t CandidateLikelihoodCost(const RecogniserWork& w, std::int32_t first, std::int32_t end, std::uint8_t code) {
    const CandidateResult* r = FindCandidateResult(w, first, end);
    EngineCheck(r != nullptr, "likelihood of a span not classified");
    // Candidates' costs stop at 27648, which keeps their likelihood cost under 14178, so a span
    // with no candidates is always dearer than one with a poor candidate.
    if (r->count == 0) return LikelihoodOfCost(kNoCandidatesInput);
    return LikelihoodOfCost(CandidateCost(w, first, end, code));
}

// Adds a bell curve centred on bin whose area is about 1024 times the weight, whatever the sigma,
// so wide and narrow predictions carry equal evidence. Parts that fall outside the histogram are
// dropped.
void AddGaussianBump(const std::array<std::uint8_t, 1024>& gaussian, std::int32_t sigma, std::int32_t bin,
                     std::span<std::int64_t> histogram, std::int32_t weight) {
    sigma = std::max(sigma, 1);
    // A reciprocal of sigma that serves both the height and the table step. With sigma 4 it is
    // 4096: a weight of 1024 gives a centre of 104613, and bin i reads table entry 64 i, which is
    // i / 4 deviations.
    const std::int64_t k = roundDiv(16384, sigma);
    const auto n = static_cast<std::int32_t>(histogram.size());
    // The factor 1641 / 64 together with the 16 inside k makes about 0.4, the height of a normal
    // curve with unit area. The divisions truncate from left to right, so changing their order
    // changes the results.
    auto contribution = [&](std::int64_t g) { return std::int64_t{weight} * k / 1024 * g / 256 * 1641 / 64; };
    if (bin >= 0 && bin < n) histogram[static_cast<std::size_t>(bin)] += contribution(gaussian[0]);
    for (std::int32_t i = 1; i < 4 * sigma; ++i) {
        const std::int64_t index = i * k / 64;
        if (index > 1023) break;
        const std::int64_t v = contribution(gaussian[static_cast<std::size_t>(index)]);
        // The table only falls with distance, so once a contribution is 0 the remaining ones are 0
        // as well.
        if (v == 0) break;
        if (bin - i >= 0 && bin - i < n) histogram[static_cast<std::size_t>(bin - i)] += v;
        if (bin + i >= 0 && bin + i < n) histogram[static_cast<std::size_t>(bin + i)] += v;
    }
}

// Compares the peak with the mass lying away from it, each bin weighted by its distance from p.
// The values must already be converted by peakAndConvert. A single narrow peak scores high, while
// a flat or divided histogram falls to 0.
std::int32_t HistogramConfidence(std::span<const std::int64_t> values, std::int32_t p) {
    const auto n = static_cast<std::int32_t>(values.size());
    std::int64_t s = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        if (i == p) continue;
        // Distance counts up to an eighth of the bins at most, 7 for 60 bins and 5 for 45, so a
        // far-off bin weighs no more than one that is moderately far.
        s += roundDiv(std::int64_t{std::min(std::abs(i - p), n / 8)} * values[static_cast<std::size_t>(i)], n);
    }
    const std::int64_t peak = values[static_cast<std::size_t>(p)] / 1024;
    if (s / 1024 >= peak) return 0;
    // The confidence reaches 0 once the scaled spread is a quarter of the peak. A peak of 1024
    // with a spread of 64 gives (1024 - 256) * 1000 / 1024 = 750.
    return static_cast<std::int32_t>(std::max<std::int64_t>(0, (peak - 4 * (s / 1024)) * 1000 / 1024));
}

// Returns the first record at or right of x, not the nearest one, and the last record when x is
// beyond them all. This relies on the records running from left to right, in path order.
const LineRecord& LineRecordAt(const RecogniserWork& w, std::int32_t x) {
    const std::vector<LineRecord>& records = w.measures.records;
    EngineCheck(!records.empty(), "line records missing");
    for (const LineRecord& r : records)
        if (r.x >= x) return r;
    return records.back();
}

// Measures how badly a box fits a character, given the line's size, width and reference lines.
// Each deviation is taken in the character's own spreads, squared and weighted by the confidence
// of that measure. The result is 0 until the size is known.
std::int32_t ContextPenalty(const TextReader& reader, std::int32_t top, std::int32_t bottom, std::int32_t left,
                            std::int32_t right, std::uint8_t code) {
    const RecogniserWork& w = reader.work;
    const LineMeasures& m = w.measures;
    if (!m.sized) return 0;
    const CharacterStats& s = statsOf(reader.tables, code);
    const std::int32_t h = bottom - top;
    std::array<std::int64_t, kContextMeasures> q{};
    std::array<std::int32_t, kContextMeasures> measured{};
    // Until the reference lines are known their confidences stay 0, so the three measures drop out
    // of the sum and the records are not touched.
    if (m.lined) {
        const LineRecord& r = LineRecordAt(w, (left + right) / 2);
        measured[0] = FixedAngle(h, bottom - r.line[0]);
        measured[1] = FixedAngle(h, top - r.line[1]);
        measured[2] = FixedAngle(h, top - r.line[2]);
        for (std::size_t k = 0; k < 3; ++k) q[k] = r.confidence[k];
    }
    measured[3] = FixedAngle(h, m.sizeValue);
    measured[4] = FixedAngle(right - left, m.widthValue);
    q[3] = m.sizeConfidence;
    q[4] = m.widthConfidence;
    std::int64_t sum = 0;
    for (std::size_t k = 0; k < kContextMeasures; ++k) {
        if (q[k] == 0) continue;
        const std::int64_t d = std::min<std::int64_t>(
            kMaxDeviation, std::int64_t{std::abs(measured[k] - s.contextMean[k])} * 1024 / s.contextSpread[k]);
        // At confidence 1000, a measure one spread off adds 39 to the final penalty, two spreads
        // add 156 and the cap of 6000 adds 1341. One height misfit alone can thus pass
        // kFirstPrune, but no single such measure passes kSecondPrune.
        sum += q[k] * d * d / 1024;
    }
    return static_cast<std::int32_t>(sum / 1024 * kContextScale / 1024);
}

// Estimates the line from the candidates on the current path and then ranks all stored results
// again. The order matters: size comes first, its penalties prune wrong readings, and the width
// and line votes use the weights that remain. Each path character must be classified and
// characterSize must not be 0.
void MeasureLine(TextReader& reader) {
    RecogniserWork& w = reader.work;
    LineMeasures& m = w.measures;
    // Clears the old measures first, so an empty path leaves the line unsized and penalties at 0.
    m = LineMeasures{};
    const std::int32_t c = w.characterSize;
    // The path lists boundaries between characters, so n entries describe n - 1 characters.
    const std::size_t chars = w.path.size() >= 1 ? w.path.size() - 1 : 0;
    if (chars == 0) return;
    std::vector<CharacterWeights> weights(chars);
    for (std::size_t i = 0; i < chars; ++i) weights[i] = candidateWeights(pathResult(w, i));
    auto spanOf = [&](std::size_t i) -> const Span& { return SpanOf(w, w.path[i], w.path[i + 1]); };

    // Size.
    std::array<std::int64_t, kSizeBins> size{};
    for (std::size_t i = 0; i < chars; ++i) {
        const Span& sp = spanOf(i);
        const std::int64_t h = sp.bottom - sp.top;
        accumulateCharacter(reader, pathResult(w, i), weights[i], kSizeBins, size, [&](std::uint8_t code, std::int32_t& bin, std::int32_t& sigma) {
            const CharacterStats& s = statsOf(reader.tables, code);
            // Each candidate predicts the line's size from the box height and its own ratio, so
            // characters of different heights can vote for the same bin.
            bin = predictBin(h, s.sizeRatio, kSizeScale, c) - kSizeShift;
            sigma = std::max(1, predictBin(h, s.sizeSpread, kSizeScale, c));
        });
    }
    std::int32_t p = peakAndConvert(size);
    m.sizeValue = roundDiv(std::int64_t{c} * (p + kSizeShift), kSizeScale);
    m.sizeConfidence = HistogramConfidence(size, p);
    // Must be set before the loop below, or ContextPenalty would return 0 for everything. Width
    // and line confidences are still 0 here, so this round judges by size alone.
    m.sized = true;
    // Goes over all stored results, not just those on the path, so spans outside it are ranked by
    // the same measures.
    for (CandidateResult& r : w.results) {
        computeContext(reader, r);
        pruneByContext(r, kFirstPrune);
        sortCandidates(r);
    }
    // Pruning and sorting have changed the candidates and their positions, so the old weights
    // would no longer match them.
    for (std::size_t i = 0; i < chars; ++i) weights[i] = candidateWeights(pathResult(w, i));

    // Width.
    std::array<std::int64_t, kSizeBins> width{};
    for (std::size_t i = 0; i < chars; ++i) {
        const Span& sp = spanOf(i);
        const std::int64_t wd = sp.right - sp.left;
        accumulateCharacter(reader, pathResult(w, i), weights[i], kWidthBins, width, [&](std::uint8_t code, std::int32_t& bin, std::int32_t& sigma) {
            const CharacterStats& s = statsOf(reader.tables, code);
            bin = predictBin(wd, s.widthRatio, kSizeScale, c) - kWidthShift;
            sigma = std::max(1, predictBin(wd, s.widthSpread, kSizeScale, c));
        });
    }
    // Only the first 45 bins are in use; the unused rest of the array would otherwise enter the
    // peak search.
    p = peakAndConvert(std::span<std::int64_t>(width.data(), kWidthBins));
    m.widthValue = roundDiv(std::int64_t{c} * (p + kWidthShift), kSizeScale);
    m.widthConfidence = HistogramConfidence(std::span<const std::int64_t>(width.data(), kWidthBins), p);

    // Reference lines, per chunk of 256 columns.
    const std::int32_t firstColumn = spanOf(0).left;
    std::int64_t bottoms = 0;
    for (std::size_t i = 0; i < chars; ++i) bottoms += spanOf(i).bottom;
    const auto meanBottom = static_cast<std::int32_t>(bottoms / static_cast<std::int64_t>(chars));
    std::vector<std::int32_t> chunkOf(chars);
    std::int32_t chunks = 1;
    for (std::size_t i = 0; i < chars; ++i) {
        const Span& sp = spanOf(i);
        // Measured from the first character's left edge by the centre of the box; max() keeps a
        // character that starts further left in chunk 0.
        chunkOf[i] = std::max(0, ((sp.left + sp.right) / 2 - firstColumn) / kChunkColumns);
        chunks = std::max(chunks, chunkOf[i] + 1);
    }
    m.records.assign(chars, LineRecord{});
    for (std::size_t i = 0; i < chars; ++i) m.records[i].x = (spanOf(i).left + spanOf(i).right) / 2;
    for (std::int32_t k = 0; k < kReferenceLines; ++k) {
        std::vector<std::array<std::int64_t, kLineBins>> hist(static_cast<std::size_t>(chunks));
        for (std::size_t i = 0; i < chars; ++i) {
            const Span& sp = spanOf(i);
            const std::int64_t h = sp.bottom - sp.top;
            accumulateCharacter(reader, pathResult(w, i), weights[i], kLineBins, hist[static_cast<std::size_t>(chunkOf[i])],
                                [&](std::uint8_t code, std::int32_t& bin, std::int32_t& sigma) {
                                    const CharacterStats& s = statsOf(reader.tables, code);
                                    // The line's height is predicted by going up from the bottom
                                    // of the box by a share of its height in 1/1024; a negative
                                    // offset puts the line below the box.
                                    const std::int64_t y = sp.bottom - roundDiv(h * s.lineOffset[static_cast<std::size_t>(k)], 1024);
                                    bin = roundDiv((y - meanBottom) * kLineBins, c) + kLineShift[k];
                                    sigma = std::max(1, predictBin(h, s.lineSpread[static_cast<std::size_t>(k)], kLineBins, c));
                                });
        }
        // Smoothing writes to a copy and reads the original histograms, so a chunk is affected by
        // its direct neighbours only.
        std::vector<std::array<std::int64_t, kLineBins>> smooth = hist;
        // A single chunk has no neighbour to read and keeps its histogram unchanged.
        for (std::int32_t j = 0; j < chunks && chunks > 1; ++j)
            for (std::size_t b = 0; b < kLineBins; ++b) {
                // The chunk itself counts double and each neighbour once, divided by 3 at the ends
                // and 4 elsewhere. This steadies chunks with few characters while still letting
                // the lines drift along a slanted text line.
                const std::int64_t self = 2 * hist[static_cast<std::size_t>(j)][b];
                if (j == 0)
                    smooth[0][b] = (self + hist[1][b]) / 3;
                else if (j == chunks - 1)
                    smooth[static_cast<std::size_t>(j)][b] = (self + hist[static_cast<std::size_t>(j - 1)][b]) / 3;
                else
                    smooth[static_cast<std::size_t>(j)][b] = (self + hist[static_cast<std::size_t>(j - 1)][b] + hist[static_cast<std::size_t>(j + 1)][b]) / 4;
            }
        std::vector<std::int32_t> peak(static_cast<std::size_t>(chunks)), confidence(static_cast<std::size_t>(chunks));
        for (std::int32_t j = 0; j < chunks; ++j) {
            peak[static_cast<std::size_t>(j)] = peakAndConvert(smooth[static_cast<std::size_t>(j)]);
            confidence[static_cast<std::size_t>(j)] = HistogramConfidence(smooth[static_cast<std::size_t>(j)], peak[static_cast<std::size_t>(j)]);
        }
        for (std::size_t i = 0; i < chars; ++i) {
            const auto j = static_cast<std::size_t>(chunkOf[i]);
            // Characters of one chunk share the same line positions and confidences; their records
            // differ only in x.
            m.records[i].line[static_cast<std::size_t>(k)] = meanBottom + roundDiv(std::int64_t{peak[j] - kLineShift[k]} * c, kLineBins);
            m.records[i].confidence[static_cast<std::size_t>(k)] = confidence[j];
        }
    }
    // Set after all three lines are filled in, so the round below is the first to use all five
    // measures.
    m.lined = true;
    for (CandidateResult& r : w.results) {
        computeContext(reader, r);
        // Penalties now add up over more measures, hence the higher limit. Candidates removed in
        // the first round do not come back.
        pruneByContext(r, kSecondPrune);
        sortCandidates(r);
    }
}

}  // namespace recognition
