// Rests, multi-measure rests, tremolos, tuplets, beams, ties, slurs, lines and spanners, drawn into the
// recording device.
#include <algorithm>
#include <string>
#include <variant>

#include "engine/model/kv_ctrl_point.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/render/draw_spanners.h"
#include "engine/render/note_roles.h"
#include "engine/render/tests/render_fixture.h"

namespace {

using platform::gdi::RecordedCall;
using render_test::Drawn;
using render_test::RenderFixture;

// One staff of eight measures is the shared ground. The symbols are built first in most tests,
// then open() attaches a recorder, a drawer is called directly or through KvDrawBlock, and the log
// is read back as shapes and texts. The tie test also relies on measures 3 and 4 falling into
// different blocks.
class Spanners : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        makeScore(1, 8, 2, 4);
        system().GetStaff(0)->m_byVisible = 0;
    }
    // The log is cleared after KvOpen, so the tests see just what their own drawing calls record.
    // The origin puts y 0 of a symbol at kBottom, which is why expected heights read as kBottom
    // plus the symbol's y. Assigning dc_ destroys the recorder of an earlier open(), so close()
    // has to come before the next open().
    void open(int printing = 0) {
        dc_ = recorder(96, printing ? DT_RASPRINTER : DT_RASDISPLAY);
        ASSERT_EQ(view().KvOpen(dc_.get(), doc_.get(), printing, 0), 1);
        log_->clear();
        view().KvSetOrgXY(0, kBottom);
    }
    void close() { view().KvClose(); }
    CKvMeas& meas(short i = 0) { return *system().GetMeas(0, i); }
    int sp() const { return doc_->m_nLineSpace; }

    // The step counts half staff spaces upwards while y grows downwards: step 3 at a line space of
    // 8 gives -3 * 8 / 2 = -12. With add false the note belongs to no container yet, and the
    // caller has to hand it to one, as beam() does. Extra flags are or-ed in last, so bits set by
    // the constructor or SetHead stay.
    CKvMsg* note(short m, short x, int step, int value, int stem, std::uint16_t flags = 0, bool add = true) {
        auto* n = new CKvMsg(&meas(m), POINT{x, static_cast<LONG>(-step * sp() / 2)}, MsgKind::Note, 1,
                             static_cast<unsigned short>(value), 1, 0, stem, 0, 0, 0);
        const std::uint8_t head[12] = {64, 100, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        n->SetHead(12, head);
        n->m_wFlags |= flags;
        if (add) meas(m).AddMsg(n, 1);
        return n;
    }
    CKvMsg* symbol(short m, std::uint8_t kind, short x = 0, short y = 0) {
        return render_test::addSymbol(meas(m), kind, 1, x, y);
    }
    // The list must not be empty, because the beam takes its x from the first note. Tests that
    // need a beam without members build it with symbol() instead.
    CKvMsg* beam(short m, std::initializer_list<CKvMsg*> notes, int y1, int y2) {
        CKvMsg* b = symbol(m, MsgKind::Beam, (*notes.begin())->m_nX, static_cast<short>(y1));
        b->m_nY2 = static_cast<std::int16_t>(y2);
        for (CKvMsg* n : notes) b->AddMsg(n, 1, 1);
        return b;
    }
    // Both notes hold the same tie object, the start note with 1, 1 and the end note with 0, 0.
    // The ends are found again through message ids: the start's in m_dwLinkID, the end's in
    // m_nStem. Overwriting m_nStem afterwards is how the tests simulate a missing end note. The
    // ids are read here, so both notes must already have theirs.
    CKvMsg* tie(std::uint8_t kind, CKvMsg* a, CKvMsg* b) {
        auto* t = new CKvMsg(static_cast<CKvObject*>(a));
        t->m_nKind = kind;
        t->m_nVoice = 1;
        a->AddMsg(t, 1, 1);
        b->AddMsg(t, 0, 0);
        t->m_dwLinkID = a->m_dwMsgID;
        t->m_nStem = static_cast<std::int32_t>(b->m_dwMsgID);
        t->m_nY = t->m_nY2 = 8;
        t->m_wLayoutA = t->m_wLayoutB = 8;
        return t;
    }

    // Returns copies in recording order, so a result stays valid after the log is cleared. Several
    // tests index into it and depend on that order.
    template <typename S>
    std::vector<S> shapes() const {
        std::vector<S> out;
        for (const RecordedCall& c : *log_)
            if (c.kind == RecordedCall::Kind::Shape)
                if (const auto* s = std::get_if<S>(&c.shape)) out.push_back(*s);
        return out;
    }
    std::vector<Drawn> drawn() const {
        std::vector<Drawn> out;
        for (const RecordedCall& c : *log_) {
            if (c.kind != RecordedCall::Kind::Text) continue;
            Drawn d;
            // Characters from 0x100 to 0x1FF are brought back to their low byte, so 0x141 becomes
            // 0x41 and can be compared with the one-byte glyph codes. Other characters are simply
            // narrowed to a char.
            for (char16_t ch : c.text.text)
                d.text += static_cast<char>(ch >= 0x100 && ch < 0x200 ? ch - 0x100 : ch);
            d.x = c.text.origin.x;
            d.y = c.text.origin.y;
            out.push_back(d);
        }
        return out;
    }
    // Matches just the texts that consist of this one character. A glyph drawn as part of a longer
    // string is not found here.
    std::vector<Drawn> drawnOf(std::uint8_t code) const {
        std::vector<Drawn> out;
        for (const Drawn& d : drawn())
            if (d.text == std::string(1, static_cast<char>(code))) out.push_back(d);
        return out;
    }

    // Device y of the symbols' zero line after open(). It is far enough from 0 that a drawer which
    // ignored the origin would miss the expected places.
    static constexpr int kBottom = 100;
    std::unique_ptr<CDC> dc_;
};

// ---- beam geometry ------------------------------------------------------------------------------------

struct Member {
    // Place and length of one beam member. In these tables value 4 is an eighth, 5 a sixteenth and
    // 6 a thirty-second, so a member takes part in value - 3 beam levels, the main beam included.
    short x;
    int value;
    std::uint16_t flags = 0;
};
// The x range of one segment in the units of the members' x, with the head width already added
// where stems are drawn.
struct SegmentWant {
    int left, right;
};

// Round numbers that keep the expected values easy to work out by hand. A head width of 10 puts
// the stem of a member at x 64 at 74, a partial beam is 8 long, and half the thickness of 4 gives
// the offset of 2 to the middle of the band.
BeamParams flatParams() {
    BeamParams p;
    p.usableWidth = 256;
    p.staffSpace = 8;
    p.thickness = 4;
    p.spacing = 6;
    p.headWidth = 10;
    p.partialLength = 8;
    return p;
}

