// The program's Encore route: an Encore file's bytes into a fresh engine document, shared by the document,
// its tests and tools/encimport. Reads the file (CEncDoc), runs both conversion passes with the program's
// font table and page geometry between them, and lays the blocks out with the renderer.
//
// Decisions: every failure (the read, the structure pass, the symbol pass) is reported with 61921 by the
// caller, except a file of a version the reader refuses, whose message names the version; after a failed symbol pass the converted part still opens, untitled and modified. An invalid
// argument or an allocation failure inside a pass is that pass failing. The structure pass gives its
// extents in logical units (96 per inch); the route turns them into tenths of a millimetre.
#pragma once

#include <cstdint>
#include <span>
#include <string>

class CKvBlock;
class CKvDoc;
class CScoreView;

namespace quorbel {
class LoadProgress;
}  // namespace quorbel

namespace partivona {

// UnsupportedVersion: the file is of a version the reader refuses (its header's version is given out).
enum class EncoreImport { Converted, ReadFailed, StructureFailed, SymbolsFailed, UnsupportedVersion };

// Logical units (96 per inch) to tenths of a millimetre.
std::int32_t encoreExtentToTenths(std::int32_t logical);

// The notes and rests of a file the score could not take: a note on the staff position another note of its
// voice holds at its place, a rest at the place of a note or chord of its voice, when no other voice of the
// staff is free at that place.
struct EncoreLeftOut {
    int notes = 0;
    int rests = 0;
};

// The whole route on a fresh engine document; progress may be null. version, when given, receives the
// file's version from its header (0 when the header could not be read); leftOut, when given, what the
// symbol pass left out.
EncoreImport importEncore(CKvDoc& doc, CScoreView& renderer, std::span<const std::uint8_t> bytes,
                          quorbel::LoadProgress* progress, std::uint16_t* version = nullptr,
                          EncoreLeftOut* leftOut = nullptr);

// The message that tells the user what an import left out; empty when nothing was.
std::string encoreLeftOutText(const EncoreLeftOut& leftOut);

// After the off-screen layout of the structure pass: a block whose first measure starts right of the
// block's left edge moves that edge to the measure (the measures spread over the narrower width), and the
// first measure of every staff of the system starts the same amount further left. Returns the amount
// moved, 0 when the measure starts at the edge.
int alignBlockWithFirstMeasure(CKvBlock& block);

// The message that refuses a file of an unsupported version, naming the version.
std::string unsupportedEncoreVersionText(std::uint16_t version);

}  // namespace partivona
