#pragma once
// Glyph codes of the music font "TessarinC", indexed by the model's own codes (note value, accidental,
// clef type, mark code, dynamic code, digit). A code c is drawn as the character musicGlyphChar(c).
// The tables are constant; read them through tableAt, which answers "no glyph" (0) for an index
// outside the table instead of reading past it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/model/text_helpers.h"  // musicGlyphChar

// One entry of ClefTB and MarkTB: a main glyph, an optional second glyph and the second glyph's offset
// (clefs: x in device units, y in eighths of a staff space).
struct STMARK {
    std::uint8_t mainCode = 0;    // 0 = no glyph
    std::uint8_t secondCode = 0;  // 0 = none
    std::int16_t xOffset = 0;
    std::int16_t yOffset = 0;
};

constexpr std::uint8_t kNoGlyph = 0;


// The one checked lookup: table[index], or `none` (no glyph, an empty row, a zero entry) when index is
// outside the table. Nested tables chain: tableAt(tableAt(codeBracket, kind), part).
template <typename T, std::size_t N>
constexpr T tableAt(const std::array<T, N>& table, long index, T none = T{}) noexcept {
    return index >= 0 && static_cast<std::size_t>(index) < N ? table[static_cast<std::size_t>(index)] : none;
}

using GlyphRow10 = std::array<std::uint8_t, 10>;
using GlyphRow12 = std::array<std::uint8_t, 12>;

// By note value: 0 breve, 1 whole, 2 half, 3 quarter, 4 eighth ... 8 hundred-twenty-eighth.
inline constexpr GlyphRow10 codeStdHead = {0xD6, 0xD7, 0xD8, 0xD9, 0xD9, 0xD9, 0xD9, 0xD9, 0xD9, 0x00};
inline constexpr GlyphRow10 codeBoxHead = {0xE5, 0xE4, 0xE4, 0xE4, 0xE4, 0xE4, 0xE4, 0xE4, 0xE4, 0x00};
inline constexpr GlyphRow10 codeCrossHead = {0xDB, 0xDB, 0xDB, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0x00};
inline constexpr GlyphRow10 codeSlashHead = {0xDC, 0xDC, 0xDC, 0xDC, 0xDC, 0xDC, 0xDC, 0xDC, 0xDC, 0x00};
inline constexpr GlyphRow12 codeUpTail = {0x00, 0x00, 0x00, 0x00, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0x00, 0x00, 0x00};
inline constexpr GlyphRow12 codeDownTail = {0x00, 0x00, 0x00, 0x00, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0x00, 0x00, 0x00};
inline constexpr GlyphRow12 codeRest = {0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0x00, 0x00, 0x00};
// Complete notes (head, stem, flag) for metronome marks.
inline constexpr GlyphRow12 codeNote = {0xD6, 0xD7, 0xC4, 0x89, 0x92, 0x93, 0x94, 0x95, 0x96, 0xEE, 0x00, 0x00};

// By drum head type (a note's head type word minus 6) and by custom head type.
inline constexpr std::array<std::uint8_t, 21> codeDrumHead = {0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE0, 0xE1,
                                                              0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8,
                                                              0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0x4C, 0x21};
inline constexpr std::array<std::uint8_t, 16> codeCustomHead = {0xDB, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6,
                                                                0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0x21};
// By accidental code: 1 sharp, 2 flat, 3 natural, 4 double sharp, 5 double flat.
inline constexpr std::array<std::uint8_t, 8> codeAcci = {0x00, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0x00, 0x00};
// Chord-text accidentals: 1 sharp, 2 flat, 3 natural.
inline constexpr std::array<std::uint8_t, 4> chordAcci = {0x00, 0xA9, 0xAA, 0xAB};
// Chord roots 0..6 = C D E F G A B, 7 = blank: characters of the chord font, not music glyph codes.
inline constexpr std::array<std::uint8_t, 8> chordRoot = {0x43, 0x44, 0x45, 0x46, 0x47, 0x41, 0x42, 0x20};
// By dynamic code 1..16 (0 = none).
inline constexpr std::array<std::uint8_t, 20> CodeDyn = {0x00, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5,
                                                         0xF6, 0xF7, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD,
                                                         0xFE, 0xFF, 0xF8, 0x00, 0x00, 0x00};
