// The Encore conversion passes on files written by the test builders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/import/enc_convert.h"
#include "engine/import/enc_doc.h"
#include "engine/import/load_progress.h"
#include "engine/import/tests/enc_score_builder.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

// A namespace of its own, so that the builder names taken in below stay apart from those of other test sources.
namespace enc_convert_test {
namespace {

using namespace enctest;

// With 16 units to a space, the checks convert a file position y to kS - kS / 2 * y: position 6
// gives 16 - 48 = -32, and larger positions lie higher because y grows downwards.
constexpr int kS = 16;          // the document's line spacing in these tests
// Block tops are stored relative to this margin, so a staff at page y 200 is expected at 200 - 40
// = 160.
constexpr int kTopMargin = 40;  // the page geometry's top margin

// The spacing and page geometry must be set before the first pass, because the expected heights
// and block rectangles are computed from them. At a spacing of 16 the staff height is 64 and the
// second height is 7 * 16 / 2 = 56.
std::unique_ptr<CKvDoc> newDoc() {
    auto doc = std::make_unique<CKvDoc>();
    doc->m_nLineSpace = kS;
    doc->m_nStaffHeight = 4 * kS;
    doc->m_nStaffHeight78 = 7 * kS / 2;
    doc->m_pFileInfo->leftMargin_ = 30;
    doc->m_pFileInfo->topMargin_ = kTopMargin;
    doc->m_pFileInfo->usableWidth_ = 2000;
    doc->m_pFileInfo->usableHeight_ = 3000;
    return doc;
}

// Keeps the calls in order so that a test can compare the whole sequence at once. A null text is
// stored as "-", which keeps a call without text apart from one with an empty string.
struct Recorder : quorbel::LoadProgress {
    std::vector<std::pair<int, std::string>> steps;
    void OnLoadProgress(int percent, const char* text) override { steps.emplace_back(percent, text ? text : "-"); }
};

// Holds one import from start to end. It owns both documents, so the engine objects that a check
// looks at live as long as this object does. The results start at -1, a value that tells a pass
// that was not run from one that returned 0.
struct Imported {
    std::unique_ptr<CKvDoc> doc = newDoc();
    std::unique_ptr<CEncDoc> enc = std::make_unique<CEncDoc>();
    int read = 0, first = -1, second = -1;
    LONG width = -1, height = -1;

