// The word recogniser: reads one bitmap holding one line of printed text and returns its words with boxes,
// texts and costs. Its character tables are read from the pattern data at step 0 and live to the free-all;
// everything else belongs to the line being read.
#pragma once

#include <cstdint>

#include "recognition/page/page_image.h"
#include "recognition/text/classification.h"
#include "recognition/text/recogniser_work.h"

namespace recognition {

struct RecognitionContext;

// Step 0 (after the shape features and the template tables): the Gaussian table, the character tables of
// section 0 (counts, ranges, codes and markers checked), the code map, the usable marks and the character
// model block of section 3. Returns nullptr, or "error" when the tables are still loaded, cannot be
// allocated or are not usable. An alphabet size other than 27 is an internal failure.
const char* InitTextRecogniser(RecognitionContext& ctx);
// The same into given tables, from the context's pattern data (the pattern generator's entry).
const char* LoadTextRecogniserTables(const RecognitionContext& ctx, TextRecogniserTables& tables);
// Installs checked tables (CheckCharacterTables) with their code map, usable marks and Gaussian table.
void InstallCharacterTables(CharacterTableSet&& set, TextRecogniserTables& tables);
// Frees the character tables and the work tables (engine free-all).
void FreeTextRecogniser(RecognitionContext& ctx);
// Frees the work tables of the last line (after step 42).
void FreeRecogniserWork(RecognitionContext& ctx);
// Frees the classifications kept for the lines of the page (after step 42).
void FreeClassificationMemo(RecognitionContext& ctx);

// Reads a line bitmap. Mode 1 is the normal reading, mode 2 the rereading after clusters were merged. A line
// without ink, or without a character path, has no words. hardWords (when given) counts the words sent to
// the hard search.
WordLine RecogniseWordBitmap(RecognitionContext& ctx, const PageImage& line, std::int32_t mode,
                             std::int32_t* hardWords = nullptr);
WordLine ReadWordLine(TextReader& reader, const PageImage& line, std::int32_t mode, std::int32_t* hardWords = nullptr);

// The result record of a decoded word.
WordResult BuildWordResult(const TextReader& reader, const DecodedWord& word);
// The twelve style scores of a decoded word.
std::array<std::int16_t, kStyleBits> ScoreWordStyles(const TextReader& reader, const DecodedWord& word);

}  // namespace recognition
