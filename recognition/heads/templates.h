// Template tables: sections of the pattern data, the position-wise scramble of each section, the template
// header and the two template tables of section 2 (table A: symbol templates of the later stages, table B:
// note-head templates).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/core/byte_stream.h"
#include "recognition/frame/engine_table.h"
#include "recognition/heads/shape_features.h"

namespace recognition {

struct RecognitionContext;

// The scramble key: the byte at section position p is stored XOR key[p mod 64]. The engine and the pattern
// generator (tools/patterns) both take it from here; changing it means regenerating the pattern data.
inline constexpr std::array<std::uint8_t, 64> kPatternKeyTable = {
    0x5a, 0x13, 0xc7, 0x81, 0x2e, 0x9d, 0x44, 0xf0, 0x37, 0xb2, 0x6c, 0x08, 0xe5, 0x71, 0x1f, 0xa9,
    0x92, 0x3b, 0xd4, 0x60, 0x0e, 0x87, 0xfa, 0x25, 0xcb, 0x58, 0x16, 0xbd, 0x49, 0xe2, 0x7f, 0x03,
    0xa4, 0x6e, 0x31, 0xdc, 0x85, 0x1a, 0xf7, 0x52, 0x0b, 0xc9, 0x64, 0x3d, 0xb8, 0x27, 0x90, 0xee,
    0x19, 0x73, 0xad, 0x46, 0xd1, 0x8c, 0x2a, 0xf5, 0x68, 0x05, 0xbe, 0x97, 0x4b, 0xe0, 0x3c, 0x76,
};

// Section starts in the pattern data, by selector.
inline constexpr std::array<std::size_t, 5> kTemplateSectionStart = {0, 514688, 645888, 689024, 710144};
inline constexpr std::int32_t kTemplateSectionCount = 5;
inline constexpr std::int32_t kTemplateSection = 2;
inline constexpr std::size_t kTemplateSectionBytes = 689024 - 645888;  // up to section 3
inline constexpr std::size_t kTemplateHeaderBytes = 16;
inline constexpr std::size_t kTemplateRecordABytes = 260;
inline constexpr std::size_t kTemplateRecordBBytes = 204;

// Head kinds of the note-head stage (kind 3 is never produced).
enum HeadKind : std::int32_t { kHeadFilled = 0, kHeadOpen = 1, kHeadWhole = 2, kHeadSmall = 4 };

struct TemplateHeader {
    std::uint32_t version = 0;  // first value: layout version of our pattern data
    std::uint32_t countA = 0;   // records of table A
    std::uint32_t reserved = 0; // third value: 0
    std::uint32_t countB = 0;   // records of table B
};

// One record of table B (204 bytes on disk, in this field order, little-endian): the 180-byte template
// feature, the head kind, the template-set flag (0 always used, 1 and 2 only while their switch is set),
// the mean head width of its samples in 1/32 line spacing, the sample count, 8 reserved bytes.
struct HeadTemplate {
    std::array<std::uint8_t, kTemplateFeatureBytes> feature{};
    std::int32_t kind = 0;
    std::int32_t flag = 0;
    std::int32_t widthBins = 0;
    std::int32_t samples = 0;
};

// One record of table A (260 bytes on disk, in this field order, little-endian): the symbol code, the 180-byte
// template feature, the proportion template (4 (value, weight class) pairs), the size ranges (width and
// height in percent of the staff spacing, each as minimum and maximum), the sample count, 48 reserved bytes.
// Record i of table A has size kind kFirstSymbolSizeKind + i in the template size table (the kinds before it
// are the head kinds).
inline constexpr std::size_t kProportionTemplateBytes = 8;
inline constexpr std::int32_t kFirstSymbolSizeKind = 5;
struct OtherSymbolTemplate {
    std::int32_t code = 0;
    std::array<std::uint8_t, kTemplateFeatureBytes> feature{};
    std::array<std::uint8_t, kProportionTemplateBytes> proportion{};
    std::int32_t widthMin = 0, widthMax = 0, heightMin = 0, heightMax = 0;
    std::int32_t samples = 0;
};
void WriteOtherSymbolTemplate(platform::ByteWriter& out, const OtherSymbolTemplate& record);
OtherSymbolTemplate ReadOtherSymbolTemplate(platform::ByteReader& in);
// Record i of table A (checked).
OtherSymbolTemplate OtherSymbolTemplateAt(const RecognitionContext& ctx, std::int32_t index);
std::int32_t OtherSymbolTemplateCount(const RecognitionContext& ctx);
// Step 0: checks every record of table A (a code in 32..1999 or a junk code from 2001, weight classes inside
// the cost table, ordered size ranges) and fills the template size table. false on a bad record.
bool FillTemplateSizeTable(RecognitionContext& ctx);

void WriteHeadTemplate(platform::ByteWriter& out, const HeadTemplate& record);
HeadTemplate ReadHeadTemplate(platform::ByteReader& in);
void WriteTemplateHeader(platform::ByteWriter& out, const TemplateHeader& header);

// XORs the bytes of a section piece that starts at section position `position` with the key.
void ScrambleSectionBytes(std::span<std::uint8_t> bytes, std::size_t position);

struct TemplateTables {
    bool headerRead = false;
    TemplateHeader header;
    EngineTable<std::uint8_t> tableA;    // countA records of 260 bytes, unscrambled
    EngineTable<HeadTemplate> tableB;    // countB note-head templates
};

// Copies count * elementSize bytes of the section from position, unscrambled, into destination, and advances
// position. Returns the bytes copied. A selector outside 0..4, or bytes outside the pattern data, are an
// internal failure (the data is never read past its end).
std::size_t ReadTemplateBlock(const RecognitionContext& ctx, std::int32_t selector, std::size_t& position,
                              std::uint8_t* destination, std::size_t elementSize, std::size_t count);
// Reads the 16-byte header of section 2 into ctx.templates.header. Returns 0.
std::int32_t ReadTemplateHeader(RecognitionContext& ctx);
// Allocates and reads tables A and B. Returns 0. Counts that do not fit in section 2 and table-B records of
// an unknown kind or weight class are internal failures.
std::int32_t LoadTemplateTables(RecognitionContext& ctx);
void FreeTemplateTables(RecognitionContext& ctx);

// Stage adapters of step 0 (return nullptr; the tables stage returns "error" for a bad table A).
const char* TemplateHeaderStage(RecognitionContext& ctx, std::int32_t argument);
const char* TemplateTablesStage(RecognitionContext& ctx, std::int32_t argument);

}  // namespace recognition
