/*
 * Checks how CKvCtrlTool writes its options to a byte stream and reads them back. The stream is a
 * two-byte length, a 1144-byte record and three extra blocks, and the file version passed to Read
 * decides which of those blocks are used. Typically a test fills a tool with changedTool, turns it
 * into bytes with written, reads them, whole or cut short, into a second tool and compares the two
 * with expectSavedEqual or field by field. Some options are static members shared by all tools, so
 * the fixture resets them before and after each test.
 */
#include "engine/model/kv_ctrl_tool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/core/codepage.h"

namespace {

class CtrlToolTest : public ::testing::Test {
protected:
    // The directory variable is set before the reset, so that whatever the reset or a later
    // constructor takes from the environment already points at the temporary directory. The final
    // 1 makes setenv replace a value inherited from the shell.
    void SetUp() override {
        ::setenv("PARTIVONA_DATA_DIR", ::testing::TempDir().c_str(), 1);
        CKvCtrlTool::ResetApplicationOptions();
    }
    // Static options outlive the tools, so a test that changes them would otherwise hand its
    // values on to whatever runs next in the same process.
    void TearDown() override { CKvCtrlTool::ResetApplicationOptions(); }

    // Returns the whole stream, although the result of Write counts just the length word and the
    // record: 2 + 1144 = 1146, while the vector holds 1391 bytes. The check is an EXPECT because
    // the ASSERT macros return without a value and do not compile in a function that returns one.
    static std::vector<std::uint8_t> written(CKvCtrlTool& tool) {
        platform::ByteWriter out;
        EXPECT_EQ(tool.Write(out), 1146);
        return out.take();
    }
};

// A tool whose saved members all differ from the defaults.
CKvCtrlTool changedTool() {
    CKvCtrlTool t;
    // Height and face name both carry the font index, so a font stored in another font's place
    // shows up as a mismatch.
    for (int f = 0; f < CKvCtrlTool::kFontCount; ++f) {
        t.fonts_[f].lfHeight = 20 + f;
        t.fonts_[f].setFaceName("Face" + std::to_string(f));
    }
    // Multiples of 0x010203 give each colour three different bytes, up to 0x09121B for the last
    // one, so swapped bytes or entries are noticed.
    for (int i = 0; i < 9; ++i) t.voiceColors_[i] = 0x010203u * static_cast<COLORREF>(i + 1);
    t.backgroundColor_ = 0x00ABCDEF;
    std::strcpy(t.text_, "a text");
    for (int i = 0; i < 14; ++i) t.values14_[i] = 1000u + static_cast<std::uint32_t>(i);
    for (int i = 0; i < 16; ++i) t.palette_[i] = static_cast<COLORREF>(i * 7);
    // The values run from 2 to 29 and so stay inside the limits that loading puts on the tie shape
    // entries, such as 1 to 48 for the third. Larger numbers would be clamped and break the round
    // trip. The -7 below covers a negative entry.
    for (int k = 0; k < 28; ++k) t.proportions_[k] = static_cast<std::int16_t>(k + 2);
    t.proportions_[CKvCtrlTool::kTieShapeFirst + 1] = -7;
    for (int k = 0; k < 10; ++k) t.slotProportions_[k] = static_cast<std::uint16_t>(30 + k);
    t.measureWordOption_ = 1;
    t.paperWidth_ = 2100;
    t.paperHeight_ = 2970;
    t.margins_[0] = 111;
    t.resolutionX_ = 300;
    t.resolutionY_ = 600;
    t.stemDirections_[3] = 2;
    // The array is unsigned, so this is held as 0xFFFFFFFD. It comes back equal only if the sign
    // survives the stored form.
    t.fourValues_[1] = static_cast<std::uint32_t>(-3);
    t.fourValues_[2] = 9;
    t.defaultVelocity_ = 90;
    t.dynamicVelocities_[0] = 1;
    t.sevenBytes_[1] = 16;
    t.twoBytes_[0] = 5;
    t.displayValues_[1] = 3;
    t.slotWord_ = 8;
    return t;
}

// Leaves out members that rightly differ after loading: fourBytes_ and byteBeforeVelocity_, which
// come back as 0, and readFromFile_, which tells a loaded tool from a new one. Static options are
// left out too, since two objects cannot differ in them. EXPECT checks carry on after a mismatch,
// so one run reports every compared member that differs.
void expectSavedEqual(const CKvCtrlTool& a, const CKvCtrlTool& b) {
    for (int f = 0; f < CKvCtrlTool::kFontCount; ++f) EXPECT_EQ(a.fonts_[f], b.fonts_[f]) << "font " << f;
    EXPECT_EQ(0, std::memcmp(a.voiceColors_, b.voiceColors_, sizeof a.voiceColors_));
    EXPECT_EQ(a.backgroundColor_, b.backgroundColor_);
    EXPECT_STREQ(a.text_, b.text_);
    EXPECT_EQ(0, std::memcmp(a.values14_, b.values14_, sizeof a.values14_));
    EXPECT_EQ(0, std::memcmp(a.palette_, b.palette_, sizeof a.palette_));
    EXPECT_EQ(0, std::memcmp(a.proportions_, b.proportions_, sizeof a.proportions_));
    EXPECT_EQ(0, std::memcmp(a.slotProportions_, b.slotProportions_, sizeof a.slotProportions_));
    EXPECT_EQ(a.measureWordOption_, b.measureWordOption_);
    EXPECT_EQ(a.paperWidth_, b.paperWidth_);
    EXPECT_EQ(a.paperHeight_, b.paperHeight_);
    EXPECT_EQ(0, std::memcmp(a.margins_, b.margins_, sizeof a.margins_));
    EXPECT_EQ(a.resolutionX_, b.resolutionX_);
    EXPECT_EQ(a.resolutionY_, b.resolutionY_);
    EXPECT_EQ(0, std::memcmp(a.stemDirections_, b.stemDirections_, sizeof a.stemDirections_));
    EXPECT_EQ(0, std::memcmp(a.fourValues_, b.fourValues_, sizeof a.fourValues_));
    EXPECT_EQ(a.defaultVelocity_, b.defaultVelocity_);
    EXPECT_EQ(0, std::memcmp(a.dynamicVelocities_, b.dynamicVelocities_, sizeof a.dynamicVelocities_));
    EXPECT_EQ(0, std::memcmp(a.sevenBytes_, b.sevenBytes_, sizeof a.sevenBytes_));
    EXPECT_EQ(0, std::memcmp(a.twoBytes_, b.twoBytes_, sizeof a.twoBytes_));
    EXPECT_EQ(a.displayValues_[1], b.displayValues_[1]);
    EXPECT_EQ(a.slotWord_, b.slotWord_);
}

TEST_F(CtrlToolTest, FreshRecordIs1391BytesAndReadsBackEqual) {
    CKvCtrlTool fresh;
    const std::vector<std::uint8_t> bytes = written(fresh);
    // The terms are the length word, the record and the blocks A (164), B (77) and C (4). The
    // stored length covers the record alone: 1144 is 0x0478, written low byte first as 0x78, 0x04.
    ASSERT_EQ(bytes.size(), 2u + 1144 + 164 + 77 + 4);
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), 1144);

    CKvCtrlTool back;
    // Upsets one member first, so that the comparison below shows Read at work and not merely that
    // two new tools are alike.
    back.paperWidth_ = 1;
    platform::ByteReader in(bytes);
    EXPECT_EQ(back.Read(in, 8246), 1144);
    EXPECT_TRUE(in.atEnd());
    expectSavedEqual(fresh, back);
}

