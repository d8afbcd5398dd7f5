// The Encore converters of glyphs, lines, shapes, texts, lyrics, chord symbols, tempo marks, octave lines,
// continuing ties and staff names, on small scores written by the test builders.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/editing/symbol_sizes.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/import/enc_convert.h"
#include "engine/import/enc_convert_links.h"
#include "engine/import/enc_doc.h"
#include "engine/import/tests/enc_score_builder.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/text_records.h"
#include "platform/core/rounding.h"

// A namespace of its own, so that the builder names taken in below stay apart from those of other test sources.
namespace enc_links_test {
namespace {

using namespace enctest;

// The line space given to every test document, so expected heights and lengths can be written in
// it. It divides by 4, so kS / 2 = 8 and MulDiv(kS, -3, 4) = -12 are exact and no expectation
// hides a rounding.
constexpr int kS = 16;

// Owns both documents of one import, so pointers into the score stay valid while the test holds
// it. The three results are those of the reader and the two passes. A pass that did not run leaves
// its -1, so a check that second is 1 covers the whole chain.
struct Imported {
    std::unique_ptr<CKvDoc> doc = std::make_unique<CKvDoc>();
    std::unique_ptr<CEncDoc> enc = std::make_unique<CEncDoc>();
    int read = 0, first = -1, second = -1;

    // Dereferenced without a check, as are the staff and measure in meas(), so tests assert second
    // == 1 before they use either.
    CKvSystem& system() const { return *doc->mainSystem(); }
    CKvMeas& meas(int staff, int m) const { return *system().GetStaff(static_cast<short>(staff))->GetMeas(m); }
};

// Builds the file bytes, reads them and runs the two conversion passes, each only if the step
// before returned 1. The fixture must already be finished, since build() writes the sizes that
// finish() sets.
std::unique_ptr<Imported> import(const EncFixture& f, Order order = Order::Little) {
    auto r = std::make_unique<Imported>();
    // The staff and page sizes are set before the passes run, because the expected positions are
    // computed from them: four spaces make a staff of 64, and 7 * 16 / 2 gives 56.
    r->doc->m_nLineSpace = kS;
    r->doc->m_nStaffHeight = 4 * kS;
    r->doc->m_nStaffHeight78 = 7 * kS / 2;
    r->doc->m_pFileInfo->leftMargin_ = 30;
    r->doc->m_pFileInfo->topMargin_ = 40;
    r->doc->m_pFileInfo->usableWidth_ = 2000;
    r->doc->m_pFileInfo->usableHeight_ = 3000;
    r->read = r->enc->Read(nullptr, build(f, order).bytes);
    if (r->read != 1) return r;
    LONG w = 0, h = 0;
    r->first = FirstConvertEncToKvc(*r->doc, nullptr, *r->enc, w, h);
    if (r->first == 1) r->second = SecondConvertEncToKvc(*r->doc, nullptr, *r->enc);
    return r;
}

// One track of `staves` staves, systems of the given measure counts on one page; measures 300 wide, note
// area from 20.
EncFixture score(std::vector<std::uint16_t> systems, std::uint8_t staves = 1) {
    // The result is not finished: callers still add symbols or texts, which change the sizes, and
    // then call finish() themselves.
    EncFixture f;
    f.tracks = {plainTrack("Piano", staves)};
    f.pages = {PageDesc{}};
    std::uint16_t first = 0, y = 200;
    // The first measure and the height both run on from system to system. For {2, 2} with one
    // staff the systems start at measures 0 and 2 and at heights 200 and 200 + 80 + 100 = 380.
    for (std::uint16_t count : systems) {
        std::vector<std::uint16_t> ys;
        for (int k = 0; k < staves; ++k) ys.push_back(static_cast<std::uint16_t>(y + 80 * k));
        f.systems.push_back(plainSystem(0, first, count, 40, ys));
        first = static_cast<std::uint16_t>(first + count);
        y = static_cast<std::uint16_t>(y + 80 * staves + 100);
    }
    // After the loop above, first holds the total number of measures, so exactly as many are made
    // as the systems refer to.
    for (int i = 0; i < first; ++i) {
        MeasDesc m;
        m.meas = plainMeasure(300, 20);
        f.measures.push_back(m);
    }
    return f;
}

// Looks at the direct children only, in child order. A message that hangs on another message, as a
// lyric does on its note, is not found this way; allOf() is for those.
std::vector<CKvMsg*> children(CKvObject& parent, std::uint8_t kind) {
    std::vector<CKvMsg*> out;
    for (short i = 0; i < parent.GetMsgNum(); ++i)
        if (CKvMsg* m = parent.GetMsg(i); m && m->m_nKind == kind) out.push_back(m);
    return out;
}

// Walks the system's id map rather than the tree, so it finds messages at any depth and returns
// them by rising id. Ids start at 1, and empty slots are skipped. Tests that index the result rely
// on that order.
std::vector<CKvMsg*> allOf(CKvSystem& system, std::uint8_t kind) {
    std::vector<CKvMsg*> out;
    for (std::uint32_t id = 1; id < system.GetMapSize(); ++id)
        if (CKvMsg* m = system.GetMsgFromMap(id); m && m->m_nKind == kind) out.push_back(m);
    return out;
}

std::vector<CKvMsg*> pageTexts(const CKvPage& page) {
    std::vector<CKvMsg*> out;
    for (short i = 0; i < page.GetMsgNum(); ++i)
        if (CKvMsg* m = page.GetMsg(i); m && m->m_nKind == MsgKind::MultiLineText) out.push_back(m);
    return out;
}

// Turns plain numbers into converted 16-bit values. The length is not fixed at nine: the framed
// text in ShortDataIsDropped passes twelve values, 24 bytes.
std::vector<Datum> nine(std::vector<std::int16_t> v) {
    std::vector<Datum> d;
    for (std::int16_t x : v) d.push_back(c16(x));
    return d;
}

// Each row gets a score of its own with a single marking, so the one message found can only come
// from that row's symbol kind.
TEST(EncLinks, PointSymbolsByTable) {
    struct Case {
        std::uint8_t byKind;
        std::uint8_t kind;
        std::uint16_t code;
    };
    // The dynamics rows pin the ends of two ranges: 128 to 138 give codes 1 to 11, and 170 and 171
    // carry on with 12 and 13 although their symbol kinds lie far apart from the first range.
    const Case cases[] = {{128, MsgKind::Dynamic, 1},   {138, MsgKind::Dynamic, 11}, {170, MsgKind::Dynamic, 12},
                          {171, MsgKind::Dynamic, 13},  {165, MsgKind::PedalLine, 3}, {163, MsgKind::MeasRepeat, 3},
                          {167, MsgKind::Caesura, 0},   {168, MsgKind::Breath, 0},   {169, MsgKind::Flower, 0},
                          {237, MsgKind::Slide1, 0},    {238, MsgKind::Slide2, 0},   {175, MsgKind::Slide3, 0},
                          {239, MsgKind::Slide4, 0},    {240, MsgKind::CircleUp, 0}, {241, MsgKind::CircleDown, 0},
                          {246, MsgKind::BigCircleDown, 0}};
    for (const Case& c : cases) {
        // The kind is widened to int so that the trace shows a number; a std::uint8_t would be
        // printed as a character.
        SCOPED_TRACE(int{c.byKind});
        EncFixture f = score({2});
        f.measures[0].symbols = {marking(0, 0, c.byKind, {c16(100), c16(-2), c16(0)})};
        finish(f);
        const auto r = import(f);
        ASSERT_EQ(r->second, 1);
        const auto made = children(r->meas(0, 0), c.kind);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0]->m_wType, c.code);
        EXPECT_EQ(made[0]->m_nY, kS + kS);  // Yh(-2) = S + S
    }
}