// Members below a flat main line (stems up): each segment starts and ends at the stems, right of the heads.
TEST(BeamGeometry, LevelsBreaksAndPartialBeams) {
    // The wanted segments are listed level by level from the main beam towards the notes, and from
    // left to right within a level.
    struct Case {
        const char* name;
        std::vector<Member> members;
        std::vector<SegmentWant> want;  // after the main segment
    };
    // With 0x0100 on the third member the second level stops at the stem before it, 64 + 10 = 74,
    // and starts again at 128 + 10 = 138. With 0x0800 on the second thirty-second the second level
    // runs through, 10 to 138, while the third splits. That leaves the first member alone with a
    // partial of 8, from 10 to 18. Flag 0x0004 turns a partial to the left of its stem, 2 to 10.
    const Case cases[] = {
        {"eighths: the main beam only", {{0, 4}, {64, 4}, {128, 4}}, {}},
        {"four sixteenths, a break on the third",
         {{0, 5}, {64, 5}, {128, 5, 0x0100}, {192, 5}},
         {{10, 74}, {138, 202}}},
        {"dotted eighth and sixteenth: partial to the left", {{0, 4}, {64, 5}}, {{66, 74}}},
        {"sixteenth, eighth, sixteenth: partials outward", {{0, 5}, {64, 4}, {128, 5}}, {{10, 18}, {130, 138}}},
        {"a partial flagged left", {{0, 5, 0x0004}, {64, 4}}, {{2, 10}}},
        {"thirty-seconds, a level-2 break", {{0, 6}, {64, 6, 0x0800}, {128, 6}},
         {{10, 138}, {10, 18}, {74, 138}}},
        {"one column only: no secondary beams", {{32, 6}, {32, 6}, {32, 6}}, {}},
    };
    for (const Case& c : cases) {
        // The beam keeps plain pointers to its members, so the notes are owned here. They are
        // declared before the beam and therefore outlive it.
        std::vector<std::unique_ptr<CKvMsg>> notes;
        CKvBeam beam;
        // Equal ends make the line flat, so the expected y of a segment depends on its level alone
        // and not on its x.
        beam.m_dLeftY = beam.m_dRightY = -40;
        for (const Member& m : c.members) {
            auto n = std::make_unique<CKvMsg>();
            n->m_nKind = MsgKind::Note;
            n->m_nX = m.x;
            n->m_wType = static_cast<std::uint16_t>(m.value);
            n->m_wFlags = m.flags;
            ASSERT_TRUE(beam.AddNote(n.get(), -8));
            notes.push_back(std::move(n));
        }
        beam.Layout(flatParams());
        // Segment 0 is the main beam, which the table leaves out. That explains the 1 added to the
        // count and to the index below.
        ASSERT_EQ(beam.segmentCount(), 1 + static_cast<int>(c.want.size())) << c.name;
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            const BeamSegment& s = beam.segment(static_cast<int>(i + 1));
            EXPECT_EQ(s.left, c.want[i].left) << c.name << " segment " << i + 1;
            EXPECT_EQ(s.right, c.want[i].right) << c.name << " segment " << i + 1;
            EXPECT_EQ(s.below, 1) << c.name;
            // Stacked towards the notes, one spacing per level.
            EXPECT_DOUBLE_EQ(s.leftY, -40 + 2 + s.level * 6.0) << c.name;
        }
    }
}

// Numbered notation: a flat beam gives horizontal underlines one spacing apart per level, to the digit's end.
TEST(BeamGeometry, NumberedUnderlines) {
    std::vector<std::unique_ptr<CKvMsg>> notes;
    CKvBeam beam;
    // Switches Layout from beams at the stems to underlines. The head width no longer shifts the
    // ends: a line begins at the member's own x and reaches digitWidth past the last one.
    beam.m_bNumbered = 1;
    for (short x : {0, 64, 128}) {
        auto n = std::make_unique<CKvMsg>();
        n->m_nKind = MsgKind::Note;
        n->m_nX = x;
        // Just the middle member is a thirty-second, so the third line belongs to it alone and
        // must come out as one digit width, 64 to 72.
        n->m_wType = x == 64 ? 6 : 5;
        ASSERT_TRUE(beam.AddNote(n.get(), 0));
        notes.push_back(std::move(n));
    }
    BeamParams p = flatParams();
    p.spacing = 3;
    p.digitWidth = 8;
    beam.Layout(p);
    ASSERT_EQ(beam.segmentCount(), 3);
    EXPECT_EQ(beam.segment(0).right, 128 + 8);
    // The first two lines cover the whole group, 0 to 128 + 8 = 136.
    const int wantLeft[] = {0, 0, 64};
    const int wantRight[] = {136, 136, 72};
    for (int i = 0; i < 3; ++i) {
        const BeamSegment& s = beam.segment(i);
        EXPECT_EQ(s.left, wantLeft[i]) << i;
        EXPECT_EQ(s.right, wantRight[i]) << i;
        EXPECT_DOUBLE_EQ(s.leftY, s.rightY) << i;
        EXPECT_DOUBLE_EQ(s.leftY, 3.0 * s.level) << i;
    }
}

// Members in the order of x, then place, then input; a beam keeps at most 256 and never writes past.
TEST(BeamGeometry, OrderAndCapacity) {
    std::vector<std::unique_ptr<CKvMsg>> notes;
    CKvBeam beam;
    beam.m_dLeftY = beam.m_dRightY = -40;
    // Apart from the first three, the notes arrive in falling x, 297 down to 1, so Layout has to
    // sort them. Note 1 sits 4 units higher than its neighbours at x 50 and must move ahead of
    // note 0. Value 7 gives every member several levels, which puts load on the segment limit as
    // well.
    for (int i = 0; i < 300; ++i) {
        auto n = std::make_unique<CKvMsg>();
        n->m_nKind = MsgKind::Note;
        n->m_nX = static_cast<std::int16_t>(i < 3 ? 50 : 300 - i);
        n->m_nY = static_cast<std::int16_t>(i == 1 ? -4 : 0);
        n->m_wType = 7;
        // A full beam refuses a further note by its return value and keeps the members it already
        // has.
        EXPECT_EQ(beam.AddNote(n.get(), -8), i < CKvBeam::kMaxMembers) << i;
        notes.push_back(std::move(n));
    }
    beam.Layout(flatParams());
    EXPECT_EQ(beam.noteCount(), CKvBeam::kMaxMembers);
    EXPECT_LE(beam.segmentCount(), CKvBeam::kMaxSegments);
    for (int i = 1; i < beam.noteCount(); ++i) EXPECT_LE(beam.noteX(i - 1), beam.noteX(i));
    // Equal x: the higher place first, then the input order.
    std::vector<CKvMsg*> at50;
    for (int i = 0; i < beam.noteCount(); ++i)
        if (beam.note(i)->m_nX == 50) at50.push_back(beam.note(i));
    // A fourth member shares this x: note 250 gets 300 - 250 = 50. The check therefore asks for at
    // least three and looks at the first three places.
    ASSERT_GE(at50.size(), 3u);
    EXPECT_EQ(at50[0], notes[1].get());
    EXPECT_EQ(at50[1], notes[0].get());
    EXPECT_EQ(at50[2], notes[2].get());
    // The same width and head width as in flatParams(). The comparison takes the input index
    // beside each note as its last criterion, so notes 0 and 2, equal in x and y, still have a
    // fixed order, and a note compared with itself gives 0.
    const CompareBeamNotes compare{256, 10};
    EXPECT_EQ(compare(*notes[0], 0, *notes[0], 0), 0);
    EXPECT_LT(compare(*notes[0], 0, *notes[2], 2), 0);
}

TEST(BeamGeometry, ScaleMeasureX) {
    // 512 * 128 / 256 is 256, and the offset of 10 makes 266. Halving the last argument to 8
    // doubles the whole sum, offset included, to 532.
    EXPECT_EQ(quorbel::ScaleMeasureX(10, 512, 128, 16), 266);
    EXPECT_EQ(quorbel::ScaleMeasureX(10, 512, 128, 8), 532);
    // 100 * -1 / 256 is about -0.39, which must become -1. Plain integer division would give 0 and
    // shift places left of the measure start by one unit.
    EXPECT_EQ(quorbel::ScaleMeasureX(0, 100, -1, 16), -1);  // a floor, not a truncation
    // A last argument of 0 gives back the first argument unchanged instead of dividing by it.
    EXPECT_EQ(quorbel::ScaleMeasureX(7, 100, 5, 0), 7);
}

