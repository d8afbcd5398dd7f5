/*
 * Converts text between the code page, UTF-8 and UTF-16, and walks code-page bytes one character
 * at a time. UTF-16 is the hub: iconv handles only code page to and from UTF-16LE, the UTF-8 steps
 * are written out by hand, and the two direct UTF-8 conversions chain them. The searching, cutting
 * and trimming functions do not use iconv; they step through the bytes by a lead-byte rule. The
 * code page name and that rule are shared by all threads under one mutex and change together,
 * while each thread has its own iconv descriptors.
 */
#include "platform/core/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

namespace platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

std::mutex& codePageMutex() {
    static std::mutex m;
    return m;
}

// Which byte values open a two-byte character. With None each byte counts as one character, which
// is also what a name not listed in leadRuleFor gets.
enum class LeadRule { None, Cp932, Dbcs81FE };

struct CodePageSetting {
    std::string name = "CP932";
    LeadRule rule = LeadRule::Cp932;
};

CodePageSetting& setting() {
    static CodePageSetting s;
    return s;
}

LeadRule leadRuleFor(const std::string& name) {
    std::string upper;
    // Upper-cases ASCII letters by arithmetic ('a' 97 becomes 'A' 65), so the locale has no say in
    // which names match.
    for (char c : name) upper += static_cast<char>((c >= 'a' && c <= 'z') ? c - 32 : c);
    if (upper == "CP932" || upper == "WINDOWS-31J" || upper == "SHIFT_JIS" || upper == "SJIS") return LeadRule::Cp932;
    if (upper == "CP936" || upper == "GBK" || upper == "CP949" || upper == "CP950" || upper == "BIG5")
        return LeadRule::Dbcs81FE;
    return LeadRule::None;
}

// One iconv descriptor per direction and thread, reopened when the code page changes.
class Converter {
public:
    Converter(bool toUtf16) : toUtf16_(toUtf16) {}
    ~Converter() { close(); }
    iconv_t get(const std::string& cp) {
        // A failed open leaves cd_ at -1, so the next call tries again even under the same name.
        if (cd_ == reinterpret_cast<iconv_t>(-1) || cp != name_) {
            close();
            // iconv_open takes the target first. Naming the byte order keeps a byte order mark out
            // of the output and fits the low-byte-first layout that fromLe and utf16ToCodePage
            // use.
            cd_ = toUtf16_ ? iconv_open("UTF-16LE", cp.c_str()) : iconv_open(cp.c_str(), "UTF-16LE");
            name_ = cp;
        }
        // Puts a kept descriptor back in its initial state, so nothing left from an earlier
        // conversion affects this one.
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return cd_;
    }

private:
    void close() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
        cd_ = reinterpret_cast<iconv_t>(-1);
    }
    bool toUtf16_;
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
    std::string name_;
};

std::u16string fromLe(const char* p, std::size_t bytes) {
    std::u16string s(bytes / 2, u'\0');
    // Puts the low byte first: 42 30 becomes 0x3042. The casts to unsigned stop a byte of 0x80 or
    // more from being sign-extended into the high half.
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char16_t>(static_cast<std::uint8_t>(p[2 * i]) | (static_cast<std::uint8_t>(p[2 * i + 1]) << 8));
    return s;
}

}  // namespace

// The name is not checked here. One that iconv does not know shows up only in the conversions,
// which then keep ASCII and replace everything else.
void setCodePage(const std::string& iconvName) {
    std::lock_guard lock(codePageMutex());
    setting().name = iconvName;
    setting().rule = leadRuleFor(iconvName);
}

std::string codePage() {
    std::lock_guard lock(codePageMutex());
    // Returns a copy made under the lock, so the caller's string stays the same if the setting
    // changes later.
    return setting().name;
}

namespace {
LeadRule currentLeadRule() {
    std::lock_guard lock(codePageMutex());
    return setting().rule;
}
}  // namespace

