// Pointer tests on control points and outlines, the walks through sub-symbols, beam groups and chords, the
// measure's and page's tests, and the control-point container.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/editing/outline_guides.h"
#include "engine/editing/tests/doc_fixture.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/ctrl_rect_array.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_page.h"

using testing_doc::newSymbol;
using testing_doc::setGeometry;

namespace {

constexpr int kHitLineSpace = 20;

// Each test builds its own document, and the engine context is reset both before and after it.
// Tests below replace inputState and lastPointedPoint in that shared context, so without the
// second reset a simulated Shift key or held button would reach the next test.
struct HitDoc {
    CKvDoc doc;
    HitDoc() {
        quorbel::resetEngineContext();
        setGeometry(doc, 10, 2);
        EXPECT_EQ(doc.CreateDocument(1, 2, 1, 4, 4), 1);
        doc.m_nLineSpace = kHitLineSpace;
        // The resolution fixes the pen widths the outline cases count on: a thickness of 6 gives 6
        // x 96 / 72 = 8.
        doc.m_CtrlTool.resolutionX_ = doc.m_CtrlTool.resolutionY_ = 96;
        // One size for all entries makes glyph boxes predictable, such as the mark's box (0, -10,
        // 12, 0) in the walk test.
        for (int e = 0; e < SymbolEntry::Count; ++e) doc.SymbolSize(e) = CSize(12, 10);
        CKvMeas& m = meas();
        // With the measure at the origin and no header or inset, a symbol's x and y can be used
        // directly as pointer coordinates.
        m.m_rcMeas = CRect(0, 0, 256, 80);
        m.m_nHeaderWidth = 0;
        m.m_nLeftInset = 0;
        m.m_nRealWidth = 0;
    }
    ~HitDoc() { quorbel::resetEngineContext(); }
    CKvMeas& meas() { return *doc.mainSystem()->GetMeas(0, 0); }
    // The handles are built last, from the position and type the symbol has at that moment. A test
    // that later changes a size, a dot count or a middle point has to call MakeMsgCtrlPoint again,
    // or it would probe the old handles.
    CKvMsg* add(std::uint8_t kind, short x = 0, short y = 0, std::uint16_t type = 3) {
        CKvMsg* m = newSymbol(meas(), kind, type, 1, x);
        m->m_nY = y;
        // The qualified call picks CKvObject's AddMsg, so an override in the measure class does
        // not run.
        meas().CKvObject::AddMsg(m, 1, 1);
        m->MakeMsgCtrlPoint();
        return m;
    }
};

// The drawn position of a graphic symbol: first point (x1, y1), second point (x2, y2).
void drawnAt(CKvMsg& m, int x1, int y1, int x2, int y2) {
    // The words are not in alphabetical order: x1, y1, x2, y2 go to D, A, C, B.
    m.m_wLayoutD = static_cast<std::uint16_t>(x1);
    m.m_wLayoutA = static_cast<std::uint16_t>(y1);
    m.m_wLayoutC = static_cast<std::uint16_t>(x2);
    m.m_wLayoutB = static_cast<std::uint16_t>(y2);
}

// A pointer far from every handle (the handles sit around the symbol's anchor at 0, 0).
constexpr POINT kAwayFromHandles{5000, 5000};

// Add answers the new size, so the first call gives 1 and the tenth 10, and an eleventh throws
// without changing the size.
TEST(CtrlRectArray, HoldsTenAndChecksItsIndexes) {
    CCtrlRectArray a;
    CKvCtrlPoint p[11];
    EXPECT_EQ(a.Add(&p[0]), 1);
    for (int i = 1; i < 10; ++i) EXPECT_EQ(a.Add(&p[i]), i + 1);
    EXPECT_THROW(a.Add(&p[10]), quorbel::InvalidArgument);
    EXPECT_EQ(a.GetSize(), 10);
    // Removes three entries from index 2 on: p[2] to p[4] go, p[5] moves down to index 2 and 10 -
    // 3 = 7 remain.
    a.RemoveAt(2, 3);
    EXPECT_EQ(a.GetSize(), 7);
    EXPECT_EQ(a[2], &p[5]);
    EXPECT_EQ(a.GetUpperBound(), 6);
    EXPECT_THROW(a.GetAt(7), quorbel::InvalidArgument);
    EXPECT_THROW(a.SetAt(-1, &p[0]), quorbel::InvalidArgument);
    CCtrlRectArray b;
    // Assignment copies the entries, so emptying a afterwards leaves b with its seven.
    b = a;
    EXPECT_EQ(b.GetAt(6), &p[9]);
    a.RemoveAll();
    EXPECT_EQ(a.GetSize(), 0);
    EXPECT_EQ(b.GetSize(), 7);
}

// The expected values follow points x dpi / 72 with a floor of 5: 6 at 600 dpi gives 50, while 1
// at 96 dpi would be about 1 and is raised to 5. The thin pen matches half a point, so 1440 dpi
// gives 10 and 600 dpi (about 4) still gives 5.
TEST(OutlineGuides, PenWidths) {
    EXPECT_EQ(quorbel::thinPenWidth(96), 5);
    EXPECT_EQ(quorbel::thinPenWidth(600), 5);
    EXPECT_EQ(quorbel::thinPenWidth(1440), 10);
    EXPECT_EQ(quorbel::thicknessPenWidth(1, 96), 5);
    EXPECT_EQ(quorbel::thicknessPenWidth(6, 96), 8);
    EXPECT_EQ(quorbel::thicknessPenWidth(6, 600), 50);
    EXPECT_EQ(quorbel::thicknessPenWidth(3, 600), 25);
}

// Each guide: a point on its path is painted, one a unit beyond half the pen is not.
TEST(OutlineGuides, PointsOnEachGuideAndOneUnitOutsideItsPen) {
    struct Case {
        const char* what;
        std::uint8_t kind;
        int x1, y1, x2, y2;
        int thickness;  // m_nStem
        int value;      // value word
        // The on and off points are outline positions. For the rectangle's left side at x = 100
        // with a pen of 8, x = 104 is the last painted column and 105 already misses, which also
        // shows that the inside of a shape does not count as a hit.
        POINT on;
        POINT off;
        int index;
    };
    const int thin = 5;  // at 96 dpi
    const int thick = 8; // 6 points at 96 dpi
    const Case cases[] = {
        {"line", MsgKind::Line, 100, 100, 200, 100, 6, 0, {150, 100 + thick / 2}, {150, 100 + thick / 2 + 1}, 2},
        {"line end (round)",
         MsgKind::Line,
         100,
         100,
         200,
         100,
         6,
         0,
         {200 + thick / 2, 100},
         {200 + thick / 2 + 1, 100},
         2},
        {"hairpin upper arm", MsgKind::Hairpin, 100, 90, 200, 110, 0, 0, {150, 95}, {150, 95 - 4}, 3},
        {"rectangle", MsgKind::Rectangle, 100, 100, 200, 160, 6, 0, {104, 130}, {105, 130}, 4},
        {"rounded rectangle", MsgKind::RoundRect, 100, 100, 200, 160, 6, 0, {150, 104}, {150, 105}, 4},
        {"ellipse", MsgKind::Ellipse, 100, 100, 200, 160, 6, 0, {104, 130}, {105, 130}, 4},
        {"N shape arm", MsgKind::ShapeN, 100, 100, 200, 120, 0, 30, {100, 80}, {100 + thin / 2 + 1, 80}, 2},
        {"curved line corner",
         MsgKind::CurvedLine,
         100,
         100,
         200,
         160,
         6,
         0,
         {200, 100},
         {200 + thick / 2 + 1, 100},
         0},
        {"inverted M peak",
         MsgKind::ShapeInvertedM,
         100,
         150,
         160,
         200,
         0,
         20,
         {130, 130},
         {130, 130 - thin / 2 - 1},
         0},
    };
    // The symbols of earlier cases stay in the measure, but each probe goes straight to its own
    // symbol, so they cannot answer for it.
    HitDoc d;
    for (const Case& c : cases) {
        CKvMsg* m = d.add(c.kind);
        m->m_nStem = c.thickness;
        m->m_wValue = static_cast<std::uint16_t>(c.value);
        if (c.kind == MsgKind::ShapeInvertedM) {
            // Left and right ends x in layout D and B, the peak's x in C, the base y in A.
            m->m_wLayoutD = static_cast<std::uint16_t>(c.x1);
            // With the case's x2 of 160 the right end lies at 200 and the peak at 130, midway from
            // 100. The value of 20 lifts the peak from the base at 150 to y = 130, the point
            // probed.
            m->m_wLayoutB = static_cast<std::uint16_t>(c.x2 + 40);
            m->m_wLayoutC = static_cast<std::uint16_t>(c.x2 - 30);
            m->m_wLayoutA = static_cast<std::uint16_t>(c.y1);
        } else {
            drawnAt(*m, c.x1, c.y1, c.x2, c.y2);
        }
        // With the tip at (100, 100) and the upper arm ending at (200, 90), the arm passes x = 150
        // at y = 95, which is the case's on point.
        if (c.kind == MsgKind::Hairpin) m->m_nX2 = 100;  // the tip's y
        // Two cases expect index 0, so the index starts at -1 to tell a real answer from an
        // untouched field.
        m->m_nCtrlIndex = -1;
        // The first point is tested against the handles and the second against the drawn outline.
        // As the first is far away, a hit here can come from the outline alone.
        EXPECT_EQ(m->GetCtrlPoint(kAwayFromHandles, c.on, 0, 1), 1) << c.what;
        EXPECT_EQ(m->m_nCtrlIndex, c.index) << c.what;
        m->m_nCtrlIndex = -1;
        EXPECT_EQ(m->GetCtrlPoint(kAwayFromHandles, c.off, 0, 1), 0) << c.what;
        EXPECT_EQ(m->m_nCtrlIndex, -1) << c.what << ": a failed test leaves the index";
    }
}

// The probe is the open end of the upper arm. The position remembered for the grab is the first
// argument, the one used for handles, and not the outline point that produced the hit.
TEST(OutlineGuides, HairpinOutlineIsGrabbedAsAWhole) {
    HitDoc d;
    CKvMsg* hairpin = d.add(MsgKind::Hairpin);
    drawnAt(*hairpin, 100, 90, 200, 110);
    hairpin->m_nX2 = 100;
    EXPECT_EQ(hairpin->GetCtrlPoint(kAwayFromHandles, POINT{200, 90}, 0, 1), 1);
    EXPECT_EQ(hairpin->m_nCtrlIndex, 3);
    EXPECT_EQ(d.doc.m_ptLastPointed, CPoint(kAwayFromHandles)) << "the grab position is kept";
}

TEST(OutlineGuides, SmallShapesAndTheFourPointShapeAreGrabbedByTheirHandlesOnly) {
    HitDoc d;
    CKvMsg* ellipse = d.add(MsgKind::Ellipse);
    ellipse->m_nX2 = 10;
    ellipse->m_nY2 = 10;
    ellipse->m_nStem = 6;
    // Rebuilds the handles for the 10 x 10 box, since add made them before the size was set.
    ellipse->MakeMsgCtrlPoint();
    drawnAt(*ellipse, 100, 100, 110, 110);
    // The sweep covers the drawn box of 100 to 110 plus half the pen of 8 on each side. ASSERT
    // stops at the first wrong point instead of reporting up to 400.
    for (int x = 95; x < 115; ++x)
        for (int y = 95; y < 115; ++y)
            ASSERT_EQ(ellipse->GetCtrlPoint(kAwayFromHandles, POINT{x, y}, 0, 1), 0) << x << "," << y;
    // (10, 5) is the middle of the right side of the 10 x 10 box, relative to the anchor.
    EXPECT_EQ(ellipse->GetCtrlPoint(POINT{10, 5}, POINT{}, 0, 1), 1) << "a handle";
    EXPECT_EQ(ellipse->m_nCtrlIndex, 3);

    CKvMsg* four = d.add(MsgKind::FourPointShape);
    drawnAt(*four, 100, 100, 200, 100);
    // The same probe on the middle of a plain line between these points would hit; this shape
    // answers through its handles, as the next check near the anchor shows.
    EXPECT_EQ(four->GetCtrlPoint(kAwayFromHandles, POINT{150, 100}, 0, 1), 0);
    EXPECT_EQ(four->GetCtrlPoint(POINT{1, 1}, POINT{150, 100}, 0, 1), 1);
}

TEST(OutlineGuides, FreeSlurMiddleOrWhole) {
    HitDoc d;
    CKvMsg* slur = d.add(MsgKind::FreeSlur);
    drawnAt(*slur, 100, 200, 0, 0);
    slur->m_nX2 = 200;           // end 200 right of the start, at the same height
    slur->m_nY2 = 0;
    slur->m_wValue = 100;        // middle 100 right and 60 above the start
    // The cast stores -60 as the 16-bit pattern 65476, which gives -60 again only when the low
    // word is read as signed.
    slur->m_dwLinkID = static_cast<std::uint16_t>(-60);
    slur->m_wType = 1;           // thickness
    slur->MakeMsgCtrlPoint();
    // Start (100, 200) plus the offset (100, -60). This point is also the top of the arc, so the
    // test shows that the middle (index 2) wins over grabbing the whole slur (index 3).
    const POINT middle{200, 140};
    EXPECT_EQ(slur->GetCtrlPoint(kAwayFromHandles, middle, 0, 1), 1);
    EXPECT_EQ(slur->m_nCtrlIndex, 2);
    // 30 right of the middle, on the arc (an ellipse of radii 100 and 60 around (200, 200)).
    const int y = 200 - static_cast<int>(60 * std::sqrt(1 - 0.3 * 0.3));
    EXPECT_EQ(slur->GetCtrlPoint(kAwayFromHandles, POINT{230, y}, 0, 1), 1);
    EXPECT_EQ(slur->m_nCtrlIndex, 3);
    // Here y is 200 - 57 = 143, so the probe at 163 lies under the arc, inside the shape but off
    // its pen.
    EXPECT_EQ(slur->GetCtrlPoint(kAwayFromHandles, POINT{230, y + 20}, 0, 1), 0);
    EXPECT_EQ(slur->GetCtrlPoint(kAwayFromHandles, POINT{50, 190}, 0, 1), 0) << "outside both halves' boxes";
}

// The three bytes stand in the symbol's head as its data. The probe has to get through them and
// answer no hit.
TEST(OutlineGuides, CustomSymbolsDrawNothingOnTheProbe) {
    HitDoc d;
    CKvMsg* custom = d.add(MsgKind::CustomSymbol);
    const std::uint8_t garbage[] = {1, 2, 3};
    custom->SetHead(sizeof garbage, garbage);
    EXPECT_EQ(custom->GetCtrlPoint(kAwayFromHandles, POINT{}, 0, 1), 0);
}

// The pointer is compared with places counted from m_wLayoutC = 20, not from the note's x of 100.
// With h = 10 the probes lie at 40 (in the dots), 51 (just past them) and 30. An eighth with its
// stem up shifts the dots right by 10, so 51 becomes a hit and 30 is no longer one.
TEST(NoteHits, HeadOnlyAndTheDotsBesideTheFlag) {
    HitDoc d;
    const int h = kHitLineSpace >> 1;
    CKvMsg* note = d.add(MsgKind::Note, 100, 0, 3);
    note->m_byDots = 1;
    note->m_wLayoutC = 20;
    // The dots were added after the handles were made, so the handles are built again to include
    // the dot rectangle, index 2.
    note->MakeMsgCtrlPoint();
    const POINT inDots{20 + 2 * h, 0};
    EXPECT_EQ(note->GetCtrlPoint(inDots, POINT{}, 1, 1), 0) << "head only: the dots do not count";
    EXPECT_EQ(note->GetCtrlPoint(inDots, POINT{}, 0, 1), 1);
    EXPECT_EQ(note->m_nCtrlIndex, 2);
    const POINT justRight{20 + 3 * h + 1, 0};  // beyond a quarter's dot rectangle
    EXPECT_EQ(note->GetCtrlPoint(justRight, POINT{}, 0, 1), 0);
    // A negative stem points up and a positive one down.
    note->m_nStem = -60;
    EXPECT_EQ(note->GetCtrlPoint(justRight, POINT{}, 0, 1), 0) << "a quarter with the stem up has no flag";
    note->m_wType = 4;  // an eighth with the stem up: the dots sit half a space further right
    note->m_nStem = -60;
    EXPECT_EQ(note->GetCtrlPoint(justRight, POINT{}, 0, 1), 1);
    EXPECT_EQ(note->GetCtrlPoint(POINT{20 + h, 0}, POINT{}, 0, 1), 0);
    note->m_nStem = 60;
    EXPECT_EQ(note->GetCtrlPoint(justRight, POINT{}, 0, 1), 0) << "stem down: no flag room";
}

TEST(NoteHits, LastPointedPositionFollowsTheLeftButton) {
    HitDoc d;
    CKvMsg* note = d.add(MsgKind::Note, 100, 0, 3);
    EXPECT_EQ(note->GetCtrlPoint(POINT{2, 1}, POINT{}, 0, 1), 1);
    EXPECT_EQ(d.doc.m_ptLastPointed, CPoint(2, 1));
    // The second flag is the left button. A hit is still answered while it is held, but the
    // remembered position stays at (2, 1).
    quorbel::engineContext().inputState = [] { return quorbel::EngineContext::InputState{false, true}; };
    EXPECT_EQ(note->GetCtrlPoint(POINT{3, 1}, POINT{}, 0, 1), 1);
    EXPECT_EQ(d.doc.m_ptLastPointed, CPoint(2, 1)) << "a drag keeps the grab position";
}

// Handle 0 is the beam's middle, 1 and 2 are its ends. Hitting an end sets that handle's type from
// the Shift key at that moment: 11 without it, 10 with it.
TEST(NoteHits, BeamEndsFollowTheShiftKey) {
    HitDoc d;
    CKvMsg* beam = d.add(MsgKind::Beam);
    for (int i = 0; i < 3; ++i)
        beam->m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>(RECT{i * 10, 0, i * 10 + 5, 5}));
    // The count is set by hand to agree with the three handles just pushed.
    beam->m_nCtrlNum = 3;
    EXPECT_EQ(beam->GetCtrlPoint(POINT{11, 1}, POINT{}, 0, 1), 1);
    EXPECT_EQ(beam->m_arrCtrlPoint[1]->m_wCtrlType, 11);
    quorbel::engineContext().inputState = [] { return quorbel::EngineContext::InputState{true, false}; };
    EXPECT_EQ(beam->GetCtrlPoint(POINT{21, 1}, POINT{}, 0, 1), 1);
    EXPECT_EQ(beam->m_arrCtrlPoint[2]->m_wCtrlType, 10);
    EXPECT_EQ(beam->GetCtrlPoint(POINT{1, 1}, POINT{}, 0, 1), 1);
    EXPECT_EQ(beam->m_arrCtrlPoint[0]->m_wCtrlType, 0) << "the middle point keeps its type";
}

