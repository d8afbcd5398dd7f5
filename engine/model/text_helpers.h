// Text, font and string helpers that the renderer, the harmony symbols, the program and the
// engine share. Code-page text is a std::string of raw bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/byte_stream.h"
#include "platform/core/logfont.h"

// Face name of the music font.
inline constexpr const char* kMusicFontFace = "TessarinC";

// Accidental glyphs of chord names in the music font.
inline constexpr char kGlyphSharp = static_cast<char>(0xA9);
inline constexpr char kGlyphFlat = static_cast<char>(0xAA);
inline constexpr char kGlyphNatural = static_cast<char>(0xAB);

// The wide character that draws music-font glyph code c: c + 256, except codes 241..249.
constexpr char16_t musicGlyphChar(std::uint8_t c) {
    return (c >= 241 && c <= 249) ? static_cast<char16_t>(c) : static_cast<char16_t>(c + 256);
}

// A LOGFONT for text: size in tenths of a point at dpiY dots per inch; style bits 0x1 italic,
// 0x2 strike-out, 0x4 underline, 0x8 bold. Returns 1.
int GetDefaultLogFont(LOGFONTA& lf, short size, const char* face, short style, int dpiY);

// '0'..'9' -> 0..9, letters of either case -> 10..35, anything else 255.
unsigned char AsciiToBYTE(char c);
// 0..9 -> '0'..'9', 10..35 -> 'A'..'Z', 36 and above '*'.
char BYTEToAscii(unsigned char v);
int IsUpperCase(char c);
int IsLowerCase(char c);
// '#', 'b' and '$' become the sharp, flat and natural glyphs; anything else stays.
char AsciiToAcci(char c);

// Of the characters of set, the one that occurs first in text at or after pos; pos moves there.
// 0 (pos unchanged) when text or set is empty, pos lies outside text, or none occurs.
char FindFirstMatchChar(const std::string& text, const std::string& set, int& pos);
// Cuts the first "(...)" out of text into out when a '(' comes before the first ')'. 1 or 0.
int GetStringInBracket(std::string& out, std::string& text);

// A 16-bit length and the bytes (no terminator) at *position of a bounded buffer; the position
// advances by 2 + length. 0 (position unchanged, text empty) when the text does not fit the
// buffer or its length is negative.
int ReadCStringFromMem(std::span<const std::uint8_t> buffer, unsigned long* position, std::string& text);
// Writes the 16-bit length and the bytes of text (at most 32767); the position advances alike.
int WriteCStringToMem(platform::ByteWriter& out, unsigned long* position, const std::string& text);

// Case-sensitive exact search of items from index start + 1 (0 when that is negative) to the end;
// the index or -1. The program's list and combo boxes pass their item texts.
int FindStringWithCase(std::span<const std::string> items, int start, std::string_view text);
// The list box's own exact search (ASCII case-insensitive): after start to the end, then from the
// first item up to start; the index or -1.
int FindStringExactNoCase(std::span<const std::string> items, int start, std::string_view text);

// The folder part of path up to and including its last separator, cut from path; an empty text
// and an unchanged path when there is none. Both '\\' and '/' separate.
std::string AnalyzeFileName(std::string& path);
// Makes path relative to base: base gets a trailing separator; when both are non-empty and path is
// longer, everything up to and including the first occurrence of base (ASCII case-insensitive)
// is removed and 1 returned; otherwise path becomes empty and 0 is returned.
int GetRelativeFileName(std::string& path, const std::string& base);
