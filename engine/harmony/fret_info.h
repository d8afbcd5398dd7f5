// Fret diagrams: how to finger a chord on a guitar (six strings) or a ukulele (four strings).
//
// A diagram holds one mark per string (lowest string first), a few barres and a base fret. It converts to
// and from a one-line text form, is stored per chord in a fret profile (an INI file) and in documents as a
// 16-byte record.
//
// Line form: three fields separated by ','. The first has one character per string, BYTEToAscii of
// (mark + 2) mod 256: '0' nothing marked, '1' not played, '2' open, '3'..'7' frets 1..5. The second has two
// characters per barre (first and last string). The third is one character, the base fret. The empty guitar
// diagram is "000000,00000000,0".
//
// Profile: section "~" + a capital-letter character + the suffix's short name without blanks, key the root
// (and "/" bass) by their sharp names, value the line form: [~0m7] C#/G#=...
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform {
class ByteReader;
class ByteWriter;
}  // namespace platform

// String marks.
inline constexpr std::uint8_t kFretNothing = 254;
inline constexpr std::uint8_t kFretNotPlayed = 255;
inline constexpr std::uint8_t kFretOpen = 0;
inline constexpr std::uint8_t kFretLastMark = 5;  // marks 1..5: the finger's fret above the base fret

inline constexpr std::size_t kFretRecordBytes = 16;   // one diagram in a document
inline constexpr std::size_t kFretProfileValueChars = 23;
inline constexpr const char* kEmptyFretLine = "000000,00000000,0";

// Pitch of the open guitar strings E A D G B E above the lowest C.
inline constexpr std::array<std::int16_t, 6> nFretBase = {4, 9, 14, 19, 23, 28};
// Pitch of the open ukulele strings G4 C4 E4 A4 in the same numbering.
inline constexpr std::array<std::int16_t, 4> kUkuleleFretBase = {31, 24, 28, 33};

template <std::size_t Strings, std::size_t Barres>
class BasicFretInfo {
public:
    static constexpr std::size_t kStrings = Strings;
    static constexpr std::size_t kBarres = Barres;

    BasicFretInfo() { SetFretEmpty(); }
    // The name is not used: the diagram starts empty.
    explicit BasicFretInfo(const std::string&) : BasicFretInfo() {}
    BasicFretInfo(const BasicFretInfo&) = default;
    BasicFretInfo& operator=(const BasicFretInfo&) = default;
    virtual ~BasicFretInfo() = default;

    // The record: base fret (16-bit), the marks, the barre pairs; 16 bytes. 1, or 0 when it does not fit.
    virtual int ReadFromMem(platform::ByteReader& in);
    virtual int WriteToMem(platform::ByteWriter& out) const;

    void SetFretEmpty();
    // TRUE when no string is marked (254 or 255) and no barre spans strings.
    int IsFretEmpty() const;
    // TRUE when the diagram is not empty.
    int FretInfoToLineString(std::string& line) const;
    // 1 when all three fields were present (the third needs a character), else 0; the fields read stay set.
    int LineStringToFretInfo(const std::string& line);

    // The diagram stored for the chord in the profile at path (the empty diagram when none is stored):
    // TRUE when a non-empty one was found. An empty suffix name returns 0 and keeps the diagram.
    int ReadInfoFromProfile(std::int16_t nRoot, std::int16_t nBass, const std::string& shortName,
                            const std::string& path);
    // Stores the diagram (an empty one deletes the key); 0 when the suffix name is empty or the profile
    // cannot be written.
    int WriteInfoToProfile(std::int16_t nRoot, std::int16_t nBass, const std::string& shortName,
                           const std::string& path) const;

    bool operator==(const BasicFretInfo& other) const {
        return m_byString == other.m_byString && m_byBarre == other.m_byBarre && m_nBaseFret == other.m_nBaseFret;
    }

    std::array<std::uint8_t, Strings> m_byString{};                // kFret... marks, lowest string first
    std::array<std::array<std::uint8_t, 2>, Barres> m_byBarre{};   // {first, last} string; equal: no barre
    std::int16_t m_nBaseFret = 0;  // 0 at the nut, else the fret shown beside the diagram minus one

protected:
    // The pitch of string i above the lowest C from its open pitch: open + base fret + mark for marks
    // 1..5, the open pitch for an open string, -1 otherwise.
    int midiKeyOfString(int index, const std::array<std::int16_t, Strings>& open) const;
};

class CFretInfo : public BasicFretInfo<6, 4> {
public:
    using BasicFretInfo::BasicFretInfo;
    int GetMidiKeyOfString(int nString) const { return midiKeyOfString(nString, nFretBase); }
};

class CFretUkuleleInfo : public BasicFretInfo<4, 5> {
public:
    using BasicFretInfo::BasicFretInfo;
    int GetMidiKeyOfString(int nString) const { return midiKeyOfString(nString, kUkuleleFretBase); }
};

extern template class BasicFretInfo<6, 4>;
extern template class BasicFretInfo<4, 5>;

namespace quorbel {

// Largest fret or conversion profile read; a larger one counts as missing.
inline constexpr std::size_t kMaxHarmonyProfileBytes = 4 * 1024 * 1024;

// Profile section of a suffix (code-page bytes): "~", a character whose bits 8, 4, 2, 1 mark capitals
// among the first four characters, then the short name without blanks ("(Major)" as "(major)").
std::string fretProfileSection(const std::string& shortName);
// Profile key of a chord: the root's sharp name, and "/" with the bass's unless it is none or the root.
std::string fretProfileKey(std::int16_t nRoot, std::int16_t nBass);
// True when path names no file or a regular file small enough to read as a profile.
bool profileFits(const std::string& path);

}  // namespace quorbel
