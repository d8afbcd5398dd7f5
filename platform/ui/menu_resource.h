// Menus and accelerator tables of the resource bundle, by resource id.
//
// Resource text (UTF-8), one entry per line, leading blanks ignored, "#" lines and empty lines skipped:
//   popup <text>                     opens a submenu; closed by "end"
//   item <command id> <text>         a command; a tab in the text starts the shortcut shown beside it
//   separator
//   accel <command id> <key>         an accelerator, e.g. "accel 57600 Ctrl+N" (key text as Qt writes it)
// Command ids are decimal 1..65535. At most 8 nested popups.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

struct MenuEntry {
    enum class Kind { Popup, Item, Separator };
    Kind kind = Kind::Item;
    std::uint32_t id = 0;          // command id of an item
    std::string text;              // with "&" before the mnemonic
    std::vector<MenuEntry> items;  // a popup's entries
};

struct Accelerator {
    std::uint32_t id = 0;
    std::string key;  // as written in the resource
};

struct MenuResource {
    std::vector<MenuEntry> menus;  // the menu bar's popups
    std::vector<Accelerator> accelerators;
};

// Largest menu resource read.
inline constexpr std::size_t kMaxMenuResourceBytes = 256 * 1024;

// Parses a menu resource; nullopt (with the line in *error) when a line is malformed, a popup is not
// closed or nested too deep, or an "end" closes nothing.
std::optional<MenuResource> parseMenuResource(std::string_view text, std::string* error = nullptr);

// Cursor hot spots: one line "<cursor id> <x> <y>" each, "#" lines and empty lines skipped.
struct CursorHotSpot {
    std::uint32_t id = 0;
    int x = 0;
    int y = 0;
};
std::optional<std::vector<CursorHotSpot>> parseCursorHotSpots(std::string_view text);

}  // namespace platform::ui