// A tie ignores the pointer passed in and uses the context's lastPointedPoint. The rectangles are
// 10 apart, so the answered index reveals which point was used: the argument (1, 1) would give 0,
// the stored (21, 1) gives 2. A last argument of 1 limits the test to handles 0 and 1.
TEST(NoteHits, TiesAreTestedAtTheLastPointedPoint) {
    HitDoc d;
    CKvMsg* tie = d.add(MsgKind::Tie);
    for (int i = 0; i < 4; ++i) tie->m_arrCtrlPoint[static_cast<std::size_t>(i)]->SetRect(i * 10, 0, i * 10 + 5, 5);
    quorbel::engineContext().lastPointedPoint = POINT{21, 1};
    EXPECT_EQ(tie->GetCtrlPoint(POINT{1, 1}, POINT{}, 0, 0), 1) << "the curve points, at the stored point";
    EXPECT_EQ(tie->m_nCtrlIndex, 2);
    EXPECT_EQ(tie->GetCtrlPoint(POINT{21, 1}, POINT{}, 0, 1), 0) << "ends only";
    quorbel::engineContext().lastPointedPoint = POINT{11, 1};
    EXPECT_EQ(tie->GetCtrlPoint(POINT{}, POINT{}, 0, 1), 1);
    EXPECT_EQ(tie->m_nCtrlIndex, 1);
}

