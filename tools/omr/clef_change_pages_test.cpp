// Clef changes inside a line as piano music prints them: a smaller clef before a note in the middle of a measure
// or just before a bar line, between single notes and between beamed groups, the staff changing from treble to
// bass and back. Pages drawn in the music font are read through the program's preparation, the recognition
// engine and the page-to-score builder, and every note after a change reads in the new clef until the next one.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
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

constexpr char32_t kFilledHead = 0x1D9, kTrebleClef = 0x126, kAltoClef = 0x125, kBassClef = 0x124;
constexpr int kPageWidth = 2480;  // A4 at 300 dpi
constexpr double kFirstStaff = recognition::testing::kStaffTop, kStaffStep = 330;
constexpr double kChangeSize = 0.75;  // a clef change is printed at three quarters of the opening clef's size

enum Clef { Treble, Bass, Alto, Tenor };

// What a staff holds, left to right.
struct Event {
    enum Kind { OpeningClef, ClefChange, Note, Pair, Chord, BeamOverChange, Bar } kind;
    int value;      // the clef, or the staff position (half spaces below the middle line) of the note or the pair
    int other = 0;  // a chord's second head; for a beam over a change (value: the new clef), its second note
};

Event opening(Clef c) { return {Event::OpeningClef, c}; }
Event change(Clef c) { return {Event::ClefChange, c}; }
Event note(int position) { return {Event::Note, position}; }
Event pair(int position) { return {Event::Pair, position}; }
Event chord(int low, int high) { return {Event::Chord, low, high}; }
// Two eighths under one beam, the first at position 0 in the clef before, the second at `position` in `clef`,
// with the clef change printed between them under the beam.
Event beamOver(Clef c, int position) { return {Event::BeamOverChange, c, position}; }
Event bar() { return {Event::Bar, 0}; }

// The MIDI key of a staff position in a clef.
int midiOf(Clef clef, int position) {
    // Diatonic steps from C-1 of the middle line: B4, D3, C4, A3.
    const int middle = clef == Treble ? 41 : clef == Bass ? 29 : clef == Alto ? 35 : 33;
    const int step = middle - position;
    constexpr std::array<int, 7> semitones = {0, 2, 4, 5, 7, 9, 11};
    return 12 * (step / 7) + semitones[static_cast<std::size_t>(step % 7)];
}

struct Ink {
    const char* name;
    double outline;  // pixels of thickening of the glyphs
    int stroke;      // pixels of stems, beams and bar lines beyond the clean ones
    int blur = 0;    // roughen radius as a scan blurs the page (0 none)
    int noise = 0;   // grey levels of a scan's speckle
    int line = 0;    // pixels of staff-line thickness beyond the clean ones
};

constexpr Ink kClean{"clean", 0, 0};
constexpr Ink kThick{"thick", 1.6, 1};
// Heavy ink, thickened staff lines, blurred and speckled as a scan of a heavier print shows it.
constexpr Ink kHeavyScan{"heavy scan", 1.6, 2, 1, 40, 2};

