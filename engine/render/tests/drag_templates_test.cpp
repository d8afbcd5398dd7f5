// Drag templates on a real document: the commit as one undo step (new, move, Alt copy), the mended
// failure paths, and the outline ghosts on the recording device.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/picture_msg.h"
#include "engine/model/kv_ctrl_point.h"
#include "engine/render/drag_objects.h"
#include "engine/render/drag_picture.h"
#include "engine/render/drag_seams.h"
#include "engine/render/drag_shapes.h"
#include "engine/render/tests/render_fixture.h"
#include "platform/core/byte_stream.h"
#include "platform/image/image_kit.h"

namespace {

using quorbel::kVirtualKeyAlt;
using quorbel::kVirtualKeyShift;

class DragFixture : public render_test::RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        quorbel::renderServices().keyDown = [this](int key) {
            return (key == kVirtualKeyAlt && alt_) || (key == kVirtualKeyShift && shift_);
        };
        quorbel::renderServices().messageBeep = [this](unsigned) { ++beeps_; };
        makeScore(1, 4, 3, 4);
        doc_->m_bUndoOn = 1;
        doc_->ResetBackup();
    }

    std::vector<std::uint8_t> saved() {
        platform::ByteWriter out;
        EXPECT_EQ(doc_->Save(out), 1);
        return out.take();
    }
    CKvMeas& meas(int i) { return *doc_->mainSystem()->GetMeas(0, i); }
    std::vector<CKvMsg*> symbolsOfKind(std::uint8_t kind) {
        std::vector<CKvMsg*> found;
        for (int i = 0; i < 4; ++i)
            for (short j = 0; j < meas(i).GetMsgNum(); ++j)
                if (CKvMsg* m = meas(i).GetMsg(j); m && m->m_nKind == kind) found.push_back(m);
        return found;
    }
    // A point inside measure i of the first block, in view coordinates (single-page view: page coordinates).
    CPoint inMeas(int i, int dx = 10, int dy = -8) {
        POINT origin{};
        EXPECT_TRUE(quorbel::dragMeasOrigin(*doc_->GetPage(0), meas(i), origin));
        return CPoint(origin.x + dx, origin.y + dy);
    }
    // A whole gesture: press at from, one drag step per point, release at the last.
    short gesture(CTempMsg& t, CKvMsg* source, int handle, CPoint from, const std::vector<CPoint>& steps) {
        auto dc = recorder();
        EXPECT_EQ(t.BeginDrag(from, doc_.get(), 100, source, handle), 1);
        for (const CPoint& p : steps) t.Drag(dc.get(), p);
        return t.EndDrag(steps.empty() ? from : steps.back());
    }

    bool alt_ = false;
    bool shift_ = false;
    int beeps_ = 0;
};

TEST_F(DragFixture, NewShapesCommitOneUndoStepEach) {
    CTempRectMsg rect;
    CTempRoundRectMsg round;
    CTempEllipseMsg ellipse;
    CTempLineMsg line;
    struct Case {
        CTempMsg* templ;
        std::uint8_t kind;
    };
    for (const Case& c : {Case{&rect, MsgKind::Rectangle}, Case{&round, MsgKind::RoundRect},
                          Case{&ellipse, MsgKind::Ellipse}, Case{&line, MsgKind::Line}}) {
        const auto before = saved();
        const CPoint from = inMeas(1);
        ASSERT_EQ(gesture(*c.templ, nullptr, 0, from, {CPoint(from.x + 20, from.y + 6), CPoint(from.x + 30, from.y + 12)}), 1);
        const auto made = symbolsOfKind(c.kind);
        ASSERT_EQ(made.size(), 1u) << int(c.kind);
        EXPECT_EQ(made[0]->m_pParent, &meas(1));
        EXPECT_EQ(made[0]->m_nX2, 30);
        EXPECT_EQ(made[0]->m_nY2, 12);
        EXPECT_EQ(made[0]->m_wSize, 16);
        EXPECT_EQ(made[0]->m_dwReserved, 1u) << "line width of the options";
        // The shape comes back where it was drawn.
        const POINT shown = quorbel::dragViewPosition(*doc_, doc_->GetPage(0), *made[0], true);
        EXPECT_NEAR(shown.x, from.x, 1);
        EXPECT_EQ(shown.y, from.y);
        doc_->MultiUndoStart();
        EXPECT_EQ(saved(), before) << int(c.kind);
        EXPECT_TRUE(symbolsOfKind(c.kind).empty());
    }
}

