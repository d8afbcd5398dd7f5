// Deleting one symbol through the hit context, removal from a measure and deletion at the caret.
#include <gtest/gtest.h>

#include <vector>

#include "engine/editing/chords.h"
#include "engine/editing/deletion.h"
#include "engine/editing/insert_links.h"
#include "engine/editing/measure_rules.h"
#include "engine/editing/tests/rules_fixture.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_page.h"
#include "engine/model/note_time.h"

namespace {

using testing_entry::membersOf;
using testing_entry::ScoreFixture;
using testing_rules::lay;
using testing_rules::n;
using testing_rules::r;

// Values for m_wType, where a longer note has the smaller number: the half notes of the last test
// are written as a plain 2.
constexpr std::uint16_t kQuarter = 3;
constexpr std::uint16_t kEighth = 4;

// A chord of the given heights at x in m.
CKvMsg* chordAt(ScoreFixture& f, CKvMeas& m, short x, const std::vector<short>& ys) {
    // With an empty list of heights nothing is added, and the chord is built purely from notes the
    // caller has already placed at x.
    for (short y : ys) f.add(m, x, y);
    m.MakeChord(1, x, x);
    // The chord is looked up among the measure's top-level symbols, so a chord that sits inside a
    // beam group is not found. If none formed at x the answer is null, which is why callers assert
    // on it.
    for (CKvMsg* s : membersOf(m))
        if (s->m_nKind == MsgKind::Chord && s->m_nX == x) return s;
    return nullptr;
}

// A beam group of m made of first (a note) and the others, in x order.
CKvMsg* groupOf(CKvMeas& m, CKvMsg* first, const std::vector<CKvMsg*>& others) {
    // CreateBeam already puts first into the new group: it is never passed to addMember here, yet
    // the tests count it among the members.
    CKvMsg* g = first->CreateBeam();
    for (CKvMsg* s : others) {
        // Each symbol gives up its place in the measure before it joins the group, otherwise it
        // would be listed in both. The index is looked up in m, so the symbol must still stand at
        // the top level there.
        quorbel::detachHandle(m, quorbel::handleIndexOf(m, *s));
        quorbel::addMember(*g, s, 1, 1);
    }
    // The first note leaves the measure's list too, and then the group goes in, so the measure
    // lists the group in place of its members.
    quorbel::detachHandle(m, quorbel::handleIndexOf(m, *first));
    quorbel::addToMeasure(m, g, 1);
    return g;
}

// Lists the kinds of the direct members in list order. It serves measures, groups and chords, and
// also notes, whose own members are ties and texts.
std::vector<std::uint8_t> kindsOf(CKvObject& container) {
    std::vector<std::uint8_t> out;
    for (CKvMsg* s : membersOf(container)) out.push_back(s->m_nKind);
    return out;
}

CKvMsg* textOn(CKvMsg& note) {
    // The parent is given to the constructor and the handle is added separately. Both links
    // matter, since a text that moves to another note must change its parent as well as its list.
    auto* text = new CKvMsg(&note);
    text->m_nKind = MsgKind::Text;
    note.AddMsg(text, 1, 1);
    return text;
}

// ---- CKvDoc::DeleteMsg ------------------------------------------------------------------------------------

TEST(DocDelete, ChordMemberLeavesAndTheLastOneTakesTheChordsPlace) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    // A note before the chord gives the chord an index other than 0, so a survivor wrongly put at
    // the front of the measure would be noticed.
    f.add(m, 10, -60);
    CKvMsg* chord = chordAt(f, m, 64, {0, -20, -40});
    ASSERT_NE(chord, nullptr);
    const auto members = membersOf(*chord);
    ASSERT_EQ(members.size(), 3u);
    // Taken before any deletion, because the chord is no longer in the measure when the position
    // is compared.
    const short at = quorbel::handleIndexOf(m, *chord);

    // DeleteMsg finds the container of the note through this context and clears it on the way out,
    // so it has to be set again before the second deletion.
    f.doc.m_pHitChord = chord;
    f.doc.DeleteMsg(members[1], 0);
    EXPECT_EQ(chord->GetMsgNum(), 2);
    EXPECT_EQ(f.doc.m_pHitChord, nullptr);

    f.doc.m_pHitChord = chord;
    // The chord goes from three notes to two with the first deletion and stays. This one leaves a
    // single note, so the chord dissolves and members[2] takes its index in the measure.
    f.doc.DeleteMsg(members[0], 0);
    EXPECT_EQ(m.GetMsg(at), members[2]) << "the remaining note stands where the chord stood";
    EXPECT_EQ(members[2]->m_pParent, &m);
    EXPECT_EQ(kindsOf(m), (std::vector<std::uint8_t>{MsgKind::Note, MsgKind::Note}));
    EXPECT_EQ(f.doc.m_pHitChord, nullptr);
    EXPECT_EQ(f.doc.m_bChanged, 1);
}

