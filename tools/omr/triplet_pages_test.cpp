// Quarter triplets under a bracket beside two plain quarters in 4/4, as songs and lead sheets print them: the
// triplet at the start or at the end of the measure, stems all up, all down or mixed. Pages drawn in the music
// font are read through the program's preparation, the recognition engine and the page-to-score builder: the
// triplet's notes are the three under the bracket, and every note keeps its onset. Duplets and quadruplets of 6/8 and
// 9/8 take the time of three of their values, by the measure's sum or by the number printed at their beam. Beamed
// eighth triplets of a piano system print their 3s between the staves, where no syllable of them may be read. A strip
// of a heavy scan (an image file of data/) keeps the beams of its triplets.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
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
#include "engine/model/text_records.h"
#include "platform/core/codepage.h"
#include "recognition/tests/music_page.h"
#include "tools/omr/drawn_page_road.h"
#include "tools/omr/page_pipeline.h"

namespace {

using namespace partivona;
using recognition::testing::kSpacing;
using recognition::testing::kStaffTop;
using recognition::testing::MusicPage;
using recognition::testing::rowIn;
using recognition::testing::rowOf;

constexpr char32_t kFilledHead = 0x1D9, kOpenHead = 0x1D8, kTrebleClef = 0x126, kQuarterRest = 0x1B6, kFlag = 0x1BF;
constexpr int kPageWidth = 2480;     // A4 at 300 dpi
constexpr long kQuarterTicks = 240;  // of the built score

// One built note: its key, value (the score's type code: 2 half, 3 quarter), the count of the tuplet it is in
// (0: none), and its onset in the measure in ticks.
struct Built {
    int key, type;
    int tuplet;
    long onset;
    bool operator==(const Built&) const = default;
};

void PrintTo(const Built& b, std::ostream* os) {
    *os << "{" << b.key << ", type " << b.type;
    if (b.tuplet != 0) *os << ", in " << b.tuplet;
    *os << ", at " << b.onset << "}";
}

struct Ink {
    const char* name;
    double outline;  // pixels of thickening of the glyphs
    int stroke;      // pixels of stems, beams and bar lines beyond the clean ones
};

// A quarter note, its stem up from the head's right edge or down from its left edge, 3.5 spaces long; with
// `flag` an eighth, its flag at the end of a stem up. Returns the head's box.
QRectF drawQuarter(MusicPage& page, double x, int position, bool up, const Ink& ink, bool flag = false) {
    const QRectF head = page.glyph(kFilledHead, x, rowOf(position), MusicPage::Centre, 1, ink.outline);
    const double width = 2 + ink.stroke, length = 3.5 * kSpacing;
    if (up)
        page.rect(head.right() - width, rowOf(position) - length, width, length);
    else
        page.rect(head.left(), rowOf(position), width, length);
    if (flag && up) page.glyph(kFlag, head.right() - width, rowOf(position) - length, MusicPage::Top, 1, ink.outline);
    return head;
}

// A triplet bracket over the notes from x `left` to x `right` whose highest reach is `top`: hooks down at both
// ends, a gap in the middle of its line.
void drawBracket(MusicPage& page, double left, double right, double top, const Ink& ink) {
    const double row = std::min(kStaffTop - 2.5 * kSpacing, top - kSpacing);
    const double line = 1.6 + ink.stroke, middle = (left + right) / 2;
    page.rect(left, row, middle - 0.7 * kSpacing - left, line);
    page.rect(middle + 0.7 * kSpacing, row, right - middle - 0.7 * kSpacing, line);
    page.rect(left, row, line, 0.8 * kSpacing);
    page.rect(right - line, row, line, 0.8 * kSpacing);
}

// The notes of the second measure of the built page, in the order of their onsets.
std::vector<Built> secondMeasure(CKvDoc& doc, int pageIndex) {
    std::vector<Built> out;
    CKvMeas* meas = tools::testing::firstSystemMeasure(doc, pageIndex, 1);
    auto add = [&](CKvMsg& timing, CKvMsg& note) {
        out.push_back({note.GetMidiKey(), static_cast<int>(timing.m_wType), static_cast<int>(timing.tupletCount()),
                       static_cast<long>(timing.m_wStartTime)});
    };
    auto visit = [&](CKvMsg& m) {
        if (m.m_nKind == MsgKind::Note) add(m, m);
        if (m.m_nKind == MsgKind::Chord)
            for (short c = 0; c < m.GetMsgNum(); ++c)
                if (CKvMsg* member = m.GetMsg(c)) add(m, *member);
    };
    tools::testing::forEachMeasureMember(meas, visit);
    std::stable_sort(out.begin(), out.end(), [](const Built& a, const Built& b) { return a.onset < b.onset; });
    return out;
}

class TripletPages : public tools::testing::DrawnPageRoad<::testing::Test> {};

// The built notes are the wanted ones in order, each at its onset within a tick (the score rounds tuplet onsets to
// ticks).
void expectNotesNear(const std::vector<Built>& got, const std::vector<Built>& want) {
    ASSERT_EQ(got.size(), want.size()) << ::testing::PrintToString(got);
    for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(std::tie(got[k].key, got[k].type, got[k].tuplet), std::tie(want[k].key, want[k].type, want[k].tuplet))
            << "note " << k << ": " << ::testing::PrintToString(got[k]);
        EXPECT_NEAR(got[k].onset, want[k].onset, 1) << "note " << k;
    }
}

// Each page: a measure of four quarters, then a measure of a bracketed quarter triplet and two quarters. The
// triplet's notes stand 3.4 spaces apart, the plain quarters 4 (an engraver's spacing, which grows with the value
// far less than in proportion). Clean and thick ink, printed at 0.8, 1.0 and 1.2 times the size.
TEST_F(TripletPages, ABracketedQuarterTripletTakesItsOwnNotes) {
    constexpr int kQuarter = 3;
    struct Case {
        const char* name;
        bool first;               // the triplet opens the measure; else it closes it
        std::vector<int> places;  // staff positions of the five notes
        std::vector<bool> up;     // their stems
    };
    const Case cases[] = {
        {"triplet first, stems up", true, {3, 1, -1, -2, -1}, {true, true, true, true, true}},
        {"triplet first, stems down", true, {-3, -4, -5, -3, -2}, {false, false, false, false, false}},
        {"triplet first, mixed stems", true, {3, 1, -1, -3, -2}, {true, true, false, false, false}},
        {"triplet last, stems up", false, {2, 1, 3, 1, 0}, {true, true, true, true, true}},
        {"triplet last, stems down", false, {-2, -3, -4, -5, -3}, {false, false, false, false, false}},
        {"triplet last, mixed stems", false, {1, 0, -1, -3, -2}, {true, true, false, false, false}},
    };
    const Ink inks[] = {{"clean", 0, 0}, {"thick", 1.2, 1}};
    for (const Ink& ink : inks)
        for (const double size : {0.8, 1.0, 1.2})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                MusicPage page(420, kPageWidth);
                ASSERT_TRUE(page.valid());
                page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const double barWidth = 3 + ink.stroke;
                double x = 260;
                for (int k = 0; k < 4; ++k, x += 4 * kSpacing) drawQuarter(page, x, 0, true, ink);
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                x += 2 * kSpacing;

                std::vector<Built> want;
                std::vector<double> xs;
                const long triplet = 2 * kQuarterTicks / 3;
                long onset = 0;
                for (std::size_t k = 0; k < 5; ++k) {
                    const bool in = c.first ? k < 3 : k >= 2;
                    xs.push_back(x);
                    drawQuarter(page, x, c.places[k], c.up[k], ink);
                    want.push_back({tools::testing::trebleKey(c.places[k]), kQuarter, in ? 3 : 0, onset});
                    onset += in ? triplet : kQuarterTicks;
                    x += (in ? 3.4 : 4) * kSpacing;
                }
                // The bracket above the staff: hooks down at the first and last notes of the triplet.
                const std::size_t from = c.first ? 0 : 2;
                double top = 1e9;
                for (std::size_t k = from; k < from + 3; ++k)
                    top = std::min(top, rowOf(c.places[k]) - (c.up[k] ? 3.5 * kSpacing : kSpacing));
                drawBracket(page, xs[from] - 0.6 * kSpacing, xs[from + 2] + 1.6 * kSpacing, top, ink);
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rect(kPageWidth - 43, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rescale(size);

                std::vector<Built> got;
                const QString file = QString("triplet-%1-%2-%3.png").arg(&c - cases).arg(ink.name).arg(size);
                readPage(page, file, "TRIPLET_PAGE_SHOTS",
                         [&](CKvDoc& doc, int last) { got = secondMeasure(doc, last); });
                EXPECT_EQ(got, want);
            }
}

