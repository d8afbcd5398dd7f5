// Writes the seed inputs of the engine-stream, score-file and Encore fuzz targets, built from the test
// fixtures: fuzz_seeds OUTDIR writes OUTDIR/engine_stream/, OUTDIR/score_file/ and OUTDIR/enc_doc/. The build target
// update_fuzz_seeds runs it into fuzz/corpus of the source tree.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/score_file.h"
#include "app/shell/tests/score_file_fixture.h"
#include "engine/editing/tests/stream_fixture.h"
#include "engine/import/tests/enc_file_builder.h"
#include "platform/image/qt_image_codec.h"

namespace {

namespace fs = std::filesystem;

bool writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
    return static_cast<bool>(file);
}

// An engine-stream seed: the selector byte (file version, rebuild answer), then the stream without its
// length word.
bool writeStreamSeed(const fs::path& path, const std::vector<std::uint8_t>& stream, std::uint8_t selector) {
    if (stream.size() <= 4) {
        std::fprintf(stderr, "fuzz_seeds: no stream for %s\n", path.c_str());
        return false;
    }
    std::vector<std::uint8_t> seed{selector};
    seed.insert(seed.end(), stream.begin() + 4, stream.end());
    return writeFile(path, seed);
}

bool engineStreamSeeds(const fs::path& folder) {
    using namespace stream_fixture;
    bool ok = true;
    CKvDoc small;
    buildSmallScore(small);
    const auto smallStream = save(small);
    ok &= writeStreamSeed(folder / "small_score.bin", smallStream, 0);
    ok &= writeStreamSeed(folder / "small_score_old_version.bin", smallStream, 3);
    CKvDoc empty;
    auto system = std::make_unique<CKvSystem>();
    system->m_pDoc = &empty;
    empty.m_arrSystem.push_back(std::move(system));
    ok &= writeStreamSeed(folder / "empty_document.bin", save(empty), 0);
    CKvDoc chords;
    buildChordScore(chords);
    ok &= writeStreamSeed(folder / "chord_symbols.bin", save(chords), 0);
    // Root and bass that name no note: read as C, no bass.
    if (auto* first = dynamic_cast<CChordSymbol*>(chords.mainSystem()->GetMeas(0, 0)->GetMsg(0))) {
        first->m_nRootNo = 40;
        first->m_nBassNo = -3;
    }
    ok &= writeStreamSeed(folder / "chord_numbers_out_of_range.bin", save(chords), 0);
    CKvDoc oldNames;
    buildOldChordNameScore(oldNames);
    ok &= writeStreamSeed(folder / "old_chord_names.bin", save(oldNames), 0);
    CKvDoc rich;
    buildRichScore(rich);
    auto* codec = quorbel::engineContext().imageCodec;
    quorbel::engineContext().imageCodec = nullptr;  // pictures without image bytes keep the seed small
    ok &= writeStreamSeed(folder / "rich_score.bin", save(rich), 4);
    quorbel::engineContext().imageCodec = codec;
    return ok;
}

bool scoreFileSeeds(const fs::path& folder) {
    using namespace partivona;
    ScoreFileBlocks blocks;
    blocks.documentText = "memo";
    blocks.setText(HeaderText::Title, "Title");
    CKvDoc doc;
    stream_fixture::buildSmallScore(doc);
    platform::ByteWriter out;
    if (WriteScoreFile(ScoreFileType::Zmf, blocks, doc, out) != 1) return false;
    const auto current = out.take();
    const std::size_t textEnd = score_file_fixture::kTextAt + 2 + blocks.documentText.size() + 1;
    bool ok = writeFile(folder / "small_8246.zmf", current);
    ok &= writeFile(folder / "small_8207.zmf", score_file_fixture::asVersion(current, 8207));
    ok &= writeFile(folder / "headerless.kvc",
                    std::vector<std::uint8_t>(current.begin() + static_cast<std::ptrdiff_t>(textEnd), current.end()));
    return ok;
}

// Encore files of both byte orders, from the reader tests' fixtures.
bool encDocSeeds(const fs::path& folder) {
    using enctest::Order;
    bool ok = true;
    ok &= writeFile(folder / "full_little.enc", enctest::build(enctest::fullFixture(), Order::Little).bytes);
    ok &= writeFile(folder / "full_big.enc", enctest::build(enctest::fullFixture(), Order::Big).bytes);
    ok &= writeFile(folder / "minimal_little.enc", enctest::build(enctest::minimalFixture(), Order::Little).bytes);
    ok &= writeFile(folder / "minimal_big.enc", enctest::build(enctest::minimalFixture(), Order::Big).bytes);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUTDIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code ec;
    for (const char* sub : {"engine_stream", "score_file", "enc_doc"}) fs::create_directories(out / sub, ec);
    platform::image::QtImageCodec codec;
    quorbel::resetEngineContext();
    quorbel::engineContext().imageCodec = &codec;
    bool ok = engineStreamSeeds(out / "engine_stream");
    quorbel::engineContext().imageCodec = nullptr;  // score-file seeds carry pictures without image bytes
    ok = ok && scoreFileSeeds(out / "score_file");
    ok = ok && encDocSeeds(out / "enc_doc");
    quorbel::resetEngineContext();
    return ok ? 0 : 1;
}
