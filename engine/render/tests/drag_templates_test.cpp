// Drag templates on a real document: the commit as one undo step (new, move, Alt copy), the mended
// failure paths, and the outline ghosts on the recording device.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/editing/score_file_layout.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/picture_msg.h"
#include "engine/model/kv_ctrl_point.h"
#include "engine/harmony/custom_symbol.h"
#include "engine/model/glyph_tables.h"
#include "engine/render/drag_chord.h"
#include "engine/render/drag_objects.h"
#include "engine/render/drag_picture.h"
#include "engine/render/drag_previews.h"
#include "engine/render/drag_seams.h"
#include "engine/render/drag_shapes.h"
#include "engine/render/tests/render_fixture.h"
#include "platform/core/byte_stream.h"
#include "platform/image/image_kit.h"

namespace {

using quorbel::kVirtualKeyAlt;
using quorbel::kVirtualKeyShift;
using render_test::glyph;

// Shared ground for the drag tests. It answers the templates' key queries from two flags, builds a
// small score with undo switched on, and offers helpers that play a gesture and compare the
// document before and after as saved bytes. The later fixtures for pictures, previews and chords
// build on it and call its SetUp first.
class DragFixture : public render_test::RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        // The hook reads the flags when it is called, not when it is installed, so a test can set
        // alt_ or shift_ just before a gesture, or change them between two gestures, without
        // installing anything again.
        quorbel::renderServices().keyDown = [this](int key) {
            return (key == kVirtualKeyAlt && alt_) || (key == kVirtualKeyShift && shift_);
        };
        quorbel::renderServices().messageBeep = [this](unsigned) { ++beeps_; };
        // The tests address measures 0 to 3 of this score, and symbolsOfKind loops over exactly
        // four. A score with fewer measures would break both.
        makeScore(1, 4, 3, 4);
        doc_->m_bUndoOn = 1;
        doc_->ResetBackup();
    }

    // The whole document as bytes, used as its fingerprint: an undo counts as complete when the
    // bytes match those taken before the gesture. State that Save does not write escapes this
    // check, which is why some tests also count symbols.
    std::vector<std::uint8_t> saved() {
        platform::ByteWriter out;
        EXPECT_EQ(doc_->Save(out), 1);
        return out.take();
    }
    // Looks the measure up in doc_ on every call, so the result follows the document after an undo
    // or after a test has put a new document in doc_. A reference kept from an earlier call gives
    // no such guarantee.
    CKvMeas& meas(int i) { return *doc_->mainSystem()->GetMeas(0, i); }
    // Lists direct children of the four measures, in measure order and then in list order. So
    // front() comes from the leftmost measure holding the kind and back() from the rightmost.
    // Symbols inside a chord or note, and symbols that hang on the page, are not found.
    std::vector<CKvMsg*> symbolsOfKind(std::uint8_t kind) {
        std::vector<CKvMsg*> found;
        for (int i = 0; i < 4; ++i)
            for (short j = 0; j < meas(i).GetMsgNum(); ++j)
                if (CKvMsg* m = meas(i).GetMsg(j); m && m->m_nKind == kind) found.push_back(m);
        return found;
    }
    // A point inside measure i of the first block, in view coordinates (single-page view: page coordinates).
    CPoint inMeas(int i, int dx = 10, int dy = -8) {
        // The origin starts at zero because the check below does not stop the function: a fatal
        // ASSERT cannot be used where a value is returned. The default offset gives a point 10
        // right of the measure's origin and 8 above it, as y grows downwards.
        POINT origin{};
        EXPECT_TRUE(quorbel::dragMeasOrigin(*doc_->GetPage(0), meas(i), origin));
        return CPoint(origin.x + dx, origin.y + dy);
    }
    // A whole gesture: press at from, one drag step per point, release at the last.
    short gesture(CTempMsg& t, CKvMsg* source, int handle, CPoint from, const std::vector<CPoint>& steps) {
        // The press must succeed for every gesture, so a test that expects -1 from this helper is
        // testing a refusal at release. With no steps the release happens at the press point and
        // no Drag call is made.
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
    // The options are set after the templates were constructed, so the values checked below show
    // that a template picks up colour and line width from the document during the gesture, not at
    // construction.
    doc_->m_CtrlTool.currentColor_ = RGB(10, 20, 30);
    doc_->m_CtrlTool.currentLineWidth_ = 3;
    for (const Case& c : {Case{&rect, MsgKind::Rectangle}, Case{&round, MsgKind::RoundRect},
                          Case{&ellipse, MsgKind::Ellipse}, Case{&line, MsgKind::Line}}) {
        const auto before = saved();
        const CPoint from = inMeas(1);
        // The first step, at 20 by 6, must leave no trace: the sizes checked below, 30 and 12, are
        // those of the last point. A template that added up its steps would end at 50 by 18.
        ASSERT_EQ(gesture(*c.templ, nullptr, 0, from, {CPoint(from.x + 20, from.y + 6), CPoint(from.x + 30, from.y + 12)}), 1);
        const auto made = symbolsOfKind(c.kind);
        ASSERT_EQ(made.size(), 1u) << int(c.kind);
        EXPECT_EQ(made[0]->m_pParent, &meas(1));
        EXPECT_EQ(made[0]->m_nX2, 30);
        EXPECT_EQ(made[0]->m_nY2, 12);
        EXPECT_EQ(made[0]->m_wSize, 16);
        EXPECT_EQ(made[0]->m_dwReserved, 3u) << "line width of the options";
        {
            // The width is the shape's own: a saved and opened score keeps it.
            CKvDoc back;
            // The version is set before Load because a fresh document has not been told which file
            // layout to expect, and the rebuild question is answered in code so that no user is
            // needed.
            back.m_nLoadVersion = quorbel::kScoreFileVersion;
            back.askRebuildPages_ = [] { return false; };
            const std::vector<std::uint8_t> bytes = saved();
            platform::ByteReader in(bytes);
            ASSERT_EQ(back.Load(in, 3, 0), 1);
            CKvMeas& again = *back.mainSystem()->GetMeas(0, 1);
            const CKvMsg* shape = nullptr;
            for (short j = 0; j < again.GetMsgNum(); ++j)
                if (CKvMsg* m = again.GetMsg(j); m && m->m_nKind == c.kind) shape = m;
            ASSERT_NE(shape, nullptr) << int(c.kind);
            EXPECT_EQ(shape->m_dwReserved, 3u) << int(c.kind);
        }
        EXPECT_EQ(made[0]->m_clrColor, RGB(10, 20, 30)) << "current colour of the options";
        // The shape comes back where it was drawn.
        const POINT shown = quorbel::dragViewPosition(*doc_, doc_->GetPage(0), *made[0], true);
        EXPECT_NEAR(shown.x, from.x, 1);
        EXPECT_EQ(shown.y, from.y);
        // A single undo has to bring back the old bytes. If the commit had recorded the insertion
        // and the colour or width as separate steps, one call would leave part of the change
        // behind.
        doc_->MultiUndoStart();
        EXPECT_EQ(saved(), before) << int(c.kind);
        EXPECT_TRUE(symbolsOfKind(c.kind).empty());
    }
}