TEST_F(DragFixture, MoveDeletesTheSourceAndAltCopyKeepsIt) {
    CTempRectMsg create;
    const CPoint from = inMeas(0);
    ASSERT_EQ(gesture(create, nullptr, 0, from, {CPoint(from.x + 40, from.y + 10)}), 1);
    doc_->ResetBackup();
    for (bool copy : {false, true}) {
        alt_ = copy;
        const auto before = saved();
        CKvMsg* source = symbolsOfKind(MsgKind::Rectangle).front();
        const POINT at = quorbel::dragViewPosition(*doc_, doc_->GetPage(0), *source, true);
        const POINT target = inMeas(2, 10, -8);
        CTempRectMsg move;
        const CPoint grab(at.x + 5, at.y + 5);
        ASSERT_EQ(gesture(move, source, 4, grab, {CPoint(grab.x + 3, grab.y), CPoint(target.x + 5, target.y + 5)}), 1);
        const auto rects = symbolsOfKind(MsgKind::Rectangle);
        ASSERT_EQ(rects.size(), copy ? 2u : 1u);
        EXPECT_EQ(rects.back()->m_pParent, &meas(2));
        EXPECT_EQ(rects.back()->m_nX2, 40);
        if (copy) {
            EXPECT_EQ(rects.front()->m_pParent, &meas(0));
        }
        EXPECT_EQ(move.m_pOrgMsg, nullptr);
        doc_->MultiUndoStart();
        EXPECT_EQ(saved(), before) << (copy ? "copy" : "move");
    }
}

TEST_F(DragFixture, ResizeByEachRectangleHandleKeepsTheOppositeCorner) {
    CTempRectMsg create;
    const CPoint from = inMeas(1);
    ASSERT_EQ(gesture(create, nullptr, 0, from, {CPoint(from.x + 40, from.y + 20)}), 1);
    struct Case {
        int handle;
        CPoint grab;     // relative to the top-left corner
        CPoint fixed;    // the corner that stays, relative to the top-left corner
    };
    // Dragging a corner 10 units outwards both ways grows the box to 50 x 30.
    for (const Case& c : {Case{0, {0, 0}, {40, 20}}, Case{1, {0, 20}, {40, 0}}, Case{2, {40, 20}, {0, 0}},
                          Case{3, {40, 0}, {0, 20}}}) {
        doc_->ResetBackup();
        CKvMsg* source = symbolsOfKind(MsgKind::Rectangle).front();
        const POINT at = quorbel::dragViewPosition(*doc_, doc_->GetPage(0), *source, true);
        CTempRectMsg move;
        const CPoint grab(at.x + c.grab.x, at.y + c.grab.y);
        const int out = 10;
        const CPoint to(grab.x + (c.grab.x == 0 ? -out : out), grab.y + (c.grab.y == 0 ? -out : out));
        ASSERT_EQ(gesture(move, source, c.handle, grab, {to}), 1) << c.handle;
        CKvMsg* after = symbolsOfKind(MsgKind::Rectangle).front();
        EXPECT_EQ(after->m_nX2, 50) << c.handle;
        EXPECT_EQ(after->m_nY2, 30) << c.handle;
        const POINT moved = quorbel::dragViewPosition(*doc_, doc_->GetPage(0), *after, true);
        const CPoint fixedBefore(at.x + c.fixed.x, at.y + c.fixed.y);
        const CPoint fixedAfter(moved.x + (c.fixed.x == 0 ? 0 : 50), moved.y + (c.fixed.y == 0 ? 0 : 30));
        EXPECT_NEAR(fixedAfter.x, fixedBefore.x, 1) << c.handle;
        EXPECT_EQ(fixedAfter.y, fixedBefore.y) << c.handle;
        doc_->MultiUndoStart();
    }
}

// Mended: a gesture that makes no symbol commits nothing (the base MakeMsg used to add a symbol of kind 0).
TEST_F(DragFixture, GestureThatMakesNothingCommitsNothing) {
    struct Bare : CKvMsg, CTempMsg {};
    Bare bare;
    const auto before = saved();
    const int pageSymbols = doc_->GetPage(0)->GetMsgNum();
    EXPECT_EQ(gesture(bare, nullptr, 0, inMeas(0), {inMeas(1)}), -1);
    EXPECT_EQ(doc_->GetPage(0)->GetMsgNum(), pageSymbols);
    EXPECT_EQ(saved(), before);
    EXPECT_EQ(CTempMsg().BeginDrag(CPoint(1, 1), nullptr, 100, nullptr, 0), -1) << "no document";
}

