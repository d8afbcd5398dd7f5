// Two voices on one staff, as choir parts two to a staff and piano inner voices print them: the upper voice's
// stems up, the lower voice's down, their heads in shared columns. Pages drawn in the music font are read
// through the program's preparation, the recognition engine and the page-to-score builder; each voice keeps its
// own notes, values and onsets.
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <tuple>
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
using recognition::testing::rowIn;
using recognition::testing::rowOf;

constexpr char32_t kFilledHead = 0x1D9, kOpenHead = 0x1D8, kTrebleClef = 0x126, kBassClef = 0x124, kDot = 0x14E,
                   kQuarterRest = 0x1B6;
constexpr int kPageWidth = 2480;     // A4 at 300 dpi
constexpr long kQuarterTicks = 240;  // of the built score
constexpr long kEighthTicks = kQuarterTicks / 2, kSixteenthTicks = kQuarterTicks / 4;
constexpr int kHalf = 2, kQuarter = 3, kEighth = 4, kSixteenth = 5;  // the score's type codes
constexpr double kStemSpaces = 3.5;  // a stem's length beyond its head

// One built note: its key, value (the score's type code: 2 half, 3 quarter), dots and onset in the
// measure in ticks.
struct Built {
    int key, type, dots;
    long onset;
    bool operator==(const Built&) const = default;
    bool operator<(const Built& o) const { return std::tuple(onset, key, type) < std::tuple(o.onset, o.key, o.type); }
};

void PrintTo(const Built& b, std::ostream* os) {
    *os << "{" << b.key << ", type " << b.type << (b.dots ? " dotted" : "") << ", at " << b.onset << "}";
}

struct Ink {
    const char* name;
    double outline;  // pixels of thickening of the glyphs
    int stroke;      // pixels of stems, beams and bar lines beyond the clean ones
};

// A head with its stem up from the right edge or down from the left edge, kStemSpaces long; returns the head.
QRectF drawNote(MusicPage& page, double x, int position, bool open, bool up, const Ink& ink) {
    const QRectF head =
        page.glyph(open ? kOpenHead : kFilledHead, x, rowOf(position), MusicPage::Centre, 1, ink.outline);
    const double width = 2 + ink.stroke;
    const double row = rowOf(position);
    if (up)
        page.rect(head.right() - width, row - kStemSpaces * kSpacing, width, kStemSpaces * kSpacing);
    else
        page.rect(head.left(), row, width, kStemSpaces * kSpacing);
    return head;
}