TEST_F(DragFixture, MoveDeletesTheSourceAndAltCopyKeepsIt) {
    CTempRectMsg create;
    const CPoint from = inMeas(0);
    ASSERT_EQ(gesture(create, nullptr, 0, from, {CPoint(from.x + 40, from.y + 10)}), 1);
    // Separates the rectangle made above from the gestures below, so that each undo in the loop
    // takes back a move or a copy and leaves the rectangle itself in measure 0 for the next pass.
    doc_->ResetBackup();
    for (bool copy : {false, true}) {
        alt_ = copy;
        const auto before = saved();
        CKvMsg* source = symbolsOfKind(MsgKind::Rectangle).front();
        const POINT at = quorbel::dragViewPosition(*doc_, doc_->GetPage(0), *source, true);
        const POINT target = inMeas(2, 10, -8);
        CTempRectMsg move;
        // The box is grabbed 5 units inside its corner and released 5 units beyond the target, so
        // the corner itself must land on the target. Handle 4 moves the whole box, while 0 to 3
        // are its corners.
        const CPoint grab(at.x + 5, at.y + 5);
        ASSERT_EQ(gesture(move, source, 4, grab, {CPoint(grab.x + 3, grab.y), CPoint(target.x + 5, target.y + 5)}), 1);
        const auto rects = symbolsOfKind(MsgKind::Rectangle);
        ASSERT_EQ(rects.size(), copy ? 2u : 1u);
        // The result stands in measure 2 and a kept source in measure 0, so in the order of
        // symbolsOfKind the moved or copied box comes last and the source first.
        EXPECT_EQ(rects.back()->m_pParent, &meas(2));
        EXPECT_EQ(rects.back()->m_nX2, 40);
        if (copy) {
            EXPECT_EQ(rects.front()->m_pParent, &meas(0));
        }
        // After the release the template must have let go of its source. A move has deleted that
        // symbol, and a pointer kept in the template would point at nothing valid.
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
        // Fetched again in each pass, since the undo at the end of the previous pass has put the
        // earlier rectangle back and the symbol made by that resize is gone.
        CKvMsg* source = symbolsOfKind(MsgKind::Rectangle).front();
        const POINT at = quorbel::dragViewPosition(*doc_, doc_->GetPage(0), *source, true);
        CTempRectMsg move;
        const CPoint grab(at.x + c.grab.x, at.y + c.grab.y);
        const int out = 10;
        // A coordinate of 0 marks the left or top side, where outwards means minus. Handle 1 sits
        // at (0, 20), so it is pulled by (-10, +10): the width becomes 40 + 10 = 50 and the height
        // 20 + 10 = 30.
        const CPoint to(grab.x + (c.grab.x == 0 ? -out : out), grab.y + (c.grab.y == 0 ? -out : out));
        ASSERT_EQ(gesture(move, source, c.handle, grab, {to}), 1) << c.handle;
        CKvMsg* after = symbolsOfKind(MsgKind::Rectangle).front();
        EXPECT_EQ(after->m_nX2, 50) << c.handle;
        EXPECT_EQ(after->m_nY2, 30) << c.handle;
        const POINT moved = quorbel::dragViewPosition(*doc_, doc_->GetPage(0), *after, true);
        const CPoint fixedBefore(at.x + c.fixed.x, at.y + c.fixed.y);
        // Works out the fixed corner from the new top-left corner and the new size. For handle 1
        // the box now starts 10 further left and is 50 wide, so its right edge is at -10 + 50 =
        // 40, where it was before.
        const CPoint fixedAfter(moved.x + (c.fixed.x == 0 ? 0 : 50), moved.y + (c.fixed.y == 0 ? 0 : 30));
        EXPECT_NEAR(fixedAfter.x, fixedBefore.x, 1) << c.handle;
        EXPECT_EQ(fixedAfter.y, fixedBefore.y) << c.handle;
        doc_->MultiUndoStart();
    }
}

// A gesture whose MakeMsg makes no symbol (the base MakeMsg leaves kind 0) commits nothing.
TEST_F(DragFixture, GestureThatMakesNothingCommitsNothing) {
    // Both halves of a template, the symbol and the drag, with nothing overridden. The gesture
    // therefore runs through the base class's own steps.
    struct Bare : CKvMsg, CTempMsg {};
    Bare bare;
    const auto before = saved();
    const int pageSymbols = doc_->GetPage(0)->GetMsgNum();
    // The release lies one measure away from the press, so the -1 comes from having no symbol to
    // insert and not from a drag without distance.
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
        // Turns the angle into a mouse offset at 60 units of x: 22 for 20 degrees, 50 for 40
        // degrees and 165 for 70 degrees.
        const int dy = static_cast<int>(std::lround(60 * std::tan(c.degrees * 3.14159265358979 / 180)));
        for (int sx : {1, -1})
            for (int sy : {1, -1}) {
                // The y part is subtracted because y grows downwards: with sy = 1 the mouse is
                // above the fixed point. The two signs together visit all four quadrants.
                const POINT mouse{fixed.x + sx * 60, fixed.y - sy * dy};
                const POINT got = quorbel::dragLockDirection(fixed, mouse);
                const int wantDx = c.expectDx == 0 ? 0 : sx * 60;
                // The diagonal keeps the x distance and sets y to match, so a mouse at (60, 50)
                // snaps to (60, 60). The vertical case keeps y and drops x, so (60, 165) becomes
                // (0, 165). The table's expectDy is used here just to tell the horizontal case
                // from the diagonal one.
                const int wantDy = c.expectDx == 0 ? -sy * dy : (c.expectDy == 0 ? 0 : -sy * 60);
                EXPECT_EQ(got.x - fixed.x, wantDx) << c.degrees << " " << sx << sy;
                EXPECT_EQ(got.y - fixed.y, wantDy) << c.degrees << " " << sx << sy;
            }
    }
    // Straight above the fixed point there is no x distance, so a slope of y over x cannot be
    // formed. The point must come back with its y unchanged.
    EXPECT_EQ(quorbel::dragLockDirection(fixed, POINT{100, 30}).y, 30) << "vertical already";
}

TEST_F(DragFixture, ShiftLockAppliesToTheMovingEndOfALine) {
    shift_ = true;
    CTempLineMsg line;
    const CPoint from = inMeas(1);
    // The offset 60 by 20 lies at about 18 degrees, within what the lock treats as horizontal. The
    // line keeps its length of 60 in x and loses its y offset.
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
    // Zero points give a dotted pen one pixel wide, which is drawn even for a box of side 1. The
    // solid pens have a limit: 3 points become 4 pixels, so side 8 is drawn and side 7 is not, and
    // at 1 pixel the limit lies between sides 2 and 1.
    const std::vector<Case> cases = {
        {0, 1, PS_DOT, 1, true},    {0, 1, PS_DOT, 40, true},   {1, 1, PS_SOLID, 2, true},
        {1, 1, PS_SOLID, 1, false}, {3, 4, PS_SOLID, 8, true},  {3, 4, PS_SOLID, 7, false},
    };
    for (const Case& c : cases) {
        // Each recorder starts an empty log, so the count of shapes below belongs to this case
        // alone.
        auto dc = recorder();
        const int rop = dc->GetROP2();
        CTempRectMsg rect;
        // This field carries the line width in points, the same one the commit test finds filled
        // from the options.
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
        // In the not-XOR mix, drawing the same outline a second time restores the pixels below it.
        // The ghost can thus be wiped without repainting the score, provided both passes use the
        // same pen and place.
        EXPECT_EQ(paint.rop2, R2_NOTXORPEN);
        EXPECT_EQ(paint.pen.width, c.width) << c.points;
        EXPECT_EQ(paint.pen.style, c.style) << c.points;
    }
}

TEST_F(DragFixture, DeleteSeamRemovesTheSymbolFromItsParent) {
    CKvMsg* text = render_test::addSymbol(meas(0), MsgKind::Line, 1, 10, -4);
    const short count = meas(0).GetMsgNum();
    // The count drops by one, so the measure no longer holds the symbol. The pointer is not used
    // again after this call. A null symbol, tried next, is answered with 0 and not treated as an
    // error.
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
        // Sizes are not compared here, because these kinds spread their points over different
        // fields. The hairpin, rolled chord and bracket have tests of their own for that.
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
    // The press sets the apex and the release sets one open end. Going 40 right and 6 up yields a
    // width of 40, an upper end at -6 and a lower end mirrored to +6.
    ASSERT_EQ(gesture(crescendo, nullptr, 0, apex, {CPoint(apex.x + 40, apex.y - 6)}), 1);
    CKvMsg* made = symbolsOfKind(MsgKind::Hairpin).front();
    // The offsets are signed but kept in unsigned fields, so they have to be cast back before
    // comparing. Without the cast on the next line, -6 would read as 4294967290.
    EXPECT_EQ(static_cast<std::int16_t>(made->m_wValue), 40) << "open ends right of the apex";
    EXPECT_EQ(static_cast<std::int32_t>(made->m_dwLinkID), -6) << "upper open end";
    EXPECT_EQ(made->m_nY2, 6) << "lower open end mirrors it";
    EXPECT_EQ(made->m_wType, 1);

    const auto before = saved();
    CTempDeCreMsg flat;
    // Released straight below the apex, the hairpin would have a width of 0 whatever its height,
    // and the release is refused. The crescendo made above is still in the document and part of
    // the bytes compared.
    EXPECT_EQ(gesture(flat, nullptr, 0, apex, {CPoint(apex.x, apex.y + 10)}), -1);
    EXPECT_EQ(saved(), before);
}