// Two voices on one staff in 4/4, as piano parts print them: one voice opens the measure with a quarter and a
// quarter rest on the middle line and then plays two bracketed triplets of a quarter and an eighth (stems up),
// the other enters on the third beat with a quarter under each triplet's quarter (stems down), its rests before
// them not printed. The lower quarters stand a second under the triplet quarters, beside them as the heads of a
// second stand, or a third under them in one column; the opening quarter has its stem up, with the triplets, or
// down. Every note keeps its onset, the triplets' notes in triplets.
TEST_F(TripletPages, BracketedTripletsBesideAVoiceEnteringLateKeepTheirOnsets) {
    constexpr int kQuarter = 3, kEighth = 4;
    struct Case {
        const char* name;
        bool openingUp;  // the opening quarter's stem
        int below;       // staff steps from a triplet quarter down to the other voice's quarter
    };
    const Case cases[] = {
        {"opening stem up, a second apart", true, 1},
        {"opening stem up, a third apart", true, 2},
        {"opening stem down, a second apart", false, 1},
        {"opening stem down, a third apart", false, 2},
    };
    constexpr int kOpening = 1, kTripletQuarter = -3, kTripletEighth = -5;
    const Ink inks[] = {{"clean", 0, 0}, {"thick", 1.2, 1}};
    for (const Ink& ink : inks)
        for (const double size : {0.8, 1.0, 1.2})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                MusicPage page(420, kPageWidth);
                ASSERT_TRUE(page.valid());
                page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const double barWidth = 3 + ink.stroke;
                double x = 260;
                for (int k = 0; k < 4; ++k, x += 4 * kSpacing) drawQuarter(page, x, 0, true, ink);
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                x += 2 * kSpacing;

                const long triplet = 2 * kQuarterTicks / 3;
                std::vector<Built> want;
                drawQuarter(page, x, kOpening, c.openingUp, ink);
                want.push_back({tools::testing::trebleKey(kOpening), kQuarter, 0, 0});
                page.glyph(kQuarterRest, x + 4 * kSpacing, rowOf(0), MusicPage::Origin, 1, ink.outline);
                x += 8 * kSpacing;
                for (int beat = 2; beat < 4; ++beat) {
                    const long onset = beat * kQuarterTicks;
                    const QRectF head = drawQuarter(page, x, kTripletQuarter, true, ink);
                    want.push_back({tools::testing::trebleKey(kTripletQuarter), kQuarter, 3, onset});
                    // A second stands beside the upper head, its stem in line with the upper stem; a third under it.
                    const double lower = c.below == 1 ? x + head.width() - 2 - ink.stroke : x;
                    drawQuarter(page, lower, kTripletQuarter + c.below, false, ink);
                    want.push_back({tools::testing::trebleKey(kTripletQuarter + c.below), kQuarter, 0, onset});
                    const double eighth = x + 2.8 * kSpacing;
                    drawQuarter(page, eighth, kTripletEighth, true, ink, true);
                    want.push_back({tools::testing::trebleKey(kTripletEighth), kEighth, 3, onset + triplet});
                    drawBracket(page, x - 0.6 * kSpacing, eighth + 1.6 * kSpacing,
                                rowOf(kTripletEighth) - 3.5 * kSpacing, ink);
                    x += 5.2 * kSpacing;
                }
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rect(kPageWidth - 43, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rescale(size);

                std::vector<Built> got;
                const QString file = QString("two-voices-%1-%2-%3.png").arg(&c - cases).arg(ink.name).arg(size);
                readPage(page, file, "TRIPLET_PAGE_SHOTS",
                         [&](CKvDoc& doc, int last) { got = secondMeasure(doc, last); });
                const auto byOnsetAndKey = [](const Built& a, const Built& b) {
                    return a.onset != b.onset ? a.onset < b.onset : a.key < b.key;
                };
                std::sort(got.begin(), got.end(), byOnsetAndKey);
                std::sort(want.begin(), want.end(), byOnsetAndKey);
                EXPECT_EQ(got, want);
            }
}

// A tuplet bracket over (hooks down) or under (hooks up) the notes from x `left` to x `right`, its line at `row`
// at the left end and `rise` pixels higher at the right: the line whole, or with `number` printed in a gap in its
// middle (an italic digit a space and a third to the em).
constexpr const char* kDigitFace = "/usr/share/fonts/opentype/urw-base35/C059-Italic.otf";

// A tuplet's number: an italic digit a space and a third to the em, its ink centred on (x, row).
void drawTupletDigit(MusicPage& page, double x, double row, int number, const Ink& ink) {
    const std::u32string digit(1, static_cast<char32_t>(U'0' + number));
    const double em = 1.3 * kSpacing;
    const QRectF box = MusicPage(200, 200).text({{digit}}, kDigitFace, em, 0, 100, ink.outline);
    page.text({{digit}}, kDigitFace, em, x - box.center().x(), row + 100 - box.center().y(), ink.outline);
}

void drawTupletBracket(MusicPage& page, double left, double right, double row, double rise, bool above, int number,
                       const Ink& ink) {
    const double line = 1.6 + ink.stroke, hook = 0.8 * kSpacing, middle = (left + right) / 2;
    const auto rowAt = [&](double x) { return row - rise * (x - left) / (right - left); };
    for (const double x : {left, right - line}) page.rect(x, above ? rowAt(x) : rowAt(x) - hook + line, line, hook);
    const auto piece = [&](double from, double to) {
        page.line({from, rowAt(from) + line / 2}, {to, rowAt(to) + line / 2}, line);
    };
    if (number == 0) {
        piece(left, right);
        return;
    }
    piece(left, middle - 0.9 * kSpacing);
    piece(middle + 0.9 * kSpacing, right);
    drawTupletDigit(page, middle, rowAt(middle) + line / 2, number, ink);
}

// Each page: a measure of four quarters, then a measure in which a bracket spans a group of plain quarters or
// halves, printed as far apart as plain values are (as engravers space a tuplet of few notes): quarter and half
// triplets, a quarter and a half in the time of two quarters, five and six quarters in the time of four; the
// bracket over the notes (stems down) or under them (stems up), with its number in a gap of its line or
// without it. Where the written values would also add up with another group (a triplet of a quarter and the
// half after it), the notes beside the bracket make the group. Clean and thick ink, printed at 0.8, 1.0 and 1.2
// times the size. The brackets stand level or slope by a staff space over their length.
TEST_F(TripletPages, ATupletBracketTakesTheNotesBesideIt) {
    ASSERT_TRUE(QFileInfo::exists("/usr/share/fonts/opentype/urw-base35/C059-Italic.otf"));
    constexpr int kHalf = 2;
    struct Case {
        const char* name;
        std::vector<int> types;   // the measure's notes: kHalf, or 3 for a quarter
        std::size_t from, count;  // the notes beside the bracket
        int span;                 // the tuplet takes the time of this many of its values
        bool above;
        int number;       // printed in the bracket; 0 none
        double rise = 0;  // staff spaces the bracket's right end stands above its left end
    };
    const Case cases[] = {
        {"quarter triplet, then a half; under, numbered", {3, 3, 3, 2}, 0, 3, 2, false, 3},
        {"quarter triplet, then a half; under, no number", {3, 3, 3, 2}, 0, 3, 2, false, 0},
        {"quarter triplet, then a half; over, numbered", {3, 3, 3, 2}, 0, 3, 2, true, 3},
        {"a half, then a quarter triplet; over, no number", {2, 3, 3, 3}, 1, 3, 2, true, 0},
        {"a quarter and a half as a triplet, then two quarters; under", {3, 2, 3, 3}, 0, 2, 2, false, 3},
        {"two quarters, then a half and a quarter as a triplet; over", {3, 3, 2, 3}, 2, 2, 2, true, 3},
        {"quarter triplet, then a half; under, rising, numbered", {3, 3, 3, 2}, 0, 3, 2, false, 3, 1},
        {"quarter triplet, then a half; over, falling, no number", {3, 3, 3, 2}, 0, 3, 2, true, 0, -1},
        {"half triplet; over, numbered", {2, 2, 2}, 0, 3, 2, true, 3},
        {"five quarters in the time of four; under", {3, 3, 3, 3, 3}, 0, 5, 4, false, 5},
        {"six quarters in the time of four; over", {3, 3, 3, 3, 3, 3}, 0, 6, 4, true, 6},
    };
    const Ink inks[] = {{"clean", 0, 0}, {"thick", 1.2, 1}};
    for (const Ink& ink : inks)
        for (const double size : {0.8, 1.0, 1.2})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                MusicPage page(420, kPageWidth);
                ASSERT_TRUE(page.valid());
                page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const double barWidth = 3 + ink.stroke;
                double x = 260;
                for (int k = 0; k < 4; ++k, x += 4 * kSpacing) drawQuarter(page, x, 0, true, ink);
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                x += 2 * kSpacing;

                // Stems down under a bracket over the notes, up over one under them; the heads step along.
                const std::vector<int> places =
                    c.above ? std::vector<int>{-3, -2, -4, -3, -2, -4} : std::vector<int>{2, 3, 1, 2, 3, 1};
                std::vector<Built> want;
                std::vector<double> xs;
                long onset = 0;
                // The group's values add up to the time of `span` of them; those after it are plain.
                long groupTime = 0;
                for (std::size_t k = c.from; k < c.from + c.count; ++k)
                    groupTime += c.types[k] == kHalf ? 2 * kQuarterTicks : kQuarterTicks;
                const long shortest =
                    *std::max_element(c.types.begin() + static_cast<std::ptrdiff_t>(c.from),
                                      c.types.begin() + static_cast<std::ptrdiff_t>(c.from + c.count)) == kHalf
                        ? 2 * kQuarterTicks
                        : kQuarterTicks;
                const long groupCount = groupTime / shortest;
                for (std::size_t k = 0; k < c.types.size(); ++k) {
                    const bool in = k >= c.from && k < c.from + c.count;
                    const int place = places[k];
                    const long value = c.types[k] == kHalf ? 2 * kQuarterTicks : kQuarterTicks;
                    xs.push_back(x);
                    const QRectF head = page.glyph(c.types[k] == kHalf ? kOpenHead : kFilledHead, x, rowOf(place),
                                                   MusicPage::Centre, 1, ink.outline);
                    const double width = 2 + ink.stroke, length = 3.5 * kSpacing;
                    if (c.above)
                        page.rect(head.left(), rowOf(place), width, length);
                    else
                        page.rect(head.right() - width, rowOf(place) - length, width, length);
                    want.push_back(
                        {tools::testing::trebleKey(place), c.types[k], in ? static_cast<int>(groupCount) : 0, onset});
                    onset += in ? value * c.span / groupCount : value;
                    x += (c.types[k] == kHalf ? 5.5 : 4) * kSpacing;
                }
                const double left = xs[c.from] - 0.7 * kSpacing, right = xs[c.from + c.count - 1] + 0.7 * kSpacing;
                const double row = c.above ? kStaffTop - 2.5 * kSpacing : kStaffTop + 6.5 * kSpacing;
                drawTupletBracket(page, left, right, row, c.rise * kSpacing, c.above, c.number, ink);
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rect(kPageWidth - 43, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rescale(size);

                std::vector<Built> got;
                const QString file = QString("bracket-%1-%2-%3.png").arg(&c - cases).arg(ink.name).arg(size);
                readPage(page, file, "TRIPLET_PAGE_SHOTS",
                         [&](CKvDoc& doc, int last) { got = secondMeasure(doc, last); });
                EXPECT_EQ(got, want);
            }
}

