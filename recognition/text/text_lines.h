// Text lines (step 42): the page's printed text (chord symbols, lyrics, titles, any lettering) read from the
// page components. Pass 1 groups components into horizontal clusters and reads each as one line; pass 2
// reads every single component as a word of its own, so that later stages can ask how a lone mark reads as
// text. Both passes leave line lists with their words, boxes and costs and the member components of every
// line.
//
// A text item is named by line * 1000 + word. Later stages treat every item as one character of the symbol
// graph: it carries a kept flag (cleared when the graph drops its node), a score (its cost, at most 1024)
// and a value (its line's size value).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/text/recogniser_work.h"

namespace recognition {

struct RecognitionContext;
struct RecognitionStages;

struct TextWord {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;   // exclusive
    std::int32_t bottom = 0;  // exclusive
    std::int32_t cost = 0;
    std::string text;         // at most 31 characters
    bool kept = true;
    std::string firstText{};  // the first decoding's text when the word's hard search replaced it, else empty
    // Page x of each character's left and right edge (right exclusive), one pair per character of text; empty
    // when the reader's characters are not the text's one to one.
    std::vector<std::int32_t> characterLefts{}, characterRights{};
};

struct TextLine {
    std::int32_t startY = 0;
    std::int32_t startX = 0;
    std::int32_t endY = 0;
    std::int32_t endX = 0;
    std::int32_t sizeValue = 0;
    std::int32_t styleClass = 0;  // the lyric font code 0..7
    std::vector<TextWord> words;
};

// A line list: its lines and, per line, the component indexes of its cluster (clusters without words make
// no line and keep no member list, so line j's members are members[j]).
struct TextLineList {
    std::vector<TextLine> lines;
    std::vector<std::vector<std::int32_t>> members;
};

enum class TextList : std::int32_t {
    Clusters = 0,    // pass 1
    Components = 1,  // pass 2
    Graph = 2,       // kept for the symbol graph; stays empty
};
inline constexpr std::int32_t kTextListCount = 3;
inline constexpr std::int32_t kTextItemFactor = 1000;
inline constexpr std::int32_t kTextItemScoreCap = 1024;

// Counts of the last step 42 (for the benchmark).
struct TextReadCounts {
    std::int32_t clusters = 0;      // pass-1 clusters read
    std::int32_t components = 0;    // pass-2 components read
    std::int32_t hardWords = 0;     // words sent to the hard search
};

// Everything of the text stage in the recognition context.
struct TextState {
    TextRecogniserTables tables;  // step 0 to the free-all
    RecogniserWork work;          // one line at a time
    ClassificationMemo memo;      // step 42
    bool listsSet = false;
    std::array<TextLineList, kTextListCount> lists;
    TextReadCounts counts;
};

// Step 42. With both switches off nothing happens; the passes run when the second is set. Lists still set
// at entry are an internal failure.
const char* FindTextLines(RecognitionContext& ctx, std::int32_t switchA, std::int32_t switchB);
// Frees the lines of every list; the member lists stay until the reset.
void FreeTextLines(RecognitionContext& ctx);
// Registers step 0's word tables and step 42 in a stage table.
void AddTextStages(RecognitionStages& stages);

// Codes 144 and 145 become "'", 148 and 149 the double quote, 158 "fi", 159 "fl"; 143 is dropped.
std::string CleanRecognisedText(std::string_view text);

// Pieces of the passes, for the tests.
struct TextBox {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;   // exclusive
    std::int32_t bottom = 0;  // exclusive
};
// Distance of cluster b from cluster a for the page's line spacing (22.10); 1025: never merged.
std::int32_t ClusterDistance(const TextBox& a, const TextBox& b, std::int32_t spacingFx);
// The style class of a line from its summed style scores: the smallest sum, the first on ties; the mono codes
// 8, 9 read as 4 and 10, 11 as 6.
std::int32_t StyleClassOf(const std::array<std::int64_t, kStyleBits>& sums);
// The cost of a text word: the mean cost times N^-0.3 for N letters or digits, twice the mean cost without.
std::int32_t TextWordCost(std::int32_t meanCost, std::string_view text);

// Accessors; an impossible line or item number is an internal failure.
std::int32_t GetLineCount(const RecognitionContext& ctx, TextList list);
std::int32_t GetLineWordCount(const RecognitionContext& ctx, TextList list, std::int32_t line);
const TextWord& GetLineWord(const RecognitionContext& ctx, TextList list, std::int32_t item);
TextBox GetLineWordBox(const RecognitionContext& ctx, TextList list, std::int32_t item);
void CheckLineWordId(const RecognitionContext& ctx, TextList list, std::int32_t item);
// The third list's accessors.
std::int32_t GetLine2WordCount(const RecognitionContext& ctx, std::int32_t line);
TextBox GetLine2WordBox(const RecognitionContext& ctx, std::int32_t item);
void ClearLine2Word(RecognitionContext& ctx, std::int32_t item);

// The item as a character of the symbol graph: score min(cost, 1024), value = its line's size value.
std::int32_t GetTextItemScore(const RecognitionContext& ctx, TextList list, std::int32_t item);
std::int32_t GetTextItemValue(const RecognitionContext& ctx, TextList list, std::int32_t item);
bool IsTextItemKept(const RecognitionContext& ctx, TextList list, std::int32_t item);
void ClearTextItemKept(RecognitionContext& ctx, TextList list, std::int32_t item);

// A chord-symbol group: one per pass-1 line. Its characters are the pass-2 readings of the line's member
// components in x order, each pass-2 line once and without the dots of i and j read on their own; each is in
// use while the pass-1 word over it is kept. The fallback text is the pass-1 line's own words.
struct ChordCharacter {
    std::int32_t item = 0;       // pass-2 item (line * 1000 + word)
    std::int32_t coveringWord = -1;  // pass-1 item whose box holds the character's centre, -1 none
};
struct ChordGroup {
    std::int32_t line = 0;  // pass-1 line
    std::vector<ChordCharacter> characters;
};
std::vector<ChordGroup> BuildChordGroups(const RecognitionContext& ctx);
bool ChordCharacterInUse(const RecognitionContext& ctx, const ChordCharacter& character);

}  // namespace recognition
