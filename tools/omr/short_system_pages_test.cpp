// The last system of a piece often holds a measure or two only: its staff lines stop at the final bar line, a
// quarter or a third of the way across the page, where the systems above run to the right margin. Pages drawn
// in the music font, one system across the page and a short one under it, are read through the program's
// preparation, the recognition engine and the page-to-score builder: both systems are found, with every
// staff's measures and notes.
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

constexpr char32_t kFilledHead = 0x1D9, kTrebleClef = 0x126, kBassClef = 0x124;
constexpr int kPageWidth = 2480;  // A4 at 300 dpi
constexpr double kFirstStaff = recognition::testing::kStaffTop, kStaffStep = 8 * kSpacing;
constexpr double kSystemGap = 5 * kSpacing;  // from a system's lowest line to the next system's top line
constexpr double kLineRight = kPageWidth - 43;

// The staff positions of a measure's four quarters, by measure number (the same on every staff).
constexpr int kPositions[][4] = {{-1, 1, -2, 2}, {0, -3, 3, -1}, {2, 1, 0, -1}, {-2, 0, 2, 1}};

// The MIDI key of a staff position under a treble clef (upper staff) or a bass clef.
int keyOf(bool treble, int position) {
    const int step = (treble ? 41 : 29) - position;  // diatonic steps from C-1
    constexpr int semitones[] = {0, 2, 4, 5, 7, 9, 11};
    return 12 * (step / 7) + semitones[step % 7];
}

double systemHeight(int staves) {
    return (staves - 1) * kStaffStep + 4 * kSpacing;
}

struct Ink {
    const char* name;
    double size, outline;
    int stroke;
};

// A system of `staves` staves from row `top` (the first staff in treble clef, the others in bass clef) holding
// `measures` measures of four quarters from measure number `first` on, joined by bar lines through every staff.
// A justified system spreads its quarters to the right margin; otherwise they stand four spacings apart and the
// staff lines stop at the final bar line. The first system opens with 4/4; the last ends with a final bar line.
void drawSystem(MusicPage& page, double top, int staves, int first, int measures, bool justified, bool last,
                const Ink& ink) {
    const double bottom = top + systemHeight(staves);
    auto barLine = [&](double x, double width) { page.rect(x, top - 1, width + ink.stroke, bottom - top + 2); };
    const bool opening = !last;
    if (staves > 1) barLine(40, 3);
    double x = 0;
    for (int s = 0; s < staves; ++s) {
        const double staffTop = top + s * kStaffStep;
        if (justified) page.staff(staffTop);
        const QRectF clef = s == 0 ? page.glyph(kTrebleClef, 60, rowIn(staffTop, 0), MusicPage::Centre, 1, ink.outline)
                                   : page.glyph(kBassClef, 60, rowIn(staffTop, -4), MusicPage::Top, 1, ink.outline);
        x = std::max(x, clef.right());
        if (opening)
            for (const double row : {staffTop, staffTop + 2 * kSpacing})
                x = std::max(x, page.glyph('4', clef.right() + kSpacing, row, MusicPage::Top, 1, ink.outline).right());
    }
    x += 2.5 * kSpacing;
    const double step = justified ? (kLineRight - x - measures * 3.5 * kSpacing) / (4 * measures) : 4 * kSpacing;
    for (int m = 0; m < measures; ++m) {
        for (int k = 0; k < 4; ++k) {
            const int position = kPositions[(first + m) % 4][k];
            for (int s = 0; s < staves; ++s) {
                const double row = rowIn(top + s * kStaffStep, position);
                const QRectF head = page.glyph(kFilledHead, x, row, MusicPage::Centre, 1, ink.outline);
                if (position > 0)
                    page.rect(head.right() - 2 - ink.stroke, row - 3.5 * kSpacing, 2 + ink.stroke, 3.5 * kSpacing);
                else
                    page.rect(head.left(), row, 2 + ink.stroke, 3.5 * kSpacing);
            }
            x += step;
        }
        const double bar =
            m + 1 == measures && justified ? kLineRight - (last ? 0.8 * kSpacing : 3) : x - step + 3.5 * kSpacing;
        if (m + 1 < measures || !last) {
            barLine(bar, 3);
            x = bar + 2 * kSpacing;
            continue;
        }
        // The final bar line, thin and thick; the staff lines end with it.
        barLine(bar, 3);
        barLine(bar + 0.6 * kSpacing, 0.5 * kSpacing);
        if (!justified)
            for (int s = 0; s < staves; ++s)
                for (int k = 0; k < 5; ++k)
                    page.rect(40, top + s * kStaffStep + k * kSpacing - 1, bar + 1.1 * kSpacing - 40, 2);
    }
}

