// Limits of the engine: the report of a failed allocation, the free-memory guard that edits call before
// they copy or create objects, and the capacity checks that the program calls before it creates or
// enlarges a score (a score holds at most 32,000 measure objects).
#pragma once

#include <cstdint>
#include <span>

#include "engine/model/engine_error.h"

class CKvDoc;

// Text of the engine's out-of-memory question (Yes/No, the program's title as caption). The program's
// reporter (EngineContext::errorReporter) shows it for code kEngineErrorOutOfMemory.
inline constexpr const char* kOutOfMemoryText = "Out of Memory !!!";

// 1 when at least nBytes bytes of memory are free, else 0 after the out-of-memory report. Compared in
// 64 bits, so a machine with more than 2 GiB free never looks short.
int CheckFreeMemory(int nBytes);
// Free memory an edit asks for before it starts.
inline constexpr int kFreeBytesBeforeEdit = 1000000;

namespace quorbel {

inline constexpr int kMaxMeasureObjects = 32000;     // measures x staves of a new score
inline constexpr int kMaxPageMeasureRequest = 32767;  // cap of the measures asked for by a page insertion

// Bytes the engine may still allocate: the installed probe, else what the system reports.
std::int64_t freeMemoryBytes();

// Capacity checks. -1 means "allowed"; any other result says how much still fits.
// staves x measures measure objects for a new score: -1 up to kMaxMeasureObjects, else kMaxMeasureObjects.
int createNewScoreEnable(short staves, short measures);
// n more measures on a main system of measureCount measures: -1 when they fit, else how many still fit.
int insertMeasEnable(std::int32_t measureCount, short n);

// What a page insertion needs to know of one page: the sum of its blocks' measure counts, or -1 for a
// page without blocks.
struct PageInsertionInput {
    std::int32_t measureCount = 0;           // measures of the main system
    std::span<const int> pageMeasures;       // per page: measures of its blocks, -1 = no block
    int defaultMeasuresPerPage = 0;          // blocks per page x measures per block of the page geometry
};
// count pages after page: -1 when their measures fit (always with option bit 0x02), else how many pages
// still fit. Pages whose blocks hold no measure fit any number (nothing to divide by).
int insertPageEnable(int page, int count, std::uint8_t options, const PageInsertionInput& input);

// The same checks on a document (the bodies of CKvDoc::InsertMeasEnble and CKvDoc::InsertPageEnable):
// the main system's measures, the pages' blocks and the page geometry's blocks per page x measures per
// block.
int insertMeasEnable(const CKvDoc& doc, short n);
int insertPageEnable(const CKvDoc& doc, int page, int count, std::uint8_t options);

}  // namespace quorbel