// The Shift lock: 20 degrees horizontal, 40 degrees diagonal, 70 degrees vertical, in every quadrant.
TEST(DragLock, ShiftSnapsByAngle) {
    const POINT fixed{100, 100};
    struct Case {
        double degrees;
        int expectDx;  // the snapped point relative to fixed, for a mouse at 60 units of x (up-right)
        int expectDy;
    };
    for (const Case& c : {Case{20, 60, 0}, Case{40, 60, -60}, Case{70, 0, -165}}) {
        const int dy = static_cast<int>(std::lround(60 * std::tan(c.degrees * 3.14159265358979 / 180)));
        for (int sx : {1, -1})
            for (int sy : {1, -1}) {
                const POINT mouse{fixed.x + sx * 60, fixed.y - sy * dy};
                const POINT got = quorbel::dragLockDirection(fixed, mouse);
                const int wantDx = c.expectDx == 0 ? 0 : sx * 60;
                const int wantDy = c.expectDx == 0 ? -sy * dy : (c.expectDy == 0 ? 0 : -sy * 60);
                EXPECT_EQ(got.x - fixed.x, wantDx) << c.degrees << " " << sx << sy;
                EXPECT_EQ(got.y - fixed.y, wantDy) << c.degrees << " " << sx << sy;
            }
    }
    EXPECT_EQ(quorbel::dragLockDirection(fixed, POINT{100, 30}).y, 30) << "vertical already";
}

TEST_F(DragFixture, ShiftLockAppliesToTheMovingEndOfALine) {
    shift_ = true;
    CTempLineMsg line;
    const CPoint from = inMeas(1);
    ASSERT_EQ(gesture(line, nullptr, 0, from, {CPoint(from.x + 60, from.y + 20)}), 1);
    CKvMsg* made = symbolsOfKind(MsgKind::Line).front();
    EXPECT_EQ(made->m_nX2, 60);
    EXPECT_EQ(made->m_nY2, 0);
}

// Outline ghosts on the recording device: not-XOR mix put back afterwards, the pen rule, and no ghost for
// closed shapes under twice the pen width.
TEST_F(DragFixture, OutlineGhostPensAndMix) {
    struct Case {
        int points;
        int width;      // expected pen, device pixels
        int style;
        int side;       // of a square box
        bool drawn;
    };
    const std::vector<Case> cases = {
        {0, 1, PS_DOT, 1, true},    {0, 1, PS_DOT, 40, true},   {1, 1, PS_SOLID, 2, true},
        {1, 1, PS_SOLID, 1, false}, {3, 4, PS_SOLID, 8, true},  {3, 4, PS_SOLID, 7, false},
    };
    for (const Case& c : cases) {
        auto dc = recorder();
        const int rop = dc->GetROP2();
        CTempRectMsg rect;
        rect.m_dwReserved = static_cast<std::uint32_t>(c.points);
        rect.m_ptOrg = CPoint(100, 100);
        rect.m_ptEnd = CPoint(100 + c.side, 100 + c.side);
        rect.DrawDraging(dc.get());
        EXPECT_EQ(dc->GetROP2(), rop);
        const auto shapes = std::count_if(log_->begin(), log_->end(),
                                          [](const auto& r) { return r.kind == platform::gdi::RecordedCall::Kind::Shape; });
        ASSERT_EQ(shapes, c.drawn ? 1 : 0) << c.points << " pt, side " << c.side;
        if (!c.drawn) continue;
        const auto& paint = log_->back().paint;
        EXPECT_EQ(paint.rop2, R2_NOTXORPEN);
        EXPECT_EQ(paint.pen.width, c.width) << c.points;
        EXPECT_EQ(paint.pen.style, c.style) << c.points;
    }
}

TEST_F(DragFixture, DeleteSeamRemovesTheSymbolFromItsParent) {
    CKvMsg* text = render_test::addSymbol(meas(0), MsgKind::Line, 1, 10, -4);
    const short count = meas(0).GetMsgNum();
    EXPECT_EQ(quorbel::seams::docDeleteMsg(*doc_, text, 1), 1);
    EXPECT_EQ(meas(0).GetMsgNum(), count - 1);
    EXPECT_EQ(quorbel::seams::docDeleteMsg(*doc_, nullptr, 1), 0);
}

// Each further shape: a new one is made of its kind in the measure under its first point, and one undo
// step takes it back.
TEST_F(DragFixture, FurtherShapesCommitOneUndoStepEach) {
    CTempDeCreMsg hairpin;
    CTempInversNMsg bracket;
    CTempTrillsMsg trill;
    CTempRollChordMsg roll;
    CTempPageSlurMsg slur;
    struct Case {
        CTempMsg* templ;
        std::uint8_t kind;
    };
    for (const Case& c : {Case{&hairpin, MsgKind::Hairpin}, Case{&bracket, MsgKind::ShapeN},
                          Case{&trill, MsgKind::TrillLine}, Case{&roll, MsgKind::RolledChord},
                          Case{&slur, MsgKind::FreeSlur}}) {
        const auto before = saved();
        const CPoint from = inMeas(1);
        ASSERT_EQ(gesture(*c.templ, nullptr, 0, from, {CPoint(from.x + 20, from.y + 6), CPoint(from.x + 30, from.y + 12)}), 1)
            << int(c.kind);
        const auto made = symbolsOfKind(c.kind);
        ASSERT_EQ(made.size(), 1u) << int(c.kind);
        EXPECT_EQ(made[0]->m_pParent, &meas(1));
        doc_->MultiUndoStart();
        EXPECT_EQ(saved(), before) << int(c.kind);
    }
}