// ---- beams drawn --------------------------------------------------------------------------------------

// At staff space 8 the bands are half a space thick and levels 6 apart; a grace beam's levels are 7 apart
// with the same band; every stem ends on the beam over it, inner ones a unit further.
TEST_F(Spanners, BeamBandsAndStems) {
    // Has to be set before open(); the staff space of 8 asserted below, on which the band and
    // level sizes rest, is read from the opened view.
    doc_->m_nScoreFontSize = 24;
    struct Case {
        bool grace;
        int levelStep;
    };
    for (const Case c : {Case{false, 6}, Case{true, 7}}) {
        const std::uint16_t g = c.grace ? MsgFlag::Grace : 0;
        // The notes stay out of the measure because beam() attaches them to the beam. The middle
        // one is a step higher, so the check of the stem tops cannot pass merely because all notes
        // share one height.
        CKvMsg* a = note(0, 0, 2, 5, -30, g, false);
        CKvMsg* b = note(0, 64, 3, 5, -30, g, false);
        CKvMsg* d = note(0, 128, 2, 5, -30, g, false);
        CKvMsg* bm = beam(0, {a, b, d}, -48, -48);
        open(1);
        ASSERT_EQ(view().staffSpace(), 8);
        ASSERT_EQ(view().DrawBeam(*bm), 1);
        const auto bands = shapes<platform::gdi::PolygonShape>();
        // Sixteenths give two bands, the main beam and one level below it.
        ASSERT_EQ(bands.size(), 2u) << c.grace;
        for (const auto& band : bands) EXPECT_EQ(band.points[1].y - band.points[0].y, 3) << "4 thick less one";
        EXPECT_EQ(bands[1].points[0].y - bands[0].points[0].y, c.levelStep);
        // Stems (printing: rectangles of the stem drawer) end on the main beam's middle line.
        std::vector<RECT> stems;
        for (const RecordedCall& call : *log_)
            if (const auto* f = std::get_if<platform::gdi::FillRectShape>(&call.shape)) stems.push_back(f->rect);
        ASSERT_EQ(stems.size(), 3u);
        // For the stem ends a grace beam counts as 2 thick although its drawn band is as thick as
        // a normal one. The middle line is therefore 100 - 48 + 2 = 54 for the normal beam and 53
        // for the grace beam, and the inner stem reaches 53 or 52.
        const double thickness = c.grace ? 2 : 4;
        const int middle = kBottom - 48 + static_cast<int>(thickness / 2);
        EXPECT_EQ(stems[0].top, middle);
        EXPECT_EQ(stems[1].top, middle - 1) << "inner member one unit longer";
        EXPECT_EQ(stems[2].top, middle);
        // The beam's handles: the ends and the middle, squares one staff space wide.
        ASSERT_EQ(bm->m_arrCtrlPoint.size(), 3u);
        for (const auto& p : bm->m_arrCtrlPoint) {
            EXPECT_EQ(p->Width(), sp());
            EXPECT_EQ(p->m_wCtrlType, 11);
        }
        close();
        // Empties the measure for the next round. The pointers a, b, d and bm must not be used
        // after this.
        meas(0).RemoveAllMsg();
    }
}

// A member of a hidden voice stops the whole beam; a beam without members answers -1.
TEST_F(Spanners, HiddenVoiceAndEmptyBeams) {
    CKvMsg* a = note(0, 0, 2, 4, -30, 0, false);
    CKvMsg* b = note(0, 64, 3, 4, -30, 0, false);
    // One of the two members is enough. The first note stays in voice 1, and still nothing of the
    // beam may be drawn.
    b->m_nVoice = 2;
    CKvMsg* bm = beam(0, {a, b}, -48, -48);
    // 0x80 << 2 is 0x200, so the word becomes 0x2FF: the low eight bits stay set and one bit above
    // them is added.
    doc_->m_CtrlTool.word255_ = static_cast<std::uint16_t>((0x80u << 2) | 0xFF);  // voice 2 hidden
    open();
    // A hidden beam counts as handled and answers 1, unlike the beam without members below, so a
    // caller can tell the two apart.
    EXPECT_EQ(view().DrawBeam(*bm), 1);
    EXPECT_TRUE(log_->empty());
    CKvMsg* empty = symbol(1, MsgKind::Beam);
    EXPECT_EQ(view().DrawBeam(*empty), -1);
    close();
}

// On a numbered-notation staff the full draw gives underlines under the digits instead of bands and stems:
// sixteenth, 32nd, sixteenth: two full lines and a third under the middle digit, lower; no handles.
TEST_F(Spanners, NumberedBeamUnderlines) {
    system().GetStaff(0)->m_byStaffType = 6;
    CKvMsg* a = note(0, 0, 0, 5, -30, 0, false);
    CKvMsg* b = note(0, 96, 0, 6, -30, 0, false);
    CKvMsg* d = note(0, 192, 0, 5, -30, 0, false);
    CKvMsg* bm = beam(0, {a, b, d}, -48, -48);
    // The beam flag is set by hand on the notes, after they have been attached to the beam.
    for (CKvMsg* n : {a, b, d}) n->m_wFlags |= MsgFlag::InBeam;
    open();
    ASSERT_EQ(view().DrawBeam(*bm), 1);
    EXPECT_TRUE(shapes<platform::gdi::PolygonShape>().empty()) << "no bands";
    for (const RecordedCall& call : *log_)
        EXPECT_FALSE(std::holds_alternative<platform::gdi::FillRectShape>(call.shape)) << "no stems";
    std::vector<int> digitX;
    // The log was cleared by open(), so the digits found here come from the DrawBeam call itself:
    // on this staff it draws the members as well as their underlines.
    for (const Drawn& t : drawn())
        if (t.text.size() == 1 && t.text[0] >= '0' && t.text[0] <= '7') digitX.push_back(t.x);
    ASSERT_EQ(digitX.size(), 3u);
    std::vector<std::pair<POINT, POINT>> lines;
    for (const auto& line : shapes<platform::gdi::PolylineShape>()) {
        ASSERT_EQ(line.points.size(), 2u);
        EXPECT_EQ(line.points[0].y, line.points[1].y) << "horizontal";
        lines.emplace_back(line.points[0], line.points[1]);
    }
    ASSERT_EQ(lines.size(), 3u);
    // Sorted from top to bottom, so that index 0 is the main line whatever order the lines were
    // drawn in.
    std::sort(lines.begin(), lines.end(), [](const auto& l, const auto& r) { return l.first.y < r.first.y; });
    const auto& main = lines[0];
    // Member places are relative to the measure. MeasXToAbsX brings them to the coordinates in
    // which the lines were recorded.
    const int x0 = meas(0).MeasXToAbsX(a->m_nX, MsgKind::Note);
    const int xb = meas(0).MeasXToAbsX(b->m_nX, MsgKind::Note);
    const int x2 = meas(0).MeasXToAbsX(d->m_nX, MsgKind::Note);
    EXPECT_EQ(main.first.x, x0) << "from the first member";
    EXPECT_GT(main.second.x, x2) << "past the last member by the digit width";
    EXPECT_LT(digitX[0], x0) << "digits centred on their members";
    EXPECT_EQ(lines[1].first.x, main.first.x) << "second level over the whole group";
    EXPECT_EQ(lines[1].second.x, main.second.x);
    EXPECT_GT(lines[1].first.y, main.first.y);
    EXPECT_EQ(lines[2].first.x, xb) << "third level under the middle member only";
    EXPECT_LT(lines[2].second.x, x2);
    EXPECT_GT(lines[2].first.y, lines[1].first.y);
    EXPECT_TRUE(bm->m_arrCtrlPoint.empty()) << "no handles on a numbered staff";
    // Only voice 1 draws the underlines there.
    log_->clear();
    // The voice of the beam decides here; its members are left in voice 1. The call still answers
    // 1, as for a hidden voice.
    bm->m_nVoice = 2;
    EXPECT_EQ(view().DrawBeam(*bm), 1);
    EXPECT_TRUE(log_->empty());
    close();
}

