/*
 * Writes and reads the records of the template tables and loads those tables from the pattern data
 * into ctx.templates. Loading goes through ReadTemplateBlock, which copies a piece of a section
 * and undoes its XOR. LoadTemplateTables takes the header first, because its counts size both
 * tables, and then reads A and B back to back. Table A stays as record bytes that are parsed on
 * access, while table B is parsed and checked once. FillTemplateSizeTable works on the loaded
 * table A, so TemplateTablesStage calls it second.
 */
#include "recognition/heads/templates.h"

#include <vector>

#include "recognition/frame/pattern_data.h"
#include "recognition/frame/recognition_context.h"

namespace recognition {

namespace {

// Brings a record to 204 bytes: 180 feature bytes, four 4-byte integers and these 8.
constexpr std::size_t kHeadTemplateReserved = 8;
constexpr std::uint32_t kFirstRecordPosition = kTemplateHeaderBytes;

bool knownHeadKind(std::int32_t kind) {
    return kind == kHeadFilled || kind == kHeadOpen || kind == kHeadWhole || kind == kHeadSmall;
}

}  // namespace

// The record carries no field tags, so the order here and in ReadHeadTemplate must change
// together.
void WriteHeadTemplate(platform::ByteWriter& out, const HeadTemplate& record) {
    for (std::uint8_t b : record.feature) out.u8(b);
    out.i32(record.kind);
    out.i32(record.flag);
    out.i32(record.widthBins);
    out.i32(record.samples);
    out.zeros(kHeadTemplateReserved);
}

// Parses without judging the values; LoadTemplateTables checks the kind and the weight classes
// afterwards.
HeadTemplate ReadHeadTemplate(platform::ByteReader& in) {
    HeadTemplate record;
    for (std::uint8_t& b : record.feature) b = in.u8();
    record.kind = in.i32();
    record.flag = in.i32();
    record.widthBins = in.i32();
    record.samples = in.i32();
    in.skip(kHeadTemplateReserved);
    return record;
}

namespace {
// Brings a record to 260 bytes: 4 for the code, 180 and 8 for the two templates, 20 for five
// integers and these 48.
constexpr std::size_t kOtherTemplateReserved = 48;
// Code 2000 lies between the two ranges and belongs to neither.
constexpr std::int32_t kFirstOtherCode = 32, kLastOtherCode = 1999, kFirstJunkCode = 2001, kLastJunkCode = 9999;
constexpr std::int32_t kLargestSizePercent = 100000;
}  // namespace

void WriteOtherSymbolTemplate(platform::ByteWriter& out, const OtherSymbolTemplate& record) {
    out.i32(record.code);
    for (std::uint8_t b : record.feature) out.u8(b);
    for (std::uint8_t b : record.proportion) out.u8(b);
    out.i32(record.widthMin);
    out.i32(record.widthMax);
    out.i32(record.heightMin);
    out.i32(record.heightMax);
    out.i32(record.samples);
    for (std::size_t i = 0; i < kOtherTemplateReserved; ++i) out.u8(0);
}

OtherSymbolTemplate ReadOtherSymbolTemplate(platform::ByteReader& in) {
    OtherSymbolTemplate record;
    record.code = in.i32();
    for (std::uint8_t& b : record.feature) b = in.u8();
    for (std::uint8_t& b : record.proportion) b = in.u8();
    record.widthMin = in.i32();
    record.widthMax = in.i32();
    record.heightMin = in.i32();
    record.heightMax = in.i32();
    record.samples = in.i32();
    in.skip(kOtherTemplateReserved);
    return record;
}

// Counts from the table's byte size, not from the header: 520 bytes give 2 records, and a partial
// record at the end would not count.
std::int32_t OtherSymbolTemplateCount(const RecognitionContext& ctx) {
    return static_cast<std::int32_t>(ctx.templates.tableA.size() / kTemplateRecordABytes);
}

// Parses the record anew on each call. Index 3 covers bytes 780 to 1039 of the table.
OtherSymbolTemplate OtherSymbolTemplateAt(const RecognitionContext& ctx, std::int32_t index) {
    EngineCheck(index >= 0 && index < OtherSymbolTemplateCount(ctx), "symbol template index out of range");
    platform::ByteReader in(std::span<const std::uint8_t>(ctx.templates.tableA.data() + static_cast<std::size_t>(index) * kTemplateRecordABytes,
                                                          kTemplateRecordABytes));
    return ReadOtherSymbolTemplate(in);
}

// Builds the table aside and moves it into the context only after the last record has passed, so a
// bad record leaves the previous table in place.
bool FillTemplateSizeTable(RecognitionContext& ctx) {
    const std::int32_t count = OtherSymbolTemplateCount(ctx);
    std::vector<TemplateSizeEntry> table(static_cast<std::size_t>(kFirstSymbolSizeKind + count));
    // A range may be a single value, as 80..80, but 120..80 is refused.
    auto ordered = [](std::int32_t lo, std::int32_t hi) { return lo >= 0 && lo <= hi && hi <= kLargestSizePercent; };
    for (std::int32_t i = 0; i < count; ++i) {
        const OtherSymbolTemplate t = OtherSymbolTemplateAt(ctx, i);
        const bool codeOk = (t.code >= kFirstOtherCode && t.code <= kLastOtherCode) ||
                            (t.code >= kFirstJunkCode && t.code <= kLastJunkCode);
        if (!codeOk || !ordered(t.widthMin, t.widthMax) || !ordered(t.heightMin, t.heightMax)) return false;
        // The feature bytes are (value, weight class) pairs, so the classes sit at the odd places.
        for (std::size_t k = 1; k < kTemplateFeatureBytes; k += 2)
            if (t.feature[k] >= kCostClasses) return false;
        for (std::size_t k = 1; k < kProportionTemplateBytes; k += 2)
            if (t.proportion[k] >= kCostClasses) return false;
        // Record 0 lands at entry 5; entries 0 to 4 belong to the head kinds and keep their
        // default values here.
        table[static_cast<std::size_t>(kFirstSymbolSizeKind + i)] = {t.widthMin, t.widthMax, t.heightMin, t.heightMax};
    }
    ctx.TemplateSizeTable = std::move(table);
    return true;
}

void WriteTemplateHeader(platform::ByteWriter& out, const TemplateHeader& header) {
    out.u32(header.version);
    out.u32(header.countA);
    out.u32(header.reserved);
    out.u32(header.countB);
}

// XOR undoes itself, so the same call scrambles and unscrambles. The key follows the section
// position: a piece starting at 70 begins with key byte 6, and pieces give the same bytes as one
// pass over the whole.
void ScrambleSectionBytes(std::span<std::uint8_t> bytes, std::size_t position) {
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= kPatternKeyTable[(position + i) % 64];
}

std::size_t ReadTemplateBlock(const RecognitionContext& ctx, std::int32_t selector, std::size_t& position,
                              std::uint8_t* destination, std::size_t elementSize, std::size_t count) {
    EngineCheck(selector >= 0 && selector < kTemplateSectionCount, "template section selector out of range");
    // Dividing instead of multiplying keeps elementSize * count from wrapping before it is
    // checked.
    EngineCheck(elementSize == 0 || count <= kPatternBufferBytes / elementSize, "template block too large");
    const std::size_t bytes = elementSize * count;
    const std::size_t start = kTemplateSectionStart[static_cast<std::size_t>(selector)];
    // Bounds position before it is added to the section start below. The limit is the pattern
    // data, not the section; LoadTemplateTables checks its own counts against the section.
    EngineCheck(position <= kPatternBufferBytes, "template block outside the pattern data");
    const auto source = PatternSection(ctx.PatternBuffer, start + position, bytes);
    EngineCheck(source.size() == bytes && (bytes == 0 || destination != nullptr),
                "template block outside the pattern data");
    // The key index uses the position within the section, without the section start.
    for (std::size_t i = 0; i < bytes; ++i) destination[i] = source[i] ^ kPatternKeyTable[(position + i) % 64];
    // Moves on only after a full copy, so the caller can pass the same variable for the next
    // block.
    position += bytes;
    return bytes;
}

std::int32_t ReadTemplateHeader(RecognitionContext& ctx) {
    std::uint8_t raw[kTemplateHeaderBytes];
    std::size_t position = 0;
    ReadTemplateBlock(ctx, kTemplateSection, position, raw, 1, kTemplateHeaderBytes);
    platform::ByteReader in(std::span<const std::uint8_t>(raw, kTemplateHeaderBytes));
    TemplateHeader& h = ctx.templates.header;
    h.version = in.u32();
    h.countA = in.u32();
    h.reserved = in.u32();
    h.countB = in.u32();
    ctx.templates.headerRead = true;
    return 0;
}

std::int32_t LoadTemplateTables(RecognitionContext& ctx) {
    TemplateTables& t = ctx.templates;
    ReadTemplateHeader(ctx);
    // The counts come from outside data: they must describe tables inside section 2.
    const std::size_t room = kTemplateSectionBytes - kTemplateHeaderBytes;
    // The section leaves 43120 bytes after the header, so table A holds at most 165 records; those
    // take 42900 bytes, and the remaining 220 have room for one record of table B.
    EngineCheck(t.header.countA <= room / kTemplateRecordABytes, "template table A larger than its section");
    const std::size_t bytesA = t.header.countA * kTemplateRecordABytes;
    EngineCheck(t.header.countB <= (room - bytesA) / kTemplateRecordBBytes, "template table B larger than its section");
    // A table that is already allocated is reused. Table A is sized in bytes, table B in records.
    if (!t.tableA.allocated() && !AllocEngineTable(ctx, bytesA, t.tableA)) {
        if (ctx.GrowFailureHandler) ctx.GrowFailureHandler("template table allocation failed");
        InternalFailure("template table allocation failed");
    }
    if (!t.tableB.allocated() && !AllocEngineTable(ctx, t.header.countB, t.tableB)) {
        if (ctx.GrowFailureHandler) ctx.GrowFailureHandler("template table allocation failed");
        InternalFailure("template table allocation failed");
    }
    // Catches a reused table that is too small for the counts just read.
    EngineCheck(t.tableA.size() >= bytesA && t.tableB.size() >= t.header.countB, "template tables smaller than their counts");
    // Runs on from table A to table B: with two A records, B starts at 16 + 520 = 536.
    std::size_t position = kFirstRecordPosition;
    if (t.header.countA >= 1) ReadTemplateBlock(ctx, kTemplateSection, position, t.tableA.data(), kTemplateRecordABytes, t.header.countA);
    if (t.header.countB >= 1) {
        // The stored form has reserved bytes that HeadTemplate lacks, so the block is parsed
        // record by record instead of being copied into the table.
        std::vector<std::uint8_t> raw(t.header.countB * kTemplateRecordBBytes);
        ReadTemplateBlock(ctx, kTemplateSection, position, raw.data(), kTemplateRecordBBytes, t.header.countB);
        platform::ByteReader in(raw);
        for (std::uint32_t i = 0; i < t.header.countB; ++i) {
            HeadTemplate record = ReadHeadTemplate(in);
            EngineCheck(knownHeadKind(record.kind), "head template of an unknown kind");
            for (std::size_t k = 1; k < kTemplateFeatureBytes; k += 2)
                EngineCheck(record.feature[k] < kCostClasses, "head template weight class outside the cost table");
            t.tableB[i] = record;
        }
        EngineCheck(!in.failed(), "head templates cut short");
    }
    return 0;
}

// Clearing the header along with the tables keeps its counts from describing freed memory.
void FreeTemplateTables(RecognitionContext& ctx) {
    ctx.templates.tableA.free();
    ctx.templates.tableB.free();
    ctx.templates.headerRead = false;
    ctx.templates.header = TemplateHeader{};
}

const char* TemplateHeaderStage(RecognitionContext& ctx, std::int32_t) {
    ReadTemplateHeader(ctx);
    return nullptr;
}

// A bad table A comes back as "error", whereas bad counts or a bad table B stop in the EngineCheck
// calls of LoadTemplateTables.
const char* TemplateTablesStage(RecognitionContext& ctx, std::int32_t) {
    LoadTemplateTables(ctx);
    return FillTemplateSizeTable(ctx) ? nullptr : "error";
}

}  // namespace recognition
