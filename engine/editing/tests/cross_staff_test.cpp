#include <gtest/gtest.h>

#include <algorithm>

#include "engine/editing/insert_links.h"
#include "engine/editing/meas_ops_links.h"
#include "engine/editing/pitch.h"
#include "engine/editing/tests/selection_fixture.h"
#include "engine/model/kv_doc_link.h"
#include "engine/model/note_iterator.h"

using testing_doc::SelDoc;

namespace {

constexpr std::uint8_t kMiddleC = 60;
constexpr short kMiddleCTreble = 20;  // one ledger line below the treble staff (line spacing 20)
constexpr short kMiddleCBass = -100;  // one ledger line above the bass staff
constexpr short kMiddleCAlto = -40;   // the alto staff's middle line

bool listed(const std::vector<std::uint32_t>& list, const CKvMsg& m) {
    return std::find(list.begin(), list.end(), m.m_dwMsgID) != list.end();
}

// A piano system: a treble staff over a bass staff, three measures per block, one block on the page.
struct CrossDoc : SelDoc {
    CrossDoc() : SelDoc(2, 6, 1, 3) {
        for (long m = 0; m < staff(1).GetMeasNum(); ++m) staff(1).GetMeas(m)->m_byClef = quorbel::Clef::Bass;
    }
    CKvStaff& staff(short s) { return *system().GetStaff(s); }
    CKvMsg* note(short s, short m, short x, short y, std::uint8_t key) {
        CKvMsg* n = add(meas(s, m), MsgKind::Note, x, y);
        n->MakeMidiMsgFromY(1);
        n->SetMidiKey(key);
        return n;
    }
    // The one measure as the selection, its symbols marked as selecting does.
    void select(short s, short m) { select(meas(s, m)); }
    void select(CKvMeas& m) {
        doc.RemoveAllSelRect(1, 0);
        auto* record = new tagSELRECT;
        record->nType = 2;
        record->pMeas = &m;
        doc.m_pSelRectArray->Add(record);
        doc.SetSelectedMsg();
    }
    CKvMsg* live(std::uint32_t id) { return system().GetMsgFromMap(id); }
};

// The drawn place of a cross-staff note: its height on the other staff, shifted into its own measure.
void expectDrawnOn(CKvMsg& note, CKvMeas& own, CKvMeas& target, short heightThere) {
    EXPECT_EQ(note.m_nY2, heightThere);
    EXPECT_EQ(note.m_nX2, note.m_nX);
    EXPECT_EQ(note.m_nY, heightThere + target.m_nTop - own.m_nTop);
}

TEST(CrossStaff, NeighboursAreTheMeasuresOfTheSameIndexAboveAndBelow) {
    CrossDoc d;
    EXPECT_EQ(d.meas(1, 2).GetUpMeas(), &d.meas(0, 2));
    EXPECT_EQ(d.meas(0, 2).GetDownMeas(), &d.meas(1, 2));
    EXPECT_EQ(d.meas(0, 2).GetUpMeas(), nullptr);
    EXPECT_EQ(d.meas(1, 2).GetDownMeas(), nullptr);
    d.staff(1).AddMeas(1, nullptr, 255);
    EXPECT_EQ(d.meas(1, 6).GetUpMeas(), nullptr);  // the staff above is shorter
    CKvMeas loose;
    EXPECT_EQ(loose.GetUpMeas(), nullptr);
}

TEST(CrossStaff, MovingUpPlacesTheNoteByItsKeyUnderTheUpperClefAndMovingDownBringsItBack) {
    CrossDoc d;
    CKvMsg* c = d.note(1, 1, 100, kMiddleCBass, kMiddleC);
    const std::uint32_t id = c->m_dwMsgID;
    d.select(1, 1);
    d.doc.SetMsgUpStaffView(0);
    c = d.live(id);
    ASSERT_NE(c, nullptr);
    CKvMeas& own = d.meas(1, 1);
    EXPECT_EQ(c->m_wFlags & (MsgFlag::CrossUp | MsgFlag::CrossDown), MsgFlag::CrossUp);
    EXPECT_TRUE(listed(own.m_arrUpList, *c));
    EXPECT_NE(d.meas(0, 1).m_nTop, own.m_nTop);
    expectDrawnOn(*c, own, d.meas(0, 1), kMiddleCTreble);
    EXPECT_EQ(d.doc.m_bChanged, 1);

    // The measure above lists it when its notes are walked with the neighbours' notes.
    EXPECT_GE(quorbel::resetIteration(d.meas(0, 1), 0, 1, 1, 0), 1);
    bool found = false;
    for (std::uint32_t listedId : d.meas(0, 1).m_arrIter) found = found || listedId == c->m_dwMsgID;
    EXPECT_TRUE(found);

    d.select(1, 1);
    d.doc.SetMsgDownStaffView(0);
    c = d.live(id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_wFlags & (MsgFlag::CrossUp | MsgFlag::CrossDown), 0);
    EXPECT_TRUE(d.meas(1, 1).m_arrUpList.empty());
    EXPECT_EQ(c->m_nY, kMiddleCBass);
}

TEST(CrossStaff, AClefChangeOfTheUpperMeasureBeforeTheNoteIsHonoured) {
    struct Case {
        short clefX;
        short expected;
    };
    for (const Case& k : {Case{50, kMiddleCAlto}, Case{150, kMiddleCTreble}}) {
        CrossDoc d;
        CKvMsg* clef = d.add(d.meas(0, 1), MsgKind::Clef, k.clefX, 0);
        clef->m_wType = 3;  // alto
        const std::uint32_t id = d.note(1, 1, 100, kMiddleCBass, kMiddleC)->m_dwMsgID;
        d.select(1, 1);
        d.doc.SetMsgUpStaffView(0);
        CKvMsg* c = d.live(id);
        ASSERT_NE(c, nullptr);
        expectDrawnOn(*c, d.meas(1, 1), d.meas(0, 1), k.expected);
    }
}

TEST(CrossStaff, NotesWithoutATargetStayAndRestsKeepTheirHeight) {
    CrossDoc d;
    const std::uint32_t top = d.note(0, 0, 100, kMiddleCTreble, kMiddleC)->m_dwMsgID;
    const std::uint32_t rest = d.add(d.meas(1, 0), MsgKind::Rest, 30, -40)->m_dwMsgID;
    d.select(0, 0);
    d.doc.SetMsgUpStaffView(0);
    EXPECT_EQ(d.live(top)->m_wFlags & MsgFlag::CrossUp, 0);
    EXPECT_TRUE(d.meas(0, 0).m_arrUpList.empty());

    d.select(1, 0);
    d.doc.SetMsgUpStaffView(0);
    CKvMsg* r = d.live(rest);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->m_wFlags & MsgFlag::CrossUp);
    EXPECT_EQ(r->m_nY2, -40);
    EXPECT_EQ(r->m_nY, -40 + d.meas(0, 0).m_nTop - d.meas(1, 0).m_nTop);
    d.select(1, 0);
    d.doc.SetMsgDownStaffView(0);
    r = d.live(rest);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(d.meas(1, 0).m_arrUpList.empty());
    EXPECT_EQ(r->m_wFlags & (MsgFlag::CrossUp | MsgFlag::CrossDown), 0);
    EXPECT_EQ(r->m_nY, -40);
}