    // Dereferences the main system without a test, so it may be called once the first pass has
    // created that system, and not before.
    CKvSystem& system() const { return *doc->mainSystem(); }
    CKvMeas& meas(int staff, int m) const { return *system().GetStaff(static_cast<short>(staff))->GetMeas(m); }
};

// First stops after the structure pass, so that a test can look at the bare structure or convert
// single symbols by hand before the symbol pass changes anything.
enum class Passes { First, Both };

// Builds the file bytes, reads them and runs the passes, returning at the first step that does not
// give 1; the later results then keep their -1. After a successful run with Passes::First the
// global import mode is still on, and a caller that goes on to other work has to switch it off
// itself.
std::unique_ptr<Imported> import(const EncFixture& f, Passes passes = Passes::Both, Order order = Order::Little,
                                 quorbel::LoadProgress* progress = nullptr,
                                 const std::function<void(Imported&)>& between = {}) {
    auto r = std::make_unique<Imported>();
    const EncFile file = build(f, order);
    r->read = r->enc->Read(nullptr, file.bytes);
    if (r->read != 1) return r;
    r->first = FirstConvertEncToKvc(*r->doc, progress, *r->enc, r->width, r->height);
    if (r->first != 1 || passes == Passes::First) return r;
    // Runs between the passes, when the staves and measures exist and the symbol pass has not yet
    // used them. It is not reached with Passes::First or after a failed first pass.
    if (between) between(*r);
    r->second = SecondConvertEncToKvc(*r->doc, progress, *r->enc);
    return r;
}

// One track of one staff, one page, one system of two measures.
EncFixture oneStaff() {
    // The smallest score for the structure cases: measures 0 and 1 on a single staff at x 40 and y
    // 200. A test that changes the fixture afterwards calls finish again before it imports.
    EncFixture f;
    f.tracks = {plainTrack("Solo", 1)};
    f.pages = {PageDesc{}};
    f.systems = {plainSystem(0, 0, 2, 40, {200})};
    for (int i = 0; i < 2; ++i) {
        MeasDesc m;
        m.meas = plainMeasure();
        f.measures.push_back(m);
    }
    finish(f);
    return f;
}

// Looks at direct children and does not descend. A note inside a chord or beam group is therefore
// not found here, which tests use to tell a free-standing note from a grouped one.
std::vector<CKvMsg*> children(CKvObject& parent, std::uint8_t kind) {
    std::vector<CKvMsg*> out;
    for (short i = 0; i < parent.GetMsgNum(); ++i)
        if (CKvMsg* m = parent.GetMsg(i); m && m->m_nKind == kind) out.push_back(m);
    return out;
}

// Notes of the measure, also inside chords and beam groups.
std::vector<CKvMsg*> notesOf(CKvObject& parent) {
    // Descends into chords and beam groups by calling itself, so a chord inside a beam group is
    // opened too. The containers themselves are not returned, and neither are rests, so the size
    // of the result is a count of note heads.
    std::vector<CKvMsg*> out;
    for (short i = 0; i < parent.GetMsgNum(); ++i) {
        CKvMsg* m = parent.GetMsg(i);
        if (!m) continue;
        if (m->m_nKind == MsgKind::Note) out.push_back(m);
        if (m->m_nKind == MsgKind::Chord || m->m_nKind == MsgKind::Beam)
            for (CKvMsg* n : notesOf(*m)) out.push_back(n);
    }
    return out;
}

// Returns the head bytes from the given offset on as text. A head that ends at or before the
// offset gives an empty string, so an expected "" holds both for a head without text and for one
// that is too short.
std::string headText(const CKvMsg& m, std::size_t from) {
    const auto head = m.head();
    if (head.size() <= from) return {};
    return std::string(head.begin() + static_cast<std::ptrdiff_t>(from), head.end());
}

// ---- Structure pass -------------------------------------------------------------------------------------

struct StructureCase {
    // One row of the table: change edits a fresh single-staff fixture before it is written, and
    // check sees the document after the structure pass alone, with no symbol pass behind it.
    const char* name;
    std::function<void(EncFixture&)> change;
    std::function<void(const Imported&)> check;
};

TEST(EncStructure, EdgeCases) {
    const StructureCase cases[] = {
        {"drum staff from clef 7 on a track of kind 0",
         [](EncFixture& f) { f.tracks[0].byReserved4 = 0, f.tracks[0].byClef[0] = 7; },
         [](const Imported& r) {
             // Two inputs have to meet for a drum staff: track kind 0 and clef code 7. The clef is
             // then stored as 8 and the staff gets a head of 66 bytes, while the next case, with
             // kind 1 and the same clef, has no head at all.
             const CKvStaff& s = *r.system().GetStaff(0);
             EXPECT_EQ(s.m_byStaffType, 2);
             EXPECT_EQ(s.m_byClef, 8);
             EXPECT_EQ(s.headSize(), 66);
         }},
        {"clef 7 on a track of kind 1 stays ordinary",
         [](EncFixture& f) { f.tracks[0].byReserved4 = 1, f.tracks[0].byClef[0] = 7; },
         [](const Imported& r) {
             EXPECT_EQ(r.system().GetStaff(0)->m_byStaffType, 1);
             EXPECT_EQ(r.system().GetStaff(0)->headSize(), 0);
         }},
        {"kind 2 gives staff type 4", [](EncFixture& f) { f.tracks[0].byReserved4 = 2; },
         [](const Imported& r) { EXPECT_EQ(r.system().GetStaff(0)->m_byStaffType, 4); }},
        {"clef code outside the engine's keeps clef 1", [](EncFixture& f) { f.tracks[0].byClef[0] = 40; },
         [](const Imported& r) {
             // The staff and its measures each hold a clef, so both are checked: an unknown code
             // must not reach either of them.
             EXPECT_EQ(r.system().GetStaff(0)->m_byClef, 1);
             EXPECT_EQ(r.meas(0, 1).m_byClef, 1);
         }},
        {"'C' is 2/2 whatever the numbers",
         [](EncFixture& f) { f.measures[0].meas.byChPak = 'C', f.measures[0].meas.byPak1 = 3; },
         [](const Imported& r) {
             // The file says 3 beats, and the letter overrides that with 2/2. The low three bits
             // of m_byTimeDisplay select the sign; the other bits serve other purposes and are
             // masked out.
             EXPECT_EQ(r.meas(0, 0).m_nBeats, 2);
             EXPECT_EQ(r.meas(0, 0).m_nBeatUnit, 2);
             EXPECT_EQ(r.meas(0, 0).m_byTimeDisplay & 7, 1);
         }},
        {"'c' keeps the numbers and shows the sign",
         [](EncFixture& f) { f.measures[0].meas.byChPak = 'c', f.measures[0].meas.byPak1 = 3; },
         [](const Imported& r) {
             // Unlike 'C', the small letter leaves the numbers alone, so 3 over 4 survives while
             // the sign bits become 1. The next measure has no letter and must stay at 0, which
             // shows that the sign is not carried forward.
             EXPECT_EQ(r.meas(0, 0).m_nBeats, 3);
             EXPECT_EQ(r.meas(0, 0).m_nBeatUnit, 4);
             EXPECT_EQ(r.meas(0, 0).m_byTimeDisplay & 7, 1);
             EXPECT_EQ(r.meas(0, 1).m_byTimeDisplay & 7, 0);
         }},
        {"pickup of 1/4 before 4/4 keeps a quarter and shows 4/4",
         [](EncFixture& f) {
             // One beat together with bit 0x04 makes the pickup. The bit separates the length from
             // the display: the measure lasts a quarter of its neighbour and still shows 4/4,
             // where the stored beat count alone would read 1/4.
             f.measures[0].meas.byPak1 = 1;
             f.measures[0].meas.byBoldaSymbol = 0x04;
         },
         [](const Imported& r) {
             const CKvMeas& m = r.meas(0, 0);
             EXPECT_TRUE(m.IsPeakupMeas());
             EXPECT_EQ(m.m_nWholeCount, r.meas(0, 1).m_nWholeCount / 4);
             EXPECT_EQ(m.m_nBeats, 4);
             EXPECT_EQ(m.m_nBeatUnit, 4);
         }},
        {"hidden time signature", [](EncFixture& f) { f.measures[1].meas.byBoldaSymbol = 0x02; },
         [](const Imported& r) {
             // Both bits are compared in one expression, so the case fails if the hidden bit is
             // missing and also if the shown bit is still set beside it.
             EXPECT_EQ(r.meas(0, 1).m_byDisplayFlags & (MeasDisplay::TimeShown | MeasDisplay::TimeSetHidden),
                       MeasDisplay::TimeSetHidden);
         }},
        {"ending numbers 1 and 3",
         [](EncFixture& f) { f.measures[0].meas.byBoldaSymbol = 0x80, f.measures[0].meas.byBoldaValue = 5; },
         [](const Imported& r) {
             // The ending value is a bit set in which bit n stands for number n + 1: 5 is binary
             // 101, which gives 1 and 3. Few numbers are written with a space after each, while
             // the six numbers of 0x3F in the next case take the form without spaces. Symbol bit
             // 0x80 begins an ending.
             EXPECT_STREQ(r.meas(0, 0).m_szEndingText, "1. 3. ");
             EXPECT_EQ(r.meas(0, 0).m_byEndingPart, EndingPart::First);
             EXPECT_EQ(r.meas(0, 0).m_wValue & 2, 2);
         }},
        {"ending of six numbers in the short form",
         [](EncFixture& f) { f.measures[0].meas.byBoldaSymbol = 0x80, f.measures[0].meas.byBoldaValue = 0x3F; },
         [](const Imported& r) { EXPECT_STREQ(r.meas(0, 0).m_szEndingText, "1.2.3.4.5.6."); }},
        {"ending start and end in one measure", [](EncFixture& f) { f.measures[0].meas.byBoldaSymbol = 0xC0; },
         [](const Imported& r) { EXPECT_EQ(r.meas(0, 0).m_byEndingPart, EndingPart::Single); }},
        {"right bar codes", [](EncFixture& f) { f.measures[0].meas.byRightBar = 4, f.measures[1].meas.byRightBar = 2; },
         [](const Imported& r) {
             // File code 4 becomes bar 2. File code 2 on the last measure changes nothing, so the
             // 3 found there comes from the rule for the end of the staff. That rule gives way to
             // a last bar that is already 2, which the case with code 4 on measure 1 covers.
             EXPECT_EQ(r.meas(0, 0).m_byRightBar, 2);
             EXPECT_EQ(r.meas(0, 1).m_byRightBar, 3) << "the staff's last measure ends with the final bar";
         }},
        {"right bar codes 1-3 leave the bar as created", [](EncFixture& f) { f.measures[0].meas.byRightBar = 2; },
         [](const Imported& r) { EXPECT_EQ(r.meas(0, 0).m_byRightBar, BarType::Normal); }},
        {"a last right bar 2 stays",
         [](EncFixture& f) { f.measures[1].meas.byRightBar = 4; },
         [](const Imported& r) { EXPECT_EQ(r.meas(0, 1).m_byRightBar, 2); }},
        {"a repeat start joins the previous measure's bar",
         [](EncFixture& f) { f.measures[1].meas.byLeftBar = 1; },
         [](const Imported& r) {
             // The bar line between the two measures is kept in one place: the repeat start of
             // measure 1 is stored as right bar 3 of measure 0, and the left bar of measure 1
             // stays 0 so that it is not drawn twice.
             EXPECT_EQ(r.meas(0, 0).m_byRightBar, 3);
             EXPECT_EQ(r.meas(0, 1).m_byLeftBar, 0);
         }},
        {"tempo and note area",
         [](EncFixture& f) { f.measures[1].meas.wTempo = 96, f.measures[1].meas.byPakArea = 30; },
         [](const Imported& r) {
             EXPECT_EQ(r.meas(0, 1).m_nTempo, 96);
             EXPECT_EQ(r.meas(0, 1).m_nHeaderWidth, 30);
         }},
        {"key of the system and a key change of 9 (two sharps) and 12 (beyond: five sharps)",
         [](EncFixture& f) {
             // The system gives the key at its start and a symbol changes it in measure 1. The
             // change is expected after the structure pass alone, so key changes are taken there
             // and not in the symbol pass.
             f.systems[0].staves[0].byEnha = 3;
             f.measures[1].symbols = {keyChange(staffByte(0, 0), 12)};
         },
         [](const Imported& r) {
             // Codes up to 7 are the count itself with key type 2, so 3 gives three accidentals.
             // Higher codes have 7 taken off and get type 1: 12 gives 12 - 7 = 5.
             EXPECT_EQ(r.meas(0, 0).m_byKeyType, 2);
             EXPECT_EQ(r.meas(0, 0).m_byKeyCount, 3);
             EXPECT_EQ(r.meas(0, 1).m_byKeyType, 1);
             EXPECT_EQ(r.meas(0, 1).m_byKeyCount, 5);
         }},
        {"keys beyond seven accidentals clamp",
         [](EncFixture& f) { f.systems[0].staves[0].byEnha = 19; },
         [](const Imported& r) {
             // 19 - 7 would be 12 accidentals, and the count is cut to 7 while the key type stays
             // that of the upper range.
             EXPECT_EQ(r.meas(0, 0).m_byKeyType, 1);
             EXPECT_EQ(r.meas(0, 0).m_byKeyCount, 7);
         }},
        {"block at the system's x and its first staff's y less the top margin",
         [](EncFixture&) {},
         [](const Imported& r) {
             // Two measures need three x values, since the list holds the left edge of each
             // measure and then the right end of the last. The width and height handed back by the
             // pass equal the right and bottom edge of this single block.
             const CKvBlock& b = *r.doc->GetPage(0)->GetBlock(0);
             EXPECT_EQ(b.m_rcBlock.left, 40);
             EXPECT_EQ(b.m_rcBlock.top, 200 - kTopMargin);
             ASSERT_EQ(b.m_arrMeasX.size(), 3u);
             EXPECT_EQ(b.m_arrMeasX[2] - b.m_arrMeasX[0], 320);
             EXPECT_EQ(r.width, b.m_rcBlock.right);
             EXPECT_EQ(r.height, b.m_rcBlock.bottom);
         }},
        {"two systems on one page: two blocks",
         [](EncFixture& f) {
             // The arguments of plainSystem are page, first measure, measure count, x and the y of
             // each staff. Both systems lie on page 0 and take one measure each, so together they
             // still cover the two measures of the score.
             f.systems = {plainSystem(0, 0, 1, 40, {200}), plainSystem(0, 1, 1, 40, {400})};
         },
         [](const Imported& r) {
             const CKvPage& p = *r.doc->GetPage(0);
             ASSERT_EQ(p.GetBlockNum(), 2);
             EXPECT_EQ(p.GetBlock(1)->m_rcBlock.top, 400 - kTopMargin);
             EXPECT_EQ(p.GetBlock(1)->m_nFirstMeas, 1);
         }},
        {"a system whose measures leave the score gets no block",
         [](EncFixture& f) { f.systems = {plainSystem(0, 1, 5, 40, {200}), plainSystem(0, 0, 1, 40, {400})}; },
         [](const Imported& r) {
             // The bad system claims five measures from measure 1 on, although the score has two.
             // It comes first in the file, so a top of 360 shows that dropping it does not stop
             // the one that follows.
             const CKvPage& p = *r.doc->GetPage(0);
             ASSERT_EQ(p.GetBlockNum(), 1);
             EXPECT_EQ(p.GetBlock(0)->m_rcBlock.top, 400 - kTopMargin);
         }},
        {"a system whose staff records do not match gets no block",
         [](EncFixture& f) { f.systems[0].staves.push_back(plainStaff(300)); },
         [](const Imported& r) { EXPECT_EQ(r.doc->GetPage(0)->GetBlockNum(), 0); }},
        {"jump text 0x16: Fine",
         [](EncFixture& f) { f.measures[0].meas.byCodaSymbol = 0x16, f.measures[0].meas.dwCodaPosX = 24 + 68; },
         [](const Imported& r) {
             // The jump code is the low half of the byte, here 6. The x lies 68 past the note
             // area's start at 24, which is half of the 136 units that remain, and half of 256
             // gives the expected 128. The text begins after five other bytes of the head.
             const auto texts = children(r.meas(0, 0), MsgKind::CodaSegno);
             ASSERT_EQ(texts.size(), 1u);
             EXPECT_EQ(headText(*texts[0], 5), "Fine");
             EXPECT_EQ(texts[0]->m_wStyle, 512);
             EXPECT_EQ(texts[0]->m_dwLinkID, 5u);
             EXPECT_EQ(texts[0]->m_nX, 128) << "x in 1/256 of the measure";
         }},
        {"jump text 0x18: the segno", [](EncFixture& f) { f.measures[0].meas.byCodaSymbol = 0x18; },
         [](const Imported& r) {
             // The segno is a sign and not a word, so the text is empty and the style alone
             // identifies it.
             const auto texts = children(r.meas(0, 0), MsgKind::CodaSegno);
             ASSERT_EQ(texts.size(), 1u);
             EXPECT_EQ(headText(*texts[0], 5), "");
             EXPECT_EQ(texts[0]->m_wStyle, 513);
         }},
        {"jump text 0x19: the coda", [](EncFixture& f) { f.measures[0].meas.byCodaSymbol = 0x19; },
         [](const Imported& r) {
             const auto texts = children(r.meas(0, 0), MsgKind::CodaSegno);
             ASSERT_EQ(texts.size(), 1u);
             EXPECT_EQ(headText(*texts[0], 5), "Coda");
             EXPECT_EQ(texts[0]->m_wStyle, 769);
         }},
        {"jump codes 10-15 make nothing", [](EncFixture& f) { f.measures[0].meas.byCodaSymbol = 0x1C; },
         [](const Imported& r) { EXPECT_TRUE(children(r.meas(0, 0), MsgKind::CodaSegno).empty()); }},
        {"a jump text x with wMeasLen equal to byPakArea is 0",
         [](EncFixture& f) {
             // With the measure length equal to the note area, nothing is left to divide by when x
             // is scaled to 256 parts. The text has to be made all the same, placed at 0.
             f.measures[0].meas.byCodaSymbol = 0x17;
             f.measures[0].meas.wMeasLen = f.measures[0].meas.byPakArea;
         },
         [](const Imported& r) {
             const auto texts = children(r.meas(0, 0), MsgKind::CodaSegno);
             ASSERT_EQ(texts.size(), 1u);
             EXPECT_EQ(texts[0]->m_nX, 0);
         }},
    };
    for (const StructureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh fixture, so a change made by one row cannot reach the
        // next.
        EncFixture f = oneStaff();
        c.change(f);
        finish(f);
        const auto r = import(f, Passes::First);
        ASSERT_EQ(r->read, 1);
        ASSERT_EQ(r->first, 1);
        c.check(*r);
        // The structure pass leaves the import mode on for a second pass that these cases do not
        // run. The switch is global and would otherwise be seen by the tests that follow.
        quorbel::engineContext().bEncConverting = false;
    }
}

TEST(EncStructure, HiddenFirstStaffKeepsItsEndingsAndTheBlockStartsAtTheNextStaff) {
    EncFixture f = oneStaff();
    f.tracks[0].byStaffNum = 2;
    f.systems = {plainSystem(0, 0, 2, 40, {200, 280})};
    // State 0 hides the staff in this system. The staff still exists in the score as staff 0, and
    // the block leaves it out.
    f.systems[0].staves[0].byState = 0;
    f.measures[0].meas.byBoldaSymbol = 0x80;
    f.measures[0].meas.byBoldaValue = 2;
    finish(f);
    const auto r = import(f, Passes::First);
    ASSERT_EQ(r->first, 1);
    const CKvBlock& block = *r->doc->GetPage(0)->GetBlock(0);
    ASSERT_EQ(block.GetStaffNum(), 1);
    // The block's first staff is the score's second, so the two indexes differ here: staff 0 of
    // the block is staff 1 of the system.
    EXPECT_EQ(block.GetStaff(0), r->system().GetStaff(1));
    // The file's ending, value 2 for number 2, is found on the first staff that is shown. If it
    // stayed on the hidden one, nobody would see it.
    EXPECT_STREQ(r->meas(1, 0).m_szEndingText, "2. ");
    EXPECT_EQ(r->meas(1, 0).m_byEndingPart, EndingPart::First);
    EXPECT_EQ(block.m_rcBlock.top, 280 - kTopMargin);
}

TEST(EncStructure, NoPagesFailsAfterTheSystemExists) {
    // Clears what earlier tests may have left behind, so that the final check speaks about this
    // call alone.
    quorbel::engineContext().bEncConverting = false;
    EncFixture f = oneStaff();
    // The reader needs a page; the pass is given a document whose pages were taken away.
    const EncFile file = build(f, Order::Little);
    // The steps are written out here because the pages must go between the read and the first
    // pass, and the hook of import runs later than that.
    auto doc = newDoc();
    CEncDoc enc;
    ASSERT_EQ(enc.Read(nullptr, file.bytes), 1);
    enc.m_arrPage.clear();
    // Both start at a value the pass would not give, so the 0 found in w proves that the pass
    // writes its results even when it fails.
    LONG w = 7, h = 7;
    EXPECT_EQ(FirstConvertEncToKvc(*doc, nullptr, enc, w, h), 0);
    EXPECT_NE(doc->mainSystem(), nullptr);
    EXPECT_EQ(doc->GetPageNum(), 0);
    EXPECT_EQ(w, 0);
    EXPECT_FALSE(quorbel::engineContext().bEncConverting) << "a failed pass leaves the import mode";
}

TEST(EncStructure, ProgressOfTwoPagesAndTwoTracks) {
    EncFixture f = scoreFixture();
    Recorder progress;
    const auto r = import(f, Passes::First, Order::Little, &progress);
    ASSERT_EQ(r->first, 1);
    using quorbel::enc::importText;
    // The percentages follow the number of items. Where a stage starts at 10, two items share the
    // remaining 90 and give 10, 55, 100; where it starts at 0 they give 0, 50, 100. The whole list
    // is compared, so an extra, missing or reordered call fails the test.
    const std::vector<std::pair<int, std::string>> expected = {
        {0, importText(62193)}, {10, importText(62109)}, {10, "-"}, {55, "-"},  {100, "-"},
        {0, importText(62110)}, {0, "-"},  {50, "-"},  {100, "-"}, {0, importText(62112)},
        {10, "-"}, {55, "-"}, {100, "-"}, {0, importText(62111)}, {0, "-"}, {50, "-"}, {100, "-"},
    };
    EXPECT_EQ(progress.steps, expected);
    EXPECT_TRUE(quorbel::engineContext().bEncConverting) << "the switch stays on for the second pass";
    quorbel::engineContext().bEncConverting = false;
}

TEST(EncStructure, DocumentSettingsFromTheHeaderAndTitle) {
    EncFixture f = oneStaff();
    f.header.byMeasNumDispType = 1;
    f.header.byMeasIncNumb = 4;
    f.header.byFirstMeasNumType = 0;
    f.header.byIsMeasNumDispInBox = 1;
    f.header.byMeasNumDispOffset = 0x83;
    f.header.byRestEditStatus = 0x0F;
    ENC_TITLE title;
    // Each kept byte holds its own index, so a value found in the settings names the byte it was
    // taken from: the eight dynamic levels read 12 to 19 and therefore come from bytes 12 to 19.
    for (std::size_t i = 0; i < title.byKept.size(); ++i) title.byKept[i] = static_cast<std::uint8_t>(i);
    // Byte 21 is a set of flags and gets its own value. Bit 1 is set and bits 0 and 3 are clear,
    // so the check sees both directions of the inversion.
    title.byKept[21] = 0x02;
    f.title = title;
    finish(f);
    const auto r = import(f, Passes::First);
    ASSERT_EQ(r->first, 1);
    CKvCtrlTool& t = r->doc->m_CtrlTool;
    EXPECT_EQ(t.slotByte_, 1);
    EXPECT_EQ(t.fourValues_[2], 4u);
    EXPECT_EQ(t.fourValues_[3], 9u);
    EXPECT_EQ(t.fourValues_[0], 2u * 65536u + 1u);
    // The offset byte 0x83 gives three line spaces, 3 * 16 = 48: its top bit does not count
    // towards the distance.
    EXPECT_EQ(t.fourValues_[1], 3u * kS);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(t.dynamicVelocities_[i], 12 + i);
    EXPECT_EQ(t.sevenBytes_[0], 20);
    EXPECT_EQ(t.sevenBytes_[1] & 0x0B, 0x09) << "bits 0 and 3 set (clear in the file), bit 1 cleared";
    EXPECT_EQ(t.twoBytes_[0], 22);
    EXPECT_EQ(t.sevenBytes_[5], 26);
    EXPECT_EQ(t.word255_ & 0xFF, 0xF0);
    EXPECT_EQ(t.measureWordOption_, 1) << "reads keep the endings' end indents";

    // Zero levels and bytes take the defaults a read of the saved score would give them.
    ENC_TITLE zeros;
    f.title = zeros;
    finish(f);
    const auto z = import(f, Passes::First);
    ASSERT_EQ(z->first, 1);
    const CKvCtrlTool& d = z->doc->m_CtrlTool;
    const std::uint8_t levels[8] = {48, 64, 76, 84, 96, 110, 120, 127};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(d.dynamicVelocities_[i], levels[i]);
    // Index 1 is left out because it holds the inverted flags and not a size, so the default of 40
    // does not apply to it.
    for (int i : {0, 2, 3, 4, 5}) EXPECT_EQ(d.sevenBytes_[i], 40) << i;
}

// ---- Symbol pass ----------------------------------------------------------------------------------------

// A piano track of two staves, one measure.
EncFixture piano(std::vector<SymbolDesc> symbols) {
    // The measure is 400 long and its note area begins at 20. Symbol x values count from that
    // start, so a note at x 40 lies 60 units from the measure's left edge.
    EncFixture f;
    f.tracks = {plainTrack("Piano", 2)};
    f.pages = {PageDesc{}};
    f.systems = {plainSystem(0, 0, 1, 40, {200, 300})};
    MeasDesc m;
    m.meas = plainMeasure(400, 20);
    m.symbols = std::move(symbols);
    f.measures = {m};
    finish(f);
    return f;
}

TEST(EncSymbols, CrossStaffBeamMovesTheUpperStaffsNotesOfItsVoice) {
    // The beam is stored on the lower staff and spans x 20 to 100, which takes in the upper notes
    // at 20 and 100 and the lower one at 60. For file voice 2 the upper notes have to change staff
    // to join it.
    const std::uint8_t up = staffByte(0, 0), low = staffByte(0, 1);
    for (const std::uint8_t voice : {2, 6}) {
        SCOPED_TRACE(voice);
        const auto r = import(piano({
            note({.byStaff = up, .voice = voice, .x = 20, .y = 6, .value = 4}),
            note({.byStaff = low, .voice = voice, .x = 60, .y = 8, .value = 4}),
            note({.byStaff = up, .voice = voice, .x = 100, .y = 6, .value = 4}),
            beam(low, voice, {{.x1 = 20, .x2 = 100}}),
        }));
        ASSERT_EQ(r->second, 1);
        const auto upper = notesOf(r->meas(0, 0));
        const auto lower = notesOf(r->meas(1, 0));
        if (voice == 2) {
            EXPECT_TRUE(upper.empty());
            ASSERT_EQ(lower.size(), 3u);
            int crossed = 0;
            // The flag marks the notes that came from the staff above. Of the three notes now on
            // the lower staff, the one that was always there must not carry it, so the count is 2
            // and not 3.
            for (CKvMsg* n : lower) crossed += (n->m_wFlags & MsgFlag::CrossUp) ? 1 : 0;
            EXPECT_EQ(crossed, 2);
        } else {
            EXPECT_EQ(upper.size(), 2u) << "voice 7 binds on its own staff only";
            EXPECT_EQ(lower.size(), 1u);
        }
    }
}

TEST(EncSymbols, BeamsOfVoicesAboveEightAndShortGroupsAreSkipped) {
    const std::uint8_t up = staffByte(0, 0);
    std::vector<SymbolDesc> symbols = {note({.byStaff = up, .x = 20, .value = 4}), note({.byStaff = up, .x = 60, .value = 4}),
                                       beam(up, 8, {{.x1 = 20, .x2 = 60}})};
    // This beam has a valid voice and matching notes, and its data is cut off at ten values. It
    // must be dropped without failing the pass.
    SymbolDesc cut = beam(up, 0, {{.x1 = 20, .x2 = 60}});
    cut.data.resize(10);
    symbols.push_back(cut);
    const auto r = import(piano(symbols));
    ASSERT_EQ(r->second, 1);
    EXPECT_TRUE(children(r->meas(0, 0), MsgKind::Beam).empty());

    // The counterpart of the import above: the same two notes with a whole beam of voice 0 do form
    // a group. This shows that the missing groups were due to the voice and the cut data, and not
    // to the notes.
    const auto bound = import(piano({note({.byStaff = up, .x = 20, .value = 4}), note({.byStaff = up, .x = 60, .value = 4}),
                                     beam(up, 0, {{.x1 = 20, .x2 = 60, .h1 = 13, .h2 = 11}})}));
    const auto groups = children(bound->meas(0, 0), MsgKind::Beam);
    ASSERT_EQ(groups.size(), 1u);
    // The beam ends use the same scale as note positions: height 13 gives 16 - 104 = -88 and
    // height 11 gives 16 - 88 = -72.
    EXPECT_EQ(groups[0]->m_nY, kS - kS / 2 * 13);
    EXPECT_EQ(groups[0]->m_nY2, kS - kS / 2 * 11);
}

TEST(EncSymbols, TieWithoutAPartnerBecomesAFreeSlur) {
    const std::uint8_t up = staffByte(0, 0);
    // The note asks for a tie, and nothing stands at x 160 to receive it. The tie symbol is then
    // kept as a slur of its own, so that the drawn curve is not lost.
    const auto r = import(piano({note({.byStaff = up, .x = 40, .y = 6, .value = 2, .byParam1 = 1}),
                                 tie(up, 0, 40, 160, 6, 3)}));
    ASSERT_EQ(r->second, 1);
    const auto slurs = children(r->meas(0, 0), MsgKind::FreeSlur);
    ASSERT_EQ(slurs.size(), 1u);
    // The end is stored relative to the start, 160 - 40 = 120, and the value 60 is half of that
    // width.
    EXPECT_EQ(slurs[0]->m_nX2, 120);
    EXPECT_EQ(slurs[0]->m_nY, kS - kS / 2 * 6);
    EXPECT_EQ(slurs[0]->m_wValue, 60);
    // The link field holds a signed height for this kind of object, so it has to be cast before
    // comparing: -3 * 16 / 4 = -12.
    EXPECT_EQ(static_cast<std::int32_t>(slurs[0]->m_dwLinkID), -3 * kS / 4);
}

TEST(EncSymbols, MarksOfTheTable) {
    const std::uint8_t up = staffByte(0, 0);
    // A marking's symbol type less 172 is its mark code, so 205 is code 33 and 235 is code 63.
    // Five symbols go in: code 63 has no native mark, and the last one has a single value where a
    // mark needs more, which leaves three.
    const auto r = import(piano({marking(up, 0, 172 + 4, {c16(50), c16(3), c16(0)}),
                                 marking(up, 0, 205, {c16(90), c16(3), c16(0)}),
                                 marking(up, 0, 235, {c16(130), c16(3), c16(0)}),
                                 marking(up, 0, 172 + 70, {c16(170), c16(3)}),
                                 marking(up, 0, 172 + 5, {c16(170)})}));
    ASSERT_EQ(r->second, 1);
    const auto marks = children(r->meas(0, 0), MsgKind::Mark);
    ASSERT_EQ(marks.size(), 3u) << "code 63 makes nothing, a short symbol is dropped";
    EXPECT_EQ(marks[0]->m_wStyle, 25);
    EXPECT_EQ(marks[0]->m_nY, kS - kS / 2 * 3);
    EXPECT_EQ(marks[1]->m_wStyle, 30);
    // This mark does not follow the usual position rule: place 3 gives -2 * 8 + 32 = 16, while the
    // first mark at the same place lies at 16 - 24 = -8.
    EXPECT_EQ(marks[1]->m_nY, (1 - 3) * (kS / 2) + 2 * kS);
    EXPECT_EQ(marks[2]->m_wStyle, 41);
}

TEST(EncSymbols, EveryMeasureOfABlockAndStaffCarriesTheSameVerseOffsets) {
    EncFixture f = oneStaff();
    // The fixture holds no lyrics, so the hook writes the verse offsets itself, at the moment when
    // the symbol pass would find them.
    const auto r = import(f, Passes::Both, Order::Little, nullptr, [](Imported& r) {
        for (int m = 0; m < 2; ++m) {
            CKvMeas& meas = r.meas(0, m);
            meas.lyricImportWord_ = 1;
            // Entries are first marked as unset, since 0 would count as a real offset. Verses that
            // stay unset have to be left out when the measures are brought into line.
            for (int v = 0; v < 8; ++v) meas.m_anDrawCache[v] = kDrawCacheUnset;
        }
        // Verse 0 differs between the measures, 30 against 24, and both must end at 24. Verse 1 is
        // known to measure 1 alone, and its 50 has to reach measure 0 as well.
        r.meas(0, 0).m_anDrawCache[0] = 30;
        r.meas(0, 1).m_anDrawCache[0] = 24;
        r.meas(0, 1).m_anDrawCache[1] = 50;
    });
    ASSERT_EQ(r->second, 1);
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(quorbel::lyricLineY(r->meas(0, m), 0), 24);
        EXPECT_EQ(quorbel::lyricLineY(r->meas(0, m), 1), 50);
    }
}

TEST(EncSymbols, StaffGroupsFromBarLineConnectionsAndBrackets) {
    EncFixture f = piano({});
    f.tracks[0].byBracket = {0x0A, 0x06, 0, 0};
    f.tracks[0].byBreakBarLine = 0;
    finish(f);
    const auto r = import(f);
    ASSERT_EQ(r->second, 1);
    const CKvStaff& a = *r->system().GetStaff(0);
    const CKvStaff& b = *r->system().GetStaff(1);
    // The bits are separate groups: bits 1 and 4 both begin on the upper staff. The lower staff is
    // a member of the group of bit 1 and ends the group of bit 4, so two groupings run over the
    // same pair of staves.
    EXPECT_EQ(a.m_byJoinBegin, 1 | 4);
    EXPECT_EQ(b.m_byJoinMember, 1);
    EXPECT_EQ(b.m_byJoinEnd, 4);
}

TEST(EncSymbols, ThePassLeavesImportModeAndClearsTheStemBytes) {
    const auto r = import(scoreFixture());
    ASSERT_EQ(r->first, 1);
    ASSERT_EQ(r->second, 1);
    EXPECT_FALSE(quorbel::engineContext().bEncConverting);
    EXPECT_TRUE(quorbel::engineContext().bTupletReplace);
    CKvSystem& system = r->system();
    int notes = 0;
    // Walks the system's id map from 1 instead of the measures, which also reaches notes that were
    // moved into chords, groups or another staff during the pass.
    for (std::uint32_t id = 1; id < system.GetMapSize(); ++id)
        if (CKvMsg* m = system.GetMsgFromMap(id); m && m->m_nKind == MsgKind::Note) {
            ++notes;
            // While the notes are being converted this field carries their stem byte. It is
            // scratch space of the import and has to be 0 again when the symbol pass is done.
            EXPECT_EQ(m->m_dwReserved, 0u);
        }
    // Guards the loop above: without a lower limit the test would also pass on a document that has
    // no notes.
    EXPECT_GT(notes, 30);
}

// ---- Notes, rests and marks -------------------------------------------------------------------------------

struct NoteCase {
    // One row: the notes go into the first measure of the piano fixture, and check receives the
    // measure and the notes in the order in which they were added.
    const char* name;
    std::vector<NoteDesc> notes;
    std::function<void(CKvMeas&, const std::vector<CKvMsg*>&)> check;
};

TEST(EncNotes, EdgeCases) {
    const std::uint8_t up = 0;
    const int h = kS / 2;
    const NoteCase cases[] = {
        {"chord with stem byte 5 down: stems end 5 half spaces below the lowest member",
         {{.byStaff = up, .x = 40, .y = 6, .stem = 0x85}, {.byStaff = up, .x = 40, .y = 10}},
         [h](CKvMeas&, const std::vector<CKvMsg*>& added) {
             // The two notes share an x and a voice, so they end up in one chord, and the stem of
             // the first note applies to both. Byte 0x85 is direction down with length 5.
             ASSERT_EQ(added.size(), 2u);
             CKvMsg* chord = quorbel::engineContext().pInsertedChord;
             ASSERT_NE(chord, nullptr);
             int lowest = -32768;
             // The lowest member has the largest y. Positions 6 and 10 give -32 and -64, so the
             // common stem end is -32 + 40 = 8, and the member at -64 gets a stem of 72.
             for (short i = 0; i < chord->GetMsgNum(); ++i) lowest = std::max<int>(lowest, chord->GetMsg(i)->m_nY);
             for (short i = 0; i < chord->GetMsgNum(); ++i) {
                 CKvMsg* n = chord->GetMsg(i);
                 EXPECT_EQ(n->m_nY + n->m_nStem, lowest + 5 * h);
             }
         }},
        {"slashed grace eighth: value 4, display 12, half the accidental offset",
         {{.byStaff = up, .x = 40, .value = 4, .byParam1 = 0x20, .byParam2 = 4, .accidental = 1 | 2 << 3},
          {.byStaff = up, .x = 120, .value = 4, .accidental = 1 | 2 << 3}},
         [h](CKvMeas&, const std::vector<CKvMsg*>& added) {
             ASSERT_EQ(added.size(), 2u);
             EXPECT_EQ(added[0]->m_wType, 4);
             EXPECT_EQ(added[0]->m_wSize, 12);
             EXPECT_NE(added[0]->m_wFlags & MsgFlag::Grace, 0);
             // The accidental byte holds the sign in its low three bits and an offset above them.
             // An offset of 2 gives 2 * 8 + 1 = 17 on the ordinary note; the grace note takes
             // half, which whole-number division makes 8.
             EXPECT_EQ(added[1]->m_wLayoutD, 2 * h + 1);
             EXPECT_EQ(added[0]->m_wLayoutD, (2 * h + 1) / 2);
         }},
        {"64th with stem 7 keeps 6; slashed grace of value 8 with stem 5 gets 0",
         {{.byStaff = up, .x = 40, .value = 6, .stem = 7},
          {.byStaff = up, .x = 120, .value = 8, .byParam1 = 0x20, .byParam2 = 4, .stem = 5}},
         [](CKvMeas&, const std::vector<CKvMsg*>& added) {
             ASSERT_EQ(added.size(), 2u);
             // The stem byte can be seen here because single notes are converted by hand. After a
             // full symbol pass the field would already be back at 0.
             EXPECT_EQ(added[0]->m_dwReserved, 6u);
             EXPECT_EQ(added[1]->m_dwReserved, 0u);
         }},
        {"tuplet byte 0x23 gives the word 0x0302", {{.byStaff = up, .x = 40, .value = 4, .tuplet = 0x23}},
         [](CKvMeas&, const std::vector<CKvMsg*>& added) {
             ASSERT_EQ(added.size(), 1u);
             // The halves of the tuplet byte change places: the 3 from the low half goes to the
             // high byte of the word and the 2 from the high half goes to the low byte.
             EXPECT_EQ(added[0]->m_wValue, 0x0302);
         }},
        {"tie flags and dots", {{.byStaff = up, .x = 40, .byParam1 = 3, .dots = 2}},
         [h](CKvMeas&, const std::vector<CKvMsg*>& added) {
             ASSERT_EQ(added.size(), 1u);
             EXPECT_EQ(added[0]->m_wFlags & 3, 3);
             EXPECT_EQ(added[0]->m_byDots, 2);
             // With no mark offset set in the document, the dots are placed two quarter spaces
             // away: 4 * 2 = 8.
             EXPECT_EQ(added[0]->m_wLayoutC, (kS >> 2) * 2);
         }},
        {"up mark 3 on a stem-up note sits half a space right",
         {{.byStaff = up, .x = 40, .stem = 7, .dots = 0x80, .upMark = 3, .upMarkPos = 2}},
         [h](CKvMeas&, const std::vector<CKvMsg*>& added) {
             ASSERT_EQ(added.size(), 1u);
             // Code 3 has no entry in the mark table. It becomes a Slide3 object under the note,
             // so a search for Mark children would not find it. Bit 0x80 of the dots byte says
             // that an up mark is present.
             const auto marks = children(*added[0], MsgKind::Slide3);
             ASSERT_EQ(marks.size(), 1u);
             EXPECT_EQ(marks[0]->m_nX, h);
             EXPECT_EQ(marks[0]->m_nY, -2 * h);
         }},
        {"up mark 48 lies half a space lower than mark 46 at the same place",
         {{.byStaff = up, .x = 40, .dots = 0x80, .upMark = 48, .upMarkPos = 2},
          {.byStaff = up, .x = 120, .dots = 0x80, .upMark = 46, .upMarkPos = 2}},
         [h](CKvMeas&, const std::vector<CKvMsg*>& added) {
             ASSERT_EQ(added.size(), 2u);
             // Marks are children of their note with coordinates relative to it, so two notes at
             // different x can be compared directly by the y of their marks.
             const auto a = children(*added[0], MsgKind::Mark);
             const auto b = children(*added[1], MsgKind::Mark);
             ASSERT_EQ(a.size(), 1u);
             ASSERT_EQ(b.size(), 1u);
             EXPECT_EQ(a[0]->m_wStyle, 15);
             EXPECT_EQ(a[0]->m_nY - b[0]->m_nY, h);
         }},
        {"down mark 22 (native 9) is not moved further",
         {{.byStaff = up, .x = 40, .dots = 0x40, .downMark = 22, .downMarkPos = 1}},
         [h](CKvMeas&, const std::vector<CKvMsg*>& added) {
             ASSERT_EQ(added.size(), 1u);
             const auto marks = children(*added[0], MsgKind::Mark);
             ASSERT_EQ(marks.size(), 1u);
             EXPECT_EQ(marks[0]->m_wStyle, 9);
             EXPECT_EQ(marks[0]->m_nY, 2 * h);
         }},
        {"up mark 63 makes nothing and the note stays",
         {{.byStaff = up, .x = 40, .dots = 0x80, .upMark = 63}},
         [](CKvMeas&, const std::vector<CKvMsg*>& added) {
             ASSERT_EQ(added.size(), 1u);
             // An unknown mark is dropped by itself: the note is converted as usual and simply has
             // no child.
             EXPECT_EQ(added[0]->GetMsgNum(), 0);
         }},
        {"head shapes 1 and 9, and 15 (no entry)",
         {{.byStaff = up, .x = 40, .head = 1}, {.byStaff = up, .x = 100, .head = 9}, {.byStaff = up, .x = 160, .head = 15}},
         [](CKvMeas&, const std::vector<CKvMsg*>& added) {
             ASSERT_EQ(added.size(), 3u);
             EXPECT_EQ(added[0]->m_wStyle, 4);
             EXPECT_EQ(added[1]->m_wStyle, 0);
             // Shape 15 has no entry and falls back to style 1, while shape 9 has an entry that
             // maps to 0. A result of 0 therefore does not mean that nothing was found.
             EXPECT_EQ(added[2]->m_wStyle, 1);
         }},
        {"colour index 1 and 30 (black)", {{.byStaff = up, .x = 40, .wColor = 1}, {.byStaff = up, .x = 100, .wColor = 30}},
         [](CKvMeas&, const std::vector<CKvMsg*>& added) {
             ASSERT_EQ(added.size(), 2u);
             EXPECT_EQ(added[0]->m_clrColor, 200u);
             // The palette of the fixture has 24 entries, so index 30 lies beyond its end and
             // gives black instead of a read past the table.
             EXPECT_EQ(added[1]->m_clrColor, 0u);
         }},
        {"voice 8 and above is dropped", {{.byStaff = up, .voice = 8, .x = 40}},
         [](CKvMeas&, const std::vector<CKvMsg*>& added) { EXPECT_TRUE(added.empty()); }},
    };
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(c.name);
        EncFixture f = piano({});
        // Builds the colour record by hand: a 16-bit value and 76 zero bytes come first, 78 bytes
        // in all, and then 24 entries of four bytes. Entry 1 begins with 200, which ends up in the
        // low byte of the note's colour.
        std::vector<Datum> color = {c16(0)};
        for (int i = 2; i < 78; ++i) color.push_back(b(0));
        for (std::uint32_t e = 0; e < 24; ++e)
            for (std::uint32_t v : {e == 1 ? 200u : 0u, 0u, 0u, 0u}) color.push_back(b(v));
        f.color = color;
        for (const NoteDesc& n : c.notes) f.measures[0].symbols.push_back(note(n));
        finish(f);
        // Stops after the structure pass, so the loop below converts each note itself and can see
        // what one call of EncToKVC_Note adds.
        const auto r = import(f, Passes::First);
        ASSERT_EQ(r->first, 1);
        CEncMeas& e = *r->enc->m_arrMeas[0];
        CKvMeas& meas = r->meas(0, 0);
        std::vector<CKvMsg*> added;
        for (const auto& symbol : e.m_arrSymNote) {
            // New notes are found by comparing the measure before and after each call. Looking at
            // the last child would not do, because a note may be put inside a chord or in front of
            // others.
            const std::vector<CKvMsg*> before = notesOf(meas);
            // The call must return 1 for dropped notes too: one of voice 8 adds nothing and is
            // still no failure.
            ASSERT_EQ(EncToKVC_Note(*r->doc, *r->enc, e, *symbol, meas, symbol->WhatIsVoice()), 1);
            for (CKvMsg* n : notesOf(meas))
                if (std::find(before.begin(), before.end(), n) == before.end()) added.push_back(n);
        }
        c.check(meas, added);
        quorbel::engineContext().bEncConverting = false;
    }
}

