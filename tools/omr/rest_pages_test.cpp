// A rest at the start of a measure, close after the bar line and close before a group of beamed eighths, as
// songs and lead sheets print it. Pages drawn in the music font are read through the program's preparation,
// the recognition engine and the page-to-score builder: the rest is kept at the measure's start and the notes
// after it keep their onsets. Also rests of several bars, and the rests of two voices resting together.
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <tuple>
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
using recognition::testing::kStaffTop;
using recognition::testing::MusicPage;
using recognition::testing::rowOf;

constexpr char32_t kFilledHead = 0x1D9, kOpenHead = 0x1D8, kTrebleClef = 0x126, kQuarterRest = 0x1B6,
                   kEighthRest = 0x1B7;
constexpr char32_t kBreveRest = 0x1B3, kWholeRest = 0x1B4, kSixteenthRest = 0x1B8;
constexpr int kPageWidth = 2480;     // A4 at 300 dpi
constexpr long kQuarterTicks = 240;  // of the built score
constexpr int kWhole = 1, kHalf = 2, kQuarter = 3, kEighth = 4, kSixteenth = 5;

// One built element: its key (0 for a rest), value (the score's type code: 3 quarter, 4 eighth), whether it is
// a rest, and its onset in the measure in ticks.
struct Built {
    int key, type;
    bool rest;
    long onset;
    bool operator==(const Built&) const = default;
};

void PrintTo(const Built& b, std::ostream* os) {
    *os << "{" << (b.rest ? "rest" : std::to_string(b.key)) << ", type " << b.type << ", at " << b.onset << "}";
}

struct Ink {
    const char* name;
    double outline;  // pixels of thickening of the glyphs
    int stroke;      // pixels of stems, beams and bar lines beyond the clean ones
};

// A filled head with its stem up from the right edge or down from the left edge to `end`; returns the stem's
// column.
double drawNote(MusicPage& page, double x, int position, bool up, double end, const Ink& ink) {
    const QRectF head = page.glyph(kFilledHead, x, rowOf(position), MusicPage::Centre, 1, ink.outline);
    const double width = 2 + ink.stroke;
    const double stem = up ? head.right() - width : head.left();
    const double row = rowOf(position);
    page.rect(stem, std::min(row, end), width, std::abs(end - row));
    return stem;
}

// A measure of four quarters on the middle line from x, closed by a bar line; returns the column after the bar.
double drawFourQuarters(MusicPage& page, double x, const Ink& ink) {
    for (int k = 0; k < 4; ++k, x += 4 * kSpacing) drawNote(page, x, 0, true, rowOf(0) - 3.5 * kSpacing, ink);
    const double barWidth = 3 + ink.stroke;
    page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
    return x + barWidth;
}

// The notes and rests of the second measure of the built page, in the order of their onsets.
std::vector<Built> secondMeasure(CKvDoc& doc, int pageIndex) {
    std::vector<Built> out;
    CKvMeas* meas = tools::testing::firstSystemMeasure(doc, pageIndex, 1);
    auto visit = [&](CKvMsg& m) {
        if (m.m_nKind == MsgKind::Note)
            out.push_back({m.GetMidiKey(), static_cast<int>(m.m_wType), false, static_cast<long>(m.m_wStartTime)});
        if (m.m_nKind == MsgKind::Rest)
            out.push_back({0, static_cast<int>(m.m_wType), true, static_cast<long>(m.m_wStartTime)});
    };
    tools::testing::forEachMeasureMember(meas, visit);
    std::stable_sort(out.begin(), out.end(), [](const Built& a, const Built& b) {
        return std::tuple(a.onset, !a.rest) < std::tuple(b.onset, !b.rest);
    });
    return out;
}

class RestPages : public tools::testing::DrawnPageRoad<::testing::Test> {};