// AdjustBeam gives chord members the stems DrawBeam draws, draws nothing for notes, and leaves a beam of one
// member alone.
TEST_F(Spanners, AdjustBeamAlone) {
    struct Case {
        const char* name;
        int beamY;
        int stemSign;  // -1: stems up to a beam above
    };
    // The chord notes lie at -8 and -20, so -64 is above both and 40 is below both. Up stems are
    // negative and down stems positive, hence the sign by which the stems are multiplied below.
    const Case cases[] = {{"beam above", -64, -1}, {"beam below", 40, 1}};
    for (const Case& c : cases) {
        std::vector<CKvMsg*> members;
        CKvMsg* chords[2] = {};
        for (int k = 0; k < 2; ++k) {
            chords[k] = render_test::addSymbol(meas(0), MsgKind::Chord, 1, static_cast<short>(k * 96), 0);
            chords[k]->m_wType = 4;
            for (short y : {-8, -20}) {
                CKvMsg* n = render_test::addSymbol(*chords[k], MsgKind::Note, 1, static_cast<short>(k * 96), y);
                n->m_wType = 4;
                // Starting from no stem at all, so that any length found later was put there by
                // AdjustBeam.
                n->m_nStem = 0;
                members.push_back(n);
            }
        }
        CKvMsg* bm = symbol(0, MsgKind::Beam, 0, static_cast<short>(c.beamY));
        bm->m_nY2 = static_cast<std::int16_t>(c.beamY);
        bm->AddMsg(chords[0], 1, 1);
        bm->AddMsg(chords[1], 1, 1);
        open();
        view().AdjustBeam(*bm);
        EXPECT_TRUE(shapes<platform::gdi::PolygonShape>().empty()) << c.name;
        EXPECT_TRUE(drawn().empty()) << c.name;
        std::vector<std::int32_t> adjusted;
        for (CKvMsg* n : members) {
            EXPECT_TRUE(n->m_wFlags & MsgFlag::InChord) << c.name;
            EXPECT_GT(n->m_nStem * c.stemSign, 0) << c.name << ": towards the beam";
            adjusted.push_back(n->m_nStem);
        }
        // A stem length is the beam's y minus the note's. For the beam at -64 that is about -56
        // and -44, for the one at 40 about 48 and 60. The difference is -12 in both cases, and the
        // tolerance of 1 allows for rounding.
        EXPECT_NEAR(adjusted[0] - adjusted[1], -12, 1) << c.name << ": both reach the same line";
        // Cleared again, because otherwise a DrawBeam that left the stems untouched would also
        // pass the comparison.
        for (CKvMsg* n : members) n->m_nStem = 0;
        view().DrawBeam(*bm);
        for (std::size_t i = 0; i < members.size(); ++i)
            EXPECT_EQ(members[i]->m_nStem, adjusted[i]) << c.name << " member " << i;
        close();
        meas(0).RemoveAllMsg();
    }
    // One member: nothing to adjust.
    CKvMsg* chord = render_test::addSymbol(meas(0), MsgKind::Chord, 1, 0, 0);
    CKvMsg* n = render_test::addSymbol(*chord, MsgKind::Note, 1, 0, -8);
    // A recognisable length that shows whether AdjustBeam wrote to the note.
    n->m_nStem = 77;
    CKvMsg* single = symbol(0, MsgKind::Beam, 0, -64);
    single->AddMsg(chord, 1, 1);
    open();
    view().AdjustBeam(*single);
    EXPECT_EQ(n->m_nStem, 77);
    EXPECT_TRUE(log_->empty());
    close();
}

// ---- rests --------------------------------------------------------------------------------------------

TEST_F(Spanners, RestGlyphsLedgersAndDots) {
    open();
    const int S = sp();
    struct Case {
        int value;
        int y;
        std::uint8_t glyph;
        int glyphDy;   // from the rest's place
        bool ledger;
    };
    // Values 1 and 2 share one glyph and differ in height: value 1 stands half a space higher. The
    // ledger line is a glyph of its own, index 2 of the same table, and must appear just for the
    // rests outside the staff.
    const Case cases[] = {
        {1, -2 * S, tableAt(codeRest, 1), -S / 2, false},
        {2, -2 * S, tableAt(codeRest, 1), 0, false},
        {2, -5 * S, tableAt(codeRest, 1), 0, true},   // above the third ledger space
        {1, -5 * S, tableAt(codeRest, 1), -S / 2, true},
        {1, 2 * S, tableAt(codeRest, 1), -S / 2, true},  // below the staff
        {3, -2 * S, tableAt(codeRest, 3), 0, false},
    };
    for (const Case& c : cases) {
        CKvMsg* r = symbol(0, MsgKind::Rest, 64, static_cast<short>(c.y));
        r->m_wType = static_cast<std::uint16_t>(c.value);
        // Earlier rests stay in the measure, but DrawRest draws the one it is given, so clearing
        // the log is enough to separate the rounds.
        log_->clear();
        EXPECT_EQ(view().DrawRest(*r, 0), 1);
        const auto glyphs = drawnOf(c.glyph);
        ASSERT_FALSE(glyphs.empty()) << c.value << " at " << c.y;
        EXPECT_EQ(glyphs[0].y, kBottom + c.y + c.glyphDy) << c.value;
        EXPECT_EQ(!drawnOf(tableAt(codeRest, 2)).empty(), c.ledger) << c.value << " at " << c.y;
        // DrawRest leaves the width of the glyph, negated, with the rest, where drawnStem() reads
        // it. It is stored even when no dot follows.
        EXPECT_EQ(quorbel::roles::drawnStem(*r), -doc_->SymbolSize(SymbolEntry::Rests + c.value).cx);
    }
    // A dotted sixteenth's dot is 1.5 spaces higher, after the glyph and the dot offset.
    CKvMsg* r = symbol(0, MsgKind::Rest, 64, static_cast<short>(-2 * S));
    r->m_wType = 5;
    r->m_byDots = 2;
    // The dot offset, which appears as the 1 in the expected x below; the 8 beside it is the glyph
    // width. A second dot follows two such widths later, at 16.
    r->m_wLayoutC = 1;
    log_->clear();
    view().DrawRest(*r, 0);
    const auto dots = drawnOf(codeDot);
    const auto glyph = drawnOf(tableAt(codeRest, 5));
    ASSERT_EQ(dots.size(), 2u);
    ASSERT_EQ(glyph.size(), 1u);
    EXPECT_EQ(dots[0].y, glyph[0].y - 3 * S / 2);
    EXPECT_EQ(dots[0].x, glyph[0].x + 1 + 8);
    EXPECT_EQ(dots[1].x - dots[0].x, 2 * 8);
    // Value 10 is refused; a hidden voice draws nothing and answers 1.
    r->m_wType = 10;
    EXPECT_EQ(view().DrawRest(*r, 0), -1);
    // Back to a legal value, so that the next answer comes from the voice and not from the refused
    // value.
    r->m_wType = 3;
    r->m_nVoice = 3;
    // The current voice is a different one from the rest's, and clearing bit 2 makes the word
    // 0xFB, which hides voice 3. The rest is then skipped with answer 1, not with the -1 of a
    // refused value.
    doc_->m_CtrlTool.currentVoice_ = 1;
    doc_->m_CtrlTool.word255_ = 0xFF & ~0x04;
    log_->clear();
    EXPECT_EQ(view().DrawRest(*r, 0), 1);
    EXPECT_TRUE(log_->empty());
    close();
}

