// Control points by kind, note rectangles, note marks and beam end offsets.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/editing/tests/doc_fixture.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_page.h"

using testing_doc::newSymbol;
using testing_doc::setGeometry;

namespace {

// Line spacing that PointsDoc gives the document; the note, mark and tremolo expectations below
// are built from it. Half a space is 10, and a mark whose y is a multiple of 20 lies on a staff
// line.
constexpr int kSpace = 20;

// Glyph entry e measures (e + 10) x (e + 20), so that a wrong entry shows.
CSize entrySize(int e) { return CSize(e + 10, e + 20); }
// The box of a glyph standing on its anchor: y grows downward, so the box reaches from minus the
// height up to 0. Entry 5 gives (0, -25, 15, 0).
CRect glyphBox(int e) { return CRect(0, -(e + 20), e + 10, 0); }
// A handle 6 units wide and high, centred on the point.
CRect sq(int x, int y) { return CRect(x - 3, y - 3, x + 3, y + 3); }

// The rectangle and type of one control point, copied out of the symbol so that they can be
// compared after it changes.
struct Expected {
    CRect rect;
    std::uint16_t type;
};

// A small document whose glyph sizes are all replaced by entrySize, so the expected boxes are
// plain arithmetic and do not depend on real glyph measurements. The table is filled after
// CreateDocument, once the document is set up.
struct PointsDoc {
    CKvDoc doc;
    PointsDoc() {
        setGeometry(doc, 10, 2);
        // EXPECT and not ASSERT, because the fatal macros return from the function and cannot be
        // used in a constructor.
        EXPECT_EQ(doc.CreateDocument(1, 2, 1, 4, 4), 1);
        doc.m_nLineSpace = kSpace;
        for (int e = 0; e < SymbolEntry::Count; ++e) doc.SymbolSize(e) = entrySize(e);
    }
    CKvMeas& meas() { return *doc.mainSystem()->GetMeas(0, 0); }
    // A symbol of a kind under the first measure with the fields every row reads.
    CKvMsg* symbol(std::uint8_t kind, std::uint16_t type = 1) {
        // The fields get different values, so a point built from the wrong one shows: (40, 30)
        // comes from m_nX2 and m_nY2, (7, -5) from m_wValue and the low word of m_dwLinkID read as
        // signed. The symbol is not added to the measure here, so a test that leaves it unattached
        // deletes it itself.
        CKvMsg* m = newSymbol(meas(), kind, type, 1, 10);
        m->m_nX2 = 40;
        m->m_nY2 = 30;
        m->m_wValue = 7;
        m->m_dwLinkID = 0xFFFB;  // low word -5
        m->m_nStem = 9;
        m->m_wStyle = 2;
        return m;
    }
};

// Reads m_nCtrlNum points and not the whole array, since the array may hold more points than the
// symbol currently uses.
std::vector<Expected> pointsOf(const CKvMsg& m) {
    std::vector<Expected> out;
    EXPECT_LE(m.m_nCtrlNum, m.m_arrCtrlPoint.size());
    for (int i = 0; i < m.m_nCtrlNum; ++i) {
        const CKvCtrlPoint& p = *m.m_arrCtrlPoint[static_cast<std::size_t>(i)];
        // The first member takes only the CRect part of the control point; the type is copied
        // separately.
        out.push_back({p, p.m_wCtrlType});
    }
    return out;
}

void expectPoints(const CKvMsg& m, const std::vector<Expected>& want, const char* what) {
    const std::vector<Expected> got = pointsOf(m);
    // A wrong count ends this helper before got is indexed past its end. It returns only from
    // here, so the calling test goes on with its next row.
    ASSERT_EQ(got.size(), want.size()) << what << " kind " << int(m.m_nKind);
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].rect, want[i].rect) << what << " kind " << int(m.m_nKind) << " point " << i;
        EXPECT_EQ(got[i].type, want[i].type) << what << " kind " << int(m.m_nKind) << " point " << i;
    }
}