// Per system and staff: "staves N:" and the MIDI keys of each measure's notes.
std::vector<std::string> builtSystems(CKvDoc& doc, int pageIndex) {
    std::vector<std::string> out;
    const CKvPage& p = *doc.GetPage(static_cast<short>(pageIndex));
    for (short b = 0; b < p.GetBlockNum(); ++b) {
        const CKvBlock& block = *p.GetBlock(b);
        for (short r = 0; r < block.GetStaffNum(); ++r) {
            std::string row = "staves " + std::to_string(block.GetStaffNum()) + ":";
            for (int k = 0; k < block.m_nMeasNum; ++k) {
                CKvMeas* meas = block.GetStaff(r)->GetMeas(block.m_nFirstMeas + k);
                if (!meas) continue;
                if (k > 0) row += " |";
                for (short i = 0; i < meas->GetMsgNum(); ++i)
                    if (CKvMsg* m = meas->GetMsg(i); m && m->m_nKind == MsgKind::Note)
                        row += " " + std::to_string(m->GetMidiKey());
            }
            out.push_back(row);
        }
    }
    return out;
}

// The rows builtSystems should give for a system.
void wantSystem(std::vector<std::string>& want, int staves, int first, int measures) {
    for (int s = 0; s < staves; ++s) {
        std::string row = "staves " + std::to_string(staves) + ":";
        for (int m = 0; m < measures; ++m) {
            if (m > 0) row += " |";
            for (const int position : kPositions[(first + m) % 4]) row += " " + std::to_string(keyOf(s == 0, position));
        }
        want.push_back(row);
    }
}

class ShortSystemPages : public tools::testing::DrawnPageRoad<::testing::Test> {};

// A system of two measures across the page, then a last system of one or two measures that stops short of the
// right margin; one, two and three staves to a system. Clean ink at three sizes and thick ink.
TEST_F(ShortSystemPages, ALastSystemOfOneOrTwoMeasuresIsFound) {
    struct Case {
        const char* name;
        int staves;
        int lastMeasures;
        bool lastJustified = false;
    };
    const Case cases[] = {
        {"one staff, a last system of one measure", 1, 1},
        {"two staves, a last system of one measure", 2, 1},
        {"three staves, a last system of one measure", 3, 1},
        {"two staves, a last system of two measures", 2, 2},
        // Control: the last system across the page.
        {"two staves, a last system across the page", 2, 1, true},
    };
    const Ink inks[] = {{"clean", 1.0, 0, 0}, {"clean", 0.8, 0, 0}, {"clean", 1.2, 0, 0}, {"thick", 1.0, 1.6, 1}};
    for (const Ink& ink : inks)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + ink.name + " at " + std::to_string(ink.size));
            const double second = kFirstStaff + systemHeight(c.staves) + kSystemGap;
            MusicPage page(static_cast<int>(second + systemHeight(c.staves) + kFirstStaff), kPageWidth);
            ASSERT_TRUE(page.valid());
            drawSystem(page, kFirstStaff, c.staves, 0, 2, true, false, ink);
            drawSystem(page, second, c.staves, 2, c.lastMeasures, c.lastJustified, true, ink);
            page.rescale(ink.size);
            std::vector<std::string> got;
            ASSERT_NO_FATAL_FAILURE(
                readPage(page, QString("short-%1-%2-%3.png").arg(&c - cases).arg(ink.name).arg(ink.size),
                         "SHORT_SYSTEM_SHOTS", [&](CKvDoc& doc, int last) { got = builtSystems(doc, last); }));
            std::vector<std::string> want;
            wantSystem(want, c.staves, 0, 2);
            wantSystem(want, c.staves, 2, c.lastMeasures);
            EXPECT_EQ(got, want);
        }
}

}  // namespace