TEST(EncLinks, MidiEventAndSigns) {
    EncFixture f = score({2});
    f.measures[0].symbols = {
        marking(0, 0, 52, {c16(20), c16(0), c16(0), c16(0), c16(0), c16(0), c16(0), b(0), b(0), b(0), b(144), b(60), b(100)}),
        marking(0, 0, 162, {c16(40), c16(10), c16(0)}), marking(0, 0, 166, {c16(80), c16(10), c16(0)})};
    finish(f);
    const auto r = import(f);
    ASSERT_EQ(r->second, 1);
    const auto midi = children(r->meas(0, 0), MsgKind::MidiShort);
    ASSERT_EQ(midi.size(), 1u);
    // The last three data bytes are packed with the first one lowest: 144 = 0x90, 60 = 0x3C and
    // 100 = 0x64 give 0x643C90.
    EXPECT_EQ(midi[0]->m_dwLinkID, 0x643C90u);
    const auto signs = children(r->meas(0, 0), MsgKind::CodaSegno);
    ASSERT_EQ(signs.size(), 2u);
    // Both signs carry the same second value, 10, in the file, so the different styles and link
    // ids expected here do not come from that value.
    EXPECT_EQ(signs[0]->m_wStyle, 513);
    EXPECT_EQ(signs[0]->m_dwLinkID, 10u);
    EXPECT_EQ(signs[1]->m_wStyle, 769);
    EXPECT_EQ(signs[1]->m_dwLinkID, 8u);
}