TEST(CtrlPoints, EveryKindGetsItsPoints) {
    namespace E = SymbolEntry;
    // One row per kind or variant: the type and flags given to the symbol, and the points expected
    // in their order. An empty list means that the symbol has no points in use.
    struct Case {
        const char* what;
        std::uint8_t kind;
        std::uint16_t type;
        std::uint16_t flags;
        std::vector<Expected> points;
    };
    // Moves a standing glyph box by dy, downward when positive. Half the glyph's height centres it
    // vertically on the anchor: dynamic 2 uses entry Dynamics + 1, whose height is Dynamics + 21.
    // A negative dy lifts the box, as for clef 4.
    const auto boxDown = [](int e, int dy) {
        CRect r = glyphBox(e);
        r.OffsetRect(0, dy);
        return r;
    };
    // Centred across the anchor but still standing on it. Both halves round toward zero, so an odd
    // width of 31 would give -15 to 15, one unit less than the glyph.
    const CRect centredRepeat(-(E::MeasRepeat + 10) / 2, -(E::MeasRepeat + 20), (E::MeasRepeat + 10) / 2, 0);
    // The circle moves left by a quarter of its width and down by half its height, which leaves it
    // centred vertically but not horizontally.
    CRect circle = glyphBox(E::CircleUp);
    circle.OffsetRect(-((E::CircleUp + 10) >> 2), (E::CircleUp + 20) >> 1);
    // Where a kind has one glyph per type, type t uses the group's first entry plus t - 1. The
    // ellipse takes the middles of the sides of its 40 x 30 box, and the closed shapes end with
    // their first point again. The trill line's third rectangle encloses its two end squares. In
    // the "four points" row the flags are a coordinate: flags 3 and m_nStem 9 give the point (3,
    // 9).
    const std::vector<Case> cases = {
        {"text", 4, 1, 0, {{sq(2, 2), 6}}},
        {"font symbol", 42, 1, 0, {{sq(2, 2), 6}}},
        {"kind 59", 59, 1, 0, {{sq(2, 2), 6}}},
        {"dynamic 2", 27, 2, 0, {{boxDown(E::Dynamics + 1, (E::Dynamics + 21) / 2), 6}}},
        {"dynamic 5", 27, 5, 0, {{glyphBox(E::Dynamics + 4), 6}}},
        {"breath", 47, 1, 0, {{glyphBox(E::Breath), 6}}},
        {"flower", 48, 1, 0, {{glyphBox(E::Flower), 6}}},
        {"one-measure repeat", 53, 1, 0, {{centredRepeat, 6}}},
        {"slide 3", 57, 1, 0, {{glyphBox(E::Slide1 + 2), 6}}},
        {"circle up", 60, 1, 0, {{circle, 6}}},
        {"big circle", 62, 1, 0, {{glyphBox(E::BigCircleDown), 6}}},
        {"rich text", 6, 1, 0, {{CRect(2, 2, 42, 32), 6}}},
        {"metronome", 5, 1, 0, {{sq(0, 0), 6}, {sq(40, 30), 6}}},
        {"tie", 9, 1, 0, {{sq(0, 0), 6}, {sq(0, 0), 11}, {sq(0, 0), 10}, {sq(0, 0), 11}}},
        {"slur", 10, 1, 0, {{sq(0, 0), 6}, {sq(0, 0), 6}, {sq(0, 0), 6}, {sq(0, 0), 6}}},
        {"coda", 12, 0, 0, {{sq(0, 0), 6}}},
        {"segno pair", 12, 1, 0, {{sq(0, 0), 6}, {sq(0, 0), 6}}},
        {"rolled chord", 13, 1, 0, {{sq(0, 0), 6}, {sq(40, 30), 6}}},
        {"octave line", 16, 2, 0, {{glyphBox(E::OctaveLines + 1), 6}, {sq(40, -5), 10}, {sq(40, 30), 11}}},
        {"octave line, flag", 16, 1, 1, {{glyphBox(E::OctaveLines), 6}, {sq(40, 30), 10}, {sq(0, 30), 11}}},
        {"pedal line", 17, 1, 0, {{glyphBox(E::Pedal), 6}, {sq(40, -5), 10}, {sq(40, 30), 11}}},
        {"tuplet 0-3", 18, 1, 3, {{sq(0, 0), 11}, {sq(0, 0), 6}, {sq(0, 0), 11}, {sq(0, 0), 6}}},
        {"tuplet 4", 18, 1, 4, {{sq(0, 0), 6}}},
        {"tuplet 5", 18, 1, 5, {}},
        {"hairpin", 19, 1, 0, {{sq(0, 0), 6}, {sq(7, -5), 6}, {sq(7, 30), 6}, {sq(0, 0), 6}}},
        {"fret data", 22, 1, 0, {{sq(0, 0), 6}}},
        {"chord name", 23, 1, 0, {{sq(0, 0), 6}}},
        {"line", 24, 1, 0, {{sq(0, 0), 6}, {sq(40, 30), 6}, {sq(0, 0), 6}}},
        {"N shape", 41, 1, 0, {{sq(0, 0), 6}, {sq(40, 30), 6}, {sq(0, 0), 6}}},
        {"lyric", 25, 1, 0, {{sq(0, 0), 10}}},
        {"clef 1", 31, 1, 0, {{glyphBox(E::Clefs), 10}}},
        {"clef 4", 31, 4, 0, {{boxDown(E::Clefs + 3, -(E::Clefs + 23) / 2), 10}}},
        {"trill line", 33, 1, 0, {{sq(0, 0), 6}, {sq(40, 30), 6}, {CRect(-3, -3, 43, 33), 6}}},
        {"tremolo", 35, 1, 0, {{sq(0, 0), 11}, {sq(0, 0), 11}, {sq(0, 0), 11}}},
        {"ellipse", 38, 1, 0, {{sq(20, 0), 11}, {sq(0, 15), 10}, {sq(20, 30), 11}, {sq(40, 15), 10}, {sq(20, 0), 6}}},
        {"rectangle", 39, 1, 0, {{sq(0, 0), 6}, {sq(0, 30), 6}, {sq(40, 30), 6}, {sq(40, 0), 6}, {sq(0, 0), 6}}},
        {"rounded", 40, 1, 0, {{sq(0, 0), 6}, {sq(0, 30), 6}, {sq(40, 30), 6}, {sq(40, 0), 6}, {sq(0, 0), 6}}},
        {"custom", 80, 1, 0, {{sq(0, 0), 6}, {sq(0, 30), 6}, {sq(40, 30), 6}, {sq(40, 0), 6}, {sq(0, 0), 6}}},
        {"picture", 82, 1, 0, {{sq(0, 0), 6}, {sq(0, 30), 6}, {sq(40, 30), 6}, {sq(40, 0), 6}, {sq(0, 0), 6}}},
        {"inverted M", 43, 1, 0, {{sq(0, 0), 6}, {sq(30, 0), 6}, {sq(40, 0), 10}}},
        {"multi-measure rest", 44, 1, 0, {{CRect(), 6}}},
        {"free slur", 46, 1, 0, {{sq(0, 0), 6}, {sq(40, 30), 6}, {sq(7, -5), 6}, {sq(0, 0), 6}}},
        {"curved line", 68, 1, 0, {{sq(0, 0), 6}, {sq(40, 0), 10}, {sq(40, 30), 6}}},
        {"four points", 74, 1, 3, {{sq(0, 0), 6}, {sq(7, -5), 6}, {sq(3, 9), 6}, {sq(40, 30), 6}, {sq(0, 0), 6}}},
        {"mark 2", 8, 1, 0, {{glyphBox(E::Marks + 1), 6}}},
        {"caesura", 52, 1, 0, {{glyphBox(E::Caesura), 6}}},
        {"key signature", 21, 1, 0, {{sq(0, 0), 6}}},
        {"staff name", 73, 1, 0, {{sq(0, 0), 6}}},
        {"kind 2", 2, 1, 0, {{sq(0, 0), 6}}},
        {"kind 100", 100, 1, 0, {{sq(0, 0), 6}}},
    };
    PointsDoc d;
    for (const Case& c : cases) {
        CKvMsg* m = d.symbol(c.kind, c.type);
        // The flags must be in place before the points are made, because they decide the count for
        // tuplets and the positions for octave lines.
        m->m_wFlags = c.flags;
        m->MakeMsgCtrlPoint();
        expectPoints(*m, c.points, c.what);
        delete m;
    }
}

