#include "recognition/output/lyric_letters.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>
#include <vector>

namespace recognition {

namespace {

// Capitals that the text face draws as their small letters set larger, told apart by size alone: a short
// syllable or a scanned line gives the reader too few letters to measure the small letters' height by.
constexpr std::string_view kSizeOnlyCapitals = "COSVWXZ";
// The reader's middle dot (Latin-1).
constexpr char kMiddleDot = '\xb7';
// Small letters whose ink rises no higher than the x-height line (some hang below the baseline).
constexpr std::string_view kXHeightLetters = "acegmnopqrsuvwxyz";
constexpr std::int32_t kSmallestHole = 2;  // pixels of white enclosed by ink: fewer are a speck of the scan

// The ink of one character: its box on the page (right and bottom exclusive) and its pixels, one byte each.
struct Glyph {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::vector<std::uint8_t> ink;  // row by row over the box

    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool at(std::int32_t x, std::int32_t y) const {
        return ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(width()) + static_cast<std::size_t>(x)] != 0;
    }
};

// The ink of a character whose columns are left..right-1, in the rows top..bottom-1: its rows are those its
// middle half of columns spans (a neighbour's ink reaching into the outer columns, a descender or an ascender,
// does not stretch them), its columns those the ink in these rows spans. An empty glyph when there is none.
Glyph glyphIn(const PageImage& page, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    Glyph g{right, bottom, left, top, {}};
    const std::int32_t quarter = (right - left) / 4;
    for (std::int32_t y = top; y < bottom; ++y)
        for (std::int32_t x = left + quarter; x < right - quarter; ++x)
            if (page.blackAt(x, y)) {
                g.top = std::min(g.top, y);
                g.bottom = std::max(g.bottom, y + 1);
            }
    for (std::int32_t y = g.top; y < g.bottom; ++y)
        for (std::int32_t x = left; x < right; ++x)
            if (page.blackAt(x, y)) {
                g.left = std::min(g.left, x);
                g.right = std::max(g.right, x + 1);
            }
    if (g.right <= g.left || g.bottom <= g.top) return {};
    g.ink.resize(static_cast<std::size_t>(g.width()) * static_cast<std::size_t>(g.height()));
    for (std::int32_t y = 0; y < g.height(); ++y)
        for (std::int32_t x = 0; x < g.width(); ++x)
            g.ink[static_cast<std::size_t>(y * g.width() + x)] = page.black(g.left + x, g.top + y) ? 1 : 0;
    return g;
}

// Whether every row from the glyph's first to its last holds ink: no blank row parts a dot from a stem.
bool unbrokenStroke(const Glyph& g) {
    for (std::int32_t y = 0; y < g.height(); ++y) {
        bool ink = false;
        for (std::int32_t x = 0; x < g.width() && !ink; ++x) ink = g.at(x, y);
        if (!ink) return false;
    }
    return g.height() > 0;
}

// Whether the glyph is one upright stroke: every row holds ink, and each row between its top and foot serifs (the
// outer eighths of its rows) holds one run of ink at most twice as wide as the narrowest of them. A b's bowl
// parts its rows in two runs, or widens them where blur filled it; an i's dot stands apart from its stem.
bool singleStem(const Glyph& g) {
    if (!unbrokenStroke(g)) return false;
    std::int32_t narrowest = g.width(), widest = 0;
    for (std::int32_t y = g.height() / 8; y < g.height() - g.height() / 8; ++y) {
        std::int32_t runs = 0, width = 0;
        for (std::int32_t x = 0; x < g.width(); ++x) {
            if (!g.at(x, y)) continue;
            ++width;
            if (x == 0 || !g.at(x - 1, y)) ++runs;
        }
        if (runs != 1) return false;
        narrowest = std::min(narrowest, width);
        widest = std::max(widest, width);
    }
    return widest <= 2 * narrowest;
}

// Whether a third of the glyph's columns hold no ink in its middle half of rows: the open bowl of a c. An e's bar
// crosses them there (a scan breaks it in a few columns at most), and so does the ink of an eye that blur filled.
bool openBowl(const Glyph& g) {
    std::int32_t clear = 0;
    for (std::int32_t x = 0; x < g.width(); ++x) {
        bool ink = false;
        for (std::int32_t y = g.height() / 4; y < g.height() - g.height() / 4 && !ink; ++y) ink = g.at(x, y);
        if (!ink) ++clear;
    }
    return g.width() >= 3 && 3 * clear >= g.width();
}

// Whether the right half of the glyph's columns holds no ink in the middle quarter of its rows, and every row from
// a quarter of its rows down to there that reaches into that half parts its ink by a white run of a fifth of its
// width at least: the mouth of a c whose top curls back into it as a ball, which leaves no column of its bowl
// clear. An e's bar closes its eye above the mouth, though a scan may break the eye open.
bool openMouth(const Glyph& g) {
    const std::int32_t w = g.width(), h = g.height();
    if (w < 3 || h < 8) return false;
    for (std::int32_t y = h / 4; y <= 5 * h / 8; ++y) {
        bool right = false;
        for (std::int32_t x = w / 2; x < w && !right; ++x) right = g.at(x, y);
        if (!right) continue;
        if (y >= (3 * h + 7) / 8) return false;
        std::int32_t widest = 0, run = 0;
        bool inked = false;
        for (std::int32_t x = 0; x < w; ++x) {
            if (g.at(x, y)) {
                if (inked) widest = std::max(widest, run);
                inked = true;
                run = 0;
            } else {
                ++run;
            }
        }
        if (5 * widest < w) return false;
    }
    return true;
}

// Whether the glyph encloses white that no path of white (in four directions) joins to its box's edge: the
// counter of a b or an o.
bool enclosesWhite(const Glyph& g) {
    const std::int32_t w = g.width(), h = g.height();
    std::vector<std::uint8_t> outside(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    std::vector<std::int32_t> stack;
    const auto visit = [&](std::int32_t x, std::int32_t y) {
        if (x < 0 || y < 0 || x >= w || y >= h || g.at(x, y)) return;
        std::uint8_t& seen = outside[static_cast<std::size_t>(y * w + x)];
        if (seen) return;
        seen = 1;
        stack.push_back(y * w + x);
    };
    for (std::int32_t x = 0; x < w; ++x) {
        visit(x, 0);
        visit(x, h - 1);
    }
    for (std::int32_t y = 0; y < h; ++y) {
        visit(0, y);
        visit(w - 1, y);
    }
    while (!stack.empty()) {
        const std::int32_t p = stack.back();
        stack.pop_back();
        const std::int32_t x = p % w, y = p / w;
        visit(x - 1, y);
        visit(x + 1, y);
        visit(x, y - 1);
        visit(x, y + 1);
    }
    std::int32_t enclosed = 0;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            if (!g.at(x, y) && !outside[static_cast<std::size_t>(y * w + x)]) ++enclosed;
    return enclosed >= kSmallestHole;
}

// Whether a blank row parts the ink in the glyph's right third of columns: an i's stem under the hook that
// stands for its dot.
bool rightThirdBroken(const Glyph& g) {
    bool seen = false, gap = false;
    for (std::int32_t y = 0; y < g.height(); ++y) {
        bool ink = false;
        for (std::int32_t x = g.width() - g.width() / 3; x < g.width() && !ink; ++x) ink = g.at(x, y);
        if (ink && gap) return true;
        if (ink) seen = true;
        gap = gap || (seen && !ink);
    }
    return false;
}

// The runs of ink in the glyph's lowest row.
std::int32_t runsInLowestRow(const Glyph& g) {
    std::int32_t runs = 0;
    for (std::int32_t x = 0; x < g.width(); ++x)
        if (g.at(x, g.height() - 1) && (x == 0 || !g.at(x - 1, g.height() - 1))) ++runs;
    return runs;
}

// A capital of kSizeOnlyCapitals after a small letter is small ("iS", "birdS", "lOW"): a sung word does not
// change case inside.
void smallAfterSmall(std::string& text) {
    for (std::size_t i = 1; i < text.size(); ++i)
        if (kSizeOnlyCapitals.find(text[i]) != std::string_view::npos &&
            std::islower(static_cast<unsigned char>(text[i - 1])))
            text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
}

// Whether the ink in the columns left..right-1 of the word's rows is joined (eight ways, through ink inside the
// word's box) to ink more than a column beyond them.
bool joinedBeyond(const PageImage& page, const TextWord& word, std::int32_t left, std::int32_t right) {
    const std::int32_t boxLeft = std::max(word.left, 0), boxRight = std::min(word.right, page.width);
    const std::int32_t boxTop = std::max(word.top, 0), boxBottom = std::min(word.bottom, page.height);
    const std::int32_t w = boxRight - boxLeft, h = boxBottom - boxTop;
    if (w <= 0 || h <= 0) return false;
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    std::vector<std::int32_t> stack;
    const auto visit = [&](std::int32_t x, std::int32_t y) {
        if (x < boxLeft || y < boxTop || x >= boxRight || y >= boxBottom || !page.black(x, y)) return;
        std::uint8_t& s = seen[static_cast<std::size_t>((y - boxTop) * w + (x - boxLeft))];
        if (s) return;
        s = 1;
        stack.push_back((y - boxTop) * w + (x - boxLeft));
    };
    for (std::int32_t y = boxTop; y < boxBottom; ++y)
        for (std::int32_t x = std::max(left, boxLeft); x < std::min(right, boxRight); ++x) visit(x, y);
    while (!stack.empty()) {
        const std::int32_t p = stack.back();
        stack.pop_back();
        const std::int32_t x = boxLeft + p % w, y = boxTop + p / w;
        if (x < left - 1 || x > right) return true;
        for (std::int32_t dy = -1; dy <= 1; ++dy)
            for (std::int32_t dx = -1; dx <= 1; ++dx) visit(x + dx, y + dy);
    }
    return false;
}

// Whether the ink in the columns left..right-1 of the word's rows is joined to ink more than a column right of
// them, through ink inside the word's box that stays right of left - 1.
bool joinedRightward(const PageImage& page, const TextWord& word, std::int32_t left, std::int32_t right) {
    TextWord box = word;
    box.left = std::max(word.left, left);
    return joinedBeyond(page, box, left, right);
}

// Whether column x holds ink in the middle quarter of the word's rows.
bool inkDownTheMiddle(const PageImage& page, const TextWord& word, std::int32_t x) {
    const std::int32_t h = word.bottom - word.top;
    for (std::int32_t y = word.top + 3 * h / 8; y < word.top + 5 * h / 8; ++y)
        if (page.blackAt(x, y)) return true;
    return false;
}

// Whether the columns left..right-1 hold ink in the rows from the middle of the word's rows to five eighths of
// them: inside the small letters' height whatever the word's ascenders and descenders.
bool inkAcross(const PageImage& page, const TextWord& word, std::int32_t left, std::int32_t right) {
    const std::int32_t h = word.bottom - word.top;
    for (std::int32_t y = word.top + h / 2; y < word.top + 5 * h / 8; ++y)
        for (std::int32_t x = left; x < right; ++x)
            if (page.blackAt(x, y)) return true;
    return false;
}

}  // namespace

void DropMarksCutFromLetters(const PageImage& page, TextWord& word) {
    if (word.characterLefts.size() != word.text.size() || word.characterRights.size() != word.text.size()) return;
    for (std::size_t i = word.text.size(); i-- > 0;) {
        const char c = word.text[i];
        // A middle dot is taken for a piece of a letter after a g only, its ear: beside the top of the g's bowl,
        // white below it down the word's middle rows (where a letter's stem would stand).
        const bool ear = c == kMiddleDot && i > 0 && word.text[i - 1] == 'g' &&
                         !inkDownTheMiddle(page, word, (word.characterLefts[i] + word.characterRights[i]) / 2);
        // A capital T after a small letter is the end of an arm or a serif; after a capital W it is the W's
        // middle, where its inner strokes meet under a serif.
        const bool arm = c == 'T' && i > 0 &&
                         (std::islower(static_cast<unsigned char>(word.text[i - 1])) || word.text[i - 1] == 'W');
        // An r after a small letter with no ink across the lower middle of the word's rows has no stem: the end
        // of a t's crossbar or an s's top.
        const bool stemless = c == 'r' && i > 0 && std::islower(static_cast<unsigned char>(word.text[i - 1])) &&
                              !inkAcross(page, word, word.characterLefts[i], word.characterRights[i]);
        // A small letter within the columns of the one before it is a part of that letter read again (the
        // reader parts a thin s across its spine).
        const bool within = i > 0 && std::islower(static_cast<unsigned char>(c)) &&
                            word.characterLefts[i] >= word.characterLefts[i - 1] &&
                            word.characterRights[i] <= word.characterRights[i - 1] + 1;
        if (word.text.size() < 2 || (c != '\'' && !ear && !arm && !stemless && !within)) continue;
        if (!within && !joinedBeyond(page, word, word.characterLefts[i], word.characterRights[i])) continue;
        word.text.erase(i, 1);
        word.characterLefts.erase(word.characterLefts.begin() + static_cast<std::ptrdiff_t>(i));
        word.characterRights.erase(word.characterRights.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // A letter whose strokes the reader took for letters of their own, each piece's ink joined to the piece after
    // it: the three stems of an m read "rrl" or "iii", the two halves of a W read "AV" (an A and a V set apart
    // stand clear of each other), and a capital W before a small letter read "AAT".
    struct Pieces {
        std::string_view read;
        char letter;
        bool beforeSmallLetter;
    };
    constexpr Pieces kJoinedPieces[] = {
        {"rrl", 'm', false}, {"iii", 'm', false}, {"AV", 'W', false}, {"AAT", 'W', true}};
    for (const Pieces& joinedPieces : kJoinedPieces)
        for (std::size_t i = 0; i + joinedPieces.read.size() <= word.text.size(); ++i) {
            const std::size_t pieces = joinedPieces.read.size();
            if (word.text.compare(i, pieces, joinedPieces.read) != 0) continue;
            if (joinedPieces.beforeSmallLetter &&
                (i + pieces >= word.text.size() || !std::islower(static_cast<unsigned char>(word.text[i + pieces]))))
                continue;
            bool joined = true;
            for (std::size_t k = i; k + 1 < i + pieces && joined; ++k)
                joined = joinedRightward(page, word, word.characterLefts[k], word.characterRights[k]);
            if (!joined) continue;
            word.text.erase(i + 1, pieces - 1);
            word.text[i] = joinedPieces.letter;
            word.characterRights[i] = word.characterRights[i + pieces - 1];
            word.characterLefts.erase(word.characterLefts.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                      word.characterLefts.begin() + static_cast<std::ptrdiff_t>(i + pieces));
            word.characterRights.erase(word.characterRights.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                       word.characterRights.begin() + static_cast<std::ptrdiff_t>(i + pieces));
        }
}

std::string CheckLyricLetters(const PageImage& page, const TextWord& word) {
    std::string text = word.text;
    if (word.characterLefts.size() != text.size() || word.characterRights.size() != text.size()) {
        smallAfterSmall(text);
        return text;
    }
    // A serif 1 is one stroke, its flag joined to its stem; a blank row parts an i's dot from its stem. A word
    // too short for the reader to measure its letters' height by reads "is" as "1S", its box left under the dot:
    // the ink is looked for up to half the word's height above it.
    const bool letters =
        std::any_of(text.begin(), text.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
    for (std::size_t i = 0; i < text.size() && letters; ++i) {
        if (text[i] != '1') continue;
        const std::int32_t above = word.top - (word.bottom - word.top) / 2;
        const Glyph g = glyphIn(page, word.characterLefts[i], std::max(above, 0), word.characterRights[i], word.bottom);
        if (!g.ink.empty() && !unbrokenStroke(g)) text[i] = 'i';
    }
    smallAfterSmall(text);
    // The x-height line: the top of the word's small letters that rise no higher; the word's bottom when it has
    // none.
    std::int32_t smallTop = word.bottom;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (kXHeightLetters.find(text[i]) == std::string_view::npos) continue;
        const Glyph g = glyphIn(page, word.characterLefts[i], word.top, word.characterRights[i], word.bottom);
        if (!g.ink.empty()) smallTop = std::min(smallTop, g.top);
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != 'i' && c != 'b' && c != 'e') continue;
        const Glyph g = glyphIn(page, word.characterLefts[i], word.top, word.characterRights[i], word.bottom);
        if (g.ink.empty()) continue;
        // The pronoun: a lone i, or one before an apostrophe ("i'm", "i'll").
        const bool pronoun = i == 0 && (text.size() == 1 || text[1] == '\'');
        if (c == 'i' && pronoun && unbrokenStroke(g)) text[i] = 'I';
        // An l is one stroke from the ascender line down to the baseline: no dot apart from it, no bowl beside
        // it. A stroke that rises above the x-height line by less than a quarter of its height below that line
        // is an i whose dot the scan lost.
        const bool risesAboveSmall = smallTop < g.bottom && 4 * (smallTop - g.top) > g.bottom - smallTop;
        if (c == 'i' && !pronoun && risesAboveSmall && singleStem(g)) text[i] = 'l';
        if (c == 'b' && singleStem(g)) text[i] = 'l';
        // A question mark closing the word: its dot stands apart below its hook, where a b's stem runs unbroken.
        if (c == 'b' && i > 0 && i + 1 == text.size() && !unbrokenStroke(g)) text[i] = '?';
        // An h stands on two legs; the b's bowl closes on its stem.
        if (c == 'b' && !singleStem(g) && !enclosesWhite(g) && runsInLowestRow(g) >= 2) text[i] = 'h';
        // Inside the word, where no question mark stands, a b whose dot a blank row parts from its stem, with no
        // bowl and less than half as wide as it is high, is an i (a hyphen joined to an i is wider).
        if (c == 'b' && i + 1 < text.size() && !unbrokenStroke(g) && !enclosesWhite(g) && 2 * g.width() < g.height())
            text[i] = 'i';
        // A c is an e without its eye and its bar.
        if (c == 'e' && !enclosesWhite(g) && (openBowl(g) || openMouth(g))) text[i] = 'c';
    }
    // The text face joins f and i in one glyph, the f's hook standing for the i's dot, which the reader takes for
    // an ampersand opening the word ("&elds"). The ligature stands on two feet, the f's and the i's, and a blank
    // row parts the i's stem from the hook over it; an ampersand's loops enclose white. Inside a word the reader
    // spells other letters as an ampersand too ("guid&ng"): they stay as read.
    if (text.size() >= 2 && text[0] == '&' && std::islower(static_cast<unsigned char>(text[1]))) {
        const Glyph g = glyphIn(page, word.characterLefts[0], word.top, word.characterRights[0], word.bottom);
        if (!g.ink.empty() && !enclosesWhite(g) && rightThirdBroken(g) && runsInLowestRow(g) >= 2)
            text.replace(0, 1, "fi");
    }
    return text;
}

}  // namespace recognition