// All symbols sit in the first of three measures, each 300 wide. The converted and the dropped
// ones share one score, so the exact counts below also show that a dropped symbol leaves no
// message of those kinds behind.
TEST(EncLinks, ExtentSymbols) {
    EncFixture f = score({3});
    auto& m = f.measures[0].symbols;
    // A line whose end lies above its start, drawn from the other end.
    m.push_back(lineSymbol(0, 28, 20, 40, 0, 100, 10, 1, 1));
    // A hairpin ending two measures on: the middle measure counts whole.
    m.push_back(lineSymbol(0, 29, 200, 0, 2, 50, 20, 0, 0));
    // A hairpin opening the other way: kept at its start, its legs there.
    m.push_back(lineSymbol(0, 29, 20, 0, 0, 120, 20, 0, 3));
    // A trill line with its mark.
    m.push_back(spanSymbol(0, 53, {0, 0, 40, 10, 0, 200, 10, 0, 0}));
    // A slur whose end lies past its end measure, an arpeggio that starts past its measure: dropped.
    m.push_back(spanSymbol(0, 33, {20, 6, 60, 10, 1, 400, 6, 0, 0}));
    m.push_back(spanSymbol(0, 34, {0, 0, 350, -20, 0, 350, 20, 0, 0}));
    // An extent past the last measure: dropped.
    m.push_back(lineSymbol(0, 44, 20, 0, 9, 50, 0, 0, 0));
    finish(f);
    const auto r = import(f);
    ASSERT_EQ(r->second, 1);
    CKvMeas& meas = r->meas(0, 0);
    const auto lines = children(meas, MsgKind::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->m_nY, kS + 10) << "anchored at the end";
    // The far end is held relative to the anchor: the heights 40 and 10 give 30, and the x
    // positions 20 and 100 give a length of 80.
    EXPECT_EQ(lines[0]->m_nY2, 30);
    EXPECT_EQ(lines[0]->m_nX2, 80);
    const auto hairpins = children(meas, MsgKind::Hairpin);
    ASSERT_EQ(hairpins.size(), 2u);
    // The order of the two hairpins is not assumed. The sign of the length tells them apart, and
    // it shows only after the cast, because m_wValue is read as unsigned.
    const bool reversedFirst = static_cast<std::int16_t>(hairpins[0]->m_wValue) < 0;
    CKvMsg* reversed = hairpins[reversedFirst ? 0 : 1];
    CKvMsg* long_ = hairpins[reversedFirst ? 1 : 0];
    EXPECT_EQ(reversed->m_nX, meas.AbsXToMeasX(20, MsgKind::Hairpin));
    // From 20 to 120 is 100, less half a space, 8, gives 92; the minus sign marks the hairpin that
    // opens the other way.
    EXPECT_EQ(static_cast<std::int16_t>(reversed->m_wValue), -(100 - kS / 2));
    // The rest of the start measure (100), the whole middle measure (300) and 50 in the last one,
    // less 8, make 442.
    EXPECT_EQ(static_cast<std::int16_t>(long_->m_wValue), (300 - 200) + 300 + 50 - kS / 2);
    // The hairpin's ends have the heights 0 and 20. Their middle is 10, which gives the y of kS +
    // 10 checked below, and the two values 10 and -10 are the distances of the ends from that
    // middle.
    EXPECT_EQ(static_cast<std::int32_t>(long_->m_dwLinkID), 10);
    EXPECT_EQ(long_->m_nY2, -10);
    EXPECT_EQ(long_->m_nY, kS + 10);
    const auto trills = children(meas, MsgKind::TrillLine);
    const auto marks = children(meas, MsgKind::Mark);
    ASSERT_EQ(trills.size(), 1u);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0]->m_wStyle, 25);
    // The mark takes the first three spaces, 48, so of the 200 - 40 = 160 units the line keeps
    // 112.
    EXPECT_EQ(trills[0]->m_nX2, 160 - 3 * kS);
    // The line's start is the mark's start moved right by the same 48 units. The shift is scaled
    // to 256ths of the measure's width and added after the conversion of 40; converting 88 in one
    // step could round differently.
    EXPECT_EQ(trills[0]->m_nX, meas.AbsXToMeasX(40, MsgKind::TrillLine) +
                                   MulDiv(3 * kS, 256, meas.widthForKind(MsgKind::TrillLine)));
    EXPECT_EQ(marks[0]->m_nX, meas.AbsXToMeasX(40, MsgKind::Mark));
    // The slur's end at 400 and the arpeggio's start at 350 both lie beyond a measure width of
    // 300.
    EXPECT_TRUE(children(meas, MsgKind::FreeSlur).empty());
    EXPECT_TRUE(children(meas, MsgKind::RolledChord).empty());
}

