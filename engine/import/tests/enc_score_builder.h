// Encore scores for the conversion tests, the import tool and the fuzz seeds, described as music: tracks,
// pages with systems, measures with notes, rests, beams, ties and marks. Built on EncFixture; every
// record written field by field by enc_file_builder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/import/tests/enc_file_builder.h"

namespace enctest {

// The byStaff byte of a symbol: track in the low six bits, the staff of the track above.
constexpr std::uint8_t staffByte(int track, int staff) { return static_cast<std::uint8_t>(track | staff << 6); }

ENC_TRACK plainTrack(const std::string& name, std::uint8_t staves, std::uint8_t byReserved4 = 1);
// One staff record at page y, shown, key byEnha.
ENC_STAFF plainStaff(std::uint16_t y, std::uint8_t byEnha = 0);
// A 4/4 measure of the width, its note area from pakArea.
ENC_MEAS plainMeasure(std::uint16_t width = 160, std::uint8_t pakArea = 24);
// A system of measures first..first+count-1 at (x, y of its staves).
LineDesc plainSystem(std::uint16_t page, std::uint16_t first, std::uint16_t count, std::uint16_t x,
                     const std::vector<std::uint16_t>& staffYs, std::uint8_t byEnha = 0);

struct NoteDesc {
    std::uint8_t byStaff = 0;
    std::uint8_t voice = 0;
    std::int16_t x = 0;
    std::int8_t y = 6;          // half spaces: 2 the bottom line
    std::uint8_t value = 3;     // 1 whole, 2 half, 3 quarter, 4 eighth
    std::uint8_t head = 0;      // head shape nibble
    std::uint8_t byParam1 = 0;  // tie start 1, tie end 2, stem fixed 0x10, grace 0x20
    std::uint8_t byParam2 = 0;  // slashed grace 4
    std::uint8_t stem = 7;      // byStmHt: length in half spaces, 0x80 down
    std::uint8_t accidental = 0;
    std::uint8_t tuplet = 0;
    std::uint8_t dots = 0;      // byDot: dots in bits 0-1, 0x80 an up mark, 0x40 a down mark
    std::uint8_t key = 60;
    std::uint8_t upMark = 0;
    std::int8_t upMarkPos = 0;
    std::uint8_t downMark = 0;
    std::int8_t downMarkPos = 0;
    std::uint16_t wColor = 0;
};
SymbolDesc note(const NoteDesc& n);
SymbolDesc rest(std::uint8_t byStaff, std::uint8_t voice, std::int16_t x, std::int8_t y, std::uint8_t value);
// A beam group of one entry from x1 to x2 with the end heights; direction byte 13; tuplet bracket byte 9.
struct BeamEntry {
    std::int16_t x1 = 0, x2 = 0;
    std::int8_t h1 = 12, h2 = 12;
    std::uint8_t flags = 0;  // byte 8: 0x80 secondary entry, 0x40 the tail flag
    std::uint8_t bracket = 0;
    std::uint8_t note1 = 0, note2 = 0;
    std::uint8_t direction = 0;
};
SymbolDesc beam(std::uint8_t byStaff, std::uint8_t voice, const std::vector<BeamEntry>& entries, std::uint8_t byParam2 = 0);
SymbolDesc tie(std::uint8_t byStaff, std::uint8_t voice, std::int16_t x1, std::int16_t x2, std::int8_t height,
               std::int8_t bend, std::uint8_t leaves = 0);
SymbolDesc clefChange(std::uint8_t byStaff, std::uint8_t code, std::int16_t x);
SymbolDesc keyChange(std::uint8_t byStaff, std::uint8_t key);
// A kind-5 symbol with byKind and data (x, height, further values).
SymbolDesc marking(std::uint8_t byStaff, std::uint8_t voice, std::uint8_t byKind, std::vector<Datum> data);

// A lyric of verse 1.. at x (text in code-page bytes), a chord symbol (root and bass bytes, suffix code,
// byParam1: 2 a bass, 4 a diagram), a line-layout kind-5 symbol (start, end measure count, end, style and
// direction), a kind-5 symbol of nine converted values, a framed text and a metronome mark.
SymbolDesc lyric(std::uint8_t byStaff, std::uint8_t verse, std::int16_t x, const std::string& text, std::uint16_t font,
                 std::int16_t height);
SymbolDesc chordSymbol(std::uint8_t byStaff, std::int16_t x, std::uint8_t root, std::uint8_t bass, std::uint8_t suffix,
                       std::uint8_t byParam1);
SymbolDesc lineSymbol(std::uint8_t byStaff, std::uint8_t byKind, std::int16_t sx, std::int16_t sy, std::int16_t count,
                      std::int16_t ex, std::int16_t ey, std::int16_t style, std::int16_t direction);
SymbolDesc spanSymbol(std::uint8_t byStaff, std::uint8_t byKind, std::vector<std::int16_t> nine);
SymbolDesc framedText(std::uint8_t byStaff, std::int16_t left, std::int16_t top, std::int16_t count, std::int16_t right,
                      std::int16_t bottom, std::int16_t align, std::uint16_t stringNo);
SymbolDesc metronome(std::uint8_t byStaff, std::int16_t x, std::int16_t y, std::uint8_t beat, std::uint8_t second,
                     std::uint16_t tempo);

// Two pages, two tracks (a two-staff piano, a drum staff), two systems on the first page and one on the
// second, six measures: notes, chords, rests, marks, beams with a tuplet bracket, a cross-staff beam, ties,
// clef and key changes, endings, a jump text, every kind-5 symbol group of the symbol pass and symbols the
// other converters take: lyrics in two verses, chord symbols, a metronome mark, a framed text, an octave
// line over a system break, a tie into the next measure, lines, shapes and every glyph; a title block.
// Finished.
EncFixture scoreFixture();

}  // namespace enctest
