/*
 * Keeps a document's list of numbered font names and looks up their properties among the installed
 * fonts. Names enter through GetFontNumber, which keeps them as given, or through AddNewFont,
 * which first swaps listed faces for a substitute. LoadBuffer also records each name as the file
 * had it, and saving prefers that record, so a substitution does not reach the saved table.
 * Character set and pitch lookups go from number to name and then to the installed-font table,
 * which has to be built before they can find a face.
 */
#include "engine/model/font_datas.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/model/engine_globals.h"
#include "platform/core/codepage.h"
#include "platform/core/rounding.h"
#include "platform/gdi/dc.h"

namespace quorbel {

std::vector<InstalledFontFace> DeviceFontSource::enumerateFaces() const {
    std::vector<InstalledFontFace> faces;
    // The null family name asks for all families, and returning 1 keeps the enumeration going.
    dc_.EnumFontFamiliesA(nullptr, [&faces](const LOGFONTA& lf) {
        InstalledFontFace face;
        face.faceName = platform::codePageToUtf8(lf.faceName());
        face.charSet = lf.lfCharSet;
        face.pitchAndFamily = lf.lfPitchAndFamily;
        face.trueType = true;
        faces.push_back(std::move(face));
        return 1;
    });
    return faces;
}

// Names go back from UTF-8 to the code page here, because lookups compare them with names stored
// in documents.
std::vector<InstalledFont> buildInstalledFontTable(const InstalledFontSource& source) {
    std::vector<InstalledFont> table;
    for (const InstalledFontFace& face : source.enumerateFaces()) {
        if (face.charSet == kSkippedFontCharSet) continue;
        InstalledFont font;
        font.faceName = platform::utf8ToCodePage(face.faceName);
        font.scriptName = platform::utf8ToCodePage(face.scriptName);
        font.charSet = face.charSet;
        font.pitchAndFamily = face.pitchAndFamily;
        // The outline flag wins when a face has both flags set, giving 768 and not 1280.
        font.kind = face.trueType ? kFontKindTrueType : face.device ? kFontKindDevice : kFontKindOther;
        table.push_back(std::move(font));
    }
    return table;
}

}  // namespace quorbel

namespace {

using quorbel::kMaxFontNameBytes;

struct Substitution {
    std::string_view source;  // double-byte face name, compared byte for byte
    std::string_view substitute;
};

// Names must match whole, byte for byte. None of the substitutes is itself a key, so mapping a
// name a second time, as copying a table does, changes nothing further.
constexpr std::array<Substitution, 6> kSubstitutions{{
    {"\xF6\x66\xF0\xDB\xF0\x73\xF5\xE4", "PIC Gothic"},
    {"\xF6\x66\xF0\xDB\xF0\x73\xF5\xE4\xF6\xB1", "PIC Gothic"},
    {"\xF6\x76\xF4\x5D\xF6\xB1", "PIC ChongBong"},
    {"\xF5\xD5\xF6\x76\xF4\x5D\xF6\xB1", "PIC ChongBong"},
    {"\xF6\xB1\xF0\xC1\xF0\x41\xF0\x99", "PIC Gothic"},
    {"\xF5\xD5\xF0\xDB\xF3\x80\xF6\xB1", "PIC Myongzo"},
}};

// Character set and pitch-and-family of a face that is not installed.
constexpr std::uint8_t kUnknownCharSet = 1;
constexpr std::uint8_t kUnknownPitchAndFamily = 0;

// The limit counts bytes, not characters, since a saved entry holds its length in one byte.
std::string_view cutName(std::string_view name) { return name.substr(0, std::min(name.size(), kMaxFontNameBytes)); }

}  // namespace

CFontDatas::CFontDatas(const CFontDatas& other) { *this = other; }