// Each page: a measure of four quarters, then a measure opening with a rest two thirds of a space after the bar
// line and a beamed group of eighths whose first head stands half a space clear of the rest, then quarters
// to fill four beats, their stems as the group's. An eighth rest before three eighths, and a quarter rest before two;
// stems up under the rest and down over it. Clean and thick ink, printed at 0.8, 0.9, 1.0 and 1.2 times the size.
TEST_F(RestPages, ARestRightAfterTheBarLineBeforeBeamedEighthsKeepsItsPlace) {
    struct Case {
        const char* name;
        bool eighthRest;
        std::vector<int> beamed;  // staff positions of the beamed eighths
        bool up;
    };
    const Case cases[] = {
        {"eighth rest before three eighths, stems up", true, {2, 3, 4}, true},
        {"eighth rest before three eighths, stems down", true, {-2, -3, -4}, false},
        {"eighth rest before three eighths from the middle line, stems up", true, {0, 1, 2}, true},
        {"quarter rest before two eighths, stems up", false, {2, 3}, true},
        {"quarter rest before two eighths, stems down", false, {-2, -1}, false},
    };
    const Ink inks[] = {{"clean", 0, 0}, {"thick", 1.2, 1}};
    for (const Ink& ink : inks)
        for (const double size : {0.8, 0.9, 1.0, 1.2})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                MusicPage page(420, kPageWidth);
                ASSERT_TRUE(page.valid());
                page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const double barWidth = 3 + ink.stroke;
                double x = 260;
                for (int k = 0; k < 4; ++k, x += 4 * kSpacing)
                    drawNote(page, x, 0, true, rowOf(0) - 3.5 * kSpacing, ink);
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                x += barWidth + 0.65 * kSpacing;

                std::vector<Built> want;
                const QRectF rest = page.glyph(c.eighthRest ? kEighthRest : kQuarterRest, x, rowOf(0),
                                               MusicPage::Origin, 1, ink.outline);
                want.push_back({0, c.eighthRest ? kEighth : kQuarter, true, 0});
                long onset = c.eighthRest ? kQuarterTicks / 2 : kQuarterTicks;
                x = rest.right() + 0.4 * kSpacing;
                int outer = c.beamed.front();
                for (const int p : c.beamed) outer = c.up ? std::min(outer, p) : std::max(outer, p);
                const double end = c.up ? rowOf(outer) - 3.5 * kSpacing : rowOf(outer) + 3.5 * kSpacing;
                double first = 0, last = 0;
                for (std::size_t k = 0; k < c.beamed.size(); ++k, x += 3 * kSpacing) {
                    const double stem = drawNote(page, x, c.beamed[k], c.up, end, ink);
                    (k == 0 ? first : last) = stem;
                    want.push_back({tools::testing::trebleKey(c.beamed[k]), kEighth, false, onset});
                    onset += kQuarterTicks / 2;
                }
                const double thick = 0.5 * kSpacing + ink.stroke;
                page.rect(first, c.up ? end : end - thick, last - first + 2 + ink.stroke, thick);
                x += kSpacing;
                for (; onset < 4 * kQuarterTicks; onset += kQuarterTicks, x += 4 * kSpacing) {
                    drawNote(page, x, 0, c.up, rowOf(0) + (c.up ? -3.5 : 3.5) * kSpacing, ink);
                    want.push_back({tools::testing::trebleKey(0), kQuarter, false, onset});
                }
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rect(kPageWidth - 43, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rescale(size);

                std::vector<Built> got;
                const QString file = QString("rest-%1-%2-%3.png").arg(&c - cases).arg(ink.name).arg(size);
                readPage(page, file, "REST_PAGE_SHOTS", [&](CKvDoc& doc, int last) { got = secondMeasure(doc, last); });
                EXPECT_EQ(got, want);
            }
}

// The count of bars a multi-measure rest of the second measure stands for, 0 when it holds none.
int restBarsOfSecondMeasure(CKvDoc& doc, int pageIndex) {
    CKvMeas* meas = tools::testing::firstSystemMeasure(doc, pageIndex, 1);
    return meas ? meas->IsRestCompMeas(nullptr) : 0;
}

// Each page: a measure of four quarters, a measure of rest for several bars as parts print it, the count of
// bars over the staff and church rests under it (a breve rest for two bars, a whole rest for one), and another
// measure of four quarters. The rests are one rest of the measure that keeps its count of bars. A whole rest
// alone, with no count, stays the measure's rest as it was. Clean and thick ink, printed at 0.8, 0.9, 1.0 and
// 1.2 times the size.
TEST_F(RestPages, ChurchRestsOfSeveralBarsAreOneRestOfTheWholeMeasure) {
    struct Case {
        const char* name;
        int bars;                     // the count printed over the staff, 0 for none
        std::vector<char32_t> rests;  // left to right
    };
    const Case cases[] = {
        {"two bars: a breve rest", 2, {kBreveRest}},
        {"three bars: a breve rest and a whole rest", 3, {kBreveRest, kWholeRest}},
        {"four bars: two breve rests", 4, {kBreveRest, kBreveRest}},
        {"one bar: a whole rest", 0, {kWholeRest}},
    };
    const Ink inks[] = {{"clean", 0, 0}, {"thick", 1.2, 1}};
    for (const Ink& ink : inks)
        for (const double size : {0.8, 0.9, 1.0, 1.2})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                MusicPage page(420, kPageWidth);
                ASSERT_TRUE(page.valid());
                page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const double barWidth = 3 + ink.stroke;
                double x = drawFourQuarters(page, 260, ink);
                // The rests in the middle of a measure of 16 spaces, a space apart; the count over them.
                const double width = 16 * kSpacing;
                std::vector<QRectF> boxes;
                double left = x + width / 2 - static_cast<double>(c.rests.size()) * kSpacing;
                for (const char32_t glyph : c.rests) {
                    // A whole rest hangs from the second line; a breve rest stands on the middle line.
                    const double origin = glyph == kWholeRest ? rowOf(0) - kSpacing / 2 : rowOf(0);
                    boxes.push_back(page.glyph(glyph, left, origin, MusicPage::Origin, 1, ink.outline));
                    left = boxes.back().right() + kSpacing;
                }
                if (c.bars > 0) {
                    const double centre = (boxes.front().left() + boxes.back().right()) / 2;
                    page.glyph(static_cast<char32_t>('0' + c.bars), centre - kSpacing / 2, kStaffTop - 3.5 * kSpacing,
                               MusicPage::Top, 1, ink.outline);
                }
                x += width;
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                drawFourQuarters(page, x + barWidth + 2 * kSpacing, ink);
                page.rect(kPageWidth - 43, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rescale(size);

                std::vector<Built> got;
                bool whole = false;
                int bars = 0;
                const QString file = QString("church-%1-%2-%3.png").arg(&c - cases).arg(ink.name).arg(size);
                readPage(page, file, "REST_PAGE_SHOTS", [&](CKvDoc& doc, int last) {
                    got = secondMeasure(doc, last);
                    bars = restBarsOfSecondMeasure(doc, last);
                    CKvMeas* meas = tools::testing::firstSystemMeasure(doc, last, 1);
                    for (short i = 0; meas && i < meas->GetMsgNum(); ++i)
                        if (const CKvMsg* m = meas->GetMsg(i); m && m->m_nKind == MsgKind::Rest)
                            whole = tools::IsWholeMeasureRest(*meas, *m);
                });
                if (c.bars >= 2) {
                    EXPECT_EQ(got, std::vector<Built>{});
                    EXPECT_EQ(bars, c.bars);
                } else {
                    EXPECT_EQ(got, (std::vector<Built>{{0, kWhole, true, 0}}));
                    EXPECT_TRUE(whole);
                    EXPECT_EQ(bars, 0);
                }
            }
}