TEST(DragPageSlur, EndsArePushedApartByOneUnit) {
    struct Case {
        POINT start, end, top;
        POINT wantStart, wantEnd;
    };
    // The ends are first put in order of x, with y travelling along, as the fourth row shows. Then
    // the end is shifted by one if it shares its x with the start or the top. It moves right,
    // except where the start has the same x and the top lies to the right: there 100 becomes 99.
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
        // Start and end are changed in place, while the top serves just for the comparison. In all
        // five rows the end finishes with an x different from both the start's and the top's.
        quorbel::dragPageSlurEnds(start, end, c.top);
        EXPECT_EQ(start.x, c.wantStart.x);
        EXPECT_EQ(start.y, c.wantStart.y);
        EXPECT_EQ(end.x, c.wantEnd.x);
        EXPECT_EQ(end.y, c.wantEnd.y);
    }
}

TEST_F(DragFixture, RollChordClickSpansTheChord) {
    auto* chord = render_test::addSymbol(meas(1), MsgKind::Chord, 1, 64, 0);
    // The notes are added out of order, at -4, -12 and 0, so the top and bottom of the chord must
    // be found by comparing all of them, not by taking the first and last.
    for (short y : {-4, -12, 0}) render_test::addSymbol(*chord, MsgKind::Note, 1, 64, y);
    CKvMsg* clicked = chord->GetMsg(1);
    ASSERT_NE(clicked, nullptr);
    POINT origin{};
    ASSERT_TRUE(quorbel::dragMeasOrigin(*doc_->GetPage(0), meas(1), origin));
    // Builds the view position of one note head from the measure's origin. The stored x must go
    // through MeasXToAbsX with the note's kind, while y is added as it is.
    const CPoint at(origin.x + meas(1).MeasXToAbsX(clicked->m_nX, MsgKind::Note), origin.y + clicked->m_nY);
    const int s = doc_->m_nLineSpace;
    for (std::uint16_t sub : {0, 1}) {
        CTempRollChordMsg roll;
        roll.m_wStyle = sub;
        // Press and release are the same point, so the height cannot come from the mouse. It comes
        // from the chord: with a staff space of 8 the line would start at -12 - 4 = -16 and end at
        // 0 + 8 = 8, a stored height of 24.
        ASSERT_EQ(gesture(roll, nullptr, 0, at, {at}), 1) << sub;
        // The line from the previous pass is still in the measure, so the newer one is taken from
        // the end of the list. The style check below confirms that it is the right one.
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
        // Measure 3 holds no notes. The template with its style left untouched does make a line in
        // an empty measure when dragged, as the test of the further shapes shows, but these styles
        // depend on a note being hit or make nothing.
        const CPoint empty = inMeas(3, 10, -30);
        EXPECT_EQ(gesture(roll, nullptr, 0, empty, {empty}), -1) << sub;
        EXPECT_EQ(saved(), before);
    }
}

TEST_F(DragFixture, BracketPeakStaysInsideItsEnds) {
    const int h = doc_->m_nLineSpace;
    const CPoint left = inMeas(1);
    CTempInversMMsg bracket;
    // The three calls are made by hand instead of through gesture, so that the template's points
    // can be inspected between the drag and the release. m_ptOrg and m_ptHit are the two ends and
    // m_ptEnd is the peak.
    ASSERT_EQ(bracket.BeginDrag(left, doc_.get(), 100, nullptr, 0), 1);
    auto dc = recorder();
    bracket.Drag(dc.get(), CPoint(left.x + 60, left.y + 3));
    EXPECT_EQ(bracket.m_ptEnd.x, left.x + 30) << "a new bracket's peak at the middle";
    EXPECT_EQ(bracket.m_ptOrg.y, left.y + 3) << "one y for all points";
    ASSERT_EQ(bracket.EndDrag(CPoint(left.x + 60, left.y + 3)), 1);
    CKvMsg* made = symbolsOfKind(MsgKind::ShapeInvertedM).front();
    EXPECT_EQ(made->m_nX2, 30);
    // For this shape the second pair of fields is not a width and height: m_nX2 holds the peak's x
    // offset from the left end and m_nY2 the right end's x offset, here 30 and 60.
    EXPECT_EQ(made->m_nY2, 60);
    // Dragging the peak beyond an end stops it h inside.
    for (const int to : {left.x - 50, left.x + 200}) {
        CTempInversMMsg move;
        // Handle 2 takes the peak. These moves are not released, so the document stays as it is
        // and the pointer to the bracket remains good for the second pass.
        ASSERT_EQ(move.BeginDrag(CPoint(left.x + 30, left.y + 3), doc_.get(), 100, made, 2), 1);
        move.Drag(dc.get(), CPoint(to, left.y + 3));
        // A mouse left of the bracket stops the peak one staff space right of the left end, and a
        // mouse beyond the right end stops it one staff space short of that end. The ends
        // themselves stay 60 apart.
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
    // Styles 1 to 4 encode two choices: the variant, 0 for styles 1 and 2 and 1 for styles 3 and
    // 4, and the sub-kind, 1 or 2. Only variant 0 has its start lowered.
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
        // Lowering the start by half a space must not move the far end, so the stored y distance
        // shrinks by the same amount. With a staff space of 8 the start is -30 + 4 = -26 and the
        // distance 8 - 4 = 4, which still ends at -22.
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
    // Closes the first step without dropping it: the two undo calls at the end must step back over
    // the move and then over the creation, to the bytes taken at the very start.
    doc_->ResetBackup();

    CTempDynamicMsg move;
    move.m_wType = made->m_wType;
    const CPoint grab(shown.x + 3, shown.y - 2);
    // The mark is grabbed at (3, -2) from its own point and released with the same offset from
    // this target. The mark therefore has to land at y 24, not at the mouse's 22.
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
    // The box of the lyric relative to its own point, 20 to either side. The template needs it to
    // know where the text ends when it stops at the page edge, and refuses the press without it.
    lyric->m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>(RECT{-20, -5, 20, 5}));
    doc_->ResetBackup();
    const auto before = saved();

    CTempLyricMsg bare;
    static_cast<CKvMsg&>(bare) = *lyric;
    bare.m_arrCtrlPoint.clear();
    EXPECT_EQ(bare.BeginDrag(CPoint(0, 0), doc_.get(), 100, lyric, 0), -1) << "no control rectangle";

    CTempLyricMsg t;
    // Copies just the symbol part into the template, control rectangle included, as the next check
    // confirms. The drag part keeps its own fresh state.
    static_cast<CKvMsg&>(t) = *lyric;
    ASSERT_EQ(t.m_arrCtrlPoint.size(), 1u);
    alt_ = true;
    ASSERT_EQ(t.BeginDrag(CPoint(100, 100), doc_.get(), 100, lyric, 0), 1);
    EXPECT_EQ(t.m_nCopyState, quorbel::kDragMove) << "Alt never copies a lyric";
    // The mouse goes 10 right and 60 down. The x offset changes from -4 to 6 and the y offset
    // stays at 30, because the vertical part is ignored.
    t.UpdateDragingParameter(CPoint(110, 160));
    EXPECT_EQ(t.m_nX, 6) << "sideways by 10";
    EXPECT_EQ(t.m_ptOrg.y, 30) << "never vertically";
    t.UpdateDragingParameter(CPoint(-5000, 100));
    POINT origin{};
    ASSERT_TRUE(quorbel::dragMeasOrigin(*doc_->GetPage(0), meas(0), origin));
    // The lyric's x is relative to its note, so the absolute left edge is the measure's origin
    // plus the note's x plus the lyric's x minus the 20 of its half width. That sum has to be
    // exactly 0.
    EXPECT_EQ(origin.x + meas(0).MeasXToAbsX(16, MsgKind::Note) + t.m_nX - 20, 0) << "left edge on the page edge";
    const std::int16_t stopped = t.m_nX;
    t.UpdateDragingParameter(CPoint(-6000, 100));
    EXPECT_EQ(t.m_nX, stopped);
    ASSERT_EQ(t.EndDrag(CPoint(-6000, 100)), 1);
    // Reads the lyric through the document again, since the commit may have replaced the symbol
    // that was added at the start. The null check covers a measure whose note is gone.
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
    // Text that is null is accepted and gives the record of an empty text. The record above is 41
    // bytes long for three UTF-16 characters, so 41 - 3 * 2 = 35 remain here.
    const auto empty = quorbel::makeTextHeadRecord(nullptr, 0, 10, 0);
    ASSERT_EQ(empty.size(), 35u);
    EXPECT_EQ(empty[25], 8);
}

