/*
 * Converts fret diagrams between the members, a 16-byte record and a line of text kept per chord
 * in an INI profile. Profile access builds the section from the suffix name and the key from root
 * and bass, and passes through the line form in both directions. Emptiness steers it: writing an
 * empty diagram deletes its key, and reading reports success only for a non-empty one.
 */
#include "engine/harmony/fret_info.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/harmony/chord_root_bass.h"
#include "engine/harmony/chord_surfix.h"
#include "engine/model/text_helpers.h"
#include "platform/core/byte_stream.h"
#include "platform/core/codepage.h"
#include "platform/core/ini_profile.h"

namespace {

constexpr std::uint8_t kLineMarkBias = 2;    // the first field holds mark + 2
constexpr std::size_t kCapitalChars = 4;     // characters whose case the section prefix records
constexpr char kSectionPrefix = '~';
constexpr const char* kMajorUpper = "(Major)";

// A profile bound to path, or to nothing when the file is too large to read.
platform::IniProfile openProfile(const std::string& path) {
    return platform::IniProfile(quorbel::profileFits(path) ? path : std::string{});
}

}  // namespace

namespace quorbel {

// The order matters: blanks go first, then "(Major)" is replaced, and only then are capitals
// counted. Bit 8 stands for the first character and 4 for the second, so "mM7" gives "~4mM7" and
// "mm7" gives "~0mm7". The two stay apart even where section names are matched without regard to
// case.
std::string fretProfileSection(const std::string& shortName) {
    std::string name;
    for (char c : shortName)
        if (c != ' ') name += c;
    if (name == kMajorUpper) name = kMajorSurfixName;
    std::uint8_t capitals = 0;
    for (std::size_t i = 0; i < std::min(name.size(), kCapitalChars); ++i)
        if (IsUpperCase(name[i])) capitals = static_cast<std::uint8_t>(capitals | (8 >> i));
    return std::string{kSectionPrefix, BYTEToAscii(capitals)} + name;
}

std::string fretProfileKey(std::int16_t nRoot, std::int16_t nBass) {
    std::string key = procChordRtBsInfo.GetRealRootName(nRoot);
    // Bass numbers run one above root numbers: root 3 with bass 4 gives the root name alone, as
    // does bass 0.
    if (nBass != 0 && nBass != nRoot + 1) key += "/" + procChordRtBsInfo.GetRealBaseName(nBass);
    return key;
}

bool profileFits(const std::string& path) {
    std::error_code ec;
    // A missing file must pass, or the first write to a new profile would be refused.
    if (path.empty() || !std::filesystem::exists(path, ec)) return true;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    const auto size = std::filesystem::file_size(path, ec);
    return !ec && size <= kMaxHarmonyProfileBytes;
}

}  // namespace quorbel

template <std::size_t Strings, std::size_t Barres>
int BasicFretInfo<Strings, Barres>::ReadFromMem(platform::ByteReader& in) {
    const std::int16_t base = in.i16();
    std::array<std::uint8_t, Strings> marks{};
    std::array<std::uint8_t, 2 * Barres> barres{};
    in.bytes(marks.data(), marks.size());
    in.bytes(barres.data(), barres.size());
    // Checked before the members are touched, so a short record leaves the diagram as it was.
    if (in.failed()) return 0;
    m_nBaseFret = base;
    m_byString = marks;
    for (std::size_t k = 0; k < Barres; ++k) m_byBarre[k] = {barres[2 * k], barres[2 * k + 1]};
    return 1;
}

template <std::size_t Strings, std::size_t Barres>
int BasicFretInfo<Strings, Barres>::WriteToMem(platform::ByteWriter& out) const {
    // Both shapes come to 16: 2 + 6 + 8 for the guitar and 2 + 4 + 10 for the ukulele.
    static_assert(2 + Strings + 2 * Barres == kFretRecordBytes);
    out.i16(m_nBaseFret);
    out.bytes(m_byString.data(), m_byString.size());
    for (const auto& barre : m_byBarre) out.bytes(barre.data(), barre.size());
    return 1;
}

template <std::size_t Strings, std::size_t Barres>
void BasicFretInfo<Strings, Barres>::SetFretEmpty() {
    m_byString.fill(kFretNothing);
    for (auto& barre : m_byBarre) barre = {0, 0};
    m_nBaseFret = 0;
}

template <std::size_t Strings, std::size_t Barres>
int BasicFretInfo<Strings, Barres>::IsFretEmpty() const {
    // An open string counts as a mark, but a diagram with all strings not played is empty,
    // whatever its base fret.
    const bool noMarks = std::all_of(m_byString.begin(), m_byString.end(),
                                     [](std::uint8_t m) { return m == kFretNothing || m == kFretNotPlayed; });
    const bool noBarres = std::all_of(m_byBarre.begin(), m_byBarre.end(), [](const auto& b) { return b[0] == b[1]; });
    return noMarks && noBarres ? 1 : 0;
}