// These mark types are centred vertically on their anchor, while mark 2 in the table above stands
// on it. The type is read from m_wStyle and picks entry Marks + t - 1; type 15 has a height of
// Marks + 34 and moves down by half of that.
TEST(CtrlPoints, MarksCentredByType) {
    PointsDoc d;
    for (int t : {15, 16, 31, 32, 41, 46, 48}) {
        CKvMsg* mark = d.symbol(MsgKind::Mark);
        mark->m_wStyle = static_cast<std::uint16_t>(t);
        mark->MakeMsgCtrlPoint();
        CRect box = glyphBox(SymbolEntry::Marks + t - 1);
        box.OffsetRect(0, (SymbolEntry::Marks + t - 1 + 20) >> 1);
        EXPECT_EQ(static_cast<CRect>(*mark->m_arrCtrlPoint[0]), box) << t;
        delete mark;
    }
}

TEST(CtrlPoints, PlacesWithoutADocumentAndOnPages) {
    PointsDoc d;
    // A symbol with neither system nor page gets empty glyph rectangles.
    CKvMsg loose;
    // Glyph sizes are reached through the symbol's system or page, so without either there is
    // nothing to measure. The point is still made, with an empty rectangle.
    loose.m_nKind = MsgKind::Breath;
    loose.MakeMsgCtrlPoint();
    EXPECT_EQ(static_cast<CRect>(*loose.m_arrCtrlPoint[0]), CRect());
    // On a page: the repeat stands on its anchor, clef 7 moves up by its whole height.
    CKvMsg onPage;
    onPage.m_pPage = d.doc.GetPage(0);
    onPage.m_nKind = MsgKind::MeasRepeat;
    onPage.m_wType = 2;
    onPage.MakeMsgCtrlPoint();
    // Type 2 takes the second repeat entry. The same kind under a measure is centred across its
    // anchor, so the parent matters as well as the kind.
    EXPECT_EQ(static_cast<CRect>(*onPage.m_arrCtrlPoint[0]), glyphBox(SymbolEntry::MeasRepeat + 1));
    // The same object changes kind, and making the points again must replace the repeat's
    // rectangle with the clef's.
    onPage.m_nKind = MsgKind::Clef;
    onPage.m_wType = 7;
    onPage.MakeMsgCtrlPoint();
    CRect clef = glyphBox(SymbolEntry::Clefs + 6);
    clef.OffsetRect(0, -(SymbolEntry::Clefs + 26));
    EXPECT_EQ(static_cast<CRect>(*onPage.m_arrCtrlPoint[0]), clef);
}