TEST_F(DragFixture, TextRecordIsReadBackByTheTextDrawing) {
    CTempTextMsg t;
    t.Initialize("A\u00e9", 0, 12, 0);
    EXPECT_EQ(t.m_nKind, MsgKind::MultiLineText);
    CKvTextMsg text;
    // Only the symbol part is assigned, so the drawing class has nothing but the head record to
    // work from. If the template wrote a record that this class cannot read, no text run would
    // appear in the log.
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
    // The box may reach from -20 to 1020 in x and from -20 to 1520 in y. At x 2000 a width of 100
    // gives 1020 - 100 = 920. A width of 1200 would give -180 by the far edge, and the near edge
    // then pulls it back to -20, so an oversized box overhangs on the right.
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
        // The text hangs on the page and not on a measure, so symbolsOfKind would not see it. It
        // is appended last, which makes the old count its index.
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
    // The bitmap's own size, 16 by 8, and the size it is shown at, 32 by 16, are separate. The
    // checks below want both to survive the commit.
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
    // The copy stands in measure 2 behind the source in measure 1, so it comes last. It must carry
    // a bitmap of its own description, because a symbol copied without it would have a place and
    // nothing to draw.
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
    // Every pixel gets a different colour while staying opaque. For the 80 by 40 picture the
    // largest product is 3199 * 977 = 3125423, which fits in the lower 24 bits and leaves the
    // alpha byte at FF.
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 977u);
    picture->setImage(std::move(image), platform::image::ImageType::Png);
    picture->x_ = x;
    picture->y_ = y;
    picture->width_ = width;
    picture->height_ = height;
    picture->value60_ = 7;
    return picture;
}

