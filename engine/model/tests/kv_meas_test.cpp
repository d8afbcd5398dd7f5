#include "engine/model/kv_meas.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/model/engine_context.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace {

// One staff of three 4/4 measures in a system.
struct MeasFixture {
    CKvSystem system;
    CKvStaff* staff = nullptr;

    explicit MeasFixture(long measures = 3, short beats = 4) {
        staff = new CKvStaff;
        staff->Initialize(&system, ObjType::Staff);
        staff->m_pParent = &system;
        system.m_pStaffArray->Add(staff);
        staff->Create(measures, 1, beats, 4);
    }
    ~MeasFixture() { quorbel::resetEngineContext(); }

    CKvMeas& meas(long i = 0) { return *staff->GetMeas(i); }

    static CKvMsg* make(std::uint8_t kind, std::int16_t x, std::uint8_t voice = 1) {
        auto* msg = new CKvMsg;
        msg->m_nKind = kind;
        msg->m_nX = x;
        msg->m_nVoice = voice;
        return msg;
    }
    CKvMsg* add(long m, std::uint8_t kind, std::int16_t x, std::uint8_t voice = 1) {
        CKvMsg* msg = make(kind, x, voice);
        meas(m).AddMsg(msg, 1, 1);
        return msg;
    }
    // A note with a duration (value code: 2 half, 3 quarter).
    CKvMsg* note(long m, std::int16_t x, std::uint16_t value, std::uint8_t voice = 1) {
        CKvMsg* n = add(m, MsgKind::Note, x, voice);
        n->m_wType = value;
        n->CalcPlayTime();
        return n;
    }
    // A container (beam or chord) holding new notes at the given x.
    CKvMsg* group(long m, std::uint8_t kind, std::vector<std::int16_t> xs, std::uint8_t voice = 1) {
        CKvMsg* g = add(m, kind, xs.front(), voice);
        for (std::int16_t x : xs) {
            CKvMsg* n = make(MsgKind::Note, x, voice);
            n->m_wType = 4;
            g->AddMsg(n, 1, 0);
            n->CalcPlayTime();
        }
        g->CalcPlayTime();
        return g;
    }
};

TEST(Meas, CoordinateConversions) {
    MeasFixture f;
    CKvMeas& m = f.meas();
    // Before the block gives the measure a rectangle nothing is stored and positions convert unscaled.
    EXPECT_EQ(m.MeasXToAbsX(128, MsgKind::Line), 128);
    EXPECT_EQ(m.AbsXToMeasX(128, MsgKind::Line), 128);
    EXPECT_EQ(m.GetRealWidth(), 0);

    m.m_nRealWidth = 0;
    m.m_rcMeas = CRect(0, 0, 440, 40);
    m.m_nHeaderWidth = 40;
    m.m_nNoteRightMargin = 20;
    EXPECT_EQ(m.MeasXToAbsX(128, MsgKind::Line), 40 + 200);
    EXPECT_EQ(m.GetRealWidth(), 400);
    EXPECT_EQ(m.AbsXToMeasX(40, MsgKind::Line), 0);
    EXPECT_EQ(m.AbsXToMeasX(440, MsgKind::Line), 256);
    EXPECT_GT(m.AbsXToMeasX(440, MsgKind::Note), 256);
    EXPECT_EQ(m.MeasXToAbsX(256, MsgKind::Note), 40 + 380);
    // Negative positions round down (arithmetic shift), the inverse rounds to nearest.
    EXPECT_EQ(m.MeasXToAbsX(-1, MsgKind::Line), 40 - 2);
    EXPECT_EQ(m.AbsXToMeasX(41, MsgKind::Line), 1);   // 0.64 rounds to 1
    EXPECT_EQ(m.AbsXToMeasX(39, MsgKind::Line), -1);
}

TEST(Meas, NeighbourPositionsInAnEmptyMeasure) {
    MeasFixture f(1, 3);
    CKvMeas& m = f.meas();
    EXPECT_EQ(m.GetMsgOfRightPos(200), -1);  // 200 + 85 >= 256
    EXPECT_EQ(m.GetMsgOfRightPos(100), 185);
    EXPECT_EQ(m.GetMsgOfLeftPos(60), -1);    // 60 < 85
    EXPECT_EQ(m.GetMsgOfLeftPos(100), 15);
}