TEST_F(DragFixture, HairpinStoresItsOpenEndsAndRefusesNoWidth) {
    CTempDeCreMsg crescendo;
    const CPoint apex = inMeas(1);
    ASSERT_EQ(gesture(crescendo, nullptr, 0, apex, {CPoint(apex.x + 40, apex.y - 6)}), 1);
    CKvMsg* made = symbolsOfKind(MsgKind::Hairpin).front();
    EXPECT_EQ(static_cast<std::int16_t>(made->m_wValue), 40) << "open ends right of the apex";
    EXPECT_EQ(static_cast<std::int32_t>(made->m_dwLinkID), -6) << "upper open end";
    EXPECT_EQ(made->m_nY2, 6) << "lower open end mirrors it";
    EXPECT_EQ(made->m_wType, 1);

    const auto before = saved();
    CTempDeCreMsg flat;
    EXPECT_EQ(gesture(flat, nullptr, 0, apex, {CPoint(apex.x, apex.y + 10)}), -1);
    EXPECT_EQ(saved(), before);
}

TEST(DragPageSlur, EndsArePushedApartByOneUnit) {
    struct Case {
        POINT start, end, top;
        POINT wantStart, wantEnd;
    };
    const std::vector<Case> cases = {
        {{100, 50}, {100, 60}, {100, 40}, {100, 50}, {101, 60}},   // three equal x
        {{100, 50}, {100, 60}, {90, 40}, {100, 50}, {101, 60}},    // start and end share x, top left
        {{100, 50}, {100, 60}, {120, 40}, {100, 50}, {99, 60}},    // top right: end goes left
        {{200, 50}, {100, 60}, {150, 40}, {100, 60}, {200, 50}},   // swapped into order
        {{100, 50}, {150, 60}, {150, 40}, {100, 50}, {151, 60}},   // top above the end
    };
    for (const Case& c : cases) {
        POINT start = c.start;
        POINT end = c.end;
        quorbel::dragPageSlurEnds(start, end, c.top);
        EXPECT_EQ(start.x, c.wantStart.x);
        EXPECT_EQ(start.y, c.wantStart.y);
        EXPECT_EQ(end.x, c.wantEnd.x);
        EXPECT_EQ(end.y, c.wantEnd.y);
    }
}

TEST_F(DragFixture, RollChordClickSpansTheChord) {
    auto* chord = render_test::addSymbol(meas(1), MsgKind::Chord, 1, 64, 0);
    for (short y : {-4, -12, 0}) render_test::addSymbol(*chord, MsgKind::Note, 1, 64, y);
    CKvMsg* clicked = chord->GetMsg(1);
    ASSERT_NE(clicked, nullptr);
    POINT origin{};
    ASSERT_TRUE(quorbel::dragMeasOrigin(*doc_->GetPage(0), meas(1), origin));
    const CPoint at(origin.x + meas(1).MeasXToAbsX(clicked->m_nX, MsgKind::Note), origin.y + clicked->m_nY);
    const int s = doc_->m_nLineSpace;
    for (std::uint16_t sub : {0, 1}) {
        CTempRollChordMsg roll;
        roll.m_wStyle = sub;
        ASSERT_EQ(gesture(roll, nullptr, 0, at, {at}), 1) << sub;
        CKvMsg* made = symbolsOfKind(MsgKind::RolledChord).back();
        EXPECT_EQ(made->m_nY, -12 - s / 2) << "half a space above the top note";
        EXPECT_EQ(made->m_nY + made->m_nY2, 0 + s) << "a space below the bottom note";
        EXPECT_NEAR(meas(1).MeasXToAbsX(made->m_nX, 0), at.x - origin.x - 3 * s / 2, 1) << "1.5 spaces left";
        EXPECT_EQ(made->m_wStyle, sub);
    }
    // A click that finds no note makes nothing with sub-kind 1 (and nothing ever with 2 and 3).
    for (std::uint16_t sub : {1, 2, 3}) {
        const auto before = saved();
        CTempRollChordMsg roll;
        roll.m_wStyle = sub;
        const CPoint empty = inMeas(3, 10, -30);
        EXPECT_EQ(gesture(roll, nullptr, 0, empty, {empty}), -1) << sub;
        EXPECT_EQ(saved(), before);
    }
}