TEST(EncNotes, DotsTakeTheDocumentsMarkOffsetOnceSet) {
    EncFixture f = piano({note({.byStaff = 0, .x = 40, .dots = 1}), rest(0, 1, 120, 0, 3)});
    f.measures[0].symbols[1].data[3] = b(1);  // the rest's dot byte
    finish(f);
    const auto r = import(f, Passes::First);
    ASSERT_EQ(r->first, 1);
    // Switches the documents from the built-in dot offset to the given one. It has to come before
    // the notes and rests are converted, because the offset is written into each of them at that
    // moment.
    r->doc->UpdateNoteMarkPos(0, 3);
    CEncMeas& e = *r->enc->m_arrMeas[0];
    CKvMeas& meas = r->meas(0, 0);
    for (const auto& symbol : e.m_arrSymNote) {
        if (symbol->WhatIsSymbol() == 9) ASSERT_EQ(EncToKVC_Note(*r->doc, *r->enc, e, *symbol, meas, symbol->WhatIsVoice()), 1);
        else ASSERT_EQ(EncToKVC_Rest(*r->doc, *r->enc, e, *symbol, meas, symbol->WhatIsVoice()), 1);
    }
    // Both switches are global. They are put back before the final checks, so that a failed check
    // does not leave them set for other tests.
    quorbel::EngineContext& context = quorbel::engineContext();
    context.markOffsetsSet = false;
    context.bEncConverting = false;
    std::vector<CKvMsg*> added = notesOf(meas);
    for (short i = 0; i < meas.GetMsgNum(); ++i)
        if (CKvMsg* m = meas.GetMsg(i); m && m->m_nKind == MsgKind::Rest) added.push_back(m);
    ASSERT_EQ(added.size(), 2u);
    // Notes and rests must agree: offset 3 gives 3 * 4 = 12 where the built-in offset would give
    // 8.
    for (const CKvMsg* m : added) EXPECT_EQ(m->m_wLayoutC, 3 * (kS >> 2)) << "kind " << int{m->m_nKind};
}

