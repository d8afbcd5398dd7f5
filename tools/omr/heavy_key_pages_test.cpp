// Key signatures after a treble clef in a heavier print, read as a scan shows them. A flat whose bowl the blur
// fills may fit the sharp a little better than the flat, and the same ink is then read both ways; each reading
// must stand at its own staff position (a flat by its bowl, a sharp by the middle of its ink), or the flat
// reading lands a step too high and the key loses its first member. Pages drawn in the music font are read
// through the program's preparation, the recognition engine and the page-to-score builder: the first measure
// has the drawn key.
#include <gtest/gtest.h>

#include <QRectF>
#include <QString>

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

constexpr char32_t kTrebleClef = 0x126, kFilledHead = 0x1D9, kSharp = 0x1A9, kFlat = 0x1AA;
constexpr int kPageWidth = 2480;  // A4 at 300 dpi

// The key of the first system's measure `index` as "N flats" or "N sharps" ("none" without one).
std::string firstKey(CKvDoc& doc, int pageIndex, int index = 0) {
    const CKvMeas* meas = tools::testing::firstSystemMeasure(doc, pageIndex, index);
    if (meas == nullptr) return "no measure";
    if (meas->m_byKeyType == 0 || meas->m_byKeyCount == 0) return "none";
    return std::to_string(meas->m_byKeyCount) + (meas->m_byKeyType == 2 ? " flats" : " sharps");
}

class HeavyKeyPages : public tools::testing::DrawnPageRoad<::testing::Test> {};

// A staff opened by a treble clef and a key of two to four flats or sharps, then two measures of four quarters.
// Inks from the music font's own to staff lines, stems and signs thickened as a heavier house style prints
// them, blurred and speckled as a scan shows them, at 0.9 and 1.0 times the size. In the scanned ink at full
// size the first flat, beside the clef, reads a little better as a sharp than as a flat.
TEST_F(HeavyKeyPages, AKeyAfterTheClefKeepsEveryMember) {
    using tools::testing::PageInk;
    const PageInk inks[] = {{"clean", 2, 0, 2, 0, 0}, {"heavy", 4, 1.2, 4, 0, 0}, {"heavy scan", 4, 1.8, 4, 1, 40}};
    const std::vector<int> flats = {0, -3, 1, -2}, sharps = {-4, -1, -5, -2};  // staff positions, treble clef
    for (const PageInk& ink : inks)
        for (const bool flat : {true, false})
            for (int count = 2; count <= 4; ++count)
                for (const double size : {0.9, 1.0}) {
                    const std::string want = std::to_string(count) + (flat ? " flats" : " sharps");
                    SCOPED_TRACE(want + ", " + ink.name + " ink, size " + std::to_string(size));
                    MusicPage page(400, kPageWidth);
                    ASSERT_TRUE(page.valid());
                    tools::testing::drawInkedStaff(page, ink, kPageWidth);
                    const QRectF clef = page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                    double x = clef.right() + 0.6 * kSpacing;
                    for (int k = 0; k < count; ++k) {
                        const int position = (flat ? flats : sharps)[static_cast<std::size_t>(k)];
                        // A flat's bowl is centred on its position, a sharp's middle likewise.
                        const QRectF box =
                            flat ? page.glyph(kFlat, x, rowOf(position) + 0.5 * kSpacing, MusicPage::Bottom, 1,
                                              ink.outline)
                                 : page.glyph(kSharp, x, rowOf(position), MusicPage::Centre, 1, ink.outline);
                        x = box.right() + 0.15 * kSpacing;
                    }
                    tools::testing::drawQuarterMeasures(page, ink, x + 3 * kSpacing, kPageWidth);
                    tools::testing::printInInk(page, ink, 3, size);

                    std::string got;
                    const QString file = QString("heavy-key-%1-%2-%3-%4.png")
                                             .arg(flat ? "flat" : "sharp")
                                             .arg(count)
                                             .arg(QString(ink.name).replace(' ', '-'))
                                             .arg(size);
                    ASSERT_NO_FATAL_FAILURE(readPage(page, file, "HEAVY_KEY_SHOTS",
                                                     [&](CKvDoc& doc, int last) { got = firstKey(doc, last); }));
                    EXPECT_EQ(got, want);
                }
}