// One item of a measure of beamed groups: the notes under one beam, by their beams (1 an eighth, 2 a sixteenth, 3 a
// thirty-second), all but the last `plainTail` of them of one value and in the time of four of them (three: of two); or
// (no beams) a plain note of value `type` (2 half, 3 quarter, 4 eighth with its flag).
struct GroupItem {
    std::vector<int> beams;
    int type = 0;
    std::size_t plainTail = 0;  // the group's last notes that stand after the tuplet under its beam, as written
};

// The ticks of the score's value `type` (2 half ... 6 thirty-second).
long ticksOf(int type) {
    return 8 * kQuarterTicks >> type;
}

// Draws a plain note of the item's value at staff position 1, stem up (a half with an open head, an eighth with its
// flag); from x, returns the x of what follows it.
double drawPlainNote(MusicPage& page, double x, int type, const Ink& ink) {
    if (type == 2) {
        const QRectF head = page.glyph(kOpenHead, x, rowOf(1), MusicPage::Centre, 1, ink.outline);
        page.rect(head.right() - 2 - ink.stroke, rowOf(1) - 3.5 * kSpacing, 2 + ink.stroke, 3.5 * kSpacing);
        return x + 5.5 * kSpacing;
    }
    drawQuarter(page, x, 1, true, ink, type == 4);
    return x + (type == 3 ? 4 : 3) * kSpacing;
}

// A beamed group's notes step up from staff position 3 by seven steps at most, then start again from it.
constexpr int kGroupSteps = 7;

// The staff position of note k of a beamed group.
int groupPosition(int k) {
    return 3 - k % kGroupSteps;
}

// Draws the notes of a group at their groupPosition, stems up to flat beams: the first beam over all of them, each
// further one over the runs of notes that have it; from x, returns the x after the group.
double drawBeamedGroup(MusicPage& page, double x, const std::vector<int>& beams, const Ink& ink) {
    const double width = 2 + ink.stroke, thick = 0.5 * kSpacing + ink.stroke, pitch = 0.75 * kSpacing;
    const int count = static_cast<int>(beams.size());
    const double end = rowOf(groupPosition(std::min(count, kGroupSteps) - 1)) - 4 * kSpacing;
    std::vector<double> stems;
    for (int k = 0; k < count; ++k, x += 1.8 * kSpacing) {
        const double row = rowOf(groupPosition(k));
        const QRectF head = page.glyph(kFilledHead, x, row, MusicPage::Centre, 1, ink.outline);
        stems.push_back(head.right() - width);
        page.rect(stems.back(), end, width, row - end);
    }
    for (int level = 1; level <= *std::max_element(beams.begin(), beams.end()); ++level)
        for (int k = 0; k < count;) {
            int to = k;
            while (to < count && beams[static_cast<std::size_t>(to)] >= level) ++to;
            if (to > k + 1)
                page.rect(stems[static_cast<std::size_t>(k)], end + (level - 1) * pitch,
                          stems[static_cast<std::size_t>(to - 1)] + width - stems[static_cast<std::size_t>(k)], thick);
            k = std::max(to, k + 1);
        }
    return x + 1.2 * kSpacing;
}

// Each page: a measure of plain values, then a measure in which beams hold groups printed without a number, each in the
// time of four of its shortest value: five, six or seven thirty-seconds filling an eighth, half a beat of 4/4, on the
// beat or after an eighth; five or seven sixteenths filling a quarter, half a beat of 2/2 (cut time); five
// thirty-seconds filling an eighth under one beam with the eighth after them; in two beams alike, three sixteenths in
// the time of two and an eighth. The written values overfill the measure; the groups make it add up. Clean and thick
// ink, printed at 0.8, 1.0 and 1.2 times the size.
TEST_F(TripletPages, UnnumberedBeamedGroupsFillABeatOrAPartOfIt) {
    constexpr char32_t kCutTime = 0x3A;
    constexpr int kHalf = 2, kQuarter = 3, kEighth = 4;
    const GroupItem half{{}, kHalf}, quarter{{}, kQuarter}, eighth{{}, kEighth};
    const GroupItem five32{{3, 3, 3, 3, 3}}, six32{{3, 3, 3, 3, 3, 3}}, seven32{{3, 3, 3, 3, 3, 3, 3}};
    struct Case {
        const char* name;
        bool cut;  // 2/2 with the cut-time sign; else 4/4 (four quarters open the page)
        std::vector<GroupItem> items;
    };
    const Case cases[] = {
        {"seven thirty-seconds, an eighth, a quarter, a half", false, {seven32, eighth, quarter, half}},
        {"five thirty-seconds, an eighth, six thirty-seconds, an eighth, a half",
         false,
         {five32, eighth, six32, eighth, half}},
        {"an eighth, seven thirty-seconds, a quarter, a half", false, {eighth, seven32, quarter, half}},
        {"cut time: five sixteenths, a quarter, seven sixteenths, a quarter",
         true,
         {{{2, 2, 2, 2, 2}}, quarter, {{2, 2, 2, 2, 2, 2, 2}}, quarter}},
        {"two beams of a triplet of sixteenths and an eighth, a half",
         false,
         {{{2, 2, 2, 1}, 0, 1}, {{2, 2, 2, 1}, 0, 1}, half}},
        {"five thirty-seconds and an eighth under one beam, a quarter, a half",
         false,
         {{{3, 3, 3, 3, 3, 1}, 0, 1}, quarter, half}},
    };
    const Ink inks[] = {{"clean", 0, 0}, {"thick", 1.2, 1}};
    for (const Ink& ink : inks)
        for (const double size : {0.8, 1.0, 1.2})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                MusicPage page(420, kPageWidth);
                ASSERT_TRUE(page.valid());
                const QRectF clef = page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                double x = 260;
                if (c.cut)
                    x = page.glyph(kCutTime, clef.right() + kSpacing, rowOf(0), MusicPage::Centre, 1, ink.outline)
                            .right() +
                        3 * kSpacing;
                const double barWidth = 3 + ink.stroke;
                for (int k = 0; k < 4; ++k, x += 4 * kSpacing) drawQuarter(page, x, 0, true, ink);
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                x += 2 * kSpacing;

                std::vector<Built> want;
                long onset = 0;
                for (const GroupItem& item : c.items) {
                    if (item.beams.empty()) {
                        x = drawPlainNote(page, x, item.type, ink);
                        want.push_back({tools::testing::trebleKey(1), item.type, 0, onset});
                        onset += ticksOf(item.type);
                        continue;
                    }
                    // The group counts in its shortest value; its notes' onsets are rounded to ticks in the built
                    // score (a seventh of a value is no whole number of them).
                    const std::size_t inside = item.beams.size() - item.plainTail;
                    const int finest = *std::max_element(item.beams.begin(), item.beams.end());
                    long units = 0;
                    for (std::size_t k = 0; k < inside; ++k) units += 1L << (finest - item.beams[k]);
                    // Three take the time of two of their value, more the time of four.
                    const long time = (units == 3 ? 2 : 4) * ticksOf(finest + 3);
                    long before = 0;
                    for (std::size_t k = 0; k < inside; ++k) {
                        want.push_back({tools::testing::trebleKey(groupPosition(static_cast<int>(k))),
                                        item.beams[k] + 3, static_cast<int>(units), onset + time * before / units});
                        before += 1L << (finest - item.beams[k]);
                    }
                    onset += time;
                    for (std::size_t k = inside; k < item.beams.size(); ++k) {
                        want.push_back({tools::testing::trebleKey(groupPosition(static_cast<int>(k))),
                                        item.beams[k] + 3, 0, onset});
                        onset += ticksOf(item.beams[k] + 3);
                    }
                    x = drawBeamedGroup(page, x, item.beams, ink);
                }
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rect(kPageWidth - 43, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rescale(size);

                std::vector<Built> got;
                const QString file = QString("groups-%1-%2-%3.png").arg(&c - cases).arg(ink.name).arg(size);
                readPage(page, file, "TRIPLET_PAGE_SHOTS",
                         [&](CKvDoc& doc, int last) { got = secondMeasure(doc, last); });
                expectNotesNear(got, want);
            }
}