TEST_F(CtrlToolTest, ChangedRecordRoundTrips) {
    CKvCtrlTool changed = changedTool();
    CKvCtrlTool::m_bShowRhythm = 0;
    CKvCtrlTool::m_bShowChordSymbol = 0;
    const std::vector<std::uint8_t> bytes = written(changed);
    // The two switches are static. Without this reset the zeros checked at the end could simply be
    // the ones set above, not values taken from the record.
    CKvCtrlTool::ResetApplicationOptions();

    CKvCtrlTool back;
    platform::ByteReader in(bytes);
    ASSERT_EQ(back.Read(in, 8246), 1144);
    // Members whose zero or out-of-range values read as defaults are not zero here.
    expectSavedEqual(changed, back);
    EXPECT_EQ(CKvCtrlTool::m_bShowRhythm, 0);
    EXPECT_EQ(CKvCtrlTool::m_bShowChordSymbol, 0);
    EXPECT_EQ(back.fourValues_[1], static_cast<std::uint32_t>(-3));  // sign-extended
}

TEST_F(CtrlToolTest, RecordOffsetsOfKnownFields) {
    CKvCtrlTool t = changedTool();
    const std::vector<std::uint8_t> b = written(t);
    // Offsets count from the start of the record, hence the 2 added for the length word. The
    // result is never negative, so a signed member below zero would not compare equal: -7 would
    // appear as 65529.
    auto u16at = [&](std::size_t off) { return b[2 + off] | (b[2 + off + 1] << 8); };
    auto u32at = [&](std::size_t off) {
        return static_cast<std::uint32_t>(u16at(off)) | (static_cast<std::uint32_t>(u16at(off + 2)) << 16);
    };
    EXPECT_EQ(static_cast<std::int32_t>(u32at(0)), t.fonts_[CKvCtrlTool::F1].lfHeight);
    EXPECT_EQ(static_cast<std::int32_t>(u32at(60)), t.fonts_[CKvCtrlTool::F0].lfHeight);
    EXPECT_EQ(static_cast<std::int32_t>(u32at(1032)), t.fonts_[CKvCtrlTool::F2].lfHeight);
    EXPECT_EQ(u32at(516), t.backgroundColor_);
    EXPECT_EQ(u16at(880), t.proportions_[0]);
    // The record does not follow the array order throughout: index 0 is at 880 and index 9 ends at
    // 900, but 23 comes before 22, and 21 sits much further back at 1028. A plain loop over the
    // array would misplace these.
    EXPECT_EQ(u16at(922), t.proportions_[23]);  // proportion 24 before 23
    EXPECT_EQ(u16at(924), t.proportions_[22]);
    EXPECT_EQ(u16at(1028), t.proportions_[21]);
    EXPECT_EQ(u32at(936), 2100u);
    EXPECT_EQ(u32at(968), t.values14_[0]);
    EXPECT_EQ(u32at(1020), 300u);
    EXPECT_EQ(b[2 + 1103], 90);
    EXPECT_EQ(u16at(1140), 3);
    // Block A starts after the record with font F9; slot 8 carries proportion 9 in its high half.
    EXPECT_EQ(static_cast<std::int32_t>(u32at(1144)), t.fonts_[CKvCtrlTool::F9].lfHeight);
    // The last four bytes of the 164-byte block hold two slot proportions: index 7 (30 + 7 = 37)
    // in the low half and index 8 (38) in the high half.
    EXPECT_EQ(u32at(1144 + 160), (38u << 16) | 37u);
}

