/*
 * Tests how font names get numbers, how the table is saved and loaded as entries of number byte,
 * length byte and name, and how character set and pitch come from the installed fonts. The fixture
 * resets the engine context before and after each test, because attachLibrary fills the installed
 * fonts there and they would otherwise carry over into the next test.
 */
#include "engine/model/font_datas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/model/engine_context.h"
#include "engine/model/engine_globals.h"

namespace {

class FontDatasTest : public ::testing::Test {
protected:
    void SetUp() override { quorbel::resetEngineContext(); }
    void TearDown() override { quorbel::resetEngineContext(); }

    static std::string saved(const CFontDatas& table) {
        std::string buffer(static_cast<std::size_t>(table.GetBufferSize()), '\0');
        // EXPECT and not ASSERT, since a failing ASSERT returns without a value and cannot stand
        // in a function that returns one. A size of -1 yields the full table here.
        EXPECT_EQ(table.SaveBuffer(buffer.data(), -1), table.GetBufferSize());
        return buffer;
    }
};

const std::string kSubstitutedSource = "\xF6\x76\xF4\x5D\xF6\xB1";

TEST_F(FontDatasTest, NumbersOfNewAndKnownNames) {
    CFontDatas table;
    EXPECT_EQ(table.GetFontNumber("Arial"), 1);
    EXPECT_EQ(table.GetFontNumber("Times New Roman"), 2);
    EXPECT_EQ(table.GetFontNumber("Arial"), 1);
    EXPECT_EQ(table.GetFontNumber("arial"), 3);    // exact bytes
    EXPECT_EQ(table.GetFontNumber("Arial "), 4);   // same length too
    std::string name;
    EXPECT_EQ(table.GetFontName(2, name), 1);
    EXPECT_EQ(name, "Times New Roman");
    char out[quorbel::kFontNameBufferBytes];
    EXPECT_EQ(table.GetFontName(1, out), 1);
    EXPECT_STREQ(out, "Arial");
    EXPECT_EQ(table.GetFontName(9, name), 0);
}

TEST_F(FontDatasTest, NextNumberFollowsTheHighest) {
    CFontDatas table;
    table.AddNewFont(1, "A", 1);
    table.AddNewFont(5, "B", 1);
    // Highest plus one, not the gap at 2.
    EXPECT_EQ(table.GetFontNumber("C"), 6);

    CFontDatas full;
    full.AddNewFont(255, "Z", 1);
    // After 255 the next number no longer fits a byte, so the lowest free one is given. The loop
    // then fills 2 to 254, and the last request gets 0 because no number is left.
    EXPECT_EQ(full.GetFontNumber("first free"), 1);  // numbers are one byte
    for (int n = 2; n < 255; ++n) full.AddNewFont(static_cast<short>(n), "x", 1);
    EXPECT_EQ(full.GetFontNumber("no room"), 0);
}

TEST_F(FontDatasTest, BufferRoundTripAndRenumbering) {
    CFontDatas source;
    source.GetFontNumber("Arial");
    source.GetFontNumber("Courier New");
    source.GetFontNumber("Times New Roman");
    const std::string buffer = saved(source);
    // Two bytes stand before each name: 7 + 13 + 17 = 37.
    ASSERT_EQ(buffer.size(), (5u + 2) + (11 + 2) + (15 + 2));
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[1], 5);
    EXPECT_EQ(buffer.substr(2, 5), "Arial");

    CFontDatas target;
    target.GetFontNumber("One");
    target.GetFontNumber("Two");
    target.GetFontNumber("Three");
    target.LoadBuffer(buffer.data(), static_cast<long>(buffer.size()));
    ASSERT_EQ(target.fontCount(), 6u);
    std::string name;
    // Loaded entries are numbered on from the three already there, so stored number 1 becomes 4.
    EXPECT_EQ(target.GetFontName(4, name), 1);
    EXPECT_EQ(name, "Arial");
    EXPECT_EQ(target.GetFontName(6, name), 1);
    EXPECT_EQ(name, "Times New Roman");

    CFontDatas empty;
    empty.LoadBuffer(buffer.data(), 0);
    EXPECT_EQ(empty.fontCount(), 0u);
}

