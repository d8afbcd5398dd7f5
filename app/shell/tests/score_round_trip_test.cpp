// Scores made by every route into the engine (the shipped samples, a recognised page, an Encore import, a
// chord-named melody, a score with every kind of content the stream carries, a score built by the engine's
// operations alone) are saved, read back and saved
// again: every save repeats the first byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/encore_import.h"
#include "app/shell/sample_scores.h"
#include "app/shell/score_file.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/tests/public_ops_score.h"
#include "engine/editing/tests/stream_fixture.h"
#include "engine/import/page_convert.h"
#include "engine/import/page_data.h"
#include "engine/import/tests/enc_score_builder.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_time.h"
#include "engine/render/score_view.h"
#include "platform/core/byte_stream.h"

namespace partivona {
namespace {

std::vector<std::uint8_t> save(CKvDoc& doc, ScoreFileBlocks& blocks) {
    platform::ByteWriter out;
    if (WriteScoreFile(ScoreFileType::Zmf, blocks, doc, out) != 1) return {};
    return out.take();
}

std::vector<std::uint8_t> reloadAndSaveKeepingBlocks(const std::vector<std::uint8_t>& bytes) {
    ScoreFileBlocks blocks;
    CKvDoc doc;
    doc.askRebuildPages_ = [] { return false; };
    platform::ByteReader in(bytes);
    if (ReadScoreFile(blocks, doc, in, ScoreFileType::Zmf) != 1) return {};
    return save(doc, blocks);
}

std::size_t firstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The recognised two-row page of the fuzz corpus, through both passes of the page-to-score builder.
bool buildRecognisedPage(CKvDoc& doc) {
    std::vector<std::uint8_t> bytes =
        fileBytes(std::filesystem::path(PARTIVONA_SOURCE_DIR) / "fuzz/corpus/page_data/two_rows.page");
    if (bytes.empty()) return false;
    doc.m_nLineSpace = 20;
    doc.m_nStaffHeight = 80;
    doc.m_nStaffHeight78 = 70;
    CUPage page;
    if (FirstConvertPendrixToKvc(doc, nullptr, bytes.data(), bytes.size(), &page) != 1) return false;
    return SecondConvertPendrixToKvc(doc, nullptr, &page) == 1;
}

bool buildEncoreImport(CKvDoc& doc) {
    CScoreView view;
    return importEncore(doc, view, enctest::build(enctest::scoreFixture(), enctest::Order::Little).bytes, nullptr) ==
           EncoreImport::Converted;
}

// The sample's melody named again by the automatic chord naming.
bool buildChordNamedMelody(CKvDoc& doc) {
    ScoreFileBlocks blocks;
    if (!MakeSampleScore(doc, blocks)) return false;
    if (doc.m_AutoCodeName.Open(&doc) != 1) return false;
    doc.m_AutoCodeName.Process(0);
    doc.m_AutoCodeName.Close();
    return true;
}

// Staves without a name symbol (a read gives them one, so the save writes the one it will get).
std::vector<CKvStaff*> unnamedStaves(CKvDoc& doc) {
    std::vector<CKvStaff*> staves;
    CKvSystem& system = *doc.mainSystem();
    for (short s = 0; s < system.GetStaffNum(); ++s)
        if (!system.GetStaff(s)->staffNameMsg()) staves.push_back(system.GetStaff(s));
    for (short s = 0; s < system.GetOssiaStaffNum(); ++s)
        if (!system.GetOssiaStaff(s)->staffNameMsg()) staves.push_back(system.GetOssiaStaff(s));
    return staves;
}

// The rich stream fixture, with ids out of stream order: symbols added and removed first, and a tie whose
// end note comes first in its measure. Its symbols are placed by hand, so their times are computed here as
// the editing operations compute them.
bool buildEveryKind(CKvDoc& doc) {
    stream_fixture::buildRichScore(doc);
    CKvSystem& system = *doc.mainSystem();
    CKvMeas& meas = *system.GetMeas(1, 6);
    for (int i = 0; i < 3; ++i) {
        stream_fixture::addNote(meas, static_cast<short>(5 + i), 0, 60);
        meas.RemoveMsgAt(0);
    }
    CKvMsg* start = stream_fixture::addNote(meas, 100, 40, 70);
    CKvMsg* end = stream_fixture::addNote(meas, 10, 40, 70);
    stream_fixture::bind(*start, *end, MsgKind::Tie);
    for (CBackupPtrArray<CKvStaff>* list : {system.m_pStaffArray, system.m_pOssiaArray})
        for (CKvStaff* staff : list->items())
            for (const auto& m : staff->measures()) {
                m->CalcWholeCount();
                for (std::uint8_t voice = 0; voice < 9; ++voice) {
                    quorbel::updatePlayTime(*m, voice);
                    quorbel::updateStartTime(*m, voice, false);
                }
            }
    return true;
}

TEST(ScoreRoundTrip, EverySaveRepeatsTheFirst) {
    // The Encore import leaves values that a read completes (option bytes of 0 that read as their defaults,
    // a measure word the options do not keep, the start times of its notes): its first read changes those.
    const struct {
        const char* name;
        std::function<bool(CKvDoc&)> build;
        bool firstSaveFinal;
    } cases[] = {
        {"sample score", [](CKvDoc& doc) { ScoreFileBlocks b; return MakeSampleScore(doc, b); }, true},
        {"piano template", [](CKvDoc& doc) { ScoreFileBlocks b; return MakePianoTemplate(doc, b); }, true},
        {"recognised page", buildRecognisedPage, true},
        {"Encore import", buildEncoreImport, false},
        {"chord-named melody", buildChordNamedMelody, true},
        {"every kind of content", buildEveryKind, true},
        {"public operations", public_ops::buildScore, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quorbel::resetEngineContext();
        std::vector<std::uint8_t> first;
        {
            CKvDoc doc;
            ASSERT_TRUE(c.build(doc));
            const auto unnamed = unnamedStaves(doc);
            doc.m_bChanged = 1;
            ScoreFileBlocks blocks;
            first = save(doc, blocks);
            // Saving changes nothing of the score: the staves it named for the write have no name again.
            EXPECT_EQ(unnamedStaves(doc), unnamed);
            EXPECT_EQ(doc.m_bChanged, 0);
        }
        ASSERT_FALSE(first.empty());
        const auto second = reloadAndSaveKeepingBlocks(first);
        ASSERT_FALSE(second.empty());
        const auto third = reloadAndSaveKeepingBlocks(second);
        if (c.firstSaveFinal)
            EXPECT_TRUE(second == first) << "sizes " << first.size() << ", " << second.size()
                                         << "; first difference at " << firstDifference(first, second);
        else
            EXPECT_EQ(second.size(), first.size());
        EXPECT_TRUE(third == second) << "first difference at " << firstDifference(second, third);
    }
}

}  // namespace
}  // namespace partivona
