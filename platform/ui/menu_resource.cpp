/*
 * Turns resource text into menu trees, accelerators and cursor hot spots. Both parsers go through
 * the text entry by entry, cut words off the front of the line and check what remains. A malformed
 * entry rejects the whole text, so callers get a complete result or none.
 */
#include "platform/ui/menu_resource.h"

#include <charconv>

#include "platform/ui/text_lines.h"

namespace platform::ui {
namespace {

constexpr std::size_t kMaxMenuDepth = 8;
constexpr std::uint32_t kMaxCommandId = 65535;

// Calls visit(line, number) for every line that is not empty or a comment, its leading blanks removed.
template <typename Visit>
bool forEachEntry(std::string_view text, Visit visit) {
    // Returning true for a skipped line lets the scan go on; false from visit marks the entry as
    // malformed.
    return forEachLine(text, [&visit](std::string_view line, std::size_t number) {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty() || line.front() == '#') return true;
        return visit(line, number);
    });
}

// The first word of line and the rest after one space.
std::string_view firstWord(std::string_view& line) {
    // Splits at a single space, so "item 57600 New" gives "item" and leaves "57600 New". A second
    // space in a row makes the next word empty, which number() rejects; a tab does not split.
    const std::size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    line = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
    return word;
}

std::optional<std::uint32_t> number(std::string_view word, std::uint32_t max) {
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word must be digits: "12x" stops before the end and fails, as do a sign, an empty
    // word and a value above max.
    if (ec != std::errc() || end != word.data() + word.size() || word.empty() || value > max) return std::nullopt;
    return value;
}

std::optional<int> coordinate(std::string_view word) {
    const std::optional<std::uint32_t> v = number(word, 1024);
    if (!v) return std::nullopt;
    return static_cast<int>(*v);
}

}  // namespace

std::optional<MenuResource> parseMenuResource(std::string_view text, std::string* error) {
    if (text.size() > kMaxMenuResourceBytes) {
        if (error) *error = "menu resource too large";
        return std::nullopt;
    }
    MenuResource resource;
    // The popups being filled, outermost first (index paths into resource.menus).
    std::vector<MenuEntry*> open;
    std::size_t badLine = 0;
    const bool ok = forEachEntry(text, [&](std::string_view line, std::size_t lineNo) {
        badLine = lineNo;
        const std::string_view word = firstWord(line);
        // Entries go into the innermost open popup, or into the menu bar when none is open.
        auto& target = open.empty() ? resource.menus : open.back()->items;
        if (word == "popup") {
            // The size is tested before the push, so the eighth nested popup is accepted and the
            // ninth refused.
            if (line.empty() || open.size() >= kMaxMenuDepth) return false;
            MenuEntry popup;
            popup.kind = MenuEntry::Kind::Popup;
            popup.text = std::string(line);
            target.push_back(std::move(popup));
            // The pointer stays valid while the popup is open: new entries go only into the
            // innermost popup, so the vector holding this one cannot grow until "end" pops it.
            open.push_back(&target.back());
            return true;
        }
        if (word == "end") {
            if (open.empty() || !line.empty()) return false;
            open.pop_back();
            return true;
        }
        if (word == "separator") {
            if (open.empty() || !line.empty()) return false;
            target.push_back(MenuEntry{MenuEntry::Kind::Separator, 0, {}, {}});
            return true;
        }
        if (word == "item") {
            const std::optional<std::uint32_t> id = number(firstWord(line), kMaxCommandId);
            // Zero passes number() and is refused here. By now line holds only the text, which
            // must not be empty; its own spaces and tab are kept.
            if (open.empty() || !id || *id == 0 || line.empty()) return false;
            target.push_back(MenuEntry{MenuEntry::Kind::Item, *id, std::string(line), {}});
            return true;
        }
        if (word == "accel") {
            const std::optional<std::uint32_t> id = number(firstWord(line), kMaxCommandId);
            // The reverse of an item: accelerators stand outside the popups.
            if (!open.empty() || !id || *id == 0 || line.empty()) return false;
            resource.accelerators.push_back(Accelerator{*id, std::string(line)});
            return true;
        }
        return false;
    });
    // A scan without a bad line can still end inside a popup, which has no line to report and so
    // gets its own message.
    if (!ok || !open.empty()) {
        if (error) *error = ok ? "popup not closed" : "line " + std::to_string(badLine);
        return std::nullopt;
    }
    return resource;
}

std::optional<std::vector<CursorHotSpot>> parseCursorHotSpots(std::string_view text) {
    if (text.size() > kMaxMenuResourceBytes) return std::nullopt;
    std::vector<CursorHotSpot> spots;
    const bool ok = forEachEntry(text, [&spots](std::string_view line, std::size_t) {
        // Separate statements fix the order in which words are taken: "32 7 9" gives id 32, x 7, y
        // 9. A missing word comes out empty and fails, and a fourth is left in line and fails too.
        // Unlike in menus, id 0 is accepted, and repeated ids are kept.
        const std::optional<std::uint32_t> id = number(firstWord(line), kMaxCommandId);
        const std::optional<int> x = coordinate(firstWord(line));
        const std::optional<int> y = coordinate(firstWord(line));
        if (!id || !x || !y || !line.empty()) return false;
        spots.push_back(CursorHotSpot{*id, *x, *y});
        return true;
    });
    if (!ok) return std::nullopt;
    return spots;
}

}  // namespace platform::ui
