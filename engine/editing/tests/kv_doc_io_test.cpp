/*
 * Checks that scores survive being written to a byte stream and read back, and that damaged or
 * unstorable ones are refused. Most tests build a score with a stream fixture, change the score or
 * its bytes, and send it through save and load, where a null document means that reading failed. A
 * stream begins with a four-byte little-endian count of the bytes after it, so whoever cuts or
 * enlarges one has to rewrite that word too. Later tests cover upgrades of older documents, import
 * into another score, memory totals and the file records of single objects. They all share an
 * engine context that is reset around each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "engine/editing/tests/stream_fixture.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/engine_error.h"
#include "engine/model/handle_walk.h"
#include "engine/model/memory_records.h"
#include "platform/image/qt_image_codec.h"

namespace {

using stream_fixture::addChild;
using stream_fixture::addNote;
using stream_fixture::addSymbol;
using stream_fixture::bind;
using stream_fixture::buildChordScore;
using stream_fixture::buildOldChordNameScore;
using stream_fixture::buildRichScore;
using stream_fixture::buildSmallScore;
using stream_fixture::kCurrentVersion;
using stream_fixture::load;
using stream_fixture::save;

// The engine context is global and holds a plain pointer to this fixture's image codec, so the
// codec has to outlive each load and save of a test.
class EngineStream : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the codec is set. In the other order it would wipe the pointer
        // again, and pictures could not be coded.
        quorbel::resetEngineContext();
        quorbel::engineContext().imageCodec = &codec_;
    }
    // Runs while the codec member still exists, so the global context does not keep a pointer to a
    // destroyed object between tests.
    void TearDown() override { quorbel::resetEngineContext(); }

    platform::image::QtImageCodec codec_;
};

// Looks at direct children and does not descend. Empty slots are skipped, and null means that no
// child has this kind.
CKvMsg* firstOfKind(CKvObject& object, std::uint8_t kind) {
    for (short i = 0; i < object.GetMsgNum(); ++i)
        if (CKvMsg* msg = object.GetMsg(i); msg && msg->m_nKind == kind) return msg;
    return nullptr;
}

// Little-endian, and the caller must make sure that four bytes are there. The top byte is widened
// to unsigned first, because shifting it as an int could reach the sign bit.
std::uint32_t readU32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// Offset of the first byte where two streams differ (the shorter length when one is a prefix).
std::size_t firstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    // The form with both end iterators stops at the end of the shorter stream, so streams of
    // different length can be compared.
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return static_cast<std::size_t>(ia - a.begin());
}

// The stream with its length word set to cover exactly the first n bytes after it.
std::vector<std::uint8_t> cutStream(const std::vector<std::uint8_t>& bytes, std::size_t n) {
    // The stream must hold at least n + 4 bytes. The four extra ones are the length word, which
    // does not count itself.
    std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(4 + n));
    const auto length = static_cast<std::uint32_t>(n);
    for (int i = 0; i < 4; ++i) cut[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    return cut;
}

// Loads `rounds` copies of a stream with one to four bytes changed each; every document that loads is
// written again and handed to check. Returns how many loaded.
int loadMutations(const std::vector<std::uint8_t>& bytes, unsigned seed, int rounds,
                  const std::function<void(CKvDoc&)>& check = {}) {
    // A fixed seed gives the same damage on each run, so a failing round can be repeated.
    std::mt19937 random(seed);
    int loadedCount = 0;
    for (int round = 0; round < rounds; ++round) {
        auto mutated = bytes;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f) {
            // Starts behind the length word. Damage there would mostly test the length check and
            // not the record readers.
            const std::size_t at = 4 + random() % (mutated.size() - 4);
            // One time in three the byte becomes 0xFF, which turns counts and sizes into very
            // large or negative ones. A random byte can equal the old one, so a round may change
            // fewer bytes than it draws.
            mutated[at] = static_cast<std::uint8_t>(random() % 3 == 0 ? 0xFF : random());
        }
        if (auto loaded = load(mutated)) {
            ++loadedCount;
            // The result is not looked at: the point is that writing a document made from damaged
            // bytes finishes.
            save(*loaded);  // whatever loaded can be written again
            if (check) check(*loaded);
        }
    }
    return loadedCount;
}

// Four streams are compared. The second, third and fourth must be identical byte for byte, while
// the first has to match them in size alone. After that the loaded score is checked field by field
// against what the builder put in.
TEST_F(EngineStream, SaveLoadSaveKeepsEveryRecord) {
    CKvDoc doc;
    buildRichScore(doc);
    const auto first = save(doc);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(readU32(first, 0), first.size() - 4);
    // A successful save clears the changed flag.
    EXPECT_EQ(doc.m_bChanged, 0);

    auto loaded = load(first);
    ASSERT_TRUE(loaded);
    const auto second = save(*loaded);
    auto again = load(second);
    ASSERT_TRUE(again);
    // The writer numbers the ids in stream order, as the reading system does, so the ids survive a read;
    // the read computes the times of the hand-placed notes, and from the first reload on the bytes are fixed.
    const auto third = save(*again);
    auto fourthDoc = load(third);
    ASSERT_TRUE(fourthDoc);
    const auto fourth = save(*fourthDoc);
    EXPECT_EQ(third, second) << "first difference at " << firstDifference(third, second);
    EXPECT_EQ(fourth, third) << "first difference at " << firstDifference(fourth, third);
    EXPECT_EQ(second.size(), first.size()) << "first difference at " << firstDifference(first, second);

    CKvSystem& system = *loaded->mainSystem();
    ASSERT_EQ(system.GetStaffNum(), 2);
    ASSERT_EQ(system.GetOssiaStaffNum(), 1);
    EXPECT_EQ(system.GetMeasNum(), 8);
    EXPECT_EQ(system.GetStaff(1)->m_wValue, 80);
    EXPECT_STREQ(system.GetStaff(0)->m_szName, doc.mainSystem()->GetStaff(0)->m_szName);
    ASSERT_EQ(loaded->GetPageNum(), 2);
    EXPECT_EQ(loaded->GetPage(0)->GetBlockNum(), 2);
    ASSERT_EQ(loaded->GetPage(0)->GetOssiaBlockNum(), 1);
    // Compares addresses: the ossia block's row must be the staff object of the loaded system
    // itself, not an equal copy.
    EXPECT_EQ(loaded->GetPage(0)->GetOssiaBlock(0)->GetStaff(0), system.GetOssiaStaff(0));
    EXPECT_EQ(loaded->GetPage(1)->GetBlock(0)->m_nFirstMeas, 4);
    EXPECT_EQ(system.GetMeas(1, 5)->m_nBeats, 3);
    EXPECT_EQ(system.GetMeas(0, 7)->m_nTempo, 96);

    // Ties and slurs point at the notes that own and reference them.
    CKvMeas& m0 = *system.GetMeas(0, 0);
    CKvMsg* start = m0.GetMsg(0);
    ASSERT_TRUE(start);
    // A single tie object hangs under both of its notes. Its link id names the start note and its
    // stem field the end note, which the next checks follow in both directions.
    CKvMsg* tie = firstOfKind(*start, MsgKind::Tie);
    ASSERT_TRUE(tie);
    EXPECT_EQ(system.GetMsgFromMap(tie->m_dwLinkID), start);
    // For ties and slurs the signed stem field carries a message id, hence the cast before the
    // lookup.
    CKvMsg* end = system.GetMsgFromMap(static_cast<std::uint32_t>(tie->m_nStem));
    ASSERT_TRUE(end);
    EXPECT_EQ(firstOfKind(*end, MsgKind::Tie), tie);
    EXPECT_TRUE(firstOfKind(*start, MsgKind::Text));
    NoteHead head;
    ASSERT_TRUE(start->GetNoteHead(head));
    EXPECT_EQ(head.key, 60);
    CKvMsg* chord = firstOfKind(m0, MsgKind::Chord);
    ASSERT_TRUE(chord);
    EXPECT_EQ(chord->GetMsgNum(), 2);
    EXPECT_EQ(chord->GetMsg(0)->m_pParent, &m0);  // chord members hang on the measure
    CKvMsg* beam = firstOfKind(m0, MsgKind::Beam);
    ASSERT_TRUE(beam);
    // The slur hangs on the first note of a beam group and ends on the second, so ids must also
    // resolve for notes that sit inside another symbol.
    CKvMsg* slur = firstOfKind(*beam->GetMsg(0), MsgKind::Slur);
    ASSERT_TRUE(slur);
    EXPECT_EQ(system.GetMsgFromMap(static_cast<std::uint32_t>(slur->m_nStem)), beam->GetMsg(1));

    // The cast succeeds only if the reader created the derived class for this kind; a plain
    // message with the same fields would fail here.
    auto* bitmap = dynamic_cast<CBitmapMsg*>(firstOfKind(*system.GetMeas(0, 1), MsgKind::Bitmap));
    ASSERT_TRUE(bitmap);
    ASSERT_TRUE(bitmap->bitmap());
    EXPECT_EQ(bitmap->bitmap()->width(), 17);
    EXPECT_EQ(system.GetMeas(0, 1)->GetMsgNum(), 21);

    // Chord symbols keep their chords, diagrams and flags; one hangs under a note.
    CKvMeas& m2 = *system.GetMeas(0, 2);
    std::vector<CChordSymbol*> chords;
    for (short i = 0; i < m2.GetMsgNum(); ++i)
        if (auto* c = dynamic_cast<CChordSymbol*>(m2.GetMsg(i))) chords.push_back(c);
    ASSERT_EQ(chords.size(), 3u);
    // Numbers 13 and 11 are the table entries for A and G, as in the Am7/G of the older chord
    // names further down.
    EXPECT_EQ(chords[0]->m_nRootNo, 13);
    EXPECT_EQ(chords[0]->m_nBassNo, 11);
    EXPECT_EQ(chords[0]->m_Surfix.GetRealName(), "m7~(9,11)");
    EXPECT_EQ(chords[0]->m_Surfix.m_nTensionNum, 2);
    EXPECT_EQ(chords[0]->m_Surfix.m_Info.GetSize(), 5);
    EXPECT_EQ(chords[0]->m_FretBoard.m_FretInfo.m_nBaseFret, 4);
    EXPECT_EQ(chords[0]->m_FretBoard.m_nY, -40);
    EXPECT_EQ(chords[0]->m_FretBoard.m_clrColor, RGB(0, 0, 200));
    EXPECT_EQ(chords[0]->m_bShowFret, 1);
    EXPECT_EQ(chords[0]->m_bShowName, 1);
    // A ukulele diagram keeps its own set of four strings, separate from the ordinary fret data
    // checked above.
    EXPECT_TRUE(chords[1]->m_FretBoard.isUkulele());
    EXPECT_EQ(chords[1]->m_FretBoard.m_FretUkuleleInfo.m_byString, (std::array<std::uint8_t, 4>{3, 2, 1, 1}));
    EXPECT_EQ(chords[1]->m_FretBoard.m_nGlyphSize, 300);
    EXPECT_EQ(chords[1]->m_bShowName, 0);
    CKvMsg* chordNote = firstOfKind(m2, MsgKind::Note);
    ASSERT_TRUE(chordNote);
    auto* under = dynamic_cast<CChordSymbol*>(firstOfKind(*chordNote, MsgKind::ChordSymbol));
    ASSERT_TRUE(under);
    EXPECT_EQ(under->m_nRootNo, 7);
    EXPECT_EQ(under->m_nBassNo, 1);
    EXPECT_EQ(under->m_bShowName, 0);
    EXPECT_EQ(under->m_bShowFret, 0);

    // Pictures of both lists and the document picture come back with their images.
    const CKvImageMsg* picture = loaded->GetPage(1)->GetImageMsg(0, 1);
    ASSERT_TRUE(picture && picture->image());
    // Compares the image contents and not the pointers, since the loaded document decodes a
    // picture of its own.
    EXPECT_EQ(*picture->image(), *doc.GetPage(1)->GetImageMsg(0, 1)->image());
    EXPECT_EQ(picture->x_, 10);
    EXPECT_EQ(picture->brightness_, 20);
    EXPECT_EQ(picture->contrast_, -10);
    EXPECT_EQ(picture->value60_, 0x12345678u);
    EXPECT_EQ(loaded->GetPage(0)->GetImageMsgNum(0), 1);
    ASSERT_TRUE(loaded->m_pDocImage && loaded->m_pDocImage->image());
    EXPECT_EQ(loaded->m_pDocImage->image()->width, 6);
    EXPECT_EQ(loaded->GetPage(0)->GetMsgNum(), 1);
    EXPECT_EQ(loaded->m_MsgHeadFoot63.headSize(), 7);
    EXPECT_EQ(loaded->m_MsgHeadFoot64.m_nY, 1400);

    // Caret at the start, loaded and unmodified.
    EXPECT_EQ(loaded->m_pCurPage, loaded->GetPage(0));
    // The caret points into the loaded score's own first page and first measure, so step input can
    // begin without further setup.
    EXPECT_EQ(loaded->m_pCurMeas, system.GetMeas(0, 0));
    EXPECT_EQ(loaded->m_bLoaded, 1);
    EXPECT_EQ(loaded->m_bChanged, 0);
}

TEST_F(EngineStream, LineAndShapeThicknessSurviveSaveAndLoad) {
    CKvDoc doc;
    buildRichScore(doc);
    CKvMeas& m1 = *doc.mainSystem()->GetMeas(0, 1);
    // Each kind gets a different value, 2 for the line, 3 for the ellipse and 4 for the rectangle,
    // so values swapped between them would be noticed.
    std::uint32_t points = 2;
    for (std::uint8_t kind : {MsgKind::Line, MsgKind::Ellipse, MsgKind::Rectangle})
        if (CKvMsg* msg = firstOfKind(m1, kind)) msg->m_dwReserved = points++;
    auto loaded = load(save(doc));
    ASSERT_TRUE(loaded);
    CKvMeas& back = *loaded->mainSystem()->GetMeas(0, 1);
    // The counter restarts so that both loops pair the same kind with the same number. A kind
    // missing from the score stops the test at the assertion below.
    points = 2;
    for (std::uint8_t kind : {MsgKind::Line, MsgKind::Ellipse, MsgKind::Rectangle}) {
        CKvMsg* msg = firstOfKind(back, kind);
        ASSERT_TRUE(msg) << int(kind);
        EXPECT_EQ(msg->m_dwReserved, points++) << int(kind);
    }
}

// A staff's transposition is kept in the two bytes of the staff record that writers leave zero: a score
// without one writes the same bytes as before, and those zero bytes read as no transposition.
TEST_F(EngineStream, StaffTranspositionTakesTheStaffRecordsSpareBytes) {
    CKvDoc doc;
    buildRichScore(doc);
    // Both streams come from the same document, so the two transpositions set in between are the
    // only cause of a difference.
    const auto plain = save(doc);
    doc.mainSystem()->GetStaff(1)->transposition_ = -14;
    doc.mainSystem()->GetOssiaStaff(0)->transposition_ = 7;
    const auto transposed = save(doc);
    ASSERT_EQ(transposed.size(), plain.size());
    std::vector<std::size_t> differ;
    for (std::size_t i = 0; i < plain.size(); ++i)
        if (plain[i] != transposed[i]) differ.push_back(i);
    ASSERT_EQ(differ.size(), 3u);  // -14 takes both bytes, 7 only the low one
    EXPECT_EQ(differ[1], differ[0] + 1);
    // -14 as a 16-bit value is 0xFFF2, stored low byte first as F2 FF. The 7 is stored as 07 00,
    // and its zero high byte equals the plain stream's.
    EXPECT_EQ(transposed[differ[0]], 0xF2);
    EXPECT_EQ(transposed[differ[1]], 0xFF);
    EXPECT_EQ(transposed[differ[2]], 7);

    auto back = load(transposed);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->mainSystem()->GetStaff(0)->transposition_, 0);
    EXPECT_EQ(back->mainSystem()->GetStaff(1)->transposition_, -14);
    EXPECT_EQ(back->mainSystem()->GetOssiaStaff(0)->transposition_, 7);

    auto old = load(plain);
    ASSERT_TRUE(old);
    for (short s = 0; s < old->mainSystem()->GetStaffNum(); ++s) EXPECT_EQ(old->mainSystem()->GetStaff(s)->transposition_, 0);
}

TEST_F(EngineStream, EmptyDocumentMatchesGoldenFile) {
    CKvDoc doc;
    // The document needs a system even when it is empty, so one without staves or measures is
    // attached by hand.
    auto system = std::make_unique<CKvSystem>();
    system->m_pDoc = &doc;
    doc.m_arrSystem.push_back(std::move(system));
    const auto bytes = save(doc);
    ASSERT_FALSE(bytes.empty());
    const std::string path = std::string(PARTIVONA_SOURCE_DIR) + "/engine/editing/tests/data/empty_document.stream";
    // With the variable set, the golden file is replaced just before it is read, and the
    // comparison then passes by itself. The temporary stream closes at the end of the statement,
    // so the bytes are on disk before the file is opened again.
    if (std::getenv("PARTIVONA_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    // The extra parentheses keep the compiler from reading this line as a function declaration.
    const std::vector<std::uint8_t> golden((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, golden);
    // L, system object part (12) and header (8), document record (10), three symbol records (56 each), flag.
    EXPECT_EQ(bytes.size(), 4u + 12 + 8 + 10 + 3 * 56 + 1);

    auto loaded = load(bytes);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetPageNum(), 0);
    // Without pages there is nothing for the caret to point at, so page and block stay null and
    // loading must not depend on them.
    EXPECT_EQ(loaded->m_pCurPage, nullptr);
    EXPECT_EQ(loaded->m_pCurBlock, nullptr);
    EXPECT_EQ(save(*loaded), bytes);
}

// Chord symbols in the stream: every cut of the stream fails, mutations load or fail, and whatever loads
// can be written again.
TEST_F(EngineStream, ChordSymbolStreamsFailCleanlyWhenCutOrDamaged) {
    CKvDoc doc;
    buildChordScore(doc);
    const auto bytes = save(doc);
    ASSERT_FALSE(bytes.empty());
    // Ids are given afresh on the first reload; from then on the bytes are fixed.
    auto loaded = load(bytes);
    ASSERT_TRUE(loaded);
    const auto second = save(*loaded);
    auto again = load(second);
    ASSERT_TRUE(again);
    EXPECT_EQ(save(*again), second);
    EXPECT_EQ(second.size(), bytes.size());
    // The largest cut leaves out one byte, so the complete stream is not among those expected to
    // fail.
    for (std::size_t n = 0; n + 4 < bytes.size(); ++n) EXPECT_FALSE(load(cutStream(bytes, n))) << "stream cut at " << n;

    // Root and bass always name table entries, whatever the damage.
    const int loadedCount = loadMutations(bytes, 4321, 1500, [](CKvDoc& back) {
        // A damaged stream can load without a system or without this measure, so both are tested
        // before any chord is looked at.
        CKvMeas* meas = back.mainSystem() ? back.mainSystem()->GetMeas(0, 0) : nullptr;
        for (short i = 0; meas && i < meas->GetMsgNum(); ++i) {
            if (auto* chord = dynamic_cast<CChordSymbol*>(meas->GetMsg(i))) {
                EXPECT_GE(chord->m_nRootNo, 0);
                EXPECT_LT(chord->m_nRootNo, 22);
                EXPECT_GE(chord->m_nBassNo, 0);
                EXPECT_LT(chord->m_nBassNo, 23);
            }
        }
    });
    // If no mutated stream loaded, the range checks above would have run on nothing and the test
    // would pass without meaning.
    EXPECT_GT(loadedCount, 0);
}

TEST_F(EngineStream, ChordNumbersOutsideTheTablesReadAsC) {
    CKvDoc doc;
    buildChordScore(doc);
    CKvMeas& meas = *doc.mainSystem()->GetMeas(0, 0);
    auto* chord = dynamic_cast<CChordSymbol*>(meas.GetMsg(0));
    ASSERT_TRUE(chord);
    // One number lies above the table and one below zero, so both ends of the range check are
    // covered. After the round trip each reads as entry 0.
    chord->m_nRootNo = 40;
    chord->m_nBassNo = -1;
    auto loaded = load(save(doc));
    ASSERT_TRUE(loaded);
    auto* back = dynamic_cast<CChordSymbol*>(loaded->mainSystem()->GetMeas(0, 0)->GetMsg(0));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_nRootNo, 0);
    EXPECT_EQ(back->m_nBassNo, 0);
}

TEST_F(EngineStream, ChordNamesOfOlderDocumentsBecomeChordSymbols) {
    CKvDoc doc;
    buildOldChordNameScore(doc);
    auto loaded = load(save(doc));
    ASSERT_TRUE(loaded);
    CKvMeas& meas = *loaded->mainSystem()->GetMeas(0, 0);
    std::vector<CChordSymbol*> chords;
    for (short i = 0; i < meas.GetMsgNum(); ++i) {
        CKvMsg* msg = meas.GetMsg(i);
        ASSERT_TRUE(msg);
        // Not one symbol of an old kind may remain; the class is checked by the cast that follows.
        EXPECT_EQ(msg->m_nKind, MsgKind::ChordSymbol);
        if (auto* c = dynamic_cast<CChordSymbol*>(msg)) chords.push_back(c);
    }
    // The builder writes one symbol for each listed name and one more with a fret diagram, which
    // comes last.
    ASSERT_EQ(chords.size(), old_chord_names::kind23Names().size() + 1);
    EXPECT_EQ(chords[1]->m_nRootNo, 13);  // Am7/G
    EXPECT_EQ(chords[1]->m_nBassNo, 11);
    EXPECT_EQ(chords[1]->m_Surfix.GetRealName(), "m7");
    CChordSymbol* fret = chords.back();
    EXPECT_EQ(fret->m_nRootNo, 3);  // D7/F#
    // D is entry 3 and F sharp entry 9. The diagram symbol also has to come back with its fret
    // display switched on.
    EXPECT_EQ(fret->m_nBassNo, 9);
    EXPECT_EQ(fret->m_Surfix.GetRealName(), "7");
    EXPECT_EQ(fret->m_bShowFret, 1);
    // Once converted, they are written and read as chord symbols.
    const auto second = save(*loaded);
    auto again = load(second);
    ASSERT_TRUE(again);
    const auto third = save(*again);
    auto fourth = load(third);
    ASSERT_TRUE(fourth);
    // Compares from the second save on, when the conversion is done and the ids have been given
    // out in stream order.
    EXPECT_EQ(save(*fourth), third);
}

// Each length is tried in two ways, because different checks catch them: the length word against
// the file size, and the record readers against the end of their data.
TEST_F(EngineStream, EveryTruncationFailsCleanly) {
    CKvDoc doc;
    buildSmallScore(doc);
    const auto bytes = save(doc);
    ASSERT_FALSE(bytes.empty());
    for (std::size_t n = 0; n + 4 < bytes.size(); ++n) {
        // The length word promises more than the file holds.
        std::vector<std::uint8_t> shortFile(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(load(shortFile)) << "file cut at " << n;
        // The length word agrees with the cut: the records themselves run out.
        EXPECT_FALSE(load(cutStream(bytes, n))) << "stream cut at " << n;
    }
    // The uncut stream must load; otherwise a loader that refuses all input would pass the loop
    // above.
    EXPECT_TRUE(load(bytes));
}

TEST_F(EngineStream, RandomMutationsLoadOrFailCleanly) {
    CKvDoc doc;
    buildSmallScore(doc);
    const auto bytes = save(doc);
    // At least one damaged stream has to load, so that the path that writes it again is exercised
    // as well.
    EXPECT_GT(loadMutations(bytes, 1234, 1500), 0);
}

// The same bytes are read under different versions. Up to 8239 the document loads but its second
// picture list stays empty; from 8240 on the picture is there.
TEST_F(EngineStream, VersionGateOfPictures) {
    CKvDoc doc;
    buildSmallScore(doc);
    const auto bytes = save(doc);
    // -1 goes through the same branch as an old version, so a document of unknown age loads
    // without its pictures and does not fail.
    for (const std::int16_t version : {std::int16_t{-1}, std::int16_t{8239}}) {
        auto old = load(bytes, version);
        ASSERT_TRUE(old) << version;
        EXPECT_EQ(old->GetPage(0)->GetImageMsgNum(1), 0) << version;
    }
    auto current = load(bytes, 8240);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->GetPage(0)->GetImageMsgNum(1), 1);
}

TEST_F(EngineStream, TicksPerQuarterOverride) {
    CKvDoc doc;
    buildSmallScore(doc);
    doc.mainSystem()->m_nTimeBase = 120;
    const auto bytes = save(doc);
    // An override of 0 keeps the 120 stored in the stream, while a value such as 480 replaces it.
    EXPECT_EQ(load(bytes, kCurrentVersion, 0)->mainSystem()->m_nTimeBase, 120u);
    EXPECT_EQ(load(bytes, kCurrentVersion, 480)->mainSystem()->m_nTimeBase, 480u);
}

// Puts several out-of-date or damaged values into one score and checks what each has become after
// a save and a load.
TEST_F(EngineStream, ReadTimeRepairs) {
    CKvDoc doc;
    buildSmallScore(doc);
    CKvSystem& system = *doc.mainSystem();
    CKvMeas& meas = *system.GetMeas(0, 1);
    // A time signature of 0/0 would later be divided by; it is read back as 4/4.
    meas.m_nBeats = 0;
    meas.m_nBeatUnit = 0;
    // A staff size of 30 comes back as 100, while the 150 at the end of the test is kept.
    system.GetStaff(0)->m_wValue = 30;
    CKvMsg* mark = addSymbol(meas, MsgKind::OldMark, 10);
    CKvMsg* shortHead = addSymbol(meas, MsgKind::Note, 40);
    // Eight bytes are fewer than a full note head. The reader keeps them and fills up to 12 with
    // zeros, so later code can rely on the full size.
    const std::uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    shortHead->SetHead(8, eight);
    // A tie whose end note was never placed in a measure, so it is not written.
    auto* orphan = new CKvMsg;
    orphan->m_nKind = MsgKind::Note;
    // Registering the note gives it an id that the slur can name, although no measure holds the
    // note.
    system.AddMsgToMap(orphan);
    CKvMsg* start = system.GetMeas(0, 0)->GetMsg(0);
    CKvMsg* loose = addChild(*start, MsgKind::Slur, 0, 0);
    loose->m_dwLinkID = start->m_dwMsgID;
    loose->m_nStem = static_cast<std::int32_t>(orphan->m_dwMsgID);
    (void)mark;

    auto loaded = load(save(doc));
    ASSERT_TRUE(loaded);
    CKvSystem& back = *loaded->mainSystem();
    CKvMeas& m1 = *back.GetMeas(0, 1);
    EXPECT_EQ(m1.m_nBeats, 4);
    EXPECT_EQ(m1.m_nBeatUnit, 4);
    EXPECT_EQ(back.GetStaff(0)->m_wValue, 100);
    EXPECT_TRUE(firstOfKind(m1, MsgKind::Mark));
    EXPECT_FALSE(firstOfKind(m1, MsgKind::OldMark));
    CKvMsg* note = firstOfKind(m1, MsgKind::Note);
    ASSERT_TRUE(note);
    ASSERT_EQ(note->headSize(), kNoteHeadBytes);
    EXPECT_EQ(std::vector<std::uint8_t>(note->head().begin(), note->head().end()),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0}));
    CKvMsg* slur = firstOfKind(*back.GetMeas(0, 0)->GetMsg(0), MsgKind::Slur);
    ASSERT_TRUE(slur);
    // The end note is not in the stream, so its id cannot be resolved and is cleared to 0. The
    // link to the start note, which was written, stays.
    EXPECT_EQ(slur->m_nStem, 0);
    EXPECT_NE(slur->m_dwLinkID, 0u);

    // A staff of 150 % keeps its size.
    system.GetStaff(0)->m_wValue = 150;
    EXPECT_EQ(load(save(doc))->mainSystem()->GetStaff(0)->m_wValue, 150);
}

TEST_F(EngineStream, ReferenceReadBeforeItsSymbol) {
    CKvDoc doc;
    buildSmallScore(doc);
    CKvSystem& system = *doc.mainSystem();
    CKvMeas& meas = *system.GetMeas(0, 1);
    // The end note comes first in the measure, so its reference is read before the tie's own record.
    CKvMsg* end = addNote(meas, 10, 40, 70);
    CKvMsg* start = addNote(meas, 100, 40, 70);
    bind(*start, *end, MsgKind::Tie);
    auto loaded = load(save(doc));
    ASSERT_TRUE(loaded);
    CKvMeas& back = *loaded->mainSystem()->GetMeas(0, 1);
    // Index 0 is the tie's end note and index 1 its start.
    CKvMsg* first = back.GetMsg(0);
    CKvMsg* second = back.GetMsg(1);
    ASSERT_TRUE(first && second);
    CKvMsg* viaReference = firstOfKind(*first, MsgKind::Tie);
    ASSERT_TRUE(viaReference);
    // Both notes must reach the same object. The reference met first has to be tied to the record
    // that arrives later, without making a second tie.
    EXPECT_EQ(viaReference, firstOfKind(*second, MsgKind::Tie));
    EXPECT_EQ(viaReference->m_dwLinkID, second->m_dwMsgID);
    EXPECT_EQ(static_cast<std::uint32_t>(viaReference->m_nStem), first->m_dwMsgID);
}

// A stream in which the symbol at x = 333 of the small score owns a chain of `depth` symbols, each the
// owner of the next (its record is repeated with fresh ids, each followed by the handle of the next).
std::vector<std::uint8_t> withNestedChain(std::size_t depth) {
    CKvDoc doc;
    buildSmallScore(doc);
    // The position (333, 77) serves as a search mark for finding this record in the saved bytes.
    addSymbol(*doc.mainSystem()->GetMeas(0, 1), MsgKind::Dynamic, 333, 77, 3);
    auto bytes = save(doc);
    // Offsets inside a symbol record, whose first byte is the kind. They follow the record layout
    // and have to change along with it.
    constexpr std::size_t kXAt = 22, kYAt = 24, kIdAt = 36, kCountAt = 44, kRecord = kMsgBodyBytes + kObjectPartBytes;
    std::size_t at = 4;
    // 333 is 0x014D, so the bytes to find are 4D 01 at the x offset. The loop condition keeps a
    // whole record inside the stream before any of its bytes is read.
    while (at + kRecord <= bytes.size() &&
           !(bytes[at] == MsgKind::Dynamic && bytes[at + kXAt] == (333 & 0xFF) && bytes[at + kXAt + 1] == (333 >> 8) &&
             bytes[at + kYAt] == 77 && bytes[at + kYAt + 1] == 0))
        ++at;
    // An empty result means that the mark was not found, for example after a change of layout; the
    // caller asserts against it.
    if (at + kRecord > bytes.size()) return {};
    const std::vector<std::uint8_t> record(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                           bytes.begin() + static_cast<std::ptrdiff_t>(at + kRecord));
    std::vector<std::uint8_t> chain;
    // Reserves the full size first, since a chain of 50000 records would otherwise be copied many
    // times while it grows.
    chain.reserve(depth * (kRecord + kKvHandleRecordBytes));
    for (std::size_t i = 0; i < depth; ++i) {
        // Consecutive ids let each link name its successor as its own id plus one, before that
        // record is written.
        const auto id = static_cast<std::uint32_t>(0x200000 + i);
        const std::size_t start = chain.size();
        chain.insert(chain.end(), record.begin(), record.end());
        for (int b = 0; b < 4; ++b) chain[start + kIdAt + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(id >> (8 * b));
        // The last link owns nothing: its child count stays as copied and no handle follows it.
        if (i + 1 == depth) break;
        // The count and the handle appended below belong together. The reader uses the count to
        // decide how many handles to take before the next record.
        chain[start + kCountAt] = 1;
        const std::uint32_t next = id + 1;
        for (int b = 0; b < 4; ++b) chain.push_back(static_cast<std::uint8_t>(next >> (8 * b)));
        chain.insert(chain.end(), {1, 0, 0, 0});  // owned
    }
    // The chain takes the place of the single record, so the bytes before and after it keep their
    // order.
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + kRecord));
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), chain.begin(), chain.end());
    // The stream has grown, so its length word is computed again; with the old one, the load would
    // fail for a reason other than depth.
    const auto length = static_cast<std::uint32_t>(bytes.size() - 4);
    for (int b = 0; b < 4; ++b) bytes[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(length >> (8 * b));
    return bytes;
}

// Owned symbols are read recursively: a deep chain must be refused before it exhausts the stack.
TEST_F(EngineStream, NestingBeyondTheLimitIsRefused) {
    // Depths 1 and 3 have to load, which shows that the spliced records are well formed and that
    // the refusals come from the depth. 50000 stands for a chain that could exhaust the stack if
    // the reader followed it.
    const struct {
        std::size_t depth;
        bool loads;
    } cases[] = {{1, true}, {3, true}, {quorbel::kMaxHandleNesting + 1, false}, {50000, false}};
    for (const auto& c : cases) {
        const auto bytes = withNestedChain(c.depth);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(load(bytes) != nullptr, c.loads) << "depth " << c.depth;
    }
}

TEST_F(EngineStream, BlockWithShiftedFirstColumn) {
    CKvDoc doc;
    buildSmallScore(doc);
    CKvBlock& block = *doc.GetPage(0)->GetBlock(0);
    const int left = block.m_rcBlock.left;
    // Shifts all columns alike, so their distances stay the same and the first no longer begins at
    // 0.
    for (auto& x : block.m_arrMeasX) x = static_cast<std::uint16_t>(x + 12);
    auto loaded = load(save(doc));
    ASSERT_TRUE(loaded);
    CKvBlock& back = *loaded->GetPage(0)->GetBlock(0);
    // Reading moves the offset into the block: the left edge gains the 12 and the columns start at
    // 0 again, which leaves the measures at the same place on the page.
    EXPECT_EQ(back.m_rcBlock.left, left + 12);
    EXPECT_EQ(back.m_arrMeasX.front(), 0);
}

TEST_F(EngineStream, DamagedPageOffersRebuild) {
    CKvDoc doc;
    buildRichScore(doc);
    auto bytes = save(doc);
    // Offset of the second page record: L, system, document record, the three symbols, the first page.
    platform::ByteWriter part;
    // The writer only serves to measure sizes, so it does not matter that the parts are written in
    // another order than in the stream.
    doc.mainSystem()->Write(part);
    for (CKvMsg* symbol : {&doc.m_MsgHeadFoot63, &doc.m_MsgHeadFoot64, &doc.m_MsgText}) symbol->Write(part);
    doc.GetPage(0)->Write(part);
    // The 4 is the length word and the 10 the document record, the two parts that were not written
    // into the measuring buffer.
    const std::size_t page2 = 4 + part.size() + 10;
    bytes[page2] = 0xFF;  // block count far beyond the stream
    bytes[page2 + 1] = 0xFF;

    // Without a callback to ask, a damaged page makes the whole load fail.
    EXPECT_FALSE(load(bytes));
    // With undo on, as after an earlier load: the pages the rebuild frees were never logged.
    for (const int undoOn : {0, 1}) {
        auto rebuilt = std::make_unique<CKvDoc>();
        rebuilt->m_nLoadVersion = kCurrentVersion;
        rebuilt->m_bUndoOn = undoOn;
        // The rebuild lays the pages out anew and takes the layout from this geometry, since the
        // damaged records cannot supply it.
        stream_fixture::setGeometry(*rebuilt, 2, 2);
        int asked = 0;
        // Returning true accepts the rebuild. The counter checks that the question comes once, not
        // once for each damaged page.
        rebuilt->askRebuildPages_ = [&] {
            ++asked;
            return true;
        };
        platform::ByteReader in(bytes);
        ASSERT_EQ(rebuilt->Load(in, 3, 0), 1);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(rebuilt->GetPageNum(), 2);
        // Eight measures, two to a block and two blocks to a page, make two pages, and the last
        // block begins with measure 6.
        EXPECT_EQ(rebuilt->GetPage(1)->GetBlock(1)->m_nFirstMeas, 6);
        EXPECT_EQ(rebuilt->m_pDocImage, nullptr);  // nothing after a rebuilt page list is read
        // Replacing the pages must not leave an undo step, since undoing it would bring back pages
        // from the failed read.
        EXPECT_EQ(rebuilt->closedStepCount(), 0) << undoOn;
        // Whatever the load does with undo while it rebuilds, the caller's setting has to be in
        // force again afterwards.
        EXPECT_EQ(rebuilt->m_bUndoOn, undoOn);
    }
}

TEST_F(EngineStream, OldFreeTextBecomesPageText) {
    CKvDoc doc;
    buildSmallScore(doc);
    const std::uint8_t text[] = {6, 3, 0, 'a', 'b', 'c'};
    // Uses the document's own text symbol, the place where the text was kept before it became a
    // symbol on a page.
    doc.m_MsgText.SetHead(sizeof text, text);
    auto loaded = load(save(doc));
    ASSERT_TRUE(loaded);
    // The text is moved and not copied. If the old place kept its head, the next load would add
    // the same text to the page again.
    EXPECT_EQ(loaded->m_MsgText.headSize(), 0);
    ASSERT_EQ(loaded->GetPage(0)->GetMsgNum(), 1);
    EXPECT_EQ(loaded->GetPage(0)->GetMsg(0)->m_nKind, MsgKind::MultiLineText);
    EXPECT_EQ(loaded->GetPage(0)->GetMsg(0)->headSize(), sizeof text);
}

TEST_F(EngineStream, ProgressRunsFromZeroToHundred) {
    CKvDoc doc;
    buildSmallScore(doc);
    const auto bytes = save(doc);
    CKvDoc loaded;
    // Loads directly instead of through the helper, because the progress callback must be attached
    // before reading starts.
    loaded.m_nLoadVersion = kCurrentVersion;
    std::vector<int> reports;
    loaded.loadProgress_ = [&](int percent) { reports.push_back(percent); };
    platform::ByteReader in(bytes);
    ASSERT_EQ(loaded.Load(in, 3, 0), 1);
    ASSERT_GE(reports.size(), 4u);
    EXPECT_EQ(reports.front(), 0);
    EXPECT_EQ(reports.back(), 100);
    // Repeated values are allowed, but a report may not fall below the one before it.
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
}

// Data that cannot be stored faithfully makes Save fail and leaves the output untouched.
TEST_F(EngineStream, SaveRefusesWhatItCannotStore) {
    struct Case {
        const char* name;
        void (*spoil)(CKvDoc&);
    };
    const Case cases[] = {
        {"300 handles in one measure",
         [](CKvDoc& d) {
             // One handle list cannot describe 300 symbols, so the save must fail rather than
             // write a shortened count.
             for (int i = 0; i < 300; ++i) addSymbol(*d.mainSystem()->GetMeas(0, 1), MsgKind::Mark, static_cast<short>(i));
         }},
        {"block row outside the system",
         [](CKvDoc& d) {
             // The staff is static so that it outlives the block that points to it. It belongs to
             // no system, so there is no staff number to write for the row.
             static CKvStaff stranger;
             d.GetPage(0)->GetBlock(0)->m_pStaffArray->SetAt(0, &stranger);
         }},
    };
    for (const Case& c : cases) {
        CKvDoc doc;
        buildSmallScore(doc);
        c.spoil(doc);
        doc.m_bChanged = 1;
        platform::ByteWriter out;
        // A byte written beforehand shows whether a failed save leaves the output alone: the size
        // must still be 1 afterwards.
        out.u8(0xEE);
        EXPECT_EQ(doc.Save(out), -1) << c.name;
        EXPECT_EQ(out.size(), 1u) << c.name;
        // Nothing was stored, so the document must still count as changed.
        EXPECT_EQ(doc.m_bChanged, 1) << c.name;
    }
}

TEST_F(EngineStream, FileVerUpClearsTremoloFlagsBelow8209) {
    // 8208 is the last version whose flags are cleared and 8209 the first that keeps them.
    for (const auto& [version, kept] : {std::pair{8208, false}, std::pair{8209, true}, std::pair{8210, true}}) {
        CKvDoc doc;
        buildSmallScore(doc);
        CKvMsg* note = doc.mainSystem()->GetMeas(0, 0)->GetMsg(0);
        note->m_wFlags |= MsgFlag::TremoloStart | MsgFlag::TremoloEnd;
        doc.FileVerUp(static_cast<short>(version));
        EXPECT_EQ((note->m_wFlags & MsgFlag::TremoloStart) != 0, kept) << version;
        // The tie flag comes from the small score's own tie. It survives at all three versions, so
        // the upgrade clears the tremolo bits and not the whole word.
        EXPECT_EQ((note->m_wFlags & MsgFlag::TieStart) != 0, true) << version;
    }
}

TEST_F(EngineStream, ImportIntoScoreWithoutStavesImportsNothing) {
    CKvDoc source;
    buildSmallScore(source);
    platform::ByteWriter file;
    // An importable file is the file information followed by the document stream, so both go into
    // the same writer in this order.
    source.m_pFileInfo->Write(file);
    source.Save(file);
    const auto bytes = file.take();

    CKvDoc target;
    auto system = std::make_unique<CKvSystem>();
    system->m_pDoc = &target;
    target.m_arrSystem.push_back(std::move(system));
    platform::ByteReader in(bytes);
    // With no staff to receive the measures the result is 0, and the target gains no page.
    EXPECT_EQ(target.ImportKVC(in, nullptr, 0, kCurrentVersion), 0);
    EXPECT_EQ(target.GetPageNum(), 0);

    CKvDoc full;
    buildSmallScore(full);
    const short pagesBefore = full.GetPageNum();
    platform::ByteReader again(bytes);
    ASSERT_EQ(full.ImportKVC(again, nullptr, 0, kCurrentVersion), 1);
    // The two imported measures are appended to the two already there.
    EXPECT_EQ(full.mainSystem()->GetMeasNum(), 4);
    EXPECT_EQ(full.GetPageNum(), pagesBefore + 1);
    // The imported block counted from measure 0 in its own score. It now starts at 2, behind the
    // target's measures.
    EXPECT_EQ(full.GetPage(pagesBefore)->GetBlock(0)->m_nFirstMeas, 2);
    // The row must point at the target's staff, because the imported score does not outlive the
    // call.
    EXPECT_EQ(full.GetPage(pagesBefore)->GetBlock(0)->GetStaff(0), full.mainSystem()->GetStaff(0));
}

// Ossia blocks of an imported page must belong to the importing score: the imported one is freed on return.
TEST_F(EngineStream, ImportedOssiaBlocksMoveToTheTarget) {
    CKvDoc source;
    buildRichScore(source);
    platform::ByteWriter file;
    source.m_pFileInfo->Write(file);
    ASSERT_EQ(source.Save(file), 1);
    const auto bytes = file.take();

    CKvDoc target;  // with an ossia staff of its own, which the imported ones follow
    buildRichScore(target);
    const short pagesBefore = target.GetPageNum();
    platform::ByteReader in(bytes);
    ASSERT_EQ(target.ImportKVC(in, nullptr, 0, kCurrentVersion), 1);
    CKvSystem& system = *target.mainSystem();
    // The target's own ossia staff keeps index 0, and the imported one follows as index 1.
    ASSERT_EQ(system.GetOssiaStaffNum(), 2);
    CKvBlock* ossia = target.GetPage(pagesBefore)->GetOssiaBlock(0);
    ASSERT_TRUE(ossia);
    EXPECT_EQ(ossia->m_pSystem, &system);
    EXPECT_EQ(ossia->GetStaff(0), system.GetOssiaStaff(1));

    // Saving looks up each row's staff in the target system, so a block still tied to the source
    // score would make it fail here.
    const auto saved = save(target);
    ASSERT_FALSE(saved.empty());
    auto loaded = load(saved);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetPage(pagesBefore)->GetOssiaBlockNum(), 1);
    const auto again = save(*loaded);  // ids are dense from here on
    EXPECT_EQ(save(*load(again)), again);
}

// ---- upgrades of older documents ---------------------------------------------------------------------

TEST_F(EngineStream, ChangeTieSlurInfoConvertsToSixteenths) {
    CKvDoc doc;
    buildSmallScore(doc);
    // With a line space of 32 the factor is 16 / 32: 64 becomes 32, -40 becomes -20, 12 becomes 6
    // and -8 becomes -4.
    doc.m_nLineSpace = 32;
    CKvMsg* tie = firstOfKind(*doc.mainSystem()->GetMeas(0, 0)->GetMsg(0), MsgKind::Tie);
    ASSERT_TRUE(tie);
    tie->m_nX = 64;
    tie->m_nY = -40;
    tie->m_wLayoutB = 12;
    // The field is unsigned but holds a signed offset, so the conversion has to scale it as a
    // signed value. Read as 65528, half of it would be 32764.
    tie->m_wLayoutA = static_cast<std::uint16_t>(-8);
    doc.ChangeTieSlurInfo();
    EXPECT_EQ(tie->m_nX, 32);
    EXPECT_EQ(tie->m_nY, -20);
    EXPECT_EQ(tie->m_wLayoutB, 6);
    EXPECT_EQ(static_cast<std::int16_t>(tie->m_wLayoutA), -4);
    CKvDoc empty;
    // A document without a system is reported by an exception rather than passed over.
    EXPECT_THROW(empty.ChangeTieSlurInfo(), quorbel::InvalidArgument);
}

TEST_F(EngineStream, ChangeMsgInfosMovesMarksAndGrowsOldTexts) {
    CKvDoc doc;
    buildSmallScore(doc);
    CKvMeas& meas = *doc.mainSystem()->GetMeas(0, 1);
    CKvMsg* lowered = addSymbol(meas, MsgKind::Mark, 10, 20);
    // Style 16 moves up by 3 units, from 20 to 17, while style 15 at the same height stays where
    // it is.
    lowered->m_wStyle = 16;
    CKvMsg* other = addSymbol(meas, MsgKind::Mark, 30, 20);
    other->m_wStyle = 15;
    auto* oldText = new CKvMsg;
    oldText->m_nKind = MsgKind::MultiLineText;
    oldText->m_nX = 100;
    oldText->m_nY = 100;
    oldText->m_nX2 = 50;
    oldText->m_nY2 = 20;
    doc.GetPage(0)->AddMsg(oldText);
    auto* newText = new CKvMsg;
    newText->m_nKind = MsgKind::MultiLineText;
    // This style value marks a text that already has the newer form, so its position must not be
    // changed.
    newText->m_wStyle = 0x0100;
    newText->m_nX = 100;
    doc.GetPage(0)->AddMsg(newText);
    doc.ChangeMsgInfos();
    EXPECT_EQ(lowered->m_nY, 17);
    EXPECT_EQ(other->m_nY, 20);
    // The position moves back by 7 in both directions and the second pair grows by 14: 100 - 7 =
    // 93, 50 + 14 = 64 and 20 + 14 = 34.
    EXPECT_EQ(oldText->m_nX, 93);
    EXPECT_EQ(oldText->m_nY, 93);
    EXPECT_EQ(oldText->m_nX2, 64);
    EXPECT_EQ(oldText->m_nY2, 34);
    EXPECT_EQ(newText->m_nX, 100);
}

TEST_F(EngineStream, ChangeMeasInfosBarTypes) {
    struct Case {
        std::uint8_t left, right, newLeft, newRight;
    };
    // A left bar of 1 becomes 16 with either right bar tried here. A right bar of 1 becomes 16
    // only beside a left bar of 5; beside 3 or 1 it stays 1.
    for (const Case& c : {Case{5, 1, 5, 16}, Case{3, 1, 3, 1}, Case{1, 1, 16, 1}, Case{1, 4, 16, 4}}) {
        CKvDoc doc;
        buildSmallScore(doc);
        CKvMeas& meas = *doc.mainSystem()->GetMeas(0, 1);
        meas.m_byLeftBar = c.left;
        meas.m_byRightBar = c.right;
        doc.ChangeMeasInfos();
        // The second run must change nothing. The pair 1/1 has become 16/1 by then, and its right
        // bar has to stay 1.
        doc.ChangeMeasInfos();
        EXPECT_EQ(meas.m_byLeftBar, c.newLeft) << int(c.left) << "/" << int(c.right);
        EXPECT_EQ(meas.m_byRightBar, c.newRight) << int(c.left) << "/" << int(c.right);
    }
}

}  // namespace

namespace {

TEST_F(EngineStream, MemorySizes) {
    CKvPage page;
    CKvStaff staff;
    for (int b = 0; b < 2; ++b) {
        auto block = std::make_unique<CKvBlock>();
        // Both blocks point at one staff on the stack, which lives until the end of the test; a
        // block's rows do not own their staves.
        block->m_pStaffArray->Add(&staff);
        block->m_arrStaffY.push_back(0);
        block->m_arrChordPos.push_back(std::make_unique<tagCHORDPOS>());
        block->m_arrMeasX = {0, 100};
        page.m_arrBlock.push_back(std::move(block));
    }
    unsigned long total = 0;
    page.GetMemorySize(total);
    EXPECT_EQ(total, 688u);

    CKvDoc doc;
    buildSmallScore(doc);
    CKvMsg& note = *doc.mainSystem()->GetMeas(0, 0)->GetMsg(0);  // 12-byte head, owns its tie
    // Starting from 10 shows that the method adds to the caller's total and does not overwrite it.
    total = 10;
    note.GetMemorySize(total);
    // Two symbols of 196 bytes, the 12-byte head and 12 bytes for the one child entry, on top of
    // the initial 10, make 426.
    EXPECT_EQ(total, 10u + 196 + 12 * 1 + 12 + 196);
    unsigned long docTotal = 0;
    doc.GetMemorySize(docTotal);
    EXPECT_GT(docTotal, 5376u);
    CKvDoc empty;
    EXPECT_THROW(empty.GetMemorySize(docTotal), quorbel::InvalidArgument);
}

}  // namespace

namespace {

TEST_F(EngineStream, SmallLookups) {
    CKvDoc doc;
    buildSmallScore(doc);
    CKvMeas& m0 = *doc.mainSystem()->GetMeas(0, 0);
    CKvMeas& m1 = *doc.mainSystem()->GetMeas(0, 1);
    CKvMsg* second = m0.GetMsg(1);
    EXPECT_EQ(m0.GetMsgIndex(second), 1);
    // An index is found by identity within this one measure, so symbols of other measures and null
    // both give -1.
    EXPECT_EQ(m1.GetMsgIndex(second), -1);  // a symbol of another measure
    EXPECT_EQ(m0.GetMsgIndex(nullptr), -1);
    second->SetStartTime(480);
    EXPECT_EQ(second->m_wStartTime, 480);

    // A removed measure lives in its undo step: the measure back list stays empty and knows none.
    EXPECT_EQ(doc.GetCurrentBackupData(&m1), -1);
    EXPECT_EQ(doc.GetCurrentBackupData(nullptr), -1);
    doc.m_bUndoOn = 1;
    // The step opened by the deletion is closed by the second reset below, so that the lookups run
    // on finished undo data.
    doc.ResetBackup();
    doc.DeleteMeasure(1, 1, 0);
    doc.ResetBackup();
    EXPECT_EQ(doc.mainSystem()->GetMeasNum(), 1);
    EXPECT_TRUE(doc.m_arrDeleteMeas.empty());
    EXPECT_EQ(doc.GetCurrentBackupData(&m1), -1);
    EXPECT_EQ(doc.GetCurrentBackupData(doc.mainSystem()->GetMeas(0, 0)), -1);
}

}  // namespace

// ---- direct file records and buffer copies -------------------------------------------------------------

namespace {

// Heads up to the stored limit of 32767 bytes make valid records, whose sizes pass the range of a short.
TEST_F(EngineStream, FileRecordSizesAboveAShort) {
    // The sizes are no head at all, one close to the limit, and the largest length that fits the
    // signed 16-bit parameter.
    for (const std::size_t head : {std::size_t{0}, std::size_t{32700}, std::size_t{0x7FFF}}) {
        CKvMsg text;
        text.m_nKind = MsgKind::MultiLineText;
        const std::vector<std::uint8_t> bytes(head, 'a');
        text.SetHead(static_cast<short>(head), bytes.data());
        platform::ByteWriter out;
        // For the largest head the sum passes 32767, so the sizes returned by Save and Load have
        // to be wider than a short.
        const int expected = static_cast<int>(kObjectPartBytes + head + kMsgBodyBytes);
        EXPECT_EQ(text.Save(out), expected) << head;
        CKvMsg back;
        platform::ByteReader in(out.buffer());
        EXPECT_EQ(back.Load(in), expected) << head;
        EXPECT_EQ(back.headSize(), head);
    }
}

TEST_F(EngineStream, FileRecordOfASymbolKeepsItsReducedBody) {
    CKvMsg note;
    note.m_nKind = MsgKind::Note;
    note.m_nVoice = 3;
    note.m_nX = 40;
    note.m_nY = -12;
    note.m_nX2 = 7;
    note.m_wOrgStartTime = 240;
    note.m_wFlags = MsgFlag::TieStart;
    note.m_nStem = -30;
    note.m_dwMsgID = 77;
    note.m_clrColor = RGB(1, 2, 3);
    // The mark, accidental, dots and layout are set to non-zero values, so the zeros expected
    // further down show that the file record leaves them out.
    note.m_byMark1 = 5;
    note.m_byAccidental = 2;
    note.m_byDots = 1;
    note.m_wLayoutA = 9;
    platform::ByteWriter out;
    EXPECT_EQ(note.Save(out), static_cast<int>(kObjectPartBytes + kMsgBodyBytes));
    CKvMsg back;
    platform::ByteReader in(out.buffer());
    ASSERT_GT(back.Load(in), 0);
    // Nothing may be left over: a record that reads fewer bytes than it wrote would shift all the
    // records behind it.
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(back.m_nKind, MsgKind::Note);
    EXPECT_EQ(back.m_nVoice, 3);
    EXPECT_EQ(back.m_nX, 40);
    EXPECT_EQ(back.m_nY, -12);
    EXPECT_EQ(back.m_wOrgStartTime, 240);
    EXPECT_EQ(back.m_wFlags, MsgFlag::TieStart);
    EXPECT_EQ(back.m_nStem, -30);
    EXPECT_EQ(back.m_dwMsgID, 77u);
    EXPECT_EQ(back.m_clrColor, RGB(1, 2, 3));
    EXPECT_EQ(back.m_byMark1, 0);
    EXPECT_EQ(back.m_byAccidental, 0);
    EXPECT_EQ(back.m_byDots, 0);
    EXPECT_EQ(back.m_wLayoutA, 0);

    CKvMsg other;
    other.m_nObjType = ObjType::Measure;
    platform::ByteWriter none;
    // An object whose type is not that of a symbol is refused, and nothing is written before the
    // refusal.
    EXPECT_EQ(other.Save(none), -1);
    EXPECT_EQ(none.size(), 0u);
}

TEST_F(EngineStream, FileRecordOfASystemRoundTrips) {
    CKvDoc doc;
    buildSmallScore(doc);
    CKvSystem& system = *doc.mainSystem();
    // Differs from the default of 127, so the value after loading shows that the setting was not
    // carried over.
    system.GetStaff(0)->m_abyVolume[0] = 11;
    platform::ByteWriter out;
    ASSERT_GE(system.Save(out), 0);
    CKvSystem back;
    platform::ByteReader in(out.buffer());
    ASSERT_GE(back.Load(in), 0);
    EXPECT_TRUE(in.atEnd());
    ASSERT_EQ(back.GetStaffNum(), 1);
    CKvStaff& staff = *back.GetStaff(0);
    EXPECT_STREQ(staff.m_szName, "Flute");
    EXPECT_EQ(staff.m_byLines, 5);
    EXPECT_EQ(staff.m_abyVolume[0], 127);  // MIDI settings are not in the file record
    ASSERT_EQ(staff.GetMeasNum(), 2);
    EXPECT_EQ(staff.GetMeas(0)->m_nBeats, 3);
    EXPECT_EQ(staff.GetMeas(0)->GetMsgNum(), system.GetMeas(0, 0)->GetMsgNum());
    // The buffer copy is the file record without the count.
    platform::ByteWriter buffer;
    ASSERT_GE(system.CopyToBuff(buffer), 0);
    // The missing four bytes are the count at the front of the file record.
    EXPECT_EQ(buffer.size(), out.size() - 4);

    CKvSystem empty;
    platform::ByteWriter emptyOut;
    empty.Save(emptyOut);
    // Even a system without staves writes its count, its object part and its header.
    EXPECT_EQ(emptyOut.size(), 4u + kObjectPartBytes + kSystemHeaderBytes);

    // Tries each third length below the full record to keep the test short; all of them must end
    // in -1, including the empty input.
    for (std::size_t n = 0; n < out.size(); n += 3) {
        CKvSystem cut;
        platform::ByteReader part(out.buffer().data(), n);
        EXPECT_EQ(cut.Load(part), -1) << n;
    }
}

TEST_F(EngineStream, FileRecordOfAPage) {
    CKvDoc doc;
    buildSmallScore(doc);
    platform::ByteWriter out;
    ASSERT_EQ(doc.GetPage(0)->Save(out), 1);
    CKvPage back;
    platform::ByteReader in(out.buffer());
    // Staff rows are resolved against the system passed in, so the page has to be read with the
    // score it belongs to.
    ASSERT_EQ(back.Load(in, doc.mainSystem()), 1);
    ASSERT_EQ(back.GetBlockNum(), 1);
    EXPECT_EQ(back.GetBlock(0)->GetStaff(0), doc.mainSystem()->GetStaff(0));
    EXPECT_EQ(back.GetBlock(0)->m_arrMeasX, doc.GetPage(0)->GetBlock(0)->m_arrMeasX);
    CKvSystem noStaves;
    CKvPage refused;
    platform::ByteReader again(out.buffer());
    // The same bytes fail with a system that has no staves, because the block's row has nothing to
    // refer to.
    EXPECT_EQ(refused.Load(again, &noStaves), -1);
}

TEST_F(EngineStream, FileRecordRefuses300Handles) {
    CKvDoc doc;
    buildSmallScore(doc);
    CKvMeas& meas = *doc.mainSystem()->GetMeas(0, 1);
    for (int i = 0; i < 300; ++i) addSymbol(meas, MsgKind::Mark, static_cast<short>(i));
    platform::ByteWriter out;
    // The limit on handles also holds when a measure is saved by itself, not just when the whole
    // document is written.
    EXPECT_EQ(meas.Save(out), -1);
}

}  // namespace

namespace {

// The fuzz seeds must stay loadable, or the fuzzer only ever sees damaged streams.
TEST_F(EngineStream, FuzzSeedsLoad) {
    const std::string folder = std::string(PARTIVONA_SOURCE_DIR) + "/fuzz/corpus/engine_stream/";
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> seed((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // A seed holds one byte that selects the version and then the stream body, so it needs at
        // least two bytes.
        ASSERT_GT(seed.size(), 1u);
        // Seeds are stored without the length word. It is put back here to match the body, so that
        // the loader reaches the records.
        std::vector<std::uint8_t> stream(4);
        const auto length = static_cast<std::uint32_t>(seed.size() - 1);
        for (int i = 0; i < 4; ++i) stream[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
        stream.insert(stream.end(), seed.begin() + 1, seed.end());
        static constexpr std::int16_t kVersions[] = {8246, 8240, 8239, -1};
        // The two low bits of the first byte give an index from 0 to 3, which fits the four
        // versions whatever the byte holds.
        EXPECT_TRUE(load(stream, kVersions[seed[0] & 3])) << entry.path();
        ++seen;
    }
    // Guards against an empty or thinned-out folder, with which the loop would pass without
    // checking much.
    EXPECT_GE(seen, 3);
}

}  // namespace
