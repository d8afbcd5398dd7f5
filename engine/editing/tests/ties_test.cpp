/*
 * Exercises ties, slurs, tremolos, chords, groups and line symbols on a small score built afresh
 * by ScoreFixture for each case. A test places notes in measures, calls a bind, repair or query
 * method, then reads the stored fields back. A tie or slur is a message of its own, owned by its
 * start note and listed by a handle in both notes, so checks look at the link, at both handle
 * lists and at the notes' flags. The side preference goes through the free function
 * SetTieSlurDirection, not through the document, so it has to be set before the shape is computed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/editing/drum_table.h"
#include "engine/editing/insert_links.h"
#include "engine/editing/tests/entry_fixture.h"

using testing_entry::membersOf;
using testing_entry::ScoreFixture;

namespace {

constexpr short kC4 = 20;     // treble staff, line spacing 20: C4 one step below the bottom line's D4
constexpr short kHigh = -60;  // above the middle line (-40)

struct Pair {
    CKvMsg* a;
    CKvMsg* b;
};

// Gives the first member of that kind, so a note holding two ties yields just one of them. It
// works from either end of a link, because both notes list it.
CKvMsg* linkOf(CKvMsg& note, std::uint8_t kind) {
    for (CKvMsg* m : membersOf(note))
        if (m->m_nKind == kind) return m;
    return nullptr;
}

// The flag belongs to the note's handle and not to the link, so one link gives different answers
// at its two notes: 1 at the start note and 0 at the end note. 0xFF means the note has no handle
// with the link's id, and it can't be mistaken for either.
std::uint8_t flagIn(CKvMsg& note, const CKvMsg& link) {
    for (const tagKvHANDLE& h : note.m_arrHandle)
        if (h.id == link.m_dwMsgID) return h.flag;
    return 0xFF;
}

TEST(Ties, PermissionOverBothRules) {
    {  // Consecutive measures, nothing between.
        ScoreFixture f;
        CKvMsg* a = f.addKeyed(f.meas(0), 200, kC4, 60);
        CKvMsg* b = f.addKeyed(f.meas(1), 10, kC4, 60);
        // Both argument orders must agree, since callers may pass the later note first.
        EXPECT_EQ(f.doc.IsEnableBindByTie(a, b, 0), 1);
        EXPECT_EQ(f.doc.IsEnableBindByTie(b, a, 0), 1);
    }
    {  // Another pitch between them in one measure.
        ScoreFixture f;
        CKvMsg* a = f.addKeyed(f.meas(0), 10, kC4, 60);
        // This note stands at x 100 between the pair at 10 and 200 with another key, which is
        // enough to refuse the tie even though the pair itself matches.
        f.addKeyed(f.meas(0), 100, 10, 62);
        CKvMsg* b = f.addKeyed(f.meas(0), 200, kC4, 60);
        EXPECT_EQ(f.doc.IsEnableBindByTie(a, b, 0), 0);
    }
    {  // Neighbours in one measure; keys 1 and 2 apart refuse without allowSemitone.
        ScoreFixture f;
        CKvMsg* a = f.addKeyed(f.meas(0), 10, kC4, 60);
        CKvMsg* b = f.addKeyed(f.meas(0), 100, kC4, 60);
        EXPECT_EQ(f.doc.IsEnableBindByTie(a, b, 0), 1);
        // One semitone apart is refused while allowSemitone is 0. The next step sets the argument
        // to 1 and the distance to 2, so the allowance must stop at one semitone.
        b->SetMidiKey(61);
        EXPECT_EQ(f.doc.IsEnableBindByTie(a, b, 0), 0);
        b->SetMidiKey(62);
        EXPECT_EQ(f.doc.IsEnableBindByTie(a, b, 1), 0);
    }
    {  // Equal x, and measures two apart.
        ScoreFixture f;
        CKvMsg* a = f.addKeyed(f.meas(0), 100, kC4, 60);
        CKvMsg* other = f.addKeyed(f.meas(0), 100, kC4, 60);
        // Two notes at the same x have no earlier and later one, so equal pitch does not help
        // them. Below, the pitch matches again, but measure 1 lies between the notes.
        EXPECT_EQ(f.doc.IsEnableBindByTie(a, other, 0), 0);
        CKvMsg* far = f.addKeyed(f.meas(2), 10, kC4, 60);
        EXPECT_EQ(f.doc.IsEnableBindByTie(a, far, 0), 0);
    }
}

// With allowSemitone set, the permission query is not read-only: it rewrites keys. The notes start
// as 60, 61, 61, with the last two already tied, and all must end as 60, so the first note's key
// travels through the whole chain and not just to the neighbour.
TEST(Ties, SemitoneTakesTheFirstKeyAlongTheChain) {
    ScoreFixture f;
    CKvMsg* a = f.addKeyed(f.meas(0), 10, kC4, 60);
    CKvMsg* b = f.addKeyed(f.meas(0), 100, kC4, 61);
    CKvMsg* c = f.addKeyed(f.meas(0), 200, kC4, 61);
    ASSERT_EQ(f.doc.BindNoteByTie(b, c, 4, 2, 3, 0, 0, 0), 1);
    // The flags are set by hand because no tie joins a and b yet; the one link in this score runs
    // from b to c.
    a->m_wFlags |= MsgFlag::TieStart;
    b->m_wFlags |= MsgFlag::TieEnd;
    EXPECT_EQ(f.doc.IsEnableBindByTie(a, b, 1), 1);
    EXPECT_EQ(b->GetMidiKey(), 60);
    EXPECT_EQ(c->GetMidiKey(), 60);
}

TEST(Ties, MakingAndShape) {
    {  // A slur between tieable notes becomes a tie with the flags.
        ScoreFixture f;
        CKvMsg* a = f.addKeyed(f.meas(0), 10, kC4, 60);
        CKvMsg* b = f.addKeyed(f.meas(0), 100, kC4, 60);
        // The later note is passed first. The link must still start at a, the note further left,
        // so the ends are ordered by position and not by argument.
        ASSERT_EQ(f.doc.BindNoteBySlur(b, a, 6, 2, 3, 0), 1);
        CKvMsg* link = linkOf(*a, MsgKind::Tie);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->m_dwLinkID, a->m_dwMsgID);
        // On a link, m_nStem holds the id of the end note and m_dwLinkID that of the start note.
        // On a note, the same m_nStem is the signed stem length. The cast undoes the signed
        // storage before comparing ids.
        EXPECT_EQ(static_cast<std::uint32_t>(link->m_nStem), b->m_dwMsgID);
        EXPECT_TRUE(a->m_wFlags & MsgFlag::TieStart);
        EXPECT_TRUE(b->m_wFlags & MsgFlag::TieEnd);
        // The start note is the parent, so the link lives with a, while b merely refers to it.
        EXPECT_EQ(link->m_pParent, a);
    }
    {  // Side 0 above the middle line: above; a preference of 2 overrides it.
        ScoreFixture f;
        CKvMsg* a = f.addKeyed(f.meas(0), 10, kHigh, 76);
        CKvMsg* b = f.addKeyed(f.meas(0), 100, kHigh, 76);
        // The three numbers after the notes are height, x offset and gap, here 6, 2 and 3.
        // SlurPosOrder takes the same values in the order x offset, gap, height. Swapping them
        // would still compile.
        ASSERT_EQ(f.doc.BindNoteByTie(a, b, 6, 2, 3, 1, 0, 0), 1);
        CKvMsg* tie = linkOf(*a, MsgKind::Tie);
        ASSERT_NE(tie, nullptr);
        // Negative is upwards: the gap 3 and the height 6 come back as -3 and -6 above the notes.
        // With the preference at 2 the same values turn positive.
        EXPECT_EQ(tie->m_nY, -3);
        EXPECT_EQ(static_cast<std::int16_t>(tie->m_wLayoutA), -6);
        SetTieSlurDirection(2);
        tie->SlurPosOrder(2, 3, 6, 1, 1, 1, 0, 0);
        EXPECT_EQ(tie->m_nY, 3);
        EXPECT_EQ(static_cast<std::int16_t>(tie->m_wLayoutB), 6);
        // On a link m_wFlags carries a signed adjustment word, not note flags, so 0xFFFF here
        // reads as -1.
        EXPECT_EQ(tie->m_wFlags, 0xFFFF);
    }
    {  // Without keepShape the offsets are set directly; across a bar line the handle flags are 1 and 0.
        ScoreFixture f;
        CKvMsg* a = f.addKeyed(f.meas(0), 200, kC4, 60);
        CKvMsg* b = f.addKeyed(f.meas(1), 10, kC4, 60);
        ASSERT_EQ(f.doc.BindNoteByTie(b, a, 6, 5, 3, 0, 0, 0), 1);
        CKvMsg* tie = linkOf(*a, MsgKind::Tie);
        ASSERT_NE(tie, nullptr);
        // The values 6, 5, 3 can be followed into the fields: x offset 5 in m_nX, gap 3 in both y
        // fields, height 6 in the layout word.
        EXPECT_EQ(tie->m_nX, 5);
        EXPECT_EQ(tie->m_nX2, 11);
        EXPECT_EQ(tie->m_nY, 3);
        EXPECT_EQ(tie->m_nY2, 3);
        EXPECT_EQ(tie->m_wLayoutA, 6);
        EXPECT_EQ(flagIn(*a, *tie), 1);
        EXPECT_EQ(flagIn(*b, *tie), 0);
        // Already tied: answered without a second tie.
        EXPECT_EQ(f.doc.BindNoteByTie(a, b, 6, 5, 3, 0, 0, 0), 1);
        // Counted at the end note, where a second bind would have left a second handle. The
        // repeated call passes the notes the other way round, so the existing tie must be found
        // from both directions.
        int ties = 0;
        for (CKvMsg* m : membersOf(*b)) ties += m->m_nKind == MsgKind::Tie;
        EXPECT_EQ(ties, 1);
    }
    {  // Different staves refuse; a line spacing of 0 leaves the shape alone.
        ScoreFixture f;
        CKvMsg* a = f.addKeyed(f.meas(0), 10, kC4, 60);
        CKvMsg* b = f.addKeyed(f.meas(0, 1), 100, kC4, 60);
        EXPECT_EQ(f.doc.BindNoteBySlur(a, b, 6, 2, 3, 0), 0);
        CKvMsg* c = f.addKeyed(f.meas(0), 100, kC4, 60);
        ASSERT_EQ(f.doc.BindNoteByTie(a, c, 6, 2, 3, 1, 0, 0), 1);
        CKvMsg* tie = linkOf(*a, MsgKind::Tie);
        f.doc.m_nLineSpace = 0;
        // 77 is a marker that no shape computation here would produce, so finding it again shows
        // that SlurPosOrder left before writing. Offsets are scaled by the line spacing, which
        // can't be done with 0.
        tie->m_nY = 77;
        tie->SlurPosOrder(2, 3, 6, 1, 1, 1, 0, 1);
        EXPECT_EQ(tie->m_nY, 77);
    }
}

// This rule is looser than the one in IsEnableBindByTie, which refuses keys one apart when
// allowSemitone is 0. Here 65 after 60 is 5 higher and passes, while 64 after 66 is 2 lower and is
// refused. A caller wanting the strict rule has to ask the query first.
TEST(Ties, BindRefusesOnlyLowerKeys) {
    // Same staff position, keys compared signed: b higher by any amount passes and takes a's key.
    ScoreFixture f;
    CKvMsg* a = f.addKeyed(f.meas(0), 10, kC4, 60);
    CKvMsg* b = f.addKeyed(f.meas(0), 100, kC4, 65);
    EXPECT_EQ(f.doc.BindNoteByTie(a, b, 6, 2, 3, 0, 0, 0), 1);
    EXPECT_EQ(b->GetMidiKey(), 60);
    CKvMsg* c = f.addKeyed(f.meas(1), 10, kC4, 66);
    CKvMsg* d = f.addKeyed(f.meas(1), 100, kC4, 64);
    EXPECT_EQ(f.doc.BindNoteByTie(c, d, 6, 2, 3, 0, 0, 0), 0);
}

// Heights are kept in sixteenths of a line spacing, so a distance in score units is multiplied by
// 16 and divided by the spacing of 20. The height comes from the mean distance between the two
// ends and the furthest point of all notes covered, on the side where the slur lies.
TEST(Ties, SlurHeightFromTheExtent) {
    ScoreFixture f;
    SetTieSlurDirection(1);
    CKvMsg* a = f.addKeyed(f.meas(0), 10, kC4, 60);
    CKvMsg* mid = f.addKeyed(f.meas(0), 100, -80, 81);
    // The end note differs in pitch from a, so the link stays a slur and is not turned into a tie.
    CKvMsg* b = f.addKeyed(f.meas(0), 200, 10, 62);
    for (CKvMsg* n : {a, mid, b}) n->m_nStem = 60;  // stems down, away from the slur
    ASSERT_EQ(f.doc.BindNoteBySlur(a, b, 4, 2, 3, 0), 1);
    CKvMsg* slur = linkOf(*a, MsgKind::Slur);
    ASSERT_NE(slur, nullptr);
    // The top is the middle note's head (-80): L = 100, R = 90, h = 95 * 16 / 20 = 76.
    EXPECT_EQ(static_cast<std::int16_t>(slur->m_wLayoutA), -8 - 76);
    EXPECT_EQ(slur->m_nY, -3);
    SetTieSlurDirection(2);
    // The lowest point is 20 + 60 = 80, plus 10 makes 90. From the stem ends at 80 and 70 that is
    // 10 and 20, with mean 15, and 15 * 16 / 20 = 12, the first part of the expected sum.
    slur->SlurPosOrder(2, 3, 4, 1, 1, 1, 0, 0);
    // Below: the bottom is a's stem end (80) plus half a line spacing: L = 0 + 10, R = 10 + 10.
    EXPECT_EQ(static_cast<std::int16_t>(slur->m_wLayoutA), 12 + 4);
    // On the stem side the slur starts beyond the stem end, so the stem length of 60, which is 48
    // sixteenths, goes into the y offset.
    EXPECT_EQ(slur->m_nY, 60 * 16 / 20 + 1);
}

// Automatic slurs are corrected for stems pointing towards them; which correction depends on the two
// notes' cross-staff flags and stem directions. Each case compares the shape with the notes' drawn stem
// words at 0 against Ld = 40 and Rd = 100 (line spacing 20: 32 and 80 sixteenths).
TEST(Ties, CrossStaffSlurCorrections) {
    // Names which ends are moved for a stem pointing at the slur: the right one, the left one, or
    // both.
    enum Fix { None, Right, LeftOnly, Both };
    struct Case {
        std::uint16_t leftCross, rightCross;
        bool leftUp, rightUp;
        int direction;
        Fix fix;
    };
    constexpr std::uint16_t kUp = MsgFlag::CrossUp, kDown = MsgFlag::CrossDown;
    // When both cross-staff flags are equal, differing stems move the right end, whichever stem is
    // up. When the flags differ, an upward left stem moves the left end and an upward right stem
    // moves the right end. The last two rows repeat earlier combinations with a fixed side, where
    // no correction is made.
    const Case cases[] = {
        {0, 0, true, true, 0, None},       {0, 0, false, false, 0, None},     {0, 0, true, false, 0, Right},
        {0, 0, false, true, 0, Right},     {kUp, kUp, true, false, 0, Right}, {kDown, kDown, true, true, 0, None},
        {0, kDown, false, false, 0, None}, {0, kDown, false, true, 0, Right}, {0, kDown, true, false, 0, LeftOnly},
        {0, kDown, true, true, 0, Both},   {kUp, 0, true, true, 0, Both},     {kUp, kDown, true, false, 0, LeftOnly},
        {0, kDown, true, true, 1, None},   {0, kDown, true, false, 2, None},
    };
    // Expected changes of y, y2, both heights and the adjustment word.
    struct Delta {
        int y, y2, height, adjust;
    };
    // The height change is half of y change minus y2 change: (0 - 80) / 2 = -40, (32 - 0) / 2 = 16
    // and (32 - 80) / 2 = -24. The sums written for y2 keep the left part, 32, apart from the
    // rest, so that both parts stay visible.
    auto expected = [](Fix fix) {
        switch (fix) {
            case Right:
                return Delta{0, 80, -40, 0};
            case LeftOnly:
                return Delta{32, 32 - 32, 16, 32};
            case Both:
                return Delta{32, 32 + 48, -24, 32};
            default:
                return Delta{0, 0, 0, 0};
        }
    };
    for (const Case& c : cases) {
        ScoreFixture f;
        SetTieSlurDirection(c.direction);
        CKvMsg* a = f.addKeyed(f.meas(0), 10, kC4, 60);
        CKvMsg* b = f.addKeyed(f.meas(0), 200, 0, 64);
        // A negative stem length points up, in line with y growing downwards.
        a->m_nStem = c.leftUp ? -60 : 60;
        b->m_nStem = c.rightUp ? -60 : 60;
        ASSERT_EQ(f.doc.BindNoteBySlur(a, b, 4, 2, 3, 0), 1);
        CKvMsg* slur = linkOf(*a, MsgKind::Slur);
        ASSERT_NE(slur, nullptr);
        // The cross flags are added after the bind, so the shape made by the bind does not know
        // them. That is why the shape is computed again before any value is taken as a base.
        a->m_wFlags |= c.leftCross;
        b->m_wFlags |= c.rightCross;
        // On a note m_wLayoutA is the drawn stem word, while on the slur it is a height. With both
        // stem words at 0 the next call gives the uncorrected shape, and subtracting it later
        // leaves just the correction.
        a->m_wLayoutA = b->m_wLayoutA = 0;
        slur->SlurPosOrder(2, 3, 4, 1, 1, 1, 0, 0);
        const int y0 = slur->m_nY, y20 = slur->m_nY2;
        const int h0 = static_cast<std::int16_t>(slur->m_wLayoutA), adjust0 = static_cast<std::int16_t>(slur->m_wFlags);
        // Both heights start equal, so the single base h0 can serve for both comparisons below.
        EXPECT_EQ(h0, static_cast<std::int16_t>(slur->m_wLayoutB));
        a->m_wLayoutA = 40;
        b->m_wLayoutA = 100;
        slur->SlurPosOrder(2, 3, 4, 1, 1, 1, 0, 0);
        const Delta want = expected(c.fix);
        const std::string at = "case cross " + std::to_string(c.leftCross) + "/" + std::to_string(c.rightCross) +
                               " stems " + (c.leftUp ? "up" : "down") + "/" + (c.rightUp ? "up" : "down") +
                               " direction " + std::to_string(c.direction);
        EXPECT_EQ(slur->m_nY - y0, want.y) << at;
        EXPECT_EQ(slur->m_nY2 - y20, want.y2) << at;
        EXPECT_EQ(static_cast<std::int16_t>(slur->m_wLayoutA) - h0, want.height) << at;
        EXPECT_EQ(static_cast<std::int16_t>(slur->m_wLayoutB) - h0, want.height) << at;
        EXPECT_EQ(static_cast<std::int16_t>(slur->m_wFlags) - adjust0, want.adjust) << at;
        // The correction must not change the kind: the notes have keys 60 and 64 and can't become
        // a tie.
        EXPECT_EQ(slur->m_nKind, MsgKind::Slur) << at;
    }
}

// On the staff of clef 10 a re-shaped tie or slur is only marked for relayout; elsewhere its three control
// rectangles follow the change.
TEST(Ties, ClefTenStaffOnlyMarksForRelayout) {
    // Type 6 stands for the staff that is only marked, and type 1 for the ordinary case. Both go
    // through the same steps, so a difference in the result comes from the staff type alone.
    for (const int type : {1, 6}) {
        ScoreFixture f;
        SetTieSlurDirection(1);
        CKvMsg* a = f.addKeyed(f.meas(0), 10, kC4, 60);
        CKvMsg* b = f.addKeyed(f.meas(0), 200, 0, 64);
        a->m_nStem = b->m_nStem = 60;
        ASSERT_EQ(f.doc.BindNoteBySlur(a, b, 4, 2, 3, 0), 1);
        CKvMsg* slur = linkOf(*a, MsgKind::Slur);
        ASSERT_NE(slur, nullptr);
        f.staff(0).m_byStaffType = static_cast<std::uint8_t>(type);
        // The control rectangles and the state are replaced after the bind, so what is seen
        // afterwards comes from the one SlurPosOrder call that follows. They must be set before
        // it, as the ordinary staff moves the rectangles in place.
        slur->m_arrCtrlPoint.clear();
        for (int i = 0; i < 3; ++i) slur->m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>(CRect(0, 0, 10, 10)));
        slur->m_byState = 0;
        const int y0 = slur->m_nY;
        slur->SlurPosOrder(2, 13, 4, 1, 1, 1, 0, 0);  // a larger gap lifts both ends by 10 sixteenths
        ASSERT_EQ(slur->m_nY, y0 - 10) << "the shape is computed on both staff types";
        const CRect first = *slur->m_arrCtrlPoint[0];
        if (type == 6) {
            EXPECT_EQ(slur->m_byState, 1);
            EXPECT_EQ(first, CRect(0, 0, 10, 10));
        } else {
            EXPECT_EQ(slur->m_byState, 0);
            // The shift is turned back from sixteenths into score units with integer division: -10
            // * 20 / 16 is -12, truncated towards 0.
            EXPECT_EQ(first.top, -10 * 20 / 16);
        }
    }
}

TEST(Ties, ChainAndReclassification) {
    ScoreFixture f;
    CKvMsg* a = f.addKeyed(f.meas(0), 10, kC4, 60);
    CKvMsg* b = f.addKeyed(f.meas(0), 100, kC4, 60);
    CKvMsg* c = f.addKeyed(f.meas(0), 200, kC4, 60);
    ASSERT_EQ(f.doc.BindNoteByTie(a, b, 6, 2, 3, 0, 0, 0), 1);
    ASSERT_EQ(f.doc.BindNoteByTie(b, c, 6, 2, 3, 0, 0, 0), 1);
    // Asked from the middle note, the walk has to go both ways to find all three notes. The order
    // of the result is left open, which is why membership is tested and not position.
    std::vector<CKvMsg*> chain = quorbel::tieChainOf(*b);
    EXPECT_EQ(chain.size(), 3u);
    for (CKvMsg* n : {a, b, c}) EXPECT_NE(std::find(chain.begin(), chain.end(), n), chain.end());
    // Argument 1 asks for the tie a note starts and 0 for the one it ends. The result is an index
    // into the note's members, with -1 for none, so 0 is a valid hit and must not be read as a
    // failure.
    EXPECT_EQ(b->GetTieIndex(1) >= 0, true);
    EXPECT_EQ(b->GetTieIndex(0) >= 0, true);
    EXPECT_EQ(a->GetTieIndex(0), -1);

    // The end note moves to another pitch: a slur with both flags cleared; back again: a tie.
    c->m_nY = 10;
    // Position and key are changed together, because a tie needs both to match.
    c->SetMidiKey(62);
    f.meas(0).SwitchTieSlur();
    // Looked up from the end note. The same link object changes its kind here, so its id and its
    // handles stay as they are and the pointer remains usable for the way back.
    CKvMsg* link = linkOf(*c, MsgKind::Slur);
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(b->m_wFlags & MsgFlag::TieStart);
    EXPECT_FALSE(c->m_wFlags & MsgFlag::TieEnd);
    EXPECT_EQ(b->GetSlurIndex(link->m_dwMsgID, 1) >= 0, true);
    EXPECT_EQ(link->GetAnotherTieMsg(1), link);
    c->m_nY = kC4;
    c->SetMidiKey(60);
    // Called on the end note alone, yet the flag at the start note must come back as well.
    c->TieMsgOrder(0, nullptr);
    EXPECT_EQ(link->m_nKind, MsgKind::Tie);
    EXPECT_TRUE(b->m_wFlags & MsgFlag::TieStart);
    EXPECT_TRUE(c->m_wFlags & MsgFlag::TieEnd);
}

// A new tie onto a note that already ends one from another measure replaces it at both of its notes.
TEST(Ties, ANewTieReplacesTheOldOneAtBothEnds) {
    ScoreFixture f;
    CKvMsg* a = f.addKeyed(f.meas(0), 100, kC4, 60);
    CKvMsg* c = f.addKeyed(f.meas(1), 100, kC4, 60);
    ASSERT_EQ(f.doc.BindNoteByTie(a, c, 6, 2, 3, 0, 0, 0), 1);
    // Confirms that the old tie exists at a. Without this, the later -1 would also be met by a
    // bind that had never recorded the start.
    ASSERT_GE(a->GetTieIndex(1), 0);
    CKvMsg* b = f.addKeyed(f.meas(1), 10, kC4, 60);
    ASSERT_EQ(f.doc.BindNoteByTie(b, c, 6, 2, 3, 0, 0, 0), 1);
    EXPECT_EQ(a->GetTieIndex(1), -1) << "the old tie stays owned by its start note";
    const short in = c->GetTieIndex(0);
    ASSERT_GE(in, 0);
    EXPECT_EQ(c->GetMsg(in)->m_dwLinkID, b->m_dwMsgID);
    int ties = 0;
    // Ids are resolved through the system's map, so a handle left behind for a removed tie is not
    // counted as a tie. The index check above covers the surviving one.
    for (const tagKvHANDLE& h : c->m_arrHandle)
        if (CKvMsg* m = f.doc.mainSystem()->GetMsgFromMap(h.id); m && m->m_nKind == MsgKind::Tie) ++ties;
    EXPECT_EQ(ties, 1);
}

TEST(Tremolos, BindPlaceAndRepair) {
    {  // Quarters make a tremolo; eighths do not.
        ScoreFixture f;
        CKvMsg* a = f.add(f.meas(0), 10, kC4, 0, MsgKind::Note, 3);
        CKvMsg* b = f.add(f.meas(0), 100, 0, 0, MsgKind::Note, 3);
        // The stem ends lie at 20 - 60 = -40 and 0 - 60 = -60. The right end is the higher one,
        // which selects the case traced below.
        a->m_nStem = b->m_nStem = -60;
        a->BindByTremolo(1);
        CKvMsg* t = a->GetTremolo();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t, b->GetTremolo());
        EXPECT_EQ(t->m_nX, 10);
        EXPECT_EQ(t->m_nX2, 100);
        EXPECT_TRUE(a->m_wFlags & MsgFlag::TremoloStart);
        EXPECT_TRUE(b->m_wFlags & MsgFlag::TremoloEnd);
        // Stems up, y1 > y2: from e2 + d to e2 with d = min(20, sp).
        EXPECT_EQ(t->m_nY, -60 + 20);
        EXPECT_EQ(t->m_nY2, -60);
        CKvMsg* c = f.add(f.meas(1), 10, kC4, 0, MsgKind::Note, 4);
        f.add(f.meas(1), 100, kC4, 0, MsgKind::Note, 4);
        c->BindByTremolo(1);
        EXPECT_EQ(c->GetTremolo(), nullptr);
        EXPECT_FALSE(c->IsTremoloNote());
    }
    {  // Half notes: the bar between the heads.
        ScoreFixture f;
        CKvMsg* a = f.add(f.meas(0), 10, kC4, 0, MsgKind::Note, 2);
        CKvMsg* b = f.add(f.meas(0), 100, 0, 0, MsgKind::Note, 2);
        a->m_nStem = b->m_nStem = 60;
        a->BindByTremolo(1);
        CKvMsg* t = a->GetTremolo();
        ASSERT_NE(t, nullptr);
        // The stems of 60 play no part here: the values are the head positions 20 and 0, where
        // stem ends would have given 80 and 60.
        EXPECT_EQ(t->m_nY, kC4);
        EXPECT_EQ(t->m_nY2, kC4 - 20);
    }
    {  // Different stem directions take the left note's; the second note losing its flag ends the tremolo.
        ScoreFixture f;
        CKvMsg* a = f.add(f.meas(0), 10, kC4, 0, MsgKind::Note, 3);
        CKvMsg* b = f.add(f.meas(0), 100, kC4, 0, MsgKind::Note, 3);
        a->m_nStem = 60;
        b->m_nStem = -60;
        a->BindByTremolo(1);
        EXPECT_GT(b->m_nStem, 0);
        // Clearing the word by hand leaves a still marked as the start of a pair that no longer
        // exists. UpdateTremolo must then unmark a and also take the symbol out of the measure's
        // members.
        b->m_wFlags = 0;
        f.meas(0).UpdateTremolo();
        EXPECT_FALSE(a->IsTremoloNote());
        int symbols = 0;
        for (CKvMsg* m : membersOf(f.meas(0))) symbols += m->m_nKind == MsgKind::Tremolo;
        EXPECT_EQ(symbols, 0);
    }
}

TEST(Relations, ChordsAndGroups) {
    {  // A chord of rests becomes a rest with its first member's value.
        ScoreFixture f;
        CKvMsg* r1 = f.add(f.meas(0), 50, -40, 0, MsgKind::Rest, 4);
        CKvMsg* chord = new CKvMsg(&f.meas(0));
        chord->m_nKind = MsgKind::Chord;
        chord->m_nX = 50;
        f.meas(0).AddMsg(chord, 1, 1);
        // The index is read after the chord was added, since that insertion may have moved the
        // rest. The rest is then given to the chord, and just the measure's handle is erased,
        // which moves the object without destroying it.
        const short i = f.meas(0).GetMsgIndex(r1);
        chord->AddMsg(r1, 1, 0);
        f.meas(0).m_arrHandle.erase(f.meas(0).m_arrHandle.begin() + i);
        f.meas(0).UpdateChord();
        EXPECT_EQ(chord->m_nKind, MsgKind::Rest);
        EXPECT_EQ(chord->m_wType, 4);
        EXPECT_EQ(chord->m_nY, -40);  // re-laid from 0 to the rest's place on the middle line
    }
    {  // A group's leading rests leave it; a rest after a note stays.
        ScoreFixture f;
        CKvMeas& m = f.meas(0);
        CKvMsg* group = new CKvMsg(&m);
        group->m_nKind = MsgKind::Beam;
        m.AddMsg(group, 1, 1);
        std::vector<CKvMsg*> members;
        // Two rests lead, then comes a note, then a rest. The first two must return to the
        // measure, and the last one stays inside because a note precedes it.
        for (auto [x, kind] :
             {std::pair{10, MsgKind::Rest}, {40, MsgKind::Rest}, {70, MsgKind::Note}, {100, MsgKind::Rest}}) {
            auto* s = new CKvMsg(group);
            s->m_nKind = kind;
            s->m_nX = static_cast<short>(x);
            s->m_nVoice = 1;
            group->AddMsg(s, 1, 0);
            members.push_back(s);
        }
        group->UpdateChord();
        EXPECT_EQ(group->GetMsgNum(), 2);
        EXPECT_GE(m.GetMsgIndex(members[0]), 0);
        EXPECT_GE(m.GetMsgIndex(members[1]), 0);
        EXPECT_EQ(m.GetMsgIndex(members[3]), -1);
        // The left and right ends look at notes, not rests, so the single note at x 70 is both,
        // although a rest follows it at x 100.
        EXPECT_EQ(group->GetLeftMsgOfBeam(), members[2]);
        EXPECT_EQ(group->GetRightMsgOfBeam(), members[2]);
    }
}

// A chord has a syllable of a verse only when a member's lyric head is long enough to hold the flag byte
// and the byte is set; a short head is read as no syllable, not past its end.
TEST(Relations, LyricSyllableNeedsTheFlagByte) {
    struct Case {
        std::size_t headSize;
        std::uint8_t flag;
        int none;
    };
    // The method answers 1 for no syllable. Heads of 5 and 12 bytes are too short whatever they
    // contain, and the 18-byte head shows the flag deciding once there is room for it.
    for (const Case c : {Case{5, 1, 1}, Case{12, 1, 1}, Case{18, 1, 0}, Case{18, 0, 1}}) {
        ScoreFixture f;
        CKvMsg* note = f.addKeyed(f.meas(0), 50, kC4, 60);
        CKvMsg* chord = new CKvMsg(&f.meas(0));
        chord->m_nKind = MsgKind::Chord;
        chord->m_nX = 50;
        f.meas(0).AddMsg(chord, 1, 1);
        const short i = f.meas(0).GetMsgIndex(note);
        chord->AddMsg(note, 1, 0);
        f.meas(0).m_arrHandle.erase(f.meas(0).m_arrHandle.begin() + i);
        auto* lyric = new CKvMsg(note);
        lyric->m_nKind = MsgKind::Text;
        lyric->m_nY = 2;  // the verse
        // All bytes get the same value, so the test does not depend on where the flag is stored. A
        // short head full of ones must still read as no syllable, which leaves the length as the
        // reason.
        std::vector<std::uint8_t> head(c.headSize, c.flag);
        lyric->SetHead(static_cast<short>(head.size()), head.data());
        note->AddMsg(lyric, 1, 1);
        EXPECT_EQ(chord->IsNoneLyricChord(2), c.none) << "head of " << c.headSize;
        EXPECT_EQ(chord->IsNoneLyricChord(1), 1) << "another verse";
    }
}

TEST(Relations, ArpeggioOnlyForTheFirstColumn) {
    ScoreFixture f;
    CKvMeas& m = f.meas(0);
    CKvMsg* roll = f.add(m, 20, -80, 0, MsgKind::RolledChord);
    // For a rolled chord m_nY2 is a length and not a position: the span runs from -80 to 20. That
    // takes in the notes at -20 and -40 and leaves out the one at 40. The note at x 90 is within
    // the span but not in the first column after the roll.
    roll->m_nY2 = 100;
    CKvMsg* in = f.add(m, 30, -20);
    CKvMsg* otherVoice = f.add(m, 30, -40);
    otherVoice->m_nVoice = 2;
    CKvMsg* outside = f.add(m, 30, 40);
    CKvMsg* later = f.add(m, 90, -20);
    EXPECT_EQ(in->IsArpegiate(), 1);
    EXPECT_EQ(otherVoice->IsArpegiate(), 1);
    EXPECT_EQ(outside->IsArpegiate(), 0);
    EXPECT_EQ(later->IsArpegiate(), 0);
}

}  // namespace

namespace {

TEST(TieUpkeep, CuttingTheMiddleOfAChain) {
    ScoreFixture f;
    f.doc.m_bUndoOn = 1;
    CKvMsg* a = f.addKeyed(f.meas(0), 10, kC4, 60);
    CKvMsg* b = f.addKeyed(f.meas(0), 100, kC4, 60);
    CKvMsg* c = f.addKeyed(f.meas(0), 200, kC4, 60);
    ASSERT_EQ(f.doc.BindNoteByTie(a, b, 6, 2, 3, 0, 0, 0), 1);
    ASSERT_EQ(f.doc.BindNoteByTie(b, c, 6, 2, 3, 0, 0, 0), 1);
    // A slur from b whose end was deleted behind its back is dropped on the way, and the walk goes on.
    CKvMsg* d = f.addKeyed(f.meas(1), 10, 0, 64);
    ASSERT_EQ(f.doc.BindNoteBySlur(b, d, 6, 2, 3, 0), 1);
    // The map no longer knows d, but the slur still stores its id. The deletion has to cope with
    // an end that can't be found.
    f.system().RemoveMsgFromMap(d->m_dwMsgID);
    // Emptied after all binds, so the items counted below come from the deletion alone. Two are
    // expected, one for each tie; the slur with the missing end leaves none.
    f.doc.m_arrSlurItem.clear();
    f.doc.TieSlurMsgDelProc(b);
    EXPECT_EQ(f.doc.m_arrSlurItem.size(), 2u);
    EXPECT_FALSE(a->m_wFlags & MsgFlag::TieStart);
    EXPECT_FALSE(c->m_wFlags & MsgFlag::TieEnd);
    EXPECT_EQ(membersOf(*a).size(), 0u);
    EXPECT_EQ(membersOf(*b).size(), 0u);
    EXPECT_EQ(membersOf(*c).size(), 0u);
    EXPECT_EQ(f.doc.m_arrSlurItem[0]->nSide, 1u);
    EXPECT_EQ(f.doc.m_arrSlurItem[1]->nSide, 0u);
}

// Cutting the middle note of a chain inside its measure's snapshot: undo gives every link back in all three
// notes, redo takes them again.
TEST(TieUpkeep, UndoGivesTheCutChainBack) {
    ScoreFixture f;
    CKvMsg* a = f.addKeyed(f.meas(0), 10, kC4, 60);
    CKvMsg* b = f.addKeyed(f.meas(0), 100, kC4, 60);
    CKvMsg* c = f.addKeyed(f.meas(0), 200, kC4, 60);
    ASSERT_EQ(f.doc.BindNoteByTie(a, b, 6, 2, 3, 0, 0, 0), 1);
    ASSERT_EQ(f.doc.BindNoteByTie(b, c, 6, 2, 3, 0, 0, 0), 1);
    // Undo is switched on after both ties are made, and the reset closes what came before. One
    // undo step then covers the cut and not the making of the ties.
    f.doc.m_bUndoOn = 1;
    f.doc.ResetBackup();
    // Fetches the measure and its notes anew on every call, so the same lambda can be used after
    // an undo or redo has exchanged their contents. It counts links per note: a tie adds one at
    // both its notes, which gives 1, 2, 1 for the chain.
    const auto links = [&] {
        std::vector<std::size_t> counts;
        for (short i = 0; i < f.meas(0).GetMsgNum(); ++i) counts.push_back(membersOf(*f.meas(0).GetMsg(i)).size());
        return counts;
    };
    const std::vector<std::size_t> before = links();
    ASSERT_EQ(before, (std::vector<std::size_t>{1, 2, 1}));
    f.meas(0).ObjectBackup(1, 1);
    // The pointer b was taken before the snapshot, so it is translated to the current note before
    // the cut. The order matters: the snapshot must be taken while the links are still there.
    f.doc.TieSlurMsgDelProc(CKvMeas::GetNewPtr2(b));
    f.doc.ResetBackup();
    EXPECT_EQ(links(), (std::vector<std::size_t>{0, 0, 0}));
    f.doc.MultiUndoStart();
    EXPECT_EQ(links(), before);
    CKvMeas& m = f.meas(0);
    // The notes are fetched by index, and a, b and c are not used again, because undo need not
    // bring back the same objects. For the same reason the links are checked against the ids of
    // the notes found now.
    CKvMsg* first = m.GetMsg(0);
    CKvMsg* middle = m.GetMsg(1);
    CKvMsg* last = m.GetMsg(2);
    CKvMsg* t1 = linkOf(*first, MsgKind::Tie);
    ASSERT_NE(t1, nullptr);
    EXPECT_EQ(t1->m_dwLinkID, first->m_dwMsgID);
    EXPECT_EQ(static_cast<std::uint32_t>(t1->m_nStem), middle->m_dwMsgID);
    EXPECT_EQ(flagIn(*middle, *t1), 0);
    CKvMsg* t2 = nullptr;
    // The middle note lists both ties. The first note's tie is already known, so the other member
    // is the one leading to the last note.
    for (CKvMsg* l : membersOf(*middle))
        if (l != t1) t2 = l;
    ASSERT_NE(t2, nullptr);
    EXPECT_EQ(t2->m_dwLinkID, middle->m_dwMsgID);
    EXPECT_EQ(static_cast<std::uint32_t>(t2->m_nStem), last->m_dwMsgID);
    EXPECT_EQ(flagIn(*last, *t2), 0);
    f.doc.MultiRedoStart();
    EXPECT_EQ(links(), (std::vector<std::size_t>{0, 0, 0}));
}

TEST(TieUpkeep, WholeScoreRepair) {
    ScoreFixture f;
    CKvMsg* a = f.addKeyed(f.meas(0), 10, kC4, 60);
    CKvMsg* b = f.addKeyed(f.meas(0), 100, kC4, 60);
    CKvMsg* c = f.addKeyed(f.meas(1), 10, kC4, 60);
    CKvMsg* d = f.addKeyed(f.meas(1), 100, 10, 62);
    ASSERT_EQ(f.doc.BindNoteByTie(a, b, 6, 2, 3, 0, 0, 0), 1);
    ASSERT_EQ(f.doc.BindNoteBySlur(c, d, 6, 2, 3, 0), 1);
    CKvMsg* tie = linkOf(*a, MsgKind::Tie);
    CKvMsg* slur = linkOf(*c, MsgKind::Slur);
    // Kept as a number because the repair removes the tie, after which the pointer must not be
    // followed.
    const std::uint32_t tieId = tie->m_dwMsgID;
    // A negative y puts the slur above its notes. The new gap of 7 has to come back as -7, so the
    // side survives the repair while the distance changes.
    slur->m_nY = -5;
    // The start note goes without its links: the tie leaves its end note and the map.
    f.system().RemoveMsgFromMap(a->m_dwMsgID);
    f.doc.UpdateTieSlurType(1, 3, 1, 7, 1, 9, 0);
    EXPECT_EQ(f.system().GetMsgFromMap(tieId), nullptr);
    EXPECT_EQ(membersOf(*b).size(), 0u);
    EXPECT_EQ(slur->m_nKind, MsgKind::Slur);
    EXPECT_EQ(slur->m_nX, 19);
    // The values 3, 7 and 9 are the new x offset, gap and height; at the right end the offset is
    // counted inwards and becomes -3.
    EXPECT_EQ(slur->m_nX2, -3);
    EXPECT_EQ(slur->m_nY, -7);
    EXPECT_EQ(static_cast<std::int16_t>(slur->m_wLayoutA) == 9 || static_cast<std::int16_t>(slur->m_wLayoutA) == -9,
              true);
    EXPECT_EQ(f.doc.m_bChanged, 1);
}

TEST(TieUpkeep, TieTool) {
    {  // The next note at the place, across the bar line.
        ScoreFixture f;
        CKvMsg* a = f.addKeyed(f.meas(0), 200, kC4, 60);
        CKvMsg* b = f.addKeyed(f.meas(1), 10, kC4, 60);
        EXPECT_EQ(f.doc.BindByTieInTool(a, 6, 2, 3, 0, 0), 1);
        EXPECT_NE(linkOf(*b, MsgKind::Tie), nullptr);
    }
    {  // The staff's last note has nothing to tie to.
        // Two measures make measure 1 the last of the staff, so the search for a following note
        // runs out and the tool answers 0.
        ScoreFixture f(2, 1);
        CKvMsg* a = f.addKeyed(f.meas(1), 200, kC4, 60);
        EXPECT_EQ(f.doc.BindByTieInTool(a, 6, 2, 3, 0, 0), 0);
    }
    {  // Notes closer than 2.5 spaces get a smaller x offset.
        ScoreFixture f;
        CKvMsg* a = f.addKeyed(f.meas(0), 100, kC4, 60);
        CKvMsg* b = f.addKeyed(f.meas(0), 104, kC4, 60);
        // The notes are 4 apart, far below 2.5 * 20 = 50. The requested x offset of 4 must shrink,
        // or the two ends would meet or cross.
        EXPECT_EQ(f.doc.BindByTieInTool(a, 6, 4, 3, 1, 1), 1);
        CKvMsg* tie = linkOf(*b, MsgKind::Tie);
        ASSERT_NE(tie, nullptr);
        EXPECT_LT(tie->m_nX, 4);
    }
}

}  // namespace

namespace {

TEST(Relations, LinesActingOnNotes) {
    ScoreFixture f;
    CKvMeas& m = f.meas(0);
    f.add(m, 10, 0);
    CKvMsg* b = f.add(m, 100, 0);
    f.add(m, 200, 0);
    CKvMsg* octave = f.add(m, 50, -80, 0, MsgKind::OctaveLine);
    // The line starts at x 50, after the note at 10, so the first note it acts on is the one at
    // 100. The hairpin below starts at the same place and must agree.
    EXPECT_EQ(octave->GetLeftMsgOf8va(), b);
    CKvMsg* cresc = f.add(m, 50, 40, 0, MsgKind::Hairpin);
    cresc->m_wValue = 20;
    EXPECT_EQ(cresc->GetLeftMsgOfCrescendo(), b);
}

}  // namespace

namespace {

// Notes at x 10, 100 and 200 in a measure 256 units wide from its left edge, so that block and measure units
// agree.
struct LineFixture {
    ScoreFixture f;
    CKvMsg* n[3];
    LineFixture() {
        CKvMeas& m = meas();
        m.m_rcMeas = CRect(0, 0, 256, 80);
        m.m_nHeaderWidth = 0;
        m.m_nLeftInset = 0;
        m.m_nRealWidth = 0;
        n[0] = f.add(m, 10, 0);
        n[1] = f.add(m, 100, 0);
        n[2] = f.add(m, 200, 0);
    }
    CKvMeas& meas() { return f.meas(0); }
    CKvMsg* octave(short x, short length) {
        CKvMsg* line = f.add(meas(), x, -80, 0, MsgKind::OctaveLine);
        // An octave line keeps its length in m_nX2, whereas a hairpin keeps it in m_wValue.
        line->m_nX2 = length;
        line->m_wValue = 1000;  // not the length of an octave line
        line->m_wStyle = 0;
        return line;
    }
    CKvMsg* hairpin(short x, short value) {
        CKvMsg* h = f.add(meas(), x, 40, 0, MsgKind::Hairpin);
        // The field is unsigned but is read back as signed, so a negative length survives the
        // cast. The sign tells a decrescendo from a crescendo.
        h->m_wValue = static_cast<std::uint16_t>(value);
        return h;
    }
    // Turns a pointer into an index for readable failures. 99 marks a message that is none of the
    // three notes, so a wrong hit is not mistaken for no hit.
    int at(const CKvMsg* note) const {
        for (int i = 0; i < 3; ++i)
            if (note == n[i]) return i;
        return note ? 99 : -1;
    }
};

TEST(Relations, FarEndsOfLinesAndHairpins) {
    struct Case {
        const char* name;
        std::uint8_t kind;
        short x;
        short length;
        int left;  // index of the expected note, -1 for none
        int right;
    };
    // An octave line from 50 with length 20 ends at 70 and covers no note: its left note is the
    // one at 100 and its right note the one at 10. The two ends can therefore come back in reverse
    // order, and code using them has to expect that. Length 150 ends exactly at 200 and still
    // includes that note.
    const Case cases[] = {
        {"octave to between notes", MsgKind::OctaveLine, 50, 60, 1, 1},
        {"octave past the last note", MsgKind::OctaveLine, 50, 180, 1, 2},
        {"octave ending exactly on a note", MsgKind::OctaveLine, 50, 150, 1, 2},
        {"octave short of the next note", MsgKind::OctaveLine, 50, 20, 1, 0},
        {"octave after the last note", MsgKind::OctaveLine, 220, 20, -1, 2},
        {"crescendo to between notes", MsgKind::Hairpin, 50, 100, 1, 1},
        {"crescendo of length 0", MsgKind::Hairpin, 50, 0, 0, 0},
        {"decrescendo after the last note", MsgKind::Hairpin, 250, -20, -1, 2},
        {"decrescendo over the middle note", MsgKind::Hairpin, 150, -80, 0, 1},
        {"decrescendo between notes", MsgKind::Hairpin, 150, -20, 1, 1},
        {"decrescendo before the first note", MsgKind::Hairpin, 5, -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineFixture lf;
        if (c.kind == MsgKind::OctaveLine) {
            CKvMsg* line = lf.octave(c.x, c.length);
            EXPECT_EQ(lf.at(line->GetLeftMsgOf8va()), c.left);
            EXPECT_EQ(lf.at(line->GetRightMsgOf8va()), c.right);
        } else {
            CKvMsg* h = lf.hairpin(c.x, c.length);
            EXPECT_EQ(lf.at(h->GetLeftMsgOfCrescendo()), c.left);
            EXPECT_EQ(lf.at(h->GetRightMsgOfCrescendo()), c.right);
        }
    }
    LineFixture lf;
    CKvMsg* note = lf.n[0];
    EXPECT_EQ(note->GetRightMsgOf8va(), nullptr);
    EXPECT_EQ(note->GetLeftMsgOfCrescendo(), nullptr);
    EXPECT_EQ(note->GetRightMsgOfCrescendo(), nullptr);
}

TEST(Relations, NotesStartingAndEndingLines) {
    LineFixture lf;
    CKvMsg* line = lf.octave(50, 160);  // 100 to 200
    line->m_wType = 1;
    CKvMsg* cresc = lf.hairpin(5, 100);  // 10 to 100
    struct Case {
        int note;
        int octave, type1, start8, end8;
        int hairpin, cresc, startH, endH;
    };
    // The type and the crescendo flag are reported even for a note outside the line: note 0 is not
    // under the octave line and still gets type1 1, and note 2 still gets cresc 1. The return
    // value, not these outputs, tells whether the note is covered.
    const Case cases[] = {
        {0, 0, 1, 0, 0, 1, 1, 1, 0},
        {1, 1, 1, 1, 0, 1, 1, 0, 1},
        {2, 1, 1, 0, 1, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // 7 is a value the methods do not give, so a result of 0 proves that the output was
        // written and not left alone.
        int type1 = 7, isStart = 7, isEnd = 7;
        CKvMsg* startLine = nullptr;
        CKvMsg* endLine = nullptr;
        EXPECT_EQ(lf.n[c.note]->Is8vaMsg(type1, isStart, isEnd, startLine, endLine), c.octave);
        EXPECT_EQ(type1, c.type1);
        EXPECT_EQ(isStart, c.start8);
        EXPECT_EQ(isEnd, c.end8);
        EXPECT_EQ(startLine, c.start8 ? line : nullptr);
        EXPECT_EQ(endLine, c.end8 ? line : nullptr);
        int isCresc = 7;
        isStart = isEnd = 7;
        CKvMsg* startH = nullptr;
        CKvMsg* endH = nullptr;
        EXPECT_EQ(lf.n[c.note]->IsCrescendoMsg(isCresc, isStart, isEnd, startH, endH), c.hairpin);
        EXPECT_EQ(isCresc, c.cresc);
        EXPECT_EQ(isStart, c.startH);
        EXPECT_EQ(isEnd, c.endH);
        EXPECT_EQ(startH, c.startH ? cresc : nullptr);
        EXPECT_EQ(endH, c.endH ? cresc : nullptr);
    }
    {  // A line whose style is not 0 starts at no note; a decrescendo sets isCresc to 0.
        line->m_wStyle = 1;
        line->m_wType = 2;
        // Read as signed this is -1, so the hairpin runs backwards from x 5 and no longer reaches
        // the note at 100.
        cresc->m_wValue = static_cast<std::uint16_t>(-1);
        int type1 = 7, isStart = 7, isEnd = 7;
        CKvMsg* s = nullptr;
        CKvMsg* e = nullptr;
        EXPECT_EQ(lf.n[1]->Is8vaMsg(type1, isStart, isEnd, s, e), 0);
        EXPECT_EQ(type1, 0);
        EXPECT_EQ(isStart, 0);
        int isCresc = 7;
        EXPECT_EQ(lf.n[1]->IsCrescendoMsg(isCresc, isStart, isEnd, s, e), 0);
        EXPECT_EQ(isCresc, 0);
    }
    {  // Symbols that are not notes.
        int a = 7, b = 7, c = 7;
        CKvMsg* s = nullptr;
        CKvMsg* e = nullptr;
        EXPECT_EQ(line->Is8vaMsg(a, b, c, s, e), 0);
        EXPECT_EQ(cresc->IsCrescendoMsg(a, b, c, s, e), 0);
    }
}

TEST(Relations, RollSpansStavesDownwards) {
    struct Case {
        short staff;
        short y, y2;
        short expected;
    };
    // Staff 1's measure starts 100 below staff 0's; with spacing 20 a span reaching 80 takes it in.
    const Case cases[] = {
        {0, 0, 60, 1}, {0, 0, 79, 1}, {0, 0, 80, 2}, {0, 90, 10, 2}, {1, 0, 200, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.staff << " " << c.y << " " << c.y2);
        ScoreFixture f;
        f.meas(0, 0).m_nTop = 0;
        f.meas(0, 1).m_nTop = 100;
        CKvMsg* roll = f.add(f.meas(0, c.staff), 50, c.y, 0, MsgKind::RolledChord);
        roll->m_nY2 = c.y2;
        EXPECT_EQ(roll->GetAlpegioInfo(), c.expected);
    }
    ScoreFixture f;
    // A symbol that is not a rolled chord spans no staves and gives 0.
    EXPECT_EQ(f.add(f.meas(0), 50, 0)->GetAlpegioInfo(), 0);
}

}  // namespace