// The notes of the second measure of the built page, a chord's members apart, in the order of their onsets.
// The single notes (not chords) built in measure `index` of the first system, on staff `staff` or on every staff
// where it is -1, in order.
std::vector<Built> notesOfMeasure(CKvDoc& doc, int pageIndex, int index, int staff = -1) {
    std::vector<Built> out;
    tools::testing::forEachSystemMeasure(doc, pageIndex, [&](int system, int s, int i, CKvMeas& meas) {
        if (system != 0 || i != index || (staff >= 0 && s != staff)) return;
        tools::testing::forEachMeasureMember(&meas, [&](CKvMsg& m) {
            if (m.m_nKind == MsgKind::Note)
                out.push_back({m.GetMidiKey(), static_cast<int>(m.m_wType), static_cast<int>(m.m_byDots),
                               static_cast<long>(m.m_wStartTime)});
        });
    });
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<Built> secondMeasureNotes(CKvDoc& doc, int pageIndex) {
    std::vector<Built> out;
    const auto add = [&](CKvMsg& m) {
        if (m.m_nKind == MsgKind::Note)
            out.push_back({m.GetMidiKey(), static_cast<int>(m.m_wType), static_cast<int>(m.m_byDots),
                           static_cast<long>(m.m_wStartTime)});
    };
    tools::testing::forEachMeasureMember(tools::testing::firstSystemMeasure(doc, pageIndex, 1), [&](CKvMsg& m) {
        if (m.m_nKind != MsgKind::Chord) return add(m);
        for (short k = 0; k < m.GetMsgNum(); ++k)
            if (CKvMsg* member = m.GetMsg(k)) {
                Built b{member->GetMidiKey(), static_cast<int>(m.m_wType), static_cast<int>(m.m_byDots),
                        static_cast<long>(m.m_wStartTime)};
                out.push_back(b);
            }
    });
    std::sort(out.begin(), out.end());
    return out;
}

// A system of two treble staves. Its first measure holds four quarters on each staff. Its second: four beamed
// groups of four sixteenths that rise from the lower staff onto the upper one (two heads below, two above) with a
// melody of quarters, halves and quarter rests over them on the upper staff, and halves held on the lower staff
// along the first stem of some groups, as an accompaniment prints a bass held under the run that starts from it.
// Its third: four quarters on the upper staff; on the lower staff a quarter, then a change to the bass clef, then
// three quarters.
struct RisingRun {
    std::vector<int> held;    // the groups whose first stem carries a held half
    std::vector<int> melody;  // its values: kHalf, kQuarter, or -kQuarter for a quarter rest
};

struct RisingRunPage {
    std::vector<Built> second;  // every note of the second measure, both staves
    std::vector<Built> third;   // the notes of the lower staff's third measure
};

// The MIDI key of a bass-clef staff position: twelve steps under the treble clef's.
int bassKey(int position) {
    return tools::testing::trebleKey(position + 12);
}

RisingRunPage drawRisingRun(MusicPage& page, const RisingRun& c, const Ink& ink) {
    constexpr double kLowerTop = kStaffTop + 12 * kSpacing, kSystemLeft = 300;
    // The run's heads: on the lower staff at 1 then -1, on the upper staff on the ledger line under it (6) then on
    // its bottom line (4); the held halves under them at 5 on the lower staff; the melody at -5.
    constexpr int kLowerPlaces[] = {1, -1}, kUpperPlaces[] = {6, 4};
    constexpr int kHeldPlace = 5, kMelodyPlace = -5;
    RisingRunPage want;
    page.staff(kLowerTop);
    const double bottom = kLowerTop + 4 * kSpacing;
    page.erase(0, kStaffTop - kSpacing, kSystemLeft, bottom - kStaffTop + 2 * kSpacing);
    const double barWidth = 3 + ink.stroke, width = 2 + ink.stroke;
    const auto barLine = [&](double x) { page.rect(x, kStaffTop - 1, barWidth, bottom - kStaffTop + 2); };
    barLine(kSystemLeft);
    for (const double top : {kStaffTop, kLowerTop})
        page.glyph(kTrebleClef, kSystemLeft + 20, rowIn(top, 0), MusicPage::Centre, 1, ink.outline);
    // A head at a row with its stem up to `end`; returns the stem's x.
    const auto stemUp = [&](double x, double row, bool open, double end) {
        const QRectF head = page.glyph(open ? kOpenHead : kFilledHead, x, row, MusicPage::Centre, 1, ink.outline);
        page.rect(head.right() - width, end, width, row - end);
        return head.right() - width;
    };
    const auto quarter = [&](double x, double top, int place) {
        stemUp(x, rowIn(top, place), false, rowIn(top, place) - kStemSpaces * kSpacing);
    };
    double x = kSystemLeft + 6 * kSpacing;
    for (int k = 0; k < 4; ++k, x += 4 * kSpacing)
        for (const double top : {kStaffTop, kLowerTop}) quarter(x, top, 0);
    barLine(x);
    x += 2 * kSpacing;

    const double step = 2.2 * kSpacing, groupGap = 0.8 * kSpacing;
    const double end = rowIn(kStaffTop, kUpperPlaces[0]) - kStemSpaces * kSpacing;
    const double thick = 0.5 * kSpacing + ink.stroke, pitch = 0.75 * kSpacing;
    std::vector<double> beatX;
    for (int g = 0; g < 4; ++g, x += groupGap) {
        beatX.push_back(x);
        double first = 0, last = 0;
        for (int k = 0; k < 4; ++k, x += step) {
            const bool upper = k >= 2;
            const int place = upper ? kUpperPlaces[k - 2] : kLowerPlaces[k];
            const double row = rowIn(upper ? kStaffTop : kLowerTop, place);
            if (upper && place == 6) page.rect(x - 1.1 * kSpacing, row - 1, 2.2 * kSpacing, 2 + ink.stroke);
            const double stem = stemUp(x, row, false, end);
            (k == 0 ? first : last) = stem;
            want.second.push_back({tools::testing::trebleKey(place), kSixteenth, 0, (4 * g + k) * kSixteenthTicks});
            if (k == 0 && std::find(c.held.begin(), c.held.end(), g) != c.held.end()) {
                stemUp(x, rowIn(kLowerTop, kHeldPlace), true, end);
                want.second.push_back({tools::testing::trebleKey(kHeldPlace), kHalf, 0, g * kQuarterTicks});
            }
        }
        page.rect(first, end, last + width - first, thick);
        page.rect(first, end + pitch, last + width - first, thick);
    }
    long onset = 0;
    for (const int value : c.melody) {
        const double at = beatX[static_cast<std::size_t>(onset / kQuarterTicks)];
        if (value < 0) {
            page.glyph(kQuarterRest, at, rowOf(-4), MusicPage::Origin, 1, ink.outline);
            onset += kQuarterTicks;
            continue;
        }
        stemUp(at, rowOf(kMelodyPlace), value == kHalf, rowOf(kMelodyPlace) - kStemSpaces * kSpacing);
        want.second.push_back({tools::testing::trebleKey(kMelodyPlace), value, 0, onset});
        onset += (value == kHalf ? 2 : 1) * kQuarterTicks;
    }
    barLine(x);
    x += 2 * kSpacing;

    const double third = x;
    for (int k = 0; k < 4; ++k) quarter(third + 5 * k * kSpacing, kStaffTop, 0);
    quarter(x, kLowerTop, 1);
    want.third.push_back({tools::testing::trebleKey(1), kQuarter, 0, 0});
    x += 3 * kSpacing;
    const QRectF clef = page.glyph(kBassClef, x, rowIn(kLowerTop, -4), MusicPage::Top, 0.75, ink.outline);
    x = clef.right() + 1.2 * kSpacing;
    const int bassPlaces[] = {1, -1, 3};
    for (int k = 0; k < 3; ++k, x += 4 * kSpacing) {
        quarter(x, kLowerTop, bassPlaces[k]);
        want.third.push_back({bassKey(bassPlaces[k]), kQuarter, 0, (k + 1) * kQuarterTicks});
    }
    barLine(std::max(x, third + 20 * kSpacing));
    barLine(kPageWidth - 43);
    std::sort(want.second.begin(), want.second.end());
    return want;
}

class TwoVoicePages : public tools::testing::DrawnPageRoad<::testing::Test> {
protected:
    // Draws a treble staff with a measure of four quarters, then the measure `draw` fills from x and returns the
    // end of, then a closing bar line; reads the page back and returns the notes of the second measure.
    template <class Draw>
    std::vector<Built> readSecondMeasure(const Ink& ink, double size, const QString& file, Draw&& draw) {
        MusicPage page(420, kPageWidth);
        EXPECT_TRUE(page.valid());
        page.glyph(kTrebleClef, 60, rowOf(0), MusicPage::Centre, 1, ink.outline);
        const double barWidth = 3 + ink.stroke;
        double x = 260;
        for (int k = 0; k < 4; ++k, x += 4 * kSpacing) drawNote(page, x, 0, false, true, ink);
        page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
        x = draw(page, x + barWidth + 2 * kSpacing);
        page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
        page.rect(kPageWidth - 43, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
        page.rescale(size);
        std::vector<Built> got;
        readPage(page, file, "TWO_VOICE_PAGE_SHOTS",
                 [&](CKvDoc& doc, int last) { got = secondMeasureNotes(doc, last); });
        return got;
    }
};

const Ink kInks[] = {{"clean", 0, 0}, {"thick", 1.2, 1}};

// Each page: a measure of four quarters, then a measure of two voices whose first column holds a dotted half of
// one voice and a quarter of the other, the dot in the space between their heads, where either could own it. The voice
// that takes the dot fills the measure with it (a dotted half and a quarter); the other fills it with four quarters and
// keeps its quarter plain. Where both voices print a dot of their own, both keep it.
TEST_F(TwoVoicePages, ADotBetweenTheHeadsOfTwoVoicesLengthensTheVoiceItFills) {
    struct Case {
        const char* name;
        std::vector<int> upper;  // staff positions of the upper voice's heads in the first column
        int lower;               // of the lower voice's head there
        bool upperDotted;        // the upper voice holds the dotted half, else the lower one
        bool bothDotted;         // each voice a dotted half and a quarter, each head with a dot of its own
        std::vector<int> dots;   // staff positions of the dots right of the first column
    };
    const Case cases[] = {
        {"the upper voice's dotted half over the lower voice's quarters", {2}, 4, true, false, {3}},
        {"the lower voice's dotted half under the upper voice's quarters", {2}, 4, false, false, {3}},
        {"both voices' dotted halves, a dot each", {2}, 4, true, true, {1, 5}},
    };
    for (const Ink& ink : kInks)
        for (const double size : {0.9, 1.0, 1.2})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                std::vector<Built> want;
                const auto draw = [&](MusicPage& page, double x) {
                    const double column = 4 * kSpacing;
                    const bool upperHalf = c.upperDotted || c.bothDotted, lowerHalf = !c.upperDotted || c.bothDotted;
                    // The first column: the heads of both voices and the dots right of them. The upper voice's
                    // stem runs from its lowest head.
                    double right = 0;
                    for (const int position : c.upper) {
                        const QRectF head = page.glyph(upperHalf ? kOpenHead : kFilledHead, x, rowOf(position),
                                                       MusicPage::Centre, 1, ink.outline);
                        right = std::max(right, head.right());
                    }
                    const int lowest = *std::max_element(c.upper.begin(), c.upper.end());
                    const int highest = *std::min_element(c.upper.begin(), c.upper.end());
                    const double stemWidth = 2 + ink.stroke;
                    page.rect(right - stemWidth, rowOf(highest) - kStemSpaces * kSpacing, stemWidth,
                              rowOf(lowest) - rowOf(highest) + kStemSpaces * kSpacing);
                    right = std::max(right, drawNote(page, x, c.lower, lowerHalf, false, ink).right());
                    for (const int position : c.dots)
                        page.glyph(kDot, right + 0.4 * kSpacing, rowOf(position), MusicPage::Centre, 1, ink.outline);
                    // The other columns: a quarter of the dotted voice on the last beat, quarters of the other.
                    const auto voice = [&](const std::vector<int>& positions, bool up, bool dotted) {
                        for (const int position : positions) {
                            const int key = tools::testing::trebleKey(position);
                            if (dotted) {
                                want.push_back({key, kHalf, 1, 0});
                                want.push_back({key, kQuarter, 0, 3 * kQuarterTicks});
                            } else {
                                for (int k = 0; k < 4; ++k) want.push_back({key, kQuarter, 0, k * kQuarterTicks});
                            }
                        }
                        for (int k = dotted ? 3 : 1; k < 4; ++k)
                            for (const int position : positions)
                                drawNote(page, x + k * column, position, false, up, ink);
                    };
                    voice(c.upper, true, upperHalf);
                    voice({c.lower}, false, lowerHalf);
                    std::sort(want.begin(), want.end());
                    return x + 4 * column;
                };
                const QString file = QString("dot-%1-%2-%3.png").arg(&c - cases).arg(ink.name).arg(size);
                EXPECT_EQ(readSecondMeasure(ink, size, file, draw), want);
            }
}

// A piano system of two treble staves, as a song without words prints its accompaniment: the lower hand's
// sixteenths in beamed groups of four rise from the lower staff into the upper one (heads on its bottom line and on
// the ledger line below it) and fall back, while the upper staff holds a melody of its own with stems up. Most
// groups have their stems up to beams over them, as the melody's; a group may instead have its stems down to a beam
// under the lower staff, a group of the lower staff's own where all its heads stand there. Each page: a measure of
// four quarters on both staves, then that measure; cases by where each group's heads stand (lower or upper staff),
// which way its stems point, and by the melody's values. The figure runs in sixteenths through the measure wherever
// its heads stand, and the melody keeps its onsets. Clean and thick ink.
TEST_F(TwoVoicePages, AFigureRisingFromTheStaffBelowUnderAMelodyKeepsItsTime) {
    constexpr double kLowerTop = kStaffTop + 12 * kSpacing, kSystemLeft = 300;
    struct Case {
        const char* name;
        // Per beat, per note: 'L' on the lower staff, 'U' on the upper one; lower case: the group's stems down.
        std::vector<std::string> groups;
        std::vector<int> melody;          // the melody's values (2 half, 3 quarter), filling the measure
    };
    const Case cases[] = {
        {"rising to the last note, falling from the first, two halves",
         {"LLLU", "UULL", "LLLU", "UULL"},
         {kHalf, kHalf}},
        {"rising to the last note, falling from the first, a half and two quarters",
         {"LLLU", "UULL", "LLLU", "UULL"},
         {kHalf, kQuarter, kQuarter}},
        {"two notes above in each group, two quarters and a half",
         {"LUUL", "LUUL", "LUUL", "LUUL"},
         {kQuarter, kQuarter, kHalf}},
        {"one note above in each group, two halves", {"LLUL", "LLUL", "LLUL", "LLUL"}, {kHalf, kHalf}},
        {"a group of the lower staff's own first, stems down, then rising and falling, two quarters and a half",
         {"llll", "UULL", "LLLU", "UULL"},
         {kQuarter, kQuarter, kHalf}},
        {"a group of the lower staff's own in the third beat, stems down, two halves",
         {"LLLU", "UULL", "llll", "UULL"},
         {kHalf, kHalf}},
    };
    // Heads of the figure: on the lower staff stepping through positions 3, 1, -1; on the upper staff on the ledger
    // line below it (6) or its bottom line (4), by turns. The melody's heads stand at position -5, above the beams.
    const int lowerPlaces[] = {3, 1, -1}, upperPlaces[] = {6, 4};
    constexpr int kMelodyPlace = -5;
    for (const Ink& ink : kInks)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink");
            MusicPage page(static_cast<int>(kLowerTop + 8 * kSpacing), kPageWidth);
            ASSERT_TRUE(page.valid());
            page.staff(kLowerTop);
            const double bottom = kLowerTop + 4 * kSpacing;
            page.erase(0, kStaffTop - kSpacing, kSystemLeft, bottom - kStaffTop + 2 * kSpacing);
            const double barWidth = 3 + ink.stroke, width = 2 + ink.stroke;
            const auto barLine = [&](double x) { page.rect(x, kStaffTop - 1, barWidth, bottom - kStaffTop + 2); };
            barLine(kSystemLeft);
            for (const double top : {kStaffTop, kLowerTop})
                page.glyph(kTrebleClef, kSystemLeft + 20, rowIn(top, 0), MusicPage::Centre, 1, ink.outline);
            // A head at a row with its stem up to `end` (or kStemSpaces long); returns the stem's x.
            const auto stemUp = [&](double x, double row, bool open, double end) {
                const QRectF head =
                    page.glyph(open ? kOpenHead : kFilledHead, x, row, MusicPage::Centre, 1, ink.outline);
                page.rect(head.right() - width, end, width, row - end);
                return head.right() - width;
            };
            // A filled head at a row with its stem down to `end`; returns the stem's x.
            const auto stemDown = [&](double x, double row, double end) {
                const QRectF head = page.glyph(kFilledHead, x, row, MusicPage::Centre, 1, ink.outline);
                page.rect(head.left(), row, width, end - row);
                return head.left();
            };
            double x = kSystemLeft + 6 * kSpacing;
            for (int k = 0; k < 4; ++k, x += 4 * kSpacing)
                for (const double top : {kStaffTop, kLowerTop})
                    stemUp(x, rowIn(top, 0), false, rowIn(top, 0) - kStemSpaces * kSpacing);
            barLine(x);
            x += 2 * kSpacing;

            std::vector<Built> want;
            const double step = 2.2 * kSpacing, groupGap = 0.8 * kSpacing;
            std::vector<double> beatX;
            int lowerTurn = 0, upperTurn = 0;
            const double end = rowIn(kStaffTop, upperPlaces[0]) - kStemSpaces * kSpacing;
            const double endDown = rowIn(kLowerTop, lowerPlaces[0]) + kStemSpaces * kSpacing;
            const double thick = 0.5 * kSpacing + ink.stroke, pitch = 0.75 * kSpacing;
            for (std::size_t g = 0; g < c.groups.size(); ++g, x += groupGap) {
                beatX.push_back(x);
                double first = 0, last = 0;
                const bool down = std::islower(static_cast<unsigned char>(c.groups[g][0])) != 0;
                for (std::size_t k = 0; k < c.groups[g].size(); ++k, x += step) {
                    const bool upper = std::toupper(static_cast<unsigned char>(c.groups[g][k])) == 'U';
                    const int place = upper ? upperPlaces[upperTurn++ % 2] : lowerPlaces[lowerTurn++ % 3];
                    const double row = rowIn(upper ? kStaffTop : kLowerTop, place);
                    if (upper && place == 6) page.rect(x - 1.1 * kSpacing, row - 1, 2.2 * kSpacing, 2 + ink.stroke);
                    const double stem = down ? stemDown(x, row, endDown) : stemUp(x, row, false, end);
                    (k == 0 ? first : last) = stem;
                    want.push_back({tools::testing::trebleKey(place), kSixteenth, 0,
                                    static_cast<long>(4 * g + k) * kSixteenthTicks});
                }
                const double beam = down ? endDown - thick : end;
                const double second = down ? beam - pitch : beam + pitch;
                page.rect(first, beam, last + width - first, thick);
                page.rect(first, second, last + width - first, thick);
            }
            long onset = 0;
            for (const int value : c.melody) {
                const double at = beatX[static_cast<std::size_t>(onset / kQuarterTicks)];
                stemUp(at, rowOf(kMelodyPlace), value == kHalf, rowOf(kMelodyPlace) - kStemSpaces * kSpacing);
                want.push_back({tools::testing::trebleKey(kMelodyPlace), value, 0, onset});
                onset += (value == kHalf ? 2 : 1) * kQuarterTicks;
            }
            barLine(x);
            barLine(kPageWidth - 43);
            std::sort(want.begin(), want.end());

            std::vector<Built> got;
            const QString file = QString("rising-%1-%2.png").arg(&c - cases).arg(ink.name);
            readPage(page, file, "TWO_VOICE_PAGE_SHOTS",
                     [&](CKvDoc& doc, int last) { got = notesOfMeasure(doc, last, 1); });
            EXPECT_EQ(got, want);
        }
}

