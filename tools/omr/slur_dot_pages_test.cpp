// A slur under a group of notes runs along the bottom staff line and rises through it beside a head in the space
// above that line: taking the line out of the page cuts a speck of the slur off where it meets the line, as small
// and round as a dot and right of the head. Pages drawn in the music font are read through the program's
// preparation, the recognition engine and the page-to-score builder: no note of the measure is dotted.
#include <gtest/gtest.h>

#include <QPointF>
#include <QRectF>
#include <QString>

#include <string>
#include <utility>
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
using recognition::testing::kStaffTop;
using recognition::testing::MusicPage;
using recognition::testing::rowOf;

constexpr char32_t kFilledHead = 0x1D9, kTrebleClef = 0x126;
constexpr int kPageWidth = 2480;  // A4 at 300 dpi

// (start time in ticks, dots) of every note of the first measure of the built page, beam members included.
std::vector<std::pair<long, int>> firstMeasureNotes(CKvDoc& doc, int pageIndex) {
    std::vector<std::pair<long, int>> notes;
    tools::testing::forEachMeasureMember(tools::testing::firstSystemMeasure(doc, pageIndex, 0), [&](CKvMsg& m) {
        if (m.m_nKind == MsgKind::Note) notes.emplace_back(static_cast<long>(m.m_wStartTime), m.m_byDots);
    });
    return notes;
}

class SlurDotPages : public tools::testing::DrawnPageRoad<::testing::Test> {};

// Each page: a measure of four quarters with their stems up, the third in the space above the bottom line, and a
// slur from under the first head that sags below the staff and ends rising through the bottom line right of the
// third head, a little past it or further on; a measure of four quarters in the staff follows. The slur tapers
// from a fifth of a spacing in its middle to a tenth at its ends. Clean and heavy ink, printed at 0.8, 0.9 and
// 1.0 times the size.
TEST_F(SlurDotPages, ASlurCutByTheBottomLineBesideAHeadIsNoDot) {
    struct Ink {
        const char* name;
        double line;     // pixels of staff-line thickness
        double outline;  // pixels of thickening of the heads
        double stroke;   // pixels added to the slur's thickness
    };
    const Ink inks[] = {{"clean", 2, 0, 0}, {"heavy", 3, 0.6, 1}};
    const std::vector<int> groups[] = {{-1, 1, 3, 1}, {1, 2, 3, 0}, {-2, 0, 3, -1}};
    const double ends[] = {1.0, 1.5, 2.0, 2.5};  // spacings from the third head's right edge to the slur's end
    for (const Ink& ink : inks)
        for (const double size : {0.8, 0.9, 1.0})
            for (const std::vector<int>& ps : groups)
                for (const double end : ends) {
                    SCOPED_TRACE(std::string(ink.name) + " ink, size " + std::to_string(size) + ", group " +
                                 std::to_string(&ps - groups) + ", slur ending " + std::to_string(end) +
                                 " spacings past the head");
                    MusicPage page(560, kPageWidth);
                    ASSERT_TRUE(page.valid());
                    for (int k = 0; k < 5; ++k)
                        page.rect(40, kStaffTop + k * kSpacing - ink.line / 2, kPageWidth - 80, ink.line);
                    page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                    double x = 260;
                    std::vector<QRectF> heads;
                    for (const int p : ps) {
                        heads.push_back(page.glyph(kFilledHead, x, rowOf(p), MusicPage::Centre, 1, ink.outline));
                        page.rect(heads.back().right() - 2, rowOf(p) - 3.5 * kSpacing, 2, 3.5 * kSpacing);
                        x += 4 * kSpacing;
                    }
                    // The slur: a parabola from under the first head, its lowest point a spacing below the bottom
                    // line, to half a spacing above that line.
                    const double x0 = heads[0].left(), y0 = rowOf(4) + 0.5 * kSpacing;
                    const double x1 = heads[2].right() + end * kSpacing, y1 = rowOf(4) - 0.5 * kSpacing;
                    const double sag = rowOf(4) + kSpacing;
                    QPointF last(x0, y0);
                    for (int k = 1; k <= 40; ++k) {
                        const double t = k / 40.0;
                        const double y =
                            (1 - t) * (1 - t) * y0 + 2 * t * (1 - t) * (2 * sag - (y0 + y1) / 2) + t * t * y1;
                        const QPointF next(x0 + t * (x1 - x0), y);
                        const double width = kSpacing * (0.1 + 0.4 * t * (1 - t)) + ink.stroke;
                        page.line(last, next, width);
                        last = next;
                    }
                    page.rect(x, kStaffTop - ink.line / 2, 3, 4 * kSpacing + ink.line);
                    x += 2 * kSpacing;
                    for (int k = 0; k < 4; ++k, x += 4 * kSpacing) {
                        const QRectF head = page.glyph(kFilledHead, x, rowOf(1), MusicPage::Centre, 1, ink.outline);
                        page.rect(head.right() - 2, rowOf(1) - 3.5 * kSpacing, 2, 3.5 * kSpacing);
                    }
                    page.rect(x, kStaffTop - ink.line / 2, 3, 4 * kSpacing + ink.line);
                    page.rect(kPageWidth - 43, kStaffTop - ink.line / 2, 3, 4 * kSpacing + ink.line);
                    page.rescale(size);

                    std::vector<std::pair<long, int>> got;
                    const QString file =
                        QString("slur-dot-%1-%2-%3-%4.png").arg(ink.name).arg(size).arg(&ps - groups).arg(end);
                    readPage(page, file, "SLUR_DOT_PAGE_SHOTS",
                             [&](CKvDoc& doc, int last) { got = firstMeasureNotes(doc, last); });
                    const std::vector<std::pair<long, int>> want = {{0, 0}, {240, 0}, {480, 0}, {720, 0}};
                    EXPECT_EQ(got, want);
                }
}

}  // namespace