// Adds one picture, 80 by 40 at (100, 200), to the first page. Pictures are kept in a list apart
// from the page's symbols, so these tests reach them through GetImageMsg and have their own
// gesture helper.
class PictureDrag : public DragFixture {
protected:
    void SetUp() override {
        DragFixture::SetUp();
        doc_->GetPage(0)->AddImageMsg(newPicture(100, 200, 80, 40), 0);
        // Called after the picture was added, so that the picture belongs to the starting state
        // and the undo in a test takes back the drag alone.
        doc_->ResetBackup();
    }
    CKvImageMsg& picture(int page = 0) { return *doc_->GetPage(static_cast<short>(page))->GetImageMsg(0, 0); }
    short drag(CTempImageMsg& t, int handle, CPoint from, CPoint to) {
        // A refused press is reported as -2, which keeps it apart from the -1 of a refused
        // release. The halfway step makes sure that the result depends on the last point and not
        // on the sum of steps. No device is passed, so nothing is drawn.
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
    // With the ratio kept, the result is the mean of the sizes that width and height ask for. A
    // step of (40, 40) asks for 120 x 60 by width and 160 x 80 by height, giving 140 x 70. A step
    // of (-40, 0) asks for 40 x 20 and 80 x 40, giving 60 x 30.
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
        // The far corner of the picture, 100 + 80 and 200 + 40. All handles are tried from the
        // same point, so the difference in outcome comes from the handle number alone.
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
        // This test does not undo its moves, so the picture is put back by hand before each pass.
        picture().x_ = 100;
        picture().y_ = 200;
        // In the first case the mouse travels by (-680, -1140), which would put the picture at
        // (-580, -940), and both coordinates stop at 0. In the second the far edges stop at the
        // page's, hence the page size minus 80 and 40.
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
    // The source keeps index 0 and the copy is added behind it, moved by the drag's 20 in x.
    EXPECT_EQ(doc_->GetPage(0)->GetImageMsg(1, 0)->x_, 120);
    doc_->MultiUndoStart();
    EXPECT_EQ(saved(), before);
    EXPECT_EQ(CTempImageMsg().BeginDrag(CPoint(0, 0), nullptr, 100, nullptr, quorbel::kPictureMove), -1);
}

TEST_F(PictureDrag, DroppedOnAnotherPageInMultiPageViewLandsThere) {
    // The fixture's document is replaced by a longer one that fills at least two pages. The
    // picture, the undo switch and the backup state went with the old document, so they are set up
    // again here.
    doc_ = std::make_unique<CKvDoc>();
    makeScore(1, 12, 1, 4);
    ASSERT_GE(doc_->GetPageNum(), 2);
    doc_->m_bUndoOn = 1;
    doc_->GetPage(0)->AddImageMsg(newPicture(100, 200, 80, 40), 0);
    doc_->ResetBackup();
    CKvCtrlTool::m_fIsMultiPage = 1;
    const auto before = saved();
    // Read after the switch to the multi-page view, so that the drop point is given in the
    // coordinates the drag itself works with.
    const CRect second = doc_->GetPageScreenPos(doc_->GetPage(1));
    CTempImageMsg t;
    doc_->m_nCurPage = 0;
    // The press is 80 right of the picture's left edge and the release 180 right of the second
    // page's left edge. On its new page the picture must start at 180 - 80 = 100.
    ASSERT_EQ(drag(t, quorbel::kPictureMove, CPoint(180, 240), CPoint(second.left + 180, 240)), 1);
    EXPECT_EQ(doc_->GetPage(0)->GetImageMsgNum(0), 0);
    ASSERT_EQ(doc_->GetPage(1)->GetImageMsgNum(0), 1);
    EXPECT_EQ(picture(1).x_, 100);
    // One undo has to restore both pages, the one that lost the picture and the one that gained
    // it.
    doc_->MultiUndoStart();
    EXPECT_EQ(saved(), before);
    EXPECT_EQ(doc_->GetPage(0)->GetImageMsgNum(0), 1);
    EXPECT_EQ(doc_->GetPage(1)->GetImageMsgNum(0), 0);
}

// ---- hover previews --------------------------------------------------------------------------------------

// The music glyph codes and texts a recording shows, in drawing order (a glyph as its one-byte code).
std::vector<std::string> drawnTexts(const platform::gdi::CallLog& log) {
    std::vector<std::string> out;
    for (const auto& c : log) {
        if (c.kind != platform::gdi::RecordedCall::Kind::Text) continue;
        std::string text;
        // Music glyphs are recorded in the range 0x100 to 0x1FF and are brought back to their
        // one-byte code, so 0x13E becomes 0x3E. Other characters are cut to one byte, which suits
        // the plain digits and letters expected here.
        for (char16_t ch : c.text.text) text += static_cast<char>(ch >= 0x100 && ch < 0x200 ? ch - 0x100 : ch);
        out.push_back(text);
    }
    return out;
}
// Draws a preview without a gesture and returns what was written, so that the tests can compare
// glyph lists. The log remains available in log_ after the call for checks on positions.
class PreviewFixture : public DragFixture {
protected:
    // Draws the template's ghost at (200, 300) on a recording DC and answers what it wrote.
    std::vector<std::string> ghostOf(CTempMsg& t) {
        auto dc = recorder();
        // DrawDraging is called without a press or a hover before it, so the document, the options
        // and the anchor are filled in by hand.
        t.m_pDoc = doc_.get();
        t.m_pCtrlTool = &doc_->m_CtrlTool;
        t.m_ptOrg = CPoint(200, 300);
        const UINT align = dc->GetTextAlign();
        t.DrawDraging(dc.get());
        EXPECT_EQ(dc->GetTextAlign(), align) << "the alignment is put back";
        EXPECT_EQ(t.m_fBoundReady, 1);
        return drawnTexts(*log_);
    }
};

TEST_F(PreviewFixture, NoteGhostCarriesStemAndFlagByValue) {
    struct Case {
        std::uint16_t value;
        bool stem;
        bool flag;
    };
    // The stem starts at value 2 and the flag at value 4. The gaps between the cases cover both
    // sides of each of these limits.
    for (const Case& c : {Case{0, false, false}, Case{1, false, false}, Case{2, true, false}, Case{3, true, false},
                          Case{4, true, true}, Case{6, true, true}, Case{8, true, true}}) {
        CTempNoteMsg note;
        note.m_wType = c.value;
        const auto texts = ghostOf(note);
        ASSERT_FALSE(texts.empty()) << c.value;
        EXPECT_EQ(texts.front(), glyph(tableAt(codeStdHead, c.value))) << c.value;
        // Counts instead of searching, so a stem drawn twice fails the test just like a missing
        // one.
        const bool stem = std::count(texts.begin(), texts.end(), glyph(codeUpBar)) == 1;
        const bool flag = std::count(texts.begin(), texts.end(), glyph(tableAt(codeUpTail, c.value))) == 1;
        EXPECT_EQ(stem, c.stem) << c.value;
        EXPECT_EQ(flag, c.flag) << c.value;
        // Holds for the stemless values 0 and 1 as well: their rectangle also reaches more than a
        // staff space above the anchor.
        EXPECT_LT(note.m_rcBound.top, -static_cast<int>(doc_->m_nLineSpace)) << "the rectangle reaches the stem's top";
    }
    // Another kind shows the rest of the value; the half rest's ledger glyph shows as the block.
    for (std::uint16_t value : {1, 3, 5}) {
        CTempNoteMsg rest(3);
        rest.m_wType = value;
        // Value 1 does not use its entry in codeRest but a code of its own. The other two values
        // come straight from the table.
        const std::uint8_t code = value == 1 ? 0xB4 : tableAt(codeRest, value);
        EXPECT_EQ(ghostOf(rest), std::vector<std::string>{glyph(code)}) << value;
    }
}

TEST_F(PreviewFixture, NoteGhostHeadsDotsAndNumbers) {
    struct Case {
        std::uint16_t style;
        std::uint8_t dots;
        std::vector<std::string> texts;
    };
    // All rows use value 3, so the stem is expected wherever a head style is given, and even for
    // style 9, which has no head. Styles above 100 show the style minus 100 as digits and no stem:
    // 112 gives 12.
    const std::vector<Case> cases = {
        {2, 0, {glyph(tableAt(codeCrossHead, 3)), glyph(codeUpBar)}},
        {4, 0, {glyph(tableAt(codeBoxHead, 1)), glyph(codeUpBar)}},
        {5, 0, {glyph(tableAt(codeBoxHead, 0)), glyph(codeUpBar)}},
        {9, 0, {glyph(codeUpBar)}},  // no head
        {1, 2, {glyph(tableAt(codeStdHead, 3)), glyph(codeUpBar), glyph(codeDot), glyph(codeDot)}},
        {105, 0, {"5"}},
        {112, 0, {"12"}},
    };
    for (const Case& c : cases) {
        CTempNoteMsg note;
        note.m_wType = 3;
        note.m_wStyle = c.style;
        note.m_byDots = c.dots;
        EXPECT_EQ(ghostOf(note), c.texts) << c.style;
    }
    // Two dots: the second a staff space right of the first.
    CTempNoteMsg dotted;
    dotted.m_wType = 3;
    dotted.m_byDots = 2;
    ghostOf(dotted);
    std::vector<int> dotX;
    for (const auto& call : *log_)
        if (call.kind == platform::gdi::RecordedCall::Kind::Text && call.text.text == std::u16string(1, musicGlyphChar(codeDot)))
            dotX.push_back(call.text.origin.x);
    ASSERT_EQ(dotX.size(), 2u);
    EXPECT_EQ(dotX[1] - dotX[0], static_cast<int>(doc_->m_nLineSpace));
    // A numbered note: the number, two underlines for an eighth.
    CKvCtrlTool::m_nNumberNumber = 5;
    CKvCtrlTool::m_nNumberDuration = 1;
    CTempNoteMsg numbered;
    numbered.m_wStyle = 200;
    EXPECT_EQ(ghostOf(numbered), std::vector<std::string>{"5"});
    const auto lines = std::count_if(log_->begin(), log_->end(),
                                     [](const auto& r) { return r.kind == platform::gdi::RecordedCall::Kind::Shape; });
    EXPECT_EQ(lines, 2);
}

TEST_F(PreviewFixture, AccidentalStandsLeftOfThePoint) {
    CTempAcciMsg flat;
    flat.m_wStyle = 1;  // codeAcci entry 2
    flat.m_wType = 0;
    EXPECT_EQ(ghostOf(flat), std::vector<std::string>{glyph(tableAt(codeAcci, 2))});
    // The rectangle is relative to the anchor. A right edge of 0 means that the accidental ends at
    // the point and lies wholly to its left.
    EXPECT_EQ(flat.m_rcBound.right, 0);
    EXPECT_LT(flat.m_rcBound.left, -3 * static_cast<int>(doc_->m_nLineSpace) / 4);
    // The next pass starts at the rectangle's left; a cautionary one is bracketed.
    CTempAcciMsg cautionary;
    cautionary.m_wStyle = 0;
    cautionary.m_wType = 6;
    // The first pass measures the symbol and leaves its rectangle ready. The second pass can then
    // start at that rectangle's left edge, so the checks below use its output.
    ghostOf(cautionary);
    const auto texts = ghostOf(cautionary);
    EXPECT_EQ(texts, (std::vector<std::string>{glyph(codeParenthLeft), glyph(tableAt(codeAcci, 1)), glyph(codeParenthRight)}));
    EXPECT_EQ(log_->front().text.origin.x, 200 + cautionary.m_rcBound.left);
}

TEST_F(PreviewFixture, MeasureSymbolsByKindAndStyle) {
    struct Case {
        std::uint8_t kind;
        std::uint16_t style;
        std::vector<std::string> texts;
    };
    // A key style counts from 7: 4 gives 7 - 4 = 3 accidentals of one sort and 9 gives 9 - 7 = 2
    // of the other. A time style holds the upper number in the low byte and the lower one in the
    // high byte. The bit 0x80 in the low byte asks for the single glyph, so 0x0484 differs from
    // 0x0404.
    const std::vector<Case> cases = {
        {quorbel::kPreviewClef, 0, {glyph(0x26)}},
        {quorbel::kPreviewClef, 1, {glyph(0x24)}},
        {quorbel::kPreviewClef, 4, {glyph(0x26), glyph(0x87)}},
        {quorbel::kPreviewClef, 8, {"T", "A", "B"}},
        {quorbel::kPreviewClef, 9, {"N", "U", "M"}},
        {quorbel::kPreviewKey, 7, {}},
        {quorbel::kPreviewKey, 4, {glyph(0xA9), glyph(0xA9), glyph(0xA9)}},
        {quorbel::kPreviewKey, 9, {glyph(0xAA), glyph(0xAA)}},
        {quorbel::kPreviewTime, 0x0403, {"3", "4"}},
        {quorbel::kPreviewTime, 0x0484, {glyph(';')}},
        {quorbel::kPreviewTime, 0x0282, {glyph(':')}},
        {quorbel::kPreviewTime, 0x0404, {"4", "4"}},  // no symbol flag
        {1, 0, {glyph(0x3E)}},
        {1, 1, {glyph(0x42)}},
        {1, 2, {glyph(0x45)}},  // entry 10: row 1, column 3
        {1, 3, {glyph(0x43)}},
        {1, 4, {}},             // entry 5 is empty
        {1, 5, {glyph(codeMeasOneRepeat)}},
        {1, 6, {glyph(codeMeasRepeat)}},
        {1, 7, {glyph(0x40)}},
        {1, 8, {glyph(0x44)}},  // entry 9: row 1, column 2
        {1, 9, {}},
    };
    for (const Case& c : cases) {
        CTempMsgAlongMeas t;
        t.m_nKind = c.kind;
        t.m_wStyle = c.style;
        EXPECT_EQ(ghostOf(t), c.texts) << int(c.kind) << " style " << c.style;
    }
    // Key-signature accidentals step right and follow the treble sharp places.
    CTempMsgAlongMeas key;
    key.m_nKind = quorbel::kPreviewKey;
    key.m_wStyle = 5;
    ghostOf(key);
    ASSERT_EQ(log_->size(), 2u);
    const int s = doc_->m_nLineSpace;
    // The key table counts in half staff spaces from the anchor, which ghostOf sets to y 300.
    // Style 5 gives two accidentals, and the first two entries are their places.
    EXPECT_EQ((*log_)[0].text.origin.y, 300 + nKeyPos[0][0][0] * s / 2);
    EXPECT_EQ((*log_)[1].text.origin.y, 300 + nKeyPos[0][0][1] * s / 2);
    EXPECT_GT((*log_)[1].text.origin.x, (*log_)[0].text.origin.x);
}

TEST_F(PreviewFixture, NoteSymbolPreviewMapsKindsAndRestores) {
    struct Case {
        std::uint8_t kind;
        std::uint16_t type;
        std::uint8_t previewKind;
        std::uint16_t style;
        std::string drawn;
    };
    // The preview's style counts from 0 while the symbol's type counts from 1 for marks and
    // dynamics, so mark 29 becomes style 28 and dynamic 5 becomes style 4. The kinds grouped as
    // signs get a fixed style instead.
    const std::vector<Case> cases = {
        {MsgKind::Mark, 29, quorbel::kPreviewMark, 28, glyph(tableAt(MarkTB, 29).mainCode)},
        {MsgKind::Dynamic, 5, quorbel::kPreviewDynamic, 4, glyph(tableAt(CodeDyn, 5))},
        {MsgKind::PedalLine, 0, quorbel::kPreviewSign, 3, glyph(tableAt(codePedal, 3))},
        {MsgKind::Breath, 0, quorbel::kPreviewSign, 9, glyph(codeBreath)},
        {MsgKind::Flower, 0, quorbel::kPreviewSign, 2, glyph(codeFlowerMark)},
        {MsgKind::Caesura, 0, quorbel::kPreviewSign, 8, glyph(codeCesura)},
        {MsgKind::Slide3, 0, quorbel::kPreviewSign, 6, glyph(tableAt(codeSlid, 2))},
        {MsgKind::BigCircleDown, 0, quorbel::kPreviewSign, 14, glyph(codeBigCircleDown)},
    };
    for (const Case& c : cases) {
        CTempMsgBelongNoteMeas t;
        // Set beforehand so that the reset is visible: after Initialize the old rectangle belongs
        // to another symbol and must be measured again.
        t.m_fBoundReady = 1;
        CKvMsg moved;
        moved.m_nKind = c.kind;
        moved.m_wType = c.type;
        t.Initialize(&moved);
        EXPECT_EQ(t.m_fBoundReady, 0);
        EXPECT_EQ(t.m_nKind, c.previewKind) << int(c.kind);
        EXPECT_EQ(t.m_wStyle, c.style) << int(c.kind);
        EXPECT_EQ(ghostOf(t), std::vector<std::string>{c.drawn}) << int(c.kind);
        t.Restore();
        EXPECT_EQ(t.m_nKind, quorbel::kPreviewMark);
        EXPECT_EQ(t.m_wStyle, 0);
    }
    // A kind outside the list leaves the preview; Restore brings back what that call saved.
    CTempMsgBelongNoteMeas t;
    t.m_nKind = quorbel::kPreviewPedal;
    t.m_wStyle = 1;
    CKvMsg other;
    other.m_nKind = MsgKind::Line;
    // Though the line changes nothing in the preview, the call still saves the present kind and
    // style. The values set afterwards are thrown away by Restore, which returns to the pedal with
    // style 1.
    t.Initialize(&other);
    EXPECT_EQ(t.m_nKind, quorbel::kPreviewPedal);
    EXPECT_EQ(ghostOf(t), std::vector<std::string>{glyph(tableAt(codePedal, 2))});
    t.m_nKind = quorbel::kPreviewFingering;
    t.m_wStyle = 9;
    EXPECT_EQ(ghostOf(t), std::vector<std::string>{"2"});
    t.Restore();
    EXPECT_EQ(t.m_nKind, quorbel::kPreviewPedal);
    EXPECT_EQ(t.m_wStyle, 1);
    // The anchor stands above the mouse by the offset the last hover over a control point recorded.
    doc_->m_ptLastPointed = CPoint(3, 7);
    ASSERT_EQ(t.BeginDrag(CPoint(50, 60), doc_.get(), 100, nullptr, 0), 1);
    EXPECT_EQ(t.m_ptOrg, CPoint(50, 53));
    t.UpdateDragingParameter(CPoint(70, 90));
    EXPECT_EQ(t.m_ptOrg, CPoint(70, 83));
}

// ---- staff names, metronome marks, fret and rhythm previews ---------------------------------------------

TEST_F(DragFixture, StaffNameDragLeavesItsOffsetsForTheCaller) {
    const auto before = saved();
    CTempStaffNameMsg name;
    const std::uint8_t record[] = {1, 5, 'F', 'l', 'u', 't', 'e'};
    name.SetHead(static_cast<short>(sizeof record), record);
    name.m_nX = 120;
    name.m_nY = 200;
    auto dc = recorder();
    // The hover pass measures the text. Its size is needed before the drag, both for the
    // rectangle, which ends at the anchor and is centred on it vertically, and for the stop at the
    // page origin.
    name.OnMouseMove(CPoint(0, 0), dc.get(), doc_.get(), 100);
    ASSERT_GT(name.m_szText.cx, 0);
    EXPECT_EQ(name.m_rcBound, CRect(-name.m_szText.cx, -name.m_szText.cy / 2, 0, name.m_szText.cy / 2));
    // The template is its own source here. The offsets start at zero with the press and then hold
    // the distance from the press point, so (135, 211) gives (20, 10).
    ASSERT_EQ(name.BeginDrag(CPoint(115, 201), doc_.get(), 100, &name, 0), 1);
    EXPECT_EQ(name.m_nX2, 0);
    name.Drag(dc.get(), CPoint(135, 211));
    EXPECT_EQ(CPoint(name.m_nX2, name.m_nY2), CPoint(20, 10));
    // Dragged far up and left the name stops with its box at the page origin.
    name.Drag(dc.get(), CPoint(-500, -500));
    // The box reaches one text width left of the anchor and half a height above it, so an anchor
    // at exactly these values puts its corner on (0, 0).
    EXPECT_EQ(name.m_ptOrg, CPoint(name.m_szText.cx, name.m_szText.cy / 2));
    EXPECT_EQ(name.EndDrag(CPoint(-500, -500)), 1);
    EXPECT_EQ(name.m_nX, 120) << "the caller applies the offsets";
    doc_->MultiUndoStart();
    EXPECT_EQ(saved(), before);
}

TEST_F(DragFixture, MetronomeMarkMovesAndResizes) {
    CKvMsg* mark = render_test::addSymbol(meas(1), MsgKind::Metronome, 1, 64, -30);
    mark->m_nX2 = 40;
    mark->m_nY2 = 12;
    doc_->ResetBackup();
    const auto before = saved();
    const POINT at = quorbel::dragViewPosition(*doc_, doc_->GetPage(0), *mark, true);
    // Resize by the far corner: the source keeps its size until the commit; the mark made has the new one.
    CTempMetronomMsg resize;
    // Handle 1 takes the far corner and handle 0, used further down, the whole mark. The drag of
    // (10, 3) turns 40 x 12 into 50 x 15.
    ASSERT_EQ(resize.BeginDrag(CPoint(at.x + 40, at.y + 12), doc_.get(), 100, mark, 1), 1);
    auto dc = recorder();
    resize.Drag(dc.get(), CPoint(at.x + 50, at.y + 15));
    EXPECT_EQ(mark->m_nX2, 40);
    ASSERT_EQ(resize.EndDrag(CPoint(at.x + 50, at.y + 15)), 1);
    auto marks = symbolsOfKind(MsgKind::Metronome);
    for (CKvMsg* m : marks) std::fprintf(stderr, "DBG mark parent=%p meas1=%p id=%u x2=%d\n", (void*)m->m_pParent, (void*)&meas(1), m->m_dwMsgID, m->m_nX2);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0]->m_nX2, 50);
    EXPECT_EQ(marks[0]->m_nY2, 15);
    EXPECT_EQ(marks[0]->m_nY, -30);
    EXPECT_EQ(marks[0]->m_pParent, &meas(1));
    doc_->MultiUndoStart();
    EXPECT_EQ(saved(), before);
    // A move by handle 0 into the next measure keeps the size.
    mark = symbolsOfKind(MsgKind::Metronome).front();
    CTempMetronomMsg move;
    const CPoint target = inMeas(2, 20, -30);
    ASSERT_EQ(gesture(move, mark, 0, CPoint(at.x + 2, at.y + 2), {CPoint(target.x + 2, target.y + 2)}), 1);
    marks = symbolsOfKind(MsgKind::Metronome);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0]->m_pParent, &meas(2));
    EXPECT_EQ(marks[0]->m_nX2, 40);
    EXPECT_EQ(marks[0]->m_nY, -30);
    doc_->MultiUndoStart();
    EXPECT_EQ(saved(), before);
    // Without a source symbol the template does nothing.
    CTempMetronomMsg none;
    EXPECT_EQ(gesture(none, nullptr, 0, target, {target}), -1);
    EXPECT_EQ(saved(), before);
}

