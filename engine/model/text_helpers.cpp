/*
 * Converts between characters and values, searches and cuts strings, moves length-prefixed text
 * through byte buffers and fills a LOGFONTA. The functions keep no state between calls; several
 * edit the string or position passed in and tell by the return value whether they succeeded.
 * ReadCStringFromMem and WriteCStringToMem share one layout, so a change to one needs the same
 * change in the other.
 */
#include "engine/model/text_helpers.h"

#include <algorithm>
#include <cstdlib>

#include "platform/core/ascii.h"
#include "platform/core/rounding.h"

namespace {

constexpr std::uint8_t kNoDigit = 255;
constexpr char kDigitOverflow = '*';
constexpr std::size_t kMaxMemTextBytes = 32767;  // the length field is a signed 16-bit value

char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

int GetDefaultLogFont(LOGFONTA& lf, short size, const char* face, short style, int dpiY) {
    lf = LOGFONTA{};
    // There are 720 tenths of a point in an inch: size 120 at 96 dpi gives 120 * 96 / 720 = 16,
    // stored as -16. GDI takes a negative height as character height, and abs keeps it negative
    // for a negative size too.
    lf.lfHeight = -std::abs(MulDiv(size, dpiY, 720));
    // These bits differ from the style byte of rich texts, where applyStyle reads 0x1 as bold and
    // 0x2 as italic.
    lf.lfItalic = (style & 0x1) ? 1 : 0;
    lf.lfUnderline = (style & 0x4) ? 1 : 0;
    lf.lfStrikeOut = (style & 0x2) ? 1 : 0;
    lf.lfWeight = (style & 0x8) ? 700 : 300;
    lf.lfCharSet = 1;
    lf.lfOutPrecision = 2;
    lf.lfClipPrecision = 0;
    lf.lfQuality = 0;
    lf.lfPitchAndFamily = 16;
    lf.setFaceName(face ? face : "");
    return 1;
}

unsigned char AsciiToBYTE(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c - 'A' + 10);
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 10);
    return kNoDigit;
}

char BYTEToAscii(unsigned char v) {
    if (v <= 9) return static_cast<char>('0' + v);
    if (v <= 35) return static_cast<char>('A' + (v - 10));
    return kDigitOverflow;
}

int IsUpperCase(char c) { return (c >= 'A' && c <= 'Z') ? 1 : 0; }
int IsLowerCase(char c) { return (c >= 'a' && c <= 'z') ? 1 : 0; }

char AsciiToAcci(char c) {
    switch (c) {
    case '#': return kGlyphSharp;
    case 'b': return kGlyphFlat;
    case '$': return kGlyphNatural;
    default: return c;
    }
}

char FindFirstMatchChar(const std::string& text, const std::string& set, int& pos) {
    if (text.empty() || set.empty() || pos < 0 || static_cast<std::size_t>(pos) >= text.size()) return 0;
    const std::size_t found = text.find_first_of(set, static_cast<std::size_t>(pos));
    if (found == std::string::npos) return 0;
    pos = static_cast<int>(found);
    return text[found];
}

int GetStringInBracket(std::string& out, std::string& text) {
    const std::size_t close = text.find(')');
    const std::size_t open = text.find('(');
    if (close == std::string::npos || open == std::string::npos || open > close) return 0;
    // "C(b5)7" gives out "(b5)" and leaves "C7"; the + 1 takes the closing bracket along.
    out = text.substr(open, close - open + 1);
    text.erase(open, close - open + 1);
    return 1;
}

int ReadCStringFromMem(std::span<const std::uint8_t> buffer, unsigned long* position, std::string& text) {
    text.clear();
    if (!position || *position > buffer.size()) return 0;
    platform::ByteReader in(buffer);
    in.seek(*position);
    const std::int16_t length = in.i16();
    if (in.failed() || length < 0) return 0;
    std::string bytes = in.fixedString(static_cast<std::size_t>(length));
    if (in.failed()) return 0;
    // Text and position change only after both reads have succeeded, so a failed call leaves the
    // caller where it was.
    text = std::move(bytes);
    *position += 2 + static_cast<unsigned long>(length);
    return 1;
}

int WriteCStringToMem(platform::ByteWriter& out, unsigned long* position, const std::string& text) {
    // The cut keeps the length within what ReadCStringFromMem accepts; 32768 would read back as a
    // negative length.
    const std::size_t length = std::min(text.size(), kMaxMemTextBytes);
    out.u16(static_cast<std::uint16_t>(length));
    out.bytes(text.data(), length);
    if (position) *position += 2 + static_cast<unsigned long>(length);
    return 1;
}

int FindStringWithCase(std::span<const std::string> items, int start, std::string_view text) {
    const std::size_t first = start < 0 ? 0 : static_cast<std::size_t>(start) + 1;
    for (std::size_t i = first; i < items.size(); ++i)
        if (items[i] == text) return static_cast<int>(i);
    return -1;
}

int FindStringExactNoCase(std::span<const std::string> items, int start, std::string_view text) {
    const std::size_t count = items.size();
    if (count == 0) return -1;
    // The search wraps round and tests start itself last: with 5 items and start 2 the order is 3,
    // 4, 0, 1, 2. A start outside the list begins at 0.
    const std::size_t first = (start < 0 || static_cast<std::size_t>(start) >= count) ? 0 : static_cast<std::size_t>(start) + 1;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t i = (first + k) % count;
        if (platform::equalNoCase(items[i], text)) return static_cast<int>(i);
    }
    return -1;
}

std::string AnalyzeFileName(std::string& path) {
    const auto last = std::find_if(path.rbegin(), path.rend(), isSeparator);
    if (last == path.rend()) return {};
    // For "a/b/c.txt" cut is 4, which gives the folder "a/b/" and leaves "c.txt".
    const std::size_t cut = static_cast<std::size_t>(path.rend() - last);  // just past the separator
    std::string folder = path.substr(0, cut);
    path.erase(0, cut);
    return folder;
}

int GetRelativeFileName(std::string& path, const std::string& base) {
    std::string folder = base;
    if (!folder.empty() && !isSeparator(folder.back()))
        folder += (folder.find('/') != std::string::npos) ? '/' : '\\';
    if (folder.empty() || path.empty() || path.size() <= folder.size()) {
        path.clear();
        return 0;
    }
    std::string upperPath = path, upperBase = folder;
    std::transform(upperPath.begin(), upperPath.end(), upperPath.begin(), asciiUpper);
    std::transform(upperBase.begin(), upperBase.end(), upperBase.begin(), asciiUpper);
    // Upper-casing swaps byte for byte, so an index found here also fits path. The two separators
    // are not treated as equal: a base with '/' does not match a path with '\\'.
    const std::size_t at = upperPath.find(upperBase);
    if (at == std::string::npos) {
        path.clear();
        return 0;
    }
    path.erase(0, at + folder.size());
    return 1;
}