std::u16string codePageToUtf16(std::string_view bytes) {
    thread_local Converter conv(true);
    const std::string cp = codePage();
    iconv_t cd = conv.get(cp);
    std::u16string out;
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Unknown code page: keep ASCII, replace the rest.
        for (unsigned char c : bytes) out += c < 0x80 ? static_cast<char16_t>(c) : kReplacement;
        return out;
    }
    out.reserve(bytes.size());
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buf[512];
    while (inLeft > 0) {
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        // Taken before the result is tested, because iconv may have converted some characters
        // before it stopped.
        out += fromLe(buf, sizeof buf - oLeft);
        if (r == static_cast<std::size_t>(-1)) {
            // A full buffer is no error: iconv has already moved in and inLeft past what it
            // converted, so the next round goes on from there.
            if (errno == E2BIG) continue;
            // An invalid or incomplete sequence: one replacement character per bad byte.
            out += kReplacement;
            // Only one byte is passed over, so the byte after a bad lead byte is decoded on its
            // own and not lost.
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

std::string utf16ToCodePage(std::u16string_view utf16) {
    thread_local Converter conv(false);
    const std::string cp = codePage();
    iconv_t cd = conv.get(cp);
    std::string out;
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        for (char16_t c : utf16) out += c < 0x80 ? static_cast<char>(c) : '?';
        return out;
    }
    std::string le;
    le.reserve(utf16.size() * 2);
    for (char16_t c : utf16) {
        le += static_cast<char>(c & 0xFF);
        le += static_cast<char>(c >> 8);
    }
    char* in = le.data();
    std::size_t inLeft = le.size();
    char buf[512];
    while (inLeft > 0) {
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, sizeof buf - oLeft);
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) continue;
            // A character the code page lacks (or a lone surrogate): '?' for it.
            std::size_t skip = 2;
            // A surrogate pair is one character and gets one '?': U+1F600 is stored as 3D D8 00
            // DE, so u is 0xD83D, v is 0xDE00 and all four bytes are skipped. A lone surrogate
            // skips two.
            if (inLeft >= 4) {
                const char16_t u = static_cast<char16_t>(static_cast<std::uint8_t>(in[0]) | (static_cast<std::uint8_t>(in[1]) << 8));
                const char16_t v = static_cast<char16_t>(static_cast<std::uint8_t>(in[2]) | (static_cast<std::uint8_t>(in[3]) << 8));
                if (u >= 0xD800 && u < 0xDC00 && v >= 0xDC00 && v < 0xE000) skip = 4;
            }
            if (skip > inLeft) skip = inLeft;
            out += '?';
            in += skip;
            inLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

std::u16string utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    const auto byteAt = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    while (i < s.size()) {
        const std::uint8_t c = byteAt(i);
        std::uint32_t cp = kReplacement;
        std::size_t len = 1;
        // The smallest value that needs this length. It rejects overlong forms: C0 80 decodes to
        // 0, below 0x80, and ends up as two replacement characters, one for each byte.
        std::uint32_t min = 0;
        if (c < 0x80) { cp = c; }
        else if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1Fu; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0Fu; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07u; min = 0x10000; }
        else { len = 0; }
        // Tests the length before any following byte is read, so a sequence cut off at the end of
        // the text is invalid and not read past. A length of 0 marks a byte that cannot start a
        // character.
        bool valid = len > 0 && i + len <= s.size();
        // Each following byte adds six bits: E3 81 82 goes from 3 to 0xC1 to 0x3042.
        for (std::size_t k = 1; valid && k < len; ++k) {
            if ((byteAt(i + k) & 0xC0) != 0x80) valid = false;
            else cp = (cp << 6) | (byteAt(i + k) & 0x3Fu);
        }
        if (valid && len > 1 && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))) valid = false;
        if (!valid) {
            out += kReplacement;
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // Splits the 20 bits left over: U+1F600 gives 0xF600, whose top ten bits make 0xD83D
            // and low ten 0xDE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::uint32_t cp = s[i];
        // Joins a high surrogate with the low one after it and steps over both. A surrogate
        // without its partner becomes U+FFFD below, so the output is well-formed UTF-8.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00u);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = kReplacement;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::string codePageToUtf8(std::string_view bytes) { return utf16ToUtf8(codePageToUtf16(bytes)); }

std::string utf8ToCodePage(std::string_view utf8) { return utf16ToCodePage(utf8ToUtf16(utf8)); }

namespace {
bool isLead(LeadRule rule, std::uint8_t b) {
    switch (rule) {
    // The gap from 0xA0 to 0xDF holds the single-byte half-width katakana, which must not swallow
    // the byte after them.
    case LeadRule::Cp932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case LeadRule::Dbcs81FE: return b >= 0x81 && b <= 0xFE;
    case LeadRule::None: return false;
    }
    return false;
}
}  // namespace

bool isLeadByte(std::uint8_t b) { return isLead(currentLeadRule(), b); }

std::size_t codePageCharCount(std::string_view bytes) {
    // Read once, so the whole scan follows one rule and the mutex is not taken for each byte.
    const LeadRule rule = currentLeadRule();
    std::size_t count = 0;
    for (std::size_t i = 0; i < bytes.size(); ++count)
        i += (isLead(rule, static_cast<std::uint8_t>(bytes[i])) && i + 1 < bytes.size()) ? 2 : 1;
    return count;
}

std::string_view cutCodePage(std::string_view bytes, std::size_t n) {
    const LeadRule rule = currentLeadRule();
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t step = (isLead(rule, static_cast<std::uint8_t>(bytes[i])) && i + 1 < bytes.size()) ? 2 : 1;
        // A character that would end beyond n is left out whole: 41 82 A0 cut to 2 bytes under
        // CP932 gives just 41. The result points into the caller's bytes.
        if (i + step > n) break;
        i += step;
    }
    return bytes.substr(0, i);
}

