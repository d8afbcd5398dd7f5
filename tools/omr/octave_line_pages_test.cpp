// Octave lines as the program's renderer draws them (the music font's "8va" or "8vb" glyph, a dashed line and a
// dashed hook at its end) over staves of quarter notes drawn in the music font, read back through the program's
// preparation, the recognition engine and the page-to-score builder: the notes a line spans, and only those,
// sound an octave away, on a clean page, at other page sizes and on a scanned one, and so do those of a line
// broken at a system's end that goes on in the next system, with dashes far apart or a pixel or two apart. Dashed
// lines that are no octave lines (a "cresc." line, a marking whose line has no hook and does not go on) change no
// note.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/frontend/recognition_result.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "platform/gdi/qt_font_engine.h"
#include "recognition/tests/music_page.h"
#include "recognition/tests/pattern_file.h"
#include "tools/omr/drawn_page_road.h"
#include "tools/omr/page_pipeline.h"

namespace {

using namespace partivona;
using recognition::testing::kSpacing;
using recognition::testing::MusicPage;
using recognition::testing::rowIn;
using recognition::testing::TextPiece;

constexpr char32_t kFilledHead = 0x1D9, kTrebleClef = 0x126;
constexpr char32_t kOctaveUp = 0x18C, kOctaveDown = 0x18D;  // TessarinC "8va" and "8vb"
constexpr const char* kSerif = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Italic.otf";
constexpr int kPageWidth = 2480;  // A4 at 300 dpi
constexpr int kStaves = 2;
constexpr int kMeasures = 4;  // per staff
constexpr int kNotes = 4;     // quarter notes per measure
constexpr double kFirstStaff = recognition::testing::kStaffTop, kStaffStep = 330;
constexpr double kMeasureLeft = 200;
constexpr double kMeasureWidth = (kPageWidth - 40 - kMeasureLeft) / kMeasures;

double staffTop(int staff, double step = kStaffStep) {
    return kFirstStaff + staff * step;
}
double noteLeft(int measure, int note) {
    return kMeasureLeft + measure * kMeasureWidth + 60 + note * kMeasureWidth / kNotes;
}
int notePosition(int measure, int note) {
    return (measure + note) % 3 - 1;
}

enum class Mark { Up, Down, Crescendo, NoHook, HookedText, Unmarked };

// A line over (Up and the marks that are no octave lines) or under (Down) a staff, from the first note to the
// last, both counted over the staff's measures (measure * kNotes + note). A broken line (`last` kBroken) runs to
// the staff's end without a hook, as a line does that goes on in the next system; an Unmarked one is such a
// continuation drawn without its marking, an octave up.
constexpr int kBroken = -1;
// A tight line (`tight`) has its marking at the bar line before its first note and its hook a spacing
// before the next note, as engravers print a line over a measure's first notes that stops just before the note
// after its last.
// A finely dashed line (`fine`) has its dashes a tenth of a spacing apart, as some engravers draw it.
// A lifted line (`lift` spacings) stands that much farther from its staff, as a line drawn clear of a run of
// high notes does.
struct Line {
    Mark mark;
    int staff;
    int first, last;
    bool tight = false;
    bool fine = false;
    double lift = 0;
};

// The page holds `staves` staves, `step` apart (top to top), each a system of its own.
struct LineCase {
    const char* name;
    std::vector<Line> lines;
    std::vector<std::string> shifts;  // per staff: '+', '-' or '0' a note, '|' between measures
    int staves = kStaves;
    double step = kStaffStep;
};

// Dashes of half a spacing every three quarters of one (every 0.6 of one when `fine`) from a to b, the rest one
// shorter dash, as the renderer draws a dashed run; `segment` draws one from its first to its last coordinate.
template <typename Segment>
void dashedRun(double a, double b, bool fine, Segment segment) {
    const double d = kSpacing / 2, gap = fine ? kSpacing / 10 : d / 2;
    double at = std::min(a, b);
    const double to = std::max(a, b);
    for (; at + d <= to; at += d + gap) segment(at, at + d);
    if (at < to) segment(at, to);
}

// Draws a line as the renderer draws an octave line: the marking at the first note's left, the dashed line a
// third of the marking's width above its base from half a spacing after it to the last note's right edge, and
// there the hook, a spacing long towards the staff.
void drawLine(MusicPage& page, const Line& line, double step) {
    const double top = staffTop(line.staff, step);
    const double x1 = line.tight ? kMeasureLeft + (line.first / kNotes) * kMeasureWidth + 0.6 * kSpacing
                                 : noteLeft(line.first / kNotes, line.first % kNotes) - kSpacing / 2;
    const bool broken = line.last == kBroken;
    const int next = line.last + 1;
    const double x2 = broken     ? kPageWidth - 40
                      : line.tight ? noteLeft(next / kNotes, next % kNotes) - kSpacing
                                   : noteLeft(line.last / kNotes, line.last % kNotes) + 1.5 * kSpacing;
    const bool below = line.mark == Mark::Down;
    QRectF box;
    if (line.mark == Mark::Unmarked) {
        // Where an "8va" would stand, nothing.
        box = QRectF(x1, top - 1.5 * kSpacing - 2 * kSpacing, 3 * kSpacing, 2 * kSpacing);
    } else if (line.mark == Mark::Crescendo || line.mark == Mark::HookedText) {
        const std::u32string word = line.mark == Mark::Crescendo ? U"cresc." : U"rit.";
        box = page.text({TextPiece{word, 0}}, kSerif, 40, x1, top - 2 * kSpacing);
    } else {
        box = page.glyph(below ? kOctaveDown : kOctaveUp, x1,
                         below ? top + (6.5 + line.lift) * kSpacing : top - (1.5 + line.lift) * kSpacing,
                         below ? MusicPage::Top : MusicPage::Bottom);
    }
    const double y = box.bottom() - box.width() / 3;
    dashedRun(box.right() + kSpacing / 2, x2, line.fine, [&](double a, double b) { page.rect(a, y - 1, b - a, 2); });
    if (line.mark == Mark::Crescendo || line.mark == Mark::NoHook || broken) return;
    const double y2 = below ? y - kSpacing : y + kSpacing;
    dashedRun(y, y2, line.fine, [&](double a, double b) { page.rect(x2 - 1, a, 2, b - a); });
}

// The case's staves of kMeasures measures of quarter notes around the middle line, stems away from the lines,
// and the lines.
void drawPage(MusicPage& page, const LineCase& c) {
    const std::vector<Line>& lines = c.lines;
    for (int s = 0; s < c.staves; ++s) {
        const double top = staffTop(s, c.step);
        if (s > 0) page.staff(top);
        page.glyph(kTrebleClef, 60, rowIn(top, 0), MusicPage::Centre);
        const bool stemsUp = std::any_of(lines.begin(), lines.end(),
                                         [&](const Line& l) { return l.staff == s && l.mark == Mark::Down; });
        for (int m = 1; m <= kMeasures; ++m)
            page.rect(kMeasureLeft + m * kMeasureWidth - 3, top - 1, 3, 4 * kSpacing + 2);
        for (int m = 0; m < kMeasures; ++m)
            for (int k = 0; k < kNotes; ++k) {
                const int position = notePosition(m, k);
                const QRectF head = page.glyph(kFilledHead, noteLeft(m, k), rowIn(top, position), MusicPage::Centre);
                if (stemsUp)
                    page.rect(head.right() - 2, rowIn(top, position) - 3.5 * kSpacing, 2, 3.5 * kSpacing);
                else
                    page.rect(head.left(), rowIn(top, position), 2, 3.5 * kSpacing);
            }
    }
    for (const Line& line : lines) drawLine(page, line, c.step);
}

// Each staff row of the built page (top to bottom over the systems): its notes' shifts in semitones as
// '+', '-' or '0', measure by measure, '|' between measures.
std::vector<std::string> builtShifts(CKvDoc& doc, int pageIndex) {
    std::vector<std::string> out;
    const CKvPage& p = *doc.GetPage(static_cast<short>(pageIndex));
    for (short b = 0; b < p.GetBlockNum(); ++b) {
        const CKvBlock& block = *p.GetBlock(b);
        for (short r = 0; r < block.GetStaffNum(); ++r) {
            CKvStaff& staff = *block.GetStaff(r);
            const std::vector<tools::OctaveSpan> spans = tools::OctaveSpans(doc, staff, block);
            std::string row;
            for (int k = 0; k < block.m_nMeasNum; ++k) {
                const long index = block.m_nFirstMeas + k;
                CKvMeas* meas = staff.GetMeas(index);
                std::vector<std::pair<int, char>> notes;
                for (short i = 0; meas && i < meas->GetMsgNum(); ++i)
                    if (const CKvMsg* m = meas->GetMsg(i); m && m->m_nKind == MsgKind::Note) {
                        const int shift = tools::OctaveShift(spans, index, *meas, *m);
                        notes.emplace_back(meas->MeasXToAbsX(m->m_nX, m->m_nKind), shift > 0   ? '+'
                                                                                   : shift < 0 ? '-'
                                                                                               : '0');
                    }
                std::sort(notes.begin(), notes.end());
                if (k > 0) row += '|';
                for (const auto& n : notes) row += n.second;
            }
            out.push_back(row);
        }
    }
    return out;
}

const std::string kPlain = "0000|0000|0000|0000";

const std::vector<LineCase>& lineCases() {
    static const std::vector<LineCase> cases = {
        {"8va over a run ending mid-measure", {{Mark::Up, 0, 5, 7}}, {"0000|0+++|0000|0000", kPlain}},
        {"8va across a bar line", {{Mark::Up, 0, 2, 9}}, {"00++|++++|++00|0000", kPlain}},
        {"8vb under a run", {{Mark::Down, 0, 9, 14}}, {"0000|0000|0---|---0", kPlain}},
        {"8va over the lower staff only", {{Mark::Up, 1, 4, 7}}, {kPlain, "0000|++++|0000|0000"}},
        {"cresc. line", {{Mark::Crescendo, 0, 4, 11}}, {kPlain, kPlain}},
        {"8va without its hook", {{Mark::NoHook, 0, 4, 11}}, {kPlain, kPlain}},
        {"rit. line with a hook", {{Mark::HookedText, 0, 4, 11}}, {kPlain, kPlain}},
        // Lines broken at the system's end: the first part runs to the staff's end without a hook, the next
        // system goes on with the marking.
        {"8va across a system break",
         {{Mark::Up, 0, 10, kBroken}, {Mark::Up, 1, 0, 5}},
         {"0000|0000|00++|++++", "++++|++00|0000|0000"}},
        {"8vb across a system break",
         {{Mark::Down, 0, 13, kBroken}, {Mark::Down, 1, 0, 2}},
         {"0000|0000|0000|0---", "---0|0000|0000|0000"}},
        {"8va across a system break, on through the next",
         {{Mark::Up, 0, 12, kBroken}, {Mark::Up, 1, 0, kBroken}},
         {"0000|0000|0000|++++", "++++|++++|++++|++++"}},
        // No line goes on: a broken line whose next part has no marking, one without the next part, and one
        // that stops short of the staff's end before the next system's line.
        {"broken 8va going on without a marking",
         {{Mark::Up, 0, 10, kBroken}, {Mark::Unmarked, 1, 0, 5}},
         {kPlain, kPlain}},
        {"broken 8va without its next part", {{Mark::Up, 0, 10, kBroken}}, {kPlain, kPlain}},
        {"8va without its hook before an 8va at the next system's start",
         {{Mark::NoHook, 0, 8, 13}, {Mark::Up, 1, 0, 5}},
         {kPlain, "++++|++00|0000|0000"}},
        // Lines over a measure's first notes, from the bar line to just before the next note: that note is
        // not under the line.
        {"8vb from a bar line to just before the next note",
         {{Mark::Down, 0, 8, 10, true}},
         {"0000|0000|---0|0000", kPlain}},
        {"8va from a bar line to just before the next note",
         {{Mark::Up, 0, 4, 6, true}},
         {"0000|+++0|0000|0000", kPlain}},
        // Dashes a pixel or two apart: the line reads as with dashes far apart.
        {"finely dashed 8va across a bar line", {{Mark::Up, 0, 2, 9, false, true}}, {"00++|++++|++00|0000", kPlain}},
        {"finely dashed 8vb under a run", {{Mark::Down, 1, 9, 14, false, true}}, {kPlain, "0000|0000|0---|---0"}},
        {"finely dashed 8va across a system break",
         {{Mark::Up, 0, 10, kBroken, false, true}, {Mark::Up, 1, 0, 5, false, true}},
         {"0000|0000|00++|++++", "++++|++00|0000|0000"}},
        {"finely dashed cresc. line", {{Mark::Crescendo, 0, 4, 11, false, true}}, {kPlain, kPlain}},
        {"finely dashed 8va without its hook", {{Mark::NoHook, 0, 4, 11, false, true}}, {kPlain, kPlain}},
        // Systems close together, the line lowered clear of low notes or lifted clear of high ones: its broken
        // part stands nearer the other staff than its own, and its part in the next system tells which staff it
        // shifts.
        {"lowered 8vb across a system break, nearer the staff below",
         {{Mark::Down, 0, 13, kBroken, false, false, 2}, {Mark::Down, 1, 0, 2, false, false, 2}},
         {"0000|0000|0000|0---", "---0|0000|0000|0000", kPlain},
         3,
         240},
        {"lifted 8va across a system break, nearer the staff above",
         {{Mark::Up, 1, 10, kBroken, false, false, 3}, {Mark::Up, 2, 0, 5, false, false, 3}},
         {kPlain, "0000|0000|00++|++++", "++++|++00|0000|0000"},
         3,
         240},
    };
    return cases;
}

struct Ink {
    const char* name;
    double size;                           // the page resampled, as a scan at another resolution
    int blur;                              // roughen radius, 0 none
    int noise;                             // roughen noise, grey levels
    double turn;                           // degrees the page lies turned
    std::vector<std::string> unread = {};  // cases whose lines do not read on this ink: their notes stay as written
};

// Pages drawn in the music font, read through the program's road (the page image read from a file, recognised and
// built into a score). The application outlives the render services' fonts, and both end with the test.
class OctaveLinePages : public tools::testing::DrawnPageRoad<::testing::TestWithParam<Ink>> {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFileInfo::exists(kSerif)) << kSerif << " is not installed";
        DrawnPageRoad::SetUp();
    }
    // Saves the page as `file` (also under $OCTAVE_SHOTS when set), reads it back and lists its shifts.
    void readBack(const MusicPage& page, const QString& file, std::vector<std::string>& got) {
        readPage(page, file, "OCTAVE_SHOTS", [&](CKvDoc& doc, int last) { got = builtShifts(doc, last); });
    }
};