// A system of a treble staff over a bass staff, as a song's piano part prints a voice of the lower staff on the
// upper hand's stems: each stem rises from a chord on the lower staff through the gap and a chord on the upper staff
// to a beam over the upper staff. Each page: a measure of four quarters on both staves, then four beamed pairs of
// such eighths. Every head is read on the staff it is drawn on, under that staff's clef, as an eighth at its stem's
// onset; a beam of chords on the upper staff alone is the control. Clean and thick ink.
TEST_F(TwoVoicePages, AStemThroughBothStavesReadsEachChordOnItsOwnStaff) {
    constexpr double kLowerTop = kStaffTop + 10 * kSpacing, kSystemLeft = 300;
    struct Case {
        const char* name;
        std::vector<int> upper, lower;  // staff positions of each stem's heads on each staff
    };
    const Case cases[] = {
        {"two heads on each staff", {2, 4}, {-4, -2}},
        {"one head on each staff", {2}, {-4}},
        {"control: two heads on the upper staff alone", {2, 4}, {}},
    };
    for (const Ink& ink : kInks)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink");
            MusicPage page(static_cast<int>(kLowerTop + 8 * kSpacing), kPageWidth);
            ASSERT_TRUE(page.valid());
            page.staff(kLowerTop);
            const double bottom = kLowerTop + 4 * kSpacing;
            page.erase(0, kStaffTop - kSpacing, kSystemLeft, bottom - kStaffTop + 2 * kSpacing);
            const double barWidth = 3 + ink.stroke, width = 2 + ink.stroke;
            const auto barLine = [&](double x) { page.rect(x, kStaffTop - 1, barWidth, bottom - kStaffTop + 2); };
            barLine(kSystemLeft);
            page.glyph(kTrebleClef, kSystemLeft + 20, rowIn(kStaffTop, 0), MusicPage::Centre, 1, ink.outline);
            page.glyph(kBassClef, kSystemLeft + 14, rowIn(kLowerTop, -4), MusicPage::Top, 1, ink.outline);
            double x = kSystemLeft + 7 * kSpacing;
            for (int k = 0; k < 4; ++k, x += 4 * kSpacing)
                for (const double top : {kStaffTop, kLowerTop}) {
                    const QRectF head = page.glyph(kFilledHead, x, rowIn(top, 0), MusicPage::Centre, 1, ink.outline);
                    page.rect(head.right() - width, rowIn(top, 0) - kStemSpaces * kSpacing, width,
                              kStemSpaces * kSpacing);
                }
            barLine(x);
            x += 2 * kSpacing;

            std::vector<Built> want;
            const int top = *std::min_element(c.upper.begin(), c.upper.end());
            const double end = rowIn(kStaffTop, top) - kStemSpaces * kSpacing;
            const double thick = 0.5 * kSpacing + ink.stroke;
            double first = 0;
            for (int k = 0; k < 8; ++k, x += (k % 2 == 0 ? 5 : 3) * kSpacing) {
                double low = 0, stem = 0;
                const auto head = [&](double staffTop, int position) {
                    const double row = rowIn(staffTop, position);
                    const QRectF drawn = page.glyph(kFilledHead, x, row, MusicPage::Centre, 1, ink.outline);
                    stem = drawn.right() - width;
                    low = std::max(low, row);
                };
                for (const int position : c.upper) {
                    head(kStaffTop, position);
                    want.push_back({tools::testing::trebleKey(position), kEighth, 0, k * kQuarterTicks / 2});
                }
                for (const int position : c.lower) {
                    head(kLowerTop, position);
                    want.push_back({bassKey(position), kEighth, 0, k * kQuarterTicks / 2});
                }
                page.rect(stem, end, width, low - end);
                if (k % 2 == 0)
                    first = stem;
                else
                    page.rect(first, end, stem + width - first, thick);
            }
            barLine(x);
            barLine(kPageWidth - 43);
            std::sort(want.begin(), want.end());

            std::vector<Built> got;
            const QString file = QString("through-%1-%2.png").arg(&c - cases).arg(ink.name);
            readPage(page, file, "TWO_VOICE_PAGE_SHOTS", [&](CKvDoc& doc, int last) {
                tools::testing::forEachSystemMeasure(doc, last, [&](int system, int, int index, CKvMeas& meas) {
                    if (system != 0 || index != 1) return;
                    tools::testing::forEachMeasureMember(&meas, [&](CKvMsg& m) {
                        const auto add = [&](CKvMsg& note) {
                            got.push_back({note.GetMidiKey(), static_cast<int>(m.m_wType), static_cast<int>(m.m_byDots),
                                           static_cast<long>(m.m_wStartTime)});
                        };
                        if (m.m_nKind == MsgKind::Note) add(m);
                        if (m.m_nKind == MsgKind::Chord)
                            for (short k = 0; k < m.GetMsgNum(); ++k)
                                if (CKvMsg* member = m.GetMsg(k)) add(*member);
                    });
                });
            });
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, want);
        }
}