TEST(NoteHits, ChordSymbolPointsOnlyWhileShown) {
    HitDoc d;
    auto* chord = new CChordSymbol;
    d.meas().CKvObject::AddMsg(chord, 1, 1);
    // All three handles share one rectangle, so the index shows which shown part answered: 0 while
    // the name is shown, 1 once the fret board is shown instead.
    for (int i = 0; i < 3; ++i) chord->m_arrCtrlPoint[static_cast<std::size_t>(i)]->SetRect(0, 0, 10, 10);
    EXPECT_EQ(chord->GetCtrlPoint(POINT{5, 5}, POINT{}, 0, 1), 1);
    EXPECT_EQ(chord->m_nCtrlIndex, 0);
    chord->m_bShowName = 0;
    EXPECT_EQ(chord->GetCtrlPoint(POINT{5, 5}, POINT{}, 0, 1), 0) << "no fret board, no rhythm";
    chord->m_bShowFret = 1;
    EXPECT_EQ(chord->GetCtrlPoint(POINT{5, 5}, POINT{}, 0, 1), 1);
    EXPECT_EQ(chord->m_nCtrlIndex, 1);
}

// A lyric's m_nY holds its verse number, not a position, so the height comes from the measure's
// line for that verse. The pointer (10, 60) becomes (10 - 10, 60 + 10 - 70) = (0, 0), the lyric's
// anchor, while (10, 0) becomes (0, -60) and misses.
TEST(NoteHits, LyricsAreTestedAgainstTheirVerseLine) {
    HitDoc d;
    CKvMsg* note = d.add(MsgKind::Note, 100, 10, 3);
    CKvMsg* lyric = newSymbol(*note, MsgKind::Text, 0, 1, 0);
    lyric->m_nY = 1;  // verse
    note->AddMsg(lyric, 1, 1);
    lyric->MakeMsgCtrlPoint();  // a square around the anchor
    const std::uint8_t lines[] = {0, 0x80, 70, 0};
    d.meas().SetHead(sizeof lines, lines);
    // The pointer is moved by the note's y minus the line's (10 - 70) and half a space left.
    EXPECT_EQ(lyric->GetCtrlPoint(POINT{kHitLineSpace / 2, 60}, POINT{}, 0, 1), 1);
    EXPECT_EQ(lyric->GetCtrlPoint(POINT{kHitLineSpace / 2, 0}, POINT{}, 0, 1), 0);
    lyric->m_nY = 5;  // no such line: only the half space
    EXPECT_EQ(lyric->GetCtrlPoint(POINT{kHitLineSpace / 2, 0}, POINT{}, 0, 1), 1);
}

