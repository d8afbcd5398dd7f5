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
#include <iterator>
#include <set>
#include <string>
#include <tuple>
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
constexpr int kQuarterType = 3;   // the score's type code of a quarter note
constexpr int kEighthType = 4;    // the score's type code of an eighth note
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

// The onset, key and type code of each note of the first measure of the built page, chords' members with their
// chord's onset and type, in order of onset and key.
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
    std::sort(notes.begin(), notes.end());
    return notes;
}

// Each page: a treble clef, a measure of two half-note chords of four or five heads as chordal piano music prints
// them (heads stacked in thirds, and the two heads of a second on either side of the stem: with the stem up the
// upper one right of it, with the stem down the lower one left of it), on lines and ledger lines, then two measures
// of quarters. The open heads of such a chord touch their neighbours above, below and beside them, and in a heavier
// print the thick line through a head on a line fills its hole further. Inks from the music font's own to staff
// lines and stems thickened as a heavier house style prints them, also blurred and speckled as a scan shows them,
// at 0.8 and 0.9 times the size: every head is read as a half note of its chord.
TEST_F(HeavyLineHeadPages, EveryHeadOfAnOpenChordIsAHalfNote) {
    using tools::testing::PageInk;
    const PageInk inks[] = {{"clean", 2, 0, 2, 0, 0}, {"heavy", 4, 0.6, 5, 0, 0}, {"heavy scan", 4, 0.6, 5, 1, 40}};
    // The heads of a second are set apart by a head's width less the music font's stem: a heavier print
    // thickens the stem from there into the head on its normal side, and the stem stands out past the other.
    constexpr double kEngravedStem = 2;
    struct Chord {
        std::vector<int> positions;  // top to bottom
        int stem;                    // 1 up, -1 down
    };
    const Chord chords[] = {
        {{-7, -6, -4, -2, 0}, 1},    // a second on and over the first ledger line above, a third below it
        {{-7, -6, -4, -2, 0}, -1},   // the same with the stem down: the head on the ledger line left of it
        {{-9, -7, -5, -3, -2}, -1},  // a second at the bottom on a line, thirds up to the second ledger line
        {{-2, 0, 2, 4}, 1},          // thirds on lines
        {{-3, -1, 1, 3}, -1},        // thirds in spaces
        {{-1, 0, 2, 4}, 1},          // a second at the top on a line and in a space
        {{-4, -2, 0, 1}, -1},        // a second at the bottom in a space below a line
    };
    for (const PageInk& ink : inks)
        for (const Chord& chord : chords)
            for (const double size : {0.8, 0.9}) {
                SCOPED_TRACE(std::string(ink.name) + " ink, size " + std::to_string(size) + ", chord " +
                             std::to_string(&chord - chords));
                MusicPage page(480, kPageWidth);
                ASSERT_TRUE(page.valid());
                tools::testing::drawInkedStaff(page, ink, kPageWidth);
                const QRectF clef = page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const double measureEnd = kPageWidth / 3.0;
                const double step = (measureEnd - clef.right() - 2 * kSpacing) / 2;
                std::vector<std::tuple<long, int, int>> want;
                for (int k = 0; k < 2; ++k) {
                    const double x = clef.right() + 3 * kSpacing + k * step;
                    // From the stem's end outwards: a head a second beyond a head on the stem's normal side goes
                    // to the other side.
                    std::vector<int> order = chord.positions;
                    if (chord.stem > 0) std::reverse(order.begin(), order.end());
                    QRectF normal;  // a head on the stem's normal side; the first one drawn is
                    bool lastDisplaced = true;
                    int last = 0;
                    std::vector<QRectF> boxes;
                    for (const int p : order) {
                        const bool displaced = !lastDisplaced && std::abs(p - last) == 1;
                        const double width = normal.width();
                        const double left = !displaced       ? x
                                            : chord.stem > 0 ? x + width - kEngravedStem
                                                             : x - width + kEngravedStem;
                        const QRectF head = page.glyph(kOpenHead, left, rowOf(p), MusicPage::Centre, 1, ink.outline);
                        if (!displaced) normal = head;
                        boxes.push_back(head);
                        lastDisplaced = displaced;
                        last = p;
                    }
                    double low = 1e9, high = -1e9;
                    for (const QRectF& b : boxes) {
                        low = std::min(low, b.left());
                        high = std::max(high, b.right());
                    }
                    for (const int p : chord.positions) {
                        for (int l = -6; l >= p; l -= 2)
                            page.rect(low - 0.3 * kSpacing, rowOf(l) - ink.line / 2, high - low + 0.6 * kSpacing,
                                      ink.line);
                        for (int l = 6; l <= p; l += 2)
                            page.rect(low - 0.3 * kSpacing, rowOf(l) - ink.line / 2, high - low + 0.6 * kSpacing,
                                      ink.line);
                        want.emplace_back(k, tools::testing::trebleKey(p), kHalfType);
                    }
                    const int top = chord.positions.front(), bottom = chord.positions.back();
                    if (chord.stem > 0)
                        page.rect(normal.right() - ink.stem, rowOf(top) - 3.5 * kSpacing, ink.stem,
                                  rowOf(bottom) - rowOf(top) + 3.5 * kSpacing);
                    else
                        page.rect(normal.left(), rowOf(top), ink.stem, rowOf(bottom) - rowOf(top) + 3.5 * kSpacing);
                }
                page.rect(measureEnd - kSpacing, kStaffTop - ink.line / 2, ink.stem + 1, 4 * kSpacing + ink.line);
                tools::testing::drawQuarterMeasures(page, ink, measureEnd + kSpacing, kPageWidth);
                tools::testing::printInInk(page, ink, 7, size);

                std::vector<std::tuple<long, int, int>> got;
                const QString file = QString("heavy-open-chord-%1-%2-%3.png")
                                         .arg(QString(ink.name).replace(' ', '-'))
                                         .arg(&chord - chords)
                                         .arg(size);
                ASSERT_NO_FATAL_FAILURE(readPage(page, file, "HEAVY_LINE_PAGE_SHOTS", [&](CKvDoc& doc, int last) {
                    got = firstMeasureChordNotes(doc, last);
                }));
                // Onsets are compared by their order: the first chord's notes at the measure's start.
                std::set<long> onsets;
                for (auto& [onset, key, type] : got) onsets.insert(onset);
                for (auto& [onset, key, type] : got)
                    onset = static_cast<long>(std::distance(onsets.begin(), onsets.find(onset)));
                std::sort(want.begin(), want.end());
                EXPECT_EQ(got, want);
            }
}