TEST_F(DragFixture, BracketPeakStaysInsideItsEnds) {
    const int h = doc_->m_nLineSpace;
    const CPoint left = inMeas(1);
    CTempInversMMsg bracket;
    ASSERT_EQ(bracket.BeginDrag(left, doc_.get(), 100, nullptr, 0), 1);
    auto dc = recorder();
    bracket.Drag(dc.get(), CPoint(left.x + 60, left.y + 3));
    EXPECT_EQ(bracket.m_ptEnd.x, left.x + 30) << "a new bracket's peak at the middle";
    EXPECT_EQ(bracket.m_ptOrg.y, left.y + 3) << "one y for all points";
    ASSERT_EQ(bracket.EndDrag(CPoint(left.x + 60, left.y + 3)), 1);
    CKvMsg* made = symbolsOfKind(MsgKind::ShapeInvertedM).front();
    EXPECT_EQ(made->m_nX2, 30);
    EXPECT_EQ(made->m_nY2, 60);
    // Dragging the peak beyond an end stops it h inside.
    for (const int to : {left.x - 50, left.x + 200}) {
        CTempInversMMsg move;
        ASSERT_EQ(move.BeginDrag(CPoint(left.x + 30, left.y + 3), doc_.get(), 100, made, 2), 1);
        move.Drag(dc.get(), CPoint(to, left.y + 3));
        EXPECT_EQ(move.m_ptEnd.x, to < left.x ? move.m_ptOrg.x + h : move.m_ptHit.x - h) << to;
        EXPECT_EQ(move.m_ptHit.x - move.m_ptOrg.x, 60);
    }
}

TEST_F(DragFixture, CurvedLineStylesMakeBentOrOctaveLines) {
    struct Case {
        std::uint16_t style;
        std::uint8_t kind;
        std::uint16_t variant;
        std::uint16_t subKind;
        int lowered;  // of the start, in staff spaces / 2
    };
    for (const Case& c : {Case{0, MsgKind::CurvedLine, 0, 0, 0}, Case{1, MsgKind::OctaveLine, 0, 1, 1},
                          Case{2, MsgKind::OctaveLine, 0, 2, 1}, Case{3, MsgKind::OctaveLine, 1, 1, 0},
                          Case{4, MsgKind::OctaveLine, 1, 2, 0}}) {
        CTempCurvedLineMsg line;
        line.m_wStyle = c.style;
        const CPoint from = inMeas(2, 10, -30);
        ASSERT_EQ(gesture(line, nullptr, 0, from, {CPoint(from.x + 50, from.y + 8)}), 1) << c.style;
        CKvMsg* made = symbolsOfKind(c.kind).back();
        EXPECT_EQ(made->m_wStyle, c.variant) << c.style;
        EXPECT_EQ(made->m_wType, c.subKind) << c.style;
        EXPECT_EQ(made->m_nY, -30 + c.lowered * doc_->m_nLineSpace / 2) << c.style;
        EXPECT_EQ(made->m_nY2, 8 - c.lowered * doc_->m_nLineSpace / 2) << c.style;
        doc_->MultiUndoStart();
    }
    CTempCurvedLineMsg other;
    other.m_wStyle = 7;
    EXPECT_EQ(gesture(other, nullptr, 0, inMeas(2), {inMeas(3)}), -1) << "a style without a kind makes nothing";
}

// ---- symbols that draw themselves -------------------------------------------------------------------------

TEST_F(DragFixture, DynamicIsPlacedAndMovedWithItsGrabOffset) {
    const auto before = saved();
    CTempDynamicMsg forte;
    forte.m_wType = 5;
    const CPoint at = inMeas(1, 12, 20);
    ASSERT_EQ(gesture(forte, nullptr, 0, at, {at}), 1);
    CKvMsg* made = symbolsOfKind(MsgKind::Dynamic).front();
    EXPECT_EQ(made->m_wType, 5);
    EXPECT_EQ(made->m_pParent, &meas(1));
    EXPECT_EQ(made->m_nY, 20);
    const POINT shown = quorbel::dragViewPosition(*doc_, doc_->GetPage(0), *made, true);
    EXPECT_NEAR(shown.x, at.x, 1);
    doc_->ResetBackup();

    CTempDynamicMsg move;
    move.m_wType = made->m_wType;
    const CPoint grab(shown.x + 3, shown.y - 2);
    const CPoint target = inMeas(2, 15, 24);
    ASSERT_EQ(gesture(move, made, 0, grab, {CPoint(target.x + 3, target.y - 2)}), 1);
    const auto marks = symbolsOfKind(MsgKind::Dynamic);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0]->m_pParent, &meas(2));
    EXPECT_EQ(marks[0]->m_nY, 24);
    doc_->MultiUndoStart();
    doc_->MultiUndoStart();
    EXPECT_EQ(saved(), before);
}