TEST_F(DragFixture, FretAndRhythmPreviewsTakeTheFramesRectangle) {
    auto dc = recorder();
    CTempFretBoard fret;
    fret.m_nX = 7;
    fret.m_nY = 9;
    // The hover pass draws the diagram at the mouse to measure it, which needs its position fields
    // for a moment. The values 7 and 9 set before must be there again afterwards.
    fret.OnMouseMove(CPoint(300, 200), dc.get(), doc_.get(), 100);
    EXPECT_EQ(fret.m_fBoundReady, 1);
    EXPECT_FALSE(fret.m_rcBound.IsRectEmpty());
    EXPECT_EQ(CPoint(fret.m_nX, fret.m_nY), CPoint(7, 9)) << "the place is restored";
    CTempRhythm rhythm;
    rhythm.m_RhythmInfo.m_strRhythmName = "Bossa";
    rhythm.OnMouseMove(CPoint(300, 200), dc.get(), doc_.get(), 100);
    EXPECT_EQ(rhythm.m_fBoundReady, 1);
    EXPECT_GT(rhythm.m_rcBound.Width(), 0);
    bool named = false;
    for (const auto& text : drawnTexts(*log_)) named = named || text == "Bossa";
    EXPECT_TRUE(named);
    auto mirror = recorder();
    CFretBoard plain;
    // The preview takes over the rectangle that the plain diagram reports when drawn at (0, 0), so
    // it is relative to the anchor and does not depend on the mouse position.
    EXPECT_EQ(plain.DrawFrame(mirror.get(), 100, 0, 0), fret.m_rcBound);
}

