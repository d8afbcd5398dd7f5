// Score font size, glyph-size table, quantising, chord names, note marks, older texts and lyrics, staff
// names on pages and load progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/editing/tests/stream_fixture.h"
#include "engine/harmony/tests/old_chord_names.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_point.h"
#include "engine/model/kv_page.h"
#include "engine/model/text_item_stream.h"
#include "engine/model/text_records.h"
#include "platform/core/codepage.h"
#include "platform/core/rounding.h"

namespace {

using stream_fixture::addChild;
using stream_fixture::addNote;
using stream_fixture::addSymbol;
using stream_fixture::buildSmallScore;
using stream_fixture::load;
using stream_fixture::save;

// Resets the engine context on both sides of each test, so that a test neither starts from
// settings an earlier one left nor passes its own on.
class TextSymbols : public ::testing::Test {
protected:
    void SetUp() override { quorbel::resetEngineContext(); }
    void TearDown() override { quorbel::resetEngineContext(); }
};

// Copies the head into a vector, which compares byte by byte and stays valid when the symbol's
// head is replaced later in the test.
std::vector<std::uint8_t> headOf(const CKvMsg& msg) { return {msg.head().begin(), msg.head().end()}; }

TEST_F(TextSymbols, ScoreFontSizeSetsStaffMetricsAndResetsTheTable) {
    struct Case {
        short mm;
        int points, height, space, height78;
    };
    // The staff is four line spaces high and the 78 value is seven eighths of that: 4 * 6 = 24 and
    // 24 * 7 / 8 = 21. A size of 0 still gives a line space of 2, so the metrics derived from it
    // never collapse to zero.
    for (const Case c : {Case{7, 20, 24, 6, 21}, Case{0, 0, 8, 2, 7}}) {
        CKvDoc doc;
        doc.m_CtrlTool.resolutionY_ = 96;
        doc.SymbolSize(SymbolEntry::Clefs + 9) = CSize(77, 78);      // kept
        doc.SymbolSize(SymbolEntry::Dynamics + 16) = CSize(55, 56);  // kept
        doc.SymbolSize(SymbolEntry::Heads + 3) = CSize(1, 1);
        doc.SetScoreFontSize(c.mm);
        EXPECT_EQ(doc.m_nScoreFontSize, c.points) << c.mm;
        EXPECT_EQ(doc.m_nStaffHeight, c.height) << c.mm;
        EXPECT_EQ(doc.m_nLineSpace, c.space) << c.mm;
        EXPECT_EQ(doc.m_nStaffHeight78, c.height78) << c.mm;
        // The planted 1 x 1 is overwritten by a square of one line space, which shows that the
        // table was reset around the two entries that must survive.
        EXPECT_EQ(doc.SymbolSize(SymbolEntry::Heads + 3), CSize(c.space, c.space));
        EXPECT_EQ(doc.SymbolSize(SymbolEntry::Clefs + 9), CSize(77, 78));
        EXPECT_EQ(doc.SymbolSize(SymbolEntry::Dynamics + 16), CSize(55, 56));
    }
}

TEST_F(TextSymbols, SymbolSizesOfTheTwoMeasuringsDifferOnlyWhereTheyShouldAgree) {
    // Width of a glyph = its code: every rule of the table is visible in the numbers.
    SymbolSizeTable doc{};
    SymbolSizeTable view{};
    const auto width = [](std::uint8_t code) { return static_cast<int>(code); };
    quorbel::measureSymbolSizes(doc, width, quorbel::SymbolSizeVariant::Document);
    quorbel::measureSymbolSizes(view, width, quorbel::SymbolSizeVariant::Renderer);
    namespace E = SymbolEntry;
    // From the single entries onward both measurings must agree, apart from the sixth accidental.
    // In the groups before them only the first eight clefs and the first twelve dynamics are
    // compared, because the marks differ on purpose.
    for (int i = E::Singles; i < E::Count; ++i)
        if (i != E::Accidentals + 5) {
            EXPECT_EQ(doc[static_cast<std::size_t>(i)], view[static_cast<std::size_t>(i)]) << i;
        }
    for (int i = 0; i < 8; ++i) EXPECT_EQ(doc[E::Clefs + i], view[E::Clefs + i]) << i;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(doc[E::Dynamics + i], view[E::Dynamics + i]) << i;
    EXPECT_EQ(doc[E::Marks + 0], CSize(93, 93));
    EXPECT_EQ(doc[E::Marks + 28], CSize(99, 49));            // entries 28..34 half height
    EXPECT_EQ(doc[E::Marks + 40], CSize(208, 312));          // entries 40..45 one and a half
    EXPECT_EQ(view[E::Marks + 13], CSize(2 * 0x4E, 2 * 0x4E));  // doubled by the renderer only
    EXPECT_EQ(doc[E::Heads + 0], CSize(0xD6, 0xD6 / 2));
    EXPECT_EQ(doc[E::Rests + 3], CSize(0xB6, 0xB6 * 3));
    // Each further slide entry adds a quarter of the width to the height, and the quarter is cut
    // first: 105 / 4 = 26, so the entry at index 3 is 105 + 3 * 26 = 183 high.
    EXPECT_EQ(doc[E::Slide1 + 3], CSize(0x69, 0x69 + 3 * (0x69 / 4)));
    EXPECT_EQ(doc[E::MeasRepeat], CSize(0x90, 0x90 * 3 / 4));
    // MulDiv rounds to the nearest integer: 241 * 2 / 3 is 160.67 and gives 161, where plain
    // integer division would give 160.
    EXPECT_EQ(doc[E::Dynamics + 1], CSize(0xF1, MulDiv(0xF1, 2, 3)));
}

TEST_F(TextSymbols, ChangeNoteKindQuantises) {
    struct Case {
        int d;
        int triplet, beats, unit;
        int result, type, dots;
    };
    // Durations are in ticks with 480 to a quarter, and the result is the longest value that fits.
    // 720 is 480 plus its half, so it gets a dot; 700 leaves only 220 after the quarter, less than
    // the 240 a dot needs. In 9/8 and 12/8 the values 1200 and 960 both come down to the dotted
    // quarter, 720.
    const Case cases[] = {
        {720, 0, 4, 4, 720, 3, 1},  // dotted quarter
        {700, 0, 4, 4, 480, 3, 0},  // 700 - 480 < 240
        {960, 0, 12, 8, 720, 3, 1}, // a half in 12/8 is a dotted quarter
        {1200, 0, 9, 8, 720, 3, 1}, // T[2] + T[2] / 4 in 9/8
        {1920, 0, 4, 4, 1920, 1, 0},
        {320, 1, 4, 4, 320, 3, 0},  // triplet quarter: 480 * 2 / 3
        {1, 0, 4, 4, 0, 0, 0},      // below a 256th
    };
    for (const Case& c : cases) {
        CKvMsg note;
        const int r = CKvDoc::ChangeNoteKind(&note, c.d, 480, 0, c.triplet, c.beats, c.unit);
        EXPECT_EQ(r, c.result) << c.d;
        EXPECT_EQ(note.m_wType, c.type) << c.d;
        // When nothing fits, the call returns 0 and the type is 0; the dots are compared only for
        // a note that got a value.
        if (r) {
            EXPECT_EQ(note.m_byDots, c.dots) << c.d;
        }
    }
}

TEST_F(TextSymbols, ChordNamesAsText) {
    struct Case {
        const char* text;
        short result;
        int type, accidental, suffix, tensions, bass;
        std::vector<std::uint8_t> head;
    };
    // The head holds the suffix, then each tension behind its length, then the bass letter, or 0
    // without a bass. "C#m7(9,11)/Bb" gives m 7, then 1 and 9, then 2 and 1 1, then 6 for B; its
    // flat goes to m_nX2 as 2. A slash not followed by a note letter stays in the suffix, as in
    // "Cmaj7/9", and m_nX2 is then -1. An unclosed bracket still yields its tension, and an empty
    // one after a comma counts with length 0.
    const Case cases[] = {
        {"C#m7(9,11)/Bb", 1, 0, 1, 2, 2, 2, {'m', '7', 1, '9', 2, '1', '1', 6}},
        {"Cmaj7/9", 1, 0, 0, 6, 0, -1, {'m', 'a', 'j', '7', '/', '9', 0}},
        {"C(9,)", 1, 0, 0, 0, 2, -1, {1, '9', 0, 0}},
        {"C(9", 1, 0, 0, 0, 1, -1, {1, '9', 0}},
        {"C/", 1, 0, 0, 1, 0, -1, {'/', 0}},
        {"/G", 1, 3, 0, 1, 0, -1, {'G', 0}},
        {" ", 1, 7, 0, 0, 0, -1, {}},
        {"Ebm/G#", 1, 2, 2, 1, 0, 1, {'m', 4}},
        {"", 0, 3, 0, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        CKvMsg msg;
        msg.m_wType = 3;  // kept when the first character names no root
        EXPECT_EQ(msg.TextToKvMsg(c.text), c.result) << c.text;
        EXPECT_EQ(msg.m_nKind, MsgKind::ChordNameText) << c.text;
        EXPECT_EQ(msg.m_wType, c.type) << c.text;
        // Empty text returns 0 after setting only the kind, so the other fields hold nothing worth
        // comparing.
        if (!c.result) continue;
        EXPECT_EQ(msg.m_wValue, c.accidental) << c.text;
        EXPECT_EQ(msg.m_dwLinkID, static_cast<std::uint32_t>(c.suffix)) << c.text;
        EXPECT_EQ(msg.m_nY2, c.tensions) << c.text;
        EXPECT_EQ(msg.m_nX2, c.bass) << c.text;
        EXPECT_EQ(headOf(msg), c.head) << c.text;
        // The encoding never outgrows the name in these cases, so a head allocated at the name's
        // length has room for it.
        EXPECT_LE(msg.headSize(), std::string(c.text).size()) << c.text;
    }
    // A head longer than the encoding keeps its bytes after it (the fret values of a fret-data copy).
    CKvMsg fret;
    const std::vector<std::uint8_t> stored = {'C', 'm', 0, 9, 9, 9};
    fret.SetHead(static_cast<short>(stored.size()), stored.data());
    fret.TextToKvMsg("Cm");
    // The two encoded bytes m and 0 replace C and m. The old third byte stays, so the fret values
    // are still found from offset 3 on.
    EXPECT_EQ(headOf(fret), (std::vector<std::uint8_t>{'m', 0, 0, 9, 9, 9}));
}

TEST_F(TextSymbols, FretDataAndTextInfo) {
    tagFRETDATA record;
    record.type = 4;
    record.value = 2;
    record.first = 0x01020304;
    record.second = 0x0A0B0C0D;
    CKvMsg empty;
    empty.FretDataToMsg(record);
    // Without frets the head is just the two 32-bit values, low byte first, which makes eight
    // bytes.
    EXPECT_EQ(headOf(empty), (std::vector<std::uint8_t>{4, 3, 2, 1, 0x0D, 0x0C, 0x0B, 0x0A}));
    record.count = 2;
    record.frets[0] = 3;
    record.frets[1] = 5;
    CKvMsg two;
    two.FretDataToMsg(record);
    EXPECT_EQ(two.headSize(), 50);
    EXPECT_EQ(two.m_dwLinkID, 2u);
    EXPECT_EQ(two.head()[2], 4);

    // Sizes 12 and 18, an 8-bit run and a UTF-16 run with trailer: the text comes back in CP932.
    platform::setCodePage("CP932");
    std::vector<std::uint8_t> head = {quorbel::kTextTagSize, 12, 0, quorbel::kTextTagRun, 2, 0, 'A', 'B',
                                      quorbel::kTextTagSize, 18, 0};
    const std::u16string kana = u"さくら①";
    std::vector<std::uint8_t> run;
    for (char16_t c : kana) {
        run.push_back(static_cast<std::uint8_t>(c & 0xFF));
        run.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    // The eight zero bytes after the characters are what marks a run as UTF-16. The "AB" run has
    // no such trailer and is read as 8-bit text. The length counts the trailer too: four
    // characters give 8 + 8 = 16.
    run.insert(run.end(), 8, 0);
    head.push_back(quorbel::kTextTagRun);
    head.push_back(static_cast<std::uint8_t>(run.size()));
    head.push_back(0);
    head.insert(head.end(), run.begin(), run.end());
    CKvMsg text;
    text.m_nKind = MsgKind::MultiLineText;
    text.SetHead(static_cast<short>(head.size()), head.data());
    std::string out;
    EXPECT_EQ(text.GetTextInfo(out), 18);
    EXPECT_EQ(out, "AB" + platform::utf16ToCodePage(kana));
    CKvMsg wide;
    wide.m_nKind = MsgKind::RichText2;
    // The first 11 bytes are the size item (3), the "AB" run (3 + 2) and the second size item (3),
    // so the copy starts at the tag of the UTF-16 run.
    const std::vector<std::uint8_t> wideHead(head.begin() + 11, head.end());
    wide.SetHead(static_cast<short>(wideHead.size()), wideHead.data());
    auto first = wide.GetUnicodeTextInfo();
    ASSERT_TRUE(first);
    EXPECT_EQ(std::u16string(first.get()), kana);
    CKvMsg lyric;
    lyric.m_nKind = MsgKind::Text;
    out = "kept";
    // A lyric without a head has no text to give: the result is -1 and the caller's string is left
    // as it was.
    EXPECT_EQ(lyric.GetTextInfo(out), -1);
    EXPECT_EQ(out, "kept");
}

TEST_F(TextSymbols, TextRecordsKeepTheirLayoutAndZeroTheirGaps) {
    std::vector<std::uint8_t> one(5, 0xEE);  // the record is appended
    long length = 0;
    quorbel::MakeTextMsgInfo(one, length, -1, 2, 1, 12, 0x00112233, "Hi");
    // A record costs 27 bytes besides its text: 21 of settings, 3 for the run's tag and length,
    // and 3 zeros after the characters. The length covers only what this call added, not the five
    // bytes already in the vector.
    EXPECT_EQ(length, 2 + 27);
    const std::vector<std::uint8_t> expected = {1, 0xFF, 0xFF, 2, 2, 0, 3, 1, 4, 12, 0, 5, 0x33, 0x22, 0x11, 0,
                                                7, 0, 0, 0, 0, 6, 2, 0, 'H', 'i', 0, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(one.begin() + 5, one.end()), expected);
    std::vector<std::uint8_t> two;
    CKvDoc::MakeTextMsgInfo(two, length, 1, 1, 0, 10, 0, "Title", -2, 1, 0, 9, 0, "Sub");
    // Two texts of 5 and 3 characters cost 2 * 27 bytes plus one for the line break, 63 in all.
    // The length still held 29 from the call before, so it is overwritten and not added to.
    EXPECT_EQ(length, 5 + 3 + 55);
    EXPECT_EQ(two.size(), static_cast<std::size_t>(length));
    // The first record ends after 5 + 27 = 32 bytes. The second text's 21 bytes of settings come
    // next, and the line break stands between them and its run, not between the two records.
    EXPECT_EQ(two[5 + 27 + 21], quorbel::kTextTagLineBreak);
    EXPECT_EQ(two[5 + 27 + 22], quorbel::kTextTagRun);
}

TEST_F(TextSymbols, OlderTextsAndLyricsBecomeUtf16) {
    platform::setCodePage("CP932");
    CKvDoc doc;
    // A, CR, LF, B: the pair becomes CR, the run gets its trailer, length 2 * 3 + 8.
    const std::vector<std::uint8_t> old = {3, 1, 6, 4, 0, 'A', '\r', '\n', 'B', 8, 0x55};
    CKvMsg text;
    text.m_nKind = MsgKind::MultiLineText;
    text.SetHead(static_cast<short>(old.size()), old.data());
    doc.ConvertTextMsg(&text);
    EXPECT_EQ(headOf(text), (std::vector<std::uint8_t>{3, 1, 6, 14, 0, 'A', 0, '\r', 0, 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                        8, 0x55}));
    // A head that ends inside an item is cut there.
    const std::vector<std::uint8_t> cut = {6, 9, 0, 'A'};
    // The run announces nine bytes but only one follows. No complete item comes before it, so
    // cutting there leaves an empty head.
    text.SetHead(static_cast<short>(cut.size()), cut.data());
    doc.ConvertTextMsg(&text);
    EXPECT_EQ(text.headSize(), 0);
    // A conversion beyond what a head holds keeps the old head.
    std::vector<std::uint8_t> big = {6, 0x10, 0x40};
    // 0x4010 is 16400 characters, which would need 2 * 16400 + 8 bytes as UTF-16. That is more
    // than the signed 16-bit length SetHead takes, 32767 at most.
    big.resize(3 + 0x4010, 'x');
    text.SetHead(static_cast<short>(big.size()), big.data());
    doc.ConvertTextMsg(&text);
    EXPECT_EQ(headOf(text), big);

    // Lyric "さくら" in CP932 (6 bytes) becomes 3 UTF-16 characters; the header stays.
    const std::string sakura = platform::utf8ToCodePage("さくら");
    ASSERT_EQ(sakura.size(), 6u);
    std::vector<std::uint8_t> lyric(16, 0);
    // The lyric header is 16 bytes: the size at 4, the colour at 8 and the text count at 12. The
    // old form counts bytes and the new one characters, so 6 becomes 3 while size and colour carry
    // over.
    lyric[4] = 11;
    lyric[8] = 0x12;
    lyric[12] = 6;
    lyric.insert(lyric.end(), sakura.begin(), sakura.end());
    const auto converted = quorbel::convertOldLyricHead(lyric);
    ASSERT_TRUE(converted);
    ASSERT_EQ(converted->size(), 16u + 6u);
    EXPECT_EQ((*converted)[12], 3);
    EXPECT_EQ((*converted)[8], 0x12);
    const auto record = quorbel::readLyricRecord(*converted);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->text, u"さくら");
    EXPECT_EQ(record->size, 11);
    // A count beyond the head reads what is there.
    lyric[12] = 200;
    EXPECT_EQ(quorbel::readLyricRecord(quorbel::convertOldLyricHead(lyric).value())->text, u"さくら");
}

TEST_F(TextSymbols, UnicodeLyricsRoundTrip) {
    // Every character costs two bytes after the 16-byte header, including the half-width katakana,
    // which take a single byte each in CP932.
    for (const std::u16string& text : {std::u16string(u"かな"), std::u16string(u"漢字"), std::u16string(u"ｶﾀｶﾅ"),
                                      std::u16string(u"①")}) {
        quorbel::LyricRecord r;
        r.font = 2;
        r.size = 12;
        r.colour = 0x00FF00;
        r.text = text;
        const auto bytes = quorbel::writeLyricRecord(r);
        EXPECT_EQ(bytes.size(), 16 + 2 * text.size());
        const auto back = quorbel::readLyricRecord(bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->text, text);
        EXPECT_EQ(back->colour, 0x00FF00u);
    }
    // Heads from files: the colour needs 12 bytes, the characters are bounded by the head.
    const std::vector<std::uint8_t> shortHead = {1, 0, 0, 0, 9, 0, 0, 0, 0xFF, 0xFF};
    // Ten bytes hold only half of the colour at offset 8, so it reads as 0 and not as a value made
    // of the two bytes present. An empty head gives no record at all.
    EXPECT_EQ(quorbel::readLyricRecord(shortHead)->colour, 0u);
    EXPECT_FALSE(quorbel::readLyricRecord({}));
}

TEST_F(TextSymbols, OlderDocumentLoadsWithJapaneseLyricAndTextAndSavesStably) {
    platform::setCodePage("CP932");
    CKvDoc doc;
    buildSmallScore(doc);
    CKvMeas& m0 = *doc.mainSystem()->GetMeas(0, 0);
    CKvMsg* note = m0.GetMsg(0);
    ASSERT_TRUE(note);
    const std::string sakura = platform::utf8ToCodePage("さくら");
    std::vector<std::uint8_t> lyric(16, 0);
    // The older form counts the bytes of the CP932 text here, which is what the conversion has to
    // turn into a character count.
    lyric[12] = static_cast<std::uint8_t>(sakura.size());
    lyric.insert(lyric.end(), sakura.begin(), sakura.end());
    auto* syllable = new CKvMsg(note);
    syllable->m_nKind = MsgKind::Text;
    syllable->SetHead(static_cast<short>(lyric.size()), lyric.data());
    note->AddMsg(syllable, 1, 1);
    const std::string words = platform::utf8ToCodePage("作詞\r\nA");
    std::vector<std::uint8_t> run = {6, static_cast<std::uint8_t>(words.size()), 0};
    run.insert(run.end(), words.begin(), words.end());
    auto* text = new CKvMsg(&m0);
    text->m_nKind = MsgKind::MultiLineText;
    text->SetHead(static_cast<short>(run.size()), run.data());
    m0.AddMsg(text, 1, 1);

    const auto older = save(doc);
    if (std::getenv("PARTIVONA_UPDATE_GOLDEN")) {
        // Seed of the engine-stream fuzz target (selector 1, the stream without its length word).
        const std::string path = std::string(PARTIVONA_SOURCE_DIR) + "/fuzz/corpus/engine_stream/old_texts_and_lyrics.bin";
        std::ofstream seed(path, std::ios::binary);
        seed.put(1);
        seed.write(reinterpret_cast<const char*>(older.data() + 4), static_cast<std::streamsize>(older.size() - 4));
    }
    // The stream was saved in the current layout, but its lyric and text have the older form.
    // Naming version 8209 here and in FileVerUp is what gets them converted.
    auto loaded = load(older, 8209);
    ASSERT_TRUE(loaded);
    loaded->FileVerUp(8209);
    CKvMeas& lm = *loaded->mainSystem()->GetMeas(0, 0);
    CKvMsg* lyricMsg = nullptr;
    CKvMsg* textMsg = nullptr;
    // The loaded document has symbols of its own, so both are searched for again: the text lies
    // directly in the measure, the lyric one level down under its note.
    for (short i = 0; i < lm.GetMsgNum(); ++i) {
        CKvMsg* m = lm.GetMsg(i);
        if (m && m->m_nKind == MsgKind::MultiLineText) textMsg = m;
        if (m && m->m_nKind == MsgKind::Note)
            for (short k = 0; k < m->GetMsgNum(); ++k)
                if (CKvMsg* c = m->GetMsg(k); c && c->m_nKind == MsgKind::Text) lyricMsg = c;
    }
    ASSERT_TRUE(lyricMsg);
    ASSERT_TRUE(textMsg);
    EXPECT_EQ(lyricMsg->head()[12], 3);
    EXPECT_EQ(quorbel::readLyricRecord(lyricMsg->head())->text, u"さくら");
    const auto th = textMsg->head();
    ASSERT_GE(th.size(), 3u);
    // A run stores its length in the two bytes after the tag, low byte first. It is checked
    // against four characters plus the trailer, since CR LF shrank to one CR.
    const std::size_t n = th[1] | (th[2] << 8);
    EXPECT_EQ(n, 2u * 4u + 8u);  // 作 詞 CR A, then the trailer
    EXPECT_TRUE(quorbel::runHasTrailer(th.subspan(3, n)));
    std::string info;
    textMsg->GetTextInfo(info);
    EXPECT_EQ(info, platform::utf8ToCodePage("作詞\rA"));

    const auto first = save(*loaded);
    auto again = load(first);
    ASSERT_TRUE(again);
    // Loading the upgraded document at the current version and saving it again must give the same
    // bytes; a text converted twice would show up here.
    EXPECT_EQ(save(*again), first);
}

TEST_F(TextSymbols, NoteMarksAreToggledGroupedAndRefusedOnRests) {
    CKvDoc doc;
    buildSmallScore(doc);
    doc.m_nLineSpace = 8;
    for (int i = 0; i < SymbolEntry::MarkCount; ++i) doc.SymbolSize(SymbolEntry::Marks + i) = CSize(6, 6);
    CKvMeas& m0 = *doc.mainSystem()->GetMeas(0, 0);
    CKvMsg* note = m0.GetMsg(0);
    ASSERT_TRUE(note && note->m_nKind == MsgKind::Note);
    // The stem end lies 20 below the head. The mark positions depend on this sign and distance, so
    // it is set by hand rather than left to a layout pass.
    note->m_wLayoutA = 20;  // stem down
    // Placing comes before adding: a nonzero answer means the mark has a position and may be
    // attached. A 0 means it must not be added, either because the call took an existing mark away
    // or because the target does not accept this one.
    const auto addMark = [&](std::uint16_t code, unsigned below, CKvMsg* target) {
        CKvMsg proto;
        proto.m_nKind = MsgKind::Mark;
        proto.m_wStyle = code;
        const int placed = doc.SetDefaultPosOfNoteMark(below, target, &proto);
        if (placed) doc.AddMsg(target, &proto, 1, 1);
        return std::pair{placed, CPoint(proto.m_nX, proto.m_nY)};
    };
    const auto marks = [&]() {
        std::vector<int> codes;
        // The note also owns the tie from the small score, so its children are filtered by kind
        // instead of being counted.
        for (short i = 0; i < note->GetMsgNum(); ++i)
            if (CKvMsg* m = note->GetMsg(i); m && m->m_nKind == MsgKind::Mark) codes.push_back(m->m_wStyle);
        return codes;
    };
    auto [placed, mark] = addMark(1, 0, note);
    EXPECT_EQ(placed, 1);
    EXPECT_EQ(mark.x, (8 - 6) / 2);   // above, stem down: (s - w) / 2
    EXPECT_EQ(mark.y, -8);            // -s
    EXPECT_EQ(addMark(1, 0, note).first, 0);  // twice removes it
    EXPECT_TRUE(marks().empty());
    EXPECT_EQ(addMark(27, 1, note).first, 1);
    EXPECT_EQ(addMark(26, 1, note).first, 0);  // same group: 27 goes, 26 is not added
    EXPECT_TRUE(marks().empty());
    auto [below, low] = addMark(5, 1, note);
    EXPECT_EQ(below, 1);
    EXPECT_EQ(low.y, 6 + 4 + 20 + 2);  // h (+4 for code 5) + stem end + 2
    CKvMsg* rest = addSymbol(m0, MsgKind::Rest, 60, 0, 3);
    // Code 5 is refused on a rest, while code 29 is accepted there.
    EXPECT_EQ(addMark(5, 0, rest).first, 0);
    EXPECT_EQ(addMark(29, 0, rest).first, 1);
    EXPECT_EQ(SetNoteMarkRightPos(5), 5);
}

// Measure lengths against the time signature, searched after a position: a short and a long measure are
// found in turn; empty measures, a voice shorter than the longest and a damaged beat unit are not errors.
TEST_F(TextSymbols, FindErrorWalksMeasureLengthsAfterAPosition) {
    CKvDoc doc;
    stream_fixture::setGeometry(doc, 4, 4);
    doc.CreateDocument(2, 4, 1, 4, 4);
    CKvSystem& system = *doc.mainSystem();
    // Each added note lasts one time base, a quarter, so four of them in one voice fill a 4/4
    // measure.
    const auto fill = [&](int staff, int meas, int quarters, unsigned char voice = 1) {
        for (int i = 0; i < quarters; ++i) {
            CKvMsg* note = addNote(*system.GetMeas(static_cast<short>(staff), static_cast<short>(meas)),
                                   static_cast<short>(10 + 20 * i), 40, 72);
            note->m_nVoice = voice;
            note->m_wPlayTime = static_cast<std::uint16_t>(system.m_nTimeBase);
        }
    };
    fill(0, 0, 3);                                   // short
    fill(1, 0, 4);                                   // full
    fill(1, 1, 5);                                   // long
    fill(0, 2, 3);                                   // short, but its beat unit is damaged
    system.GetMeas(0, 2)->m_nBeatUnit = 0;
    fill(1, 3, 4);                                   // full in voice 1, half in voice 2
    fill(1, 3, 2, 2);
    struct Case {
        int staff, meas, first, last;
        int result, foundStaff, foundMeas;
    };
    // The result is -1 for a short measure, -2 for a long one and 0 when none is left. Bounds of
    // -1 search the whole score, and a last measure past the end does no harm.
    const Case cases[] = {
        {-1, -1, -1, -1, -1, 0, 0},  // from the start
        {0, 0, -1, -1, -2, 1, 1},    // after the first find
        {1, 1, -1, -1, 0, -1, -1},   // nothing after the second
        {-1, -1, 1, 99, -2, 1, 1},   // range from measure 1, last past the end
        {-1, -1, 2, 3, 0, -1, -1},   // damaged and full measures only
        {0, 0, 0, 0, 0, -1, -1},     // staff 1 of measure 0 is full
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.staff << "," << c.meas << " in " << c.first << ".." << c.last);
        // Staff and measure go in as the position to search after and come back as the place
        // found, or as -1 both when nothing is found. Feeding a result back in continues the
        // search.
        int staff = c.staff;
        int meas = c.meas;
        EXPECT_EQ(doc.FindError(staff, meas, c.first, c.last), c.result);
        EXPECT_EQ(staff, c.foundStaff);
        EXPECT_EQ(meas, c.foundMeas);
    }
}

// With several selection records each record's notes are visited in turn: a toggling mark on a note that
// two records cover comes and goes. The selection is marked again afterwards.
TEST_F(TextSymbols, MarksOnTheSelectionVisitEachRecordInTurn) {
    struct Case {
        int records;
        std::size_t marks;
    };
    // All records cover the same measure, so each one toggles the mark on the same note: an odd
    // number leaves it there and an even number leaves none.
    for (const Case& c : {Case{1, 1}, Case{2, 0}, Case{3, 1}}) {
        SCOPED_TRACE(c.records);
        CKvDoc doc;
        buildSmallScore(doc);
        doc.m_nLineSpace = 8;
        for (int i = 0; i < SymbolEntry::MarkCount; ++i) doc.SymbolSize(SymbolEntry::Marks + i) = CSize(6, 6);
        doc.m_bUndoOn = 1;
        for (int r = 0; r < c.records; ++r) {
            auto* record = new tagSELRECT;
            record->nType = 2;
            record->pMeas = doc.mainSystem()->GetMeas(0, 0);
            doc.m_pSelRectArray->Add(record);
        }
        doc.SetSelectedMsg();
        doc.AddNoteMarkOnSelNote(0, 0, MsgKind::Mark, 1);
        CKvMsg* note = doc.mainSystem()->GetMeas(0, 0)->GetMsg(0);
        ASSERT_TRUE(note && note->m_nKind == MsgKind::Note);
        std::vector<CKvMsg*> marks;
        for (short i = 0; i < note->GetMsgNum(); ++i)
            if (CKvMsg* m = note->GetMsg(i); m && m->m_nKind == MsgKind::Mark) marks.push_back(m);
        EXPECT_EQ(marks.size(), c.marks);
        EXPECT_EQ(note->m_bSelected, 1);
        EXPECT_EQ(doc.m_bChanged, 1);
    }
}

TEST_F(TextSymbols, StaffNamePointsFollowTheNamedRows) {
    CKvDoc doc;
    stream_fixture::setGeometry(doc, 4, 2);
    ASSERT_EQ(doc.CreateDocument(3, 2, 1, 4, 4), 1);
    CKvSystem& system = *doc.mainSystem();
    system.GetStaff(0)->SetStaffNameToMsg("Flute", "", "", "", 0, 0);
    system.GetStaff(2)->SetStaffNameToMsg("Oboe", "", "", "", 0, 0);
    system.GetStaff(1)->m_szName[0] = '\0';
    CKvBlock& block = *doc.GetPage(0)->GetBlock(0);
    block.SetStaffNamePoint();
    const int sp = doc.m_nLineSpace;
    // The arrays keep one slot per row even when the row has no name, so an index into them is the
    // row number. The unnamed middle row just holds an empty pointer.
    ASSERT_EQ(block.m_arrStaffNamePt.size(), 3u);
    ASSERT_EQ(block.m_arrStaffNameCtrl.size(), 3u);
    EXPECT_EQ(*block.m_arrStaffNamePt[0], CPoint(-sp, -2 * sp));
    EXPECT_FALSE(block.m_arrStaffNamePt[1]);
    EXPECT_FALSE(block.m_arrStaffNameCtrl[1]);
    EXPECT_EQ(static_cast<CRect>(*block.m_arrStaffNameCtrl[2]), CRect(-3, -3, 3, 3));
    // A moved name keeps its place; a row whose names are cleared loses its entry.
    *block.m_arrStaffNamePt[0] = CPoint(-40, 5);
    block.SetStaffNamePoint();
    EXPECT_EQ(*block.m_arrStaffNamePt[0], CPoint(-40, 5));
    system.GetStaff(0)->SetStaffNameToMsg("", "", "", "", 0, 0);
    system.GetStaff(0)->m_szName[0] = '\0';
    block.SetStaffNamePoint();
    EXPECT_FALSE(block.m_arrStaffNamePt[0]);
    // Hit test: the first matching row, -1 outside.
    *block.m_arrStaffNameCtrl[2] = CKvCtrlPoint(CRect(0, 0, 10, 10));
    EXPECT_EQ(block.GetStaffNameIndex(POINT{5, 5}), 2);
    // The right edge is outside, as usual for a rectangle: with a handle from 0 to 10, x = 10
    // misses.
    EXPECT_EQ(block.GetStaffNameIndex(POINT{10, 5}), -1);
    short index = 7;
    EXPECT_EQ(doc.GetCtrlStaffName(POINT{5, 5}, &index), &block);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(doc.GetCtrlStaffName(POINT{50, 50}, &index), nullptr);
    // The control-point test of the view takes the name's handle (a drag of the name starts there).
    const CRect screen = doc.GetPageScreenPos(doc.GetPage(0));
    // IsCtrlPoint takes screen coordinates, so the page's screen corner is added to the point (5,
    // 5) used above.
    const CPoint onName(screen.left + 5, screen.top + 5);
    EXPECT_EQ(doc.IsCtrlPoint(onName), 1);
    *block.m_arrStaffNameCtrl[2] = CKvCtrlPoint(CRect(900, 900, 910, 910));
    // With the handle moved far off, the same point hits nothing, which proves that the hit before
    // came from the name and not from another control point.
    EXPECT_EQ(doc.IsCtrlPoint(onName), 0);
    *block.m_arrStaffNameCtrl[2] = CKvCtrlPoint(CRect(0, 0, 10, 10));
    // The block record and the snapshot rebuild the handles from the positions.
    block.MakeStaffNameRect();
    EXPECT_EQ(static_cast<CRect>(*block.m_arrStaffNameCtrl[2]), CRect(-3, -3, 3, 3));
    // A block without names gets none when a row is added.
    CKvBlock* other = doc.GetPage(0)->GetBlockNum() > 1 ? doc.GetPage(0)->GetBlock(1) : nullptr;
    if (other) {
        other->AddStaff(system.GetStaff(0));
        EXPECT_TRUE(other->m_arrStaffNamePt.empty());
    }
}

TEST_F(TextSymbols, FirstPageIndexAndShiftToRight) {
    CKvDoc doc;
    stream_fixture::setGeometry(doc, 1, 2);
    ASSERT_EQ(doc.CreateDocument(1, 2, 1, 4, 4), 1);
    EXPECT_EQ(doc.GetFirstPageIndex(0), 0);
    EXPECT_EQ(doc.GetFirstPageIndex(1), 0);
    CKvBlock& block = *doc.GetPage(0)->GetBlock(0);
    block.m_nMeasNum = 2;
    block.m_arrMeasX = {10, 110, 210};
    block.m_rcBlock.left = 0;
    block.m_rcBlock.right = 300;
    // The argument is the new left edge, not a distance. The boundaries are moved to start at 0
    // and scaled to the remaining width of 300 - 100 = 200: 110 becomes (110 - 10) * 200 / 200 =
    // 100.
    block.ShiftToRight(100);
    EXPECT_EQ(block.m_arrMeasX, (std::vector<std::uint16_t>{0, 100, 200}));
    EXPECT_EQ(block.m_rcBlock.left, 100);
    // Coinciding boundaries (a damaged block) divide by nothing.
    block.m_arrMeasX = {5, 5, 5};
    block.ShiftToRight(50);
    // Starting the block at 50 leaves a width of 250, and the last boundary gets that width
    // although the old boundaries span nothing.
    EXPECT_EQ(block.m_arrMeasX.back(), 250);
}

TEST_F(TextSymbols, LoadProgressSendsEachPercentOnce) {
    CKvDoc doc;
    std::vector<int> sent;
    doc.loadProgress_ = [&](int p) { sent.push_back(p); };
    // Values are held within 0 to 100, so -1 is sent as 0 and 150 as 100. The second 50 equals the
    // last value sent and is dropped.
    doc.SetLoadPosInfo(-1);
    doc.SetLoadPosInfo(50);
    doc.SetLoadPosInfo(50);
    doc.SetLoadPosInfo(150);
    EXPECT_EQ(sent, (std::vector<int>{0, 50, 100}));
}

TEST_F(TextSymbols, EditModeAndEighths) {
    CKvDoc doc;
    // Only the low 16 bits are kept, and the document and its control tool must hold the same
    // mode.
    doc.SetEditMode(0x12345);
    EXPECT_EQ(doc.m_CtrlTool.editMode_, 0x2345);
    EXPECT_EQ(doc.m_nEditMode, 0x2345);
    doc.m_nLineSpace = 6;
    EXPECT_EQ(doc.LPtoDP_YA(4), 3);
    // The value is multiplied by the line space and shifted right by three: 4 * 6 >> 3 = 3. For -1
    // the product is -6, and the shift rounds it down to -1 where a division by 8 would give 0.
    EXPECT_EQ(doc.LPtoDP_YA(-1), -1);  // arithmetic shift
}

}  // namespace