TEST_F(CtrlToolTest, VersionDecidesWhichBlocksAreRead) {
    CKvCtrlTool changed = changedTool();
    const std::vector<std::uint8_t> bytes = written(changed);
    struct Case {
        short version;
        std::size_t consumed;
        bool blockA, blockB, blockC;
    };
    // Neighbouring versions pin the thresholds: 8223 and 8224 for block A, 8239 and 8240 for block
    // B. Block C is skipped at 8240 and read at 8246.
    const Case cases[] = {
        {8223, 2 + 1144, false, false, false},
        {8224, 2 + 1144 + 164, true, false, false},
        {8239, 2 + 1144 + 164, true, false, false},
        {8240, 2 + 1144 + 164 + 77, true, true, false},
        {8246, 1391, true, true, true},
    };
    for (const Case& c : cases) {
        CKvCtrlTool back;
        platform::ByteReader in(bytes);
        // The result is 1144 whichever blocks follow, so only the stream position tells how much
        // was consumed.
        ASSERT_EQ(back.Read(in, c.version), 1144) << c.version;
        EXPECT_EQ(in.position(), c.consumed) << c.version;
        // Comparing the equality with a flag tests both directions: at 8224, F9 must match the
        // written font and F11 must not. This relies on changedTool giving the fonts values unlike
        // the defaults.
        EXPECT_EQ(back.fonts_[CKvCtrlTool::F9] == changed.fonts_[CKvCtrlTool::F9], c.blockA) << c.version;
        EXPECT_EQ(back.fonts_[CKvCtrlTool::F11] == changed.fonts_[CKvCtrlTool::F11], c.blockB) << c.version;
        EXPECT_EQ(back.values14_[13] == changed.values14_[13], c.blockC) << c.version;
        EXPECT_EQ(back.fonts_[CKvCtrlTool::F1], changed.fonts_[CKvCtrlTool::F1]) << c.version;
    }
    // Without block B, the high half of slot 8 gives proportion 9.
    CKvCtrlTool a;
    platform::ByteReader in(bytes);
    a.Read(in, 8224);
    EXPECT_EQ(a.slotProportions_[8], changed.slotProportions_[8]);
    // Index 9 is not part of block A, so at this version it keeps the value of a new tool.
    EXPECT_EQ(a.slotProportions_[9], CKvCtrlTool().slotProportions_[9]);
}

