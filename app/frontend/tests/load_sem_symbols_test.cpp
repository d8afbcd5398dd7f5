// The builder's later steps: chord names, texts, lyrics, dynamics and hairpins, ties and slurs, rolled
// chords, leftover regions and the point mapping between the page image and the page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/frontend/load_sem.h"
#include "app/frontend/tests/load_sem_fixture.h"
#include "engine/editing/kv_doc.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/harmony/harmony_files.h"
#include "engine/model/bitmap_msg.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_msg_classes.h"
#include "engine/model/kv_page.h"
#include "engine/model/text_records.h"
#include "engine/render/score_view.h"
#include "platform/core/codepage.h"

namespace {

using namespace recognition;
using namespace loadsem_test;

// ---- The chord-name grammar -------------------------------------------------------------------------------

TEST(ParseChordName, AcceptsTheGrammarsNames) {
    struct Case {
        const char* text;
        const char *root, *suffix, *tension, *bass;
    };
    const Case cases[] = {
        {"C", "C", "", "", ""},          {"F#m", "F#", "m", "", ""},      {"Bbm79", "Bb", "m7", "9", ""},
        {"Cmaj7/E", "C", "maj7", "", "E"}, {"ConG", "C", "", "", "G"},   {"C5", "C", "", "", ""},
        {"Dsus4", "D", "sus4", "", ""},  {"Am7/G", "A", "m7", "", "G"},  {"G79", "G", "7", "9", ""},
        {"Ebmaj7", "Eb", "maj7", "", ""}, {"F#maj79", "F#", "maj7", "9", ""}, {"Ab7/Eb", "Ab", "7", "", "Eb"},
        {"C ", "C", "", "", ""},
    };
    for (const Case& c : cases) {
        CLoadSem sem(nullptr);
        std::string display;
        ASSERT_TRUE(sem.ParseChordName(c.text, display)) << c.text;
        EXPECT_EQ(sem.m_strChordRoot, c.root) << c.text;
        EXPECT_EQ(sem.m_strChordSuffix, c.suffix) << c.text;
        EXPECT_EQ(sem.m_strChordTension, c.tension) << c.text;
        EXPECT_EQ(sem.m_strChordBass, c.bass) << c.text;
        EXPECT_EQ(display, c.text);
    }
}

// Suffixes the grammar's table lacks but the suffix table holds, spelled as the table or the chord conversion
// tables spell them, or capitalised; the suffix keeps the printed spelling, or the table's full name when
// printed as the table prints it.
TEST(ParseChordName, AcceptsTheSuffixTablesSuffixes) {
    struct Case {
        const char *text, *root, *suffix, *bass;
    };
    const Case cases[] = {
        {"C6", "C", "6", ""},           {"Cm6", "C", "m6", ""},        {"D9", "D", "9", ""},
        {"Am7b5", "A", "m7b5", ""},     {"FMaj7", "F", "Maj7", ""},    {"D+", "D", "+", ""},
        {"Edim", "E", "dim", ""},       {"Dbdim", "Db", "dim", ""},    {"Bbm6", "Bb", "m6", ""},
        {"Fdim7/A", "F", "dim7", "A"},  {"C7(b5)", "C", "7~(b5)", ""}, {"G13", "G", "13", ""},
        {"Gaug7onD", "G", "aug7", "D"}, {"F#m7(b5)/E", "F#", "m7~(b5)", "E"}, {"C69", "C", "69", ""},
        {"Ab7#9", "Ab", "7#9", ""},     {"E7sus4", "E", "7sus4", ""},  {"Cadd9", "C", "add9", ""},
    };
    for (const Case& c : cases) {
        CLoadSem sem(nullptr);
        std::string display;
        ASSERT_TRUE(sem.ParseChordName(c.text, display)) << c.text;
        EXPECT_EQ(sem.m_strChordRoot, c.root) << c.text;
        EXPECT_EQ(sem.m_strChordSuffix, c.suffix) << c.text;
        EXPECT_EQ(sem.m_strChordTension, "") << c.text;
        EXPECT_EQ(sem.m_strChordBass, c.bass) << c.text;
        EXPECT_EQ(display, c.text);
    }
    // Every suffix of the shipped table, printed as the table prints it.
    std::ifstream shipped(std::filesystem::path(PARTIVONA_SOURCE_DIR) / "resources" / "harmony" / "ChordSuffixes.txt");
    ASSERT_TRUE(shipped);
    int count = 0;
    for (std::string line; std::getline(shipped, line);) {
        std::string name = line.substr(0, line.find('='));
        if (name.empty() || name == "(major)") continue;
        std::erase(name, '~');
        CLoadSem sem(nullptr);
        std::string display;
        EXPECT_TRUE(sem.ParseChordName("Bb" + name, display)) << name;
        ++count;
    }
    EXPECT_GE(count, 20);
}

// A known suffix followed by a bracketed list of altered or added tones, as lead sheets print them: the list
// is the tension group; a list of other tones, an unknown suffix before it or no suffix is no chord name.
TEST(ParseChordName, TakesABracketedListOfTonesAfterASuffix) {
    struct Case {
        const char *text, *root, *suffix, *tension, *bass;
    };
    const Case cases[] = {
        {"Db9(#11)", "Db", "9", "#11", ""},     {"Ebmaj7(#11)", "Eb", "maj7", "#11", ""},
        {"G7(b9,#11)", "G", "7", "b9,#11", ""}, {"A7(b13)/C#", "A", "7", "b13", "C#"},
        {"Cm7(11)", "C", "m7~(11)", "", ""},    {"F13(#11)", "F", "13", "#11", ""},
    };
    for (const Case& c : cases) {
        CLoadSem sem(nullptr);
        std::string display;
        ASSERT_TRUE(sem.ParseChordName(c.text, display)) << c.text;
        EXPECT_EQ(sem.m_strChordRoot, c.root) << c.text;
        EXPECT_EQ(sem.m_strChordSuffix, c.suffix) << c.text;
        EXPECT_EQ(sem.m_strChordTension, c.tension) << c.text;
        EXPECT_EQ(sem.m_strChordBass, c.bass) << c.text;
    }
    for (const char* text : {"C(#11)", "C9(#12)", "C9(#11", "C9()", "Cx9(#11)", "C9(#11,)", "C9(##11)"}) {
        CLoadSem sem(nullptr);
        std::string display;
        EXPECT_FALSE(sem.ParseChordName(text, display)) << text;
    }
}

TEST(ParseChordName, RefusesOtherTextsAndKeepsTheLastChord) {
    CLoadSem sem(nullptr);
    std::string display;
    ASSERT_TRUE(sem.ParseChordName("Dm", display));
    // Roots outside the table (H, E#, Fb) name no chord.
    for (const char* text : {"C7-5", "Cdim5", "C6x", "Am7/", "Andante con moto", "", "c", "Im", "C/Ebb", "Cm7b", "H7",
                             "E#", "Fbm", "Em/H#x", "Hdim", "C(major)", "A-", "Cm6/", "Dsus4/Gbb"}) {
        EXPECT_FALSE(sem.ParseChordName(text, display)) << text;
        EXPECT_EQ(display, text);
    }
    EXPECT_EQ(sem.m_strChordRoot, "D");
    EXPECT_EQ(sem.m_strChordSuffix, "m");
}

TEST(ParseChordName, BreaksFieldCodesInTheDisplayCopy) {
    CLoadSem sem(nullptr);
    std::string display;
    EXPECT_FALSE(sem.ParseChordName("p.#P of #t#d", display));
    EXPECT_EQ(display, "p.# P of # t# d");
    EXPECT_FALSE(sem.ParseChordName("#", display));
    EXPECT_EQ(display, "#");
}

// ---- Pages --------------------------------------------------------------------------------------------------

// Two staves of one system, two measures each, quarter notes on the middle line (x 400 .. 1600 in the first
// measure, 2200 in the second).
void twoStaves(EnginePage& page, const std::vector<std::int32_t>& xs = {400, 800, 1200, 1600}) {
    for (std::int32_t place = 0; place < 2; ++place) {
        page.measure(0, place);
        page.time(0, place, place, 60, 490);
        for (std::int32_t x : xs) page.group(0, place, x, {0});
        page.bar(0, place, 2000);
        page.close(0, place);
        page.measure(0, place);
        page.group(0, place, 2200, {0});
        page.bar(0, place, 2300);
        page.close(0, place);
    }
}

class Symbols : public Builder {
protected:
    // Runs the steps one by one, with the copy edited before the symbol steps.
    CLoadSem& run(EnginePage& page, const std::function<void(SEM_PAGE&)>& edit) {
        CLoadSem& sem = builder(page);
        sem.CopyRecognitionOutput();
        edit(sem.m_Output.pages.at(0));
        sem.SetupPageLayout();
        sem.CreatePageBlocks();
        sem.ApplyStaffConnections();
        sem.CreateNotesAndBeams();
        sem.CreateBlockSymbols();
        sem.AddRolledChords();
        sem.CreateEndings();
        sem.AddLeftoverBitmaps();
        sem.SpaceDrawnSyllables();
        return sem;
    }
    // One measure of system 0 in 4/4 with four quarter notes, at x 400, 800, 1200 and 1600.
    static void fourQuarters(EnginePage& page) {
        page.measure(0, 0);
        page.time(0, 0, 0, 60, 490);
        for (std::int32_t x : {400, 800, 1200, 1600}) page.group(0, 0, x, {0});
        page.bar(0, 0, 2000);
        page.close(0, 0);
    }
    // The page x of each note of a copied measure, in order.
    static std::vector<std::int32_t> noteXs(const SEM_MEAS& measure) {
        std::vector<std::int32_t> xs;
        for (const SEM_ITEM& i : measure.items)
            if (i.kind == kSemNote) xs.push_back(i.note.x);
        return xs;
    }
    static std::vector<CKvMsg*> ofKind(CKvMeas& m, std::uint8_t kind) {
        std::vector<CKvMsg*> out;
        for (short i = 0; i < m.GetMsgNum(); ++i)
            if (CKvMsg* s = m.GetMsg(i); s && s->m_nKind == kind) out.push_back(s);
        return out;
    }
    static std::vector<CKvMsg*> childrenOfKind(CKvMsg& m, std::uint8_t kind) {
        std::vector<CKvMsg*> out;
        for (short i = 0; i < m.GetMsgNum(); ++i)
            if (CKvMsg* s = m.GetMsg(i); s && s->m_nKind == kind) out.push_back(s);
        return out;
    }
    static std::string textOf(const CKvMsg& m) {
        std::string out;
        m.GetTextInfo(out);
        return platform::codePageToUtf8(out);
    }
    // Draws the first page at 100 % on a screen context, which it returns for measuring other text the same way:
    // each syllable records its centre and its box around it.
    std::unique_ptr<CDC> drawFirstPage() {
        std::unique_ptr<CDC> dc = quorbel::engineContext().makeScreenDC();
        CScoreView& view = *doc_->m_ScoreView;
        EXPECT_EQ(view.KvOpen(dc.get(), doc_.get(), 0, 0), 1);
        view.KvSetExpandTimes(100, 100);
        view.KvSetOrgXY(0, 0);
        view.KvDrawPage(*doc_->GetPage(0), CRect(0, 0, 2100, 2970), 0);
        view.KvClose();
        return dc;
    }
    // A drawn syllable's box, left and right edge.
    static int syllableLeft(const CKvMsg* l) { return l->m_nX2 + static_cast<std::int16_t>(l->m_wLayoutD); }
    static int syllableRight(const CKvMsg* l) { return l->m_nX2 + static_cast<std::int16_t>(l->m_wLayoutC); }
};

TEST_F(Symbols, TextsBecomeChordSymbolsOrPlainTexts) {
    EnginePage page({2});
    twoStaves(page);
    CLoadSem& sem = run(page, [](SEM_PAGE& p) {
        auto& top = p.systems[0].staves[0].texts;
        top.push_back(SEM_TEXT{-20, 800, {0, 24, 0, 0, 0}, "Am7/G"});
        top.push_back(SEM_TEXT{-40, 400, {0, 24, 0, 0, 0}, "Andante con moto"});
        top.push_back(SEM_TEXT{-40, 1200, {0, 24, 0, 0, 0}, "Am7/"});
        top.push_back(SEM_TEXT{-40, 2200, {0, 24, 0, 0, 0}, "page #P"});
        top.push_back(SEM_TEXT{-20, 2100, {0, 24, 0, 0, 0}, "ConG"});
        // Below the top staff's top line: placed on the staff under it.
        top.push_back(SEM_TEXT{100, 1600, {0, 24, 0, 0, 0}, "dolce"});
        // The last staff keeps its own texts wherever they lie.
        p.systems[0].staves[1].texts.push_back(SEM_TEXT{100, 400, {0, 24, 0, 0, 0}, "Fine"});
    });
    const std::vector<CKvMsg*> chords = ofKind(*meas(0, 0), MsgKind::ChordSymbol);
    ASSERT_EQ(chords.size(), 1u);
    const auto* chord = dynamic_cast<const CChordSymbol*>(chords[0]);
    ASSERT_NE(chord, nullptr);
    EXPECT_EQ(chord->m_nRootNo, 13) << "A";
    EXPECT_EQ(chord->m_nBassNo, 11) << "G + 1";
    EXPECT_EQ(chord->m_Surfix.GetRealName(), "m7");
    EXPECT_EQ(chord->m_nVoice, 1);
    EXPECT_EQ(chord->m_nY, sem.LayoutY(-20 - 64)) << "from the staff's reference y";
    // A chord name without a suffix is a major chord.
    const std::vector<CKvMsg*> major = ofKind(*meas(1, 0), MsgKind::ChordSymbol);
    ASSERT_EQ(major.size(), 1u);
    const auto* onG = dynamic_cast<const CChordSymbol*>(major[0]);
    ASSERT_NE(onG, nullptr);
    EXPECT_EQ(onG->m_nRootNo, 0) << "C";
    EXPECT_EQ(onG->m_nBassNo, 11) << "G + 1";
    EXPECT_EQ(onG->m_Surfix.GetRealName(), "(major)");
    EXPECT_EQ(onG->m_Surfix.GetShortName(), "(major)");

    std::vector<std::string> top;
    for (CKvMeas* m : {meas(0, 0), meas(1, 0)})
        for (CKvMsg* t : ofKind(*m, MsgKind::MultiLineText)) top.push_back(textOf(*t));
    EXPECT_EQ(top, (std::vector<std::string>{"Andante con moto"})) << "Am7/ and page #P are not words";
    std::vector<std::string> lower;
    for (CKvMsg* t : ofKind(*meas(0, 1), MsgKind::MultiLineText)) lower.push_back(textOf(*t));
    std::sort(lower.begin(), lower.end());
    EXPECT_EQ(lower, (std::vector<std::string>{"Fine", "dolce"}));
    for (CKvMsg* t : ofKind(*meas(0, 0), MsgKind::MultiLineText)) {
        EXPECT_EQ(t->m_wStyle, 256);
        EXPECT_EQ(t->m_nY, sem.LayoutY(-40 - 24) - 4 * sem.m_nStaffSize);
        EXPECT_GT(t->m_nX2, 0) << "measured";
    }
}

// With the shipped suffix table loaded, every recognised chord plays the intervals of the table suffix its
// name spells; a bracketed list of tones after the suffix adds them (an altered fifth replaces the fifth).
TEST_F(Symbols, ChordSymbolsTakeTheirSuffixesIntervals) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("partivona-chords-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / quorbel::kDefaultHarmonyFolder);
    std::filesystem::copy_file(std::filesystem::path(PARTIVONA_SOURCE_DIR) / "resources" / "harmony" / quorbel::kDefaultSuffixFile,
                               folder / quorbel::kDefaultHarmonyFolder / quorbel::kDefaultSuffixFile,
                               std::filesystem::copy_options::overwrite_existing);
    auto& globals = quorbel::engineContext().globals;
    const std::string previous = globals.szCurDirectory;
    globals.szCurDirectory = folder.string();
    globals.procChordSurfix.DeleteAllSurfixes();
    EnginePage page({2});
    twoStaves(page);
    run(page, [](SEM_PAGE& p) {
        auto& top = p.systems[0].staves[0].texts;
        std::int32_t x = 400;
        for (const char* name :
             {"Am", "Bm7b5", "D9", "C", "Ebdim", "F#m7(b5)", "G+", "Db6", "E9(#11)", "Fmaj7(#11)", "Ab7(#5)"}) {
            top.push_back(SEM_TEXT{-20, x, {0, 24, 0, 0, 0}, name});
            x += 150;
        }
    });
    const std::map<int, std::vector<std::uint8_t>> expected = {
        {13, {3, 4}}, {16, {3, 3, 4}}, {3, {4, 3, 3, 4}},    {0, {4, 3}},       {5, {3, 3}},     {8, {3, 3, 4}},
        {10, {4, 4}}, {2, {4, 3, 2}},  {6, {4, 3, 3, 4, 4}}, {7, {4, 3, 4, 7}}, {12, {4, 4, 2}},
    };
    std::map<int, std::vector<std::uint8_t>> got;
    for (CKvMsg* m : ofKind(*meas(0, 0), MsgKind::ChordSymbol))
        if (const auto* chord = dynamic_cast<const CChordSymbol*>(m)) got[chord->m_nRootNo] = chord->m_Surfix.GetInfo().steps();
    EXPECT_EQ(got, expected);
    globals.procChordSurfix.DeleteAllSurfixes();
    globals.szCurDirectory = previous;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

TEST_F(Symbols, LyricsHangUnderTheirNotesAndChordNamesAreNoLyrics) {
    EnginePage page({1});
    fourQuarters(page);
    std::vector<std::int32_t> noteXs;
    CLoadSem& sem = run(page, [&](SEM_PAGE& p) {
        SEM_STAFF& st = p.systems[0].staves[0];
        for (const SEM_ITEM& i : st.measures[0].items)
            if (i.kind == kSemNote) noteXs.push_back(i.note.x);
        SEM_LYRIC_LINE line{110, 20, 4, {}};
        // Each word centred a little right of its note's head.
        line.syllables.push_back(SEM_SYLLABLE{0, 0, 0, "Schla-", noteXs[0] + 30, {}});
        line.syllables.push_back(SEM_SYLLABLE{0, 0, 0, "Em", noteXs[1] + 8, {}});
        line.syllables.push_back(SEM_SYLLABLE{0, 0, 0, "fe", noteXs[2] + 8, {}});
        line.syllables.push_back(SEM_SYLLABLE{1, 0, 0, "x", noteXs[3] + 8, {}});
        st.lyricLines.push_back(line);
        // Lines beyond the eighth do not fit the measures' tables.
        for (int k = 1; k < 9; ++k) {
            SEM_LYRIC_LINE more{110 + 60 * k, 20, 0, {}};
            more.syllables.push_back(SEM_SYLLABLE{0, 0, 0, "la" + std::string(1, static_cast<char>('a' + k)), noteXs[2] + 8, {}});
            st.lyricLines.push_back(more);
        }
    });
    const std::int32_t ss = sem.m_nStaffSize;
    const std::vector<CKvMsg*> notes = timed(*meas(0));
    ASSERT_EQ(notes.size(), 4u);
    const auto lyricsOf = [&](CKvMsg* n) {
        std::vector<std::pair<int, std::string>> out;
        for (CKvMsg* l : childrenOfKind(*n, MsgKind::Text)) {
            const auto record = quorbel::readLyricRecord(l->head());
            out.emplace_back(l->m_nY, record ? platform::utf16ToUtf8(record->text) : "");
        }
        return out;
    };
    ASSERT_EQ(lyricsOf(notes[0]).size(), 1u);
    EXPECT_EQ(lyricsOf(notes[0])[0], (std::pair<int, std::string>{0, "Schla-"}));
    EXPECT_TRUE(lyricsOf(notes[1]).empty()) << "Em is a chord name";
    EXPECT_TRUE(lyricsOf(notes[3]).empty()) << "a syllable of another kind";
    const auto third = lyricsOf(notes[2]);
    ASSERT_EQ(third.size(), 8u) << "lines 0..7; the ninth is dropped";
    const auto line0 = std::find_if(third.begin(), third.end(), [](const auto& l) { return l.first == 0; });
    ASSERT_NE(line0, third.end());
    EXPECT_EQ(line0->second, "fe");
    const CKvMsg* lyric = childrenOfKind(*notes[0], MsgKind::Text)[0];
    EXPECT_EQ(lyric->m_nX2, notes[0]->m_nX);
    EXPECT_EQ(lyric->m_nVoice, notes[0]->m_nVoice);
    const auto record = quorbel::readLyricRecord(lyric->head());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->style, 0);
    EXPECT_EQ(record->size, LoadSemRound(ss * 20, 16) * 72 / 96);
    EXPECT_EQ(lyric->head().size(), 16u + 2 * 6);
    // Line offsets: round(ss x (y - height - 64) / 16) in every measure's table, the first at least two
    // line spacings under the staff.
    for (int v = 0; v < 8; ++v) {
        const auto y = quorbel::lyricLineY(*meas(0), v);
        ASSERT_TRUE(y) << v;
        const auto onPage = static_cast<int>(LoadSemRound(ss * (110 + 60 * v - 20 - 64), 16));
        EXPECT_EQ(*y, v == 0 ? std::max(onPage, 2 * doc_->m_nLineSpace) : onPage) << v;
    }
}

TEST_F(Symbols, SetLyricLineOffsetsMergesTheMeasuresTables) {
    EnginePage page({2});
    twoStaves(page);
    CLoadSem& sem = builder(page);
    sem.CopyRecognitionOutput();
    sem.SetupPageLayout();
    sem.CreatePageBlocks();
    CKvBlock& block = *doc_->GetPage(0)->GetBlock(0);
    // The first measure has no table; the second sets line 3 (and 0x7FFF, unset, at line 4).
    const std::vector<std::uint8_t> second = {0, 0x80, 0, 0x80, 0, 0x80, 30, 0, 0xFF, 0x7F};
    meas(1)->SetHead(static_cast<short>(second.size()), second.data());
    sem.SetLyricLineOffsets(block, 0, {-5, 7});
    for (long m : {0L, 1L}) {
        EXPECT_EQ(quorbel::lyricLineY(*meas(m), 0), -5) << m;
        EXPECT_EQ(quorbel::lyricLineY(*meas(m), 1), 7) << m;
        EXPECT_FALSE(quorbel::lyricLineY(*meas(m), 2)) << m;
        EXPECT_EQ(quorbel::lyricLineY(*meas(m), 3), 30) << m;
        EXPECT_EQ(meas(m)->head().size(), 16u);
    }
}

// One page's lyrics: lines of several heights, verses closer on the page than a line of text, misread marks,
// a dynamic mark read as a syllable and, above the verses, a mark left of the first note read as a line of
// its own (the 8 of an octave clef read as letters), which takes no verse.
TEST_F(Symbols, LyricsTakeOneSizeAndOneLinePerVerseAndLeaveMisreadMarksOut) {
    EnginePage page({1});
    fourQuarters(page);
    CLoadSem& sem = run(page, [&](SEM_PAGE& p) {
        SEM_STAFF& st = p.systems[0].staves[0];
        const std::vector<std::int32_t> xs = noteXs(st.measures[0]);
        // Verse 2 only 10 sixteenths below verse 1; the lines' heights differ (the middle one is 30).
        SEM_LYRIC_LINE one{120, 30, 5, {}}, two{130, 44, 0, {}}, three{300, 20, 4, {}};
        one.syllables = {{0, 0, 0, "Gu-", xs[0] + 8, {}}, {0, 0, 0, "N#a?g", xs[1] + 8, {}},
                         {0, 0, 0, "m1t", xs[2] + 8, {}}, {0, 0, 0, "Nacht,", xs[3] + 8, {}}};
        two.syllables = {{0, 0, 0, "Eng-", xs[0] + 8, {}}, {0, 0, 0, "#u-ten", xs[1] + 8, {}},
                         {0, 0, 0, "don't", xs[2] + 8, {}}, {0, 0, 0, "(die", xs[3] + 8, {}}};
        three.syllables = {{0, 0, 0, "lein", xs[0] + 8, {}}, {0, 0, 0, "pp", xs[1] + 8, {}}};
        SEM_LYRIC_LINE clef{100, 20, 4, {}};
        clef.syllables = {{0, 0, 0, "sb", EnginePage::kFirstX + 150, {}}};
        st.lyricLines = {clef, one, two, three};
    });
    const std::int32_t ss = sem.m_nStaffSize;
    const LOGFONTA& font = doc_->m_CtrlTool.lyricFont_;
    EXPECT_EQ(font.lfHeight, LoadSemRound(ss * 30, 16) * 72 / 96) << "the document's lyric size is the page's middle one";
    std::vector<std::pair<int, std::string>> placed;
    for (CKvMsg* n : timed(*meas(0)))
        for (CKvMsg* l : childrenOfKind(*n, MsgKind::Text)) {
            const auto record = quorbel::readLyricRecord(l->head());
            ASSERT_TRUE(record);
            placed.emplace_back(l->m_nY, platform::utf16ToUtf8(record->text));
            EXPECT_EQ(record->size, font.lfHeight) << placed.back().second;
            EXPECT_EQ(record->font, doc_->m_FontDatas.GetFontNumber(font.faceName())) << placed.back().second;
            EXPECT_EQ(record->style, 0) << placed.back().second;
        }
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ(placed, (std::vector<std::pair<int, std::string>>{
                          {0, "Gu-"}, {0, "Nacht,"}, {1, "(die"}, {1, "Eng-"}, {1, "don't"}, {2, "lein"}}));
    const int first = *quorbel::lyricLineY(*meas(0), 0);
    const int second = *quorbel::lyricLineY(*meas(0), 1);
    const int third = *quorbel::lyricLineY(*meas(0), 2);
    EXPECT_EQ(first, std::max(2 * doc_->m_nLineSpace, static_cast<int>(LoadSemRound(ss * (120 - 30 - 64), 16))));
    const int textHeight = (font.lfHeight * 96 * 5 + 72 * 4 - 1) / (72 * 4);
    EXPECT_EQ(second - first, std::max(3 * doc_->m_nLineSpace, textHeight)) << "a verse line under the one above";
    EXPECT_EQ(third, LoadSemRound(ss * (300 - 20 - 64), 16)) << "far enough below: where the page has it";
}

// Words wider than the room between their notes, as a dense verse has them, and a staff's name read on the
// verse line left of the first note. Drawn back, no two syllables touch, each keeps its note and its order,
// and a syllable with room stays centred under its note.
TEST_F(Symbols, SyllablesTooWideForTheirNotesAreSetApartAndAStaffNameIsNoLyric) {
    EnginePage page({1});
    page.measure(0, 0);
    page.time(0, 0, 0, 60, 490);
    for (std::int32_t x : {400, 470, 540, 610, 1600}) page.group(0, 0, x, {0});
    page.bar(0, 0, 2000);
    page.close(0, 0);
    run(page, [&](SEM_PAGE& p) {
        SEM_STAFF& st = p.systems[0].staves[0];
        const std::vector<std::int32_t> xs = noteXs(st.measures[0]);
        SEM_LYRIC_LINE line{120, 30, 4, {}};
        line.syllables = {{0, 0, 0, "Alt", EnginePage::kFirstX + 150, {}},  {0, 0, 0, "Sommer", xs[0] + 8, {}},
                          {0, 0, 0, "abends", xs[1] + 8, {}}, {0, 0, 0, "wander-", xs[2] + 8, {}},
                          {0, 0, 0, "ten", xs[3] + 8, {}},    {0, 0, 0, "Mai", xs[4] + 8, {}}};
        st.lyricLines = {line};
    });
    const std::vector<CKvMsg*> notes = timed(*meas(0));
    ASSERT_EQ(notes.size(), 5u);
    std::vector<CKvMsg*> lyrics;
    for (CKvMsg* n : notes) {
        const std::vector<CKvMsg*> own = childrenOfKind(*n, MsgKind::Text);
        ASSERT_EQ(own.size(), 1u) << "one syllable a note; the name is none";
        lyrics.push_back(own[0]);
    }
    // Drawn at 100 %, each syllable records its centre and its box around it.
    drawFirstPage();
    for (std::size_t i = 0; i + 1 < lyrics.size(); ++i) {
        EXPECT_GT(syllableRight(lyrics[i]) - syllableLeft(lyrics[i]), 0);
        EXPECT_LT(syllableRight(lyrics[i]), syllableLeft(lyrics[i + 1]))
            << "syllables " << i << " and " << i + 1 << " touch";
    }
    EXPECT_EQ(lyrics.back()->m_nX, 0) << "a syllable with room stays under its note";
}

// Syllables spaced for the notes where the page set them stand apart also where the drawing sets the notes
// nearer each other: the builder spaces them again as drawn.
TEST_F(Symbols, SyllablesOfNotesDrawnNearerEachOtherDoNotTouch) {
    EnginePage page({1});
    fourQuarters(page);
    CLoadSem& sem = run(page, [&](SEM_PAGE& p) {
        SEM_STAFF& st = p.systems[0].staves[0];
        SEM_LYRIC_LINE line{120, 30, 4, {}};
        const char* words[] = {"Sommer", "abends", "wander-", "ten"};
        std::size_t k = 0;
        for (const SEM_ITEM& i : st.measures[0].items)
            if (i.kind == kSemNote) line.syllables.push_back({0, 0, 0, words[k++], i.note.x + 8, {}});
        st.lyricLines = {line};
    });
    const std::vector<CKvMsg*> notes = timed(*meas(0));
    ASSERT_EQ(notes.size(), 4u);
    std::vector<CKvMsg*> lyrics;
    for (CKvMsg* n : notes)
        for (CKvMsg* l : childrenOfKind(*n, MsgKind::Text)) lyrics.push_back(l);
    ASSERT_EQ(lyrics.size(), 4u);
    // The drawing sets the middle notes next to the first.
    notes[1]->m_nX = static_cast<std::int16_t>(notes[0]->m_nX + 12);
    notes[2]->m_nX = static_cast<std::int16_t>(notes[0]->m_nX + 24);
    sem.SpaceDrawnSyllables();
    drawFirstPage();
    for (std::size_t i = 0; i + 1 < lyrics.size(); ++i)
        EXPECT_LT(syllableRight(lyrics[i]), syllableLeft(lyrics[i + 1]))
            << "syllables " << i << " and " << i + 1 << " touch";
}

// The syllables of a verse line under notes set close together stand at least a word space of their font
// apart, so that the words read as words, in a small type and in larger ones.
TEST_F(Symbols, SyllablesUnderCloseNotesStandAWordSpaceApart) {
    for (const std::int32_t height : {30, 48, 64}) {  // the line's text height in spacing units
        SCOPED_TRACE(height);
        SetUp();
        EnginePage page({1});
        page.measure(0, 0);
        page.time(0, 0, 0, 60, 490);
        for (std::int32_t x : {400, 440, 480, 520}) page.group(0, 0, x, {0});
        page.bar(0, 0, 2000);
        page.close(0, 0);
        run(page, [&](SEM_PAGE& p) {
            SEM_STAFF& st = p.systems[0].staves[0];
            SEM_LYRIC_LINE line{120, height, 4, {}};
            const char* words[] = {"done", "and", "the", "lamps"};
            std::size_t k = 0;
            for (std::int32_t x : noteXs(st.measures[0])) line.syllables.push_back({0, 0, 0, words[k++], x + 8, {}});
            st.lyricLines = {line};
        });
        std::vector<CKvMsg*> lyrics;
        for (CKvMsg* n : timed(*meas(0)))
            for (CKvMsg* l : childrenOfKind(*n, MsgKind::Text)) lyrics.push_back(l);
        ASSERT_EQ(lyrics.size(), 4u);
        const std::unique_ptr<CDC> dc = drawFirstPage();
        // A word space in the syllables' font, drawn as they are.
        std::optional<quorbel::LyricRecord> record = quorbel::readLyricRecord(std::as_const(*lyrics[0]).head());
        ASSERT_TRUE(record.has_value());
        record->text = u" ";
        const std::vector<std::uint8_t> head = quorbel::writeLyricRecord(*record);
        CKvLyricMsg space;
        space.SetHead(static_cast<short>(head.size()), head.data());
        CRect at(0, 0, 0, 0);
        const int wordSpace = space.DrawMsg(dc.get(), &at, &doc_->m_CtrlTool, &doc_->m_FontDatas, 100, 0).cx;
        ASSERT_GT(wordSpace, 0);
        for (std::size_t i = 0; i + 1 < lyrics.size(); ++i)
            EXPECT_GE(syllableLeft(lyrics[i + 1]) - syllableRight(lyrics[i]), wordSpace)
                << "syllables " << i << " and " << i + 1;
        TearDown();
    }
}

// A line under the bottom staff of a page's last system, far lower than that staff's verses in the other
// systems, is a footer, not a verse; so is such a line on a page without other verses, or far under the staff
// on a page whose verses are under other staves.
TEST_F(Symbols, AFooterUnderTheLastSystemIsNoVerse) {
    struct Case {
        const char* name;
        bool firstHasVerse;   // under the bottom staff of the first system
        bool upperHasVerse;   // under the upper staff of the last system
        std::int32_t lineY;   // of the last line under the bottom staff of the last system
        bool placed;
    };
    const Case cases[] = {
        {"a footer far under the verses", true, false, 300, false},
        {"a second verse", true, false, 200, true},
        {"a footer on a page without verses", false, false, 170, false},
        {"the only verse of its staff", false, true, 140, true},
        {"a footer far under a staff without verses", false, true, 300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({2, 2});
        for (std::int32_t sys : {0, 1})
            for (std::int32_t place : {0, 1}) {
                page.measure(sys, place);
                page.time(sys, place, place, 60, 490);
                page.group(sys, place, 400, {0});
                page.group(sys, place, 1200, {0});
                page.bar(sys, place, 2000);
                page.close(sys, place);
            }
        run(page, [&](SEM_PAGE& p) {
            // Two words a line, under the two notes.
            const auto line = [&](std::int32_t sys, std::size_t staff, std::int32_t y, const char* word) {
                SEM_STAFF& st = p.systems[static_cast<std::size_t>(sys)].staves[staff];
                SEM_LYRIC_LINE added{y, 30, 4, {}};
                for (const SEM_ITEM& i : st.measures[0].items)
                    if (i.kind == kSemNote) added.syllables.push_back(SEM_SYLLABLE{0, 0, 0, word, i.note.x + 8, {}});
                st.lyricLines.push_back(added);
            };
            if (c.firstHasVerse) line(0, 1, 120, "Gu-");
            if (c.firstHasVerse) line(1, 1, 120, "ten");
            if (c.upperHasVerse) line(1, 0, 120, "Nacht");
            line(1, 1, c.lineY, "Typeset");
        });
        ASSERT_EQ(doc_->GetPage(0)->GetBlockNum(), 2);
        std::vector<std::string> last;
        for (CKvMsg* n : timed(*meas(1, 1)))
            for (CKvMsg* l : childrenOfKind(*n, MsgKind::Text))
                if (const auto record = quorbel::readLyricRecord(l->head())) last.push_back(platform::utf16ToUtf8(record->text));
        std::vector<std::string> expected;
        if (c.firstHasVerse) expected.insert(expected.end(), 2, "ten");
        if (c.placed) expected.insert(expected.end(), 2, "Typeset");
        std::sort(last.begin(), last.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(last, expected);
        TearDown();
    }
}

// "Gu-ten A-bend": a lone "A" among words is a syllable; on a line of chord names it is none.
TEST_F(Symbols, ALoneAAmongWordsIsASyllable) {
    EnginePage page({1});
    fourQuarters(page);
    run(page, [&](SEM_PAGE& p) {
        SEM_STAFF& st = p.systems[0].staves[0];
        const std::vector<std::int32_t> xs = noteXs(st.measures[0]);
        SEM_LYRIC_LINE verse{120, 30, 4, {{0, 0, 0, "Gu-", xs[0] + 8, {}}, {0, 0, 0, "ten", xs[1] + 8, {}},
                                           {0, 0, 0, "A", xs[2] + 8, {}}, {0, 0, 0, "bend", xs[3] + 8, {}}}};
        SEM_LYRIC_LINE chords{200, 30, 4, {{0, 0, 0, "A", xs[0] + 8, {}}, {0, 0, 0, "D", xs[2] + 8, {}}}};
        st.lyricLines = {verse, chords};
    });
    std::vector<std::pair<int, std::string>> placed;
    for (CKvMsg* n : timed(*meas(0)))
        for (CKvMsg* l : childrenOfKind(*n, MsgKind::Text))
            if (const auto record = quorbel::readLyricRecord(l->head()))
                placed.emplace_back(l->m_nY, platform::utf16ToUtf8(record->text));
    EXPECT_EQ(placed, (std::vector<std::pair<int, std::string>>{{0, "Gu-"}, {0, "ten"}, {0, "A"}, {0, "bend"}}));
}

// On a staff without a line of several syllables, a line whose one word has three letters or fewer ("g", a
// dynamic read as "iea") is no verse; a hyphenated syllable or a longer word is, and so is a short word beside
// a verse of several syllables.
TEST_F(Symbols, ALoneShortWordOnAStaffWithoutVersesIsNoVerse) {
    struct Case {
        const char* name;
        const char* lone;
        bool withVerse;
        std::vector<std::pair<int, std::string>> placed;
    };
    const Case cases[] = {
        {"a letter", "g", false, {}},
        {"three letters", "iea", false, {}},
        {"a hyphenated syllable", "sin-", false, {{0, "sin-"}}},
        {"a longer word", "Nacht", false, {{0, "Nacht"}}},
        {"beside a verse", "lab", true, {{0, "lab"}, {1, "Gu-"}, {1, "ten"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({1});
        fourQuarters(page);
        run(page, [&](SEM_PAGE& p) {
            SEM_STAFF& st = p.systems[0].staves[0];
            const std::vector<std::int32_t> xs = noteXs(st.measures[0]);
            SEM_LYRIC_LINE lone{100, 30, 4, {{0, 0, 0, c.lone, xs[0] + 8, {}}}};
            SEM_LYRIC_LINE verse{160, 30, 4, {{0, 0, 0, "Gu-", xs[2] + 8, {}}, {0, 0, 0, "ten", xs[3] + 8, {}}}};
            st.lyricLines = {lone};
            if (c.withVerse) st.lyricLines.push_back(verse);
        });
        std::vector<std::pair<int, std::string>> placed;
        for (CKvMsg* n : timed(*meas(0)))
            for (CKvMsg* l : childrenOfKind(*n, MsgKind::Text))
                if (const auto record = quorbel::readLyricRecord(l->head()))
                    placed.emplace_back(l->m_nY, platform::utf16ToUtf8(record->text));
        EXPECT_EQ(placed, c.placed);
        TearDown();
    }
}

// A line of misread marks only, read beside a verse line, takes no verse slot and pushes no line down.
TEST_F(Symbols, ALineOfMisreadMarksTakesNoVerse) {
    EnginePage page({1});
    page.measure(0, 0);
    page.time(0, 0, 0, 60, 490);
    page.group(0, 0, 400, {0});
    page.bar(0, 0, 2000);
    page.close(0, 0);
    CLoadSem& sem = run(page, [&](SEM_PAGE& p) {
        SEM_STAFF& st = p.systems[0].staves[0];
        const auto note = std::find_if(st.measures[0].items.begin(), st.measures[0].items.end(),
                                       [](const SEM_ITEM& i) { return i.kind == kSemNote; });
        ASSERT_NE(note, st.measures[0].items.end());
        const std::int32_t x = note->note.x + 8;
        SEM_LYRIC_LINE marks{140, 20, 4, {{0, 0, 0, "|e", x, {}}, {0, 0, 0, "E7*#", x + 300, {}}}};
        SEM_LYRIC_LINE verse{144, 30, 4, {{0, 0, 0, "sin-", x, {}}}};
        st.lyricLines = {marks, verse};
    });
    const std::vector<CKvMsg*> notes = timed(*meas(0));
    ASSERT_FALSE(notes.empty());
    const std::vector<CKvMsg*> lyrics = childrenOfKind(*notes[0], MsgKind::Text);
    ASSERT_EQ(lyrics.size(), 1u);
    EXPECT_EQ(lyrics[0]->m_nY, 0) << "the first verse";
    EXPECT_EQ(quorbel::lyricLineY(*meas(0), 0),
              std::max(2 * doc_->m_nLineSpace, static_cast<int>(LoadSemRound(sem.m_nStaffSize * (144 - 30 - 64), 16))));
}

TEST_F(Symbols, TextsTheReaderIsNotSureOfAreLeftOut) {
    struct Case {
        const char* text;
        bool placed;
    };
    const Case cases[] = {
        {"rit.", true},    {"a tempo", true}, {"dolce", true},  {"(Wunderhorn - G. Scherer)", true},
        {"p", false},      {"mf", false},     {"sfz", false},   {"ig", false},
        {"g", false},      {"#u-ten", false}, {"j9", false},    {"dim. p", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetUp();
        EnginePage page({1});
        page.measure(0, 0);
        page.time(0, 0, 0, 60, 490);
        page.group(0, 0, 400, {0});
        page.bar(0, 0, 2000);
        page.close(0, 0);
        run(page, [&](SEM_PAGE& p) { p.systems[0].staves[0].texts.push_back(SEM_TEXT{-40, 400, {0, 24, 0, 0, 0}, c.text}); });
        const std::vector<CKvMsg*> texts = ofKind(*meas(0), MsgKind::MultiLineText);
        EXPECT_EQ(texts.size(), c.placed ? 1u : 0u);
        TearDown();
    }
}

TEST_F(Symbols, AChordNameOnALyricLineIsNoChordSymbol) {
    EnginePage page({2});
    twoStaves(page);
    run(page, [&](SEM_PAGE& p) {
        SEM_STAFF& st = p.systems[0].staves[0];
        SEM_LYRIC_LINE line{120, 30, 4, {}};
        line.syllables.push_back(SEM_SYLLABLE{0, 0, 0, "Gu-", EnginePage::kFirstX + 400, {}});
        st.lyricLines.push_back(line);
        st.texts.push_back(SEM_TEXT{125, 1200, {0, 24, 0, 0, 0}, "A"});  // the syllable "A" of the line
        st.texts.push_back(SEM_TEXT{-30, 800, {0, 24, 0, 0, 0}, "D"});   // above the staff: a chord
    });
    std::size_t chords = 0;
    for (const short row : {short{0}, short{1}})
        for (long m : {0L, 1L}) chords += ofKind(*meas(m, row), MsgKind::ChordSymbol).size();
    EXPECT_EQ(chords, 1u);
    EXPECT_EQ(ofKind(*meas(0, 0), MsgKind::ChordSymbol).size(), 1u);
}

TEST_F(Symbols, DynamicsAndHairpins) {
    EnginePage page({2});
    twoStaves(page);
    CLoadSem& sem = run(page, [](SEM_PAGE& p) {
        auto& s = p.systems[0].staves[0].staffSymbols;
        s.push_back(SEM_STAFF_SYMBOL{1, 90, 0, 500, 900});
        s.push_back(SEM_STAFF_SYMBOL{0, 90, 0, 1000, 1300});
        s.push_back(SEM_STAFF_SYMBOL{5, 96, 700, 684, 716});
        s.push_back(SEM_STAFF_SYMBOL{10, 96, 2200, 2184, 2216});
        s.push_back(SEM_STAFF_SYMBOL{2, 96, 700, 0, 0});  // no kind after the copy
    });
    const std::vector<CKvMsg*> hairpins = ofKind(*meas(0), MsgKind::Hairpin);
    ASSERT_EQ(hairpins.size(), 2u);
    std::vector<int> lengths;
    for (const CKvMsg* h : hairpins) lengths.push_back(static_cast<std::int16_t>(h->m_wValue));
    std::sort(lengths.begin(), lengths.end());
    EXPECT_EQ(lengths, (std::vector<int>{-sem.LayoutX(300), sem.LayoutX(400)}));
    for (const CKvMsg* h : hairpins) {
        EXPECT_EQ(h->m_nY, sem.LayoutY(90) - 4 * sem.m_nStaffSize);
        EXPECT_EQ(h->m_nY2, doc_->m_nLineSpace * 2 / 3);
        EXPECT_EQ(static_cast<std::int32_t>(h->m_dwLinkID), -(doc_->m_nLineSpace * 2 / 3));
    }
    const std::vector<CKvMsg*> first = ofKind(*meas(0), MsgKind::Dynamic);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]->m_wType, 3) << "mp";
    const std::vector<CKvMsg*> second = ofKind(*meas(1), MsgKind::Dynamic);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0]->m_wType, 8) << "fff";
}

// A hairpin from a block's first measure (placed by that measure's own scale) reaches the note printed under its
// far end, also in the next measure; once drawn, a decrescendo stays in the measure of its open end at a place
// within that measure, so that a later re-fit of another measure's width does not carry it off.
TEST_F(Symbols, HairpinsReachTheNoteUnderTheirFarEndAndStayInTheirMeasure) {
    struct Case {
        const char* name;
        std::int32_t kind, startX, endX;
        long startMeas;
        long lastMeas;  // the measure of the last note the hairpin reaches
        int lastNote;   // that note, counted in its measure from the left
    };
    // Notes at x 400, 800, 1200 and 1600, a bar line at 2000, a note at 2200, a bar line at 2300.
    const Case cases[] = {
        {"crescendo into the next measure", 1, 1000, 2250, 0, 1, 0},
        {"decrescendo into the next measure", 0, 1000, 2250, 0, 1, 0},
        {"long decrescendo within the first measure", 0, 450, 1700, 0, 0, 3},
        {"crescendo within the first measure", 1, 500, 1300, 0, 0, 2},
        {"decrescendo longer than its start lies into its measure", 0, 2050, 2290, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({2});
        twoStaves(page);
        run(page, [&](SEM_PAGE& p) {
            p.systems[0].staves[0].staffSymbols.push_back(SEM_STAFF_SYMBOL{c.kind, 90, 0, c.startX, c.endX});
        });
        drawFirstPage();
        std::vector<CKvMsg*> hairpins = ofKind(*meas(0), MsgKind::Hairpin);
        for (CKvMsg* h : ofKind(*meas(1), MsgKind::Hairpin)) hairpins.push_back(h);
        ASSERT_EQ(hairpins.size(), 1u);
        CKvMsg& h = *hairpins[0];
        EXPECT_EQ(h.m_pParent, meas(c.startMeas)) << "the measure of its start";
        EXPECT_LE(h.m_nX, kMeasXUnits) << "a place within that measure";
        EXPECT_EQ(static_cast<std::int16_t>(h.m_wValue) < 0, c.kind == 0);
        short endX = 0;
        ASSERT_EQ(doc_->GetMeasActedBy8va(&h, endX), c.lastMeas);
        CKvMeas& last = *meas(c.lastMeas);
        std::vector<int> notes;
        for (CKvMsg* n : ofKind(last, MsgKind::Note)) notes.push_back(last.MeasXToAbsX(n->m_nX, MsgKind::Note));
        std::sort(notes.begin(), notes.end());
        const int end = last.MeasXToAbsX(endX, 0);
        ASSERT_LT(static_cast<std::size_t>(c.lastNote), notes.size());
        EXPECT_GE(end, notes[static_cast<std::size_t>(c.lastNote)]);
        if (static_cast<std::size_t>(c.lastNote) + 1 < notes.size()) {
            EXPECT_LT(end, notes[static_cast<std::size_t>(c.lastNote) + 1]);
        }
        TearDown();
    }
}

// ---- Ties and slurs ---------------------------------------------------------------------------------------

// Note x values of the copy's first measure of staff 0.
std::vector<std::int32_t> noteXsOf(const SEM_PAGE& p) {
    std::vector<std::int32_t> out;
    for (const SEM_ITEM& i : p.systems[0].staves[0].measures[0].items)
        if (i.kind == kSemNote) out.push_back(i.note.x);
    return out;
}

// A curve from just above one head to just above another (half-space position, this staff's offset 0).
SEM_CURVE curveOver(std::int32_t x1, std::int32_t x2, std::int32_t position, std::int32_t bend) {
    const std::int32_t y = 32 + 8 * position - 10;
    return SEM_CURVE{x1, y, x2, y, bend};
}

CKvMsg* tieOf(CKvMsg& note) {
    for (short i = 0; i < note.GetMsgNum(); ++i)
        if (CKvMsg* s = note.GetMsg(i); s && s->m_nKind == MsgKind::Tie) return s;
    return nullptr;
}

TEST_F(Symbols, EqualNotesAreTiedOnTheCurvesSide) {
    for (const std::int32_t bend : {12, -12}) {
        SCOPED_TRACE(bend);
        SetUp();
        EnginePage page({2});
        twoStaves(page, {400, 800});
        run(page, [&](SEM_PAGE& p) {
            const auto xs = noteXsOf(p);
            p.systems[0].curves.push_back(curveOver(xs[0] + 10, xs[1], 0, bend));
        });
        const std::vector<CKvMsg*> notes = timed(*meas(0));
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_TRUE(notes[0]->m_wFlags & MsgFlag::TieStart);
        EXPECT_TRUE(notes[1]->m_wFlags & MsgFlag::TieEnd);
        const std::int16_t* shape = doc_->m_CtrlTool.proportions_ + CKvCtrlTool::kTieShapeFirst;
        CKvMsg* tie = tieOf(*notes[0]);
        ASSERT_NE(tie, nullptr);
        // Side 2 (a curve bending upwards, its bend above 0) puts the tie below the heads.
        EXPECT_EQ(static_cast<std::int16_t>(tie->m_wLayoutA), bend > 0 ? shape[2] : -shape[2]);
        EXPECT_TRUE(ofKind(*meas(0), MsgKind::FreeSlur).empty());
        TearDown();
    }
}

// A held note at the end of a system: the curve runs off the system's end, and on the next system a curve
// from the clef area ends at the first note (either half may be missed by the reader). The same pitch makes a
// tie across the break; another pitch keeps the halves as slurs.
TEST_F(Symbols, ANoteHeldOverASystemBreakIsTied) {
    struct Case {
        const char* name;
        bool endHalf, startHalf;
        std::int32_t nextPosition;  // of the next system's first note
        bool tied;
    };
    const Case cases[] = {
        {"both halves", true, true, 0, true},
        {"the first half only", true, false, 0, true},
        {"both halves, another pitch", true, true, -2, false},
        {"the second half only", false, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({1, 1});
        for (std::int32_t sys : {0, 1}) {
            page.measure(sys, 0);
            page.time(sys, 0, sys, 60, 490);
            page.group(sys, 0, 400, {sys == 0 ? -2 : c.nextPosition});
            page.group(sys, 0, 1400, {sys == 0 ? 0 : 2});
            page.bar(sys, 0, 2000);
            page.close(sys, 0);
        }
        run(page, [&](SEM_PAGE& p) {
            std::vector<std::int32_t> xs[2];
            for (std::size_t sys : {0u, 1u})
                for (const SEM_ITEM& i : p.systems[sys].staves[0].measures[0].items)
                    if (i.kind == kSemNote) xs[sys].push_back(i.note.x);
            if (c.endHalf) p.systems[0].curves.push_back(curveOver(xs[0][1] + 10, 2060, 0, 12));
            if (c.startHalf) p.systems[1].curves.push_back(curveOver(-30, xs[1][0], c.nextPosition, 12));
        });
        ASSERT_EQ(doc_->GetPage(0)->GetBlockNum(), 2);
        const std::vector<CKvMsg*> before = timed(*meas(0)), after = timed(*meas(1));
        ASSERT_EQ(before.size(), 2u);
        ASSERT_EQ(after.size(), 2u);
        EXPECT_EQ((before[1]->m_wFlags & MsgFlag::TieStart) != 0, c.tied);
        EXPECT_EQ((after[0]->m_wFlags & MsgFlag::TieEnd) != 0, c.tied);
        EXPECT_FALSE(before[0]->m_wFlags & MsgFlag::TieStart);
        if (c.tied) {
            CKvMsg* tie = tieOf(*before[1]);
            ASSERT_NE(tie, nullptr);
            EXPECT_EQ(static_cast<std::uint32_t>(tie->m_nStem), after[0]->m_dwMsgID);
        }
        // A half that makes no tie stays a slur; the halves of a tie leave none.
        EXPECT_EQ(ofKind(*meas(0), MsgKind::FreeSlur).size(), !c.tied && c.endHalf ? 1u : 0u);
        EXPECT_EQ(ofKind(*meas(1), MsgKind::FreeSlur).size(), !c.tied && c.startHalf ? 1u : 0u);
        TearDown();
    }
}

TEST_F(Symbols, ChordPairsAreTiedOncePerBlock) {
    EnginePage page({1});
    page.measure(0, 0);
    page.time(0, 0, 0, 60, 490);
    page.group(0, 0, 400, {-2, 2});
    page.group(0, 0, 800, {-2, 2});
    page.bar(0, 0, 2000);
    page.close(0, 0);
    run(page, [&](SEM_PAGE& p) {
        const auto xs = noteXsOf(p);
        // Over the chords and under them: the second curve finds the pair already tied.
        p.systems[0].curves.push_back(curveOver(xs[0] + 10, xs[1], -2, -12));
        p.systems[0].curves.push_back(SEM_CURVE{xs[0] + 10, 32 + 16 + 12, xs[1], 32 + 16 + 12, 12});
    });
    const std::vector<CKvMsg*> chords = timed(*meas(0));
    ASSERT_EQ(chords.size(), 2u);
    ASSERT_EQ(chords[0]->m_nKind, MsgKind::Chord);
    for (short k = 0; k < chords[0]->GetMsgNum(); ++k) {
        CKvMsg* member = chords[0]->GetMsg(k);
        EXPECT_TRUE(member->m_wFlags & MsgFlag::TieStart) << k << ": tied, and not untied by the second curve";
        EXPECT_NE(tieOf(*member), nullptr) << k;
    }
    EXPECT_TRUE(ofKind(*meas(0), MsgKind::FreeSlur).empty());
}

TEST_F(Symbols, CurvesWithoutTiesBecomeSlursOrAreDropped) {
    struct Case {
        const char* name;
        std::function<SEM_CURVE(const std::vector<std::int32_t>&)> curve;
        std::size_t slurs;
    };
    const Case cases[] = {
        {"different pitches: a slur", [](const auto& xs) { return SEM_CURVE{xs[0] + 10, 14, xs[2], -2, -20}; }, 1},
        {"short, no note near its start: dropped", [](const auto&) { return SEM_CURVE{1800, -60, 1810, -60, -4}; }, 0},
        {"long, no note near its start: a slur", [](const auto&) { return SEM_CURVE{1700, -60, 2250, -60, -30}; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({1});
        page.measure(0, 0);
        page.time(0, 0, 0, 60, 490);
        page.group(0, 0, 400, {0});
        page.group(0, 0, 800, {0});
        page.group(0, 0, 1200, {-2});
        page.bar(0, 0, 2000);
        page.close(0, 0);
        page.measure(0, 0);
        page.group(0, 0, 2200, {0});
        page.bar(0, 0, 2300);
        page.close(0, 0);
        run(page, [&](SEM_PAGE& p) { p.systems[0].curves.push_back(c.curve(noteXsOf(p))); });
        std::size_t slurs = 0;
        for (long m : {0L, 1L})
            for (const CKvMsg* slur : ofKind(*meas(m), MsgKind::FreeSlur)) {
                ++slurs;
                EXPECT_EQ(slur->m_dwReserved, 1u) << "drawn solid, one point wide";
            }
        EXPECT_EQ(slurs, c.slurs);
        for (CKvMsg* n : timed(*meas(0))) EXPECT_EQ(tieOf(*n), nullptr);
        TearDown();
    }
}

// Curves start where the notes of the block's first measure start and end at the block's right end.
TEST_F(Symbols, CurvesStayWithinTheirBlock) {
    EnginePage page({1});
    page.measure(0, 0);
    page.time(0, 0, 0, 60, 490);
    page.group(0, 0, 400, {0});
    page.group(0, 0, 1200, {-2});
    page.bar(0, 0, 2000);
    page.close(0, 0);
    page.measure(0, 0);
    page.group(0, 0, 2200, {0});
    page.bar(0, 0, 2300);
    page.close(0, 0);
    CLoadSem& sem = run(page, [&](SEM_PAGE& p) {
        p.systems[0].curves.push_back(SEM_CURVE{-30, -60, 900, -60, -30});    // from the clef area
        p.systems[0].curves.push_back(SEM_CURVE{2120, -60, 3400, -60, -30});  // past the system's end
    });
    const std::vector<CKvMsg*> first = ofKind(*meas(0), MsgKind::FreeSlur);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_GE(first[0]->m_nX, 0) << "not before the measure's notes";
    EXPECT_LT(first[0]->m_nX2, sem.LayoutX(930));
    const std::vector<CKvMsg*> second = ofKind(*meas(1), MsgKind::FreeSlur);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_LE(second[0]->m_nX2, sem.LayoutX(2300 - 2120) + 1) << "not past the block";
}

TEST(LoadSemSlurShape, ArcControlPoint) {
    struct Case {
        std::int32_t W, H, bend, B;
        std::int32_t half, control;
    };
    // W 60 flat: r = 31, sag = trunc(31 - 31 cos(asin(60 / 62))) = 23, so dx = 23 and X = trunc(23 x 1.8).
    const Case cases[] = {
        {60, 0, 10, 4, 30, 41},
        {60, 0, -10, 4, 30, -41},
        {0, 0, 400, 150, 3, 4},  // no extent: c = 0
        {0, 0, 0, 0, 2, -4},
    };
    for (const Case& c : cases) {
        const SemSlurShape s = LoadSemSlurShape(c.W, c.H, c.bend, c.B);
        EXPECT_EQ(s.half, c.half) << c.W << " " << c.H << " " << c.bend;
        EXPECT_EQ(s.control, c.control) << c.W << " " << c.H << " " << c.bend;
    }
}

TEST(LoadSemSlurShape, ArgumentsOutsideTheArcsRangeStayBounded) {
    // Steep, backwards and huge curves: arcsine arguments beyond 1, radii below half the chord.
    const std::int32_t values[] = {-30000, -200, -10, -1, 0, 1, 3, 10, 200, 30000};
    for (std::int32_t W : values)
        for (std::int32_t H : values)
            for (std::int32_t bend : {-30000, -150, -20, 0, 5, 99, 30000}) {
                const std::int32_t B = std::abs(bend) * 3 / 8;
                const SemSlurShape s = LoadSemSlurShape(W, H, bend, B);
                const std::int64_t bound = std::int64_t{std::abs(W)} * 6 + std::abs(H) * 6 + B * 6 + 64;
                EXPECT_LE(std::abs(std::int64_t{s.half}), bound) << W << " " << H << " " << bend;
                EXPECT_LE(std::abs(std::int64_t{s.control}), bound) << W << " " << H << " " << bend;
            }
}

// ---- Rolls, regions and the point mapping -----------------------------------------------------------------

TEST_F(Symbols, RollHeightFollowsThePageToImageRatio) {
    EnginePage page({2});
    twoStaves(page);
    CLoadSem& sem = run(page, [&](SEM_PAGE& p) {
        ASSERT_EQ(p.width, p.imageWidth);
        p.rolls.push_back(SEM_ROLL{EnginePage::kFirstX + 900, page.staffTop(0) + 8, 100});
        p.rolls.push_back(SEM_ROLL{EnginePage::kFirstX + 900, 5000, 100});  // far below: the nearest block
    });
    const std::vector<CKvMsg*> rolls = ofKind(*meas(0), MsgKind::RolledChord);
    ASSERT_EQ(rolls.size(), 1u);
    EXPECT_EQ(ofKind(*meas(0, 1), MsgKind::RolledChord).size(), 1u) << "below every staff: the block's last";
    EXPECT_EQ(rolls[0]->m_nY2, sem.LayoutX(100));
    EXPECT_EQ(rolls[0]->m_nX2, 0);
    EXPECT_EQ(sem.AddRolledChords(), 2) << "rolls examined";
}

TEST_F(Symbols, AWavyLineInTheClefAreaIsNoRolledChord) {
    EnginePage page({2});
    twoStaves(page);
    run(page, [&](SEM_PAGE& p) {
        p.rolls.push_back(SEM_ROLL{EnginePage::kFirstX + 4, page.staffTop(0) + 8, 200});  // the brace
        p.rolls.push_back(SEM_ROLL{EnginePage::kFirstX + 900, page.staffTop(0) + 8, 100});
    });
    EXPECT_EQ(ofKind(*meas(0), MsgKind::RolledChord).size(), 1u);
}

// A word of a lyric line far under a system's last staff, nearer the next system, is no leftover picture.
TEST_F(Symbols, ALyricWordNearerTheNextSystemIsNoPicture) {
    EnginePage page({1, 1});
    for (std::int32_t sys : {0, 1}) {
        page.measure(sys, 0);
        page.time(sys, 0, sys, 60, 490);
        page.group(sys, 0, 400, {0});
        page.bar(sys, 0, 2000);
        page.close(sys, 0);
    }
    run(page, [&](SEM_PAGE& p) {
        SEM_LYRIC_LINE line{170, 30, 4, {}};
        line.syllables.push_back(SEM_SYLLABLE{0, 0, 0, "Gu-", EnginePage::kFirstX + 400, {}});
        p.systems[0].staves[0].lyricLines.push_back(line);
        SEM_REGION word{EnginePage::kFirstX + 1000, page.staffTop(0) + 165, {}};  // centred on the line
        word.bitmap.create(20, 10);
        word.bitmap.setInk(3, 3);
        p.regions.push_back(std::move(word));
    });
    ASSERT_EQ(doc_->GetPage(0)->GetBlockNum(), 2);
    EXPECT_TRUE(ofKind(*meas(0), MsgKind::Bitmap).empty());
    EXPECT_TRUE(ofKind(*meas(1), MsgKind::Bitmap).empty());
}

TEST_F(Symbols, LeftoverRegionsOutsideTheClefArea) {
    EnginePage page({2});
    twoStaves(page);
    CLoadSem& sem = run(page, [&](SEM_PAGE& p) {
        for (std::int32_t x : {EnginePage::kFirstX + 4, EnginePage::kFirstX + 2100}) {
            SEM_REGION r{x, page.staffTop(0) - 40, {}};
            r.bitmap.create(20, 10);
            r.bitmap.setInk(3, 3);
            p.regions.push_back(std::move(r));
        }
        // A word of a lyric line under the top staff, which the lyrics show.
        SEM_STAFF& st = p.systems[0].staves[0];
        SEM_LYRIC_LINE line{100, 30, 4, {}};
        line.syllables.push_back(SEM_SYLLABLE{0, 0, 0, "Gu-", EnginePage::kFirstX + 400, {}});
        st.lyricLines.push_back(line);
        // Centred on the line (one pixel is one sixteenth of a spacing), nearer the staff below.
        SEM_REGION word{EnginePage::kFirstX + 2150, page.staffTop(0) + 95, {}};
        word.bitmap.create(20, 10);
        word.bitmap.setInk(3, 3);
        p.regions.push_back(std::move(word));
    });
    EXPECT_TRUE(ofKind(*meas(0), MsgKind::Bitmap).empty()) << "in the clef area of the block's first measure";
    EXPECT_TRUE(ofKind(*meas(1, 1), MsgKind::Bitmap).empty()) << "a word of a lyric line";
    const std::vector<CKvMsg*> placed = ofKind(*meas(1), MsgKind::Bitmap);
    ASSERT_EQ(placed.size(), 1u);
    // The width in the layout's horizontal scale, the height in its vertical one (the staff's).
    EXPECT_EQ(placed[0]->m_nX2, std::max(1, sem.LayoutX(20)));
    EXPECT_EQ(placed[0]->m_nY2, std::max(1, sem.LayoutY(10)));
    const auto* bitmap = dynamic_cast<const CBitmapMsg*>(placed[0]);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_FALSE(!bitmap->bitmap()) << "holds its picture";
}

// Ink on a lyric line is the words the lyrics show. A line the reading took for lyrics that holds only chord
// names or stray marks shows nothing: ink on it (a "D.S. al Coda" beside the chord names) stays a picture.
TEST_F(Symbols, InkOnALineOfChordNamesReadAsLyricsIsAPicture) {
    struct Case {
        const char* name;
        std::vector<const char*> syllables;
        std::size_t pictures;
    };
    const Case cases[] = {
        {"a verse", {"Gu-", "ten"}, 0},
        {"a verse with a chord name read into it", {"Am7", "ten"}, 0},
        {"chord names", {"C", "Am7"}, 1},
        {"chord names and a stray mark", {"20", "G6"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({2});
        twoStaves(page);
        run(page, [&](SEM_PAGE& p) {
            SEM_LYRIC_LINE line{100, 30, 4, {}};
            std::int32_t x = 400;
            for (const char* text : c.syllables) {
                line.syllables.push_back(SEM_SYLLABLE{0, 0, 0, text, EnginePage::kFirstX + x, {}});
                x += 800;
            }
            p.systems[0].staves[0].lyricLines.push_back(line);
            SEM_REGION ink{EnginePage::kFirstX + 2150, page.staffTop(0) + 95, {}};  // centred on the line
            ink.bitmap.create(20, 10);
            ink.bitmap.setInk(3, 3);
            p.regions.push_back(std::move(ink));
        });
        std::size_t pictures = 0;
        for (const short staff : {short{0}, short{1}}) pictures += ofKind(*meas(1, staff), MsgKind::Bitmap).size();
        EXPECT_EQ(pictures, c.pictures);
        TearDown();
    }
}

// The ink of an ending bracket (its line, hooks and number) is left over by the symbol steps; once the
// bracket is built as a repeat ending it is no picture, or the page would show the bracket twice. A leftover
// that holds only part of the line, or lies off it, is still placed.
TEST_F(Symbols, TheInkOfABracketBuiltAsAnEndingIsNoPicture) {
    struct Case {
        const char* name;
        std::int32_t regionLeft, regionWidth;  // over the staff, from kFirstX
        bool ending;                           // an ending bracket from kFirstX + 2100 to + 2280
        std::size_t pictures;
    };
    const Case cases[] = {
        {"the bracket's ink", 2095, 190, true, 0},
        {"no ending found there", 2095, 190, false, 1},
        {"a mark under one end of the line", 2260, 30, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({2});
        twoStaves(page);
        const std::int32_t top = page.staffTop(0) - 40;
        run(page, [&](SEM_PAGE& p) {
            SEM_REGION r{EnginePage::kFirstX + c.regionLeft, top, {}};
            r.bitmap.create(c.regionWidth, 12);
            r.bitmap.setInk(3, 3);
            p.regions.push_back(std::move(r));
            if (c.ending) p.endings.push_back(SEM_ENDING{0, EnginePage::kFirstX + 2100, EnginePage::kFirstX + 2280, top + 2, true});
        });
        EXPECT_EQ(ofKind(*meas(1), MsgKind::Bitmap).size(), c.pictures);
        TearDown();
    }
}

// The print of a text, a dynamic mark or a hairpin that the builder shows as a symbol is left over by the
// symbol steps too; as a picture as well the page would show it twice ("Coda" over "Coda", a "p" on a "p").
// Ink that reaches beyond what a symbol shows, or whose symbol is not made, stays a picture.
TEST_F(Symbols, ThePrintOfAShownTextOrStaffSymbolIsNoPicture) {
    struct Case {
        const char* name;
        SEM_TEXT text;            // none when its text is empty
        SEM_STAFF_SYMBOL symbol;  // kind -1: none
        SEM_STAFF_SYMBOL second;  // kind -1: none
        std::int32_t x, y, w, h;  // the region, from kFirstX and the top staff's top line
        std::size_t pictures;
    };
    const SEM_TEXT noText{};
    const SEM_STAFF_SYMBOL none{-1, 0, 0, 0, 0};
    // "Coda" a spacing and a half above the staff (size 24: a print 16 high, 4 letters at most 48 wide), a
    // "p" two spacings under it (its centre at 2116), a crescendo there from 2130 to 2280.
    const SEM_TEXT coda{-40, 2100, {0, 24, 0, 0, 0}, "Coda"};
    const SEM_STAFF_SYMBOL p{5, 96, 2100, 2084, 2116};
    const SEM_STAFF_SYMBOL crescendo{1, 96, 2200, 2130, 2280};
    const Case cases[] = {
        {"the text's print", coda, none, none, 2100, -48, 44, 16, 0},
        {"ink reaching a spacing beyond the text", coda, none, none, 2100, -48, 90, 16, 1},
        {"ink under the text's line", coda, none, none, 2100, -16, 44, 16, 1},
        {"a text not made (a stray mark's letters)", SEM_TEXT{-40, 2100, {0, 24, 0, 0, 0}, "xq"}, none, none, 2100, -48,
         20, 16, 1},
        {"no text there", noText, none, none, 2100, -48, 44, 16, 1},
        {"the mark's print", noText, p, none, 2104, 86, 24, 22, 0},
        {"the hairpin's print", noText, crescendo, none, 2130, 88, 150, 16, 0},
        {"a mark printed against a hairpin", noText, p, crescendo, 2104, 86, 176, 22, 0},
        {"ink from the mark down to the next staff", noText, p, none, 2104, 86, 24, 60, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({2});
        twoStaves(page);
        run(page, [&](SEM_PAGE& pg) {
            SEM_STAFF& top = pg.systems[0].staves[0];
            if (!c.text.text.empty()) top.texts.push_back(c.text);
            for (const SEM_STAFF_SYMBOL& s : {c.symbol, c.second})
                if (s.kind >= 0) top.staffSymbols.push_back(s);
            SEM_REGION r{EnginePage::kFirstX + c.x, page.staffTop(0) + c.y, {}};
            r.bitmap.create(c.w, c.h);
            r.bitmap.setInk(3, 3);
            pg.regions.push_back(std::move(r));
        });
        std::size_t pictures = 0;
        for (std::int32_t staff : {0, 1})
            pictures += ofKind(*meas(1, static_cast<short>(staff)), MsgKind::Bitmap).size();
        EXPECT_EQ(pictures, c.pictures);
        TearDown();
    }
}

TEST(LoadSemDeskew, IdentityLeavesEvenPointsUnchanged) {
    CLoadSem sem(nullptr);
    SEM_PAGE& page = sem.m_Output.pages.emplace_back();
    page.slope = 0;
    page.xOffset = page.yOffset = 0;
    page.divisor = 1 << 14;
    for (const POINT p : {POINT{0, 0}, POINT{10, 20}, POINT{2400, 3400}, POINT{6, 3508}}) {
        const POINT q = sem.DeskewPoint(p.x, p.y);
        EXPECT_EQ(q.x, p.x);
        EXPECT_EQ(q.y, p.y);
    }
    page.divisor = 0;
    EXPECT_EQ(sem.DeskewPoint(7, 9).x, 7) << "no divisor: unchanged";
}

TEST(LoadSemDeskew, InverseGivesEachPixelBack) {
    struct Case {
        std::int32_t slope, spacing;  // 1/1024; pixels x 1024
        double within;                // pixels
    };
    // Slopes of up to about 3 degrees either way. Engine units are a sixteenth of the line spacing and the
    // transform keeps even units only: a spacing above 16 pixels cannot give every pixel back within 2.
    const Case cases[] = {{0, 16 * 1024, 2}, {20, 16 * 1024, 2}, {-35, 16 * 1024, 2}, {50, 12 * 1024, 2},
                          {-12, 24 * 1024 + 300, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slope);
        CLoadSem sem(nullptr);
        // Layout units exactly 3 engine units across and 1 down: the layout steps lose nothing.
        sem.m_nScale = 800;
        sem.m_nStaffSize = 16;
        SEM_PAGE& page = sem.m_Output.pages.emplace_back();
        const std::int32_t w = 2480, h = 3508;
        page.slope = c.slope;
        page.xOffset = c.slope >= 1 ? c.slope * w : 0;
        page.yOffset = c.slope < 1 ? -c.slope * h : 0;
        page.divisor = c.spacing;
        SEM_SYSTEM& sys = page.systems.emplace_back();
        sys.staves.emplace_back().measures.emplace_back();
        double worst = 0;
        for (std::int32_t py = 0; py < h; py += 13)
            for (std::int32_t px = 0; px < w; px += 11) {
                const POINT e = sem.DeskewPoint(px, py);
                // As a point of the staff's first measure: x from the system's left, y from the bottom line.
                const POINT back = sem.ScoreToImagePoint(0, 0, 0, sem.LayoutX(e.x), sem.LayoutY(e.y) - 4 * 16);
                worst = std::max({worst, std::abs(double(back.x - px)), std::abs(double(back.y - py))});
            }
        EXPECT_LE(worst, c.within);
    }
}

TEST(LoadSemDeskew, ImageToScorePointScalesTheDeskewedPoint) {
    CLoadSem sem(nullptr);
    sem.m_nScale = 105;
    sem.m_nStaffSize = 6;
    SEM_PAGE& page = sem.m_Output.pages.emplace_back();
    page.divisor = 1 << 14;
    const POINT p = sem.ImageToScorePoint(320, 160);
    EXPECT_EQ(p.x, sem.LayoutX(320));
    EXPECT_EQ(p.y, sem.LayoutY(160));
    EXPECT_EQ(sem.ScoreToImagePoint(3, 0, 0, 0, 0).x, 0) << "a system the copy lacks";
}

}  // namespace