TEST_F(DragFixture, LyricMovesSidewaysAndStopsAtThePageEdge) {
    CKvMsg* note = render_test::addSymbol(meas(0), MsgKind::Note, 1, 16, 0);
    CKvMsg* lyric = render_test::addSymbol(*note, MsgKind::Text, 1, -4, 30);
    lyric->m_arrCtrlPoint.clear();
    lyric->m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>(RECT{-20, -5, 20, 5}));
    doc_->ResetBackup();
    const auto before = saved();

    CTempLyricMsg bare;
    static_cast<CKvMsg&>(bare) = *lyric;
    bare.m_arrCtrlPoint.clear();
    EXPECT_EQ(bare.BeginDrag(CPoint(0, 0), doc_.get(), 100, lyric, 0), -1) << "no control rectangle";

    CTempLyricMsg t;
    static_cast<CKvMsg&>(t) = *lyric;
    ASSERT_EQ(t.m_arrCtrlPoint.size(), 1u);
    alt_ = true;
    ASSERT_EQ(t.BeginDrag(CPoint(100, 100), doc_.get(), 100, lyric, 0), 1);
    EXPECT_EQ(t.m_nCopyState, quorbel::kDragMove) << "Alt never copies a lyric";
    t.UpdateDragingParameter(CPoint(110, 160));
    EXPECT_EQ(t.m_nX, 6) << "sideways by 10";
    EXPECT_EQ(t.m_ptOrg.y, 30) << "never vertically";
    t.UpdateDragingParameter(CPoint(-5000, 100));
    POINT origin{};
    ASSERT_TRUE(quorbel::dragMeasOrigin(*doc_->GetPage(0), meas(0), origin));
    EXPECT_EQ(origin.x + meas(0).MeasXToAbsX(16, MsgKind::Note) + t.m_nX - 20, 0) << "left edge on the page edge";
    const std::int16_t stopped = t.m_nX;
    t.UpdateDragingParameter(CPoint(-6000, 100));
    EXPECT_EQ(t.m_nX, stopped);
    ASSERT_EQ(t.EndDrag(CPoint(-6000, 100)), 1);
    const auto lyrics = [&] {
        CKvMsg* n = meas(0).GetMsg(0);
        return n ? n->GetMsg(0) : nullptr;
    };
    ASSERT_NE(lyrics(), nullptr);
    EXPECT_EQ(lyrics()->m_nX, stopped);
    EXPECT_EQ(lyrics()->m_nY, 30);
    doc_->MultiUndoStart();
    EXPECT_EQ(saved(), before);
}

TEST(DragText, HeadRecordIsTheTaggedFieldsWithUtf16Text) {
    const std::vector<std::uint8_t> expected = {1, 0xFE, 0xFF, 2, 3, 0, 3, 1, 4, 12, 0, 5, 0, 0, 0, 0, 7, 0, 0, 0, 0,
                                                9, 0, 0, 6, 14, 0, 'A', 0, 0xE9, 0, 0x8C, 0x97,
                                                0, 0, 0, 0, 0, 0, 1, 0};  // run trailer: UTF-16 characters
    EXPECT_EQ(quorbel::makeTextHeadRecord("A\u00e9\u978c", 3, 12, 1), expected);
    const auto empty = quorbel::makeTextHeadRecord(nullptr, 0, 10, 0);
    ASSERT_EQ(empty.size(), 35u);
    EXPECT_EQ(empty[25], 8);
}

TEST_F(DragFixture, TextRecordIsReadBackByTheTextDrawing) {
    CTempTextMsg t;
    t.Initialize("A\u00e9", 0, 12, 0);
    EXPECT_EQ(t.m_nKind, MsgKind::MultiLineText);
    CKvTextMsg text;
    text = static_cast<const CKvMsg&>(t);
    auto dc = recorder();
    CRect box(100, 100, 300, 160);
    const CSize extent = text.DrawMsg(dc.get(), &box, &doc_->m_CtrlTool, &doc_->m_FontDatas, 100, 1, 0, 0);
    EXPECT_GT(extent.cx, 0);
    const auto run = std::find_if(log_->begin(), log_->end(),
                                  [](const auto& r) { return r.kind == platform::gdi::RecordedCall::Kind::Text; });
    ASSERT_NE(run, log_->end());
    EXPECT_EQ(run->text.text, u"A\u00e9");
}