TEST_F(CtrlToolTest, ShortRecordTakesDefaultsForWhatIsMissing) {
    CKvCtrlTool changed = changedTool();
    std::vector<std::uint8_t> full = written(changed);
    // 0x0384, low byte first. This record declares its shorter length and delivers all of it, so
    // Read accepts it and still returns 1144, unlike a record that ends before its declared
    // length.
    std::vector<std::uint8_t> bytes{0x84, 0x03};  // 900
    bytes.insert(bytes.end(), full.begin() + 2, full.begin() + 2 + 900);

    CKvCtrlTool back;
    platform::ByteReader in(bytes);
    ASSERT_EQ(back.Read(in, 8223), 1144);
    EXPECT_EQ(back.fonts_[CKvCtrlTool::F1], changed.fonts_[CKvCtrlTool::F1]);
    EXPECT_EQ(back.proportions_[9], changed.proportions_[9]);  // proportion 10 ends at 900
    // What lies past byte 900 counts as zero. Some members keep that zero, such as paperWidth_ at
    // offset 936. Others replace it with a default: defaultVelocity_ at 1103 becomes 100 and
    // displayValues_[1] at 1140 becomes 1.
    EXPECT_EQ(back.proportions_[10], 0);
    EXPECT_EQ(back.displayValues_[1], 1u);
    EXPECT_EQ(back.defaultVelocity_, 100);
    const std::uint8_t dynamics[8] = {48, 64, 76, 84, 96, 110, 120, 127};
    EXPECT_EQ(0, std::memcmp(back.dynamicVelocities_, dynamics, 8));
    // The second entry stays 0 while the others become 40, so the default must not be applied to
    // the array as a whole.
    const std::uint8_t seven[7] = {40, 0, 40, 40, 40, 40, 40};
    EXPECT_EQ(0, std::memcmp(back.sevenBytes_, seven, 7));
    EXPECT_EQ(back.paperWidth_, 0);
    // Tie shape clamps: the third value is at least 1.
    EXPECT_EQ(back.proportions_[CKvCtrlTool::kTieShapeFirst + 2], 1);
}

TEST_F(CtrlToolTest, ReadRulesOnStoredValues) {
    CKvCtrlTool t;
    // These two members come back as 0 whatever was set; the 9 and the 7 make that visible.
    t.fourBytes_[2] = 9;
    t.byteBeforeVelocity_ = 7;
    // Each entry breaks a different limit: 150 drops to 99, -150 rises to -99, 60 drops to 48 and
    // -1 rises to 0.
    t.proportions_[CKvCtrlTool::kTieShapeFirst + 0] = 150;
    t.proportions_[CKvCtrlTool::kTieShapeFirst + 1] = -150;
    t.proportions_[CKvCtrlTool::kTieShapeFirst + 2] = 60;
    t.proportions_[CKvCtrlTool::kTieShapeFirst + 3] = -1;
    const std::vector<std::uint8_t> bytes = written(t);
    CKvCtrlTool back;
    platform::ByteReader in(bytes);
    ASSERT_EQ(back.Read(in, 8246), 1144);
    EXPECT_EQ(back.fourBytes_[2], 0);
    EXPECT_EQ(back.byteBeforeVelocity_, 0);
    const std::int16_t* tie = back.proportions_ + CKvCtrlTool::kTieShapeFirst;
    EXPECT_EQ(tie[0], 99);
    EXPECT_EQ(tie[1], -99);
    EXPECT_EQ(tie[2], 48);
    EXPECT_EQ(tie[3], 0);
    EXPECT_EQ(back.readFromFile_, 1u);
}