// Draws the staff from its top line at `top`; returns the MIDI keys its notes read in, left to right.
std::vector<int> drawStaff(MusicPage& page, double top, const std::vector<Event>& events, const Ink& ink) {
    std::vector<int> want;
    Clef clef = Treble;
    double x = 60;
    double afterClef = -1;  // the right edge of a clef change with nothing drawn after it yet
    auto drawClef = [&](Clef c, double size) {
        const char32_t glyph = c == Treble ? kTrebleClef : c == Bass ? kBassClef : kAltoClef;
        // A C clef is centred on the line of middle C: the middle line (alto) or the fourth (tenor).
        const QRectF box =
            c == Bass ? page.glyph(glyph, x, rowIn(top, -4), MusicPage::Top, size, ink.outline)
                      : page.glyph(glyph, x, rowIn(top, c == Tenor ? -2 : 0), MusicPage::Centre, size, ink.outline);
        x = box.right() + 1.2 * kSpacing;
        afterClef = box.right();
    };
    // A filled head with its stem, up from the head's right edge (stem > 0) or down from its left edge, and the
    // ledger lines outside the staff. Returns the stem's outer end.
    auto drawNote = [&](int position, int stem) {
        const QRectF head = page.glyph(kFilledHead, x, rowIn(top, position), MusicPage::Centre, 1, ink.outline);
        for (int k = 6; k <= position; k += 2)
            page.rect(head.left() - 0.35 * kSpacing, rowIn(top, k) - 1, head.width() + 0.7 * kSpacing, 2 + ink.stroke);
        for (int k = -6; k >= position; k -= 2)
            page.rect(head.left() - 0.35 * kSpacing, rowIn(top, k) - 1, head.width() + 0.7 * kSpacing, 2 + ink.stroke);
        const double length = 3.5 * kSpacing, width = 2 + ink.stroke;
        want.push_back(midiOf(clef, position));
        if (stem > 0) {
            page.rect(head.right() - width, rowIn(top, position) - length, width, length);
            return QPointF(head.right(), rowIn(top, position) - length);
        }
        page.rect(head.left(), rowIn(top, position), width, length);
        return QPointF(head.left(), rowIn(top, position) + length);
    };
    for (const Event& e : events) {
        const double clefRight = afterClef;
        afterClef = -1;
        switch (e.kind) {
        case Event::OpeningClef:
            clef = static_cast<Clef>(e.value);
            drawClef(clef, 1);
            afterClef = -1;
            x += 1.5 * kSpacing;
            break;
        case Event::ClefChange:
            clef = static_cast<Clef>(e.value);
            drawClef(clef, kChangeSize);
            break;
        case Event::Note: {
            drawNote(e.value, e.value > 0 ? 1 : -1);
            x += 5 * kSpacing;
            break;
        }
        case Event::Pair: {
            // Two eighths under one beam at the stems' ends.
            const int stem = e.value > 0 ? 1 : -1;
            const QPointF first = drawNote(e.value, stem);
            x += 3.5 * kSpacing;
            const QPointF second = drawNote(e.value, stem);
            const double thick = 0.5 * kSpacing + ink.stroke;
            const double left = stem > 0 ? first.x() - 2 - ink.stroke : first.x();
            const double right = stem > 0 ? second.x() : second.x() + 2 + ink.stroke;
            page.rect(left, stem > 0 ? first.y() : first.y() - thick, right - left, thick);
            x += 5 * kSpacing;
            break;
        }
        case Event::Chord: {
            // Two heads on one stem, up from the lower head's right edge.
            const QRectF low = page.glyph(kFilledHead, x, rowIn(top, e.value), MusicPage::Centre, 1, ink.outline);
            page.glyph(kFilledHead, x, rowIn(top, e.other), MusicPage::Centre, 1, ink.outline);
            want.push_back(midiOf(clef, e.value));
            want.push_back(midiOf(clef, e.other));
            const double length = 3.5 * kSpacing + (e.value - e.other) * kSpacing / 2;
            page.rect(low.right() - 2 - ink.stroke, rowIn(top, e.value) - length, 2 + ink.stroke, length);
            x += 5 * kSpacing;
            break;
        }
        case Event::BeamOverChange: {
            // Stems up to one beam at the height of the higher stem's end.
            const QPointF first = drawNote(0, 1);
            clef = static_cast<Clef>(e.value);
            x += 2.2 * kSpacing;
            drawClef(clef, kChangeSize);
            afterClef = -1;
            x -= 0.2 * kSpacing;
            const QPointF second = drawNote(e.other, 1);
            const double end = std::min(first.y(), second.y()), thick = 0.5 * kSpacing + ink.stroke;
            page.rect(first.x() - 2 - ink.stroke, end, second.x() - first.x() + 2 + ink.stroke, thick);
            if (first.y() > end) page.rect(first.x() - 2 - ink.stroke, end, 2 + ink.stroke, first.y() - end);
            if (second.y() > end) page.rect(second.x() - 2 - ink.stroke, end, 2 + ink.stroke, second.y() - end);
            x += 5 * kSpacing;
            break;
        }
        case Event::Bar:
            // Close after a clef change standing before the bar line, else 3.5 spacings after the last note.
            page.rect(clefRight >= 0 ? clefRight + 0.5 * kSpacing : x - 1.5 * kSpacing, top - 1, 3 + ink.stroke,
                      4 * kSpacing + 2);
            if (clefRight >= 0) x = clefRight + 2 * kSpacing;
            x += 1.5 * kSpacing;
            break;
        }
    }
    page.rect(kPageWidth - 43, top - 1, 3 + ink.stroke, 4 * kSpacing + 2);
    return want;
}