namespace {

// The shared fixture of older chord names: what the text conversion writes is what the chord-symbol
// conversion reads (a head of the name's length, as the renderer's copy of a fret-data symbol holds).
TEST_F(TextSymbols, ChordNameEncodingMatchesTheSharedFixture) {
    for (const old_chord_names::OldChordName& name : old_chord_names::kind23Names()) {
        CKvMsg msg;
        // TextToKvMsg keeps the bytes behind its encoding. Starting from zeros makes the rest of
        // the head predictable, and a stray write past the encoding would be seen.
        const std::vector<std::uint8_t> zeros(std::string(name.text).size(), 0);
        msg.SetHead(static_cast<short>(zeros.size()), zeros.data());
        EXPECT_EQ(msg.TextToKvMsg(name.text), 1) << name.text;
        EXPECT_EQ(msg.m_wType, name.rootLetter) << name.text;
        EXPECT_EQ(msg.m_wValue, name.rootAccidental) << name.text;
        EXPECT_EQ(msg.m_dwLinkID, name.suffixLength) << name.text;
        EXPECT_EQ(msg.m_nY2, name.tensionCount) << name.text;
        EXPECT_EQ(msg.m_nX2, name.bassAccidental) << name.text;
        // The fixture holds the encoding (and the zeros its form keeps); the rest of the head stays zero.
        const std::vector<std::uint8_t> head = headOf(msg);
        // The length is settled first because the next lines build iterators into the head at the
        // fixture's length.
        ASSERT_GE(head.size(), name.head.size()) << name.text;
        EXPECT_EQ(std::vector<std::uint8_t>(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(name.head.size())),
                  name.head)
            << name.text;
        EXPECT_TRUE(std::all_of(head.begin() + static_cast<std::ptrdiff_t>(name.head.size()), head.end(),
                                [](std::uint8_t b) { return b == 0; }))
            << name.text;
    }
}

TEST_F(TextSymbols, MsgSizeScalesTheCollectedSymbolsWithinLimits) {
    CKvDoc doc;
    buildSmallScore(doc);
    CKvMeas& m0 = *doc.mainSystem()->GetMeas(0, 0);
    CKvMsg* note = m0.GetMsg(0);
    CKvMsg* dynamic = nullptr;
    for (short i = 0; i < m0.GetMsgNum(); ++i)
        if (CKvMsg* m = m0.GetMsg(i); m && m->m_nKind == MsgKind::Dynamic) dynamic = m;
    ASSERT_TRUE(note && dynamic);
    struct Case {
        int filter;
        short size;
        int relative;
        int noteSize, dynamicSize;
    };
    // Filter bit 1 takes notes and bit 2 the other symbols; 3 takes both. A relative size is a
    // percentage, so 50 turns 16 into 8. An absolute size is held between 4 and 64, which is why
    // 1000 gives 64 and 2 gives 4.
    for (const Case c : {Case{3, 50, 1, 8, 8}, Case{3, 1000, 0, 64, 64}, Case{3, 2, 0, 4, 4}, Case{1, 32, 0, 32, 16},
                         Case{2, 32, 0, 16, 32}}) {
        // Both sizes go back to 16 for each case, because the call changes the symbols in place
        // and a relative case would otherwise build on the one before.
        note->m_wSize = dynamic->m_wSize = 16;
        doc.m_arrSelMsg = {note, dynamic};
        doc.SetMsgSize(0, c.filter, c.size, c.relative);
        EXPECT_EQ(note->m_wSize, c.noteSize) << c.size;
        EXPECT_EQ(dynamic->m_wSize, c.dynamicSize) << c.size;
    }
}

TEST_F(TextSymbols, MousePositionsSnapToHalfLineSpaces) {
    CKvDoc doc;
    stream_fixture::setGeometry(doc, 4, 2);
    ASSERT_EQ(doc.CreateDocument(1, 2, 1, 4, 4), 1);
    doc.m_nLineSpace = 8;  // q = 4
    CKvBlock& block = *doc.GetPage(0)->GetBlock(0);
    doc.m_pCurBlock = &block;
    doc.m_pCurMeas = doc.mainSystem()->GetMeas(0, 0);
    const int baseY = block.m_rcBlock.top + block.rowY(0);
    const int x = block.m_rcBlock.left + block.m_arrMeasX[0] + 5;
    // Positions go to the nearest multiple of 4, and a tie goes to the larger value: 6 lies midway
    // between 4 and 8 and gives 8, and -6 gives -4. The result is measured from the row, not from
    // the page, so baseY does not appear in it.
    for (const auto& [dy, snapped] : {std::pair{6, 8}, std::pair{5, 4}, std::pair{-6, -4}}) {
        POINT out{};
        ASSERT_EQ(CKvDoc::MousePosQuotize(&doc, POINT{x, baseY + dy}, out), 1);
        EXPECT_EQ(out.y, snapped) << dy;
    }
    doc.m_pCurBlock = nullptr;
    POINT out{};
    // Without a current block there is no row to measure from, and the call reports 0.
    EXPECT_EQ(CKvDoc::MousePosQuotize(&doc, POINT{x, baseY}, out), 0);
}

}  // namespace

