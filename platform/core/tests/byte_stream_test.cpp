/*
 * Tests the binary reader and writer, then the LOGFONTA record built on them. Most tests write
 * with ByteWriter and read the buffer back with ByteReader, checking selected raw bytes as well,
 * since a matching error on both sides would survive a round trip. Truncated buffers check the
 * failure rule: a read that does not fit gives zero or empty, consumes nothing, and leaves the
 * reader failed for later reads. The font tests concentrate on the 32-byte face name, which must
 * stay terminated without cutting a double-byte character in half.
 */
#include "platform/core/byte_stream.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/core/logfont.h"

namespace {

using namespace platform;

// Writes one field of each little-endian type and two fixed strings, 44 bytes in all. The tests
// read them back in this same order, so a change here must be mirrored there.
std::vector<std::uint8_t> sampleRecord() {
    ByteWriter w;
    w.u8(0xFE);
    w.i8(-2);
    w.u16(0xBEEF);
    w.i16(-12345);
    w.u32(0xDEADBEEF);
    w.i32(-123456789);
    w.u64(0x0123456789ABCDEFULL);
    w.f64(-1.25);
    w.f32(3.5f);
    // "abc" is padded to 6 bytes, while "truncated" below is cut to its first 4 with no
    // terminator.
    w.fixedString("abc", 6);
    w.fixedString("truncated", 4);
    return w.take();
}

TEST(ByteStream, EveryTypeRoundTripsLittleEndian) {
    const auto bytes = sampleRecord();
    ASSERT_EQ(bytes.size(), 1u + 1 + 2 + 2 + 4 + 4 + 8 + 8 + 4 + 6 + 4);
    // Offset 2 follows the u8 and the i8; 0xBEEF is stored low byte first.
    EXPECT_EQ(bytes[2], 0xEF);
    EXPECT_EQ(bytes[3], 0xBE);
    ByteReader r(bytes);
    EXPECT_EQ(r.u8(), 0xFE);
    EXPECT_EQ(r.i8(), -2);
    EXPECT_EQ(r.u16(), 0xBEEF);
    EXPECT_EQ(r.i16(), -12345);
    EXPECT_EQ(r.u32(), 0xDEADBEEFu);
    EXPECT_EQ(r.i32(), -123456789);
    EXPECT_EQ(r.u64(), 0x0123456789ABCDEFULL);
    EXPECT_EQ(r.f64(), -1.25);
    EXPECT_EQ(r.f32(), 3.5f);
    // fixedCString stops at the first NUL and so drops the padding; fixedString returns the full
    // width.
    EXPECT_EQ(r.fixedCString(6), "abc");
    EXPECT_EQ(r.fixedString(4), "trun");
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.atEnd());
}

TEST(ByteStream, ReadPastTheEndFailsAndStaysFailed) {
    const auto bytes = sampleRecord();
    // Tries all lengths from 0 to 43, one short of the whole record, so the cut falls inside and
    // between fields of every kind.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        ByteReader r(std::span<const std::uint8_t>(bytes).first(n));
        r.u8(); r.i8(); r.u16(); r.i16(); r.u32(); r.i32(); r.u64(); r.f64(); r.f32();
        r.fixedString(6);
        r.fixedString(4);
        EXPECT_TRUE(r.failed()) << "cut at " << n;
        EXPECT_LE(r.position(), n);
    }
    const std::uint8_t three[] = {1, 2, 3};
    ByteReader r(three, sizeof three);
    EXPECT_EQ(r.u32(), 0u);
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.remaining(), 3u);  // a failed read consumes nothing
    EXPECT_EQ(r.u8(), 0u);         // and the failure is sticky
    std::uint8_t dst[4] = {9, 9, 9, 9};
    EXPECT_FALSE(r.bytes(dst, 4));
    // A failed bytes() clears the destination, so the caller does not go on with the old 9s.
    EXPECT_EQ(dst[0], 0);
    EXPECT_TRUE(r.view(1).empty());
}

TEST(ByteStream, SkipSeekAndRemaining) {
    const std::uint8_t data[] = {1, 2, 3, 4, 5};
    ByteReader r(data, sizeof data);
    EXPECT_TRUE(r.skip(2));
    EXPECT_EQ(r.remaining(), 3u);
    EXPECT_EQ(r.u8(), 3);
    EXPECT_TRUE(r.seek(0));
    EXPECT_EQ(r.u8(), 1);
    // Seeking to the size itself is valid and means the end; 6 is the first offset refused.
    EXPECT_TRUE(r.seek(5));
    EXPECT_TRUE(r.atEnd());
    EXPECT_FALSE(r.seek(6));
    EXPECT_TRUE(r.failed());
    // A fresh reader is needed because the failure of r is sticky.
    ByteReader s(data, sizeof data);
    EXPECT_FALSE(s.skip(static_cast<std::size_t>(-1)));  // a huge count never wraps
}

