// Chord symbols, texts, lyrics, dynamics and hairpins of the builder, and the chord-name grammar.
//
// Decisions where the description leaves room or the engine has moved on:
// - a root name outside the builder's table (H, E#, Fb, ...) makes the text no chord name (it stays a plain
//   text) instead of a chord symbol without a root;
// - lyric lines beyond the eighth of a staff have no slot in the measures' line tables and are dropped;
// - a syllable's head is the engine's lyric record (the 16-byte header, the characters in UTF-16), which is
//   what the engine reads and draws; the recognised text is code-page bytes and is converted;
// - the syllable's x is its word's centre; the note search takes the word's left edge, half the measured
//   width to the left, in engine units;
// - texts are measured by drawing them once on the screen device (no device: no extent);
// - lyrics are drawn in the document's lyric font and size, whatever size the page's lines have (the page's
//   size only measures a syllable for the note search), and each verse line lies at least the document's
//   verse distance below the one above it, the first at least two line spacings under the staff;
// - a syllable is drawn centred under its note unless it would come nearer the next of its verse line than a
//   third of a line spacing: syllables that would crowd each other move apart as little as they can; a note
//   holds one syllable of a verse (a second one goes to the next note when that one holds none), and a word
//   that ends left of the staff's first note in the system stands in the name area and is no syllable;
// - a text line under the bottom staff of the page's last system that lies far below the page's verses there
//   (or on a page without other verses) is a footer and is left out, not made a verse;
// - a lone "A" on a lyric line is a syllable when the line holds two other words or more (a line of chord
//   names keeps it a chord name);
// - a syllable or text that is not made of words (letters, with inner apostrophes and hyphens, between
//   opening and closing punctuation) is a misread mark and is left out, and so is a text that names a
//   dynamic mark or holds fewer than three letters without an abbreviation's full stop;
// - a name the grammar's table refuses is still a chord name when the part after its root is a suffix of the
//   suffix table, as the table spells it ("m7(b5)") or as the chord conversion tables spell it ("m7b5",
//   "9", "Maj7", "+"); the symbol keeps the printed spelling and takes the table suffix's intervals. Such a
//   suffix may be followed by a bracketed list of altered or added tones ("9(#11)"): the list is the chord's
//   tension group, and the symbol takes the suffix's intervals with the listed tones.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <string_view>
#include <vector>

#include "app/frontend/load_sem.h"
#include "app/frontend/load_sem_codes.h"
#include "engine/editing/kv_doc.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_msg_classes.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/text_helpers_dc.h"
#include "engine/model/text_records.h"
#include "engine/render/drag_chord.h"
#include "engine/render/drag_objects.h"
#include "platform/core/codepage.h"
#include "platform/core/rounding.h"
#include "platform/gdi/dc.h"

namespace {

// Root names; the index is the engine's root number.
constexpr std::array<std::string_view, 18> kRootNames = {"C",  "C#", "Db", "D",  "D#", "Eb", "E",  "F",  "F#",
                                                         "Gb", "G",  "G#", "Ab", "A",  "A#", "Bb", "B",  "Cb"};

constexpr std::int32_t kTextMode = 6;
constexpr std::int32_t kLyricMode = 25;
constexpr std::uint16_t kPlainTextSubType = 256;
constexpr short kTextPoints = 9;
constexpr std::int32_t kSpacingUnits = 16;       // engine units per line spacing
constexpr std::int32_t kStaffSpaces = 4;         // bottom line to top line
constexpr std::size_t kLyricSlots = 8;           // line offsets a measure keeps
constexpr std::ptrdiff_t kLoneWordLetters = 3;  // letters of a lone word that is no verse
constexpr std::int32_t kStackedSyllableReach = kSpacingUnits / 2;  // centres of one note's syllables, apart
constexpr std::int16_t kLyricUnset = -32768;     // 0x8000
constexpr std::int16_t kLyricUnsetToo = 0x7FFF;
constexpr std::int32_t kNoteSearchStart = 256;   // measure units: farther than any note
constexpr std::int32_t kFirstDynamicKind = 3;
constexpr std::int32_t kLastDynamicKind = 10;
constexpr std::int32_t kOctaveLineReach = kSpacingUnits / 2;  // engine units an octave line reaches beyond its ink
constexpr std::int32_t kFirstLyricLineSpaces = 2;  // line spacings from the bottom line to the first verse
constexpr std::int32_t kVerseDistanceSpaces = 3;   // line spacings from one verse line to the next
constexpr std::uint8_t kBoldStyle = 0x01;          // lyric record style bits
constexpr std::uint8_t kItalicStyle = 0x02;
constexpr std::size_t kFewestTextLetters = 3;      // a shorter text without a full stop is a stray mark
// The print of a symbol the builder shows, in engine units around what the recognition gives of it: a
// character of a text is at most half the text size wide, and a text's ink lies within half its size of the
// line's centre; a dynamic mark (its x a line spacing left of its centre) of up to three letters lies within
// three spacings of its centre across and two up and down, a hairpin within a spacing of its middle line
// and an octave line's figure and hook within a spacing and a half. Every box reaches half a spacing further
// for the blur of the print.
constexpr std::int32_t kShownInkMargin = kSpacingUnits / 2;
constexpr std::int32_t kMarkCentreOffset = kSpacingUnits;
constexpr std::int32_t kMarkHalfWidth = 3 * kSpacingUnits;
constexpr std::int32_t kMarkHalfHeight = 2 * kSpacingUnits;
constexpr std::int32_t kHairpinHalfHeight = kSpacingUnits;
constexpr std::int32_t kOctaveLineHalfHeight = 3 * kSpacingUnits / 2;

int rootIndex(std::string_view name) {
    for (std::size_t i = 0; i < kRootNames.size(); ++i)
        if (kRootNames[i] == name) return static_cast<int>(i);
    return -1;
}

bool acc(char c) { return c == '#' || c == 'b'; }

// Printed suffix spellings and the suffix table entry (full name) each spells: the table's own short names,
// the spellings the chord conversion tables convert, and the capitalised "Maj" and the "+" of augmented
// chords.
struct SuffixSpelling {
    std::string_view printed, table;
};
constexpr SuffixSpelling kSuffixSpellings[] = {
    {"m", "m"},           {"7", "7"},           {"m7", "m7"},           {"maj7", "maj7"},     {"M7", "M7"},
    {"mM7", "mM7"},       {"6", "6"},           {"m6", "m6"},           {"sus4", "sus4"},     {"7sus4", "7sus4"},
    {"dim", "dim"},       {"dim7", "dim7"},     {"aug", "aug"},         {"7(b5)", "7~(b5)"},  {"aug7", "aug7"},
    {"m7(b5)", "m7~(b5)"}, {"add9", "add9"},    {"7(9)", "7~(9)"},      {"m7(9)", "m7~(9)"},  {"maj7(9)", "maj7~(9)"},
    {"7(b9)", "7~(b9)"},  {"7(#9)", "7~(#9)"},  {"7(9,13)", "7~(9,13)"}, {"m7(11)", "m7~(11)"}, {"6(9)", "6~(9)"},
    // Conversion table spellings.
    {"mMaj7", "mM7"},     {"7b5", "7~(b5)"},    {"7#5", "aug7"},        {"m7b5", "m7~(b5)"},  {"9", "7~(9)"},
    {"m9", "m7~(9)"},     {"maj9", "maj7~(9)"}, {"7b9", "7~(b9)"},      {"7#9", "7~(#9)"},    {"13", "7~(9,13)"},
    {"m11", "m7~(11)"},   {"69", "6~(9)"},      {"79", "7~(9)"},        {"m79", "m7~(9)"},    {"maj79", "maj7~(9)"},
    {"M79", "maj7~(9)"},  {"7913", "7~(9,13)"}, {"m711", "m7~(11)"},
    // Capitalised and sign spellings.
    {"Maj7", "maj7"},     {"Maj9", "maj7~(9)"}, {"+", "aug"},           {"+7", "aug7"},
};

// The suffix table entry a printed suffix spells; the name itself when it is no known spelling (a table
// full name such as "7~(9)" or "(major)").
std::string_view tableSuffixName(std::string_view name) {
    for (const SuffixSpelling& s : kSuffixSpellings)
        if (s.printed == name) return s.table;
    return name;
}

bool knownSuffix(std::string_view printed) {
    for (const SuffixSpelling& s : kSuffixSpellings)
        if (s.printed == printed) return true;
    // A loaded table may hold suffixes the shipped one lacks.
    CChordSurfixProc& table = quorbel::chordSurfixTable();
    return table.GetCount() > 0 && table.GetAt(table.FindSurfixShortName(std::string(printed)));
}
// A bracketed list of altered or added tones as printed after a suffix ("#11" of "9(#11)", "b9,#11"): each a
// fifth, ninth, eleventh or thirteenth, sharpened, flattened or plain. The tones' semitones above the root
// are appended to `semitones` when given.
bool toneList(std::string_view list, std::vector<int>* semitones = nullptr) {
    if (list.empty()) return false;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        std::string_view tone = list.substr(start, comma - start);
        int alter = 0;
        if (!tone.empty() && acc(tone[0])) {
            alter = tone[0] == '#' ? 1 : -1;
            tone.remove_prefix(1);
        }
        int semitone = 0;
        if (tone == "5")
            semitone = 7;
        else if (tone == "9")
            semitone = 14;
        else if (tone == "11")
            semitone = 17;
        else if (tone == "13")
            semitone = 21;
        else
            return false;
        if (semitones) semitones->push_back(semitone + alter);
        start = comma + 1;
    }
    return true;
}