std::size_t codePageCharBytes(std::string_view bytes, std::size_t at) {
    // Gives 0 at or past the end. Elsewhere `at` must already be a character start, since a trail
    // byte alone cannot be told from a lead byte.
    if (at >= bytes.size()) return 0;
    return isLeadByte(static_cast<std::uint8_t>(bytes[at])) && at + 1 < bytes.size() ? 2 : 1;
}

std::size_t findCodePage(std::string_view text, std::string_view what, std::size_t from) {
    if (what.empty()) return from <= text.size() ? from : std::string_view::npos;
    const LeadRule rule = currentLeadRule();
    // Scans from 0 even when from is larger, because boundaries are known only by stepping from
    // the start. In 95 5C under CP932, a search for 5C never tests index 1.
    for (std::size_t i = 0; i < text.size();) {
        if (i >= from && text.compare(i, what.size(), what) == 0) return i;
        i += (isLead(rule, static_cast<std::uint8_t>(text[i])) && i + 1 < text.size()) ? 2 : 1;
    }
    return std::string_view::npos;
}

std::string removeCodePage(std::string_view text, std::string_view what) {
    if (what.empty()) return std::string(text);
    const LeadRule rule = currentLeadRule();
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, what.size(), what) == 0) {
            // The joined text is not searched again: removing "ab" from "aabb" leaves "ab".
            i += what.size();
            continue;
        }
        const std::size_t step = (isLead(rule, static_cast<std::uint8_t>(text[i])) && i + 1 < text.size()) ? 2 : 1;
        out.append(text.substr(i, step));
        i += step;
    }
    return out;
}

std::string trimCodePage(std::string_view text) {
    constexpr std::string_view kWhite = " \t\r\n\v\f";
    const LeadRule rule = currentLeadRule();
    std::size_t first = std::string_view::npos;
    std::size_t end = 0;
    // Runs forward over the whole text, since a byte looked at from the end may be a trail byte.
    // first and end enclose the non-white characters: " a b " gives 1 and 4, so "a b" is returned.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t step = (isLead(rule, static_cast<std::uint8_t>(text[i])) && i + 1 < text.size()) ? 2 : 1;
        if (step == 2 || kWhite.find(text[i]) == std::string_view::npos) {
            if (first == std::string_view::npos) first = i;
            end = i + step;
        }
        i += step;
    }
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first, end - first));
}

}  // namespace platform
