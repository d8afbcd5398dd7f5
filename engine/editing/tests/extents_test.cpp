// Rows and blocks laid out from the staff and block distances; note extents, measure redraw rectangles,
// bounding rectangles and page positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/editing/tests/doc_fixture.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/text_records.h"

using testing_doc::newSymbol;
using testing_doc::setGeometry;

namespace {

// Staves of the given line counts, one page of `blocks` blocks of two measures, line spacing 8.
struct SpacedDoc {
    CKvDoc doc;
    explicit SpacedDoc(std::vector<int> lines, int blocks = 1, int staffDistance = 4) {
        setGeometry(doc, 10, 2);
        doc.m_nLineSpace = 8;
        doc.m_pFileInfo->staffDistance_ = static_cast<std::uint16_t>(staffDistance);
        EXPECT_EQ(doc.CreateDocument(static_cast<short>(lines.size()), 2 * blocks, 1, 4, 4), 1);
        for (std::size_t s = 0; s < lines.size(); ++s)
            doc.mainSystem()->GetStaff(static_cast<short>(s))->m_byLines = static_cast<std::uint8_t>(lines[s]);
    }
    CKvBlock& block(short i) { return *doc.GetPage(0)->GetBlock(i); }
    CKvMeas& meas(short staff, short index) { return *doc.mainSystem()->GetMeas(staff, index); }
};

TEST(SpaceOrder, RowsFromTheStaffDistanceOrAGap) {
    SpacedDoc d({5, 1, 5});
    d.block(0).OrderSpace();
    EXPECT_EQ(d.block(0).m_arrStaffY, (std::vector<std::uint16_t>{32, 64, 128}));
    EXPECT_EQ(d.meas(2, 0).m_nTop, 128) << "the measures follow their rows";

    SpacedDoc e({5, 5, 5});
    e.block(0).StaffSpaceOrder(0);
    EXPECT_EQ(e.block(0).m_arrStaffY, (std::vector<std::uint16_t>{32, 64, 96}));
    e.block(0).StaffSpaceOrder(10);
    EXPECT_EQ(e.block(0).m_arrStaffY, (std::vector<std::uint16_t>{32, 74, 116}));
}

TEST(SpaceOrder, BlockTopsFromTheBlockDistance) {
    SpacedDoc d({5}, 2);
    d.doc.m_pFileInfo->firstLength_ = 150;
    d.doc.m_pFileInfo->blockDistance_ = 6;
    d.block(0).m_arrStaffY = {200};
    const int bottom0 = d.block(0).m_rcBlock.bottom;
    const int bottom1 = d.block(1).m_rcBlock.bottom;
    d.doc.GetPage(0)->OrderBlockSpace();
    EXPECT_EQ(d.block(0).m_rcBlock.top, 150);
    EXPECT_EQ(d.block(1).m_rcBlock.top, 150 + 200 + 48);
    EXPECT_EQ(d.block(0).m_rcBlock.bottom, bottom0) << "only the tops are written";
    EXPECT_EQ(d.block(1).m_rcBlock.bottom, bottom1);
}

TEST(SpaceOrder, NewStaffDistanceMovesEachBlockByTheGrowthAbove) {
    SpacedDoc d({5, 5}, 3);
    std::vector<int> tops;
    for (short b = 0; b < 3; ++b) tops.push_back(d.block(b).m_rcBlock.top);
    ASSERT_EQ(d.block(0).m_arrStaffY[1], 32 + 8 * 8);
    d.doc.UpdateStaffSpace(6);  // rows 16 further apart in every block
    EXPECT_EQ(d.doc.m_pFileInfo->staffDistance_, 6);
    EXPECT_EQ(d.block(0).m_arrStaffY[1], 32 + 4 * 8 + 6 * 8);
    EXPECT_EQ(d.block(0).m_rcBlock.top, tops[0]);
    EXPECT_EQ(d.block(1).m_rcBlock.top, tops[1] + 16);
    EXPECT_EQ(d.block(2).m_rcBlock.top, tops[2] + 32);
    EXPECT_EQ(d.block(2).m_rcBlock.bottom, d.block(2).m_rcBlock.top + d.block(2).lastRowY());
}

TEST(SpaceOrder, NewBlockDistancePlacesEachBlockBelowTheOneBefore) {
    SpacedDoc d({5, 5}, 3);
    const int height = d.block(2).m_rcBlock.Height();
    d.doc.UpdateScoreSpace(4, 2);
    EXPECT_EQ(d.doc.m_pFileInfo->blockDistance_, 2);
    EXPECT_EQ(d.doc.m_bChanged, 1);
    for (short b = 1; b < 3; ++b)
        EXPECT_EQ(d.block(b).m_rcBlock.top, d.block(b - 1).m_rcBlock.top + d.block(b - 1).lastRowY() + 16) << b;
    EXPECT_EQ(d.block(2).m_rcBlock.Height(), height);
}

// A syllable of `verse` under a note of the measure, in a font of `points`.
void addSyllable(CKvMeas& meas, int verse, std::int16_t points) {
    CKvMsg* note = newSymbol(meas, MsgKind::Note, 3, 1, 64);
    meas.CKvObject::AddMsg(note, 1, 1);
    CKvMsg* lyric = newSymbol(*note, MsgKind::Text, 0, 1, 0);
    lyric->m_nY = static_cast<std::int16_t>(verse);
    quorbel::LyricRecord record;
    record.size = points;
    record.text = u"la";
    const std::vector<std::uint8_t> head = quorbel::writeLyricRecord(record);
    lyric->SetHead(static_cast<short>(head.size()), head.data());
    note->AddMsg(lyric, 1, 1);
}

// The measure's verse lines at the given offsets under the bottom line (-32768: not set).
void setVerseLines(CKvMeas& meas, const std::vector<std::int16_t>& lines) {
    std::vector<std::uint8_t> bytes;
    for (std::int16_t y : lines) {
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(y) & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(y) >> 8));
    }
    meas.SetHead(static_cast<short>(bytes.size()), bytes.data());
}

