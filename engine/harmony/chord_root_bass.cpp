/*
 * Converts between root or bass numbers and note names, semitones and list positions, using the
 * shared table entries_. Bass b is entry b and root r is entry r + 1, so a root's bass number is
 * one higher and bass 0 is left to mean no bass. Most bass functions therefore shift by one and
 * reuse the root version. The parsers remove what they recognise from the caller's string, leaving
 * the rest for further parsing.
 */
#include "engine/harmony/chord_root_bass.h"

#include "engine/harmony/chord_list.h"
#include "platform/core/codepage.h"
#include "platform/ui/message_box.h"

namespace {

// The parser looks for a natural letter among the entries up to B.
constexpr std::size_t kLastParsedEntry = 17;

bool isRoot(std::int16_t r) { return r >= 0 && static_cast<std::size_t>(r) < kChordRootCount; }
// Bass 0 passes this check, so functions that need a real note test for it separately.
bool isBass(std::int16_t b) { return b >= 0 && static_cast<std::size_t>(b) < kChordBassCount; }

char accidentalChar(std::uint8_t accidental) {
    switch (accidental) {
    case kChordAcciSharp: return '#';
    case kChordAcciFlat: return 'b';
    default: return '\0';
    }
}

// The order list holds entry numbers, hence the minus 1: entry 4 is root 3.
void addNames(const CChordRtBsInfoProc& table, quorbel::ChordListBox& box) {
    for (std::uint8_t entry : kChordListOrder) box.add(table.GetRootName(static_cast<std::int16_t>(entry - 1)));
}

// Item texts are code-page bytes; the string table is UTF-8.
std::string noBassText() {
    // A string id that is not found falls back to the default text, so the item is still added.
    return platform::utf8ToCodePage(platform::ui::findString(kNoBassStringId).value_or(kDefaultNoBassText));
}

}  // namespace

int CChordRtBsInfoProc::GetRootMidiKey(std::int16_t nRoot) const {
    return isRoot(nRoot) ? entries_[static_cast<std::size_t>(nRoot) + 1].semitone : -1;
}

int CChordRtBsInfoProc::GetBaseMidiKey(std::int16_t nBass) const {
    return isBass(nBass) ? entries_[static_cast<std::size_t>(nBass)].semitone : -1;
}

std::string CChordRtBsInfoProc::GetRootName(std::int16_t nRoot) const {
    if (!isRoot(nRoot)) return {};
    const ChordNoteEntry& e = entries_[static_cast<std::size_t>(nRoot) + 1];
    std::string name(1, e.letter);
    if (const char a = accidentalChar(e.accidental)) name += a;
    return name;
}

std::string CChordRtBsInfoProc::GetBaseName(std::int16_t nBass) const {
    if (!isBass(nBass) || nBass == 0) return {};
    return GetRootName(static_cast<std::int16_t>(nBass - 1));
}

// Prefers the sharp spelling: a flat whose preceding entry is a sharp takes that entry's name, so
// root 2 (D flat) is named as root 1 (C sharp).
std::string CChordRtBsInfoProc::GetRealRootName(std::int16_t nRoot) const {
    if (!isRoot(nRoot)) return {};
    const auto entry = static_cast<std::size_t>(nRoot) + 1;
    if (entries_[entry].accidental == kChordAcciFlat && entries_[entry - 1].accidental == kChordAcciSharp)
        return GetRootName(static_cast<std::int16_t>(nRoot - 1));
    return GetRootName(nRoot);
}

std::string CChordRtBsInfoProc::GetRealBaseName(std::int16_t nBass) const {
    if (!isBass(nBass) || nBass == 0) return {};
    // Bass 0 has already returned, so entry - 1 cannot go below 0.
    const auto entry = static_cast<std::size_t>(nBass);
    if (entries_[entry].accidental == kChordAcciFlat && entries_[entry - 1].accidental == kChordAcciSharp)
        return GetBaseName(static_cast<std::int16_t>(nBass - 1));
    return GetBaseName(nBass);
}

// A natural note and an invalid number both give '\0', so the result cannot tell them apart.
char CChordRtBsInfoProc::GetRootTemp(std::int16_t nRoot) const {
    return isRoot(nRoot) ? accidentalChar(entries_[static_cast<std::size_t>(nRoot) + 1].accidental) : '\0';
}

char CChordRtBsInfoProc::GetBaseTemp(std::int16_t nBass) const {
    return isBass(nBass) ? accidentalChar(entries_[static_cast<std::size_t>(nBass)].accidental) : '\0';
}

// Reverses the order used by addNames. An index outside the list gives 0, which is also a valid
// root.
std::int16_t CChordRtBsInfoProc::GetRootNoFromIndex(int nIndex) const {
    if (nIndex < 0 || static_cast<std::size_t>(nIndex) >= kChordRootCount) return 0;
    return static_cast<std::int16_t>(kChordListOrder[static_cast<std::size_t>(nIndex)] - 1);
}

// Item 0 is the no-bass text, so the names start one position later than in the root list.
std::int16_t CChordRtBsInfoProc::GetBaseNoFromIndex(int nIndex) const {
    if (nIndex == 0) return 0;
    return static_cast<std::int16_t>(GetRootNoFromIndex(nIndex - 1) + 1);
}

// For "F#m7" the letter F finds entry 8, the sharp moves to 9, and "m7" stays in text.
std::int16_t CChordRtBsInfoProc::GetBaseNoFromStr(std::string& text) const {
    if (text.empty()) return 0;
    std::size_t found = 0;
    while (found <= kLastParsedEntry &&
           !(entries_[found].letter == text[0] && entries_[found].accidental == kChordAcciNone))
        ++found;
    // Unrecognised text is returned untouched, with 0 as the result.
    if (found > kLastParsedEntry) return 0;
    text.erase(0, 1);
    int entry = static_cast<int>(found);
    if (text.empty()) return static_cast<std::int16_t>(entry);
    // Moving by one entry relies on the table keeping a sharp right after its natural and a flat
    // right before it.
    if (text[0] == '#') {
        text.erase(0, 1);
        ++entry;
    } else if (text[0] == 'b') {
        text.erase(0, 1);
        --entry;
    }
    // Keeps the result off entry 0, which would read as no bass. "B#" steps from 17 to 18 and
    // becomes 1, which is C.
    if (entry < 1 || entry > static_cast<int>(kLastParsedEntry)) entry = 1;
    return static_cast<std::int16_t>(entry);
}

// Unrecognised text and a plain C both give 0; only the C is removed from text.
std::int16_t CChordRtBsInfoProc::GetRootNoFromStr(std::string& text) const {
    const std::int16_t bass = GetBaseNoFromStr(text);
    return bass == 0 ? 0 : static_cast<std::int16_t>(bass - 1);
}

void CChordRtBsInfoProc::SetRootNamesToCombo(quorbel::ChordListBox& box) const {
    box.reset();
    addNames(*this, box);
}

void CChordRtBsInfoProc::SetRootNamesToList(quorbel::ChordListBox& box) const { SetRootNamesToCombo(box); }

// The no-bass item must be added first, because GetBaseNoFromIndex expects it at index 0.
void CChordRtBsInfoProc::SetBaseNamesToCombo(quorbel::ChordListBox& box) const {
    box.reset();
    box.add(noBassText());
    addNames(*this, box);
}

void CChordRtBsInfoProc::SetBaseNamesToList(quorbel::ChordListBox& box) const { SetBaseNamesToCombo(box); }
