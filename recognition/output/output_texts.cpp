#include "recognition/output/output_texts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/frame/stage_helpers.h"
#include "recognition/output/ending_brackets.h"
#include "recognition/output/lyric_letters.h"
#include "recognition/output/recognition_output.h"
#include "recognition/staff/ledger_lines.h"
#include "recognition/staff/staff_records.h"
#include "recognition/text/text_lines.h"

namespace recognition {

namespace {

// Percentages of the page line spacing.
constexpr std::int32_t kSlurReachOut = 500;   // a head this far beyond a slur end, on the outside
constexpr std::int32_t kSlurReachIn = 100;    // and this far on the inside
constexpr std::int32_t kSlurDepth = 800;      // heads within this depth under (or over) the end
constexpr std::int32_t kChordReach = 1000;    // chord names beyond the staff ends and from the staff
constexpr std::int32_t kChordHeadsX = 500;    // heads near a chord name, across
constexpr std::int32_t kChordHeadsY = 1000;   // and down
constexpr std::int32_t kMarkGap = 100;        // letters of one dynamic mark
constexpr std::int32_t kMarkFar = 1200;       // a mark this far below a staff is not its own
constexpr std::int32_t kMarkNear = 300;       // a mark this close above the next staff may go down
constexpr std::int32_t kChordSizeScale = 1741;
constexpr std::int32_t kChordRaise = 3072;    // the reference points lie size / 3072 above and below the centre
constexpr std::int32_t kLoneCapitalSpace = 75;  // a word space, in hundredths of a lone capital's height
constexpr std::int32_t kSignReach = 12;         // a sign before a name reaches this far over and under its letters, in
                                                // hundredths of their height
// Staff positions (16 per line spacing): word clusters whose base lines lie this close are one lyric row.
constexpr std::int32_t kLyricRowSpread = 8;
constexpr std::int32_t kDoubtfulWordCost = 1000;  // a word read at this cost or more may be any ink
constexpr std::int32_t kStaffBottomPosition = 64;  // the bottom line: the middle (32) and two spacings
// Bits of a text line's style class (its lyric font code).
constexpr std::int32_t kBoldStyleBit = 1;
constexpr std::int32_t kItalicStyleBit = 2;
constexpr std::int32_t kMostDirectionWords = 3;  // words of a row that may be a direction, no verse
// Staff positions and staff-relative x (both 16 per line spacing) around a tuplet number of a beamed group: it is
// no wider than a spacing and a half, centred on the group's stems within a spacing, and begins beyond the beam
// (on the stems' side) within a spacing and a half, reaching at most half a spacing over it. Syllables stand
// further off, under the notes and their beams.
constexpr std::int32_t kNumberWidth = 24;
constexpr std::int32_t kNumberOffCentre = 16;
constexpr std::int32_t kNumberReach = 24;
constexpr std::int32_t kNumberOverlap = 8;
constexpr std::size_t kFewestTupletStems = 3;
// Staff spaces from an ending bracket's left hook and line within which its number stands.
constexpr std::int32_t kEndingNumberReach = 3;
// Staff-relative x (16 per line spacing): note columns closer than two line spacings are one column.
constexpr std::int32_t kFewestColumnUnits = 32;

constexpr std::uint8_t kReaderHyphen = 152;

bool isHyphenWord(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c != '-' && static_cast<std::uint8_t>(c) != kReaderHyphen) return false;
    return true;
}

bool isHyphen(char c) { return c == '-' || static_cast<std::uint8_t>(c) == kReaderHyphen; }

// The syllables of a lyric word. A hyphen set close to its syllables is read into the word ("Pedd-ling",
// "-ted", "Plan-"): the word is cut at its hyphens, each part placed at the centre of its share of the word's
// characters and hyphenated when a hyphen follows it. leadingHyphen: the word began with one, so the
// syllable before it is hyphenated.
struct SyllablePart {
    std::string text;
    std::int32_t x = 0;
    bool hyphen = false;
};

std::vector<SyllablePart> syllableParts(const TextWord& word, bool& leadingHyphen) {
    const std::string& t = word.text;
    const auto n = static_cast<std::int64_t>(t.size());
    const std::int64_t width = word.right - word.left;
    std::vector<SyllablePart> parts;
    std::size_t i = 0;
    while (i < t.size() && isHyphen(t[i])) ++i;
    leadingHyphen = i > 0;
    while (i < t.size()) {
        std::size_t end = i;
        while (end < t.size() && !isHyphen(t[end])) ++end;
        SyllablePart part;
        part.text = t.substr(i, end - i);
        part.x = word.left + static_cast<std::int32_t>(RoundDiv(width * static_cast<std::int64_t>(i + end), 2 * n));
        i = end;
        while (i < t.size() && isHyphen(t[i])) ++i;
        part.hyphen = i > end;
        parts.push_back(std::move(part));
    }
    if (parts.size() == 1 && !leadingHyphen && !parts[0].hyphen) parts[0].x = (word.left + word.right) / 2;
    return parts;
}

// The staff-relative x of the note columns of a staff (its note groups, rests left out), in x order.
std::vector<std::int32_t> noteColumns(RecognitionContext& ctx, std::int32_t staff) {
    std::vector<std::int32_t> columns;
    const RecognizedStaff& st = OutputStaff(ctx, StaffSystemOf(ctx, staff), StaffIndexInSystem(ctx, staff));
    for (const RecognizedMeasure& m : st.measures)
        for (const MeasureItem& item : m.items)
            if (item.type == kItemNoteGroup && !IsRestGroup(item)) columns.push_back(item.words[kGroupX]);
    std::sort(columns.begin(), columns.end());
    // Heads of one chord set beside each other (a second) or two voices' heads of one beat are one column.
    std::vector<std::int32_t> merged;
    for (std::size_t i = 0; i < columns.size();) {
        std::size_t j = i + 1;
        while (j < columns.size() && columns[j] - columns[j - 1] < kFewestColumnUnits) ++j;
        merged.push_back((columns[i] + columns[j - 1]) / 2);
        i = j;
    }
    return merged;
}

// A lyric word cut where it stands under two notes. Syllables of quick notes are set nearly touching and the
// reader takes them for one word ("lightscome"); a syllable is centred under its note. Between each two note
// columns inside the word, the word is cut at the widest blank between two of its characters there; the cut
// holds when every part is centred on its note within a quarter of the notes' distance. A word under one note,
// one whose characters the reader did not place one by one, and one with digits or hyphens stay whole.
std::vector<SyllablePart> cutAtNotes(const RecognitionContext& ctx, const std::vector<std::int32_t>& columns,
                                     std::int32_t staff, const TextWord& word) {
    std::vector<SyllablePart> parts;
    const std::string& t = word.text;
    const bool plain = t.size() >= 2 && std::all_of(t.begin(), t.end(), [](char c) {
                           const auto u = static_cast<unsigned char>(c);
                           return u > ' ' && u < 0x7f && c != '-' && !std::isdigit(u);
                       });
    const std::int32_t first = StaffRelativeX(ctx, staff, word.left), last = StaffRelativeX(ctx, staff, word.right);
    const auto inside =
        std::count_if(columns.begin(), columns.end(), [&](std::int32_t c) { return c > first && c < last; });
    if (!plain || inside < 2) return parts;
    if (word.characterLefts.size() != t.size()) return parts;
    struct Glyph {
        std::int32_t left, right;  // page x, right exclusive
    };
    std::vector<Glyph> glyphs;
    for (std::size_t i = 0; i < t.size(); ++i) glyphs.push_back({word.characterLefts[i], word.characterRights[i]});
    const auto x = [&](std::int32_t page) { return StaffRelativeX(ctx, staff, page); };
    struct Cut {
        std::size_t glyph;  // the first glyph after the cut
        std::int32_t a, b;  // the note columns on either side
    };
    const auto centre = [&](std::size_t from, std::size_t to) {
        return (x(glyphs[from].left) + x(glyphs[to - 1].right)) / 2;
    };
    std::vector<Cut> cuts;
    for (std::size_t c = 0; c + 1 < columns.size(); ++c) {
        const std::int32_t a = columns[c], b = columns[c + 1];
        if (a <= first || b >= last) continue;
        std::size_t cut = 0;
        std::int32_t widest = 0;
        for (std::size_t g = cuts.empty() ? 1 : cuts.back().glyph + 1; g < glyphs.size(); ++g) {
            // An apostrophe stands inside its syllable ("I'll", "o'er").
            if (t[g - 1] == '\'' || t[g] == '\'') continue;
            const std::int32_t blank = glyphs[g].left - glyphs[g - 1].right;
            if (x(glyphs[g - 1].right) > a && x(glyphs[g].left) < b && blank > widest) {
                widest = blank;
                cut = g;
            }
        }
        if (cut > 0) cuts.push_back({cut, a, b});
    }
    for (std::size_t k = 0; k <= cuts.size() && !cuts.empty(); ++k) {
        const std::size_t from = k == 0 ? 0 : cuts[k - 1].glyph, to = k < cuts.size() ? cuts[k].glyph : glyphs.size();
        const Cut& near = cuts[k == 0 ? 0 : k - 1];
        const std::int32_t column = k == 0 ? near.a : near.b;
        if (4 * std::abs(centre(from, to) - column) > near.b - near.a) return {};
        // A sung syllable holds a vowel: a part without one ("b", the "d" of "dim.") is a word cut wrongly.
        if (t.find_first_of("aeiouyAEIOUY", from) >= to) return {};
        SyllablePart part;
        part.text = t.substr(from, to - from);
        part.x = (glyphs[from].left + glyphs[to - 1].right) / 2;
        parts.push_back(std::move(part));
    }
    return parts;
}

// A word that can be sung: no digits (a measure number), not only hyphens and marks, nor a dynamic or a
// tempo word that the symbol stages read as well.
bool isSyllableText(std::string_view text) {
    std::string letters;
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) return false;  // also a number misread in part ("l0")
        if (std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80) letters += c;
    }
    if (letters.empty()) return false;
    for (const std::string_view mark : {"ppp", "pp", "p", "mp", "mf", "f", "ff", "fff", "sf", "sfz", "fp", "fz",
                                        "cresc", "dim", "rit", "rall", "accel"})
        if (letters == mark) return false;
    return true;
}

