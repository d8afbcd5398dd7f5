/*
 * Checks the order and content of a measure's symbol list. Symbols are put into a measure of a
 * small score, resetIteration builds the list and returns its length, and nextIterated reads it
 * back through an index. The list is kept on the measure, where m_arrIter holds symbol ids, so
 * resetIteration has to run before a walk and again after a change of options. Two tests stand a
 * little apart: one sorts a bare list of tie ids, the other walks containers that contain
 * themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/editing/tests/doc_fixture.h"
#include "engine/model/note_iterator.h"
#include "engine/model/note_time.h"

using testing_doc::newSymbol;

namespace {

class Iteration : public ::testing::Test {
protected:
    void SetUp() override {
        testing_doc::setGeometry(doc);
        ASSERT_EQ(doc.CreateDocument(2, 1, 1, 4, 4), 1);
        meas = doc.mainSystem()->GetMeas(0, 0);
    }
    // The y is set before addToMeasure, so the symbol already has its final place when the measure
    // takes it.
    CKvMsg* add(std::uint8_t kind, std::uint8_t voice, short x, short y = 0) {
        CKvMsg* msg = newSymbol(*meas, kind, 3, voice, x);
        msg->m_nY = y;
        EXPECT_EQ(quorbel::addToMeasure(*meas, msg, 1), 1);
        return msg;
    }
    std::vector<CKvMsg*> walk() {
        std::vector<CKvMsg*> out;
        // There is no increment because nextIterated takes the index by reference and advances it;
        // a null result ends the loop.
        for (short i = 0; CKvMsg* msg = quorbel::nextIterated(*meas, i);) out.push_back(msg);
        return out;
    }

    CKvDoc doc;
    CKvMeas* meas = nullptr;
};

TEST_F(Iteration, ChordsWholeOrByMember) {
    CKvMsg* chord = add(MsgKind::Chord, 1, 50);
    CKvMsg* a = newSymbol(*chord, MsgKind::Note, 3, 1, 50);
    a->m_nY = 20;
    CKvMsg* b = newSymbol(*chord, MsgKind::Note, 3, 1, 50);
    b->m_nY = -10;
    quorbel::addMember(*chord, a, 1, 1);
    quorbel::addMember(*chord, b, 1, 1);
    // Added last but at x 10, left of the chord at 50, so the lists below show that x decides and
    // not the order of insertion.
    CKvMsg* before = add(MsgKind::Rest, 1, 10);

    EXPECT_EQ(quorbel::resetIteration(*meas, 1, 1, 0, 0), 2);
    EXPECT_EQ(walk(), (std::vector<CKvMsg*>{before, chord}));

    // With the first flag at 0 the chord gives way to its members, so the rest, a and b make 3.
    // Since y grows downward, a with y 20 is lower than b with y -10.
    EXPECT_EQ(quorbel::resetIteration(*meas, 0, 1, 0, 0), 3);
    EXPECT_EQ(walk(), (std::vector<CKvMsg*>{before, a, b}));  // members at the chord's place, lower first
    EXPECT_TRUE(a->m_wFlags & MsgFlag::InChord);

    EXPECT_EQ(quorbel::resetIteration(*meas, 0, 1, 0, 1), 4);  // the chord itself listed too
    short index = 99;
    EXPECT_EQ(quorbel::nextIterated(*meas, index), nullptr);
}

TEST_F(Iteration, SameTimeHigherVoiceFirstWhateverTheInputOrder) {
    // Two notes and a rest at one x and start: the order does not depend on the order they were added
    // (the old comparison called any two different kinds "second first", which no sort can honour).
    std::vector<std::uint8_t> kinds = {MsgKind::Note, MsgKind::Note, MsgKind::Rest, MsgKind::Mark};
    std::vector<std::uint8_t> voices = {1, 3, 2, 1};
    std::vector<int> order = {0, 1, 2, 3};
    std::vector<std::vector<int>> results;
    // next_permutation stops after the last ordering, so starting from ascending order is what
    // makes the loop cover all 24.
    do {
        CKvDoc local;
        testing_doc::setGeometry(local);
        ASSERT_EQ(local.CreateDocument(1, 1, 1, 4, 4), 1);
        CKvMeas* m = local.mainSystem()->GetMeas(0, 0);
        // Slots follow the index in kinds, not the turn of insertion, so results from different
        // permutations can be compared as index lists.
        std::vector<CKvMsg*> made(4);
        for (int i : order) {
            made[static_cast<std::size_t>(i)] = newSymbol(*m, kinds[static_cast<std::size_t>(i)], 3, voices[static_cast<std::size_t>(i)], 30);
            quorbel::addToMeasure(*m, made[static_cast<std::size_t>(i)], 1);
        }
        quorbel::resetIteration(*m, 0, 1, 0, 0);
        std::vector<int> got;
        for (short k = 0; CKvMsg* msg = quorbel::nextIterated(*m, k);)
            got.push_back(static_cast<int>(std::find(made.begin(), made.end(), msg) - made.begin()));
        results.push_back(got);
    } while (std::next_permutation(order.begin(), order.end()));
    for (const auto& r : results) EXPECT_EQ(r, (std::vector<int>{3, 1, 0, 2}));  // mark, note v3, note v1, rest
}

TEST_F(Iteration, RemainNoteRestAndEmptyBeams) {
    add(MsgKind::Dynamic, 1, 5);
    CKvMsg* note = add(MsgKind::Note, 1, 20);
    add(MsgKind::Beam, 1, 40);
    EXPECT_EQ(meas->GetMsgNum(), 3);
    // resetIteration changes the measure as well as listing it: the beam without members is taken
    // out, leaving the dynamic and the note.
    EXPECT_EQ(quorbel::resetIteration(*meas, 0, 1, 0, 0), 2);
    EXPECT_EQ(meas->GetMsgNum(), 2);  // the empty beam group left the measure
    // This narrows the list that is already built, so it has to follow resetIteration; the dynamic
    // drops out of the walk.
    quorbel::keepNotesAndRests(*meas);
    EXPECT_EQ(walk(), (std::vector<CKvMsg*>{note}));
}

TEST_F(Iteration, CrossStaffNotesListWithTheStaffTheyAreDrawnOn) {
    CKvMsg* own = add(MsgKind::Note, 1, 20);
    own->m_wFlags |= MsgFlag::CrossDown;
    CKvMeas* lower = doc.mainSystem()->GetMeas(1, 0);
    // The down list holds ids of notes drawn on the staff below. With the third flag at 1 the note
    // is missing from the list of the measure it was added to (0) and appears in that of the
    // measure below (1).
    meas->m_arrDownList = {own->m_dwMsgID, 9999};
    EXPECT_EQ(quorbel::resetIteration(*meas, 0, 1, 1, 0), 0);
    EXPECT_EQ(quorbel::resetIteration(*lower, 0, 1, 1, 0), 1);
    EXPECT_EQ(lower->m_arrIter.front(), own->m_dwMsgID);
    EXPECT_EQ(meas->m_arrDownList.size(), 1u);  // the stale id was dropped
}

TEST_F(Iteration, TieOrderPutsLaterMeasuresFirst) {
    CKvDoc local;
    testing_doc::setGeometry(local);
    ASSERT_EQ(local.CreateDocument(1, 2, 1, 4, 4), 1);
    CKvSystem& system = *local.mainSystem();
    CKvMsg* a = newSymbol(*system.GetMeas(0, 0), MsgKind::Note, 3, 1, 10);
    CKvMsg* b = newSymbol(*system.GetMeas(0, 1), MsgKind::Note, 3, 1, 5);
    CKvMsg* c = newSymbol(*system.GetMeas(0, 0), MsgKind::Note, 3, 1, 10);
    c->m_nY = 30;
    quorbel::addToMeasure(*system.GetMeas(0, 0), a, 1);
    quorbel::addToMeasure(*system.GetMeas(0, 1), b, 1);
    quorbel::addToMeasure(*system.GetMeas(0, 0), c, 1);
    // The id 12345 belongs to no symbol and sorts to the front. Then comes b from the later
    // measure, although its x is only 5. Both c and a have the same measure and x, and c with its
    // y of 30 goes first.
    std::vector<std::uint32_t> ids = {a->m_dwMsgID, b->m_dwMsgID, 12345, c->m_dwMsgID};
    quorbel::sortTieOrder(system, ids);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{12345, b->m_dwMsgID, c->m_dwMsgID, a->m_dwMsgID}));
}

}  // namespace

namespace {

// A damaged file can make a container hold itself, or two containers share a child: the walk must end,
// and list each symbol once.
TEST_F(Iteration, ContainersThatHoldThemselvesEndTheWalk) {
    CKvMsg* chord = add(MsgKind::Chord, 1, 50);
    CKvMsg* a = newSymbol(*chord, MsgKind::Note, 3, 1, 50);
    quorbel::addMember(*chord, a, 1, 1);
    chord->InsertMsg(0, chord, 0, 0);
    CKvMsg* beam = add(MsgKind::Beam, 1, 80);
    beam->InsertMsg(0, beam, 0, 0);
    beam->InsertMsg(0, a, 0, 0);

    // The exact count is left open; what matters is that the call returns. The last flag is 1 so
    // that the chord and the beam may be listed themselves.
    EXPECT_GE(quorbel::resetIteration(*meas, 0, 1, 0, 1), 1);
    const std::vector<CKvMsg*> seen = walk();
    for (CKvMsg* msg : {chord, a, beam}) EXPECT_LE(std::count(seen.begin(), seen.end(), msg), 1);
}

}  // namespace
