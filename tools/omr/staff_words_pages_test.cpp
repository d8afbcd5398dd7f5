// Words printed near a staff that are not sung, drawn with the music font and a serif face beside a verse and
// read back through the program's preparation, the recognition engine and the page-to-score builder: tempo and
// expression words and repeat instructions in italic, section names in bold under the notes, and words standing
// over the next system's staff or over its chord names make no lyric syllables, while a verse printed upright under the
// notes is read as before, also with an italic instruction under it.
#include <gtest/gtest.h>

#include <QFileInfo>

#include <string>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "recognition/tests/music_page.h"
#include "tools/omr/drawn_page_road.h"
#include "tools/omr/page_pipeline.h"

namespace {

using namespace partivona;
using recognition::testing::kSpacing;
using recognition::testing::MusicPage;
using recognition::testing::rowIn;
using recognition::testing::TextPiece;

constexpr char32_t kFilledHead = 0x1D9, kTrebleClef = 0x126;
// A serif face the character tables were not made from, as song books print their verses, with its italic and
// bold faces.
constexpr const char* kSerif = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf";
constexpr const char* kSerifItalic = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Italic.otf";
constexpr const char* kSerifBold = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Bold.otf";
constexpr double kEm = 40;  // pixels to the em of the verse and the words
constexpr int kPageWidth = 2480;
constexpr int kMeasures = 4;
constexpr int kNotes = 3;  // quarter notes in a measure
constexpr double kTop = recognition::testing::kStaffTop, kStaffStep = 300;
constexpr double kMeasureLeft = 200;
constexpr double kMeasureWidth = (kPageWidth - 40 - kMeasureLeft) / kMeasures;

double staffTop(int staff) {
    return kTop + staff * kStaffStep;
}
double noteLeft(int note) {
    return kMeasureLeft + (note / kNotes) * kMeasureWidth + 60 + (note % kNotes) * kMeasureWidth / kNotes;
}
// The base line of the verse under the first staff.
double verseBase() {
    return rowIn(staffTop(0), 4) + 3 * kSpacing;
}

enum class Face { Upright, Italic, Bold };

// Where a group of words stands.
enum class Place {
    UnderNotes,  // under the first staff, on the verse's base line
    UnderVerse,  // under the first staff, two and a half spacings below the verse
    OverSecond,  // over the second staff, a spacing and a half above its top line
    OverNames,   // over the second staff, two spacings above words set OverSecond (chord names)
};

struct Words {
    const char* text;
    Face face;
    Place place;
    int measure;      // the measure the words begin in, clear of its first note
    double size = 1;  // of the verse's em
};

struct WordsCase {
    const char* name;
    bool verse;  // a verse of twelve syllables under the first staff's notes
    std::vector<Words> words;
};

const std::vector<std::string> kVerse = {"Sing", "to", "the", "moon",  "a",  "lul",
                                         "la",   "by", "O",   "sleep", "my", "dear"};

// Draws two staves, each a system of its own, with their clefs, bar lines and quarter notes (stems up), the
// case's verse and its words. (Lines under the last system's staff alone on a page are its footer, no verse.)
void drawPage(MusicPage& page, const WordsCase& c) {
    static const int walk[] = {2, 0, -2, 4, 6, 4, 1, -1, 3, 5, 2, 0};
    for (int s = 0; s < 2; ++s) {
        const double top = staffTop(s);
        if (s > 0) page.staff(top);
        page.glyph(kTrebleClef, 60, rowIn(top, 0), MusicPage::Centre);
        for (int n = 0; n < kMeasures * kNotes; ++n) {
            const int p = walk[(n + 5 * s) % 12];
            const QRectF head = page.glyph(kFilledHead, noteLeft(n), rowIn(top, p), MusicPage::Centre);
            page.rect(head.right() - 2, rowIn(top, p) - 3.5 * kSpacing, 2, 3.5 * kSpacing);
        }
        page.rect(40, top - 1, 3, 4 * kSpacing + 2);
        for (int m = 1; m <= kMeasures; ++m)
            page.rect(kMeasureLeft + m * kMeasureWidth - 3, top - 1, 3, 4 * kSpacing + 2);
    }
    if (c.verse)
        for (std::size_t k = 0; k < kVerse.size(); ++k)
            page.text({TextPiece{QString::fromStdString(kVerse[k]).toStdU32String()}}, kSerif, kEm,
                      noteLeft(static_cast<int>(k)) - 4, verseBase());
    for (const Words& w : c.words) {
        const char* face = w.face == Face::Italic ? kSerifItalic : w.face == Face::Bold ? kSerifBold : kSerif;
        const double base = w.place == Place::UnderNotes   ? verseBase()
                            : w.place == Place::UnderVerse ? verseBase() + 2.5 * kSpacing
                            : w.place == Place::OverNames  ? staffTop(1) - 3.5 * kSpacing
                                                           : staffTop(1) - 1.5 * kSpacing;
        page.text({TextPiece{QString(w.text).toStdU32String()}}, face, kEm * w.size,
                  kMeasureLeft + w.measure * kMeasureWidth + 110, base);
    }
}

struct Ink {
    const char* name;
    double size;
    int blur, noise;
};

class StaffWordsPages : public tools::testing::DrawnPageRoad<::testing::TestWithParam<Ink>> {
protected:
    void SetUp() override {
        for (const char* font : {kSerif, kSerifItalic, kSerifBold})
            ASSERT_TRUE(QFileInfo::exists(font)) << font << " is not installed";
        DrawnPageRoad::SetUp();
    }
};

TEST_P(StaffWordsPages, WordsThatAreNotSungMakeNoSyllables) {
    const Ink& ink = GetParam();
    const WordsCase cases[] = {
        {"a verse", true, {}},
        {"a repeat instruction in italic under the last measure",
         false,
         {{"Minuet da capo", Face::Italic, Place::UnderNotes, 3}}},
        {"tempo words in italic under the notes",
         false,
         {{"poco rit.", Face::Italic, Place::UnderNotes, 1}, {"a tempo", Face::Italic, Place::UnderNotes, 3}}},
        {"a section name in bold under the notes", false, {{"Trio", Face::Bold, Place::UnderNotes, 0}}},
        {"upright words over the next system",
         false,
         {{"Solo", Face::Upright, Place::OverSecond, 0}, {"Tutti", Face::Upright, Place::OverSecond, 2}}},
        {"a repeat word and a cue's instrument name over the next system",
         false,
         {{"Fine", Face::Italic, Place::OverSecond, 1}, {"Fl.", Face::Italic, Place::OverSecond, 3, 0.8}}},
        {"a verse with an italic instruction under it", true, {{"D.C. al Fine", Face::Italic, Place::UnderVerse, 3}}},
        {"upright words over the next system's chord names",
         false,
         {{"C", Face::Upright, Place::OverSecond, 0},
          {"G7", Face::Upright, Place::OverSecond, 1},
          {"F", Face::Upright, Place::OverSecond, 2},
          {"C", Face::Upright, Place::OverSecond, 3},
          {"2.", Face::Upright, Place::OverNames, 1},
          {"To Coda", Face::Upright, Place::OverNames, 3}}},
        {"a verse over the next system's chord names",
         true,
         {{"C", Face::Upright, Place::OverSecond, 0},
          {"G7", Face::Upright, Place::OverSecond, 1},
          {"F", Face::Upright, Place::OverSecond, 2},
          {"C", Face::Upright, Place::OverSecond, 3}}},
    };
    int number = 0;
    for (const WordsCase& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page(static_cast<int>(staffTop(1) + 400), kPageWidth);
        ASSERT_TRUE(page.valid());
        drawPage(page, c);
        if (ink.blur > 0) page.roughen(ink.blur, ink.noise, static_cast<unsigned>(number + 1));
        if (ink.size != 1) page.rescale(ink.size);
        readPage(page, QString("staff-words-%1-%2.png").arg(ink.name).arg(number++), "STAFF_WORDS_SHOTS",
                 [&](CKvDoc& doc, int last) {
                     const tools::DrawnPageCheck check = tools::CheckDrawnPage(fonts(), doc, last);
                     // On a roughened page the reader may run two syllables of a verse into one.
                     const int verse = c.verse ? static_cast<int>(kVerse.size()) : 0;
                     EXPECT_LE(check.lyrics, verse);
                     EXPECT_GE(check.lyrics, ink.blur > 0 && verse > 0 ? verse - 1 : verse);
                 });
    }
}

INSTANTIATE_TEST_SUITE_P(Inks, StaffWordsPages,
                         ::testing::Values(Ink{"clean", 1, 0, 0}, Ink{"small", 0.8, 0, 0}, Ink{"large", 1.2, 0, 0},
                                           Ink{"scanned", 1, 1, 40}),
                         [](const ::testing::TestParamInfo<Ink>& info) { return std::string(info.param.name); });

}  // namespace
