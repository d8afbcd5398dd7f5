/*
 * Checks the document commands that change the spelling, tie side, marks, size, staff display and
 * velocity of selected notes. A test adds notes to a small score, keeps their ids, selects whole
 * measures and runs the command on the document. It then looks the ids up in the system's map, so
 * the checks do not rest on pointers taken before the command. The selection is built anew before
 * each further command that works on it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/editing/pitch.h"
#include "engine/editing/tests/selection_fixture.h"

using testing_doc::SelDoc;

namespace {

struct AttrDoc : SelDoc {
    AttrDoc() : SelDoc(2, 3, 1, 3) {}
    // The key is given apart from y. MakeMidiMsgFromY sets up the MIDI data first and SetMidiKey
    // then overrides the key; in the other order the key taken from y would win, and key 61 could
    // not stand at both y 20 and y 10.
    CKvMsg* note(short s, short m, short x, short y, std::uint8_t key, std::uint8_t voice = 1) {
        CKvMsg* n = add(meas(s, m), MsgKind::Note, x, y, voice);
        n->MakeMidiMsgFromY(1);
        n->SetMidiKey(key);
        return n;
    }
    // Replaces the selection. The old records go first, then one record per pair is handed to the
    // document's array, and SetSelectedMsg runs last, once all records are in place.
    void select(std::initializer_list<std::pair<short, short>> cells) {
        doc.RemoveAllSelRect(1, 0);
        for (const auto& [s, m] : cells) {
            auto* record = new tagSELRECT;
            record->nType = 2;
            record->pMeas = &meas(s, m);
            doc.m_pSelRectArray->Add(record);
        }
        doc.SetSelectedMsg();
    }
    CKvMsg* live(std::uint32_t id) { return system().GetMsgFromMap(id); }
    // A tie or slur from a to b, owned by a and listed by b.
    CKvMsg* link(CKvMsg& a, CKvMsg& b, std::uint8_t kind) {
        auto* t = new CKvMsg(&a);
        t->m_nKind = kind;
        a.AddMsg(t, 1, 1);
        // A link names its ends by id: m_dwLinkID holds the start note and m_nStem, a stem length
        // on notes, holds the end note. The cast only changes the sign type of the id.
        t->m_dwLinkID = a.m_dwMsgID;
        t->m_nStem = static_cast<std::int32_t>(b.m_dwMsgID);
        b.TemporaryMsg(t);
        return t;
    }
};

// Both notes sound key 61. The sharp at y 20 becomes a flat one step higher, at y 10 (smaller y is
// higher), while the note that is already a flat keeps its place.
TEST(NoteAttributes, SharpRespellsASharpAndLeavesAFlat) {
    AttrDoc d;
    CKvMsg* cis = d.note(0, 0, 40, 20, 61);
    quorbel::setAccidentalCode(*cis, quorbel::Accidental::Sharp);
    CKvMsg* des = d.note(0, 1, 40, 10, 61);
    quorbel::setAccidentalCode(*des, quorbel::Accidental::Flat);
    const std::uint32_t a = cis->m_dwMsgID, b = des->m_dwMsgID;
    d.select({{0, 0}, {0, 1}});
    d.doc.ChangeAccidentalSharp(0);
    EXPECT_EQ(quorbel::accidentalCode(*d.live(a)), quorbel::Accidental::Flat);
    EXPECT_EQ(d.live(a)->m_nY, 10);
    EXPECT_EQ(quorbel::accidentalCode(*d.live(b)), quorbel::Accidental::Flat);
    EXPECT_EQ(d.live(b)->m_nY, 10);
    EXPECT_EQ(d.doc.m_bChanged, 1);
}

TEST(NoteAttributes, TieSideOfTheSelectedNotesAndOneFlip) {
    AttrDoc d;
    CKvMsg* a = d.note(0, 0, 40, 0, 64);
    CKvMsg* b = d.note(0, 0, 140, 0, 64);
    CKvMsg* c = d.note(0, 0, 220, 0, 64);
    CKvMsg* into = d.link(*a, *b, MsgKind::Tie);
    CKvMsg* out = d.link(*b, *c, MsgKind::Tie);
    a->m_wFlags |= MsgFlag::TieStart;
    b->m_wFlags |= MsgFlag::TieStart | MsgFlag::TieEnd;
    c->m_wFlags |= MsgFlag::TieEnd;
    // The sign of the layout value tells the side of the curve. Both ties start at 10, so a tie
    // that the command leaves alone can be told from the one it turns to -10.
    into->m_wLayoutA = out->m_wLayoutA = 10;
    const std::uint32_t intoId = into->m_dwMsgID, outId = out->m_dwMsgID;
    d.select({{0, 0}});
    d.doc.SelNoteChangeTieSlurDir(0, 1);
    // The middle note (flags 0x0003) turns the tie that starts there; the first note, which only starts a
    // tie, is not examined.
    CKvMsg* turned = d.live(outId);
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(turned->m_nY, -14);
    EXPECT_EQ(turned->m_nY2, -14);
    // The field is an unsigned 16-bit value, so -10 is stored as 65526 and has to be cast back
    // before its sign can be checked.
    EXPECT_EQ(static_cast<std::int16_t>(turned->m_wLayoutA), -10);
    EXPECT_EQ(static_cast<std::int16_t>(turned->m_wLayoutB), -10);
    EXPECT_EQ(d.live(intoId)->m_nY, 0);
    EXPECT_EQ(static_cast<std::int16_t>(d.live(intoId)->m_wLayoutA), 10);
    d.select({{0, 0}});
    d.doc.SelNoteChangeTieSlurDir(0, 0);
    EXPECT_EQ(d.live(outId)->m_nY, 14);
    EXPECT_EQ(static_cast<std::int16_t>(d.live(outId)->m_wLayoutA), 10);

    // One flip recomputes the shape on the other side (below while the curve is above).
    CKvMsg* t = d.live(outId);
    t->m_wLayoutA = static_cast<std::uint16_t>(-10);
    // Cleared so that the checks below show that a direct flip does not mark the document as
    // changed.
    d.doc.m_bChanged = 0;
    d.doc.ChangeTieSlurDir(t);
    EXPECT_GT(static_cast<std::int16_t>(t->m_wLayoutA), 0);
    EXPECT_EQ(d.doc.m_bChanged, 0);
    d.doc.ChangeTieSlurDir(t);
    EXPECT_LT(static_cast<std::int16_t>(t->m_wLayoutA), 0);
}

TEST(NoteAttributes, DeletingMarksKeepsTiesLyricsAndChordSymbols) {
    AttrDoc d;
    CKvMsg* a = d.note(0, 0, 40, 0, 64);
    CKvMsg* b = d.note(0, 0, 140, 0, 64);
    d.link(*a, *b, MsgKind::Tie);
    // The tie is already the first child, so the six children start as Tie, Mark, Text, Slide1,
    // ChordSymbol, Dynamic. Mark, Slide1 and Dynamic are removed and the other three keep their
    // order.
    for (std::uint8_t kind : {MsgKind::Mark, MsgKind::Text, MsgKind::Slide1, MsgKind::ChordSymbol, MsgKind::Dynamic}) {
        auto* child = new CKvMsg(a);
        child->m_nKind = kind;
        a->AddMsg(child, 1, 1);
    }
    const std::uint32_t id = a->m_dwMsgID;
    d.select({{0, 0}});
    d.doc.SelNoteDelNoteMark(0);
    std::vector<int> kinds;
    CKvMsg* live = d.live(id);
    for (short i = 0; i < live->GetMsgNum(); ++i)
        if (CKvMsg* child = live->GetMsg(i)) kinds.push_back(child->m_nKind);
    EXPECT_EQ(kinds, (std::vector<int>{MsgKind::Tie, MsgKind::Text, MsgKind::ChordSymbol}));
}

TEST(NoteAttributes, SizeStaffFlagsAndVoices) {
    AttrDoc d;
    const std::uint32_t one = d.note(1, 0, 40, -100, 60)->m_dwMsgID;
    const std::uint32_t two = d.note(1, 0, 140, -100, 60, 2)->m_dwMsgID;
    d.select({{1, 0}});
    // The first argument limits the change to voice 1; the note of voice 2 in the same measure
    // stays at 16.
    d.doc.SetNoteSize(1, 12);
    EXPECT_EQ(d.live(one)->m_wSize, 12);
    EXPECT_EQ(d.live(two)->m_wSize, 16);

    // The calls below move the note one state at a time along down, none, up. From none, 1 gives
    // CrossUp and a second 1 stays there; 0 then goes back to none, and one more 0 gives
    // CrossDown.
    const auto flags = [&] { return d.live(one)->m_wFlags & (MsgFlag::CrossUp | MsgFlag::CrossDown); };
    d.select({{1, 0}});
    d.doc.ViewNoteByWhichStaff(1, 1);
    EXPECT_EQ(flags(), MsgFlag::CrossUp);
    d.select({{1, 0}});
    d.doc.ViewNoteByWhichStaff(1, 1);
    EXPECT_EQ(flags(), MsgFlag::CrossUp);
    d.select({{1, 0}});
    d.doc.ViewNoteByWhichStaff(1, 0);
    EXPECT_EQ(flags(), 0);
    d.select({{1, 0}});
    d.doc.ViewNoteByWhichStaff(1, 0);
    EXPECT_EQ(flags(), MsgFlag::CrossDown);
    d.select({{1, 0}});
    d.doc.ViewNoteByWhichStaff(1, 1);
    EXPECT_EQ(flags(), 0);
    EXPECT_EQ(d.live(two)->m_wFlags & (MsgFlag::CrossUp | MsgFlag::CrossDown), 0);
}

TEST(NoteAttributes, VelocityModesPerStaff) {
    struct Case {
        short a, b, mode;
        int start;
        std::vector<int> expected;
    };
    // Mode 2 is a ramp whose step is the range divided by the number of notes: (100 - 40) / 4 =
    // 15, giving 40, 55, 70, 85, so the end value itself is not reached. The rows with 200, 150
    // and -30 check the limits 127 and 0, and the unknown mode 9 leaves the velocity at 33.
    const Case cases[] = {
        {40, 100, 2, 64, {40, 55, 70, 85}},  {200, 0, 1, 64, {127, 127, 127, 127}},
        {-30, 0, 4, 20, {0, 0, 0, 0}},       {150, 0, 3, 100, {127, 127, 127, 127}},
        {50, 0, 3, 100, {50, 50, 50, 50}},   {5, 0, 9, 33, {33, 33, 33, 33}},
    };
    for (const Case& c : cases) {
        AttrDoc d;
        std::vector<std::uint32_t> ids, other;
        // The notes stand at x 20, 80, 140 and 200, two in each of two measures, so the ramp has
        // to run on across the bar line.
        for (short i = 0; i < 4; ++i) ids.push_back(d.note(0, i < 2 ? 0 : 1, static_cast<short>(20 + 60 * i), 0, 64)->m_dwMsgID);
        other.push_back(d.note(1, 0, 40, -100, 60)->m_dwMsgID);
        for (std::uint32_t id : ids) d.live(id)->SetVelocity(static_cast<unsigned char>(c.start));
        d.live(other[0])->SetVelocity(static_cast<unsigned char>(c.start));
        d.select({{0, 0}, {0, 1}, {1, 0}});
        d.doc.SetVelocitySelNote(0, c.a, c.b, c.mode);
        std::vector<int> got;
        for (std::uint32_t id : ids) got.push_back(d.live(id)->GetVelocity());
        EXPECT_EQ(got, c.expected) << c.mode;
        // The other staff starts its own count: its one note gets the first value.
        EXPECT_EQ(d.live(other[0])->GetVelocity(), c.expected[0]) << c.mode;
    }
}

}  // namespace