// A file of version 3 stores each symbol without its colour word and a note without its mark bytes: the
// notes, rests and ties keep their places and values in both byte orders; a note of another version whose
// data is as short still converts, without marks.
TEST(EncNotes, VersionThreeSymbolsWithoutColourWord) {
    const std::uint8_t up = staffByte(0, 0);
    const auto shortNote = [](SymbolDesc s) {
        // Takes the last four values off a note to get the short form. The dots byte stays, so it
        // may still announce a mark whose bytes are no longer there.
        s.data.resize(s.data.size() - 4);  // up mark, its place, down mark, its place
        return s;
    };
    struct Case {
        const char* name;
        std::uint16_t version;
        bool colorWord;
    };
    // The first two versions share the high byte 3 and differ in the low byte, so the layout must
    // depend on the high byte. The third keeps its colour word although its notes are equally
    // short.
    const Case cases[] = {{"version 0x305", 0x305, false}, {"version 0x3FF", 0x3FF, false}, {"version 0x105", 0x105, true}};
    for (const Case& c : cases) {
        for (const Order order : {Order::Little, Order::Big}) {
            SCOPED_TRACE(std::string(c.name) + (order == Order::Little ? ", little" : ", big"));
            std::vector<SymbolDesc> symbols = {
                shortNote(note({.byStaff = up, .x = 40, .y = 6, .value = 3, .byParam1 = 1, .dots = 0x81})),
                shortNote(note({.byStaff = up, .x = 160, .y = 6, .value = 4, .byParam1 = 2})),
                tie(up, 0, 40, 160, 6, 2),
                rest(up, 0, 280, 7, 4),
            };
            for (SymbolDesc& s : symbols) s.colorWord = c.colorWord;
            EncFixture f = piano(symbols);
            f.header.wVersion = c.version;
            finish(f);
            const auto r = import(f, Passes::Both, order);
            ASSERT_EQ(r->second, 1);
            const auto notes = notesOf(r->meas(0, 0));
            ASSERT_EQ(notes.size(), 2u);
            // The positions double as a check of the layout: if the reader took the colour word
            // wrongly, the fields behind it would shift and y would no longer be -32.
            for (const CKvMsg* n : notes) EXPECT_EQ(n->m_nY, kS - kS / 2 * 6);
            EXPECT_LT(notes[0]->m_nX, notes[1]->m_nX);
            EXPECT_EQ(notes[0]->m_wType, 3);
            EXPECT_EQ(notes[0]->m_byDots, 1);
            EXPECT_EQ(notes[1]->m_wType, 4);
            EXPECT_TRUE(children(*notes[0], MsgKind::Mark).empty()) << "no mark bytes, no mark";
            EXPECT_TRUE(children(r->meas(0, 0), MsgKind::FreeSlur).empty()) << "the tie binds the two notes";
            const auto rests = children(r->meas(0, 0), MsgKind::Rest);
            ASSERT_EQ(rests.size(), 1u);
            EXPECT_GT(rests[0]->m_nX, notes[1]->m_nX);
            EXPECT_EQ(rests[0]->m_wType, 4);
        }
    }
}