// Every converter fed a symbol whose data ends one byte before the last field it reads drops it.
TEST(EncLinks, ShortDataIsDropped) {
    struct Case {
        std::uint8_t kind;  // symbol kind: 5, 6 or 7
        std::uint8_t byKind;
        std::vector<Datum> data;
        std::size_t needed;  // bytes up to the end of the last field read
    };
    // One list of nine 16-bit values, 18 bytes, serves several symbol kinds. What differs is how
    // far each converter reads, so the same list is cut at 14, 16 or 18 bytes in the table below.
    const std::vector<Datum> line = {c16(0), c16(0), c16(10), c16(0), c16(0), c16(50), c16(0), c16(1), c16(1)};
    const std::vector<Datum> span = nine({0, 0, 10, 0, 0, 50, 0, 0, 0});
    std::vector<Datum> midi = {c16(20), c16(0), c16(0), c16(0), c16(0), c16(0), c16(0), b(0), b(0), b(0), b(144), b(60), b(100)};
    std::vector<Datum> metro = nine({10, 0, 0, 0, 0, 0, 0, 0, 0});
    // These values follow the nine 16-bit ones and add 1 + 1 + 2 + 2 + 2 + 1 bytes, which gives
    // the 27 the metronome case needs.
    for (Datum d : {b(3), b(0), c16(96), c16(0), c16(16), b(0)}) metro.push_back(d);
    const std::vector<Datum> framed = nine({0, 0, 10, -40, 0, 200, -10, 0, 24, 0, -2, 0});
    const std::vector<Case> cases = {
        {5, 128, {c16(10), c16(0)}, 4},   {5, 162, {c16(10), c16(0)}, 4}, {5, 52, midi, 20},
        {5, 28, line, 18},                {5, 25, line, 16},              {5, 44, line, 18},
        {5, 29, line, 18},                {5, 31, line, 14},              {5, 37, line, 14},
        {5, 34, span, 14},                {5, 53, span, 14},              {5, 33, span, 16},
        {5, 48, span, 16},                {5, 36, line, 18},              {5, 30, framed, 24},
        {5, 50, metro, 27},               {6, 0, {c16(10), c16(0), c16(24), c16(0), c16(0), b('a'), b(0)}, 6},
        {7, 1, {c16(10), b(0), b(4), c16(0)}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.byKind));
        EncFixture f = score({2});
        // Lyrics hang on a note, so the measure has one; otherwise the lyric case could pass for
        // lack of an owner and not because its data is short.
        f.measures[0].symbols = {note({.x = 10, .y = 6})};
        SymbolDesc s;
        // The symbol kind sits in the upper four bits; the lower four, the voice, stay 0.
        s.byType_Voice = static_cast<std::uint8_t>(c.kind << 4);
        s.byKind = c.byKind;
        s.data = c.data;
        s.byParam1 = c.kind == 7 ? 2 : 0;
        // Cut the data to one byte less than needed: a raw byte list of the little-endian values.
        std::vector<std::uint8_t> bytes = littleEndian(c.data);
        // resize() below would pad a list that is too short with zeros instead of cutting it, so
        // the full data must reach the needed length first.
        ASSERT_GE(bytes.size(), c.needed);
        bytes.resize(c.needed - 1);
        s.data.clear();
        // The cut can fall inside a 16-bit value, which only single bytes can express. The file is
        // written little-endian here, so these bytes equal what the whole values would have given.
        // byLength stays unset and follows the shortened data, so the symbol record itself remains
        // consistent.
        for (std::uint8_t v : bytes) s.data.push_back(b(v));
        f.measures[0].symbols.push_back(s);
        // Gives the framed text an entry to refer to, so that the short data is what makes it
        // drop.
        f.texts = std::vector<TextEntryDesc>{TextEntryDesc{{{0, 0}}, {{0, 24, 0}}, "text", true, {}, {}, {}}};
        // The same score without the symbol under test, copied before either one is finished so
        // that each gets sizes of its own.
        EncFixture without = f;
        without.measures[0].symbols.pop_back();
        finish(f);
        finish(without);
        const auto r = import(f);
        const auto baseline = import(without);
        ASSERT_EQ(r->second, 1);
        // Counts messages of every kind in the system, so a message of an unexpected kind made
        // from the short data shows up as well.
        const auto count = [](Imported& i) {
            std::size_t n = 0;
            for (std::uint32_t id = 1; id < i.system().GetMapSize(); ++id) n += i.system().GetMsgFromMap(id) ? 1 : 0;
            return n;
        };
        EXPECT_EQ(count(*r), count(*baseline));
    }
}

