// Verses as song books set them, on pages drawn in the music font and a serif text face and read through the
// program's preparation, the recognition engine and the page-to-score builder:
// - a verse of quick notes, each syllable centred under its note, the notes so close that neighbouring
//   syllables nearly touch: every syllable is its own, however small the blank between it and the next;
// - verses under a voice over a second staff: when the score is opened again and spaced at its staff and
//   block distances, the verses keep clear of the staff below.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/text_records.h"
#include "platform/core/codepage.h"
#include "platform/core/rounding.h"
#include "recognition/output/lyric_letters.h"
#include "recognition/tests/music_page.h"
#include "recognition/tests/rendered_text.h"
#include "tools/omr/drawn_page_road.h"
#include "tools/omr/page_pipeline.h"

namespace {

using namespace partivona;
using recognition::testing::kSpacing;
using recognition::testing::kStaffTop;
using recognition::testing::MusicPage;
using recognition::testing::rowIn;
using recognition::testing::rowOf;
using recognition::testing::TextPiece;

constexpr char32_t kFilledHead = 0x1D9, kTrebleClef = 0x126;
constexpr const char* kSerif = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf";
constexpr const char* kSchoolbook = "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf";
constexpr const char* kFreeSerif = "/usr/share/fonts/truetype/freefont/FreeSerif.ttf";
constexpr const char* kSchola = "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreschola-regular.otf";
constexpr double kEm = 40;  // pixels to the em of the verse
constexpr int kPageWidth = 2480;

// The lyric syllables of the built page, in the order of its measures.
std::vector<std::string> syllablesOf(CKvDoc& doc, int pageIndex) {
    std::vector<std::string> out;
    const std::function<void(CKvMsg&)> visit = [&](CKvMsg& m) {
        if (m.m_nKind == MsgKind::Text || m.m_nKind == MsgKind::MultiLineText)
            if (const auto lyric = quorbel::readLyricRecord(std::as_const(m).head()))
                out.push_back(platform::utf16ToUtf8(lyric->text));
        for (short k = 0; k < m.GetMsgNum(); ++k)
            if (CKvMsg* child = m.GetMsg(k)) visit(*child);
    };
    tools::testing::forEachSystemMeasure(doc, pageIndex, [&](short, short row, int, CKvMeas& meas) {
        if (row != 0) return;
        for (short i = 0; i < meas.GetMsgNum(); ++i)
            if (CKvMsg* m = meas.GetMsg(i)) visit(*m);
    });
    return out;
}

// A syllable of the verse and the notes it is sung on: one, or two (a melisma) set three spacings apart.
struct Syllable {
    std::string text;
    int notes = 1;
};

// Draws one staff of quarter notes, stems up, a bar line after every fourth syllable, and the verse under it:
// the syllables set one after another `blank` pixels apart, each note at the centre of its syllable.
void drawVerse(MusicPage& page, const std::vector<Syllable>& verse, double blank) {
    page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre);
    const double baseline = rowOf(4) + 4 * kSpacing;
    double x = 240;
    for (std::size_t k = 0; k < verse.size(); ++k) {
        const std::u32string text = QString::fromStdString(verse[k].text).toStdU32String();
        const QRectF trial = MusicPage(200, 600).text({TextPiece{text}}, kSerif, kEm, 0, 100);
        const QRectF box = page.text({TextPiece{text}}, kSerif, kEm, x - trial.left(), baseline);
        const int position = static_cast<int>(k % 5) - 2;
        for (int n = 0; n < verse[k].notes; ++n) {
            const double centre = box.center().x() + (verse[k].notes == 1 ? 0 : (n - 0.5) * 3 * kSpacing);
            const QRectF head = page.glyph(kFilledHead, centre, rowOf(position + n), MusicPage::Centre);
            page.rect(head.right() - 2, rowOf(position + n) - 3.5 * kSpacing, 2, 3.5 * kSpacing);
        }
        x = box.right() + blank;
        if (k % 4 == 3) {  // a bar line after every fourth syllable, the next syllable well clear of it
            page.rect(x + 2 * kSpacing, kStaffTop - 1, 3, 4 * kSpacing + 2);
            x += 4 * kSpacing;
        }
    }
    page.rect(40, kStaffTop - 1, 3, 4 * kSpacing + 2);
}