TEST_F(Spanners, SlashRestAndMultiMeasureRest) {
    open();
    CKvMsg* r = symbol(0, MsgKind::Rest, 64, static_cast<short>(-2 * sp()));
    r->m_wType = 3;
    // This style replaces the glyph by a filled slanted band, so no text may be recorded. Its
    // first edge climbs two spaces while going two to the right; y shrinks upwards, which is why
    // the subtraction for the height is turned round.
    r->m_wStyle = 2;
    view().DrawRest(*r, 0);
    const auto slash = shapes<platform::gdi::PolygonShape>();
    ASSERT_EQ(slash.size(), 1u);
    EXPECT_EQ(slash[0].points[1].x - slash[0].points[0].x, 2 * sp());
    EXPECT_EQ(slash[0].points[0].y - slash[0].points[1].y, 2 * sp());
    EXPECT_TRUE(drawn().empty());

    log_->clear();
    CKvMsg* multi = symbol(1, MsgKind::MultiMeasRest, 38, 16);
    // Both ends are places within the measure, so the end is converted with MeasXToAbsX like the
    // start and is not added to it.
    multi->m_nX2 = 218;
    multi->m_wValue = 12;
    EXPECT_EQ(view().DrawLongrest(*multi), 1);
    const auto texts = drawn();
    // The two end strokes come first and the number last, as one text of two digits. The bar
    // between the strokes is the single polygon checked at the end.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[2].text, "12");
    const int x1 = meas(1).MeasXToAbsX(38, MsgKind::MultiMeasRest);
    const int x2 = meas(1).MeasXToAbsX(218, MsgKind::MultiMeasRest);
    const int strokeWidth = 8;  // the end strokes stand right-aligned at the ends
    EXPECT_EQ(texts[0].x + strokeWidth, x1);
    EXPECT_EQ(texts[1].x + strokeWidth, x2);
    EXPECT_EQ(shapes<platform::gdi::PolygonShape>().size(), 1u);
    close();
}

// Numbered notation: "0" with dashes for the long values, underlines for the short ones.
TEST_F(Spanners, NumberedRests) {
    system().GetStaff(0)->m_byStaffType = 6;
    struct Case {
        int value;
        int dots;
        int dashes;
        int underlines;
    };
    // The digit counts as one beat and each dash as one more: value 1 has three dashes for four
    // beats, value 2 has one, and a dot on value 2 adds a third beat as another dash. Below a beat
    // there are underlines, one for value 4 and two for value 5.
    const Case cases[] = {{1, 0, 3, 0}, {2, 0, 1, 0}, {2, 1, 2, 0}, {3, 0, 0, 0}, {4, 0, 0, 1}, {5, 0, 0, 2}};
    open();
    for (const Case& c : cases) {
        CKvMsg* r = symbol(0, MsgKind::Rest, 16, 0);
        r->m_wType = static_cast<std::uint16_t>(c.value);
        r->m_byDots = static_cast<std::uint8_t>(c.dots);
        log_->clear();
        EXPECT_EQ(view().DrawRest(*r, 0), 1);
        const auto texts = drawn();
        ASSERT_FALSE(texts.empty()) << c.value;
        EXPECT_EQ(texts[0].text, "0");
        int dashes = 0, underlines = 0;
        for (const auto& line : shapes<platform::gdi::PolylineShape>()) {
            ASSERT_EQ(line.points.size(), 2u);
            EXPECT_EQ(line.points[0].y, line.points[1].y) << "horizontal";
            // Underlines start under the digit, dashes after it.
            (line.points[0].x == texts[0].x ? underlines : dashes)++;
        }
        EXPECT_EQ(dashes, c.dashes) << c.value << " dots " << c.dots;
        EXPECT_EQ(underlines, c.underlines) << c.value;
        meas(0).RemoveAllMsg();
    }
    // Another voice than 1 draws nothing there.
    CKvMsg* r = symbol(0, MsgKind::Rest, 16, 0);
    r->m_nVoice = 2;
    log_->clear();
    EXPECT_EQ(view().DrawRest(*r, 0), 1);
    EXPECT_TRUE(log_->empty());
    close();
}

// ---- tremolos and tuplets -----------------------------------------------------------------------------

TEST_F(Spanners, TremoloStrokes) {
    struct Case {
        int value;
        int fullWidth;  // strokes over the full width (with stems to them)
    };
    // With value 3 all strokes are short and touch no stem. With value 5 the first stroke goes
    // from stem to stem and the others stay short, so two stems have to be drawn up to it.
    for (const Case c : {Case{3, 0}, Case{5, 1}}) {
        CKvMsg* a = note(0, 0, 3, c.value, -30, MsgFlag::TremoloStart);
        CKvMsg* b = note(0, 200, 3, c.value, -30, MsgFlag::TremoloEnd);
        // Three staff spaces above the notes, with the end place set from the second note in the
        // same way.
        CKvMsg* t = symbol(0, MsgKind::Tremolo, a->m_nX, static_cast<short>(a->m_nY - 3 * sp()));
        t->m_nX2 = b->m_nX;
        t->m_nY2 = static_cast<std::int16_t>(b->m_nY - 3 * sp());
        t->m_wStyle = 3;
        open();
        view().DrawTremolo(*t);
        const auto strokes = shapes<platform::gdi::PolygonShape>();
        ASSERT_EQ(strokes.size(), 3u) << c.value;
        // The first stroke is the candidate for the full width and the third is a short one in
        // both cases, so comparing the two shows the difference without fixing either width.
        const int full = strokes[0].points[2].x - strokes[0].points[0].x;
        const int inset = strokes[2].points[2].x - strokes[2].points[0].x;
        if (c.fullWidth) EXPECT_GT(full, inset);
        else EXPECT_EQ(full, inset);
        int stems = 0;
        for (const RecordedCall& call : *log_) stems += std::holds_alternative<platform::gdi::FillRectShape>(call.shape);
        EXPECT_EQ(stems, c.fullWidth ? 2 : 0) << c.value;
        close();
        meas(0).RemoveAllMsg();
    }
}

