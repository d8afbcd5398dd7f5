// Character classification and line measures: a span of pieces becomes a short list of candidate characters
// with costs (kept in the line's result cache, so every span is classified once per line), and the line's
// size, width and reference lines are estimated from its character path so that every candidate is also
// judged by its size and position (context penalty).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "recognition/heads/shape_features.h"
#include "recognition/text/recogniser_work.h"

namespace recognition {

// What the word recogniser reads with: its tables, the shape-feature tables and the line's work tables.
struct TextReader {
    const TextRecogniserTables& tables;
    const ShapeFeatureTables& shape;
    RecogniserWork& work;
    ClassificationMemo* memo = nullptr;  // classifications of earlier lines, when kept
};

// The 1024-entry Gaussian table: entry i = floor(255 exp(-0.5 (i / 256)^2) + 0.5).
void BuildGaussianTable(std::array<std::uint8_t, 1024>& table);

// The vectors the classifier compares: the 96-byte vector (the 90 feature bytes, then the aspect value
// round(160 atan(height / width)) six times), the 40-byte second and the 12-byte third vector.
void CharacterVectors(const ShapeFeatureTables& shape, const std::uint8_t* bitmap, std::int32_t width, std::int32_t height,
                      std::uint8_t* vector, std::uint8_t* second, std::uint8_t* third);

// The candidates of a bitmap (one byte per pixel, 0 white) of at most 80 rows and 100 columns; a larger
// bitmap has none. Fills count, candidates and ink of out.
void ClassifyCharacter(const TextRecogniserTables& tables, const ShapeFeatureTables& shape, const std::uint8_t* bitmap,
                       std::int32_t width, std::int32_t height, CandidateResult& out);
// The classifier's steps on computed vectors (groups, sub-groups, templates, candidates); the ink is left.
void ClassifyVectors(const TextRecogniserTables& tables, const ShapeFeatureTables& shape, const std::uint8_t* vector,
                     const std::uint8_t* second, const std::uint8_t* third, CandidateResult& out);
// The pixels of the span's pieces in a byte bitmap of the span's box; false (bitmap left empty) when the box
// is too large for the classifier.
bool DrawSpanBitmap(const RecogniserWork& w, const Span& span, std::vector<std::uint8_t>& bitmap);

// True when one of the span's pieces is a detached mark beside the others: linked to none of them, less than
// half its width over their columns, ending in the upper half of their rows and at most 3/5 of their height (an
// apostrophe or a quote next to a letter). Letters and digits read over such a span cost kSideMarkPenalty
// more, so the mark is read as its own character.
bool HasDetachedSideMark(const RecogniserWork& w, std::int32_t first, std::int32_t end);

// Classifies the span of pieces first..end-1 unless the cache holds it: 0 when cached, -1 when the line
// already holds kMaxLineResults results, else 1.
std::int32_t ClassifySpan(TextReader& reader, std::int32_t first, std::int32_t end);
const CandidateResult* FindCandidateResult(const RecogniserWork& w, std::int32_t first, std::int32_t end);
// Files a result under its key (first * 103 + end) in the line's cache: the next free bucket from key mod kResultBuckets.
void StoreCandidateResult(RecogniserWork& w, const CandidateResult& result);

// min(3072, distance + context - bias) * 9, held at 0 below.
std::int32_t CandidateCostOf(const Candidate& c);
// The candidate cost of a character in the span's result: kNoCandidatesCost without candidates; a span not
// classified or a character not among its candidates is an internal failure.
std::int32_t CandidateCost(const RecogniserWork& w, std::int32_t first, std::int32_t end, std::uint8_t code);
// The candidate cost through the 14-point likelihood table (96000 in without candidates; held at the ends).
std::int32_t CandidateLikelihoodCost(const RecogniserWork& w, std::int32_t first, std::int32_t end, std::uint8_t code);
std::int32_t LikelihoodOfCost(std::int32_t cost);

// The line measures over the work's character path (every span of it classified): candidate weights, size
// and width values, reference lines, context penalties, pruning and re-sorting.
void MeasureLine(TextReader& reader);
// Context penalty of a candidate character for a span box, from the current line measures.
std::int32_t ContextPenalty(const TextReader& reader, std::int32_t top, std::int32_t bottom, std::int32_t left,
                            std::int32_t right, std::uint8_t code);
// The line record used for a box whose middle is at x: the first path character whose middle is not left of
// x, else the last.
const LineRecord& LineRecordAt(const RecogniserWork& w, std::int32_t x);

// Adds a Gaussian bump of the given weight and spread (bins) at bin to a histogram of bins values.
void AddGaussianBump(const std::array<std::uint8_t, 1024>& gaussian, std::int32_t sigma, std::int32_t bin,
                     std::span<std::int64_t> histogram, std::int32_t weight);
// Confidence 0..1000 of the peak p of a histogram of n bins.
std::int32_t HistogramConfidence(std::span<const std::int64_t> values, std::int32_t p);

}  // namespace recognition