// A word of a pass-1 line that may be a syllable: text that the symbol graph kept. A word whose node the graph
// dropped was read as a symbol there (a stem and head below the staff read as "T", a dynamic mark).
bool isLyricWord(const TextWord& w) {
    return !w.text.empty() && w.kept;
}

bool hasCapital(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; });
}

// For every page component a pass-2 line read, that line (-1 for the others).
std::vector<std::int32_t> componentLines(const RecognitionContext& ctx) {
    const TextLineList& singles = ctx.text.lists[static_cast<std::size_t>(TextList::Components)];
    std::vector<std::int32_t> lineOf;
    for (std::size_t k = 0; k < singles.members.size(); ++k)
        for (const std::int32_t m : singles.members[k]) {
            if (m < 0) continue;
            if (static_cast<std::size_t>(m) >= lineOf.size()) lineOf.resize(static_cast<std::size_t>(m) + 1, -1);
            lineOf[static_cast<std::size_t>(m)] = static_cast<std::int32_t>(k);
        }
    return lineOf;
}

// Whether the word of a pass-1 line was read from one lone mark: one of the line's member components has its
// pass-2 reading centred in the word's box, and no other. A syllable of two letters is printed as two marks at
// least (an i as its stem and its dot); a fingering digit, the number of an ending or a speck is one mark,
// which the reader may still spell as small letters ("om", "i", "s").
bool readFromOneMark(const RecognitionContext& ctx, const std::vector<std::int32_t>& lineOf, const TextLine& line,
                     const TextWord& word) {
    const TextLineList& clusters = ctx.text.lists[static_cast<std::size_t>(TextList::Clusters)];
    const TextLineList& singles = ctx.text.lists[static_cast<std::size_t>(TextList::Components)];
    const std::size_t j = static_cast<std::size_t>(&line - clusters.lines.data());
    if (j >= clusters.members.size()) return false;
    std::int32_t marks = 0;
    for (const std::int32_t m : clusters.members[j]) {
        if (m < 0 || static_cast<std::size_t>(m) >= lineOf.size() || lineOf[static_cast<std::size_t>(m)] < 0) continue;
        const TextLine& single = singles.lines[static_cast<std::size_t>(lineOf[static_cast<std::size_t>(m)])];
        const bool inWord = std::any_of(single.words.begin(), single.words.end(), [&](const TextWord& sw) {
            const std::int32_t cx = (sw.left + sw.right) / 2, cy = (sw.top + sw.bottom) / 2;
            return cx >= word.left && cx < word.right && cy >= word.top && cy < word.bottom;
        });
        if (inWord) ++marks;
    }
    return marks == 1;
}

// Whether a word stands where the number of a tuplet beamed on the staff is printed: over or under a beam of
// three stems or more, beyond it on the stems' side, centred on the group. A word read there is the number (a 3,
// which the reader spells "a", "3t" or "Kg"), not a syllable, however confidently it was read.
bool tupletNumberOfStaff(RecognitionContext& ctx, std::int32_t staff, const TextWord& w) {
    const std::int32_t cx = (w.left + w.right) / 2;
    const std::int32_t x = StaffRelativeX(ctx, staff, cx);
    if (StaffRelativeX(ctx, staff, w.right) - StaffRelativeX(ctx, staff, w.left) > kNumberWidth) return false;
    const std::int32_t top = StaffPositionAt(ctx, staff, w.top, cx), bottom = StaffPositionAt(ctx, staff, w.bottom, cx);
    const RecognizedStaff& st = OutputStaff(ctx, StaffSystemOf(ctx, staff), StaffIndexInSystem(ctx, staff));
    for (const RecognizedMeasure& m : st.measures) {
        std::map<std::int32_t, std::vector<const MeasureItem*>> beams;  // stems by beam group
        for (const MeasureItem& item : m.items)
            if (item.type == kItemNoteGroup && !IsRestGroup(item) && item.words[kGroupMemberCount] > 1)
                beams[item.words[kGroupBeamGroup]].push_back(&item);
        for (auto& [group, stems] : beams) {
            if (stems.size() < kFewestTupletStems) continue;
            std::stable_sort(stems.begin(), stems.end(), [](const MeasureItem* a, const MeasureItem* b) {
                return a->words[kGroupX] < b->words[kGroupX];
            });
            const std::int32_t first = stems.front()->words[kGroupX], last = stems.back()->words[kGroupX];
            if (std::abs(2 * x - first - last) > 2 * kNumberOffCentre) continue;
            std::size_t k = 1;
            while (k + 1 < stems.size() && stems[k]->words[kGroupX] < x) ++k;
            const MeasureItem& a = *stems[k - 1];
            const MeasureItem& b = *stems[k];
            const bool up = a.words[kGroupStemUp] != 0;
            if (up != (b.words[kGroupStemUp] != 0)) continue;
            const std::int32_t ax = a.words[kGroupX], bx = b.words[kGroupX];
            const std::int32_t ay = a.words[kGroupStemEnd], by = b.words[kGroupStemEnd];
            // The beam's row at the word: the stem ends on either side of it, joined by a straight line.
            const std::int32_t beam =
                bx > ax ? ay + static_cast<std::int32_t>(RoundDiv(std::int64_t{by - ay} * (x - ax), bx - ax)) : ay;
            if (up ? bottom <= beam + kNumberOverlap && bottom >= beam - kNumberReach
                   : top >= beam - kNumberOverlap && top <= beam + kNumberReach)
                return true;
        }
    }
    return false;
}

