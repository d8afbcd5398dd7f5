/*
 * Checks the parsers of menu resources and cursor hot spots on small texts written in the tests.
 * Accepted input is compared with the expected entries; refused input must give no value, and for
 * menus an error text too.
 */
#include "platform/ui/menu_resource.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

TEST(MenuResource, ReadsNestedPopupsItemsAndAccelerators) {
    std::string error;
    // The sample mixes CRLF and LF line ends, so a stray "\r" left on a text would show in the
    // comparisons below.
    const std::optional<MenuResource> menu = parseMenuResource(
        "# main menu\r\n"
        "popup &File\r\n"
        "    item 57600 &New\tCtrl+N\r\n"
        "    separator\r\n"
        "    popup &Recent\n"
        "        item 57616 one\n"
        "    end\n"
        "    item 57665 E&xit\n"
        "end\n"
        "popup &Help\n"
        "end\n"
        "accel 57600 Ctrl+N\n"
        "accel 25221 Shift+1\n",
        &error);
    ASSERT_TRUE(menu) << error;
    ASSERT_EQ(menu->menus.size(), 2u);
    const MenuEntry& file = menu->menus[0];
    EXPECT_EQ(file.text, "&File");
    // ASSERT here, since the indexes below would run past a shorter list.
    ASSERT_EQ(file.items.size(), 4u);
    EXPECT_EQ(file.items[0].kind, MenuEntry::Kind::Item);
    EXPECT_EQ(file.items[0].id, 57600u);
    EXPECT_EQ(file.items[0].text, "&New\tCtrl+N");
    EXPECT_EQ(file.items[1].kind, MenuEntry::Kind::Separator);
    EXPECT_EQ(file.items[2].kind, MenuEntry::Kind::Popup);
    ASSERT_EQ(file.items[2].items.size(), 1u);
    EXPECT_EQ(file.items[2].items[0].id, 57616u);
    EXPECT_EQ(file.items[3].text, "E&xit");
    EXPECT_TRUE(menu->menus[1].items.empty());
    ASSERT_EQ(menu->accelerators.size(), 2u);
    EXPECT_EQ(menu->accelerators[1].id, 25221u);
    EXPECT_EQ(menu->accelerators[1].key, "Shift+1");
}

TEST(MenuResource, RefusesMalformedResources) {
    // Ids 0 and 65536 are both refused, so an accepted id lies within 1..65535. The last text
    // opens nine popups and closes none.
    const char* cases[] = {
        "item 1 outside a popup\n",
        "separator\n",
        "popup A\nend\nend\n",
        "popup A\n",
        "popup A\nitem 0 zero\nend\n",
        "popup A\nitem 65536 big\nend\n",
        "popup A\nitem 12 \nend\n",
        "popup A\nitem x text\nend\n",
        "popup\nend\n",
        "popup A\naccel 1 Ctrl+A\nend\n",
        "accel 1\n",
        "menu A\n",
        "popup 1\npopup 2\npopup 3\npopup 4\npopup 5\npopup 6\npopup 7\npopup 8\npopup 9\n",
    };
    for (const char* text : cases) {
        // A new string for each case, so an error left by an earlier one cannot pass for this
        // one's.
        std::string error;
        EXPECT_FALSE(parseMenuResource(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(CursorHotSpots, ReadsLinesAndRefusesBadOnes) {
    const auto spots = parseCursorHotSpots("# id x y\n198 8 8\r\n341 0 31\n");
    ASSERT_TRUE(spots);
    ASSERT_EQ(spots->size(), 2u);
    EXPECT_EQ((*spots)[1].id, 341u);
    EXPECT_EQ((*spots)[1].y, 31);
    // Too few and too many numbers, a negative and a too large coordinate, and an id that is not a
    // number.
    for (const char* bad : {"198 8\n", "198 8 8 8\n", "198 -1 2\n", "198 2000 2\n", "x 1 1\n"})
        EXPECT_FALSE(parseCursorHotSpots(bad)) << bad;
}

}  // namespace
}  // namespace platform::ui