// The box is kept on the paper: far edge first, near edge winning (margins 20, printable 1000 x 1500).
TEST_F(DragFixture, TextBoxIsKeptOnThePaper) {
    struct Case {
        CPoint at;
        int width;
        CPoint expected;
    };
    const std::vector<Case> cases = {
        {{300, 200}, 100, {300, 200}},   {{-500, 200}, 100, {-20, 200}},  {{2000, 200}, 100, {920, 200}},
        {{300, -300}, 100, {300, -20}},  {{300, 5000}, 100, {300, 1480}}, {{0, 200}, 1200, {-20, 200}},
    };
    for (const Case& c : cases) {
        const auto before = saved();
        const int pageSymbols = doc_->GetPage(0)->GetMsgNum();
        CTempTextMsg t;
        t.Initialize("Ab", 0, 12, 0);
        t.m_nX2 = static_cast<std::int16_t>(c.width);
        t.m_nY2 = 40;
        ASSERT_EQ(gesture(t, nullptr, 0, c.at, {c.at}), 1);
        ASSERT_EQ(doc_->GetPage(0)->GetMsgNum(), pageSymbols + 1);
        const CKvMsg* made = doc_->GetPage(0)->GetMsg(static_cast<short>(pageSymbols));
        EXPECT_EQ(made->m_nKind, MsgKind::MultiLineText);
        EXPECT_EQ(CPoint(made->m_nX, made->m_nY), c.expected) << c.at.x << "," << c.at.y;
        EXPECT_EQ(made->m_nX2, c.width);
        EXPECT_EQ(made->headSize(), t.headSize());
        doc_->MultiUndoStart();
        EXPECT_EQ(saved(), before);
    }
}

TEST_F(DragFixture, BitmapSymbolTravelsWithItsPicture) {
    const auto before = saved();
    CTempBitmapMsg stamp;
    BITMAP bm{};
    bm.bmWidth = 16;
    bm.bmHeight = 8;
    stamp.InitializeBMP(bm);
    stamp.m_nX2 = 32;
    stamp.m_nY2 = 16;
    const CPoint at = inMeas(1, 8, -20);
    ASSERT_EQ(gesture(stamp, nullptr, 0, at, {at}), 1);
    auto* made = dynamic_cast<CBitmapMsg*>(symbolsOfKind(MsgKind::Bitmap).front());
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->bitmap());
    EXPECT_EQ(made->bitmap()->width(), 16);
    EXPECT_EQ(made->m_nX2, 32);
    EXPECT_EQ(made->m_nY, -20);
    doc_->ResetBackup();

    alt_ = true;
    CTempBitmapMsg copy;
    copy.InitializeBMP(bm);
    copy.m_nX2 = 32;
    copy.m_nY2 = 16;
    const POINT shown = quorbel::dragViewPosition(*doc_, doc_->GetPage(0), *made, false);
    const CPoint target = inMeas(2, 8, -20);
    ASSERT_EQ(gesture(copy, made, 0, CPoint(shown.x + 2, shown.y + 2), {CPoint(target.x + 2, target.y + 2)}), 1);
    const auto bitmaps = symbolsOfKind(MsgKind::Bitmap);
    ASSERT_EQ(bitmaps.size(), 2u);
    auto* copied = dynamic_cast<CBitmapMsg*>(bitmaps.back());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->m_pParent, &meas(2));
    ASSERT_TRUE(copied->bitmap());
    EXPECT_EQ(copied->bitmap()->height(), 8);
    doc_->MultiUndoStart();
    doc_->MultiUndoStart();
    EXPECT_EQ(saved(), before);
}

// ---- pictures ----------------------------------------------------------------------------------------------

CKvImageMsg* newPicture(int x, int y, int width, int height) {
    auto* picture = new CKvImageMsg;
    platform::image::Image image = platform::image::makeImage(width, height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 977u);
    picture->setImage(std::move(image), platform::image::ImageType::Png);
    picture->x_ = x;
    picture->y_ = y;
    picture->width_ = width;
    picture->height_ = height;
    picture->value60_ = 7;
    return picture;
}

class PictureDrag : public DragFixture {
protected:
    void SetUp() override {
        DragFixture::SetUp();
        doc_->GetPage(0)->AddImageMsg(newPicture(100, 200, 80, 40), 0);
        doc_->ResetBackup();
    }
    CKvImageMsg& picture(int page = 0) { return *doc_->GetPage(static_cast<short>(page))->GetImageMsg(0, 0); }
    short drag(CTempImageMsg& t, int handle, CPoint from, CPoint to) {
        if (t.BeginDrag(from, doc_.get(), 100, &picture(), handle) != 1) return -2;
        t.Drag(nullptr, CPoint((from.x + to.x) / 2, (from.y + to.y) / 2));
        t.Drag(nullptr, to);
        return t.EndDrag(to);
    }
};