TEST_F(FontDatasTest, SubstitutedNamesShowTheSubstituteAndSaveTheLoadedBytes) {
    std::string buffer;
    buffer += '\x01';
    buffer += static_cast<char>(kSubstitutedSource.size());
    buffer += kSubstitutedSource;

    CFontDatas table;
    table.LoadBuffer(buffer.data(), static_cast<long>(buffer.size()));
    std::string name;
    ASSERT_EQ(table.GetFontName(1, name), 1);
    EXPECT_EQ(name, "PIC ChongBong");
    EXPECT_EQ(saved(table), buffer);

    EXPECT_EQ(CFontDatas::GetNearestFontName(kSubstitutedSource), "PIC ChongBong");
    // One extra byte breaks the match, and an unmatched name comes back unchanged.
    EXPECT_EQ(CFontDatas::GetNearestFontName(kSubstitutedSource + "x"), kSubstitutedSource + "x");
    char inPlace[32];
    std::strcpy(inPlace, "\xF5\xD5\xF0\xDB\xF3\x80\xF6\xB1");
    CFontDatas::GetNearestFontName(inPlace, inPlace);
    EXPECT_STREQ(inPlace, "PIC Myongzo");

    // A copy maps the names again and does not carry the loaded names.
    CFontDatas copy;
    copy = table;
    // Number 1, then the length 13 (hex 0D) of the substitute, in place of the six loaded bytes.
    EXPECT_EQ(saved(copy), std::string("\x01\x0D") + "PIC ChongBong");
}

TEST_F(FontDatasTest, HostileBuffersStopCleanly) {
    // The explicit lengths keep the zero byte in the third input, and the split literals stop a
    // hex escape from taking the letters after it as further digits.
    const std::vector<std::string> inputs = {
        std::string("\x01", 1),                 // number without length
        std::string("\x01\x10" "abc", 5),       // name longer than the buffer
        std::string("\x02\x00\x03\x01" "A", 5), // empty name, then a good entry
    };
    // An entry with length 0 still counts, so the third input gives two.
    const std::size_t expected[] = {0, 0, 2};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        CFontDatas table;
        table.LoadBuffer(inputs[i].data(), static_cast<long>(inputs[i].size()));
        EXPECT_EQ(table.fontCount(), expected[i]) << i;
    }
}

TEST_F(FontDatasTest, EveryTruncationLoadsOnlyWholeEntries) {
    CFontDatas source;
    source.GetFontNumber("Arial");
    source.GetFontNumber("Courier New");
    const std::string buffer = saved(source);
    for (std::size_t cut = 0; cut <= buffer.size(); ++cut) {
        CFontDatas table;
        table.LoadBuffer(buffer.data(), static_cast<long>(cut));
        // The entries take 7 and 13 bytes: below 7 nothing loads, 7 to 19 load one, 20 loads both.
        const std::size_t expected = cut >= buffer.size() ? 2 : cut >= 7 ? 1 : 0;
        EXPECT_EQ(table.fontCount(), expected) << cut;
    }
}

TEST_F(FontDatasTest, SaveBufferKeepsToTheGivenSize) {
    CFontDatas table;
    table.GetFontNumber("Arial");
    table.GetFontNumber("Courier New");
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(table.SaveBuffer(buffer, 10), 7);  // only the first entry fits
    // The second entry would need 13 more bytes; the untouched # shows that no part of it was
    // written.
    EXPECT_EQ(buffer[7], '#');
}

TEST_F(FontDatasTest, CharSetAndPitchFromTheInstalledTable) {
    quorbel::FixedFontSource fonts({
        {"DejaVu Sans", "Western", 0, 0x22, true, false},
        {"Skipped", "Western", 77, 0x22, true, false},
        {"Printer Font", "Western", 128, 0x31, false, true},
    });
    ASSERT_EQ(quorbel::attachLibrary(fonts), TRUE);
    const auto& table = quorbel::engineContext().globals.installedFonts;
    // Three fonts go in and two come out: Skipped is left out, so Printer Font is at index 1.
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].kind, quorbel::kFontKindTrueType);
    EXPECT_EQ(table[1].kind, quorbel::kFontKindDevice);

    CFontDatas doc;
    const short known = doc.GetFontNumber("Printer Font");
    const short unknown = doc.GetFontNumber("Not Installed");
    EXPECT_EQ(doc.GetCharSet(known), 128);
    EXPECT_EQ(doc.GetPitchAndFamily(known), 0x31);
    EXPECT_EQ(doc.GetCharSet(unknown), 1);
    EXPECT_EQ(doc.GetPitchAndFamily(unknown), 0);
    // A number missing from the document's table gives 0, while a known number whose font is not
    // installed gives 1 above.
    EXPECT_EQ(doc.GetCharSet(99), 0);
    EXPECT_EQ(doc.GetPitchAndFamily(99), 0);
    EXPECT_EQ(CFontDatas::GetCharSet(""), 1);
    EXPECT_EQ(CFontDatas::GetCharSet("Skipped"), 1);
    EXPECT_EQ(CFontDatas::GetCharSet("dejavu sans"), 1);  // case-sensitive

    EXPECT_EQ(std::string(quorbel::szTempDirPath()).back(), '/');
    quorbel::detachLibrary();
    EXPECT_TRUE(quorbel::engineContext().globals.installedFonts.empty());
    // The lookup goes to the installed table at the time of the call, so a known font falls back
    // to 1 once that table is empty.
    EXPECT_EQ(doc.GetCharSet(known), 1);
}

}  // namespace