namespace {

TEST_F(TextSymbols, SlidesArePlacedBySideAndToggled) {
    CKvDoc doc;
    buildSmallScore(doc);
    doc.m_nLineSpace = 8;
    for (int i = 0; i < 4; ++i) doc.SymbolSize(SymbolEntry::Slide1 + i) = CSize(6, 10);
    CKvMsg* note = doc.mainSystem()->GetMeas(0, 0)->GetMsg(0);
    ASSERT_TRUE(note && note->m_nKind == MsgKind::Note);
    note->m_wType = 3;
    struct Case {
        std::int16_t stemEnd;
        int side;
        CPoint at;
    };
    // Side 0 sets the slide half a line space to the side, to the left for a stem end below the
    // head and to the right for one above. Its y is half of slide height plus stem end, so (10 -
    // 20) >> 1 = -5. Side 1 centres it opposite the stem: one line space above at -8, or below at
    // 10 + 8 = 18.
    for (const Case c : {Case{20, 0, {-4, (10 + 20) >> 1}}, Case{20, 1, {0, -8}}, Case{-20, 0, {4, (10 - 20) >> 1}},
                         Case{-20, 1, {0, 10 + 8}}}) {
        // The layout word is unsigned, so a stem end of -20 is stored in its 16-bit form and has
        // to be read back as signed.
        note->m_wLayoutA = static_cast<std::uint16_t>(c.stemEnd);
        CKvMsg slide;
        slide.m_nKind = MsgKind::Slide1;
        ASSERT_EQ(doc.SetDefaultPosOfSlide(c.side, note, &slide), 1);
        EXPECT_EQ(CPoint(slide.m_nX, slide.m_nY), c.at) << c.stemEnd << " " << c.side;
    }
    // A slide of any kind on the note: the next one removes it instead.
    CKvMsg proto;
    proto.m_nKind = MsgKind::Slide3;
    doc.AddMsg(note, &proto, 1, 0);
    CKvMsg another;
    another.m_nKind = MsgKind::Slide1;
    // The answer 0 tells the caller not to add the new slide. The kinds need not match: a Slide1
    // takes away the Slide3 already there.
    EXPECT_EQ(doc.SetDefaultPosOfSlide(0, note, &another), 0);
    for (short i = 0; i < note->GetMsgNum(); ++i)
        if (CKvMsg* m = note->GetMsg(i)) {
            EXPECT_FALSE(m->m_nKind >= MsgKind::Slide1 && m->m_nKind <= MsgKind::Slide4);
        }
}

TEST_F(TextSymbols, SelectionColourReachesLyricHeadsAndSelectedSymbolsOnly) {
    CKvDoc doc;
    buildSmallScore(doc);
    CKvMeas& m0 = *doc.mainSystem()->GetMeas(0, 0);
    CKvMsg* note = m0.GetMsg(0);
    ASSERT_TRUE(note && note->m_nKind == MsgKind::Note);
    quorbel::LyricRecord record;
    record.text = u"か";
    const auto head = quorbel::writeLyricRecord(record);
    auto* lyric = new CKvMsg(note);
    lyric->m_nKind = MsgKind::Text;
    lyric->SetHead(static_cast<short>(head.size()), head.data());
    note->AddMsg(lyric, 1, 1);
    auto* bare = new CKvMsg(note);  // a lyric without head bytes keeps its colour word
    bare->m_nKind = MsgKind::Text;
    note->AddMsg(bare, 1, 1);
    // Each of the three is selected and has at least one control point, added by hand where
    // MakeMsgCtrlPoint made none.
    for (CKvMsg* m : {note, lyric, bare}) {
        m->MakeMsgCtrlPoint();
        if (m->m_arrCtrlPoint.empty()) m->m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>());
        m->m_bSelected = 1;
    }
    auto* record2 = new tagSELRECT;
    record2->nType = 2;
    record2->pMeas = &m0;
    doc.m_pSelRectArray->Add(record2);
    doc.m_bUndoOn = 1;
    doc.SetColorOfSelElement(0, 0x00AB12);
    // Measure and note are fetched again after the edit, so the checks read what the document
    // holds now and do not rely on pointers taken before it.
    CKvMeas& live = *doc.mainSystem()->GetMeas(0, 0);
    CKvMsg* liveNote = live.GetMsg(0);
    ASSERT_TRUE(liveNote);
    EXPECT_EQ(liveNote->m_clrColor, 0x00AB12u);
    int lyrics = 0;
    for (short i = 0; i < liveNote->GetMsgNum(); ++i) {
        CKvMsg* m = liveNote->GetMsg(i);
        if (!m || m->m_nKind != MsgKind::Text) continue;
        ++lyrics;
        // A lyric with a head carries its colour inside the lyric record, so it is read from
        // there. The one without a head has no record to colour, and its colour word must still be
        // 0.
        if (m->headSize()) {
            EXPECT_EQ(quorbel::readLyricRecord(m->head())->colour, 0x00AB12u);
        } else {
            EXPECT_EQ(m->m_clrColor, 0u);
        }
    }
    // Counting the lyrics makes sure that both branches above were reached; if the lyrics had
    // vanished, the loop would pass without checking anything.
    EXPECT_EQ(lyrics, 2);
    EXPECT_EQ(doc.m_bChanged, 1);
    // The record covers the whole measure, yet this note stays uncoloured: being inside the record
    // is not enough without the selection mark.
    CKvMsg* second = live.GetMsg(1);  // not selected
    ASSERT_TRUE(second);
    EXPECT_EQ(second->m_clrColor, 0u);
}