// The intervals of a suffix with a bracketed list of tones: the tones of the suffix's own intervals with the
// listed ones added; an altered fifth takes the place of the plain fifth.
CChordSurfixInfo withTones(const CChordSurfixInfo& base, std::string_view list) {
    std::vector<int> tones{0};
    for (std::uint8_t step : base.steps()) tones.push_back(tones.back() + step);
    std::vector<int> added;
    toneList(list, &added);
    for (const int t : added) {
        if (t == 6 || t == 8) std::erase(tones, 7);
        tones.push_back(t);
    }
    std::sort(tones.begin(), tones.end());
    tones.erase(std::unique(tones.begin(), tones.end()), tones.end());
    CChordSurfixInfo info;
    for (std::size_t i = 1; i < tones.size(); ++i) info.AddInfo(static_cast<std::uint8_t>(tones[i] - tones[i - 1]));
    return info;
}

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Face and style of a lyric font code.
struct LyricFont {
    const char* face;
    std::uint8_t style;
};
LyricFont lyricFont(std::int32_t code) {
    if (code >= 0 && code <= 3) return {"Arial", static_cast<std::uint8_t>(code)};
    if (code >= 4 && code <= 7) return {"Times", static_cast<std::uint8_t>(code - 4)};
    if (code >= 8 && code <= 11) return {"Courier", static_cast<std::uint8_t>(code - 8)};
    return {"Times", 0};
}

// The extent of a text symbol's head as the screen draws it at 100 %, in layout units.
CSize measureText(CKvDoc& doc, const CKvMsg& msg) {
    const auto& make = quorbel::engineContext().makeScreenDC;
    if (!make) return CSize(0, 0);
    const std::unique_ptr<CDC> dc = make();
    if (!dc) return CSize(0, 0);
    CKvTextMsg text;
    text = msg;
    CRect box(0, 0, 0, 0);
    return text.DrawMsg(dc.get(), &box, &doc.m_CtrlTool, &doc.m_FontDatas, 100, 1, 0, 0);
}

// The width of a lyric syllable's head as the screen draws it at 100 %, in layout units.
std::int32_t lyricWidth(CKvDoc& doc, const std::vector<std::uint8_t>& head) {
    const auto& make = quorbel::engineContext().makeScreenDC;
    if (!make) return 0;
    const std::unique_ptr<CDC> dc = make();
    if (!dc) return 0;
    CKvLyricMsg lyric;
    lyric.SetHead(static_cast<short>(head.size()), head.data());
    CRect at(0, 0, 0, 0);
    return lyric.DrawMsg(dc.get(), &at, &doc.m_CtrlTool, &doc.m_FontDatas, 100, 0).cx;
}

// A syllable in the document's lyric font (face, bold and italic style, size in points).
quorbel::LyricRecord documentLyric(CKvDoc& doc, std::u16string text) {
    const LOGFONTA& font = doc.m_CtrlTool.lyricFont_;
    quorbel::LyricRecord lyric;
    lyric.font = static_cast<std::uint16_t>(doc.m_FontDatas.GetFontNumber(font.faceName()));
    lyric.style =
        static_cast<std::uint8_t>((font.lfWeight >= FW_BOLD ? kBoldStyle : 0) | (font.lfItalic ? kItalicStyle : 0));
    lyric.size = static_cast<std::int16_t>(std::abs(font.lfHeight));
    lyric.text = std::move(text);
    return lyric;
}

// The least distance between two syllables of a verse line, in layout units: a word space of the lyric
// font, so that words read as words, and at least a third of a line spacing.
std::int32_t syllableGap(CKvDoc& doc, std::int32_t lineSpacing) {
    const std::int32_t wordSpace = lyricWidth(doc, quorbel::writeLyricRecord(documentLyric(doc, u" ")));
    return std::max({1, lineSpacing / 3, wordSpace});
}

// A syllable of one verse line as placed: its symbol, the centre its note gives it and its drawn width.
struct PlacedSyllable {
    CKvMsg* msg;
    std::int32_t centre;
    std::int32_t width;
};

// Moves the syllables of one verse line apart until each lies at least `gap` from the next, each as little
// as it can (a run of syllables that would touch moves as one, centred on where its syllables would stand),
// and keeps them within [lowest, highest] unless a run is wider than that. Sets each symbol's x offset.
void spaceSyllables(std::vector<PlacedSyllable>& line, std::int32_t gap, std::int32_t lowest, std::int32_t highest) {
    if (line.size() < 2) return;
    std::stable_sort(line.begin(), line.end(), [](const PlacedSyllable& a, const PlacedSyllable& b) { return a.centre < b.centre; });
    struct Run {
        std::size_t first, last;
        std::int64_t sum;  // sum over the run's syllables of their own left edge less their place in the run
        std::int64_t count;
        std::int64_t width;
        std::int64_t left() const { return sum / count; }
    };
    std::vector<Run> runs;
    for (std::size_t i = 0; i < line.size(); ++i) {
        runs.push_back(Run{i, i, line[i].centre - line[i].width / 2, 1, line[i].width});
        while (runs.size() > 1) {
            Run& before = runs[runs.size() - 2];
            const Run after = runs.back();
            if (before.left() + before.width + gap <= after.left()) break;
            const std::int64_t shift = before.width + gap;
            before.sum += after.sum - after.count * shift;
            before.count += after.count;
            before.width += gap + after.width;
            before.last = after.last;
            runs.pop_back();
        }
    }
    std::vector<std::int64_t> lefts;
    for (const Run& r : runs) lefts.push_back(r.left());
    std::int64_t limit = highest;
    for (std::size_t k = runs.size(); k-- > 0;) {
        lefts[k] = std::min(lefts[k], limit - runs[k].width);
        limit = lefts[k] - gap;
    }
    limit = lowest;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        lefts[k] = std::max(lefts[k], limit);
        limit = lefts[k] + runs[k].width + gap;
    }
    for (std::size_t k = 0; k < runs.size(); ++k) {
        std::int64_t left = lefts[k];
        for (std::size_t i = runs[k].first; i <= runs[k].last; ++i) {
            const std::int64_t centre = left + line[i].width / 2;
            line[i].msg->m_nX = platform::wrap16(line[i].msg->m_nX + (centre - line[i].centre));
            left += line[i].width + gap;
        }
    }
}