TEST(DocDelete, ChordInsideABeamGroupDissolvesIntoTheGroup) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    const auto notes = lay(f, m, 4, 4, {n(kEighth, 0), n(kEighth, -20)});
    // Placed at the x of the second eighth, so that MakeChord over the range from that x to itself
    // joins exactly these two notes.
    CKvMsg* extra = f.add(m, notes[1]->m_nX, -40, 0, MsgKind::Note, kEighth);
    m.MakeChord(1, notes[1]->m_nX, notes[1]->m_nX);
    CKvMsg* chord = m.GetChord(extra);
    ASSERT_NE(chord, nullptr);
    CKvMsg* group = groupOf(m, notes[0], {chord});
    // Both contexts are set because the containers are nested: the note lies in the chord and the
    // chord in the group. The group must be the one to receive the surviving note.
    f.doc.m_pHitBeam = group;
    f.doc.m_pHitChord = chord;
    f.doc.DeleteMsg(extra, 0);
    // The group held a note and a chord and now holds two notes. With two members it stays, and
    // the survivor's parent is the group, not the measure.
    EXPECT_EQ(kindsOf(*group), (std::vector<std::uint8_t>{MsgKind::Note, MsgKind::Note}));
    EXPECT_EQ(membersOf(*group)[1], notes[1]);
    EXPECT_EQ(notes[1]->m_pParent, group);
    EXPECT_EQ(f.doc.m_pHitBeam, nullptr);
}

// Decision pinned: every text on the chord's first member moves on; with an emptied chord they go too.
TEST(DocDelete, TextsOfTheFirstMemberMoveOnOrGoWithTheChord) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    CKvMsg* chord = chordAt(f, m, 64, {0, -20, -40});
    const auto members = membersOf(*chord);
    // Two texts, so that moving just the first one found would fail the test.
    CKvMsg* t1 = textOn(*members[0]);
    CKvMsg* t2 = textOn(*members[0]);
    f.doc.m_pHitChord = chord;
    f.doc.DeleteMsg(members[0], 0);
    EXPECT_EQ(membersOf(*chord).front(), members[1]);
    EXPECT_EQ(kindsOf(*members[1]), (std::vector<std::uint8_t>{MsgKind::Text, MsgKind::Text}));
    EXPECT_EQ(t1->m_pParent, members[1]);
    EXPECT_EQ(t2->m_pParent, members[1]);

    // A chord of one note that carries a text: the chord goes, its text with it (nothing is orphaned).
    CKvMsg* single = chordAt(f, f.meas(1), 30, {0, -20});
    ASSERT_NE(single, nullptr);
    // Removal through the measure leaves a chord with one note standing, whereas CKvDoc::DeleteMsg
    // would dissolve it. That is how this test gets a chord of one.
    f.meas(1).DeleteMsg(membersOf(*single)[1], 1);
    CKvMsg* lone = membersOf(*single).front();
    // The id is kept instead of the pointer: after the deletion the text can be looked up in the
    // map without touching an object that is gone.
    const std::uint32_t textId = textOn(*lone)->m_dwMsgID;
    f.doc.m_pHitChord = single;
    f.doc.DeleteMsg(lone, 0);
    EXPECT_TRUE(membersOf(f.meas(1)).empty());
    EXPECT_EQ(f.system().GetMsgFromMap(textId), nullptr);
}