class LyricPages : public tools::testing::DrawnPageRoad<::testing::Test> {};

// Words each under its own note, set with a blank of seven pixels between neighbours: the text reader takes
// "lightscome" and "seassinging" for one word each. The second verse holds what must not be cut: a word of one
// vowel sung on two notes ("night") and an apostrophe ("I'll").
TEST_F(LyricPages, SyllablesOfNeighbouringNotesStaySeparate) {
    ASSERT_TRUE(QFileInfo::exists(kSerif)) << kSerif << " is not installed";
    // A word ending in "_" is sung on two notes.
    const std::vector<std::string> verses = {
        "When lights come home will wait there till dawn comes over still seas singing their song",
        "I'll watch night_ fade bells ring down where harbour lights burn bright and boats come home",
    };
    for (std::size_t v = 0; v < verses.size(); ++v) {
        SCOPED_TRACE("verse " + std::to_string(v));
        MusicPage page(static_cast<int>(kStaffTop + 12 * kSpacing), kPageWidth);
        ASSERT_TRUE(page.valid());
        std::vector<Syllable> syllables;
        std::vector<std::string> want;
        for (const QString& word : QString::fromStdString(verses[v]).split(' ')) {
            const bool melisma = word.endsWith('_');
            want.push_back((melisma ? word.chopped(1) : word).toStdString());
            syllables.push_back({want.back(), melisma ? 2 : 1});
        }
        drawVerse(page, syllables, 7);
        std::vector<std::string> got;
        readPage(page, QString("verse-%1.png").arg(v), "LYRIC_PAGE_SHOTS",
                 [&](CKvDoc& doc, int last) { got = syllablesOf(doc, last); });
        EXPECT_EQ(got, want);
    }
}

// A word drawn alone, as the reader returns it: read as `text`, its box the ink's, each character's edges where
// the ink of the word up to it ends (the left edge of the first: where the word's ink begins).
recognition::TextWord readWord(const std::u32string& drawn, const std::string& text, const char* font,
                               recognition::testing::RenderedLine& line) {
    line = recognition::testing::RenderTextLine({TextPiece{drawn}}, font, kEm);
    recognition::TextWord word;
    word.text = text;
    word.left = line.words.at(0).left;
    word.top = line.words.at(0).top;
    word.right = line.words.at(0).right;
    word.bottom = line.words.at(0).bottom;
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        word.characterLefts.push_back(word.characterRights.empty() ? word.left : word.characterRights.back());
        word.characterRights.push_back(
            recognition::testing::RenderTextLine({TextPiece{drawn.substr(0, k + 1)}}, font, kEm).words.at(0).right);
    }
    return word;
}