TEST(ByteStream, WriterPatchesEarlierFields) {
    ByteWriter w;
    w.u32(0);  // length, known later
    w.u16(7);
    w.zeros(3);
    // The size is 4 + 2 + 3 = 9, so valid offsets run from 0 to 8.
    EXPECT_TRUE(w.patchU32(0, static_cast<std::uint32_t>(w.size())));
    EXPECT_TRUE(w.patchU16(4, 0x0102));
    EXPECT_TRUE(w.patchU8(8, 0xAA));
    // A patch must fit entirely: 4 bytes at 7 would end at 11, 2 bytes at 8 at 10, and 1 byte at 9
    // at 10, all beyond 9.
    EXPECT_FALSE(w.patchU32(7, 1));
    EXPECT_FALSE(w.patchU16(8, 1));
    EXPECT_FALSE(w.patchU8(9, 1));
    ByteReader r(w.buffer());
    EXPECT_EQ(r.u32(), 9u);
    EXPECT_EQ(r.u16(), 0x0102);
    // Steps over the zeros at offsets 6 and 7 to reach the patched byte at 8.
    r.skip(2);
    EXPECT_EQ(r.u8(), 0xAA);
}

TEST(ByteStream, BigEndianFieldsReadWriteAndPatch) {
    ByteWriter w;
    w.u32be(0);  // chunk length, known later
    w.u16be(0x0102);
    w.u32be(0xA1B2C3D4);
    w.u16be(0);
    EXPECT_EQ(w.buffer(), (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 2, 0xA1, 0xB2, 0xC3, 0xD4, 0, 0}));
    EXPECT_TRUE(w.patchU32be(0, 0x00000006));
    EXPECT_TRUE(w.patchU16be(10, 0x01E0));
    // The buffer holds 12 bytes; this patch and the next would both end at 13.
    EXPECT_FALSE(w.patchU32be(9, 1));
    EXPECT_FALSE(w.patchU16be(11, 1));
    // Offset plus width would wrap around to 1 here, so a bounds test written as a plain sum would
    // wrongly accept it.
    EXPECT_FALSE(w.patchU16be(static_cast<std::size_t>(-1), 1));
    ByteReader r(w.buffer());
    EXPECT_EQ(r.u32be(), 6u);
    EXPECT_EQ(r.u16be(), 0x0102);
    EXPECT_EQ(r.u32be(), 0xA1B2C3D4u);
    // 0x01E0 is 480, from the patch at offset 10.
    EXPECT_EQ(r.u16be(), 480);
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(r.u16be(), 0u);  // past the end: 0, failed, nothing consumed
    EXPECT_TRUE(r.failed());
    ByteReader cut(std::span<const std::uint8_t>(w.buffer()).first(3));
    EXPECT_EQ(cut.u32be(), 0u);
    EXPECT_EQ(cut.remaining(), 3u);
}

TEST(LogFont, SixtyByteRecordRoundTrips) {
    LOGFONTA f;
    f.lfHeight = -16;
    f.lfWidth = 0;
    f.lfEscapement = 900;
    f.lfOrientation = 900;
    f.lfWeight = FW_BOLD;
    f.lfItalic = 1;
    f.lfCharSet = SHIFTJIS_CHARSET;
    f.lfPitchAndFamily = 0x31;
    f.setFaceName("\x82\x6c\x82\x72 \x96\xbe\x92\xa9");  // a CP932 face name
    ByteWriter w;
    writeLogFont(w, f);
    ASSERT_EQ(w.size(), kLogFontBytes);
    EXPECT_EQ(w.buffer()[0], 0xF0);  // -16 little-endian
    EXPECT_EQ(w.buffer()[20], 1);    // lfItalic follows the five i32
    ByteReader r(w.buffer());
    const auto back = readLogFont(r);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, f);
    EXPECT_EQ(back->faceName(), f.faceName());
    // One byte short of the record, so reading must give nullopt instead of a partly filled font.
    ByteReader cut(std::span<const std::uint8_t>(w.buffer()).first(59));
    EXPECT_FALSE(readLogFont(cut));
}

// A stored face of all 32 bytes has no terminator; readers of the name must never run past the field.
TEST(LogFont, UnterminatedFaceIsTerminatedOnRead) {
    const struct {
        const char* name;
        std::string face;  // the 32 stored bytes
        std::string expected;
    } cases[] = {
        {"single-byte", std::string(32, 'x'), std::string(31, 'x')},
        {"double-byte across byte 31", std::string(30, 'x') + "\x82\xa0", std::string(30, 'x')},
    };
    for (const auto& c : cases) {
        ByteWriter w;
        writeLogFont(w, LOGFONTA{});
        auto bytes = w.take();
        // The face field is the last 32 of the 60 bytes and starts at offset 28. It is overwritten
        // in the raw bytes because setFaceName would cut the name.
        std::copy(c.face.begin(), c.face.end(), bytes.begin() + (kLogFontBytes - LF_FACESIZE));
        ByteReader r(bytes);
        const auto f = readLogFont(r);
        ASSERT_TRUE(f) << c.name;
        EXPECT_EQ(f->faceName(), c.expected) << c.name;
        // Looks at the raw field itself, since code using lfFaceName directly depends on a NUL
        // within its 32 bytes.
        EXPECT_NE(std::memchr(f->lfFaceName, 0, LF_FACESIZE), nullptr) << c.name;
    }
}

TEST(LogFont, FaceNameIsCutWithoutSplittingACharacter) {
    LOGFONTA f;
    std::string name(30, 'a');
    name += "\x82\xa0";  // a double-byte character across byte 31
    f.setFaceName(name);
    // Setting a name follows the same rule as reading one: the half character at byte 30 is
    // dropped.
    EXPECT_EQ(f.faceName(), std::string(30, 'a'));
    EXPECT_EQ(f.lfFaceName[31], '\0');
}

}  // namespace