// A staff opened by a treble clef, a measure of four quarters on E5, a double bar and a key of two or three flats
// or two sharps, then a measure of four quarters on the key's first two members and a closing bar line. The key
// stands after the notes of the first measure, parted from them by the double bar: the second measure has it,
// the first none. Inks the music font's own and the heavier house style's, at 0.9 and 1.0 times the size.
// FIXME: in a heavy scan's ink the key's first flat, right after the double bar, is lost (one flat short).
TEST_F(HeavyKeyPages, AKeyChangedAfterADoubleBarIsAKey) {
    using tools::testing::PageInk;
    const PageInk inks[] = {{"clean", 2, 0, 2, 0, 0}, {"heavy", 4, 1.2, 4, 0, 0}};
    const std::vector<int> flats = {0, -3, 1}, sharps = {-4, -1};  // staff positions, treble clef
    struct Case {
        bool flat;
        int count;
    };
    for (const PageInk& ink : inks)
        for (const Case c : {Case{true, 2}, Case{true, 3}, Case{false, 2}})
            for (const double size : {0.9, 1.0}) {
                const std::string want = std::to_string(c.count) + (c.flat ? " flats" : " sharps");
                SCOPED_TRACE(want + ", " + ink.name + " ink, size " + std::to_string(size));
                MusicPage page(400, kPageWidth);
                ASSERT_TRUE(page.valid());
                tools::testing::drawInkedStaff(page, ink, kPageWidth);
                const QRectF clef = page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const double top = recognition::testing::kStaffTop - ink.line / 2, height = 4 * kSpacing + ink.line;
                auto quarter = [&](double x, int position) {
                    const QRectF head = page.glyph(kFilledHead, x, rowOf(position), MusicPage::Centre, 1, ink.outline);
                    if (position > 0)
                        page.rect(head.right() - ink.stem, rowOf(position) - 3.5 * kSpacing, ink.stem, 3.5 * kSpacing);
                    else
                        page.rect(head.left(), rowOf(position), ink.stem, 3.5 * kSpacing);
                };
                const double doubleBar = kPageWidth / 2.0, step = (doubleBar - clef.right() - 2 * kSpacing) / 4;
                for (int k = 0; k < 4; ++k) quarter(clef.right() + 2 * kSpacing + k * step, -3);
                page.rect(doubleBar - 0.6 * kSpacing, top, ink.stem, height);
                page.rect(doubleBar, top, ink.stem + 1, height);
                double x = doubleBar + 0.6 * kSpacing;
                const std::vector<int>& members = c.flat ? flats : sharps;
                for (int k = 0; k < c.count; ++k) {
                    const int position = members[static_cast<std::size_t>(k)];
                    const QRectF box =
                        c.flat
                            ? page.glyph(kFlat, x, rowOf(position) + 0.5 * kSpacing, MusicPage::Bottom, 1, ink.outline)
                            : page.glyph(kSharp, x, rowOf(position), MusicPage::Centre, 1, ink.outline);
                    x = box.right() + 0.15 * kSpacing;
                }
                const double second = x + 2 * kSpacing, end = kPageWidth - 43.0;
                const double secondStep = (end - second - kSpacing) / 4;
                for (int k = 0; k < 4; ++k) quarter(second + k * secondStep, members[static_cast<std::size_t>(k % 2)]);
                page.rect(end, top, ink.stem + 1, height);
                tools::testing::printInInk(page, ink, 3, size);

                std::string before, after;
                const QString file = QString("key-change-%1-%2-%3-%4.png")
                                         .arg(c.flat ? "flat" : "sharp")
                                         .arg(c.count)
                                         .arg(QString(ink.name).replace(' ', '-'))
                                         .arg(size);
                ASSERT_NO_FATAL_FAILURE(readPage(page, file, "HEAVY_KEY_SHOTS", [&](CKvDoc& doc, int last) {
                    before = firstKey(doc, last, 0);
                    after = firstKey(doc, last, 1);
                }));
                EXPECT_EQ(before, "none");
                EXPECT_EQ(after, want);
            }
}

}  // namespace
