// Fingering digits as piano tutors print them, drawn in the music font over and under notes on two staves, read
// back through the program's preparation, the recognition engine and the page-to-score builder: the digits
// make no lyric syllables and no chord names, however the text reader spells them, while a verse printed under
// the same staves is read as before. A section title set over the lower staff is a text of that staff, no verse.
#include <gtest/gtest.h>

#include <QFileInfo>

#include <string>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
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
constexpr char32_t kFingerZero = 0x1D0;  // the fingering digits 0..5 follow in order
// Tutors print their fingering a little larger and bolder than the font draws it.
constexpr double kDigitSize = 1.2, kDigitOutline = 1;
// A serif face the character tables were not made from, as song books print their verses.
constexpr const char* kSerif = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf";
// Its bold face, as tutors print the titles of a piece's sections.
constexpr const char* kSerifBold = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Bold.otf";
constexpr double kTitleEm = 48;
constexpr double kEm = 40;  // pixels to the em of the verse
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

// Where the fingering of a case stands.
enum class Fingers {
    None,
    UnderLower,    // under the notes of the lower staff, as the left hand's
    OverLower,     // over the notes of the lower staff, between the staves
    UnderUpper,    // under the notes of the upper staff, between the staves
    StackedUnder,  // two digits, one over the other, under the lower staff's notes (a chord's)
};

struct FingeringCase {
    const char* name;
    Fingers fingers;
    std::vector<std::string> verse;  // syllables under the lower staff, one under each note from the first
    const char* title = nullptr;     // a section title over the lower staff's third measure; the staves are then
                                     // two systems, the title over the second
};

// The note of a staff at a note index: a walk up and down the staff, the heads of the lower staff reaching a
// ledger line below it now and then so that the digits under them stand at several heights.
int position(int staff, int note) {
    static const int walk[] = {2, 0, -2, 4, 6, 4, 1, -1, 3, 5, 8, 5};
    return staff == 0 ? walk[note % 12] - 3 : walk[(note + 5) % 12];
}

// Draws the two staves with their clefs and quarter notes (stems up on the upper staff, down on
// the lower), the case's digits and its verse. A digit stands a spacing clear of its head or of the staff,
// whichever is further out.
void drawPage(MusicPage& page, const FingeringCase& c) {
    for (int s = 0; s < 2; ++s) {
        const double top = staffTop(s);
        if (s > 0) page.staff(top);
        page.glyph(kTrebleClef, 60, rowIn(top, 0), MusicPage::Centre);
        for (int n = 0; n < kMeasures * kNotes; ++n) {
            const int p = position(s, n);
            const QRectF head = page.glyph(kFilledHead, noteLeft(n), rowIn(top, p), MusicPage::Centre);
            if (s == 0)
                page.rect(head.right() - 2, rowIn(top, p) - 3.5 * kSpacing, 2, 3.5 * kSpacing);
            else
                page.rect(head.left(), rowIn(top, p), 2, 3.5 * kSpacing);
            for (int ledger = 6; ledger <= p; ledger += 2)
                page.rect(head.left() - 6, rowIn(top, ledger) - 1, head.width() + 12, 2);
            const char32_t digit = kFingerZero + 1 + static_cast<char32_t>((n * 3) % 5);
            const double cx = head.center().x() - 6;
            const double below = std::max(rowIn(top, 4), rowIn(top, p) + (s == 1 ? 3.5 * kSpacing : 0)) + kSpacing;
            const double above = std::min(rowIn(top, -4), rowIn(top, p) - (s == 0 ? 3.5 * kSpacing : 0)) - kSpacing;
            if ((c.fingers == Fingers::UnderLower && s == 1) || (c.fingers == Fingers::UnderUpper && s == 0))
                page.glyph(digit, cx, below, MusicPage::Top, kDigitSize, kDigitOutline);
            if (c.fingers == Fingers::OverLower && s == 1)
                page.glyph(digit, cx, above, MusicPage::Bottom, kDigitSize, kDigitOutline);
            if (c.fingers == Fingers::StackedUnder && s == 1) {
                const QRectF first = page.glyph(digit, cx, below, MusicPage::Top, kDigitSize, kDigitOutline);
                page.glyph(kFingerZero + 1 + static_cast<char32_t>((n * 3 + 2) % 5), cx, first.bottom() + 4,
                           MusicPage::Top, kDigitSize, kDigitOutline);
            }
        }
    }
    // The system's opening line and its bar lines run through both staves, or through each staff alone when
    // each is a system of its own.
    const double height = c.title ? 4 * kSpacing + 2 : staffTop(1) - staffTop(0) + 4 * kSpacing + 2;
    for (int s = 0; s < (c.title ? 2 : 1); ++s) {
        page.rect(40, staffTop(s) - 1, 3, height);
        for (int m = 1; m <= kMeasures; ++m)
            page.rect(kMeasureLeft + m * kMeasureWidth - 3, staffTop(s) - 1, 3, height);
    }
    if (c.title)
        page.text({TextPiece{QString(c.title).toStdU32String()}}, kSerifBold, kTitleEm,
                  kMeasureLeft + 2 * kMeasureWidth + 40, staffTop(1) - 1.5 * kSpacing);
    const double baseline = rowIn(staffTop(1), 4) + 3.5 * kSpacing + 2.5 * kSpacing;
    for (std::size_t k = 0; k < c.verse.size(); ++k) {
        const std::u32string text = QString::fromStdString(c.verse[k]).toStdU32String();
        page.text({TextPiece{text}}, kSerif, kEm, noteLeft(static_cast<int>(k)) - 4, baseline);
    }
}