// The staff whose beamed tuplet the word is the number of: the staff above it or the next staff of its system;
// -1 for none.
std::int32_t tupletNumberStaff(RecognitionContext& ctx, const TextWord& w) {
    const std::int32_t cx = (w.left + w.right) / 2, cy = (w.top + w.bottom) / 2;
    const std::int32_t above = LastStaffAbove(ctx, cy, cx);
    if (above >= 0 && tupletNumberOfStaff(ctx, above, w)) return above;
    const std::int32_t below = above + 1;
    if (below >= StaffCount(ctx) || (above >= 0 && StaffSystemOf(ctx, below) != StaffSystemOf(ctx, above))) return -1;
    return tupletNumberOfStaff(ctx, below, w) ? below : -1;
}

bool tupletNumber(RecognitionContext& ctx, const TextWord& w) {
    return tupletNumberStaff(ctx, w) >= 0;
}

// Whether the word is the number of an ending: it stands in the bracket's corner, under its line and right of
// its left hook, within the first few spaces of the bracket.
bool endingNumber(const RecognitionContext& ctx, const std::vector<EndingBracket>& endings, const TextWord& w) {
    const std::int32_t cx = (w.left + w.right) / 2, cy = (w.top + w.bottom) / 2;
    const std::int32_t staff = LastStaffAbove(ctx, cy, cx) + 1;
    if (staff >= StaffCount(ctx)) return false;
    const StaffRecord& record = StaffAt(ctx, staff);
    const std::int32_t sp = (record.Spacing + 512) >> 10;
    return std::any_of(endings.begin(), endings.end(), [&](const EndingBracket& e) {
        return e.system == record.SystemNumber && w.left >= e.left - sp / 2 &&
               w.right <= e.left + kEndingNumberReach * sp && w.top >= e.y - sp / 2 &&
               w.bottom <= e.y + kEndingNumberReach * sp;
    });
}

// Whether a character of the text reaches below the base line.
bool reachesBelowBase(std::string_view text) {
    return text.find_first_of("gjpqy,;()[]{}|/") != std::string_view::npos;
}

bool isAccidental(char c) { return c == '#' || c == 'b'; }
bool isQuality(char c) { return c == 'm' || c == 'M'; }
bool isExtension(char c) { return c == '4' || c == '5' || c == '6' || c == '7' || c == '9'; }
bool isWord(std::string_view s) { return s == "maj" || s == "sus" || s == "dim"; }

// Suffixes of the builder's suffix table and chord conversion tables, as printed, that the short grammar
// below does not take: with the grammar's own, every suffix the builder turns into a chord.
constexpr std::string_view kTableSuffixes[] = {
    "mM7",   "mMaj7", "Maj7",   "Maj9",   "maj9",  "m6",     "m9",      "m11",     "6(9)",   "69",
    "dim7",  "aug",   "aug7",   "+",      "+7",    "7#5",    "7b5",     "7(b5)",   "m7b5",   "m7(b5)",
    "add9",  "7(9)",  "m7(9)",  "maj7(9)", "7b9",  "7(b9)",  "7#9",     "7(#9)",   "13",     "7(9,13)",
    "7913",  "m7(11)", "m711",  "7sus4",
};

bool validChord(std::string_view c) {
    const std::size_t n = c.size();
    auto d = [&](std::size_t i) { return isExtension(c[i]); };
    switch (n) {
    case 1: return true;
    case 2: return isAccidental(c[1]) || isQuality(c[1]) || d(1);
    case 3:
        if (isAccidental(c[1])) return isQuality(c[2]) || d(2);
        if (isQuality(c[1])) return d(2);
        return false;
    case 4:
        if (isWord(c.substr(1, 3))) return true;
        if (isAccidental(c[1])) return d(2) || isQuality(c[2]) || d(3);
        if (isQuality(c[1])) return d(2) && d(3);
        return false;
    case 5:
        if (!isAccidental(c[1])) return isWord(c.substr(1, 3)) && d(4);
        return isWord(c.substr(2, 3)) || (isQuality(c[2]) && d(3) && d(4));
    case 6:
        if (!isAccidental(c[1])) return isWord(c.substr(1, 3)) && d(4) && d(5);
        return isWord(c.substr(2, 3)) && d(5);
    case 7: return isAccidental(c[1]) && isWord(c.substr(2, 3)) && d(5) && d(6);
    default: return false;
    }
}

// A bracketed list of altered or added tones after a chord's suffix, as lead sheets print them: "(#11)",
// "(b9,#11)", "(13)". Each tone is a fifth, ninth, eleventh or thirteenth, sharpened, flattened or plain.
bool isToneList(std::string_view list) {
    if (list.empty()) return false;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        std::string_view tone = list.substr(start, comma - start);
        if (!tone.empty() && isAccidental(tone[0])) tone.remove_prefix(1);
        if (tone != "5" && tone != "9" && tone != "11" && tone != "13") return false;
        start = comma + 1;
    }
    return true;
}

// The shapes a serif 1 reads as.
bool isReadAsOne(char c) {
    return c == 'l' || c == 'i' || c == 'I' || c == '|';
}

// A character read alone as one of the shapes it is often mistaken for, in a chord name: an m whose stems
// and arches came apart (or ran together with thick ink) reads as two narrow letters.
std::string rewriteCharacter(const std::string& t) {
    if (t == "rn" || t == "1m" || t == "m1" || t == "lm" || t == "ml" || t == "in" || t == "ni") return "m";
    if (t == "O" || t == "0") return "o";
    if (t == "*") return "#";
    if (t == "I") return "i";
    if (t == "S") return "s";
    if (t == "k" || t == "k'") return "b";
    if (t == "?") return "7";
    return t;
}

// A chord name opens with its root's capital. The capital C has the shape of the small c and is told from it
// by size alone, which blur and resampling wear down: a name read with a small c first takes the capital.
bool validCapitalName(std::string& text) {
    if (!text.empty() && text[0] == 'c') {
        std::string capital = text;
        capital[0] = 'C';
        if (ValidateChordName(capital)) {
            text = std::move(capital);
            return true;
        }
        return false;
    }
    return ValidateChordName(text);
}