// Notes, chords and the notes of beamed chords of a measure, in order (beam members in their place).
template <typename Fn>
void forEachCandidate(CKvMeas& meas, Fn fn) {
    for (short i = 0; i < meas.GetMsgNum(); ++i) {
        CKvMsg* m = meas.GetMsg(i);
        if (!m) continue;
        if (m->m_nKind == MsgKind::Beam) {
            for (short k = 0; k < m->GetMsgNum(); ++k) {
                CKvMsg* member = m->GetMsg(k);
                if (member && (member->m_nKind == MsgKind::Note || member->m_nKind == MsgKind::Chord)) fn(*member);
            }
        } else if (m->m_nKind == MsgKind::Note || m->m_nKind == MsgKind::Chord) {
            fn(*m);
        }
    }
}

// A measure's lyric line table (8 entries, the unset ones -32768).
std::array<std::int16_t, kLyricSlots> lyricTable(const CKvMeas& meas) {
    std::array<std::int16_t, kLyricSlots> t;
    t.fill(kLyricUnset);
    const auto head = meas.head();
    for (std::size_t i = 0; i < kLyricSlots && 2 * i + 1 < head.size(); ++i)
        t[i] = static_cast<std::int16_t>(head[2 * i] | (head[2 * i + 1] << 8));
    return t;
}

void setLyricTable(CKvMeas& meas, const std::array<std::int16_t, kLyricSlots>& t) {
    const auto old = meas.head();
    std::vector<std::uint8_t> bytes(old.begin(), old.end());
    if (bytes.size() < 2 * kLyricSlots) bytes.resize(2 * kLyricSlots);
    for (std::size_t i = 0; i < kLyricSlots; ++i) {
        const auto v = static_cast<std::uint16_t>(t[i]);
        bytes[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    meas.SetHead(static_cast<short>(bytes.size()), bytes.data());
}

bool unset(std::int16_t v) { return v == kLyricUnset || v == kLyricUnsetToo; }

bool letter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

// Letters in one word: letters with apostrophes and hyphens between them, opening punctuation before and
// closing punctuation after; none when the word holds anything else, 0 for punctuation alone.
std::optional<std::size_t> wordLetters(std::u16string_view w) {
    constexpr std::u16string_view kOpening = u"(\"'\u00BF\u00A1\u201E\u201C\u2018\u00AB-";
    constexpr std::u16string_view kClosing = u").,;:!?\"'\u2019\u201D\u00BB-";
    while (!w.empty() && kOpening.find(w.front()) != std::u16string_view::npos) w.remove_prefix(1);
    while (!w.empty() && kClosing.find(w.back()) != std::u16string_view::npos) w.remove_suffix(1);
    if (w.empty()) return 0;
    std::size_t letters = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (letter(w[i])) {
            ++letters;
        } else if (w[i] == u'\'' || w[i] == u'\u2019' || w[i] == u'-') {
            if (i == 0 || i + 1 == w.size() || !letter(w[i - 1]) || !letter(w[i + 1])) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return letters;
}

// The letters of the dynamic marks, which the text readers take for words.
constexpr std::array<std::u16string_view, 16> kDynamicMarks = {
    u"ppp", u"pp", u"p", u"mp", u"mf", u"f", u"ff", u"fff", u"sf", u"sfz", u"sfp", u"fz", u"rf", u"rfz", u"fp", u"sff"};

bool dynamicMark(std::u16string_view word) {
    return std::find(kDynamicMarks.begin(), kDynamicMarks.end(), word) != kDynamicMarks.end();
}

// A lyric syllable the page shows as a word (or a part of one), not a dynamic mark.
bool lyricWord(std::string_view codePageText) {
    const std::u16string text = platform::utf8ToUtf16(platform::codePageToUtf8(codePageText));
    return wordLetters(text).value_or(0) > 0 && !dynamicMark(text);
}

// The letters of a syllable that is a word; 0 for one that is not.
std::size_t lyricLetters(std::string_view codePageText) {
    return wordLetters(platform::utf8ToUtf16(platform::codePageToUtf8(codePageText))).value_or(0);
}

// A plain text sure enough to be placed: every space-separated word a word, no dynamic mark's letters, and
// three letters at least unless it ends with an abbreviation's full stop.
bool sureText(std::string_view codePageText) {
    const std::u16string text = platform::utf8ToUtf16(platform::codePageToUtf8(codePageText));
    std::size_t letters = 0, words = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(u' ', start);
        if (end == std::u16string::npos) end = text.size();
        const std::u16string_view word = std::u16string_view(text).substr(start, end - start);
        if (!word.empty()) {
            const std::optional<std::size_t> n = wordLetters(word);
            if (!n) return false;
            if (dynamicMark(word)) return false;
            letters += *n;
            if (*n > 0) ++words;
        }
        start = end + 1;
    }
    if (words == 0) return false;
    return letters >= kFewestTextLetters || text.back() == u'.';
}

}  // namespace

bool CLoadSem::ParseChordName(const std::string& text, std::string& display) {
    // 2: the display copy.
    display.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        display += text[i];
        if (text[i] == '#' && i + 1 < text.size() && std::string_view("PpTtDd").find(text[i + 1]) != std::string_view::npos)
            display += ' ';
    }
    // 1: the working copy.
    std::string w;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "on") == 0) {
            w += '/';
            ++i;
        } else if (text[i] != '5') {
            w += text[i];
        }
    }
    if (!w.empty() && w.back() == ' ') w.pop_back();
    // 3-4.
    if (w.empty() || w[0] < 'A' || w[0] > 'H') return false;
    std::string main = w, bass;
    if (const std::size_t slash = w.find('/'); slash != std::string::npos) {
        if (w.back() == '/') return false;
        main = w.substr(0, slash);
        bass = w.substr(slash + 1);
        if (!(bass.size() == 1 || (bass.size() == 2 && acc(bass[1])))) return false;
    }
    // 5: the main part.
    const std::string_view M = main;
    const std::size_t n = M.size();
    std::string root, suffix, tension;
    const auto a1 = [&] { return n > 1 && acc(M[1]); };
    bool ok = true;
    switch (n) {
    case 1: root = M; break;
    case 2:
        if (a1()) root = M;
        else if (M[1] == '7' || M[1] == 'm') root = M.substr(0, 1), suffix = M.substr(1, 1);
        else ok = false;
        break;
    case 3:
        if (a1() && (M[2] == '7' || M[2] == 'm')) root = M.substr(0, 2), suffix = M.substr(2, 1);
        else if (M[1] == '7' && M[2] == '9') root = M.substr(0, 1), suffix = "7", tension = "9";
        else if (M[1] == 'm' && M[2] == '7') root = M.substr(0, 1), suffix = "m7";
        else ok = false;
        break;
    case 4:
        if (a1() && M[2] == '7' && M[3] == '9') root = M.substr(0, 2), suffix = "7", tension = "9";
        else if (a1() && M[2] == 'm' && M[3] == '7') root = M.substr(0, 2), suffix = "m7";
        else if (M[1] == 'm' && M[2] == '7' && M[3] == '9') root = M.substr(0, 1), suffix = "m7", tension = "9";
        else ok = false;
        break;
    case 5:
        if (!a1() && (endsWith(M, "maj7") || endsWith(M, "sus4"))) root = M.substr(0, 1), suffix = M.substr(1);
        else if (a1() && M.substr(2) == "m79") root = M.substr(0, 2), suffix = "m7", tension = "9";
        else ok = false;
        break;
    case 6:
        if (a1() && (endsWith(M, "maj7") || endsWith(M, "sus4"))) root = M.substr(0, 2), suffix = M.substr(2);
        else if (!a1() && endsWith(M, "maj79")) root = M.substr(0, 1), suffix = "maj7", tension = "9";
        else ok = false;
        break;
    case 7:
        if (a1() && endsWith(M, "maj79")) root = M.substr(0, 2), suffix = "maj7", tension = "9";
        else ok = false;
        break;
    default: ok = false; break;
    }
    if (!ok) {
        // The working copy with its 5s kept: root, a suffix the tables know, and a bass as above.
        std::string printed;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool on = text.compare(i, 2, "on") == 0;
            printed += on ? '/' : text[i];
            if (on) ++i;
        }
        if (!printed.empty() && printed.back() == ' ') printed.pop_back();
        const std::size_t slash = printed.find('/');
        const std::string_view head = std::string_view(printed).substr(0, slash);
        const std::size_t rootLength = head.size() > 1 && acc(head[1]) ? 2 : 1;
        if (head.size() <= rootLength) return false;
        std::string_view printedSuffix = head.substr(rootLength);
        tension.clear();
        if (!knownSuffix(printedSuffix)) {
            // A known suffix followed by a bracketed list of tones: the list is the chord's tension group.
            const std::size_t open = printedSuffix.find('(');
            if (open == std::string_view::npos || open == 0 || printedSuffix.back() != ')') return false;
            const std::string_view list = printedSuffix.substr(open + 1, printedSuffix.size() - open - 2);
            if (!toneList(list) || !knownSuffix(printedSuffix.substr(0, open))) return false;
            tension = std::string(list);
            printedSuffix = printedSuffix.substr(0, open);
        }
        root = std::string(head.substr(0, rootLength));
        suffix = std::string(printedSuffix);
        // A suffix spelled as the table spells it takes the table's full name (its raised part marked).
        if (const std::string_view entry = tableSuffixName(suffix); entry.find(kRaiseMark) != std::string_view::npos) {
            std::string plain(entry);
            std::erase(plain, kRaiseMark);
            if (plain == suffix) suffix = std::string(entry);
        }
    }
    // A root the table lacks names no chord (the symbol would have no root).
    if (rootIndex(root) < 0) return false;
    m_strChordRoot = root;
    m_strChordBass = bass;
    m_strChordSuffix = suffix;
    m_strChordTension = tension;
    return true;
}