// ---- custom symbols -------------------------------------------------------------------------------------

std::vector<std::uint8_t> customRecord(int width, int height) {
    // Builds a drawing of one line from corner to corner and turns it into the record that a
    // symbol carries in its head. FinishStroke comes after the points, as it completes the stroke
    // they form. If no record can be made the result is empty, which the caller checks.
    CCustomSymbol drawing;
    auto line = std::make_unique<CCustomSymbolObject>(1, 0, CustomObjectKind::Line, 0, 0, 0, 0, 0, 0, 0);
    line->points_ = {CPoint(0, 0), CPoint(width, height)};
    line->FinishStroke();
    drawing.objects_.push_back(std::move(line));
    auto record = drawing.ToRecord();
    return record ? *record : std::vector<std::uint8_t>{};
}

TEST_F(DragFixture, CustomSymbolIsAddedPageLevelAndMovedAsItsDrawing) {
    const auto before = saved();
    const auto record = customRecord(30, 20);
    ASSERT_FALSE(record.empty());
    CTempCustomSymbolMsg custom;
    custom.SetHead(static_cast<short>(record.size()), record.data());
    ASSERT_EQ(custom.BeginDrag(CPoint(300, 400), doc_.get(), 100, nullptr, 0), 1);
    // Commits directly, without Drag or EndDrag. The press is still needed first, because it gives
    // the template its document. The size of the symbol is taken from the rectangle.
    ASSERT_EQ(custom.AddCustomSymbolMsg(CPoint(300, 400), CRect(0, 0, 30, 20)), 1);
    CKvPage& page = *doc_->GetPage(0);
    ASSERT_EQ(page.GetMsgNum(), 1);
    CKvMsg* made = page.m_arrMsg.front().get();
    EXPECT_EQ(made->m_nKind, MsgKind::CustomSymbol);
    EXPECT_EQ(CPoint(made->m_nX, made->m_nY), CPoint(300, 400));
    EXPECT_EQ(CPoint(made->m_nX2, made->m_nY2), CPoint(30, 20));
    EXPECT_EQ(made->m_nVoice, 1);
    EXPECT_EQ(made->m_wSize, 16);
    EXPECT_EQ(std::vector<std::uint8_t>(made->head().begin(), made->head().end()), record);
    const auto added = saved();
    doc_->MultiUndoStart();
    EXPECT_EQ(saved(), before);
    doc_->MultiRedoStart();
    ASSERT_EQ(saved(), added);
    // Undo and redo have removed the symbol and made it again, so the earlier pointer cannot be
    // used for the ghost below.
    made = doc_->GetPage(0)->m_arrMsg.front().get();

    // The ghost is the drawing: one line from the anchor, in the not-XOR mix.
    {
        CTempCustomSymbolMsg ghost;
        auto dc = recorder();
        // The ghost has no record of its own and takes the drawing from its source symbol.
        ghost.m_pOrgMsg = made;
        ghost.m_ptOrg = CPoint(100, 100);
        ghost.DrawDraging(dc.get());
        EXPECT_EQ(ghost.m_rcBound, CRect(0, 0, 30, 20));
        ASSERT_FALSE(log_->empty());
        EXPECT_EQ(log_->back().paint.rop2, R2_NOTXORPEN);
        EXPECT_EQ(dc->GetROP2(), R2_COPYPEN);
    }
    // A move by any handle lands where the ghost stands; the source goes.
    for (bool copy : {false, true}) {
        alt_ = copy;
        doc_->ResetBackup();
        const auto start = saved();
        CKvMsg* source = doc_->GetPage(0)->m_arrMsg.front().get();
        CTempCustomSymbolMsg move;
        const CPoint grab(source->m_nX + 5, source->m_nY + 5);
        ASSERT_EQ(gesture(move, source, 3, grab, {CPoint(grab.x + 40, grab.y + 10)}), 1);
        CKvPage& now = *doc_->GetPage(0);
        ASSERT_EQ(now.GetMsgNum(), copy ? 2 : 1);
        const CKvMsg* moved = now.m_arrMsg.back().get();
        // The drag of (40, 10) is added to the old place (300, 400). The copy pass gives the same
        // place, since the move before it was undone.
        EXPECT_EQ(CPoint(moved->m_nX, moved->m_nY), CPoint(340, 410));
        EXPECT_EQ(std::vector<std::uint8_t>(moved->head().begin(), moved->head().end()), record);
        doc_->MultiUndoStart();
        EXPECT_EQ(saved(), start);
    }
}

// ---- chord symbols --------------------------------------------------------------------------------------

class ChordDrag : public DragFixture {
protected:
    // Adds a note to measure 1 as part of the starting state, so that a chord symbol can be
    // dropped either on a note or beside one.
    void SetUp() override {
        DragFixture::SetUp();
        note_ = render_test::addSymbol(meas(1), MsgKind::Note, 1, 64, -8);
        doc_->ResetBackup();
    }
    // Searches for the note again after the document has changed and takes the first one in
    // measure 1. The stored pointer is the fallback if none is found.
    CKvMsg& note() {
        for (short i = 0; i < meas(1).GetMsgNum(); ++i)
            if (CKvMsg* m = meas(1).GetMsg(i); m && m->m_nKind == MsgKind::Note) return *m;
        return *note_;
    }
    CPoint atNote() {
        POINT origin{};
        EXPECT_TRUE(quorbel::dragMeasOrigin(*doc_->GetPage(0), meas(1), origin));
        return CPoint(origin.x + meas(1).MeasXToAbsX(note_->m_nX, MsgKind::Note), origin.y + note_->m_nY);
    }
    // Looks at the direct children of the given parent only. Passing a note or a measure thus
    // tells where a chord symbol was attached, which is what these tests want to know.
    std::vector<CChordSymbol*> chordsOf(CKvObject& parent) {
        std::vector<CChordSymbol*> found;
        for (short i = 0; i < parent.GetMsgNum(); ++i)
            if (auto* c = dynamic_cast<CChordSymbol*>(parent.GetMsg(i)); c && c->m_nKind == MsgKind::ChordSymbol) found.push_back(c);
        return found;
    }
    CKvMsg* note_ = nullptr;
};

