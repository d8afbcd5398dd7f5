// The note-name table of chord symbols: root and bass numbers to letters, accidentals, pitch classes and
// list entries, and typed or listed names back to numbers.
//
// One table of 23 entries, two numberings:
//  - bass number b = the entry index 0..22; 0 is "no bass";
//  - root number r = the entry index minus one, 0..21 (0 is C, 21 is Fb); a root always names a note.
// Numbers outside those ranges name nothing: the name operations give "", the pitch operations -1 and
// the accidental operations '\0'.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quorbel {
class ChordListBox;
}

// Accidental codes of the table.
inline constexpr std::uint8_t kChordAcciNone = 0;
inline constexpr std::uint8_t kChordAcciSharp = 1;
inline constexpr std::uint8_t kChordAcciFlat = 2;

struct ChordNoteEntry {
    std::int16_t semitone;   // pitch class 0 (C) .. 11 (B); -1 for no note
    char letter;
    std::uint8_t accidental;  // kChordAcci...
};

inline constexpr std::size_t kChordNoteCount = 23;
inline constexpr std::size_t kChordRootCount = 22;
inline constexpr std::size_t kChordBassCount = 23;

inline constexpr std::array<ChordNoteEntry, kChordNoteCount> kChordNoteTable = {{
    {-1, 'X', kChordAcciNone}, {0, 'C', kChordAcciNone},  {1, 'C', kChordAcciSharp}, {1, 'D', kChordAcciFlat},
    {2, 'D', kChordAcciNone},  {3, 'D', kChordAcciSharp}, {3, 'E', kChordAcciFlat},  {4, 'E', kChordAcciNone},
    {5, 'F', kChordAcciNone},  {6, 'F', kChordAcciSharp}, {6, 'G', kChordAcciFlat},  {7, 'G', kChordAcciNone},
    {8, 'G', kChordAcciSharp}, {8, 'A', kChordAcciFlat},  {9, 'A', kChordAcciNone},  {10, 'A', kChordAcciSharp},
    {10, 'B', kChordAcciFlat}, {11, 'B', kChordAcciNone}, {11, 'C', kChordAcciFlat}, {0, 'B', kChordAcciSharp},
    {5, 'E', kChordAcciSharp}, {11, 'H', kChordAcciNone}, {4, 'F', kChordAcciFlat},
}};

// Entries in the order the root and bass boxes show them: B#, C, C#, Db, D, D#, Eb, E, E#, Fb, F, F#, Gb,
// G, G#, Ab, A, A#, Bb, B, Cb, H.
inline constexpr std::array<std::uint8_t, kChordRootCount> kChordListOrder = {
    19, 1, 2, 3, 4, 5, 6, 7, 20, 22, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 21};

namespace detail {
constexpr std::array<std::int32_t, kChordRootCount> rootSemitones() {
    std::array<std::int32_t, kChordRootCount> table{};
    for (std::size_t r = 0; r < kChordRootCount; ++r) table[r] = kChordNoteTable[r + 1].semitone;
    return table;
}
constexpr std::array<std::int32_t, kChordBassCount> bassSemitones() {
    std::array<std::int32_t, kChordBassCount> table{};
    for (std::size_t b = 1; b < kChordBassCount; ++b) table[b] = kChordNoteTable[b].semitone;
    return table;
}
}  // namespace detail

// Pitch classes for arithmetic on played notes: by root number, and by bass number (bass 0 gives 0).
inline constexpr std::array<std::int32_t, kChordRootCount> kRootSemitones = detail::rootSemitones();
inline constexpr std::array<std::int32_t, kChordBassCount> kBassSemitones = detail::bassSemitones();

// String id of the first item of a bass box (no bass).
inline constexpr std::uint32_t kNoBassStringId = 62114;
inline constexpr const char* kDefaultNoBassText = "(none)";

class CChordRtBsInfoProc {
public:
    constexpr CChordRtBsInfoProc() = default;

    int GetRootMidiKey(std::int16_t nRoot) const;
    int GetBaseMidiKey(std::int16_t nBass) const;
    // Letter, then '#' or 'b' (C#, Bb, H).
    std::string GetRootName(std::int16_t nRoot) const;
    std::string GetBaseName(std::int16_t nBass) const;
    // The sharp twin of a flat whose table neighbour below is that twin (Db -> C#); Cb and Fb stay.
    // These names key the stored fret diagrams.
    std::string GetRealRootName(std::int16_t nRoot) const;
    std::string GetRealBaseName(std::int16_t nBass) const;
    // '#', 'b', or '\0' without accidental.
    char GetRootTemp(std::int16_t nRoot) const;
    char GetBaseTemp(std::int16_t nBass) const;

    // List positions to numbers: a root position outside 0..21 gives 0 (C); bass position 0 is the no-bass
    // item, others give the root number of position - 1, plus one.
    std::int16_t GetRootNoFromIndex(int nIndex) const;
    std::int16_t GetBaseNoFromIndex(int nIndex) const;

    // Parse a note name from the front of text, which loses what was consumed; the rest is the chord's
    // suffix, slash and so on. The root form gives the bass result minus one (0 stays 0).
    std::int16_t GetBaseNoFromStr(std::string& text) const;
    std::int16_t GetRootNoFromStr(std::string& text) const;

    // Empty the box, then add the 22 names in list order (bass boxes: the no-bass text first).
    void SetRootNamesToCombo(quorbel::ChordListBox& box) const;
    void SetRootNamesToList(quorbel::ChordListBox& box) const;
    void SetBaseNamesToCombo(quorbel::ChordListBox& box) const;
    void SetBaseNamesToList(quorbel::ChordListBox& box) const;

private:
    std::array<ChordNoteEntry, kChordNoteCount> entries_ = kChordNoteTable;
};

// The engine's table.
inline constexpr CChordRtBsInfoProc procChordRtBsInfo{};