// Each page: a measure of four quarters, a measure of rest for several bars printed as a thick bar on the middle
// line across the measure, with or without short strokes at its ends and the count of bars over the staff, and
// another measure of four quarters. The bar is one rest of its count of bars; without a count it is one rest of
// the whole measure. A whole rest and a thick beam on the middle line over four eighths are no such bar. Clean
// and thick ink, printed at 0.8, 0.9, 1.0 and 1.2 times the size.
TEST_F(RestPages, AThickBarAcrossTheMeasureIsOneRestOfItsBars) {
    enum class Shape { Bar, WholeRest, Beam };
    struct Case {
        const char* name;
        Shape shape;
        double length;  // of the bar, in spaces
        bool ends;      // the strokes at the bar's ends
        int bars;       // the count printed over the staff, 0 for none
    };
    const Case cases[] = {
        {"twelve bars, a long bar", Shape::Bar, 12, true, 12},
        {"four bars, a short bar", Shape::Bar, 6, true, 4},
        {"twenty-seven bars, a bar without end strokes", Shape::Bar, 10, false, 27},
        {"a bar with no count", Shape::Bar, 9, true, 0},
        {"a whole rest", Shape::WholeRest, 0, false, 0},
        {"a thick beam on the middle line", Shape::Beam, 0, false, 0},
    };
    const Ink inks[] = {{"clean", 0, 0}, {"thick", 1.2, 1}};
    for (const Ink& ink : inks)
        for (const double size : {0.8, 0.9, 1.0, 1.2})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                MusicPage page(420, kPageWidth);
                ASSERT_TRUE(page.valid());
                page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const double barWidth = 3 + ink.stroke;
                double x = drawFourQuarters(page, 260, ink);
                const double width = 20 * kSpacing;
                std::vector<Built> want;
                int wantBars = 0;
                if (c.shape == Shape::Bar) {
                    const double left = x + (width - c.length * kSpacing) / 2, right = left + c.length * kSpacing;
                    const double thick = 0.8 * kSpacing + ink.stroke;
                    page.rect(left, rowOf(0) - thick / 2, right - left, thick);
                    if (c.ends)
                        for (const double end : {left, right - 2 - ink.stroke})
                            page.rect(end, rowOf(-2), 2 + ink.stroke, 2 * kSpacing);
                    if (c.bars > 0) {
                        // The digits side by side, centred over the bar.
                        const std::string digits = std::to_string(c.bars);
                        const double digitWidth = 1.1 * kSpacing;
                        double at = (left + right) / 2 - digitWidth * static_cast<double>(digits.size()) / 2;
                        for (const char d : digits)
                            at = page.glyph(static_cast<char32_t>(d), at, kStaffTop - 3.5 * kSpacing, MusicPage::Top, 1,
                                            ink.outline)
                                     .right() +
                                 0.1 * kSpacing;
                    }
                    if (c.bars >= 2) {
                        wantBars = c.bars;
                    } else {
                        want.push_back({0, kWhole, true, 0});
                    }
                } else if (c.shape == Shape::WholeRest) {
                    page.glyph(kWholeRest, x + width / 2 - kSpacing / 2, rowOf(0) - kSpacing / 2, MusicPage::Origin, 1,
                               ink.outline);
                    want.push_back({0, kWhole, true, 0});
                } else {
                    // Four eighths under the middle line, their stems up to a flat beam centred on it.
                    const double thick = 0.5 * kSpacing + ink.stroke;
                    const double end = rowOf(0) - thick / 2;
                    double first = 0, last = 0, at = x + 1.5 * kSpacing;
                    for (int k = 0; k < 4; ++k, at += 2.5 * kSpacing) {
                        (k == 0 ? first : last) = drawNote(page, at, 5, true, end, ink);
                        want.push_back({tools::testing::trebleKey(5), kEighth, false, k * kQuarterTicks / 2});
                    }
                    page.rect(first, end, last - first + 2 + ink.stroke, thick);
                    for (int k = 0; k < 2; ++k, at += 3.5 * kSpacing) {
                        drawNote(page, at, 0, true, rowOf(0) - 3.5 * kSpacing, ink);
                        want.push_back({tools::testing::trebleKey(0), kQuarter, false, (2 + k) * kQuarterTicks});
                    }
                }
                x += width;
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                drawFourQuarters(page, x + barWidth + 2 * kSpacing, ink);
                page.rect(kPageWidth - 43, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rescale(size);

                std::vector<Built> got;
                int bars = 0;
                bool whole = want.size() == 1 && want.front().rest;
                const QString file = QString("bar-%1-%2-%3.png").arg(&c - cases).arg(ink.name).arg(size);
                readPage(page, file, "REST_PAGE_SHOTS", [&](CKvDoc& doc, int last) {
                    got = secondMeasure(doc, last);
                    bars = restBarsOfSecondMeasure(doc, last);
                    CKvMeas* meas = tools::testing::firstSystemMeasure(doc, last, 1);
                    if (!whole || meas == nullptr) return;
                    whole = false;
                    for (short i = 0; meas && i < meas->GetMsgNum(); ++i)
                        if (const CKvMsg* m = meas->GetMsg(i); m && m->m_nKind == MsgKind::Rest)
                            whole = tools::IsWholeMeasureRest(*meas, *m);
                });
                EXPECT_EQ(got, want);
                EXPECT_EQ(bars, wantBars);
                if (want.size() == 1 && want.front().rest) {
                    EXPECT_TRUE(whole);
                }
            }
}