TEST(DocDelete, BeamGroupIsTidiedAfterItsMemberLeft) {
    // One row per shape of group; victim is an index into items, counting rests.
    struct Case {
        const char* name;
        std::vector<testing_rules::Item> items;
        int victim;
        std::vector<std::uint8_t> measureKinds;  // top level of the measure afterwards
        int groupMembers;                        // -1: no group left
    };
    // A group needs notes to live on. Without its only note the two rests return to the measure, a
    // single remaining note also returns on its own, and two remaining eighths keep the group.
    const std::vector<Case> cases{
        {"lone note framed by rests", {r(kEighth), n(kEighth), r(kEighth)}, 1, {MsgKind::Rest, MsgKind::Rest}, -1},
        {"one of two", {n(kEighth), n(kEighth)}, 0, {MsgKind::Note}, -1},
        {"middle of three", {n(kEighth), n(kEighth), n(kEighth)}, 1, {MsgKind::Beam}, 2},
    };
    for (const Case& c : cases) {
        ScoreFixture f;
        CKvMeas& m = f.meas();
        const auto items = lay(f, m, 4, 4, c.items);
        // groupOf needs a note to start from, and the first row begins with a rest. The search has
        // no upper bound, so every row must contain a note.
        std::size_t firstNote = 0;
        while (items[firstNote]->m_nKind != MsgKind::Note) ++firstNote;
        std::vector<CKvMsg*> others;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (i != firstNote) others.push_back(items[i]);
        CKvMsg* group = groupOf(m, items[firstNote], others);
        f.doc.m_pHitBeam = group;
        f.doc.DeleteMsg(items[static_cast<std::size_t>(c.victim)], 1);
        EXPECT_EQ(kindsOf(m), c.measureKinds) << c.name;
        EXPECT_EQ(f.doc.m_pHitBeam, nullptr) << c.name;
        // Stays at -1 when no group is found at the top level, which matches the value the table
        // uses for a dissolved group.
        int left = -1;
        for (CKvMsg* s : membersOf(m))
            if (s->m_nKind == MsgKind::Beam) left = s->GetMsgNum();
        EXPECT_EQ(left, c.groupMembers) << c.name;
        // Symbols returned to the measure must also lose the InBeam flag, or they would still
        // count as beamed without a group around them.
        for (CKvMsg* s : membersOf(m))
            if (s->m_nKind != MsgKind::Beam) {
                EXPECT_FALSE(s->m_wFlags & MsgFlag::InBeam) << c.name;
            }
    }
}

TEST(DocDelete, TieLosesBothHandlesAndFlags) {
    ScoreFixture f;
    CKvMsg* a = f.addKeyed(f.meas(0), 200, 0, 71);
    // Both notes carry key 71, since a tie joins two notes of the same pitch.
    CKvMsg* b = f.addKeyed(f.meas(1), 10, 0, 71);
    ASSERT_EQ(f.doc.BindNoteByTie(a, b, 10, -4, 14, 1, 0, 0), 1);
    CKvMsg* tie = nullptr;
    // The tie is listed by both of its notes. It is fetched from the start note here, and deleting
    // it once has to clear the end note's list as well.
    for (CKvMsg* s : membersOf(*a))
        if (s->m_nKind == MsgKind::Tie) tie = s;
    ASSERT_NE(tie, nullptr);
    f.doc.DeleteMsg(tie, 0);
    EXPECT_FALSE(a->m_wFlags & MsgFlag::TieStart);
    EXPECT_FALSE(b->m_wFlags & MsgFlag::TieEnd);
    EXPECT_TRUE(kindsOf(*a).empty());
    EXPECT_TRUE(kindsOf(*b).empty());
}

TEST(DocDelete, AGroupOrChordTakesTheTiesOfItsMembersFromOutside) {
    for (const bool chord : {false, true}) {
        ScoreFixture f;
        CKvMsg* a = f.addKeyed(f.meas(0), 200, 0, 71);
        CKvMsg* b = f.addKeyed(f.meas(1), 10, 0, 71);
        // For the chord, c shares b's x of 10; for the beam group it stands apart at 60. Its key
        // differs from b's, because a chord refuses a second note of the same pitch.
        CKvMsg* c = f.addKeyed(f.meas(1), chord ? 10 : 60, -20, 74);
        ASSERT_EQ(f.doc.BindNoteByTie(a, b, 10, -4, 14, 1, 0, 0), 1);
        // Only b, inside the container, is deleted along with it. Its partner a stays in measure 0
        // and must not keep a tie or a TieStart flag pointing at a note that is gone.
        CKvMsg* container = chord ? chordAt(f, f.meas(1), 10, {}) : groupOf(f.meas(1), b, {c});
        ASSERT_NE(container, nullptr);
        f.doc.DeleteMsg(container, 0);
        EXPECT_FALSE(a->m_wFlags & MsgFlag::TieStart) << (chord ? "chord" : "beam group");
        EXPECT_TRUE(kindsOf(*a).empty()) << (chord ? "chord" : "beam group");
    }
}

