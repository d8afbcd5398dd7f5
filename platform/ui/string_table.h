// The program's string table: texts by string id, read from the resource bundle's table file, and the
// formatting of texts whose bundle form is a printf-style format.
//
// Table file: UTF-8 text, one string per line as "<id><TAB><text>"; ids are decimal 0..65535, each at
// most once. In the text "\n", "\t" and "\\" stand for a line feed, a tab and a backslash. Empty lines
// and lines starting with "#" are ignored. Lines end with LF or CRLF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::ui {

// Largest table file read (a longer one is refused).
inline constexpr std::size_t kMaxStringTableBytes = 4 * 1024 * 1024;

class StringTable {
public:
    // Parses a table file. On failure the table is empty and error() names the first bad line.
    static StringTable parse(std::string_view text);

    std::optional<std::string> find(std::uint32_t id) const;
    std::size_t size() const { return strings_.size(); }
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::map<std::uint32_t, std::string>& entries() const { return strings_; }

private:
    std::map<std::uint32_t, std::string> strings_;
    std::string error_;
};

// One argument of a formatted text.
using FormatArg = std::variant<long long, std::string>;

// The argument kinds a printf-style format takes, in order ('i' for d, i, u, x, X, c; 's' for s);
// nullopt when the format holds a conversion this formatter does not know (or a lone "%" at its end).
// Flags "-+ 0#", a width and a precision are allowed; "*" and length modifiers are not.
std::optional<std::string> formatArgKinds(std::string_view format);

// Formats with the arguments; the arguments must match formatArgKinds(format).
std::string formatText(std::string_view format, const std::vector<FormatArg>& args);

// The text of string id formatted with the arguments. builtIn is the program's own form of that string:
// it is used when the table has no such string, and when the table's form takes other arguments than
// builtIn does (a translated or damaged format never reads an argument that is not there).
std::string formatString(std::uint32_t id, std::string_view builtIn, std::initializer_list<FormatArg> args);

}  // namespace platform::ui