// Each page: a staff of narrow measures for two voices, as hymns and piano parts print them, the upper voice's
// stems up and the lower one's down. The second measure holds a half note of each voice in one column, then both
// voices resting a quarter twice, the upper voice's rests raised two spaces and the lower voice's lowered two;
// the other measures four quarters of each voice. An engraver whose heads are wider than the music font's sets
// the lower voice's head (its stem on the left) a little left of where this font's would stand: a fifth to a
// third of a space here, and once in line. Eight to fourteen measures to the staff, where those few pixels are
// a large part of a measure. The second measure keeps both halves and all four rests. Clean and thick ink,
// printed at 0.9, 1.0 and 1.2 times the size.
TEST_F(RestPages, TwoVoicesRestingTogetherInANarrowMeasureKeepBothRests) {
    struct Case {
        const char* name;
        int measures;      // to the staff
        int upper, lower;  // staff positions of the two voices' heads
        double apart;      // spaces the lower voice's heads stand right of the upper voice's (left: below 0)
    };
    const Case cases[] = {
        {"eight measures, a fourth apart", 8, -1, 2, -0.3},
        {"ten measures, a fourth apart", 10, -1, 2, -0.3},
        {"ten measures, a sixth apart", 10, -3, 2, -0.3},
        {"twelve measures, a third apart", 12, -1, 1, -0.25},
        {"twelve measures, a fourth apart", 12, -1, 2, -0.3},
        {"fourteen measures, a fourth apart", 14, -1, 2, -0.2},
        {"twelve measures, a fourth apart, the heads in line", 12, -1, 2, 0},
    };
    // A head at the position with its stem up from the right edge or down from the left edge, 3.5 spaces long.
    const auto note = [](MusicPage& page, char32_t head, double x, int position, bool up, const Ink& ink) {
        const QRectF box = page.glyph(head, x, rowOf(position), MusicPage::Centre, 1, ink.outline);
        const double width = 2 + ink.stroke;
        const double row = rowOf(position);
        page.rect(up ? box.right() - width : box.left(), up ? row - 3.5 * kSpacing : row, width, 3.5 * kSpacing);
    };
    const Ink inks[] = {{"clean", 0, 0}, {"thick", 1.2, 1}};
    for (const Ink& ink : inks)
        for (const double size : {0.9, 1.0, 1.2})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                MusicPage page(420, kPageWidth);
                ASSERT_TRUE(page.valid());
                page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const double barWidth = 3 + ink.stroke;
                const double first = 260, end = kPageWidth - 43;
                const double width = (end - first) / c.measures;
                const double shift = c.apart * kSpacing;
                for (int k = 0; k < c.measures; ++k) {
                    const double bar = first + k * width;
                    if (k > 0) page.rect(bar, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                    const double start = bar + 2.5 * kSpacing, beat = (width - 3.5 * kSpacing) / 4;
                    if (k != 1) {
                        for (int b = 0; b < 4; ++b) {
                            note(page, kFilledHead, start + b * beat, c.upper - b % 2, true, ink);
                            note(page, kFilledHead, start + b * beat + shift, c.lower + b % 2, false, ink);
                        }
                        continue;
                    }
                    note(page, kOpenHead, start, c.upper, true, ink);
                    note(page, kOpenHead, start + shift, c.lower, false, ink);
                    for (int b = 2; b < 4; ++b) {
                        page.glyph(kQuarterRest, start + b * beat, rowOf(-4), MusicPage::Origin, 1, ink.outline);
                        page.glyph(kQuarterRest, start + b * beat, rowOf(4), MusicPage::Origin, 1, ink.outline);
                    }
                }
                page.rect(end, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rescale(size);

                std::vector<Built> got;
                const QString file = QString("two-voice-rests-%1-%2-%3.png").arg(&c - cases).arg(ink.name).arg(size);
                readPage(page, file, "REST_PAGE_SHOTS", [&](CKvDoc& doc, int last) { got = secondMeasure(doc, last); });
                std::sort(got.begin(), got.end(), [](const Built& a, const Built& b) {
                    return std::tuple(a.onset, a.rest, a.key) < std::tuple(b.onset, b.rest, b.key);
                });
                std::vector<Built> want{{tools::testing::trebleKey(c.lower), kHalf, false, 0},
                                        {tools::testing::trebleKey(c.upper), kHalf, false, 0}};
                for (const long beat : {2, 3})
                    for (int voice = 0; voice < 2; ++voice) want.push_back({0, kQuarter, true, beat * kQuarterTicks});
                EXPECT_EQ(got, want);
            }
}

// Each page: a staff of four measures for two voices, the upper voice's stems up and the lower one's down, four
// quarters of each voice to the measure; in the second measure both voices rest the whole measure, as hymns and
// piano parts print it: the upper voice's whole rest raised over the lower voice's, lowered. The measure holds
// no note beside the rests to tell the voices apart. Each rest is a rest of the whole measure in its own voice.
// Clean and thick ink, printed at 0.9, 1.0 and 1.2 times the size.
TEST_F(RestPages, TwoVoicesRestingTheWholeMeasureKeepBothRests) {
    struct Case {
        const char* name;
        int upper, lower;  // the lines the two whole rests hang from (staff positions)
    };
    const Case cases[] = {
        {"from the top line and the bottom line", -4, 4},
        {"from the ledger line above and the bottom line", -6, 4},
        {"from the top line and the fourth line", -4, 2},
        {"from the ledger line above and the ledger line below", -6, 6},
    };
    const Ink inks[] = {{"clean", 0, 0}, {"thick", 1.2, 1}};
    for (const Ink& ink : inks)
        for (const double size : {0.9, 1.0, 1.2})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                MusicPage page(420, kPageWidth);
                ASSERT_TRUE(page.valid());
                page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const double barWidth = 3 + ink.stroke;
                const double first = 260, end = kPageWidth - 43, width = (end - first) / 4;
                for (int k = 0; k < 4; ++k) {
                    const double bar = first + k * width;
                    if (k > 0) page.rect(bar, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                    if (k == 1) {
                        // A whole rest's block lies half a space under the line it hangs from.
                        const double x = bar + width / 2 - kSpacing / 2;
                        for (const int line : {c.upper, c.lower}) {
                            const QRectF box = page.glyph(kWholeRest, x, rowOf(line) + kSpacing / 2, MusicPage::Origin,
                                                          1, ink.outline);
                            // A rest hanging from a line off the staff has that ledger line drawn across it.
                            if (std::abs(line) > 4)
                                page.rect(box.left() - 0.4 * kSpacing, rowOf(line) - 1, box.width() + 0.8 * kSpacing,
                                          2 + ink.stroke);
                        }
                        continue;
                    }
                    const double start = bar + 2.5 * kSpacing, beat = (width - 3.5 * kSpacing) / 4;
                    for (int b = 0; b < 4; ++b) {
                        drawNote(page, start + b * beat, -1 - b % 2, true, rowOf(-1) - 3.5 * kSpacing, ink);
                        drawNote(page, start + b * beat, 2 + b % 2, false, rowOf(3) + 3.5 * kSpacing, ink);
                    }
                }
                page.rect(end, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rescale(size);

                std::vector<Built> got;
                int whole = 0;
                const QString file =
                    QString("two-voice-measure-rests-%1-%2-%3.png").arg(&c - cases).arg(ink.name).arg(size);
                readPage(page, file, "REST_PAGE_SHOTS", [&](CKvDoc& doc, int last) {
                    got = secondMeasure(doc, last);
                    CKvMeas* meas = tools::testing::firstSystemMeasure(doc, last, 1);
                    tools::testing::forEachMeasureMember(meas, [&](CKvMsg& m) {
                        if (m.m_nKind == MsgKind::Rest && tools::IsWholeMeasureRest(*meas, m)) ++whole;
                    });
                });
                EXPECT_EQ(got, (std::vector<Built>{{0, kWhole, true, 0}, {0, kWhole, true, 0}}));
                EXPECT_EQ(whole, 2);
            }
}

// Each page: a measure of four quarters, a measure of one voice that its notes fill (a half and two quarters, stems
// up), with a half rest's block on the top or the bottom line beside them, where a slur or tie running along the
// line leaves such ink, and another measure of four quarters. No second voice is there for the block to rest in:
// the measure keeps its notes alone. A lower voice that rests a half, its rest lowered, under a voice of four
// quarters keeps its rest. Clean and thick ink, printed at 0.9, 1.0 and 1.2 times the size.
TEST_F(RestPages, AHalfRestBlockOffTheMiddleBesideNotesThatFillTheMeasureIsNoRest) {
    struct Case {
        const char* name;
        int line;    // the staff position the block sits on
        bool voice;  // a lower voice rests a half under four quarters
    };
    const Case cases[] = {
        {"a block on the top line after the half", -4, false},
        {"a block on the bottom line after the half", 4, false},
        {"a lower voice's half rest on the bottom line", 4, true},
    };
    const Ink inks[] = {{"clean", 0, 0}, {"thick", 1.2, 1}};
    for (const Ink& ink : inks)
        for (const double size : {0.9, 1.0, 1.2})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                MusicPage page(420, kPageWidth);
                ASSERT_TRUE(page.valid());
                page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const double barWidth = 3 + ink.stroke;
                double x = drawFourQuarters(page, 260, ink) + 2 * kSpacing;
                const double beat = 4 * kSpacing;
                std::vector<Built> want;
                if (!c.voice) {
                    // The half note, the block a space and a half after it, the quarters.
                    const QRectF head = page.glyph(kOpenHead, x, rowOf(0), MusicPage::Centre, 1, ink.outline);
                    page.rect(head.right() - 2 - ink.stroke, rowOf(0) - 3.5 * kSpacing, 2 + ink.stroke, 3.5 * kSpacing);
                    want.push_back({tools::testing::trebleKey(0), kHalf, false, 0});
                    // A half rest is the whole rest's block standing on the line.
                    page.glyph(kWholeRest, head.right() + 1.5 * kSpacing, rowOf(c.line), MusicPage::Origin, 1,
                               ink.outline);
                    for (int k = 2; k < 4; ++k) {
                        drawNote(page, x + k * beat, -1, true, rowOf(-1) - 3.5 * kSpacing, ink);
                        want.push_back({tools::testing::trebleKey(-1), kQuarter, false, k * kQuarterTicks});
                    }
                } else {
                    // Four quarters stems up; under the first two a half rest on the bottom line, under the last
                    // two a half note stem down.
                    for (int k = 0; k < 4; ++k) {
                        drawNote(page, x + k * beat, -2, true, rowOf(-2) - 3.5 * kSpacing, ink);
                        want.push_back({tools::testing::trebleKey(-2), kQuarter, false, k * kQuarterTicks});
                    }
                    page.glyph(kWholeRest, x, rowOf(c.line), MusicPage::Origin, 1, ink.outline);
                    want.push_back({0, kHalf, true, 0});
                    const QRectF head =
                        page.glyph(kOpenHead, x + 2 * beat, rowOf(2), MusicPage::Centre, 1, ink.outline);
                    page.rect(head.left(), rowOf(2), 2 + ink.stroke, 3.5 * kSpacing);
                    want.push_back({tools::testing::trebleKey(2), kHalf, false, 2 * kQuarterTicks});
                }
                x += 4 * beat;
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                drawFourQuarters(page, x + barWidth + 2 * kSpacing, ink);
                page.rect(kPageWidth - 43, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rescale(size);

                std::vector<Built> got;
                const QString file = QString("stray-half-rest-%1-%2-%3.png").arg(&c - cases).arg(ink.name).arg(size);
                readPage(page, file, "REST_PAGE_SHOTS", [&](CKvDoc& doc, int last) { got = secondMeasure(doc, last); });
                std::sort(got.begin(), got.end(), [](const Built& a, const Built& b) {
                    return std::tuple(a.onset, a.rest, a.key) < std::tuple(b.onset, b.rest, b.key);
                });
                std::sort(want.begin(), want.end(), [](const Built& a, const Built& b) {
                    return std::tuple(a.onset, a.rest, a.key) < std::tuple(b.onset, b.rest, b.key);
                });
                EXPECT_EQ(got, want);
            }
}

// Each page: a staff of four measures for two voices; the second measure holds three quarters of the upper voice,
// stems up, and on the fourth beat both voices resting in one column, the upper voice's quarter rest raised and
// the lower voice's rest lowered; no head of the lower voice shares a column with the upper voice. The lower voice
// rests a quarter, or an eighth before a small note stem down that reads as a grace note. Both rests keep the
// fourth beat, and the small note the eighth after it. Clean and thick ink, printed at 0.9, 1.0 and 1.2 times
// the size.
TEST_F(RestPages, TwoVoicesRestingInOneColumnBesideNotesKeepBothRests) {
    struct Case {
        const char* name;
        bool eighth;  // the lower voice rests an eighth, then the small note
    };
    const Case cases[] = {
        {"a quarter rest of each voice", false},
        {"an upper quarter rest over a lower eighth rest and a small note", true},
    };
    const Ink inks[] = {{"clean", 0, 0}, {"thick", 1.2, 1}};
    for (const Ink& ink : inks)
        for (const double size : {0.9, 1.0, 1.2})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                MusicPage page(420, kPageWidth);
                ASSERT_TRUE(page.valid());
                page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const double barWidth = 3 + ink.stroke;
                const double first = 260, end = kPageWidth - 43, width = (end - first) / 4;
                std::vector<Built> want;
                for (int k = 0; k < 4; ++k) {
                    const double bar = first + k * width;
                    if (k > 0) page.rect(bar, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                    const double start = bar + 2.5 * kSpacing, beat = (width - 3.5 * kSpacing) / 4;
                    if (k != 1) {
                        for (int b = 0; b < 4; ++b) {
                            drawNote(page, start + b * beat, -1 - b % 2, true, rowOf(-2) - 3.5 * kSpacing, ink);
                            drawNote(page, start + b * beat, 2 + b % 2, false, rowOf(3) + 3.5 * kSpacing, ink);
                        }
                        continue;
                    }
                    for (int b = 0; b < 3; ++b) {
                        drawNote(page, start + b * beat, -b, true, rowOf(-b) - 3.5 * kSpacing, ink);
                        want.push_back({tools::testing::trebleKey(-b), kQuarter, false, b * kQuarterTicks});
                    }
                    const double x = start + 3 * beat;
                    page.glyph(kQuarterRest, x, rowOf(-4), MusicPage::Origin, 1, ink.outline);
                    want.push_back({0, kQuarter, true, 3 * kQuarterTicks});
                    if (!c.eighth) {
                        page.glyph(kQuarterRest, x, rowOf(4), MusicPage::Origin, 1, ink.outline);
                        want.push_back({0, kQuarter, true, 3 * kQuarterTicks});
                        continue;
                    }
                    page.glyph(kEighthRest, x, rowOf(3), MusicPage::Origin, 1, ink.outline);
                    want.push_back({0, kEighth, true, 3 * kQuarterTicks});
                    // A small note, its stem down from the head's left edge.
                    constexpr double kSmall = 0.65;
                    const QRectF head =
                        page.glyph(kFilledHead, x + beat / 2, rowOf(3), MusicPage::Centre, kSmall, ink.outline);
                    page.rect(head.left(), rowOf(3), 1.6 + ink.stroke, 2.5 * kSpacing);
                    want.push_back(
                        {tools::testing::trebleKey(3), kEighth, false, 3 * kQuarterTicks + kQuarterTicks / 2});
                }
                page.rect(end, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rescale(size);

                std::vector<Built> got;
                const QString file = QString("column-rests-%1-%2-%3.png").arg(&c - cases).arg(ink.name).arg(size);
                readPage(page, file, "REST_PAGE_SHOTS", [&](CKvDoc& doc, int last) { got = secondMeasure(doc, last); });
                const auto order = [](const Built& a, const Built& b) {
                    return std::tuple(a.onset, a.rest, a.key, a.type) < std::tuple(b.onset, b.rest, b.key, b.type);
                };
                std::sort(got.begin(), got.end(), order);
                std::sort(want.begin(), want.end(), order);
                EXPECT_EQ(got, want);
            }
}

// Each page: a measure of four quarters, then a measure of four beamed groups of sixteenths, all alike, whose
// beams run on over a sixteenth rest at the start or the end of the group to where that rest's stem would stand,
// as piano accompaniments print figures after or before a rest. The notes stay sixteenths at their onsets and the
// rests keep their places. Stems up and down, clean and thick ink, printed at 0.8 and 1.0 times the size.
TEST_F(RestPages, ABeamRunningOnOverARestAtItsGroupsEndKeepsItsSixteenths) {
    struct Case {
        const char* name;
        const char* group;  // the group's four sixteenths: n a note, r a rest
        bool up;
    };
    const Case cases[] = {
        {"a rest, then three notes under the beam, stems up", "rnnn", true},
        {"a rest, then three notes under the beam, stems down", "rnnn", false},
        {"three notes, then a rest under the beam, stems up", "nnnr", true},
        {"three notes, then a rest under the beam, stems down", "nnnr", false},
        {"note, rest, note, rest under one beam, stems up", "nrnr", true},
        {"note, rest, note, rest under one beam, stems down", "nrnr", false},
    };
    constexpr double kSlot = 3 * kSpacing;  // from one sixteenth to the next
    const Ink inks[] = {{"clean", 0, 0}, {"thick", 1.2, 1}};
    for (const Ink& ink : inks)
        for (const double size : {0.8, 1.0})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                MusicPage page(420, kPageWidth);
                ASSERT_TRUE(page.valid());
                page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const double barWidth = 3 + ink.stroke;
                double x = drawFourQuarters(page, 260, ink) + 2 * kSpacing;
                // Heads in the half of the staff away from the beams, which stand a space and a half outside it.
                const int positions[] = {2, 3, 4, 3};
                const int side = c.up ? 1 : -1;
                const double end = c.up ? kStaffTop - 1.5 * kSpacing : kStaffTop + 5.5 * kSpacing;
                const double thick = 0.5 * kSpacing + ink.stroke;
                std::vector<Built> want;
                long onset = 0;
                for (int beat = 0; beat < 4; ++beat) {
                    double first = 0, last = 0;
                    for (int k = 0; k < 4; ++k, x += kSlot, onset += kQuarterTicks / 4) {
                        const int position = side * positions[k];
                        double stem = 0;
                        if (c.group[k] == 'n') {
                            stem = drawNote(page, x, position, c.up, end, ink);
                            want.push_back({tools::testing::trebleKey(position), kSixteenth, false, onset});
                        } else {
                            // The rest on the middle of the staff; the beam runs to where its stem would stand.
                            const QRectF rest =
                                page.glyph(kSixteenthRest, x, rowOf(0), MusicPage::Origin, 1, ink.outline);
                            stem = c.up ? rest.right() - 2 - ink.stroke : rest.left();
                            want.push_back({0, kSixteenth, true, onset});
                        }
                        (k == 0 ? first : last) = stem;
                    }
                    for (int level = 0; level < 2; ++level) {
                        const double row = end + side * level * 0.8 * kSpacing;
                        page.rect(first, c.up ? row : row - thick, last - first + 2 + ink.stroke, thick);
                    }
                    x += kSpacing;
                }
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rect(kPageWidth - 43, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rescale(size);

                std::vector<Built> got;
                const QString file = QString("beam-over-rest-%1-%2-%3.png").arg(&c - cases).arg(ink.name).arg(size);
                readPage(page, file, "REST_PAGE_SHOTS", [&](CKvDoc& doc, int last) { got = secondMeasure(doc, last); });
                EXPECT_EQ(got, want);
            }
}

// An eighth rest and one eighth note under one beam, the beam running from where the rest's stem would stand to
// the note's stem, as after-beat notes and chords of an accompaniment are printed: the beam meets one stem.
// FIXME: a note and then a rest under one beam still reads as a quarter: a beam running on to the right of its one
// stem is not taken, since a flag reads the same way.
TEST_F(RestPages, ABeamFromARestToOneNoteKeepsItsEighths) {
    struct Case {
        const char* name;
        const char* group;  // the beat's two eighths: n a note, r a rest
        bool up;
    };
    const Case cases[] = {
        {"a rest, then a note under the beam, stems up", "rn", true},
        {"a rest, then a note under the beam, stems down", "rn", false},
    };
    constexpr double kSlot = 4 * kSpacing;  // from one eighth to the next
    const Ink inks[] = {{"clean", 0, 0}, {"thick", 1.2, 1}};
    for (const Ink& ink : inks)
        for (const double size : {0.8, 1.0})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                MusicPage page(420, kPageWidth);
                ASSERT_TRUE(page.valid());
                page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const double barWidth = 3 + ink.stroke;
                double x = drawFourQuarters(page, 260, ink) + 2 * kSpacing;
                const int side = c.up ? 1 : -1;
                const double end = c.up ? kStaffTop - 1.5 * kSpacing : kStaffTop + 5.5 * kSpacing;
                const double thick = 0.5 * kSpacing + ink.stroke;
                std::vector<Built> want;
                long onset = 0;
                for (int beat = 0; beat < 4; ++beat) {
                    const int position = side * (2 + beat % 2);
                    double first = 0, last = 0;
                    for (int k = 0; k < 2; ++k, x += kSlot, onset += kQuarterTicks / 2) {
                        double stem = 0;
                        if (c.group[k] == 'n') {
                            stem = drawNote(page, x, position, c.up, end, ink);
                            want.push_back({tools::testing::trebleKey(position), kEighth, false, onset});
                        } else {
                            const QRectF rest = page.glyph(kEighthRest, x, rowOf(0), MusicPage::Origin, 1, ink.outline);
                            stem = c.up ? rest.right() - 2 - ink.stroke : rest.left();
                            want.push_back({0, kEighth, true, onset});
                        }
                        (k == 0 ? first : last) = stem;
                    }
                    page.rect(first, c.up ? end : end - thick, last - first + 2 + ink.stroke, thick);
                    x += kSpacing;
                }
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rect(kPageWidth - 43, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rescale(size);

                std::vector<Built> got;
                const QString file = QString("beam-rest-note-%1-%2-%3.png").arg(&c - cases).arg(ink.name).arg(size);
                readPage(page, file, "REST_PAGE_SHOTS", [&](CKvDoc& doc, int last) { got = secondMeasure(doc, last); });
                EXPECT_EQ(got, want);
            }
}

}  // namespace
