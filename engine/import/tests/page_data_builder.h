// Writes page data from one description, field by field, big-endian, at the offsets of the format. The
// builder knows the format on its own and shares no code with the reader.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pagetest {

struct SpecialDesc {
    std::int32_t kind = 0;  // 0 plain, 1 dynamics, 2 harmony; others are written as plain records
    std::int16_t tag = 0;
    std::uint8_t a = 0;
    std::int16_t b = 0, c = 0;
    std::uint8_t ownerByte = 0x5A;  // replaced by the list's owner code
    std::int32_t d = 0, e = 0;
    std::vector<std::uint8_t> payload{};  // dynamics: 33 bytes, harmony: 24 (zero-filled)
};

struct LyricDesc {
    std::int16_t x = 0;
    std::string text{};  // code-page bytes
    std::optional<std::uint8_t> length{};  // default: text size
    std::int16_t size = 16;
    std::uint8_t style = 0;
    std::array<std::uint8_t, 6> colour{};  // slot bytes 34 to 39
};

struct HeadDesc {
    std::int8_t step = 0;
    std::uint8_t dots = 0;
    std::uint8_t accidental = 0;
    std::uint8_t shape = 8;
};

struct PropDesc {
    std::int8_t p = 0;
    std::uint8_t stemUp = 1;
    std::int16_t stemLength = 14;
    std::int8_t value = 3;
    std::uint8_t beamed = 0;
    std::int16_t group = 0;
    std::uint8_t grace = 0;
    std::uint8_t isNote = 1;
};

struct ExtraDesc {
    std::int16_t value = 0;
    std::uint8_t byte = 0;
};

struct SymbolDesc {
    std::int32_t kind = 4;       // 1 bar, 2 clef, 3 meter, 4 note or rest, 5 key; others: a 36-byte record
    std::int16_t tag = 0;
    std::int32_t extra = 0;      // Fixed
    std::uint8_t symbolByte = 0;
    std::uint8_t slide = 0;
    std::int16_t value = 0;
    std::int16_t glyph = 0;      // bar, meter, key: one byte; clef: 16 bits
    std::int16_t line = 0;       // clef line; key: count
    std::int16_t keyValue = 0;
    std::int32_t numerator = 0, denominator = 0;
    std::vector<SpecialDesc> specials{};
    std::vector<HeadDesc> heads{};
    std::vector<PropDesc> props{};
    std::vector<ExtraDesc> extras{};
    std::array<std::optional<LyricDesc>, 9> lyrics{};
    std::optional<std::int32_t> headBlockCount{};  // default: 8 × heads
};

struct GraphDesc {
    std::int32_t kind = 1;
    std::uint8_t ownerByte = 0x5A;
    std::uint8_t a = 0, b = 0, c = 0;
    std::array<std::int16_t, 4> rect1{}, rect2{};
    std::array<std::int16_t, 2> anchor{};
    std::int32_t d = 0, e = 0, f = 0;
    std::array<std::array<std::int16_t, 2>, 4> points{};
    std::array<std::int16_t, 2> line{};
    std::vector<std::uint8_t> text{}, style{};  // kind 12
};

struct StaffDesc {
    std::int16_t zoneTop = 0, above = 20, space = 5, below = 20, lyricLines = 0;
    std::array<std::int16_t, 9> heights{};
    std::int32_t leftX = 2 << 16, rightIndent = 2 << 16, thirdX = 0;
    std::array<std::int16_t, 6> values{-1, 0, 0, 10, 0, 1};  // D, E, F, G, H, J
    std::vector<SymbolDesc> symbols{};
    std::vector<SpecialDesc> specials{};
    std::vector<GraphDesc> graphics{};
};

struct PageDesc {
    std::int16_t a = 60;
    std::uint8_t flag = 0;
    std::int16_t b = -1, c = -1;
    std::vector<GraphDesc> graphics{};
    std::vector<StaffDesc> staves{};
};

std::vector<std::uint8_t> writePageData(const PageDesc& page);
// The buffer the converter takes: a document block holding the printable width and height, then L2 and
// L2 + 4 unread bytes, then the page data.
std::vector<std::uint8_t> writeEnvelope(const PageDesc& page, std::int16_t width, std::int16_t height);

// Symbols and records used by many tests.
SymbolDesc bar(std::uint8_t glyph = 108);
SymbolDesc clef(std::int16_t glyph, std::int16_t line = 0);
SymbolDesc meter(std::int32_t numerator, std::int32_t denominator, std::uint8_t glyph = 0);
SymbolDesc key(std::uint8_t glyph, std::int16_t count);
SymbolDesc note(std::vector<HeadDesc> heads, PropDesc prop = {});
// Every kind of symbol, special, graphic and lyric slot, on two staves.
PageDesc fullPage();

}  // namespace pagetest