// Specks of a scanned page read as a full stop or a quote between the characters of a name, where no chord
// name has one: a name read with such marks inside it is the name without them. A mark right after the root
// letter stays (it may be the root's sharp or flat misread), and so does one at either end. An m whose first
// arch the reader parted from the rest reads as an r and an n, which no chord name holds side by side: a name
// read with them is the name with an m in their place.
bool validChordName(std::string& text) {
    if (validCapitalName(text)) return true;
    if (const std::size_t rn = text.find("rn"); rn != std::string::npos) {
        std::string joined = text;
        joined.replace(rn, 2, "m");
        if (validChordName(joined)) {
            text = std::move(joined);
            return true;
        }
    }
    if (text.size() < 4) return false;
    std::string inner = text.substr(0, 2);
    for (std::size_t i = 2; i + 1 < text.size(); ++i)
        if (text[i] != '.' && text[i] != '`' && text[i] != '\'') inner += text[i];
    inner += text.back();
    if (inner.size() == text.size() || !validCapitalName(inner)) return false;
    text = std::move(inner);
    return true;
}

// The hard search of a word may read a lone letter as two (a serif D as "tb" or "ij", its stem apart from its
// bowl) where the word's first decoding read the letter: the characters spell a name with their first
// decodings when neither their readings nor the pass-1 words over them do. The pass-1 words' own first
// decodings are not taken: a syllable of a lyric ("ti", "ri") may have been decoded first as a capital.
std::string spelled(const RecognitionContext& ctx, const std::vector<std::int32_t>& characters, bool firstDecoding) {
    std::string name;
    for (std::int32_t item : characters) {
        const TextWord& word = GetLineWord(ctx, TextList::Components, item);
        name += rewriteCharacter(firstDecoding && !word.firstText.empty() ? word.firstText : word.text);
    }
    return name;
}

// The valid name the characters spell, else the one the pass-1 words over them spell, else the one the
// characters' first decodings spell; false when none does. A lone character whose hard search read a digit or
// a sign in it is no root, whatever its first decoding: a fingering digit over or under a note is decoded
// first as a G or a B now and then, where a lone letter read in two ("ij" for a serif D) reads as letters.
bool readChordName(const RecognitionContext& ctx, const std::vector<std::int32_t>& characters,
                   const std::vector<std::int32_t>& words, std::string& name) {
    name = spelled(ctx, characters, false);
    if (validChordName(name)) return true;
    name.clear();
    for (std::int32_t word : words) name += GetLineWord(ctx, TextList::Clusters, word).text;
    if (validChordName(name)) return true;
    const bool decodedAgain = std::any_of(characters.begin(), characters.end(), [&](std::int32_t item) {
        return !GetLineWord(ctx, TextList::Components, item).firstText.empty();
    });
    if (!decodedAgain) return false;
    if (characters.size() == 1) {
        const std::string& hard = GetLineWord(ctx, TextList::Components, characters.front()).text;
        if (std::any_of(hard.begin(), hard.end(),
                        [](char c) { return std::isalpha(static_cast<unsigned char>(c)) == 0; }))
            return false;
    }
    name = spelled(ctx, characters, true);
    return validChordName(name);
}

RegionBox boxOf(const TextBox& b) { return {b.left, b.top, b.right, b.bottom}; }

std::int32_t staffDistance(RecognitionContext& ctx, std::int32_t staff, std::int32_t base, const RegionBox& box,
                           std::int32_t py) {
    std::int32_t best = base;
    std::vector<std::int32_t> heads;
    const std::int32_t wx = pct(ctx, kChordHeadsX), wy = pct(ctx, kChordHeadsY);
    FindEndpoints(ctx, heads, kEndpointHeadFirst, box.left - wx, box.top - wy, box.right + wx, box.bottom + wy);
    for (std::int32_t h : heads) {
        const NoteHead& head = NoteHeadAt(ctx, h);
        if (head.staff != staff) continue;
        const std::int32_t cx = (head.left + head.right) / 2;
        const std::int32_t gap = cx < box.left ? box.left - cx : cx > box.right ? cx - box.right : 0;
        best = std::min(best, gap + std::abs(py - head.y));
    }
    return best;
}

struct Mark {
    std::int32_t kind = 0;
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool live = true;
};

std::int32_t mergedKind(std::int32_t a, std::int32_t b) {
    if ((a == kDynamicPP && b == kDynamicP) || (a == kDynamicP && b == kDynamicPP)) return kDynamicPPP;
    if (a == kDynamicP && b == kDynamicP) return kDynamicPP;
    if ((a == kDynamicF && b == kDynamicFF) || (a == kDynamicFF && b == kDynamicF)) return kDynamicFFF;
    if (a == kDynamicF && b == kDynamicF) return kDynamicFF;
    return -1;
}

}  // namespace

std::int32_t FindSlurEndHead(RecognitionContext& ctx, std::int32_t x, std::int32_t y, bool first, bool above) {
    const std::int32_t out = pct(ctx, kSlurReachOut), in = pct(ctx, kSlurReachIn), depth = pct(ctx, kSlurDepth);
    const std::int32_t x0 = first ? x - out : x - in;
    const std::int32_t x1 = first ? x + in : x + out;
    const std::int32_t y0 = above ? y : y - depth;
    const std::int32_t y1 = above ? y + depth : y;
    std::vector<std::int32_t> heads;
    FindEndpoints(ctx, heads, first ? kEndpointHeadFirst : kEndpointHeadLast, x0, y0, x1 + 1, y1 + 1);
    std::int32_t best = -1;
    std::int64_t bestCost = 0;
    for (std::int32_t h : heads) {
        const NoteHead& head = NoteHeadAt(ctx, h);
        const std::int64_t cost = std::abs((head.left + head.right) / 2 - x) + 4 * std::abs(static_cast<std::int64_t>(head.y) - y);
        if (best < 0 || cost < bestCost) {
            best = h;
            bestCost = cost;
        }
    }
    return best;
}

void AttachSlurs(RecognitionContext& ctx) {
    std::vector<std::int32_t> slurs;
    FindEndpoints(ctx, slurs, kEndpointSlurStart, 0, 0, ctx.page.width, ctx.page.height);
    for (std::int32_t id : slurs) {
        const Slur& s = SlurAt(ctx, id);
        const bool above = s.Above != 0;
        const std::int32_t a = FindSlurEndHead(ctx, s.StartX, s.StartY, true, above);
        const std::int32_t b = FindSlurEndHead(ctx, s.EndX, s.EndY, false, above);
        if (a < 0 && b < 0) continue;
        if (a >= 0 && b >= 0 && NoteHeadAt(ctx, a).staff != NoteHeadAt(ctx, b).staff) continue;
        const std::int32_t staff = NoteHeadAt(ctx, a >= 0 ? a : b).staff;
        AddSlur(ctx, staff, s.StartX, s.StartY, s.EndX, s.EndY, above ? -s.Radius : s.Radius);
        if (ctx.extras) DropCoveredRegions(ctx, s.StartX + 2, s.StartY, s.EndX - 2, s.EndY);
    }
}

