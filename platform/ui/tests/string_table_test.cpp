/*
 * Checks the string table parser, the printf-style formatter, and the lookup that joins them.
 * Parsing is tested with one good table and a list of bad ones with their exact errors. The format
 * tests cover which arguments a format takes and what text comes out. The last fixture puts a
 * parsed table behind uiContext().strings, so that formatString can choose between the table's
 * text and the built-in one.
 */
#include "platform/ui/string_table.h"

#include <gtest/gtest.h>

#include "platform/ui/message_box.h"

namespace platform::ui {
namespace {

TEST(StringTable, ReadsIdsTextsAndEscapes) {
    const StringTable table = StringTable::parse(
        "# comment\r\n"
        "130\tDrum\r\n"
        "\n"
        "61218\t%s\\n(%s)\n"
        "62025\tline one\\tand\\\\two\n"
        "42778\tC#\n"
        "7\t\n"
        "65535\tlast");
    ASSERT_TRUE(table.ok()) << table.error();
    // Six entries remain: the comment and the blank line add none, while id 7 counts with its
    // empty text.
    EXPECT_EQ(table.size(), 6u);
    EXPECT_EQ(table.find(130), "Drum");
    EXPECT_EQ(table.find(61218), "%s\n(%s)");
    EXPECT_EQ(table.find(62025), "line one\tand\\two");
    EXPECT_EQ(table.find(7), "");
    EXPECT_EQ(table.find(65535), "last");
    // An id that is not in the table gives nullopt, unlike id 7 above, which is present but empty.
    EXPECT_EQ(table.find(8), std::nullopt);
}

TEST(StringTable, RefusesMalformedTablesWhole) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"1\tok\n130 Drum\n", "line 2: no tab after the id"},
        {"\tno id\n", "line 1: bad id"},
        {"12a\tx\n", "line 1: bad id"},
        {"-1\tx\n", "line 1: bad id"},
        {"65536\tx\n", "line 1: bad id"},
        {"99999999999999999999\tx\n", "line 1: bad id"},
        {"1\tend in \\", "line 1: bad escape"},
        {"1\t\\q\n", "line 1: bad escape"},
        {"1\ta\n1\tb\n", "line 2: id given twice"},
    };
    for (const Case& c : cases) {
        const StringTable table = StringTable::parse(c.text);
        EXPECT_FALSE(table.ok()) << c.text;
        EXPECT_EQ(table.error(), c.error) << c.text;
        EXPECT_EQ(table.size(), 0u) << c.text;
    }
    // All '#' would be a single comment line, so the refusal can come from the length alone.
    EXPECT_FALSE(StringTable::parse(std::string(kMaxStringTableBytes + 1, '#')).ok());
}

TEST(FormatArgKinds, ConversionsInOrder) {
    struct Case {
        const char* format;
        // One letter per argument, 's' for text and 'i' for integers, characters included; nullopt
        // marks an unusable format, while an empty string means that no arguments are taken.
        std::optional<std::string> kinds;
    };
    const Case cases[] = {
        {"plain", ""},
        {"100%% done", ""},
        {"%s\n(%s)", "ss"},
        {"Page %d of %u: %-10.3s %05X %c", "iisii"},
        {"%+ #8.2x", "i"},
        {"%n", std::nullopt},       // writes through a pointer: never
        {"%ls", std::nullopt},      // length modifiers are not taken
        {"%*d", std::nullopt},      // a width from the arguments is not taken
        {"%f", std::nullopt},
        {"ends in %", std::nullopt},
        {"%1234d", std::nullopt},   // widths up to three digits
    };
    for (const Case& c : cases) EXPECT_EQ(formatArgKinds(c.format), c.kinds) << c.format;
}

TEST(FormatText, FormatsEachConversion) {
    EXPECT_EQ(formatText("%s\n(%s)", {std::string("Saved"), std::string("/tmp/a.zmf")}), "Saved\n(/tmp/a.zmf)");
    EXPECT_EQ(formatText("%d/%d", {1LL, 3LL}), "1/3");
    EXPECT_EQ(formatText("[%5d|%-4s|%03x|%c|%%]", {42LL, std::string("ab"), 255LL, 65LL}), "[   42|ab  |0ff|A|%]");
    // The value lies outside 32 bits, so a formatter that narrowed it to int would fail here.
    EXPECT_EQ(formatText("%d", {-9000000000LL}), "-9000000000");
    EXPECT_EQ(formatText("%s", {std::string(2000, 'x')}).size(), 2000u);
    // Missing or mismatched arguments format nothing, never read past the list.
    EXPECT_EQ(formatText("%d and %s", {std::string("x")}), " and ");
}

class FormatStringTest : public ::testing::Test {
protected:
    void SetUp() override {
        // uiContext() is shared between tests, so each one starts from a reset context.
        uiContext().reset();
        table_ = StringTable::parse(
            "1\tPage %d of %d\n"
            "2\t%s is missing %d\n"
            "3\tno arguments\n"
            "4\t%s (%s)\n"
            "5\t%n\n");
        ASSERT_TRUE(table_.ok());
        // The lookup captures this fixture, so TearDown must reset the context before table_ goes
        // away.
        uiContext().strings = [this](std::uint32_t id) { return table_.find(id); };
    }
    void TearDown() override { uiContext().reset(); }

    StringTable table_;
};

TEST_F(FormatStringTest, TableFormUsedOnlyWhenItTakesTheSameArguments) {
    struct Case {
        std::uint32_t id;
        const char* builtIn;
        std::vector<FormatArg> args;
        std::string expected;
    };
    // Id 1 takes two integers in both forms, so the table's wording wins; id 2 takes "si" against
    // the built-in "ss", so the built-in text is used.
    const Case cases[] = {
        {1, "%d/%d", {2LL, 5LL}, "Page 2 of 5"},
        {2, "%s: %s", {std::string("a"), std::string("b")}, "a: b"},        // table takes s, i
        {3, "%d pages", {4LL}, "4 pages"},                                   // table takes nothing
        {4, "%s (%s)", {std::string("x"), std::string("y")}, "x (y)"},
        {5, "safe %d", {1LL}, "safe 1"},                                     // table form unusable
        {99, "fallback %s", {std::string("z")}, "fallback z"},               // no such string
    };
    for (const Case& c : cases) {
        std::string got;
        // The arguments are passed as a braced list, so each length used by the cases is spelled
        // out; any other length fails the test.
        switch (c.args.size()) {
        case 1: got = formatString(c.id, c.builtIn, {c.args[0]}); break;
        case 2: got = formatString(c.id, c.builtIn, {c.args[0], c.args[1]}); break;
        default: FAIL();
        }
        EXPECT_EQ(got, c.expected) << c.id;
    }
}

}  // namespace
}  // namespace platform::ui
