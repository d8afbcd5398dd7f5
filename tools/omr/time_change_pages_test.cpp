// A change of time inside a line of a two-staff system, as piano music prints it: a bar line through both
// staves and the new signature after it on each staff. On a blurred scan the signature of one staff can be
// lost, and that staff would go on in the old time, its notes squeezed into it. Pages drawn in the music font,
// with the new signature left off some staves, are read through the program's preparation, the recognition
// engine and the page-to-score builder, and every staff's measures after the change are in the new time.
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "recognition/tests/music_page.h"
#include "tools/omr/drawn_page_road.h"

namespace {

using namespace partivona;
using recognition::testing::kSpacing;
using recognition::testing::MusicPage;
using recognition::testing::rowIn;

constexpr char32_t kFilledHead = 0x1D9, kTrebleClef = 0x126, kBassClef = 0x124, kCommonTime = 0x3B, kCutTime = 0x3A;
constexpr int kPageWidth = 2480;  // A4 at 300 dpi
constexpr double kFirstStaff = recognition::testing::kStaffTop, kStaffStep = 8 * kSpacing;
constexpr int kStaves = 2;
constexpr double kLineRight = kPageWidth - 43;

// A measure of quarter notes on both staves, opened by a signature of `sign` beats over 4 on the staves it is
// shown on (none where sign is 0), and the beats of its time as the builder should give them.
struct Measure {
    int quarters;
    int sign = 0;
    std::array<bool, kStaves> shown = {true, true};
    int want = 0;        // 0: quarters
    char32_t glyph = 0;  // the sign of common or cut time drawn instead of the digits of `sign`
};

// The stacked digits of a signature from x; returns the right edge.
double drawTime(MusicPage& page, double x, double top, int beats, int unit, double outline) {
    const double right = page.glyph(static_cast<char32_t>('0' + beats), x, top, MusicPage::Top, 1, outline).right();
    const double low =
        page.glyph(static_cast<char32_t>('0' + unit), x, top + 2 * kSpacing, MusicPage::Top, 1, outline).right();
    return std::max(right, low);
}

// Two staves, treble over bass, joined by their bar lines: the opening signature (none where `opening` is 0)
// and the measures, the quarters spread evenly over the line.
void drawSystem(MusicPage& page, int opening, const std::vector<Measure>& measures, double outline, int stroke) {
    const double bottom = kFirstStaff + (kStaves - 1) * kStaffStep + 4 * kSpacing;
    auto barLine = [&](double x) { page.rect(x, kFirstStaff - 1, 3 + stroke, bottom - kFirstStaff + 2); };
    barLine(40);
    double x = 0;
    for (int s = 0; s < kStaves; ++s) {
        const double top = kFirstStaff + s * kStaffStep;
        if (s > 0) page.staff(top);
        const QRectF clef = s == 0 ? page.glyph(kTrebleClef, 60, rowIn(top, 0), MusicPage::Centre, 1, outline)
                                   : page.glyph(kBassClef, 60, rowIn(top, -4), MusicPage::Top, 1, outline);
        x = std::max(x, clef.right());
        if (opening != 0) x = std::max(x, drawTime(page, clef.right() + kSpacing, top, opening, 4, outline));
    }
    x += 2.5 * kSpacing;
    int quarters = 0, signs = 0;
    for (const Measure& m : measures) {
        quarters += m.quarters;
        signs += m.sign != 0 ? 1 : 0;
    }
    const double step =
        std::min(6 * kSpacing, (kLineRight - x - measures.size() * 3.5 * kSpacing - signs * 4 * kSpacing) / quarters);
    for (std::size_t m = 0; m < measures.size(); ++m) {
        if (measures[m].sign != 0) {
            double right = x;
            for (int s = 0; s < kStaves; ++s)
                if (measures[m].shown[static_cast<std::size_t>(s)] && measures[m].glyph != 0)
                    right = std::max(right, page.glyph(measures[m].glyph, x, rowIn(kFirstStaff + s * kStaffStep, 0),
                                                       MusicPage::Centre, 1, outline)
                                                .right());
                else if (measures[m].shown[static_cast<std::size_t>(s)])
                    right =
                        std::max(right, drawTime(page, x, kFirstStaff + s * kStaffStep, measures[m].sign, 4, outline));
            x = right + 2 * kSpacing;
        }
        for (int k = 0; k < measures[m].quarters; ++k) {
            for (int s = 0; s < kStaves; ++s) {
                const double top = kFirstStaff + s * kStaffStep;
                const int position = (k + static_cast<int>(m)) % 2 == 0 ? -1 : 1;  // stems away from the middle
                const QRectF head = page.glyph(kFilledHead, x, rowIn(top, position), MusicPage::Centre, 1, outline);
                if (position > 0)
                    page.rect(head.right() - 2 - stroke, rowIn(top, position) - 3.5 * kSpacing, 2 + stroke,
                              3.5 * kSpacing);
                else
                    page.rect(head.left(), rowIn(top, position), 2 + stroke, 3.5 * kSpacing);
            }
            x += step;
        }
        const double bar = m + 1 == measures.size() ? kLineRight : x - step + 3.5 * kSpacing;
        barLine(bar);
        x = bar + 2 * kSpacing;
    }
}

// Per staff, measure by measure: "beats/unit:" and the onsets of its notes in quarters.
std::vector<std::string> builtMeasures(CKvDoc& doc, int pageIndex) {
    std::vector<std::string> out;
    const long quarter = doc.mainSystem()->m_nTimeBase;
    const CKvPage& p = *doc.GetPage(static_cast<short>(pageIndex));
    for (short b = 0; b < p.GetBlockNum(); ++b) {
        const CKvBlock& block = *p.GetBlock(b);
        for (short r = 0; r < block.GetStaffNum(); ++r) {
            std::string row;
            for (int k = 0; k < block.m_nMeasNum; ++k) {
                CKvMeas* meas = block.GetStaff(r)->GetMeas(block.m_nFirstMeas + k);
                if (!meas) continue;
                if (k > 0) row += " | ";
                row += std::to_string(meas->m_nBeats) + "/" + std::to_string(meas->m_nBeatUnit) + ":";
                for (short i = 0; i < meas->GetMsgNum(); ++i)
                    if (const CKvMsg* m = meas->GetMsg(i); m && m->m_nKind == MsgKind::Note)
                        row += " " + std::to_string(m->m_wStartTime * 4 / quarter / 4.0).substr(0, 4);
            }
            out.push_back(row);
        }
    }
    return out;
}

// The measures of every staff as the builder should give them.
std::string wantedMeasures(const std::vector<Measure>& measures) {
    std::string row;
    for (std::size_t m = 0; m < measures.size(); ++m) {
        if (m > 0) row += " | ";
        row += std::to_string(measures[m].want != 0 ? measures[m].want : measures[m].quarters) + "/4:";
        for (int k = 0; k < measures[m].quarters; ++k) row += " " + std::to_string(k * 1.0).substr(0, 4);
    }
    return row;
}

struct Look {
    const char* name;
    double size, outline;
    int stroke;
};
const Look kLooks[] = {{"clean", 1.0, 0, 0}, {"clean", 0.8, 0, 0}, {"clean", 1.2, 0, 0}, {"thick", 1.0, 1.6, 1}};

struct Case {
    const char* name;
    int opening;  // beats over 4 of the opening signature, 0 for none
    std::vector<Measure> measures;
};

// Reads each case in each look and compares every staff's measures with the case's.
class TimeChangePages : public tools::testing::DrawnPageRoad<::testing::Test> {
protected:
    void readCases(const std::vector<Case>& cases, const char* prefix) {
        for (const Look& look : kLooks)
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + look.name + " at " + std::to_string(look.size));
                MusicPage page(static_cast<int>(kFirstStaff + kStaves * kStaffStep + 4 * kSpacing), kPageWidth);
                ASSERT_TRUE(page.valid());
                drawSystem(page, c.opening, c.measures, look.outline, look.stroke);
                page.rescale(look.size);
                std::vector<std::string> got;
                ASSERT_NO_FATAL_FAILURE(readPage(
                    page, QString("%1-%2-%3-%4.png").arg(prefix).arg(&c - cases.data()).arg(look.name).arg(look.size),
                    "TIME_CHANGE_SHOTS", [&](CKvDoc& doc, int last) { got = builtMeasures(doc, last); }));
                ASSERT_EQ(got.size(), static_cast<std::size_t>(kStaves));
                for (int s = 0; s < kStaves; ++s)
                    EXPECT_EQ(got[static_cast<std::size_t>(s)], wantedMeasures(c.measures)) << "staff " << s;
            }
    }
};

