/*
 * Checks three document services: reading title and credits from the texts of the first page,
 * finding the measure and position where a line symbol ends, and switching the drum table of drum
 * staves. Each test builds a small score, puts symbols or raw head bytes straight into the model,
 * and compares return values, out parameters and stored bytes. The credit tests select CP932
 * first, because the texts are searched as bytes of that code page. The drum tests put a local
 * table array into the shared engine context before calling the document, so the array must
 * outlive those calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/editing/drum_table.h"
#include "engine/editing/tests/selection_fixture.h"
#include "engine/model/engine_error.h"
#include "engine/model/text_item_stream.h"
#include "platform/core/codepage.h"

using testing_doc::SelDoc;

namespace {

// Both credits begin with the same character, 8D EC, so only the second one tells lyricist from
// composer. The escapes keep the bytes independent of the source file's encoding.
const std::string kLyricsBy = "\x8D\xEC\x8E\x8C";  // 作詞
const std::string kMusicBy = "\x8D\xEC\x8B\xC8";   // 作曲

// A text symbol (kind 6) whose item stream sets a size and holds one run: 8-bit bytes, or UTF-16 with the
// trailer of current documents.
CKvMsg* pageText(CKvPage& page, int size, const std::string& bytes) {
    // The stream is a size tag with its value, then a run tag with the byte count, then the bytes.
    // The high byte of each number is fixed at 0, so a run may hold at most 255 bytes.
    std::vector<std::uint8_t> head = {quorbel::kTextTagSize, static_cast<std::uint8_t>(size), 0, quorbel::kTextTagRun,
                                      static_cast<std::uint8_t>(bytes.size()), 0};
    head.insert(head.end(), bytes.begin(), bytes.end());
    auto* text = new CKvMsg();
    text->m_nKind = MsgKind::MultiLineText;
    text->SetHead(static_cast<short>(head.size()), head.data());
    page.AddMsg(text);
    return text;
}
// Each code unit is written low byte first, and eight zero bytes follow as the trailer that marks
// a run as UTF-16.
std::string utf16Run(const std::u16string& s) {
    std::string run;
    for (char16_t c : s) {
        run.push_back(static_cast<char>(c & 0xFF));
        run.push_back(static_cast<char>(c >> 8));
    }
    run.append(8, '\0');
    return run;
}

struct Titles {
    std::string title, lyricist, composer;
};
// The lyricist starts as "old", so a text without credits shows whether GetTittle empties the
// string or leaves the caller's value standing.
Titles titlesOf(const std::vector<std::pair<int, std::string>>& texts) {
    SelDoc d(1, 2);
    for (const auto& [size, bytes] : texts) pageText(d.page(0), size, bytes);
    Titles t;
    t.lyricist = "old";
    t.title = d.doc.GetTittle(t.lyricist, t.composer);
    return t;
}

TEST(Titles, CreditsAndTitleFromTheFirstPageTexts) {
    platform::setCodePage("CP932");
    struct Case {
        std::string text;
        std::string lyricist;
        std::string composer;
    };
    // With both credits present, blanks are dropped even inside a name ("A B" gives "AB"). With
    // just one credit, both outputs receive the same name, and a lone lyricist keeps its leading
    // blank (" A").
    const Case cases[] = {
        {kLyricsBy + " A, " + kMusicBy + " B", "A", "B"},
        {kMusicBy + " B", "B", "B"},
        {kLyricsBy + " A", " A", " A"},
        {"  " + kLyricsBy + " A B\r" + kMusicBy + " C D\r", "AB", "CD"},
        {"Plain title", "", ""},
        // The whole character after the comma is skipped: the composer credit behind it is still found.
        {kLyricsBy + "A," + "\x8D\xEC" + kMusicBy + "B", "A", "B"},
        // "作詞" across a character boundary ([88 8D][EC 8E][8C 41]) is no credit.
        {"\x88\x8D\xEC\x8E\x8C\x41", "", ""},
    };
    for (const Case& c : cases) {
        const Titles t = titlesOf({{12, c.text}});
        // Results are compared as raw CP932 bytes; the conversion to UTF-8 is only for a readable
        // failure message.
        EXPECT_EQ(t.lyricist, c.lyricist) << platform::codePageToUtf8(c.text);
        EXPECT_EQ(t.composer, c.composer) << platform::codePageToUtf8(c.text);
        EXPECT_EQ(t.title, c.text);
    }
}

TEST(Titles, TheFirstLargestTextIsTheTitleAndLaterCreditsWin) {
    platform::setCodePage("CP932");
    // Two texts share the largest size, 24, and the first of them is the title. Credits are taken
    // from texts of any size in page order, so Y from the size 8 text replaces X.
    Titles t = titlesOf({{24, "First"}, {12, kLyricsBy + " X"}, {24, "Second"}, {8, kLyricsBy + " Y, " + kMusicBy + " Z"}});
    EXPECT_EQ(t.title, "First");
    EXPECT_EQ(t.lyricist, "Y");
    EXPECT_EQ(t.composer, "Z");
    // Runs of current documents are UTF-16: they are searched as CP932.
    t = titlesOf({{10, utf16Run(u"作詞 山田, 作曲 鈴木")}});
    EXPECT_EQ(platform::codePageToUtf8(t.lyricist), "山田");
    EXPECT_EQ(platform::codePageToUtf8(t.composer), "鈴木");
    EXPECT_EQ(platform::codePageToUtf8(t.title), "作詞 山田, 作曲 鈴木");
}

TEST(Titles, ADocumentWithoutPagesIsAnInvalidArgument) {
    CKvDoc doc;
    std::string a, b;
    EXPECT_THROW(doc.GetTittle(a, b), quorbel::InvalidArgument);
}

// ---- line extents ---------------------------------------------------------------------------------------------

struct LineDoc : SelDoc {
    // One staff of six measures, three to a block, so measure 2 is the last one of the first
    // block.
    LineDoc() : SelDoc(1, 6, 2, 3) {}
    CKvBlock& block() { return *placeOf(meas(0, 0)).block; }
    // A hairpin keeps its length in the unsigned m_wValue, the other lines in m_nX2. The cast
    // keeps the bits, so -3000 is stored as 62536.
    CKvMsg* line(short m, std::uint8_t kind, short length) {
        CKvMsg* l = add(meas(0, m), kind, 0, -60);
        if (kind == MsgKind::Hairpin) l->m_wValue = static_cast<std::uint16_t>(length);
        else l->m_nX2 = length;
        return l;
    }
    // j may equal the number of measures: x(3) is the right edge of the third measure.
    int x(int j) { return block().m_arrMeasX[static_cast<std::size_t>(j)]; }
    int start(short m, CKvMsg& l) { return x(m) + meas(0, m).MeasXToAbsX(l.m_nX, l.m_nKind); }
};

TEST(LineExtents, TheEndMeasureAndTheEndPositionInIt) {
    LineDoc d;
    // Since the block starts at measure 0, a measure's index in the block and in the staff are the
    // same number in the checks below.
    ASSERT_EQ(d.block().m_nFirstMeas, 0);
    ASSERT_EQ(d.block().m_nMeasNum, 3);
    // An unlikely start value, so an end position that was never written would show.
    short end = -9;
    // Ending inside its own measure.
    CKvMsg* own = d.line(0, MsgKind::OctaveLine, 10);
    EXPECT_EQ(d.doc.GetMeasActedBy8va(own, end), 0);
    // The expected end goes the same way back: the line's start in the block plus 10, less the
    // measure's left edge, converted to measure units.
    EXPECT_EQ(end, d.meas(0, 0).AbsXToMeasX(static_cast<short>(d.start(0, *own) + 10 - d.x(0)), 0));
    // Ending in the next measure.
    const short reach = static_cast<short>(d.x(2) - d.start(1, *d.line(1, MsgKind::PedalLine, 0)) + 5);
    CKvMsg* next = d.line(1, MsgKind::TrillLine, reach);
    EXPECT_EQ(d.doc.GetMeasActedBy8va(next, end), 2);
    EXPECT_EQ(end, d.meas(0, 2).AbsXToMeasX(5, 0));
    // From the second-to-last measure past the block's right edge: the last measure, its end.
    end = 0;
    EXPECT_EQ(d.doc.GetMeasActedBy8va(d.line(1, MsgKind::OctaveLine, 3000), end), 2);
    EXPECT_EQ(end, 255);
    // A hairpin's signed length: the extent member reads it whole, the crescendo member with its sign.
    CKvMsg* back = d.line(1, MsgKind::Hairpin, -3000);
    EXPECT_EQ(d.doc.GetMeasActedBy8va(back, end), 2);
    EXPECT_EQ(d.doc.GetMeasActedByCrescendo(back, end), -1);
    EXPECT_EQ(d.doc.GetMeasActedByCrescendo(d.line(1, MsgKind::Hairpin, 3000), end), 2);
    // Other kinds, and a line of a measure that no block shows.
    EXPECT_EQ(d.doc.GetMeasActedBy8va(d.line(0, MsgKind::Line, 10), end), -1);
    EXPECT_EQ(d.doc.GetMeasActedByCrescendo(d.line(0, MsgKind::OctaveLine, 10), end), -1);
    CKvMsg loose;
    loose.m_nKind = MsgKind::OctaveLine;
    EXPECT_EQ(d.doc.GetMeasActedBy8va(&loose, end), -1);
    EXPECT_EQ(d.doc.GetMeasActedBy8va(nullptr, end), -1);
}

// A measure left without room past its header keeps no width: the query neither stores one nor scales
// the end's position by it.
TEST(LineExtents, AMeasureNeverLaidOutKeepsNoWidth) {
    LineDoc d;
    CKvMeas& last = d.meas(0, 2);
    // The header takes the whole measure from x(2) to x(3), which leaves no room for notes. Once
    // the block is updated, the real width must be 0, and the rest of the test depends on that.
    last.m_nHeaderWidth = static_cast<std::int16_t>(d.x(3) - d.x(2));
    d.block().UpdateMeasXY(1, 0, 1);
    ASSERT_EQ(last.GetRealWidth(), 0);
    const short reach = static_cast<short>(d.x(2) - d.start(1, *d.line(1, MsgKind::PedalLine, 0)) + 5);
    short end = -9;
    EXPECT_EQ(d.doc.GetMeasActedBy8va(d.line(1, MsgKind::TrillLine, reach), end), 2);
    // Without a width to scale by, the end is the plain distance past the header and goes
    // negative: with a header of 100 it would be -95.
    EXPECT_EQ(end, 5 - last.m_nHeaderWidth);
    EXPECT_EQ(last.GetRealWidth(), 0);
    // A measure that no block laid out reads unscaled too.
    CKvMeas loose;
    EXPECT_EQ(loose.AbsXToMeasX(100, MsgKind::Line), 100);
    EXPECT_EQ(loose.MeasXToAbsX(100, MsgKind::Line), 100);
    EXPECT_EQ(loose.GetRealWidth(), 0);
}

// ---- drum tables ----------------------------------------------------------------------------------------------

std::string storedName(CKvStaff& staff) {
    // A drum staff's head holds the table index in bytes 0 and 1, low byte first, then the name.
    // The search for the name's end is bounded by the head's size, so an unterminated name is cut
    // there. The head must have at least two bytes.
    const auto head = staff.head();
    return std::string(reinterpret_cast<const char*>(head.data()) + 2, ::strnlen(reinterpret_cast<const char*>(head.data()) + 2, head.size() - 2));
}
int storedIndex(CKvStaff& staff) { return staff.head()[0] | (staff.head()[1] << 8); }

TEST(DrumTables, ChangeDrumTableWritesIndexAndNameOfEveryDrumStaff) {
    SelDoc d(2, 2);
    DrumTableArray tables;
    for (const char* name : {"Standard", "Jazz kit"}) {
        tables.push_back(std::make_unique<_DRUMTABLEITEM>());
        std::strcpy(tables.back()->tableName, name);
    }
    quorbel::engineContext().drumTables = &tables;
    CKvStaff& drums = *d.system().GetStaff(0);
    CKvStaff& piano = *d.system().GetStaff(1);
    drums.m_byStaffType = 2;
    // Three bytes are shorter than a full drum head. The first change must grow the drum staff's
    // head to kDrumStaffHeadBytes, while the piano staff, which has the same bytes but another
    // type, keeps its three.
    const std::uint8_t shortHead[] = {0, 0, 'S'};
    drums.SetHead(3, shortHead);
    piano.SetHead(3, shortHead);

    d.doc.ChangeDrumTable(1, 1);
    EXPECT_EQ(drums.headSize(), static_cast<short>(kDrumStaffHeadBytes));
    EXPECT_EQ(storedIndex(drums), 1);
    EXPECT_EQ(storedName(drums), "Jazz kit");
    EXPECT_EQ(piano.headSize(), 3);
    // The second argument selects what is written. With 1, index and name both changed; with 2 the
    // index goes from 1 to 0 and the name stays; with 4 the index stays 0 and the name becomes
    // that of table 0.
    d.doc.ChangeDrumTable(0, 2);
    EXPECT_EQ(storedIndex(drums), 0);
    EXPECT_EQ(storedName(drums), "Jazz kit");
    d.doc.ChangeDrumTable(1, 4);
    EXPECT_EQ(storedIndex(drums), 0);
    EXPECT_EQ(storedName(drums), "Standard");
    // Two tables allow the indices 0 and 1, so 2 must throw, and the stored name must be untouched
    // afterwards.
    EXPECT_THROW(d.doc.ChangeDrumTable(2, 3), quorbel::InvalidArgument);
    EXPECT_EQ(storedName(drums), "Standard");
    d.doc.m_bChanged = 0;
    // With no drum staff left, nothing is rewritten and the index stays 0, yet the document is
    // still marked as changed.
    drums.m_byStaffType = 1;
    d.doc.ChangeDrumTable(1, 1);
    EXPECT_EQ(storedIndex(drums), 0);
    EXPECT_EQ(d.doc.m_bChanged, 1);
    // With the array empty, even index 0 is out of range.
    tables.clear();
    EXPECT_THROW(d.doc.ChangeDrumTable(0, 4), quorbel::InvalidArgument);
}

}  // namespace

namespace {

// Recording on: the drum staff's head comes back with one undo.
TEST(DrumTables, ChangeDrumTableIsUndone) {
    SelDoc d(2, 2);
    // Recording must be on before the change, or there would be nothing to undo.
    d.doc.m_bUndoOn = 1;
    DrumTableArray tables;
    for (const char* name : {"Standard", "Jazz kit"}) {
        tables.push_back(std::make_unique<_DRUMTABLEITEM>());
        std::strcpy(tables.back()->tableName, name);
    }
    quorbel::engineContext().drumTables = &tables;
    d.system().GetStaff(0)->m_byStaffType = 2;
    const std::uint8_t head[] = {0, 0, 'S', 't', 'a', 'n', 'd', 'a', 'r', 'd', 0};
    d.system().GetStaff(0)->SetHead(sizeof head, head);
    // The head is set up before this call and the change follows it, so the single undo below
    // takes back the table change and not the setup.
    d.doc.ResetBackup();
    d.doc.ChangeDrumTable(1, 1);
    d.doc.ResetBackup();
    EXPECT_EQ(storedName(*d.system().GetStaff(0)), "Jazz kit");
    ASSERT_TRUE(d.doc.IsMultiEnableUndo());
    d.doc.MultiUndoStart();
    EXPECT_EQ(storedName(*d.system().GetStaff(0)), "Standard");
    // The size is checked as well as the name, because the change also resized the head; undo has
    // to bring back the original 11 bytes.
    EXPECT_EQ(d.system().GetStaff(0)->headSize(), static_cast<short>(sizeof head));
    d.doc.MultiRedoStart();
    EXPECT_EQ(storedName(*d.system().GetStaff(0)), "Jazz kit");
}

}  // namespace