TEST(DocDelete, PageSymbolsStaleContextsClefsAndPointers) {
    ScoreFixture f;
    // A page text goes at once.
    CKvPage& page = *f.doc.GetPage(0);
    auto* text = new CKvMsg();
    text->m_nKind = MsgKind::MultiLineText;
    page.AddMsg(text);
    const short onPage = page.GetMsgNum();
    f.doc.DeleteMsg(text, 0);
    EXPECT_EQ(page.GetMsgNum(), onPage - 1);

    // A hit context from another container removes nothing, but marks the score changed.
    CKvMeas& m = f.meas();
    CKvMsg* chord = chordAt(f, m, 100, {0, -20});
    CKvMsg* lone = f.add(m, 10, -30);
    // Reset first, so that the later check sees the flag raised by this call and not by an earlier
    // one.
    f.doc.m_bChanged = 0;
    f.doc.m_pHitChord = chord;
    f.doc.DeleteMsg(lone, 0);
    EXPECT_EQ(quorbel::handleIndexOf(m, *lone), 0);
    EXPECT_EQ(chord->GetMsgNum(), 2);
    EXPECT_EQ(f.doc.m_bChanged, 1);
    // Cleared by hand, so that the deletions below do not start from a chord their symbols are not
    // in.
    f.doc.m_pHitChord = nullptr;

    // A clef change is handed to the clef rule, which takes it out of the measure.
    CKvMsg* clef = f.add(m, 150, 0, 0, MsgKind::Clef);
    f.doc.DeleteMsg(clef, 0);
    EXPECT_LT(quorbel::handleIndexOf(m, *clef), 0);

    // The collected selection drops a deleted note.
    CKvMsg* line = f.add(m, 150, 0, 0, MsgKind::Line);
    f.doc.m_arrSelMsg = {lone, line};
    f.doc.DeleteMsg(lone, 0);
    EXPECT_EQ(f.doc.m_arrSelMsg, (std::vector<CKvMsg*>{line}));
    // What remains is the chord at x 100 with index 0 and the line at x 150 with index 1; the clef
    // and the lone note are gone.
    EXPECT_EQ(quorbel::handleIndexOf(m, *line), 1);
}

// ---- CKvMeas::DeleteMsg and its relatives ------------------------------------------------------------------

TEST(MeasDelete, RemovalFindsMembersOfGroupsAndChords) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    const auto notes = lay(f, m, 4, 4, {n(kEighth, 0), n(kEighth, -20)});
    CKvMsg* extra = f.add(m, notes[1]->m_nX, -40, 0, MsgKind::Note, kEighth);
    m.MakeChord(1, notes[1]->m_nX, notes[1]->m_nX);
    CKvMsg* chord = m.GetChord(extra);
    // The nesting is now a group of notes[0] and a chord, with notes[1] and extra in the chord.
    // The calls below empty it from the inside out.
    CKvMsg* group = groupOf(m, notes[0], {chord});
    CKvMsg* dynamic = f.add(m, 200, -80, 0, MsgKind::Dynamic);
    EXPECT_EQ(m.DeleteMsg(extra, 1), 1);
    // The chord is not dissolved at one member here; it leaves the group only once it is empty,
    // after the next call.
    EXPECT_EQ(chord->GetMsgNum(), 1);
    EXPECT_EQ(m.DeleteMsg(notes[1], 0), 1) << "the handle only";
    EXPECT_NE(f.system().GetMsgFromMap(notes[1]->m_dwMsgID), nullptr);
    EXPECT_EQ(kindsOf(*group), (std::vector<std::uint8_t>{MsgKind::Note})) << "the emptied chord left the group";
    EXPECT_EQ(m.DeleteMsg(dynamic, 0), 0) << "another kind goes, answered 0";
    EXPECT_EQ(m.DeleteMsg(notes[0], 1), 1);
    EXPECT_TRUE(membersOf(m).empty()) << "the emptied group left the measure";
    // An object on the stack that no container lists. The answer must be 0 with nothing freed,
    // even though the second argument is 1.
    CKvMsg stranger;
    EXPECT_EQ(m.DeleteMsg(&stranger, 1), 0);
    // The call with 0 removed just the handle, so the note still belongs to the test, which frees
    // it.
    delete notes[1];
}