TEST(Meas, NeighbourPositionsThroughGroups) {
    MeasFixture f;
    CKvMeas& m = f.meas();
    f.note(0, 40, 3);
    f.group(0, MsgKind::Beam, {100, 130});
    f.group(0, MsgKind::Chord, {180, 180});
    f.add(0, MsgKind::Line, 60);  // not a note
    EXPECT_EQ(m.GetMsgOfRightPos(40), 40);   // a note at x answers x
    EXPECT_EQ(m.GetMsgOfRightPos(41), 100);
    EXPECT_EQ(m.GetMsgOfRightPos(101), 130);
    EXPECT_EQ(m.GetMsgOfRightPos(150), 180);
    EXPECT_EQ(m.GetMsgOfRightPos(181), 181 + 64);
    EXPECT_EQ(m.GetMsgOfLeftPos(40), -1);       // never x itself; 40 is less than a beat
    EXPECT_EQ(m.GetMsgOfLeftPos(41), 40);
    EXPECT_EQ(m.GetMsgOfLeftPos(130), 100);
    EXPECT_EQ(m.GetMsgOfLeftPos(250), 180);
}

TEST(Meas, WholeCountsAndRestMeasures) {
    MeasFixture f;
    CKvMeas& m = f.meas();
    f.note(0, 0, 3, 1);                       // quarter, voice 1
    f.note(0, 0, 2, 2);                       // half, voice 2
    CKvMsg* grace = f.note(0, 50, 3, 1);
    grace->m_wFlags |= MsgFlag::Grace;
    f.group(0, MsgKind::Beam, {100, 120}, 1);  // two eighths, one child
    EXPECT_EQ(m.GetCurWholeCount(1, -1), 240 + 240);
    EXPECT_EQ(m.GetCurWholeCount(1, 99), 240);
    EXPECT_EQ(m.GetCurWholeCount(2, -1), 480);
    EXPECT_EQ(m.GetCurWholeCount(), 480);
    EXPECT_EQ(m.IsRestCompMeas(nullptr), 0);

    CKvMeas& rest = f.meas(1);
    CKvMsg* multi = f.add(1, MsgKind::MultiMeasRest, 0);
    multi->m_wValue = 12;
    CKvMsg copy;
    EXPECT_EQ(rest.IsRestCompMeas(&copy), 12);
    EXPECT_EQ(copy.m_nKind, MsgKind::MultiMeasRest);
    EXPECT_EQ(copy.m_dwMsgID, 0u);
    CKvMsg tmpl;
    tmpl.m_nKind = MsgKind::Note;
    EXPECT_EQ(rest.InsertNewMsg(tmpl), nullptr);

    // A note before the rest: not a rest measure.
    f.note(2, 0, 3);
    f.add(2, MsgKind::MultiMeasRest, 10)->m_wValue = 4;
    EXPECT_EQ(f.meas(2).IsRestCompMeas(nullptr), 0);
}

TEST(Meas, ChordAndBeamLookups) {
    MeasFixture f;
    CKvMeas& m = f.meas();
    CKvMsg* chord = f.group(0, MsgKind::Chord, {10, 10});
    CKvMsg* beam = f.group(0, MsgKind::Beam, {60, 90});
    CKvMsg* lone = f.note(0, 200, 3);
    CKvMsg* chordNote = chord->GetMsg(0);
    CKvMsg* beamNote = beam->GetMsg(0);
    EXPECT_EQ(m.GetChord(chordNote), chord);
    EXPECT_EQ(m.GetChord(lone), nullptr);
    EXPECT_EQ(m.GetChord(chord), nullptr);  // not a note
    EXPECT_EQ(m.GetBeam(beamNote), beam);
    EXPECT_EQ(m.GetBeam(chordNote), nullptr);
    EXPECT_EQ(m.GetBeam(lone), nullptr);

    // A chord inside a beam.
    CKvMsg* beam2 = f.add(0, MsgKind::Beam, 120);
    CKvMsg* inner = MeasFixture::make(MsgKind::Chord, 120);
    beam2->AddMsg(inner, 1, 0);
    CKvMsg* innerNote = MeasFixture::make(MsgKind::Note, 120);
    inner->AddMsg(innerNote, 1, 0);
    EXPECT_EQ(m.GetChord(innerNote), inner);
    EXPECT_EQ(m.GetBeam(innerNote), beam2);
}

TEST(Meas, ClefInForce) {
    MeasFixture f(4);
    f.meas(0).m_byClef = 1;
    f.meas(3).m_byClef = 1;
    CKvMsg* early = f.add(1, MsgKind::Clef, 10);
    early->m_wType = 2;
    CKvMsg* late = f.add(1, MsgKind::Clef, 200);
    late->m_wType = 3;
    CKvMsg* same = f.add(1, MsgKind::Clef, 200);
    same->m_wType = 4;
    f.add(2, MsgKind::Clef, -5)->m_wType = 6;  // left of the note area: ignored
    EXPECT_EQ(f.meas(0).GetClefType(), 1);
    EXPECT_EQ(f.meas(2).GetClefType(), 3);  // rightmost of measure 1, the first met on equal x
    EXPECT_EQ(f.meas(3).GetClefType(), 3);  // measure 2 has none at x >= 0
    EXPECT_EQ(f.meas(1).GetLastClefType(), 4);  // the later one on equal x
    EXPECT_EQ(f.meas(2).GetLastClefType(), f.meas(2).m_byClef);

    f.meas(1).DeleteAllClefMsgs();
    EXPECT_EQ(f.meas(1).GetMsgNum(), 0);
    EXPECT_EQ(f.meas(3).GetClefType(), 1);

    // A copy starts with the clef in force at the end of its model.
    f.add(2, MsgKind::Clef, 100)->m_wType = 5;
    CKvMeas copy;
    copy.Copy(f.meas(2));
    EXPECT_EQ(copy.m_byClef, 5);
    EXPECT_EQ(copy.GetMsgNum(), 0);
    EXPECT_EQ(f.meas(0).GetStaffIndex(), 0);
    EXPECT_EQ(CKvMeas().GetStaffIndex(), -1);
}