TEST(CrossStaff, DrumStavesNeverMove) {
    CrossDoc d;
    d.staff(1).m_byStaffType = 2;
    const std::uint32_t id = d.note(1, 0, 100, -20, 38)->m_dwMsgID;
    d.select(1, 0);
    d.doc.SetMsgUpStaffView(0);
    EXPECT_EQ(d.live(id)->m_wFlags & MsgFlag::CrossUp, 0);
}

TEST(CrossStaff, ListsTakeMembersOnceAndDeleteAllReturnsTheChosenSide) {
    CrossDoc d;
    CKvMsg* a = d.note(1, 2, 40, kMiddleCBass, kMiddleC);
    CKvMsg* b = d.note(1, 2, 140, kMiddleCBass, kMiddleC);
    CKvMsg* low = d.note(0, 2, 40, 0, 64);
    CKvMeas& m = d.meas(1, 2);
    a->m_wFlags |= MsgFlag::CrossUp;
    b->m_wFlags |= MsgFlag::CrossUp;
    low->m_wFlags |= MsgFlag::CrossDown;
    m.AddUpDownMsgArray(a);
    m.AddUpDownMsgArray(a);
    m.AddUpDownMsgArray(b);
    d.meas(0, 2).AddUpDownMsgArray(low);
    CKvMsg* text = d.add(m, MsgKind::Mark, 10, 0);
    text->m_wFlags |= MsgFlag::CrossUp;
    m.AddUpDownMsgArray(text);
    EXPECT_EQ(m.m_arrUpList.size(), 2u);
    EXPECT_TRUE(m.m_arrDownList.empty());

    m.SetPosByUpDownStaff(1, 1, 0);
    expectDrawnOn(*a, m, d.meas(0, 2), kMiddleCTreble);

    m.DeleteAllUpDownMsg(0, 1);  // the up list stays
    EXPECT_EQ(m.m_arrUpList.size(), 2u);
    m.DeleteUpDownMsgArray(b);
    EXPECT_EQ(m.m_arrUpList.size(), 1u);
    EXPECT_EQ(b->m_wFlags & MsgFlag::CrossUp, 0);
    EXPECT_EQ(b->m_nY, kMiddleCBass);
    quorbel::deleteAllUpDownMsg(m, 1, 0);
    EXPECT_TRUE(m.m_arrUpList.empty());
    EXPECT_EQ(a->m_wFlags & MsgFlag::CrossUp, 0);
    EXPECT_EQ(a->m_nY, kMiddleCBass);
    EXPECT_EQ(d.meas(0, 2).m_arrDownList.size(), 1u);
}