TEST(EncNotes, RestsAndDrumKeys) {
    const std::uint8_t up = 0;
    EncFixture f = piano({rest(up, 0, 40, 6, 3), rest(up, 0, 140, 6, 4)});
    f.tracks.push_back(plainTrack("Drums", 1, 0));
    f.tracks[1].byClef[0] = 7;
    // A system needs one staff record for each staff of its tracks. Without this third record the
    // numbers would not match and the system would get no block.
    f.systems[0].staves.push_back(plainStaff(400));
    // Both notes have key 49 and position 6. They differ in the staff alone: this one is on the
    // drum track, which is staff 2 of the score after the two piano staves.
    f.measures[0].symbols.push_back(note({.byStaff = staffByte(1, 0), .x = 40, .y = 6, .key = 49}));
    f.measures[0].symbols.push_back(note({.byStaff = up, .x = 240, .y = 6, .key = 49}));
    finish(f);
    const auto r = import(f);
    ASSERT_EQ(r->second, 1);
    const auto rests = children(r->meas(0, 0), MsgKind::Rest);
    ASSERT_EQ(rests.size(), 2u);
    EXPECT_EQ(rests[1]->m_nY - rests[0]->m_nY, kS / 2) << "a rest of value 4 lies half a space lower";
    const auto drums = notesOf(r->meas(2, 0));
    ASSERT_EQ(drums.size(), 1u);
    EXPECT_EQ(drums[0]->GetMidiKey(), 49);
    const auto plain = notesOf(r->meas(0, 0));
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_NE(plain[0]->GetMidiKey(), 49) << "other staves derive the key from the position";
}

