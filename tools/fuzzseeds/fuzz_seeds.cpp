// Writes the seed inputs of the engine-stream, score-file, Encore, custom-symbol and rhythm-pattern fuzz
// targets, built from the test fixtures: fuzz_seeds OUTDIR writes OUTDIR/engine_stream/, OUTDIR/score_file/,
// OUTDIR/enc_doc/, OUTDIR/custom_symbol/ and OUTDIR/rhythm_pattern/. The build target update_fuzz_seeds runs it into fuzz/corpus of the source tree.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "app/shell/score_file.h"
#include "engine/editing/drum_table.h"
#include "app/shell/tests/score_file_fixture.h"
#include "engine/editing/tests/stream_fixture.h"
#include "engine/harmony/custom_symbol.h"
#include "engine/harmony/tests/rtm_fixture.h"
#include "engine/import/tests/enc_file_builder.h"
#include "engine/import/tests/enc_score_builder.h"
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
    {
        // A drum staff on a named drum table, its notes placed by the table.
        DrumTableArray tables;
        tables.push_back(std::make_unique<_DRUMTABLEITEM>());
        std::memcpy(tables[0]->tableName, "Kit", 4);
        for (std::size_t key = 0; key < kDrumKeyCount; ++key)
            tables[0]->keyEntries[key] = static_cast<std::uint16_t>(key % kDrumStepCount);
        SetDrumTable(&tables);
        CKvDoc drums;
        buildSmallScore(drums);
        drums.mainSystem()->GetStaff(0)->SetClefType(8);
        ok &= writeStreamSeed(folder / "drum_staff.bin", save(drums), 0);
        SetDrumTable(nullptr);
    }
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
    // A score with every symbol kind the conversion passes read; also the input of tools/encimport.
    ok &= writeFile(folder / "score_little.enc", enctest::build(enctest::scoreFixture(), Order::Little).bytes);
    ok &= writeFile(folder / "score_big.enc", enctest::build(enctest::scoreFixture(), Order::Big).bytes);
    return ok;
}

