/*
 * Parses the string table and formats texts with printf-style conversions. parse() takes the file
 * line by line, reads the id before the first tab and unescapes the rest; one bad line empties the
 * table. walkFormat() is the single scanner of formats: formatArgKinds() uses it to list the
 * argument kinds and formatText() to write the output, so both agree on what a conversion is.
 * formatString() compares the kinds of the table's text with those of the built-in form before it
 * lets the table's text be used.
 */
#include "platform/ui/string_table.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/ui/message_box.h"
#include "platform/ui/text_lines.h"

namespace platform::ui {
namespace {

constexpr std::uint32_t kMaxStringId = 65535;

// Gives nullopt for an unknown escape or a backslash at the end. The result is never longer than
// the input, so one reserve is enough.
std::optional<std::string> unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out.push_back(text[i]);
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case '\\': out.push_back('\\'); break;
        default: return std::nullopt;
        }
    }
    return out;
}

// One conversion of a format: its text (from '%' to the conversion letter) and its letter.
struct Conversion {
    std::string_view spec;
    char letter = 0;
};

// Walks the format: literal text goes to `literal`, each conversion to `conversion`. False on a
// conversion the formatter does not know.
template <typename Literal, typename Convert>
bool walkFormat(std::string_view format, Literal literal, Convert conversion) {
    // For "Page %3d" the callbacks get "Page " and then the spec "%3d" with letter d. Literal
    // pieces can be empty, as before a leading conversion.
    std::size_t i = 0;
    while (i < format.size()) {
        const std::size_t percent = format.find('%', i);
        if (percent == std::string_view::npos) {
            literal(format.substr(i));
            break;
        }
        literal(format.substr(i, percent - i));
        std::size_t j = percent + 1;
        if (j < format.size() && format[j] == '%') {
            literal("%");
            i = j + 1;
            continue;
        }
        while (j < format.size() && std::string_view("-+ 0#").find(format[j]) != std::string_view::npos) ++j;
        // Width and precision take up to three digits each; a fourth is read as the conversion
        // letter and refused, as in "%1000d".
        std::size_t digits = 0;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9' && digits < 3) ++j, ++digits;
        if (j < format.size() && format[j] == '.') {
            ++j;
            digits = 0;
            while (j < format.size() && format[j] >= '0' && format[j] <= '9' && digits < 3) ++j, ++digits;
        }
        if (j >= format.size()) return false;
        const char letter = format[j];
        if (std::string_view("diuxXcs").find(letter) == std::string_view::npos) return false;
        conversion(Conversion{format.substr(percent, j + 1 - percent), letter});
        i = j + 1;
    }
    return true;
}

}  // namespace

StringTable StringTable::parse(std::string_view text) {
    StringTable table;
    auto fail = [&table](std::size_t line, const char* why) {
        table.strings_.clear();
        table.error_ = "line " + std::to_string(line) + ": " + why;
        return table;
    };
    if (text.size() > kMaxStringTableBytes) return fail(0, "table file too large");
    std::size_t badLine = 0;
    const char* why = nullptr;
    forEachLine(text, [&](std::string_view line, std::size_t number) {
        badLine = number;
        if (line.empty() || line.front() == '#') return true;
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            why = "no tab after the id";
            return false;
        }
        std::uint32_t id = 0;
        const auto [end_of_id, ec] = std::from_chars(line.data(), line.data() + tab, id);
        // The number must fill the whole part before the tab: "12x" stops early, "-1" and an empty
        // id do not parse, and 70000 parses but is above the limit. "007" is read as 7, so it
        // clashes with a line for 7.
        if (ec != std::errc() || end_of_id != line.data() + tab || tab == 0 || id > kMaxStringId) {
            why = "bad id";
            return false;
        }
        std::optional<std::string> value = unescape(line.substr(tab + 1));
        if (!value) {
            why = "bad escape";
            return false;
        }
        if (!table.strings_.emplace(id, std::move(*value)).second) {
            why = "id given twice";
            return false;
        }
        return true;
    });
    if (why) return fail(badLine, why);
    return table;
}

std::optional<std::string> StringTable::find(std::uint32_t id) const {
    const auto it = strings_.find(id);
    if (it == strings_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> formatArgKinds(std::string_view format) {
    std::string kinds;
    const bool ok = walkFormat(
        format, [](std::string_view) {},
        [&kinds](const Conversion& c) { kinds.push_back(c.letter == 's' ? 's' : 'i'); });
    if (!ok) return std::nullopt;
    return kinds;
}

std::string formatText(std::string_view format, const std::vector<FormatArg>& args) {
    std::string out;
    std::size_t next = 0;
    walkFormat(
        format, [&out](std::string_view text) { out.append(text); },
        [&](const Conversion& c) {
            // With too few arguments the conversion is left out and the text after it still
            // follows.
            if (next >= args.size()) return;
            const FormatArg& arg = args[next++];
            const std::string spec(c.spec);
            char buffer[512];
            int n = -1;
            if (c.letter == 's') {
                if (const auto* s = std::get_if<std::string>(&arg)) {
                    // Long texts without width or precision are appended directly (no buffer limit).
                    if (spec == "%s") {
                        out.append(*s);
                        return;
                    }
                    n = std::snprintf(buffer, sizeof buffer, spec.c_str(), s->c_str());
                }
            } else if (const auto* v = std::get_if<long long>(&arg)) {
                // The conversion letter with the "ll" length modifier, so the argument width always fits.
                std::string wide = spec.substr(0, spec.size() - 1) + "ll" + c.letter;
                // By now "%-5d" has become "%-5lld". A character conversion takes an int, so it
                // keeps its own spec.
                if (c.letter == 'c') wide = spec;
                n = c.letter == 'c' ? std::snprintf(buffer, sizeof buffer, wide.c_str(), static_cast<int>(*v))
                                    : std::snprintf(buffer, sizeof buffer, wide.c_str(), *v);
            }
            // snprintf() returns the full length even when it had to cut, so n is held to the 511
            // characters the buffer can hold. An argument of the wrong kind leaves n at -1 and
            // adds nothing.
            if (n > 0) out.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
        });
    return out;
}

std::string formatString(std::uint32_t id, std::string_view builtIn, std::initializer_list<FormatArg> args) {
    const std::vector<FormatArg> list(args);
    const std::optional<std::string> expected = formatArgKinds(builtIn);
    if (const std::optional<std::string> table = findString(id)) {
        // Kinds, not letters, are compared: for a built-in "%d of %d" ("ii") a table text "%x/%u"
        // is taken, while "%s of %d" ("si") is passed over.
        if (formatArgKinds(*table) == expected) return formatText(*table, list);
    }
    return formatText(builtIn, list);
}

}  // namespace platform::ui