// ---- walks ---------------------------------------------------------------------------------------------------

TEST(HitWalks, SubSymbolsBeamGroupsChordsAndTheMeasure) {
    HitDoc d;
    CKvMeas& m = d.meas();
    CKvMsg* solo = d.add(MsgKind::Note, 64, 0, 3);
    // A mark's x counts from its note, so it is found at 64 + 30. The beam member below differs:
    // its x of 160 counts from the measure and does not include the beam's 128.
    CKvMsg* mark = newSymbol(*solo, MsgKind::Mark, 0, 1, 30);
    mark->m_wStyle = 2;
    mark->m_nY = -40;
    solo->AddMsg(mark, 1, 1);
    mark->MakeMsgCtrlPoint();  // its glyph box (0, -10, 12, 0) at its anchor

    CKvMsg* beam = d.add(MsgKind::Beam, 128, 0, 4);
    beam->m_nVoice = 2;
    CKvMsg* member = newSymbol(*beam, MsgKind::Note, 4, 2, 160);
    member->m_nY = 20;
    beam->AddMsg(member, 1, 1);
    member->MakeMsgCtrlPoint();
    // Empty rectangles contain no point, so the beam has its three handles but cannot answer
    // through them.
    for (int i = 0; i < 3; ++i) beam->m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>(RECT{}));
    beam->m_nCtrlNum = 3;

    // The mark: found through its note, which answers with its direct child.
    EXPECT_EQ(m.GetCtrlPointedMsg(POINT{64 + 30 + 2, -40 - 2}, 0, 0, POINT{}), mark);
    EXPECT_EQ(m.GetCtrlPointedMsg(POINT{64 + 30 + 2, -40 - 2}, 0, 1, POINT{}), nullptr) << "notes only: heads";
    // The beam member's head: the member is answered and the group becomes the hit beam group.
    d.doc.m_pHitChord = solo;
    const POINT head{160 + 2, 20};
    EXPECT_EQ(m.GetCtrlPointedMsg(head, 0, 0, POINT{}), member);
    EXPECT_EQ(d.doc.m_pHitBeam, beam);
    EXPECT_EQ(d.doc.m_pHitChord, nullptr) << "cleared at the start";
    // The second argument is the voice wanted, with 0 for all. The member has voice 2, so asking
    // for voice 1 finds nothing.
    EXPECT_EQ(m.GetCtrlPointedMsg(head, 1, 0, POINT{}), nullptr) << "another voice";
    EXPECT_EQ(m.GetPointedNoteMsg(head, 2), member);
    EXPECT_EQ(m.GetNoteMsg(head, 0), member);
    EXPECT_EQ(m.GetPointedNoteMsg(POINT{0, 0}, 0), nullptr);
}