// The flags choose the tuplet's count: 4 gives one point, and 2 gives four. Going from one to four
// has to add three points to the array, or the count would run past its end.
TEST(CtrlPoints, MissingPointsAreAddedWhenTheCountGrows) {
    PointsDoc d;
    CKvMsg* tuplet = d.symbol(MsgKind::MeasTuplet);
    tuplet->m_wFlags = 4;
    tuplet->MakeMsgCtrlPoint();
    ASSERT_EQ(tuplet->m_arrCtrlPoint.size(), 1u);
    tuplet->m_wFlags = 2;
    tuplet->MakeMsgCtrlPoint();
    EXPECT_EQ(tuplet->m_nCtrlNum, 4);
    EXPECT_EQ(tuplet->m_arrCtrlPoint.size(), 4u);
    tuplet->m_wFlags = 9;  // above 5: the points are kept
    tuplet->MakeMsgCtrlPoint();
    EXPECT_EQ(tuplet->m_nCtrlNum, 4);
    delete tuplet;
}

// The three points are the chord itself, its fret board and its rhythm. Nothing has been given a
// size, so the first two are empty rectangles at their part's position. The third stays at the
// origin unless a rhythm exists and m_bShowRhythm is on.
TEST(CtrlPoints, ChordSymbolPointsFollowItsParts) {
    PointsDoc d;
    CKvMeas& m = d.meas();
    auto* chord = new CChordSymbol;
    chord->Initialize(m.m_pSystem, ObjType::Symbol);
    chord->m_pParent = &m;
    chord->m_nParentType = ObjType::Measure;
    chord->m_FretBoard.m_nX = 12;
    chord->m_FretBoard.m_nY = -30;
    chord->MakeMsgCtrlPoint();
    expectPoints(*chord, {{CRect(0, 0, 0, 0), 6}, {CRect(12, -30, 12, -30), 6}, {CRect(), 6}}, "no rhythm");
    chord->m_pRhythm = std::make_unique<CRhythm>();
    chord->m_pRhythm->m_nX = 5;
    chord->m_pRhythm->m_nY = 40;
    chord->MakeMsgCtrlPoint();
    EXPECT_EQ(static_cast<CRect>(*chord->m_arrCtrlPoint[2]), CRect(5, 40, 5, 40));
    // This option is static and so shared by every test in the program. It has to be reset before
    // the test ends, or later tests would run with the rhythm hidden.
    CKvCtrlTool::m_bShowRhythm = 0;
    chord->MakeMsgCtrlPoint();
    EXPECT_EQ(static_cast<CRect>(*chord->m_arrCtrlPoint[2]), CRect());
    CKvCtrlTool::ResetApplicationOptions();
    delete chord;
}