void CLoadSem::CreateBlockSymbols() {
    shownInk_.clear();
    if (m_Output.pages.empty() || !m_pCurPage) return;
    const SEM_PAGE& page = m_Output.pages.front();
    // The document's lyric size becomes the page's: the middle text height of its lyric lines.
    std::vector<std::int32_t> heights;
    for (const SEM_SYSTEM& sys : page.systems)
        for (const SEM_STAFF& st : sys.staves)
            for (const SEM_LYRIC_LINE& line : st.lyricLines)
                if (!line.syllables.empty()) heights.push_back(line.height);
    if (!heights.empty()) {
        std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2), heights.end());
        const std::int32_t resY = std::max<std::int32_t>(1, static_cast<std::int32_t>(m_pDoc->m_CtrlTool.resolutionY_));
        const auto points = static_cast<std::int32_t>(
            LoadSemRound(std::int64_t{m_nStaffSize} * heights[heights.size() / 2], kSpacingUnits) * kPointsPerInch / resY);
        if (points > 0) m_pDoc->m_CtrlTool.lyricFont_.lfHeight = points;
    }
    // A line under the bottom staff of the page's last system is page text (a footer), not a verse, when it
    // lies lower than that staff's verse lines in the other systems by more than two verse distances, more
    // than two verse distances under the staff when those systems have no verse there, or anywhere when the
    // page has no other verse.
    const SEM_SYSTEM* lastSystem = nullptr;
    std::size_t systems = 0;
    for (const SEM_SYSTEM& sys : page.systems)
        if (!sys.staves.empty()) {
            lastSystem = &sys;
            ++systems;
        }
    // A line counts as a verse here when it holds two syllables of two letters or more (a misread mark
    // reads as a letter or two).
    const auto verse = [&](const SEM_LYRIC_LINE& line) {
        return std::count_if(line.syllables.begin(), line.syllables.end(), [&](const SEM_SYLLABLE& syllable) {
                   return IsLyricSyllable(syllable) && lyricLetters(syllable.text) >= 2;
               }) >= 2;
    };
    bool otherVerses = false;
    std::optional<std::int32_t> lowestVerse;
    for (const SEM_SYSTEM& sys : page.systems)
        for (std::size_t j = 0; j < sys.staves.size(); ++j) {
            const SEM_STAFF& st = sys.staves[j];
            const bool bottomOfLast = &sys == lastSystem && j + 1 == sys.staves.size();
            for (const SEM_LYRIC_LINE& line : st.lyricLines) {
                if (bottomOfLast || !verse(line)) continue;
                otherVerses = true;
                if (&sys != lastSystem && j + 1 == sys.staves.size())
                    lowestVerse = std::max(lowestVerse.value_or(line.y - st.pos[kSemStaffReferenceY]),
                                           line.y - st.pos[kSemStaffReferenceY]);
            }
        }
    const std::int32_t footerBelow = !otherVerses ? std::numeric_limits<std::int32_t>::min()
                                     : lowestVerse ? *lowestVerse + 2 * kVerseDistanceSpaces * kSpacingUnits
                                                   : 2 * kVerseDistanceSpaces * kSpacingUnits;
    short blockIndex = 0;
    for (const SEM_SYSTEM& sys : page.systems) {
        if (sys.staves.empty()) continue;
        CKvBlock* block = blockIndex < m_pCurPage->GetBlockNum() ? m_pCurPage->GetBlock(blockIndex) : nullptr;
        if (!block) break;
        for (std::size_t j = 0; j < sys.staves.size() && static_cast<short>(j) < block->GetStaffNum(); ++j) {
            const auto staff = static_cast<std::int32_t>(j);
            CreateTextsAndChordSymbols(sys, *block, staff);
            if (systems > 1 && &sys == lastSystem && j + 1 == sys.staves.size()) {
                SEM_STAFF verses = sys.staves[j];
                std::erase_if(verses.lyricLines, [&](const SEM_LYRIC_LINE& line) {
                    return line.y - verses.pos[kSemStaffReferenceY] > footerBelow;
                });
                CreateLyrics(verses, *block, staff);
            } else {
                CreateLyrics(sys.staves[j], *block, staff);
            }
            CreateStaffSymbols(sys.staves[j], *block, staff);
        }
        m_nCurBlock = blockIndex++;
        CreateTiesAndSlurs(*block, sys);
        m_arrTieHeads.clear();
    }
    closeOpenCurves(m_arrOpenCurves, nullptr);
}