TEST_F(CtrlToolTest, FailedReadsChangeNothing) {
    CKvCtrlTool fresh;
    const std::vector<std::uint8_t> bytes = written(fresh);
    // A lone byte cannot form the length word, 0xFFFF is -1 as a signed 16-bit number, and the
    // last input announces 1144 record bytes but brings 998.
    const std::vector<std::vector<std::uint8_t>> inputs = {
        {},
        {0x78},
        {0x00, 0x00},                                                  // length 0
        {0xFF, 0xFF},                                                  // negative length
        std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 1000),  // record cut short
    };
    for (const auto& input : inputs) {
        CKvCtrlTool back;
        // A marker that must survive: a failed Read may not leave the tool half filled, nor mark
        // it as loaded.
        back.paperWidth_ = 12345;
        platform::ByteReader in(input);
        EXPECT_EQ(back.Read(in, 8246), 0) << input.size();
        EXPECT_EQ(back.paperWidth_, 12345);
        EXPECT_EQ(back.readFromFile_, 0u);
    }
}

TEST_F(CtrlToolTest, TruncatedExtraBlocksAreNotApplied) {
    CKvCtrlTool changed = changedTool();
    const std::vector<std::uint8_t> bytes = written(changed);
    // Cut inside block A, inside block B, inside block C.
    for (std::size_t cut : {std::size_t{1146 + 100}, std::size_t{1146 + 164 + 40}, std::size_t{1390}}) {
        CKvCtrlTool back;
        platform::ByteReader in(std::span<const std::uint8_t>(bytes).first(cut));
        ASSERT_EQ(back.Read(in, 8246), 1144) << cut;
        // The cuts are 1246, 1350 and 1390. A block is applied whole or not at all: 1246 holds 100
        // of the 164 bytes of block A, so F9 keeps its default, while 1390 completes A and B but
        // is one byte short of C. A cut block does not fail the read.
        const bool aWhole = cut >= 1146 + 164, bWhole = cut >= 1146 + 164 + 77;
        EXPECT_EQ(back.fonts_[CKvCtrlTool::F9] == changed.fonts_[CKvCtrlTool::F9], aWhole) << cut;
        EXPECT_EQ(back.fonts_[CKvCtrlTool::F11] == changed.fonts_[CKvCtrlTool::F11], bWhole) << cut;
        EXPECT_EQ(back.values14_[13], 1u) << cut;
        EXPECT_EQ(back.fonts_[CKvCtrlTool::F1], changed.fonts_[CKvCtrlTool::F1]) << cut;
    }
}

TEST_F(CtrlToolTest, EveryTruncationFailsCleanlyOrKeepsTheRecord) {
    CKvCtrlTool changed = changedTool();
    const std::vector<std::uint8_t> bytes = written(changed);
    // The bound is inclusive, so the uncut stream is tried too. The result changes once, at 1146
    // bytes, where the record is complete.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        CKvCtrlTool back;
        platform::ByteReader in(std::span<const std::uint8_t>(bytes).first(cut));
        const short result = back.Read(in, 8246);
        EXPECT_EQ(result, cut >= 2 + kOptionsRecordBytes ? 1144 : 0) << cut;
        EXPECT_LE(in.position(), cut);
    }
}

TEST_F(CtrlToolTest, ReadLeavesApplicationSaveOptionsAlone) {
    // Loading a document may set static display switches such as m_bShowRhythm, but these three
    // must stay as they were.
    CKvCtrlTool::m_fAutoSave = 1;
    CKvCtrlTool::m_fIsMakeBackFile = 1;
    CKvCtrlTool::m_fAutoLoad = 1;
    CKvCtrlTool fresh;
    const std::vector<std::uint8_t> bytes = written(fresh);
    CKvCtrlTool back;
    platform::ByteReader in(bytes);
    ASSERT_EQ(back.Read(in, 8246), 1144);
    EXPECT_EQ(CKvCtrlTool::m_fAutoSave, 1);
    EXPECT_EQ(CKvCtrlTool::m_fIsMakeBackFile, 1);
    EXPECT_EQ(CKvCtrlTool::m_fAutoLoad, 1);
}