TEST(CrossStaff, StaleIdsLeaveTheListsWhenTheyAreWalked) {
    CrossDoc d;
    CKvMsg* a = d.note(1, 0, 40, kMiddleCBass, kMiddleC);
    a->m_wFlags |= MsgFlag::CrossUp;
    d.meas(1, 0).AddUpDownMsgArray(a);
    d.meas(1, 0).m_arrUpList.push_back(987654);
    d.meas(1, 0).SetPosByUpDownStaff(1, 0, 0);
    EXPECT_EQ(d.meas(1, 0).m_arrUpList, std::vector<std::uint32_t>{a->m_dwMsgID});
}

// A cross-staff note's y follows its y2 and the two measures' vertical positions after measures are added
// or inserted and after a row moves.
TEST(CrossStaff, NotesFollowAddedAndInsertedMeasuresAndRowMoves) {
    CrossDoc d;
    const auto crossUp = [&](short m) {
        CKvMsg* n = d.note(1, m, 100, kMiddleCBass, kMiddleC);
        n->m_wFlags |= MsgFlag::CrossUp;
        d.meas(1, m).AddUpDownMsgArray(n);
        n->m_nY = 999;  // not placed yet
        return n;
    };
    // Added: the staff below grows first, then the staff above gets the matching measure.
    d.staff(1).AddMeas(1, nullptr, 255);
    CKvMsg* added = crossUp(6);
    EXPECT_EQ(added->m_nY, 999);
    d.staff(0).AddMeas(1, nullptr, 255);
    expectDrawnOn(*added, d.meas(1, 6), d.meas(0, 6), kMiddleCTreble);

    // Inserted: the note below the new measure's successor is placed against that measure.
    CKvMsg* shifted = crossUp(3);
    d.staff(0).InsertMeas(2, 1, 0);
    EXPECT_NE(shifted->m_nY, 999);
    expectDrawnOn(*shifted, d.meas(1, 3), d.meas(0, 3), kMiddleCTreble);
    d.staff(1).InsertMeas(2, 1, 0);

    // A row moved down: the note of the first block keeps its place on the upper staff.
    CKvBlock* block = d.page(0).GetBlock(0);
    CKvMsg* moved = crossUp(0);
    ASSERT_EQ(block->SetStaffPosByDelta(1, 40, 0), 1);
    expectDrawnOn(*moved, d.meas(1, 0), d.meas(0, 0), kMiddleCTreble);
    const short before = moved->m_nY;
    ASSERT_EQ(block->SetStaffPosByDelta(1, 40, 0), 1);
    EXPECT_EQ(moved->m_nY, before - 40);
}