void CLoadSem::CreateTextsAndChordSymbols(const SEM_SYSTEM& system, CKvBlock& block, std::int32_t staff) {
    const SEM_STAFF& own = system.staves[static_cast<std::size_t>(staff)];
    const std::int32_t ss = m_nStaffSize;
    for (const SEM_TEXT& text : own.texts) {
        // A word on one of the staff's lyric lines is a syllable, not a chord name or a text.
        const auto onLyricLine = [&](const SEM_LYRIC_LINE& line) {
            return !line.syllables.empty() && std::abs(text.y - line.y) * 2 <= line.height;
        };
        if (std::any_of(own.lyricLines.begin(), own.lyricLines.end(), onLyricLine)) continue;
        // 1: a text below the staff's top line belongs to the staff under it.
        std::int32_t target = staff;
        std::int32_t y = text.y;
        if (y > 0 && staff + 1 < block.GetStaffNum() && static_cast<std::size_t>(staff) + 1 < system.staves.size() &&
            ss > 0) {
            y -= MulDiv(block.rowY(staff + 1) - block.rowY(staff), kSpacingUnits, ss);
            target = staff + 1;
        }
        const SEM_STAFF& record = system.staves[static_cast<std::size_t>(target)];
        if (record.measures.empty()) continue;
        // 2.
        std::int32_t foundX = 0;
        CKvMeas* meas = LocateMeasure(block, target, record.measures.front(), text.x, kTextMode, &foundX);
        if (!meas) continue;
        std::string display;
        if (ParseChordName(text.text, display)) {
            // 3: a chord symbol.
            CChordSymbol chord;
            std::string suffix = m_strChordSuffix;
            if (!m_strChordTension.empty()) suffix += "~(" + m_strChordTension + ")";
            // A chord name without a suffix is a major chord: it takes the suffix table's "(major)" entry with
            // its intervals, as imported and older chords do. Other suffixes take the intervals of the table
            // entry they spell.
            chord.m_Surfix.SetRealName(suffix.empty() ? std::string(kMajorSurfixName) : suffix);
            if (suffix.empty()) {
                chord.CorrectSufixInfo();
            } else {
                CChordSurfixProc& table = quorbel::chordSurfixTable();
                if (const CChordSurfix* entry = table.GetAt(table.FindSurfixRealName(std::string(tableSuffixName(suffix)))))
                    chord.m_Surfix.SetInfo(entry->GetInfo());
                else if (!m_strChordTension.empty())
                    if (const CChordSurfix* base =
                            table.GetAt(table.FindSurfixRealName(std::string(tableSuffixName(m_strChordSuffix)))))
                        chord.m_Surfix.SetInfo(withTones(base->GetInfo(), m_strChordTension));
            }
            chord.m_nRootNo = static_cast<std::int16_t>(rootIndex(m_strChordRoot));
            const int bass = m_strChordBass.empty() ? -1 : rootIndex(m_strChordBass);
            chord.m_nBassNo = static_cast<std::int16_t>(bass < 0 ? 0 : bass + 1);
            CTempChordSymbol symbol;
            symbol.CChordSymbol::Initialize(&chord);
            symbol.m_nKind = MsgKind::ChordSymbol;
            symbol.m_nX = platform::wrap16(meas->AbsXToMeasX(platform::wrap16(foundX), MsgKind::ChordSymbol) - ss / 2);
            symbol.m_nY = platform::wrap16(LayoutY(std::int64_t{y} - record.pos[kSemStaffReferenceY]));
            symbol.m_nVoice = 1;
            symbol.MakeMsgCtrlPoint();
            m_pDoc->AddMsg(meas, &symbol, 1, 0);
            continue;
        }
        // 4: a plain text, when the reader is sure of it.
        if (!sureText(text.text)) continue;
        CTempTextMsg proto;
        proto.Initialize(platform::codePageToUtf8(display).c_str(), m_pDoc->m_FontDatas.GetFontNumber("Times"), kTextPoints, 0);
        const CSize extent = measureText(*m_pDoc, proto);
        CKvMsg msg;
        if (meas->m_pSystem) msg.Initialize(meas->m_pSystem, ObjType::Symbol);
        msg.m_nKind = MsgKind::MultiLineText;
        msg.m_nParentType = ObjType::Measure;
        msg.m_wStyle = kPlainTextSubType;
        msg.SetHead(static_cast<short>(proto.head().size()), proto.head().data());
        msg.m_nX2 = platform::wrap16(extent.cx);
        msg.m_nY2 = platform::wrap16(extent.cy);
        msg.m_nX = meas->AbsXToMeasX(platform::wrap16(foundX), MsgKind::MultiLineText);
        msg.m_nY = platform::wrap16(LayoutY(std::int64_t{y} - text.values[1]) - kStaffSpaces * ss);
        msg.MakeMsgCtrlPoint();
        m_pDoc->AddMsg(meas, &msg, 1, 0);
        const auto characters = static_cast<std::int32_t>(text.text.size());
        const std::int32_t size = text.values[1];
        noteShownInk(own, text.x, text.y - size / 2, text.x + characters * size / 2, text.y + size / 2);
    }
}

void CLoadSem::noteShownInk(const SEM_STAFF& staff, std::int32_t left, std::int32_t top, std::int32_t right,
                            std::int32_t bottom) {
    const std::int32_t x = staff.pos[kSemStaffLeft], y = staff.pos[kSemStaffOffset];
    shownInk_.push_back(SemShownInk{x + left - kShownInkMargin, y + top - kShownInkMargin, x + right + kShownInkMargin,
                                    y + bottom + kShownInkMargin});
}

bool CLoadSem::isShownInk(const SEM_REGION& region) const {
    const std::int32_t w = region.bitmap.width, h = region.bitmap.height;
    std::optional<SemShownInk> box;
    for (const POINT corner : {DeskewPoint(region.x, region.y), DeskewPoint(region.x + w, region.y),
                               DeskewPoint(region.x, region.y + h), DeskewPoint(region.x + w, region.y + h)})
        box = box ? SemShownInk{std::min(box->left, corner.x), std::min(box->top, corner.y),
                                std::max(box->right, corner.x), std::max(box->bottom, corner.y)}
                  : SemShownInk{corner.x, corner.y, corner.x, corner.y};
    // The region lies inside what the symbols it meets show together (a mark printed against a hairpin is
    // one region).
    std::optional<SemShownInk> shown;
    for (const SemShownInk& ink : shownInk_) {
        if (ink.right < box->left || ink.left > box->right || ink.bottom < box->top || ink.top > box->bottom) continue;
        shown = shown ? SemShownInk{std::min(shown->left, ink.left), std::min(shown->top, ink.top),
                                    std::max(shown->right, ink.right), std::max(shown->bottom, ink.bottom)}
                      : ink;
    }
    return shown && shown->left <= box->left && shown->top <= box->top && shown->right >= box->right &&
           shown->bottom >= box->bottom;
}

void CLoadSem::SetLyricLineOffsets(CKvBlock& block, std::int32_t staff, const std::vector<std::int32_t>& offsets) {
    if (staff < 0 || staff >= block.GetStaffNum()) return;
    CKvStaff* kvStaff = block.GetStaff(static_cast<short>(staff));
    std::vector<CKvMeas*> measures;
    for (short i = 0; i < block.m_nMeasNum; ++i)
        if (CKvMeas* m = kvStaff->GetMeas(static_cast<long>(block.m_nFirstMeas) + i)) measures.push_back(m);
    if (measures.empty()) return;
    std::array<std::int16_t, kLyricSlots> result = lyricTable(*measures.front());
    for (std::size_t k = 1; k < measures.size(); ++k) {
        const auto other = lyricTable(*measures[k]);
        for (std::size_t i = 0; i < kLyricSlots; ++i)
            if (unset(result[i]) && !unset(other[i])) result[i] = other[i];
    }
    for (std::size_t i = 0; i < offsets.size() && i < kLyricSlots; ++i) result[i] = platform::wrap16(offsets[i]);
    for (CKvMeas* m : measures) setLyricTable(*m, result);
}