// Each page: a measure of four quarters, then a measure of two voices, as piano music prints an inner voice: the upper
// voice (stems up) holds beamed groups of five or six sixteenths, each in the time of a quarter, and plain quarters or
// a half; the lower voice (stems down) enters late, its rests before it not printed, in the column of an upper note
// after a group, with a quarter rest lowered to the bottom line or with a note. Some groups carry their number over the
// beam. The written values overfill the upper voice; once its groups make it add up, the lower voice enters where its
// first element stands and every note keeps its onset. Clean and thick ink, printed at 0.8, 1.0 and 1.2 times the size.
TEST_F(TripletPages, AVoiceEnteringLateBesideGroupsOfFiveAndSixKeepsItsOnsets) {
    ASSERT_TRUE(QFileInfo::exists("/usr/share/fonts/opentype/urw-base35/C059-Italic.otf"));
    constexpr const char* kDigitFace = "/usr/share/fonts/opentype/urw-base35/C059-Italic.otf";
    constexpr int kHalf = 2, kQuarter = 3, kSixteenth = 5;
    constexpr int kRest = 0;  // a lower element that is a quarter rest
    const GroupItem half{{}, kHalf}, quarter{{}, kQuarter}, five{{2, 2, 2, 2, 2}}, six{{2, 2, 2, 2, 2, 2}};
    struct Lower {
        int beat;  // its onset, in quarters
        int type;  // kRest, kHalf or kQuarter
    };
    struct Case {
        const char* name;
        std::vector<GroupItem> upper;
        std::vector<Lower> lower;
        bool numbers;  // the groups' numbers printed over their beams
    };
    const Case cases[] = {
        {"five and six sixteenths, a half; the lower voice rests on the third beat, then a quarter",
         {five, six, half},
         {{2, kRest}, {3, kQuarter}},
         true},
        {"six sixteenths, a quarter, a half; the lower voice enters with quarters on the second beat",
         {six, quarter, half},
         {{1, kQuarter}, {2, kQuarter}, {3, kQuarter}},
         false},
        {"a quarter, five sixteenths, a half; the lower voice enters with a half on the third beat",
         {quarter, five, half},
         {{2, kHalf}},
         true},
        {"six and six sixteenths, two quarters; the lower voice rests on the third beat, then a quarter",
         {six, six, quarter, quarter},
         {{2, kRest}, {3, kQuarter}},
         false},
    };
    constexpr int kLowerPlace = 5;  // the lower voice's heads, under the staff's bottom line
    const Ink inks[] = {{"clean", 0, 0}, {"thick", 1.2, 1}};
    for (const Ink& ink : inks)
        for (const double size : {0.8, 1.0, 1.2})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                MusicPage page(480, kPageWidth);
                ASSERT_TRUE(page.valid());
                page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const double barWidth = 3 + ink.stroke;
                double x = 260;
                for (int k = 0; k < 4; ++k, x += 4 * kSpacing) drawQuarter(page, x, 0, true, ink);
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                x += 2 * kSpacing;

                std::vector<Built> want;
                std::map<long, double>
                    columns;  // by onset in ticks: the x of an upper onset, or of a half's second beat
                long onset = 0;
                for (const GroupItem& item : c.upper) {
                    columns[onset] = x;
                    if (item.beams.empty()) {
                        const QRectF head = page.glyph(item.type == kHalf ? kOpenHead : kFilledHead, x, rowOf(1),
                                                       MusicPage::Centre, 1, ink.outline);
                        page.rect(head.right() - 2 - ink.stroke, rowOf(1) - 3.5 * kSpacing, 2 + ink.stroke,
                                  3.5 * kSpacing);
                        want.push_back({tools::testing::trebleKey(1), item.type, 0, onset});
                        // A half leaves room for an element of the lower voice on its second beat.
                        if (item.type == kHalf) columns[onset + kQuarterTicks] = x + 4 * kSpacing;
                        onset += ticksOf(item.type);
                        x += (item.type == kHalf ? 8 : 4) * kSpacing;
                        continue;
                    }
                    const long count = static_cast<long>(item.beams.size());
                    for (long k = 0; k < count; ++k)
                        want.push_back({tools::testing::trebleKey(groupPosition(static_cast<int>(k))), kSixteenth,
                                        static_cast<int>(count), onset + kQuarterTicks * k / count});
                    if (c.numbers) {
                        const double beam = rowOf(groupPosition(static_cast<int>(count) - 1)) - 4 * kSpacing;
                        const std::u32string digit(1, static_cast<char32_t>(U'0' + count));
                        const double em = 1.3 * kSpacing, middle = x + (count - 1) * 0.9 * kSpacing;
                        const QRectF box = MusicPage(200, 200).text({{digit}}, kDigitFace, em, 0, 100, ink.outline);
                        page.text({{digit}}, kDigitFace, em, middle - box.center().x(),
                                  beam - kSpacing + 100 - box.bottom(), ink.outline);
                    }
                    onset += kQuarterTicks;
                    x = drawBeamedGroup(page, x, item.beams, ink);
                }
                for (const Lower& l : c.lower) {
                    const long at = l.beat * kQuarterTicks;
                    ASSERT_TRUE(columns.contains(at));
                    const double lx = columns[at];
                    if (l.type == kRest) {
                        page.glyph(kQuarterRest, lx, rowOf(6), MusicPage::Origin, 1, ink.outline);
                        continue;
                    }
                    const QRectF head = page.glyph(l.type == kHalf ? kOpenHead : kFilledHead, lx, rowOf(kLowerPlace),
                                                   MusicPage::Centre, 1, ink.outline);
                    page.rect(head.left(), rowOf(kLowerPlace), 2 + ink.stroke, 3.5 * kSpacing);
                    want.push_back({tools::testing::trebleKey(kLowerPlace), l.type, 0, at});
                }
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rect(kPageWidth - 43, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rescale(size);

                std::vector<Built> got;
                const QString file = QString("late-voice-%1-%2-%3.png").arg(&c - cases).arg(ink.name).arg(size);
                readPage(page, file, "TRIPLET_PAGE_SHOTS",
                         [&](CKvDoc& doc, int last) { got = secondMeasure(doc, last); });
                const auto byOnsetAndKey = [](const Built& a, const Built& b) {
                    return a.onset != b.onset ? a.onset < b.onset : a.key < b.key;
                };
                std::sort(got.begin(), got.end(), byOnsetAndKey);
                std::sort(want.begin(), want.end(), byOnsetAndKey);
                expectNotesNear(got, want);
            }
}

// Each page: a measure of four quarters, then a measure of beamed groups printed without a number that the score
// times in ticks of which a seventh of a value is no whole number: seven thirty-seconds filling an eighth on the beat
// or after an eighth, seven sixteenths filling a quarter twice in a row or a half in cut time; five sixteenths (whole
// ticks) beside them. The page gives every note at its exact onset in the measure, a seventh of the group's time
// apart, not the ticks the score rounds them to. Clean and thick ink.
TEST_F(TripletPages, NotesOfAGroupOfSevenAreGivenAtTheirExactOnsets) {
    constexpr char32_t kCutTime = 0x3A;
    constexpr int kHalf = 2, kQuarter = 3, kEighth = 4;
    const GroupItem half{{}, kHalf}, quarter{{}, kQuarter}, eighth{{}, kEighth};
    const GroupItem seven32{{3, 3, 3, 3, 3, 3, 3}}, seven16{{2, 2, 2, 2, 2, 2, 2}}, five16{{2, 2, 2, 2, 2}};
    struct Case {
        const char* name;
        bool cut;  // 2/2 with the cut-time sign; else 4/4
        std::vector<GroupItem> items;
    };
    const Case cases[] = {
        {"seven thirty-seconds on the beat", false, {seven32, eighth, quarter, half}},
        {"seven thirty-seconds after an eighth", false, {eighth, seven32, quarter, half}},
        {"two groups of seven sixteenths", false, {seven16, seven16, half}},
        {"five and seven sixteenths", false, {five16, seven16, half}},
        {"cut time: seven sixteenths, a quarter, a half", true, {seven16, quarter, half}},
    };
    // An onset as parts of a tick: `parts` of them, `perTick` to the tick; equal when the fractions are.
    struct Exact {
        long parts, perTick;
        bool operator==(const Exact& o) const { return parts * o.perTick == o.parts * perTick; }
    };
    const Ink inks[] = {{"clean", 0, 0}, {"thick", 1.2, 1}};
    for (const Ink& ink : inks)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink");
            MusicPage page(420, kPageWidth);
            ASSERT_TRUE(page.valid());
            const QRectF clef = page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
            double x = 260;
            if (c.cut)
                x = page.glyph(kCutTime, clef.right() + kSpacing, rowOf(0), MusicPage::Centre, 1, ink.outline).right() +
                    3 * kSpacing;
            const double barWidth = 3 + ink.stroke;
            for (int k = 0; k < 4; ++k, x += 4 * kSpacing) drawQuarter(page, x, 0, true, ink);
            page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
            x += 2 * kSpacing;

            // The notes' keys and exact onsets, in order.
            std::vector<std::pair<int, Exact>> want;
            long onset = 0;
            for (const GroupItem& item : c.items) {
                if (item.beams.empty()) {
                    x = drawPlainNote(page, x, item.type, ink);
                    want.push_back({tools::testing::trebleKey(1), {onset, 1}});
                    onset += ticksOf(item.type);
                    continue;
                }
                // In the time of four of its values.
                const long count = static_cast<long>(item.beams.size()), time = 4 * ticksOf(item.beams.front() + 3);
                for (long k = 0; k < count; ++k)
                    want.push_back({tools::testing::trebleKey(groupPosition(static_cast<int>(k))),
                                    {onset * count + time * k, count}});
                onset += time;
                x = drawBeamedGroup(page, x, item.beams, ink);
            }
            page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
            page.rect(kPageWidth - 43, kStaffTop - 1, barWidth, 4 * kSpacing + 2);

            std::vector<std::pair<int, Exact>> got;
            const QString file = QString("sevens-%1-%2.png").arg(&c - cases).arg(ink.name);
            readPage(page, file, "TRIPLET_PAGE_SHOTS", [&](CKvDoc& doc, int last) {
                CKvMeas* meas = tools::testing::firstSystemMeasure(doc, last, 1);
                ASSERT_NE(meas, nullptr);
                const std::map<const CKvMsg*, tools::TickFraction> onsets = tools::MeasureOnsets(*meas);
                tools::testing::forEachMeasureMember(meas, [&](CKvMsg& m) {
                    const auto at = onsets.find(&m);
                    if (m.m_nKind == MsgKind::Note && at != onsets.end())
                        got.push_back({m.GetMidiKey(), {at->second.parts, at->second.perTick}});
                });
            });
            std::stable_sort(got.begin(), got.end(), [](const auto& a, const auto& b) {
                return a.second.parts * b.second.perTick < b.second.parts * a.second.perTick;
            });
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t k = 0; k < got.size(); ++k) {
                EXPECT_EQ(got[k].first, want[k].first) << "note " << k;
                EXPECT_TRUE(got[k].second == want[k].second)
                    << "note " << k << ": " << got[k].second.parts << "/" << got[k].second.perTick << " ticks, not "
                    << want[k].second.parts << "/" << want[k].second.perTick;
            }
        }
}