// The two heads overlap at the probes. At y = 1 the distances are 1 and 3, at y = 3 they are 3 and
// 1, and at y = 2 both are 2, where the note met later in the list replaces the earlier one.
TEST(HitWalks, NearestHeadWins) {
    HitDoc d;
    CKvMeas& m = d.meas();
    CKvMsg* a = d.add(MsgKind::Note, 100, 0, 3);
    CKvMsg* b = d.add(MsgKind::Note, 100, 4, 3);
    EXPECT_EQ(m.GetNoteMsg(POINT{100 + 6, 1}, 0), a);
    EXPECT_EQ(m.GetNoteMsg(POINT{100 + 6, 3}, 0), b);
    EXPECT_EQ(m.GetNoteMsg(POINT{100 + 6, 2}, 0), a) << "on equal distance the later note (the lower is listed first)";
    EXPECT_EQ(m.GetNoteMsg(POINT{100 + 6, 2}, 3), nullptr) << "another voice";
}

// A voice the view hides is not found by the pointer, unless it is the voice asked for: notes, chords and
// beam groups by their bit 0x80 << voice of the display word, rests by a clear bit voice - 1.
TEST(HitWalks, HiddenVoicesAreNotFound) {
    HitDoc d;
    CKvMeas& m = d.meas();
    CKvMsg* note = d.add(MsgKind::Note, 40, 0, 3);
    note->m_nVoice = 2;
    CKvMsg* rest = d.add(MsgKind::Rest, 160, 0, 3);
    rest->m_nVoice = 2;
    rest->MakeMsgCtrlPoint();
    CKvMsg* other = d.add(MsgKind::Note, 100, 0, 3);
    const POINT onNote{40 + 2, 0};
    const POINT onOther{100 + 2, 0};
    POINT onRest{};
    ASSERT_FALSE(rest->m_arrCtrlPoint.empty());
    {
        const CRect box = *rest->m_arrCtrlPoint[0];
        // The handle is relative to the rest's anchor, so its x of 160 is added; its y is 0.
        onRest = POINT{160 + box.CenterPoint().x, box.CenterPoint().y};
    }
    struct Case {
        std::uint16_t word;
        unsigned char voice;  // the voice asked for (0: all)
        bool noteFound, restFound, otherFound;
        const char* what;
    };
    // For voice 2 the hiding bit is 0x80 << 2 = 0x200, and its rests need bit 0x02, which 0xFD
    // lacks. In the last case the voice 1 note is missed because another voice was asked for.
    const Case cases[] = {
        {0x00FF, 0, true, true, true, "every voice and every rest shown"},
        {0x01FF, 0, true, true, false, "voice 1 hidden"},
        {0x02FF, 0, false, true, true, "voice 2's notes hidden, its rests shown"},
        {0x00FD, 0, true, false, true, "voice 2's rests hidden"},
        {0x02FD, 2, true, true, false, "voice 2 asked for: found though hidden"},
    };
    for (const Case& c : cases) {
        d.doc.m_CtrlTool.word255_ = c.word;
        // Comparing the answer with the expected symbol lets a false flag accept either nothing or
        // a different symbol.
        EXPECT_EQ(m.GetCtrlPointedMsg(onNote, c.voice, 0, POINT{}) == note, c.noteFound) << c.what;
        EXPECT_EQ(m.GetCtrlPointedMsg(onRest, c.voice, 0, POINT{}) == rest, c.restFound) << c.what;
        EXPECT_EQ(m.GetCtrlPointedMsg(onOther, c.voice, 0, POINT{}) == other, c.otherFound) << c.what;
        EXPECT_EQ(m.GetNoteMsg(onNote, c.voice) == note, c.noteFound) << c.what;
    }
}

