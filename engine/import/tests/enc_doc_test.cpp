/*
 * Checks the parts of the ENC document model that need no file: objects are built in memory,
 * fields are set by hand, and results are compared with fixed values. Pure helpers run from tables
 * of inputs and expected results, with the inputs streamed into the failure message. Lookups that
 * climb from a symbol through its measure to the document get that parent chain first, and one
 * case goes without it. Bad positions are pinned in two styles: index lookups throw
 * InvalidArgument, while symbol data reads return nullopt and data writes return false.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/import/enc_doc.h"
#include "engine/model/engine_error.h"

namespace {

// The magic is a case-sensitive prefix: trailing bytes are ignored, while a short, empty or
// shifted input gives -1 rather than an error.
TEST(EncDoc, ByteOrderFromTheMagic) {
    struct Case {
        std::string bytes;
        int expected;
    };
    const std::vector<Case> cases = {
        {"SCO5", 1}, {"SCOW", 0}, {"SCO5rest", 1}, {"SCOWrest", 0},
        {"sco5", -1}, {"SCO", -1}, {"", -1}, {"XSCOW", -1},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(CEncDoc::byteOrderFromMagic(bytes), c.expected) << c.bytes;
    }
    CEncDoc doc;
    EXPECT_EQ(doc.m_bSwapBytes, 0);
    EXPECT_EQ(doc.m_Title, ENC_TITLE{});
    EXPECT_EQ(doc.m_byColor, (std::array<std::uint8_t, 174>{}));
    EXPECT_TRUE(doc.m_pPrecData.empty());
}

TEST(EncSymbol, ChordSuffixes) {
    struct Case {
        std::uint8_t typeVoice;
        std::uint8_t byKind;
        int result;
        std::string suffix;  // s starts as "keep"
    };
    // The high nibble of byType_Voice selects the behaviour, so 0x72 acts like 0x70. Kinds 64 and
    // 255 return 0, but the type nibbles 0 and 8 return 1 and still leave the string alone, so a
    // result of 1 does not prove that a suffix was written.
    const Case cases[] = {
        {0x70, 0, 1, ""},        {0x70, 1, 1, "m"},          {0x70, 24, 1, "7"},   {0x72, 29, 1, "7(b5,b9)"},
        {0x70, 46, 1, "sus2,sus4"}, {0x70, 63, 1, "m13"},    {0x70, 64, 0, "keep"}, {0x70, 255, 0, "keep"},
        {0x10, 24, 1, "7"},      {0x0F, 24, 1, "keep"},      {0x80, 24, 1, "keep"},
    };
    for (const Case& c : cases) {
        CEncSymbol symbol;
        symbol.byType_Voice = c.typeVoice;
        symbol.byKind = c.byKind;
        std::string s = "keep";
        EXPECT_EQ(symbol.GetSufix(s), c.result) << int{c.typeVoice} << " " << int{c.byKind};
        EXPECT_EQ(s, c.suffix) << int{c.typeVoice} << " " << int{c.byKind};
    }
}

TEST(EncMeas, AbsoluteToMeasureX) {
    struct Case {
        std::uint16_t lineRoot;
        std::uint16_t distance;
        std::uint8_t pakArea;
        short x;
        short expected;
    };
    // The result is x * 256 / width, where width is byLineRoot if nonzero and otherwise
    // wMeasDistance - byPakArea. For 420 and 20 the width is 400, so 200 gives 200 * 256 / 400 =
    // 128.
    const Case cases[] = {
        {0, 420, 20, 200, 128},     // width 400
        {0, 420, 20, -200, -128},
        {0, 420, 20, 1, 1},         // 0.64 rounds to 1
        {0, 420, 20, 0, 0},
        {0, 120, 20, 50, 128},      // width 100
        {512, 420, 20, 200, 100},   // byLineRoot wins
        {512, 0, 0, 3, 2},          // 1.5 rounds away from zero
        {0, 20, 20, 100, -1},       // width 0: MulDiv's -1
        {0, 10, 20, 10, -256},      // width -10
    };
    for (const Case& c : cases) {
        CEncMeas meas;
        meas.m_Meas.byLineRoot = c.lineRoot;
        meas.m_Meas.wMeasDistance = c.distance;
        meas.m_Meas.byPakArea = c.pakArea;
        EXPECT_EQ(meas.AbsXToMeasX(c.x), c.expected) << c.lineRoot << " " << c.distance << " " << c.x;
    }
}

TEST(EncDoc, IndexesOutsideThrow) {
    CEncDoc doc;
    doc.m_arrPage.push_back(std::make_unique<CEncPage>(&doc));
    auto system = std::make_unique<CEncSystem>(&doc);
    system->m_arrStaff.push_back(std::make_unique<CEncStaff>(system.get()));
    // Taken before the move below: moving the unique_ptr changes the owner but not the object's
    // address, so the reference stays valid while doc lives.
    CEncSystem& s = *system;
    doc.m_arrPage[0]->m_arrSystem.push_back(std::move(system));

    EXPECT_EQ(doc.GetPage(0), doc.m_arrPage[0].get());
    EXPECT_THROW(doc.GetPage(-1), quorbel::InvalidArgument);
    EXPECT_THROW(doc.GetPage(1), quorbel::InvalidArgument);
    EXPECT_EQ(s.GetStaff(0), s.m_arrStaff[0].get());
    EXPECT_THROW(s.GetStaff(-1), quorbel::InvalidArgument);
    EXPECT_THROW(s.GetStaff(1), quorbel::InvalidArgument);
}

TEST(EncSymbol, GlobalStaffIndex) {
    // Tracks of one and two staves: global staves 0 | 1, 2.
    CEncDoc doc;
    for (const std::uint8_t staves : {std::uint8_t{1}, std::uint8_t{2}}) {
        doc.m_arrTrack.push_back(std::make_unique<CEncTrack>(&doc));
        doc.m_arrTrack.back()->m_Track.byStaffNum = staves;
    }
    doc.m_arrTrack[0]->m_wStaffIndex = {0, 0, 0, 0};
    // Slot 2 holds 0, so the expected 1 for 0x81 shows that the fallback takes slot 0 of the track
    // instead of reading the slot past its staff count.
    doc.m_arrTrack[1]->m_wStaffIndex = {1, 2, 0, 0};
    CEncMeas meas(&doc);
    struct Case {
        std::uint8_t byStaff;
        int expected;
    };
    const Case cases[] = {
        {0x00, 0}, {0x01, 1}, {0x41, 2},
        {0x81, 1},  // staff 2 of a two-staff track: the track's first staff
        {0xC1, 1}, {0x40, 0},
    };
    for (const Case& c : cases) {
        CEncSymbol symbol(&meas);
        symbol.byStaff = c.byStaff;
        EXPECT_EQ(symbol.WhichStaff(), c.byStaff);
        EXPECT_EQ(symbol.GetStaffIndex(), c.expected) << int{c.byStaff};
    }
    CEncSymbol outside(&meas);
    outside.byStaff = 0x42;  // track 2 of 2
    EXPECT_THROW(outside.GetStaffIndex(), quorbel::InvalidArgument);
    // With no parent measure there is no track table to search, so even the default byStaff must
    // throw.
    CEncSymbol orphan;
    EXPECT_THROW(orphan.GetStaffIndex(), quorbel::InvalidArgument);
}

TEST(EncSymbol, BoundedDataAccess) {
    CEncSymbol symbol;
    symbol.byType_Voice = 0x9C;
    EXPECT_EQ(symbol.WhatIsSymbol(), 9);
    EXPECT_EQ(symbol.WhatIsVoice(), 12);
    // Multi-byte values are read low byte first and need no alignment: offset 1 covers 0x12, 0xFE
    // and gives 0xFE12.
    symbol.m_pData = {0x34, 0x12, 0xFE, 0x78, 0x56, 0x34, 0x12};
    symbol.m_nDataLen = 7;

    EXPECT_EQ(symbol.dataU16(0), 0x1234);
    EXPECT_EQ(symbol.dataI8(2), -2);
    EXPECT_EQ(symbol.dataU8(2), 0xFE);
    EXPECT_EQ(symbol.dataI16(1), static_cast<std::int16_t>(0xFE12));
    EXPECT_EQ(symbol.dataU32(3), 0x12345678u);
    EXPECT_EQ(symbol.dataU16(5), 0x1234);
    EXPECT_EQ(symbol.dataU16(6), std::nullopt);
    EXPECT_EQ(symbol.dataU32(4), std::nullopt);
    EXPECT_EQ(symbol.dataU8(7), std::nullopt);
    // Offsets near SIZE_MAX catch a bounds check that wraps: SIZE_MAX + 2 is 1, which would look
    // as if it fitted in seven bytes.
    EXPECT_EQ(symbol.dataI16(SIZE_MAX), std::nullopt);
    EXPECT_EQ(symbol.dataU32(SIZE_MAX - 1), std::nullopt);
    EXPECT_EQ(symbol.dataFrom(5).size(), 2u);
    EXPECT_TRUE(symbol.dataFrom(7).empty());

    EXPECT_TRUE(symbol.setDataU16(5, 0xBEEF));
    EXPECT_EQ(symbol.dataU16(5), 0xBEEF);
    EXPECT_FALSE(symbol.setDataU16(6, 1));
    EXPECT_FALSE(symbol.setDataU16(SIZE_MAX, 1));
    // A refused write must not grow the buffer to make room.
    EXPECT_EQ(symbol.m_pData.size(), 7u);
}

TEST(EncDoc, ColourEntries) {
    EXPECT_EQ(EncColorToRGB(0xFF123456u), 0x123456u);
    EXPECT_EQ(EncColorToRGB(0x00ABCDEFu), 0xABCDEFu);
}

TEST(EncDoc, DumpsOneLinePerField) {
    ENC_STAFF staff;
    staff.wY = 300;
    staff.bySongPos = {-1, 2, 0, 0, 0, 0, 0, 0};
    std::string s;
    quorbel::enc::dumpRecord(staff, s);
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 16);
    EXPECT_NE(s.find("wY: 300\n"), std::string::npos);
    EXPECT_NE(s.find("bySongPos: -1 2 0 0 0 0 0 0\n"), std::string::npos);

    ENC_TRACK track;
    // The dump stops at the first zero, so 'z' must not appear. The quote and the control byte are
    // escaped, while 0x83 0x73 passes through raw.
    track.szName = {'a', '"', 0x01, 0x83, 0x73, 0, 'z'};
    s.clear();
    quorbel::enc::dumpRecord(track, s);
    EXPECT_NE(s.find("szName: \"a\\x22\\x01\x83\x73\"\n"), std::string::npos) << s;
}

}  // namespace