TEST_P(OctaveLinePages, TheNotesALineSpansSoundAnOctaveAway) {
    const Ink& ink = GetParam();
    int number = 0;
    for (const LineCase& c : lineCases()) {
        SCOPED_TRACE(c.name);
        MusicPage page(static_cast<int>(kFirstStaff + c.staves * c.step), kPageWidth);
        ASSERT_TRUE(page.valid());
        drawPage(page, c);
        if (ink.turn != 0) page.rotate(ink.turn);
        if (ink.blur > 0) page.roughen(ink.blur, ink.noise, static_cast<unsigned>(number + 1));
        if (ink.size != 1) page.rescale(ink.size);
        std::vector<std::string> got;
        ASSERT_NO_FATAL_FAILURE(readBack(page, QString("octave-%1-%2.png").arg(ink.name).arg(number++), got));
        const bool read = std::find(ink.unread.begin(), ink.unread.end(), c.name) == ink.unread.end();
        EXPECT_EQ(got, read ? c.shifts : std::vector<std::string>(static_cast<std::size_t>(c.staves), kPlain));
    }
}

// On the scanned ink the blur closes the lower loop of one "8", and the noise opens a loop of two at the lower
// staff's start: no marking, no line, and a broken line whose next part is not read is not read either.
const std::vector<std::string> kUnreadOnScans = {"8va over the lower staff only",
                                                 "8va across a system break, on through the next",
                                                 "8va without its hook before an 8va at the next system's start"};

INSTANTIATE_TEST_SUITE_P(Inks, OctaveLinePages,
                         ::testing::Values(Ink{"clean", 1, 0, 0, 0}, Ink{"small", 0.8, 0, 0, 0},
                                           Ink{"large", 1.2, 0, 0, 0}, Ink{"scanned", 1, 1, 40, 0.6, kUnreadOnScans}),
                         [](const ::testing::TestParamInfo<Ink>& info) { return std::string(info.param.name); });

}  // namespace