inline constexpr GlyphRow12 codeTuplet = {0x7F, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x00, 0x00};
inline constexpr std::array<std::uint8_t, 8> codeSmallDigit = {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0x00, 0x00};
inline constexpr std::array<std::uint8_t, 4> codeGraceAdd = {0xBD, 0xBE, 0x20, 0x00};
inline constexpr std::array<std::uint8_t, 4> codeTrill = {0x7A, 0x77, 0x00, 0x00};
inline constexpr std::array<std::uint8_t, 8> codeCoda = {0x00, 0xFF, 0x8E, 0x8B, 0x4D, 0x00, 0x00, 0x00};
inline constexpr std::array<std::uint8_t, 4> codePedal = {0x00, 0x8C, 0x8D, 0x6B};
inline constexpr std::array<std::uint8_t, 4> codeSlid = {0x66, 0x67, 0x68, 0x69};
// By bracket kind 0 and 1: body, top end, bottom end.
inline constexpr std::array<std::array<std::uint8_t, 3>, 2> codeBracket = {{{0x3F, 0x46, 0x47}, {0x3E, 0xCB, 0xCB}}};
// Bar-line glyphs of the bar-line drag preview, by bar type, for the two forms.
inline constexpr std::array<std::array<std::uint8_t, 7>, 2> codeBarLine = {
    {{0x00, 0x3E, 0x40, 0x41, 0x42, 0x00, 0x43}, {0x00, 0x3E, 0x44, 0x45, 0x42, 0x00, 0x43}}};
