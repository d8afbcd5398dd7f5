/*
 * Puts symbols that tie under a sort into one measure, or into one beam of it, runs the playing,
 * tie and beam x sorts, and compares the sequence before and after. The fixture builds a fresh
 * document for each test, and the sorts of ids look the symbols up through its system, so the
 * notes are registered in the measure first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/editing/tests/doc_fixture.h"
#include "engine/model/note_iterator.h"
#include "engine/model/note_time.h"

using testing_doc::newSymbol;

// Every order of the measure code keeps symbols that compare equal in the order they were given.
namespace {

class SortStability : public ::testing::Test {
protected:
    void SetUp() override {
        testing_doc::setGeometry(doc);
        ASSERT_EQ(doc.CreateDocument(1, 2, 1, 4, 4), 1);
        system = doc.mainSystem();
        meas = system->GetMeas(0, 0);
    }
    // n notes of one voice at one x and y, registered in the measure.
    std::vector<CKvMsg*> twins(int n, short x) {
        std::vector<CKvMsg*> out;
        for (int i = 0; i < n; ++i) {
            CKvMsg* note = newSymbol(*meas, MsgKind::Note, 3, 1, x);
            // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns
            // void.
            EXPECT_GE(meas->AddMsg(note, 1, 1), 0);
            out.push_back(note);
        }
        return out;
    }
    static std::vector<std::uint32_t> idsOf(const std::vector<CKvMsg*>& msgs) {
        std::vector<std::uint32_t> ids;
        for (const CKvMsg* m : msgs) ids.push_back(m->m_dwMsgID);
        return ids;
    }

    CKvDoc doc;
    CKvSystem* system = nullptr;
    CKvMeas* meas = nullptr;
};

TEST_F(SortStability, PlayingAndTieOrdersKeepEqualSymbolsInListOrder) {
    const std::vector<CKvMsg*> same = twins(4, 60);
    std::vector<std::uint32_t> forward = idsOf(same);
    // The reversed list is the stronger case: a sort that broke ties by id or by place in the
    // measure would pass the forward list and fail this one.
    std::vector<std::uint32_t> backward(forward.rbegin(), forward.rend());
    for (const auto& given : {forward, backward}) {
        std::vector<std::uint32_t> ids = given;
        quorbel::sortPlayingOrder(*system, ids);
        EXPECT_EQ(ids, given);
        ids = given;
        quorbel::sortTieOrder(*system, ids);
        EXPECT_EQ(ids, given);
    }
    // Ids that no longer resolve keep their order among themselves too.
    std::vector<std::uint32_t> stale = {9001, forward[0], 9000};
    quorbel::sortPlayingOrder(*system, stale);
    // Playing order puts unresolved ids last, tie order puts them first. 9001 stands before 9000,
    // so sorting them by number would show.
    EXPECT_EQ(stale, (std::vector<std::uint32_t>{forward[0], 9001, 9000}));
    stale = {9001, forward[0], 9000};
    quorbel::sortTieOrder(*system, stale);
    EXPECT_EQ(stale, (std::vector<std::uint32_t>{9001, 9000, forward[0]}));
}

TEST_F(SortStability, BeamMembersAtOneXKeepTheirOrder) {
    CKvMsg* beam = newSymbol(*meas, MsgKind::Beam, 0, 1, 10);
    ASSERT_GE(meas->AddMsg(beam, 1, 1), 0);
    std::vector<CKvMsg*> members;
    for (short x : {40, 10, 40, 10}) {
        CKvMsg* note = newSymbol(*beam, MsgKind::Note, 4, 1, x);
        // Appended as given, not sorted on the way in.
        ASSERT_GE(beam->InsertMsg(beam->GetMsgNum(), note, 1, 1), 0);
        members.push_back(note);
    }
    quorbel::beamXsort(*beam, 0);
    ASSERT_EQ(beam->GetMsgNum(), 4);
    // The x values 40, 10, 40, 10 give both tens first, as members 1 and 3, then both forties, as
    // 0 and 2.
    const std::vector<CKvMsg*> expected = {members[1], members[3], members[0], members[2]};
    for (short i = 0; i < 4; ++i) EXPECT_EQ(beam->GetMsg(i), expected[static_cast<std::size_t>(i)]) << i;
}

}  // namespace