// Each page: a measure of four quarters, then a measure of 4/4 whose runs are printed without a number, as romantic
// piano music prints them: one beam over two beats of seven, six or five sixteenths each (fourteen, twelve or ten
// notes), before or after a half; nine or ten thirty-seconds filling a beat. The written values overfill the measure;
// each run of a beat is a group in the time of four of its values (nine and ten: of eight), the long beam as many such
// groups as it has beats. Clean and thick ink, printed at 0.8 and 1.0 times the size.
TEST_F(TripletPages, LongRunsFillTheirBeatsUnderOneBeamOrInBeatsOfNineAndTen) {
    constexpr int kHalf = 2, kQuarter = 3;
    // A run: `groups` groups of `count` notes of beam level `level` (2 sixteenths, 3 thirty-seconds) under one beam,
    // each in the time of `values` of them; or (count 0) a plain note of value `type`.
    struct Run {
        int count = 0, groups = 1, level = 0, values = 0;
        int type = 0;
    };
    const Run half{0, 0, 0, 0, kHalf}, quarter{0, 0, 0, 0, kQuarter};
    const Run sevens{7, 2, 2, 4}, sixes{6, 2, 2, 4}, fives{5, 2, 2, 4}, nine{9, 1, 3, 8}, ten{10, 1, 3, 8};
    struct Case {
        const char* name;
        std::vector<Run> runs;
    };
    const Case cases[] = {
        {"fourteen sixteenths under one beam, a half", {sevens, half}},
        {"a half, fourteen sixteenths under one beam", {half, sevens}},
        {"twelve sixteenths under one beam, a half", {sixes, half}},
        {"ten sixteenths under one beam, a half", {fives, half}},
        {"nine thirty-seconds, ten thirty-seconds, a half", {nine, ten, half}},
        {"a quarter, ten thirty-seconds, a half", {quarter, ten, half}},
    };
    const Ink inks[] = {{"clean", 0, 0}, {"thick", 1.2, 1}};
    for (const Ink& ink : inks)
        for (const double size : {0.8, 1.0})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                MusicPage page(420, kPageWidth);
                ASSERT_TRUE(page.valid());
                page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                double x = 260;
                const double barWidth = 3 + ink.stroke;
                for (int k = 0; k < 4; ++k, x += 4 * kSpacing) drawQuarter(page, x, 0, true, ink);
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                x += 2 * kSpacing;

                std::vector<Built> want;
                long onset = 0;
                for (const Run& run : c.runs) {
                    if (run.count == 0) {
                        x = drawPlainNote(page, x, run.type, ink);
                        want.push_back({tools::testing::trebleKey(1), run.type, 0, onset});
                        onset += ticksOf(run.type);
                        continue;
                    }
                    // Onsets are rounded to ticks in the built score.
                    const long time = run.values * ticksOf(run.level + 3);
                    for (int k = 0; k < run.count * run.groups; ++k)
                        want.push_back({tools::testing::trebleKey(groupPosition(k)), run.level + 3, run.count,
                                        onset + time * (k / run.count) + time * (k % run.count) / run.count});
                    onset += time * run.groups;
                    x = drawBeamedGroup(
                        page, x, std::vector<int>(static_cast<std::size_t>(run.count * run.groups), run.level), ink);
                }
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rect(kPageWidth - 43, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rescale(size);

                std::vector<Built> got;
                const QString file = QString("runs-%1-%2-%3.png").arg(&c - cases).arg(ink.name).arg(size);
                readPage(page, file, "TRIPLET_PAGE_SHOTS",
                         [&](CKvDoc& doc, int last) { got = secondMeasure(doc, last); });
                expectNotesNear(got, want);
            }
}

// Each page: a measure of compound time (6/8 or 9/8, its digits after the clef) in beamed threes of eighths, then a
// measure in which duplets and quadruplets printed without their number share the beats with plain threes: two eighths
// under a beam of their own, or four, in the time of three eighths (a dotted quarter); two quarters beside a bracket of
// their own in the time of three quarters (two beats of 9/8). Duplets leave the written values short of the measure,
// quadruplets overfill it; the groups make it add up. Clean and thick ink, printed at 0.8 and 1.0 times the size.
TEST_F(TripletPages, DupletsAndQuadrupletsFillTheBeatsOfCompoundTime) {
    constexpr int kQuarter = 3, kEighth = 4;
    // A beat of the second measure: `count` eighths under one beam (3 plain, 2 a duplet, 4 a quadruplet), or (quarters)
    // two bracketed quarters in the time of three.
    struct Beat {
        int count = 3;
        bool quarters = false;
    };
    const Beat three{3}, duplet{2}, quadruplet{4}, quarters{2, true};
    struct Case {
        const char* name;
        int beats;  // dotted quarters of the measure: 2 (6/8) or 3 (9/8)
        std::vector<Beat> items;
    };
    const Case cases[] = {
        {"6/8: two duplets", 2, {duplet, duplet}},
        {"6/8: three eighths, a duplet", 2, {three, duplet}},
        {"6/8: a quadruplet, three eighths", 2, {quadruplet, three}},
        {"6/8: two quadruplets", 2, {quadruplet, quadruplet}},
        {"9/8: a duplet, three eighths, a duplet", 3, {duplet, three, duplet}},
        {"9/8: three eighths, a quadruplet, three eighths", 3, {three, quadruplet, three}},
        {"9/8: two bracketed quarters, three eighths", 3, {quarters, three}},
    };
    const long eighth = kQuarterTicks / 2;
    const Ink inks[] = {{"clean", 0, 0}, {"thick", 1.2, 1}};
    for (const Ink& ink : inks)
        for (const double size : {0.8, 1.0})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                MusicPage page(420, kPageWidth);
                ASSERT_TRUE(page.valid());
                const QRectF clef = page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const double digits = clef.right() + kSpacing;
                const double upper = page.glyph(static_cast<char32_t>('0' + 3 * c.beats), digits, kStaffTop,
                                                MusicPage::Top, 1, ink.outline)
                                         .right();
                const double lower =
                    page.glyph(U'8', digits, kStaffTop + 2 * kSpacing, MusicPage::Top, 1, ink.outline).right();
                double x = std::max(upper, lower) + 3 * kSpacing;
                const double barWidth = 3 + ink.stroke;
                for (int k = 0; k < c.beats; ++k) x = drawBeamedGroup(page, x, {1, 1, 1}, ink);
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                x += 2 * kSpacing;

                std::vector<Built> want;
                long onset = 0;
                for (const Beat& item : c.items) {
                    if (item.quarters) {
                        // Two quarters in the time of three, the bracket over their stems.
                        const double first = x;
                        for (int k = 0; k < 2; ++k, x += 5 * kSpacing) {
                            drawQuarter(page, x, 1, true, ink);
                            want.push_back(
                                {tools::testing::trebleKey(1), kQuarter, 2, onset + 3 * kQuarterTicks * k / 2});
                        }
                        drawBracket(page, first - 0.6 * kSpacing, x - 3.4 * kSpacing, rowOf(1) - 3.5 * kSpacing, ink);
                        onset += 3 * kQuarterTicks;
                        continue;
                    }
                    // The beat's eighths share a dotted quarter.
                    const int tuplet = item.count == 3 ? 0 : item.count;
                    for (int k = 0; k < item.count; ++k)
                        want.push_back({tools::testing::trebleKey(groupPosition(k)), kEighth, tuplet,
                                        onset + 3 * eighth * k / item.count});
                    onset += 3 * eighth;
                    x = drawBeamedGroup(page, x, std::vector<int>(static_cast<std::size_t>(item.count), 1), ink);
                }
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rect(kPageWidth - 43, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rescale(size);

                std::vector<Built> got;
                const QString file = QString("compound-%1-%2-%3.png").arg(&c - cases).arg(ink.name).arg(size);
                readPage(page, file, "TRIPLET_PAGE_SHOTS",
                         [&](CKvDoc& doc, int last) { got = secondMeasure(doc, last); });
                expectNotesNear(got, want);
            }
}

