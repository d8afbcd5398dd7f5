/*
 * Checks how notes are gathered into beam groups, both automatically from the time signature and
 * by explicit commands, and how groups are split, tidied and extended. Most tests lay a row of
 * items into a fresh measure, call a beaming method and compare the group sizes that groups()
 * reports. Beaming moves symbols from the measure into a group and dissolving moves them back, so
 * several tests also count symbols or add up durations to show that nothing was lost. Damaged time
 * values and refused notes are covered too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "engine/editing/tests/rules_fixture.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_system.h"

using namespace testing_rules;

namespace {

std::vector<Item> repeat(int count, Item item) { return std::vector<Item>(static_cast<std::size_t>(count), item); }

// The first list is taken by value, so it can be extended and returned without touching the
// caller's.
std::vector<Item> join(std::vector<Item> a, const std::vector<Item>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct BeamCase {
    const char* name;
    short beats, unit;
    std::vector<Item> items;
    // Member counts of the beam groups in order. Unbeamed symbols add no entry, so a measure
    // without groups expects an empty list, while a rest inside a group is counted.
    std::vector<int> expected;
};

TEST(AutoBeam, GroupsByTheBeatGroupsOfTheTimeSignature) {
    // Eighths in 4/4 are grouped by the half measure, sixteenths by the beat. In 5/4 ten eighths
    // give 4, 4 and a remainder of 2. A triplet and two plain eighths share the first half but are
    // not mixed, which gives 3, 2 and then 4.
    const std::vector<BeamCase> cases = {
        {"4/4 eighths", 4, 4, repeat(8, n(4)), {4, 4}},
        {"4/4 e e q e e e e", 4, 4, join({n(4), n(4), n(3)}, repeat(4, n(4))), {2, 4}},
        {"4/4 sixteenths", 4, 4, repeat(16, n(5)), {4, 4, 4, 4}},
        {"3/4 eighths", 3, 4, repeat(6, n(4)), {2, 2, 2}},
        {"6/8 eighths", 6, 8, repeat(6, n(4)), {3, 3}},
        {"2/2 eighths", 2, 2, repeat(8, n(4)), {4, 4}},
        {"5/4 eighths", 5, 4, repeat(10, n(4)), {4, 4, 2}},
        {"7/8 eighths", 7, 8, repeat(7, n(4)), {4, 3}},
        {"rest at a beat start stays out", 4, 4, join({r(4), n(4), n(4), n(4)}, repeat(4, n(4))), {3, 4}},
        {"rest between eighths is beamed", 4, 4, join({n(4), r(4), n(4), n(4)}, repeat(4, n(4))), {4, 4}},
        {"triplets beside eighths split", 4, 4, join({t3(4), t3(4), t3(4), n(4), n(4)}, repeat(4, n(4))), {3, 2, 4}},
        {"two triplets in one half", 4, 4, join(repeat(6, t3(4)), repeat(4, n(4))), {3, 3, 4}},
        {"a lone eighth makes no group", 4, 4, {n(4), n(3), n(3), n(3)}, {}},
    };
    for (const BeamCase& c : cases) {
        ScoreFixture f;
        CKvMeas& m = f.meas();
        lay(f, m, c.beats, c.unit, c.items);
        m.AutoBindByBeam(1, 0);
        EXPECT_EQ(groups(m), c.expected) << c.name;
        for (CKvMsg* s : membersOf(m))
            if (s->m_nKind == MsgKind::Beam) {
                // A group may hold rests but must not begin with one, and its two x values must
                // match its first and last members.
                EXPECT_NE(membersOf(*s).front()->m_nKind, MsgKind::Rest) << c.name;
                EXPECT_EQ(s->m_nX, membersOf(*s).front()->m_nX) << c.name;
                EXPECT_EQ(s->m_nX2, membersOf(*s).back()->m_nX) << c.name;
            }
    }
}

TEST(AutoBeam, BeatGroupSizesAndEnds) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    m.m_nBeats = 7;
    m.m_nBeatUnit = 8;
    m.CalcWholeCount();
    EXPECT_EQ(m.AutoBeamGetNotesNum(1, 0), 4);
    EXPECT_EQ(m.AutoBeamGetNotesNum(1, 480), 4);  // u 14, r 2: 4 while 14 x p < 12 x 840
    // The limit is strict: 14 x 720 and 12 x 840 are both 10080, so at 720 the size of 4 no longer
    // applies.
    EXPECT_EQ(m.AutoBeamGetNotesNum(1, 720), 2);
    EXPECT_EQ(m.AutoBeamGetNotesNum(0, 0), 4);
    // The result is the distance to the end of the beat group. Four eighths of 120 ticks end at
    // 480, and 480 - 100 is 380. A position before the measure counts up to its start, so -50
    // gives 50.
    EXPECT_EQ(m.AutoBeamGetDur(1, 100), 380);
    EXPECT_EQ(m.AutoBeamGetDur(1, -50), 50);
    m.m_nBeats = 6;
    EXPECT_EQ(m.AutoBeamGetNotesNum(0, 0), 6);
}

// A loaded file may give a tiny ticks-per-quarter value or damaged composite parts: the scans end.
TEST(AutoBeam, DamagedTimeValuesEnd) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    lay(f, m, 4, 4, repeat(8, n(4)));
    // With so few ticks per quarter, an eighth's share can round down to 0. The duration must
    // still be positive, since a scan that steps by 0 would not end.
    for (std::uint32_t tpq : {0u, 1u, 2u, 3u}) {
        f.system().m_nTimeBase = tpq;
        EXPECT_GT(m.AutoBeamGetDur(1, 100), 0);
        EXPECT_GT(m.AutoBeamGetDur(0, 959), 0);
        m.AutoBindByBeam(1, 0);
    }
    // The usual time base is put back so that only the composite parts are damaged in what
    // follows.
    f.system().m_nTimeBase = 240;
    // The parts lie three characters apart, and one digit with its terminator fits into its slot
    // without touching the next.
    std::strcpy(m.m_szBeatsText + 6, "2");
    std::strcpy(m.m_szBeatsText + 9, "2");
    std::strcpy(m.m_szUnitText + 6, "4");  // the second part has no denominator: skipped
    m.AutoBindByBeam(1, 0);
    EXPECT_EQ(groups(m), (std::vector<int>{4, 4}));
}

// Seven eighths written as 2+2+3 follow the parts, where a plain 7/8 gives 4 and 3.
TEST(AutoBeam, CompositeSignatureBeamsEachPart) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    lay(f, m, 7, 8, repeat(7, n(4)));
    std::strcpy(m.m_szBeatsText + 6, "2");
    std::strcpy(m.m_szBeatsText + 9, "2");
    std::strcpy(m.m_szBeatsText + 12, "3");
    for (int i : {6, 9, 12}) std::strcpy(m.m_szUnitText + i, "8");
    m.AutoBindByBeam(1, 0);
    EXPECT_EQ(groups(m), (std::vector<int>{2, 2, 3}));
}

TEST(AutoBeam, RandomVoicesKeepDurationsAndMakeCleanGroups) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(20261213);
    const std::uint16_t values[] = {3, 4, 4, 5, 5, 6};
    for (int round = 0; round < 200; ++round) {
        ScoreFixture f;
        CKvMeas& m = f.meas();
        std::vector<Item> items;
        // A 4/4 measure at 240 ticks per quarter holds 960.
        int left = 960;
        while (left > 0) {
            const std::uint16_t v = values[rng() % 6];
            const int d = quorbel::baseDuration(v, 240);
            // A value too long for the remaining space is drawn again. The loop ends because the
            // shortest value, 30 ticks, divides whatever is left.
            if (d > left) continue;
            // About one item in five is a rest; notes get heights from 0 to -80.
            items.push_back(rng() % 5 == 0 ? r(v) : n(v, static_cast<short>(-10 * static_cast<int>(rng() % 9))));
            left -= d;
        }
        const std::vector<CKvMsg*> laid = lay(f, m, 4, 4, items);
        // Start times are noted before beaming, since grouping must not shift any symbol in time.
        std::vector<std::pair<CKvMsg*, int>> before;
        for (CKvMsg* s : laid) before.emplace_back(s, s->m_wStartTime);
        m.AutoBindByBeam(1, round % 2);
        int total = 0;
        std::size_t count = 0;
        for (CKvMsg* s : membersOf(m)) {
            // A group's play time stands for its members, so the top level alone has to add up to
            // the full 960.
            total += s->GetPlayTime();
            if (s->m_nKind != MsgKind::Beam) {
                ++count;
                continue;
            }
            const auto members = membersOf(*s);
            ASSERT_GE(members.size(), 2u) << "round " << round;
            EXPECT_NE(members.front()->m_nKind, MsgKind::Rest) << "round " << round;
            EXPECT_NE(members.back()->m_nKind, MsgKind::Rest) << "round " << round;
            // Symbols outside groups and members inside them together must equal the number laid,
            // so none is lost or held twice.
            count += members.size();
        }
        EXPECT_EQ(total, 960) << "round " << round;
        EXPECT_EQ(count, laid.size()) << "round " << round;
        for (const auto& [s, start] : before) EXPECT_EQ(s->m_wStartTime, start) << "round " << round;
    }
}

TEST(BeamCommands, ExplicitRangeSplitsAndDissolves) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    const auto notes = lay(f, m, 4, 4, repeat(8, n(4)));
    // A single eighth in the range makes no group.
    EXPECT_EQ(m.BindGroupByBeam(1, notes[0]->m_nX, notes[0]->m_nX, 3), nullptr);
    EXPECT_TRUE(groups(m).empty());
    CKvMsg* g = m.BindGroupByBeam(1, notes[0]->m_nX, notes[5]->m_nX, 3);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(groups(m), (std::vector<int>{6}));
    // Breaking the middle re-beams the outside parts.
    EXPECT_EQ(m.DisAssembleBeam(static_cast<unsigned char>(1), notes[2]->m_nX, notes[3]->m_nX, 0), 1);
    EXPECT_EQ(groups(m), (std::vector<int>{2, 2}));
    // Voice 0 dissolves the groups that are left, and all eight notes return to the measure's top
    // level.
    m.DisAssembleBeam(static_cast<unsigned char>(0));
    EXPECT_TRUE(groups(m).empty());
    EXPECT_EQ(membersOf(m).size(), 8u);
}

TEST(BeamCommands, SplitLeftAndRightHandTheGroupOut) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    const auto notes = lay(f, m, 4, 4, repeat(4, n(4)));
    m.BindGroupByBeam(1, notes[0]->m_nX, notes[3]->m_nX, 3);
    ASSERT_EQ(groups(m), (std::vector<int>{4}));
    // The split falls after note 1: the first two notes go back to the measure, and the other two
    // come back in a new group that the measure does not hold. The caller owns it, hence the
    // delete at the end.
    CKvMsg* right = m.DisAssembleBeamRight(0, notes[1]->m_nX);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->m_nKind, MsgKind::Beam);
    EXPECT_EQ(right->GetMsgNum(), 2);
    EXPECT_EQ(membersOf(m).size(), 2u);  // the first two are back; the new group is the caller's
    EXPECT_TRUE(groups(m).empty());
    delete right;
}

TEST(BeamCommands, BeamOrderDropsOuterRestsAndLoneMembers) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    const auto items = lay(f, m, 4, 4, {n(4), r(4), n(4), r(4)});
    CKvMsg* g = items[0]->CreateBeam();
    ASSERT_NE(g, nullptr);
    for (int i = 1; i < 4; ++i) {
        // The symbol leaves the measure before the group takes it, so it does not sit in both. Its
        // index is looked up anew in each pass because the removals shift the rest.
        m.RemoveAt(quorbel::measSortedIndex(m, *items[static_cast<std::size_t>(i)]));
        quorbel::addMember(*g, items[static_cast<std::size_t>(i)], 1, 1);
    }
    // Only the first note is left at the top level by now, so index 0 is that note; the group then
    // takes its place.
    m.RemoveAt(0);
    quorbel::addToMeasure(m, g, 1);
    // The four members are note, rest, note, rest. The last rest goes back to the measure and the
    // inner one stays, which leaves 3.
    EXPECT_EQ(g->BeamOrder(), 3);
    EXPECT_EQ(membersOf(m).size(), 2u);  // the trailing rest left
    CKvMsg loose;
    // A symbol that is not a beam group reports -1.
    EXPECT_EQ(loose.BeamOrder(), -1);
    EXPECT_THROW(m.RemoveAt(9), quorbel::InvalidArgument);
    EXPECT_THROW(g->RemoveAt(-1), quorbel::InvalidArgument);
}

TEST(BeamCommands, AddToGroupMakesChordsAndRefusesDuplicates) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    const auto notes = lay(f, m, 4, 4, repeat(4, n(4)));
    CKvMsg* g = m.BindGroupByBeam(1, notes[0]->m_nX, notes[3]->m_nX, 3);
    ASSERT_NE(g, nullptr);
    auto* same = new CKvMsg(&m);
    same->m_nKind = MsgKind::Note;
    same->m_nVoice = 1;
    same->m_wType = 4;
    same->m_nX = notes[1]->m_nX;
    same->m_nY = notes[1]->m_nY;
    // The same x and height as an existing member is a duplicate. The refused note still belongs
    // to the test, which changes its height and offers the same object again.
    EXPECT_EQ(g->AddMsgToBeam(same), -2);
    same->m_nY = -60;
    EXPECT_GE(g->AddMsgToBeam(same), 0);
    // A second height at the same x turns member 1 into a chord instead of adding a fifth member.
    EXPECT_EQ(membersOf(*g)[1]->m_nKind, MsgKind::Chord);
    auto* grace = new CKvMsg(&m);
    grace->m_nKind = MsgKind::Note;
    grace->m_wFlags = MsgFlag::Grace;
    // A grace note is refused with -1 and stays with the test, which deletes it.
    EXPECT_EQ(g->AddMsgToBeam(grace), -1);
    delete grace;
}

// Beaming never loses a note: a member the group cannot take (a second note at one place, or any note of a
// measure that holds a multi-measure rest and so refuses new ones) stays in the measure, unbeamed.
TEST(BeamCommands, NotesTheGroupCannotTakeStayInTheMeasure) {
    struct Case {
        const char* name;
        bool multiRest;
        bool duplicate;
    };
    const Case cases[] = {{"measure with a multi-measure rest", true, false},
                          {"a second note at one place", false, true},
                          {"both", true, true}};
    for (const Case& c : cases) {
        ScoreFixture f;
        CKvMeas& m = f.meas();
        // The multi-measure rest goes in before the notes, so the measure already holds it when
        // beaming starts.
        if (c.multiRest) f.add(m, 0, 0, 0, MsgKind::MultiMeasRest, 0);
        std::vector<CKvMsg*> notes = lay(f, m, 4, 4, repeat(4, n(4)));
        if (c.duplicate) {
            // The twin is added outside lay(), so its stem and play time are set by hand here.
            CKvMsg* twin = f.add(m, notes[1]->m_nX, notes[1]->m_nY, 0, MsgKind::Note, 4);
            twin->m_nStem = 70;
            twin->CalcPlayTime();
            notes.push_back(twin);
        }
        for (int pass = 0; pass < 2; ++pass) {  // beamed, then beamed again over the existing group
            m.AutoBindByBeam(1, pass);
            // The search goes three levels deep, because a note may sit in the measure, in a
            // group, or in a chord inside a group.
            std::vector<CKvMsg*> inMeasure;  // the measure's symbols and those of its groups and chords
            for (CKvMsg* s : membersOf(m)) {
                inMeasure.push_back(s);
                for (CKvMsg* member : membersOf(*s)) {
                    inMeasure.push_back(member);
                    for (CKvMsg* inner : membersOf(*member)) inMeasure.push_back(inner);
                }
            }
            // The check compares pointers, so a copy of a note would not pass for the original.
            for (CKvMsg* note : notes)
                EXPECT_NE(std::find(inMeasure.begin(), inMeasure.end(), note), inMeasure.end()) << c.name << " pass " << pass;
        }
    }
}

}  // namespace