// The same for notes of the upper staff drawn on the staff below: the measure above a new or shifted
// measure re-places its down list, and a lower row moving down takes them with it.
TEST(CrossStaff, NotesDrawnBelowFollowAddedAndInsertedMeasuresAndRowMoves) {
    CrossDoc d;
    const auto crossDown = [&](short m) {
        CKvMsg* n = d.note(0, m, 100, kMiddleCTreble, kMiddleC);
        n->m_wFlags |= MsgFlag::CrossDown;
        d.meas(0, m).AddUpDownMsgArray(n);
        EXPECT_TRUE(listed(d.meas(0, m).m_arrDownList, *n));
        n->m_nY = 999;  // not placed yet
        return n;
    };
    // Added: the upper staff grows first, then the staff below gets the matching measure.
    d.staff(0).AddMeas(1, nullptr, 255);
    CKvMsg* added = crossDown(6);
    d.staff(1).AddMeas(1, nullptr, 255);
    EXPECT_EQ(d.meas(1, 6).m_byClef, quorbel::Clef::Bass);
    expectDrawnOn(*added, d.meas(0, 6), d.meas(1, 6), kMiddleCBass);

    // Inserted below: the note above the shifted measure is placed against it.
    CKvMsg* shifted = crossDown(3);
    d.staff(1).InsertMeas(2, 1, 0);
    EXPECT_NE(shifted->m_nY, 999);
    expectDrawnOn(*shifted, d.meas(0, 3), d.meas(1, 3), kMiddleCBass);
    d.staff(0).InsertMeas(2, 1, 0);

    // The lower row moved down: the note drawn on it moves down with it.
    CKvBlock* block = d.page(0).GetBlock(0);
    CKvMsg* moved = crossDown(0);
    ASSERT_EQ(block->SetStaffPosByDelta(1, 40, 0), 1);
    expectDrawnOn(*moved, d.meas(0, 0), d.meas(1, 0), kMiddleCBass);
    const short before = moved->m_nY;
    ASSERT_EQ(block->SetStaffPosByDelta(1, 40, 0), 1);
    EXPECT_EQ(moved->m_nY, before + 40);
}

