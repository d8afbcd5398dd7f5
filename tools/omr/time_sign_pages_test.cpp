// The common and cut time signs at the opening of a staff. Staff-line removal cuts such a sign into pieces (its
// curve where it crosses the lines, its inner stroke), and in a heavier print on a rough scan each piece may pass
// for a letter more closely than the whole passes for the sign; the meter would then be lost and the builder
// would guess it from the measures. Pages drawn in the music font, from clean ink to thick ink blurred and
// speckled as a scan, are read through the program's preparation, the recognition engine and the page-to-score
// builder: the first measure has the sign's time, shown as the sign.
#include <gtest/gtest.h>

#include <QRectF>
#include <QString>

#include <string>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "recognition/tests/music_page.h"
#include "tools/omr/drawn_page_road.h"

namespace {

using namespace partivona;
using recognition::testing::kSpacing;
using recognition::testing::kStaffTop;
using recognition::testing::MusicPage;
using recognition::testing::rowOf;

constexpr char32_t kFilledHead = 0x1D9, kTrebleClef = 0x126, kCommonTime = 0x3B, kCutTime = 0x3A;
constexpr int kPageWidth = 2480;  // A4 at 300 dpi

// The first measure's time as "beats/unit" and the form its signature is shown in (1 common, 2 cut, 0 digits).
std::string firstTime(CKvDoc& doc, int pageIndex) {
    const CKvPage& p = *doc.GetPage(static_cast<short>(pageIndex));
    if (p.GetBlockNum() < 1) return "no system";
    const CKvBlock& block = *p.GetBlock(0);
    const CKvMeas* meas = block.GetStaff(0)->GetMeas(block.m_nFirstMeas);
    if (meas == nullptr) return "no measure";
    return std::to_string(meas->m_nBeats) + "/" + std::to_string(meas->m_nBeatUnit) + " form " +
           std::to_string(meas->m_byTimeDisplay & 7);
}

class TimeSignPages : public tools::testing::DrawnPageRoad<::testing::Test> {};

// A staff opened by a treble clef and the sign, then two measures of four quarters, stems away from the middle.
// Inks from the music font's own to staff lines, stems and signs thickened as a heavier house style prints
// them, blurred and speckled as a scan shows them, at 0.9 and 1.0 times the size.
TEST_F(TimeSignPages, AnOpeningCommonOrCutTimeSignGivesTheMeter) {
    struct Ink {
        const char* name;
        double line;      // pixels of staff-line thickness
        double outline;   // pixels of thickening of the glyphs
        double stem;      // pixels of stem and bar-line width
        int blur, noise;  // roughen radius (0 none) and grey levels
    };
    const Ink inks[] = {{"clean", 2, 0, 2, 0, 0}, {"heavy", 4, 1.2, 4, 0, 0}, {"heavy scan", 4, 1.2, 4, 1, 40}};
    struct Sign {
        const char* name;
        char32_t glyph;
        const char* want;
    };
    const Sign signs[] = {{"common time", kCommonTime, "4/4 form 1"}, {"cut time", kCutTime, "2/2 form 2"}};
    for (const Ink& ink : inks)
        for (const Sign& sign : signs)
            for (const double size : {0.9, 1.0}) {
                SCOPED_TRACE(std::string(sign.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                MusicPage page(400, kPageWidth);
                ASSERT_TRUE(page.valid());
                for (int k = 0; k < 5; ++k)
                    page.rect(40, kStaffTop + k * kSpacing - ink.line / 2, kPageWidth - 80, ink.line);
                auto barLine = [&](double x) {
                    page.rect(x, kStaffTop - ink.line / 2, ink.stem + 1, 4 * kSpacing + ink.line);
                };
                const QRectF clef = page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const QRectF time =
                    page.glyph(sign.glyph, clef.right() + kSpacing, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const double first = time.right() + 3 * kSpacing, step = (kPageWidth - 43 - first) / 8;
                for (int k = 0; k < 8; ++k) {
                    const double x = first + k * step;
                    const int position = k % 2 == 0 ? -1 : 3;
                    const QRectF head = page.glyph(kFilledHead, x, rowOf(position), MusicPage::Centre, 1, ink.outline);
                    if (position > 0)
                        page.rect(head.right() - ink.stem, rowOf(position) - 3.5 * kSpacing, ink.stem, 3.5 * kSpacing);
                    else
                        page.rect(head.left(), rowOf(position), ink.stem, 3.5 * kSpacing);
                }
                barLine(first + 4 * step - 2 * kSpacing);
                barLine(kPageWidth - 43);
                if (ink.blur > 0) page.roughen(ink.blur, ink.noise, 5);
                page.rescale(size);

                std::string got;
                const QString file = QString("time-sign-%1-%2-%3.png")
                                         .arg(&sign - signs)
                                         .arg(QString(ink.name).replace(' ', '-'))
                                         .arg(size);
                ASSERT_NO_FATAL_FAILURE(readPage(page, file, "TIME_SIGN_SHOTS",
                                                 [&](CKvDoc& doc, int last) { got = firstTime(doc, last); }));
                EXPECT_EQ(got, sign.want);
            }
}

}  // namespace
