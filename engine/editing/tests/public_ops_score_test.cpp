// The score built by the engine's operations alone holds what each operation was asked for.
#include <gtest/gtest.h>

#include <map>

#include "engine/editing/tests/public_ops_score.h"
#include "engine/model/engine_context.h"

namespace {

TEST(PublicOperationsScore, EveryOperationLeavesItsSymbols) {
    quorbel::resetEngineContext();
    {
        CKvDoc doc;
        ASSERT_TRUE(public_ops::buildScore(doc));
        CKvSystem& system = *doc.mainSystem();
        std::map<int, int> kinds;
        int crossDown = 0;
        // IDs start at 1, and a slot in the map may be empty.
        for (std::uint32_t id = 1; id < system.GetMapSize(); ++id) {
            const CKvMsg* msg = system.GetMsgFromMap(id);
            if (!msg) continue;
            ++kinds[msg->m_nKind];
            if (msg->m_wFlags & MsgFlag::CrossDown) ++crossDown;
        }
        const struct {
            const char* what;
            int kind;
        } expected[] = {
            {"notes", MsgKind::Note},         {"beams", MsgKind::Beam},     {"tuplet marks", MsgKind::MeasTuplet},
            {"ties", MsgKind::Tie},           {"slurs", MsgKind::Slur},     {"lyrics", MsgKind::Text},
            {"texts", MsgKind::MultiLineText}, {"multi-measure rest", MsgKind::MultiMeasRest},
        };
        for (const auto& e : expected) EXPECT_GT(kinds[e.kind], 0) << e.what;
        // Either kind counts as a chord name; a kind that was not met reads as 0 from the map.
        EXPECT_GT(kinds[MsgKind::ChordNameText] + kinds[MsgKind::ChordSymbol], 0) << "chord names";
        EXPECT_GT(crossDown, 0) << "cross-staff notes";
        // The measure at index 4 is the one whose upper quarters were sent to the lower staff.
        EXPECT_FALSE(system.GetMeas(0, 4)->m_arrDownList.empty()) << "cross-staff notes";
        EXPECT_EQ(system.GetMeas(0, 8)->m_byEndingNo, 1) << "ending";
        // Measures 0 to 10 stay, and 11 to 15 shrink into one, which leaves 12.
        EXPECT_EQ(system.GetMeasNum(), public_ops::kRestFirst + 1) << "the empty measures at the end make one";
        EXPECT_EQ(system.GetStaffNum(), 2);
    }
    quorbel::resetEngineContext();
}

}  // namespace