TEST(EncLinks, FramedTexts) {
    struct Case {
        const char* name;
        std::string text;
        std::uint16_t height;
        std::int16_t right;
        std::vector<std::uint8_t> runs;  // the run groups and line breaks after the first format
        std::vector<ENC_TEXTPOS> pos = {{0, 0}};
    };
    // The format items of a second run that names no sub-text: font 0, style 0, the previous size.
    const std::vector<std::uint8_t> second = {2, 0, 0, 3, 0, 4, 18, 0, 5, 0, 0, 0, 0, 7, 0, 0, 0, 0};
    // Item 6 is a piece of text: a 16-bit length, low byte first, then the characters. The first
    // run ends where the second starts, at character 1, so it holds just the A.
    std::vector<std::uint8_t> twoRuns = {6, 1, 0, 'A'};
    twoRuns.insert(twoRuns.end(), second.begin(), second.end());
    // The character is made an int because a braced list in a range-based for needs one common
    // element type.
    for (int v : {6, 1, 0, int{'B'}}) twoRuns.push_back(static_cast<std::uint8_t>(v));
    // The third run starts past the end: its format, no text.
    for (std::uint8_t v : {2, 0, 0, 3, 1, 4, 18, 0, 5, 0, 0, 0, 0, 7, 0, 0, 0, 0}) twoRuns.push_back(v);
    // An empty runs list means that the text must be dropped. A lone CR is written as CR LF and
    // counts as two in the length, so A and its break give 3. The byte 4 becomes an item 10
    // between two pieces of text; in the literal, \4 ends before the C, which is no octal digit.
    // The narrow box reaches from 10 to 18, only 8 wide.
    const std::vector<Case> cases = {
        {"CR LF", "AB\r\nC", 24, 200, {6, 4, 0, 'A', 'B', 13, 10, 6, 1, 0, 'C'}},
        {"lone CR and 4", "A\rB\4C", 24, 200, {6, 3, 0, 'A', 13, 10, 6, 1, 0, 'B', 10, 6, 1, 0, 'C'}},
        {"height 180", "AB", 180, 200, {}},
        {"narrow box", "AB", 24, 18, {}},
        {"a run without format, a start past the end", "AB", 24, 200, twoRuns, {{0, 0}, {1, 9}, {40, 0}}},
        {"the first run without format", "AB", 24, 200, {}, {{0, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncFixture f = score({2});
        f.measures[0].symbols = {framedText(0, 10, -40, 0, c.right, -10, -2, 0)};
        f.texts = std::vector<TextEntryDesc>{TextEntryDesc{c.pos, {{0, c.height, 1}}, c.text, true, {}, {}, {}}};
        finish(f);
        const auto r = import(f);
        ASSERT_EQ(r->second, 1);
        const auto texts = children(r->meas(0, 0), MsgKind::MultiLineText);
        if (c.runs.empty()) {
            EXPECT_TRUE(texts.empty());
            continue;
        }
        ASSERT_EQ(texts.size(), 1u);
        const auto head = std::as_const(*texts[0]).head();
        // The part shared by all texts that are kept: 0xFE, 0xFF is the -2 passed to framedText(),
        // low byte first, and the size 18 is three quarters of the height 24.
        std::vector<std::uint8_t> expected = {1, 0xFE, 0xFF, 2, 0, 0, 3, 1, 4, 18, 0, 5, 0, 0, 0, 0, 7, 0, 0, 0, 0};
        expected.insert(expected.end(), c.runs.begin(), c.runs.end());
        EXPECT_EQ(std::vector<std::uint8_t>(head.begin(), head.end()), expected);
    }
}

TEST(EncLinks, LyricsTakeTheNearerNoteAndSetTheirVerseLine) {
    EncFixture f = score({2});
    f.systems[0].staves[0].bySongPos[1] = -4;
    // The lyric at 70 lies 50 from both notes, at 20 and 120, so it tests the tie, which goes to
    // the left note; the one at 118 is clearly nearer the right note.
    f.measures[0].symbols = {note({.x = 20, .y = 6}), note({.x = 120, .y = 8}),
                             lyric(0, 1, 70, "mid", 0, 12), lyric(0, 2, 118, "\x82\xA0", 0, 12),
                             lyric(0, 9, 20, "nine", 0, 12)};
    finish(f);
    const auto r = import(f);
    ASSERT_EQ(r->second, 1);
    CKvMeas& meas = r->meas(0, 0);
    const auto lyrics = allOf(r->system(), MsgKind::Text);
    ASSERT_EQ(lyrics.size(), 2u) << "verse 9 is dropped";
    for (CKvMsg* lyric : lyrics) {
        auto* owner = static_cast<CKvMsg*>(lyric->m_pParent);
        const auto record = quorbel::readLyricRecord(std::as_const(*lyric).head());
        ASSERT_TRUE(record);
        // The verse is told by m_nY, which counts from 0: verse 1 has 0 and verse 2 has 1. The
        // order of the lyrics therefore does not matter.
        if (lyric->m_nY == 0) {
            EXPECT_EQ(owner->m_nX, children(meas, MsgKind::Note).front()->m_nX) << "halfway: the left note";
            EXPECT_EQ(record->text, u"mid");
            // Three quarters of the file's height of 12.
            EXPECT_EQ(record->size, 9);
        } else {
            EXPECT_EQ(lyric->m_nY, 1);
            // The bytes 82 A0 are the Shift-JIS form of U+3042, so the text must be decoded and
            // not copied byte by byte.
            EXPECT_EQ(record->text, u"\u3042");
        }
    }
    // The song position -4 means four half spaces down: 16 + 32 = 48. Less the text size 9 and
    // plus half a space, 8, that makes 47, held under index 1 for the second verse.
    EXPECT_EQ(meas.m_anDrawCache[1], kS + 2 * kS - 9 + kS / 2);
}

TEST(EncLinks, ChordSymbols) {
    EncFixture f = score({2});
    f.measures[0].symbols = {chordSymbol(0, 10, 0, 4, 1, 2), chordSymbol(0, 60, 2, 2, 0, 2), chordSymbol(0, 100, 7, 0, 0, 0),
                             chordSymbol(0, 140, 0, 0, 64, 0)};
    finish(f);
    const auto r = import(f);
    ASSERT_EQ(r->second, 1);
    const auto chords = allOf(r->system(), MsgKind::ChordSymbol);
    ASSERT_EQ(chords.size(), 2u) << "a root letter above 6 and a suffix code of 64 are dropped";
    auto* withBass = dynamic_cast<CChordSymbol*>(chords[0]);
    auto* sameBass = dynamic_cast<CChordSymbol*>(chords[1]);
    ASSERT_TRUE(withBass && sameBass);
    // The stored bass number is one higher than the root number, which leaves 0 free to mean that
    // no separate bass is shown.
    EXPECT_EQ(withBass->m_nBassNo, CChordSymbol::RootNoFromOldVersion(4, 0) + 1);
    EXPECT_EQ(sameBass->m_nBassNo, 0) << "a bass equal to the root";
}

TEST(EncLinks, MetronomeUnits) {
    EXPECT_EQ(EncBeatUnit(2), 2);
    // Setting the top bit on unit 2 moves the result from 2 to 6, so the bit must be evaluated and
    // not passed through.
    EXPECT_EQ(EncBeatUnit(0x82), 6);
    EncFixture f = score({2});
    f.measures[0].symbols = {metronome(0, 10, 10, 2, 0x82, 0), metronome(0, 100, 10, 3, 0, 96)};
    finish(f);
    const auto r = import(f);
    ASSERT_EQ(r->second, 1);
    const auto marks = children(r->meas(0, 0), MsgKind::Metronome);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_NE(marks[0]->m_wType, 0xFFFF) << "tempo 0: the second part is a note";
    EXPECT_EQ(marks[1]->m_wType, 0xFFFF) << "a tempo: the second part is a number";
    EXPECT_EQ(marks[1]->m_dwLinkID, 96u);
    // The height 10 counts half spaces upwards: 48 - 80 = -32.
    EXPECT_EQ(marks[0]->m_nY, 3 * kS - kS / 2 * 10);
}

TEST(EncLinks, DocumentTexts) {
    EncFixture f = score({1});
    f.pages = {PageDesc{}, PageDesc{}, PageDesc{}, PageDesc{}, PageDesc{}, PageDesc{}};
    f.systems.clear();
    f.measures.clear();
    for (std::uint16_t p = 0; p < 6; ++p) {
        f.systems.push_back(plainSystem(p, p, 1, 40, {200}));
        MeasDesc m;
        m.meas = plainMeasure();
        f.measures.push_back(m);
    }
    ENC_TITLE title;
    title.Subtitle[0].szText = text<64>("Title");
    title.Subtitle[0].wFontHt = 24;
    title.Subtitle[0].wStyle = 1;
    title.Subtitle[6].szText = text<64>("Composer");
    title.Subtitle[10].szText = text<64>("Head");
    title.Subtitle[10].wFontHt = 0x10A;
    title.Subtitle[10].wAlign = 1;
    title.Subtitle[10].wFirstPage = 0xFFFF;
    title.Subtitle[10].wPageStep = 1;
    title.Subtitle[10].byAttribute = 7;
    title.Copyright[0].szText = text<128>("(c)");
    title.Copyright[0].wFirstPage = 1;
    title.Copyright[0].wPageStep = 1;
    f.title = title;
    finish(f);
    const auto r = import(f);
    ASSERT_EQ(r->second, 1);
    CKvDoc& doc = *r->doc;

    std::vector<std::uint8_t> run;
    // Starting at -1 shows that the call really writes the zeros expected below.
    std::int32_t w = -1, h = -1;
    // The return value is the length of the run: 24 bytes of format items, 3 for the text item's
    // head and 7 for Title with its CR LF.
    EXPECT_EQ(EncToKVC_MakeText(doc, *r->enc, &r->enc->m_Title.Subtitle[0], 3, run, w, h), 34);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    // Unlike in framed texts, the height 24 is kept as the size and not scaled to 18.
    const std::vector<std::uint8_t> pinned = {1, 1, 0, 2, 0, 0, 3, 1, 4, 24, 0, 5, 0, 0, 0, 0, 7, 0, 0, 0, 0, 9, 0, 0,
                                              6, 7, 0, 'T', 'i', 't', 'l', 'e', 13, 10};
    EXPECT_EQ(std::vector<std::uint8_t>(run.begin(), run.end()), pinned);

    // These calls write into the pages of the converted document, so they come after the check
    // that both passes succeeded.
    EncToKVC_Title(doc, nullptr, *r->enc);
    EncToKVC_Copyright(doc, nullptr, *r->enc);
    EncToKVC_Header(doc, nullptr, *r->enc);
    EncToKVC_Footer(doc, nullptr, *r->enc);
    std::vector<int> copyrightPages;
    for (short p = 0; p < doc.GetPageNum(); ++p) {
        const auto texts = pageTexts(*doc.GetPage(p));
        for (CKvMsg* t : texts)
            if (t->m_wStyle == 0) copyrightPages.push_back(p);
        if (p == 0) {
            const std::int32_t width = doc.GetPage(0)->m_rcPage.right - doc.GetPage(0)->m_rcPage.left;
            ASSERT_EQ(texts.size(), 2u) << "two non-empty title groups";
            // One text stands at half the page width and the other at the full width; comparing
            // the sum avoids relying on their order.
            EXPECT_EQ(texts[0]->m_nX + texts[1]->m_nX, width / 2 + width);
        }
    }
    EXPECT_EQ(copyrightPages, (std::vector<int>{1, 3, 5}));
    const auto head = std::as_const(doc.m_MsgHeadFoot63).head();
    // The font height 0x10A arrives as 0x0A, 0, so only its low byte is kept. The text follows its
    // 16-bit length, 4.
    const std::vector<std::uint8_t> header = {0, 0, 0x0A, 0, 2, 7, 0, 0, 2, 0, 4, 0, 'H', 'e', 'a', 'd',
                                              0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(head.begin(), head.end()), header);
    EXPECT_EQ(doc.m_MsgHeadFoot64.headSize(), 0) << "both footer texts empty: nothing written";
}

// As signed 16-bit numbers the first page is -2 and the step -1. A page loop might not move
// forward with such values; the call must return and leave exactly one text on the only page.
TEST(EncLinks, CopyrightStepsBelowZeroEnd) {
    EncFixture f = score({1});
    ENC_TITLE title;
    title.Copyright[0].szText = text<128>("(c)");
    title.Copyright[0].wFirstPage = 0xFFFE;
    title.Copyright[0].wPageStep = 0xFFFF;
    f.title = title;
    finish(f);
    const auto r = import(f);
    ASSERT_EQ(r->second, 1);
    EncToKVC_Copyright(*r->doc, nullptr, *r->enc);
    EXPECT_EQ(pageTexts(*r->doc->GetPage(0)).size(), 1u);
}

std::vector<CKvMsg*> octaveLines(Imported& r) { return allOf(r.system(), MsgKind::OctaveLine); }

TEST(EncLinks, OctaveLines) {
    {
        SCOPED_TRACE("within one block");
        EncFixture f = score({5});
        f.measures[2].symbols = {marking(0, 0, 16, {c16(40), c16(10), c16(0)})};
        f.measures[4].symbols = {marking(0, 0, 17, {c16(100), c16(10), c16(0)})};
        finish(f);
        const auto r = import(f);
        ASSERT_EQ(r->second, 1);
        const auto lines = octaveLines(*r);
        ASSERT_EQ(lines.size(), 1u);
        CKvBlock& block = *r->doc->GetPage(0)->GetBlock(0);
        EXPECT_EQ(lines[0]->m_pParent, &r->meas(0, 2));
        // The line starts one space left of its symbol and ends three spaces before the end
        // symbol, which leaves 100 - 40 - 2 * kS plus the distance between the two measures.
        EXPECT_EQ(lines[0]->m_nX2, block.m_arrMeasX[4] - block.m_arrMeasX[2] + 100 - 40 - 2 * kS);
        EXPECT_EQ(lines[0]->m_nX, r->meas(0, 2).AbsXToMeasX(40 - kS, MsgKind::OctaveLine));
        EXPECT_EQ(lines[0]->m_wType, 1);
        EXPECT_EQ(lines[0]->m_nY2, kS) << "above the staff: the hook height is at least S";
    }
    {
        SCOPED_TRACE("over a system break, a start after a start, an unended line");
        EncFixture f = score({2, 2});
        // This line is still open when the next start comes in measure 1, so it is discarded. The
        // second line then crosses the system break and gives two messages, and the start at 100
        // has no end symbol and gives the third.
        f.measures[0].symbols = {marking(0, 0, 18, {c16(20), c16(-20), c16(0)})};
        f.measures[1].symbols = {marking(0, 0, 16, {c16(40), c16(12), c16(0)})};
        f.measures[2].symbols = {marking(0, 0, 17, {c16(60), c16(12), c16(0)}), marking(0, 0, 16, {c16(100), c16(20), c16(0)})};
        finish(f);
        const auto r = import(f);
        ASSERT_EQ(r->second, 1);
        const auto lines = octaveLines(*r);
        ASSERT_EQ(lines.size(), 3u) << "the discarded first line is not added";
        CKvBlock& first = *r->doc->GetPage(0)->GetBlock(0);
        CKvBlock& second = *r->doc->GetPage(0)->GetBlock(1);
        const std::int32_t w1 = first.m_rcBlock.right - first.m_rcBlock.left;
        // The first part runs to the block's right edge, less the same three spaces; the + kS is
        // the start's shift to the left.
        EXPECT_EQ(lines[0]->m_nX2, w1 - first.m_arrMeasX[1] - 40 + kS - 3 * kS);
        EXPECT_EQ(lines[1]->m_nX, 0);
        EXPECT_EQ(lines[1]->m_pParent, &r->meas(0, 2));
        const std::int32_t w2 = second.m_rcBlock.right - second.m_rcBlock.left;
        const std::int32_t r2 = w2 - r->meas(0, 2).m_nHeaderWidth - second.m_arrMeasX[0];
        // The block's position and width cancel out: what remains is 60 - 3 * kS less the
        // measure's header width.
        EXPECT_EQ(lines[1]->m_nX2, static_cast<std::int16_t>(second.m_arrMeasX[0] - second.m_rcBlock.right - 3 * kS + r2 + 60 +
                                                             second.m_rcBlock.left));
        EXPECT_EQ(lines[2]->m_nX2, w2 - second.m_arrMeasX[0] - 100 + kS - 3 * kS) << "unended: to the staff's end";
        EXPECT_EQ(lines[2]->m_nY2, 2 * kS) << "far above the staff";
    }
}

TEST(EncLinks, ContinuingTieToAnotherPitchBecomesASlur) {
    EncFixture f = score({2});
    // The tie starts at the note with height 6, but the next measure's note has height 8. A tie
    // cannot join two pitches, so a free slur is expected in its place.
    f.measures[0].symbols = {note({.x = 200, .y = 6, .byParam1 = 1}), tie(0, 0, 200, 30, 6, 3, 1)};
    f.measures[1].symbols = {note({.x = 10, .y = 8})};
    finish(f);
    const auto r = import(f);
    ASSERT_EQ(r->second, 1);
    const auto slurs = children(r->meas(0, 0), MsgKind::FreeSlur);
    ASSERT_EQ(slurs.size(), 1u);
    // From 200 in the first measure, 300 wide, to 30 in the next, less the note area's offset of
    // 20: 110.
    EXPECT_EQ(slurs[0]->m_nX2, 300 + 30 - 20 - 200);
    EXPECT_EQ(static_cast<std::int32_t>(slurs[0]->m_dwLinkID), MulDiv(kS, -3, 4));
}

TEST(EncLinks, PianoNameCentredOnTheFirstBlockOnly) {
    EncFixture f = score({1, 1}, 2);
    finish(f);
    const auto before = import(f);
    ASSERT_EQ(before->second, 1);
    CKvBlock& first = *before->doc->GetPage(0)->GetBlock(0);
    CKvBlock& second = *before->doc->GetPage(0)->GetBlock(1);
    // The names' entries come with the first layout of the blocks (the route draws them between the passes).
    first.SetStaffNamePoint();
    second.SetStaffNamePoint();
    ASSERT_GE(first.m_arrStaffNamePt.size(), 1u);
    ASSERT_TRUE(first.m_arrStaffNamePt[0]);
    // Plain copies of the heights, taken before the correction changes the entries.
    const int y = first.m_arrStaffNamePt[0]->y;
    // The 0 stands in when the second block has no name entry; the comparison at the end is made
    // only if there is one.
    const int y2 = second.m_arrStaffNamePt.empty() || !second.m_arrStaffNamePt[0] ? 0 : second.m_arrStaffNamePt[0]->y;
    // The correction moves the first block's name by half the staff distance.
    EncToKVC_StaffNamePos_Correction(*before->doc, *before->enc);
    // With two staves, half the distance between their rows puts the name midway between them.
    EXPECT_EQ(first.m_arrStaffNamePt[0]->y - y, (first.rowY(1) - first.rowY(0)) / 2);
    if (!second.m_arrStaffNamePt.empty() && second.m_arrStaffNamePt[0]) {
        EXPECT_EQ(second.m_arrStaffNamePt[0]->y, y2);
    }
}

}  // namespace
}  // namespace enc_links_test