TEST(MeasDelete, ByPositionByTimeAndStructure) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    // Five quarters in 4/4: four fill the measure and the fifth starts at its end, so it is the
    // one that goes.
    const auto quarters = lay(f, m, 4, 4, std::vector<testing_rules::Item>(5, n(kQuarter)));
    m.DeleteMsgByTime(1);
    EXPECT_EQ(membersOf(m).size(), 4u);
    EXPECT_EQ(quorbel::handleIndexOf(m, *quarters[4]), -1);
    // Voice 0: each voice against the measure length on its own.
    lay(f, m, 4, 4, std::vector<testing_rules::Item>(3, n(kQuarter, -60)), 2);
    // Four quarters in voice 1 and three in voice 2 make seven. Added together they would exceed
    // 4/4, but each voice fits by itself, so all seven stay.
    m.DeleteMsgByTime(0);
    EXPECT_EQ(membersOf(m).size(), 7u);

    CKvMeas& p = f.meas(1);
    f.add(p, 10, 0);
    f.add(p, 100, 0);
    CKvMsg* grace = f.add(p, 150, 0);
    grace->m_wFlags |= MsgFlag::Grace;
    f.add(p, 200, 0);
    // Cuts from the position onward, inclusive: the notes at 100 and 200 go and the one at 10
    // stays. The grace note at 150 is passed over although it lies in the range.
    p.DeleteMsg(static_cast<short>(100));
    EXPECT_EQ(membersOf(p).size(), 2u);
    EXPECT_EQ(membersOf(p)[1], grace);

    CKvMeas& q = f.meas(2);
    const auto eighths = lay(f, q, 4, 4, {n(kEighth), n(kEighth)});
    CKvMsg* group = groupOf(q, eighths[0], {eighths[1]});
    // A dynamic does not belong in a beam group. It is forced in here so that TestMsgStruct has
    // something to throw out while leaving the two notes.
    auto* stray = new CKvMsg(group);
    stray->m_nKind = MsgKind::Dynamic;
    group->AddMsg(stray, 1, 1);
    group->TestMsgStruct();
    EXPECT_EQ(kindsOf(*group), (std::vector<std::uint8_t>{MsgKind::Note, MsgKind::Note}));
}

TEST(CaretDelete, AtTheCaret) {
    struct Case {
        const char* name;
        short caret;
        int result;
        std::vector<std::uint8_t> after;
    };
    for (const Case& c : {Case{"middle of three beamed eighths", -1, 1, {MsgKind::Beam, MsgKind::Rest}},
                          Case{"nothing within half a line spacing", 50, 0, {MsgKind::Beam, MsgKind::Rest}}}) {
        ScoreFixture f;
        CKvMeas& m = f.meas();
        const auto items = lay(f, m, 4, 4, {n(kEighth), n(kEighth), n(kEighth), r(kEighth)});
        groupOf(m, items[0], {items[1], items[2]});
        f.doc.m_pCurMeas = &m;
        // A caret of -1 stands for the x of the second eighth, which is known only after lay has
        // placed the notes.
        f.doc.m_wCaretPos = c.caret < 0 ? items[1]->m_nX : c.caret;
        // Set to show that the hit context is cleared on both outcomes, including the one where
        // nothing is deleted.
        f.doc.m_pHitChord = items[0];
        EXPECT_EQ(f.doc.DeleteMsgOnCaret(1, 0, 0, 0), c.result) << c.name;
        // Read again through the document, so the checks hold even if the call put another measure
        // object in place of m.
        CKvMeas& now = *f.doc.m_pCurMeas;
        EXPECT_EQ(kindsOf(now), c.after) << c.name;
        if (c.result == 1) {
            EXPECT_EQ(membersOf(now)[0]->GetMsgNum(), 2) << c.name;
        }
        EXPECT_FALSE(quorbel::engineContext().deleting) << c.name;
        EXPECT_EQ(f.doc.m_pHitChord, nullptr) << c.name;
    }
}

// Compat pin: the reach is half the line spacing as a number against the caret in 1/256 of the measure.
TEST(MeasDelete, CaretReachIsHalfTheLineSpaceAsANumber) {
    ScoreFixture f;
    CKvMeas& m = f.meas();
    CKvMsg* note = f.add(m, 100, 0);
    f.doc.m_pCurMeas = &m;
    // The note is at 100, so a caret at 111 is 11 away and misses, while 110 is exactly 10 away
    // and still hits: the limit is inclusive.
    f.doc.m_wCaretPos = 111;  // line spacing 20: reach 10
    EXPECT_EQ(f.doc.DeleteMsgOnCaret(0, 0, 0, 0), 0);
    f.doc.m_wCaretPos = 110;
    EXPECT_EQ(f.doc.DeleteMsgOnCaret(0, 0, 0, 0), 1);
    EXPECT_EQ(quorbel::handleIndexOf(*f.doc.m_pCurMeas, *note), -1);
    // Short of memory: -1, and the deleting flag is down again.
    f.add(m, 100, 0);
    quorbel::engineContext().freeMemoryProbe = [] { return std::int64_t{0}; };
    EXPECT_EQ(f.doc.DeleteMsgOnCaret(0, 0, 0, 0), -1);
    EXPECT_FALSE(quorbel::engineContext().deleting);
    f.doc.m_pCurMeas = nullptr;
    // The probe still reports no free memory, so the answer 0 instead of -1 shows that a missing
    // current measure is noticed before memory is checked.
    EXPECT_EQ(f.doc.DeleteMsgOnCaret(0, 0, 0, 0), 0);
}

