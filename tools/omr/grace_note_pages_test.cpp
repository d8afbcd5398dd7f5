// Grace notes as songs and piano music print them, small heads slurred into the note they lead into: a slashed
// grace eighth, two grace sixteenths under two beams, an unslashed grace eighth (an appoggiatura) and lone grace
// sixteenths with their two small flags. Pages drawn
// in the music font are read through the program's preparation, the recognition engine and the page-to-score
// builder: every grace note is read as a grace note of its own value, and the notes after it keep their onsets
// and values.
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

constexpr char32_t kFilledHead = 0x1D9, kOpenHead = 0x1D8, kTrebleClef = 0x126;
constexpr char32_t kWholeRest = 0x1B4;
constexpr char32_t kFlags[] = {0x1BF, 0x1C0};  // one and two flags on a rising stem
constexpr int kPageWidth = 2480;     // A4 at 300 dpi
constexpr double kGraceSize = 0.65;  // a grace note's glyphs against the staff's
constexpr long kQuarterTicks = 240;  // of the built score

// One built note: its key, value (the score's type code: 2 half, 3 quarter, 4 eighth, 5 sixteenth), whether it
// is a grace note, and its onset in the measure in ticks (a grace note's: of the note it leads into).
struct Built {
    int key, type;
    bool grace;
    long onset;
    bool operator==(const Built&) const = default;
};

void PrintTo(const Built& b, std::ostream* os) {
    *os << "{" << b.key << ", type " << b.type << (b.grace ? ", grace" : "") << ", at " << b.onset << "}";
}

struct Ink {
    const char* name;
    double outline;  // pixels of thickening of the glyphs
    int stroke;      // pixels of stems, beams and bar lines beyond the clean ones
};

// A note with its stem up from the head's right edge, at full size or a grace note's; returns the stem's column.
double drawNote(MusicPage& page, double x, int position, bool open, double size, double stemTop, const Ink& ink) {
    const QRectF head =
        page.glyph(open ? kOpenHead : kFilledHead, x, rowOf(position), MusicPage::Centre, size, ink.outline);
    const double width = (size < 1 ? 1.6 : 2) + ink.stroke;
    page.rect(head.right() - width, stemTop, width, rowOf(position) - stemTop);
    return head.right() - width;
}

// The notes of the second measure of the built page, in the order of their onsets (grace notes first).
std::vector<Built> secondMeasure(CKvDoc& doc, int pageIndex) {
    std::vector<Built> out;
    CKvMeas* meas = tools::testing::firstSystemMeasure(doc, pageIndex, 1);
    auto add = [&](CKvMsg& timing, CKvMsg& note) {
        const bool grace = (timing.m_wFlags & MsgFlag::Grace) != 0;
        out.push_back({note.GetMidiKey(), static_cast<int>(timing.m_wType), grace,
                       grace ? tools::GraceOnset(*meas, timing) : static_cast<long>(timing.m_wStartTime)});
    };
    auto visit = [&](CKvMsg& m) {
        if (m.m_nKind == MsgKind::Note) add(m, m);
        if (m.m_nKind == MsgKind::Chord)
            for (short c = 0; c < m.GetMsgNum(); ++c)
                if (CKvMsg* member = m.GetMsg(c)) add(m, *member);
    };
    tools::testing::forEachMeasureMember(meas, visit);
    std::stable_sort(out.begin(), out.end(), [](const Built& a, const Built& b) {
        return std::tuple(a.onset, !a.grace) < std::tuple(b.onset, !b.grace);
    });
    return out;
}

class GraceNotePages : public tools::testing::DrawnPageRoad<::testing::Test> {};