CFontDatas& CFontDatas::operator=(const CFontDatas& other) {
    // Without this test, assigning a table to itself would empty the list before it is copied.
    if (this == &other) return *this;
    Initalize();
    for (const Entry& entry : other.entries_)
        AddNewFont(entry.number, entry.name.data(), static_cast<unsigned char>(entry.name.size()));
    return *this;
}

short CFontDatas::GetFontNumber(const char* name) {
    return GetFontNumber(std::string_view(name ? name : ""));
}

short CFontDatas::GetFontNumber(std::string_view name) {
    // The name is cut before the search, so a 300-byte name finds the entry its first 255 bytes
    // made earlier. It is not passed through the substitution table.
    const std::string_view key = cutName(name);
    for (const Entry& entry : entries_)
        if (entry.name == key) return entry.number;
    const short number = GetNewNumber();
    // With all 255 numbers taken, no entry is added and the caller gets 0.
    if (number == 0) return 0;
    entries_.push_back(Entry{std::string(key), static_cast<std::uint8_t>(number)});
    return number;
}

// Gaps are left alone while higher numbers remain: entries 1, 2 and 7 give 8. Once 255 is in use,
// entries 1, 2 and 255 give 3.
short CFontDatas::GetNewNumber() const {
    int highest = 0;
    for (const Entry& entry : entries_) highest = std::max<int>(highest, entry.number);
    if (highest < 255) return static_cast<short>(highest + 1);
    // Numbers are one byte: once 255 is taken, the lowest free number serves (0 when none is).
    for (int n = 1; n <= 255; ++n) {
        if (!findEntry(n)) return static_cast<short>(n);
    }
    return 0;
}

// Does not look for an existing entry, so a number can occur twice; findEntry then returns the
// earlier one. Only the low byte of the number is kept, so 257 becomes 1.
void CFontDatas::AddNewFont(short number, const char* name, unsigned char length) {
    const std::string_view given(name ? name : "", name ? length : 0);
    entries_.push_back(Entry{GetNearestFontName(given), static_cast<std::uint8_t>(number & 0xFF)});
}

const CFontDatas::Entry* CFontDatas::findEntry(int number) const {
    for (const Entry& entry : entries_)
        if (entry.number == number) return &entry;
    return nullptr;
}

int CFontDatas::GetFontName(int number, std::string& out) const {
    const Entry* entry = findEntry(number);
    if (!entry) return 0;
    out = entry->name;
    return 1;
}

// The name is at most 255 bytes, so with its terminator it fits the 256-byte buffer. On a result
// of 0 the buffer is left untouched.
int CFontDatas::GetFontName(int number, char* out) const {
    const Entry* entry = findEntry(number);
    if (!entry || !out) return 0;
    // A null name counts as empty whatever length says.
    std::memcpy(out, entry->name.data(), entry->name.size());
    out[entry->name.size()] = '\0';
    return 1;
}

// An unknown number gives 0, while a known number whose face is not installed gives 1 from the
// name form.
unsigned char CFontDatas::GetCharSet(int number) const {
    const Entry* entry = findEntry(number);
    return entry ? GetCharSet(entry->name.c_str()) : 0;
}

unsigned char CFontDatas::GetPitchAndFamily(int number) const {
    const Entry* entry = findEntry(number);
    return entry ? GetPitchAndFamily(entry->name.c_str()) : 0;
}

unsigned char CFontDatas::GetCharSet(const char* name) {
    if (!name || !*name) return kUnknownCharSet;
    const quorbel::InstalledFont* font = quorbel::findInstalledFont(name);
    return font ? font->charSet : kUnknownCharSet;
}

unsigned char CFontDatas::GetPitchAndFamily(const char* name) {
    if (!name || !*name) return kUnknownPitchAndFamily;
    const quorbel::InstalledFont* font = quorbel::findInstalledFont(name);
    return font ? font->pitchAndFamily : kUnknownPitchAndFamily;
}