// The measure a note is drawn on is re-spelled when the note is placed there and when it goes back: an
// earlier cross-staff F sharp makes that measure's own F sharp redundant, and only while it is there.
TEST(CrossStaff, TheMeasureDrawnOnIsRespelledWhenNotesArePlacedAndPutBack) {
    struct Case {
        const char* name;
        short ownStaff, crossStaff;  // the staff of the measure drawn on, the staff of the moved note
        std::uint8_t key;
        short y;  // F sharp's height on the staff drawn on
        std::uint16_t flag;
    };
    const Case cases[] = {
        {"drawn on the staff above", 0, 1, 66, -10, MsgFlag::CrossUp},
        {"drawn on the staff below", 1, 0, 54, -60, MsgFlag::CrossDown},
    };
    for (const Case& c : cases) {
        CrossDoc d;
        CKvMsg* own = d.note(c.ownStaff, 2, 140, c.y, c.key);
        own->m_byAccidental = quorbel::Accidental::Sharp;
        CKvMsg* moved = d.note(c.crossStaff, 2, 40, 0, c.key);
        moved->m_byAccidental = quorbel::Accidental::Sharp;
        moved->m_wFlags |= c.flag;
        CKvMeas& home = d.meas(c.crossStaff, 2);
        home.AddUpDownMsgArray(moved);
        const bool up = c.flag == MsgFlag::CrossUp;
        home.SetPosByUpDownStaff(up, !up, 0);
        EXPECT_EQ(moved->m_nY2, c.y) << c.name;
        EXPECT_EQ(moved->m_byAccidental, quorbel::Accidental::Sharp) << c.name;
        EXPECT_EQ(own->m_byAccidental, 0) << c.name << ": the sign before it in the measure holds";
        home.DeleteAllUpDownMsg(up, !up);
        EXPECT_EQ(moved->m_wFlags & (MsgFlag::CrossUp | MsgFlag::CrossDown), 0) << c.name;
        EXPECT_EQ(own->m_byAccidental, quorbel::Accidental::Sharp) << c.name << ": alone again, it shows its sign";
    }
}

// A note of an ossia staff has no neighbour measure and is never moved.
TEST(CrossStaff, OssiaNotesNeverMove) {
    CrossDoc d;
    d.note(1, 2, 100, kMiddleCBass, kMiddleC);
    d.doc.JumpToPage(0);
    ASSERT_EQ(d.doc.InsertOssia(POINT{300, 400}, 0, 1, 3, 3, 0x05, 0, 60), 1);  // measure 3, counted from 1
    CKvStaff* ossia = d.system().GetOssiaStaff(0);
    ASSERT_NE(ossia, nullptr);
    CKvMeas& m = *ossia->GetMeas(0);
    EXPECT_EQ(m.GetUpMeas(), nullptr);
    EXPECT_EQ(m.GetDownMeas(), nullptr);
    CKvMsg* copy = nullptr;
    for (short i = 0; i < m.GetMsgNum(); ++i)
        if (CKvMsg* n = m.GetMsg(i); n && n->m_nKind == MsgKind::Note) copy = n;
    ASSERT_NE(copy, nullptr);
    const std::uint32_t id = copy->m_dwMsgID;
    const short y = copy->m_nY;
    for (const bool up : {true, false}) {
        d.select(m);
        if (up)
            d.doc.SetMsgUpStaffView(0);
        else
            d.doc.SetMsgDownStaffView(0);
        CKvMsg* n = d.live(id);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->m_wFlags & (MsgFlag::CrossUp | MsgFlag::CrossDown), 0) << up;
        EXPECT_EQ(n->m_nY, y) << up;
    }
    EXPECT_TRUE(m.m_arrUpList.empty());
    EXPECT_TRUE(m.m_arrDownList.empty());
}

TEST(CrossStaff, SeamsRecordPlaceAndClear) {
    CrossDoc d;
    CKvMsg* n = d.note(1, 0, 60, kMiddleCBass, kMiddleC);
    quorbel::addUpDownMsgArray(d.meas(1, 0), *n, 1);
    EXPECT_EQ(n->m_wFlags & (MsgFlag::CrossUp | MsgFlag::CrossDown), MsgFlag::CrossUp);
    EXPECT_TRUE(listed(d.meas(1, 0).m_arrUpList, *n));
    quorbel::crossStaffPlace(*n);
    expectDrawnOn(*n, d.meas(1, 0), d.meas(0, 0), kMiddleCTreble);
    quorbel::deleteAllUpDownMsg(d.meas(1, 0), 1, 1);
    EXPECT_EQ(n->m_nY, kMiddleCBass);
}

}  // namespace