TEST(CaretDelete, BeforeTheCaretOneVoiceHereEveryVoiceEarlier) {
    ScoreFixture f(4, 1);
    // Each of the three measures gets notes at 20 in both voices, a voice 2 note at 200 and a
    // voice 2 rest at 30. The caret at 128 then splits every measure between early and late
    // symbols.
    for (short i = 0; i < 3; ++i) {
        f.add(f.meas(i), 20, 0)->m_nVoice = 1;
        f.add(f.meas(i), 20, -40)->m_nVoice = 2;
        f.add(f.meas(i), 200, -40)->m_nVoice = 2;
        f.add(f.meas(i), 30, -80, 0, MsgKind::Rest)->m_nVoice = 2;
    }
    f.doc.m_pCurMeas = &f.meas(1);
    f.doc.m_wCaretPos = 128;
    EXPECT_EQ(f.doc.DeleteBeforeMsgOnCaret(2, 0, 0, 0), 0);
    const auto voices = [](CKvMeas& m) {
        std::vector<int> out;
        // Packs kind and voice into one number: 11 is a note of voice 1, 12 a note of voice 2 and
        // 32 a rest of voice 2.
        for (CKvMsg* s : membersOf(m)) out.push_back(s->m_nKind * 10 + s->m_nVoice);
        return out;
    };
    EXPECT_EQ(voices(f.meas(0)), (std::vector<int>{32})) << "every voice, rests stay";
    // In the caret's own measure just the voice 2 note at 20 goes; the voice 1 note beside it, the
    // rest and the late note at 200 stay.
    EXPECT_EQ(voices(f.meas(1)), (std::vector<int>{11, 32, 12}));
    EXPECT_EQ(voices(f.meas(2)).size(), 4u);

    f.doc.m_pCurMeas = &f.meas(1);
    // With 0 as first argument the late voice 2 note of the caret's measure goes, and in the next
    // measure the notes of both voices. The rests survive again.
    EXPECT_EQ(f.doc.DeleteAfterMsgOnCaret(0, 0, 0, 0), 0);
    EXPECT_EQ(voices(f.meas(1)), (std::vector<int>{11, 32}));
    EXPECT_EQ(voices(f.meas(2)), (std::vector<int>{32}));
}

TEST(CaretDelete, NotesDeletedAfterTheCaretTakeTheirTiesAlong) {
    ScoreFixture f(3, 1);
    CKvMsg* a = f.addKeyed(f.meas(0), 200, 0, 64);
    CKvMsg* b = f.addKeyed(f.meas(1), 10, 0, 64);
    ASSERT_EQ(f.doc.BindNoteByTie(a, b, 10, -4, 14, 1, 0, 0), 1);
    f.doc.m_pCurMeas = &f.meas(0);
    // The caret stands after a at 200, so a is kept while b in the next measure is deleted.
    f.doc.m_wCaretPos = 250;
    f.doc.DeleteAfterMsgOnCaret(0, 0, 0, 0);
    EXPECT_TRUE(membersOf(f.meas(1)).empty());
    EXPECT_EQ(membersOf(f.meas(0)).front(), a);
    EXPECT_FALSE(a->m_wFlags & MsgFlag::TieStart);
    EXPECT_TRUE(kindsOf(*a).empty()) << "no tie to a deleted note is left";
}