// A beamed group printed high, stems down: the heads step up from staff position -5 (over the top line) by two steps,
// then start again from it, with a ledger line at -6; the flat beam ends the stems 3.5 spaces under the lowest head, so
// that a number under it crosses the staff's bottom line. From x, returns the x after the group.
int highPosition(int k) {
    return -5 - k % 3;
}

double drawHighBeamedGroup(MusicPage& page, double x, int count, const Ink& ink) {
    const double width = 2 + ink.stroke, thick = 0.5 * kSpacing + ink.stroke;
    const double end = rowOf(highPosition(0)) + 3.5 * kSpacing;
    double first = 0, last = 0;
    for (int k = 0; k < count; ++k, x += 1.8 * kSpacing) {
        const double row = rowOf(highPosition(k));
        const QRectF head = page.glyph(kFilledHead, x, row, MusicPage::Centre, 1, ink.outline);
        if (highPosition(k) <= -6)
            page.rect(head.left() - 0.3 * kSpacing, rowOf(-6) - 1, head.width() + 0.6 * kSpacing, 2);
        page.rect(head.left(), row, width, end - row);
        (k == 0 ? first : last) = head.left();
    }
    page.rect(first, end - thick, last + width - first, thick);
    return x + 1.2 * kSpacing;
}

// Each page: a measure of compound time (6/8 or 9/8) in beamed threes of eighths, then a measure in which duplets and
// quadruplets printed with their number (2 or 4 over the beam, alone or in the break of a bracket) share the beats
// with plain threes, so that the written values add up to the measure as they are: a quadruplet's lost eighth and a
// duplet's gained one cancel. The printed numbers make them tuplets all the same; a group printed high, stems down,
// has its number under the beam, across the staff's bottom line. Clean and thick ink, printed at 0.8 and 1.0 times the
// size.
TEST_F(TripletPages, PrintedNumbersMakeDupletsAndQuadrupletsWhereTheWrittenValuesAddUp) {
    constexpr int kEighth = 4;
    struct Beat {
        int count = 3;  // eighths under one beam: 3 plain, 2 a duplet, 4 a quadruplet
        bool bracket = false;
        bool high = false;  // stems down, the number under the beam (drawHighBeamedGroup)
    };
    struct Case {
        const char* name;
        int beats;  // dotted quarters of the measure: 2 (6/8) or 3 (9/8)
        std::vector<Beat> items;
    };
    const Case cases[] = {
        {"6/8: a quadruplet, a duplet", 2, {{4}, {2}}},
        {"6/8: a duplet, a quadruplet", 2, {{2}, {4}}},
        {"6/8: a bracketed duplet, a bracketed quadruplet", 2, {{2, true}, {4, true}}},
        {"9/8: a bracketed quadruplet, three eighths, a duplet", 3, {{4, true}, {3}, {2}}},
        {"9/8: a duplet, three eighths, a quadruplet", 3, {{2}, {3}, {4}}},
        {"6/8: a high quadruplet, a high duplet", 2, {{4, false, true}, {2, false, true}}},
        {"9/8: a quadruplet, three eighths, a high duplet", 3, {{4}, {3}, {2, false, true}}},
    };
    const long eighth = kQuarterTicks / 2;
    const Ink inks[] = {{"clean", 0, 0}, {"thick", 1.2, 1}};
    for (const Ink& ink : inks)
        for (const double size : {0.8, 1.0})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                MusicPage page(420, kPageWidth);
                ASSERT_TRUE(page.valid());
                const QRectF clef = page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const double digits = clef.right() + kSpacing;
                const double upper = page.glyph(static_cast<char32_t>('0' + 3 * c.beats), digits, kStaffTop,
                                                MusicPage::Top, 1, ink.outline)
                                         .right();
                const double lower =
                    page.glyph(U'8', digits, kStaffTop + 2 * kSpacing, MusicPage::Top, 1, ink.outline).right();
                double x = std::max(upper, lower) + 3 * kSpacing;
                const double barWidth = 3 + ink.stroke;
                for (int k = 0; k < c.beats; ++k) x = drawBeamedGroup(page, x, {1, 1, 1}, ink);
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                x += 2 * kSpacing;

                std::vector<Built> want;
                long onset = 0;
                for (const Beat& item : c.items) {
                    const int tuplet = item.count == 3 ? 0 : item.count;
                    for (int k = 0; k < item.count; ++k)
                        want.push_back({tools::testing::trebleKey(item.high ? highPosition(k) : groupPosition(k)),
                                        kEighth, tuplet, onset + 3 * eighth * k / item.count});
                    onset += 3 * eighth;
                    const double first = x;
                    if (item.high) {
                        x = drawHighBeamedGroup(page, x, item.count, ink);
                        // The number under the middle of the stems (at the heads' left edges), half a space under
                        // the beam.
                        const double middle = (first + x - 3 * kSpacing) / 2 - 0.6 * kSpacing;
                        drawTupletDigit(page, middle, rowOf(highPosition(0)) + 4 * kSpacing + 0.45 * kSpacing, tuplet,
                                        ink);
                        continue;
                    }
                    x = drawBeamedGroup(page, x, std::vector<int>(static_cast<std::size_t>(item.count), 1), ink);
                    if (tuplet == 0) continue;
                    // The number over the middle of the group's stems, half a space over the beam; or a bracket a
                    // space and a half over the beam, its hooks down at the first and last stems, the number in its
                    // break.
                    const double beam = rowOf(groupPosition(item.count - 1)) - 4 * kSpacing;
                    // The first head is centred on `first`, the last 3 spaces before the x after the group; the
                    // stems stand at the heads' right edges.
                    const double left = first + 0.5 * kSpacing, right = x - 2.4 * kSpacing;
                    const double middle = (left + right) / 2;
                    if (item.bracket)
                        drawTupletBracket(page, left, right, beam - 1.5 * kSpacing, 0, true, tuplet, ink);
                    else
                        drawTupletDigit(page, middle, beam - 0.5 * kSpacing - 0.45 * kSpacing, tuplet, ink);
                }
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rect(kPageWidth - 43, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rescale(size);

                std::vector<Built> got;
                const QString file = QString("numbered-%1-%2-%3.png").arg(&c - cases).arg(ink.name).arg(size);
                readPage(page, file, "TRIPLET_PAGE_SHOTS",
                         [&](CKvDoc& doc, int last) { got = secondMeasure(doc, last); });
                expectNotesNear(got, want);
            }
}

// The lyric syllables and texts anywhere in the built page's measures.
std::vector<std::string> wordsOf(CKvDoc& doc, int pageIndex) {
    std::vector<std::string> out;
    const std::function<void(CKvMsg&)> visit = [&](CKvMsg& m) {
        if (m.m_nKind == MsgKind::Text || m.m_nKind == MsgKind::MultiLineText) {
            const auto lyric = quorbel::readLyricRecord(std::as_const(m).head());
            out.push_back(lyric ? platform::utf16ToUtf8(lyric->text) : "(text)");
        }
        for (short k = 0; k < m.GetMsgNum(); ++k)
            if (CKvMsg* child = m.GetMsg(k)) visit(*child);
    };
    tools::testing::forEachSystemMeasure(doc, pageIndex, [&](short, short, int, CKvMeas& meas) {
        for (short i = 0; i < meas.GetMsgNum(); ++i)
            if (CKvMsg* m = meas.GetMsg(i)) visit(*m);
    });
    return out;
}

constexpr const char* kNameFace = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf";
constexpr double kLowerTop = kStaffTop + 12 * kSpacing, kSystemLeft = 300;

