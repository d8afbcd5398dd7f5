/*
 * Turns page descriptions into bytes with the builder, loads them, and compares the resulting
 * staves, symbols, specials and graphics with literal numbers. Tests of whole pages go through
 * load, staffOf or SetNewInfos, while others call the fixed-point helpers, the node list or a
 * single list's Load directly. Further tests feed in wrong lengths, every shorter cut of a full
 * page, and envelopes whose layout does not hold. Pointers fetched from a page belong to that
 * page's model, so a test has to keep the page while it uses them. The last test ties the fuzz
 * seed files on disk to the same fixtures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/import/page_data.h"
#include "engine/import/tests/page_data_builder.h"

// A namespace of its own, so that the builder names taken in below stay apart from those of other test sources.
namespace page_data_test {
namespace {

using namespace pagetest;

// Fixed numbers carry 16 fraction bits, so this is one half and 2.5 is fx(2) + kHalf = 0x28000.
constexpr std::int32_t kHalf = 0x8000;
// The product must fit a signed 32-bit integer, so whole has to lie between -32768 and 32767.
constexpr std::int32_t fx(std::int32_t whole) { return whole * 65536; }

// Callers often pass a temporary, as in load(writePageData(desc)), and the page outlives it.
// Nothing in the loaded model may therefore still point into bytes.
std::unique_ptr<CUPage> load(const std::vector<std::uint8_t>& bytes, std::int16_t revision = 500) {
    auto page = std::make_unique<CUPage>();
    page->SetNewInfos(PageBytes(bytes), revision);
    return page;
}

// One staff of the given symbols, loaded.
std::unique_ptr<CUPage> staffOf(std::vector<SymbolDesc> symbols, std::int16_t space = 5, std::int32_t leftX = fx(2)) {
    // Everything not set here keeps the builder's defaults. The staff size that picks the glyph
    // widths is 16 times the line space, so the default space of 5 gives size 80. leftX is already
    // a fixed value, hence fx in the callers.
    PageDesc desc;
    StaffDesc staff;
    staff.space = space;
    staff.leftX = leftX;
    staff.symbols = std::move(symbols);
    desc.staves = {staff};
    return load(writePageData(desc));
}

// The staff stays with the page, so the caller must hold the page for as long as it uses the
// pointer. The page needs a staff list: one filled by AlterMacCPageData alone has a null list and
// cannot be passed here.
CUStaff* firstStaff(const CUPage& page) { return page.m_pStaffList->GetStaff(0); }

TEST(PageDataFixed, RoundingAndExtremes) {
    struct Case {
        const char* name;
        std::int32_t f;
        std::int16_t fixed2Short, fixRound;
    };
    // The two roundings differ only on negative halves. Fixed2Short takes a half away from zero,
    // so -2.5 gives -3, while FixRound takes it upwards, so -2.5 gives -2. One unit below a half,
    // as in 2.49998, both round down.
    const Case cases[] = {
        {"2.5", fx(2) + kHalf, 3, 3},
        {"-2.5", -(fx(2) + kHalf), -3, -2},
        {"2.49998", fx(2) + kHalf - 1, 2, 2},
        {"0", 0, 0, 0},
        {"largest", INT32_MAX, -32768, -32768},  // 32768 wraps to 16 bits
        {"smallest", INT32_MIN, -32768, -32768},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CUBaseObj::Fixed2Short(c.f), c.fixed2Short) << c.name;
        EXPECT_EQ(CUBaseObj::FixRound(c.f), c.fixRound) << c.name;
    }
    // The lowest short converts without overflow, since -32768 × 65536 is exactly INT32_MIN.
    EXPECT_EQ(CUBaseObj::Short2Fixed(-32768), INT32_MIN);
    EXPECT_EQ(CUBaseObj::Short2Fixed(3), fx(3));

    std::uint16_t w[2] = {0x1234, 0xABCD};
    // Source and destination may be the same array, and the count is in elements, not bytes. The
    // SwapLong call below covers a separate destination.
    CUBaseObj::SwapWord(w, w, 2);
    EXPECT_EQ(w[0], 0x3412);
    EXPECT_EQ(w[1], 0xCDAB);
    std::int16_t s = 0x0180;
    // 0x0180 becomes 0x8001, which read as a signed short is -32767, so the sign has to follow the
    // swapped bytes.
    CUBaseObj::SwapShort(&s);
    EXPECT_EQ(s, -32767);
    std::uint32_t l[1] = {0x01020304};
    std::uint32_t out[1] = {};
    CUBaseObj::SwapLong(l, out, 1);
    EXPECT_EQ(out[0], 0x04030201u);
    std::int32_t sl = 0x000000FF;
    CUBaseObj::SwapLong(&sl);
    EXPECT_EQ(sl, static_cast<std::int32_t>(0xFF000000u));
}

TEST(PageDataList, OperationsAtTheirBounds) {
    CUBaseList list;
    // These nodes come from plain new and the test deletes none of them: once inserted they are
    // the list's to release. A refused insert must leave the node alone, because a is refused
    // twice and then inserted. The stranger lives on the stack and must never be adopted or
    // deleted by the list.
    auto* a = new CUJoin;
    auto* b = new CUJoin;
    auto* c = new CUJoin;
    CUJoin stranger;
    EXPECT_FALSE(list.InsertAt(1, a));
    EXPECT_FALSE(list.InsertAt(-1, a));
    EXPECT_FALSE(list.InsertAt(0, nullptr));
    EXPECT_EQ(list.GetLast(), nullptr);
    ASSERT_TRUE(list.InsertAt(0, b));
    ASSERT_TRUE(list.InsertAt(0, a));
    // An index equal to the count appends. After b at 0, a at 0 and c at 2 the order is a, b, c.
    ASSERT_TRUE(list.InsertAt(2, c));
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetAt(0), a);
    EXPECT_EQ(list.GetAt(2), c);
    EXPECT_EQ(list.GetAt(3), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
    EXPECT_EQ(list.GetLast(), c);
    EXPECT_EQ(list.Find(b), 1);
    EXPECT_EQ(list.Find(&stranger), -1);
    EXPECT_EQ(a->m_pNext, b);
    EXPECT_EQ(c->m_pPrev, b);

    // Dup hands the caller a list to delete, and that list starts without nodes even though this
    // one holds three.
    std::unique_ptr<CUBaseList> dup(list.Dup());
    EXPECT_EQ(dup->GetCount(), 0);

    list.RemoveRange(2, 1);   // first > last
    list.RemoveRange(-1, 0);  // negative
    list.RemoveRange(0, 3);   // past the end
    EXPECT_EQ(list.GetCount(), 3);
    // A range includes both ends, so (1, 1) takes out b alone. b is not touched after this, as the
    // node is no longer the test's to use.
    list.RemoveRange(1, 1);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(a->m_pNext, c);
    EXPECT_EQ(c->m_pPrev, a);
    list.RemoveFrom(&stranger);
    EXPECT_EQ(list.GetCount(), 2);
    list.RemoveFrom(c);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetLast(), a);
    EXPECT_EQ(a->m_pNext, nullptr);
    list.RemoveFrom(a);  // the head: the list is empty
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetAt(0), nullptr);
    auto* d = new CUJoin;
    ASSERT_TRUE(list.InsertAt(0, d));
    EXPECT_EQ(list.GetLast(), d);
}

TEST(PageDataList, StopsAtThe16BitLimit) {
    CUBaseList list;
    for (int i = 0; i < CUBaseList::kMaxNodes; ++i) ASSERT_TRUE(list.InsertAt(list.GetCount(), new CUJoin));
    // The unique_ptr keeps the node that the full list refuses. If the list took it anyway, it
    // would be deleted twice.
    auto extra = std::make_unique<CUJoin>();
    EXPECT_FALSE(list.InsertAt(list.GetCount(), extra.get()));
    EXPECT_EQ(list.GetCount(), CUBaseList::kMaxNodes);
}

TEST(PageDataPage, EmptyBlocksKeepValueAndFlag) {
    PageDesc desc;
    desc.a = 7;
    desc.flag = 0;
    desc.b = 8;
    desc.c = 9;
    CUPage page;
    // Set before the load to show that SetNewInfos leaves this field alone. AlterMacCPageData, in
    // a later test, sets it to 0.
    page.m_nKept = 1234;
    page.SetNewInfos(PageBytes(writePageData(desc)), 500);
    ASSERT_TRUE(page.m_pStaffList && page.m_pGraphList);
    EXPECT_EQ(page.m_pStaffList->GetCount(), 0);
    EXPECT_EQ(page.m_pGraphList->GetCount(), 0);
    // The description holds flag 0, so the 1 seen here is not the stored byte passed through.
    EXPECT_EQ(page.m_byFlag, 1);
    EXPECT_EQ(page.m_nKept, 1234);
    EXPECT_EQ(page.m_nValueA, 7);
    EXPECT_EQ(page.m_nValueB, 8);
    EXPECT_EQ(page.m_nValueC, 9);

    StaffDesc bare;
    desc.staves = {bare};
    const auto loaded = load(writePageData(desc));
    const CUStaff* staff = firstStaff(*loaded);
    ASSERT_NE(staff, nullptr);
    EXPECT_EQ(staff->m_pChords->GetCount(), 0);
    EXPECT_EQ(staff->m_pSpecials->GetCount(), 0);
    EXPECT_EQ(staff->m_pGraphs->GetCount(), 0);
    // A staff without symbols still counts as one measure.
    EXPECT_EQ(staff->m_pChords->CountMeasures(), 1);
}

TEST(PageDataPage, FullPageLoadsEveryKindAndLoadsAgainTheSame) {
    const std::vector<std::uint8_t> bytes = writePageData(fullPage());
    const std::vector<std::uint8_t> before = bytes;
    CUPage page;
    page.SetNewInfos(PageBytes(bytes), 500);
    EXPECT_EQ(bytes, before);  // the caller's data is left as it was

    EXPECT_EQ(page.m_nValueA, 72);
    // Page graphics: kinds 1-8 and 12-15 of 1-16.
    ASSERT_EQ(page.m_pGraphList->GetCount(), 12);
    // Skipped kinds leave no gap in the list: kinds 1 to 8 sit at indexes 0 to 7 and kind 12
    // follows at index 8. The builder's default owner byte is 0x5A, so 244 here and 0 in the
    // staff's lists come from the loader.
    for (std::int16_t i = 0; i < page.m_pGraphList->GetCount(); ++i) {
        const auto* g = static_cast<const CUGraphObjCmps*>(page.m_pGraphList->GetAt(i));
        EXPECT_EQ(g->m_byOwner, 244) << i;
        EXPECT_EQ(g->m_rect1, (CUMacRect{10, 20, 30, 40})) << i;
        EXPECT_EQ(g->m_nD, -7);
        EXPECT_EQ(g->m_nF, 0x01020304);
        EXPECT_EQ(g->m_anchor, (CUMacPoint{5, 6}));
    }
    const auto* bracket = static_cast<const CUGraphObjCmps*>(page.m_pGraphList->GetAt(1));
    EXPECT_EQ(bracket->m_points[3], (CUMacPoint{7, 8}));
    const auto* brace = static_cast<const CUGraphObjCmps*>(page.m_pGraphList->GetAt(0));
    EXPECT_EQ(brace->m_points[2], (CUMacPoint{}));  // a brace has two points
    // The dynamic_cast proves which class the loader created for the kind. The static_casts only
    // reach fields shared by every graphic and would not notice a wrong class.
    const auto* text = dynamic_cast<const CUGraphObjTextCmps*>(page.m_pGraphList->GetAt(8));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text->m_text.begin(), text->m_text.end()), "Title");
    EXPECT_EQ(text->m_style, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(text->m_rect2, text->m_rect1);

    ASSERT_EQ(page.m_pStaffList->GetCount(), 2);
    const CUStaff* staff = firstStaff(page);
    EXPECT_EQ(staff->m_nZoneTop, 40);
    EXPECT_EQ(staff->m_nLeftX, 10);
    EXPECT_EQ(staff->m_nValueD, -1);
    EXPECT_EQ(staff->m_nValueJ, 1);
    EXPECT_EQ(staff->m_anLyricHeight[1], 14);
    // Specials: plain, dynamics, harmony; kind 7 skipped.
    ASSERT_EQ(staff->m_pSpecials->GetCount(), 3);
    const auto* dynamics = dynamic_cast<const CUDynamics*>(staff->m_pSpecials->GetAt(1));
    ASSERT_NE(dynamics, nullptr);
    EXPECT_EQ(dynamics->m_text[0], 3);
    EXPECT_EQ(dynamics->m_text[1], 'f');
    EXPECT_EQ(dynamics->m_byOwner, 0);
    EXPECT_NE(dynamic_cast<const CUHarmoSymbol*>(staff->m_pSpecials->GetAt(2)), nullptr);
    // Staff graphics: kind 6 with its line values and kind 12; kind 9 skipped; owner 0.
    ASSERT_EQ(staff->m_pGraphs->GetCount(), 2);
    const auto* line = static_cast<const CUGraphObjCmps*>(staff->m_pGraphs->GetAt(0));
    EXPECT_EQ(line->m_byOwner, 0);
    EXPECT_EQ(line->m_line[0], 11);
    EXPECT_EQ(line->m_line[1], 12);
    const auto* emptyText = dynamic_cast<const CUGraphObjTextCmps*>(staff->m_pGraphs->GetAt(1));
    ASSERT_NE(emptyText, nullptr);
    EXPECT_TRUE(emptyText->m_text.empty());
    EXPECT_TRUE(emptyText->m_style.empty());

    // Symbols: the unknown kind 6 is skipped.
    const CUChordList& chords = *staff->m_pChords;
    ASSERT_EQ(chords.GetCount(), 8);
    EXPECT_TRUE(chords.GetChord(0)->IsClef());
    EXPECT_EQ(chords.GetChord(0)->m_pSpecials->GetCount(), 1);
    EXPECT_TRUE(chords.GetChord(1)->IsTonalMark());
    EXPECT_TRUE(chords.GetChord(2)->IsMeter());
    EXPECT_TRUE(chords.GetChord(5)->IsBarLine());
    EXPECT_EQ(chords.CountMeasures(), 2);
    const auto* n = dynamic_cast<const CUNote*>(chords.GetChord(3));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->m_bySlide, 2);
    EXPECT_EQ(n->m_raw[0], 0xAB);
    ASSERT_EQ(n->m_heads.size(), 3u);
    EXPECT_EQ(n->m_heads[0].step, -4);
    EXPECT_EQ(n->m_heads[0].dots, 1);
    EXPECT_EQ(n->m_heads[0].accidental, 0x12);
    EXPECT_EQ(n->m_heads[0].shape, 9);
    EXPECT_EQ(n->m_heads[0].carried2, 0x2222);
    ASSERT_EQ(n->m_properties.size(), 1u);
    EXPECT_EQ(n->m_properties[0].beamed, 1);
    EXPECT_EQ(n->m_properties[0].group, 1);
    EXPECT_EQ(n->m_properties[0].stemLength, 14);
    EXPECT_EQ(n->m_properties[0].carried, 0x3333);
    ASSERT_EQ(n->m_extras.size(), 1u);
    EXPECT_EQ(n->m_extras[0].value, 5);
    EXPECT_EQ(n->m_lyrics[0].length, 2);
    EXPECT_EQ(n->m_lyrics[0].x, -3);
    EXPECT_EQ(n->m_lyrics[0].size, 16);
    EXPECT_EQ(n->m_lyrics[0].Colour(), 0x331122u);
    EXPECT_EQ(n->m_lyrics[1].text[0], 0x82);
    EXPECT_EQ(n->m_lyrics[2].length, 0);
    const auto* rest = dynamic_cast<const CUNote*>(chords.GetChord(6));
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->m_properties[0].value, 7);
    EXPECT_NE(rest->m_properties[0].isNote, 1);

    // A second load of the same bytes, into this page or another, reads the same model.
    std::vector<std::int16_t> xs;
    // The positions are copied out because page is loaded again below, after which the staff and
    // chords fetched so far may no longer be used. The loop over both pages fetches its staff
    // anew.
    for (std::int16_t i = 0; i < chords.GetCount(); ++i) xs.push_back(chords.GetChord(i)->m_nX);
    // From left x 10 at size 80: clef 12 + 1, key 2 × 5 + 1, meter 7 / 2 + 1, notes 3 + 1, bars 1 + 1 and 9 + 1.
    EXPECT_EQ(xs, (std::vector<std::int16_t>{24, 35, 39, 43, 47, 49, 53, 63}));
    CUPage again;
    again.SetNewInfos(PageBytes(bytes), 500);
    // Loading into a page that already has content must replace it. If the lists were appended to,
    // the count below would be 16 instead of 8.
    page.SetNewInfos(PageBytes(bytes), 500);
    for (const CUPage* p : {&again, &page}) {
        const CUChordList& c = *firstStaff(*p)->m_pChords;
        ASSERT_EQ(c.GetCount(), 8);
        for (std::int16_t i = 0; i < c.GetCount(); ++i) EXPECT_EQ(c.GetChord(i)->m_nX, xs[static_cast<std::size_t>(i)]);
    }
}

TEST(PageDataPage, PointerFormsTakeTheExtentFromTheData) {
    std::vector<std::uint8_t> bytes = writePageData(fullPage());
    bytes.resize(bytes.size() + 64, 0xEE);  // what follows the page is not read
    CUPage page;
    // No size is passed, so the reader has to stop by the lengths in the data. The 64 bytes of
    // 0xEE behind the page would show up as extra or broken records if it went on.
    page.SetNewInfos(reinterpret_cast<char*>(bytes.data()), 500);
    ASSERT_EQ(page.m_pStaffList->GetCount(), 2);
    EXPECT_EQ(page.m_pGraphList->GetCount(), 12);

    CUPage header;
    header.m_nKept = 5;
    // This form starts after the 4-byte length at the front and reads the page's own values only,
    // so the staff list stays null.
    header.AlterMacCPageData(reinterpret_cast<char*>(bytes.data() + 4));
    EXPECT_EQ(header.m_nKept, 0);
    EXPECT_EQ(header.m_nValueA, 72);
    EXPECT_EQ(header.m_pStaffList, nullptr);

    // Copying, by constructor or by assignment, does not take the nodes along: the copied lists
    // checked here are empty, while the plain value arrives.
    const CUPage copy(page);
    EXPECT_EQ(copy.m_nValueA, 72);
    EXPECT_EQ(copy.m_pStaffList->GetCount(), 0);
    CUPage assigned;
    assigned = page;
    EXPECT_EQ(assigned.m_pGraphList->GetCount(), 0);
}

TEST(PageDataStaff, Geometry) {
    PageDesc desc;
    StaffDesc s;
    s.zoneTop = 40;
    s.above = 20;
    s.space = 5;
    s.below = 20;
    s.lyricLines = 2;
    s.heights = {12, 14, 99};
    desc.staves = {s};
    const auto page = load(writePageData(desc));
    const CUStaff& staff = *firstStaff(*page);
    // The top line is step 0 and lies at zone top + above = 40 + 20 = 60. Steps count upwards in
    // half spaces, so step -8 is the bottom line, four spaces of 5 lower at 80.
    EXPECT_EQ(staff.StepToY(0), 60);
    EXPECT_EQ(staff.StepToY(-8), 80);
    EXPECT_EQ(staff.StepToY(1), 57);  // 155 / 2 truncated
    EXPECT_EQ(staff.YToStep(60), 0);
    EXPECT_EQ(staff.YToStep(62), -1);  // between the top two lines
    EXPECT_EQ(staff.YToStep(80), -8);
    EXPECT_EQ(staff.GetSize(), 80);
    // Only the first two lyric heights count, as lyricLines is 2; the stored 99 must not appear in
    // the sum of 86.
    EXPECT_EQ(staff.GetHeight(), 20 + 20 + 20 + 12 + 14);
    EXPECT_EQ(staff.GetLineSpace(), 5);
    // The odd starting values show which fields are written: the vertical pair changes and the
    // horizontal pair keeps -2 and -4. Band 0 is the staff itself, from 0 to 60, and band 2 is the
    // second lyric line, from 60 + 12 = 72 to 86.
    CUMacRect band{-1, -2, -3, -4};
    staff.GetBandRect(0, band);
    EXPECT_EQ(band, (CUMacRect{0, -2, 60, -4}));
    staff.GetBandRect(2, band);
    EXPECT_EQ(band, (CUMacRect{72, -2, 86, -4}));
    // Indexes outside 0 to 2 leave the rectangle as the previous call filled it.
    staff.GetBandRect(-1, band);
    staff.GetBandRect(3, band);
    EXPECT_EQ(band, (CUMacRect{72, -2, 86, -4}));
}

TEST(PageDataStaff, LyricLineCountsOutsideTheirRange) {
    // The stored count is forced into 0 to 9, the size of the height array. Each height is 1, so
    // the staff height is 20 + 4 × 5 + 20 = 60 plus one for each line used, 69 for a stored 12.
    for (const auto& [stored, used] : {std::pair<std::int16_t, std::int16_t>{12, 9}, {-3, 0}, {9, 9}}) {
        PageDesc desc;
        StaffDesc s;
        s.lyricLines = stored;
        s.heights = {1, 1, 1, 1, 1, 1, 1, 1, 1};
        desc.staves = {s};
        const auto page = load(writePageData(desc));
        EXPECT_EQ(firstStaff(*page)->LyricLineCount(), used) << stored;
        EXPECT_EQ(firstStaff(*page)->GetHeight(), 60 + used) << stored;
    }
}

TEST(PageDataSymbols, GlyphWidthsForEverySize) {
    struct Case {
        const char* name;
        SymbolDesc symbol;
        std::int16_t widths[5];  // glyph part at sizes 64, 80, 96, 112, 128
    };
    // A meter takes half the digit width times the digits of the longer number, truncated. With 7
    // per digit at size 80, 12/8 gives 14 / 2 = 7 and -1/100 gives 21 / 2 = 10. Glyphs without a
    // width row use the staff size itself, halved for a meter: bar 120 gives 80 and meter 153
    // gives 40. Clef 0x0122 is measured by its low byte, 34, and a key count with the top bit set
    // uses narrower signs, 9 instead of 12 at size 64.
    const Case cases[] = {
        {"bar 108", bar(108), {1, 1, 2, 2, 2}},
        {"bar 115", bar(115), {1, 1, 2, 2, 2}},
        {"bar 114", bar(114), {4, 5, 6, 7, 8}},
        {"bar 116", bar(116), {7, 9, 11, 13, 15}},
        {"bar 120", bar(120), {64, 80, 96, 112, 128}},
        {"clef 33", clef(33), {10, 12, 15, 17, 19}},
        {"clef 34", clef(0x0122), {11, 13, 16, 18, 21}},
        {"clef 35", clef(35), {11, 14, 17, 19, 22}},
        {"clef 36", clef(36), {10, 12, 15, 17, 20}},
        {"clef 37", clef(37), {64, 80, 96, 112, 128}},
        {"clef 38", clef(38), {10, 12, 15, 17, 20}},
        {"clef 39", clef(39), {11, 14, 17, 19, 22}},
        {"clef 40", clef(40), {4, 5, 6, 7, 8}},
        {"meter 12/8", meter(12, 8), {5, 7, 8, 9, 11}},
        {"meter -1/100", meter(-1, 100), {7, 10, 12, 13, 16}},
        {"meter 147", meter(0, 0, 147), {3, 4, 5, 6, 6}},
        {"meter 150", meter(0, 0, 150), {3, 4, 4, 5, 6}},
        {"meter 152", meter(0, 0, 152), {2, 3, 4, 4, 5}},
        {"meter 153", meter(0, 0, 153), {32, 40, 48, 56, 64}},
        {"note", note({{}}), {2, 3, 4, 4, 5}},
        {"key 74 x2", key(74, 2), {6, 8, 10, 12, 14}},
        {"key 75 x3", key(75, 3), {12, 15, 18, 21, 21}},
        {"key 0x8003", key(75, static_cast<std::int16_t>(0x8003)), {9, 9, 12, 15, 15}},
        {"key 76 x1", key(76, 1), {64, 80, 96, 112, 128}},
    };
    constexpr std::int16_t kSpaces[] = {4, 5, 6, 7, 8};
    for (const auto& c : cases) {
        for (std::size_t i = 0; i < 5; ++i) {
            SymbolDesc sym = c.symbol;
            // A fractional extra shows that the width stays in fixed form. At size 80, bar 108
            // gives 1 + 1 + 2.5 = 4.5: glyph, a gap of one, then the extra.
            sym.extra = fx(2) + kHalf;
            const auto page = staffOf({sym}, kSpaces[i]);
            const CUStaff& staff = *firstStaff(*page);
            const CUChord* chord = staff.m_pChords->GetChord(0);
            ASSERT_NE(chord, nullptr) << c.name;
            EXPECT_EQ(chord->GetWidth(staff.GetSize()), fx(c.widths[i]) + fx(1) + fx(2) + kHalf)
                << c.name << " at size " << staff.GetSize();
            // The half width covers the glyph alone, without gap or extra, and rounds up: a glyph
            // of 5 gives 3.
            EXPECT_EQ(staff.GetHalfGlyphWidth(0), (c.widths[i] + 1) / 2) << c.name;
        }
    }
    // A size with no row: the width is the size itself.
    const auto odd = staffOf({bar()}, 3);
    // Space 3 gives size 16 × 3 = 48, which has no row in the tables, so the bar takes 48 plus the
    // gap of one.
    EXPECT_EQ(firstStaff(*odd)->m_pChords->GetChord(0)->GetWidth(48), fx(49));
}

TEST(PageDataSymbols, PositionsAndMeasures) {
    SymbolDesc after = note({{}});
    const auto page = staffOf({bar(), bar(), after}, 5, fx(10));
    const CUStaff& staff = *firstStaff(*page);
    const CUChordList& chords = *staff.m_pChords;
    // The stored x is the symbol's right end on the page, and the first symbol starts one unit
    // after the staff's left x. A bar takes 2 and the note 4, so the ends are 10 + 1 + 2 = 13,
    // then 15 and 19.
    EXPECT_EQ(chords.GetChord(0)->m_nX, 13);
    EXPECT_EQ(chords.GetChord(1)->m_nX, 15);
    EXPECT_EQ(chords.GetChord(2)->m_nX, 19);
    EXPECT_EQ(chords.GetChord(0)->m_nMeasure, 1);
    EXPECT_EQ(chords.GetChord(1)->m_nMeasure, 2);
    EXPECT_EQ(chords.GetChord(2)->m_nMeasure, 3);
    // The note after the second bar is in measure 3, yet it does not raise the count above the two
    // bars.
    EXPECT_EQ(chords.CountMeasures(), 2);
    // Right ends from x 1: 3, 5, 9.
    EXPECT_EQ(staff.GetChordRight(-1), 1);
    // These positions are relative to the staff's left x. An index before the first symbol gives
    // the starting 1, and one past the last gives the last right end.
    EXPECT_EQ(staff.GetChordRight(0), 3);
    EXPECT_EQ(staff.GetChordRight(2), 9);
    EXPECT_EQ(staff.GetChordRight(7), 9);
    // Each symbol owns the positions from its left end up to, but not including, its right end. So
    // 3 already belongs to symbol 1, 0 lies before the start and gives -1, and 9 gives the symbol
    // count.
    EXPECT_EQ(staff.XToChordIndex(0), -1);
    EXPECT_EQ(staff.XToChordIndex(2), 0);
    EXPECT_EQ(staff.XToChordIndex(3), 1);
    EXPECT_EQ(staff.XToChordIndex(8), 2);
    EXPECT_EQ(staff.XToChordIndex(9), 3);
    EXPECT_EQ(staff.GetHalfGlyphWidth(5), 0);
}

TEST(PageDataSymbols, NoteEntryBlocksAndLyricSlots) {
    SymbolDesc n = note({{.step = 3}, {.step = 5}});
    n.headBlockCount = 12;  // one entry and a half: the property count lies 12 bytes on
    n.props = {{.value = 5, .group = 2}};
    n.lyrics[0] = LyricDesc{.text = "long", .length = 200};
    auto page = staffOf({n});
    const auto* read = dynamic_cast<const CUNote*>(firstStaff(*page)->m_pChords->GetChord(0));
    ASSERT_NE(read, nullptr);
    // A head entry takes 8 bytes, so 12 / 8 leaves one whole entry. The reader must still move on
    // by the stored 12 bytes, not by 8, or the property below would be read from the wrong place.
    ASSERT_EQ(read->m_heads.size(), 1u);
    EXPECT_EQ(read->m_heads[0].step, 3);
    ASSERT_EQ(read->m_properties.size(), 1u);
    EXPECT_EQ(read->m_properties[0].value, 5);
    EXPECT_EQ(read->m_properties[0].group, 2);
    // The stored length of 200 is cut to 15, whatever the size of the text the builder was given.
    EXPECT_EQ(read->m_lyrics[0].length, 15);

    // A negative count reads no entries; a count past the record is cut to it.
    for (const std::int32_t count : {-8, static_cast<std::int32_t>(0xFFFF0008), 0x7FF0}) {
        SymbolDesc odd = note({{.step = 1}});
        odd.headBlockCount = count;
        odd.props = {};
        // The assignment destroys the page that read points into, so each round fetches its note
        // again.
        page = staffOf({odd});
        const auto* r = dynamic_cast<const CUNote*>(firstStaff(*page)->m_pChords->GetChord(0));
        ASSERT_NE(r, nullptr) << count;
        EXPECT_LE(r->m_heads.size(), 2u) << count;  // at most what the rest of the record holds
        EXPECT_TRUE(r->m_properties.empty()) << count;
    }
}

TEST(PageDataSymbols, Revision400RoundsSomeSpacings) {
    PageDesc desc;
    StaffDesc s;
    SymbolDesc n = note({{}});
    n.extra = fx(1) + kHalf;  // × 16 = 24: bit 3 set
    SymbolDesc m = note({{}});
    m.extra = fx(1) + 0x4000;  // × 16 = 20: bit 3 clear
    s.symbols = {n, m, bar()};
    s.symbols[2].extra = fx(1) + kHalf;  // not a note
    desc.staves = {s};
    const auto bytes = writePageData(desc);
    CUChordList list;
    for (const std::int16_t revision : {400, 500}) {
        CUChordList chords;
        // The staff record's symbol block starts 128 bytes into the record, after 12 + 28 + 4 bytes.
        const PageBytes record = PageBytes(bytes).subspan(4 + 28 + 4 + 4);
        // Load takes the symbol block alone, so the first 128 bytes of the staff record and the 8
        // bytes at the end of the data are cut away.
        chords.Load(record.subspan(128, record.size() - 128 - 8), -1, 0, revision);
        ASSERT_EQ(chords.GetCount(), 3);
        // Bit 3 of the value in sixteenths is the half, so revision 400 rounds a note's 1.5 up to
        // 2 and leaves 1.25 as it is. The bar's 1.5 stays in both revisions.
        EXPECT_EQ(chords.GetChord(0)->m_fxExtra, revision == 400 ? fx(2) : fx(1) + kHalf);
        EXPECT_EQ(chords.GetChord(1)->m_fxExtra, fx(1) + 0x4000);
        EXPECT_EQ(chords.GetChord(2)->m_fxExtra, fx(1) + kHalf);
    }
}

TEST(PageDataReader, MalformedLengthsEndOrSkip) {
    // Specials: a record too short for its kind is skipped, a record running past the block or
    // shorter than 8 bytes ends the list.
    const auto specials = [](std::vector<std::uint8_t> block) {
        CUSpecialList list;
        list.Load(PageBytes(block), 0, 500);
        return list.GetCount();
    };
    // The stored length and the real size are separate arguments, so a record can claim more or
    // less than it holds.
    const auto rec = [](std::uint32_t length, std::int32_t kind, std::size_t size) {
        // At least 8 bytes are allocated so that length and kind can be written in full, even when
        // the final size is 7.
        std::vector<std::uint8_t> r(std::max<std::size_t>(size, 8), 0);
        for (int i = 0; i < 4; ++i) r[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
        for (int i = 0; i < 4; ++i) r[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(kind >> (24 - 8 * i));
        r.resize(size);  // a tail shorter than the record header
        return r;
    };
    const auto cat = [](std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The second record is the probe in the cases with a damaged first one. A count of 1 means the
    // reader stepped over the first by its length, and 0 means the list ended there.
    EXPECT_EQ(specials(cat(rec(36, 0, 36), rec(36, 0, 36))), 2);
    EXPECT_EQ(specials(cat(rec(20, 0, 20), rec(36, 0, 36))), 1);   // too short: skipped
    EXPECT_EQ(specials(cat(rec(40, 1, 40), rec(36, 0, 36))), 1);   // dynamics needs 101 bytes
    EXPECT_EQ(specials(cat(rec(0, 0, 36), rec(36, 0, 36))), 0);    // zero length ends the list
    EXPECT_EQ(specials(cat(rec(36, 0, 36), rec(37, 0, 36))), 1);   // runs past the block
    EXPECT_EQ(specials(cat(rec(36, 0, 36), rec(36, 0, 7))), 1);    // a tail under 8 bytes
    // The largest length must end the list too; added to an offset in 32 bits it could wrap round
    // and look as if it fitted.
    EXPECT_EQ(specials(cat(rec(0xFFFFFFFF, 0, 36), rec(36, 0, 36))), 0);
}

TEST(PageDataReader, EveryTruncationEndsCleanly) {
    const std::vector<std::uint8_t> bytes = writePageData(fullPage());
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        // The prefix gets a vector of its own size, so a memory checker can notice a read past the
        // cut. A view into the full buffer would hide it.
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        CUPage page;
        page.SetNewInfos(PageBytes(cut), 500);
        // Both lists must exist even when no byte is left, as callers use them without a null
        // check.
        ASSERT_TRUE(page.m_pStaffList && page.m_pGraphList);
        EXPECT_LE(page.m_pStaffList->GetCount(), 2) << "cut at " << n;
        EXPECT_LE(page.m_pGraphList->GetCount(), 12) << "cut at " << n;
    }
}

TEST(PageDataEnvelope, LayoutChecks) {
    // Kept in a variable because the envelope's page data is a view into these bytes.
    const std::vector<std::uint8_t> good = writeEnvelope(fullPage(), 500, 700);
    const auto envelope = ReadPageEnvelope(PageBytes(good));
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->width, 500);
    EXPECT_EQ(envelope->height, 700);
    EXPECT_EQ(std::vector<std::uint8_t>(envelope->pageData.begin(), envelope->pageData.end()), writePageData(fullPage()));

    // Overwrites bytes in a copy of the valid envelope without changing its size, so only the
    // patched field can cause the refusal. The patch has to fit inside the buffer.
    const auto patched = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
        std::vector<std::uint8_t> b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // The wrapping cases need sums wider than 32 bits. With L2 = 0xFFFFFFFC, L2 + 4 would come out
    // as 0 and the envelope would seem to fit.
    const Case refused[] = {
        {"length 1", {0}},
        {"H + 4 past the end", patched(0, {0xFF, 0xF0})},
        {"L1 past the end", patched(2, {0x7F, 0xFF, 0xFF, 0xFF})},
        {"L1 wraps in 32 bits", patched(2, {0xFF, 0xFF, 0xFF, 0xF0})},
        {"L1 under 96", patched(2, {0, 0, 0, 8})},
        {"L2 wraps in 32 bits", patched(2 + 96, {0xFF, 0xFF, 0xFF, 0xFC})},
        {"L2 past the end", patched(2 + 96, {0, 1, 0, 0})},
    };
    for (const auto& c : refused) EXPECT_FALSE(ReadPageEnvelope(PageBytes(c.bytes))) << c.name;
    // The page data starts at byte 110 here, so each shorter cut, 0 to 109 bytes, is refused and
    // exactly 110 is the first length accepted.
    for (std::size_t n = 0; n < 2 + 96 + 4 + 8; ++n)
        EXPECT_FALSE(ReadPageEnvelope(PageBytes(good).first(n))) << "cut at " << n;
    // An envelope with no page data after it is a layout that holds; the page loads empty.
    const auto bare = ReadPageEnvelope(PageBytes(good).first(2 + 96 + 4 + 8));
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->pageData.empty());
}

// The fuzz target's seeds are these fixtures; PARTIVONA_UPDATE_GOLDEN rewrites them.
TEST(PageDataReader, FuzzSeedsAreTheFixtures) {
    PageDesc single;
    StaffDesc staff;
    staff.symbols = {clef(0x0121), key(74, 1), meter(4, 4), note({{.step = -2}}), bar()};
    single.staves = {staff};
    const std::pair<const char*, std::vector<std::uint8_t>> seeds[] = {
        {"full.page", writeEnvelope(fullPage(), 500, 700)},
        {"empty.page", writeEnvelope(PageDesc{}, 500, 700)},
        {"one_staff.page", writeEnvelope(single, 300, 200)},
    };
    const std::filesystem::path folder = std::filesystem::path(PARTIVONA_SOURCE_DIR) / "fuzz/corpus/page_data";
    for (const auto& [name, bytes] : seeds) {
        const auto path = folder / name;
        // Any value of the variable counts, even an empty one. The check below still runs after
        // the rewrite and so confirms what was written.
        if (std::getenv("PARTIVONA_UPDATE_GOLDEN")) {
            std::filesystem::create_directories(folder);
            // The stream is a temporary that closes at the end of this statement, so the file is
            // complete before it is opened for reading. Binary mode keeps line-end bytes unchanged
            // on every platform.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        std::ifstream file(path, std::ios::binary);
        ASSERT_TRUE(file) << path;
        // The extra parentheses round the first iterator keep this from being parsed as a function
        // declaration.
        const std::vector<std::uint8_t> stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(stored, bytes) << name;
    }
}

}  // namespace
}  // namespace page_data_test