TEST_F(Spanners, TupletNumberGlyphsAndMissingMembers) {
    CKvMsg* a = note(0, 0, 2, 4, -30);
    CKvMsg* b = note(0, 100, 2, 4, -30);
    auto* t = new CKvMsg(static_cast<CKvObject*>(&meas(0)));
    t->m_nKind = MsgKind::MeasTuplet;
    t->m_nVoice = 1;
    // Set up like the ties: both notes hold the tuplet, and it finds them again by the ids in
    // m_dwLinkID and m_nStem.
    a->AddMsg(t, 1, 0);
    b->AddMsg(t, 0, 0);
    t->m_dwLinkID = a->m_dwMsgID;
    t->m_nStem = static_cast<std::int32_t>(b->m_dwMsgID);
    // The two numbers of the ratio share one word, 3 in the low byte and 2 in the high byte, which
    // is drawn as 3:2 with one glyph for each part, 8 apart.
    t->m_wValue = 3 | (2 << 8);
    t->m_wFlags = 0x10 | 4;  // ratio, the number alone
    open();
    EXPECT_EQ(view().DrawMeasTuplet(*t), 1);
    const auto glyphs = drawn();
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[0].text[0], static_cast<char>(tableAt(codeTuplet, 3)));
    EXPECT_EQ(glyphs[1].text[0], static_cast<char>(codeTupletDoubleDot));
    EXPECT_EQ(glyphs[2].text[0], static_cast<char>(tableAt(codeTuplet, 2)));
    EXPECT_EQ(glyphs[1].x - glyphs[0].x, 8);
    EXPECT_EQ(glyphs[2].x - glyphs[1].x, 8);
    // Lines would belong to a bracket, which the flag for the number alone leaves out.
    EXPECT_TRUE(shapes<platform::gdi::PolylineShape>().empty());
    // A member id the map does not hold.
    t->m_nStem = 999999;
    log_->clear();
    // The members have to be looked up before anything is drawn, so that a missing one gives -1
    // and leaves no half-drawn tuplet.
    EXPECT_EQ(view().DrawMeasTuplet(*t), -1);
    EXPECT_TRUE(log_->empty());
    close();
}

// ---- ties and slurs -----------------------------------------------------------------------------------

TEST_F(Spanners, TiesInOneBlockAndAcrossBlocks) {
    CKvMsg* a = note(0, 64, 3, 3, -30);
    CKvMsg* b = note(0, 192, 3, 3, -30);
    CKvMsg* inside = tie(MsgKind::Tie, a, b);
    CKvMsg* c = note(3, 200, 3, 3, -30);
    CKvMsg* d = note(4, 0, 3, 3, -30);
    CKvMsg* across = tie(MsgKind::Tie, c, d);
    open();
    // Through the traversal: pieces and arcs per call.
    int drawnInside = 0, drawnAcross = 0;
    std::vector<int> pieces;
    // Back to the zero origin, since whole blocks are drawn here and not single symbols placed
    // against kBottom.
    view().KvSetOrgXY(0, 0);
    CKvPage& p = page(0);
    for (short blockIndex = 0; blockIndex < 2; ++blockIndex) {
        log_->clear();
        view().KvDrawBlock(*p.GetBlock(blockIndex), 0);
        const auto arcs = shapes<platform::gdi::ArcShape>();
        (blockIndex == 0 ? drawnInside : drawnAcross) = static_cast<int>(arcs.size());
        // Read after each block, because the tie is drawn in two halves during separate
        // KvDrawBlock calls. A value left over from the first half would disturb later drawing.
        pieces.push_back(static_cast<int>(across->m_nBeamState));
        if (blockIndex == 0) {
            // The end note's call of a tie inside the block draws nothing.
            log_->clear();
            // The second argument tells the end note's call, 0, from the start note's, 1. Both
            // notes hold the tie, so without this distinction it would be drawn twice.
            EXPECT_EQ(view().DrawTieSlur(*inside, 0), 1);
            EXPECT_TRUE(log_->empty());
        }
    }
    EXPECT_GT(drawnInside, 0);
    EXPECT_GT(drawnAcross, 0) << "the second half in the next block";
    EXPECT_EQ(pieces, (std::vector<int>{0, 0})) << "piece word idle after drawing";
    // A tie inside one block has three handles; one split over two blocks has four.
    EXPECT_EQ(inside->m_nCtrlNum, 3);
    EXPECT_EQ(across->m_nCtrlNum, 4);
    // An end id the map does not hold is a missing note, not an error.
    inside->m_nStem = 999999;
    EXPECT_EQ(view().DrawTieSlur(*inside, 1), -1);
    close();
}

TEST_F(Spanners, CurveThicknessAndDegenerateSlurs) {
    CKvMsg* a = note(0, 64, 3, 3, -30);
    CKvMsg* b = note(0, 192, 3, 3, -30);
    CKvMsg* s = tie(MsgKind::Slur, a, b);
    open();
    // Thickness factor 0: one pass (two arcs).
    doc_->m_CtrlTool.proportions_[CKvCtrlTool::kTieShapeFirst + 3] = 0;
    EXPECT_EQ(view().DrawSlur(*s, 1, 100, 90, 140, 90, 8, 8), 1);
    EXPECT_EQ(shapes<platform::gdi::ArcShape>().size() + shapes<platform::gdi::PolylineShape>().size(), 2u);
    // Ends and peak on one x.
    log_->clear();
    // With the offsets and the peak at 0 and both ends at x 100 the curve has no width left to be
    // computed from, and the answer is -1.
    s->m_nX = s->m_nX2 = 0;
    s->m_wValue = 0;
    EXPECT_EQ(view().DrawSlur(*s, 1, 100, 90, 100, 70, 8, 8), -1);
    // A free slur of thickness 0 is one dotted curve; its start and width are written back.
    CKvMsg* free = symbol(1, MsgKind::FreeSlur, 0, -10);
    free->m_nX2 = 80;
    free->m_wValue = 40;
    // The height of the peak is signed but kept in an unsigned field, so -12 is stored as its bit
    // pattern. Negative means above the ends.
    free->m_dwLinkID = static_cast<std::uint32_t>(-12);
    log_->clear();
    view().KvSetOrgXY(50, kBottom);
    // The -1 coordinates stand for no notes: a free slur takes its place from its own fields and
    // the origin. With the origin at 50 the start must come out as 50 plus its place in the
    // measure.
    EXPECT_EQ(view().DrawSlur(*free, 0, -1, -1, -1, -1, 0, 0), 1);
    const int x1 = 50 + meas(1).GetRealPosX(free);
    EXPECT_EQ(static_cast<std::int16_t>(free->m_wLayoutD), x1);
    EXPECT_EQ(static_cast<std::int16_t>(free->m_wLayoutA), kBottom - 10);
    // For a free slur this field holds the width, 80, and not the end x that DrawMsgLine stores in
    // it.
    EXPECT_EQ(static_cast<std::int16_t>(free->m_wLayoutC), 80);
    // A huge thickness is capped: the pass count stays bounded.
    free->m_dwReserved = 0x7FFFFFFF;
    log_->clear();
    view().DrawSlur(*free, 0, -1, -1, -1, -1, 0, 0);
    // At most 512 passes of two curve pieces, with 8 calls to spare for setup, which is 1032
    // entries. Without a cap this thickness would keep the loop running almost without end.
    EXPECT_LE(log_->size(), 2u * 512u + 8u);
    close();
}

// ---- lines and spanners -------------------------------------------------------------------------------