// Each page: a measure of four quarters, then a measure of the grace notes, the note they lead into (a quarter or
// a half) and quarters after it to fill four beats, some with a slur under the heads from the grace note into that
// note, touching both. Clean and thick ink, printed at 0.8, 0.9, 1.0 and 1.2 times the size.
TEST_F(GraceNotePages, AGraceNoteIsReadAsOneAndTheNotesAfterItKeepTheirTime) {
    constexpr int kHalf = 2, kQuarter = 3, kEighth = 4, kSixteenth = 5;
    struct Case {
        const char* name;
        std::vector<int> grace;  // staff positions; two or more are joined by two beams, one carries flags
        bool slashed;
        int main;  // staff position of the note the grace notes lead into
        bool half;
        int flags = 1;         // of a lone grace note: 1 an eighth, 2 a sixteenth
        bool slurred = false;  // a slur under the heads from the first grace note into the main note
    };
    const Case cases[] = {
        {"slashed grace eighth a step above a quarter", {-3}, true, -2, false},
        {"slashed grace eighth a step below a quarter", {1}, true, 0, false},
        {"two grace sixteenths before a half", {2, 1}, false, 0, true},
        {"two grace sixteenths a step apart, higher", {-1, -2}, false, -3, true},
        {"appoggiatura a step above a half", {0}, false, 1, true},
        {"appoggiatura a step above a quarter, above the staff", {-5}, false, -4, false},
        {"grace sixteenth a step above a quarter", {-3}, false, -2, false, 2},
        {"grace sixteenth a step above a half", {-3}, false, -2, true, 2},
        {"slurred slashed grace eighth a step above a quarter", {-3}, true, -2, false, 1, true},
        {"slurred slashed grace eighth a step above a quarter on the bottom line", {3}, true, 4, false, 1, true},
        {"slurred slashed grace eighth on a line, a step above a quarter", {-2}, true, -1, false, 1, true},
        {"slurred slashed grace eighth a third above a quarter", {-4}, true, -2, false, 1, true},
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
                    drawNote(page, x, 0, false, 1, rowOf(0) - 3.5 * kSpacing, ink);
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                x += 2 * kSpacing;

                std::vector<Built> want;
                const bool beamed = c.grace.size() > 1;
                const int graceType = beamed || c.flags == 2 ? kSixteenth : kEighth;
                const double length = 3.5 * kSpacing * kGraceSize + kSpacing * 0.3;
                double top = 1e9;
                for (const int p : c.grace) top = std::min(top, rowOf(p) - length);
                double first = 0, last = 0;
                for (std::size_t k = 0; k < c.grace.size(); ++k) {
                    const double stem = drawNote(page, x, c.grace[k], false, kGraceSize, top, ink);
                    (k == 0 ? first : last) = stem;
                    if (!beamed) page.glyph(kFlags[c.flags - 1], stem, top, MusicPage::Top, kGraceSize, ink.outline);
                    if (k == 0 && c.slashed)
                        page.line({stem - 0.45 * kSpacing, top + 1.5 * kSpacing},
                                  {stem + 0.85 * kSpacing, top + 0.55 * kSpacing}, 1.6 + ink.stroke);
                    want.push_back({tools::testing::trebleKey(c.grace[k]), graceType, true, 0});
                    x += 1.2 * kSpacing;
                }
                if (beamed)
                    for (int b = 0; b < 2; ++b)
                        page.rect(first, top + b * 0.75 * kGraceSize * kSpacing, last - first + 1.6 + ink.stroke,
                                  0.5 * kGraceSize * kSpacing + ink.stroke);
                x += 0.4 * kSpacing;
                if (c.slurred)
                    page.tie(x - (1.6 + 1.2 * (c.grace.size() - 1)) * kSpacing, x, rowOf(c.main), 1, ink.outline);
                drawNote(page, x, c.main, c.half, 1, rowOf(c.main) - 3.5 * kSpacing, ink);
                want.push_back({tools::testing::trebleKey(c.main), c.half ? kHalf : kQuarter, false, 0});
                x += (c.half ? 7 : 4) * kSpacing;
                for (long onset = c.half ? 2 * kQuarterTicks : kQuarterTicks; onset < 4 * kQuarterTicks;
                     onset += kQuarterTicks, x += 4 * kSpacing) {
                    drawNote(page, x, 0, false, 1, rowOf(0) - 3.5 * kSpacing, ink);
                    want.push_back({tools::testing::trebleKey(0), kQuarter, false, onset});
                }
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rect(kPageWidth - 43, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rescale(size);

                std::vector<Built> got;
                const QString file = QString("grace-%1-%2-%3.png").arg(&c - cases).arg(ink.name).arg(size);
                readPage(page, file, "GRACE_PAGE_SHOTS",
                         [&](CKvDoc& doc, int last) { got = secondMeasure(doc, last); });
                EXPECT_EQ(got, want);
            }
}

// Cue notes: a measure whose own part rests (a whole rest hanging from the bottom line) with small notes above
// it, small eighths under one beam and small quarters without a flag. No note of full size follows them: they
// are timed one after the other with their printed values, not read as grace notes.
TEST_F(GraceNotePages, SmallNotesOverAWholeRestAreTimedWithTheirValues) {
    constexpr int kQuarter = 3, kEighth = 4;
    struct Cue {
        int position;
        bool eighth;  // joined to the other eighths by one beam
    };
    struct Case {
        const char* name;
        std::vector<Cue> notes;
    };
    const Case cases[] = {
        {"four small quarters", {{-1, false}, {-3, false}, {-2, false}, {-1, false}}},
        {"four beamed small eighths, two small quarters",
         {{-1, true}, {-2, true}, {-3, true}, {-4, true}, {-3, false}, {-1, false}}},
        {"two small quarters, four beamed small eighths",
         {{-2, false}, {-1, false}, {-1, true}, {-2, true}, {-3, true}, {-2, true}}},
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
                for (int k = 0; k < 4; ++k, x += 4 * kSpacing)
                    drawNote(page, x, 0, false, 1, rowOf(0) - 3.5 * kSpacing, ink);
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                const double start = x + 2 * kSpacing;
                x = start;

                std::vector<Built> want;
                const double length = 3.5 * kSpacing * kGraceSize + kSpacing * 0.3;
                double top = 1e9;
                for (const Cue& n : c.notes) top = std::min(top, rowOf(n.position) - length);
                double first = -1, last = -1;
                long onset = 0;
                for (const Cue& n : c.notes) {
                    const double stem = drawNote(page, x, n.position, false, kGraceSize, top, ink);
                    if (n.eighth) {
                        if (first < 0) first = stem;
                        last = stem;
                    }
                    want.push_back(
                        {tools::testing::trebleKey(n.position), n.eighth ? kEighth : kQuarter, false, onset});
                    onset += n.eighth ? kQuarterTicks / 2 : kQuarterTicks;
                    x += (n.eighth ? 2.5 : 4) * kSpacing;
                }
                if (first >= 0)
                    page.rect(first, top, last - first + 1.6 + ink.stroke, 0.5 * kGraceSize * kSpacing + ink.stroke);
                page.glyph(kWholeRest, (start + x) / 2 - kSpacing, rowOf(4) + kSpacing / 2, MusicPage::Origin, 1,
                           ink.outline);
                x += 2 * kSpacing;
                page.rect(x, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rect(kPageWidth - 43, kStaffTop - 1, barWidth, 4 * kSpacing + 2);
                page.rescale(size);

                std::vector<Built> got;
                const QString file = QString("cue-%1-%2-%3.png").arg(&c - cases).arg(ink.name).arg(size);
                readPage(page, file, "GRACE_PAGE_SHOTS",
                         [&](CKvDoc& doc, int last) { got = secondMeasure(doc, last); });
                EXPECT_EQ(got, want);
            }
}

}  // namespace
