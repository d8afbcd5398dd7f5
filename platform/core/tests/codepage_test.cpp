#include "platform/core/codepage.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

TEST(CodePage, Cp932RoundTrips) {
    struct Case { const char* name; std::string bytes; std::string utf8; };
    const Case cases[] = {
        {"hiragana", "\x82\xa0\x82\xa2", "あい"},
        {"kanji", "\x8a\xbf\x8e\x9a", "漢字"},
        {"half-width katakana", "\xb1\xb2", "ｱｲ"},
        {"backslash stays a backslash", "C:\\Scores\\a.mid", "C:\\Scores\\a.mid"},
        {"tilde", "~", "~"},
        {"NEC extension", "\x87\x40", "①"},
        {"kanji whose trail byte is a backslash", "\x95\x5c", "表"},
        {"mixed", "A\x82\xa0" "B", "AあB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codePageToUtf8(c.bytes), c.utf8) << c.name;
        EXPECT_EQ(utf8ToCodePage(c.utf8), c.bytes) << c.name;
        EXPECT_EQ(utf16ToCodePage(codePageToUtf16(c.bytes)), c.bytes) << c.name;
    }
}

TEST(CodePage, BadInputIsReplacedNotLost) {
    // A lone lead byte at the end becomes U+FFFD and the text before it survives.
    EXPECT_EQ(codePageToUtf8("ab\x82"), "ab\xEF\xBF\xBD");
    // An invalid pair in the middle does not lose the rest.
    EXPECT_EQ(codePageToUtf8("a\x82\x20z"), "a\xEF\xBF\xBD z");
    // Characters CP932 lacks become '?'.
    EXPECT_EQ(utf8ToCodePage("x€y😀z"), "x?y?z");
    // Invalid UTF-8 never aborts the conversion.
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16("a\xff" "b")), "a\xEF\xBF\xBD" "b");
}

TEST(CodePage, Utf8AndUtf16) {
    const std::string s = "aé漢😀";
    const std::u16string w = utf8ToUtf16(s);
    EXPECT_EQ(w.size(), 5u);  // the emoji is a surrogate pair
    EXPECT_EQ(utf16ToUtf8(w), s);
}

TEST(CodePage, DoubleByteAwareHelpers) {
    const std::string text = "a\x82\xa0" "b\x8a\xbf";  // a あ b 漢
    EXPECT_EQ(codePageCharCount(text), 4u);
    EXPECT_EQ(codePageCharCount("\x82"), 1u);
    struct Case { std::size_t n; std::size_t kept; };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 4}, {5, 4}, {6, 6}, {99, 6}};
    for (const Case& c : cases) EXPECT_EQ(cutCodePage(text, c.n).size(), c.kept) << c.n;
    EXPECT_TRUE(isLeadByte(0x82));
    EXPECT_TRUE(isLeadByte(0xE0));
    EXPECT_FALSE(isLeadByte(0xB1));  // half-width katakana are single bytes
    EXPECT_FALSE(isLeadByte('\\'));
}

TEST(CodePage, SettingChangesTheCodePage) {
    setCodePage("CP1252");
    EXPECT_EQ(codePageToUtf8("\xe9"), "é");
    EXPECT_FALSE(isLeadByte(0x82));
    setCodePage("CP932");
    EXPECT_EQ(codePage(), "CP932");
}

}  // namespace