// Page symbols are probed in page coordinates: the line starts at (300, 400) and its end handle,
// index 1, lies 50 further right. The outline point stays far away, so (320, 401) between the two
// handles finds nothing even in the right voice.
TEST(HitWalks, PageSymbols) {
    HitDoc d;
    CKvPage& page = *d.doc.GetPage(0);
    auto line = std::make_unique<CKvMsg>();
    line->m_nKind = MsgKind::Line;
    line->m_nX = 300;
    line->m_nY = 400;
    line->m_nX2 = 50;
    line->m_pPage = &page;
    line->m_nVoice = 2;
    line->MakeMsgCtrlPoint();
    // Kept before release() hands the line over to the page, because the unique_ptr is empty
    // afterwards.
    CKvMsg* raw = line.get();
    page.AddMsg(line.release());
    const POINT away{-1000, -1000};
    EXPECT_EQ(page.GetCtrlPointedMsg(POINT{350, 401}, 0, away), raw);
    EXPECT_EQ(raw->m_nCtrlIndex, 1);
    EXPECT_EQ(page.GetCtrlPointedMsg(POINT{350, 401}, 1, away), nullptr);
    EXPECT_EQ(page.GetCtrlPointedMsg(POINT{320, 401}, 2, away), nullptr);
}

}  // namespace
