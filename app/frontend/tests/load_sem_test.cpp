// The page-to-score builder on small pages written through the recognition engine's own output writers and
// built into a real engine document (the off-screen layout through the Qt screen device, offscreen).
#include "app/frontend/load_sem.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/render/score_view.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/output/recognition_output.h"
#include "recognition/staff/staff_connections.h"

#include "app/frontend/tests/load_sem_fixture.h"

namespace {

using namespace recognition;
using namespace loadsem_test;

// One Qt environment for the whole test program.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment("app_frontend_tests"));

// The words of a note group in one beam set of `members` notes with `beams` beams each.
auto under(std::int32_t set, std::int32_t members, std::int32_t beams) {
    return [=](MeasureItem& i) {
        i.words[kGroupBeamGroup] = set;
        i.words[kGroupMemberCount] = members;
        i.words[kGroupLeftBeams] = beams;
        i.words[kGroupRightBeams] = beams;
    };
}

// ---- Rounding ---------------------------------------------------------------------------------------------

TEST(LoadSemRounding, HalvesDownNegativesFloored) {
    struct Case {
        std::int64_t n, d, expected;
    };
    const Case cases[] = {
        {0, 16, 0},   {8, 16, 0},    {9, 16, 1},    {24, 16, 1},  {25, 16, 2},  {-8, 16, -1},
        {-9, 16, -1}, {-7, 16, 0},   {-24, 16, -2}, {-23, 16, -1}, {7, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(LoadSemRound(c.n, c.d), c.expected) << c.n << " / " << c.d;
}

TEST(LoadSemRounding, LayoutXAndY) {
    CLoadSem sem(nullptr);
    sem.m_nScale = 100;
    sem.m_nStaffSize = 6;
    struct Case {
        std::int64_t v, x, y;
    };
    // x: v x 600 / 1600 = 3v/8; y: 6v/16 = 3v/8.
    const Case cases[] = {{0, 0, 0}, {4, 1, 1}, {12, 4, 4}, {-4, -2, -2}, {-12, -5, -5}, {16, 6, 6}, {20, 7, 7}, {-20, -8, -8}};
    for (const Case& c : cases) {
        EXPECT_EQ(sem.LayoutX(c.v), c.x) << c.v;
        EXPECT_EQ(sem.LayoutY(c.v), c.y) << c.v;
    }
    sem.m_nScale = 105;
    EXPECT_EQ(sem.LayoutX(32), 13);  // 32 x 630 / 1600 = 12.6
    sem.m_nStaffSize = 8;
    EXPECT_EQ(sem.LayoutY(-2), -1);  // -1 exactly
    EXPECT_EQ(sem.LayoutY(-3), -2);  // -1.5 floors
}

// ---- The copy ---------------------------------------------------------------------------------------------

// A staff of two systems of one staff: the first measure holds only clef, key, time and a repeat bar.
TEST_F(Builder, MergedFirstMeasureTakesTheNextMeasuresItems) {
    EnginePage page({1});
    page.measure(0, 0);
    page.clef(0, 0, 0, 20);
    page.key(0, 0, 0, 50, 502);
    page.time(0, 0, 0, 80, 490);
    page.bar(0, 0, 110, kBarDotsRight);
    page.close(0, 0);
    page.measure(0, 0);
    page.group(0, 0, 200, {0});
    page.group(0, 0, 260, {2});
    page.bar(0, 0, 400);
    page.close(0, 0);
    page.measure(0, 0);
    page.group(0, 0, 500, {0});
    page.bar(0, 0, 700);
    page.close(0, 0);
    CLoadSem& sem = builder(page);
    sem.CopyRecognitionOutput();
    const SEM_STAFF& staff = sem.m_Output.pages.at(0).systems.at(0).staves.at(0);
    ASSERT_EQ(staff.measures.size(), 2u);
    const SEM_MEAS& first = staff.measures[0];
    EXPECT_EQ(first.merged, 1);
    std::vector<std::int32_t> kinds;
    for (const SEM_ITEM& i : first.items) kinds.push_back(i.kind);
    EXPECT_EQ(kinds, (std::vector<std::int32_t>{kSemClef, kSemKey, kSemTime, kSemNote, kSemNote, kSemBar}));
    EXPECT_EQ(first.items[1].words[kSemKeyCount], 2);
    // Left-most: the smallest adjusted group x (stem up: -18) less 20.
    EXPECT_EQ(first.leftMostX, 200 - 18 - 20);
    EXPECT_EQ(staff.measures[1].merged, 0);
    EXPECT_EQ(staff.measures[1].leftMostX, 0) << "only the first record keeps a left-most x";
}

TEST_F(Builder, CourtesyLastMeasureGivesItsBarTheLastRealType) {
    EnginePage page({1});
    page.measure(0, 0);
    page.group(0, 0, 200, {0});
    page.bar(0, 0, 400, kBarDouble);
    page.close(0, 0);
    page.measure(0, 0);
    page.key(0, 0, 0, 430, 512);
    page.bar(0, 0, 460);
    page.close(0, 0);
    CLoadSem& sem = builder(page);
    sem.CopyRecognitionOutput();
    const SEM_STAFF& staff = sem.m_Output.pages.at(0).systems.at(0).staves.at(0);
    ASSERT_EQ(staff.measures.size(), 1u);
    const std::vector<SEM_ITEM>& items = staff.measures[0].items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].kind, kSemNote);
    EXPECT_EQ(items[1].kind, kSemBar);
    EXPECT_EQ(items[1].words[kSemBarType], kBarDouble);
    EXPECT_EQ(items[1].words[kSemBarX], 460) << "at the courtesy bar's place";
}

TEST_F(Builder, MergesNeedEnoughMeasures) {
    // One engine measure with only a repeat bar: no merge is possible; the staff keeps its measure.
    EnginePage page({1});
    page.measure(0, 0);
    page.clef(0, 0, 0, 20);
    page.bar(0, 0, 110, kBarDotsRight);
    page.close(0, 0);
    CLoadSem& sem = builder(page);
    sem.CopyRecognitionOutput();
    const SEM_STAFF& staff = sem.m_Output.pages.at(0).systems.at(0).staves.at(0);
    ASSERT_EQ(staff.measures.size(), 1u);
    EXPECT_EQ(staff.measures[0].merged, 0);
    EXPECT_EQ(staff.measures[0].leftMostX, 10000) << "a first measure without note groups";
}

TEST_F(Builder, MovedGroupsReachTheLowerStaffOnly) {
    EnginePage page({3});
    for (std::int32_t place = 0; place < 3; ++place) {
        page.measure(0, place);
        page.group(0, place, 200, {0});
    }
    // On the middle staff: a group belonging to the staff below (+1) and one to the staff above (-1).
    page.group(0, 1, 300, {-2}, 3, 1, [](MeasureItem& item) {
        item.words[HeadWord(0, kHeadStaffOffset)] = 1;
        item.words[kGroupBeamGroup] = 5;
        item.words[kGroupMemberCount] = 2;
    });
    page.group(0, 1, 320, {2}, 3, 1, [](MeasureItem& item) { item.words[HeadWord(0, kHeadStaffOffset)] = -1; });
    for (std::int32_t place = 0; place < 3; ++place) {
        page.bar(0, place, 400);
        page.close(0, place);
    }
    CLoadSem& sem = builder(page);
    sem.CopyRecognitionOutput();
    const SEM_SYSTEM& sys = sem.m_Output.pages.at(0).systems.at(0);
    const auto notes = [](const SEM_MEAS& m) {
        std::vector<const SEM_NOTE*> out;
        for (const SEM_ITEM& i : m.items)
            if (i.kind == kSemNote) out.push_back(&i.note);
        return out;
    };
    EXPECT_EQ(notes(sys.staves[0].measures[0]).size(), 1u) << "the -1 group is lost";
    EXPECT_EQ(notes(sys.staves[1].measures[0]).size(), 1u);
    const std::vector<const SEM_NOTE*> lower = notes(sys.staves[2].measures[0]);
    ASSERT_EQ(lower.size(), 2u);
    EXPECT_EQ(sys.staves[2].measures[0].items.back().kind, kSemNote) << "carried items come last";
    EXPECT_EQ(lower[1]->heads[0].staffOffset, 0);
    // Closing a measure renumbers beam groups in item order: the moved group is number 1 on its own staff.
    EXPECT_EQ(lower[1]->beamGroup, ~1);
    EXPECT_EQ(lower[1]->x, 300 - 18);
}

TEST_F(Builder, StaffSymbolsAndSpans) {
    EnginePage page({2});
    for (std::int32_t place = 0; place < 2; ++place) {
        page.measure(0, place);
        page.group(0, place, 200, {0});
        page.bar(0, place, 400);
        page.close(0, place);
    }
    AddDynamic(page.ctx, 0, DynamicMark{kDynamicPP, EnginePage::kFirstX + 300, page.staffTop(0) + 100, 0, 0});
    AddDynamic(page.ctx, 0, DynamicMark{kDynamicHairpinOpening, EnginePage::kFirstX + 300, page.staffTop(0) + 100,
                                        EnginePage::kFirstX + 250, EnginePage::kFirstX + 350});
    // A kind no writer makes: the copy turns it into a hairpin.
    page.ctx.output.pages[0].systems[0].staves[0].dynamics.push_back(RecognizedDynamic{12, 70, 300, 280, 320, {}});
    auto& c = page.ctx.extras->connections;
    c.insert(c.begin(), {StaffConnection{0, 0, 1, 0, 1}, StaffConnection{0, 0, 1, 0, 1}, StaffConnection{0, 2, 0, 0, 3},
                         StaffConnection{0, 2, 0, 0, 5}, StaffConnection{0, 1, 0, 1, 1}});
    page.ctx.extras->strokes.push_back(ThinStroke{10, 20, 30});
    CLoadSem& sem = builder(page);
    sem.CopyRecognitionOutput();
    const SEM_PAGE& p = sem.m_Output.pages.at(0);
    const std::vector<SEM_STAFF_SYMBOL>& symbols = p.systems.at(0).staves.at(0).staffSymbols;
    ASSERT_EQ(symbols.size(), 3u);
    EXPECT_EQ(symbols[0].kind, 4) << "pp (engine kind 3) moves up one";
    EXPECT_EQ(symbols[0].x, 300 - 16);
    EXPECT_EQ(symbols[0].startX, 300 - 16 - 16);
    EXPECT_EQ(symbols[0].endX, 300 + 16 - 16);
    EXPECT_EQ(symbols[1].kind, 1);
    EXPECT_EQ(symbols[1].startX, 250);
    EXPECT_EQ(symbols[2].kind, 0);
    EXPECT_EQ(symbols[2].x, 300);
    ASSERT_EQ(p.barSpans.size(), 1u);
    EXPECT_EQ(p.barSpans[0].first, 0);
    EXPECT_EQ(p.barSpans[0].last, 1);
    ASSERT_EQ(p.bracketSpans.size(), 2u);
    EXPECT_EQ(p.bracketSpans[0].style, 2);
    EXPECT_EQ(p.bracketSpans[0].last, 5) << "same style and first staff: the larger last staff";
    EXPECT_EQ(p.bracketSpans[1].style, 1);
    ASSERT_EQ(p.rolls.size(), 1u);
    EXPECT_EQ(p.rolls[0].height, 30);
}

TEST_F(Builder, CopyingAgainReplacesTheFirstCopy) {
    EnginePage page({1});
    page.measure(0, 0);
    page.group(0, 0, 200, {0}, 3, 1, [](MeasureItem& item) { item.words[HeadWord(0, kHeadStaffOffset)] = 1; });
    page.bar(0, 0, 400);
    page.close(0, 0);
    CLoadSem& sem = builder(page);
    sem.CopyRecognitionOutput();
    sem.CopyRecognitionOutput();
    EXPECT_EQ(sem.m_Output.pages.size(), 1u);
    EXPECT_EQ(sem.m_Output.pageCount, 1);
    EXPECT_EQ(sem.m_Output.values[1], 120);
    page.ctx.output = RecognitionOutput{};
    sem.CopyRecognitionOutput();
    EXPECT_TRUE(sem.m_Output.pages.empty()) << "no page: nothing copied";
    EXPECT_EQ(sem.m_nCurSystem, -1);
    sem.ConvertRecognizedPage();
    EXPECT_EQ(doc_->GetPageNum(), 0) << "without a page the steps do not run";
}

// ---- A whole page ------------------------------------------------------------------------------------------

// Two systems of two staves: treble and bass clefs, two sharps, 4/4, quarter notes; the second system ends
// with a final bar.
void writeTwoSystems(EnginePage& page) {
    for (std::int32_t sys = 0; sys < 2; ++sys)
        for (std::int32_t place = 0; place < 2; ++place) {
            const std::int32_t staff = sys * 2 + place;
            page.measure(sys, place);
            page.clef(sys, place, staff, 30, place == 0 ? 58 : 60);
            page.key(sys, place, staff, 70, 502);
            if (sys == 0) page.time(sys, place, staff, 110, 490);
            for (std::int32_t k = 0; k < 4; ++k) page.group(sys, place, 200 + 100 * k, {k - 2});
            page.bar(sys, place, 620);
            page.close(sys, place);
            page.measure(sys, place);
            for (std::int32_t k = 0; k < 4; ++k) page.group(sys, place, 700 + 100 * k, {4 - k}, 3, 0);
            page.bar(sys, place, 2200, sys == 1 ? kBarFinal : kBarSingle);
            page.close(sys, place);
        }
}

// A clef drawn inside a measure changes the clef the next measures open with (and so their pitches).
TEST_F(Builder, AClefInsideAMeasureCarriesToTheNextMeasures) {
    EnginePage page({1});
    const std::vector<std::int32_t> bars = {620, 1200, 1800, 2400};
    for (std::size_t m = 0; m < bars.size(); ++m) {
        const std::int32_t left = m == 0 ? 150 : bars[m - 1];
        page.measure(0, 0);
        if (m == 0) {
            page.clef(0, 0, 0, 30, 58);
            page.time(0, 0, 0, 110, 490);
        }
        for (std::int32_t k = 0; k < 4; ++k) {
            if (m == 1 && k == 2) page.clef(0, 0, 0, left + 50 + 110 * k, 60);
            page.group(0, 0, left + 100 + 110 * k, {0});
        }
        page.bar(0, 0, bars[m]);
        page.close(0, 0);
    }
    CLoadSem& sem = builder(page);
    sem.ConvertRecognizedPage();
    const std::vector<int> clefs = {meas(0)->m_byClef, meas(1)->m_byClef, meas(2)->m_byClef, meas(3)->m_byClef};
    EXPECT_EQ(clefs, (std::vector<int>{1, 1, 2, 2}));
    std::vector<int> keys;
    for (long m = 0; m < 4; ++m) {
        std::vector<CKvMsg*> notes = timed(*meas(m));
        std::stable_sort(notes.begin(), notes.end(), [](const CKvMsg* a, const CKvMsg* b) { return a->m_nX < b->m_nX; });
        for (const CKvMsg* n : notes) keys.push_back(n->GetMidiKey());
    }
    // The middle line: B4 under the treble clef, D3 under the bass clef.
    EXPECT_EQ(keys, (std::vector<int>{71, 71, 71, 71, 71, 71, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50}));
}

// The staves one curved brace joins, whose opening keys were read with differing counts of one kind, take the
// fullest; keys of different kinds, and staves joined only by a bar line or a square bracket (possibly
// transposing parts), stay as read.
TEST_F(Builder, BracedStavesOpenWithTheFullestKeyOfOneKind) {
    struct KeyCase {
        const char* name;
        std::int32_t brace;                      // connection kind over both staves; 0: bar line only
        std::int32_t upper, lower;               // key-signature codes; 0: none
        std::pair<int, int> upperKey, lowerKey;  // type (1 sharps, 2 flats), count
    };
    const std::vector<KeyCase> cases = {
        {"five sharps and three", 1, 505, 503, {1, 5}, {1, 5}},
        {"two flats and four", 1, 512, 514, {2, 4}, {2, 4}},
        {"sharps and flats stay", 1, 502, 511, {1, 2}, {2, 1}},
        {"one staff without a key", 1, 505, 0, {1, 5}, {0, 0}},
        {"a bar line only", 0, 513, 511, {2, 3}, {2, 1}},
        {"a square bracket", 2, 513, 511, {2, 3}, {2, 1}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({2});
        for (std::int32_t place = 0; place < 2; ++place) {
            page.measure(0, place);
            page.clef(0, place, place, 30, place == 0 ? 58 : 60);
            const std::int32_t code = place == 0 ? c.upper : c.lower;
            if (code) page.key(0, place, place, 70, code);
            page.group(0, place, 300, {0});
            page.bar(0, place, 800);
            page.close(0, place);
        }
        page.ctx.extras->connections.insert(page.ctx.extras->connections.begin(), StaffConnection{0, 0, 1, 0, 1});
        if (c.brace)
            page.ctx.extras->connections.insert(page.ctx.extras->connections.begin() + 1,
                                                StaffConnection{0, c.brace, 0, 0, 1});
        CLoadSem& sem = builder(page);
        sem.ConvertRecognizedPage();
        EXPECT_EQ(std::make_pair(int{meas(0, 0)->m_byKeyType}, int{meas(0, 0)->m_byKeyCount}), c.upperKey);
        EXPECT_EQ(std::make_pair(int{meas(0, 1)->m_byKeyType}, int{meas(0, 1)->m_byKeyCount}), c.lowerKey);
        TearDown();
    }
}

// Two systems of two staves, each staff a measure of a clef and one note: key-signature code
// keys[2 * system + staff] after the clef (0: none), and a key change at the end of the first system where asked.
// The first system's measures end with bar kind endBar; a courtesy code other than 0 puts that key signature
// after a double bar line there on both staves, as an engraver shows a change that the next system opens with.
void writeKeyedSystems(EnginePage& page, const std::array<std::int32_t, 4>& keys, bool change,
                       std::int32_t courtesy = 0, std::int32_t endBar = kBarSingle) {
    for (std::int32_t system = 0; system < 2; ++system)
        for (std::int32_t place = 0; place < 2; ++place) {
            page.measure(system, place);
            page.clef(system, place, place, 30, 58);
            const std::int32_t code = keys[static_cast<std::size_t>(2 * system + place)];
            if (code != 0) page.key(system, place, place, 70, code);
            page.group(system, place, 300, {0});
            const bool ending = system == 0 && courtesy != 0;
            page.bar(system, place, 800, ending ? kBarDouble : system == 0 ? endBar : kBarSingle);
            page.close(system, place);
            if (!ending) continue;
            page.measure(system, place);
            page.key(system, place, place, 830, courtesy);
            page.bar(system, place, 880);
            page.close(system, place);
        }
    if (change) AddKeyChange(page.ctx, 3, 0, 0, 0);
}

// Where the staves of a system read differing keys, a staff read with fewer accidentals of one kind than in
// the system before keeps the key in force, unless a key change shows before the system (read in the system,
// as a courtesy key signature after its last bar line, or as the room for one after a closing double or repeat
// bar line); keys the staves agree on, more accidentals and another kind stay as read.
TEST_F(Builder, AStaffReadWithFewerAccidentalsKeepsTheKeyInForce) {
    struct KeyCase {
        const char* name;
        std::int32_t first, upper, lower;  // key-signature codes: both staves of system 1, then each of system 2
        bool change;                       // a key change at the end of system 1
        std::pair<int, int> upperKey, lowerKey;  // system 2's: type (1 sharps, 2 flats), count
        std::int32_t courtesy = 0;               // a courtesy key signature after system 1's last bar line
        std::int32_t endBar = kBarSingle;        // the bar line system 1 ends with, the staff running on after it
    };
    const std::vector<KeyCase> cases = {
        {"seven sharps, then two and three read", 507, 502, 503, false, {1, 7}, {1, 7}},
        {"three flats, then one and three read", 513, 511, 513, false, {2, 3}, {2, 3}},
        {"both staves agree on fewer", 505, 501, 501, false, {1, 1}, {1, 1}},
        {"both staves read one sharp fewer", 504, 503, 503, false, {1, 4}, {1, 4}},
        {"both staves read one flat fewer", 515, 514, 514, false, {2, 5}, {2, 5}},
        {"one fewer on both after a key change", 504, 503, 503, true, {1, 3}, {1, 3}},
        {"one sharp fewer on both after a courtesy key", 502, 501, 501, false, {1, 1}, {1, 1}, 501},
        {"one flat fewer on both after a courtesy key", 512, 511, 511, false, {2, 1}, {2, 1}, 511},
        {"differing keys after a courtesy key", 504, 502, 503, false, {1, 2}, {1, 3}, 503},
        {"one sharp fewer on both after a double bar", 502, 501, 501, false, {1, 1}, {1, 1}, 0, kBarDouble},
        {"one flat fewer on both after an end repeat", 513, 512, 512, false, {2, 2}, {2, 2}, 0, kBarDotsLeft},
        {"one sharp fewer on both after a final bar", 502, 501, 501, false, {1, 2}, {1, 2}, 0, kBarFinal},
        {"one fewer on both, from sharps to flats", 502, 511, 511, false, {2, 1}, {2, 1}},
        {"after a key change", 507, 502, 503, true, {1, 2}, {1, 3}},
        {"more accidentals", 503, 505, 504, false, {1, 5}, {1, 4}},
        {"sharps, then flats and sharps", 505, 512, 503, false, {2, 2}, {1, 5}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({2, 2});
        writeKeyedSystems(page, {c.first, c.first, c.upper, c.lower}, c.change, c.courtesy, c.endBar);
        CLoadSem& sem = builder(page);
        sem.ConvertRecognizedPage();
        EXPECT_EQ(std::make_pair(int{meas(1, 0)->m_byKeyType}, int{meas(1, 0)->m_byKeyCount}), c.upperKey);
        EXPECT_EQ(std::make_pair(int{meas(1, 1)->m_byKeyType}, int{meas(1, 1)->m_byKeyCount}), c.lowerKey);
        TearDown();
    }
}

// A staff read at the first of two systems with fewer accidentals of one kind than the key the system's other
// staff shows takes that key where it shows it itself at the next system, no key change between; a staff that
// shows its own key again (a transposing part) keeps it.
TEST_F(Builder, AStaffReadWithFewerAccidentalsTakesTheKeyItShowsAtTheNextSystem) {
    struct KeyCase {
        const char* name;
        std::array<std::int32_t, 4> codes;  // key-signature codes of system 1 (upper, lower), then system 2
        bool change;                        // a key change at the end of system 1
        std::pair<int, int> lowerKey;       // system 1's lower staff: type (1 sharps, 2 flats), count
        std::int32_t courtesy = 0;          // a courtesy key signature after system 1's last bar line
    };
    const std::vector<KeyCase> cases = {
        {"one flat fewer", {513, 512, 513, 513}, false, {2, 3}},
        {"one sharp fewer", {503, 502, 503, 503}, false, {1, 3}},
        {"two sharps fewer", {504, 502, 504, 504}, false, {1, 4}},
        {"after a key change", {513, 512, 513, 513}, true, {2, 2}},
        {"after a courtesy key", {513, 512, 513, 513}, false, {2, 2}, 513},
        {"its own key again at the next system", {513, 512, 513, 512}, false, {2, 2}},
        {"sharps at the next system", {513, 512, 513, 503}, false, {2, 2}},
        {"the other staff shows another key", {514, 512, 513, 513}, false, {2, 2}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({2, 2});
        writeKeyedSystems(page, c.codes, c.change, c.courtesy);
        CLoadSem& sem = builder(page);
        sem.ConvertRecognizedPage();
        EXPECT_EQ(std::make_pair(int{meas(0, 1)->m_byKeyType}, int{meas(0, 1)->m_byKeyCount}), c.lowerKey);
        TearDown();
    }
}

// Two systems of two staves, each of two measures: the first opens with three flats and ends with a double bar
// line, the second opens with one sharp. A key change the engine read in a courtesy measure after the first
// system's last bar line (recorded at that measure) takes effect where the second system opens: every measure
// of the second system keeps the sharp it opens with, whatever part of the courtesy signature was read.
TEST_F(Builder, AKeyChangeReadAtTheSystemEndTakesEffectWhereTheNextSystemOpens) {
    struct KeyCase {
        const char* name;
        bool courtesy;                      // a courtesy measure with a key signature after the double bar line
        std::vector<std::int32_t> changes;  // key changes (sharps positive, 0 naturals) read on each staff
        std::int32_t at;                    // the first system's measure they are recorded at
    };
    const std::vector<KeyCase> cases = {
        {"naturals and the sharp read in the courtesy measure", true, {0, 0, 1}, 2},
        {"only naturals read in the courtesy measure", true, {0}, 2},
        {"the sharp read in the courtesy measure", true, {1}, 2},
        {"the change recorded at the system's last measure", true, {1}, 1},
        {"no courtesy signature", false, {}, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({2, 2});
        for (std::int32_t system = 0; system < 2; ++system)
            for (std::int32_t place = 0; place < 2; ++place) {
                for (std::int32_t m = 0; m < 2; ++m) {
                    page.measure(system, place);
                    if (m == 0) {
                        page.clef(system, place, 2 * system + place, 30, 58);
                        page.key(system, place, 2 * system + place, 70, system == 0 ? 513 : 501);
                    }
                    page.group(system, place, 300 + 700 * m, {0});
                    page.bar(system, place, 800 + 700 * m, system == 0 && m == 1 ? kBarDouble : kBarSingle);
                    page.close(system, place);
                }
                if (system != 0 || !c.courtesy) continue;
                page.measure(system, place);
                page.key(system, place, place, 1530, 501);
                page.bar(system, place, 1580);
                page.close(system, place);
            }
        for (std::int32_t place = 0; place < 2; ++place)
            for (const std::int32_t change : c.changes) AddKeyChange(page.ctx, change, 0, place, c.at);
        CLoadSem& sem = builder(page);
        sem.ConvertRecognizedPage();
        for (long index = 2; index < 4; ++index)
            for (short staff = 0; staff < 2; ++staff)
                EXPECT_EQ(std::make_pair(int{meas(index, staff)->m_byKeyType}, int{meas(index, staff)->m_byKeyCount}),
                          std::make_pair(1, 1))
                    << "measure " << index << ", staff " << staff;
        TearDown();
    }
}

// A staff read without a key at the first of two systems takes the key the system's other staves show where
// it shows that key itself at the next system, no key change between.
TEST_F(Builder, AStaffReadWithoutAKeyTakesTheKeyItShowsAtTheNextSystem) {
    struct KeyCase {
        const char* name;
        std::array<std::int32_t, 4> codes;  // key-signature codes of system 1 (upper, lower), then system 2; 0: none
        bool change;                        // a key change at the end of system 1
        std::pair<int, int> lowerKey;       // system 1's lower staff: type (1 sharps, 2 flats), count
    };
    const std::vector<KeyCase> cases = {
        {"two sharps shown above and at the next system", {502, 0, 502, 502}, false, {1, 2}},
        {"three flats", {513, 0, 513, 513}, false, {2, 3}},
        {"after a key change", {502, 0, 502, 502}, true, {0, 0}},
        {"none at the next system either", {502, 0, 502, 0}, false, {0, 0}},
        {"another key at the next system", {502, 0, 503, 503}, false, {0, 0}},
        {"no staff of the system shows a key", {0, 0, 502, 502}, false, {0, 0}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({2, 2});
        writeKeyedSystems(page, c.codes, c.change);
        CLoadSem& sem = builder(page);
        sem.ConvertRecognizedPage();
        EXPECT_EQ(std::make_pair(int{meas(0, 1)->m_byKeyType}, int{meas(0, 1)->m_byKeyCount}), c.lowerKey);
        TearDown();
    }
}

TEST_F(Builder, ConvertsAPage) {
    EnginePage page({2, 2});
    writeTwoSystems(page);
    page.ctx.extras->connections.insert(page.ctx.extras->connections.begin(),
                                        {StaffConnection{0, 0, 1, 0, 1}, StaffConnection{0, 2, 0, 0, 1}});
    CLoadSem& sem = builder(page);
    sem.ConvertRecognizedPage();
    ASSERT_EQ(doc_->GetPageNum(), 1);
    CKvPage* kvPage = doc_->GetPage(0);
    ASSERT_EQ(kvPage->GetBlockNum(), 2);
    ASSERT_EQ(doc_->mainSystem()->GetStaffNum(), 2);
    EXPECT_EQ(doc_->mainSystem()->GetStaff(0)->GetMeasNum(), 4);
    EXPECT_EQ(kvPage->GetBlock(1)->m_nFirstMeas, 2);
    EXPECT_EQ(sem.m_bFinalBar, 1);
    EXPECT_EQ(meas(3)->m_byRightBar, 3);
    EXPECT_EQ(meas(0)->m_byClef, 1);
    EXPECT_EQ(meas(0, 1)->m_byClef, 2);
    EXPECT_EQ(meas(2, 1)->m_byKeyType, 1);
    EXPECT_EQ(meas(2, 1)->m_byKeyCount, 2);
    EXPECT_EQ(meas(0)->m_nBeats, 4);
    EXPECT_EQ(meas(3)->m_nBeatUnit, 4);
    const std::vector<CKvMsg*> first = timed(*meas(0));
    ASSERT_EQ(first.size(), 4u);
    const std::int32_t ss = sem.m_nStaffSize;
    for (std::size_t k = 0; k < first.size(); ++k) {
        EXPECT_EQ(first[k]->m_nKind, MsgKind::Note);
        EXPECT_EQ(first[k]->m_nY, (static_cast<std::int32_t>(k) - 2 - 4) * ss / 2) << k;
        EXPECT_EQ(first[k]->m_wStartTime, static_cast<std::int32_t>(doc_->mainSystem()->m_nTimeBase) * static_cast<std::int32_t>(k)) << k;
        EXPECT_LT(first[k]->m_nStem, 0) << "stem up";
    }
    EXPECT_GT(timed(*meas(1))[0]->m_nStem, 0) << "stem down";
    CKvStaff* top = doc_->mainSystem()->GetStaff(0);
    CKvStaff* bottom = doc_->mainSystem()->GetStaff(1);
    EXPECT_EQ(top->m_byJoinBegin, 1 | 2);
    EXPECT_EQ(bottom->m_byJoinEnd, 1 | 2);
    EXPECT_EQ(top->m_byJoinMember & bottom->m_byJoinMember, 1 | 2);
    EXPECT_TRUE(page.ctx.keyChanges.empty());
}

// Every block keeps the page's staff distances, also after a renderer opened the document (a renderer's first
// pass lays blocks out at its options' distances unless the document's spacing is marked applied).
TEST_F(Builder, BlocksKeepThePagesStaffDistancesWhenDrawn) {
    EnginePage page({2, 2});
    writeTwoSystems(page);
    CLoadSem& sem = builder(page);
    sem.ConvertRecognizedPage();
    CKvPage* kvPage = doc_->GetPage(0);
    ASSERT_EQ(kvPage->GetBlockNum(), 2);
    const int pageGap = sem.LayoutY(120);  // staff tops 120 pixels apart on the page
    const auto gaps = [&] {
        std::vector<int> out;
        for (short b = 0; b < 2; ++b) out.push_back(kvPage->GetBlock(b)->rowY(1) - kvPage->GetBlock(b)->rowY(0));
        return out;
    };
    EXPECT_EQ(gaps(), (std::vector<int>{pageGap, pageGap}));
    const std::unique_ptr<CDC> dc = quorbel::engineContext().makeScreenDC();
    ASSERT_TRUE(dc);
    CScoreView& view = *doc_->m_ScoreView;
    ASSERT_EQ(view.KvOpen(dc.get(), doc_.get(), 0, 0), 1);
    view.KvClose();
    EXPECT_EQ(gaps(), (std::vector<int>{pageGap, pageGap})) << "after the first drawing pass";
}

// ---- Page layout, measures, key changes ---------------------------------------------------------------------

void oneMeasure(EnginePage& page) {
    page.measure(0, 0);
    page.group(0, 0, 300, {0});
    page.bar(0, 0, 2000);
    page.close(0, 0);
}

TEST_F(Builder, PageLayoutFitsThePaper) {
    struct Case {
        std::int32_t paper, pageWidth, scale, staffSize, effective;
    };
    // 2016 engine units are 756 layout units, 2000 tenths at 96 dpi.
    const Case cases[] = {{2100, 2016, 105, 6, 100}, {2400, 2016, 120, 8, 133}};
    for (const Case& c : cases) {
        SCOPED_TRACE("paper " + std::to_string(c.paper));
        SetUp();
        EnginePage page({1});
        oneMeasure(page);
        page.ctx.output.pages[0].width = c.pageWidth;
        CLoadSem& sem = builder(page, c.paper);
        sem.CopyRecognitionOutput();
        sem.SetupPageLayout();
        EXPECT_EQ(sem.m_nScale, c.scale);
        EXPECT_EQ(sem.m_nStaffSize, c.staffSize);
        EXPECT_EQ(sem.m_nEffectiveScale, c.effective);
        EXPECT_EQ(doc_->m_CtrlTool.pageValues_[2], c.staffSize);
        EXPECT_EQ(doc_->m_CtrlTool.resolutionX_, 96u);
        EXPECT_EQ(doc_->m_nLineSpace, c.staffSize);
        ASSERT_NE(doc_->mainSystem(), nullptr);
        TearDown();
    }
}

TEST_F(Builder, TopMarginIsAThirdOfTheFirstSystemsTopUnlessASideIsNarrower) {
    struct Case {
        std::int32_t systemWidth;
        std::int32_t topTenths;
    };
    // Paper 2100 (793 layout units), scale 105, staff size 6: the first top 400 is at layout y 150, a third
    // of it 50 layout units (132 tenths); left 400 is at 157. A system 1600 wide ends at 787: the right side
    // is 6 wide and the top becomes 3 (7 tenths).
    const Case cases[] = {{1000, 132}, {1600, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE("system width " + std::to_string(c.systemWidth));
        SetUp();
        EnginePage page({1});
        oneMeasure(page);
        page.ctx.output.pages[0].width = 2016;
        CLoadSem& sem = builder(page);
        sem.CopyRecognitionOutput();
        SEM_SYSTEM& sys = sem.m_Output.pages[0].systems[0];
        sys.top = 400;
        sys.left = 400;
        sys.width = c.systemWidth;
        sem.SetupPageLayout();
        EXPECT_EQ(doc_->m_CtrlTool.margins_[1], c.topTenths);
        EXPECT_EQ(doc_->m_CtrlTool.margins_[0], 157 * 254 / 96);
        TearDown();
    }
}

TEST_F(Builder, FinalBarReachesTheStaffEnd) {
    EnginePage page({1});
    page.measure(0, 0);
    page.group(0, 0, 300, {0});
    page.bar(0, 0, 1500, kBarFinal);
    page.close(0, 0);
    CLoadSem& sem = builder(page);
    sem.CopyRecognitionOutput();
    SEM_STAFF& staff = sem.m_Output.pages[0].systems[0].staves[0];
    ASSERT_GT(staff.pos[kSemStaffRightEnd], 1500);
    sem.SetupPageLayout();
    sem.CreatePageBlocks();
    EXPECT_EQ(sem.m_bFinalBar, 1);
    EXPECT_EQ(meas(0)->m_byRightBar, 3);
    // The bar's x is raised to the staff's right end before the block is laid out.
    CKvBlock block;
    block.m_arrMeasX = {0, 0};
    block.m_nFirstMeas = 0;
    block.m_pSystem = doc_->mainSystem();
    block.AddStaff(doc_->mainSystem()->GetStaff(0));
    sem.SetMeasureAttributes(block, 0, staff);
    EXPECT_EQ(block.m_arrMeasX[1], sem.LayoutX(staff.pos[kSemStaffRightEnd]));
}

TEST_F(Builder, NaturalsAtASystemsEndClearTheNextSystemsKey) {
    EnginePage page({2, 2});
    writeTwoSystems(page);
    // The naturals at the end of system 0's last measure (engine measure 1) on the top staff, and three sharps
    // at the end of the bottom staff's first measure.
    AddKeyChange(page.ctx, 0, 0, 0, 1);
    AddKeyChange(page.ctx, 3, 0, 1, 0);
    // System 1 has no key item of its own.
    for (RecognizedStaff& st : page.ctx.output.pages[0].systems[1].staves)
        std::erase_if(st.measures[0].items, [](const MeasureItem& i) { return i.type == kItemKeySignature; });
    CLoadSem& sem = builder(page);
    sem.CopyRecognitionOutput();
    sem.SetupPageLayout();
    sem.CreatePageBlocks();
    EXPECT_EQ(meas(2, 0)->m_byKeyType, 0) << "naturals";
    EXPECT_EQ(meas(2, 0)->m_byKeyCount, 0);
    EXPECT_EQ(meas(1, 1)->m_byKeyType, 1);
    EXPECT_EQ(meas(1, 1)->m_byKeyCount, 3);
    EXPECT_EQ(meas(2, 1)->m_byKeyCount, 3) << "carried on";
    ASSERT_EQ(page.ctx.keyChanges.size(), 1u) << "the naturals node is removed at once";
    EXPECT_EQ(page.ctx.keyChanges[0].kind, kKeyChangeSharps);
    EXPECT_EQ(page.ctx.keyChanges[0].previous, -1);
    sem.FreeKeyChangeList();
    EXPECT_TRUE(page.ctx.keyChanges.empty());
}

TEST_F(Builder, StaffConnectionFlags) {
    struct Case {
        std::int32_t style, first, last;
        std::uint8_t bit;
    };
    const Case cases[] = {{2, 0, 1, 2}, {3, 1, 2, 8}, {1, 0, 2, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE("style " + std::to_string(c.style));
        SetUp();
        EnginePage page({3});
        for (std::int32_t place = 0; place < 3; ++place) {
            page.measure(0, place);
            page.bar(0, place, 1000);
            page.close(0, place);
        }
        CLoadSem& sem = builder(page);
        sem.ConvertRecognizedPage();
        sem.m_Output.pages[0].bracketSpans = {SEM_BRACKET_SPAN{c.style, c.first, c.last}};
        sem.ApplyStaffConnections();
        for (std::int32_t k = 0; k < 3; ++k) {
            const CKvStaff& st = *doc_->mainSystem()->GetStaff(static_cast<short>(k));
            const bool inside = k >= c.first && k <= c.last;
            EXPECT_EQ((st.m_byJoinBegin & c.bit) != 0, k == c.first) << k;
            EXPECT_EQ((st.m_byJoinEnd & c.bit) != 0, k == c.last) << k;
            EXPECT_EQ((st.m_byJoinMember & c.bit) != 0, inside) << k;
        }
        TearDown();
    }
}

// Ending brackets become the top staff's repeat endings over the measures between their hooks, numbered on
// from an ending that closes right before them or after a repeat's end, open where the bracket has no right hook,
// and at least as high over the staff as they were printed.
TEST_F(Builder, EndingBracketsBecomeRepeatEndings) {
    struct Bracket {
        std::int32_t system, fromX, toX;  // engine x of the hooks in the system's staves (bars at 620 and 2200)
        bool closed;
    };
    struct Want {
        long measure;
        std::uint8_t part, number, option;
        const char* text;
    };
    struct Case {
        const char* name;
        std::vector<Bracket> brackets;
        bool repeatEndBeforeSecondSystem;
        std::vector<Want> want;  // measures 0-3; those not named carry none
    };
    using namespace EndingPart;
    const Case cases[] = {
        {"one measure, closed", {{0, 640, 2180, true}}, false, {{1, Single, 1, 0, "1."}}},
        {"first then second over the system break",
         {{0, 640, 2180, true}, {1, 130, 600, true}},
         false,
         {{1, Single, 1, 0, "1."}, {2, Single, 2, 0, "2."}}},
        {"two measures, open", {{1, 130, 2180, false}}, false, {{2, First, 1, 1, "1."}, {3, Last, 1, 1, "1."}}},
        {"after a repeat's end", {{1, 130, 600, false}}, true, {{2, Single, 2, 1, "2."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({2, 2});
        writeTwoSystems(page);
        CLoadSem& sem = builder(page);
        sem.ConvertRecognizedPage();
        if (c.repeatEndBeforeSecondSystem) meas(1)->m_byRightBar = 2;
        const std::int32_t above = -6 * sem.m_nStaffSize;  // two spaces over the top line
        for (const Bracket& b : c.brackets) {
            const POINT from = sem.ScoreToImagePoint(b.system, 0, 0, sem.LayoutX(b.fromX), above);
            const POINT to = sem.ScoreToImagePoint(b.system, 0, 0, sem.LayoutX(b.toX), above);
            sem.m_Output.pages[0].endings.push_back(SEM_ENDING{b.system, from.x, to.x, from.y, b.closed});
        }
        sem.CreateEndings();
        for (long m = 0; m < 4; ++m) {
            SCOPED_TRACE("measure " + std::to_string(m));
            const CKvMeas& built = *meas(m);
            const auto want = std::find_if(c.want.begin(), c.want.end(), [&](const Want& w) { return w.measure == m; });
            if (want == c.want.end()) {
                EXPECT_EQ(built.m_byEndingPart, None);
                continue;
            }
            EXPECT_EQ(built.m_byEndingPart, want->part);
            EXPECT_EQ(built.m_byEndingNo, want->number);
            EXPECT_EQ(built.m_byEndingOption, want->option);
            EXPECT_STREQ(built.m_szEndingText, want->text);
            if (want->part == First || want->part == Single) {
                EXPECT_EQ(built.m_byReserved4, 8) << "the least height: two spaces as printed, in quarter spaces";
            }
            EXPECT_EQ(meas(m, 1)->m_byEndingPart, None) << "only the top staff";
        }
        TearDown();
    }
}

// ---- Notes, voices, beams, start times ------------------------------------------------------------------

struct NoteCase {
    const char* name;
    std::function<void(EnginePage&)> write;   // groups of the one measure (x in 150..1900)
    std::function<void(CLoadSem&, CKvMeas&, const std::vector<CKvMsg*>&)> check;
};

std::int32_t voiceAt(const std::vector<CKvMsg*>& msgs, std::int16_t y) {
    for (const CKvMsg* m : msgs)
        if (m->m_nY == y) return m->m_nVoice;
    return -1;
}

TEST_F(Builder, NotesVoicesAndMarks) {
    const auto groups = [](CLoadSem& sem) -> std::vector<SEM_NOTE*> {
        std::vector<SEM_NOTE*> out;
        for (SEM_ITEM& i : sem.m_Output.pages[0].systems[0].staves[0].measures[0].items)
            if (i.kind == kSemNote) out.push_back(&i.note);
        return out;
    };
    const NoteCase cases[] = {
        {"stem sides at one x: the flagged upper note is voice 2",
         [](EnginePage& p) {
             p.group(0, 0, 600, {-2}, 3, 1);
             p.group(0, 0, 582, {2}, 3, 0);
         },
         [](CLoadSem& sem, CKvMeas&, const std::vector<CKvMsg*>& m) {
             EXPECT_EQ(sem.m_nVoiceCount, 2);
             EXPECT_EQ(voiceAt(m, static_cast<std::int16_t>(-6 * sem.m_nStaffSize / 2)), 2);
             EXPECT_EQ(voiceAt(m, static_cast<std::int16_t>(-2 * sem.m_nStaffSize / 2)), 1);
         }},
        {"a whole note against a quarter: the lower is voice 1",
         [](EnginePage& p) {
             p.group(0, 0, 612, {2}, 1, 1);
             p.group(0, 0, 618, {-2}, 3, 1);
         },
         [](CLoadSem& sem, CKvMeas&, const std::vector<CKvMsg*>& m) {
             EXPECT_EQ(sem.m_nVoiceCount, 2);
             EXPECT_EQ(voiceAt(m, static_cast<std::int16_t>(-2 * sem.m_nStaffSize / 2)), 1);
             EXPECT_EQ(voiceAt(m, static_cast<std::int16_t>(-6 * sem.m_nStaffSize / 2)), 2);
         }},
        {"a rest above a note",
         [](EnginePage& p) {
             p.rest(0, 0, 608, -2, 8);
             p.group(0, 0, 600, {2}, 3, 0);
         },
         [](CLoadSem& sem, CKvMeas&, const std::vector<CKvMsg*>& m) {
             ASSERT_EQ(m.size(), 2u);
             for (const CKvMsg* msg : m) EXPECT_EQ(msg->m_nVoice, msg->m_nKind == MsgKind::Rest ? 2 : 1);
             EXPECT_EQ(sem.m_nVoiceCount, 2);
         }},
        {"nothing decides: groups keep voice 0, notes are voice 1",
         [](EnginePage& p) {
             p.group(0, 0, 300, {0});
             p.group(0, 0, 1200, {2});
         },
         [groups](CLoadSem& sem, CKvMeas&, const std::vector<CKvMsg*>& m) {
             EXPECT_EQ(sem.m_nVoiceCount, 1);
             for (const SEM_NOTE* n : groups(sem)) EXPECT_EQ(n->voice, 0);
             ASSERT_EQ(m.size(), 2u);
             for (const CKvMsg* msg : m) EXPECT_EQ(msg->m_nVoice, 1);
         }},
        {"a whole rest is taken only on its line",
         [](EnginePage& p) {
             p.rest(0, 0, 400, 0, 6);
             p.rest(0, 0, 1200, -2, 6);
         },
         [](CLoadSem& sem, CKvMeas&, const std::vector<CKvMsg*>& m) {
             ASSERT_EQ(m.size(), 1u);
             EXPECT_EQ(m[0]->m_nKind, MsgKind::Rest);
             EXPECT_EQ(m[0]->m_wType, 1);
             EXPECT_EQ(m[0]->m_nY, -6 * sem.m_nStaffSize / 2 + sem.m_pDoc->m_nLineSpace);
         }},
        {"a whole rest lowered to the fourth line beside another voice's notes: the lower voice",
         [](EnginePage& p) {
             p.group(0, 0, 300, {-3}, 3, 1);
             p.rest(0, 0, 1000, 2, 6);
             p.group(0, 0, 1600, {-2}, 3, 1);
         },
         [](CLoadSem& sem, CKvMeas&, const std::vector<CKvMsg*>& m) {
             ASSERT_EQ(m.size(), 3u);
             EXPECT_EQ(sem.m_nVoiceCount, 2);
             for (const CKvMsg* msg : m) {
                 if (msg->m_nKind != MsgKind::Rest) {
                     EXPECT_EQ(msg->m_nVoice, 2);
                     continue;
                 }
                 EXPECT_EQ(msg->m_wType, 1);
                 EXPECT_EQ(msg->m_nVoice, 1);
                 EXPECT_EQ(msg->m_nY, -2 * sem.m_nStaffSize / 2 + sem.m_pDoc->m_nLineSpace);
             }
         }},
        {"a whole rest lowered to the bottom line beside another voice's notes: the lower voice",
         [](EnginePage& p) {
             p.group(0, 0, 300, {-1}, 3, 1);
             p.rest(0, 0, 1000, 4, 6);
         },
         [](CLoadSem& sem, CKvMeas&, const std::vector<CKvMsg*>& m) {
             ASSERT_EQ(m.size(), 2u);
             EXPECT_EQ(sem.m_nVoiceCount, 2);
             for (const CKvMsg* msg : m) EXPECT_EQ(msg->m_nVoice, msg->m_nKind == MsgKind::Rest ? 1 : 2);
         }},
        {"whole rests hanging from the ledger lines above and below the staff are taken",
         [](EnginePage& p) {
             p.rest(0, 0, 500, -6, 6);
             p.rest(0, 0, 1300, 6, 6);
         },
         [](CLoadSem& sem, CKvMeas&, const std::vector<CKvMsg*>& m) {
             ASSERT_EQ(m.size(), 2u);
             std::vector<std::int32_t> ys;
             for (const CKvMsg* msg : m) {
                 EXPECT_EQ(msg->m_nKind, MsgKind::Rest);
                 EXPECT_EQ(msg->m_wType, 1);
                 ys.push_back(msg->m_nY);
             }
             std::sort(ys.begin(), ys.end());
             EXPECT_EQ(ys, (std::vector<std::int32_t>{-10 * sem.m_nStaffSize / 2 + sem.m_pDoc->m_nLineSpace,
                                                      2 * sem.m_nStaffSize / 2 + sem.m_pDoc->m_nLineSpace}));
         }},
        {"a whole rest raised to the top line above another voice's notes: the upper voice",
         [](EnginePage& p) {
             p.rest(0, 0, 1000, -4, 6);
             p.group(0, 0, 1500, {3}, 3, 0);
         },
         [](CLoadSem& sem, CKvMeas&, const std::vector<CKvMsg*>& m) {
             ASSERT_EQ(m.size(), 2u);
             EXPECT_EQ(sem.m_nVoiceCount, 2);
             for (const CKvMsg* msg : m) EXPECT_EQ(msg->m_nVoice, msg->m_nKind == MsgKind::Rest ? 2 : 1);
         }},
        {"two flags make a sixteenth; codes beyond 13 make nothing",
         [](EnginePage& p) {
             p.group(0, 0, 400, {0}, 3, 1, [](MeasureItem& i) { i.words[kGroupFlagCount] = 2; });
             p.group(0, 0, 800, {1}, 3, 1, [](MeasureItem& i) { i.words[HeadWord(0, kHeadShape)] = 14; });
         },
         [](CLoadSem&, CKvMeas&, const std::vector<CKvMsg*>& m) {
             ASSERT_EQ(m.size(), 1u);
             EXPECT_EQ(m[0]->m_wType, 5);
         }},
        {"a chord, a dot and an accidental",
         [](EnginePage& p) {
             p.group(0, 0, 400, {-2, 2}, 2, 0, [](MeasureItem& i) {
                 i.words[kGroupDotCount] = 1;
                 i.words[HeadWord(1, kHeadAccidental)] = 6;
             });
         },
         [](CLoadSem&, CKvMeas& meas, const std::vector<CKvMsg*>& m) {
             ASSERT_EQ(m.size(), 1u);
             EXPECT_EQ(m[0]->m_nKind, MsgKind::Chord);
             std::vector<int> accidentals;
             for (short k = 0; k < m[0]->GetMsgNum(); ++k) {
                 const CKvMsg* note = m[0]->GetMsg(k);
                 EXPECT_EQ(note->m_wType, 2);
                 EXPECT_EQ(note->m_byDots, 1);
                 accidentals.push_back(note->m_byAccidental);
             }
             std::sort(accidentals.begin(), accidentals.end());
             EXPECT_EQ(accidentals, (std::vector<int>{0, 1}));
             static_cast<void>(meas);
         }},
        {"marks by the stem side",
         [](EnginePage& p) {
             p.group(0, 0, 400, {0}, 3, 1, [](MeasureItem& i) { i.words[kGroupHeadMarks] = 0x1; });
             p.group(0, 0, 1200, {0}, 3, 0, [](MeasureItem& i) { i.words[kGroupHeadMarks] = 0x10000; });  // byte 2
         },
         [](CLoadSem& sem, CKvMeas&, const std::vector<CKvMsg*>& m) {
             ASSERT_EQ(m.size(), 2u);
             const auto markOf = [](const CKvMsg* note) -> const CKvMsg* {
                 for (short k = 0; k < note->GetMsgNum(); ++k)
                     if (const CKvMsg* c = const_cast<CKvMsg*>(note)->GetMsg(k); c && c->m_nKind == MsgKind::Mark) return c;
                 return nullptr;
             };
             const CKvMsg* staccato = markOf(m[0]);
             ASSERT_NE(staccato, nullptr);
             EXPECT_EQ(staccato->m_wStyle, 13);
             // Placed for the stem side: below the head.
             EXPECT_EQ(staccato->m_nY, std::max(sem.m_nStaffSize + 6, sem.m_nStaffSize - m[0]->m_nY + 6));
             const CKvMsg* accent = markOf(m[1]);
             ASSERT_NE(accent, nullptr);
             EXPECT_EQ(accent->m_wStyle, 16);
             EXPECT_EQ(accent->m_nY, -sem.m_nStaffSize);
         }},
    };
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({1});
        page.measure(0, 0);
        page.time(0, 0, 0, 60, 490);
        c.write(page);
        page.bar(0, 0, 2000);
        page.close(0, 0);
        CLoadSem& sem = builder(page);
        sem.ConvertRecognizedPage();
        ASSERT_NE(doc_->mainSystem(), nullptr);
        c.check(sem, *meas(0), timed(*meas(0)));
        TearDown();
    }
}

// A beamed set of notes: member count and beam counts as the engine writes them.
std::function<void(MeasureItem&)> beamed(std::int32_t members) {
    return [members](MeasureItem& i) {
        i.words[kGroupBeamGroup] = 7;
        i.words[kGroupMemberCount] = members;
        i.words[kGroupLeftBeams] = 1;
        i.words[kGroupRightBeams] = 1;
    };
}

TEST_F(Builder, CloseEighthsInAnOverfullMeasureBecomeATriplet) {
    EnginePage page({1});
    page.measure(0, 0);
    page.time(0, 0, 0, 60, 490);
    for (std::int32_t k = 0; k < 4; ++k) page.group(0, 0, 300 + 250 * k, {0});
    for (std::int32_t k = 0; k < 3; ++k) page.group(0, 0, 1300 + 120 * k, {k}, 3, 1, beamed(3));
    page.bar(0, 0, 2000);
    page.close(0, 0);
    CKvCtrlTool::m_wTuplet = 0x0203;
    CLoadSem& sem = builder(page);
    sem.ConvertRecognizedPage();
    EXPECT_EQ(CKvCtrlTool::m_wTuplet, 515);
    EXPECT_EQ(doc_->tupletOption_, 2);  // the note tool's tuplet commands take it
    CKvMeas& m = *meas(0);
    CKvMsg* beam = nullptr;
    for (short i = 0; i < m.GetMsgNum(); ++i)
        if (CKvMsg* s = m.GetMsg(i); s && s->m_nKind == MsgKind::Beam) beam = s;
    ASSERT_NE(beam, nullptr);
    ASSERT_EQ(beam->GetMsgNum(), 3);
    for (short k = 0; k < 3; ++k) {
        EXPECT_EQ(beam->GetMsg(k)->m_wType, 4);
        EXPECT_EQ(beam->GetMsg(k)->tupletCount(), 3) << k;
    }
    CKvCtrlTool::m_wTuplet = 0x0203;
}

// A beamed run by step: each stem of the beam is a note of its own however close its neighbours stand, and
// the heads of one stem stay one chord.
TEST_F(Builder, BeamedRunsByStepKeepEveryStem) {
    struct Case {
        const char* name;
        std::int32_t beams;
        std::int32_t spacing;
        std::int32_t stemUp;
        std::int32_t chordAt;  // the group that carries a second head a step above, or -1
    };
    const Case cases[] = {
        {"16ths at a wide spacing, stems up", 2, 60, 1, -1},
        {"16ths at a normal spacing, stems up", 2, 50, 1, -1},
        {"16ths at a normal spacing, stems down", 2, 50, 0, -1},
        {"16ths at a normal spacing with a chord inside", 2, 50, 1, 3},
        {"32nds at a tight spacing, stems up", 3, 36, 1, -1},
        {"32nds at a tight spacing, stems down, with a chord inside", 3, 36, 0, 5},
    };
    constexpr std::int32_t kCount = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({1});
        page.measure(0, 0);
        page.time(0, 0, 0, 60, 490);
        for (std::int32_t k = 0; k < kCount; ++k) {
            std::vector<std::int32_t> positions{k};
            if (k == c.chordAt) positions.push_back(k + 1);
            page.group(0, 0, 300 + c.spacing * k, positions, 3, c.stemUp, under(9, kCount, c.beams));
        }
        page.bar(0, 0, 2000);
        page.close(0, 0);
        builder(page).ConvertRecognizedPage();
        [&] {
            CKvMeas& m = *meas(0);
            CKvMsg* beam = nullptr;
            for (short i = 0; i < m.GetMsgNum(); ++i)
                if (CKvMsg* s = m.GetMsg(i); s && s->m_nKind == MsgKind::Beam) beam = s;
            ASSERT_NE(beam, nullptr);
            ASSERT_EQ(beam->GetMsgNum(), kCount);
            for (short k = 0; k < kCount; ++k) {
                CKvMsg* stem = beam->GetMsg(k);
                if (k == c.chordAt) {
                    ASSERT_EQ(stem->m_nKind, MsgKind::Chord) << k;
                    EXPECT_EQ(stem->GetMsgNum(), 2) << k;
                } else {
                    ASSERT_EQ(stem->m_nKind, MsgKind::Note) << k;
                    EXPECT_EQ(stem->m_wType, 3 + c.beams) << k;
                }
            }
        }();
        TearDown();
    }
}

// Triplets of any value, with a rest in the group or filling every beat, where they make an over-full
// measure add up exactly; three equal values under two different beams are never one triplet.
TEST_F(Builder, TripletGroupsThatMakeAnOverfullMeasureAddUp) {
    const std::vector<TripletCase> cases = {
        {"every beat a triplet of eighths", 490,
         [&](EnginePage& p) {
             for (std::int32_t k = 0; k < 12; ++k) p.group(0, 0, 300 + 130 * k, {k % 3}, 3, 1, under(10 + k / 3, 3, 1));
         },
         {0, 80, 160, 240, 320, 400, 480, 560, 640, 720, 800, 880}, std::vector<int>(12, 1)},
        {"quarter triplet then two quarters", 490,
         [&](EnginePage& p) {
             for (std::int32_t k = 0; k < 3; ++k) p.group(0, 0, 300 + 200 * k, {k});
             p.group(0, 0, 1100, {0});
             p.group(0, 0, 1500, {0});
         },
         {0, 160, 320, 480, 720}, {1, 1, 1, 0, 0}},
        {"a rest opens the triplet", 490,
         [&](EnginePage& p) {
             p.rest(0, 0, 300, 0, 9);
             p.group(0, 0, 420, {1}, 3, 1, under(20, 2, 1));
             p.group(0, 0, 540, {2}, 3, 1, under(20, 2, 1));
             for (std::int32_t k = 0; k < 3; ++k) p.group(0, 0, 800 + 400 * k, {0});
         },
         {0, 80, 160, 240, 480, 720}, {1, 1, 1, 0, 0, 0}},
        {"sixteenth triplets in 2/4", 1022,
         [&](EnginePage& p) {
             for (std::int32_t k = 0; k < 6; ++k) p.group(0, 0, 300 + 120 * k, {k % 3}, 3, 1, under(30 + k / 3, 3, 2));
             p.group(0, 0, 1300, {0});
         },
         {0, 40, 80, 120, 160, 200, 240}, {1, 1, 1, 1, 1, 1, 0}},
        {"a quarter and an eighth, then three beamed eighths, in 3/4", 1032,
         [&](EnginePage& p) {
             p.group(0, 0, 300, {0});
             p.group(0, 0, 520, {1}, 3, 1, [](MeasureItem& i) { i.words[kGroupFlagCount] = 1; });
             for (std::int32_t k = 0; k < 3; ++k) p.group(0, 0, 700 + 120 * k, {k}, 3, 1, under(50, 3, 1));
             p.group(0, 0, 1400, {0});
         },
         {0, 160, 240, 320, 400, 480}, {1, 1, 1, 1, 1, 0}},
        {"a triplet never splits a beam", 490,
         [&](EnginePage& p) {
             p.group(0, 0, 300, {0});
             for (std::int32_t k = 0; k < 3; ++k) p.group(0, 0, 600 + 120 * k, {k}, 3, 1, under(60, 3, 1));
             p.group(0, 0, 960, {0});  // close after the beam: by x alone it would join its last eighth
             p.group(0, 0, 1500, {0});
         },
         {0, 240, 320, 400, 480, 720}, {0, 1, 1, 1, 0, 0}},
        {"three eighths under two beams", 490,
         [&](EnginePage& p) {
             for (std::int32_t k = 0; k < 8; ++k) p.group(0, 0, 300 + 150 * k, {k % 3}, 3, 1, under(40 + k / 2, 2, 1));
             p.group(0, 0, 1600, {0});
         },
         {}, std::vector<int>(9, 0)},
    };
    expectTriplets(cases);
    CKvCtrlTool::m_wTuplet = 0x0203;
}

// Eighth triplets beside a beam of four plain eighths in 4/4, spaced as an engraver prints them (the triplet
// no closer than the plain eighths, one of its notes further off): the triplet is the beam of three, never three
// eighths of the beam of four with the fourth left plain. Six eighths under one beam stay two triplets.
TEST_F(Builder, ATripletNeverLeavesAPlainEighthInItsBeam) {
    const std::vector<TripletCase> cases = {
        {"four beamed eighths, a quarter, three beamed eighths",
         490,
         [&](EnginePage& p) {
             const std::int32_t xs[] = {473, 636, 800, 954};
             for (std::int32_t k = 0; k < 4; ++k) p.group(0, 0, xs[k], {-1 - k}, 3, 0, under(80, 4, 1));
             p.group(0, 0, 1127, {-5}, 3, 0);
             const std::int32_t ys[] = {1444, 1579, 1819};
             for (std::int32_t k = 0; k < 3; ++k) p.group(0, 0, ys[k], {-4 + k}, 3, 0, under(81, 3, 1));
         },
         {0, 120, 240, 360, 480, 720, 800, 880},
         {0, 0, 0, 0, 0, 1, 1, 1}},
        {"three beamed eighths, a quarter, four beamed eighths",
         490,
         [&](EnginePage& p) {
             const std::int32_t xs[] = {300, 420, 640};
             for (std::int32_t k = 0; k < 3; ++k) p.group(0, 0, xs[k], {k}, 3, 1, under(82, 3, 1));
             p.group(0, 0, 860, {2}, 3, 1);
             for (std::int32_t k = 0; k < 4; ++k) p.group(0, 0, 1160 + 160 * k, {k}, 3, 1, under(83, 4, 1));
         },
         {0, 80, 160, 240, 480, 600, 720, 840},
         {1, 1, 1, 0, 0, 0, 0, 0}},
        {"six beamed eighths and a half",
         490,
         [&](EnginePage& p) {
             for (std::int32_t k = 0; k < 6; ++k) p.group(0, 0, 300 + 130 * k, {k % 3}, 3, 1, under(84, 6, 1));
             p.group(0, 0, 1400, {0}, 2, 1);
         },
         {0, 80, 160, 240, 320, 400, 480},
         {1, 1, 1, 1, 1, 1, 0}},
    };
    expectTriplets(cases);
    CKvCtrlTool::m_wTuplet = 0x0203;
}

// Three sixteenths and an eighth under one beam in 2/4, spaced as an engraver prints them (the notes well right
// of their times): the triplet that makes the measure add up is the three sixteenths, not the last sixteenth
// with the eighth.
TEST_F(Builder, SixteenthsBeforeAnEighthInOneBeamMakeTheTriplet) {
    const std::vector<TripletCase> cases = {
        {"three sixteenths and an eighth in one beam, then a quarter",
         1022,
         [&](EnginePage& p) {
             for (std::int32_t k = 0; k < 3; ++k) p.group(0, 0, 300 + 280 * k, {k % 3}, 3, 0, under(70, 4, 2));
             p.group(0, 0, 1100, {1}, 3, 0, under(70, 4, 1));
             p.group(0, 0, 1600, {2}, 3, 1);
         },
         {0, 40, 80, 120, 240},
         {1, 1, 1, 0, 0}},
        {"two eighths, then three sixteenths and an eighth in one beam",
         1022,
         [&](EnginePage& p) {
             p.group(0, 0, 340, {0}, 3, 1, under(71, 2, 1));
             p.group(0, 0, 780, {1}, 3, 1, under(71, 2, 1));
             for (std::int32_t k = 0; k < 3; ++k) p.group(0, 0, 1240 + 220 * k, {k}, 3, 1, under(72, 4, 2));
             p.group(0, 0, 1920, {0}, 3, 1, under(72, 4, 1));
         },
         {0, 120, 240, 280, 320, 360},
         {0, 0, 1, 1, 1, 0}},
    };
    expectTriplets(cases);
    CKvCtrlTool::m_wTuplet = 0x0203;
}

// Quarter triplets beside two plain quarters in 4/4, printed with an engraver's spacing, where a value's room
// grows with it but far less than in proportion: the triplet at the start and at the end of the measure both
// add up and both start on a multiple of their span, and the triplet's notes are those that stand closer than
// the plain quarters. Stem directions all up, all down and mixed, as a melody around the middle line prints them.
TEST_F(Builder, AQuarterTripletTakesTheNotesSpacedCloserThanThePlainQuarters) {
    struct Spacing {
        const char* name;
        std::vector<std::int32_t> xs;  // the five quarters' x; the bar line stands at 2000
        std::vector<int> starts, triplet;
    };
    const Spacing spacings[] = {
        {"triplet first, a wide first gap", {300, 654, 960, 1280, 1674}, {0, 160, 320, 480, 720}, {1, 1, 1, 0, 0}},
        {"triplet first, even gaps", {300, 606, 932, 1272, 1687}, {0, 160, 320, 480, 720}, {1, 1, 1, 0, 0}},
        {"triplet last", {300, 694, 1075, 1395, 1701}, {0, 240, 480, 640, 800}, {0, 0, 1, 1, 1}},
    };
    const struct {
        const char* name;
        std::vector<std::int32_t> stemUp;
    } stems[] = {{"stems up", {1, 1, 1, 1, 1}}, {"stems down", {0, 0, 0, 0, 0}}, {"mixed stems", {1, 1, 0, 0, 0}}};
    std::vector<TripletCase> cases;
    std::vector<std::string> names;
    names.reserve(std::size(spacings) * std::size(stems));
    for (const Spacing& sp : spacings)
        for (const auto& st : stems) {
            names.push_back(std::string(sp.name) + ", " + st.name);
            cases.push_back({names.back().c_str(), 490,
                             [xs = sp.xs, up = st.stemUp](EnginePage& p) {
                                 for (std::size_t k = 0; k < xs.size(); ++k)
                                     p.group(0, 0, xs[k], {up[k] == 1 ? -2 : 2}, 3, up[k]);
                             },
                             sp.starts, sp.triplet});
        }
    expectTriplets(cases);
    CKvCtrlTool::m_wTuplet = 0x0203;
}

// A beamed group of five, six or seven equal values printed without its number is read as the tuplet that
// makes an over-full measure add up: in the time of four of them, seven also in the time of six, where that
// is one beat, rather than a triplet inside the beam that would add up too; a rest of their value just before
// the beam opens the group. A group over more than a beat,
// or of unequal values, is no such tuplet.
TEST_F(Builder, LongBeamedGroupsThatMakeAnOverfullMeasureAddUp) {
    // `count` notes under `beams` beams evenly over `width` from x 300, then quarters at the xs.
    const auto groupThenQuarters = [&](std::int32_t count, std::int32_t beams, std::int32_t width, std::vector<std::int32_t> quarters) {
        return [=](EnginePage& p) {
            for (std::int32_t k = 0; k < count; ++k) p.group(0, 0, 300 + width * k / count, {k % 4}, 3, 1, under(10, count, beams));
            for (std::int32_t x : quarters) p.group(0, 0, x, {0});
        };
    };
    struct Case {
        const char* name;
        std::int32_t time;  // time-signature code
        std::function<void(EnginePage&)> write;
        std::vector<int> starts;   // ticks, a quarter is 240
        std::vector<int> members;  // each element's tuplet count (0 none)
        std::vector<int> spans;    // the values each element's tuplet takes the time of
    };
    const std::vector<Case> cases = {
        {"five sixteenths to a beat",
         490,
         groupThenQuarters(5, 2, 425, {725, 1150, 1575}),
         {0, 48, 96, 144, 192, 240, 480, 720},
         {5, 5, 5, 5, 5, 0, 0, 0},
         {4, 4, 4, 4, 4, 0, 0, 0}},
        {"six sixteenths to a beat",
         490,
         groupThenQuarters(6, 2, 425, {725, 1150, 1575}),
         {0, 40, 80, 120, 160, 200, 240, 480, 720},
         {6, 6, 6, 6, 6, 6, 0, 0, 0},
         {4, 4, 4, 4, 4, 4, 0, 0, 0}},
        {"a sixteenth rest and five beamed sixteenths to a beat",
         490,
         [&](EnginePage& p) {
             p.rest(0, 0, 300, 0, 10);  // a sixteenth rest
             for (std::int32_t k = 1; k < 6; ++k) p.group(0, 0, 300 + 425 * k / 6, {k % 4}, 3, 1, under(10, 5, 2));
             for (std::int32_t x : {725, 1150, 1575}) p.group(0, 0, x, {0});
         },
         {0, 40, 80, 120, 160, 200, 240, 480, 720},
         {6, 6, 6, 6, 6, 6, 0, 0, 0},
         {4, 4, 4, 4, 4, 4, 0, 0, 0}},
        {"seven sixteenths to a beat",
         490,
         groupThenQuarters(7, 2, 425, {725, 1150, 1575}),
         {0, 35, 69, 103, 138, 172, 206, 240, 480, 720},
         {7, 7, 7, 7, 7, 7, 7, 0, 0, 0},
         {4, 4, 4, 4, 4, 4, 4, 0, 0, 0}},
        {"five eighths to a half in 2/2",
         491,
         groupThenQuarters(5, 1, 850, {1150, 1575}),
         {0, 96, 192, 288, 384, 480, 720},
         {5, 5, 5, 5, 5, 0, 0},
         {4, 4, 4, 4, 4, 0, 0}},
        {"seven sixteenths to a dotted quarter in 6/8",
         1063,
         [&](EnginePage& p) {
             for (std::int32_t k = 0; k < 7; ++k) p.group(0, 0, 300 + 850 * k / 7, {k % 4}, 3, 1, under(10, 7, 2));
             p.group(0, 0, 1150, {0}, 3, 1, [](MeasureItem& i) { i.words[kGroupDotCount] = 1; });
         },
         {0, 52, 103, 155, 206, 258, 309, 360},
         {7, 7, 7, 7, 7, 7, 7, 0},
         {6, 6, 6, 6, 6, 6, 6, 0}},
        {"five eighths over two beats of 3/4 are triplets",
         1032,
         groupThenQuarters(5, 1, 1130, {1430}),
         {0, 80, 160, 240, 360, 480},
         {3, 3, 3, 0, 0, 0},
         {2, 2, 2, 0, 0, 0}},
        {"five beamed notes of two values",
         490,
         [&](EnginePage& p) {
             p.group(0, 0, 300, {0}, 3, 1, under(10, 5, 1));
             for (std::int32_t k = 1; k < 5; ++k) p.group(0, 0, 300 + 110 * k, {k}, 3, 1, under(10, 5, 2));
             for (std::int32_t x : {1200, 1500, 1800}) p.group(0, 0, x, {0});
         },
         {},
         {0, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::vector<CKvMsg*> m = buildOneMeasure(c.time, c.write, 2000);
        std::vector<int> starts, members, spans;
        for (const CKvMsg* e : m) {
            starts.push_back(e->m_wStartTime);
            members.push_back(e->tupletCount());
            spans.push_back(e->tupletSpan());
        }
        if (!c.starts.empty()) {
            EXPECT_EQ(starts, c.starts);
        }
        EXPECT_EQ(members, c.members);
        EXPECT_EQ(spans, c.spans);
        TearDown();
    }
    CKvCtrlTool::m_wTuplet = 0x0203;
}

// A measure whose written values come to exactly three halves of it is in triplets throughout, printed
// without a number: a dotted value alone takes two thirds of its time as well as groups of three. A measure
// over-full by another share, or in compound time (where a dotted value is the beat), keeps its dotted values whole.
TEST_F(Builder, AMeasureInTripletsThroughoutTakesItsDottedValuesAsTriplets) {
    const auto dotted = [](MeasureItem& i) { i.words[kGroupDotCount] = 1; };
    const std::vector<TripletCase> cases = {
        {"two dotted halves in 4/4", 490,
         [&](EnginePage& p) {
             p.group(0, 0, 300, {0}, 2, 1, dotted);
             p.group(0, 0, 1100, {2}, 2, 1, dotted);
         },
         {0, 480}, {1, 1}},
        {"two groups of three eighths, then a dotted half", 490,
         [&](EnginePage& p) {
             for (std::int32_t k = 0; k < 6; ++k) p.group(0, 0, 300 + 110 * k, {k % 3}, 3, 1, under(10 + k / 3, 3, 1));
             p.group(0, 0, 1100, {0}, 2, 1, dotted);
         },
         {0, 80, 160, 240, 320, 400, 480}, std::vector<int>(7, 1)},
        {"a dotted half, a dotted quarter and three eighths", 490,
         [&](EnginePage& p) {
             p.group(0, 0, 300, {0}, 2, 1, dotted);
             p.group(0, 0, 1100, {1}, 3, 1, dotted);
             for (std::int32_t k = 0; k < 3; ++k) p.group(0, 0, 1500 + 120 * k, {k}, 3, 1, under(20, 3, 1));
         },
         {0, 480, 720, 800, 880}, {1, 1, 1, 1, 1}},
        {"a dotted half and a dotted quarter in 3/4", 1032,
         [&](EnginePage& p) {
             p.group(0, 0, 300, {0}, 2, 1, dotted);
             p.group(0, 0, 1300, {1}, 3, 1, dotted);
         },
         {0, 480}, {1, 1}},
        {"three halves of a 6/8 measure: dotted values are its beats and stay whole", 1063,
         [&](EnginePage& p) {
             p.group(0, 0, 300, {0}, 2, 1, dotted);
             p.group(0, 0, 1300, {1}, 3, 1, dotted);
         },
         {}, {0, 0}},
        {"over-full by a quarter: dotted values stay whole", 490,
         [&](EnginePage& p) {
             p.group(0, 0, 300, {0}, 2, 1, dotted);
             p.group(0, 0, 1000, {1}, 2, 1, dotted);
             p.group(0, 0, 1600, {2});
         },
         {}, {0, 0, 0}},
    };
    expectTriplets(cases);
    CKvCtrlTool::m_wTuplet = 0x0203;
}

// A figure in triplets whose first or last note is stemmed apart from the beam (a bass note struck with the
// figure, its stem the other way with a flag of its own): the flagged note and the beam's members next to
// it make a triplet where, with it, the beam comes to whole triplets. A flagged note beside a beam it
// cannot complete into triplets stays out of the beam's groups.
TEST_F(Builder, AFlaggedNoteCompletesTheTripletsOfTheBeamBesideIt) {
    const auto flagged = [](MeasureItem& i) { i.words[kGroupFlagCount] = 1; };
    const auto flaggedDown = [](MeasureItem& i) {
        i.words[kGroupFlagCount] = 1;
        i.words[kGroupStemUp] = 0;
    };
    const std::vector<TripletCase> cases = {
        {"a flagged bass note, five beamed eighths, six beamed eighths", 490,
         [&](EnginePage& p) {
             p.group(0, 0, 300, {4, 9}, 3, 1, flagged);
             for (std::int32_t k = 1; k < 6; ++k) p.group(0, 0, 300 + 130 * k, {k % 4 - 2}, 3, 0, under(10, 5, 1));
             for (std::int32_t k = 0; k < 6; ++k) p.group(0, 0, 1100 + 130 * k, {k % 4 - 2}, 3, 0, under(11, 6, 1));
         },
         {0, 80, 160, 240, 320, 400, 480, 560, 640, 720, 800, 880}, std::vector<int>(12, 1)},
        {"five beamed eighths, then a flagged eighth", 1022,
         [&](EnginePage& p) {
             for (std::int32_t k = 0; k < 5; ++k) p.group(0, 0, 300 + 200 * k, {k}, 3, 1, under(10, 5, 1));
             p.group(0, 0, 1300, {-2}, 3, 0, flaggedDown);
         },
         {0, 80, 160, 240, 320, 400}, std::vector<int>(6, 1)},
        {"a flagged eighth beside a beam of four: the triplet stays inside the beam", 490,
         [&](EnginePage& p) {
             p.group(0, 0, 300, {0}, 3, 1, flagged);
             for (std::int32_t k = 0; k < 4; ++k) p.group(0, 0, 450 + 130 * k, {k}, 3, 1, under(10, 4, 1));
             p.group(0, 0, 1200, {0});
             p.group(0, 0, 1600, {0});
         },
         {}, {0, 0, 1, 1, 1, 0, 0}},
    };
    expectTriplets(cases);
    CKvCtrlTool::m_wTuplet = 0x0203;
}

// A figure of eighths that passes from the upper staff to the lower within a measure (a broken chord the hands
// take in turn), beside half notes of other voices, printed without a triplet number: its notes stand in
// columns of their own, evenly spaced, and come to three halves of the measure, so they run in triplets one
// after the other, each staff's part in a voice of its own. A note of the figure's voice standing in the
// column of a figure note sounds with it. Figures whose staves meet in a column or take turns note by note,
// spaced unevenly, or in compound time, are left as they were.
TEST_F(Builder, AFigurePassingBetweenTheStavesRunsInTriplets) {
    struct Note {
        std::int32_t x, shape, stemUp;      // shape 3 a filled head, 2 a half
        std::int32_t set = 0, members = 0;  // beam set and its size (0: unbeamed)
        std::int32_t flags = 0;
    };
    struct Case {
        const char* name;
        std::int32_t time;  // time-signature code
        std::vector<Note> upper, lower;
        std::int32_t barX;
        std::vector<int> upperStarts, lowerStarts;  // ticks (a quarter is 240), in time order; empty: not checked
        std::vector<int> upperTriplet, lowerTriplet;  // 1 where the element plays two thirds of its value; empty: not checked
    };
    // Eighths of a figure at x 300 + 110 k for k in [from, to), beamed in sets of `beam` (1: flagged).
    const auto eighths = [](std::int32_t from, std::int32_t to, std::int32_t beam, std::int32_t set) {
        std::vector<Note> out;
        for (std::int32_t k = from; k < to; ++k)
            out.push_back(beam > 1 ? Note{300 + 110 * k, 3, 1, set + (k - from) / beam, beam} : Note{300 + 110 * k, 3, 1, 0, 0, 1});
        return out;
    };
    const auto with = [](std::vector<Note> a, const std::vector<Note>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Note upperHalf{300, 2, 0}, lowerHalf{300, 2, 0};
    // Five beamed eighths over a half, then a flagged eighth and three beamed ones under a half, in 3/4.
    std::vector<Note> lowerFour = with({lowerHalf}, with(eighths(5, 6, 1, 0), eighths(6, 9, 3, 40)));
    const std::vector<Case> cases = {
        {"five over a half, four under a half, in 3/4", 1032, with({upperHalf}, eighths(0, 5, 5, 20)), lowerFour, 1350,
         {0, 0, 80, 160, 240, 320}, {0, 400, 480, 560, 640}, {0, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 1}},
        {"six over six in 4/4, beamed in threes", 490, eighths(0, 6, 3, 20), eighths(6, 12, 3, 40), 1680,
         std::vector<int>{0, 80, 160, 240, 320, 400}, {480, 560, 640, 720, 800, 880}, std::vector<int>(6, 1),
         std::vector<int>(6, 1)},
        {"a quarter chord in the column of a lower figure note", 1032,
         with(with({upperHalf}, eighths(0, 5, 5, 20)), {Note{300 + 110 * 6, 3, 1}}), lowerFour, 1350,
         {0, 0, 80, 160, 240, 320, 480}, {0, 400, 480, 560, 640}, {0, 1, 1, 1, 1, 1, 0}, {0, 1, 1, 1, 1}},
        {"the staves meet in a column", 1032, with({upperHalf}, eighths(0, 5, 5, 20)),
         with({lowerHalf}, with(eighths(4, 5, 1, 0), eighths(5, 8, 3, 40))), 1350, {}, {}, {0, 0, 0, 0, 0, 0}, {}},
        {"spaced unevenly", 1032, with({upperHalf}, eighths(0, 5, 5, 20)),
         {lowerHalf, Note{1070, 3, 1, 0, 0, 1}, Note{1180, 3, 1, 40, 3}, Note{1290, 3, 1, 40, 3}, Note{1400, 3, 1, 40, 3}},
         1500, {}, {}, {0, 0, 0, 0, 0, 0}, {}},
        {"in 6/8", 1063, with({upperHalf}, eighths(0, 5, 5, 20)), lowerFour, 1350, {}, {}, {0, 0, 0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({2});
        for (std::int32_t place = 0; place < 2; ++place) {
            page.measure(0, place);
            page.clef(0, place, place, 30, place == 0 ? 58 : 60);
            page.time(0, place, place, 60, c.time);
            for (const Note& n : place == 0 ? c.upper : c.lower)
                page.group(0, place, n.x, {n.shape == 2 ? 4 : 0}, n.shape, n.stemUp, [&](MeasureItem& i) {
                    if (n.members > 1) under(n.set, n.members, 1)(i);
                    i.words[kGroupFlagCount] = n.flags;
                });
            page.bar(0, place, c.barX);
            page.close(0, place);
        }
        builder(page).ConvertRecognizedPage();
        for (short staff = 0; staff < 2; ++staff) {
            SCOPED_TRACE(staff == 0 ? "upper staff" : "lower staff");
            std::vector<CKvMsg*> m = timed(*meas(0, staff));
            std::stable_sort(m.begin(), m.end(), [](const CKvMsg* a, const CKvMsg* b) {
                // In time order, a half before an eighth starting with it.
                return a->m_wStartTime != b->m_wStartTime ? a->m_wStartTime < b->m_wStartTime : a->m_wType < b->m_wType;
            });
            std::vector<int> starts, triplet;
            for (const CKvMsg* e : m) {
                EXPECT_EQ(e->m_wStartTime, e->m_wOrgStartTime);
                starts.push_back(e->m_wStartTime);
                triplet.push_back(e->tupletCount() == 3 ? 1 : 0);
            }
            const std::vector<int>& expected = staff == 0 ? c.upperStarts : c.lowerStarts;
            if (!expected.empty()) {
                EXPECT_EQ(starts, expected);
            }
            const std::vector<int>& expectedTriplet = staff == 0 ? c.upperTriplet : c.lowerTriplet;
            if (!expectedTriplet.empty()) {
                EXPECT_EQ(triplet, expectedTriplet);
            }
        }
        // The lower staff's half note and the figure's part there are voices apart.
        if (!c.lowerStarts.empty() && c.lower.front().shape == 2) {
            std::vector<CKvMsg*> m = timed(*meas(0, 1));
            std::stable_sort(m.begin(), m.end(), [](const CKvMsg* a, const CKvMsg* b) { return a->m_nX < b->m_nX; });
            for (std::size_t k = 1; k < m.size(); ++k) EXPECT_NE(m[k]->m_nVoice, m[0]->m_nVoice) << "element " << k;
        }
        TearDown();
    }
    CKvCtrlTool::m_wTuplet = 0x0203;
}

// A note group of a beam between two staves: its head's place on the staff it is drawn on.
struct Member {
    std::int32_t position, offset;  // half spaces on that staff, staff offset
};

// A beam that runs between the two staves of a system (treble over bass), as the score assembly gives it: its
// groups in one staff's measure, those whose heads stand on the other staff with a staff offset. The beam
// stays one beam of that staff, timed in order with the notes after it; the other staff's heads are drawn
// there (flagged cross-staff, at their height on it), keyed under its clef and played with it.
TEST_F(Builder, ABeamBetweenTwoStavesStaysOneBeamDrawnOnBoth) {
    struct Case {
        const char* name;
        std::int32_t place;  // the staff whose measure holds the beam
        std::vector<Member> members;
        std::vector<int> keys;  // of the beam's notes, x order
        // A note of another voice above the first member, on the holder staff: its shape (0 none, 2 half, 1
        // whole) and stem (the whole note's points the way of the beam's stems on that staff, as the engine
        // may give it).
        std::int32_t otherShape = 0, otherStemUp = 1;
        std::int32_t afterStemUp = 1;  // of the two quarters after the beam (a whole note's voice has no room)
        std::int32_t ownStemUp = 0;    // of the upper staff's members (up: the beam lies on the upper staff)
    };
    const std::vector<Case> cases = {
        {"lower staff rising to the upper", 0, {{-2, 1}, {-4, 1}, {2, 0}, {0, 0}}, {53, 57, 67, 71}},
        {"upper staff falling to the lower", 0, {{0, 0}, {2, 0}, {-4, 1}, {-2, 1}}, {71, 67, 57, 53}},
        {"crossing twice", 0, {{-3, 1}, {3, 0}, {-1, 1}, {1, 0}}, {55, 65, 52, 69}},
        {"held by the lower staff", 1, {{-2, 0}, {-4, 0}, {2, -1}, {0, -1}}, {53, 57, 67, 71}},
        {"beside a half note of another voice", 0, {{-2, 1}, {-4, 1}, {2, 0}, {0, 0}}, {53, 57, 67, 71}, 2},
        {"beside a whole note of another voice", 0, {{-2, 1}, {-4, 1}, {2, 0}, {0, 0}}, {53, 57, 67, 71}, 1, 0, 0},
        {"all stems up, beside a whole note", 0, {{-2, 1}, {-4, 1}, {7, 0}, {5, 0}}, {53, 57, 59, 62}, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({2});
        for (std::int32_t place = 0; place < 2; ++place) {
            page.measure(0, place);
            page.clef(0, place, place, 30, place == 0 ? 58 : 60);
            page.time(0, place, place, 60, 490);
        }
        for (std::size_t k = 0; k < c.members.size(); ++k) {
            const Member m = c.members[k];
            page.group(0, c.place, 300 + 100 * static_cast<std::int32_t>(k), {m.position}, 3,
                       c.place + m.offset == 1 ? 1 : c.ownStemUp, [&](MeasureItem& i) {
                           i.words[HeadWord(0, kHeadStaffOffset)] = m.offset;
                           i.words[kGroupBeamGroup] = 7;
                           i.words[kGroupMemberCount] = 4;
                           i.words[kGroupLeftBeams] = k == 0 ? 0 : 1;
                           i.words[kGroupRightBeams] = k + 1 == c.members.size() ? 0 : 1;
                       });
        }
        if (c.otherShape != 0) page.group(0, c.place, 300, {-6}, c.otherShape, c.otherStemUp, [&](MeasureItem& i) {
            i.words[kGroupStemless] = c.otherShape == 1 ? 1 : 0;
        });
        page.group(0, c.place, 800, {0}, 3, c.afterStemUp);
        page.group(0, c.place, 1100, {0}, 3, c.afterStemUp);
        for (std::int32_t place = 0; place < 2; ++place) {
            page.bar(0, place, 1400);
            page.close(0, place);
        }
        builder(page).ConvertRecognizedPage();
        const short own = static_cast<short>(c.place);
        CKvMeas& holder = *meas(0, own);
        CKvMeas& other = *meas(0, static_cast<short>(1 - own));
        std::vector<CKvMsg*> m = timed(holder);
        std::stable_sort(m.begin(), m.end(), [](const CKvMsg* a, const CKvMsg* b) { return a->m_nX < b->m_nX; });
        const std::vector<CKvMsg*> all = m;
        const auto found = std::find_if(m.begin(), m.end(), [&](const CKvMsg* e) {
            return e->m_nKind == MsgKind::Note && e->m_wType == c.otherShape;
        });
        ASSERT_EQ(found != m.end(), c.otherShape != 0);
        const CKvMsg* otherNote = c.otherShape != 0 ? *found : nullptr;
        if (otherNote) m.erase(found);
        ASSERT_EQ(m.size(), 6u);
        EXPECT_TRUE(timed(other).empty());
        if (otherNote) {
            EXPECT_EQ(otherNote->m_wStartTime, 0);
            EXPECT_EQ(otherNote->GetMidiKey(), c.place == 0 ? 81 : 60);
            EXPECT_NE(otherNote->m_nVoice, m[0]->m_nVoice) << "the other voice's note is no member of the beam's voice";
        }
        std::vector<int> starts;
        for (const CKvMsg* e : m) starts.push_back(e->m_wStartTime);
        EXPECT_EQ(starts, (std::vector<int>{0, 120, 240, 360, 480, 720}));
        const CKvObject* beam = m[0]->m_pParent;
        std::vector<int> keys;
        for (std::size_t k = 0; k < c.members.size(); ++k) {
            const CKvMsg& note = *m[k];
            SCOPED_TRACE(k);
            keys.push_back(note.GetMidiKey());
            EXPECT_EQ(note.m_pParent, beam);
            const std::int32_t offset = c.members[k].offset;
            const bool listedDown =
                std::count(holder.m_arrDownList.begin(), holder.m_arrDownList.end(), note.m_dwMsgID) == 1;
            const bool listedUp = std::count(holder.m_arrUpList.begin(), holder.m_arrUpList.end(), note.m_dwMsgID) == 1;
            const int flag = offset > 0 ? MsgFlag::CrossDown : offset < 0 ? MsgFlag::CrossUp : 0;
            EXPECT_EQ(note.m_wFlags & (MsgFlag::CrossUp | MsgFlag::CrossDown), flag);
            EXPECT_EQ(listedDown, offset > 0);
            EXPECT_EQ(listedUp, offset < 0);
            if (offset != 0) {
                EXPECT_EQ(note.m_nY2, (c.members[k].position - 4) * sem_->m_nStaffSize / 2);
                EXPECT_EQ(note.m_nY - note.m_nY2, other.m_nTop - holder.m_nTop);
            }
        }
        EXPECT_NE(beam, &holder) << "the members share one beam";
        EXPECT_EQ(keys, c.keys);
        // Playback walks each staff's measure with the notes drawn on it: the cross-staff notes sound with
        // the staff they are drawn on, at their times in the beam (the walk takes the measure's elements in
        // its own order, so the two are compared sorted).
        const auto played = [](CKvMeas& walked) {
            std::vector<std::pair<int, int>> out;  // (start, key)
            walked.ResetGetNextMsg(0, 1, 1, 0);
            short index = 0;
            while (CKvMsg* note = walked.GetNextMsg(index))
                if (note->m_nKind == MsgKind::Note) out.emplace_back(note->m_wStartTime, note->GetMidiKey());
            std::sort(out.begin(), out.end());
            return out;
        };
        std::vector<std::pair<int, int>> ownPlayed, otherPlayed;
        for (const CKvMsg* e : all)
            ((e->m_wFlags & (MsgFlag::CrossUp | MsgFlag::CrossDown)) ? otherPlayed : ownPlayed)
                .emplace_back(e->m_wStartTime, e->GetMidiKey());
        std::sort(ownPlayed.begin(), ownPlayed.end());
        std::sort(otherPlayed.begin(), otherPlayed.end());
        EXPECT_EQ(played(holder), ownPlayed);
        EXPECT_EQ(played(other), otherPlayed);
        TearDown();
    }
}

// A beam between two staves whose lower-staff note stands in the column of an upper-staff note outside the
// beam: the two cannot be one voice of the upper staff, so the lower-staff notes are the lower staff's and the
// upper note stays a note of its own, no chord with a head of the other staff.
TEST_F(Builder, ABeamBetweenTwoStavesBesideANoteInTheColumnOfItsOtherStaffNote) {
    EnginePage page({2});
    for (std::int32_t place = 0; place < 2; ++place) {
        page.measure(0, place);
        page.clef(0, place, place, 30, place == 0 ? 58 : 60);
        page.time(0, place, place, 60, 490);
    }
    const Member members[] = {{-2, 1}, {-4, 1}, {2, 0}, {0, 0}};
    for (std::size_t k = 0; k < std::size(members); ++k) {
        const Member m = members[k];
        page.group(0, 0, 300 + 100 * static_cast<std::int32_t>(k), {m.position}, 3, m.offset, [&](MeasureItem& i) {
            i.words[HeadWord(0, kHeadStaffOffset)] = m.offset;
            i.words[kGroupBeamGroup] = 7;
            i.words[kGroupMemberCount] = 4;
            i.words[kGroupLeftBeams] = k == 0 ? 0 : 1;
            i.words[kGroupRightBeams] = k + 1 == std::size(members) ? 0 : 1;
        });
    }
    // An A4 quarter, stem down as the beam's upper stems, in the first member's column (the engine gives a
    // stem-up group's x 18 right of its head).
    page.group(0, 0, 282, {1}, 3, 0);
    for (std::int32_t place = 0; place < 2; ++place) {
        page.bar(0, place, 1400);
        page.close(0, place);
    }
    builder(page).ConvertRecognizedPage();
    const auto notes = [&](short staff) {
        std::vector<std::pair<int, int>> out;  // (kind, key) in x order
        std::vector<CKvMsg*> m = timed(*meas(0, staff));
        std::stable_sort(m.begin(), m.end(), [](const CKvMsg* a, const CKvMsg* b) { return a->m_nX < b->m_nX; });
        for (const CKvMsg* e : m) {
            EXPECT_EQ(e->m_wFlags & (MsgFlag::CrossUp | MsgFlag::CrossDown), 0);
            out.emplace_back(e->m_nKind, e->m_nKind == MsgKind::Note ? e->GetMidiKey() : 0);
        }
        return out;
    };
    const std::vector<std::pair<int, int>> upper = notes(0), lower = notes(1);
    EXPECT_EQ(upper, (std::vector<std::pair<int, int>>{{MsgKind::Note, 69}, {MsgKind::Note, 67}, {MsgKind::Note, 71}}));
    EXPECT_EQ(lower, (std::vector<std::pair<int, int>>{{MsgKind::Note, 53}, {MsgKind::Note, 57}}));
}

// One stem through both staves of a piano system joining a chord on each (a voice of the lower staff written
// on the upper hand's stems), as the score assembly gives it: one group in one staff's measure, its heads in
// position order, those on the other staff with a staff offset. Each staff takes the heads drawn on it, read
// under its own clef, in the beam's times; a chord all of one staff is the control.
TEST_F(Builder, AStemThroughTwoStavesGivesEachStaffItsOwnHeads) {
    struct Case {
        const char* name;
        std::int32_t stemUp;
        std::vector<Member> heads;              // of each of the four beamed groups of the upper staff
        std::vector<int> upperKeys, lowerKeys;  // of each chord, low to high; none where the staff has no head
    };
    const std::vector<Case> cases = {
        {"stems down, two heads on each staff", 0, {{-6, 1}, {-4, 1}, {2, 0}, {4, 0}}, {64, 67}, {57, 60}},
        {"stems down, one head on each staff", 0, {{-4, 1}, {2, 0}}, {67}, {57}},
        {"stems up, the lower staff's head last", 1, {{-2, 0}, {0, 1}}, {74}, {50}},
        {"control: a chord of the upper staff alone", 0, {{2, 0}, {4, 0}}, {64, 67}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({2});
        for (std::int32_t place = 0; place < 2; ++place) {
            page.measure(0, place);
            page.clef(0, place, place, 30, place == 0 ? 58 : 60);
            page.time(0, place, place, 60, 490);
        }
        std::vector<std::int32_t> positions;
        for (const Member& h : c.heads) positions.push_back(h.position);
        for (std::int32_t k = 0; k < 4; ++k)
            page.group(0, 0, 300 + 100 * k, positions, 3, c.stemUp, [&](MeasureItem& i) {
                for (std::size_t h = 0; h < c.heads.size(); ++h)
                    i.words[HeadWord(h, kHeadStaffOffset)] = c.heads[h].offset;
                i.words[kGroupBeamGroup] = 7;
                i.words[kGroupMemberCount] = 4;
                i.words[kGroupLeftBeams] = k == 0 ? 0 : 1;
                i.words[kGroupRightBeams] = k == 3 ? 0 : 1;
            });
        page.group(0, 0, 800, {0}, 2, 0);
        page.group(0, 1, 818, {0}, 2, 1);
        for (std::int32_t place = 0; place < 2; ++place) {
            page.bar(0, place, 1400);
            page.close(0, place);
        }
        builder(page).ConvertRecognizedPage();
        // (start, keys low to high) of each note or chord of a staff, in x order.
        const auto played = [&](short staff) {
            std::vector<CKvMsg*> m = timed(*meas(0, staff));
            std::stable_sort(m.begin(), m.end(), [](const CKvMsg* a, const CKvMsg* b) { return a->m_nX < b->m_nX; });
            std::vector<std::pair<int, std::vector<int>>> out;
            for (CKvMsg* e : m) {
                std::vector<int> keys;
                if (e->m_nKind == MsgKind::Chord) {
                    for (short k = 0; k < e->GetMsgNum(); ++k)
                        if (CKvMsg* note = e->GetMsg(k)) keys.push_back(note->GetMidiKey());
                } else if (e->m_nKind == MsgKind::Note) {
                    keys.push_back(e->GetMidiKey());
                }
                std::sort(keys.begin(), keys.end());
                out.emplace_back(e->m_wStartTime, keys);
            }
            return out;
        };
        std::vector<std::pair<int, std::vector<int>>> upper, lower;
        for (const int start : {0, 120, 240, 360}) {
            upper.emplace_back(start, c.upperKeys);
            if (!c.lowerKeys.empty()) lower.emplace_back(start, c.lowerKeys);
        }
        upper.emplace_back(480, std::vector<int>{71});
        // The lower staff's own quarter stands under the upper staff's second beat, where it is timed also when
        // the lower staff holds nothing else.
        lower.emplace_back(480, std::vector<int>{50});
        EXPECT_EQ(played(0), upper);
        EXPECT_EQ(played(1), lower);
        TearDown();
    }
}

// A beam that rises from the lower staff of a piano system to the upper one while the upper staff rests, as
// broken chords of the left hand are printed: the score assembly gives the whole beam to the upper staff's
// measure. The upper staff's own voice rests or holds its own notes meanwhile, so the beam is the lower
// staff's: timed there from the measure's start before the lower staff's half note, its upper notes drawn on
// the upper staff (flagged and listed as drawn above); the upper staff keeps its rests and notes and the
// quarters after them. A held note with its stem down, as the beam's upper stems, stands in the column of the
// beam's first group below.
TEST_F(Builder, ABeamRisingFromTheLowerStaffWhileTheUpperStaffRestsOrHoldsIsTheLowerStaffs) {
    struct Upper {
        std::int32_t x, kind, position, stemUp;  // kind: 7 half rest, 8 quarter rest, 2 half note, 3 quarter note
        int key;                                 // 0 for a rest
    };
    struct Case {
        const char* name;
        std::vector<Member> members;
        std::vector<Upper> upper;  // the upper staff's groups outside the beam before its two closing quarters
        std::vector<int> keys;     // of the beam's notes, x order
    };
    const std::vector<Case> cases = {
        {"two eighths below, two above, under a half rest",
         {{-2, 1}, {-4, 1}, {2, 0}, {0, 0}},
         {{290, 7, 0, 1, 0}},
         {53, 57, 67, 71}},
        {"one eighth below, three above, under a half rest",
         {{0, 1}, {2, 0}, {0, 0}, {-2, 0}},
         {{290, 7, 0, 1, 0}},
         {50, 67, 71, 74}},
        {"two eighths below, two above, under two quarter rests",
         {{-2, 1}, {-4, 1}, {2, 0}, {0, 0}},
         {{290, 8, 0, 1, 0}, {480, 8, 0, 1, 0}},
         {53, 57, 67, 71}},
        {"two eighths below, two above, under a held half note, stem down",
         {{-2, 1}, {-4, 1}, {2, 0}, {0, 0}},
         {{290, 2, -6, 0, 81}},
         {53, 57, 67, 71}},
        {"two eighths below, two above, under a held half note, stem up",
         {{-2, 1}, {-4, 1}, {2, 0}, {0, 0}},
         {{308, 2, -6, 1, 81}},
         {53, 57, 67, 71}},
        {"two eighths below, two above, under a quarter note and a quarter rest",
         {{-2, 1}, {-4, 1}, {2, 0}, {0, 0}},
         {{290, 3, -4, 0, 77}, {480, 8, 0, 1, 0}},
         {53, 57, 67, 71}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({2});
        for (std::int32_t place = 0; place < 2; ++place) {
            page.measure(0, place);
            page.clef(0, place, place, 30, place == 0 ? 58 : 60);
            page.time(0, place, place, 60, 490);
        }
        for (const Upper& u : c.upper) page.group(0, 0, u.x, {u.position}, u.kind, u.stemUp);
        for (std::size_t k = 0; k < c.members.size(); ++k) {
            const Member m = c.members[k];
            page.group(0, 0, 300 + 100 * static_cast<std::int32_t>(k), {m.position}, 3, m.offset, [&](MeasureItem& i) {
                i.words[HeadWord(0, kHeadStaffOffset)] = m.offset;
                i.words[kGroupBeamGroup] = 7;
                i.words[kGroupMemberCount] = 4;
                i.words[kGroupLeftBeams] = k == 0 ? 0 : 1;
                i.words[kGroupRightBeams] = k + 1 == c.members.size() ? 0 : 1;
            });
        }
        page.group(0, 0, 800, {0}, 3, 0);
        page.group(0, 0, 1100, {0}, 3, 0);
        page.group(0, 1, 818, {-2}, 2, 1);  // a half note (the engine gives a stem-up group's x 18 right)
        for (std::int32_t place = 0; place < 2; ++place) {
            page.bar(0, place, 1400);
            page.close(0, place);
        }
        builder(page).ConvertRecognizedPage();
        const auto inOrder = [&](short staff) {
            std::vector<CKvMsg*> m = timed(*meas(0, staff));
            std::stable_sort(m.begin(), m.end(), [](const CKvMsg* a, const CKvMsg* b) { return a->m_nX < b->m_nX; });
            return m;
        };
        // The upper staff: its rests or notes and its two quarters, none of the beam.
        std::vector<std::pair<int, int>> upper;  // (start, key; 0 for a rest)
        for (const CKvMsg* e : inOrder(0)) {
            EXPECT_EQ(e->m_wFlags & (MsgFlag::CrossUp | MsgFlag::CrossDown), 0);
            upper.emplace_back(e->m_wStartTime, e->m_nKind == MsgKind::Note ? e->GetMidiKey() : 0);
        }
        std::vector<std::pair<int, int>> wantUpper;
        for (std::size_t k = 0; k < c.upper.size(); ++k)
            wantUpper.emplace_back(static_cast<int>(k) * 240, c.upper[k].key);
        wantUpper.insert(wantUpper.end(), {{480, 71}, {720, 71}});
        EXPECT_EQ(upper, wantUpper);
        // The lower staff: the beam from the start, then the half note.
        CKvMeas& lower = *meas(0, 1);
        const std::vector<CKvMsg*> m = inOrder(1);
        ASSERT_EQ(m.size(), 5u);
        std::vector<int> starts, keys;
        for (const CKvMsg* e : m) starts.push_back(e->m_wStartTime);
        EXPECT_EQ(starts, (std::vector<int>{0, 120, 240, 360, 480}));
        for (std::size_t k = 0; k < c.members.size(); ++k) {
            SCOPED_TRACE(k);
            const CKvMsg& note = *m[k];
            keys.push_back(note.GetMidiKey());
            EXPECT_EQ(note.m_pParent, m[0]->m_pParent) << "the members share one beam";
            const bool above = c.members[k].offset == 0;
            EXPECT_EQ(note.m_wFlags & (MsgFlag::CrossUp | MsgFlag::CrossDown), above ? MsgFlag::CrossUp : 0);
            EXPECT_EQ(std::count(lower.m_arrUpList.begin(), lower.m_arrUpList.end(), note.m_dwMsgID), above ? 1 : 0);
        }
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(m[4]->GetMidiKey(), 53);
        TearDown();
    }
}

// In a two-voice measure each voice that is over-full on its own takes the triplets that make it add up.
TEST_F(Builder, TripletsOfOneVoiceBesideAnother) {
    EnginePage page({1});
    page.measure(0, 0);
    page.time(0, 0, 0, 60, 1022);
    for (std::int32_t k = 0; k < 6; ++k)
        page.group(0, 0, 300 + 200 * k, {k % 3}, 3, 1, [k](MeasureItem& i) {
            i.words[kGroupBeamGroup] = 70 + k / 3;
            i.words[kGroupMemberCount] = 3;
            i.words[kGroupLeftBeams] = 1;
            i.words[kGroupRightBeams] = 1;
        });
    page.group(0, 0, 300, {8}, 3, 0);
    page.group(0, 0, 900, {8}, 3, 0);
    page.bar(0, 0, 1600);
    page.close(0, 0);
    CLoadSem& sem = builder(page);
    sem.ConvertRecognizedPage();
    std::vector<std::tuple<int, int, int>> got;  // type, start, triplet
    for (const CKvMsg* e : timed(*meas(0))) got.emplace_back(e->m_wType, e->m_wStartTime, e->tupletCount() == 3 ? 1 : 0);
    std::sort(got.begin(), got.end());
    const std::vector<std::tuple<int, int, int>> want = {{3, 0, 0},   {3, 240, 0},  {4, 0, 1},   {4, 80, 1},
                                                        {4, 160, 1}, {4, 240, 1}, {4, 320, 1}, {4, 400, 1}};
    EXPECT_EQ(got, want);
    CKvCtrlTool::m_wTuplet = 0x0203;
}

// An over-full voice that an unbeamed value-and-half triplet would make add up may instead take a plain
// quarter as an eighth (a flag the recognition missed); three beamed eighths stay a triplet.
TEST_F(Builder, AQuarterTakenAsAnEighthOrThreeEighthsAsATriplet) {
    const auto flagged = [](MeasureItem& i) { i.words[kGroupFlagCount] = 1; };
    const auto beamed = [](MeasureItem& i) {
        i.words[kGroupBeamGroup] = 95;
        i.words[kGroupMemberCount] = 3;
        i.words[kGroupLeftBeams] = 1;
        i.words[kGroupRightBeams] = 1;
    };
    struct HalveCase {
        const char* name;
        std::int32_t time;
        std::function<void(EnginePage&)> write;
        std::vector<int> types, triplet;  // x order
    };
    const std::vector<HalveCase> cases = {
        {"an eighth and three quarters in 3/4", 1032,
         [&](EnginePage& p) {
             p.group(0, 0, 200, {0}, 3, 1, flagged);
             p.group(0, 0, 500, {1});
             p.group(0, 0, 1100, {2});
             p.group(0, 0, 1800, {3});
         },
         {4, 3, 3, 4}, {0, 0, 0, 0}},
        {"three beamed eighths and a quarter in 2/4", 1022,
         [&](EnginePage& p) {
             for (std::int32_t k = 0; k < 3; ++k) p.group(0, 0, 300 + 100 * k, {k}, 3, 1, beamed);
             p.group(0, 0, 800, {0});
         },
         {4, 4, 4, 3}, {1, 1, 1, 0}},
    };
    for (const HalveCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::vector<CKvMsg*> m = buildOneMeasure(c.time, c.write, 2000);
        std::vector<int> types, triplet;
        int end = 0;
        for (CKvMsg* e : m) {
            types.push_back(e->m_wType);
            triplet.push_back(e->tupletCount() == 3 ? 1 : 0);
            EXPECT_EQ(e->m_wStartTime, end) << "one after the other";
            end += e->GetPlayTime();
        }
        EXPECT_EQ(types, c.types);
        EXPECT_EQ(triplet, c.triplet);
        EXPECT_EQ(end, meas(0)->m_nWholeCount);
        TearDown();
    }
    CKvCtrlTool::m_wTuplet = 0x0203;
}

// In a two-voice measure a dotted value alone is a triplet too (a dotted quarter in the time of a quarter)
// where that makes its voice add up.
TEST_F(Builder, ADottedValueAloneIsATripletOfItsVoice) {
    EnginePage page({1});
    page.measure(0, 0);
    page.time(0, 0, 0, 60, 1032);
    const auto dotted = [](MeasureItem& i) { i.words[kGroupDotCount] = 1; };
    const auto flagged = [](MeasureItem& i) { i.words[kGroupFlagCount] = 1; };
    for (std::int32_t up = 0; up < 2; ++up) {
        const std::int32_t p = up ? -4 : 2;
        page.group(0, 0, 300, {p}, 3, up, dotted);
        page.group(0, 0, 500, {p}, 3, up);
        page.group(0, 0, 650 + up, {p}, 3, up, flagged);
        page.group(0, 0, 750, {p}, 3, up);
        page.group(0, 0, 900 + up, {p}, 3, up, flagged);
    }
    page.bar(0, 0, 1100);
    page.close(0, 0);
    CLoadSem& sem = builder(page);
    sem.ConvertRecognizedPage();
    std::vector<std::tuple<int, int, int>> got;  // voice, start, duration
    for (CKvMsg* e : timed(*meas(0))) got.emplace_back(e->m_nVoice, e->m_wStartTime, e->GetPlayTime());
    std::sort(got.begin(), got.end());
    const std::vector<std::tuple<int, int, int>> want = {{1, 0, 240}, {1, 240, 160}, {1, 400, 80}, {1, 480, 160},
                                                        {1, 640, 80}, {2, 0, 240},   {2, 240, 160}, {2, 400, 80},
                                                        {2, 480, 160}, {2, 640, 80}};
    EXPECT_EQ(got, want);
    CKvCtrlTool::m_wTuplet = 0x0203;
}

// An over-full voice that no triplets make add up, but the rest of it does once a few unbeamed elements are
// left out: those go to voice 2, started where their x falls among the others; the rest run in order.
TEST_F(Builder, ElementsLeftOutOfAnOverfullVoiceGoToVoiceTwo) {
    const auto dotted = [](MeasureItem& i) { i.words[kGroupDotCount] = 1; };
    const auto flagged = [](MeasureItem& i) { i.words[kGroupFlagCount] = 1; };
    const auto beamed = [](MeasureItem& i) {
        i.words[kGroupBeamGroup] = 90;
        i.words[kGroupMemberCount] = 2;
        i.words[kGroupLeftBeams] = 1;
        i.words[kGroupRightBeams] = 1;
    };
    struct SplitCase {
        const char* name;
        std::int32_t time;  // time-signature code
        std::function<void(EnginePage&)> write;
        std::vector<std::tuple<int, int, int>> want;  // x order: voice, start (a quarter is 240), type
    };
    const std::vector<SplitCase> cases = {
        {"a dotted quarter beside the first one, in 6/8", 1063,
         [&](EnginePage& p) {
             p.group(0, 0, 300, {6}, 3, 1, dotted);
             p.group(0, 0, 420, {0}, 3, 1, dotted);
             p.group(0, 0, 600, {2}, 3, 1, flagged);
             p.rest(0, 0, 800, 0, 9);
             p.rest(0, 0, 1000, 0, 9);
         },
         {{1, 0, 3}, {2, 120, 3}, {1, 360, 4}, {1, 480, 4}, {1, 600, 4}}},
        {"beamed eighths are never left out", 1022,
         [&](EnginePage& p) {
             p.group(0, 0, 300, {0}, 3, 1, beamed);
             p.group(0, 0, 400, {1}, 3, 1, beamed);
             p.group(0, 0, 600, {2});
             p.group(0, 0, 1250, {3});
         },
         {{1, 0, 4}, {1, 120, 4}, {2, 120, 3}, {1, 240, 3}}},
        {"no split leaves more than a quarter of the elements out", 1022,
         [&](EnginePage& p) {
             for (std::int32_t k = 0; k < 5; ++k) p.group(0, 0, 300 + 200 * k, {k});
         },
         {}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::vector<CKvMsg*> m = buildOneMeasure(c.time, c.write, 1400);
        std::vector<std::tuple<int, int, int>> got;
        for (const CKvMsg* e : m) got.emplace_back(e->m_nVoice, e->m_wStartTime, e->m_wType);
        if (c.want.empty()) {
            for (const auto& [voice, start, type] : got) EXPECT_EQ(voice, 1);
        } else {
            EXPECT_EQ(got, c.want);
        }
        TearDown();
    }
}

TEST_F(Builder, SubBeamBreaksAndBeamVoices) {
    EnginePage page({1});
    page.measure(0, 0);
    page.time(0, 0, 0, 60, 490);
    // Four sixteenths whose third starts a new secondary beam.
    for (std::int32_t k = 0; k < 4; ++k)
        page.group(0, 0, 400 + 100 * k, {0}, 3, 1, [k](MeasureItem& i) {
            beamed(4)(i);
            i.words[kGroupLeftBeams] = k == 2 ? 1 : 2;
            i.words[kGroupRightBeams] = k == 2 ? 2 : 2;
        });
    page.bar(0, 0, 2000);
    page.close(0, 0);
    CLoadSem& sem = builder(page);
    sem.ConvertRecognizedPage();
    CKvMeas& m = *meas(0);
    CKvMsg* beam = nullptr;
    for (short i = 0; i < m.GetMsgNum(); ++i)
        if (CKvMsg* s = m.GetMsg(i); s && s->m_nKind == MsgKind::Beam) beam = s;
    ASSERT_NE(beam, nullptr);
    ASSERT_EQ(beam->GetMsgNum(), 4);
    EXPECT_EQ(beam->m_nVoice, 1);
    std::vector<bool> marked;
    for (short k = 0; k < 4; ++k) marked.push_back((beam->GetMsg(k)->m_wFlags & 0x0100) != 0);
    EXPECT_EQ(marked, (std::vector<bool>{false, false, true, false}));
}

// Strokes joining the stems of two half notes or half chords are a tremolo: both keep their half value and
// the pair carries a tremolo of as many strokes. Filled heads under a beam stay a beamed group.
TEST_F(Builder, StrokesBetweenTwoHalfNotesAreATremolo) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> heads;  // positions of each group's heads
        std::int32_t shape, stemUp, strokes;
        std::uint16_t type;      // the value both groups keep
        std::uint16_t tremolo;   // the tremolo's stroke count; 0: no tremolo
    };
    const Case cases[] = {
        {"half notes, one stroke", {0}, 2, 1, 1, 2, 1},
        {"half notes, two strokes, stems down", {-2}, 2, 0, 2, 2, 2},
        {"half notes, three strokes", {0}, 2, 1, 3, 2, 3},
        {"half chords, three strokes", {0, 2}, 2, 1, 3, 2, 3},
        {"eighths under one beam", {0}, 3, 1, 1, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({1});
        page.measure(0, 0);
        page.time(0, 0, 0, 60, 490);
        page.group(0, 0, 300, c.heads, c.shape, c.stemUp, under(7, 2, c.strokes));
        page.group(0, 0, 1100, c.heads, c.shape, c.stemUp, under(7, 2, c.strokes));
        page.bar(0, 0, 2000);
        page.close(0, 0);
        CLoadSem& sem = builder(page);
        sem.ConvertRecognizedPage();
        CKvMeas& m = *meas(0);
        std::uint16_t strokes = 0;
        for (short i = 0; i < m.GetMsgNum(); ++i)
            if (CKvMsg* s = m.GetMsg(i); s && s->m_nKind == MsgKind::Tremolo) strokes = s->m_wStyle;
        EXPECT_EQ(strokes, c.tremolo);
        const std::vector<CKvMsg*> groups = timed(m);
        ASSERT_EQ(groups.size(), 2u);
        const std::int32_t q = static_cast<std::int32_t>(doc_->mainSystem()->m_nTimeBase);
        if (c.type == 2) {
            EXPECT_EQ(groups[1]->m_wStartTime, 2 * q) << "the second half starts at the measure's middle";
        }
        for (std::size_t k = 0; k < 2; ++k) {
            CKvMsg* note = groups[k]->m_nKind == MsgKind::Chord ? groups[k]->GetMsg(0) : groups[k];
            ASSERT_NE(note, nullptr);
            EXPECT_EQ(note->m_wType, c.type) << k;
            const std::uint16_t flag = k == 0 ? MsgFlag::TremoloStart : MsgFlag::TremoloEnd;
            EXPECT_EQ((note->m_wFlags & flag) != 0, c.tremolo > 0) << k;
        }
        TearDown();
    }
}

TEST_F(Builder, FirstMeasureRunningPastItsEndIsDrawnTogether) {
    EnginePage page({1});
    page.measure(0, 0);
    page.group(0, 0, 38, {0});
    page.group(0, 0, 700, {1});
    page.group(0, 0, 1380, {2});
    page.bar(0, 0, 1400);
    page.close(0, 0);
    page.measure(0, 0);
    page.group(0, 0, 1800, {0});
    page.bar(0, 0, 2100);
    page.close(0, 0);
    CLoadSem& sem = builder(page);
    sem.ConvertRecognizedPage();
    const SEM_MEAS& first = sem.m_Output.pages[0].systems[0].staves[0].measures[0];
    EXPECT_LT(first.scale, sem.m_nScale);
    const std::vector<CKvMsg*> notes = timed(*meas(0));
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_LE(notes.back()->m_nX, 248) << "inside the measure";
    EXPECT_GT(notes.back()->m_nX, 230) << "near its end";
    EXPECT_EQ(sem.m_Output.pages[0].systems[0].staves[0].measures[1].scale, sem.m_nScale);
}

TEST_F(Builder, StartTimesOfOneVoice) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> xs;  // quarter notes
        std::vector<std::int32_t> starts;  // in quarters x 4 (sixteenths); -1: not checked
    };
    // The measure runs from about 150 to 2000: its note area spans 256 measure units.
    const Case cases[] = {
        {"short: starts from the x positions on the grid", {1100, 1550}, {-1, -1}},
        {"exact: as inserted", {300, 700, 1100, 1500}, {0, 4, 8, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({1});
        page.measure(0, 0);
        page.time(0, 0, 0, 60, 490);
        for (std::int32_t x : c.xs) page.group(0, 0, x, {0});
        page.bar(0, 0, 2000);
        page.close(0, 0);
        CLoadSem& sem = builder(page);
        sem.ConvertRecognizedPage();
        const std::vector<CKvMsg*> notes = timed(*meas(0));
        ASSERT_EQ(notes.size(), c.xs.size());
        const std::int32_t q = static_cast<std::int32_t>(doc_->mainSystem()->m_nTimeBase);
        const std::int32_t L = meas(0)->m_nWholeCount;
        for (std::size_t k = 0; k < notes.size(); ++k) {
            const std::int32_t start = notes[k]->m_wStartTime;
            EXPECT_EQ(start, notes[k]->m_wOrgStartTime);
            EXPECT_EQ(start % q, 0) << "on the quarter grid";
            if (c.starts[k] >= 0) {
                EXPECT_EQ(start, c.starts[k] * q / 4) << k;
            }
            else EXPECT_NEAR(start, MulDiv(L, notes[k]->m_nX, 256), q / 2) << k;
        }
        TearDown();
    }
}

// A measure shorter than its time signature on two staves (a pickup, as printed): where both staves take the
// same time in one voice, their elements follow one another from the measure's start; otherwise the staves
// spread by x as before (one of them may have lost a note).
TEST_F(Builder, AMeasureShortOnEveryStaffIsTimedFromItsStart) {
    struct Note {
        std::int32_t x, shape;  // shape 3 a quarter, 2 a half
    };
    struct Case {
        const char* name;
        std::vector<Note> upper, lower;
        std::vector<int> upperStarts, lowerStarts;  // in sixteenths; -1: spread by x, not checked
    };
    const Case cases[] = {
        {"two quarters over a half", {{300, 3}, {1100, 3}}, {{300, 2}}, {0, 4}, {0}},
        {"a half over two quarters", {{300, 2}}, {{300, 3}, {1500, 3}}, {0}, {0, 4}},
        {"three quarters over a half and a quarter", {{300, 3}, {1100, 3}, {1700, 3}},
         {{300, 2}, {1700, 3}}, {0, 4, 8}, {0, 8}},
        {"staves of other times", {{300, 3}, {1100, 3}}, {{300, 3}}, {0, -1}, {0}},
        {"one staff full", {{300, 3}, {700, 3}, {1100, 3}, {1500, 3}}, {{300, 3}, {1100, 3}}, {0, 4, 8, 12}, {0, -1}},
        {"the other staff empty", {{300, 3}, {1100, 3}}, {}, {0, -1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({2});
        for (std::int32_t place = 0; place < 2; ++place) {
            page.measure(0, place);
            page.time(0, place, place, 60, 490);
            for (const Note& n : place == 0 ? c.upper : c.lower) page.group(0, place, n.x, {0}, n.shape, 1);
            page.bar(0, place, 2000);
            page.close(0, place);
        }
        builder(page).ConvertRecognizedPage();
        const std::int32_t q = static_cast<std::int32_t>(doc_->mainSystem()->m_nTimeBase);
        for (short staff = 0; staff < 2; ++staff) {
            const std::vector<int>& expected = staff == 0 ? c.upperStarts : c.lowerStarts;
            const std::vector<CKvMsg*> notes = timed(*meas(0, staff));
            ASSERT_EQ(notes.size(), expected.size()) << "staff " << staff;
            for (std::size_t k = 0; k < notes.size(); ++k) {
                EXPECT_EQ(notes[k]->m_wStartTime, notes[k]->m_wOrgStartTime);
                if (expected[k] >= 0) {
                    EXPECT_EQ(notes[k]->m_wStartTime, expected[k] * q / 4) << "staff " << staff << ", note " << k;
                } else {
                    EXPECT_GT(notes[k]->m_wStartTime, 4 * q / 4) << "staff " << staff << ", note " << k;
                }
            }
        }
        TearDown();
    }
}

// The same on three staves, where the time most staves take decides: two staves of one time are timed from the
// start beside a staff of a shorter time (a note lost, kept spread by x), of two voices whose longest takes
// that time, or resting the whole measure (a whole rest alone in its voice, beside another voice or not); a staff
// of a longer time leaves every staff spread by x.
TEST_F(Builder, AMeasureShortOnMostStavesIsTimedFromItsStart) {
    struct Note {
        std::int32_t x, shape, stemUp;  // shape 3 a quarter, 2 a half, 6 a whole rest
    };
    struct Case {
        const char* name;
        std::vector<Note> staves[3];
        std::vector<int> topStarts;  // in sixteenths; -1: spread by x
        bool lowestTwoVoices;
    };
    const Case cases[] = {
        {"two halves and a quarter", {{{300, 3, 1}, {1100, 3, 1}}, {{300, 2, 1}}, {{300, 3, 1}}}, {0, 4}, false},
        {"two halves and two voices of a half and a quarter",
         {{{300, 3, 1}, {1100, 3, 1}}, {{300, 2, 1}}, {{300, 2, 1}, {300, 3, 0}}},
         {0, 4},
         true},
        {"two halves and three quarters",
         {{{300, 3, 1}, {1100, 3, 1}}, {{300, 2, 1}}, {{300, 3, 1}, {900, 3, 1}, {1500, 3, 1}}},
         {0, -1},
         false},
        {"a half, a quarter and nothing", {{{300, 3, 1}, {1100, 3, 1}}, {{300, 3, 1}}, {}}, {0, -1}, false},
        {"two halves and a whole rest", {{{300, 3, 1}, {1100, 3, 1}}, {{300, 2, 1}}, {{300, 6, 1}}}, {0, 4}, false},
        {"two halves and two voices of a quarter and a whole rest",
         {{{300, 3, 1}, {1100, 3, 1}}, {{300, 2, 1}}, {{300, 6, 1}, {300, 3, 0}}},
         {0, 4},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({3});
        for (std::int32_t place = 0; place < 3; ++place) {
            page.measure(0, place);
            page.time(0, place, place, 60, 490);
            for (const Note& n : c.staves[place]) page.group(0, place, n.x, {n.stemUp != 0 ? -2 : 2}, n.shape, n.stemUp);
            page.bar(0, place, 2000);
            page.close(0, place);
        }
        builder(page).ConvertRecognizedPage();
        const std::int32_t q = static_cast<std::int32_t>(doc_->mainSystem()->m_nTimeBase);
        const std::vector<CKvMsg*> top = timed(*meas(0, 0));
        ASSERT_EQ(top.size(), c.topStarts.size());
        for (std::size_t k = 0; k < top.size(); ++k) {
            if (c.topStarts[k] >= 0) {
                EXPECT_EQ(top[k]->m_wStartTime, c.topStarts[k] * q / 4) << "note " << k;
            } else {
                EXPECT_GT(top[k]->m_wStartTime, 4 * q / 4) << "note " << k;
            }
        }
        // The staff of two voices keeps both at the measure's start.
        std::set<int> voices;
        for (const CKvMsg* n : timed(*meas(0, 2))) {
            voices.insert(n->m_nVoice);
            if (c.lowestTwoVoices) {
                EXPECT_EQ(n->m_wStartTime, 0);
            }
        }
        EXPECT_EQ(voices.size() > 1, c.lowestTwoVoices);
        TearDown();
    }
}

// A measure of 6/8 short by an eighth on every staff (the part before a double bar that a pickup completes):
// the quarter on the second beat of a staff short alike is no dotted quarter whose dot was lost, and every staff
// is timed from the measure's start. Where the other staves fill the measure, or only one other staff is short
// alike, the quarter on the beat keeps the dot its voice lacks.
TEST_F(Builder, AStaffShortAlikeWithTheOthersKeepsItsQuarterUndotted) {
    struct Element {
        std::int32_t x, kind;  // kind: 3 a quarter, 4 a flagged eighth, 8 a quarter rest, 9 an eighth rest
    };
    struct Case {
        const char* name;
        std::vector<Element> staves[3];
        std::vector<int> lowestStarts;  // in eighths
        int lowestLastDots;
    };
    const std::vector<Element> fiveEighthRests = {{300, 8}, {800, 9}, {1300, 8}};
    const std::vector<Element> sixEighthRests = {{300, 8}, {800, 9}, {1300, 8}, {1700, 9}};
    const std::vector<Element> fiveEighths = {{300, 4}, {800, 8}, {1300, 8}};
    const std::vector<Element> lowest = {{300, 4}, {550, 9}, {800, 4}, {1300, 3}};
    const Case cases[] = {
        {"every staff five eighths", {fiveEighthRests, fiveEighths, lowest}, {0, 1, 2, 3}, 0},
        {"the upper staves full", {sixEighthRests, sixEighthRests, lowest}, {0, 1, 2, 3}, 1},
        {"one other staff five eighths, one empty", {fiveEighthRests, {}, lowest}, {0, 1, 2, 3}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({3});
        for (std::int32_t place = 0; place < 3; ++place) {
            page.measure(0, place);
            page.time(0, place, place, 60, 1063);
            for (const Element& e : c.staves[place]) {
                if (e.kind >= kFirstRestKind) {
                    page.rest(0, place, e.x, 0, e.kind);
                } else {
                    page.group(0, place, e.x, {0}, 3, 1,
                               [&](MeasureItem& i) { i.words[kGroupFlagCount] = e.kind - 3; });
                }
            }
            page.bar(0, place, 2000);
            page.close(0, place);
        }
        builder(page).ConvertRecognizedPage();
        const std::int32_t q = static_cast<std::int32_t>(doc_->mainSystem()->m_nTimeBase);
        const std::vector<CKvMsg*> elements = timed(*meas(0, 2));
        ASSERT_EQ(elements.size(), c.lowestStarts.size());
        for (std::size_t k = 0; k < elements.size(); ++k)
            EXPECT_EQ(elements[k]->m_wStartTime, c.lowestStarts[k] * q / 2) << "element " << k;
        EXPECT_EQ(elements.back()->m_byDots, c.lowestLastDots);
        TearDown();
    }
}

// A system of one staff has no other staff to agree with: the score's first measure, short of its time in one
// voice, is the piece's pickup and is timed from its start. A short measure later on spreads by x.
TEST_F(Builder, AShortFirstMeasureOfOneStaffIsAPickup) {
    struct Note {
        std::int32_t x, shape, flags;  // shape 3 a quarter (an eighth with a flag), 2 a half
    };
    struct Case {
        const char* name;
        std::vector<Note> first, second;             // the first measure ends at 1000, the second at 2000
        std::vector<int> firstStarts, secondStarts;  // in sixteenths; -1: spread by x, later than sequential
    };
    const std::vector<Note> full = {{1150, 3, 0}, {1350, 3, 0}, {1550, 3, 0}, {1750, 3, 0}};
    const Case cases[] = {
        {"two eighths", {{300, 3, 1}, {650, 3, 1}}, full, {0, 2}, {0, 4, 8, 12}},
        {"a quarter and an eighth", {{300, 3, 0}, {700, 3, 1}}, full, {0, 4}, {0, 4, 8, 12}},
        {"three quarters", {{250, 3, 0}, {500, 3, 0}, {750, 3, 0}}, full, {0, 4, 8}, {0, 4, 8, 12}},
        {"a full measure, then a short one",
         {{250, 3, 0}, {430, 3, 0}, {610, 3, 0}, {790, 3, 0}},
         {{1150, 3, 0}, {1650, 3, 0}},
         {0, 4, 8, 12},
         {0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({1});
        for (std::int32_t m = 0; m < 2; ++m) {
            page.measure(0, 0);
            if (m == 0) page.time(0, 0, 0, 60, 490);
            for (const Note& n : m == 0 ? c.first : c.second)
                page.group(0, 0, n.x, {0}, n.shape, 1, [&](MeasureItem& i) { i.words[kGroupFlagCount] = n.flags; });
            page.bar(0, 0, 1000 * (m + 1));
            page.close(0, 0);
        }
        builder(page).ConvertRecognizedPage();
        const std::int32_t q = static_cast<std::int32_t>(doc_->mainSystem()->m_nTimeBase);
        for (long m = 0; m < 2; ++m) {
            const std::vector<int>& expected = m == 0 ? c.firstStarts : c.secondStarts;
            const std::vector<CKvMsg*> notes = timed(*meas(m));
            ASSERT_EQ(notes.size(), expected.size()) << "measure " << m;
            std::int32_t sequential = 0;
            for (std::size_t k = 0; k < notes.size(); ++k) {
                EXPECT_EQ(notes[k]->m_wStartTime, notes[k]->m_wOrgStartTime);
                if (expected[k] >= 0)
                    EXPECT_EQ(notes[k]->m_wStartTime, expected[k] * q / 4) << "measure " << m << ", note " << k;
                else
                    EXPECT_GT(notes[k]->m_wStartTime, sequential) << "measure " << m << ", note " << k;
                sequential += static_cast<std::int32_t>(notes[k]->GetPlayTime());
            }
        }
        TearDown();
    }
}

// A voice that no reading makes add up to its measure is timed by x: its starts go to the grid of the
// measure's shortest value where that keeps the voice in order, and stay as x gives them where it would not.
// Measure x 0-256 spans page x 300-2348 here, so 64 measure units (a quarter of 4/4) are 512 page units.
TEST_F(Builder, AVoiceTimedByXStartsOnTheGrid) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> xs;      // dotted halves (chords of two where asked)
        bool chords;
        std::vector<int> starts;           // in quarters (-1 off the grid); empty: not all on the grid
    };
    const Case cases[] = {
        {"four dotted halves a quarter apart", {300, 812, 1324, 1836}, false, {0, 1, 2, 3}},
        {"four dotted halves spaced unevenly", {300, 760, 1400, 1800}, false, {0, 1, 2, 3}},
        {"four dotted-half chords spaced unevenly", {300, 760, 1400, 1800}, true, {0, 1, 2, 3}},
        {"two that one quarter would hold", {300, 700, 1100, 1500}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::vector<CKvMsg*> notes = buildOneMeasure(
            490,
            [&](EnginePage& p) {
                for (std::int32_t x : c.xs)
                    p.group(0, 0, x, c.chords ? std::vector<std::int32_t>{0, 2} : std::vector<std::int32_t>{0}, 2, 1,
                            [](MeasureItem& i) { i.words[kGroupDotCount] = 1; });
            },
            2000);
        const std::int32_t q = static_cast<std::int32_t>(doc_->mainSystem()->m_nTimeBase);
        ASSERT_EQ(notes.size(), c.xs.size());
        std::vector<int> starts;
        bool onGrid = true;
        for (std::size_t k = 0; k < notes.size(); ++k) {
            EXPECT_EQ(notes[k]->m_wStartTime, notes[k]->m_wOrgStartTime);
            if (k > 0) {
                EXPECT_GT(notes[k]->m_wStartTime, notes[k - 1]->m_wStartTime) << "in x order";
            }
            onGrid = onGrid && notes[k]->m_wStartTime % q == 0;
            starts.push_back(notes[k]->m_wStartTime % q == 0 ? notes[k]->m_wStartTime / q : -1);
        }
        if (c.starts.empty()) {
            EXPECT_FALSE(onGrid);
        } else {
            EXPECT_EQ(starts, c.starts);
        }
        TearDown();
    }
}

// A voice short of its measure is timed by the x of its elements, save that the members of one beam follow one
// another without a gap where an accidental widens the space before a member, or where the space gives less
// than half a value more. A wider space without an accidental (a member lost), flagged notes and a beam with
// members drawn on another staff (left out of this one) keep the time their spacing gives.
TEST_F(Builder, MembersOfABeamInAShortVoiceFollowOneAnother) {
    struct Value {
        std::int32_t x, left, right, flags;  // beams left and right of the stem; flags when unbeamed
        std::int32_t accidental = 0;         // 2: a flat
    };
    struct Case {
        const char* name;
        std::vector<Value> values;  // after a quarter at x 300, under four quarters on the staff above
        std::vector<int> steps;     // ticks from each value to the next (a quarter is 240); -1: more than 60
        std::int32_t members = 0;   // the beam's members on every staff; 0: the values
    };
    const Case cases[] = {
        {"two 16ths beamed, a flat before the second", {{1100, 0, 2, 0}, {1500, 2, 0, 0, 2}}, {60}},
        {"three 16ths beamed, a flat before the last",
         {{1100, 0, 2, 0}, {1200, 2, 2, 0}, {1600, 2, 0, 0, 2}},
         {60, 60}},
        {"two 16ths beamed, spaced a quarter apart", {{1100, 0, 2, 0}, {1500, 2, 0, 0}}, {-1}},
        {"two flagged 16ths, a flat before the second", {{1100, 0, 0, 2}, {1500, 0, 0, 2, 2}}, {-1}},
        {"two 16ths of a beam of three, one on another staff", {{1100, 0, 2, 0}, {1500, 2, 0, 0, 2}}, {-1}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({2});
        for (std::int32_t place = 0; place < 2; ++place) {
            page.measure(0, place);
            page.time(0, place, place, 60, 490);
            if (place == 0)
                for (std::int32_t x : {300, 700, 1100, 1500}) page.group(0, place, x, {0});
            else
                page.group(0, place, 300, {0});
            for (const Value& v : place == 0 ? std::vector<Value>{} : c.values)
                page.group(0, place, v.x, {1}, 3, 1, [&](MeasureItem& i) {
                    i.words[HeadWord(0, kHeadAccidental)] = v.accidental;
                    i.words[kGroupFlagCount] = v.flags;
                    if (v.flags != 0) return;
                    i.words[kGroupBeamGroup] = 10;
                    i.words[kGroupMemberCount] =
                        c.members != 0 ? c.members : static_cast<std::int32_t>(c.values.size());
                    i.words[kGroupLeftBeams] = v.left;
                    i.words[kGroupRightBeams] = v.right;
                });
            page.bar(0, place, 2000);
            page.close(0, place);
        }
        builder(page).ConvertRecognizedPage();
        const std::vector<CKvMsg*> notes = timed(*meas(0, 1));
        ASSERT_EQ(notes.size(), c.values.size() + 1);
        EXPECT_GT(notes[1]->m_wStartTime, 240) << "spread by x";
        for (std::size_t k = 1; k + 1 < notes.size(); ++k) {
            const int step = notes[k + 1]->m_wStartTime - notes[k]->m_wStartTime;
            if (c.steps[k - 1] >= 0) {
                EXPECT_EQ(step, c.steps[k - 1]) << k;
            } else {
                EXPECT_GT(step, 60) << k;
            }
            EXPECT_EQ(notes[k + 1]->m_wStartTime, notes[k + 1]->m_wOrgStartTime);
        }
        TearDown();
    }
}

TEST_F(Builder, StartTimesOfTwoVoices) {
    EnginePage page({1});
    page.measure(0, 0);
    page.time(0, 0, 0, 60, 490);
    // Voice 2 (stem up): a half note over the first quarter of voice 1 (stems down, four quarters). The
    // voice-1 quarters that start where the half note ends fill voice 2 up to the measure's end.
    page.group(0, 0, 318, {-3}, 2, 1);
    for (std::int32_t k = 0; k < 4; ++k) page.group(0, 0, 300 + 400 * k, {2}, 3, 0);
    page.bar(0, 0, 2000);
    page.close(0, 0);
    CLoadSem& sem = builder(page);
    sem.ConvertRecognizedPage();
    EXPECT_EQ(sem.m_nVoiceCount, 2);
    const std::int32_t q = static_cast<std::int32_t>(doc_->mainSystem()->m_nTimeBase);
    std::vector<std::pair<int, int>> voiceAndStart;
    for (const CKvMsg* m : timed(*meas(0))) voiceAndStart.emplace_back(m->m_nVoice, m->m_wStartTime / q);
    std::sort(voiceAndStart.begin(), voiceAndStart.end());
    EXPECT_EQ(voiceAndStart, (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {2, 0}, {2, 2}, {2, 3}}));
}

// Two voices on one staff, stems up above and stems down below, sharing columns where they sound together:
// each voice is timed through the measure on its own, and a voice entering after the measure's start starts
// where its first note stands: in the column of the other voice's note there, or between two of them. A
// voice silent for a while (no rest printed) goes on in the column of the other voice's note where it
// enters again, where it still ends within the measure.
TEST_F(Builder, TwoVoicesWithStemsUpAndDownAtSharedColumns) {
    struct Note {
        std::int32_t x, position, shape, stemUp;  // shape 3 filled, 2 half
        std::int32_t beamSet = 0;                  // a beam set number, 0 unbeamed
        std::int32_t members = 1;
        std::int32_t dots = 0;
    };
    struct Case {
        const char* name;
        std::vector<Note> notes;
        std::vector<int> starts;  // ticks, in x order; a quarter is 240
    };
    const std::vector<Case> cases = {
        {"quarters over halves",
         {{300, -3, 3, 1}, {300, 2, 2, 0}, {700, -2, 3, 1}, {1100, -3, 3, 1}, {1100, 3, 2, 0}, {1500, -1, 3, 1}},
         {0, 0, 240, 480, 480, 720}},
        {"eighths over quarters",
         {{300, -3, 3, 1, 20, 2},
          {300, 2, 3, 0},
          {500, -2, 3, 1, 20, 2},
          {700, -3, 3, 1, 21, 2},
          {700, 3, 3, 0},
          {900, -1, 3, 1, 21, 2},
          {1100, -3, 2, 1},
          {1100, 1, 2, 0}},
         {0, 0, 120, 240, 240, 360, 480, 480}},
        {"halves over eighths",
         {{300, -3, 2, 1},
          {300, 2, 3, 0, 30, 4},
          {500, 1, 3, 0, 30, 4},
          {700, 2, 3, 0, 30, 4},
          {900, 3, 3, 0, 30, 4},
          {1100, -2, 2, 1},
          {1100, 2, 2, 0}},
         {0, 0, 120, 240, 360, 480, 480}},
        {"a lower voice entering at the half",
         {{300, -3, 2, 1}, {1100, -2, 2, 1}, {1100, 3, 3, 0}, {1500, 2, 3, 0}},
         {0, 480, 480, 720}},
        {"an upper voice entering at the half",
         {{300, 2, 2, 0}, {1100, 3, 2, 0}, {1100, -3, 3, 1}, {1500, -2, 3, 1}},
         {0, 480, 480, 720}},
        {"unisons of two voices",
         {{300, -1, 3, 1}, {300, -1, 3, 0}, {700, 0, 3, 1}, {700, 0, 3, 0}, {1100, 1, 2, 1}, {1100, 1, 2, 0}},
         {0, 0, 240, 240, 480, 480}},
        {"a lower voice entering on the second beat",
         {{300, -3, 2, 1}, {700, 3, 3, 0}, {1100, -2, 2, 1}, {1100, 2, 2, 0}},
         {0, 240, 480, 480}},
        {"a lower voice silent on the second beat",
         {{300, -3, 3, 1}, {300, 2, 3, 0}, {700, -2, 3, 1}, {1100, -3, 3, 1}, {1100, 3, 3, 0}, {1500, -1, 3, 1}},
         {0, 0, 240, 480, 480, 720}},
        {"a lower voice silent on the second and fourth beats",
         {{300, -3, 3, 1, 40, 2},
          {300, 2, 3, 0},
          {500, -2, 3, 1, 40, 2},
          {700, -3, 3, 1},
          {1100, -2, 3, 1},
          {1100, 3, 3, 0},
          {1500, -1, 3, 1}},
         {0, 0, 120, 240, 480, 480, 720}},
        {"a lower half in the last beat's column would run past the bar: timed on",
         {{300, -3, 3, 1}, {300, 2, 3, 0}, {700, -2, 3, 1}, {1100, -3, 3, 1}, {1500, -1, 3, 1}, {1500, 3, 2, 0}},
         {0, 0, 240, 480, 720, 240}},
        {"a lower half entering under an upper half, between its columns",
         {{300, -3, 3, 1}, {300, 2, 3, 0}, {700, -2, 2, 1}, {1100, 3, 2, 0}, {1500, -1, 3, 1}},
         {0, 0, 240, 480, 720}},
        {"the same beside an upper voice short of the measure: timed on",
         {{300, -3, 3, 1}, {300, 2, 3, 0}, {700, -2, 2, 1}, {1100, 3, 2, 0}},
         {0, 0, 240, 240}},
        {"a lower quarter entering just left of an upper quarter's column, its head a second below",
         {{300, -3, 3, 1}, {300, 2, 3, 0}, {700, -2, 3, 1}, {1030, 0, 3, 0}, {1100, -1, 3, 1}, {1500, 0, 3, 1}},
         {0, 0, 240, 480, 480, 720}},
        {"lower quarters beside one another under an upper dotted half: timed on",
         {{300, -3, 2, 1, 0, 1, 1}, {300, 2, 3, 0}, {1000, 3, 3, 0}, {1200, 2, 3, 0}, {1500, -1, 3, 1}},
         {0, 0, 240, 480, 720}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::vector<CKvMsg*> m = buildOneMeasure(490, [&](EnginePage& p) {
            for (const Note& n : c.notes)
                p.group(0, 0, n.x, {n.position}, n.shape, n.stemUp, [&](MeasureItem& i) {
                    i.words[kGroupDotCount] = n.dots;
                    if (n.beamSet == 0) return;
                    i.words[kGroupBeamGroup] = n.beamSet;
                    i.words[kGroupMemberCount] = n.members;
                    i.words[kGroupLeftBeams] = 1;
                    i.words[kGroupRightBeams] = 1;
                });
        }, 1900);
        std::vector<int> starts;  // x order: notes of one column start together
        for (const CKvMsg* e : m) starts.push_back(e->m_wStartTime);
        EXPECT_EQ(starts, c.starts);
        TearDown();
    }
}

// A rest standing between two members of a beam, at the height of their heads, rests in the beam's voice: a
// stem-up beam of eighths with an eighth rest on the middle line between its members, then a half of each
// voice in one column (the lower voice enters there). A rest below the beam's heads goes by its height to the lower
// voice.
TEST_F(Builder, ARestBetweenTheMembersOfABeamIsOfTheBeamsVoice) {
    struct Case {
        const char* name;
        std::int32_t restPosition;
        int restVoice;
        std::vector<int> starts;  // ticks, in x order (a quarter is 240); empty: not looked at
    };
    const Case cases[] = {
        {"a rest on the middle line inside a stem-up beam", 0, 2, {0, 120, 240, 360, 480, 480}},
        {"a rest below the beam's heads", 5, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::vector<CKvMsg*> m = buildOneMeasure(
            490,
            [&](EnginePage& p) {
                for (const std::array<int, 3>& member : {std::array{200, 0, 1}, {800, 1, 1}, {1100, 1, 0}})
                    p.group(0, 0, member[0], {-1}, 3, 1, [&](MeasureItem& i) {
                        i.words[kGroupBeamGroup] = 20;
                        i.words[kGroupMemberCount] = 3;
                        i.words[kGroupLeftBeams] = member[1];
                        i.words[kGroupRightBeams] = member[2];
                    });
                p.rest(0, 0, 500, c.restPosition, 9);
                p.group(0, 0, 1500, {-2}, 2, 1);
                p.group(0, 0, 1500, {3}, 2, 0);
            },
            1900);
        std::vector<int> starts;
        for (const CKvMsg* e : m) {
            starts.push_back(e->m_wStartTime);
            if (e->m_nKind == MsgKind::Rest) {
                EXPECT_EQ(e->m_nVoice, c.restVoice);
            }
        }
        if (!c.starts.empty()) {
            EXPECT_EQ(starts, c.starts);
        }
        TearDown();
    }
}

// Two voices on one staff whose chords overlap in a column: a stem-up chord reaching above and below the head
// of the other voice's stem-down note there (a half chord of the upper voice around a quarter of the lower).
// Each voice is timed through the measure on its own.
TEST_F(Builder, TwoVoicesWhoseChordsOverlapInAColumn) {
    struct Note {
        std::int32_t x;
        std::vector<std::int32_t> positions;
        std::int32_t shape, stemUp;  // shape 3 filled, 2 half
        std::int32_t flags = 0;
    };
    struct Case {
        const char* name;
        std::vector<Note> notes;
        std::vector<int> starts;  // ticks, in x order; a quarter is 240
        std::vector<int> voices;  // in x order
    };
    const std::vector<Case> cases = {
        {"half chords around quarters",
         {{300, {-3, 3}, 2, 1}, {310, {0}, 3, 0}, {700, {1}, 3, 0}, {1100, {-2, 4}, 2, 1}, {1110, {0}, 3, 0},
          {1500, {-1}, 3, 0}},
         {0, 0, 240, 480, 480, 720},
         {2, 1, 1, 2, 1, 1}},
        {"quarter chords around eighths",
         {{300, {-3, 3}, 3, 1}, {310, {0}, 3, 0, 1}, {500, {1}, 3, 0, 1}, {700, {-2, 4}, 3, 1}, {710, {0}, 3, 0},
          {1100, {-3, 3}, 2, 1}, {1110, {1}, 2, 0}},
         {0, 0, 120, 240, 240, 480, 480},
         {2, 1, 1, 2, 1, 2, 1}},
        {"a three-note chord whose middle head is the other voice's",
         {{300, {-4, 0, 4}, 2, 1}, {300, {0}, 3, 0}, {700, {1}, 3, 0}, {1100, {-4, 0, 4}, 2, 1}, {1100, {0}, 2, 0}},
         {0, 0, 240, 480, 480},
         {2, 1, 1, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::vector<CKvMsg*> m = buildOneMeasure(490, [&](EnginePage& p) {
            for (const Note& n : c.notes)
                p.group(0, 0, n.x, n.positions, n.shape, n.stemUp, [&](MeasureItem& i) { i.words[kGroupFlagCount] = n.flags; });
        }, 1900);
        std::vector<int> starts, voices;
        for (const CKvMsg* e : m) {
            starts.push_back(e->m_wStartTime);
            voices.push_back(e->m_nVoice);
        }
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(voices, c.voices);
        TearDown();
    }
}

// Two voices on one staff as choir parts and inner voices are printed, and groups of five to seven notes and
// triplets printed without a number, in the metres they come in, columns spaced as engravers space them
// (wider for longer values, not evenly): each element starts where it sounds in its voice (stems up voice 2,
// stems down voice 1; a single voice is voice 1). A voice in triplets gives the other voice its columns only
// once its triplets are set: a voice silent for a while enters again in the column where the triplet voice
// is then, and a voice that sounds on is not moved to a column of the triplet voice as written. A whole rest
// alone in its voice rests the whole measure from its start in any time signature.
TEST_F(Builder, VoicesAndUnnumberedTupletsAsPrinted) {
    struct Note {
        std::int32_t x;
        std::vector<std::int32_t> positions;
        std::int32_t shape, stemUp;  // shape 3 filled, 2 half, 1 whole; rests 6 whole, 7 half, 8 quarter
        std::int32_t set = 0, members = 0, beams = 1;  // beam set (0 unbeamed), its size and beams
        std::int32_t flags = 0, dots = 0;
    };
    struct Case {
        const char* name;
        std::int32_t time, bar;  // time-signature code, bar line x
        std::vector<Note> notes;
        std::vector<std::pair<int, int>> timed;  // (voice, start in ticks; a quarter is 240), sorted
    };
    const std::vector<Case> cases = {
        {"a lower voice in eighths under a half", 490, 1900,
         {{300, {-3}, 2, 1}, {1000, {-2}, 3, 1}, {1400, {-1}, 3, 1},
          {300, {2}, 3, 0, 20, 4}, {470, {3}, 3, 0, 20, 4}, {650, {2}, 3, 0, 20, 4}, {800, {1}, 3, 0, 20, 4},
          {1000, {3}, 3, 0}, {1400, {2}, 3, 0}},
         {{1, 0}, {1, 120}, {1, 240}, {1, 360}, {1, 480}, {1, 720}, {2, 0}, {2, 480}, {2, 720}}},
        {"an upper voice resting a quarter while the lower sings", 490, 1900,
         {{300, {-5}, 8, 1}, {700, {-3}, 3, 1}, {1100, {-2}, 3, 1}, {1500, {-1}, 3, 1},
          {300, {2}, 3, 0}, {700, {3}, 3, 0}, {1100, {2}, 3, 0}, {1500, {1}, 3, 0}},
         {{1, 0}, {1, 240}, {1, 480}, {1, 720}, {2, 0}, {2, 240}, {2, 480}, {2, 720}}},
        {"an upper voice resting a half in the middle", 490, 1900,
         {{300, {-3}, 3, 1}, {860, {-5}, 7, 1}, {1500, {-1}, 3, 1},
          {300, {2}, 3, 0}, {700, {3}, 3, 0}, {1100, {2}, 3, 0}, {1500, {1}, 3, 0}},
         {{1, 0}, {1, 240}, {1, 480}, {1, 720}, {2, 0}, {2, 240}, {2, 720}}},
        {"voices crossing in the second column", 490, 1900,
         {{300, {-3}, 3, 1}, {700, {3}, 3, 1}, {1100, {-2}, 3, 1}, {1500, {-1}, 3, 1},
          {300, {2}, 3, 0}, {700, {-1}, 3, 0}, {1100, {3}, 3, 0}, {1500, {2}, 3, 0}},
         {{1, 0}, {1, 240}, {1, 480}, {1, 720}, {2, 0}, {2, 240}, {2, 480}, {2, 720}}},
        {"a whole-measure rest raised over a lower voice", 490, 1900,
         {{1000, {-6}, 6, 1}, {300, {2}, 3, 0}, {720, {3}, 3, 0}, {1100, {4}, 3, 0}, {1500, {3}, 3, 0}},
         {{1, 0}, {1, 240}, {1, 480}, {1, 720}, {2, 0}}},
        {"a whole-measure rest lowered under an upper voice", 490, 1900,
         {{1000, {2}, 6, 1}, {300, {-3}, 3, 1}, {720, {-2}, 3, 1}, {1100, {-1}, 3, 1}, {1500, {-2}, 3, 1}},
         {{1, 0}, {2, 0}, {2, 240}, {2, 480}, {2, 720}}},
        {"a whole note over quarters in 2/2", 491, 1900,
         {{300, {-3}, 1, 1}, {300, {2}, 3, 0}, {650, {3}, 3, 0}, {1050, {4}, 3, 0}, {1400, {3}, 3, 0}},
         {{1, 0}, {1, 240}, {1, 480}, {1, 720}, {2, 0}}},
        {"a half and a quarter over a quarter and eighths in 3/4", 1032, 1400,
         {{300, {-3}, 2, 1}, {1000, {-2}, 3, 1},
          {300, {3}, 3, 0}, {600, {2}, 3, 0, 30, 4}, {760, {1}, 3, 0, 30, 4}, {1000, {2}, 3, 0, 30, 4},
          {1150, {3}, 3, 0, 30, 4}},
         {{1, 0}, {1, 240}, {1, 360}, {1, 480}, {1, 600}, {2, 0}, {2, 480}}},
        {"a dotted quarter and eighths over a dotted half in 6/8", 1063, 1250,
         {{300, {-3}, 3, 1, 0, 0, 1, 0, 1}, {700, {-2}, 3, 1, 40, 3}, {850, {-1}, 3, 1, 40, 3},
          {1000, {-2}, 3, 1, 40, 3}, {300, {3}, 2, 0, 0, 0, 1, 0, 1}},
         {{1, 0}, {2, 0}, {2, 360}, {2, 480}, {2, 600}}},
        {"eighths under dotted quarters in 6/8", 1063, 1250,
         {{300, {-3}, 3, 1, 0, 0, 1, 0, 1}, {760, {-2}, 3, 1, 0, 0, 1, 0, 1},
          {300, {2}, 3, 0, 50, 3}, {450, {3}, 3, 0, 50, 3}, {600, {4}, 3, 0, 50, 3},
          {760, {3}, 3, 0, 51, 3}, {900, {2}, 3, 0, 51, 3}, {1050, {1}, 3, 0, 51, 3}},
         {{1, 0}, {1, 120}, {1, 240}, {1, 360}, {1, 480}, {1, 600}, {2, 0}, {2, 360}}},
        // A compound beat holds three eighths: a voice over-full by a misread value keeps its columns and takes
        // no triplets.
        {"quarter-eighth pairs in 6/8, the upper voice's last eighth read as a half", 1063, 1250,
         {{300, {-3}, 3, 1}, {500, {-3}, 3, 1, 0, 0, 1, 1}, {700, {-4}, 3, 1}, {1000, {-2}, 2, 1},
          {300, {-1}, 3, 0}, {500, {-1}, 3, 0, 0, 0, 1, 1}, {700, {-2}, 3, 0}, {1000, {0}, 3, 0, 0, 0, 1, 1}},
         {{1, 0}, {1, 240}, {1, 360}, {1, 600}, {2, 0}, {2, 240}, {2, 360}, {2, 600}}},
        {"eighths and a quarter in 6/8, the lower voice's last eighth read as a half", 1063, 1250,
         {{300, {-3}, 3, 1, 70, 3}, {450, {-2}, 3, 1, 70, 3}, {600, {-1}, 3, 1, 70, 3}, {760, {-2}, 3, 1},
          {1050, {0}, 3, 1, 0, 0, 1, 1},
          {300, {-1}, 3, 0, 71, 3}, {450, {0}, 3, 0, 71, 3}, {600, {1}, 3, 0, 71, 3}, {760, {0}, 3, 0},
          {1050, {2}, 2, 0}},
         {{1, 0}, {1, 120}, {1, 240}, {1, 360}, {1, 600}, {2, 0}, {2, 120}, {2, 240}, {2, 360}, {2, 600}}},
        {"five sixteenths on the second beat", 490, 1900,
         {{300, {0}, 3, 1}, {620, {1}, 3, 1, 60, 5, 2}, {700, {2}, 3, 1, 60, 5, 2}, {790, {3}, 3, 1, 60, 5, 2},
          {870, {2}, 3, 1, 60, 5, 2}, {950, {1}, 3, 1, 60, 5, 2}, {1150, {0}, 3, 1}, {1550, {1}, 3, 1}},
         {{1, 0}, {1, 240}, {1, 288}, {1, 336}, {1, 384}, {1, 432}, {1, 480}, {1, 720}}},
        {"six sixteenths on the third beat after eighths", 490, 1900,
         {{300, {0}, 3, 1, 61, 2}, {440, {1}, 3, 1, 61, 2}, {600, {2}, 3, 1},
          {950, {1}, 3, 1, 62, 6, 2}, {1020, {2}, 3, 1, 62, 6, 2}, {1090, {3}, 3, 1, 62, 6, 2},
          {1160, {2}, 3, 1, 62, 6, 2}, {1230, {1}, 3, 1, 62, 6, 2}, {1300, {0}, 3, 1, 62, 6, 2}, {1500, {1}, 3, 1}},
         {{1, 0}, {1, 120}, {1, 240}, {1, 480}, {1, 520}, {1, 560}, {1, 600}, {1, 640}, {1, 680}, {1, 720}}},
        {"seven sixteenths on the last beat", 490, 1900,
         {{300, {0}, 2, 1}, {900, {1}, 3, 1},
          {1250, {1}, 3, 1, 63, 7, 2}, {1310, {2}, 3, 1, 63, 7, 2}, {1370, {3}, 3, 1, 63, 7, 2},
          {1430, {2}, 3, 1, 63, 7, 2}, {1490, {1}, 3, 1, 63, 7, 2}, {1550, {0}, 3, 1, 63, 7, 2},
          {1610, {-1}, 3, 1, 63, 7, 2}},
         {{1, 0}, {1, 480}, {1, 720}, {1, 755}, {1, 789}, {1, 823}, {1, 858}, {1, 892}, {1, 926}}},
        {"five sixteenths in a lower voice under a half", 490, 1900,
         {{300, {-3}, 2, 1}, {1100, {-2}, 2, 1},
          {300, {2}, 3, 0, 66, 5, 2}, {370, {3}, 3, 0, 66, 5, 2}, {450, {4}, 3, 0, 66, 5, 2},
          {520, {3}, 3, 0, 66, 5, 2}, {600, {2}, 3, 0, 66, 5, 2}, {700, {3}, 3, 0}, {1100, {2}, 2, 0}},
         {{1, 0}, {1, 48}, {1, 96}, {1, 144}, {1, 192}, {1, 240}, {1, 480}, {2, 0}, {2, 480}}},
        {"six sixteenths in an upper voice over quarters in 2/4", 1022, 1150,
         {{300, {-3}, 3, 1, 67, 6, 2}, {360, {-2}, 3, 1, 67, 6, 2}, {420, {-1}, 3, 1, 67, 6, 2},
          {480, {-2}, 3, 1, 67, 6, 2}, {540, {-3}, 3, 1, 67, 6, 2}, {600, {-4}, 3, 1, 67, 6, 2},
          {750, {-3}, 3, 1}, {300, {3}, 3, 0}, {750, {2}, 3, 0}},
         {{1, 0}, {1, 240}, {2, 0}, {2, 40}, {2, 80}, {2, 120}, {2, 160}, {2, 200}, {2, 240}}},
        {"quarter-eighth triplets through a 3/4 measure", 1032, 1500,
         {{300, {0}, 3, 1}, {500, {1}, 3, 1, 0, 0, 1, 1}, {700, {2}, 3, 1}, {900, {1}, 3, 1, 0, 0, 1, 1},
          {1080, {0}, 3, 1}, {1280, {-1}, 3, 1, 0, 0, 1, 1}},
         {{1, 0}, {1, 160}, {1, 240}, {1, 400}, {1, 480}, {1, 640}}},
        {"upper quarter-eighth triplets over lower eighths in pairs", 1022, 1150,
         {{300, {-3}, 3, 1}, {567, {-2}, 3, 1, 0, 0, 1, 1}, {700, {-3}, 3, 1}, {967, {-1}, 3, 1, 0, 0, 1, 1},
          {300, {2}, 3, 0, 70, 2}, {500, {3}, 3, 0, 70, 2}, {700, {2}, 3, 0, 71, 2}, {900, {1}, 3, 0, 71, 2}},
         {{1, 0}, {1, 120}, {1, 240}, {1, 360}, {2, 0}, {2, 160}, {2, 240}, {2, 400}}},
        {"upper quarter-eighth triplets a second above lower quarters", 1022, 1150,
         {{318, {2}, 3, 1}, {567, {1}, 3, 1, 0, 0, 1, 1}, {718, {2}, 3, 1}, {967, {1}, 3, 1, 0, 0, 1, 1},
          {300, {3, 5}, 3, 0}, {700, {3, 5}, 3, 0}},
         {{1, 0}, {1, 240}, {2, 0}, {2, 160}, {2, 240}, {2, 400}}},
        {"upper eighth triplets over lower eighths in pairs", 1022, 1150,
         {{300, {-3}, 3, 1, 72, 3}, {433, {-2}, 3, 1, 72, 3}, {567, {-1}, 3, 1, 72, 3},
          {700, {-3}, 3, 1, 73, 3}, {833, {-2}, 3, 1, 73, 3}, {967, {-1}, 3, 1, 73, 3},
          {300, {2}, 3, 0, 74, 2}, {500, {3}, 3, 0, 74, 2}, {700, {2}, 3, 0, 75, 2}, {900, {1}, 3, 0, 75, 2}},
         {{1, 0}, {1, 120}, {1, 240}, {1, 360}, {2, 0}, {2, 80}, {2, 160}, {2, 240}, {2, 320}, {2, 400}}},
        {"an upper voice in eighth triplets, then a dotted quarter a second above the lower one", 1032, 1300,
         {{318, {-1}, 3, 1, 80, 3}, {400, {-3}, 3, 1, 80, 3}, {480, {-2}, 3, 1, 80, 3},
          {638, {-1}, 3, 1, 0, 0, 1, 0, 1}, {1050, {-3, 0}, 3, 1, 0, 0, 1, 1}, {300, {0}, 3, 0},
          {620, {0}, 3, 0, 0, 0, 1, 0, 1}},
         {{1, 0}, {1, 240}, {2, 0}, {2, 80}, {2, 160}, {2, 240}, {2, 600}}},
        {"a lower voice silent under eighth triplets, entering again with the upper quarter", 1022, 1150,
         {{300, {-3}, 3, 1, 81, 3}, {420, {-2}, 3, 1, 81, 3}, {540, {-1}, 3, 1, 81, 3}, {700, {-3}, 3, 1},
          {300, {2}, 3, 0, 0, 0, 1, 1}, {700, {3}, 3, 0}},
         {{1, 0}, {1, 240}, {2, 0}, {2, 80}, {2, 160}, {2, 240}}},
        {"upper quarter triplet over lower eighths, then halves", 490, 1900,
         {{300, {-3}, 3, 1}, {530, {-2}, 3, 1}, {760, {-1}, 3, 1}, {1100, {-3}, 2, 1},
          {300, {2}, 3, 0, 90, 4}, {480, {3}, 3, 0, 90, 4}, {660, {2}, 3, 0, 90, 4}, {840, {1}, 3, 0, 90, 4},
          {1100, {3}, 2, 0}},
         {{1, 0}, {1, 120}, {1, 240}, {1, 360}, {1, 480}, {2, 0}, {2, 160}, {2, 320}, {2, 480}}},
        {"quarter triplet over halves in 2/2", 491, 1900,
         {{300, {-3}, 3, 1}, {560, {-2}, 3, 1}, {820, {-1}, 3, 1}, {1100, {-3}, 2, 1},
          {300, {2}, 2, 0}, {1100, {3}, 2, 0}},
         {{1, 0}, {1, 480}, {2, 0}, {2, 160}, {2, 320}, {2, 480}}},
        {"six sixteenths on the second beat of 3/4 over a dotted half", 1032, 1500,
         {{300, {-3}, 3, 1}, {650, {-3}, 3, 1, 91, 6, 2}, {720, {-2}, 3, 1, 91, 6, 2}, {790, {-1}, 3, 1, 91, 6, 2},
          {860, {-2}, 3, 1, 91, 6, 2}, {930, {-3}, 3, 1, 91, 6, 2}, {1000, {-4}, 3, 1, 91, 6, 2}, {1150, {-3}, 3, 1},
          {300, {3}, 2, 0, 0, 0, 1, 0, 1}},
         {{1, 0}, {2, 0}, {2, 240}, {2, 280}, {2, 320}, {2, 360}, {2, 400}, {2, 440}, {2, 480}}},
        {"a raised whole rest over quarters in 3/4", 1032, 1400,
         {{800, {-6}, 6, 1}, {300, {2}, 3, 0}, {700, {3}, 3, 0}, {1100, {2}, 3, 0}},
         {{1, 0}, {1, 240}, {1, 480}, {2, 0}}},
        {"a lowered whole rest under eighths in 6/8", 1063, 1250,
         {{750, {4}, 6, 1}, {300, {-3}, 3, 1, 94, 3}, {450, {-2}, 3, 1, 94, 3}, {600, {-1}, 3, 1, 94, 3},
          {760, {-2}, 3, 1, 95, 3}, {900, {-3}, 3, 1, 95, 3}, {1050, {-4}, 3, 1, 95, 3}},
         {{1, 0}, {2, 0}, {2, 120}, {2, 240}, {2, 360}, {2, 480}, {2, 600}}},
        {"a raised whole rest over five sixteenths", 1022, 1150,
         {{700, {-6}, 6, 1}, {300, {2}, 3, 0, 93, 5, 2}, {370, {3}, 3, 0, 93, 5, 2}, {440, {4}, 3, 0, 93, 5, 2},
          {510, {3}, 3, 0, 93, 5, 2}, {580, {2}, 3, 0, 93, 5, 2}, {750, {3}, 3, 0}},
         {{1, 0}, {1, 48}, {1, 96}, {1, 144}, {1, 192}, {1, 240}, {2, 0}}},
        {"lower voice quarter-eighth triplets under upper quarters", 1022, 1150,
         {{300, {-3}, 3, 1}, {700, {-2}, 3, 1},
          {300, {2}, 3, 0}, {567, {3}, 3, 0, 0, 0, 1, 1}, {700, {2}, 3, 0}, {967, {1}, 3, 0, 0, 0, 1, 1}},
         {{1, 0}, {1, 160}, {1, 240}, {1, 400}, {2, 0}, {2, 240}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::vector<CKvMsg*> m = buildOneMeasure(c.time, [&](EnginePage& p) {
            std::vector<Note> inOrder = c.notes;  // the items of a measure come in x order
            std::stable_sort(inOrder.begin(), inOrder.end(), [](const Note& a, const Note& b) { return a.x < b.x; });
            for (const Note& n : inOrder)
                p.group(0, 0, n.x, n.positions, n.shape, n.stemUp, [&](MeasureItem& i) {
                    i.words[kGroupFlagCount] = n.flags;
                    i.words[kGroupDotCount] = n.dots;
                    if (n.set == 0) return;
                    i.words[kGroupBeamGroup] = n.set;
                    i.words[kGroupMemberCount] = n.members;
                    i.words[kGroupLeftBeams] = n.beams;
                    i.words[kGroupRightBeams] = n.beams;
                });
        }, c.bar);
        std::vector<std::pair<int, int>> got;
        for (const CKvMsg* e : m) got.emplace_back(e->m_nVoice, e->m_wStartTime);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.timed);
        TearDown();
    }
    CKvCtrlTool::m_wTuplet = 0x0203;
}

// Two voices whose stems point one way in a column (an inner voice of a piano staff): a chord of the voice
// that rests first stands beside a note of the other voice, a little to its right, both stems up or both
// down, in a narrow measure of a full line. The chord goes to the voice it fills; each voice is timed through
// the measure on its own.
TEST_F(Builder, AChordBesideANoteOfTheOtherVoiceWithStemsOneWay) {
    struct Note {
        std::int32_t x;  // from the measure's start
        std::vector<std::int32_t> positions;
        std::int32_t shape, stemUp;  // shape 3 filled, 2 half, 8 a quarter rest
    };
    struct Case {
        const char* name;
        std::vector<Note> notes;
        std::vector<std::pair<int, int>> timed;  // (voice, start in ticks; a quarter is 240), sorted
    };
    const std::vector<Case> cases = {
        {"stems up, the chord under the melody",
         {{20, {2}, 8, 1}, {24, {-5}, 3, 1}, {90, {-4}, 3, 1}, {102, {3, 5, 7}, 2, 1}, {160, {-1}, 3, 1}},
         {{1, 0}, {1, 240}, {2, 0}, {2, 240}, {2, 480}}},
        {"stems down, the chord over the bass",
         {{20, {-3}, 8, 1}, {24, {6}, 3, 0}, {90, {5}, 3, 0}, {102, {-2, 0, 2}, 2, 0}, {160, {4}, 3, 0}},
         {{1, 0}, {1, 240}, {1, 480}, {2, 0}, {2, 240}}},
    };
    constexpr std::int32_t kMeasures = 6, kMeasureWidth = 240;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({1});
        for (std::int32_t k = 0; k < kMeasures; ++k) {
            page.measure(0, 0);
            if (k == 0) page.time(0, 0, 0, 10, 1032);
            for (const Note& n : c.notes) page.group(0, 0, 40 + k * kMeasureWidth + n.x, n.positions, n.shape, n.stemUp);
            page.bar(0, 0, 40 + (k + 1) * kMeasureWidth);
            page.close(0, 0);
        }
        builder(page).ConvertRecognizedPage();
        // The measures inside the line (the first holds the time signature, the last is drawn wider).
        for (long k = 1; k + 1 < kMeasures; ++k) {
            SCOPED_TRACE(k);
            std::vector<std::pair<int, int>> got;
            for (const CKvMsg* e : timed(*meas(k))) got.emplace_back(e->m_nVoice, e->m_wStartTime);
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, c.timed);
        }
        TearDown();
    }
}

// Damaged or degenerate results: quantities the builder divides by are 0, counts beyond their slots.
TEST_F(Builder, DegenerateResultsKeepThePreviousValues) {
    struct Case {
        const char* name;
        std::function<void(EnginePage&)> damage;
        std::function<void(CLoadSem&)> check;
    };
    const Case cases[] = {
        {"recognised width 0: the scale stays",
         [](EnginePage& p) { p.ctx.output.pages[0].width = 0; },
         [](CLoadSem& sem) {
             EXPECT_EQ(sem.m_nScale, 100);
             EXPECT_EQ(sem.m_nStaffSize, 6);
         }},
        {"a time signature of 0 beats: the measure keeps its length",
         [](EnginePage& p) {
             for (MeasureItem& i : p.ctx.output.pages[0].systems[0].staves[0].measures[0].items)
                 if (i.type == kItemTimeSignature) i.words[kTimeBeats] = 0;
         },
         [](CLoadSem& sem) { EXPECT_GT(sem.m_pDoc->mainSystem()->GetStaff(0)->GetMeas(0)->m_nWholeCount, 0); }},
        {"all notes at the left-most x: no rescale",
         [](EnginePage& p) {
             for (MeasureItem& i : p.ctx.output.pages[0].systems[0].staves[0].measures[0].items)
                 if (i.type == kItemNoteGroup) i.words[kGroupX] = 40;
         },
         [](CLoadSem& sem) { EXPECT_EQ(sem.m_Output.pages[0].systems[0].staves[0].measures[0].scale, sem.m_nScale); }},
        {"nine heads: six are read",
         [](EnginePage& p) {
             for (MeasureItem& i : p.ctx.output.pages[0].systems[0].staves[0].measures[0].items)
                 if (i.type == kItemNoteGroup) i.words[kGroupHeadCount] = 9;
         },
         [](CLoadSem& sem) {
             for (const SEM_ITEM& i : sem.m_Output.pages[0].systems[0].staves[0].measures[0].items)
                 if (i.kind == kSemNote) {
                     EXPECT_EQ(i.note.headCount, 6);
                 }
         }},
        {"a key change on a system the page lacks",
         [](EnginePage& p) { AddKeyChange(p.ctx, 3, 5, 0, 0); },
         [](CLoadSem& sem) { EXPECT_EQ(sem.m_pDoc->mainSystem()->GetStaff(0)->GetMeas(1)->m_byKeyCount, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({1});
        page.measure(0, 0);
        page.time(0, 0, 0, 60, 490);
        page.group(0, 0, 300, {0});
        page.group(0, 0, 1980, {1});
        page.bar(0, 0, 2000);
        page.close(0, 0);
        page.measure(0, 0);
        page.group(0, 0, 2100, {0});
        page.bar(0, 0, 2200);
        page.close(0, 0);
        c.damage(page);
        CLoadSem& sem = builder(page);
        sem.ConvertRecognizedPage();
        ASSERT_EQ(doc_->GetPageNum(), 1);
        c.check(sem);
        TearDown();
    }
}

}  // namespace

// A time signature misread (a 3 taken for a 9, a 4 for a 2) makes every measure shorter than it: where none of
// at least four measures fills the signature and more than half of them take one shorter time, the measures
// take that time, and their notes follow one another from the start (the others may hold a figure whose tuplet
// is not printed). A signature a measure fills, too few measures, half of them only of one time, or measures of
// differing times (notes lost) leave the signature as read.
TEST_F(Builder, ATimeSignatureNoMeasureFillsTakesTheTimeOfItsMeasures) {
    struct Note {
        std::int32_t shape, dots;  // shape 3 a quarter, 2 a half
    };
    using Measure = std::vector<Note>;
    const Measure quarters = {{3, 0}, {3, 0}, {3, 0}};
    const Measure dottedHalf = {{2, 1}};
    const Measure halfQuarter = {{2, 0}, {3, 0}};
    struct Case {
        const char* name;
        std::int32_t time;  // code as read
        std::vector<Measure> measures;
        std::int32_t beats, unit;  // of every measure after the build
    };
    const Case cases[] = {
        {"three quarters a measure under 9/4", 1092, {quarters, quarters, quarters, quarters, quarters}, 3, 4},
        {"three-quarter measures of other values under 9/4",
         1092,
         {dottedHalf, halfQuarter, quarters, halfQuarter, dottedHalf},
         3,
         4},
        {"three quarters a measure under 3/2", 1031, {quarters, quarters, quarters, quarters}, 3, 4},
        {"a pickup, then three quarters a measure under 9/4",
         1092,
         {{{3, 0}}, quarters, quarters, quarters, quarters},
         3,
         4},
        {"four quarters a measure under 4/4",
         1042,
         {{{3, 0}, {3, 0}, {3, 0}, {3, 0}},
          {{3, 0}, {3, 0}, {3, 0}, {3, 0}},
          {{2, 0}, {2, 0}},
          {{3, 0}, {3, 0}, {2, 0}}},
         4,
         4},
        {"one measure fills the 4/4",
         1042,
         {quarters, quarters, quarters, quarters, {{3, 0}, {3, 0}, {3, 0}, {3, 0}}},
         4,
         4},
        {"three quarters in most measures under 9/4, two halves in the others",
         1092,
         {quarters, {{2, 0}, {2, 0}}, quarters, {{2, 0}, {2, 0}}, quarters},
         3,
         4},
        {"three measures only", 1092, {quarters, quarters, quarters}, 9, 4},
        {"half the measures of one time under 9/4", 1092, {quarters, quarters, {{2, 0}}, {{2, 0}}}, 9, 4},
        {"measures of differing times", 1042, {quarters, {{3, 0}, {3, 0}}, {{3, 0}}, quarters, {{2, 0}}}, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({1});
        std::int32_t left = 150;
        for (std::size_t m = 0; m < c.measures.size(); ++m) {
            page.measure(0, 0);
            if (m == 0) page.time(0, 0, 0, 110, c.time);
            std::int32_t x = left + 60;
            for (const Note& n : c.measures[m]) {
                page.group(0, 0, x, {0}, n.shape, 1, [&](MeasureItem& i) { i.words[kGroupDotCount] = n.dots; });
                x += 100;
            }
            left += 420;
            page.bar(0, 0, left);
            page.close(0, 0);
        }
        builder(page).ConvertRecognizedPage();
        const std::int32_t q = static_cast<std::int32_t>(doc_->mainSystem()->m_nTimeBase);
        for (long m = 0; m < static_cast<long>(c.measures.size()); ++m) {
            CKvMeas* built = meas(m);
            ASSERT_NE(built, nullptr);
            EXPECT_EQ(built->m_nBeats, c.beats) << "measure " << m;
            EXPECT_EQ(built->m_nBeatUnit, c.unit) << "measure " << m;
            std::int32_t worth = 0;  // the measure's notes, in quarters
            for (const Note& n : c.measures[static_cast<std::size_t>(m)])
                worth += (n.shape == 3 ? 2 : 4) * (n.dots > 0 ? 3 : 2) / 4;
            if (c.beats * 4 / c.unit != 3 || m == 0 || worth != 3) continue;
            // A measure of three quarters: its notes one after the other from the start.
            std::int32_t t = 0;
            for (CKvMsg* n : timed(*built)) {
                EXPECT_EQ(n->m_wStartTime, t) << "measure " << m;
                t += static_cast<std::int32_t>(n->GetPlayTime());
            }
            EXPECT_EQ(t, 3 * q) << "measure " << m;
        }
        TearDown();
    }
}

// The staves of a system read different time signatures at the start of a measure (a 3 of one taken for a 9):
// the one a measure under them fills is taken on every staff; where no measure fills one of them, each staff
// keeps its reading.
TEST_F(Builder, TimeSignaturesReadDifferentlyOnTheStavesTakeTheOneTheirMeasuresFill) {
    struct Case {
        const char* name;
        std::int32_t times[3];         // codes as read on each staff
        std::int32_t halves;           // half notes in each staff's measure
        std::int32_t beats[3], units[3];  // of each staff's measure after the build
    };
    const Case cases[] = {
        {"9/2 on two staves, 3/2 on one, three halves", {1091, 1031, 1091}, 3, {3, 3, 3}, {2, 2, 2}},
        {"2/2 on one staff, 3/2 on two, three halves", {1031, 1021, 1031}, 3, {3, 3, 3}, {2, 2, 2}},
        {"9/2 and 3/2, one half", {1091, 1031, 1091}, 1, {9, 3, 9}, {2, 2, 2}},
        {"4/4 and 2/2, two halves", {1042, 1021, 1042}, 2, {4, 2, 4}, {4, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({3});
        for (std::int32_t place = 0; place < 3; ++place) {
            page.measure(0, place);
            page.time(0, place, place, 60, c.times[place]);
            for (std::int32_t k = 0; k < c.halves; ++k) page.group(0, place, 300 + 500 * k, {0}, 2, 1);
            page.bar(0, place, 2000);
            page.close(0, place);
        }
        builder(page).ConvertRecognizedPage();
        expectFirstMeasureTimes(c.beats, c.units);
        TearDown();
    }
}

// The staves of a system read different time signatures and no measure fills any of them (a note lost, a
// value misread): the one that a measure comes within an eighth of its length of, alone that near, is taken
// on every staff. Values of one length, or none that near, leave each staff's reading.
TEST_F(Builder, TimeSignaturesNoMeasureFillsTakeTheOneAMeasureComesNear) {
    struct Note {
        std::int32_t shape, dots;  // shape 2 a half, 3 a quarter
    };
    struct Case {
        const char* name;
        std::int32_t times[3];     // codes as read on each staff
        std::vector<Note> notes;   // of each staff's measure
        std::int32_t beats[3], units[3];  // of each staff's measure after the build
    };
    const Case cases[] = {
        {"9/2 on two staves, 3/2 on one, two halves and a dotted quarter", {1091, 1031, 1091}, {{2, 0}, {2, 0}, {3, 1}},
         {3, 3, 3}, {2, 2, 2}},
        {"3/2 on two staves, 9/2 on one, two halves and a dotted quarter", {1031, 1091, 1031}, {{2, 0}, {2, 0}, {3, 1}},
         {3, 3, 3}, {2, 2, 2}},
        {"9/2 and 3/2, two halves", {1091, 1031, 1091}, {{2, 0}, {2, 0}}, {9, 3, 9}, {2, 2, 2}},
        {"4/4 and 2/2, a half and a dotted quarter", {1042, 1021, 1042}, {{2, 0}, {3, 1}}, {4, 2, 4}, {4, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({3});
        for (std::int32_t place = 0; place < 3; ++place) {
            page.measure(0, place);
            page.time(0, place, place, 60, c.times[place]);
            std::int32_t x = 300;
            for (const Note& n : c.notes) {
                page.group(0, place, x, {0}, n.shape, 1, [&](MeasureItem& i) { i.words[kGroupDotCount] = n.dots; });
                x += 500;
            }
            page.bar(0, place, 2000);
            page.close(0, place);
        }
        builder(page).ConvertRecognizedPage();
        expectFirstMeasureTimes(c.beats, c.units);
        TearDown();
    }
}

// A staff's signature that its measures correct (a 3 read as a 5) is the one the other staves show: the staves
// reading another (a 3 read as a 9 over whole rests) or none take it too. Where the measures leave the signature as
// read (too few of them), each staff keeps its reading.
TEST_F(Builder, ATimeSignatureItsMeasuresCorrectIsTakenByTheOtherStaves) {
    struct Case {
        const char* name;
        std::int32_t measures;            // of three quarters on the middle staff; whole rests on the others
        std::int32_t beats[3], units[3];  // of each staff's first measure after the build
    };
    const Case cases[] = {
        {"five measures", 5, {3, 3, 3}, {4, 4, 4}},
        {"three measures only", 3, {9, 5, 4}, {4, 4, 4}},
    };
    const std::int32_t read[3] = {1092, 1052, 0};  // 9/4 and 5/4 as read, none on the lowest staff
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({3});
        for (std::int32_t place = 0; place < 3; ++place)
            for (std::int32_t m = 0; m < c.measures; ++m) {
                page.measure(0, place);
                if (m == 0 && read[place] != 0) page.time(0, place, place, 60, read[place]);
                if (place == 1)
                    for (std::int32_t k = 0; k < 3; ++k) page.group(0, place, 900 * m + 300 + 180 * k, {0});
                else
                    page.rest(0, place, 900 * m + 450, -2, 6);  // a whole rest hanging from the second line
                page.bar(0, place, 900 * (m + 1));
                page.close(0, place);
            }
        builder(page).ConvertRecognizedPage();
        expectFirstMeasureTimes(c.beats, c.units);
        TearDown();
    }
}

// The staves of a system read different time signatures over measures that fill none of them (whole rests), and a
// staff whose signature was lost fills one: that one is taken on every staff, the lost one too. Where the staff
// without a signature fills none of them, each staff keeps its reading.
TEST_F(Builder, TimeSignaturesTakeTheOneAStaffWithoutASignatureFills) {
    struct Case {
        const char* name;
        std::int32_t times[3];            // codes as read on each staff, 0 for none
        std::int32_t quarters;            // quarter notes of the staff without a signature; the others rest
        std::int32_t beats[3], units[3];  // of each staff's measure after the build
    };
    const Case cases[] = {
        {"3/4 and 9/4 over rests, three quarters without", {1032, 0, 1092}, 3, {3, 3, 3}, {4, 4, 4}},
        {"9/4 and 3/4 over rests, three quarters without", {1092, 0, 1032}, 3, {3, 3, 3}, {4, 4, 4}},
        {"3/4 and 9/4 over rests, nine quarters without", {1032, 0, 1092}, 9, {9, 9, 9}, {4, 4, 4}},
        {"3/4 and 9/4 over rests, four quarters without", {1032, 0, 1092}, 4, {3, 4, 9}, {4, 4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({3});
        for (std::int32_t place = 0; place < 3; ++place) {
            page.measure(0, place);
            if (c.times[place] != 0) {
                page.time(0, place, place, 60, c.times[place]);
                page.rest(0, place, 900, -2, 6);  // a whole rest hanging from the second line
            } else {
                for (std::int32_t k = 0; k < c.quarters; ++k) page.group(0, place, 300 + 180 * k, {0});
            }
            page.bar(0, place, 2000);
            page.close(0, place);
        }
        builder(page).ConvertRecognizedPage();
        expectFirstMeasureTimes(c.beats, c.units);
        TearDown();
    }
}

// A page's opening time signature stands on every staff of its first system: a staff that shows none there
// takes the one the other staves show, where they all show the same; where they differ it is left alone.
TEST_F(Builder, AStaffOpeningThePageWithoutATimeSignatureTakesTheOtherStaves) {
    struct Case {
        const char* name;
        std::int32_t times[3];  // codes read at the start of each staff, 0 for none
        std::int32_t beats, unit;  // of the last staff's measures after the build
    };
    const Case cases[] = {
        {"3/4 on two staves, none on the third", {1032, 1032, 0}, 3, 4},
        {"3/4 on one staff, none on the others", {1032, 0, 0}, 3, 4},
        {"5/4 and 2/4, none on the third", {1052, 1022, 0}, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({3});
        for (std::int32_t place = 0; place < 3; ++place)
            for (std::int32_t m = 0; m < 2; ++m) {
                page.measure(0, place);
                if (m == 0 && c.times[place] != 0) page.time(0, place, place, 60, c.times[place]);
                for (std::int32_t k = 0; k < 3; ++k) page.group(0, place, 1100 * m + 300 + 250 * k, {0});
                page.bar(0, place, 1100 * (m + 1));
                page.close(0, place);
            }
        builder(page).ConvertRecognizedPage();
        const std::int32_t q = static_cast<std::int32_t>(doc_->mainSystem()->m_nTimeBase);
        for (long m = 0; m < 2; ++m) {
            EXPECT_EQ(meas(m, 2)->m_nBeats, c.beats) << "measure " << m;
            EXPECT_EQ(meas(m, 2)->m_nBeatUnit, c.unit) << "measure " << m;
            if (c.beats != 3) continue;
            // Three quarters one after the other from the measure's start.
            std::int32_t t = 0;
            for (CKvMsg* n : timed(*meas(m, 2))) {
                EXPECT_EQ(n->m_wStartTime, t) << "measure " << m;
                t += static_cast<std::int32_t>(n->GetPlayTime());
            }
            EXPECT_EQ(t, 3 * q) << "measure " << m;
        }
        TearDown();
    }
}

// A change of time stands on every staff of a system: a signature read on some staves only, at a measure
// that a staff without it fills in the time in force and no staff fills in the signature's (repeat dots read
// as digits), is dropped. Where a staff's measure fills the signature, or the staves without it do not fill the
// time in force, the signature stays.
TEST_F(Builder, ATimeSignatureTheOtherStavesDenyIsDropped) {
    struct Case {
        const char* name;
        std::int32_t times[3];       // codes read at the second measure of each staff, 0 for none
        std::int32_t quarters[3];    // quarter notes in each staff's second measure
        std::int32_t beats, unit;    // of the first staff's second measure after the build
    };
    const Case cases[] = {
        {"5/8 on one staff of three, three quarters on each", {1053, 0, 0}, {3, 3, 3}, 3, 4},
        {"3/8 on two staves of three, three quarters on each", {1033, 1033, 0}, {3, 3, 3}, 3, 4},
        {"2/4 on one staff, its measure filling it", {1022, 0, 0}, {2, 3, 3}, 2, 4},
        {"5/8 on one staff, the others short of three quarters", {1053, 0, 0}, {3, 2, 2}, 5, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({3});
        for (std::int32_t place = 0; place < 3; ++place) {
            page.measure(0, place);
            page.time(0, place, place, 60, 1032);
            for (std::int32_t k = 0; k < 3; ++k) page.group(0, place, 300 + 400 * k, {0});
            page.bar(0, place, 1200);
            page.close(0, place);
            page.measure(0, place);
            if (c.times[place] != 0) page.time(0, place, place, 1230, c.times[place]);
            for (std::int32_t k = 0; k < c.quarters[place]; ++k) page.group(0, place, 1400 + 300 * k, {0});
            page.bar(0, place, 2300);
            page.close(0, place);
        }
        builder(page).ConvertRecognizedPage();
        EXPECT_EQ(meas(1, 0)->m_nBeats, c.beats);
        EXPECT_EQ(meas(1, 0)->m_nBeatUnit, c.unit);
        TearDown();
    }
}

// A change of time stands on every staff of a system, and a blurred scan can lose one staff's sign: a
// signature (numbers or the common-time sign) shown alike on some staves at the start of a measure is taken by
// the staves without one, where a staff's measure there fills it and no staff without it fills the time in
// force. Signs that differ, a staff without one that fills the time in force, or no measure filling the
// signature leave the staves without one in the time in force.
TEST_F(Builder, AChangeOfTimeShownOnSomeStavesIsTakenByTheOthers) {
    struct Case {
        const char* name;
        std::int32_t times[3];     // codes read at the second measure of each staff, 0 for none
        std::int32_t quarters[3];  // quarter notes in each staff's second measure
        std::int32_t beats, unit;  // of the last staff's second measure after the build
    };
    const Case cases[] = {
        {"common time on two staves of three, four quarters on each", {490, 490, 0}, {4, 4, 4}, 4, 4},
        {"4/4 on one staff of three, four quarters on each", {1042, 0, 0}, {4, 4, 4}, 4, 4},
        {"2/4 on one staff of three, two quarters on each", {1022, 0, 0}, {2, 2, 2}, 2, 4},
        {"common time on one staff, three quarters on each", {490, 0, 0}, {3, 3, 3}, 3, 4},
        {"common time and 2/4, four quarters on each", {490, 1022, 0}, {4, 4, 4}, 3, 4},
        {"common time on one staff, two quarters on each", {490, 0, 0}, {2, 2, 2}, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({3});
        for (std::int32_t place = 0; place < 3; ++place) {
            page.measure(0, place);
            page.time(0, place, place, 60, 1032);
            for (std::int32_t k = 0; k < 3; ++k) page.group(0, place, 300 + 300 * k, {0});
            page.bar(0, place, 1200);
            page.close(0, place);
            page.measure(0, place);
            if (c.times[place] != 0) page.time(0, place, place, 1230, c.times[place]);
            for (std::int32_t k = 0; k < c.quarters[place]; ++k) page.group(0, place, 1400 + 250 * k, {0});
            page.bar(0, place, 2500);
            page.close(0, place);
        }
        builder(page).ConvertRecognizedPage();
        EXPECT_EQ(meas(1, 2)->m_nBeats, c.beats);
        EXPECT_EQ(meas(1, 2)->m_nBeatUnit, c.unit);
        TearDown();
    }
}

// A few measures in a passing time inside a page, the signature of the change back lost on every staff: from
// the measure on which at least four measures fill the time before (three quarters of those that show a time)
// and none fills the passing time, the page is in the time before again. A page without an opening signature
// takes the time before from the measures before the change.
TEST_F(Builder, AChangeBackWhoseSignsAreLostIsTakenFromTheMeasures) {
    struct Case {
        const char* name;
        std::int32_t opening;                // code at the first measure, 0 for none
        std::vector<std::int32_t> quarters;  // in each measure; 3/4 opens the third, the fifth without an opening
        std::int32_t beats;                  // of the last measure after the build
    };
    const Case cases[] = {
        {"4/4, two measures in 3/4, four in 4/4", 1042, {4, 4, 3, 3, 4, 4, 4, 4}, 4},
        {"no opening sign, four measures in 4/4 before", 0, {4, 4, 4, 4, 3, 3, 4, 4, 4, 4}, 4},
        {"4/4, two measures in 3/4, three in 4/4", 1042, {4, 4, 3, 3, 4, 4, 4}, 3},
        {"4/4, two measures in 3/4, a measure of three quarters after", 1042, {4, 4, 3, 3, 4, 4, 3, 4, 4}, 3},
        {"4/4, 3/4 going on", 1042, {4, 4, 3, 3, 3, 3, 3, 3}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({1});
        const std::size_t change = c.opening != 0 ? 2 : 4;
        std::int32_t x = 0;
        for (std::size_t m = 0; m < c.quarters.size(); ++m) {
            page.measure(0, 0);
            if (m == 0 && c.opening != 0) page.time(0, 0, 0, x + 30, c.opening);
            if (m == change) page.time(0, 0, 0, x + 30, 1032);
            for (std::int32_t k = 0; k < c.quarters[m]; ++k) page.group(0, 0, x + 150 + 200 * k, {0});
            x += 150 + 200 * c.quarters[m];
            page.bar(0, 0, x);
            page.close(0, 0);
        }
        builder(page).ConvertRecognizedPage();
        const long last = static_cast<long>(c.quarters.size()) - 1;
        EXPECT_EQ(meas(last, 0)->m_nBeats, c.beats);
        EXPECT_EQ(meas(last, 0)->m_nBeatUnit, 4);
        EXPECT_EQ(meas(static_cast<long>(change), 0)->m_nBeats, 3);
        TearDown();
    }
}

// A signature read inside a page (repeat dots or a bar line's strokes taken for digits) that none of the
// measures after it fills, while at least four of them fill the time in force, is no change: the page stays in
// that time. A change that a measure fills, or fewer measures in the time before, keep the signature.
TEST_F(Builder, AChangeOfTimeNoMeasureFillsIsDropped) {
    struct Case {
        const char* name;
        std::int32_t change;                 // code read at the third measure
        std::vector<std::int32_t> quarters;  // in each measure; 3/4 opens the first
        std::int32_t beats, unit;            // of the last measure after the build
    };
    const Case cases[] = {
        {"5/8 read, four measures of three quarters after", 1053, {3, 3, 3, 3, 3, 3}, 3, 4},
        {"5/8 read, three measures of three quarters after", 1053, {3, 3, 3, 3, 3}, 5, 8},
        {"2/4, its measures filling it", 1022, {3, 3, 2, 2, 2, 2}, 2, 4},
        {"4/4, one measure filling it among three quarters", 1042, {3, 3, 3, 4, 3, 3, 3}, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({1});
        std::int32_t x = 0;
        for (std::size_t m = 0; m < c.quarters.size(); ++m) {
            page.measure(0, 0);
            if (m == 0) page.time(0, 0, 0, x + 30, 1032);
            if (m == 2) page.time(0, 0, 0, x + 30, c.change);
            for (std::int32_t k = 0; k < c.quarters[m]; ++k) page.group(0, 0, x + 150 + 200 * k, {0});
            x += 150 + 200 * c.quarters[m];
            page.bar(0, 0, x);
            page.close(0, 0);
        }
        builder(page).ConvertRecognizedPage();
        const long last = static_cast<long>(c.quarters.size()) - 1;
        EXPECT_EQ(meas(last, 0)->m_nBeats, c.beats);
        EXPECT_EQ(meas(last, 0)->m_nBeatUnit, c.unit);
        TearDown();
    }
}

// A first page without a time signature is in the time most of its measures take where none takes more;
// otherwise in 4/4.
TEST_F(Builder, AFirstPageWithoutATimeSignatureTakesTheTimeOfItsMeasures) {
    struct Case {
        const char* name;
        std::vector<int> quarters;  // quarter notes in each measure
        std::int32_t beats;         // of every measure after the build (in quarters)
    };
    const Case cases[] = {
        {"three quarters a measure", {3, 3, 3, 3, 3}, 3},
        {"a pickup, then two quarters a measure", {1, 2, 2, 2, 2}, 2},
        {"four quarters a measure", {4, 4, 4, 4}, 4},
        {"one measure over the others' time", {3, 3, 3, 3, 4}, 4},
        {"measures of differing times", {3, 2, 1, 3, 2}, 4},
        {"three measures only", {3, 3, 3}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnginePage page({1});
        std::int32_t left = 150;
        for (const int n : c.quarters) {
            page.measure(0, 0);
            for (int k = 0; k < n; ++k) page.group(0, 0, left + 60 + 90 * k, {0});
            left += 420;
            page.bar(0, 0, left);
            page.close(0, 0);
        }
        builder(page).ConvertRecognizedPage();
        const std::int32_t q = static_cast<std::int32_t>(doc_->mainSystem()->m_nTimeBase);
        for (long m = 0; m < static_cast<long>(c.quarters.size()); ++m) {
            EXPECT_EQ(meas(m)->m_nBeats, c.beats) << "measure " << m;
            EXPECT_EQ(meas(m)->m_nBeatUnit, 4) << "measure " << m;
            if (c.beats == 4 || c.quarters[static_cast<std::size_t>(m)] != c.beats) continue;
            std::int32_t t = 0;
            for (CKvMsg* n : timed(*meas(m))) {
                EXPECT_EQ(n->m_wStartTime, t) << "measure " << m;
                t += q;
            }
        }
        TearDown();
    }
}

// A page that opens the score without a time signature (a recitative) may hold a bar longer than the time in
// force: where both staves fill one same longer time, the bar takes it, unprinted, and its notes are timed one
// after another; the bar after it returns to the time before, unprinted too. Staves that disagree, a staff
// alone, or a page that prints a time signature keep the bar in the time in force.
TEST_F(Builder, ALongBarInAnUnprintedTimeTakesTheTimeItsStavesFill) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> upper, lower;  // per measure, the values (4 a quarter, 8 a half) of each staff;
                                                     // no lower measures: a page of one staff
        bool signature;                              // 4/4 printed at the start
        std::vector<int> beats;                      // of each measure after the build, in quarters
        std::vector<bool> hidden;                    // whether its time is set hidden
    };
    const std::vector<int> four = {4, 4, 4, 4}, halves = {8, 8};
    const Case cases[] = {
        {"six quarters over three halves first",
         {{4, 4, 4, 4, 4, 4}, four, four, four},
         {{8, 8, 8}, halves, halves, halves},
         false,
         {6, 4, 4, 4},
         {true, true, false, false}},
        {"five quarters over two halves and a quarter third",
         {four, four, {4, 4, 4, 4, 4}, four, four},
         {halves, halves, {8, 8, 4}, halves, halves},
         false,
         {4, 4, 5, 4, 4},
         {false, false, true, true, false}},
        {"staves that disagree",
         {{4, 4, 4, 4, 4, 4}, four, four, four},
         {halves, halves, halves, halves},
         false,
         {4, 4, 4, 4},
         {false, false, false, false}},
        {"one staff alone",
         {{4, 4, 4, 4, 4, 4}, four, four, four},
         {},
         false,
         {4, 4, 4, 4},
         {false, false, false, false}},
        {"a printed time signature",
         {{4, 4, 4, 4, 4, 4}, four, four, four},
         {{8, 8, 8}, halves, halves, halves},
         true,
         {4, 4, 4, 4},
         {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const short staves = c.lower.empty() ? 1 : 2;
        EnginePage page({static_cast<int>(staves)});
        for (std::int32_t place = 0; place < staves; ++place) {
            std::int32_t left = 150;
            for (std::size_t m = 0; m < c.upper.size(); ++m) {
                page.measure(0, place);
                if (m == 0 && c.signature) page.time(0, place, place, 100, 490);
                const std::vector<int>& values = place == 0 ? c.upper[m] : c.lower[m];
                std::int32_t x = left + 60;
                for (const int v : values) {
                    page.group(0, place, x, {0}, v == 8 ? 2 : 3, 1);
                    x += 20 * v;
                }
                left += 560;
                page.bar(0, place, left);
                page.close(0, place);
            }
        }
        builder(page).ConvertRecognizedPage();
        const std::int32_t q = static_cast<std::int32_t>(doc_->mainSystem()->m_nTimeBase);
        for (long m = 0; m < static_cast<long>(c.upper.size()); ++m)
            for (short staff = 0; staff < staves; ++staff) {
                CKvMeas* bar = meas(m, staff);
                ASSERT_NE(bar, nullptr);
                EXPECT_EQ(bar->m_nBeats, c.beats[static_cast<std::size_t>(m)])
                    << "measure " << m << ", staff " << staff;
                EXPECT_EQ(bar->m_nBeatUnit, 4) << "measure " << m << ", staff " << staff;
                EXPECT_EQ((bar->m_byDisplayFlags & MeasDisplay::TimeSetHidden) != 0,
                          c.hidden[static_cast<std::size_t>(m)])
                    << "measure " << m << ", staff " << staff;
                const std::vector<int>& values = (staff == 0 ? c.upper : c.lower)[static_cast<std::size_t>(m)];
                int sum = 0;
                for (const int v : values) sum += v;
                if (sum != 4 * c.beats[static_cast<std::size_t>(m)]) continue;  // spread by x: not checked
                const std::vector<CKvMsg*> notes = timed(*bar);
                ASSERT_EQ(notes.size(), values.size()) << "measure " << m << ", staff " << staff;
                std::int32_t t = 0;
                for (std::size_t k = 0; k < notes.size(); ++k) {
                    EXPECT_EQ(notes[k]->m_wStartTime, t) << "measure " << m << ", staff " << staff << ", note " << k;
                    t += values[k] * q / 4;
                }
            }
        TearDown();
    }
}

// An eighth beamed to a following 16th whose dot was lost leaves its voice a 16th short: that eighth takes the
// dot and the voice is timed in order. Other shortfalls, a 16th before the eighth and unbeamed values stay as
// read.
TEST_F(Builder, AnEighthBeamedToA16thTakesTheDotItsVoiceLacks) {
    struct Value {
        std::int32_t x, left, right, flags;  // beams left and right of the stem (a beamed pair when either is set)
    };
    struct Case {
        const char* name;
        std::vector<Value> values;  // after quarters at x 300, 700 and 1100
        std::vector<int> dots;      // of every element
        std::vector<int> starts;    // ticks, a quarter is 240; empty: not checked
    };
    const Case cases[] = {
        {"an eighth beamed to a 16th", {{1500, 0, 1, 0}, {1800, 2, 0, 0}}, {0, 0, 0, 1, 0}, {0, 240, 480, 720, 900}},
        {"a 16th beamed to an eighth", {{1500, 0, 2, 0}, {1800, 1, 0, 0}}, {0, 0, 0, 0, 0}, {}},
        {"a flagged eighth and a flagged 16th", {{1500, 0, 0, 1}, {1800, 0, 0, 2}}, {0, 0, 0, 0, 0}, {}},
        {"an eighth beamed to a 16th after two quarters", {{1100, 0, 1, 0}, {1400, 2, 0, 0}}, {0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::vector<CKvMsg*> notes = buildOneMeasure(
            490,
            [&](EnginePage& p) {
                const bool twoQuarters = c.values.front().x == 1100;
                for (std::int32_t x : {300, 700, 1100})
                    if (!twoQuarters || x != 1100) p.group(0, 0, x, {0});
                for (const Value& v : c.values)
                    p.group(0, 0, v.x, {1}, 3, 1, [&](MeasureItem& i) {
                        i.words[kGroupFlagCount] = v.flags;
                        if (v.flags != 0) return;
                        i.words[kGroupBeamGroup] = 10;
                        i.words[kGroupMemberCount] = 2;
                        i.words[kGroupLeftBeams] = v.left;
                        i.words[kGroupRightBeams] = v.right;
                    });
            },
            2000);
        std::vector<int> dots, starts;
        for (const CKvMsg* n : notes) {
            dots.push_back(n->m_byDots);
            starts.push_back(n->m_wStartTime);
        }
        EXPECT_EQ(dots, c.dots);
        if (!c.starts.empty()) {
            EXPECT_EQ(starts, c.starts);
        }
        TearDown();
    }
}

// In compound time a quarter on a beat whose dot was lost leaves its voice an eighth short: the quarter that,
// dotted, starts on a beat and puts the most elements on beats takes the dot, and the voice is timed in order.
// Where two quarters do so alike, or in simple time, the values stay as read.
TEST_F(Builder, AQuarterOnABeatOfCompoundTimeTakesTheDotItsVoiceLacks) {
    struct Value {
        std::int32_t x, shape, flags;  // shape 3 filled; flags of an eighth
    };
    struct Case {
        const char* name;
        std::int32_t time;
        std::vector<Value> values;
        std::vector<int> dots;    // of every element
        std::vector<int> starts;  // ticks, a quarter is 240; empty: not checked
    };
    const Case cases[] = {
        {"9/8: quarter, quarter, eighth, quarter, eighth",
         1093,
         {{300, 3, 0}, {700, 3, 0}, {1000, 3, 1}, {1250, 3, 0}, {1600, 3, 1}},
         {1, 0, 0, 0, 0},
         {0, 360, 600, 720, 960}},
        {"6/8: quarter, eighth, quarter: either quarter dotted fills the beats",
         1063,
         {{300, 3, 0}, {800, 3, 1}, {1200, 3, 0}},
         {0, 0, 0},
         {}},
        {"3/4: quarter, quarter, eighth", 1032, {{300, 3, 0}, {800, 3, 0}, {1300, 3, 1}}, {0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::vector<CKvMsg*> notes = buildOneMeasure(
            c.time,
            [&](EnginePage& p) {
                for (const Value& v : c.values)
                    p.group(0, 0, v.x, {1}, v.shape, 1, [&](MeasureItem& i) { i.words[kGroupFlagCount] = v.flags; });
            },
            2000);
        std::vector<int> dots, starts;
        for (const CKvMsg* n : notes) {
            dots.push_back(n->m_byDots);
            starts.push_back(n->m_wStartTime);
        }
        EXPECT_EQ(dots, c.dots);
        if (!c.starts.empty()) {
            EXPECT_EQ(starts, c.starts);
        }
        TearDown();
    }
}