// Each page: a measure of four quarters, then a measure where the voices cross in the first column: the lower
// voice's half (stem down) stands over the upper voice's quarter (stem up), which is printed right of it, its head
// against the half's. A dotted half's dot stands in its space, or in the one under it when the half is on a line,
// over the quarter's head, where the quarter's stem rises and no mark of the quarter's stands. The half keeps its dot
// and the quarter stays plain; a dot under the quarter (its staccato, on its head's side) lengthens nothing.
TEST_F(TwoVoicePages, ADotOverTheOtherVoicesDisplacedHeadStaysWithTheHalf) {
    struct Case {
        const char* name;
        int half;     // staff position of the lower voice's half
        int quarter;  // of the upper voice's displaced quarter
        bool dotted;  // the half is dotted (its dot over the quarter), else a mark under the quarter
    };
    const Case cases[] = {
        {"a half on the fourth line, its dot over the quarter", -2, 1, true},
        {"a half on the middle line, its dot over the quarter", 0, 3, true},
        {"a half in the top space, its dot over the quarter", -3, 0, true},
        {"a plain half, a staccato under the quarter", -2, 1, false},
    };
    for (const Ink& ink : kInks)
        for (const double size : {0.9, 1.0, 1.2})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                const int halfKey = tools::testing::trebleKey(c.half),
                          quarterKey = tools::testing::trebleKey(c.quarter);
                // The lower voice's quarters after the half stand under the upper voice's, in the same columns.
                const int lowerQuarter = c.quarter + 2, firstLower = c.dotted ? 3 : 2;
                std::vector<Built> want{{halfKey, kHalf, c.dotted ? 1 : 0, 0}};
                for (int k = firstLower; k < 4; ++k)
                    want.push_back({tools::testing::trebleKey(lowerQuarter), kQuarter, 0, k * kQuarterTicks});
                for (int k = 0; k < 4; ++k) want.push_back({quarterKey, kQuarter, 0, k * kQuarterTicks});
                std::sort(want.begin(), want.end());
                const auto draw = [&](MusicPage& page, double x) {
                    const double column = 4 * kSpacing;
                    const QRectF half = drawNote(page, x, c.half, true, false, ink);
                    const QRectF quarter = drawNote(page, half.right(), c.quarter, false, true, ink);
                    const int markPosition = !c.dotted ? c.quarter + 2 : c.half % 2 == 0 ? c.half + 1 : c.half;
                    const QRectF mark = page.glyph(kDot, half.right() + 0.4 * kSpacing, rowOf(markPosition),
                                                   MusicPage::Centre, 1, ink.outline);
                    EXPECT_LT(mark.left(), quarter.right());  // the mark stands over or under the quarter's head
                    for (int k = 1; k < 4; ++k) drawNote(page, x + k * column, c.quarter, false, true, ink);
                    for (int k = firstLower; k < 4; ++k)
                        drawNote(page, x + k * column, lowerQuarter, false, false, ink);
                    return x + 4 * column;
                };
                const QString file = QString("crossed-dot-%1-%2-%3.png").arg(&c - cases).arg(ink.name).arg(size);
                EXPECT_EQ(readSecondMeasure(ink, size, file, draw), want);
            }
}

