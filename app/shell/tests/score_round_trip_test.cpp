// Scores made by every route into the engine (the shipped samples, a recognised page, an Encore import, a
// chord-named melody) are saved, read back and saved again: from the second save on the bytes are fixed.
#include <gtest/gtest.h>

#include <cstring>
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
#include "engine/import/page_convert.h"
#include "engine/import/page_data.h"
#include "engine/import/tests/enc_score_builder.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/render/score_view.h"
#include "platform/core/byte_stream.h"

namespace partivona {
namespace {

std::vector<std::uint8_t> save(CKvDoc& doc, ScoreFileBlocks& blocks) {
    platform::ByteWriter out;
    if (WriteScoreFile(ScoreFileType::Zmf, blocks, doc, out) != 1) return {};
    return out.take();
}

std::vector<std::uint8_t> reloadAndSave(const std::vector<std::uint8_t>& bytes) {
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

// The bytes of the name symbols a read adds to the staves that have none: the handle, the symbol body, the
// object part and the name record (a count byte, then each of the four names with its length byte).
std::size_t nameRecordsAReadAdds(CKvDoc& doc) {
    constexpr std::size_t kHandle = 8, kBody = 44, kObjectPart = 12, kNames = 4;
    std::size_t bytes = 0;
    CKvSystem& system = *doc.mainSystem();
    for (short s = 0; s < system.GetStaffNum(); ++s)
        if (CKvStaff& staff = *system.GetStaff(s); !staff.staffNameMsg())
            bytes += kHandle + kBody + kObjectPart + 1 + kNames + std::strlen(staff.m_szName);
    return bytes;
}

TEST(ScoreRoundTrip, SecondAndLaterSavesAreIdentical) {
    const struct {
        const char* name;
        std::function<bool(CKvDoc&)> build;
    } cases[] = {
        {"sample score", [](CKvDoc& doc) { ScoreFileBlocks b; return MakeSampleScore(doc, b); }},
        {"piano template", [](CKvDoc& doc) { ScoreFileBlocks b; return MakePianoTemplate(doc, b); }},
        {"recognised page", buildRecognisedPage},
        {"Encore import", buildEncoreImport},
        {"chord-named melody", buildChordNamedMelody},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quorbel::resetEngineContext();
        std::vector<std::uint8_t> first;
        std::size_t namesAdded = 0;
        {
            CKvDoc doc;
            ASSERT_TRUE(c.build(doc));
            namesAdded = nameRecordsAReadAdds(doc);
            ScoreFileBlocks blocks;
            first = save(doc, blocks);
        }
        ASSERT_FALSE(first.empty());
        const auto second = reloadAndSave(first);
        ASSERT_FALSE(second.empty());
        const auto third = reloadAndSave(second);
        const auto fourth = reloadAndSave(third);
        // The first read numbers the symbols in the order the stream names them and gives a staff without
        // a name symbol one; nothing else changes.
        EXPECT_EQ(second.size(), first.size() + namesAdded) << "first difference at " << firstDifference(first, second);
        EXPECT_TRUE(third == second) << "sizes " << second.size() << ", " << third.size() << "; first difference at "
                                 << firstDifference(second, third);
        EXPECT_TRUE(fourth == third) << "first difference at " << firstDifference(third, fourth);
    }
}

}  // namespace
}  // namespace partivona
