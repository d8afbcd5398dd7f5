// Two voices on one staff, as choir parts two to a staff and piano inner voices print them: the upper voice's
// stems up, the lower voice's down, their heads in shared columns. Pages drawn in the music font are read
// through the program's preparation, the recognition engine and the page-to-score builder; each voice keeps its
// own notes, values and onsets.
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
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
using recognition::testing::rowOf;

constexpr char32_t kFilledHead = 0x1D9, kOpenHead = 0x1D8, kTrebleClef = 0x126, kDot = 0x14E;
constexpr int kPageWidth = 2480;     // A4 at 300 dpi
constexpr long kQuarterTicks = 240;  // of the built score
constexpr int kHalf = 2, kQuarter = 3;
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

}  // namespace
