/*
 * Exercises the document calls that change clefs, key signatures and bar types, with a new score
 * of two staves and ten measures for each test or table row. A test plants symbols or measure
 * bytes by hand, makes the call, then reads back the bytes, the symbols left, the recorded beeps
 * and the return value. Measure indices count from 0. The undo tests turn m_bUndoOn on, put
 * ResetBackup around the call so that it forms a step of its own, and look measures up again
 * afterwards, because a recorded edit works on a live copy of the measure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/editing/clef_key_links.h"
#include "engine/editing/deletion.h"
#include "engine/editing/pitch.h"
#include "engine/editing/tests/entry_fixture.h"
#include "engine/model/engine_error.h"
#include "platform/ui/message_box.h"

using testing_entry::ScoreFixture;
using testing_entry::membersOf;
namespace Clef = quorbel::Clef;
namespace Accidental = quorbel::Accidental;

namespace {

// The value the presenter must have recorded when a clef change is refused.
constexpr std::uint32_t kRefusalBeep = 0xFFFFFF;

// A score of two staves of ten measures, every measure's note area starting 30 units from its left edge.
struct ClefFixture : ScoreFixture {
    // The UI context is given only the address of this member, so it has to live as long as the
    // fixture does.
    platform::ui::RecordingMessagePresenter presenter;
    ClefFixture() : ScoreFixture(10, 2) {
        // UpdateClefType measures its x against this width: on the first measure x 0 counts as the
        // staff's start, while 31 is already past it.
        for (short s = 0; s < 2; ++s)
            for (const auto& m : staff(s).measures()) m->m_nHeaderWidth = 30;
        platform::ui::uiContext().presenter = &presenter;
    }
    // The body runs before the presenter member is destroyed, so the context is reset while the
    // pointer it was given is still valid.
    ~ClefFixture() { platform::ui::uiContext().reset(); }

    // Position i of the string is measure i, which holds only while clef values have one digit.
    // "1111222111" says that measures 4 to 6 have clef 2 and the others clef 1.
    std::string clefs(short s = 0) {
        std::string out;
        for (const auto& m : staff(s).measures()) out += std::to_string(m->m_byClef);
        return out;
    }
    // Adds the symbol alone. The m_byClef of the following measures stays as it was, so a test
    // sets those bytes by hand or lets UpdateClefType carry the clef on.
    CKvMsg* clefSymbol(CKvMeas& m, short x, std::uint16_t type) { return add(m, x, 0, 0, MsgKind::Clef, type); }
};

// Measure 3 keeps clef 1 because the change stands inside it, at x 120. Measure 6 still takes clef
// 2, since its own symbol at x 100 acts only after its start, and from measure 7 on that symbol
// rules.
TEST(ClefChange, MidMeasureChangeReachesTheMeasuresUntilTheNextClefSymbol) {
    ClefFixture f;
    f.clefSymbol(f.meas(6), 100, 1);  // measure 7 holds a clef change
    f.meas(7).m_byClef = 1;
    // Key 60 stands at y 20 under the treble clef, so the note must move by 120 to reach -100
    // under the bass clef.
    CKvMsg* note = f.addKeyed(f.meas(5), 10, 20, 60);
    EXPECT_EQ(f.doc.UpdateClefType(&f.meas(3), Clef::Bass, 120), 1);
    EXPECT_EQ(f.clefs(), "1111222111") << "measures 5 to 7 (indices 4 to 6) take the new clef";
    EXPECT_EQ(note->m_nY, -100) << "middle C re-placed under the bass clef";
    EXPECT_EQ(f.doc.m_bChanged, 1);
    EXPECT_TRUE(f.presenter.beeps.empty());
}

// The symbol at x 200 takes over before measure 3 ends, so the change at x 100 reaches no later
// measure. The result is still 1: it reports an accepted change, not that a measure's clef byte
// moved.
TEST(ClefChange, AClefSymbolRightOfTheChangeStopsIt) {
    ClefFixture f;
    f.clefSymbol(f.meas(3), 200, 1);
    EXPECT_EQ(f.doc.UpdateClefType(&f.meas(3), Clef::Bass, 100), 1);
    EXPECT_EQ(f.clefs(), "1111111111");
}

TEST(ClefChange, DrumKitStavesRefuseExceptAtTheirStart) {
    ClefFixture f;
    CKvStaff& drums = f.staff(0);
    drums.m_byStaffType = 2;
    drums.m_byClef = Clef::Percussion;
    for (const auto& m : drums.measures()) m->m_byClef = Clef::Percussion;
    // Every voice starts on channel 9, so the loop below proves that each one was put back to 0.
    std::fill(std::begin(drums.m_abyChannel), std::end(drums.m_abyChannel), 9);

    // A refusal gives 0, beeps once and writes no clef.
    EXPECT_EQ(f.doc.UpdateClefType(&f.meas(2), Clef::Treble, 100), 0);
    EXPECT_EQ(f.presenter.beeps, std::vector<std::uint32_t>{kRefusalBeep});
    // With a header width of 30, x 31 is one unit too far even in the first measure.
    EXPECT_EQ(f.doc.UpdateClefType(&f.meas(0), Clef::Treble, 31), 0) << "past the note area's start";
    EXPECT_EQ(f.clefs(), "8888888888");

    // At the start of the first measure: the staff becomes an ordinary treble staff.
    EXPECT_EQ(f.doc.UpdateClefType(&f.meas(0), Clef::Treble, 0), 1);
    EXPECT_EQ(f.staff(0).m_byClef, Clef::Treble);
    EXPECT_EQ(f.staff(0).m_byStaffType, 1);
    for (std::uint8_t channel : f.staff(0).m_abyChannel) EXPECT_EQ(channel, 0);
    EXPECT_EQ(f.clefs(), "1111111111");
    // Both beeps come from the two refusals; the accepted change adds none.
    EXPECT_EQ(f.presenter.beeps.size(), 2u);
}

// The opposite direction of the drum kit case: an ordinary staff gets channel 9 in every voice and
// clef 8 in every measure.
TEST(ClefChange, PercussionClefAtTheStartSetsTheDrumChannel) {
    ClefFixture f;
    EXPECT_EQ(f.doc.UpdateClefType(&f.meas(0), Clef::Percussion, 0), 1);
    for (std::uint8_t channel : f.staff(0).m_abyChannel) EXPECT_EQ(channel, 9);
    EXPECT_EQ(f.staff(0).m_byClef, Clef::Treble) << "clef 8 leaves the staff's own clef";
    EXPECT_EQ(f.clefs(), "8888888888");
}

TEST(ClefChange, MeasureFormCarriesTheClefInEffectAndIsRecorded) {
    ClefFixture f;
    f.doc.m_bUndoOn = 1;
    f.clefSymbol(f.meas(2), 100, Clef::Bass);
    // Closes whatever is open before the call, so the undo below takes back the clef update and
    // leaves the symbol's insertion alone.
    f.doc.ResetBackup();
    // This form gets neither a clef nor an x. It finds clef 2 from the symbol in measure 2 and
    // writes it from measure 3 to the end.
    f.doc.UpdateClefType(&f.meas(3));
    f.doc.ResetBackup();
    EXPECT_EQ(f.clefs(), "1112222222");
    f.doc.MultiUndoStart();
    EXPECT_EQ(f.clefs(), "1111111111");
}

TEST(ClefChange, WithoutAMeasureNothingHappens) {
    ClefFixture f;
    EXPECT_EQ(f.doc.UpdateClefType(nullptr, Clef::Bass, 0), 0);
    // A measure that belongs to no staff is turned down like a null pointer.
    CKvMeas loose;
    EXPECT_EQ(f.doc.UpdateClefType(&loose, Clef::Bass, 0), 0);
    f.doc.UpdateClefType(nullptr);
    EXPECT_EQ(f.doc.UpdateDelClefType(nullptr), 0);
}

// Measures 3 to 5 go back to clef 1. Measure 6 has it already, which ends the walk with result 1.
TEST(ClefDeletion, RestoresTheClefUntilAMeasureHasItAlready) {
    ClefFixture f;
    f.doc.m_bUndoOn = 1;
    CKvMsg* clef = f.clefSymbol(f.meas(2), 100, Clef::Bass);
    for (short i = 3; i < 6; ++i) f.meas(i).m_byClef = Clef::Bass;
    CKvMsg* note = f.addKeyed(f.meas(4), 10, -100, 60);
    // Read before the deletion, which must put the symbol's removal, the clef bytes and the moved
    // note into a single closed step.
    const int steps = f.doc.closedStepCount();
    EXPECT_EQ(f.doc.UpdateDelClefType(clef), 1);
    f.doc.ResetBackup();
    EXPECT_EQ(f.clefs(), "1111111111");
    EXPECT_EQ(f.doc.closedStepCount(), steps + 1) << "one step of its own";
    for (CKvMsg* m : membersOf(*f.staff(0).GetMeas(2))) EXPECT_NE(m->m_nKind, MsgKind::Clef);
    // Looked up again because the edit changed the live copy. The pointer in note still names the
    // recorded symbol, which is back in place after the undo with its y of -100.
    CKvMsg* live = membersOf(*f.staff(0).GetMeas(4)).front();
    EXPECT_EQ(live->m_nY, 20) << "middle C back under the treble clef";
    f.doc.MultiUndoStart();
    EXPECT_EQ(f.clefs(), "1112221111");
    EXPECT_EQ(note->m_nY, -100);
}

// With the other symbol at x 150, that one rules what follows, so measures 3 and 4 keep clef 2. At
// x 50 it comes into effect once the deleted clef is gone, so both take its type 3.
TEST(ClefDeletion, ClefsOfTheMeasureDecideWhatIsRestored) {
    struct Case {
        const char* label;
        short otherX;          // another clef symbol of measure 2 (type 3), -1 none
        int result;
        const char* clefs;
    } const cases[] = {
        {"a later clef symbol of the measure ends the work there", 150, 1, "1112211111"},
        {"an earlier clef symbol's type is the one restored", 50, 1, "1113311111"},
    };
    for (const Case& c : cases) {
        ClefFixture f;
        CKvMsg* clef = f.clefSymbol(f.meas(2), 100, Clef::Bass);
        f.clefSymbol(f.meas(2), c.otherX, 3);
        f.meas(3).m_byClef = Clef::Bass;
        f.meas(4).m_byClef = Clef::Bass;
        // Bounds the deleted clef's reach: measure 4 is the last one to be rewritten, and measure
        // 5 keeps clef 1 in both rows.
        f.clefSymbol(f.meas(4), 100, Clef::Treble);  // back to treble from measure 5 on
        EXPECT_EQ(f.doc.UpdateDelClefType(clef), c.result) << c.label;
        EXPECT_EQ(f.clefs(), c.clefs) << c.label;
    }
}

// Zero is no failure here. Measure 9 did get clef 1 back, but the walk ran out of measures before
// it met one that had the clef or a symbol of its own.
TEST(ClefDeletion, ReachingTheStaffsEndGivesZero) {
    ClefFixture f;
    CKvMsg* clef = f.clefSymbol(f.meas(8), 100, Clef::Bass);
    f.meas(9).m_byClef = Clef::Bass;
    EXPECT_EQ(f.doc.UpdateDelClefType(clef), 0);
    EXPECT_EQ(f.clefs(), "1111111111");
}

// The general deletion must not just drop the symbol: measure 2 has to return to clef 1, as with
// UpdateDelClefType.
TEST(ClefDeletion, DeleteMsgHandsAClefToTheClefChange) {
    ClefFixture f;
    CKvMsg* clef = f.clefSymbol(f.meas(1), 100, Clef::Bass);
    f.meas(2).m_byClef = Clef::Bass;
    f.doc.DeleteMsg(clef, 0);
    EXPECT_EQ(f.clefs(), "1111111111");
    EXPECT_TRUE(membersOf(f.meas(1)).empty());
}

// ---- key signatures -----------------------------------------------------------------------------------------

TEST(KeySignature, RangeOfAStaffAndTheSelectedStaffRule) {
    ClefFixture f;
    f.doc.m_bUndoOn = 1;
    f.doc.ResetBackup();
    // The range may come with its higher end first: 6 and 3 cover measures 3 to 6, both included,
    // and only staff 1 is touched.
    f.doc.ChangeKeySignature(6, 3, 1, 1, 2, 0, -1, nullptr);
    f.doc.ResetBackup();
    for (long i = 0; i < 10; ++i)
        EXPECT_EQ(f.staff(1).GetMeas(i)->m_byKeyCount, i >= 3 && i <= 6 ? 2 : 0) << "measure " << i;
    EXPECT_EQ(f.staff(0).GetMeas(4)->m_byKeyCount, 0);
    f.doc.MultiUndoStart();
    EXPECT_EQ(f.staff(1).GetMeas(4)->m_byKeyCount, 0) << "undo restores the keys";

    f.doc.ChangeKeySignature(0, 2, 0, 2, 3, 8, -1, nullptr);
    EXPECT_EQ(f.staff(0).GetMeas(1)->m_byKeyCount, 0) << "flag 8 and the staff not selected";
    f.doc.ChangeKeySignature(0, 2, 0, 2, 3, 0, 5, nullptr);
    EXPECT_EQ(f.staff(0).GetMeas(1)->m_byKeyCount, 0) << "no system 5";
    f.doc.ChangeKeySignature(0, 2, 7, 2, 3, 0, -1, nullptr);  // no staff 7: nothing
}

TEST(KeySignature, ResetRemovesKeySymbolsOrOnlyMarksTheDocument) {
    ClefFixture f;
    f.doc.m_bChanged = 0;
    // Measures 2 to 4 hold no key symbol, so setting the changed flag is the whole effect.
    f.doc.ResetKeySign(0, 2, 4, 0);
    EXPECT_EQ(f.doc.m_bChanged, 1);
    f.add(f.meas(3), 0, 0, 0, MsgKind::KeySignature);
    f.add(f.meas(3), 50, 0, 0, MsgKind::KeySignature);
    CKvMsg* note = f.addKeyed(f.meas(3), 100, 20, 60);
    f.add(f.meas(6), 0, 0, 0, MsgKind::KeySignature);
    // The second end lies below the first and below zero. Both key symbols of measure 3 go,
    // whatever their x, and the note between them and the range's end stays.
    f.doc.ResetKeySign(0, 4, -5, 0);  // clipped to 0..4
    EXPECT_EQ(membersOf(f.meas(3)), std::vector<CKvMsg*>{note});
    EXPECT_EQ(membersOf(f.meas(6)).size(), 1u) << "outside the range";
}

// A removed key symbol no longer names the measure as its parent: the measure may be freed with an undo step
// while the symbol waits to be freed with its own.
TEST(KeySignature, RemovedKeySymbolsLeaveTheirMeasure) {
    ClefFixture f;
    f.doc.m_bUndoOn = 1;
    CKvMsg* key = f.add(f.meas(3), 0, 0, 0, MsgKind::KeySignature);
    f.doc.ResetBackup();
    f.doc.ResetKeySign(0, 3, 3, 0);
    EXPECT_TRUE(membersOf(f.meas(3)).empty());
    CKvMsg* removed = nullptr;
    // The list holds ids, so each is resolved through the system's map, where a removed symbol can
    // still be found until it is freed.
    for (std::uint32_t id : f.doc.m_arrDeleteMsg)
        if (CKvMsg* m = f.system().GetMsgFromMap(id); m && m->m_nKind == MsgKind::KeySignature) removed = m;
    ASSERT_NE(removed, nullptr) << "the live copy's key symbol waits on the deleted-symbol list";
    EXPECT_EQ(removed->m_pParent, nullptr);
    f.doc.ResetBackup();
    f.doc.MultiUndoStart();
    // Comparing pointers shows that undo brings back the recorded symbol itself and not an equal
    // copy.
    EXPECT_EQ(membersOf(f.meas(3)), std::vector<CKvMsg*>{key});
}

TEST(KeySignature, CustomKeyOverARange) {
    ClefFixture f;
    CKvMsg key;
    key.m_nKind = MsgKind::KeySignature;
    // The first measure of the range gains the key symbol, and its last measure gets a double
    // right bar.
    EXPECT_EQ(f.doc.ChangeCustomKeySign(2, 3, 1, key, 0, -1), 1);
    EXPECT_EQ(membersOf(*f.staff(1).GetMeas(2)).size(), 1u);
    EXPECT_EQ(f.staff(1).GetMeas(3)->m_byRightBar, BarType::Double);
    EXPECT_EQ(f.doc.ChangeCustomKeySign(2, 3, 1, key, 8, -1), 0) << "flag 8 and the staff not selected";
    EXPECT_EQ(f.doc.ChangeCustomKeySign(2, 3, 1, key, 0, 3), 0) << "no system 3";
}

// ---- bar types ---------------------------------------------------------------------------------------------

TEST(BarType, EndsOfARangeInEveryStaff) {
    ClefFixture f;
    f.doc.m_bUndoOn = 1;
    for (short s = 0; s < 2; ++s) {
        f.staff(s).GetMeas(5)->m_byLeftBar = 0;
        f.staff(s).GetMeas(9)->m_byLeftBar = 0;
        f.staff(s).GetMeas(9)->m_byRightBar = BarType::Final;
    }
    f.doc.ResetBackup();
    // The ends are again given in reverse. Left bar 16 goes to measure 5, and -1 leaves the right
    // side alone, so measure 9 stays Final.
    EXPECT_EQ(f.doc.SetMeasBarType(9, 5, 16, -1, 0), 1);
    f.doc.ResetBackup();
    for (short s = 0; s < 2; ++s) {
        EXPECT_EQ(f.staff(s).GetMeas(5)->m_byLeftBar, 16);
        EXPECT_EQ(f.staff(s).GetMeas(9)->m_byRightBar, BarType::Final);
        EXPECT_EQ(f.staff(s).GetMeas(9)->m_byLeftBar, 0) << "the left bar goes to the first measure only";
    }
    f.doc.MultiUndoStart();
    EXPECT_EQ(f.staff(1).GetMeas(5)->m_byLeftBar, 0);

    // A range of one measure is both its first and its last; here -1 spares the left bar.
    EXPECT_EQ(f.doc.SetMeasBarType(2, 2, -1, BarType::Double, 0), 1);
    EXPECT_EQ(f.staff(0).GetMeas(2)->m_byRightBar, BarType::Double);
}

TEST(BarType, AnIndexOutsideTheScoreChangesNothing) {
    ClefFixture f;
    // Valid indices are 0 to 9, so 10 is the first one too high.
    for (int bad : {10, -1})
        EXPECT_THROW(f.doc.SetMeasBarType(3, bad, 3, 3, 0), quorbel::InvalidArgument) << bad;
    EXPECT_THROW(f.doc.SetMeasBarType(3, 4, 3, 3, 2), quorbel::InvalidArgument) << "no system 2";
    // Measure 3 was a valid end in each of these calls, so its unchanged bars show that the
    // arguments are checked before anything is written.
    EXPECT_EQ(f.staff(0).GetMeas(3)->m_byLeftBar, f.staff(0).GetMeas(4)->m_byLeftBar);
    EXPECT_NE(f.staff(0).GetMeas(3)->m_byRightBar, 3);
}

}  // namespace