bool DashBetweenWords(const PageImage& page, const TextWord& left, const TextWord& right) {
    // A word that closes with punctuation ends there.
    if (!left.text.empty() && std::strchr(",.;:!?", left.text.back()) != nullptr) return false;
    const std::int32_t top = std::min(left.top, right.top), bottom = std::max(left.bottom, right.bottom);
    // The base line: the higher of the words' bottoms (a word without descenders ends on it).
    const std::int32_t base = std::min(left.bottom, right.bottom);
    const std::int32_t height = base - top;
    if (height < 4 || right.left - left.right < 3 || right.left - left.right > 40 * height) return false;
    // The ink of the gap between the words, a column clear of each word.
    std::int32_t x0 = std::numeric_limits<std::int32_t>::max(), x1 = -1, y0 = x0, y1 = -1;
    for (std::int32_t y = top; y < bottom; ++y)
        for (std::int32_t x = left.right + 1; x < right.left - 1; ++x)
            if (page.blackAt(x, y)) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) return false;
    const std::int32_t w = x1 - x0 + 1, h = y1 - y0 + 1;
    // A short flat stroke (a fifth of the letters' height at most, twice as wide as high and a quarter of the
    // height wide at least) standing clear above the base line and below the upper quarter: a hyphen, not an
    // extender on the base line nor a mark or a piece of a letter.
    const std::int32_t middle = (y0 + y1) / 2;
    return h * 5 <= height + 4 && w >= 2 * h && w * 4 >= height && middle >= top + height / 4 &&
           middle <= base - height / 5;
}

std::vector<TupletNumber> FindTupletNumbers(RecognitionContext& ctx) {
    std::vector<TupletNumber> found;
    const std::int32_t lines = GetLineCount(ctx, TextList::Clusters);
    for (std::int32_t j = 0; j < lines; ++j)
        for (const TextWord& w : ctx.text.lists[static_cast<std::size_t>(TextList::Clusters)].lines[at(j)].words) {
            if (!isLyricWord(w)) continue;
            const std::int32_t staff = tupletNumberStaff(ctx, w);
            if (staff >= 0)
                found.push_back({StaffSystemOf(ctx, staff), StaffIndexInSystem(ctx, staff), (w.left + w.right) / 2,
                                 (w.top + w.bottom) / 2});
        }
    return found;
}

