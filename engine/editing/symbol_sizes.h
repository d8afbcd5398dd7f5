// The document's table of glyph sizes of the music font at its staff size: 115 (width, height) entries
// in sections. Control points, mark placement and hit rectangles are built from it; the renderer measures
// it when a drawing pass opens with a new staff height.
#pragma once

#include <array>

#include "platform/core/rect.h"

namespace SymbolEntry {
inline constexpr int Marks = 0;          // 48: mark type t at Marks + t - 1
inline constexpr int Clefs = 48;         // 11: clef type c at Clefs + c - 1
inline constexpr int Dynamics = 59;      // 17: dynamic type d at Dynamics + d - 1
inline constexpr int Singles = 76;       // 11 single glyphs, below
inline constexpr int OctaveLines = 87;   // 2: octave-line type t at OctaveLines + t - 1
inline constexpr int Heads = 89;         // 9: note value v at Heads + v
inline constexpr int Rests = 98;         // 9: rest value v at Rests + v
inline constexpr int Accidentals = 107;  // 6: accidental code a at Accidentals + a - 1
inline constexpr int MeasRepeat = 113;   // 2: the one-measure repeat, then the other repeat glyph
inline constexpr int Count = 115;

inline constexpr int MarkCount = 48;
inline constexpr int ClefCount = 11;
inline constexpr int DynamicCount = 17;
inline constexpr int NoteValueCount = 9;

// Entries of the single-glyph section.
inline constexpr int Caesura = Singles + 0;
inline constexpr int Breath = Singles + 1;
inline constexpr int Slide1 = Singles + 2;  // slide marks 1 to 4 at Slide1 .. Slide1 + 3
inline constexpr int Flower = Singles + 6;
inline constexpr int Pedal = Singles + 7;
inline constexpr int CircleUp = Singles + 8;
inline constexpr int CircleDown = Singles + 9;
inline constexpr int BigCircleDown = Singles + 10;
}  // namespace SymbolEntry

using SymbolSizeTable = std::array<CSize, SymbolEntry::Count>;

#include <cstdint>
#include <functional>

namespace quorbel {

// Which measuring fills the table: the document's (SetSymbolSize: its own mark codes, clef records 1 to
// 10, dynamics 1 to 12) or the renderer's (a drawing pass: MarkTB's mark codes with mark 13 doubled,
// clefs 1 to 8, dynamics 1 to 17). Entries a variant does not name keep their values.
enum class SymbolSizeVariant { Document, Renderer };

// Fills the table from the width of each glyph code (the music font already selected by the caller).
void measureSymbolSizes(SymbolSizeTable& table, const std::function<int(std::uint8_t)>& width,
                        SymbolSizeVariant variant);

}  // namespace quorbel