CKvMsg* CLoadSem::FindNoteAtX(const SEM_STAFF& record, CKvBlock& block, std::int32_t staff, std::int32_t x,
                              std::int32_t lineOffset, std::int32_t verse, std::int32_t* anchorX) {
    if (record.measures.empty()) return nullptr;
    std::int32_t found = 0;
    CKvMeas* meas = LocateMeasure(block, staff, record.measures.front(), x, kLyricMode, &found);
    if (!meas) return nullptr;
    const std::int32_t mx = meas->AbsXToMeasX(platform::wrap16(found), MsgKind::Note);
    std::int32_t best = kNoteSearchStart;
    std::int32_t bestX = 0;
    forEachCandidate(*meas, [&](CKvMsg& m) {
        if (std::abs(m.m_nX - mx) < best) {
            best = std::abs(m.m_nX - mx);
            bestX = m.m_nX;
        }
    });
    if (best >= kNoteSearchStart) return nullptr;
    // Among the notes of the candidates `at` accepts, the one nearest the line.
    const auto nearestTheLine = [&](const auto& at) {
        CKvMsg* chosen = nullptr;
        std::int32_t nearest = 0;
        const auto consider = [&](CKvMsg& note) {
            const std::int32_t d = std::abs(note.m_nY - lineOffset);
            if (!chosen || d < nearest) {
                chosen = &note;
                nearest = d;
            }
        };
        forEachCandidate(*meas, [&](CKvMsg& m) {
            if (!at(m)) return;
            if (m.m_nKind == MsgKind::Note) {
                consider(m);
                return;
            }
            for (short k = 0; k < m.GetMsgNum(); ++k)
                if (CKvMsg* member = m.GetMsg(k); member && member->m_nKind == MsgKind::Note) consider(*member);
        });
        return chosen;
    };
    CKvMsg* chosen = nearestTheLine([&](const CKvMsg& m) { return std::abs(m.m_nX - mx) == best; });
    // A note holds one syllable of a verse: a second one goes to the next note when that one has none.
    const auto holdsVerse = [verse](CKvMsg& note) {
        for (short k = 0; k < note.GetMsgNum(); ++k)
            if (const CKvMsg* child = note.GetMsg(k); child && child->m_nKind == MsgKind::Text && child->m_nY == verse)
                return true;
        return false;
    };
    if (chosen && verse >= 0 && holdsVerse(*chosen)) {
        std::optional<std::int32_t> nextX;
        forEachCandidate(*meas, [&](CKvMsg& m) {
            if (m.m_nX > bestX && (!nextX || m.m_nX < *nextX)) nextX = m.m_nX;
        });
        CKvMsg* next = nextX ? nearestTheLine([&](const CKvMsg& m) { return m.m_nX == *nextX; }) : nullptr;
        if (next && !holdsVerse(*next)) {
            chosen = next;
            bestX = *nextX;
        }
    }
    if (anchorX) {
        const auto& bounds = block.m_arrMeasX;
        const auto index = static_cast<std::size_t>(m_nLastMeasIndex);
        *anchorX = (index < bounds.size() ? bounds[index] : 0) + meas->MeasXToAbsX(platform::wrap16(bestX), MsgKind::Note);
    }
    return chosen;
}

bool CLoadSem::endsBeforeFirstNote(const SEM_STAFF& record, CKvBlock& block, std::int32_t staff, std::int32_t x) {
    if (record.measures.empty()) return false;
    std::int32_t found = 0;
    CKvMeas* meas = LocateMeasure(block, staff, record.measures.front(), x, kLyricMode, &found);
    if (!meas || m_nLastMeasIndex != 0) return false;
    std::optional<std::int32_t> first;
    forEachCandidate(*meas, [&](CKvMsg& m) { first = std::min<std::int32_t>(first.value_or(m.m_nX), m.m_nX); });
    return first && meas->AbsXToMeasX(platform::wrap16(found), MsgKind::Note) < *first;
}

bool CLoadSem::IsLyricSyllable(const SEM_SYLLABLE& syllable) {
    std::string display;
    return syllable.kind == 0 && !syllable.text.empty() && lyricWord(syllable.text) &&
           !ParseChordName(syllable.text, display);  // a chord name is no lyric
}

