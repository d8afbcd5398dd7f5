// The document's font table: text symbols store a small font number (1..255) that this table
// resolves to a face name. Face names are code-page bytes, as documents store them.
//
// The library also keeps a table of the fonts installed on the machine (filled when the library
// starts, see engine_globals.h), from which the character set and pitch-and-family of a face are
// looked up. The engine has no font back end of its own: the program passes an
// InstalledFontSource (fontconfig through Qt in the real program, a fixed list in tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/byte_stream.h"

class CDC;

namespace quorbel {

// Font type values kept in the installed-font table.
inline constexpr std::uint32_t kFontKindTrueType = 768;
inline constexpr std::uint32_t kFontKindDevice = 1280;
inline constexpr std::uint32_t kFontKindOther = 256;

// Character set of the faces that the installed-font table leaves out.
inline constexpr std::uint8_t kSkippedFontCharSet = 77;

// One face as a font back end reports it. Names are UTF-8.
struct InstalledFontFace {
    std::string faceName;
    std::string scriptName;
    std::uint8_t charSet = 1;
    std::uint8_t pitchAndFamily = 0;
    bool trueType = false;
    bool device = false;
};

// One entry of the installed-font table. Names are code-page bytes, comparable with stored names.
struct InstalledFont {
    std::string faceName;
    std::string scriptName;
    std::uint8_t charSet = 1;
    std::uint8_t pitchAndFamily = 0;
    std::uint32_t kind = kFontKindOther;
};

// The platform's list of installed font faces.
class InstalledFontSource {
public:
    virtual ~InstalledFontSource() = default;
    virtual std::vector<InstalledFontFace> enumerateFaces() const = 0;
};

// A fixed list of faces (tests, and hosts that have no font back end).
class FixedFontSource : public InstalledFontSource {
public:
    FixedFontSource() = default;
    explicit FixedFontSource(std::vector<InstalledFontFace> faces) : faces_(std::move(faces)) {}
    std::vector<InstalledFontFace> enumerateFaces() const override { return faces_; }

private:
    std::vector<InstalledFontFace> faces_;
};

// The font families of a device context (the platform's font engine: fontconfig through Qt in
// the program). Every family is an outline font there.
class DeviceFontSource : public InstalledFontSource {
public:
    explicit DeviceFontSource(CDC& dc) : dc_(dc) {}
    std::vector<InstalledFontFace> enumerateFaces() const override;

private:
    CDC& dc_;
};

// Builds the installed-font table from a source: every face except those of character set 77,
// names converted to the code page.
std::vector<InstalledFont> buildInstalledFontTable(const InstalledFontSource& source);

// Longest face name an entry keeps (its length is stored in one byte).
inline constexpr std::size_t kMaxFontNameBytes = 255;
// Size of the buffer that the char* form of GetFontName fills (name and terminating NUL).
inline constexpr std::size_t kFontNameBufferBytes = 256;

}  // namespace quorbel

class CFontDatas {
public:
    CFontDatas() = default;
    // A copy holds the other table's entries (names mapped again), as operator= does.
    CFontDatas(const CFontDatas& other);
    CFontDatas& operator=(const CFontDatas& other);
    ~CFontDatas() = default;

    // The number of the entry with exactly this name; a new entry when there is none.
    // 0 when no number is free.
    short GetFontNumber(const char* name);
    short GetFontNumber(std::string_view name);
    // Appends an entry with the given number and the name mapped by GetNearestFontName.
    void AddNewFont(short number, const char* name, unsigned char length);
    // Copies the name of the entry with that number; 0 when none has it.
    int GetFontName(int number, std::string& out) const;
    // out must hold kFontNameBufferBytes bytes.
    int GetFontName(int number, char* out) const;

    unsigned char GetCharSet(int number) const;
    unsigned char GetPitchAndFamily(int number) const;
    static unsigned char GetCharSet(const char* name);
    static unsigned char GetPitchAndFamily(const char* name);

    // The substitute of a face from the substitution table, else the name itself (at most
    // kMaxFontNameBytes). in and out may be the same buffer; out must hold kFontNameBufferBytes bytes.
    static void GetNearestFontName(const char* in, char* out);
    static std::string GetNearestFontName(std::string_view name);

    // Empties the list; the names recorded by LoadBuffer are kept.
    void Initalize();
    // Empties the list and forgets the names read from files: the table of a new document.
    void reset();

    long GetBufferSize() const;
    // Writes the table; a non-negative size bounds what is written (whole entries only),
    // a negative size means the buffer was sized with GetBufferSize. Returns the bytes written.
    long SaveBuffer(char* buffer, long size) const;
    void SaveBuffer(platform::ByteWriter& out) const;
    // Appends the entries of a saved table, renumbered past the entries already present.
    // A truncated last entry is ignored.
    void LoadBuffer(const char* buffer, long size);

    // Number of entries (tests and callers that walk the table).
    std::size_t fontCount() const { return entries_.size(); }

protected:
    short GetNewNumber() const;

private:
    struct Entry {
        std::string name;  // at most kMaxFontNameBytes bytes
        std::uint8_t number = 0;
    };
    struct LoadedName {  // a name as it was read from a file
        std::uint8_t number = 0;
        std::string name;
    };

    // The first entry (in list order) whose number is above the given one.
    int ReadFontInfo(short& number, char* name, unsigned char& length) const;
    const Entry* findEntry(int number) const;
    const std::string& nameToSave(const Entry& entry) const;

    std::vector<Entry> entries_;        // in insertion order
    std::vector<LoadedName> loaded_;
};