void AddLyrics(RecognitionContext& ctx) {
    // The pass-1 lines are word clusters: those of one staff whose base lines lie within half a line
    // spacing of each other (measured from the staff, so that a skewed page keeps its rows) form one
    // lyric line, its syllables in x order.
    struct Piece {
        const TextLine* line;
        std::int32_t staff, position, left, top, right, bottom;
        bool overNext;  // under a system's bottom staff, far nearer the next system's first staff
    };
    std::vector<Piece> pieces;
    const std::int32_t lines = GetLineCount(ctx, TextList::Clusters);
    std::set<const TextWord*> numbers;
    for (std::int32_t j = 0; j < lines; ++j)
        for (const TextWord& w : ctx.text.lists[static_cast<std::size_t>(TextList::Clusters)].lines[at(j)].words)
            if (isLyricWord(w) && tupletNumber(ctx, w)) numbers.insert(&w);
    const auto sung = [&](const TextWord& w) { return isLyricWord(w) && numbers.count(&w) == 0; };
    for (std::int32_t j = 0; j < lines; ++j) {
        const TextLine& line = ctx.text.lists[static_cast<std::size_t>(TextList::Clusters)].lines[at(j)];
        std::int32_t left = std::numeric_limits<std::int32_t>::max(), top = left, right = -1, bottom = -1;
        bool text = false, hyphens = true, descends = false;
        for (const TextWord& w : line.words) {
            if (!sung(w)) continue;
            text = true;
            hyphens = hyphens && isHyphenWord(w.text);
            descends = descends || reachesBelowBase(w.text);
            left = std::min(left, w.left);
            top = std::min(top, w.top);
            right = std::max(right, w.right);
            bottom = std::max(bottom, w.bottom);
        }
        if (!text) continue;
        const std::int32_t cx = (left + right) / 2, cy = (top + bottom) / 2;
        const std::int32_t staff = LastStaffAbove(ctx, cy, cx);
        if (staff < 0) continue;
        // Lyrics stand below the staff: ink reaching into it (stems, flags, ledger notes read as text) is none.
        if (StaffPositionAt(ctx, staff, top, cx) < kStaffBottomPosition) continue;
        // The ink of characters without descenders ends on their base line, which the line the reader fitted
        // to a short word may miss by a good part of the letters' height. The fitted line is kept where a
        // character reaches below it, and for hyphens alone (they end above it).
        const bool onInk = !hyphens && !descends;
        const std::int32_t base = line.startY > 0 && !onInk ? (line.startY + line.endY) / 2 : bottom;
        const std::int32_t below = staff + 1;
        const bool overNext = below < StaffCount(ctx) && StaffSystemOf(ctx, below) != StaffSystemOf(ctx, staff) &&
                              2 * (StaffLineAt(ctx, below, cx, 0) - cy) < cy - StaffLineAt(ctx, staff, cx, 4);
        pieces.push_back({&line, staff, StaffPositionAt(ctx, staff, base, cx), left, top, right, bottom, overNext});
    }
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
        return a.staff != b.staff ? a.staff < b.staff : a.position < b.position;
    });
    // Rows: pieces of one staff whose base lines lie within half a line spacing of the row's first.
    std::vector<std::pair<std::size_t, std::size_t>> rows;
    for (std::size_t first = 0; first < pieces.size();) {
        std::size_t end = first + 1;
        while (end < pieces.size() && pieces[end].staff == pieces[first].staff &&
               pieces[end].position - pieces[first].position <= kLyricRowSpread)
            ++end;
        rows.emplace_back(first, end);
        first = end;
    }
    // A row of short texts between systems (ending numbers, "To Coda" over a stacked chord name) stands just
    // over a row set over the next system, less than half as far from it as from the staff or the row above: it is set
    // over the next system as well. Verses are set at even distances, so none of them stands that close to the row
    // below. Rows are taken from the bottom up, so that such texts chain up from the next system.
    const auto rowSpan = [&](const std::pair<std::size_t, std::size_t>& r) {
        std::int32_t top = std::numeric_limits<std::int32_t>::max(), bottom = -1, left = top, right = -1;
        for (std::size_t k = r.first; k < r.second; ++k) {
            top = std::min(top, pieces[k].top);
            bottom = std::max(bottom, pieces[k].bottom);
            left = std::min(left, pieces[k].left);
            right = std::max(right, pieces[k].right);
        }
        return std::array<std::int32_t, 4>{left, top, right, bottom};
    };
    const auto rowOverNext = [&](const std::pair<std::size_t, std::size_t>& r) {
        return std::all_of(pieces.begin() + static_cast<std::ptrdiff_t>(r.first),
                           pieces.begin() + static_cast<std::ptrdiff_t>(r.second),
                           [](const Piece& p) { return p.overNext; });
    };
    for (std::size_t i = rows.size(); i-- > 0;) {
        if (rowOverNext(rows[i])) continue;
        const std::int32_t staff = pieces[rows[i].first].staff;
        const auto [left, top, right, bottom] = rowSpan(rows[i]);
        std::int32_t below = -1, above = StaffLineAt(ctx, staff, (left + right) / 2, 4);
        for (std::size_t j = 0; j < rows.size(); ++j) {
            if (j == i || pieces[rows[j].first].staff != staff) continue;
            const auto span = rowSpan(rows[j]);
            if (span[3] < top) above = std::max(above, span[3]);
            if (span[1] > bottom && rowOverNext(rows[j]) && (below < 0 || span[1] < below)) below = span[1];
        }
        if (below < 0 || 2 * (below - bottom) >= top - above) continue;
        for (std::size_t k = rows[i].first; k < rows[i].second; ++k) pieces[k].overNext = true;
    }
    const std::vector<std::int32_t> lineOf = componentLines(ctx);
    // A word read with confidence: a capital, or small letters not read from one lone mark. The number in an
    // ending bracket's corner is none, however it reads: it belongs to the bracket.
    const std::vector<EndingBracket> endings = FindEndingBrackets(ctx);
    const auto sureWord = [&](const TextLine& line, const TextWord& w) {
        return sung(w) && w.cost < kDoubtfulWordCost && isSyllableText(w.text) && !endingNumber(ctx, endings, w) &&
               (hasCapital(w.text) || !readFromOneMark(ctx, lineOf, line, w));
    };
    const auto sure = [&](const Piece& p) {
        return std::any_of(p.line->words.begin(), p.line->words.end(),
                           [&](const TextWord& w) { return sureWord(*p.line, w); });
    };
    for (const auto& [first, end] : rows) {
        std::vector<Piece> row(pieces.begin() + static_cast<std::ptrdiff_t>(first),
                               pieces.begin() + static_cast<std::ptrdiff_t>(end));
        std::stable_sort(row.begin(), row.end(), [](const Piece& a, const Piece& b) { return a.left < b.left; });
        std::int32_t left = row.front().left, top = row.front().top, right = row.front().right,
                     bottom = row.front().bottom;
        for (const Piece& p : row) {
            left = std::min(left, p.left);
            top = std::min(top, p.top);
            right = std::max(right, p.right);
            bottom = std::max(bottom, p.bottom);
        }
        // A row is sung where it holds a syllable read with confidence. A row whose small letters each stand
        // for one lone mark is fingering under or over the notes, however the reader spells its digits.
        const auto sureCount = std::count_if(row.begin(), row.end(), sure);
        const bool lyric = sureCount > 0;
        // A row whose words read with confidence are one cluster standing less than half as far from the next
        // system's first staff as from their own is set over that system (a section title, a tempo or
        // expression word): its text, not a verse. A verse runs on under the notes; chord names are left to the
        // chord name pass, which reads them from the same ink.
        const auto title = std::find_if(row.begin(), row.end(), sure);
        if (sureCount == 1 && title->overNext) {
            std::string words;
            for (const TextWord& w : title->line->words) {
                std::string name = w.text;
                if (sureWord(*title->line, w) && !ValidateChordName(name)) words += (words.empty() ? "" : " ") + w.text;
            }
            if (!words.empty())
                AddChordNameText(ctx, (title->bottom - title->top) * kChordSizeScale, title->staff + 1,
                                 (title->top + title->bottom) / 2, title->left, title->line->sizeValue, words);
            continue;
        }
        // A verse runs on under the notes, set upright in the text face. A row of a few words read with
        // confidence, all in italic (a tempo or expression word, a repeat instruction, an instrument name) or all
        // standing over the next system's first staff, or of one word in bold (a section name, a rehearsal
        // letter), is a direction, no verse. Thick ink reads as bold: a verse's last few words on a scan may. A
        // row whose confident words all spell chord names, or with a doubtful word that spells one, stays with the
        // verses: the chord name pass reads that ink as well.
        std::int32_t sureWords = 0;
        bool sureNamed = true, doubtfulNamed = false;
        for (const Piece& p : row)
            for (const TextWord& w : p.line->words) {
                if (!sung(w)) continue;
                std::string name = w.text;
                const bool chord = ValidateChordName(name);
                if (sureWord(*p.line, w)) {
                    ++sureWords;
                    sureNamed = sureNamed && chord;
                } else {
                    doubtfulNamed = doubtfulNamed || chord;
                }
            }
        const bool named = sureNamed || doubtfulNamed;
        const auto allSure = [&](std::int32_t style) {
            return std::all_of(row.begin(), row.end(),
                               [&](const Piece& p) { return !sure(p) || (p.line->styleClass & style) != 0; });
        };
        const bool overNext =
            std::all_of(row.begin(), row.end(), [&](const Piece& p) { return !sure(p) || p.overNext; });
        const bool direction = !named && sureWords <= kMostDirectionWords &&
                               (allSure(kItalicStyleBit) || overNext || (sureWords == 1 && allSure(kBoldStyleBit)));
        if (!lyric || direction) {
            continue;
        }
        const std::int32_t staff = row.front().staff;
        const TextLine& lead = *row.front().line;
        const std::int32_t index =
            AddLyricLine(ctx, staff, (left + right) / 2, (top + bottom) / 2, lead.sizeValue, lead.styleClass);
        const std::vector<std::int32_t> columns = noteColumns(ctx, staff);
        const TextWord* before = nullptr;  // the last word of the row that made syllables
        for (const Piece& p : row) {
            const std::vector<TextWord>& words = p.line->words;
            for (std::size_t w = 0; w < words.size(); ++w) {
                if (!sung(words[w])) continue;
                const TextWord& read = words[w];
                TextWord word = read;
                DropMarksCutFromLetters(ctx.page, word);
                word.text = CheckLyricLetters(ctx.page, word);
                bool hyphen = false;
                while (w + 1 < words.size() && isHyphenWord(words[w + 1].text)) {
                    hyphen = true;
                    ++w;
                }
                bool leadingHyphen = false;
                std::vector<SyllablePart> parts = cutAtNotes(ctx, columns, staff, word);
                if (parts.empty()) parts = syllableParts(word, leadingHyphen);
                if (leadingHyphen || (!parts.empty() && before && DashBetweenWords(ctx.page, *before, word)))
                    HyphenateLastLyricSyllable(ctx, index, staff);
                for (std::size_t k = 0; k < parts.size(); ++k)
                    AddLyricSyllable(ctx, index, staff, parts[k].x, parts[k].text,
                                     parts[k].hyphen || (hyphen && k + 1 == parts.size()));
                if (!parts.empty()) before = &read;
            }
        }
    }
}