// Draws a piano system of two treble staves, joined at the left, of two measures: on one staff four groups of three
// beamed eighths a measure, their printed 3s (the digit `digitEm` pixels to the em in `face`) half a space beyond
// the beams; on the other two half notes a measure. The instrument's name stands left of the system, level with
// the numbers. upper: the triplets are on the upper staff, stems down (numbers under the beams); else on the lower
// staff, stems up (numbers over the beams). stemsUp (where given) turns the triplets' stems, their numbers at the
// beams' side; places (where given) are the staff positions of each group's notes; shift (where given) draws the
// system that far below the page's first staff.
void drawPianoTriplets(MusicPage& page, bool upper, const Ink& ink, const char* face, double digitEm, int stemsUp = -1,
                       const std::vector<int>& places = {}, double shift = 0) {
    const bool down = stemsUp < 0 ? upper : stemsUp == 0;
    const double staffTop = kStaffTop + shift, lowerTop = kLowerTop + shift;
    if (shift != 0) page.staff(staffTop);
    page.staff(lowerTop);
    const double bottom = lowerTop + 4 * kSpacing;
    page.erase(0, staffTop - kSpacing, kSystemLeft, bottom - staffTop + 2 * kSpacing);
    const double barWidth = 3 + ink.stroke;
    page.rect(kSystemLeft, staffTop - 1, barWidth, bottom - staffTop + 2);
    for (const double top : {staffTop, lowerTop})
        page.glyph(kTrebleClef, kSystemLeft + 20, rowIn(top, 0), MusicPage::Centre, 1, ink.outline);
    const double tripletTop = upper ? staffTop : lowerTop, plainTop = upper ? lowerTop : staffTop;
    const std::vector<int> heads = !places.empty() ? places
                                   : down          ? std::vector<int>{-3, -2, -1}
                                                   : std::vector<int>{1, 2, 3};
    // The beam's outer edge: 3.5 spaces beyond the middle head, or beyond the farthest head of given places.
    const int anchor = places.empty() ? heads[1]
                       : down         ? *std::max_element(heads.begin(), heads.end())
                                      : *std::min_element(heads.begin(), heads.end());
    const double end = rowIn(tripletTop, anchor) + (down ? 3.5 : -3.5) * kSpacing;
    const double thick = 0.5 * kSpacing + ink.stroke, width = 2 + ink.stroke;
    MusicPage trial(200, 200);
    const QRectF digit = trial.text({{U"3"}}, face, digitEm, 0, 100, ink.outline);
    const double numberRow =
        down ? end + 0.5 * kSpacing + digit.height() / 2 : end - 0.5 * kSpacing - digit.height() / 2;
    double x = kSystemLeft + 5 * kSpacing;
    for (int m = 0; m < 2; ++m) {
        const double start = x;
        for (int g = 0; g < 4; ++g, x += 0.8 * kSpacing) {
            double first = 0, last = 0;
            for (std::size_t k = 0; k < heads.size(); ++k, x += 2.2 * kSpacing) {
                const double row = rowIn(tripletTop, heads[k]);
                const QRectF head = page.glyph(kFilledHead, x, row, MusicPage::Centre, 1, ink.outline);
                const double stemX = down ? head.left() : head.right() - width;
                page.rect(stemX, std::min(row, end), width, std::abs(end - row));
                (k == 0 ? first : last) = stemX;
            }
            page.rect(first, down ? end - thick : end, last + width - first, thick);
            page.text({{U"3"}}, face, digitEm, (first + last + width) / 2 - digit.center().x(),
                      numberRow + 100 - digit.center().y(), ink.outline);
        }
        for (const double at : {start, (start + x) / 2}) {
            const QRectF head = page.glyph(kOpenHead, at, rowIn(plainTop, 0), MusicPage::Centre, 1, ink.outline);
            page.rect(head.right() - width, rowIn(plainTop, 0) - 3.5 * kSpacing, width, 3.5 * kSpacing);
        }
        page.rect(x, staffTop - 1, barWidth, bottom - staffTop + 2);
        x += 2 * kSpacing;
    }
    page.rect(kPageWidth - 43, staffTop - 1, barWidth, bottom - staffTop + 2);
    constexpr double kNameEm = 1.8 * kSpacing;
    const QRectF name = MusicPage(200, 400).text({{U"Piano"}}, kNameFace, kNameEm, 0, 100, ink.outline);
    page.text({{U"Piano"}}, kNameFace, kNameEm, kSystemLeft - 2 * kSpacing - name.right(),
              numberRow + 100 - name.center().y(), ink.outline);
}

// The piano system with its numbers as an italic digit of a serif text face, a little under and a little over a
// space high, with either staff in triplets. The numbers belong to the beams: the built page holds no lyric
// syllable or text, whose row the name level with them would otherwise vouch for.
TEST_F(TripletPages, NumbersOfBeamedTripletsAreNoSyllables) {
    constexpr const char* kFaces[] = {"/usr/share/fonts/opentype/urw-base35/C059-Italic.otf",
                                      "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Italic.otf"};
    for (const char* face : kFaces) ASSERT_TRUE(QFileInfo::exists(face)) << face << " is not installed";
    ASSERT_TRUE(QFileInfo::exists(kNameFace)) << kNameFace << " is not installed";
    const Ink inks[] = {{"clean", 0, 0}, {"thick", 1.2, 1}};
    for (const double em : {1.3, 1.8})
        for (std::size_t f = 0; f < std::size(kFaces); ++f)
            for (const Ink& ink : inks)
                for (const double size : {0.8, 1.0, 1.2})
                    for (const bool upper : {true, false}) {
                        SCOPED_TRACE(
                            std::string(upper ? "under the upper staff's beams" : "over the lower staff's beams") +
                            ", " + ink.name + " ink, size " + std::to_string(size) + ", " + kFaces[f] + " at " +
                            std::to_string(em));
                        MusicPage page(static_cast<int>(kLowerTop + 8 * kSpacing), kPageWidth);
                        ASSERT_TRUE(page.valid());
                        drawPianoTriplets(page, upper, ink, kFaces[f], em * kSpacing);
                        page.rescale(size);
                        std::vector<std::string> words;
                        const QString file =
                            QString("numbers-%1-%2-%3-%4-%5.png").arg(em).arg(f).arg(upper).arg(ink.name).arg(size);
                        readPage(page, file, "TRIPLET_PAGE_SHOTS",
                                 [&](CKvDoc& doc, int last) { words = wordsOf(doc, last); });
                        EXPECT_EQ(words, std::vector<std::string>{});
                    }
}

// What the built page draws of one staff's beamed triplets: each note's stem (true up), each tuplet's style
// (the low bits of its flags: 2 a bracket around its number, 4 the number alone) and count; and the pictures of
// leftover ink on any staff.
struct DrawnTriplets {
    std::vector<bool> stemsUp;
    std::vector<std::pair<int, int>> tuplets;  // style, count
    int pictures = 0;
    bool operator==(const DrawnTriplets&) const = default;
};

void PrintTo(const DrawnTriplets& d, std::ostream* os) {
    *os << "stems";
    for (const bool up : d.stemsUp) *os << (up ? " up" : " down");
    *os << "; tuplets";
    for (const auto& [style, count] : d.tuplets) *os << " {style " << style << ", " << count << "}";
    *os << "; " << d.pictures << " pictures";
}

DrawnTriplets drawnTriplets(CKvDoc& doc, int pageIndex, short staffIndex) {
    DrawnTriplets out;
    std::set<std::uint32_t> seen;  // each of a tuplet's notes holds it
    const std::function<void(CKvMsg&)> visit = [&](CKvMsg& m) {
        if (m.m_nKind == MsgKind::Note) out.stemsUp.push_back(m.m_nStem < 0);
        if (m.m_nKind == MsgKind::MeasTuplet && seen.insert(m.m_dwMsgID).second)
            out.tuplets.emplace_back(m.m_wFlags & 0x0F, m.tupletCount());
        for (short k = 0; k < m.GetMsgNum(); ++k)
            if (CKvMsg* child = m.GetMsg(k)) visit(*child);
    };
    tools::testing::forEachSystemMeasure(doc, pageIndex, [&](short, short staff, int, CKvMeas& meas) {
        for (short i = 0; i < meas.GetMsgNum(); ++i)
            if (CKvMsg* m = meas.GetMsg(i)) {
                if (m->m_nKind == MsgKind::Bitmap) ++out.pictures;
                if (staff == staffIndex) visit(*m);
            }
    });
    return out;
}

// Beamed eighth triplets on either staff of the piano system, stems up or down, their italic 3s at the beams: the
// built score turns every stem as printed and shows each triplet's number once, at its beam, without a bracket the
// page does not print; no 3 is left as a text or as a picture of its ink.
TEST_F(TripletPages, PrintedNumbersOfBeamedTripletsAreDrawnOnceWithTheirStems) {
    constexpr const char* kFace = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Italic.otf";
    constexpr int kNumberOnly = 4;
    ASSERT_TRUE(QFileInfo::exists(kFace)) << kFace << " is not installed";
    ASSERT_TRUE(QFileInfo::exists(kNameFace)) << kNameFace << " is not installed";
    struct Case {
        const char* name;
        bool upper, up;
        std::vector<int> places;  // of each group's notes; empty: on the side away from the stems
    };
    const Case cases[] = {
        {"upper staff, stems up", true, true, {}},
        {"upper staff, stems down", true, false, {}},
        {"lower staff, stems up", false, true, {}},
        {"lower staff, stems down", false, false, {}},
        {"upper staff, stems up, rising over the middle line", true, true, {2, 0, -3}},
        {"lower staff, stems down, falling under the middle line", false, false, {-2, 0, 3}},
    };
    const Ink inks[] = {{"clean", 0, 0}, {"thick", 1.2, 1}};
    for (const Ink& ink : inks)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink");
            MusicPage page(static_cast<int>(kLowerTop + 8 * kSpacing), kPageWidth);
            ASSERT_TRUE(page.valid());
            drawPianoTriplets(page, c.upper, ink, kFace, 1.5 * kSpacing, c.up ? 1 : 0, c.places);
            DrawnTriplets got;
            std::vector<std::string> words;
            const QString file = QString("drawn-%1-%2.png").arg(&c - cases).arg(ink.name);
            readPage(page, file, "TRIPLET_PAGE_SHOTS", [&](CKvDoc& doc, int last) {
                got = drawnTriplets(doc, last, c.upper ? 0 : 1);
                words = wordsOf(doc, last);
            });
            DrawnTriplets want;
            want.stemsUp.assign(24, c.up);
            want.tuplets.assign(8, {kNumberOnly, 3});
            EXPECT_EQ(got, want);
            EXPECT_EQ(words, std::vector<std::string>{});
        }
}

