/*
 * Checks ChangeDurationSelNote, which gives a symbol a new written value and dots and, where a
 * note has a head, a new sounding length. The fixture creates a small 4/4 document, and add() puts
 * symbols into its measure or into a chord and works out their play time. A test then changes one
 * symbol and reads back value, dots, play time and head. Each step in value halves the length: 1
 * lasts 960 ticks, 2 lasts 480, 3 lasts 240 and 4 lasts 120.
 */
#include <gtest/gtest.h>

#include <array>

#include "engine/editing/tests/doc_fixture.h"
#include "engine/model/note_time.h"

using testing_doc::newSymbol;

// A new written value for a symbol: its duration, the start times after it and its sounding length.
namespace {

class ChangeDuration : public ::testing::Test {
protected:
    void SetUp() override {
        testing_doc::setGeometry(doc);
        ASSERT_EQ(doc.CreateDocument(1, 1, 1, 4, 4), 1);
        meas = doc.mainSystem()->GetMeas(0, 0);
    }
    CKvMsg* add(CKvObject& parent, std::uint8_t kind, std::uint16_t value, short x, bool withHead, short y = 0) {
        CKvMsg* msg = newSymbol(parent, kind, value, 1, x);
        msg->m_nY = y;
        if (withHead) {
            const std::array<std::uint8_t, 12> head = {60, 100, 0, 1, 200, 0, 0, 0, 5, 0, 0, 0};
            msg->SetHead(static_cast<short>(head.size()), head.data());
        }
        // The parent decides the way in. Success also reads differently: addToMeasure answers 1,
        // the other two a number not below 0.
        if (&parent != meas)
            EXPECT_GE(quorbel::addMember(static_cast<CKvMsg&>(parent), msg, 1, 1), 0);
        else if (kind == MsgKind::Note || kind == MsgKind::Rest || kind == MsgKind::Chord)
            EXPECT_EQ(quorbel::addToMeasure(*meas, msg, 1), 1);
        else
            EXPECT_GE(meas->AddMsg(msg, 1, 1), 0);
        msg->CalcPlayTime();
        return msg;
    }
    static NoteHead headOf(const CKvMsg& msg) {
        NoteHead head;
        EXPECT_TRUE(msg.GetNoteHead(head));
        return head;
    }

    CKvDoc doc;
    CKvMeas* meas = nullptr;
};

TEST_F(ChangeDuration, NotesTakeValueDotsAndSoundingLength) {
    struct Case {
        const char* name;
        int value, setValue;
        unsigned long dots;
        int percent;
        std::uint16_t wantValue;
        std::uint8_t wantDots;
        std::uint16_t wantPlay;
        std::uint32_t wantSounding;
    };
    // With setValue 0 the value 2 is ignored, so two dots on the old 3 give 240 + 120 + 60 = 420.
    // A percent of -1 lets the note sound for its whole play time; 50 turns 480 into 240, while
    // the play time stays 480.
    const Case cases[] = {
        {"dotted half", 2, 1, 1, -1, 2, 1, 720, 720},
        {"half at 50 %", 2, 1, 0, 50, 2, 0, 480, 240},
        {"dots only", 2, 0, 2, -1, 3, 2, 420, 420},
        {"value < 0 keeps both", -1, 1, 1, -1, 3, 0, 240, 240},
        {"0 %", 3, 1, 0, 0, 3, 0, 240, 0},
    };
    for (const Case& c : cases) {
        CKvDoc local;
        testing_doc::setGeometry(local);
        ASSERT_EQ(local.CreateDocument(1, 1, 1, 4, 4), 1);
        // add() compares its parent with meas, so meas must point into the local document before
        // the notes go in.
        meas = local.mainSystem()->GetMeas(0, 0);
        CKvMsg* note = add(*meas, MsgKind::Note, 3, 40, true);
        CKvMsg* next = add(*meas, MsgKind::Note, 3, 200, true);
        quorbel::updateStartTime(*meas, 1, false);
        ASSERT_EQ(next->m_wStartTime, 240);
        EXPECT_EQ(note->ChangeDurationSelNote(c.value, c.setValue, c.dots, c.percent), 1) << c.name;
        EXPECT_EQ(note->m_wType, c.wantValue) << c.name;
        EXPECT_EQ(note->m_byDots, c.wantDots) << c.name;
        EXPECT_EQ(note->m_wPlayTime, c.wantPlay) << c.name;
        EXPECT_EQ(next->m_wStartTime, c.wantPlay) << c.name;  // the measure's start times follow
        const NoteHead head = headOf(*note);
        EXPECT_EQ(head.length, c.wantSounding) << c.name;
        // Only the length in the head may change; key, velocity and offset must come through as
        // they were.
        EXPECT_EQ(head.key, 60) << c.name;
        EXPECT_EQ(head.velocity, 100) << c.name;
        EXPECT_EQ(head.offset, 5u) << c.name;
    }
}

TEST_F(ChangeDuration, RestsChordsAndOtherKinds) {
    CKvMsg* rest = add(*meas, MsgKind::Rest, 3, 20, false);
    EXPECT_EQ(rest->ChangeDurationSelNote(1, 1, 0, -1), 1);
    EXPECT_EQ(rest->m_wPlayTime, 960);

    // A percentage has nothing to act on without a head, and the call must not create one.
    CKvMsg* headless = add(*meas, MsgKind::Note, 3, 30, false);
    EXPECT_EQ(headless->ChangeDurationSelNote(4, 1, 0, 50), 1);
    EXPECT_EQ(headless->m_wPlayTime, 120);
    EXPECT_EQ(headless->headSize(), 0);

    CKvMsg* chord = add(*meas, MsgKind::Chord, 3, 100, false);
    CKvMsg* low = add(*chord, MsgKind::Note, 3, 100, true);
    CKvMsg* high = add(*chord, MsgKind::Note, 3, 100, true, -30);
    EXPECT_EQ(chord->ChangeDurationSelNote(2, 1, 1, -1), 0);  // a chord answers 0 but changes its members
    EXPECT_EQ(chord->m_wType, 2);
    EXPECT_EQ(chord->m_byDots, 1);
    // The members take the chord's new value and dot, 480 + 240 = 720, in play time and sounding
    // length alike.
    for (CKvMsg* member : {low, high}) {
        EXPECT_EQ(member->m_wType, 2);
        EXPECT_EQ(member->m_wPlayTime, 720);
        EXPECT_EQ(headOf(*member).length, 720u);
    }

    // A tie has no duration to change: the answer is 0, as for a chord, but here value and dots
    // really stay.
    CKvMsg* tie = add(*meas, MsgKind::Tie, 3, 150, false);
    EXPECT_EQ(tie->ChangeDurationSelNote(1, 1, 2, -1), 0);
    EXPECT_EQ(tie->m_wType, 3);
    EXPECT_EQ(tie->m_byDots, 0);
}

}  // namespace