void CLoadSem::CreateLyrics(const SEM_STAFF& record, CKvBlock& block, std::int32_t staff) {
    if (record.lyricLines.empty()) return;
    const std::int32_t ss = m_nStaffSize;
    const std::int32_t ref = record.pos[kSemStaffReferenceY];
    // A line takes a verse slot when it holds a syllable that is a word; lines beyond the tables' eight slots
    // are dropped.
    // "A", the one root letter that is also a word, names a chord on a line of chord names but is a syllable
    // on a line that holds two words or more.
    const auto lyricSyllableOf = [&](const SEM_LYRIC_LINE& line, const SEM_SYLLABLE& syllable) {
        if (IsLyricSyllable(syllable)) return true;
        const bool root = syllable.kind == 0 && syllable.text == "A";
        return root && std::count_if(line.syllables.begin(), line.syllables.end(),
                                     [&](const SEM_SYLLABLE& other) { return IsLyricSyllable(other); }) >= 2;
    };
    // On a staff where no line holds two syllables or more, a line whose one syllable is a word of three
    // letters or fewer without a hyphen is a misread mark (a letter of a text, a dynamic read as letters), not
    // a verse. Lines of one syllable each whose words stand centred over each other are the verses of one note
    // (a song's first system often holds only the syllables of a pick-up note): they are sung.
    const auto letters = [](const std::string& text) {
        return std::count_if(text.begin(), text.end(), [](char c) {
            return std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
        });
    };
    // A line that holds more chord names than syllables, two at least, is a row of names set over the next
    // system: the words of it that read as neither are names misread, not a verse.
    const auto namesRow = [&](const SEM_LYRIC_LINE& line, std::size_t syllables) {
        std::string display;
        const auto names = static_cast<std::size_t>(
            std::count_if(line.syllables.begin(), line.syllables.end(), [&](const SEM_SYLLABLE& syllable) {
                return syllable.kind == 0 && ParseChordName(syllable.text, display);
            }));
        return names >= 2 && names > syllables;
    };
    std::vector<std::vector<const SEM_SYLLABLE*>> words;
    for (const SEM_LYRIC_LINE& line : record.lyricLines) {
        std::vector<const SEM_SYLLABLE*>& own = words.emplace_back();
        for (const SEM_SYLLABLE& syllable : line.syllables)
            if (lyricSyllableOf(line, syllable)) own.push_back(&syllable);
        if (namesRow(line, own.size())) own.clear();
    }
    const auto stacked = [&] {
        for (std::size_t i = 0; i < words.size(); ++i)
            for (std::size_t j = i + 1; j < words.size(); ++j)
                if (words[i].size() == 1 && words[j].size() == 1 &&
                    std::abs(words[i].front()->x - words[j].front()->x) <= kStackedSyllableReach)
                    return true;
        return false;
    };
    const bool sung =
        std::any_of(words.begin(), words.end(), [](const auto& own) { return own.size() >= 2; }) || stacked();
    const auto misread = [&](const std::vector<const SEM_SYLLABLE*>& own) {
        if (sung || own.size() != 1) return false;
        const std::string& text = own.front()->text;
        return text.find('-') == std::string::npos && letters(text) <= kLoneWordLetters;
    };
    const std::int32_t resY = std::max<std::int32_t>(1, static_cast<std::int32_t>(m_pDoc->m_CtrlTool.resolutionY_));
    // Half a syllable's width in engine units, measured in its line's font and size.
    const auto halfWidth = [&](const SEM_LYRIC_LINE& line, const SEM_SYLLABLE& syllable) -> std::int64_t {
        const auto points = static_cast<std::int32_t>(LoadSemRound(std::int64_t{ss} * line.height, kSpacingUnits) *
                                                      kPointsPerInch / resY);
        const LyricFont font = lyricFont(line.font);
        const short fontNumber = m_pDoc->m_FontDatas.GetFontNumber(font.face);
        CTempTextMsg probe;
        probe.Initialize(platform::codePageToUtf8(syllable.text).c_str(), fontNumber, platform::wrap16(points),
                         font.style);
        const CSize extent = measureText(*m_pDoc, probe);
        return m_nScale > 0 ? std::int64_t{extent.cx} / 2 * 1600 / (6 * std::int64_t{m_nScale}) : 0;
    };
    // A word that ends before the staff's first note stands in the system's name area (a name, the 8 of an
    // octave clef): no lyric; a line holding only such words takes no verse slot.
    const auto nameArea = [&](const SEM_SYLLABLE& syllable, std::int64_t half) {
        return endsBeforeFirstNote(record, block, staff, static_cast<std::int32_t>(syllable.x + half));
    };
    std::vector<const SEM_LYRIC_LINE*> verses;
    for (std::size_t i = 0; i < record.lyricLines.size(); ++i) {
        const SEM_LYRIC_LINE& line = record.lyricLines[i];
        if (words[i].empty() || misread(words[i])) continue;
        if (std::all_of(words[i].begin(), words[i].end(),
                        [&](const SEM_SYLLABLE* syllable) { return nameArea(*syllable, halfWidth(line, *syllable)); }))
            continue;
        verses.push_back(&line);
    }
    if (verses.empty()) return;
    const std::size_t lines = std::min(verses.size(), kLyricSlots);
    // The document's lyric font (height in points).
    const auto lyricPoints = static_cast<std::int16_t>(std::abs(m_pDoc->m_CtrlTool.lyricFont_.lfHeight));
    // A verse line lies a line of that font (with a quarter's leading) or the verse distance below the one
    // above it, whichever is more.
    const std::int32_t space = lineSpace();
    const std::int32_t fontLine = (lyricPoints * resY * 5 + kPointsPerInch * 4 - 1) / (kPointsPerInch * 4);
    const std::int32_t verseDistance = std::max(kVerseDistanceSpaces * space, fontLine);
    std::vector<std::int32_t> offsets;
    for (std::size_t i = 0; i < lines; ++i) {
        const SEM_LYRIC_LINE& line = *verses[i];
        const auto onPage = static_cast<std::int32_t>(
            LoadSemRound(std::int64_t{ss} * (std::int64_t{line.y} - line.height - ref), kSpacingUnits));
        const std::int32_t least = offsets.empty() ? kFirstLyricLineSpaces * space : offsets.back() + verseDistance;
        offsets.push_back(std::max(onPage, least));
    }
    SetLyricLineOffsets(block, staff, offsets);
    // A syllable is set at least a word space from the next; the line's syllables keep within the system's
    // measures, or within where their notes put them when that is wider.
    const std::int32_t gap = syllableGap(*m_pDoc, space);
    const auto& bounds = block.m_arrMeasX;
    for (std::size_t i = 0; i < lines; ++i) {
        std::vector<PlacedSyllable> placed;
        const SEM_LYRIC_LINE& line = *verses[i];
        for (const SEM_SYLLABLE& syllable : line.syllables) {
            if (!lyricSyllableOf(line, syllable)) continue;
            const std::string utf8 = platform::codePageToUtf8(syllable.text);
            const std::int64_t half = halfWidth(line, syllable);
            if (nameArea(syllable, half)) continue;
            std::int32_t anchor = 0;
            CKvMsg* note = FindNoteAtX(record, block, staff, static_cast<std::int32_t>(syllable.x - half),
                                       offsets[i], static_cast<std::int32_t>(i), &anchor);
            if (!note) continue;
            const std::vector<std::uint8_t> head =
                quorbel::writeLyricRecord(documentLyric(*m_pDoc, platform::utf8ToUtf16(utf8)));
            CKvMsg msg;
            if (note->m_pSystem) msg.Initialize(note->m_pSystem, ObjType::Symbol);
            msg.m_nKind = MsgKind::Text;
            msg.m_nX = 0;
            msg.m_nY = static_cast<std::int16_t>(i);
            msg.m_nX2 = note->m_nX;
            msg.m_nVoice = note->m_nVoice;
            CKvMsg* added = m_pDoc->AddMsg(note, &msg, 1, 0);
            if (!added) continue;
            added->SetHead(static_cast<short>(head.size()), head.data());
            added->MakeMsgCtrlPoint();
            placed.push_back(PlacedSyllable{added, anchor, lyricWidth(*m_pDoc, head)});
        }
        if (placed.empty() || bounds.empty()) continue;
        std::int32_t lowest = bounds.front(), highest = bounds.back();
        for (const PlacedSyllable& p : placed) {
            lowest = std::min(lowest, p.centre - p.width / 2);
            highest = std::max(highest, p.centre - p.width / 2 + p.width);
        }
        spaceSyllables(placed, gap, lowest, highest);
    }
}

std::int32_t CLoadSem::FarEndLength(CKvBlock& block, std::int32_t staff, const SEM_MEAS& record,
                                    std::int32_t startColumn, std::int32_t found, std::int32_t endX,
                                    std::int32_t plain) {
    std::int32_t length = plain;
    std::int32_t endFound = 0;
    const auto& bounds = block.m_arrMeasX;
    if (LocateMeasure(block, staff, record, endX, kDynamicsMode, &endFound) &&
        static_cast<std::size_t>(std::max(startColumn, m_nLastMeasIndex)) < bounds.size())
        length = bounds[static_cast<std::size_t>(m_nLastMeasIndex)] + endFound -
                 bounds[static_cast<std::size_t>(startColumn)] - found;
    return std::max(length, 1);
}