// Each page: a treble clef, a measure of four quarter chords, or of eight eighth chords beamed in pairs, of two
// filled heads a third apart reaching beyond the staff, their ledger lines drawn, stems up below the middle line and
// down above it, then two measures of quarters. The two heads touch and fill the place between them with ink, where
// a lone head would stand: in a heavier print, blurred as a scan shows it, that place can match the lone templates
// better than either head. Where a beam meets a stem, the beam's end and the stem also read as a head. Inks from the
// music font's own to staff lines, stems and heads thickened, clean and blurred, at 0.8, 0.9 and 1.0 times the
// size: both heads of every chord are read, and nothing between them or at the beam.
TEST_F(HeavyLineHeadPages, BothHeadsOfAThirdBeyondTheStaffAreNotes) {
    using tools::testing::PageInk;
    const PageInk inks[] = {{"clean", 2, 0, 2, 0, 0},
                            {"heavy", 4, 0.6, 5, 0, 0},
                            {"heavy scan", 4, 0.6, 5, 1, 40},
                            {"heavier", 4.5, 1, 6, 0, 0},
                            {"heavier scan", 4.5, 1, 6, 1, 40}};
    struct Third {
        const char* name;
        int upper, lower;  // staff positions, upper above lower
        bool beamed;       // eighths beamed in pairs, else quarters
    };
    const Third thirds[] = {
        {"bottom line and first ledger line below", 4, 6, false},
        {"top line and first ledger line above", -6, -4, false},
        {"first and second ledger lines above", -8, -6, false},
        {"first and second ledger lines below", 6, 8, false},
        {"space below the staff and below the first ledger line", 5, 7, false},
        {"top space and the space above the staff", -5, -3, false},
        {"bottom line and first ledger line below, beamed", 4, 6, true},
        {"first and second ledger lines below, beamed", 6, 8, true},
        {"first and second ledger lines above, beamed", -8, -6, true},
    };
    for (const PageInk& ink : inks)
        for (const Third& third : thirds)
            for (const double size : {0.8, 0.9, 1.0}) {
                SCOPED_TRACE(std::string(ink.name) + " ink, size " + std::to_string(size) + ", " + third.name);
                MusicPage page(560, kPageWidth);
                ASSERT_TRUE(page.valid());
                tools::testing::drawInkedStaff(page, ink, kPageWidth);
                const QRectF clef = page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const double measureEnd = kPageWidth / 2.0;
                const int count = third.beamed ? 8 : 4;
                const double step = (measureEnd - clef.right() - 2 * kSpacing) / count;
                const bool stemUp = third.upper + third.lower > 0;
                std::vector<std::tuple<long, int, int>> want;
                double pairStart = 0;  // the left edge of the stem of the first chord of a beamed pair
                for (int k = 0; k < count; ++k) {
                    const double x = clef.right() + 2 * kSpacing + k * step;
                    QRectF head;
                    for (const int p : {third.upper, third.lower}) {
                        head = page.glyph(kFilledHead, x, rowOf(p), MusicPage::Centre, 1, ink.outline);
                        want.emplace_back(k, tools::testing::trebleKey(p), third.beamed ? kEighthType : kQuarterType);
                    }
                    for (int l = 6; l <= third.lower; l += 2)
                        page.rect(head.left() - 0.3 * kSpacing, rowOf(l) - ink.line / 2, head.width() + 0.6 * kSpacing,
                                  ink.line);
                    for (int l = -6; l >= third.upper; l -= 2)
                        page.rect(head.left() - 0.3 * kSpacing, rowOf(l) - ink.line / 2, head.width() + 0.6 * kSpacing,
                                  ink.line);
                    if (stemUp)
                        page.rect(head.right() - ink.stem, rowOf(third.upper) - 3.5 * kSpacing, ink.stem,
                                  rowOf(third.lower) - rowOf(third.upper) + 3.5 * kSpacing);
                    else
                        page.rect(head.left(), rowOf(third.upper), ink.stem,
                                  rowOf(third.lower) - rowOf(third.upper) + 3.5 * kSpacing);
                    const double stemLeft = stemUp ? head.right() - ink.stem : head.left();
                    if (third.beamed && k % 2 == 0) pairStart = stemLeft;
                    if (third.beamed && k % 2 == 1)
                        page.rect(pairStart,
                                  stemUp ? rowOf(third.upper) - 3.5 * kSpacing : rowOf(third.lower) + 3.0 * kSpacing,
                                  stemLeft + ink.stem - pairStart, 0.5 * kSpacing);
                }
                page.rect(measureEnd - kSpacing, kStaffTop - ink.line / 2, ink.stem + 1, 4 * kSpacing + ink.line);
                tools::testing::drawQuarterMeasures(page, ink, measureEnd + kSpacing, kPageWidth);
                tools::testing::printInInk(page, ink, 7, size);

                std::vector<std::tuple<long, int, int>> got;
                const QString file = QString("heavy-third-%1-%2-%3.png")
                                         .arg(QString(ink.name).replace(' ', '-'))
                                         .arg(&third - thirds)
                                         .arg(size);
                ASSERT_NO_FATAL_FAILURE(readPage(page, file, "HEAVY_LINE_PAGE_SHOTS", [&](CKvDoc& doc, int last) {
                    got = firstMeasureChordNotes(doc, last);
                }));
                // Onsets are compared by their order.
                std::set<long> onsets;
                for (auto& [onset, key, type] : got) onsets.insert(onset);
                for (auto& [onset, key, type] : got)
                    onset = static_cast<long>(std::distance(onsets.begin(), onsets.find(onset)));
                std::sort(want.begin(), want.end());
                EXPECT_EQ(got, want);
            }
}

}  // namespace
