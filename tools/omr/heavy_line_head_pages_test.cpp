// Chords of eighths on a staff printed with thick lines, stems and heads, as a heavier house style prints them: the
// line through a head stands out beside it as thick stubs, which the head templates (cut from heads on thin lines)
// do not have, and the lowest head of a chord with its stem down has the chord's next head above it and the curl
// of the flag below it. Pages drawn in the music font are read through the program's preparation, the recognition
// engine and the page-to-score builder: every head of such a chord is read as a note, and a half note on such a line
// as a half note.
#include <gtest/gtest.h>

#include <QPointF>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "recognition/tests/music_page.h"
#include "tools/omr/drawn_page_road.h"
#include "tools/omr/inked_page.h"
#include "tools/omr/page_pipeline.h"

namespace {

using namespace partivona;
using recognition::testing::kSpacing;
using recognition::testing::kStaffTop;
using recognition::testing::MusicPage;
using recognition::testing::rowOf;

constexpr char32_t kFilledHead = 0x1D9, kOpenHead = 0x1D8, kTrebleClef = 0x126;
constexpr int kHalfType = 2;      // the score's type code of a half note
constexpr int kPageWidth = 2480;  // A4 at 300 dpi

// The keys of the notes at the first onset of the first measure of the built page.
std::multiset<int> firstChord(CKvDoc& doc, int pageIndex) {
    std::vector<std::pair<long, int>> notes;
    CKvMeas* meas = tools::testing::firstSystemMeasure(doc, pageIndex, 0);
    for (short i = 0; meas && i < meas->GetMsgNum(); ++i) {
        CKvMsg* m = meas->GetMsg(i);
        if (m == nullptr) continue;
        if (m->m_nKind == MsgKind::Note) notes.emplace_back(static_cast<long>(m->m_wStartTime), m->GetMidiKey());
        if (m->m_nKind == MsgKind::Chord)
            for (short c = 0; c < m->GetMsgNum(); ++c)
                if (CKvMsg* member = m->GetMsg(c))
                    notes.emplace_back(static_cast<long>(m->m_wStartTime), member->GetMidiKey());
    }
    std::multiset<int> out;
    for (const auto& n : notes)
        if (n.first == std::min_element(notes.begin(), notes.end())->first) out.insert(n.second);
    return out;
}

// A stem `width` pixels wide down the left edge of the lowest head from row `top` to two and a half spacings below
// row `bottom`, and a flag curling from the stem's end up to the lowest head.
void drawFlaggedStemDown(MusicPage& page, double width, const QRectF& lowest, double top, double bottom) {
    const double end = bottom + 2.5 * kSpacing, stemX = lowest.left();
    page.rect(stemX, top, width, end - top);
    QPointF last(stemX + width / 2, end);
    for (int k = 1; k <= 12; ++k) {
        const double t = k / 12.0;
        const QPointF next(stemX + width / 2 + t * 0.9 * kSpacing + 1.2 * kSpacing * t * (1 - t),
                           end - t * (end - lowest.bottom() + 0.5));
        page.line(last, next, 0.25 * kSpacing);
        last = next;
    }
}

class HeavyLineHeadPages : public tools::testing::DrawnPageRoad<::testing::Test> {};

// Each page: a measure of four eighth chords of three heads in thirds, stems down, the flag's curl rising from the
// stem's end to the lowest head. Inks from the music font's own (lines two pixels thick at a spacing of 20) to
// staff lines and stems nearly a quarter of a spacing thick with thickened or larger heads, printed at 0.8, 0.9
// and 1.0 times the size.
TEST_F(HeavyLineHeadPages, TheLowestHeadOfAFlaggedChordOnAThickLineIsANote) {
    struct Ink {
        const char* name;
        double line;     // pixels of staff-line thickness
        double outline;  // pixels of thickening of the heads
        double stem;     // pixels of stem and bar-line width
        double head;     // times the music font's head
    };
    const Ink inks[] = {
        {"clean", 2, 0, 2, 1}, {"heavy", 4, 0.6, 4, 1}, {"heavier", 4.5, 1, 4.5, 1.1}, {"larger", 3.5, 0.5, 4, 1.1}};
    const std::vector<int> chords[] = {{-2, 0, 2}, {0, 2, 4}, {-4, -2, 0}};
    for (const Ink& ink : inks)
        for (const double size : {0.8, 0.9, 1.0})
            for (const std::vector<int>& ps : chords) {
                SCOPED_TRACE(std::string(ink.name) + " ink, size " + std::to_string(size) + ", top head " +
                             std::to_string(ps.front()));
                MusicPage page(560, kPageWidth);
                ASSERT_TRUE(page.valid());
                for (int k = 0; k < 5; ++k)
                    page.rect(40, kStaffTop + k * kSpacing - ink.line / 2, kPageWidth - 80, ink.line);
                page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                std::multiset<int> want;
                for (const int p : ps) want.insert(tools::testing::trebleKey(p));
                double x = 260;
                for (int n = 0; n < 4; ++n, x += 4 * kSpacing) {
                    QRectF lowest;
                    for (const int p : ps)
                        lowest = page.glyph(kFilledHead, x, rowOf(p), MusicPage::Centre, ink.head, ink.outline);
                    drawFlaggedStemDown(page, ink.stem, lowest, rowOf(ps.front()), rowOf(ps.back()));
                }
                page.rect(x, kStaffTop - ink.line / 2, ink.stem + 1, 4 * kSpacing + ink.line);
                page.rect(kPageWidth - 43, kStaffTop - ink.line / 2, ink.stem + 1, 4 * kSpacing + ink.line);
                page.rescale(size);

                std::multiset<int> got;
                const QString file = QString("heavy-chord-%1-%2-%3.png").arg(ink.name).arg(size).arg(&ps - chords);
                readPage(page, file, "HEAVY_LINE_PAGE_SHOTS",
                         [&](CKvDoc& doc, int last) { got = firstChord(doc, last); });
                EXPECT_EQ(got, want);
            }
}

// Each page: a measure of four eighths of two heads an octave or a tenth apart, stems down, the flag's curl rising
// from the stem's end to the lower head, the lower head on a staff line: the lower head has no neighbour a third
// away to be admitted beside, and the line through it and the curl below it both weigh against it. Inks and sizes
// as above.
TEST_F(HeavyLineHeadPages, TheLowerHeadOfAFlaggedOctaveOnALineIsANote) {
    struct Ink {
        const char* name;
        double line;     // pixels of staff-line thickness
        double outline;  // pixels of thickening of the heads
        double stem;     // pixels of stem and bar-line width
        double head;     // times the music font's head
    };
    const Ink inks[] = {
        {"clean", 2, 0, 2, 1}, {"heavy", 4, 0.6, 4, 1}, {"heavier", 4.5, 1, 4.5, 1.1}, {"larger", 3.5, 0.5, 4, 1.1}};
    const std::vector<int> chords[] = {{-5, 2}, {-3, 4}, {-7, 2}, {-1, 6}};
    for (const Ink& ink : inks)
        for (const double size : {0.8, 0.9, 1.0})
            for (const std::vector<int>& ps : chords) {
                SCOPED_TRACE(std::string(ink.name) + " ink, size " + std::to_string(size) + ", heads " +
                             std::to_string(ps.front()) + " and " + std::to_string(ps.back()));
                MusicPage page(560, kPageWidth);
                ASSERT_TRUE(page.valid());
                for (int k = 0; k < 5; ++k)
                    page.rect(40, kStaffTop + k * kSpacing - ink.line / 2, kPageWidth - 80, ink.line);
                page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                std::multiset<int> want;
                for (const int p : ps) want.insert(tools::testing::trebleKey(p));
                double x = 260;
                for (int n = 0; n < 4; ++n, x += 4 * kSpacing) {
                    QRectF lowest;
                    for (const int p : ps)
                        lowest = page.glyph(kFilledHead, x, rowOf(p), MusicPage::Centre, ink.head, ink.outline);
                    for (int l = 6; l <= ps.back(); l += 2)
                        page.rect(lowest.left() - 0.3 * kSpacing, rowOf(l) - ink.line / 2,
                                  lowest.width() + 0.6 * kSpacing, ink.line);
                    for (int l = -6; l >= ps.front(); l -= 2)
                        page.rect(lowest.left() - 0.3 * kSpacing, rowOf(l) - ink.line / 2,
                                  lowest.width() + 0.6 * kSpacing, ink.line);
                    drawFlaggedStemDown(page, ink.stem, lowest, rowOf(ps.front()), rowOf(ps.back()));
                }
                page.rect(x, kStaffTop - ink.line / 2, ink.stem + 1, 4 * kSpacing + ink.line);
                page.rect(kPageWidth - 43, kStaffTop - ink.line / 2, ink.stem + 1, 4 * kSpacing + ink.line);
                page.rescale(size);

                std::multiset<int> got;
                const QString file = QString("heavy-octave-%1-%2-%3.png").arg(ink.name).arg(size).arg(&ps - chords);
                readPage(page, file, "HEAVY_LINE_PAGE_SHOTS",
                         [&](CKvDoc& doc, int last) { got = firstChord(doc, last); });
                EXPECT_EQ(got, want);
            }
}

// The key and type code of each note of the first measure of the built page, in order.
std::vector<std::pair<int, int>> firstMeasureNotes(CKvDoc& doc, int pageIndex) {
    std::vector<std::pair<int, int>> notes;
    tools::testing::forEachMeasureMember(tools::testing::firstSystemMeasure(doc, pageIndex, 0), [&](CKvMsg& m) {
        if (m.m_nKind == MsgKind::Note) notes.emplace_back(m.GetMidiKey(), static_cast<int>(m.m_wType));
    });
    return notes;
}

// Each page: a treble clef, a measure of two half notes on lines of the staff, their stems down from the middle
// line up and up below it and standing out past the head's edge by half their width, then two measures of
// quarters. In a heavier print the thick line through an open head narrows its hole on either side, and the head
// with its stem matches the open templates only with the line beside it thinned to theirs. Inks from the music
// font's own to staff lines and stems thickened as a heavier house style prints them, blurred and speckled as a
// scan shows them, at 0.8, 0.9 and 1.0 times the size.
TEST_F(HeavyLineHeadPages, AHalfNoteOnAThickLineIsAHalfNote) {
    using tools::testing::PageInk;
    const PageInk inks[] = {{"clean", 2, 0, 2, 0, 0},
                            {"heavy", 4, 0.6, 5, 0, 0},
                            {"heavy scan", 4, 0.6, 5, 1, 40},
                            {"heavier", 4.5, 1, 6, 0, 0},
                            {"heavier scan", 4.5, 1, 6, 1, 40}};
    const std::pair<int, int> halves[] = {{0, -2}, {2, 4}, {-4, 2}, {4, 0}};
    for (const PageInk& ink : inks)
        for (const auto& [first, second] : halves)
            for (const double size : {0.8, 0.9, 1.0}) {
                SCOPED_TRACE(std::string(ink.name) + " ink, size " + std::to_string(size) + ", positions " +
                             std::to_string(first) + " and " + std::to_string(second));
                MusicPage page(400, kPageWidth);
                ASSERT_TRUE(page.valid());
                tools::testing::drawInkedStaff(page, ink, kPageWidth);
                const QRectF clef = page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const double measureEnd = kPageWidth / 3.0;
                const double step = (measureEnd - clef.right() - 2 * kSpacing) / 2;
                std::vector<std::pair<int, int>> want;
                for (int k = 0; k < 2; ++k) {
                    const int position = k == 0 ? first : second;
                    const double x = clef.right() + 2 * kSpacing + k * step;
                    const QRectF head = page.glyph(kOpenHead, x, rowOf(position), MusicPage::Centre, 1, ink.outline);
                    if (position <= 0)
                        page.rect(head.left() - ink.stem / 2, rowOf(position), ink.stem, 3.5 * kSpacing);
                    else
                        page.rect(head.right() - ink.stem / 2, rowOf(position) - 3.5 * kSpacing, ink.stem,
                                  3.5 * kSpacing);
                    want.emplace_back(tools::testing::trebleKey(position), kHalfType);
                }
                page.rect(measureEnd - kSpacing, kStaffTop - ink.line / 2, ink.stem + 1, 4 * kSpacing + ink.line);
                tools::testing::drawQuarterMeasures(page, ink, measureEnd + kSpacing, kPageWidth);
                tools::testing::printInInk(page, ink, 7, size);

                std::vector<std::pair<int, int>> got;
                const QString file = QString("heavy-half-%1-%2-%3-%4.png")
                                         .arg(QString(ink.name).replace(' ', '-'))
                                         .arg(first)
                                         .arg(second)
                                         .arg(size);
                ASSERT_NO_FATAL_FAILURE(readPage(page, file, "HEAVY_LINE_PAGE_SHOTS",
                                                 [&](CKvDoc& doc, int last) { got = firstMeasureNotes(doc, last); }));
                EXPECT_EQ(got, want);
            }
}

}  // namespace
