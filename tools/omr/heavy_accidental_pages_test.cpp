// Accidentals before quarter notes in a heavier print, read as a scan shows them. In heavy ink the white inside a
// natural fills up, and the staff line through it stays beside its uprights as two stubs, so that the sign fits
// the sharp's template better than the natural's; its uprights tell them apart (a natural's left one stops at its
// lower bar, its right one starts at its upper bar, while a sharp's both run past both bars). Pages drawn in the
// music font are read through the program's preparation, the recognition engine and the page-to-score builder:
// every note of the first measure sounds as its sign says. A chord's accidentals stand in columns before its
// heads, and two signs far enough apart share a column, one over the other, their uprights in one line: each
// still belongs to its own head. Flats struck by both hands at once stand at the same x in both staves, and are
// still no key.
#include <gtest/gtest.h>

#include <QRectF>
#include <QString>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "recognition/tests/music_page.h"
#include "tools/omr/drawn_page_road.h"
#include "tools/omr/inked_page.h"

namespace {

using namespace partivona;
using recognition::testing::kSpacing;
using recognition::testing::MusicPage;
using recognition::testing::rowIn;
using recognition::testing::rowOf;

constexpr char32_t kTrebleClef = 0x126, kFilledHead = 0x1D9;
constexpr char32_t kSharp = 0x1A9, kFlat = 0x1AA, kNatural = 0x1AB;
constexpr int kPageWidth = 2480;  // A4 at 300 dpi

// The MIDI keys of the notes of the first measure, in order (a chord's as it holds them).
std::vector<int> firstMeasureKeys(CKvDoc& doc, int pageIndex) {
    std::vector<int> keys;
    tools::testing::forEachMeasureMember(tools::testing::firstSystemMeasure(doc, pageIndex, 0), [&](CKvMsg& m) {
        if (m.m_nKind == MsgKind::Note) keys.push_back(m.GetMidiKey());
        if (m.m_nKind == MsgKind::Chord)
            for (short i = 0; i < m.GetMsgNum(); ++i)
                if (CKvMsg* n = m.GetMsg(i); n && n->m_nKind == MsgKind::Note) keys.push_back(n->GetMidiKey());
    });
    return keys;
}

class HeavyAccidentalPages : public tools::testing::DrawnPageRoad<::testing::Test> {};

// A staff opened by a treble clef, then a measure of four quarters, each after a sign, and a measure of four
// plain quarters. The signs alternate natural and sharp or stand all naturals, their notes on lines and in
// spaces. Inks from the music font's own to staff lines, stems and signs thickened as a heavier house style
// prints them, blurred and speckled as a scan shows them, at 0.9 and 1.0 times the size.
TEST_F(HeavyAccidentalPages, ANaturalInHeavyInkIsNoSharp) {
    using tools::testing::PageInk;
    struct Case {
        const char* name;
        std::vector<int> positions;  // staff positions of the four notes (half spaces, -4 the top line)
        std::vector<char32_t> signs;
    };
    const PageInk inks[] = {{"clean", 2, 0, 2, 0, 0}, {"heavy", 4, 1.2, 4, 0, 0}, {"heavy scan", 4, 1.8, 4, 1, 40}};
    const Case cases[] = {
        {"naturals on lines", {-2, 0, 2, 4}, {kNatural, kNatural, kNatural, kNatural}},
        {"naturals in spaces", {-3, -1, 1, 3}, {kNatural, kNatural, kNatural, kNatural}},
        {"naturals and sharps", {-1, 0, 1, 2}, {kNatural, kSharp, kNatural, kSharp}},
    };
    for (const PageInk& ink : inks)
        for (const Case& c : cases)
            for (const double size : {0.9, 1.0}) {
                SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                MusicPage page(400, kPageWidth);
                ASSERT_TRUE(page.valid());
                tools::testing::drawInkedStaff(page, ink, kPageWidth);
                const QRectF clef = page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const double measureEnd = kPageWidth / 2.0;
                const double step = (measureEnd - clef.right() - 2 * kSpacing) / 4;
                std::vector<int> want;
                for (std::size_t k = 0; k < c.positions.size(); ++k) {
                    const int position = c.positions[k];
                    const double x = clef.right() + 2 * kSpacing + static_cast<double>(k) * step;
                    page.glyph(c.signs[k], x, rowOf(position), MusicPage::Centre, 1, ink.outline);
                    const QRectF head =
                        page.glyph(kFilledHead, x + 1.6 * kSpacing, rowOf(position), MusicPage::Centre, 1, ink.outline);
                    if (position < 0)
                        page.rect(head.left(), rowOf(position), ink.stem, 3.5 * kSpacing);
                    else
                        page.rect(head.right() - ink.stem, rowOf(position) - 3.5 * kSpacing, ink.stem, 3.5 * kSpacing);
                    want.push_back(tools::testing::trebleKey(position) + (c.signs[k] == kSharp ? 1 : 0));
                }
                page.rect(measureEnd - kSpacing, recognition::testing::kStaffTop - ink.line / 2, ink.stem + 1,
                          4 * kSpacing + ink.line);
                tools::testing::drawQuarterMeasures(page, ink, measureEnd + kSpacing, kPageWidth);
                tools::testing::printInInk(page, ink, 5, size);

                std::vector<int> got;
                const QString file = QString("heavy-accidental-%1-%2-%3.png")
                                         .arg(static_cast<int>(&c - cases))
                                         .arg(QString(ink.name).replace(' ', '-'))
                                         .arg(size);
                ASSERT_NO_FATAL_FAILURE(readPage(page, file, "HEAVY_ACCIDENTAL_SHOTS",
                                                 [&](CKvDoc& doc, int last) { got = firstMeasureKeys(doc, last); }));
                EXPECT_EQ(got, want);
            }
}

// A staff opened by a treble clef, then a measure of four quarters on E5 but the second a chord, and two
// measures of four plain quarters. The chord's signs stand in two columns before its heads, as engravers stack
// them: signs an octave or more apart share the column next to the heads, one over the other, and a sign
// between them stands in the column further left. Inks from the music font's own to the heavier house style's,
// clean and as a scan shows it, at 0.8 to 1.2 times the size.
TEST_F(HeavyAccidentalPages, SignsStackedInAChordsColumnEachKeepTheirHead) {
    using tools::testing::PageInk;
    struct Sign {
        int position;  // staff position of its head (half spaces, -4 the top line)
        char32_t sign;
        int column;  // 0 next to the heads, 1 left of that
    };
    struct Case {
        const char* name;
        std::vector<int> positions;  // the chord's heads, no two a second apart
        std::vector<Sign> signs;
    };
    const PageInk inks[] = {{"clean", 2, 0, 2, 0, 0},
                            {"clean scan", 2, 0, 2, 1, 40},
                            {"heavy", 4, 0.6, 5, 0, 0},
                            {"heavy scan", 4, 0.6, 5, 1, 40},
                            {"heavier", 4, 1.2, 4, 0, 0}};
    const Case cases[] = {
        {"flats an octave apart", {4, 2, -3}, {{4, kFlat, 0}, {-3, kFlat, 0}}},
        {"flats a seventh apart", {3, 1, -2, -4}, {{3, kFlat, 0}, {-4, kFlat, 0}}},
        {"naturals an octave apart, one between",
         {5, 3, 1, -2},
         {{5, kNatural, 0}, {3, kNatural, 1}, {-2, kNatural, 0}}},
        {"flats in three columns", {4, 1, -2, -5}, {{4, kFlat, 0}, {1, kFlat, 2}, {-2, kFlat, 1}, {-5, kFlat, 0}}},
    };
    constexpr int kFiller = -3;  // the plain quarters' E5 (altered after the chord by its sign on E5)
    for (const PageInk& ink : inks)
        for (const Case& c : cases)
            for (const double size : {0.8, 0.9, 1.0, 1.1, 1.2}) {
                SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                MusicPage page(400, kPageWidth);
                ASSERT_TRUE(page.valid());
                tools::testing::drawInkedStaff(page, ink, kPageWidth);
                const QRectF clef = page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const double measureEnd = kPageWidth / 2.0;
                const double step = (measureEnd - clef.right() - 2 * kSpacing) / 4;
                const double chordLeft = clef.right() + 2 * kSpacing + step;
                std::vector<int> want;
                double headLeft = 0, headRight = 0;
                for (const int position : c.positions) {
                    const QRectF head =
                        page.glyph(kFilledHead, chordLeft, rowOf(position), MusicPage::Centre, 1, ink.outline);
                    headLeft = head.left(), headRight = head.right();
                    int key = tools::testing::trebleKey(position);
                    for (const Sign& s : c.signs)
                        if (s.position == position) key += s.sign == kSharp ? 1 : s.sign == kFlat ? -1 : 0;
                    want.push_back(key);
                }
                const auto [low, high] = std::minmax_element(c.positions.begin(), c.positions.end());
                page.rect(headRight - ink.stem, rowOf(*low) - 3.5 * kSpacing, ink.stem,
                          rowOf(*high) - rowOf(*low) + 3.5 * kSpacing);
                const double columnWidth = page.glyph(kNatural, 0, -1000).width() + 0.05 * kSpacing;
                for (const Sign& s : c.signs) {
                    const double width = page.glyph(s.sign, 0, -1000).width();
                    const double right = headLeft - 0.2 * kSpacing - s.column * columnWidth;
                    page.glyph(s.sign, right - width, rowOf(s.position), MusicPage::Origin, 1, ink.outline);
                }
                int altered = tools::testing::trebleKey(kFiller);
                for (const Sign& s : c.signs)
                    if (s.position == kFiller) altered += s.sign == kSharp ? 1 : s.sign == kFlat ? -1 : 0;
                for (const int k : {-1, 1, 2}) {
                    const QRectF head = page.glyph(kFilledHead, chordLeft + k * step, rowOf(kFiller), MusicPage::Centre,
                                                   1, ink.outline);
                    page.rect(head.left(), rowOf(kFiller), ink.stem, 3.5 * kSpacing);
                    want.push_back(k < 0 ? tools::testing::trebleKey(kFiller) : altered);
                }
                page.rect(measureEnd - kSpacing, recognition::testing::kStaffTop - ink.line / 2, ink.stem + 1,
                          4 * kSpacing + ink.line);
                tools::testing::drawQuarterMeasures(page, ink, measureEnd + kSpacing, kPageWidth);
                tools::testing::printInInk(page, ink, 5, size);

                std::vector<int> got;
                const QString file = QString("stacked-signs-%1-%2-%3.png")
                                         .arg(static_cast<int>(&c - cases))
                                         .arg(QString(ink.name).replace(' ', '-'))
                                         .arg(size);
                ASSERT_NO_FATAL_FAILURE(readPage(page, file, "HEAVY_ACCIDENTAL_SHOTS",
                                                 [&](CKvDoc& doc, int last) { got = firstMeasureKeys(doc, last); }));
                std::sort(got.begin(), got.end());
                std::sort(want.begin(), want.end());
                EXPECT_EQ(got, want);
            }
}

// Two treble staves joined in one system, each with two measures of four quarters. Both hands strike the same
// chord or note on the second quarter, its flats right against the heads, so each staff's flats stand at the
// same x as the other's, as a key change through both staves would; the other quarters repeat the chord's first
// note, so that a key read from the flats would alter the second measure. Inks from the music font's own to the
// heavier house style's, at 0.9 and 1.0 times the size.
TEST_F(HeavyAccidentalPages, FlatsStruckInBothHandsAtOnceAreNoKey) {
    using tools::testing::PageInk;
    struct Case {
        const char* name;
        std::vector<int> positions;  // of the upper staff's chord, the first the other quarters'; the lower's the same
        std::vector<std::pair<int, int>> flats;  // staff position and column (0 next to the heads, 1 left of that)
    };
    const PageInk inks[] = {{"clean", 2, 0, 2, 0, 0},
                            {"clean scan", 2, 0, 2, 1, 40},
                            {"heavy", 4, 0.6, 5, 0, 0},
                            {"heavier", 4, 1.2, 4, 0, 0}};
    const Case cases[] = {
        {"B-flats, where a key's first flat stands", {0}, {{0, 0}}},
        {"the flat of a chord's top note", {-3, 1}, {{-3, 0}}},
        {"F-flats a seventh apart", {-4, -2, 1, 3}, {{-4, 0}, {3, 0}}},
    };
    constexpr double kSecondStaff = recognition::testing::kStaffTop + 330;
    for (const PageInk& ink : inks)
        for (const Case& c : cases)
            for (const double size : {0.9, 1.0}) {
                SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                MusicPage page(static_cast<int>(kSecondStaff + 330), kPageWidth);
                ASSERT_TRUE(page.valid());
                std::vector<std::vector<int>> want(2);
                const double first = 60 + 6 * kSpacing, measureEnd = kPageWidth / 2.0;
                const double step = (measureEnd - first - 2 * kSpacing) / 4;
                for (int staff = 0; staff < 2; ++staff) {
                    const double top = staff == 0 ? recognition::testing::kStaffTop : kSecondStaff;
                    for (int k = 0; k < 5; ++k)
                        page.rect(40, top + k * kSpacing - ink.line / 2, kPageWidth - 80, ink.line);
                    page.glyph(kTrebleClef, 60, rowIn(top, 0), MusicPage::Centre, 1, ink.outline);
                    for (int k = 0; k < 8; ++k) {
                        const double x = k < 4 ? first + k * step : measureEnd + 2 * kSpacing + (k - 4) * step;
                        const int main = c.positions.front();
                        double headLeft = 0, headRight = 0;
                        for (const int position : c.positions) {
                            if (k != 1 && position != main) continue;
                            const QRectF head =
                                page.glyph(kFilledHead, x, rowIn(top, position), MusicPage::Centre, 1, ink.outline);
                            headLeft = head.left(), headRight = head.right();
                            bool flat = false;
                            for (const auto& f : c.flats) flat = flat || (k == 1 && f.first == position);
                            bool mainFlat = false;
                            for (const auto& f : c.flats) mainFlat = mainFlat || f.first == main;
                            const bool carried = k > 1 && k < 4 && mainFlat;
                            want[static_cast<std::size_t>(staff)].push_back(tools::testing::trebleKey(position) -
                                                                            (flat || carried ? 1 : 0));
                        }
                        if (k == 1) {
                            const double columnWidth = page.glyph(kNatural, 0, -1000).width() + 0.05 * kSpacing;
                            const double width = page.glyph(kFlat, 0, -1000).width();
                            for (const auto& [position, column] : c.flats)
                                page.glyph(kFlat, headLeft - 0.2 * kSpacing - column * columnWidth - width,
                                           rowIn(top, position), MusicPage::Origin, 1, ink.outline);
                        }
                        const auto [low, high] = std::minmax_element(c.positions.begin(), c.positions.end());
                        const int lowest = k == 1 ? *high : main;
                        const int highest = k == 1 ? *low : main;
                        page.rect(headRight - ink.stem, rowIn(top, highest) - 3.5 * kSpacing, ink.stem,
                                  rowIn(top, lowest) - rowIn(top, highest) + 3.5 * kSpacing);
                    }
                }
                // The system's opening line and its bar lines run through both staves.
                const double systemTop = recognition::testing::kStaffTop - ink.line / 2;
                const double systemHeight = kSecondStaff + 4 * kSpacing + ink.line - systemTop;
                for (const double x : {40.0, measureEnd, kPageWidth - 43.0})
                    page.rect(x, systemTop, ink.stem + 1, systemHeight);
                tools::testing::printInInk(page, ink, 5, size);

                std::vector<std::vector<int>> got(2);
                const QString file = QString("both-hands-flats-%1-%2-%3.png")
                                         .arg(static_cast<int>(&c - cases))
                                         .arg(QString(ink.name).replace(' ', '-'))
                                         .arg(size);
                ASSERT_NO_FATAL_FAILURE(readPage(page, file, "HEAVY_ACCIDENTAL_SHOTS", [&](CKvDoc& doc, int last) {
                    tools::testing::forEachSystemMeasure(
                        doc, last, [&](short system, short staff, int measure, CKvMeas& meas) {
                            if (system != 0 || staff > 1 || measure > 1) return;
                            tools::testing::forEachMeasureMember(&meas, [&](CKvMsg& m) {
                                auto& keys = got[static_cast<std::size_t>(staff)];
                                if (m.m_nKind == MsgKind::Note) keys.push_back(m.GetMidiKey());
                                if (m.m_nKind == MsgKind::Chord)
                                    for (short i = 0; i < m.GetMsgNum(); ++i)
                                        if (CKvMsg* n = m.GetMsg(i); n && n->m_nKind == MsgKind::Note)
                                            keys.push_back(n->GetMidiKey());
                            });
                        });
                }));
                for (auto* keys : {&got, &want})
                    for (auto& staff : *keys) std::sort(staff.begin(), staff.end());
                EXPECT_EQ(got, want);
            }
}

}  // namespace