// ---- notes and rests ------------------------------------------------------------------------------------------

TEST(NoteRectangles, HeadAccidentalAndDots) {
    // Head, accidental and dots are points 0, 1 and 2. MakeMsgCtrlPoint leaves the last two null
    // while the note has neither an accidental nor dots.
    PointsDoc d;
    const int h = kSpace >> 1;
    CKvMsg* note = d.symbol(MsgKind::Note, 3);
    note->m_wLayoutD = 6;  // gap
    note->m_wLayoutC = 30; // dots
    note->MakeMsgCtrlPoint();
    ASSERT_EQ(note->m_nCtrlNum, 3);
    const CSize head = entrySize(SymbolEntry::Heads + 3);
    EXPECT_EQ(static_cast<CRect>(*note->m_arrCtrlPoint[0]), CRect(0, -(head.cy / 2), head.cx, head.cy / 2));
    EXPECT_EQ(note->m_arrCtrlPoint[0]->m_wCtrlType, 6);
    EXPECT_TRUE(note->m_arrCtrlPoint[1]->IsRectNull());
    EXPECT_TRUE(note->m_arrCtrlPoint[2]->IsRectNull());

    // Sets the code and rebuilds the mark rectangles, so one note can serve for all the
    // accidentals. The code stays set afterwards.
    const auto accidental = [&](std::uint8_t code) {
        note->m_byAccidental = code;
        note->MakeNoteMarkCtrl();
        return static_cast<CRect>(*note->m_arrCtrlPoint[1]);
    };
    // One space wide, with its right edge at the gap left of the head: (-26, -10, -6, 10). A
    // double flat is 20 + 10 + 5 = 35 wide, and brackets push the sign 3 units further left
    // without widening it.
    EXPECT_EQ(accidental(1), CRect(-6 - 2 * h, -h, -6, h));
    EXPECT_EQ(accidental(5).Width(), 2 * h + h + (h >> 1)) << "a double flat";
    EXPECT_EQ(accidental(1 | 8), CRect(-9 - 2 * h, -h, -9, h)) << "bracketed";
    EXPECT_EQ(note->m_arrCtrlPoint[1]->m_wCtrlType, 10);

    note->m_byDots = 1;
    note->MakeNoteMarkCtrl();
    const CRect one = *note->m_arrCtrlPoint[2];
    // Starts half a space after the dots' x of 30 and sits a quarter space higher than the head's
    // centre: (40, -15, 60, 5). The second dot adds half a space, for a width of 30.
    EXPECT_EQ(one, CRect(30 + h, -h - (h >> 1), 30 + 3 * h, h - (h >> 1)));
    note->m_byDots = 2;
    note->MakeNoteMarkCtrl();
    EXPECT_EQ(note->m_arrCtrlPoint[2]->Width(), one.Width() + h);

    // Half size: the head rectangle scales with the note.
    note->m_wSize = 8;
    // The size counts in sixteenths, hence the shift by 4, and 8 gives half. The offset of 5 is
    // added after scaling and is not scaled itself. The dots move from 40 to 45 and keep their
    // place otherwise.
    note->NoteCtrlOffset(5);
    EXPECT_EQ(static_cast<CRect>(*note->m_arrCtrlPoint[0]),
              CRect(5, -((head.cy / 2 * 8) >> 4), 5 + ((head.cx * 8) >> 4), (head.cy / 2 * 8) >> 4));
    EXPECT_EQ(note->m_arrCtrlPoint[2]->left, 30 + h + 5) << "the other points move with the head";
    delete note;
}