// The chord symbols and the plain texts of the built page.
struct Marks {
    int chords = 0, texts = 0;
};

Marks countMarks(CKvDoc& doc, int page) {
    Marks marks;
    tools::testing::forEachSystemMeasure(doc, page, [&](short, short, int, CKvMeas& meas) {
        for (short i = 0; i < meas.GetMsgNum(); ++i)
            if (const CKvMsg* m = meas.GetMsg(i)) {
                if (m->m_nKind == MsgKind::ChordSymbol) ++marks.chords;
                if (m->m_nKind == MsgKind::MultiLineText) ++marks.texts;
            }
    });
    return marks;
}

struct Ink {
    const char* name;
    double size;
    int blur, noise;
};

class FingeringPages : public tools::testing::DrawnPageRoad<::testing::TestWithParam<Ink>> {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFileInfo::exists(kSerif)) << kSerif << " is not installed";
        ASSERT_TRUE(QFileInfo::exists(kSerifBold)) << kSerifBold << " is not installed";
        DrawnPageRoad::SetUp();
    }
};

TEST_P(FingeringPages, FingeringDigitsMakeNoLyricSyllablesNorChordNames) {
    const Ink& ink = GetParam();
    const FingeringCase cases[] = {
        {"digits under the lower staff's notes", Fingers::UnderLower, {}},
        {"digits over the lower staff's notes", Fingers::OverLower, {}},
        {"digits under the upper staff's notes", Fingers::UnderUpper, {}},
        {"two digits stacked under each of the lower staff's notes", Fingers::StackedUnder, {}},
        // Controls: a verse alone, and a verse of short words under a staff with digits over its notes.
        {"a verse", Fingers::None, {"Sing", "to", "the", "moon", "a", "lul", "la", "by", "O", "sleep", "my", "dear"}},
        {"a verse under fingered notes",
         Fingers::OverLower,
         {"Row", "a", "boat", "to", "the", "sea", "of", "O", "ak", "and", "a", "way"}},
        // A section title over the second of two systems, alone and under fingering of the first one's notes.
        {"a section title over the second system", Fingers::None, {}, "Trio"},
        {"a section title under digits under the first system's notes", Fingers::UnderUpper, {}, "Trio"},
    };
    int number = 0;
    for (const FingeringCase& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page(static_cast<int>(staffTop(1) + 400), kPageWidth);
        ASSERT_TRUE(page.valid());
        drawPage(page, c);
        if (ink.blur > 0) page.roughen(ink.blur, ink.noise, static_cast<unsigned>(number + 1));
        if (ink.size != 1) page.rescale(ink.size);
        readPage(page, QString("fingering-%1-%2.png").arg(ink.name).arg(number++), "FINGERING_SHOTS",
                 [&](CKvDoc& doc, int last) {
                     const tools::DrawnPageCheck check = tools::CheckDrawnPage(fonts(), doc, last);
                     // On a roughened page the reader may run two syllables of a verse into one.
                     const int verse = static_cast<int>(c.verse.size());
                     EXPECT_LE(check.lyrics, verse);
                     EXPECT_GE(check.lyrics, ink.blur > 0 && verse > 0 ? verse - 1 : verse);
                     const Marks marks = countMarks(doc, last);
                     EXPECT_EQ(marks.chords, 0);
                     if (c.title) {
                         EXPECT_EQ(marks.texts, 1);
                     }
                 });
    }
}

INSTANTIATE_TEST_SUITE_P(Inks, FingeringPages,
                         ::testing::Values(Ink{"clean", 1, 0, 0}, Ink{"small", 0.8, 0, 0}, Ink{"large", 1.2, 0, 0},
                                           Ink{"scanned", 1, 1, 40}),
                         [](const ::testing::TestParamInfo<Ink>& info) { return std::string(info.param.name); });

}  // namespace