bool ValidateChordName(std::string& text) {
    if (text.empty() || text[0] < 'A' || text[0] > 'H') return false;
    std::string_view chord = text;
    const std::size_t on = chord.find("on");
    const std::size_t slash = chord.find('/');
    const std::size_t split = std::min(on, slash);
    if (split != std::string_view::npos) {
        const std::string_view bass = chord.substr(split + (split == on ? 2 : 1));
        if (bass.empty()) return false;
        if (bass.size() > 2 || (bass.size() == 2 && !isAccidental(bass[1]))) return false;
        chord = chord.substr(0, split);
    }
    // A suffix the builder's chord tables spell is kept as printed ("Maj7" stays "Maj7").
    if (chord.size() > 1) {
        const std::size_t root = chord.size() > 2 && isAccidental(chord[1]) ? 2 : 1;
        const std::string_view suffix = chord.substr(root);
        if (std::find(std::begin(kTableSuffixes), std::end(kTableSuffixes), suffix) != std::end(kTableSuffixes))
            return true;
    }
    // A suffix followed by a bracketed list of tones: the suffix before the bracket must be one the names
    // take ("9(#11)", "maj7(#11)"); a bare root with a bracket is no name. A serif face's 1 reads as a small l
    // or i among the tones, where only digits stand: it is written 1.
    const std::size_t open = chord.back() == ')' ? chord.find('(') : std::string_view::npos;
    if (open != std::string_view::npos) {
        const std::string_view head = chord.substr(0, open);
        const std::size_t root = head.size() > 1 && isAccidental(head[1]) ? 2 : 1;
        std::string tones(chord.substr(open + 1, chord.size() - open - 2));
        for (char& c : tones)
            if (isReadAsOne(c)) c = '1';
        if (head.size() <= root || !isToneList(tones)) return false;
        const std::string_view suffix = head.substr(root);
        if (std::find(std::begin(kTableSuffixes), std::end(kTableSuffixes), suffix) == std::end(kTableSuffixes) &&
            !validChord(head))
            return false;
    } else if (!validChord(chord)) {
        return false;
    }
    std::string rewritten;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool inTones = open != std::string_view::npos && i > open && i + 1 < chord.size();
        if (text[i] == 'M')
            rewritten += "maj";
        else
            rewritten += inTones && isReadAsOne(text[i]) ? '1' : text[i];
    }
    text = rewritten;
    return true;
}

std::string BuildChordName(RecognitionContext& ctx, std::size_t group, std::int32_t& firstCharacter,
                           std::vector<RegionBox>& used) {
    const ChordNameState& state = ctx.chordNames;
    EngineCheck(group < state.groups.size(), "chord group out of range");
    const std::vector<std::int32_t>& items = state.groups[group];
    const std::int32_t line = state.groupLines[group];
    std::vector<std::int32_t> lineWords;
    for (std::int32_t w = 0; w < GetLineWordCount(ctx, TextList::Clusters, line); ++w)
        lineWords.push_back(line * kTextItemFactor + w);
    std::string name;
    if (!readChordName(ctx, items, lineWords, name)) {
        firstCharacter = -1;
        return {};
    }
    firstCharacter = items.empty() ? -1 : items.front();
    for (std::int32_t item : items) used.push_back(boxOf(GetLineWordBox(ctx, TextList::Components, item)));
    return name;
}

std::vector<ChordNamePart> BuildChordNames(RecognitionContext& ctx, std::size_t group, std::vector<RegionBox>& used) {
    std::int32_t first = -1;
    const std::size_t before = used.size();
    std::string whole = BuildChordName(ctx, group, first, used);
    if (!whole.empty())
        return {{std::move(whole), first, {used.begin() + static_cast<std::ptrdiff_t>(before), used.end()}}};
    const ChordNameState& state = ctx.chordNames;
    const std::vector<std::int32_t>& items = state.groups[group];
    if (group >= state.groupWords.size() || state.groupWords[group].size() != items.size()) return {};
    const std::vector<std::int32_t>& words = state.groupWords[group];
    // A sign printed close before a name (a segno, a coda) joins the name's word, read as a letter or as marks. It
    // is taller than the letters: it reaches over and under the character after it, where no letter of a name does.
    // It stands before that character and ends short of its middle; a frame round a rehearsal letter also reaches
    // over and under the letter, but around it, past its middle.
    const auto signBefore = [&](std::size_t k) {
        if (k + 1 >= items.size()) return false;
        const TextBox sign = GetLineWordBox(ctx, TextList::Components, items[k]);
        const TextBox next = GetLineWordBox(ctx, TextList::Components, items[k + 1]);
        const std::int32_t reach = (next.bottom - next.top) * kSignReach / 100;
        return next.top - sign.top >= reach && sign.bottom - next.bottom >= reach &&
               2 * sign.right <= next.left + next.right;
    };
    if (items.empty() ||
        (std::adjacent_find(words.begin(), words.end(), std::not_equal_to<>()) == words.end() && !signBefore(0)))
        return {};
    // The group's words in order, each read as a name or not, with the box of its characters.
    struct Word {
        ChordNamePart part;
        bool read = false;
        RegionBox box;
    };
    std::vector<Word> spans;
    for (std::size_t start = 0, end = 0; start < items.size(); start = end) {
        end = start + 1;
        while (end < items.size() && words[end] == words[start]) ++end;
        if (words[start] < 0) continue;
        Word span;
        std::size_t from = start;
        std::vector<std::int32_t> characters(items.begin() + static_cast<std::ptrdiff_t>(start),
                                             items.begin() + static_cast<std::ptrdiff_t>(end));
        span.read = readChordName(ctx, characters, {words[start]}, span.part.name);
        // A word that reads no name, opening with a sign: the characters after it spell the name, and the sign is
        // left as ink of its own.
        while (!span.read && from + 1 < end && signBefore(from)) {
            ++from;
            characters.erase(characters.begin());
            span.read = readChordName(ctx, characters, {}, span.part.name);
        }
        if (!span.read) from = start;
        span.part.first = items[from];
        for (std::size_t k = from; k < end; ++k)
            span.part.characters.push_back(boxOf(GetLineWordBox(ctx, TextList::Components, items[k])));
        span.box = span.part.characters.front();
        for (const RegionBox& b : span.part.characters)
            span.box = {std::min(span.box.left, b.left), std::min(span.box.top, b.top),
                        std::max(span.box.right, b.right), std::max(span.box.bottom, b.bottom)};
        spans.push_back(std::move(span));
    }
    // A lone capital set at a word space from a word that is no name is a word of a line of text ("Chorale in D
    // Flat", a title ending in its key): chord names over a staff stand apart by more than that.
    const auto besideText = [&](std::size_t i) {
        const RegionBox& b = spans[i].box;
        const std::int32_t space = kLoneCapitalSpace * (b.bottom - b.top) / 100;
        const bool left = i > 0 && !spans[i - 1].read && b.left - spans[i - 1].box.right < space;
        const bool right = i + 1 < spans.size() && !spans[i + 1].read && spans[i + 1].box.left - b.right < space;
        return left || right;
    };
    std::vector<ChordNamePart> parts;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (!spans[i].read || (spans[i].part.name.size() == 1 && besideText(i))) continue;
        used.insert(used.end(), spans[i].part.characters.begin(), spans[i].part.characters.end());
        parts.push_back(std::move(spans[i].part));
    }
    return parts;
}

std::int32_t ChordNameStaff(RecognitionContext& ctx, const RegionBox& box, std::int32_t size) {
    const std::int32_t px = (box.left + box.right) / 2;
    const std::int32_t py = (box.top + box.bottom) / 2 - size / kChordRaise;
    const std::int32_t pyLow = (box.top + box.bottom) / 2 + size / kChordRaise;
    const std::int32_t g = LastStaffAbove(ctx, py, px);
    const std::int32_t h = g + 1 < StaffCount(ctx) ? g + 1 : -1;
    const std::int32_t reach = pct(ctx, kChordReach);
    auto fits = [&](std::int32_t staff) {
        if (staff < 0) return false;
        const StaffRecord& s = StaffAt(ctx, staff);
        const std::int32_t last = s.EndX - 1;
        return box.right > s.FirstX && box.left >= s.FirstX - reach && box.left < last && box.right <= last + reach;
    };
    constexpr std::int32_t kFar = std::numeric_limits<std::int32_t>::max();
    std::int32_t dg = kFar, dh = kFar;
    if (fits(g)) dg = staffDistance(ctx, g, std::abs(py - StaffLineAt(ctx, g, px, 4)), box, py);
    if (fits(h)) dh = staffDistance(ctx, h, std::abs(pyLow - StaffLineAt(ctx, h, px, 0)), box, pyLow);
    if (dg > reach && dh > reach) return -1;
    return dg <= dh ? g : h;
}