TEST(Meas, TimeRanges) {
    MeasFixture f;
    CKvMeas& m = f.meas();
    quorbel::engineContext().lineSpace = 10;
    CKvMsg* a = f.note(0, 0, 3);
    a->m_wStartTime = 0;
    CKvMsg* b = f.note(0, 64, 3);
    b->m_wStartTime = 240;
    CKvMsg* beam = f.group(0, MsgKind::Beam, {128, 160});
    beam->GetMsg(0)->m_wStartTime = 480;
    beam->GetMsg(1)->m_wStartTime = 600;
    CKvMsg* c = f.note(0, 192, 3);
    c->m_wStartTime = 720;
    f.note(0, 0, 3, 2)->m_wStartTime = 0;

    EXPECT_EQ(m.GetTimeFromPos(1, 0), 0);
    EXPECT_EQ(m.GetTimeFromPos(1, 74), 240);    // x 64 is below 74 - 10
    EXPECT_EQ(m.GetTimeFromPos(1, 73), 240);
    EXPECT_EQ(m.GetTimeFromPos(1, 75), 480);
    EXPECT_EQ(m.GetTimeFromPos(1, 150), 600);   // one beam member before 140
    EXPECT_EQ(m.GetTimeFromPos(2, 150), 240);

    m.DeleteTimeRange(1, 240, 600);  // [240, 600) for direct notes, [240, 600] in the beam
    std::vector<std::int16_t> left;
    for (short i = 0; i < m.GetMsgNum(); ++i)
        if (CKvMsg* s = m.GetMsg(i); s && s->m_nVoice == 1) left.push_back(s->m_nX);
    EXPECT_EQ(left, (std::vector<std::int16_t>{0, 192}));  // the emptied beam went too

    m.DeleteTimeRange(1, 0, static_cast<short>(0xFFFF));  // to the whole count
    EXPECT_EQ(m.GetCurWholeCount(1, -1), 0);
    EXPECT_EQ(m.GetCurWholeCount(2, -1), 240);
}

TEST(Meas, FreelyPlacedSymbolsKeepTheirPlace) {
    MeasFixture f;
    CKvMeas& m = f.meas();
    m.m_rcMeas = CRect(0, 0, 420, 40);
    m.m_nHeaderWidth = 20;
    EXPECT_EQ(m.GetRealWidth(), 0);
    m.MsgPosCorrect(40, 300);  // real width not computed yet: nothing happens
    m.MeasXToAbsX(0, MsgKind::Line);
    ASSERT_EQ(m.GetRealWidth(), 400);

    CKvMsg* text = f.add(0, MsgKind::MultiLineText, -32);  // page x 20 - 50 = -30
    CKvMsg* inside = f.add(0, MsgKind::Line, 64);
    CKvMsg* note = f.add(0, MsgKind::Note, -32);
    m.MsgPosCorrect(20, 400);  // unchanged geometry
    EXPECT_EQ(text->m_nX, -32);
    m.MsgPosCorrect(40, 300);
    EXPECT_EQ(text->m_nX, -60);   // MulDiv(-30 - 40, 256, 300) = -59.7
    EXPECT_EQ(inside->m_nX, 64);  // relative positions already scale
    EXPECT_EQ(note->m_nX, -32);   // not a freely placed kind
}

