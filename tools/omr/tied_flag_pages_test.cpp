// An eighth chord on a short rising stem at the end of a measure, its flag's tail hanging down to the tie that
// leaves its top head: the tie's arc touches the flag, so the two are one piece of ink. Pages drawn in the music
// font are read through the program's preparation, the recognition engine and the page-to-score builder: the
// flag counts as one flag, the chord stays an eighth, and the notes before it keep their values. A sixteenth
// chord tied the same way, on a stem long enough to keep its flags clear of the ties, keeps its two flags.
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "recognition/tests/music_page.h"
#include "tools/omr/drawn_page_road.h"

namespace {

using namespace partivona;
using recognition::testing::kSpacing;
using recognition::testing::MusicPage;
using recognition::testing::rowIn;

constexpr char32_t kFilledHead = 0x1D9, kTrebleClef = 0x126;
constexpr char32_t kFlags[] = {0x1BF, 0x1C0};  // one and two flags on a rising stem
constexpr int kPageWidth = 2480;               // A4 at 300 dpi
constexpr int kStaves = 2;                     // one system each
constexpr int kMeasures = 3;                   // per system
constexpr double kFirstStaff = recognition::testing::kStaffTop, kStaffStep = 330;
constexpr double kMeasureLeft = 300;
constexpr double kMeasureWidth = (kPageWidth - 40 - kMeasureLeft) / kMeasures;
constexpr int kFiller = -1;                               // C5: the height of the quarters around the tied chord
constexpr int kQuarter = 3, kEighth = 4, kSixteenth = 5;  // the score's type codes

double staffTop(int staff) {
    return kFirstStaff + staff * kStaffStep;
}
double barLeft(int measure) {
    return kMeasureLeft + (measure + 1) * kMeasureWidth - 3;
}

struct Case {
    const char* name;
    std::vector<int> heads;  // staff positions of the tied chord, lowest first
    int flags;               // 1 an eighth, 2 a sixteenth
    double stem;             // spacings from the top head to the stem's end
    bool acrossSystems;      // the ties run to the first system's end; else over the bar line to the next measure
};

struct Ink {
    const char* name;
    double size;  // the page resampled, as a scan at another resolution
    int blur;     // roughen radius, 0 none
    int noise;    // roughen noise, grey levels
};

// A chord at `left` with its stem rising from the heads' right edge to `stem` spacings over the top head;
// returns the heads' boxes, and stemX receives the stem's column.
std::vector<QRectF> drawChord(MusicPage& page, double top, double left, const std::vector<int>& positions, double stem,
                              double* stemX = nullptr) {
    std::vector<QRectF> boxes;
    for (const int p : positions) boxes.push_back(page.glyph(kFilledHead, left, rowIn(top, p), MusicPage::Centre));
    const auto [high, low] = std::minmax_element(positions.begin(), positions.end());
    const double end = rowIn(top, *high) - stem * kSpacing;
    page.rect(boxes.front().right() - 2, end, 2, rowIn(top, *low) - end);
    if (stemX != nullptr) *stemX = boxes.front().right() - 2;
    return boxes;
}

// Two systems of three measures of quarters at C5 but for the tied chord's measure: three quarters, then the last
// beat shared by flagged notes at C5 (an eighth before an eighth chord; an eighth and a sixteenth before a
// sixteenth chord) and the chord, its ties running to the system's end (their second halves before the next
// system's first note) or over the bar line to the next measure's first note.
void drawPage(MusicPage& page, const Case& c) {
    const int measure = c.acrossSystems ? kMeasures - 1 : 1;
    for (int s = 0; s < kStaves; ++s) {
        const double top = staffTop(s);
        if (s > 0) page.staff(top);
        page.glyph(kTrebleClef, 60, rowIn(top, 0), MusicPage::Centre);
        for (int m = 0; m < kMeasures; ++m) page.rect(barLeft(m), top - 1, 3, 4 * kSpacing + 2);
        for (int m = 0; m < kMeasures; ++m) {
            const double step = kMeasureWidth / 4.5, first = kMeasureLeft + m * kMeasureWidth + 40;
            if (s != 0 || m != measure) {
                for (int b = 0; b < 4; ++b) drawChord(page, top, first + b * step, {kFiller}, 3.5);
                continue;
            }
            for (int b = 0; b < 3; ++b) drawChord(page, top, first + b * step, {kFiller}, 3.5);
            double stemX = 0, left = first + 3 * step;
            const std::vector<int> before = c.flags == 1 ? std::vector<int>{1} : std::vector<int>{1, 2};
            for (const int flags : before) {
                drawChord(page, top, left, {kFiller}, 3.5, &stemX);
                page.glyph(kFlags[flags - 1], stemX, rowIn(top, kFiller) - 3.5 * kSpacing);
                left += step / (1.0 + static_cast<double>(before.size()));
            }
            const std::vector<QRectF> boxes = drawChord(page, top, left, c.heads, c.stem, &stemX);
            const int highest = *std::min_element(c.heads.begin(), c.heads.end());
            page.glyph(kFlags[c.flags - 1], stemX, rowIn(top, highest) - c.stem * kSpacing);
            const double x1 = c.acrossSystems ? barLeft(m) + 1 : first + kMeasureWidth + 40 - 2;
            for (std::size_t k = 0; k < c.heads.size(); ++k)
                page.tie(boxes[k].right() + 2, x1, rowIn(top, c.heads[k]), c.heads[k] == highest ? -1 : 1);
        }
    }
    if (c.acrossSystems) {
        const double top = staffTop(1);
        for (const int p : c.heads)
            page.tie(kMeasureLeft + 40 - 4 * kSpacing, kMeasureLeft + 40 - 2, rowIn(top, p),
                     p == *std::min_element(c.heads.begin(), c.heads.end()) ? -1 : 1);
    }
}

// The values (type codes) of the notes and chords of the first system's measure holding the tied chord, in x order.
std::vector<int> builtTypes(CKvDoc& doc, int pageIndex, int measure) {
    std::vector<std::pair<int, int>> events;
    CKvMeas* meas = tools::testing::firstSystemMeasure(doc, pageIndex, measure);
    tools::testing::forEachMeasureMember(meas, [&](CKvMsg& m) {
        if (m.m_nKind == MsgKind::Note || m.m_nKind == MsgKind::Chord)
            events.emplace_back(meas->MeasXToAbsX(m.m_nX, m.m_nKind), static_cast<int>(m.m_wType));
    });
    std::stable_sort(events.begin(), events.end());
    std::vector<int> out;
    for (const auto& e : events) out.push_back(e.second);
    return out;
}

class TiedFlagPages : public tools::testing::DrawnPageRoad<::testing::TestWithParam<Ink>> {};

TEST_P(TiedFlagPages, AFlagTouchingATieKeepsItsCount) {
    const Ink& ink = GetParam();
    const Case cases[] = {
        {"three heads, tied to the system's end", {4, 1, -1}, 1, 3.0, true},
        {"two heads, tied to the system's end", {3, -1}, 1, 3.0, true},
        {"one head, tied to the system's end", {-1}, 1, 3.0, true},
        {"three heads, tied over the bar line", {4, 1, -1}, 1, 3.0, false},
        {"sixteenth, three heads, tied to the system's end", {4, 1, -1}, 2, 4.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page(static_cast<int>(kFirstStaff + kStaves * kStaffStep), kPageWidth);
        ASSERT_TRUE(page.valid());
        drawPage(page, c);
        if (ink.blur > 0) page.roughen(ink.blur, ink.noise, static_cast<unsigned>(&c - cases + 1));
        if (ink.size != 1) page.rescale(ink.size);
        std::vector<int> got;
        const int measure = c.acrossSystems ? kMeasures - 1 : 1;
        readPage(page, QString("tiedflag-%1-%2.png").arg(ink.name).arg(&c - cases), "TIED_FLAG_SHOTS",
                 [&](CKvDoc& doc, int last) { got = builtTypes(doc, last, measure); });
        const std::vector<int> want =
            c.flags == 1 ? std::vector<int>{kQuarter, kQuarter, kQuarter, kEighth, kEighth}
                         : std::vector<int>{kQuarter, kQuarter, kQuarter, kEighth, kSixteenth, kSixteenth};
        EXPECT_EQ(got, want);
    }
}

INSTANTIATE_TEST_SUITE_P(Inks, TiedFlagPages,
                         ::testing::Values(Ink{"clean", 1, 0, 0}, Ink{"small", 0.8, 0, 0}, Ink{"large", 1.2, 0, 0},
                                           Ink{"scanned", 1, 1, 30}),
                         [](const ::testing::TestParamInfo<Ink>& info) { return std::string(info.param.name); });

}  // namespace
