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

constexpr char32_t kFilledHead = 0x1D9, kTrebleClef = 0x126, kBassClef = 0x124;
constexpr int kPageWidth = 2480;  // A4 at 300 dpi
constexpr double kFirstStaff = recognition::testing::kStaffTop, kStaffStep = 8 * kSpacing;
constexpr int kStaves = 2, kMeasures = 4, kChange = 2;  // the new signature opens the third measure
constexpr int kOldBeats = 3;                            // the page opens in 3/4

struct Case {
    const char* name;
    std::array<bool, kStaves> shown;  // the staves the new signature is printed on
    int beats;                        // of the new signature, over 4
    int quarters;                     // quarter notes in each measure after the change
    int want;                         // beats of every staff's measures after the change, as built
};

// The stacked digits of a signature from x; returns the right edge.
double drawTime(MusicPage& page, double x, double top, int beats, int unit, double outline) {
    const double right = page.glyph(static_cast<char32_t>('0' + beats), x, top, MusicPage::Top, 1, outline).right();
    const double low =
        page.glyph(static_cast<char32_t>('0' + unit), x, top + 2 * kSpacing, MusicPage::Top, 1, outline).right();
    return std::max(right, low);
}

// Two staves, treble over bass, joined by their bar lines: 3/4 at the start, kChange measures of three
// quarters, then the case's signature on the staves it is shown on and measures of its quarters.
void drawSystem(MusicPage& page, const Case& c, double outline, int stroke) {
    const double bottom = kFirstStaff + (kStaves - 1) * kStaffStep + 4 * kSpacing;
    auto barLine = [&](double x) { page.rect(x, kFirstStaff - 1, 3 + stroke, bottom - kFirstStaff + 2); };
    barLine(40);
    double x = 60, timeRight = 0;
    for (int s = 0; s < kStaves; ++s) {
        const double top = kFirstStaff + s * kStaffStep;
        if (s > 0) page.staff(top);
        const QRectF clef = s == 0 ? page.glyph(kTrebleClef, x, rowIn(top, 0), MusicPage::Centre, 1, outline)
                                   : page.glyph(kBassClef, x, rowIn(top, -4), MusicPage::Top, 1, outline);
        timeRight = std::max(timeRight, drawTime(page, clef.right() + kSpacing, top, kOldBeats, 4, outline));
    }
    x = timeRight + 2.5 * kSpacing;
    for (int m = 0; m < kMeasures; ++m) {
        if (m == kChange) {
            double right = x;
            for (int s = 0; s < kStaves; ++s)
                if (c.shown[static_cast<std::size_t>(s)])
                    right = std::max(right, drawTime(page, x, kFirstStaff + s * kStaffStep, c.beats, 4, outline));
            x = right + 2 * kSpacing;
        }
        const int notes = m < kChange ? kOldBeats : c.quarters;
        for (int k = 0; k < notes; ++k) {
            for (int s = 0; s < kStaves; ++s) {
                const double top = kFirstStaff + s * kStaffStep;
                const int position = (k + m) % 2 == 0 ? -1 : 1;  // around the middle line, stems away from it
                const QRectF head = page.glyph(kFilledHead, x, rowIn(top, position), MusicPage::Centre, 1, outline);
                if (position > 0)
                    page.rect(head.right() - 2 - stroke, rowIn(top, position) - 3.5 * kSpacing, 2 + stroke,
                              3.5 * kSpacing);
                else
                    page.rect(head.left(), rowIn(top, position), 2 + stroke, 3.5 * kSpacing);
            }
            x += 6 * kSpacing;
        }
        barLine(m + 1 == kMeasures ? kPageWidth - 43 : x - 2 * kSpacing);
        x += 1.5 * kSpacing;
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

// The measures of one staff as the builder should give them.
std::string wantedMeasures(const Case& c, int beats) {
    std::string row;
    for (int m = 0; m < kMeasures; ++m) {
        if (m > 0) row += " | ";
        row += std::to_string(m < kChange ? kOldBeats : beats) + "/4:";
        for (int k = 0; k < (m < kChange ? kOldBeats : c.quarters); ++k)
            row += " " + std::to_string(k * 1.0).substr(0, 4);
    }
    return row;
}

class TimeChangePages : public tools::testing::DrawnPageRoad<::testing::Test> {};

TEST_F(TimeChangePages, AChangeOfTimeShownOnOneStaffGovernsEveryStaff) {
    const Case cases[] = {
        {"4/4 on the upper staff only", {true, false}, 4, 4, 4},
        {"4/4 on the lower staff only", {false, true}, 4, 4, 4},
        {"2/4 on the upper staff only", {true, false}, 2, 2, 2},
        {"5/4 on the lower staff only", {false, true}, 5, 5, 5},
        // Controls: the change on both staves, and a sign on one staff over measures that go on in 3/4.
        {"4/4 on both staves", {true, true}, 4, 4, 4},
        {"a 4/4 on the upper staff only, measures of three quarters", {true, false}, 4, 3, 3},
    };
    struct Look {
        const char* name;
        double size, outline;
        int stroke;
    };
    const Look looks[] = {{"clean", 1.0, 0, 0}, {"clean", 0.8, 0, 0}, {"clean", 1.2, 0, 0}, {"thick", 1.0, 1.6, 1}};
    for (const Look& look : looks)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + look.name + " at " + std::to_string(look.size));
            MusicPage page(static_cast<int>(kFirstStaff + kStaves * kStaffStep + 4 * kSpacing), kPageWidth);
            ASSERT_TRUE(page.valid());
            drawSystem(page, c, look.outline, look.stroke);
            page.rescale(look.size);
            std::vector<std::string> got;
            ASSERT_NO_FATAL_FAILURE(
                readPage(page, QString("time-%1-%2-%3.png").arg(&c - cases).arg(look.name).arg(look.size),
                         "TIME_CHANGE_SHOTS", [&](CKvDoc& doc, int last) { got = builtMeasures(doc, last); }));
            ASSERT_EQ(got.size(), static_cast<std::size_t>(kStaves));
            for (int s = 0; s < kStaves; ++s)
                EXPECT_EQ(got[static_cast<std::size_t>(s)], wantedMeasures(c, c.want)) << "staff " << s;
        }
}

}  // namespace
