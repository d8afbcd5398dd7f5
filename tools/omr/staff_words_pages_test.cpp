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
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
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
// A second serif face, as song sheets print chord names over the voice.
constexpr const char* kSecondSerif = "/usr/share/fonts/truetype/freefont/FreeSerif.ttf";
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

enum class Face { Upright, Italic, Bold, SecondUpright };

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
    int measure;       // the measure the words begin in, clear of its first note
    double size = 1;   // of the verse's em
    double shift = 0;  // measure widths to the right of where the words begin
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
        const char* face = w.face == Face::Italic          ? kSerifItalic
                           : w.face == Face::Bold          ? kSerifBold
                           : w.face == Face::SecondUpright ? kSecondSerif
                                                           : kSerif;
        const double base = w.place == Place::UnderNotes   ? verseBase()
                            : w.place == Place::UnderVerse ? verseBase() + 2.5 * kSpacing
                            : w.place == Place::OverNames  ? staffTop(1) - 3.5 * kSpacing
                                                           : staffTop(1) - 1.5 * kSpacing;
        page.text({TextPiece{QString(w.text).toStdU32String()}}, face, kEm * w.size,
                  kMeasureLeft + (w.measure + w.shift) * kMeasureWidth + 110, base);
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
        for (const char* font : {kSerif, kSerifItalic, kSerifBold, kSecondSerif})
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
        {"names over the next system, two of them with suffixes the chord grammar does not spell",
         false,
         {{"G", Face::Upright, Place::OverSecond, 0},
          {"Cmi7", Face::Upright, Place::OverSecond, 0, 1, 0.5},
          {"D7", Face::Upright, Place::OverSecond, 1},
          {"Emi", Face::Upright, Place::OverSecond, 1, 1, 0.5},
          {"Am7", Face::Upright, Place::OverSecond, 2},
          {"D", Face::Upright, Place::OverSecond, 3}}},
        {"names over the next system in a second face, two of them with suffixes the chord grammar does not spell",
         false,
         {{"G", Face::SecondUpright, Place::OverSecond, 0, 1.1},
          {"Cmi7", Face::SecondUpright, Place::OverSecond, 0, 1.1, 0.5},
          {"D7", Face::SecondUpright, Place::OverSecond, 1, 1.1},
          {"Emi", Face::SecondUpright, Place::OverSecond, 1, 1.1, 0.5},
          {"A7", Face::SecondUpright, Place::OverSecond, 2, 1.1},
          {"G/D", Face::SecondUpright, Place::OverSecond, 3, 1.1}}},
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

// The texts of the built page's measures (syllables, chord names and other words) and its measures under an
// ending bracket.
struct PageWords {
    int texts = 0;
    int endingMeasures = 0;
};

PageWords pageWords(CKvDoc& doc, int pageIndex) {
    PageWords out;
    tools::testing::forEachSystemMeasure(doc, pageIndex, [&](short, short, int, CKvMeas& meas) {
        if (meas.m_byEndingPart != EndingPart::None) ++out.endingMeasures;
        for (short i = 0; i < meas.GetMsgNum(); ++i)
            if (const CKvMsg* m = meas.GetMsg(i))
                out.texts += m->m_nKind == MsgKind::Text || m->m_nKind == MsgKind::MultiLineText ||
                             m->m_nKind == MsgKind::RichText2 || m->m_nKind == MsgKind::ChordNameText;
    });
    return out;
}