TEST(NoteRectangles, RestsByValue) {
    PointsDoc d;
    // Each value needs a new rest, because a rest that already has points does not compute them
    // again.
    const auto headOf = [&](std::uint16_t value) {
        CKvMsg* rest = d.symbol(MsgKind::Rest, value);
        rest->MakeMsgCtrlPoint();
        const CRect r = *rest->m_arrCtrlPoint[0];
        delete rest;
        return r;
    };
    const CRect quarter = headOf(3);
    const CRect eighth = headOf(4);
    const int quarterHeight = SymbolEntry::Rests + 3 + 20;
    // Rests take entry Rests + value, without subtracting 1. The top is written as -H + H / 2 so
    // that an odd height keeps its full size: a height of 43 would give -22 to 21.
    EXPECT_EQ(quarter, CRect(0, -quarterHeight + quarterHeight / 2, SymbolEntry::Rests + 13, quarterHeight / 2));
    EXPECT_EQ(eighth, glyphBox(SymbolEntry::Rests + 4)) << "only the quarter rest is centred";

    CKvMsg* rest = d.symbol(MsgKind::Rest, 4);
    rest->MakeMsgCtrlPoint();
    // A rectangle that no glyph would give, so any recomputation by the second call would show.
    rest->m_arrCtrlPoint[0]->SetRect(1, 2, 3, 4);
    rest->MakeMsgCtrlPoint();
    EXPECT_EQ(static_cast<CRect>(*rest->m_arrCtrlPoint[0]), CRect(1, 2, 3, 4)) << "a rest keeps its points";
    delete rest;
}

TEST(NoteRectangles, TremoloPoints) {
    PointsDoc d;
    CKvMsg* tremolo = d.symbol(MsgKind::Tremolo);
    // Gives the tremolo the three points that SetTremoloCtrlPoint then places.
    tremolo->MakeMsgCtrlPoint();
    tremolo->SetTremoloCtrlPoint(0, 100, 60, 80, 1);
    const int s = kSpace / 2;
    // Between (0, 100) and (60, 80) the middle is (30, 90), so point 0 is (25, 90, 35, 100),
    // centred across the middle and hanging below it. With the last argument 0, point 2 lies above
    // and left of the second end instead: (50, 70, 60, 80).
    EXPECT_EQ(static_cast<CRect>(*tremolo->m_arrCtrlPoint[0]), CRect(30 - s / 2, 90, 30 - s / 2 + s, 90 + s));
    EXPECT_EQ(static_cast<CRect>(*tremolo->m_arrCtrlPoint[1]), CRect(0, 100, s, 100 + s));
    tremolo->SetTremoloCtrlPoint(0, 100, 60, 80, 0);
    EXPECT_EQ(static_cast<CRect>(*tremolo->m_arrCtrlPoint[2]), CRect(60 - s, 80 - s, 60, 80));
    delete tremolo;
}

// ---- note marks ----------------------------------------------------------------------------------------------

CKvMsg* addMark(CKvMsg& note, std::uint16_t type, short y) {
    // The mark's type goes into m_wStyle. The sign of y chooses the side: positive is below the
    // head, negative above. The note holds the mark once it is added, so the tests do not delete
    // it.
    CKvMsg* mark = newSymbol(note, MsgKind::Mark, 0, 1, 0);
    mark->m_wStyle = type;
    mark->m_nY = y;
    note.AddMsg(mark, 1, 1);
    return mark;
}

TEST(NoteMarks, StackedByPriorityAndKeptOffTheLines) {
    PointsDoc d;
    CKvMsg* note = newSymbol(d.meas(), MsgKind::Note, 3, 1, 100);
    note->m_nY = 0;
    note->m_wLayoutA = 60;  // stem down
    // Naming CKvObject calls the base version directly, so no override in CKvMeas takes part and
    // the note is simply attached.
    d.meas().CKvObject::AddMsg(note, 1, 1);
    CKvMsg* staccato = addMark(*note, 2, 5);
    CKvMsg* fourteen = addMark(*note, 14, 5);
    note->ReArrangeNoteMarkPos(nullptr);
    // Below a stem-down note the marks go to the stem end (y = A), type 14 first (priority -10), the next
    // 13 further; then each is kept off the lines: 60 lies on a line (moved by 0 + half a space), 73 lies 13
    // past one (moved by 13 + half a space).
    EXPECT_EQ(fourteen->m_nY, 60 + kSpace / 2);
    // The staccato was added first but lands further out, because priority decides before the
    // order of adding. Its y is 73 + 13 + 10 = 96, against 70 for type 14.
    EXPECT_EQ(staccato->m_nY, 73 + 13 + kSpace / 2);
    EXPECT_EQ(fourteen->m_nX, -(2 / 2));  // type 14 is 2 wide

    // Above: stem down puts a mark one space above the head, centred on the head's space.
    CKvMsg* accent = addMark(*note, 5, -5);
    note->ReArrangeNoteMarkPos(nullptr);
    const int w = entrySize(SymbolEntry::Marks + 4).cx;
    EXPECT_EQ(accent->m_nX, (kSpace - w) / 2);
    // One space above the head is -20, which lies on a line, so the mark moves half a space
    // further out to -30.
    EXPECT_EQ(accent->m_nY, -kSpace - kSpace / 2);
}