// A held note of another voice drawn along a beamed stem, as an accompaniment prints a bass note held under a run
// of sixteenths that starts from it: the held head stands beyond the beamed note's head (under it for stems up,
// over it for stems down), on the same stem, with a dot of its own where the held value is dotted. Each page: a
// measure of four quarters, then four beamed groups of four sixteenths, with held notes along the first stem of
// some groups. The run keeps its sixteenths and onsets; each held note is a note of its own, of its printed value,
// at the onset of the stem it hangs on.
TEST_F(TwoVoicePages, AHeldNoteDrawnAlongABeamedStemIsAVoiceOfItsOwn) {
    struct Held {
        int sixteenth;  // the run's note whose stem it hangs on
        bool open;      // a dotted half, else a dotted quarter
    };
    struct Case {
        const char* name;
        bool up;                 // the run's stems up to a beam over the staff, else down to one under it
        std::vector<Held> held;  // held notes, each dotted
    };
    const Case cases[] = {
        {"a dotted quarter under the first stem of a rising run", true, {{0, false}}},
        {"dotted quarters under the first and the seventh stem", true, {{0, false}, {6, false}}},
        {"a dotted half under the first stem", true, {{0, true}}},
        {"a dotted quarter over the first stem of a falling run", false, {{0, false}}},
    };
    // The run's heads by turns; the held heads beyond them, in a space (their dots beside them).
    const int upPlaces[] = {-1, -3, -2, -4}, downPlaces[] = {1, 3, 2, 4};
    const int heldUp = 5, heldDown = -5;
    for (const Ink& ink : kInks)
        for (const double size : {0.9, 1.0, 1.2})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                std::vector<Built> want;
                const auto draw = [&](MusicPage& page, double x) {
                    const double step = 2.4 * kSpacing, groupGap = 1.2 * kSpacing, width = 2 + ink.stroke;
                    const double thick = 0.5 * kSpacing + ink.stroke, pitch = 0.75 * kSpacing;
                    const double beam = c.up ? rowOf(-4) - kStemSpaces * kSpacing : rowOf(4) + kStemSpaces * kSpacing;
                    const int heldPlace = c.up ? heldUp : heldDown;
                    for (int g = 0; g < 4; ++g, x += groupGap) {
                        double first = 0, last = 0;
                        for (int k = 0; k < 4; ++k, x += step) {
                            const int n = 4 * g + k;
                            const int place = (c.up ? upPlaces : downPlaces)[k];
                            const QRectF head =
                                page.glyph(kFilledHead, x, rowOf(place), MusicPage::Centre, 1, ink.outline);
                            want.push_back({tools::testing::trebleKey(place), kSixteenth, 0, n * kSixteenthTicks});
                            double foot = rowOf(place);
                            for (const Held& h : c.held) {
                                if (h.sixteenth != n) continue;
                                const QRectF held = page.glyph(h.open ? kOpenHead : kFilledHead, x, rowOf(heldPlace),
                                                               MusicPage::Centre, 1, ink.outline);
                                page.glyph(kDot, held.right() + 0.5 * kSpacing, rowOf(heldPlace), MusicPage::Centre, 1,
                                           ink.outline);
                                want.push_back({tools::testing::trebleKey(heldPlace), h.open ? kHalf : kQuarter, 1,
                                                n * kSixteenthTicks});
                                foot = rowOf(heldPlace);
                            }
                            const double stemX = c.up ? head.right() - width : head.left();
                            if (c.up)
                                page.rect(stemX, beam, width, foot - beam);
                            else
                                page.rect(stemX, foot, width, beam - foot);
                            (k == 0 ? first : last) = stemX;
                        }
                        const double top = c.up ? beam : beam - thick, second = c.up ? top + pitch : top - pitch;
                        page.rect(first, top, last + width - first, thick);
                        page.rect(first, second, last + width - first, thick);
                    }
                    std::sort(want.begin(), want.end());
                    return x + kSpacing;
                };
                const QString file = QString("held-%1-%2-%3.png").arg(&c - cases).arg(ink.name).arg(size);
                EXPECT_EQ(readSecondMeasure(ink, size, file, draw), want);
            }
}

// A held note along the first stem of a run that rises from the staff below, under a melody that rests while the
// run sounds: the held note is a voice of its own on the lower staff whichever staff the run is taken by, and the
// run keeps its sixteenths and onsets.
TEST_F(TwoVoicePages, AHeldNoteUnderARunRisingFromTheStaffBelowIsAVoiceOfItsOwn) {
    const struct {
        const char* name;
        RisingRun run;
    } cases[] = {
        {"halves held under the first and third groups, the melody rests in the second half",
         {{0, 2}, {kHalf, -kQuarter, -kQuarter}}},
        {"halves held under the first and third groups, the melody rests in the first half",
         {{0, 2}, {-kQuarter, -kQuarter, kHalf}}},
        {"halves held under the first and third groups, the melody rests in the last beat",
         {{0, 2}, {kHalf, kQuarter, -kQuarter}}},
        {"a half held under the first group, the melody rests in the second half",
         {{0}, {kHalf, -kQuarter, -kQuarter}}},
        {"halves held under the first and third groups, a melody of two halves", {{0, 2}, {kHalf, kHalf}}},
    };
    for (const Ink& ink : kInks)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink");
            MusicPage page(static_cast<int>(kStaffTop + 20 * kSpacing), kPageWidth);
            ASSERT_TRUE(page.valid());
            const RisingRunPage want = drawRisingRun(page, c.run, ink);
            std::vector<Built> got;
            const QString file = QString("held-rising-%1-%2.png").arg(&c - cases).arg(ink.name);
            readPage(page, file, "TWO_VOICE_PAGE_SHOTS",
                     [&](CKvDoc& doc, int last) { got = notesOfMeasure(doc, last, 1); });
            EXPECT_EQ(got, want.second);
        }
}

// A clef change inside the measure after one whose run rising from the staff below is taken by that staff: the
// notes after the change read in the new clef.
TEST_F(TwoVoicePages, AClefChangeAfterARunTheStaffBelowTakesReadsInTheNewClef) {
    const struct {
        const char* name;
        RisingRun run;
    } cases[] = {
        {"the melody rests in the second half", {{}, {kHalf, -kQuarter, -kQuarter}}},
        {"the melody rests in the first half", {{}, {-kQuarter, -kQuarter, kHalf}}},
        {"halves held under the run, the melody rests in the second half", {{0, 2}, {kHalf, -kQuarter, -kQuarter}}},
    };
    for (const Ink& ink : kInks)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink");
            MusicPage page(static_cast<int>(kStaffTop + 20 * kSpacing), kPageWidth);
            ASSERT_TRUE(page.valid());
            const RisingRunPage want = drawRisingRun(page, c.run, ink);
            std::vector<Built> got;
            const QString file = QString("clef-after-run-%1-%2.png").arg(&c - cases).arg(ink.name);
            readPage(page, file, "TWO_VOICE_PAGE_SHOTS",
                     [&](CKvDoc& doc, int last) { got = notesOfMeasure(doc, last, 2, 1); });
            EXPECT_EQ(got, want.third);
        }
}

// The stacked digits of a time signature from x on the staff whose top line is at `top`; returns the right edge.
double drawTimeDigits(MusicPage& page, double x, double top, int beats, int unit, double outline) {
    const double high = page.glyph(static_cast<char32_t>('0' + beats), x, top, MusicPage::Top, 1, outline).right();
    const double low =
        page.glyph(static_cast<char32_t>('0' + unit), x, top + 2 * kSpacing, MusicPage::Top, 1, outline).right();
    return std::max(high, low);
}