TEST_F(Spanners, StraightLinesByThickness) {
    open();
    struct Case {
        std::uint32_t points;
        short result;
        bool band;
    };
    // The thickness in m_dwReserved chooses the way of drawing: 0 is a dashed line and the one
    // case that answers 0, 1 is a single thin line, and 3 is a filled band.
    for (const Case c : {Case{0, 0, false}, Case{1, 1, false}, Case{3, 1, true}}) {
        CKvMsg* line = symbol(0, MsgKind::Line, 10, -20);
        line->m_nX2 = 60;
        line->m_nY2 = 8;
        line->m_dwReserved = c.points;
        log_->clear();
        EXPECT_EQ(view().DrawMsgLine(*line), c.result) << c.points;
        EXPECT_EQ(shapes<platform::gdi::PolygonShape>().size(), c.band ? 1u : 0u) << c.points;
        if (c.points == 0) {
            EXPECT_GT(shapes<platform::gdi::PolylineShape>().size(), 1u) << "dashed";
        } else if (c.points == 1) {
            EXPECT_EQ(shapes<platform::gdi::PolylineShape>().size(), 1u);
        }
        // The end is stored relative to the start. From y -20 with an offset of 8 the line ends at
        // -12, so m_wLayoutB must be 100 - 12 = 88, while m_wLayoutC holds the absolute end x and
        // not the width.
        const int x1 = meas(0).GetRealPosX(line);
        EXPECT_EQ(static_cast<std::int16_t>(line->m_wLayoutD), x1);
        EXPECT_EQ(static_cast<std::int16_t>(line->m_wLayoutA), kBottom - 20);
        EXPECT_EQ(static_cast<std::int16_t>(line->m_wLayoutC), x1 + 60);
        EXPECT_EQ(static_cast<std::int16_t>(line->m_wLayoutB), kBottom - 12);
    }
    close();
}

TEST_F(Spanners, HairpinsAndTheDecrescendoMovedOnce) {
    CKvMsg* cresc = symbol(1, MsgKind::Hairpin, 0, 12);
    // A positive width opens to the right. The signed offsets -3 and 3 are the two ends of the
    // opening around the tip: with the tip at 100 + 12 = 112 they lie at 109 and 115.
    cresc->m_wValue = 40;
    cresc->m_dwLinkID = static_cast<std::uint32_t>(-3);
    cresc->m_nY2 = 3;
    open();
    view().KvSetOrgXY(0, kBottom);
    view().DrawCDCrescendo(*cresc);
    const int start = meas(1).GetRealPosX(cresc);
    EXPECT_EQ(static_cast<std::int16_t>(cresc->m_wLayoutD), start) << "tip";
    EXPECT_EQ(static_cast<std::int16_t>(cresc->m_wLayoutC), start + 40) << "open end";
    EXPECT_EQ(static_cast<std::int16_t>(cresc->m_wLayoutA), kBottom + 9);
    EXPECT_EQ(static_cast<std::int16_t>(cresc->m_wLayoutB), kBottom + 15);
    EXPECT_EQ(cresc->m_nX2, kBottom + 12) << "tip y";
    const auto legs = shapes<platform::gdi::PolylineShape>();
    // Both legs form one polyline that turns at the tip, so the tip is its middle point.
    ASSERT_EQ(legs.size(), 1u);
    EXPECT_EQ(legs[0].points[1].x, start);

    close();

    // A decrescendo whose left end lies in the measure before: moved there once (after that measure's
    // symbols), drawn with its tip at the right, and not moved again.
    CKvMsg* dim = symbol(1, MsgKind::Hairpin, 0, 12);
    // A negative width runs to the left: from x 0 of measure 1 the open end falls 40 units back,
    // into measure 0.
    dim->m_wValue = static_cast<std::uint16_t>(-40);
    open();
    view().KvSetOrgXY(0, 0);
    // The move happens while the whole block is traversed, so calling the hairpin drawer alone
    // would not be enough here. m_byState records that it took place.
    view().KvDrawBlock(block(0, 0), 0);
    EXPECT_EQ(dim->m_byState, 1);
    EXPECT_EQ(dim->m_pParent, &meas(0));
    EXPECT_EQ(static_cast<std::int16_t>(dim->m_wLayoutD) - static_cast<std::int16_t>(dim->m_wLayoutC), 40);
    bool listed = false;
    // The parent pointer alone could be changed without the lists following, so both measures are
    // searched: the hairpin has to be in the new one and gone from the old one.
    for (short i = 0; i < meas(0).GetMsgNum(); ++i) listed = listed || meas(0).GetMsg(i) == dim;
    EXPECT_TRUE(listed) << "moved through the containers";
    for (short i = 0; i < meas(1).GetMsgNum(); ++i) EXPECT_NE(meas(1).GetMsg(i), dim);
    const std::int16_t placed = dim->m_nX;
    const std::uint16_t tip = dim->m_wLayoutD;
    // The second pass must find the state set and leave the hairpin alone, or it would wander
    // further with every repaint.
    view().KvDrawBlock(block(0, 0), 0);
    EXPECT_EQ(dim->m_nX, placed) << "not moved again";
    EXPECT_NEAR(dim->m_wLayoutD, tip, 1) << "the same place, up to the measure position's rounding";
    close();
}

TEST_F(Spanners, OctavePedalTrillRollAndGlissando) {
    open();
    CKvMsg* octave = symbol(0, MsgKind::OctaveLine, 0, -24);
    octave->m_wType = 1;
    octave->m_nX2 = 60;
    view().DrawVabPedal(*octave);
    const auto glyph = drawnOf(tableAt(codePedal, 1));
    ASSERT_EQ(glyph.size(), 1u);
    const int w = 8;
    auto lines = shapes<platform::gdi::PolylineShape>();
    ASSERT_FALSE(lines.empty());
    // The line begins half a space after the glyph, whose width is 8, and for the octave sign it
    // is raised by 8 / 3 = 2 units. The pedal line below has no such rise.
    EXPECT_EQ(lines[0].points[0].x, glyph[0].x + w + sp() / 2);
    EXPECT_EQ(lines[0].points[0].y, glyph[0].y - w / 3);

    log_->clear();
    CKvMsg* pedal = symbol(0, MsgKind::PedalLine, 0, 8);
    pedal->m_wType = 3;
    pedal->m_nX2 = 60;
    view().DrawVabPedal(*pedal);
    const auto ped = drawnOf(tableAt(codePedal, 3));
    lines = shapes<platform::gdi::PolylineShape>();
    ASSERT_EQ(ped.size(), 1u);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].points[0].y, ped[0].y) << "on the base line";

    // A trill line shorter than one glyph still draws one glyph.
    log_->clear();
    CKvMsg* trill = symbol(0, MsgKind::TrillLine, 0, -24);
    trill->m_nX2 = 2;
    view().DrawTrills(*trill);
    EXPECT_EQ(drawn().size(), 1u);

    // A roll whose end x is 1 is vertical: every glyph on one x.
    log_->clear();
    // Here 1 is a marker and not a distance: taken as an offset it would slant the roll by one
    // unit.
    CKvMsg* roll = symbol(0, MsgKind::RolledChord, 0, -16);
    roll->m_nX2 = 1;
    roll->m_nY2 = 16;
    view().DrawRolled_chord(*roll);
    const auto rolls = drawn();
    ASSERT_GT(rolls.size(), 1u);
    for (const Drawn& d : rolls) EXPECT_EQ(d.x, rolls[0].x);

    // A wavy glissando shows no label; a straight one does.
    for (int style : {2, 3}) {
        log_->clear();
        CKvMsg* gliss = symbol(0, MsgKind::RolledChord, 0, -16);
        gliss->m_wStyle = static_cast<std::uint16_t>(style);
        gliss->m_nX2 = 80;
        gliss->m_nY2 = 12;
        EXPECT_EQ(view().DrawRolled_chord(*gliss), 1);
        bool label = false;
        for (const Drawn& d : drawn()) label = label || d.text == "gliss.";
        EXPECT_EQ(label, style == 2) << style;
    }
    close();
}