// A beam group holding notes of voices 1 and 2: the colour reaches the selected members of the voice asked
// for (0 = all) and the group itself once one of its members took it.
TEST_F(TextSymbols, SelectionColourOfABeamGroupFollowsTheVoice) {
    struct Case {
        short voice;
        bool first, second;  // selected
        std::uint32_t beam, note1, note2;
    };
    constexpr std::uint32_t kC = 0x123456;
    const Case cases[] = {
        {0, true, true, kC, kC, kC},
        {1, true, true, kC, kC, 0},
        {2, true, true, kC, 0, kC},
        {2, true, false, 0, 0, 0},  // the voice-2 member is not selected
        {1, false, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "voice " << c.voice << " selected " << c.first << c.second);
        CKvDoc doc;
        buildSmallScore(doc);
        // The small score leaves measure 1 empty, so the beam group is its first symbol and can be
        // found at index 0 after the edit.
        CKvMeas& m1 = *doc.mainSystem()->GetMeas(0, 1);
        CKvMsg* beam = addSymbol(m1, MsgKind::Beam, 20, 20);
        CKvMsg* n1 = addChild(*beam, MsgKind::Note, 20, 20);
        CKvMsg* n2 = addChild(*beam, MsgKind::Note, 50, 60);
        n2->m_nVoice = 2;
        for (CKvMsg* m : {beam, n1, n2}) {
            m->MakeMsgCtrlPoint();
            if (m->m_arrCtrlPoint.empty()) m->m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>());
        }
        // Only the members are marked, never the group. With voice 2 asked for and only the voice
        // 1 note selected, no member takes the colour and so the beam keeps its own.
        n1->m_bSelected = c.first ? 1 : 0;
        n2->m_bSelected = c.second ? 1 : 0;
        auto* record = new tagSELRECT;
        record->nType = 2;
        record->pMeas = &m1;
        doc.m_pSelRectArray->Add(record);
        doc.m_bUndoOn = 1;
        doc.SetColorOfSelElement(c.voice, kC);
        CKvMsg* liveBeam = doc.mainSystem()->GetMeas(0, 1)->GetMsg(0);
        ASSERT_TRUE(liveBeam && liveBeam->m_nKind == MsgKind::Beam);
        EXPECT_EQ(liveBeam->m_clrColor, c.beam);
        EXPECT_EQ(liveBeam->GetMsg(0)->m_clrColor, c.note1);
        EXPECT_EQ(liveBeam->GetMsg(1)->m_clrColor, c.note2);
        // One undo step must bring back the group and both members together, including those the
        // edit had not touched.
        doc.MultiUndoStart();
        CKvMsg* undone = doc.mainSystem()->GetMeas(0, 1)->GetMsg(0);
        for (CKvMsg* m : {undone, undone->GetMsg(0), undone->GetMsg(1)}) EXPECT_EQ(m->m_clrColor, 0u);
    }
}

}  // namespace