// The two one-staff systems with an ending bracket over the second one, its number printed in the bracket's corner
// under its line: the first ending from the system's left edge over the clef to the end of the second measure, or
// the second ending over the last two measures. The number belongs to the bracket, which the built page draws with
// its own number: it makes no text, which would be set beside the bracket's corner and, at the system's left
// edge, left of the paper's margin.
TEST_P(StaffWordsPages, AnEndingsNumberIsNoText) {
    const Ink& ink = GetParam();
    struct Case {
        const char* name;
        const char* number;
        Face face;
        double left;   // the bracket's left hook
        int measures;  // the bracket's right end: the end of this measure, open where it is the last one
    };
    const Case cases[] = {
        {"a bold 1. from the system's left edge", "1.", Face::Bold, 40, 2},
        {"an upright 1. from the system's left edge", "1.", Face::Upright, 40, 2},
        {"a bold 2. over the last two measures", "2.", Face::Bold, kMeasureLeft + 2 * kMeasureWidth + 8, 4},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page(static_cast<int>(staffTop(1) + 400), kPageWidth);
        ASSERT_TRUE(page.valid());
        drawPage(page, {c.name, false, {}});
        const double line = staffTop(1) - 3 * kSpacing, right = kMeasureLeft + c.measures * kMeasureWidth - 8;
        page.rect(c.left, line, right - c.left, 3);
        page.rect(c.left, line, 3, 1.6 * kSpacing);
        if (c.measures < kMeasures) page.rect(right - 3, line, 3, 1.6 * kSpacing);
        page.text({TextPiece{QString(c.number).toStdU32String()}}, c.face == Face::Bold ? kSerifBold : kSerif,
                  0.8 * kEm, c.left + 0.6 * kSpacing, line + 1.6 * kSpacing);
        if (ink.blur > 0) page.roughen(ink.blur, ink.noise, static_cast<unsigned>(number + 1));
        if (ink.size != 1) page.rescale(ink.size);
        readPage(page, QString("ending-number-%1-%2.png").arg(ink.name).arg(number++), "STAFF_WORDS_SHOTS",
                 [&](CKvDoc& doc, int last) {
                     const PageWords words = pageWords(doc, last);
                     EXPECT_EQ(words.texts, 0);
                     if (ink.blur == 0) EXPECT_GT(words.endingMeasures, 0);  // the bracket is found on clean ink
                     EXPECT_EQ(tools::CheckDrawnPage(fonts(), doc, last).offPaper, 0);
                 });
    }
}

// A mark the reader does not know, a framed box over the second staff, is kept as a picture of its ink: the built
// page draws the picture where the mark is printed, its top and bottom within a quarter spacing (a pixel and a half
// at 100 %) of the printed ones, in spacings from the drawn staff's top line. The paper's width against the page's
// sets how wide a spacing is laid out; a wider page leaves the systems where they are, paper beside them.
TEST_P(StaffWordsPages, APictureOfLeftoverInkIsDrawnWhereItIsPrinted) {
    const Ink& ink = GetParam();
    struct Case {
        const char* name;
        int pageWidth;
        double over;    // spacings from the box's foot up to the staff's top line
        double height;  // of the box, in spacings
    };
    const Case cases[] = {
        {"a low box close over the staff", kPageWidth, 1.5, 1.5},
        {"a tall box", kPageWidth, 2, 5},
        {"a low box high over the staff", kPageWidth, 4, 1.5},
        {"a low box on a wide page", 3130, 1.5, 1.5},
        {"a tall box on a wide page", 3130, 2, 5},
        {"a tall box on a page a little wider", 2900, 2, 5},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int height = static_cast<int>(staffTop(1) + 400);
        MusicPage page(height, c.pageWidth);
        ASSERT_TRUE(page.valid());
        drawPage(page, {c.name, false, {}});
        page.erase(kMeasureLeft + kMeasures * kMeasureWidth, 0, c.pageWidth, height);  // the staff lines' ends
        const double left = kMeasureLeft + kMeasureWidth + 150, width = 2.5 * kSpacing;
        const double bottom = staffTop(1) - c.over * kSpacing, top = bottom - c.height * kSpacing;
        page.rect(left, top, width, 3);
        page.rect(left, bottom - 3, width, 3);
        page.rect(left, top, 3, bottom - top);
        page.rect(left + width - 3, top, 3, bottom - top);
        if (ink.blur > 0) page.roughen(ink.blur, ink.noise, static_cast<unsigned>(number + 1));
        if (ink.size != 1) page.rescale(ink.size);
        readPage(page, QString("picture-%1-%2.png").arg(ink.name).arg(number++), "STAFF_WORDS_SHOTS",
                 [&](CKvDoc& doc, int last) {
                     const tools::DrawnPictures drawn = tools::DrawPictures(fonts(), doc, last, 100);
                     ASSERT_EQ(drawn.pictures.size(), 1u);
                     ASSERT_EQ(drawn.lines.size(), 10u);  // the two staves' lines
                     const double space = (drawn.lines[9] - drawn.lines[5]) / 4.0, staff = drawn.lines[5];
                     const RECT& box = drawn.pictures.front();
                     EXPECT_NEAR((staff - box.bottom) / space, c.over, 0.25);
                     EXPECT_NEAR((staff - box.top) / space, c.over + c.height, 0.25);
                 });
    }
}

INSTANTIATE_TEST_SUITE_P(Inks, StaffWordsPages,
                         ::testing::Values(Ink{"clean", 1, 0, 0}, Ink{"small", 0.8, 0, 0}, Ink{"large", 1.2, 0, 0},
                                           Ink{"scanned", 1, 1, 40}),
                         [](const ::testing::TestParamInfo<Ink>& info) { return std::string(info.param.name); });

}  // namespace
