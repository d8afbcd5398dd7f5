/*
 * Checks how CKvFileInfo turns paper and margin sizes into pixels, rescales them to another
 * resolution, and stores them in a 32-byte record. SetLogicPageInfo fills the members that the
 * other tests then rescale, write, read back or assign, and its result tells whether the layout
 * changed.
 */
#include "engine/model/kv_file_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

class FileInfoTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("PARTIVONA_DATA_DIR", ::testing::TempDir().c_str(), 1); }
};

// Sizes are in tenths of a millimetre. A length n becomes n * 96 / 254 pixels with the fraction
// dropped: 220 gives 83 and 250 gives 94.
constexpr POINT kA4Paper{1820, 2570};
constexpr RECT kMargins{220, 200, 220, 250};
constexpr POINT k96{96, 96};

TEST_F(FileInfoTest, ConvertsPaperAndMargins) {
    CKvFileInfo info;
    EXPECT_EQ(info.SetLogicPageInfo(kA4Paper, kMargins, 200, 100, 20, 16, k96), 1);
    EXPECT_EQ(info.leftMargin_, 83);
    EXPECT_EQ(info.rightMargin_, 83);
    EXPECT_EQ(info.topMargin_, 75);
    EXPECT_EQ(info.bottomMargin_, 94);
    // Each size is converted before subtracting: 1820 gives 687, less 83 and 83 is 521; 2570 gives
    // 971, less 75 and 94 is 802.
    EXPECT_EQ(info.usableWidth_, 521);
    EXPECT_EQ(info.usableHeight_, 802);
    EXPECT_EQ(info.firstLength_, 75);   // 200 at x
    EXPECT_EQ(info.secondLength_, 37);  // 100 at x
    EXPECT_EQ(info.blockDistance_, 20);
    EXPECT_EQ(info.staffDistance_, 16);
    EXPECT_EQ(info.SetLogicPageInfo(kA4Paper, kMargins, 200, 100, 20, 16, k96), 0);
    // The second layout length alone does not count as a change, but is stored.
    EXPECT_EQ(info.SetLogicPageInfo(kA4Paper, kMargins, 200, 300, 20, 16, k96), 0);
    EXPECT_EQ(info.secondLength_, 113);
    EXPECT_EQ(info.SetLogicPageInfo(kA4Paper, kMargins, 200, 300, 20, 18, k96), 1);
}

TEST_F(FileInfoTest, RescalesToANewResolution) {
    CKvFileInfo info;
    info.SetLogicPageInfo(kA4Paper, kMargins, 200, 100, 0, 0, k96);
    // x doubles and y triples. The stored pixels are scaled, not computed again from the paper:
    // 802 * 3 = 2406. firstLength_ follows y here, 75 * 3 = 225, although it was first converted
    // at x.
    info.UpdateLogicDoc(k96, POINT{192, 288});
    EXPECT_EQ(info.leftMargin_, 166);
    EXPECT_EQ(info.topMargin_, 150);  // top margin follows x
    EXPECT_EQ(info.bottomMargin_, 282);
    EXPECT_EQ(info.firstLength_, 225);
    EXPECT_EQ(info.usableWidth_, 1042);
    EXPECT_EQ(info.usableHeight_, 2406);
}

TEST_F(FileInfoTest, RecordRoundTripAndShortRead) {
    CKvFileInfo info;
    info.SetLogicPageInfo(kA4Paper, kMargins, 200, 100, 20, 16, k96);
    info.reserved_[0] = 7;
    info.reserved_[1] = 0xBEEF;
    platform::ByteWriter out;
    EXPECT_EQ(info.Write(out), 32);
    const std::vector<std::uint8_t> bytes = out.take();
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(bytes[0], 5);   // blocks per page
    EXPECT_EQ(bytes[4], 83);  // left margin
    EXPECT_EQ(bytes[24] | (bytes[25] << 8), 521);

    CKvFileInfo back;
    platform::ByteReader in(bytes);
    EXPECT_EQ(back.Read(in), 32);
    EXPECT_EQ(back.usableHeight_, 802);
    EXPECT_EQ(back.reserved_[1], 0xBEEF);
    EXPECT_EQ(back.staffDistance_, 16);

    CKvFileInfo untouched;
    // With 20 of 32 bytes the read is refused as a whole, leaving both the members and the stream
    // position untouched.
    platform::ByteReader shortIn(std::span<const std::uint8_t>(bytes).first(20));
    EXPECT_EQ(untouched.Read(shortIn), 0);
    EXPECT_EQ(untouched.blocksPerPage_, 5);
    EXPECT_EQ(untouched.leftMargin_, 0);
    EXPECT_EQ(shortIn.position(), 0u);
}

TEST_F(FileInfoTest, AssignmentSkipsReservedWordsAndDocument) {
    CKvFileInfo a;
    a.SetLogicPageInfo(kA4Paper, kMargins, 200, 100, 20, 16, k96);
    a.reserved_[0] = 9;
    a.savedOptions_.paperWidth_ = 999;
    a.savedDocValues_[0] = 12;
    // Any non-null address will do, as the test only compares the pointer.
    a.doc_ = reinterpret_cast<CKvDoc*>(&a);
    CKvFileInfo b;
    b = a;
    EXPECT_EQ(b.usableWidth_, 521);
    EXPECT_EQ(b.reserved_[0], 0);
    EXPECT_EQ(b.doc_, nullptr);
    EXPECT_EQ(b.savedOptions_.paperWidth_, 999);
    EXPECT_EQ(b.savedDocValues_[0], 12);
}

}  // namespace