// A row's verses under the staff: the next staff of the block, or the next block, keeps its distance unless
// the verses reach so far down that what the next staff holds above it (a ledger note and its stem or a
// chord name, and a space clear: six line spaces) would meet them; then it stands that far below the lowest
// syllable. Line spacing 8 at 96 dots
// an inch: a syllable of 12 points is 20 high with its leading, one of 30 points 50.
TEST(SpaceOrder, VersesUnderARowKeepTheNextStaffClear) {
    constexpr int kSpace = 8;
    constexpr int kNoteRoom = 6 * kSpace;
    struct Case {
        const char* name;
        std::vector<std::int16_t> lines;             // verse lines of the row's first measure
        std::vector<std::pair<int, int>> syllables;  // verse, points
        int distance;                                // staff and block distance, line spaces
        int lowest;                                  // lowest syllable's bottom under the bottom line; 0 none
    };
    const Case cases[] = {
        {"no verse", {}, {}, 8, 0},
        {"a verse line without syllables", {16, 40}, {}, 4, 0},
        {"a syllable on a line the measure lacks", {16}, {{1, 12}}, 4, 0},
        {"one verse leaving the next staff room", {16}, {{0, 12}}, 11, 16 + 20},
        {"two verses", {16, 40}, {{0, 12}, {1, 12}}, 8, 40 + 20},
        {"a large font", {16}, {{0, 30}}, 8, 16 + 50},
        {"three verses, the distance narrow", {16, 40, 64}, {{0, 12}, {1, 12}, {2, 12}}, 2, 64 + 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int room = std::max(c.distance * kSpace, c.lowest > 0 ? c.lowest + kNoteRoom : 0);
        // The verses under the upper staff of a block of two: the lower staff moves.
        SpacedDoc d({5, 5}, 2);
        setVerseLines(d.meas(0, 0), c.lines);
        for (const auto& [verse, points] : c.syllables)
            addSyllable(d.meas(0, 0), verse, static_cast<std::int16_t>(points));
        d.doc.UpdateStaffSpace(static_cast<short>(c.distance));
        EXPECT_EQ(d.block(0).m_arrStaffY, (std::vector<std::uint16_t>{32, static_cast<std::uint16_t>(32 + room + 32)}));
        EXPECT_EQ(d.block(1).m_arrStaffY,
                  (std::vector<std::uint16_t>{32, static_cast<std::uint16_t>(32 + c.distance * kSpace + 32)}))
            << "a block without verses keeps the distance";
        EXPECT_EQ(d.meas(1, 0).m_nTop, 32 + room + 32) << "the measures follow their rows";

        // The verses under a block's last staff: the next block moves.
        SpacedDoc e({5}, 3);
        setVerseLines(e.meas(0, 0), c.lines);
        for (const auto& [verse, points] : c.syllables)
            addSyllable(e.meas(0, 0), verse, static_cast<std::int16_t>(points));
        e.doc.UpdateBlockSpace(static_cast<short>(c.distance));
        EXPECT_EQ(e.block(1).m_rcBlock.top, e.block(0).m_rcBlock.top + e.block(0).lastRowY() + room);
        EXPECT_EQ(e.block(2).m_rcBlock.top, e.block(1).m_rcBlock.top + e.block(1).lastRowY() + c.distance * kSpace);
        e.doc.GetPage(0)->OrderBlockSpace();
        EXPECT_EQ(e.block(1).m_rcBlock.top, e.block(0).m_rcBlock.top + e.block(0).lastRowY() + room)
            << "fitting the blocks to the page keeps the room";
    }
}

// The room is taken where the verses are: a middle staff's verses move only the staff under it.
TEST(SpaceOrder, VersesOfAMiddleRowMoveOnlyTheRowsBelowIt) {
    SpacedDoc d({5, 5, 5});
    setVerseLines(d.meas(1, 1), {16, 40});
    addSyllable(d.meas(1, 1), 1, 12);
    d.block(0).StaffSpaceOrder(32);
    EXPECT_EQ(d.block(0).m_arrStaffY, (std::vector<std::uint16_t>{32, 32 + 32 + 32, 96 + 60 + 48 + 32}));
    d.block(0).OrderSpace();  // the page geometry's distance, 4 line spaces
    EXPECT_EQ(d.block(0).m_arrStaffY, (std::vector<std::uint16_t>{32, 32 + 32 + 32, 96 + 60 + 48 + 32}));
}

// What a block's last staff holds under it and the next block's first staff over it keep apart: the next
// block keeps its distance unless the two reach so far out of their staves that they would meet where they
// stand across the page; then they stand a line space apart. Line spacing 8, block distance 4 (32 units);
// the top line lies 32 over the bottom line. Blocks of two measures, laid out alike.
TEST(SpaceOrder, WhatBlocksHoldAboveAndBelowKeepsThemApart) {
    constexpr int kSpace = 8;
    constexpr int kDistance = 4 * kSpace;
    // A symbol of a measure (0 or 1) of block `b`.
    struct Symbol {
        short block, measure;
        std::uint8_t kind;
        short y, stem, x2, y2, value, link;
    };
    struct Case {
        const char* name;
        std::vector<Symbol> symbols;
        int endingQuarters;  // an ending bracket over the second block's first measure, this many quarter spaces
        int room;            // from the first block's bottom line to the second block's top line
        int verseLine = 0;   // a verse of 12 points this far under the first block's bottom line (0: none)
    };
    using MsgKind::Bitmap, MsgKind::ChordNameText, MsgKind::Hairpin, MsgKind::Note;
    const Case cases[] = {
        {"nothing", {}, 0, kDistance},
        {"notes in the staves", {{0, 0, Note, -16, 24, 0, 0, 0, 0}, {1, 0, Note, -16, 24, 0, 0, 0, 0}}, 0, kDistance},
        {"notes reaching out but not far",
         {{0, 0, Note, 8, -56, 0, 0, 0, 0}, {1, 0, Note, -40, 56, 0, 0, 0, 0}},
         0,
         kDistance},
        // Head 40 under the bottom line, half a space for the head, a space clear.
        {"a low ledger note", {{0, 0, Note, 40, -56, 0, 0, 0, 0}}, 0, 44 + kSpace},
        {"a high ledger note in the next block", {{1, 0, Note, -72, 56, 0, 0, 0, 0}}, 0, 44 + kSpace},
        {"a low note over a high one",
         {{0, 0, Note, 40, -56, 0, 0, 0, 0}, {1, 0, Note, -72, 56, 0, 0, 0, 0}},
         0,
         44 + 44 + kSpace},
        {"a low note and a high one apart",
         {{0, 0, Note, 40, -56, 0, 0, 0, 0}, {1, 1, Note, -72, 56, 0, 0, 0, 0}},
         0,
         44 + kSpace},
        // Opening from 6 over to 6 under its line 24 under the staff, control squares 3 around the points.
        {"a hairpin under the staff", {{0, 0, Hairpin, 24, 0, 0, 6, 40, -6}}, 0, 24 + 6 + 3 + kSpace},
        // Its top 60 over the bottom line, 28 over the top line, and the control square.
        {"a picture over the next staff", {{1, 0, Bitmap, -60, 0, 50, 20, 0, 0}}, 0, 28 + 3 + kSpace},
        {"an ending bracket over the next staff", {}, 20, 5 * kSpace + kSpace},
        {"a low ledger note under an ending bracket", {{0, 0, Note, 40, -56, 0, 0, 0, 0}}, 20, 44 + 40 + kSpace},
        {"a low ledger note beside an ending bracket", {{0, 1, Note, 40, -56, 0, 0, 0, 0}}, 20, 44 + kSpace},
        // A chord name of 12 points (16 at 96 dots an inch) reaches 16 over its baseline, each tension line over
        // the first 12 more; its baseline 16 over the next staff's top line. Fields: bass accidental (-1: no
        // bass), tension lines, accidental, suffix length.
        {"a chord name over the next staff", {{1, 0, ChordNameText, -48, 0, -1, 0, 0, 0}}, 0, 16 + 16 + kSpace},
        {"a chord name with two lines of tensions", {{1, 0, ChordNameText, -48, 0, -1, 2, 0, 3}}, 0, 16 + 28 + kSpace},
        {"a chord name over a low ledger note",
         {{0, 0, Note, 40, -56, 0, 0, 0, 0}, {1, 0, ChordNameText, -48, 0, -1, 0, 1, 0}},
         0,
         44 + 32 + kSpace},
        {"a chord name with a bass beside a low ledger note",
         {{0, 1, Note, 40, -56, 0, 0, 0, 0}, {1, 0, ChordNameText, -48, 0, 0, 0, 0, 3}},
         0,
         44 + kSpace},
        // The syllable's line ends 16 + 20 under the bottom line; a chord name reaching 32 over the top line
        // stays within the room verses keep (six line spaces), one with tensions does not.
        {"verses over a chord name", {{1, 0, ChordNameText, -48, 0, -1, 0, 0, 0}}, 0, 36 + 6 * kSpace, 16},
        {"verses over a chord name with tensions",
         {{1, 0, ChordNameText, -48, 0, -1, 2, 0, 3}},
         0,
         36 + 44 + kSpace,
         16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool fitting : {false, true}) {
            SpacedDoc d({5}, 2);
            d.doc.m_pFileInfo->blockDistance_ = 4;
            for (const Symbol& s : c.symbols) {
                CKvMeas& meas = d.meas(0, static_cast<short>(2 * s.block + s.measure));
                CKvMsg* msg = newSymbol(meas, s.kind, 0, 1, 64);
                msg->m_nY = s.y;
                msg->m_nStem = s.stem;
                msg->m_nX2 = s.x2;
                msg->m_nY2 = s.y2;
                msg->m_wValue = static_cast<std::uint16_t>(s.value);
                msg->m_dwLinkID = static_cast<std::uint16_t>(s.link);
                meas.CKvObject::AddMsg(msg, 1, 1);
            }
            if (c.verseLine > 0) {
                setVerseLines(d.meas(0, 0), {static_cast<std::int16_t>(c.verseLine)});
                addSyllable(d.meas(0, 0), 0, 12);
            }
            if (c.endingQuarters > 0) {
                d.meas(0, 2).m_byEndingPart = EndingPart::Single;
                d.meas(0, 2).m_byReserved4 = static_cast<std::uint8_t>(c.endingQuarters);
            }
            if (fitting)
                d.doc.GetPage(0)->OrderBlockSpace();
            else
                d.doc.UpdateBlockSpace(4);
            EXPECT_EQ(d.block(1).m_rcBlock.top, d.block(0).m_rcBlock.top + d.block(0).lastRowY() + c.room)
                << (fitting ? "fitting the blocks to the page" : "a new block distance");
        }
    }
}

// Blocks of two five-line staves, two measures each, `perPage` to a page, spaced again at a staff distance of
// 4 and a block distance of 6 line spaces (8 units): each block is 96 high and the next stands 48 below it,
// the first at 50. A block that ends below its page's usable height, with the verses under its last row,
// opens the next page at the first block's distance (a new page where there is none) with the blocks after
// it; the next page's own blocks follow them. A page's first block stays even where it alone is too tall, and
// a page without a usable height keeps its blocks.
TEST(SpaceOrder, BlocksSpacedPastTheBottomOfTheirPageGoToTheNextPage) {
    struct Case {
        const char* name;
        int blocks, perPage, height;
        bool verse;                          // three verses under the third block's lower staff
        std::vector<std::vector<int>> tops;  // of each page's blocks, in order
    };
    const Case cases[] = {
        {"all fit", 4, 10, 1000, false, {{50, 194, 338, 482}}},
        {"the last block ends on the bottom", 4, 10, 578, false, {{50, 194, 338, 482}}},
        {"the last block ends below it", 4, 10, 500, false, {{50, 194, 338}, {50}}},
        {"two blocks end below it", 4, 10, 400, false, {{50, 194}, {50, 194}}},
        {"verses under a block's last row take room", 4, 10, 440, true, {{50, 194}, {50, 254}}},
        {"each block is too tall for a page", 3, 10, 100, false, {{50}, {50}, {50}}},
        {"the next page's blocks follow", 5, 3, 400, false, {{50, 194}, {50, 194}, {50}}},
        {"a page without a usable height", 4, 10, 0, false, {{50, 194, 338, 482}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKvDoc doc;
        setGeometry(doc, c.perPage, 2);
        doc.m_nLineSpace = 8;
        doc.m_pFileInfo->usableHeight_ = c.height;
        ASSERT_EQ(doc.CreateDocument(2, static_cast<short>(2 * c.blocks), 1, 4, 4), 1);
        for (short p = 0; p < doc.GetPageNum(); ++p) doc.GetPage(p)->Create(doc.m_pFileInfo);
        if (c.verse) {
            // Three verses of 12 points, their lowest syllable 40 + 20 under the bottom line.
            CKvMeas& meas = *doc.mainSystem()->GetMeas(1, 4);
            setVerseLines(meas, {0, 20, 40});
            for (int verse = 0; verse < 3; ++verse) addSyllable(meas, verse, 12);
        }
        doc.UpdateScoreSpace(4, 6);
        std::vector<std::vector<int>> tops;
        std::vector<int> firstMeasures;
        for (short p = 0; p < doc.GetPageNum(); ++p) {
            CKvPage* page = doc.GetPage(p);
            tops.emplace_back();
            for (short b = 0; b < page->GetBlockNum(); ++b) {
                CKvBlock& block = *page->GetBlock(b);
                tops.back().push_back(block.m_rcBlock.top);
                firstMeasures.push_back(block.m_nFirstMeas);
                EXPECT_EQ(block.m_pPage, page) << "page " << p << ", block " << b;
                EXPECT_EQ(block.m_rcBlock.bottom, block.m_rcBlock.top + block.lastRowY());
            }
        }
        EXPECT_EQ(tops, c.tops);
        std::vector<int> inOrder;
        for (int b = 0; b < c.blocks; ++b) inOrder.push_back(2 * b);
        EXPECT_EQ(firstMeasures, inOrder) << "the blocks keep their order";
    }
}

TEST(Extents, NotesCountTheirStemEndOnTheirOwnSide) {
    struct Case {
        short y;
        int stem;
        int top;
        int bottom;
    };
    const Case cases[] = {{48, 56, 0, 104}, {48, -56, 0, 48}, {-24, -56, -80, 0}, {-24, 56, -24, 0}};
    SpacedDoc d({5});
    for (const Case& c : cases) {
        CKvMsg* note = newSymbol(d.meas(0, 0), MsgKind::Note, 3, 1, 10);
        note->m_nY = c.y;
        note->m_nStem = c.stem;
        int top = 0;
        int bottom = 0;
        note->GetTopBottom(top, bottom, 0);
        EXPECT_EQ(top, c.top) << c.y << " " << c.stem;
        EXPECT_EQ(bottom, c.bottom) << c.y << " " << c.stem;
        delete note;
    }
}

TEST(Extents, BeamGroupsAndChordsCountTheirMembers) {
    SpacedDoc d({5});
    CKvMeas& m = d.meas(0, 0);
    CKvMsg* beam = newSymbol(m, MsgKind::Beam, 4, 1, 10);
    beam->m_nY = -70;
    beam->m_nY2 = -60;
    m.CKvObject::AddMsg(beam, 1, 1);
    CKvMsg* member = newSymbol(*beam, MsgKind::Note, 4, 1, 10);
    member->m_nY = 30;
    member->m_nStem = 5;
    beam->AddMsg(member, 1, 1);
    int top = 0;
    int bottom = 0;
    beam->GetTopBottom(top, bottom, 0);
    EXPECT_EQ(top, -70);
    EXPECT_EQ(bottom, 35);
    top = bottom = 0;
    beam->GetTopBottom(top, bottom, 1);
    EXPECT_EQ(top, 0) << "the group's own line skipped";
}

TEST(Extents, MeasureRedrawRectangle) {
    SpacedDoc d({5});
    CKvMeas& m = d.meas(0, 0);
    m.m_rcMeas = CRect(100, 0, 300, 32);
    m.m_nTop = 0;
    CKvMsg* note = newSymbol(m, MsgKind::Note, 3, 1, 10);
    note->m_nY = 48;
    note->m_nStem = 56;
    m.CKvObject::AddMsg(note, 1, 1);
    EXPECT_EQ(m.GetRealMeasRect(0), CRect(0, -104, 450, 312));
    d.doc.mainSystem()->GetStaff(0)->m_wValue = 50;
    EXPECT_EQ(m.GetRealMeasRect(0), CRect(0, -52, 450, 182));
}

TEST(Extents, BoundingRectangles) {
    SpacedDoc d({5});
    CKvMeas& m = d.meas(0, 0);
    m.m_rcMeas = CRect(0, 0, 256, 40);
    m.m_nHeaderWidth = 0;
    m.m_nLeftInset = 0;
    m.m_nRealWidth = 0;
    CKvMsg* note = newSymbol(m, MsgKind::Note, 3, 1, 100);
    note->m_nY = 20;
    m.CKvObject::AddMsg(note, 1, 1);
    CKvMsg* mark = newSymbol(*note, MsgKind::Mark, 0, 1, 0);
    mark->m_nY = -200;
    note->AddMsg(mark, 1, 1);
    EXPECT_EQ(note->GetRectBounding(&m, 0, 0, 0), CRect(95, 15, 105, 25)) << "marks and ties ignored";
    EXPECT_EQ(note->GetRectBounding(&m, 5, 0, 1), CRect(102 - 12, 20 - 12, 109 + 12, 20 + 12));
    // Mode 255: every kind by its control points, the rectangles moved so that point 0's centre is at the anchor.
    CKvMsg* line = newSymbol(m, MsgKind::Line, 0, 1, 64);
    line->m_nY = -10;
    line->m_nX2 = 30;
    line->m_nY2 = 8;
    m.CKvObject::AddMsg(line, 1, 1);
    line->MakeMsgCtrlPoint();
    EXPECT_EQ(line->GetRectBounding(&m, 0, 0, 255), CRect(64 - 3, -10 - 3, 64 + 33, -10 + 11));
    EXPECT_EQ(line->GetRectBounding(&m, 0, 0, 1), CRect()) << "other modes: only notes and containers";
}

TEST(PositionOnPage, MeasureSymbolsAndTheirChildren) {
    SpacedDoc d({5, 5}, 2);
    CKvPage& page = *d.doc.GetPage(0);
    page.m_rcPage = CRect(30, 40, 1030, 1540);
    CKvMeas& m = d.meas(1, 3);  // second block, second row
    CKvMsg* note = newSymbol(m, MsgKind::Note, 3, 1, 0);
    note->m_nY = 12;
    m.CKvObject::AddMsg(note, 1, 1);
    CKvBlock* block = nullptr;
    CKvMeas* meas = nullptr;
    const CPoint at = note->GetPositionOnPage(&page, &block, &meas);
    ASSERT_EQ(block, &d.block(1));
    EXPECT_EQ(meas, &m);
    EXPECT_EQ(at.x, m.MeasXToAbsX(0, MsgKind::Note) + block->m_rcBlock.left + m.m_rcMeas.left + 30);
    EXPECT_EQ(at.y, m.m_nTop + 12 + block->m_rcBlock.top + 40);

    // A tie under the note: the note's position plus its own; the caller's pointers stay as they were.
    CKvMsg* tie = newSymbol(*note, MsgKind::Tie, 0, 1, 7);
    tie->m_nY = 3;
    note->AddMsg(tie, 1, 1);
    block = nullptr;
    meas = reinterpret_cast<CKvMeas*>(&page);
    EXPECT_EQ(tie->GetPositionOnPage(&page, &block, &meas), CPoint(at.x + 7, at.y + 3));
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(meas, reinterpret_cast<CKvMeas*>(&page));

    // A lyric takes its verse line of the measure, or its y2 when the measure has no such line.
    CKvMsg* lyric = newSymbol(*note, MsgKind::Text, 0, 1, 2);
    lyric->m_nY = 1;  // verse
    lyric->m_nY2 = 55;
    note->AddMsg(lyric, 1, 1);
    EXPECT_EQ(lyric->GetPositionOnPage(&page, nullptr, nullptr).y, at.y + 55);
    const std::uint8_t lines[] = {0x00, 0x80, 90, 0};  // verse 0 unset, verse 1 at 90
    m.SetHead(sizeof lines, lines);
    EXPECT_EQ(lyric->GetPositionOnPage(&page, nullptr, nullptr).y, at.y + 90);
    lyric->m_nY = 0;
    EXPECT_EQ(lyric->GetPositionOnPage(&page, nullptr, nullptr).y, at.y + 55) << "-32768: not set";
    lyric->m_nY = 2;
    EXPECT_EQ(lyric->GetPositionOnPage(&page, nullptr, nullptr).y, at.y + 55) << "beyond the head";

    // A page that does not show the measure: placed as a page symbol, no block or measure.
    CKvPage other;
    other.m_rcPage = CRect(5, 6, 100, 100);
    block = &d.block(0);
    meas = &m;
    EXPECT_EQ(note->GetPositionOnPage(&other, &block, &meas), CPoint(0 + 5, 12 + 6));
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(meas, nullptr);
}

TEST(PositionOnPage, LyricPointAtTheCaret) {
    SpacedDoc d({5}, 1);
    CKvMeas& m = d.meas(0, 1);
    CKvMsg* note = newSymbol(m, MsgKind::Note, 3, 1, 128);
    m.CKvObject::AddMsg(note, 1, 1);
    d.doc.m_pCurPage = d.doc.GetPage(0);
    d.doc.m_pCurBlock = &d.block(0);
    d.doc.m_pCurMeas = &m;
    const CRect page = d.doc.m_pCurPage->m_rcPage;
    const CRect block = d.block(0).m_rcBlock;
    const int x = m.m_nLeftInset + page.left + block.left + m.MeasXToAbsX(128, MsgKind::Note) + 4;
    EXPECT_EQ(d.doc.GetRealRectOfLyrics(note, 4, 0), CPoint(x, m.m_nTop + page.top + block.top))
        << "no lyric line: the bottom line";
    const std::uint8_t lines[] = {30, 0};
    m.SetHead(sizeof lines, lines);
    EXPECT_EQ(d.doc.GetRealRectOfLyrics(note, 4, 0).y, 30 + m.m_nTop + page.top + block.top);
    EXPECT_EQ(d.doc.GetRealRectOfLyrics(note, 4, 7).y, m.m_nTop + page.top + block.top);
}

}  // namespace
