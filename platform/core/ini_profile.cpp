/*
 * Holds an INI file in memory as an ordered list of sections and lines, and writes the whole list
 * back after a change. reload decodes the file to UTF-8 and splits it up; lines that are not keys
 * are kept as they stand, so comments and blank lines survive a save. Lookups take the first
 * section and the first key that match without regard to case. The write and delete methods change
 * the list and then call save, unless writes are deferred, in which case flush must be called to
 * reach the disk.
 */
#include "platform/core/ini_profile.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/core/ascii.h"
#include "platform/core/atomic_file.h"
#include "platform/core/codepage.h"

namespace platform {
namespace {

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// The profile functions drop one pair of matching quotes around a value.
std::string unquote(const std::string& v) {
    // The size test keeps a value of one lone quote from being taken for a pair.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

IniProfile::IniProfile(std::string path) : path_(std::move(path)) { reload(); }

bool IniProfile::reload() {
    // Cleared before the file is opened, so a failed read leaves an empty profile, and deferred
    // changes not yet flushed are dropped.
    sections_.clear();
    std::ifstream in(path_, std::ios::binary);
    if (!in) return false;
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Decoded before it is split: in code pages such as CP932 a trail byte can have the value of
    // '[' or ']', which UTF-8 rules out.
    const std::string text = codePageToUtf8(raw);
    // The nameless first section takes the lines ahead of any header.
    sections_.push_back(Section{});
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string t = trim(line);
        if (t.size() >= 2 && t.front() == '[') {
            const auto close = t.find(']');
            if (close != std::string::npos) {
                sections_.push_back(Section{trim(t.substr(1, close - 1)), {}});
                continue;
            }
        }
        const auto eq = line.find('=');
        // Tested before the split, so a comment such as "; a=1" does not become a key. The whole
        // untrimmed line goes into the key field, from which save writes it back.
        if (t.empty() || t.front() == ';' || eq == std::string::npos) {
            sections_.back().entries.push_back(Entry{line, {}, false});
            continue;
        }
        // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c".
        sections_.back().entries.push_back(Entry{trim(line.substr(0, eq)), trim(line.substr(eq + 1)), true});
    }
    return true;
}

const IniProfile::Section* IniProfile::findSection(const std::string& name) const {
    for (const Section& s : sections_)
        if (!s.name.empty() && equalNoCase(s.name, name)) return &s;
    return nullptr;
}

IniProfile::Section* IniProfile::findSection(const std::string& name) {
    return const_cast<Section*>(static_cast<const IniProfile*>(this)->findSection(name));
}

std::string IniProfile::getString(const std::string& section, const std::string& key, const std::string& fallback) const {
    // Quotes are dropped only on the way out; the stored value keeps them, so a save writes them
    // back.
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (e.isKey && equalNoCase(e.key, key)) return unquote(e.value);
    return fallback;
}

bool IniProfile::hasKey(const std::string& section, const std::string& key) const {
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (e.isKey && equalNoCase(e.key, key)) return true;
    return false;
}

std::int32_t IniProfile::parseProfileInt(const std::string& text) {
    const std::string t = trim(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    std::int64_t v = 0;
    // Stops at the first non-digit: "12abc" gives 12. Masking after each digit also keeps v far
    // from 64-bit overflow; "4294967295" ends as -1 and "4294967296" as 0.
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        v = v * 10 + (t[i] - '0');
        if (v > 0xFFFFFFFFLL) v &= 0xFFFFFFFFLL;  // wraps at 32 bits, as the profile functions do
    }
    if (negative) v = -v;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

std::int32_t IniProfile::getInt(const std::string& section, const std::string& key, std::int32_t fallback) const {
    // Tells a missing key from one without digits: the first gives the fallback, the second 0.
    if (!hasKey(section, key)) return fallback;
    return parseProfileInt(getString(section, key));
}

std::vector<std::string> IniProfile::sections() const {
    std::vector<std::string> names;
    for (const Section& s : sections_)
        if (!s.name.empty()) names.push_back(s.name);
    return names;
}

std::vector<std::string> IniProfile::keys(const std::string& section) const {
    std::vector<std::string> names;
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (e.isKey) names.push_back(e.key);
    return names;
}

bool IniProfile::writeString(const std::string& section, const std::string& key, const std::string& value) {
    // After a missing file the list is empty; this restores the nameless section at the front.
    if (sections_.empty()) sections_.push_back(Section{});
    Section* s = findSection(section);
    if (!s) {
        sections_.push_back(Section{section, {}});
        // Taken after push_back, which may move the sections and leave older pointers dangling.
        s = &sections_.back();
    }
    bool found = false;
    for (Entry& e : s->entries)
        if (e.isKey && equalNoCase(e.key, key)) {
            // The entry keeps its place and the spelling of its key; only the value changes.
            e.value = value;
            found = true;
            break;
        }
    if (!found) {
        // After the last key, before trailing blank lines and comments.
        auto pos = s->entries.end();
        while (pos != s->entries.begin() && !std::prev(pos)->isKey) --pos;
        // With lines a=1 and a blank one, the new key lands between them. A section without keys
        // takes it at its top.
        s->entries.insert(pos, Entry{key, value, true});
    }
    // While writes are deferred, true means only that memory was changed.
    return deferred_ || save();
}

bool IniProfile::writeInt(const std::string& section, const std::string& key, std::int32_t value) {
    return writeString(section, key, std::to_string(value));
}

bool IniProfile::deleteKey(const std::string& section, const std::string& key) {
    if (Section* s = findSection(section))
        for (auto it = s->entries.begin(); it != s->entries.end(); ++it)
            if (it->isKey && equalNoCase(it->key, key)) {
                s->entries.erase(it);
                // Returns at once, because the erase made the iterator invalid. A later duplicate
                // of the key stays and becomes the one found.
                return deferred_ || save();
            }
    // A key that was not there counts as success, and the file is not written.
    return true;
}

bool IniProfile::deleteSection(const std::string& section) {
    for (auto it = sections_.begin(); it != sections_.end(); ++it)
        if (!it->name.empty() && equalNoCase(it->name, section)) {
            // The comments and other kept lines of the section go with it.
            sections_.erase(it);
            return deferred_ || save();
        }
    return true;
}

// Leaves deferral switched on, so later writes wait for another flush.
bool IniProfile::flush() { return save(); }

bool IniProfile::save() {
    std::string text;
    for (const Section& s : sections_) {
        if (!s.name.empty()) text += "[" + s.name + "]\r\n";
        // Keys are written without spaces around '=', whatever the file had, and each line ends in
        // CRLF.
        for (const Entry& e : s.entries) text += e.isKey ? e.key + "=" + e.value + "\r\n" : e.key + "\r\n";
    }
    // Characters the code page lacks become '?' on disk, while memory keeps them until the next
    // reload.
    const std::string bytes = utf8ToCodePage(text);
    return writeFileAtomically(
        path_, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace platform
