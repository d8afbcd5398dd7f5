// The lines of the bundle's text resources: LF or CRLF ends, numbered from 1.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform::ui {

// Calls visit(line, number) for each line without its end; stops at the first visit that returns false and
// returns false then.
template <typename Visit>
bool forEachLine(std::string_view text, Visit visit) {
    std::size_t pos = 0;
    std::size_t number = 0;
    while (pos < text.size()) {
        ++number;
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!visit(line, number)) return false;
    }
    return true;
}

}  // namespace platform::ui
