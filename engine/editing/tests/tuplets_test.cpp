#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/editing/tests/rules_fixture.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_system.h"

using namespace testing_rules;

namespace {

constexpr std::uint16_t kTriplet = 3 | (2 << 8);

// The tuplet symbols of a measure: every kind-18 symbol some note holds, in order of first holding.
std::vector<CKvMsg*> tuplets(ScoreFixture& f, CKvMeas& m) {
    std::vector<CKvMsg*> out;
    std::function<void(CKvMsg&)> visit = [&](CKvMsg& s) {
        for (CKvMsg* c : membersOf(s)) {
            if (c->m_nKind == MsgKind::MeasTuplet) {
                if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
            } else {
                visit(*c);
            }
        }
    };
    for (CKvMsg* s : membersOf(m)) visit(*s);
    (void)f;
    return out;
}

int holders(CKvMsg& tuplet, const std::vector<CKvMsg*>& notes) {
    int count = 0;
    for (CKvMsg* n : notes)
        for (const tagKvHANDLE& h : n->m_arrHandle) count += h.id == tuplet.m_dwMsgID;
    return count;
}

TEST(Tuplets, GroupsByDurationAndCount) {
    {  // Three triplet eighths, then a fourth starts another symbol.
        ScoreFixture f;
        CKvMeas& m = f.meas();
        const auto notes = lay(f, m, 4, 4, {t3(4), t3(4), t3(4), t3(4)});
        EXPECT_EQ(notes[0]->GetPlayTime(), 80);
        m.MakeTupletMsg(1, 3, 0);
        const auto found = tuplets(f, m);
        ASSERT_EQ(found.size(), 2u);
        EXPECT_EQ(holders(*found[0], notes), 3);
        EXPECT_EQ(found[0]->m_dwLinkID, notes[0]->m_dwMsgID);
        EXPECT_EQ(static_cast<std::uint32_t>(found[0]->m_nStem), notes[2]->m_dwMsgID);
        EXPECT_EQ(found[0]->m_wStyle, 240);
        EXPECT_EQ(found[0]->m_byState, 1);
    }
    {  // A quarter and an eighth fill the triplet after two notes.
        ScoreFixture f;
        CKvMeas& m = f.meas();
        const auto notes = lay(f, m, 4, 4, {t3(3), t3(4), t3(4)});
        m.MakeTupletMsg(1, 3, 0);
        const auto found = tuplets(f, m);
        ASSERT_EQ(found.size(), 2u);
        EXPECT_EQ(holders(*found[0], notes), 2);
    }
    {  // The menu form groups six into one symbol, the counted form into two; both beam the groups.
        for (const bool menu : {true, false}) {
            ScoreFixture f;
            CKvMeas& m = f.meas();
            const auto notes = lay(f, m, 4, 4, std::vector<Item>(6, n(4)));
            if (menu)
                m.SetTupletByMenu(notes.front()->m_nX, notes.back()->m_nX, 1, kTriplet, 0, 0);
            else
                m.SetTuplet(notes.front()->m_nX, notes.back()->m_nX, 1, kTriplet, 0, 0);
            EXPECT_EQ(notes[1]->GetPlayTime(), 80);
            EXPECT_EQ(tuplets(f, m).size(), menu ? 1u : 2u);
            EXPECT_EQ(groups(m), (menu ? std::vector<int>{6} : std::vector<int>{3, 3}));
        }
    }
}

TEST(Tuplets, ReplaceFlagClearKeepsExistingSymbols) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    const auto notes = lay(f, m, 4, 4, {t3(4), t3(4), t3(4)});
    m.MakeRangeTupletMsg(1, 0, 255);
    const auto first = tuplets(f, m);
    ASSERT_EQ(first.size(), 1u);
    const std::uint32_t id = first[0]->m_dwMsgID;
    quorbel::engineContext().bTupletReplace = false;
    m.MakeRangeTupletMsg(1, 0, 255);
    EXPECT_TRUE(quorbel::engineContext().bTupletFound);
    const auto again = tuplets(f, m);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->m_dwMsgID, id);
}

TEST(Tuplets, DeletingTheFirstHolderHandsTheSymbolOn) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    const auto notes = lay(f, m, 4, 4, {t3(4), t3(4), t3(4)});
    m.MakeTupletMsg(1, 3, 0);
    CKvMsg* t = tuplets(f, m).at(0);
    notes[0]->DeleteTuplet();
    EXPECT_EQ(t->m_dwLinkID, notes[1]->m_dwMsgID);
    ASSERT_EQ(notes[1]->m_arrHandle.size(), 1u);
    EXPECT_EQ(notes[1]->m_arrHandle[0].flag, 1);
    EXPECT_TRUE(notes[0]->m_arrHandle.empty());
    // Removing it from a holder clears that holder's tuplet.
    EXPECT_EQ(notes[2]->RemoveTuplet(t), 1);
    EXPECT_EQ(notes[2]->m_wValue, 0);
    EXPECT_EQ(notes[2]->GetPlayTime(), 120);
}