// A chord deleted as a whole takes its members' ties along; a note of the same pitch that the chord refuses too.
TEST(DocDelete, ChordsTakeTheirMembersTiesAlong) {
    ScoreFixture f(3, 1);
    CKvMsg* chord = chordAt(f, f.meas(0), 200, {0, -20});
    ASSERT_NE(chord, nullptr);
    CKvMsg* b = f.addKeyed(f.meas(1), 10, 0, 64);
    CKvMsg* member = membersOf(*chord).front();
    // The member's key is worked out from its height and then copied to b, so that the two have
    // the same pitch for the tie.
    member->MakeMidiMsgFromY(1);
    b->SetMidiKey(member->GetMidiKey());
    ASSERT_EQ(f.doc.BindNoteByTie(member, b, 10, -4, 14, 1, 0, 0), 1);
    f.doc.DeleteMsg(chord, 0);
    EXPECT_TRUE(kindsOf(*b).empty()) << "no tie from a deleted chord is left";
    EXPECT_FALSE(b->m_wFlags & MsgFlag::TieEnd);

    // Two notes of one pitch made a chord: the refused one leaves with its tie.
    CKvMsg* c = f.addKeyed(f.meas(2), 10, 0, 64);
    CKvMsg* d = f.addKeyed(f.meas(2), 10, 0, 64);
    CKvMsg* e = f.addKeyed(f.meas(2), 100, 0, 64);
    ASSERT_EQ(f.doc.BindNoteByTie(d, e, 10, -4, 14, 1, 0, 0), 1);
    // The range 0 to 50 covers c and d at x 10 but not e at 100. Having the same pitch, only one
    // of the two can join, and it is d, the tied one, that is refused.
    f.meas(2).MakeChord(1, 0, 50);
    EXPECT_EQ(membersOf(f.meas(2)).back(), e);
    EXPECT_FALSE(e->m_wFlags & MsgFlag::TieEnd) << (c ? "the refused note's tie went with it" : "");
}

// ---- deletion with undo: tie toggling and tremolo removal --------------------------------------------------

TEST(DeletionUndo, ToggledTieAndRemovedTremoloComeBack) {
    ScoreFixture f;
    CKvMsg* a = f.addKeyed(f.meas(0), 200, 0, 71);
    CKvMsg* b = f.addKeyed(f.meas(1), 10, 0, 71);
    ASSERT_EQ(f.doc.BindNoteByTie(a, b, 10, -4, 14, 1, 0, 0), 1);
    // Fetches both notes from their measures on each call, since a and b may no longer be the
    // objects in the score after a backup or an undo.
    const auto tied = [&] {
        CKvMsg* from = membersOf(f.meas(0)).front();
        CKvMsg* to = membersOf(f.meas(1)).front();
        return (from->m_wFlags & MsgFlag::TieStart) && (to->m_wFlags & MsgFlag::TieEnd) &&
               kindsOf(*from) == std::vector<std::uint8_t>{MsgKind::Tie} &&
               kindsOf(*to) == std::vector<std::uint8_t>{MsgKind::Tie};
    };
    ASSERT_TRUE(tied());
    f.doc.m_bUndoOn = 1;
    f.doc.ResetBackup();
    // The undo switch and ResetBackup come before the backup, and the edit then works on the
    // measure this call returns. Notes are therefore taken from live, not through pointers
    // obtained earlier.
    CKvMeas* live = quorbel::measObjectBackup(f.meas(0), 1, 1);
    CKvMsg* from = membersOf(*live).front();
    // The same call that made the tie, but with 1 as its seventh argument, takes an existing tie
    // away again and still answers 1.
    EXPECT_EQ(f.doc.BindNoteByTie(from, membersOf(f.meas(1)).front(), 10, -4, 14, 1, 1, 0), 1) << "toggled off";
    EXPECT_FALSE(tied());
    EXPECT_TRUE(kindsOf(*membersOf(f.meas(1)).front()).empty());
    f.doc.ResetBackup();
    // The test itself backed up measure 0 alone, yet undo must also restore the tie handle and
    // flag of the end note in measure 1.
    f.doc.MultiUndoStart();
    EXPECT_TRUE(tied()) << "undo gives the cut link back to both notes";

    // A tremolo symbol deleted: the flags of both notes go with it; undo brings all back.
    CKvMeas& m = f.meas(2);
    CKvMsg* t1 = f.addKeyed(m, 10, 0, 60);
    f.addKeyed(m, 140, 0, 62);
    // Called on the first note only; the note at 140 becomes the other end. The result is one
    // tremolo symbol in the measure and two flagged notes, the pair (1, 2) that state checks.
    t1->BindByTremolo(1);
    ASSERT_TRUE(t1->IsTremoloNote());
    const auto state = [&] {
        int tremolos = 0, flagged = 0;
        for (CKvMsg* s : membersOf(f.meas(2))) {
            tremolos += s->m_nKind == MsgKind::Tremolo;
            flagged += (s->m_wFlags & (MsgFlag::TremoloStart | MsgFlag::TremoloEnd)) != 0;
        }
        return std::pair{tremolos, flagged};
    };
    ASSERT_EQ(state(), (std::pair{1, 2}));
    f.doc.ResetBackup();
    CKvMeas* liveM = quorbel::measObjectBackup(m, 1, 1);
    // Looked up after the backup and in the returned measure, so that DeleteMsg receives a symbol
    // of the live score.
    CKvMsg* tremolo = nullptr;
    for (CKvMsg* s : membersOf(*liveM))
        if (s->m_nKind == MsgKind::Tremolo) tremolo = s;
    ASSERT_NE(tremolo, nullptr);
    f.doc.DeleteMsg(tremolo, 0);
    EXPECT_EQ(state(), (std::pair{0, 0}));
    f.doc.ResetBackup();
    f.doc.MultiUndoStart();
    EXPECT_EQ(state(), (std::pair{1, 2}));
}