// A song's opening under 3/4: a pickup of three eighths' time on three staves, then two measures of three quarters.
// The two upper staves each hold three eighths beamed together. The lowest holds two voices that share their first
// head: a dotted quarter, its stem up and its dot beside the head, and three eighths beamed under the staff, their
// first stem down from the shared head. The dot stands where it could be either voice's; only the dotted quarter
// takes the pickup's time with it. Where the beamed voice itself opens with a dotted eighth and a sixteenth, each
// voice keeps its own dot. The pickup's notes follow one another from its start on every staff, the shared head's
// dot stays with the voice it fills.
TEST_F(TwoVoicePages, ADotOnAHeadSharedInAPickupStaysWithTheVoiceItFills) {
    constexpr double kSystemLeft = 300, kLineRight = kPageWidth - 43;
    constexpr double kTops[] = {kStaffTop, kStaffTop + 12 * kSpacing, kStaffTop + 24 * kSpacing};
    struct Case {
        const char* name;
        int shared;            // staff position of the shared head
        bool dottedSixteenth;  // the beamed voice opens with a dotted eighth and a sixteenth
    };
    const Case cases[] = {
        {"a shared head on a line, its dot in the space above", -2, false},
        {"a shared head in a space", -1, false},
        {"a shared head on a line, the beamed voice dotted too", -2, true},
    };
    for (const Ink& ink : kInks)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink");
            MusicPage page(static_cast<int>(kTops[2] + 12 * kSpacing), kPageWidth);
            ASSERT_TRUE(page.valid());
            page.staff(kTops[1]);
            page.staff(kTops[2]);
            const double bottom = kTops[2] + 4 * kSpacing;
            page.erase(0, kStaffTop - kSpacing, kSystemLeft, bottom - kStaffTop + 2 * kSpacing);
            const double barWidth = 3 + ink.stroke, width = 2 + ink.stroke, thick = 0.5 * kSpacing + ink.stroke;
            const auto barLine = [&](double x) { page.rect(x, kStaffTop - 1, barWidth, bottom - kStaffTop + 2); };
            barLine(kSystemLeft);
            double x = 0;
            for (const double top : kTops) {
                const QRectF clef =
                    page.glyph(kTrebleClef, kSystemLeft + 20, rowIn(top, 0), MusicPage::Centre, 1, ink.outline);
                x = std::max(x, drawTimeDigits(page, clef.right() + kSpacing, top, 3, 4, ink.outline));
            }
            x += 3 * kSpacing;
            // A filled head at `position` of the staff at `top`, its stem up to `end` (from its right edge) or down
            // to it (from its left edge); returns the head.
            const auto note = [&](double at, double top, int position, bool up, double end) {
                const double row = rowIn(top, position);
                const QRectF head = page.glyph(kFilledHead, at, row, MusicPage::Centre, 1, ink.outline);
                if (up)
                    page.rect(head.right() - width, end, width, row - end);
                else
                    page.rect(head.left(), row, width, end - row);
                return head;
            };
            std::vector<Built> want[2];  // the pickup's notes of the top and the lowest staff
            const double step = 3.5 * kSpacing;
            // The upper staves: three eighths under one beam over the staff.
            const int upperPlaces[] = {1, 0, -1};
            for (std::size_t s = 0; s < 2; ++s) {
                const double end = rowIn(kTops[s], -1) - kStemSpaces * kSpacing;
                double first = 0, last = 0;
                for (int k = 0; k < 3; ++k) {
                    const int place = upperPlaces[k] + static_cast<int>(s);
                    (k == 0 ? first : last) = note(x + k * step, kTops[s], place, true, end).right() - width;
                    if (s == 0) want[0].push_back({tools::testing::trebleKey(place), kEighth, 0, k * kEighthTicks});
                }
                page.rect(first, end, last + width - first, thick);
            }
            // The lowest staff: the shared head with both stems and the dot beside it, the beamed voice falling from
            // it.
            const double top = kTops[2];
            const int lowerPlaces[] = {c.shared, c.shared + 2, c.shared + 3};
            const double row = rowIn(top, c.shared), beam = rowIn(top, c.shared + 3) + kStemSpaces * kSpacing;
            const QRectF shared = note(x, top, c.shared, true, row - kStemSpaces * kSpacing);
            page.rect(shared.left(), row, width, beam - row);
            const int dotPlace = c.shared % 2 == 0 ? c.shared - 1 : c.shared;
            page.glyph(kDot, shared.right() + 0.5 * kSpacing, rowIn(top, dotPlace), MusicPage::Centre, 1, ink.outline);
            want[1].push_back({tools::testing::trebleKey(c.shared), kQuarter, 1, 0});
            want[1].push_back({tools::testing::trebleKey(c.shared), kEighth, c.dottedSixteenth ? 1 : 0, 0});
            const int values[] = {kEighth, c.dottedSixteenth ? kSixteenth : kEighth, kEighth};
            const long onsets[] = {0, c.dottedSixteenth ? 3 * kSixteenthTicks : kEighthTicks, 2 * kEighthTicks};
            double last = 0, second = 0;
            for (int k = 1; k < 3; ++k) {
                last = note(x + k * step, top, lowerPlaces[k], false, beam).left();
                if (k == 1) second = last;
                want[1].push_back({tools::testing::trebleKey(lowerPlaces[k]), values[k], 0, onsets[k]});
            }
            page.rect(shared.left(), beam - thick, last + width - shared.left(), thick);
            // The sixteenth's second beam, a stub to the left of its stem.
            if (c.dottedSixteenth)
                page.rect(second - 1.2 * kSpacing, beam - thick - 0.75 * kSpacing, 1.2 * kSpacing + width, thick);
            x += 3 * step;
            barLine(x);
            x += 3 * kSpacing;
            // Two measures of three quarters on every staff.
            for (int m = 0; m < 2; ++m) {
                for (int k = 0; k < 3; ++k, x += 5 * kSpacing)
                    for (const double t : kTops) note(x, t, 1, true, rowIn(t, 1) - kStemSpaces * kSpacing);
                barLine(m == 1 ? kLineRight : x);
                x += 3 * kSpacing;
            }
            for (std::vector<Built>& w : want) std::sort(w.begin(), w.end());

            std::vector<Built> got[2];
            const QString file = QString("shared-pickup-%1-%2.png").arg(&c - cases).arg(ink.name);
            readPage(page, file, "TWO_VOICE_PAGE_SHOTS", [&](CKvDoc& doc, int last) {
                tools::testing::forEachSystemMeasure(doc, last, [&](int system, int staff, int index, CKvMeas& meas) {
                    if (system != 0 || index != 0 || (staff != 0 && staff != 2)) return;
                    tools::testing::forEachMeasureMember(&meas, [&](CKvMsg& m) {
                        const auto add = [&](const CKvMsg& n, const CKvMsg& timing) {
                            got[staff == 0 ? 0 : 1].push_back({n.GetMidiKey(), static_cast<int>(timing.m_wType),
                                                               static_cast<int>(timing.m_byDots),
                                                               static_cast<long>(timing.m_wStartTime)});
                        };
                        if (m.m_nKind == MsgKind::Note) add(m, m);
                        if (m.m_nKind == MsgKind::Chord)
                            for (short k = 0; k < m.GetMsgNum(); ++k)
                                if (const CKvMsg* member = m.GetMsg(k)) add(*member, m);
                    });
                });
            });
            for (std::vector<Built>& g : got) std::sort(g.begin(), g.end());
            EXPECT_EQ(got[0], want[0]) << "the top staff";
            EXPECT_EQ(got[1], want[1]) << "the lowest staff";
        }
}