TEST_F(CtrlToolTest, FaceNamesReplacedAfterLoadingAreWrittenAsRead) {
    CKvCtrlTool original;
    // Face names are held as code page bytes, not UTF-8: four double-byte characters and a space
    // make nine bytes.
    const std::string japanese = platform::utf8ToCodePage("ＭＳ 明朝");
    ASSERT_EQ(japanese, "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9");  // CP932 bytes
    original.fonts_[CKvCtrlTool::F1].setFaceName(japanese);
    original.fonts_[CKvCtrlTool::F2].setFaceName(japanese);
    const std::vector<std::uint8_t> bytes = written(original);

    CKvCtrlTool loaded;
    platform::ByteReader in(bytes);
    ASSERT_EQ(loaded.Read(in, 8246), 1144);
    EXPECT_EQ(loaded.fonts_[CKvCtrlTool::F1].faceName(), japanese);
    // The loaded names are remembered apart from fonts_ and written in place of the current ones
    // while faceNamesChanged_ is 0. Showing a document with another font therefore does not alter
    // its saved names.
    loaded.fonts_[CKvCtrlTool::F1].setFaceName("PIC Gothic");   // substituted for display
    loaded.fonts_[CKvCtrlTool::F2].setFaceName("PIC Gothic");
    loaded.fonts_[CKvCtrlTool::F1].lfHeight = 33;               // other fields are written as they are
    CKvCtrlTool again;
    std::vector<std::uint8_t> rewritten = written(loaded);
    platform::ByteReader in2(rewritten);
    ASSERT_EQ(again.Read(in2, 8246), 1144);
    EXPECT_EQ(again.fonts_[CKvCtrlTool::F1].faceName(), japanese);
    EXPECT_EQ(again.fonts_[CKvCtrlTool::F2].faceName(), japanese);
    EXPECT_EQ(again.fonts_[CKvCtrlTool::F1].lfHeight, 33);

    // Once the user changed face names, the current names are written.
    loaded.faceNamesChanged_ = 1;
    rewritten = written(loaded);
    platform::ByteReader in3(rewritten);
    ASSERT_EQ(again.Read(in3, 8246), 1144);
    EXPECT_EQ(again.fonts_[CKvCtrlTool::F1].faceName(), "PIC Gothic");
}

TEST_F(CtrlToolTest, DefaultsFontsAndDirections) {
    CKvCtrlTool t;
    EXPECT_EQ(t.fonts_[CKvCtrlTool::F2].lfHeight, 12);  // entry 7
    EXPECT_EQ(t.fonts_[CKvCtrlTool::F3].lfHeight, 11);  // entry 2
    EXPECT_EQ(t.fonts_[CKvCtrlTool::F0].lfWeight, 300);
    EXPECT_EQ(t.fonts_[CKvCtrlTool::F0].lfCharSet, 1);
    EXPECT_EQ(t.fonts_[CKvCtrlTool::F0].lfPitchAndFamily, 16);
    EXPECT_FALSE(t.fonts_[CKvCtrlTool::F0].faceName().empty());
    EXPECT_EQ(t.proportions_[CKvCtrlTool::kUnsetProportion], 0);

    const short expected[] = {0, 1, 2, 0, 1, 2, 0, 1};
    for (short v = 1; v <= 8; ++v) EXPECT_EQ(t.GetNoteDirection(v), expected[v - 1]);
    // Voices outside 1 to 8 use the first entry, and its upper bits are dropped: 0x12 gives 2.
    t.stemDirections_[0] = 0x12;
    EXPECT_EQ(t.GetNoteDirection(0), 2);
    EXPECT_EQ(t.GetNoteDirection(9), 2);

    // The limits are lower bounds for each side: 50 is raised to 100 and to 300, and stays 50
    // where the limit is 0.
    t.SetMarginLimit(100, 300, 0, 0);
    t.SetMargin(50, 50, 50, 50);
    EXPECT_EQ(t.margins_[0], 100);
    EXPECT_EQ(t.margins_[1], 300);
    EXPECT_EQ(t.margins_[2], 50);

    const std::string data = ::testing::TempDir();
    EXPECT_NE(std::string(CKvCtrlTool::m_szWorkDir).find("Scores"), std::string::npos);
    EXPECT_NE(std::string(CKvCtrlTool::m_szTempDir).find("Temp"), std::string::npos);
}

TEST_F(CtrlToolTest, CopyKeepsEveryMember) {
    CKvCtrlTool changed = changedTool();
    // expectSavedEqual does not look at these three, so they are set and checked one by one.
    changed.readFromFile_ = 1;
    changed.recordImage_[5] = 42;
    changed.currentVoice_ = 3;
    CKvCtrlTool copy(changed);
    expectSavedEqual(changed, copy);
    EXPECT_EQ(copy.readFromFile_, 1u);
    EXPECT_EQ(copy.recordImage_[5], 42);
    EXPECT_EQ(copy.currentVoice_, 3);
    CKvCtrlTool assigned;
    assigned = changed;
    expectSavedEqual(changed, assigned);
}

}  // namespace
