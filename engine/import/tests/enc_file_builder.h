// Writes small Encore files from one description, field by field, in either byte order. Every multi-byte
// field is written either converted (in the file's byte order) or stored (little-endian in both orders),
// as the format has it; the builder knows the format on its own and shares no code with the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/import/enc_records.h"

namespace enctest {

enum class Order { Little, Big };

// One value of a data part or chunk body.
struct Datum {
    enum Kind : std::uint8_t { Byte, Conv16, Stored16, Conv32 } kind;
    std::uint32_t value;
};
inline Datum b(std::uint32_t v) { return {Datum::Byte, v}; }
inline Datum c16(std::int32_t v) { return {Datum::Conv16, static_cast<std::uint32_t>(v)}; }
inline Datum s16(std::uint32_t v) { return {Datum::Stored16, v}; }
inline Datum c32(std::uint32_t v) { return {Datum::Conv32, v}; }

// The bytes the model holds for a list of values: every value little-endian.
std::vector<std::uint8_t> littleEndian(const std::vector<Datum>& data);

struct SymbolDesc {
    std::uint16_t wTime = 0;
    std::uint8_t byType_Voice = 0;
    std::optional<std::uint8_t> byLength;  // none: the header (10, or 8) + the data's length
    std::uint8_t byStaff = 0;
    std::uint8_t byKind = 0;
    std::uint8_t byParam1 = 0;
    std::uint8_t byParam2 = 0;
    std::uint16_t wColor = 0;  // stored
    bool colorWord = true;     // false: the 8-byte header of a version-3 file, without wColor
    std::vector<Datum> data;
};

struct MeasDesc {
    std::vector<std::uint8_t> strayBefore;  // bytes before the "MEAS" tag
    ENC_MEAS meas;                          // dwMark and dwNotesSize are set by finish()
    std::vector<SymbolDesc> symbols;
    std::vector<std::uint8_t> dataTail;     // raw bytes after the symbols, inside the data
};

struct PageDesc {
    ENC_PAGE page;                    // dwMark and dwSize are set by finish()
    std::vector<std::uint8_t> extra;  // chunk bytes after the 34-byte record
};

struct LineDesc {
    ENC_LINE line;  // dwMark and dwSize are set by finish()
    std::vector<ENC_STAFF> staves;
    std::vector<std::uint8_t> tail;  // chunk bytes after the staff records
};

struct TextEntryDesc {
    std::vector<ENC_TEXTPOS> pos;
    std::vector<ENC_SUBTEXT> sub;
    std::string text;
    bool terminated = true;                 // a NUL after the text
    std::optional<std::uint16_t> wTextSize;  // none: the entry's real length
    std::optional<std::uint16_t> pairCount;  // none: pos.size()
    std::optional<std::uint16_t> subCount;   // none: sub.size()
};

struct EncFixture {
    ENC_HEADER header;  // dwMark is set by build() from the order, dwSize by finish() unless set
    std::vector<ENC_TRACK> tracks;
    std::vector<PageDesc> pages;
    std::vector<LineDesc> systems;
    std::vector<MeasDesc> measures;
    std::optional<std::vector<std::uint8_t>> prec;
    std::optional<ENC_TITLE> title;
    std::optional<std::size_t> titleBytes;  // none: 2426; else the title's bytes cut or zero-padded
    std::optional<std::vector<TextEntryDesc>> texts;
    std::optional<std::vector<std::uint8_t>> fonts;
    std::optional<std::vector<Datum>> color;
    bool drum = true;
    std::vector<std::uint8_t> drumBody = {1, 2, 3, 4};
};

struct EncFile {
    std::vector<std::uint8_t> bytes;
    // Where the chunks after the measures begin (printer, title, text, font, colour and drum chunk, those
    // present), and the end of the file.
    std::vector<std::size_t> trailingChunkStarts;
};

// Sets the marks and sizes of every record and chunk from the description.
void finish(EncFixture& f);

EncFile build(const EncFixture& f, Order order);

// A fixture with every chunk kind and a symbol of every conversion rule, finished.
EncFixture fullFixture();
// The smallest readable file: one track, one page, no system, no measure, the drum chunk; finished.
EncFixture minimalFixture();

// A fixed text field from a string (cut to the field).
template <std::size_t N>
std::array<std::uint8_t, N> text(const std::string& s) {
    std::array<std::uint8_t, N> a{};
    for (std::size_t i = 0; i < s.size() && i < N; ++i) a[i] = static_cast<std::uint8_t>(s[i]);
    return a;
}

}  // namespace enctest
