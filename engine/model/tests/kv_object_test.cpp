/*
 * Checks how CKvObject keeps its children and how symbols scale with their staff. Children are
 * held as handles that are resolved through the system's id map, so the tests compare three
 * things: the handle list, the map and who owns the symbol. The second argument of AddMsg decides
 * the last of these, 1 for owned and 0 for a mere reference. The zoom tests place a symbol in a
 * tree with a given staff percentage and check its converted coordinates. The tables name each
 * case, so a failure points to the rule it breaks.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/harmony/chord_symbol.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_system.h"
#include "engine/model/tests/model_fixture.h"

namespace quorbel::test {
namespace {

struct Pos {
    std::int16_t x;
    std::int16_t y;
};

// The expected order is given as indexes into `added`, since the pointers exist only once the test
// has created the symbols.
struct OrderCase {
    std::string name;
    std::vector<Pos> added;          // in the order of AddMsg
    std::vector<int> expectedOrder;  // indexes into added, in handle order
};

class AddMsgOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(AddMsgOrder, SortsByXThenLargerYFirstKeepingTies) {
    const OrderCase& c = GetParam();
    TreeFixture tree;
    std::vector<CKvMsg*> made;
    for (const Pos& p : c.added) made.push_back(tree.add(MsgKind::Note, p.x, p.y));
    std::vector<CKvMsg*> expected;
    for (int i : c.expectedOrder) expected.push_back(made[static_cast<std::size_t>(i)]);
    EXPECT_EQ(members(tree.meas), expected);
}

// At equal x the larger y comes first, so y values -8, 4, 0 end up as 4, 0, -8, which is the index
// order 1, 2, 0. The last row puts the 16-bit extremes side by side; an unsigned comparison would
// sort -32768 behind 32767.
INSTANTIATE_TEST_SUITE_P(
    Table, AddMsgOrder,
    ::testing::Values(OrderCase{"XAscending", {{30, 0}, {10, 0}, {20, 0}}, {1, 2, 0}},
                      OrderCase{"SameXLargerYFirst", {{10, -8}, {10, 4}, {10, 0}}, {1, 2, 0}},
                      OrderCase{"NegativeXFirst", {{0, 0}, {-5, 0}}, {1, 0}},
                      OrderCase{"EqualPositionsKeepAddOrder", {{10, 2}, {10, 2}, {5, 0}, {10, 2}}, {2, 0, 1, 3}},
                      OrderCase{"SignedComparison", {{-32768, 0}, {32767, 0}, {0, -32768}, {0, 32767}},
                                {0, 3, 2, 1}}),
    [](const auto& info) { return info.param.name; });

TEST(KvObjectHandles, StaleHandleKeepsItsPlaceAndGetMsgSkipsToTheNext) {
    TreeFixture tree;
    CKvMsg* a = tree.add(MsgKind::Note, 10);
    CKvMsg* b = tree.add(MsgKind::Note, 20);
    CKvMsg* c = tree.add(MsgKind::Note, 30);
    // Removing the symbol from the map leaves the measure's handle in place, but that handle no
    // longer resolves to anything.
    tree.system.RemoveMsgFromMap(b->m_dwMsgID);
    // A stale handle compares equal to everything: the new symbol sorts among the live ones only.
    CKvMsg* d = tree.add(MsgKind::Note, 25);
    // The list is now a, the stale handle, d, c. GetMsg(1) meets the stale one, answers null and
    // drops it, so d moves to index 1 and the count falls to 3. The order of these checks matters
    // because reading changes the list: a null from GetMsg need not mean the end of it.
    ASSERT_EQ(tree.meas.GetMsgNum(), 4);
    EXPECT_EQ(tree.meas.GetMsg(0), a);
    EXPECT_EQ(tree.meas.GetMsg(1), nullptr);  // b's handle, dropped on the spot
    EXPECT_EQ(tree.meas.GetMsgNum(), 3);
    EXPECT_EQ(tree.meas.GetMsg(1), d);  // what used to be handle 2
    EXPECT_EQ(tree.meas.GetMsg(2), c);
    EXPECT_EQ(tree.meas.GetMsg(3), nullptr);
    // An index outside the list also answers null but drops nothing, so the count stays at 3.
    EXPECT_EQ(tree.meas.GetMsg(-1), nullptr);
    EXPECT_EQ(tree.meas.GetMsgNum(), 3);
}

// A refused add gives the symbol no id and no handle, and it stays with the caller although the
// owned flag was passed. That is why a unique_ptr holds it here.
TEST(KvObjectHandles, AddWithoutSystemIsRefused) {
    CKvObject orphan;
    auto msg = std::make_unique<CKvMsg>();
    EXPECT_EQ(orphan.AddMsg(msg.get(), 1, 1), -1);
    EXPECT_EQ(orphan.GetMsgNum(), 0);
    EXPECT_EQ(msg->m_dwMsgID, 0u);
}

// AddMsg turns voice 0 into 1, while InsertMsg leaves the voice alone and puts the symbol at the
// index the caller names. Both register the symbol, as the id that is no longer 0 shows.
TEST(KvObjectHandles, AddGivesVoiceOneInsertKeepsVoiceZero) {
    TreeFixture tree;
    CKvMsg* added = tree.add(MsgKind::Note);
    EXPECT_EQ(added->m_nVoice, 1);
    CKvMsg* inserted = TreeFixture::make(MsgKind::Note);
    EXPECT_EQ(tree.meas.InsertMsg(0, inserted, 1, 1), 0);
    EXPECT_EQ(inserted->m_nVoice, 0);
    EXPECT_NE(inserted->m_dwMsgID, 0u);
    EXPECT_EQ(tree.meas.GetMsg(0), inserted);
}

TEST(KvObjectHandles, AddClearsTheContainerMarker) {
    TreeFixture tree;
    tree.meas.SetPageMark(true);
    tree.add(MsgKind::Note);
    EXPECT_FALSE(tree.meas.HasPageWord());
}

// The id must stay the same however often a symbol is added, since other code may hold it. The
// unchanged map size shows that the second registration reuses the slot and does not take a new
// one.
TEST(KvObjectHandles, ReAddingKeepsOrRenewsTheRegistration) {
    TreeFixture tree;
    CKvMsg* note = tree.add(MsgKind::Note);
    const std::uint32_t id = note->m_dwMsgID;
    CKvMsg chord(&tree.meas);
    chord.m_nKind = MsgKind::Chord;
    // The chord lives on the stack, so it goes in as a reference; an owning handle would let the
    // measure delete it.
    tree.meas.AddMsg(&chord, 0, 1);  // not owned by the measure: removed by hand below
    // Taken after the chord has been added, so the comparisons below see only what re-adding the
    // note does.
    const std::uint32_t mapSize = tree.system.GetMapSize();

    ASSERT_EQ(chord.AddMsg(note, 0, 0), 1);  // a reference: not registered again
    EXPECT_EQ(note->m_dwMsgID, id);
    EXPECT_EQ(tree.system.GetMapSize(), mapSize);
    EXPECT_EQ(note->m_pParent, &tree.meas);  // a note in a chord stays a child of the measure

    ASSERT_EQ(chord.AddMsg(note, 1, 0), 1);  // owned: re-registered in its own slot
    EXPECT_EQ(note->m_dwMsgID, id);
    EXPECT_EQ(tree.system.GetMapSize(), mapSize);
    // The chord now has an owning handle to a note that the measure owns too. Emptying the list by
    // hand drops the handles without touching the note and leaves it to the measure.
    chord.m_arrHandle.clear();
}

// TemporaryMsg answers the new number of handles and appends at the end, so x 50 stays ahead of x
// 10 where AddMsg would sort them. The flag 0 marks a reference, which leaves the symbols with the
// measure.
TEST(KvObjectHandles, TemporaryMsgAppendsAReference) {
    TreeFixture tree;
    CKvMsg* a = tree.add(MsgKind::Note, 50);
    CKvObject holder;
    holder.Initialize(&tree.system, ObjType::Symbol);
    CKvMsg* b = tree.add(MsgKind::Note, 10);
    EXPECT_EQ(holder.TemporaryMsg(a), 1);
    EXPECT_EQ(holder.TemporaryMsg(b), 2);
    EXPECT_EQ(members(holder), (std::vector<CKvMsg*>{a, b}));  // not sorted
    EXPECT_EQ(holder.m_arrHandle[0].flag, 0);
}

TEST(KvObjectHandles, RemoveMsgAtBounds) {
    TreeFixture tree;
    CKvMsg* a = tree.add(MsgKind::Note, 10);
    tree.add(MsgKind::Note, 20);
    // The two ends behave differently: a negative index throws, while an index equal to the count
    // is ignored without an error.
    EXPECT_THROW(tree.meas.RemoveMsgAt(-1), quorbel::InvalidArgument);
    tree.meas.RemoveMsgAt(2);
    EXPECT_EQ(tree.meas.GetMsgNum(), 2);
    tree.meas.RemoveMsgAt(0);
    EXPECT_EQ(tree.meas.GetMsgNum(), 1);
    // The owned symbol is not deleted: it waits for the document's deleted-symbol list, no longer naming the
    // measure (which may be freed first) as its parent.
    EXPECT_EQ(tree.system.GetMsgFromMap(a->m_dwMsgID), a);
    EXPECT_EQ(a->m_pParent, nullptr);
}

// An owned symbol is deleted and leaves the map, whereas a referenced one loses only this
// measure's handle and still resolves through the map. Control points are cleared along with the
// handles.
TEST(KvObjectHandles, RemoveAllMsgDeletesOwnedSymbolsOnly) {
    TreeFixture tree;
    CKvMsg* owned = tree.add(MsgKind::Note, 10);
    CKvMsg* referenced = TreeFixture::make(MsgKind::Note, 20);
    CKvObject other;
    other.Initialize(&tree.system, ObjType::Measure);
    // The other object owns the symbol, and the measure then adds it as a reference. This gives
    // one symbol two holders, of which only one may delete it.
    other.AddMsg(referenced, 1, 1);
    tree.meas.AddMsg(referenced, 0, 1);
    tree.meas.m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>());
    // The id is saved beforehand because `owned` points to a deleted symbol once RemoveAllMsg has
    // run.
    const std::uint32_t ownedId = owned->m_dwMsgID;

    tree.meas.RemoveAllMsg();
    EXPECT_EQ(tree.meas.GetMsgNum(), 0);
    EXPECT_TRUE(tree.meas.m_arrCtrlPoint.empty());
    EXPECT_EQ(tree.system.GetMsgFromMap(ownedId), nullptr);
    EXPECT_EQ(tree.system.GetMsgFromMap(referenced->m_dwMsgID), referenced);
}

// SetHead answers the size it was given, even a negative one, while GetHead reports the length
// really stored: -3 is returned as -3 but leaves an empty head.
TEST(KvObjectHead, SetHeadCopiesOrEmpties) {
    struct Case {
        short size;
        short expectedResult;
        std::uint16_t expectedLength;
    };
    const std::array<Case, 4> cases{{{5, 5, 5}, {1, 1, 1}, {0, 0, 0}, {-3, -3, 0}}};
    for (const Case& c : cases) {
        CKvObject object;
        std::uint8_t old[3] = {9, 9, 9};
        // An earlier head is set so that the zero and negative sizes prove that it is discarded,
        // not just that nothing was stored.
        object.SetHead(3, old);
        std::vector<std::uint8_t> data{1, 2, 3, 4, 5};
        EXPECT_EQ(object.SetHead(c.size, data.data()), c.expectedResult) << c.size;
        // A pointer that is not null and is never read through; it shows that GetHead writes null
        // for an empty head and does not leave the argument alone.
        std::uint8_t* stored = reinterpret_cast<std::uint8_t*>(1);
        EXPECT_EQ(object.GetHead(&stored), c.expectedLength) << c.size;
        if (c.expectedLength == 0) {
            EXPECT_EQ(stored, nullptr);
            continue;
        }
        data.assign(data.size(), 0);  // the caller frees its buffer: the head is a copy
        EXPECT_EQ(stored[0], 1);
        // The data counts up from 1, so the last stored byte equals the length: with size 5,
        // stored[4] is 5.
        EXPECT_EQ(stored[c.expectedLength - 1], c.expectedLength);
    }
}

// A head cut shorter from its own bytes (the data pointer points into the old head).
TEST(KvObjectHead, SetHeadFromItsOwnBytes) {
    CKvObject object;
    const std::uint8_t bytes[5] = {1, 2, 3, 4, 5};
    object.SetHead(5, bytes);
    std::uint8_t* own = nullptr;
    object.GetHead(&own);
    // The source lies inside the buffer being replaced, so the bytes must be copied before the old
    // head is released or overwritten. Afterwards `own` may dangle, hence the new GetHead below.
    EXPECT_EQ(object.SetHead(3, own), 3);
    std::uint8_t* stored = nullptr;
    ASSERT_EQ(object.GetHead(&stored), 3);
    EXPECT_EQ(std::vector<std::uint8_t>(stored, stored + 3), (std::vector<std::uint8_t>{1, 2, 3}));
}

// Assignment carries over the object's description but not its identity or children. Copying the
// id would leave two objects claiming one map entry, and copying handles would leave two owners
// for one symbol.
TEST(KvObjectAssign, CopiesFieldsAndControlPointsNotHandlesOrId) {
    TreeFixture tree;
    CKvObject src;
    src.Initialize(&tree.system, ObjType::Measure);
    src.m_wValue = 7;
    src.m_dwLinkID = 0x10002;
    src.m_pParent = &tree.staff;
    src.m_nParentType = ObjType::Staff;
    src.m_nCtrlIndex = 2;
    src.m_nCtrlNum = 3;
    src.m_dwMsgID = 99;
    const std::uint8_t head[2] = {4, 5};
    src.SetHead(2, head);
    auto point = std::make_unique<CKvCtrlPoint>(CRect(1, 2, 3, 4));
    point->m_wCtrlType = 11;
    src.m_arrCtrlPoint.push_back(std::move(point));
    src.AddMsg(TreeFixture::make(MsgKind::Note), 1, 1);

    CKvObject dst;
    // The target starts with two control points, so ending with one shows that the list is
    // replaced and not extended.
    dst.m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>());
    dst.m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>());
    dst = src;
    EXPECT_EQ(dst.m_nObjType, ObjType::Measure);
    EXPECT_EQ(dst.m_wValue, 7);
    EXPECT_EQ(dst.m_dwLinkID, 0x10002u);
    EXPECT_EQ(dst.m_pSystem, &tree.system);
    EXPECT_EQ(dst.m_pParent, &tree.staff);
    EXPECT_EQ(dst.m_nCtrlIndex, 2);
    EXPECT_EQ(dst.m_nCtrlNum, 3);
    EXPECT_EQ(dst.m_dwMsgID, 0u);
    EXPECT_EQ(dst.GetMsgNum(), 0);
    ASSERT_EQ(dst.headSize(), 2);
    // Different addresses prove that each object has its own head bytes, so changing or freeing
    // one does not reach the other.
    EXPECT_NE(dst.head().data(), src.head().data());
    ASSERT_EQ(dst.m_arrCtrlPoint.size(), 1u);
    EXPECT_EQ(CRect(*dst.m_arrCtrlPoint[0]), CRect(1, 2, 3, 4));
    EXPECT_EQ(dst.m_arrCtrlPoint[0]->m_wCtrlType, 11);
    src.RemoveAllMsg();
}

// ---- vertical scaling -------------------------------------------------------------------------------

struct ZoomCase {
    std::string name;
    std::uint16_t staffPercent;
    std::uint8_t kind;
    std::uint16_t size;
    short y;
    short expected;
};

class ConvertY : public ::testing::TestWithParam<ZoomCase> {};

// The y value is scaled by the staff percentage and, for kinds other than notes, also by the
// symbol's size in sixteenths. The size is set after adding, directly on the record, and is picked
// up at the time of the call.
TEST_P(ConvertY, ScalesByStaffAndSymbolSize) {
    const ZoomCase& c = GetParam();
    TreeFixture tree(c.staffPercent);
    CKvMsg* msg = tree.add(c.kind);
    msg->m_wSize = c.size;
    EXPECT_EQ(msg->ConvertYbyZoom(c.y), c.expected);
}

// The combined percentage is cut to an integer, but the final scaling rounds. Size 12 on a half
// staff gives 37 percent, and 50 * 37 / 100 = 18.5 becomes 19. Halves round away from zero on the
// negative side too: -2 at 75 percent is -1.5 and becomes -2.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertY,
    ::testing::Values(ZoomCase{"NoteOnFullStaff", 100, MsgKind::Note, 16, 40, 40},
                      ZoomCase{"NoteIgnoresItsSize", 50, MsgKind::Note, 12, 40, 20},
                      // (12 * 100 / 16) * 50 / 100 = 37 in integer arithmetic
                      ZoomCase{"SmallDynamicOnHalfStaff", 50, MsgKind::Dynamic, 12, 100, 37},
                      ZoomCase{"SmallDynamicRoundsLikeMulDiv", 50, MsgKind::Dynamic, 12, 50, 19},
                      ZoomCase{"NegativeYRoundsAwayFromZero", 75, MsgKind::Note, 16, -2, -2},
                      ZoomCase{"ZeroPercentStaff", 0, MsgKind::Note, 16, 40, 0}),
    [](const auto& info) { return info.param.name; });

// The staff is found by climbing the parent chain, and m_nParentType tells how many levels to go.
// With a wrong type the climb would end at another object and read its m_wValue as the percentage.
TEST(ZoomScaleSource, FollowsTheParentKind) {
    TreeFixture tree(50);
    CKvMsg* chord = tree.add(MsgKind::Chord);
    CKvMsg note;
    note.m_nKind = MsgKind::Note;
    note.m_pParent = chord;  // a sub-symbol: the staff is three levels up
    note.m_nParentType = 1;
    EXPECT_EQ(note.ConvertYbyZoom(40), 20);
    // InvertYbyZoom applies the size to a note as well, although ConvertYbyZoom leaves it out. At
    // size 8 a y of 40 converts to 20, and 20 inverts to 80.
    note.m_wSize = 8;
    EXPECT_EQ(note.InvertYbyZoom(20), 80);  // 20 * 100 / 50, then * 16 / 8

    CKvMsg loose;  // no parent: unchanged
    loose.m_nKind = MsgKind::Dynamic;
    EXPECT_EQ(loose.ConvertYbyZoom(40), 40);
    EXPECT_EQ(loose.InvertYbyZoom(40), 40);
    // The parent type promises a parent while the pointer is still null, so the value must come
    // back unchanged without the pointer being followed.
    loose.m_nParentType = ObjType::PageSymbolParent;
    EXPECT_EQ(loose.ConvertYbyZoom(40), 40);

    tree.staff.m_wValue = 0;  // a zero percent staff: MulDiv's division by zero gives -1, no crash
    EXPECT_EQ(chord->InvertYbyZoom(40), -1);
}

struct RectCase {
    std::string name;
    std::uint8_t kind;
    std::uint16_t size;
    short ctrlIndex;
    CRect in;
    CRect expected;
};

class ConvertRect : public ::testing::TestWithParam<RectCase> {};

// Only the vertical edges may change; left and right stay as given for each kind. The control
// point index matters because some kinds scale just one of their points.
TEST_P(ConvertRect, ScalesByKind) {
    const RectCase& c = GetParam();
    TreeFixture tree(50);
    CKvMsg* msg = tree.add(c.kind);
    msg->m_wSize = c.size;
    CRect out;
    msg->ConvertRectByZoom(c.in, out, c.ctrlIndex);
    EXPECT_EQ(out, c.expected);
}

// Kinds that keep their shape are moved by their centre: 10 to 30 has centre 20, which goes to 10
// at 50 percent, and the height of 20 stays, giving 0 to 20. Notes and rolled chords scale both
// edges instead, 10 to 5 and 30 to 15. With size 4 the edges become 2.5 and 7.5, rounded to 3 and
// 8.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertRect,
    ::testing::Values(RectCase{"LineCentreMoves", MsgKind::Line, 16, 0, {0, 10, 8, 30}, {0, 0, 8, 20}},
                      RectCase{"ZeroCentreStays", MsgKind::Bitmap, 16, 0, {0, -10, 8, 10}, {0, -10, 8, 10}},
                      RectCase{"TextUnchanged", MsgKind::Text, 8, 0, {0, 10, 8, 30}, {0, 10, 8, 30}},
                      RectCase{"NotePointZeroScaled", MsgKind::Note, 16, 0, {0, 10, 8, 30}, {0, 5, 8, 15}},
                      RectCase{"NoteOtherPointsNot", MsgKind::Note, 16, 1, {0, 10, 8, 30}, {0, 10, 8, 30}},
                      // the size replaces the staff scaling: the input scaled by 4 / 16, rounded
                      RectCase{"SmallSizeReplaces", MsgKind::Dynamic, 4, 0, {0, 10, 8, 30}, {0, 3, 8, 8}},
                      RectCase{"RolledChordAnyPoint", MsgKind::RolledChord, 16, 3, {0, 10, 8, 30}, {0, 5, 8, 15}}),
    [](const auto& info) { return info.param.name; });

TEST(ConvertRectChordSymbol, MovesFretBoardAndRhythmPoints) {
    TreeFixture tree(50);
    auto* chord = new CChordSymbol;
    chord->m_FretBoard.m_nY = 40;
    tree.meas.AddMsg(chord, 1, 1);
    const CRect in(0, 0, 10, 10);
    CRect out;
    // d = 50 * 16 / 16 - 100 = -50
    chord->ConvertRectByZoom(in, out, 1);
    // Point 1 belongs to the fret board and is shifted, not shrunk, by its y times d percent: 40 *
    // -50 / 100 = -20. The height of 10 is kept.
    EXPECT_EQ(out, CRect(0, -20, 10, -10));
    chord->ConvertRectByZoom(in, out, 2);  // no rhythm attached
    EXPECT_EQ(out, in);
    chord->m_pRhythm = std::make_unique<CRhythm>();
    chord->m_pRhythm->m_nY = 10;
    chord->ConvertRectByZoom(in, out, 2);
    // Point 2 follows the rhythm in the same way, 10 * -50 / 100 = -5. Without a rhythm there is
    // no offset to scale, so the rectangle came back unchanged above.
    EXPECT_EQ(out, CRect(0, -5, 10, 5));
    chord->ConvertRectByZoom(in, out, 0);
    EXPECT_EQ(out, in);
}

// The search area is larger than the given rectangle: 3 more at the top and 2 more at the right
// and bottom. The first rectangle starts at y 23 and still finds the note at 20, so the grown top
// edge counts as inside.
TEST(PointedNote, FindsSubSymbolsFirstWithinTheGrownRect) {
    TreeFixture tree;
    CKvMsg* chord = tree.add(MsgKind::Chord, 100, 0);
    CKvMsg* low = TreeFixture::make(MsgKind::Note, 100, 20);
    chord->AddMsg(low, 1, 0);
    const RECT around{90, 23, 99, 30};  // x 100 is inside only after the right edge grows by 2
    EXPECT_EQ(chord->GetPointedNoteMsg(around), low);
    const RECT above{95, 10, 110, 17};  // y 20 is below: the bottom grows to 19
    EXPECT_EQ(chord->GetPointedNoteMsg(above), nullptr);
    const RECT below{95, 21, 110, 30};  // the top moves up by 3 to 18
    EXPECT_EQ(chord->GetPointedNoteMsg(below), low);
    // The note's default position lies within the rectangle, so the null answer comes from the
    // absent measure and not from the distance.
    CKvMsg loose;
    loose.m_nKind = MsgKind::Note;
    EXPECT_EQ(loose.GetPointedNoteMsg(RECT{-10, -10, 10, 10}), nullptr);  // not under a measure
}

}  // namespace
}  // namespace quorbel::test
