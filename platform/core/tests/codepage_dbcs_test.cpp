#include <gtest/gtest.h>

#include <string>

#include "platform/core/codepage.h"

namespace {

// "作詞" (8D EC 8E 8C); the text [88 8D][EC 8E][8C 41] holds its bytes across character boundaries.
const std::string kLyricsBy = "\x8D\xEC\x8E\x8C";
const std::string kStraddling = "\x88\x8D\xEC\x8E\x8C\x41";

TEST(CodePageText, FindMatchesOnlyAtCharacterBoundaries) {
    platform::setCodePage("CP932");
    struct Case {
        std::string text;
        std::string what;
        std::size_t from;
        std::size_t expected;
    };
    const Case cases[] = {
        {"ab" + kLyricsBy, kLyricsBy, 0, 2},
        {kStraddling, kLyricsBy, 0, std::string::npos},
        {"\x83\x5C" "\\", "\\", 0, 2},  // the trail byte 5C of "ソ" is no backslash
        {"\x83\x5C", "\\", 0, std::string::npos},
        {"a,b,c", ",", 2, 3},
        {"abc", "", 1, 1},
        {"", ",", 0, std::string::npos},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::findCodePage(c.text, c.what, c.from), c.expected) << c.text;
    EXPECT_EQ(platform::codePageCharBytes("\x8D\xEC" "a", 0), 2u);
    EXPECT_EQ(platform::codePageCharBytes("\x8D\xEC" "a", 2), 1u);
    EXPECT_EQ(platform::codePageCharBytes("\x8D", 0), 1u);  // a lone lead byte at the end
    EXPECT_EQ(platform::codePageCharBytes("a", 5), 0u);
}

TEST(CodePageText, RemoveAndTrimKeepDoubleByteCharactersWhole) {
    platform::setCodePage("CP932");
    EXPECT_EQ(platform::removeCodePage(kLyricsBy + " A " + kLyricsBy, kLyricsBy), " A ");
    EXPECT_EQ(platform::removeCodePage(kStraddling, kLyricsBy), kStraddling);
    EXPECT_EQ(platform::removeCodePage("\x83\x40 x \x83\x40", " "), "\x83\x40x\x83\x40");
    EXPECT_EQ(platform::removeCodePage("abc", ""), "abc");
    EXPECT_EQ(platform::trimCodePage(" \t\r\n" + kLyricsBy + " A \r\n"), kLyricsBy + " A");
    EXPECT_EQ(platform::trimCodePage(" \x81\x40 "), "\x81\x40");  // a full-width space is a character
    EXPECT_EQ(platform::trimCodePage("  \t "), "");
    EXPECT_EQ(platform::trimCodePage(""), "");
}

}  // namespace
