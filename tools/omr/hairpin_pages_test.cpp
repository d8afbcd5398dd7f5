// Hairpins drawn under a staff of quarter notes, read back through the program's preparation, the recognition
// engine and the page-to-score builder, and drawn by the program as a score opened again from its file draws it
// (its first measures re-fitted to their headers): each hairpin ends in the measure where the page ends it and
// stays on the paper.
#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <cmath>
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
#include "tools/omr/page_pipeline.h"

namespace {

using namespace partivona;
using recognition::testing::kSpacing;
using recognition::testing::MusicPage;
using recognition::testing::rowIn;

constexpr char32_t kFilledHead = 0x1D9, kTrebleClef = 0x126;
constexpr int kPageWidth = 2480;
constexpr int kMeasures = 4;
constexpr int kNotes = 4;
constexpr double kTop = recognition::testing::kStaffTop;
constexpr double kMeasureLeft = 200;
constexpr double kMeasureWidth = (kPageWidth - 40 - kMeasureLeft) / kMeasures;

double noteLeft(int measure, int note) {
    return kMeasureLeft + measure * kMeasureWidth + 60 + note * kMeasureWidth / kNotes;
}

// A line of ink two pixels thick from (x1, y1) to (x2, y2), drawn column by column.
void line(MusicPage& page, double x1, double y1, double x2, double y2) {
    for (double x = x1; x <= x2; x += 1) page.rect(x, y1 + (y2 - y1) * (x - x1) / (x2 - x1) - 1, 1, 2);
}

struct HairpinCase {
    const char* name;
    bool opening;
    int first, last;  // notes, counted over the staff's measures (measure * kNotes + note)
    long lastMeasure;
};

// The staff, its bar lines and notes, and the hairpin under the notes from the first note's left to the last
// note's right edge, its legs a spacing apart at the open end.
void drawPage(MusicPage& page, const HairpinCase& c) {
    page.glyph(kTrebleClef, 60, rowIn(kTop, 0), MusicPage::Centre);
    for (int m = 1; m <= kMeasures; ++m) page.rect(kMeasureLeft + m * kMeasureWidth - 3, kTop - 1, 3, 4 * kSpacing + 2);
    for (int m = 0; m < kMeasures; ++m)
        for (int k = 0; k < kNotes; ++k) {
            const QRectF head = page.glyph(kFilledHead, noteLeft(m, k), rowIn(kTop, 0), MusicPage::Centre);
            page.rect(head.right() - 2, rowIn(kTop, 0) - 3.5 * kSpacing, 2, 3.5 * kSpacing);
        }
    const double x1 = noteLeft(c.first / kNotes, c.first % kNotes) - kSpacing / 2;
    const double x2 = noteLeft(c.last / kNotes, c.last % kNotes) + 1.5 * kSpacing;
    const double y = kTop + 7 * kSpacing, half = kSpacing / 2;
    const double tip = c.opening ? x1 : x2, open = c.opening ? x2 : x1;
    line(page, std::min(tip, open), c.opening ? y : y - half, std::max(tip, open), c.opening ? y - half : y);
    line(page, std::min(tip, open), c.opening ? y : y + half, std::max(tip, open), c.opening ? y + half : y);
}

// A page drawn at another size, as a scan at another resolution, or roughened and turned.
struct Ink {
    const char* name;
    double size;
    int blur, noise;
    double turn;
};

class HairpinPages : public tools::testing::DrawnPageRoad<::testing::TestWithParam<Ink>> {};

TEST_P(HairpinPages, AHairpinEndsWhereThePageEndsItAndStaysOnThePaper) {
    const Ink& ink = GetParam();
    const HairpinCase cases[] = {
        {"decrescendo from the third measure's middle to the end", false, 10, 15, 3},
        {"crescendo across the bar line", true, 6, 9, 2},
    };
    int number = 0;
    for (const HairpinCase& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page(static_cast<int>(kTop + 400), kPageWidth);
        ASSERT_TRUE(page.valid());
        drawPage(page, c);
        if (ink.turn != 0) page.rotate(ink.turn);
        if (ink.blur > 0) page.roughen(ink.blur, ink.noise, static_cast<unsigned>(number + 1));
        if (ink.size != 1) page.rescale(ink.size);
        readPage(page, QString("hairpin-%1-%2.png").arg(ink.name).arg(number++), "HAIRPIN_SHOTS",
                 [&](CKvDoc& doc, int last) {
                     // Drawn as a score opened again from its file is: its spacing made anew, first measures re-fitted.
                     doc.spacingCompanion_ = 1;
                     const tools::DrawnPageCheck check = tools::CheckDrawnPage(fonts(), doc, last);
                     EXPECT_EQ(check.offPaper, 0);
                     std::vector<CKvMsg*> hairpins;
                     tools::testing::forEachSystemMeasure(doc, last, [&](short, short row, int, CKvMeas& meas) {
                         for (short i = 0; row == 0 && i < meas.GetMsgNum(); ++i)
                             if (CKvMsg* m = meas.GetMsg(i); m && m->m_nKind == MsgKind::Hairpin) hairpins.push_back(m);
                     });
                     ASSERT_EQ(hairpins.size(), 1u);
                     short endX = 0;
                     EXPECT_EQ(doc.GetMeasActedBy8va(hairpins[0], endX), c.lastMeasure);
                 });
    }
}

INSTANTIATE_TEST_SUITE_P(Inks, HairpinPages,
                         ::testing::Values(Ink{"clean", 1, 0, 0, 0}, Ink{"small", 0.8, 0, 0, 0},
                                           Ink{"large", 1.2, 0, 0, 0}, Ink{"scanned", 1, 1, 40, 0.6}),
                         [](const ::testing::TestParamInfo<Ink>& info) { return std::string(info.param.name); });

}  // namespace