void CLoadSem::CreateStaffSymbols(const SEM_STAFF& record, CKvBlock& block, std::int32_t staff) {
    if (record.measures.empty()) return;
    const std::int32_t ss = m_nStaffSize;
    const std::int32_t opening = lineSpace() * 2 / 3;
    for (const SEM_STAFF_SYMBOL& symbol : record.staffSymbols) {
        const bool hairpin = symbol.kind >= 0 && symbol.kind <= kLastHairpinKind;
        const bool dynamic = symbol.kind >= kFirstDynamicKind && symbol.kind <= kLastDynamicKind;
        const bool octave = symbol.kind == kOctaveUpKind || symbol.kind == kOctaveDownKind;
        if (!hairpin && !dynamic && !octave) continue;
        // An octave line reaches half a spacing beyond its marking's left edge and its hook, so that the
        // notes printed under those ends are its first and last.
        const std::int32_t startX = octave ? symbol.startX - kOctaveLineReach : hairpin ? symbol.startX : symbol.x;
        std::int32_t found = 0;
        CKvMeas* meas = LocateMeasure(block, staff, record.measures.front(), startX, kDynamicsMode, &found);
        if (!meas) continue;
        const std::int32_t startColumn = m_nLastMeasIndex;
        CKvMsg msg;
        if (meas->m_pSystem) msg.Initialize(meas->m_pSystem, ObjType::Symbol);
        msg.m_nParentType = ObjType::Measure;
        msg.m_nY = platform::wrap16(LayoutY(symbol.y) - kStaffSpaces * ss);
        if (hairpin) {
            // Kept at its left end (the open end of a decrescendo, whose length is negative) in the measure
            // under it, the far end placed in its own measure.
            std::int32_t length = FarEndLength(block, staff, record.measures.front(), startColumn, found, symbol.endX,
                                               LayoutX(std::int64_t{symbol.endX} - symbol.startX));
            if (symbol.kind == 0) length = -length;
            msg.m_nKind = MsgKind::Hairpin;
            msg.m_nX = std::max<std::int16_t>(0, meas->AbsXToMeasX(platform::wrap16(found), MsgKind::Hairpin));
            msg.m_wType = 1;
            // A decrescendo not marked re-anchored is moved by its first drawing into the measure under x + length,
            // a length left of where it is drawn from, with its place kept as a measure position far beyond that
            // measure's end, which every later re-fit of that measure's width scales: a long one then runs off the
            // page. It already stands in the measure it is drawn from, so it is marked.
            if (length < 0) msg.m_byState = kHairpinReanchored;
            msg.m_wValue = platform::wrapU16(length);
            msg.m_nY2 = platform::wrap16(opening);
            msg.m_dwLinkID = static_cast<std::uint32_t>(-opening);
        } else if (octave) {
            // The notes keep their written pitch; the line (type 1 up, 2 down) makes them sound an octave away.
            // Its far end is placed in its measure as the notes there are (the first measure of a block is
            // placed by its own scale), so that the notes it spans are those printed under it; the length is
            // kept where the drawing and the note relations read it (m_nX2) and where playback reads it
            // (m_wValue). The length is measured from the start as the measure keeps it: a start left of the
            // measure's header is kept at the header's end, and a far end measured from the ink's start would
            // then lie that much farther right, past a note printed right of the hook.
            const std::int16_t storedX =
                std::max<std::int16_t>(0, meas->AbsXToMeasX(platform::wrap16(found), MsgKind::OctaveLine));
            const std::int32_t storedFound = meas->MeasXToAbsX(storedX, MsgKind::OctaveLine);
            const std::int32_t length = FarEndLength(
                block, staff, record.measures.front(), startColumn, storedFound, symbol.endX + kOctaveLineReach,
                LayoutX(std::int64_t{symbol.endX} + kOctaveLineReach - startX) - (storedFound - found));
            msg.m_nKind = MsgKind::OctaveLine;
            msg.m_nX = storedX;
            msg.m_wType = symbol.kind == kOctaveUpKind ? 1 : 2;
            msg.m_wStyle = 0;
            msg.m_nVoice = 1;
            msg.m_nX2 = platform::wrap16(length);
            msg.m_wValue = platform::wrapU16(length);
            msg.m_nY2 = platform::wrap16(symbol.kind == kOctaveUpKind ? ss : -ss);  // the hook, towards the staff
        } else {
            msg.m_nKind = MsgKind::Dynamic;
            msg.m_wType = platform::wrapU16(symbol.kind - 2);  // 3..10 -> 1..8
            msg.m_nX = meas->AbsXToMeasX(platform::wrap16(found), MsgKind::Dynamic);
        }
        m_pDoc->AddMsg(meas, &msg, 1, 0);
        if (dynamic) {
            const std::int32_t centre = symbol.x + kMarkCentreOffset;
            noteShownInk(record, centre - kMarkHalfWidth, symbol.y - kMarkHalfHeight, centre + kMarkHalfWidth,
                         symbol.y + kMarkHalfHeight);
        } else {
            const std::int32_t half = hairpin ? kHairpinHalfHeight : kOctaveLineHalfHeight;
            noteShownInk(record, symbol.startX, symbol.y - half, symbol.endX, symbol.y + half);
        }
    }
}

void CLoadSem::SpaceDrawnSyllables() {
    if (!m_pDoc || !m_pCurPage || !m_pDoc->m_ScoreView) return;
    const auto& make = quorbel::engineContext().makeScreenDC;
    if (!make) return;
    const std::unique_ptr<CDC> dc = make();
    if (!dc) return;
    // The syllables of each staff row of each block.
    std::vector<std::vector<CKvMsg*>> rows;
    const std::function<void(CKvMsg&, std::vector<CKvMsg*>&)> collect = [&](CKvMsg& m, std::vector<CKvMsg*>& into) {
        if (m.m_nKind == MsgKind::Text && quorbel::readLyricRecord(std::as_const(m).head())) into.push_back(&m);
        for (short k = 0; k < m.GetMsgNum(); ++k)
            if (CKvMsg* child = m.GetMsg(k)) collect(*child, into);
    };
    for (short b = 0; b < m_pCurPage->GetBlockNum(); ++b) {
        CKvBlock* block = m_pCurPage->GetBlock(b);
        for (short r = 0; block && r < block->GetStaffNum(); ++r) {
            CKvStaff* staff = block->GetStaff(r);
            std::vector<CKvMsg*>& row = rows.emplace_back();
            for (short k = 0; staff && k < block->m_nMeasNum; ++k)
                if (CKvMeas* meas = staff->GetMeas(static_cast<long>(block->m_nFirstMeas) + k))
                    for (short i = 0; i < meas->GetMsgNum(); ++i)
                        if (CKvMsg* m = meas->GetMsg(i)) collect(*m, row);
        }
    }
    // The drawing leaves each syllable's drawn centre in its second x; the built value is put back after.
    std::vector<std::pair<CKvMsg*, std::int16_t>> built;
    for (const std::vector<CKvMsg*>& row : rows)
        for (CKvMsg* m : row) built.emplace_back(m, m->m_nX2);
    if (built.empty()) return;
    // One drawing pass at 100 % leaves each syllable's drawn centre and box on it.
    const CKvFileInfo& info = *m_pDoc->m_pFileInfo;
    const CRect paper(0, 0, info.leftMargin_ + info.usableWidth_ + info.rightMargin_,
                      info.topMargin_ + info.usableHeight_ + info.bottomMargin_);
    CScoreView& view = *m_pDoc->m_ScoreView;
    if (view.KvOpen(dc.get(), m_pDoc, 0, 0) != 1) return;
    view.KvSetExpandTimes(100, 100);
    view.KvSetOrgXY(0, 0);
    view.KvDrawPage(*m_pCurPage, paper, 0);
    view.KvClose();
    const std::int32_t gap = syllableGap(*m_pDoc, lineSpace());
    const auto word = [](std::uint16_t w) { return static_cast<std::int32_t>(static_cast<std::int16_t>(w)); };
    for (const std::vector<CKvMsg*>& row : rows) {
        for (std::size_t verse = 0; verse < kLyricSlots; ++verse) {
            std::vector<PlacedSyllable> line;
            std::int32_t lowest = std::numeric_limits<std::int32_t>::max();
            std::int32_t highest = std::numeric_limits<std::int32_t>::min();
            for (CKvMsg* m : row) {
                if (m->m_nY != static_cast<std::int16_t>(verse)) continue;
                const std::int32_t left = m->m_nX2 + word(m->m_wLayoutD), right = m->m_nX2 + word(m->m_wLayoutC);
                line.push_back(PlacedSyllable{m, m->m_nX2, right - left});
                lowest = std::min(lowest, left);
                highest = std::max(highest, right);
            }
            spaceSyllables(line, gap, lowest, highest);
        }
    }
    for (const auto& [m, x2] : built) m->m_nX2 = x2;
}