// Four marks of one type start at the same y, so only the order of adding can separate them. The
// sort must be stable, or marks could change places whenever they are rearranged.
TEST(NoteMarks, MarksOfEqualPriorityKeepTheirOrder) {
    PointsDoc d;
    CKvMsg* note = newSymbol(d.meas(), MsgKind::Note, 3, 1, 100);
    note->m_wLayoutA = 60;
    d.meas().CKvObject::AddMsg(note, 1, 1);
    std::vector<CKvMsg*> marks;
    for (int i = 0; i < 4; ++i) marks.push_back(addMark(*note, 3, 5));
    note->ReArrangeNoteMarkPos(nullptr);
    for (std::size_t i = 1; i < marks.size(); ++i) EXPECT_GT(marks[i]->m_nY, marks[i - 1]->m_nY) << i;
}

TEST(NoteMarks, FlipAndNudge) {
    PointsDoc d;
    CKvMsg* note = newSymbol(d.meas(), MsgKind::Note, 3, 1, 100);
    // The field is unsigned but holds a signed offset: -60 is stored as 65476 and read back as
    // signed.
    note->m_wLayoutA = static_cast<std::uint16_t>(-60);  // stem up
    d.meas().CKvObject::AddMsg(note, 1, 1);
    CKvMsg* mark = addMark(*note, 3, -25);
    CKvMsg* slide = newSymbol(*note, MsgKind::Slide2, 0, 1, 0);
    note->AddMsg(slide, 1, 1);
    note->UpdateNoteMarkPos();
    // The mark is mirrored through the head from -25 to 25, to the side away from the stem end at
    // -60.
    EXPECT_EQ(mark->m_nY, 25);
    const int h = entrySize(SymbolEntry::Slide1 + 1).cy;
    EXPECT_EQ(slide->m_nX, kSpace >> 1);
    // Centres the glyph on the stem. A glyph standing on y has its middle at y - h / 2, which here
    // is -30, half of the stem's -60.
    EXPECT_EQ(slide->m_nY, (h - 60) >> 1);

    CKvMsg* other = addMark(*note, 3, 40);
    CKvMsg* differentType = addMark(*note, 4, 40);
    // The given mark supplies the type and the side, and the marks that match move 2 units away
    // from the head. With all marks below, 25 and 40 become 27 and 42, while the mark of type 4
    // stays.
    note->NoteMarkUpDown(1, mark);
    EXPECT_EQ(mark->m_nY, 27) << "nothing above the head: the marks below move down";
    EXPECT_EQ(other->m_nY, 42);
    EXPECT_EQ(differentType->m_nY, 40);
    // Now one mark of the type is above the head, so only that side moves: -10 becomes -12, and
    // the mark at 42 stays.
    mark->m_nY = -10;
    note->NoteMarkUpDown(1, mark);
    EXPECT_EQ(mark->m_nY, -12);
    EXPECT_EQ(other->m_nY, 42);
}

// ---- beam lines ----------------------------------------------------------------------------------------------

struct BeamDoc : PointsDoc {
    // Belongs to the measure once the constructor has added it, so the beam tests do not delete
    // it.
    CKvMsg* beam = nullptr;
    BeamDoc() {
        // With no header, inset or real width, nothing else enters into the beam's horizontal
        // span, and the expected rises can be worked out from 100 units.
        meas().m_rcMeas = CRect(0, 0, 256, 80);
        meas().m_nHeaderWidth = 0;
        meas().m_nLeftInset = 0;
        meas().m_nRealWidth = 0;
        beam = newSymbol(meas(), MsgKind::Beam, 4, 1, 0);
        beam->m_nX2 = 100;  // the line spans 100 units
        beam->m_nY = -80;
        beam->m_nY2 = -60;
        meas().CKvObject::AddMsg(beam, 1, 1);
    }
    // Height of the extended line at page x.
    double lineAt(int x) const {
        const double left = beam->m_nY;
        const double slope = (beam->m_nY2 - beam->m_nY) / 100.0;
        return left + slope * x;
    }
};