TEST_F(ChordDrag, DroppedOnANoteReplacesItsChordAndTakesItsPlace) {
    const auto before = saved();
    CTempChordSymbol first;
    first.m_nRootNo = 0;
    ASSERT_EQ(gesture(first, nullptr, 0, atNote(), {atNote()}), 1);
    ASSERT_EQ(chordsOf(note()).size(), 1u);
    CChordSymbol* old = chordsOf(note()).front();
    EXPECT_EQ(old->m_nX, 0);
    EXPECT_EQ(old->m_nVoice, note().m_nVoice);
    // Gives the first chord and its diagram unusual places by hand. The second chord can have
    // these values only if it took them over from the one it replaced.
    old->m_nX = -3;
    old->m_nY = -40;
    old->m_FretBoard.m_nX = 6;
    old->m_FretBoard.m_nY = -9;
    doc_->ResetBackup();
    const auto withFirst = saved();
    CTempChordSymbol second;
    second.m_nRootNo = 4;
    ASSERT_EQ(gesture(second, nullptr, 0, atNote(), {atNote()}), 1);
    const auto chords = chordsOf(note());
    ASSERT_EQ(chords.size(), 1u);
    EXPECT_EQ(chords[0]->m_nRootNo, 4);
    EXPECT_EQ(CPoint(chords[0]->m_nX, chords[0]->m_nY), CPoint(-3, -40));
    EXPECT_EQ(CPoint(chords[0]->m_FretBoard.m_nX, chords[0]->m_FretBoard.m_nY), CPoint(6, -9));
    doc_->MultiUndoStart();
    EXPECT_EQ(saved(), withFirst);
    doc_->MultiUndoStart();
    EXPECT_EQ(saved(), before);
}

TEST_F(ChordDrag, DroppedBesideNotesGoesToTheMeasuresChordRow) {
    const auto before = saved();
    CTempChordSymbol chord;
    const CPoint at = inMeas(2, 30, -40);
    ASSERT_EQ(gesture(chord, nullptr, 0, at, {at}), 1);
    const auto chords = chordsOf(meas(2));
    ASSERT_EQ(chords.size(), 1u);
    CKvBlock* block = doc_->GetPage(0)->GetBlockOfMeas(&meas(2), nullptr);
    const int row = chord.GetChordPos(block, &meas(2));
    EXPECT_NE(row, 65535);
    // The height of the drop is not kept: the chord was released at -40 and is put on the row that
    // GetChordPos works out for the measure. Without a block there is no row, and the answer is
    // 65535.
    EXPECT_EQ(chords[0]->m_nY, row);
    EXPECT_NEAR(meas(2).MeasXToAbsX(chords[0]->m_nX, 0), 30, 1);
    EXPECT_EQ(chord.GetChordPos(nullptr, &meas(2)), 65535);
    doc_->MultiUndoStart();
    EXPECT_EQ(saved(), before);
}

TEST_F(ChordDrag, DiagramAndRhythmHandlesMoveTheirPart) {
    CTempChordSymbol make;
    make.m_pRhythm = std::make_unique<CRhythm>();
    make.m_bShowFret = 1;
    const CPoint at = inMeas(2, 30, -40);
    ASSERT_EQ(gesture(make, nullptr, 0, at, {at}), 1);
    CChordSymbol* chord = chordsOf(meas(2)).front();
    ASSERT_TRUE(chord->m_pRhythm);
    doc_->ResetBackup();
    const auto before = saved();
    // Handle 1: the diagram offset moves by the drag.
    CTempChordSymbol diagram;
    // The chord symbol itself stays. The drag is added to the diagram's own offset, which starts
    // at (0, 0).
    ASSERT_EQ(gesture(diagram, chord, 1, at, {CPoint(at.x + 12, at.y + 5)}), 1);
    chord = chordsOf(meas(2)).front();
    EXPECT_EQ(CPoint(chord->m_FretBoard.m_nX, chord->m_FretBoard.m_nY), CPoint(12, 5));
    doc_->MultiUndoStart();
    EXPECT_EQ(saved(), before);
    chord = chordsOf(meas(2)).front();
    // Handle 2 moves the rhythm pattern while it is shown, and is ignored while it is hidden.
    for (int shown : {1, 0}) {
        CKvCtrlTool::m_bShowRhythm = shown;
        // The document's own flag is held at 0, so the option set above alone decides whether the
        // pattern counts as shown.
        doc_->showRhythm_ = 0;
        CTempChordSymbol rhythm;
        const short result = gesture(rhythm, chord, 2, at, {CPoint(at.x + 7, at.y + 3)});
        chord = chordsOf(meas(2)).front();
        if (shown) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(CPoint(chord->m_pRhythm->m_nX, chord->m_pRhythm->m_nY), CPoint(7, 3));
            doc_->MultiUndoStart();
            chord = chordsOf(meas(2)).front();
        } else {
            EXPECT_EQ(result, -1);
        }
        EXPECT_EQ(saved(), before) << shown;
    }
}

TEST_F(ChordDrag, MovedChordKeepsItsDiagramOffsetAndLandsWhereDropped) {
    CTempChordSymbol make;
    // Far enough from the note at the start of the measure that the chord symbol hangs on the
    // measure itself, where chordsOf finds it.
    const CPoint at = inMeas(1, 200, -40);
    ASSERT_EQ(gesture(make, nullptr, 0, at, {at}), 1);
    CChordSymbol* chord = chordsOf(meas(1)).back();
    chord->m_FretBoard.m_nX = 4;
    chord->m_FretBoard.m_nY = 2;
    doc_->ResetBackup();
    const auto before = saved();
    const int y = chord->m_nY;
    CTempChordSymbol move;
    const CPoint target = inMeas(3, 200, -40);
    // Both points lie 40 above their measure's origin, so the drag changes the height by exactly
    // -6. A moved chord symbol keeps that height and is not put back on the row as a new one is.
    ASSERT_EQ(gesture(move, chord, 0, at, {CPoint(target.x, target.y - 6)}), 1);
    EXPECT_TRUE(chordsOf(meas(1)).empty());
    const auto moved = chordsOf(meas(3));
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(CPoint(moved[0]->m_FretBoard.m_nX, moved[0]->m_FretBoard.m_nY), CPoint(4, 2));
    EXPECT_EQ(moved[0]->m_nY, y - 6);
    doc_->MultiUndoStart();
    EXPECT_EQ(saved(), before);
}

// ---- multi-page view -------------------------------------------------------------------------------------

TEST_F(DragFixture, PageSymbolDroppedOnAnotherPageBacksUpBothAndLandsThere) {
    doc_ = std::make_unique<CKvDoc>();
    makeScore(1, 12, 1, 4);
    ASSERT_GE(doc_->GetPageNum(), 2);
    doc_->m_bUndoOn = 1;
    // A custom symbol, page-level, on the first page.
    const auto record = customRecord(30, 20);
    CTempCustomSymbolMsg create;
    create.SetHead(static_cast<short>(record.size()), record.data());
    doc_->m_nCurPage = 0;
    ASSERT_EQ(create.BeginDrag(CPoint(300, 400), doc_.get(), 100, nullptr, 0), 1);
    ASSERT_EQ(create.AddCustomSymbolMsg(CPoint(300, 400), CRect(0, 0, 30, 20)), 1);
    ASSERT_EQ(doc_->GetPage(0)->GetMsgNum(), 1);
    doc_->ResetBackup();
    CKvCtrlTool::m_fIsMultiPage = 1;
    const auto before = saved();
    CKvMsg* source = doc_->GetPage(0)->m_arrMsg.front().get();
    const CRect first = doc_->GetPageScreenPos(doc_->GetPage(0));
    const CRect second = doc_->GetPageScreenPos(doc_->GetPage(1));
    ASSERT_NE(first.left, second.left);
    CTempCustomSymbolMsg move;
    doc_->m_nCurPage = 0;
    const CPoint grab(first.left + 305, first.top + 405);
    // The symbol was grabbed 5 units inside its corner, so the drop at (355, 425) on the second
    // page must leave it at (350, 420) in that page's own coordinates.
    const CPoint drop(second.left + 355, second.top + 425);
    ASSERT_EQ(gesture(move, source, 0, grab, {drop}), 1);
    EXPECT_EQ(doc_->GetPage(0)->GetMsgNum(), 0);
    ASSERT_EQ(doc_->GetPage(1)->GetMsgNum(), 1);
    const CKvMsg* landed = doc_->GetPage(1)->m_arrMsg.front().get();
    EXPECT_EQ(CPoint(landed->m_nX, landed->m_nY), CPoint(350, 420));
    // The symbol must know its new page. A change of list alone would leave it pointing at the
    // page it came from.
    EXPECT_EQ(landed->m_pPage, doc_->GetPage(1));
    doc_->MultiUndoStart();
    EXPECT_EQ(saved(), before);
    EXPECT_EQ(doc_->GetPage(0)->GetMsgNum(), 1);
    EXPECT_EQ(doc_->GetPage(1)->GetMsgNum(), 0);
}

}  // namespace
