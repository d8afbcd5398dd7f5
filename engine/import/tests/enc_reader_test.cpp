/*
 * Builds Encore files in memory from fixture descriptions, reads them with CEncDoc and compares
 * the model with what the fixture described. Most tests take a full or minimal fixture, alter one
 * thing in the description or in the built bytes, and pass the result to the read helpers, which
 * hand back the return value, the document and the recorded progress. Byte order is a recurring
 * axis: the same description is built little-endian and big-endian, and both must give the same
 * model. The engine context is shared global state, so the fixture resets it around each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/import/enc_doc.h"
#include "engine/import/load_progress.h"
#include "engine/import/tests/enc_file_builder.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "platform/core/byte_stream.h"

// A namespace of its own, so that the builder names taken in below stay apart from those of other test sources.
namespace enc_reader_test {
namespace {

using enctest::b;
using enctest::c16;
using enctest::c32;
using enctest::EncFixture;
using enctest::Order;
using enctest::s16;
using enctest::SymbolDesc;

constexpr Order kOrders[] = {Order::Little, Order::Big};

// Serves twice: as the label in failure traces, and as the four-character mark that
// FullFileReadsIntoTheModelInBothByteOrders expects in the header. Changing the strings to
// friendlier labels would therefore break that test.
const char* name(Order o) { return o == Order::Big ? "SCO5" : "SCOW"; }

// Keeps each progress call in order, so a test can compare the whole sequence and not just the
// last percentage. A null text is stored as a marker because building a std::string from a null
// pointer is undefined.
struct Recorder : quorbel::LoadProgress {
    std::vector<std::pair<int, std::string>> steps;
    void OnLoadProgress(int percent, const char* text) override { steps.emplace_back(percent, text ? text : "<none>"); }
};

class EncReader : public testing::Test {
protected:
    void SetUp() override {
        quorbel::resetEngineContext();
        // Reports 2 to the power 40 free bytes, so the reader's memory check passes whatever
        // machine runs the tests. OutOfMemoryRefusesBeforeAnyProgress replaces this probe to reach
        // the limit.
        quorbel::engineContext().freeMemoryProbe = [] { return std::int64_t{1} << 40; };
    }
    // Tests may install callbacks that capture their own locals by reference, such as the error
    // reporter that fills a local vector. Resetting here keeps the global context from carrying
    // them into the next test.
    void TearDown() override { quorbel::resetEngineContext(); }

    // The document is held by pointer so that its address stays the same when a Result is moved.
    // Tracks point back to their document through m_pDoc, and a test compares that pointer with
    // the document's address.
    struct Result {
        int ok = 0;
        std::unique_ptr<CEncDoc> doc;
        std::vector<std::pair<int, std::string>> steps;
    };

    // The document is returned even when ok is 0, because several tests check what a failed read
    // leaves in the model.
    static Result read(const std::vector<std::uint8_t>& bytes) {
        Result r;
        r.doc = std::make_unique<CEncDoc>();
        Recorder progress;
        r.ok = r.doc->Read(&progress, bytes);
        r.steps = progress.steps;
        return r;
    }
    static Result read(const EncFixture& f, Order order) { return read(enctest::build(f, order).bytes); }
};

// Copies by iterator, so zero bytes inside the string are kept. The font tests need this, since a
// zero ends each name.
std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// The high half of typeVoice is the symbol's type and the low half its voice: 0x91 is type 9,
// voice 1. Whatever is not passed, such as wTime, wColor and byLength, stays at the default of
// SymbolDesc and can be set afterwards.
SymbolDesc symbolOf(std::uint8_t typeVoice, std::uint8_t byStaff, std::uint8_t byKind, std::vector<enctest::Datum> data) {
    SymbolDesc s;
    s.byType_Voice = typeVoice;
    s.byStaff = byStaff;
    s.byKind = byKind;
    s.data = std::move(data);
    return s;
}

// Compares a symbol as read with its description. SCOPED_TRACE adds the list name and index to any
// failure, as the same checks run for many symbols.
void expectSymbol(const CEncSymbol& s, const SymbolDesc& d, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(s.wTime, d.wTime);
    EXPECT_EQ(s.byType_Voice, d.byType_Voice);
    EXPECT_EQ(s.byStaff, d.byStaff);
    EXPECT_EQ(s.byKind, d.byKind);
    EXPECT_EQ(s.byParam1, d.byParam1);
    EXPECT_EQ(s.byParam2, d.byParam2);
    EXPECT_EQ(s.wColor, d.wColor);
    // The model holds symbol data low byte first whichever order the file had, so one expected
    // byte sequence serves both orders.
    const auto data = enctest::littleEndian(d.data);
    EXPECT_EQ(s.m_pData, data);
    EXPECT_EQ(s.m_nDataLen, static_cast<std::int32_t>(data.size()));
    // A record is a 10-byte head followed by its data, and byLength counts both. Six bytes of data
    // give 16.
    EXPECT_EQ(s.byLength, 10 + data.size());
}

// The numbers in expected are indices into symbols, which is in file order, so one call checks
// both which symbols went to a list and how they were sorted there.
void expectList(const std::vector<std::unique_ptr<CEncSymbol>>& list, const std::vector<SymbolDesc>& symbols,
                const std::vector<int>& expected, const char* listName) {
    // Guards the indexing below. A failed ASSERT leaves this helper only; the calling test carries
    // on with its next check.
    ASSERT_EQ(list.size(), expected.size()) << listName;
    for (std::size_t i = 0; i < expected.size(); ++i)
        expectSymbol(*list[i], symbols[static_cast<std::size_t>(expected[i])],
                     std::string(listName) + "[" + std::to_string(i) + "]");
}

// The dumps of a document with the byte-order marks set aside.
std::string dumpWithoutOrder(CEncDoc& doc) {
    const auto mark = doc.m_Header.dwMark;
    const auto swap = doc.m_bSwapBytes;
    // The mark and the swap flag differ between the two files by design. They are cleared before
    // dumping so that any remaining difference comes from the content, and put back afterwards so
    // the caller's document is unchanged.
    doc.m_Header.dwMark = {};
    doc.m_bSwapBytes = 0;
    std::string s;
    doc.PrintOutOfStatus(s);
    doc.PrintOutText(s);
    doc.m_Header.dwMark = mark;
    doc.m_bSwapBytes = swap;
    return s;
}

TEST_F(EncReader, FullFileReadsIntoTheModelInBothByteOrders) {
    const EncFixture f = enctest::fullFixture();
    for (const Order order : kOrders) {
        SCOPED_TRACE(name(order));
        auto r = read(f, order);
        ASSERT_EQ(r.ok, 1);
        const CEncDoc& doc = *r.doc;
        EXPECT_EQ(doc.m_bSwapBytes, order == Order::Big ? 1 : 0);

        // The expected header is the fixture's with only the mark replaced, since the mark depends
        // on the order chosen at build time.
        ENC_HEADER header = f.header;
        header.dwMark = enctest::text<4>(name(order));
        EXPECT_EQ(doc.m_Header, header);

        ASSERT_EQ(doc.m_arrTrack.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(doc.m_arrTrack[i]->m_Track, f.tracks[i]);
            EXPECT_EQ(doc.m_arrTrack[i]->m_pDoc, &doc);
        }
        // Staves are numbered through the whole document. The first track has two and takes 0 and
        // 1, the second has one and takes 2; unused places stay 0.
        EXPECT_EQ(doc.m_arrTrack[0]->m_wStaffIndex, (std::array<std::uint16_t, 4>{0, 1, 0, 0}));
        EXPECT_EQ(doc.m_arrTrack[1]->m_wStaffIndex, (std::array<std::uint16_t, 4>{2, 0, 0, 0}));

        ASSERT_EQ(doc.GetPageNum(), 2);
        // The fixture puts one system on each page, so the page number also serves as the index
        // into f.systems. Each system has three staves, one for every staff of the two tracks
        // together.
        for (int p = 0; p < 2; ++p) {
            const CEncPage& page = *doc.GetPage(p);
            EXPECT_EQ(page.m_Page, f.pages[static_cast<std::size_t>(p)].page);
            ASSERT_EQ(page.m_arrSystem.size(), 1u);
            const CEncSystem& system = *page.m_arrSystem[0];
            const enctest::LineDesc& line = f.systems[static_cast<std::size_t>(p)];
            EXPECT_EQ(system.m_Line, line.line);
            ASSERT_EQ(system.GetStaffNum(), 3);
            for (int s = 0; s < 3; ++s) {
                EXPECT_EQ(system.GetStaff(s)->m_Staff, line.staves[static_cast<std::size_t>(s)]);
                EXPECT_EQ(system.GetStaff(s)->m_pSystem, &system);
            }
        }

        ASSERT_EQ(doc.m_arrMeas.size(), 3u);
        for (std::size_t m = 0; m < 3; ++m) {
            ENC_MEAS expected = f.measures[m].meas;
            if (m == 1) expected.byRtFixDisp = 1;  // the last of a run of flagged measures
            EXPECT_EQ(doc.m_arrMeas[m]->m_Meas, expected) << "measure " << m;
        }
        // The lists split the symbols of measure 0 by type, and each index from 0 to 19 appears
        // once across the calls below. A symbol put in the wrong list shows up as two wrong list
        // sizes.
        const CEncMeas& m0 = *doc.m_arrMeas[0];
        const auto& s0 = f.measures[0].symbols;
        expectList(m0.m_arrSymKind1, s0, {0}, "m_arrSymKind1");
        expectList(m0.m_arrSymKind2, s0, {1}, "m_arrSymKind2");
        expectList(m0.m_arrSymKind3, s0, {2}, "m_arrSymKind3");
        expectList(m0.m_arrSymKind4, s0, {3}, "m_arrSymKind4");
        expectList(m0.m_arrSymKind5Low, s0, {4}, "m_arrSymKind5Low");
        // Equal x: higher y first (the rest's y is -6), then voice.
        expectList(m0.m_arrSymNote, s0, {17, 16, 15}, "m_arrSymNote");
        expectList(m0.m_arrSymOther, s0, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 18, 19}, "m_arrSymOther");
        for (const auto& s : m0.m_arrSymOther) EXPECT_EQ(s->m_pMeas, &m0);
        expectList(doc.m_arrMeas[1]->m_arrSymNote, f.measures[1].symbols, {0}, "measure 1 notes");

        EXPECT_EQ(doc.m_pPrecData, *f.prec);
        EXPECT_EQ(doc.m_dwPrecSize, f.prec->size());
        EXPECT_EQ(doc.m_Title, *f.title);

        ASSERT_EQ(doc.m_arrText.size(), 2u);
        const ENC_TEXTDATA& t0 = *doc.m_arrText[0];
        // The size adds up to 31: 4 fixed bytes, two position pairs of 4 bytes, two sub-texts of
        // 6, six characters and the closing zero.
        EXPECT_EQ(t0.wTextSize, 4 + 2 * 4 + 2 * 6 + 6 + 1);
        EXPECT_EQ(t0.pPos, (*f.texts)[0].pos);
        EXPECT_EQ(t0.pSubText, (*f.texts)[0].sub);
        EXPECT_EQ(t0.wReserved1, 2);
        EXPECT_EQ(t0.wReserved2, 2);
        EXPECT_EQ(t0.szString, "abcdef");
        EXPECT_EQ(t0.nStringLen, 6);
        EXPECT_EQ(doc.m_arrText[1]->szString, "end");
        // The length is one more than the three characters kept: a final character 4 is dropped
        // from the string but still counted, as TextEntries checks.
        EXPECT_EQ(doc.m_arrText[1]->nStringLen, 4);

        // The empty name in the middle must stay, or the names after it would move to a lower
        // index.
        EXPECT_EQ(doc.m_saFontName, (std::vector<std::string>{"Arial", "", "Times"}));
        // The colour data begins with a converted 16-bit value, which the model keeps low byte
        // first. 0x0102 thus gives 0x02 and then 0x01 for both file orders.
        EXPECT_EQ(doc.m_byColor[0], 0x02);
        EXPECT_EQ(doc.m_byColor[1], 0x01);
        EXPECT_EQ(doc.m_byColor[77], 77);
        EXPECT_EQ(EncColorToRGB(static_cast<std::uint32_t>(doc.m_byColor[82] | doc.m_byColor[83] << 8 |
                                                           doc.m_byColor[84] << 16 | doc.m_byColor[85] << 24)),
                  0x0C0B0Au);
        doc.Test();
    }
}

// Compares two documents through their printed dumps, so a field counts here only as far as the
// dumps print it.
TEST_F(EncReader, BigEndianTwinReadsIntoTheSameModel) {
    // The full fixture, and fixtures with what the format leaves as stored in odd places: a beam group whose
    // entries run past its data, symbols of kinds without conversion, carried track fields.
    EncFixture partialBeam = enctest::fullFixture();
    partialBeam.measures[1].symbols.push_back(
        symbolOf(0x40, 0, 3, {b(0), b(0), b(0), b(0), c16(0x0102), c16(0x0304), b(5), b(6),
                                                     c16(0x0708), b(1), b(2), b(3), b(4), b(5), b(6), b(7), b(8),
                                                     c16(0x0A0B), c16(0x0C0D), b(0x0E), b(0x0F)}));
    EncFixture unconverted = enctest::fullFixture();
    // These types get no conversion of their data, so the two dumps can agree only if the data has
    // the same bytes in both files. That is why it is given as s16 values and not as c16.
    for (const int kind : {0, 10, 11, 12, 13, 14, 15})
        unconverted.measures[2].symbols.push_back(
            [kind] {
                SymbolDesc s = symbolOf(static_cast<std::uint8_t>(kind << 4), 0, 0,
                                        {s16(0x0102), s16(0x0304), s16(0x0506), s16(0x0708)});
                // The two bytes of each value differ, so a swap left out or done by mistake
                // changes the dump. wTime is converted even for these types, while wColor is not.
                s.wTime = 0x0102;
                s.wColor = 0xA1B2;
                return s;
            }());
    // Type 5 is tried at both ends of the byKind range, 0 and 255, the second time with just two
    // bytes of data.
    unconverted.measures[2].symbols.push_back(symbolOf(0x50, 0, 0, {s16(0x0102), s16(0x0304)}));
    unconverted.measures[2].symbols.push_back(symbolOf(0x50, 0, 255, {s16(0x0102)}));
    // Must come after the edits, so that the sizes in the fixture take in the added symbols. Cases
    // that want a wrong chunk size set it by hand and do not call finish afterwards.
    enctest::finish(partialBeam);
    enctest::finish(unconverted);

    for (const EncFixture& f : {enctest::fullFixture(), partialBeam, unconverted}) {
        auto little = read(f, Order::Little);
        auto big = read(f, Order::Big);
        ASSERT_EQ(little.ok, 1);
        ASSERT_EQ(big.ok, 1);
        EXPECT_EQ(dumpWithoutOrder(*little.doc), dumpWithoutOrder(*big.doc));
    }
    // wColor keeps its file order: 0x0201 is stored as 01 02 in both files.
    auto big = read(enctest::fullFixture(), Order::Big);
    EXPECT_EQ(big.doc->m_arrMeas[0]->m_arrSymKind1[0]->wColor, 0x0201);
}

TEST_F(EncReader, BigEndianFileStoresConvertedFieldsMostSignificantFirst) {
    // A check of the builder itself: the twin tests mean nothing if both files hold the same bytes.
    const auto little = enctest::build(enctest::fullFixture(), Order::Little).bytes;
    const auto big = enctest::build(enctest::fullFixture(), Order::Big).bytes;
    ASSERT_EQ(little.size(), big.size());
    // Offsets from the start of the file. The header takes 194 bytes and the first track chunk
    // follows with a 4-byte tag, which puts its size at 198.
    constexpr std::size_t kMeasNumbAt = 52, kVersionAt = 40, kTrackSizeAt = 194 + 4;
    // The measure count is 3, stored as 03 00 in one file and 00 03 in the other.
    EXPECT_EQ((std::vector<std::uint8_t>{little[kMeasNumbAt], little[kMeasNumbAt + 1]}), (std::vector<std::uint8_t>{3, 0}));
    EXPECT_EQ((std::vector<std::uint8_t>{big[kMeasNumbAt], big[kMeasNumbAt + 1]}), (std::vector<std::uint8_t>{0, 3}));
    EXPECT_EQ(big[kVersionAt], 0x01);
    EXPECT_EQ(little[kVersionAt], 0x05);
    EXPECT_EQ(big[kTrackSizeAt], little[kTrackSizeAt]);  // carried as stored
}

TEST_F(EncReader, ProgressStepsAndTexts) {
    // The full sequence of a successful read. Steps 98 and 99 carry the same text, so only the
    // percentage tells them apart.
    const std::vector<std::pair<int, std::string>> all = {
        {0, "Reading the header of Encore file ..."},     {10, "Reading the tracks of Encore file ..."},
        {30, "Reading the pages of Encore file ..."},      {40, "Reading the systems of Encore file ..."},
        {50, "Reading the measures of Encore file ..."},   {90, "Reading the printer info of Encore file ..."},
        {92, "Reading the title info of Encore file ..."}, {97, "Reading the text info of Encore file ..."},
        {98, "Reading the font info of Encore file ..."},  {99, "Reading the font info of Encore file ..."},
        {100, "End the reading of Encore file ..."},
    };
    // Returns the steps up to and including the given percentage. A read that fails in a stage has
    // already reported that stage, so upTo(30) is the expected sequence for a file that breaks at
    // the pages.
    const auto upTo = [&](int percent) {
        std::vector<std::pair<int, std::string>> steps;
        for (const auto& s : all) {
            steps.push_back(s);
            if (s.first == percent) break;
        }
        return steps;
    };
    // Changes the finished bytes, for damage that a description cannot express. withFixture below
    // changes the description before the build instead.
    const auto withBytes = [](std::function<void(std::vector<std::uint8_t>&)> change) {
        auto bytes = enctest::build(enctest::fullFixture(), Order::Little).bytes;
        change(bytes);
        return bytes;
    };
    const auto withFixture = [](std::function<void(EncFixture&)> change) {
        EncFixture f = enctest::fullFixture();
        change(f);
        return enctest::build(f, Order::Little).bytes;
    };
    // lastStep is the percentage of the last report, for failing reads too, and so names the stage
    // in which the reader gave up.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int ok;
        int lastStep;
    };
    const Case cases[] = {
        {"whole file", withBytes([](auto&) {}), 1, 100},
        {"file ending after the measures", withFixture([](EncFixture& f) {
             // Everything after the measures is optional, so the read succeeds and still reports
             // every step up to 100.
             f.prec.reset(); f.title.reset(); f.texts.reset(); f.fonts.reset(); f.color.reset(); f.drum = false;
         }), 1, 100},
        {"wrong magic", withBytes([](auto& v) { v[3] = 'X'; }), 0, 0},
        {"header length 195", withFixture([](EncFixture& f) { f.header.dwSize = 195; }), 0, 0},
        {"no track", withFixture([](EncFixture& f) { f.tracks.clear(); }), 0, 10},
        {"no page", withFixture([](EncFixture& f) { f.pages.clear(); f.systems.clear(); }), 0, 30},
        {"system of a missing page", withFixture([](EncFixture& f) { f.systems[1].line.wPageNo = 2; }), 0, 40},
        {"a measure missing", withFixture([](EncFixture& f) { f.measures.pop_back(); }), 0, 50},
        {"printer chunk longer than the file", [] {
             EncFixture f = enctest::fullFixture();
             // Makes the printer chunk the last one. With other chunks behind it, the extra byte
             // claimed below would be taken from the next chunk and not run past the end of the
             // file.
             f.title.reset(); f.texts.reset(); f.fonts.reset(); f.color.reset(); f.drum = false;
             auto file = enctest::build(f, Order::Little);
             // The size follows the 4-byte tag, and in a little-endian file its first byte is the
             // lowest, so this makes the chunk one byte longer than what is there.
             file.bytes[file.trailingChunkStarts[0] + 4] += 1;  // the size's low byte
             return file.bytes;
         }(), 0, 90},
        {"other tag in place of the drum chunk", withBytes([](auto& v) { std::copy_n("DRUX", 4, v.end() - 12); }), 0, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = read(c.bytes);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.steps, upTo(c.lastStep));
    }

    // Without a sink the read is the same.
    CEncDoc doc;
    EXPECT_EQ(doc.Read(nullptr, enctest::build(enctest::fullFixture(), Order::Big).bytes), 1);
}

TEST_F(EncReader, OutOfMemoryRefusesBeforeAnyProgress) {
    const auto bytes = enctest::build(enctest::fullFixture(), Order::Little).bytes;
    // The reader asks for three times the file's length. The loop tries one byte less, which must
    // be refused, and the exact amount, which must be accepted.
    const std::int64_t needed = 3 * static_cast<std::int64_t>(bytes.size());
    std::vector<int> reports;
    quorbel::engineContext().errorReporter = [&](int code) { reports.push_back(code); };
    for (const std::int64_t free : {needed - 1, needed}) {
        quorbel::engineContext().freeMemoryProbe = [free] { return free; };
        const auto r = read(bytes);
        EXPECT_EQ(r.ok, free >= needed ? 1 : 0) << free;
        EXPECT_EQ(r.steps.empty(), free < needed) << free;
    }
    // One code for two reads: the refusal is reported once and the successful read reports
    // nothing.
    EXPECT_EQ(reports, std::vector<int>{kEngineErrorOutOfMemory});
}

TEST_F(EncReader, FailedTrackOrPageListLeavesItEmpty) {
    EncFixture fiveStaves = enctest::fullFixture();
    fiveStaves.tracks[1].byStaffNum = 5;  // the model holds four staves per track
    auto r = read(fiveStaves, Order::Little);
    EXPECT_EQ(r.ok, 0);
    // The first track is well formed, yet the list is empty: a failure in a later record discards
    // those already read.
    EXPECT_TRUE(r.doc->m_arrTrack.empty());
    EXPECT_EQ(r.steps.back().first, 10);

    EncFixture shortPage = enctest::fullFixture();
    // The chunk's size field leaves out the 8 bytes of tag and size: 20 + 8 = 28, while a full
    // page record is 26 + 8 = 34.
    shortPage.pages[1].page.dwSize = 20;  // a 28-byte chunk cannot hold the 34-byte record
    r = read(shortPage, Order::Little);
    EXPECT_EQ(r.ok, 0);
    EXPECT_TRUE(r.doc->m_arrPage.empty());
    // Only the list being read when the failure occurs is emptied; the tracks read in the stage
    // before stay.
    EXPECT_EQ(r.doc->m_arrTrack.size(), 2u);
}

TEST_F(EncReader, StructureEdgeCases) {
    // change edits a fresh full fixture, and check looks at the document after the read,
    // successful or not. A null check means that only the return value matters.
    struct Case {
        const char* what;
        std::function<void(EncFixture&)> change;
        int ok;
        std::function<void(const CEncDoc&)> check;
    };
    // Sizes are chosen at limits. A page size of 0xFFFFFFF8 plus the 8 bytes of tag and size comes
    // to 0 in 32 bits, so the end of the chunk has to be worked out in a wider type for the read
    // to fail as expected. In the case named a longer page chunk, 7 extra bytes turn the size 26
    // into 33, and the next page must still be found behind them.
    const Case cases[] = {
        {"header length 196 reads like 194", [](EncFixture& f) { f.header.dwSize = 196; }, 1,
         [](const CEncDoc& d) {
             EXPECT_EQ(d.m_Header.dwSize, 196u);
             ASSERT_EQ(d.m_arrTrack.size(), 2u);
             // Comparing the name shows that the track records were taken from the right place,
             // which their number alone would not.
             EXPECT_EQ(d.m_arrTrack[0]->m_Track.szName, enctest::text<32>("Strings"));
         }},
        {"later layout without track records", [](EncFixture& f) { f.header.dwSize = 196; f.tracks.clear(); }, 0, nullptr},
        {"pages followed by measures, no systems", [](EncFixture& f) { f.systems.clear(); }, 1,
         [](const CEncDoc& d) {
             EXPECT_EQ(d.GetPageNum(), 2);
             EXPECT_TRUE(d.GetPage(0)->m_arrSystem.empty());
             EXPECT_EQ(d.m_arrMeas.size(), 3u);
         }},
        {"a track record beginning with a zero byte", [](EncFixture& f) { f.tracks[1].dwMark = {0, 'x', 'y', 'z'}; }, 1,
         [](const CEncDoc& d) { EXPECT_EQ(d.m_arrTrack.size(), 2u); }},
        {"stray bytes before measures", [](EncFixture& f) {
             // The bytes become M E M E A S, so the search must not lose the real tag after
             // matching the first two letters of a false one.
             f.measures[0].strayBefore = {0x4D, 0x45};  // "ME": a tag's start
             f.measures[1].strayBefore = {0xFF, 0x00};
         }, 1,
         [](const CEncDoc& d) {
             ASSERT_EQ(d.m_arrMeas.size(), 3u);
             EXPECT_EQ(d.m_arrMeas[1]->m_arrSymNote.size(), 1u);
         }},
        {"no MEAS tag for the last measure", [](EncFixture& f) { f.measures[2].meas.dwMark = {'M', 'E', 'A', 'X'}; }, 0, nullptr},
        {"a system on the last of three pages", [](EncFixture& f) {
             f.pages.push_back(f.pages[0]);
             // Page numbers count from 0, so 2 is the last of three pages, and the case below uses
             // 3 as the first number out of range.
             f.systems[1].line.wPageNo = 2;
         }, 1,
         [](const CEncDoc& d) { EXPECT_EQ(d.GetPage(2)->m_arrSystem.size(), 1u); }},
        {"a system naming page 3 of 3", [](EncFixture& f) {
             f.pages.push_back(f.pages[0]);
             f.systems[1].line.wPageNo = 3;
         }, 0,
         [](const CEncDoc& d) {
             EXPECT_EQ(d.GetPageNum(), 3);  // pages and earlier systems stay
             EXPECT_EQ(d.GetPage(0)->m_arrSystem.size(), 1u);
         }},
        {"a longer page chunk", [](EncFixture& f) { f.pages[0].extra = {1, 2, 3, 4, 5, 6, 7}; enctest::finish(f); }, 1,
         [](const CEncDoc& d) { EXPECT_EQ(d.GetPage(0)->m_Page.dwSize, 33u); EXPECT_EQ(d.GetPage(1)->m_Page.wStartLineNo, 1); }},
        {"a system chunk shorter than its record", [](EncFixture& f) { f.systems[0].staves.clear(); f.systems[0].line.dwSize = 25; }, 0, nullptr},
        {"a staff part with a tail", [](EncFixture& f) { f.systems[0].tail = {9, 9, 9, 9, 9, 9, 9}; enctest::finish(f); }, 1,
         [](const CEncDoc& d) {
             // The tail must be skipped by the chunk's size. The second system has its three
             // staves only if reading resumes behind those 7 bytes.
             EXPECT_EQ(d.GetPage(0)->m_arrSystem[0]->GetStaffNum(), 3);
             EXPECT_EQ(d.GetPage(1)->m_arrSystem[0]->GetStaffNum(), 3);
         }},
        {"a page chunk whose size wraps in 32 bits", [](EncFixture& f) { f.pages[1].page.dwSize = 0xFFFFFFF8u; }, 0, nullptr},
        {"symbol data longer than the file", [](EncFixture& f) { f.measures[2].meas.dwNotesSize = 0xFFFFFFFFu; }, 0, nullptr},
        {"a title chunk of 2425 bytes", [](EncFixture& f) { f.titleBytes = 2425; }, 1,
         [](const CEncDoc& d) {
             // A title chunk of this size does not fail the file: the title stays at its default
             // and reading goes on.
             EXPECT_EQ(d.m_Title, ENC_TITLE{});
             EXPECT_EQ(d.m_arrText.size(), 2u);  // the chunks after it still read
         }},
        {"a title chunk of 2427 bytes", [](EncFixture& f) { f.titleBytes = 2427; }, 1,
         [](const CEncDoc& d) { EXPECT_EQ(d.m_Title, ENC_TITLE{}); }},
        {"the file ends after the colour chunk", [](EncFixture& f) { f.drum = false; }, 1,
         [](const CEncDoc& d) { EXPECT_EQ(d.m_byColor[77], 77); }},
        {"a short colour chunk", [](EncFixture& f) { f.color = std::vector<enctest::Datum>{c16(0x0A0B), b(7)}; }, 1,
         [](const CEncDoc& d) {
             // Two bytes form a converted 16-bit value, the third stands alone, and the places the
             // chunk does not reach stay 0.
             EXPECT_EQ(d.m_byColor[0], 0x0B);
             EXPECT_EQ(d.m_byColor[1], 0x0A);
             EXPECT_EQ(d.m_byColor[2], 7);
             EXPECT_EQ(d.m_byColor[3], 0);
         }},
        {"a one-byte colour chunk", [](EncFixture& f) { f.color = std::vector<enctest::Datum>{b(7)}; }, 1,
         [](const CEncDoc& d) { EXPECT_EQ(d.m_byColor[0], 7); EXPECT_EQ(d.m_byColor[1], 0); }},
    };
    for (const Case& c : cases) {
        for (const Order order : kOrders) {
            SCOPED_TRACE(std::string(c.what) + " " + name(order));
            // Built anew for every case and order, since change edits the fixture in place.
            EncFixture f = enctest::fullFixture();
            c.change(f);
            const auto r = read(f, order);
            EXPECT_EQ(r.ok, c.ok);
            if (c.check) c.check(*r.doc);
        }
    }
}

TEST_F(EncReader, SymbolEdgeCases) {
    // The three sort keys of a note: x is a signed 16-bit value at the start of the data, y a
    // signed byte after it, and the voice is the low half of the type byte.
    const auto note = [](std::int16_t x, std::int8_t y, std::uint8_t voice) {
        return symbolOf(static_cast<std::uint8_t>(0x90 | voice), 0, 0, {c16(x), b(static_cast<std::uint8_t>(y)), b(0), b(0), b(0), c16(0), b(0), b(0), b(0), b(0),
                                   c16(0), b(0), b(0), b(0), b(0)});
    };
    // byStaff packs two numbers: the low six bits are the track and the high two the staff within
    // it. 0x40 is staff 1 of track 0, 0x41 staff 1 of track 1, and 0x80 staff 2 of track 0. The
    // code goes into byKind, so the expected lists can tell which symbols were kept.
    const auto clef = [](std::uint8_t byStaff, std::uint8_t code) {
        return symbolOf(0x10, byStaff, code, {c16(code), c16(0), c16(0)});
    };
    struct Case {
        const char* what;
        std::vector<SymbolDesc> symbols;
        std::vector<std::uint8_t> dataTail;
        std::vector<std::uint8_t> expectedClefs;      // byKind of m_arrSymKind1, in order
        std::vector<std::pair<int, int>> expectedNotes;  // (x, voice) of m_arrSymNote, in order
    };
    SymbolDesc length9 = clef(0, 2);
    // One less than the 10-byte head, so the record could not even hold its own fixed fields. The
    // list stops there, and the good symbol after it is not read.
    length9.byLength = 9;
    SymbolDesc length0 = clef(0, 2);
    length0.byLength = 0;
    SymbolDesc tooLong = clef(0, 2);
    // The record really has 10 + 6 = 16 bytes and is the last in its case, so 40 reaches beyond
    // the measure's data.
    tooLong.byLength = 40;
    const SymbolDesc keyless = symbolOf(0x91, 0, 0, {b(1)});  // x and y missing: both read as 0
    // In the sorting case, x puts -3 and 10 first. The three notes at 40 follow by falling y: the
    // one with y 5 and voice 3, then the two with y 2, where voice 0 precedes voice 1. In the case
    // with three bytes left, the tail is too short even to contain the length byte, which is the
    // fourth of a record.
    const Case cases[] = {
        {"a symbol on track 5 of 3 is dropped", {clef(0, 1), clef(5, 2), clef(1, 3)}, {}, {1, 3}, {}},
        {"a symbol on track 3 of 3 is dropped", {clef(3, 1), clef(2, 2), clef(63, 3)}, {}, {2}, {}},
        {"a symbol on staff 2 of a two-staff track is dropped", {clef(0x80, 1), clef(0x40, 2), clef(0x41, 3)}, {}, {2}, {}},
        {"byLength 9 ends the list", {clef(0, 1), length9, clef(0, 3)}, {}, {1}, {}},
        {"byLength 0 ends the list", {clef(0, 1), length0, clef(0, 3)}, {}, {1}, {}},
        {"byLength past the data ends the list", {clef(0, 1), tooLong}, {}, {1}, {}},
        {"three bytes left end the list", {clef(0, 1)}, {0x10, 0x20, 0x30}, {1}, {}},
        {"notes by x, then y descending, then voice",
         {note(40, 2, 1), note(40, 2, 0), note(-3, 0, 2), note(40, 5, 3), note(10, -1, 0)}, {}, {},
         {{-3, 2}, {10, 0}, {40, 3}, {40, 0}, {40, 1}}},
        {"equal keys keep file order", {note(7, 1, 2), note(7, 1, 2), note(7, 1, 2)}, {}, {}, {{7, 2}, {7, 2}, {7, 2}}},
        {"a note without data sorts with x and y 0", {note(5, 0, 0), keyless, note(-3, 0, 0)}, {}, {}, {{-3, 0}, {0, 1}, {5, 0}}},
    };
    for (const Case& c : cases) {
        for (const Order order : kOrders) {
            SCOPED_TRACE(std::string(c.what) + " " + name(order));
            EncFixture f = enctest::minimalFixture();
            f.tracks = enctest::fullFixture().tracks;  // two staves, one staff
            // Gives three tracks with two, one and one staves, so tracks 0 to 2 exist and 3 is the
            // first that does not.
            f.tracks.push_back(f.tracks[1]);
            f.measures.resize(1);
            f.measures[0].symbols = c.symbols;
            f.measures[0].dataTail = c.dataTail;
            enctest::finish(f);
            const auto r = read(f, order);
            // A bad symbol costs only itself or the rest of its list; the file as a whole still
            // reads.
            ASSERT_EQ(r.ok, 1);
            const CEncMeas& m = *r.doc->m_arrMeas[0];
            std::vector<std::uint8_t> clefs;
            for (const auto& s : m.m_arrSymKind1) clefs.push_back(s->byKind);
            EXPECT_EQ(clefs, c.expectedClefs);
            std::vector<std::pair<int, int>> notes;
            // The note with a single data byte has no 16-bit value at 0, so its x is taken as 0,
            // the same value it is sorted by.
            for (const auto& s : m.m_arrSymNote) notes.emplace_back(s->dataI16(0).value_or(0), s->WhatIsVoice());
            EXPECT_EQ(notes, c.expectedNotes);
        }
    }
}

// A measure is flagged when byBoldaSymbol is not zero, whatever the value. If the next measure is
// not flagged, byRtFixDisp goes from 0 to 1. In the third case the values 0 4 0 2 2 0 mark
// measures 1 and 4, but not 3, whose neighbour continues the run.
TEST_F(EncReader, RunOfFlaggedMeasuresMarksItsLast) {
    struct Case {
        std::vector<std::uint8_t> bolda;
        std::vector<std::uint8_t> fixBefore;
        std::vector<std::uint8_t> fixAfter;
    };
    const Case cases[] = {
        {{1, 1, 0}, {0, 0, 0}, {0, 1, 0}},
        {{1, 1}, {0, 0}, {0, 0}},  // the last measure of the file is never changed
        {{0, 4, 0, 2, 2, 0}, {0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 1, 0}},
        {{1, 0}, {2, 0}, {2, 0}},  // a value already set stays
    };
    for (const Case& c : cases) {
        EncFixture f = enctest::minimalFixture();
        for (std::size_t i = 0; i < c.bolda.size(); ++i) {
            enctest::MeasDesc m;
            m.meas.byBoldaSymbol = c.bolda[i];
            m.meas.byRtFixDisp = c.fixBefore[i];
            f.measures.push_back(m);
        }
        enctest::finish(f);
        const auto r = read(f, Order::Big);
        ASSERT_EQ(r.ok, 1);
        std::vector<std::uint8_t> fix;
        for (const auto& m : r.doc->m_arrMeas) fix.push_back(m->m_Meas.byRtFixDisp);
        EXPECT_EQ(fix, c.fixAfter);
    }
}

TEST_F(EncReader, TextEntries) {
    using enctest::TextEntryDesc;
    struct Case {
        const char* what;
        std::vector<TextEntryDesc> entries;
        std::vector<std::string> strings;
        std::vector<int> lengths;
        std::vector<std::pair<int, int>> counts;  // pairs and sub-texts held per entry
    };
    const auto entry = [](std::string text) {
        TextEntryDesc e;
        e.text = std::move(text);
        return e;
    };
    TextEntryDesc plain = entry("plain");
    plain.pos = {{0, 0}};
    plain.sub = {{1, 2, 3}};
    const TextEntryDesc endMark = entry("x\x04");
    const TextEntryDesc onlyMark = entry("\x04");
    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, the b would join the escape and give the single character 0x4B.
    const TextEntryDesc innerMark = entry("a\x04" "b");
    // Claims 100 pairs and 100 sub-texts but has room for one pair. The pair count is cut to 1,
    // which uses up the entry, so the sub-text count becomes 0 and the string is empty.
    TextEntryDesc tooManyPairs = entry("");
    tooManyPairs.pos = {{1, 1}};
    tooManyPairs.terminated = false;
    tooManyPairs.pairCount = 100;
    tooManyPairs.subCount = 100;
    // Has no closing zero. Its string must stop at the end of the entry and not run on into the
    // one after it.
    TextEntryDesc unterminated = entry("open");
    unterminated.terminated = false;
    TextEntryDesc longerThanChunk = entry("cut");
    longerThanChunk.wTextSize = 4000;
    const Case cases[] = {
        {"a plain entry", {plain}, {"plain"}, {5}, {{1, 1}}},
        {"a final character 4 is dropped, its length kept", {endMark, onlyMark, innerMark}, {"x", "", "a\x04" "b"}, {2, 1, 3},
         {{0, 0}, {0, 0}, {0, 0}}},
        {"counts cut to the entry", {tooManyPairs, plain}, {"", "plain"}, {0, 5}, {{1, 0}, {1, 1}}},
        {"a string ends at its entry's end", {unterminated, plain}, {"open", "plain"}, {4, 5}, {{0, 0}, {1, 1}}},
        {"an entry longer than the chunk is cut to it", {plain, longerThanChunk}, {"plain", "cut"}, {5, 3}, {{1, 1}, {0, 0}}},
    };
    for (const Case& c : cases) {
        for (const Order order : kOrders) {
            SCOPED_TRACE(std::string(c.what) + " " + name(order));
            EncFixture f = enctest::minimalFixture();
            f.texts = c.entries;
            const auto r = read(f, order);
            ASSERT_EQ(r.ok, 1);
            std::vector<std::string> strings;
            std::vector<int> lengths;
            std::vector<std::pair<int, int>> counts;
            for (const auto& t : r.doc->m_arrText) {
                strings.push_back(t->szString);
                lengths.push_back(t->nStringLen);
                counts.emplace_back(t->wReserved1, t->wReserved2);
                // After cutting, the counts must equal the number of elements held, since code
                // that loops up to wReserved1 or wReserved2 indexes these vectors.
                EXPECT_EQ(t->pPos.size(), t->wReserved1);
                EXPECT_EQ(t->pSubText.size(), t->wReserved2);
            }
            EXPECT_EQ(strings, c.strings);
            EXPECT_EQ(lengths, c.lengths);
            EXPECT_EQ(counts, c.counts);
            if (c.strings.front() == "plain") {
                EXPECT_EQ(r.doc->m_arrText[0]->pPos, plain.pos);
                EXPECT_EQ(r.doc->m_arrText[0]->pSubText, plain.sub);
            }
        }
    }
}

TEST_F(EncReader, FontNames) {
    // Names are limited to 255 bytes, so this one loses 45.
    const std::string longName(300, 'a');
    // The bytes 0x83 0x73 form one two-byte character in positions 255 and 256. A plain cut at 255
    // would keep half of it, so the name ends at 254.
    const std::string cutInsideCharacter = std::string(254, 'b') + "\x83\x73" + "c";
    struct Case {
        std::string body;
        std::vector<std::string> names;
    };
    // The length passed to the string constructor keeps the zeros inside the literals. Each zero
    // ends a name, even an empty one, and bytes after the last zero are dropped, so a body without
    // a zero gives no names.
    const Case cases[] = {
        {std::string("a\0\0b\0", 5), {"a", "", "b"}},
        {std::string("\0", 1), {""}},
        {std::string("tail without end"), {}},
        {std::string("x\0tail", 6), {"x"}},
        {longName + std::string(1, '\0'), {std::string(255, 'a')}},
        {cutInsideCharacter + std::string(1, '\0'), {std::string(254, 'b')}},
    };
    for (const Case& c : cases) {
        EncFixture f = enctest::minimalFixture();
        f.fonts = bytesOf(c.body);
        const auto r = read(f, Order::Little);
        ASSERT_EQ(r.ok, 1);
        EXPECT_EQ(r.doc->m_saFontName, c.names);
    }
}

TEST_F(EncReader, EveryTruncationFailsExceptAtTheOptionalChunks) {
    for (const Order order : kOrders) {
        const enctest::EncFile file = enctest::build(enctest::fullFixture(), order);
        // Tries each length from 0 to one byte short of the whole file, so every field and chunk
        // gets cut at each of its bytes.
        for (std::size_t n = 0; n < file.bytes.size(); ++n) {
            const std::vector<std::uint8_t> cut(file.bytes.begin(), file.bytes.begin() + static_cast<std::ptrdiff_t>(n));
            // A file may end where any chunk after the measures would begin: the rest is optional.
            const bool chunkBoundary =
                std::find(file.trailingChunkStarts.begin(), file.trailingChunkStarts.end(), n) != file.trailingChunkStarts.end();
            // A new document each time, so nothing read from one cut can affect the result of the
            // next.
            CEncDoc doc;
            EXPECT_EQ(doc.Read(nullptr, cut), chunkBoundary ? 1 : 0) << name(order) << " cut at " << n;
        }
    }
}

TEST_F(EncReader, SymbolReadFromTheFilePosition) {
    CEncDoc doc;
    // Set by hand because no file header is read here. The symbol is given only its measure, and
    // the measure its document, which is the way to this flag.
    doc.m_bSwapBytes = 1;
    CEncMeas meas(&doc);
    CEncSymbol symbol(&meas);
    // A tie at offset 2 of a buffer, big-endian: wTime 0x0102, data 0x0304 0x0506 and a byte.
    const std::vector<std::uint8_t> bytes = {0xEE, 0xEE, 0x01, 0x02, 0x30, 15, 0, 0, 0, 0, 0xA1, 0xB2, 0x03, 0x04, 0x05, 0x06, 0x07};
    platform::ByteReader in(bytes);
    in.skip(2);
    ASSERT_EQ(symbol.Read(in), 1);
    // The record starts at 2 and its length byte says 15, a 10-byte head and 5 bytes of data, so
    // reading ends at 17.
    EXPECT_EQ(in.position(), 17u);
    EXPECT_EQ(symbol.wTime, 0x0102);
    // The stored bytes A1 B2 are taken low byte first even in a big-endian file, while wTime above
    // is swapped.
    EXPECT_EQ(symbol.wColor, 0xB2A1);
    EXPECT_EQ(symbol.dataU16(0), 0x0304);
    EXPECT_EQ(symbol.dataU16(2), 0x0506);
    EXPECT_EQ(symbol.dataU8(4), 0x07);
    EXPECT_EQ(symbol.Read(in), 0);  // nothing left
    // A failed read must leave the position where it was.
    EXPECT_EQ(in.position(), 17u);

    // The overload with a cursor must agree with the reader version: same start, same end, same
    // data. It moves the caller's variable forward past the record.
    std::uint32_t cursor = 2;
    CEncSymbol again(&meas);
    EXPECT_EQ(again.Read(bytes, cursor), 1);
    EXPECT_EQ(cursor, 17u);
    EXPECT_EQ(again.m_pData, symbol.m_pData);
}

}  // namespace
}  // namespace enc_reader_test