// The device state every drawer puts back.
TEST_F(Spanners, DeviceStateIsPutBack) {
    CKvMsg* a = note(0, 0, 2, 5, -30, 0, false);
    CKvMsg* b = note(0, 64, 3, 5, -30, 0, false);
    CKvMsg* bm = beam(0, {a, b}, -24, -24);
    CKvMsg* r = symbol(1, MsgKind::Rest, 64, -8);
    // A size of its own and, below, a slanted roll are used so that the drawers have state to
    // change and put back.
    r->m_wSize = 12;
    CKvMsg* roll = symbol(2, MsgKind::RolledChord, 0, -16);
    roll->m_nX2 = 40;
    roll->m_nY2 = 10;
    open();
    // Taken after open(), since opening the view may set these itself. The comparison follows all
    // three drawers together, so a failure does not tell which of them left its mark.
    const COLORREF colour = dc_->GetTextColor();
    const UINT align = dc_->GetTextAlign();
    const CSize window = dc_->GetWindowExt();
    const short percent = view().sizePercent();
    view().DrawBeam(*bm);
    view().DrawRest(*r, 0);
    view().DrawRolled_chord(*roll);
    EXPECT_EQ(dc_->GetTextColor(), colour);
    EXPECT_EQ(dc_->GetTextAlign(), align);
    EXPECT_EQ(dc_->GetWindowExt(), window);
    EXPECT_EQ(view().sizePercent(), percent);
    long ox = 0, oy = 0;
    view().KvGetOrgXY(ox, oy);
    EXPECT_EQ(ox, 0);
    EXPECT_EQ(oy, kBottom);
    close();
}

// Two staves, one block.
class SpannersTwoStaves : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        makeScore(2, 8, 2, 4);
    }
};

// On two staves a decrescendo moves only into a measure of its own staff: a left end nearest the other
// staff's row leaves it where it is.
TEST_F(SpannersTwoStaves, DecrescendoMovesOnlyWithinItsStaff) {
    CKvBlock& b = block(0, 0);
    CKvMeas& m0 = *system().GetMeas(0, 0);
    CKvMeas& m1 = *system().GetMeas(0, 1);
    ASSERT_EQ(b.GetStaff(0), m1.staff());
    // The distance between the two staff rows. Added to a y measured from the upper staff, it
    // gives the same place on the lower one.
    const int rowGap = b.rowY(1) - b.rowY(0);
    ASSERT_GT(rowGap, 0);
    struct Case {
        const char* name;
        int y;
        bool moved;
    };
    // Both hairpins reach back into the time of measure 0, and just their height differs. At
    // rowGap - 8 the left end is nearest the lower staff, so the measure found there belongs to
    // another staff and the move is refused.
    const Case cases[] = {{"on its own staff", -8, true}, {"nearest the staff below", rowGap - 8, false}};
    for (const Case& c : cases) {
        CKvMsg* dim = render_test::addSymbol(m1, MsgKind::Hairpin, 1, 0, static_cast<short>(c.y));
        dim->m_wValue = static_cast<std::uint16_t>(-40);
        auto dc = recorder(96, DT_RASDISPLAY);
        ASSERT_EQ(view().KvOpen(dc.get(), doc_.get(), 0, 0), 1);
        view().KvSetOrgXY(0, 0);
        view().KvDrawBlock(b, 0);
        EXPECT_EQ(dim->m_pParent, c.moved ? &m0 : &m1) << c.name;
        EXPECT_EQ(dim->m_byState, c.moved ? 1 : 0) << c.name;
        // Drawn either way at its stored width: 40, or a little less when the first drawing re-fitted the block's
        // first measure and so narrowed the measure its far end lies in.
        const int width = -static_cast<std::int16_t>(dim->m_wValue);
        EXPECT_NEAR(width, 40, 3) << c.name;
        EXPECT_EQ(static_cast<std::int16_t>(dim->m_wLayoutD) - static_cast<std::int16_t>(dim->m_wLayoutC), width)
            << c.name << ": drawn either way";
        // The recorder is local to this round, so the view has to let go of it before the block
        // ends.
        view().KvClose();
        // Removed through its present parent, as the hairpin may now lie in either measure and
        // must not be drawn again in the next round.
        static_cast<CKvMeas*>(dim->m_pParent)->RemoveAllMsg();
    }
}

// A beam whose second member is shown on the staff below: that member's stem rises from its place on the
// lower staff to the same beam line as the first member's.
TEST_F(SpannersTwoStaves, CrossStaffBeamStems) {
    doc_->m_nScoreFontSize = 24;
    CKvBlock& b = block(0, 0);
    CKvMeas& m0 = *system().GetMeas(0, 0);
    const int sp = doc_->m_nLineSpace;
    // Takes y directly instead of a step. The note is not added to the measure, because the beam
    // takes it.
    auto makeNote = [&](short x, int y) {
        auto* n = new CKvMsg(&m0, POINT{x, static_cast<LONG>(y)}, MsgKind::Note, 1, 4, 1, 0, -30, 0, 0, 0);
        const std::uint8_t head[12] = {64, 100, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        n->SetHead(12, head);
        return n;
    };
    CKvMsg* upper = makeNote(32, -2 * sp);
    CKvMsg* lower = makeNote(160, -2 * sp);
    lower->m_wFlags |= MsgFlag::CrossDown;
    // For a member shown on the other staff m_nY2 is its place relative to that staff, here two
    // spaces above the lower row's zero line.
    lower->m_nY2 = static_cast<std::int16_t>(-2 * sp);
    CKvMsg* bm = render_test::addSymbol(m0, MsgKind::Beam, 1, 32, static_cast<short>(-6 * sp));
    bm->m_nY2 = static_cast<std::int16_t>(-6 * sp);
    bm->AddMsg(upper, 1, 1);
    bm->AddMsg(lower, 1, 1);
    auto dc = recorder(96, DT_RASPRINTER);
    ASSERT_EQ(view().KvOpen(dc.get(), doc_.get(), 1, 0), 1);
    log_->clear();
    view().KvSetOrgXY(0, 0);
    view().KvDrawBlock(b, 0);
    const int row0 = b.m_rcBlock.top + b.rowY(0);
    const int row1 = b.m_rcBlock.top + b.rowY(1);
    // Makes sure the rows are far enough apart that the feet of the two stems cannot be mistaken
    // for one another.
    ASSERT_GT(row1 - row0, 4 * sp);
    // Stems: rectangles starting on the beam line (above the upper staff) going down.
    std::vector<RECT> stems;
    // Other filled rectangles may be in the log of a whole block. Stems are recognised by a top
    // more than four spaces above the upper row, where the beam at six spaces lies, and by being
    // longer than one space.
    for (const RecordedCall& call : *log_)
        if (const auto* f = std::get_if<platform::gdi::FillRectShape>(&call.shape))
            if (f->rect.top < row0 - 4 * sp && f->rect.bottom > f->rect.top + sp) stems.push_back(f->rect);
    ASSERT_EQ(stems.size(), 2u);
    // Ordered by x, so index 0 is the upper note at 32 and index 1 the lower one at 160, whatever
    // the drawing order was.
    std::sort(stems.begin(), stems.end(), [](const RECT& l, const RECT& r) { return l.left < r.left; });
    EXPECT_NEAR(stems[0].top, stems[1].top, 1) << "one beam line";
    EXPECT_NEAR(stems[0].bottom, row0 - 2 * sp, 1) << "upper member on its staff";
    EXPECT_NEAR(stems[1].bottom, row1 - 2 * sp, 1) << "lower member on the staff below";
    view().KvClose();
}

}  // namespace