// The extensions are stored as bytes of m_dwLinkID, the left one lowest, while their rise is
// computed from the beam's slope. From -80 to -60 over 100 units is 0.2 per unit, so 20 units to
// the left give -4 and 10 to the right give 2.
TEST(BeamOffsets, ExtensionsAndTheirRise) {
    BeamDoc d;
    EXPECT_EQ(d.beam->GetBeamOffsetXLeft(), 0);
    d.beam->m_dwLinkID = 0x0A14;  // xl 20, xr 10
    EXPECT_EQ(d.beam->GetBeamOffsetXLeft(), 20);
    EXPECT_EQ(d.beam->GetBeamOffsetXRight(), 10);
    EXPECT_EQ(d.beam->GetBeamOffsetYLeft(), -4);   // 20 units left of a line rising 20 in 100
    EXPECT_EQ(d.beam->GetBeamOffsetYRight(), 2);
    d.beam->m_nY2 = d.beam->m_nY;
    EXPECT_EQ(d.beam->GetBeamOffsetYLeft(), 0) << "a flat beam";
    d.beam->ResetBeamOffset();
    EXPECT_EQ(d.beam->m_dwLinkID, 0u);
    d.beam->m_nX2 = d.beam->m_nX;
    d.beam->m_dwLinkID = 0x0A14;
    EXPECT_EQ(d.beam->GetBeamOffsetYLeft(), 0) << "no width: no division";
    // Only beams have these offsets. The note's m_dwLinkID of 0xFFFB would read as large
    // extensions if its kind were not checked, and setting an offset must leave its y alone.
    CKvMsg* note = d.symbol(MsgKind::Note);
    EXPECT_EQ(note->GetBeamOffsetYLeft(), 0);
    note->SetBeamOffsetLeft(5, 5);
    EXPECT_EQ(note->m_nY, 0);
    delete note;
}

// dx lengthens the extension at the moved end, whichever side that is, and dy shifts the height of
// that extended end. For the row (left, 15, 9) the left end goes from -84 to -75 and the right end
// stays at -58. The span becomes 35 + 100 + 10 = 145, so m_nY and m_nY2 both change, to about -71
// and -59, to stay on the new line.
TEST(BeamOffsets, MovingOneEndKeepsTheOther) {
    struct Case {
        bool left;
        int dx;
        int dy;
    };
    const Case cases[] = {{true, 0, -12}, {true, 20, 0}, {true, 15, 9}, {true, -50, 0},
                          {false, 0, 14}, {false, 30, 0}, {false, 10, -7}, {false, -50, 3}};
    for (const Case& c : cases) {
        BeamDoc d;
        d.beam->m_dwLinkID = 0x0A14;
        // Both heights include the extension's rise and must be taken before the move, since the
        // setters change the beam's own ends.
        const int farEnd =
            c.left ? d.beam->m_nY2 + d.beam->GetBeamOffsetYRight() : d.beam->m_nY + d.beam->GetBeamOffsetYLeft();
        const int movedEnd =
            c.left ? d.beam->m_nY + d.beam->GetBeamOffsetYLeft() : d.beam->m_nY2 + d.beam->GetBeamOffsetYRight();
        if (c.left) d.beam->SetBeamOffsetLeft(c.dx, c.dy);
        else d.beam->SetBeamOffsetRight(c.dx, c.dy);
        const int farNow =
            c.left ? d.beam->m_nY2 + d.beam->GetBeamOffsetYRight() : d.beam->m_nY + d.beam->GetBeamOffsetYLeft();
        const int movedNow =
            c.left ? d.beam->m_nY + d.beam->GetBeamOffsetYLeft() : d.beam->m_nY2 + d.beam->GetBeamOffsetYRight();
        // One unit of tolerance, because the heights are stored as whole numbers and the slope
        // seldom divides evenly.
        EXPECT_NEAR(farNow, farEnd, 1) << c.left << " " << c.dx << " " << c.dy;
        EXPECT_NEAR(movedNow, movedEnd + c.dy, 1) << c.left << " " << c.dx << " " << c.dy;
        const int extension = c.left ? d.beam->GetBeamOffsetXLeft() : d.beam->GetBeamOffsetXRight();
        // The rows with dx -50 would give -30 on the left and -40 on the right, and must stop at
        // 0. The height checks above hold for them too.
        EXPECT_EQ(extension, std::max(0, (c.left ? 20 : 10) + c.dx)) << "never below 0";
    }
}

}  // namespace
