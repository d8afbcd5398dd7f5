// The program's Encore route on files written by the test builder: both byte orders give one score, every
// block lies inside its page, and the saved score reads back and saves again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/encore_import.h"
#include "app/shell/score_file.h"
#include "app/shell/tests/score_record_diff.h"
#include "engine/editing/kv_doc.h"
#include "engine/import/load_progress.h"
#include "engine/import/tests/enc_score_builder.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/render/score_view.h"
#include "platform/core/byte_stream.h"

namespace partivona {
namespace {

struct Counter : quorbel::LoadProgress {
    int reports = 0;
    int last = -1;
    void OnLoadProgress(int percent, const char*) override { ++reports, last = percent; }
};

std::vector<std::uint8_t> save(CKvDoc& doc) {
    ScoreFileBlocks blocks;
    platform::ByteWriter out;
    if (WriteScoreFile(ScoreFileType::Zmf, blocks, doc, out) != 1) return {};
    return out.take();
}

bool reload(CKvDoc& doc, const std::vector<std::uint8_t>& bytes) {
    ScoreFileBlocks blocks;
    doc.askRebuildPages_ = [] { return false; };
    platform::ByteReader in(bytes);
    return ReadScoreFile(blocks, doc, in, ScoreFileType::Zmf) == 1;
}

std::vector<std::uint8_t> reloadAndSave(const std::vector<std::uint8_t>& bytes) {
    CKvDoc doc;
    return reload(doc, bytes) ? save(doc) : std::vector<std::uint8_t>{};
}

TEST(EncoreRoute, BothByteOrdersGiveOneScoreThatSavesToFixedBytes) {
    const enctest::EncFixture f = enctest::scoreFixture();
    std::vector<std::vector<std::uint8_t>> saved;
    for (const enctest::Order order : {enctest::Order::Little, enctest::Order::Big}) {
        SCOPED_TRACE(order == enctest::Order::Little ? "little" : "big");
        CKvDoc doc;
        CScoreView view;
        Counter progress;
        ASSERT_EQ(importEncore(doc, view, enctest::build(f, order).bytes, &progress), EncoreImport::Converted);
        EXPECT_GT(progress.reports, 10);
        EXPECT_FALSE(quorbel::engineContext().bEncConverting);
        ASSERT_EQ(doc.GetPageNum(), 2);
        for (short p = 0; p < doc.GetPageNum(); ++p) {
            const CKvPage& page = *doc.GetPage(p);
            for (short b = 0; b < page.GetBlockNum(); ++b) {
                const CRect& r = page.GetBlock(b)->m_rcBlock;
                EXPECT_GE(r.left, 0);
                EXPECT_GE(r.top, 0);
                EXPECT_LE(r.right, page.m_rcPage.Width()) << "page " << p << " block " << b;
                EXPECT_LE(r.bottom, page.m_rcPage.Height()) << "page " << p << " block " << b;
            }
        }
        const std::vector<std::uint8_t> first = save(doc);
        ASSERT_FALSE(first.empty());
        CKvDoc loaded;
        ASSERT_TRUE(reload(loaded, first));
        // The import leaves what a load of its save would hold: a reload saves the same bytes.
        for (const std::string& line : scorediff::recordDifferences(doc, loaded)) ADD_FAILURE() << line;
        const std::vector<std::uint8_t> second = save(loaded);
        EXPECT_TRUE(second == first);
        EXPECT_TRUE(reloadAndSave(second) == second);
        saved.push_back(first);
    }
    EXPECT_EQ(saved[0], saved[1]) << "the two byte orders give the same score";
}

// An import leaves what a read of its save holds: the save, read back, saves the same bytes. Each differing
// record and field is named.
TEST(EncoreRoute, ImportSavesWhatItsReloadSaves) {
    const struct {
        const char* name;
        enctest::EncFixture fixture;
    } fixtures[] = {{"every record kind", enctest::fullFixture()}, {"score", enctest::scoreFixture()}};
    for (const auto& c : fixtures) {
        for (const enctest::Order order : {enctest::Order::Little, enctest::Order::Big}) {
            SCOPED_TRACE(std::string(c.name) + (order == enctest::Order::Little ? ", little" : ", big"));
            CKvDoc doc;
            CScoreView view;
            ASSERT_EQ(importEncore(doc, view, enctest::build(c.fixture, order).bytes, nullptr), EncoreImport::Converted);
            const std::vector<std::uint8_t> first = save(doc);
            ASSERT_FALSE(first.empty());
            CKvDoc loaded;
            ASSERT_TRUE(reload(loaded, first));
            for (const std::string& line : scorediff::recordDifferences(doc, loaded)) ADD_FAILURE() << line;
            EXPECT_TRUE(save(loaded) == first);
        }
    }
}

// A block whose first measure the layout leaves right of the block's edge (an indent) starts at that
// measure afterwards; its right edge stays, and the first measure of each staff starts at the new edge.
TEST(EncoreRoute, ABlockMovesItsEdgeToItsFirstMeasure) {
    for (const int indent : {60, 0}) {
        SCOPED_TRACE(indent);
        CKvDoc doc;
        CScoreView view;
        ASSERT_EQ(importEncore(doc, view, enctest::build(enctest::scoreFixture(), enctest::Order::Little).bytes, nullptr),
                  EncoreImport::Converted);
        CKvBlock& block = *doc.GetPage(0)->GetBlock(0);
        ASSERT_EQ(block.m_arrMeasX.front(), 0) << "the route leaves every block at its first measure";
        block.m_arrMeasX.front() = static_cast<std::uint16_t>(indent);
        block.UpdateMeasXY(1, 0, 0);
        view.VirtualDrawBlock(block, nullptr, 96);
        const CRect before = block.m_rcBlock;
        const std::uint16_t end = block.m_arrMeasX.back();
        ASSERT_EQ(block.GetStaff(0)->GetMeas(block.m_nFirstMeas)->m_nLeftInset, indent);
        EXPECT_EQ(alignBlockWithFirstMeasure(block), indent);
        EXPECT_EQ(block.m_rcBlock.left, before.left + indent);
        EXPECT_EQ(block.m_rcBlock.right, before.right);
        EXPECT_EQ(block.m_arrMeasX.front(), 0);
        EXPECT_EQ(block.m_arrMeasX.back(), end - indent);
        CKvSystem& system = *doc.mainSystem();
        for (short s = 0; s < system.GetStaffNum(); ++s)
            EXPECT_EQ(system.GetStaff(s)->GetMeas(block.m_nFirstMeas)->m_nLeftInset, 0) << "staff " << s;
    }
}

TEST(EncoreRoute, FailuresByStage) {
    const std::vector<std::uint8_t> good = enctest::build(enctest::scoreFixture(), enctest::Order::Little).bytes;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        EncoreImport result;
    };
    enctest::EncFixture huge;
    huge.pages = {enctest::PageDesc{}};
    for (int t = 0; t < 8; ++t) huge.tracks.push_back(enctest::plainTrack("T", 4));
    for (int m = 0; m < 1001; ++m) {
        enctest::MeasDesc d;
        d.meas = enctest::plainMeasure();
        huge.measures.push_back(d);
    }
    enctest::finish(huge);
    const Case cases[] = {
        {"magic only", {'S', 'C', 'O', 'W'}, EncoreImport::ReadFailed},
        {"cut in half", std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)),
         EncoreImport::ReadFailed},
        {"more staves x measures than a new score takes", enctest::build(huge, enctest::Order::Little).bytes,
         EncoreImport::StructureFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKvDoc doc;
        CScoreView view;
        EXPECT_EQ(importEncore(doc, view, c.bytes, nullptr), c.result);
        EXPECT_FALSE(quorbel::engineContext().bEncConverting);
    }
}