TEST(Tuplets, HandOverFollowsTheWalkInProgress) {
    // The deletion walks the measure's iteration list: the first other holder met there takes the symbol.
    ScoreFixture f;
    CKvMeas& m = f.meas();
    const auto notes = lay(f, m, 4, 4, {t3(4), t3(4), t3(4)});
    m.MakeTupletMsg(1, 3, 0);
    CKvMsg* t = tuplets(f, m).at(0);
    m.m_arrIter = {notes[0]->m_dwMsgID, notes[2]->m_dwMsgID, notes[1]->m_dwMsgID};
    notes[0]->DeleteTuplet();
    EXPECT_EQ(t->m_dwLinkID, notes[2]->m_dwMsgID);
}

TEST(Tuplets, Placement) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    const int s = 20;
    const auto notes = lay(f, m, 4, 4, {t3(1), t3(1), t3(1)});
    m.MakeTupletMsg(1, 3, 0);
    CKvMsg* t = tuplets(f, m).at(0);
    t->TupletPosOrder();
    EXPECT_EQ(t->m_nX, s);
    EXPECT_EQ(t->m_nX2, s);
    EXPECT_EQ(t->m_nY, -2 * s);
    EXPECT_EQ(t->m_nY2, -2 * s);
    EXPECT_EQ(t->m_byState, 0);
    // Eighths with both stems down: under the notes, the side height positive.
    for (CKvMsg* n : notes) {
        n->m_wType = 4;
        n->m_wLayoutA = 70;
    }
    t->TupletPosOrder();
    EXPECT_EQ(t->m_nY, s / 2);
    EXPECT_EQ(static_cast<std::int16_t>(t->m_wLayoutB), s);
    EXPECT_EQ(static_cast<std::int16_t>(t->m_wLayoutA), 11 * s / 4);
    // Left stem down, right stem up, type 4.
    notes[2]->m_wLayoutA = static_cast<std::uint16_t>(-70);
    t->m_wFlags = 4;
    t->TupletPosOrder();
    EXPECT_EQ(t->m_nY, -3 * s - 70);
    EXPECT_EQ(t->m_nY2, -3 * s);
    EXPECT_EQ(static_cast<std::int16_t>(t->m_wLayoutA), 5 * s / 4);
}

}  // namespace

namespace {

TEST(Tuplets, DocumentHandOverBeforeADeletion) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    const auto notes = lay(f, m, 4, 4, {t3(4), t3(4), t3(4)});
    m.MakeTupletMsg(1, 3, 0);
    CKvMsg* t = tuplets(f, m).at(0);
    f.doc.TupletMsgDelProc(notes[2]);  // the right end moves back to the middle note
    EXPECT_EQ(static_cast<std::uint32_t>(t->m_nStem), notes[1]->m_dwMsgID);
    EXPECT_TRUE(notes[2]->m_arrHandle.empty());
    f.doc.TupletMsgDelProc(notes[0]);  // the left end and ownership go to the middle note
    EXPECT_EQ(t->m_dwLinkID, notes[1]->m_dwMsgID);
    ASSERT_EQ(notes[1]->m_arrHandle.size(), 1u);
    EXPECT_EQ(notes[1]->m_arrHandle[0].flag, 1);
    const std::uint32_t id = t->m_dwMsgID;
    f.doc.TupletMsgDelProc(notes[1]);  // no other holder: the symbol goes
    EXPECT_EQ(f.system().GetMsgFromMap(id), nullptr);
}

}  // namespace

namespace {

// The selection's measures get their tuplet marks, the others not: a measure record and a whole-staff record.
TEST(Tuplets, SelectionRebuildsTheMeasuresItCovers) {
    for (const std::uint16_t type : {std::uint16_t{2}, std::uint16_t{4}}) {
        SCOPED_TRACE(type);
        ScoreFixture f;
        lay(f, f.meas(0, 0), 4, 4, {t3(4), t3(4), t3(4)});
        lay(f, f.meas(0, 1), 4, 4, {t3(4), t3(4), t3(4)});
        lay(f, f.meas(1, 0), 4, 4, {t3(4), t3(4), t3(4)});
        auto* record = new tagSELRECT;
        record->nType = type;
        record->pMeas = type == 2 ? &f.meas(1, 0) : nullptr;
        record->pStaff = &f.staff(0);
        f.doc.m_pSelRectArray->Add(record);
        f.doc.SelMeasTuplet(0);
        EXPECT_EQ(tuplets(f, f.meas(1, 0)).size(), 1u);
        EXPECT_EQ(tuplets(f, f.meas(0, 0)).size(), type == 4 ? 1u : 0u);
        EXPECT_TRUE(tuplets(f, f.meas(0, 1)).empty()) << "another staff";
    }
}

}  // namespace
