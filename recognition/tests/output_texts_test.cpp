#include "recognition/output/output_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/tests/output_builder.h"

namespace recognition {
namespace {

using testing::OutputBuilder;

TEST(ChordNames, ValidateChordName) {
    struct Case {
        std::string text;
        bool valid;
        std::string rewritten;
    };
    const Case cases[] = {
        {"C", true, "C"},
        {"CM7", true, "Cmaj7"},
        {"Cmaj", true, "Cmaj"},
        {"Con", false, ""},
        {"X7", false, ""},
        {"", false, ""},
        {"CmonBb", true, "CmonBb"},
        {"C7onBbb", false, ""},
        {"ConB#", true, "ConB#"},
        {"ConBx", false, ""},
        {"C/E", true, "C/E"},
        {"C#m7", true, "C#m7"},
        {"Cm79", true, "Cm79"},
        {"Cm8", false, ""},
        {"Csus4", true, "Csus4"},
        {"Cmaj79", true, "Cmaj79"},
        {"C#maj7", true, "C#maj7"},
        {"C#maj79", true, "C#maj79"},
        {"Cmaj7999", false, ""},
        {"Cb9", true, "Cb9"},
        {"Cbm", true, "Cbm"},
        {"Cb57", true, "Cb57"},
        {"Cx", false, ""},
        {"CbM79", true, "Cbmaj79"},
        // Suffixes the chord tables spell keep their printed text.
        {"FMaj7", true, "FMaj7"},
        {"BbMaj7", true, "BbMaj7"},
        {"D+", true, "D+"},
        {"Am7b5", true, "Am7b5"},
        {"F#m7b5", true, "F#m7b5"},
        {"Cm7(b5)/Gb", true, "Cm7(b5)/Gb"},
        {"E7sus4", true, "E7sus4"},
        {"Ab7#9", true, "Ab7#9"},
        {"G13", true, "G13"},
        {"CmM7", true, "CmM7"},
        {"Ebaug", true, "Ebaug"},
        {"Cdim7onA", true, "Cdim7onA"},
        {"FMaj", false, ""},
        {"D++", false, ""},
        {"Am7b", false, ""},
        {"Db9#11", false, ""},
        {"C+/", false, ""},
        {"Hm7b5x", false, ""},
        // A suffix with a bracketed list of tones.
        {"Db9(#11)", true, "Db9(#11)"},
        {"EbM7(#11)", true, "Ebmaj7(#11)"},
        {"G7(b9,#11)/F", true, "G7(b9,#11)/F"},
        {"C(#11)", false, ""},
        {"C9(#12)", false, ""},
        {"C9(#11", false, ""},
        {"C9()", false, ""},
        {"Cx9(#11)", false, ""},
        {"C9(b9,)", false, ""},
        // A serif 1 read as a small l or i among the tones.
        {"Db9(#ll)", true, "Db9(#11)"},
        {"A7(bl3)", true, "A7(b13)"},
        {"C9(#ii)/E", true, "C9(#11)/E"},
        {"C9(#1x)", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        EXPECT_EQ(ValidateChordName(text), c.valid);
        EXPECT_EQ(text, c.valid ? c.rewritten : c.text);
    }
}

TEST(ChordNames, BuildChordNameRewritesThenFallsBackToTheLine) {
    OutputBuilder b;
    b.start();
    // A small c first reads as the capital where that makes a name; where nothing does, the line is no name.
    const std::vector<std::vector<std::string>> characters = {
        {"C", "M", "7"}, {"A", "rn", "k'"}, {"X"}, {"D", "*", "?"}, {"c", "7"}, {"x", "c"}, {"c", "a", "n"},
        {"Eb", "in"},    {"C", "#", "ni", "7"}, {"D", "*m*", "7"}, {"C", "`", "m", "7"}, {"E", "."}};
    // Marks inside a name are specks, but not right after the root (a misread sharp or flat) nor at its end.
    const std::vector<std::string> lines = {"C",  "Am",    "Xy",   "D",    "c7", "c6", "can",
                                            "Ebin", "C##m7", "Dm.7", "C`m7", "E."};
    auto& singles = b.ctx.text.lists[static_cast<std::size_t>(TextList::Components)];
    auto& clusters = b.ctx.text.lists[static_cast<std::size_t>(TextList::Clusters)];
    for (std::size_t g = 0; g < characters.size(); ++g) {
        TextLine single;
        std::vector<std::int32_t> items;
        for (std::size_t k = 0; k < characters[g].size(); ++k) {
            TextWord w;
            w.left = 100 + 10 * static_cast<std::int32_t>(k);
            w.right = w.left + 8;
            w.top = 100;
            w.bottom = 114;
            w.text = characters[g][k];
            single.words.push_back(w);
            items.push_back(static_cast<std::int32_t>(g * 1000 + k));
        }
        singles.lines.push_back(single);
        TextLine cluster;
        TextWord w;
        w.text = lines[g];
        cluster.words.push_back(w);
        clusters.lines.push_back(cluster);
        b.ctx.chordNames.groups.push_back(items);
        b.ctx.chordNames.groupLines.push_back(static_cast<std::int32_t>(g));
    }
    b.ctx.text.listsSet = true;
    struct Expect {
        std::string name;
        std::int32_t first;
        std::size_t used;  // boxes after the group
    };
    const Expect expected[] = {{"Cmaj7", 0, 3}, {"Am", 1000, 6}, {"", -1, 6}, {"D#7", 3000, 9},
                               {"C7", 4000, 11},  {"C6", 5000, 13}, {"", -1, 13},   {"Ebm", 7000, 15},
                               {"C#m7", 8000, 19}, {"Dm7", 9000, 22}, {"", -1, 22},    {"", -1, 22}};
    std::vector<RegionBox> used;
    for (std::size_t g = 0; g < std::size(expected); ++g) {
        SCOPED_TRACE(g);
        std::int32_t first = 7;
        EXPECT_EQ(BuildChordName(b.ctx, g, first, used), expected[g].name);
        EXPECT_EQ(first, expected[g].first);
        EXPECT_EQ(used.size(), expected[g].used);
    }
    EXPECT_EQ(used[0].left, 100);
    EXPECT_EQ(used[0].bottom, 114);
}

// A reading with its first decoding beside it ("tb" read first as "D"): the readings of the characters and of
// the line come first, then the characters' first decodings; the line's first decodings are not taken.
struct Reading {
    std::string text;
    std::string firstText;
};

TEST(ChordNames, BuildChordNameTakesTheFirstDecodingsWhenNoReadingIsAName) {
    struct Group {
        std::vector<Reading> characters;
        Reading line;
        std::string name;
    };
    const Group groups[] = {
        // A serif D split into stem and bowl by the hard search, in the characters and in the line.
        {{{"tb", "D"}, {"7", ""}}, {"tb7", "D7"}, "D7"},
        {{{"ij", "D"}}, {"ib", ""}, "D"},
        {{{"t)", "D"}, {"+", ""}}, {"tb+", "D+"}, "D+"},
        // A reading that is a name wins over a first decoding that is another.
        {{{"G", ""}, {"7s", "m"}, {"9", ""}}, {"G7b9", ""}, "G7b9"},
        {{{"C", ""}, {"m", "rn"}}, {"Cm", ""}, "Cm"},
        {{{"Ani", "Am"}, {"6", ""}}, {"Aia6", "A6"}, "Am6"},
        // A lyric syllable decoded first as a capital stays no name.
        {{{"t", ""}, {"i", ""}}, {"ti", "E"}, ""},
        {{{"tb", "the"}}, {"tb", "D"}, ""},
    };
    OutputBuilder b;
    b.start();
    auto& singles = b.ctx.text.lists[static_cast<std::size_t>(TextList::Components)];
    auto& clusters = b.ctx.text.lists[static_cast<std::size_t>(TextList::Clusters)];
    for (std::size_t g = 0; g < std::size(groups); ++g) {
        TextLine single;
        std::vector<std::int32_t> items;
        for (std::size_t k = 0; k < groups[g].characters.size(); ++k) {
            TextWord w;
            w.left = 100 + 10 * static_cast<std::int32_t>(k);
            w.right = w.left + 8;
            w.top = 100;
            w.bottom = 114;
            w.text = groups[g].characters[k].text;
            w.firstText = groups[g].characters[k].firstText;
            single.words.push_back(w);
            items.push_back(static_cast<std::int32_t>(g * 1000 + k));
        }
        singles.lines.push_back(single);
        TextLine cluster;
        TextWord w;
        w.text = groups[g].line.text;
        w.firstText = groups[g].line.firstText;
        cluster.words.push_back(w);
        clusters.lines.push_back(cluster);
        b.ctx.chordNames.groups.push_back(items);
        b.ctx.chordNames.groupLines.push_back(static_cast<std::int32_t>(g));
    }
    b.ctx.text.listsSet = true;
    for (std::size_t g = 0; g < std::size(groups); ++g) {
        SCOPED_TRACE(g);
        std::int32_t first = 7;
        std::vector<RegionBox> used;
        EXPECT_EQ(BuildChordName(b.ctx, g, first, used), groups[g].name);
        EXPECT_EQ(first, groups[g].name.empty() ? -1 : static_cast<std::int32_t>(g * 1000));
        EXPECT_EQ(used.size(), groups[g].name.empty() ? 0 : groups[g].characters.size());
    }
}

// Names printed close together read as one line: where the group's characters lie in two or more words of
// the line, each word that is a name on its own becomes a name, from its characters or else from the word.
TEST(ChordNames, BuildChordNamesSplitsALineAtItsWords) {
    struct Group {
        std::vector<std::string> characters;
        std::vector<std::int32_t> word;  // per character: the word of the line, -1 none
        std::vector<std::string> words;
        std::vector<std::string> names;
        std::vector<std::int32_t> firsts;  // per name: its first character's index in the group
        std::size_t used;                  // character boxes taken
        std::vector<std::string> firstDecodings = {};  // per character, when any has one
    };
    const Group groups[] = {
        {{"E", "7", "s", "u", "s", "4", "E", "m", "/", "B"}, {0, 0, 0, 0, 0, 0, 1, 1, 1, 1}, {"E7sus4", "Em/B"},
         {"E7sus4", "Em/B"}, {0, 6}, 10},
        {{"E", "iil", "C", "6"}, {0, 0, 1, 1}, {"Em", "C6"}, {"Em", "C6"}, {0, 2}, 4},
        {{"L", "e", "n", "a", "F", "o", "r", "d"}, {0, 0, 0, 0, 1, 1, 1, 1}, {"Lena", "Ford"}, {}, {}, 0},
        {{"G", "7", "w", "a", "y"}, {0, 0, 1, 1, 1}, {"G7", "way"}, {"G7"}, {0}, 2},
        // A name that reads whole stays whole.
        {{"C", "M", "7"}, {0, 1, 1}, {"C", "M7"}, {"Cmaj7"}, {0}, 3},
        // A word's characters spell a name with their first decodings.
        {{"tb", "7", "G"}, {0, 0, 1}, {"tb7", "G"}, {"D7", "G"}, {0, 2}, 3, {"D", "", ""}},
    };
    OutputBuilder b;
    b.start();
    auto& singles = b.ctx.text.lists[static_cast<std::size_t>(TextList::Components)];
    auto& clusters = b.ctx.text.lists[static_cast<std::size_t>(TextList::Clusters)];
    for (std::size_t g = 0; g < std::size(groups); ++g) {
        TextLine single, cluster;
        std::vector<std::int32_t> items, words;
        for (std::size_t k = 0; k < groups[g].characters.size(); ++k) {
            TextWord w;
            w.left = 100 + 10 * static_cast<std::int32_t>(k);
            w.right = w.left + 8;
            w.top = 100;
            w.bottom = 114;
            w.text = groups[g].characters[k];
            if (!groups[g].firstDecodings.empty()) w.firstText = groups[g].firstDecodings[k];
            single.words.push_back(w);
            items.push_back(static_cast<std::int32_t>(g * 1000 + k));
            const std::int32_t word = groups[g].word[k];
            words.push_back(word < 0 ? -1 : static_cast<std::int32_t>(g * 1000) + word);
        }
        for (const std::string& text : groups[g].words) {
            TextWord w;
            w.text = text;
            cluster.words.push_back(w);
        }
        singles.lines.push_back(single);
        clusters.lines.push_back(cluster);
        b.ctx.chordNames.groups.push_back(items);
        b.ctx.chordNames.groupLines.push_back(static_cast<std::int32_t>(g));
        b.ctx.chordNames.groupWords.push_back(words);
    }
    b.ctx.text.listsSet = true;
    for (std::size_t g = 0; g < std::size(groups); ++g) {
        SCOPED_TRACE(g);
        std::vector<RegionBox> used;
        const std::vector<ChordNamePart> parts = BuildChordNames(b.ctx, g, used);
        ASSERT_EQ(parts.size(), groups[g].names.size());
        for (std::size_t p = 0; p < parts.size(); ++p) {
            EXPECT_EQ(parts[p].name, groups[g].names[p]);
            EXPECT_EQ(parts[p].first, static_cast<std::int32_t>(g * 1000) + groups[g].firsts[p]);
        }
        EXPECT_EQ(used.size(), groups[g].used);
    }
}

// Staff 0 at rows 200..280 and staff 1 at 400..480.
TEST(ChordNames, ChordNameStaff) {
    struct Case {
        const char* name;
        RegionBox box;
        bool headAbove;  // a head of staff 0 just under the name
        std::int32_t staff;
    };
    const Case cases[] = {
        {"nearer the staff below", {300, 370, 308, 384}, false, 1},
        {"a head of the staff above is nearer", {300, 370, 308, 384}, true, 0},
        {"just under the upper staff", {300, 290, 308, 304}, false, 0},
        {"right of both staves", {1360, 370, 1368, 384}, false, -1},
        {"far from both", {300, 700, 308, 714}, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputBuilder b;
        b.addStaff(400, 0);
        b.start();
        if (c.headAbove) b.headOn(0, 300, 360, 12);
        EXPECT_EQ(ChordNameStaff(b.ctx, c.box, (c.box.bottom - c.box.top) * 1741), c.staff);
    }
}

class OutputTexts : public ::testing::Test {
protected:
    void start() {
        b.start();
        StartRecognitionOutput(b.ctx);
        FillRecognizedPage(b.ctx);
    }
    std::int32_t slur(std::int32_t startX, std::int32_t startY, std::int32_t endX, std::int32_t endY, bool above,
                      std::int32_t radius) {
        Slur s;
        s.StartX = startX;
        s.StartY = startY;
        s.EndX = endX;
        s.EndY = endY;
        s.Above = above ? 1 : 0;
        s.Radius = radius;
        b.ctx.slurs.slurs.push_back(s);
        const auto id = static_cast<std::int32_t>(b.ctx.slurs.slurs.size() - 1);
        AddEndpoint(b.ctx, startX, startY, kEndpointSlurStart, id);
        AddEndpoint(b.ctx, endX, endY, kEndpointSlurEnd, id);
        return id;
    }
    OutputBuilder b;  // staff 0 at rows 200..280, staff 1 at 400..480
};

TEST_F(OutputTexts, SlursGoToTheSystemOfTheirHeads) {
    b.addStaff(400, 0);
    start();
    b.headOn(0, 300, 250, 1);
    b.headOn(0, 400, 250, 1);
    b.headOn(1, 600, 450, 1);
    slur(302, 236, 420, 236, true, 100);   // over two heads of staff 0
    slur(402, 236, 620, 300, true, 100);   // from staff 0 to staff 1: dropped
    slur(800, 236, 900, 236, false, 100);  // no heads: dropped
    AttachSlurs(b.ctx);
    const std::vector<RecognizedSlur>& slurs = b.ctx.output.pages[0].systems[0].slurs;
    ASSERT_EQ(slurs.size(), 1u);
    EXPECT_EQ(slurs[0].radius, -80);
    EXPECT_EQ(slurs[0].startX, 202);
    EXPECT_EQ(FindSlurEndHead(b.ctx, 302, 236, true, false), -1) << "the heads lie below the end";
    EXPECT_EQ(FindSlurEndHead(b.ctx, 302, 236, true, true), 0);
    EXPECT_EQ(FindSlurEndHead(b.ctx, 420, 236, false, true), 1);
}

TEST_F(OutputTexts, LyricsWithHyphens) {
    start();
    auto word = [](std::int32_t left, const std::string& text) {
        TextWord w;
        w.left = left;
        w.right = left + 20;
        w.top = 320;
        w.bottom = 334;
        w.text = text;
        return w;
    };
    auto& lines = b.ctx.text.lists[static_cast<std::size_t>(TextList::Clusters)].lines;
    TextLine line;
    line.sizeValue = 1000;
    line.styleClass = 2;
    line.words = {word(100, "la"), word(130, "-"), word(160, "lo"), word(190, "\x98"), word(220, "-"),
                  word(250, "li"), word(280, "")};
    lines.push_back(line);
    TextLine above;
    above.words = {word(100, "Title")};
    above.words[0].top = 50;
    above.words[0].bottom = 70;
    lines.push_back(above);
    TextLine empty;
    empty.words = {word(100, "")};
    lines.push_back(empty);
    b.ctx.text.listsSet = true;
    AddLyrics(b.ctx);
    const std::vector<LyricLine>& lyrics = b.staff(0, 0).lyricLines;
    ASSERT_EQ(lyrics.size(), 1u);
    EXPECT_EQ(lyrics[0].styleClass, 2);
    ASSERT_EQ(lyrics[0].syllables.size(), 3u);
    EXPECT_EQ(std::string(lyrics[0].syllables[0].text.data()), "la-");
    EXPECT_EQ(std::string(lyrics[0].syllables[1].text.data()), "lo-");
    EXPECT_EQ(std::string(lyrics[0].syllables[2].text.data()), "li");
    EXPECT_EQ(lyrics[0].syllables[2].x, 168);  // centre 260, 210 pixels in
}

// A hyphen read into a word cuts it: the part before it is hyphenated, each part at its share of the box. A
// hyphen the reader left out, drawn between two words, hyphenates the first.
TEST(OutputLyrics, HyphensInsideWordsCutThem) {
    struct Case {
        std::vector<std::string> words;  // 40 pixels apart, each 8 pixels a character
        std::vector<std::string> syllables;
        std::vector<std::int32_t> centres;  // pixels
        bool dashDrawn = false;             // a hyphen on the page between the first two words
    };
    const Case cases[] = {
        {{"Pedd-ling"}, {"Pedd-", "ling"}, {116, 156}},
        {{"Plan", "-ted"}, {"Plan-", "ted"}, {116, 192}},
        {{"Plan-", "ted"}, {"Plan-", "ted"}, {116, 192}},
        {{"Plan", "\x98ted"}, {"Plan-", "ted"}, {116, 192}},
        {{"-", "la"}, {"la"}, {156}},
        {{"a--b", "-"}, {"a-", "b-"}, {104, 128}},
        {{"gen,"}, {"gen,"}, {116}},
        {{"Plan", "ted"}, {"Plan-", "ted"}, {116, 184}, true},
        {{"Plan", "ted"}, {"Plan", "ted"}, {116, 184}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.front());
        OutputBuilder b;
        b.start();
        StartRecognitionOutput(b.ctx);
        FillRecognizedPage(b.ctx);
        auto& lines = b.ctx.text.lists[static_cast<std::size_t>(TextList::Clusters)].lines;
        TextLine line;
        line.sizeValue = 1000;
        std::int32_t left = 100;
        for (const std::string& text : c.words) {
            TextWord w;
            w.left = left;
            w.right = left + 8 * static_cast<std::int32_t>(text.size());
            w.top = 320;
            w.bottom = 334;
            w.text = text;
            line.words.push_back(w);
            left = w.right + 40;
        }
        lines.push_back(line);
        if (c.dashDrawn) {
            if (b.ctx.page.empty()) {
                ASSERT_TRUE(AllocBitImage(b.ctx, b.ctx.page, 600, 400));
            }
            ASSERT_TRUE(b.ctx.page.inside(156, 328));
            for (std::int32_t x = 146; x < 156; ++x)
                for (std::int32_t y = 326; y < 328; ++y) b.ctx.page.setBlack(x, y);
        }
        b.ctx.text.listsSet = true;
        AddLyrics(b.ctx);
        const std::vector<LyricLine>& lyrics = b.staff(0, 0).lyricLines;
        ASSERT_EQ(lyrics.size(), 1u);
        ASSERT_EQ(lyrics[0].syllables.size(), c.syllables.size());
        for (std::size_t k = 0; k < c.syllables.size(); ++k) {
            EXPECT_EQ(std::string(lyrics[0].syllables[k].text.data()), c.syllables[k]) << k;
            EXPECT_EQ(lyrics[0].syllables[k].x, StaffRelativeX(b.ctx, 0, c.centres[k])) << k;
        }
    }
}

// Word clusters of one base line make one lyric row (staff 0: lines 200..280); what is no lyric makes none.
TEST_F(OutputTexts, LyricRowsJoinWordClustersAndSkipWhatIsNoLyric) {
    struct Word {
        std::int32_t left, top;
        std::string text;
        std::int32_t cost;
        bool kept = true;  // false: the symbol graph read the ink as a symbol
    };
    struct Cluster {
        std::int32_t base;
        std::vector<Word> words;
        std::int32_t fitted = 0;  // the base line the reader fitted, where it is not the ink's bottom
    };
    struct Case {
        const char* name;
        std::vector<Cluster> clusters;
        std::vector<std::vector<std::string>> rows;  // syllables per lyric line, top to bottom
    };
    const Case cases[] = {
        {"clusters of one row, out of order",
         {{334, {{300, 320, "ry", 200}}}, {336, {{100, 320, "Ma", 200}, {160, 320, "-", 200}}}},
         {{"Ma-", "ry"}}},
        {"two verses",
         {{384, {{100, 370, "one", 200}}}, {334, {{100, 320, "two", 200}}}, {386, {{200, 372, "more", 200}}}},
         {{"two"}, {"one", "more"}}},
        {"a measure number, misread too", {{334, {{60, 322, "12", 200}}}, {334, {{400, 322, "l0", 200}}}}, {}},
        {"a dynamic and a tempo word", {{334, {{100, 320, "mf", 200}, {200, 320, "cresc.", 200}}}}, {}},
        {"ink reaching into the staff", {{300, {{100, 270, "gg", 200}}}}, {}},
        {"a doubtful word alone", {{334, {{100, 320, "g", 1250}}}}, {}},
        {"a doubtful word beside a good one", {{334, {{100, 320, "g", 1250}, {200, 320, "la", 200}}}}, {{"g", "la"}}},
        {"a stem and head below the staff read as a letter above the verse",
         {{316, {{140, 290, "T", 500, false}}}, {336, {{100, 320, "Row", 200}, {200, 320, "me", 200}}}},
         {{"Row", "me"}}},
        {"a word the symbols took beside syllables",
         {{336, {{100, 320, "la", 200}, {200, 320, "nf", 600, false}}}},
         {{"la"}}},
        {"short words whose fitted base line lies high",
         {{334, {{100, 320, "it", 300}}, 322},
          {334, {{200, 320, "is", 300}}, 320},
          {334, {{300, 320, "Make", 200}, {400, 320, "sing", 200}}}},
         {{"it", "is", "Make", "sing"}}},
        {"a lone hyphen beside a word the symbols took, its fitted base line on the row",
         {{316, {{260, 300, "ver", 300, false}, {290, 308, "-", 300}}, 328},
          {325, {{100, 310, "den", 200}}},
          {328, {{400, 312, "la", 200}}}},
         {{"den-", "la"}}},
        {"a fitted base line kept for a word reaching below it",
         {{334, {{100, 320, "gay", 300}}, 322}, {334, {{300, 320, "Make", 200}}}},
         {{"gay"}, {"Make"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreeRecognitionOutput(b.ctx);
        if (!b.ctx.endpoints.created) start();
        else {
            StartRecognitionOutput(b.ctx);
            FillRecognizedPage(b.ctx);
        }
        auto& lines = b.ctx.text.lists[static_cast<std::size_t>(TextList::Clusters)].lines;
        lines.clear();
        for (const Cluster& cluster : c.clusters) {
            TextLine line;
            line.startY = line.endY = cluster.fitted > 0 ? cluster.fitted : cluster.base;
            for (const Word& w : cluster.words) {
                TextWord word;
                word.left = w.left;
                word.right = w.left + 20;
                word.top = w.top;
                word.bottom = cluster.base;
                word.text = w.text;
                word.cost = w.cost;
                word.kept = w.kept;
                line.words.push_back(word);
            }
            lines.push_back(line);
        }
        b.ctx.text.listsSet = true;
        AddLyrics(b.ctx);
        std::vector<std::vector<std::string>> rows;
        for (const LyricLine& line : b.staff(0, 0).lyricLines) {
            rows.emplace_back();
            for (const LyricSyllable& s : line.syllables) rows.back().push_back(s.text.data());
        }
        EXPECT_EQ(rows, c.rows);
    }
}

TEST_F(OutputTexts, DynamicMarksMerge) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::int32_t, std::int32_t>> marks;  // code, left x
        std::vector<std::int32_t> kinds;
    };
    const Case cases[] = {
        {"p p", {{302, 300}, {302, 312}}, {kDynamicPP}},
        {"p p p", {{302, 300}, {302, 312}, {302, 324}}, {kDynamicPPP}},
        {"p then pp", {{302, 300}, {301, 312}}, {kDynamicPPP}},
        {"f f", {{305, 300}, {305, 312}}, {kDynamicFF}},
        {"f ff", {{305, 300}, {306, 312}}, {kDynamicFFF}},
        {"p and p a spacing apart", {{302, 300}, {302, 330}}, {kDynamicP, kDynamicP}},
        {"m p stays apart from p", {{303, 300}, {302, 312}}, {kDynamicMP, kDynamicP}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreeRecognitionOutput(b.ctx);
        b.ctx.otherSymbols.symbols.clear();
        if (!b.ctx.endpoints.created) start();
        else {
            StartRecognitionOutput(b.ctx);
            FillRecognizedPage(b.ctx);
        }
        for (const auto& [code, left] : c.marks) b.symbol(code, left, 300, left + 10, 312);
        AddDynamics(b.ctx);
        const std::vector<RecognizedDynamic>& d = b.staff(0, 0).dynamics;
        ASSERT_EQ(d.size(), c.kinds.size());
        for (std::size_t i = 0; i < d.size(); ++i) EXPECT_EQ(d[i].kind, c.kinds[i]);
    }
    b.ctx.hairpins.push_back(Hairpin{1, 300, 250, 400});
    AddDynamics(b.ctx);
    const RecognizedDynamic& h = b.staff(0, 0).dynamics.back();
    EXPECT_EQ(h.kind, kDynamicHairpinOpening);
    EXPECT_EQ(h.startX, 160);
    EXPECT_EQ(h.endX, 280);
}

TEST_F(OutputTexts, DynamicStaff) {
    struct Case {
        std::int32_t y;
        std::int32_t nextSystem;  // system of staff 1
        std::int32_t staff;
    };
    // Staff 0 ends at row 280, staff 1 starts at 400; 300% is 60 pixels, 1200% 240.
    const Case cases[] = {
        {390, 0, 1},   // under 300% above the next staff and under a third as far from it
        {346, 0, 0},   // nearer the next staff, not a third as far: printed under the upper one (a p's descender)
        {350, 0, 0},   // (the same)
        {358, 0, 0},   // (the same)
        {300, 0, 0},   // under the upper staff
        {520, 0, 1},   // under the lower staff
        {800, 0, -1},  // too far under the lower staff
        {100, 0, -1},  // far over the upper staff
        {150, 0, 0},   // close over the upper staff
        {350, 1, 1},   // the next system: the nearer staff
        {300, 1, 0},   // (the same)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.y) + " system " + std::to_string(c.nextSystem));
        OutputBuilder fresh;
        fresh.addStaff(400, c.nextSystem);
        EXPECT_EQ(DynamicStaff(fresh.ctx, 500, c.y), c.staff);
    }
}

// Two words of letters 30 rows high (base line at row 130, a descender to 138 on the second when asked) and
// the ink drawn between them: only a short flat stroke in the middle of the letters' height is a hyphen.
TEST(LyricHyphens, OnlyAShortStrokeInTheMiddleOfTheLettersJoinsTwoWords) {
    struct Stroke {
        std::int32_t x, y, w, h;
    };
    struct Case {
        const char* name;
        std::string leftText;
        std::vector<Stroke> between;
        bool descender;
        bool hyphen;
    };
    const Case cases[] = {
        {"a hyphen", "Ro", {{150, 114, 14, 3}}, false, true},
        {"a hyphen beside a word with a descender", "Ro", {{150, 114, 14, 3}}, true, true},
        {"nothing", "Ro", {}, false, false},
        {"an extender on the base line", "Ro", {{140, 127, 40, 3}}, false, false},
        {"a hyphen after closing punctuation", "dacht,", {{150, 114, 14, 3}}, false, false},
        {"a dot", "Ro", {{150, 114, 3, 3}}, false, false},
        {"a tall mark", "Ro", {{150, 104, 4, 20}}, false, false},
        {"a stroke near the top", "Ro", {{150, 101, 14, 3}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecognitionContext ctx;
        ASSERT_TRUE(AllocBitImage(ctx, ctx.page, 400, 200));
        const auto fill = [&](std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
            for (std::int32_t r = y; r < y + h; ++r)
                for (std::int32_t k = x; k < x + w; ++k) ctx.page.setBlack(k, r);
        };
        fill(60, 100, 70, 30);
        fill(190, 100, 80, 30);
        if (c.descender) fill(250, 130, 6, 8);
        for (const Stroke& s : c.between) fill(s.x, s.y, s.w, s.h);
        const TextWord left{60, 100, 130, 130, 0, c.leftText, true};
        const TextWord right{190, 100, 270, c.descender ? 138 : 130, 0, "sen", true};
        EXPECT_EQ(DashBetweenWords(ctx.page, left, right), c.hyphen);
    }
}

}  // namespace
}  // namespace recognition
