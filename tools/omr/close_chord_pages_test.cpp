// Block chords of three and four heads stacked in thirds, printed on a small staff as songbooks print them, read
// back through the program's preparation, the recognition engine and the page-to-score builder: every head of each
// chord is a note of its chord.
#include <gtest/gtest.h>

#include <QRectF>
#include <QString>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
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
using tools::testing::PageInk;

constexpr char32_t kFilledHead = 0x1D9, kOpenHead = 0x1D8, kTrebleClef = 0x126;
constexpr int kQuarterType = 3, kHalfType = 2;  // the score's type codes
constexpr int kPageWidth = 2480;                // A4 at 300 dpi
// The heads of engraved songbooks are about 1.38 spacings wide, a tenth wider than the music font's: drawn so, the
// heads of a close chord touch as broadly as printed.
constexpr double kHeadScale = 1.1;
constexpr double kScanTurn = -1.3;  // degrees a scanned page lies turned on the glass

// The onset order, key and type code of each note of the first measure of the built page, a chord's members with
// their chord's onset and type, in order of onset and key.
std::vector<std::tuple<long, int, int>> firstMeasureChordNotes(CKvDoc& doc, int pageIndex) {
    std::vector<std::tuple<long, int, int>> notes;
    tools::testing::forEachMeasureMember(tools::testing::firstSystemMeasure(doc, pageIndex, 0), [&](CKvMsg& m) {
        const auto add = [&](CKvMsg& note) {
            notes.emplace_back(static_cast<long>(m.m_wStartTime), note.GetMidiKey(), static_cast<int>(m.m_wType));
        };
        if (m.m_nKind == MsgKind::Note) add(m);
        if (m.m_nKind == MsgKind::Chord)
            for (short c = 0; c < m.GetMsgNum(); ++c)
                if (CKvMsg* member = m.GetMsg(c)) add(*member);
    });
    std::set<long> onsets;
    for (const auto& n : notes) onsets.insert(std::get<0>(n));
    for (auto& n : notes)
        std::get<0>(n) = static_cast<long>(std::distance(onsets.begin(), onsets.find(std::get<0>(n))));
    std::sort(notes.begin(), notes.end());
    return notes;
}

class ClosePositionChordPages : public tools::testing::DrawnPageRoad<::testing::Test> {};

// Each page: a treble clef, a measure of four quarter chords (or two half-note chords) of three or four heads a
// third apart, stems up or down, with ledger lines beyond the staff where they reach them, then two measures of
// quarters. The page is printed at 0.7, 0.8 and 1.0 times the size and read at that size, clean, or turned,
// blurred and speckled as a scan. On a small staff the heads of such a chord touch their neighbours above and
// below, and a candidate in the space between two of them (their meeting) can outweigh the head beside it:
// every head is read as a note of its chord, and no head between them.
TEST_F(ClosePositionChordPages, EveryHeadOfABlockChordOnASmallStaffStays) {
    const PageInk inks[] = {{"clean", 2, 0, 2, 0, 0}, {"scan", 2, 0.3, 2, 1, 40}};
    struct Chord {
        const char* name;
        std::vector<int> positions;  // half spaces, -4 the top line
        int stem;                    // 1 up, -1 down
        bool open;                   // half notes, else quarters
    };
    const Chord chords[] = {
        {"b e' g', stem up", {7, 4, 2}, 1, false},
        {"b d' g' halves, stem up", {7, 5, 2}, 1, true},
        {"c' e' g' halves, stem up", {6, 4, 2}, 1, true},
        {"e' g' b', stem up", {4, 2, 0}, 1, false},
        {"f' a' c'', stem up", {3, 1, -1}, 1, false},
        {"c' e' g' b', stem up", {6, 4, 2, 0}, 1, false},
        {"b' d'' f'', stem down", {0, -2, -4}, -1, false},
        {"a' c'' e'', stem down", {1, -1, -3}, -1, false},
        {"g' b' d'' f'', stem down", {2, 0, -2, -4}, -1, false},
        {"d'' f'' a'', stem down", {-2, -4, -6}, -1, false},
        {"a' c'' e'' halves, stem down", {1, -1, -3}, -1, true},
    };
    for (const PageInk& ink : inks)
        for (const Chord& chord : chords)
            for (const double size : {0.7, 0.8, 1.0}) {
                SCOPED_TRACE(std::string(ink.name) + " ink, size " + std::to_string(size) + ", " + chord.name);
                // Drawn wider by the size's inverse, so that the printed page is an A4 page's width and is read
                // at the size printed (the road resamples narrower pages).
                const int width = static_cast<int>(kPageWidth / size);
                MusicPage page(480, width);
                ASSERT_TRUE(page.valid());
                tools::testing::drawInkedStaff(page, ink, width);
                const QRectF clef = page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const double measureEnd = width / 3.0;
                const double step = (measureEnd - clef.right() - 3 * kSpacing) / 4;
                std::vector<std::tuple<long, int, int>> want;
                const int beats = chord.open ? 2 : 4;
                for (int k = 0; k < beats; ++k) {
                    const double x = clef.right() + 3 * kSpacing + k * step * (4 / beats);
                    QRectF box;
                    for (const int p : chord.positions)
                        box = page.glyph(chord.open ? kOpenHead : kFilledHead, x, rowOf(p), MusicPage::Centre,
                                         kHeadScale, ink.outline);
                    for (const int p : chord.positions) {
                        for (int l = -6; l >= p; l -= 2)
                            page.rect(box.left() - 0.3 * kSpacing, rowOf(l) - ink.line / 2,
                                      box.width() + 0.6 * kSpacing, ink.line);
                        for (int l = 6; l <= p; l += 2)
                            page.rect(box.left() - 0.3 * kSpacing, rowOf(l) - ink.line / 2,
                                      box.width() + 0.6 * kSpacing, ink.line);
                        want.emplace_back(k, tools::testing::trebleKey(p), chord.open ? kHalfType : kQuarterType);
                    }
                    const auto [low, high] = std::minmax_element(chord.positions.begin(), chord.positions.end());
                    const double length = rowOf(*high) - rowOf(*low) + 3.5 * kSpacing;
                    if (chord.stem > 0)
                        page.rect(box.right() - ink.stem, rowOf(*low) - 3.5 * kSpacing, ink.stem, length);
                    else
                        page.rect(box.left(), rowOf(*low), ink.stem, length);
                }
                page.rect(measureEnd - kSpacing, kStaffTop - ink.line / 2, ink.stem + 1, 4 * kSpacing + ink.line);
                tools::testing::drawQuarterMeasures(page, ink, measureEnd + kSpacing, width);
                if (ink.blur > 0) page.rotate(kScanTurn);
                tools::testing::printInInk(page, ink, 7, size);

                std::vector<std::tuple<long, int, int>> got;
                const QString file = QString("close-chord-%1-%2-%3.png").arg(ink.name).arg(&chord - chords).arg(size);
                ASSERT_NO_FATAL_FAILURE(readPage(page, file, "CLOSE_CHORD_PAGE_SHOTS", [&](CKvDoc& doc, int last) {
                    got = firstMeasureChordNotes(doc, last);
                }));
                std::sort(want.begin(), want.end());
                EXPECT_EQ(got, want);
            }
}

}  // namespace
