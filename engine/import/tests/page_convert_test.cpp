/*
 * Runs the two conversion passes on page data built in memory and checks the document that
 * results, from measures, bars and keys to notes, lyrics and beams. A test describes its rows with
 * staffAt, which fixes the symbols' x positions through place, and hands them to convertStaves or
 * convert. Those write the envelope bytes, run FirstConvertPendrixToKvc and, if wanted and if that
 * returned 1, SecondConvertPendrixToKvc on the same document and page. The outcome is a Converted,
 * which must outlive the references and message pointers taken from it. The last tests put whole
 * pages through saving, loading, truncation and repeated conversion.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/editing/score_file_layout.h"
#include "engine/import/page_convert.h"
#include "engine/import/page_data.h"
#include "engine/import/tests/page_data_builder.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/text_records.h"
#include "platform/core/byte_stream.h"

// A namespace of its own, so that the builder names taken in below stay apart from those of other test sources.
namespace page_convert_test {
namespace {

using namespace pagetest;

constexpr std::int16_t kWidth = 500;   // printable width of the envelope
constexpr std::int16_t kHeight = 700;
constexpr std::int16_t kLeftX = 2;     // the builder's default staff left x
constexpr std::int16_t kLim = kWidth - 2;  // width less the default right indent
constexpr int kLineSpace = 20;         // the document's staff-line spacing in these tests

// These values come back in the expected results: a line spacing of 20 gives a half space of 10
// for head heights, a staff height of 80 and a height of 70 for three and a half spaces. The
// margins differ from each other, so a page rectangle with x and y exchanged would not match.
std::unique_ptr<CKvDoc> newDoc() {
    auto doc = std::make_unique<CKvDoc>();
    doc->m_nLineSpace = kLineSpace;
    doc->m_nStaffHeight = 4 * kLineSpace;
    doc->m_nStaffHeight78 = 7 * kLineSpace / 2;
    doc->m_pFileInfo->leftMargin_ = 30;
    doc->m_pFileInfo->topMargin_ = 40;
    return doc;
}

// Sets each symbol's extra spacing so that symbol i lands at xs[i] (relative to the staff's left x).
void place(StaffDesc& staff, const std::vector<int>& xs) {
    // A failed ASSERT leaves only this function, which must return void for it. The calling
    // staffAt goes on and returns the staff with whatever spacing it has by then.
    ASSERT_EQ(staff.symbols.size(), xs.size());
    // With all extras at zero the staff is written and loaded once, which shows the x that the
    // loader itself gives each symbol. The wanted positions are then reached as differences from
    // these, so no width rule of the loader is repeated here.
    for (auto& s : staff.symbols) s.extra = 0;
    PageDesc one;
    one.staves = {staff};
    const std::vector<std::uint8_t> bytes = writePageData(one);
    CUPage page;
    page.SetNewInfos(PageBytes(bytes), CUPage::kRevision);
    const CUStaff& loaded = *page.m_pStaffList->GetStaff(0);
    ASSERT_EQ(loaded.m_pChords->GetCount(), static_cast<std::int16_t>(xs.size()));
    // Extra spacing also moves the symbols that follow, so shift holds the sum given out so far.
    // If the loader puts three symbols at 10, 30 and 50 and 10, 45 and 60 are wanted, the extras
    // are 0, 15 and 60 - 50 - 15 = -5.
    int shift = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const int x0 = loaded.m_pChords->GetChord(static_cast<std::int16_t>(i))->m_nX - loaded.m_nLeftX;
        const int e = xs[i] - x0 - shift;
        // The field is 16.16 fixed point, so whole units are multiplied by 65536. The product also
        // serves a negative e, when a symbol has to move left.
        staff.symbols[i].extra = e * 65536;
        shift += e;
    }
}

// xs needs one entry per symbol, counted from the staff's left x. Each extra depends on the
// symbols before it, so symbols added or exchanged after this call would throw the later ones off
// their positions.
StaffDesc staffAt(std::vector<SymbolDesc> symbols, const std::vector<int>& xs, std::int16_t zoneTop = 0) {
    StaffDesc staff;
    staff.zoneTop = zoneTop;
    staff.symbols = std::move(symbols);
    place(staff, xs);
    return staff;
}

// Owns the input and output of one conversion. The results start at -1 and stay there for a pass
// that was not run, which keeps that apart from a pass that returned 0.
struct Converted {
    std::unique_ptr<CKvDoc> doc = newDoc();
    std::unique_ptr<CUPage> page = std::make_unique<CUPage>();
    std::vector<std::uint8_t> buffer;
    int first = -1;
    int second = -1;

    // The rows of a page follow one another in a single staff, so meas counts measures through all
    // rows, while block picks one row with its first measure and its edges.
    CKvStaff& staff() const { return *doc->mainSystem()->GetStaff(0); }
    CKvMeas& meas(long i) const { return *staff().GetMeas(i); }
    CKvBlock& block(short i) const { return *doc->GetPage(0)->GetBlock(i); }
};

Converted convert(const PageDesc& desc, bool secondPass = true) {
    Converted c;
    c.buffer = writeEnvelope(desc, kWidth, kHeight);
    c.first = FirstConvertPendrixToKvc(*c.doc, nullptr, c.buffer.data(), c.buffer.size(), c.page.get());
    // The second pass works on the page that the first one filled, so it is skipped after a
    // failure. The result then stays -1, and a test expecting 1 fails.
    if (secondPass && c.first == 1) c.second = SecondConvertPendrixToKvc(*c.doc, nullptr, c.page.get());
    return c;
}

Converted convertStaves(std::vector<StaffDesc> staves, bool secondPass = true) {
    PageDesc desc;
    desc.staves = std::move(staves);
    return convert(desc, secondPass);
}

// Looks at direct children only. Lyrics and slide marks hang on a note, so they are asked for on
// the note and would not be found from its measure.
std::vector<CKvMsg*> childrenOfKind(CKvObject& parent, std::uint8_t kind) {
    std::vector<CKvMsg*> out;
    for (short i = 0; i < parent.GetMsgNum(); ++i)
        if (CKvMsg* m = parent.GetMsg(i); m && m->m_nKind == kind) out.push_back(m);
    return out;
}

// Notes and rests of a measure, inside chords and beam groups too.
void collectNotes(CKvObject& parent, std::vector<CKvMsg*>& out) {
    // Only chords and beams are entered, so a note's own children are not searched. The result
    // follows the order of the message tree.
    for (short i = 0; i < parent.GetMsgNum(); ++i) {
        CKvMsg* m = parent.GetMsg(i);
        if (!m) continue;
        if (m->m_nKind == MsgKind::Note || m->m_nKind == MsgKind::Rest) out.push_back(m);
        else if (m->m_nKind == MsgKind::Chord || m->m_nKind == MsgKind::Beam) collectNotes(*m, out);
    }
}
std::vector<CKvMsg*> notesOf(CKvMeas& meas) {
    std::vector<CKvMsg*> out;
    collectNotes(meas, out);
    return out;
}

// Joins two head bytes, low byte first, and the cast restores negative values. Nothing checks the
// range: i must stay below half the head size, so eight words need 16 bytes.
std::int16_t headWord(const CKvMeas& meas, std::size_t i) {
    const auto h = meas.head();
    return static_cast<std::int16_t>(h[2 * i] | (h[2 * i + 1] << 8));
}

// ---- First pass ----

TEST(PageConvertFirst, RefusesBrokenEnvelopes) {
    // One byte cannot even hold the 16-bit offset that opens an envelope. A refusal returns 0 and
    // must leave the document without a system or a page.
    auto doc = newDoc();
    CUPage page;
    unsigned char one[1] = {0};
    EXPECT_EQ(FirstConvertPendrixToKvc(*doc, nullptr, one, 1, &page), 0);
    EXPECT_EQ(FirstConvertPendrixToKvc(*doc, nullptr, nullptr, 0, &page), 0);
    EXPECT_TRUE(doc->m_arrSystem.empty());
    EXPECT_EQ(doc->GetPageNum(), 0);
}

TEST(PageConvertFirst, StaffWithoutBarLinesIsOneMeasureToTheWidth) {
    // With no bar line the only closing edge is the printable width, 500 - 2 = 498 when counted
    // from the staff's left x. The right indent does not shorten it, and the measure gets no right
    // bar.
    const Converted c = convertStaves({staffAt({clef(33), note({{.step = -4}})}, {10, 40})});
    ASSERT_EQ(c.first, 1);
    EXPECT_EQ(c.second, 1);
    EXPECT_EQ(c.staff().GetMeasNum(), 1);
    ASSERT_EQ(c.block(0).m_nMeasNum, 1);
    EXPECT_EQ(c.block(0).m_arrMeasX[1], kWidth - kLeftX);
    EXPECT_EQ(c.meas(0).m_byRightBar, 0);
    EXPECT_EQ(c.doc->m_pFileInfo->usableWidth_, kWidth);
    EXPECT_EQ(c.doc->m_pFileInfo->usableHeight_, kHeight);
    // The rectangle is the envelope's size moved by the document's margins: left 30 and top 40
    // give right 530 and bottom 740.
    const CRect& rc = c.doc->GetPage(0)->m_rcPage;
    EXPECT_EQ(rc, CRect(30, 40, 30 + kWidth, 40 + kHeight));
    // The pass leaves the document standing on its first measure, which m_wCaretMeasNo counts from
    // 1.
    EXPECT_EQ(c.doc->m_pCurMeas, &c.meas(0));
    EXPECT_EQ(c.doc->m_wCaretMeasNo, 1);
}

TEST(PageConvertFirst, ClosingEdgeAndBarLinesPastTheEnd) {
    struct Case {
        const char* name;
        int lastBarX;  // absolute x of the row's last bar line
        long measures;
        std::uint8_t lastRightBar;
    };
    // The limit kLim is 498. Bar lines at 494 and 502 still close the row. At 492 the space behind
    // the bar line becomes a third measure without a right bar, and 504 is dropped, so the second
    // measure ends without one. The threshold therefore lies between 4 and 6 units on either side.
    const Case cases[] = {
        {"4 before the end: no closing edge", kLim - 4, 2, 1},
        {"6 before the end: a closing measure", kLim - 6, 3, 0},
        {"4 past the end: still the last edge", kLim + 4, 2, 1},
        {"6 past the end: ignored", kLim + 6, 2, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // Positions for staffAt count from the staff's left x, so the absolute bar position is
        // lowered by kLeftX: 494 goes in as 492.
        const Converted c =
            convertStaves({staffAt({note({{.step = -4}}), bar(), note({{.step = -4}}), bar()},
                                   {20, 100, 150, t.lastBarX - kLeftX})});
        ASSERT_EQ(c.first, 1);
        EXPECT_EQ(c.staff().GetMeasNum(), t.measures);
        EXPECT_EQ(c.meas(c.staff().GetMeasNum() - 1).m_byRightBar, t.lastRightBar);
        EXPECT_EQ(c.block(0).m_arrMeasX[1], 100);
    }
}

TEST(PageConvertFirst, BarGlyphsGiveBarTypes) {
    struct Case {
        std::uint8_t glyph;
        std::uint8_t right;
        std::uint8_t nextLeft;  // the next measure's left bar; 16 untouched
    };
    // Glyphs 114 and 116 act on two measures: they set the right bar of the one before and left
    // bar 2 on the one after. Glyph 107 gives right bar 0 but still divides the row, since every
    // case expects two measures.
    const Case cases[] = {{108, 1, 16}, {109, 1, 16}, {110, 4, 16}, {111, 4, 16}, {112, 4, 16}, {113, 3, 16},
                          {114, 1, 2},  {115, 2, 16}, {116, 2, 2},  {117, 6, 16}, {107, 0, 16}};
    for (const Case& t : cases) {
        SCOPED_TRACE(static_cast<int>(t.glyph));
        const Converted c = convertStaves(
            {staffAt({note({{.step = -4}}), bar(t.glyph), note({{.step = -4}})}, {20, 100, 150})}, false);
        ASSERT_EQ(c.staff().GetMeasNum(), 2);
        EXPECT_EQ(c.meas(0).m_byRightBar, t.right);
        EXPECT_EQ(c.meas(1).m_byLeftBar, t.nextLeft);
        EXPECT_EQ(c.meas(1).m_byRightBar, 0);
    }
}

TEST(PageConvertFirst, LeadingEmptyMeasureBeforeARepeat) {
    struct Case {
        const char* name;
        std::uint8_t glyph;
        int noteX;  // -1: no note in the row
        long measures;
    };
    // Bar lines at 60 and 300 give three measures. If the first is a repeat and no note lies at or
    // before x 60, the empty first measure is removed and two remain; the clef and key in it do
    // not keep it. A note exactly at 60 does, and so does a plain bar line.
    const Case cases[] = {
        {"repeat 114, no note before it", 114, 150, 2},
        {"repeat 116, no note at all", 116, -1, 2},
        {"note at the bar line", 114, 60, 3},
        {"note before the bar line", 116, 40, 3},
        {"plain bar line", 108, 150, 3},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        std::vector<SymbolDesc> symbols = {clef(33), key(74, 2), bar(t.glyph), bar()};
        std::vector<int> xs = {10, 30, 60, 300};
        if (t.noteX >= 0) {
            // A note at 40 or 60 goes in behind the clef and key, at index 2, and a later one
            // behind the first bar line, at index 3. Both vectors use the same index, or place
            // would pair symbols with the wrong positions.
            const std::size_t at = t.noteX <= 60 ? 2 : 3;
            symbols.insert(symbols.begin() + static_cast<std::ptrdiff_t>(at), note({{.step = -4}}));
            xs.insert(xs.begin() + static_cast<std::ptrdiff_t>(at), t.noteX);
        }
        const Converted c = convertStaves({staffAt(symbols, xs)}, false);
        ASSERT_EQ(c.first, 1);
        EXPECT_EQ(c.staff().GetMeasNum(), t.measures);
        EXPECT_EQ(c.block(0).m_nMeasNum, t.measures);
        // The edge at 60 has gone with the removed measure, so the next edge is 300. The repeat
        // survives as the left bar of what is now measure 0.
        if (t.measures == 2) {
            EXPECT_EQ(c.meas(0).m_byLeftBar, 2);
            EXPECT_EQ(c.block(0).m_arrMeasX[1], 300);
        }
    }
}

TEST(PageConvertFirst, LaterBlocksFollowARemovedMeasure) {
    const StaffDesc row1 = staffAt({clef(33), bar(114), note({{.step = -4}}), bar()}, {10, 60, 100, 300});
    const StaffDesc row2 = staffAt({note({{.step = -4}}), bar()}, {40, 200}, 100);
    const Converted c = convertStaves({row1, row2}, false);
    ASSERT_EQ(c.staff().GetMeasNum(), 4);  // 3 + 2, the first one removed
    EXPECT_EQ(c.block(0).m_nMeasNum, 2);
    // Row 2 began at index 3 before the removal and has to move to 2 with it. Otherwise its two
    // measures would be 3 and 4, and 4 lies past the end of a staff with four.
    EXPECT_EQ(c.block(1).m_nFirstMeas, 2);
    EXPECT_EQ(c.block(1).m_nMeasNum, 2);
    EXPECT_EQ(c.block(1).m_arrMeasX[1], 200);
}

TEST(PageConvertFirst, TimeSignaturesFromTheirMeasureOn) {
    // A last bar line at 496 is 498 in absolute terms, right at the limit, so it closes its row
    // without a further measure. The rows hold 2 and 4 measures, and the 3/4 at x 250 lies between
    // the bar lines at 200 and 300, which is index 4 over both rows.
    const StaffDesc row1 = staffAt({note({{.step = -4}}), bar(), note({{.step = -4}}), bar()}, {20, 100, 150, 496});
    // Row 2, measure 3 holds glyph 150 (3/4); measure 4 a numerator outside 1..255 (the last meter holds).
    const StaffDesc row2 = staffAt({note({{.step = -4}}), bar(), note({{.step = -4}}), bar(), meter(3, 4, 150), bar(),
                                    meter(300, 4), bar()},
                                   {20, 100, 150, 200, 250, 300, 350, 496}, 100);
    const Converted c = convertStaves({row1, row2}, false);
    ASSERT_EQ(c.staff().GetMeasNum(), 6);
    for (long i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // Indices 0 to 3 keep the initial 4/4. Index 5 contains the refused 300/4 and so carries
        // on with the 3/4 of index 4.
        const bool threeFour = i >= 4;
        EXPECT_EQ(c.meas(i).m_nBeats, threeFour ? 3 : 4);
        EXPECT_EQ(c.meas(i).m_nBeatUnit, 4);
    }
}

TEST(PageConvertFirst, MeterGlyphsAndNumbers) {
    struct Case {
        SymbolDesc meter;
        int beats, unit, display;
    };
    // With terms of 0 the glyph alone decides. Glyphs 147 and 151 both mean 4/4 and differ only in
    // the display value, 1 against 0. The pair 255/1 tests both ends of the accepted range.
    const Case cases[] = {{meter(0, 0, 147), 4, 4, 1}, {meter(0, 0, 148), 2, 2, 2}, {meter(0, 0, 149), 2, 4, 0},
                          {meter(0, 0, 151), 4, 4, 0}, {meter(0, 0, 152), 6, 8, 0}, {meter(5, 8), 5, 8, 0},
                          {meter(255, 1), 255, 1, 0}};
    for (const Case& t : cases) {
        // The trace packs beats and unit into one number, 608 for 6/8. Both 4/4 cases show as 404.
        SCOPED_TRACE(t.beats * 100 + t.unit);
        const Converted c = convertStaves({staffAt({t.meter, note({{.step = -4}})}, {20, 60})}, false);
        EXPECT_EQ(c.meas(0).m_nBeats, t.beats);
        EXPECT_EQ(c.meas(0).m_nBeatUnit, t.unit);
        EXPECT_EQ(c.meas(0).m_byTimeDisplay, t.display);
    }
    // An unknown glyph or a term outside 1..255 before any known meter changes nothing.
    for (const SymbolDesc& m : {meter(0, 0, 153), meter(0, 4), meter(4, 256), meter(-4, 4)}) {
        const Converted c = convertStaves({staffAt({m, note({{.step = -4}})}, {20, 60})}, false);
        EXPECT_EQ(c.meas(0).m_nBeats, 4);
        EXPECT_EQ(c.meas(0).m_byTimeDisplay, 0);
    }
}

TEST(PageConvertFirst, KeySignatures) {
    struct Case {
        const char* name;
        std::vector<SymbolDesc> keys;  // placed in measure 2 at x 120, 130
        std::uint8_t type, count;
    };
    // The stored count is cleaned and limited: 0x8003 loses its top bit and gives 3, and 12 is cut
    // to 7. Of the keys at 120 and 130 the one at 120 wins with both its type and its count.
    const Case cases[] = {
        {"flats, count 3", {key(75, 3)}, 2, 3},
        {"sharps, count 5", {key(74, 5)}, 1, 5},
        {"the narrow-glyph bit is not a count", {key(75, static_cast<std::int16_t>(0x8003))}, 2, 3},
        {"at most 7 accidentals", {key(74, 12)}, 1, 7},
        {"two keys: the first by x", {key(74, 2), key(75, 4)}, 1, 2},
        {"unknown glyph", {key(76, 2)}, 0, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        std::vector<SymbolDesc> symbols = {note({{.step = -4}}), bar()};
        std::vector<int> xs = {20, 100};
        for (std::size_t i = 0; i < t.keys.size(); ++i) {
            symbols.push_back(t.keys[i]);
            xs.push_back(120 + 10 * static_cast<int>(i));
        }
        symbols.insert(symbols.end(), {note({{.step = -4}}), bar(), note({{.step = -4}})});
        xs.insert(xs.end(), {200, 300, 350});
        const Converted c = convertStaves({staffAt(symbols, xs)}, false);
        ASSERT_EQ(c.staff().GetMeasNum(), 3);
        // The keys lie behind the bar line at 100, so measure 0 must stay without one. Measure 2
        // has no key of its own and takes over that of measure 1.
        EXPECT_EQ(c.meas(0).m_byKeyType, 0);
        for (long i = 1; i < 3; ++i) {
            EXPECT_EQ(c.meas(i).m_byKeyType, t.type);
            EXPECT_EQ(c.meas(i).m_byKeyCount, t.count);
        }
    }
}

TEST(PageConvertFirst, BlocksAndLyricLineCentres) {
    StaffDesc row = staffAt({note({{.step = -4}}), bar()}, {20, 100}, 40);
    row.lyricLines = 1;  // centres use all eight heights whatever the count
    row.heights = {12, 14, 10, 0, 0, 0, 0, 0, 8};
    // This is 10 in 16.16 fixed point and returns as the block's left edge. The symbol positions
    // stay valid because they count from the left x.
    row.leftX = 10 << 16;
    const Converted c = convertStaves({row}, false);
    const CKvBlock& b = c.block(0);
    EXPECT_EQ(b.m_rcBlock.left, 10);
    EXPECT_EQ(b.m_rcBlock.top, 40 + 20);
    ASSERT_EQ(b.m_arrChordPos.size(), 1u);
    EXPECT_EQ(b.m_arrChordPos[0]->nDistance, kLineSpace);
    const CKvMeas& m = c.meas(0);
    ASSERT_EQ(m.headSize(), 16);
    // The centres run downwards from 20, each being the heights before it plus half its own: 20 +
    // 6 = 26, 32 + 7 = 39, 46 + 5 = 51, then 56 for the lines of height 0. The ninth height, 8,
    // enters none of them.
    const std::int16_t expected[8] = {20 + 6, 32 + 7, 46 + 5, 56, 56, 56, 56, 56};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(headWord(m, i), expected[i]) << i;
}

// ---- Second pass ----

TEST(PageConvertSecond, FirstMeasureClefReachesEveryMeasure) {
    const Converted c = convertStaves({staffAt({clef(35), note({{.step = -4}}), bar(), note({{.step = -4}}), bar(),
                                                note({{.step = -4}}), bar(), note({{.step = -4}})},
                                               {10, 30, 100, 130, 200, 230, 300, 330})});
    ASSERT_EQ(c.staff().GetMeasNum(), 4);
    // Only measure 0 contains a clef. The others must report the clef in force, so code 2 of glyph
    // 35 has to be handed on across all three bar lines.
    for (long i = 0; i < 4; ++i) EXPECT_EQ(c.meas(i).GetLastClefType(), 2) << i;
}

TEST(PageConvertSecond, ClefCodes) {
    struct Case {
        std::int16_t glyph, line;
        std::uint8_t code;
    };
    // Glyph 34 needs its line to decide: 0 gives code 3 and -2 gives 4. Of 0x0123 only the low
    // byte 0x23 counts, which is 35, so it gives the same code 2 as a plain 35.
    const Case cases[] = {{33, 0, 1}, {34, 0, 3}, {34, -2, 4}, {0x0123, 0, 2}, {36, 0, 5},
                          {38, 0, 6}, {39, 0, 7}, {40, 0, 8}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.glyph * 10 + t.line);
        const Converted c = convertStaves({staffAt({clef(t.glyph, t.line), note({{.step = -4}})}, {5, 60})});
        EXPECT_EQ(c.meas(0).GetLastClefType(), t.code);
    }
    // Glyph 37 takes the previous clef's code; with none before it, nothing changes.
    const Converted after = convertStaves({staffAt({clef(36), note({{.step = -4}}), bar(), clef(37), note({{.step = -4}})},
                                                   {5, 60, 100, 110, 150})});
    EXPECT_EQ(after.meas(1).GetLastClefType(), 5);
    const Converted alone = convertStaves({staffAt({clef(37), note({{.step = -4}})}, {5, 60})});
    // Code 1 is also what glyph 33 gives, so a measure in which no clef was converted reads the
    // same as one with that clef.
    EXPECT_EQ(alone.meas(0).GetLastClefType(), 1);
}

TEST(PageConvertSecond, NotesOnABoundaryAreInNeitherMeasure) {
    // The second note and the bar line share x 100. A measure takes only notes strictly between
    // its edges, so this one is dropped, and two of the three notes are converted.
    const Converted c = convertStaves(
        {staffAt({note({{.step = -4}}), note({{.step = -2}}), bar(), note({{.step = -4}})}, {40, 100, 100, 150})});
    ASSERT_EQ(c.staff().GetMeasNum(), 2);
    EXPECT_EQ(notesOf(c.meas(0)).size(), 1u);
    EXPECT_EQ(notesOf(c.meas(1)).size(), 1u);
}

TEST(PageConvertSecond, ChordWithSlideAndLyrics) {
    // The slide mark and the lyrics belong to the whole symbol but are hung on one note, that of
    // the first head. Its step of -4 gives m_nY = (-8 + 4) * 10 = -40, by which the loop below
    // finds it without relying on the order of the notes.
    SymbolDesc chord = note({{.step = -4, .accidental = 0x05}, {.step = -2, .dots = 1}, {.step = 0, .shape = 11}},
                            {.stemUp = 1, .value = 3});
    chord.slide = 3;
    chord.lyrics[0] = LyricDesc{.x = -3, .text = "la", .size = 16, .style = 1, .colour = {0x11, 0x22, 0x33, 0, 0, 0}};
    chord.lyrics[2] = LyricDesc{.x = 4, .text = "\x82\xa0", .size = 12};
    chord.lyrics[8] = LyricDesc{.text = "nine"};  // slot 8 is never converted
    const Converted c = convertStaves({staffAt({chord}, {60})});
    const std::vector<CKvMsg*> notes = notesOf(c.meas(0));
    ASSERT_EQ(notes.size(), 3u);
    CKvMsg* first = nullptr;
    for (CKvMsg* n : notes)
        if (n->m_nY == (-8 + 4) * (kLineSpace / 2)) first = n;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_byAccidental, 3);
    EXPECT_EQ(first->m_wType, 3);
    EXPECT_EQ(first->m_nVoice, 1);

    const std::vector<CKvMsg*> slides = childrenOfKind(*first, MsgKind::Slide2);
    EXPECT_EQ(slides.size(), 1u);
    const std::vector<CKvMsg*> lyrics = childrenOfKind(*first, MsgKind::Text);
    ASSERT_EQ(lyrics.size(), 2u);
    const CKvMsg& la = *lyrics[0];
    // For a lyric m_nY is the slot number and not a height: 0 here and 2 for the other one, with
    // the empty slot 1 left out. m_nX is the offset given in the slot.
    EXPECT_EQ(la.m_nY, 0);
    EXPECT_EQ(la.m_nX, -3);
    EXPECT_EQ(la.m_clrColor, 0x331122u);  // slot bytes 35, 34, 36 from the lowest
    const auto record = quorbel::readLyricRecord(la.head());
    ASSERT_TRUE(record);
    // Sizes become three quarters of the slot's: 16 gives 12, and 12 gives 9 further down. The
    // slot's colour goes to the message, while the record's own colour stays 0.
    EXPECT_EQ(record->size, 12);
    EXPECT_EQ(record->style, 1);
    EXPECT_EQ(record->font, 0);
    EXPECT_EQ(record->colour, 0u);
    EXPECT_EQ(record->text, u"la");
    // The record has 16 fixed bytes and two for each UTF-16 unit of its text. The other lyric
    // shows the decoding: bytes 82 A0 are Shift JIS for U+3042.
    EXPECT_EQ(la.headSize(), 16 + 2 * 2);
    const auto kana = quorbel::readLyricRecord(lyrics[1]->head());
    ASSERT_TRUE(kana);
    EXPECT_EQ(lyrics[1]->m_nY, 2);
    EXPECT_EQ(kana->text, u"\u3042");
    EXPECT_EQ(kana->size, 9);
    for (CKvMsg* n : notes)
        if (n != first) {
            EXPECT_TRUE(childrenOfKind(*n, MsgKind::Text).empty());
            EXPECT_TRUE(childrenOfKind(*n, MsgKind::Slide2).empty());
        }
}

TEST(PageConvertSecond, LyricLineRaisedOncePerMeasure) {
    SymbolDesc a = note({{.step = -4}});
    a.lyrics[0] = LyricDesc{.text = "a", .size = 16};
    SymbolDesc b = a;
    // A size of 24 would turn into 18 and raise the line by 9 instead of 6. Since a comes first in
    // the measure, the result must be 24, neither 21 from b alone nor 15 from both.
    b.lyrics[0]->size = 24;
    StaffDesc row = staffAt({a, b, bar(), a}, {40, 80, 100, 150});
    row.heights = {20, 0, 0, 0, 0, 0, 0, 0, 0};
    const Converted c = convertStaves({row});
    // centre 20 + 10, raised by 12 / 2 at the first lyric of the measure only.
    EXPECT_EQ(headWord(c.meas(0), 0), 30 - 6);
    EXPECT_EQ(headWord(c.meas(1), 0), 30 - 6);
    EXPECT_EQ(c.meas(0).m_anDrawCache[0], 0);
    EXPECT_EQ(c.meas(0).m_anDrawCache[1], kDrawCacheUnset);
}

TEST(PageConvertSecond, RestsLieLowerByValue) {
    struct Case {
        std::int8_t value;
        int drop;  // in line spacings
    };
    // The head's step puts a rest at -40. Value 5 adds one spacing of 20 and gives -20, and value
    // 8 adds three and gives 20. A larger m_nY lies lower on the staff.
    const Case cases[] = {{3, 0}, {4, 0}, {5, 1}, {6, 1}, {7, 2}, {8, 3}};
    for (const Case& t : cases) {
        SCOPED_TRACE(static_cast<int>(t.value));
        const Converted c =
            convertStaves({staffAt({note({{.step = -4}}, {.value = t.value, .isNote = 0})}, {60})});
        const std::vector<CKvMsg*> notes = notesOf(c.meas(0));
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0]->m_nKind, MsgKind::Rest);
        EXPECT_EQ(notes[0]->m_nY, (-8 + 4) * (kLineSpace / 2) + t.drop * kLineSpace);
    }
}

TEST(PageConvertSecond, NotesThatMakeNothing) {
    // Each of these symbols must yield nothing: one with p at 9, one without a property entry, one
    // without heads, and a beamed one without heads, which must not leave an empty beam behind.
    // The pass still returns 1, and the lyric is dropped along with its note.
    SymbolDesc high = note({{.step = -4}}, {.p = 9});
    high.lyrics[0] = LyricDesc{.text = "x"};
    SymbolDesc noProps = note({{.step = -4}});
    noProps.props.clear();
    SymbolDesc noHeads = note({});
    SymbolDesc beamedNoHeads = note({}, {.beamed = 1, .group = 1});
    const Converted c = convertStaves({staffAt({high, noProps, noHeads, beamedNoHeads}, {40, 60, 80, 100})});
    EXPECT_TRUE(childrenOfKind(c.meas(0), MsgKind::Beam).empty());
    EXPECT_EQ(c.second, 1);
    EXPECT_TRUE(notesOf(c.meas(0)).empty());
    EXPECT_TRUE(childrenOfKind(c.meas(0), MsgKind::Text).empty());

    // Voice 8 (index above 7) adds nothing.
    const Converted v = convertStaves({staffAt({note({{.step = -4}})}, {60})}, false);
    // The second pass was left out, so the measure is empty and the note step can be called
    // directly. It returns 1 whether or not it adds a note, so only the measure's content tells.
    // Index 7 is the highest accepted and is stored as m_nVoice 8. The cast holds because the
    // row's only symbol is a note.
    CUNote* n = static_cast<CUNote*>(v.page->m_pStaffList->GetStaff(0)->m_pChords->GetChord(0));
    EXPECT_EQ(PendrixToKVC_Note(*v.doc, n, &v.meas(0), 8, 60), 1);
    EXPECT_TRUE(notesOf(v.meas(0)).empty());
    EXPECT_EQ(PendrixToKVC_Note(*v.doc, n, &v.meas(0), 7, 60), 1);
    EXPECT_EQ(notesOf(v.meas(0)).size(), 1u);
    EXPECT_EQ(notesOf(v.meas(0))[0]->m_nVoice, 8);
}

TEST(PageConvertSecond, NoteFields) {
    // Accidental bytes do not map in order: 0x13 gives 4 here, 0x04 gives 5 below, and 0x05 gives
    // 3 in the chord test. A grace note gets size 12, three quarters of the plain 16.
    const Converted g = convertStaves({staffAt(
        {note({{.step = -3, .dots = 1, .accidental = 0x13, .shape = 10}}, {.stemUp = 0, .value = 4, .grace = 1})}, {60})});
    const std::vector<CKvMsg*> graces = notesOf(g.meas(0));
    ASSERT_EQ(graces.size(), 1u);
    const CKvMsg& grace = *graces[0];
    EXPECT_EQ(grace.m_nY, (-8 + 3) * (kLineSpace / 2));
    EXPECT_EQ(grace.m_byDots, 1);
    EXPECT_EQ(grace.m_byAccidental, 4);
    EXPECT_EQ(grace.m_wStyle, 2);
    EXPECT_TRUE(grace.m_wFlags & MsgFlag::Grace);
    EXPECT_TRUE(grace.m_wFlags & 4);
    EXPECT_EQ(grace.m_wSize, 12);

    const Converted p = convertStaves({staffAt({note({{.step = -5, .accidental = 0x04, .shape = 15}}, {.stemUp = 1, .value = 2})}, {60})});
    const std::vector<CKvMsg*> plains = notesOf(p.meas(0));
    ASSERT_EQ(plains.size(), 1u);
    const CKvMsg& plain = *plains[0];
    EXPECT_EQ(plain.m_byAccidental, 5);
    EXPECT_EQ(plain.m_wStyle, 1);
    EXPECT_EQ(plain.m_wSize, 16);
    EXPECT_EQ(plain.m_wType, 2);
    // The mask joins both bits, so this passes only if the grace flag and flag 4 are both clear.
    EXPECT_FALSE(plain.m_wFlags & (MsgFlag::Grace | 4));
    EXPECT_LT(plain.m_nStem, 0);  // up

    const Converted d = convertStaves({staffAt({note({{.step = -5}}, {.stemUp = 0, .value = 2})}, {60})});
    ASSERT_EQ(notesOf(d.meas(0)).size(), 1u);
    EXPECT_GT(notesOf(d.meas(0))[0]->m_nStem, 0);  // down
}

TEST(PageConvertSecond, BeamGroups) {
    struct Case {
        const char* name;
        std::int16_t group;
        std::uint8_t stemUp;
        std::size_t beams;
        int sign;  // beam ends: head y + sign x stem length
    };
    // A group need not be numbered from 1, but 0 makes no beam even with the beamed mark set. Stem
    // flags 1 and 2 both count as up.
    const Case cases[] = {
        {"group 2 alone: one beam", 2, 1, 1, -1},
        {"stem flag 2: ends above the heads", 1, 2, 1, -1},
        {"stem flag 0: ends below the heads", 1, 0, 1, +1},
        {"group 0: no beam", 0, 1, 0, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const PropDesc p{.stemUp = t.stemUp, .stemLength = 14, .value = 4, .beamed = 1, .group = t.group};
        const Converted c =
            convertStaves({staffAt({note({{.step = -4}}, p), note({{.step = -2}}, p)}, {40, 160})});
        ASSERT_EQ(c.second, 1);
        const std::vector<CKvMsg*> beams = childrenOfKind(c.meas(0), MsgKind::Beam);
        ASSERT_EQ(beams.size(), t.beams);
        // No beam exists in this case, so beams[0] below must not be reached.
        if (t.beams == 0) continue;
        const int half = kLineSpace / 2;
        // A beam end lies half a space more than the stem length from its head: 10 + 14 = 24. For
        // heads at -40 and -60 that gives -64 and -84 upwards, or -16 and -36 downwards.
        const int d = half + 14;
        EXPECT_EQ(beams[0]->m_nY, (-8 + 4) * half + t.sign * d);
        EXPECT_EQ(beams[0]->m_nY2, (-8 + 2) * half + t.sign * d);
    }
}

// ---- Whole pages ----

// Two rows of clefs, key, meters, beamed notes with lyrics, a chord with a slide mark, a rest and bar
// lines of three kinds (normal heads: shape 15).
PageDesc twoRowPage() {
    const auto n = [](std::int8_t step, PropDesc p) { return note({{.step = step, .shape = 15}}, p); };
    SymbolDesc n1 = n(-4, {.value = 4, .beamed = 1, .group = 1});
    n1.lyrics[0] = LyricDesc{.text = "do", .size = 16};
    SymbolDesc n2 = n(-3, {.value = 4, .beamed = 1, .group = 1});
    n2.lyrics[0] = LyricDesc{.text = "re", .size = 16};
    SymbolDesc chord = note({{.step = -6, .shape = 15}, {.step = -2, .shape = 15}, {.step = 0, .shape = 15}},
                            {.stemUp = 0, .value = 3});
    chord.slide = 1;
    chord.lyrics[0] = LyricDesc{.text = "mi", .size = 16};
    SymbolDesc half = n(-1, {.value = 2});
    half.lyrics[0] = LyricDesc{.text = "fa", .size = 16};
    // Both rows end with a bar line at 496, which serves as the closing edge, so each row has two
    // measures and the page four. Row 2 brings its own clef and meter, which lets a test see the
    // change at measure index 2.
    StaffDesc row1 = staffAt({clef(33), key(74, 1), meter(3, 4), n1, n2, chord, bar(), half,
                              note({{.step = -4}}, {.value = 3, .isNote = 0}), bar(113)},
                             {10, 25, 40, 60, 130, 200, 260, 320, 420, 496}, 30);
    row1.lyricLines = 1;
    row1.heights = {24};
    StaffDesc row2 = staffAt({clef(35), meter(0, 0, 147), n(2, {.value = 1}), bar(), n(0, {.stemUp = 0, .value = 2}),
                              n(-2, {.value = 2}), bar(117)},
                             {10, 30, 120, 240, 300, 400, 496}, 200);
    PageDesc page;
    page.staves = {row1, row2};
    return page;
}

// The engine stream of a document loaded from bytes, saved again (the loaded document is freed first,
// so that its symbol ids are free for the next load).
std::vector<std::uint8_t> reload(const std::vector<std::uint8_t>& bytes) {
    CKvDoc loaded;
    loaded.m_nLoadVersion = quorbel::kScoreFileVersion;
    loaded.askRebuildPages_ = [] { return false; };
    platform::ByteReader in(bytes);
    // A failed load or save gives an empty vector, which a caller has to tell from real data by
    // its size.
    if (loaded.Load(in, 0, 0) != 1) return {};
    platform::ByteWriter out;
    if (loaded.Save(out) != 1) return {};
    return out.buffer();
}

TEST(PageConvertPage, TwoRowsThroughBothPassesSaveLoadSave) {
    std::vector<std::uint8_t> saved;
    {
        // The braces end the converted document's life before the first reload, which needs its
        // symbol ids to be free. Only the saved bytes leave the block.
        const Converted c = convert(twoRowPage());
        ASSERT_EQ(c.first, 1);
        ASSERT_EQ(c.second, 1);
        ASSERT_EQ(c.staff().GetMeasNum(), 4);
        EXPECT_EQ(c.doc->GetPage(0)->GetBlockNum(), 2);
        EXPECT_EQ(c.meas(1).m_byRightBar, 3);
        EXPECT_EQ(c.meas(3).m_byRightBar, 6);
        EXPECT_EQ(c.meas(2).m_nBeats, 4);
        EXPECT_EQ(c.meas(0).m_byKeyCount, 1);
        EXPECT_EQ(childrenOfKind(c.meas(0), MsgKind::Beam).size(), 1u);
        EXPECT_EQ(c.meas(2).GetLastClefType(), 2);
        platform::ByteWriter out;
        ASSERT_EQ(c.doc->Save(out), 1);
        saved = out.buffer();
    }
    // A load numbers the symbols in file order; apart from the ids the records read back as written, and
    // from the first reload on the bytes are fixed.
    const std::vector<std::uint8_t> again = reload(saved);
    // This also catches a failed reload. Without it, two empty vectors could compare equal on the
    // next line.
    ASSERT_EQ(again.size(), saved.size());
    EXPECT_EQ(reload(again), again);
}

// The fuzz target's seed of a page that both passes convert fully; PARTIVONA_UPDATE_GOLDEN rewrites it.
TEST(PageConvertPage, FuzzSeedIsTheTwoRowPage) {
    const std::vector<std::uint8_t> bytes = writeEnvelope(twoRowPage(), kWidth, kHeight);
    const std::filesystem::path path =
        std::filesystem::path(PARTIVONA_SOURCE_DIR) / "fuzz/corpus/page_data/two_rows.page";
    // With the variable set, the file is rewritten first and then compared with what was just
    // written. The stream is a temporary, so it is flushed and closed at the end of the statement,
    // before the file is opened for reading.
    if (std::getenv("PARTIVONA_UPDATE_GOLDEN"))
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    // The parentheses around the first iterator keep this line from being parsed as a function
    // declaration.
    const std::vector<std::uint8_t> stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, bytes);
}

TEST(PageConvertPage, EveryTruncationEndsCleanly) {
    const std::vector<std::uint8_t> bytes = writeEnvelope(fullPage(), kWidth, kHeight);
    // Each length from 0 to one less than the whole is tried in a vector of exactly that size, so
    // a read past the cut leaves its storage. Document and page are new each time, and nothing
    // carries over between lengths.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        auto doc = newDoc();
        CUPage page;
        const int first = FirstConvertPendrixToKvc(*doc, nullptr, cut.data(), cut.size(), &page);
        // A shortened page may still be accepted, but then the second pass has to succeed on it as
        // well. If it is refused, no page may remain in the document.
        if (first == 1) EXPECT_EQ(SecondConvertPendrixToKvc(*doc, nullptr, &page), 1) << "cut at " << n;
        else EXPECT_EQ(doc->GetPageNum(), 0) << "cut at " << n;
    }
}

TEST(PageConvertPage, TheBufferIsOnlyRead) {
    std::vector<std::uint8_t> bytes = writeEnvelope(fullPage(), kWidth, kHeight);
    const std::vector<std::uint8_t> before = bytes;
    // The second round reads the same bytes again. Code that swapped them to host order in place
    // could pass the first round and would fail here, and the final comparison shows a changed
    // byte directly.
    for (int pass = 0; pass < 2; ++pass) {
        auto doc = newDoc();
        CUPage page;
        ASSERT_EQ(FirstConvertPendrixToKvc(*doc, nullptr, bytes.data(), bytes.size(), &page), 1);
        EXPECT_EQ(SecondConvertPendrixToKvc(*doc, nullptr, &page), 1);
        EXPECT_EQ(page.m_pStaffList->GetCount(), 2);
    }
    EXPECT_EQ(bytes, before);
}

}  // namespace
}  // namespace page_convert_test