// Files written by the other program, when they are beside the source tree: every note, rest and measure
// of the file's own dump arrives in the score.
TEST(EncoreRoute, FilesOfTheOtherProgram) {
    const auto folder = std::filesystem::path(PARTIVONA_SOURCE_DIR) / ".." / "shared" / "outside-files" / "enc";
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no outside files at " << folder.string();
    // Counted in the dump beside each file (its "MEZUROJ" section): measures are the "---> Mezuro" lines,
    // rests the lines " r" and a duration digit, notes the lines that begin with a note name a to g. The
    // score holds one head per place and voice: a note that repeats the staff, voice, x and staff position of
    // another note (two pitches on one line) or a rest at the x of a chord of its voice goes to a free voice,
    // tied and beamed ones too, so nothing is left out and nothing is told.
    struct Case {
        const char* name;
        int notes;
        int rests;
        int measures;
        EncoreLeftOut leftOut;
    };
    const Case cases[] = {
        {"atraing.enc", 7326, 5606, 130, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ifstream file(folder / c.name, std::ios::binary);
        ASSERT_TRUE(file) << "cannot open " << c.name;
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        CKvDoc doc;
        CScoreView view;
        EncoreLeftOut leftOut;
        ASSERT_EQ(importEncore(doc, view, bytes, nullptr, nullptr, &leftOut), EncoreImport::Converted);
        EXPECT_EQ(leftOut.notes, c.leftOut.notes);
        EXPECT_EQ(leftOut.rests, c.leftOut.rests);
        EXPECT_EQ(encoreLeftOutText(leftOut), "");
        CKvSystem& system = *doc.mainSystem();
        int notes = 0;
        int rests = 0;
        // Notes and rests lie in the measure or inside the chords and beams that hold them.
        const auto count = [&](auto&& self, CKvObject& parent) -> void {
            for (short i = 0; i < parent.GetMsgNum(); ++i) {
                CKvMsg* msg = parent.GetMsg(i);
                if (!msg) continue;
                if (msg->m_nKind == MsgKind::Note) ++notes;
                if (msg->m_nKind == MsgKind::Rest || msg->m_nKind == MsgKind::MultiMeasRest) ++rests;
                self(self, *msg);
            }
        };
        for (short g = 0; g < system.GetStaffNum(); ++g) {
            CKvStaff& staff = *system.GetStaff(g);
            EXPECT_EQ(staff.GetMeasNum(), c.measures) << "staff " << g;
            for (long m = 0; m < staff.GetMeasNum(); ++m) count(count, *staff.GetMeas(m));
        }
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(rests, c.rests);
    }
}

}  // namespace
}  // namespace partivona