TEST(DeletionSeams, ClefGoesThroughTheClefChangeAndTheScopeClearsTheFlag) {
    ScoreFixture f;
    CKvMsg* clef = f.add(f.meas(), 100, 0, 0, MsgKind::Clef);
    EXPECT_EQ(quorbel::docUpdateDelClefType(f.doc, *clef), 1);
    EXPECT_TRUE(membersOf(f.meas()).empty());
    {
        // The flag is up for the lifetime of this object, so the inner block has to close before
        // the second check.
        quorbel::DeletingScope scope;
        EXPECT_TRUE(quorbel::engineContext().deleting);
    }
    EXPECT_FALSE(quorbel::engineContext().deleting);
}

}  // namespace

// ---- ties of notes that leave by other roads ----------------------------------------------------------------

// A note of measure 0 tied to a note of measure 1 leaves measure 0 as part of a chord, of a beam group, by an
// overflow cut or refused by a chord: the note of measure 1 keeps no tie, and undo gives it back.
TEST(DeletionUndo, TiesOfNotesLeavingWithGroupsCutsAndRefusedChordMembersGoWithThem) {
    enum class Road { Chord, BeamGroup, OverflowCut, RefusedByChord };
    for (const Road road : {Road::Chord, Road::BeamGroup, Road::OverflowCut, Road::RefusedByChord}) {
        SCOPED_TRACE(static_cast<int>(road));
        ScoreFixture f;
        CKvMsg* a = f.addKeyed(f.meas(0), 200, 0, 71);
        CKvMsg* b = f.addKeyed(f.meas(1), 10, 0, 71);
        ASSERT_EQ(f.doc.BindNoteByTie(a, b, 10, -4, 14, 1, 0, 0), 1);
        // Looks at the end note in measure 1 afresh each time; none of the roads deletes that note
        // itself.
        const auto endListsATie = [&] { return kindsOf(*membersOf(f.meas(1)).front()) == std::vector<std::uint8_t>{MsgKind::Tie}; };
        ASSERT_TRUE(endListsATie());
        f.doc.m_bUndoOn = 1;
        f.doc.ResetBackup();
        CKvMeas* live = quorbel::measObjectBackup(f.meas(0), 1, 1);
        CKvMsg* note = membersOf(*live).back();
        switch (road) {
        case Road::Chord:
            // A second note at the same x but another height gives the chord its partner. The
            // chord is then the last symbol of the measure, so back() picks it.
            f.add(*live, note->m_nX, -20);
            live->MakeChord(1, note->m_nX, note->m_nX);
            f.doc.DeleteMsg(membersOf(*live).back(), 0);
            break;
        case Road::BeamGroup: {
            // Placed at 100, before the tied note at 200, so it is the first note the group is
            // built from. The tied note is made an eighth as well, so that both can be beamed.
            CKvMsg* other = f.add(*live, 100, -20, 0, MsgKind::Note, kEighth);
            note->m_wType = kEighth;
            f.doc.DeleteMsg(groupOf(*live, other, {note}), 0);
            break;
        }
        case Road::OverflowCut:
            for (short x : {0, 40, 80, 120}) f.add(*live, x, -20, 0, MsgKind::Note, 2);  // four halves first
            // DeleteMsgByTime judges by start times, so they are recomputed once the halves are
            // in. The four halves before it push the tied note past the end of the measure.
            quorbel::updateStartTime(*live, 1, false);
            live->DeleteMsgByTime(1);
            break;
        case Road::RefusedByChord:
            // One unit to the left of the tied note, so the new note is taken first and the tied
            // one is refused. The range given to MakeChord spans both positions.
            f.add(*live, note->m_nX - 1, 0);  // the same height: the chord takes only one of them
            live->MakeChord(1, static_cast<short>(note->m_nX - 1), note->m_nX);
            break;
        }
        EXPECT_FALSE(endListsATie()) << "no tie whose start note left the score";
        f.doc.ResetBackup();
        f.doc.MultiUndoStart();
        EXPECT_TRUE(endListsATie()) << "undo gives the tie back";
    }
}
