// The time signature at the opening of a staff. Staff-line removal cuts a common or cut time sign into pieces (its
// curve where it crosses the lines, its inner stroke), and in a heavier print on a rough scan each piece may pass
// for a letter more closely than the whole passes for the sign; the meter would then be lost and the builder
// would guess it from the measures. A signature's upper digit is cut by the line through its middle as well.
// Pages drawn in the music font, from clean ink to thick ink blurred and speckled as a scan, are read through the
// program's preparation, the recognition engine and the page-to-score builder: the first measure has the
// signature's time, shown as it is printed.
#include <gtest/gtest.h>

#include <QRectF>
#include <QString>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "recognition/tests/music_page.h"
#include "tools/omr/drawn_page_road.h"
#include "tools/omr/inked_page.h"

namespace {

using namespace partivona;
using recognition::testing::kSpacing;
using recognition::testing::MusicPage;
using recognition::testing::rowOf;

constexpr char32_t kTrebleClef = 0x126, kCommonTime = 0x3B, kCutTime = 0x3A;
constexpr int kPageWidth = 2480;  // A4 at 300 dpi

// The first measure's time as "beats/unit" and the form its signature is shown in (1 common, 2 cut, 0 digits).
std::string firstTime(CKvDoc& doc, int pageIndex) {
    const CKvMeas* meas = tools::testing::firstSystemMeasure(doc, pageIndex, 0);
    if (meas == nullptr) return "no measure";
    return std::to_string(meas->m_nBeats) + "/" + std::to_string(meas->m_nBeatUnit) + " form " +
           std::to_string(meas->m_byTimeDisplay & 7);
}

class TimeSignPages : public tools::testing::DrawnPageRoad<::testing::Test> {};

// A staff opened by a treble clef and the sign, then two measures of four quarters, stems away from the middle.
// Inks from the music font's own to staff lines, stems and signs thickened as a heavier house style prints
// them, blurred and speckled as a scan shows them, at 0.9 and 1.0 times the size.
TEST_F(TimeSignPages, AnOpeningCommonOrCutTimeSignGivesTheMeter) {
    using tools::testing::PageInk;
    const PageInk inks[] = {{"clean", 2, 0, 2, 0, 0}, {"heavy", 4, 1.2, 4, 0, 0}, {"heavy scan", 4, 1.2, 4, 1, 40}};
    struct Sign {
        const char* name;
        char32_t glyph;
        const char* want;
    };
    const Sign signs[] = {{"common time", kCommonTime, "4/4 form 1"}, {"cut time", kCutTime, "2/2 form 2"}};
    for (const PageInk& ink : inks)
        for (const Sign& sign : signs)
            for (const double size : {0.9, 1.0}) {
                SCOPED_TRACE(std::string(sign.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                MusicPage page(400, kPageWidth);
                ASSERT_TRUE(page.valid());
                tools::testing::drawInkedStaff(page, ink, kPageWidth);
                const QRectF clef = page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const QRectF time =
                    page.glyph(sign.glyph, clef.right() + kSpacing, rowOf(0), MusicPage::Centre, 1, ink.outline);
                tools::testing::drawQuarterMeasures(page, ink, time.right() + 3 * kSpacing, kPageWidth);
                tools::testing::printInInk(page, ink, 5, size);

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

// A staff opened by a treble clef and a signature of beats over 4 in the music font's digits, then two measures of
// as many quarters. Clean and heavy ink at 0.7 to 1.0 times the size; heavy ink blurred and speckled as a scan at
// the smaller sizes, where the scanned 3 fits a 9 best and the 3 drops out of its other readings.
TEST_F(TimeSignPages, AnOpeningSignatureOfDigitsGivesItsBeats) {
    using tools::testing::PageInk;
    struct Print {
        PageInk ink;
        std::vector<double> sizes;
    };
    const Print prints[] = {{{"clean", 2, 0, 2, 0, 0}, {0.7, 0.8, 0.9, 1.0}},
                            {{"heavy", 4, 1.2, 4, 0, 0}, {0.7, 0.8, 0.9, 1.0}},
                            {{"heavy scan", 4, 1.2, 4, 1, 40}, {0.7, 0.8}}};
    constexpr char32_t kFilledHead = 0x1D9;
    for (const Print& print : prints)
        for (const int beats : {3, 2, 5, 6, 9})
            for (const double size : print.sizes) {
                const PageInk& ink = print.ink;
                SCOPED_TRACE(std::to_string(beats) + "/4, " + ink.name + " ink, size " + std::to_string(size));
                MusicPage page(400, kPageWidth);
                ASSERT_TRUE(page.valid());
                tools::testing::drawInkedStaff(page, ink, kPageWidth);
                const QRectF clef = page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const double x = clef.right() + kSpacing;
                const double right = std::max(
                    page.glyph(static_cast<char32_t>('0' + beats), x, rowOf(-4), MusicPage::Top, 1, ink.outline)
                        .right(),
                    page.glyph(U'4', x, rowOf(0), MusicPage::Top, 1, ink.outline).right());
                // Two measures of `beats` quarters, heads in the top and the bottom space by turns.
                const double first = right + 3 * kSpacing, step = (kPageWidth - 43 - first) / (2 * beats);
                for (int k = 0; k < 2 * beats; ++k) {
                    const int position = k % 2 == 0 ? -1 : 3;
                    const QRectF head =
                        page.glyph(kFilledHead, first + k * step, rowOf(position), MusicPage::Centre, 1, ink.outline);
                    if (position > 0)
                        page.rect(head.right() - ink.stem, rowOf(position) - 3.5 * kSpacing, ink.stem, 3.5 * kSpacing);
                    else
                        page.rect(head.left(), rowOf(position), ink.stem, 3.5 * kSpacing);
                }
                for (const double bar : {first + beats * step - 2 * kSpacing, kPageWidth - 43.0})
                    page.rect(bar, rowOf(-4) - ink.line / 2, ink.stem + 1, 4 * kSpacing + ink.line);
                tools::testing::printInInk(page, ink, 5, size);

                std::string got;
                const QString file =
                    QString("time-digits-%1-%2-%3.png").arg(beats).arg(QString(ink.name).replace(' ', '-')).arg(size);
                ASSERT_NO_FATAL_FAILURE(readPage(page, file, "TIME_SIGN_SHOTS",
                                                 [&](CKvDoc& doc, int last) { got = firstTime(doc, last); }));
                EXPECT_EQ(got, std::to_string(beats) + "/4 form 0");
            }
}

}  // namespace