namespace {

// Whether a bar line of the staff runs through the box's columns within half its width of its middle: a lone
// capital set there is a rehearsal mark. A chord name stands over the note it sounds with, right of the bar line.
bool centredOverBarLine(RecognitionContext& ctx, std::int32_t staff, const TextBox& b) {
    const RecognizedStaff& st = OutputStaff(ctx, StaffSystemOf(ctx, staff), StaffIndexInSystem(ctx, staff));
    const std::int32_t middle = (b.left + b.right) / 2, half = (b.right - b.left) / 2;
    for (const RecognizedMeasure& m : st.measures)
        for (const MeasureItem& item : m.items)
            if (item.type == kItemBarLine && std::abs(item.words[kBarX] - middle) <= half) return true;
    return false;
}

}  // namespace

void KeepChordGroups(RecognitionContext& ctx) {
    ctx.chordNames.keptGroups = BuildChordGroups(ctx);
    ctx.chordNames.kept = true;
}

void AddChordNames(RecognitionContext& ctx) {
    ChordNameState& state = ctx.chordNames;
    if (!state.kept && ctx.text.listsSet) KeepChordGroups(ctx);
    state.groups.clear();
    state.groupLines.clear();
    state.groupWords.clear();
    state.usedCharacters.clear();
    if (ctx.text.listsSet) {
        for (const ChordGroup& g : state.keptGroups) {
            std::vector<std::int32_t> items, words;
            for (const ChordCharacter& c : g.characters)
                if (ChordCharacterInUse(ctx, c)) {
                    items.push_back(c.item);
                    words.push_back(c.coveringWord);
                }
            state.groups.push_back(std::move(items));
            state.groupLines.push_back(g.line);
            state.groupWords.push_back(std::move(words));
        }
    }
    // Only the characters of a name that is placed count as used: the leftover pictures of the page keep a
    // letter that reads as a chord name but stands with no staff (the last word of a title) or over a bar line.
    std::vector<RegionBox> read;
    for (std::size_t g = 0; g < state.groups.size(); ++g) {
        for (const ChordNamePart& part : BuildChordNames(ctx, g, read)) {
            if (part.name.empty() || part.first < 0) continue;
            const TextBox b = GetLineWordBox(ctx, TextList::Components, part.first);
            const std::int32_t size = (b.bottom - b.top) * kChordSizeScale;
            const std::int32_t staff = ChordNameStaff(ctx, boxOf(b), size);
            if (staff < 0) continue;
            if (part.name.size() == 1 && centredOverBarLine(ctx, staff, b)) continue;
            AddChordNameText(ctx, size, staff, (b.top + b.bottom) / 2, b.left,
                             GetTextItemValue(ctx, TextList::Components, part.first), part.name);
            state.usedCharacters.insert(state.usedCharacters.end(), part.characters.begin(), part.characters.end());
        }
    }
}

void FreeChordNameTables(RecognitionContext& ctx) {
    std::vector<RegionBox> used = std::move(ctx.chordNames.usedCharacters);
    ctx.chordNames = ChordNameState{};
    ctx.chordNames.usedCharacters = std::move(used);
}

// The staff a dynamic mark at (x, y) belongs to, -1 none. Between two staves of one system a mark belongs to the
// upper one, under which dynamics are printed, unless it stands close over the lower one and far nearer to it
// (a mark printed over its staff); a mark more than kMarkFar under the upper staff belongs to neither. Between
// two systems the nearer staff takes it.
std::int32_t DynamicStaff(const RecognitionContext& ctx, std::int32_t x, std::int32_t y) {
    const std::int32_t a = LastStaffAbove(ctx, y, x);
    const std::int32_t b = a + 1 < StaffCount(ctx) ? a + 1 : -1;
    constexpr std::int64_t kFar = std::numeric_limits<std::int32_t>::max();
    const std::int64_t c = a >= 0 ? y - StaffLineAt(ctx, a, x, 4) : kFar;
    const std::int64_t d = b >= 0 ? StaffLineAt(ctx, b, x, 0) - y : kFar;
    const std::int32_t far = pct(ctx, kMarkFar), near = pct(ctx, kMarkNear);
    std::int32_t result = a;
    if (a < 0 || b < 0 || StaffSystemOf(ctx, a) == StaffSystemOf(ctx, b)) {
        if (c >= far) result = -1;
        if (d < near && 3 * d < c) result = b;
    } else {
        if (c >= far || d < c) result = -1;
        if (d < far && d < c) result = b;
    }
    return result;
}

void AddDynamics(RecognitionContext& ctx) {
    std::vector<Mark> marks;
    for (std::int32_t i = 0; i < OtherSymbolCount(ctx); ++i) {
        const OtherSymbol& s = OtherSymbolAt(ctx, i);
        if (s.dropped != 0 || s.code < 300 || s.code > 307) continue;
        marks.push_back({s.code - 298, s.x0, s.y0, s.x1, s.y1, true});
    }
    const std::int32_t gapLimit = pct(ctx, kMarkGap);
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < marks.size(); ++i)
            for (std::size_t j = i + 1; j < marks.size(); ++j) {
                Mark& p = marks[i];
                Mark& q = marks[j];
                if (!p.live || !q.live) continue;
                if (p.y1 < q.y0 || q.y1 < p.y0) continue;
                const std::int32_t gap = std::max(p.x0, q.x0) - std::min(p.x1, q.x1);
                if (gap >= gapLimit) continue;
                const std::int32_t kind = mergedKind(p.kind, q.kind);
                if (kind < 0) continue;
                p.kind = kind;
                p.x0 = std::min(p.x0, q.x0);
                p.y0 = std::min(p.y0, q.y0);
                p.x1 = std::max(p.x1, q.x1);
                p.y1 = std::max(p.y1, q.y1);
                q.live = false;
            }
    for (const Mark& m : marks) {
        if (!m.live) continue;
        const std::int32_t x = (m.x0 + m.x1) / 2, y = (m.y0 + m.y1) / 2;
        const std::int32_t staff = DynamicStaff(ctx, x, y);
        if (staff >= 0) AddDynamic(ctx, staff, DynamicMark{m.kind, x, y, x, x});
    }
    for (const Hairpin& h : ctx.hairpins) {
        const std::int32_t x = (h.LeftX + h.RightX) / 2;
        const std::int32_t staff = DynamicStaff(ctx, x, h.Y);
        if (staff >= 0)
            AddDynamic(ctx, staff, DynamicMark{h.Direction != 0 ? kDynamicHairpinOpening : kDynamicHairpinClosing, x, h.Y,
                                                h.LeftX, h.RightX});
    }
    for (const OctaveLine& line : ctx.octaveLines)
        AddDynamic(ctx, line.Staff,
                   DynamicMark{line.Shift > 0 ? kOctaveLineUp : kOctaveLineDown, (line.LeftX + line.RightX) / 2, line.Y,
                               line.LeftX, line.RightX});
}

}  // namespace recognition