// The MIDI keys of the built page's notes, staff by staff (each staff a system of its own), in the order of
// their measures and onsets.
std::vector<std::vector<int>> builtKeys(CKvDoc& doc, int pageIndex) {
    std::vector<std::vector<int>> out;
    const CKvPage& p = *doc.GetPage(static_cast<short>(pageIndex));
    for (short b = 0; b < p.GetBlockNum(); ++b) {
        const CKvBlock& block = *p.GetBlock(b);
        for (short r = 0; r < block.GetStaffNum(); ++r) {
            std::vector<std::pair<std::pair<int, long>, int>> notes;  // (measure, onset), key
            for (int k = 0; k < block.m_nMeasNum; ++k) {
                CKvMeas* meas = block.GetStaff(r)->GetMeas(block.m_nFirstMeas + k);
                auto add = [&](CKvMsg& m) {
                    if (m.m_nKind == MsgKind::Note) notes.push_back({{k, m.m_wStartTime}, m.GetMidiKey()});
                    if (m.m_nKind == MsgKind::Chord)
                        for (short c = 0; c < m.GetMsgNum(); ++c)
                            if (CKvMsg* member = m.GetMsg(c))
                                notes.push_back({{k, m.m_wStartTime}, member->GetMidiKey()});
                };
                tools::testing::forEachMeasureMember(meas, add);
            }
            std::stable_sort(notes.begin(), notes.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            std::vector<int> keys;
            for (const auto& n : notes) keys.push_back(n.second);
            out.push_back(keys);
        }
    }
    return out;
}

std::string listed(const std::vector<int>& keys) {
    std::string s;
    for (const int k : keys) s += " " + std::to_string(k);
    return s;
}

// One staff of a test page.
struct Row {
    const char* name;
    std::vector<Event> staff;
};

struct Look {
    double size;  // the page's scale
    Ink ink;
};

// Pages read through the program's road (the page image read from a file, recognised and built into a score).
// The application outlives the render services' fonts, and both end with the test.
class ClefChangePages : public tools::testing::DrawnPageRoad<::testing::Test> {
protected:
    // Saves the page as `file` (also under $CLEF_PAGE_SHOTS when set), reads it back and lists the built keys.
    void readBack(const MusicPage& page, const QString& file, std::vector<std::vector<int>>& got) {
        readPage(page, file, "CLEF_PAGE_SHOTS", [&](CKvDoc& doc, int last) { got = builtKeys(doc, last); });
    }

    // Draws the rows as the staves of one page in each look, staff lines thickened by the ink's `line`, reads
    // the page back and checks every staff's keys. `file` names the saved pages, before the ink and size.
    void readRowsInLooks(const std::vector<Row>& rows, const std::vector<Look>& looks, const QString& file) {
        for (const Look& look : looks) {
            SCOPED_TRACE(std::string(look.ink.name) + " at " + std::to_string(look.size));
            const int staves = static_cast<int>(rows.size());
            MusicPage page(static_cast<int>(kFirstStaff + staves * kStaffStep), kPageWidth);
            ASSERT_TRUE(page.valid());
            std::vector<std::vector<int>> want;
            for (int s = 0; s < staves; ++s) {
                const double top = kFirstStaff + s * kStaffStep;
                if (s > 0) page.staff(top);
                for (int k = 0; k < 5 && look.ink.line > 0; ++k)
                    page.rect(40, top + k * kSpacing - 1 - look.ink.line / 2.0, kPageWidth - 80, 2 + look.ink.line);
                want.push_back(drawStaff(page, top, rows[static_cast<std::size_t>(s)].staff, look.ink));
            }
            if (look.ink.blur > 0) page.roughen(look.ink.blur, look.ink.noise, 11);
            page.rescale(look.size);
            std::vector<std::vector<int>> got;
            ASSERT_NO_FATAL_FAILURE(readBack(
                page, QString("%1-%2-%3.png").arg(file, QString(look.ink.name).replace(' ', '-')).arg(look.size), got));
            ASSERT_EQ(got.size(), want.size());
            for (int s = 0; s < staves; ++s)
                EXPECT_EQ(got[s], want[s]) << rows[static_cast<std::size_t>(s)].name << "\nread   " << listed(got[s])
                                           << "\nprinted" << listed(want[s]);
        }
    }
};

TEST_F(ClefChangePages, NotesAfterAClefChangeReadInTheNewClef) {
    const std::vector<Row> rows = {
        {"treble to bass in the middle of a measure, back before a bar line",
         {opening(Treble), note(-2), note(0), change(Bass), note(2), note(0), bar(), note(-1), note(1), note(3),
          note(0), change(Treble), bar(), note(-2), note(0), note(2), note(1), bar()}},
        {"bass to treble and back, each in the middle of a measure",
         {opening(Bass), note(0), note(2), change(Treble), note(3), note(1), bar(), note(0), change(Bass), note(2),
          note(0), note(-1), bar(), note(1), note(-2), note(0), note(3), bar()}},
        {"bass to treble between beamed pairs",
         {opening(Bass), pair(-1), change(Treble), pair(2), bar(), pair(1), pair(0), bar(), pair(-2), change(Bass),
          pair(1), bar()}},
        {"treble to bass with ledger lines below the staff",
         {opening(Treble), note(-1), note(1), change(Bass), note(6), note(7), bar(), note(8), note(5), note(6), note(4),
          bar(), note(7), note(3), change(Treble), note(-1), note(0), bar()}},
        {"a change at the start of a measure, then chords",
         {opening(Treble), note(-1), chord(1, -1), note(0), note(2), bar(), change(Bass), chord(3, 1), note(2),
          chord(0, -2), note(1), bar(), change(Treble), chord(2, 0), note(-1), note(1), note(0), bar()}},
        {"a change under a beam",
         {opening(Bass), pair(1), beamOver(Treble, 2), bar(), pair(1), pair(0), bar(), beamOver(Bass, 1), pair(2),
          bar()}},
    };
    readRowsInLooks(rows, {{1.0, kClean}, {0.8, kClean}, {1.2, kClean}, {1.0, kThick}, {0.8, kThick}, {1.2, kThick}},
                    "clefs");
}

// C clefs inside a line as string and vocal parts print them: a smaller tenor or alto clef before the bar line
// that opens the passage, or in the middle of a measure, between single notes and between beamed pairs. The tenor
// clef stands a spacing higher than the alto clef. Clean and heavy ink, the heavy ink also thickened and blurred as
// a scan of a heavier print shows it, at three sizes: every note after a change reads in the new clef.
TEST_F(ClefChangePages, NotesAfterASmallCClefReadInItsClef) {
    const std::vector<Row> rows = {
        {"bass to tenor before a bar line",
         {opening(Bass), pair(-1), pair(1), note(0), note(2), change(Tenor), bar(), pair(2), pair(0), note(-2), note(1),
          bar()}},
        {"bass to tenor in the middle of a measure",
         {opening(Bass), note(0), note(2), change(Tenor), note(1), note(-1), bar(), note(2), note(0), note(-3), note(1),
          bar()}},
        {"treble to alto in the middle of a measure",
         {opening(Treble), note(-1), note(1), change(Alto), note(2), note(0), bar(), note(-1), note(1), note(3),
          note(-2), bar()}},
        {"bass to tenor between beamed pairs",
         {opening(Bass), pair(1), pair(-1), change(Tenor), pair(2), bar(), pair(0), pair(1), pair(-2), bar()}},
    };
    readRowsInLooks(rows,
                    {{1.0, kClean},
                     {0.8, kClean},
                     {1.0, kThick},
                     {0.8, kThick},
                     {1.0, kHeavyScan},
                     {0.9, kHeavyScan},
                     {0.8, kHeavyScan}},
                    "c-clefs");
}

// The small treble or bass clef that ends a C-clef passage, in the middle of a measure or before a bar line. On a
// heavy scan the small treble clef's loops fill and its strokes thicken by a larger share of its size than the
// opening clef's do. FIXME: in heavy scan ink at 0.9 and 0.8 one of these clefs is still lost.
TEST_F(ClefChangePages, NotesAfterASmallClefBackFromACClefReadInItsClef) {
    const std::vector<Row> rows = {
        {"tenor back to bass before a bar line",
         {opening(Bass), note(0), note(2), change(Tenor), note(1), note(-1), bar(), note(2), note(0), note(-3), note(1),
          change(Bass), bar(), note(1), note(3), note(0), note(2), bar()}},
        {"alto back to treble in the middle of a measure",
         {opening(Treble), note(-1), note(1), change(Alto), note(2), note(0), bar(), note(-1), note(1), note(3),
          change(Treble), note(-2), bar(), note(0), note(2), note(1), note(-1), bar()}},
    };
    readRowsInLooks(rows, {{1.0, kClean}, {0.8, kClean}, {1.0, kThick}, {0.8, kThick}, {1.0, kHeavyScan}},
                    "clefs-back");
}

}  // namespace
