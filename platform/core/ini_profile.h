// A private profile (INI) file with the semantics of the Windows profile functions:
// sections and keys are matched without regard to case, keys may hold "/" and "\",
// values are kept verbatim, integers parse like GetPrivateProfileInt (optional sign, then
// leading digits). On disk the text is in the code page with CRLF line ends; files with LF
// ends and ';' comments read too. Every write goes to a temporary file that then replaces the
// old one, so a crash never leaves half a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class IniProfile {
public:
    // Binds to a file; it is read at once when it exists (a missing file is an empty profile).
    explicit IniProfile(std::string path);

    const std::string& path() const { return path_; }

    // Text is UTF-8 here.
    std::string getString(const std::string& section, const std::string& key, const std::string& fallback = {}) const;
    std::int32_t getInt(const std::string& section, const std::string& key, std::int32_t fallback) const;
    bool hasKey(const std::string& section, const std::string& key) const;
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(const std::string& section) const;

    // Each write is saved to disk at once, like the profile functions; false when saving failed.
    bool writeString(const std::string& section, const std::string& key, const std::string& value);
    bool writeInt(const std::string& section, const std::string& key, std::int32_t value);
    bool deleteKey(const std::string& section, const std::string& key);
    bool deleteSection(const std::string& section);

    // Batching: while deferred, writes change memory only; flush() saves once.
    void setDeferred(bool deferred) { deferred_ = deferred; }
    bool flush();
    // Re-reads the file.
    bool reload();

    // GetPrivateProfileInt's parse: optional sign, leading decimal digits; no digits gives 0.
    static std::int32_t parseProfileInt(const std::string& text);

private:
    // A line of a section: a key with its value, or a line kept as it is (comment, blank, junk).
    struct Entry {
        std::string key;
        std::string value;
        bool isKey = true;
    };
    struct Section {
        std::string name;  // empty for lines before the first section header
        std::vector<Entry> entries;
    };

    const Section* findSection(const std::string& name) const;
    Section* findSection(const std::string& name);
    bool save();

    std::string path_;
    std::vector<Section> sections_;
    bool deferred_ = false;
};

}  // namespace platform