// Fret diagrams: frame glyphs, fret-number glyphs, barre arcs by span, open / muted / dot markers.
inline constexpr std::array<std::uint8_t, 4> codeBoard = {0x98, 0x97, 0x00, 0x00};
inline constexpr std::array<std::uint8_t, 8> codeFr = {0x00, 0x00, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
inline constexpr std::array<std::uint8_t, 8> codeArc = {0x00, 0x9C, 0x9D, 0x9E, 0x9F, 0xA0, 0x00, 0x00};
inline constexpr std::array<std::uint8_t, 4> codeOX = {0x99, 0x9A, 0x9B, 0x00};
// Ukulele frame glyphs: 16-bit characters drawn as they are (wide text), not through musicGlyphChar.
inline constexpr std::array<std::uint16_t, 4> codeBoardUkulele = {0x0021, 0x0022, 0x0023, 0x0000};

inline constexpr std::uint8_t codeDot = 0xA7;
inline constexpr std::uint8_t codeShortLine = 0xCA;
inline constexpr std::uint8_t codeUpBar = 0xCC;
inline constexpr std::uint8_t codeDownBar = 0xCE;
inline constexpr std::uint8_t codeUpShortBar = 0xCF;
inline constexpr std::uint8_t codeUpLongBar = 0xCD;
inline constexpr std::uint8_t codeUpShortBarRight = 0x72;
inline constexpr std::uint8_t code5Line = 0x3D;
inline constexpr std::uint8_t codeOneLine = 0x3C;
inline constexpr std::uint8_t codeLongRestBar = 0x2D;
inline constexpr std::uint8_t codeParenthLeft = 0x28;
inline constexpr std::uint8_t codeParenthRight = 0x29;
inline constexpr std::uint8_t codeMinus = 0x2C;
inline constexpr std::uint8_t codeTupletDoubleDot = 0x7E;
inline constexpr std::uint8_t codeRollV = 0x7B;
inline constexpr std::uint8_t codeFlowerMark = 0x6C;
inline constexpr std::uint8_t codeCesura = 0x6A;
inline constexpr std::uint8_t codeBreath = 0x6D;
inline constexpr std::uint8_t codeCircleUp = 0x2F;
inline constexpr std::uint8_t codeCircleDown = 0x2E;
inline constexpr std::uint8_t codeBigCircleDown = 0x27;
inline constexpr std::uint8_t codeMeasRepeat = 0x8F;
inline constexpr std::uint8_t codeMeasOneRepeat = 0x90;

// By clef type: 1 treble, 2 bass, 3 alto, 4 tenor, 5 treble 8va, 6 treble 8vb, 7 bass 8vb, 8 percussion,
// 9 treble form of the special staves; 0, 10, 11 none.
inline constexpr std::array<STMARK, 12> ClefTB = {{
    {0x00, 0x00, 0, 0},
    {0x26, 0x00, 0, 0},
    {0x24, 0x00, 0, 0},
    {0x25, 0x00, 0, 0},
    {0x25, 0x00, 0, -8},
    {0x26, 0x87, 8, -46},
    {0x26, 0x87, 6, 23},
    {0x24, 0x87, 6, 0},
    {0x23, 0x00, 0, 0},
    {0x26, 0x00, 0, 0},
    {0x00, 0x00, 0, 0},
    {0x00, 0x00, 0, 0},
}};

// By mark code; only the main code is used. 41..46 are the fingering digits 0..5, 49..51 the small
// sharp, flat and natural.
inline constexpr std::array<STMARK, 52> MarkTB = {{
    {0x00}, {0x5D}, {0x5E}, {0x5F}, {0x60}, {0x61}, {0x62}, {0x56}, {0x57}, {0x58}, {0x59}, {0x5C}, {0x65},
    {0x55}, {0x4E}, {0x4C}, {0x2C}, {0x5A}, {0x5B}, {0x51}, {0x52}, {0x50}, {0x4F}, {0x54}, {0x53}, {0x73},
    {0x75}, {0x74}, {0x76}, {0x63}, {0x64}, {0x7D}, {0x7C}, {0x77}, {0x79}, {0x78}, {0x68}, {0x70}, {0x6F},
    {0x71}, {0x7A}, {0xD0}, {0xD1}, {0xD2}, {0xD3}, {0xD4}, {0xD5}, {0x4B}, {0x4A}, {0xA9}, {0xAA}, {0xAB},
}};

// Staff position of each key-signature accidental in half staff spaces from the bottom line, negative
// upward: [0 sharps, 1 flats][clef type - 1][n-th accidental].
using KeyPosTable = std::array<std::array<std::array<std::int16_t, 7>, 8>, 2>;
inline constexpr KeyPosTable nKeyPos = {{
    {{
        {-8, -5, -9, -6, -3, -7, -4},
        {-6, -3, -7, -4, -1, -5, -2},
        {-7, -4, -8, -5, -2, -6, -3},
        {-2, -6, -3, -7, -4, -8, -5},
        {-8, -5, -9, -6, -3, -7, -4},
        {-8, -5, -9, -6, -3, -7, -4},
        {-6, -3, -7, -4, -1, -5, -2},
        {-8, -5, -9, -6, -3, -7, -4},
    }},
    {{
        {-4, -7, -3, -6, -2, -5, -1},
        {-2, -5, -1, -4, 0, -3, 1},
        {-3, -6, -2, -5, -1, -4, 0},
        {-5, -8, -4, -7, -3, -6, -2},
        {-4, -7, -3, -6, -2, -5, -1},
        {-4, -7, -3, -6, -2, -5, -1},
        {-2, -5, -1, -4, 0, -3, 1},
        {-4, -7, -3, -6, -2, -5, -1},
    }},
}};

// Every music glyph code that the tables above name (distinct, ascending, without 0). The chord root
// letters and the ukulele frame characters are not glyph codes and are left out.
std::vector<std::uint8_t> tableGlyphCodes();