// A system of two treble staves in 4/4, as a piano's hands print them. Its first measure holds four quarters on each
// staff; its second four quarters on the lower staff and, on the upper one, quarters and a half in some of the lower
// staff's columns only: the beats left empty hold a rest left unprinted, or a chord the part prints on the other staff
// (one case draws it there, stemmed up beside the lower staff's own quarter); then two measures of four quarters on
// each staff. The upper staff's notes keep the times of the columns they stand in.
TEST_F(TwoVoicePages, AStaffShortOfTheMeasureKeepsTheTimesOfTheColumnsItStandsIn) {
    constexpr double kSystemLeft = 300, kLineRight = kPageWidth - 43;
    constexpr double kTops[] = {kStaffTop, kStaffTop + 12 * kSpacing};
    struct Case {
        const char* name;
        std::vector<int> upper;  // per beat of the second measure: 0 nothing, kQuarter, kHalf (from that beat)
        bool crossed;            // a head stemmed up beside the lower staff's first quarter (the empty beat's chord)
    };
    const Case cases[] = {
        {"the first beat empty", {0, kQuarter, kQuarter, kQuarter}, false},
        {"the first beat's chord printed on the staff below", {0, kQuarter, kQuarter, kQuarter}, true},
        {"the first and third beats empty", {0, kQuarter, 0, kQuarter}, false},
        {"a half from the third beat", {0, 0, kHalf, 0}, false},
        {"the last beat empty", {kQuarter, kQuarter, kQuarter, 0}, false},
    };
    constexpr int kUpperPlace = 1, kLowerPlace = 3, kCrossedPlace = -1;
    for (const Ink& ink : kInks)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink");
            MusicPage page(static_cast<int>(kTops[1] + 12 * kSpacing), kPageWidth);
            ASSERT_TRUE(page.valid());
            page.staff(kTops[1]);
            const double bottom = kTops[1] + 4 * kSpacing;
            page.erase(0, kStaffTop - kSpacing, kSystemLeft, bottom - kStaffTop + 2 * kSpacing);
            const double barWidth = 3 + ink.stroke, width = 2 + ink.stroke;
            const auto barLine = [&](double x) { page.rect(x, kStaffTop - 1, barWidth, bottom - kStaffTop + 2); };
            barLine(kSystemLeft);
            double x = 0;
            for (const double top : kTops) {
                const QRectF clef =
                    page.glyph(kTrebleClef, kSystemLeft + 20, rowIn(top, 0), MusicPage::Centre, 1, ink.outline);
                x = std::max(x, drawTimeDigits(page, clef.right() + kSpacing, top, 4, 4, ink.outline));
            }
            x += 3 * kSpacing;
            // A head at `position` of the staff at `top`, its stem up from its right edge or down from its left.
            const auto note = [&](double at, double top, int position, bool open, bool up) {
                const double row = rowIn(top, position);
                const QRectF head =
                    page.glyph(open ? kOpenHead : kFilledHead, at, row, MusicPage::Centre, 1, ink.outline);
                if (up)
                    page.rect(head.right() - width, row - kStemSpaces * kSpacing, width, kStemSpaces * kSpacing);
                else
                    page.rect(head.left(), row, width, kStemSpaces * kSpacing);
            };
            const double step = 6 * kSpacing;
            const auto fullMeasure = [&]() {
                for (int k = 0; k < 4; ++k, x += step)
                    for (const double top : kTops) note(x, top, kUpperPlace, false, true);
            };
            fullMeasure();
            barLine(x - step + 4 * kSpacing);
            x += 4 * kSpacing - step + 3 * kSpacing;
            std::vector<Built> want;
            for (int k = 0; k < 4; ++k, x += step) {
                note(x, kTops[1], kLowerPlace, false, false);
                if (k == 0 && c.crossed) note(x, kTops[1], kCrossedPlace, false, true);
                if (c.upper[static_cast<std::size_t>(k)] == 0) continue;
                const bool half = c.upper[static_cast<std::size_t>(k)] == kHalf;
                note(x, kTops[0], kUpperPlace, half, true);
                want.push_back({tools::testing::trebleKey(kUpperPlace), half ? kHalf : kQuarter, 0, k * kQuarterTicks});
            }
            for (int m = 0; m < 2; ++m) {
                barLine(x - step + 4 * kSpacing);
                x += 4 * kSpacing - step + 3 * kSpacing;
                fullMeasure();
            }
            barLine(kLineRight);

            std::vector<Built> got;
            const QString file = QString("short-staff-%1-%2.png").arg(&c - cases).arg(ink.name);
            readPage(page, file, "TWO_VOICE_PAGE_SHOTS",
                     [&](CKvDoc& doc, int last) { got = notesOfMeasure(doc, last, 1, 0); });
            EXPECT_EQ(got, want);
        }
}

// An accompaniment figure under a melody, as piano songs print it: a sixteenth rest, then sixteenths beamed under
// the staff, their first head shared with a quarter of the melody stemmed up from it; the figure leaves a gap
// unprinted after a group (a hidden rest), which the spacing shows. Neither voice fills the measure. Each page: a
// measure of four quarters, then that measure; cases by the groups' lengths and the gaps after them. The figure's
// notes after a gap start where the spacing puts them, and the melody's quarter with them.
TEST_F(TwoVoicePages, AFigureLeavingAGapUnprintedIsTimedAcrossIt) {
    constexpr char32_t kSixteenthRest = 0x1B8;
    struct Group {
        int notes;  // sixteenths after the group's rest
        int gap;    // sixteenths left unprinted after the group
    };
    struct Case {
        const char* name;
        std::vector<Group> groups;
    };
    const Case cases[] = {
        {"two groups of three, each followed by a gap of four", {{3, 4}, {3, 4}}},
        {"a group of five, a gap of two, then a group of seven", {{5, 2}, {7, 0}}},
        {"a group of three, a gap of four, then a group of seven", {{3, 4}, {7, 0}}},
    };
    const int places[] = {-1, 1, 3, 2};  // the figure's heads by turns, the first shared with the melody
    for (const Ink& ink : kInks)
        for (const double size : {0.9, 1.0, 1.2})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                std::vector<Built> want;
                const auto draw = [&](MusicPage& page, double x) {
                    const double step = 2.4 * kSpacing, width = 2 + ink.stroke;
                    const double thick = 0.5 * kSpacing + ink.stroke, pitch = 0.75 * kSpacing;
                    const double beam = rowOf(3) + kStemSpaces * kSpacing;
                    long onset = 0;
                    for (const Group& g : c.groups) {
                        page.glyph(kSixteenthRest, x, rowOf(0), MusicPage::Origin, 1, ink.outline);
                        x += step;
                        onset += kSixteenthTicks;
                        double first = 0, last = 0;
                        for (int k = 0; k < g.notes; ++k, x += step, onset += kSixteenthTicks) {
                            const int place = places[k % 4];
                            const QRectF head =
                                page.glyph(kFilledHead, x, rowOf(place), MusicPage::Centre, 1, ink.outline);
                            want.push_back({tools::testing::trebleKey(place), kSixteenth, 0, onset});
                            page.rect(head.left(), rowOf(place), width, beam - rowOf(place));
                            if (k == 0) {
                                page.rect(head.right() - width, rowOf(place) - kStemSpaces * kSpacing, width,
                                          kStemSpaces * kSpacing);
                                want.push_back({tools::testing::trebleKey(place), kQuarter, 0, onset});
                            }
                            (k == 0 ? first : last) = head.left();
                        }
                        page.rect(first, beam - thick, last + width - first, thick);
                        page.rect(first, beam - thick - pitch, last + width - first, thick);
                        x += g.gap * step;
                        onset += g.gap * kSixteenthTicks;
                    }
                    std::sort(want.begin(), want.end());
                    return x + 0.5 * kSpacing;
                };
                const QString file = QString("figure-gap-%1-%2-%3.png").arg(&c - cases).arg(ink.name).arg(size);
                EXPECT_EQ(readSecondMeasure(ink, size, file, draw), want);
            }
}

