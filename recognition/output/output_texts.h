// The findings written into the output after the measures: slurs on the system of their end heads (step 98),
// lyric lines with their syllables (step 98), validated chord names and dynamic marks and hairpins on the
// staff they belong to (step 99).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recognition/page/page_image.h"
#include "recognition/staff/staff_connections.h"
#include "recognition/text/text_lines.h"

namespace recognition {

struct RecognitionContext;

void AttachSlurs(RecognitionContext& ctx);
// Every pass-1 text line with text below a staff's middle line becomes a lyric line at the centre of its
// words' boxes. Its leftover regions stay (only chord names drop theirs), so the builder sees both. A syllable
// is hyphenated when the reader read a hyphen after it, or when the page shows one between it and the next
// word that the reader left out (DashBetweenWords). The letters of each word are read again from their ink
// first (CheckLyricLetters).
void AddLyrics(RecognitionContext& ctx);
// Whether the only ink between two words of a line (in the rows of both) is a hyphen: a short flat stroke
// in the middle of the words' height.
bool DashBetweenWords(const PageImage& page, const TextWord& left, const TextWord& right);
// A number printed at a beam of three stems or more, beyond the beam on the stems' side and centred on its
// stems: the number of a tuplet the beam holds.
struct TupletNumber {
    std::int32_t system = 0;  // system number, 0 at the top
    std::int32_t staff = 0;   // staff of the system whose beam it numbers, 0 at the top
    std::int32_t x = 0;       // pixels: the centre of the number's box
    std::int32_t y = 0;
};
// The tuplet numbers among the words read on ctx.page, in the order of the text lines.
std::vector<TupletNumber> FindTupletNumbers(RecognitionContext& ctx);
// Keeps the chord-symbol groups while the page components that name their characters exist (step 52).
void KeepChordGroups(RecognitionContext& ctx);
// Fills ctx's used-character list for DropRegionsUnderChordNames. Uses the kept groups, or builds them when
// none were kept.
void AddChordNames(RecognitionContext& ctx);
// Frees the chord-name work tables; the used-character list stays.
void FreeChordNameTables(RecognitionContext& ctx);
void AddDynamics(RecognitionContext& ctx);

// The head a slur end at (x, y) rests on, or -1. first: the slur's start; above: its arc bulges upwards.
std::int32_t FindSlurEndHead(RecognitionContext& ctx, std::int32_t x, std::int32_t y, bool first, bool above);
// Whether the text is a chord name; a valid name of the short grammar has every "M" written "maj", one whose
// suffix the builder's chord tables spell keeps its printed text. A name's suffix may be followed by a
// bracketed list of altered or added tones ("Db9(#11)"). "on" and "/" start the bass.
bool ValidateChordName(std::string& text);
// The chord name of a chord-symbol group, or an empty text; used-character boxes are appended to `used`.
std::string BuildChordName(RecognitionContext& ctx, std::size_t group, std::int32_t& firstCharacter,
                           std::vector<RegionBox>& used);
// A chord name of a chord-symbol group, its first character's pass-2 item and its characters' boxes.
struct ChordNamePart {
    std::string name;
    std::int32_t first = -1;
    std::vector<RegionBox> characters;
};
// The chord names of a group: its whole text as one name, or else, where the group's characters lie in two
// or more words of its pass-1 line (names printed close together read as one line), each word that is a
// name on its own, in order. Used-character boxes are appended to `used`.
std::vector<ChordNamePart> BuildChordNames(RecognitionContext& ctx, std::size_t group, std::vector<RegionBox>& used);
// The staff a chord name belongs to, or -1; size is the character height x 1741. The nearer of the staff above
// and the staff below wins: the gap to the staff above is taken from the name's upper reference point, the gap
// to the staff below from its lower one, so that a name set in the gap between two systems goes with the staff
// it stands over even where its centre lies nearer the staff above.
std::int32_t ChordNameStaff(RecognitionContext& ctx, const RegionBox& box, std::int32_t size);
// The staff of a dynamic mark or hairpin at (x, y), or -1.
std::int32_t DynamicStaff(const RecognitionContext& ctx, std::int32_t x, std::int32_t y);

// The chord-name work tables: the chord-symbol groups and the boxes of the characters the names used.
struct ChordNameState {
    bool kept = false;
    std::vector<ChordGroup> keptGroups;             // from step 52
    std::vector<std::vector<std::int32_t>> groups;  // per group: used pass-2 items in order
    std::vector<std::int32_t> groupLines;           // per group: its pass-1 line
    std::vector<std::vector<std::int32_t>> groupWords;  // per group: the pass-1 word of each item, -1 none
    std::vector<RegionBox> usedCharacters;
};

}  // namespace recognition