// Two piano systems on a page, the triplets on one staff of both, their stems up in one system and down in the
// other: each system's numbers are matched with its own beams, so no 3 is kept as a picture in either.
TEST_F(TripletPages, PrintedNumbersOfBeamedTripletsAreMatchedInTheirOwnSystem) {
    constexpr const char* kFace = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Italic.otf";
    constexpr int kNumberOnly = 4;
    constexpr double kSecondSystem = 28 * kSpacing;
    ASSERT_TRUE(QFileInfo::exists(kFace)) << kFace << " is not installed";
    ASSERT_TRUE(QFileInfo::exists(kNameFace)) << kNameFace << " is not installed";
    struct Case {
        const char* name;
        bool upper, firstUp;
    };
    const Case cases[] = {
        {"upper staff, stems up, then down", true, true},
        {"upper staff, stems down, then up", true, false},
        {"lower staff, stems up, then down", false, true},
        {"lower staff, stems down, then up", false, false},
    };
    const Ink inks[] = {{"clean", 0, 0}, {"thick", 1.2, 1}};
    for (const Ink& ink : inks)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink");
            MusicPage page(static_cast<int>(kLowerTop + kSecondSystem + 8 * kSpacing), kPageWidth);
            ASSERT_TRUE(page.valid());
            drawPianoTriplets(page, c.upper, ink, kFace, 1.5 * kSpacing, c.firstUp ? 1 : 0);
            drawPianoTriplets(page, c.upper, ink, kFace, 1.5 * kSpacing, c.firstUp ? 0 : 1, {}, kSecondSystem);
            DrawnTriplets got;
            const QString file = QString("systems-%1-%2.png").arg(&c - cases).arg(ink.name);
            readPage(page, file, "TRIPLET_PAGE_SHOTS",
                     [&](CKvDoc& doc, int last) { got = drawnTriplets(doc, last, c.upper ? 0 : 1); });
            DrawnTriplets want;
            want.stemsUp.assign(24, c.firstUp);
            want.stemsUp.insert(want.stemsUp.end(), 24, !c.firstUp);
            want.tuplets.assign(16, {kNumberOnly, 3});
            EXPECT_EQ(got, want);
        }
}

// Draws three eighths under one beam, stepping away from the middle line on the side opposite their stems (stems up
// from positions 3, 2, 1; down from -3, -2, -1), each stem 3.5 spaces long from the middle head; with `gap` > 0 an
// italic 3 centred on the stems, `gap` spaces beyond the beam. From x, returns the x after the group.
double drawNumberedEighths(MusicPage& page, double x, bool up, double gap, const Ink& ink) {
    constexpr const char* kFace = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Italic.otf";
    constexpr double kDigitEm = 1.5 * kSpacing;
    const double width = 2 + ink.stroke, thick = 0.5 * kSpacing + ink.stroke;
    const std::vector<int> heads = up ? std::vector<int>{3, 2, 1} : std::vector<int>{-3, -2, -1};
    const double end = rowOf(heads[1]) + (up ? -3.5 : 3.5) * kSpacing;
    double first = 0, last = 0;
    for (std::size_t k = 0; k < heads.size(); ++k, x += 2.2 * kSpacing) {
        const double row = rowOf(heads[k]);
        const QRectF head = page.glyph(kFilledHead, x, row, MusicPage::Centre, 1, ink.outline);
        const double stemX = up ? head.right() - width : head.left();
        page.rect(stemX, std::min(row, end), width, std::abs(end - row));
        (k == 0 ? first : last) = stemX;
    }
    page.rect(first, up ? end : end - thick, last + width - first, thick);
    if (gap > 0) {
        const QRectF digit = MusicPage(200, 200).text({{U"3"}}, kFace, kDigitEm, 0, 100, ink.outline);
        const double row = up ? end - gap * kSpacing - digit.height() / 2 : end + gap * kSpacing + digit.height() / 2;
        page.text({{U"3"}}, kFace, kDigitEm, (first + last + width) / 2 - digit.center().x(),
                  row + 100 - digit.center().y(), ink.outline);
    }
    return x + 0.8 * kSpacing;
}

// Each page: a measure of four quarters, then a 4/4 measure of three beams of three eighths and one flagged eighth,
// two of the beams numbered with a 3 and one not. The written values overfill the measure by a quarter, so any two
// beams in triplets would make it add up: the numbered ones are the triplets, wherever they stand and however far
// beyond their beams the numbers are printed (one of them lower than the other). Stems up with the numbers over the
// beams, or down with them under; clean and thick ink.
TEST_F(TripletPages, PrintedNumbersChooseWhichBeamsAreTriplets) {
    constexpr int kEighth = 4;
    struct Case {
        const char* name;
        std::string items;         // T a numbered beam, B a beam without a number, e a flagged eighth
        std::vector<double> gaps;  // of the numbered beams, in order: spaces from the beam to the number
    };
    const Case cases[] = {
        {"two numbered beams, an eighth, a beam; the second number farther off", "TTeB", {0.4, 1.1}},
        {"two numbered beams, an eighth, a beam; the first number farther off", "TTeB", {1.1, 0.4}},
        {"a numbered beam, a beam, an eighth, a numbered beam", "TBeT", {0.4, 1.1}},
        {"a beam, an eighth, two numbered beams", "BeTT", {0.4, 1.1}},
        {"a numbered beam, a beam, a numbered beam, an eighth", "TBTe", {1.1, 0.4}},
    };
    const Ink inks[] = {{"clean", 0, 0}, {"thick", 1.2, 1}};
    for (const Ink& ink : inks)
        for (const bool up : {true, false})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + (up ? ", stems up" : ", stems down") + ", " + ink.name + " ink");
                MusicPage page(420, kPageWidth);
                ASSERT_TRUE(page.valid());
                page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
                const double barWidth = 3 + ink.stroke;
                double x = 260;
                for (int k = 0; k < 4; ++k, x += 4 * kSpacing) drawQuarter(page, x, 0, true, ink);
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                x += 2 * kSpacing;
                std::vector<Built> want;
                long onset = 0;
                std::size_t numbered = 0;
                const long eighth = ticksOf(kEighth);
                for (const char item : c.items) {
                    if (item == 'e') {
                        drawQuarter(page, x, 1, true, ink, true);
                        x += 3 * kSpacing;
                        want.push_back({tools::testing::trebleKey(1), kEighth, 0, onset});
                        onset += eighth;
                        continue;
                    }
                    const bool triplet = item == 'T';
                    const double gap = triplet ? c.gaps[numbered++] : 0;
                    for (int k = 0; k < 3; ++k) {
                        const int position = up ? 3 - k : -3 + k;
                        want.push_back({tools::testing::trebleKey(position), kEighth, triplet ? 3 : 0,
                                        onset + (triplet ? 2 * eighth * k / 3 : eighth * k)});
                    }
                    onset += triplet ? 2 * eighth : 3 * eighth;
                    x = drawNumberedEighths(page, x, up, gap, ink);
                }
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rect(kPageWidth - 43, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                std::stable_sort(want.begin(), want.end(),
                                 [](const Built& a, const Built& b) { return a.onset < b.onset; });
                std::vector<Built> got;
                const QString file = QString("chosen-%1-%2-%3.png").arg(&c - cases).arg(up).arg(ink.name);
                readPage(page, file, "TRIPLET_PAGE_SHOTS",
                         [&](CKvDoc& doc, int last) { got = secondMeasure(doc, last); });
                EXPECT_EQ(got, want);
            }
}

// A strip of a scanned page in heavy ink: the treble staff of the fourth piano system of e21_song_triplet_piano,
// engraved in the heavy look, scanned and reduced to one bit at the level the preparation picks for the whole
// page. Eighth triplets under thick beams, with thick stems; where a beam's end lies on a staff line, the blurred
// line and beam give the group two beam candidates, the longer one found a little short of its end stem. Every
// note of the second measure keeps its beam: the built measure holds four beams of three notes and no note outside
// them.
TEST_F(TripletPages, BeamEndsOnAStaffLineOfAHeavyScanKeepTheirStems) {
    const std::string path = std::string(PARTIVONA_OMR_TEST_DATA) + "/triplet_beams_heavy_scan.png";
    const std::vector<std::uint8_t> pattern = recognition::testing::LoadPatternFile();
    FrontendState& state = frontendState();
    state.engine.PatternBuffer = pattern;
    RecognitionImage image;
    ASSERT_TRUE(tools::ReadRecognitionImage(path, image)) << path;
    ASSERT_EQ(tools::RecognizeAndBuild(state, image, PreparationOptions{}), 1);
    CKvDoc* doc = state.CurrentRecognitionResult ? state.CurrentRecognitionResult->document() : nullptr;
    ASSERT_NE(doc, nullptr);
    // Notes per beam, and the notes outside any beam, of the second measure.
    std::vector<int> beams;
    int loose = 0;
    CKvMeas* meas = tools::testing::firstSystemMeasure(*doc, doc->GetPageNum() - 1, 1);
    ASSERT_NE(meas, nullptr);
    for (short i = 0; i < meas->GetMsgNum(); ++i) {
        const CKvMsg* m = meas->GetMsg(i);
        if (m && m->m_nKind == MsgKind::Beam) beams.push_back(m->GetMsgNum());
        if (m && m->m_nKind == MsgKind::Note) ++loose;
    }
    EXPECT_EQ(beams, (std::vector<int>{3, 3, 3, 3}));
    EXPECT_EQ(loose, 0);
    state.engine.PatternBuffer = {};
    state.reset();
}

}  // namespace