// A held note of a lower voice under a figure of an upper voice that stands in none of its columns, as a piano's left
// hand prints a bass held under a pair of sixteenths: the lower voice's stems down, the figure's up to its beam. The
// notes stemmed down fill the measure, the sixteenths leave the rest of it unprinted. Each page: a measure of four
// quarters, then that measure, its notes spaced in proportion to their times; cases by the lower voice's values and
// where the pairs stand. Each voice keeps its notes, values and onsets.
TEST_F(TwoVoicePages, AFigureStemmedUpOverAHeldNoteIsAVoiceOfItsOwn) {
    struct Held {
        int type, dots;
        long onset;  // in sixteenths
    };
    struct Case {
        const char* name;
        std::vector<Held> held;   // the lower voice, adding up to the measure
        std::vector<long> pairs;  // the sixteenth each pair of the figure starts at
    };
    const Case cases[] = {
        {"two halves, a pair after the second", {{kHalf, 0, 0}, {kHalf, 0, 8}}, {12}},
        {"a dotted half and a quarter, a pair after the first beat", {{kHalf, 1, 0}, {kQuarter, 0, 12}}, {4}},
        {"two halves, a pair after the first beat of each", {{kHalf, 0, 0}, {kHalf, 0, 8}}, {4, 12}},
    };
    constexpr double kSixteenthWidth = 2.6 * kSpacing;  // the space of a sixteenth's time
    const int heldPlace = 3, figurePlaces[] = {-3, -1};
    for (const Ink& ink : kInks)
        for (const double size : {0.9, 1.0, 1.2})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                std::vector<Built> want;
                const auto draw = [&](MusicPage& page, double x) {
                    const double width = 2 + ink.stroke, thick = 0.5 * kSpacing + ink.stroke, pitch = 0.75 * kSpacing;
                    const double beam = rowOf(-4) - kStemSpaces * kSpacing;
                    for (const Held& h : c.held) {
                        const QRectF head =
                            drawNote(page, x + h.onset * kSixteenthWidth, heldPlace, h.type == kHalf, false, ink);
                        if (h.dots > 0)
                            page.glyph(kDot, head.right() + 0.4 * kSpacing, rowOf(heldPlace), MusicPage::Centre, 1,
                                       ink.outline);
                        want.push_back(
                            {tools::testing::trebleKey(heldPlace), h.type, h.dots, h.onset * kSixteenthTicks});
                    }
                    for (const long start : c.pairs) {
                        double first = 0, last = 0;
                        for (int k = 0; k < 2; ++k) {
                            const int place = figurePlaces[k];
                            const QRectF head = page.glyph(kFilledHead, x + (start + k) * kSixteenthWidth, rowOf(place),
                                                           MusicPage::Centre, 1, ink.outline);
                            const double stem = head.right() - width;
                            page.rect(stem, beam, width, rowOf(place) - beam);
                            (k == 0 ? first : last) = stem;
                            want.push_back(
                                {tools::testing::trebleKey(place), kSixteenth, 0, (start + k) * kSixteenthTicks});
                        }
                        page.rect(first, beam, last + width - first, thick);
                        page.rect(first, beam + pitch, last + width - first, thick);
                    }
                    std::sort(want.begin(), want.end());
                    return x + 16 * kSixteenthWidth;
                };
                const QString file = QString("held-figure-%1-%2-%3.png").arg(&c - cases).arg(ink.name).arg(size);
                EXPECT_EQ(readSecondMeasure(ink, size, file, draw), want);
            }
}

// Each page: a measure of four quarters, then a measure of eight eighths shared between two voices that take turns,
// as a string part prints a figure across its two stems: one voice's notes stand alone with flags, the other's are
// beamed over the gaps it leaves (a beam spanning the other voice's heads). Neither voice adds up to the measure and
// no column holds both; each eighth keeps its place in the run. Cases by which voice is beamed and where the turns
// fall. Clean and thick ink.
TEST_F(TwoVoicePages, VoicesTakingTurnsInARunKeepTheirPlaces) {
    struct Case {
        const char* name;
        bool upperBeamed;                     // the upper voice beamed, the lower flagged; else the reverse
        std::vector<std::vector<int>> beams;  // the beamed voice's groups: the columns (0-7) under each beam
    };
    const Case cases[] = {
        {"the lower voice beamed in pairs around the upper voice's notes", false, {{0, 2}, {4, 6}}},
        {"the upper voice beamed in pairs over the lower voice's notes", true, {{1, 3}, {5, 7}}},
        {"the lower voice beamed in twos and threes, the upper voice on every third eighth",
         false,
         {{0, 2}, {3, 5, 6}}},
    };
    constexpr char32_t kFlagUp = 0x1BF, kFlagDown = 0x1C5;
    constexpr int kUpperPlaces[] = {-2, -3}, kLowerPlaces[] = {4, 5, 3};
    for (const Ink& ink : kInks)
        for (const double size : {0.9, 1.0})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " ink, size " + std::to_string(size));
                std::vector<Built> want;
                const auto draw = [&](MusicPage& page, double x) {
                    const double column = 3.2 * kSpacing, width = 2 + ink.stroke, thick = 0.5 * kSpacing + ink.stroke;
                    const double upperEnd = rowOf(kUpperPlaces[1]) - kStemSpaces * kSpacing;
                    const double lowerEnd = rowOf(kLowerPlaces[1]) + kStemSpaces * kSpacing;
                    std::vector<int> beamed;
                    for (const std::vector<int>& group : c.beams)
                        beamed.insert(beamed.end(), group.begin(), group.end());
                    std::vector<double> stems(8);
                    for (int k = 0; k < 8; ++k) {
                        const bool inBeam = std::find(beamed.begin(), beamed.end(), k) != beamed.end();
                        const bool upper = inBeam == c.upperBeamed;
                        const int position = upper ? kUpperPlaces[k % 2] : kLowerPlaces[k % 3];
                        const double row = rowOf(position);
                        const QRectF head =
                            page.glyph(kFilledHead, x + k * column, row, MusicPage::Centre, 1, ink.outline);
                        if (upper) {
                            stems[static_cast<std::size_t>(k)] = head.right() - width;
                            const double end = inBeam ? upperEnd : row - kStemSpaces * kSpacing;
                            page.rect(head.right() - width, end, width, row - end);
                            if (!inBeam) page.glyph(kFlagUp, head.right() - width, end, MusicPage::Top, 1, ink.outline);
                        } else {
                            stems[static_cast<std::size_t>(k)] = head.left();
                            const double end = inBeam ? lowerEnd : row + kStemSpaces * kSpacing;
                            page.rect(head.left(), row, width, end - row);
                            if (!inBeam) page.glyph(kFlagDown, head.left(), end, MusicPage::Bottom, 1, ink.outline);
                        }
                        want.push_back({tools::testing::trebleKey(position), kEighth, 0, k * kEighthTicks});
                    }
                    for (const std::vector<int>& group : c.beams) {
                        const double first = stems[static_cast<std::size_t>(group.front())];
                        const double last = stems[static_cast<std::size_t>(group.back())] + width;
                        page.rect(first, c.upperBeamed ? upperEnd : lowerEnd - thick, last - first, thick);
                    }
                    std::sort(want.begin(), want.end());
                    return x + 8 * column;
                };
                const QString file = QString("turns-%1-%2-%3.png").arg(&c - cases).arg(ink.name).arg(size);
                EXPECT_EQ(readSecondMeasure(ink, size, file, draw), want);
            }
}

}  // namespace