TEST_F(PictureDrag, HandlesMoveAndResize) {
    struct Case {
        int handle;
        CPoint step;
        CRect expected;  // x, y, x + width, y + height
    };
    const std::vector<Case> cases = {
        {quorbel::kPictureMove, {30, -20}, {130, 180, 210, 220}},
        {quorbel::kPictureResize, {40, 40}, {100, 200, 220, 280}},       // free: 120 x 80
        {quorbel::kPictureResizeKeepRatio, {40, 40}, {100, 200, 240, 270}},  // 2:1 kept: 140 x 70
        {quorbel::kPictureResizeKeepRatio, {-40, 0}, {100, 200, 160, 230}},
        {999, {40, 40}, {100, 200, 180, 240}},                           // unknown handle: nothing
    };
    for (const Case& c : cases) {
        const auto before = saved();
        CTempImageMsg t;
        const CPoint grab(180, 240);
        ASSERT_EQ(drag(t, c.handle, grab, CPoint(grab.x + c.step.x, grab.y + c.step.y)), 1) << c.handle;
        const CKvImageMsg& p = picture();
        EXPECT_EQ(CRect(p.x_, p.y_, p.x_ + p.width_, p.y_ + p.height_), c.expected) << c.handle;
        EXPECT_EQ(p.frameShown_, 0u);
        if (c.handle == quorbel::kPictureResizeKeepRatio) {
            EXPECT_EQ(p.width_ * 40, p.height_ * 80) << "proportions kept";
        }
        doc_->MultiUndoStart();
        EXPECT_EQ(saved(), before);
    }
}

TEST_F(PictureDrag, PictureHalfOffThePageIsPushedBack) {
    const CRect page = doc_->GetPageScreenPos(doc_->GetPage(0));
    struct Case {
        CPoint to;
        CPoint expected;
    };
    for (const Case& c : {Case{{-500, -900}, {0, 0}},
                          Case{{180 + page.Width(), 240 + page.Height()}, {page.Width() - 80, page.Height() - 40}}}) {
        CTempImageMsg t;
        picture().x_ = 100;
        picture().y_ = 200;
        ASSERT_EQ(drag(t, quorbel::kPictureMove, CPoint(180, 240), c.to), 1);
        EXPECT_EQ(CPoint(picture().x_, picture().y_), c.expected);
    }
}

TEST_F(PictureDrag, AltDragCopiesAndUndoRemovesTheCopy) {
    alt_ = true;
    const auto before = saved();
    CTempImageMsg t;
    ASSERT_EQ(drag(t, quorbel::kPictureMove, CPoint(180, 240), CPoint(200, 250)), 1);
    ASSERT_EQ(doc_->GetPage(0)->GetImageMsgNum(0), 2);
    EXPECT_EQ(picture().x_, 100) << "the source stays";
    EXPECT_EQ(doc_->GetPage(0)->GetImageMsg(1, 0)->x_, 120);
    doc_->MultiUndoStart();
    EXPECT_EQ(saved(), before);
    EXPECT_EQ(CTempImageMsg().BeginDrag(CPoint(0, 0), nullptr, 100, nullptr, quorbel::kPictureMove), -1);
}

TEST_F(PictureDrag, DroppedOnAnotherPageInMultiPageViewLandsThere) {
    doc_ = std::make_unique<CKvDoc>();
    makeScore(1, 12, 1, 4);
    ASSERT_GE(doc_->GetPageNum(), 2);
    doc_->m_bUndoOn = 1;
    doc_->GetPage(0)->AddImageMsg(newPicture(100, 200, 80, 40), 0);
    doc_->ResetBackup();
    CKvCtrlTool::m_fIsMultiPage = 1;
    const auto before = saved();
    const CRect second = doc_->GetPageScreenPos(doc_->GetPage(1));
    CTempImageMsg t;
    doc_->m_nCurPage = 0;
    ASSERT_EQ(drag(t, quorbel::kPictureMove, CPoint(180, 240), CPoint(second.left + 180, 240)), 1);
    EXPECT_EQ(doc_->GetPage(0)->GetImageMsgNum(0), 0);
    ASSERT_EQ(doc_->GetPage(1)->GetImageMsgNum(0), 1);
    EXPECT_EQ(picture(1).x_, 100);
    doc_->MultiUndoStart();
    EXPECT_EQ(saved(), before);
    EXPECT_EQ(doc_->GetPage(0)->GetImageMsgNum(0), 1);
    EXPECT_EQ(doc_->GetPage(1)->GetImageMsgNum(0), 0);
}

}  // namespace