// Letters of a lyric word that the reader tells apart by their size or by one stroke, read again from their ink:
// each word drawn in a text face and given as the reader read it, right or wrong.
TEST(LyricLetters, AreReadAgainFromTheirInk) {
    struct Case {
        const char* name;
        const char* font;
        std::u32string drawn;
        std::string read, want;
    };
    const Case cases[] = {
        {"an h read as b stands on two legs", kSchoolbook, U"the", "tbe", "the"},
        {"an h read as b, in a roman face", kSerif, U"high", "bigb", "high"},
        {"a b keeps its closed bowl", kSchoolbook, U"be", "be", "be"},
        {"a lone I read as i has no dot", kSerif, U"I", "i", "I"},
        {"the pronoun before an apostrophe", kSchoolbook, U"I'm", "i'm", "I'm"},
        {"a lone i keeps its dot", kSerif, U"i", "i", "i"},
        {"a small s after a small letter", kSchoolbook, U"birds", "birdS", "birds"},
        {"small o and w after a small letter", kSerif, U"low", "lOW", "low"},
        {"a word of capitals", kSerif, U"SO", "SO", "SO"},
        {"a capital first", kSchoolbook, U"Oh", "Oh", "Oh"},
        {"a c read as e has no eye", kSchoolbook, U"ich", "ieh", "ich"},
        {"a c read as e, in a roman face", kSerif, U"back", "baek", "back"},
        {"a c read as e opening the word", kSerif, U"came", "eame", "came"},
        {"an e keeps its eye and bar", kSchoolbook, U"see", "see", "see"},
        {"a c whose ball curls back into its bowl", kSchola, U"come", "eome", "come"},
        {"a c with a ball after a small letter", kSchola, U"dance", "danee", "dance"},
        {"a c with a ball before a tall letter", kSchola, U"cross", "eross", "cross"},
        {"a c with a ball before an e", kSchola, U"peace", "peaee", "peace"},
        {"a c with a ball, in a schoolbook face", kSchoolbook, U"come", "eome", "come"},
        {"an e keeps its bar in a face of balled c's", kSchola, U"see", "see", "see"},
        {"an e after a c keeps its bar", kSchola, U"ice", "ice", "ice"},
        {"an e in a roman face", kSerif, U"the", "the", "the"},
        {"an l read as i has no dot", kSerif, U"fall", "faii", "fall"},
        {"an l read as i opening the word", kSchoolbook, U"left", "ieft", "left"},
        {"an l read as i beside letters that rise and hang", kSerif, U"light", "iight", "light"},
        {"an l read as b has no bowl", kSchoolbook, U"lamps", "bamps", "lamps"},
        {"an l read as b closing the word", kSerif, U"call", "calb", "call"},
        {"an i keeps its dot", kSerif, U"still", "still", "still"},
        {"an i that lost its dot is no l", kSerif, U"w\u0131n", "win", "win"},
        {"a b in a roman face keeps its bowl", kSerif, U"bird", "bird", "bird"},
        {"an i read as b inside the word has its dot apart", kFreeSerif, U"wie", "wbe", "wie"},
        {"the same after a capital", kFreeSerif, U"Wie", "Wbe", "Wie"},
        {"the same in a roman face", kSerif, U"side", "sbde", "side"},
        {"a b inside the word keeps its bowl", kFreeSerif, U"aber", "aber", "aber"},
        {"a question mark read as b", kSerif, U"Welt?", "Weltb", "Welt?"},
        {"a question mark read as b in a schoolbook face", kSchoolbook, U"by?", "byb", "by?"},
        {"a b closing the word", kSerif, U"lieb", "lieb", "lieb"},
        {"a b closing the word in a schoolbook face", kSchoolbook, U"Grab", "Grab", "Grab"},
        {"an i read as 1 has its dot apart", kSerif, U"is", "1S", "is"},
        {"an i read as 1 in a schoolbook face", kSchoolbook, U"its", "1ts", "its"},
        {"a 1 is one stroke", kSerif, U"1st", "1st", "1st"},
        {"f and i joined in one glyph read as an ampersand", kSchoolbook, U"\uFB01eld", "&eld", "field"},
        {"f and i joined, in a roman face", kSerif, U"\uFB01res", "&res", "fires"},
        {"a capital E stands on one foot", kSchoolbook, U"Each", "Each", "Each"},
        {"an ampersand encloses white", kSerif, U"&c", "&c", "&c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QFileInfo::exists(c.font)) << c.font << " is not installed";
        recognition::testing::RenderedLine line;
        const recognition::TextWord word = readWord(c.drawn, c.read, c.font, line);
        ASSERT_FALSE(line.image.empty());
        EXPECT_EQ(recognition::CheckLyricLetters(line.image, word), c.want);
    }
}

// Pieces the reader cut off a letter and read as characters of their own, and characters that stand on their own:
// each word drawn in a text face, its character `split` (if any) cut at the shares `at` of its width into the
// pieces `read` holds there (or read twice), every other character at its own edges.
TEST(LyricLetters, MarksCutOffLettersAreDropped) {
    constexpr std::size_t kWhole = std::string::npos;
    struct Case {
        const char* name;
        const char* font;
        std::u32string drawn;
        std::string read;
        std::size_t split;
        std::vector<double> at;
        std::string want;
        bool readTwice = false;  // the character `split` is read twice over its whole columns instead
    };
    const Case cases[] = {
        {"the end of a t's crossbar", kSchoolbook, U"the", "t'he", 0, {0.65}, "the"},
        {"the same in a roman face", kSerif, U"stones", "st'ones", 1, {0.65}, "stones"},
        {"the ear of a g", kSchoolbook, U"ring", "ring\267", 3, {0.8}, "ring"},
        {"the ear of a g inside the word", kSchoolbook, U"gain", "g\267ain", 0, {0.8}, "gain"},
        {"the end of a w's arm read as a capital T", kSchoolbook, U"we", "wTe", 0, {0.75}, "we"},
        {"the middle of a capital W read as a T", kFreeSerif, U"Was", "WTas", 0, {0.5}, "Was"},
        {"the same, the T reaching to the W's right arm", kFreeSerif, U"Wie", "WTie", 0, {0.4}, "Wie"},
        {"the same in a roman face", kSerif, U"Weh", "WTeh", 0, {0.5}, "Weh"},
        {"the same in a schoolbook face", kSchoolbook, U"Wort", "WTort", 0, {0.5}, "Wort"},
        {"a capital T of its own after a W", kFreeSerif, U"WT", "WT", kWhole, {}, "WT"},
        {"the end of a t's crossbar read as an r", kSchoolbook, U"to", "tro", 0, {0.65}, "to"},
        {"an r cut off an m keeps its stem", kSchoolbook, U"am", "arn", 1, {0.4}, "arn"},
        {"the three stems of an m read as rrl", kSchoolbook, U"home", "horrle", 2, {0.3, 0.62}, "home"},
        {"an rrl of its own letters", kSchoolbook, U"rrl", "rrl", kWhole, {}, "rrl"},
        {"the three stems of an m read as iii", kSerif, U"mir", "iiiir", 0, {0.3, 0.62}, "mir"},
        {"an iii of its own letters", kSerif, U"iii", "iii", kWhole, {}, "iii"},
        {"the two halves of a W read as AV", kSerif, U"Wie", "AVie", 0, {0.5}, "Wie"},
        {"the same in a schoolbook face", kSchoolbook, U"Won", "AVon", 0, {0.5}, "Won"},
        {"an A and a V set apart", kSerif, U"AVE", "AVE", kWhole, {}, "AVE"},
        {"a capital W read as AAT", kFreeSerif, U"Was", "AATas", 0, {0.3, 0.6}, "Was"},
        {"a capital W read as AAT in a roman face", kSerif, U"Weil", "AATeil", 0, {0.35, 0.65}, "Weil"},
        {"an AAT of its own letters", kFreeSerif, U"AATa", "AATa", kWhole, {}, "AATa"},
        {"an s read again as an o", kSchoolbook, U"stars", "sotars", 0, {}, "stars", true},
        {"an apostrophe of its own", kSchoolbook, U"I'll", "I'll", kWhole, {}, "I'll"},
        {"an apostrophe closing the word", kSerif, U"lov'", "lov'", kWhole, {}, "lov'"},
        {"an i after a g taken for a dot", kSchoolbook, U"gin", "g\267n", kWhole, {}, "g\267n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QFileInfo::exists(c.font)) << c.font << " is not installed";
        recognition::testing::RenderedLine line;
        std::string drawnText = QString::fromStdU32String(c.drawn).toStdString();
        recognition::TextWord word = readWord(c.drawn, drawnText, c.font, line);
        ASSERT_FALSE(line.image.empty());
        if (c.readTwice) {
            const auto at = static_cast<std::ptrdiff_t>(c.split);
            word.characterLefts.insert(word.characterLefts.begin() + at, word.characterLefts[c.split]);
            word.characterRights.insert(word.characterRights.begin() + at, word.characterRights[c.split]);
        } else if (c.split != kWhole) {
            const std::int32_t left = word.characterLefts[c.split], right = word.characterRights[c.split];
            const auto at = word.characterLefts.begin() + static_cast<std::ptrdiff_t>(c.split) + 1;
            std::vector<std::int32_t> lefts, rights;
            for (double share : c.at) {
                const auto cut = static_cast<std::int32_t>(left + share * (right - left));
                rights.push_back(cut);
                lefts.push_back(cut);
            }
            rights.push_back(right);
            word.characterRights[c.split] = rights.front();
            word.characterLefts.insert(at, lefts.begin(), lefts.end());
            word.characterRights.insert(word.characterRights.begin() + static_cast<std::ptrdiff_t>(c.split) + 1,
                                        rights.begin() + 1, rights.end());
        }
        word.text = c.read;
        ASSERT_EQ(word.characterLefts.size(), word.text.size());
        recognition::DropMarksCutFromLetters(line.image, word);
        EXPECT_EQ(word.text, c.want);
        EXPECT_EQ(word.characterLefts.size(), word.text.size());
        EXPECT_EQ(word.characterRights.size(), word.text.size());
    }
}

// A staff of eight quarter notes, stems up, two measures, and under it only the syllables `lone`: each the one word
// of its verse line, centred under note `note`, verse `verse` (from 0) three spacings under the staff's bottom
// line and 2.5 spacings under the verse above.
struct LoneSyllable {
    int note = 0;
    int verse = 0;
    std::string text;
};
void drawLoneSyllables(MusicPage& page, const std::vector<LoneSyllable>& lone) {
    page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre);
    page.rect(40, kStaffTop - 1, 3, 4 * kSpacing + 2);
    constexpr int kNotes = 8;
    constexpr double kStep = 7.5 * kSpacing;
    for (int k = 0; k < kNotes; ++k) {
        const double x = 240 + k * kStep + (k / 4) * 2 * kSpacing;
        const int position = k % 5 - 1;
        const QRectF head = page.glyph(kFilledHead, x, rowOf(position), MusicPage::Centre);
        page.rect(head.right() - 2, rowOf(position) - 3.5 * kSpacing, 2, 3.5 * kSpacing);
        for (const LoneSyllable& syllable : lone) {
            if (syllable.note != k) continue;
            const std::u32string text = QString::fromStdString(syllable.text).toStdU32String();
            const double baseline = rowOf(4) + (3 + 2.5 * syllable.verse) * kSpacing;
            const QRectF trial = MusicPage(200, 600).text({TextPiece{text}}, kSerif, kEm, 0, 100);
            page.text({TextPiece{text}}, kSerif, kEm, head.center().x() - trial.center().x(), baseline);
        }
        if (k % 4 == 3) page.rect(x + 4 * kSpacing, kStaffTop - 1, 3, 4 * kSpacing + 2);
    }
}

// A staff whose verses hold one short word each, as where a song's first system has its voice rest until the
// syllables of a pick-up note: words of the verses stacked under one note are sung, however short; lone short
// words under notes apart from each other are marks misread, as before.
TEST_F(LyricPages, VersesOfOneWordStackedUnderANoteAreSung) {
    ASSERT_TRUE(QFileInfo::exists(kSerif)) << kSerif << " is not installed";
    struct Case {
        const char* name;
        std::vector<LoneSyllable> lone;
        std::vector<std::string> want;  // sorted
    };
    const Case cases[] = {
        {"two verses under the last note", {{7, 0, "Das"}, {7, 1, "Vom"}}, {"Das", "Vom"}},
        {"three verses under the last note", {{7, 0, "The"}, {7, 1, "Our"}, {7, 2, "All"}}, {"All", "Our", "The"}},
        {"two verses under a note inside the system", {{5, 0, "Der"}, {5, 1, "Mit"}}, {"Der", "Mit"}},
        {"two lone words under notes apart", {{2, 0, "Das"}, {6, 1, "Vom"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page(static_cast<int>(kStaffTop + 16 * kSpacing), kPageWidth);
        ASSERT_TRUE(page.valid());
        drawLoneSyllables(page, c.lone);
        std::vector<std::string> got;
        readPage(page, "lone.png", "LYRIC_PAGE_SHOTS", [&](CKvDoc& doc, int last) { got = syllablesOf(doc, last); });
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.want);
    }
}

// A staff of quarter notes under `verses` (lines of words, one word a note, each verse `verseDistance` spacings
// under the one above, the first `firstLine` spacings under the staff's bottom line) and a second staff of
// quarter notes `staffGap` spacings under the first, one system: a bar line joins the staves at the left, and
// bar lines through both close each measure of four notes. The notes stand from the top space down, stems up:
// the highest stem ends two spacings above its staff.
void drawVoiceOverStaff(MusicPage& page, const std::vector<std::vector<std::string>>& verses, double firstLine,
                        double verseDistance, double staffGap) {
    const double lowerTop = kStaffTop + (4 + staffGap) * kSpacing;
    page.staff(lowerTop);
    page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre);
    page.glyph(kTrebleClef, 60, rowIn(lowerTop, 0), MusicPage::Centre);
    const double bottom = lowerTop + 4 * kSpacing + 1;
    page.rect(40, kStaffTop - 1, 3, bottom - kStaffTop + 1);
    const std::size_t notes = verses.front().size();
    constexpr double kStep = 7.5 * kSpacing;
    for (std::size_t k = 0; k < notes; ++k) {
        const double x = 240 + static_cast<double>(k) * kStep + (k / 4) * 2 * kSpacing;
        const int position = static_cast<int>(k % 5) - 1;
        const QRectF head = page.glyph(kFilledHead, x, rowOf(position), MusicPage::Centre);
        page.rect(head.right() - 2, rowOf(position) - 3.5 * kSpacing, 2, 3.5 * kSpacing);
        const QRectF low = page.glyph(kFilledHead, x, rowIn(lowerTop, position), MusicPage::Centre);
        page.rect(low.right() - 2, rowIn(lowerTop, position) - 3.5 * kSpacing, 2, 3.5 * kSpacing);
        for (std::size_t v = 0; v < verses.size(); ++v) {
            const std::u32string text = QString::fromStdString(verses[v][k]).toStdU32String();
            const double baseline = rowOf(4) + (firstLine + static_cast<double>(v) * verseDistance) * kSpacing;
            const QRectF trial = MusicPage(200, 600).text({TextPiece{text}}, kSerif, kEm, 0, 100);
            page.text({TextPiece{text}}, kSerif, kEm, head.center().x() - trial.center().x(), baseline);
        }
        if (k % 4 == 3) page.rect(x + 4 * kSpacing, kStaffTop - 1, 3, bottom - kStaffTop + 1);
    }
}

// The lowest point of the syllables drawn under staff `row` of the page's first system, below its bottom line
// (each syllable's line and its font's height), or nothing.
std::optional<int> lowestSyllable(CKvDoc& doc, int pageIndex, int row) {
    std::optional<int> lowest;
    const int resolution = static_cast<int>(doc.m_CtrlTool.resolutionY_);
    const std::function<void(CKvMsg&, const CKvMeas&)> visit = [&](CKvMsg& m, const CKvMeas& meas) {
        for (short k = 0; k < m.GetMsgNum(); ++k) {
            CKvMsg* child = m.GetMsg(k);
            if (!child) continue;
            if (child->m_nKind == MsgKind::Text) {
                const auto lyric = quorbel::readLyricRecord(std::as_const(*child).head());
                const std::optional<int> line = quorbel::lyricLineY(meas, child->m_nY);
                if (!lyric || !line) continue;
                const int bottom = *line + MulDiv(lyric->size, resolution, 72);
                lowest = std::max(lowest.value_or(bottom), bottom);
            } else {
                visit(*child, meas);
            }
        }
    };
    tools::testing::forEachSystemMeasure(doc, pageIndex, [&](short system, short staff, int, CKvMeas& meas) {
        for (short i = 0; system == 0 && staff == row && i < meas.GetMsgNum(); ++i)
            if (CKvMsg* m = meas.GetMsg(i)) visit(*m, meas);
    });
    return lowest;
}

// Verses under a voice, set close as song books set them, over a staff of the same system. A score opened
// from its file is spaced again at its staff and block distances: the verses' lowest syllable keeps above
// the notes of the staff below, however many verses and however close the page set the staves.
TEST_F(LyricPages, VersesKeepClearOfTheStaffBelowWhenTheScoreIsSpacedAgain) {
    ASSERT_TRUE(QFileInfo::exists(kSerif)) << kSerif << " is not installed";
    struct Case {
        const char* name;
        std::vector<std::string> verses;
        double firstLine, verseDistance, staffGap;  // spacings
    };
    const Case cases[] = {
        {"one verse", {"Now the dark is near the night falls"}, 3, 0, 8},
        {"two verses set close",
         {"Now the dark is near the night falls", "Far a way the bells are ring ing"},
         2.5,
         2.2,
         8},
        {"three verses",
         {"Now the dark is near the night falls", "Far a way the bells are ring ing",
          "Home we go and the stars a bove"},
         2.5,
         2.2,
         10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::string>> verses;
        for (const std::string& line : c.verses) {
            std::vector<std::string>& words = verses.emplace_back();
            for (const QString& word : QString::fromStdString(line).split(' ')) words.push_back(word.toStdString());
        }
        MusicPage page(static_cast<int>(kStaffTop + (12 + c.staffGap) * kSpacing), kPageWidth);
        ASSERT_TRUE(page.valid());
        drawVoiceOverStaff(page, verses, c.firstLine, c.verseDistance, c.staffGap);
        readPage(page, QString("voice-%1.png").arg(c.verses.size()), "LYRIC_PAGE_SHOTS", [&](CKvDoc& doc, int last) {
            const CKvCtrlTool& options = doc.m_CtrlTool;
            doc.UpdateBlockSpace(options.proportions_[CKvCtrlTool::kBlockDistance]);
            doc.UpdateStaffSpace(options.proportions_[CKvCtrlTool::kStaffDistance]);
            const CKvPage& built = *doc.GetPage(static_cast<short>(last));
            ASSERT_GE(built.GetBlockNum(), 1);
            const CKvBlock& block = *built.GetBlock(0);
            ASSERT_EQ(block.GetStaffNum(), 2) << "one system of two staves";
            const std::optional<int> lowest = lowestSyllable(doc, last, 0);
            ASSERT_TRUE(lowest) << "the verses were read";
            // The lower staff's highest stem ends two spacings above its top line.
            const int stemsTop = block.rowY(1) - (4 + 2) * doc.m_nLineSpace;
            EXPECT_LT(block.rowY(0) + *lowest, stemsTop)
                << "the lowest syllable reaches " << *lowest << " under the voice, the stems of the staff below "
                << stemsTop - block.rowY(0);
        });
    }
}

}  // namespace