template <std::size_t Strings, std::size_t Barres>
int BasicFretInfo<Strings, Barres>::FretInfoToLineString(std::string& line) const {
    line.clear();
    // The sum wraps in a byte, so 254 becomes 0 and 255 becomes 1. Marks 255, 3, 2, 0, 1, 0 with
    // cleared barres at the nut give "154232,00000000,0".
    for (std::uint8_t mark : m_byString) line += BYTEToAscii(static_cast<std::uint8_t>(mark + kLineMarkBias));
    line += ',';
    for (const auto& barre : m_byBarre) {
        line += BYTEToAscii(barre[0]);
        line += BYTEToAscii(barre[1]);
    }
    line += ',';
    line += BYTEToAscii(static_cast<std::uint8_t>(m_nBaseFret & 0xFF));
    return IsFretEmpty() ? 0 : 1;
}

template <std::size_t Strings, std::size_t Barres>
int BasicFretInfo<Strings, Barres>::LineStringToFretInfo(const std::string& line) {
    const std::size_t comma1 = line.find(',');
    const std::string_view all(line);
    const std::string_view marks = all.substr(0, comma1);
    // Strings without a character keep their marks, and surplus characters are ignored. The
    // subtraction wraps back, so '1' gives 255.
    for (std::size_t i = 0; i < std::min(Strings, marks.size()); ++i)
        m_byString[i] = static_cast<std::uint8_t>(AsciiToBYTE(marks[i]) - kLineMarkBias);
    if (comma1 == std::string::npos) return 0;

    const std::size_t comma2 = line.find(',', comma1 + 1);
    const std::string_view barres =
        all.substr(comma1 + 1, comma2 == std::string::npos ? std::string::npos : comma2 - comma1 - 1);
    for (std::size_t k = 0; k < std::min(Barres, barres.size() / 2); ++k)
        m_byBarre[k] = {AsciiToBYTE(barres[2 * k]), AsciiToBYTE(barres[2 * k + 1])};
    if (comma2 == std::string::npos || comma2 + 1 >= line.size()) return 0;

    m_nBaseFret = AsciiToBYTE(line[comma2 + 1]);
    return 1;
}

template <std::size_t Strings, std::size_t Barres>
int BasicFretInfo<Strings, Barres>::ReadInfoFromProfile(std::int16_t nRoot, std::int16_t nBass,
                                                         const std::string& shortName, const std::string& path) {
    if (shortName.empty()) return 0;
    const platform::IniProfile profile = openProfile(path);
    const std::string section = platform::codePageToUtf8(quorbel::fretProfileSection(shortName));
    const std::string value = platform::utf8ToCodePage(
        profile.getString(section, quorbel::fretProfileKey(nRoot, nBass), kEmptyFretLine));
    // Fields the value lacks must not keep the previous chord's marks or barres.
    SetFretEmpty();
    // A full line has 17 characters for either instrument, so the cut spares it. The default line
    // has six marks and four barres; a ukulele ignores the last two marks, and its fifth barre
    // stays cleared from the step before.
    LineStringToFretInfo(std::string(platform::cutCodePage(value, kFretProfileValueChars)));
    return IsFretEmpty() ? 0 : 1;
}

template <std::size_t Strings, std::size_t Barres>
int BasicFretInfo<Strings, Barres>::WriteInfoToProfile(std::int16_t nRoot, std::int16_t nBass,
                                                        const std::string& shortName, const std::string& path) const {
    if (shortName.empty() || path.empty() || !quorbel::profileFits(path)) return 0;
    platform::IniProfile profile(path);
    const std::string section = platform::codePageToUtf8(quorbel::fretProfileSection(shortName));
    const std::string key = quorbel::fretProfileKey(nRoot, nBass);
    std::string line;
    // The absent key is later read as the empty line, so no empty diagram needs storing.
    if (!FretInfoToLineString(line)) return profile.deleteKey(section, key) ? 1 : 0;
    return profile.writeString(section, key, line) ? 1 : 0;
}

template <std::size_t Strings, std::size_t Barres>
int BasicFretInfo<Strings, Barres>::midiKeyOfString(int index, const std::array<std::int16_t, Strings>& open) const {
    if (index < 0 || static_cast<std::size_t>(index) >= Strings) return -1;
    const std::uint8_t mark = m_byString[static_cast<std::size_t>(index)];
    const int pitch = open[static_cast<std::size_t>(index)];
    if (mark == kFretOpen) return pitch;
    // Open pitch 9, base fret 2 and mark 3 give 14. Marks 254 and 255 fall through to -1, even
    // when a barre covers the string.
    if (mark <= kFretLastMark) return pitch + m_nBaseFret + mark;
    return -1;
}

// The member bodies are visible only here and the header declares both shapes extern, so a further
// shape needs a line in each place.
template class BasicFretInfo<6, 4>;
template class BasicFretInfo<4, 5>;