// A change from 3/4 printed on one staff of the two only: both staves go on in the new time.
TEST_F(TimeChangePages, AChangeOfTimeShownOnOneStaffGovernsEveryStaff) {
    const std::vector<Case> cases = {
        {"4/4 on the upper staff only", 3, {{3}, {3}, {4, 4, {true, false}}, {4}}},
        {"4/4 on the lower staff only", 3, {{3}, {3}, {4, 4, {false, true}}, {4}}},
        {"2/4 on the upper staff only", 3, {{3}, {3}, {2, 2, {true, false}}, {2}}},
        {"5/4 on the lower staff only", 3, {{3}, {3}, {5, 5, {false, true}}, {5}}},
        // Controls: the change on both staves, and a sign on one staff over measures that go on in 3/4.
        {"4/4 on both staves", 3, {{3}, {3}, {4, 4}, {4}}},
        {"a 4/4 on the upper staff only, measures of three quarters", 3, {{3}, {3}, {3, 4, {true, false}}, {3}}},
    };
    readCases(cases, "one-staff");
}

// Two measures in 3/4 inside a line in 4/4, the signature of the change back lost on both staves (as on a
// blurred scan): the measures after it, filling 4/4, are in 4/4 again.
TEST_F(TimeChangePages, AChangeBackWhoseSignsAreLostIsTakenFromTheMeasures) {
    const std::vector<Case> cases = {
        {"back to 4/4 without a sign", 4, {{4}, {4}, {3, 3}, {3}, {4}, {4}, {4}}},
        {"back to 4/4 without a sign, no opening sign", 0, {{4}, {4}, {3, 3}, {3}, {4}, {4}, {4}}},
        // Controls: the change back printed, and 3/4 going on.
        {"back to 4/4 with its sign", 4, {{4}, {4}, {3, 3}, {3}, {4, 4}, {4}, {4}}},
        {"3/4 going on", 4, {{4}, {4}, {3, 3}, {3}, {3}, {3}, {3}}},
    };
    readCases(cases, "back");
}

// A sign of common or cut time that one staff alone shows inside a line (a slashed grace note before a measure's
// first note can read as the sign of cut time), over measures that go on filling the old time on every staff, is
// no change: both staves stay in the old time. A sign one staff shows over measures that fill it is a change that
// every staff takes.
TEST_F(TimeChangePages, ASignOfTimeOneStaffAloneShowsOverTheOldTimeChangesNothing) {
    const std::vector<Case> cases = {
        {"cut time on the upper staff only, measures of three quarters",
         3,
         {{3}, {3}, {3, 4, {true, false}, 3, kCutTime}, {3}}},
        {"common time on the lower staff only, measures of three quarters",
         3,
         {{3}, {3}, {3, 4, {false, true}, 3, kCommonTime}, {3}}},
        {"common time on the upper staff only, measures of two quarters",
         2,
         {{2}, {2}, {2, 4, {true, false}, 2, kCommonTime}, {2}}},
        // Control: the sign over measures that fill it.
        {"common time on the upper staff only, measures of four quarters",
         3,
         {{3}, {3}, {4, 4, {true, false}, 4, kCommonTime}, {4}}},
    };
    readCases(cases, "sign-one-staff");
}

}  // namespace