// A piano track of two staves and two measures, each measure's symbols given.
EncFixture pianoTwoMeasures(std::vector<SymbolDesc> first, std::vector<SymbolDesc> second) {
    EncFixture f;
    f.tracks = {plainTrack("Piano", 2)};
    f.pages = {PageDesc{}};
    f.systems = {plainSystem(0, 0, 2, 40, {200, 300})};
    // Goes over pointers so that each list can be moved into its measure. Looping over copies
    // would leave the move without use.
    for (auto* symbols : {&first, &second}) {
        MeasDesc m;
        m.meas = plainMeasure(400, 20);
        m.symbols = std::move(*symbols);
        f.measures.push_back(std::move(m));
    }
    finish(f);
    return f;
}

// The score holds one head per staff position, place and voice, and no rest on a chord of its voice: such a
// note or rest goes to the next voice of the staff free at its x, with its own stem. A tied one takes its
// tie along (the tie symbol finds it in its new voice, in its measure or over the bar line), and the heads
// of one beam group that move together form a group of their own there. With no voice free it is counted.
// Every tie of the file joins two heads of one staff position with a tie symbol, also where the two ties of
// a chord are drawn at one head.
TEST(EncNotes, ASecondHeadOnOneStaffPositionGoesToTheNextFreeVoice) {
    // The two helpers make heads on the same staff position 6 and in the same voice 0, one plain
    // and one with an accidental. That is the clash the cases are about, as one voice can hold
    // just one of them at a place.
    const std::uint8_t up = staffByte(0, 0);
    const auto head = [&](std::int16_t x, std::uint8_t tie = 0, std::uint8_t value = 3) {
        return note({.byStaff = up, .x = x, .y = 6, .value = value, .byParam1 = tie});
    };
    const auto sharp = [&](std::int16_t x, std::uint8_t tie = 0, std::uint8_t value = 3) {
        return note({.byStaff = up, .x = x, .y = 6, .value = value, .byParam1 = tie, .accidental = 3});
    };
    // The expected result of one file. Voices are listed for x 40 in the first measure, so the
    // notes at the other places show up in the total and not in that list.
    struct Case {
        const char* name;
        std::vector<SymbolDesc> symbols;
        std::vector<SymbolDesc> next;  // the second measure's symbols
        std::size_t notes;             // in both measures
        std::size_t rests;
        std::vector<int> voices;  // the engine voices (file voice + 1) of the notes and rests at x 40, lowest first
        std::vector<std::pair<int, int>> groups;  // the beam groups of the first measure: voice, members
        bool ownStem;                             // the moved note stands alone in the measure
        int leftOut = 0;
    };
    // Fills the place completely: two clashing heads in voice 0 and one note in each of voices 1
    // to 7 make nine notes for eight voices. One must be left out and counted.
    std::vector<SymbolDesc> everyVoice = {head(40), sharp(40)};
    for (std::uint8_t v = 1; v < 8; ++v) everyVoice.push_back(note({.byStaff = up, .voice = v, .x = 40, .y = 2}));
    const Case cases[] = {
        {"F and F sharp", {head(40), sharp(40)}, {}, 2, 0, {1, 2}, {}, true},
        {"the next voice holds a note there", {head(40), sharp(40), note({.byStaff = up, .voice = 1, .x = 40, .y = 2})}, {},
         3, 0, {1, 2, 3}, {}, false},
        {"a rest on a chord", {head(40), note({.byStaff = up, .x = 40, .y = 8}), rest(up, 0, 40, 6, 3)}, {}, 2, 1, {1, 1, 2}, {},
         false},
        {"one head of a beam group", {head(40, 0, 4), sharp(40, 0, 4), head(80, 0, 4), beam(up, 0, {{.x1 = 40, .x2 = 80}})}, {},
         3, 0, {1, 2}, {{1, 2}}, true},
        {"two heads of a beam group",
         {head(40, 0, 4), sharp(40, 0, 4), head(80, 0, 4), sharp(80, 0, 4), beam(up, 0, {{.x1 = 40, .x2 = 80}})}, {},
         4, 0, {1, 2}, {{1, 2}, {2, 2}}, false},
        {"tied in the measure", {head(40), sharp(40, 1), head(160), sharp(160, 2), tie(up, 0, 40, 160, 6, 2)}, {},
         4, 0, {1, 2}, {}, false},
        {"both heads tied",
         {head(40, 1), sharp(40, 1), head(160, 2), sharp(160, 2), tie(up, 0, 40, 160, 6, 2), tie(up, 0, 32, 152, 6, 2)}, {},
         4, 0, {1, 2}, {}, false},
        {"tied over the bar line", {head(40), sharp(40, 1), tie(up, 0, 40, 20, 6, 2, 128)}, {head(20), sharp(20, 2)},
         4, 0, {1, 2}, {}, false},
        {"a chord whose two ties are drawn at one head",
         {head(40, 1), note({.byStaff = up, .x = 40, .y = 4, .byParam1 = 1}), head(160, 2),
          note({.byStaff = up, .x = 160, .y = 4, .byParam1 = 2}), tie(up, 0, 40, 160, 6, 2), tie(up, 0, 40, 160, 6, 2)},
         {}, 4, 0, {1, 1}, {}, false},
        {"every voice holds the place", everyVoice, {}, 8, 0, {1, 2, 3, 4, 5, 6, 7, 8}, {}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = import(c.next.empty() ? piano(c.symbols) : pianoTwoMeasures(c.symbols, c.next));
        ASSERT_EQ(r->second, 1);
        CKvMeas& meas = r->meas(0, 0);
        auto notes = notesOf(meas);
        const auto rests = children(meas, MsgKind::Rest);
        std::vector<CKvMsg*> slurs = children(meas, MsgKind::FreeSlur);
        if (!c.next.empty()) {
            for (CKvMsg* n : notesOf(r->meas(0, 1))) notes.push_back(n);
            for (CKvMsg* s : children(r->meas(0, 1), MsgKind::FreeSlur)) slurs.push_back(s);
        }
        EXPECT_EQ(notes.size(), c.notes);
        EXPECT_EQ(rests.size(), c.rests);
        std::vector<int> voices;
        // The expected x is the note area's start of 20 plus the symbol's 40, turned into measure
        // units. Rests are converted separately below because the result depends on the kind of
        // object.
        const short x = meas.AbsXToMeasX(20 + 40, MsgKind::Note);
        for (const CKvMsg* m : notesOf(meas))
            if (m->m_nX == x) voices.push_back(m->m_nVoice);
        for (const CKvMsg* m : rests)
            if (m->m_nX == meas.AbsXToMeasX(20 + 40, MsgKind::Rest)) voices.push_back(m->m_nVoice);
        std::sort(voices.begin(), voices.end());
        EXPECT_EQ(voices, c.voices);
        // The counter is kept on the file's document. Together with the note total it shows that a
        // head is either placed or counted, and does not vanish silently.
        EXPECT_EQ(r->enc->m_nLeftOutNotes, c.leftOut);
        EXPECT_EQ(r->enc->m_nLeftOutRests, 0);
        // A tie symbol that finds no note turns into a free slur, so an empty list means that each
        // tie was bound, including those whose note changed voice.
        EXPECT_TRUE(slurs.empty()) << "every tie symbol finds its note";
        // A tied piece keeps its tie flags in its new voice: the voice's notes start and end ties in pairs.
        for (int v : {1, 2}) {
            // A tie whose ends landed in different voices would give one voice a start too many
            // and the other an end too many. Comparing the counts per voice finds this even when
            // the totals are right.
            int starts = 0, ends = 0;
            for (const CKvMsg* n : notes) {
                if (n->m_nVoice != v) continue;
                starts += (n->m_wFlags & MsgFlag::TieStart) ? 1 : 0;
                ends += (n->m_wFlags & MsgFlag::TieEnd) ? 1 : 0;
            }
            EXPECT_EQ(starts, ends) << "voice " << v;
        }
        // Each note that starts a tie holds its tie symbol, ending at a note of its staff position.
        for (CKvMsg* n : notes) {
            if (!(n->m_wFlags & MsgFlag::TieStart)) continue;
            const short i = n->GetTieIndex(1);
            // The tie is a child of the note that starts it, and its m_nStem holds the id of the
            // note at the other end. The system's map is used because that note may lie in the
            // next measure.
            const CKvMsg* end =
                i >= 0 ? r->doc->mainSystem()->GetMsgFromMap(static_cast<std::uint32_t>(n->GetMsg(i)->m_nStem)) : nullptr;
            // Reports the failure and goes on with the next note, so that one lost tie neither
            // hides the others nor leads to the use of a null pointer.
            if (!end) {
                ADD_FAILURE() << "no tie at x " << n->m_nX << ", y " << n->m_nY;
                continue;
            }
            EXPECT_NE(end, n);
            // This settles the case with two ties drawn at position 6: one of them has to be given
            // to the heads at position 4, and binding both to position 6 would leave the lower
            // pair without a tie.
            EXPECT_EQ(end->m_nY, n->m_nY);
        }
        std::vector<std::pair<int, int>> groups;
        for (CKvMsg* g : children(meas, MsgKind::Beam)) groups.emplace_back(g->m_nVoice, g->GetMsgNum());
        std::sort(groups.begin(), groups.end());
        EXPECT_EQ(groups, c.groups);
        // Direct children of the measure stand outside chords and beam groups. Finding one of
        // voice 2 there shows that the moved head was not drawn into the group it came from.
        if (c.ownStem) {
            const auto alone = children(meas, MsgKind::Note);
            EXPECT_TRUE(std::any_of(alone.begin(), alone.end(), [](const CKvMsg* n) { return n->m_nVoice == 2; }))
                << "the moved note has its own stem";
        }
    }
}

TEST(EncNotes, MarkTableLooksUpEveryPairAndNothingElse) {
    int found = 0;
    // Tries each value a byte can hold, so the total of 48 fails when an entry is lost and also
    // when one is added by mistake.
    for (int code = 0; code < 256; ++code)
        if (const auto native = quorbel::enc::nativeMarkCode(code)) {
            ++found;
            // A native code of 0 would be easy to take for "no mark". A missing entry is reported
            // as an empty optional instead.
            EXPECT_GE(*native, 1);
        }
    EXPECT_EQ(found, 48);
    EXPECT_EQ(quorbel::enc::nativeMarkCode(70), 41);
    // Codes 3 and 47 are gaps inside the table's range: the lookup has to match codes exactly and
    // must not take a neighbour.
    EXPECT_EQ(quorbel::enc::nativeMarkCode(3), std::nullopt);
    EXPECT_EQ(quorbel::enc::nativeMarkCode(47), std::nullopt);
}

// ---- Hostile input --------------------------------------------------------------------------------------

TEST(EncConvert, ShortSymbolDataAndBadIndexesAreDropped) {
    const std::uint8_t up = staffByte(0, 0);
    SymbolDesc shortNote = note({.byStaff = up, .x = 40});
    // Cuts the data in the middle of the note's fields. The tie below loses even more, so both
    // converters have to check the length before they read.
    shortNote.data.resize(5);
    SymbolDesc shortTie = tie(up, 0, 10, 20, 6, 1);
    shortTie.data.resize(2);
    // Value 33 makes a rest over several measures. It is the one symbol of the four that must
    // survive, which shows that the bad ones before it do not stop the rest of the measure.
    SymbolDesc multiRest = rest(up, 0, 40, 6, 33);
    const auto r = import(piano({shortNote, shortTie, clefChange(up, 12, 30), multiRest}));
    ASSERT_EQ(r->second, 1);
    EXPECT_TRUE(notesOf(r->meas(0, 0)).empty());
    EXPECT_TRUE(children(r->meas(0, 0), MsgKind::FreeSlur).empty());
    EXPECT_TRUE(children(r->meas(0, 0), MsgKind::Clef).empty()) << "clef codes above 10 are dropped";
    EXPECT_EQ(children(r->meas(0, 0), MsgKind::MultiMeasRest).size(), 1u) << "font index 0 of no names: empty face";
}

TEST(EncConvert, ScoreFixtureConvertsInBothByteOrders) {
    const EncFixture f = scoreFixture();
    // The expected values are the same for both orders, so a field that is not swapped on reading
    // shows up as a wrong count, staff type or key.
    for (const Order order : {Order::Little, Order::Big}) {
        SCOPED_TRACE(order == Order::Little ? "little" : "big");
        const auto r = import(f, Passes::Both, order);
        ASSERT_EQ(r->read, 1);
        ASSERT_EQ(r->first, 1);
        ASSERT_EQ(r->second, 1);
        EXPECT_EQ(r->doc->GetPageNum(), 2);
        EXPECT_EQ(r->doc->GetPage(0)->GetBlockNum(), 2);
        EXPECT_EQ(r->doc->GetPage(1)->GetBlockNum(), 1);
        EXPECT_EQ(r->system().GetStaff(2)->m_byStaffType, 2);
        EXPECT_FALSE(children(r->meas(0, 1), MsgKind::Beam).empty());
        EXPECT_FALSE(children(r->meas(0, 2), MsgKind::CodaSegno).empty());
        EXPECT_EQ(r->meas(0, 4).m_byKeyCount, 3);
        // Staff 2 has a key of its own in the same measure, 2 against the 3 of staff 0, so a key
        // change must reach its own staff and not spread to the others.
        EXPECT_EQ(r->meas(2, 4).m_byKeyCount, 2);
        EXPECT_EQ(r->meas(0, 4).m_byKeyType, 2);
    }
}

}  // namespace
}  // namespace enc_convert_test
