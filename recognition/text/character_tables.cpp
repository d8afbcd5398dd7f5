/*
 * Converts the character tables between records and their fixed-size byte layout, and checks a
 * loaded set for consistency. Each writer has a reader that takes the same fields in the same
 * order, so the two must be changed together. Groups and sub-groups share one pair of templates
 * and differ in vector length, marker and padding. WriteCharacterSection joins the record writers
 * into a whole block, and the model block is written separately. CheckCharacterTables examines
 * counts and ranges before the codes and classes inside the records.
 */
#include "recognition/text/character_tables.h"

#include <algorithm>

#include "recognition/text/character_codes.h"

namespace recognition {

namespace {

constexpr std::size_t kHeaderFields = 6 * 4;
// The 26 fields are five sizes, two arrays of three, two arrays of five and five trailing values;
// 112 - 104 leaves 8 reserved bytes.
constexpr std::size_t kStatsReserved = kCharacterStatsBytes - 26 * 4;
constexpr std::size_t kGroupReserved = kCharacterGroupBytes - (5 * 4 + 2 * kShapeThirdBytes);
constexpr std::size_t kSubGroupReserved = kCharacterSubGroupBytes - (5 * 4 + 2 * kShapeSecondBytes);
constexpr std::size_t kTemplateReserved = kCharacterTemplateBytes - (5 * 4 + 2 * kCharacterVectorBytes);
constexpr std::size_t kModelReserved = kCharacterModelBytes - (4 * 4 + 256);
constexpr std::size_t kModelTableSizes[3] = {27, 729, 19683};

// The differences above are unsigned, so fields that outgrow their record would wrap to a huge
// padding length. This assertion stops the build instead, and also when a vector length changes.
static_assert(kStatsReserved == 8 && kGroupReserved == 4 && kSubGroupReserved == 4 && kTemplateReserved == 32 &&
              kModelReserved == 244);

// The marker follows the feature bytes, so it also detects a wrong vector length: bytes read with
// another N put something else in its place.
template <std::size_t N>
void writeCluster(platform::ByteWriter& out, const CharacterCluster<N>& c, std::uint32_t marker, std::size_t reserved) {
    out.i32(c.first);
    out.i32(c.end);
    out.i32(c.threshold);
    out.i32(c.thresholdSlope);
    for (std::uint8_t b : c.feature) out.u8(b);
    out.u32(marker);
    out.zeros(reserved);
}

template <std::size_t N>
CharacterCluster<N> readCluster(platform::ByteReader& in, std::uint32_t marker, std::size_t reserved) {
    CharacterCluster<N> c;
    c.first = in.i32();
    c.end = in.i32();
    c.threshold = in.i32();
    c.thresholdSlope = in.i32();
    for (std::uint8_t& b : c.feature) b = in.u8();
    // The marker is tested before the padding is skipped, and the cluster is returned even on a
    // mismatch. The reader's state, not the record, tells the caller about the failure.
    if (in.u32() != marker) in.fail();
    in.skip(reserved);
    return c;
}

template <std::size_t N>
bool classesInTable(const std::array<std::uint8_t, N>& feature) {
    // Feature bytes come in pairs, value first and weight class second, so only the odd positions
    // are tested.
    for (std::size_t k = 1; k < N; k += 2)
        if (feature[k] >= kCostClasses) return false;
    return true;
}

// Children [first, end) of consecutive parents tile 0..count without gaps.
template <typename Parent>
bool tiles(const std::vector<Parent>& parents, std::size_t count) {
    // With a count of 5, the ranges [0,2), [2,2), [2,5) pass, so a parent without children is
    // allowed. The ranges [0,2), [3,5) fail because 3 is not the expected 2. Without parents only
    // a count of 0 passes.
    std::int64_t next = 0;
    for (const Parent& p : parents) {
        if (p.first != next || p.end < p.first) return false;
        next = p.end;
    }
    return next == static_cast<std::int64_t>(count);
}

}  // namespace

// Each count is widened to size_t before it is multiplied, which keeps the products out of 32-bit
// arithmetic where size_t is wider. One record of each kind gives 104 + 112 + 48 + 104 + 244 = 612
// bytes.
std::size_t CharacterSectionSize(const CharacterHeader& h) {
    return kCharacterHeaderBytes + std::size_t{h.statsCount} * kCharacterStatsBytes +
           std::size_t{h.groupCount} * kCharacterGroupBytes + std::size_t{h.subGroupCount} * kCharacterSubGroupBytes +
           std::size_t{h.templateCount} * kCharacterTemplateBytes;
}

void WriteCharacterHeader(platform::ByteWriter& out, const CharacterHeader& h) {
    out.u32(h.magic);
    out.u32(h.version);
    out.u32(h.statsCount);
    out.u32(h.groupCount);
    out.u32(h.subGroupCount);
    out.u32(h.templateCount);
    out.zeros(kCharacterHeaderBytes - kHeaderFields);
}

CharacterHeader ReadCharacterHeader(platform::ByteReader& in) {
    CharacterHeader h;
    h.magic = in.u32();
    h.version = in.u32();
    h.statsCount = in.u32();
    h.groupCount = in.u32();
    h.subGroupCount = in.u32();
    h.templateCount = in.u32();
    in.skip(kCharacterHeaderBytes - kHeaderFields);
    return h;
}

// The arrays are written one after another, all offsets before all spreads, not as pairs. The
// order has to match ReadCharacterStats, because this record has no marker that would reveal a
// shift.
void WriteCharacterStats(platform::ByteWriter& out, const CharacterStats& s) {
    out.i32(s.code);
    out.i32(s.sizeRatio);
    out.i32(s.sizeSpread);
    out.i32(s.widthRatio);
    out.i32(s.widthSpread);
    for (std::int32_t v : s.lineOffset) out.i32(v);
    for (std::int32_t v : s.lineSpread) out.i32(v);
    for (std::int32_t v : s.contextMean) out.i32(v);
    for (std::int32_t v : s.contextSpread) out.i32(v);
    out.i32(s.boldInk);
    out.i32(s.boldInkSpread);
    out.i32(s.regularInk);
    out.i32(s.regularInkSpread);
    out.i32(s.samples);
    out.zeros(kStatsReserved);
}

CharacterStats ReadCharacterStats(platform::ByteReader& in) {
    CharacterStats s;
    s.code = in.i32();
    s.sizeRatio = in.i32();
    s.sizeSpread = in.i32();
    s.widthRatio = in.i32();
    s.widthSpread = in.i32();
    for (std::int32_t& v : s.lineOffset) v = in.i32();
    for (std::int32_t& v : s.lineSpread) v = in.i32();
    for (std::int32_t& v : s.contextMean) v = in.i32();
    for (std::int32_t& v : s.contextSpread) v = in.i32();
    s.boldInk = in.i32();
    s.boldInkSpread = in.i32();
    s.regularInk = in.i32();
    s.regularInkSpread = in.i32();
    s.samples = in.i32();
    in.skip(kStatsReserved);
    return s;
}

void WriteCharacterGroup(platform::ByteWriter& out, const CharacterGroup& g) {
    writeCluster(out, g, kGroupMarker, kGroupReserved);
}

void WriteCharacterSubGroup(platform::ByteWriter& out, const CharacterSubGroup& g) {
    writeCluster(out, g, kSubGroupMarker, kSubGroupReserved);
}

// The vector length is given explicitly since it cannot be deduced from a reader. It also sets
// where the marker is expected.
CharacterGroup ReadCharacterGroup(platform::ByteReader& in) {
    return readCluster<kShapeThirdBytes>(in, kGroupMarker, kGroupReserved);
}

CharacterSubGroup ReadCharacterSubGroup(platform::ByteReader& in) {
    return readCluster<kShapeSecondBytes>(in, kSubGroupMarker, kSubGroupReserved);
}

void WriteCharacterTemplate(platform::ByteWriter& out, const CharacterTemplate& t) {
    out.i32(t.code);
    out.i32(t.bias);
    out.u32(t.styles);
    for (std::uint8_t b : t.feature) out.u8(b);
    // The marker stands between the feature bytes and the sample count, at offset 12 + 192 = 204,
    // not at the end of the fields.
    out.u32(kTemplateMarker);
    out.i32(t.samples);
    out.zeros(kTemplateReserved);
}

CharacterTemplate ReadCharacterTemplate(platform::ByteReader& in) {
    CharacterTemplate t;
    t.code = in.i32();
    t.bias = in.i32();
    t.styles = in.u32();
    for (std::uint8_t& b : t.feature) b = in.u8();
    if (in.u32() != kTemplateMarker) in.fail();
    t.samples = in.i32();
    in.skip(kTemplateReserved);
    return t;
}

void WriteCharacterModel(platform::ByteWriter& out, const CharacterModel& m) {
    out.u32(m.alphabet);
    for (std::uint32_t v : m.tableOffset) out.u32(v);
    for (std::uint8_t v : m.classOf) out.u8(v);
    out.zeros(kModelReserved);
}

CharacterModel ReadCharacterModel(platform::ByteReader& in) {
    CharacterModel m;
    m.alphabet = in.u32();
    for (std::uint32_t& v : m.tableOffset) v = in.u32();
    for (std::uint8_t& v : m.classOf) v = in.u8();
    // Reserved bytes are passed over without a look at their content, so a block with other values
    // there still loads.
    in.skip(kModelReserved);
    return m;
}

std::vector<std::uint8_t> WriteCharacterSection(const CharacterTableSet& set) {
    platform::ByteWriter out;
    CharacterHeader h = set.header;
    // The counts are taken from the vectors, not from set.header, so a set changed in memory still
    // gets a matching header. Magic and version are copied as they are.
    h.statsCount = static_cast<std::uint32_t>(set.stats.size());
    h.groupCount = static_cast<std::uint32_t>(set.groups.size());
    h.subGroupCount = static_cast<std::uint32_t>(set.subGroups.size());
    h.templateCount = static_cast<std::uint32_t>(set.templates.size());
    WriteCharacterHeader(out, h);
    for (const CharacterStats& s : set.stats) WriteCharacterStats(out, s);
    for (const CharacterGroup& g : set.groups) WriteCharacterGroup(out, g);
    for (const CharacterSubGroup& g : set.subGroups) WriteCharacterSubGroup(out, g);
    for (const CharacterTemplate& t : set.templates) WriteCharacterTemplate(out, t);
    return out.buffer();
}

std::vector<std::uint8_t> WriteCharacterModelBlock(const CharacterModel& model) {
    platform::ByteWriter out;
    WriteCharacterModel(out, model);
    return out.buffer();
}

// Returns the first problem found as a string literal, which the caller must not free. The order
// matters: header counts are confirmed before the ranges are compared with the vector sizes, and
// the statistics are read before the templates, whose codes must occur among them.
const char* CheckCharacterTables(const CharacterTableSet& set) {
    const CharacterHeader& h = set.header;
    if (h.magic != kCharacterHeaderMagic || h.version != kCharacterLayoutVersion) return "unknown character table layout";
    if (set.stats.size() != h.statsCount || set.groups.size() != h.groupCount ||
        set.subGroups.size() != h.subGroupCount || set.templates.size() != h.templateCount)
        return "character table counts differ from the header";
    // The code map holds statistics indexes in one byte; 255 is reserved for code 0.
    if (h.statsCount > 254) return "too many character statistics";
    if (!tiles(set.groups, set.subGroups.size()) || !tiles(set.subGroups, set.templates.size()))
        return "character groups do not tile their children";
    // Indexed by character code. The test for 1..255 comes before each access, so a negative or
    // large code cannot reach the array.
    std::array<bool, 256> seen{};
    for (const CharacterStats& s : set.stats) {
        if (s.code <= 0 || s.code > 255 || seen[static_cast<std::size_t>(s.code)]) return "bad character statistics code";
        seen[static_cast<std::size_t>(s.code)] = true;
        if (s.sizeSpread <= 0 || s.widthSpread <= 0 || s.boldInkSpread <= 0 || s.regularInkSpread <= 0)
            return "character spread not positive";
        for (std::int32_t k = 0; k < kReferenceLines; ++k)
            if (s.lineSpread[static_cast<std::size_t>(k)] <= 0) return "character spread not positive";
        for (std::int32_t k = 0; k < kContextMeasures; ++k)
            if (s.contextSpread[static_cast<std::size_t>(k)] <= 0) return "character spread not positive";
    }
    for (const CharacterGroup& g : set.groups)
        if (!classesInTable(g.feature)) return "group weight class outside the cost table";
    for (const CharacterSubGroup& g : set.subGroups)
        if (!classesInTable(g.feature)) return "sub-group weight class outside the cost table";
    for (const CharacterTemplate& t : set.templates) {
        if (t.code <= 0 || t.code > 255 || !seen[static_cast<std::size_t>(t.code)]) return "template of a character without statistics";
        if (!classesInTable(t.feature)) return "template weight class outside the cost table";
    }
    const CharacterModel& m = set.model;
    for (std::size_t k = 0; k < m.tableOffset.size(); ++k) {
        // The sum is formed in 64 bits so that an offset near the 32-bit limit cannot wrap to a
        // small end. The section has 21120 bytes, so the table of 19683 entries may start at 1437
        // at the latest, and none may start inside the 516-byte block. Packed directly behind it,
        // the tables start at 516, 543 and 1272 and end at 20955.
        const std::uint64_t end = std::uint64_t{m.tableOffset[k]} + kModelTableSizes[k];
        if (m.tableOffset[k] < kCharacterModelBytes || end > kCharacterModelSectionBytes) return "character model table outside its section";
    }
    // Classes run from 0 to 26, matching the table sizes 27, 27 * 27 and 27 * 27 * 27.
    for (std::uint8_t c : m.classOf)
        if (c >= kModelAlphabet) return "character model class outside the alphabet";
    return nullptr;
}

}  // namespace recognition
