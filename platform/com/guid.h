// Class, interface and library identifiers: 128-bit values written in the registry form
// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::com {

struct Guid {
    std::array<std::uint8_t, 16> bytes{};  // in the order the text shows them

    friend bool operator==(const Guid&, const Guid&) = default;
    friend auto operator<=>(const Guid&, const Guid&) = default;
};

namespace detail {
constexpr int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace detail

// Parses "{8-4-4-4-12}" (braces required); nullopt for anything else.
constexpr std::optional<Guid> parseGuid(std::string_view text) {
    constexpr std::size_t kTextLength = 38;
    if (text.size() != kTextLength || text.front() != '{' || text.back() != '}') return std::nullopt;
    Guid g;
    std::size_t byte = 0;
    for (std::size_t i = 1; i + 1 < text.size();) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int hi = detail::hexValue(text[i]);
        const int lo = detail::hexValue(text[i + 1]);
        if (hi < 0 || lo < 0 || byte >= g.bytes.size()) return std::nullopt;
        g.bytes[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    if (byte != g.bytes.size()) return std::nullopt;
    return g;
}

// A constant from its text; a malformed text does not compile where it is used as a constant.
consteval Guid guidOf(std::string_view text) {
    const std::optional<Guid> g = parseGuid(text);
    if (!g) throw "malformed GUID text";
    return *g;
}

// The registry form, upper-case hexadecimal.
std::string toString(const Guid& g);

}  // namespace platform::com