// Custom-symbol seeds: the selector byte, then a record with every kind of object, one without bitmaps
// that ends before its bitmap count, and an older record whose texts are code-page bytes.
bool customSymbolSeeds(const fs::path& folder) {
    CCustomSymbol drawing;
    drawing.value_ = 3;
    for (int kind = CustomObjectKind::Freehand; kind <= CustomObjectKind::Bracket; ++kind) {
        auto o = std::make_unique<CCustomSymbolObject>(2, 0, kind, kind & 1, 0, 1, 1, 1, 1, 0);
        const int count = kind == CustomObjectKind::Bezier ? 4 : kind == CustomObjectKind::Band ? 6 : kind == 1 ? 1 : 2;
        for (int i = 0; i < count; ++i) o->points_.push_back(CPoint(10 * kind + i, 5 * i));
        o->FinishStroke();
        drawing.objects_.push_back(std::move(o));
    }
    auto texts = std::make_unique<CCustomSymbolObject>();
    texts->kind_ = CustomObjectKind::Texts;
    for (const char16_t* t : {u"Fine", u"D.C."}) {
        CCustomSymbolTextObject item;
        item.text_ = t;
        item.width_ = 30;
        item.height_ = 12;
        item.font_.lfHeight = 10;
        item.font_.setFaceName("Liberation Serif");
        texts->texts_.push_back(item);
    }
    texts->FinishStroke();
    drawing.objects_.push_back(std::move(texts));
    auto pictures = std::make_unique<CCustomSymbolObject>();
    pictures->kind_ = CustomObjectKind::Bitmaps;
    auto bitmap = std::make_unique<CKvBitmapObject>();
    bitmap->displayWidth_ = 8;
    bitmap->displayHeight_ = 8;
    bitmap->infoHeader_.biWidth = 8;
    bitmap->infoHeader_.biHeight = 2;
    bitmap->infoHeader_.biBitCount = 1;
    bitmap->infoHeader_.biSizeImage = 8;
    bitmap->CreateImage(8, 2, 1);
    pictures->bitmaps_.push_back(std::move(bitmap));
    pictures->FinishStroke();
    drawing.objects_.push_back(std::move(pictures));
    const auto full = drawing.ToRecord();
    drawing.objects_.pop_back();
    const auto noBitmaps = drawing.ToRecord();
    if (!full || !noBitmaps) return false;
    std::vector<std::uint8_t> seed{0};
    seed.insert(seed.end(), full->begin(), full->end());
    bool ok = writeFile(folder / "every_kind.bin", seed);
    seed.assign(1, 2);
    seed.insert(seed.end(), noBitmaps->begin(), noBitmaps->end() - 4);
    ok &= writeFile(folder / "no_bitmap_count.bin", seed);
    platform::ByteWriter old;
    old.u8(1);  // code-page texts
    old.zeros(16);
    old.u32(0);
    old.u32(1);
    old.u32(10u | (1u << 16));
    old.u32(1);
    old.zeros(108);
    old.u32(4);
    old.bytes("\x83\x65\x83\x4c", 4);
    ok &= writeFile(folder / "older_texts.bin", old.take());

    // The drawing's variants: waves, filled arrows and bars, the other brackets mirrored, fills.
    CCustomSymbol styles;
    for (int i = 0; i < 8; ++i) {
        const int kind = i < 4 ? CustomObjectKind::Line : CustomObjectKind::Bracket;
        auto o = std::make_unique<CCustomSymbolObject>(1 + i % 3, 0, kind, i & 1, 0, i < 2 ? 7 : 1 + i % 6,
                                                       i == 2 ? 3 : 16, 1 + i % 3, 2, i & 1);
        o->points_ = {CPoint(0, 100 * i), CPoint(300, 100 * i + 50 - 25 * (i % 3))};
        o->FinishStroke();
        styles.objects_.push_back(std::move(o));
    }
    const auto styled = styles.ToRecord();
    if (!styled) return false;
    seed.assign(1, 4);
    seed.insert(seed.end(), styled->begin(), styled->end());
    ok &= writeFile(folder / "styles.bin", seed);

    // A picture whose information header gives no image size, and the same record with a bitmap count
    // beyond its end.
    CCustomSymbol picture;
    auto holder = std::make_unique<CCustomSymbolObject>();
    holder->kind_ = CustomObjectKind::Bitmaps;
    auto rows = std::make_unique<CKvBitmapObject>();
    rows->displayWidth_ = 8;
    rows->displayHeight_ = 2;
    rows->infoHeader_.biWidth = 8;
    rows->infoHeader_.biHeight = 2;
    rows->infoHeader_.biBitCount = 1;
    rows->infoHeader_.biSizeImage = 8;
    rows->CreateImage(8, 2, 1);
    rows->infoHeader_.biSizeImage = 0;
    holder->bitmaps_.push_back(std::move(rows));
    holder->FinishStroke();
    picture.objects_.push_back(std::move(holder));
    const auto noSize = picture.ToRecord();
    if (!noSize) return false;
    seed.assign(1, 0);
    seed.insert(seed.end(), noSize->begin(), noSize->end());
    ok &= writeFile(folder / "picture_without_image_size.bin", seed);
    seed[1 + 24] = 0xFF;  // the bitmap count
    ok &= writeFile(folder / "bitmap_count_beyond_the_end.bin", seed);

    // Points that are not finite or do not fit 32 bits.
    platform::ByteWriter unfit;
    unfit.u8(6);
    unfit.zeros(16);
    unfit.u32(1);
    unfit.u16(3);
    unfit.u16(CustomObjectKind::Freehand);
    unfit.zeros(4);
    unfit.f64(std::numeric_limits<double>::quiet_NaN());
    unfit.zeros(24);
    unfit.u32(3);
    for (double v : {1e300, -1e300, std::numeric_limits<double>::infinity(), 2147483648.0, 5.5, -7.25}) unfit.f64(v);
    unfit.u32(0);
    ok &= writeFile(folder / "unfit_doubles.bin", unfit.take());
    return ok;
}

// Pattern seeds: the test pattern as a file with and without its header, its pattern record and a rhythm
// record.
bool rhythmPatternSeeds(const fs::path& folder) {
    CKvDoc doc;
    rtm_fixture::buildPattern(doc);
    bool ok = writeFile(folder / "pattern.kvc", rtm_fixture::nativeBytes(doc, quorbel::kScoreFileVersion, true));
    ok &= writeFile(folder / "pattern_headerless.kvc", rtm_fixture::nativeBytes(doc, quorbel::kScoreFileVersion, false));
    const auto rhythm = rtm_fixture::rhythm();
    platform::ByteWriter record;
    rhythm->m_RtmData.WriteToMem(record);
    ok &= writeFile(folder / "pattern_record.bin", record.take());
    platform::ByteWriter rhythmRecord;
    rhythm->WriteToMem(rhythmRecord);
    ok &= writeFile(folder / "rhythm_record.bin", rhythmRecord.take());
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
    for (const char* sub : {"engine_stream", "score_file", "enc_doc", "custom_symbol", "rhythm_pattern"})
        fs::create_directories(out / sub, ec);
    platform::image::QtImageCodec codec;
    quorbel::resetEngineContext();
    quorbel::engineContext().imageCodec = &codec;
    bool ok = engineStreamSeeds(out / "engine_stream");
    quorbel::engineContext().imageCodec = nullptr;  // score-file seeds carry pictures without image bytes
    ok = ok && scoreFileSeeds(out / "score_file");
    ok = ok && encDocSeeds(out / "enc_doc");
    ok = ok && customSymbolSeeds(out / "custom_symbol");
    ok = ok && rhythmPatternSeeds(out / "rhythm_pattern");
    quorbel::resetEngineContext();
    return ok ? 0 : 1;
}