TEST(Meas, ChordSymbolsMoveUnderNotes) {
    MeasFixture f;
    CKvMeas& m = f.meas();
    CKvMsg* n1 = f.note(0, 50, 3);
    CKvMsg* n2 = f.note(0, 150, 3);
    CKvMsg* toRight = f.add(0, MsgKind::ChordSymbol, 40);
    m.BelongChordSymbolToNote();
    EXPECT_EQ(toRight->m_nX, 0);
    EXPECT_EQ(n1->GetMsgNum(), 1);
    EXPECT_EQ(toRight->m_pParent, n1);

    // No free neighbour on the right: the left one; none free on either side: it stays.
    CKvMsg* toN2 = f.add(0, MsgKind::ChordSymbol, 100);
    CKvMsg* stays = f.add(0, MsgKind::ChordSymbol, 160);
    m.BelongChordSymbolToNote();
    EXPECT_EQ(toN2->m_pParent, n2);
    EXPECT_EQ(stays->m_pParent, &m);
    CKvMsg* leftOnly = f.add(0, MsgKind::ChordSymbol, 200);
    n2->RemoveMsgAt(0);
    m.BelongChordSymbolToNote();  // 160 and 200 see only n2 on their left: the first takes it
    EXPECT_EQ(stays->m_pParent, n2);
    EXPECT_EQ(leftOnly->m_pParent, &m);
    int inMeasure = 0;
    for (short i = 0; i < m.GetMsgNum(); ++i)
        if (CKvMsg* s = m.GetMsg(i); s && s->m_nKind == MsgKind::ChordSymbol) ++inMeasure;
    EXPECT_EQ(inMeasure, 1);
}

TEST(Meas, MidiEventsEndingsAndCopies) {
    MeasFixture f;
    CKvMeas& m = f.meas();
    f.note(0, 100, 3);
    f.add(0, MsgKind::MidiShort, 20);
    f.add(0, MsgKind::MidiShort, 60);
    f.add(0, MsgKind::MidiEvent2, 100);
    f.add(0, MsgKind::MidiShort, 150);
    m.RemoveMidiMsgFromXToNextNote(50);
    std::vector<std::int16_t> xs;
    for (short i = 0; i < m.GetMsgNum(); ++i)
        if (CKvMsg* s = m.GetMsg(i); s && s->m_nKind != MsgKind::Note) xs.push_back(s->m_nX);
    EXPECT_EQ(xs, (std::vector<std::int16_t>{20, 100, 150}));
    m.RemoveMidiMsgFromXToNextNote(101);  // no note to the right: up to 256
    EXPECT_EQ(m.GetMsgNum(), 3);

    m.m_byEndingNo = 2;
    m.m_byEndingPart = EndingPart::Single;
    m.m_szEndingText[0] = '2';
    m.m_wValue = 0x0101;
    EXPECT_EQ(m.IsPeakupMeas(), 1);
    m.DeleteEnding();
    EXPECT_EQ(m.m_wValue, 1);  // a pickup measure stays one
    EXPECT_EQ(m.m_byEndingPart, 0);
    EXPECT_EQ(m.m_szEndingText[0], '\0');

    CKvMsg trill;
    trill.m_nKind = MsgKind::TrillLike;
    EXPECT_EQ(CKvMeas::IsTrillMsg(&trill), 1);
    trill.m_nKind = MsgKind::Note;
    EXPECT_EQ(CKvMeas::IsTrillMsg(&trill), 0);

    CKvMeas& src = f.meas(1);
    src.m_nBeats = 3;
    src.m_nWholeCount = 720;
    src.m_nHeaderWidth = 33;
    src.m_byEndingNo = 1;
    src.m_nTempo = 120;
    CKvMeas dst;
    dst = src;
    EXPECT_EQ(dst.m_nBeats, 3);
    EXPECT_EQ(dst.m_nWholeCount, 720);
    EXPECT_EQ(dst.m_nTempo, 120);
    EXPECT_EQ(dst.m_nHeaderWidth, 0);
    EXPECT_EQ(dst.m_byEndingNo, 0);
}

}  // namespace

namespace {

TEST(Meas, PickupTimeAndExactCounts) {
    MeasFixture f;
    CKvMeas& pickup = f.meas(0);
    pickup.m_wValue = 1;
    f.note(0, 0, 3, 1);  // quarter
    f.note(0, 0, 2, 2);  // half
    EXPECT_EQ(pickup.GetPeakupMeasTime(1), 960 - 480);
    EXPECT_EQ(pickup.GetPeakupMeasTime(static_cast<unsigned char>(1), 1), 960 - 240);
    EXPECT_EQ(pickup.GetPeakupMeasTime(static_cast<unsigned char>(0), 1), 960 - 480);

    CKvMeas& plain = f.meas(1);
    f.note(1, 0, 3, 1);
    EXPECT_EQ(plain.GetPeakupMeasTime(1), 0);        // not a pickup measure
    EXPECT_EQ(plain.GetPeakupMeasTime(0), 960 - 240);
    f.note(1, 64, 1, 1);                              // a whole note more: the voice overflows
    EXPECT_EQ(plain.GetPeakupMeasTime(0), 0);

    EXPECT_DOUBLE_EQ(pickup.GetCurWholeCountDouble(2, -1), 480.0);
    EXPECT_DOUBLE_EQ(pickup.GetCurWholeCountDouble(), 480.0);
}

}  // namespace
