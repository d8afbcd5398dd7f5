// Word split, word decoding and language costs: the line's character path is split into words at the larger
// gaps, each word is decoded into its best text with a beam over the candidate characters and scored, and a
// word that scores badly is searched again over other segmentations with growing effort.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "recognition/text/classification.h"

namespace recognition {

inline constexpr std::int32_t kLineBeam = 100;
inline constexpr std::int32_t kHardBeam = 30;
inline constexpr std::int32_t kHardWordScore = 300;  // words scoring above this are searched again

// Joining and splitting costs of a gap measure for a line whose width value is s (at least 6).
std::int32_t GapJoinCost(std::int32_t gap, std::int32_t s);
std::int32_t GapSplitCost(std::int32_t gap, std::int32_t s);
// The width cost of a word e = b (right - left), w = b (bottom - top), b = (s + 1024) / (2 s).
std::int32_t WordWidthCost(std::int32_t e, std::int32_t w);

// Splits the work's character path into words (wordBoundaries, over the path characters); false when the
// line has no word path.
bool SplitWords(TextReader& reader);
// The decode scales G' and S' from the trial path, and p = 9 m from the classified final path.
void SetDecodeCosts(TextReader& reader);
std::int32_t HardWordPenalty(const RecogniserWork& w);
// Width cost of a span in the decoding of a hard word.
std::int32_t DecodeWidthCost(std::int32_t width, std::int32_t s);

// Decodes the characters between the piece boundaries (every span classified) with a beam of B texts.
DecodedWord DecodeString(const TextReader& reader, const std::vector<std::int32_t>& boundaries, std::int32_t beam,
                         std::int32_t mode);
// The word score of a decoded text over its spans.
std::int32_t WordScore(const RecogniserWork& w, const std::vector<std::int32_t>& boundaries, std::string_view text);
std::int64_t VisualCost(const RecogniserWork& w, const std::vector<std::int32_t>& boundaries, std::string_view text);
std::int64_t LanguageCost(std::string_view text, std::int32_t mode);
// Cost of the punctuation around a core: prefix and suffix, 20 per character when found in their tables.
std::int64_t PunctuationCost(std::string_view prefix, std::string_view suffix);

// The spans (first and end piece) of the characters of a word that hold a confusable sequence ("rn", "cl",
// "m", ...): they cost 1000 more in the later rounds of the hard search.
std::vector<std::pair<std::int32_t, std::int32_t>> ConfusableSpans(const DecodedWord& word);
// Searches other segmentations of a badly scoring word; the best word found replaces it.
void DecodeWordHard(TextReader& reader, DecodedWord& word, std::int32_t penalty, std::int32_t mode);

// Decodes every word of the split (DecodeString, then DecodeWordHard above the score limit). Returns the
// number of words sent to the hard search.
std::int32_t DecodeWords(TextReader& reader, std::int32_t mode);

}  // namespace recognition
