#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/model/kv_msg.h"
#include "engine/model/kv_system.h"
#include "engine/model/tests/model_fixture.h"

namespace quorbel::test {
namespace {

TEST(MsgMap, FirstIdIsOneAgainAfterRemoveMsgAll) {
    CKvSystem system;
    EXPECT_EQ(system.GetMapSize(), 1u);
    EXPECT_EQ(system.GetMsgFromMap(0), nullptr);
    EXPECT_EQ(system.AddMsgToMap(TreeFixture::make(MsgKind::Note)), 1u);
    EXPECT_EQ(system.AddMsgToMap(TreeFixture::make(MsgKind::Note)), 2u);
    system.RemoveMsgAll();
    EXPECT_EQ(system.GetMapSize(), 1u);
    EXPECT_EQ(system.AddMsgToMap(TreeFixture::make(MsgKind::Note)), 1u);
}

TEST(MsgMap, IdsAreNeverReusedAfterRemoval) {
    CKvSystem system;
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 4; ++i) ids.push_back(system.AddMsgToMap(TreeFixture::make(MsgKind::Rest)));
    system.RemoveMsgFromMap(ids[1]);
    system.RemoveMsgFromMap(ids[3]);
    EXPECT_EQ(system.GetMsgFromMap(ids[1]), nullptr);
    const std::uint32_t next = system.AddMsgToMap(TreeFixture::make(MsgKind::Rest));
    EXPECT_EQ(next, 5u);
    EXPECT_EQ(system.GetMsgFromMap(ids[3]), nullptr);
}

TEST(MsgMap, RegistrationCases) {
    CKvSystem system;
    CKvMsg* a = TreeFixture::make(MsgKind::Note);
    const std::uint32_t id = system.AddMsgToMap(a);
    EXPECT_EQ(a->m_pSystem, &system);

    // Its own slot: the id is kept.
    EXPECT_EQ(system.AddMsgToMap(a), id);
    EXPECT_EQ(system.GetMapSize(), 2u);

    // A slot that was cleared: a new id, the old slot stays null.
    CKvMsg* b = TreeFixture::make(MsgKind::Note);
    const std::uint32_t idB = system.AddMsgToMap(b);
    system.RemoveMsgFromMap(id);
    CKvMsg* c = TreeFixture::make(MsgKind::Note);
    c->m_dwMsgID = id;
    const std::uint32_t idC = system.AddMsgToMap(c);
    EXPECT_EQ(idC, 3u);
    EXPECT_EQ(system.GetMsgFromMap(id), nullptr);

    // An id naming another symbol's slot: a new slot, the other symbol keeps its own.
    CKvMsg* d = TreeFixture::make(MsgKind::Note);
    d->m_dwMsgID = idB;
    EXPECT_EQ(system.AddMsgToMap(d), 4u);
    EXPECT_EQ(system.GetMsgFromMap(idB), b);

    // An id beyond the map (a symbol from elsewhere): a new slot as well.
    CKvMsg* e = TreeFixture::make(MsgKind::Note);
    e->m_dwMsgID = 1000;
    EXPECT_EQ(system.AddMsgToMap(e), 5u);
    EXPECT_EQ(system.GetMapSize(), 6u);
}

TEST(MsgMap, ASymbolHoldsOneSlotOnly) {
    CKvSystem system;
    CKvMsg* a = TreeFixture::make(MsgKind::Note);
    system.AddMsgToMap(a);
    CKvMsg* b = TreeFixture::make(MsgKind::Note);
    system.AddMsgToMap(b);
    // A copied id points a at b's slot; registering again moves it to a new slot and frees its old one.
    a->m_dwMsgID = b->m_dwMsgID;
    EXPECT_EQ(system.AddMsgToMap(a), 3u);
    EXPECT_EQ(system.GetMsgFromMap(1), nullptr);
    EXPECT_EQ(system.GetMsgFromMap(2), b);
    EXPECT_EQ(system.GetMsgFromMap(3), a);

    // Registering in another system releases the slot here.
    CKvSystem other;
    other.AddMsgToMap(a);
    EXPECT_EQ(system.GetMsgFromMap(3), nullptr);
    EXPECT_EQ(other.GetMsgFromMap(1), a);
}

TEST(MsgMap, PlacingAtAGivenId) {
    CKvSystem system;
    CKvMsg* a = TreeFixture::make(MsgKind::Note);
    EXPECT_EQ(system.AddMsgToMap(5, a, 0), 5u);
    EXPECT_EQ(system.GetMapSize(), 6u);
    EXPECT_EQ(a->m_dwMsgID, 5u);
    EXPECT_EQ(system.GetMsgFromMap(5), a);
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(system.GetMsgFromMap(i), nullptr);

    CKvMsg* b = TreeFixture::make(MsgKind::Rest);
    EXPECT_EQ(system.AddMsgToMap(5, b, 1), 5u);  // the symbol there is deleted
    EXPECT_EQ(system.GetMsgFromMap(5), b);
    EXPECT_EQ(system.AddMsgToMap(5, b, 1), 5u);  // placing a symbol on itself keeps it
    EXPECT_EQ(system.GetMsgFromMap(5), b);

    // The reserved slot 0 is never given away; ids beyond the limit are refused.
    CKvMsg* c = TreeFixture::make(MsgKind::Rest);
    EXPECT_EQ(system.AddMsgToMap(0, c, 0), 6u);
    EXPECT_EQ(system.GetMsgFromMap(0), nullptr);
    auto d = std::make_unique<CKvMsg>();
    d->m_nKind = MsgKind::Rest;
    EXPECT_EQ(system.AddMsgToMap(0xFFFFFFFFu, d.get(), 0), 0u);
    EXPECT_EQ(system.GetMapSize(), 7u);
    EXPECT_EQ(d->m_pSystem, nullptr);
}

TEST(MsgMap, LookupHealsSlotsOfInvalidSymbols) {
    CKvSystem system;
    CKvSystem other;
    CKvMsg* moved = TreeFixture::make(MsgKind::Note);
    const std::uint32_t id = system.AddMsgToMap(moved);
    moved->m_pSystem = &other;  // no longer a symbol of this system
    EXPECT_EQ(system.GetMsgFromMap(id), nullptr);
    EXPECT_EQ(system.GetMsgFromMap(999), nullptr);
    delete moved;  // released by the map: its owner deletes it

    // A symbol of this system with a damaged kind is still the map's: it is freed with its slot
    // (the leak checker of the sanitizer build pins this).
    CKvMsg* badKind = TreeFixture::make(0);
    const std::uint32_t badId = system.AddMsgToMap(badKind);
    EXPECT_EQ(system.GetMsgFromMap(badId), nullptr);
    EXPECT_EQ(system.GetMsgFromMap(badId), nullptr);
}

TEST(MsgMap, DeletingASymbolClearsItsSlot) {
    CKvSystem system;
    CKvMsg* a = TreeFixture::make(MsgKind::Note);
    const std::uint32_t id = system.AddMsgToMap(a);
    delete a;
    EXPECT_EQ(system.GetMsgFromMap(id), nullptr);
}

TEST(MsgMap, RemovingAContainerDeletesWhatItOwns) {
    CKvSystem system;
    CKvObject meas;
    meas.Initialize(&system, ObjType::Measure);
    CKvMsg* note = TreeFixture::make(MsgKind::Note);
    meas.AddMsg(note, 1, 1);
    CKvMsg* tie = TreeFixture::make(MsgKind::Tie);
    note->AddMsg(tie, 1, 1);
    const std::uint32_t tieId = tie->m_dwMsgID;
    system.RemoveMsgFromMap(note->m_dwMsgID);
    EXPECT_EQ(system.GetMsgFromMap(tieId), nullptr);
    EXPECT_EQ(meas.GetMsg(0), nullptr);
    EXPECT_EQ(meas.GetMsgNum(), 0);
}

}  // namespace
}  // namespace quorbel::test
