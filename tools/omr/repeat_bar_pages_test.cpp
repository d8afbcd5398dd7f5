// A repeat sign or double bar inside a system often splits a measure in two: the part before it short as printed
// and the part after it a pickup that completes it, or a system opening with a pickup before a start repeat.
// Pages drawn in the music font are read through the program's preparation, the recognition engine and the
// page-to-score builder: each part stays a measure of its own, with its notes at their printed onsets.
#include <gtest/gtest.h>

#include <QRectF>
#include <QString>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "recognition/tests/music_page.h"
#include "tools/omr/drawn_page_road.h"

namespace {

using namespace partivona;
using recognition::testing::kSpacing;
using recognition::testing::MusicPage;
using recognition::testing::rowIn;

constexpr char32_t kFilledHead = 0x1D9, kOpenHead = 0x1D8, kTrebleClef = 0x126, kBassClef = 0x124;
constexpr char32_t kQuarterRest = 0x1B6, kDot = 0x14E;
constexpr int kPageWidth = 2480;  // A4 at 300 dpi
constexpr double kFirstStaff = recognition::testing::kStaffTop, kStaffStep = 8 * kSpacing;
constexpr double kQuarterRoom = 4 * kSpacing;  // room a quarter takes; longer values take more
constexpr int kQuarters = 4;                   // the pages are in 4/4

enum class Bar { Single, StartRepeat, EndRepeat, EndStartRepeat, Double, Final };

// One element of a staff's measure: a note (at a staff position) or a quarter rest, lasting `quarters`.
struct Element {
    int quarters;
    bool rest = false;
    int position = 0;
};
using Measure = std::vector<Element>;

struct Ink {
    const char* name;
    double size, outline;
    int stroke;
};

// The MIDI key of a staff position under a treble clef (upper staff) or a bass clef.
int keyOf(bool treble, int position) {
    const int step = (treble ? 41 : 29) - position;  // diatonic steps from C-1
    constexpr int semitones[] = {0, 2, 4, 5, 7, 9, 11};
    return 12 * (step / 7) + semitones[step % 7];
}

// A system of `staves` staves (treble, then bass) with 4/4, holding the measures (measures[m][s]: staff s of
// measure m), each measure closed by its bar. Bar lines run through every staff; repeat dots stand in the two
// middle spaces of each staff.
void drawSystem(MusicPage& page, int staves, const std::vector<std::vector<Measure>>& measures,
                const std::vector<Bar>& bars, const Ink& ink) {
    const double top = kFirstStaff, bottom = top + (staves - 1) * kStaffStep + 4 * kSpacing;
    const double thin = 3 + ink.stroke, thick = 0.5 * kSpacing + ink.stroke;
    auto stroke = [&](double x, double width) { page.rect(x, top - 1, width, bottom - top + 2); };
    auto dots = [&](double x) {
        for (int s = 0; s < staves; ++s)
            for (const int position : {-1, 1})
                page.glyph(kDot, x, rowIn(top + s * kStaffStep, position), MusicPage::Centre, 1, ink.outline);
    };
    if (staves > 1) stroke(40, 3);
    double x = 0;
    for (int s = 0; s < staves; ++s) {
        const double staffTop = top + s * kStaffStep;
        const QRectF clef = s == 0 ? page.glyph(kTrebleClef, 60, rowIn(staffTop, 0), MusicPage::Centre, 1, ink.outline)
                                   : page.glyph(kBassClef, 60, rowIn(staffTop, -4), MusicPage::Top, 1, ink.outline);
        for (const double row : {staffTop, staffTop + 2 * kSpacing})
            x = std::max(x, page.glyph('4', clef.right() + kSpacing, row, MusicPage::Top, 1, ink.outline).right());
    }
    x += 2.5 * kSpacing;
    for (std::size_t m = 0; m < measures.size(); ++m) {
        double end = x;
        for (int s = 0; s < staves; ++s) {
            double at = x;
            for (const Element& e : measures[m][static_cast<std::size_t>(s)]) {
                const double staffTop = top + s * kStaffStep;
                if (e.rest) {
                    page.glyph(kQuarterRest, at, rowIn(staffTop, 0), MusicPage::Origin, 1, ink.outline);
                } else {
                    const double row = rowIn(staffTop, e.position);
                    const QRectF head = page.glyph(e.quarters >= 2 ? kOpenHead : kFilledHead, at, row,
                                                   MusicPage::Centre, 1, ink.outline);
                    if (e.position > 0)
                        page.rect(head.right() - 2 - ink.stroke, row - 3.5 * kSpacing, 2 + ink.stroke, 3.5 * kSpacing);
                    else
                        page.rect(head.left(), row, 2 + ink.stroke, 3.5 * kSpacing);
                    if (e.quarters == 3)
                        page.glyph(kDot, head.right() + 0.5 * kSpacing,
                                   rowIn(staffTop, e.position - 1 + (e.position & 1)), MusicPage::Centre, 1,
                                   ink.outline);
                }
                at += kQuarterRoom * (1 + 0.6 * (e.quarters - 1));
            }
            end = std::max(end, at);
        }
        x = end;
        switch (bars[m]) {
            case Bar::Single:
                stroke(x, thin);
                x += thin + 2 * kSpacing;
                break;
            case Bar::StartRepeat:
                stroke(x, thick);
                stroke(x + thick + 0.4 * kSpacing, thin);
                dots(x + thick + thin + 1.1 * kSpacing);
                x += thick + thin + 3 * kSpacing;
                break;
            case Bar::EndRepeat:
                dots(x);
                stroke(x + 0.7 * kSpacing, thin);
                stroke(x + 0.7 * kSpacing + thin + 0.4 * kSpacing, thick);
                x += 0.7 * kSpacing + thin + thick + 2.4 * kSpacing;
                break;
            case Bar::EndStartRepeat:
                dots(x);
                stroke(x + 0.7 * kSpacing, thin);
                stroke(x + 0.7 * kSpacing + thin + 0.4 * kSpacing, thick);
                stroke(x + 0.7 * kSpacing + thin + thick + 0.8 * kSpacing, thin);
                dots(x + 0.7 * kSpacing + 2 * thin + thick + 1.5 * kSpacing);
                x += 2 * thin + thick + 4.2 * kSpacing;
                break;
            case Bar::Double:
                stroke(x, thin);
                stroke(x + 0.6 * kSpacing, thin);
                x += thin + 2.6 * kSpacing;
                break;
            case Bar::Final:
                stroke(x, thin);
                stroke(x + 0.6 * kSpacing, thick);
                x += 0.6 * kSpacing + thick;
                break;
        }
    }
    // The staff lines end with the last bar line (the page comes with a staff across it).
    page.erase(x, top - kSpacing, kPageWidth - x, 5 * kSpacing);
    for (int s = 0; s < staves; ++s)
        for (int k = 0; k < 5; ++k) page.rect(40, top + s * kStaffStep + k * kSpacing - 1, x - 40, 2);
}

// Per staff of the first system, per measure: the notes as "onset in quarters:MIDI key", in the measure's order.
std::vector<std::vector<std::string>> builtNotes(CKvDoc& doc, int pageIndex) {
    std::vector<std::vector<std::string>> out;
    tools::testing::forEachSystemMeasure(doc, pageIndex, [&](int system, int staff, int, CKvMeas& meas) {
        if (system != 0) return;
        if (out.size() <= static_cast<std::size_t>(staff)) out.resize(static_cast<std::size_t>(staff) + 1);
        std::string notes;
        const int quarter = std::max(1, meas.m_nWholeCount / kQuarters);
        tools::testing::forEachMeasureMember(&meas, [&](CKvMsg& m) {
            if (m.m_nKind != MsgKind::Note) return;
            notes += (notes.empty() ? "" : " ") + std::to_string(m.m_wStartTime / quarter) + ":" +
                     std::to_string(m.GetMidiKey());
        });
        out[static_cast<std::size_t>(staff)].push_back(notes);
    });
    return out;
}

// What builtNotes should give for the drawn measures.
std::vector<std::vector<std::string>> wantedNotes(int staves, const std::vector<std::vector<Measure>>& measures) {
    std::vector<std::vector<std::string>> out(static_cast<std::size_t>(staves));
    for (int s = 0; s < staves; ++s)
        for (const std::vector<Measure>& m : measures) {
            std::string notes;
            int onset = 0;
            for (const Element& e : m[static_cast<std::size_t>(s)]) {
                if (!e.rest)
                    notes += (notes.empty() ? "" : " ") + std::to_string(onset) + ":" +
                             std::to_string(keyOf(s == 0, e.position));
                onset += e.quarters;
            }
            out[static_cast<std::size_t>(s)].push_back(notes);
        }
    return out;
}

const Measure kFourQuarters = {{1, false, -1}, {1, false, 1}, {1, false, -2}, {1, false, 2}};

class RepeatBarPages : public tools::testing::DrawnPageRoad<::testing::Test> {
protected:
    void expectBuilt(int staves, const std::vector<std::vector<Measure>>& measures, const std::vector<Bar>& bars,
                     const QString& file) {
        const Ink inks[] = {{"clean", 1.0, 0, 0}, {"clean", 0.8, 0, 0}, {"thick", 1.0, 1.6, 1}};
        for (const Ink& ink : inks) {
            SCOPED_TRACE(std::string(ink.name) + " at " + std::to_string(ink.size));
            MusicPage page(static_cast<int>(2 * kFirstStaff + (staves - 1) * kStaffStep + 4 * kSpacing), kPageWidth);
            ASSERT_TRUE(page.valid());
            drawSystem(page, staves, measures, bars, ink);
            page.rescale(ink.size);
            std::vector<std::vector<std::string>> got;
            ASSERT_NO_FATAL_FAILURE(readPage(page, file + QString("-%1-%2.png").arg(ink.name).arg(ink.size),
                                             "REPEAT_BAR_SHOTS",
                                             [&](CKvDoc& doc, int last) { got = builtNotes(doc, last); }));
            EXPECT_EQ(got, wantedNotes(staves, measures));
        }
    }
};

// A piano system opening with a pickup of a quarter before a start repeat, then two measures of four quarters.
// Where one staff holds only a rest in the pickup, the other staff's pickup note keeps the pickup a measure.
TEST_F(RepeatBarPages, APickupBeforeAStartRepeatStaysAMeasure) {
    struct Case {
        const char* name;
        Measure upper, lower;
    };
    const Case cases[] = {
        {"a rest over a note", {{1, true}}, {{1, false, 2}}},
        // Controls: the pickup's note on the upper staff, and on both.
        {"a note over a rest", {{1, false, -1}}, {{1, true}}},
        {"a note over a note", {{1, false, -1}}, {{1, false, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::vector<Measure>> measures = {
            {c.upper, c.lower}, {kFourQuarters, kFourQuarters}, {kFourQuarters, kFourQuarters}};
        expectBuilt(2, measures, {Bar::StartRepeat, Bar::Single, Bar::Final}, QString("pickup-%1").arg(&c - cases));
    }
}

// A single staff whose second measure is split by a repeat sign or double bar: three quarters' time before it
// and a quarter's pickup after it, completing the measure. Both parts are timed as printed, their notes one
// after the other, not spread over a whole measure's time by their places.
TEST_F(RepeatBarPages, AMeasureSplitByARepeatSignIsTimedAsPrinted) {
    struct Case {
        const char* name;
        Bar split;
        Measure before;
    };
    const Case cases[] = {
        {"three quarters before an end repeat", Bar::EndRepeat, {{1, false, 0}, {1, false, -2}, {1, false, 1}}},
        {"a half and a quarter before an end and start repeat", Bar::EndStartRepeat, {{2, false, 1}, {1, false, -1}}},
        {"a quarter and a half before a double bar", Bar::Double, {{1, false, -3}, {2, false, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::vector<Measure>> measures = {
            {kFourQuarters}, {c.before}, {{{1, false, 2}}}, {kFourQuarters}};
        expectBuilt(1, measures, {Bar::Single, c.split, Bar::Single, Bar::Final}, QString("split-%1").arg(&c - cases));
    }
}

}  // namespace