std::string CFontDatas::GetNearestFontName(std::string_view name) {
    for (const Substitution& s : kSubstitutions)
        if (s.source == name) return std::string(s.substitute);
    return std::string(cutName(name));
}

// Reads at most 255 bytes of the input, and builds the result in its own string before writing,
// which is what lets both pointers name the same buffer.
void CFontDatas::GetNearestFontName(const char* in, char* out) {
    if (!in || !out) return;
    const std::string nearest = GetNearestFontName(std::string_view(in, strnlen(in, kMaxFontNameBytes)));
    std::memmove(out, nearest.data(), nearest.size());
    out[nearest.size()] = '\0';
}

void CFontDatas::Initalize() { entries_.clear(); }

void CFontDatas::reset() {
    entries_.clear();
    loaded_.clear();
}

// An entry loaded from a file goes back out under the name it had there, even if the list holds
// its substitute. The size and both save functions must all use this name, or their byte counts
// would disagree.
const std::string& CFontDatas::nameToSave(const Entry& entry) const {
    for (const LoadedName& loaded : loaded_)
        if (loaded.number == entry.number) return loaded.name;
    return entry.name;
}

long CFontDatas::GetBufferSize() const {
    long size = 0;
    // Two bytes per entry hold the number and the length: names of 10 and 4 bytes take 12 + 6 =
    // 18.
    for (const Entry& entry : entries_) size += static_cast<long>(nameToSave(entry).size()) + 2;
    return size;
}

void CFontDatas::SaveBuffer(platform::ByteWriter& out) const {
    for (const Entry& entry : entries_) {
        const std::string& name = nameToSave(entry);
        out.u8(entry.number);
        out.u8(static_cast<std::uint8_t>(name.size()));
        out.bytes(name.data(), name.size());
    }
}

long CFontDatas::SaveBuffer(char* buffer, long size) const {
    if (!buffer) return 0;
    platform::ByteWriter out;
    SaveBuffer(out);
    std::size_t count = out.size();
    // A negative size sets no limit. With entries of 12 and 6 bytes and room for 15, the count
    // stops at 12, since a partial entry could not be read back.
    if (size >= 0 && count > static_cast<std::size_t>(size)) {
        // Only whole entries that fit.
        count = 0;
        for (const Entry& entry : entries_) {
            const std::size_t next = count + nameToSave(entry).size() + 2;
            if (next > static_cast<std::size_t>(size)) break;
            count = next;
        }
    }
    std::memcpy(buffer, out.buffer().data(), count);
    return static_cast<long>(count);
}

void CFontDatas::LoadBuffer(const char* buffer, long size) {
    if (!buffer || size <= 0) return;
    // Taken once before the loop, so all loaded entries shift by the same amount: with 3 entries
    // present, stored number 1 becomes 4. The sum wraps to one byte, so 254 becomes 1.
    const std::size_t base = entries_.size();
    platform::ByteReader in(buffer, static_cast<std::size_t>(size));
    while (!in.atEnd()) {
        const std::uint8_t stored = in.u8();
        const std::uint8_t length = in.u8();
        const std::string name = in.fixedString(length);
        // One test covers all three reads, so an entry cut short adds nothing to either list.
        if (in.failed()) break;
        const std::uint8_t number = platform::wrapU8(stored + static_cast<std::int64_t>(base));
        // The record keeps the name as a C string.
        loaded_.push_back(LoadedName{number, std::string(name.c_str())});
        AddNewFont(number, name.data(), length);
    }
}

// The number serves as both cursor and result. The name is copied without a terminator, so the
// caller needs length to know where it ends.
int CFontDatas::ReadFontInfo(short& number, char* name, unsigned char& length) const {
    for (const Entry& entry : entries_) {
        if (entry.number > number) {
            number = entry.number;
            length = static_cast<unsigned char>(entry.name.size());
            if (name) std::memcpy(name, entry.name.data(), entry.name.size());
            return 1;
        }
    }
    return 0;
}
