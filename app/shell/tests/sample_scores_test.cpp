// The sample score and the template the program comes with: what they hold, and that they read back.
#include "app/shell/sample_scores.h"

#include <gtest/gtest.h>

#include "app/shell/score_file.h"
#include "app/shell/tests/shell_test_folders.h"
#include "engine/editing/kv_doc.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace partivona {
namespace {

struct MeasureContent {
    std::vector<int> keys;  // keys of notes and chord members in order; -1 for a rest
    int chordNames = 0;
};

// The symbols of a container in list order, descending into beam groups and chords.
void collect(CKvObject& container, MeasureContent& content) {
    for (short i = 0; i < container.GetMsgNum(); ++i) {
        CKvMsg* msg = container.GetMsg(i);
        if (!msg) continue;
        if (msg->m_nKind == MsgKind::Rest) content.keys.push_back(-1);
        if (msg->m_nKind == MsgKind::Note) content.keys.push_back(msg->GetMidiKey());
        if (msg->m_nKind == MsgKind::Beam) collect(*msg, content);
        if (msg->m_nKind == MsgKind::Chord)
            for (short j = 0; j < msg->GetMsgNum(); ++j)
                if (CKvMsg* member = msg->GetMsg(j)) content.keys.push_back(member->GetMidiKey());
        if (dynamic_cast<CChordSymbol*>(msg)) ++content.chordNames;
    }
}

MeasureContent contentOf(CKvMeas& meas) {
    MeasureContent content;
    collect(meas, content);
    return content;
}

void expectSampleContent(CKvDoc& doc) {
    CKvSystem& system = *doc.mainSystem();
    ASSERT_EQ(system.GetStaffNum(), 2);
    ASSERT_EQ(system.GetMeasNum(), 8);
    EXPECT_EQ(system.GetStaff(1)->m_byClef, 2);
    EXPECT_NE(system.GetStaff(0)->m_byJoinBegin, 0);
    struct Row {
        short staff;
        short meas;
        std::vector<int> keys;
        int chordNames;
    };
    const Row rows[] = {
        {0, 0, {74, 67, 69, 71, 72}, 1},
        {0, 2, {76, 72, 74, 76, 78}, 1},  // F sharp from the key signature
        {0, 7, {69, -1}, 1},
        {1, 0, {55, 59, 62, 57}, 0},      // a chord, then a note
        {1, 1, {59}, 0},
        {1, 7, {62, 50, -1}, 0},
    };
    for (const Row& row : rows) {
        CKvMeas& meas = *system.GetMeas(row.staff, row.meas);
        const MeasureContent content = contentOf(meas);
        EXPECT_EQ(content.keys, row.keys) << row.staff << "/" << row.meas;
        EXPECT_EQ(content.chordNames, row.chordNames) << row.staff << "/" << row.meas;
        EXPECT_EQ(meas.m_nBeats, 3);
        EXPECT_EQ(meas.m_byKeyCount, 1);
    }
}

TEST(SampleScore, MelodyBassChordAndChordNames) {
    quorbel::resetEngineContext();
    CKvDoc doc;
    ScoreFileBlocks blocks;
    ASSERT_TRUE(MakeSampleScore(doc, blocks));
    expectSampleContent(doc);
    EXPECT_EQ(blocks.text(HeaderText::Title), "Minuet in G major");
}

// Each system's first measure is wider than the others by the room of its clef, key and time signature, so
// its first note does not stand on the signatures.
TEST(SampleScore, FirstMeasuresHaveRoomForTheirSignatures) {
    for (const auto make : {&MakeSampleScore, &MakePianoTemplate}) {
        quorbel::resetEngineContext();
        CKvDoc doc;
        ScoreFileBlocks blocks;
        ASSERT_TRUE(make(doc, blocks));
        CKvPage& page = *doc.GetPage(0);
        ASSERT_GE(page.GetBlockNum(), 2);
        for (short b = 0; b < page.GetBlockNum(); ++b) {
            const std::vector<std::uint16_t>& x = page.GetBlock(b)->m_arrMeasX;
            ASSERT_GE(x.size(), 3u);
            EXPECT_GT(x[1] - x[0], x[2] - x[1] + 20) << "block " << b;
        }
    }
}

TEST(SampleScore, SavedAndReadBackUnchanged) {
    testing::TempFolders folders;
    quorbel::resetEngineContext();
    const std::string path = (folders.root() / "Minuet.zmf").string();
    {
        CKvDoc doc;
        ScoreFileBlocks blocks;
        ASSERT_TRUE(MakeSampleScore(doc, blocks));
        ASSERT_TRUE(SaveScoreFile(path, ScoreFileType::Zmf, blocks, doc));
    }
    CKvDoc doc;
    ScoreFileBlocks blocks;
    ASSERT_EQ(LoadScoreFile(path, blocks, doc, ScoreFileType::Zmf), 1);
    expectSampleContent(doc);
    EXPECT_EQ(blocks.text(HeaderText::Composer), "Christian Petzold");
}

TEST(PianoTemplate, TwoBracedStavesOfEmptyMeasures) {
    quorbel::resetEngineContext();
    CKvDoc doc;
    ScoreFileBlocks blocks;
    ASSERT_TRUE(MakePianoTemplate(doc, blocks));
    CKvSystem& system = *doc.mainSystem();
    ASSERT_EQ(system.GetStaffNum(), 2);
    EXPECT_EQ(system.GetMeasNum(), 32);
    EXPECT_EQ(system.GetMeas(1, 31)->m_byClef, 2);
    for (short m = 0; m < 32; ++m) EXPECT_TRUE(contentOf(*system.GetMeas(0, m)).keys.empty());
}

}  // namespace
}  // namespace partivona
