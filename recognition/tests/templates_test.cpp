/*
 * Checks that the template tables come out of the pattern buffer as they were written, that
 * impossible counts or records end in RecognitionFailure, and that the buffer made by the build
 * holds the templates the later stages need. Most tests lay out a buffer in memory, hand it to a
 * new context through PatternBuffer and then load; bufferWith() and sampleTemplate() supply the
 * bytes and the records.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "recognition/frame/pattern_data.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/heads/templates.h"
#include "recognition/tests/pattern_file.h"

namespace recognition::testing {
namespace {

// A pattern buffer whose section 2 holds the given header and table-B records, scrambled as stored.
std::vector<std::uint8_t> bufferWith(const TemplateHeader& header, const std::vector<HeadTemplate>& records,
                                     std::size_t tableABytes = 0) {
    // The header's counts decide where table B is looked for, so tableABytes has to agree with
    // countA in tests that expect a successful load. Table A itself is all zeros.
    platform::ByteWriter out;
    WriteTemplateHeader(out, header);
    out.zeros(tableABytes);
    for (const HeadTemplate& r : records) WriteHeadTemplate(out, r);
    std::vector<std::uint8_t> section = out.take();
    // Padding comes before scrambling, so the unused tail of the section is scrambled along with
    // the records.
    section.resize(kTemplateSectionBytes, 0);
    ScrambleSectionBytes(section, 0);
    std::vector<std::uint8_t> buffer(kPatternBufferBytes, 0);
    std::copy(section.begin(), section.end(), buffer.begin() + static_cast<std::ptrdiff_t>(kTemplateSectionStart[2]));
    return buffer;
}

HeadTemplate sampleTemplate(std::int32_t kind, std::uint8_t seed) {
    HeadTemplate t;
    for (std::size_t i = 0; i < kTemplateFeatureBytes; i += 2) {
        t.feature[i] = static_cast<std::uint8_t>(seed + i);
        // The odd bytes hold a weight class and have to stay below kCostClasses for the record to
        // load; the even bytes may take any value.
        t.feature[i + 1] = static_cast<std::uint8_t>((seed + i) % kCostClasses);
    }
    t.kind = kind;
    // Seeds 1 to 4 give flags 1, 2, 0, 1, widths 41 to 44 and sample counts 101 to 104, so swapped
    // records or fields show up in the comparison.
    t.flag = seed % 3;
    t.widthBins = 40 + seed;
    t.samples = 100 + seed;
    return t;
}

TEST(TemplateTables, RecordsRoundTripThroughTheScrambledSection) {
    const std::vector<HeadTemplate> records = {sampleTemplate(kHeadFilled, 1), sampleTemplate(kHeadOpen, 2),
                                               sampleTemplate(kHeadWhole, 3), sampleTemplate(kHeadSmall, 4)};
    // Version 1, two table-A records and four table-B records; the space for table A matches the
    // count of two.
    const auto buffer = bufferWith({1, 2, 0, 4}, records, 2 * kTemplateRecordABytes);
    RecognitionContext ctx;
    ctx.PatternBuffer = buffer;
    EXPECT_EQ(LoadTemplateTables(ctx), 0);
    EXPECT_EQ(ctx.templates.header.version, 1u);
    EXPECT_EQ(ctx.templates.header.countA, 2u);
    EXPECT_EQ(ctx.templates.header.countB, 4u);
    ASSERT_EQ(ctx.templates.tableA.size(), 2 * kTemplateRecordABytes);
    // Table A was scrambled in the buffer, so reading zeros here shows that it was unscrambled
    // too.
    for (std::uint8_t b : ctx.templates.tableA) ASSERT_EQ(b, 0);
    ASSERT_EQ(ctx.templates.tableB.size(), 4u);
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(ctx.templates.tableB[i].feature, records[i].feature);
        EXPECT_EQ(ctx.templates.tableB[i].kind, records[i].kind);
        EXPECT_EQ(ctx.templates.tableB[i].flag, records[i].flag);
        EXPECT_EQ(ctx.templates.tableB[i].widthBins, records[i].widthBins);
        EXPECT_EQ(ctx.templates.tableB[i].samples, records[i].samples);
    }
    // The tables stay allocated; a second load reads them again in place.
    EXPECT_EQ(LoadTemplateTables(ctx), 0);
    FreeTemplateTables(ctx);
    EXPECT_FALSE(ctx.templates.tableB.allocated());
}

TEST(TemplateTables, ReadTemplateBlockUnscramblesByPositionAndAdvances) {
    std::vector<std::uint8_t> buffer(kPatternBufferBytes, 0);
    // Byte i of section 3 unscrambles to i itself, and 200 values fit a byte without wrapping.
    for (std::size_t i = 0; i < 200; ++i) buffer[kTemplateSectionStart[3] + i] = static_cast<std::uint8_t>(i ^ kPatternKeyTable[i % 64]);
    RecognitionContext ctx;
    ctx.PatternBuffer = buffer;
    // Starting past the 64-byte key shows that the key follows the position in the section and not
    // the start of the block: byte 70 uses key entry 70 % 64 = 6. Three items of ten bytes then
    // move the position to 100.
    std::size_t position = 70;
    std::uint8_t out[30];
    EXPECT_EQ(ReadTemplateBlock(ctx, 3, position, out, 3, 10), 30u);
    EXPECT_EQ(position, 100u);
    for (std::size_t i = 0; i < 30; ++i) EXPECT_EQ(out[i], 70 + i);
}

TEST(TemplateTables, HostileDataIsAnInternalFailure) {
    struct Case {
        const char* name;
        TemplateHeader header;
        std::vector<HeadTemplate> records;
    };
    HeadTemplate badKind = sampleTemplate(3, 0);
    HeadTemplate badClass = sampleTemplate(kHeadFilled, 0);
    // Byte 1 is the weight class of the first pair; the rest of the record stays valid, so the
    // class alone causes the failure.
    badClass.feature[1] = 40;
    // The first three cases need no records, since the counts alone do not fit the section. In the
    // first two, count times record size passes 32 bits, so a product cut to 32 bits could look
    // small enough.
    const Case cases[] = {
        {"table B beyond the section", {1, 0, 0, 0x7fffffff}, {}},
        {"table A beyond the section", {1, 0xffffffff, 0, 1}, {}},
        {"both tables together too large", {1, 100, 0, 100}, {}},
        {"kind 3", {1, 0, 0, 1}, {badKind}},
        {"weight class 40", {1, 0, 0, 1}, {badClass}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto buffer = bufferWith(c.header, c.records);
        // Each case gets its own context, so no table from an earlier load can affect it.
        RecognitionContext ctx;
        ctx.PatternBuffer = buffer;
        EXPECT_THROW(LoadTemplateTables(ctx), RecognitionFailure);
    }
    RecognitionContext ctx;
    std::size_t position = 0;
    std::uint8_t out[16];
    EXPECT_THROW(ReadTemplateBlock(ctx, 2, position, out, 1, 16), RecognitionFailure);  // no pattern data
    // Ends eight bytes into section 2, which is too short for the header.
    const std::vector<std::uint8_t> shortData(kTemplateSectionStart[2] + 8, 0);
    ctx.PatternBuffer = shortData;
    EXPECT_THROW(ReadTemplateHeader(ctx), RecognitionFailure);
    ctx.PatternBuffer = {};
    // Reset so that this failure comes from the empty buffer and not from a position left by the
    // earlier read.
    position = 0;
    EXPECT_THROW(ReadTemplateBlock(ctx, 5, position, out, 1, 1), RecognitionFailure);
}

// Random pattern data either loads or ends the page; it never reads outside the buffer.
TEST(TemplateTables, RandomPatternDataFailsCleanly) {
    // The fixed seed makes the 20 rounds use the same bytes on every run.
    std::mt19937 rnd(11);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::uint8_t> buffer(kPatternBufferBytes);
        for (std::uint8_t& b : buffer) b = static_cast<std::uint8_t>(rnd());
        if (round % 2 == 0) {  // small counts, so that the records themselves are read
            platform::ByteWriter header;
            // Round 18, for example, asks for 18 table-A and 54 table-B records, whose bytes are
            // random; round 0 asks for none. Odd rounds keep a random header.
            WriteTemplateHeader(header, {1, static_cast<std::uint32_t>(round), 0, static_cast<std::uint32_t>(round * 3)});
            std::vector<std::uint8_t> bytes = header.take();
            ScrambleSectionBytes(bytes, 0);
            std::copy(bytes.begin(), bytes.end(), buffer.begin() + static_cast<std::ptrdiff_t>(kTemplateSectionStart[2]));
        }
        RecognitionContext ctx;
        ctx.PatternBuffer = buffer;
        // Loading and RecognitionFailure are both accepted. Any other exception, or a crash, fails
        // the test.
        try {
            LoadTemplateTables(ctx);
        } catch (const RecognitionFailure&) {
        }
        // The new length is below the full size, so the buffer may end before section 2, inside
        // its header or among its records.
        buffer.resize(static_cast<std::size_t>(rnd() % kPatternBufferBytes));
        RecognitionContext shortCtx;
        shortCtx.PatternBuffer = buffer;
        try {
            LoadTemplateTables(shortCtx);
        } catch (const RecognitionFailure&) {
        }
    }
}

// The buffer the build generates loads and holds head templates of every kind.
TEST(TemplateTables, GeneratedPatternDataLoads) {
    const auto pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    RecognitionContext ctx;
    ctx.PatternBuffer = pattern;
    EXPECT_EQ(LoadTemplateTables(ctx), 0);
    EXPECT_EQ(ctx.templates.header.version, 1u);
    std::set<std::int32_t> kinds;
    for (const HeadTemplate& t : ctx.templates.tableB) {
        kinds.insert(t.kind);
        EXPECT_EQ(t.flag, 0);
        EXPECT_GT(t.samples, 0);
    }
    // Comparing whole sets demands all four kinds and also rules out a fifth.
    EXPECT_EQ(kinds, (std::set<std::int32_t>{kHeadFilled, kHeadOpen, kHeadWhole, kHeadSmall}));
    // Table A passes the step-0 check and has templates of every code the later stages give a role, within
    // the room table B leaves in section 2.
    EXPECT_TRUE(FillTemplateSizeTable(ctx));
    EXPECT_LE(kTemplateHeaderBytes + ctx.templates.header.countA * kTemplateRecordABytes +
                  ctx.templates.header.countB * kTemplateRecordBBytes,
              kTemplateSectionBytes);
    // Several templates may share a code, so the set records presence only; codes outside the list
    // below are allowed.
    std::set<std::int32_t> codes;
    for (std::int32_t i = 0; i < OtherSymbolTemplateCount(ctx); ++i) codes.insert(OtherSymbolTemplateAt(ctx, i).code);
    for (std::int32_t code : {41, 43, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 73, 74, 81, 82, 109,
                              118, 300, 301, 302, 303, 304, 305, 306, 307, 402, 403, 404, 405, 406, 407, 408, 409, 412,
                              416, 490, 491, 2001, 2002, 2003})
        EXPECT_EQ(codes.count(code), 1u) << code;
    // Section 0 opens with the character tables' header: "TCHR", then the layout version.
    std::uint8_t header[kPatternHeaderBytes];
    std::size_t position = 0;
    // Section 0 goes through the same block reader as the template section, so its header also
    // arrives unscrambled.
    ReadTemplateBlock(ctx, 0, position, header, 1, sizeof header);
    EXPECT_EQ(std::string(header, header + 4), "TCHR");
    EXPECT_EQ(header[4], 1);
}

}  // namespace
}  // namespace recognition::testing
