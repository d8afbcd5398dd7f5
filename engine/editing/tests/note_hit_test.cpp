/*
 * Checks which x positions hit a symbol in its measure. The fixture makes a one-measure score,
 * tests add symbols to it and call hitAlongX, which returns the symbol's kind on a hit and -1
 * otherwise. The outcome also depends on two settings outside the document, automatic positioning
 * and the import flag, so the fixture restores them after each test.
 */
#include <gtest/gtest.h>

#include <utility>

#include "engine/editing/tests/doc_fixture.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/note_time.h"

using testing_doc::newSymbol;

// The hit test of a symbol along x in its measure, under the automatic-positioning option and while a
// foreign score is converted.
namespace {

class NoteHitAlongX : public ::testing::Test {
protected:
    void SetUp() override {
        testing_doc::setGeometry(doc);  // line spacing 20
        ASSERT_EQ(doc.CreateDocument(1, 1, 1, 4, 4), 1);
        meas = doc.mainSystem()->GetMeas(0, 0);
    }
    void TearDown() override {
        // The option is static and outlives the test; its old value was read when the fixture was
        // constructed.
        CKvCtrlTool::m_fIsAutoPos = savedAutoPos_;
        quorbel::resetEngineContext();
    }
    CKvMsg* add(std::uint8_t kind, std::uint16_t value, short x) {
        CKvMsg* msg = newSymbol(*meas, kind, value, 1, x);
        // EXPECT is used because ASSERT would need a function returning void.
        EXPECT_EQ(quorbel::addToMeasure(*meas, msg, 1), 1);
        msg->CalcPlayTime();
        return msg;
    }

    CKvDoc doc;
    CKvMeas* meas = nullptr;
    int savedAutoPos_ = CKvCtrlTool::m_fIsAutoPos;
};

TEST_F(NoteHitAlongX, ShortNotesKeepAMinimumHalfWidth) {
    CKvMsg* note128 = add(MsgKind::Note, 8, 100);  // 7 ticks: a share of 1/256
    struct Case {
        int autoPos;
        short x;
        bool hit;
    };
    // The hit range includes its left end but not its right: 98 to 101 without automatic
    // positioning, a half width of 2, and 99 to 100 with it, a half width of 1.
    const Case cases[] = {
        {0, 98, true}, {0, 101, true}, {0, 102, false}, {0, 97, false},
        {1, 99, true}, {1, 100, true}, {1, 101, false}, {1, 98, false},
    };
    for (const Case& c : cases) {
        CKvCtrlTool::m_fIsAutoPos = c.autoPos;
        EXPECT_EQ(quorbel::hitAlongX(*note128, c.x, 1), c.hit ? MsgKind::Note : -1)
            << "auto " << c.autoPos << " x " << c.x;
    }
}

TEST_F(NoteHitAlongX, ForeignImportHitsOnlyTheExactX) {
    CKvMsg* whole = add(MsgKind::Note, 1, 100);
    CKvMsg* rest = add(MsgKind::Rest, 3, 40);
    quorbel::engineContext().bEncConverting = true;
    EXPECT_EQ(quorbel::hitAlongX(*whole, 100, 1), MsgKind::Note);
    EXPECT_EQ(quorbel::hitAlongX(*whole, 101, 1), -1);
    EXPECT_EQ(quorbel::hitAlongX(*rest, 40, 1), MsgKind::Rest);
    EXPECT_EQ(quorbel::hitAlongX(*rest, 39, 1), -1);
    quorbel::engineContext().bEncConverting = false;
    EXPECT_EQ(quorbel::hitAlongX(*whole, 101, 1), MsgKind::Note);
}

TEST_F(NoteHitAlongX, BeamGroupsReachFromHalfALineSpaceBeforeToALineSpaceAfter) {
    CKvMsg* beam = newSymbol(*meas, MsgKind::Beam, 0, 1, 100);
    beam->m_nX2 = 150;
    ASSERT_GE(meas->AddMsg(beam, 1, 1), 0);
    // With a line spacing of 20 the range is 100 - 10 = 90 to 150 + 20 = 170, both ends included.
    const std::pair<short, bool> cases[] = {{89, false}, {90, true}, {150, true}, {170, true}, {171, false}};
    for (auto [x, hit] : cases) EXPECT_EQ(quorbel::hitAlongX(*beam, x, 1), hit ? MsgKind::Beam : -1) << x;

    CKvMsg* tie = newSymbol(*meas, MsgKind::Tie, 0, 1, 100);
    ASSERT_GE(meas->AddMsg(tie, 1, 1), 0);
    EXPECT_EQ(quorbel::hitAlongX(*tie, 100, 1), -1);  // other kinds never hit
    CKvMsg* note = add(MsgKind::Note, 3, 60);
    EXPECT_EQ(quorbel::hitAlongX(*note, 60, 2), -1);  // another voice
}

}  // namespace
